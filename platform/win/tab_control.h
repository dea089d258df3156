// The tab control: a row of tabs of which one is chosen, with the parent asked before
// and told after a change.
#pragma once

#include "platform/base/types.h"

namespace platform::win::detail {

// The window procedure of the tab control ("SysTabControl32") class.
LRESULT TabControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win::detail
