/*
 * Tests a Windows-style process layer running on a POSIX host. It covers splitting and quoting of
 * command lines, starting children with CreateProcessA, describing a running child from outside,
 * exit codes, termination, start failures, reaping, queries about the own process, the reported
 * system version and entry-point lookup. Each child is this same test program run again with the
 * child-role switch, and the role's return value becomes the child's exit code. A named
 * manual-reset event created by the parent holds a child in its role until the parent has finished
 * inspecting it.
 */
#include "platform/kernel/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_env.h"
#include "platform/base/errors.h"
#include "platform/base/folder_aliases.h"
#include "platform/base/text.h"
#include "platform/kernel/command_line.h"
#include "platform/kernel/fresh_home.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/named_objects.h"
#include "platform/kernel/version.h"

namespace process_test {

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByThePlatformsRules) {
  struct Case {
    const char* line;
    Args arguments;
  };
  // Traced through the cases: in `a\\\"b` three backslashes before a quote give one backslash and
  // a literal quote; in `"a\\\\"` four backslashes before the closing quote give two and the quote
  // still closes. Backslashes not followed by a quote stay literal, a doubled quote inside quotes
  // is one literal quote, and an unclosed quote runs to the end of the line.
  const Case cases[] = {
      {R"("C:\Program Files\Pellix\pellix.exe" /help topic)",
       {R"(C:\Program Files\Pellix\pellix.exe)", "/help", "topic"}},
      {R"(prog a\\\"b)", {"prog", R"(a\"b)"}},
      {R"(prog "a\\\\" b)", {"prog", R"(a\\)", "b"}},
      {R"(prog a\\b\c)", {"prog", R"(a\\b\c)"}},
      {R"(prog "a""b" c)", {"prog", R"(a"b)", "c"}},
      {R"(prog "" x)", {"prog", "", "x"}},
      {"  prog \t a   b  ", {"prog", "a", "b"}},
      {R"(prog "open to the end)", {"prog", "open to the end"}},
      {R"(prog a"b c"d)", {"prog", "ab cd"}},
      // Backslashes in the program name are plain, even before its closing quote.
      {R"("C:\dir\"x y)", {R"(C:\dir\)", "x", "y"}},
      {"", {}},
  };
  // Streaming the raw line makes a failing expectation name its case.
  for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments) << c.line;
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged) {
  // The arguments are chosen to need quoting: an empty one, spaces, an inner quote, trailing
  // backslashes that would otherwise escape a closing quote, and a tab.
  const Args arguments = {"/opt/pellix app/pellix",
                          "plain",
                          "",
                          "two words",
                          R"(quote"inside)",
                          R"(ends\)",
                          R"(ends with space\ )",
                          R"(\\"mixed\" \\)",
                          "tab\there"};
  // Joining and then splitting must give back the same list, so JoinCommandLine has to quote and
  // escape each argument by the same rules SplitCommandLine reads.
  std::string line = platform::JoinCommandLine(arguments);
  EXPECT_EQ(platform::SplitCommandLine(line), arguments) << line;
  EXPECT_EQ(platform::QuoteArgument("plain"), "plain");
  // An empty argument becomes a pair of quotes so that it still counts as one argument after
  // splitting.
  EXPECT_EQ(platform::QuoteArgument(""), "\"\"");
}

// The role's args start after the role switch, so at(0) is the exit code the parent asks for, for
// example "5" from the line the first process test builds.
const bool kEchoArguments = pellix_test::RegisterChildRole("expect-arguments", [](const Args& args) {
  // The first argument is the exit code to give when the rest reads "a", "b c", "d\"e", "f\\".
  Args expected = {"a", "b c", "d\"e", "f\\"};
  // The exit code is left out, so only the four quoted arguments are compared.
  Args rest(args.begin() + 1, args.end());
  // Any mismatch gives 1, so the parent's check for its chosen code proves the arguments arrived
  // intact.
  return rest == expected ? std::stoi(args.at(0)) : 1;
});

const bool kWaitForEvent = pellix_test::RegisterChildRole("wait-for-event", [](const Args& args) {
  // The event is opened by the name the parent created it under; a null handle falls through to
  // exit code 1.
  HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, args.at(0).c_str());
  // 7 only if the parent signals within 20 seconds; a failed open or a timeout gives 1.
  return event && WaitForSingleObject(event, 20000) == WAIT_OBJECT_0 ? 7 : 1;
});

// canonical resolves the /proc link, so the path matches the image names the layer reports.
std::string Self() { return std::filesystem::canonical("/proc/self/exe").string(); }

