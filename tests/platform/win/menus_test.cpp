/*
 * Tests the emulated Win32 menu functions against a popup menu that the fixture builds and owns,
 * and checks a window procedure's record of the messages tracking sends. Each test drives
 * TrackPopupMenu through platform::menu_driver, which is scripted before the call: Pick gives a
 * path of item positions to choose, Call queues code that the tests expect to run while the menu
 * loop is open, and Cancel or ByUser set how the loop ends. OwnerProc writes into the fixture's
 * vector through g_seen, so the order of recorded messages is what the tests compare.
 */
#include "platform/win/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/win/input_driver.h"
#include "platform/win/message_queue.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"

namespace menus_test {

namespace {

// One message that OwnerProc received, kept with its raw parameters so tests can decode them
// later.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// The window procedure cannot reach the fixture, so it records through this pointer. While it is
// null, nothing is recorded.
std::vector<Seen>* g_seen = nullptr;

// Records only the menu-loop messages and WM_MEASUREITEM, and sends every other message to
// DefWindowProcW.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
      if (g_seen) g_seen->push_back({message, wParam, lParam});
      return 0;
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // For a measure request it stores the item's command as wParam and its item data as lParam,
      // so tests can check which owner-drawn item was measured.
      if (g_seen) g_seen->push_back({message, measure->itemID, static_cast<LPARAM>(measure->itemData)});
      return TRUE;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Each test gets a fresh owner window and a fresh File popup, and TearDown undoes both.
class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"MenuOwner";
    RegisterClassW(&wc);
    // g_seen is set only after the window exists, so messages sent during creation are not
    // recorded.
    owner_ = CreateWindowExW(0, u"MenuOwner", u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    g_seen = &seen_;
    // File: Open (1), separator, Recent > (One (11), Two (12, grayed)), owner-drawn (3)
    recent_ = CreatePopupMenu();
    AppendMenuW(recent_, MF_STRING, 11, u"One");
    AppendMenuW(recent_, MF_STRING | MF_GRAYED, 12, u"Two");
    popup_ = CreatePopupMenu();
    AppendMenuW(popup_, MF_STRING, 1, u"&Open\tCtrl+O");
    AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
    // Once appended, recent_ belongs to popup_, so TearDown destroys it through
    // DestroyMenu(popup_).
    AppendMenuW(popup_, MF_POPUP, recent_, u"Recent");
    AppendMenuW(popup_, MF_OWNERDRAW, 3, reinterpret_cast<const char16_t*>(0x77));
  }
  void TearDown() override {
    // Cleared first so that messages sent while the window is destroyed do not reach a vector
    // whose test has ended.
    g_seen = nullptr;
    // Resets the scripted picks and callbacks so a test's leftovers cannot reach the next test.
    platform::menu_driver::Clear();
    DestroyMenu(popup_);
    DestroyWindow(owner_);
    UnregisterClassW(u"MenuOwner", 0);
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> result;
    for (const Seen& seen : seen_) result.push_back(seen.message);
    return result;
  }
  HWND owner_ = 0;
  HMENU popup_ = 0;
  HMENU recent_ = 0;
  std::vector<Seen> seen_;
};

TEST_F(MenusTest, ItemsKeepTextStateAndCommandsAndAreFoundThroughSubMenus) {
  EXPECT_EQ(GetMenuItemCount(popup_), 4);
  EXPECT_EQ(GetMenuItemID(popup_, 0), 1u);
  EXPECT_EQ(GetMenuItemID(popup_, 2), static_cast<UINT>(-1));  // a sub-menu has no command
  EXPECT_EQ(GetSubMenu(popup_, 2), recent_);
  char16_t text[64];
  // Looking up by command searches nested sub-menus. Command 12 lives only in recent_, and the
  // result is its three characters.
  EXPECT_EQ(GetMenuStringW(popup_, 12, text, 64, MF_BYCOMMAND), 3);  // found in the sub-menu
  EXPECT_EQ(std::u16string(text), u"Two");
  // A buffer of 4 holds 3 characters plus the terminator, so "&Open" comes back as "&Op" with a
  // count of 3.
  EXPECT_EQ(GetMenuStringW(popup_, 0, text, 4, MF_BYPOSITION), 3);  // truncated to fit
  EXPECT_EQ(std::u16string(text), u"&Op");

  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_TYPE;
  info.dwTypeData = text;
  info.cch = 64;
  // TRUE selects by position and FALSE selects by command. Position 3 and command 3 are the same
  // item here.
  ASSERT_TRUE(GetMenuItemInfoW(popup_, 3, TRUE, &info));
  EXPECT_EQ(info.fType & MFT_OWNERDRAW, MFT_OWNERDRAW);
  info.fMask = MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoW(popup_, 3, FALSE, &info));
  EXPECT_EQ(info.dwItemData, 0x77u);

