/*
 * Tests list view, tool bar, tab and up-down controls purely through their messages. The shared
 * Parent record g_parent both logs what the controls tell their parent and holds the answers the
 * parent gives. SetUp resets g_parent, registers a wide and an ANSI parent class that both go to
 * Answer, and creates the wide parent. Each test then makes children with Make, drives them with
 * messages and mouse points from At, and checks control state together with the recorded
 * notifications. UpDownTest adds a buddy window and an up-down bound to it, with range 5 to 50 and
 * position 8.
 */
#include "platform/win/common_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/win/atoms.h"
#include "platform/win/input.h"
#include "platform/win/keyboard.h"
#include "platform/win/message_queue.h"
#include "platform/win/scroll.h"

namespace common_controls_test {

namespace {

// What the parent window was told, and how it answers.
struct Parent {
  // Tests clear this before a step when they need only that step's codes.
  std::vector<UINT> codes;  // WM_NOTIFY codes in order
  // Only item-changed, column-click, click and delete-item notifications are copied here.
  std::vector<NMLISTVIEW> listNotes;
  std::vector<NMUPDOWN> upDownNotes;
  std::vector<WPARAM> commands;  // WM_COMMAND wParam
  std::vector<WPARAM> scrolls;   // WM_VSCROLL wParam
  // The iItem of the last TBN_DROPDOWN; 0 until one arrives, and tests reset it before checking
  // again.
  int dropDownItem = 0;
  // A nonzero value is returned for WM_NOTIFYFORMAT; zero lets the default procedure answer.
  LRESULT notifyFormat = 0;  // answer to WM_NOTIFYFORMAT (0: the default)
  // Display texts are this followed by "#" and the sub-item index, for example "asked" for
  // sub-item 3 gives "asked#3".
  std::u16string dispText;   // answer to LVN_GETDISPINFO
  UINT refuse = 0;           // a notification code answered with 1
  // Returned for LVN_DELETEALLITEMS. With TRUE, the test expects no per-item LVN_DELETEITEM to
  // follow.
  LRESULT deleteAllAnswer = 0;
  // Returned for LVN_ENDLABELEDITW; with FALSE the test expects the list to keep the old caption.
  LRESULT endLabelAnswer = TRUE;
  std::vector<std::u16string> endedLabels;  // "<null>" for a cancelled edit
  // The edit window the list reports through LVM_GETEDITCONTROL while LVN_BEGINLABELEDITW is being
  // handled.
  HWND editSeenAtBegin = 0;
};
Parent g_parent;

// Both parent classes share this procedure; unicode selects the default procedure that matches the
// class's character set for messages not handled here.
LRESULT Answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode) {
  switch (message) {
    case WM_NOTIFYFORMAT:
      // With notifyFormat at 0 the message falls through to the default procedure, whose answer
      // depends on the class's character set.
      if (g_parent.notifyFormat != 0) return g_parent.notifyFormat;
      break;
    case WM_COMMAND:
      g_parent.commands.push_back(wParam);
      return 0;
    case WM_VSCROLL:
      g_parent.scrolls.push_back(wParam);
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      g_parent.codes.push_back(header->code);
      if (header->code == LVN_GETDISPINFOW) {
        // The pointer handed back in pszText must stay valid after Answer returns, so the text
        // lives in a static. The next wide request overwrites it.
        static std::u16string kept;
        // For example, dispText "Ωmega" for sub-item 1 gives "Ωmega#1".
        kept = g_parent.dispText + u"#" +
               platform::AnsiToWide(std::to_string(reinterpret_cast<NMLVDISPINFOW*>(lParam)->item.iSubItem));
        reinterpret_cast<NMLVDISPINFOW*>(lParam)->item.pszText = kept.data();
      } else if (header->code == LVN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
        // The text is built in ANSI, so characters outside the code page become '?' (the
        // ansi-parent case expects "?mega#1"). It is then widened and copied into the control's
        // buffer, bounded by cchTextMax.
        std::string text =
            platform::WideToAnsi(g_parent.dispText) + "#" + std::to_string(info->item.iSubItem);
        platform::win::CopyTextOut(platform::AnsiToWide(text), info->item.pszText,
                                   static_cast<std::size_t>(info->item.cchTextMax));
      } else if (header->code == UDN_DELTAPOS) {
        g_parent.upDownNotes.push_back(*reinterpret_cast<NMUPDOWN*>(lParam));
      } else if (header->code == TBN_DROPDOWN) {
        // The drop-down notification is read through the ANSI toolbar structure and only iItem is
        // kept.
        g_parent.dropDownItem = reinterpret_cast<NMTOOLBARA*>(lParam)->iItem;
      } else if (header->code == LVN_DELETEALLITEMS) {
        return g_parent.deleteAllAnswer;
      } else if (header->code == LVN_BEGINLABELEDITW) {
        // The list is asked for its edit window while the begin notification is still being
        // handled, so the test can compare it with what LVM_EDITLABELW returns.
        g_parent.editSeenAtBegin =
            static_cast<HWND>(SendMessageW(header->hwndFrom, LVM_GETEDITCONTROL, 0, 0));
      } else if (header->code == LVN_ENDLABELEDITW) {
        const char16_t* text = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item.pszText;
        // A null pszText marks a cancelled edit and is recorded as "<null>".
        g_parent.endedLabels.push_back(text != nullptr ? std::u16string(text) : u"<null>");
        return g_parent.endLabelAnswer;
      } else if (header->code == LVN_ITEMCHANGED || header->code == LVN_COLUMNCLICK ||
                 header->code == NM_CLICK || header->code == LVN_DELETEITEM) {
        g_parent.listNotes.push_back(*reinterpret_cast<NMLISTVIEW*>(lParam));
      }
      // Only the code in refuse gets 1. LVN_DELETEALLITEMS and LVN_ENDLABELEDITW returned their
      // own answers above.
      return header->code == g_parent.refuse ? 1 : 0;
    }
    default:
      break;
  }
  return unicode ? DefWindowProcW(window, message, wParam, lParam)
                 : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT WideParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return Answer(w, m, wp, lp, true); }