// Outcome of one CreateProcessA call, with the last error taken straight after it.
struct Started {
  PROCESS_INFORMATION info{};
  BOOL ok = FALSE;
  DWORD error = 0;
};

// The line is taken by value because CreateProcessA needs a writable buffer, and line.data() gives
// it this copy.
Started Start(std::string line, DWORD flags = CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = 1;
  Started started;
  started.ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                              &startup, &started.info);
  // Read on success too, before any other call can overwrite it.
  started.error = GetLastError();
  return started;
}

// Uses the two-call size probe: a zero-length query must answer STATUS_INFO_LENGTH_MISMATCH with
// the needed size, and the second call fills a buffer of that size.
std::string CommandLineOf(HANDLE process) {
  ULONG needed = 0;
  if (NtQueryInformationProcess(process, ProcessCommandLineInformation, nullptr, 0, &needed) !=
      STATUS_INFO_LENGTH_MISMATCH) {
    // "?" never equals a real command line, so any query failure shows up as a failed comparison.
    return "?";
  }
  std::vector<char> buffer(needed);
  if (NtQueryInformationProcess(process, ProcessCommandLineInformation, buffer.data(), needed, &needed) !=
      STATUS_SUCCESS) {
    return "?";
  }
  const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
  // Length counts bytes, so halving it gives the number of UTF-16 units.
  return platform::WideToAnsi(std::u16string_view(text->Buffer, text->Length / 2));
}

using Processes = FreshHome;

TEST_F(Processes, StartedProgramGetsItsArgumentsAndExitCode) {
  // In C++ source `d\\\"e` is `d\"e` on the line, which splits to d"e; `f\\` is a lone trailing
  // backslash, kept literal because no quote follows.
  std::string line = "\"" + Self() + "\" --pellix-child-role=expect-arguments 5 a \"b c\" d\\\"e f\\";
  Started started = Start(line);
  ASSERT_TRUE(started.ok) << started.error;
  // The layer gives a new process's first thread the same id as the process.
  EXPECT_EQ(started.info.dwThreadId, started.info.dwProcessId);
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 20000), WAIT_OBJECT_0);
  // The thread handle is already signalled once the process has ended.
  EXPECT_EQ(WaitForSingleObject(started.info.hThread, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(started.info.hThread);
  CloseHandle(started.info.hProcess);
}

TEST_F(Processes, RunningProcessIsDescribedFromOutside) {
  // Manual reset and created unsignalled, so the child waits in its role until SetEvent.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "go");
  std::string line = "\"" + Self() + "\" --pellix-child-role=wait-for-event go";
  Started started = Start(line);
  ASSERT_TRUE(started.ok) << started.error;
  // A second handle opened by id, as a tool that did not start the child would get.
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, started.info.dwProcessId);
  ASSERT_NE(process, 0);
  // The command line reads back exactly as given, quotes included.
  EXPECT_EQ(CommandLineOf(process), line);
  char path[4096];
  DWORD size = sizeof path;
  ASSERT_TRUE(QueryFullProcessImageNameA(process, 0, path, &size));
  EXPECT_EQ(std::string(path), Self());
  // The returned size counts characters without the terminating null.
  EXPECT_EQ(size, Self().size());
  EXPECT_EQ(GetModuleFileNameExA(process, 0, path, sizeof path), Self().size());
  char tiny[4];
  // With a 4-byte buffer the name is cut to 3 characters plus a null, and 3 is returned.
  EXPECT_EQ(GetModuleFileNameExA(process, 0, tiny, sizeof tiny), 3u);
  EXPECT_EQ(std::string(tiny), Self().substr(0, 3));
  PROCESS_BASIC_INFORMATION basic{};
  ULONG length = 0;
  ASSERT_EQ(NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length),
            STATUS_SUCCESS);
  EXPECT_EQ(basic.UniqueProcessId, started.info.dwProcessId);
  EXPECT_EQ(basic.InheritedFromUniqueProcessId, GetCurrentProcessId());
  // 8 bytes cannot hold PROCESS_BASIC_INFORMATION, so the query refuses instead of truncating.
  EXPECT_EQ(NtQueryInformationProcess(process, ProcessBasicInformation, &basic, 8, &length),
            STATUS_INFO_LENGTH_MISMATCH);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  // The child is still blocked on the event, so it reports STILL_ACTIVE and its handle is
  // unsignalled.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);

  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  // 7 is the wait-for-event role's answer for a signalled event.
  EXPECT_EQ(code, 7u);
  // A process this one did not start gives no exit code once ended.
  EXPECT_FALSE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // All four handles are closed, including the separately opened one.
  for (HANDLE handle : {process, started.info.hProcess, started.info.hThread, go}) CloseHandle(handle);
}

