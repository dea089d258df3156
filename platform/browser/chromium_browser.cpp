#include "platform/browser/chromium_browser.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <utility>

#include "platform/base/state_root.h"
#include "platform/base/thread_annotations.h"
#include "platform/browser/chromium_page.h"
#include "platform/browser/in_process_browser.h"
#include "platform/browser/page_script.h"
#include "platform/win/display.h"
#include "platform/win/window.h"

namespace platform::browser {

using platform::com::ComPtr;
using platform::com::MakeComObject;

namespace {

constexpr std::chrono::seconds kOpenTimeout{20};
constexpr std::chrono::milliseconds kStartPageLook{20};

std::string NewToken() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char piece[9];
    std::snprintf(piece, sizeof piece, "%08x", static_cast<unsigned>(random()));
    token += piece;
  }
  return token;
}

}  // namespace

ChromiumBrowser& ChromiumBrowser::Instance() {
  // Never destroyed: windows' threads may still reach it while the process ends.
  static ChromiumBrowser* instance = new ChromiumBrowser();
  return *instance;
}

ChromiumBrowser::ChromiumBrowser() : options_(DefaultOptions()), token_(NewToken()) {}

LaunchOptions ChromiumBrowser::DefaultOptions(std::string_view profile) {
  return Options(std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr, profile);
}

LaunchOptions ChromiumBrowser::Options(bool onScreen, std::string_view profile) {
  LaunchOptions options;
  options.profile = platform::StateRoot() / profile;
  const std::filesystem::path desktop = "/usr/bin/chromium";
  const std::filesystem::path shell = "/usr/lib/chromium/chromium-headless-shell";
  if (onScreen && access(desktop.c_str(), X_OK) == 0) {
    options.program = desktop;
    options.headless = false;
  } else if (access(shell.c_str(), X_OK) == 0) {
    options.program = shell;
  } else if (access(desktop.c_str(), X_OK) == 0) {
    options.program = desktop;
  }
  return options;
}

void ChromiumBrowser::Configure(LaunchOptions options) {
  const platform::MutexLock guard(lock_);
  options_ = std::move(options);
}

void ChromiumBrowser::SetPages(std::shared_ptr<PageSource> pages) {
  const platform::MutexLock guard(lock_);
  pages_ = std::move(pages);
}

bool ChromiumBrowser::Running() {
  const platform::MutexLock guard(lock_);
  return pipe_ && pipe_->Alive();
}

pid_t ChromiumBrowser::ProcessId() {
  const platform::MutexLock guard(lock_);
  return pipe_ ? pipe_->ProcessId() : -1;
}

std::shared_ptr<DevToolsPipe> ChromiumBrowser::EnsureRunning() {
  LaunchOptions options;
  {
    const platform::MutexLock guard(lock_);
    if (pipe_ && pipe_->Alive()) return pipe_;
    if (pipe_) retired_.push_back(std::move(pipe_));
    options = options_;
  }
  if (options.program.empty()) {
    LogBrowserFault("no Chromium program is installed");
    return nullptr;
  }
  std::shared_ptr<DevToolsPipe> pipe = DevToolsPipe::Launch(
      options, [this](const ProtocolMessage& event) { OnEvent(event); }, [this] { OnEnd(); });
  if (!pipe) return nullptr;
  {
    const platform::MutexLock guard(lock_);
    pipe_ = pipe;
    start_window_ = options.programPagesOnly && !options.headless;
  }
  // Its window takes the keyboard as it comes: the program's first questions wait.
  if (!options.headless) platform::win::StartedProgramComing();
  // Every page target is attached as it appears and waits until its page script is in.
  // Nothing waits for the answers: the browser takes its commands in order, so what is
  // asked of it later comes after, and the caller goes on while it starts.
  if (!pipe->Send("Target.setDiscoverTargets", {{"discover", true}}) ||
      !pipe->Send("Target.setAutoAttach",
                  {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}})) {
    pipe->Close();
    return nullptr;
  }
  return pipe;
}

void ChromiumBrowser::OnEvent(const ProtocolMessage& message) {
  if (message.method == "Target.attachedToTarget") return Attached(message);
  if (message.method == "Target.detachedFromTarget") return Detached(TextField(message.params, "sessionId"));
  if (message.method == "Inspector.detached") return Detached(message.sessionId);
  if (message.sessionId.empty()) return;
  std::shared_ptr<ChromiumPage> page = PageOfSession(message.sessionId);
  if (page) page->OnEvent(message);
}

std::shared_ptr<ChromiumPage> ChromiumBrowser::PageOfSession(const std::string& sessionId) {
  const platform::MutexLock guard(lock_);
  auto found = sessions_.find(sessionId);
  if (found != sessions_.end()) return found->second.page;
  auto frame = frame_sessions_.find(sessionId);
  return frame != frame_sessions_.end() ? frame->second : nullptr;
}

