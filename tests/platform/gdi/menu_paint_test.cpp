/*
 * Drives popup menus and menu bars as a user would, and checks both what is drawn and which
 * command comes out. PopupMenuTest builds a popup with a sub-menu and queues work through
 * menu_driver::Call before calling TrackPopupMenu, so the work runs while the popup is open.
 * MenuBarTest gives a window a three-item bar, sends simulated keys and mouse input through
 * input_driver, and records WM_COMMAND messages through globals that its window procedure reads.
 * Painted results are compared with stored pictures at a tolerance of 8.
 */
#include "platform/gdi/menu_paint.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "picture_compare.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/input.h"
#include "platform/win/input_driver.h"
#include "platform/win/keyboard.h"
#include "platform/win/menus.h"
#include "platform/win/message_queue.h"
#include "platform/win/metrics.h"

namespace menu_paint_test {

namespace {

class PopupMenuTest : public testing::Test {
 protected:
  // The owner class and window come first; the sub-menu is built before the popup that links to it
  // by handle.
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PopupMenuOwner";
    RegisterClassW(&wc);
    owner_ = CreateWindowExW(0, u"PopupMenuOwner", u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // Open (1), Save (2, checked), separator, Recent > (One (11), Two (12)), Gone (4, grayed)
    recent_ = CreatePopupMenu();
    AppendMenuW(recent_, MF_STRING, 11, u"One");
    AppendMenuW(recent_, MF_STRING, 12, u"Two");
    popup_ = CreatePopupMenu();
    AppendMenuW(popup_, MF_STRING, 1, u"&Open\tCtrl+O");
    AppendMenuW(popup_, MF_STRING | MF_CHECKED, 2, u"&Save");
    AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
    // MF_POPUP passes the sub-menu handle in place of a command id, which makes Recent the item at
    // position 3.
    AppendMenuW(popup_, MF_POPUP, recent_, u"&Recent");
    AppendMenuW(popup_, MF_STRING | MF_GRAYED, 4, u"&Gone");
  }
  // Queued menu work is cleared first so none of it spills into the next test; input still pending
  // after the owner is destroyed is then run.
  void TearDown() override {
    platform::menu_driver::Clear();
    DestroyMenu(popup_);
    DestroyWindow(owner_);
    platform::input_driver::RunPending();
  }
  // The screen point in the middle of an item of an open popup.
  static POINT Middle(HMENU menu, UINT position) {
    RECT rect{};
    EXPECT_TRUE(GetMenuItemRect(0, menu, position, &rect));
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // Tracks the popup at (100, 100) with `work` done by the user once it is open.
  UINT TrackByUser(const std::function<void()>& work) {
    // The work and the user mode must be set before TrackPopupMenu; TPM_RETURNCMD makes the chosen
    // id the result, or 0 when nothing is chosen.
    platform::menu_driver::Call(work);
    platform::menu_driver::ByUser();
    return static_cast<UINT>(TrackPopupMenu(popup_, TPM_RETURNCMD, 100, 100, 0, owner_, nullptr));
  }
  HWND owner_ = 0;
  HMENU popup_ = 0;
  HMENU recent_ = 0;
};

TEST_F(PopupMenuTest, AnOpenPopupIsATopMostToolWindowPaintedWithItsItems) {
  std::shared_ptr<platform::gdi::Bitmap> picture;
  DWORD exStyle = 0;
  RECT rect{};
  // Item 0 is selected before the picture is taken inside the tracking call.
  platform::menu_driver::Select({0});
  platform::menu_driver::Call([&] {
    // While the popup is open, its window is found by the class name #32768.
    HWND window = FindWindowW(u"#32768", nullptr);
    ASSERT_NE(window, 0);
    exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    GetWindowRect(window, &rect);
    UpdateWindow(window);
    picture = platform::gdi::WindowPicture(window);
  });
  // Cancel closes the menu after the queued work, so TrackPopupMenu returns 0.
  platform::menu_driver::Cancel();
  EXPECT_EQ(TrackPopupMenu(popup_, TPM_RETURNCMD, 100, 100, 0, owner_, nullptr), 0);
  EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW), WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 100);
  ASSERT_TRUE(picture);
  EXPECT_EQ(pellix_test::CompareWithExpected(*picture, "popup_menu.png", 8), "");
  EXPECT_EQ(FindWindowW(u"#32768", nullptr), 0) << "the popup goes when the menu closes";
}

TEST_F(PopupMenuTest, APopupNearTheScreensCornerOpensBeforeThePoint) {
  RECT rect{};
  // The rect is read inside the tracking call; at (width-2, height-2) there is no room, so the
  // popup ends exactly at that point instead of starting there.
  platform::menu_driver::Call([&] { GetWindowRect(FindWindowW(u"#32768", nullptr), &rect); });
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  TrackPopupMenu(popup_, TPM_RETURNCMD, width - 2, height - 2, 0, owner_, nullptr);
  EXPECT_EQ(rect.right, width - 2);
  EXPECT_EQ(rect.bottom, height - 2);
}

TEST_F(PopupMenuTest, TheUserChoosesWithTheMouseAndTheKeyboard) {
  using namespace platform::input_driver;
  struct Case {
    const char* what;
    std::function<void(HMENU popup)> work;
    UINT chosen;
  };
  // Positions count from 0: 1 is Save, 2 the separator, 3 Recent and 4 Gone. Each expected value
  // is a command id, or 0 when nothing is chosen.
  const Case cases[] = {
      {"a click on an item", [](HMENU popup) { Click(Middle(popup, 1), VK_LBUTTON); }, 2},
      {"a click in an opened sub-menu",
       [](HMENU popup) {
         // The sub-menu opens beside its item, its first item level with it.
         RECT recent{};
         GetMenuItemRect(0, popup, 3, &recent);
         MoveTo(Middle(popup, 3));
         // A point 10 pixels right of Recent and 2 pixels down lands on One, the sub-menu's first
         // item, whose id is 11.
         Click(POINT{recent.right + 10, recent.top + 2}, VK_LBUTTON);
       },
       11},
      {"a click on a grayed item, then outside",
       [](HMENU popup) {
         Click(Middle(popup, 4), VK_LBUTTON);
         // The grayed item ignores the click, and the click outside at (5,5) cancels the menu.
         Click(POINT{5, 5}, VK_LBUTTON);
       },
       0},
      {"a click on the separator, then Escape",
       [](HMENU popup) {
         Click(Middle(popup, 2), VK_LBUTTON);
         Key(VK_ESCAPE);
       },
       0},
      {"down past the separator, into the sub-menu, Enter",
       [](HMENU) {
         // Starting from no selection, Down goes to Open, then Save, then past the separator to
         // Recent; Right opens the sub-menu on One, and Down moves to Two (12).
         for (int key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}) Key(key);
       },
       12},
      {"up wraps round to the last item, which cannot be chosen",
       [](HMENU) {
         // Up from no selection wraps to the grayed Gone, so Enter chooses nothing; neither Enter
         // yields a command, and the track ends with 0.
         for (int key : {VK_UP, VK_RETURN, VK_UP, VK_RETURN}) Key(key);
       },
       0},
      {"Escape closes the sub-menu only",
       [](HMENU) {
         // The mnemonic r opens Recent; Escape closes only that sub-menu, leaving the popup open
         // so that o chooses Open (1).
         Type(u"r");
         Key(VK_ESCAPE);
         Type(u"o");
       },
       1},
      {"a mnemonic in a sub-menu opened by its own",
       [](HMENU) {
         // Typing r opens the sub-menu with One selected, so Enter returns 11.
         Type(u"r");
         Key(VK_RETURN);
       },
       11},
      {"no input: cancelled", [](HMENU) {}, 0},
  };
  for (const Case& c : cases) {
    // Each case runs a fresh track; afterwards capture must be released, and pending input is
    // drained before the next case.
    EXPECT_EQ(TrackByUser([&] { c.work(popup_); }), c.chosen) << c.what;
    EXPECT_EQ(GetCapture(), 0) << c.what;
    RunPending();
  }
}

