/*
 * Checks how the toolbar menu becomes text and reaches the host: the caption escaping rule, the
 * full menu's layout, the single line shown before the first-run wizard or while locked, and the
 * background refresh. The fixture gives each test empty global bookmark, history and password
 * lists, with the first run done and the data unlocked, so the full menu is built. TearDown waits
 * for any refresh still running before it removes the host and frees the lists. That way no
 * refresh from one test reads lists being freed or reaches the next test's host. MenusGiven reads
 * the host's recorded calls to see which menus a refresh delivered.
 */
#include "formfill/toolbar_menu.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "data/app_services.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "formfill/app_menus.h"
#include "platform/base/text.h"
#include "platform/com/class_table.h"
#include "platform/host/host_stand_in.h"
#include "tests/data/recording_app_services.h"

namespace toolbar_menu_test {

namespace {

// Converts to UTF-8 so that gtest prints readable text when a comparison fails.
std::string U8(const std::u16string& text) { return platform::WideToUtf8(text); }

// The table pins the escaping rule. Each '=' becomes '-', a caption that is only "=" or "-"
// becomes " --", and CR and LF each become a space. A caption starting with '+', '<', '{' or '$',
// or holding a colon further in, gets one leading ':', while those signs later in a caption stay.
// Newlines are replaced before the start is checked, so "\n+" gives " +" with no colon.
TEST(MenuCaptionEscape, Table) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"Plain", u"Plain"},
      {u"a=b", u"a-b"},
      {u"=", u" --"},
      {u"-", u" --"},
      {u"+Plus", u":+Plus"},
      {u"<Less", u":<Less"},
      {u"{Brace", u":{Brace"},
      {u"$Dollar", u":$Dollar"},
      {u"Time: 10", u":Time: 10"},
      {u":Lead", u":Lead"},
      {u"x+y<z{$", u"x+y<z{$"},
      {u"two\r\nlines", u"two  lines"},
      {u"\n+", u" +"},
      {u"a\r=null\r\n$", u"a -null  $"},
      {u"", u""},
  };
  // Each case runs twice: into an empty string, and appended after "+a=b:". That prefix must come
  // out unchanged, which shows the rule looks only at the appended caption and never rewrites text
  // already in the buffer.
  for (const Case& c : cases) {
    std::u16string alone;
    AppendEscapedMenuCaption(alone, c.in);
    EXPECT_EQ(U8(alone), U8(c.out)) << U8(c.in);
    // Written after a line's start, which stays as it was.
    std::u16string line = u"+a=b:";
    AppendEscapedMenuCaption(line, c.in);
    EXPECT_EQ(U8(line), U8(u"+a=b:" + c.out)) << U8(c.in);
  }
}

class ToolbarMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BookmarkList = std::make_unique<TBookmarkItems>();
    HistoryList = std::make_unique<THistoryItems>();
    PasswordList = std::make_unique<TPasswordItems>();
    FirstRunCompleted = true;
    services_.unlocked = true;
  }
  void TearDown() override {
    EXPECT_TRUE(WaitToolbarMenuRefresh(10000));
    if (platform::host::HostInstalled()) platform::host::UninstallHost();
    BookmarkList.reset();
    HistoryList.reset();
    PasswordList.reset();
    FirstRunCompleted = false;
    StandaloneMode = false;
  }
  // Adds a captioned bookmark to the global list, which owns it; callers that may race a refresh
  // hold DataLock around this.
  TDataItem* Bookmark(const std::u16string& caption) {
    TDataItem* item = BookmarkList->Add(std::make_unique<TBookmarkItem>(BookmarkList.get()));
    item->SetCaption(caption);
    return item;
  }
  // The menu texts the host was given, oldest first.
  static std::vector<std::u16string> MenusGiven() {
    std::vector<std::u16string> menus;
    for (const platform::host::HostCall& call : platform::host::HostCalls()) {
      // Only calls made through this slot carry a menu; each must have four arguments, with the
      // menu text last.
      if (call.Slot != 31) continue;
      EXPECT_EQ(call.Args.size(), 4u);
      EXPECT_EQ(U8(call.Args[0]), "PELLIX");
      EXPECT_EQ(U8(call.Args[1]), "0");
      EXPECT_EQ(U8(call.Args[2]), "PELLIX");
      menus.push_back(call.Args.back());
    }
    return menus;
  }

  RecordingAppServices services_;
};

