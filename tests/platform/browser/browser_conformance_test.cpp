// The browser model's behaviour that both backends share: windows, navigation and its
// events, the property store, the user's submits and right clicks, frames and
// redirects. Each case runs against the in-process browser and against Chromium.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "backends.h"
#include "platform/browser/in_process_browser.h"
#include "platform/com/class_table.h"
#include "platform/win/window.h"

namespace browser_conformance_test {

namespace {

using namespace browser_test;
using platform::browser::InProcessBrowser;
using platform::com::BString;

// Every address in these tests is built on this base: Open, LoadWithFrames and the tests append
// paths such as /login.html to it, and TestPages answers them from its texts first, then from the
// fixture folder.
constexpr char16_t kSite[] = u"http://site.test";

// Each case runs once per backend; the driver is chosen by the parameter, and every window and
// event below goes through it.
class BrowserConformance : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // COM is entered multithreaded before anything is installed; the sinks are then called on the
    // browser's own threads, which several cases check against the test's thread.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // The in-process browser is installed and closed for both parameters, and the ShellWindows
    // case unadvises through its ShellEvents whatever the backend.
    ASSERT_TRUE(SUCCEEDED(InProcessBrowser::Instance().Install()));
    // The pages are shared with the driver, so texts or redirects a case adds through
    // pages_->texts() after SetUp are seen by the backend on the next navigation.
    pages_ = std::make_shared<TestPages>();
    driver_ = Driver::For(GetParam(), pages_);
  }
  void TearDown() override {
    // Driver windows close first, then the in-process ones; CoUninitialize comes after both, so
    // the windows are closed while COM is still initialised on this thread.
    driver_->CloseAll();
    InProcessBrowser::Instance().CloseAll();
    CoUninitialize();
  }
  // Loads a page; the frame objects of its frames as they completed, by address.
  std::map<std::u16string, ComPtr<IWebBrowser2>> LoadWithFrames(IWebBrowser2* browser,
                                                                const std::u16string& path) {
    // The state the sink writes to is shared and locked: DocumentComplete arrives on the browser's
    // thread, and the sink is never unadvised, so a late event must still find it alive after this
    // method returns.
    struct Seen {
      std::mutex lock;
      std::map<std::u16string, ComPtr<IWebBrowser2>> frames;
    };
    auto seen = std::make_shared<Seen>();
    Recorder recorder;
    auto sink = recorder.Sink(
        DIID_DWebBrowserEvents2, {DISPID_DOCUMENTCOMPLETE},
        [seen, browser](DISPID, DISPPARAMS* params, VARIANT*) {
          // The first argument of DocumentComplete is the object whose document completed: the
          // browser itself for the page, or a frame's own object.
          auto source = ComPtr<IDispatch>(platform::com::Argument(params, 0)->pdispVal).As<IWebBrowser2>();
          // The page's own completion is skipped, so the map holds frames only.
          if (platform::com::IsSameObject(source.get(), browser)) return;
          std::lock_guard guard(seen->lock);
          // Frames are keyed by their address; two frames at the same address leave only the one
          // that completed last.
          seen->frames[Location(source.get())] = source;
        });
    // The cookie is dropped, so the sink stays connected to this browser for as long as it lives.
    Advise(browser, DIID_DWebBrowserEvents2, sink.get());
    EXPECT_EQ(driver_->NavigateAndWait(browser, kSite + path), S_OK);
    // The map is copied under the lock because a frame's event may still arrive on another thread.
    std::lock_guard guard(seen->lock);
    return seen->frames;
  }
  // With an empty path the window opens on nothing; otherwise the navigation must succeed. A null
  // browser is returned as is, so callers still ASSERT on it.
  ComPtr<IWebBrowser2> Open(const std::u16string& path = u"") {
    ComPtr<IWebBrowser2> browser = driver_->Open();
    EXPECT_TRUE(browser);
    if (browser && !path.empty()) {
      EXPECT_EQ(driver_->NavigateAndWait(browser.get(), kSite + path), S_OK);
    }
    return browser;
  }

  std::shared_ptr<TestPages> pages_;
  std::unique_ptr<Driver> driver_;
};

// Each TEST_P below runs twice, once per backend, with test names taken from BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, BrowserConformance,
                         ::testing::Values(Backend::kInProcess, Backend::kChromium), BackendName);