TEST_F(PopupMenuTest, AChoiceIsPostedToTheOwnerWithoutReturnCommand) {
  // Down then Enter chooses Open; without TPM_RETURNCMD the call returns non-zero and the id
  // arrives in a WM_COMMAND posted to the owner.
  platform::menu_driver::Call([&] {
    platform::input_driver::Key(VK_DOWN);
    platform::input_driver::Key(VK_RETURN);
  });
  platform::menu_driver::ByUser();
  EXPECT_TRUE(TrackPopupMenu(popup_, 0, 100, 100, 0, owner_, nullptr));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
}

}  // namespace

namespace {

// These point at the running MenuBarTest's members while a test runs and are null otherwise, so
// that BarOwnerProc, a plain function, can reach them.
std::vector<WPARAM>* g_commands = nullptr;
std::function<void(HWND)>* g_onBarSelect = nullptr;

// Records the commands its menu bar sends; tells of the first item highlighted on the
// bar, when the bar is painted with it.
LRESULT BarOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && g_commands != nullptr) g_commands->push_back(wParam);
  // Only WM_MENUSELECT for the bar itself counts, not for its drop-down menus.
  if (message == WM_MENUSELECT && g_onBarSelect != nullptr && *g_onBarSelect &&
      static_cast<HMENU>(lParam) == GetMenu(window)) {
    // The callback is moved out and its slot cleared before the call, so each setting fires at
    // most once and the callback may install a new one, as the hot-item check does.
    auto select = std::exchange(*g_onBarSelect, nullptr);
    select(window);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class MenuBarTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = BarOwnerProc;
    // COLOR_WINDOW + 1 cast to a brush is the system-colour form of a class background.
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = u"MenuBarOwner";
    RegisterClassW(&wc);
    // The globals are set before CreateWindowExW, so messages sent during creation already find
    // them.
    g_commands = &commands_;
    g_onBarSelect = &onBarSelect_;
    window_ =
        CreateWindowExW(0, u"MenuBarOwner", u"Bar", WS_OVERLAPPEDWINDOW, 50, 50, 300, 120, 0, 0, 0, nullptr);
    // &File (Open 1, Save 2), &Edit (Cut 3, Paste 4 grayed), &Help (9)
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 1, u"&Open");
    AppendMenuW(file, MF_STRING, 2, u"&Save");
    HMENU edit = CreatePopupMenu();
    AppendMenuW(edit, MF_STRING, 3, u"Cu&t");
    AppendMenuW(edit, MF_STRING | MF_GRAYED, 4, u"&Paste");
    bar_ = CreateMenu();
    AppendMenuW(bar_, MF_POPUP, file, u"&File");
    AppendMenuW(bar_, MF_POPUP, edit, u"&Edit");
    AppendMenuW(bar_, MF_STRING, 9, u"&Help");
    // The bar is attached before the window is shown, focused and updated, so the first paint
    // includes it.
    SetMenu(window_, bar_);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(window_);
    UpdateWindow(window_);
  }
  void TearDown() override {
    // Held keys and buttons are released and input drained before the window goes; the globals are
    // then cleared so that later messages record nothing.
    platform::input_driver::ReleaseAll();
    platform::input_driver::RunPending();
    DestroyWindow(window_);
    DestroyMenu(bar_);
    UnregisterClassW(u"MenuBarOwner", 0);
    g_commands = nullptr;
    g_onBarSelect = nullptr;
  }

 public:
  // The screen point in the middle of a bar item.
  POINT Middle(UINT position) const {
    RECT rect{};
    EXPECT_TRUE(GetMenuItemRect(window_, bar_, position, &rect));
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // A point on the first item of the menu that drops down below a bar item.
  POINT FirstBelow(UINT position) const {
    RECT rect{};
    EXPECT_TRUE(GetMenuItemRect(window_, bar_, position, &rect));
    // A point 20 pixels right of the bar item's left edge and 8 pixels below its bottom lands on
    // the first item of its drop-down menu.
    return POINT{rect.left + 20, rect.bottom + 8};
  }

 protected:
  HWND window_ = 0;
  HMENU bar_ = 0;
  std::vector<WPARAM> commands_;
  std::function<void(HWND)> onBarSelect_;
};

