// Invalidation and painting: the update area of each window, which window paints
// next, and the hooks of the drawing layer.
#pragma once

#include "platform/base/types.h"

// Invalidation: a window with an update region gets WM_PAINT when its thread's queue
// has nothing else; BeginPaint (drawing area) or ValidateRect empties it. The region
// lies within the client area, as it stands when the window paints.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);

inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT RDW_NOFRAME = 0x0800;
// Invalidates or validates the client rectangle (client coordinates; null: all of
// it) and, with RDW_FRAME, the non-client area when the rectangle reaches into it
// (the window then gets WM_NCPAINT before its next WM_PAINT); RDW_UPDATENOW paints at
// once. Update regions are not kept by this window system: a region fails with
// ERROR_NOT_SUPPORTED.
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);

namespace platform::win {

namespace detail {

// The first window of a thread that waits for WM_PAINT and passes the filter (a
// window and its descendants, or any window when 0); 0 when none.
HWND NextWindowToPaint(DWORD threadId, HWND filter);

// A layered window given its picture (UpdateLayeredWindow) shows that picture and is
// not asked to paint any more; what waited for painting is dropped.
void KeepGivenPicture(HWND window);

// Takes the pending non-client paint of a window: true when its frame was waiting for
// WM_NCPAINT (which the caller then sends).
bool TakeFrameDirty(HWND window);

// Takes the update rectangle of a window for painting (empty when none); `erase`
// tells whether the background is to be erased first.
RECT TakeUpdateRect(HWND window, bool* erase);

}  // namespace detail

}  // namespace platform::win
