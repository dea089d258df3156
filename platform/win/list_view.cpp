/*
 * Implements the list-view common control as a window procedure. ListViewProc attaches a ListView
 * state at WM_NCCREATE and detaches it at WM_NCDESTROY, and sends LVM_ and input messages to
 * helpers working on that state. Items sit in a deque and hold a caption, sub-item texts, state
 * bits, an image, a param and an indent; columns sit in a vector. Texts marked as callbacks are
 * fetched from the parent through LVN_GETDISPINFO, in the ANSI or Unicode form the parent asked
 * for at creation. State changes pass through ChangeState, which lets the parent refuse them.
 * Scrolling keeps `top` within range and the scroll bar in step, and a label edit runs through a
 * hooked edit child.
 */
#include "platform/win/list_view.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/first_in_place.h"
#include "platform/base/text.h"
#include "platform/win/common_control_base.h"
#include "platform/win/common_controls.h"
#include "platform/win/keyboard.h"
#include "platform/win/message_queue.h"
#include "platform/win/scroll.h"
#include "platform/win/std_controls.h"

using namespace platform::win::common_control;  // the ground every common control stands on

namespace {

// One column: its heading text (or a callback marker), its width in client pixels as HitTest
// measures them, and its format.
struct ListColumn {
  std::u16string text;
  bool callback = false;
  int width = 50;
  int fmt = LVCFMT_LEFT;
};

// A text, or a marker that the parent supplies it on demand; a callback text keeps `text` empty.
struct ListText {
  std::u16string text;
  bool callback = false;
};

struct ListItem {
  ListText caption;
  // Sub-item n at n - 1; a list of one column beside its captions keeps them in place.
  platform::FirstInPlaceList<ListText> subItems;
  // LVIS_ bits, changed only through ChangeState once the item is in the list.
  UINT state = 0;
  int image = 0;
  LPARAM param = 0;
  int indent = 0;
};

// Per-window state, reached through StateOf from every message.
struct ListView : Control {
  static constexpr auto kKind = platform::win::CommonControlKind::kListView;
  ListView() : Control(kKind) {}
  // The label being edited: its edit window, the item, and the hook that ends the
  // edit on Enter, Escape or a focus lost (kept until the next edit, as the edit
  // window may still get messages while it goes).
  HWND edit = 0;
  // -1 while no label is being edited.
  int editItem = -1;
  std::unique_ptr<platform::win::WindowProcStub> editHook;
  std::vector<ListColumn> columns;
  // Inserting at the end, as a fill does, moves no item already there.
  std::deque<ListItem> items;
  DWORD exStyle = 0;
  // Index of the first row shown; ScrollTo keeps it between 0 and the item count minus a page.
  int top = 0;
  HIMAGELIST images = 0;
  COLORREF background = 0x00FFFFFF;
  COLORREF textColor = 0;
  bool redraw = true;       // WM_SETREDRAW: off while a caller makes many changes
  // SortItems compares this count before and after its compare calls to tell whether the parent
  // changed the items meanwhile.
  unsigned generation = 0;  // counts insertions and deletions
};

// Does nothing while WM_SETREDRAW has turned drawing off; turning it back on repaints once.
void Repaint(const ListView& list) {
  if (list.redraw) InvalidateRect(list.window, nullptr, TRUE);
}

// A header row exists only in report view without LVS_NOCOLUMNHEADER.
bool ShowsHeader(HWND window) {
  DWORD style = StyleOf(window);
  return (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER);
}

// The y coordinate where the first row starts, below the header when there is one.
int RowsTop(HWND window) { return ShowsHeader(window) ? platform::win::kListHeaderHeight : 0; }

// Whole rows only, and at least 1: a client area 2.5 rows tall below the header gives 2, and one
// shorter than a row gives 1.
int RowsPerPage(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return std::max(1, (client.bottom - RowsTop(window)) / platform::win::kListRowHeight);
}

// Sum of all column widths, 0 with no columns.
int ColumnsWidth(const ListView& list) {
  int width = 0;
  for (const auto& column : list.columns) width += column.width;
  return width;
}

// Gives the parent a 1024-character buffer and the item's param. The parent may fill the buffer or
// point pszText at its own text; a null pointer or a callback marker yields empty text.
template <typename Char>
std::u16string AskDisplayText(ListView& list, int index, int subItem) {
  NMLVDISPINFOT<Char> info{};
  std::vector<Char> buffer(1024, 0);
  info.item.mask = LVIF_TEXT;
  info.item.iItem = index;
  info.item.iSubItem = subItem;
  info.item.pszText = buffer.data();
  info.item.cchTextMax = static_cast<int>(buffer.size());
  info.item.lParam = list.items[static_cast<std::size_t>(index)].param;
  Notify(list.window, info.hdr, sizeof(Char) == 2 ? LVN_GETDISPINFOW : LVN_GETDISPINFOA);
  if (info.item.pszText == nullptr || IsCallback(info.item.pszText)) return {};
  return ToWide(info.item.pszText);
}

// The text of an item's caption (sub-item 0) or sub-item, asking the parent for
// callback texts; empty past the last sub-item.
std::u16string ItemText(ListView& list, int index, int subItem) {
  // Sub-item n is stored at n - 1 in subItems, so sub-item 0 is the caption.
  if (index < 0 || index >= static_cast<int>(list.items.size()) || subItem < 0) return {};
  const ListItem& item = list.items[static_cast<std::size_t>(index)];
  const ListText* text = nullptr;
  if (subItem == 0) {
    text = &item.caption;
  } else if (static_cast<std::size_t>(subItem) <= item.subItems.size()) {
    text = &item.subItems[static_cast<std::size_t>(subItem) - 1];
  }
  if (text == nullptr) return {};
  if (!text->callback) return text->text;
  return list.unicodeNotify ? AskDisplayText<char16_t>(list, index, subItem)
                            : AskDisplayText<char>(list, index, subItem);
}

template <typename Char>
ListText TextFrom(const Char* text) {
  // A callback marker gives a callback text with no string; any other pointer is converted to wide
  // text.
  if (IsCallback(text)) return ListText{{}, true};
  return ListText{ToWide(text), false};
}

bool SetItemText(ListView& list, int index, int subItem, ListText text) {
  // Sub-item texts can be set past the current end, because grow must leave at least subItem
  // entries before entry subItem - 1 is written.
  if (index < 0 || index >= static_cast<int>(list.items.size()) || subItem < 0) return false;
  ListItem& item = list.items[static_cast<std::size_t>(index)];
  if (subItem == 0) {
    item.caption = std::move(text);
  } else {
    item.subItems.grow(static_cast<std::size_t>(subItem));
    item.subItems[static_cast<std::size_t>(subItem) - 1] = std::move(text);
  }
  Repaint(list);
  return true;
}

// Builds an NMLISTVIEW for the parent. lParam is filled only for a valid index, so the -1 that
// DeleteAllItems passes leaves it 0.
LRESULT NotifyItem(ListView& list, UINT code, int index, UINT newState = 0, UINT oldState = 0,
                   UINT changed = 0, int subItem = 0) {
  NMLISTVIEW info{};
  info.iItem = index;
  info.iSubItem = subItem;
  info.uNewState = newState;
  info.uOldState = oldState;
  info.uChanged = changed;
  if (index >= 0 && index < static_cast<int>(list.items.size())) {
    info.lParam = list.items[static_cast<std::size_t>(index)].param;
  }
  return Notify(list.window, info.hdr, code);
}

// Changes the state bits of one item, asking the parent first; false when refused.
bool ChangeState(ListView& list, int index, UINT state, UINT mask) {
  ListItem& item = list.items[static_cast<std::size_t>(index)];
  UINT old = item.state;
  // Only the masked bits change: old 0x3, state 0 and mask 0x2 give 0x1. An unchanged state sends
  // no notification and counts as success.
  UINT fresh = (old & ~mask) | (state & mask);
  if (fresh == old) return true;
  if (NotifyItem(list, LVN_ITEMCHANGING, index, fresh, old, LVIF_STATE) != 0) return false;
  // The item is looked up again rather than through `item`, since the parent's LVN_ITEMCHANGING
  // handler may have inserted items, which can invalidate deque references.
  list.items[static_cast<std::size_t>(index)].state = fresh;
  NotifyItem(list, LVN_ITEMCHANGED, index, fresh, old, LVIF_STATE);
  Repaint(list);
  return true;
}

// Sets state bits as LVM_SETITEMSTATE does: a selection in a single-selection list
// and a focus move away from the other items.
bool SetItemState(ListView& list, int index, UINT state, UINT mask) {
  int count = static_cast<int>(list.items.size());
  // Index -1 applies the state to every item.
  if (index < -1 || index >= count) return false;
  bool single = (StyleOf(list.window) & LVS_SINGLESEL) != 0;
  UINT clear = 0;
  // In a single-selection list, selecting one item first deselects every other one; focusing an
  // item always takes focus from the rest. Neither happens for index -1.
  if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && single) clear |= LVIS_SELECTED;
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) clear |= LVIS_FOCUSED;
  if (index >= 0 && clear != 0) {
    for (int i = 0; i < count; ++i) {
      if (i != index && (list.items[static_cast<std::size_t>(i)].state & clear))
        ChangeState(list, i, 0, clear);
    }
  }
  bool ok = true;
  for (int i = index < 0 ? 0 : index; i < (index < 0 ? count : index + 1); ++i) {
    // ChangeState is called before `&& ok`, so every item is tried even after the parent refuses
    // one.
    ok = ChangeState(list, i, state, mask) && ok;
  }
  return ok;
}

