/*
 * Tests the DevTools pipe to Chromium. ProtocolReader cuts a byte stream into NUL-terminated JSON
 * messages, drops malformed or oversized ones and counts each drop. ReadProtocolMessage parses a
 * single message, including JSON string escapes. DevToolsPipe::Launch starts the browser and
 * returns a pipe whose Call waits for a reply within callTimeout, while events and the end of the
 * browser arrive through the two callbacks. The session tests run Chromium on a private X server
 * to check tab restoring across two launches and the program-pages-only mode.
 */
#include "platform/browser/devtools_pipe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "backends.h"
#include "platform/base/state_root.h"
#include "platform/base/text.h"
#include "platform/browser/chromium_browser.h"
#include "platform/browser/in_process_browser.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/com/variant.h"
#include "platform/display/xserver.h"

namespace devtools_pipe_test {

namespace {

using platform::browser::DevToolsPipe;
using platform::browser::Json;
using platform::browser::ProtocolMessage;
using platform::browser::ProtocolReader;

// Puts a NUL byte after each text, the separator ProtocolReader splits on: {"a","b"} gives
// "a\0b\0", and {""} gives a lone "\0" that ends whatever is pending.
std::string Framed(std::initializer_list<std::string> texts) {
  std::string bytes;
  for (const std::string& text : texts) {
    bytes += text;
    bytes.push_back('\0');
  }
  return bytes;
}

TEST(ProtocolReaderTest, CutsMessagesWhereverTheBytesBreak) {
  std::string bytes =
      Framed({R"({"id":1,"result":{"a":1}})", R"({"method":"Page.loadEventFired","params":{}})",
              R"({"id":2,"error":{"code":-32000,"message":"No target"},"sessionId":"S"})"});
  // A step of 1 feeds byte by byte, 7 breaks the stream in the middle of tokens and separators,
  // and bytes.size() feeds everything at once; substr shortens the final chunk.
  for (std::size_t step : {std::size_t{1}, std::size_t{7}, bytes.size()}) {
    // The argument is the largest message the reader keeps; the 64-byte case below shows larger
    // ones are skipped.
    ProtocolReader reader(1024);
    for (std::size_t at = 0; at < bytes.size(); at += step)
      reader.Feed(std::string_view(bytes).substr(at, step));
    std::vector<ProtocolMessage> messages = reader.Take();
    ASSERT_EQ(messages.size(), 3u) << "step " << step;
    EXPECT_EQ(messages[0].id, 1);
    EXPECT_EQ(messages[0].result["a"], 1);
    // An event carries no id, so id tests false here.
    EXPECT_FALSE(messages[1].id);
    EXPECT_EQ(messages[1].method, "Page.loadEventFired");
    // For an error reply, error holds the text of the error object's message field.
    EXPECT_EQ(messages[2].error, "No target");
    EXPECT_EQ(messages[2].sessionId, "S");
    EXPECT_EQ(reader.Dropped(), 0u);
  }
}

TEST(ProtocolReaderTest, DropsWhatIsNoMessageAndReadsOn) {
  const std::string good = R"({"method":"Target.targetCreated","params":{"targetInfo":{}}})";
  // Each bad text must cost exactly one drop and must not disturb the good message after it:
  // non-JSON, a non-object, a string id, neither id nor method, a numeric or empty method, a
  // numeric sessionId, an invalid UTF-8 byte, an empty frame, 300 nested brackets (also over the
  // 256 limit) and a cut-off object.
  for (const std::string& bad :
       {std::string("not json"), std::string("[1,2]"), std::string(R"({"id":"1"})"),
        std::string(R"({"params":{}})"), std::string(R"({"method":5})"),
        std::string(R"({"method":"","params":{"t":1}})"), std::string(R"({"id":1,"sessionId":7})"),
        std::string("{\"method\":\"a\xff\"}"), std::string(), std::string(300, '['),
        std::string(R"({"id":1,"result":)")}) {
    ProtocolReader reader(256);
    reader.Feed(Framed({bad, good}));
    std::vector<ProtocolMessage> messages = reader.Take();
    ASSERT_EQ(messages.size(), 1u) << bad;
    EXPECT_EQ(messages[0].method, "Target.targetCreated");
    EXPECT_EQ(reader.Dropped(), 1u) << bad;
  }
}

TEST(ProtocolReaderTest, AnEscapedSurrogateWithoutItsPairReadsAsTheReplacementCharacter) {
  struct Case {
    std::string escaped;
    std::string read;
  } cases[] = {
      {R"(a\ud800b)",
       "a\xEF\xBF\xBD"
       "b"},
      {R"(\uDC00)", "\xEF\xBF\xBD"},
      {R"(\ud800\ud800\udc00)", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\\ud800)", R"(\ud800)"},
      {R"(\ud800\n)", "\xEF\xBF\xBD\n"},
  };
  for (const Case& each : cases) {
    std::optional<ProtocolMessage> message =
        platform::browser::ReadProtocolMessage(R"({"method":"m","params":{"v":")" + each.escaped + R"("}})");
    ASSERT_TRUE(message) << each.escaped;
    EXPECT_EQ(message->params.value("v", ""), each.read) << each.escaped;
  }
}

TEST(ProtocolReaderTest, AnOversizedMessageIsSkippedWholeEvenAcrossFeeds) {
  ProtocolReader reader(64);
  // Header plus 50 x's already exceeds 64 bytes, and no NUL has come yet, so the reader has to
  // keep discarding until the separator.
  reader.Feed(R"({"method":"Big","params":{"text":")" + std::string(50, 'x'));
  reader.Feed(std::string(500, 'x') + "\"}}");
  // Framed({""...}) begins with "\0", which ends the oversized message; only then is the reply
  // with id 9 read, and the whole oversized message counts as one drop.
  reader.Feed(Framed({"", R"({"id":9,"result":{}})"}));
  std::vector<ProtocolMessage> messages = reader.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 9);
  EXPECT_EQ(reader.Dropped(), 1u);
}

class DevToolsPipeTest : public ::testing::Test {
 protected:
  // Records each event's method under lock_, because SawEvent reads events_ too. The end callback
  // sets ended_, which the death test polls.
  std::unique_ptr<DevToolsPipe> Launch(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
    platform::browser::LaunchOptions options = platform::browser::ChromiumBrowser::Options(false);
    options.callTimeout = timeout;
    auto pipe = DevToolsPipe::Launch(
        options,
        [this](const ProtocolMessage& event) {
          std::lock_guard guard(lock_);
          events_.push_back(event.method);
        },
        [this] { ended_ = true; });
    EXPECT_TRUE(pipe);
    return pipe;
  }
  bool SawEvent(const std::string& method) {
    std::lock_guard guard(lock_);
    return std::find(events_.begin(), events_.end(), method) != events_.end();
  }
  // A page target with a session attached to it. A short call timeout bounds these
  // calls too, and a browser just started on a loaded machine can answer them late:
  // they are tried again (a target made late is only one more blank page).
  static std::string PageSession(DevToolsPipe& pipe) {
    // Each attempt creates a blank page target and attaches to it with flatten true; the returned
    // sessionId is what later Calls pass as their third argument.
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::optional<Json> target = pipe.Call("Target.createTarget", {{"url", "about:blank"}});
      if (!target) continue;
      std::optional<Json> attached =
          pipe.Call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}});
      if (attached) return (*attached)["sessionId"].get<std::string>();
    }
    // Returns an empty session so the calling test fails on its next call rather than hanging.
    ADD_FAILURE() << "the browser made no page session";
    return {};
  }

  std::mutex lock_;
  std::vector<std::string> events_;
  std::atomic<bool> ended_{false};
};

