// The settings window as a person works it: the stored values shown, only what was
// changed written back (and the main window told), the identity list read through the
// plug-in, and its buttons reaching the main window's commands: an identity deleted
// there is gone from the index and its file, behind the master password's gate.
#include "app/settings/settings_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/main_window/main_form.h"
#include "app/recording_launcher.h"
#include "app/started_data.h"
#include "common/test_env.h"
#include "controls/unicode/uni_com_ctrls.h"
#include "data/identities.h"
#include "data/list_notice.h"
#include "data/password_key.h"
#include "data/user_keys.h"
#include "platform/base/text.h"
#include "support/registry_access.h"

namespace settings_form_test {

namespace {

namespace input = platform::input_driver;
namespace boxes = platform::message_box_driver;

TEST(SettingsIdentityList, ThePluginsLinesBecomeIdentities) {
  struct Case {
    std::u16string answer;
    std::vector<std::u16string> names;
    std::vector<bool> active;
  };
  const Case cases[] = {
      {u"", {}, {}},
      {u"000|Home|1\n001|#Work|0", {u"Home", u"Work"}, {true, false}},
      // A line without three parts or without a number is skipped.
      {u"000|Home\n|Nobody|0\n002|Z\u00fcrich|0|x\n003|Caf\u00e9|0", {u"Caf\u00e9"}, {false}},
  };
  for (const Case& c : cases) {
    const std::vector<TSettingsIdentity> identities = ParseIdentityList(c.answer);
    ASSERT_EQ(identities.size(), c.names.size());
    for (std::size_t i = 0; i < identities.size(); ++i) {
      EXPECT_EQ(identities[i].Name, c.names[i]);
      EXPECT_EQ(identities[i].Active, c.active[i]);
    }
  }
}

// A set-up program with two identities, Home active.
class SettingsFormTest : public StartedDataTest {
 protected:
  void SetUp() override {
    StartedDataTest::SetUp();
    ASSERT_TRUE(CreateIdentityFile(u"Home", u"", home_));
    ASSERT_TRUE(CreateIdentityFile(u"Work", u"", work_));
    ASSERT_TRUE(LoadAllData(home_, u""));
    ASSERT_TRUE(Config->WriteString(u"IDENTITY", home_));
    HasIdentities = true;
    FirstRunCompleted = true;
  }
  void TearDown() override {
    for (const char16_t* key : kWritten) Config->WriteString(key, u"");
    HasIdentities = false;
    StartedDataTest::TearDown();
  }
  template <typename T>
  static T& Control(TSettingsForm& form, const std::string& name) {
    auto* control = dynamic_cast<T*>(form.FindComponent(name));
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  static void Click(TWinControl& control) {
    input::Click(control.Handle(), 5, 5, VK_LBUTTON);
    input::RunPending();
  }
  std::u16string Setting(const char16_t* key) {
    std::u16string value;
    Config->ReadString(key, value);
    return value;
  }

  static constexpr const char16_t* kWritten[] = {
      u"FILL_ACTION", u"SHOW_MESS_NO_FORMS",  u"HISTORY",       u"PWD_LEN",
      u"SHOW_TRAY",   u"DIALOG_RETURN_VALUE", u"SECURITY_LEVEL"};
  std::u16string home_;
  std::u16string work_;
};

TEST_F(SettingsFormTest, ShowsTheStoredValuesAndWritesOnlyWhatChanged) {
  ASSERT_TRUE(Config->WriteInteger(u"FILL_ACTION", 2));
  ASSERT_TRUE(Config->WriteBool(u"SHOW_MESS_NO_FORMS", false));
  TSettingsForm form(nullptr, 0);
  form.LoadValues();
  auto& fillAction = Control<TUniComboBox>(form, "cbFillAction");
  auto& noForms = Control<TUniCheckBox>(form, "chkSHOW_MESS_NO_FORMS");
  auto& history = Control<TUniEdit>(form, "txtHistory");
  auto& length = Control<TUniEdit>(form, "txtPwdLen");
  auto& tray = Control<TUniCheckBox>(form, "chkShowTray");
  EXPECT_EQ(fillAction.ItemIndex(), 2);
  EXPECT_FALSE(noForms.Checked());
  // Values never stored show the shipped defaults.
  EXPECT_EQ(history.Text(), u"30");
  EXPECT_EQ(length.Text(), u"8");
  EXPECT_TRUE(tray.Checked());

  // Nothing changed: nothing written.
  EXPECT_FALSE(form.SaveValues());
  EXPECT_EQ(Setting(u"HISTORY"), u"");

  fillAction.SetItemIndex(0);
  noForms.SetChecked(true);
  length.SetText(u"16");
  history.SetText(u"not a number");  // kept as it was
  EXPECT_TRUE(form.SaveValues());
  EXPECT_EQ(Setting(u"FILL_ACTION"), u"0");
  EXPECT_EQ(Setting(u"SHOW_MESS_NO_FORMS"), u"1");
  EXPECT_EQ(Setting(u"PWD_LEN"), u"16");
  EXPECT_EQ(Setting(u"HISTORY"), u"");
  EXPECT_EQ(Setting(u"SHOW_TRAY"), u"");
}

// Each button of the pages reaches the main window's command, as the host's would.
TEST_F(SettingsFormTest, TheButtonsReachTheirCommands) {
  ASSERT_TRUE(Config->WriteString(
      u"SECURITY", platform::AnsiToWide(MakeSecurityRecord(u"secret", kSecurityNone, 60)), true));
  TRecordingLauncher launcher;
  TMainForm main(launcher);
  main.FormCreate();
  TSettingsForm form(nullptr, 0);
  form.LoadValues();
  form.Show();
  const struct {
    int page;
    const char* button;
    const char* opened;
  } cases[] = {
      {0, "butSecurityLevel", "security level"}, {0, "butMasterPassword", "master password"},
      {2, "butBookmarks", "bookmark browser"},   {2, "butHistory", "history browser"},
      {2, "butIgnoreList", "ignore list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    launcher.Opened.clear();
    form.ShowPage(c.page);
    input::RunPending();
    Click(Control<TUniButton>(form, c.button));
    input::RunPending();
    EXPECT_EQ(launcher.Opened, std::vector<std::string>{c.opened});
  }
  form.Close();
  input::RunPending();
}

// A level chosen there is stored with the keys as in the settings, so the next data
// start-up finds the two alike and keeps it; settings that refuse it leave the former
// level everywhere, and the person is told.
TEST_F(SettingsFormTest, AChosenLevelHoldsAtTheNextStartOrIsToldAsNotSaved) {
  struct Notices : TListNotice {
    void ShowListNotice(const std::u16string& text) override { Shown.push_back(text); }
    bool AskListQuestion(const std::u16string& /*text*/) override { return false; }
    std::vector<std::u16string> Shown;
  } notices;
  InstallListNotice(&notices);
  ASSERT_TRUE(StoreSecurityRecord(MakeSecurityRecord(u"secret", kSecurityNone, 60)));
  TRecordingLauncher launcher;
  TMainForm main(launcher);
  main.FormCreate();
  TSettingsForm form(nullptr, 0);
  form.LoadValues();
  form.Show();
  input::RunPending();
  auto chooseLevel = [&](std::int32_t level, std::int32_t minutes) {
    launcher.NewLevel = level;
    launcher.NewExpires = minutes;
    Click(Control<TUniButton>(form, "butSecurityLevel"));
    input::RunPending();
  };

  chooseLevel(kSecurityAlways, 15);
  const std::u16string chosen = Setting(u"SECURITY");
  EXPECT_EQ(platform::WideToAnsi(chosen), KeptSecurityRecord());
  EXPECT_EQ(DataStartProblem(), "");
  EXPECT_EQ(Setting(u"SECURITY"), chosen);
  EXPECT_TRUE(notices.Shown.empty());
  SecurityLevel = kSecurityCorrupted;
  ASSERT_TRUE(ApplySecurityRecord(platform::WideToAnsi(Setting(u"SECURITY"))));
  EXPECT_EQ(SecurityLevel, kSecurityAlways);
  EXPECT_EQ(SecurityExpires, 15);
  EXPECT_TRUE(boxes::Shown().empty());

  // A settings file in a folder that cannot be made: the store is refused.
  const std::filesystem::path plain = std::filesystem::path(DataFolder) / "plain";
  pellix_test::WriteBytes(plain, "x");
  auto kept = std::exchange(Config, std::make_unique<TConfig>(kConfigIni, (plain / "pxcfg.ini").string()));
  launcher.Typed = {u"secret"};  // the gate of the level now set
  chooseLevel(kSecurityOnce, 5);
  Config = std::move(kept);
  ASSERT_EQ(boxes::Shown().size(), 1u);
  EXPECT_EQ(boxes::Shown()[0].Type & MB_ICONERROR, MB_ICONERROR);
  EXPECT_EQ(SecurityLevel, kSecurityAlways);
  EXPECT_EQ(SecurityExpires, 15);
  EXPECT_EQ(Setting(u"SECURITY"), chosen);
  EXPECT_EQ(KeptSecurityRecord(), platform::WideToAnsi(chosen));
  form.Close();
  input::RunPending();
  InstallListNotice(nullptr);
}

TEST_F(SettingsFormTest, TheIdentityPageListsTheIdentitiesAndDeletesBehindTheGate) {
  // Locked: the master password guards every action.
  ASSERT_TRUE(Config->WriteString(
      u"SECURITY", platform::AnsiToWide(MakeSecurityRecord(u"secret", kSecurityAlways, 60)), true));
  TRecordingLauncher launcher;
  TMainForm main(launcher);
  main.FormCreate();
  UnlockTime = 0;
  TSettingsForm form(nullptr, 0);
  form.LoadValues();
  form.ShowPage(3);
  form.Show();
  input::RunPending();
  TUniListView& list = *form.lvIdentities;
  ASSERT_EQ(list.Items().Count(), 2);
  EXPECT_EQ(static_cast<TUniListItem*>(list.Items().Item(0))->Caption(), u"Home");
  EXPECT_EQ(static_cast<TUniListItem*>(list.Items().Item(1))->Caption(), u"Work");
  auto& remove = Control<TUniButton>(form, "butIdentityDelete");
  EXPECT_FALSE(remove.Enabled());

  // The open window is the host's settings window the host dialogs disable.
  std::int32_t published = 0;
  ASSERT_TRUE(RegReadInteger(HKEY_CURRENT_USER, "Software\\Quindle\\", "SettingsAdvHandle", published));
  EXPECT_EQ(static_cast<HWND>(published), form.Handle());

  // The master password is asked first, and a wrong one deletes nothing.
  list.Items().Item(1)->SetSelected(true);
  EXPECT_TRUE(remove.Enabled());
  launcher.Typed = {u"wrong"};
  Click(remove);
  input::RunPending();
  EXPECT_EQ(Identities->IndexOfFile(work_), 1);
  EXPECT_NE(std::find(launcher.Opened.begin(), launcher.Opened.end(), "vault password"),
            launcher.Opened.end());

  boxes::Clear();
  launcher.Typed = {u"secret"};
  boxes::Answer(IDYES);
  list.Items().Item(1)->SetSelected(true);
  Click(remove);
  input::RunPending();
  ASSERT_EQ(boxes::Shown().size(), 1u);
  EXPECT_NE(boxes::Shown()[0].Text.find(u"Work"), std::u16string::npos);
  EXPECT_EQ(Identities->IndexOfFile(work_), -1);
  EXPECT_FALSE(std::filesystem::exists(IdentityFilePath(work_)));
  TIdentities reread;
  ASSERT_TRUE(reread.LoadFromFile());
  EXPECT_EQ(reread.IndexOfFile(work_), -1);
  EXPECT_EQ(reread.IndexOfFile(home_), 0);
  // The list shows it at once.
  EXPECT_EQ(list.Items().Count(), 1);
  form.Close();
  input::RunPending();
}

}  // namespace

}  // namespace settings_form_test
