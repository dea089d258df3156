/*
 * Places, sizes, shows and enables windows, and converts between client and screen coordinates.
 * MoveImpl is the shared path for MoveWindow and SetWindowPos. It stores the rectangle, lets the
 * procedure shape the client area through AskClientArea, marks painting, then sends WM_MOVE and
 * WM_SIZE. gTableLock is held only while a record is read or written. Procedures run with it
 * released, so the window is looked up again after each call and may be gone.
 */
#include "platform/win/window_geometry.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/win/display.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

using namespace platform::win::window_table;  // the window records every unit works on

// True only when the client area's size changed; a client area that only moved inside the window
// gives false.
bool platform::win::detail::AskClientArea(HWND handle) {
  RECT proposed;
  {
    const platform::MutexLock guard(gTableLock);
    auto window = FindLocked(handle);
    if (!window) return false;
    proposed = window->rect;
  }
  // The procedure may shrink proposed in place, in the coordinates of window->rect.
  platform::win::detail::CallWindow(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&proposed), true);
  const platform::MutexLock guard(gTableLock);
  auto window = FindLocked(handle);
  if (!window) return false;
  const RECT& r = window->rect;
  LONG width = r.right - r.left, height = r.bottom - r.top;
  // The answer becomes window-relative and stays inside the window. For window (100,100,300,250)
  // and proposed (104,130,296,246), the client area is (4,30,196,146). An unchanged proposal gives
  // the whole 200x150 window.
  RECT client{std::clamp<LONG>(proposed.left - r.left, 0, width),
              std::clamp<LONG>(proposed.top - r.top, 0, height), 0, 0};
  client.right = std::clamp<LONG>(proposed.right - r.left, client.left, width);
  client.bottom = std::clamp<LONG>(proposed.bottom - r.top, client.top, height);
  bool resized = client.right - client.left != window->client.right - window->client.left ||
                 client.bottom - client.top != window->client.bottom - window->client.top;
  window->client = client;
  return resized;
}

namespace {

// Moves and sizes a window; a new size or frame asks for the client area again.
// WM_MOVE carries the client area's position, WM_SIZE its size.
void MoveImpl(HWND handle, const RECT& rect, bool repaint, bool frameChanged = false) {
  bool moved = false, sized = false, topLevel = false;
  {
    const platform::MutexLock guard(gTableLock);
    auto window = FindLocked(handle);
    if (!window) return;
    topLevel = window->parent == 0;
    moved = rect.left != window->rect.left || rect.top != window->rect.top;
    sized = rect.right - rect.left != window->rect.right - window->rect.left ||
            rect.bottom - rect.top != window->rect.bottom - window->rect.top;
    window->rect = rect;
  }
  // A frame change that alters the client size counts as a resize and sends WM_SIZE. A failed or
  // unchanged ask leaves sized as it was.
  sized = ((sized || frameChanged) && platform::win::detail::AskClientArea(handle)) || sized;
  POINT position;
  SIZE size;
  {
    const platform::MutexLock guard(gTableLock);
    auto window = FindLocked(handle);
    if (!window) return;
    if (repaint && (moved || sized)) {
      window->hasUpdate = true;
      window->update = ClientRectOf(*window);
    }
    if (sized || frameChanged) window->frameDirty = true;
    // WM_MOVE carries the client area's corner, in the same coordinates as window->rect.
    position = POINT{window->rect.left + window->client.left, window->rect.top + window->client.top};
    size = SIZE{window->client.right - window->client.left, window->client.bottom - window->client.top};
  }
  if (moved)
    SendMessageW(handle, WM_MOVE, 0, MAKELONG(static_cast<WORD>(position.x), static_cast<WORD>(position.y)));
  if (sized)
    SendMessageW(handle, WM_SIZE, IsZoomed(handle) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
  if (repaint && (moved || sized))
    platform::win::detail::WakeThread(platform::win::detail::WindowThread(handle));
  platform::win::detail::NotifyDisplayChanged(handle);
  if (topLevel && (moved || sized))
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, handle, OBJID_WINDOW, CHILDID_SELF);
}

// The screen position of a window's client area (the screen's corner for the desktop).
bool ClientOrigin(HWND handle, POINT* origin) {
  if (handle == kDesktop) {
    *origin = POINT{0, 0};
    return true;
  }
  const LockedWindow window(handle);
  if (!window) return false;
  *origin = ClientOriginLocked(*window);
  return true;
}

// A window minimised or restored hears of it in WM_SIZE, and the window event hooks
// are told.
void Minimised(HWND handle, bool minimised) {
  RECT client{};
  GetClientRect(handle, &client);
  SendMessageW(handle, WM_SIZE, minimised ? SIZE_MINIMIZED : SIZE_RESTORED,
               MAKELONG(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  platform::win::detail::NotifyDisplayChanged(handle);
  NotifyWinEvent(minimised ? EVENT_SYSTEM_MINIMIZESTART : EVENT_SYSTEM_MINIMIZEEND, handle, OBJID_WINDOW,
                 CHILDID_SELF);
}

}  // namespace

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (!Known(window)) return FALSE;
  // A negative width or height becomes 0: (10, 20, -5, 30) gives RECT{10, 20, 10, 50}.
  MoveImpl(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)}, repaint);
  return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  RECT rect;
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    rect = window->rect;
    if (!(flags & SWP_NOZORDER)) {
      auto& siblings = SiblingsLocked(*window);
      // The window leaves its sibling list and goes back in. HWND_TOP, HWND_TOPMOST and
      // HWND_NOTOPMOST put it at the front and HWND_BOTTOM at the back. Any other value puts it
      // right after insertAfter, or at the back if insertAfter is not a sibling.
      Unlink(siblings, handle);
      if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        siblings.insert(siblings.begin(), handle);
      } else if (insertAfter == HWND_BOTTOM) {
        siblings.push_back(handle);
      } else {
        auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
        siblings.insert(it == siblings.end() ? it : it + 1, handle);
      }
      if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
    }
  }
  if (!(flags & SWP_NOMOVE)) {
    rect = RECT{x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
  }
  if (!(flags & SWP_NOSIZE))
    rect = RECT{rect.left, rect.top, rect.left + std::max(cx, 0), rect.top + std::max(cy, 0)};
  // MoveImpl runs even with SWP_NOMOVE and SWP_NOSIZE. An unchanged rectangle sends no WM_MOVE or
  // WM_SIZE, but the display is still told, which covers a z-order change.
  MoveImpl(handle, rect, !(flags & SWP_NOREDRAW), (flags & SWP_FRAMECHANGED) != 0);
  // Showing and hiding come after the move; with both flags set, the window ends hidden.
  if (flags & SWP_SHOWWINDOW) ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(handle, SW_HIDE);
  return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (handle == kDesktop) {
    const SIZE screen = platform::win::CurrentScreen().size;
    *rect = RECT{0, 0, screen.cx, screen.cy};
    return TRUE;
  }
  const LockedWindow window(handle);
  if (!window) return FALSE;
  POINT origin = OriginLocked(*window);
  *rect = RECT{origin.x, origin.y, origin.x + window->rect.right - window->rect.left,
               origin.y + window->rect.bottom - window->rect.top};
  return TRUE;
}

