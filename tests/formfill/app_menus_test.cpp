/*
 * Tests the menu layer: the command table that ties names, numbers and toolbar slots together,
 * caption shortening, the main menu that BuildMainMenu builds from the bookmark, history, password
 * and identity globals, and the password-field context menu. The fixture sets those globals in
 * SetUp and clears them in TearDown, with the clock frozen and the C locale, so each test starts
 * from one active identity and empty lists. Menus are compared as text: Dump walks the tree,
 * clicks each item that has a handler and records the command the events object received. Item ids
 * in those commands are replaced by captions, so the dumps do not depend on the ids handed out.
 */
#include "formfill/app_menus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "common/test_env.h"
#include "data/app_services.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace app_menus_test {

namespace {

// Thursday 10 December 2026, noon.
double Today() {
  // Fields in SYSTEMTIME order: year, month, day of week (4 is Thursday), day, hour, minute,
  // second, millisecond.
  SYSTEMTIME st{2026, 12, 4, 10, 12, 0, 0, 0};
  // The tests step back whole days by subtracting 1 from this value and parts of a day by
  // fractions, e.g. today - 0.1 stays on the same day and today - 1 is yesterday.
  return platform::EncodeDateTime(st);
}

// Commands whose Tag is a data item: the dump shows the item's caption instead of the id.
const std::set<int> kItemCommands = {1, 2, 3, 5, 6, 7, 8, 11, 12, 13, 28};

// Every test reads and writes the same globals the menu builder uses, so SetUp and TearDown must
// leave them in a known state.
class AppMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // History groups are named by dates in the user's locale: the dumps are those of "C".
    setenv("LC_ALL", "C", 1);
    // With time stopped at Today(), the day groups of the history menu and their date captions
    // come out the same on every run.
    platform::test_clock::Freeze(0, Today());
    BookmarkList = std::make_unique<TBookmarkItems>();
    HistoryList = std::make_unique<THistoryItems>();
    PasswordList = std::make_unique<TPasswordItems>();
    Identities = std::make_unique<TIdentities>();
    // An identity line is a name, then '=', then its number. With number 1 active, the menus show
    // "Active Identity: Home".
    Identities->Lines.Add(u"Home=1");
    ActiveIdentityNo = u"1";
    MenuSettings = TMenuSettings{};
    // With the tray icon shown, the main menu ends with "Hide Tray Icon".
    // TrayMenuLeavesOutPageCommandsAndSpecialModesAddExit turns it off to get "Show Tray Icon".
    TrayIconShown = true;
  }
  // The mode flags are cleared here as well as the lists, because single tests switch them on and
  // a flag left set would change the next menu built.
  void TearDown() override {
    BookmarkList.reset();
    HistoryList.reset();
    PasswordList.reset();
    Identities.reset();
    ActiveIdentityNo.clear();
    StandaloneMode = false;
    InprocHostMode = false;
    platform::test_clock::Release();
    unsetenv("LC_ALL");
  }

  // The list takes ownership through the unique_ptr. The returned pointer is only good while the
  // item stays in that list.
  template <typename Item>
  static TDataItem* Add(TDataItems& list, const std::u16string& caption, double date = 0) {
    TDataItem* item = list.Add(std::make_unique<Item>(&list));
    item->SetCaption(caption);
    item->Date = date;
    return item;
  }
  // Folder is an index into BookmarkList->Strings, and -1 puts the bookmark at the top level.
  // BookmarksInFoldersAndOutOfRange shows that an index past the last folder also lands at the top
  // level.
  TDataItem* Bookmark(const std::u16string& caption, int folder = -1, double date = 0) {
    TDataItem* item = Add<TBookmarkItem>(*BookmarkList, caption, date);
    item->IntValue = folder;
    return item;
  }

  // One line per item: indent, caption, flags ([x] disabled, [b] bold, [iN] image) and
  // the command text a click gives.
  std::string Dump(TMenuItem& parent, int depth = 0) {
    std::string out;
    for (int i = 0; i < parent.Count(); ++i) {
      TMenuItem* item = parent.Items(i);
      out += std::string(depth * 2, ' ') + platform::WideToUtf8(MenuItemCaption(item));
      if (!item->Enabled()) out += " [x]";
      if (item->Default()) out += " [b]";
      if (item->ImageIndex() >= 0) out += " [i" + std::to_string(item->ImageIndex()) + "]";
      // The command is cleared before each click, so an item whose click records nothing dumps as
      // " = " with no text.
      if (item->OnClick) {
        events_.Command.clear();
        item->OnClick(item);
        std::string command = platform::WideToUtf8(events_.Command);
        // Command texts have the form Name_tag. The part before the first '_' is mapped back to
        // its number. With no '_', find gives npos and substr keeps the whole text.
        const int number = CommandIdFromName(events_.Command.substr(0, events_.Command.find(u'_')));
        // For commands that take a data item, the tag is a menu item id. FindMenuItem turns it
        // back into the item so that "FormFill_<id>" dumps as "FormFill_Mail", or as "FormFill_?"
        // when the id no longer resolves.
        if (kItemCommands.count(number) != 0) {
          TDataItem* target = FindMenuItem(static_cast<std::int32_t>(item->Tag));
          command = command.substr(0, command.find('_')) + "_" +
                    (target ? platform::WideToUtf8(target->Caption()) : "?");
        }
        out += " = " + command;
      }
      // Each sub-menu level is indented two more spaces. Separators dump as lines that read "-".
      out += "\n" + Dump(*item, depth + 1);
    }
    return out;
  }
  // pageCommands true gives the floating button's menu, with commands for the current page. False
  // gives the tray menu, which leaves them out.
  std::string Build(bool pageCommands) {
    BuildMainMenu(events_, menu_, pageCommands);
    return Dump(*menu_.Items());
  }
  // The dump of one top-level menu.
  std::string Top(bool pageCommands, int index) {
    // The whole menu is rebuilt on each call, so a Top after a data change shows the change.
    BuildMainMenu(events_, menu_, pageCommands);
    return Dump(*menu_.Items()->Items(index));
  }

  // Records the text of the last command a clicked item sent. Dump reads and clears it around each
  // click.
  TToolbarMenuEvents events_;
  TUniPopupMenu menu_{nullptr};
};

