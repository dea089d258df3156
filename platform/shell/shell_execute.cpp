/*
 * ShellExecuteA decides how to open a name and answers 42 or an SE_ERR code. An address is kept as
 * given; any other name is turned into a native path first. An http or https address goes to the
 * installed web opener when there is one. An existing executable regular file is spawned directly
 * with its parameters, and a detached thread reaps it. Everything else is handed to the opener
 * program, which is waited for: only exit status 0 counts as success. The opener program and the
 * web opener are shared state under openerLock, and either may be replaced at any time.
 */
#include "platform/shell/shell_execute.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/fs/names.h"

extern char** environ;

namespace {

// Any answer above 32 reads as success to callers.
constexpr HINSTANCE kSuccess = 42;

platform::Mutex openerLock;
std::string opener GUARDED_BY(openerLock) = "xdg-open";
// Empty until SetWebOpener installs one; while empty, web addresses fall through to the opener
// program.
std::function<bool(const std::string&)> webOpener GUARDED_BY(openerLock);

// A null name, or one that fails to convert, gives an empty string, which later answers
// SE_ERR_FNF.
std::string Native(const char* name) {
  std::string path;
  return platform::AnsiNameToNative(name != nullptr ? name : "", path) ? path : std::string();
}

// "scheme:" with a scheme of two or more letters, digits, "+", "-" or "."; one letter
// would be a drive.
bool IsAddress(const std::string& name) {
  std::size_t colon = name.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(name[0])))
    return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = name[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool IsWebAddress(const std::string& name) {
  const std::string lower = platform::AnsiLowerCase(name);
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Parameters split at blanks; double quotes keep blanks inside one argument.
std::vector<std::string> SplitParameters(const std::string& text) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) arguments.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) arguments.push_back(current);
  return arguments;
}

// Starts the program; its id, or -1 when it could not start.
pid_t Start(const std::vector<std::string>& arguments, const std::string& directory) {
  // argv points into the strings of arguments, so those strings must stay alive until posix_spawnp
  // returns. posix_spawnp searches PATH only when argv[0] has no slash.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of folder happens in the child only; the caller's working directory is left alone.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t child = 0;
  int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? child : -1;
}

int WaitFor(pid_t child) {
  int status = 0;
  // Retries only when a signal interrupted the wait. A child that ended by a signal answers -1.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND /*owner*/, const char* operation, const char* file, const char* parameters,
                        const char* directory, INT /*showCommand*/) {
  // A null or empty verb means "open"; the verb is compared without case.
  if (operation != nullptr && *operation != 0 && platform::AnsiLowerCase(operation) != "open")
    return SE_ERR_NOASSOC;
  const char* name = file != nullptr ? file : "";
  std::string target = IsAddress(name) ? std::string(name) : Native(name);
  std::string folder = Native(directory);
  std::vector<std::string> arguments;
  if (IsWebAddress(target)) {
    std::function<bool(const std::string&)> browser;
    {
      const platform::MutexLock guard(openerLock);
      browser = webOpener;
    }
    // The browser is copied under the lock at 193 and called after the lock is released, so a slow
    // browser never holds openerLock.
    if (browser) return browser(target) ? kSuccess : SE_ERR_NOASSOC;
  }
  if (!IsAddress(target)) {
    struct stat info {};
    // A missing name gives SE_ERR_FNF. A folder, or a file without execute permission, goes on to
    // the opener.
    if (target.empty() || stat(target.c_str(), &info) != 0) return SE_ERR_FNF;
    if (S_ISREG(info.st_mode) && access(target.c_str(), X_OK) == 0) {
      arguments.push_back(target);
      for (const std::string& argument : SplitParameters(parameters != nullptr ? parameters : "")) {
        // Each parameter is converted from 8-bit text to UTF-8 and passed through NativeOfAliases,
        // as the link's Exec arguments are.
        arguments.push_back(platform::NativeOfAliases(platform::AnsiToUtf8(argument)));
      }
      // A program runs on its own; a thread only collects its end.
      pid_t child = Start(arguments, folder);
      // A spawn that fails answers SE_ERR_ACCESSDENIED, not SE_ERR_NOASSOC.
      if (child == -1) return SE_ERR_ACCESSDENIED;
      // Waiting on the child keeps it from staying a zombie without making the caller wait.
      std::thread([child] { WaitFor(child); }).detach();
      return kSuccess;
    }
  }
  {
    const platform::MutexLock guard(openerLock);
    arguments = {opener, target};
  }
  // The opener is waited for: its answer tells whether anything could open the name.
  pid_t child = Start(arguments, folder);
  // A missing opener gives -1 from Start, and a nonzero exit status fails too; both answer
  // SE_ERR_NOASSOC.
  return child != -1 && WaitFor(child) == 0 ? kSuccess : SE_ERR_NOASSOC;
}

namespace platform {

void SetShellOpener(const std::string& program) {
  const platform::MutexLock guard(openerLock);
  opener = program.empty() ? "xdg-open" : program;
}

void SetWebOpener(std::function<bool(const std::string& address)> open) {
  const platform::MutexLock guard(openerLock);
  // An empty function makes the check at 195 fail, so web addresses go to the opener program
  // again.
  webOpener = std::move(open);
}

}  // namespace platform
