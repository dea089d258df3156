// Scripted browser sessions under the browser watcher: what each session posts to the
// main window and what it leaves on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "browser_fixture.h"
#include "common/test_env.h"
#include "data/data_globals.h"
#include "data/data_startup.h"
#include "data/identities.h"
#include "data/ignore_lists.h"
#include "data/menu_messages.h"
#include "formfill/after_navigate.h"
#include "formfill/browser_access.h"
#include "formfill/float_buttons.h"
#include "formfill/form_filling.h"
#include "formfill/ie_win.h"
#include "formfill/main_thread.h"
#include "formfill/prepared_values.h"
#include "platform/base/faults.h"
#include "platform/base/text.h"
#include "platform/browser/html_document.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/registry.h"
#include "platform/win/window.h"
#include "support/debug_log.h"
#include "support/registry_access.h"
#include "tests/data/recording_app_services.h"
#include "tools/match-fields/field_matches.h"

namespace formfill_test {
namespace {

using formfill::TAfterNavigateThr;
using formfill::TIEWin;
using formfill::TMainThread;
using platform::com::BString;

// The floating buttons as the main window keeps them: visible or not, by id.
class RecordingFloatButtons : public formfill::TFloatButtons {
 public:
  // Registers this object as the floating buttons formfill talks to, and the destructor
  // unregisters it, so no later test reaches a destroyed recorder.
  RecordingFloatButtons() { formfill::InstallFloatButtons(this); }
  ~RecordingFloatButtons() override { formfill::InstallFloatButtons(nullptr); }
  // Records which watcher owns a button. Only a start request marks it visible; without one its
  // visibility stays as it was, which for a new button reads as hidden.
  void Bind(platform::ObjectId floatForm, platform::ObjectId watcher, bool start) override {
    std::lock_guard guard(lock_);
    bound_[floatForm] = watcher;
    if (start) visible_[floatForm] = true;
  }
  void SetClientID(platform::ObjectId floatForm, const std::u16string& clientId) override {
    std::lock_guard guard(lock_);
    clients_[floatForm] = clientId;
  }
  // An id never bound or shown reads as hidden, because operator[] inserts false for it.
  bool IsVisible(platform::ObjectId floatForm) override {
    std::lock_guard guard(lock_);
    return visible_[floatForm];
  }
  // Needs no lock because it keeps no state. Adding 0x1000 to the id gives each button its own
  // handle, so a posted release argument can be matched back to a button.
  HWND Handle(platform::ObjectId floatForm) override { return static_cast<HWND>(0x1000 + floatForm); }
  // Lets a test apply a hide or show the way the main window would, since posting the command
  // alone changes nothing here.
  void SetVisible(platform::ObjectId floatForm, bool visible) {
    std::lock_guard guard(lock_);
    visible_[floatForm] = visible;
  }
  // A button never bound answers a value-initialised id, which matches no watcher id a test
  // compares it with.
  platform::ObjectId BoundWatcher(platform::ObjectId floatForm) {
    std::lock_guard guard(lock_);
    return bound_[floatForm];
  }

 private:
  // Guards all three maps, because formfill can call these methods from the watcher's threads
  // while the test reads them.
  std::mutex lock_;
  std::map<platform::ObjectId, bool> visible_;
  std::map<platform::ObjectId, platform::ObjectId> bound_;
  std::map<platform::ObjectId, std::u16string> clients_;
};

// One form named login, with a user input and a single password input, both given ids the tests
// look up.
constexpr char kLoginPage[] =
    "<html><body><form name='login' action='/done'><input name='user' id='user'>"
    "<input type='password' name='pw' id='pw'></form></body></html>";
// An unnamed form with a password pair, then a second unnamed form holding only a text input. The
// tests rely on both forms being numbered and the pair sharing a generated password.
constexpr char kRegisterPage[] =
    "<html><body><form action='/done'><input name='user'>"
    "<input type='password' name='pw1' id='pw1'><input type='password' name='pw2' id='pw2'></form>"
    "<form><input name='q'></form></body></html>";

class WatcherTest : public BrowserFixture {
 protected:
  // Every create-float send is answered with the next number, so each watcher gets its own button
  // id, while other sends answer 0. The page fill settings are reset to their defaults so that a
  // setting from one test never carries into the next.
  void SetUp() override {
    BrowserFixture::SetUp();
    FirstRunCompleted.store(true);
    FloatButtonEnabled.store(true);
    StandaloneMode.store(false);
    next_float_ = 0;
    shell_.sendHandler = [this](WPARAM command, LPARAM) -> LRESULT {
      return command == kCmdCreateFloat ? ++next_float_ : 0;
    };
    formfill::SetPageFillSettings({});
    AddPage(u"/login", kLoginPage);
    AddPage(u"/register", kRegisterPage);
    AddPage(u"/done", "<html><body>thanks</body></html>");
  }
  // The watcher is destroyed first and the running passes waited for before the browser fixture
  // closes its windows, so no pass is left working on a browser being torn down.
  void TearDown() override {
    watcher_.reset();
    TAfterNavigateThr::WaitForAll();
    BrowserFixture::TearDown();
    FirstRunCompleted.store(false);
    FloatButtonEnabled.store(false);
  }

  // Starts the watcher and lets it see the windows open now.
  void StartWatcher() {
    // The watcher is built with a null window handle, and Settle makes sure its first scan and the
    // passes it started have ended.
    watcher_ = std::make_unique<TMainThread>(static_cast<HWND>(0));
    Settle();
  }
  // Lets a scan run and every pass it started end.
  void Settle() {
    watcher_->RequestScan();
    watcher_->WaitForCycle();
    TAfterNavigateThr::WaitForAll();
  }
  // NavigateAndWait returns once the page has loaded, but the pass its completion started may
  // still run, hence the second wait.
  void NavigateAndSettle(IWebBrowser2* browser, const std::u16string& url) {
    ASSERT_EQ(platform::browser::NavigateAndWait(browser, url), S_OK);
    TAfterNavigateThr::WaitForAll();
  }
  // Collects, in recorded order, only the posts of one command, leaving out sends and other call
  // kinds.
  std::vector<RecordedCall> Posts(WPARAM command) {
    std::vector<RecordedCall> found;
    for (const RecordedCall& call : shell_.Calls()) {
      if (call.kind == RecordedCall::kPost && call.command == command) found.push_back(call);
    }
    return found;
  }
  // A watcher keeps its object id on the browser as a VT_I4 property, so a missing property or one
  // of another type means the window has no watcher.
  std::shared_ptr<TIEWin> WatcherOf(IWebBrowser2* browser) {
    Variant id;
    browser->GetProperty(BString(formfill::kWinObjProperty).get(), id.Put());
    if (id.type() != VT_I4) return nullptr;
    // Resolves the id through the object registry; a watcher that was released is no longer found
    // there.
    return platform::LookupObject<TIEWin>(static_cast<platform::ObjectId>(id.raw().lVal));
  }
  // A mark never written reads as empty text, which the scheme test uses to tell an unhandled
  // page.
  std::u16string BodyMark(IWebBrowser2* browser, const std::u16string& name) {
    ComPtr<IHTMLElement> body;
    formfill::GetDocumentBody(browser, body);
    return formfill::ReadMark(body.get(), name).AsText();
  }