TEST_F(DevToolsPipeTest, CommandsAnswerAndEventsArriveOverThePipe) {
  auto pipe = Launch();
  ASSERT_TRUE(pipe);
  std::optional<Json> version = pipe->Call("Browser.getVersion");
  ASSERT_TRUE(version);
  EXPECT_NE((*version)["product"].get<std::string>().find("Chrome"), std::string::npos);
  struct stat profile {};
  // Options(false) names a profile directory, which the launch must leave readable only by its
  // owner (mode 0700).
  ASSERT_EQ(stat(platform::browser::ChromiumBrowser::Options(false).profile.c_str(), &profile), 0);
  EXPECT_EQ(profile.st_mode & 0777, 0700u);

  // Target discovery is what makes the browser send the Target.targetCreated event checked below.
  ASSERT_TRUE(pipe->Call("Target.setDiscoverTargets", {{"discover", true}}));
  std::string session = PageSession(*pipe);
  std::optional<Json> answer = pipe->Call(
      "Runtime.evaluate", {{"expression", "'\\u00e9' + String(6 * 7)"}, {"returnByValue", true}}, session);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["result"]["value"], "\u00e942");
  EXPECT_TRUE(SawEvent("Target.targetCreated"));

  // An error reply and an unknown session answer nothing, and the pipe goes on.
  EXPECT_FALSE(pipe->Call("No.suchMethod"));
  // An error reply and an unknown session both make Call return nothing, and the next call still
  // gets its answer.
  EXPECT_FALSE(pipe->Call("Runtime.evaluate", {{"expression", "1"}}, "no-such-session"));
  EXPECT_TRUE(pipe->Call("Browser.getVersion"));
  pipe->Close();
  // After Close, Alive is false and Call fails.
  EXPECT_FALSE(pipe->Alive());
  EXPECT_FALSE(pipe->Call("Browser.getVersion"));
}