LRESULT AnsiParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return Answer(w, m, wp, lp, false); }

// x goes in the low word and y in the high word, each cut to 16 bits as mouse messages carry them.
LPARAM At(int x, int y) { return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))); }

class CommonControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Resetting the record gives each test fresh logs and default answers.
    g_parent = Parent{};
    InitCommonControls();
    WNDCLASSW wide{};
    wide.lpfnWndProc = WideParentProc;
    // Both classes use instance value 1, which TearDown passes again to unregister them, so SetUp
    // can register them afresh for the next test.
    wide.hInstance = 1;
    wide.lpszClassName = u"CcWideParent";
    RegisterClassW(&wide);
    WNDCLASSA ansi{};
    ansi.lpfnWndProc = AnsiParentProc;
    ansi.hInstance = 1;
    ansi.lpszClassName = "CcAnsiParent";
    RegisterClassA(&ansi);
    // The parent has no WS_VISIBLE; controls are created as its visible children.
    parent_ = CreateWindowExW(0, u"CcWideParent", u"", WS_OVERLAPPED, 0, 0, 400, 300, 0, 0, 1, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    UnregisterClassW(u"CcWideParent", 1);
    UnregisterClassA("CcAnsiParent", 1);
  }
  // Every control sits at 0,0 inside parent_ unless another parent is given, which the mouse
  // coordinates in the tests rely on.
  HWND Make(const char16_t* cls, DWORD style, int width = 300, int height = 200, HWND parent = 0) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height,
                           parent ? parent : parent_, 0, 0, nullptr);
  }
  static void AddColumn(HWND list, const char16_t* text, int width) {
    // Index 99 lies past the last column, so each column is appended: "Date" is column 0 and
    // "Caption" column 1.
    LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, width, const_cast<char16_t*>(text), 0, 0};
    SendMessageW(list, LVM_INSERTCOLUMNW, 99, reinterpret_cast<LPARAM>(&column));
  }
  static int AddItem(HWND list, const char16_t* text, LPARAM param = 0) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // An index far past the end appends the item, and the call returns the index the item got.
    item.iItem = 1 << 20;
    item.pszText = const_cast<char16_t*>(text);
    item.lParam = param;
    return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  }
  static std::u16string TextW(HWND list, int index, int subItem) {
    char16_t buffer[64];
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = buffer;
    item.cchTextMax = 64;
    // The text is built from the character count the message returns, not from a terminator.
    auto length = SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
    return std::u16string(buffer, static_cast<std::size_t>(length));
  }
  static std::string TextA(HWND list, int index, int subItem) {
    char buffer[64];
    LVITEMA item{};
    item.iSubItem = subItem;
    item.pszText = buffer;
    item.cchTextMax = 64;
    auto length = SendMessageA(list, LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
    return std::string(buffer, static_cast<std::size_t>(length));
  }
  static UINT State(HWND list, int index) {
    // The mask limits the answer to the selected and focused bits.
    return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, index, LVIS_SELECTED | LVIS_FOCUSED));
  }
  HWND parent_ = 0;
};

// --- list view ---------------------------------------------------------------------------

TEST_F(CommonControlsTest, ListTextsKeepWideCharactersAndGiveTheirAnsiForms) {
  // Each case adds an item and also sets sub-item 2 to the same text, leaving sub-item 1 unset.
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT);
  ASSERT_NE(list, 0u);
  struct Case {
    std::u16string wide;
    std::string ansi;
  };
  // The Cyrillic word has no form in the 8-bit code page, so each of its three letters becomes
  // '?', while "é" maps to one byte.
  const Case cases[] = {
      {u"plain", "plain"}, {u"caf\u00e9", "caf\xe9"}, {u"\u041c\u0438\u0440", "???"}, {u"", ""}};
  for (const auto& c : cases) {
    int index = AddItem(list, c.wide.c_str());
    LVITEMW sub{};
    sub.iSubItem = 2;
    sub.pszText = const_cast<char16_t*>(c.wide.c_str());
    ASSERT_TRUE(SendMessageW(list, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_EQ(TextW(list, index, 0), c.wide);
    EXPECT_EQ(TextA(list, index, 0), c.ansi);
    EXPECT_EQ(TextW(list, index, 2), c.wide);
    EXPECT_EQ(TextW(list, index, 1), u"");  // a sub-item between set ones is empty
    EXPECT_EQ(TextW(list, index, 7), u"");  // past the last sub-item
  }
  // An ANSI caller's text arrives widened from the code page.
  LVITEMA item{};
  // Item 0 is the "plain" item, which is overwritten with the ANSI text.
  item.mask = LVIF_TEXT;
  item.iItem = 0;
  item.pszText = const_cast<char*>("\x80uro");
  SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(TextW(list, 0, 0), u"\u20acuro");
  // Columns likewise; a text cut to the caller's buffer keeps its terminator.
  AddColumn(list, u"\u65e5\u4ed8 Date", 80);
  char16_t buffer[4];
  // cchTextMax 4 leaves room for three characters plus the terminator, so the text is cut after
  // the space.
  LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 0, buffer, 4, 0};
  ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)));
  EXPECT_EQ(std::u16string(buffer), u"\u65e5\u4ed8 ");
  EXPECT_EQ(column.cx, 80);
  char ansi[16];
  LVCOLUMNA columnA{LVCF_TEXT, 0, 0, ansi, 16, 0};
  SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&columnA));
  // The two CJK characters have no ANSI form and each becomes '?'.
  EXPECT_STREQ(ansi, "?? Date");
  // Column 5 does not exist, so the query fails.
  EXPECT_FALSE(SendMessageW(list, LVM_GETCOLUMNW, 5, reinterpret_cast<LPARAM>(&column)));
}

