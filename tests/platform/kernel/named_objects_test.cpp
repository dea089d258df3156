/*
 * Tests the named mutexes, events and waits built on a POSIX system. Each named object is a file
 * in a per-user folder: the runtime folder when it is private, or else under the test's home. An
 * ending process removes its own object files, the stale sweep removes what a killed one left, and
 * any object or folder that another user made or can open is refused. Child processes, started by
 * role name, hold mutexes, wait on events or set them, and report back through a ready event, so
 * that ownership, abandonment and wakeups can be watched across processes. Further tests cover
 * per-thread mutex ownership, reset modes, waits on several objects, critical sections and
 * suspended threads.
 */
#include "platform/kernel/named_objects.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/test_env.h"
#include "platform/base/errors.h"
#include "platform/kernel/critical_section.h"
#include "platform/kernel/event_waits.h"
#include "platform/kernel/fresh_home.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/security.h"
#include "platform/kernel/threads.h"

namespace named_objects_test {

namespace {

constexpr DWORD kLong = 20000;  // a bound for waits that must succeed; never reached when all is well

// Closes the handle when it leaves scope. A null handle, as returned by a failed create or open,
// is skipped.
struct Handle {
  explicit Handle(HANDLE value) : value(value) {}
  ~Handle() {
    if (value) CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE value;
};

// Child roles. Each tells the parent by an event that it has reached its point.
const bool kHoldMutex =
    pellix_test::RegisterChildRole("hold-mutex", [](const std::vector<std::string>& args) {
      // args: mutex name, ready event, release event ("" to hold until killed)
      Handle mutex(CreateMutexA(nullptr, FALSE, args.at(0).c_str()));
      // Exit codes 2 to 4 say which step failed. The zero-timeout wait takes the mutex only if it
      // is free.
      Handle ready(OpenEventA(EVENT_ALL_ACCESS, FALSE, args.at(1).c_str()));
      if (!mutex.value || !ready.value || WaitForSingleObject(mutex.value, 0) != WAIT_OBJECT_0) return 2;
      SetEvent(ready.value);
      // An empty release name keeps the mutex held until the parent kills the child. pause returns
      // only after a handled signal, so it runs in a loop.
      if (args.at(2).empty()) {
        for (;;) pause();
      }
      Handle release(OpenEventA(EVENT_ALL_ACCESS, FALSE, args.at(2).c_str()));
      if (!release.value || WaitForSingleObject(release.value, kLong) != WAIT_OBJECT_0) return 3;
      // Returns 0 only if the mutex is released cleanly after the parent sets the release event.
      return ReleaseMutex(mutex.value) ? 0 : 4;
    });

const bool kWaitEvent =
    pellix_test::RegisterChildRole("wait-event", [](const std::vector<std::string>& args) {
      Handle event(OpenEventA(EVENT_ALL_ACCESS, FALSE, args.at(0).c_str()));
      Handle ready(OpenEventA(EVENT_ALL_ACCESS, FALSE, args.at(1).c_str()));
      if (!event.value || !ready.value) return 2;
      SetEvent(ready.value);
      // Returns 0 only if the parent sets the event within kLong.
      return WaitForSingleObject(event.value, kLong) == WAIT_OBJECT_0 ? 0 : 1;
    });

const bool kOpenObjects =
    pellix_test::RegisterChildRole("open-objects", [](const std::vector<std::string>& args) {
      Handle mutex(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, args.at(0).c_str()));
      Handle event(OpenEventA(EVENT_ALL_ACCESS, FALSE, args.at(1).c_str()));
      if (!mutex.value || !event.value) return 1;
      // Succeeds only if the mutex is free to this second process, which shows the parent made it
      // unowned.
      return WaitForSingleObject(mutex.value, 0) == WAIT_OBJECT_0 && ReleaseMutex(mutex.value) ? 0 : 3;
    });

const bool kSetAndDie =
    pellix_test::RegisterChildRole("set-and-die", [](const std::vector<std::string>& args) {
      // The handle is never closed, and SIGKILL runs no cleanup, so the object's file is left
      // behind for the sweep. RunChild reports the exit as 128 + SIGKILL.
      HANDLE event = CreateEventA(nullptr, TRUE, FALSE, args.at(0).c_str());
      if (!event) return 2;
      SetEvent(event);
      kill(getpid(), SIGKILL);  // ends without closing anything
      return 3;
    });

// Makes objects, then ends: by ExitProcess with code 3 ("exit"), or by returning with a
// handle never closed ("return").
const bool kEndWithObjects =
    pellix_test::RegisterChildRole("end-with-objects", [](const std::vector<std::string>& args) {
      // Made owned and never closed, under the names the parent checks afterwards.
      HANDLE mutex = CreateMutexA(nullptr, TRUE, "PellixRunMtx");
      HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "RE4Stop");
      if (!mutex || !event) return 2;
      // ExitProcess does not return, so this path ends with code 3.
      if (args.at(0) == "exit") ExitProcess(3);
      return 0;
    });

// Sweeps its objects as its end does, then opens another, as a thread still running
// while the process ends would: refused, so that nothing is left behind.
const bool kOpenAfterTheEnd =
    pellix_test::RegisterChildRole("open-after-the-end", [](const std::vector<std::string>&) {
      if (!CreateEventA(nullptr, TRUE, FALSE, "RE4Stop")) return 2;
      platform::RemoveOwnNamedObjects();
      // Cleared so that the check below sees only what the refused create set.
      SetLastError(ERROR_SUCCESS);
      if (CreateEventA(nullptr, TRUE, FALSE, "RE4Shutdown_PELLIX") != 0) return 3;
      if (GetLastError() != ERROR_OPERATION_ABORTED) return 4;
      // _Exit skips static destructors and atexit handlers, so code 5 comes straight from this
      // point.
      std::_Exit(5);
    });

using NamedObjects = FreshHome;

// Sets (or, with null, removes) an environment variable for the life of the object.
class ScopedVariable {
 public:
  // Saves the current value, if there is one, so the destructor can put back exactly what was
  // there, including its absence.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* previous = std::getenv(name);
    if (previous) previous_ = previous;
    had_ = previous != nullptr;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { had_ ? setenv(name_, previous_.c_str(), 1) : unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object. The string literals used here
  // do.
  const char* name_;
  std::string previous_;
  bool had_ = false;
};

// Lists the file names in folder. The error_code overload makes a missing folder give an empty
// list instead of throwing.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename());
  return names;
}

// A process that ends, at once or by returning from main, takes its objects with it,
// also those a thread tries to open as it ends; objects that another process still
// holds stay.
TEST_F(NamedObjects, AnEndingProcessRemovesItsObjects) {
  // After these three children, not even the folder remains: the last object to go takes the
  // folder with it.
  EXPECT_EQ(pellix_test::RunChild("end-with-objects", {"exit"}), 3);
  EXPECT_EQ(pellix_test::RunChild("end-with-objects", {"return"}), 0);
  EXPECT_EQ(pellix_test::RunChild("open-after-the-end", {}), 5);
  EXPECT_FALSE(std::filesystem::exists(platform::NamedObjectFolder()))
      << testing::PrintToString(FilesIn(platform::NamedObjectFolder()));
  // Held by this process, so the child's exit removes only its own mutex, and RE4Stop keeps its
  // single file.
  Handle kept(CreateEventA(nullptr, TRUE, FALSE, "RE4Stop"));
  EXPECT_EQ(pellix_test::RunChild("end-with-objects", {"exit"}), 3);
  EXPECT_TRUE(platform::NamedObjectExists("RE4Stop"));
  EXPECT_FALSE(platform::NamedObjectExists("PellixRunMtx"));
  EXPECT_EQ(FilesIn(platform::NamedObjectFolder()).size(), 1u);
}

// What a killed process left is removed by the sweep; objects alive stay.
TEST_F(NamedObjects, TheSweepRemovesWhatAKilledProcessLeft) {
  Handle alive(CreateMutexA(nullptr, FALSE, "alive"));
  // The killed child leaves its event file behind.
  EXPECT_EQ(pellix_test::RunChild("set-and-die", {"RE4Stop"}), 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(platform::NamedObjectPath("RE4Stop")));
  // An empty stray file in the folder must also count as stale.
  pellix_test::WriteBytes(platform::NamedObjectFolder() / "o.cut-short", "");
  platform::RemoveStaleNamedObjects();
  // Only the file of the mutex this process still holds survives the sweep.
  EXPECT_EQ(FilesIn(platform::NamedObjectFolder()),
            std::vector<std::string>{platform::NamedObjectPath("alive").filename()});
  // The mutex still works after the sweep: this thread takes it at once.
  EXPECT_EQ(WaitForSingleObject(alive.value, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(alive.value));
}

// Another user could have made an object first, or the folder, or made them open to
// others: any of these is refused with ERROR_ACCESS_DENIED and left as it is.
TEST_F(NamedObjects, AnObjectOrFolderThatIsNotTheUsersOwnIsRefused) {
  // chown to a different uid needs root, so a case that cannot plant its condition is skipped
  // instead of failing.
  constexpr uid_t kOtherUser = 4242;
  // With no runtime folder, the object folder sits under the fresh home that each case sets.
  ScopedVariable noRuntime("XDG_RUNTIME_DIR", nullptr);
  struct Case {
    const char* what;
    std::function<bool(const std::filesystem::path& folder, const std::filesystem::path& object)> plant;
  };
  const Case cases[] = {
      {"object of another user",
       [](const auto&, const auto& object) {
         // The contents are read back after the attempts to show that nothing overwrote or removed
         // the planted file.
         pellix_test::WriteBytes(object, std::string(4096, 'x'));
         return ::chown(object.c_str(), kOtherUser, kOtherUser) == 0;
       }},
      {"object that is a link",
       [](const auto& folder, const auto& object) {
         pellix_test::WriteBytes(folder.parent_path() / "elsewhere", std::string(4096, 'x'));
         std::filesystem::create_symlink(folder.parent_path() / "elsewhere", object);
         return true;
       }},
      {"folder of another user",
       [](const auto& folder, const auto&) { return ::chown(folder.c_str(), kOtherUser, kOtherUser) == 0; }},
      {"folder open to others",
       [](const auto& folder, const auto&) { return ::chmod(folder.c_str(), 0777) == 0; }},
  };
  for (const Case& c : cases) {
    // Closed before each case points the home variable at a new temporary folder.
    platform::registry::CloseDatabase();
    pellix_test::TempDir home;
    setenv("PELLIX_HOME", home.path().c_str(), 1);
    const std::filesystem::path folder = platform::NamedObjectFolder();
    const std::filesystem::path object = platform::NamedObjectPath("PellixRunMtx");
    std::filesystem::create_directory(folder);
    // The folder starts private (owner only), so only the planted condition makes it unacceptable.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    if (!c.plant(folder, object)) {
      std::printf("skipped (needs root): %s\n", c.what);
      continue;
    }
    const std::string planted = pellix_test::ReadBytes(object);
    SetLastError(0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "PellixRunMtx"), 0) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.what;
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "PellixRunMtx"), 0) << c.what;
    EXPECT_FALSE(platform::NamedObjectExists("PellixRunMtx")) << c.what;
    // Even the sweep must leave a foreign object untouched.
    platform::RemoveStaleNamedObjects();
    EXPECT_EQ(pellix_test::ReadBytes(object), planted) << c.what;
    ::chown(folder.c_str(), geteuid(), getegid());
  }
}

