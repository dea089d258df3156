// The program itself on a desktop: a private Xvfb with a window manager (openbox) and a
// system tray (trayer), worked as a person would through XTest. The first start shows
// the first-run wizard, which warns of a short password in a window and takes typed
// passwords and an identity name in letters beyond Latin-1; once it is finished, a
// click on the tray icon opens the tray menu, the settings window (the settings pages
// in a Chromium app window) opens from the tray menu and from a second start and keeps
// what is changed there with the keyboard, and the floating button follows the Chromium
// window the program started when it moves. For a user who has set the program up, a
// wrong master password is told in a window, and the Yes of the question in the
// bookmark browser deletes a bookmark from its list file, and the browser's menu bar,
// worked with the mouse and Alt, renames a bookmark and opens the settings; a left click
// on the tray icon does nothing, a cancelled password prompt from the tray leaves
// nothing behind, and a window open already comes forward when chosen again from the
// tray menu, and the browser made larger by the window manager lays itself out. The tree
// of thousands of bookmarks shows its scroll bar following its rows, and an Alt+F4 whose
// Alt comes up in another program's window leaves no key held in the program. Escape
// during a bookmark's drag leaves it where it was. The master password prompt of an
// autofill that a page typed into Chromium's address bar brings takes the keyboard,
// and gives it back to the page once answered. What
// the screen showed is kept where $PELLIX_SCREENSHOTS names a folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browser_user.h"
#include "data/config.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "platform/base/text.h"
#include "platform/display/xserver.h"
#include "platform/gdi/window_picture.h"
#include "program_run.h"

namespace desktop_run_test {

namespace {

using program_run::Eventually;
using program_run::ProgramTest;

POINT ClientOrigin(pellix_test::XUser& user, xcb_window_t window) { return user.ScreenOrigin(window); }

// The shown top-level window titled `title` (a window manager's frame looked through);
// 0 when there is none.
xcb_window_t ShownWindowNamed(pellix_test::XUser& user, const std::string& title) {
  for (xcb_window_t top : user.Children(user.Root())) {
    if (!user.Viewable(top)) continue;
    std::vector<xcb_window_t> candidates = user.Children(top);
    candidates.insert(candidates.begin(), top);
    for (xcb_window_t window : candidates) {
      if (user.Viewable(window) && user.TextProperty(window, "_NET_WM_NAME") == title) return window;
    }
  }
  return 0;
}

// Whether a click at a screen point reaches a docked tray icon: the window shown there,
// or one it lies in, is embedded (carries _XEMBED_INFO). The panel shows before the
// program's icon docks into it, and is framed by the window manager after it first
// shows; a click meanwhile lands on the panel or on the desktop, where openbox opens its
// own menu and holds the pointer.
// Whether the X server and every program a desktop test drives are installed.
bool Installed(std::initializer_list<const char*> programs) {
  if (!pellix_test::XServer::Installed()) return false;
  for (const char* program : programs) {
    if (access(program, X_OK) != 0) return false;
  }
  return true;
}

bool TrayIconAt(pellix_test::XUser& user, POINT point) {
  xcb_connection_t* c = user.Connection();
  for (xcb_window_t window = user.Root();;) {
    auto* where = xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, user.Root(), window, static_cast<std::int16_t>(point.x),
                                  static_cast<std::int16_t>(point.y)),
        nullptr);
    window = where != nullptr ? where->child : 0;
    std::free(where);
    if (window == 0) return false;
    if (!user.Property32(window, "_XEMBED_INFO").empty()) return true;
  }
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

// The colours (0xRRGGBB) of a screen area, row by row; none when it cannot be read.
std::vector<std::uint32_t> PixelsIn(pellix_test::XUser& user, const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return {};
  xcb_connection_t* c = user.Connection();
  auto* image = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, user.Root(), static_cast<std::int16_t>(area.left),
                    static_cast<std::int16_t>(area.top), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      nullptr);
  if (image == nullptr) return {};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::memcpy(pixels.data(), xcb_get_image_data(image),
              std::min<std::size_t>(pixels.size() * 4, xcb_get_image_data_length(image)));
  std::free(image);
  for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFFu;
  return pixels;
}

bool Dark(std::uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
}

// Whether text or another dark line shows in a screen area.
bool HasDarkPixel(pellix_test::XUser& user, const RECT& area) {
  const std::vector<std::uint32_t> pixels = PixelsIn(user, area);
  return std::any_of(pixels.begin(), pixels.end(), Dark);
}

