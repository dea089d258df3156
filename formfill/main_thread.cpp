/*
 * Runs the browser watcher thread: each cycle it may rescan the shell's window collection, then
 * handles at most one queued navigate request and one queued password fill, then counts the cycle
 * and sleeps. A scan first marks every table entry stale. Each listed web browser window then
 * either clears its entry's mark or gets a new watcher, and entries still stale are released.
 * Other threads only set atomic flags or push onto the queues under lock_, then signal
 * cycle_changed_ under cycle_lock_, the lock the loop holds while it tests for work. Shell window
 * events become posted scan requests, never scans on this thread.
 */
#include "formfill/main_thread.h"

#include <chrono>
#include <exception>
#include <mutex>

#include "data/app_services.h"
#include "formfill/browser_access.h"
#include "platform/base/clock.h"
#include "platform/com/class_table.h"
#include "support/debug_log.h"

namespace formfill {
namespace {

using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

// The first wait of each cycle lasts at most this long, so a loop kept busy by an installer window
// or pending work runs about ten cycles a second.
constexpr auto kCyclePause = std::chrono::milliseconds(100);

// A window does not count when one of its bars (or the window itself) is read
// successfully as hidden; a read that fails does not exclude it.
bool CountsAsWebBrowser(IWebBrowser2* browser) {
  VARIANT_BOOL visible = VARIANT_TRUE, menuBar = VARIANT_TRUE, addressBar = VARIANT_TRUE;
  // get_ToolBar reports an int rather than a VARIANT_BOOL, so it is tested against 0.
  int toolBar = 1;
  if (SUCCEEDED(browser->get_Visible(&visible)) && visible == VARIANT_FALSE) return false;
  if (SUCCEEDED(browser->get_ToolBar(&toolBar)) && toolBar == 0) return false;
  if (SUCCEEDED(browser->get_MenuBar(&menuBar)) && menuBar == VARIANT_FALSE) return false;
  if (SUCCEEDED(browser->get_AddressBar(&addressBar)) && addressBar == VARIANT_FALSE) return false;
  return true;
}

// A folder window of the shell: the top-level browser's active view is a folder
// view. A window that cannot be asked counts as a browser window.
bool IsFolderWindow(IWebBrowser2* browser) {
  ComPtr<IServiceProvider> services;
  ComPtr<IShellBrowser> shell;
  ComPtr<IShellView> view;
  if (FAILED(browser->QueryInterface(IID_IServiceProvider, services.PutVoid())) || !services ||
      FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, shell.PutVoid())) || !shell ||
      FAILED(shell->QueryActiveShellView(view.Put())) || !view) {
    return false;
  }
  // Only a view that answers the IFolderView query makes a folder window; any other active view
  // leaves the window a browser window.
  return static_cast<bool>(view.As<IFolderView>());
}

// The watcher id a browser carries in "Pellix_Win_OBJ"; 0 when none.
platform::ObjectId WatcherIdOf(IWebBrowser2* browser) {
  Variant value;
  // Only a VT_I4 value is accepted; a property of any other type, or one never set, reads as 0,
  // which callers take as no watcher.
  if (FAILED(browser->GetProperty(BString(kWinObjProperty).get(), value.Put())) || value.type() != VT_I4)
    return 0;
  return static_cast<platform::ObjectId>(value.raw().lVal);
}

}  // namespace

TMainThread::TMainThread(HWND ownerWnd) : owner_wnd_(ownerWnd) {
  // The thread captures this and starts before the constructor returns; it is assigned in the
  // body, after every member has been initialised.
  thread_ = std::thread([this] { Execute(); });
}

TMainThread::~TMainThread() {
  {
    const platform::MutexLock guard(cycle_lock_);
    // Set under cycle_lock_ so that the loop, which tests it in its wait predicates under the same
    // lock, sees it at its next test.
    terminated_ = true;
  }
  cycle_changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Requests still queued, which the ended loop will no longer take, are freed here under the
  // queue lock.
  std::scoped_lock hold(lock_);
  navigate_queue_.clear();
  password_queue_.clear();
}

void TMainThread::RequestScan() {
  // The loop reads and clears this with exchange, so several requests made before a cycle cause a
  // single scan.
  rescan_requested_.store(true);
  NotifyWork();
}

void TMainThread::QueueNavigate(std::unique_ptr<TNavigateItem> item) {
  if (!item) return;
  {
    std::scoped_lock hold(lock_);
    navigate_queue_.push_back(std::move(item));
    // Setting the flag inside the lock keeps it in step with the queue: ProcessNavigateQueue
    // recomputes it from the queue under the same lock, so a push cannot be lost between its pop
    // and its store.
    navigate_pending_.store(true);
  }
  NotifyWork();
}

void TMainThread::QueuePasswordFill(platform::ObjectId ieWin,
                                    std::shared_ptr<TInputPasswordContext> context) {
  if (!context) return;
  {
    std::scoped_lock hold(lock_);
    password_queue_.emplace_back(ieWin, std::move(context));
    password_pending_.store(true);
  }
  NotifyWork();
}

