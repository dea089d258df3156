/*
 * Provides the two drivers the browser conformance tests run against, the in-process model browser
 * and a Chromium browser driven by protocol commands, behind one Driver interface that Driver::For
 * picks. DocumentConformance::SetUp opens a window through the chosen driver and routes page
 * loads: each HTML text is added to the shared TestPages, the window navigates to it, and its
 * document goes to the test. TearDown undoes this in reverse. The Chromium driver acts as the user
 * through page scripts and mouse and key events, then waits for the page's report count to rise
 * and the window to settle. Recorder gathers event calls from any thread under a lock.
 */
#include "backends.h"

#include <thread>

#include "common/test_env.h"
#include "platform/browser/chromium_browser.h"
#include "platform/browser/in_process_browser.h"
#include "platform/com/class_table.h"

namespace browser_test {

using platform::browser::ChromiumBrowser;
using platform::browser::InProcessBrowser;
using platform::com::BString;

// Names each parameterised instance, so test names end in InProcess or Chromium.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kInProcess ? "InProcess" : "Chromium";
}

TestPages::TestPages() : folder_(pellix_test::Fixture("browser")) {}

std::optional<std::string> TestPages::Load(const std::u16string& url) {
  // Texts added by a test win over the fixture folder's file for the same URL.
  std::optional<std::string> text = texts_.Load(url);
  return text ? text : folder_.Load(url);
}

std::optional<std::u16string> TestPages::RedirectOf(const std::u16string& url) {
  // Redirects come only from the added texts, never from the folder.
  return texts_.RedirectOf(url);
}

namespace {

class InProcessDriver : public Driver {
 public:
  // The in-process browser is a single instance, so these pages serve every window it opens until
  // they are replaced.
  explicit InProcessDriver(std::shared_ptr<TestPages> pages) { InProcessBrowser::Instance().SetPages(pages); }
  ComPtr<IWebBrowser2> Open() override { return InProcessBrowser::Instance().OpenWindow(); }
  HRESULT NavigateAndWait(IWebBrowser2* browser, const std::u16string& url) override {
    return platform::browser::NavigateAndWait(browser, url);
  }
  HRESULT TypeInto(IWebBrowser2* browser, IHTMLElement* field, const std::u16string& text) override {
    return platform::browser::TypeInto(browser, field, text);
  }
  HRESULT SubmitByUser(IWebBrowser2* browser, IHTMLElement* form) override {
    return platform::browser::SubmitByUser(browser, form);
  }
  // The model has no keys: Enter's submit is the person's submit of the field's form.
  HRESULT PressEnter(IWebBrowser2* browser, IHTMLElement* field) override {
    ComPtr<IHTMLFormElement> form;
    ComPtr<IHTMLInputElement> input = ComPtr<IHTMLElement>(field).As<IHTMLInputElement>();
    // Fails with E_INVALIDARG when the element is not an input or has no form.
    if (!input || FAILED(input->get_form(form.Put())) || !form) return E_INVALIDARG;
    return SubmitByUser(browser, form.As<IHTMLElement>().get());
  }
  HRESULT RightClick(IWebBrowser2* browser, IHTMLElement* element) override {
    return platform::browser::RightClick(browser, element);
  }
  HRESULT SetMinimised(IWebBrowser2* browser, bool minimised) override {
    return minimised ? platform::browser::Minimise(browser) : platform::browser::Restore(browser);
  }
  HRESULT Settle(IWebBrowser2* browser) override { return platform::browser::WaitIdle(browser); }
  void CloseAll() override { InProcessBrowser::Instance().CloseAll(); }
};

// Enter pressed in the element that has the focus, as the user presses it: a key down
// with its text is the keydown and the keypress that submits.
bool ChromiumEnter(IWebBrowser2* browser) {
  // Sends a key down and then a key up. Only the down carries the carriage-return text, so the
  // page also sees a keypress.
  for (const char* type : {"keyDown", "keyUp"}) {
    platform::browser::Json key{
        {"type", type}, {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}};
    if (std::string(type) == "keyDown") key["text"] = key["unmodifiedText"] = "\r";
    if (!ChromiumBrowser::Instance().Command(browser, "Input.dispatchKeyEvent", key)) return false;
  }
  return true;
}

// The user stands behind page scripts run in the page's own world.
class ChromiumDriver : public Driver {
 public:
  explicit ChromiumDriver(std::shared_ptr<TestPages> pages) {
    ChromiumBrowser::Instance().Configure(platform::browser::ChromiumBrowser::Options(false));
    ChromiumBrowser::Instance().SetPages(pages);
  }
  ComPtr<IWebBrowser2> Open() override { return ChromiumBrowser::Instance().OpenWindow(); }
  HRESULT NavigateAndWait(IWebBrowser2* browser, const std::u16string& url) override {
    platform::com::Variant address = platform::com::Variant::Text(url);
    // A navigation failure is returned as it is; otherwise the driver waits for the window to
    // settle.
    HRESULT hr = browser->Navigate2(address.get(), nullptr, nullptr, nullptr, nullptr);
    return FAILED(hr) ? hr : Settle(browser);
  }
  HRESULT TypeInto(IWebBrowser2* browser, IHTMLElement* field, const std::u16string& text) override {
    // The script sets the value directly and fires a bubbling input event, as typing would. The
    // text goes in through Quoted, so quotes and backslashes stay inside the string literal.
    if (!Run(browser, "const e = " + Find(browser, field) + "; e.focus(); e.value = " + Quoted(text) +
                          "; e.dispatchEvent(new Event('input', {bubbles: true}));")) {
      return E_FAIL;
    }
    // The page side reads a page through its document, which brings it up to date.
    return Document(browser) ? S_OK : E_FAIL;
  }
  HRESULT SubmitByUser(IWebBrowser2* browser, IHTMLElement* form) override {
    const std::string found = Find(browser, form);
    const std::string button =
        "Array.from(" + found + ".elements).find(e => e.type === 'submit' || e.type === 'image')";
    // '!!' turns the button found, or undefined, into true or false, and a script that fails
    // compares unequal to true as well. With a submit or image button the form is clicked through
    // it; otherwise Enter is pressed in the form's first element.
    if (ChromiumPageScript(browser, "!!" + button) == platform::browser::Json(true)) {
      return Report(browser, [&] { return ChromiumClick(browser, button, "left"); });
    }
    return Enter(browser, found + ".elements[0]");
  }
  HRESULT PressEnter(IWebBrowser2* browser, IHTMLElement* field) override {
    return Enter(browser, Find(browser, field));
  }
  HRESULT RightClick(IWebBrowser2* browser, IHTMLElement* element) override {
    return Report(browser, [&] { return ChromiumClick(browser, Find(browser, element), "right"); });
  }
  // The page reports that it is no longer seen, or seen again.
  HRESULT SetMinimised(IWebBrowser2* browser, bool minimised) override {
    return Report(browser, [&] {
      return SetChromiumWindow(browser, {{"windowState", minimised ? "minimized" : "normal"}});
    });
  }
  void CloseAll() override { ChromiumBrowser::Instance().Shutdown(); }

