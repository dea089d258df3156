/*
 * Runs a Chromium child process over two socket pairs and speaks the DevTools protocol on them.
 * Start makes the profile folder, spawns the browser with its ends on descriptors 3 and 4, and
 * starts the reader thread. Write numbers each command under lock_ and files a Pending entry. When
 * the reply with that id arrives, Deliver completes the entry, and Wait blocks on replied_ until
 * then or until the timeout. FailSession and Ended complete entries without a result, so their
 * waiters wake with nothing. Close asks the browser to close, waits through the grace period, then
 * kills the process group and joins the reader.
 */
#include "platform/browser/devtools_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"
#include "platform/kernel/debug_output.h"

extern char** environ;

namespace platform::browser {
namespace {

// How long a browser asked to close may take to save its session and end.
constexpr std::chrono::seconds kCloseGrace{10};

// Compact output. Invalid UTF-8 in a string is replaced rather than thrown on.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A descriptor above the ones the child is given, so that placing them cannot clash.
int HighCopy(int descriptor) { return fcntl(descriptor, F_DUPFD_CLOEXEC, 10); }

// Resets the descriptor to -1, so a second call (after a failed Start, then from Close) does
// nothing.
void CloseDescriptor(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

// Headless takes precedence over programPagesOnly, and the caller's extra arguments come after the
// built ones.
std::vector<std::string> ArgumentsFor(const LaunchOptions& options) {
  std::vector<std::string> arguments{options.program.string(), "--remote-debugging-pipe",
                                     "--user-data-dir=" + options.profile.string(), "--no-first-run",
                                     "--no-default-browser-check"};
  if (options.headless) {
    // Pages of other sites in frames run in processes of their own, as on a desktop.
    arguments.insert(arguments.end(), {"--headless", "--disable-gpu", "--disable-background-networking",
                                       "--site-per-process"});
  } else if (options.programPagesOnly) {
    arguments.push_back(std::string("--app=") + kAppStartPage);
  } else {
    // The person's tabs come back from the last session, which the profile keeps when
    // the browser is closed as its own Exit closes it (Browser.close).
    arguments.push_back("--restore-last-session");
  }
  // Chromium's sandbox refuses to run for the superuser.
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
  return arguments;
}

}  // namespace

void LogBrowserFault(const std::string& text) { OutputDebugStringA(("browser: " + text).c_str()); }

namespace {

// The UTF-16 unit of the escape "\uXXXX" at Text[At], or nothing.
std::optional<unsigned> EscapedUnit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    // Digits fold most significant first: "D83D" gives ((13*16+8)*16+3)*16+13 = 0xD83D.
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

// An escape that could not be read counts as neither a lead nor a trail.
bool IsLead(std::optional<unsigned> unit) { return unit && *unit >= 0xD800 && *unit <= 0xDBFF; }
bool IsTrail(std::optional<unsigned> unit) { return unit && *unit >= 0xDC00 && *unit <= 0xDFFF; }

// The text with every escaped surrogate that has no pair written as U+FFFD.
std::string PairedSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '\\') {
      out += text[at++];
      continue;
    }
    const std::optional<unsigned> unit = EscapedUnit(text, at);
    if (IsLead(unit) && IsTrail(EscapedUnit(text, at + 6))) {
      out.append(text.substr(at, 12));
      at += 12;
    } else if (IsLead(unit) || IsTrail(unit)) {
      // A lone lead or trail, including a trail not preceded by a lead, becomes the escape of
      // U+FFFD and uses up six characters.
      out += "\\uFFFD";
      at += 6;
    } else {
      out.append(text.substr(at, 2));  // any other escape, an escaped backslash too
      at += 2;
    }
  }
  return out;
}

}  // namespace

Json ParseBrowserJson(std::string_view text) {
  // Only escapes can hold a lone surrogate: raw UTF-8 cannot encode one.
  if (text.find("\\u") == std::string_view::npos) return Json::parse(text, nullptr, false);
  return Json::parse(PairedSurrogates(text), nullptr, false);
}

