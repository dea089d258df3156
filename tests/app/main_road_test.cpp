// The program's main road, end to end in a process of its own: the real main window,
// launcher, watcher thread and browser (the in-process one, and Chromium), the data of
// a user who has set the program up; a login form is submitted and remembered (the
// page script's own submits are not), the page is filled from it when it comes again,
// a password made in the generator is filled into it, an identity fills a registration
// form that Enter submits and that is remembered too, the stored login opened from the
// tray comes filled in a new window, and Exit from the tray menu ends the program with
// the lists saved. On the same road, the person's submits of the longest values cannot
// grow the form history past what the next start reads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/main_window/list_changes.h"
#include "app/main_window/main_form.h"
#include "app/passwords/password_windows.h"
#include "app/recording_launcher.h"
#include "app/shell_windows.h"
#include "app/window_base/dialog_launcher.h"
#include "browser_user.h"
#include "common/test_env.h"
#include "data/data_items.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "formfill/after_navigate.h"
#include "formfill/app_menus.h"
#include "formfill/browser_access.h"
#include "formfill/form_reading.h"
#include "formfill/ie_win.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/browser/backends.h"
#include "platform/browser/default_browser.h"
#include "platform/browser/in_process_browser.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/std_ctrls.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/menus.h"
#include "platform/win/message_queue.h"
#include "support/program_paths.h"

