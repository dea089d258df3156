/*
 * Tests the notice and question windows: the fill notices, the identity question, the close dialog
 * with its autostart choice, the added-to-history and auto-fill notices, and the splash. It reuses
 * UserListsTest, which supplies Config and app_. modal::Answer queues a handler that acts on the
 * next modal form shown, and modal::Shown records every modal form that appeared. A form shown
 * with no answer queued ends unanswered, which these tests expect to count as No, or as staying
 * open for the close dialog. Reading the settings back from Config shows whether a "do not show
 * again" tick was stored.
 */
#include "app/notices/notice_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/recording_launcher.h"
#include "app/start/install_actions.h"
#include "app/user_lists.h"
#include "app/window_base/controls_cut_off.h"
#include "common/test_env.h"
#include "platform/base/clock.h"
#include "platform/classlib/std_ctrls.h"
#include "platform/gdi/picture_compare.h"
#include "platform/gdi/system_metrics.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/display.h"
#include "platform/win/input_driver.h"
#include "platform/win/window.h"
#include "support/program_paths.h"

namespace notice_windows_test {

namespace {

namespace modal = platform::modal_driver;

using NoticeWindowsTest = UserListsTest;

// The names are the form's component names. Ticking goes through SetChecked, just as a user click
// would.
void Tick(TCustomForm& form, const char* box) {
  dynamic_cast<TCustomCheckBox*>(form.FindComponent(box))->SetChecked(true);
}

// Each notice shows unless its setting switched it off; ticking "Do not show this
// message again" switches it off.
TEST_F(NoticeWindowsTest, FillNoticesFollowTheirSwitches) {
  ASSERT_TRUE(Config->WriteBool(u"SHOW_MESS_NO_FILL", false));
  // One of these three codes is switched off by the setting above, so only two windows appear.
  for (int code : {kNoticeNoForms, kNoticeNoFill, kNoticeAlreadyFilled}) ShowFillNotice(0, code);
  EXPECT_EQ(modal::Shown().size(), 2u) << "notice 1 is switched off";
  modal::Answer([](TCustomForm& notice) {
    // On the more-forms notice, UniCheckBox2 is the "do not show again" tick. Ticking it writes
    // SHOW_MESS_MORE_FORMS_SUBMIT as false.
    Tick(notice, "UniCheckBox2");
    notice.ModalResult = mrOk;
  });
  ShowFillNotice(0, kNoticeMoreForms);
  bool show = true;
  EXPECT_TRUE(Config->ReadBool(u"SHOW_MESS_MORE_FORMS_SUBMIT", show));
  EXPECT_FALSE(show);
  ShowFillNotice(0, kNoticeMoreForms);
  // The count moves from 2 to 3 only through the first more-forms notice. The second call is now
  // switched off, and code 7 matches no notice.
  ShowFillNotice(0, 7);
  EXPECT_EQ(modal::Shown().size(), 3u) << "switched off now; an unknown code shows nothing";
}

// Enter answers a notice and a question with their default button, though nothing in
// them was given the keyboard.
TEST_F(NoticeWindowsTest, EnterPressesTheDefaultButton) {
  TModalResult pressed = mrNone;
  auto enter = [&pressed](TCustomForm& form) {
    platform::input_driver::Key(VK_RETURN);
    platform::input_driver::RunPending();
    // ModalResult is read after the queued Enter has run, so it shows which button Enter pressed.
    pressed = form.ModalResult;
  };
  modal::Answer(enter);
  ShowFillNotice(0, kNoticeAlreadyFilled);
  EXPECT_EQ(pressed, mrOk);
  modal::Answer(enter);
  EXPECT_EQ(AskAddToIdentity(0, u"Home"), IDYES);
  EXPECT_EQ(pressed, IDYES);
}

TEST_F(NoticeWindowsTest, TheIdentityQuestion) {
  ASSERT_TRUE(Config->WriteBool(u"AUTO_ADD_IDENT", false));
  // When the question is switched off, AskAddToIdentity answers 2 and shows nothing.
  EXPECT_EQ(AskAddToIdentity(0, u"Home"), 2) << "switched off: no window";
  EXPECT_TRUE(modal::Shown().empty());
  ASSERT_TRUE(Config->WriteBool(u"AUTO_ADD_IDENT", true));
  modal::Answer([](TCustomForm& question) { question.ModalResult = IDYES; });
  EXPECT_EQ(AskAddToIdentity(0, u"Home"), IDYES);
  // The answer queued above has been used, so this call's window closes unanswered.
  EXPECT_EQ(AskAddToIdentity(0, u"Home"), IDNO) << "no one answering counts as No";
  modal::Answer([](TCustomForm& question) {
    // UniCheckBox1 is the question's own "do not ask again" tick. Answering No with it ticked
    // writes AUTO_ADD_IDENT as false.
    Tick(question, "UniCheckBox1");
    question.ModalResult = IDNO;
  });
  EXPECT_EQ(AskAddToIdentity(0, u"Home"), IDNO);
  bool ask = true;
  EXPECT_TRUE(Config->ReadBool(u"AUTO_ADD_IDENT", ask));
  EXPECT_FALSE(ask);
}

TEST_F(NoticeWindowsTest, TheCloseDialogAsksUnlessSwitchedOff) {
  TRecordingLauncher launcher;
  EXPECT_FALSE(AskClose(launcher)) << "no one answering: the program stays";
  modal::Answer([](TCustomForm& dialog) {
    Tick(dialog, "UniCheckBox2");
    dynamic_cast<TButton*>(dialog.FindComponent("butSave"))->Click();
  });
  EXPECT_TRUE(AskClose(launcher));
  // The launcher recorded a slot for the close form it showed.
  EXPECT_NE(launcher.Slot(TDialogSlot::CloseForm), 0u);
  // There are two windows: the unanswered one and the one saved with the tick.
  EXPECT_EQ(modal::Shown().size(), 2u);
  EXPECT_TRUE(AskClose(launcher)) << "\"Don't show this message again\" was ticked";
  EXPECT_EQ(modal::Shown().size(), 2u);
}

// "Run Pellix at startup" in the close dialog writes the autostart entry when ticked
// and removes it when cleared; the setting follows.
TEST_F(NoticeWindowsTest, TheCloseDialogsStartChoiceMakesAndRemovesTheAutostartEntry) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));  // the entry is a shortcut
  TRecordingLauncher launcher;
  // True, false, true checks that the entry is created, removed and created again.
  for (bool run : {true, false, true}) {
    modal::Answer([run](TCustomForm& dialog) {
      dynamic_cast<TCustomCheckBox*>(dialog.FindComponent("UniCheckBox1"))->SetChecked(run);
      dynamic_cast<TButton*>(dialog.FindComponent("butSave"))->Click();
    });
    EXPECT_TRUE(AskClose(launcher));
    EXPECT_EQ(std::filesystem::exists(AutostartFile()), run) << run;
    // Starting from the opposite value makes the check fail if ReadBool leaves the variable
    // untouched.
    bool setting = !run;
    EXPECT_TRUE(Config->ReadBool(u"RUN_STARTUP", setting));
    EXPECT_EQ(setting, run);
  }
  const std::string entry = pellix_test::ReadBytes(AutostartFile());
  // The entry must hold an Exec line that quotes the program file and the "/startup" argument.
  EXPECT_NE(entry.find("\nExec=\"" + ProgramFile() + "\" \"/startup\"\n"), std::string::npos) << entry;
  // The autostart entry is removed so it does not outlive the test.
  ASSERT_TRUE(SetRunEntry(false));
  CoUninitialize();
}

