/*
 * Emulates the Windows process calls on Linux: starting programs with posix_spawn, waiting for
 * them, reading exit codes, ending them, reading their program path and command line, and running
 * end routines. A process is a ProcessObject holding its pid and a pidfd, which becomes readable
 * when the process ends, so every wait is a poll on it. Exit codes are read with WNOWAIT so the
 * ended child stays waitable until its object's destructor reaps it. The command line travels to a
 * child in an environment variable and is read back from /proc only if it still matches the real
 * arguments. Routines given to AtProcessEnd run once, newest first, from ExitProcess or from the
 * atexit hook.
 */
#include "platform/kernel/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/folder_aliases.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/kernel/command_line.h"
#include "platform/kernel/waits.h"

// Inherited by a child as it stands when CreateProcessA is given no environment block.
extern char** environ;

namespace {

// Carries the command line from CreateProcessA to the new process, so that it and
// anyone who asks read back the line exactly as it was given.
constexpr const char kCommandLineVariable[] = "PELLIX_COMMAND_LINE";

// Holds a process's pid and pidfd (-1 for the current-process object that ProcessOf makes); child
// marks one started by CreateProcessA, the only kind whose exit status waitid can read here.
class ProcessObject : public platform::Waitable {
 public:
  ProcessObject(DWORD pid, int pidfd, bool child) : pid_(pid), pidfd_(pidfd), child_(child) {}
  ~ProcessObject() override {
    // A child nobody waits for any more is reaped once it has ended, so that none
    // is left behind as a zombie.
    if (child_) {
      pid_t pid = static_cast<pid_t>(pid_);
      if (Ended()) {
        waitpid(pid, nullptr, WNOHANG);
      } else {
        // The detached thread blocks until the child ends and then reaps it; the pid is captured
        // by value because this object is gone by then.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
      }
    }
    if (pidfd_ >= 0) close(pidfd_);
  }

  DWORD pid() const { return pid_; }

  DWORD Wait(DWORD milliseconds) override {
    // Only the current-process object has no pidfd, so the wait goes to the current process.
    if (pidfd_ < 0) return WaitForSingleObject(kCurrentProcess, milliseconds);
    platform::Deadline deadline(milliseconds);
    for (;;) {
      DWORD left = deadline.Remaining();
      // A finite wait longer than INT_MAX milliseconds is split: poll takes at most INT_MAX, and
      // the loop polls again with what is left.
      int timeout = deadline.infinite() ? -1 : static_cast<int>(std::min<DWORD>(left, INT_MAX));
      pollfd wait{pidfd_, POLLIN, 0};
      int ready = poll(&wait, 1, timeout);
      if (ready > 0) return WAIT_OBJECT_0;
      // A poll that returns early with time left, or is interrupted (EINTR), loops and polls again
      // with the new remainder.
      if (ready == 0 && deadline.Remaining() == 0) return WAIT_TIMEOUT;
      if (ready < 0 && errno != EINTR) {
        platform::SetLastErrorFromErrno();
        return WAIT_FAILED;
      }
    }
  }

  // Polls with a zero timeout; for the current-process object, which has no pidfd, it answers
  // false.
  bool Ended() const {
    pollfd wait{pidfd_, POLLIN, 0};
    return pidfd_ >= 0 && poll(&wait, 1, 0) > 0;
  }

  // STILL_ACTIVE while running; an ended process that is not a child has no readable status and
  // fails with ERROR_NOT_SUPPORTED. WNOWAIT leaves the child unreaped, so repeated calls give the
  // same code and the destructor can still reap it.
  BOOL ExitCode(DWORD* code) {
    if (!Ended()) {
      *code = STILL_ACTIVE;
      return TRUE;
    }
    if (!child_) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      platform::SetLastErrorFromErrno();
      return FALSE;
    }
    const platform::MutexLock guard(lock_);
    *code = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
            : terminateCode_           ? *terminateCode_
                                       : 128u + static_cast<DWORD>(info.si_status);
    return TRUE;
  }