TEST_P(BrowserConformance, ShellWindowsListTheOpenWindows) {
  ComPtr<IShellWindows> windows;
  // The object may be served in process or by a local server; either must list the same windows.
  ASSERT_EQ(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                             IID_IShellWindows, windows.PutVoid()),
            S_OK);
  Recorder recorder;
  auto sink = recorder.Sink(DIID_DShellWindowsEvents, {DISPID_WINDOWREGISTERED, DISPID_WINDOWREVOKED});
  DWORD cookie = Advise(windows.get(), DIID_DShellWindowsEvents, sink.get());

  // Two windows are opened, so two registrations are expected in the events below.
  ComPtr<IWebBrowser2> first = Open();
  ComPtr<IWebBrowser2> second = Open();
  LONG count = 0;
  ASSERT_EQ(windows->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  ComPtr<IDispatch> item;
  // Item counts from zero: 1 names the window opened second.
  ASSERT_EQ(windows->Item(Variant::Int(1).raw(), item.Put()), S_OK);
  EXPECT_TRUE(platform::com::IsSameObject(item.get(), second.get()));
  // Index 2 is past the end with two windows, which gives S_FALSE and a null item, not an error.
  EXPECT_EQ(windows->Item(Variant::Int(2).raw(), item.Put()), S_FALSE);
  EXPECT_FALSE(item);

  // Quit revokes the window: the count drops to 1 and the object is cut off from its browser.
  ASSERT_EQ(first->Quit(), S_OK);
  ASSERT_EQ(windows->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  VARIANT_BOOL busy;
  // A window that has quit answers every call with RPC_E_DISCONNECTED.
  EXPECT_EQ(first->get_Busy(&busy), RPC_E_DISCONNECTED);
  EXPECT_EQ(recorder.Ids(),
            (std::vector<DISPID>{DISPID_WINDOWREGISTERED, DISPID_WINDOWREGISTERED, DISPID_WINDOWREVOKED}));
  // The shell's sinks are process-wide: this one goes with the test.
  EXPECT_EQ(InProcessBrowser::Instance().ShellEvents()->Unadvise(cookie), S_OK);
}

TEST_P(BrowserConformance, NavigationEventsComeInOrderOnTheBrowsersThread) {
  ComPtr<IWebBrowser2> browser = Open();
  ASSERT_TRUE(browser);
  Recorder recorder;
  std::vector<bool> busyAtEvent;
  // The callback reads Busy from inside each event, on the browser's thread, to see the state at
  // that moment.
  auto sink = recorder.Sink(DIID_DWebBrowserEvents2,
                            {DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE},
                            [&](DISPID, DISPPARAMS*, VARIANT*) {
                              VARIANT_BOOL busy = VARIANT_FALSE;
                              browser->get_Busy(&busy);
                              busyAtEvent.push_back(busy != VARIANT_FALSE);
                            });
  Advise(browser.get(), DIID_DWebBrowserEvents2, sink.get());
  ASSERT_EQ(driver_->NavigateAndWait(browser.get(), std::u16string(kSite) + u"/login.html"), S_OK);

  std::vector<Recorded> seen = recorder.Seen();
  // One navigation gives exactly one BeforeNavigate2, one NavigateComplete2 and one
  // DocumentComplete.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(recorder.Ids(),
            (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}));
  for (const Recorded& each : seen) {
    // The recorded text is the address argument, and all three events name the same address.
    EXPECT_EQ(each.text, u"http://site.test/login.html");
    EXPECT_EQ(each.thread, seen[0].thread);
  }
  // Events come on one thread of the browser's own, never on the test's.
  EXPECT_NE(seen[0].thread, std::this_thread::get_id());
  // Busy is true through BeforeNavigate2 and NavigateComplete2 and already false by
  // DocumentComplete.
  EXPECT_EQ(busyAtEvent, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(Location(browser.get()), u"http://site.test/login.html");
  BString title;
  ASSERT_EQ(browser->get_LocationName(title.Put()), S_OK);
  // The title the browser reports comes from the page's title element.
  EXPECT_EQ(title.Text(), u"Sign in");
}