// Name lookup ignores case ("exit" finds 48) but must match the whole name: a prefix ("FormFil"),
// a suffix ("FormFill_12"), the empty name and unknown names all give 0.
TEST(CommandTable, NamesAndNumbers) {
  struct Case {
    std::u16string name;
    int number;
  } cases[] = {{u"formfill", 1},    {u"FORMFILLSUBMIT", 2}, {u"Exit", 48}, {u"exit", 48},
               {u"Settings", 37},   {u"HideTray", 47},      {u"", 0},      {u"FormFil", 0},
               {u"FormFill_12", 0}, {u"Nothing", 0}};
  for (const Case& c : cases) EXPECT_EQ(CommandIdFromName(c.name), c.number) << platform::WideToUtf8(c.name);
  // Maps each toolbar slot to its command number. Only the ends of the checked runs are pinned:
  // slot 0 gives 1, slot 29 gives 30, slot 30 gives 37, slot 33 gives 44, slot 36 gives 48.
  int slots[TMenuEvents::kCount];
  for (int s = 0; s < TMenuEvents::kCount; ++s) slots[s] = CommandOfSlot(s);
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(slots[29], 30);
  EXPECT_EQ(slots[30], 37);
  EXPECT_EQ(slots[33], 44);
  EXPECT_EQ(slots[36], 48);
  // Slots outside the table, one past the last checked slot and -1, give 0 rather than reading
  // past it.
  EXPECT_EQ(CommandOfSlot(37), 0);
  EXPECT_EQ(CommandOfSlot(-1), 0);
}