  // Sends SIGKILL through the pidfd, so the signal reaches this process even if its pid is reused
  // later; the current-process object has no pidfd and is refused with ERROR_ACCESS_DENIED.
  BOOL Terminate(UINT code) {
    if (pidfd_ < 0 || syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0) {
      SetLastError(pidfd_ < 0 ? ERROR_ACCESS_DENIED : platform::ErrorFromErrno(errno));
      return FALSE;
    }
    const platform::MutexLock guard(lock_);
    terminateCode_ = code;
    return TRUE;
  }

 private:
  DWORD pid_;
  int pidfd_;
  bool child_;
  platform::Mutex lock_;
  // Empty until a Terminate succeeds; read by ExitCode only for a child ended by a signal.
  std::optional<DWORD> terminateCode_ GUARDED_BY(lock_);
};

// The first thread of a process this one started; it ends with its process.
class MainThreadObject : public platform::Waitable {
 public:
  // Shares the process object, so the process stays open while only the thread handle is held;
  // waiting on the thread waits for the process.
  explicit MainThreadObject(std::shared_ptr<ProcessObject> process) : process_(std::move(process)) {}
  DWORD Wait(DWORD milliseconds) override { return process_->Wait(milliseconds); }

 private:
  std::shared_ptr<ProcessObject> process_;
};

// The current-process pseudo handle yields a fresh object each call, with the own pid, no pidfd
// and no child status; callers treat a null result as failure.
std::shared_ptr<ProcessObject> ProcessOf(HANDLE handle) {
  if (handle == kCurrentProcess)
    return std::make_shared<ProcessObject>(static_cast<DWORD>(getpid()), -1, false);
  return platform::HandleObjectAs<ProcessObject>(handle);
}

std::string ReadProcFile(DWORD pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  try {
    // A file that could not be opened reads as an empty string, which callers take as a process
    // that is gone.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The process ended between the open and the read (ESRCH), which the stream
    // library throws: it reads as a process that is gone.
    return {};
  }
}

// A trailing zero adds no empty part ("a\0b\0" gives a and b), but two zeros in a row do ("a\0\0b"
// gives a, empty, b); empty text gives no parts.
std::vector<std::string> SplitAtZeros(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Fields of /proc/<pid>/stat after the program name, which may itself hold blanks.
std::vector<std::string> StatFields(DWORD pid) {
  std::string stat = ReadProcFile(pid, "stat");
  // The last ')' is taken because the name may itself hold one; fields[0] is then the state and
  // fields[1] the parent pid.
  size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(stat.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// The command line of a process in the 8-bit code page; empty when it cannot be read.
std::string CommandLineOf(DWORD pid) {
  std::vector<std::string> arguments;
  for (const std::string& argument : SplitAtZeros(ReadProcFile(pid, "cmdline"))) {
    // The alias name is used when NativeToAnsiName gives one, otherwise the UTF-8 argument is
    // converted to the code page.
    std::string ansi;  // a file in a given folder is named by its alias
    arguments.push_back(platform::NativeToAnsiName(argument, ansi) ? ansi : platform::Utf8ToAnsi(argument));
  }
  if (arguments.empty()) return {};
  std::string prefix = std::string(kCommandLineVariable) + "=";
  for (const std::string& variable : SplitAtZeros(ReadProcFile(pid, "environ"))) {
    if (variable.rfind(prefix, 0) != 0) continue;
    // A line inherited from a starter further up no longer matches the arguments.
    std::string given = platform::Utf8ToAnsi(variable.substr(prefix.size()));
    // The given line keeps its own spacing and quoting, e.g. "prog  x" (two blanks) splits to prog
    // and x and is returned unchanged, whereas joining the arguments would give "prog x".
    if (platform::SplitCommandLine(given) == arguments) return given;
  }
  return platform::JoinCommandLine(arguments);
}

// The program file of a process as UTF-8; empty with the last error set on failure.
std::string ImagePath(DWORD pid) {
  char buffer[PATH_MAX + 1];
  // readlink writes no terminating zero, so the string is built from the returned length; ENOENT
  // means the process is gone and reads as an invalid handle.
  ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, PATH_MAX);
  if (length <= 0) {
    SetLastError(errno == ENOENT ? ERROR_INVALID_HANDLE : platform::ErrorFromErrno(errno));
    return {};
  }
  return std::string(buffer, static_cast<size_t>(length));
}

// A given block is a list of zero-ended ANSI strings ending with an empty one, converted to UTF-8;
// any inherited command-line variable is dropped and the new one appended, so the child holds
// exactly one.
std::vector<std::string> EnvironmentFor(const void* block, const std::string& commandLine) {
  std::vector<std::string> variables;
  if (block) {
    for (const char* entry = static_cast<const char*>(block); *entry; entry += std::strlen(entry) + 1) {
      variables.push_back(platform::AnsiToUtf8(entry));
    }
  } else {
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  }
  std::string prefix = std::string(kCommandLineVariable) + "=";
  std::erase_if(variables, [&](const std::string& variable) { return variable.rfind(prefix, 0) == 0; });
  variables.push_back(prefix + platform::AnsiToUtf8(commandLine));
  return variables;
}

// The pointers point into texts, which must not change or be freed until the spawn is done; the
// closing null ends the argv or envp array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Maps the spawn errors a caller can act on to Windows codes; the rest go through the general
// errno mapping.
DWORD SpawnError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    default:
      return platform::ErrorFromErrno(error);
  }
}