// The notices and questions open in the middle of the screen, not at its corner.
TEST_F(NoticeWindowsTest, NoticesAndQuestionsAreCentredOnTheScreen) {
  const struct {
    const char* what;
    std::function<void()> show;
  } cases[] = {
      {"fill notice", [] { ShowFillNotice(0, kNoticeNoForms); }},
      {"identity question", [] { AskAddToIdentity(0, u"Home"); }},
      {"autofill notice", [] { ShowAutoFillForm(0); }},
  };
  for (const auto& c : cases) {
    RECT shown{};
    modal::Answer([&](TCustomForm& form) {
      shown = {form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()};
      form.ModalResult = mrOk;
    });
    c.show();
    // shown starts zeroed, so this fails if no form ever reached the handler.
    ASSERT_GT(shown.right, shown.left) << c.what;
    // A one-pixel margin absorbs the rounding of halved odd sizes.
    EXPECT_NEAR((shown.left + shown.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1) << c.what;
    EXPECT_NEAR((shown.top + shown.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1) << c.what;
  }
}

// Each window shows its picture left of its texts: the warning, the question, the new
// bookmark and the vault.
TEST_F(NoticeWindowsTest, Pictures) {
  TRecordingLauncher launcher;
  const struct {
    const char* name;
    std::function<void()> show;
  } cases[] = {
      {"../app/fill_notice.png", [] { ShowFillNotice(0, kNoticeNoForms); }},
      {"../app/identity_question.png", [] { AskAddToIdentity(0, u"Home"); }},
      {"../app/added_to_history.png",
       [] {
         bool eachTime = true;
         ShowAddedToHistory(0, eachTime);
       }},
      {"../app/autofill_notice.png", [] { ShowAutoFillForm(0); }},
      {"../app/close_dialog.png", [&launcher] { AskClose(launcher); }},
  };
  for (const auto& c : cases) {
    // Starts as "not shown", so a window that never appears fails the comparison.
    std::string difference = "not shown";
    modal::Answer([&](TCustomForm& form) {
      app_.ProcessMessages();
      EXPECT_EQ(pellix_test::ControlsCutOff(form), "") << c.name;
      auto picture = platform::gdi::WindowPicture(form.Handle());
      difference = picture ? pellix_test::CompareWithExpected(*picture, c.name, 2) : "no picture";
      form.ModalResult = mrCancel;
    });
    c.show();
    EXPECT_EQ(difference, "") << c.name;
  }
}

// The splash shows its picture above the other windows, 20 pixels in from the work
// area's bottom-right corner.
TEST_F(NoticeWindowsTest, TheSplashShowsItsPictureOnTopAtTheWorkAreasCorner) {
  ShowSplashWindow();
  app_.ProcessMessages();
  // The splash is not modal, so it is found by its window class name.
  const HWND splash = FindWindowA("TSplashForm", nullptr);
  ASSERT_NE(splash, HWND(0));
  RECT area{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  RECT shown{};
  ASSERT_TRUE(GetWindowRect(splash, &shown));
  // Its right and bottom edges sit 20 pixels inside the work area, not inside the full screen.
  EXPECT_EQ(shown.right, area.right - 20);
  EXPECT_EQ(shown.bottom, area.bottom - 20);
  EXPECT_NE(GetWindowLongPtrW(splash, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  auto picture = platform::gdi::WindowPicture(splash);
  ASSERT_TRUE(picture);
  EXPECT_EQ(pellix_test::CompareWithExpected(*picture, "../app/splash.png", 2), "");
  // After WM_CLOSE, the splash count must drop back to zero.
  SendMessageW(splash, WM_CLOSE, 0, 0);
  app_.ProcessMessages();
  EXPECT_EQ(SplashWindowsOpen(), 0);
}

// The auto-fill notice is about a page: it opens over the browser window the page is
// in, which another program shows for the window that stands for it here.
TEST_F(NoticeWindowsTest, TheAutoFillNoticeIsCentredOnTheBrowserWindowOfItsPage) {
  constexpr RECT kBrowser{300, 200, 900, 700};
  constexpr int kBrowserProcess = 4242;
  HWND standIn =
      CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, kBrowser.left, kBrowser.top,
                      kBrowser.right - kBrowser.left, kBrowser.bottom - kBrowser.top, 0, 0, 0, nullptr);
  platform::win::KeepOffDisplay(standIn, kBrowserProcess);
  ShowWindow(standIn, SW_SHOWNOACTIVATE);
  RECT shown{};
  modal::Answer([&](TCustomForm& form) {
    shown = {form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()};
    form.ModalResult = mrOk;
  });
  // The notice is centred on the window passed in rather than on the screen. The window is
  // destroyed only after the notice has closed.
  ShowAutoFillForm(standIn);
  DestroyWindow(standIn);
  ASSERT_GT(shown.right, shown.left);
  EXPECT_NEAR((shown.left + shown.right) / 2, (kBrowser.left + kBrowser.right) / 2, 1);
  EXPECT_NEAR((shown.top + shown.bottom) / 2, (kBrowser.top + kBrowser.bottom) / 2, 1);
}

TEST_F(NoticeWindowsTest, TheSplashClosesItselfAfterThreeSeconds) {
  platform::test_clock::Freeze(1000, 45000.0);
  ShowSplashWindow();
  EXPECT_EQ(SplashWindowsOpen(), 1);
  // Advancing 3000 ms reaches the three-second close. Processing messages several times lets the
  // close run.
  platform::test_clock::Advance(3000);
  for (int i = 0; i < 5; ++i) app_.ProcessMessages();
  EXPECT_EQ(SplashWindowsOpen(), 0);
  // The test releases the clock itself before it ends.
  platform::test_clock::Release();
}

}  // namespace

}  // namespace notice_windows_test
