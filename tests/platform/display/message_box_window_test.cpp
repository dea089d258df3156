// Message boxes on the X11 display: a person answers them with the mouse and keys
// while the program waits in MessageBoxW, as on the platform.
#include "platform/gdi/message_box_window.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/display/x11_display.h"
#include "platform/display/xserver.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/display.h"
#include "platform/win/input_driver.h"
#include "platform/win/message_box.h"
#include "platform/win/message_queue.h"
#include "platform/win/std_controls.h"
#include "platform/win/window.h"

namespace message_box_window_test {

namespace {

using pellix_test::Eventually;
using pellix_test::XServer;
using pellix_test::XUser;

// Key codes handed to XUser::PrepareKeys and Type; the two letters use their character values.
constexpr std::uint32_t kReturn = 0xFF0D, kEscape = 0xFF1B, kTab = 0xFF09, kRight = 0xFF53, kLetterN = 'n',
                        kLetterY = 'y';
// The owner's screen rectangle. The centring check compares the box with its middle: (200+840)/2 =
// 520 across and (150+630)/2 = 390 down.
constexpr RECT kOwnerRect{200, 150, 840, 630};

// Stays all zeros if GetWindowRect fails, because rect starts zeroed.
RECT ScreenRectOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

class MessageBoxWindow : public ::testing::Test {
 protected:
  // The order matters: the X server must run before StartX11 connects to it, and the user
  // connection and owner window come after. Clearing the message box driver first means Shown()
  // later lists only this test's boxes.
  void SetUp() override {
    if (!XServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): boxes are not tried on a display";
    server_ = std::make_unique<XServer>();
    ASSERT_TRUE(server_->Running());
    ASSERT_TRUE(platform::display::StartX11(server_->Name()));
    user_ = std::make_unique<XUser>(*server_);
    platform::message_box_driver::Clear();
    owner_ = CreateWindowExW(0, u"STATIC", u"Pellix", WS_OVERLAPPEDWINDOW, kOwnerRect.left, kOwnerRect.top,
                             kOwnerRect.right - kOwnerRect.left, kOwnerRect.bottom - kOwnerRect.top, 0, 0, 0,
                             nullptr);
    ShowWindow(owner_, SW_SHOW);
    // Waits until the owner has an X window that the server reports viewable, so that boxes asked
    // for later have a mapped owner.
    ASSERT_TRUE(Eventually([&] {
      const xcb_window_t id = platform::display::X11WindowOf(owner_);
      return id != 0 && user_->Viewable(id);
    }));
  }

  // Undoes SetUp in reverse. The owner goes first and pending input work is run before the display
  // stops and the server goes. owner_ stays 0 when SetUp skipped.
  void TearDown() override {
    if (owner_ != 0) DestroyWindow(owner_);
    platform::input_driver::RunPending();
    platform::display::StopX11();
    user_.reset();
    server_.reset();
  }