// Clicks, and waits until the click has gone through to its window: the window manager
// holds it while it decides on the focus, and keys typed meanwhile would go where the
// keyboard was before.
void ClickThrough(pellix_test::XUser& user, POINT point, int button = 1) {
  user.Click(point.x, point.y, button);
  EXPECT_TRUE(Eventually([&] { return user.PointerFree(); }));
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

// Whether the settings page shows its values: it puts the keyboard on its first setting
// once they are in, which then shows its focus ring.
bool SettingsPageReady(pellix_test::XUser& user, xcb_window_t settings) {
  constexpr std::uint32_t kFocusRing = 0x3366CC;
  const std::vector<std::uint32_t> pixels = PixelsIn(user, ScreenRect(user, settings));
  return std::find(pixels.begin(), pixels.end(), kFocusRing) != pixels.end();
}

// A private X server that openbox manages, and the person at it.
struct OpenboxDesktop {
  pellix_test::XServer server;
  pellix_test::XUser user{server};
  pellix_test::XWindowManager windowManager{server};
  // Whether the server runs and the window manager has come past its start-up, which
  // drops what is asked meanwhile (a panel's window that asks to be shown).
  bool Ready() { return server.Running() && windowManager.Ready(user); }
};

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
  if (!Installed({"/usr/bin/trayer", "/usr/bin/openbox"})) {
    GTEST_SKIP() << "Xvfb, trayer or openbox is not installed: the program is not tried on a desktop";
  }
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XServer& server = desktop.server;
  pellix_test::XUser& user = desktop.user;
  const std::vector<std::uint32_t> password{'P', 0xE4, 's', 's', 'w', 0xF6, 'r', 't', '1'};
  constexpr std::uint32_t kGreekOmega = 0x7D9, kCyrillicZhe = 0x6D6;
  // The letters outside the server's layout get their keys before the program starts,
  // so the keyboard does not change under it while it is being typed on.
  user.PrepareKeys({0xE4, 0xF6, kGreekOmega, kCyrillicZhe});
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
  // The wizard waits until the program's Chromium has shown its window and taken the
  // keyboard as it came: from the moment the wizard has the keyboard, what is typed
  // goes there, with no wait for Chromium.
  EXPECT_NE(user.ShownWindowOfClass("Chromium"), 0u);
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == wizard; }));
  // Where the wizard's controls are, from its client area's corner (which the window
  // manager moves when it frames the window).
  auto at = [&](POINT point) {
    POINT corner = ClientOrigin(user, wizard);
    return POINT{corner.x + point.x, corner.y + point.y};
  };
  // Each click goes once the window manager has let it through to the program, before
  // the next keys come. The program handles them in that order.
  auto click = [&](POINT point) { ClickThrough(user, at(point)); };
  constexpr POINT kNext{416, 391}, kPassword{299, 206}, kRetyped{299, 236}, kIdentityName{275, 144};
  // The second page shows once the program has taken the click: its password edit is
  // white.
  click(kNext);
  ASSERT_TRUE(Eventually([&] { return user.PixelAt(at(kPassword)) == 0xFFFFFFu; }));
  // Whether an edit's text shows: more columns of the edit's left part, around the
  // point's height, are inked than the caret and the edit's frame make.
  auto textShows = [&](POINT point, int left, int right, int columns) {
    const POINT from = at(POINT{left, point.y - 5}), to = at(POINT{right, point.y + 5});
    const std::vector<std::uint32_t> pixels = PixelsIn(user, RECT{from.x, from.y, to.x, to.y});
    if (pixels.empty()) return false;
    const int width = right - left;
    int inked = 0;
    for (int x = 0; x < width; ++x) {
      for (std::size_t at = static_cast<std::size_t>(x); at < pixels.size(); at += width) {
        if (pixels[at] != 0xFFFFFFu) {
          ++inked;
          break;
        }
      }
    }
    return inked >= columns;
  };
  // The page opens with the keyboard in its first password edit: the password is
  // typed without a click once the wizard has the keyboard, and its marks show there.
  // A password shorter than six letters is refused in a warning window, which Enter
  // closes; the rest of the password is typed after it.
  constexpr std::size_t kShort = 3;
  constexpr int kPasswordLeft = 203, kPasswordRight = 260, kMarkColumns = 8;
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == wizard; }));
  TypeText(user, std::vector<std::uint32_t>(password.begin(), password.begin() + kShort));
  EXPECT_TRUE(Eventually([&] { return textShows(kPassword, kPasswordLeft, kPasswordRight, kMarkColumns); }));
  click(kNext);
  xcb_window_t warning = 0;
  ASSERT_TRUE(Eventually([&] { return (warning = user.ShownWindowOfClass(kMessageBox)) != 0; }));
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == warning; }));
  Screenshot(user, "program-short-password.png");
  user.Type(kReturn);
  // The keyboard is back in the wizard once the warning has gone; keys go into the edit
  // clicked into.
  ASSERT_TRUE(Eventually(
      [&] { return user.ShownWindowOfClass(kMessageBox) == 0 && user.KeyboardFocus() == wizard; }));
  click(kPassword);
  TypeText(user, std::vector<std::uint32_t>(password.begin() + kShort, password.end()));
  click(kRetyped);
  TypeText(user, password);
  click(kNext);
  // With the master password set the program takes up Chromium's window and puts its
  // floating button over it; the wizard is used again once its identity page shows (the
  // name's edit is white).
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TFloatForm") != 0; }));
  ASSERT_TRUE(Eventually([&] { return user.PixelAt(at(kIdentityName)) == 0xFFFFFFu; }));
  // Chromium may still activate its window by itself as its start page loads (its
  // page there is white too); the wizard asks for the keyboard back at once, and is
  // clicked into once it is above Chromium with the keyboard again.
  ASSERT_TRUE(Eventually([&] {
    const xcb_window_t chromium = user.ShownWindowOfClass("Chromium");
    return user.KeyboardFocus() == wizard && (chromium == 0 || user.Above(wizard, chromium));
  }));
  // Next takes the identity name only when it is not empty, so letters that did not
  // arrive would keep the wizard open.
  click(kIdentityName);
  TypeText(user, {kGreekOmega, kCyrillicZhe});
  // Both letters show in the name's edit: more columns of its left part are inked than
  // one letter and the caret fill.
  constexpr int kTextLeft = 150, kTextRight = 200, kLetterColumns = 12;
  EXPECT_TRUE(Eventually([&] { return textShows(kIdentityName, kTextLeft, kTextRight, kLetterColumns); }));
  Screenshot(user, "program-wizard-typed.png");
  click(kNext);
  // The last page has no edit where the name's was; Next there is Finish.
  ASSERT_TRUE(Eventually([&] { return user.PixelAt(at(kIdentityName)) != 0xFFFFFFu; }));
  click(kNext);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TAfterInst") == 0; }));

  // The tray icon docks at the panel's right end; a right click opens the tray menu.
  constexpr int kScreenWidth = 1280;
  EXPECT_TRUE(Eventually([&] { return TrayIconAt(user, POINT{kScreenWidth - 12, 12}); }));
  user.Click(kScreenWidth - 12, 12, 3);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }));
  Screenshot(user, "program-tray-menu.png");
  constexpr std::uint32_t kEscape = 0xFF1B;
  user.Type(kEscape);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }));

  // Settings in the tray menu (its fifth entry: bookmarks, history, identity,
  // passwords, then settings) opens the host's settings window: the settings pages in
  // a Chromium app window of their own, with the keyboard on the page's first setting.
  // Space there changes it, and the settings file keeps it at once.
  constexpr std::uint32_t kDown = 0xFF54, kSpace = 0x20;
  user.Click(kScreenWidth - 12, 12, 3);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }));
  for (int entry = 0; entry < 5; ++entry) user.Type(kDown);
  user.Type(kReturn);
  xcb_window_t settings = 0;
  ASSERT_TRUE(Eventually([&] { return (settings = ShownWindowNamed(user, "Pellix - Settings")) != 0; }));
  EXPECT_TRUE(Eventually([&] { return user.KeyboardFocus() == settings; }));
  EXPECT_TRUE(Eventually([&] { return SettingsPageReady(user, settings); }));
  // In the middle of the work area (below the panel), as the program's own windows open.
  constexpr int kScreenHeight = 1024, kPanelHeight = 24, kFrameSlack = 40;
  const POINT middle = user.CentreOf(settings);
  EXPECT_NEAR(middle.x, kScreenWidth / 2, kFrameSlack);
  EXPECT_NEAR(middle.y, (kPanelHeight + kScreenHeight) / 2, kFrameSlack);
  user.Type(kSpace);
  EXPECT_TRUE(Eventually([&] {
    return pellix_test::ReadBytes(home() / "pxcfg.ini").find("RUN_STARTUP=0") != std::string::npos;
  }));
  Screenshot(user, "program-settings.png");
  user.AskToClose(settings);
  EXPECT_TRUE(Eventually([&] { return ShownWindowNamed(user, "Pellix - Settings") == 0; }));

  // The person works in Chromium's page, then asks for the settings window by a second
  // start (as a desktop launcher does): it opens in the running program with the
  // keyboard, and takes what is changed there.
  const xcb_window_t chromium = user.ShownWindowOfClass("Chromium");
  ASSERT_NE(chromium, 0u);
  const RECT page = ScreenRect(user, chromium);
  user.Click(page.left + 40, page.bottom - 40, 1);
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == chromium; }));
  ASSERT_EQ(program_run::RunProgram({"settings"}), 0);
  ASSERT_TRUE(Eventually([&] { return (settings = ShownWindowNamed(user, "Pellix - Settings")) != 0; }));
  EXPECT_TRUE(Eventually([&] { return user.KeyboardFocus() == settings; }));
  EXPECT_TRUE(Eventually([&] { return SettingsPageReady(user, settings); }));
  user.Type(kSpace);
  EXPECT_TRUE(Eventually([&] {
    return pellix_test::ReadBytes(home() / "pxcfg.ini").find("RUN_STARTUP=1") != std::string::npos;
  }));
  user.AskToClose(settings);
  EXPECT_TRUE(Eventually([&] { return ShownWindowNamed(user, "Pellix - Settings") == 0; }));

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
// session, and bookmarks; answers the path of the bookmark list file.
std::filesystem::path StoreUserWithBookmarks(const std::u16string& master,
                                             const std::vector<std::u16string>& captions,
                                             const std::vector<std::u16string>& folders = {}) {
  InitData(true);
  std::u16string home;
  EXPECT_TRUE(CreateIdentityFile(u"Home", u"", home));
  EXPECT_TRUE(LoadAllData(home, u""));
  for (const std::u16string& folder : folders) BookmarkList->Strings.Add(folder);
  for (const std::u16string& caption : captions) {
    auto* bookmark =
        static_cast<TFormItem*>(BookmarkList->Add(std::make_unique<TBookmarkItem>(BookmarkList.get())));
    bookmark->SetCaption(caption);
    bookmark->SetURL(u"http://shop.test/login");
    bookmark->Date = 46000.5;
  }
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

// The bookmarks the list file holds, each with the index of its folder (-1: none).
std::vector<std::pair<std::u16string, int>> StoredBookmarksInFolders() {
  InitData(true);
  std::vector<std::pair<std::u16string, int>> bookmarks;
  for (int i = 0; BookmarkList && i < BookmarkList->Count(); ++i)
    bookmarks.emplace_back(BookmarkList->Form(i)->Caption(), BookmarkList->Form(i)->IntValue);
  FinalizeData();
  std::sort(bookmarks.begin(), bookmarks.end());
  return bookmarks;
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

// The bookmark browser's menu bar: one row above its client area.
constexpr int kMenuBar = 19;

// A row of the bookmark tree on the screen (rows of 18 pixels), given the window's
// client origin.
POINT BookmarkRow(POINT corner, int index) {
  return POINT{corner.x + 60, corner.y + 88 + kMenuBar + 18 * index};
}

// Starts the program on the desktop for a user with the bookmark "Shop" and answers the
// bookmark browser's window once the master password is typed; 0 when it does not show.
xcb_window_t OpenBookmarkBrowser(pellix_test::XUser& user, const std::string& display, Running& program) {
  setenv("DISPLAY", display.c_str(), 1);
  program.pid = program_run::StartProgram({"showbookmarks"});
  unsetenv("DISPLAY");
  xcb_window_t prompt = 0, bookmarks = 0;
  if (!Eventually([&] { return (prompt = user.ShownWindowOfClass("TVaultPwdForm")) != 0; }) ||
      !Eventually([&] { return user.KeyboardFocus() == prompt; })) {
    return 0;
  }
  TypeText(user, {'m', 'a', 's', 't', 'e', 'r', '1'});
  user.Type(kReturn);
  Eventually([&] { return (bookmarks = user.ShownWindowOfClass("TBrowserForm")) != 0; });
  return bookmarks;
}

// Gives the bookmark browser the keyboard before keys are typed into it, which would
// go elsewhere. A start may map the window after the window manager would have given
// it the keyboard: the person clicks into the empty part of its tool bar. The window
// may have the keyboard already, so the click is waited for until the window manager
// has let it through: a press while it holds the click would not reach the tree.
bool TakeKeyboard(pellix_test::XUser& user, xcb_window_t bookmarks) {
  const POINT corner = ClientOrigin(user, bookmarks);
  ClickThrough(user, POINT{corner.x + 520, corner.y + kMenuBar + 30});
  return Eventually([&] { return user.KeyboardFocus() == bookmarks; });
}

// The bookmark browser's toolbar and a bookmark's context menu (a right click on its
// row) both delete a bookmark once the question is answered Yes.
TEST_F(ProgramTest, OnADesktopAWrongMasterPasswordIsToldAndYesInTheQuestionDeletesABookmark) {
  if (!Installed({"/usr/bin/openbox"}))
    GTEST_SKIP() << "Xvfb or openbox is not installed: the program is not tried on a desktop";
  const std::vector<std::uint32_t> master{'m', 'a', 's', 't', 'e', 'r', '1'};
  const std::filesystem::path list = StoreUserWithBookmarks(u"master1", {u"Shop", u"Mail"});
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::string listBefore = pellix_test::ReadBytes(list);
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XUser& user = desktop.user;
  setenv("DISPLAY", desktop.server.Name().c_str(), 1);
  Running program{program_run::StartProgram({"showbookmarks"})};
  unsetenv("DISPLAY");

  // The bookmark browser the start asks for needs the master password; a wrong one is
  // told in a window that Enter closes.
  auto typePassword = [&](const std::vector<std::uint32_t>& typed) {
    xcb_window_t prompt = 0;
    if (!Eventually([&] { return (prompt = user.ShownWindowOfClass("TVaultPwdForm")) != 0; })) return false;
    if (!Eventually([&] { return user.KeyboardFocus() == prompt; })) return false;
    TypeText(user, typed);
    user.Type(kReturn);
    return true;
  };
  ASSERT_TRUE(typePassword({'w', 'r', 'o', 'n', 'g', '1'}));
  xcb_window_t told = 0;
  ASSERT_TRUE(Eventually([&] { return (told = ShownBox(user, "Pellix - Incorrect Password")) != 0; }));
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == told; }));
  Screenshot(user, "program-incorrect-password.png");
  user.Type(kReturn);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass(kMessageBox) == 0; }));

  // A second start asks the running program for the bookmark browser; with the right
  // password it opens with the bookmarks, of which the person selects the first and
  // removes it.
  ASSERT_EQ(program_run::RunProgram({"showbookmarks"}), 0);
  ASSERT_TRUE(typePassword(master));
  xcb_window_t bookmarks = 0;
  ASSERT_TRUE(Eventually([&] { return (bookmarks = user.ShownWindowOfClass("TBrowserForm")) != 0; }));
  constexpr POINT kFirstRow{60, 88 + kMenuBar}, kRemove{196, 30 + kMenuBar};
  auto clickIn = [&](xcb_window_t window, POINT point) {
    POINT corner = ClientOrigin(user, window);
    ClickThrough(user, POINT{corner.x + point.x, corner.y + point.y});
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
  EXPECT_EQ(StoredBookmarks(), std::vector<std::u16string>{u"Shop"});

  // Return on the bookmark left opens the record editor, which Escape closes at once.
  // The keyboard is back in the tree once the question is answered, where the person
  // chooses the first bookmark with Home: a click on the row, already selected, would
  // start renaming it once the tree's edit delay has passed.
  constexpr std::uint32_t kHome = 0xFF50;
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == bookmarks; }));
  user.Type(kHome);
  user.Type(kReturn);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TEditItemForm") != 0; }));
  Screenshot(user, "program-record-editor.png");
  constexpr std::uint32_t kEscape = 0xFF1B;
  user.Type(kEscape);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TEditItemForm") == 0; }));
  // A right click on the bookmark left opens its menu (a second one would not rename
  // it); its "Remove from Bookmark List", the sixth entry, asks the same question.
  const std::string listBetween = pellix_test::ReadBytes(list);
  POINT corner = ClientOrigin(user, bookmarks);
  user.Click(corner.x + kFirstRow.x, corner.y + kFirstRow.y, 3);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }));
  Screenshot(user, "program-bookmark-menu.png");
  constexpr std::uint32_t kDown = 0xFF54;
  for (int entry = 0; entry < 6; ++entry) user.Type(kDown);
  user.Type(kReturn);
  ASSERT_TRUE(Eventually([&] { return (question = ShownBox(user, "Pellix - Delete Bookmark")) != 0; }));
  ASSERT_TRUE(Eventually([&] { return user.Above(question, bookmarks); }));
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }));
  Screenshot(user, "program-delete-bookmark-from-menu.png");
  const POINT yesAgain = FirstOfTwoButtons(user, question);
  user.Click(yesAgain.x, yesAgain.y, 1);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass(kMessageBox) == 0; }));
  ASSERT_TRUE(Eventually([&] { return pellix_test::ReadBytes(list) != listBetween; }));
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
  // The window manager may place the window after it has sized it: the corner is read
  // again each time.
  EXPECT_TRUE(Eventually([&] {
    grown = ScreenRect(user, bookmarks);
    const RECT ok{grown.right - kOkRightGap - kOkWidth, grown.bottom - kOkBottomGap - kOkHeight,
                  grown.right - kOkRightGap, grown.bottom - kOkBottomGap};
    return HasDarkPixel(user, RECT{ok.left + 2, ok.top + 2, ok.right - 2, ok.bottom - 2}) &&
           user.PixelAt(POINT{grown.right - 40, grown.bottom - 80}) == 0xFFFFFFu;
  }));
  Screenshot(user, "program-bookmarks-grown.png");
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// The bookmark browser's menu bar is drawn above its tree and worked with the mouse: a
// click on "File" drops its menu down and "Rename Bookmark" there starts renaming the
// bookmark, whose new name is kept in the list file; Alt alone and Down drop "File"
// down from the keyboard; Alt+S opens the settings window.
TEST_F(ProgramTest, OnADesktopTheBookmarkBrowsersMenuBarRenamesABookmarkAndAltSOpensTheSettings) {
  if (!Installed({"/usr/bin/openbox"}))
    GTEST_SKIP() << "Xvfb or openbox is not installed: the program is not tried on a desktop";
  const std::filesystem::path list = StoreUserWithBookmarks(u"master1", {u"Shop"});
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::string listBefore = pellix_test::ReadBytes(list);
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XUser& user = desktop.user;
  Running program{0};
  const xcb_window_t bookmarks = OpenBookmarkBrowser(user, desktop.server.Name(), program);
  ASSERT_NE(bookmarks, 0u);

  // "File" is the bar's first item, at the window's top-left corner.
  const POINT corner = ClientOrigin(user, bookmarks);
  user.Click(corner.x + 12, corner.y + kMenuBar / 2, 1);
  xcb_window_t menu = 0;
  ASSERT_TRUE(Eventually([&] { return (menu = user.ShownWindowOfClass("#32768")) != 0; }));
  // Six items of one height and a separator, within a 3-pixel frame; "Rename Bookmark"
  // is the second, used once its text shows.
  RECT dropped{};
  int item = 0;
  ASSERT_TRUE(Eventually([&] {
    dropped = ScreenRect(user, menu);
    item = (dropped.bottom - dropped.top - 2 * 3 - 9) / 6;
    return HasDarkPixel(
        user, RECT{dropped.left + 3, dropped.top + 3 + item, dropped.right - 3, dropped.top + 3 + 2 * item});
  }));
  Screenshot(user, "program-bookmark-menu-bar.png");
  EXPECT_EQ(dropped.top, corner.y + kMenuBar) << "the menu drops down below the bar";
  user.Click(dropped.left + 40, dropped.top + 3 + item + item / 2, 1);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }));
  // Keys come once the bookmark's editor shows over its row: its frame is a black line.
  constexpr int kFirstRowY = 88 + kMenuBar, kFrameLength = 20;
  ASSERT_TRUE(Eventually([&] {
    const RECT band{corner.x, corner.y + kFirstRowY - 12, corner.x + 250, corner.y + kFirstRowY + 12};
    const std::vector<std::uint32_t> pixels = PixelsIn(user, band);
    const int width = band.right - band.left;
    int run = 0;
    for (std::size_t at = 0; at < pixels.size() && run < kFrameLength; ++at) {
      run = at % width == 0 || pixels[at] != 0 ? (pixels[at] == 0 ? 1 : 0) : run + 1;
    }
    return run >= kFrameLength;
  }));
  user.TypeHolding(0xFFE3, 'a');  // Control_L
  TypeText(user, {'M', 'a', 'l', 'l'});
  user.Type(kReturn);
  ASSERT_TRUE(Eventually([&] { return pellix_test::ReadBytes(list) != listBefore; }));
  EXPECT_EQ(StoredBookmarks(), std::vector<std::u16string>{u"Mall"});

  Screenshot(user, "program-renamed-from-menu-bar.png");
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == bookmarks; }));

  // Alt alone selects the bar, Down drops "File" down, Escape twice leaves the bar.
  constexpr std::uint32_t kAlt = 0xFFE9, kDown = 0xFF54, kEscape = 0xFF1B;
  user.Type(kAlt);
  user.Type(kDown);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }));
  user.Type(kEscape);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }));
  user.Type(kEscape);
  user.TypeHolding(kAlt, 's');
  EXPECT_TRUE(Eventually([&] { return ShownWindowNamed(user, "Pellix - Settings") != 0; }));
  Screenshot(user, "program-settings-from-menu-bar.png");
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// The bookmark browser's tree on the desktop's clipboard: Ctrl+C on three bookmarks
// hands their text to another program, and Ctrl+V on a folder copies them into it,
// kept in the list file.
TEST_F(ProgramTest, OnADesktopCtrlCHandsBookmarksToAnotherProgramAndCtrlVCopiesThemIntoAFolder) {
  if (!Installed({"/usr/bin/openbox"}))
    GTEST_SKIP() << "Xvfb or openbox is not installed: the program is not tried on a desktop";
  const std::filesystem::path list =
      StoreUserWithBookmarks(u"master1", {u"Alpha", u"Beta", u"Gamma"}, {u"Work"});
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::string listBefore = pellix_test::ReadBytes(list);
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XUser& user = desktop.user;
  Running program{0};
  const xcb_window_t bookmarks = OpenBookmarkBrowser(user, desktop.server.Name(), program);
  ASSERT_NE(bookmarks, 0u);
  ASSERT_TRUE(TakeKeyboard(user, bookmarks));

  // Rows of 18 pixels: the folder first, then the bookmarks by name.
  const POINT corner = ClientOrigin(user, bookmarks);
  auto row = [&](int index) { return BookmarkRow(corner, index); };
  // The rows are drawn once the white below them shows.
  ASSERT_TRUE(Eventually([&] { return user.PixelAt(row(8)) == 0xFFFFFF; }));
  user.Click(row(1).x, row(1).y, 1);
  // The window manager holds a click until it has seen it: keys wait until it shows.
  ASSERT_TRUE(Eventually([&] { return user.PixelAt(POINT{corner.x + 15, row(1).y}) == 0x0A246Au; }));

  // Alpha is focused by the click; Shift+Down twice takes Beta and Gamma too.
  constexpr std::uint32_t kDown = 0xFF54, kHome = 0xFF50, kControl = 0xFFE3;
  user.Type(kDown, true);
  user.Type(kDown, true);
  user.TypeHolding(kControl, 'c');
  Screenshot(user, "program-bookmarks-copied.png");
  // The program takes the desktop's clipboard.
  ASSERT_TRUE(Eventually([&] { return user.SelectionOwner("CLIPBOARD") != 0; }));
  pellix_test::XClipboardPeer peer(desktop.server);
  std::string text;
  ASSERT_TRUE(Eventually([&] {
    text = peer.Ask("UTF8_STRING").value_or("");
    return text.find("Alpha") != std::string::npos && text.find("Gamma") != std::string::npos;
  })) << text;
  EXPECT_NE(text.find("Beta"), std::string::npos) << text;
  EXPECT_EQ(text.find("Work"), std::string::npos) << text;

  user.Type(kHome);
  user.TypeHolding(kControl, 'v');
  ASSERT_TRUE(Eventually([&] { return pellix_test::ReadBytes(list) != listBefore; }));
  Screenshot(user, "program-bookmarks-pasted.png");
  // The pasted bookmarks may reach the file in more than one save: wait for the last.
  const std::vector<std::pair<std::u16string, int>> expected{{u"Alpha", -1}, {u"Alpha", 0},  {u"Beta", -1},
                                                             {u"Beta", 0},   {u"Gamma", -1}, {u"Gamma", 0}};
  Eventually([&] { return StoredBookmarksInFolders() == expected; });
  EXPECT_EQ(StoredBookmarksInFolders(), expected);
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// A bookmark dragged with the mouse in the bookmark browser: Escape while it is held
// ends the drag, so that the release over a folder moves nothing (the list file keeps
// it where it was); while it is held the rows keep their look, the one under the
// pointer marked as the drop target; a drag then released over the folder moves the
// bookmark into it.
TEST_F(ProgramTest, OnADesktopEscapeDuringADragOfABookmarkLeavesItWhereItWas) {
  if (!Installed({"/usr/bin/openbox"}))
    GTEST_SKIP() << "Xvfb or openbox is not installed: the program is not tried on a desktop";
  const std::filesystem::path list = StoreUserWithBookmarks(u"master1", {u"Alpha", u"Beta"}, {u"Work"});
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::string listBefore = pellix_test::ReadBytes(list);
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XUser& user = desktop.user;
  Running program{0};
  const xcb_window_t bookmarks = OpenBookmarkBrowser(user, desktop.server.Name(), program);
  ASSERT_NE(bookmarks, 0u);
  ASSERT_TRUE(TakeKeyboard(user, bookmarks));

  // Rows of 18 pixels: the folder first, then the bookmarks by name.
  const POINT corner = ClientOrigin(user, bookmarks);
  auto row = [&](int index) { return BookmarkRow(corner, index); };
  const POINT belowTheRows = row(8);
  ASSERT_TRUE(Eventually([&] { return user.PixelAt(belowTheRows) == 0xFFFFFF; }));
  constexpr std::uint32_t kSelection = 0x0A246A, kEscape = 0xFF1B;
  // Pressed on a bookmark, which the program selects (a drag starts from where the
  // pointer is when the program sees the press), and carried over the folder in steps.
  auto holdOverFolder = [&](int bookmarkRow) {
    const POINT from = row(bookmarkRow), to = row(0);
    user.MoveTo(from.x, from.y);
    user.PressButton(1, true);
    if (!Eventually([&] { return user.PixelAt(POINT{corner.x + 15, from.y}) == kSelection; })) return false;
    for (int step = 1; step <= 6; ++step) user.MoveTo(from.x + step, from.y + (to.y - from.y) * step / 6);
    return true;
  };
  ASSERT_TRUE(holdOverFolder(1));
  // The folder under the pointer is marked as the target; the rest of the tree keeps
  // its white.
  const bool marked = Eventually([&] { return user.PixelAt(POINT{corner.x + 40, row(0).y}) == kSelection; });
  Screenshot(user, "program-bookmark-held.png");
  ASSERT_TRUE(marked);
  EXPECT_EQ(user.PixelAt(belowTheRows), 0xFFFFFFu);
  user.Type(kEscape);
  // The folder is no target any more once the drag is over.
  ASSERT_TRUE(Eventually([&] { return user.PixelAt(POINT{corner.x + 40, row(0).y}) != kSelection; }));
  user.PressButton(1, false);

  // The same drag released over the folder moves the second bookmark into it: by then
  // the first release had its say.
  ASSERT_TRUE(holdOverFolder(2));
  ASSERT_TRUE(Eventually([&] { return user.PixelAt(POINT{corner.x + 40, row(0).y}) == kSelection; }));
  user.PressButton(1, false);
  ASSERT_TRUE(Eventually([&] { return pellix_test::ReadBytes(list) != listBefore; }));
  const std::vector<std::pair<std::u16string, int>> expected{{u"Alpha", -1}, {u"Beta", 0}};
  EXPECT_EQ(StoredBookmarksInFolders(), expected);
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// Where a vertical scroll bar's track shows in a column of the screen. The track is
// checkered: a pixel differs from its right neighbour, and the two below them are the
// same two the other way round (an arrow's slanted edge is not). The thumb is the
// longest run without the pattern between the track's first and last rows; 0 when the
// thumb lies at either end.
struct TrackColumn {
  int first = -1, last = -1, innerGap = 0;
};

TrackColumn TrackInColumn(pellix_test::XUser& user, int x, int top, int bottom) {
  xcb_connection_t* c = user.Connection();
  const int height = bottom - top;
  auto* image = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, user.Root(), static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(top), 2, static_cast<std::uint16_t>(height + 1), ~0u),
      nullptr);
  TrackColumn track;
  if (image == nullptr) return track;
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
  auto at = [&](int column, int row) { return pixels[row * 2 + column] & 0xFFFFFFu; };
  int gap = 0;
  for (int row = 0; row < height; ++row) {
    if (at(0, row) != at(1, row) && at(0, row) == at(1, row + 1) && at(1, row) == at(0, row + 1)) {
      if (track.first < 0) track.first = row;
      track.last = row;
      track.innerGap = std::max(track.innerGap, gap);
      gap = 0;
    } else if (track.first >= 0) {
      ++gap;
    }
  }
  std::free(image);
  return track;
}

