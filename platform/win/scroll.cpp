/*
 * Keeps each window's horizontal and vertical scroll bar state in a mutex-guarded map whose record
 * is made on first access with the range 0 to 100 and is erased by a listener when the window
 * goes. The Set and Get functions all go through SetScrollInfo and GetScrollInfo, which clamp the
 * position, switch the WS_HSCROLL or WS_VSCROLL style and redraw the bar in the frame. ThumbOf
 * derives the thumb's place from that state both for drawing (ScrollThumb) and for hit testing in
 * TrackScrollBar, which runs its own message loop under mouse capture and sends WM_HSCROLL or
 * WM_VSCROLL codes. ScrollWindowEx moves pixels through an optional handler, then shifts the
 * pending update and the children and invalidates the uncovered strip.
 */
#include "platform/win/scroll.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/metrics.h"

namespace {

// trackPos is read only while tracking is true; otherwise pos is the thumb's place.
struct Bar {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;
};

struct Bars {
  Bar horizontal;
  Bar vertical;
};

struct ScrollState {
  platform::Mutex lock;
  std::map<HWND, Bars> bars GUARDED_BY(lock);
  // Copied out under the lock and called outside it.
  void (*pixels)(HWND, const RECT&, const RECT&, int, int) GUARDED_BY(lock) = nullptr;
};

ScrollState& St() {
  static ScrollState state;
  return state;
}

void Forget(HWND window) {
  const platform::MutexLock guard(St().lock);
  St().bars.erase(window);
}

// The bar's record, made with the default range on first use.
Bar& BarLocked(HWND window, int bar) REQUIRES(St().lock) {
  // operator[] inserts default bars for a window not yet known, so even a read through here makes
  // a record.
  auto& bars = St().bars[window];
  return bar == SB_HORZ ? bars.horizontal : bars.vertical;
}

DWORD StyleBit(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

bool ValidBar(HWND window, int bar) {
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // The static initializer runs once, so Forget is registered on the first valid call only.
  static const bool listening = [] {
    platform::win::detail::AddWindowGoneListener(Forget);
    return true;
  }();
  (void)listening;
  return true;
}

// The highest position the thumb can reach: the last page starts there.
int MaxPos(const Bar& bar) {
  // Example: range 0 to 99 with page 10 gives 99 - 9 = 90, and position 90 shows 90 to 99; page 0
  // subtracts nothing.
  return std::max(bar.min, bar.max - std::max<int>(static_cast<int>(bar.page) - 1, 0));
}

// A bar is needed while the range holds more positions than one page shows.
bool Needed(const Bar& bar) {
  if (bar.max <= bar.min) return false;
  // 64-bit arithmetic so that a range of INT_MIN to INT_MAX cannot overflow; range 0 to 99 with
  // page 100 is not needed.
  return bar.page == 0 || static_cast<long long>(bar.max) - bar.min + 1 > static_cast<long long>(bar.page);
}

// Shows or hides bars by style; the client area follows (WM_NCCALCSIZE, WM_SIZE).
void SetBarStyle(HWND window, DWORD bits, bool show) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  DWORD wanted = show ? (style | bits) : (style & ~bits);
  // Leaving early skips the frame recalculation when the bits are already as wanted.
  if (wanted == style) return;
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(wanted));
  SetWindowPos(window, 0, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Thumb geometry along a bar of `length` pixels with arrows of `arrow` pixels.
struct Thumb {
  int start;  // from the bar's start
  int size;
  int track;  // pixels the thumb can travel
};

Thumb ThumbOf(const Bar& bar, int length, int arrow) {
  int track = std::max(length - 2 * arrow, 0);
  long long count = static_cast<long long>(bar.max) - bar.min + 1;
  constexpr int kMinimumThumb = 8;
  // Page 0 takes the fixed thumb size; otherwise it is proportional, e.g. track 168, page 10 of
  // 100 positions gives 16, then at least 8 but never above the track.
  int size = bar.page == 0 ? GetSystemMetrics(SM_CYVTHUMB)
                           : static_cast<int>(std::min<long long>(
                                 track, track * static_cast<long long>(bar.page) / std::max(count, 1LL)));
  size = std::min(std::max(size, kMinimumThumb), track);
  int travel = track - size;
  int span = MaxPos(bar) - bar.min;
  // Example: span 90, travel 152, pos 45 gives 45 * 152 / 90 = 76, so start = arrow 16 + 76 = 92.
  int offset = span <= 0 ? 0 : static_cast<int>(static_cast<long long>(bar.pos - bar.min) * travel / span);
  return Thumb{arrow + offset, size, travel};
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // A disjoint pair collapses to zero width or height rather than a negative one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The part of `area` that the moved pixels do not cover, as one rectangle (a move in
// both directions leaves an L, whose bounding box is the whole area).
RECT Uncovered(const RECT& area, int dx, int dy) {
  if (IsEmpty(area) || (dx == 0 && dy == 0)) return RECT{};
  int width = area.right - area.left, height = area.bottom - area.top;
  if ((dx != 0 && dy != 0) || std::abs(dx) >= width || std::abs(dy) >= height) return area;
  RECT r = area;
  // Pixels moved right by 10 across 0 to 100 leave 0 to 10 uncovered; a negative move leaves the
  // strip at the far side.
  if (dx > 0) r.right = r.left + dx;
  if (dx < 0) r.left = r.right + dx;
  if (dy > 0) r.bottom = r.top + dy;
  if (dy < 0) r.top = r.bottom + dy;
  return r;
}

// The bar lies in the window's frame: a rectangle outside the client area asks for
// the frame alone to be painted again (WM_NCPAINT at the next message retrieval).
void RedrawBar(HWND window, int bar) {
  RECT rect;
  if (!platform::win::detail::ScrollBarOnScreen(window, bar, &rect)) return;
  POINT corner{rect.left, rect.top};
  ScreenToClient(window, &corner);
  // The bar's screen rectangle in client coordinates lies outside the client area, which RDW_FRAME
  // reaches.
  RECT local = Offset(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, corner.x, corner.y);
  RedrawWindow(window, &local, 0, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
}

// Tracking fields are left out, so a drag alone does not count as a change.
bool SameLook(const Bar& a, const Bar& b) {
  return a.min == b.min && a.max == b.max && a.page == b.page && a.pos == b.pos;
}

}  // namespace

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (!ValidBar(window, bar)) return 0;
  if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int pos;
  bool show, changed;
  {
    const platform::MutexLock guard(St().lock);
    Bar& b = BarLocked(window, bar);
    const Bar before = b;
    if (info->fMask & SIF_RANGE) {
      b.min = info->nMin;
      // A maximum below the minimum is raised to it, leaving one position.
      b.max = std::max(info->nMax, info->nMin);
    }
    if (info->fMask & SIF_PAGE) b.page = info->nPage;
    long long positions = static_cast<long long>(b.max) - b.min + 1;
    // The page is capped at the number of positions: range 0 to 9 with page 50 keeps 10.
    if (b.page > positions) b.page = static_cast<UINT>(positions);
    if (info->fMask & SIF_POS) b.pos = info->nPos;
    // Clamped even without SIF_POS, so a smaller range pulls the position in: pos 95, new range 0
    // to 50, page 10 gives 41.
    b.pos = std::clamp(b.pos, b.min, MaxPos(b));
    pos = b.pos;
    // SIF_DISABLENOSCROLL keeps the bar shown when it is not needed.
    show = Needed(b) || (info->fMask & SIF_DISABLENOSCROLL);
    changed = !SameLook(before, b);
  }
  // Only a range or page change shows or hides the bar; a new position alone leaves the style.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) SetBarStyle(window, StyleBit(bar), show);
  if (redraw && changed) RedrawBar(window, bar);
  return pos;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
  if (!ValidBar(window, bar)) return FALSE;
  // At least one SIF_ALL bit must be set.
  if (info == nullptr || info->cbSize != sizeof(SCROLLINFO) || !(info->fMask & SIF_ALL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const platform::MutexLock guard(St().lock);
  auto found = St().bars.find(window);
  bool styled = GetWindowLongW(window, GWL_STYLE) & StyleBit(bar);
  // A window with the style but no record reads as the default bar, and BarLocked then makes its
  // record.
  if (found == St().bars.end() && !styled) {
    SetLastError(ERROR_NO_SCROLLBARS);
    return FALSE;
  }
  const Bar& b = BarLocked(window, bar);
  if (info->fMask & SIF_RANGE) {
    info->nMin = b.min;
    info->nMax = b.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b.page;
  if (info->fMask & SIF_POS) info->nPos = b.pos;
  // Outside a drag the track position equals the position.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b.tracking ? b.trackPos : b.pos;
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
  if (!ValidBar(window, bar)) return 0;
  // The old position is read first so it can be returned.
  int old = GetScrollPos(window, bar);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return old;
}

int GetScrollPos(HWND window, int bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
  // A reversed range is refused here, although SetScrollInfo alone would raise the maximum.
  if (maximum < minimum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
  if (!ValidBar(window, bar)) return FALSE;
  SetScrollInfo(window, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minimum, int* maximum) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (minimum == nullptr || maximum == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!GetScrollInfo(window, bar, &info)) {
    *minimum = *maximum = 0;
    return FALSE;
  }
  *minimum = info.nMin;
  *maximum = info.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  // SB_BOTH is checked as the vertical bar so ValidBar accepts it.
  if (!ValidBar(window, bar == SB_BOTH ? SB_VERT : bar)) return FALSE;
  DWORD bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : StyleBit(bar);
  // Only the style changes; the stored range and position stay.
  SetBarStyle(window, bits, show != FALSE);
  return TRUE;
}

int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRegion,
                   RECT* update, UINT flags) {
  RECT client;
  if (!GetClientRect(window, &client)) return ERROR;
  if (updateRegion != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return ERROR;
  }
  // The scroll rectangle limits what moves, the clip rectangle where drawing and invalidation may
  // happen.
  RECT area = scroll ? Intersect(*scroll, client) : client;
  RECT within = clip ? Intersect(*clip, client) : client;
  RECT shown = Intersect(area, within);
  void (*pixels)(HWND, const RECT&, const RECT&, int, int);
  {
    const platform::MutexLock guard(St().lock);
    pixels = St().pixels;
  }
  // Without a handler no pixels move, but the uncovered part is still worked out and invalidated.
  if (pixels && !IsEmpty(shown) && (dx != 0 || dy != 0)) pixels(window, area, within, dx, dy);
  RECT uncovered = Intersect(Uncovered(area, dx, dy), within);
  // A pending update moves with the pixels.
  RECT pending;
  // Example: pending 0,0,10,10 with dy 5 becomes 0,5,10,15 clipped to the client; the whole update
  // is validated first so the old place is dropped.
  if (GetUpdateRect(window, &pending, FALSE)) {
    RECT moved = Intersect(Offset(pending, dx, dy), client);
    ValidateRect(window, nullptr);
    if (!IsEmpty(moved)) InvalidateRect(window, &moved, FALSE);
  }
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND child = GetWindow(window, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT rect;
      GetWindowRect(child, &rect);
      POINT corner{rect.left, rect.top};
      ScreenToClient(window, &corner);
      RECT local = Offset(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, corner.x, corner.y);
      // With a scroll rectangle only children touching it move; without one all do.
      if (scroll != nullptr && IsEmpty(Intersect(local, *scroll))) continue;
      SetWindowPos(child, 0, corner.x + dx, corner.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if ((flags & SW_INVALIDATE) && !IsEmpty(uncovered))
    InvalidateRect(window, &uncovered, (flags & SW_ERASE) != 0);
  if (update) *update = IsEmpty(uncovered) ? RECT{} : uncovered;
  return IsEmpty(uncovered) ? NULLREGION : SIMPLEREGION;
}

BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Children move only when the whole client area scrolls.
  UINT flags = SW_INVALIDATE | SW_ERASE | (scroll == nullptr ? SW_SCROLLCHILDREN : 0);
  return ScrollWindowEx(window, dx, dy, scroll, clip, 0, nullptr, flags) != ERROR;
}

// The bar lies just outside the client area: below it, to its right, or to its left with
// WS_EX_LEFTSCROLLBAR, its thickness taken from the fixed metrics.
bool platform::win::detail::ScrollBarOnScreen(HWND window, int bar, RECT* rect) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  if (!(style & StyleBit(bar))) return false;
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  client = Offset(client, origin.x, origin.y);
  if (bar == SB_HORZ) {
    *rect = RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  } else if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) {
    *rect = RECT{client.left - GetSystemMetrics(SM_CXVSCROLL), client.top, client.left, client.bottom};
  } else {
    *rect = RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
  }
  return true;
}

// True once a record exists, even one that only holds defaults.
bool platform::win::detail::ScrollBarsSet(HWND window) {
  const platform::MutexLock guard(St().lock);
  return St().bars.count(window) > 0;
}

bool platform::win::detail::ScrollThumb(HWND window, int bar, int* start, int* size) {
  RECT rect;
  if (!ScrollBarOnScreen(window, bar, &rect)) return false;
  const bool vertical = bar == SB_VERT;
  Bar state;
  {
    const platform::MutexLock guard(St().lock);
    state = BarLocked(window, bar);
  }
  if (!Needed(state)) return false;
  // While dragging the thumb is drawn at the track position.
  if (state.tracking) state.pos = state.trackPos;
  const int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  const Thumb thumb = ThumbOf(state, length, GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL));
  *start = thumb.start;
  *size = thumb.size;
  return true;
}

void platform::win::detail::TrackScrollBar(HWND window, int bar, POINT point) {
  RECT rect;
  if (!ScrollBarOnScreen(window, bar, &rect)) return;
  bool vertical = bar == SB_VERT;
  UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  int arrow = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
  auto along = [&](POINT p) { return vertical ? p.y - rect.top : p.x - rect.left; };
  Bar state;
  {
    const platform::MutexLock guard(St().lock);
    state = BarLocked(window, bar);
  }
  if (!Needed(state)) return;  // a bar kept without need is disabled
  Thumb thumb = ThumbOf(state, length, arrow);
  int at = along(point);
  // Example with length 200 and arrows 16: at 5 gives SB_LINEUP, at 190 (from 184) SB_LINEDOWN,
  // then before, inside or after the thumb.
  int code = at < arrow                      ? SB_LINEUP
             : at >= length - arrow          ? SB_LINEDOWN
             : at < thumb.start              ? SB_PAGEUP
             : at < thumb.start + thumb.size ? SB_THUMBTRACK
                                             : SB_PAGEDOWN;
  bool dragging = code == SB_THUMBTRACK;
  auto setTracking = [&](bool on, int pos) {
    {
      const platform::MutexLock guard(St().lock);
      Bar& b = BarLocked(window, bar);
      b.tracking = on;
      b.trackPos = pos;
    }
    RedrawBar(window, bar);
  };
  // Capture sends mouse moves outside the bar to this loop too.
  SetCapture(window);
  if (dragging) {
    setTracking(true, state.pos);
  } else {
    // Arrows and page areas send one code at the press, with no repeat while held.
    SendMessageW(window, message, static_cast<WPARAM>(code), 0);
  }
  int track = state.pos;
  for (;;) {
    if (!IsWindow(window) || GetCapture() != window) break;
    MSG msg;
    BOOL got = GetMessageW(&msg, 0, 0, 0);
    if (got <= 0) {
      // WM_QUIT is posted again so the outer loop still ends; an error just leaves.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // The button-up ends the loop without being dispatched.
    if (msg.message == WM_LBUTTONUP) break;
    if (msg.message != WM_MOUSEMOVE) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    if (!dragging) continue;
    int span = MaxPos(state) - state.min;
    // Pixels dragged since the press scale to positions: 76 pixels over travel 152 with span 90
    // move 45, counted from the position at the press.
    int moved = thumb.track <= 0
                    ? 0
                    : static_cast<int>(static_cast<long long>(along(msg.pt) - at) * span / thumb.track);
    int next = std::clamp(state.pos + moved, state.min, MaxPos(state));
    if (next == track) continue;
    track = next;
    setTracking(true, track);
    SendMessageW(window, message, MAKEWPARAM(SB_THUMBTRACK, track), 0);
  }
  if (GetCapture() == window) ReleaseCapture();
  if (!IsWindow(window)) return;
  if (dragging) {
    // The final position goes only in the message; the stored position changes only if the
    // receiver sets it.
    SendMessageW(window, message, MAKEWPARAM(SB_THUMBPOSITION, track), 0);
    setTracking(false, 0);
  }
  SendMessageW(window, message, SB_ENDSCROLL, 0);
}

// A null handler stops ScrollWindowEx from moving pixels.
void platform::win::detail::SetScrollPixelsHandler(void (*handler)(HWND, const RECT&, const RECT&, int,
                                                                   int)) {
  const platform::MutexLock guard(St().lock);
  St().pixels = handler;
}
