/*
 * Tests that drive the in-process browser singleton through its window, event, service and action
 * calls, and check the results against Win32 window state and recorded COM events. Each test runs
 * inside a fixture. SetUp joins a multithreaded COM apartment, installs the browser and serves the
 * test pages. TearDown closes every window before leaving the apartment. Open gives each test a
 * new window and, when given a path, navigates it to that page on kSite and waits for the load
 * before returning.
 */
#include "platform/browser/in_process_browser.h"

#include <gtest/gtest.h>

#include <thread>

#include "backends.h"
#include "platform/com/class_table.h"
#include "platform/win/window.h"

namespace in_process_browser_test {

namespace {

using namespace browser_test;
using platform::browser::InProcessBrowser;
using platform::com::BString;

constexpr char16_t kSite[] = u"http://site.test";

class InProcessBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Install comes after CoInitializeEx, and SetPages after Install, so the browser has pages to
    // serve before any window opens.
    ASSERT_TRUE(SUCCEEDED(InProcessBrowser::Instance().Install()));
    InProcessBrowser::Instance().SetPages(std::make_shared<TestPages>());
  }
  void TearDown() override {
    // CloseAll runs before CoUninitialize so the windows' COM objects are released while the
    // apartment still exists.
    InProcessBrowser::Instance().CloseAll();
    CoUninitialize();
  }

  // An empty path leaves the window unnavigated. EXPECT rather than ASSERT is used here because
  // gtest's ASSERT macros only compile in functions returning void.
  ComPtr<IWebBrowser2> Open(const std::u16string& path = u"") {
    ComPtr<IWebBrowser2> browser = InProcessBrowser::Instance().OpenWindow();
    EXPECT_TRUE(browser);
    if (!path.empty()) {
      EXPECT_EQ(platform::browser::NavigateAndWait(browser.get(), kSite + path), S_OK);
    }
    return browser;
  }
};

TEST_F(InProcessBrowserTest, FrameWindowMinimiseAndRestore) {
  ComPtr<IWebBrowser2> browser = Open(u"/index.html");
  SHANDLE_PTR handle = 0;
  ASSERT_EQ(browser->get_HWND(&handle), S_OK);
  HWND frame = static_cast<HWND>(handle);
  EXPECT_TRUE(IsWindow(frame));
  Recorder recorder;
  // Only window-state changes are recorded, so the count below reflects the three calls that
  // follow.
  auto sink = recorder.Sink(DIID_DWebBrowserEvents2, {DISPID_WINDOWSTATECHANGED});
  Advise(browser.get(), DIID_DWebBrowserEvents2, sink.get());

  ASSERT_EQ(platform::browser::Minimise(browser.get()), S_OK);
  EXPECT_TRUE(IsIconic(frame));
  ASSERT_EQ(platform::browser::ShowTab(browser.get(), true), S_OK);
  // ShowTab still raises a state event but leaves the frame iconic. That gives three recorded
  // events, one for each of Minimise, ShowTab and Restore.
  EXPECT_TRUE(IsIconic(frame));  // a tab shown in a minimised window
  ASSERT_EQ(platform::browser::Restore(browser.get()), S_OK);
  EXPECT_FALSE(IsIconic(frame));
  std::vector<Recorded> seen = recorder.Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].text, u"0");
  EXPECT_EQ(seen[1].text, u"3");
  EXPECT_EQ(seen[2].text, u"3");
  ASSERT_EQ(browser->Quit(), S_OK);
  // Quit destroys the frame window itself, not just the tab.
  EXPECT_FALSE(IsWindow(frame));
}

TEST_F(InProcessBrowserTest, RightClickTellsWhetherTheBrowsersMenuOpens) {
  ComPtr<IWebBrowser2> browser = Open(u"/login.html");
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ComPtr<IHTMLElement> pass = ById(document.get(), u"pass");
  Recorder recorder;
  auto sink = recorder.Sink(DIID_HTMLInputTextElementEvents2, {DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU},
                            [&](DISPID, DISPPARAMS*, VARIANT* result) {
                              result->vt = VT_BOOL;
                              result->boolVal = VARIANT_FALSE;
                            });
  Advise(pass.get(), DIID_HTMLInputTextElementEvents2, sink.get());
  bool browserMenu = true;
  ASSERT_EQ(platform::browser::RightClick(browser.get(), pass.get(), &browserMenu), S_OK);
  EXPECT_FALSE(browserMenu);
  // Elements without sinks open the browser's menu.
  ASSERT_EQ(platform::browser::RightClick(browser.get(), ById(document.get(), u"user").get(), &browserMenu),
            S_OK);
  EXPECT_TRUE(browserMenu);
}

