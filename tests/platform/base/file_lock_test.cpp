/*
 * Tests FileLock, a file lock that works with the standard lock guards. While it is held, a second
 * FileLock on the same path cannot take it, and it is given back when the guard's scope ends
 * normally or by an exception. Locking through a caller's descriptor and a lock with no file
 * behind it are covered too.
 */
#include "platform/base/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

#include "common/test_env.h"

namespace file_lock_test {

namespace {

using platform::FileLock;

// A lock taken through another open of the same file, as another process would.
bool OtherOpenCanLock(const std::filesystem::path& path) {
  FileLock other(path);
  // try_to_lock makes the check return at once instead of waiting for the holder.
  std::unique_lock hold(other, std::try_to_lock);
  return hold.owns_lock();
}

TEST(FileLock, HeldForTheScopeAndReleasedOnEveryExit) {
  pellix_test::TempDir dir;
  const auto path = dir / "table.lock";
  {
    FileLock lock(path);
    ASSERT_TRUE(lock.Usable());
    std::scoped_lock hold(lock);
    EXPECT_FALSE(OtherOpenCanLock(path));
  }
  EXPECT_TRUE(OtherOpenCanLock(path));
  // The lock taken inside the throwing block must be released during unwinding, as the check after
  // it shows.
  EXPECT_THROW(
      {
        FileLock lock(path);
        std::scoped_lock hold(lock);
        throw std::runtime_error("cut short");
      },
      std::runtime_error);
  EXPECT_TRUE(OtherOpenCanLock(path));
}

TEST(FileLock, OnADescriptorLocksThatFileAndLeavesTheDescriptorOpen) {
  pellix_test::TempDir dir;
  const auto path = dir / "data";
  pellix_test::WriteBytes(path, "x");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    FileLock lock = FileLock::OnDescriptor(fd);
    std::scoped_lock hold(lock);
    EXPECT_FALSE(OtherOpenCanLock(path));
  }
  EXPECT_TRUE(OtherOpenCanLock(path));
  // FD_CLOEXEC still set shows the descriptor stayed open after the lock was destroyed.
  EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);  // still the caller's
  close(fd);
}

TEST(FileLock, WithoutAFileItIsNotUsable) {
  pellix_test::TempDir dir;
  for (const std::filesystem::path& path : {std::filesystem::path(), dir / "missing-folder" / "x.lock"}) {
    FileLock lock(path);
    EXPECT_FALSE(lock.Usable()) << path;
    // With no file there is nothing to contend for, so taking the lock succeeds. The unlock pairs
    // with it.
    EXPECT_TRUE(lock.try_lock()) << path;  // nothing to wait for
    lock.unlock();
  }
}

}  // namespace

}  // namespace file_lock_test
