// Metrics of the desktop: the screen and its monitors as the display has them (the
// headless screen without one), and borders, menus, scroll bars, icons and the mouse's
// double-click and drag boxes, which are fixed, like the system colours, so that
// layouts do not depend on the machine.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_SWAPBUTTON = 23;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int SM_MOUSEWHEELPRESENT = 75;

// SM_CXSCREEN and SM_CYSCREEN are the primary monitor's size; 0 for an index the
// desktop does not know.
int GetSystemMetrics(int index);

// A monitor: its place in the screen's list of monitors plus one (0: none). A handle
// kept across a change of the monitors may name another monitor or none.
using HMONITOR = std::uint32_t;
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

// The monitor that holds the point, or that the rectangle or window overlaps most;
// when none does, the flags choose: none, the primary one or the nearest one.
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
// FALSE with ERROR_INVALID_PARAMETER for a handle that names no monitor or a size
// that is not MONITORINFO's.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

namespace platform::win {

// The monitor a popup at `rect` keeps to: the one that holds most of it, else the
// nearest; its whole area, or its work area.
RECT MonitorAreaAt(const RECT& rect, bool work = false);

}  // namespace platform::win