// The user's runtime folder holds the objects when it is private; one that others may
// enter is passed over for the state root.
TEST_F(NamedObjects, ObjectsLiveInAPrivateRuntimeFolder) {
  pellix_test::TempDir runtime;
  ScopedVariable inRuntime("XDG_RUNTIME_DIR", runtime.path().c_str());
  // A private runtime folder is used as the parent of the object folder.
  EXPECT_EQ(platform::NamedObjectFolder().parent_path(), runtime.path());
  {
    Handle mutex(CreateMutexA(nullptr, FALSE, "PellixRunMtx"));
    EXPECT_TRUE(std::filesystem::exists(platform::NamedObjectPath("PellixRunMtx")));
  }
  // Closing the only object removes both its file and the folder, so the runtime folder is empty
  // again.
  EXPECT_TRUE(std::filesystem::is_empty(runtime.path())) << "the last object takes its folder with it";
  // Once everyone may enter the runtime folder, it is passed over and the objects move under
  // home().
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::all);
  EXPECT_EQ(platform::NamedObjectFolder().parent_path(), home());
}

TEST_F(NamedObjects, MutexHeldByALiveChildIsNotAcquired) {
  Handle ready(CreateEventA(nullptr, TRUE, FALSE, "ready"));
  Handle release(CreateEventA(nullptr, TRUE, FALSE, "release"));
  // The child holds the mutex until the release event is set, and signals ready once it owns it.
  int child = pellix_test::StartChild("hold-mutex", {"PellixRunMtx", "ready", "release"});
  ASSERT_EQ(WaitForSingleObject(ready.value, kLong), WAIT_OBJECT_0);
  Handle mutex(CreateMutexA(nullptr, FALSE, "PellixRunMtx"));
  ASSERT_NE(mutex.value, 0);
  // Creating an existing name opens that object and reports ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_TIMEOUT);
  // A bounded wait of 30 ms also times out, because the child still owns the mutex.
  EXPECT_EQ(WaitForSingleObject(mutex.value, 30), WAIT_TIMEOUT);
  SetEvent(release.value);
  EXPECT_EQ(pellix_test::WaitChild(child), 0);
  // Once the child has released the mutex and exited, this process can take it.
  EXPECT_EQ(WaitForSingleObject(mutex.value, kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex.value));
}

