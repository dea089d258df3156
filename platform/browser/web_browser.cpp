/*
 * Gives the program's browser windows an IWebBrowser2 face over two backends: pages loaded in
 * process from a PageSource, or a remote browser (remote_) that reports its navigations back
 * through the Remote* calls. Each WebBrowser owns a thread with a frame window and a tab child.
 * Other threads hand that thread work through Run, which queues a task and posts kRunTasks, and
 * FrameProc finds its object through a thread-local pointer. In process, Navigation fires
 * BeforeNavigate2, NavigateComplete2 and DocumentComplete to the connection point and loads each
 * frame as a FrameBrowser in between. state_lock_ guards the document, frames, address and busy
 * state; queue_lock_ guards the task queue.
 */
#include "platform/browser/web_browser.h"

#include "platform/base/thread_annotations.h"
#include "platform/browser/html_rules.h"
#include "platform/win/display.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace platform::browser {

using platform::com::ComPtr;
using platform::com::ToText;
using platform::com::Variant;

namespace {

// Posted to the frame by Run after it queues a task. One message may run many tasks, since
// RunQueued empties the whole queue.
constexpr UINT kRunTasks = WM_APP + 0x101;
// The frame window and the remote browser's window catch up with each other.
constexpr UINT kFollow = WM_APP + 0x102;
// The remote browser hears of its window's changes from the display as the program
// does, and may answer with its old place for a moment: the two catch up again once
// the changes have stopped for this long.
constexpr UINT_PTR kSettleTimer = 1;
// In milliseconds, as SetTimer takes them. Each new change restarts the wait, since SetTimer with
// the same window and id replaces the running timer.
constexpr UINT kSettleDelay = 250;
// The tab's class takes DefWindowProcW, so only the frame's procedure handles the program's
// messages.
constexpr char16_t kFrameClass[] = u"IEFrame";
constexpr char16_t kTabClass[] = u"TabWindowClass";

// Set by ThreadMain for its own thread. The frame class is registered once for every browser, so
// FrameProc has no other way to find the object it serves.
thread_local WebBrowser* tls_window = nullptr;

// Target keeps owning its value and must outlive the event fired with it; sinks may write through
// the reference.
VARIANT ByRef(VARIANT* target) {
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = target;
  return reference;
}

// Takes no reference on Object, so the caller keeps it alive while the event is fired.
VARIANT Borrowed(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  return value;
}

VARIANT Long(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

// The active view of a window: a web page's, or a folder's (which answers IFolderView).
class PageView : public platform::com::ComObject<IShellView> {
 public:
  explicit PageView(HWND window) : window_(window) {}
  HRESULT GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return S_OK;
  }

 private:
  const HWND window_;
};

class FolderView : public platform::com::ComObject<IShellView, IFolderView> {
 public:
  explicit FolderView(HWND window) : window_(window) {}
  HRESULT GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  // A folder view with no folder flags set.
  HRESULT GetFolderFlags(DWORD* flags) override {
    if (flags == nullptr) return E_POINTER;
    *flags = 0;
    return S_OK;
  }

 private:
  const HWND window_;
};

// The shell browser of a window's tab: its window, and the view it shows.
class TabBrowser : public platform::com::ComObject<IShellBrowser> {
 public:
  TabBrowser(HWND tab, bool folder) : tab_(tab), folder_(folder) {}
  HRESULT GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = tab_;
    return S_OK;
  }
  // A new view for each call, of the kind the window's options chose; the caller gets its own
  // reference to it.
  HRESULT QueryActiveShellView(IShellView** view) override {
    if (view == nullptr) return E_POINTER;
    ComPtr<IShellView> active = folder_
                                    ? ComPtr<IShellView>(platform::com::MakeComObject<FolderView>(tab_).get())
                                    : ComPtr<IShellView>(platform::com::MakeComObject<PageView>(tab_).get());
    return platform::com::ReturnInterface(active, view);
  }

 private:
  const HWND tab_;
  const bool folder_;
};

}  // namespace

// Until Loaded, the frame reports the address it was asked for and counts as busy, since it has no
// document.
FrameBrowser::FrameBrowser(std::u16string url) : url_(std::move(url)) {}

// The frame's address becomes the document's own.
void FrameBrowser::Loaded(ComPtr<HtmlDocument> document) {
  const platform::MutexLock guard(lock_);
  url_ = document->tree()->url();
  document_ = std::move(document);
}

