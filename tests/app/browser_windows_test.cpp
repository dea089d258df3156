// The program's windows over a real Chromium window on a desktop: a private Xvfb with a
// window manager (openbox), the program's main window, watcher and floating button in a
// process of their own, and a person who clicks and types through XTest. The floating
// button stays over the page through a navigation, a submit and an address typed into
// Chromium's address bar, its menu opens on a click and fills the page, and the
// question after a submit with Enter in the page has the keyboard and stays above
// Chromium's window when the person clicks into the page; Enter on it stores the form.
// The button stays over the page through a reload. Only the tab the person sees has a
// button: a new tab in front (Chromium's own page, where nothing is filled) has none
// and hides the page's, which comes back with its tab. What the screen showed is kept
// where $PELLIX_SCREENSHOTS names a folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "app/main_window/main_form.h"
#include "app/window_base/dialog_launcher.h"
#include "browser_user.h"
#include "common/test_env.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "formfill/after_navigate.h"
#include "platform/browser/backends.h"
#include "platform/browser/chromium_browser.h"
#include "platform/browser/default_browser.h"
#include "platform/classlib/forms.h"
#include "platform/display/x11_display.h"
#include "platform/display/xserver.h"
#include "platform/gdi/window_picture.h"

namespace browser_windows_test {

namespace {

using browser_user::PumpUntil;
using browser_user::ValueOf;
using platform::com::ComPtr;

constexpr char16_t kRegister[] = u"http://shop.test/register";
constexpr char16_t kOtherSite[] = u"http://club.test/register";
// The e-mail field fills the page below its top, where the person clicks to type.
constexpr char kRegisterPage[] =
    "<html><head><title>Register</title></head><body><form name='reg' action='/done'>"
    "<input name='firstname' id='firstname'><input name='email' id='email' "
    "style='position:fixed;left:0;top:120px;width:100%;bottom:0'><input type='submit'></form></body></html>";

// Where the person clicks: the OK buttons of the first fill's notice and of a warning,
// the floating button's arrow, and the question's heading, from their windows'
// corners; the e-mail field, from Chromium's. Each click on the arrow lands apart from
// the one before: two presses at one place within the double-click time are a double
// click, which opens no menu.
constexpr POINT kNoticeOk{316, 188};
constexpr POINT kArrow[] = {{39, 8}, {39, 14}, {39, 20}};
constexpr POINT kHeading{100, 20};
constexpr POINT kEmail{40, 400};

bool Installed() {
  return pellix_test::XServer::Installed() && pellix_test::XWindowManager::Installed() &&
         access("/usr/bin/chromium", X_OK) == 0;
}

// As a person clicks: the pointer comes to rest over the place first, the window there
// and standing still (a window the program has just shown or moved may not be yet);
// false when it never was.
bool ClickAt(pellix_test::XUser& user, xcb_window_t window, POINT point) {
  POINT at{};
  const bool over = browser_user::Eventually([&] {
    const POINT corner = user.ScreenOrigin(window);
    at = POINT{corner.x + point.x, corner.y + point.y};
    user.MoveTo(at.x, at.y);
    const POINT now = user.ScreenOrigin(window);
    return user.PointerIn(window) && now.x == corner.x && now.y == corner.y;
  });
  if (over) user.Click(at.x, at.y, 1);
  return over;
}

// What has the keyboard in Chromium's window as its page sees it: the id (else the tag)
// of the page's element that has it; "" when the page does not have it (the address
// bar may); nothing when the page cannot be asked.
std::optional<std::string> PageFocus(IWebBrowser2* browser) {
  std::optional<platform::browser::Json> focus = browser_test::ChromiumPageScript(
      browser, "document.hasFocus() ? document.activeElement.id || document.activeElement.tagName : ''");
  if (!focus || !focus->is_string()) return std::nullopt;
  return focus->get<std::string>();
}

void Screenshot(pellix_test::XUser& user, const std::string& name) {
  const char* folder = std::getenv("PELLIX_SCREENSHOTS");
  if (folder == nullptr) return;
  constexpr int kWidth = 1280, kHeight = 1024;
  xcb_connection_t* c = user.Connection();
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

// How many of the program's floating buttons show on the screen (top-level windows, or
// inside a window manager's frames).
int ShownButtons(pellix_test::XUser& user) {
  auto isButton = [&](xcb_window_t window) {
    const std::string wmClass = user.TextProperty(window, "WM_CLASS");
    return wmClass.substr(wmClass.find('\0') + 1) == std::string("TFloatForm") + '\0' &&
           user.Viewable(window);
  };
  int shown = 0;
  for (xcb_window_t top : user.Children(user.Root())) {
    if (isButton(top)) ++shown;
    for (xcb_window_t inner : user.Children(top)) shown += isButton(inner) ? 1 : 0;
  }
  return shown;
}

// A step that failed, with the screen as it was then.
int Failed(pellix_test::XUser& user, int step) {
  Screenshot(user, "failed-at-step-" + std::to_string(step) + ".png");
  return step;
}

// What the person does, on a thread of its own while the program's main thread runs
// its messages; 0 when all went as it should, else the number of the step that failed.
int ThePerson(IWebBrowser2* browser) {
  pellix_test::XUser user(std::getenv("DISPLAY"));
  xcb_window_t chromium = 0, button = 0;
  // The floating button shows over the page of Chromium's window, the only one: the
  // tab Chromium opened as it started lies behind the page's.
  auto buttonOverPage = [&] {
    chromium = user.ShownWindowOfClass("Chromium");
    button = user.TopShownWindowOfClass("TFloatForm");
    return chromium != 0 && button != 0 && user.Above(button, chromium) && ShownButtons(user) == 1;
  };
  if (!browser_user::Eventually(buttonOverPage)) return Failed(user, 1);
  // The page's form was marked for filling as it came: the program says so once.
  xcb_window_t notice = 0;
  if (!browser_user::Eventually([&] { return (notice = user.ShownWindowOfClass("TAutoFillForm")) != 0; }))
    return Failed(user, 10);
  if (!ClickAt(user, notice, kNoticeOk)) return Failed(user, 23);
  if (!browser_user::Eventually([&] { return user.ShownWindowOfClass("TAutoFillForm") == 0; }))
    return Failed(user, 11);
  // A click on the button's arrow opens its menu; the identity fills the page.
  if (!ClickAt(user, button, kArrow[0])) return Failed(user, 24);
  if (!browser_user::Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }))
    return Failed(user, 2);
  Screenshot(user, "floating-button-menu.png");
  constexpr std::uint32_t kDown = 0xFF54, kRight = 0xFF53, kReturn = 0xFF0D;
  for (std::uint32_t key : {kDown, kDown, kDown, kRight, kDown, kReturn}) user.Type(key);
  if (!browser_user::Eventually([&] { return ValueOf(browser, u"firstname") == u"Ann"; }))
    return Failed(user, 3);
  // The click on the button left the keyboard in Chromium, where the person types on.
  if (!browser_user::Eventually([&] { return user.KeyboardFocus() == chromium; })) return Failed(user, 35);

