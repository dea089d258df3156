/*
 * Exercises the class library's list view, tool bar, page control and up-down by sending window
 * messages straight to their windows and comparing what the windows report with the objects' own
 * state. The fixture builds a 400x300 form with a window, and Make creates each control owned and
 * parented by that form. List checks read texts back through LVM_GETITEMTEXTA and compare them
 * with the captions the items hold. The last test checks that a popup menu freed during static
 * destruction lets the process end normally.
 */
#include "platform/classlib/com_ctrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/forms.h"
#include "platform/win/keyboard.h"
#include "platform/win/menus.h"

namespace com_ctrls_test {

namespace {

// The window's own visible flag (the form itself is not shown).
bool Shown(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// Packs x into the low word and y into the high word, as mouse messages expect.
LPARAM At(int x, int y) { return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))); }

// A windowed control whose window keeps a text (an edit stands in for it).
class TextBox : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string ClassName() const override { return "TTextBox"; }
};

class ComCtrlsTest : public testing::Test {
 protected:
  // The form's window is made at once, so controls parented to it can get windows as soon as they
  // need them.
  void SetUp() override {
    app_ = new TApplication(nullptr);
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBounds(0, 0, 400, 300);
    form_->HandleNeeded();
  }
  void TearDown() override {
    // The menu driver is cleared first, and the form is freed before the application.
    platform::menu_driver::Clear();
    form_.reset();
    delete app_;
  }
  template <typename T>
  T* Make() {
    // Owner and parent are both the form, so the form frees the control.
    auto* control = new T(form_.get());
    control->SetParent(form_.get());
    return control;
  }
  TListView* MakeList() {
    auto* list = Make<TListView>();
    list->SetBounds(0, 0, 300, 200);
    list->SetViewStyle(TViewStyle::vsReport);
    list->Columns().Add()->SetCaption("Date");
    // The first column is 120 pixels wide, so a click at x = 130 falls into the column with index
    // 1.
    list->Columns().Items(0)->SetWidth(120);
    list->Columns().Add()->SetCaption("Caption");
    return list;
  }
  // Asks the window rather than the item. Sub-item 0 is the caption and sub-item n is SubItems
  // entry n - 1; the text is cut to 63 characters.
  static std::string WindowText(TListView* list, int index, int subItem) {
    char buffer[64] = {};
    LVITEMA item{};
    item.iSubItem = subItem;
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageA(list->Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // Reads captions from the class library's items, not from the window.
  static std::vector<std::string> Captions(TListView* list) {
    std::vector<std::string> captions;
    for (int i = 0; i < list->Items().Count(); ++i) captions.push_back(list->Items().Item(i)->Caption());
    return captions;
  }
  TApplication* app_ = nullptr;
  std::unique_ptr<TForm> form_;
};

// --- list view ---------------------------------------------------------------------------

TEST_F(ComCtrlsTest, ItemTextsReachTheWindowThroughItsQuestions) {
  TListView* list = MakeList();
  TListItem* item = list->Items().Add();
  item->SetCaption("first");
  item->SubItems().Add("a");
  item->SubItems().Add("b");
  EXPECT_EQ(WindowText(list, 0, 0), "first");
  EXPECT_EQ(WindowText(list, 0, 2), "b");
  // Sub-items moved by an insertion or a deletion show in their new places.
  item->SubItems().Insert(0, "z");
  EXPECT_EQ(WindowText(list, 0, 1), "z");
  EXPECT_EQ(WindowText(list, 0, 3), "b");
  item->SubItems().Delete(0);
  EXPECT_EQ(WindowText(list, 0, 1), "a");
  EXPECT_EQ(WindowText(list, 0, 3), "");
  // Both deleting a sub-item past the end and asking for an item past the end throw.
  EXPECT_THROW(item->SubItems().Delete(5), EStringListError);
  // Column captions reach the window.
  char column[16] = {};
  // Fields in order: mask, fmt, cx, pszText, cchTextMax, iSubItem.
  LVCOLUMNA record{LVCF_TEXT, 0, 0, column, 16, 0};
  SendMessageA(list->Handle(), LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&record));
  EXPECT_STREQ(column, "Caption");
  EXPECT_THROW(list->Items().Item(3), EListError);
}

// Captions set while the items are being updated tell the window nothing at once; the
// window still shows each item's latest caption, during the update and after it.
TEST_F(ComCtrlsTest, CaptionsSetInAnUpdateShowAsTheLatest) {
  TListView* list = MakeList();
  TListItem* kept = list->Items().Add();
  kept->SetCaption("before");
  list->Items().BeginUpdate();
  kept->SetCaption("during");
  TListItem* added = list->Items().Add();
  added->SetCaption("new");
  added->SetCaption("newer");
  added->SubItems().Add("sub");
  // Even inside the update, the window already answers with the latest caption.
  EXPECT_EQ(WindowText(list, 0, 0), "during");
  list->Items().EndUpdate();
  EXPECT_EQ(WindowText(list, 0, 0), "during");
  EXPECT_EQ(WindowText(list, 1, 0), "newer");
  EXPECT_EQ(WindowText(list, 1, 1), "sub");
  kept->SetCaption("after");
  EXPECT_EQ(WindowText(list, 0, 0), "after");
}

TEST_F(ComCtrlsTest, ItemsSortedByDataStayInTheCompareOrderAndAColumnClickSortsAgain) {
  TListView* list = MakeList();
  // Newest first, whatever the column (the ignore list's rule).
  list->OnCompare = [](TObject*, TListItem* a, TListItem* b, int, int& compare) {
    // Data points at one of the longs in dates, and the larger value ranks first.
    long x = *static_cast<long*>(a->Data()), y = *static_cast<long*>(b->Data());
    compare = x > y ? -1 : x < y ? 1 : 0;
  };
  // With stData, each Add keeps the list in OnCompare order: adding 20240101, 20250101, 20230101
  // yields 2025, 2024, 2023.
  list->SetSortType(TSortType::stData);
  long dates[] = {20240101, 20250101, 20230101};
  for (long& date : dates) {
    TListItem* item = list->Items().Add();
    item->SetCaption(std::to_string(date));
    item->SetData(&date);
  }
  EXPECT_EQ(Captions(list), (std::vector<std::string>{"20250101", "20240101", "20230101"}));
  std::vector<int> clicked;
  list->OnColumnClick = [&](TObject*, TListColumn* column) {
    clicked.push_back(column->Index());
    list->AlphaSort();
  };
  // The item holds a pointer, so its key turns into 20260101 without the list knowing. After the
  // click re-sorts, that item leads while its caption is still "20230101".
  dates[2] = 20260101;  // changed behind the list: a click sorts again
  SendMessageA(list->Handle(), WM_LBUTTONDOWN, 0, At(130, 5));
  EXPECT_EQ(clicked, std::vector<int>{1});
  EXPECT_EQ(Captions(list).front(), "20230101");
}

TEST_F(ComCtrlsTest, SelectionChangesAreReportedAndItemsLiveWithTheirWindowItems) {
  TListView* list = MakeList();
  list->SetRowSelect(true);
  for (const char* text : {"a", "b", "c"}) list->AddItem(text, nullptr);
  std::vector<std::string> changes;
  list->OnChange = [&](TObject*, TListItem* item, TItemChange change) {
    if (change == TItemChange::ctState) changes.push_back(item->Caption());
  };
  // One header plus one row plus 2 pixels lands on the second row, "b".
  SendMessageA(list->Handle(), WM_LBUTTONDOWN, 0,
               At(150, platform::win::kListHeaderHeight + platform::win::kListRowHeight + 2));
  ASSERT_NE(list->Selected(), nullptr);
  EXPECT_EQ(list->Selected()->Caption(), "b");
  // Only ctState changes are logged, and the click must produce exactly one, for "b".
  EXPECT_EQ(changes, std::vector<std::string>{"b"});
  EXPECT_TRUE(list->Items().Item(1)->Focused());
  // Deleting through the window frees the item; the others keep their places.
  list->Items().Item(0)->Delete();
  EXPECT_EQ(Captions(list), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(list->Items().Item(1)->Index(), 1);
  // A window made again keeps items, order, texts and selection.
  list->Items().Item(1)->SubItems().Add("sub");
  // Making the window again must keep items, texts and the selection.
  list->RecreateWnd();
  EXPECT_EQ(Captions(list), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(WindowText(list, 1, 1), "sub");
  EXPECT_EQ(list->Selected()->Caption(), "b");
  list->Items().Clear();
  EXPECT_EQ(list->Items().Count(), 0);
  EXPECT_EQ(list->Selected(), nullptr);
}

// An item keeps its place however the window's items move, even by messages another
// part of the program sends straight to the window: its sub-item lands in its own row.
TEST_F(ComCtrlsTest, ItemsFollowTheirPlaceWhenTheWindowsItemsMove) {
  TListView* list = MakeList();
  for (const char* text : {"a", "b", "c", "d"}) list->AddItem(text, nullptr);
  TListItem* c = list->Items().Item(2);
  struct Move {
    const char* what;
    std::function<void(HWND)> send;
    int place;
  };
  const PFNLVCOMPARE newestFirst = [](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); };
  // Deleting item 0 moves c from 2 to 1, and inserting at 0 moves it back to 2. For the sort, the
  // expected place is 1.
  const std::vector<Move> moves = {
      {"a deletion before it", [](HWND w) { SendMessageA(w, LVM_DELETEITEM, 0, 0); }, 1},
      {"an insertion before it",
       [](HWND w) {
         LVITEMA record{};
         record.mask = LVIF_TEXT;
         record.pszText = const_cast<char*>("new");
         SendMessageA(w, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&record));
       },
       2},
      {"a sort", [&](HWND w) { SendMessageA(w, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(newestFirst)); },
       1},
  };
  // After each move, c's index must match the expected place, and the sub-item added next must
  // show in that row. Its column equals the new sub-item count: after the deletion, count 1 means
  // row 1, column 1.
  for (const Move& move : moves) {
    SCOPED_TRACE(move.what);
    ASSERT_GE(c->Index(), 0);
    move.send(list->Handle());
    EXPECT_EQ(c->Index(), move.place);
    c->SubItems().Add(move.what);
    EXPECT_EQ(WindowText(list, move.place, static_cast<int>(c->SubItems().Count())), move.what);
  }
}

// Add puts the item last, also when the window is made again for it.
TEST_F(ComCtrlsTest, AddedItemsComeLastEvenIntoAWindowMadeAgain) {
  TListView* list = MakeList();
  for (const char* text : {"a", "b"}) list->AddItem(text, nullptr);
  // Adding while the list has no window must still put the item last once the window is made
  // again.
  list->DestroyHandle();
  list->Items().Add()->SetCaption("c");
  EXPECT_EQ(Captions(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ComCtrlsTest, CaptionsAreEditedInPlaceUnlessRefused) {
  TListView* list = MakeList();
  TListItem* item = list->Items().Add();
  item->SetCaption("old");
  // Returns false when EditCaption refuses. Otherwise it types into the edit control the list
  // reports and sends the given key to it.
  auto edit = [&](const char* typed, int key) {
    if (!item->EditCaption()) return false;
    EXPECT_TRUE(list->IsEditing());
    auto window = static_cast<HWND>(SendMessageA(list->Handle(), LVM_GETEDITCONTROL, 0, 0));
    SetWindowTextA(window, typed);
    SendMessageA(window, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    return true;
  };
  ASSERT_TRUE(edit("new", VK_RETURN));
  EXPECT_EQ(item->Caption(), "new");
  EXPECT_FALSE(list->IsEditing());
  // Escape drops the typed text, so the caption stays "new".
  ASSERT_TRUE(edit("dropped", VK_ESCAPE));
  EXPECT_EQ(item->Caption(), "new");
  // OnEdited may change the accepted text, and the window must show the changed text too.
  list->OnEdited = [](TObject*, TListItem*, std::string& text) { text += "!"; };
  ASSERT_TRUE(edit("changed", VK_RETURN));
  EXPECT_EQ(item->Caption(), "changed!");
  EXPECT_EQ(WindowText(list, 0, 0), "changed!");
  // When OnEditing refuses, no edit starts and the caption stays as it was.
  list->OnEditing = [](TObject*, TListItem*, bool& allow) { allow = false; };
  EXPECT_FALSE(item->EditCaption());
  EXPECT_EQ(item->Caption(), "changed!");
}

// --- tool bar ----------------------------------------------------------------------------

TEST_F(ComCtrlsTest, ToolButtonsClickAndDropTheirMenusDown) {
  auto* bar = Make<TToolBar>();
  bar->SetBounds(0, 0, 400, 60);
  bar->SetButtonWidth(60);
  bar->SetButtonHeight(40);
  bar->SetShowCaptions(true);
  TPopupMenu menu(nullptr);
  TMenuItem first(nullptr), second(nullptr);
  first.SetCaption("Open with Submit");
  second.SetCaption("Open without Submit");
  menu.Items()->Add(&first);
  menu.Items()->Add(&second);
  std::vector<std::string> log;
  second.OnClick = [&](TObject*) { log.push_back("menu"); };
  // Buttons are added in order: the drop-down button, the separator, then Edit, which is why
  // Edit's rectangle is asked for with index 2.
  auto* open = new TToolButton(form_.get());
  open->SetCaption("Open");
  open->SetStyle(TToolButtonStyle::tbsDropDown);
  open->DropdownMenu = &menu;
  open->OnClick = [&](TObject*) { log.push_back("open"); };
  open->SetParent(bar);
  auto* sep = new TToolButton(form_.get());
  sep->SetStyle(TToolButtonStyle::tbsSeparator);
  sep->SetParent(bar);
  auto* edit = new TToolButton(form_.get());
  edit->SetCaption("Edit");
  edit->OnClick = [&](TObject*) { log.push_back("edit"); };
  edit->SetParent(bar);
  HWND window = bar->Handle();
  char text[16] = {};
  // Buttons are looked up by their command ID here and by position in TB_GETITEMRECT.
  SendMessageA(window, TB_GETBUTTONTEXTA, static_cast<WPARAM>(edit->Command()),
               reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Edit");
  // A click is a press and a release at the same point, 10 pixels down.
  auto click = [&](int x) {
    SendMessageA(window, WM_LBUTTONDOWN, 0, At(x, 10));
    SendMessageA(window, WM_LBUTTONUP, 0, At(x, 10));
  };
  // x = 10 lies on the drop-down button's 60-pixel body, so OnClick runs.
  click(10);
  // Pick({1}) comes before the arrow click, and the "menu" entry the log expects comes from the
  // second item, at index 1.
  platform::menu_driver::Pick({1});
  // The arrow follows the 60-pixel body, and this point lies 2 pixels inside its right edge.
  click(60 + platform::win::kDropDownArrowWidth - 2);  // the arrow
  RECT editRect;
  SendMessageA(window, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&editRect));
  click(editRect.left + 5);
  EXPECT_EQ(log, (std::vector<std::string>{"open", "menu", "edit"}));
  // A disabled button is not clicked; a caption change shows.
  edit->SetEnabled(false);
  // The disabled button adds nothing to the log.
  click(editRect.left + 5);
  EXPECT_EQ(log.size(), 3u);
  edit->SetCaption("Change");
  SendMessageA(window, TB_GETBUTTONTEXTA, static_cast<WPARAM>(edit->Command()),
               reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Change");
}

// --- page control ------------------------------------------------------------------------

TEST_F(ComCtrlsTest, PagesSwitchByTheirTabsUnlessTheControlRefuses) {
  auto* pages = Make<TPageControl>();
  pages->SetBounds(0, 0, 300, 200);
  std::vector<TTabSheet*> sheets;
  for (const char* caption : {"Personal", "Job"}) {
    auto* sheet = new TTabSheet(form_.get());
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
    sheets.push_back(sheet);
  }
  HWND window = pages->Handle();
  // The first sheet attached becomes the active page, and its window is visible.
  EXPECT_EQ(pages->ActivePage(), sheets[0]);
  EXPECT_TRUE(Shown(sheets[0]->Handle()));
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  RECT tab;
  SendMessageA(window, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
  // Presses just inside the second tab's rectangle.
  SendMessageA(window, WM_LBUTTONDOWN, 0, At(tab.left + 2, tab.top + 2));
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(Shown(sheets[0]->Handle()));
  EXPECT_TRUE(Shown(sheets[1]->Handle()));
  RECT sheetRect, pageRect;
  GetWindowRect(sheets[1]->Handle(), &sheetRect);
  GetWindowRect(window, &pageRect);
  EXPECT_GT(sheetRect.top, pageRect.top + platform::win::kTabHeight);  // below the tabs
  pages->OnChanging = [](TObject*, bool& allow) { allow = false; };
  // The left arrow would move back to the first sheet, but OnChanging refuses.
  SendMessageA(window, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
  sheets[0]->SetCaption("Private");
  char text[16] = {};
  // Fields in order: mask, dwState, dwStateMask, pszText, cchTextMax, iImage, lParam.
  TCITEMA item{TCIF_TEXT, 0, 0, text, 16, 0, 0};
  SendMessageA(window, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, "Private");
}

// --- up-down -----------------------------------------------------------------------------

TEST_F(ComCtrlsTest, UpDownKeepsItsAssociatedTextInRange) {
  auto* text = Make<TextBox>();
  text->SetBounds(10, 10, 60, 20);
  auto* upDown = Make<TUpDown>();
  upDown->SetMin(5);
  upDown->SetMax(50);
  upDown->SetPosition(8);
  upDown->SetAssociate(text);
  // Linking writes the current position into the associated control's text.
  EXPECT_EQ(text->Text(), "8");
  std::vector<TUDBtnType> clicks;
  upDown->OnClick = [&](TObject*, TUDBtnType button) { clicks.push_back(button); };
  // A press near the top-left corner counts as the up half: the position goes from 8 to 9,
  // reported as btNext.
  SendMessageA(upDown->Handle(), WM_LBUTTONDOWN, 0, At(3, 2));
  EXPECT_EQ(upDown->Position(), 9);
  EXPECT_EQ(text->Text(), "9");
  text->SetText("x9");  // not a number: the last valid position stays
  EXPECT_EQ(upDown->Position(), 9);
  text->SetText("50");
  // The position is taken from the text "50", which is already the maximum, so it stays at 50.
  SendMessageA(upDown->Handle(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(upDown->Position(), 50);
  SendMessageA(upDown->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(upDown->Position(), 49);
  // Three presses were sent, but only two clicks are expected.
  EXPECT_EQ(clicks, (std::vector<TUDBtnType>{TUDBtnType::btNext, TUDBtnType::btPrev}));
  upDown->OnChanging = [](TObject*, bool& allow) { allow = false; };
  SendMessageA(upDown->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(upDown->Position(), 49);
  // An up-down cannot be its own associate.
  EXPECT_THROW(upDown->SetAssociate(upDown), EInvalidOperation);
  // The associated control going away leaves the up-down alone.
  delete text;
  EXPECT_EQ(upDown->Associate(), nullptr);
  // The window's buddy is cleared as well.
  EXPECT_EQ(SendMessageA(upDown->Handle(), UDM_GETBUDDY, 0, 0), 0);
}

// A popup menu freed after the class library's list of them, as a static one is at
// process end, leaves the program without touching the freed list.
TEST(PopupMenuLifetime, AMenuFreedAfterTheListAtExitEndsCleanly) {
  // Runs in a child process. The static is created on the first pass, and exit frees it during
  // static destruction. Exit code 0 is required, so a crash at that point fails the test.
  EXPECT_EXIT(
      {
        static std::unique_ptr<TPopupMenu> late;
        late = std::make_unique<TPopupMenu>(nullptr);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace com_ctrls_test