TEST_F(CommonControlsTest, CallbackTextsAskTheParentInTheFormItTakes) {
  g_parent.dispText = u"\u03a9mega";
  struct Case {
    const char* name;
    LRESULT parentFormat;
    int setUnicode;  // CCM_SETUNICODEFORMAT after creation, -1 for none
    UINT expectedCode;
    std::u16string expectedText;
  };
  // Without CCM_SETUNICODEFORMAT the list follows the parent's WM_NOTIFYFORMAT answer; the third
  // case shows the message overriding an ANSI answer.
  const Case cases[] = {
      {"wide parent", NFR_UNICODE, -1, LVN_GETDISPINFOW, u"\u03a9mega#1"},
      {"ansi parent", NFR_ANSI, -1, LVN_GETDISPINFOA, u"?mega#1"},
      {"ansi parent switched to wide", NFR_ANSI, 1, LVN_GETDISPINFOW, u"\u03a9mega#1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_parent.notifyFormat = c.parentFormat;
    HWND list = Make(WC_LISTVIEWW, LVS_REPORT);
    if (c.setUnicode >= 0) SendMessageW(list, CCM_SETUNICODEFORMAT, static_cast<WPARAM>(c.setUnicode), 0);
    // The format flag is expected to be nonzero exactly when wide display-info requests are
    // expected.
    EXPECT_EQ(SendMessageW(list, CCM_GETUNICODEFORMAT, 0, 0), c.expectedCode == LVN_GETDISPINFOW);
    AddItem(list, u"x");
    LVITEMW sub{};
    sub.iSubItem = 1;
    // LPSTR_TEXTCALLBACKW marks sub-item 1 as a callback text, so reading it sends a display-info
    // request to the parent.
    sub.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
    // Clearing after setup counts only the read's notifications, and exactly one request is
    // expected.
    g_parent.codes.clear();
    EXPECT_EQ(TextW(list, 0, 1), c.expectedText);
    ASSERT_EQ(g_parent.codes.size(), 1u);
    EXPECT_EQ(g_parent.codes[0], c.expectedCode);
    DestroyWindow(list);
  }
}

TEST_F(CommonControlsTest, ListAnsiParentIsAskedInAnsiByDefault) {
  HWND ansiParent = CreateWindowExA(0, "CcAnsiParent", "", WS_OVERLAPPED, 0, 0, 300, 200, 0, 0, 1, nullptr);
  // This parent has notifyFormat 0, so DefWindowProcA answers its WM_NOTIFYFORMAT.
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT, 300, 200, ansiParent);
  EXPECT_EQ(SendMessageW(list, CCM_GETUNICODEFORMAT, 0, 0), 0);
  // Destroying the parent also destroys the list, which is its child.
  DestroyWindow(ansiParent);
}

int CompareByParam(LPARAM a, LPARAM b, LPARAM direction) {
  // Direction scales the sign: 1 sorts item data ascending, -1 descending, and equal data gives 0.
  return static_cast<int>(direction * (a < b ? -1 : a > b ? 1 : 0));
}

HWND g_sortedList = 0;

// Only while four items remain does a call delete item 0, so the first compare deletes and later
// compares see three items.
int CompareAndDelete(LPARAM a, LPARAM b, LPARAM direction) {
  if (SendMessageW(g_sortedList, LVM_GETITEMCOUNT, 0, 0) == 4)
    SendMessageW(g_sortedList, LVM_DELETEITEM, 0, 0);
  return CompareByParam(a, b, direction);
}

TEST_F(CommonControlsTest, SortingOrdersByTheCompareOfTheItemsDataAndKeepsTheirState) {
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT);
  AddItem(list, u"b", 20);
  AddItem(list, u"c", 30);
  AddItem(list, u"a1", 10);
  // Equal data compares as 0, so the sort is expected to keep "a1" before "a2" in both directions.
  AddItem(list, u"a2", 10);  // equal data keeps its order
  LVITEMW selected{};
  selected.state = selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Index 1 holds "c" here, with data 30.
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));  // "c"
  ASSERT_TRUE(SendMessageW(list, LVM_SORTITEMS, 1, reinterpret_cast<LPARAM>(&CompareByParam)));
  std::vector<std::u16string> order;
  for (int i = 0; i < 4; ++i) order.push_back(TextW(list, i, 0));
  EXPECT_EQ(order, (std::vector<std::u16string>{u"a1", u"a2", u"b", u"c"}));
  // "c" sorts last, to index 3, and its selection is expected to move with it.
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 3);
  SendMessageW(list, LVM_SORTITEMS, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&CompareByParam));
  EXPECT_EQ(TextW(list, 0, 0), u"c");
  // Descending gives c, b, a1, a2, since the equal "a1" and "a2" keep their order.
  EXPECT_EQ(TextW(list, 3, 0), u"a2");
  // A compare that deletes an item meanwhile leaves the list as the deletion made it.
  g_sortedList = list;
  SendMessageW(list, LVM_SORTITEMS, 1, reinterpret_cast<LPARAM>(&CompareAndDelete));
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  // Before this sort the order was c, b, a1, a2. Deleting index 0 during the sort leaves b, a1,
  // a2, and "b" first shows the list was not reordered afterwards.
  EXPECT_EQ(TextW(list, 0, 0), u"b");
}