  // The person clicks into the e-mail field and sends the form with Enter: the program
  // asks whether to keep it as a bookmark, and the question has the keyboard although
  // the person's last input went to Chromium.
  if (!ClickAt(user, chromium, kEmail)) return Failed(user, 25);
  if (!browser_user::Eventually([&] { return user.KeyboardFocus() == chromium; })) return Failed(user, 4);
  // The click raised Chromium: the button is still above it.
  if (!browser_user::Eventually(buttonOverPage)) return Failed(user, 18);
  // Enter goes where the click put the page's keyboard.
  if (!browser_user::Eventually([&] { return PageFocus(browser) == "email"; })) return Failed(user, 31);
  user.Type(kReturn);
  xcb_window_t question = 0;
  if (!browser_user::Eventually([&] { return (question = user.ShownWindowOfClass("TBookmarkForm")) != 0; }))
    return Failed(user, 5);
  if (!browser_user::Eventually([&] { return user.KeyboardFocus() == question; })) return Failed(user, 12);
  // A click into Chromium's page raises Chromium: the question stays above it.
  POINT page = user.ScreenOrigin(chromium);
  user.Click(page.x + 40, page.y + 400, 1);
  // The window manager has let the click through (it raised Chromium as it took it).
  if (!browser_user::Eventually([&] { return user.PointerFree(); })) return Failed(user, 32);
  if (!browser_user::Eventually([&] { return user.Above(question, chromium) && user.Viewable(question); }))
    return Failed(user, 6);
  Screenshot(user, "question-over-chromium.png");
  // A click on the question gives it the keyboard again; Enter saves.
  if (!ClickAt(user, question, kHeading)) return Failed(user, 26);
  if (!browser_user::Eventually([&] { return user.KeyboardFocus() == question; })) return Failed(user, 13);
  user.Type(kReturn);
  if (!browser_user::Eventually([&] { return user.ShownWindowOfClass("TBookmarkForm") == 0; }))
    return Failed(user, 7);