// The vertical bar shows the rows: the whole list as its range, a page of rows, the
// top row as its position (the window system shows the bar only when it is needed).
void UpdateScrollBar(const ListView& list) {
  // Skipped while drawing is off; turning redraw on calls ScrollTo, which brings the bar up to
  // date.
  if (!list.redraw) return;
  SCROLLINFO info{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, static_cast<int>(list.items.size()) - 1),
                  static_cast<UINT>(RowsPerPage(list.window)),
                  list.top,
                  0};
  SetScrollInfo(list.window, SB_VERT, &info, TRUE);
}

// Makes `top` the first row shown, kept so that the last page is full.
void ScrollTo(ListView& list, int top) {
  // With 30 items and 10 rows a page, last is 20, so asking for 25 gives 20; a list shorter than a
  // page always keeps top at 0.
  int last = std::max(0, static_cast<int>(list.items.size()) - RowsPerPage(list.window));
  top = std::clamp(top, 0, last);
  if (top != list.top) {
    list.top = top;
    Repaint(list);
  }
  // Updated even when top stays, because the item count or page size may have changed.
  UpdateScrollBar(list);
}

void EnsureVisible(ListView& list, int index) {
  int page = RowsPerPage(list.window);
  int top = list.top;
  // Moves the least: with top 0, 10 rows a page and index 14, top becomes 5; an index already
  // shown leaves top alone.
  if (index < top) top = index;
  if (index >= top + page) top = index - page + 1;
  ScrollTo(list, top);
}