std::string TextField(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::int64_t IntField(const Json& object, const char* key, std::int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto found = object.find(key);
  // Only an integer counts; a floating-point value reads as the fallback.
  return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : fallback;
}

bool BoolField(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

const Json& ObjectField(const Json& object, const char* key) {
  // The static object lets the returned reference outlive the call when nothing is found.
  static const Json kNone = Json::object();
  if (!object.is_object()) return kNone;
  auto found = object.find(key);
  return found != object.end() ? *found : kNone;
}

std::optional<ProtocolMessage> ReadProtocolMessage(std::string_view text) {
  Json parsed = ParseBrowserJson(text);
  // A message must be a JSON object. Anything else, or text that is not JSON, gives nothing.
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  ProtocolMessage message;
  if (auto session = parsed.find("sessionId"); session != parsed.end()) {
    // A sessionId that is present but not text makes the whole message unreadable.
    if (!session->is_string()) return std::nullopt;
    message.sessionId = session->get<std::string>();
  }
  // An id makes the message a reply; an id that is not an integer drops it.
  if (auto id = parsed.find("id"); id != parsed.end()) {
    if (!id->is_number_integer()) return std::nullopt;
    message.id = id->get<std::int64_t>();
    if (auto error = parsed.find("error"); error != parsed.end()) {
      auto text = error->is_object() ? error->find("message") : error->end();
      // The error's "message" text is used if it has one, otherwise the whole error value dumped.
      // An empty text becomes "error", so a failed reply always has a non-empty error, which is
      // what Deliver tests.
      message.error = text != error->end() && text->is_string() ? text->get<std::string>() : Dump(*error);
      if (message.error.empty()) message.error = "error";
      return message;
    }
    auto result = parsed.find("result");
    // A missing or non-object result reads as an empty object, so a success always carries an
    // object.
    message.result = result != parsed.end() && result->is_object() ? std::move(*result) : Json::object();
    return message;
  }
  auto method = parsed.find("method");
  // An event without a name could be dispatched to nobody.
  if (method == parsed.end() || !method->is_string() || method->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  message.method = method->get<std::string>();
  auto params = parsed.find("params");
  message.params = params != parsed.end() && params->is_object() ? std::move(*params) : Json::object();
  return message;
}

// Messages end at NUL bytes and may span calls: partial_ holds the unfinished one. For example,
// Feed("{\"id\":1") then Feed(",\"result\":{}}\0{") completes one message and keeps "{" waiting.
void ProtocolReader::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\0');
    std::string_view piece = bytes.substr(0, end);
    if (!skipping_) {
      // Over the limit, the gathered text is discarded and the rest up to the next NUL is skipped.
      // The message is counted as dropped once, here, not again when its end arrives.
      if (partial_.size() + piece.size() > limit_) {
        partial_.clear();
        skipping_ = true;
        ++dropped_;
      } else {
        partial_.append(piece);
      }
    }
    // With no NUL yet, the piece stays in partial_ until more bytes come.
    if (end == std::string_view::npos) return;
    if (!skipping_) {
      std::optional<ProtocolMessage> message = ReadProtocolMessage(partial_);
      if (message) {
        complete_.push_back(std::move(*message));
      } else {
        // A complete message that ReadProtocolMessage cannot read is counted, not kept.
        ++dropped_;
      }
    }
    // Each NUL starts a new message, so skipping never runs past the end of an oversized one.
    partial_.clear();
    skipping_ = false;
    bytes.remove_prefix(end + 1);
  }
}

// Leaves complete_ empty, so each message is handed out once.
std::vector<ProtocolMessage> ProtocolReader::Take() { return std::exchange(complete_, {}); }

DevToolsPipe::DevToolsPipe(const LaunchOptions& options, EventHandler onEvent, std::function<void()> onEnd)
    : limit_(options.messageLimit),
      timeout_(options.callTimeout),
      on_event_(std::move(onEvent)),
      on_end_(std::move(onEnd)) {}

std::unique_ptr<DevToolsPipe> DevToolsPipe::Launch(const LaunchOptions& options, EventHandler onEvent,
                                                   std::function<void()> onEnd) {
  std::unique_ptr<DevToolsPipe> pipe(new DevToolsPipe(options, std::move(onEvent), std::move(onEnd)));
  // The constructor is private, so a pipe exists only once its browser has started.
  if (!pipe->Start(options)) return nullptr;
  return pipe;
}

bool DevToolsPipe::Start(const LaunchOptions& options) {
  std::error_code error;
  std::filesystem::create_directories(options.profile, error);
  // The profile folder is limited to the owner, even when it already existed.
  if (error || chmod(options.profile.c_str(), 0700) != 0) {
    LogBrowserFault("cannot make the profile folder " + options.profile.string());
    return false;
  }
  // Stream sockets rather than pipes: a write to a browser that has gone then fails
  // with an error instead of a signal.
  int commands[2];
  int replies[2];
  // Close-on-exec keeps this process's ends out of the child. The dup2 done at spawn gives the
  // child descriptors 3 and 4 without that flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) return false;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replies) != 0) {
    close(commands[0]);
    close(commands[1]);
    return false;
  }
  // The copies sit at 10 or above, so when dup2 places them on 3 and 4 it cannot overwrite a
  // source that socketpair happened to put there.
  int childCommands = HighCopy(commands[1]);
  int childReplies = HighCopy(replies[1]);
  close(commands[1]);
  close(replies[1]);
  to_browser_ = commands[0];
  from_browser_ = replies[0];

  std::vector<std::string> arguments = ArgumentsFor(options);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The browser reads commands on descriptor 3 and writes replies on 4. Standard output and error
  // go to /dev/null.
  posix_spawn_file_actions_adddup2(&actions, childCommands, 3);
  posix_spawn_file_actions_adddup2(&actions, childReplies, 4);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with nothing blocked and with SIGPIPE and SIGCHLD at their defaults, whatever
  // this process blocks or ignores.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own, so that ending it ends its helper processes too.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  // argv[0] is the program's full path (posix_spawn does not search PATH). The result is an error
  // number rather than errno.
  int failed = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // This process drops its copies of the child's ends. Otherwise it would hold the replies
  // socket's write end open, and the reader would never see end of file when the browser ends.
  close(childCommands);
  close(childReplies);
  if (failed != 0) {
    pid_ = -1;
    LogBrowserFault("cannot start " + options.program.string() + ": " + ErrnoText(failed));
    CloseDescriptor(to_browser_);
    CloseDescriptor(from_browser_);
    return false;
  }
  {
    // alive_ is set before the reader starts, so a browser that ends at once cannot have Ended's
    // false overwritten.
    const platform::MutexLock guard(lock_);
    alive_ = true;
  }
  // The thread uses this object until it returns; Close joins it before the descriptors are
  // closed.
  reader_ = std::thread([this] { ReaderMain(); });
  return true;
}