  RecordingAppServices shell_;
  RecordingFloatButtons floats_;
  // Atomic because the send handler may run on the watcher thread while SetUp resets the counter.
  std::atomic<LRESULT> next_float_{0};
  std::unique_ptr<TMainThread> watcher_;
};

// Of the six windows only the plain one gets a watcher. Hidden windows, pop-ups lacking a tool,
// menu or address bar, and the shell's folder window are all passed over, so the watcher count is
// one.
TEST_F(WatcherTest, OnlyWebBrowserWindowsGetAWatcherAndAFloatingButton) {
  struct Case {
    const char* what;
    platform::browser::WindowOptions options;
    bool watched;
  } cases[] = {
      {"plain window", {}, true},
      {"hidden window", {false, true, true, true}, false},
      {"pop-up without tool bar", {true, false, true, true}, false},
      {"pop-up without menu bar", {true, true, false, true}, false},
      {"pop-up without address bar", {true, true, true, false}, false},
      {"folder window of the shell", {true, true, true, true, true}, false},
  };
  std::vector<ComPtr<IWebBrowser2>> windows;
  for (const Case& each : cases)
    windows.push_back(platform::browser::InProcessBrowser::Instance().OpenWindow(each.options));
  StartWatcher();
  EXPECT_EQ(watcher_->WatcherCount(), 1u);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    std::shared_ptr<TIEWin> watcher = WatcherOf(windows[i].get());
    ASSERT_EQ(watcher != nullptr, cases[i].watched);
    if (!watcher) continue;
    // The window id is "PXID_" followed by the watcher's id in hex. It is also written to the
    // browser as a property, which the next check reads back.
    EXPECT_EQ(watcher->WinId(), u"PXID_" + formfill::HexId(watcher->Id()));
    Variant winId;
    windows[i]->GetProperty(BString(formfill::kWinIdProperty).get(), winId.Put());
    EXPECT_EQ(winId.StringValue(), watcher->WinId());
    EXPECT_EQ(watcher->FrameWnd(), formfill::GetBrowserWindowHandle(windows[i].get()));
    EXPECT_EQ(floats_.BoundWatcher(watcher->FloatForm()), watcher->Id());
  }
}

// The button is bound in both cases but starts visible only when the tab is in front. Each case
// releases the watcher and closes every window so the next one starts from nothing.
TEST_F(WatcherTest, AButtonStartsOnlyOverATabInFront) {
  struct Case {
    const char* what;
    bool tabShown;
  } cases[] = {{"tab in front", true}, {"tab in the background", false}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    ComPtr<IWebBrowser2> browser = Open(u"/login");
    ASSERT_EQ(platform::browser::ShowTab(browser.get(), each.tabShown), S_OK);
    StartWatcher();
    std::shared_ptr<TIEWin> watcher = WatcherOf(browser.get());
    ASSERT_TRUE(watcher);
    EXPECT_EQ(GetParent(watcher->TabWnd()), watcher->FrameWnd());
    EXPECT_EQ(floats_.BoundWatcher(watcher->FloatForm()), watcher->Id());
    EXPECT_EQ(floats_.IsVisible(watcher->FloatForm()), each.tabShown);
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
}

TEST_F(WatcherTest, AFailedCollectionIsLoggedAndTriedAgainByTheNextScan) {
  struct Case {
    DWORD error;
    std::string line;
  } cases[] = {
      {ERROR_OUTOFMEMORY, "CoCreateInstance  IShellWindows E_OUTOFMEMORY"},
      {ERROR_ACCESS_DENIED, "CoCreateInstance  IShellWindows  NOT Succeeded"},
  };
  // The registry value is set before InitDebugLog runs. At the end it is deleted and InitDebugLog
  // runs again, so later tests log as before.
  RegWriteString(HKEY_CURRENT_USER, "SOFTWARE\\RD", "VERSION", "1");
  InitDebugLog();
  std::mutex lock;
  std::vector<std::string> output;
  // The sink collects output under a lock, since the lines are written on the watcher thread.
  platform::SetDebugOutputSink([&](std::string_view text) {
    std::lock_guard guard(lock);
    output.emplace_back(text);
  });
  ComPtr<IWebBrowser2> browser = Open(u"/login");
  for (const Case& each : cases) {
    SCOPED_TRACE(each.line);
    // Only the next CoCreateInstance fails, with the given error. The watcher's first cycle, run
    // without Settle, therefore finds no windows and logs the failure.
    platform::faults::FailNext("CoCreateInstance", 1, each.error);
    watcher_ = std::make_unique<TMainThread>(static_cast<HWND>(0));
    watcher_->WaitForCycle();
    EXPECT_EQ(watcher_->WatcherCount(), 0u);
    {
      std::lock_guard guard(lock);
      ASSERT_FALSE(output.empty());
      const std::string& last = output.back();
      // The line must end with the case's text: out-of-memory is named, while access denied shows
      // only the generic "NOT Succeeded".
      EXPECT_EQ(last.substr(last.size() - each.line.size()), each.line);
      EXPECT_NE(last.find(",*L 2,"), std::string::npos);  // an error line
    }
    // The scan after the failure creates normally, so the window is picked up and one watcher
    // exists.
    Settle();
    EXPECT_EQ(watcher_->WatcherCount(), 1u);
    watcher_.reset();
  }
  platform::SetDebugOutputSink(nullptr);
  RegDeleteKeyTree(HKEY_CURRENT_USER, "SOFTWARE\\RD");
  InitDebugLog();
}

// A thread keeps requesting scans while windows open and close. Every third open closes the window
// opened just before it, so twelve opens and four closes leave eight windows, each of which must
// end with exactly one watcher and a bound button.
TEST_F(WatcherTest, WindowsOpenedAndClosedWhileScansRunEndWithOneWatcherEach) {
  StartWatcher();
  std::atomic<bool> stop{false};
  std::thread scans([&] {
    while (!stop.load()) {
      watcher_->RequestScan();
      watcher_->WaitForCycle();
    }
  });
  auto& browser = platform::browser::InProcessBrowser::Instance();
  std::vector<ComPtr<IWebBrowser2>> open;
  for (int i = 0; i < 12; ++i) {
    open.push_back(Open(u"/login"));
    if (i % 3 == 2) {
      browser.CloseWindow(open[open.size() - 2].get());
      open.erase(open.end() - 2);
    }
  }
  stop.store(true);
  scans.join();
  Settle();
  ASSERT_EQ(watcher_->WatcherCount(), open.size());
  for (const ComPtr<IWebBrowser2>& each : open) {
    std::shared_ptr<TIEWin> watcher = WatcherOf(each.get());
    ASSERT_TRUE(watcher);
    EXPECT_EQ(floats_.BoundWatcher(watcher->FloatForm()), watcher->Id());
  }
  // Every button made for a window that closed was released, and only those.
  std::size_t made = 0;
  for (const RecordedCall& call : shell_.Calls()) {
    if (call.kind == RecordedCall::kSend && call.command == kCmdCreateFloat) ++made;
  }
  EXPECT_EQ(Posts(kCmdReleaseFloat).size(), made - open.size());
}

TEST_F(WatcherTest, AWindowClosedBetweenScansLosesItsWatcherAndItsButton) {
  ComPtr<IWebBrowser2> stays = Open(u"/login");
  ComPtr<IWebBrowser2> goes = Open(u"/login");
  StartWatcher();
  ASSERT_EQ(watcher_->WatcherCount(), 2u);
  // The test drops its reference before the close, so the watcher's release is not held up by it
  // and its id can be checked below.
  std::shared_ptr<TIEWin> gone = WatcherOf(goes.get());
  ASSERT_TRUE(gone);
  platform::ObjectId goneId = gone->Id();
  HWND goneFloat = floats_.Handle(gone->FloatForm());
  gone.reset();
  platform::browser::InProcessBrowser::Instance().CloseWindow(goes.get());
  EXPECT_FALSE(Posts(kCmdReleaseFloat).size());  // no scan yet: the window events only ask for one
  auto calls = shell_.Calls();
  // Closing the window recorded at least one scan request, which the next scan answers.
  EXPECT_GE(std::count_if(calls.begin(), calls.end(),
                          [](const RecordedCall& call) { return call.kind == RecordedCall::kScanRequest; }),
            1);
  Settle();
  EXPECT_EQ(watcher_->WatcherCount(), 1u);
  auto released = Posts(kCmdReleaseFloat);
  ASSERT_EQ(released.size(), 1u);
  // The release carries the button's handle, which Handle derives from the button id, so it names
  // the button of the closed window.
  EXPECT_EQ(static_cast<HWND>(released[0].argument), goneFloat);
  // The released watcher's id answers nothing any more.
  EXPECT_FALSE(platform::LookupObject<TIEWin>(goneId));
  EXPECT_TRUE(WatcherOf(stays.get()));
}

// With nothing asked for, the thread waits for a request rather than cycling: a scan
// request alone, with no cycle waited for, wakes it.
TEST_F(WatcherTest, AnIdleWatcherWakesForAScanRequest) {
  StartWatcher();
  ASSERT_EQ(watcher_->WatcherCount(), 0u);
  ComPtr<IWebBrowser2> browser = Open(u"/login");
  watcher_->RequestScan();
  // A bound of twenty seconds makes a watcher that never wakes fail the test rather than hang it.
  const auto bound =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);  // never reached when all is well
  while (watcher_->WatcherCount() == 0 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  EXPECT_EQ(watcher_->WatcherCount(), 1u);
}

TEST_F(WatcherTest, NoScanRunsWhileTheInstallerWindowExists) {
  // With the installer window reported, Settle's cycle scans nothing, so the open window gets no
  // watcher.
  shell_.installerWindow.store(true);
  ComPtr<IWebBrowser2> browser = Open(u"/login");
  StartWatcher();
  Settle();
  EXPECT_EQ(watcher_->WatcherCount(), 0u);
  shell_.installerWindow.store(false);
  watcher_->WaitForCycle();  // the first cycle after the window is gone scans unasked
  EXPECT_EQ(watcher_->WatcherCount(), 1u);
}

// The pages are also served under an upper-case http address, so navigating there loads the form
// too.
TEST_F(WatcherTest, CompletedPagesArePassedOverByScheme) {
  pages_->Add(u"HTTP://SITE.TEST/login", kLoginPage);
  pages_->Add(u"https://site.test/login", kLoginPage);
  pages_->Add(u"file:///tmp/login.html", kLoginPage);
  pages_->Add(u"about:blank", kLoginPage);
  struct Case {
    std::u16string url;
    bool handled;
  } cases[] = {
      {u"http://site.test/login", true},
      {u"HTTP://SITE.TEST/login", true},
      {u"https://site.test/login", true},
      {u"file:///tmp/login.html", false},
      {u"about:blank", false},
  };
  // A page loaded before its window is watched is taken when the watcher begins, under
  // the same rule.
  for (const bool watchedFirst : {true, false})
    for (const Case& each : cases) {
      SCOPED_TRACE(platform::WideToUtf8(each.url) +
                   (watchedFirst ? " watched, then loaded" : " loaded, then watched"));
      ComPtr<IWebBrowser2> browser = Open();
      if (watchedFirst) StartWatcher();
      NavigateAndSettle(browser.get(), each.url);
      if (!watchedFirst) StartWatcher();
      EXPECT_EQ(BodyMark(browser.get(), formfill::kFormsCountMark), each.handled ? u"0" : u"");
      ComPtr<IHTMLElement> form = ById(browser.get(), u"pw");
      ComPtr<IHTMLFormElement> asForm;
      ComPtr<IHTMLElement> formElement;
      ComPtr<IHTMLInputElement> input = form.As<IHTMLInputElement>();
      ASSERT_TRUE(input);
      ASSERT_TRUE(SUCCEEDED(input->get_form(asForm.Put())));
      formElement = asForm.As<IHTMLElement>();
      EXPECT_EQ(formfill::ReadMark(formElement.get(), formfill::kFormDoneMark).AsText(),
                each.handled ? u"DONE" : u"");
      EXPECT_EQ(formfill::ReadMark(formElement.get(), formfill::kPwdCountMark).AsText(),
                each.handled ? u"1" : u"");
      watcher_.reset();
      platform::browser::InProcessBrowser::Instance().CloseAll();
    }
}

// A page that completed before its window was watched gets its pass as the watcher
// begins; one that completes while the watcher begins gets one pass too, from its
// event or from the watcher's look, never from both.
TEST_F(WatcherTest, APageCompletedBeforeOrWhileItsWatcherBeginsGetsOnePass) {
  auto gateCalls = [&] {
    auto calls = shell_.Calls();
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const RecordedCall& call) {
      return call.kind == RecordedCall::kCheckUnlock;
    }));
  };
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::size_t before = gateCalls();
    ComPtr<IWebBrowser2> browser = Open(round == 0 ? u"/login" : u"");
    if (round > 0) {
      Variant address = Variant::Text(u"http://site.test/login");
      ASSERT_EQ(browser->Navigate2(address.get(), nullptr, nullptr, nullptr, nullptr), S_OK);
    }
    StartWatcher();
    ASSERT_EQ(platform::browser::WaitIdle(browser.get()), S_OK);
    TAfterNavigateThr::WaitForAll();
    EXPECT_EQ(BodyMark(browser.get(), formfill::kFormsCountMark), u"0");
    // Counting the gate's checks shows exactly one pass ran, not two or none.
    EXPECT_EQ(gateCalls() - before, 1u);  // each pass over a page with forms asks the gate once
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
}

