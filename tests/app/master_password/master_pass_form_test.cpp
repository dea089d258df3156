// The master password window as the user works it: Save follows the current password,
// the rating and the retyped password; Save keeps the new security record and counts
// as an unlock; an unreadable record is never written back; and its picture.
#include "app/master_password/master_pass_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/user_lists.h"
#include "app/window_base/controls_cut_off.h"
#include "controls/unicode/uni_forms.h"
#include "data/password_key.h"
#include "data/recording_app_services.h"
#include "platform/base/text.h"
#include "platform/gdi/picture_compare.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/input_driver.h"
#include "platform/win/keyboard.h"

namespace master_pass_form_test {

namespace {

namespace input = platform::input_driver;

class MasterPassTest : public UserListsTest {
 protected:
  void SetUp() override {
    UserListsTest::SetUp();
    StartUniApplication();
    MasterCrypt.clear();
    UnlockTime = 0;
  }
  void TearDown() override {
    MasterCrypt.clear();
    UnlockTime = 0;
    SecurityExpires = 60;
    FinishUniApplication();
    UserListsTest::TearDown();
  }
  // A master password already set, as the data start-up reads it.
  static void SetMasterPassword(const std::u16string& password, std::int32_t level) {
    ASSERT_TRUE(ApplySecurityRecord(MakeSecurityRecord(password, level, 60)));
    UnlockTime = 0;
  }
  std::u16string StoredRecord() {
    std::u16string record;
    Config->ReadString(u"SECURITY", record);
    return record;
  }
  static void TypeInto(TUniEdit& edit, const std::u16string& text) {
    input::Click(edit.Handle(), 3, 3, VK_LBUTTON);
    input::Type(text);
    input::RunPending();
  }
};

// The first master password: no current one; Save waits for 6 characters typed twice.
TEST_F(MasterPassTest, SaveFollowsTheRatingAndTheRetypedPassword) {
  TMasterPassForm form(nullptr, 0);
  form.Show();
  input::RunPending();
  EXPECT_FALSE(form.butSave->Enabled());
  EXPECT_EQ(form.Strength.Rating->Caption(), u"");
  TypeInto(*form.txtPassword1, u"abcde");
  EXPECT_EQ(form.Strength.Rating->Caption(), u"") << "no \"Too short\" here";
  EXPECT_EQ(form.Strength.Caption->Font().Color(), clGrayText);
  input::Type(u"f");
  input::Key(VK_TAB);
  input::Type(u"abcde");
  input::RunPending();
  EXPECT_EQ(form.Strength.Rating->Caption(), u"Weak");
  EXPECT_EQ(form.Strength.Boxes[0]->Brush().Color(), TColor(0x808080));
  EXPECT_EQ(form.Strength.Boxes[1]->Brush().Color(), TColor(0xE0E0E0));
  EXPECT_FALSE(form.butSave->Enabled()) << "the retyped one differs";
  input::Type(u"f");
  input::RunPending();
  EXPECT_TRUE(form.butSave->Enabled());
  form.txtPassword1->SetFocus();
  input::Key(VK_END);
  input::Type(u"12345");  // now 11 characters, letters and digits
  input::RunPending();
  EXPECT_EQ(form.Strength.Rating->Caption(), u"Strong");
  EXPECT_EQ(form.Strength.Boxes[2]->Brush().Color(), TColor(0x808080));
  EXPECT_FALSE(form.butSave->Enabled());
}

// With a master password, the current one must be given and right; at an unreadable
// record (level 99) nothing opens Save.
TEST_F(MasterPassTest, TheCurrentPasswordMustBeRight) {
  struct Case {
    const char* name;
    std::int32_t level;
    const char16_t* current;
    bool enabled;
  };
  const Case cases[] = {
      {"empty", kSecurityExpiring, u"", false},
      {"wrong", kSecurityExpiring, u"wrong one", false},
      {"right", kSecurityExpiring, u"old secret", true},
  };
  for (const Case& c : cases) {
    SetMasterPassword(u"old secret", c.level);
    TMasterPassForm form(nullptr, 0);
    form.Show();
    input::RunPending();
    TypeInto(*form.txtCurrentPwd, c.current);
    TypeInto(*form.txtPassword1, u"new secret");
    TypeInto(*form.txtPassword2, u"new secret");
    EXPECT_EQ(form.butSave->Enabled(), c.enabled) << c.name;
  }
  MasterCrypt.clear();
  SecurityLevel = kSecurityCorrupted;
  TMasterPassForm form(nullptr, 0);
  form.Show();
  input::RunPending();
  TypeInto(*form.txtPassword1, u"new secret");
  TypeInto(*form.txtPassword2, u"new secret");
  EXPECT_FALSE(form.butSave->Enabled()) << "an unreadable record accepts no empty current password";
}

// Save stores the record (and the unlock); the program now knows the new password.
TEST_F(MasterPassTest, SaveStoresTheNewRecordAndUnlocks) {
  SetMasterPassword(u"old secret", kSecurityAlways);
  platform::modal_driver::Answer([](TCustomForm& shown) {
    auto& form = dynamic_cast<TMasterPassForm&>(shown);
    form.txtCurrentPwd->SetFocus();
    input::Type(u"old secret\t\u0444\u0430\u0439\u043b 2026\tx");
    input::Key(VK_BACK);
    input::Type(u"\u0444\u0430\u0439\u043b 2026\n");
  });
  EXPECT_TRUE(ChangeMasterPassword(0));
  EXPECT_TRUE(MasterPasswordMatches(u"\u0444\u0430\u0439\u043b 2026", MasterCrypt));
  EXPECT_FALSE(MasterPasswordMatches(u"old secret", MasterCrypt));
  EXPECT_NE(UnlockTime, 0);
  EXPECT_EQ(SecurityLevel, kSecurityAlways);
  const std::string stored = platform::WideToAnsi(StoredRecord());
  MasterCrypt.clear();
  ASSERT_TRUE(ApplySecurityRecord(stored));
  EXPECT_TRUE(MasterPasswordMatches(u"\u0444\u0430\u0439\u043b 2026", MasterCrypt));

  // Escape leaves everything as it was.
  const std::u16string before = StoredRecord();
  platform::modal_driver::Answer([](TCustomForm& shown) {
    auto& form = dynamic_cast<TMasterPassForm&>(shown);
    form.txtPassword1->SetFocus();
    input::Type(u"another one\tanother one");
    input::Key(VK_ESCAPE);
  });
  EXPECT_FALSE(ChangeMasterPassword(0));
  EXPECT_EQ(StoredRecord(), before);
}

TEST_F(MasterPassTest, StoringNeverKeepsAnEmptyPasswordOrLevel99) {
  EXPECT_FALSE(StoreMasterPassword(u"", kSecurityOnce, 60));
  EXPECT_EQ(StoredRecord(), u"");
  EXPECT_EQ(UnlockTime, 0);
  ASSERT_TRUE(StoreMasterPassword(u"secret", kSecurityCorrupted, 15));
  EXPECT_EQ(SecurityLevel, kSecurityExpiring);
  EXPECT_EQ(SecurityExpires, 15);
  SecurityLevel = kSecurityCorrupted;
  ASSERT_TRUE(ApplySecurityRecord(platform::WideToAnsi(StoredRecord())));
  EXPECT_EQ(SecurityLevel, kSecurityExpiring);
}

// Settings that do not take the record: the window stays open with an error, the
// program keeps its old password and the stored record is unchanged.
TEST_F(MasterPassTest, ARecordTheSettingsDoNotTakeChangesNothing) {
  SetMasterPassword(u"old secret", kSecurityAlways);
  pellix_test::WriteBytes(dir_ / "plain", "x");
  auto kept =
      std::exchange(Config, std::make_unique<TConfig>(kConfigIni, (dir_ / "plain" / "pxcfg.ini").string()));
  EXPECT_FALSE(StoreMasterPassword(u"new secret", kSecurityNone, 5));
  EXPECT_TRUE(MasterPasswordMatches(u"old secret", MasterCrypt));
  EXPECT_EQ(SecurityLevel, kSecurityAlways);
  EXPECT_EQ(UnlockTime, 0);

  TMasterPassForm form(nullptr, 0);
  form.Show();
  form.txtCurrentPwd->SetText(u"old secret");
  form.txtPassword1->SetText(u"new secret 2026");
  form.txtPassword2->SetText(u"new secret 2026");
  input::RunPending();
  input::Click(form.butSave->Handle(), 5, 5, VK_LBUTTON);
  input::RunPending();
  Config = std::move(kept);
  EXPECT_EQ(form.ModalResult, mrNone);
  ASSERT_EQ(platform::message_box_driver::Shown().size(), 1u);
  EXPECT_EQ(platform::message_box_driver::Shown()[0].Type & MB_ICONERROR, MB_ICONERROR);
  EXPECT_TRUE(MasterPasswordMatches(u"old secret", MasterCrypt));
  EXPECT_EQ(StoredRecord(), u"");
}

// A click on a help picture, or on the forgotten-password link, asks the main window for
// its topic; no picture covers the text beside it.
TEST_F(MasterPassTest, TheHelpPicturesAndTheLinkAskForTheirTopics) {
  RecordingAppServices services;
  TMasterPassForm form(nullptr, 0);
  form.Show();
  input::RunPending();
  const auto* minimum = dynamic_cast<TControl*>(form.FindComponent("lblMin"));
  ASSERT_NE(minimum, nullptr);
  EXPECT_LE(minimum->Left() + minimum->Width(), form.helpImagePass->Left());
  for (TControl* clicked :
       std::initializer_list<TControl*>{form.helpImageMaster, form.helpImagePass, form.forgotPasswordLink}) {
    input::Click(form.Handle(), clicked->Left() + 5, clicked->Top() + 5, VK_LBUTTON);
    input::RunPending();
  }
  // A press beside a picture is no click.
  input::Click(form.Handle(), form.helpImagePass->Left() - 20, form.helpImagePass->Top() + 5, VK_LBUTTON);
  input::RunPending();
  std::vector<LPARAM> topics;
  for (const RecordedCall& call : services.Calls()) {
    if (call.kind == RecordedCall::kPost && call.command == kCmdHelpTopic) topics.push_back(call.argument);
  }
  constexpr LPARAM kForgottenTopic = 2640;
  EXPECT_EQ(topics,
            (std::vector<LPARAM>{form.helpImageMaster->Tag, form.helpImagePass->Tag, kForgottenTopic}));
}

// The pointer over a help picture lights it; leaving it, or pressing it, shows it plain.
TEST_F(MasterPassTest, AHelpPictureIsLitWhileThePointerIsOverIt) {
  TMasterPassForm form(nullptr, 0);
  form.Show();
  input::RunPending();
  const TImage& picture = *form.helpImagePass;
  Application->OnIdle = [](TObject*, bool& done) { done = false; };  // no waiting for messages
  const POINT disc = {picture.Left() + 3, picture.Top() + 8};
  auto shownAfter = [&](POINT pointer, bool press) {
    const POINT screen = input::ScreenPoint(form.Handle(), pointer.x, pointer.y);
    input::MoveTo(screen);
    if (press) input::Press(VK_LBUTTON);
    input::RunPending();
    Application->HandleMessage();  // the idle time that follows the pointer
    input::RunPending();
    if (press) input::Release(VK_LBUTTON);
    auto shot = platform::gdi::WindowPicture(form.Handle());
    return shot ? pellix_test::PixelOf(*shot, disc.x, disc.y) : pellix_test::Bgra{};
  };
  const pellix_test::Bgra plain = shownAfter({picture.Left() - 30, picture.Top()}, false);
  const pellix_test::Bgra lit = shownAfter({picture.Left() + 8, picture.Top() + 8}, false);
  EXPECT_NE(lit, plain);
  EXPECT_EQ(shownAfter({picture.Left() + 8, picture.Top() + 8}, true), plain);
  EXPECT_EQ(shownAfter({picture.Left() - 30, picture.Top()}, false), plain);
  input::ReleaseAll();
  input::RunPending();
  Application->OnIdle = nullptr;
}

TEST_F(MasterPassTest, Picture) {
  TMasterPassForm form(nullptr, 0);
  form.txtPassword1->SetText(u"abcdefgh");
  form.Show();
  app_.ProcessMessages();
  EXPECT_EQ(pellix_test::ControlsCutOff(form), "");
  auto picture = platform::gdi::WindowPicture(form.Handle());
  ASSERT_TRUE(picture);
  EXPECT_EQ(pellix_test::CompareWithExpected(*picture, "../app/master_password.png", 2), "");
}

}  // namespace

}  // namespace master_pass_form_test
