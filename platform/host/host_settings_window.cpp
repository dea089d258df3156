#include "platform/host/host_settings_window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/state_root.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/browser/chromium_browser.h"
#include "platform/browser/default_browser.h"
#include "platform/browser/devtools_pipe.h"
#include "platform/classlib/controls.h"
#include "platform/com/bstr.h"
#include "platform/fs/whole_files.h"
#include "platform/gdi/system_metrics.h"
#include "platform/host/host_plugins.h"
#include "platform/host/host_toolbar.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/resources.h"
#include "platform/win/window.h"

namespace platform::host {
namespace {

using browser::DevToolsPipe;
using browser::ProtocolMessage;
using Json = nlohmann::json;

constexpr char kBinding[] = "pellixHost";
constexpr char kProfile[] = "settings-window";
constexpr char kPagesFolder[] = "settings";
constexpr char kSettingsHandleValue[] = "SettingsAdvHandle";
constexpr char kClientId[] = "SETTINGS";
constexpr int kWindowSize = 760;
constexpr UINT kCallsWaiting = WM_APP + 0x40;
constexpr UINT kBrowserEnded = WM_APP + 0x41;

// The host's scripting object in the page's main world: each method sends its call
// through the binding (kept here, before any other script of the page runs) and
// answers a promise that the host settles with its answer.
constexpr char kHostScript[] = R"JS((() => {
  const send = globalThis.pellixHost;
  if (!send || globalThis.setup) return;
  const waiting = new Map();
  let next = 1;
  const call = (op, args) => new Promise(resolve => {
    const id = next++;
    waiting.set(id, resolve);
    send(JSON.stringify({id, op, args}));
  });
  Object.defineProperty(globalThis, '__pellixHostAnswer', {value: (id, answer) => {
    const resolve = waiting.get(id);
    waiting.delete(id);
    if (resolve) resolve(answer);
  }});
  Object.defineProperty(globalThis, 'setup', {value: Object.freeze({
    ButtonClick: (plugin, id) => call('ButtonClick', [String(plugin), String(id)]),
    GetPluginInfo: (key, argument) => call('GetPluginInfo', [String(key), String(argument ?? '')]),
    Pages: () => call('Pages', []),
    Request: request => call('Request', [request]),
  })});
})();)JS";