// A source, when set, gives the current document each time get_Document asks, replacing the one
// kept.
void FrameBrowser::SetSource(std::function<ComPtr<HtmlDocument>()> source) {
  const platform::MutexLock guard(lock_);
  source_ = std::move(source);
}

// The source is copied under the lock and called with the lock free. A null result keeps the last
// document.
HRESULT FrameBrowser::get_Document(IDispatch** document) {
  std::function<ComPtr<HtmlDocument>()> source;
  {
    const platform::MutexLock guard(lock_);
    source = source_;
  }
  ComPtr<HtmlDocument> current = source ? source() : ComPtr<HtmlDocument>();
  const platform::MutexLock guard(lock_);
  if (current) document_ = std::move(current);
  return platform::com::ReturnInterface(ComPtr<IDispatch>(static_cast<IHTMLDocument2*>(document_.get())),
                                        document);
}

HRESULT FrameBrowser::get_LocationURL(BSTR* url) {
  const platform::MutexLock guard(lock_);
  return ReturnText(url_, url);
}

HRESULT FrameBrowser::get_LocationName(BSTR* name) {
  ComPtr<HtmlDocument> document;
  {
    const platform::MutexLock guard(lock_);
    document = document_;
  }
  return document ? document->get_title(name) : ReturnText(u"", name);
}

// Busy for as long as no document has loaded.
HRESULT FrameBrowser::get_Busy(VARIANT_BOOL* busy) {
  const platform::MutexLock guard(lock_);
  return ReturnBool(!document_, busy);
}

// The page side's way back to its browser; cut when the browser goes.
class WebBrowser::FrameHost : public PageHost {
 public:
  explicit FrameHost(WebBrowser* browser) : browser_(browser) {}
  // A form the page submits navigates the browser to Target. After Cut this does nothing, so a
  // page that outlives its browser reaches no freed object.
  void SubmitForm(const Node&, const std::u16string& target) override {
    const platform::MutexLock guard(lock_);
    if (browser_) browser_->NavigateFromPage(target);
  }
  // Called from the browser's destructor. It takes the same lock as SubmitForm, so it waits for a
  // submit under way.
  void Cut() {
    const platform::MutexLock guard(lock_);
    browser_ = nullptr;
  }

 private:
  platform::Mutex lock_;
  WebBrowser* browser_ GUARDED_BY(lock_);
};

// The host is shared with each page's tree (SetHost), so a page may keep it after the browser
// goes.
WebBrowser::WebBrowser(WindowOptions options, std::shared_ptr<PageSource> pages)
    : options_(options),
      pages_(std::move(pages)),
      events_(platform::com::MakeComObject<platform::com::ConnectionPoint>(DIID_DWebBrowserEvents2, this)),
      host_(std::make_shared<FrameHost>(this)),
      visible_(options.visible) {}

// Cuts the host first, so no page calls back into a browser being destroyed, then detaches the
// event point. A thread cannot join itself (std::thread reports a deadlock), so the thread is
// detached instead.
WebBrowser::~WebBrowser() {
  host_->Cut();
  events_->Detach(this);
  if (thread_.joinable()) thread_.detach();  // only when the thread itself let go last
}

// kRunTasks is answered for whichever window of this class gets it. The rest are handled only for
// the frame of a browser with a remote side. A change of shown window asks for one follow now and
// another once the changes settle, while a move or size asks only for one now.
LRESULT WebBrowser::FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTasks && tls_window) {
    tls_window->RunQueued();
    return 0;
  }
  if (tls_window && tls_window->remote_ && window == tls_window->frame_) {
    // The remote browser's window changed (the display tells), or the program moved,
    // sized, minimised or restored the frame: the two catch up once the messages
    // of the moment are handled.
    if (message == platform::win::ShownWindowChangedMessage()) {
      tls_window->RequestSettledFollow();
      tls_window->RequestFollow();
      return 0;
    }
    if (message == WM_MOVE || message == WM_SIZE) {
      tls_window->RequestFollow();
      return 0;
    }
    if (message == WM_TIMER && wParam == kSettleTimer) {
      // Killed on arrival, so each settle fires once.
      KillTimer(window, kSettleTimer);
      tls_window->RequestFollow();
      return 0;
    }
    if (message == kFollow) {
      // Cleared before following, so a change made during Follow posts a new kFollow instead of
      // being lost.
      tls_window->follow_posted_ = false;
      tls_window->remote_->Follow(*tls_window);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Registers both window classes once per process, then starts the thread and waits until it has
// made its windows. Started is local to this call, and the thread sets it once and never touches
// it again. On failure the thread has already ended, so it is joined and the browser counts as
// closed, and its calls return RPC_E_DISCONNECTED.
bool WebBrowser::Start() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW frameClass{};
    frameClass.lpfnWndProc = &WebBrowser::FrameProc;
    frameClass.lpszClassName = kFrameClass;
    RegisterClassW(&frameClass);
    WNDCLASSW tabClass{};
    tabClass.lpfnWndProc = &DefWindowProcW;
    tabClass.lpszClassName = kTabClass;
    RegisterClassW(&tabClass);
  });
  std::promise<bool> started;
  std::future<bool> ready = started.get_future();
  thread_ = std::thread([this, &started] { ThreadMain(&started); });
  if (ready.get()) return true;
  thread_.join();
  const platform::MutexLock guard(state_lock_);
  closed_ = true;
  return false;
}

