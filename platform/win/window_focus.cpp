/*
 * Keeps each thread's focus and active window in S().input, and one foreground window, capture and
 * cursor position for all threads, all under gTableLock. Each setter changes the record under the
 * lock, then sends its messages after releasing it, so a procedure that calls back in finds the
 * lock free. SetFocus first activates the top-level ancestor of the window it focuses.
 */
#include "platform/win/window_focus.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/win/display.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

using namespace platform::win::window_table;  // the window records every unit works on

// Uses find rather than operator[], so asking about a thread with no input adds no entry.
HWND platform::win::detail::FocusOfThread(DWORD threadId) {
  const platform::MutexLock guard(gTableLock);
  auto found = S().input.find(threadId);
  return found == S().input.end() ? 0 : found->second.focus;
}

HWND platform::win::detail::ActiveOfThread(DWORD threadId) {
  const platform::MutexLock guard(gTableLock);
  auto found = S().input.find(threadId);
  return found == S().input.end() ? 0 : found->second.active;
}

HWND SetFocus(HWND handle) {
  DWORD self = platform::win::ThisThreadId();
  HWND old;
  HWND root = 0;
  {
    const platform::MutexLock guard(gTableLock);
    auto& input = S().input[self];
    old = input.focus;
    if (handle != 0) {
      auto window = FindNamedLocked(handle);
      // Only an existing, enabled window of the calling thread can take focus; 0 clears the focus.
      // The first call from a thread creates its input entry.
      if (!window || window->thread != self || (window->style & WS_DISABLED)) return 0;
      root = handle;
      // Walks up the parents: for a child C of B of top-level A, root becomes B, then A.
      for (auto w = window; w && w->parent != 0; w = FindLocked(w->parent)) root = w->parent;
    }
    if (old == handle) return old;
    input.focus = handle;
  }
  if (root != 0 && GetActiveWindow() != root) SetActiveWindow(root);
  if (old != 0 && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, handle, 0);
  // WM_SETFOCUS is sent only if the WM_KILLFOCUS handler left the focus where it was set.
  if (handle != 0 && GetFocus() == handle) SendMessageW(handle, WM_SETFOCUS, old, 0);
  return old;
}

HWND GetFocus() { return CurrentInput().focus; }

HWND SetActiveWindow(HWND handle) {
  DWORD self = platform::win::ThisThreadId();
  HWND old;
  {
    const platform::MutexLock guard(gTableLock);
    auto& input = S().input[self];
    old = input.active;
    if (handle != 0) {
      auto window = FindNamedLocked(handle);
      if (!window || window->thread != self) return 0;
    }
    if (old == handle) return old;
    input.active = handle;
    // Activating also makes the window the foreground window; deactivating with 0 leaves the
    // foreground unchanged.
    if (handle != 0) S().foreground = handle;
  }
  constexpr WPARAM kInactive = 0, kActive = 1;
  if (old != 0 && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, kInactive, static_cast<LPARAM>(handle));
  if (handle != 0) SendMessageW(handle, WM_ACTIVATE, kActive, static_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() { return CurrentInput().active; }

BOOL SetForegroundWindow(HWND handle) {
  if (!Known(handle)) return FALSE;
  const HWND root = GetAncestor(handle, GA_ROOT);
  // Only a window of the calling thread is activated. The foreground becomes the window itself,
  // not its root.
  if (platform::win::detail::WindowThread(handle) == platform::win::ThisThreadId()) SetActiveWindow(root);
  {
    const platform::MutexLock guard(gTableLock);
    S().foreground = handle;
  }
  // Another thread's window too (a browser's frame, whose page a question was about).
  platform::win::detail::NotifyDisplayBroughtForward(root);
  return TRUE;
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The invert argument is ignored; each call counts one flash.
BOOL FlashWindow(HWND handle, BOOL) {
  const LockedWindow window(handle);
  if (!window) return FALSE;
  ++window->flashes;
  return TRUE;
}

int platform::win::detail::FlashCount(HWND handle) {
  const LockedWindow window(handle);
  if (!window) return 0;
  return window->flashes;
}

HWND GetForegroundWindow() {
  const platform::MutexLock guard(gTableLock);
  return S().foreground;
}

HWND SetCapture(HWND handle) {
  HWND old;
  {
    const platform::MutexLock guard(gTableLock);
    if (!FindNamedLocked(handle)) return 0;
    old = S().capture;
    S().capture = handle;
  }
  // The window that loses capture gets WM_CAPTURECHANGED with the new one. Setting the same window
  // again sends nothing.
  if (old != 0 && old != handle) SendMessageW(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(handle));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    const platform::MutexLock guard(gTableLock);
    old = S().capture;
    S().capture = 0;
  }
  if (old != 0) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  const platform::MutexLock guard(gTableLock);
  return S().capture;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  const platform::MutexLock guard(gTableLock);
  *point = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  const SIZE screen = platform::win::CurrentScreen().size;
  const platform::MutexLock guard(gTableLock);
  // Clamped into the screen: on an 800x600 screen, (900, -5) becomes (799, 0).
  S().cursor = POINT{std::clamp<int>(x, 0, screen.cx - 1), std::clamp<int>(y, 0, screen.cy - 1)};
  return TRUE;
}