// Sub-items set in any order, again, or as callback texts read back as set, from the
// first one to those past it, and move with their item when the list is sorted.
TEST_F(CommonControlsTest, SubItemTextsStayWithTheirItem) {
  // Callback sub-items read back as "asked#" plus their index.
  g_parent.dispText = u"asked";
  struct Set {
    int subItem;
    const char16_t* text;  // null for a callback text
  };
  struct Case {
    const char* name;
    std::vector<Set> sets;
    std::vector<std::u16string> expected;  // sub-items 1 to 4
  };
  const Case cases[] = {
      {"first only", {{1, u"a"}}, {u"a", u"", u"", u""}},
      {"later first", {{3, u"c"}, {1, u"a"}}, {u"a", u"", u"c", u""}},
      {"set again", {{1, u"a"}, {2, u"b"}, {1, u"x"}, {2, u"y"}}, {u"x", u"y", u"", u""}},
      {"callbacks", {{1, nullptr}, {3, nullptr}, {2, u"b"}}, {u"asked#1", u"b", u"asked#3", u""}},
      {"callback replaced", {{2, nullptr}, {2, u"b"}}, {u"", u"b", u"", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = Make(WC_LISTVIEWW, LVS_REPORT);
    // Data 2 and 1 make the ascending sort swap these two. The sets below target item 0 ("first"),
    // which then sits at index 1.
    AddItem(list, u"first", 2);
    AddItem(list, u"second", 1);
    for (const Set& set : c.sets) {
      LVITEMW sub{};
      sub.iSubItem = set.subItem;
      sub.pszText = set.text != nullptr ? const_cast<char16_t*>(set.text) : LPSTR_TEXTCALLBACKW;
      ASSERT_TRUE(SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub)));
    }
    ASSERT_TRUE(SendMessageW(list, LVM_SORTITEMS, 1, reinterpret_cast<LPARAM>(&CompareByParam)));
    EXPECT_EQ(TextW(list, 0, 0), u"second");
    for (int subItem = 1; subItem <= 4; ++subItem) {
      // Sub-items of the moved item read as set; those of the other item stay empty.
      EXPECT_EQ(TextW(list, 1, subItem), c.expected[static_cast<std::size_t>(subItem) - 1]) << subItem;
      EXPECT_EQ(TextW(list, 0, subItem), u"") << subItem;
    }
    DestroyWindow(list);
  }
}

TEST_F(CommonControlsTest, SelectionStatesFollowTheStyleAndTheParentMayRefuseAChange) {
  // LVS_SINGLESEL allows one selected item, so selecting item 2 below must deselect item 0.
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL);
  for (auto* text : {u"a", u"b", u"c"}) AddItem(list, text);
  LVITEMW select{};
  select.state = select.stateMask = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&select));
  SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&select));
  EXPECT_EQ(State(list, 0), 0u);
  EXPECT_EQ(State(list, 2), LVIS_SELECTED);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // The change of item 0 (deselected) was told before the one of item 2.
  ASSERT_GE(g_parent.listNotes.size(), 3u);
  // The list notes are expected to end with the selection of item 2, after the deselection of item
  // 0.
  auto last = g_parent.listNotes.back();
  EXPECT_EQ(last.iItem, 2);
  EXPECT_EQ(last.uNewState, LVIS_SELECTED);
  EXPECT_EQ(last.uChanged, LVIF_STATE);
  // Returning 1 for LVN_ITEMCHANGING refuses the change, so item 1 stays unselected.
  g_parent.refuse = LVN_ITEMCHANGING;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));
  EXPECT_EQ(State(list, 1), 0u);
  // Index -1 changes every item (allowed again).
  g_parent.refuse = 0;
  HWND multi = Make(WC_LISTVIEWW, LVS_REPORT);
  for (auto* text : {u"a", u"b"}) AddItem(multi, text);
  // An index of -1 applies the state to every item.
  SendMessageW(multi, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&select));
  EXPECT_EQ(SendMessageW(multi, LVM_GETSELECTEDCOUNT, 0, 0), 2);
}

TEST_F(CommonControlsTest, MouseClicksSelectRowsAndHeaderClicksReportTheColumn) {
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL);
  AddColumn(list, u"Date", 120);
  AddColumn(list, u"Caption", 90);
  for (auto* text : {u"a", u"b", u"c"}) AddItem(list, text);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  // Rows start under the header, so header height plus one row height plus 3 falls inside row 1.
  int rowY = platform::win::kListHeaderHeight + platform::win::kListRowHeight + 3;  // row 1
  // Column 0 spans 0 to 120 and column 1 spans 120 to 210, so x 150 is in sub-item 1.
  SendMessageW(list, WM_LBUTTONDOWN, 0, At(150, rowY));
  EXPECT_EQ(State(list, 1), LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(g_parent.codes.back(), NM_CLICK);
  EXPECT_EQ(g_parent.listNotes.back().iItem, 1);
  EXPECT_EQ(g_parent.listNotes.back().iSubItem, 1);
  // Header: the column under the pointer, whatever the rows.
  SendMessageW(list, WM_LBUTTONDOWN, 0, At(130, 5));
  // y 5 is inside the header and x 130 falls in column 1.
  EXPECT_EQ(g_parent.codes.back(), LVN_COLUMNCLICK);
  EXPECT_EQ(g_parent.listNotes.back().iSubItem, 1);
  EXPECT_EQ(State(list, 1), LVIS_SELECTED | LVIS_FOCUSED);  // unchanged by the header
  // Below the last row: nothing selected.
  SendMessageW(list, WM_LBUTTONDOWN, 0, At(20, 150));
  // A click on the empty area below the rows is expected to clear the selection.
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  // Without full-row select only the first column's part of a row is the item.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, 0);
  // Without full-row select, x 150 in column 1 misses the item, so nothing is selected.
  SendMessageW(list, WM_LBUTTONDOWN, 0, At(150, rowY));
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  // A header that is no button reports no click.
  HWND plain = Make(WC_LISTVIEWW, LVS_REPORT | LVS_NOSORTHEADER);
  // With LVS_NOSORTHEADER the header clicks send neither LVN_COLUMNCLICK nor NM_CLICK.
  AddColumn(plain, u"Date", 120);
  g_parent.codes.clear();
  SendMessageW(plain, WM_LBUTTONDOWN, 0, At(10, 5));
  EXPECT_TRUE(g_parent.codes.empty());
}

TEST_F(CommonControlsTest, ArrowKeysMoveTheSelection) {
  // The height fits exactly three rows under the header, which the visibility check below relies
  // on.
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL, 300,
                   platform::win::kListHeaderHeight + 3 * platform::win::kListRowHeight);
  for (int i = 0; i < 10; ++i) AddItem(list, u"row");
  struct Case {
    int key;
    int expected;
  };
  // The first Down, with nothing focused, takes row 0. Down at row 9 stays put, and PageUp from 9
  // moves one page of three rows to 6.
  const Case steps[] = {{VK_DOWN, 0},  {VK_DOWN, 1}, {VK_END, 9}, {VK_DOWN, 9},
                        {VK_PRIOR, 6}, {VK_HOME, 0}, {VK_UP, 0}};
  for (const auto& step : steps) {
    g_parent.codes.clear();
    SendMessageW(list, WM_KEYDOWN, static_cast<WPARAM>(step.key), 0);
    // LVN_KEYDOWN is expected before any other notification the key causes.
    EXPECT_EQ(g_parent.codes.front(), LVN_KEYDOWN);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED | LVNI_FOCUSED),
              step.expected)
        << "key " << step.key;
    int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    // The newly selected row must be scrolled into the three visible rows.
    EXPECT_TRUE(step.expected >= top && step.expected < top + 3) << "row " << step.expected << " visible";
  }
}

