// A private X server for the display tests: Xvfb on a free display, and a user of
// it on a connection of its own who clicks and types through XTest and acts as a
// window manager would (moves, sizes, focus, the close button).
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/types.h"

namespace pellix_test {

// Xvfb at 1280x1024 (the headless screen's size), or the size given, in 24-bit colour.
class XServer {
 public:
  explicit XServer(int width = 1280, int height = 1024);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  static bool Installed();
  bool Running() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Starts a program on the server's display; ended on destruction.
class XClient {
 public:
  XClient(const XServer& server, const std::string& program, const std::string& arguments = {});
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

 private:
  pid_t pid_ = -1;
};

class XUser;

// The window manager the desktop tests run (openbox) on a server's display; ended on
// destruction.
class XWindowManager {
 public:
  explicit XWindowManager(const XServer& server);
  static bool Installed();
  // Waits until it has announced itself on the root window and come past its start-up
  // (see XUser::WindowManagerAnswers); false when it did not.
  bool Ready(XUser& user);

 private:
  XClient openbox_;
};

class XUser {
 public:
  explicit XUser(const XServer& server);
  // On the display of that name (a process started on a test's server).
  explicit XUser(const std::string& display);
  ~XUser();
  XUser(const XUser&) = delete;
  XUser& operator=(const XUser&) = delete;

  void MoveTo(int x, int y);
  void Click(int x, int y, int button);  // 1 left, 3 right
  // Presses or releases a mouse button where the pointer stands.
  void PressButton(int button, bool down);
  // Presses and releases the key that types `keysym`; a symbol no key has is first
  // given to a spare key, as a user's layout would have it.
  void Type(std::uint32_t keysym, bool shift = false);
  // Types `keysym` while the key of `modifier` (Control_L, say) is held down.
  void TypeHolding(std::uint32_t modifier, std::uint32_t keysym);
  // Presses or releases the key that types `keysym` (it must have one).
  void Hold(std::uint32_t keysym, bool down);
  // Gives every symbol a key before anything is typed, as a user's layout has them all.
  void PrepareKeys(const std::vector<std::uint32_t>& keysyms);
  void Configure(xcb_window_t window, int x, int y, int width, int height);
  void Focus(xcb_window_t window);
  void AskToClose(xcb_window_t window);
  // Sets an ATOM list property, as a window manager sets a window's _NET_WM_STATE.
  void SetAtoms(xcb_window_t window, const std::string& name, const std::vector<std::string>& atoms);
  // A text property of a window (UTF-8 or Latin-1 as stored); empty when unset.
  std::string TextProperty(xcb_window_t window, const std::string& name);
  std::vector<std::uint32_t> Property32(xcb_window_t window, const std::string& name);
  // Sets a CARDINAL property, as a window manager sets the root's _NET_WORKAREA.
  void SetCardinals(xcb_window_t window, const std::string& name, const std::vector<std::uint32_t>& values);
  // Sets a WINDOW list property, as a window manager sets the root's _NET_ACTIVE_WINDOW
  // and _NET_CLIENT_LIST_STACKING.
  void SetWindows(xcb_window_t window, const std::string& name, const std::vector<xcb_window_t>& windows);
  bool OverrideRedirect(xcb_window_t window);
  bool Viewable(xcb_window_t window);
  xcb_window_t Root() const { return root_; }
  xcb_window_t ParentOf(xcb_window_t window);
  // Whether the server shows `upper` above `lower` (their frames, where a window
  // manager framed them).
  bool Above(xcb_window_t upper, xcb_window_t lower);
  xcb_window_t SelectionOwner(const std::string& selection);
  // The screen point in the middle of a window, and the colour there (0xRRGGBB).
  POINT CentreOf(xcb_window_t window);
  std::uint32_t PixelAt(POINT point);
  bool Exists(xcb_window_t window);
  // The shown top-level client window of a program whose class is `className` (the
  // second part of WM_CLASS), looked for through a window manager's frames; 0 when
  // there is none.
  xcb_window_t ShownWindowOfClass(const std::string& className, xcb_window_t parent = 0);
  // Of the shown top-level client windows of that class, the one the server shows above
  // the others; 0 when there is none.
  xcb_window_t TopShownWindowOfClass(const std::string& className);
  // The window that has the keyboard, 0 when none.
  xcb_window_t KeyboardFocus();
  // Whether no program holds the pointer: a click sent before has then gone through to
  // its window (a window manager holds one while it decides on the focus).
  bool PointerFree();
  // Whether the window manager has come past its start-up: it frames a window of the
  // user's and gives it the keyboard when asked to, and lets it go again.
  bool WindowManagerAnswers();
  // Where a window's corner is on the screen.
  POINT ScreenOrigin(xcb_window_t window);
  // Whether the server has the pointer in `window` or a window inside it (not in one
  // that lies over it there).
  bool PointerIn(xcb_window_t window);
  xcb_connection_t* Connection() const { return connection_; }
  // A window's children, from the bottom of their stack up.
  std::vector<xcb_window_t> Children(xcb_window_t window);

 private:
  std::uint8_t KeycodeOf(std::uint32_t keysym);
  xcb_atom_t AtomOf(const std::string& name);
  void Set32(xcb_window_t window, const std::string& name, xcb_atom_t type,
             const std::vector<std::uint32_t>& values);
  void Key(std::uint8_t keycode, bool press);
  bool Framed(xcb_window_t window);
  bool ShownOfClass(xcb_window_t window, const std::string& className);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

// Another program on the display using the clipboard (the CLIPBOARD selection), on a
// connection of its own whose events a thread of its own reads.
class XClipboardPeer {
 public:
  explicit XClipboardPeer(const XServer& server);
  ~XClipboardPeer();
  XClipboardPeer(const XClipboardPeer&) = delete;
  XClipboardPeer& operator=(const XClipboardPeer&) = delete;

  // What the owner hands over for a target (the property's bytes, or the pieces of an
  // incremental transfer); nothing when it refuses or hangs.
  std::optional<std::string> Ask(const std::string& target);
  // Owns the clipboard, handing out each target's bytes (of the type the target names;
  // TARGETS lists them; more than 256 KiB in increments) until another program takes
  // it.
  void Offer(const std::map<std::string, std::string>& targets);
  // The atoms a TARGETS answer lists, by name.
  std::vector<std::string> Names(const std::string& atomList);
  bool Owns();

 private:
  xcb_atom_t AtomOf(const std::string& name);
  void Read();
  void Serve(const xcb_selection_request_event_t& request);
  // The next piece of an incremental transfer once the requestor deleted the last.
  void Continue(xcb_window_t requestor, xcb_atom_t property);
  std::optional<std::pair<xcb_atom_t, std::string>> Take(xcb_atom_t property);

  // The bytes are shared with the offer: an owner answers at once, without copying
  // megabytes while the requestor waits.
  struct Sending {
    xcb_atom_t type = 0;
    std::shared_ptr<const std::string> data;
    std::size_t sent = 0;
  };

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable answered_;
  std::optional<xcb_atom_t> answer_;
  std::uint64_t newValues_ = 0;
  std::map<xcb_atom_t, std::shared_ptr<const std::string>> offered_;
  std::map<std::pair<xcb_window_t, xcb_atom_t>, Sending> sending_;
};

// Runs the calling thread's messages until `done` holds or five seconds pass.
bool Eventually(const std::function<bool()>& done);

}  // namespace pellix_test
