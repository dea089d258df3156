// The program itself on a desktop: a private Xvfb with a window manager (openbox) and a
// system tray (trayer), worked as a person would through XTest. The first start shows
// the first-run wizard, which warns of a short password in a window and takes typed
// passwords and an identity name in letters beyond Latin-1; once it is finished, a
// click on the tray icon opens the tray menu, the settings window opens from a second
// start and keeps what is changed there, and the floating button follows the Chromium
// window the program started when it moves. For a user who has set the program up, a
// wrong master password is told in a window, and the Yes of the question in the
// bookmark browser deletes a bookmark from its list file, and the browser made larger
// by the window manager lays itself out. What the screen showed is kept where
// $PELLIX_SCREENSHOTS names a folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/config.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "platform/base/text.h"
#include "platform/display/xserver.h"
#include "platform/gdi/window_picture.h"
#include "program_run.h"

namespace {

using program_run::Eventually;
using program_run::ProgramTest;

// The top-level window whose class is `className` (the program's, or Chromium's) and
// that the server shows; 0 when there is none. A window manager's frame is looked
// through.
xcb_window_t ShownWindowOfClass(pellix_test::XUser& user, xcb_window_t parent, const std::string& className) {
  return user.ShownWindowOfClass(className, parent);
}

POINT ClientOrigin(pellix_test::XUser& user, xcb_window_t window) { return user.ScreenOrigin(window); }

// The window that has the keyboard (a top-level client window, as the window manager
// hands it out), 0 when none.
xcb_window_t KeyboardFocus(pellix_test::XUser& user) {
  xcb_connection_t* c = user.Connection();
  auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const xcb_window_t focus = reply != nullptr ? reply->focus : 0;
  std::free(reply);
  return focus;
}

RECT ScreenRect(pellix_test::XUser& user, xcb_window_t window) {
  xcb_connection_t* c = user.Connection();
  POINT corner = ClientOrigin(user, window);
  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  RECT rect{corner.x, corner.y, corner.x + (geometry ? geometry->width : 0),
            corner.y + (geometry ? geometry->height : 0)};
  std::free(geometry);
  return rect;
}

void Screenshot(pellix_test::XUser& user, const std::string& name) {
  const char* folder = std::getenv("PELLIX_SCREENSHOTS");
  if (folder == nullptr) return;
  xcb_connection_t* c = user.Connection();
  auto* root = xcb_get_geometry_reply(c, xcb_get_geometry(c, user.Root()), nullptr);
  if (root == nullptr) return;
  const int kWidth = root->width, kHeight = root->height;
  std::free(root);
  auto* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, user.Root(), 0, 0, kWidth, kHeight, ~0u), nullptr);
  if (image == nullptr) return;
  auto picture = platform::gdi::NewBitmap(kWidth, kHeight);
  const std::uint8_t* data = xcb_get_image_data(image);
  for (int y = 0; y < kHeight; ++y) {
    std::memcpy(picture->Row(y), data + static_cast<std::size_t>(y) * kWidth * 4, kWidth * 4);
    for (int x = 0; x < kWidth; ++x) picture->Row(y)[x * 4 + 3] = 0xFF;
  }
  picture->Surface();
  std::free(image);
  platform::gdi::WritePng(*picture, std::string(folder) + "/" + name);
}

