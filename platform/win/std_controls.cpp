/*
 * Implements the window procedures of the standard Edit, Button, Static, ComboBox and ComboLBox
 * classes and registers them as global system classes. Each window's state lives in a Control
 * attached to the window in one shared registry at WM_NCCREATE and detached at WM_NCDESTROY. Every
 * procedure looks that state up first and falls back to the default procedure when there is none.
 * Painting and text measuring go through a drawing layer held by the registry, which receives the
 * state as a StdControlView; without that layer nothing is drawn, and a click in an edit lands at
 * the end of the text. A combo box makes an edit child (unless it is a drop-down list) and a popup
 * list window whose procedure works on the combo box's own Control, and it passes the edit's
 * notifications on as CBN_ codes. Text crosses the message interface in the window's character set
 * and is converted at the edges by the helpers near the top.
 */
#include "platform/win/std_controls.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/win/atoms.h"
#include "platform/win/clipboard.h"
#include "platform/win/common_control_base.h"
#include "platform/win/control_registry.h"
#include "platform/win/cursors.h"
#include "platform/win/keyboard.h"
#include "platform/win/message_queue.h"
#include "platform/win/metrics.h"
#include "platform/win/scroll.h"

namespace {

using platform::win::StdControlView;
using Kind = StdControlView::Kind;

// The typing limit of a new edit, and the most EM_LIMITTEXT can set.
constexpr std::size_t kDefaultLimit = 32767;
constexpr std::size_t kMaxLimit = 0x7FFFFFFE;
// The width of a combo box's drop-down button, at its right edge.
constexpr int kComboButtonWidth = 17;
// The edit part's child ID, given as its HMENU and so carried by its WM_COMMAND notifications.
constexpr int kComboEditId = 1001;
// F4 among the virtual-key codes, which run consecutively from VK_F1.
constexpr WPARAM kKeyF4 = VK_F1 + 3;
// The most items a dropped list shows at once, as on the platform; a longer list
// scrolls.
constexpr int kMaxDroppedItems = 30;
// The rows a notch of the mouse wheel scrolls a dropped list.
constexpr int kWheelRows = 3;

// One combo box item: its text, and the value that CB_SETITEMDATA stores and CB_GETITEMDATA
// returns, which is zero until set.
struct Item {
  std::u16string text;
  LPARAM data = 0;
};

// One standard control's state. Ownership: the registry below, from WM_NCCREATE to
// WM_NCDESTROY; only the window's thread touches it.
struct Control {
  // Decides which parts of the view the painter uses; only Make sets it.
  Kind kind = Kind::Static;
  // The font from WM_SETFONT, 0 until one is set; it is only passed to the painter and the
  // measurer.
  HFONT font = 0;
  bool focused = false;
  // Edits.
  std::u16string text;
  // anchor is the fixed end of the selection and caret the moving end. They may be in either
  // order, and Selection sorts them. Both are indexes into text, and they are equal when nothing
  // is selected.
  int anchor = 0, caret = 0;
  // The most characters typing, pasting or EM_REPLACESEL may bring the text to; WM_SETTEXT is not
  // held to it.
  std::size_t limit = kDefaultLimit;
  // The character shown for each character of a password edit; 0 means none, and the text then
  // shows as it is.
  char16_t password = 0;
  // Set by every change that goes through ReplaceSelection and cleared by WM_SETTEXT; EM_GETMODIFY
  // reads it.
  bool modified = false;
  // The text as it was before the last change that can be undone. EM_UNDO swaps it with text, so a
  // second undo brings the change back.
  std::u16string undo;
  bool canUndo = false;
  // True from a press of the left button until it comes up, while the mouse drags the caret.
  bool selecting = false;
  RECT formatRect{};  // empty: the default margins
  // Buttons.
  WPARAM check = BST_UNCHECKED;
  // Drawn pressed; tracking means the left button went down on this button and the mouse is
  // captured, so leaving and coming back toggles pushed.
  bool pushed = false;
  bool tracking = false;
  // Combo boxes; a list window keeps its combo box in `combo`.
  std::vector<Item> items;
  // The index of the current item, -1 for none; inserts and deletes before it shift it so that it
  // keeps pointing at the same item.
  int current = -1;
  bool dropped = false;
  // Pixels per row of the list; CB_SETITEMHEIGHT sets it within 1 to 255.
  int itemHeight = 16;
  // The combo box's other windows: edit is 0 for a drop-down list, and list is the popup.
  HWND edit = 0, list = 0, combo = 0;
  // The item under the mouse in the dropped list, -1 for none.
  int hot = -1;
  int top = 0;        // the first item the dropped list shows
  int shownRows = 0;  // and how many it shows
  // The combo box is writing its edit part: that is no edit by the user.
  bool settingEdit = false;
};

// One registry serves all five classes and is made on first use.
platform::win::ControlRegistry<Control, platform::win::StdControlDrawing>& R() {
  static platform::win::ControlRegistry<Control, platform::win::StdControlDrawing> registry;
  return registry;
}

// Returns a shared pointer, so holding it keeps the state alive for the rest of a handler even
// when the window is forgotten while that handler runs.
std::shared_ptr<Control> Of(HWND window) { return R().Of(window); }

// Attaches fresh state at WM_NCCREATE, before the default procedure runs, so that messages sent
// during creation already find it.
std::shared_ptr<Control> Make(HWND window, Kind kind) {
  auto control = std::make_shared<Control>();
  control->kind = kind;
  R().Attach(window, control);
  return control;
}

void ForgetControl(HWND window) { R().Detach(window); }

// Read again at each use rather than kept in the control.
platform::win::StdControlDrawing Drawing() { return R().CurrentDrawing(); }

// --- text in the window's character set ------------------------------------------------

bool Wide(HWND window) { return IsWindowUnicode(window) != FALSE; }

// ANSI windows stay on the ANSI default procedure, so the text it stores or returns stays in the
// window's character set.
LRESULT Def(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Wide(window) ? DefWindowProcW(window, message, wParam, lParam)
                      : DefWindowProcA(window, message, wParam, lParam);
}

// Relays a message whose lParam carries text in the sender's character set, as the combo box does
// to its edit, which was made in the same set.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool wide) {
  return wide ? SendMessageW(window, message, wParam, lParam) : SendMessageA(window, message, wParam, lParam);
}

// Gives the text in a message's lParam as UTF-16. A null pointer gives the empty string, and the
// bytes of an ANSI window are converted.
std::u16string TextIn(HWND window, LPARAM lParam) {
  if (lParam == 0) return {};
  if (Wide(window)) return reinterpret_cast<const char16_t*>(lParam);
  return platform::AnsiToWide(reinterpret_cast<const char*>(lParam));
}

// Copies text into a caller's buffer of `size` characters, in the window's character set; a null
// buffer or a zero size copies nothing and returns 0.
LRESULT TextOut(HWND window, const std::u16string& text, WPARAM size, LPARAM buffer) {
  if (buffer == 0 || size == 0) return 0;
  if (Wide(window))
    return static_cast<LRESULT>(platform::win::CopyTextOut(text, reinterpret_cast<char16_t*>(buffer), size));
  return static_cast<LRESULT>(platform::win::CopyTextOut(text, reinterpret_cast<char*>(buffer), size));
}

LRESULT TextLength(HWND window, const std::u16string& text) {
  // For an ANSI window the length is that of the converted bytes, which can differ from the UTF-16
  // count.
  return static_cast<LRESULT>(Wide(window) ? text.size() : platform::WideToAnsi(text).size());
}

char16_t CharIn(HWND window, WPARAM value) {
  // An ANSI window's WM_CHAR carries one byte in the low byte of wParam, which is converted as a
  // one-byte string.
  if (Wide(window)) return static_cast<char16_t>(value & 0xFFFF);
  char byte = static_cast<char>(value & 0xFF);
  return platform::AnsiToWide(std::string_view(&byte, 1))[0];
}

WPARAM CharOut(HWND window, char16_t value) {
  // Zero stays zero, so "no password character" reads back as 0 in either character set.
  if (Wide(window) || value == 0) return value;
  return static_cast<unsigned char>(platform::WideToAnsi(std::u16string_view(&value, 1))[0]);
}

// The window's own text, kept by the default procedure.
std::u16string OwnText(HWND window) {
  // The default procedure holds the text. The buffer has room for one more character for the
  // terminator, and a negative result leaves the string empty.
  auto length = DefWindowProcW(window, WM_GETTEXTLENGTH, 0, 0);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  auto got = DefWindowProcW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
  return text;
}

DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

// Reads the style, changes only `bits`, and writes it back; the other bits are kept.
void SetStyleBits(HWND window, DWORD bits, bool on) {
  DWORD style = Style(window);
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(on ? (style | bits) : (style & ~bits)));
}

// Sends WM_COMMAND to the parent, with the control's ID in the low word of wParam, the code in the
// high word and the control's handle in lParam. A window with no parent tells no one. This is a
// send, so the parent acts before it returns.
void Notify(HWND window, WORD code) {
  HWND parent = GetParent(window);
  if (parent == 0) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(window)), code),
               static_cast<LPARAM>(window));
}

void Invalidate(HWND window) { InvalidateRect(window, nullptr, TRUE); }

// GetKeyState sets the high bit, which makes the value negative, while the key is down.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

// `point` is in client coordinates; the right and bottom edges count as outside.
bool Inside(HWND window, POINT point) {
  RECT client;
  GetClientRect(window, &client);
  return point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom;
}

// A prefix longer than the text never matches; otherwise the leading part of the text is compared
// to it without regard to case.
bool CaseInsensitiveStartsWith(const std::u16string& text, const std::u16string& prefix) {
  if (prefix.size() > text.size()) return false;
  return platform::CompareText(text.substr(0, prefix.size()), prefix, true) == 0;
}

// Hands the view to the drawing layer; dc is the HDC from WM_PAINT's wParam and is usually 0.
void Paint(HWND window, HDC dc, const StdControlView& view) {
  auto drawing = Drawing();
  if (drawing.paint != nullptr) {
    drawing.paint(window, dc, view);
  } else if (dc == 0) {
    ValidateRect(window, nullptr);  // no drawing layer in this program
  }
}

// Fills in the fields every kind shares; each procedure then adds its own.
StdControlView BaseView(HWND window, const Control& c) {
  StdControlView view;
  view.kind = c.kind;
  view.style = Style(window);
  view.enabled = IsWindowEnabled(window) != FALSE;
  view.focused = c.focused;
  view.font = c.font;
  return view;
}

// --- edit --------------------------------------------------------------------------------

std::vector<int> LineStarts(const std::u16string& text) {
  std::vector<int> starts{0};
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'\r' && text[i + 1] == u'\n') starts.push_back(static_cast<int>(i + 2));
  }
  return starts;
}

int LineOf(const std::vector<int>& starts, int position) {
  auto it = std::upper_bound(starts.begin(), starts.end(), position);
  return static_cast<int>(it - starts.begin()) - 1;
}

int LineEnd(const std::u16string& text, const std::vector<int>& starts, int line) {
  if (line + 1 < static_cast<int>(starts.size())) return starts[line + 1] - 2;
  return static_cast<int>(text.size());
}

// Gives what the painter and the hit test see. A password edit shows one password character per
// UTF-16 unit, so positions in it match those in the text.
std::u16string Shown(const Control& c, DWORD style) {
  if ((style & ES_PASSWORD) && c.password != 0) return std::u16string(c.text.size(), c.password);
  return c.text;
}

// Keeps the default procedure's copy of the text equal to the edit's, for code that reads it
// through that procedure.
void SyncWindowText(HWND window, const Control& c) {
  DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
}

std::pair<int, int> Selection(const Control& c) {
  return {std::min(c.anchor, c.caret), std::max(c.anchor, c.caret)};
}

// Replaces all of the text without checking the limit or recording undo. The caret goes to 0, the
// modified flag is cleared and any earlier undo is dropped.
void SetEditText(HWND window, Control& c, const std::u16string& text, bool notify) {
  c.text = text;
  c.anchor = c.caret = 0;
  c.modified = false;
  c.canUndo = false;
  SyncWindowText(window, c);
  Invalidate(window);
  // A multi-line edit does not report text set by its program.
  if (notify && !(Style(window) & ES_MULTILINE)) {
    Notify(window, EN_UPDATE);
    Notify(window, EN_CHANGE);
  }
}

// Puts `insert` in place of the selection, within the limit, and leaves the caret just after it.
void ReplaceSelection(HWND window, Control& c, std::u16string insert, bool canUndo) {
  DWORD style = Style(window);
  // A single-line edit keeps only what comes before the first CR or LF, so "ab\r\ncd" becomes
  // "ab".
  if (!(style & ES_MULTILINE)) insert = insert.substr(0, insert.find_first_of(u"\r\n"));
  auto [start, end] = Selection(c);
  // Example: limit 10 and 8 characters with 2 selected gives kept 6 and room 4, so "hello" is cut
  // to "hell", and EN_MAXTEXT follows the change notices.
  std::size_t kept = c.text.size() - static_cast<std::size_t>(end - start);
  std::size_t room = c.limit > kept ? c.limit - kept : 0;
  bool truncated = insert.size() > room;
  if (truncated) insert.resize(room);
  // With nothing to insert and nothing selected there is no change, so no notice is sent except
  // EN_MAXTEXT when the cut removed everything.
  if (insert.empty() && start == end) {
    if (truncated) Notify(window, EN_MAXTEXT);
    return;
  }
  // EM_REPLACESEL with wParam 0 leaves the earlier undo state as it was.
  if (canUndo) {
    c.undo = c.text;
    c.canUndo = true;
  }
  c.text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), insert);
  c.anchor = c.caret = start + static_cast<int>(insert.size());
  c.modified = true;
  SyncWindowText(window, c);
  Invalidate(window);
  // EN_UPDATE and then EN_CHANGE, both sent after the text and the window's copy are set, so a
  // parent that reads the text sees the new one.
  Notify(window, EN_UPDATE);
  Notify(window, EN_CHANGE);
  if (truncated) Notify(window, EN_MAXTEXT);
}

// Handles one typed character: control characters edit the text, and the style filters the rest
// before they are inserted.
void EditChar(HWND window, Control& c, char16_t ch) {
  DWORD style = Style(window);
  bool readOnly = style & ES_READONLY;
  bool multiLine = style & ES_MULTILINE;
  // Ctrl+A arrives as character 1. It comes before the read-only check, so selecting everything
  // works in a read-only edit too.
  if (ch == 1) {  // Ctrl+A
    c.anchor = 0;
    c.caret = static_cast<int>(c.text.size());
    Invalidate(window);
    return;
  }
  if (readOnly) return;
  // Backspace with no selection first selects the character before the caret, or both characters
  // of a CR LF pair; either way the selection is then deleted.
  if (ch == u'\b') {
    auto [start, end] = Selection(c);
    if (start == end) {
      if (start == 0) return;
      bool pair = start >= 2 && c.text[start - 1] == u'\n' && c.text[start - 2] == u'\r';
      c.anchor = start - (pair ? 2 : 1);
    }
    ReplaceSelection(window, c, u"", true);
    return;
  }
  // Return and Tab insert only in a multi-line edit; a single-line edit leaves them to the dialog.
  if (ch == u'\r') {
    if (multiLine) ReplaceSelection(window, c, u"\r\n", true);
    return;
  }
  if (ch == u'\t') {
    if (multiLine) ReplaceSelection(window, c, u"\t", true);
    return;
  }
  // Other control characters and DEL are dropped, as are characters other than digits under
  // ES_NUMBER.
  if (ch < 32 || ch == 127) return;
  if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) return;
  std::u16string typed(1, ch);
  // When both ES_UPPERCASE and ES_LOWERCASE are set, lower case wins because it is applied last.
  if (style & ES_UPPERCASE) typed = platform::UpperCase(typed);
  if (style & ES_LOWERCASE) typed = platform::LowerCase(typed);
  ReplaceSelection(window, c, typed, true);
}

// A combo box's edit hands the keys that work the list to its combo box, and the
// dialog keys: Tab moves on from the combo box as a whole, Return and Escape close an
// open list or else reach the window's default and cancel buttons.
bool ForwardToCombo(HWND window, WPARAM key) {
  // Only the edit that is its parent combo box's edit part forwards keys; an edit anywhere else
  // keeps all of them.
  HWND parent = GetParent(window);
  auto combo = parent ? Of(parent) : nullptr;
  if (!combo || combo->kind != Kind::ComboBox || combo->edit != window) return false;
  bool listKey = key == VK_UP || key == VK_DOWN || key == kKeyF4 || key == VK_PRIOR || key == VK_NEXT;
  bool dialogKey = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
  if (!listKey && !dialogKey) return false;
  // The key goes on as WM_KEYDOWN with lParam 0, and the edit does nothing more with it.
  SendMessageW(parent, WM_KEYDOWN, key, 0);
  return true;
}

