// The ignore list window, opened through the launcher and worked with the mouse.
#include "app/bookmarks/ignore_list_form.h"

#include <gtest/gtest.h>

#include "app/main_window/main_form.h"
#include "app/shell_windows.h"
#include "platform/base/clock.h"
#include "platform/win/common_controls.h"

namespace ignore_list_form_test {

namespace {

using namespace shell_test;
namespace boxes = platform::message_box_driver;

// Returns a y coordinate inside list row `row`: past the header, then `row` rows down, plus 3
// pixels so the click lands inside the row and not on its top edge. RowY(0) is the first row and
// RowY(1) the second.
int RowY(int row) { return platform::win::kListHeaderHeight + platform::win::kListRowHeight * row + 3; }

// Each test works through the one launcher_ held here, so Open and a later ShowIgnoreList in the
// same test reach the same slot. Click, Screen, Picture, IgnoreList and app_ come from
// ShellWindowsTest.
class IgnoreListFormTest : public ShellWindowsTest {
 protected:
  // An entry added on a day of its own (the list puts every new entry on top).
  void AddOn(double day, const std::u16string& caption, const std::u16string& url, int kind) {
    // Gives each entry its own tick count and date. The day is cut to a whole number for the
    // ticks, so 46010.5 gives 5000 + 46010 * 10 = 465100 ticks, with the date 46010.5.
    platform::test_clock::Freeze(5000 + static_cast<ULONGLONG>(day) * 10, day);
    // Because ASSERT_TRUE is inside a void helper, a failed Add returns only from AddOn, and gtest
    // still marks the test as failed.
    ASSERT_TRUE(IgnoreList->Add(caption, url, kind, u"f1", u"login"));
  }

  // Uses EXPECT rather than ASSERT, so a failed show still returns whatever the IgnoreList slot
  // holds. Tests that go on to use the form check it with ASSERT_NE first.
  TIgnoreListForm* Open() {
    EXPECT_TRUE(launcher_.ShowIgnoreList(0));
    return SlotForm<TIgnoreListForm>(launcher_, TDialogSlot::IgnoreList);
  }

  // Collects the first column of each row in the order the list shows them, so comparing the
  // result checks the sort order.
  std::vector<std::u16string> Captions(TIgnoreListForm& form) {
    std::vector<std::u16string> captions;
    TUniListItems& rows = form.ListViewIgnore->Items();
    for (int i = 0; i < rows.Count(); ++i) captions.push_back(rows.Item(i)->SubItems().Get(0));
    return captions;
  }

