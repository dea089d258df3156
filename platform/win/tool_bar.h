// The tool bar: a row of buttons (push, check, drop-down and separators) that tell
// their parent of clicks by WM_COMMAND and of drop-downs by WM_NOTIFY.
#pragma once

#include "platform/base/types.h"

namespace platform::win::detail {

// The window procedure of the tool bar ("ToolbarWindow32") class.
LRESULT ToolBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win::detail
