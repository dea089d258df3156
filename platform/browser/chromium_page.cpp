/*
 * Drives one Chromium page target over the DevTools pipe for a WebBrowser window. Pipe events
 * arrive in OnEvent; world and lifecycle bookkeeping happen there, and anything that touches the
 * window is posted to the window's thread. The page's documents are mirrored per frame from JSON
 * snapshots taken in the isolated world, while the program's changes are batched and sent as JSON
 * text, in pieces when long. Document requests are paused so the window can fire BeforeNavigate
 * and answer them from a PageSource. lock_ guards the shared state, flush_lock_ keeps sends in
 * order, refresh_lock_ allows one refresh at a time, and Setup must run before WaitPrepared.
 */
#include "platform/browser/chromium_page.h"

#include <algorithm>
#include <utility>

#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/browser/html_element.h"
#include "platform/browser/html_rules.h"
#include "platform/win/display.h"
#include "platform/win/window.h"

namespace platform::browser {

using platform::com::ComPtr;
using platform::com::MakeComObject;

namespace {

// Bounds WaitFor for both loads and reports. Loaded, BindingCalled and Cut wake its waiters
// through loaded_.
constexpr std::chrono::seconds kLoadTimeout{30};
// The program's changes: the text's last piece, after those staged (see ApplyArguments).
constexpr char kApply[] = "const p = globalThis.__pellix; p.apply(p.take(g, i), i);";
constexpr char kStage[] = "globalThis.__pellix.stage(g, i);";
// The most a piece of a change text may take in its message, escaped as the protocol
// writes it, so that the whole message (the call around the piece too) stays under
// 16 KB: a longer one takes Chromium many times as long for each byte (a piece of
// 16 KB, in a message just over, took twice as long as one of 12 KB for each byte).
constexpr std::size_t kPieceBytes = std::size_t{12} * 1024;
// The program's burst of changes has ended when none came for kBurstGap; one that lasts
// longer than kBurstLength is sent in pieces of that length, so that the page applies
// the first pieces while the program still fills (a 2,000-field fill took 15-20 %
// less time than with pieces of 20 ms; pieces of 2 ms cost more calls than they saved).
constexpr std::chrono::milliseconds kBurstGap{1};
// BurstEnded waits at most this long overall, checking every kBurstGap whether more changes came.
constexpr std::chrono::milliseconds kBurstLength{5};

// The protocol carries UTF-8 while the document model uses UTF-16 text, so these convert at each
// boundary.
std::u16string Wide(const std::string& text) { return Utf8ToWide(text); }
std::string Narrow(std::u16string_view text) { return WideToUtf8(text); }

// Builds Runtime.callFunctionOn parameters. Body runs inside a function with parameters g, i, s
// and l, which take the arguments by position; e.g. arguments {text, 7, null} give g = text, i =
// 7, s = null, and l is undefined. returnByValue makes the result arrive as a JSON value.
Json CallIn(std::int64_t context, const std::string& body, Json arguments) {
  Json values = Json::array();
  for (Json& each : arguments) values.push_back({{"value", std::move(each)}});
  return {{"functionDeclaration", "function(g, i, s, l) { " + body + " }"},
          {"executionContextId", context},
          {"arguments", std::move(values)},
          {"returnByValue", true}};
}

// The bytes the protocol writes for a byte of a text it carries as a JSON string.
std::size_t EscapedSize(char byte) {
  // The byte is taken as unsigned so that UTF-8 bytes above 0x7F count as 1 rather than falling
  // under the control-character test.
  const auto code = static_cast<unsigned char>(byte);
  return code == '"' || code == '\\' ? 2 : code < 0x20 ? 6 : 1;
}

// Where the piece of Text from Start ends: at most kPieceBytes on as the protocol
// writes them, and between two characters (each piece goes as UTF-8 text).
std::size_t PieceEnd(const std::string& text, std::size_t start) {
  // The loop stops once the escaped count reaches kPieceBytes, so a piece can run past it by up to
  // five bytes when a control character comes last.
  std::size_t end = start;
  for (std::size_t bytes = 0; end < text.size() && bytes < kPieceBytes; ++end)
    bytes += EscapedSize(text[end]);
  // This steps back off UTF-8 continuation bytes (10xxxxxx) so no character is split. If the end
  // lands on the second byte of a three-byte character, it ends before that character's lead byte
  // instead. At least one byte is always kept.
  while (end > start + 1 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return end;
}

// Standard Base64 with '=' padding, which Fetch.fulfillRequest needs for its body. For example,
// the single byte "M" gives "TQ==", and an empty body gives an empty string.
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Takes whole three-byte groups only; i + 2 < size guarantees all three bytes exist.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
  }
  // One or two bytes remain: three characters plus '=' for two bytes, two characters plus "==" for
  // one.
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63]};
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

// The code compares frame ids with target, taking the main frame's id to be the target's.
ChromiumPage::ChromiumPage(std::shared_ptr<DevToolsPipe> pipe, std::string session, std::string target,
                           std::shared_ptr<PageSource> pages, std::string token)
    : pipe_(std::move(pipe)),
      session_(std::move(session)),
      target_(std::move(target)),
      pages_(std::move(pages)),
      token_(std::move(token)) {}