// The bookmark's caption combines a leading '+', CR LF, '$' and '=', so the escaping is seen
// inside the whole menu as ":+Evil  $-x". In the expected start, "+" opens a submenu, "<" closes
// it and "-" is a separator. Each item is caption=command, and the bookmark's commands end in its
// MenuItemId.
TEST_F(ToolbarMenuTest, SerializedMenuShape) {
  TDataItem* evil = Bookmark(u"+Evil\r\n$=x");
  // With the password list gone, the Recent Passwords submenu gets no entries and is written as a
  // leaf with command null, as checked below.
  PasswordList.reset();
  const std::string text = U8(SerializeMenu());
  const std::string id = std::to_string(MenuItemId(evil));
  const std::string expectedStart =
      "$\r\n"
      "+Form Bookmarks\r\n"
      "+:+Evil  $-x\r\n"
      "Open without Submit=FormFill_" +
      id +
      "\r\n"
      "Open with Submit=FormFillSubmit_" +
      id +
      "\r\n"
      "Open without Filling=FormNoFill_" +
      id +
      "\r\n"
      "-\r\n"
      "{Lock Bookmark to Vault...=null\r\n"
      "Delete Bookmark=BookmarkDelete_" +
      id +
      "\r\n"
      "Edit Bookmark...=BookmarkEdit_" +
      id +
      "\r\n"
      "<\r\n"
      "-\r\n"
      "Create New Bookmark...=BookmarkCreate_0\r\n"
      "Browse Bookmarks...=BookmarksManage_0\r\n"
      "<\r\n";
  EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
  // A submenu that stayed empty is a leaf; the identity line holds a colon after its start.
  EXPECT_NE(text.find("\r\nRecent Passwords=null\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n{:Active Identity:  (empty)=null\r\n"), std::string::npos) << text;
  // The tray line depends on state this test does not set, so either ending is accepted.
  EXPECT_TRUE(text.ends_with("Logout=Logoff_0\r\nHide Tray Icon=HideTray_0\r\n") ||
              text.ends_with("Logout=Logoff_0\r\nShow Tray Icon=ShowTray_0\r\n"))
      << text;
}

// Before the wizard the menu is the same single line whatever the lock. After the wizard, a locked
// store gives only Login, and with both set the full menu comes back.
TEST_F(ToolbarMenuTest, LockedAndBeforeTheWizardOnlyOneLine) {
  struct Case {
    bool firstRun, unlocked;
    std::string text;
  } cases[] = {{false, true, "Start After Install Wizard=AfterInstall"},
               {false, false, "Start After Install Wizard=AfterInstall"},
               {true, false, "Login=Login"}};
  for (const Case& c : cases) {
    FirstRunCompleted = c.firstRun;
    services_.unlocked = c.unlocked;
    EXPECT_EQ(U8(ToolbarMenuText()), c.text);
  }
  FirstRunCompleted = true;
  services_.unlocked = true;
  EXPECT_TRUE(U8(ToolbarMenuText()).starts_with("$\r\n+Form Bookmarks\r\n"));
}

TEST_F(ToolbarMenuTest, RefreshHandsTheLatestMenuToTheHost) {
  StartToolbarMenuRefresh();  // no host: ends quietly
  ASSERT_TRUE(WaitToolbarMenuRefresh(10000));
  ASSERT_TRUE(platform::host::InstallHost());
  platform::host::ClearHostCalls();
  // Twenty bookmarks are added, each followed by a refresh request. Each is added under DataLock
  // because a refresh started by the previous round may be reading the list.
  for (int i = 0; i < 20; ++i) {
    {
      std::scoped_lock hold(DataLock);
      Bookmark(u"Mark" + platform::AnsiToWide(std::to_string(i)));
    }
    StartToolbarMenuRefresh();
  }
  ASSERT_TRUE(WaitToolbarMenuRefresh(10000));
  std::vector<std::u16string> menus = MenusGiven();
  ASSERT_FALSE(menus.empty());
  // Requests that arrive while a refresh runs may be merged, so the host sees between one and
  // twenty menus.
  EXPECT_LE(menus.size(), 20u);
  // The last request is never dropped: the host ends with the menu of all twenty.
  EXPECT_EQ(menus.back(), SerializeMenu());
  EXPECT_NE(U8(menus.back()).find("+Mark19\r\n"), std::string::npos);

  platform::host::ClearHostCalls();
  // In standalone mode a refresh request starts nothing, and the host is given no menu.
  StandaloneMode = true;
  StartToolbarMenuRefresh();
  EXPECT_FALSE(ToolbarMenuRefreshRunning());
  EXPECT_TRUE(MenusGiven().empty());
}

}  // namespace

}  // namespace toolbar_menu_test