// The program's own folder is given, so a copy of this test program in a folder named
// beyond the code page finds its file under an alias that reads back as the file. The
// role's argument is the file's native name.
const bool kOwnModule = pellix_test::RegisterChildRole("own-module", [](const Args& args) {
  // Fails with 1 when the module name cannot be read or holds no '%', meaning it is not an alias.
  char path[4096];
  const DWORD length = GetModuleFileNameA(0, path, sizeof path);
  if (length == 0 || std::string(path, length).find('%') == std::string::npos) return 1;
  // 2 when the alias maps back to a different native name than the one the parent passed.
  return platform::NativeOfAliases(path) == args.at(0) ? 0 : 2;
});

// Each case pairs a native folder name with the alias the layer is expected to use for it.
TEST_F(Processes, ProgramFilesInFoldersBeyondTheCodePageAreNamedByAlias) {
  struct Case {
    const char* native;
    const char* ansi;
  };
  const Case cases[] = {
      {"\u043f\u0451\u0442\u0440", "%D0%BF%D1%91%D1%82%D1%80"},
      {"\u03a9mega", "%CE%A9mega"},
      {"\u65e5\u672c", "%E6%97%A5%E6%9C%AC"},
      {"key \U0001F511", "key %F0%9F%94%91"},
  };
  for (const Case& c : cases) {
    // The copy of the test program is a file named "tests" inside the native-named folder.
    const std::filesystem::path copy = home() / c.native / "tests";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(Self(), copy);

    // A folder given to the child only: this process has no 8-bit name for the file.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "go");
    const int waiting =
        pellix_test::StartCommand({copy.string(), "--pellix-child-role=wait-for-event", "go"});
    const std::filesystem::path image = "/proc/" + std::to_string(waiting) + "/exe";
    std::error_code error;
    // Polls at 1 ms steps, up to 20000 tries, until the child's /proc exe link points at the copy,
    // so the image query below sees the copy and not a process still starting.
    for (int tries = 0; tries < 20000 && std::filesystem::read_symlink(image, error) != copy; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // until the copy runs in the child
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(waiting));
    char path[4096];
    DWORD size = sizeof path;
    EXPECT_FALSE(QueryFullProcessImageNameA(process, 0, path, &size)) << c.native;
    // Outside the state root the native name has no 8-bit form, so the query fails with this code.
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << c.native;
    SetEvent(go);
    EXPECT_EQ(pellix_test::WaitChild(waiting), 7) << c.native;
    CloseHandle(process);
    CloseHandle(go);
    // The own-module role must find its alias in its own folder and map it back to the native path
    // passed here.
    EXPECT_EQ(pellix_test::WaitChild(pellix_test::StartCommand(
                  {copy.string(), "--pellix-child-role=own-module", copy.string()})),
              0)
        << c.native;

    // Under the state root, given here too: started and described by its alias.
    setenv("PELLIX_HOME", (home() / c.native).c_str(), 1);
    // The same file named through its alias under the state root.
    const std::string alias = home().string() + "/" + c.ansi + "/tests";
    // The alias given as an argument reaches the new program as the native name.
    Started started = Start("\"" + alias + "\" --pellix-child-role=own-module \"" + alias + "\"");
    ASSERT_TRUE(started.ok) << c.native << " " << started.error;
    size = sizeof path;
    EXPECT_TRUE(QueryFullProcessImageNameA(started.info.hProcess, 0, path, &size)) << c.native;
    // The image name reads back as the alias it was started under.
    EXPECT_EQ(std::string(path), alias) << c.native;
    EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
    EXPECT_EQ(code, 0u) << c.native;
    CloseHandle(started.info.hThread);
    CloseHandle(started.info.hProcess);
    // Puts the state-root variable back to home() for the next case and later tests.
    setenv("PELLIX_HOME", home().c_str(), 1);
  }
}

TEST_F(Processes, TerminatedProcessEndsWithTheGivenCode) {
  // Never signalled, so only TerminateProcess can end the child.
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, "never");
  Started started = Start("\"" + Self() + "\" --pellix-child-role=wait-for-event never");
  ASSERT_TRUE(started.ok);
  EXPECT_TRUE(TerminateProcess(started.info.hProcess, 99));
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  // The code given to TerminateProcess becomes the exit code.
  EXPECT_EQ(code, 99u);
  CloseHandle(never);
  CloseHandle(started.info.hThread);
  CloseHandle(started.info.hProcess);
}