// The window is held as a raw pointer. Post and CurrentWindow read it under lock_, and Cut clears
// it.
void ChromiumPage::SetWindow(WebBrowser* window) {
  const platform::MutexLock guard(lock_);
  window_ = window;
}

// Once the window is null, Post drops every later task, and WaitFor's predicate ends its wait. The
// notify comes after the lock is released.
void ChromiumPage::Cut() {
  {
    const platform::MutexLock guard(lock_);
    window_ = nullptr;
  }
  loaded_.notify_all();
}

// Begin sends each command without waiting, so the window thread is not held. The domains, binding
// and new-document script must all be sent before Runtime.runIfWaitingForDebugger releases the
// paused target, so the script is in its first document. Only Document requests are paused by
// Fetch. If any Begin fails, setup_ stays empty.
bool ChromiumPage::Setup(const std::string& script) {
  const std::pair<const char*, Json> commands[] = {
      {"Page.enable", Json::object()},
      // Also tells of the load of a document that loaded before the page was watched.
      {"Page.setLifecycleEventsEnabled", {{"enabled", true}}},
      {"Runtime.enable", Json::object()},
      {"Fetch.enable", {{"patterns", Json::array({{{"resourceType", "Document"}}})}}},
      {"Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}},
      {"Runtime.addBinding", {{"name", kBinding}, {"executionContextName", kWorld}}},
      {"Page.addScriptToEvaluateOnNewDocument",
       {{"source", script}, {"worldName", kWorld}, {"runImmediately", true}}},
      {"Runtime.runIfWaitingForDebugger", Json::object()}};
  std::vector<DevToolsPipe::Request> sent;
  for (const auto& [method, params] : commands) {
    std::optional<DevToolsPipe::Request> request = pipe_->Begin(method, params, session_);
    if (!request) return false;
    sent.push_back(std::move(*request));
  }
  const platform::MutexLock guard(lock_);
  setup_ = std::move(sent);
  return true;
}

// The requests are copied under lock_ and waited on outside it, so events can still be handled
// meanwhile. The result is false if any command failed or if Setup never stored its requests.
bool ChromiumPage::WaitPrepared() {
  std::vector<DevToolsPipe::Request> setup;
  {
    const platform::MutexLock guard(lock_);
    setup = setup_;
  }
  for (const DevToolsPipe::Request& request : setup) {
    if (!pipe_->Wait(request)) return false;
  }
  return !setup.empty();
}

// Only frames whose parent is the main frame are recorded for DirectFrames, while deeper ones get
// the same setup without being listed. Unlike Setup, this one neither pauses requests nor
// auto-attaches, and none of its answers are awaited.
void ChromiumPage::AttachFrame(const std::string& session, const std::string& script, const Json& info) {
  if (TextField(info, "parentFrameId") == target_) {
    const platform::MutexLock guard(lock_);
    remote_frames_[session] = TextField(info, "targetId");
  }
  pipe_->Send("Page.enable", Json::object(), session);
  pipe_->Send("Runtime.enable", Json::object(), session);
  pipe_->Send("Runtime.addBinding", {{"name", kBinding}, {"executionContextName", kWorld}}, session);
  pipe_->Send("Page.addScriptToEvaluateOnNewDocument",
              {{"source", script}, {"worldName", kWorld}, {"runImmediately", true}}, session);
  pipe_->Send("Runtime.runIfWaitingForDebugger", Json::object(), session);
}

// Drops the frame's remote entry and every world reached through its session, so later calls to
// that frame's world are skipped.
void ChromiumPage::DetachFrame(const std::string& session) {
  const platform::MutexLock guard(lock_);
  remote_frames_.erase(session);
  std::erase_if(worlds_, [&session](const auto& each) { return each.second.session == session; });
}

// The context events come before the session check because frames in processes of their own report
// their worlds through their own sessions.
void ChromiumPage::OnEvent(const ProtocolMessage& event) {
  const Json& params = event.params;
  if (event.method == "Runtime.executionContextCreated") {
    const Json& context = ObjectField(params, "context");
    // Only contexts named kWorld (the isolated world) are kept, keyed by frame id, together with
    // the session to call them through. A later context for the same frame replaces the earlier
    // one.
    if (TextField(context, "name") != kWorld) return;
    const platform::MutexLock guard(lock_);
    worlds_[TextField(ObjectField(context, "auxData"), "frameId")] =
        World{event.sessionId, IntField(context, "id", -1)};
  } else if (event.method == "Runtime.executionContextDestroyed" ||
             event.method == "Runtime.executionContextsCleared") {
    // executionContextsCleared carries no id, so its World has id -1, and every world of that
    // session is dropped instead.
    const World gone{event.sessionId, IntField(params, "executionContextId", -1)};
    bool unseen = false;
    {
      const platform::MutexLock guard(lock_);
      std::erase_if(worlds_, [&](const auto& each) {
        return event.method == "Runtime.executionContextsCleared" ? each.second.session == gone.session
                                                                  : each.second == gone;
      });
      unseen = ForgetGoneSeen();
    }
    // The tab's page went with its world: its button goes unless the next page
    // reports itself seen at once (a page that follows in the tab keeps the button).
    if (unseen) Post([](WebBrowser& window) { window.RequestSettledFollow(); });
  } else if (event.sessionId != session_) {
    return;  // the sessions of frames in processes of their own tell only of their worlds
  } else if (event.method == "Fetch.requestPaused") {
    Post([self = shared_from_this(), params](WebBrowser& window) { self->RequestPaused(window, params); });
  } else if (event.method == "Page.frameNavigated") {
    const Json& frame = ObjectField(params, "frame");
    // Only main-frame navigations matter here; child frames carry parentId.
    if (frame.contains("parentId")) return;
    {
      const platform::MutexLock guard(lock_);
      // Recorded at once on the event's thread so that PageLifecycle can match the load's loader
      // id before the posted Navigated runs.
      navigated_loader_ = TextField(frame, "loaderId");
    }
    Post([self = shared_from_this(), url = Wide(TextField(frame, "url"))](WebBrowser& window) {
      self->Navigated(window, url);
    });
  } else if (event.method == "Page.frameStartedNavigating" || event.method == "Page.frameStartedLoading") {
    // The browser may activate its window as the page comes: the program's first
    // questions wait until it has loaded.
    if (TextField(params, "frameId") == target_) platform::win::StartedProgramPageLoading(true);
  } else if (event.method == "Page.lifecycleEvent") {
    PageLifecycle(params);
  } else if (event.method == "Runtime.bindingCalled" && TextField(params, "name") == kBinding) {
    Post([self = shared_from_this(), params](WebBrowser& window) { self->BindingCalled(window, params); });
  }
}

// Only the main frame's load counts. A repeated load for a loader already completed is ignored. If
// its loader matches the last frameNavigated, the load is announced normally. Otherwise the
// document loaded before the page was watched: attached to a loaded tab with loader L and no
// navigation seen, it goes to LoadedBeforeWatched.
void ChromiumPage::PageLifecycle(const Json& params) {
  if (TextField(params, "name") != "load" || TextField(params, "frameId") != target_) return;
  platform::win::StartedProgramPageLoading(false);
  const std::string loader = TextField(params, "loaderId");
  bool announced = false;
  {
    const platform::MutexLock guard(lock_);
    if (loader == completed_loader_) return;
    completed_loader_ = loader;
    announced = loader == navigated_loader_;
  }
  if (announced) {
    Post([self = shared_from_this()](WebBrowser& window) { self->Loaded(window); });
  } else {
    Post([self = shared_from_this(), loader](WebBrowser& window) {
      self->LoadedBeforeWatched(window, loader);
    });
  }
}

void ChromiumPage::LoadedBeforeWatched(WebBrowser& window, const std::string& loader) {
  // Blocks the window thread on this call. On failure the empty tree gives an empty loaderId,
  // which never matches, so nothing completes.
  const Json tree = pipe_->Call("Page.getFrameTree", Json::object(), session_).value_or(Json::object());
  const Json& frame = ObjectField(ObjectField(tree, "frameTree"), "frame");
  // A document that has gone since is no page to complete: the next one tells of
  // itself. A tab's first empty document loads nothing.
  const std::string url = TextField(frame, "url");
  if (TextField(frame, "loaderId") != loader || url == "about:blank") return;
  Navigated(window, Wide(url));
  Loaded(window);
}

void ChromiumPage::Navigate(const std::u16string& url) {
  // Only requests over the network reach the interception that announces them; the
  // others (about:, data:, file: ...) are announced here, where they can be stopped.
  const std::u16string address = LowerCaseAscii(url);
  // rfind at position 0 is a prefix test, and lowercasing first means "HTTP:" also counts as
  // network.
  if (address.rfind(u"http:", 0) != 0 && address.rfind(u"https:", 0) != 0) {
    WebBrowser* window = CurrentWindow();
    // A true answer from FireBeforeNavigate cancels the navigation, as it does for intercepted
    // requests.
    if (window && window->FireBeforeNavigate(static_cast<IWebBrowser2*>(window), url)) {
      window->RemoteStopped();
      return;
    }
  }
  Send("Page.navigate", {{"url", Narrow(url)}});
}

// Always refreshes the main frame's mirror, which lives under the target id.
ComPtr<HtmlDocument> ChromiumPage::Document() { return Refresh(target_); }

// Reconciles the two windows. If the local frame moved since the last sync, its placement goes to
// Chromium; otherwise Chromium's bounds are pulled in. The first call, with placed_ empty, always
// pulls. The tab window's visibility then follows PageSeen, and FireWindowState fires only when
// the seen state changes.
void ChromiumPage::Follow(WebBrowser& window) {
  std::optional<Json> answer = pipe_->Call("Browser.getWindowForTarget", Json::object(), session_);
  if (!answer) return;
  const Placement remote = PlacementOf(ObjectField(*answer, "bounds"));
  const Placement local = PlacementOf(window.FrameWindow());
  if (placed_ && local != *placed_) {
    Place(IntField(*answer, "windowId", -1), local, remote);
    placed_ = local;
  } else {
    if (remote != local) Show(window, remote);
    placed_ = remote;
  }
  bool minimised = IsIconic(window.FrameWindow());
  const bool pageSeen = PageSeen();
  // A minimised window hides its front tab's page too; the tab stays the front one.
  if (!minimised && bool(IsWindowVisible(window.TabWindow())) != pageSeen) window.ShowTabWindow(pageSeen);
  if (bool seen = !minimised && pageSeen; seen != window_seen_) {
    window_seen_ = seen;
    window.FireWindowState(seen);
  }
}

// Flush comes first so that fields the program set reach the page before the form is sent.
// IsCurrent rejects a form from a mirror that has since been replaced.
void ChromiumPage::SubmitForm(const Node& form, const std::u16string&) {
  if (WebBrowser* window = CurrentWindow()) window->RemoteStarted();
  Flush();
  const platform::MutexLock guard(lock_);
  if (!IsCurrent(form)) return;
  SendIn(WorldOf(target_), "return globalThis.__pellix.send(g, i, s);",
         {mirrors_[target_].generation, static_cast<std::int64_t>(form.order), nullptr});
}

void ChromiumPage::Changed(const DocumentTree& tree, Node& node) {
  {
    const platform::MutexLock guard(lock_);
    auto shown = MirrorOf(tree);
    // A tree that is no longer mirrored, for example after Navigated cleared the mirrors, has its
    // change dropped.
    if (shown == mirrors_.end()) return;
    written_.insert(shown->first);
    Batch& batch = unsent_[shown->first];
    batch.last = ++changes_;
    if (batch.listed.insert(&node).second)
      batch.changes.push_back({shown->second.document->tree(), &node, shown->second.generation});
    // Into the entry in place: a fill makes several changes to each field, and a new
    // entry's copy of the session's name would cost an allocation each.
    Unapplied& last = unapplied_[&node];
    last.number = batch.last;
    last.world = WorldOf(shown->first);
    if (std::exchange(flush_posted_, true)) return;
  }
  Post([self = shared_from_this()](WebBrowser&) { self->FlushInTurn(); });
}

void ChromiumPage::Look(const DocumentTree& tree) {
  // One look at a time: who asks meanwhile finds it taken.
  const platform::MutexLock refreshing(refresh_lock_);
  std::string frame;
  {
    const platform::MutexLock guard(lock_);
    auto shown = MirrorOf(tree);
    // Frames without a mirror, or already looked at, need no refresh.
    if (shown == mirrors_.end() || shown->second.looked) return;
    frame = shown->first;
  }
  RefreshHeld(frame, std::nullopt, true);
  // A page that did not answer is not asked again before the next read (each question
  // would wait for it): the tree's rules answer until then.
  const platform::MutexLock guard(lock_);
  auto shown = MirrorOf(tree);
  if (shown != mirrors_.end()) shown->second.looked = true;
}

// Runs on the window's thread. It gives up if someone else took the batches while the burst
// lasted. The requests are begun under flush_lock_ and awaited outside it, so the window thread
// resumes only once the page has applied them.
void ChromiumPage::FlushInTurn() {
  if (!BurstEnded()) return;
  std::vector<DevToolsPipe::Request> sent;
  {
    const platform::MutexLock sending(flush_lock_);
    for (auto& [world, batch] : TakeBatches()) {
      if (std::optional<DevToolsPipe::Request> request = BeginIn(world, kApply, ApplyArguments(world, batch)))
        sent.push_back(std::move(*request));
    }
  }
  for (const DevToolsPipe::Request& request : sent) pipe_->Wait(request);
}

// Each round records changes_ and waits up to kBurstGap for flush_posted_ to clear. The loop ends
// when a gap passes with no new change, or after kBurstLength; e.g. changes every 0.5 ms stop it
// at 5 ms with the batch sent as it stands. A true result from wait_for means another thread took
// the batches.
bool ChromiumPage::BurstEnded() {
  const platform::MutexLock guard(lock_);
  const auto end = std::chrono::steady_clock::now() + kBurstLength;
  for (std::int64_t before = -1; before != changes_ && std::chrono::steady_clock::now() < end;) {
    before = changes_;
    if (taken_.wait_for(lock_, kBurstGap, [this]() REQUIRES(lock_) { return !flush_posted_; })) return false;
  }
  return true;
}

// Holding flush_lock_ keeps each batch's staged pieces, its apply call and successive batches in
// the order they were taken. Answers are not awaited.
void ChromiumPage::Flush() {
  const platform::MutexLock sending(flush_lock_);
  for (auto& [world, batch] : TakeBatches()) SendIn(world, kApply, ApplyArguments(world, batch));
}

// Frames are turned into their current worlds; a frame with no world gets id -1, and
// ApplyArguments then drops its batch. Clearing flush_posted_ lets the next change post a new
// flush and wakes BurstEnded.
std::vector<std::pair<ChromiumPage::World, ChromiumPage::Batch>> ChromiumPage::TakeBatches() {
  std::vector<std::pair<World, Batch>> batches;
  const platform::MutexLock guard(lock_);
  for (auto& [frame, batch] : unsent_) batches.emplace_back(WorldOf(frame), std::move(batch));
  unsent_.clear();
  flush_posted_ = false;
  taken_.notify_all();
  return batches;
}

// Builds {"t": texts, "c": [[generation, order, change], ...]}. Every piece but the last goes out
// with kStage, and the last returns as the apply arguments. For example, 30,000 plain ASCII bytes
// go as two staged pieces of 12,288 and a returned last piece of 5,424.
Json ChromiumPage::ApplyArguments(const World& world, const Batch& batch) {
  // A batch for a world that has gone is dropped unwritten: the elements would count
  // as told of what the page never took.
  if (world.id < 0) return {nullptr, nullptr, nullptr};
  // As JSON text, which the protocol carries far faster than objects (as snapshots),
  // with each text once.
  StateTexts texts;
  std::string changes = "[";
  for (const Batch::Change& change : batch.changes) {
    // Each change's tree is locked while its node's text is read.
    const platform::MutexLock guard(change.tree->lock());
    if (changes.size() > 1) changes += ',';
    changes += '[' + std::to_string(change.generation) + ',' + std::to_string(change.node->order) + ',' +
               ChangeText(*change.tree, *change.node, texts) + ']';
  }
  const std::string text = "{\"t\":" + texts.List() + ",\"c\":" + changes + "]}";
  std::size_t start = 0;
  for (std::size_t end = PieceEnd(text, start); end < text.size(); start = end, end = PieceEnd(text, start))
    SendIn(world, kStage, {text.substr(start, end - start), batch.last});
  return {text.substr(start), batch.last, nullptr};
}

bool ChromiumPage::Alive() const { return pipe_->Alive(); }
void ChromiumPage::CloseTarget() { pipe_->Send("Target.closeTarget", {{"targetId", target_}}); }
void ChromiumPage::Gone() { pipe_->FailSession(session_); }
// Both counters are read under lock_, so a count is never half updated.
int ChromiumPage::Count(ChromiumBrowser::Counted what) {
  const platform::MutexLock guard(lock_);
  return what == ChromiumBrowser::Counted::kLoads ? loads_ : reports_;
}

// Wakes on each loaded_ notification. The predicate also ends the wait once Cut has cleared the
// window.
bool ChromiumPage::WaitFor(ChromiumBrowser::Counted what, int count) {
  const platform::MutexLock guard(lock_);
  return loaded_.wait_for(lock_, kLoadTimeout, [&]() REQUIRES(lock_) {
    return (what == ChromiumBrowser::Counted::kLoads ? loads_ : reports_) >= count || !window_;
  });
}

// Flushing first puts the program's changes ahead of the command, since the browser handles
// commands in order.
std::optional<Json> ChromiumPage::Command(const std::string& method, const Json& params) {
  Flush();
  return pipe_->Call(method, params, session_);
}

void ChromiumPage::Send(const std::string& method, const Json& params) {
  pipe_->Send(method, params, session_);
}
// A call to a world that is gone (id below zero) is dropped silently; BeginIn answers nullopt in
// that case.
void ChromiumPage::SendIn(const World& world, const std::string& body, Json arguments) {
  if (world.id >= 0)
    pipe_->Send("Runtime.callFunctionOn", CallIn(world.id, body, std::move(arguments)), world.session);
}
std::optional<DevToolsPipe::Request> ChromiumPage::BeginIn(const World& world, const std::string& body,
                                                           Json arguments) {
  if (world.id < 0) return std::nullopt;
  return pipe_->Begin("Runtime.callFunctionOn", CallIn(world.id, body, std::move(arguments)), world.session);
}

// The result refers into worlds_, so callers use it under lock_ or copy it. A missing frame gives
// the default World that stands for none.
const ChromiumPage::World& ChromiumPage::WorldOf(const std::string& frame) const {
  static const World kNone;
  auto found = worlds_.find(frame);
  return found == worlds_.end() ? kNone : found->second;
}

// A linear search by tree pointer. It ends at mirrors_.end() when the tree belongs to no current
// mirror.
std::map<std::string, Mirror>::iterator ChromiumPage::MirrorOf(const DocumentTree& tree) {
  return std::find_if(mirrors_.begin(), mirrors_.end(), [&tree](const auto& each) {
    return each.second.document && each.second.document->tree().get() == &tree;
  });
}

// A node is current when its order indexes itself in the main mirror's elements. mirrors_[target_]
// inserts an empty mirror if there is none, which answers false.
bool ChromiumPage::IsCurrent(const Node& node) {
  const Mirror& page = mirrors_[target_];
  if (!page.document) return false;
  const std::vector<Node*>& elements = page.document->tree()->elements();
  return node.order < elements.size() && elements[node.order] == &node;
}

// Tasks are dropped once the window is cut. The window pointer is captured under lock_, and Run
// queues the task without waiting.
template <typename Task>
void ChromiumPage::Post(Task task) {
  const platform::MutexLock guard(lock_);
  if (!window_) return;
  WebBrowser* window = window_;
  window_->Run([window, task = std::move(task)]() mutable { task(*window); }, false);
}

// Other worlds' batches are sent the usual way, while this world's batch rides inside the snapshot
// call. held is the mirror's snapshot number, and -1 asks for the whole page. With no world, no
// snapshot is asked for and this world's taken batch is not sent.
std::optional<Json> ChromiumPage::SnapshotIn(const World& world, std::int64_t held, bool looking) {
  std::optional<DevToolsPipe::Request> request;
  {
    // The changes for this world go in the same call, just before the snapshot: one
    // round trip, and no frame drawn in the page between them.
    const platform::MutexLock sending(flush_lock_);
    std::optional<Batch> ownBatch;
    for (auto& [to, batch] : TakeBatches()) {
      if (to == world && !ownBatch) {
        ownBatch = std::move(batch);
      } else {
        SendIn(to, kApply, ApplyArguments(to, batch));
      }
    }
    if (world.id < 0) return std::nullopt;
    // Without a batch of its own, i is null and the page only takes the snapshot. Here g = held, i
    // = text piece, s = batch number and l = looking, which differ in position from kApply.
    Json own = ownBatch ? ApplyArguments(world, *ownBatch) : Json{nullptr, nullptr};
    // The snapshot comes as the page's JSON text: the protocol carries one string far
    // faster than the objects it would otherwise describe one by one.
    request = pipe_->Begin("Runtime.callFunctionOn",
                           CallIn(world.id,
                                  "const p = globalThis.__pellix; if (i !== null) p.apply(p.take(i, s), s);"
                                  " return JSON.stringify(p.snapshot(g, l));",
                                  {held, std::move(own[0]), std::move(own[1]), looking}),
                           world.session);
  }
  std::optional<Json> answer = request ? pipe_->Wait(*request) : std::nullopt;
  if (!answer) return std::nullopt;
  // The value is JSON text, and a discarded parse counts as no answer.
  Json snapshot = ParseBrowserJson(TextField(ObjectField(*answer, "result"), "value"));
  if (snapshot.is_discarded()) return std::nullopt;
  return snapshot;
}

// refresh_lock_ allows only one refresh of any frame at a time.
ComPtr<HtmlDocument> ChromiumPage::Refresh(const std::string& frame, const std::optional<Json>& given) {
  const platform::MutexLock refreshing(refresh_lock_);
  return RefreshHeld(frame, given, false);
}

// A given snapshot (from a report) is already in hand, so pending changes are flushed instead of
// bundled with it. When nothing was written to the frame since the last refresh, looking is passed
// as true.
ComPtr<HtmlDocument> ChromiumPage::RefreshHeld(const std::string& frame, const std::optional<Json>& given,
                                               bool looking) {
  World world;
  Mirror current;
  {
    const platform::MutexLock guard(lock_);
    world = WorldOf(frame);
    current = mirrors_[frame];
    if (!given && written_.erase(frame) == 0) looking = true;
  }
  if (given) Flush();
  std::optional<Json> snapshot = given ? given : SnapshotIn(world, current.number, looking);
  // Changes since a snapshot this copy does not hold (its answer went astray) are of
  // no use: the whole page is asked for.
  if (snapshot && !given && IsPartialSnapshot(*snapshot) && !FollowsMirror(*snapshot, current))
    snapshot = SnapshotIn(world, -1, looking);
  if (!snapshot) return current.document;
  // The mirror is updated in place, and Unseen is computed only if UpdateMirror asks. Number and
  // looked are written back only when no other refresh replaced the mirror's document meanwhile.
  if (FollowsMirror(*snapshot, current)) {
    const std::int64_t seen = IntField(*snapshot, "c", 0);
    UpdateMirror(*snapshot, current, [&] { return Unseen(current, world, seen); });
    const platform::MutexLock guard(lock_);
    Mirror& kept = mirrors_[frame];
    if (kept.document == current.document) {
      kept.number = current.number;
      kept.looked = current.looked;
    }
    return current.document;
  }
  // A whole snapshot builds a new mirror. The old nodes' unapplied records are dropped, and its
  // listeners are carried over before the swap.
  std::optional<Mirror> built = BuildMirror(*snapshot, weak_from_this());
  if (!built) {
    LogBrowserFault("a page snapshot that cannot be read was dropped");
    return current.document;
  }
  const platform::MutexLock guard(lock_);
  for (const Node* node : *mirrors_[frame].nodes) unapplied_.erase(node);
  KeepListeners(mirrors_[frame], *built);
  mirrors_[frame] = *built;
  return built->document;
}

// Keeps the nodes whose latest change, in the same world, is newer than the snapshot's count, and
// prunes every other record. For example, a node changed as number 12 stays unseen for c = 10 and
// is erased for c = 12.
std::set<const Node*> ChromiumPage::Unseen(const Mirror& mirror, const World& world, std::int64_t seen) {
  std::set<const Node*> unseen;
  const platform::MutexLock guard(lock_);
  for (const Node* node : *mirror.nodes) {
    auto found = unapplied_.find(node);
    if (found == unapplied_.end()) continue;
    if (found->second.world == world && found->second.number > seen) {
      unseen.insert(node);
    } else {
      unapplied_.erase(found);
    }
  }
  return unseen;
}

// Only frames that the page has requested, and so have a FrameBrowser, get a document; all others
// answer null.
ComPtr<HtmlDocument> ChromiumPage::FrameDocument(const std::string& frame) {
  {
    const platform::MutexLock guard(lock_);
    if (!frames_.count(frame)) return {};
  }
  return Refresh(frame);
}

// A request that follows a redirect answered by Answer is not announced a second time. Subframes
// are announced through their FrameBrowser. A cancel fails the request as Aborted, and a cancelled
// subframe is remembered so that Loaded skips it.
void ChromiumPage::RequestPaused(WebBrowser& window, const Json& params) {
  std::string id = TextField(params, "requestId");
  std::string frame = TextField(params, "frameId");
  std::u16string url = Wide(TextField(ObjectField(params, "request"), "url"));
  bool main = frame == target_;
  bool redirected = false;
  {
    const platform::MutexLock guard(lock_);
    auto expected = redirects_.find(frame);
    redirected = expected != redirects_.end() && expected->second == url;
    if (redirected) redirects_.erase(expected);
  }
  if (!redirected) {
    ComPtr<FrameBrowser> frameObject = main ? ComPtr<FrameBrowser>() : FrameObject(frame, url);
    IDispatch* source =
        main ? static_cast<IWebBrowser2*>(&window) : static_cast<IWebBrowser2*>(frameObject.get());
    if (window.FireBeforeNavigate(source, url)) {
      Send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "Aborted"}});
      if (main) window.RemoteStopped();
      const platform::MutexLock guard(lock_);
      if (!main) cancelled_.insert(frame);
      return;
    }
  }
  Answer(id, frame, url);
}