// Stored settings and the host toolbar keep the numbers and host names: written out
// here by hand, so that a change to the command list shows.
TEST(CommandTable, EveryCommandKeepsItsNumberAndHostName) {
  struct Case {
    int number;
    TMenuCommand command;
    std::u16string_view hostName;
  } cases[] = {{1, mcFormFill, u"FormFill"},
               {2, mcFormFillSubmit, u"FormFillSubmit"},
               {3, mcFormNoFill, u"FormNoFill"},
               {4, mcFillOpenForm, u"FillOpenForm"},
               {5, mcBookmarkVault, u"BookmarkVault"},
               {6, mcBookmarkUnvault, u"BookmarkUnvault"},
               {7, mcBookmarkDelete, u"BookmarkDelete"},
               {8, mcBookmarkEdit, u"BookmarkEdit"},
               {9, mcBookmarkCreate, u"BookmarkCreate"},
               {10, mcBookmarksManage, u"BookmarksManage"},
               {11, mcHistAsBookmark, u"HistAsBookmark"},
               {12, mcHistDelete, u"HistDelete"},
               {13, mcHistEdit, u"HistEdit"},
               {14, mcHistoryClear, u"HistoryClear"},
               {15, mcHistoryManage, u"HistoryManage"},
               {16, mcIgnoreList, u"IgnoreList"},
               {17, mcVaultCreate, u"VaultCreate"},
               {18, mcVaultBrowse, u"VaultBrowse"},
               {19, mcVaultNotes, u"VaultNotes"},
               {20, mcVaultAddNote, u"VaultAddNote"},
               {21, mcVaultSettings, u"VaultSettings"},
               {22, mcVaultActivate, u"VaultActivate"},
               {23, mcIdentityCreate, u"IdentityCreate"},
               {24, mcIdentityEdit, u"IdentityEdit"},
               {25, mcIdentitySettings, u"IdentitySettings"},
               {26, mcIdentityActivate, u"IdentityActivate"},
               {27, mcPasswordsGenerate, u"PasswordsGenerate"},
               {28, mcPasswordsEdit, u"PasswordsEdit"},
               {29, mcPasswordsBrowse, u"PasswordsBrowse"},
               {30, mcPasswordsClear, u"PasswordsClear"},
               {31, mcSettingsSecurity, u"SettingsSecurity"},
               {32, mcSettingsMasterPwd, u"SettingsMasterPwd"},
               {33, mcHostIdentityAdd, u""},
               {34, mcHostIdentityEdit, u""},
               {35, mcHostIdentityActivate, u""},
               {36, mcHostIdentityDelete, u""},
               {37, mcSettings, u"Settings"},
               {38, mcHelp, u"Help"},
               {39, mcAbout, u"About"},
               {40, mcFillByBody, u""},
               {41, mcGeneratorByBody, u""},
               {42, mcBookmarkPage, u""},
               {43, mcLogin, u"Login"},
               {44, mcLogoff, u"Logoff"},
               {45, mcAfterInstall, u"AfterInstall"},
               {46, mcShowTray, u"ShowTray"},
               {47, mcHideTray, u"HideTray"},
               {48, mcExit, u"Exit"}};
  // One case per number from 1 to 48, so a command added to the list without a case here fails
  // this count.
  ASSERT_EQ(std::size(cases), 48u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(static_cast<int>(c.command), c.number);
    // CommandNames is indexed by number. Commands the host toolbar does not name have an empty
    // entry.
    EXPECT_EQ(CommandNames[c.number], c.hostName);
    // The names without a number are never found, also not through the empty name.
    EXPECT_EQ(CommandIdFromName(c.hostName), c.hostName.empty() ? 0 : c.number);
  }
  // The list itself names each number once, and nothing beyond them.
  std::set<int> listed;
  int lines = 0;
// Redefines the list's entry macro so that including the list turns each entry into one insert and
// one count. Equal counts of lines and distinct numbers mean no number appears twice.
#define PELLIX_COMMAND(Name, Number, HostName, TakesItem) \
  listed.insert(Number);                                  \
  ++lines;
#include "formfill/menu_commands.def"
  EXPECT_EQ(lines, 48);
  EXPECT_EQ(listed.size(), 48u);
  // 49 is the 48 numbers plus entry 0, which stays empty so that 0 can mean "no command".
  EXPECT_EQ(kCommandCount, 49);
  EXPECT_TRUE(CommandNames[0].empty());
}

