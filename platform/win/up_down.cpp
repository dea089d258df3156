/*
 * Keeps an up-down control's range, position and buddy window in a state object attached at
 * WM_NCCREATE and detached at WM_NCDESTROY. Each step, from a mouse press on one half of the
 * control or an arrow key, first reads the buddy's number, lets the parent adjust or refuse it
 * through UDN_DELTAPOS, wraps or clamps it into the range, writes it back to the buddy and reports
 * it as WM_VSCROLL or WM_HSCROLL with SB_THUMBPOSITION, with SB_ENDSCROLL after a key or on
 * release. With UDS_ARROWKEYS the buddy's window procedure is replaced by a stub that steps the
 * control on arrow keys; SetBuddy and WM_DESTROY take it off again.
 */
#include "platform/win/up_down.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/base/text.h"
#include "platform/win/common_control_base.h"
#include "platform/win/common_controls.h"
#include "platform/win/keyboard.h"
#include "platform/win/message_queue.h"

using namespace platform::win::common_control;  // the ground every common control stands on

namespace {

struct UpDown : Control {
  static constexpr auto kKind = platform::win::CommonControlKind::kUpDown;
  UpDown() : Control(kKind) {}
  int lower = 100;  // the system's default range runs from 100 down to 0
  int upper = 0;
  // Not re-clamped when the range changes; UDM_SETPOS and the next step bring it back into range.
  int position = 0;
  HWND buddy = 0;
  WNDPROC buddyProc = nullptr;  // the buddy's procedure before the arrow-key hook
  // Owns the stub installed as the buddy's procedure; Unhook keeps it when another procedure sits
  // above it.
  std::unique_ptr<platform::win::WindowProcStub> buddyHook;
};

bool Horizontal(HWND window) { return (StyleOf(window) & UDS_HORZ) != 0; }

// Builds the magnitude's digits, then puts a comma before each digit with a multiple of 3 digits
// after it: -1234567 gives "-1,234,567".
std::u16string FormatPosition(int value, bool thousands) {
  const std::u16string digits =
      platform::AnsiToWide(std::to_string(value < 0 ? -static_cast<long>(value) : value));
  // Appended, not inserted into the digits: g++ 12 warns falsely (-Wrestrict) on the
  // optimized insert.
  std::u16string text = value < 0 ? u"-" : u"";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (thousands && i > 0 && (digits.size() - i) % 3 == 0) text += u',';
    text += digits[i];
  }
  return text;
}

// The buddy's text read as a number (thousands separators allowed); false when it is
// not one.
bool ParseBuddy(HWND buddy, int* value) {
  // Reads the whole text, then drops commas and spaces, so "1,234" and "1 234" both read as 1234.
  int length = GetWindowTextLengthW(buddy);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(buddy, text.data(), length + 1)));
  text.erase(std::remove(text.begin(), text.end(), u','), text.end());
  text.erase(std::remove(text.begin(), text.end(), u' '), text.end());
  // More than 10 characters after the strip are rejected, and a lone "-" is not a number.
  if (text.empty() || text.size() > 10) return false;
  long number = 0;
  std::size_t at = text[0] == u'-' ? 1 : 0;
  if (at == text.size()) return false;
  for (; at < text.size(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') return false;
    number = number * 10 + (text[at] - u'0');
  }
  *value = static_cast<int>(text[0] == u'-' ? -number : number);
  return true;
}

int Clamp(const UpDown& control, int value) {
  // Works for a range in either order: with the default 100 and 0, values clamp into [0, 100].
  return std::clamp(value, std::min(control.lower, control.upper), std::max(control.lower, control.upper));
}

bool InRange(const UpDown& control, int value) { return Clamp(control, value) == value; }

void ShowInBuddy(const UpDown& control) {
  // Writes only with a buddy and UDS_SETBUDDYINT, with thousands separators unless
  // UDS_NOTHOUSANDS.
  if (control.buddy == 0 || !(StyleOf(control.window) & UDS_SETBUDDYINT)) return;
  std::u16string text = FormatPosition(control.position, !(StyleOf(control.window) & UDS_NOTHOUSANDS));
  SetWindowTextW(control.buddy, text.c_str());
}

// Takes the buddy's number as the position when it holds a valid one; false when not.
bool ReadBuddy(UpDown& control) {
  // With no buddy number to read the stored position stands and this counts as success; a
  // non-number or out-of-range text leaves the position unchanged and reports false.
  if (control.buddy == 0 || !(StyleOf(control.window) & UDS_SETBUDDYINT)) return true;
  int value;
  if (!ParseBuddy(control.buddy, &value) || !InRange(control, value)) return false;
  control.position = value;
  return true;
}