// The bookmark tree of 3,000 bookmarks shows its scroll bar as it opens, with the thumb
// at the top; after End the thumb is at the bottom, below the header that the rows leave
// alone, and the wheel moves it up off the end. Alt+F4 closes the browser while another program gets the
// keyboard, so the program never sees Alt come up: the browser opened again still takes a click on a row and
// Return on it (a modifier the program kept as held would have eaten both).
TEST_F(ProgramTest, OnADesktopTheTreesScrollBarFollowsItsRowsAndAltF4LeavesNoKeyHeld) {
  if (!Installed({"/usr/bin/openbox"}))
    GTEST_SKIP() << "Xvfb or openbox is not installed: the program is not tried on a desktop";
  std::vector<std::u16string> captions;
  for (int i = 0; i < 3000; ++i)
    captions.push_back(u"Shop " + platform::AnsiToWide(std::to_string(10000 + i)));
  StoreUserWithBookmarks(u"master1", captions);
  ASSERT_FALSE(testing::Test::HasFailure());
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XUser& user = desktop.user;
  Running program{0};
  xcb_window_t bookmarks = OpenBookmarkBrowser(user, desktop.server.Name(), program);
  ASSERT_NE(bookmarks, 0u);
  ASSERT_TRUE(TakeKeyboard(user, bookmarks));

  auto track = [&] {
    const RECT window = ScreenRect(user, bookmarks);
    return TrackInColumn(user, window.right - 12, window.top, window.bottom);
  };
  TrackColumn atOpen;
  ASSERT_TRUE(Eventually([&] { return (atOpen = track()).first >= 0 && atOpen.innerGap == 0; }))
      << "no scroll bar with its thumb at the top as the tree opens " << atOpen.first << " " << atOpen.last
      << " " << atOpen.innerGap << " " << ScreenRect(user, bookmarks).right;
  Screenshot(user, "program-thousands-of-bookmarks.png");
  const POINT corner = ClientOrigin(user, bookmarks);
  // Rows not selected yet, so that a click selects them and arms no rename. The window
  // manager holds a click until it has seen it, so a key typed at once would overtake
  // it: the person types once the row shows selected.
  constexpr POINT kSecondRow{60, 88 + kMenuBar + 18}, kThirdRow{60, 88 + kMenuBar + 36},
      kFourthRow{60, 88 + kMenuBar + 54};
  constexpr std::uint32_t kSelected = 0x0A246A;
  auto selectRow = [&](POINT row) {
    const POINT origin = ClientOrigin(user, bookmarks);
    user.Click(origin.x + row.x, origin.y + row.y, 1);
    return Eventually([&] { return user.PixelAt(POINT{origin.x + 15, origin.y + row.y}) == kSelected; });
  };
  ASSERT_TRUE(selectRow(kSecondRow));
  constexpr std::uint32_t kEnd = 0xFF57;
  user.Type(kEnd);
  TrackColumn atEnd;
  EXPECT_TRUE(Eventually([&] {
    atEnd = track();
    return atEnd.first >= 0 && atEnd.first < atOpen.first && atEnd.last < atOpen.last && atEnd.innerGap == 0;
  })) << "after End the thumb is at the bottom";
  // The header stays above the rows: its face shows right of its last caption.
  constexpr std::uint32_t kFace = 0xD4D0C8;
  const RECT shown = ScreenRect(user, bookmarks);
  EXPECT_EQ(user.PixelAt(POINT{shown.right - 30, corner.y + 88 + kMenuBar - 17}), kFace);
  Screenshot(user, "program-thousands-of-bookmarks-end.png");
  constexpr int kWheelUp = 4;
  for (int notch = 0; notch < 40; ++notch) user.Click(corner.x + 200, corner.y + 200, kWheelUp);
  EXPECT_TRUE(Eventually([&] { return track().innerGap > 2; })) << "the wheel moves the thumb off the end";
  Screenshot(user, "program-thousands-of-bookmarks-wheel.png");

  // Another program's window, beside the browser, which the window manager
  // gives the keyboard as it maps it; a click on a row takes it back into the browser.
  xcb_connection_t* c = user.Connection();
  const xcb_window_t other = xcb_generate_id(c);
  const std::uint32_t background = 0x336699;
  xcb_generic_error_t* made =
      xcb_request_check(c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, other, user.Root(), 980, 700,
                                                     250, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                     XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background));
  ASSERT_EQ(made, nullptr) << "error " << int(made->error_code);
  xcb_generic_error_t* mapped = xcb_request_check(c, xcb_map_window_checked(c, other));
  ASSERT_EQ(mapped, nullptr) << "error " << int(mapped->error_code);
  ASSERT_TRUE(Eventually([&] { return user.Viewable(other); }));
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == other; }));
  ASSERT_TRUE(selectRow(kThirdRow));
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == bookmarks; }));
  constexpr std::uint32_t kAlt = 0xFFE9, kF4 = 0xFFC1;
  user.Hold(kAlt, true);
  user.Type(kF4);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TBrowserForm") == 0; }));
  // The window manager hands the keyboard on to the other program (or it takes it).
  if (user.KeyboardFocus() != other) user.Focus(other);
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == other; }));
  user.Hold(kAlt, false);

  ASSERT_EQ(program_run::RunProgram({"showbookmarks"}), 0);
  ASSERT_TRUE(Eventually([&] { return (bookmarks = user.ShownWindowOfClass("TBrowserForm")) != 0; }));
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == bookmarks; }));
  ASSERT_TRUE(selectRow(kFourthRow)) << "the click reaches the row";
  user.Type(kReturn);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TEditItemForm") != 0; }));
  Screenshot(user, "program-record-editor-after-alt-f4.png");
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// "pellix help N" on a desktop: the help window shows whole on the screen, the window
// manager's frame with its title bar included, and Escape closes it, which ends the help
// process. Without Chromium the desktop's browser is asked to show the page as well.
TEST_F(ProgramTest, OnADesktopTheHelpWindowShowsOnTheScreenAndEscapeClosesIt) {
  if (!Installed({"/usr/bin/openbox"}))
    GTEST_SKIP() << "Xvfb or openbox is not installed: the program is not tried on a desktop";
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XUser& user = desktop.user;
  const std::filesystem::path opened = home() / "opened.txt";
  std::filesystem::create_directory(home() / "bin");
  pellix_test::WriteBytes(home() / "bin" / "xdg-open",
                          "#!/bin/sh\necho \"$1\" >> '" + opened.string() + "'\n");
  std::filesystem::permissions(home() / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", ((home() / "bin").string() + ":" + path).c_str(), 1);
  setenv("DISPLAY", desktop.server.Name().c_str(), 1);
  Running help{program_run::StartProgram({"help", "2612"})};
  unsetenv("DISPLAY");
  setenv("PATH", path.c_str(), 1);

  xcb_window_t window = 0;
  ASSERT_TRUE(Eventually([&] { return (window = user.ShownWindowOfClass("PellixHelpForm")) != 0; }));
  xcb_window_t frame = 0;
  ASSERT_TRUE(Eventually([&] { return (frame = user.ParentOf(window)) != user.Root(); }));
  ASSERT_TRUE(Eventually([&] { return ScreenRect(user, window).top > ScreenRect(user, frame).top; }));
  const RECT outer = ScreenRect(user, frame);
  EXPECT_GE(outer.left, 0);
  EXPECT_GE(outer.top, 0) << "the title bar is on the screen";
  EXPECT_LE(outer.right, 1280);
  EXPECT_LE(outer.bottom, 1024);
  Screenshot(user, "program-help-window.png");
  ASSERT_TRUE(Eventually([&] {
    return pellix_test::ReadBytes(opened).find("/help/help.html#topic-2612\n") != std::string::npos;
  })) << pellix_test::ReadBytes(opened);

  // Escape closes it once it has the keyboard (a click on the panel beside its button).
  const RECT inner = ScreenRect(user, window);
  ASSERT_TRUE(Eventually([&] {
    if (user.KeyboardFocus() == window) return true;
    user.Click(inner.left + 20, inner.bottom - 20, 1);
    return false;
  }));
  user.Type(0xFF1B);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(help.pid, 0)), 0);
}

