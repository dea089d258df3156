/*
 * Keeps track of which part of each window needs painting and hands that work to the message loop.
 * InvalidateRect and RedrawWindow grow a window's single update rectangle or mark its frame, then
 * wake the window's thread. The loop picks a window with NextWindowToPaint and takes its rectangle
 * and frame mark with the Take functions, which clear them as they read. All these fields are read
 * and written under the window table's lock.
 */
#include "platform/win/window_paint.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

using namespace platform::win::window_table;  // the window records every unit works on

// Skips windows of other threads, windows with nothing to paint, windows being destroyed and
// windows holding a given picture. With a filter, only its descendants count. Returns 0 when no
// window is left.
HWND platform::win::detail::NextWindowToPaint(DWORD threadId, HWND filter) {
  const platform::MutexLock guard(gTableLock);
  HWND best = 0;
  for (auto& [handle, window] : S().windows) {
    if (window->thread != threadId || !(window->hasUpdate || window->frameDirty) || window->destroying ||
        window->givenPicture) {
      continue;
    }
    if (!VisibleLocked(*window)) continue;
    if (filter != 0 && !IsDescendantLocked(filter, handle)) continue;
    // The oldest handle first keeps the order stable between runs.
    if (best == 0 || handle < best) best = handle;
  }
  return best;
}

// Reads and clears the update and erase marks under one lock, so an invalidation that arrives
// afterwards starts a new rectangle. `*erase` gets the mark as it was, false for a missing window.
RECT platform::win::detail::TakeUpdateRect(HWND handle, bool* erase) {
  const platform::MutexLock guard(gTableLock);
  auto window = FindLocked(handle);
  if (erase) *erase = window && window->erase;
  if (!window || !window->hasUpdate) return RECT{};
  window->hasUpdate = false;
  window->erase = false;
  // The client area may have shrunk since (a scroll bar came).
  const RECT update = WithinClient(*window, window->update);
  return Empty(update) ? RECT{} : update;
}

// From here on the window is skipped by NextWindowToPaint, and any pending update or frame paint
// is dropped.
void platform::win::detail::KeepGivenPicture(HWND handle) {
  const platform::MutexLock guard(gTableLock);
  auto window = FindLocked(handle);
  if (!window) return;
  window->givenPicture = true;
  window->hasUpdate = false;
  window->frameDirty = false;
}

bool platform::win::detail::TakeFrameDirty(HWND handle) {
  const platform::MutexLock guard(gTableLock);
  auto window = FindLocked(handle);
  if (!window || !window->frameDirty) return false;
  window->frameDirty = false;
  return true;
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
  DWORD thread;
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    RECT area = rect ? WithinClient(*window, *rect) : ClientRectOf(*window);
    // A rectangle clipped to nothing marks no update but still succeeds.
    if (Empty(area)) return TRUE;
    // Example: update {0,0,10,10} plus area {5,5,20,20} gives {0,0,20,20}.
    window->update = window->hasUpdate ? Union(window->update, area) : area;
    window->hasUpdate = true;
    window->erase = window->erase || erase;
    thread = window->thread;
  }
  // Woken after the lock is released, so the thread can take the lock at once.
  platform::win::detail::WakeThread(thread);
  return TRUE;
}

BOOL ValidateRect(HWND handle, const RECT* rect) {
  const LockedWindow window(handle);
  if (!window) return FALSE;
  // A rectangle that leaves part of the update area keeps the whole area: the update
  // area is one rectangle here.
  if (rect == nullptr || (rect->left <= window->update.left && rect->top <= window->update.top &&
                          rect->right >= window->update.right && rect->bottom >= window->update.bottom)) {
    window->hasUpdate = false;
    window->update = RECT{};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND handle, RECT* rect, BOOL) {
  const LockedWindow window(handle);
  if (!window) return FALSE;
  if (rect) *rect = window->hasUpdate ? window->update : RECT{};
  return window->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND handle) {
  // A hidden window paints nothing; the result only tells whether the handle exists.
  if (!IsWindowVisible(handle)) return IsWindow(handle);
  // The frame is painted before the client area.
  if (platform::win::detail::TakeFrameDirty(handle)) SendMessageW(handle, WM_NCPAINT, 1, 0);
  RECT rect;
  if (GetUpdateRect(handle, &rect, FALSE)) SendMessageW(handle, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND handle, const RECT* rect, HRGN region, UINT flags) {
  if (!IsWindow(handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (region != 0) {
    // Update regions are single rectangles here.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  RECT client{};
  GetClientRect(handle, &client);
  RECT inside = client;
  if (rect != nullptr) {
    // Example: client {0,0,100,50} and rect {-5,10,40,80} give inside {0,10,40,50}; with RDW_FRAME
    // the frame counts too, because left < 0.
    inside = RECT{std::max(rect->left, client.left), std::max(rect->top, client.top),
                  std::min(rect->right, client.right), std::min(rect->bottom, client.bottom)};
  }
  // With RDW_FRAME a rectangle that reaches past the client area takes in the frame.
  const bool frame =
      (flags & RDW_FRAME) != 0 && (rect == nullptr || rect->left < client.left || rect->top < client.top ||
                                   rect->right > client.right || rect->bottom > client.bottom);
  if (flags & RDW_INVALIDATE) {
    if (!Empty(inside)) InvalidateRect(handle, &inside, (flags & RDW_ERASE) != 0 && !(flags & RDW_NOERASE));
    if (frame) {
      DWORD thread = 0;
      {
        const platform::MutexLock guard(gTableLock);
        if (auto window = FindLocked(handle)) {
          window->frameDirty = true;
          thread = window->thread;
        }
      }
      platform::win::detail::WakeThread(thread);
    }
  } else if (flags & RDW_VALIDATE) {
    // ValidateRect clears the update only if `inside` covers all of it.
    ValidateRect(handle, rect != nullptr ? &inside : nullptr);
    if (frame) platform::win::detail::TakeFrameDirty(handle);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(handle);
  return TRUE;
}