// With auto-fill on and the data unlocked, the pass writes the register page at once.
TEST_F(WatcherTest, UnnamedFormsAreNumberedAndAPasswordPairGetsAGeneratedPassword) {
  formfill::TPageFillSettings settings;
  settings.AutoFill = true;
  formfill::SetPageFillSettings(settings);
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  NavigateAndSettle(browser.get(), u"http://site.test/register");
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ComPtr<IHTMLElementCollection> forms;
  ASSERT_TRUE(SUCCEEDED(document->getElementsByTagName(BString(u"form").get(), forms.Put())));
  std::vector<std::u16string> ids;
  formfill::ForEachItem(forms.get(), [&](IDispatch* item) {
    ids.push_back(
        formfill::ReadTextMark(ComPtr<IDispatch>(item).As<IHTMLElement>().get(), formfill::kFormIdMark));
    return true;
  });
  // Unnamed forms are numbered in document order: the password pair's form is "#0" and the
  // text-only form "#1".
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"#0", u"#1"}));
  // Unlocked with auto-fill on: both inputs hold the same new password, and the page
  // holds no password text in any mark.
  BString first, second;
  ById(browser.get(), u"pw1").As<IHTMLInputElement>()->get_value(first.Put());
  ById(browser.get(), u"pw2").As<IHTMLInputElement>()->get_value(second.Put());
  // Both inputs of the pair get the same generated password of eight characters.
  EXPECT_EQ(first.Text().size(), 8u);
  EXPECT_EQ(first.Text(), second.Text());
  EXPECT_NE(formfill::ReadTextMark(ById(browser.get(), u"pw1").get(), u"Pellix_Value"), first.Text());
  EXPECT_TRUE(Posts(kCmdAutoFillNotice).empty());  // a generated password alone shows no notice
}

TEST_F(WatcherTest, ARightClickPostsTheMenuThatFitsThePasswordInput) {
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  // The page is loaded twice; both times the prepared value is kept rather than written, since
  // auto-fill stays off.
  NavigateAndSettle(browser.get(), u"http://site.test/register");  // auto-fill off: prepared, not written
  NavigateAndSettle(browser.get(), u"http://site.test/register");
  std::shared_ptr<TIEWin> watcher = WatcherOf(browser.get());
  ASSERT_TRUE(watcher);
  // pw2 gets typed text while pw1 keeps only its prepared value, so the two clicks below must post
  // different menus.
  platform::browser::TypeInto(browser.get(), ById(browser.get(), u"pw2").get(), u"typed");
  struct Case {
    const char16_t* id;
    int command;  // -1: nothing posted
    bool browserMenu;
  } cases[] = {
      {u"pw2", kCmdPasswordMenuTyped, false},
      {u"pw1", kCmdPasswordMenuPrepared, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(platform::WideToUtf8(each.id));
    std::size_t before = shell_.Calls().size();
    bool browserMenu = true;
    // The click must post one message naming this watcher and keep the browser's own menu closed,
    // which the false value checks.
    ASSERT_EQ(platform::browser::RightClick(browser.get(), ById(browser.get(), each.id).get(), &browserMenu),
              S_OK);
    EXPECT_EQ(browserMenu, each.browserMenu);
    auto calls = shell_.Calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().command, static_cast<WPARAM>(each.command));
    EXPECT_EQ(static_cast<platform::ObjectId>(calls.back().argument), watcher->Id());
  }
  // An input that is not a password input is not hooked, and the browser's menu opens.
  std::size_t before = shell_.Calls().size();
  ComPtr<IHTMLElementCollection> inputs;
  Document(browser.get())->getElementsByName(BString(u"user").get(), inputs.Put());
  ComPtr<IDispatch> user;
  inputs->item(Variant::Int(0).raw(), Variant::Int(0).raw(), user.Put());
  bool browserMenu = false;
  platform::browser::RightClick(browser.get(), user.As<IHTMLElement>().get(), &browserMenu);
  EXPECT_TRUE(browserMenu);
  EXPECT_EQ(shell_.Calls().size(), before);
  // An empty password input without a prepared value.
  NavigateAndSettle(browser.get(), u"http://site.test/login");
  platform::browser::RightClick(browser.get(), ById(browser.get(), u"pw").get());
  // The login page's password input has no typed text and nothing prepared, so it gets the empty
  // menu.
  EXPECT_EQ(shell_.Calls().back().command, kCmdPasswordMenuEmpty);
}