// A shown window of a program whose class is `className` lying anywhere inside
// `ancestor` (a window taken in by another); 0 when there is none.
xcb_window_t ShownWindowOfClassWithin(pellix_test::XUser& user, xcb_window_t ancestor,
                                      const std::string& className) {
  for (xcb_window_t child : user.Children(ancestor)) {
    const std::string wmClass = user.TextProperty(child, "WM_CLASS");
    if (wmClass.substr(wmClass.find('\0') + 1) == className + '\0' && user.Viewable(child)) return child;
    if (xcb_window_t inner = ShownWindowOfClassWithin(user, child, className)) return inner;
  }
  return 0;
}

// "pellix help N" with Chromium on a desktop: the help page shows inside the help window
// in an app window of Chromium's, titled by the page alone (a browser window, with its
// tabs and address bar, names Chromium in its title too); closing the help window ends
// the help process.
TEST_F(ProgramTest, OnADesktopTheHelpWindowShowsItsPageInAnAppWindowOfChromiums) {
  if (!Installed({"/usr/bin/openbox", "/usr/bin/chromium"})) {
    GTEST_SKIP() << "Xvfb, openbox or Chromium is not installed: the help window is not tried in Chromium";
  }
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XUser& user = desktop.user;
  const std::string browser = std::getenv("PELLIX_BROWSER") ? std::getenv("PELLIX_BROWSER") : "";
  setenv("DISPLAY", desktop.server.Name().c_str(), 1);
  unsetenv("PELLIX_BROWSER");
  Running help{program_run::StartProgram({"help", "2612"})};
  unsetenv("DISPLAY");
  setenv("PELLIX_BROWSER", browser.c_str(), 1);

  xcb_window_t window = 0;
  ASSERT_TRUE(Eventually([&] { return (window = user.ShownWindowOfClass("PellixHelpForm")) != 0; }));
  std::string title;
  EXPECT_TRUE(Eventually([&] {
    const xcb_window_t page = ShownWindowOfClassWithin(user, window, "Chromium");
    title = page != 0 ? user.TextProperty(page, "_NET_WM_NAME") : "";
    return title == "Pellix Help";
  })) << title;
  Screenshot(user, "program-help-in-chromium.png");
  user.AskToClose(window);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(help.pid, 0)), 0);
}