TEST_F(MenuBarTest, TheBarSitsAboveTheClientAreaAndIsPaintedWithItsItemsAndTheHotOne) {
  // The window is at y=50 and 120 tall, so a bar one row high leaves 120 - row for the client and
  // puts the client's top at 50 + row; (60,55) lies in the bar and (60,55+row) just below it.
  const int row = GetSystemMetrics(SM_CYMENU);
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(client.bottom, 120 - row);
  POINT corner{0, 0};
  ClientToScreen(window_, &corner);
  EXPECT_EQ(corner.y, 50 + row);
  EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(60, 55)), HTMENU);
  EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(60, 55 + row)), HTCLIENT);
  auto picture = platform::gdi::WholeWindowPicture(window_);
  ASSERT_TRUE(picture);
  EXPECT_EQ(pellix_test::CompareWithExpected(*picture, "menu_bar.png", 8), "");

  // The highlighted item, as Alt and then Right leave it.
  std::shared_ptr<platform::gdi::Bitmap> hot;
  bool firstSeen = false;
  // The first WM_MENUSELECT comes from Alt highlighting File and only replaces the callback; the
  // second comes after Right moves to Edit and takes the picture while the highlight is painted.
  onBarSelect_ = [&](HWND) {
    firstSeen = true;
    onBarSelect_ = [&](HWND window) { hot = platform::gdi::WholeWindowPicture(window); };
  };
  platform::input_driver::Key(VK_MENU);
  platform::input_driver::Key(VK_RIGHT);
  platform::input_driver::RunPending();
  EXPECT_TRUE(firstSeen);
  ASSERT_TRUE(hot);
  EXPECT_EQ(pellix_test::CompareWithExpected(*hot, "menu_bar_hot.png", 8), "");
  EXPECT_EQ(pellix_test::CompareWithExpected(*platform::gdi::WholeWindowPicture(window_), "menu_bar.png", 8),
            "")
      << "the highlight goes when the bar's loop ends";

  // The item the mouse rests on is highlighted until the mouse leaves the bar.
  auto whole = [&] { return platform::gdi::WholeWindowPicture(window_); };
  // Resting the mouse on Edit with no menu open highlights it as the keyboard did; moving to
  // (100,100), below the bar, removes the highlight.
  platform::input_driver::MoveTo(Middle(1));
  platform::input_driver::RunPending();
  EXPECT_EQ(pellix_test::CompareWithExpected(*whole(), "menu_bar_hot.png", 8), "");
  platform::input_driver::MoveTo(POINT{100, 100});
  platform::input_driver::RunPending();
  EXPECT_EQ(pellix_test::CompareWithExpected(*whole(), "menu_bar.png", 8), "");
}