TEST_F(NamedObjects, MutexOfAKilledOwnerIsAcquiredAsAbandoned) {
  Handle ready(CreateEventA(nullptr, TRUE, FALSE, "ready"));
  // An empty release name: the child holds the mutex until it is killed.
  int child = pellix_test::StartChild("hold-mutex", {"InitLang_SetLangID_PX", "ready", ""});
  ASSERT_EQ(WaitForSingleObject(ready.value, kLong), WAIT_OBJECT_0);
  Handle mutex(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "InitLang_SetLangID_PX"));
  ASSERT_NE(mutex.value, 0);
  EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_TIMEOUT);
  kill(child, SIGKILL);
  EXPECT_EQ(pellix_test::WaitChild(child), 128 + SIGKILL);
  // Killing the owner hands the mutex to the next waiter as WAIT_ABANDONED, which counts as
  // acquiring it.
  EXPECT_EQ(WaitForSingleObject(mutex.value, kLong), WAIT_ABANDONED);
  // Now owned, and re-entered by the owner; the next owner finds it clean.
  EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_OBJECT_0);
  // The mutex is owned twice, by the abandoned wait and the re-entry, so two releases are needed.
  EXPECT_TRUE(ReleaseMutex(mutex.value));
  EXPECT_TRUE(ReleaseMutex(mutex.value));
  // A later wait sees a normal owner-free mutex, not an abandoned one.
  EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex.value));
}