// The tray icon of a user who has set the program up and asks for the master password
// once a session: a left click does nothing; a right click asks for the password
// first, and cancelling that leaves nothing on the screen. A window already open that
// is chosen again from the tray menu comes up over the window the person worked in,
// with the keyboard.
TEST_F(ProgramTest, OnADesktopTheTrayIconTakesARightClickAndBringsAnOpenWindowForward) {
  if (!Installed({"/usr/bin/trayer", "/usr/bin/openbox"})) {
    GTEST_SKIP() << "Xvfb, trayer or openbox is not installed: the program is not tried on a desktop";
  }
  StoreUserWithBookmarks(u"master1", {u"Shop"});
  ASSERT_FALSE(testing::Test::HasFailure());
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XServer& server = desktop.server;
  pellix_test::XUser& user = desktop.user;
  pellix_test::XClient tray(server, "/usr/bin/trayer",
                            "--edge top --align right --widthtype request --height 24");
  ASSERT_TRUE(Eventually([&] { return user.SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }));
  setenv("DISPLAY", server.Name().c_str(), 1);
  Running program{program_run::StartProgram()};
  unsetenv("DISPLAY");
  constexpr int kScreenWidth = 1280;
  constexpr POINT kTrayIcon{kScreenWidth - 12, 12};
  ASSERT_TRUE(Eventually([&] { return TrayIconAt(user, kTrayIcon); }));
  auto nothingShown = [&] {
    return user.ShownWindowOfClass("#32768") == 0 && user.ShownWindowOfClass("TVaultPwdForm") == 0;
  };

  // A left click opens nothing; the right click that follows at once is taken as usual.
  ClickThrough(user, kTrayIcon);
  EXPECT_TRUE(nothingShown());

  // A right click asks for the master password before the menu; Escape cancels it, and
  // neither the prompt nor an empty menu stays.
  user.Click(kTrayIcon.x, kTrayIcon.y, 3);
  xcb_window_t prompt = 0;
  ASSERT_TRUE(Eventually([&] { return (prompt = user.ShownWindowOfClass("TVaultPwdForm")) != 0; }));
  EXPECT_EQ(user.ShownWindowOfClass("#32768"), 0u);
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == prompt; }));
  constexpr std::uint32_t kEscape = 0xFF1B;
  user.Type(kEscape);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TVaultPwdForm") == 0; }));
  Screenshot(user, "program-tray-prompt-cancelled.png");

  // The bookmark browser, then the history browser over it, each from a second start;
  // the person works in the history browser.
  auto browserNamed = [&](const std::string& caption) {
    xcb_connection_t* c = user.Connection();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, user.Root()), nullptr);
    xcb_window_t found = 0;
    for (int i = 0; tree != nullptr && i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
      const xcb_window_t window = user.ShownWindowOfClass("TBrowserForm", xcb_query_tree_children(tree)[i]);
      if (window != 0 && user.TextProperty(window, "_NET_WM_NAME") == caption) found = window;
    }
    std::free(tree);
    return found;
  };
  const std::vector<std::uint32_t> master{'m', 'a', 's', 't', 'e', 'r', '1'};
  // The program has finished with the cancelled prompt once it asks for the password
  // again: nothing else showed after it.
  ASSERT_EQ(program_run::RunProgram({"showbookmarks"}), 0);
  ASSERT_TRUE(Eventually([&] { return (prompt = user.ShownWindowOfClass("TVaultPwdForm")) != 0; }));
  EXPECT_EQ(user.ShownWindowOfClass("#32768"), 0u);
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == prompt; }));
  TypeText(user, master);
  user.Type(kReturn);
  xcb_window_t bookmarks = 0, history = 0;
  ASSERT_TRUE(Eventually([&] { return (bookmarks = browserNamed("Pellix - Bookmark Browser")) != 0; }));
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == bookmarks; }));
  ASSERT_EQ(program_run::RunProgram({"showhistory"}), 0);
  ASSERT_TRUE(Eventually([&] { return (history = browserNamed("Pellix - History Browser")) != 0; }));
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == history && user.Above(history, bookmarks); }));
  // A click into the tree's empty part, below the menu bar and the toolbar.
  const POINT corner = ClientOrigin(user, history);
  ClickThrough(user, POINT{corner.x + 300, corner.y + kMenuBar + 250});

  // The tray menu's Browse Bookmarks (the last item of Form Bookmarks) brings the
  // open bookmark browser forward.
  user.Click(kTrayIcon.x, kTrayIcon.y, 3);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }));
  constexpr std::uint32_t kDown = 0xFF54, kRight = 0xFF53, kUp = 0xFF52;
  for (std::uint32_t key : {kDown, kRight, kUp, kReturn}) user.Type(key);
  EXPECT_TRUE(Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }));
  EXPECT_TRUE(
      Eventually([&] { return user.KeyboardFocus() == bookmarks && user.Above(bookmarks, history); }));
  Screenshot(user, "program-bookmarks-brought-forward.png");
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// A registration page the identity fills, with a note field the page's own script
// names the page after, so that what is typed into the page shows in the title of
// Chromium's window.
constexpr char kRegisterPage[] =
    "<html><head><title>Register</title></head><body><form name='reg' action='/done'>"
    "First name <input name='firstname' id='firstname'> E-mail <input name='email' id='email'></form>"
    "<input id='note' autofocus oninput='document.title = this.value'></body></html>";

