/*
 * Keeps a tool bar's buttons, its pool of strings, button size, extended style and image lists in
 * a state object attached at WM_NCCREATE and detached at WM_NCDESTROY. Layout computes every
 * button's rectangle afresh on each hit test or rect query, wrapping rows for TBSTYLE_WRAPABLE
 * bars and after TBSTATE_WRAP buttons. A left press marks a button pressed and captures the mouse;
 * the release clicks it only over the same button, toggling check buttons and sending WM_COMMAND
 * to the parent, while a press on a drop-down part sends TBN_DROPDOWN instead. Insert, delete and
 * rect messages address buttons by index; state and text messages by command id.
 */
#include "platform/win/tool_bar.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/base/text.h"
#include "platform/win/common_control_base.h"
#include "platform/win/common_controls.h"
#include "platform/win/message_queue.h"

using namespace platform::win::common_control;  // the ground every common control stands on

namespace {

struct ToolButton {
  TBBUTTON data{};
  std::u16string text;  // a text given by pointer rather than string index
  // True when InsertButton copied a text pointer; data.iString is then -1 and text holds the copy.
  bool ownText = false;
};

struct ToolBar : Control {
  static constexpr auto kKind = platform::win::CommonControlKind::kToolBar;
  ToolBar() : Control(kKind) {}
  std::vector<ToolButton> buttons;
  // The pool of TB_ADDSTRING texts, indexed by a button's iString; entries are only ever appended
  // here.
  std::vector<std::u16string> strings;
  // Width of each non-separator button and height of every row, both set by TB_SETBUTTONSIZE.
  int buttonWidth = 24;
  int buttonHeight = 22;
  DWORD exStyle = 0;
  HIMAGELIST images = 0, hotImages = 0, disabledImages = 0;
  // -1 when no press is in progress; both the release and TB_DELETEBUTTON reset it.
  int pressed = -1;  // index of the button held down by the mouse
};

// An own text wins; otherwise iString indexes the pool, and -1 or an index past the pool gives an
// empty text.
std::u16string ButtonText(const ToolBar& bar, const ToolButton& button) {
  if (button.ownText) return button.text;
  INT_PTR index = button.data.iString;
  if (index >= 0 && index < static_cast<INT_PTR>(bar.strings.size()))
    return bar.strings[static_cast<std::size_t>(index)];
  return {};
}

int ButtonWidth(const ToolBar& bar, const ToolButton& button) {
  // Separators use iBitmap as their width when positive, else 8, so a separator with iBitmap 6 is
  // 6 wide.
  if (button.data.fsStyle & TBSTYLE_SEP) return button.data.iBitmap > 0 ? button.data.iBitmap : 8;
  int width = bar.buttonWidth;
  // The arrow adds room only when TBSTYLE_EX_DRAWDDARROWS draws it apart, making a 24-wide button
  // 24 + kDropDownArrowWidth.
  if ((button.data.fsStyle & TBSTYLE_DROPDOWN) && (bar.exStyle & TBSTYLE_EX_DRAWDDARROWS)) {
    width += platform::win::kDropDownArrowWidth;
  }
  return width;
}

// The rectangles of the buttons (empty for hidden ones), wrapped to the window's
// width for wrapable bars.
std::vector<RECT> Layout(const ToolBar& bar) {
  RECT client;
  GetClientRect(bar.window, &client);
  bool wrapable = (StyleOf(bar.window) & TBSTYLE_WRAPABLE) != 0;
  std::vector<RECT> rects;
  int x = 0, y = 0;
  for (const auto& button : bar.buttons) {
    // Hidden buttons still get an entry so rectangle indexes match button indexes; their empty
    // rectangle never holds a point.
    if (button.data.fsState & TBSTATE_HIDDEN) {
      rects.push_back(RECT{0, 0, 0, 0});
      continue;
    }
    int width = ButtonWidth(bar, button);
    // Wraps only when the row already has a button, so one wider than the window sits alone on its
    // row; with client width 60 and 24-wide buttons, the third lands at x 0, y 22.
    if (wrapable && x > 0 && x + width > client.right) {
      x = 0;
      y += bar.buttonHeight;
    }
    rects.push_back(RECT{x, y, x + width, y + bar.buttonHeight});
    x += width;
    // TBSTATE_WRAP ends the row after this button whether or not the bar is wrapable.
    if (button.data.fsState & TBSTATE_WRAP) {
      x = 0;
      y += bar.buttonHeight;
    }
  }
  return rects;
}

int ButtonAt(const ToolBar& bar, POINT point) {
  auto rects = Layout(bar);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
      return static_cast<int>(i);
  }
  return -1;
}

