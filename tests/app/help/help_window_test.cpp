// The help window shows the program's own pages: a topic's part of the help page, the
// help from its start, its questions and the About page with the program's version,
// reached from the Help and About commands, the questions link and the help pictures
// (on a form or on a panel). With the in-process browser the desktop's browser shows
// the page too.
#include "app/help/help_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/main_form.h"
#include "app/recording_launcher.h"
#include "app/start/after_inst.h"
#include "app/user_lists.h"
#include "common/test_env.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "data/menu_messages.h"
#include "data/recording_app_services.h"
#include "platform/base/text.h"
#include "platform/browser/in_process_browser.h"
#include "platform/browser/model_helpers.h"
#include "platform/classlib/image_control.h"
#include "platform/win/input_driver.h"
#include "support/help_pages.h"

namespace help_window_test {

namespace {

namespace input = platform::input_driver;

class HelpWindowTest : public UserListsTest {
 protected:
  void SetUp() override {
    UserListsTest::SetUp();
    ServeHelpPagesInProcess();
    // The desktop's opener notes what it was asked to open.
    std::filesystem::create_directory(dir_ / "bin");
    const std::filesystem::path opener = dir_ / "bin" / "xdg-open";
    pellix_test::WriteBytes(opener, "#!/bin/sh\necho \"$1\" >> '" + (dir_ / "opened").string() + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("PATH", ((dir_ / "bin").string() + ":" + path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    platform::browser::InProcessBrowser::Instance().CloseAll();
    UserListsTest::TearDown();
  }
  std::string Opened() const { return pellix_test::ReadBytes(dir_ / "opened"); }

  const std::string path_ = std::getenv("PATH");

  // Whether the window comes to show the page at Address with Title, pumping the
  // window's messages meanwhile.
  static bool Shows(THelpForm& form, const std::u16string& address, const std::u16string& title) {
    for (int wait = 0; wait < 200; ++wait) {
      input::RunPending();
      if (Location() == address && form.PageTitle() == title) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static std::u16string Location() {
    auto windows = platform::browser::InProcessBrowser::Instance().Windows();
    if (windows.empty()) return {};
    platform::com::BString location;
    windows.back()->get_LocationURL(location.Put());
    return location.Text();
  }
};

// Each topic shows its page of the program's own help in the window; the desktop's
// browser is asked to show it too, since the in-process browser shows nothing.
TEST_F(HelpWindowTest, TopicsShowTheProgramsOwnPages) {
  const struct {
    const char* topic;
    std::u16string title, address;
  } cases[] = {
      {"2612", u"Pellix Help", HelpPageAddress(u"topic-2612")},
      {"1", u"Pellix Help", HelpPageAddress()},
      {"2", u"Pellix Help", HelpPageAddress(u"faq")},
      {"3", u"About Pellix", AboutPageAddress()},
  };
  THelpForm form(nullptr);
  form.Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    form.ShowTopic(c.topic);
    EXPECT_TRUE(Shows(form, c.address, c.title))
        << platform::WideToAnsi(Location()) << " " << platform::WideToAnsi(form.PageTitle());
    EXPECT_NE(Opened().find(platform::WideToAnsi(c.address) + "\n"), std::string::npos) << Opened();
  }
  // The About page names the program's version.
  auto windows = platform::browser::InProcessBrowser::Instance().Windows();
  ASSERT_FALSE(windows.empty());
  platform::com::ComPtr<IDispatch> document;
  ASSERT_TRUE(SUCCEEDED(windows.back()->get_Document(document.Put())));
  auto version = browser_test::ById(document.As<IHTMLDocument3>().get(), u"version");
  ASSERT_TRUE(version);
  platform::com::BString text;
  version->get_innerText(text.Put());
  EXPECT_EQ(text.Text(), u"Version " + platform::AnsiToWide(ProgramVersion()));
}

// Help and About in the menu, and the questions link, show their pages in the open help
// window.
TEST_F(HelpWindowTest, HelpAboutAndTheQuestionsLinkOpenTheHelpWindow) {
  THelpForm form(nullptr);
  form.Show();
  TRecordingLauncher launcher;
  TMainForm main(launcher);
  auto command = [&](int number) {
    auto message = std::make_unique<TObjMenuMessage>();
    message->Command = static_cast<std::uint8_t>(number);
    main.HandleCommand(kCmdMenuCommand, HandOverMessageObject(std::move(message)));
  };
  command(39);
  EXPECT_TRUE(Shows(form, AboutPageAddress(), u"About Pellix"));
  command(38);
  EXPECT_TRUE(Shows(form, HelpPageAddress(), u"Pellix Help"));
  OpenHelpPage();
  EXPECT_TRUE(Shows(form, HelpPageAddress(u"faq"), u"Pellix Help"));
}

// A help picture asks the main window for its topic when clicked, on a form and on a
// panel alike.
TEST_F(HelpWindowTest, AHelpPictureOnAPanelAsksForItsTopic) {
  RecordingAppServices services;
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* panel = new TUniPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(10, 10, 200, 100);
  const struct {
    TWinControl* parent;
    long topic;
    POINT place;
  } cases[] = {{&form, 2577, {250, 150}}, {panel, 2614, {150, 60}}};
  std::vector<std::unique_ptr<TImageHelp>> helps;
  std::vector<TImage*> pictures;
  for (const auto& c : cases) {
    auto* picture = new TImage(&form);
    picture->SetParent(c.parent);
    picture->SetBounds(c.place.x, c.place.y, 16, 16);
    picture->Tag = c.topic;
    helps.push_back(std::make_unique<TImageHelp>(*picture));
    pictures.push_back(picture);
  }
  form.Show();
  input::RunPending();
  for (TImage* picture : pictures) {
    input::Click(picture->Parent()->Handle(), picture->Left() + 5, picture->Top() + 5, VK_LBUTTON);
    input::RunPending();
  }
  std::vector<LPARAM> topics;
  for (const RecordedCall& call : services.Calls()) {
    if (call.kind == RecordedCall::kPost && call.command == kCmdHelpTopic) topics.push_back(call.argument);
  }
  EXPECT_EQ(topics, (std::vector<LPARAM>{2577, 2614}));
}

}  // namespace

}  // namespace help_window_test