TEST(CommandTable, ItemCommandsAndCommandsNotBuiltYet) {
  // Runs up to kCommandCount inclusive, so the number one past the list is also checked to answer
  // false to both questions.
  for (int number = 0; number <= kCommandCount; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(CommandTakesItem(number), kItemCommands.count(number) != 0);
    // Commands 5, 6 and 17 to 22 are the ones reported as not built yet. The menus show the vault
    // lock entries among them as disabled.
    EXPECT_EQ(CommandComingSoon(number), number == 5 || number == 6 || (number >= 17 && number <= 22));
  }
}

// Up to 42 characters a caption is kept whole. At 43 it becomes the first 40 plus "...". A caption
// that is empty or only spaces becomes " (empty)", while spaces around text are kept.
TEST(CutCaptionTest, Lengths) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{std::u16string(42, u'a'), std::u16string(42, u'a')},
               {std::u16string(41, u'a'), std::u16string(41, u'a')},
               {std::u16string(43, u'a'), std::u16string(40, u'a') + u"..."},
               {u"", u" (empty)"},
               {u"   ", u" (empty)"},
               {u" x ", u" x "}};
  for (const Case& c : cases) EXPECT_EQ(CutCaption(c.in), c.out) << platform::WideToUtf8(c.in);
}

TEST_F(AppMenusTest, EmptyDataFloatingButtonMenu) {
  // With no password list at all, "Recent Passwords" is still built but stays empty. It does not
  // get the "No Password Used Yet" line that an empty selection gives.
  PasswordList.reset();
  EXPECT_EQ(Build(true),
            "Form Bookmarks\n"
            "  No Form Bookmarked Yet [x]\n"
            "  -\n"
            "  Create New Bookmark... = BookmarkCreate_0\n"
            "Form History\n"
            "  Form History is Empty [x]\n"
            "  -\n"
            "  Ignore List... = IgnoreList_0\n"
            "Identity\n"
            "  Active Identity: Home [x]\n"
            "  -\n"
            "  Fill Forms on Current Page Using This Identity Data = FillOpenForm_0\n"
            "  Edit Identity... = IdentityEdit_0\n"
            "  Identity Settings... = IdentitySettings_0\n"
            "  -\n"
            "  Create New Identity... = IdentityCreate_0\n"
            "Passwords\n"
            "  Generate a Password... = PasswordsGenerate_0\n"
            "  Recent Passwords\n"
            "  -\n"
            "  Browse Password History... = PasswordsBrowse_0\n"
            "-\n"
            "Settings... = Settings_0\n"
            "Help = Help_0\n"
            "About = About_0\n"
            "-\n"
            "Logout = Logoff_0\n"
            "Hide Tray Icon = HideTray_0\n");
}

// StandaloneMode adds a separator and Exit after the tray line. With the tray icon hidden, that
// line reads "Show Tray Icon".
TEST_F(AppMenusTest, TrayMenuLeavesOutPageCommandsAndSpecialModesAddExit) {
  TrayIconShown = false;
  StandaloneMode = true;
  const std::string tray = Build(false);
  EXPECT_EQ(tray.find("Create New Bookmark"), std::string::npos);
  EXPECT_EQ(tray.find("Fill Forms on Current Page"), std::string::npos);
  EXPECT_NE(tray.find("Show Tray Icon = ShowTray_0\n-\nExit = Exit_0\n"), std::string::npos) << tray;
}