TEST_F(DevToolsPipeTest, ACallWithoutAnswerTimesOutAndTheNextOneWorks) {
  auto pipe = Launch(std::chrono::milliseconds(700));
  ASSERT_TRUE(pipe);
  std::string session = PageSession(*pipe);
  auto started = std::chrono::steady_clock::now();
  // The promise never settles, so Call returns empty only once the 700 ms timeout has passed; the
  // next call proves a timed-out id does not block later replies.
  EXPECT_FALSE(pipe->Call("Runtime.evaluate",
                          {{"expression", "new Promise(() => {})"}, {"awaitPromise", true}}, session));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
  EXPECT_TRUE(pipe->Call("Browser.getVersion"));
}

// Whether the session's page has begun a promise that set window.waiting, polled
// (bounded) from another thread while a call waits for that promise.
bool PageWaitsEventually(DevToolsPipe& pipe, const std::string& session) {
  // Up to 1000 tries 10 ms apart, so roughly ten seconds or more before giving up.
  for (int i = 0; i < 1000; ++i) {
    std::optional<Json> answer = pipe.Call(
        "Runtime.evaluate", {{"expression", "window.waiting === true"}, {"returnByValue", true}}, session);
    if (answer && (*answer)["result"]["value"] == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(DevToolsPipeTest, ABrowserThatDiesFailsTheWaitingCallAndEveryLaterOne) {
  auto pipe = Launch();
  ASSERT_TRUE(pipe);
  std::string session = PageSession(*pipe);
  // Polls through the same pipe while the main thread is blocked in Call, then kills the browser
  // once the page shows the promise has started.
  std::thread killer([&] {
    EXPECT_TRUE(PageWaitsEventually(*pipe, session));
    kill(pipe->ProcessId(), SIGKILL);
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(pipe->Call(
      "Runtime.evaluate",
      {{"expression", "new Promise(() => { window.waiting = true; })"}, {"awaitPromise", true}}, session));
  killer.join();
  // Returning in under 10 s, well short of the 20 s default timeout, shows the kill itself failed
  // the call.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // Waits up to 500 × 20 ms = 10 s for the end callback.
  for (int i = 0; i < 500 && !ended_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ended_);
  EXPECT_FALSE(pipe->Alive());
  EXPECT_FALSE(pipe->Call("Browser.getVersion"));
  // Send fails too once the browser is gone.
  EXPECT_FALSE(pipe->Send("Browser.getVersion"));
}

// The addresses of the page targets the browser has.
std::vector<std::string> PageAddresses(DevToolsPipe& pipe) {
  std::vector<std::string> addresses;
  std::optional<Json> targets = pipe.Call("Target.getTargets");
  // A failed call or a reply without a targetInfos array gives an empty list.
  if (!targets || !(*targets)["targetInfos"].is_array()) return addresses;
  for (const Json& target : (*targets)["targetInfos"]) {
    if (target.value("type", "") == "page") addresses.push_back(target.value("url", ""));
  }
  return addresses;
}

bool Listed(DevToolsPipe& pipe, const std::string& address) {
  // Polls 200 times, 50 ms apart, about ten seconds, since a page may be listed late.
  for (int look = 0; look < 200; ++look) {
    std::vector<std::string> addresses = PageAddresses(pipe);
    if (std::find(addresses.begin(), addresses.end(), address) != addresses.end()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Chromium on a private X server, the test's DISPLAY set to it for the test's time.
class DevToolsPipeSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    // Skips the test when either Xvfb or /usr/bin/chromium is missing.
    if (!pellix_test::XServer::Installed() || access("/usr/bin/chromium", X_OK) != 0) {
      GTEST_SKIP() << "Xvfb or Chromium is not installed: the browser on a screen is not tried";
    }
    server_.emplace();
    ASSERT_TRUE(server_->Running());
    const char* display = std::getenv("DISPLAY");
    // Keeps the caller's DISPLAY, or its absence, so TearDown can restore it; TearDown does
    // nothing when the test was skipped before server_ was made.
    before_ = display != nullptr ? std::optional<std::string>(display) : std::nullopt;
    setenv("DISPLAY", server_->Name().c_str(), 1);
  }
  void TearDown() override {
    if (!server_) return;
    if (before_) {
      setenv("DISPLAY", before_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  // The person goes to a page in the window the browser opened; the browser is then
  // closed as the program closes it.
  static void VisitAndClose(DevToolsPipe& pipe, const std::string& address) {
    std::string tab;
    // Takes the last page target listed, retrying every 50 ms until one appears.
    for (int look = 0; look < 200 && tab.empty(); ++look) {
      std::optional<Json> targets = pipe.Call("Target.getTargets");
      // A failed call iterates an empty array, so the loop just tries again.
      for (const Json& target : targets ? (*targets)["targetInfos"] : Json::array()) {
        if (target.value("type", "") == "page") tab = target.value("targetId", "");
      }
      if (tab.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::optional<Json> attached = pipe.Call("Target.attachToTarget", {{"targetId", tab}, {"flatten", true}});
    ASSERT_TRUE(attached);
    ASSERT_TRUE(pipe.Call("Page.navigate", {{"url", address}}, (*attached)["sessionId"].get<std::string>()));
    ASSERT_TRUE(Listed(pipe, address));
    // Closing through the pipe, as the program does, is what the next launch's restore depends on.
    pipe.Close();
  }

  static std::string KeptPage() {
    // Writes a page titled "kept" under StateRoot and returns its file: address for the browser to
    // visit.
    const std::filesystem::path page = platform::StateRoot() / "kept.html";
    std::ofstream(page) << "<title>kept</title>";
    return "file://" + page.string();
  }

  std::optional<pellix_test::XServer> server_;

 private:
  std::optional<std::string> before_;
};

// The person's browser, ended by the program's Exit, brings its tabs back when the
// program starts it again.
TEST_F(DevToolsPipeSessionTest, ABrowserOnTheScreenClosedByThePipeRestoresItsTabsAtTheNextStart) {
  // Options(true, ...) must give a browser on the screen; each session test passes its own second
  // argument.
  platform::browser::LaunchOptions options = platform::browser::ChromiumBrowser::Options(true, "session");
  ASSERT_FALSE(options.headless);
  const std::string address = KeptPage();
  auto first = DevToolsPipe::Launch(options, [](const ProtocolMessage&) {});
  ASSERT_TRUE(first);
  VisitAndClose(*first, address);

  // The second launch must list the address visited before the close.
  auto second = DevToolsPipe::Launch(options, [](const ProtocolMessage&) {});
  ASSERT_TRUE(second);
  EXPECT_TRUE(Listed(*second, address)) << testing::PrintToString(PageAddresses(*second));
  second->Close();
}

// A tab the browser brings back from the last session is watched and loads like any
// other: the program waited for the tab's page to answer before letting the tab run on,
// and a restored tab has no page until it runs on, so it stayed blank for good.
TEST_F(DevToolsPipeSessionTest, ATabRestoredAtTheStartLoadsAndIsWatched) {
  using platform::browser::InProcessBrowser;
  platform::browser::LaunchOptions options = platform::browser::ChromiumBrowser::Options(true, "restored");
  const std::string address = KeptPage();
  auto first = DevToolsPipe::Launch(options, [](const ProtocolMessage&) {});
  ASSERT_TRUE(first);
  VisitAndClose(*first, address);

  // COM and the in-process browser must be up before ChromiumBrowser can hand out windows.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_TRUE(SUCCEEDED(InProcessBrowser::Instance().Install()));
  platform::browser::ChromiumBrowser& browser = platform::browser::ChromiumBrowser::Instance();
  browser.Configure(options);
  browser.StartOnScreen();
  platform::com::ComPtr<platform::browser::WebBrowser> restored;
  // Polls up to 400 × 50 ms = 20 s for a window whose location is the restored address, compared
  // in wide form.
  for (int look = 0; look < 400 && !restored; ++look) {
    for (const auto& window : InProcessBrowser::Instance().Windows()) {
      if (browser_test::Location(window.get()) == platform::Utf8ToWide(address)) restored = window;
    }
    if (!restored) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(restored);
  EXPECT_TRUE(browser.WaitFor(restored.get(), platform::browser::ChromiumBrowser::Counted::kLoads, 1));
  // The page script came in with the page: the program reads it.
  platform::com::ComPtr<IDispatch> document;
  ASSERT_EQ(restored->get_Document(document.Put()), S_OK);
  platform::com::BString title;
  // A title of "kept" shows the page's script and document reached the program through the
  // restored window.
  ASSERT_EQ(document.As<IHTMLDocument2>()->get_title(title.Put()), S_OK);
  EXPECT_EQ(title.Text(), u"kept");
  browser.Shutdown();
  CoUninitialize();
}

// The help window's browser shows the pages the program opens and nothing else: one
// app window at the start (no tabs, no address bar: its title is its page's alone),
// none of the last session's tabs (they piled up there, one more each time help was
// opened), and the program's window is that app window's page, not a tab of a window
// of its own beside it.
TEST_F(DevToolsPipeSessionTest, ABrowserForTheProgramsPagesOnlyShowsThemInItsAppWindowAndRestoresNone) {
  using platform::browser::ChromiumBrowser;
  using platform::browser::InProcessBrowser;
  platform::browser::LaunchOptions options = ChromiumBrowser::Options(true, "help");
  const std::string address = KeptPage();
  auto first = DevToolsPipe::Launch(options, [](const ProtocolMessage&) {});
  ASSERT_TRUE(first);
  VisitAndClose(*first, address);

  // Relaunches the same profile with programPagesOnly set, so the tab visited earlier must not
  // come back.
  options.programPagesOnly = true;
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_TRUE(SUCCEEDED(InProcessBrowser::Instance().Install()));
  ChromiumBrowser& browser = ChromiumBrowser::Instance();
  browser.Configure(options);
  platform::com::ComPtr<IWebBrowser2> window = browser.OpenWindow();
  ASSERT_TRUE(window);
  platform::com::Variant url = platform::com::Variant::Text(platform::Utf8ToWide(address));
  ASSERT_EQ(window->Navigate2(url.get(), nullptr, nullptr, nullptr, nullptr), S_OK);
  for (int look = 0; look < 400 && browser_test::Location(window.get()) != platform::Utf8ToWide(address);
       ++look)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(browser_test::Location(window.get()), platform::Utf8ToWide(address));
  // Exactly one window means no restored tab became a window of its own.
  EXPECT_EQ(InProcessBrowser::Instance().Windows().size(), 1u);
  pellix_test::XUser user(*server_);
  std::string title;
  // Reads _NET_WM_NAME of the shown Chromium window; it becomes exactly "kept" only when the title
  // is the page's alone.
  for (int look = 0; look < 400 && title != "kept"; ++look) {
    const xcb_window_t shown = user.ShownWindowOfClass("Chromium");
    title = shown != 0 ? user.TextProperty(shown, "_NET_WM_NAME") : "";
    if (title != "kept") std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(title, "kept");
  browser.Shutdown();
  CoUninitialize();
}

TEST(DevToolsPipeStartTest, AProgramThatIsNotThereGivesNoPipe) {
  platform::browser::LaunchOptions options = platform::browser::ChromiumBrowser::Options(false);
  options.program = "/nonexistent/chromium";
  // Launch returns no pipe when the program does not exist, even with no event callback given.
  EXPECT_FALSE(DevToolsPipe::Launch(options, {}));
}

}  // namespace

}  // namespace devtools_pipe_test
