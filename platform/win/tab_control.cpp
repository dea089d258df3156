/*
 * Keeps a tab control's list of tabs and the chosen index in a state object attached to the window
 * at WM_NCCREATE and detached at WM_NCDESTROY, and TabControlProc hands each message to it after
 * CommonMessage has had its turn. Tab rectangles are not stored: they are recomputed from the
 * texts on every hit test or rect query, one row from left to right. Choices by the user (a click,
 * Left or Right) go through ChooseTab, which lets the parent veto with TCN_SELCHANGING and then
 * sends TCN_SELCHANGE, while TCM_SETCURSEL changes the choice silently. ANSI and Unicode item
 * messages share the same templates.
 */
#include "platform/win/tab_control.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win/common_control_base.h"
#include "platform/win/common_controls.h"
#include "platform/win/keyboard.h"

using namespace platform::win::common_control;  // the ground every common control stands on

namespace {

// One tab as stored; the text is kept in UTF-16 whichever form of message set it, and image -1 and
// param 0 stand until an item with TCIF_IMAGE or TCIF_PARAM sets them.
struct Tab {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
};

struct TabControl : Control {
  static constexpr auto kKind = platform::win::CommonControlKind::kTabControl;
  TabControl() : Control(kKind) {}
  std::vector<Tab> tabs;
  // Index of the chosen tab, -1 while there are no tabs; inserts and deletes move it so it keeps
  // pointing into the list.
  int current = -1;
};

// Lays the tabs out in one row from x 2 and y 2, each as wide as its text plus 12 but at least 40;
// texts 20 and 50 wide give [2, 42) and [42, 104).
std::vector<RECT> TabRects(const TabControl& control) {
  std::vector<RECT> rects;
  int x = 2;
  for (const auto& tab : control.tabs) {
    int width = std::max(TextWidth(control.window, tab.text) + 12, 40);
    rects.push_back(RECT{x, 2, x + width, 2 + platform::win::kTabHeight});
    x += width;
  }
  return rects;
}

// Returns the first tab whose rectangle holds the point, right and bottom edges excluded, or -1
// for a point between or beyond the tabs.
int TabAt(const TabControl& control, POINT point) {
  auto rects = TabRects(control);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
      return static_cast<int>(i);
  }
  return -1;
}

// Copies only the fields the mask names, so a TCIF_PARAM-only item leaves text and image as they
// were.
template <typename Char>
void ApplyTab(Tab& tab, const TCITEMT<Char>& source) {
  if (source.mask & TCIF_TEXT) tab.text = ToWide(source.pszText);
  if (source.mask & TCIF_IMAGE) tab.image = source.iImage;
  if (source.mask & TCIF_PARAM) tab.param = source.lParam;
}

template <typename Char>
LRESULT InsertTab(TabControl& control, int index, const TCITEMT<Char>* source) {
  // A null item or negative index fails with -1; an index past the end appends, so 7 with 3 tabs
  // inserts at 3 and returns 3.
  if (source == nullptr || index < 0) return -1;
  index = std::min(index, static_cast<int>(control.tabs.size()));
  Tab tab;
  ApplyTab(tab, *source);
  control.tabs.insert(control.tabs.begin() + index, std::move(tab));
  // The first tab becomes current; otherwise an insert at or before the current tab moves current
  // up one so the same tab stays chosen, e.g. current 1 and an insert at 1 give current 2.
  if (control.current < 0) {
    control.current = 0;
  } else if (index <= control.current) {
    ++control.current;
  }
  InvalidateRect(control.window, nullptr, TRUE);
  return index;
}

template <typename Char>
LRESULT SetTab(TabControl& control, int index, const TCITEMT<Char>* source) {
  if (source == nullptr || index < 0 || index >= static_cast<int>(control.tabs.size())) return FALSE;
  ApplyTab(control.tabs[static_cast<std::size_t>(index)], *source);
  InvalidateRect(control.window, nullptr, TRUE);
  return TRUE;
}

template <typename Char>
LRESULT GetTab(TabControl& control, int index, TCITEMT<Char>* target) {
  if (target == nullptr || index < 0 || index >= static_cast<int>(control.tabs.size())) return FALSE;
  const Tab& tab = control.tabs[static_cast<std::size_t>(index)];
  // The text goes through CopyOut bounded by the caller's cchTextMax; image and param are written
  // only when the mask asks.
  if (target->mask & TCIF_TEXT) CopyOut(tab.text, target->pszText, target->cchTextMax);
  if (target->mask & TCIF_IMAGE) target->iImage = tab.image;
  if (target->mask & TCIF_PARAM) target->lParam = tab.param;
  return TRUE;
}