DevToolsPipe::~DevToolsPipe() { Close(); }

bool DevToolsPipe::Alive() const {
  const platform::MutexLock guard(lock_);
  return alive_;
}

std::optional<std::int64_t> DevToolsPipe::Write(const std::string& method, const Json& params,
                                                const std::string& sessionId,
                                                std::shared_ptr<Pending> pending) {
  // The id is taken and the Pending filed before anything is sent, so a reply that arrives at once
  // finds its entry. A command to a failed session is refused without being sent.
  std::int64_t id = 0;
  {
    const platform::MutexLock guard(lock_);
    if (!alive_ || (!sessionId.empty() && closed_sessions_.count(sessionId))) return std::nullopt;
    id = next_id_++;
    if (pending) pending_[id] = std::move(pending);
  }
  Json command{{"id", id}, {"method", method}, {"params", params}};
  if (!sessionId.empty()) command["sessionId"] = sessionId;
  std::string text = Dump(command);
  // The NUL byte ends the message for the browser.
  text.push_back('\0');
  // write_lock_ is held for the whole message, so concurrent callers' bytes never interleave.
  // lock_ is not held while sending, so the reader can keep delivering.
  const platform::MutexLock guard(write_lock_);
  for (std::size_t sent = 0; sent < text.size();) {
    // Partial sends are continued. MSG_NOSIGNAL with a stream socket turns a gone browser into an
    // error instead of SIGPIPE.
    ssize_t wrote = send(to_browser_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      LogBrowserFault("cannot send " + method + ": the browser has gone");
      const platform::MutexLock stateGuard(lock_);
      // The entry is removed so nothing is left waiting for a command that was never sent.
      pending_.erase(id);
      return std::nullopt;
    }
    sent += static_cast<std::size_t>(wrote);
  }
  return id;
}

std::optional<Json> DevToolsPipe::Call(const std::string& method, const Json& params,
                                       const std::string& sessionId) {
  std::optional<Request> request = Begin(method, params, sessionId);
  return request ? Wait(*request) : std::nullopt;
}

std::optional<DevToolsPipe::Request> DevToolsPipe::Begin(const std::string& method, const Json& params,
                                                         const std::string& sessionId) {
  Request request;
  request.method_ = method;
  request.pending_ = std::make_shared<Pending>();
  request.pending_->sessionId = sessionId;
  // The Pending is shared between the request and pending_, so Wait still reads the result after
  // Deliver has erased the map entry.
  std::optional<std::int64_t> id = Write(method, params, sessionId, request.pending_);
  if (!id) return std::nullopt;
  request.id_ = *id;
  return request;
}

std::optional<Json> DevToolsPipe::Wait(const Request& request) {
  {
    const platform::MutexLock guard(lock_);
    // The predicate is checked under lock_. done is set by Deliver, FailSession or Ended, and only
    // Deliver on a successful reply sets a result. On a timeout the entry is erased, so a late
    // reply finds nothing and is dropped.
    if (replied_.wait_for(lock_, timeout_, [&] { return request.pending_->done; }))
      return std::move(request.pending_->result);
    pending_.erase(request.id_);
  }
  LogBrowserFault(request.method_ + " had no answer in time");
  return std::nullopt;
}