void ListScroll(ListView& list, WPARAM request) {
  int page = RowsPerPage(list.window);
  switch (LOWORD(static_cast<DWORD>(request))) {
    case SB_LINEUP:
      ScrollTo(list, list.top - 1);
      break;
    case SB_LINEDOWN:
      ScrollTo(list, list.top + 1);
      break;
    case SB_PAGEUP:
      ScrollTo(list, list.top - page);
      break;
    case SB_PAGEDOWN:
      ScrollTo(list, list.top + page);
      break;
    case SB_TOP:
      ScrollTo(list, 0);
      break;
    case SB_BOTTOM:
      // Passes the item count and lets ScrollTo clamp it to the last full page.
      ScrollTo(list, static_cast<int>(list.items.size()));
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // Reads the thumb's track position, since the message's own position field is only 16 bits.
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(list.window, SB_VERT, &info);
      ScrollTo(list, info.nTrackPos);
      break;
    }
    default:
      break;
  }
}

// Selects one item alone and focuses it (a click or a key without Ctrl).
void SelectOnly(ListView& list, int index) {
  for (int i = 0; i < static_cast<int>(list.items.size()); ++i) {
    if (i != index && (list.items[static_cast<std::size_t>(i)].state & LVIS_SELECTED)) {
      ChangeState(list, i, 0, LVIS_SELECTED);
    }
  }
  if (index >= 0) {
    SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(list, index);
  }
}