// Linear search by idCommand; with duplicate ids the first button wins, and -1 means no button has
// the id.
int CommandIndex(const ToolBar& bar, WPARAM command) {
  for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
    if (bar.buttons[i].data.idCommand == static_cast<int>(command)) return static_cast<int>(i);
  }
  return -1;
}

template <typename Char>
LRESULT AddStrings(ToolBar& bar, WPARAM instance, LPARAM lParam) {
  if (instance != 0 || lParam == 0) return -1;  // strings from resources are not kept here
  // The result is the pool index of the first added string, e.g. 2 when two strings were already
  // there.
  auto first = static_cast<LRESULT>(bar.strings.size());
  // A list of zero-terminated strings ended by an empty one.
  for (auto* text = reinterpret_cast<const Char*>(lParam); *text != 0;) {
    // ToWide converts one string; its length is counted again in Char units to step past its
    // terminator, so "Open\0Save\0\0" adds two strings.
    std::u16string wide = ToWide(text);
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    bar.strings.push_back(std::move(wide));
    text += length + 1;
  }
  return first;
}

template <typename Char>
LRESULT InsertButton(ToolBar& bar, int index, const TBBUTTON* source) {
  if (source == nullptr) return FALSE;
  ToolButton button;
  button.data = *source;
  INT_PTR string = source->iString;
  // iString -1 means no text and 0 to 0xFFFF a pool index; any other value is taken as a pointer
  // to a Char string and copied.
  if (string != -1 && (string < 0 || string > 0xFFFF)) {
    // A pointer to the button's own text rather than a string index.
    button.ownText = true;
    button.text = ToWide(reinterpret_cast<const Char*>(string));
    button.data.iString = -1;
  }
  // A negative or too-large index appends; any non-null button is reported as inserted.
  if (index < 0 || index > static_cast<int>(bar.buttons.size())) index = static_cast<int>(bar.buttons.size());
  bar.buttons.insert(bar.buttons.begin() + index, std::move(button));
  InvalidateRect(bar.window, nullptr, TRUE);
  return TRUE;
}

template <typename Char>
LRESULT GetButtonText(const ToolBar& bar, WPARAM command, Char* buffer) {
  // Looked up by command id, not index; -1 when no button has the id.
  int index = CommandIndex(bar, command);
  if (index < 0) return -1;
  std::u16string text = ButtonText(bar, bar.buttons[static_cast<std::size_t>(index)]);
  // ANSI callers get the text converted by WideToAnsi and its byte length; both forms copy the
  // terminator too, and with a null buffer only report the length, which excludes the terminator.
  if constexpr (sizeof(Char) == 1) {
    std::string ansi = platform::WideToAnsi(text);
    if (buffer != nullptr) std::copy(ansi.c_str(), ansi.c_str() + ansi.size() + 1, buffer);
    return static_cast<LRESULT>(ansi.size());
  } else {
    if (buffer != nullptr) std::copy(text.c_str(), text.c_str() + text.size() + 1, buffer);
    return static_cast<LRESULT>(text.size());
  }
}

// Sets or clears one fsState bit of the button with this command id; false, which the caller sees
// as FALSE, for an unknown id.
bool SetButtonState(ToolBar& bar, WPARAM command, BYTE bit, bool on) {
  int index = CommandIndex(bar, command);
  if (index < 0) return false;
  BYTE& state = bar.buttons[static_cast<std::size_t>(index)].data.fsState;
  state = on ? (state | bit) : (state & ~bit);
  InvalidateRect(bar.window, nullptr, TRUE);
  return true;
}

LRESULT ButtonHasState(const ToolBar& bar, WPARAM command, BYTE bit) {
  int index = CommandIndex(bar, command);
  // An unknown command id reads as FALSE, not as an error.
  return index >= 0 && (bar.buttons[static_cast<std::size_t>(index)].data.fsState & bit) ? TRUE : FALSE;
}

// A press on a drop-down part drops the menu down (TBN_DROPDOWN) instead of pressing.
bool DropsDown(const ToolBar& bar, int index, POINT point) {
  // Without TBSTYLE_EX_DRAWDDARROWS the whole button drops down; with it only the rightmost
  // kDropDownArrowWidth pixels do, so a 24-wide button starting at x 24 drops down from x 48 on.
  const TBBUTTON& data = bar.buttons[static_cast<std::size_t>(index)].data;
  if (!(data.fsStyle & TBSTYLE_DROPDOWN)) return false;
  if (!(bar.exStyle & TBSTYLE_EX_DRAWDDARROWS)) return true;
  RECT rect = Layout(bar)[static_cast<std::size_t>(index)];
  return point.x >= rect.right - platform::win::kDropDownArrowWidth;
}