TEST_F(WatcherTest, AChosenPasswordIsWrittenByTheWatcherThreadIntoBothInputsOfThePair) {
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  NavigateAndSettle(browser.get(), u"http://site.test/register");
  // The right click stores a password context on the watcher and posts the watcher's id, which the
  // lookup below uses as the main window would.
  ASSERT_EQ(platform::browser::RightClick(browser.get(), ById(browser.get(), u"pw1").get()), S_OK);
  // The main window's menu action: it finds the watcher by the id it received.
  auto call = shell_.Calls().back();
  std::shared_ptr<TIEWin> watcher =
      platform::LookupObject<TIEWin>(static_cast<platform::ObjectId>(call.argument));
  ASSERT_TRUE(watcher);
  std::shared_ptr<formfill::TInputPasswordContext> context = watcher->PasswordContext();
  // The chosen value is written on the watcher thread when it takes the queue. The same context
  // queued under an id of no watcher must not disturb the real fill.
  context->SetNewValue(u"Chosen#1");
  watcher_->QueuePasswordFill(watcher->Id(), context);
  watcher_->QueuePasswordFill(0x7FFFFFF0, context);  // an id of no watcher is dropped
  watcher_->WaitForCycle();
  watcher_->WaitForCycle();
  // The value reaches both inputs of the pair, although only pw1 was clicked.
  for (const char16_t* id : {u"pw1", u"pw2"}) {
    BString value;
    ById(browser.get(), id).As<IHTMLInputElement>()->get_value(value.Put());
    EXPECT_EQ(value.Text(), u"Chosen#1");
  }
}

TEST_F(WatcherTest, EachQueuedPasswordGoesIntoTheInputItWasChosenFor) {
  AddPage(u"/two",
          "<html><body><form name='a'><input type='password' name='pa' id='pa'></form>"
          "<form name='b'><input type='password' name='pb' id='pb'></form></body></html>");
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  NavigateAndSettle(browser.get(), u"http://site.test/two");
  std::shared_ptr<TIEWin> watcher = WatcherOf(browser.get());
  ASSERT_TRUE(watcher);
  // Two right clicks before the queue runs: each menu choice keeps its own input.
  std::vector<std::shared_ptr<formfill::TInputPasswordContext>> chosen;
  // PasswordContext answers the latest click, so each context is saved right after its click.
  // Filling them afterwards shows that a later click does not redirect an earlier choice.
  for (const char16_t* id : {u"pa", u"pb"}) {
    ASSERT_EQ(platform::browser::RightClick(browser.get(), ById(browser.get(), id).get()), S_OK);
    chosen.push_back(watcher->PasswordContext());
    ASSERT_TRUE(chosen.back());
  }
  chosen[0]->SetNewValue(u"first-choice");
  chosen[1]->SetNewValue(u"second-choice");
  for (const auto& context : chosen) watcher_->QueuePasswordFill(watcher->Id(), context);
  watcher_->WaitForCycle();
  watcher_->WaitForCycle();
  BString first, second;
  ById(browser.get(), u"pa").As<IHTMLInputElement>()->get_value(first.Put());
  ById(browser.get(), u"pb").As<IHTMLInputElement>()->get_value(second.Put());
  EXPECT_EQ(first.Text(), u"first-choice");
  EXPECT_EQ(second.Text(), u"second-choice");
}

// A login whose user name is an e-mail input, and a form the table builder left empty
// (an ASP.NET page laid out in a table): each is remembered with its fields.
TEST_F(WatcherTest, SubmittedFormsWithTextLikeTypesAndTableLayoutsArePosted) {
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::u16string> fields;
  } cases[] = {
      {"an e-mail login",
       "<html><body><form id='f' name='signin' action='/done'><input type='email' name='email' id='user'>"
       "<input type='password' name='pw' id='pw'></form></body></html>",
       {u"email", u"pw"}},
      {"a form between a table and its rows",
       "<html><body><table><form id='f' name='aspnetForm' action='/done'>"
       "<tr><td>User</td><td><input name='ctl00$Main$txtUser' id='user'></td></tr>"
       "<tr><td>Password</td><td><input type='password' name='ctl00$Main$txtPass' id='pw'></td></tr>"
       "</form></table></body></html>",
       {u"ctl00$Main$txtUser", u"ctl00$Main$txtPass"}},
  };
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    pages_->Add(u"http://site.test/signin", each.html);
    NavigateAndSettle(browser.get(), u"http://site.test/signin");
    platform::browser::TypeInto(browser.get(), ById(browser.get(), u"user").get(), u"ann@site.test");
    platform::browser::TypeInto(browser.get(), ById(browser.get(), u"pw").get(), u"secret");
    // Counting before the submit lets each case check for exactly one new post, even though the
    // first case's post stays recorded.
    std::size_t before = Posts(kCmdFormSubmitted).size();
    ASSERT_EQ(platform::browser::SubmitByUser(browser.get(), ById(browser.get(), u"f").get()), S_OK);
    TAfterNavigateThr::WaitForAll();
    auto submitted = Posts(kCmdFormSubmitted);
    ASSERT_EQ(submitted.size(), before + 1);
    // The post's argument is an id for a handed-over object; ReceiveMessageObject takes it, and a
    // null result would mean nothing was handed over.
    std::shared_ptr<TMessageItem> item = ReceiveMessageObject<TMessageItem>(submitted.back().argument);
    ASSERT_TRUE(item);
    std::vector<std::u16string> names;
    for (const TFormListItem& field : item->Fields) names.push_back(field.Name);
    EXPECT_EQ(names, each.fields);
    ASSERT_FALSE(item->Fields.empty());
    EXPECT_EQ(item->Fields[0].Value, u"ann@site.test");
  }
}

TEST_F(WatcherTest, ASubmittedFormIsPostedWithItsFieldsAndAnEmptyOneIsNot) {
  pages_->Add(u"http://site.test/empty", "<html><body><form id='f' action='/done'></form></body></html>");
  ComPtr<IWebBrowser2> browser = Open(u"/login");
  StartWatcher();
  std::shared_ptr<TIEWin> watcher = WatcherOf(browser.get());
  ASSERT_TRUE(watcher);
  platform::browser::TypeInto(browser.get(), ById(browser.get(), u"user").get(), u"ann");
  platform::browser::TypeInto(browser.get(), ById(browser.get(), u"pw").get(), u"secret");
  ComPtr<IHTMLFormElement> form;
  ById(browser.get(), u"pw").As<IHTMLInputElement>()->get_form(form.Put());
  ASSERT_EQ(platform::browser::SubmitByUser(browser.get(), form.As<IHTMLElement>().get()), S_OK);
  TAfterNavigateThr::WaitForAll();
  auto submitted = Posts(kCmdFormSubmitted);
  ASSERT_EQ(submitted.size(), 1u);
  std::shared_ptr<TMessageItem> item = ReceiveMessageObject<TMessageItem>(submitted[0].argument);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->URL, u"http://site.test/login");
  EXPECT_EQ(item->FormName, u"login");
  EXPECT_EQ(item->Sender, watcher->Id());
  // The item keeps the user value as typed, flags the password field Generated and holds one
  // password.
  ASSERT_EQ(item->Fields.size(), 2u);
  EXPECT_EQ(item->Fields[0].Value, u"ann");
  EXPECT_TRUE(item->Fields[1].Generated);
  EXPECT_EQ(item->Passwords.GetCount(), 1);

  NavigateAndSettle(browser.get(), u"http://site.test/empty");
  ASSERT_EQ(platform::browser::SubmitByUser(browser.get(), ById(browser.get(), u"f").get()), S_OK);
  // Submitting the form with no fields adds no post, so the count stays at the one from the login.
  EXPECT_EQ(Posts(kCmdFormSubmitted).size(), 1u);
}