void ChromiumBrowser::Attached(const ProtocolMessage& message) {
  const std::string session = TextField(message.params, "sessionId");
  const Json& info = ObjectField(message.params, "targetInfo");
  std::shared_ptr<DevToolsPipe> pipe;
  std::shared_ptr<PageSource> pages;
  {
    const platform::MutexLock guard(lock_);
    pipe = pipe_;
    pages = pages_;
  }
  if (!pipe) return;
  const std::string script = PageScript(token_, ChromiumPage::kBinding);
  if (TextField(info, "type") == "iframe") {
    // A frame of a watched page (the page's session announces it) that runs in a
    // process of its own.
    std::shared_ptr<ChromiumPage> owner;
    {
      const platform::MutexLock guard(lock_);
      auto found = sessions_.find(message.sessionId);
      if (found != sessions_.end()) owner = found->second.page;
      if (owner) frame_sessions_[session] = owner;
    }
    if (owner) return owner->AttachFrame(session, script, info);
  }
  if (TextField(info, "type") != "page") {
    // Workers and the like run on unwatched.
    pipe->Send("Runtime.runIfWaitingForDebugger", Json::object(), session);
    pipe->Send("Target.detachFromTarget", {{"sessionId", session}});
    return;
  }
  auto page = std::make_shared<ChromiumPage>(pipe, session, TextField(info, "targetId"), pages, token_);
  auto window = MakeComObject<WebBrowser>(WindowOptions{}, std::make_shared<PageMap>());
  window->SetRemote(page);
  if (!window->Start()) {
    pipe->Send("Target.closeTarget", {{"targetId", page->target()}});
    return;
  }
  page->SetWindow(window.get());
  // The frame stands for a window of the browser's own process.
  platform::win::KeepOffDisplay(window->FrameWindow(), pipe->ProcessId());
  window->SetCloseHandler([this, session] { CloseSession(session); });
  {
    const platform::MutexLock guard(lock_);
    sessions_[session] = Entry{page, window};
  }
  window->Run(
      [this, session, page, window, script] {
        if (!page->Setup(script)) LogBrowserFault("a page could not be prepared");
        page->Follow(*window);
        List(session, window);
        { const platform::MutexLock guard(lock_); }
        ready_.notify_all();
      },
      false);
}

void ChromiumBrowser::List(const std::string& sessionId, const ComPtr<WebBrowser>& window) {
  // A target closed as it came (a new tab closed at once) detaches before this task
  // runs, and its closing found no window to close: listed then, the window would
  // stay for good, watched, with a tab that shows no page.
  if (!SessionOpen(sessionId, window.get())) {
    window->Close();
    return;
  }
  InProcessBrowser::Instance().AddWindow(window);
  // It may have detached meanwhile, its closing looking for the window just before.
  if (!SessionOpen(sessionId, window.get())) InProcessBrowser::Instance().CloseWindow(window.get());
}

bool ChromiumBrowser::SessionOpen(const std::string& sessionId, const WebBrowser* window) {
  const platform::MutexLock guard(lock_);
  auto found = sessions_.find(sessionId);
  return found != sessions_.end() && found->second.window.get() == window;
}

ChromiumBrowser::Entry ChromiumBrowser::Take(const std::string& sessionId) {
  const platform::MutexLock guard(lock_);
  auto found = sessions_.find(sessionId);
  if (found == sessions_.end()) return {};
  Entry entry = std::move(found->second);
  sessions_.erase(found);
  std::erase_if(frame_sessions_, [&entry](const auto& each) { return each.second == entry.page; });
  entry.page->Cut();
  return entry;
}

void ChromiumBrowser::CloseSession(const std::string& sessionId) {
  Entry entry = Take(sessionId);
  if (!entry.page) return;
  entry.page->CloseTarget();
  InProcessBrowser::Instance().CloseWindow(entry.window.get());
}

void ChromiumBrowser::Detached(const std::string& sessionId) {
  std::shared_ptr<ChromiumPage> framed;
  {
    const platform::MutexLock guard(lock_);
    auto frame = frame_sessions_.find(sessionId);
    if (frame != frame_sessions_.end()) {
      framed = frame->second;
      frame_sessions_.erase(frame);
    }
  }
  if (framed) return framed->DetachFrame(sessionId);
  Entry entry = Take(sessionId);
  if (!entry.page) return;
  // The window's thread may wait for this reader; once its session answers at once,
  // the window can be closed (and its thread joined) here.
  entry.page->Gone();
  InProcessBrowser::Instance().CloseWindow(entry.window.get());
}

void ChromiumBrowser::OnEnd() {
  std::vector<std::string> gone;
  {
    const platform::MutexLock guard(lock_);
    for (const auto& [session, entry] : sessions_) {
      if (!entry.page->Alive()) gone.push_back(session);
    }
  }
  for (const std::string& session : gone) Detached(session);
}

