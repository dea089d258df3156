/*
 * Checks how a reported system version maps to an OS id, and how TProcess starts, describes and
 * queries processes. The version test sets each row with platform::SetReportedVersion, then reads
 * GetOSId and the OSId, IsNT and IsVista globals that InitOSVersion fills. It restores the saved
 * version at the end, because those globals outlive the test. The process tests start this same
 * binary with a --pellix-child-role flag, which selects a role registered through
 * RegisterChildRole. platform::faults::FailNext refuses chosen system calls, which forces the
 * fallback steps of the image path query.
 */
#include "support/process_version.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/test_env.h"
#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/kernel/fresh_home.h"
#include "platform/kernel/named_objects.h"
#include "platform/kernel/process.h"
#include "platform/kernel/version.h"

namespace process_version_test {

namespace {

// The expected ids show the grouping: an unlisted 9x minor and Win32s both fall to W95, and NT
// 3.51 counts as NT40. Version 5.2 splits by product type into WXP or WS03, and 6.1 and 10.0 both
// give VISTA.
TEST(OSVersion, EveryRowOfTheTable) {
  struct Case {
    DWORD platformId;
    DWORD major;
    DWORD minor;
    BYTE productType;
    BYTE id;
    const char* system;
  };
  const Case cases[] = {
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0, W95, "Windows 95"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, W98, "Windows 98 SE"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0, WME, "Windows ME"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 11, 0, W95, "another 9x version"},
      {VER_PLATFORM_WIN32s, 3, 11, 0, W95, "another platform"},
      {VER_PLATFORM_WIN32_NT, 3, 51, VER_NT_WORKSTATION, NT40, "NT 3.51"},
      {VER_PLATFORM_WIN32_NT, 4, 0, VER_NT_WORKSTATION, NT40, "NT 4"},
      {VER_PLATFORM_WIN32_NT, 5, 0, VER_NT_SERVER, W2K, "Windows 2000"},
      {VER_PLATFORM_WIN32_NT, 5, 1, VER_NT_WORKSTATION, WXP, "Windows XP"},
      {VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_WORKSTATION, WXP, "Windows XP x64"},
      {VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_SERVER, WS03, "Windows Server 2003"},
      {VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_DOMAIN_CONTROLLER, WS03, "a domain controller"},
      {VER_PLATFORM_WIN32_NT, 6, 0, VER_NT_WORKSTATION, VISTA, "Windows Vista"},
      {VER_PLATFORM_WIN32_NT, 6, 1, VER_NT_WORKSTATION, VISTA, "Windows 7"},
      {VER_PLATFORM_WIN32_NT, 10, 0, VER_NT_SERVER, VISTA, "a later server"},
  };
  // Saved so the real version can be put back at the end; otherwise later tests would see the last
  // row's version.
  platform::ReportedVersion saved = platform::GetReportedVersion();
  for (const Case& c : cases) {
    platform::ReportedVersion version;
    version.platformId = c.platformId;
    version.major = c.major;
    version.minor = c.minor;
    version.productType = c.productType;
    platform::SetReportedVersion(version);
    // This is checked before InitOSVersion, while OSId still holds the previous row, so GetOSId
    // cannot simply return OSId.
    EXPECT_EQ(GetOSId(), c.id) << c.system;
    InitOSVersion();
    EXPECT_EQ(OSId, c.id) << c.system;
    // IsNT depends on the platform id alone and IsVista on the resolved id, so a 10.0 server also
    // counts as Vista.
    EXPECT_EQ(IsNT, c.platformId == VER_PLATFORM_WIN32_NT) << c.system;
    EXPECT_EQ(IsVista, c.id == VISTA) << c.system;
  }
  // One refused GetVersionExA call makes GetOSId answer WXP.
  platform::faults::FailNext("GetVersionExA", 1, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetOSId(), WXP);
  platform::SetReportedVersion(saved);
  InitOSVersion();
  EXPECT_EQ(OSId, VISTA);
}

std::string Self() { return std::filesystem::canonical("/proc/self/exe").string(); }

// Writes its own command line to a file in the state root, or waits for an event.
const bool kWriteCommandLine =
    pellix_test::RegisterChildRole("write-command-line", [](const std::vector<std::string>&) {
      TProcess self;
      self.Pid = static_cast<DWORD>(getpid());
      std::string line;
      self.GetCommandLine(line);
      // The parent reads this file from home() after the child exits, so PELLIX_HOME and home()
      // must name the same folder. The temporary stream is closed at the end of the statement,
      // before the role returns 0.
      std::ofstream(std::filesystem::path(std::getenv("PELLIX_HOME")) / "command-line.txt") << line;
      return 0;
    });

// Keeps a child alive until the parent signals the event named go. It exits with 0 when signalled
// within 20 seconds, and with 1 when the event cannot be opened or the wait times out.
const bool kWaitGo = pellix_test::RegisterChildRole("wait-go", [](const std::vector<std::string>&) {
  HANDLE go = OpenEventA(EVENT_ALL_ACCESS, FALSE, "go");
  return go && WaitForSingleObject(go, 20000) == WAIT_OBJECT_0 ? 0 : 1;
});

using Processes = FreshHome;

// Starts exePath with params and returns the command line that the write-command-line role saved.
// It returns "not started" when Execute fails, and a file that was never written reads as an empty
// string.
std::string RunAndReadCommandLine(const std::string& exePath, const std::string& params,
                                  const std::filesystem::path& home) {
  TProcess process;
  process.ExePath = exePath;
  process.Params = params;
  if (!process.Execute()) return "not started";
  WaitForSingleObject(process.ProcessHandle, 20000);
  std::ifstream in(home / "command-line.txt");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Processes, ExecuteQuotesTheProgramOnlyWhenNeeded) {
  std::string role = "--pellix-child-role=write-command-line";
  // An unquoted path is quoted and joined to the parameters by one blank: "<self>"
  // --pellix-child-role=write-command-line x.
  EXPECT_EQ(RunAndReadCommandLine(Self(), role + " x", home()), "\"" + Self() + "\" " + role + " x");
  // Already quoted, and no parameters: nothing is added, not even a blank.
  std::string quoted = "\"" + Self() + "\" " + role;
  EXPECT_EQ(RunAndReadCommandLine(quoted, "", home()), quoted);
  EXPECT_FALSE(RunProgram((home() / "missing").string(), "", 1));
  EXPECT_TRUE(RunProgram(Self(), role, 1));
}

TEST_F(Processes, CreateForPidDescribesARunningProcess) {
  // The event is manual-reset and unsignalled, and it is created before the child starts, so the
  // child's OpenEventA finds it instead of failing and exiting with 1.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "go");
  TProcess started;
  started.ExePath = Self();
  started.Params = "--pellix-child-role=wait-go";
  ASSERT_TRUE(started.Execute());
  EXPECT_NE(started.ProcessHandle, -1);
  EXPECT_NE(started.ThreadHandle, -1);

  // This describes the process from its pid alone: this test process as parent, the image's path
  // and name, an open process handle, thread handle 0 and ShowWindow 5.
  std::unique_ptr<TProcess> seen = TProcess::CreateForPid(started.Pid);
  EXPECT_EQ(seen->Pid, started.Pid);
  EXPECT_EQ(seen->ParentPid, static_cast<DWORD>(getpid()));
  EXPECT_EQ(seen->ExePath, Self());
  EXPECT_EQ(seen->ExeName, Self().substr(Self().rfind('/') + 1));
  EXPECT_EQ(seen->ShowWindow, 5u);
  EXPECT_NE(seen->ProcessHandle, 0);
  EXPECT_EQ(seen->ThreadHandle, 0);
  std::string line;
  seen->GetCommandLine(line);
  EXPECT_EQ(line, "\"" + Self() + "\" --pellix-child-role=wait-go");

  // The image path falls back step by step when the system refuses a query.
  platform::faults::FailNext("QueryFullProcessImageNameA", 2, ERROR_ACCESS_DENIED);
  // First two refused QueryFullProcessImageNameA calls, then those plus a refused
  // GetModuleFileNameExA; each time the path is still found by a later step.
  EXPECT_EQ(GetProcessImagePath(started.Pid), Self());
  platform::faults::FailNext("QueryFullProcessImageNameA", 2, ERROR_ACCESS_DENIED);
  platform::faults::FailNext("GetModuleFileNameExA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetProcessImagePath(started.Pid), Self());

  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(started.ProcessHandle, 20000), WAIT_OBJECT_0);
  CloseHandle(go);
}

TEST_F(Processes, SnapshotPathsLoseTheirObjectManagerPrefix) {
  std::filesystem::path folder = home() / "x\\??\\";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file("/bin/sleep", folder / "sleep");
  std::filesystem::permissions(folder / "sleep", std::filesystem::perms::owner_all);
  TProcess sleeper;
  sleeper.ExePath = (folder / "sleep").string();
  sleeper.Params = "30";
  ASSERT_TRUE(sleeper.Execute());
  platform::faults::FailNext("QueryFullProcessImageNameA", 2, ERROR_ACCESS_DENIED);
  platform::faults::FailNext("GetModuleFileNameExA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetProcessImagePath(sleeper.Pid), (home() / "x" / "sleep").string());
  TerminateProcess(sleeper.ProcessHandle, 1);
  WaitForSingleObject(sleeper.ProcessHandle, 20000);
}

TEST_F(Processes, EndedAndMissingProcessesAnswerEmpty) {
  TProcess ended;
  ended.ExePath = "/bin/true";
  ASSERT_TRUE(ended.Execute());
  DWORD pid = ended.Pid;
  WaitForSingleObject(ended.ProcessHandle, 20000);
  CloseHandle(ended.ProcessHandle);  // the last handle: the process is reaped
  CloseHandle(ended.ThreadHandle);
  ended.ProcessHandle = ended.ThreadHandle = -1;
  // Filled with junk so the test proves that GetCommandLine clears its output for a process that
  // is gone.
  std::string line = "junk";
  ended.GetCommandLine(line);
  EXPECT_EQ(line, "");
  std::unique_ptr<TProcess> missing = TProcess::CreateForPid(pid);
  EXPECT_EQ(missing->ParentPid, 0u);
  EXPECT_EQ(missing->ExePath, "");
  EXPECT_EQ(missing->ProcessHandle, 0);
  EXPECT_EQ(GetProcessImagePath(0x7FFFFFF0), "");

  TProcess fresh;
  EXPECT_EQ(fresh.ShowWindow, 1u);
  EXPECT_EQ(fresh.ProcessHandle, -1);
  EXPECT_EQ(fresh.ThreadHandle, -1);
}

}  // namespace

}  // namespace process_version_test