// Every address is announced before it loads, also those that load nothing over the
// network, and a sink that cancels keeps the page.
TEST_P(BrowserConformance, CancelledNavigationKeepsThePage) {
  ComPtr<IWebBrowser2> browser = Open(u"/index.html");
  ASSERT_TRUE(browser);
  bool cancel = true;
  Recorder recorder;
  auto sink = recorder.Sink(DIID_DWebBrowserEvents2,
                            {DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE},
                            [&cancel](DISPID id, DISPPARAMS* params, VARIANT*) {
                              // Argument 6 is BeforeNavigate2's Cancel, its last, by-reference
                              // argument; setting it stops the navigation while cancel is true.
                              if (id == DISPID_BEFORENAVIGATE2 && cancel) {
                                *platform::com::Argument(params, 6)->pboolVal = VARIANT_TRUE;
                              }
                            });
  Advise(browser.get(), DIID_DWebBrowserEvents2, sink.get());
  // One network address, about:blank and a data address: each must still be announced through
  // BeforeNavigate2.
  const std::u16string addresses[] = {std::u16string(kSite) + u"/login.html", u"about:blank",
                                      u"data:text/html,<title>Data</title><form id=f></form>"};
  for (const std::u16string& address : addresses) {
    SCOPED_TRACE(Narrow(address));
    // Counting before and after isolates the events of this one navigation.
    const std::size_t before = recorder.Seen().size();
    ASSERT_EQ(driver_->NavigateAndWait(browser.get(), address), S_OK);
    std::vector<Recorded> seen = recorder.Seen();
    // A cancelled navigation adds exactly one event, its BeforeNavigate2, and no completion.
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().id, DISPID_BEFORENAVIGATE2);
    EXPECT_EQ(seen.back().text, address);
    EXPECT_EQ(Location(browser.get()), u"http://site.test/index.html");
    VARIANT_BOOL busy = VARIANT_TRUE;
    ASSERT_EQ(browser->get_Busy(&busy), S_OK);
    // After a cancel the browser is idle again, not left busy.
    EXPECT_EQ(busy, VARIANT_FALSE);
  }
  // Let through, they load with their events.
  cancel = false;
  // The data address loads first and about:blank after it, so each completes from a page the test
  // itself navigated to.
  for (const std::u16string& address : {addresses[2], addresses[1]}) {
    SCOPED_TRACE(Narrow(address));
    const std::size_t before = recorder.Seen().size();
    ASSERT_EQ(driver_->NavigateAndWait(browser.get(), address), S_OK);
    std::vector<Recorded> seen = recorder.Seen();
    // Let through, each address adds three events: BeforeNavigate2, NavigateComplete2,
    // DocumentComplete.
    ASSERT_EQ(seen.size(), before + 3);
    EXPECT_EQ(seen[before + 1].id, DISPID_NAVIGATECOMPLETE2);
    EXPECT_EQ(seen[before + 2].id, DISPID_DOCUMENTCOMPLETE);
    EXPECT_EQ(Location(browser.get()), address);
  }
}

TEST_P(BrowserConformance, PagesComeFromTheFolderOnly) {
  struct Case {
    std::u16string path;
    std::u16string title;
  } cases[] = {{u"/", u"Home"},
               {u"/login.html?x=1#top", u"Sign in"},
               {u"/missing.html", u""},
               {u"/../browser/login.html", u""},
               {u"/%2e%2e/x", u""}};
  ComPtr<IWebBrowser2> browser = Open();
  ASSERT_TRUE(browser);
  for (const Case& each : cases) {
    ASSERT_EQ(driver_->NavigateAndWait(browser.get(), kSite + each.path), S_OK);
    BString title;
    ASSERT_EQ(browser->get_LocationName(title.Put()), S_OK);
    EXPECT_EQ(title.Text(), each.title) << Narrow(each.path);
    // Even when nothing is found, the window still holds a document.
    EXPECT_TRUE(Document(browser.get()));
  }
}

