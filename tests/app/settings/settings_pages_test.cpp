// The host's settings pages: the program's answers to them (each setting a person may
// change with its stored value, written through the settings object and refused out
// of its range), and, where Chromium is installed, the pages themselves in the host's
// settings window: a setting changed there reaches the settings file, their buttons
// reach the main window's commands, and a web page shown in that window reaches
// nothing.
#include "app/settings/settings_pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/main_window/main_form.h"
#include "app/master_password/master_pass_form.h"
#include "app/recording_launcher.h"
#include "app/started_data.h"
#include "common/test_env.h"
#include "data/identities.h"
#include "data/password_key.h"
#include "platform/base/text.h"
#include "platform/browser/chromium_browser.h"
#include "platform/host/host_settings_window.h"
#include "platform/host/host_stand_in.h"
#include "platform/win/keyboard.h"
#include "platform/win/message_box.h"

namespace settings_pages_test {

namespace {

using Json = nlohmann::json;
namespace input = platform::input_driver;
namespace boxes = platform::message_box_driver;

// The launcher of the tests, with the program's own master password window.
class TMasterPasswordLauncher : public TRecordingLauncher {
 public:
  bool ShowMasterPasswordDialog(HWND owner) override {
    Note("master password");
    return TDialogLauncher::ShowMasterPasswordDialog(owner);
  }
};

class SettingsPagesTest : public StartedDataTest {
 protected:
  std::string IniText() { return pellix_test::ReadBytes(std::filesystem::path(Config->FileName)); }
};

TEST_F(SettingsPagesTest, ReadShowsStoredValuesAndShippedDefaults) {
  ASSERT_TRUE(Config->WriteInteger(u"FILL_ACTION", 2));
  ASSERT_TRUE(Config->WriteBool(u"SHOW_MESS_NO_FORMS", false));
  const Json answer = AnswerSettingsPage({{"op", "read"}, {"texts", {"Pellix - Settings"}}});
  EXPECT_EQ(answer["values"]["FILL_ACTION"], "2");
  EXPECT_EQ(answer["values"]["SHOW_MESS_NO_FORMS"], "0");
  EXPECT_EQ(answer["values"]["HISTORY"], "30");
  EXPECT_EQ(answer["values"]["PWD_LEN"], "8");
  EXPECT_EQ(answer["values"]["SHOW_TRAY"], "1");
  EXPECT_EQ(answer["texts"], Json::array({"Pellix - Settings"}));
  EXPECT_FALSE(answer["notices"].empty());
  EXPECT_TRUE(answer["languages"].is_array());
}

TEST_F(SettingsPagesTest, WritesGoToTheSettingsFileAndBadOnesAreRefused) {
  struct Case {
    const char* key;
    const char* value;
    bool ok;
    const char* stored;  // the line the settings file then holds, or null
  };
  const Case cases[] = {
      {"FILL_ACTION", "2", true, "FILL_ACTION=2"},
      {"HIDE_FLOATING", "1", true, "HIDE_FLOATING=1"},
      {"PWD_LEN", "16", true, "PWD_LEN=16"},
      {"FILL_ACTION", "3", false, nullptr},  // out of its range
      {"PWD_LEN", "0", false, nullptr},
      {"HISTORY", "ten", false, nullptr},       // not a number
      {"SECURITY", "1", false, nullptr},        // not a page's setting
      {"SECURITY_LEVEL", "0", false, nullptr},  // only through its window
      {"LANGUAGE", "9999", false, nullptr},     // no such pack
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    const Json answer = AnswerSettingsPage({{"op", "write"}, {"key", c.key}, {"value", c.value}});
    EXPECT_EQ(answer["ok"], c.ok);
    if (c.stored != nullptr) {
      EXPECT_NE(IniText().find(c.stored), std::string::npos);
    }
  }
  EXPECT_EQ(IniText().find("SECURITY_LEVEL=0"), std::string::npos);
  EXPECT_EQ(IniText().find("HISTORY=ten"), std::string::npos);
  EXPECT_EQ(AnswerSettingsPage("not an object")["ok"], false);
  EXPECT_EQ(AnswerSettingsPage({{"op", "erase"}})["ok"], false);
}

// The host's settings window with Chromium: the program as its own host, a main
// window whose commands are noted.
class SettingsWindowTest : public SettingsPagesTest {
 protected:
  void SetUp() override {
    SettingsPagesTest::SetUp();
    if (platform::browser::ChromiumBrowser::Options(false).program.empty()) {
      GTEST_SKIP() << "Chromium is not installed: the settings pages are not shown";
    }
    const char* chosen = std::getenv("PELLIX_BROWSER");
    browser_ = chosen != nullptr ? chosen : "";
    unsetenv("PELLIX_BROWSER");
    unsetenv("DISPLAY");  // the headless browser
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::u16string home;
    ASSERT_TRUE(CreateIdentityFile(u"Home", u"", home));
    ASSERT_TRUE(CreateIdentityFile(u"Work", u"", work_));
    ASSERT_TRUE(LoadAllData(home, u""));
    ASSERT_TRUE(Config->WriteString(u"IDENTITY", home));
    ASSERT_TRUE(Config->WriteString(
        u"SECURITY", platform::AnsiToWide(MakeSecurityRecord(u"secret", kSecurityNone, 60)), true));
    HasIdentities = true;
    FirstRunCompleted = true;
    main_ = std::make_unique<TMainForm>(launcher_);
    main_->FormCreate();
    InstallSettingsHost();
  }
  void TearDown() override {
    RemoveSettingsHost();
    main_.reset();
    CoUninitialize();
    if (!browser_.empty()) setenv("PELLIX_BROWSER", browser_.c_str(), 1);
    HasIdentities = false;
    SettingsPagesTest::TearDown();
  }
  // Handles the program's messages until Done holds (or 20 seconds have passed).
  template <typename Done>
  bool Until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      input::RunPending();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // A script's value in the page (one that waits for nothing of the program's).
  Json InPage(const std::string& script) {
    return platform::host::EvaluateInSettingsWindow(script).value_or(Json());
  }
  bool PageReady() {
    return Until([&] { return InPage("document.body && document.body.dataset.ready") == "1"; });
  }
  bool OpenPage(int page) {
    launcher_.Opened.clear();
    return Config->ShowSettings(page) && platform::host::SettingsWindowOpen() && PageReady();
  }