// Three folders, one of which ("Empty") gets no bookmark and is left out. Folders come first in
// folder order, then top-level bookmarks in list order.
TEST_F(AppMenusTest, BookmarksInFoldersAndOutOfRange) {
  BookmarkList->Strings.Add(u"Work");
  BookmarkList->Strings.Add(u"Empty");
  BookmarkList->Strings.Add(u"Shop");
  Bookmark(u"Mail", 0);
  Bookmark(u"Loose", -1);
  // A nonzero VaultID changes the image from 1 to 0 and offers "Remove Bookmark from Vault"
  // instead of "Lock". Folder 3 is past the last folder, so the bookmark shows at the top level.
  Bookmark(u"Beyond", 3)->VaultID = 2;
  Bookmark(u"Store", 2);
  // A SiteDefault bookmark is never listed.
  Bookmark(u"Hidden", 0)->SiteDefault = true;
  EXPECT_EQ(Top(false, 0),
            "Work\n"
            "  Mail [i1]\n"
            "    Open without Submit = FormFill_Mail\n"
            "    Open with Submit = FormFillSubmit_Mail\n"
            "    Open without Filling = FormNoFill_Mail\n"
            "    -\n"
            "    Lock Bookmark to Vault... [x] = BookmarkVault_Mail\n"
            "    Delete Bookmark = BookmarkDelete_Mail\n"
            "    Edit Bookmark... = BookmarkEdit_Mail\n"
            "Shop\n"
            "  Store [i1]\n"
            "    Open without Submit = FormFill_Store\n"
            "    Open with Submit = FormFillSubmit_Store\n"
            "    Open without Filling = FormNoFill_Store\n"
            "    -\n"
            "    Lock Bookmark to Vault... [x] = BookmarkVault_Store\n"
            "    Delete Bookmark = BookmarkDelete_Store\n"
            "    Edit Bookmark... = BookmarkEdit_Store\n"
            "Loose [i1]\n"
            "  Open without Submit = FormFill_Loose\n"
            "  Open with Submit = FormFillSubmit_Loose\n"
            "  Open without Filling = FormNoFill_Loose\n"
            "  -\n"
            "  Lock Bookmark to Vault... [x] = BookmarkVault_Loose\n"
            "  Delete Bookmark = BookmarkDelete_Loose\n"
            "  Edit Bookmark... = BookmarkEdit_Loose\n"
            "Beyond [i0]\n"
            "  Open without Submit = FormFill_Beyond\n"
            "  Open with Submit = FormFillSubmit_Beyond\n"
            "  Open without Filling = FormNoFill_Beyond\n"
            "  -\n"
            "  Remove Bookmark from Vault... [x] = BookmarkUnvault_Beyond\n"
            "  Delete Bookmark = BookmarkDelete_Beyond\n"
            "  Edit Bookmark... = BookmarkEdit_Beyond\n"
            "-\n"
            "Browse Bookmarks... = BookmarksManage_0\n");
}

// The top-level shape of the history menu: entries of today, one separator, day groups
// for the last week, one shared "Older" group; bookmarks merged by date.
TEST_F(AppMenusTest, HistoryGroupsByDay) {
  const double today = Today();
  // Thirty days keeps Old2 (20 days back) and drops TooOld (31 days back).
  MenuSettings.HistoryDays = 30;
  // Clearing two days back keeps the bookmark BeforeClear (2.5 days old) out of the merged list.
  // History entries older than that, such as Monday (3 days), still show.
  MenuSettings.ClearHistory = today - 2;
  Add<TFormItem>(*HistoryList, u"Now", today);
  Add<TFormItem>(*HistoryList, u"Morning", today - 0.1);
  Add<TFormItem>(*HistoryList, u"Yday", today - 1);
  Add<TFormItem>(*HistoryList, u"Monday", today - 3);
  Add<TFormItem>(*HistoryList, u"Monday2", today - 3.2);
  Add<TFormItem>(*HistoryList, u"Old1", today - 9);
  Add<TFormItem>(*HistoryList, u"Old2", today - 20);
  Add<TFormItem>(*HistoryList, u"TooOld", today - 31);
  // A SiteDefault history entry is left out even when it is dated today.
  Add<TFormItem>(*HistoryList, u"Default", today)->SiteDefault = true;
  // Dated 0.05 days back, between Now and Morning. It is merged in that order, without the bold
  // and "(Not Saved)" of history entries.
  Bookmark(u"Saved", -1, today - 0.05);
  Bookmark(u"BeforeClear", -1, today - 2.5);
  BuildMainMenu(events_, menu_, true);
  std::string shape;
  // Items(1) is the second top-level menu, "Form History".
  TMenuItem* history = menu_.Items()->Items(1);
  for (int i = 0; i < history->Count(); ++i) {
    TMenuItem* item = history->Items(i);
    shape += platform::WideToUtf8(MenuItemCaption(item)) + (item->Default() ? " [b]" : "");
    // Only children that have children of their own are named in braces: those are the entries
    // inside a day group, not the group's command lines.
    for (int c = 0; c < item->Count(); ++c)
      if (item->Items(c)->Count() > 0)
        shape += " {" + platform::WideToUtf8(MenuItemCaption(item->Items(c))) + "}";
    shape += "\n";
  }
  EXPECT_EQ(shape,
            "Now (Not Saved) [b]\n"
            "Saved\n"
            "Morning (Not Saved) [b]\n"
            "-\n"
            "Yesterday {Yday (Not Saved)}\n"
            "12/07/26, Mon {Monday (Not Saved)} {Monday2 (Not Saved)}\n"
            "Older {Old1 (Not Saved)} {Old2 (Not Saved)}\n"
            "-\n"
            "Clear Form History\n"
            "Ignore List...\n"
            "Browse Form History...\n");
  // Items(0) of Form History is the entry "Now", with its own sub-menu of commands.
  EXPECT_EQ(Dump(*menu_.Items()->Items(1)->Items(0)),
            "Open without Submit = FormFill_Now\n"
            "Open with Submit = FormFillSubmit_Now\n"
            "Open without Filling = FormNoFill_Now\n"
            "-\n"
            "Save as Bookmark = HistAsBookmark_Now\n"
            "Remove from History = HistDelete_Now\n"
            "Edit History Record... [x] = HistEdit_Now\n");
}

