/*
 * Keeps the process-wide list of in-process browser windows, each filed under a cookie, behind one
 * lock, and offers that list to COM clients as the shell's window collection registered for
 * CLSID_ShellWindows. OpenWindow starts a window and adds it, firing WindowRegistered. The
 * window's close handler or CloseAll removes it and fires WindowRevoked with the same cookie. The
 * free functions at the end drive one open window by running an action on that window's thread and
 * waiting for it, so typing, right clicks, submits and window-state changes happen in the window's
 * own order.
 */
#include "platform/browser/in_process_browser.h"

#include "platform/base/thread_annotations.h"
#include "platform/browser/html_element.h"
#include "platform/com/class_table.h"
#include "platform/win/window.h"

namespace platform::browser {

using platform::com::ComPtr;
using platform::com::MakeComObject;

namespace {

// The collection of open browser windows, as the shell offers it.
class ShellWindows : public ModelObject<IShellWindows, IConnectionPointContainer> {
 public:
  HRESULT get_Count(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<LONG>(InProcessBrowser::Instance().WindowCount());
    return S_OK;
  }
  HRESULT Item(VARIANT index, IDispatch** folder) override {
    if (folder == nullptr) return E_POINTER;
    *folder = nullptr;
    platform::com::Variant position;
    // The index is converted to a 32-bit integer, so text such as "1" reads as position 1; a value
    // that does not convert answers E_INVALIDARG.
    if (FAILED(VariantChangeType(position.get(), &index, 0, VT_I4))) return E_INVALIDARG;
    const LONG at = position.raw().lVal;
    // A negative position, or one past the end (3 when two windows are open), answers S_FALSE with
    // a null folder.
    ComPtr<WebBrowser> window =
        at < 0 ? nullptr : InProcessBrowser::Instance().WindowAt(static_cast<std::size_t>(at));
    if (!window) return S_FALSE;
    *folder = static_cast<IWebBrowser2*>(window.get());
    (*folder)->AddRef();
    return S_OK;
  }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // Only the shell-window events are served; any other interface answers CONNECT_E_NOCONNECTION
    // with a null point.
    if (!(iid == DIID_DShellWindowsEvents)) return CONNECT_E_NOCONNECTION;
    return platform::com::ReturnInterface(
        ComPtr<IConnectionPoint>(InProcessBrowser::Instance().ShellEvents().get()), point);
  }
};

// The one argument is the window's cookie as VT_I4, the same value for its registration and its
// revocation.
void FireShellEvent(platform::com::ConnectionPoint& events, DISPID id, LONG cookie) {
  std::vector<VARIANT> args(1);
  VariantInit(&args[0]);
  args[0].vt = VT_I4;
  args[0].lVal = cookie;
  events.Fire(id, args);
}

// The in-process element behind an interface of it, or null.
ComPtr<HtmlElement> ElementOf(IHTMLElement* element) {
  ComPtr<IHTMLElement> own;
  // Only objects answering IID_InProcessElement are elements of this browser; any other element
  // yields null, which the callers turn into E_INVALIDARG.
  if (element == nullptr || FAILED(element->QueryInterface(IID_InProcessElement, own.PutVoid()))) return {};
  return ComPtr<HtmlElement>(static_cast<HtmlElement*>(own.get()));
}

}  // namespace

InProcessBrowser& InProcessBrowser::Instance() {
  // A function-local static is built once, on first use, even when threads race to it.
  static InProcessBrowser instance;
  return instance;
}

InProcessBrowser::InProcessBrowser()
    : pages_(std::make_shared<PageMap>()),
      shell_events_(MakeComObject<platform::com::ConnectionPoint>(DIID_DShellWindowsEvents, nullptr)) {}

HRESULT InProcessBrowser::Install() {
  const platform::MutexLock guard(lock_);
  // A nonzero class cookie means the class is already registered, so a second Install changes
  // nothing and answers S_FALSE.
  if (class_cookie_ != 0) return S_FALSE;
  auto factory = MakeComObject<platform::com::ClassFactory>(
      [] { return ComPtr<IUnknown>(static_cast<IShellWindows*>(MakeComObject<ShellWindows>().get())); });
  return CoRegisterClassObject(CLSID_ShellWindows, factory.get(), CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               REGCLS_MULTIPLEUSE, &class_cookie_);
}

void InProcessBrowser::SetPages(std::shared_ptr<PageSource> pages) {
  const platform::MutexLock guard(lock_);
  pages_ = std::move(pages);
}

ComPtr<IWebBrowser2> InProcessBrowser::OpenWindow(const WindowOptions& options) {
  std::shared_ptr<PageSource> pages;
  {
    const platform::MutexLock guard(lock_);
    // The page source is copied under the lock, so a later SetPages leaves this window's pages
    // alone; building and starting the window run outside the lock.
    pages = pages_;
  }
  auto window = MakeComObject<WebBrowser>(options, std::move(pages));
  // A window that fails to start is never listed and fires no event.
  if (!window->Start()) return {};
  IWebBrowser2* raw = window.get();
  // The handler holds a raw pointer, which CloseWindow compares against the list; it takes no
  // reference of its own.
  window->SetCloseHandler([this, raw] { CloseWindow(raw); });
  AddWindow(window);
  return ComPtr<IWebBrowser2>(window.get());
}

void InProcessBrowser::AddWindow(const ComPtr<WebBrowser>& window) {
  LONG cookie = 0;
  {
    const platform::MutexLock guard(lock_);
    // Each window gets the next cookie in turn, so cookies stay distinct while the program runs.
    cookie = next_cookie_++;
    windows_.emplace_back(cookie, window);
  }
  // The event fires after the lock is released, so a sink that calls Count or Item finds the lock
  // free and the window listed.
  FireShellEvent(*shell_events_, DISPID_WINDOWREGISTERED, cookie);
}

