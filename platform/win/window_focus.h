// Focus, activation and capture, per thread; the foreground window and the cursor
// position of the headless screen.
#pragma once

#include "platform/base/types.h"

// Focus, activation and capture, per thread.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// Puts the window at the top of the z-order (no move, no size).
BOOL BringWindowToTop(HWND window);
// Flashes the window's caption once to draw the user's eye; the headless screen counts
// the flashes (FlashCount). False for what is no window.
BOOL FlashWindow(HWND window, BOOL invert);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// The cursor position on the headless screen (tests and the input driver move it).
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

namespace platform::win {

namespace detail {

// The focus and the active window of a thread (0 when it has none).
HWND FocusOfThread(DWORD threadId);
HWND ActiveOfThread(DWORD threadId);

// How often the window was flashed.
int FlashCount(HWND window);

}  // namespace detail

}  // namespace platform::win