TEST_F(CommonControlsTest, TheWheelAndTheScrollBarMoveTheRowsShown) {
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT, 300,
                   platform::win::kListHeaderHeight + 4 * platform::win::kListRowHeight);
  for (int i = 0; i < 20; ++i) AddItem(list, u"row");
  auto top = [&] { return static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0)); };
  // The page is the count of full rows that fit, which the expected tops below use.
  int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(page, 0);
  struct Step {
    UINT message;
    WPARAM wParam;
    int expectedTop;
  };
  // One wheel notch (a negative delta means toward the user) moves 3 rows down; two notches up
  // move 6. SB_BOTTOM puts the last page at the top, at 20 minus page.
  const Step steps[] = {
      {WM_MOUSEWHEEL, MAKELONG(0, static_cast<WORD>(-WHEEL_DELTA)), 3},
      {WM_VSCROLL, SB_LINEDOWN, 4},
      {WM_VSCROLL, SB_PAGEDOWN, 4 + page},
      {WM_VSCROLL, SB_BOTTOM, 20 - page},
      {WM_VSCROLL, SB_LINEDOWN, 20 - page},  // the last page stays full
      {WM_MOUSEWHEEL, MAKELONG(0, static_cast<WORD>(2 * WHEEL_DELTA)), 20 - page - 6},
      {WM_VSCROLL, SB_TOP, 0},
      {WM_VSCROLL, SB_LINEUP, 0},
  };
  for (const auto& step : steps) {
    SendMessageW(list, step.message, step.wParam, 0);
    EXPECT_EQ(top(), step.expectedTop)
        << "message " << step.message << " request " << LOWORD(static_cast<DWORD>(step.wParam));
    // The scroll bar's position must always equal the top index.
    EXPECT_EQ(GetScrollPos(list, SB_VERT), step.expectedTop);
  }
  // Deleting rows pulls the last page back.
  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  // Ten of the twenty rows are deleted from the bottom-scrolled list, leaving ten.
  for (int i = 0; i < 10; ++i) SendMessageW(list, LVM_DELETEITEM, 0, 0);
  // With ten rows left the top is pulled back to 10 minus page, so the last page stays full.
  EXPECT_EQ(top(), 10 - page);
  // With redrawing off the bar waits for the changes to end.
  auto range = [&] {
    // Only the high end of the range matters: it is expected to be the row count minus one.
    int low = 0, high = 0;
    GetScrollRange(list, SB_VERT, &low, &high);
    return high;
  };
  // While redrawing is off, five added rows leave the range at 9, from the ten rows. Turning it
  // back on brings the range to 14 for fifteen rows.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < 5; ++i) AddItem(list, u"more");
  EXPECT_EQ(range(), 9);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(range(), 14);
}

TEST_F(CommonControlsTest, DeletingItemsTellsTheParent) {
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT);
  for (auto* text : {u"a", u"b", u"c"}) AddItem(list, text);
  // Index 1 ("b") goes, so "c" moves up to index 1.
  EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 1, 0));
  // Only two items remain, so index 5 does not exist and the delete fails.
  EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 5, 0));
  EXPECT_EQ(TextW(list, 1, 0), u"c");
  g_parent.listNotes.clear();
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // The two remaining items "a" and "c" each give one LVN_DELETEITEM.
  EXPECT_EQ(g_parent.listNotes.size(), 2u);  // one LVN_DELETEITEM per item
  for (auto* text : {u"a", u"b"}) AddItem(list, text);
  g_parent.listNotes.clear();
  // A TRUE answer to LVN_DELETEALLITEMS is expected to suppress the per-item notifications, though
  // the items are still removed.
  g_parent.deleteAllAnswer = TRUE;  // no notification per item wanted
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_TRUE(g_parent.listNotes.empty());
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(CommonControlsTest, LabelEditsEndWithTheTextOrLeaveTheItemAlone) {
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT | LVS_EDITLABELS);
  AddColumn(list, u"Name", 100);
  AddItem(list, u"old");
  auto edit = [&](const std::u16string& typed, int key) {
    // The lambda returns 0 when the list refuses to start an edit. Otherwise it checks the begin
    // notification saw the same edit window, types, ends the edit with a key, and expects both the
    // edit window and the list's record of it gone.
    auto window = static_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
    if (window == 0) return window;
    EXPECT_EQ(g_parent.editSeenAtBegin, window);  // the parent can reach it as it decides
    EXPECT_EQ(GetFocus(), window);
    SetWindowTextW(window, typed.c_str());
    SendMessageW(window, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
    return window;
  };
  struct Case {
    const char* name;
    std::u16string typed;
    int key;
    LRESULT parentAccepts;
    std::u16string told;
    std::u16string caption;
  };
  // The cases run in order on the same item, so each expected caption depends on the cases before
  // it. The refused case is still told "refused" but keeps "Ωmega".
  const Case cases[] = {
      {"Enter keeps the text", u"\u03a9mega", VK_RETURN, TRUE, u"\u03a9mega", u"\u03a9mega"},
      {"Escape cancels", u"lost", VK_ESCAPE, TRUE, u"<null>", u"\u03a9mega"},
      {"a parent that says no", u"refused", VK_RETURN, FALSE, u"refused", u"\u03a9mega"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_parent.endedLabels.clear();
    g_parent.endLabelAnswer = c.parentAccepts;
    ASSERT_NE(edit(c.typed, c.key), 0u);
    EXPECT_EQ(g_parent.endedLabels, std::vector<std::u16string>{c.told});
    EXPECT_EQ(TextW(list, 0, 0), c.caption);
  }
  // A focus lost ends the edit with its text; a parent may refuse the edit at its start.
  auto window = static_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
  // Moving focus to parent_ ends the edit with the typed text, and the parent's TRUE accepts it.
  g_parent.endLabelAnswer = TRUE;
  SetWindowTextW(window, u"by focus");
  SetFocus(parent_);
  EXPECT_EQ(TextW(list, 0, 0), u"by focus");
  // Refusing LVN_BEGINLABELEDITW makes LVM_EDITLABELW return no edit window.
  g_parent.refuse = LVN_BEGINLABELEDITW;
  EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 0, 0), 0);
  // Lists without editable labels and missing items have none.
  g_parent.refuse = 0;
  // Item 3 does not exist, so no edit starts.
  EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 3, 0), 0);
  HWND plain = Make(WC_LISTVIEWW, LVS_REPORT);
  AddItem(plain, u"x");
  EXPECT_EQ(SendMessageW(plain, LVM_EDITLABELW, 0, 0), 0);
}