// Without a PageSource the request goes on to the network. A redirect is answered with 302 and
// Location, and the target url is remembered per frame for RequestPaused. Otherwise the page
// answers 200 with the loaded body, empty when Load gives none.
void ChromiumPage::Answer(const std::string& id, const std::string& frame, const std::u16string& url) {
  if (!pages_) {
    Send("Fetch.continueRequest", {{"requestId", id}});
    return;
  }
  if (std::optional<std::u16string> next = pages_->RedirectOf(url)) {
    {
      const platform::MutexLock guard(lock_);
      redirects_[frame] = *next;
    }
    Send("Fetch.fulfillRequest",
         {{"requestId", id},
          {"responseCode", 302},
          {"responseHeaders", Json::array({{{"name", "Location"}, {"value", Narrow(*next)}}})}});
    return;
  }
  std::string body = pages_->Load(url).value_or(std::string());
  Send("Fetch.fulfillRequest",
       {{"requestId", id},
        {"responseCode", 200},
        {"responseHeaders", Json::array({{{"name", "Content-Type"}, {"value", "text/html; charset=utf-8"}}})},
        {"body", Base64(body)}});
}

// Each frame id gets one object per document, created with its first url and reused afterwards;
// Navigated clears them.
ComPtr<FrameBrowser> ChromiumPage::FrameObject(const std::string& frame, const std::u16string& url) {
  const platform::MutexLock guard(lock_);
  ComPtr<FrameBrowser>& object = frames_[frame];
  if (!object) object = MakeComObject<FrameBrowser>(url);
  return object;
}