// Searches after `start`, so -1 begins at item 0; flags 0 match any item, and -1 means none is
// left.
int NextItem(const ListView& list, int start, int flags) {
  for (int i = start + 1; i < static_cast<int>(list.items.size()); ++i) {
    UINT state = list.items[static_cast<std::size_t>(i)].state;
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

RECT ItemRect(const ListView& list, int index) {
  // Rows are placed relative to `top`, so items above it get negative y values.
  int top = RowsTop(list.window) + (index - list.top) * platform::win::kListRowHeight;
  // Full-row select, or a list with no columns, spans all columns (at least 1 wide); otherwise
  // only the first column counts as the item.
  int width = (list.exStyle & LVS_EX_FULLROWSELECT) || list.columns.empty() ? std::max(ColumnsWidth(list), 1)
                                                                            : list.columns[0].width;
  return RECT{0, top, width, top + platform::win::kListRowHeight};
}

// Sets *subItem from the column under x even when the answer is -1 with LVHT_NOWHERE, as happens
// for a point beside the item's rectangle.
int HitTest(const ListView& list, POINT point, UINT* flags, int* subItem) {
  *flags = LVHT_NOWHERE;
  *subItem = -1;
  int rowsTop = RowsTop(list.window);
  if (point.y < rowsTop) return -1;
  int index = list.top + (point.y - rowsTop) / platform::win::kListRowHeight;
  if (index < 0 || index >= static_cast<int>(list.items.size())) return -1;
  int x = 0;
  for (std::size_t c = 0; c < list.columns.size(); ++c) {
    if (point.x >= x && point.x < x + list.columns[c].width) *subItem = static_cast<int>(c);
    x += list.columns[c].width;
  }
  RECT rect = ItemRect(list, index);
  if (point.x < rect.left || point.x >= rect.right) return -1;
  *flags = LVHT_ONITEMLABEL;
  return index;
}

// -1 left of 0 or past the last column.
int ColumnAt(const ListView& list, int x) {
  int left = 0;
  for (std::size_t c = 0; c < list.columns.size(); ++c) {
    if (x >= left && x < left + list.columns[c].width) return static_cast<int>(c);
    left += list.columns[c].width;
  }
  return -1;
}

template <typename Char>
LRESULT InsertColumn(ListView& list, int index, const LVCOLUMNT<Char>* source) {
  // An index past the end appends; the answer is the index actually used.
  if (source == nullptr || index < 0) return -1;
  ListColumn column;
  if (source->mask & LVCF_TEXT) {
    column.callback = IsCallback(source->pszText);
    if (!column.callback) column.text = ToWide(source->pszText);
  }
  // Negative widths become 0.
  if (source->mask & LVCF_WIDTH) column.width = std::max(0, source->cx);
  if (source->mask & LVCF_FMT) column.fmt = source->fmt;
  index = std::min(index, static_cast<int>(list.columns.size()));
  list.columns.insert(list.columns.begin() + index, std::move(column));
  Repaint(list);
  return index;
}

template <typename Char>
LRESULT SetColumn(ListView& list, int index, const LVCOLUMNT<Char>* source) {
  if (source == nullptr || index < 0 || index >= static_cast<int>(list.columns.size())) return FALSE;
  ListColumn& column = list.columns[static_cast<std::size_t>(index)];
  if (source->mask & LVCF_TEXT) {
    column.callback = IsCallback(source->pszText);
    column.text = column.callback ? std::u16string() : ToWide(source->pszText);
  }
  if (source->mask & LVCF_WIDTH) column.width = std::max(0, source->cx);
  if (source->mask & LVCF_FMT) column.fmt = source->fmt;
  Repaint(list);
  return TRUE;
}

template <typename Char>
LRESULT GetColumn(ListView& list, int index, LVCOLUMNT<Char>* target) {
  if (target == nullptr || index < 0 || index >= static_cast<int>(list.columns.size())) return FALSE;
  const ListColumn& column = list.columns[static_cast<std::size_t>(index)];
  // A callback column has no stored text, so it copies out empty.
  if (target->mask & LVCF_TEXT) CopyOut(column.text, target->pszText, target->cchTextMax);
  if (target->mask & LVCF_WIDTH) target->cx = column.width;
  if (target->mask & LVCF_FMT) target->fmt = column.fmt;
  if (target->mask & LVCF_SUBITEM) target->iSubItem = index;
  return TRUE;
}

// Copies the fields that involve neither text nor state; callers handle those.
template <typename Char>
void ApplyItem(ListView& list, int index, const LVITEMT<Char>& source) {
  ListItem& item = list.items[static_cast<std::size_t>(index)];
  if (source.mask & LVIF_IMAGE) item.image = source.iImage;
  if (source.mask & LVIF_PARAM) item.param = source.lParam;
  if (source.mask & LVIF_INDENT) item.indent = source.iIndent;
}

template <typename Char>
LRESULT InsertItem(ListView& list, const LVITEMT<Char>* source) {
  // Only sub-item 0 can be inserted; an iItem past the end appends.
  if (source == nullptr || source->iSubItem != 0 || source->iItem < 0) return -1;
  int index = std::min(source->iItem, static_cast<int>(list.items.size()));
  ListItem item;
  if (source->mask & LVIF_TEXT) item.caption = TextFrom(source->pszText);
  // The initial state is taken as given without notifications, since the item is not yet in the
  // list.
  if (source->mask & LVIF_STATE) item.state = source->state & source->stateMask;
  list.items.insert(list.items.begin() + index, std::move(item));
  // Bumped so that a sort running in a compare callback discards its result.
  ++list.generation;
  ApplyItem(list, index, *source);
  // Sent after the item and its fields are in place, so the parent can query it.
  NotifyItem(list, LVN_INSERTITEM, index);
  Repaint(list);
  UpdateScrollBar(list);
  return index;
}

template <typename Char>
LRESULT SetItem(ListView& list, const LVITEMT<Char>* source) {
  if (source == nullptr || source->iItem < 0 || source->iItem >= static_cast<int>(list.items.size()))
    return FALSE;
  // Text goes to any sub-item; the other fields apply only to sub-item 0.
  if (source->mask & LVIF_TEXT) SetItemText(list, source->iItem, source->iSubItem, TextFrom(source->pszText));
  if (source->iSubItem != 0) return TRUE;
  ApplyItem(list, source->iItem, *source);
  // Goes through SetItemState so the single-selection and focus rules apply.
  if (source->mask & LVIF_STATE) SetItemState(list, source->iItem, source->state, source->stateMask);
  Repaint(list);
  return TRUE;
}

template <typename Char>
LRESULT GetItem(ListView& list, LVITEMT<Char>* target) {
  if (target == nullptr || target->iItem < 0 || target->iItem >= static_cast<int>(list.items.size()))
    return FALSE;
  if (target->mask & LVIF_TEXT) {
    CopyOut(ItemText(list, target->iItem, target->iSubItem), target->pszText, target->cchTextMax);
  }
  const ListItem& item = list.items[static_cast<std::size_t>(target->iItem)];
  if (target->mask & LVIF_STATE) target->state = item.state & target->stateMask;
  if (target->mask & LVIF_IMAGE) target->iImage = item.image;
  if (target->mask & LVIF_PARAM) target->lParam = item.param;
  if (target->mask & LVIF_INDENT) target->iIndent = item.indent;
  return TRUE;
}

template <typename Char>
LRESULT GetItemText(ListView& list, int index, LVITEMT<Char>* target) {
  if (target == nullptr) return 0;
  // Answers what CopyOut answers; an invalid index or sub-item copies out empty text.
  return CopyOut(ItemText(list, index, target->iSubItem), target->pszText, target->cchTextMax);
}

template <typename Char>
LRESULT SetItemTextMessage(ListView& list, int index, const LVITEMT<Char>* source) {
  if (source == nullptr) return FALSE;
  return SetItemText(list, index, source->iSubItem, TextFrom(source->pszText)) ? TRUE : FALSE;
}

bool DeleteItem(ListView& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.items.size())) return false;
  // Sent before the erase, so the parent can still read the item.
  NotifyItem(list, LVN_DELETEITEM, index);
  list.items.erase(list.items.begin() + index);
  ++list.generation;
  Repaint(list);
  // Re-clamps top now that the list is shorter, and refreshes the scroll bar.
  ScrollTo(list, list.top);
  return true;
}

