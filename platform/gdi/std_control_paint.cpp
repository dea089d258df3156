/*
 * Paints the standard controls in the classic look from a StdControlView snapshot: edits, push
 * buttons, check boxes, radio buttons, group boxes, statics, combo boxes and their lists.
 * PaintControl draws into a given device context, or into one from BeginPaint. Draw saves the
 * context, selects the control's font, makes text transparent, picks the painter by kind and
 * restores the context, so clips and colours a painter sets never outlast it. TextWidth and
 * FontLineHeight measure with the same font choice on a screen context. InstallStdControlDrawing
 * hands these three functions to the window layer, and it is called during static initialisation.
 */
#include "platform/gdi/std_control_paint.h"

#include <algorithm>

#include "platform/gdi/device_context.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/menus.h"
#include "platform/win/message_queue.h"
#include "platform/win/std_controls.h"

namespace {

using platform::win::StdControlView;
using Kind = StdControlView::Kind;

// The check box square is 13 pixels, and the radio circle uses the top-left 12 by 12 of the same
// square.
constexpr int kBoxSize = 13;
constexpr int kComboButtonWidth = 17;

COLORREF Sys(int index) { return GetSysColor(index); }

// One-pixel lines along the top and left in one colour, bottom and right in another.
void Edge(HDC dc, RECT r, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left lines stop one pixel short, so the bottom-and-right colour owns those
  // corners. For {0,0,10,5}: top {0,0,9,1}, left {0,0,1,4}, bottom {0,4,10,5}, right {9,0,10,5}.
  platform::gdi::FillSolid(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  platform::gdi::FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  platform::gdi::FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  platform::gdi::FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

RECT Inset(RECT r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// The edge is two pixels thick: an outer shadow/highlight pair with a dark shadow/light pair
// inside it. RaisedEdge swaps which side of each pair is dark.
void SunkenEdge(HDC dc, RECT r) {
  Edge(dc, r, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
  Edge(dc, Inset(r, 1), Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT));
}

void RaisedEdge(HDC dc, RECT r) {
  Edge(dc, r, Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_3DDKSHADOW));
  Edge(dc, Inset(r, 1), Sys(COLOR_3DLIGHT), Sys(COLOR_BTNSHADOW));
}

HFONT FontOf(const StdControlView& view) {
  return view.font != 0 ? view.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void Text(HDC dc, const std::u16string& text, RECT rect, UINT format, COLORREF color) {
  SetTextColor(dc, color);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
}

int Width(HDC dc, std::u16string_view text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

int LineHeight(HDC dc) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The height is at least one, so rows still advance when the metrics come back zero.
  return std::max<int>(1, metrics.tmHeight);
}

COLORREF TextColor(const StdControlView& view, int enabledColor) {
  return Sys(view.enabled ? enabledColor : COLOR_GRAYTEXT);
}

void PaintEdit(HDC dc, RECT client, const StdControlView& view) {
  bool readOnly = view.style & ES_READONLY;
  // Disabled or read-only edits use the button face instead of the window colour.
  platform::gdi::FillSolid(dc, client, Sys(view.enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE));
  // A plain border is one line; otherwise the edit draws its sunken edge itself.
  if (view.style & WS_BORDER) {
    Edge(dc, client, Sys(COLOR_WINDOWFRAME), Sys(COLOR_WINDOWFRAME));
  } else {
    SunkenEdge(dc, client);
  }
  constexpr int margin = platform::win::kEditTextMargin;
  const RECT& format = view.formatRect;
  // A formatting rectangle counts only when it has width; otherwise the text starts at the fixed
  // margin on both axes.
  const bool formatted = format.right > format.left;
  const int left = formatted ? format.left : margin, top = formatted ? format.top : margin;
  // This keeps the text inside the two-pixel edge. The clips add up and are undone by the
  // RestoreDC in Draw.
  IntersectClipRect(dc, 2, 2, client.right - 2, client.bottom - 2);
  if (formatted) IntersectClipRect(dc, format.left, format.top, format.right, format.bottom);
  int height = LineHeight(dc);
  bool showSelection = (view.focused || (view.style & ES_NOHIDESEL)) && view.selStart != view.selEnd;
  int lineStart = 0, row = 0;
  const std::u16string& text = view.text;
  while (true) {
    // Lines break only at a CR LF pair, so a lone LF stays inside its line. Offsets such as
    // selStart and caret count both characters of the pair, so the next line starts at lineEnd +
    // 2.
    std::size_t breakAt = text.find(u"\r\n", static_cast<std::size_t>(lineStart));
    int lineEnd = breakAt == std::u16string::npos ? static_cast<int>(text.size()) : static_cast<int>(breakAt);
    std::u16string_view line = std::u16string_view(text).substr(lineStart, lineEnd - lineStart);
    int y = top + row * height;
    SetTextColor(dc, TextColor(view, COLOR_WINDOWTEXT));
    TextOutW(dc, left, y, line.data(), static_cast<int>(line.size()));
    // The selection is cut to this line. For a line spanning 10..20 with selStart 15 and selEnd
    // 30, from is 15 and to is 20, so the highlight runs from the width of five characters to the
    // width of ten. A reversed selection draws nothing.
    int from = std::clamp(view.selStart, lineStart, lineEnd),
        to = std::clamp(view.selEnd, lineStart, lineEnd);
    if (showSelection && from < to) {
      int selLeft = left + Width(dc, line.substr(0, from - lineStart));
      int selRight = left + Width(dc, line.substr(0, to - lineStart));
      platform::gdi::FillSolid(dc, RECT{selLeft, y, selRight, y + height}, Sys(COLOR_HIGHLIGHT));
      SetTextColor(dc, Sys(COLOR_HIGHLIGHTTEXT));
      std::u16string_view part = line.substr(from - lineStart, to - from);
      // The selected part is written again over the highlight in the highlight text colour.
      TextOutW(dc, selLeft, y, part.data(), static_cast<int>(part.size()));
    }
    // The range includes lineEnd, so a caret just after a line's last character is drawn there. A
    // caret between CR and LF matches no line.
    if (view.focused && view.caret >= lineStart && view.caret <= lineEnd) {
      int x = left + Width(dc, line.substr(0, view.caret - lineStart));
      platform::gdi::FillSolid(dc, RECT{x, y, x + 1, y + height}, Sys(COLOR_WINDOWTEXT));
    }
    // A single-line edit stops after its first line even when the text holds more.
    if (breakAt == std::u16string::npos || !(view.style & ES_MULTILINE)) break;
    lineStart = lineEnd + 2;
    ++row;
  }
}

void PaintCheckMark(HDC dc, int x, int y, COLORREF color) {
  // Three strokes of a tick, each three pixels high.
  for (int i = 0; i < 7; ++i) {
    // Columns x+3 to x+9 start 4, 5, 6, 7, 6, 5 and 4 pixels below y, each three pixels tall, so
    // the mark is lowest at column x+6.
    int top = i < 3 ? y + 4 + i : y + 8 - (i - 2);
    platform::gdi::FillSolid(dc, RECT{x + 3 + i, top, x + 4 + i, top + 3}, color);
  }
}

void PaintBox(HDC dc, RECT box, const StdControlView& view, bool threeState) {
  SunkenEdge(dc, box);
  // Only a three-state box greys BST_INDETERMINATE. A two-state box with that value draws an
  // ordinary mark.
  bool grayed = threeState && view.check == BST_INDETERMINATE;
  // The inside, within the two-pixel edge, turns to the button face while the box is pushed,
  // disabled or grayed.
  platform::gdi::FillSolid(dc, Inset(box, 2),
                           Sys(view.enabled && !view.pushed && !grayed ? COLOR_WINDOW : COLOR_BTNFACE));
  if (view.check != BST_UNCHECKED) {
    PaintCheckMark(dc, box.left, box.top, Sys(view.enabled && !grayed ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
  }
}

void PaintRadio(HDC dc, RECT box, const StdControlView& view) {
  // A 12-pixel circle: a two-tone ring, a white inside and a dot when checked.
  constexpr double kCentre = 5.5;
  for (int py = 0; py < 12; ++py) {
    for (int px = 0; px < 12; ++px) {
      // Each pixel is placed by the squared distance of its position from (5.5, 5.5). Beyond 36
      // (radius 6) it is skipped, above 20.25 (radius 4.5) it is ring, and up to 4 (radius 2) it
      // is the dot when checked. Pixel (0,5) has 30.5 and is ring; (0,0) has 60.5 and is skipped.
      double dx = px - kCentre, dy = py - kCentre;
      double d2 = dx * dx + dy * dy;
      COLORREF color;
      if (d2 > 36.0) continue;
      if (d2 > 20.25) {
        // The upper-left half of the ring (dx + dy < 0) is shadow, and the lower-right half is
        // highlight.
        color = (dx + dy < 0) ? Sys(COLOR_BTNSHADOW) : Sys(COLOR_BTNHIGHLIGHT);
      } else if (view.check == BST_CHECKED && d2 <= 4.0) {
        color = Sys(view.enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW);
      } else {
        color = Sys(view.enabled && !view.pushed ? COLOR_WINDOW : COLOR_BTNFACE);
      }
      SetPixel(dc, box.left + px, box.top + py, color);
    }
  }
}

void PaintButton(HDC dc, RECT client, const StdControlView& view) {
  // The masked type selects a group box, a check box, a radio button, or otherwise a push button.
  DWORD type = view.style & BS_TYPEMASK;
  platform::gdi::FillSolid(dc, client, Sys(COLOR_BTNFACE));
  if (type == BS_GROUPBOX) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, view.text.c_str(), static_cast<int>(view.text.size()), &extent);
    int height = view.text.empty() ? LineHeight(dc) : extent.cy;
    // The frame's top sits at the middle of the caption's height, so the caption is drawn across
    // the frame line.
    RECT frame{client.left, client.top + height / 2 - 1, client.right, client.bottom};
    // This draws an etched line: a shadow rectangle, then a highlight one offset one pixel down
    // and right.
    Edge(dc, RECT{frame.left, frame.top, frame.right - 1, frame.bottom - 1}, Sys(COLOR_BTNSHADOW),
         Sys(COLOR_BTNSHADOW));
    Edge(dc, RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, Sys(COLOR_BTNHIGHLIGHT),
         Sys(COLOR_BTNHIGHLIGHT));
    if (!view.text.empty()) {
      // The caption starts eight pixels in. It is measured, widened by two and filled with the
      // face colour to blank the frame line behind the text.
      RECT caption{8, 0, 8 + 2, height};
      DrawTextW(dc, view.text.c_str(), static_cast<int>(view.text.size()), &caption,
                DT_CALCRECT | DT_SINGLELINE);
      caption.right += 2;
      platform::gdi::FillSolid(dc, caption, Sys(COLOR_BTNFACE));
      Text(dc, view.text, RECT{caption.left + 1, 0, caption.right, height}, DT_SINGLELINE,
           TextColor(view, COLOR_BTNTEXT));
    }
    return;
  }
  bool checkBox =
      type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  UINT lines = (view.style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  if (checkBox || radio) {
    // The box is centred vertically. BS_LEFTTEXT moves it to the right edge and right-aligns the
    // text before it, with four pixels between them.
    int top = (client.bottom - kBoxSize) / 2;
    bool right = view.style & BS_LEFTTEXT;
    RECT box = right ? RECT{client.right - kBoxSize, top, client.right, top + kBoxSize}
                     : RECT{0, top, kBoxSize, top + kBoxSize};
    if (radio) {
      PaintRadio(dc, box, view);
    } else {
      PaintBox(dc, box, view, type == BS_3STATE || type == BS_AUTO3STATE);
    }
    RECT textRect = right ? RECT{0, 0, client.right - kBoxSize - 4, client.bottom}
                          : RECT{kBoxSize + 4, 0, client.right, client.bottom};
    Text(dc, view.text, textRect, lines | DT_VCENTER | (right ? DT_RIGHT : DT_LEFT),
         TextColor(view, COLOR_BTNTEXT));
    if (view.focused) {
      RECT measured = textRect;
      DrawTextW(dc, view.text.c_str(), static_cast<int>(view.text.size()), &measured, DT_CALCRECT | lines);
      int height = measured.bottom - measured.top;
      // The focus rectangle uses the measured text height, centred as DT_VCENTER centres the text,
      // plus one pixel on each side.
      RECT focus{textRect.left - 1, (client.bottom - height) / 2 - 1,
                 textRect.left + measured.right - measured.left + 1, (client.bottom + height) / 2 + 1};
      DrawFocusRect(dc, &focus);
    }
    return;
  }
  RECT frame = client;
  // The default button gets an extra one-pixel frame, and its edge moves in by one.
  if (type == BS_DEFPUSHBUTTON) {
    Edge(dc, frame, Sys(COLOR_WINDOWFRAME), Sys(COLOR_WINDOWFRAME));
    frame = Inset(frame, 1);
  }
  if (view.pushed) {
    Edge(dc, frame, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW));
  } else {
    RaisedEdge(dc, frame);
  }
  // A pushed button is drawn flat, and its text moves one pixel right and down.
  int shift = view.pushed ? 1 : 0;
  RECT textRect{frame.left + shift, frame.top + shift, frame.right + shift, frame.bottom + shift};
  Text(dc, view.text, textRect, lines | DT_CENTER | DT_VCENTER, TextColor(view, COLOR_BTNTEXT));
  if (view.focused) {
    RECT focus = Inset(client, 4);
    DrawFocusRect(dc, &focus);
  }
}

void PaintStatic(HDC dc, RECT client, const StdControlView& view) {
  platform::gdi::FillSolid(dc, client, Sys(COLOR_BTNFACE));
  DWORD type = view.style & SS_TYPEMASK;
  UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  format |= DT_WORDBREAK | DT_EXPANDTABS;
  if (view.style & SS_NOPREFIX) format |= DT_NOPREFIX;
  Text(dc, view.text, client, format, TextColor(view, COLOR_WINDOWTEXT));
}

void PaintArrowButton(HDC dc, RECT button, bool pushed) {
  platform::gdi::FillSolid(dc, button, Sys(COLOR_BTNFACE));
  if (pushed) {
    Edge(dc, button, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW));
  } else {
    RaisedEdge(dc, button);
  }
  // The arrow is four rows centred on the button, narrowing from seven pixels (cx-3 to cx+3) to
  // one. It shifts one pixel down and right when pushed.
  int cx = (button.left + button.right) / 2 + (pushed ? 1 : 0);
  int cy = (button.top + button.bottom) / 2 - 1 + (pushed ? 1 : 0);
  for (int row = 0; row < 4; ++row)
    platform::gdi::FillSolid(dc, RECT{cx - 3 + row, cy + row, cx + 4 - row, cy + row + 1},
                             Sys(COLOR_BTNTEXT));
}

bool OwnerDrawn(const StdControlView& view) {
  // The same style bits decide owner drawing for both the combo box field and its list.
  return (view.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

// Asks the combo box's parent to draw one item.
void DrawOwnerItem(HDC dc, const StdControlView& view, int index, RECT rect, UINT state) {
  HWND parent = GetParent(view.combo);
  if (parent == 0) return;
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_COMBOBOX;
  draw.CtlID = static_cast<UINT>(GetDlgCtrlID(view.combo));
  draw.itemID = static_cast<UINT>(index);
  draw.itemAction = ODA_DRAWENTIRE;
  draw.itemState = state;
  draw.hwndItem = view.combo;
  draw.hDC = dc;
  draw.rcItem = rect;
  // An index below zero means no item and sends item data 0. Any other index must lie within
  // itemData.
  draw.itemData = index >= 0 ? static_cast<ULONG_PTR>(view.itemData[static_cast<std::size_t>(index)]) : 0;
  // The context is saved and restored so that fonts, colours or clips the parent sets while
  // drawing do not carry into the rest of this paint.
  int saved = SaveDC(dc);
  SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(draw.CtlID), reinterpret_cast<LPARAM>(&draw));
  RestoreDC(dc, saved);
}

void PaintCombo(HDC dc, RECT client, const StdControlView& view) {
  platform::gdi::FillSolid(dc, client, Sys(view.enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  SunkenEdge(dc, client);
  // For a client 100 pixels wide, the drop button spans x 83 to 98: fifteen pixels, inside the
  // two-pixel right edge.
  RECT button{client.right - 2 - kComboButtonWidth + 2, 2, client.right - 2, client.bottom - 2};
  PaintArrowButton(dc, button, false);
  // With an edit child, the edit paints the text, so only the frame and button are drawn here.
  if (view.hasEdit) return;
  RECT item{3, 3, button.left - 1, client.bottom - 3};
  bool selected = view.focused;
  if (OwnerDrawn(view)) {
    // The parent draws the current item with ODS_COMBOBOXEDIT, which tells it this is the field
    // and not a list row.
    DrawOwnerItem(dc, view, view.current, item, ODS_COMBOBOXEDIT | (selected ? ODS_SELECTED : 0));
    return;
  }
  if (selected) platform::gdi::FillSolid(dc, item, Sys(COLOR_HIGHLIGHT));
  RECT textRect{item.left + 2, item.top, item.right, item.bottom};
  Text(dc, view.text, textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
       selected ? Sys(COLOR_HIGHLIGHTTEXT) : TextColor(view, COLOR_WINDOWTEXT));
  if (selected) DrawFocusRect(dc, &item);
}

void PaintList(HDC dc, RECT client, const StdControlView& view) {
  platform::gdi::FillSolid(dc, client, Sys(COLOR_WINDOW));
  Edge(dc, client, Sys(COLOR_WINDOWFRAME), Sys(COLOR_WINDOWFRAME));
  // The item under the mouse, when there is one (hot >= 0), takes the highlight over the current
  // item.
  int marked = view.hot >= 0 ? view.hot : view.current;
  for (auto i = static_cast<std::size_t>(std::max(0, view.topIndex)); i < view.items.size(); ++i) {
    // Rows start below the one-pixel frame. With topIndex 3 and itemHeight 16, item 3 is at y 1
    // and item 5 at y 33. The loop ends at the first row that starts at or past the bottom.
    int top = 1 + (static_cast<int>(i) - view.topIndex) * view.itemHeight;
    if (top >= client.bottom) break;
    RECT row{1, top, client.right - 1, top + view.itemHeight};
    bool on = static_cast<int>(i) == marked;
    if (OwnerDrawn(view)) {
      DrawOwnerItem(dc, view, static_cast<int>(i), row, on ? ODS_SELECTED : 0);
      continue;
    }
    if (on) platform::gdi::FillSolid(dc, row, Sys(COLOR_HIGHLIGHT));
    Text(dc, view.items[i], RECT{row.left + 2, row.top, row.right, row.bottom},
         DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, Sys(on ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  }
}

void Draw(HWND window, HDC dc, const StdControlView& view) {
  RECT client;
  GetClientRect(window, &client);
  int saved = SaveDC(dc);
  SelectObject(dc, FontOf(view));
  SetBkMode(dc, TRANSPARENT);
  switch (view.kind) {
    case Kind::Edit:
      PaintEdit(dc, client, view);
      break;
    case Kind::Button:
      PaintButton(dc, client, view);
      break;
    case Kind::Static:
      PaintStatic(dc, client, view);
      break;
    case Kind::ComboBox:
      PaintCombo(dc, client, view);
      break;
    case Kind::ComboList:
      PaintList(dc, client, view);
      break;
  }
  RestoreDC(dc, saved);
}

void PaintControl(HWND window, HDC dc, const StdControlView& view) {
  // A given context is drawn into directly. Without one, BeginPaint supplies it, and EndPaint is
  // called even when BeginPaint fails.
  if (dc != 0) {
    Draw(window, dc, view);
    return;
  }
  PAINTSTRUCT paint;
  HDC own = BeginPaint(window, &paint);
  if (own != 0) Draw(window, own, view);
  EndPaint(window, &paint);
}

template <typename Measure>
int WithFont(HFONT font, Measure measure) {
  // Measuring uses a screen context, and both measures answer 0 when none can be had. A null font
  // means the default GUI font, as in FontOf.
  HDC dc = GetDC(0);
  if (dc == 0) return 0;
  HGDIOBJ old = SelectObject(dc, font != 0 ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  int result = measure(dc);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  return result;
}

int TextWidth(HFONT font, std::u16string_view text) {
  return WithFont(font, [&](HDC dc) { return Width(dc, text); });
}

int FontLineHeight(HFONT font) {
  return WithFont(font, [](HDC dc) { return LineHeight(dc); });
}

// Installed as the program starts whenever the drawing layer is linked in.
const bool g_installed = [] {
  // This runs during static initialisation, before main. The language fixes no order between it
  // and other files' static objects.
  platform::gdi::InstallStdControlDrawing();
  return true;
}();

}  // namespace

// The painter and the two measures go to the window layer together, in one StdControlDrawing.
void platform::gdi::InstallStdControlDrawing() {
  platform::win::SetStdControlDrawing(
      platform::win::StdControlDrawing{PaintControl, TextWidth, FontLineHeight});
}