void ToolButtonDown(ToolBar& bar, POINT point) {
  int index = ButtonAt(bar, point);
  if (index < 0) return;
  ToolButton& button = bar.buttons[static_cast<std::size_t>(index)];
  // Separators and disabled buttons ignore presses, as does a point off every button.
  if ((button.data.fsStyle & TBSTYLE_SEP) || !(button.data.fsState & TBSTATE_ENABLED)) return;
  if (DropsDown(bar, index, point)) {
    // This path leaves the button unpressed and takes no capture, so the following WM_LBUTTONUP
    // finds pressed -1 and clicks nothing.
    NMTOOLBARA info{};
    info.iItem = button.data.idCommand;
    info.tbButton = button.data;
    info.rcButton = Layout(bar)[static_cast<std::size_t>(index)];
    Notify(bar.window, info.hdr, TBN_DROPDOWN);
    return;
  }
  button.data.fsState |= TBSTATE_PRESSED;
  bar.pressed = index;
  // With the mouse captured the release arrives here even outside the bar, so the pressed look is
  // undone.
  SetCapture(bar.window);
  InvalidateRect(bar.window, nullptr, TRUE);
}

void ToolButtonUp(ToolBar& bar, POINT point) {
  int index = bar.pressed;
  // Clears the press and the capture before any early return, so every release ends the press.
  bar.pressed = -1;
  if (GetCapture() == bar.window) ReleaseCapture();
  // A release with no press in progress, or with an index that no longer names a button, stops
  // here.
  if (index < 0 || index >= static_cast<int>(bar.buttons.size())) return;
  ToolButton& button = bar.buttons[static_cast<std::size_t>(index)];
  button.data.fsState &= ~TBSTATE_PRESSED;
  InvalidateRect(bar.window, nullptr, TRUE);
  if (ButtonAt(bar, point) != index) return;  // released elsewhere: no click
  // Check buttons flip TBSTATE_CHECKED before the parent hears of the click, so it reads the new
  // state.
  if (button.data.fsStyle & TBSTYLE_CHECK) button.data.fsState ^= TBSTATE_CHECKED;
  HWND parent = GetParent(bar.window);
  if (parent != 0) {
    // WM_COMMAND carries the command id in the low word, BN_CLICKED in the high word and the bar's
    // handle in lParam.
    SendMessageW(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(button.data.idCommand), BN_CLICKED),
                 static_cast<LPARAM>(bar.window));
  }
}

}  // namespace