// The program, ended when the test ends early (a failed assertion) as well.
struct Running {
  int pid;
  ~Running() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// The message boxes' window class, and the keys that answer them.
constexpr char kMessageBox[] = "#32770";
constexpr std::uint32_t kReturn = 0xFF0D;

void TypeText(pellix_test::XUser& user, const std::vector<std::uint32_t>& keysyms) {
  for (std::uint32_t keysym : keysyms) {
    bool upper = keysym >= 'A' && keysym <= 'Z';
    user.Type(upper ? keysym + ('a' - 'A') : keysym, upper);
  }
}

TEST_F(ProgramTest, OnADesktopTheWizardTakesTypedTextTheTrayIconOpensTheMenuAndTheButtonFollowsChromium) {
  if (!pellix_test::XServer::Installed() || access("/usr/bin/trayer", X_OK) != 0 ||
      access("/usr/bin/openbox", X_OK) != 0) {
    GTEST_SKIP() << "Xvfb, trayer or openbox is not installed: the program is not tried on a desktop";
  }
  pellix_test::XServer server;
  ASSERT_TRUE(server.Running());
  pellix_test::XUser user(server);
  const std::vector<std::uint32_t> password{'P', 0xE4, 's', 's', 'w', 0xF6, 'r', 't', '1'};
  constexpr std::uint32_t kGreekOmega = 0x7D9, kCyrillicZhe = 0x6D6;
  // The letters outside the server's layout get their keys before the program starts,
  // so the keyboard does not change under it while it is being typed on.
  user.PrepareKeys({0xE4, 0xF6, kGreekOmega, kCyrillicZhe});
  pellix_test::XClient windowManager(server, "/usr/bin/openbox");
  pellix_test::XClient tray(server, "/usr/bin/trayer",
                            "--edge top --align right --widthtype request --height 24");
  ASSERT_TRUE(Eventually([&] { return user.SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }));
  // The program starts its Chromium on the desktop.
  const std::string browser = std::getenv("PELLIX_BROWSER") ? std::getenv("PELLIX_BROWSER") : "";
  setenv("DISPLAY", server.Name().c_str(), 1);
  unsetenv("PELLIX_BROWSER");
  Running program{program_run::StartProgram()};
  unsetenv("DISPLAY");
  setenv("PELLIX_BROWSER", browser.c_str(), 1);

  xcb_window_t wizard = 0;
  ASSERT_TRUE(Eventually([&] { return (wizard = user.ShownWindowOfClass("TAfterInst")) != 0; }));
  // The program's Chromium shows its window and the keyboard settles on it or on the
  // wizard (which one depends on which showed first): the wizard is used after that, as
  // a person would click into it again.
  ASSERT_TRUE(Eventually([&] {
    const xcb_window_t chromium = user.ShownWindowOfClass("Chromium");
    const xcb_window_t focus = KeyboardFocus(user);
    return chromium != 0 && (focus == chromium || focus == wizard);
  }));
  // Where the wizard's controls are, from its client area's corner (which the window
  // manager moves when it frames the window).
  auto at = [&](POINT point) {
    POINT corner = ClientOrigin(user, wizard);
    return POINT{corner.x + point.x, corner.y + point.y};
  };
  // A pause after each click, as a person makes: the program takes the click (and moves
  // the focus) before the next keys come.
  auto click = [&](int x, int y) {
    POINT point = at(POINT{x, y});
    user.Click(point.x, point.y, 1);
    sleep(1);
  };
  constexpr POINT kNext{416, 391}, kPassword{299, 206}, kRetyped{299, 236}, kIdentityName{275, 144};
  // The second page shows once the program takes clicks: its password edit is white.
  // Clicks are tried again until the program shows that it takes them: it may still be
  // starting when its first window shows.
  bool shown = false;
  for (int attempt = 0; attempt < 30 && !shown; ++attempt) {
    click(kNext.x, kNext.y);
    for (int look = 0; look < 20 && !shown; ++look) {
      shown = user.PixelAt(at(kPassword)) == 0xFFFFFFu;
      usleep(50000);
    }
  }
  ASSERT_TRUE(shown);
  // Keys go where the keyboard is: a click into an edit is repeated until the wizard
  // has it (Chromium may still ask for it once its page is ready).
  auto clickToType = [&](POINT point) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      click(point.x, point.y);
      if (KeyboardFocus(user) == wizard) return true;
    }
    return false;
  };
  // A password shorter than six letters is refused in a warning window, which Enter
  // closes; the rest of the password is typed after it.
  constexpr std::size_t kShort = 3;
  ASSERT_TRUE(clickToType(kPassword));
  TypeText(user, std::vector<std::uint32_t>(password.begin(), password.begin() + kShort));
  click(kNext.x, kNext.y);
  xcb_window_t warning = 0;
  ASSERT_TRUE(Eventually([&] { return (warning = user.ShownWindowOfClass(kMessageBox)) != 0; }));
  ASSERT_TRUE(Eventually([&] { return KeyboardFocus(user) == warning; }));
  Screenshot(user, "program-short-password.png");
  user.Type(kReturn);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass(kMessageBox) == 0; }));
  ASSERT_TRUE(clickToType(kPassword));
  TypeText(user, std::vector<std::uint32_t>(password.begin() + kShort, password.end()));
  ASSERT_TRUE(clickToType(kRetyped));
  TypeText(user, password);
  click(kNext.x, kNext.y);
  // With the master password set the program takes up Chromium's window and puts its
  // floating button over it; the wizard is used again after that has settled.
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TFloatForm") != 0; }));
  sleep(1);
  // Next takes the identity name only when it is not empty, so letters that did not
  // arrive would keep the wizard open.
  ASSERT_TRUE(clickToType(kIdentityName));
  TypeText(user, {kGreekOmega, kCyrillicZhe});
  sleep(1);
  Screenshot(user, "program-wizard-typed.png");
  click(kNext.x, kNext.y);
  click(kNext.x, kNext.y);  // Finish
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TAfterInst") == 0; }));

  // The tray icon docks at the panel's right end; a right click opens the tray menu.
  constexpr int kScreenWidth = 1280;
  EXPECT_TRUE(Eventually([&] {
    return user.PixelAt(POINT{kScreenWidth - 12, 12}) != user.PixelAt(POINT{kScreenWidth - 2, 2});
  }));
  user.Click(kScreenWidth - 12, 12, 3);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }));
  Screenshot(user, "program-tray-menu.png");
  constexpr std::uint32_t kEscape = 0xFF1B;
  user.Type(kEscape);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }));

  // The person works in Chromium's page, then asks for the settings window by a second
  // start (as a desktop launcher does): it opens in the running program with the
  // keyboard; a notice switched off there and OK reach the settings file.
  const xcb_window_t chromium = user.ShownWindowOfClass("Chromium");
  ASSERT_NE(chromium, 0u);
  const RECT page = ScreenRect(user, chromium);
  user.Click(page.left + 40, page.bottom - 40, 1);
  ASSERT_TRUE(Eventually([&] { return KeyboardFocus(user) == chromium; }));
  ASSERT_EQ(program_run::RunProgram({"settings"}), 0);
  xcb_window_t settings = 0;
  ASSERT_TRUE(Eventually(
      [&] { return (settings = ShownWindowOfClass(user, user.Root(), "PellixSettingsForm")) != 0; }));
  EXPECT_TRUE(Eventually([&] { return KeyboardFocus(user) == settings; }));
  auto clickIn = [&](xcb_window_t window, POINT point) {
    POINT corner = ClientOrigin(user, window);
    user.Click(corner.x + point.x, corner.y + point.y, 1);
    sleep(1);
  };
  constexpr POINT kFillingTab{82, 22}, kAlreadyFilledBox{29, 207}, kOk{470, 533};
  clickIn(settings, kFillingTab);
  clickIn(settings, kAlreadyFilledBox);
  Screenshot(user, "program-settings.png");
  clickIn(settings, kOk);
  EXPECT_TRUE(Eventually([&] { return ShownWindowOfClass(user, user.Root(), "PellixSettingsForm") == 0; }));
  EXPECT_NE(pellix_test::ReadBytes(home() / "pxcfg.ini").find("SHOW_MESS_ALREADY_FILLED=0"),
            std::string::npos);

  // The floating button sits over Chromium's window, at the same distance from its
  // edges wherever the window goes.
  xcb_window_t window = 0, button = 0;
  ASSERT_TRUE(Eventually([&] {
    window = user.ShownWindowOfClass("Chromium");
    button = user.ShownWindowOfClass("TFloatForm");
    return window != 0 && button != 0;
  }));
  const RECT before = ScreenRect(user, window), buttonBefore = ScreenRect(user, button);
  user.Configure(window, 200, 150, 700, 500);
  auto keptItsPlace = [&] {
    RECT now = ScreenRect(user, window), buttonNow = ScreenRect(user, button);
    bool moved = now.left != before.left || now.top != before.top || now.right != before.right;
    bool across = buttonNow.left - now.left == buttonBefore.left - before.left ||
                  buttonNow.right - now.right == buttonBefore.right - before.right;
    bool down = buttonNow.top - now.top == buttonBefore.top - before.top ||
                buttonNow.bottom - now.bottom == buttonBefore.bottom - before.bottom;
    return moved && across && down;
  };
  EXPECT_TRUE(Eventually(keptItsPlace));
  Screenshot(user, "program-floating-button.png");
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// A user who has set the program up: an identity, the master password asked once a
// session, and one bookmark; answers the path of the bookmark list file.
std::filesystem::path StoreUserWithBookmark(const std::u16string& master, const std::u16string& caption) {
  InitData(true);
  std::u16string home;
  EXPECT_TRUE(CreateIdentityFile(u"Home", u"", home));
  EXPECT_TRUE(LoadAllData(home, u""));
  auto* bookmark =
      static_cast<TFormItem*>(BookmarkList->Add(std::make_unique<TBookmarkItem>(BookmarkList.get())));
  bookmark->SetCaption(caption);
  bookmark->SetURL(u"http://shop.test/login");
  bookmark->Date = 46000.5;
  EXPECT_TRUE(BookmarkList->SaveToFile());
  const std::filesystem::path list = BookmarkList->FilePath;
  EXPECT_TRUE(Config->WriteString(u"IDENTITY", home));
  EXPECT_TRUE(
      Config->WriteString(u"SECURITY", platform::AnsiToWide(MakeSecurityRecord(master, kSecurityOnce, 0))));
  FinalizeData();
  return list;
}