// Copies a path into a caller's buffer whose size counts characters with the zero.
BOOL PutPath(const std::string& path, char* name, DWORD* size) {
  if (!name || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size must leave room for the zero: a 10-character path needs *size of at least 11, and on
  // success *size becomes 10, the length without the zero.
  if (*size <= path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(name, path.c_str(), path.size() + 1);
  *size = static_cast<DWORD>(path.size());
  return TRUE;
}

// Writes as much of the path as fits, always ending with a zero; answers the count.
DWORD PutTruncated(const std::string& path, char* name, DWORD size) {
  if (!name || size == 0) return 0;
  // With size 5 and a 10-character path, 4 characters and a zero are written, 4 is returned and
  // ERROR_INSUFFICIENT_BUFFER is set; size 0 returns 0 with no error set.
  DWORD count = static_cast<DWORD>(std::min<size_t>(path.size(), size - 1));
  std::memcpy(name, path.data(), count);
  name[count] = 0;
  if (count < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return count;
}

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

const char* GetCommandLineA() {
  // Read once at the first call; the static string keeps the returned pointer valid for the rest
  // of the process.
  static const std::string line = CommandLineOf(static_cast<DWORD>(getpid()));
  return line.c_str();
}

HANDLE OpenProcess(DWORD /*access*/, BOOL /*inheritHandle*/, DWORD processId) {
  if (platform::faults::ShouldFail("OpenProcess")) return 0;
  // Access and inheritance are ignored; process id 0 and any id pidfd_open refuses, such as one
  // with no process, end as ERROR_INVALID_PARAMETER.
  int pidfd =
      processId == 0 ? -1 : static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
  if (pidfd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Not a child, so its exit code cannot be read and GetExitCodeProcess fails once it has ended.
  return platform::OpenHandle(std::make_shared<ProcessObject>(processId, pidfd, false));
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  auto object = ProcessOf(process);
  if (!object || !exitCode) return FALSE;
  return object->ExitCode(exitCode);
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto object = ProcessOf(process);
  return object ? object->Terminate(exitCode) : FALSE;
}

namespace {

// hooked records that the atexit registration succeeded, ran that the routines were taken, so they
// run at most once.
struct EndRoutines {
  platform::Mutex lock;
  std::vector<void (*)()> routines GUARDED_BY(lock);
  bool hooked GUARDED_BY(lock) = false;
  bool ran GUARDED_BY(lock) = false;
};

// Never freed: it is read while the process ends.
EndRoutines& TheEndRoutines() {
  static EndRoutines* routines = new EndRoutines;
  return *routines;
}

void RunEndRoutines() {
  EndRoutines& end = TheEndRoutines();
  std::vector<void (*)()> routines;
  {
    const platform::MutexLock guard(end.lock);
    if (end.ran) return;
    end.ran = true;
    // The list is taken under the lock and run outside it, so a routine may call AtProcessEnd
    // without deadlock; a routine added after this is kept but never run.
    routines.swap(end.routines);
  }
  for (auto routine = routines.rbegin(); routine != routines.rend(); ++routine) (*routine)();
}

}  // namespace

void ExitProcess(UINT exitCode) {
  RunEndRoutines();
  std::fflush(nullptr);
  // _Exit skips the atexit hook and static destructors, so the end routines run here, and stdio
  // buffers are flushed by hand first.
  std::_Exit(static_cast<int>(exitCode));
}

namespace platform {

void AtProcessEnd(void (*routine)()) {
  EndRoutines& end = TheEndRoutines();
  const platform::MutexLock guard(end.lock);
  // Registration is tried again on later calls if atexit failed; a routine already listed is not
  // added twice.
  if (!end.hooked) end.hooked = std::atexit(RunEndRoutines) == 0;
  if (std::find(end.routines.begin(), end.routines.end(), routine) == end.routines.end()) {
    end.routines.push_back(routine);
  }
}

}  // namespace platform

DWORD GetProcessId(HANDLE process) {
  auto object = ProcessOf(process);
  return object ? object->pid() : 0;
}

BOOL CreateProcessA(const char* applicationName, char* commandLine,
                    const SECURITY_ATTRIBUTES* /*processSecurity*/,
                    const SECURITY_ATTRIBUTES* /*threadSecurity*/, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, const char* currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation) {
  if (platform::faults::ShouldFail("CreateProcessA")) return FALSE;
  if ((!applicationName && !commandLine) || !startupInfo || !processInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Handle inheritance, suspended start and debugging have no equivalent here and are refused.
  if (inheritHandles || (creationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Without a command line, the quoted application name becomes the whole line, so it splits back
  // into that one argument.
  std::string line = commandLine ? commandLine : platform::QuoteArgument(applicationName);
  std::vector<std::string> arguments = platform::SplitCommandLine(line);
  if (arguments.empty() || (!applicationName && arguments[0].empty())) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The new program, which may be any, gets native names for aliased folders.
  std::string program =
      platform::NativeOfAliases(platform::AnsiToUtf8(applicationName ? applicationName : arguments[0]));
  for (std::string& argument : arguments)
    argument = platform::NativeOfAliases(platform::AnsiToUtf8(argument));
  std::vector<std::string> variables = EnvironmentFor(environment, line);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(variables);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with no blocked signals and with SIGPIPE and SIGCHLD at their defaults, since
  // ignored signals would otherwise stay ignored across the exec.
  short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (creationFlags & CREATE_NEW_PROCESS_GROUP) {
    spawnFlags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 puts the child in a new process group whose id is its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, spawnFlags);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string folder =
      currentDirectory ? platform::NativeOfAliases(platform::AnsiToUtf8(currentDirectory)) : std::string();
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  // A name with no slash is searched for along PATH by posix_spawnp; any other is used as a path.
  bool searchPath = program.find('/') == std::string::npos;
  int error = searchPath
                  ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data())
                  : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    SetLastError(SpawnError(error));
    return FALSE;
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  auto process = std::make_shared<ProcessObject>(static_cast<DWORD>(pid), pidfd, true);
  // The start returns a moment before the new program has its arguments in place;
  // wait for them (or its end), so that the process reads as started from here on.
  for (int tries = 0;
       tries < 10000 && ReadProcFile(static_cast<DWORD>(pid), "cmdline").empty() && !process->Ended();
       ++tries) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  processInformation->hProcess = platform::OpenHandle(process);
  processInformation->hThread = platform::OpenHandle(std::make_shared<MainThreadObject>(process));
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  // On Linux the first thread's id equals the process id.
  processInformation->dwThreadId = static_cast<DWORD>(pid);  // the first thread's id is the process id
  return TRUE;
}

// The flags are ignored; the path is the /proc exe link converted to the code page, copied as
// PutPath does.
BOOL QueryFullProcessImageNameA(HANDLE process, DWORD /*flags*/, char* name, DWORD* size) {
  if (platform::faults::ShouldFail("QueryFullProcessImageNameA")) return FALSE;
  auto object = ProcessOf(process);
  if (!object) return FALSE;
  std::string path = ImagePath(object->pid());
  if (path.empty()) return FALSE;
  std::string ansi;
  if (!platform::NativeToAnsiName(path, ansi)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return FALSE;
  }
  return PutPath(ansi, name, size);
}

DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, char* name, DWORD size) {
  if (platform::faults::ShouldFail("GetModuleFileNameExA")) return 0;
  auto object = ProcessOf(process);
  if (!object) return 0;
  // Only the main program, module 0, is known; any other module fails with ERROR_MOD_NOT_FOUND.
  if (module != 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string path = ImagePath(object->pid());
  std::string ansi;
  if (path.empty()) return 0;
  if (!platform::NativeToAnsiName(path, ansi)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return PutTruncated(ansi, name, size);
}

DWORD GetModuleFileNameA(HMODULE module, char* name, DWORD size) {
  return GetModuleFileNameExA(kCurrentProcess, module, name, size);
}

NTSTATUS NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS infoClass, void* info, ULONG length,
                                   ULONG* returnLength) {
  if (platform::faults::ShouldFail("NtQueryInformationProcess")) return STATUS_ACCESS_DENIED;
  auto object = ProcessOf(process);
  if (!object) return STATUS_INVALID_HANDLE;
  DWORD pid = object->pid();
  if (infoClass == ProcessBasicInformation) {
    // The needed size is reported before the size check, so a caller with too small a buffer
    // learns what to pass next.
    if (returnLength) *returnLength = sizeof(PROCESS_BASIC_INFORMATION);
    if (!info || length < sizeof(PROCESS_BASIC_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
    // A start time of 0 means the process is gone or a zombie.
    if (platform::ProcessStartTime(pid) == 0) return STATUS_ACCESS_DENIED;
    PROCESS_BASIC_INFORMATION basic{};
    // Once ended, the exit status reads as 0 whatever the real code was.
    basic.ExitStatus = object->Ended() ? 0 : static_cast<NTSTATUS>(STILL_ACTIVE);
    basic.UniqueProcessId = pid;
    basic.InheritedFromUniqueProcessId = platform::ProcessParentId(pid);
    std::memcpy(info, &basic, sizeof basic);
    return STATUS_SUCCESS;
  }
  if (infoClass == ProcessCommandLineInformation) {
    std::u16string text = platform::AnsiToWide(CommandLineOf(pid));
    size_t bytes = text.size() * sizeof(char16_t);
    // UNICODE_STRING lengths are 16-bit: 32767 characters need 65534 bytes plus 2 for the zero,
    // 65536, and are refused.
    if (bytes + sizeof(char16_t) > 0xFFFF) return STATUS_INFO_LENGTH_MISMATCH;
    // The caller's block holds the header followed directly by the text and its zero; Buffer
    // points into that same block.
    ULONG needed = static_cast<ULONG>(sizeof(UNICODE_STRING) + bytes + sizeof(char16_t));
    if (returnLength) *returnLength = needed;
    if (!info || length < needed) return STATUS_INFO_LENGTH_MISMATCH;
    auto* header = static_cast<UNICODE_STRING*>(info);
    auto* buffer = reinterpret_cast<char16_t*>(header + 1);
    std::memcpy(buffer, text.c_str(), bytes + sizeof(char16_t));
    header->Length = static_cast<WORD>(bytes);
    header->MaximumLength = static_cast<WORD>(bytes + sizeof(char16_t));
    header->Buffer = buffer;
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_INFO_CLASS;
}

namespace platform {

std::uint64_t ProcessStartTime(DWORD processId) {
  // Answers 0 when the stat file cannot be read or has too few fields.
  std::vector<std::string> fields = StatFields(processId);
  // After the name: the state is field 3 of the file, the start time field 22. A
  // process that has ended but is not yet reaped counts as gone.
  if (fields.size() <= 19 || fields[0] == "Z" || fields[0] == "X") return 0;
  // Index 19 is field 22, the start time in clock ticks after boot; with the pid it tells a
  // process from a later one given the same pid.
  return std::strtoull(fields[19].c_str(), nullptr, 10);
}

DWORD ProcessParentId(DWORD processId) {
  std::vector<std::string> fields = StatFields(processId);
  // Index 1 is field 4, the parent pid; 0 when the stat file cannot be read.
  return fields.size() > 1 ? static_cast<DWORD>(std::strtoul(fields[1].c_str(), nullptr, 10)) : 0;
}

}  // namespace platform