LRESULT platform::win::detail::ToolBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Attach(window, std::make_shared<ToolBar>());
    return Default(window, message, wParam, lParam);
  }
  auto bar = StateOf<ToolBar>(window);
  if (!bar) return Default(window, message, wParam, lParam);
  LRESULT result = 0;
  if (CommonMessage(*bar, message, wParam, lParam, result)) return result;
  auto index = static_cast<int>(wParam);
  switch (message) {
    case WM_CREATE:
      bar->unicodeNotify = AskNotifyFormat(window);
      return 0;
    case WM_NCDESTROY:
      Detach(window);
      return Default(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    // A double-click acts as a second press, so each quick click still ends in a click on release.
    case WM_LBUTTONDBLCLK:
      ToolButtonDown(*bar, PointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      ToolButtonUp(*bar, PointOf(lParam));
      return 0;
    // Accepted and answered TRUE with no effect on the stored state.
    case TB_BUTTONSTRUCTSIZE:
    case TB_AUTOSIZE:
    case TB_SETMAXTEXTROWS:
      return TRUE;
    case TB_ADDSTRINGA:
      return AddStrings<char>(*bar, wParam, lParam);
    case TB_ADDSTRINGW:
      return AddStrings<char16_t>(*bar, wParam, lParam);
    case TB_INSERTBUTTONA:
      return InsertButton<char>(*bar, index, reinterpret_cast<const TBBUTTON*>(lParam));
    case TB_INSERTBUTTONW:
      return InsertButton<char16_t>(*bar, index, reinterpret_cast<const TBBUTTON*>(lParam));
    case TB_DELETEBUTTON:
      if (index < 0 || index >= static_cast<int>(bar->buttons.size())) return FALSE;
      bar->buttons.erase(bar->buttons.begin() + index);
      // Clearing the press keeps a later release from acting on whichever button moved into the
      // pressed index.
      bar->pressed = -1;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(bar->buttons.size());
    case TB_GETBUTTON: {
      auto* target = reinterpret_cast<TBBUTTON*>(lParam);
      if (target == nullptr || index < 0 || index >= static_cast<int>(bar->buttons.size())) return FALSE;
      *target = bar->buttons[static_cast<std::size_t>(index)].data;
      return TRUE;
    }
    case TB_COMMANDTOINDEX:
      return CommandIndex(*bar, wParam);
    case TB_ENABLEBUTTON:
      return SetButtonState(*bar, wParam, TBSTATE_ENABLED, LOWORD(static_cast<DWORD>(lParam)) != 0);
    case TB_CHECKBUTTON:
      return SetButtonState(*bar, wParam, TBSTATE_CHECKED, LOWORD(static_cast<DWORD>(lParam)) != 0);
    case TB_PRESSBUTTON:
      return SetButtonState(*bar, wParam, TBSTATE_PRESSED, LOWORD(static_cast<DWORD>(lParam)) != 0);
    case TB_HIDEBUTTON:
      return SetButtonState(*bar, wParam, TBSTATE_HIDDEN, LOWORD(static_cast<DWORD>(lParam)) != 0);
    case TB_ISBUTTONENABLED:
      return ButtonHasState(*bar, wParam, TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED:
      return ButtonHasState(*bar, wParam, TBSTATE_CHECKED);
    case TB_ISBUTTONHIDDEN:
      return ButtonHasState(*bar, wParam, TBSTATE_HIDDEN);
    case TB_SETSTATE: {
      int at = CommandIndex(*bar, wParam);
      if (at < 0) return FALSE;
      // Replaces the whole state byte from the low word of lParam, unlike the single-bit messages
      // above.
      bar->buttons[static_cast<std::size_t>(at)].data.fsState =
          static_cast<BYTE>(LOWORD(static_cast<DWORD>(lParam)));
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case TB_GETSTATE: {
      int at = CommandIndex(*bar, wParam);
      // Unknown command ids give -1; otherwise the state byte as an unsigned value.
      return at < 0 ? -1 : bar->buttons[static_cast<std::size_t>(at)].data.fsState;
    }
    case TB_GETBUTTONTEXTA:
      return GetButtonText(*bar, wParam, reinterpret_cast<char*>(lParam));
    case TB_GETBUTTONTEXTW:
      return GetButtonText(*bar, wParam, reinterpret_cast<char16_t*>(lParam));
    case TB_SETBUTTONSIZE:
      // Width from the low word, height from the high word, each at least 1, which also keeps
      // TB_GETROWS from dividing by zero.
      bar->buttonWidth = std::max<int>(1, LOWORD(static_cast<DWORD>(lParam)));
      bar->buttonHeight = std::max<int>(1, HIWORD(static_cast<DWORD>(lParam)));
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case TB_GETBUTTONSIZE:
      return MAKELONG(static_cast<WORD>(bar->buttonWidth), static_cast<WORD>(bar->buttonHeight));
    case TB_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || index < 0 || index >= static_cast<int>(bar->buttons.size())) return FALSE;
      *rect = Layout(*bar)[static_cast<std::size_t>(index)];
      return TRUE;
    }
    case TB_HITTEST: {
      auto* point = reinterpret_cast<const POINT*>(lParam);
      return point == nullptr ? -1 : ButtonAt(*bar, *point);
    }
    case TB_GETROWS: {
      int rows = 0;
      // Counts rows from the lowest button bottom: with height 22, a bottom of 44 means 2 rows;
      // hidden buttons' bottom of 0 adds nothing, and an empty bar still reports 1.
      for (const RECT& rect : Layout(*bar)) rows = std::max<int>(rows, rect.bottom / bar->buttonHeight);
      return std::max(rows, 1);
    }
    case TB_SETIMAGELIST:
      // The image-list setters only store the handle and return the previous one.
      return std::exchange(bar->images, static_cast<HIMAGELIST>(lParam));
    case TB_GETIMAGELIST:
      return bar->images;
    case TB_SETHOTIMAGELIST:
      return std::exchange(bar->hotImages, static_cast<HIMAGELIST>(lParam));
    case TB_GETHOTIMAGELIST:
      return bar->hotImages;
    case TB_SETDISABLEDIMAGELIST:
      return std::exchange(bar->disabledImages, static_cast<HIMAGELIST>(lParam));
    case TB_GETDISABLEDIMAGELIST:
      return bar->disabledImages;
    case TB_SETSTYLE:
      // Replaces the whole window style, so a change of TBSTYLE_WRAPABLE takes effect at the next
      // layout.
      SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(lParam));
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case TB_GETSTYLE:
      return StyleOf(window);
    case TB_SETEXTENDEDSTYLE: {
      DWORD old = bar->exStyle;
      bar->exStyle = static_cast<DWORD>(lParam);
      InvalidateRect(window, nullptr, TRUE);
      return old;
    }
    case TB_GETEXTENDEDSTYLE:
      return bar->exStyle;
    case TB_GETHOTITEM:
      // No hot item is tracked, so the answer is always -1.
      return -1;
    default:
      return Default(window, message, wParam, lParam);
  }
}
