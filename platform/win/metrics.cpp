/*
 * Answers monitor and system-metric queries from the display's current list of monitors, where a
 * handle is a monitor's place in that list plus one and the first listed monitor is the primary
 * one. The three MonitorFrom functions each reduce their input to a rectangle and pass it to
 * Choose, which prefers the monitor sharing the most area and otherwise lets the flags pick the
 * nearest one, the primary one or none. GetMonitorInfoW turns a handle back into that monitor's
 * areas, and MonitorAreaAt chains the two.
 */
#include "platform/win/metrics.h"

#include <algorithm>
#include <limits>

#include "platform/base/errors.h"
#include "platform/win/display.h"
#include "platform/win/window.h"

namespace {

// Intersection width times height; a non-positive side means no shared area. Example: {0,0,10,10}
// and {5,5,20,20} give 5 by 5, so 25.
LONG Overlap(const RECT& a, const RECT& b) {
  const LONG width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const LONG height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// How far a rectangle lies from a monitor (0 when they touch or overlap).
LONG Distance(const RECT& a, const RECT& b) {
  // Gap along each axis, 0 when the ranges meet; a.right 10 and b.left 15 give dx 5, and the
  // result adds dx and dy.
  const LONG dx = std::max<LONG>({0, b.left - a.right, a.left - b.right});
  const LONG dy = std::max<LONG>({0, b.top - a.bottom, a.top - b.bottom});
  return dx + dy;
}

HMONITOR Choose(const RECT& rect, DWORD flags) {
  const auto monitors = platform::win::CurrentScreen().monitors;
  std::size_t best = 0, nearest = 0;
  LONG bestOverlap = 0, nearestDistance = std::numeric_limits<LONG>::max();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const LONG overlap = Overlap(rect, monitors[i].area);
    // Strict comparison: on equal overlap or distance the monitor listed first wins.
    if (overlap > bestOverlap) {
      bestOverlap = overlap;
      best = i;
    }
    const LONG distance = Distance(rect, monitors[i].area);
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = i;
    }
  }
  // Handles are the index plus one, so 0 stays free to mean none.
  if (bestOverlap > 0) return static_cast<HMONITOR>(best + 1);
  if (flags == MONITOR_DEFAULTTONEAREST) return static_cast<HMONITOR>(nearest + 1);
  // MONITOR_DEFAULTTONULL and any unknown flag give 0.
  return flags == MONITOR_DEFAULTTOPRIMARY ? 1 : 0;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  // A one-pixel rectangle has area 1 inside the monitor that holds the point.
  const RECT pixel{point.x, point.y, point.x + 1, point.y + 1};
  return Choose(pixel, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  // A null rectangle gives the first monitor unless the flags ask for none.
  if (rect == nullptr) return flags == MONITOR_DEFAULTTONULL ? 0 : 1;
  // An empty rectangle counts by its corner.
  const RECT area{rect->left, rect->top, std::max(rect->right, rect->left + 1),
                  std::max(rect->bottom, rect->top + 1)};
  return Choose(area, flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  RECT rect;
  // GetWindowRect is tried only when ShownPlace fails.
  if (!platform::win::ShownPlace(window, rect) && !GetWindowRect(window, &rect))
    return flags == MONITOR_DEFAULTTONULL ? 0 : 1;
  return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  const auto monitors = platform::win::CurrentScreen().monitors;
  // A handle above the list's size, such as one kept from a longer list, is refused like 0.
  if (info == nullptr || info->cbSize != sizeof(MONITORINFO) || monitor == 0 || monitor > monitors.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& chosen = monitors[monitor - 1];
  info->rcMonitor = chosen.area;
  info->rcWork = chosen.work;
  info->dwFlags = monitor == 1 ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

RECT platform::win::MonitorAreaAt(const RECT& rect, bool work) {
  MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
  // With the nearest flag a handle comes back whenever a monitor is listed; a failure gives an
  // all-zero rectangle.
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return RECT{};
  return work ? info.rcWork : info.rcMonitor;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: {
      // The front of the list is the primary monitor.
      const RECT primary = platform::win::CurrentScreen().monitors.front().area;
      return primary.right - primary.left;
    }
    case SM_CYSCREEN: {
      const RECT primary = platform::win::CurrentScreen().monitors.front().area;
      return primary.bottom - primary.top;
    }
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CYMENU:
      return 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 16;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_MOUSEWHEELPRESENT:
      return 1;
    default:
      return 0;  // SM_SWAPBUTTON among them: the buttons are not swapped
  }
}