void DeleteAllItems(ListView& list) {
  // A parent that answers TRUE does not want a notification per item.
  bool each = NotifyItem(list, LVN_DELETEALLITEMS, -1) == 0;
  if (each) {
    // Per-item notices run from the last item to the first, before anything is cleared.
    for (int i = static_cast<int>(list.items.size()) - 1; i >= 0; --i) NotifyItem(list, LVN_DELETEITEM, i);
  }
  list.items.clear();
  ++list.generation;
  list.top = 0;
  Repaint(list);
  UpdateScrollBar(list);
}

// Sorts a copy: a compare routine that asks the window about its items meanwhile sees
// them whole, and one that adds or deletes items leaves the order as it was.
void SortItems(ListView& list, LPARAM sortParam, PFNLVCOMPARE compare) {
  if (compare == nullptr) return;
  std::deque<ListItem> sorted = list.items;
  unsigned generation = list.generation;
  // Stable, so items the compare routine calls equal keep their order; the routine sees only
  // params.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const ListItem& a, const ListItem& b) {
    return compare(a.param, b.param, sortParam) < 0;
  });
  if (generation != list.generation) return;
  list.items = std::move(sorted);
  Repaint(list);
}

// The first focused item, or -1.
int FocusedIndex(const ListView& list) { return NextItem(list, -1, LVNI_FOCUSED); }

// Tells the parent of a label edit (LVN_BEGINLABELEDIT / LVN_ENDLABELEDIT) in its
// form; `text` null for an edit that was cancelled. Answers the parent's answer.
template <typename Char>
LRESULT NotifyLabel(ListView& list, UINT code, int index, const std::u16string* text) {
  NMLVDISPINFOT<Char> info{};
  std::basic_string<Char> buffer;
  if (text != nullptr) {
    if constexpr (sizeof(Char) == 1) {
      // An ANSI parent gets the text converted; the buffer lives until Notify returns.
      buffer = platform::WideToAnsi(*text);
    } else {
      buffer = *text;
    }
  }
  info.item.mask = LVIF_TEXT | LVIF_PARAM;
  info.item.iItem = index;
  info.item.pszText = text != nullptr ? buffer.data() : nullptr;
  // Counts the terminator; a cancelled edit sends a null pointer with cchTextMax 1.
  info.item.cchTextMax = static_cast<int>(buffer.size()) + 1;
  info.item.lParam = list.items[static_cast<std::size_t>(index)].param;
  return Notify(list.window, info.hdr, code);
}

LRESULT NotifyLabel(ListView& list, bool begin, int index, const std::u16string* text) {
  // The W or A code follows the form the parent chose at creation.
  if (list.unicodeNotify) {
    return NotifyLabel<char16_t>(list, begin ? LVN_BEGINLABELEDITW : LVN_ENDLABELEDITW, index, text);
  }
  return NotifyLabel<char>(list, begin ? LVN_BEGINLABELEDITA : LVN_ENDLABELEDITA, index, text);
}

