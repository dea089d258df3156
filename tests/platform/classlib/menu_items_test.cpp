#include "platform/classlib/menu_items.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/win/window.h"

namespace menu_items_test {

namespace {

std::vector<std::string> Captions(const TMenuItem& parent) {
  std::vector<std::string> captions;
  for (int i = 0; i < parent.Count(); ++i) captions.push_back(parent.Items(i)->Caption());
  return captions;
}

// Removing or freeing any sub-item, wherever it stands, leaves the others in order.
TEST(MenuItemsTest, RemovingASubItemKeepsTheOthersInOrder) {
  struct Case {
    int removed;
    bool freed;
    std::vector<std::string> left;
  };
  const Case cases[] = {{0, false, {"b", "c", "d"}},
                        {2, false, {"a", "b", "d"}},
                        {3, false, {"a", "b", "c"}},
                        {1, true, {"a", "c", "d"}},
                        {3, true, {"a", "b", "c"}}};
  for (const Case& c : cases) {
    TMenuItem root(nullptr);
    std::vector<std::unique_ptr<TMenuItem>> items;
    for (const char* caption : {"a", "b", "c", "d"}) {
      items.push_back(std::make_unique<TMenuItem>(nullptr));
      items.back()->SetCaption(caption);
      root.Add(items.back().get());
    }
    TMenuItem* removed = items[static_cast<std::size_t>(c.removed)].get();
    if (c.freed) {
      items[static_cast<std::size_t>(c.removed)].reset();
    } else {
      root.Remove(removed);
      EXPECT_EQ(removed->Parent(), nullptr);
    }
    EXPECT_EQ(Captions(root), c.left) << "removed " << c.removed;
  }
}

TEST(MenuItemsTest, RemovingAnItemOfAnotherMenuFails) {
  TMenuItem root(nullptr), other(nullptr), item(nullptr);
  other.Add(&item);
  EXPECT_THROW(root.Remove(&item), EMenuError);
  EXPECT_EQ(item.Parent(), &other);
  other.Remove(&item);
}

// A menu rebuilt with many items at each opening (a tray menu with thousands of
// bookmarks) keeps working: the commands of freed items are given again, so every
// command fits the 16 bits a WM_COMMAND carries, and the command of a live item
// reaches that item.
TEST(MenuItemsTest, CommandsOfFreedItemsAreGivenAgainAndStillReachTheirItems) {
  constexpr int kRebuilds = 100, kItemsPerBuild = 1000;
  for (int build = 0; build < kRebuilds; ++build) {
    TMenuItem root(nullptr);
    std::vector<std::unique_ptr<TMenuItem>> items;
    for (int i = 0; i < kItemsPerBuild; ++i) {
      items.push_back(std::make_unique<TMenuItem>(nullptr));
      ASSERT_LE(items.back()->Command(), 0xFFFFu);
      root.Add(items.back().get());
    }
  }
  TPopupMenu menu(nullptr);
  std::vector<std::unique_ptr<TMenuItem>> items;
  int clicked = -1;
  for (int i = 0; i < 3; ++i) {
    items.push_back(std::make_unique<TMenuItem>(nullptr));
    items.back()->OnClick = [&clicked, i](TObject*) { clicked = i; };
    menu.Items()->Add(items.back().get());
  }
  SendMessageW(PopupList->Window(), WM_COMMAND, static_cast<WPARAM>(items[1]->Command()), 0);
  EXPECT_EQ(clicked, 1);
}

// Live items never share a command; when every 16-bit command is taken, one more
// item is refused clearly instead of taking a command that wrapped around, and
// freeing one item makes room again.
TEST(MenuItemsTest, WhenEverySixteenBitCommandIsTakenAnotherItemIsRefused) {
  std::vector<std::unique_ptr<TMenuItem>> items;
  std::set<UINT> commands;
  bool refused = false;
  while (!refused && items.size() < 0x10000) {
    auto item = std::make_unique<TMenuItem>(nullptr);
    try {
      EXPECT_TRUE(commands.insert(item->Command()).second) << item->Command();
      items.push_back(std::move(item));
    } catch (const EMenuError&) {
      refused = true;
    }
  }
  ASSERT_TRUE(refused);
  EXPECT_GE(items.size(), 0xFF00u - 16);  // the few items other tests keep alive aside
  EXPECT_LE(*commands.rbegin(), 0xFFFFu);
  const UINT freed = items.back()->Command();
  items.pop_back();
  EXPECT_EQ(std::make_unique<TMenuItem>(nullptr)->Command(), freed);
}

// A menu only written out as text, never shown (the host toolbar's menu of a store
// with thousands of bookmarks and history entries), may hold more items than there
// are commands; shown, its items take commands that reach them.
TEST(MenuItemsTest, ItemsTakeACommandOnlyWhenShownSoALargerMenuCanBeWrittenOut) {
  TMenuItem root(nullptr);
  std::vector<std::unique_ptr<TMenuItem>> items;
  for (int i = 0; i < 0x10000 + 1000; ++i) {
    items.push_back(std::make_unique<TMenuItem>(nullptr));
    root.Add(items.back().get());
  }
  while (!items.empty()) items.pop_back();  // the last first, as a menu frees its items
  TPopupMenu menu(nullptr);
  TMenuItem shown(nullptr);
  bool clicked = false;
  shown.OnClick = [&clicked](TObject*) { clicked = true; };
  menu.Items()->Add(&shown);
  SendMessageW(PopupList->Window(), WM_COMMAND, static_cast<WPARAM>(shown.Command()), 0);
  EXPECT_TRUE(clicked);
  menu.Items()->Remove(&shown);
}

// A popup menu whose sub-menus hold more items than there are commands (a tray menu
// of thousands of bookmarks, each with its own sub-menu) can be shown: a sub-menu gets
// its entries, and its items their commands, only as it opens. A menu bar's sub-menus
// are written at once, since the bar shows their items without asking.
TEST(MenuItemsTest, APopupMenuWritesASubMenuAsItOpensSoItMayHoldMoreItemsThanCommands) {
  constexpr int kSubMenus = 9000, kItemsEach = 8;
  // The menu is freed before its items, as their owner frees them: items taken one by
  // one out of a menu that has its native menu remake it each time.
  std::vector<std::unique_ptr<TMenuItem>> items;
  TPopupMenu menu(nullptr);
  for (int i = 0; i < kSubMenus; ++i) {
    items.push_back(std::make_unique<TMenuItem>(nullptr));
    TMenuItem* sub = items.back().get();
    menu.Items()->Add(sub);
    for (int j = 0; j < kItemsEach; ++j) {
      items.push_back(std::make_unique<TMenuItem>(nullptr));
      sub->Add(items.back().get());
    }
  }
  ASSERT_GT(kSubMenus * (kItemsEach + 1), 0x10000);
  ASSERT_EQ(GetMenuItemCount(menu.Items()->Handle()), kSubMenus);
  TMenuItem* opened = menu.Items()->Items(kSubMenus - 1);
  HMENU native = GetSubMenu(menu.Items()->Handle(), kSubMenus - 1);
  ASSERT_EQ(native, opened->Handle());
  EXPECT_EQ(GetMenuItemCount(native), 0);
  SendMessageW(PopupList->Window(), WM_INITMENUPOPUP, static_cast<WPARAM>(native), 0);
  EXPECT_EQ(GetMenuItemCount(native), kItemsEach);
  bool clicked = false;
  opened->Items(3)->OnClick = [&clicked](TObject*) { clicked = true; };
  SendMessageW(PopupList->Window(), WM_COMMAND, static_cast<WPARAM>(GetMenuItemID(native, 3)), 0);
  EXPECT_TRUE(clicked);

  TMainMenu bar(nullptr);
  TMenuItem file(nullptr), open(nullptr);
  bar.Items()->Add(&file);
  file.Add(&open);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar.Handle(), 0)), 1);
  file.Remove(&open);
  bar.Items()->Remove(&file);
}

}  // namespace

}  // namespace menu_items_test