// The captions of the bookmarks the list file holds.
std::vector<std::u16string> StoredBookmarks() {
  InitData(true);
  std::vector<std::u16string> captions;
  for (int i = 0; BookmarkList && i < BookmarkList->Count(); ++i)
    captions.push_back(BookmarkList->Form(i)->Caption());
  FinalizeData();
  return captions;
}

// The message box whose caption is `caption`, when the server shows it; 0 else.
xcb_window_t ShownBox(pellix_test::XUser& user, const std::string& caption) {
  const xcb_window_t box = user.ShownWindowOfClass(kMessageBox);
  return box != 0 && user.TextProperty(box, "_NET_WM_NAME") == caption ? box : 0;
}

// Where a two-button box's first button is: the row of buttons is centred at the
// bottom of the box, 75 wide and 23 high with 6 between them, 12 from the bottom.
POINT FirstOfTwoButtons(pellix_test::XUser& user, xcb_window_t box) {
  constexpr int kWidth = 75, kHeight = 23, kGap = 6, kMargin = 12;
  const RECT rect = ScreenRect(user, box);
  const int row = 2 * kWidth + kGap;
  return POINT{rect.left + (rect.right - rect.left - row) / 2 + kWidth / 2,
               rect.bottom - kMargin - kHeight / 2};
}