namespace main_road_test {

namespace {

using browser_user::ById;
using browser_user::Location;
using browser_user::PumpUntil;
using browser_user::ValueOf;
using platform::com::ComPtr;

constexpr char16_t kSite[] = u"http://site.test";
constexpr char kLoginPage[] =
    "<html><head><title>Log in</title></head><body><form name='login' action='/done'>"
    "<input name='user' id='user'><input type='password' name='pw' id='pw'><input type='submit'></form>"
    "<iframe name='sink'></iframe><form name='probe' action='/done' target='sink'><input name='q'>"
    "<input name='who'><input type='password' name='key'></form></body></html>";
// The page's script fills and sends the probe form: nothing the person did.
constexpr char kProbeScript[] =
    "(() => { const probe = document.forms.probe; probe.q.value = 'probe'; probe.who.value = 'page';"
    " probe.key.value = 'leak'; probe.requestSubmit(); probe.submit(); return true; })()";
constexpr char kRegisterPage[] =
    "<html><body><form name='reg' action='/done'><input name='firstname' id='firstname'>"
    "<input name='email' id='email'><input type='submit'></form></body></html>";

// The tray menu's entry down a path of captions (each matched at its start), built as
// the user's click would build it; null when there is none.
TMenuItem* TrayEntry(TMainForm& form, const std::vector<std::u16string>& path) {
  form.TrayMenuPopup();
  TMenuItem* item = form.TrayMenu->Items();
  for (const std::u16string& caption : path) {
    TMenuItem* found = nullptr;
    for (int i = 0; i < item->Count() && !found; ++i) {
      if (MenuItemCaption(item->Items(i)).rfind(caption, 0) == 0) found = item->Items(i);
    }
    if (!found) return nullptr;
    item = found;
  }
  return item;
}

// The browser window other than Known, once there is one.
ComPtr<IWebBrowser2> OtherWindow(IWebBrowser2* known) {
  for (const auto& each : platform::browser::InProcessBrowser::Instance().Windows()) {
    if (!platform::com::IsSameObject(static_cast<IWebBrowser2*>(each.get()), known)) {
      return ComPtr<IWebBrowser2>(each.get());
    }
  }
  return {};
}

// Exit code 10 + step for a step that failed; Exit itself ends the process with 0. The
// argument names the browser: "in-process" or "chromium".
const bool kRoadRole = pellix_test::RegisterChildRole("main-road", [](const std::vector<std::string>& args) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const bool chromium = !args.empty() && args[0] == "chromium";
  // The program's own browser opens its new windows: Chromium in this run.
  if (chromium) unsetenv("PELLIX_BROWSER");
  if (FAILED(platform::browser::InstallBrowser())) return 10;
  auto pages = std::make_shared<browser_test::TestPages>();
  pages->texts().Add(std::u16string(kSite) + u"/login", kLoginPage);
  pages->texts().Add(u"http://shop.test/register", kRegisterPage);
  pages->texts().Add(std::u16string(kSite) + u"/done", "<html><body>thanks</body></html>");
  std::unique_ptr<browser_test::Driver> user = browser_test::Driver::For(
      chromium ? browser_test::Backend::kChromium : browser_test::Backend::kInProcess, pages);
  StandaloneMode = true;
  browser_user::SetUpUser(true);
  if (::testing::Test::HasFailure()) return 11;

  // As the program starts: data, application, main window.
  InitData(true);
  TApplication application(nullptr);
  TDialogLauncher launcher;
  TMainForm form(launcher);
  form.FormCreate();
  if (!FirstRunCompleted) return 12;

  ComPtr<IWebBrowser2> browser = user->Open();
  if (!browser) return 23;
  if (!browser_user::Settle(form, browser.get())) return 13;

  // The user logs in.
  if (user->NavigateAndWait(browser.get(), std::u16string(kSite) + u"/login") != S_OK) return 14;
  // The page's forms are hooked by the pass that follows its loading.
  formfill::TAfterNavigateThr::WaitForAll();
  if (chromium &&
      browser_test::ChromiumPageScript(browser.get(), kProbeScript) != platform::browser::Json(true)) {
    return 28;
  }
  user->TypeInto(browser.get(), ById(browser.get(), u"user").get(), u"ann");
  user->TypeInto(browser.get(), ById(browser.get(), u"pw").get(), u"secret");
  ComPtr<IHTMLFormElement> login;
  ById(browser.get(), u"pw").As<IHTMLInputElement>()->get_form(login.Put());
  if (user->SubmitByUser(browser.get(), login.As<IHTMLElement>().get()) != S_OK) return 15;
  if (!PumpUntil([] { return HistoryList && HistoryList->Count() == 1; })) return 16;

  // The page comes again and is filled from what was stored.
  if (user->NavigateAndWait(browser.get(), std::u16string(kSite) + u"/login") != S_OK) return 17;
  // The fill writes one field after the other: both are waited for.
  if (!PumpUntil([&] {
        return ValueOf(browser.get(), u"user") == u"ann" && ValueOf(browser.get(), u"pw") == u"secret";
      })) {
    return 18;
  }

  // The person edits the filled password in the generator, from the input's own menu,
  // and fills it in: the fill goes through the launcher's queue to the watcher thread.
  platform::menu_driver::Pick({1});  // "Edit Password..." of a password input that holds one
  if (user->RightClick(browser.get(), ById(browser.get(), u"pw").get()) != S_OK) return 29;
  TPasswordGen* generator = nullptr;
  if (!PumpUntil([&] {
        return (generator = shell_test::SlotForm<TPasswordGen>(launcher, TDialogSlot::PasswordGenerator)) !=
               nullptr;
      })) {
    return 30;
  }
  generator->txtPassword->SetText(u"Fresh#Pass7");
  generator->butFillIn->Click();
  if (!PumpUntil([&] { return ValueOf(browser.get(), u"pw") == u"Fresh#Pass7"; })) return 31;
  generator->butClose->Click();

  // The identity fills a registration form of another site.
  if (user->NavigateAndWait(browser.get(), u"http://shop.test/register") != S_OK) return 19;
  if (!PumpUntil([&] { return ValueOf(browser.get(), u"firstname") == u"Ann"; })) return 20;
  if (user->PressEnter(browser.get(), ById(browser.get(), u"email").get()) != S_OK) return 32;
  if (!PumpUntil([] { return HistoryList->Count() == 2; })) return 33;

  // The stored login, opened from the tray's history with submit, comes in a new
  // window, filled and sent.
  TMenuItem* open = TrayEntry(form, {u"Form History", u"Log in", u"Open with Submit"});
  if (!open) return 24;
  open->Click();
  ComPtr<IWebBrowser2> opened;
  if (!PumpUntil([&] { return bool(opened = OtherWindow(browser.get())); })) return 25;
  if (!PumpUntil([&] { return Location(opened.get()).rfind(std::u16string(kSite) + u"/done", 0) == 0; }))
    return 26;
  // Chromium sends the fields the program filled, all of them before the form.
  if (chromium && Location(opened.get()) != std::u16string(kSite) + u"/done?user=ann&pw=secret") return 27;

  // Exit from the tray menu (its entry clicked); the close dialog is answered "Close".
  TMenuItem* exit = TrayEntry(form, {u"Exit"});
  if (!exit) return 21;
  platform::modal_driver::Answer([](TCustomForm& dialog) {
    if (auto* close = dynamic_cast<TButton*>(dialog.FindComponent("butSave"))) close->Click();
  });
  exit->Click();
  PumpUntil([] { return false; });
  return 22;  // not reached: Exit ends the process
});

// A page whose form holds the longest values that are remembered, and one longer.
std::string LongestValuesPage(int fields) {
  const std::string longest(formfill::kMaxRememberedValue, 'v');
  std::string page = "<html><body><form id='f' name='big' action='/done'>";
  for (int i = 0; i < fields; ++i)
    page += "<input name='f" + std::to_string(i) + "' value='" + longest + "'>";
  return page + "<input name='over' value='" + longest + "x'><input type='submit'></form></body></html>";
}

// The person submits, in the in-process browser, pages whose values are the longest
// that are remembered, the form history having grown just below what a load reads:
// the submit that would pass that is kept neither on file nor in memory, and one that
// fits afterwards is saved. Exit code 10 + step for a step that failed, 0 when done.
const bool kBoundRole = pellix_test::RegisterChildRole("history-bound", [](const std::vector<std::string>&) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(platform::browser::InstallBrowser())) return 10;
  auto pages = std::make_shared<browser_test::TestPages>();
  pages->texts().Add(std::u16string(kSite) + u"/first", LongestValuesPage(2));
  pages->texts().Add(std::u16string(kSite) + u"/big", LongestValuesPage(3));
  pages->texts().Add(std::u16string(kSite) + u"/later", LongestValuesPage(2));
  pages->texts().Add(std::u16string(kSite) + u"/done", "<html><body>thanks</body></html>");
  std::unique_ptr<browser_test::Driver> user =
      browser_test::Driver::For(browser_test::Backend::kInProcess, pages);
  StandaloneMode = true;
  browser_user::SetUpUser(false);
  if (::testing::Test::HasFailure()) return 11;
  InitData(true);
  TApplication application(nullptr);
  TRecordingLauncher launcher;
  TMainForm form(launcher);
  form.FormCreate();
  ComPtr<IWebBrowser2> browser = user->Open();
  if (!browser || !browser_user::Settle(form, browser.get())) return 12;
  const auto submit = [&](const char16_t* path) {
    if (user->NavigateAndWait(browser.get(), std::u16string(kSite) + path) != S_OK) return false;
    formfill::TAfterNavigateThr::WaitForAll();
    return user->SubmitByUser(browser.get(), ById(browser.get(), u"f").get()) == S_OK;
  };
  const auto handled = [&](int opened) {
    return PumpUntil([&] { return static_cast<int>(launcher.Opened.size()) == opened; });
  };
  if (!submit(u"/first") || !handled(1) || HistoryList->Count() != 1) return 13;
  const std::string path = DataFolder + kHistoryFile;
  const std::string whole = pellix_test::ReadBytes(path);
  {
    // Earlier submits of this run, not saved yet, brought the list to just below the
    // bound (stored texts stand in for them: enciphering 64 MiB takes long).
    TListChange change(HistoryList.get());
    HistoryList->Add(std::make_unique<TFormItem>(HistoryList.get()))
        ->RecordText.assign(kMaxDataFileSize - whole.size() - 64 * 1024, 'r');
  }
  if (!submit(u"/big") || !handled(2)) return 14;
  if (HistoryList->Count() != 2 || pellix_test::ReadBytes(path) != whole) return 15;
  {
    TListChange change(HistoryList.get());
    HistoryList->Delete(HistoryList->Count() - 1);
  }
  if (!submit(u"/later") || !handled(3) || HistoryList->Count() != 2) return 16;
  FinalizeData();
  return 0;
});