// A web server on the loopback with one page, as a site the person visits (the program
// fills pages of web sites only); it answers any other path as not found.
class PageServer {
 public:
  PageServer(std::string path, std::string page) : path_(std::move(path)), page_(std::move(page)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    serving_ = std::thread([this] { Serve(); });
  }
  ~PageServer() {
    shutdown(listener_, SHUT_RDWR);
    if (serving_.joinable()) serving_.join();
    if (listener_ >= 0) close(listener_);
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  // The page's address; empty when the server does not run.
  std::string Address() const {
    return port_ == 0 ? "" : "http://127.0.0.1:" + std::to_string(port_) + path_;
  }
  // How many times the page was asked for.
  int Served() const { return served_.load(); }

 private:
  void Serve() {
    for (int client; (client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; close(client)) {
      std::string request;
      char chunk[1024];
      for (ssize_t got;
           request.find("\r\n\r\n") == std::string::npos && (got = recv(client, chunk, sizeof chunk, 0)) > 0;)
        request.append(chunk, static_cast<std::size_t>(got));
      const bool page = request.rfind("GET " + path_ + " ", 0) == 0;
      if (page) ++served_;
      const std::string body = page ? page_ : "";
      const std::string answer =
          std::string(page ? "HTTP/1.0 200 OK" : "HTTP/1.0 404 Not Found") +
          "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t wrote = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
      }
    }
  }

  std::string path_, page_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> served_{0};
  std::thread serving_;
};

// The person works in the Chromium the program started, which fills forms for an
// identity once the master password is typed: the address of a registration page typed
// there brings the master password prompt, which takes the keyboard as it comes
// (Chromium's page waits for it); once it is answered the keyboard is back in the page.
// A window of the program chosen again from the tray menu while the person works in
// Chromium comes forward with the keyboard.
TEST_F(ProgramTest, OnADesktopTheAutofillsPromptTakesTheKeyboardFromChromiumAndGivesItBack) {
  if (!Installed({"/usr/bin/trayer", "/usr/bin/openbox", "/usr/bin/chromium"})) {
    GTEST_SKIP()
        << "Xvfb, trayer, openbox or Chromium is not installed: the program is not tried on a desktop";
  }
  browser_user::SetUpUser(true, kSecurityOnce);
  ASSERT_FALSE(HasFatalFailure());
  PageServer site("/register", kRegisterPage);
  const std::string page = site.Address();
  ASSERT_FALSE(page.empty());
  OpenboxDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  pellix_test::XUser& user = desktop.user;
  pellix_test::XClient tray(desktop.server, "/usr/bin/trayer",
                            "--edge top --align right --widthtype request --height 24");
  ASSERT_TRUE(Eventually([&] { return user.SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0; }));
  // The program starts its Chromium on the desktop.
  const std::string browser = std::getenv("PELLIX_BROWSER") ? std::getenv("PELLIX_BROWSER") : "";
  setenv("DISPLAY", desktop.server.Name().c_str(), 1);
  unsetenv("PELLIX_BROWSER");
  Running program{program_run::StartProgram()};
  unsetenv("DISPLAY");
  setenv("PELLIX_BROWSER", browser.c_str(), 1);
  constexpr int kScreenWidth = 1280;
  constexpr POINT kTrayIcon{kScreenWidth - 12, 12};
  ASSERT_TRUE(Eventually([&] { return TrayIconAt(user, kTrayIcon); }));
  // The program has taken up its Chromium's window once its floating button shows.
  xcb_window_t chromium = 0;
  ASSERT_TRUE(Eventually([&] {
    return (chromium = user.ShownWindowOfClass("Chromium")) != 0 &&
           user.ShownWindowOfClass("TFloatForm") != 0;
  }));

  // The person clicks into Chromium's address bar and types the page's address there,
  // until the site is asked for the page. A click, not Control+L from the page: the
  // page's renderer sees a shortcut before the browser does, and the letters typed
  // after it may reach the page before the address bar has the keyboard. Chromium's
  // new tab page, still loading as Chromium starts, may also drop what was typed.
  const RECT window = ScreenRect(user, chromium);
  constexpr POINT kAddressBar{400, 60};  // below the tab strip, within the field
  auto typeAddress = [&] {
    ClickThrough(user, POINT{window.left + kAddressBar.x, window.top + kAddressBar.y});
    if (!Eventually([&] { return user.KeyboardFocus() == chromium; })) return false;
    for (char letter : page) user.Type(static_cast<std::uint32_t>(letter), letter == ':');
    user.Type(kReturn);
    return Eventually([&] { return site.Served() > 0; });
  };
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) typed = typeAddress();
  ASSERT_TRUE(typed);
  // The prompt comes as the page does, at the page's first load.
  xcb_window_t prompt = 0;
  ASSERT_TRUE(Eventually([&] { return (prompt = user.ShownWindowOfClass("TVaultPwdForm")) != 0; }));
  EXPECT_TRUE(Eventually([&] { return user.KeyboardFocus() == prompt; }));
  Screenshot(user, "program-autofill-prompt.png");
  TypeText(user, {'m', 'a', 's', 't', 'e', 'r'});
  user.Type(kReturn);
  ASSERT_TRUE(Eventually([&] { return user.ShownWindowOfClass("TVaultPwdForm") == 0; }));
  // The keyboard is back in the page's note, which names the page after what is typed.
  EXPECT_TRUE(Eventually([&] { return user.KeyboardFocus() == chromium; }));
  TypeText(user, {'n', 'o', 't', 'e'});
  EXPECT_TRUE(Eventually([&] { return user.TextProperty(chromium, "_NET_WM_NAME").rfind("note", 0) == 0; }));
  Screenshot(user, "program-autofill-prompt-answered.png");