  TDialogLauncher launcher_;
};

// Entries added on different days list the newest first, whatever column is clicked;
// texts stay wide.
TEST_F(IgnoreListFormTest, TheNewestEntryComesFirstWhateverColumnIsClicked) {
  // The entries are added with their days out of order (10, 30, 20), so the order of adding
  // differs from the order of dates. Newest first must give News (…30), Shop (…20), Mail (…10).
  AddOn(46010.5, u"Mail \u65e5\u672c", u"https://mail.example/login", kIgnoreForm);
  AddOn(46030.5, u"News", u"https://news.example/", kIgnoreSite);
  AddOn(46020.5, u"Shop", u"https://shop.example/cart", kIgnorePage);
  TIgnoreListForm* form = Open();
  ASSERT_NE(form, nullptr);
  const std::vector<std::u16string> newestFirst{u"News", u"Shop", u"Mail \u65e5\u672c"};
  EXPECT_EQ(Captions(*form), newestFirst);
  TUniListItem* first = form->ListViewIgnore->Items().Item(0);
  // Column 1 holds the kind as text. Column 2 holds only the host of the URL, without the scheme
  // or the path.
  EXPECT_EQ(first->SubItems().Get(1), u"All forms on this domain");
  EXPECT_EQ(first->SubItems().Get(2), u"news.example");
  EXPECT_EQ(form->ListViewIgnore->Items().Item(1)->SubItems().Get(1), u"All forms on this page");
  EXPECT_EQ(form->ListViewIgnore->Items().Item(2)->SubItems().Get(1), u"One form only");
  // y 5 lies in the header row; each x hits a different column header, and none of them may change
  // the order.
  for (int x : {20, 150, 250, 380}) {
    Click(*form->ListViewIgnore, x, 5);
    EXPECT_EQ(Captions(*form), newestFirst) << "header clicked at " << x;
  }
  // A second ShowIgnoreList while the window is open must not add a form to the screen.
  const int forms = Screen().FormCount();
  EXPECT_TRUE(launcher_.ShowIgnoreList(0));
  EXPECT_EQ(Screen().FormCount(), forms) << "the open window comes to the front";
}

// Delete works on the selected row. The first try is answered No and keeps both entries; the
// second is answered Yes and removes the row.
TEST_F(IgnoreListFormTest, DeleteRecordAsksAndSaves) {
  AddOn(46010.5, u"Mail", u"https://mail.example/login", kIgnoreForm);
  AddOn(46020.5, u"Shop", u"https://shop.example/cart", kIgnorePage);
  TIgnoreListForm* form = Open();
  TUniListView& rows = *form->ListViewIgnore;
  EXPECT_FALSE(form->deleteRecordItem->Enabled()) << "no row selected";
  // Row 1 is Mail, because Shop, the newer entry, is on top.
  Click(rows, 20, RowY(1));
  // The answer is queued before the menu pick shows the message box.
  boxes::Answer(IDNO);
  // Picks item 0 of the popup menu that the right-click opens; this test treats that item as
  // Delete.
  input::RightClickAndPick(rows.Handle(), 20, RowY(1), {0});
  input::RunPending();
  EXPECT_EQ(IgnoreList->Items().size(), 2u);
  platform::test_clock::Advance(1000);
  boxes::Answer(IDYES);
  input::RightClickAndPick(rows.Handle(), 20, RowY(1), {0});
  input::RunPending();
  // One box is shown per try, so index 1 is the box answered Yes.
  ASSERT_EQ(boxes::Shown().size(), 2u);
  EXPECT_EQ(boxes::Shown()[1].Text, u"Are you sure you want to delete this record from the Ignore List?");
  EXPECT_EQ(boxes::Shown()[1].Caption, u"Pellix - Ignore List");
  EXPECT_EQ(boxes::Shown()[1].Type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  ASSERT_EQ(IgnoreList->Items().size(), 1u);
  EXPECT_EQ(IgnoreList->Items()[0].Caption, u"Shop");
  EXPECT_EQ(Captions(*form), std::vector<std::u16string>{u"Shop"});
  // A fresh list loaded from the file shows that the deletion was saved, not only made in memory.
  TIgnoreList saved;
  ASSERT_TRUE(saved.LoadFromFile());
  ASSERT_EQ(saved.Items().size(), 1u);
  EXPECT_EQ(saved.Items()[0].Caption, u"Shop");
}

TEST_F(IgnoreListFormTest, ClearListEmptiesAndTurnsItselfOff) {
  AddOn(46010.5, u"Mail", u"https://mail.example/login", kIgnoreForm);
  AddOn(46020.5, u"Shop", u"https://shop.example/cart", kIgnorePage);
  TIgnoreListForm* form = Open();
  EXPECT_TRUE(form->btnClearList->Enabled());
  // The Yes answer is queued before the click, so the confirmation box is answered at once.
  boxes::Answer(IDYES);
  Click(*form->btnClearList);
  ASSERT_EQ(boxes::Shown().size(), 1u);
  EXPECT_EQ(boxes::Shown()[0].Text, u"Do you really want to delete all record from Ignore List?");
  EXPECT_TRUE(IgnoreList->Items().empty());
  EXPECT_EQ(form->ListViewIgnore->Items().Count(), 0);
  // With no entries left, the button and both menu items turn themselves off.
  EXPECT_FALSE(form->btnClearList->Enabled());
  EXPECT_FALSE(form->clearListItem->Enabled());
  EXPECT_FALSE(form->deleteRecordItem->Enabled());
  TIgnoreList saved;
  ASSERT_TRUE(saved.LoadFromFile());
  EXPECT_TRUE(saved.Items().empty());
  // Its own save is no change made elsewhere.
  platform::test_clock::Advance(2000);
  app_.ProcessMessages();
  // Still one box: no "Data has been changed" error followed the window's own save.
  EXPECT_EQ(boxes::Shown().size(), 1u);
}

// An entry added elsewhere (the bookmark form's Cancel menu) while the window is open
// is noticed the next time the window is activated, and the rows reload.
TEST_F(IgnoreListFormTest, AnEntryAddedElsewhereReloadsOnTheNextActivation) {
  AddOn(46010.5, u"Mail", u"https://mail.example/login", kIgnoreForm);
  TIgnoreListForm* form = Open();
  // While the window stays active and nothing changes, idle time shows no message.
  platform::test_clock::Advance(1000);
  app_.ProcessMessages();
  EXPECT_TRUE(boxes::Shown().empty());
  // A second form takes the activation away, so the later change is made while the window is
  // inactive.
  TForm other(nullptr);
  other.Show();
  input::RunPending();
  platform::test_clock::Advance(50);
  // Adds the entry straight to the global list, as the bookmark form's Cancel menu would.
  ASSERT_TRUE(IgnoreList->Add(u"Shop", u"https://shop.example/cart", kIgnorePage, u"", u""));
  platform::test_clock::Advance(1000);
  app_.ProcessMessages();
  EXPECT_TRUE(boxes::Shown().empty()) << "not activated since";
  // Clicks below the only row, which activates the window without selecting anything.
  Click(*form->ListViewIgnore, 20, RowY(5));
  platform::test_clock::Advance(1000);
  app_.ProcessMessages();
  // Exactly one box follows the activation: an error box, after which the list has been reloaded
  // to two rows.
  ASSERT_EQ(boxes::Shown().size(), 1u);
  EXPECT_EQ(boxes::Shown()[0].Text, u"Data has been changed. Your Ignore List needs to reload all data.");
  EXPECT_EQ(boxes::Shown()[0].Type & MB_ICONERROR, MB_ICONERROR);
  EXPECT_EQ(form->ListViewIgnore->Items().Count(), 2);
}

// Made larger from outside, the window lays itself out: the list grows into the new
// room, Clear List keeps its corner and Close keeps to the bottom right.
TEST_F(IgnoreListFormTest, SizedFromOutsideTheListGrowsAndTheButtonsFollow) {
  TIgnoreListForm* form = Open();
  ASSERT_NE(form, nullptr);
  // The bounds are taken before the resize, so the later checks compare against them.
  const RECT list = form->ListViewIgnore->BoundsRect(), clear = form->btnClearList->BoundsRect();
  const int closeRightGap = form->Width() - (form->BtnClose->Left() + form->BtnClose->Width());
  // Grows the window by 200 by 100 pixels from outside the form's own code.
  MoveWindow(form->Handle(), 0, 0, form->Width() + 200, form->Height() + 100, TRUE);
  EXPECT_EQ(form->ListViewIgnore->Width(), list.right - list.left + 200);
  EXPECT_EQ(form->ListViewIgnore->Height(), list.bottom - list.top + 100);
  EXPECT_EQ(form->btnClearList->Left(), clear.left);
  EXPECT_EQ(form->Width() - (form->BtnClose->Left() + form->BtnClose->Width()), closeRightGap);
  RECT close{};
  GetWindowRect(form->BtnClose->Handle(), &close);
  RECT window{};
  GetWindowRect(form->Handle(), &window);
  // Worked out as 34 - 4 - 25 = 5 pixels between the bottom of Close and the bottom of the window.
  EXPECT_EQ(window.bottom - close.bottom, 34 - 4 - 25);  // the 34-pixel button panel, Close 4 below its top
}

// Renders three kinds of entry, one caption with a non-ASCII sign, and compares the window with
// ignore_list.png.
TEST_F(IgnoreListFormTest, Picture) {
  AddOn(46010.5, u"Mail", u"https://mail.example/login", kIgnoreForm);
  AddOn(46020.5, u"Shop \u20ac", u"https://shop.example/cart", kIgnorePage);
  AddOn(46030.5, u"News", u"https://news.example/", kIgnoreSite);
  TIgnoreListForm* form = Open();
  EXPECT_EQ(Picture(*form, "ignore_list.png"), "");
}

}  // namespace

namespace {

// The menu commands of the running program open the windows through the program's own
// launcher.
TEST_F(UserListsTest, TheProgramsMenuCommandsOpenTheListAndPasswordWindows) {
  // Uses a launcher and a main form of its own instead of the fixture's launcher_.
  TDialogLauncher launcher;
  TMainForm main(launcher);
  struct Case {
    int command;
    TDialogSlot slot;
  };
  // Each menu command number is paired with the slot it must open. After all three, the launcher
  // must report no unavailable window.
  for (const Case& c : {Case{16, TDialogSlot::IgnoreList}, Case{27, TDialogSlot::PasswordGenerator},
                        Case{29, TDialogSlot::PasswordHistory}}) {
    TMenuRequest request;
    request.Command = c.command;
    main.Dispatcher().Dispatch(request);
    EXPECT_TRUE(launcher.IsOpen(c.slot)) << "command " << c.command;
  }
  EXPECT_EQ(launcher.Unavailable(), 0);
}

}  // namespace

}  // namespace ignore_list_form_test