TEST_F(MenuBarTest, ANarrowWindowWrapsItsBarAndAWindowWithoutABarKeepsAllItsRoom) {
  const int row = GetSystemMetrics(SM_CYMENU);
  RECT client{}, help{};
  // At 60 pixels wide each of the three items takes its own row, so the client loses three rows
  // and Help, at position 2, starts two rows down at the window's left edge, x=50.
  SetWindowPos(window_, 0, 0, 0, 60, 120, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(window_, &client);
  EXPECT_EQ(client.bottom, 120 - 3 * row) << "one item a row";
  ASSERT_TRUE(GetMenuItemRect(window_, bar_, 2, &help));
  EXPECT_EQ(help.top, 50 + 2 * row);
  EXPECT_EQ(help.left, 50);
  SetWindowPos(window_, 0, 0, 0, 300, 120, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(window_, &client);
  EXPECT_EQ(client.bottom, 120 - row);
  // An item added is laid out when the bar is drawn again.
  AppendMenuW(bar_, MF_STRING, 10, u"A much longer item than fits beside the others");
  DrawMenuBar(window_);
  GetClientRect(window_, &client);
  EXPECT_EQ(client.bottom, 120 - 2 * row);
  // Removing the bar gives the whole 120 pixels to the client and leaves no rect for bar items.
  SetMenu(window_, 0);
  GetClientRect(window_, &client);
  EXPECT_EQ(client.bottom, 120);
  EXPECT_FALSE(GetMenuItemRect(window_, bar_, 0, &help));
}

TEST_F(MenuBarTest, TheUserWorksTheBarWithTheMouseAltF10AndMnemonics) {
  using namespace platform::input_driver;
  struct Case {
    const char* what;
    std::function<void(const MenuBarTest& test)> work;
    std::vector<WPARAM> commands;
  };
  // Command ids: Open 1, Save 2, Cut 3, Paste 4 (grayed) and Help 9, which is a bar item with no
  // menu.
  const Case cases[] = {
      {"a click on File, then on Open",
       [](const MenuBarTest& test) {
         Click(test.Middle(0), VK_LBUTTON);
         Click(test.FirstBelow(0), VK_LBUTTON);
       },
       {1}},
      {"a click on File, a move to Edit, a click on Cut",
       [](const MenuBarTest& test) {
         Click(test.Middle(0), VK_LBUTTON);
         MoveTo(test.Middle(1));
         Click(test.FirstBelow(1), VK_LBUTTON);
       },
       {3}},
      {"a click on Help, which has no menu",
       [](const MenuBarTest& test) { Click(test.Middle(2), VK_LBUTTON); },
       {9}},
      {"a second click on File closes its menu",
       [](const MenuBarTest& test) {
         Click(test.Middle(0), VK_LBUTTON);
         Click(test.Middle(0), VK_LBUTTON);
         // The second click closes File's menu, so the Enter after it chooses nothing.
         Key(VK_RETURN);
       },
       {}},
      {"Alt alone, Enter, Enter",
       [](const MenuBarTest&) {
         // Alt alone activates the bar on File; the first Enter opens File's menu and the second
         // chooses Open (1).
         for (int key : {VK_MENU, VK_RETURN, VK_RETURN}) Key(key);
       },
       {1}},
      {"F10, Right, Down, Enter",
       [](const MenuBarTest&) {
         // F10 acts as Alt does; Right moves to Edit, Down opens its menu on Cut, and Enter
         // chooses it.
         for (int key : {VK_F10, VK_RIGHT, VK_DOWN, VK_RETURN}) Key(key);
       },
       {3}},
      {"Alt+E, Enter",
       [](const MenuBarTest&) {
         Chord({VK_MENU, 'E'});
         Key(VK_RETURN);
       },
       {3}},
      {"Alt+F, Right past Edit to Help, Enter",
       [](const MenuBarTest&) {
         Chord({VK_MENU, 'F'});
         for (int key : {VK_RIGHT, VK_RIGHT, VK_RETURN}) Key(key);
       },
       {9}},
      {"Alt+F, Left round to Help, Enter",
       [](const MenuBarTest&) {
         Chord({VK_MENU, 'F'});
         // Left from File wraps round to Help, the last item.
         for (int key : {VK_LEFT, VK_RETURN}) Key(key);
       },
       {9}},
      {"Alt, then the mnemonic alone",
       [](const MenuBarTest&) {
         Key(VK_MENU);
         Type(u"h");
       },
       {9}},
      {"Alt+E, Down to the grayed Paste, Enter, Escape twice",
       [](const MenuBarTest&) {
         Chord({VK_MENU, 'E'});
         // Enter on the grayed Paste does nothing; the two Escapes close the Edit menu and then
         // leave the bar, so the last Enter yields no command.
         for (int key : {VK_DOWN, VK_RETURN, VK_ESCAPE, VK_ESCAPE, VK_RETURN}) Key(key);
       },
       {}},
      {"Alt+F, Escape leaves the bar, Right, Enter",
       [](const MenuBarTest&) {
         Chord({VK_MENU, 'F'});
         // Escape closes File's menu but keeps the bar active on File, so Right moves to Edit,
         // Enter opens it and Enter chooses Cut.
         for (int key : {VK_ESCAPE, VK_RIGHT, VK_RETURN, VK_RETURN}) Key(key);
       },
       {3}},
      {"Alt pressed again ends the bar",
       [](const MenuBarTest&) {
         // A second Alt leaves the bar, so the Enter after it chooses nothing.
         for (int key : {VK_MENU, VK_MENU, VK_RETURN}) Key(key);
       },
       {}},
      {"Alt+X, no such mnemonic",
       [](const MenuBarTest&) {
         Chord({VK_MENU, 'X'});
         Key(VK_RETURN);
       },
       {}},
      {"Ctrl+Alt is no way into the bar",
       [](const MenuBarTest&) {
         // Alt pressed together with Ctrl, or with another key as below, does not enter the bar,
         // so the keys that follow yield no command.
         Chord({VK_CONTROL, VK_MENU});
         Type(u"f");
         Key(VK_RETURN);
       },
       {}},
      {"Alt with another key is no way into the bar",
       [](const MenuBarTest&) {
         Chord({VK_MENU, VK_DOWN});
         Key(VK_RETURN);
       },
       {}},
  };
  // Each case starts with no recorded commands and must end with the menu loop over, capture
  // released and no popup window left.
  for (const Case& c : cases) {
    commands_.clear();
    c.work(*this);
    RunPending();
    EXPECT_EQ(commands_, c.commands) << c.what;
    EXPECT_FALSE(platform::menu_driver::Tracking()) << c.what;
    EXPECT_EQ(GetCapture(), 0) << c.what;
    EXPECT_EQ(FindWindowW(u"#32768", nullptr), 0) << c.what;
  }
}

}  // namespace

}  // namespace menu_paint_test
