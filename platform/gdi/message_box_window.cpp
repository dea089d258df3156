#include "platform/gdi/message_box_window.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/load_image.h"
#include "platform/gdi/system_metrics.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/display.h"
#include "platform/win/keyboard.h"
#include "platform/win/message_box.h"
#include "platform/win/message_queue.h"
#include "platform/win/metrics.h"
#include "platform/win/std_controls.h"
#include "platform/win/window.h"

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kTextWidth = 380;  // the widest a line of text grows before it wraps
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kButtonsAbove = 16;  // between the text (or icon) and the buttons
constexpr int kCaptionRoom = 60;   // beside the caption, for the window manager's buttons
constexpr int kTextId = 0xFFFF;

// The box's answer (0 while it waits) is kept in the window's user data; its icon
// picture in a property.
constexpr char16_t kIconProperty[] = u"PellixBoxIcon";

struct Button {
  int id;
  const char16_t* text;  // "&" marks the letter that presses it
};

std::vector<Button> ButtonsOf(UINT type) {
  switch (type & kMessageBoxButtonMask) {
    case MB_OKCANCEL:
      return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO:
      return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    default:
      return {{IDOK, u"OK"}};
  }
}

// The program's picture for the box's icon; null for a box without one.
const char* IconName(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONERROR:
      return "BOX_ERROR";
    case MB_ICONQUESTION:
      return "BOX_QUESTION";
    case MB_ICONWARNING:
      return "BOX_WARNING";
    case MB_ICONINFORMATION:
      return "BOX_INFORMATION";
    default:
      return nullptr;
  }
}

HFONT BoxFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The room the text takes when wrapped at `width`, and the caption's width.
SIZE Measure(const std::u16string& text, UINT format, int width) {
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, BoxFont());
  RECT rect{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

bool IsBoxButton(HWND box, HWND window) {
  return window != 0 && GetParent(window) == box && GetDlgCtrlID(window) != kTextId;
}

std::vector<HWND> ButtonWindows(HWND box) {
  std::vector<HWND> buttons;
  for (HWND child = GetWindow(box, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsBoxButton(box, child)) buttons.push_back(child);
  }
  return buttons;
}

void Answer(HWND box, int id) { SetWindowLongPtrW(box, GWLP_USERDATA, id); }

int AnswerOf(HWND box) { return static_cast<int>(GetWindowLongPtrW(box, GWLP_USERDATA)); }

// Escape and the close button: Cancel, or OK where OK is the only button.
void Dismiss(HWND box) {
  if (GetDlgItem(box, IDCANCEL) != 0) {
    Answer(box, IDCANCEL);
  } else if (ButtonWindows(box).size() == 1 && GetDlgItem(box, IDOK) != 0) {
    Answer(box, IDOK);
  }
}

// The focused button shows as the default one, as Enter would press it.
void FocusButton(HWND box, HWND button) {
  for (HWND other : ButtonWindows(box)) {
    SendMessageW(other, BM_SETSTYLE, other == button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
  SetFocus(button);
}

HWND DefaultButton(HWND box) {
  for (HWND button : ButtonWindows(box)) {
    if ((GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return button;
  }
  return 0;
}

// The button whose marked letter is `typed`; 0 when none has it.
HWND ButtonOfLetter(HWND box, char16_t typed) {
  for (HWND button : ButtonWindows(box)) {
    char16_t text[64] = {};
    GetWindowTextW(button, text, 64);
    std::u16string_view caption(text);
    std::size_t mark = caption.find(u'&');
    if (mark != std::u16string_view::npos && mark + 1 < caption.size() &&
        std::towupper(static_cast<wint_t>(caption[mark + 1])) == std::towupper(static_cast<wint_t>(typed))) {
      return button;
    }
  }
  return 0;
}

// The box's own keys; false for any other message, which is then handled as usual.
bool BoxKey(HWND box, const MSG& msg) {
  if (msg.hwnd != box && !IsChild(box, msg.hwnd)) return false;
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
    HWND button = ButtonOfLetter(box, static_cast<char16_t>(msg.wParam));
    if (button != 0) Answer(box, GetDlgCtrlID(button));
    return button != 0 || msg.message == WM_SYSCHAR;
  }
  if (msg.message != WM_KEYDOWN) return false;
  HWND focus = GetFocus();
  switch (static_cast<int>(msg.wParam)) {
    case VK_RETURN:
      if (HWND button = IsBoxButton(box, focus) ? focus : DefaultButton(box))
        Answer(box, GetDlgCtrlID(button));
      return true;
    case VK_ESCAPE:
      Dismiss(box);
      return true;
    case VK_TAB:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      const bool back =
          msg.wParam == VK_LEFT || msg.wParam == VK_UP || (msg.wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
      HWND next = GetNextDlgTabItem(box, IsBoxButton(box, focus) ? focus : 0, back);
      if (next != 0) FocusButton(box, next);
      return true;
    }
    default:
      return false;
  }
}

LRESULT BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && IsBoxButton(box, static_cast<HWND>(lParam))) {
        Answer(box, LOWORD(static_cast<DWORD>(wParam)));
      }
      return 0;
    case WM_CLOSE:
      Dismiss(box);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(box, &paint);
      if (auto picture = platform::gdi::BitmapOf(static_cast<HGDIOBJ>(GetPropW(box, kIconProperty)))) {
        platform::gdi::DrawPicture(dc, kMargin, kMargin, kIconSize, kIconSize, picture, false);
      }
      EndPaint(box, &paint);
      return 0;
    }
    case WM_DESTROY:
      if (HANDLE icon = RemovePropW(box, kIconProperty)) DeleteObject(static_cast<HGDIOBJ>(icon));
      return 0;
    default:
      return DefWindowProcW(box, message, wParam, lParam);
  }
}