TEST_F(NamedObjects, EventSetInOneProcessWakesAWaiterInAnother) {
  Handle stop(CreateEventA(nullptr, TRUE, FALSE, "RE4Shutdown_PELLIX"));
  Handle ready(CreateEventA(nullptr, TRUE, FALSE, "ready"));
  int child = pellix_test::StartChild("wait-event", {"RE4Shutdown_PELLIX", "ready"});
  ASSERT_EQ(WaitForSingleObject(ready.value, kLong), WAIT_OBJECT_0);
  // Setting the event in this process wakes the child's wait, so the child exits with 0.
  EXPECT_TRUE(SetEvent(stop.value));
  EXPECT_EQ(pellix_test::WaitChild(child), 0);
  // Manual reset: it stays set until reset.
  EXPECT_EQ(WaitForSingleObject(stop.value, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(stop.value));
  EXPECT_EQ(WaitForSingleObject(stop.value, 0), WAIT_TIMEOUT);
}

// A wait on several events sleeps until one is set, here by another process, and
// names the lowest one set; an auto-reset event is taken by the wait, a manual-reset
// one stays set.
TEST_F(NamedObjects, AWaitOnSeveralEventsWakesForTheOneSet) {
  // wake is unnamed and auto-reset; stop and shutdown are named and manual-reset.
  Handle wake(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  Handle stop(CreateEventA(nullptr, TRUE, FALSE, "RE4Stop"));
  Handle shutdown(CreateEventA(nullptr, TRUE, FALSE, "RE4Shutdown_PELLIX"));
  const HANDLE events[] = {wake.value, stop.value, shutdown.value};
  // With nothing set, both the immediate wait and the 20 ms wait time out.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 20), WAIT_TIMEOUT);

  int child = pellix_test::StartChild("set-and-die", {"RE4Shutdown_PELLIX"});
  // The child sets the third event, so the index returned is 2.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, kLong), WAIT_OBJECT_0 + 2);
  // Reaps the killed child once its set has been seen.
  pellix_test::WaitChild(child);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2) << "manual reset: still set";

  ASSERT_TRUE(ResetEvent(shutdown.value));
  // A thread in the same process can wake the wait too; index 0 is the auto-reset event.
  std::thread setter([&] { SetEvent(wake.value); });
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, kLong), WAIT_OBJECT_0);
  setter.join();

  SetEvent(wake.value);
  SetEvent(stop.value);
  // With wake and stop both set, the lowest index wins, and that wait takes wake.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0) << "the lowest of those set";
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1)
      << "auto reset: taken by the wait";
}

