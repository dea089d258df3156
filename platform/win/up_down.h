// The up-down control: a pair of arrows that step a position within a range, shown in
// a buddy window's text when asked.
#pragma once

#include "platform/base/types.h"

namespace platform::win::detail {

// The window procedure of the up-down control ("msctls_updown32") class.
LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win::detail