std::string TextField(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

const Json& ObjectField(const Json& object, const char* key) {
  static const Json kNone = Json::object();
  if (!object.is_object()) return kNone;
  auto found = object.find(key);
  return found != object.end() ? *found : kNone;
}

std::int64_t IntField(const Json& object, const char* key) {
  if (!object.is_object()) return -1;
  auto found = object.find(key);
  return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path a file address names (its %XX bytes decoded); empty for any other address.
std::string FilePathOf(const std::string& address) {
  constexpr std::string_view kScheme = "file://";
  if (address.rfind(kScheme, 0) != 0) return {};
  std::string path;
  for (std::size_t i = kScheme.size(); i < address.size(); ++i) {
    const char c = address[i];
    if (c == '?' || c == '#') break;
    if (c == '%' && i + 2 < address.size() && HexDigit(address[i + 1]) >= 0 &&
        HexDigit(address[i + 2]) >= 0) {
      path += static_cast<char>(HexDigit(address[i + 1]) * 16 + HexDigit(address[i + 2]));
      i += 2;
    } else {
      path += c;
    }
  }
  return path;
}

// A file's address: each byte of its path that may not stand in an address as %XX.
std::string FileAddress(const std::string& path) {
  std::string address = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      address += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      address += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return address;
}

// One settings page: its caption and the file it was written to.
struct SettingsPage {
  std::u16string caption;
  std::string path;  // UTF-8
};

// The page list of GetSettingsPages ("caption=res://<program>/<resource>" lines),
// each page's resource written into the pages' folder; a page whose resource the
// program does not carry is left out.
std::vector<SettingsPage> WritePages(const std::u16string& list) {
  std::vector<SettingsPage> pages;
  const std::filesystem::path folder = platform::StateFolder(kPagesFolder);
  if (folder.empty()) return pages;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(u"\r\n", at);
    if (end == std::u16string::npos) end = list.size();
    const std::u16string line = list.substr(at, end - at);
    at = end + 2;
    const std::size_t equals = line.find(u"=res://");
    const std::size_t slash = line.rfind(u'/');
    if (equals == std::u16string::npos || slash == std::u16string::npos || slash + 1 >= line.size()) continue;
    const std::string resource = WideToAnsi(line.substr(slash + 1));
    HRSRC found = FindResourceA(0, resource.c_str(), RT_HTML);
    HGLOBAL loaded = found != 0 ? LoadResource(0, found) : nullptr;
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    if (bytes == nullptr) continue;
    const std::string path = (folder / (resource + ".html")).string();
    const std::string text(bytes, SizeofResource(0, found));
    if (platform::ReadWholeFile(path) != text && !platform::WriteWholeFile(path, text)) continue;
    std::u16string caption = line.substr(0, equals);
    for (std::size_t amp = caption.find(u"&&"); amp != std::u16string::npos;
         amp = caption.find(u"&&", amp + 1))
      caption.erase(amp, 1);
    pages.push_back({std::move(caption), path});
  }
  return pages;
}

void PublishHandle(HWND window) {
  HKEY key = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, platform::host::kHostRegistryKey, 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (window == 0) {
    RegDeleteValueA(key, kSettingsHandleValue);
  } else {
    const DWORD value = static_cast<DWORD>(window);
    RegSetValueExA(key, kSettingsHandleValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
  }
  RegCloseKey(key);
}

// A call of the page's scripting object, from the world it came from.
struct PageCall {
  std::int64_t context = -1;
  std::string payload;
};

class SettingsWindow {
 public:
  static SettingsWindow& Instance() {
    static SettingsWindow window;
    return window;
  }

  void SetHandler(SettingsPageHandler handler) { handler_ = std::move(handler); }

  bool Open(int page) {
    if (!Running() && !Start()) {
      Close();
      return false;
    }
    if (page < 0 || page >= static_cast<int>(pages_.size())) page = 0;
    pipe_->Send("Page.navigate", {{"url", FileAddress(pages_[page].path)}}, session_);
    pipe_->Send("Page.bringToFront", Json::object(), session_);
    return true;
  }

  void Close() {
    std::unique_ptr<DevToolsPipe> pipe;
    {
      const platform::MutexLock hold(lock_);
      pipe = std::move(pipe_);
      contexts_.clear();
      waiting_.clear();
      topAddress_.clear();
      pageGone_ = false;
    }
    if (pipe) pipe->Close();
    if (window_ != 0) {
      PublishHandle(0);
      DeallocateHWnd(window_);
      window_ = 0;
    }
    plugin_.Reset();
    pages_.clear();
  }

  // A window whose page has gone (closed by the person) is over, though its browser
  // may take a while to end: a page asked of it then would never show.
  bool Running() {
    const platform::MutexLock hold(lock_);
    return pipe_ && pipe_->Alive() && !pageGone_;
  }

  std::optional<Json> Evaluate(const std::string& expression) {
    if (!Running()) return std::nullopt;
    std::optional<Json> answer =
        pipe_->Call("Runtime.evaluate",
                    {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, session_);
    if (!answer || answer->contains("exceptionDetails")) return std::nullopt;
    return ObjectField(ObjectField(*answer, "result"), "value");
  }

  std::string Address() {
    const platform::MutexLock hold(lock_);
    return topAddress_;
  }

 private:
  SettingsWindow() = default;

  // The plug-in, its pages, the browser with the page's session and the window the
  // page's calls come through.
  bool Start() {
    Close();
    if (FAILED(CreatePlugin(WideToAnsi(kHostPluginId), plugin_))) return false;
    com::BString client(AnsiToWide(kClientId));
    com::BString list;
    SAFEARRAY* image = nullptr;
    if (FAILED(plugin_->SetClientId(client.get())) || FAILED(plugin_->GetSettingsPages(list.Put(), &image)))
      return false;
    if (image != nullptr) SafeArrayDestroy(image);
    pages_ = WritePages(list.Text());
    if (pages_.empty()) return false;
    // Where the program's browser is not Chromium, the host has none to show them in.
    if (browser::DefaultBrowserKind() != browser::BrowserKind::kChromium) return false;
    browser::LaunchOptions options = browser::ChromiumBrowser::DefaultOptions(kProfile);
    // An app window (no tabs, no address bar) opened on the first page; the page is
    // loaded again once the scripting object is bound.
    options.extraArguments = {
        "--app=" + FileAddress(pages_.front().path),
        "--window-size=" + std::to_string(kWindowSize) + "," + std::to_string(kWindowSize),
        "--window-position=" + CentredPosition()};
    window_ = AllocateHWnd([this](TMessage& message) { WindowMessage(message); });
    std::unique_ptr<DevToolsPipe> pipe = DevToolsPipe::Launch(
        options, [this](const ProtocolMessage& event) { OnEvent(event); },
        [window = window_] { PostMessageA(window, kBrowserEnded, 0, 0); });
    if (!pipe) return false;
    DevToolsPipe& started = *pipe;
    {
      const platform::MutexLock hold(lock_);
      pipe_ = std::move(pipe);
    }
    std::string target = PageTarget(started);
    std::optional<Json> attached =
        target.empty() ? std::nullopt
                       : started.Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
    if (!attached) return false;
    {
      const platform::MutexLock hold(lock_);
      target_ = target;
      session_ = TextField(*attached, "sessionId");
    }
    if (!started.Call("Page.enable", Json::object(), session_) ||
        !started.Call("Runtime.enable", Json::object(), session_) ||
        !started.Call("Runtime.addBinding", {{"name", kBinding}}, session_) ||
        !started.Call("Page.addScriptToEvaluateOnNewDocument", {{"source", kHostScript}}, session_)) {
      return false;
    }
    PublishHandle(window_);
    return true;
  }

  // The window's corner that centres it in the work area, as the program's own windows
  // open ("x,y").
  static std::string CentredPosition() {
    RECT area{0, 0, kWindowSize, kWindowSize};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int left = area.left + std::max(0, (area.right - area.left - kWindowSize) / 2);
    const int top = area.top + std::max(0, (area.bottom - area.top - kWindowSize) / 2);
    return std::to_string(left) + "," + std::to_string(top);
  }

  // The app window's page, or a new one. Windows the profile brought back from the
  // last time are closed: the window shows the pages only.
  static std::string PageTarget(DevToolsPipe& pipe) {
    std::string page;
    if (std::optional<Json> targets = pipe.Call("Target.getTargets")) {
      const Json& infos = ObjectField(*targets, "targetInfos");
      for (const Json& info : infos.is_array() ? infos : Json::array()) {
        if (TextField(info, "type") != "page") continue;
        if (page.empty()) {
          page = TextField(info, "targetId");
        } else {
          pipe.Send("Target.closeTarget", {{"targetId", TextField(info, "targetId")}});
        }
      }
    }
    if (!page.empty()) return page;
    std::optional<Json> made = pipe.Call("Target.createTarget", {{"url", "about:blank"}});
    return made ? TextField(*made, "targetId") : std::string();
  }

  bool IsOwnPage(const std::string& address) const {
    const std::string path = FilePathOf(address);
    if (path.empty()) return false;
    for (const SettingsPage& page : pages_) {
      if (page.path == path) return true;
    }
    return false;
  }

  // On the pipe's reader thread: the worlds of the page's frames, the top frame's
  // address, and the binding's calls, kept only from the top frame's own page.
  void OnEvent(const ProtocolMessage& event) {
    const platform::MutexLock hold(lock_);
    const Json& params = event.params;
    if (event.method == "Target.detachedFromTarget" && !session_.empty() &&
        TextField(params, "sessionId") == session_) {
      pageGone_ = true;
      return;
    }
    if (event.sessionId.empty() || event.sessionId != session_) return;
    if (event.method == "Inspector.detached") {
      pageGone_ = true;
    } else if (event.method == "Runtime.executionContextCreated") {
      const Json& context = ObjectField(params, "context");
      const Json& about = ObjectField(context, "auxData");
      if (about.value("isDefault", false)) contexts_[IntField(context, "id")] = TextField(about, "frameId");
    } else if (event.method == "Runtime.executionContextDestroyed") {
      contexts_.erase(IntField(params, "executionContextId"));
    } else if (event.method == "Runtime.executionContextsCleared") {
      contexts_.clear();
    } else if (event.method == "Page.frameNavigated") {
      const Json& frame = ObjectField(params, "frame");
      if (!frame.contains("parentId")) topAddress_ = TextField(frame, "url");
    } else if (event.method == "Runtime.bindingCalled" && TextField(params, "name") == kBinding) {
      const std::int64_t context = IntField(params, "executionContextId");
      auto world = contexts_.find(context);
      if (world == contexts_.end() || world->second != target_ || !IsOwnPage(topAddress_)) {
        browser::LogBrowserFault("settings window: a call from outside the program's page was ignored");
        return;
      }
      waiting_.push_back({context, TextField(params, "payload")});
      PostMessageA(window_, kCallsWaiting, 0, 0);
    }
  }

  void WindowMessage(TMessage& message) {
    if (message.Msg == kCallsWaiting) {
      AnswerCalls();
    } else if (message.Msg == kBrowserEnded) {
      Close();
    } else if (message.Msg == WM_ENABLE && message.WParam != 0) {
      Evaluate("dispatchEvent(new Event('hostdialogended'))");
    } else {
      message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
    }
  }

  void AnswerCalls() {
    std::vector<PageCall> calls;
    {
      const platform::MutexLock hold(lock_);
      calls.swap(waiting_);
    }
    for (const PageCall& call : calls) {
      const Json request = browser::ParseBrowserJson(call.payload);
      if (!request.is_object() || !request.contains("id") || !request["id"].is_number_integer()) continue;
      // While a dialog of the host's runs its window is disabled: no call starts another.
      const Json answer =
          IsWindowEnabled(window_) ? Answer(TextField(request, "op"), ObjectField(request, "args")) : Json();
      const platform::MutexLock hold(lock_);
      if (!pipe_) return;
      pipe_->Send("Runtime.evaluate",
                  {{"expression", "globalThis.__pellixHostAnswer(" + request["id"].dump() + ", " +
                                      answer.dump(-1, ' ', false, Json::error_handler_t::replace) + ")"},
                   {"contextId", call.context}},
                  session_);
    }
  }

  static std::u16string Argument(const Json& args, std::size_t index) {
    return args.is_array() && index < args.size() && args[index].is_string()
               ? Utf8ToWide(args[index].get<std::string>())
               : std::u16string();
  }

  Json Answer(const std::string& op, const Json& args) {
    if (op == "Pages") {
      Json pages = Json::array();
      const std::string shown = FilePathOf(Address());
      for (const SettingsPage& page : pages_) {
        pages.push_back({{"caption", WideToUtf8(page.caption)},
                         {"address", FileAddress(page.path)},
                         {"shown", page.path == shown}});
      }
      return pages;
    }
    if (op == "ButtonClick") {
      com::BString command(Argument(args, 1));
      return SUCCEEDED(plugin_->OnCommand(command.get()));
    }
    if (op == "GetPluginInfo") {
      com::BString key(Argument(args, 0));
      com::BString argument(Argument(args, 1));
      com::BString answer;
      if (FAILED(plugin_->GetPluginInfo(key.get(), argument.get(), answer.Put()))) return Json();
      return WideToUtf8(answer.Text());
    }
    if (op == "Request" && handler_ && args.is_array() && !args.empty()) {
      Json answer = handler_(args[0]);
      if (answer.is_object() && answer.value("changed", false)) plugin_->RefreshConfig();
      return answer;
    }
    return Json();
  }

  platform::Mutex lock_;
  // The pipe and the session are set and cleared on the main thread under the lock, and
  // the main thread alone reads them without it: no GUARDED_BY, which would ask the
  // lock of those reads too.
  std::unique_ptr<DevToolsPipe> pipe_;
  std::string target_ GUARDED_BY(lock_);
  std::string session_;
  std::map<std::int64_t, std::string> contexts_ GUARDED_BY(lock_);  // default worlds: id, frame
  std::string topAddress_ GUARDED_BY(lock_);
  std::vector<PageCall> waiting_ GUARDED_BY(lock_);
  bool pageGone_ GUARDED_BY(lock_) = false;
  // Main thread only.
  HWND window_ = 0;
  com::ComPtr<IQuindlePlugin> plugin_;
  std::vector<SettingsPage> pages_;
  SettingsPageHandler handler_;
};

}  // namespace

void SetSettingsPageHandler(SettingsPageHandler handler) {
  SettingsWindow::Instance().SetHandler(std::move(handler));
}

bool OpenSettingsWindow(int page) { return SettingsWindow::Instance().Open(page); }

void CloseSettingsWindow() { SettingsWindow::Instance().Close(); }

bool SettingsWindowOpen() { return SettingsWindow::Instance().Running(); }

std::optional<nlohmann::json> EvaluateInSettingsWindow(const std::string& expression) {
  return SettingsWindow::Instance().Evaluate(expression);
}

std::string SettingsWindowAddress() { return SettingsWindow::Instance().Address(); }

}  // namespace platform::host