TEST_F(InProcessBrowserTest, BusyWhileLoadingIsHeld) {
  ComPtr<IWebBrowser2> browser = Open();
  // While held, Busy stays true even after NavigateAndWait has finished the load. Releasing the
  // hold clears it.
  ASSERT_EQ(platform::browser::HoldBusy(browser.get(), true), S_OK);
  ASSERT_EQ(platform::browser::NavigateAndWait(browser.get(), std::u16string(kSite) + u"/index.html"), S_OK);
  VARIANT_BOOL busy = VARIANT_FALSE;
  ASSERT_EQ(browser->get_Busy(&busy), S_OK);
  EXPECT_EQ(busy, VARIANT_TRUE);
  ASSERT_EQ(platform::browser::HoldBusy(browser.get(), false), S_OK);
  ASSERT_EQ(browser->get_Busy(&busy), S_OK);
  EXPECT_EQ(busy, VARIANT_FALSE);
}

TEST_F(InProcessBrowserTest, ServicesGiveTheTabsWindowAndTellFolderWindows) {
  struct Case {
    const char* what;
    bool folder;
  } cases[] = {{"web browser window", false}, {"folder window", true}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    platform::browser::WindowOptions options;
    options.folder = each.folder;
    ComPtr<IWebBrowser2> browser = InProcessBrowser::Instance().OpenWindow(options);
    ASSERT_TRUE(browser);
    ComPtr<IServiceProvider> services = browser.As<IServiceProvider>();
    ASSERT_TRUE(services);
    ComPtr<IOleWindow> tab;
    ASSERT_EQ(services->QueryService(SID_SShellBrowser, IID_IOleWindow, tab.PutVoid()), S_OK);
    HWND tabWindow = 0;
    ASSERT_EQ(tab->GetWindow(&tabWindow), S_OK);
    SHANDLE_PTR frame = 0;
    ASSERT_EQ(browser->get_HWND(&frame), S_OK);
    // The tab's window is a child of the frame whose handle get_HWND returns.
    EXPECT_EQ(GetParent(tabWindow), static_cast<HWND>(frame));
    EXPECT_TRUE(IsWindowVisible(tabWindow));
    ASSERT_EQ(platform::browser::ShowTab(browser.get(), false), S_OK);
    EXPECT_FALSE(IsWindowVisible(tabWindow));

    ComPtr<IShellBrowser> shell;
    ASSERT_EQ(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, shell.PutVoid()), S_OK);
    ComPtr<IShellView> view;
    ASSERT_EQ(shell->QueryActiveShellView(view.Put()), S_OK);
    // The active shell view exposes IFolderView only in a folder window.
    EXPECT_EQ(static_cast<bool>(view.As<IFolderView>()), each.folder);
    ComPtr<IUnknown> none;
    // IWebBrowser2 is not offered as a service, and the query fails with E_FAIL.
    EXPECT_EQ(services->QueryService(IID_IWebBrowser2, IID_IUnknown, none.PutVoid()), E_FAIL);
    ASSERT_EQ(browser->Quit(), S_OK);
    // After Quit, the provider still held here answers RPC_E_DISCONNECTED instead of a service.
    EXPECT_EQ(services->QueryService(SID_SShellBrowser, IID_IOleWindow, tab.PutVoid()), RPC_E_DISCONNECTED);
  }
}

TEST_F(InProcessBrowserTest, ActionsRefuseForeignObjects) {
  ComPtr<IWebBrowser2> browser = Open(u"/login.html");
  // This document comes from the in-process parser, not from any browser window.
  auto document = Load("<form id=f></form>");
  EXPECT_EQ(platform::browser::SubmitByUser(browser.get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(platform::browser::RightClick(browser.get(), nullptr), E_INVALIDARG);
  ComPtr<IWebBrowser2> closed = Open();
  closed->Quit();
  // The form belongs to a document that no browser loaded, and the browser has already quit, so
  // the call refuses it.
  EXPECT_EQ(platform::browser::SubmitByUser(closed.get(), ById(document.get(), u"f").get()), E_INVALIDARG);
}

}  // namespace

}  // namespace in_process_browser_test