// What is not built fails clearly: waiting for all, objects other than events, no or
// too many handles.
TEST_F(NamedObjects, AWaitOnSeveralObjectsRefusesWhatItCannotDo) {
  // The event starts set, so any refusal below comes from the argument checks and not from the
  // timeout.
  Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
  const HANDLE mixed[] = {event.value, mutex.value};
  struct Case {
    const char* what;
    DWORD count;
    const HANDLE* handles;
    BOOL waitAll;
    DWORD error;
  } cases[] = {
      {"waiting for all", 1, mixed, TRUE, ERROR_NOT_SUPPORTED},
      {"a mutex", 2, mixed, FALSE, ERROR_NOT_SUPPORTED},
      {"no handle", 0, mixed, FALSE, ERROR_INVALID_PARAMETER},
      {"too many", MAXIMUM_WAIT_OBJECTS + 1, mixed, FALSE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared first so that each case reads only the error its own call set.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(NamedObjects, ObjectsOpenToAnotherProcessOfTheUserButStayPrivate) {
  // World access asked for: recorded, never applied.
  char world[] = "Everyone";
  EXPLICIT_ACCESS_A access;
  // Asks for MUTEX_ALL_ACCESS for Everyone, applied to both objects through one descriptor.
  BuildExplicitAccessWithNameA(&access, world, MUTEX_ALL_ACCESS, GRANT_ACCESS,
                               SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclA(1, &access, nullptr, &acl), ERROR_SUCCESS);
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  // Cleared so that exactly the two creates below are recorded.
  platform::ClearRecordedSecurityCalls();
  Handle mutex(CreateMutexA(&attributes, FALSE, "Shared Mutex"));
  Handle event(CreateEventA(&attributes, TRUE, FALSE, "Shared Event"));
  // The ACL is needed only during the create calls.
  LocalFree(acl);
  ASSERT_NE(mutex.value, 0);
  ASSERT_NE(event.value, 0);
  auto calls = platform::RecordedSecurityCalls();
  ASSERT_EQ(calls.size(), 2u);
  // Only the mutex record is checked. It shows the grant as asked, even though the files below
  // stay owner-only.
  EXPECT_EQ(calls[0], "CreateMutexA Shared Mutex dacl allow S-1-1-0 0x1F0001 flags 0x3");

  // Another process of the same user can still open both objects and take the mutex.
  EXPECT_EQ(pellix_test::RunChild("open-objects", {"Shared Mutex", "Shared Event"}), 0);
  const std::filesystem::path folder = platform::NamedObjectFolder();
  struct stat status {};
  ASSERT_EQ(::lstat(folder.c_str(), &status), 0) << folder;
  // Despite the world grant, the folder is owner-only (0700), each file is 0600, and the effective
  // uid owns them all.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(status.st_uid, geteuid());
  int objects = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << entry.path();
    EXPECT_EQ(status.st_uid, geteuid());
    ++objects;
  }
  EXPECT_EQ(objects, 2);
}

TEST_F(NamedObjects, ObjectsLeftByAKilledProcessStartAfresh) {
  // The child set the event and was killed, leaving its file behind.
  EXPECT_EQ(pellix_test::RunChild("set-and-die", {"RE4Stop"}), 128 + SIGKILL);
  // Leftovers of a dead process do not count as existing objects.
  EXPECT_FALSE(platform::NamedObjectExists("RE4Stop"));
  SetLastError(0);
  Handle event(CreateEventA(nullptr, TRUE, FALSE, "RE4Stop"));
  ASSERT_NE(event.value, 0);
  // Recreating the name gives a new object (ERROR_SUCCESS) that starts unset, although the child
  // had set it.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_TIMEOUT);
}

TEST_F(NamedObjects, NamesAndKinds) {
  Handle mutex(CreateMutexA(nullptr, FALSE, "Name"));
  ASSERT_NE(mutex.value, 0);
  struct Case {
    const char* what;
    std::function<HANDLE()> call;
    DWORD error;
  };
  // Each failing call returns a null handle and sets its own error.
  const Case cases[] = {
      {"event over a mutex name", [] { return CreateEventA(nullptr, TRUE, FALSE, "Name"); },
       ERROR_INVALID_HANDLE},
      {"open a missing mutex", [] { return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Missing"); },
       ERROR_FILE_NOT_FOUND},
      {"open a missing event", [] { return OpenEventA(EVENT_ALL_ACCESS, FALSE, "Missing"); },
       ERROR_FILE_NOT_FOUND},
      {"backslash in a name", [] { return CreateMutexA(nullptr, FALSE, "a\\b"); }, ERROR_BAD_PATHNAME},
      {"open without a name", [] { return OpenEventA(EVENT_ALL_ACCESS, FALSE, ""); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // Any other characters are allowed, and long names stay apart.
  std::vector<std::unique_ptr<Handle>> kept;
  for (const std::string& name :
       {std::string("with/slash and %25 signs"), std::string(250, 'L'), std::string(249, 'L') + "M"}) {
    kept.push_back(std::make_unique<Handle>(CreateMutexA(nullptr, FALSE, name.c_str())));
    ASSERT_NE(kept.back()->value, 0) << name;
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << name;  // new, not one of the others
    Handle opened(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()));
    EXPECT_NE(opened.value, 0) << name;
  }
  // A name of 261 characters is refused as a bad path name.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(261, 'L').c_str()), 0);
  EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
  // The session prefixes name the same object.
  Handle local(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Local\\Name"));
  EXPECT_NE(local.value, 0);
  // A value never returned by a create or open is rejected as an invalid handle.
  EXPECT_EQ(WaitForSingleObject(12345, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(NamedObjects, ExistingEventKeepsItsModeAndState) {
  Handle first(CreateEventA(nullptr, FALSE, TRUE, "Auto"));
  // The second create opens the existing event; its manual-reset and unset arguments are ignored.
  Handle second(CreateEventA(nullptr, TRUE, FALSE, "Auto"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Still set (the second's state is ignored) and still auto-reset (one wait takes it).
  EXPECT_EQ(WaitForSingleObject(second.value, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first.value, 0), WAIT_TIMEOUT);
}

TEST_F(NamedObjects, LastCloseRemovesTheObject) {
  // A raw handle, so the test decides exactly when the last close happens.
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, "Gone");
  EXPECT_TRUE(platform::NamedObjectExists("Gone"));
  CloseHandle(event);
  // The last close removes the object's file at once.
  EXPECT_FALSE(platform::NamedObjectExists("Gone"));
  Handle again(CreateEventA(nullptr, TRUE, FALSE, "Gone"));
  // The name now makes a new object, which is unset although the old one was set.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(again.value, 0), WAIT_TIMEOUT);
}

TEST_F(NamedObjects, MutexBelongsToTheThreadThatWaited) {
  Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));             // unnamed, owned by this thread
  EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_OBJECT_0);  // re-entry
  DWORD otherWait = 0;
  BOOL otherRelease = TRUE;
  DWORD otherError = 0;
  std::thread other([&] {
    otherWait = WaitForSingleObject(mutex.value, 0);
    // A thread that does not own the mutex cannot release it and gets ERROR_NOT_OWNER.
    otherRelease = ReleaseMutex(mutex.value);
    otherError = GetLastError();
  });
  other.join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherError, ERROR_NOT_OWNER);
  // Created owned and then re-entered, so two releases succeed and a third fails.
  EXPECT_TRUE(ReleaseMutex(mutex.value));
  EXPECT_TRUE(ReleaseMutex(mutex.value));
  EXPECT_FALSE(ReleaseMutex(mutex.value));
  // A thread that ends while owning leaves the mutex abandoned.
  std::thread([&] { otherWait = WaitForSingleObject(mutex.value, 0); }).join();
  EXPECT_EQ(otherWait, WAIT_OBJECT_0);
  // This thread picks the mutex up as abandoned because its last owner ended without releasing it.
  EXPECT_EQ(WaitForSingleObject(mutex.value, kLong), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex.value));
}

TEST_F(NamedObjects, AutoResetEventReleasesOneWaiterPerSet) {
  Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      // Only waiters that were actually woken are counted; a timed-out waiter adds nothing.
      if (WaitForSingleObject(event.value, kLong) == WAIT_OBJECT_0) ++woken;
    });
  }
  // Sets do not add up, so each waits until one waiter has taken the last; a set that
  // wakes none fails the test when the waiters give up, instead of waiting for ever.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLong);
  for (int i = 1; i <= 3; ++i) {
    SetEvent(event.value);
    while (woken < i && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    if (woken < i) {
      ADD_FAILURE() << "set " << i << " woke no waiter";
      break;
    }
  }
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, 3);
  // Three sets woke three waiters and left the event unset.
  EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_TIMEOUT);
}

TEST(CriticalSection, ReentrantForTheHolderOnly) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // The holder can enter again.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  BOOL other = TRUE;
  // Another thread is refused while the section is held.
  std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&section);
  // Two enters need two leaves before the section is free.
  LeaveCriticalSection(&section);
  std::thread([&] {
    other = TryEnterCriticalSection(&section);
    // Leaves if it entered, so the section is free when it is deleted.
    if (other) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(other);
  DeleteCriticalSection(&section);
}

// Thread body: stores the id of the thread that runs it and exits with code 42.
DWORD Twice(void* parameter) {
  auto* value = static_cast<std::atomic<DWORD>*>(parameter);
  *value = GetCurrentThreadId();
  return 42;
}

TEST(Threads, RunSuspendedUntilResumedAndReportTheirExitCode) {
  std::atomic<DWORD> ranOn{0};
  DWORD id = 0;
  Handle thread(CreateThread(nullptr, 0, &Twice, &ranOn, CREATE_SUSPENDED, &id));
  ASSERT_NE(thread.value, 0);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread.value, &code));
  // A suspended thread is still active and has not run yet.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(ranOn, 0u);
  // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
  EXPECT_EQ(ResumeThread(thread.value), 1u);
  EXPECT_EQ(WaitForSingleObject(thread.value, kLong), WAIT_OBJECT_0);
  // The body ran on the thread whose id CreateThread returned.
  EXPECT_EQ(ranOn, id);
  EXPECT_TRUE(GetExitCodeThread(thread.value, &code));
  EXPECT_EQ(code, 42u);
  // Resuming a thread that has finished returns a suspend count of 0.
  EXPECT_EQ(ResumeThread(thread.value), 0u);
}

}  // namespace

}  // namespace named_objects_test
