// The message box as a window, for boxes on a display (platform/win/message_box.h):
// a dialog of the standard controls with the box's caption, its icon (the pictures
// BOX_ERROR, BOX_WARNING, BOX_INFORMATION and BOX_QUESTION of the program's
// resources; none when the program carries none), its text wrapped to a readable
// width, and a row of push buttons (OK; OK and Cancel; Yes and No), the first of them
// the default. It is centred on its owner's top-level window (on the work area when it
// has none), which takes no input while the box is up, and runs its own message loop
// on the calling thread until it is answered:
// - a click on a button, or Space on the focused one;
// - Enter: the focused button, else the default one;
// - Escape and the window's close button: Cancel, or OK in a box with only OK; a
//   Yes/No box has no answer for them and stays;
// - a button's underlined letter (Y, N), with or without Alt;
// - Tab, Shift+Tab and the arrow keys move among the buttons, the default following.
// A quit request ends the box unanswered (0, ERROR_OPERATION_ABORTED) and is passed on;
// so does the box's going with its owner.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace platform::gdi {

// The window class of the boxes, as the platform's dialogs have it.
inline constexpr char16_t kMessageBoxClass[] = u"#32770";

// The id of the button that answered, or 0 with the thread's last error set.
int RunMessageBoxWindow(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type);

// Makes the window system show boxes on a display through RunMessageBoxWindow.
void InstallMessageBoxWindow();

}  // namespace platform::gdi
