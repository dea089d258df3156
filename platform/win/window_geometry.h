// Where windows are and how they show: position and size, the client area, shapes,
// coordinates, showing, hiding, minimising and enabling.
#pragma once

#include <optional>
#include <vector>

#include "platform/base/types.h"

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// Geometry. Windows have no frame here: the client area is the whole window less its
// scroll bars and what the window's own WM_NCCALCSIZE keeps (asked at creation, on a
// new size and on SWP_FRAMECHANGED, with a RECT* in the parent's coordinates).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
// A window's shape: the rectangles (window coordinates) outside which the window is
// not there, neither on the screen nor for the mouse; none: its whole rectangle. The
// drawing layer's SetWindowRgn sets it from a region.
BOOL SetWindowShape(HWND window, std::optional<std::vector<RECT>> shape);
std::optional<std::vector<RECT>> GetWindowShape(HWND window);
// Whether a screen point lies within the window's shape (true for an unshaped window).
bool WithinWindowShape(HWND window, POINT screen);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// The deepest visible, enabled window under a screen point whose WM_NCHITTEST does not
// answer HTTRANSPARENT (none where the mouse went over another program's window); the
// child of `parent` under a point in its client
// coordinates, hidden and disabled ones included (see input.h for the others).
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT point);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);

// WM_SIZE's wParam: how the window came to its size.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

namespace platform::win {

// The size of the headless screen.
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;

namespace detail {

// Asks the window where its client area lies (WM_NCCALCSIZE with the window's
// rectangle in its parent's coordinates) and keeps the answer within the window;
// true when the client area's size changed.
bool AskClientArea(HWND window);

}  // namespace detail

}  // namespace platform::win