TEST_F(Processes, StartFailuresAnswerTheirCodes) {
  std::filesystem::path plain = home() / "not-a-program";
  std::ofstream(plain) << "text";
  ::chmod(plain.c_str(), 0600);
  struct Case {
    std::string line;
    DWORD flags;
    DWORD error;
  };
  const Case cases[] = {
      {"\"" + (home() / "missing").string() + "\" /x", 0, ERROR_FILE_NOT_FOUND},
      {"pellix-no-such-program-on-path", 0, ERROR_FILE_NOT_FOUND},
      {"\"" + plain.string() + "\"", 0, ERROR_ACCESS_DENIED},
      {"\"" + Self() + "\"", CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    Started started = Start(c.line, c.flags);
    EXPECT_FALSE(started.ok) << c.line;
    EXPECT_EQ(started.error, c.error) << c.line;
  }
}

TEST_F(Processes, ChildrenLeftRunningAreReapedWhenTheyEnd) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "go");
  Started started = Start("\"" + Self() + "\" --pellix-child-role=wait-for-event go");
  ASSERT_TRUE(started.ok);
  DWORD pid = started.info.dwProcessId;
  // Both handles from the start are closed before the child ends, so none of them keeps it.
  CloseHandle(started.info.hThread);
  CloseHandle(started.info.hProcess);
  // Opened with SYNCHRONIZE only, just to wait for the end.
  HANDLE watcher = OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(watcher, 0);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(watcher, 20000), WAIT_OBJECT_0);
  CloseHandle(watcher);
  // Reaped: the id names no process, not even an ended one.
  // The reaper runs on its own thread: on a loaded machine give it as long as the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (platform::ProcessParentId(pid) != 0 && std::chrono::steady_clock::now() < deadline) usleep(1000);
  // ProcessParentId answers 0 once the id names no process.
  EXPECT_EQ(platform::ProcessParentId(pid), 0u);
  CloseHandle(go);
}

TEST(Process, OwnProcessAndMissingProcesses) {
  // The layer uses the host process id as the process id.
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  char path[4096];
  EXPECT_EQ(GetModuleFileNameA(0, path, sizeof path), Self().size());
  EXPECT_EQ(std::string(path), Self());
  // The first argument of the own command line resolves to the same file as /proc/self/exe.
  EXPECT_EQ(std::filesystem::canonical(platform::SplitCommandLine(GetCommandLineA()).at(0)).string(), Self());
  SetLastError(0);
  // For the id 0x7FFFFFF0 OpenProcess fails with ERROR_INVALID_PARAMETER and ProcessStartTime
  // answers 0.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(platform::ProcessStartTime(0x7FFFFFF0), 0u);
  EXPECT_EQ(platform::ProcessParentId(GetCurrentProcessId()), static_cast<DWORD>(getppid()));
}

TEST(Version, AnswersTheConfiguredSystem) {
  // The reported version is shared state, so it is saved here and restored at the end.
  platform::ReportedVersion saved = platform::GetReportedVersion();
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // By default the layer reports an NT platform, major version 6, workstation.
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);

  platform::ReportedVersion me;
  me.platformId = VER_PLATFORM_WIN32_WINDOWS;
  me.major = 4;
  me.minor = 90;
  me.servicePack = "";
  // After SetReportedVersion, GetVersionExA answers the set values.
  platform::SetReportedVersion(me);
  OSVERSIONINFOA plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExA(&plain));
  EXPECT_EQ(plain.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(plain.dwMinorVersion, 90u);
  // 20 is smaller than OSVERSIONINFOA, so the call fails with ERROR_INSUFFICIENT_BUFFER.
  plain.dwOSVersionInfoSize = 20;
  EXPECT_FALSE(GetVersionExA(&plain));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  platform::SetReportedVersion(saved);
}

TEST(Modules, EntryPointsAreFoundByName) {
  HMODULE advapi = GetModuleHandleA("ADVAPI32.DLL");
  ASSERT_NE(advapi, 0u);
  EXPECT_NE(GetProcAddress(advapi, "AddMandatoryAce"), nullptr);
  // An unknown entry point gives null and sets ERROR_PROC_NOT_FOUND.
  EXPECT_EQ(GetProcAddress(advapi, "NoSuchCall"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_NE(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA"), nullptr);
  // An unknown module gives a null handle and sets ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleHandleA("nosuch.dll"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace

}  // namespace process_test
