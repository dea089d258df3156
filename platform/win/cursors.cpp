#include "platform/win/cursors.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "platform/base/errors.h"
#include "platform/win/display.h"

namespace {

constexpr int kSystemCursors[] = {IDC_ARROW,    IDC_IBEAM,    IDC_WAIT,        IDC_CROSS,  IDC_UPARROW,
                                  IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE,      IDC_SIZENS, IDC_SIZEALL,
                                  IDC_NO,       IDC_HAND,     IDC_APPSTARTING, IDC_HELP};

// System cursor handles sit above every handle the drawing layer gives out (its
// pictures count up from 4 in steps of 4), so that a picture cursor is never taken
// for a system one.
constexpr HCURSOR kSystemCursorBase = 0x80000000u;

bool IsSystemCursor(int id) {
  return std::find(std::begin(kSystemCursors), std::end(kSystemCursors), id) != std::end(kSystemCursors);
}

// One pointer for the whole screen, set from any thread.
std::atomic<HCURSOR> current{kSystemCursorBase | IDC_ARROW};

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, int id) {
  if (instance != 0 || !IsSystemCursor(id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  return kSystemCursorBase | static_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR before = current.exchange(cursor);
  // Told every time: the pointer may have moved to another window since.
  platform::win::detail::NotifyCursorChanged(cursor);
  return before;
}

HCURSOR GetCursor() { return current.load(); }

int platform::win::SystemCursorId(HCURSOR cursor) {
  if ((cursor & kSystemCursorBase) == 0) return 0;
  const int id = static_cast<int>(cursor & ~kSystemCursorBase);
  return IsSystemCursor(id) ? id : 0;
}
