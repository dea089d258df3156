/*
 * Paints popup menus and menu bars and measures item text. InstallMenuDrawing hands PaintMenu,
 * PaintBar and Measure to SetMenuDrawing. Both painters use PaintItems, which selects
 * DEFAULT_GUI_FONT and a transparent background and sends WM_DRAWITEM to the owner for owner-drawn
 * items. It passes every other item to a painter for separators, popup text items or bar labels.
 * Item rectangles, states and text come from the MenuView.
 */
#include "platform/gdi/menu_paint.h"

#include "platform/gdi/device_context.h"
#include "platform/gdi/frame_drawing.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/menus.h"
#include "platform/win/message_queue.h"

namespace {

using platform::win::MenuItemView;

HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Each text is one line centred vertically in its rectangle; callers add the horizontal alignment
// and, where & must show as written, DT_NOPREFIX.
void Text(HDC dc, std::u16string_view text, RECT rect, UINT format) {
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format | DT_SINGLELINE | DT_VCENTER);
}

void PaintSeparator(HDC dc, RECT rect) {
  // A 2-pixel band around the middle, inset by one on each side, with an etched top edge drawn in
  // it.
  int middle = (rect.top + rect.bottom) / 2;
  RECT line{rect.left + 1, middle - 1, rect.right - 1, middle + 1};
  DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
}

void PaintOwnerDrawn(HDC dc, HWND owner, HMENU menu, const MenuItemView& item) {
  // Hot becomes ODS_SELECTED; MF_CHECKED, MF_GRAYED and MF_DISABLED each map to their ODS
  // counterpart.
  UINT state = (item.hot ? ODS_SELECTED : 0) | ((item.state & MF_CHECKED) ? ODS_CHECKED : 0) |
               ((item.state & MF_GRAYED) ? ODS_GRAYED : 0) | ((item.state & MF_DISABLED) ? ODS_DISABLED : 0);
  // The whole item is requested (ODA_DRAWENTIRE) with its rectangle, data and this DC;
  // SendMessageW returns only after the owner has handled it, so the stack struct stays valid.
  DRAWITEMSTRUCT draw{ODT_MENU, 0, item.id, ODA_DRAWENTIRE, state, menu, dc, item.rect, item.data};
  SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
}

void PaintTextItem(HDC dc, const MenuItemView& item) {
  // Grayed wins over hot for the text colour, though a hot grayed item still gets the highlight
  // fill.
  bool grayed = item.state & (MF_GRAYED | MF_DISABLED);
  if (item.hot) FillRect(dc, &item.rect, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetTextColor(dc, GetSysColor(grayed ? COLOR_GRAYTEXT : item.hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  std::u16string_view text = item.text;
  std::size_t tab = text.find(u'\t');
  RECT rect = item.rect;
  // The check mark fills the left column up to kMenuTextLeft, where the label begins.
  if (item.state & MF_CHECKED)
    Text(dc, u"\u2713", RECT{rect.left, rect.top, rect.left + platform::win::kMenuTextLeft, rect.bottom},
         DT_CENTER | DT_NOPREFIX);
  // Without a tab the whole text is the label; prefix processing stays on so & marks the mnemonic.
  Text(dc, text.substr(0, tab),
       RECT{rect.left + platform::win::kMenuTextLeft, rect.top, rect.right, rect.bottom}, DT_LEFT);
  // Text after the tab is right-aligned, ending kMenuArrowWidth before the edge; that last strip
  // holds the submenu arrow.
  RECT rest{rect.left, rect.top, rect.right - platform::win::kMenuArrowWidth, rect.bottom};
  if (tab != std::u16string_view::npos) Text(dc, text.substr(tab + 1), rest, DT_RIGHT | DT_NOPREFIX);
  if (item.subMenu)
    Text(dc, u"\u25B8", RECT{rest.right, rect.top, rect.right, rect.bottom}, DT_CENTER | DT_NOPREFIX);
}

// Each item in the menu font: an owner-drawn one by its owner, the others by Paint.
template <typename Paint>
void PaintItems(HDC dc, const platform::win::MenuView& view, Paint paint) {
  // The font and background mode hold for every item, owner-drawn ones too; RestoreDC puts back
  // the DC's earlier state.
  int saved = SaveDC(dc);
  SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  for (const MenuItemView& item : view.items) {
    if (item.type & MFT_OWNERDRAW) {
      PaintOwnerDrawn(dc, view.owner, view.menu, item);
    } else {
      paint(item);
    }
  }
  RestoreDC(dc, saved);
}

void PaintMenu(HWND window, const platform::win::MenuView& view) {
  PAINTSTRUCT paint;
  // Painting stays between BeginPaint and EndPaint; without a DC nothing is drawn.
  HDC dc = BeginPaint(window, &paint);
  if (dc == 0) return;
  RECT client;
  GetClientRect(window, &client);
  // Background and raised frame come first, so items are drawn over them.
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
  PaintItems(dc, view, [dc](const MenuItemView& item) {
    if (item.type & MFT_SEPARATOR) {
      PaintSeparator(dc, item.rect);
    } else {
      PaintTextItem(dc, item);
    }
  });
  EndPaint(window, &paint);
}

// A menu bar's item: its label centred in it, the mnemonic underlined, in the
// highlight colours when highlighted (pointed at, or its menu down).
void PaintBarItem(HDC dc, const MenuItemView& item) {
  bool grayed = item.state & (MF_GRAYED | MF_DISABLED);
  if (item.hot) FillRect(dc, &item.rect, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetTextColor(dc, GetSysColor(grayed ? COLOR_GRAYTEXT : item.hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  Text(dc, item.text, item.rect, DT_CENTER);
}

// A menu bar on the menu colour.
void PaintBar(HWND window, const platform::win::MenuView& view, const RECT& bar) {
  // A window DC, so `bar` and the item rectangles are in window coordinates and not clipped to the
  // client area.
  HDC dc = GetWindowDC(window);
  if (dc == 0) return;
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  PaintItems(dc, view, [dc](const MenuItemView& item) {
    // Separators leave a gap in the bar.
    if (!(item.type & MFT_SEPARATOR)) PaintBarItem(dc, item);
  });
  ReleaseDC(window, dc);
}

// The text's size as one line in the menu font, with & prefixes processed; 0 by 0 when no screen
// DC is available.
SIZE Measure(std::u16string_view text) {
  HDC dc = GetDC(0);
  if (dc == 0) return SIZE{};
  HGDIOBJ old = SelectObject(dc, MenuFont());
  RECT rect{0, 0, 0, 0};
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

void platform::gdi::InstallMenuDrawing() {
  // Registers the three callbacks together as one MenuDrawing value.
  platform::win::SetMenuDrawing(platform::win::MenuDrawing{PaintMenu, PaintBar, Measure});
}