TEST_P(BrowserConformance, ARedirectCompletesWhereItWasSentWithoutASecondBeforeNavigate) {
  // The redirect is added before the window opens; TestPages answers RedirectOf for the old
  // address with the new one.
  pages_->texts().AddRedirect(u"http://site.test/old.html", u"http://site.test/login.html");
  ComPtr<IWebBrowser2> browser = Open();
  ASSERT_TRUE(browser);
  Recorder recorder;
  auto sink = recorder.Sink(DIID_DWebBrowserEvents2,
                            {DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE});
  Advise(browser.get(), DIID_DWebBrowserEvents2, sink.get());
  ASSERT_EQ(driver_->NavigateAndWait(browser.get(), u"http://site.test/old.html"), S_OK);
  std::vector<Recorded> seen = recorder.Seen();
  // Three events only: the redirect adds no second BeforeNavigate2.
  ASSERT_EQ(seen.size(), 3u);
  // Only the first event names the address asked for; both completions name where it was sent.
  EXPECT_EQ(seen[0].text, u"http://site.test/old.html");
  EXPECT_EQ(seen[1].text, u"http://site.test/login.html");
  EXPECT_EQ(seen[2].text, u"http://site.test/login.html");
  EXPECT_EQ(Location(browser.get()), u"http://site.test/login.html");
  EXPECT_TRUE(ById(Document(browser.get()).get(), u"login"));
}

TEST_P(BrowserConformance, MinimisingAndRestoringShowOnTheFrameWindowAndTellTheWindowsState) {
  ComPtr<IWebBrowser2> browser = Open(u"/index.html");
  ASSERT_TRUE(browser);
  // The frame is the top-level window whose iconic state the driver changes.
  HWND frame = FrameWindow(browser.get());
  ASSERT_TRUE(IsWindow(frame));
  Recorder recorder;
  auto sink = recorder.Sink(DIID_DWebBrowserEvents2, {DISPID_WINDOWSTATECHANGED});
  Advise(browser.get(), DIID_DWebBrowserEvents2, sink.get());

  // Each change of state must show on the frame window and raise one WindowStateChanged, two in
  // all.
  ASSERT_EQ(driver_->SetMinimised(browser.get(), true), S_OK);
  EXPECT_TRUE(IsIconic(frame));
  ASSERT_EQ(driver_->SetMinimised(browser.get(), false), S_OK);
  EXPECT_FALSE(IsIconic(frame));
  std::vector<Recorded> seen = recorder.Seen();
  ASSERT_EQ(seen.size(), 2u);
  // Flags first: not seen, then seen and enabled; both valid.
  EXPECT_EQ(seen[0].text, u"0");
  EXPECT_EQ(seen[1].text, u"3");
  // The state events also come on the browser's thread.
  for (const Recorded& each : seen) EXPECT_NE(each.thread, std::this_thread::get_id());
}

// A form in a frame, of the page's own site or of another (which Chromium runs in a
// process of its own), is read and filled in the frame's document.
TEST_P(BrowserConformance, AFormInAFrameIsReadAndFilledInItsOwnDocument) {
  const std::string frame =
      "<title>Framed form</title><form id=login><input id=user><input id=seen value=shown></form>";
  // The same form is framed from the page's own site and from another, so both paths into a
  // frame's document are held to the same rules.
  for (const std::u16string site : {u"http://site.test", u"http://other.test"}) {
    SCOPED_TRACE(Narrow(site));
    const std::u16string frameUrl = site + u"/frame.html";
    // The frame's text is added per site, and the holder is rewritten each time to frame this
    // loop's address.
    pages_->texts().Add(frameUrl, frame);
    pages_->texts().Add(u"http://site.test/holder.html",
                        "<form id=outer><input id=q></form><iframe src='" + Narrow(frameUrl) + "'></iframe>");
    ComPtr<IWebBrowser2> browser = Open();
    ASSERT_TRUE(browser);
    // The frame's object is picked from LoadWithFrames by the frame's address; a missing frame
    // leaves a null pointer, which the next line catches.
    ComPtr<IWebBrowser2> login = LoadWithFrames(browser.get(), u"/holder.html")[frameUrl];
    ASSERT_TRUE(login);
    ComPtr<IHTMLElement> user = ById(Document(login.get()).get(), u"user");
    ASSERT_TRUE(user);
    ComPtr<IHTMLFormElement> form;
    // The input's form is the frame's login form, not the holder's outer form.
    ASSERT_EQ(user.As<IHTMLInputElement>()->get_form(form.Put()), S_OK);
    EXPECT_EQ(Id(form.As<IHTMLElement>().get()), u"login");
    EXPECT_EQ(Value(ById(Document(login.get()).get(), u"seen").get()), u"shown");

    PutValue(user.get(), u"ann \u00e9");
    SetAttribute(user.get(), u"data-filled", Variant::Text(u"1"));
    // Read again (from the page itself, on Chromium), the frame's document holds what
    // the program wrote; the page's own document is untouched.
    ComPtr<IHTMLElement> again = ById(Document(login.get()).get(), u"user");
    EXPECT_EQ(Value(again.get()), u"ann \u00e9");
    EXPECT_EQ(Attribute(again.get(), u"data-filled").AsText(), u"1");
    // The holder's document does not reach into the frame: it has no user field.
    EXPECT_FALSE(ById(Document(browser.get()).get(), u"user"));
    BString title;
    ASSERT_EQ(login->get_LocationName(title.Put()), S_OK);
    EXPECT_EQ(title.Text(), u"Framed form");
    // Only a same-site frame is open to the page's script: the browser's same-origin rule bars
    // contentDocument across sites, so other.test is skipped here.
    if (GetParam() == Backend::kChromium && site == kSite) {
      const std::string field = "document.querySelector('iframe').contentDocument.getElementById('user')";
      EXPECT_EQ(ChromiumPageScript(browser.get(), field + ".value"), platform::browser::Json("ann \u00e9"));
      // What the user types in the frame is read there.
      ASSERT_TRUE(ChromiumPageScript(browser.get(), "(" + field + ".value = 'typed', true)"));
      EXPECT_EQ(Value(ById(Document(login.get()).get(), u"user").get()), u"typed");
    }
    // Each loop quits its window, so the next one opens afresh.
    ASSERT_EQ(browser->Quit(), S_OK);
  }
}