TEST_F(WatcherTest, MinimiseAndRestoreHideAndShowTheFloatingButton) {
  ComPtr<IWebBrowser2> browser = Open(u"/login");
  StartWatcher();
  std::shared_ptr<TIEWin> watcher = WatcherOf(browser.get());
  ASSERT_TRUE(watcher);
  platform::ObjectId button = watcher->FloatForm();
  ASSERT_EQ(platform::browser::Minimise(browser.get()), S_OK);
  ASSERT_EQ(Posts(kCmdHideFloat).size(), 1u);
  EXPECT_EQ(static_cast<platform::ObjectId>(Posts(kCmdHideFloat)[0].argument), button);
  // Posting a hide changes nothing here, so the test applies it as the main window would before
  // checking what a tab shown while minimised does.
  floats_.SetVisible(button, false);  // the main window carried it out
  // The tab becomes visible while the window is still minimised: the button stays away.
  ASSERT_EQ(platform::browser::ShowTab(browser.get(), true), S_OK);
  EXPECT_TRUE(Posts(kCmdShowFloat).empty());
  ASSERT_EQ(platform::browser::Restore(browser.get()), S_OK);
  ASSERT_EQ(Posts(kCmdShowFloat).size(), 1u);
  EXPECT_EQ(static_cast<platform::ObjectId>(Posts(kCmdShowFloat)[0].argument), button);
}

// The page hidden and shown again before the main window carried out the hide (a quick
// navigation): the show is asked for too, else the button stayed away for good.
TEST_F(WatcherTest, APageShownAgainBeforeItsButtonWasHiddenAsksForTheButtonAgain) {
  ComPtr<IWebBrowser2> browser = Open(u"/login");
  StartWatcher();
  std::shared_ptr<TIEWin> watcher = WatcherOf(browser.get());
  ASSERT_TRUE(watcher);
  platform::ObjectId button = watcher->FloatForm();
  ASSERT_TRUE(floats_.IsVisible(button));
  ASSERT_EQ(platform::browser::ShowTab(browser.get(), false), S_OK);
  ASSERT_EQ(platform::browser::ShowTab(browser.get(), true), S_OK);
  ASSERT_EQ(Posts(kCmdHideFloat).size(), 1u);
  ASSERT_EQ(Posts(kCmdShowFloat).size(), 1u);
  EXPECT_EQ(static_cast<platform::ObjectId>(Posts(kCmdShowFloat)[0].argument), button);
}

// The body is marked with a known text, so a pass that ran after being told to end would show by
// rewriting it.
TEST_F(WatcherTest, TheProgramsEndStopsRunningPassesBeforeTheListsGo) {
  ComPtr<IWebBrowser2> browser = Open(u"/login");
  StartWatcher();
  std::shared_ptr<TIEWin> watcher = WatcherOf(browser.get());
  ASSERT_TRUE(watcher);
  ComPtr<IHTMLElement> body;
  formfill::GetDocumentBody(browser.get(), body);
  formfill::WriteMark(body.get(), formfill::kFormsCountMark, Variant::Text(u"before"));
  // While the data is locked, a pass over the page cannot read the lists: the end waits
  // for it only as long as it was told to, and then refuses new passes.
  {
    std::scoped_lock held(DataLock);
    // Start returns nonzero for a pass it started. EndAll with a short wait reports failure
    // because the pass is blocked on DataLock, and while ending, Start refuses new passes by
    // returning 0.
    ASSERT_NE(TAfterNavigateThr::Start(watcher->Id(), u"", nullptr, 0, false), 0u);
    EXPECT_FALSE(TAfterNavigateThr::EndAll(20));
    EXPECT_EQ(TAfterNavigateThr::Start(watcher->Id(), u"", nullptr, 0, false), 0u);
  }
  // Told to end, the pass reads nothing and marks nothing more.
  EXPECT_TRUE(TAfterNavigateThr::EndAll(60000));
  EXPECT_EQ(BodyMark(browser.get(), formfill::kFormsCountMark), u"before");
  // Once none runs, passes start again.
  ASSERT_NE(TAfterNavigateThr::Start(watcher->Id(), u"", nullptr, 0, false), 0u);
  TAfterNavigateThr::WaitForAll();
  EXPECT_EQ(BodyMark(browser.get(), formfill::kFormsCountMark), u"0");
}