bool RegisterBoxClass() {
  static const bool registered = [] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = BoxProc;
    cls.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = platform::gdi::kMessageBoxClass;
    return RegisterClassW(&cls) != 0;
  }();
  return registered;
}

// Where a box of `size` shows: centred on the owner's top-level window (or the
// browser window it stands for) when it shows one, else on the work area, and kept
// within the work area of its monitor.
POINT Place(HWND owner, SIZE size) {
  RECT over;
  if (!platform::win::ShownPlace(owner, over)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  int x = over.left + (over.right - over.left - size.cx) / 2;
  int y = over.top + (over.bottom - over.top - size.cy) / 2;
  const RECT area = platform::win::MonitorAreaAt(RECT{x, y, x + size.cx, y + size.cy}, true);
  x = std::max(area.left, std::min(x, area.right - size.cx));
  y = std::max(area.top, std::min(y, area.bottom - size.cy));
  return POINT{x, y};
}

// The box window with its controls, hidden; 0 with the last error set when it cannot
// be made.
HWND MakeBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
  if (!RegisterBoxClass()) return 0;
  constexpr UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  HBITMAP icon = 0;
  if (const char* name = IconName(type))
    icon = static_cast<HBITMAP>(LoadImageA(0, name, IMAGE_BITMAP, 0, 0, 0));
  const int textLeft = kMargin + (icon != 0 ? kIconSize + kMargin : 0);
  const SIZE textSize = Measure(text, kTextFormat, kTextWidth);
  const std::vector<Button> buttons = ButtonsOf(type);
  const int rowWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  const int captionWidth = Measure(caption, DT_SINGLELINE | DT_NOPREFIX, 0).cx + kCaptionRoom;
  const int width = std::max({textLeft + textSize.cx + kMargin, rowWidth + 2 * kMargin, captionWidth});
  const int iconHeight = icon != 0 ? kIconSize : 0;
  const int textTop = kMargin + std::max(0, (iconHeight - textSize.cy) / 2);
  const int buttonsTop = std::max(textTop + textSize.cy, kMargin + iconHeight) + kButtonsAbove;
  const SIZE size{width, buttonsTop + kButtonHeight + kMargin};
  const POINT at = Place(owner, size);
  HWND box =
      CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0),
                      platform::gdi::kMessageBoxClass, caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                      at.x, at.y, size.cx, size.cy, owner, 0, 0, nullptr);
  if (box == 0) {
    if (icon != 0) DeleteObject(icon);
    return 0;
  }
  if (icon != 0) SetPropW(box, kIconProperty, static_cast<HANDLE>(icon));
  const auto font = static_cast<WPARAM>(BoxFont());
  HWND label =
      CreateWindowExW(0, u"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
                      textTop, textSize.cx, textSize.cy, box, static_cast<HMENU>(kTextId), 0, nullptr);
  SendMessageW(label, WM_SETFONT, font, FALSE);
  int left = (width - rowWidth) / 2;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const DWORD kind = i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    HWND button = CreateWindowExW(0, u"BUTTON", buttons[i].text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind,
                                  left, buttonsTop, kButtonWidth, kButtonHeight, box,
                                  static_cast<HMENU>(buttons[i].id), 0, nullptr);
    SendMessageW(button, WM_SETFONT, font, FALSE);
    left += kButtonWidth + kButtonGap;
  }
  return box;
}

}  // namespace

int platform::gdi::RunMessageBoxWindow(HWND owner, const std::u16string& text, const std::u16string& caption,
                                       UINT type) {
  HWND top = owner != 0 ? GetAncestor(owner, GA_ROOT) : 0;
  if (owner != 0 && top == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  HWND box = MakeBox(top, text, caption, type);
  if (box == 0) return 0;
  // The keyboard goes back where it was once the box is answered.
  const HWND focused = GetFocus();
  // The owner takes no input while the box is up.
  const bool disabled = top != 0 && IsWindowEnabled(top);
  if (disabled) EnableWindow(top, FALSE);
  platform::win::SetModalLoop(box, true);
  ShowWindow(box, SW_SHOWNORMAL);
  SetActiveWindow(box);
  FocusButton(box, GetDlgItem(box, ButtonsOf(type).front().id));
  while (IsWindow(box) && AnswerOf(box) == 0) {
    MSG msg{};
    const BOOL got = GetMessageW(&msg, 0, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (BoxKey(box, msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  const int answer = IsWindow(box) ? AnswerOf(box) : 0;
  // The owner is enabled again before the box goes, so that it becomes the active
  // window once more.
  if (disabled) EnableWindow(top, TRUE);
  if (IsWindow(box)) DestroyWindow(box);
  // A person who answered is back at the owner, which the window manager is asked to
  // give the keyboard (it may pick another program's window as the box goes).
  if (top != 0 && IsWindow(top)) {
    if (answer != 0) {
      SetForegroundWindow(top);
    } else {
      SetActiveWindow(top);
    }
  }
  if (focused != 0 && IsWindow(focused) && IsWindowEnabled(focused) && IsWindowVisible(focused))
    SetFocus(focused);
  // Unanswered: a quit request came, or the box went with its owner.
  if (answer == 0) SetLastError(ERROR_OPERATION_ABORTED);
  return answer;
}

void platform::gdi::InstallMessageBoxWindow() { platform::win::SetMessageBoxWindow(RunMessageBoxWindow); }