bool TMainThread::WorkPending() const {
  return rescan_requested_.load() || navigate_pending_.load() || password_pending_.load();
}

void TMainThread::NotifyWork() {
  // Taken so that the loop, which tests for work under this lock, cannot miss the call.
  const platform::MutexLock guard(cycle_lock_);
  cycle_changed_.notify_all();
}

void TMainThread::WaitForCycle() {
  const platform::MutexLock guard(cycle_lock_);
  std::uint64_t target = cycles_ + 2;  // the running cycle ends first, then a whole one
  // With cycles_ at 5 while a pass runs, the target is 7: that pass's end makes 6, and only the
  // end of the next whole pass reaches 7; terminated_ ends the wait when the thread stops first.
  while (cycles_ < target && !terminated_) {
    // Set again on every pass because the loop clears it after each wait; it ends the loop's
    // current pause early.
    wake_ = true;
    cycle_changed_.notify_all();
    cycle_changed_.wait(cycle_lock_);
  }
}

void TMainThread::Execute() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A dispatch object answering only DShellWindowsEvents serves as the event sink, and both of its
  // members share one handler.
  auto events = platform::com::MakeComObject<platform::com::DispatchObject>(
      std::initializer_list<IID>{DIID_DShellWindowsEvents});
  // The thread never scans from the event itself: the main window turns the message
  // into a scan request.
  auto post = [](WORD, DISPPARAMS*, VARIANT*) -> HRESULT {
    PostScanRequest();
    return S_OK;
  };
  events->AddMember(u"WindowRegistered", DISPID_WINDOWREGISTERED, post);
  events->AddMember(u"WindowRevoked", DISPID_WINDOWREVOKED, post);
  shell_events_ = ComPtr<IDispatch>(events.get());

  // While an installer window exists no scan runs and installerBusy keeps the loop cycling each
  // pause; once the window is gone, one scan runs without any request.
  bool installerBusy = InstallerWindowExists();
  if (!installerBusy) ScanShellWindows();
  for (;;) {
    if (rescan_requested_.exchange(false) || installerBusy) {
      if (!InstallerWindowExists()) {
        installerBusy = false;
        ScanShellWindows();
      }
    }
    // The flags are read without the lock so idle cycles take no lock; the queue lock is then held
    // while one item is handled.
    if (navigate_pending_.load()) {
      std::scoped_lock hold(lock_);
      ProcessNavigateQueue();
    }
    if (password_pending_.load()) {
      std::scoped_lock hold(lock_);
      ProcessPasswordQueue();
    }
    const platform::MutexLock guard(cycle_lock_);
    ++cycles_;
    cycle_changed_.notify_all();
    // NotifyWork's signal does not end this pause: only wake_ from WaitForCycle or terminated_
    // from the destructor do.
    cycle_changed_.wait_for(cycle_lock_, kCyclePause,
                            [this]() REQUIRES(cycle_lock_) { return terminated_ || wake_; });
    // With nothing asked for, the thread sleeps until something is, not cycle after cycle.
    cycle_changed_.wait(cycle_lock_, [&]() REQUIRES(cycle_lock_) {
      return terminated_ || wake_ || installerBusy || WorkPending();
    });
    // Cleared only after both waits, so a wake that arrives during the first wait also passes the
    // second.
    wake_ = false;
    if (terminated_) break;
  }

  // Teardown runs on this thread, inside the apartment the watchers were made in: watchers first,
  // then the event subscription, then the collection.
  for (auto& entry : windows_) ReleaseWatcher(entry.second);
  windows_.clear();
  watcher_count_.store(0);
  if (shell_point_) shell_point_->Unadvise(shell_cookie_);
  shell_point_.Reset();
  shell_events_.Reset();
  shell_windows_.Reset();
  CoUninitialize();
  // A last increment and broadcast release any WaitForCycle caller still waiting.
  const platform::MutexLock guard(cycle_lock_);
  ++cycles_;
  cycle_changed_.notify_all();
}

void TMainThread::ScanShellWindows() {
  // The collection is obtained on first use; when that fails the scan is skipped and the table
  // left as it was.
  if (!shell_windows_ && !ConnectShellWindows()) return;
  LONG count = 0;
  if (FAILED(shell_windows_->get_Count(&count))) return;
  for (auto& entry : windows_) entry.second->Stale = true;
  for (LONG i = 0; i < count; ++i) {
    try {
      ComPtr<IDispatch> item;
      if (FAILED(shell_windows_->Item(Variant::Int(i).raw(), item.Put())) || !item) continue;
      ComPtr<IWebBrowser2> browser;
      if (FAILED(item.As(browser)) || !browser) continue;
      SyncIEWindows(browser.get());
    } catch (const std::exception&) {
      // This window is skipped.
    }
  }
  // Walking backwards keeps the indices not yet visited valid as erase shifts the later entries.
  for (std::size_t i = windows_.size(); i-- > 0;) {
    std::shared_ptr<TIEWin> watcher = windows_[i].second;
    if (watcher && !watcher->Stale) continue;
    windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(i));
    if (watcher) ReleaseWatcher(watcher);
  }
  // WatcherCount reads this count without touching the table, which only this thread uses.
  watcher_count_.store(windows_.size());
}

