/*
 * Holds the helpers the common controls share. They attach and look up each window's Control state
 * in the registry R(), choose the ANSI or wide default procedure, and ask the parent which
 * notification form it wants before sending WM_NOTIFY. They also measure text through the
 * installed drawing layer and answer the messages every control handles alike. The notification
 * form and font these helpers read and change live in the Control state.
 */
#include "platform/win/common_control_base.h"

#include <utility>

#include "platform/win/keyboard.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

namespace platform::win::common_control {

// The back-pointer is set before registering, so the state is complete by the time any lookup can
// find it.
void Attach(HWND window, std::shared_ptr<Control> control) {
  control->window = window;
  R().Attach(window, std::move(control));
}

void Detach(HWND window) { R().Detach(window); }

platform::win::CommonControlDrawing Drawing() { return R().CurrentDrawing(); }

LRESULT Default(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                 : DefWindowProcA(window, message, wParam, lParam);
}

// No parent means wide notifications. An answer other than NFR_UNICODE or NFR_ANSI falls back to
// whether the parent window itself is Unicode.
bool AskNotifyFormat(HWND window) {
  HWND parent = GetParent(window);
  if (parent == 0) return true;
  LRESULT format = SendMessageW(parent, WM_NOTIFYFORMAT, window, NF_QUERY);
  if (format == NFR_UNICODE) return true;
  if (format == NFR_ANSI) return false;
  return IsWindowUnicode(parent) != FALSE;
}

LRESULT Notify(HWND window, NMHDR& header, UINT code) {
  HWND parent = 0;
  {
    // Parent and id in one look: a fill notifies once an item.
    const platform::win::window_table::LockedWindow record(window);
    if (!record) return 0;
    parent = platform::win::window_table::ParentOrOwnerLocked(*record);
    // Widening through int sign-extends, so an id of -1 becomes all ones in idFrom.
    header.idFrom = static_cast<UINT_PTR>(static_cast<int>(record->id));  // as GetDlgCtrlID answers it
  }
  // No parent or owner, or a window missing from the table, means nothing is sent and 0 is
  // returned.
  if (parent == 0) return 0;
  header.hwndFrom = window;
  header.code = code;
  return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

int TextWidth(HWND window, const std::u16string& text) {
  auto drawing = Drawing();
  if (drawing.textWidth != nullptr) return drawing.textWidth(window, text);
  // Example: without a drawing layer, a 10-character text measures 60.
  return static_cast<int>(text.size()) * 6;  // an average character of the default font
}

bool CommonMessage(Control& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case CCM_SETUNICODEFORMAT:
      // Answers the old setting, then stores the new one.
      result = control.unicodeNotify;
      control.unicodeNotify = wParam != 0;
      return true;
    case CCM_GETUNICODEFORMAT:
      result = control.unicodeNotify;
      return true;
    case WM_NOTIFYFORMAT:
      // Only NF_REQUERY asks the parent again. NF_QUERY and other values just report the current
      // form.
      if (lParam == NF_REQUERY) control.unicodeNotify = AskNotifyFormat(control.window);
      result = control.unicodeNotify ? NFR_UNICODE : NFR_ANSI;
      return true;
    case WM_SETFONT:
      control.font = static_cast<HFONT>(wParam);
      // A nonzero lParam asks for a redraw with the new font.
      if (lParam) InvalidateRect(control.window, nullptr, TRUE);
      result = 0;
      return true;
    case WM_GETFONT:
      result = control.font;
      return true;
    case WM_ERASEBKGND:
      result = 1;  // the painting covers the whole window
      return true;
    case WM_PAINT: {
      auto drawing = Drawing();
      if (drawing.paint != nullptr) {
        drawing.paint(control.window, control.kind, static_cast<HDC>(wParam));
      } else {
        // Without painting, the update area is still validated, so WM_PAINT is not sent again and
        // again.
        ValidateRect(control.window, nullptr);
      }
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

POINT PointOf(LPARAM lParam) {
  // Going through short keeps negative coordinates. Example: a low word of 0xFFFF gives x = -1.
  return POINT{static_cast<short>(LOWORD(static_cast<DWORD>(lParam))),
               static_cast<short>(HIWORD(static_cast<DWORD>(lParam)))};
}

// The high bit of GetKeyState's result marks the key as down.
bool ControlKeyDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

}  // namespace platform::win::common_control