// The clipboard keys: Ctrl with X, C or V, and Shift+Del, Ctrl+Ins and Shift+Ins. The
// message goes to the window itself, so that a subclass sees it.
UINT ClipboardMessageOfKey(WPARAM key) {
  // Alt with any of these keys is no clipboard key. Ctrl+Shift gives nothing either, because each
  // case needs the other modifier to be up.
  bool ctrl = KeyDown(VK_CONTROL), shift = KeyDown(VK_SHIFT);
  if (KeyDown(VK_MENU)) return 0;
  if (ctrl && !shift) {
    if (key == 'X') return WM_CUT;
    if (key == 'C' || key == VK_INSERT) return WM_COPY;
    if (key == 'V') return WM_PASTE;
  }
  if (shift && !ctrl) {
    if (key == VK_DELETE) return WM_CUT;
    if (key == VK_INSERT) return WM_PASTE;
  }
  return 0;
}

// The selection to the clipboard as Unicode text; a password edit gives nothing away.
bool CopySelection(HWND window, const Control& c) {
  // Copies nothing when nothing is selected or a password character is set; the result tells
  // WM_CUT whether to delete.
  auto [start, end] = Selection(c);
  if (c.password != 0 || start == end) return false;
  std::u16string text = c.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  // The block is freed here whenever the clipboard does not take it; once SetClipboardData
  // succeeds, the block belongs to the clipboard.
  HGLOBAL memory = platform::win::NewTextBlock(text);
  if (memory == nullptr) return false;
  if (!OpenClipboard(window)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  if (!set) GlobalFree(memory);
  CloseClipboard();
  return set;
}

// Pastes through ReplaceSelection, so a single-line edit keeps only the first line and the limit
// applies; empty clipboard text changes nothing.
void Paste(HWND window, Control& c) {
  if (Style(window) & ES_READONLY) return;
  const std::u16string text = platform::win::ClipboardText(window);
  if (!text.empty()) ReplaceSelection(window, c, text, true);
}

// Handles the movement and deletion keys; typed characters arrive separately as WM_CHAR.
void EditKey(HWND window, Control& c, WPARAM key) {
  if (ForwardToCombo(window, key)) return;
  if (UINT message = ClipboardMessageOfKey(key)) {
    SendMessageW(window, message, 0, 0);
    return;
  }
  // Ctrl+A goes through EM_SETSEL 0, -1, which selects up to the end.
  if (key == 'A' && KeyDown(VK_CONTROL) && !KeyDown(VK_SHIFT) && !KeyDown(VK_MENU)) {
    SendMessageW(window, EM_SETSEL, 0, -1);
    return;
  }
  DWORD style = Style(window);
  bool shift = KeyDown(VK_SHIFT);
  auto [start, end] = Selection(c);
  int size = static_cast<int>(c.text.size());
  auto starts = LineStarts(c.text);
  int line = LineOf(starts, c.caret);
  switch (key) {
    case VK_LEFT:
      // Without Shift, Left and Right collapse a selection to its start or end instead of moving.
      // Otherwise they move one unit within the text, which can stop between the CR and LF of a
      // pair.
      c.caret = (!shift && start != end) ? start : std::max(0, c.caret - 1);
      break;
    case VK_RIGHT:
      c.caret = (!shift && start != end) ? end : std::min(size, c.caret + 1);
      break;
    case VK_HOME:
      c.caret = starts[line];
      break;
    case VK_END:
      c.caret = LineEnd(c.text, starts, line);
      break;
    case VK_UP:
    case VK_DOWN: {
      // Up and Down keep the column, cut back to the end of the target line. Example: caret 1 in
      // "ab\r\ncd" and Down gives min(4 + 1, 6) = 5.
      if (!(style & ES_MULTILINE)) return;
      int target = line + (key == VK_UP ? -1 : 1);
      if (target < 0 || target >= static_cast<int>(starts.size())) return;
      int column = c.caret - starts[line];
      c.caret = std::min(starts[target] + column, LineEnd(c.text, starts, target));
      break;
    }
    // Delete with no selection selects the next character, or both characters of a CR LF pair; at
    // the end of the text there is nothing to delete.
    case VK_DELETE:
      if (style & ES_READONLY) return;
      if (start == end) {
        if (start >= size) return;
        bool pair = start + 1 < size && c.text[start] == u'\r' && c.text[start + 1] == u'\n';
        c.anchor = start;
        c.caret = start + (pair ? 2 : 1);
      }
      ReplaceSelection(window, c, u"", true);
      return;
    default:
      return;
  }
  // Every movement key above ends here: without Shift the selection collapses to the caret, and
  // with Shift the anchor stays and the selection grows.
  if (!shift) c.anchor = c.caret;
  Invalidate(window);
}

// The character position nearest to a point of the client area; without a drawing
// layer nothing can be measured and the end of the text is taken.
int PositionFromPoint(HWND window, const Control& c, POINT point) {
  // Takes the row from y less the margin, divided by the line height and clamped to the lines
  // there are. Within that row it returns the first character whose middle lies right of x.
  // Example: widths 0, 8 and 16 for zero, one and two characters put x 3 at position 0 and x 12 at
  // position 2. Past the last middle, the line's end is taken.
  auto drawing = Drawing();
  int size = static_cast<int>(c.text.size());
  if (drawing.textWidth == nullptr || drawing.lineHeight == nullptr) return size;
  std::u16string shown = Shown(c, Style(window));
  auto starts = LineStarts(c.text);
  int height = std::max(1, drawing.lineHeight(c.font));
  int line =
      std::clamp((point.y - platform::win::kEditTextMargin) / height, 0, static_cast<int>(starts.size()) - 1);
  int first = starts[line], last = LineEnd(c.text, starts, line);
  int x = point.x - platform::win::kEditTextMargin;
  for (int i = first; i < last; ++i) {
    // Widths are measured on the shown text, so in a password edit the hit test goes by the
    // password characters.
    int left = drawing.textWidth(c.font, std::u16string_view(shown).substr(first, i - first));
    int right = drawing.textWidth(c.font, std::u16string_view(shown).substr(first, i + 1 - first));
    if (x < (left + right) / 2) return i;
  }
  return last;
}

// Spaces, line breaks and the other control characters part words.
bool IsWordChar(char16_t ch) { return ch > u' '; }

// The view holds the selection in order and the caret apart, since the caret can be at either end
// of the selection.
StdControlView EditView(HWND window, const Control& c) {
  auto view = BaseView(window, c);
  view.text = Shown(c, view.style);
  std::tie(view.selStart, view.selEnd) = Selection(c);
  view.caret = c.caret;
  view.formatRect = c.formatRect;
  return view;
}

// The font requests every simple control answers alike; nothing for other messages.
std::optional<LRESULT> FontMessage(HWND window, Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
  // A nonzero low word of lParam asks for a repaint.
  if (message == WM_SETFONT) {
    c.font = static_cast<HFONT>(wParam);
    if (LOWORD(static_cast<DWORD>(lParam))) Invalidate(window);
    return 0;
  }
  if (message == WM_GETFONT) return c.font;
  return std::nullopt;
}

// The line messages take a line or character index in wParam, read as signed, so that -1 means the
// caret's line or the start of the selection.
LRESULT EditLineMessage(HWND window, Control& c, UINT message, WPARAM wParam, LPARAM lParam) {
  auto starts = LineStarts(c.text);
  int count = static_cast<int>(starts.size());
  auto index = static_cast<int>(static_cast<LONG>(wParam));
  switch (message) {
    case EM_GETLINECOUNT:
      return count;
    case EM_LINEINDEX: {
      int line = index < 0 ? LineOf(starts, c.caret) : index;
      // A line past the last gives -1.
      return line < count ? starts[line] : -1;
    }
    case EM_LINEFROMCHAR:
      return LineOf(starts,
                    index < 0 ? Selection(c).first : std::min<int>(index, static_cast<int>(c.text.size())));
    case EM_LINELENGTH: {
      int line = LineOf(starts, index < 0 ? c.caret : std::min<int>(index, static_cast<int>(c.text.size())));
      return LineEnd(c.text, starts, line) - starts[line];
    }
    case EM_GETLINE: {
      // The buffer's first WORD holds its size in characters on entry, and the line's text then
      // overwrites it. The copy gets no terminator, and the number of characters copied is
      // returned.
      if (lParam == 0 || index < 0 || index >= count) return 0;
      std::u16string line = c.text.substr(starts[index], LineEnd(c.text, starts, index) - starts[index]);
      WORD size;
      if (Wide(window)) {
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        std::memcpy(&size, buffer, sizeof size);
        std::size_t n = std::min<std::size_t>(size, line.size());
        std::copy_n(line.data(), n, buffer);
        return static_cast<LRESULT>(n);
      }
      auto* buffer = reinterpret_cast<char*>(lParam);
      std::memcpy(&size, buffer, sizeof size);
      std::string ansi = platform::WideToAnsi(line);
      std::size_t n = std::min<std::size_t>(size, ansi.size());
      std::copy_n(ansi.data(), n, buffer);
      return static_cast<LRESULT>(n);
    }
    default:
      return 0;
  }
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto c = Make(window, Kind::Edit);
    // ES_PASSWORD at creation gives '*' until EM_SETPASSWORDCHAR sets another character.
    if (Style(window) & ES_PASSWORD) c->password = u'*';
    LRESULT result = Def(window, message, wParam, lParam);
    // The state is made before the default procedure runs, and afterwards the text is read back
    // from the creation text the default procedure stored.
    c->text = OwnText(window);
    return result;
  }
  auto c = Of(window);
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no state and get only the
  // default handling.
  if (!c) return Def(window, message, wParam, lParam);
  if (auto answer = FontMessage(window, *c, message, wParam, lParam)) return *answer;
  switch (message) {
    case WM_NCDESTROY:
      ForgetControl(window);
      return Def(window, message, wParam, lParam);
    case WM_SETTEXT:
      // WM_SETTEXT bypasses the limit and drops undo; a single-line edit still reports it as
      // EN_UPDATE and EN_CHANGE.
      SetEditText(window, *c, TextIn(window, lParam), true);
      return TRUE;
    case WM_GETTEXT:
      return TextOut(window, c->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return TextLength(window, c->text);
    case WM_GETDLGCODE:
      // A multi-line edit asks for all keys, so Return and Tab reach it inside a dialog.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             ((Style(window) & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_ERASEBKGND:
      return 1;  // the painter fills the whole window
    case WM_PAINT:
      Paint(window, static_cast<HDC>(wParam), EditView(window, *c));
      return 0;
    case WM_SETFOCUS:
      c->focused = true;
      Invalidate(window);
      Notify(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      c->focused = false;
      Invalidate(window);
      Notify(window, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Invalidate(window);
      return 0;
    case WM_CHAR:
      EditChar(window, *c, CharIn(window, wParam));
      return 0;
    case WM_KEYDOWN:
      EditKey(window, *c, wParam);
      return 0;
    case WM_LBUTTONDOWN: {
      // A press focuses the edit, places the caret and captures the mouse, so that dragging
      // outside the window still moves the caret; with Shift the anchor stays and the selection
      // extends.
      if (GetFocus() != window) SetFocus(window);
      c->caret = PositionFromPoint(window, *c, platform::win::common_control::PointOf(lParam));
      if (!KeyDown(VK_SHIFT)) c->anchor = c->caret;
      c->selecting = true;
      SetCapture(window);
      Invalidate(window);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (c->selecting) {
        c->caret = PositionFromPoint(window, *c, platform::win::common_control::PointOf(lParam));
        Invalidate(window);
      }
      return 0;
    case WM_LBUTTONUP:
      if (c->selecting) {
        c->selecting = false;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      // A double click selects the run of word characters around the point. Example: at position 5
      // in "foo bar", first runs back to 4 and last runs on to 7, which selects "bar". On a space
      // both stay at the point.
      int at = PositionFromPoint(window, *c, platform::win::common_control::PointOf(lParam));
      int first = at, last = at;
      while (first > 0 && IsWordChar(c->text[first - 1])) --first;
      while (last < static_cast<int>(c->text.size()) && IsWordChar(c->text[last])) ++last;
      c->anchor = first;
      c->caret = last;
      Invalidate(window);
      return 0;
    }
    case EM_GETSEL: {
      auto [start, end] = Selection(*c);
      // The pointers receive the full positions. The packed result holds only 16 bits of each, so
      // -1 means they did not fit.
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      if (start > 0xFFFF || end > 0xFFFF) return -1;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
    }
    case EM_SETSEL: {
      auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
      int size = static_cast<int>(c->text.size());
      // Start -1 removes the selection and keeps the caret. A negative end means the end of the
      // text, and both ends are clamped to the text.
      if (start == -1) {
        c->anchor = c->caret;
      } else {
        c->anchor = std::clamp<int>(start, 0, size);
        c->caret = end < 0 ? size : std::clamp<int>(end, 0, size);
      }
      Invalidate(window);
      return 0;
    }
    case EM_REPLACESEL:
      // wParam says whether the replacement can be undone.
      ReplaceSelection(window, *c, TextIn(window, lParam), wParam != 0);
      return 0;
    case WM_CLEAR:
      if (!(Style(window) & ES_READONLY)) ReplaceSelection(window, *c, u"", true);
      return 0;
    case WM_COPY:
      CopySelection(window, *c);
      return 0;
    case WM_CUT:
      // Cut deletes only what it copied, so in a password edit or with an empty selection nothing
      // changes.
      if (!(Style(window) & ES_READONLY) && CopySelection(window, *c))
        ReplaceSelection(window, *c, u"", true);
      return 0;
    case WM_PASTE:
      Paste(window, *c);
      return 0;
    case EM_LIMITTEXT:
      // Zero means the largest limit allowed. Lowering the limit does not shorten text already
      // there; it only stops more from coming in.
      c->limit = wParam == 0 ? kMaxLimit : std::min<std::size_t>(wParam, kMaxLimit);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(c->limit);
    case EM_SETPASSWORDCHAR:
      // wParam 0 clears the character, whatever converting byte 0 would give, and the ES_PASSWORD
      // style follows whether a character is set.
      c->password = CharIn(window, wParam);
      if (wParam == 0) c->password = 0;
      SetStyleBits(window, ES_PASSWORD, c->password != 0);
      Invalidate(window);
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<LRESULT>(CharOut(window, c->password));
    case EM_SETREADONLY:
      SetStyleBits(window, ES_READONLY, wParam != 0);
      Invalidate(window);
      return TRUE;
    case EM_GETMODIFY:
      return c->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      c->modified = wParam != 0;
      return 0;
    case EM_CANUNDO:
      return c->canUndo ? TRUE : FALSE;
    case EM_UNDO:
      if (!c->canUndo) return FALSE;
      std::swap(c->text, c->undo);
      // The caret goes to the end of the text swapped in, and EN_CHANGE is sent without EN_UPDATE.
      c->anchor = c->caret = static_cast<int>(c->text.size());
      SyncWindowText(window, *c);
      Invalidate(window);
      Notify(window, EN_CHANGE);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      c->canUndo = false;
      c->undo.clear();
      return 0;
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINEFROMCHAR:
    case EM_LINELENGTH:
    case EM_GETLINE:
      return EditLineMessage(window, *c, message, wParam, lParam);
    case EM_SETRECT:
    case EM_SETRECTNP:
      // A null lParam restores the default margins; EM_SETRECTNP stores the same rectangle without
      // repainting.
      c->formatRect = lParam != 0 ? *reinterpret_cast<const RECT*>(lParam) : RECT{};
      if (message == EM_SETRECT) Invalidate(window);
      return 0;
    case EM_GETRECT: {
      if (lParam == 0) return 0;
      RECT& out = *reinterpret_cast<RECT*>(lParam);
      out = c->formatRect;
      // When the stored rectangle is empty, the answer is the client area less kEditTextMargin on
      // each side.
      if (out.right <= out.left) {
        GetClientRect(window, &out);
        const int m = platform::win::kEditTextMargin;
        out = RECT{out.left + m, out.top + m, out.right - m, out.bottom - m};
      }
      return 0;
    }
    // Accepted and ignored: the caret is not scrolled, and the margins stay as the painter draws
    // them.
    case EM_SCROLLCARET:
    case EM_SETMARGINS:
      return 0;
    default:
      return Def(window, message, wParam, lParam);
  }
}

// --- buttons -----------------------------------------------------------------------------

DWORD ButtonType(HWND window) { return Style(window) & BS_TYPEMASK; }

// Both plain and automatic radio buttons count here for the dialog code and for arrow movement.
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsPush(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }

// The windows of the group `window` is in: from the nearest WS_GROUP window at or
// before it up to the next one.
std::vector<HWND> GroupOf(HWND window) {
  // Collects the children of the same parent in z-order; a window not found among them forms a
  // group of one.
  std::vector<HWND> siblings;
  for (HWND w = GetWindow(GetParent(window), GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT))
    siblings.push_back(w);
  auto at = std::find(siblings.begin(), siblings.end(), window);
  if (at == siblings.end()) return {window};
  auto first = at;
  while (first != siblings.begin() && !(Style(*first) & WS_GROUP)) --first;
  auto last = at + 1;
  while (last != siblings.end() && !(Style(*last) & WS_GROUP)) ++last;
  return std::vector<HWND>(first, last);
}

// Only windows of this Button class count here, since the check is on their state's kind and not
// just on their style.
bool IsButtonOfType(HWND window, bool (*test)(DWORD)) {
  auto c = Of(window);
  return c && c->kind == Kind::Button && test(ButtonType(window));
}

// Performs the button's click: check boxes and automatic radio buttons change their state, and
// then the parent gets BN_CLICKED; group boxes do nothing.
void Activate(HWND window, Control& c) {
  switch (ButtonType(window)) {
    case BS_GROUPBOX:
      return;
    case BS_AUTOCHECKBOX:
      c.check = c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      // Cycles from unchecked to checked to indeterminate and back to unchecked.
      c.check = (c.check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      // The other automatic radio buttons of the group are unchecked by message, so each one
      // repaints; plain radio buttons are left for the program.
      for (HWND other : GroupOf(window)) {
        if (other != window && IsButtonOfType(other, [](DWORD t) { return t == BS_AUTORADIOBUTTON; })) {
          SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
      }
      c.check = BST_CHECKED;
      break;
    default:
      break;
  }
  Invalidate(window);
  Notify(window, BN_CLICKED);
}

// The arrow keys move among the radio buttons of a group, choosing the one reached.
void MoveInGroup(HWND window, bool forward) {
  // Only visible, enabled radio buttons take part, and a group with fewer than two has nowhere to
  // move.
  std::vector<HWND> radios;
  for (HWND w : GroupOf(window)) {
    if (IsWindowVisible(w) && IsWindowEnabled(w) && IsButtonOfType(w, IsRadio)) radios.push_back(w);
  }
  auto at = std::find(radios.begin(), radios.end(), window);
  if (radios.size() < 2 || at == radios.end()) return;
  auto index = static_cast<std::size_t>(at - radios.begin());
  // Adding size - 1 modulo size steps back by one. Example: with three radios, going back from 0
  // gives (0 + 2) % 3 = 2, the last one, and going forward from 2 wraps to 0.
  HWND target = radios[(index + (forward ? 1 : radios.size() - 1)) % radios.size()];
  SetFocus(target);
  // BM_CLICK then runs the normal click, which checks an automatic radio button and notifies the
  // parent.
  SendMessageW(target, BM_CLICK, 0, 0);
}

// Tells the dialog manager what kind of button this is, so that it finds the default push button
// and moves among the radio buttons.
LRESULT ButtonDialogCode(HWND window) {
  DWORD type = ButtonType(window);
  if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (type == BS_GROUPBOX) return DLGC_STATIC;
  return DLGC_BUTTON;
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Make(window, Kind::Button);
    return Def(window, message, wParam, lParam);
  }
  auto c = Of(window);
  if (!c) return Def(window, message, wParam, lParam);
  if (auto answer = FontMessage(window, *c, message, wParam, lParam)) return *answer;
  // Group boxes ignore keys and clicks and let the mouse through to what lies below them.
  bool group = ButtonType(window) == BS_GROUPBOX;
  switch (message) {
    case WM_NCDESTROY:
      ForgetControl(window);
      return Def(window, message, wParam, lParam);
    case WM_SETTEXT: {
      LRESULT result = Def(window, message, wParam, lParam);
      Invalidate(window);
      return result;
    }
    case WM_GETDLGCODE:
      return ButtonDialogCode(window);
    case WM_NCHITTEST:
      return group ? HTTRANSPARENT : HTCLIENT;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      auto view = BaseView(window, *c);
      view.text = OwnText(window);
      view.check = c->check;
      view.pushed = c->pushed;
      Paint(window, static_cast<HDC>(wParam), view);
      return 0;
    }
    case WM_SETFOCUS:
      c->focused = true;
      Invalidate(window);
      if (Style(window) & BS_NOTIFY) Notify(window, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      c->focused = false;
      c->pushed = false;
      Invalidate(window);
      if (Style(window) & BS_NOTIFY) Notify(window, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Invalidate(window);
      return 0;
    case WM_KEYDOWN:
      if (group) return 0;
      // Space shows the press on key down and clicks on key up; Return clicks a push button at
      // once.
      if (wParam == VK_SPACE && !c->pushed) {
        c->pushed = true;
        Invalidate(window);
      } else if (wParam == VK_RETURN && IsPush(ButtonType(window))) {
        Activate(window, *c);
      } else if (IsRadio(ButtonType(window)) && (wParam == VK_DOWN || wParam == VK_RIGHT)) {
        MoveInGroup(window, true);
      } else if (IsRadio(ButtonType(window)) && (wParam == VK_UP || wParam == VK_LEFT)) {
        MoveInGroup(window, false);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && c->pushed) {
        c->pushed = false;
        Activate(window, *c);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (group) return 0;
      if (GetFocus() != window) SetFocus(window);
      // The press captures the mouse; the click comes only when the button is released inside the
      // window.
      c->tracking = c->pushed = true;
      SetCapture(window);
      Invalidate(window);
      return 0;
    case WM_MOUSEMOVE:
      // Leaving the button and coming back while the button is held toggles the pressed look.
      if (c->tracking && Inside(window, platform::win::common_control::PointOf(lParam)) != c->pushed) {
        c->pushed = !c->pushed;
        Invalidate(window);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!c->tracking) return 0;
      c->tracking = false;
      ReleaseCapture();
      c->pushed = false;
      Invalidate(window);
      if (Inside(window, platform::win::common_control::PointOf(lParam))) Activate(window, *c);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the press without a click.
      if (c->tracking && static_cast<HWND>(lParam) != window) {
        c->tracking = c->pushed = false;
        Invalidate(window);
      }
      return 0;
    case BM_GETCHECK:
      return static_cast<LRESULT>(c->check);
    case BM_SETCHECK:
      // Only the low two bits are kept: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
      c->check = wParam & 3;
      Invalidate(window);
      return 0;
    case BM_GETSTATE:
      // Gives the check state with BST_PUSHED and BST_FOCUS added while the button is pressed or
      // focused.
      return static_cast<LRESULT>(c->check | (c->pushed ? BST_PUSHED : 0) | (c->focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
      c->pushed = wParam != 0;
      Invalidate(window);
      return 0;
    case BM_SETSTYLE:
      SetWindowLongW(window, GWL_STYLE,
                     static_cast<LONG>((Style(window) & 0xFFFF0000u) | LOWORD(static_cast<DWORD>(wParam))));
      if (lParam) Invalidate(window);
      return 0;
    case BM_CLICK:
      // A disabled button ignores BM_CLICK.
      if (IsWindowEnabled(window)) Activate(window, *c);
      return 0;
    default:
      return Def(window, message, wParam, lParam);
  }
}

// --- static --------------------------------------------------------------------------------

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The default procedure keeps the static control's text, and the control takes clicks only with
  // SS_NOTIFY.
  if (message == WM_NCCREATE) {
    Make(window, Kind::Static);
    return Def(window, message, wParam, lParam);
  }
  auto c = Of(window);
  if (!c) return Def(window, message, wParam, lParam);
  if (auto answer = FontMessage(window, *c, message, wParam, lParam)) return *answer;
  switch (message) {
    case WM_NCDESTROY:
      ForgetControl(window);
      return Def(window, message, wParam, lParam);
    case WM_SETTEXT: {
      LRESULT result = Def(window, message, wParam, lParam);
      Invalidate(window);
      return result;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // Without SS_NOTIFY the control is transparent to the mouse and never sees a click.
      return (Style(window) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      auto view = BaseView(window, *c);
      view.text = OwnText(window);
      Paint(window, static_cast<HDC>(wParam), view);
      return 0;
    }
    case WM_ENABLE:
      Invalidate(window);
      return 0;
    case WM_LBUTTONUP:
      if (Style(window) & SS_NOTIFY) Notify(window, STN_CLICKED);
      return 0;
    default:
      return Def(window, message, wParam, lParam);
  }
}

// --- combo box -----------------------------------------------------------------------------

bool IsDropDownList(HWND window) { return (Style(window) & 3) == CBS_DROPDOWNLIST; }

// index is signed, so -1 and CB_ERR never pass.
bool ValidIndex(const Control& c, LONG index) {
  return index >= 0 && index < static_cast<LONG>(c.items.size());
}

// Searches every item once, starting after `start` and wrapping around; a start out of range
// begins at 0. Example: with five items and start 3 the order is 4, 0, 1, 2, 3. exact compares the
// whole text, otherwise `text` is a prefix, and both ignore case. No items or no match gives
// CB_ERR.
LONG FindItem(const Control& c, LONG start, const std::u16string& text, bool exact) {
  auto count = static_cast<LONG>(c.items.size());
  for (LONG n = 0; n < count; ++n) {
    LONG i = ((start < 0 || start >= count ? -1 : start) + 1 + n) % count;
    const auto& item = c.items[static_cast<std::size_t>(i)].text;
    bool match = exact ? platform::CompareText(item, text, true) == 0 : CaseInsensitiveStartsWith(item, text);
    if (match) return i;
  }
  return static_cast<LONG>(CB_ERR);
}

// Shows the dropped list from the item `top` on, within its items.
void ScrollList(Control& c, int top) {
  const auto count = static_cast<int>(c.items.size());
  // top is clamped so that a full page shows while there are enough items: 25 items and 10 rows
  // allow 0 to 15.
  c.top = std::clamp(top, 0, std::max(0, count - c.shownRows));
  // The bar is set only when ShowList gave the list WS_VSCROLL. Its range of 0 to count - 1 with a
  // page of shownRows makes the thumb's last position equal to the clamp's upper bound.
  if (GetWindowLongW(c.list, GWL_STYLE) & WS_VSCROLL) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMax = count - 1;
    info.nPage = static_cast<UINT>(c.shownRows);
    info.nPos = c.top;
    SetScrollInfo(c.list, SB_VERT, &info, TRUE);
  }
  Invalidate(c.list);
}

// Scrolls the dropped list as little as shows the item.
void ShowItem(Control& c, int index) {
  // -1, for no current item, scrolls nothing. Example: with top 5 and 10 rows, item 17 scrolls to
  // top 8 and item 3 scrolls to top 3.
  if (index < 0) return;
  if (index < c.top) {
    ScrollList(c, index);
  } else if (index >= c.top + c.shownRows) {
    ScrollList(c, index - c.shownRows + 1);
  }
}

// Makes an item current and shows it in the edit part, selected; -1 empties both.
void SetCurrent(HWND window, Control& c, LONG index) {
  // An invalid index clears the current item. The edit part is written with settingEdit set, so
  // its EN_CHANGE is not passed on as a user's edit, and then all of its text is selected.
  c.current = ValidIndex(c, index) ? index : -1;
  if (c.edit != 0) {
    std::u16string text = c.current >= 0 ? c.items[static_cast<std::size_t>(c.current)].text : u"";
    c.settingEdit = true;
    SendMessageW(c.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    c.settingEdit = false;
    SendMessageW(c.edit, EM_SETSEL, 0, -1);
  }
  Invalidate(window);
  if (c.list != 0) Invalidate(c.list);
  // SetCurrent tells no one; Choose adds CBN_SELCHANGE for a user's choice.
  if (c.dropped) ShowItem(c, c.current);
}

void ShowList(HWND window, Control& c, bool show) {
  // Does nothing when the list is already shown or hidden as asked, or when there is no list
  // window.
  if (show == c.dropped || c.list == 0) return;
  if (show) {
    // CBN_DROPDOWN comes first, so a parent that fills the list then is counted when the rows are
    // sized.
    Notify(window, CBN_DROPDOWN);
    RECT rect;
    GetWindowRect(window, &rect);
    // Below the box where the work area has room, else on the side with more; a list
    // longer than that scrolls.
    const RECT work = platform::win::MonitorAreaAt(rect, true);
    const int height = std::max(1, c.itemHeight);
    // Counts the whole rows that fit on each side, less 2 pixels. Example: with item height 16,
    // work area bottom 1000 and box bottom 900, below is (1000 - 900 - 2) / 16 = 6.
    const int below = (work.bottom - rect.bottom - 2) / height, above = (rect.top - work.top - 2) / height;
    const int count = std::max<int>(1, static_cast<int>(c.items.size()));
    const int wanted = std::min(count, kMaxDroppedItems);
    // The list opens upward only when the rows wanted do not fit below and there is more room
    // above; an empty list still takes one row.
    const bool up = wanted > below && above > below;
    c.shownRows = std::max(1, std::min(wanted, up ? above : below));
    const auto style = static_cast<DWORD>(GetWindowLongW(c.list, GWL_STYLE));
    // The bar is on only when fewer rows show than there are items; SWP_FRAMECHANGED makes the
    // style change take effect.
    SetWindowLongW(c.list, GWL_STYLE,
                   static_cast<LONG>(c.shownRows < count ? style | WS_VSCROLL : style & ~WS_VSCROLL));
    const int listHeight = c.shownRows * height + 2;
    // The hot item starts at the current one, and the list scrolls to put it near the middle:
    // current 20 with 10 rows asks for top 15, and -1 asks for -6, which is clamped to 0.
    c.hot = c.current;
    c.dropped = true;
    SetWindowPos(c.list, HWND_TOP, rect.left, up ? rect.top - listHeight : rect.bottom,
                 rect.right - rect.left, listHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ScrollList(c, c.current - c.shownRows / 2);
  } else {
    c.dropped = false;
    // The list is hidden before CBN_CLOSEUP is sent.
    ShowWindow(c.list, SW_HIDE);
    Notify(window, CBN_CLOSEUP);
  }
  Invalidate(window);
}

void CloseList(HWND window, Control& c, bool accept) {
  // Sends CBN_SELENDOK or CBN_SELENDCANCEL before CBN_CLOSEUP, and nothing at all for a closed
  // list.
  if (!c.dropped) return;
  Notify(window, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
  ShowList(window, c, false);
}

// A user's choice of an item: current, then told.
void Choose(HWND window, Control& c, LONG index) {
  // An invalid index, or the current one again, changes nothing and tells no one.
  if (!ValidIndex(c, index) || index == c.current) return;
  SetCurrent(window, c, index);
  Notify(window, CBN_SELCHANGE);
}

void ComboKey(HWND window, Control& c, WPARAM key) {
  // Handles keys sent to the combo box itself and those its edit forwards.
  bool alt = KeyDown(VK_MENU);
  auto last = static_cast<LONG>(c.items.size()) - 1;
  switch (key) {
    case kKeyF4:
      // F4, Alt+Up and Alt+Down open or close the list.
      ShowList(window, c, !c.dropped);
      return;
    case VK_UP:
    case VK_DOWN:
      if (alt) {
        ShowList(window, c, !c.dropped);
        return;
      }
      // Up and Down move by one without opening the list. With no current item either key picks
      // item 0, and Choose ignores a move past either end.
      Choose(window, c, c.current < 0 ? 0 : c.current + (key == VK_UP ? -1 : 1));
      return;
    case VK_HOME:
    case VK_PRIOR:
      // Home, End, Page Up and Page Down jump to an end only in a drop-down list. With an edit
      // part, Home and End stay in the edit, and the page keys it forwards do nothing.
      if (c.edit == 0) Choose(window, c, 0);
      return;
    case VK_END:
    case VK_NEXT:
      if (c.edit == 0) Choose(window, c, last);
      return;
    case VK_RETURN:
      // Return and Escape close an open list, accepting or cancelling; on a closed list they do
      // nothing here.
      CloseList(window, c, true);
      return;
    case VK_ESCAPE:
      CloseList(window, c, false);
      return;
    default:
      return;
  }
}

// Passes the item's length plus one as the buffer's size, so the caller sizes the buffer by
// CB_GETLBTEXTLEN.
LRESULT ItemTextOut(HWND window, const Control& c, WPARAM index, LPARAM buffer) {
  auto i = static_cast<LONG>(index);
  if (!ValidIndex(c, i)) return CB_ERR;
  const auto& text = c.items[static_cast<std::size_t>(i)].text;
  return TextOut(window, text, static_cast<WPARAM>(TextLength(window, text) + 1), buffer);
}

// index -1 appends the item. With CBS_SORT it is placed after the last item that compares less or
// equal, ignoring case, so items with equal text keep their order. An index past the end fails.
LRESULT InsertItem(HWND window, Control& c, LONG index, const std::u16string& text) {
  auto count = static_cast<LONG>(c.items.size());
  if (index < 0) {
    index = count;
    if (Style(window) & CBS_SORT) {
      index = 0;
      while (index < count &&
             platform::CompareText(c.items[static_cast<std::size_t>(index)].text, text, true) <= 0)
        ++index;
    }
  }
  if (index > count) return CB_ERR;
  c.items.insert(c.items.begin() + index, Item{text, 0});
  // The current index moves with the insert, so the same item stays current.
  if (c.current >= index) ++c.current;
  Invalidate(window);
  return index;
}

// The view of a combo box or of its list, from the combo box's own state.
StdControlView ComboView(HWND combo, const Control& c, Kind kind) {
  // Both the combo box and its list paint from this view; topIndex applies only to the list.
  auto view = BaseView(combo, c);
  view.kind = kind;
  for (const auto& item : c.items) {
    view.items.push_back(item.text);
    view.itemData.push_back(item.data);
  }
  view.combo = combo;
  view.current = c.current;
  view.hot = c.hot;
  view.itemHeight = c.itemHeight;
  view.topIndex = kind == Kind::ComboList ? c.top : 0;
  view.hasEdit = c.edit != 0;
  if (c.current >= 0) view.text = c.items[static_cast<std::size_t>(c.current)].text;
  return view;
}

// Runs at WM_CREATE, once the combo box's client size is known. Both windows are made in the combo
// box's character set, so text relayed through Send needs no conversion.
void CreateComboParts(HWND window, Control& c) {
  bool wide = Wide(window);
  RECT client;
  GetClientRect(window, &client);
  if (!IsDropDownList(window)) {
    constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    // The edit fills the client area left of the button and is never less than 0 wide.
    int width = std::max(0, static_cast<int>(client.right) - kComboButtonWidth);
    c.edit = wide ? CreateWindowExW(0, u"EDIT", u"", kEditStyle, 0, 0, width, client.bottom, window,
                                    static_cast<HMENU>(kComboEditId), 0, nullptr)
                  : CreateWindowExA(0, "EDIT", "", kEditStyle, 0, 0, width, client.bottom, window,
                                    static_cast<HMENU>(kComboEditId), 0, nullptr);
  }
  // The list is a popup owned by the combo box rather than a child, so it can reach beyond it. Its
  // state points back through combo, and ComboListProc finds nothing without that link.
  c.list =
      wide ? CreateWindowExW(WS_EX_TOOLWINDOW, u"ComboLBox", u"", WS_POPUP, 0, 0, 0, 0, window, 0, 0, nullptr)
           : CreateWindowExA(WS_EX_TOOLWINDOW, "ComboLBox", "", WS_POPUP, 0, 0, 0, 0, window, 0, 0, nullptr);
  if (auto list = Of(c.list)) list->combo = window;
}

LRESULT ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Make(window, Kind::ComboBox);
    return Def(window, message, wParam, lParam);
  }
  auto c = Of(window);
  if (!c) return Def(window, message, wParam, lParam);
  bool wide = Wide(window);
  // Index parameters are read as signed, so wParam -1 stays -1.
  auto index = static_cast<LONG>(wParam);
  switch (message) {
    case WM_CREATE:
      CreateComboParts(window, *c);
      return 0;
    case WM_DESTROY:
      // The list is destroyed here explicitly.
      if (c->list != 0) DestroyWindow(c->list);
      c->list = 0;
      return Def(window, message, wParam, lParam);
    case WM_NCDESTROY:
      ForgetControl(window);
      return Def(window, message, wParam, lParam);
    case WM_SIZE:
      if (c->edit != 0) {
        MoveWindow(c->edit, 0, 0,
                   std::max(0, static_cast<int>(LOWORD(static_cast<DWORD>(lParam))) - kComboButtonWidth),
                   HIWORD(static_cast<DWORD>(lParam)), TRUE);
      }
      return 0;
    case WM_SETTEXT: {
      // The combo box's own text is always stored. With an edit part the text goes there too, and
      // the edit's result is returned. Otherwise only an exact item match, ignoring case, is
      // accepted, and it becomes current.
      Def(window, message, wParam, lParam);
      if (c->edit != 0) {
        c->settingEdit = true;
        LRESULT result = Send(c->edit, WM_SETTEXT, 0, lParam, wide);
        c->settingEdit = false;
        return result;
      }
      LONG found = FindItem(*c, -1, TextIn(window, lParam), true);
      if (found < 0) return CB_ERR;
      SetCurrent(window, *c, found);
      return TRUE;
    }
    case WM_GETTEXT:
      // With an edit part the edit's text answers; otherwise the current item's text does, empty
      // when there is none.
      if (c->edit != 0) return Send(c->edit, WM_GETTEXT, wParam, lParam, wide);
      return TextOut(window, c->current >= 0 ? c->items[static_cast<std::size_t>(c->current)].text : u"",
                     wParam, lParam);
    case WM_GETTEXTLENGTH:
      if (c->edit != 0) return Send(c->edit, WM_GETTEXTLENGTH, 0, 0, wide);
      return c->current >= 0 ? TextLength(window, c->items[static_cast<std::size_t>(c->current)].text) : 0;
    case WM_SETFONT:
      c->font = static_cast<HFONT>(wParam);
      // The font goes on to the edit so that both parts match.
      if (c->edit != 0) SendMessageW(c->edit, WM_SETFONT, wParam, lParam);
      if (LOWORD(static_cast<DWORD>(lParam))) Invalidate(window);
      return 0;
    case WM_GETFONT:
      return c->font;
    case WM_GETDLGCODE:
      // An open list takes Return and Escape itself.
      return DLGC_WANTCHARS | DLGC_WANTARROWS | (c->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(window, static_cast<HDC>(wParam), ComboView(window, *c, Kind::ComboBox));
      return 0;
    case WM_ENABLE:
      if (c->edit != 0) EnableWindow(c->edit, static_cast<BOOL>(wParam));
      Invalidate(window);
      return 0;
    case WM_COMMAND:
      // Notifications from the edit become the combo box's. Edits made while settingEdit is set
      // are the combo box's own and are dropped, and the focus state follows the edit's.
      if (static_cast<HWND>(lParam) == c->edit && c->edit != 0) {
        switch (HIWORD(static_cast<DWORD>(wParam))) {
          case EN_CHANGE:
            if (!c->settingEdit) Notify(window, CBN_EDITCHANGE);
            break;
          case EN_UPDATE:
            if (!c->settingEdit) Notify(window, CBN_EDITUPDATE);
            break;
          case EN_SETFOCUS:
            c->focused = true;
            Notify(window, CBN_SETFOCUS);
            break;
          case EN_KILLFOCUS:
            c->focused = false;
            // Losing focus closes an open list as cancelled.
            CloseList(window, *c, false);
            Notify(window, CBN_KILLFOCUS);
            break;
          default:
            break;
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (c->edit != 0) {
        // Focus given to the combo box passes to its edit, which selects all its text; the focus
        // state is then set when the edit sends EN_SETFOCUS.
        SetFocus(c->edit);
        SendMessageW(c->edit, EM_SETSEL, 0, -1);
        return 0;
      }
      c->focused = true;
      Invalidate(window);
      Notify(window, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // With an edit part, losing focus is handled through EN_KILLFOCUS instead.
      if (c->edit != 0) return 0;
      c->focused = false;
      CloseList(window, *c, false);
      Invalidate(window);
      Notify(window, CBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      ComboKey(window, *c, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (!c->dropped) return Def(window, message, wParam, lParam);
      // Each WHEEL_DELTA of rotation moves kWheelRows rows, and a positive delta scrolls up.
      // Example: delta 120 from top 10 gives 10 - 3 = 7.
      ScrollList(*c, c->top - GET_WHEEL_DELTA_WPARAM(wParam) * kWheelRows / WHEEL_DELTA);
      return 0;
    case WM_CHAR: {
      // A drop-down list moves to the next item that starts with the typed character.
      if (c->edit != 0) return Send(c->edit, WM_CHAR, wParam, lParam, wide);
      char16_t ch = CharIn(window, wParam);
      if (ch < 32) return 0;
      // The search starts after the current item, so pressing the same letter again steps through
      // the items that start with it.
      Choose(window, *c, FindItem(*c, c->current, std::u16string(1, ch), false));
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != window && GetFocus() != c->edit) SetFocus(window);
      RECT client;
      GetClientRect(window, &client);
      // A drop-down list opens or closes on a click anywhere in it; with an edit part, only the
      // button at the right toggles the list.
      if (c->edit == 0 ||
          platform::win::common_control::PointOf(lParam).x >= client.right - kComboButtonWidth)
        ShowList(window, *c, !c->dropped);
      return 0;
    }
    case CB_ADDSTRING:
      return InsertItem(window, *c, -1, TextIn(window, lParam));
    case CB_INSERTSTRING:
      // A negative index appends the item, unsorted even with CBS_SORT.
      return InsertItem(window, *c, index < 0 ? static_cast<LONG>(c->items.size()) : index,
                        TextIn(window, lParam));
    case CB_DELETESTRING:
      if (!ValidIndex(*c, index)) return CB_ERR;
      c->items.erase(c->items.begin() + index);
      // Deleting the current item leaves none current, and later items move down by one; the
      // result is the number of items left.
      if (c->current == index) c->current = -1;
      if (c->current > index) --c->current;
      Invalidate(window);
      return static_cast<LRESULT>(c->items.size());
    case CB_GETCOUNT:
      return static_cast<LRESULT>(c->items.size());
    case CB_GETCURSEL:
      return c->current;
    case CB_GETLBTEXT:
      return ItemTextOut(window, *c, wParam, lParam);
    case CB_GETLBTEXTLEN:
      return ValidIndex(*c, index) ? TextLength(window, c->items[static_cast<std::size_t>(index)].text)
                                   : CB_ERR;
    case CB_RESETCONTENT:
      c->items.clear();
      // After emptying, no current or hot item remains.
      c->current = -1;
      c->hot = -1;
      Invalidate(window);
      return CB_OKAY;
    case CB_FINDSTRING:
      return FindItem(*c, index, TextIn(window, lParam), false);
    case CB_FINDSTRINGEXACT:
      return FindItem(*c, index, TextIn(window, lParam), true);
    case CB_SELECTSTRING: {
      LONG found = FindItem(*c, index, TextIn(window, lParam), false);
      if (found >= 0) SetCurrent(window, *c, found);
      return found;
    }
    case CB_SETCURSEL:
      SetCurrent(window, *c, index);
      // Index -1 clears the current item but still returns CB_ERR.
      return ValidIndex(*c, index) ? index : CB_ERR;
    case CB_SHOWDROPDOWN:
      ShowList(window, *c, wParam != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c->dropped ? TRUE : FALSE;
    case CB_GETTOPINDEX:
      return c->top;
    case CB_GETITEMDATA:
      return ValidIndex(*c, index) ? c->items[static_cast<std::size_t>(index)].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!ValidIndex(*c, index)) return CB_ERR;
      c->items[static_cast<std::size_t>(index)].data = lParam;
      return CB_OKAY;
    case CB_SETITEMHEIGHT:
      // Heights outside 1 to 255 are refused.
      if (lParam <= 0 || lParam > 255) return CB_ERR;
      c->itemHeight = static_cast<int>(lParam);
      Invalidate(window);
      return CB_OKAY;
    case CB_GETITEMHEIGHT:
      return c->itemHeight;
    case CB_GETEDITSEL:
      if (c->edit == 0) return CB_ERR;
      // Both pointers are handed on to the edit's EM_GETSEL.
      return SendMessageW(c->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL: {
      if (c->edit == 0) return CB_ERR;
      // The 16-bit halves are sign-extended, so -1 in either stays -1: a start of -1 removes the
      // selection, and an end of -1 reaches the end of the text.
      auto start = static_cast<short>(LOWORD(static_cast<DWORD>(lParam)));
      auto end = static_cast<short>(HIWORD(static_cast<DWORD>(lParam)));
      SendMessageW(c->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<LONG>(start)), end);
      return TRUE;
    }
    case CB_LIMITTEXT:
      if (c->edit == 0) return CB_ERR;
      // The edit takes 0 as the largest limit.
      SendMessageW(c->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    default:
      return Def(window, message, wParam, lParam);
  }
}

// Where a scroll bar request moves a dropped list's first item.
int ScrolledTo(const Control& c, int request, int thumb) {
  // ScrollList clamps results out of range. SB_BOTTOM asks for the item count and lands on the
  // last full page; for example, with 25 items and 10 rows, 25 becomes 15.
  switch (request) {
    case SB_LINEUP:
      return c.top - 1;
    case SB_LINEDOWN:
      return c.top + 1;
    case SB_PAGEUP:
      return c.top - c.shownRows;
    case SB_PAGEDOWN:
      return c.top + c.shownRows;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // The thumb position comes from the high word of wParam, which holds only 16 bits.
      return thumb;
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return static_cast<int>(c.items.size());
    default:
      return c.top;
  }
}

// Works on the combo box's Control, found through the combo stored in the list's own state.
// Without that link it does only the default handling, though it still forgets itself when
// destroyed.
LRESULT ComboListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Make(window, Kind::ComboList);
    return Def(window, message, wParam, lParam);
  }
  auto self = Of(window);
  auto c = self ? Of(self->combo) : nullptr;
  if (!c) {
    if (message == WM_NCDESTROY) ForgetControl(window);
    return Def(window, message, wParam, lParam);
  }
  auto row = [&] {
    // Rows start one pixel down and are offset by top. Example: with height 16, top 5 and y 40,
    // the row is 5 + 39 / 16 = 7.
    return static_cast<LONG>(c->top + (platform::win::common_control::PointOf(lParam).y - 1) /
                                          std::max(1, c->itemHeight));
  };
  switch (message) {
    case WM_NCDESTROY:
      ForgetControl(window);
      return Def(window, message, wParam, lParam);
    case WM_MOUSEACTIVATE:
      // A click on the list does not activate it, so focus stays with the combo box or its edit.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(window, static_cast<HDC>(wParam), ComboView(self->combo, *c, Kind::ComboList));
      return 0;
    case WM_MOUSEMOVE:
      // Only rows that hold an item become hot.
      if (ValidIndex(*c, row()) && row() != c->hot) {
        c->hot = row();
        Invalidate(window);
      }
      return 0;
    case WM_LBUTTONUP:
      // Releasing over an item chooses it; in every case the list then closes as accepted.
      Choose(self->combo, *c, row());
      CloseList(self->combo, *c, true);
      return 0;
    case WM_VSCROLL:
      ScrollList(*c, ScrolledTo(*c, LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam))));
      return 0;
    default:
      return Def(window, message, wParam, lParam);
  }
}

void Register(const char16_t* name, WNDPROC proc, int cursor = IDC_ARROW) {
  WNDCLASSW wc{};
  // CS_DBLCLKS lets these windows receive WM_LBUTTONDBLCLK, which the edit, the button and the
  // combo box handle; CS_GLOBALCLASS makes each class usable from any module.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursorW(0, cursor);
  wc.lpszClassName = name;
  platform::win::detail::RegisterSystemClass(&wc);
}

}  // namespace

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
  // Fails with ERROR_INVALID_PARAMETER unless `combo` has this module's combo box state and cbSize
  // matches the structure.
  auto c = Of(combo);
  if (!c || c->kind != Kind::ComboBox || info == nullptr || info->cbSize != sizeof(COMBOBOXINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT client;
  GetClientRect(combo, &client);
  // The item area lies left of the button, whose width is kComboButtonWidth.
  info->rcItem = RECT{0, 0, std::max(0, static_cast<int>(client.right) - kComboButtonWidth), client.bottom};
  info->rcButton = RECT{info->rcItem.right, 0, client.right, client.bottom};
  // The button state is always reported as 0.
  info->stateButton = 0;
  info->hwndCombo = combo;
  // hwndItem is the edit part, or the combo box itself for a drop-down list.
  info->hwndItem = c->edit != 0 ? c->edit : combo;
  info->hwndList = c->list;
  return TRUE;
}

void platform::win::SetStdControlDrawing(const StdControlDrawing& drawing) { R().SetDrawing(drawing); }

void platform::win::detail::RegisterStandardControlClasses() {
  // Edits get the I-beam cursor; the other classes keep the default arrow.
  Register(u"Edit", EditProc, IDC_IBEAM);
  Register(u"ComboBox", ComboProc);
  Register(u"ComboLBox", ComboListProc);
  Register(u"Button", ButtonProc);
  Register(u"Static", StaticProc);
}