// One step towards the upper end (up) or the lower end, as an arrow or key does.
void Step(UpDown& control, bool up) {
  // A number typed into the buddy becomes the starting point; if it cannot be read the stored
  // position is used.
  ReadBuddy(control);
  // Up means towards upper, so with the default range (upper 0 below lower 100) up is -1, and with
  // 0..10 it is +1.
  int delta = (up == (control.upper >= control.lower)) ? 1 : -1;
  NMUPDOWN info{};
  info.iPos = control.position;
  info.iDelta = delta;
  // The parent may refuse with a non-zero answer or change iDelta, which is read back below; the
  // control may be destroyed during that call, and then nothing more happens.
  if (Notify(control.window, info.hdr, UDN_DELTAPOS) != 0) return;
  if (!IsWindow(control.window)) return;
  int fresh = control.position + info.iDelta;
  // Out of range wraps to the opposite end with UDS_WRAP, else clamps: in 0..10 at 10, +1 gives
  // 11, which wraps to 0 or clamps back to 10, and an unchanged position sends nothing.
  if (!InRange(control, fresh)) {
    if (StyleOf(control.window) & UDS_WRAP) {
      fresh = fresh > std::max(control.lower, control.upper) ? std::min(control.lower, control.upper)
                                                             : std::max(control.lower, control.upper);
    } else {
      fresh = Clamp(control, fresh);
    }
  }
  if (fresh == control.position) return;
  control.position = fresh;
  ShowInBuddy(control);
  HWND parent = GetParent(control.window);
  if (parent == 0) return;
  UINT scroll = Horizontal(control.window) ? WM_HSCROLL : WM_VSCROLL;
  // The position travels in the high word, cut to 16 bits.
  SendMessageW(parent, scroll, MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(control.position)),
               static_cast<LPARAM>(control.window));
}

// SB_ENDSCROLL closes a run of steps; it is sent on every left-button release and after each key
// step.
void EndSteps(const UpDown& control) {
  HWND parent = GetParent(control.window);
  if (parent == 0) return;
  UINT scroll = Horizontal(control.window) ? WM_HSCROLL : WM_VSCROLL;
  SendMessageW(parent, scroll, MAKELONG(SB_ENDSCROLL, static_cast<WORD>(control.position)),
               static_cast<LPARAM>(control.window));
}

// The arrow keys step the position; true when the key was one of them.
bool StepByKey(HWND window, WPARAM key) {
  // Looks the state up by handle because the buddy hook holds only the up-down's HWND; a destroyed
  // up-down leaves the key to the buddy.
  auto control = StateOf<UpDown>(window);
  if (!control) return false;
  bool horizontal = Horizontal(window);
  // Vertical up-downs use Up and Down, horizontal ones Right and Left; any other key is left
  // unhandled.
  if (key == static_cast<WPARAM>(horizontal ? VK_RIGHT : VK_UP)) {
    Step(*control, true);
  } else if (key == static_cast<WPARAM>(horizontal ? VK_LEFT : VK_DOWN)) {
    Step(*control, false);
  } else {
    return false;
  }
  EndSteps(*control);
  return true;
}

void Unhook(UpDown& control) {
  // With a live buddy the hook comes off only when it is still the buddy's current procedure;
  // otherwise the stub is kept, so a procedure installed above it can still call through it.
  if (control.buddyHook && IsWindow(control.buddy)) {
    bool unicode = IsWindowUnicode(control.buddy) != FALSE;
    auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control.buddy, GWL_WNDPROC));
    // Only a hook that is still on top can be taken off without cutting another one out.
    if (current == control.buddyHook->Proc()) {
      auto value = reinterpret_cast<LONG_PTR>(control.buddyProc);
      // Restored with the setter matching the buddy's character set.
      unicode ? SetWindowLongPtrW(control.buddy, GWL_WNDPROC, value)
              : SetWindowLongPtrA(control.buddy, GWL_WNDPROC, value);
      control.buddyHook.reset();
    }
  } else {
    // With no hook or the buddy gone, the stub is simply freed.
    control.buddyHook.reset();
  }
  control.buddyProc = nullptr;
}

// With UDS_ARROWKEYS the buddy's arrow keys step the up-down.
void HookBuddy(UpDown& control) {
  // Records the buddy's current procedure and character set; the stub forwards every other message
  // to that procedure with CallWindowProcA or CallWindowProcW to match.
  bool unicode = IsWindowUnicode(control.buddy) != FALSE;
  control.buddyProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control.buddy, GWL_WNDPROC));
  HWND self = control.window;
  WNDPROC previous = control.buddyProc;
  control.buddyHook = std::make_unique<platform::win::WindowProcStub>(
      [self, previous, unicode](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Arrow keys that step the up-down are consumed, so the buddy never sees them; other keys
        // pass through.
        if (message == WM_KEYDOWN && StepByKey(self, wParam)) return 0;
        return unicode ? CallWindowProcW(previous, window, message, wParam, lParam)
                       : CallWindowProcA(previous, window, message, wParam, lParam);
      },
      unicode);
  auto value = reinterpret_cast<LONG_PTR>(control.buddyHook->Proc());
  unicode ? SetWindowLongPtrW(control.buddy, GWL_WNDPROC, value)
          : SetWindowLongPtrA(control.buddy, GWL_WNDPROC, value);
}

