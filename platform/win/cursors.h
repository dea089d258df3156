// The mouse pointer's shape. The system's own cursors are known by their numbers
// (LoadCursorW with no instance); a program's own cursors are pictures (made by the
// drawing layer, CreateIconIndirect with fIcon FALSE). The screen keeps the one set
// last; the headless screen only records it, a display backend shows it over the
// window under the pointer.
#pragma once

#include "platform/base/types.h"

inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_CROSS = 32515;
inline constexpr int IDC_UPARROW = 32516;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZENESW = 32643;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_NO = 32648;
inline constexpr int IDC_HAND = 32649;
inline constexpr int IDC_APPSTARTING = 32650;
inline constexpr int IDC_HELP = 32651;

// A system cursor by number; 0 with ERROR_RESOURCE_NAME_NOT_FOUND for a number the
// system has no cursor of, and for any instance's own cursors (there are none here).
HCURSOR LoadCursorW(HINSTANCE instance, int id);
// Makes the cursor the pointer's shape (0 hides it); answers the one before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

namespace platform::win {

// The cursors the system's drag and drop shows for a drop that copies, moves or links
// (LoadCursorW with no instance loads them too).
inline constexpr int kDragCopyCursor = 1;
inline constexpr int kDragMoveCursor = 2;
inline constexpr int kDragLinkCursor = 3;

// The IDC_ number of a system cursor handle; 0 for any other handle (a picture).
int SystemCursorId(HCURSOR cursor);

}  // namespace platform::win