// Ends the label edit: the parent gets the edited text (null when cancelled) and, when
// it answers TRUE, the text becomes the item's caption (a callback caption stays).
void EndLabelEdit(HWND window, bool keep) {
  auto list = StateOf<ListView>(window);
  if (!list || list->edit == 0) return;
  // Cleared before anything else, so that WM_KILLFOCUS during SetFocus or DestroyWindow re-enters
  // through the hook and returns early at the check above.
  HWND edit = std::exchange(list->edit, 0);
  int index = std::exchange(list->editItem, -1);
  int length = GetWindowTextLengthW(edit);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  // The text is read before the edit window is destroyed; GetWindowTextW's count trims the spare
  // terminator.
  text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), length + 1)));
  if (GetFocus() == edit) SetFocus(window);
  DestroyWindow(edit);
  // The item may have gone while the edit was open, and then the parent hears nothing.
  if (index < 0 || index >= static_cast<int>(list->items.size())) return;
  LRESULT accept = NotifyLabel(*list, false, index, keep ? &text : nullptr);
  // The parent's handler may destroy the window or delete items, so both are checked again before
  // the caption is written.
  if (!IsWindow(window) || !keep || !accept || index >= static_cast<int>(list->items.size())) return;
  if (!list->items[static_cast<std::size_t>(index)].caption.callback)
    SetItemText(*list, index, 0, ListText{text, false});
}

// Starts editing an item's label in an edit window over it (LVS_EDITLABELS only); the
// parent may refuse (LVN_BEGINLABELEDIT answered non-zero). Answers the edit window.
HWND BeginLabelEdit(ListView& list, int index) {
  // Ends any edit in progress without keeping its text.
  EndLabelEdit(list.window, false);
  if (!(StyleOf(list.window) & LVS_EDITLABELS) || index < 0 || index >= static_cast<int>(list.items.size()))
    return 0;
  std::u16string text = ItemText(list, index, 0);
  RECT row = ItemRect(list, index);
  // The first column's width, at least 20, or the row's width when there are no columns.
  int width = list.columns.empty() ? row.right : std::max(list.columns[0].width, 20);
  HWND edit = CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, row.top,
                              width, row.bottom - row.top, list.window, 0, 0, nullptr);
  if (edit == 0) return 0;
  HWND window = list.window;
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWL_WNDPROC));
  list.editHook = std::make_unique<platform::win::WindowProcStub>(
      [window, previous](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Enter keeps the text and Escape drops it; both are consumed here so the edit never sees
        // them.
        if (message == WM_KEYDOWN &&
            (wParam == static_cast<WPARAM>(VK_RETURN) || wParam == static_cast<WPARAM>(VK_ESCAPE))) {
          EndLabelEdit(window, wParam == static_cast<WPARAM>(VK_RETURN));
          return 0;
        }
        // Claims all keys so a dialog does not take Enter or Escape first.
        if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
        LRESULT result = CallWindowProcW(previous, hwnd, message, wParam, lParam);
        // The edit handles the focus loss first, then the edit ends and keeps its text.
        if (message == WM_KILLFOCUS) EndLabelEdit(window, true);
        return result;
      });
  SetWindowLongPtrW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(list.editHook->Proc()));
  list.edit = edit;
  list.editItem = index;
  // The parent may look at the edit window (LVM_GETEDITCONTROL) while it decides.
  if (NotifyLabel(list, true, index, &text) != 0 || !IsWindow(list.window)) {
    // Cleared before DestroyWindow, so the hook's EndLabelEdit finds no edit and sends no
    // LVN_ENDLABELEDIT.
    list.edit = 0;
    list.editItem = -1;
    DestroyWindow(edit);
    return 0;
  }
  ShowWindow(edit, SW_SHOW);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