  // Asks on this thread while `person` works the box from another, once the server
  // shows it; answers the box's result.
  int Ask(HWND owner, const std::u16string& text, UINT type, const std::function<void(HWND box)>& person) {
    // The person's thread starts before MessageBoxW, because that call holds this thread in the
    // box's loop until the box is answered. Capturing by reference holds, since join comes before
    // Ask returns.
    std::thread acting([&] {
      HWND box = 0;
      const bool shown = Eventually([&] {
        // Found by class and by the caption every Ask passes. The box counts as shown only once
        // the server reports its X window viewable, so the person's input reaches a mapped window.
        box = FindWindowW(platform::gdi::kMessageBoxClass, u"Pellix – Frage");
        const xcb_window_t id = box != 0 ? platform::display::X11WindowOf(box) : 0;
        return id != 0 && user_->Viewable(id);
      });
      EXPECT_TRUE(shown);
      if (shown) person(box);
    });
    const int answer = MessageBoxW(owner, text.c_str(), u"Pellix – Frage", type);
    // Joined only after MessageBoxW returns, so whatever the person lambda stored is complete when
    // the caller reads it.
    acting.join();
    return answer;
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<XUser> user_;
  HWND owner_ = 0;
};

TEST_F(MessageBoxWindow, AQuestionIsAWindowAboveItsOwnerThatAClickOnYesAnswers) {
  const std::u16string text =
      u"Are you sure you want to delete the selected bookmark? It is removed from the list at once, and its "
      u"form "
      u"is no longer offered in the menus — Überall.";
  // Filled inside the person lambda while the box is open and checked after Ask returns.
  bool ownerDisabled = false, centred = false;
  std::vector<std::uint32_t> transientFor;
  std::string name;
  RECT boxRect{};
  const int answer = Ask(owner_, text, MB_YESNO | MB_ICONQUESTION, [&](HWND box) {
    const xcb_window_t id = platform::display::X11WindowOf(box);
    transientFor = user_->Property32(id, "WM_TRANSIENT_FOR");
    name = user_->TextProperty(id, "_NET_WM_NAME");
    ownerDisabled = !IsWindowEnabled(owner_);
    boxRect = ScreenRectOf(box);
    // Compares doubled centres so no rounding is needed. With the owner's left+right at 1040, the
    // box's left+right must lie between 1039 and 1041; the same holds vertically.
    centred = std::abs((boxRect.left + boxRect.right) - (kOwnerRect.left + kOwnerRect.right)) <= 1 &&
              std::abs((boxRect.top + boxRect.bottom) - (kOwnerRect.top + kOwnerRect.bottom)) <= 1;
    // The question icon (a blue disc) at the left, before the text.
    EXPECT_TRUE(Eventually([&] {
      // Probes 12+7 pixels right and 12+16 pixels down from the box's corner. Eventually retries
      // while the painting catches up.
      return user_->PixelAt(POINT{boxRect.left + 12 + 7, boxRect.top + 12 + 16}) == 0x2F5FAFu;
    }));
    // The default button's dark frame.
    const RECT yes = ScreenRectOf(GetDlgItem(box, IDYES));
    EXPECT_TRUE(Eventually([&] {
      // The pixel at the Yes button's left edge, halfway down, must be 0 for the default frame.
      return user_->PixelAt(POINT{yes.left, (yes.top + yes.bottom) / 2}) == 0u;
    }));
    // When the environment names a screenshot folder, a PNG of the box's client area is kept
    // there.
    if (const char* folder = std::getenv("PELLIX_SCREENSHOTS")) {
      platform::gdi::WritePng(*platform::display::X11ClientPicture(box),
                              std::string(folder) + "/message-box.png");
    }
    // Clicks the middle of Yes with button 1, which must end the box with IDYES.
    user_->Click((yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2, 1);
  });
  EXPECT_EQ(answer, IDYES);
  // The box was transient for exactly the owner's X window. The owner was disabled while the box
  // was up and is enabled again, and no window of the box class remains.
  EXPECT_EQ(transientFor, std::vector<std::uint32_t>{platform::display::X11WindowOf(owner_)});
  EXPECT_EQ(name, "Pellix – Frage");
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(centred);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(FindWindowW(platform::gdi::kMessageBoxClass, nullptr), HWND{0});
  // The long text is wrapped: the box stays narrower than the line would be.
  EXPECT_LT(boxRect.right - boxRect.left, 460);
  EXPECT_GT(boxRect.bottom - boxRect.top, 100);
  // The driver's record holds this one box with its result.
  const auto shown = platform::message_box_driver::Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Result, IDYES);
}

TEST_F(MessageBoxWindow, KeysAnswerAsTheButtonsSay) {
  struct Case {
    const char* name;
    UINT type;
    std::vector<std::uint32_t> keys;
    int answer;
  };
  // In the Escape then y case, Escape does nothing, so y chooses Yes. Tab moves the focus from Yes
  // to No before Enter, and the right arrow moves it from OK to Cancel.
  const Case cases[] = {
      {"Enter presses the default button", MB_YESNO | MB_ICONWARNING, {kReturn}, IDYES},
      {"a button's letter presses it", MB_YESNO, {kLetterN}, IDNO},
      {"Escape leaves a Yes/No question unanswered", MB_YESNO, {kEscape, kLetterY}, IDYES},
      {"Tab moves on, and Enter presses the focused button", MB_YESNO, {kTab, kReturn}, IDNO},
      {"an arrow moves on as well", MB_OKCANCEL, {kRight, kReturn}, IDCANCEL},
      {"Escape cancels", MB_OKCANCEL | MB_ICONERROR, {kEscape}, IDCANCEL},
      {"Escape closes a notice", MB_OK | MB_ICONINFORMATION, {kEscape}, IDOK},
  };
  // Every key the cases type is prepared once, before the loop.
  user_->PrepareKeys({kReturn, kEscape, kTab, kRight, kLetterN, kLetterY});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int answer = Ask(owner_, u"Pellix", c.type, [&](HWND box) {
      // The box gets the X keyboard focus, and the test waits for it to become the foreground
      // window so that the typed keys reach the box and not the owner.
      user_->Focus(platform::display::X11WindowOf(box));
      ASSERT_TRUE(Eventually([&] { return GetForegroundWindow() == box; }));
      for (std::uint32_t key : c.keys) user_->Type(key);
    });
    EXPECT_EQ(answer, c.answer);
  }
}

// The keyboard goes back to the owner's control that had it, so typing goes on there
// after the answer, as after any modal window.
TEST_F(MessageBoxWindow, TheKeyboardGoesBackWhereItWasOnceTheBoxIsAnswered) {
  // An edit control in the owner holds the focus before the box opens; afterwards GetFocus must
  // name it again.
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 200, 21, owner_, 0,
                              0, nullptr);
  SetFocus(edit);
  ASSERT_EQ(GetFocus(), edit);
  user_->PrepareKeys({kReturn});
  const int answer = Ask(owner_, u"Your Master Password must include a minimum of 6 characters.",
                         MB_OK | MB_ICONWARNING, [&](HWND box) {
                           user_->Focus(platform::display::X11WindowOf(box));
                           ASSERT_TRUE(Eventually([&] { return GetForegroundWindow() == box; }));
                           user_->Type(kReturn);
                         });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(MessageBoxWindow, ABoxWithoutOwnerIsCentredOnTheScreenAndTheCloseButtonAnswersLikeEscape) {
  RECT boxRect{};
  // Starts non-empty, so the later empty() check shows the property was read and found missing.
  std::vector<std::uint32_t> transientFor{1};
  const int answer = Ask(0, u"Your Passwords were saved.", MB_OK, [&](HWND box) {
    boxRect = ScreenRectOf(box);
    transientFor = user_->Property32(platform::display::X11WindowOf(box), "WM_TRANSIENT_FOR");
    // A close request from the display is answered as Escape would be, which gives IDOK for an
    // MB_OK box.
    user_->AskToClose(platform::display::X11WindowOf(box));
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(transientFor.empty());
  // With no owner, the box is centred across the 1280-pixel screen.
  EXPECT_NEAR((boxRect.left + boxRect.right) / 2, 1280 / 2, 1);
}

// The window that stands for a browser's window is kept off the display but has the
// browser window's place: a box about its page is centred there. A stand-in that no
// program shows (the in-process browser's) has no place on the screen.
TEST_F(MessageBoxWindow, ABoxOwnedByABrowserStandInIsCentredOnTheBrowserWindow) {
  constexpr RECT kBrowser{500, 300, 1100, 900};
  const struct {
    const char* what;
    int shownBy;
    POINT centre;
  } cases[] = {
      {"a Chromium window", 4242, {800, 600}},
      {"nothing shown", 0, {640, 512}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND standIn =
        CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, kBrowser.left, kBrowser.top,
                        kBrowser.right - kBrowser.left, kBrowser.bottom - kBrowser.top, 0, 0, 0, nullptr);
    platform::win::KeepOffDisplay(standIn, c.shownBy);
    ShowWindow(standIn, SW_SHOWNOACTIVATE);
    RECT boxRect{};
    const int answer = Ask(standIn, u"Pellix", MB_OK, [&](HWND box) {
      boxRect = ScreenRectOf(box);
      user_->AskToClose(platform::display::X11WindowOf(box));
    });
    // Destroyed before the checks, so a failing case leaves no window behind for the next one.
    DestroyWindow(standIn);
    EXPECT_EQ(answer, IDOK);
    EXPECT_NEAR((boxRect.left + boxRect.right) / 2, c.centre.x, 1);
    EXPECT_NEAR((boxRect.top + boxRect.bottom) / 2, c.centre.y, 1);
  }
}

TEST_F(MessageBoxWindow, AQuitRequestEndsTheBoxUnansweredAndIsPassedOn) {
  const int answer = Ask(owner_, u"Pellix", MB_YESNO, [&](HWND box) {
    // Posts WM_QUIT with code 3 to the thread that runs the box, which is the test thread waiting
    // inside MessageBoxW.
    PostThreadMessageW(GetWindowThreadProcessId(box, nullptr), WM_QUIT, 3, 0);
  });
  // The quit ends the box with 0 and ERROR_OPERATION_ABORTED. WM_QUIT is queued again with its
  // wParam of 3 for the caller's own loop, and the owner is enabled again on this path too.
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

}  // namespace

}  // namespace message_box_window_test