bool DevToolsPipe::Send(const std::string& method, const Json& params, const std::string& sessionId) {
  // With no Pending filed, the reply reaches Deliver, finds no entry and is dropped.
  return Write(method, params, sessionId, nullptr).has_value();
}

void DevToolsPipe::FailSession(const std::string& sessionId) {
  {
    const platform::MutexLock guard(lock_);
    // The session stays in the set for the pipe's lifetime, so every later Write to it is refused.
    closed_sessions_.insert(sessionId);
    std::erase_if(pending_, [&](const auto& each) {
      if (each.second->sessionId != sessionId) return false;
      each.second->done = true;
      return true;
    });
  }
  // Notified after the lock is let go, for the reason Deliver gives.
  replied_.notify_all();
}

void DevToolsPipe::ReaderMain() {
  ProtocolReader reader(limit_);
  // 64 KiB per read; the ProtocolReader joins messages that span reads.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = read(from_browser_, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    // Zero means end of file: the browser has closed its end or has ended.
    if (got <= 0) break;
    std::size_t droppedBefore = reader.Dropped();
    reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (reader.Dropped() != droppedBefore) LogBrowserFault("a message that cannot be read was dropped");
    // Messages are handed on in arrival order, and events run the handler on this thread.
    for (ProtocolMessage& message : reader.Take()) Deliver(message);
  }
  Ended();
}

void DevToolsPipe::Deliver(ProtocolMessage& message) {
  if (!message.id) {
    // The handler runs without lock_ held, so it may Send; a Call from here would wait for this
    // thread.
    if (on_event_) on_event_(message);
    return;
  }
  if (!message.error.empty())
    LogBrowserFault("command " + std::to_string(*message.id) + " failed: " + message.error);
  {
    const platform::MutexLock guard(lock_);
    auto found = pending_.find(*message.id);
    // A reply with no entry (from Send, after a timeout, or in a failed session) is dropped.
    if (found == pending_.end()) return;
    found->second->done = true;
    // An error reply leaves the result empty, so Wait answers nothing.
    if (message.error.empty()) found->second->result = std::move(message.result);
    pending_.erase(found);
  }
  // After the lock is let go: the waiter it wakes would otherwise wake only to wait for
  // the lock, a second wake-up for each answer.
  replied_.notify_all();
}

void DevToolsPipe::Ended() {
  {
    const platform::MutexLock guard(lock_);
    alive_ = false;
    // Every waiter is completed without a result, and since alive_ is now false, each later Write
    // is refused at once.
    for (auto& [id, pending] : pending_) pending->done = true;
    pending_.clear();
  }
  replied_.notify_all();
  LogBrowserFault("the browser has ended");
  // Runs on the reader thread, once, after the read loop ends.
  if (on_end_) on_end_();
}

void DevToolsPipe::Close() {
  // A pipe that never started or has already been closed has pid_ -1, so a Close followed by the
  // destructor does nothing the second time.
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kCloseGrace;
  bool ended = false;
  // A browser that has already ended is not asked; it goes straight to the kill.
  if (Alive()) {
    Send("Browser.close");
    {
      const platform::MutexLock guard(lock_);
      // Waits until the reader sees the browser end, or until the deadline, which the reaping loop
      // below shares. The whole close therefore takes at most kCloseGrace, 10 seconds.
      replied_.wait_until(lock_, deadline, [this]() REQUIRES(lock_) { return !alive_; });
    }
    // The browser closes the pipe before it has finished saving its profile (a browser
    // killed then would count its session as crashed, and not restore it).
    while (!(ended = waitpid(pid_, nullptr, WNOHANG) == pid_) &&
           std::chrono::steady_clock::now() < deadline) {
      // Checks every 20 ms whether the browser process has ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The negative pid signals the whole process group, which setpgroup(0) made with the browser's
  // pid as its id, so helper processes are killed even after the browser has been reaped.
  kill(-pid_, SIGKILL);
  if (!ended) kill(pid_, SIGKILL);
  // Joined after the kill: the browser's ends are then closed, so the reader's read returns end of
  // file and the thread exits.
  if (reader_.joinable()) reader_.join();
  // Reaps the browser unless the loop above already did, retrying when interrupted.
  while (!ended && waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  CloseDescriptor(to_browser_);
  CloseDescriptor(from_browser_);
}

}  // namespace platform::browser