void ListKeyDown(ListView& list, WPARAM key) {
  NMLVKEYDOWN info{};
  info.wVKey = static_cast<WORD>(key);
  // The parent hears of every key first, including keys the list ignores, and may destroy the
  // window.
  Notify(list.window, info.hdr, LVN_KEYDOWN);
  if (!IsWindow(list.window)) return;
  int count = static_cast<int>(list.items.size());
  if (count == 0) return;
  int focused = FocusedIndex(list);
  int page = RowsPerPage(list.window);
  int target;
  switch (key) {
    case VK_UP:
      target = focused < 0 ? 0 : focused - 1;
      break;
    case VK_DOWN:
      // With no focused item, focused is -1, so Down goes to item 0 and Page Up clamps to 0.
      target = focused + 1;
      break;
    case VK_HOME:
      target = 0;
      break;
    case VK_END:
      target = count - 1;
      break;
    case VK_PRIOR:
      target = focused - page;
      break;
    case VK_NEXT:
      target = focused < 0 ? page - 1 : focused + page;
      break;
    case VK_F2:
      if (focused >= 0) BeginLabelEdit(list, focused);
      return;
    default:
      return;
  }
  // Keeps the target inside the list: 5 items, a page of 10 and Page Down from item 2 gives 12,
  // which clamps to 4.
  target = std::clamp(target, 0, count - 1);
  if (ControlKeyDown()) {
    // Ctrl moves only the focus; without it the target becomes the sole selection.
    SetItemState(list, target, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureVisible(list, target);
  } else {
    SelectOnly(list, target);
  }
}

void ListButtonDown(ListView& list, UINT message, LPARAM lParam) {
  SetFocus(list.window);
  POINT point = PointOf(lParam);
  NMLISTVIEW info{};
  info.ptAction = point;
  info.iItem = -1;
  // A press in the header row sends LVN_COLUMNCLICK for a left click on a column when sorting
  // headers are allowed, and nothing else.
  if (point.y < RowsTop(list.window)) {
    int column = ColumnAt(list, point.x);
    if (message == WM_LBUTTONDOWN && column >= 0 && !(StyleOf(list.window) & LVS_NOSORTHEADER)) {
      info.iSubItem = column;
      Notify(list.window, info.hdr, LVN_COLUMNCLICK);
    }
    return;
  }
  UINT flags;
  int subItem;
  int index = HitTest(list, point, &flags, &subItem);
  bool multi = !(StyleOf(list.window) & LVS_SINGLESEL);
  if (message == WM_LBUTTONDOWN && index >= 0 && multi && ControlKeyDown()) {
    UINT selected = list.items[static_cast<std::size_t>(index)].state & LVIS_SELECTED;
    // Ctrl+left click toggles the item's selection: XOR clears a set LVIS_SELECTED and sets a
    // clear one, and focus always moves to the item.
    SetItemState(list, index, (selected ^ LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else if (index < 0 || message != WM_RBUTTONDOWN ||
             !(list.items[static_cast<std::size_t>(index)].state & LVIS_SELECTED)) {
    // A click beside the items clears the selection; a right click keeps a selection
    // that holds the item.
    SelectOnly(list, index);
  }
  // The state notifications above may have let the parent destroy the window.
  if (!IsWindow(list.window)) return;
  info.iItem = index;
  // A click in no column reports sub-item 0.
  info.iSubItem = std::max(subItem, 0);
  // Only three messages reach here, so anything not a left press or double click is a right click.
  UINT code = message == WM_LBUTTONDOWN ? NM_CLICK : message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RCLICK;
  Notify(list.window, info.hdr, code);
}

}  // namespace

// Messages before WM_NCCREATE or after detaching find no state and go to the default procedure;
// CommonMessage handles the messages all common controls share before this switch.
LRESULT platform::win::detail::ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Attach(window, std::make_shared<ListView>());
    return Default(window, message, wParam, lParam);
  }
  auto list = StateOf<ListView>(window);
  if (!list) return Default(window, message, wParam, lParam);
  LRESULT result = 0;
  if (CommonMessage(*list, message, wParam, lParam, result)) return result;
  // Truncates wParam to int, so a wParam of -1 reads as -1, the every-item index of
  // LVM_SETITEMSTATE.
  auto index = static_cast<int>(wParam);
  switch (message) {
    case WM_CREATE:
      if (StyleOf(window) & LVS_OWNERDATA) {
        // Virtual lists are not offered; the creation fails rather than show nothing.
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
      }
      // Decides whether notifications carrying text use the W or A form for the list's whole life.
      list->unicodeNotify = AskNotifyFormat(window);
      return 0;
    case WM_NCDESTROY:
      Detach(window);
      return Default(window, message, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      ListKeyDown(*list, wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      ListButtonDown(*list, message, lParam);
      return 0;
    case WM_VSCROLL:
      ListScroll(*list, wParam);
      return 0;
    case WM_SETREDRAW:
      // Turning drawing back on re-clamps top and refreshes the scroll bar, catching changes made
      // while it was off.
      list->redraw = wParam != 0;
      if (list->redraw) ScrollTo(*list, list->top);
      Repaint(*list);
      return 0;
    case WM_MOUSEWHEEL:
      // Three rows a notch.
      ScrollTo(*list, list->top - 3 * static_cast<short>(HIWORD(static_cast<DWORD>(wParam))) / WHEEL_DELTA);
      return 0;
    case WM_SIZE:
      // The page size follows the client height, so top is re-clamped.
      ScrollTo(*list, list->top);
      return Default(window, message, wParam, lParam);
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(list->items.size());
    case LVM_INSERTCOLUMNA:
      return InsertColumn(*list, index, reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_INSERTCOLUMNW:
      return InsertColumn(*list, index, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_SETCOLUMNA:
      return SetColumn(*list, index, reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_SETCOLUMNW:
      return SetColumn(*list, index, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNA:
      return GetColumn(*list, index, reinterpret_cast<LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNW:
      return GetColumn(*list, index, reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN:
      if (index < 0 || index >= static_cast<int>(list->columns.size())) return FALSE;
      list->columns.erase(list->columns.begin() + index);
      Repaint(*list);
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return index >= 0 && index < static_cast<int>(list->columns.size())
                 ? list->columns[static_cast<std::size_t>(index)].width
                 : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (index < 0 || index >= static_cast<int>(list->columns.size())) return FALSE;
      // Cast through short so negative special widths such as LVSCW_AUTOSIZE_USEHEADER survive.
      int width = static_cast<short>(LOWORD(static_cast<DWORD>(lParam)));
      if (width == LVSCW_AUTOSIZE_USEHEADER) {
        RECT client;
        GetClientRect(window, &client);
        // Fills what the other columns leave of the client width: client 400, columns 100, 150 and
        // 80 resizing the last gives 400 - 250 = 150.
        width = std::max(
            0, client.right - (ColumnsWidth(*list) - list->columns[static_cast<std::size_t>(index)].width));
      }
      list->columns[static_cast<std::size_t>(index)].width = std::max(0, width);
      Repaint(*list);
      return TRUE;
    }
    case LVM_INSERTITEMA:
      return InsertItem(*list, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_INSERTITEMW:
      return InsertItem(*list, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMA:
      return SetItem(*list, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMW:
      return SetItem(*list, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMA:
      return GetItem(*list, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_GETITEMW:
      return GetItem(*list, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_GETITEMTEXTA:
      return GetItemText(*list, index, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_GETITEMTEXTW:
      return GetItemText(*list, index, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMTEXTA:
      return SetItemTextMessage(*list, index, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMTEXTW:
      return SetItemTextMessage(*list, index, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM:
      return DeleteItem(*list, index) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS:
      DeleteAllItems(*list);
      return TRUE;
    case LVM_SETITEMSTATE: {
      // Only state and stateMask are read.
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr) return FALSE;
      return SetItemState(*list, index, item->state, item->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
      if (index < 0 || index >= static_cast<int>(list->items.size())) return 0;
      // lParam is the mask of bits asked for.
      return list->items[static_cast<std::size_t>(index)].state & static_cast<UINT>(lParam);
    case LVM_GETNEXTITEM:
      // wParam is read as signed, so -1 searches from the first item.
      return NextItem(*list, static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(list->items.begin(), list->items.end(),
                           [](const ListItem& item) { return (item.state & LVIS_SELECTED) != 0; });
    case LVM_SORTITEMS:
      SortItems(*list, static_cast<LPARAM>(wParam), reinterpret_cast<PFNLVCOMPARE>(lParam));
      return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = list->exStyle;
      // A mask of 0 means every bit; the answer is the previous style.
      DWORD mask = wParam == 0 ? 0xFFFFFFFF : static_cast<DWORD>(wParam);
      list->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      Repaint(*list);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return list->exStyle;
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      info->iItem = HitTest(*list, info->pt, &info->flags, &info->iSubItem);
      return info->iItem;
    }
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || index < 0 || index >= static_cast<int>(list->items.size())) return FALSE;
      *rect = ItemRect(*list, index);
      return TRUE;
    }
    case LVM_ENSUREVISIBLE:
      if (index < 0 || index >= static_cast<int>(list->items.size())) return FALSE;
      EnsureVisible(*list, index);
      return TRUE;
    case LVM_GETTOPINDEX:
      return list->top;
    case LVM_GETCOUNTPERPAGE:
      return RowsPerPage(window);
    case LVM_UPDATE:
      Repaint(*list);
      return TRUE;
    case LVM_SETITEMCOUNT:
      return TRUE;  // only a hint of the coming count for a list that holds its items
    case LVM_GETEDITCONTROL:
      return list->edit;
    case LVM_EDITLABELA:
    case LVM_EDITLABELW:
      return BeginLabelEdit(*list, index);
    case LVM_SETIMAGELIST:
      // Answers the previous image list.
      return std::exchange(list->images, static_cast<HIMAGELIST>(lParam));
    case LVM_GETIMAGELIST:
      return list->images;
    case LVM_SETBKCOLOR:
      list->background = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETBKCOLOR:
      return list->background;
    case LVM_SETTEXTCOLOR:
      list->textColor = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return list->textColor;
    default:
      return Default(window, message, wParam, lParam);
  }
}
