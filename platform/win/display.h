// The display a window system shows its windows on. Headless (none installed) the
// windows live only in memory; a display backend installed at start shows every
// top-level window on a real screen. The window system tells the backend what may
// have changed; the backend does its work on each window's own thread, from that
// thread's message retrieval (Pump), so that it never reaches into a window from a
// foreign thread.
#pragma once

#include <optional>
#include <vector>

#include "platform/base/types.h"

namespace platform::win {

// The screen as the display has it: its whole size, and its monitors with the primary
// one first, each with its work area (the monitor less the desktop's panels and docks).
struct ScreenMonitor {
  RECT area;
  RECT work;
};
struct ScreenLayout {
  SIZE size;
  std::vector<ScreenMonitor> monitors;  // never empty
};

// The headless screen: kScreenWidth x kScreenHeight, one monitor, all of it work area.
ScreenLayout HeadlessScreen();
// The screen now; the display backend tells it when it changes (and HeadlessScreen()
// when it stops). Called from any thread.
ScreenLayout CurrentScreen();
void SetScreen(ScreenLayout layout);

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // A window's state or picture may have changed (its own, or for a child, the
  // picture of its top-level window). Called from any thread, with no lock held.
  virtual void WindowChanged(HWND window) = 0;
  // The window is gone (its record is no longer there).
  virtual void WindowGone(HWND window) = 0;
  // The calling thread is about to look for messages: the backend brings its windows
  // up to date and hands it the work that came from the display for it.
  virtual void Pump() = 0;
  // Rings the screen's bell; a backend without one stays silent.
  virtual void Bell() {}
  // Shows the other program's window that a stand-in is kept off the display for
  // inside Host's window, at Area (relative to Host's window), from then on as a part
  // of it; false where there is no such window or Host shows nowhere.
  virtual bool Embed(HWND /*host*/, HWND /*standIn*/, const RECT& /*area*/) { return false; }
  // The program brought a top-level window forward for the person (made it the
  // foreground window): a shown window is raised and asks for the keyboard, as a window
  // the person just opened does. Called from the window's own thread.
  virtual void WindowBroughtForward(HWND) {}
  // The program set the pointer's shape (SetCursor): the window under the pointer
  // shows it. Called from any thread.
  virtual void CursorChanged(HCURSOR) {}
  // Where the pointer stands on the screen now, over whichever program's window;
  // nothing where the backend cannot tell. Called from any thread.
  virtual std::optional<POINT> PointerPosition() { return std::nullopt; }
};

// A top-level window that stands for a window the display shows by other means (or
// not at all) is kept off the display: a browser's frame, for instance, whose pages
// another program shows in a window of its own. When that program is known (its
// process id, `shownBy`), the display finds its window where the stand-in is, so that
// the windows the stand-in owns stay with it on the screen.
void KeepOffDisplay(HWND window, int shownBy = 0);
bool KeptOffDisplay(HWND window);
// Posted to a window kept off the display whose showing process is known when the
// other program's window it stands for moved, changed its size, was minimised,
// restored or closed, or when windows of the desktop came or went: the stand-in looks
// again where that window is. Never posted when headless.
UINT ShownWindowChangedMessage();
// The process that shows a window kept off the display; 0 when none is known.
int ProcessShowing(HWND window);
// Where a window shows on the screen: its own place, or that of the other program's
// window it stands for (a browser's); false when it shows nowhere.
bool ShownPlace(HWND window, RECT& rect);

// A window the program waits on in a modal loop (a question, a wizard), for as long as
// the loop runs: while it has the keyboard, the display gives it back to it when the
// browser the program started takes it unasked (see the display backend).
void SetModalLoop(HWND window, bool running);
bool InModalLoop(HWND window);

// A program the program starts on the display (the desktop browser) shows its first
// window a while later, and the window manager makes that window the active one, at
// times twice within a second: keys typed meanwhile into a window of the program go to
// it. The program's first questions wait until it has settled.
// Whoever starts such a program tells it; the display tells when a window of a program
// the program started becomes the active one. Called from any thread.
void StartedProgramComing();
void StartedProgramActivated();
// The started browser activates its window again as its start page comes in, seconds
// later on a loaded machine: whoever watches its pages tells when its page starts to
// load and when it has loaded, which counts as its last activation.
void StartedProgramPageLoading(bool loading);
// Whether the programs started have settled: none was started, no display shows their
// windows (headless), a window of the program was activated, no page of it is loading
// and none of its windows has been activated (nor its page loaded) for
// kStartedProgramQuiet ms, or kStartedProgramBound ms have passed since it was started
// (a program that shows no window, is never activated or never loads its page, keeps
// the questions waiting no longer).
bool StartedProgramsSettled();
constexpr ULONGLONG kStartedProgramQuiet = 1000;
constexpr ULONGLONG kStartedProgramBound = 8000;

// The other program's window of a stand-in (see KeepOffDisplay) shown inside Host's
// window at Area, or placed there anew; false when headless or not found.
bool EmbedShownWindow(HWND host, HWND standIn, const RECT& area);

// The person acted in a window of another program (a right click in the browser's
// page), over which the program's windows do not see the pointer: the cursor's place
// (GetCursorPos) is read again from the display, so that what the program shows for
// the act (a menu) comes where the person is. Headless it stays as it was.
void FollowPointerFromDisplay();

// Installs the backend (nullptr: headless again). Returns once no other thread is
// inside a call into the backend it replaced, which may then go.
void SetDisplayBackend(DisplayBackend* backend);
DisplayBackend* CurrentDisplayBackend();

namespace detail {

// What the window system calls; nothing happens when headless.
void NotifyDisplayChanged(HWND window);
void NotifyDisplayGone(HWND window);
void NotifyDisplayBroughtForward(HWND window);
void NotifyCursorChanged(HCURSOR cursor);
void PumpDisplay();
// False when headless: there is no bell to ring.
bool RingDisplayBell();

}  // namespace detail

}  // namespace platform::win