bool TMainThread::ConnectShellWindows() {
  // Each failure is logged and ends this scan; the next request tries again.
  ComPtr<IUnknown> made;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IShellWindows, made.PutVoid());
  if (FAILED(hr)) {
    LogError(hr == E_OUTOFMEMORY ? "CoCreateInstance  IShellWindows E_OUTOFMEMORY"
                                 : "CoCreateInstance  IShellWindows  NOT Succeeded");
    return false;
  }
  ComPtr<IShellWindows> windows;
  // CoCreateInstance can succeed and still give null; that case skips the query and reaches the
  // retry below.
  if (made) {
    hr = made->QueryInterface(IID_IShellWindows, windows.PutVoid());
    if (FAILED(hr)) {
      LogError(hr == E_OUTOFMEMORY ? "QueryInterface  IShellWindows E_OUTOFMEMORY"
                                   : "QueryInterface  IShellWindows  NOT Succeeded");
      return false;
    }
  }
  if (!windows) {
    // A class that answered nothing: give the shell a moment and ask once more.
    Sleep(1000);
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IShellWindows, windows.PutVoid())) ||
        !windows) {
      LogError("CoShellWindows.Create  NOT Assigned");
      return false;
    }
  }
  shell_windows_ = windows;
  ComPtr<IConnectionPointContainer> container;
  if (SUCCEEDED(shell_windows_->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
      SUCCEEDED(container->FindConnectionPoint(DIID_DShellWindowsEvents, shell_point_.Put())) &&
      shell_point_ && FAILED(shell_point_->Advise(shell_events_.get(), &shell_cookie_))) {
    shell_point_.Reset();
  }
  return true;
}

void TMainThread::ReleaseWatcher(const std::shared_ptr<TIEWin>& watcher) {
  try {
    watcher->PostReleaseFloat();
  } catch (const std::exception&) {
    // The watcher is released all the same.
  }
  watcher->Release();
}

void TMainThread::SyncIEWindows(IWebBrowser2* browser) {
  try {
    // Hidden, bar-less and folder windows return without clearing any mark, so a watcher they
    // already had is dropped by the sweep.
    if (!CountsAsWebBrowser(browser) || IsFolderWindow(browser)) return;
    platform::ObjectId known = WatcherIdOf(browser);
    for (auto& entry : windows_) {
      // Both the id and the COM identity must match, so an id alone does not bind another browser
      // object to an entry.
      if (known != 0 && entry.second->Id() == known &&
          platform::com::IsSameObject(entry.second->Browser(), browser)) {
        entry.second->Stale = false;
        if (entry.second->ClientID().empty() && !StandaloneMode.load() && !InprocHostMode.load()) {
          entry.second->ReadToolbarClientId();
        }
        return;
      }
    }
    // A window with no matching entry gets a new watcher, keyed by its id in hexadecimal, the key
    // the queues look up.
    std::shared_ptr<TIEWin> watcher = TIEWin::Create(ComPtr<IWebBrowser2>(browser));
    watcher->Stale = false;
    windows_.emplace_back(HexId(watcher->Id()), watcher);
    watcher->Attach();
  } catch (const std::exception&) {
    // The window is looked at again by the next scan.
  }
}

void TMainThread::ProcessNavigateQueue() {
  try {
    if (!navigate_queue_.empty()) {
      TNavigateItem& item = *navigate_queue_.front();
      platform::ObjectId target = item.IEWin;
      // A request without a watcher id is resolved through its client id; a browser that is not
      // watched gives 0, and the request then does nothing.
      if (target == 0 && !item.ClientID.empty()) {
        ComPtr<IWebBrowser2> browser;
        FindBrowserByClientId(item.ClientID, u"", browser);
        if (browser) target = WatcherIdOf(browser.get());
      }
      const std::u16string key = HexId(target);
      for (auto& entry : windows_) {
        if (target == 0 || entry.first != key || !item.Item) continue;
        // SetPending comes before NavigateTo, so the pending item is in place before navigation
        // begins.
        entry.second->SetPending(item.Item->URL(), item.Item, item.Action);
        entry.second->NavigateTo(item.Item->URL());
        break;
      }
    }
  } catch (const std::exception&) {
    // The request is dropped.
  }
  // The front is popped outside the try, so a request that threw leaves the queue as well as one
  // that ran.
  if (!navigate_queue_.empty()) navigate_queue_.pop_front();
  navigate_pending_.store(!navigate_queue_.empty());
}

void TMainThread::ProcessPasswordQueue() {
  if (!password_queue_.empty()) {
    // Moved out and popped first; the shared_ptr held here keeps the context alive through the
    // fill.
    auto [watcher, context] = std::move(password_queue_.front());
    password_queue_.pop_front();
    const std::u16string key = HexId(watcher);
    for (auto& entry : windows_) {
      if (entry.first != key) continue;
      context->FillPassword();
      break;
    }
  }
  password_pending_.store(!password_queue_.empty());
}

}  // namespace formfill