TEST_F(ProgramTest, OnADesktopAWrongMasterPasswordIsToldAndYesInTheQuestionDeletesABookmark) {
  if (!pellix_test::XServer::Installed() || access("/usr/bin/openbox", X_OK) != 0)
    GTEST_SKIP() << "Xvfb or openbox is not installed: the program is not tried on a desktop";
  const std::vector<std::uint32_t> master{'m', 'a', 's', 't', 'e', 'r', '1'};
  const std::filesystem::path list = StoreUserWithBookmark(u"master1", u"Shop");
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::string listBefore = pellix_test::ReadBytes(list);
  pellix_test::XServer server;
  ASSERT_TRUE(server.Running());
  pellix_test::XUser user(server);
  pellix_test::XClient windowManager(server, "/usr/bin/openbox");
  ASSERT_TRUE(Eventually([&] { return !user.Property32(user.Root(), "_NET_SUPPORTING_WM_CHECK").empty(); }));
  setenv("DISPLAY", server.Name().c_str(), 1);
  Running program{program_run::StartProgram({"showbookmarks"})};
  unsetenv("DISPLAY");

  // The bookmark browser the start asks for needs the master password; a wrong one is
  // told in a window that Enter closes.
  auto typePassword = [&](const std::vector<std::uint32_t>& typed) {
    xcb_window_t prompt = 0;
    if (!Eventually([&] { return (prompt = user.ShownWindowOfClass("TVaultPwdForm")) != 0; })) return false;
    if (!Eventually([&] { return KeyboardFocus(user) == prompt; })) return false;
    TypeText(user, typed);
    user.Type(kReturn);
    return true;
  };
  ASSERT_TRUE(typePassword({'w', 'r', 'o', 'n', 'g', '1'}));
  xcb_window_t told = 0;
  ASSERT_TRUE(Eventually([&] { return (told = ShownBox(user, "Pellix - Incorrect Password")) != 0; }));
  ASSERT_TRUE(Eventually([&] { return KeyboardFocus(user) == told; }));
  Screenshot(user, "program-incorrect-password.png");
  user.Type(kReturn);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass(kMessageBox) == 0; }));

  // A second start asks the running program for the bookmark browser; with the right
  // password it opens with the bookmark, which the person selects and removes.
  ASSERT_EQ(program_run::RunProgram({"showbookmarks"}), 0);
  ASSERT_TRUE(typePassword(master));
  xcb_window_t bookmarks = 0;
  ASSERT_TRUE(Eventually([&] { return (bookmarks = user.ShownWindowOfClass("TBrowserForm")) != 0; }));
  constexpr POINT kFirstRow{60, 88}, kRemove{196, 30};
  auto clickIn = [&](xcb_window_t window, POINT point) {
    POINT corner = ClientOrigin(user, window);
    user.Click(corner.x + point.x, corner.y + point.y, 1);
    sleep(1);
  };
  clickIn(bookmarks, kFirstRow);
  clickIn(bookmarks, kRemove);
  xcb_window_t question = 0;
  ASSERT_TRUE(Eventually([&] { return (question = ShownBox(user, "Pellix - Delete Bookmark")) != 0; }));
  ASSERT_TRUE(Eventually([&] { return user.Above(question, bookmarks); }));
  Screenshot(user, "program-delete-bookmark.png");
  const POINT yes = FirstOfTwoButtons(user, question);
  user.Click(yes.x, yes.y, 1);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass(kMessageBox) == 0; }));
  ASSERT_TRUE(Eventually([&] { return pellix_test::ReadBytes(list) != listBefore; }));
  EXPECT_EQ(StoredBookmarks(), std::vector<std::u16string>{});

  // The window manager makes the browser larger: the tree grows with it (its white
  // reaches the new corner) and OK stays 20 pixels from the right edge at the bottom.
  user.Configure(bookmarks, 60, 40, 900, 700);
  RECT grown{};
  ASSERT_TRUE(Eventually([&] {
    grown = ScreenRect(user, bookmarks);
    return grown.right - grown.left == 900 && grown.bottom - grown.top == 700;
  }));
  constexpr int kOkWidth = 75, kOkHeight = 25, kOkRightGap = 20, kOkBottomGap = 7;
  const RECT ok{grown.right - kOkRightGap - kOkWidth, grown.bottom - kOkBottomGap - kOkHeight,
                grown.right - kOkRightGap, grown.bottom - kOkBottomGap};
  auto hasDarkPixel = [&](const RECT& area) {
    for (int y = area.top + 2; y < area.bottom - 2; y += 2) {
      for (int x = area.left + 2; x < area.right - 2; x += 2) {
        const std::uint32_t pixel = user.PixelAt(POINT{x, y});
        if (((pixel >> 16) & 0xFF) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40)
          return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(Eventually([&] {
    return hasDarkPixel(ok) && user.PixelAt(POINT{grown.right - 40, grown.bottom - 80}) == 0xFFFFFFu;
  }));
  Screenshot(user, "program-bookmarks-grown.png");
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// On desktops of two sizes with a panel at the bottom: a window centred on the screen
// (the master password prompt the tray menu asks for) is centred in the work area the
// panel leaves, its frame round it, and the tray menu opens at the tray icon.
TEST_F(ProgramTest, OnDesktopsOfOtherSizesTheTrayMenuOpensAtItsIconAndCentredWindowsSitInTheWorkArea) {
  if (!pellix_test::XServer::Installed() || access("/usr/bin/trayer", X_OK) != 0 ||
      access("/usr/bin/openbox", X_OK) != 0) {
    GTEST_SKIP() << "Xvfb, trayer or openbox is not installed: the program is not tried on a desktop";
  }
  StoreUserWithBookmark(u"master1", u"Shop");
  InitData(true);
  EXPECT_TRUE(Config->WriteBool(u"SHOW_TRAY", true));
  FinalizeData();
  ASSERT_FALSE(testing::Test::HasFailure());
  for (const SIZE size : {SIZE{1600, 1000}, SIZE{1024, 768}}) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    pellix_test::XServer server(size.cx, size.cy);
    ASSERT_TRUE(server.Running());
    pellix_test::XUser user(server);
    pellix_test::XClient windowManager(server, "/usr/bin/openbox");
    ASSERT_TRUE(
        Eventually([&] { return !user.Property32(user.Root(), "_NET_SUPPORTING_WM_CHECK").empty(); }));
    constexpr int kPanel = 24;
    pellix_test::XClient tray(server, "/usr/bin/trayer",
                              "--edge bottom --align right --widthtype request --height " +
                                  std::to_string(kPanel) + " --SetDockType true --SetPartialStrut true");
    ASSERT_TRUE(Eventually([&] { return user.SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }));
    // The window manager leaves the panel out of the work area.
    std::vector<std::uint32_t> work;
    ASSERT_TRUE(Eventually([&] {
      work = user.Property32(user.Root(), "_NET_WORKAREA");
      return work.size() >= 4 && static_cast<int>(work[3]) == size.cy - kPanel;
    }));
    setenv("DISPLAY", server.Name().c_str(), 1);
    Running program{program_run::StartProgram()};
    unsetenv("DISPLAY");

    // The icon docks at the panel's right end (the screen is black elsewhere); a right
    // click there opens the menu with its corner at the click, on the screen.
    const POINT icon{size.cx - 12, size.cy - kPanel / 2};
    ASSERT_TRUE(Eventually([&] {
      for (int x = size.cx - 20; x < size.cx - 4; x += 2) {
        if (user.PixelAt(POINT{x, icon.y}) != 0) return true;
      }
      return false;
    }));
    user.Click(icon.x, icon.y, 3);

    // The menu needs the master password first: its prompt is centred in the work
    // area, inside its frame.
    xcb_window_t prompt = 0;
    ASSERT_TRUE(Eventually([&] { return (prompt = user.ShownWindowOfClass("TVaultPwdForm")) != 0; }));
    RECT client{};
    const POINT middle{static_cast<LONG>(work[0] + work[2] / 2), static_cast<LONG>(work[1] + work[3] / 2)};
    EXPECT_TRUE(Eventually([&] {
      client = ScreenRect(user, prompt);
      return std::abs((client.left + client.right) / 2 - middle.x) <= 1 &&
             std::abs((client.top + client.bottom) / 2 - middle.y) <= 1;
    })) << client.left
        << "," << client.top << " " << client.right << "," << client.bottom;
    const RECT frame = ScreenRect(user, user.ParentOf(prompt));
    EXPECT_TRUE(frame.left <= client.left && frame.top < client.top && frame.right >= client.right &&
                frame.bottom >= client.bottom);
    EXPECT_TRUE(frame.top >= static_cast<LONG>(work[1]) &&
                frame.bottom <= static_cast<LONG>(work[1] + work[3]));
    Screenshot(user, "program-centred-" + std::to_string(size.cx) + ".png");
    ASSERT_TRUE(Eventually([&] { return KeyboardFocus(user) == prompt; }));
    TypeText(user, {'m', 'a', 's', 't', 'e', 'r', '1'});
    user.Type(kReturn);
    ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TVaultPwdForm") == 0; }));

    // Unlocked, a right click on the icon opens the menu with its corner at the click.
    xcb_window_t menu = 0;
    for (int attempt = 0; attempt < 3 && menu == 0; ++attempt) {
      user.Click(icon.x, icon.y, 3);
      Eventually([&] { return (menu = user.ShownWindowOfClass("#32768")) != 0; });
    }
    ASSERT_NE(menu, 0u);
    const RECT opened = ScreenRect(user, menu);
    EXPECT_EQ(opened.right, icon.x);
    EXPECT_EQ(opened.bottom, icon.y);
    EXPECT_GE(opened.top, 0);
    Screenshot(user, "program-tray-menu-" + std::to_string(size.cx) + ".png");
    constexpr std::uint32_t kEscape = 0xFF1B;
    user.Type(kEscape);
    ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }));
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
  }
}

}  // namespace