WebBrowser* ChromiumPage::CurrentWindow() {
  const platform::MutexLock guard(lock_);
  return window_;
}

// Per-document state is cleared before the window hears of the navigation, so nothing of the old
// document carries over.
void ChromiumPage::Navigated(WebBrowser& window, const std::u16string& url) {
  {
    const platform::MutexLock guard(lock_);
    frames_.clear();
    cancelled_.clear();
    mirrors_.clear();
    written_.clear();
    unapplied_.clear();
  }
  window.RemoteNavigated(url);
}

// Refreshes the main mirror, then each direct frame that has an object and was not cancelled. The
// frame object gets its document and a weak source, so it does not keep the page alive, and fires
// NavigateComplete2 then DocumentComplete. The page completes after its frames, and only then are
// loads counted and WaitFor woken.
void ChromiumPage::Loaded(WebBrowser& window) {
  ComPtr<HtmlDocument> page = Refresh(target_);
  std::vector<ComPtr<IWebBrowser2>> frames;
  for (const std::string& id : DirectFrames()) {
    ComPtr<FrameBrowser> object;
    {
      const platform::MutexLock guard(lock_);
      if (cancelled_.count(id)) continue;
      auto requested = frames_.find(id);
      if (requested != frames_.end()) object = requested->second;
    }
    if (!object) continue;  // a frame without an address of its own loads nothing
    ComPtr<HtmlDocument> document = Refresh(id);
    if (!document) continue;
    object->Loaded(document);
    const std::u16string url = document->tree()->url();
    object->SetSource([weak = weak_from_this(), id] {
      std::shared_ptr<ChromiumPage> self = weak.lock();
      return self ? self->FrameDocument(id) : ComPtr<HtmlDocument>();
    });
    IDispatch* source = static_cast<IWebBrowser2*>(object.get());
    window.FireUrlEvent(DISPID_NAVIGATECOMPLETE2, source, url);
    window.FireUrlEvent(DISPID_DOCUMENTCOMPLETE, source, url);
    frames.emplace_back(object.get());
  }
  window.RemoteCompleted(page, std::move(frames));
  {
    const platform::MutexLock guard(lock_);
    ++loads_;
  }
  loaded_.notify_all();
}