TEST_P(BrowserConformance, PropertyStoreKeepsTypesAndExactNames) {
  ComPtr<IWebBrowser2> browser = Open();
  ASSERT_TRUE(browser);
  // A text property and, below, an integer property are stored under names with mixed case.
  ASSERT_EQ(browser->PutProperty(BString(u"Pellix_Win_ID").get(), Variant::Text(u"PXID_0000002A").raw()),
            S_OK);
  ASSERT_EQ(browser->PutProperty(BString(u"Pellix_NavAction").get(), Variant::Int(2).raw()), S_OK);
  Variant value;
  ASSERT_EQ(browser->GetProperty(BString(u"Pellix_Win_ID").get(), value.Put()), S_OK);
  EXPECT_EQ(value.StringValue(), u"PXID_0000002A");
  ASSERT_EQ(browser->GetProperty(BString(u"Pellix_NavAction").get(), value.Put()), S_OK);
  // The integer comes back as VT_I4: the store keeps the VARIANT's type.
  EXPECT_EQ(value.type(), VT_I4);
  // Names are matched exactly: the same name in lower case finds nothing, which is S_OK with
  // VT_EMPTY, not an error.
  ASSERT_EQ(browser->GetProperty(BString(u"pellix_win_id").get(), value.Put()), S_OK);
  EXPECT_EQ(value.type(), VT_EMPTY);
  // Properties outlive navigations.
  ASSERT_EQ(driver_->NavigateAndWait(browser.get(), std::u16string(kSite) + u"/index.html"), S_OK);
  ASSERT_EQ(browser->GetProperty(BString(u"Pellix_NavAction").get(), value.Put()), S_OK);
  EXPECT_EQ(value.raw().lVal, 2);
}