  // The password history from the tray menu (Browse Password History, the last item of
  // Passwords); the person goes back to work in the page, then chooses it again.
  auto browsePasswordHistory = [&] {
    user.Click(kTrayIcon.x, kTrayIcon.y, 3);
    if (!Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; })) return false;
    constexpr std::uint32_t kDown = 0xFF54, kRight = 0xFF53, kUp = 0xFF52;
    for (std::uint32_t key : {kDown, kDown, kDown, kDown, kRight, kUp, kReturn}) user.Type(key);
    return Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; });
  };
  ASSERT_TRUE(browsePasswordHistory());
  xcb_window_t history = 0;
  ASSERT_TRUE(Eventually([&] { return (history = user.ShownWindowOfClass("TFormPasswordHistory")) != 0; }));
  EXPECT_TRUE(Eventually([&] { return user.KeyboardFocus() == history; }));
  ClickThrough(user, POINT{window.left + 40, window.bottom - 40});
  ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == chromium && user.Above(chromium, history); }));
  ASSERT_TRUE(browsePasswordHistory());
  EXPECT_TRUE(Eventually([&] { return user.KeyboardFocus() == history && user.Above(history, chromium); }));
  Screenshot(user, "program-history-over-chromium.png");
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
}

// On desktops of two sizes with a panel at the bottom: a window centred on the screen
// (the master password prompt the tray menu asks for) is centred in the work area the
// panel leaves, its frame round it, and the tray menu opens at the tray icon.
TEST_F(ProgramTest, OnDesktopsOfOtherSizesTheTrayMenuOpensAtItsIconAndCentredWindowsSitInTheWorkArea) {
  if (!Installed({"/usr/bin/trayer", "/usr/bin/openbox"})) {
    GTEST_SKIP() << "Xvfb, trayer or openbox is not installed: the program is not tried on a desktop";
  }
  StoreUserWithBookmarks(u"master1", {u"Shop"});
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
    // The window manager drops what comes while it is still starting up, after it has
    // announced itself: a panel's strut then never leaves the work area.
    ASSERT_TRUE(user.WindowManagerAnswers());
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

    // The icon docks at the panel's right end; a right click there opens the menu with
    // its corner at the click, on the screen.
    const POINT icon{size.cx - 12, size.cy - kPanel / 2};
    ASSERT_TRUE(Eventually([&] { return TrayIconAt(user, icon); }));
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
    ASSERT_TRUE(Eventually([&] { return user.KeyboardFocus() == prompt; }));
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
    // Escape closes it; pressed again, as a person would, when a loaded machine showed
    // the menu before its keyboard grab took hold.
    constexpr std::uint32_t kEscape = 0xFF1B;
    for (int attempt = 0; attempt < 3 && user.ShownWindowOfClass("#32768") != 0; ++attempt) {
      user.Type(kEscape);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (user.ShownWindowOfClass("#32768") != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(user.ShownWindowOfClass("#32768"), 0u);
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program_run::WaitEnd(std::exchange(program.pid, 0)), 0);
  }
}

}  // namespace

}  // namespace desktop_run_test