TEST_F(CommonControlsTest, VirtualListsFailToBeCreated) {
  // Clearing the error first shows that the failed creation itself set a nonzero error.
  SetLastError(0);
  EXPECT_EQ(Make(WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDATA), 0u);
  EXPECT_NE(GetLastError(), 0u);
  // The size field of 3 does not match the structure, so the call is refused with
  // ERROR_INVALID_PARAMETER.
  INITCOMMONCONTROLSEX wrongSize{3, ICC_LISTVIEW_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// --- tool bar ----------------------------------------------------------------------------

TBBUTTON Button(int command, INT_PTR string, BYTE style = TBSTYLE_BUTTON, BYTE state = TBSTATE_ENABLED) {
  // All other fields stay zero; the string index, style and state come from the caller.
  TBBUTTON button{};
  button.idCommand = command;
  button.iString = string;
  button.fsStyle = style;
  button.fsState = state;
  return button;
}

TEST_F(CommonControlsTest, ToolButtonsTakeWideAndAnsiCaptions) {
  HWND bar = Make(TOOLBARCLASSNAMEW, 0);
  // The wide list holds two null-separated strings with an extra terminator and gets indexes 0 and
  // 1, so the call returns 0. "Save" then gets index 2.
  auto first = SendMessageW(bar, TB_ADDSTRINGW, 0,
                            reinterpret_cast<LPARAM>(u"\u00d6ffnen\0\u0417\u0430\u043a\u0440\0"));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Save\0")), 2);
  // A nonzero wParam names a module whose resources hold the strings, and this call is expected to
  // fail with -1.
  EXPECT_EQ(SendMessageA(bar, TB_ADDSTRINGA, 7, 1), -1);  // strings from a module's resources
  // The separator's string value of -1 means it has no text, so it reads back empty.
  TBBUTTON buttons[] = {Button(10, 0), Button(11, 1), Button(12, 2), Button(13, -1, TBSTYLE_SEP)};
  for (auto& button : buttons) SendMessageW(bar, TB_INSERTBUTTONW, 99, reinterpret_cast<LPARAM>(&button));
  // A string value that is a pointer gives the caption directly instead of an index into the added
  // strings.
  TBBUTTON own = Button(14, reinterpret_cast<INT_PTR>("Fran\xe7"
                                                      "ais"));
  SendMessageA(bar, TB_INSERTBUTTONA, 99, reinterpret_cast<LPARAM>(&own));
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 5);
  struct Case {
    int command;
    std::u16string wide;
    std::string ansi;
  };
  // Wide captions outside the code page come back in ANSI with one '?' per character.
  const Case cases[] = {{10, u"\u00d6ffnen",
                         "\xd6"
                         "ffnen"},
                        {11, u"\u0417\u0430\u043a\u0440", "????"},
                        {12, u"Save", "Save"},
                        {13, u"", ""},
                        {14, u"Fran\u00e7ais",
                         "Fran\xe7"
                         "ais"}};
  for (const auto& c : cases) {
    char16_t wide[32] = {};
    // The text is looked up by command id, and the wide call returns the caption's length.
    EXPECT_EQ(
        SendMessageW(bar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(c.command), reinterpret_cast<LPARAM>(wide)),
        static_cast<LRESULT>(c.wide.size()));
    EXPECT_EQ(std::u16string(wide), c.wide);
    char ansi[32] = {};
    SendMessageA(bar, TB_GETBUTTONTEXTA, static_cast<WPARAM>(c.command), reinterpret_cast<LPARAM>(ansi));
    EXPECT_EQ(std::string(ansi), c.ansi);
  }
  // No button has command 99, so the call returns -1.
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 99, 0), -1);
}

