/*
 * Sends log lines either to the debugger output or by WM_COPYDATA to a viewer window, using
 * settings read once from the settings key under the current user or, failing that, the local
 * machine. The public calls build a "*L category, *T thread, " prefix, split long text into pieces
 * and pass each piece to SendLine. SendLine numbers each piece with a counter kept on the desktop
 * window and stamps it with milliseconds from the performance counter. While the desktop window's
 * RD2CACHELOG property is 1, lines are held in one queue per thread under queuesLock instead of
 * being sent. A thread's queue goes out before its next live line, and FinalizeDebugLog sends
 * every held queue.
 */
#include "support/debug_log.h"

#include <deque>
#include <list>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/process.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/threads.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "support/process_version.h"
#include "support/registry_access.h"

namespace {

// Text of this length or more is split, and each piece carries at most this many characters.
constexpr std::size_t kPieceLength = 500;
// Milliseconds SendMessageTimeoutA waits for the viewer, so a busy viewer delays a line by at most
// about this long.
constexpr UINT kViewerTimeout = 100;
const char* const kSettingsKey = "SOFTWARE\\RD";

enum class TOutputMode { DebugOutput, ViewerWindow };

struct TThreadData {
  DWORD ThreadId;
  std::deque<std::string> Lines;
};

struct LogState {
  bool LogEnabled = false;
  bool WithThreadIds = true;
  TOutputMode OutputMode = TOutputMode::DebugOutput;
  HWND ViewerWnd = 0;
  HWND DesktopWnd = 0;
  // Ticks per second of the performance counter; when it is 0 (none available), every timestamp
  // reads "0".
  LONGLONG PerfFrequency = 0;
  // Each thread appends to its own queue, but the list of queues is shared.
  platform::Mutex queuesLock;
  bool CacheActive GUARDED_BY(queuesLock) = false;
  std::list<TThreadData> queues GUARDED_BY(queuesLock);
};

LogState& State() {
  static LogState state;
  return state;
}

// The current user's key wins whenever it exists, even if it has no values; the machine key is
// read only when that one is missing. Logging is on when a VERSION value exists at all, whatever
// it holds. A stored window handle is kept only if it names a live window now.
void ReadSettings(LogState& state) {
  state.LogEnabled = false;
  state.OutputMode = TOutputMode::DebugOutput;
  state.ViewerWnd = 0;
  HKEY root = RegKeyExists(HKEY_CURRENT_USER, kSettingsKey)    ? HKEY_CURRENT_USER
              : RegKeyExists(HKEY_LOCAL_MACHINE, kSettingsKey) ? HKEY_LOCAL_MACHINE
                                                               : 0;
  if (root != 0) {
    state.LogEnabled = RegValueExists(root, kSettingsKey, "VERSION");
    DWORD value = 0;
    if (RegReadDWord(root, kSettingsKey, "windowHandle", value) && IsWindow(static_cast<HWND>(value))) {
      state.ViewerWnd = static_cast<HWND>(value);
    }
    if (RegReadDWord(root, kSettingsKey, "messageLog", value) && value == 1) {
      state.OutputMode = TOutputMode::ViewerWindow;
    }
  }
  state.DesktopWnd = GetDesktopWindow();
  LARGE_INTEGER frequency{0};
  state.PerfFrequency = QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
}

// The function-local static runs ReadSettings once, thread-safely, on the first call; every entry
// point comes through here so no setting is used before it is read.
LogState& Settings() {
  static bool read = [] {
    ReadSettings(State());
    return true;
  }();
  (void)read;
  return State();
}

// Example: a frequency of 10,000,000 and a counter of 25,000,000,000 give "2500000".
std::string Milliseconds(const LogState& state) {
  if (state.PerfFrequency == 0) return "0";
  LARGE_INTEGER counter{0};
  QueryPerformanceCounter(&counter);
  return std::to_string(counter.QuadPart * 1000 / state.PerfFrequency);
}

// A number stored as a property of the desktop window; 0 when the property is absent.
DWORD DesktopNumber(const LogState& state, const char* name) {
  return static_cast<DWORD>(GetPropA(state.DesktopWnd, name));
}

void Deliver(const LogState& state, const std::string& line) {
  if (state.OutputMode == TOutputMode::DebugOutput) {
    OutputDebugStringA(line.c_str());
    return;
  }
  // A viewer named on the desktop window takes precedence over the one read from the registry.
  HWND target = static_cast<HWND>(DesktopNumber(state, "RD2WINDOWHANDLE"));
  if (target == 0) target = state.ViewerWnd;
  if (!IsWindow(target)) return;
  std::string text = "*P " + std::to_string(GetCurrentProcessId()) + ", " + line + " ";
  // The size counts the terminating NUL so the receiver gets a C string; the answer from the
  // viewer is not examined.
  COPYDATASTRUCT data{0, static_cast<DWORD>(text.size() + 1), text.data()};
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                      kViewerTimeout, &answer);
}

// Queues live in a std::list, so the reference handed back stays valid when other threads add
// their queues; a thread gets its queue with its first held line.
std::deque<std::string>& QueueOfThisThread(LogState& state) REQUIRES(state.queuesLock) {
  DWORD thread = GetCurrentThreadId();
  for (TThreadData& queue : state.queues) {
    if (queue.ThreadId == thread) return queue.Lines;
  }
  return state.queues.push_back(TThreadData{thread, {}}), state.queues.back().Lines;
}