void WebBrowser::ThreadMain(std::promise<bool>* started) {
  ComPtr<WebBrowser> self(this);  // the window lives at least as long as its thread
  tls_window = this;
  thread_id_ = std::this_thread::get_id();
  frame_ = CreateWindowExW(0, kFrameClass, u"", 0, 0, 0, 800, 600, 0, 0, 0, nullptr);
  // Chromium shows its pages in windows of its own, and the in-process browser draws
  // none: the frame is never a window of the desktop.
  if (frame_ != 0) platform::win::KeepOffDisplay(frame_);
  // A remote browser's tab is shown once its page reports itself seen.
  if (frame_ != 0)
    tab_ = CreateWindowExW(0, kTabClass, u"", WS_CHILD | (remote_ ? 0 : WS_VISIBLE), 0, 0, 800, 600, frame_,
                           0, 0, nullptr);
  if (frame_ != 0 && options_.visible) ShowWindow(frame_, SW_SHOW);
  bool ok = frame_ != 0 && tab_ != 0;
  started->set_value(ok);
  if (ok) {
    running_ = true;
    MSG message;
    while (running_ && GetMessageW(&message, 0, 0, 0) > 0) DispatchMessageW(&message);
    DestroyWindow(frame_);
  }
  {
    const platform::MutexLock guard(queue_lock_);
    stopped_ = true;
    tasks_.clear();
    unfinished_ = 0;
  }
  idle_.notify_all();
  tls_window = nullptr;
}

void WebBrowser::RequestFollow() {
  // Moves and sizes in a row share one pending kFollow.
  if (!std::exchange(follow_posted_, true)) PostMessageW(frame_, kFollow, 0, 0);
}

void WebBrowser::RequestSettledFollow() { SetTimer(frame_, kSettleTimer, kSettleDelay, nullptr); }