// A stored request is handed over as an object and named to the browser by two properties: the
// action and the request's id.
TEST_F(WatcherTest, AStoredFormRequestIsTakenOnlyByItsIdAndOnlyForItsAddress) {
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  struct Case {
    const char* what;
    std::u16string recordUrl;
    bool forged;
  } cases[] = {
      {"same address", u"http://site.test/login", false},
      {"other address", u"http://site.test/other", false},
      {"forged id", u"http://site.test/login", true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    auto request = std::make_unique<TNavigateItem>();
    request->Item = std::make_shared<TFormItem>(nullptr);
    request->Item->SetURL(each.recordUrl);
    platform::ObjectId id = static_cast<platform::ObjectId>(HandOverMessageObject(std::move(request)));
    SetProperty(browser.get(), formfill::kNavActionProperty, Variant::Int(kNavigateFill));
    SetProperty(browser.get(), formfill::kNavObjProperty,
                Variant::Int(static_cast<LONG>(each.forged ? id + 1000 : id)));
    // After the load, every case has both properties reset to 0.
    NavigateAndSettle(browser.get(), u"http://site.test/login");
    Variant action, object;
    browser->GetProperty(BString(formfill::kNavActionProperty).get(), action.Put());
    browser->GetProperty(BString(formfill::kNavObjProperty).get(), object.Put());
    EXPECT_EQ(action.AsText(), u"0");
    EXPECT_EQ(object.AsText(), u"0");
    // A request that was taken is gone from the registry; a forged id left it there.
    EXPECT_EQ(platform::TakeObject<TNavigateItem>(id) != nullptr, each.forged);
  }
}

// Each request names this watcher and only opens its address. The watcher takes one request per
// cycle, so three cycles run the two real requests and the dropped one.
TEST_F(WatcherTest, QueuedNavigationsRunOneACycleInTheirOrder) {
  ComPtr<IWebBrowser2> browser = Open(u"/login");
  StartWatcher();
  std::shared_ptr<TIEWin> watcher = WatcherOf(browser.get());
  ASSERT_TRUE(watcher);
  for (const char16_t* path : {u"http://site.test/register", u"http://site.test/done"}) {
    auto request = std::make_unique<TNavigateItem>();
    request->IEWin = watcher->Id();
    request->Item = std::make_shared<TFormItem>(nullptr);
    request->Item->SetURL(path);
    request->Action = kNavigateOpenOnly;
    watcher_->QueueNavigate(std::move(request));
  }
  auto gone = std::make_unique<TNavigateItem>();
  gone->IEWin = 0x7FFFFFF1;  // no such watcher: dropped without a message
  gone->Item = std::make_shared<TFormItem>(nullptr);
  watcher_->QueueNavigate(std::move(gone));
  for (int cycle = 0; cycle < 3; ++cycle) watcher_->WaitForCycle();
  platform::browser::WaitIdle(browser.get());
  TAfterNavigateThr::WaitForAll();
  // The later request ran last.
  BString location;
  browser->get_LocationURL(location.Put());
  EXPECT_EQ(location.Text(), u"http://site.test/done");
}

// Stored forms: the bookmark list, the password list and a requested stored form.
class StoredFormTest : public WatcherTest {
 protected:
  // Each test keeps its data in a fresh temporary folder, with a fixed crypt and empty lists.
  void SetUp() override {
    WatcherTest::SetUp();
    DataFolder = dir_.path().string() + "/";
    CreateFixedCrypt();
    BookmarkList = std::make_unique<TBookmarkItems>();
    HistoryList = std::make_unique<THistoryItems>();
    PasswordList = std::make_unique<TPasswordItems>();
  }
  // The watcher and its passes are stopped before the lists and the ignore list are freed, so no
  // pass reads data that is going away.
  void TearDown() override {
    WatcherTest::TearDown();
    BookmarkList.reset();
    HistoryList.reset();
    PasswordList.reset();
    IgnoreList.reset();
    DataFolder.clear();
  }
  // ID and Name get the same text, so a field can be found by the element id that ValueOf looks
  // up.
  static TFormListItem Field(std::u16string name, std::u16string value) {
    TFormListItem field;
    field.ID = name;
    field.Name = std::move(name);
    field.Value = std::move(value);
    return field;
  }
  // A bookmark of the login form (or the site's default form) with its user name and
  // the More fields.
  TFormItem* AddBookmark(bool siteDefault = false, const TFormFieldList& more = {}) {
    auto* item =
        static_cast<TFormItem*>(BookmarkList->Add(std::make_unique<TBookmarkItem>(BookmarkList.get())));
    item->SetURL(u"http://site.test/login");
    item->SetFormName(siteDefault ? kSiteDefaultMarker : u"login");
    item->SetFormID(siteDefault ? kSiteDefaultMarker : u"");
    item->AddField(Field(u"user", u"ann"));
    for (const TFormListItem& field : more) item->AddField(field);
    item->EncodeFields();  // stored as the list keeps it
    return item;
  }
  void AddStoredPassword() {
    auto* item =
        static_cast<TPasswordItem*>(PasswordList->Add(std::make_unique<TPasswordItem>(PasswordList.get())));
    item->SetURL(u"http://site.test/login");
    item->SetFormName(u"login");
    item->SetPassword(u"s3cret");
  }
  // The opener's request for the login page, as browser properties.
  void RequestLogin(IWebBrowser2* browser, const TFormItem& stored, std::uint8_t action,
                    const TFormFieldList& fields = {Field(u"user", u"requested")}) {
    auto request = std::make_unique<TNavigateItem>();
    request->Item = std::make_shared<TFormItem>(nullptr);
    request->Item->SetURL(stored.URL());
    request->Item->SetFormName(stored.FormName());
    request->Item->SetFormID(stored.FormID());
    for (const TFormListItem& field : fields) request->Item->AddField(field);
    request->Action = action;
    auto id = static_cast<LONG>(HandOverMessageObject(std::move(request)));
    SetProperty(browser, formfill::kNavActionProperty, Variant::Int(action));
    SetProperty(browser, formfill::kNavObjProperty, Variant::Int(id));
  }
  std::u16string ValueOf(IWebBrowser2* browser, const std::u16string& id) {
    BString value;
    ComPtr<IHTMLElement> element = ById(browser, id);
    if (!element || FAILED(element.As<IHTMLInputElement>()->get_value(value.Put()))) return u"<none>";
    return value.Text();
  }

  pellix_test::TempDir dir_;
};

// Auto-fill fills and posts a notice only when unlocked. When locked, nothing is written and a
// fill-page request naming the watcher is posted instead. On an ignored site the form's own
// bookmark still fills, but the site's default does not.
TEST_F(StoredFormTest, AStoredFormIsPreparedAndFilledAsTheDataAndTheSettingsAllow) {
  struct Case {
    const char* what;
    bool autoFill;
    bool unlocked;
    bool ignoredSite;
    bool siteDefault;
    std::u16string user;      // the user field afterwards
    std::u16string password;  // the password field afterwards
    bool notice;              // kCmdAutoFillNotice
    bool fillAfterLogin;      // kCmdFillPageById
  } cases[] = {
      {"auto-fill on, unlocked", true, true, false, false, u"ann", u"s3cret", true, false},
      {"auto-fill off", false, true, false, false, u"", u"", false, false},
      {"locked", true, false, false, false, u"", u"", false, true},
      {"ignored site, the form's own bookmark", true, true, true, false, u"ann", u"s3cret", true, false},
      {"ignored site, only the site's default", true, true, true, true, u"", u"", false, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    while (BookmarkList->Count() > 0) BookmarkList->Delete(0);
    AddBookmark(each.siteDefault);
    AddStoredPassword();
    // The ignore list is rebuilt for each case, so a site ignored in one case is not ignored in
    // the next.
    IgnoreList = std::make_unique<TIgnoreList>();
    if (each.ignoredSite) {
      ASSERT_TRUE(IgnoreList->Add(u"site", u"http://site.test/login", kIgnoreSite, u"", u""));
    }
    formfill::TPageFillSettings settings;
    settings.AutoFill = each.autoFill;
    formfill::SetPageFillSettings(settings);
    shell_.unlocked.store(each.unlocked);
    ComPtr<IWebBrowser2> browser = Open();
    StartWatcher();
    std::size_t before18 = Posts(kCmdAutoFillNotice).size();
    std::size_t before19 = Posts(kCmdFillPageById).size();
    NavigateAndSettle(browser.get(), u"http://site.test/login");
    EXPECT_EQ(ValueOf(browser.get(), u"user"), each.user);
    EXPECT_EQ(ValueOf(browser.get(), u"pw"), each.password);
    EXPECT_EQ(Posts(kCmdAutoFillNotice).size() - before18, each.notice ? 1u : 0u);
    auto fills = Posts(kCmdFillPageById);
    ASSERT_EQ(fills.size() - before19, each.fillAfterLogin ? 1u : 0u);
    if (each.fillAfterLogin) {
      std::shared_ptr<TNavigateItem> request = ReceiveMessageObject<TNavigateItem>(fills.back().argument);
      ASSERT_TRUE(request);
      EXPECT_EQ(request->IEWin, WatcherOf(browser.get())->Id());
    }
    // Whatever was prepared, the page holds no secret text.
    EXPECT_NE(formfill::ReadTextMark(ById(browser.get(), u"pw").get(), u"Pellix_Value"), u"s3cret");
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
}

// A site default kept from https (or by an older file, which counts as https) fills
// the https pages of its host and never a plain http one: neither on load nor when the
// person asks for a fill there.
TEST_F(StoredFormTest, ASiteDefaultFromHttpsNeverReachesAPlainHttpPageOfItsHost) {
  pages_->Add(u"https://site.test/login", kLoginPage);
  struct Case {
    const char* what;
    std::u16string kept;  // the site default's address
    std::u16string page;
    std::u16string user;      // the user field afterwards
    std::u16string password;  // the password field afterwards
  } cases[] = {
      {"from https, plain http page", u"https://site.test", u"http://site.test/login", u"", u""},
      {"from https, https page", u"https://site.test", u"https://site.test/login", u"ann", u"s3cret"},
      {"older file, plain http page", u"site.test", u"http://site.test/login", u"", u""},
      {"older file, https page", u"site.test", u"https://site.test/login", u"ann", u"s3cret"},
      {"from http, https page", u"http://site.test", u"https://site.test/login", u"ann", u"s3cret"},
  };
  formfill::TPageFillSettings settings;
  settings.AutoFill = true;
  formfill::SetPageFillSettings(settings);
  shell_.unlocked.store(true);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    while (BookmarkList->Count() > 0) BookmarkList->Delete(0);
    while (PasswordList->Count() > 0) PasswordList->Delete(0);
    AddBookmark(true)->SetURL(each.kept);
    auto* password =
        static_cast<TPasswordItem*>(PasswordList->Add(std::make_unique<TPasswordItem>(PasswordList.get())));
    password->SetURL(each.kept);
    password->SetFormName(kSiteDefaultMarker);
    password->SetFormID(kSiteDefaultMarker);
    password->SetPassword(u"s3cret");
    ComPtr<IWebBrowser2> browser = Open();
    StartWatcher();
    NavigateAndSettle(browser.get(), each.page);
    EXPECT_EQ(ValueOf(browser.get(), u"user"), each.user) << "on load";
    EXPECT_EQ(ValueOf(browser.get(), u"pw"), each.password) << "on load";
    formfill::FillFormsFromRecord(browser.get(), true, false);
    EXPECT_EQ(ValueOf(browser.get(), u"user"), each.user) << "on the person's fill";
    EXPECT_EQ(ValueOf(browser.get(), u"pw"), each.password) << "on the person's fill";
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
}

// A stored form that holds a card: on load its card number, security code and SSN
// (told by the values the identity holds under those keys) wait for the person's
// Fill while the rest is filled; a fill the person asked for writes them at once.
TEST_F(StoredFormTest, CardAndSsnValuesOfAStoredFormWaitForThePersonsFill) {
  pages_->Add(u"http://site.test/pay",
              "<html><body><form name='pay'><input name='user' id='user'><input name='cardno' id='cardno'>"
              "<input type='password' name='cvc' id='cvc'><input name='tax' id='tax'></form></body></html>");
  // The identity's values under these keys are what mark the matching stored values as card
  // number, security code and SSN.
  ActiveIdentity = std::make_unique<TIdentity>("");
  ActiveIdentity->SetValue(u"CCNUM", u"4111 1111 1111 1111");
  ActiveIdentity->SetValue(u"CCCODE", u"123");
  ActiveIdentity->SetValue(u"SSN", u"078-05-1120");
  const TFormFieldList card = {Field(u"user", u"ann"), Field(u"cardno", u"4111 1111 1111 1111"),
                               Field(u"cvc", u"123"), Field(u"tax", u"078-05-1120")};
  formfill::TPageFillSettings settings;
  settings.AutoFill = true;
  formfill::SetPageFillSettings(settings);
  shell_.unlocked.store(true);
  struct Case {
    const char* what;
    bool siteDefault;
    bool asked;  // the person asked to fill this stored form
  } cases[] = {
      {"the form's bookmark", false, false},
      {"the site's default", true, false},
      {"a fill the person asked for", false, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    while (BookmarkList->Count() > 0) BookmarkList->Delete(0);
    // AddBookmark already adds the user field, so only the remaining card fields are passed. The
    // site-default case keeps the host alone as its address.
    TFormItem* stored = AddBookmark(each.siteDefault, TFormFieldList(card.begin() + 1, card.end()));
    stored->SetURL(each.siteDefault ? u"http://site.test" : u"http://site.test/pay");
    if (!each.siteDefault) stored->SetFormName(u"pay");
    ComPtr<IWebBrowser2> browser = Open();
    StartWatcher();
    if (each.asked) RequestLogin(browser.get(), *stored, kNavigateFill, card);
    NavigateAndSettle(browser.get(), u"http://site.test/pay");
    EXPECT_EQ(ValueOf(browser.get(), u"user"), u"ann") << "on load";
    for (const TFormListItem& field : TFormFieldList(card.begin() + 1, card.end())) {
      // Only the asked-for fill writes the card fields on load; otherwise they stay empty until
      // the person's fill below writes all of them.
      EXPECT_EQ(ValueOf(browser.get(), field.ID), each.asked ? field.Value : u"") << "on load";
    }
    formfill::FillFormsFromRecord(browser.get(), true, false);
    for (const TFormListItem& field : card) {
      EXPECT_EQ(ValueOf(browser.get(), field.ID), field.Value) << "on the person's fill";
    }
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
  ActiveIdentity.reset();
}

// A request fills only while its stored form is still in the list. Open-only writes nothing, and
// fill-and-submit leaves for the done page, where the user input no longer exists.
TEST_F(StoredFormTest, ARequestedStoredFormIsFilledOnlyWhileItStillStands) {
  struct Case {
    const char* what;
    std::uint8_t action;
    bool deleted;         // the user deleted the stored form meanwhile
    std::u16string user;  // the user field afterwards
    std::u16string location;
  } cases[] = {
      {"fill", kNavigateFill, false, u"requested", u"http://site.test/login"},
      {"open only", kNavigateOpenOnly, false, u"", u"http://site.test/login"},
      {"fill and submit", kNavigateFillSubmit, false, u"<none>", u"http://site.test/done"},
      {"deleted meanwhile", kNavigateFill, true, u"", u"http://site.test/login"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    while (BookmarkList->Count() > 0) BookmarkList->Delete(0);
    TFormItem* stored = AddBookmark();
    // The copy is made before any deletion, so the request still carries the address and form name
    // of a stored form that is gone.
    TFormItem copy(nullptr);
    copy.SetURL(stored->URL());
    copy.SetFormName(stored->FormName());
    if (each.deleted)
      while (BookmarkList->Count() > 0) BookmarkList->Delete(0);
    ComPtr<IWebBrowser2> browser = Open();
    StartWatcher();
    std::size_t posts = shell_.Calls().size();
    RequestLogin(browser.get(), copy, each.action);
    NavigateAndSettle(browser.get(), u"http://site.test/login");
    platform::browser::WaitIdle(browser.get());
    TAfterNavigateThr::WaitForAll();
    BString location;
    browser->get_LocationURL(location.Put());
    EXPECT_EQ(location.Text(), each.location);
    EXPECT_EQ(ValueOf(browser.get(), u"user"), each.user);
    if (each.action == kNavigateFillSubmit) {
      // The submission by the pass posts nothing: no notice, and its forms were not hooked.
      for (std::size_t i = posts; i < shell_.Calls().size(); ++i) {
        EXPECT_NE(shell_.Calls()[i].command, kCmdFormSubmitted);
        EXPECT_NE(shell_.Calls()[i].command, kCmdAutoFillNotice);
      }
    }
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
}

// The request was meant for the login address, but the page loads at signin. The request must not
// fill there, and the signin page is hooked like any other.
TEST_F(StoredFormTest, ARedirectedRequestExpiresAndThePageIsHandledAsAnyOther) {
  pages_->Add(u"http://site.test/signin", kLoginPage);
  pages_->AddRedirect(u"http://site.test/login", u"http://site.test/signin");
  TFormItem* stored = AddBookmark();
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  RequestLogin(browser.get(), *stored, kNavigateFill);
  NavigateAndSettle(browser.get(), u"http://site.test/login");
  BString location;
  browser->get_LocationURL(location.Put());
  ASSERT_EQ(location.Text(), u"http://site.test/signin");
  // The request did not fill the page it was not meant for...
  EXPECT_NE(ValueOf(browser.get(), u"user"), u"requested");
  // ...and the page was hooked and handled: its form is done and its password input
  // answers a right click.
  ComPtr<IHTMLFormElement> form;
  ById(browser.get(), u"pw").As<IHTMLInputElement>()->get_form(form.Put());
  EXPECT_EQ(formfill::ReadMark(form.As<IHTMLElement>().get(), formfill::kFormDoneMark).AsText(), u"DONE");
  std::size_t before = shell_.Calls().size();
  ASSERT_EQ(platform::browser::RightClick(browser.get(), ById(browser.get(), u"pw").get()), S_OK);
  ASSERT_EQ(shell_.Calls().size(), before + 1);
  // The signin page has no stored form and nothing was prepared, so its password input gets the
  // empty menu.
  EXPECT_EQ(shell_.Calls().back().command, kCmdPasswordMenuEmpty);
}

// The framed pages hold forms of their own, yet the whole page gets one gate check and one notice,
// whether it is filled from a request or by auto-fill.
TEST_F(StoredFormTest, APageWithFramesGetsOnePassAndOneNotice) {
  pages_->Add(u"http://site.test/framed",
              "<html><body><iframe src='/ad'></iframe><form name='login'><input name='user' id='user'>"
              "<input type='password' name='pw' id='pw'></form><iframe src='/ad2'></iframe></body></html>");
  AddPage(u"/ad", "<html><body><form><input name='other'></form></body></html>");
  AddPage(u"/ad2", "<html><body><form><input name='firstname'></form></body></html>");
  struct Case {
    const char* what;
    bool requested;
    bool autoFill;
    std::u16string user;
  } cases[] = {
      {"with a stored-form request", true, false, u"requested"},
      {"the page's bookmark, filled by auto-fill", false, true, u"ann"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    while (BookmarkList->Count() > 0) BookmarkList->Delete(0);
    TFormItem* stored = AddBookmark();
    stored->SetURL(u"http://site.test/framed");
    formfill::TPageFillSettings settings;
    settings.AutoFill = each.autoFill;
    formfill::SetPageFillSettings(settings);
    ComPtr<IWebBrowser2> browser = Open();
    StartWatcher();
    if (each.requested) RequestLogin(browser.get(), *stored, kNavigateFill);
    auto gateCalls = [&] {
      auto calls = shell_.Calls();
      return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const RecordedCall& call) {
        return call.kind == RecordedCall::kCheckUnlock;
      }));
    };
    std::size_t before = gateCalls();
    std::size_t notices = Posts(kCmdAutoFillNotice).size();
    NavigateAndSettle(browser.get(), u"http://site.test/framed");
    EXPECT_EQ(gateCalls() - before, 1u);  // each pass over a page with forms asks the gate once
    EXPECT_EQ(Posts(kCmdAutoFillNotice).size() - notices, 1u);
    EXPECT_EQ(ValueOf(browser.get(), u"user"), each.user);
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
}

TEST_F(StoredFormTest, APreparedValueStaysWithItsPage) {
  AddBookmark();
  AddStoredPassword();
  pages_->Add(u"http://site.test/other",
              "<html><body><form name='other'><input name='user' id='user'>"
              "<input type='password' name='pw' id='pw'></form></body></html>");
  // Tests without windows may leave prepared values behind, so the count is compared against this
  // starting value rather than zero.
  const std::size_t kept = formfill::PreparedValues::Instance().Count();  // by tests without windows
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  NavigateAndSettle(browser.get(), u"http://site.test/login");  // auto-fill off: prepared only
  // With auto-fill off the password is prepared, and the input keeps only a token that refers to
  // it.
  const std::u16string token = formfill::ReadTextMark(ById(browser.get(), u"pw").get(), u"Pellix_Value");
  ASSERT_FALSE(token.empty());
  const std::u16string winId = WatcherOf(browser.get())->WinId();
  // The next page of the window copies the token into its own field, as a script can.
  NavigateAndSettle(browser.get(), u"http://site.test/other");
  for (const auto& [name, value] : {std::pair{u"Pellix_Value", token}, {u"Pellix_Key", u"VALUE"}}) {
    ASSERT_EQ(ById(browser.get(), u"pw")->setAttribute(BString(name).get(), Variant::Text(value).raw(), 0),
              S_OK);
  }
  // The copied token and key belong to another page, so the fill finds no values and leaves the
  // input empty.
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), true, false), formfill::frNoValues);
  EXPECT_EQ(ValueOf(browser.get(), u"pw"), u"");
  // Once every window has closed, nothing is kept, and a pass still running over the
  // last page of a closed window keeps nothing either.
  NavigateAndSettle(browser.get(), u"http://site.test/login");
  platform::browser::InProcessBrowser::Instance().CloseAll();
  Settle();
  EXPECT_EQ(formfill::PreparedValues::Instance().Count(), kept);
  auto late = platform::browser::HtmlDocument::Load("<input type=password id=pw>", u"http://site.test/login");
  ComPtr<IHTMLElement> field;
  late->getElementById(BString(u"pw").get(), field.Put());
  // The window id of a closed window is refused, so a late pass can add nothing to the prepared
  // values.
  EXPECT_EQ(formfill::WritePreparedValue(field.get(), winId, u"s3cret"), E_ACCESSDENIED);
  EXPECT_EQ(formfill::PreparedValues::Instance().Count(), kept);
}

// A registration page laid out in a table, with text-like inputs and identity values
// that carry alternatives after a TAB: the pass fills it when it may, the main thread
// after the login otherwise; text inputs get the value before the TAB.
TEST_F(StoredFormTest, ATableLaidOutRegistrationIsFilledFromTheIdentity) {
  pages_->Add(u"http://site.test/register.aspx",
              "<html><body><table><form name='aspnetForm' id='aspnetForm' action='/done'>"
              "<tr><td>First name</td><td><input name='ctl00$Main$txtFirst' id='first'></td></tr>"
              "<tr><td>E-mail</td><td><input type='email' name='ctl00$Main$txtMail' id='mail'></td></tr>"
              "<tr><td>Phone</td><td><input type='tel' name='contact[phone]' id='phone'></td></tr>"
              "<tr><td>Country</td><td><input name='contact[country]' id='country'></td></tr>"
              "</form></table></body></html>");
  match_fields::UseFixedIdentity();
  // The tab-separated alternatives show that a text input gets only the value before the first
  // TAB.
  ActiveIdentity->SetValue(u"COUNTRY", u"Germany\tDeutschland\tDE");
  struct Case {
    const char* what;
    bool unlocked;
    bool fillAfterLogin;  // kCmdFillPageById, then the main thread fills
  } cases[] = {{"unlocked", true, false}, {"locked", false, true}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    formfill::TPageFillSettings settings;
    settings.AutoFill = true;
    formfill::SetPageFillSettings(settings);
    shell_.unlocked.store(each.unlocked);
    ComPtr<IWebBrowser2> browser = Open();
    StartWatcher();
    std::size_t before19 = Posts(kCmdFillPageById).size();
    NavigateAndSettle(browser.get(), u"http://site.test/register.aspx");
    // When locked, the pass posts a fill-page request and writes nothing. The main thread's fill
    // afterwards must give the same values as the unlocked pass.
    ASSERT_EQ(Posts(kCmdFillPageById).size() - before19, each.fillAfterLogin ? 1u : 0u);
    if (each.fillAfterLogin) {
      EXPECT_EQ(ValueOf(browser.get(), u"first"), u"");
      EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), false, false), formfill::frFilled);
    }
    EXPECT_EQ(ValueOf(browser.get(), u"first"), u"value of FIRSTNAME");
    EXPECT_EQ(ValueOf(browser.get(), u"mail"), u"value of EMAIL");
    EXPECT_EQ(ValueOf(browser.get(), u"phone"), u"value of PHONE");
    EXPECT_EQ(ValueOf(browser.get(), u"country"), u"Germany");
    EXPECT_EQ(BodyMark(browser.get(), formfill::kFormsCountMark), u"1");
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
  match_fields::ClearFixedIdentity();
}

// A search box is no form to fill: it is not counted and asks for no login.
TEST_F(StoredFormTest, ASearchBoxAloneAsksForNothing) {
  match_fields::UseFixedIdentity();
  formfill::TPageFillSettings settings;
  settings.AutoFill = true;
  formfill::SetPageFillSettings(settings);
  shell_.unlocked.store(false);
  ComPtr<IWebBrowser2> browser = Open();
  StartWatcher();
  // Both a plain text box and a search-typed box in a search form count as no form. Even while
  // locked, neither asks for a fill after login nor posts a notice.
  for (const char* box : {"<input name='q'>", "<input type='search' name='q' placeholder='Search'>"}) {
    SCOPED_TRACE(box);
    pages_->Add(u"http://site.test/search",
                std::string("<html><body><form action='/search' class='search'>") + box +
                    "<input type='submit' value='Go'></form></body></html>");
    std::size_t before = shell_.Calls().size();
    NavigateAndSettle(browser.get(), u"http://site.test/search");
    EXPECT_EQ(BodyMark(browser.get(), formfill::kFormsCountMark), u"0");
    for (std::size_t i = before; i < shell_.Calls().size(); ++i) {
      EXPECT_NE(shell_.Calls()[i].command, kCmdFillPageById);
      EXPECT_NE(shell_.Calls()[i].command, kCmdAutoFillNotice);
    }
  }
  match_fields::ClearFixedIdentity();
}

// No stored form claims this page, so the active identity fills it. With auto-fill off the form is
// still marked and the notice posted, while a locked store asks for the fill after login.
TEST_F(StoredFormTest, APageNoStoredFormClaimsIsFilledFromTheActiveIdentity) {
  pages_->Add(u"http://site.test/address",
              "<html><body><form name='address'><input name='firstname' id='firstname'>"
              "<input name='lastname' id='lastname'></form></body></html>");
  match_fields::UseFixedIdentity();
  struct Case {
    const char* what;
    bool autoFill;
    bool unlocked;
    std::u16string first;  // the first-name field afterwards
    int notices;           // kCmdAutoFillNotice
    int fillsAfterLogin;   // kCmdFillPageById
  } cases[] = {
      {"auto-fill on, unlocked", true, true, u"value of FIRSTNAME", 1, 0},
      {"auto-fill off: marked only", false, true, u"", 1, 0},
      {"locked", true, false, u"", 0, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    formfill::TPageFillSettings settings;
    settings.AutoFill = each.autoFill;
    formfill::SetPageFillSettings(settings);
    shell_.unlocked.store(each.unlocked);
    ComPtr<IWebBrowser2> browser = Open();
    StartWatcher();
    std::size_t before18 = Posts(kCmdAutoFillNotice).size();
    std::size_t before19 = Posts(kCmdFillPageById).size();
    NavigateAndSettle(browser.get(), u"http://site.test/address");
    EXPECT_EQ(ValueOf(browser.get(), u"firstname"), each.first);
    EXPECT_EQ(BodyMark(browser.get(), formfill::kFormsCountMark), u"1");
    EXPECT_EQ(Posts(kCmdAutoFillNotice).size() - before18, static_cast<std::size_t>(each.notices));
    EXPECT_EQ(Posts(kCmdFillPageById).size() - before19, static_cast<std::size_t>(each.fillsAfterLogin));
    // Whatever was filled or prepared, the value mark never holds the identity's text.
    EXPECT_NE(formfill::ReadTextMark(ById(browser.get(), u"firstname").get(), u"Pellix_Value"),
              u"value of FIRSTNAME");
    watcher_.reset();
    platform::browser::InProcessBrowser::Instance().CloseAll();
  }
  match_fields::ClearFixedIdentity();
}

}  // namespace
}  // namespace formfill_test