TEST_F(CommonControlsTest, ToolButtonClicksCommandsAndDropDowns) {
  HWND bar = Make(TOOLBARCLASSNAMEW, TBSTYLE_FLAT, 400, 60);
  // Buttons are 50 wide and 40 high, so x 10 hits button 1 and x 60 hits button 2.
  SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELONG(50, 40));
  TBBUTTON buttons[] = {Button(1, -1), Button(2, -1, TBSTYLE_DROPDOWN), Button(3, -1, TBSTYLE_CHECK),
                        Button(4, -1, TBSTYLE_BUTTON, 0)};
  for (auto& button : buttons) SendMessageW(bar, TB_INSERTBUTTONW, 99, reinterpret_cast<LPARAM>(&button));
  auto click = [&](int x) {
    // A click is a press and a release at the same point; the command is expected only when both
    // land on the same button.
    SendMessageW(bar, WM_LBUTTONDOWN, 0, At(x, 10));
    SendMessageW(bar, WM_LBUTTONUP, 0, At(x, 10));
  };
  click(10);
  ASSERT_EQ(g_parent.commands.size(), 1u);
  EXPECT_EQ(g_parent.commands[0], MAKELONG(1, BN_CLICKED));
  // A drop-down button without drawn arrows drops down wherever it is pressed.
  click(60);
  // The drop-down notification replaces the command, so the command count stays at 1.
  EXPECT_EQ(g_parent.dropDownItem, 2);
  EXPECT_EQ(g_parent.commands.size(), 1u);
  // With drawn arrows its main part clicks and its arrow drops down.
  SendMessageW(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  g_parent.dropDownItem = 0;
  click(60);
  EXPECT_EQ(g_parent.commands.back(), MAKELONG(2, BN_CLICKED));
  // Drawn arrows widen button 2 by kDropDownArrowWidth, to span 50 to 100 plus that width. Three
  // pixels before its right edge is on the arrow.
  click(50 + 50 + platform::win::kDropDownArrowWidth - 3);
  EXPECT_EQ(g_parent.dropDownItem, 2);
  // A check button toggles; a disabled button does nothing; a press released
  // elsewhere is no click.
  int checkX = 50 + 50 + platform::win::kDropDownArrowWidth + 10;
  // The check button starts right after the widened button 2, and 10 pixels in is inside it.
  // Clicking it once toggles it to checked.
  click(checkX);
  EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONCHECKED, 3, 0));
  std::size_t before = g_parent.commands.size();
  click(checkX + 50);
  // The release at y 50 is below the 40-high button, so the press yields no click; the disabled
  // button 4 at checkX plus 50 adds no command either.
  SendMessageW(bar, WM_LBUTTONDOWN, 0, At(10, 10));
  SendMessageW(bar, WM_LBUTTONUP, 0, At(10, 50));
  EXPECT_EQ(g_parent.commands.size(), before);
  EXPECT_FALSE(SendMessageW(bar, TB_ISBUTTONENABLED, 4, 0));
  // Once enabled, button 4 sends its command on a click at the same place.
  SendMessageW(bar, TB_ENABLEBUTTON, 4, TRUE);
  click(checkX + 50);
  EXPECT_EQ(g_parent.commands.back(), MAKELONG(4, BN_CLICKED));
}

TEST_F(CommonControlsTest, WrapableToolBarsBreakRowsAtTheirWidth) {
  // 120 pixels fit two 50-wide buttons per row, so five buttons need three rows and button 2
  // starts row 1 at top 30.
  HWND bar = Make(TOOLBARCLASSNAMEW, TBSTYLE_WRAPABLE, 120, 80);
  SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELONG(50, 30));
  for (int i = 0; i < 5; ++i) {
    TBBUTTON button = Button(i, -1);
    SendMessageW(bar, TB_INSERTBUTTONW, 99, reinterpret_cast<LPARAM>(&button));
  }
  RECT rect;
  SendMessageW(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(SendMessageW(bar, TB_GETROWS, 0, 0), 3);
  // Hiding button 0 lets button 2 move up into the first row.
  SendMessageW(bar, TB_HIDEBUTTON, 0, TRUE);
  SendMessageW(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.top, 0);
}

// --- tab control -------------------------------------------------------------------------

TEST_F(CommonControlsTest, TabsChangeByMouseAndKeysUnlessTheParentRefuses) {
  // Each tab goes in at index i and the call returns that index; the first tab inserted becomes
  // the selection.
  HWND tabs = Make(WC_TABCONTROLW, 0);
  const char16_t* captions[] = {u"Personal", u"\u0421\u0432\u044f\u0437\u044c", u"Job"};
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{TCIF_TEXT | TCIF_PARAM, 0, 0, const_cast<char16_t*>(captions[i]), 0, 0, 100 + i};
    EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)),
              i);
  }
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
  char ansi[16];
  TCITEMA itemA{TCIF_TEXT | TCIF_PARAM, 0, 0, ansi, 16, 0, 0};
  SendMessageA(tabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&itemA));
  // The five Cyrillic letters have no ANSI form and each becomes '?'; the item data 101 comes back
  // unchanged.
  EXPECT_STREQ(ansi, "?????");
  EXPECT_EQ(itemA.lParam, 101);
  RECT second;
  ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
  SendMessageW(tabs, WM_LBUTTONDOWN, 0, At(second.left + 3, second.top + 3));
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
  // A click on another tab sends TCN_SELCHANGING before changing and TCN_SELCHANGE after.
  EXPECT_EQ(g_parent.codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  g_parent.codes.clear();
  SendMessageW(tabs, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
  SendMessageW(tabs, WM_KEYDOWN, VK_RIGHT, 0);  // past the last tab: nothing
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
  g_parent.refuse = TCN_SELCHANGING;
  g_parent.codes.clear();
  SendMessageW(tabs, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
  // With TCN_SELCHANGING refused, the key notification is still sent but the selection stays at 2
  // and no TCN_SELCHANGE follows.
  EXPECT_EQ(g_parent.codes, (std::vector<UINT>{TCN_KEYDOWN, TCN_SELCHANGING}));
  // A program's choice is not announced.
  g_parent.codes.clear();
  // TCM_SETCURSEL returns the previous selection, 2, and sends no notification.
  EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 0, 0), 2);
  EXPECT_TRUE(g_parent.codes.empty());
  EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEITEM, 0, 0));
  // The selected tab 0 is deleted and index 0 is again the selection.
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
}

// --- up-down -----------------------------------------------------------------------------