// Sits beside the buddy (UDS_ALIGNRIGHT / UDS_ALIGNLEFT), which gives up that room.
void AlignToBuddy(const UpDown& control) {
  DWORD style = StyleOf(control.window);
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  RECT buddy, own;
  GetWindowRect(control.buddy, &buddy);
  GetWindowRect(control.window, &own);
  HWND parent = GetParent(control.buddy);
  POINT topLeft{buddy.left, buddy.top};
  // MoveWindow takes positions in the parent's client coordinates, so the buddy's screen corner is
  // converted.
  if (parent != 0) ScreenToClient(parent, &topLeft);
  // A buddy 100 wide at (10, 20) and an up-down 16 wide give, with UDS_ALIGNRIGHT, the buddy 84 at
  // x 10 and the up-down at x 94; with UDS_ALIGNLEFT the up-down at x 10 and the buddy at x 26,
  // both at the buddy's height.
  int width = own.right - own.left, buddyWidth = buddy.right - buddy.left, height = buddy.bottom - buddy.top;
  int newBuddyWidth = std::max(0, buddyWidth - width);
  if (style & UDS_ALIGNRIGHT) {
    MoveWindow(control.buddy, topLeft.x, topLeft.y, newBuddyWidth, height, TRUE);
    MoveWindow(control.window, topLeft.x + newBuddyWidth, topLeft.y, width, height, TRUE);
  } else {
    MoveWindow(control.window, topLeft.x, topLeft.y, width, height, TRUE);
    MoveWindow(control.buddy, topLeft.x + width, topLeft.y, newBuddyWidth, height, TRUE);
  }
}

HWND SetBuddy(UpDown& control, HWND buddy) {
  HWND old = control.buddy;
  // The old buddy's hook comes off first, so at most one buddy is hooked; a handle that is not a
  // window clears the buddy.
  Unhook(control);
  control.buddy = IsWindow(buddy) ? buddy : 0;
  if (control.buddy == 0) return old;
  if (StyleOf(control.window) & UDS_ARROWKEYS) HookBuddy(control);
  AlignToBuddy(control);
  ShowInBuddy(control);
  return old;
}

}  // namespace

LRESULT platform::win::detail::UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Attach(window, std::make_shared<UpDown>());
    return Default(window, message, wParam, lParam);
  }
  auto control = StateOf<UpDown>(window);
  if (!control) return Default(window, message, wParam, lParam);
  LRESULT result = 0;
  if (CommonMessage(*control, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_CREATE:
      control->unicodeNotify = AskNotifyFormat(window);
      return 0;
    case WM_DESTROY:
      // Unhooks at WM_DESTROY, while the state still exists, so the buddy stops calling into an
      // up-down that is going away.
      Unhook(*control);
      return Default(window, message, wParam, lParam);
    case WM_NCDESTROY:
      Detach(window);
      return Default(window, message, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      // Without UDS_ARROWKEYS keys are swallowed with no effect.
      if (StyleOf(window) & UDS_ARROWKEYS) StepByKey(window, wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(window)) return 0;
      POINT point = PointOf(lParam);
      RECT client;
      GetClientRect(window, &client);
      // The upper half (vertical) or right half (horizontal) is the up arrow: with client height
      // 20, y 0 to 9 steps up.
      bool up = Horizontal(window) ? point.x >= client.right / 2 : point.y < client.bottom / 2;
      Step(*control, up);
      return 0;
    }
    case WM_LBUTTONUP:
      // Sent on every release, even one that follows no step.
      EndSteps(*control);
      return 0;
    case UDM_SETRANGE:
      // Low word upper, high word lower, each sign-extended from 16 bits, so MAKELONG(10, 0) gives
      // 0..10.
      control->upper = static_cast<short>(LOWORD(static_cast<DWORD>(lParam)));
      control->lower = static_cast<short>(HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(control->upper), static_cast<WORD>(control->lower));
    case UDM_SETRANGE32:
      // The 32-bit form takes lower in wParam and upper in lParam.
      control->lower = static_cast<int>(static_cast<std::intptr_t>(wParam));
      control->upper = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE32:
      // Either pointer may be null to skip that bound.
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = control->lower;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = control->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = control->position;
      // UDM_SETPOS takes a signed 16-bit position from the low word; either way the value is
      // clamped and the old position returned.
      int value = message == UDM_SETPOS ? static_cast<short>(LOWORD(static_cast<DWORD>(lParam)))
                                        : static_cast<int>(lParam);
      control->position = Clamp(*control, value);
      ShowInBuddy(*control);
      return old;
    }
    case UDM_GETPOS: {
      bool ok = ReadBuddy(*control);
      // The high word is 1 when the buddy holds no valid number, and the low word is then the
      // stored position.
      return MAKELONG(static_cast<WORD>(control->position), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      bool ok = ReadBuddy(*control);
      // The BOOL receives TRUE on failure, the reverse of ReadBuddy's result.
      if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
      return control->position;
    }
    case UDM_SETBUDDY:
      return SetBuddy(*control, static_cast<HWND>(wParam));
    case UDM_GETBUDDY:
      return control->buddy;
    default:
      return Default(window, message, wParam, lParam);
  }
}