// Runs tasks one at a time with the lock free, so a task may call Run itself. Each finished task
// counts unfinished_ down, and waiters wake when it reaches zero.
void WebBrowser::RunQueued() {
  for (;;) {
    std::function<void()> task;
    {
      const platform::MutexLock guard(queue_lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    {
      const platform::MutexLock guard(queue_lock_);
      if (--unfinished_ == 0) idle_.notify_all();
    }
  }
}

// Does nothing once the thread has stopped or when there is no frame. A waiting caller waits until
// every queued task is done, not only its own. On the window's own thread it never waits, since
// only that thread could run the tasks.
void WebBrowser::Run(std::function<void()> task, bool wait) {
  {
    const platform::MutexLock guard(queue_lock_);
    if (stopped_ || frame_ == 0) return;
    tasks_.push_back(std::move(task));
    ++unfinished_;
  }
  PostMessageW(frame_, kRunTasks, 0, 0);
  if (!wait || std::this_thread::get_id() == thread_id_) return;
  const platform::MutexLock guard(queue_lock_);
  idle_.wait(queue_lock_, [this]() REQUIRES(queue_lock_) { return unfinished_ == 0; });
}

// Only the first call acts. The loop is stopped through a task. Called on the window's thread
// (from a task or an event), the thread cannot be joined, so it is detached and ends once the loop
// sees running_ false.
void WebBrowser::Close() {
  {
    const platform::MutexLock guard(state_lock_);
    if (closed_) return;
    closed_ = true;
  }
  Run([this] { running_ = false; }, false);
  if (thread_.joinable()) {
    if (std::this_thread::get_id() == thread_id_) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  // The document and frames are moved out under the lock into locals declared before it, so they
  // are released after the lock is given up.
  ComPtr<HtmlDocument> page;
  std::vector<ComPtr<IWebBrowser2>> frames;
  const platform::MutexLock guard(state_lock_);
  page = std::move(document_);
  frames = std::move(frames_);
}

bool WebBrowser::Closed() const {
  const platform::MutexLock guard(state_lock_);
  return closed_;
}

void WebBrowser::FireUrlEvent(DISPID id, IDispatch* source, const std::u16string& url) {
  // Address must live until Fire returns, as ByRef needs.
  Variant address = Variant::Text(url);
  std::vector<VARIANT> args{Borrowed(source), ByRef(address.get())};
  events_->Fire(id, args);
}

// Sinks cancel by writing through the by-reference Cancel; any value but VARIANT_FALSE counts as
// cancelled. Flags, frame name and headers are fixed, and the post data is left empty.
bool WebBrowser::FireBeforeNavigate(IDispatch* source, const std::u16string& url) {
  Variant address = Variant::Text(url);
  Variant flags = Variant::Int(0);
  Variant frameName = Variant::Text(u"");
  Variant postData;
  Variant headers = Variant::Text(u"");
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT cancelRef;
  VariantInit(&cancelRef);
  cancelRef.vt = VT_BYREF | VT_BOOL;
  cancelRef.pboolVal = &cancel;
  std::vector<VARIANT> args{
      Borrowed(source),      ByRef(address.get()), ByRef(flags.get()), ByRef(frameName.get()),
      ByRef(postData.get()), ByRef(headers.get()), cancelRef};
  events_->Fire(DISPID_BEFORENAVIGATE2, args);
  return cancel != VARIANT_FALSE;
}

// Reads the frame addresses under the page tree's lock, then loads each with it free. Each frame
// fires its own BeforeNavigate2 with the frame as source, and a cancelled frame is left out. A
// redirect is followed one step, and a missing page loads as an empty document, as for the top
// page.
std::vector<ComPtr<IWebBrowser2>> WebBrowser::LoadFrames(const HtmlDocument& page) {
  std::vector<std::u16string> addresses;
  {
    const platform::MutexLock guard(page.tree()->lock());
    addresses = FrameAddresses(*page.tree());
  }
  std::vector<ComPtr<IWebBrowser2>> frames;
  for (const std::u16string& requested : addresses) {
    auto frame = platform::com::MakeComObject<FrameBrowser>(requested);
    if (FireBeforeNavigate(frame.get(), requested)) continue;
    const std::u16string url = pages_->RedirectOf(requested).value_or(requested);
    frame->Loaded(HtmlDocument::Load(pages_->Load(url).value_or(std::string()), url));
    FireUrlEvent(DISPID_NAVIGATECOMPLETE2, frame.get(), url);
    FireUrlEvent(DISPID_DOCUMENTCOMPLETE, frame.get(), url);
    frames.emplace_back(frame.get());
  }
  return frames;
}

// With a remote browser, the remote side navigates and reports back through RemoteNavigated and
// RemoteCompleted. A cancelled navigation keeps the old page and ends busy unless busy is held.
void WebBrowser::Navigation(const std::u16string& url) {
  if (remote_) {
    remote_->Navigate(url);
    return;
  }
  IDispatch* self = static_cast<IWebBrowser2*>(this);
  if (FireBeforeNavigate(self, url)) {
    const platform::MutexLock guard(state_lock_);
    busy_ = hold_busy_;
    return;
  }
  // A redirected request completes at the address it was sent on to, without a
  // second BeforeNavigate2. A missing page loads as an empty document at its address.
  const std::u16string finalUrl = pages_->RedirectOf(url).value_or(url);
  ComPtr<HtmlDocument> page = HtmlDocument::Load(pages_->Load(finalUrl).value_or(std::string()), finalUrl);
  // Lets the page's forms reach NavigateFromPage through the host.
  page->tree()->SetHost(host_);
  ComPtr<HtmlDocument> previous;
  std::vector<ComPtr<IWebBrowser2>> previousFrames;
  {
    const platform::MutexLock guard(state_lock_);
    // Close may come between queuing and here; the new page is then dropped.
    if (closed_) return;
    previous = std::move(document_);
    previousFrames = std::move(frames_);
    document_ = page;
    location_ = finalUrl;
  }
  // The old page and frames are released outside the lock, before any event fires.
  previous.Reset();
  previousFrames.clear();
  FireUrlEvent(DISPID_NAVIGATECOMPLETE2, self, finalUrl);
  // NavigateComplete2 has fired before the frames load; DocumentComplete fires after they are in
  // place.
  std::vector<ComPtr<IWebBrowser2>> frames = LoadFrames(*page);
  {
    const platform::MutexLock guard(state_lock_);
    if (closed_) return;
    frames_ = std::move(frames);
    busy_ = hold_busy_;
  }
  FireUrlEvent(DISPID_DOCUMENTCOMPLETE, self, finalUrl);
}

// Marks busy at once, so a caller that polls Busy right after Navigate2 sees the navigation
// pending. The navigation then runs on the window's thread without being waited for.
void WebBrowser::NavigateFromPage(const std::u16string& url) {
  {
    const platform::MutexLock guard(state_lock_);
    if (closed_) return;
    busy_ = true;
  }
  Run([this, url] { Navigation(url); }, false);
}

// The address changes with NavigateComplete2; the document stays the old one until
// RemoteCompleted.
void WebBrowser::RemoteNavigated(const std::u16string& url) {
  {
    const platform::MutexLock guard(state_lock_);
    if (closed_) return;
    busy_ = true;
    location_ = url;
  }
  FireUrlEvent(DISPID_NAVIGATECOMPLETE2, static_cast<IWebBrowser2*>(this), url);
}

// Swaps in the remote page and frames, and the old ones go with the locals after the lock.
// DocumentComplete carries the address RemoteNavigated set.
void WebBrowser::RemoteCompleted(ComPtr<HtmlDocument> page, std::vector<ComPtr<IWebBrowser2>> frames) {
  std::u16string url;
  ComPtr<HtmlDocument> previous;
  std::vector<ComPtr<IWebBrowser2>> previousFrames;
  {
    const platform::MutexLock guard(state_lock_);
    if (closed_) return;
    previous = std::exchange(document_, std::move(page));
    previousFrames = std::exchange(frames_, std::move(frames));
    busy_ = hold_busy_;
    url = location_;
  }
  FireUrlEvent(DISPID_DOCUMENTCOMPLETE, static_cast<IWebBrowser2*>(this), url);
}

void WebBrowser::RemoteStarted() {
  const platform::MutexLock guard(state_lock_);
  busy_ = true;
}

void WebBrowser::RemoteStopped() {
  const platform::MutexLock guard(state_lock_);
  busy_ = hold_busy_;
}

// While held, busy stays true across completions, since each place that ends a navigation sets
// busy_ to hold_busy_. Releasing the hold clears busy at once.
void WebBrowser::HoldBusy(bool hold) {
  const platform::MutexLock guard(state_lock_);
  hold_busy_ = hold;
  busy_ = hold;
}

void WebBrowser::ShowFrame(int command) { ShowWindow(frame_, command); }

void WebBrowser::ShowTabWindow(bool visible) { ShowWindow(tab_, visible ? SW_SHOW : SW_HIDE); }

// Reports the tab as seen and enabled, or as neither. The second argument tells that both flags
// are valid.
void WebBrowser::FireWindowState(bool tabVisible) {
  LONG flags = tabVisible ? (OLECMDIDF_WINDOWSTATE_USERVISIBLE | OLECMDIDF_WINDOWSTATE_ENABLED) : 0;
  std::vector<VARIANT> args{
      Long(flags), Long(OLECMDIDF_WINDOWSTATE_USERVISIBLE_VALID | OLECMDIDF_WINDOWSTATE_ENABLED_VALID)};
  events_->Fire(DISPID_WINDOWSTATECHANGED, args);
}

// Only the address is used. This returns before the page loads.
HRESULT WebBrowser::Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  if (url == nullptr) return E_INVALIDARG;
  Variant text;
  if (FAILED(VariantChangeType(text.get(), url, 0, VT_BSTR))) return E_INVALIDARG;
  if (Closed()) return RPC_E_DISCONNECTED;
  NavigateFromPage(text.StringValue());
  return S_OK;
}

// With a remote browser, the current document is asked for with the lock free each time and kept;
// a null answer keeps the last one. No document gives S_OK with null.
HRESULT WebBrowser::get_Document(IDispatch** document) {
  if (document == nullptr) return E_POINTER;
  *document = nullptr;
  if (remote_ && !Closed()) {
    ComPtr<HtmlDocument> current = remote_->Document();
    const platform::MutexLock guard(state_lock_);
    if (current) document_ = std::move(current);
  }
  const platform::MutexLock guard(state_lock_);
  if (closed_) return RPC_E_DISCONNECTED;
  if (document_) {
    *document = static_cast<IHTMLDocument2*>(document_.get());
    (*document)->AddRef();
  }
  return S_OK;
}

HRESULT WebBrowser::get_LocationURL(BSTR* url) {
  const platform::MutexLock guard(state_lock_);
  if (closed_) return RPC_E_DISCONNECTED;
  return ReturnText(location_, url);
}

HRESULT WebBrowser::get_LocationName(BSTR* name) {
  ComPtr<HtmlDocument> page;
  {
    const platform::MutexLock guard(state_lock_);
    if (closed_) return RPC_E_DISCONNECTED;
    page = document_;
  }
  if (!page) return ReturnText(u"", name);
  return page->get_title(name);
}

HRESULT WebBrowser::get_Busy(VARIANT_BOOL* busy) {
  const platform::MutexLock guard(state_lock_);
  if (closed_) return RPC_E_DISCONNECTED;
  return ReturnBool(busy_, busy);
}

HRESULT WebBrowser::get_HWND(SHANDLE_PTR* window) {
  if (window == nullptr) return E_POINTER;
  if (Closed()) return RPC_E_DISCONNECTED;
  *window = static_cast<SHANDLE_PTR>(frame_);
  return S_OK;
}

HRESULT WebBrowser::get_Visible(VARIANT_BOOL* visible) {
  const platform::MutexLock guard(state_lock_);
  if (closed_) return RPC_E_DISCONNECTED;
  return ReturnBool(visible_, visible);
}

HRESULT WebBrowser::put_Visible(VARIANT_BOOL visible) {
  {
    const platform::MutexLock guard(state_lock_);
    if (closed_) return RPC_E_DISCONNECTED;
    visible_ = visible != VARIANT_FALSE;
  }
  Run([this, visible] { ShowFrame(visible != VARIANT_FALSE ? SW_SHOW : SW_HIDE); }, false);
  return S_OK;
}

HRESULT WebBrowser::get_ToolBar(int* shown) {
  if (shown == nullptr) return E_POINTER;
  if (Closed()) return RPC_E_DISCONNECTED;
  *shown = options_.toolBar ? 1 : 0;
  return S_OK;
}

HRESULT WebBrowser::get_MenuBar(VARIANT_BOOL* shown) {
  if (Closed()) return RPC_E_DISCONNECTED;
  return ReturnBool(options_.menuBar, shown);
}

HRESULT WebBrowser::get_AddressBar(VARIANT_BOOL* shown) {
  if (Closed()) return RPC_E_DISCONNECTED;
  return ReturnBool(options_.addressBar, shown);
}

HRESULT WebBrowser::PutProperty(BSTR name, VARIANT value) {
  // Copied before the lock is taken; a closed browser drops the copy.
  Variant copy = Variant::CopyOf(value);
  const platform::MutexLock guard(state_lock_);
  if (closed_) return RPC_E_DISCONNECTED;
  properties_[ToText(name)] = std::move(copy);
  return S_OK;
}

// An unknown name gives S_OK with an empty value.
HRESULT WebBrowser::GetProperty(BSTR name, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  VariantInit(value);
  const platform::MutexLock guard(state_lock_);
  if (closed_) return RPC_E_DISCONNECTED;
  auto found = properties_.find(ToText(name));
  if (found != properties_.end()) return VariantCopy(value, found->second.get());
  return S_OK;
}

HRESULT WebBrowser::Quit() {
  if (Closed()) return RPC_E_DISCONNECTED;
  // An owner's handler takes over the quit; without one, the browser closes itself.
  if (on_quit_) {
    on_quit_();
  } else {
    Close();
  }
  return S_OK;
}

// Only DWebBrowserEvents2 is offered, through FindConnectionPoint.
HRESULT WebBrowser::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

// Either shell browser service gives a new TabBrowser of the tab window, which answers whatever
// interface of Iid it has.
HRESULT WebBrowser::QueryService(REFGUID service, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (Closed()) return RPC_E_DISCONNECTED;
  if (!(service == SID_SShellBrowser) && !(service == SID_STopLevelBrowser)) return E_FAIL;
  auto browser = platform::com::MakeComObject<TabBrowser>(tab_, options_.folder);
  return browser->QueryInterface(iid, object);
}

HRESULT WebBrowser::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  if (!(iid == DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
  return platform::com::ReturnInterface(ComPtr<IConnectionPoint>(events_.get()), point);
}

}  // namespace platform::browser
