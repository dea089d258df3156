// Where the keyboard is when each of the program's windows opens: in the first field a
// person fills in, or on the button that answers a plain question, so that typing
// starts at once and Enter and Escape reach the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/help/help_window.h"
#include "app/identities/ident_edit.h"
#include "app/notices/notice_windows.h"
#include "app/settings/settings_form.h"
#include "app/started_data.h"
#include "app/window_base/dialog_launcher.h"
#include "data/data_globals.h"
#include "data/form_items.h"
#include "data/menu_messages.h"
#include "platform/classlib/forms.h"
#include "platform/win/input_driver.h"
#include "platform/win/message_box.h"

namespace first_focus_test {

namespace {

namespace input = platform::input_driver;
namespace modal = platform::modal_driver;

// What has the keyboard, for the failure message: the control's name or class, or the
// form's.
std::string FocusedControl() {
  const HWND focus = GetFocus();
  TWinControl* control = TWinControl::FindControl(focus);
  if (control == nullptr) return focus == 0 ? "nothing" : "a window of no control";
  return control->Name().empty() ? control->ClassName() : control->Name();
}

using TExpected = std::function<TWinControl*(TCustomForm&)>;

// The form's component of that name.
TExpected Named(const char* name) {
  return [name](TCustomForm& form) { return dynamic_cast<TWinControl*>(form.FindComponent(name)); };
}

// Empty when the control the form names has the keyboard, else what has it.
std::string KeyboardMisplaced(TCustomForm& form, const TExpected& expected) {
  input::RunPending();
  TWinControl* control = expected(form);
  if (control == nullptr) return "no such control in " + form.ClassName();
  if (control->HandleAllocated() && GetFocus() == control->Handle()) return "";
  return "the keyboard is on " + FocusedControl();
}

// Checks where the keyboard is as the next modal window opens, then cancels it.
class ModalFocus {
 public:
  explicit ModalFocus(TExpected expected) {
    modal::Answer([this, expected = std::move(expected)](TCustomForm& form) {
      fault_ = KeyboardMisplaced(form, expected);
      form.ModalResult = mrCancel;
    });
  }
  const std::string& Fault() const { return fault_; }

 private:
  std::string fault_ = "the window did not open";
};

class FirstFocusTest : public StartedDataTest {
 protected:
  TDialogLauncher launcher_;
};

// A modal window starts with the keyboard in its first field, or on the answer of a
// plain notice or question (not on its "do not show again" box); a window the program
// keeps open beside others starts in its list or first field.
TEST_F(FirstFocusTest, EachWindowOpensWithTheKeyboardOnItsFirstField) {
  TMessageItem submitted;
  submitted.Caption = u"Caf\u00e9 \u65e5";
  submitted.URL = u"https://shop.example/cart";
  TFormItem record(nullptr);
  record.SetCaption(u"Bank \u00fc");
  record.SetURL(u"https://bank.example/login");
  struct Case {
    const char* window;
    std::function<void(TDialogLauncher&)> open;
    TExpected focus;
  };
  const Case modalCases[] = {
      {"first-run wizard", [](TDialogLauncher& l) { l.ShowAfterInstallWizard(0); }, Named("butNext")},
      {"master password change", [](TDialogLauncher& l) { l.ShowMasterPasswordDialog(0); },
       Named("txtCurrentPwd")},
      {"security level",
       [](TDialogLauncher& l) {
         std::int32_t level = 2, minutes = 60;
         l.ShowSecurityLevelDialog(0, level, minutes);
       },
       Named("trackSecLevel")},
      {"master password prompt",
       [](TDialogLauncher& l) {
         std::u16string password;
         l.AskVaultPassword(0, true, u"", password);
       },
       Named("txtPassword")},
      {"new identity", [](TDialogLauncher& l) { l.ShowIdentityEditor(0, u"", true); },
       [](TCustomForm& form) { return dynamic_cast<TIdentityEdit&>(form).txtName; }},
      {"identity change", [](TDialogLauncher& l) { l.AskIdentityChange(0); }, Named("rbChoice1")},
      {"settings", [](TDialogLauncher&) { RunSettingsWindow(0, 0); }, Named("chkShowTray")},
      {"settings, identity page", [](TDialogLauncher&) { RunSettingsWindow(0, 3); }, Named("lvIdentities")},
      {"bookmark form, new",
       [&](TDialogLauncher& l) {
         TBookmarkChoice choice;
         l.ShowBookmarkDialog(0, submitted, TBookmarkOffer::SubmittedForm, true, {}, choice);
       },
       Named("txtCaption")},
      {"bookmark form, replace",
       [&](TDialogLauncher& l) {
         TBookmarkChoice choice;
         l.ShowBookmarkDialog(0, submitted, TBookmarkOffer::SubmittedForm, true, {u"Caf\u00e9"}, choice);
       },
       Named("nameEdit")},
      {"record editor", [&](TDialogLauncher& l) { l.ShowRecordEditor(0, record); }, Named("recEdit")},
      {"fill notice", [](TDialogLauncher&) { ShowFillNotice(0, kNoticeNoForms); }, Named("butCancel")},
      {"identity question", [](TDialogLauncher&) { AskAddToIdentity(0, u"Home"); }, Named("butYes")},
      {"history notice",
       [](TDialogLauncher&) {
         bool eachTime = true;
         ShowAddedToHistory(0, eachTime);
       },
       Named("butOK")},
      {"autofill notice", [](TDialogLauncher&) { ShowAutoFillForm(0); }, Named("butOK")},
      {"close question", [](TDialogLauncher& l) { AskClose(l); }, Named("butSave")},
  };
  for (const Case& c : modalCases) {
    SCOPED_TRACE(c.window);
    ModalFocus shown(c.focus);
    c.open(launcher_);
    EXPECT_EQ(shown.Fault(), "");
    modal::Clear();
  }
  struct ModelessCase {
    const char* window;
    std::function<void(TDialogLauncher&)> open;
    TDialogSlot slot;
    TExpected focus;
  };
  const ModelessCase modelessCases[] = {
      {"password display", [](TDialogLauncher& l) { l.ShowPasswordWindow(0, nullptr, u"p\u00e4ss"); },
       TDialogSlot::PasswordShow, Named("txtPassword")},
      {"password generator", [](TDialogLauncher& l) { l.ShowPasswordGeneratorWindow(0, nullptr, u""); },
       TDialogSlot::PasswordGenerator, Named("txtPassword")},
      {"password history", [](TDialogLauncher& l) { l.ShowPasswordHistoryWindow(0); },
       TDialogSlot::PasswordHistory, Named("ListViewHistory")},
      {"bookmark browser", [](TDialogLauncher& l) { l.ShowBookmarkBrowser(0); }, TDialogSlot::BookmarkBrowser,
       Named("TreeViewBookmark")},
      {"history browser", [](TDialogLauncher& l) { l.ShowHistoryBrowser(0); }, TDialogSlot::HistoryBrowser,
       Named("TreeViewHistory")},
      {"ignore list", [](TDialogLauncher& l) { l.ShowIgnoreList(0); }, TDialogSlot::IgnoreList,
       Named("ListViewIgnore")},
  };
  for (const ModelessCase& c : modelessCases) {
    SCOPED_TRACE(c.window);
    c.open(launcher_);
    auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(launcher_.Slot(c.slot)));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(KeyboardMisplaced(*form, c.focus), "");
  }
  THelpForm help(nullptr);
  help.Show();
  EXPECT_EQ(KeyboardMisplaced(help, Named("Button1")), "");
}

}  // namespace

}  // namespace first_focus_test