TEST_F(AppMenusTest, IdentitiesAndRecentPasswords) {
  // The name shows as "Work" in the menu, without the leading '#'.
  Identities->Lines.Add(u"#Work=2");
  Identities->Lines.Add(u"A very long identity name that goes past the limit=3");
  // Number 2 is active, so its switch line is disabled and "Active Identity" names Work.
  ActiveIdentityNo = u"2";
  for (int i = 0; i < 7; ++i)
    Add<TPasswordItem>(*PasswordList, u"site" + platform::AnsiToWide(std::to_string(i)));
  // The SiteDefault entry is skipped. The dump shows site0 and site2 to site5, five entries, with
  // site6 left out.
  PasswordList->Item(1)->SiteDefault = true;
  EXPECT_EQ(Top(false, 2),
            "Active Identity: Work [x]\n"
            "-\n"
            "Edit Identity... = IdentityEdit_0\n"
            "Identity Settings... = IdentitySettings_0\n"
            "-\n"
            "More Identities\n"
            "  Switch to \"Home\" = IdentityActivate_0\n"
            "  Switch to \"Work\" [x] = IdentityActivate_1\n"
            "  Switch to \"A very long identity name that goes past...\" = IdentityActivate_2\n"
            "  -\n"
            "  Create New Identity... = IdentityCreate_0\n");
  // The "More Identities" switch tags count 0, 1, 2 in list order, not by identity number. The
  // long name is cut like CutCaption cuts it.
  EXPECT_EQ(Top(false, 3),
            "Generate a Password... = PasswordsGenerate_0\n"
            "Recent Passwords\n"
            "  site0 = PasswordsEdit_site0\n"
            "  site2 = PasswordsEdit_site2\n"
            "  site3 = PasswordsEdit_site3\n"
            "  site4 = PasswordsEdit_site4\n"
            "  site5 = PasswordsEdit_site5\n"
            "  -\n"
            "  Clear Password History [x]\n"
            "-\n"
            "Browse Password History... = PasswordsBrowse_0\n");
  // Now all seven entries are SiteDefault, so the sub-menu holds only "No Password Used Yet",
  // without its separator and clear line.
  PasswordList->Item(0)->SiteDefault = true;
  for (int i = 2; i < 7; ++i) PasswordList->Item(i)->SiteDefault = true;
  EXPECT_EQ(Top(false, 3),
            "Generate a Password... = PasswordsGenerate_0\n"
            "Recent Passwords\n"
            "  No Password Used Yet [x]\n"
            "-\n"
            "Browse Password History... = PasswordsBrowse_0\n");
}