class UpDownTest : public CommonControlsTest {
 protected:
  void SetUp() override {
    CommonControlsTest::SetUp();
    WNDCLASSW text{};
    text.lpfnWndProc = DefWindowProcW;
    text.hInstance = 1;
    text.lpszClassName = u"CcText";
    RegisterClassW(&text);
    // The buddy is a plain window of a DefWindowProcW class, so its text is whatever the up-down
    // or the test sets.
    buddy_ =
        CreateWindowExW(0, u"CcText", u"", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, parent_, 0, 1, nullptr);
    // UDS_SETBUDDYINT writes the position into the buddy's text, UDS_ALIGNRIGHT places the arrows
    // at the buddy's right edge, and UDS_ARROWKEYS lets the buddy's up and down keys step.
    upDown_ = CreateWindowExW(0, UPDOWN_CLASSW, u"",
                              WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0,
                              16, 20, parent_, 0, 0, nullptr);
    SendMessageW(upDown_, UDM_SETBUDDY, buddy_, 0);
    // The low word is the upper limit and the high word the lower one, so the range is 5 to 50.
    SendMessageW(upDown_, UDM_SETRANGE, 0, MAKELONG(50, 5));
    SendMessageW(upDown_, UDM_SETPOS, 0, MAKELONG(8, 0));
  }
  void TearDown() override {
    DestroyWindow(upDown_);
    DestroyWindow(buddy_);
    CommonControlsTest::TearDown();
    UnregisterClassW(u"CcText", 1);
  }
  std::u16string BuddyText() {
    char16_t text[32] = {};
    GetWindowTextW(buddy_, text, 32);
    return text;
  }
  int Position() {
    // The low word is read as a signed short so that negative positions keep their sign.
    return static_cast<short>(LOWORD(static_cast<DWORD>(SendMessageW(upDown_, UDM_GETPOS, 0, 0))));
  }
  void ClickArrow(bool up) {
    // The control is 20 high, so y 2 is on the up arrow and y 18 on the down arrow.
    SendMessageW(upDown_, WM_LBUTTONDOWN, 0, At(5, up ? 2 : 18));
    SendMessageW(upDown_, WM_LBUTTONUP, 0, At(5, up ? 2 : 18));
  }
  HWND buddy_ = 0, upDown_ = 0;
};

TEST_F(UpDownTest, AssociatedTextShowsThePositionAndSitsBesideTheArrows) {
  EXPECT_EQ(BuddyText(), u"8");
  EXPECT_EQ(SendMessageW(upDown_, UDM_GETRANGE, 0, 0), MAKELONG(50, 5));
  RECT buddy, arrows;
  GetWindowRect(buddy_, &buddy);
  GetWindowRect(upDown_, &arrows);
  // Aligning the 16-wide arrows to the right shrinks the 60-wide buddy to 44.
  EXPECT_EQ(buddy.right - buddy.left, 44);
  EXPECT_EQ(arrows.left, buddy.right);
  // A position outside the range is held at its edge.
  SendMessageW(upDown_, UDM_SETPOS, 0, MAKELONG(70, 0));
  // 70 lies above the upper limit, so the position is held at 50.
  EXPECT_EQ(BuddyText(), u"50");
}

TEST_F(UpDownTest, ArrowsStepWithinTheRangeAndTellTheParent) {
  ClickArrow(true);
  EXPECT_EQ(Position(), 9);
  EXPECT_EQ(BuddyText(), u"9");
  ASSERT_EQ(g_parent.upDownNotes.size(), 1u);
  // iPos is the position before the step and iDelta the requested change.
  EXPECT_EQ(g_parent.upDownNotes[0].iPos, 8);
  EXPECT_EQ(g_parent.upDownNotes[0].iDelta, 1);
  // The parent also gets WM_VSCROLL with the new position in the high word, first as a thumb
  // position and then as an end of scrolling.
  EXPECT_EQ(g_parent.scrolls,
            (std::vector<WPARAM>{MAKELONG(SB_THUMBPOSITION, 9), MAKELONG(SB_ENDSCROLL, 9)}));
  // Typed text is taken up by the next step; the lower end holds.
  SetWindowTextW(buddy_, u"6");
  // The typed 6 becomes the base of the next step: four down steps reach 5 and then hold there at
  // the lower limit.
  for (int i = 0; i < 4; ++i) ClickArrow(false);
  EXPECT_EQ(Position(), 5);
  // The buddy's own arrow keys step too.
  SendMessageW(buddy_, WM_KEYDOWN, VK_UP, 0);
  // From 5, the buddy's up key steps to 6 and updates the text.
  EXPECT_EQ(BuddyText(), u"6");
  // The parent may refuse a step.
  g_parent.refuse = UDN_DELTAPOS;
  // A refused UDN_DELTAPOS leaves the position at 6.
  ClickArrow(true);
  EXPECT_EQ(Position(), 6);
}

TEST_F(UpDownTest, TextThatIsNoPositionIsReportedAndThousandsAreGrouped) {
  struct Case {
    std::u16string text;
    bool error;
    int position;
  };
  const Case cases[] = {
      {u"12", false, 12}, {u"abc", true, 12}, {u"", true, 12}, {u"51", true, 12}, {u"-", true, 12}};
  for (const auto& c : cases) {
    SetWindowTextW(buddy_, c.text.c_str());
    auto answer = static_cast<DWORD>(SendMessageW(upDown_, UDM_GETPOS, 0, 0));
    EXPECT_EQ(HIWORD(answer) != 0, c.error) << "text " << platform::WideToAnsi(c.text);
    EXPECT_EQ(LOWORD(answer), c.position);
  }
  // The 32-bit range allows values past 16 bits, which are shown with commas between groups of
  // three digits.
  SendMessageW(upDown_, UDM_SETRANGE32, -2000000, 2000000);
  const std::pair<int, std::u16string> shown[] = {
      {999, u"999"}, {-1000, u"-1,000"}, {123456, u"123,456"}, {-1234567, u"-1,234,567"}, {12345, u"12,345"}};
  for (const auto& [position, text] : shown) {
    SendMessageW(upDown_, UDM_SETPOS32, 0, position);
    EXPECT_EQ(BuddyText(), text) << position;
  }
  BOOL error = TRUE;
  // The grouped text "12,345" is read back as 12345, and the error flag is cleared.
  EXPECT_EQ(SendMessageW(upDown_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 12345);
  EXPECT_FALSE(error);
  // Destroying the up-down takes its hook off the buddy, whose keys then do nothing.
  DestroyWindow(upDown_);
  // Zeroing the handle keeps TearDown from destroying the up-down a second time.
  upDown_ = 0;
  SendMessageW(buddy_, WM_KEYDOWN, VK_UP, 0);
  // With the up-down gone, the buddy's up key leaves its text unchanged.
  EXPECT_EQ(BuddyText(), u"12,345");
}

}  // namespace

}  // namespace common_controls_test