// A change of tab by the user: the parent may refuse it (TCN_SELCHANGING) and is told
// of it afterwards (TCN_SELCHANGE).
void ChooseTab(TabControl& control, int index) {
  // Out-of-range indexes, such as Left on the first tab gives, and the tab already chosen send
  // nothing.
  if (index < 0 || index >= static_cast<int>(control.tabs.size()) || index == control.current) return;
  NMHDR header{};
  // A non-zero answer to TCN_SELCHANGING keeps the old tab and skips TCN_SELCHANGE.
  if (Notify(control.window, header, TCN_SELCHANGING) != 0) return;
  control.current = index;
  InvalidateRect(control.window, nullptr, TRUE);
  Notify(control.window, header, TCN_SELCHANGE);
}

}  // namespace

LRESULT platform::win::detail::TabControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Attach(window, std::make_shared<TabControl>());
    return Default(window, message, wParam, lParam);
  }
  // Messages that find no state, before WM_NCCREATE or after WM_NCDESTROY, get default handling.
  auto control = StateOf<TabControl>(window);
  if (!control) return Default(window, message, wParam, lParam);
  LRESULT result = 0;
  if (CommonMessage(*control, message, wParam, lParam, result)) return result;
  // wParam read as the item index for the TCM_ item messages.
  auto index = static_cast<int>(wParam);
  switch (message) {
    case WM_CREATE:
      control->unicodeNotify = AskNotifyFormat(window);
      return 0;
    case WM_NCDESTROY:
      Detach(window);
      return Default(window, message, wParam, lParam);
    case WM_GETDLGCODE:
      // Asks the dialog manager for the arrow keys so Left and Right reach WM_KEYDOWN.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      SetFocus(window);
      // Takes focus, then chooses the clicked tab; a click off the tabs gives -1, which ChooseTab
      // ignores.
      ChooseTab(*control, TabAt(*control, PointOf(lParam)));
      return 0;
    case WM_KEYDOWN: {
      NMHDR header{};
      // TCN_KEYDOWN goes to the parent for every key and its answer is not used; only Left and
      // Right then move the choice, one tab at a time.
      Notify(window, header, TCN_KEYDOWN);
      if (wParam == static_cast<WPARAM>(VK_LEFT)) ChooseTab(*control, control->current - 1);
      if (wParam == static_cast<WPARAM>(VK_RIGHT)) ChooseTab(*control, control->current + 1);
      return 0;
    }
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(control->tabs.size());
    case TCM_INSERTITEMA:
      return InsertTab(*control, index, reinterpret_cast<const TCITEMA*>(lParam));
    case TCM_INSERTITEMW:
      return InsertTab(*control, index, reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_SETITEMA:
      return SetTab(*control, index, reinterpret_cast<const TCITEMA*>(lParam));
    case TCM_SETITEMW:
      return SetTab(*control, index, reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_GETITEMA:
      return GetTab(*control, index, reinterpret_cast<TCITEMA*>(lParam));
    case TCM_GETITEMW:
      return GetTab(*control, index, reinterpret_cast<TCITEMW*>(lParam));
    case TCM_DELETEITEM:
      if (index < 0 || index >= static_cast<int>(control->tabs.size())) return FALSE;
      control->tabs.erase(control->tabs.begin() + index);
      // Deleting a tab before the current one shifts current down; deleting the current tab keeps
      // its index, now the next tab, unless it was the last, e.g. 3 tabs, current 2, delete 2
      // gives current 1.
      if (index < control->current || control->current >= static_cast<int>(control->tabs.size()))
        --control->current;
      if (control->current < 0 && !control->tabs.empty()) control->current = 0;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      control->tabs.clear();
      control->current = -1;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
      return control->current;
    case TCM_SETCURSEL: {
      int old = control->current;
      // Unlike a choice by the user this sends no TCN_ notification; an out-of-range index returns
      // -1 and leaves the choice as it was.
      if (index < 0 || index >= static_cast<int>(control->tabs.size())) return -1;
      control->current = index;
      InvalidateRect(window, nullptr, TRUE);
      return old;
    }
    case TCM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      auto rects = TabRects(*control);
      if (rect == nullptr || index < 0 || index >= static_cast<int>(rects.size())) return FALSE;
      *rect = rects[static_cast<std::size_t>(index)];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      int at = TabAt(*control, info->pt);
      // Any hit reports TCHT_ONITEM, with no finer split into icon or label.
      info->flags = at < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
      return at;
    }
    case TCM_ADJUSTRECT: {
      // FALSE: the display area inside a window rectangle; TRUE: the reverse.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr) return 0;
      // The band above the display area is the tab row plus 4 and each other side takes 4, so
      // FALSE on (0, 0, 200, 100) gives (4, kTabHeight + 4, 196, 96).
      int topBand = platform::win::kTabHeight + 4;
      if (wParam) {
        rect->left -= 4, rect->top -= topBand, rect->right += 4, rect->bottom += 4;
      } else {
        rect->left += 4, rect->top += topBand, rect->right -= 4, rect->bottom -= 4;
      }
      return 0;
    }
    default:
      return Default(window, message, wParam, lParam);
  }
}