TEST_F(AppMenusTest, NativeMenuCarriesTheWideCaptions) {
  // Non-ASCII text, to show that the native menu gets the wide characters unchanged.
  const std::u16string caption = u"\u0417\u0430\u043a\u0430\u0437 \u2603";
  Bookmark(caption);
  BuildMainMenu(events_, menu_, false);
  // A second build still gives 11 top-level items, so building replaces the items rather than
  // adding to them.
  BuildMainMenu(events_, menu_, false);  // a rebuild replaces every item
  ASSERT_EQ(menu_.Items()->Count(), 11);
  HMENU bookmarks = menu_.Items()->Items(0)->Handle();
  ASSERT_NE(bookmarks, 0);
  // A sub-menu gets its entries as it opens.
  SendMessageW(PopupList->Window(), WM_INITMENUPOPUP, static_cast<WPARAM>(bookmarks), 0);
  char16_t text[64] = {};
  // Position 0 of the sub-menu is the only bookmark. Its text is read back as wide characters.
  const int length = GetMenuStringW(bookmarks, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(platform::WideToUtf8(std::u16string(text, length)), platform::WideToUtf8(caption));
  EXPECT_EQ(GetMenuItemCount(menu_.Items()->Handle()), 11);
}

TEST_F(AppMenusTest, ItemIdsAnswerNothingOnceTheItemIsGone) {
  TDataItem* mail = Bookmark(u"Mail");
  // Asking again for the same item gives the same id, and the id resolves back to the item while
  // it is in its list.
  const std::int32_t id = MenuItemId(mail);
  EXPECT_NE(id, 0);
  EXPECT_EQ(FindMenuItem(id), mail);
  EXPECT_EQ(MenuItemId(mail), id);
  BookmarkList->Delete(0);
  // Once the item is deleted from its list, its id finds nothing, even before the menus are
  // rebuilt.
  EXPECT_EQ(FindMenuItem(id), nullptr);
  BuildMainMenu(events_, menu_, true);  // drops the dead id
  // 0, -1, the old id, an unused id and the largest int32 all find nothing.
  for (std::int32_t hostile : {0, -1, id, id + 1000, 0x7fffffff})
    EXPECT_EQ(FindMenuItem(hostile), nullptr) << hostile;
}

// Mode 2 shows Show and Edit, mode 1 adds Fill before Generate, mode 0 has only Generate, and an
// unknown mode (7) keeps just Paste and the history. Every entry carries the tag passed in, 77.
TEST(PasswordFieldMenu, Modes) {
  struct Case {
    int mode;
    std::string dump;
  } cases[] = {
      {2, "Show Password...[2] Edit Password...[3] Paste[4] - Password History...[5] "},
      {1,
       "Fill Password[1] Generate New Password[0] Open Password Generator...[3] Paste[4] - Password "
       "History...[5] "},
      {0, "Generate New Password[0] Open Password Generator...[3] Paste[4] - Password History...[5] "},
      {7, "Paste[4] - Password History...[5] "},
  };
  TContextMenuEvents events;
  int clicked = -1;
  // Each handler stores its own slot, so the dump shows which slot a click reached. Slot order
  // differs from menu order, e.g. Generate is slot 0 but follows Fill.
  for (int s = 0; s < TContextMenuEvents::kCount; ++s)
    events.Handlers[s] = [&clicked, s](TObject*) { clicked = s; };
  TUniPopupMenu menu(nullptr);
  // A stray item before the first build: the first case's dump has no extra line, so building
  // clears the menu first.
  menu.Items()->Add(new TUniMenuItem(menu.Items()));
  for (const Case& c : cases) {
    BuildPasswordFieldMenu(events, menu, c.mode, 77);
    std::string dump;
    for (int i = 0; i < menu.Items()->Count(); ++i) {
      TMenuItem* item = menu.Items()->Items(i);
      EXPECT_EQ(item->Tag, 77);
      dump += platform::WideToUtf8(MenuItemCaption(item));
      if (item->OnClick) {
        item->OnClick(item);
        dump += "[" + std::to_string(clicked) + "]";
      }
      dump += " ";
    }
    EXPECT_EQ(dump, c.dump) << c.mode;
  }
}

}  // namespace

}  // namespace app_menus_test
