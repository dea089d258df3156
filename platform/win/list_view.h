// The report list view: rows of items with a caption and sub-items under column
// headers, with selection, focus, scrolling, sorting and label editing.
#pragma once

#include "platform/base/types.h"

namespace platform::win::detail {

// The window procedure of the report list view ("SysListView32") class.
LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win::detail