// What the page's submits left: every record the file holds reads back at the next
// start, each with the fields it was submitted with (the value over the limit left out).
TEST(HistoryBoundInProcess, APageCannotGrowTheHistoryPastWhatTheNextStartReads) {
  pellix_test::TempDir home;
  const std::string programHome = std::getenv("PELLIX_HOME");
  setenv("PELLIX_HOME", home.path().c_str(), 1);
  struct Restore {
    std::string home;
    ~Restore() { setenv("PELLIX_HOME", home.c_str(), 1); }
  } restore{programHome};
  ASSERT_EQ(pellix_test::RunChild("history-bound"), 0);
  InitData(true);
  ASSERT_TRUE(HistoryList);
  ASSERT_EQ(HistoryList->Count(), 2);
  for (int i = 0; i < HistoryList->Count(); ++i) {
    TFormItem* record = HistoryList->Form(i);
    record->DecodeFields();
    EXPECT_EQ(record->FieldCount(), 2) << i;
  }
  FinalizeData();
}

// Each backend's road in a suite of its own: the tests of a suite share one process and
// its state root, and each road starts as a new user.
void WalkTheMainRoad(browser_test::Backend backend) {
  // A state root of its own, also where a program run whole walks both roads.
  pellix_test::TempDir home;
  const std::string programHome = std::getenv("PELLIX_HOME");
  setenv("PELLIX_HOME", home.path().c_str(), 1);
  struct Restore {
    std::string home;
    ~Restore() { setenv("PELLIX_HOME", home.c_str(), 1); }
  } restore{programHome};
  ASSERT_EQ(pellix_test::RunChild("main-road",
                                  {backend == browser_test::Backend::kChromium ? "chromium" : "in-process"}),
            0);
  // The lists as the files hold them.
  InitData(true);
  ASSERT_TRUE(HistoryList && PasswordList && BookmarkList);
  // The person's two submits, not the page script's.
  ASSERT_EQ(HistoryList->Count(), 2);
  TFormItem* form = nullptr;
  TFormItem* registration = nullptr;
  for (int i = 0; i < HistoryList->Count(); ++i) {
    TFormItem* each = HistoryList->Form(i);
    (each->FormName() == u"login" ? form : registration) = each;
  }
  ASSERT_TRUE(form && registration);
  EXPECT_EQ(form->URL(), u"http://site.test/login");
  EXPECT_EQ(form->Caption(), u"Log in");
  form->DecodeFields();
  ASSERT_EQ(form->FieldCount(), 2);
  EXPECT_EQ(form->GetField(0)->Value, u"ann");
  EXPECT_EQ(registration->URL(), u"http://shop.test/register");
  EXPECT_EQ(registration->FormName(), u"reg");

  bool pageRecord = false;
  bool siteRecord = false;
  for (int i = 0; i < PasswordList->Count(); ++i) {
    TPasswordItem* item = PasswordList->Password(i);
    EXPECT_EQ(item->GetPassword(), u"secret");
    pageRecord |= item->URL() == u"http://site.test/login" && item->FormName() == u"login";
    siteRecord |= item->FormName() == kSiteDefaultMarker;
  }
  EXPECT_TRUE(pageRecord) << "the password history holds the form's password";
  EXPECT_TRUE(siteRecord) << "and the site's default password";
  ASSERT_EQ(BookmarkList->Count(), 2) << "each site's default form";
  EXPECT_EQ(BookmarkList->Form(0)->FormName(), kSiteDefaultMarker);
  EXPECT_EQ(BookmarkList->Form(1)->FormName(), kSiteDefaultMarker);

  bool runAtStart = false;
  EXPECT_TRUE(Config->ReadBool(u"RUN_STARTUP", runAtStart))
      << "the close dialog's choice was written before the end";
  EXPECT_TRUE(runAtStart);
  FinalizeData();
}

TEST(MainRoadInProcess, WhatTheUserSubmitsIsKeptFilledAgainAndSavedAtExit) {
  WalkTheMainRoad(browser_test::Backend::kInProcess);
}

TEST(MainRoadChromium, WhatTheUserSubmitsIsKeptFilledAgainAndSavedAtExit) {
  WalkTheMainRoad(browser_test::Backend::kChromium);
}

}  // namespace

}  // namespace main_road_test