 private:
  static std::string Quoted(const std::u16string& text) {
    // The JSON dump of the text is a quoted, escaped string, which is also a valid script string
    // literal.
    return platform::browser::Json(Narrow(text)).dump();
  }
  // The page's element that the model's element stands for, by its place among the
  // document's elements (which the model keeps in the page's order).
  static std::string Find(IWebBrowser2* browser, IHTMLElement* element) {
    ComPtr<IDispatch> document;
    ComPtr<IHTMLElementCollection> all;
    if (!element || FAILED(browser->get_Document(document.Put())) || !document ||
        FAILED(document.As<IHTMLDocument2>()->get_all(all.Put()))) {
      return "null";
    }
    // Index i in the model's all collection is index i of getElementsByTagName('*') in the page.
    // An element not found, or a missing document, gives the expression null, and a script that
    // uses it then fails.
    for (LONG i = 0; i < Length(all.get()); ++i) {
      if (platform::com::IsSameObject(Item(all.get(), i).get(), element)) {
        return "document.getElementsByTagName('*')[" + std::to_string(i) + "]";
      }
    }
    return "null";
  }
  // Runs a script in the page; false when it could not run or threw.
  static bool Run(IWebBrowser2* browser, const std::string& script) {
    // The wrapper returns true only if every statement ran, so a thrown error or a failed
    // evaluation compares unequal to true.
    return ChromiumPageScript(browser, "(() => { " + script + "; return true; })()") ==
           platform::browser::Json(true);
  }
  // A click in the field (an element's script expression), then Enter.
  HRESULT Enter(IWebBrowser2* browser, const std::string& field) {
    // The click and Enter must both succeed before the report is awaited, and && stops at the
    // first failure.
    return Report(browser, [&] { return ChromiumClick(browser, field, "left") && ChromiumEnter(browser); });
  }
  // Does what makes the page report, waits for the report to be handled and for what
  // it started.
  HRESULT Report(IWebBrowser2* browser, const std::function<bool()>& action) {
    using Counted = ChromiumBrowser::Counted;
    // The count is read before the action, so a report that comes back fast is still seen: the
    // wait is for the count to reach reports + 1.
    int reports = ChromiumBrowser::Instance().Count(browser, Counted::kReports);
    // A negative count or a failed action both give E_INVALIDARG, and then no wait is made.
    if (reports < 0 || !action()) return E_INVALIDARG;
    if (!ChromiumBrowser::Instance().WaitFor(browser, Counted::kReports, reports + 1)) return E_FAIL;
    return Settle(browser);
  }
  // Waits until the window is no longer busy and has no work left.
  HRESULT Settle(IWebBrowser2* browser) override {
    // 3000 polls 10 ms apart give up after about 30 seconds of busy.
    for (int i = 0; i < 3000; ++i) {
      VARIANT_BOOL busy = VARIANT_TRUE;
      HRESULT hr = browser->get_Busy(&busy);
      if (FAILED(hr)) return hr;
      // Once the window is no longer busy, WaitIdle must also return before it counts as settled.
      if (busy == VARIANT_FALSE) return platform::browser::WaitIdle(browser);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return E_FAIL;
  }
};

}  // namespace

bool ChromiumClick(IWebBrowser2* browser, const std::string& element, const char* button) {
  // The script gives the centre of the element's bounding box in viewport coordinates, as [x, y].
  return ChromiumClickAt(browser,
                         "(() => { const r = " + element +
                             ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()",
                         button);
}

bool ChromiumClickAt(IWebBrowser2* browser, const std::string& placeScript, const char* button) {
  std::optional<platform::browser::Json> place = ChromiumPageScript(browser, placeScript);
  // Anything but a two-element array, including the result of a null element, fails before any
  // mouse event is sent.
  if (!place || !place->is_array() || place->size() != 2) return false;
  // A press and a release at the same point make one click.
  for (const char* type : {"mousePressed", "mouseReleased"}) {
    if (!ChromiumBrowser::Instance().Command(browser, "Input.dispatchMouseEvent",
                                             {{"type", type},
                                              {"x", (*place)[0]},
                                              {"y", (*place)[1]},
                                              {"button", button},
                                              {"clickCount", 1}})) {
      return false;
    }
  }
  return true;
}

std::optional<platform::browser::Json> ChromiumPageScript(IWebBrowser2* browser, const std::string& script) {
  std::optional<platform::browser::Json> answer = ChromiumBrowser::Instance().Command(
      browser, "Runtime.evaluate", {{"expression", script}, {"returnByValue", true}});
  if (!answer || !answer->contains("result")) return std::nullopt;
  // A result that carries no value gives a null Json. Only a failed command or a missing result
  // gives nullopt.
  return (*answer)["result"].value("value", platform::browser::Json());
}

platform::browser::Json ChromiumWindow(IWebBrowser2* browser) {
  std::optional<platform::browser::Json> answer = ChromiumBrowser::Instance().Command(
      browser, "Browser.getWindowForTarget", platform::browser::Json::object());
  // A failed command gives a null Json rather than an error.
  return answer ? answer->value("bounds", platform::browser::Json()) : platform::browser::Json();
}

bool SetChromiumWindow(IWebBrowser2* browser, const platform::browser::Json& bounds) {
  std::optional<platform::browser::Json> window = ChromiumBrowser::Instance().Command(
      browser, "Browser.getWindowForTarget", platform::browser::Json::object());
  // The window is looked up first; a missing window id is sent as -1.
  return window && ChromiumBrowser::Instance().Command(
                       browser, "Browser.setWindowBounds",
                       {{"windowId", window->value("windowId", -1)}, {"bounds", bounds}});
}

std::unique_ptr<Driver> Driver::For(Backend backend, std::shared_ptr<TestPages> pages) {
  // Any backend other than kInProcess gets the Chromium driver.
  if (backend == Backend::kInProcess) return std::make_unique<InProcessDriver>(std::move(pages));
  return std::make_unique<ChromiumDriver>(std::move(pages));
}

void DocumentConformance::SetUp() {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  // The in-process browser is installed for both backends.
  ASSERT_TRUE(SUCCEEDED(InProcessBrowser::Instance().Install()));
  pages_ = std::make_shared<TestPages>();
  driver_ = Driver::For(GetParam(), pages_);
  window_ = driver_->Open();
  ASSERT_TRUE(window_);
  // Each load adds the HTML under its URL before navigating, so the driver's pages serve it. The
  // document is then cast to the model's HtmlDocument type for the test.
  LoadThrough([this](const std::string& html, const std::u16string& url) {
    pages_->texts().Add(url, html);
    EXPECT_EQ(driver_->NavigateAndWait(window_.get(), url), S_OK);
    ComPtr<IDispatch> document;
    EXPECT_EQ(window_->get_Document(document.Put()), S_OK);
    auto page = document.As<IHTMLDocument2>();
    return ComPtr<platform::browser::HtmlDocument>(static_cast<platform::browser::HtmlDocument*>(page.get()));
  });
}

void DocumentConformance::TearDown() {
  // The loader captures this fixture, so it is cleared first. The window is released next, before
  // the browsers close.
  LoadThrough({});
  window_ = {};
  driver_->CloseAll();
  InProcessBrowser::Instance().CloseAll();
  // Balances the CoInitializeEx in SetUp.
  CoUninitialize();
}

ComPtr<platform::com::DispatchObject> Recorder::Sink(
    REFIID events, std::vector<DISPID> ids, std::function<void(DISPID, DISPPARAMS*, VARIANT*)> also) {
  // The sink answers only for the given events interface, with one member per id. Each call is
  // recorded first and then passed on to also, if one was given.
  auto sink = platform::com::MakeComObject<platform::com::DispatchObject>(std::initializer_list<IID>{events});
  for (DISPID id : ids) {
    sink->AddMember(u"", id, [this, id, also](WORD, DISPPARAMS* params, VARIANT* result) {
      Recorded entry{id, {}, std::this_thread::get_id()};
      // The first argument that is a string, or a by-reference variant that converts to one,
      // becomes the entry's text and ends the scan. Otherwise the first 32-bit integer is kept as
      // text, and a later string still replaces it.
      for (UINT i = 0; i < params->cArgs; ++i) {
        VARIANT* arg = platform::com::Argument(params, i);
        Variant text;
        if ((arg->vt == (VT_BYREF | VT_VARIANT) || arg->vt == VT_BSTR) &&
            SUCCEEDED(VariantChangeType(text.get(), arg, 0, VT_BSTR))) {
          entry.text = text.StringValue();
          break;
        }
        if (arg->vt == VT_I4 && entry.text.empty()) entry.text = Variant::CopyOf(*arg).AsText();
      }
      {
        // Sinks can be called from several threads, so seen_ is only touched under lock_.
        std::lock_guard guard(lock_);
        seen_.push_back(entry);
      }
      if (also) also(id, params, result);
      return S_OK;
    });
  }
  return sink;
}

std::vector<Recorded> Recorder::Seen() {
  std::lock_guard guard(lock_);
  // Returns a copy, so the caller can read it while more events arrive.
  return seen_;
}

std::vector<DISPID> Recorder::Ids() {
  std::vector<DISPID> ids;
  for (const Recorded& each : Seen()) ids.push_back(each.id);
  return ids;
}

DWORD Advise(IUnknown* source, REFIID events, IUnknown* sink) {
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(events, point.Put()), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
  // The cookie names the connection for a later Unadvise; it stays 0 when Advise does not set it.
  return cookie;
}

HWND FrameWindow(IWebBrowser2* browser) {
  SHANDLE_PTR handle = 0;
  EXPECT_EQ(browser->get_HWND(&handle), S_OK);
  // get_HWND gives the window as an integer, which is turned back into a window handle.
  return static_cast<HWND>(handle);
}

ComPtr<IHTMLDocument3> Document(IWebBrowser2* browser) {
  ComPtr<IDispatch> document;
  EXPECT_EQ(browser->get_Document(document.Put()), S_OK);
  return document.As<IHTMLDocument3>();
}

std::u16string Location(IWebBrowser2* browser) {
  BString url;
  EXPECT_EQ(browser->get_LocationURL(url.Put()), S_OK);
  return url.Text();
}

}  // namespace browser_test