  // After the submit's page has come, the button is over the page again.
  if (!browser_user::Eventually(
          [&] { return browser_user::Location(browser).rfind(u"http://shop.test/done", 0) == 0; }))
    return Failed(user, 8);
  if (!browser_user::Eventually(buttonOverPage)) return Failed(user, 9);
  Screenshot(user, "floating-button-after-submit.png");

  // The person types the address of another site into Chromium's address bar: the
  // button is over the page that comes. Control+L takes the keyboard from the page to
  // the address bar.
  if (!browser_user::Eventually([&] {
        const std::optional<std::string> focus = PageFocus(browser);
        return user.KeyboardFocus() == chromium && focus && !focus->empty();
      }))
    return Failed(user, 33);
  constexpr std::uint32_t kControl = 0xFFE3;
  user.TypeHolding(kControl, 'l');
  if (!browser_user::Eventually([&] { return user.KeyboardFocus() == chromium && PageFocus(browser) == ""; }))
    return Failed(user, 34);
  for (char letter : std::string("http://club.test/register")) {
    user.Type(static_cast<std::uint32_t>(letter), letter == ':');
  }
  user.Type(kReturn);
  if (!browser_user::Eventually([&] {
        return browser_user::Location(browser) == kOtherSite && ValueOf(browser, u"firstname") == u"";
      }))
    return Failed(user, 14);
  if (!browser_user::Eventually(buttonOverPage)) return Failed(user, 15);
  Screenshot(user, "floating-button-after-typed-address.png");
  // Its menu opens over the new page (Escape closes it).
  if (!ClickAt(user, button, kArrow[1])) return Failed(user, 27);
  if (!browser_user::Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }))
    return Failed(user, 16);
  constexpr std::uint32_t kEscape = 0xFF1B;
  user.Type(kEscape);
  if (!browser_user::Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }))
    return Failed(user, 17);
  if (!browser_user::Eventually([&] { return user.KeyboardFocus() == chromium; })) return Failed(user, 36);

  // The person reloads the page: the button is over the page that comes again, and
  // its menu opens there.
  auto& chromiumBrowser = platform::browser::ChromiumBrowser::Instance();
  const int loads = chromiumBrowser.Count(browser, platform::browser::ChromiumBrowser::Counted::kLoads);
  if (!ClickAt(user, chromium, kEmail)) return Failed(user, 28);
  if (!browser_user::Eventually([&] { return user.KeyboardFocus() == chromium; })) return Failed(user, 30);
  constexpr std::uint32_t kF5 = 0xFFC2;
  user.Type(kF5);
  if (!browser_user::Eventually([&] {
        return chromiumBrowser.Count(browser, platform::browser::ChromiumBrowser::Counted::kLoads) > loads;
      }))
    return Failed(user, 19);
  if (!browser_user::Eventually(buttonOverPage)) return Failed(user, 20);
  if (!ClickAt(user, button, kArrow[2])) return Failed(user, 29);
  if (!browser_user::Eventually([&] { return user.ShownWindowOfClass("#32768") != 0; }))
    return Failed(user, 21);
  user.Type(kEscape);
  if (!browser_user::Eventually([&] { return user.ShownWindowOfClass("#32768") == 0; }))
    return Failed(user, 22);
  Screenshot(user, "floating-button-after-reload.png");

  // A new tab comes in front of the page: the page's button goes with its tab (the new
  // tab may show a button of its own, once its page says it is seen, never two);
  // closing the new tab brings the page's tab back, and its button.
  const xcb_window_t pageButton = button;
  if (!ClickAt(user, chromium, kEmail)) return Failed(user, 37);
  if (!browser_user::Eventually([&] { return user.KeyboardFocus() == chromium; })) return Failed(user, 38);
  user.TypeHolding(kControl, 't');
  if (!browser_user::Eventually([&] { return !user.Viewable(pageButton) && ShownButtons(user) <= 1; }))
    return Failed(user, 39);
  Screenshot(user, "new-tab-without-the-page-button.png");
  user.TypeHolding(kControl, 'w');
  if (!browser_user::Eventually([&] { return buttonOverPage() && button == pageButton; }))
    return Failed(user, 40);
  return 0;
}

