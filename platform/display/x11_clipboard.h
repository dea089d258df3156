// The program's clipboard on X11: the CLIPBOARD selection. When the program puts
// something on its clipboard it becomes the selection's owner and hands other
// programs its text (as UTF8_STRING, TEXT, and Latin-1 STRING) and the formats it
// registered by name (each as the atom of that name), listing them under TARGETS.
// While another program owns the selection, the program's clipboard reads that
// program's text and registered formats through it. Data larger than one X request
// travels in increments (INCR) both ways. Formats the program offers to render when
// asked (a tree's copied nodes) are rendered by the thread that offered them when
// another program asks, and answered from there.
#pragma once

#include <xcb/xcb.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/thread_annotations.h"
#include "platform/win/clipboard.h"

namespace platform::display {

class X11Clipboard final : public platform::win::DesktopClipboard {
 public:
  // Runs a task on a thread of the program, at its next look at its messages.
  using ThreadHand = std::function<void(DWORD thread, std::function<void()> task)>;
  X11Clipboard(xcb_connection_t* connection, xcb_screen_t* screen, ThreadHand hand);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  bool HeldElsewhere() override;
  bool Offers(UINT format) override;
  HGLOBAL Fetch(UINT format) override;
  void Take() override;
  // Handles a selection event (on the event thread); false for other events.
  bool Handle(const xcb_generic_event_t* event);

 private:
  xcb_atom_t Intern(const std::string& name);
  std::string AtomName(xcb_atom_t atom);
  // The atom another program is asked for a format; 0 for formats not carried.
  xcb_atom_t TargetOf(UINT format);
  // The owner's data converted to a target; nothing when it has none or stops handing
  // it over.
  std::optional<std::string> Convert(xcb_atom_t target) EXCLUDES(fetchLock_, lock_);
  // The pieces of an incremental transfer into the property, up to the empty one.
  std::optional<std::string> ReadIncrements(xcb_atom_t property, std::uint64_t seen) REQUIRES(fetchLock_)
      EXCLUDES(lock_);
  // Reads and deletes a property of the clipboard's window: its type and bytes.
  std::optional<std::pair<xcb_atom_t, std::string>> TakeProperty(xcb_atom_t property);
  void Serve(const xcb_selection_request_event_t& request);
  // Hands a request for formats offered but not rendered yet to the thread that offered
  // them; false when the target needs none of them.
  bool RenderFirst(const xcb_selection_request_event_t& request);
  void Reply(const xcb_selection_request_event_t& request);
  // The bytes answering a target, and their type; nothing when not offered.
  std::optional<std::pair<xcb_atom_t, std::string>> Answer(xcb_atom_t target);
  // Starts handing data to a requestor in increments, and hands it the next one when
  // it deleted the last; false for a window and property with no transfer running.
  void StartIncrements(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::string data)
      EXCLUDES(outgoingLock_);
  bool NextIncrement(xcb_window_t requestor, xcb_atom_t property) EXCLUDES(outgoingLock_);
  // A requestor that went drops its transfers.
  bool RequestorGone(xcb_window_t requestor) EXCLUDES(outgoingLock_);
  void Watch(xcb_window_t requestor, bool on);

  struct Outgoing {
    xcb_atom_t type = 0;
    std::string data;
    std::size_t sent = 0;
  };

  xcb_connection_t* connection_;
  xcb_window_t window_;
  ThreadHand hand_;
  xcb_atom_t clipboard_, targets_, utf8_, text_, incr_, transfer_;
  platform::Mutex fetchLock_;  // one conversion at a time
  platform::Mutex lock_;
  std::condition_variable_any arrived_;
  xcb_atom_t asked_ GUARDED_BY(lock_) = 0;  // the target being converted
  // The property of the last SelectionNotify (0: refused).
  std::optional<xcb_atom_t> answer_ GUARDED_BY(lock_);
  std::uint64_t newValues_ GUARDED_BY(lock_) = 0;  // new values of the transfer property so far
  platform::Mutex outgoingLock_;
  // By requestor and property.
  std::map<std::pair<xcb_window_t, xcb_atom_t>, Outgoing> outgoing_ GUARDED_BY(outgoingLock_);
};

}  // namespace platform::display