BOOL SetWindowShape(HWND handle, std::optional<std::vector<RECT>> shape) {
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    window->shape = std::move(shape);
  }
  platform::win::detail::NotifyDisplayChanged(handle);
  return TRUE;
}

std::optional<std::vector<RECT>> GetWindowShape(HWND handle) {
  const LockedWindow window(handle);
  return window ? window->shape : std::nullopt;
}

bool WithinWindowShape(HWND handle, POINT screen) {
  RECT place;
  const std::optional<std::vector<RECT>> shape = GetWindowShape(handle);
  // With no shape, or no readable rectangle, every point counts as inside.
  if (!shape || !GetWindowRect(handle, &place)) return true;
  const POINT p{screen.x - place.left, screen.y - place.top};
  return std::any_of(shape->begin(), shape->end(), [&](const RECT& r) {
    // Shape rectangles are window-relative and half-open. For a window at (100,100) with shape
    // {0,0,50,50}, screen (149,120) is inside and (150,120) is not. An empty shape holds no point.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  });
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (handle == kDesktop) return GetWindowRect(handle, rect);
  const LockedWindow window(handle);
  if (!window) return FALSE;
  *rect = ClientRectOf(*window);
  return TRUE;
}

BOOL ClientToScreen(HWND handle, POINT* point) {
  POINT origin{};
  if (point == nullptr || !ClientOrigin(handle, &origin)) return FALSE;
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
  POINT origin{};
  if (point == nullptr || !ClientOrigin(handle, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// Returns the visibility from before the call. Every command except SW_HIDE shows the window,
// SW_MINIMIZE included.
BOOL ShowWindow(HWND handle, int command) {
  bool wasVisible, wasMinimised, minimised;
  bool show = command != SW_HIDE;
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    wasVisible = window->style & WS_VISIBLE;
    wasMinimised = window->style & WS_MINIMIZE;
    // Minimising, maximising and restoring apply to a window already shown as well.
    if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE) window->style |= WS_MINIMIZE;
    if (command == SW_SHOWMAXIMIZED) window->style |= WS_MAXIMIZE;
    if (command == SW_RESTORE || command == SW_SHOWNORMAL) window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    minimised = window->style & WS_MINIMIZE;
  }
  // A change in the minimised state is reported as WM_SIZE before visibility changes.
  if (minimised != wasMinimised) Minimised(handle, minimised);
  {
    const platform::MutexLock guard(gTableLock);
    auto window = FindLocked(handle);
    // The window may have gone while Minimised ran. WM_SHOWWINDOW is sent only when visibility
    // really changes.
    if (!window) return wasVisible;
    if (wasVisible == show) return wasVisible;
    if (show) {
      window->style |= WS_VISIBLE;
      window->hasUpdate = true;
      window->frameDirty = true;
      window->erase = true;
      window->update = ClientRectOf(*window);
    } else {
      window->style &= ~WS_VISIBLE;
    }
  }
  SendMessageW(handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (show) platform::win::detail::WakeThread(platform::win::detail::WindowThread(handle));
  platform::win::detail::NotifyDisplayChanged(handle);
  return wasVisible;
}

BOOL IsWindowVisible(HWND handle) {
  const LockedWindow window(handle);
  return window && VisibleLocked(*window);
}

BOOL EnableWindow(HWND handle, BOOL enable) {
  bool wasDisabled;
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    wasDisabled = window->style & WS_DISABLED;
    // Returns the previous disabled state; nothing is sent when the state is unchanged.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      window->style &= ~WS_DISABLED;
    } else {
      window->style |= WS_DISABLED;
    }
  }
  // If the window being disabled has the calling thread's focus, the focus is cleared before
  // WM_ENABLE.
  if (!enable && GetFocus() == handle) SetFocus(0);
  SendMessageW(handle, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND handle) {
  const LockedWindow window(handle);
  return window && !(window->style & WS_DISABLED);
}

// An unknown window reads as style 0, so both tests give FALSE for it.
BOOL IsIconic(HWND handle) { return (GetWindowLongW(handle, GWL_STYLE) & WS_MINIMIZE) != 0; }
BOOL IsZoomed(HWND handle) { return (GetWindowLongW(handle, GWL_STYLE) & WS_MAXIMIZE) != 0; }