void ChromiumBrowser::StartOnScreen() {
  bool onScreen = false;
  {
    const platform::MutexLock guard(lock_);
    onScreen = !options_.headless && !options_.program.empty();
  }
  if (onScreen) EnsureRunning();
}

ComPtr<IWebBrowser2> ChromiumBrowser::OpenWindow() {
  std::shared_ptr<DevToolsPipe> pipe = EnsureRunning();
  if (!pipe) return {};
  bool startWindow = false;
  {
    const platform::MutexLock guard(lock_);
    startWindow = std::exchange(start_window_, false);
  }
  // The app window's page is the only page of a browser just started for the
  // program's pages; any other window is a new target.
  std::string target;
  if (!startWindow) {
    std::optional<Json> created = pipe->Call("Target.createTarget", {{"url", "about:blank"}});
    if (!created) return {};
    target = TextField(*created, "targetId");
  }
  auto listed = [&]() REQUIRES(lock_) -> Entry {
    for (const auto& [session, entry] : sessions_) {
      if (!startWindow && entry.page->target() != target) continue;
      if (InProcessBrowser::Instance().Find(entry.window.get())) return entry;
    }
    return {};
  };
  Entry opened;
  {
    const platform::MutexLock guard(lock_);
    ready_.wait_for(lock_, kOpenTimeout,
                    [&]() REQUIRES(lock_) { return bool((opened = listed()).page) || !pipe->Alive(); });
  }
  // The program navigates the window it opens at once: the page's answers come first.
  if (opened.page && !opened.page->WaitPrepared()) LogBrowserFault("a page could not be prepared");
  if (opened.page && startWindow) WaitStartPageLoaded(opened);
  return ComPtr<IWebBrowser2>(opened.window.get());
}

void ChromiumBrowser::WaitStartPageLoaded(const Entry& entry) {
  // A page the program sends the window to while its start page still loads held the
  // window's reads of that page, and the program's page with them, until they timed
  // out. Its load (when the window heard of it) is handled before the window is used.
  const std::string loaded =
      std::string("document.readyState === 'complete' && location.href === '") + kAppStartPage + "'";
  const auto deadline = std::chrono::steady_clock::now() + kOpenTimeout;
  for (;;) {
    std::optional<Json> answer =
        entry.page->Command("Runtime.evaluate", {{"expression", loaded}, {"returnByValue", true}});
    if (!answer || BoolField(ObjectField(*answer, "result"), "value")) break;
    if (std::chrono::steady_clock::now() > deadline) {
      LogBrowserFault("the app window's start page did not load");
      break;
    }
    std::this_thread::sleep_for(kStartPageLook);
  }
  entry.window->Run([] {}, true);
}

ChromiumBrowser::Entry ChromiumBrowser::EntryOf(IWebBrowser2* browser) {
  const platform::MutexLock guard(lock_);
  for (const auto& [session, entry] : sessions_) {
    if (platform::com::IsSameObject(static_cast<IWebBrowser2*>(entry.window.get()), browser)) return entry;
  }
  return {};
}

std::shared_ptr<ChromiumPage> ChromiumBrowser::PageOf(IWebBrowser2* browser) { return EntryOf(browser).page; }

std::optional<Json> ChromiumBrowser::Command(IWebBrowser2* browser, const std::string& method,
                                             const Json& params) {
  Entry entry = EntryOf(browser);
  if (!entry.page) return std::nullopt;
  std::optional<Json> answer = entry.page->Command(method, params);
  // On a desktop the display tells when Chromium's window changes; a headless one's
  // window changes only by such a command, after which the frame window follows.
  if (method == "Browser.setWindowBounds")
    entry.window->Run([window = entry.window] { window->RequestFollow(); }, false);
  return answer;
}

int ChromiumBrowser::Count(IWebBrowser2* browser, Counted what) {
  std::shared_ptr<ChromiumPage> page = PageOf(browser);
  return page ? page->Count(what) : -1;
}

bool ChromiumBrowser::WaitFor(IWebBrowser2* browser, Counted what, int count) {
  std::shared_ptr<ChromiumPage> page = PageOf(browser);
  return page && page->WaitFor(what, count);
}

void ChromiumBrowser::Shutdown() {
  std::map<std::string, Entry> sessions;
  std::shared_ptr<DevToolsPipe> pipe;
  std::vector<std::shared_ptr<DevToolsPipe>> retired;
  {
    const platform::MutexLock guard(lock_);
    sessions = std::move(sessions_);
    sessions_.clear();
    frame_sessions_.clear();
    pipe = std::move(pipe_);
    retired = std::move(retired_);
  }
  for (auto& [session, entry] : sessions) {
    entry.page->Cut();
    InProcessBrowser::Instance().CloseWindow(entry.window.get());
  }
  if (pipe) pipe->Close();
  for (auto& each : retired) each->Close();
}

}  // namespace platform::browser