// Trace: a counter property of 6 becomes 7 and is stored back, so the text "*L 2, *T 1234, hi"
// goes out as "*a 123,*c 7,*L 2, *T 1234, hi", where 123 is the current milliseconds.
void SendLine(LogState& state, const std::string& text) {
  if (state.DesktopWnd == 0) return;
  DWORD counter = DesktopNumber(state, "RD2CACHECOUNTER") + 1;
  SetPropA(state.DesktopWnd, "RD2CACHECOUNTER", static_cast<HANDLE>(counter));
  std::string line = "*c " + std::to_string(counter) + "," + text;
  // While caching, the timestamp is taken now, so held lines keep the time they were written and
  // not the time they are sent.
  if (DesktopNumber(state, "RD2CACHELOG") == 1) {
    const platform::MutexLock guard(state.queuesLock);
    state.CacheActive = true;
    QueueOfThisThread(state).push_back("*a " + Milliseconds(state) + "," + line);
    return;
  }
  // Caching has ended: this thread's held lines go out first and outside the lock, so its lines
  // keep their order and no SendMessageTimeoutA runs while the lock is held.
  std::deque<std::string> held;
  {
    const platform::MutexLock guard(state.queuesLock);
    if (state.CacheActive) {
      held.swap(QueueOfThisThread(state));
      state.CacheActive = false;
    }
  }
  for (const std::string& queued : held) Deliver(state, queued);
  Deliver(state, "*a " + Milliseconds(state) + "," + line);
}

// Sends text in pieces of 500 characters, each after the prefix.
template <typename Send>
void InPieces(const std::string& prefix, const std::string& text, Send send) {
  // Example: 499 characters go as one line; 1,200 go as pieces of 500, 500 and 200, each behind
  // the same prefix.
  if (text.size() < kPieceLength) {
    send(prefix + text);
    return;
  }
  std::string rest = text;
  while (!rest.empty()) {
    send(prefix + rest.substr(0, kPieceLength));
    // Each remainder passes through platform::TrimmedAnsi, and the loop ends once that leaves
    // nothing.
    rest = platform::TrimmedAnsi(rest.size() > kPieceLength ? rest.substr(kPieceLength) : std::string());
  }
}

}  // namespace

// Rereads the settings; on the very first call they are read twice, the first time inside
// Settings().
void InitDebugLog() { ReadSettings(Settings()); }

void WriteLog(int category, const std::string& text, bool withThread) {
  // Outside NT the text goes straight to the debugger, with no prefix and whatever LogEnabled
  // says.
  if (!IsNT) {
    OutputDebugStringA(text.c_str());
    return;
  }
  LogState& state = Settings();
  // Example: category 2 on thread 1234 gives the prefix "*L 2, *T 1234, ".
  std::string prefix = "*L " + std::to_string(category) + ", ";
  if (withThread) prefix += "*T " + std::to_string(GetCurrentThreadId()) + ", ";
  if (!state.LogEnabled) return;
  InPieces(prefix, text, [&](const std::string& line) { SendLine(state, line); });
}

void LogMessage(const std::string& text) {
  if (Settings().LogEnabled) WriteLog(0, text, Settings().WithThreadIds);
}

void LogError(const std::string& text) {
  if (Settings().LogEnabled) WriteLog(2, text, Settings().WithThreadIds);
}

void LogProcessInfo() {
  std::unique_ptr<TProcess> self = TProcess::CreateForPid(GetCurrentProcessId());
  if (!self) return;
  std::string commandLine;
  self->GetCommandLine(commandLine);
  // Category 1, without a thread id; a ParentPid of 0 stops the parent lookup.
  WriteLog(1, "*D \\APP, APP: " + std::to_string(self->Pid) + "  " + commandLine, false);
  if (self->ParentPid == 0) return;
  std::unique_ptr<TProcess> parent = TProcess::CreateForPid(self->ParentPid);
  if (!parent) return;
  std::string parentLine;
  parent->GetCommandLine(parentLine);
  WriteLog(1, "*D \\APP, PARENT: " + std::to_string(parent->Pid) + " " + parentLine, false);
}

void LogDebugMessage(const std::string& text) {
  if (!IsNT) {
    OutputDebugStringA(text.c_str());
    return;
  }
  // Goes to the debugger even when logging is off or a viewer is set, with the same pieces and the
  // category 0 prefix.
  std::string prefix = "*L 0, *T " + std::to_string(GetCurrentThreadId()) + ", ";
  InPieces(prefix, text, [](const std::string& line) { OutputDebugStringA(line.c_str()); });
}

// Takes every thread's queue under the lock and delivers them outside it, thread by thread in the
// order the queues were created; nothing is sent when caching is not active.
void FinalizeDebugLog() {
  LogState& state = Settings();
  std::list<TThreadData> queues;
  {
    const platform::MutexLock guard(state.queuesLock);
    if (!state.CacheActive) return;
    queues.swap(state.queues);
    state.CacheActive = false;
  }
  for (const TThreadData& queue : queues) {
    for (const std::string& line : queue.Lines) Deliver(state, line);
  }
}