  MENUITEMINFOW set{};
  set.fMask = MIIM_TYPE;
  set.fType = MFT_STRING;
  set.dwTypeData = const_cast<char16_t*>(u"Öffnen\x263A");
  ASSERT_TRUE(SetMenuItemInfoW(popup_, 1, FALSE, &set));
  // Six letters plus one symbol gives 7 UTF-16 units.
  EXPECT_EQ(GetMenuStringW(popup_, 1, text, 64, MF_BYCOMMAND), 7);
  EXPECT_EQ(std::u16string(text), u"Öffnen\x263A");

  // Returns the previous state. Item 11 starts unchecked.
  EXPECT_EQ(CheckMenuItem(popup_, 11, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(GetMenuState(popup_, 11, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(popup_, 2, MF_BYPOSITION) & MF_POPUP, MF_POPUP);
}

TEST_F(MenusTest, BadHandlesAndMissingItemsFailWithTheirErrors) {
  struct Case {
    BOOL result;
    DWORD error;
  };
  MENUITEMINFOW info{};
  info.fMask = MIIM_ID;
  SetLastError(0);
  BOOL r1 = GetMenuItemInfoW(popup_, 99, FALSE, &info);
  DWORD e1 = GetLastError();
  // 0x7FFFFFFF is used as a handle that no call in the test created, so each call here fails on
  // that handle.
  BOOL r2 = SetMenuItemInfoW(0x7FFFFFFF, 1, FALSE, &info);
  DWORD e2 = GetLastError();
  BOOL r3 = AppendMenuW(popup_, MF_POPUP, 0x7FFFFFFF, u"x");
  DWORD e3 = GetLastError();
  BOOL r4 = TrackPopupMenu(popup_, 0, 0, 0, 0, 0x7FFFFFFF, nullptr);
  DWORD e4 = GetLastError();
  for (const Case& c : {Case{r1, e1}, Case{r2, e2}, Case{r3, e3}, Case{r4, e4}}) EXPECT_FALSE(c.result);
  EXPECT_EQ(e1, ERROR_MENU_ITEM_NOT_FOUND);
  EXPECT_EQ(e2, ERROR_INVALID_MENU_HANDLE);
  EXPECT_EQ(e3, ERROR_INVALID_MENU_HANDLE);
  EXPECT_EQ(e4, ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MenusTest, DestroyingAMenuDestroysItsSubMenusButRemovingKeepsThem) {
  HMENU other = CreatePopupMenu();
  HMENU inner = CreatePopupMenu();
  AppendMenuW(other, MF_POPUP, inner, u"Inner");
  ASSERT_TRUE(RemoveMenu(other, 0, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(inner));
  AppendMenuW(other, MF_POPUP, inner, u"Inner");
  ASSERT_TRUE(DestroyMenu(other));
  EXPECT_FALSE(IsMenu(inner));
  EXPECT_FALSE(IsMenu(other));
}

TEST_F(MenusTest, MenusBuiltOnAnotherThreadAreTrackedOnTheOwnersThread) {
  HMENU built = 0;
  std::thread([&] {
    built = CreatePopupMenu();
    AppendMenuW(built, MF_STRING, 42, u"Far");
  }).join();
  platform::menu_driver::Pick({0});
  // TPM_RETURNCMD makes the chosen command the return value. Path {0} chooses the item with
  // command 42.
  EXPECT_EQ(TrackPopupMenu(built, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 42);
  DestroyMenu(built);
}

TEST_F(MenusTest, TrackingSendsTheLoopMessagesAndMeasuresOwnerDrawnItems) {
  bool openDuring = false;
  // The path {2, 0} leads to Recent, then to "One", which is command 11.
  platform::menu_driver::Select({2, 0});
  platform::menu_driver::Call([&] { openDuring = platform::menu_driver::Tracking(); });
  platform::menu_driver::Pick({2, 0});
  EXPECT_EQ(TrackPopupMenu(popup_, TPM_RETURNCMD, 5, 5, 0, owner_, nullptr), 11);
  EXPECT_TRUE(openDuring);
  EXPECT_FALSE(platform::menu_driver::Tracking());
  // The expected order is: enter, init, the top popup, one measure for the owner-drawn item,
  // Recent's popup, three selects, then exit.
  std::vector<UINT> expected = {WM_ENTERMENULOOP, WM_INITMENU,      WM_INITMENUPOPUP,
                                WM_MEASUREITEM,   WM_INITMENUPOPUP, WM_MENUSELECT,
                                WM_MENUSELECT,    WM_MENUSELECT,    WM_EXITMENULOOP};
  EXPECT_EQ(Messages(), expected);
  EXPECT_EQ(seen_[3].wParam, 3u);  // the owner-drawn item's command and data
  EXPECT_EQ(seen_[3].lParam, 0x77);
  EXPECT_EQ(seen_[4].wParam, recent_);  // the sub-menu opens once, at its position
  // The low word of lParam holds the sub-menu's position in its parent, which is 2.
  EXPECT_EQ(LOWORD(static_cast<DWORD>(seen_[4].lParam)), 2);
  EXPECT_EQ(LOWORD(static_cast<DWORD>(seen_[5].wParam)), 11);
  EXPECT_EQ(static_cast<HMENU>(seen_[5].lParam), recent_);
  // A high word of 0xFFFF in the select message's wParam marks the menu closing.
  EXPECT_EQ(HIWORD(static_cast<DWORD>(seen_[7].wParam)), 0xFFFF);  // the close
}

TEST_F(MenusTest, PicksOfItemsThatCannotBeChosenChooseNothing) {
  struct Case {
    std::vector<int> path;
    const char* why;
  };
  for (const Case& c :
       {Case{{1}, "separator"}, Case{{2}, "sub-menu"}, Case{{2, 1}, "grayed"}, Case{{9}, "none"}}) {
    platform::menu_driver::Pick(c.path);
    EXPECT_EQ(TrackPopupMenu(popup_, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, owner_, nullptr), 0) << c.why;
  }
}

TEST_F(MenusTest, APickWithoutReturnCommandIsPostedAsACommandAndCancelPostsNothing) {
  platform::menu_driver::Cancel();
  platform::menu_driver::Pick({0});  // left over for the next popup
  // Cancel applies to this tracking, so it returns FALSE and posts no WM_COMMAND.
  EXPECT_FALSE(TrackPopupMenu(popup_, 0, 0, 0, 0, owner_, nullptr));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  // Without TPM_RETURNCMD the call returns nonzero, and the pick arrives as a posted WM_COMMAND
  // whose wParam is the command, here 1.
  EXPECT_TRUE(TrackPopupMenu(popup_, 0, 0, 0, 0, owner_, nullptr));
  ASSERT_TRUE(PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
}

// A menu whose items were not built (the tray menu of a locked program whose password
// was not given) leaves no empty window on the screen.
TEST_F(MenusTest, AMenuWithNothingInItShowsNothingAndChoosesNothing) {
  HMENU empty = CreatePopupMenu();
  bool shown = false;
  // Runs while the loop is open, so it checks whether a menu window existed during tracking.
  platform::menu_driver::Call([&] { shown = FindWindowW(u"#32768", nullptr) != 0; });
  platform::menu_driver::ByUser();
  EXPECT_EQ(TrackPopupMenu(empty, TPM_RETURNCMD, 5, 5, 0, owner_, nullptr), 0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(FindWindowW(u"#32768", nullptr), HWND{0});
  EXPECT_FALSE(platform::menu_driver::Tracking());
  // The loop messages are still sent for an empty menu, but no item is measured or opened.
  std::vector<UINT> expected = {WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT,
                                WM_EXITMENULOOP};
  EXPECT_EQ(Messages(), expected);
  DestroyMenu(empty);
}

// Escape closes the sub-menu that the resting pointer opened, and it stays closed: the
// display tells again of a pointer that has not moved (a window came or went under it),
// which is no move. The next Escape closes the menu.
TEST_F(MenusTest, ASubMenuClosedByEscapeStaysClosedUnderTheRestingPointer) {
  platform::menu_driver::Call([this] {
    RECT recent;
    ASSERT_TRUE(GetMenuItemRect(owner_, popup_, 2, &recent));
    // The centre of Recent's rectangle; for example, left 0 and right 100 give x = 50.
    const POINT resting{(recent.left + recent.right) / 2, (recent.top + recent.bottom) / 2};
    platform::input_driver::MoveTo(resting);
    platform::input_driver::Key(VK_ESCAPE);
    platform::input_driver::MoveTo(resting);
    platform::input_driver::Key(VK_ESCAPE);
  });
  platform::menu_driver::ByUser();
  EXPECT_EQ(TrackPopupMenu(popup_, TPM_RETURNCMD, 5, 5, 0, owner_, nullptr), 0);
  const std::vector<UINT> seen = Messages();
  // If the repeated move to the same point reopened Recent, the count would be 3.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_INITMENUPOPUP), 2);  // the menu, then Recent once
  EXPECT_EQ(FindWindowW(u"#32768", nullptr), HWND{0});
}

// A window's menu bar takes room above its client area and goes with the window: a
// later window given the same handle has no bar.
TEST_F(MenusTest, AWindowsMenuBarGoesWithTheWindow) {
  auto make = [] {
    return CreateWindowExW(0, u"MenuOwner", u"", WS_POPUP, 0, 0, 100, 100, 0, 0, 0, nullptr);
  };
  HWND first = make();
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_STRING, 5, u"Go");
  ASSERT_TRUE(SetMenu(first, bar));
  RECT client{};
  GetClientRect(first, &client);
  // The bar takes SM_CYMENU off the 100-pixel window height.
  EXPECT_EQ(client.bottom, 100 - GetSystemMetrics(SM_CYMENU));
  DestroyWindow(first);
  // Makes the next window reuse the handle of the destroyed one, so state left attached to that
  // handle would show up on second.
  platform::win::detail::SetNextHandleForTest(first);
  HWND second = make();
  ASSERT_EQ(second, first);
  EXPECT_EQ(GetMenu(second), HMENU{0});
  GetClientRect(second, &client);
  EXPECT_EQ(client.bottom, 100);
  DestroyWindow(second);
  DestroyMenu(bar);
}

TEST_F(MenusTest, APopupCannotBeTrackedInsideAnother) {
  BOOL inner = TRUE;
  DWORD error = 0;
  platform::menu_driver::Call([&] {
    inner = TrackPopupMenu(popup_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr);
    error = GetLastError();
  });
  // The outer call is run only to host the inner one, so its result is not checked.
  TrackPopupMenu(popup_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr);
  EXPECT_FALSE(inner);
  EXPECT_EQ(error, ERROR_POPUP_ALREADY_ACTIVE);
}

}  // namespace

}  // namespace menus_test