void InProcessBrowser::CloseWindow(IWebBrowser2* browser) {
  ComPtr<WebBrowser> closing;
  LONG cookie = 0;
  {
    const platform::MutexLock guard(lock_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (static_cast<IWebBrowser2*>(it->second.get()) == browser) {
        cookie = it->first;
        closing = std::move(it->second);
        windows_.erase(it);
        break;
      }
    }
  }
  // An unknown or already-removed window does nothing, so one window never fires two revocations.
  if (!closing) return;
  // The window leaves the list before it closes, outside the lock, so a nested CloseWindow for it
  // returns at the check above.
  closing->Close();
  FireShellEvent(*shell_events_, DISPID_WINDOWREVOKED, cookie);
}

void InProcessBrowser::CloseAll() {
  // This iterates over a snapshot, because CloseWindow erases entries from windows_.
  for (const ComPtr<WebBrowser>& window : Windows()) CloseWindow(window.get());
}

std::vector<ComPtr<WebBrowser>> InProcessBrowser::Windows() {
  const platform::MutexLock guard(lock_);
  std::vector<ComPtr<WebBrowser>> open;
  for (const auto& entry : windows_) open.push_back(entry.second);
  return open;
}

std::size_t InProcessBrowser::WindowCount() {
  const platform::MutexLock guard(lock_);
  return windows_.size();
}

ComPtr<WebBrowser> InProcessBrowser::WindowAt(std::size_t index) {
  const platform::MutexLock guard(lock_);
  // Positions follow opening order; closing a window shifts every later one down by one.
  return index < windows_.size() ? windows_[index].second : nullptr;
}

ComPtr<WebBrowser> InProcessBrowser::Find(IWebBrowser2* browser) {
  const platform::MutexLock guard(lock_);
  for (const auto& entry : windows_) {
    // IsSameObject compares the IUnknown pointers, so any interface of the window finds it.
    if (platform::com::IsSameObject(static_cast<IWebBrowser2*>(entry.second.get()), browser))
      return entry.second;
  }
  return {};
}

namespace {

// Runs Action on the window's thread and waits; E_INVALIDARG for a browser that is
// not an open window of the in-process browser.
HRESULT Act(IWebBrowser2* browser, const std::function<void(WebBrowser&)>& action) {
  ComPtr<WebBrowser> window;
  for (const ComPtr<WebBrowser>& each : InProcessBrowser::Instance().Windows()) {
    // The search runs over a snapshot, so lock_ is not held while the action runs.
    if (platform::com::IsSameObject(static_cast<IWebBrowser2*>(each.get()), browser)) window = each;
  }
  if (!window) return E_INVALIDARG;
  WebBrowser* target = window.get();
  // Passing true makes Run wait, which keeps references captured by the actions valid, such as
  // opened in RightClick.
  window->Run([target, action] { action(*target); }, true);
  return S_OK;
}

}  // namespace

HRESULT NavigateAndWait(IWebBrowser2* browser, const std::u16string& url) {
  return Act(browser, [url](WebBrowser& window) { window.NavigateFromPage(url); });
}

HRESULT TypeInto(IWebBrowser2* browser, IHTMLElement* field, const std::u16string& text) {
  ComPtr<IHTMLInputElement> input;
  if (!field || FAILED(field->QueryInterface(IID_IHTMLInputElement, input.PutVoid()))) return E_INVALIDARG;
  // put_value's own result is dropped; S_OK only says that the window was found and the value was
  // set on its thread.
  return Act(browser, [input, text](WebBrowser&) { input->put_value(platform::com::BString(text).get()); });
}

HRESULT RightClick(IWebBrowser2* browser, IHTMLElement* element, bool* browserMenu) {
  ComPtr<HtmlElement> target = ElementOf(element);
  if (!target) return E_INVALIDARG;
  bool opened = true;
  HRESULT hr = Act(browser, [target, &opened](WebBrowser&) {
    // opened keeps true if the action never ran; otherwise FireEvent decides whether the browser's
    // own menu would open.
    opened = target->FireEvent(DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU, u"contextmenu", true);
  });
  if (browserMenu) *browserMenu = opened;
  return hr;
}

HRESULT SubmitByUser(IWebBrowser2* browser, IHTMLElement* form) {
  ComPtr<HtmlElement> target = ElementOf(form);
  if (!target || !target.As<IHTMLFormElement>()) return E_INVALIDARG;
  return Act(browser, [target](WebBrowser& window) {
    // Navigation follows only when FireEvent reports that no sink cancelled the submit.
    if (target->FireEvent(DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT, u"submit", false)) {
      window.NavigateFromPage(target->SubmitTarget());
    }
  });
}

HRESULT Minimise(IWebBrowser2* browser) {
  return Act(browser, [](WebBrowser& window) {
    window.ShowFrame(SW_MINIMIZE);
    window.FireWindowState(false);
  });
}

HRESULT Restore(IWebBrowser2* browser) {
  return Act(browser, [](WebBrowser& window) {
    window.ShowFrame(SW_RESTORE);
    window.FireWindowState(true);
  });
}

HRESULT ShowTab(IWebBrowser2* browser, bool visible) {
  return Act(browser, [visible](WebBrowser& window) {
    window.ShowTabWindow(visible);
    window.FireWindowState(visible);
  });
}

HRESULT HoldBusy(IWebBrowser2* browser, bool hold) {
  return Act(browser, [hold](WebBrowser& window) { window.HoldBusy(hold); });
}

HRESULT WaitIdle(IWebBrowser2* browser) {
  // The empty action returns once the window's thread has run everything queued before it.
  return Act(browser, [](WebBrowser&) {});
}

}  // namespace platform::browser