TEST_P(BrowserConformance, UserSubmitFiresTheEventThenNavigatesScriptSubmitDoesNot) {
  ComPtr<IWebBrowser2> browser = Open(u"/login.html");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLElement> form = ById(Document(browser.get()).get(), u"login");
  ASSERT_TRUE(form);
  Recorder recorder;
  bool cancel = false;
  ComPtr<IHTMLElement> source;
  // The sink records the submit event, notes its source element and, when cancel is set, cancels
  // through the event object's returnValue.
  auto sink = recorder.Sink(
      DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT},
      [&](DISPID, DISPPARAMS* params, VARIANT* result) {
        auto event = ComPtr<IDispatch>(platform::com::Argument(params, 0)->pdispVal).As<IHTMLEventObj>();
        event->get_srcElement(source.Put());
        if (cancel) event->put_returnValue(Variant::Bool(false).raw());
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_FALSE;  // the answer does not stop it
      });
  Advise(form.get(), DIID_HTMLFormElementEvents2, sink.get());

  // A cancelled user submit still fires the event once but leaves the page where it was.
  cancel = true;
  ASSERT_EQ(driver_->SubmitByUser(browser.get(), form.get()), S_OK);
  EXPECT_EQ(recorder.Seen().size(), 1u);
  EXPECT_TRUE(platform::com::IsSameObject(source.get(), form.get()));
  EXPECT_EQ(Location(browser.get()), u"http://site.test/login.html");

  cancel = false;
  // Let through, the same submit fires a second event and navigates to welcome.html.
  ASSERT_EQ(driver_->SubmitByUser(browser.get(), form.get()), S_OK);
  EXPECT_EQ(recorder.Seen().size(), 2u);
  EXPECT_EQ(Location(browser.get()), u"http://site.test/welcome.html");

  // A fresh login page has fresh elements, so the same sink is advised again on its form.
  ASSERT_EQ(driver_->NavigateAndWait(browser.get(), std::u16string(kSite) + u"/login.html"), S_OK);
  ComPtr<IHTMLElement> fresh = ById(Document(browser.get()).get(), u"login");
  ASSERT_TRUE(fresh);
  Advise(fresh.get(), DIID_HTMLFormElementEvents2, sink.get());
  // A submit from script fires no event (the count stays 2) but still navigates.
  ASSERT_EQ(fresh.As<IHTMLFormElement>()->submit(), S_OK);
  // submit() returns before the navigation ends; Settle waits for it, so the location below is
  // final.
  ASSERT_EQ(driver_->Settle(browser.get()), S_OK);
  EXPECT_EQ(recorder.Seen().size(), 2u);
  EXPECT_EQ(Location(browser.get()), u"http://site.test/welcome.html");
  // The old page's elements are gone with it.
  Variant value;
  // The first page's form is gone with its page, so reading its id fails.
  EXPECT_EQ(form->getAttribute(BString(u"id").get(), 0, value.Put()), E_FAIL);
}

TEST_P(BrowserConformance, RightClickAndTyping) {
  ComPtr<IWebBrowser2> browser = Open(u"/login.html");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ComPtr<IHTMLElement> pass = ById(document.get(), u"pass");
  ASSERT_TRUE(pass);
  Recorder recorder;
  ComPtr<IHTMLElement> source;
  // The sink listens to the password field's text-input events for the context menu only.
  auto sink = recorder.Sink(DIID_HTMLInputTextElementEvents2, {DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU},
                            [&](DISPID, DISPPARAMS* params, VARIANT*) {
                              ComPtr<IDispatch>(platform::com::Argument(params, 0)->pdispVal)
                                  .As<IHTMLEventObj>()
                                  ->get_srcElement(source.Put());
                            });
  Advise(pass.get(), DIID_HTMLInputTextElementEvents2, sink.get());

  // TypeInto returns once the value has landed in the field.
  ASSERT_EQ(driver_->TypeInto(browser.get(), pass.get(), u"typed"), S_OK);
  EXPECT_EQ(Value(pass.get()), u"typed");
  ASSERT_EQ(driver_->RightClick(browser.get(), pass.get()), S_OK);
  ASSERT_EQ(recorder.Seen().size(), 1u);
  // The context-menu event also comes on the browser's thread.
  EXPECT_NE(recorder.Seen()[0].thread, std::this_thread::get_id());
  EXPECT_TRUE(platform::com::IsSameObject(source.get(), pass.get()));
  // The user field has no sink, so a right click there adds nothing.
  ASSERT_EQ(driver_->RightClick(browser.get(), ById(document.get(), u"user").get()), S_OK);
  EXPECT_EQ(recorder.Seen().size(), 1u);
  // A connection point for another element's events is not offered.
  ComPtr<IConnectionPoint> point;
  // The input only offers its own event interface: asking it for form events gives
  // CONNECT_E_NOCONNECTION.
  EXPECT_EQ(
      pass.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_HTMLFormElementEvents2, point.Put()),
      CONNECT_E_NOCONNECTION);
}

