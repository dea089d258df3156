#include "app/window_base/dialog_launcher.h"

#include <gtest/gtest.h>

#include "app/help/help_window.h"
#include "app/window_base/form_translation.h"
#include "common/test_env.h"
#include "platform/classlib/forms.h"
#include "platform/win/display.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"
#include "support/help_pages.h"

namespace dialog_launcher_test {

namespace {

class DialogLauncherTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::modal_driver::Clear(); }
  TApplication app_{nullptr};
};

// An open window of a slot comes to the front (and flashes) instead of a second one;
// a slot whose window is gone opens anew, and a window the program lacks is counted as
// cancelled.
TEST_F(DialogLauncherTest, AnOpenWindowComesToTheFrontInsteadOfASecond) {
  TDialogLauncher launcher;
  TForm other(nullptr);
  other.Show();
  TForm ignoreList(nullptr);
  ignoreList.Show();
  launcher.SetSlot(TDialogSlot::IgnoreList, ignoreList.Handle());
  EXPECT_TRUE(launcher.AnyDialogOpen());
  SetForegroundWindow(other.Handle());
  EXPECT_TRUE(launcher.ShowIgnoreList(0));
  EXPECT_EQ(GetForegroundWindow(), ignoreList.Handle());
  EXPECT_EQ(platform::win::detail::FlashCount(ignoreList.Handle()), 1);
  EXPECT_EQ(launcher.Unavailable(), 0);

  ignoreList.HandleNeeded();
  const HWND gone = ignoreList.Handle();
  DestroyWindow(gone);
  EXPECT_FALSE(launcher.AnyDialogOpen()) << "a handle counts only while it is a window";
  EXPECT_TRUE(launcher.ShowIgnoreList(0));
  EXPECT_NE(launcher.Slot(TDialogSlot::IgnoreList), gone);
  EXPECT_TRUE(launcher.AnyDialogOpen()) << "opened anew";
  EXPECT_EQ(launcher.Unavailable(), 0);
  std::u16string password = u"stale";
  EXPECT_FALSE(launcher.AskVaultPassword(0, true, u"", password));
  EXPECT_TRUE(password.empty());
  EXPECT_EQ(launcher.Unavailable(), 1);
  launcher.ClearDialogTable();
  EXPECT_EQ(launcher.Slot(TDialogSlot::IgnoreList), 0u);
}

// Headless no one answers a modal window: a queued step does, otherwise it ends at
// once as cancelled instead of waiting for ever.
TEST_F(DialogLauncherTest, AModalWindowTakesAQueuedAnswerOrEndsCancelled) {
  TDialogLauncher launcher;
  TForm form(nullptr);
  platform::modal_driver::Answer([](TCustomForm& shown) { shown.ModalResult = mrOk; });
  EXPECT_EQ(launcher.RunModalSlot(TDialogSlot::CloseForm, form, 0), mrOk);
  EXPECT_EQ(launcher.Slot(TDialogSlot::CloseForm), form.Handle());
  EXPECT_EQ(launcher.RunModalSlot(TDialogSlot::CloseForm, form, 0), mrCancel);
  EXPECT_EQ(platform::modal_driver::Shown(), (std::vector<std::string>{"TForm", "TForm"}));
}

// A window opens centred on its owner where the owner shows (or on the browser window a
// stand-in is for); over an owner that shows nowhere (the hidden main window, the
// in-process browser's frame) it opens centred on the screen, not at its corner.
TEST_F(DialogLauncherTest, AWindowIsCentredOnItsOwnerWhereTheOwnerShows) {
  constexpr RECT kOwner{300, 200, 900, 700};
  const POINT screen{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
  const POINT owner{(kOwner.left + kOwner.right) / 2, (kOwner.top + kOwner.bottom) / 2};
  const struct {
    const char* what;
    bool shown;
    bool keptOff;
    int shownBy;
    POINT centre;
  } cases[] = {
      {"a shown owner", true, false, 0, owner},
      {"a hidden owner", false, false, 0, screen},
      {"a stand-in for another program's window", true, true, 4242, owner},
      {"a stand-in no program shows", true, true, 0, screen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND window = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, kOwner.left, kOwner.top,
                                  kOwner.right - kOwner.left, kOwner.bottom - kOwner.top, 0, 0, 0, nullptr);
    if (c.keptOff) platform::win::KeepOffDisplay(window, c.shownBy);
    if (c.shown) ShowWindow(window, SW_SHOWNOACTIVATE);
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    CenterOnWindow(form, window);
    DestroyWindow(window);
    EXPECT_EQ(form.Left() + form.Width() / 2, c.centre.x);
    EXPECT_EQ(form.Top() + form.Height() / 2, c.centre.y);
  }
}

TEST(HelpWindow, EveryPlaceholderOfTheAddressTakesTheTopic) {
  EXPECT_EQ(HelpAddress(u"http://help.test/%S/x?t=%s", u"2747"), u"http://help.test/2747/x?t=2747");
  EXPECT_EQ(HelpAddress(u"", u"12"), HelpAddress(u"", u"") + u"12") << "the built-in one ends in it";
  EXPECT_EQ(HelpAddress(u"http://help.test/100%", u"7"), u"http://help.test/100%");
  // The page topics name the program's own pages, whatever the template.
  EXPECT_EQ(HelpAddress(u"http://help.test/%s", u"1"), HelpPageAddress());
  EXPECT_EQ(HelpAddress(u"http://help.test/%s", u"2"), HelpPageAddress(u"faq"));
  EXPECT_EQ(HelpAddress(u"http://help.test/%s", u"3"), AboutPageAddress());
}

TEST(FormTranslation, LongHintsAreWrappedAfterSixtyCharacters) {
  struct Case {
    std::u16string hint;
    std::u16string wrapped;
  };
  const std::u16string word = u"abcdefghi ";  // ten characters
  std::u16string long150;
  for (int i = 0; i < 15; ++i) long150 += word;
  std::u16string expected;
  for (int i = 0; i < 15; ++i) expected += (i == 6 || i == 13) ? u"abcdefghi\r" : word;
  const Case cases[] = {
      {u"short\r\nhint", u"short hint"},
      {long150, expected},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapHint(c.hint), c.wrapped);
}

}  // namespace

}  // namespace dialog_launcher_test