// Children in this process come from the frame tree, and frames in processes of their own are
// added without duplicates. If the call fails, only the remote frames are listed.
std::vector<std::string> ChromiumPage::DirectFrames() {
  std::vector<std::string> ids;
  const Json tree = pipe_->Call("Page.getFrameTree", Json::object(), session_).value_or(Json::object());
  const Json& children = ObjectField(ObjectField(tree, "frameTree"), "childFrames");
  for (const Json& child : children.is_array() ? children : Json::array()) {
    ids.push_back(TextField(ObjectField(child, "frame"), "id"));
  }
  const platform::MutexLock guard(lock_);
  for (const auto& [session, id] : remote_frames_) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// Every binding call handled is counted, including those that Report ignores.
void ChromiumPage::BindingCalled(WebBrowser& window, const Json& params) {
  Report(window, params);
  {
    const platform::MutexLock guard(lock_);
    ++reports_;
  }
  loaded_.notify_all();
}

void ChromiumPage::Report(WebBrowser& window, const Json& params) {
  {
    const platform::MutexLock guard(lock_);
    // The default of -2 never matches the -1 of a missing world, so a report without a context id
    // never passes.
    if (IntField(params, "executionContextId", -2) != WorldOf(target_).id) {
      LogBrowserFault("a report from outside the page's isolated world was ignored");
      return;
    }
  }
  Json report = ParseBrowserJson(TextField(params, "payload"));
  if (report.is_discarded() || TextField(report, "t") != token_) {
    LogBrowserFault("a report without the token was ignored");
    return;
  }
  std::string kind = TextField(report, "k");
  // A seen report records the world only when v is true and the world is still the one checked.
  // Follow then updates the tab and the window state.
  if (kind == "seen") {
    {
      // The world may have gone since it was checked above.
      const platform::MutexLock guard(lock_);
      const World own = WorldOf(target_);
      seen_in_ =
          BoolField(report, "v") && own.id == IntField(params, "executionContextId", -2) ? own : World();
    }
    Follow(window);
    return;
  }
  std::int64_t index = IntField(report, "i", -1);
  // The report's snapshot s is used directly, and i indexes the elements of that refreshed
  // document.
  ComPtr<HtmlDocument> page = Refresh(target_, ObjectField(report, "s"));
  if (!page || index < 0 || static_cast<std::size_t>(index) >= page->tree()->elements().size()) return;
  ComPtr<HtmlElement> element(HtmlElement::Of(page->tree()->elements()[index]));
  if (kind == "contextmenu") {
    // The menu the program shows for it comes where the person right-clicked.
    platform::win::FollowPointerFromDisplay();
    element->FireEvent(DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU, u"contextmenu", true);
  } else if (kind == "submit" && element.As<IHTMLFormElement>()) {
    bool send = element->FireEvent(DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT, u"submit", false);
    // Nothing is sent when an onsubmit handler cancels or when the report's h field is true;
    // otherwise the form goes with its submitter from b.
    if (!send || BoolField(report, "h")) return;
    const Json& submitter = ObjectField(report, "b");
    // A submit into a frame or another window leaves this page where it is.
    if (BoolField(report, "n")) window.RemoteStarted();
    const platform::MutexLock guard(lock_);
    SendIn(WorldOf(target_), "return globalThis.__pellix.send(g, i, s);",
           {mirrors_[target_].generation, index, submitter.is_array() ? submitter : Json(nullptr)});
  }
}

// The caller holds lock_. The result is true when a seen world was recorded and the main frame's
// world is now a different one.
bool ChromiumPage::ForgetGoneSeen() {
  if (seen_in_.id < 0 || WorldOf(target_) == seen_in_) return false;
  seen_in_ = World();
  return true;
}

bool ChromiumPage::PageSeen() {
  const platform::MutexLock guard(lock_);
  return seen_in_.id >= 0 && WorldOf(target_) == seen_in_;
}

// Compares the minimised state and all four edges; any difference counts.
bool ChromiumPage::Placement::operator!=(const Placement& other) const {
  return minimised != other.minimised || rect.left != other.rect.left || rect.top != other.rect.top ||
         rect.right != other.rect.right || rect.bottom != other.rect.bottom;
}

// Converts Chromium's bounds to a RECT; e.g. left 100 and width 800 give right 900. Missing fields
// count as zero.
ChromiumPage::Placement ChromiumPage::PlacementOf(const Json& bounds) {
  int left = static_cast<int>(IntField(bounds, "left", 0));
  int top = static_cast<int>(IntField(bounds, "top", 0));
  return {RECT{left, top, left + static_cast<int>(IntField(bounds, "width", 0)),
               top + static_cast<int>(IntField(bounds, "height", 0))},
          TextField(bounds, "windowState") == "minimized"};
}

// Reads the frame window's screen rectangle and its iconic state.
ChromiumPage::Placement ChromiumPage::PlacementOf(HWND frame) {
  Placement placement;
  GetWindowRect(frame, &placement.rect);
  placement.minimised = IsIconic(frame);
  return placement;
}

// A local minimise sends only the window state. Otherwise a minimised Chromium window is first set
// to normal, then the local rectangle is sent as left, top, width and height.
void ChromiumPage::Place(std::int64_t id, const Placement& local, const Placement& remote) {
  if (local.minimised) {
    Send("Browser.setWindowBounds", {{"windowId", id}, {"bounds", {{"windowState", "minimized"}}}});
    return;
  }
  if (remote.minimised)
    Send("Browser.setWindowBounds", {{"windowId", id}, {"bounds", {{"windowState", "normal"}}}});
  const RECT& rect = local.rect;
  Send("Browser.setWindowBounds", {{"windowId", id},
                                   {"bounds",
                                    {{"left", rect.left},
                                     {"top", rect.top},
                                     {"width", rect.right - rect.left},
                                     {"height", rect.bottom - rect.top}}}});
}

// Moves the frame without activating it or changing its z-order. It is minimised or restored only
// when that state differs.
void ChromiumPage::Show(WebBrowser& window, const Placement& remote) {
  const RECT& rect = remote.rect;
  SetWindowPos(window.FrameWindow(), 0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (remote.minimised != bool(IsIconic(window.FrameWindow()))) {
    window.ShowFrame(remote.minimised ? SW_MINIMIZE : SW_RESTORE);
  }
}

}  // namespace platform::browser