TEST_P(BrowserConformance, FramesLoadBeforeThePageCompletesEachWithItsOwnObjectAndEvents) {
  ComPtr<IWebBrowser2> browser = Open();
  ASSERT_TRUE(browser);
  std::mutex lock;
  std::vector<ComPtr<IDispatch>> sources;
  Recorder recorder;
  auto sink = recorder.Sink(DIID_DWebBrowserEvents2,
                            {DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE},
                            [&](DISPID, DISPPARAMS* params, VARIANT*) {
                              std::lock_guard guard(lock);
                              // The sources are filled in the same sink call that records each
                              // event, so an index into one names the same event in the other.
                              sources.emplace_back(platform::com::Argument(params, 0)->pdispVal);
                            });
  Advise(browser.get(), DIID_DWebBrowserEvents2, sink.get());
  ASSERT_EQ(driver_->NavigateAndWait(browser.get(), std::u16string(kSite) + u"/framed.html"), S_OK);

  const std::u16string page = u"http://site.test/framed.html";
  std::vector<Recorded> seen = recorder.Seen();
  // Nine events: three for the page and three for each of its two frames.
  ASSERT_EQ(seen.size(), 9u);
  // The page's navigation opens and its DocumentComplete closes the sequence; each
  // frame's events come in order, naming the frame's own object.
  EXPECT_EQ(seen[0].id, DISPID_BEFORENAVIGATE2);
  EXPECT_EQ(seen[1].id, DISPID_NAVIGATECOMPLETE2);
  EXPECT_EQ(seen[8].id, DISPID_DOCUMENTCOMPLETE);
  // Positions 0, 1 and 8 belong to the page, each naming the browser itself.
  for (std::size_t i : {0u, 1u, 8u}) {
    EXPECT_EQ(seen[i].text, page);
    EXPECT_TRUE(platform::com::IsSameObject(sources[i].get(), browser.get()));
  }
  // Only the in-process order is fixed; Chromium may interleave the two frames, so the loop below
  // checks each frame's own order instead.
  if (GetParam() == Backend::kInProcess) {
    // The in-process browser loads one frame after the other.
    std::vector<std::u16string> order;
    for (const Recorded& each : seen) order.push_back(each.text);
    const std::u16string login = u"http://site.test/login.html";
    const std::u16string index = u"http://site.test/index.html";
    EXPECT_EQ(order,
              (std::vector<std::u16string>{page, page, login, login, login, index, index, index, page}));
  }
  for (const std::u16string frameUrl : {u"http://site.test/login.html", u"http://site.test/index.html"}) {
    SCOPED_TRACE(Narrow(frameUrl));
    std::vector<std::size_t> at;
    // Positions 2 to 7 are the frames' events; each frame must hold exactly three of them.
    for (std::size_t i = 2; i < 8; ++i) {
      if (seen[i].text == frameUrl) at.push_back(i);
    }
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(seen[at[0]].id, DISPID_BEFORENAVIGATE2);
    EXPECT_EQ(seen[at[1]].id, DISPID_NAVIGATECOMPLETE2);
    EXPECT_EQ(seen[at[2]].id, DISPID_DOCUMENTCOMPLETE);
    for (std::size_t i : at) {
      // A frame's three events all name one object, never the browser.
      EXPECT_TRUE(platform::com::IsSameObject(sources[i].get(), sources[at[0]].get()));
      EXPECT_FALSE(platform::com::IsSameObject(sources[i].get(), browser.get()));
    }
    ComPtr<IWebBrowser2> frame = sources[at[0]].As<IWebBrowser2>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(Location(frame.get()), frameUrl);
  }
  // Each frame holds its own document; the page's collections do not reach into them.
  ComPtr<IWebBrowser2> login =
      sources[std::find_if(seen.begin(), seen.end(),
                           [](const Recorded& each) { return each.text == u"http://site.test/login.html"; }) -
              seen.begin()]
          .As<IWebBrowser2>();
  // The login frame is the source of the first event naming login.html; its document holds the
  // login form, while the page's document holds outer and not login.
  EXPECT_TRUE(ById(Document(login.get()).get(), u"login"));
  EXPECT_FALSE(ById(Document(browser.get()).get(), u"login"));
  EXPECT_TRUE(ById(Document(browser.get()).get(), u"outer"));
  EXPECT_EQ(Location(browser.get()), page);
}

}  // namespace

}  // namespace browser_conformance_test