// Exit code 10 + step for a step of the program's side that failed, 40 + step for
// one of the person's; the program's Exit ends the process with 0.
const bool kRole = pellix_test::RegisterChildRole("over-chromium", [](const std::vector<std::string>&) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  unsetenv("PELLIX_BROWSER");
  if (FAILED(platform::browser::InstallBrowser())) return 10;
  auto pages = std::make_shared<browser_test::TestPages>();
  pages->texts().Add(kRegister, kRegisterPage);
  pages->texts().Add(kOtherSite, kRegisterPage);
  pages->texts().Add(u"http://shop.test/done", "<html><body>thanks</body></html>");
  std::unique_ptr<browser_test::Driver> driver =
      browser_test::Driver::For(browser_test::Backend::kChromium, pages);
  // Chromium's own window, on the desktop.
  platform::browser::ChromiumBrowser::Instance().Configure(platform::browser::ChromiumBrowser::Options(true));
  if (!platform::display::StartX11()) return 11;
  StandaloneMode = true;
  browser_user::SetUpUser(false);
  if (::testing::Test::HasFailure()) return 12;

  InitData(true);
  TApplication application(nullptr);
  TDialogLauncher launcher;
  TMainForm form(launcher);
  form.FormCreate();
  ComPtr<IWebBrowser2> browser = driver->Open();
  if (!browser) return 13;
  if (!browser_user::Settle(form, browser.get())) return 14;
  if (driver->NavigateAndWait(browser.get(), kRegister) != S_OK) return 15;
  formfill::TAfterNavigateThr::WaitForAll();

  std::atomic<int> person{-1};
  // A step of the person's that failed ends the process at once: a window the person
  // did not answer would keep the main thread in its modal loop.
  std::thread acting([&] {
    person = ThePerson(browser.get());
    if (person.load() != 0) _exit(40 + person.load());
  });
  PumpUntil([&] { return person.load() >= 0; }, 12000);
  acting.join();
  if (person.load() != 0) return 40 + person.load();
  form.EndProcess();
});

TEST(OverChromium,
     TheButtonStaysOverThePageItsMenuFillsItAndTheQuestionAfterASubmitTakesTheKeyboardAboveChromium) {
  if (!Installed()) GTEST_SKIP() << "Xvfb, openbox or Chromium is not installed: the desktop is not tried";
  pellix_test::XServer server;
  ASSERT_TRUE(server.Running());
  pellix_test::XWindowManager windowManager(server);
  pellix_test::XUser user(server);
  ASSERT_TRUE(windowManager.Ready(user));
  setenv("DISPLAY", server.Name().c_str(), 1);
  const int code = pellix_test::RunChild("over-chromium");
  unsetenv("DISPLAY");
  ASSERT_EQ(code, 0);

  // The bookmark as the list file holds it.
  InitData(true);
  ASSERT_TRUE(BookmarkList);
  bool stored = false;
  for (int i = 0; i < BookmarkList->Count(); ++i) {
    stored |= BookmarkList->Form(i)->FormName() == u"reg" && BookmarkList->Form(i)->URL() == kRegister;
  }
  EXPECT_TRUE(stored);
  FinalizeData();
}

}  // namespace

}  // namespace browser_windows_test