  // Whether the gate lets a protected action through with Password typed.
  bool GatePasses(const std::u16string& password) {
    UnlockTime = 0;
    launcher_.Typed = {password};
    return main_->Gate().CheckUnlock(0, false, true);
  }
  void Click(const std::string& selector) { InPage("document.querySelector('" + selector + "').click()"); }

  TMasterPasswordLauncher launcher_;
  std::unique_ptr<TMainForm> main_;
  std::u16string work_;
  std::string browser_;
};

TEST_F(SettingsWindowTest, AChangedSettingReachesTheSettingsFile) {
  ASSERT_TRUE(OpenPage(1));
  EXPECT_EQ(InPage("document.querySelector('[data-key=FILL_ACTION]').value"), "1");
  EXPECT_EQ(InPage("document.querySelectorAll('nav a').length"), 4);
  InPage(
      "(() => { const s = document.querySelector('[data-key=FILL_ACTION]'); s.value = '2';"
      " s.dispatchEvent(new Event('change')); })()");
  EXPECT_TRUE(Until([&] { return IniText().find("FILL_ACTION=2") != std::string::npos; }));
}

TEST_F(SettingsWindowTest, TheButtonsReachTheirCommands) {
  const struct {
    int page;
    const char* command;
    const char* opened;
  } cases[] = {
      {0, "SECURITY_LEVEL", "security level"},     {0, "MASTER_PASSWORD", "master password"},
      {2, "BROWSE_BOOKMARKS", "bookmark browser"}, {2, "BROWSE_HISTORY", "history browser"},
      {2, "BROWSE_IGNORELIST", "ignore list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(OpenPage(c.page));
    InPage(std::string("document.querySelector('[data-command=") + c.command + "]').click()");
    EXPECT_TRUE(Until([&] { return !launcher_.Opened.empty(); }));
    EXPECT_EQ(launcher_.Opened, std::vector<std::string>{c.opened});
  }
}

// Behind the gate (the password asked for every action), the Master Password button
// opens the master password window: the new password passes the gate, the old fails.
TEST_F(SettingsWindowTest, TheMasterPasswordButtonChangesTheMasterPassword) {
  ASSERT_TRUE(ApplySecurityRecord(MakeSecurityRecord(u"old secret", kSecurityAlways, 60)));
  ASSERT_TRUE(OpenPage(0));
  UnlockTime = 0;
  launcher_.Typed = {u"old secret"};
  platform::modal_driver::Answer([](TCustomForm& shown) {
    auto& form = dynamic_cast<TMasterPassForm&>(shown);
    form.txtCurrentPwd->SetFocus();
    input::Type(u"old secret\tnew secret 2026\tnew secret 2026\n");
  });
  Click("[data-command=MASTER_PASSWORD]");
  ASSERT_TRUE(Until([&] { return launcher_.Opened.size() == 2; }));
  EXPECT_EQ(launcher_.Opened, (std::vector<std::string>{"vault password", "master password"}));
  EXPECT_FALSE(GatePasses(u"old secret"));
  EXPECT_TRUE(GatePasses(u"new secret 2026"));
  // The next data start-up reads the new one.
  std::u16string record;
  ASSERT_TRUE(Config->ReadString(u"SECURITY", record));
  MasterCrypt.clear();
  ASSERT_TRUE(ApplySecurityRecord(platform::WideToAnsi(record)));
  EXPECT_TRUE(MasterPasswordMatches(u"new secret 2026", MasterCrypt));
}

// The identity page lists the identities; Delete asks for the master password and then
// whether to delete, and the identity is gone from the list file and the list shown.
TEST_F(SettingsWindowTest, AnIdentityDeletedThereIsGoneFromItsListFile) {
  ASSERT_TRUE(ApplySecurityRecord(MakeSecurityRecord(u"secret", kSecurityAlways, 60)));
  ASSERT_TRUE(OpenPage(3));
  const std::string work = platform::WideToAnsi(work_);
  EXPECT_EQ(InPage("Array.from(document.getElementById('identities').options, o => o.text).join(',')"),
            "Home (active),Work");
  auto deleteWork = [&] {
    InPage("document.getElementById('identities').value = '" + work + "'");
    Click("[data-identity=IDENTITY_DELETE]");
  };
  // A wrong master password deletes nothing.
  UnlockTime = 0;
  launcher_.Typed = {u"wrong"};
  deleteWork();
  ASSERT_TRUE(Until([&] { return !launcher_.Opened.empty(); }));
  EXPECT_EQ(Identities->IndexOfFile(work_), 1);

  boxes::Clear();
  launcher_.Opened.clear();
  launcher_.Typed = {u"secret"};
  boxes::Answer(IDYES);
  deleteWork();
  ASSERT_TRUE(Until([&] { return Identities->IndexOfFile(work_) < 0; }));
  ASSERT_EQ(boxes::Shown().size(), 1u);
  EXPECT_NE(boxes::Shown()[0].Text.find(u"Work"), std::u16string::npos);
  EXPECT_FALSE(std::filesystem::exists(IdentityFilePath(work_)));
  TIdentities reread;
  ASSERT_TRUE(reread.LoadFromFile());
  EXPECT_EQ(reread.IndexOfFile(work_), -1);
  // The page shows the list as it now is.
  EXPECT_TRUE(Until([&] {
    return InPage("Array.from(document.getElementById('identities').options, o => o.text).join(',')") ==
           "Home (active)";
  }));
}

// Make Active on the identity page, behind the gate, makes the chosen identity the
// active one, and the page shows it so.
TEST_F(SettingsWindowTest, AnIdentityActivatedThereBecomesTheActiveOne) {
  ASSERT_TRUE(ApplySecurityRecord(MakeSecurityRecord(u"secret", kSecurityAlways, 60)));
  ASSERT_TRUE(OpenPage(3));
  UnlockTime = 0;
  launcher_.Typed = {u"secret"};
  InPage("document.getElementById('identities').value = '" + platform::WideToAnsi(work_) + "'");
  Click("[data-identity=IDENTITY_ACTIVATE]");
  ASSERT_TRUE(Until([&] {
    std::u16string active;
    return Config->ReadString(u"IDENTITY", active) && active == work_;
  }));
  EXPECT_EQ(launcher_.Opened, std::vector<std::string>{"vault password"});
  EXPECT_TRUE(Until([&] {
    return InPage("Array.from(document.getElementById('identities').options, o => o.text).join(',')") ==
           "Home,Work (active)";
  }));
}

// A web page shown in the window finds the binding there, and reaches nothing with it.
TEST_F(SettingsWindowTest, AWebPageCannotCallTheHost) {
  ASSERT_TRUE(OpenPage(0));
  ASSERT_TRUE(Config->WriteInteger(u"FILL_ACTION", 1));
  const std::filesystem::path page = std::filesystem::path(DataFolder) / "web.html";
  pellix_test::WriteBytes(page,
                          "<html><body><script>"
                          "pellixHost(JSON.stringify({id: 1, op: 'Request', args: [{op: 'write', key: "
                          "'FILL_ACTION', value: '0'}]}));"
                          "pellixHost(JSON.stringify({id: 2, op: 'ButtonClick', args: ['PELLIX', "
                          "'BROWSE_BOOKMARKS']}));"
                          "document.title = typeof pellixHost;</script></body></html>");
  InPage("location.href = 'file://" + page.string() + "'");
  EXPECT_TRUE(Until([&] { return InPage("document.title") == "function"; }));
  // The program's own page, shown again, is heard again: its calls come after the web
  // page's, which would have been handled before them had they been heard.
  ASSERT_TRUE(Config->ShowSettings(2) && platform::host::SettingsWindowOpen() && PageReady());
  EXPECT_TRUE(launcher_.Opened.empty());
  EXPECT_EQ(IniText().find("FILL_ACTION=0"), std::string::npos);
}

// A state folder named in letters the 8-bit code page lacks: the pages are written
// there and their addresses name them, so they open as on any other folder. The
// folder is chosen before the program's threads start: they read the environment,
// which a test must not change under them.
class SettingsWindowInNamedFolderTest : public SettingsWindowTest {
 protected:
  void SetUp() override {
    const char* root = std::getenv("PELLIX_HOME");
    ASSERT_NE(root, nullptr);
    former_ = root;
    named_ = std::filesystem::path(former_) / "état-Дом-Ωμέγα";
    std::filesystem::create_directory(named_);
    std::filesystem::permissions(named_, std::filesystem::perms::owner_all);
    setenv("PELLIX_HOME", named_.c_str(), 1);
    SettingsWindowTest::SetUp();
  }
  void TearDown() override {
    SettingsWindowTest::TearDown();
    if (!former_.empty()) setenv("PELLIX_HOME", former_.c_str(), 1);
  }

  std::string former_;
  std::filesystem::path named_;
};

TEST_F(SettingsWindowInNamedFolderTest, ThePagesOpenFromAStateFolderNamedInAnyLetters) {
  const bool opened = OpenPage(1);
  const Json shown = InPage("document.querySelector('[data-key=FILL_ACTION]').value");
  ASSERT_TRUE(opened);
  EXPECT_EQ(shown, "1");
  EXPECT_TRUE(std::filesystem::exists(named_ / "settings" / "TAB1.html"));
}

}  // namespace

}  // namespace settings_pages_test
