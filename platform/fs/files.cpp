/*
 * Gives handles on files. CreateFileA and CreateFileW turn a Windows-style access mask, share mode
 * and disposition into an open(2) call, join the file's sharing, and wrap the descriptor in a
 * FileObject registered through platform::OpenHandle. The handle calls find that object again
 * through FileFor. Sharing lives in open-file-description locks at kLockBase, which lets
 * WithDeleteAccess refuse a deletion while an open handle denies it. Full path names are worked
 * out from the text alone, and the time helpers convert between FILETIME ticks, DOS fields and
 * timespec.
 */
#include "platform/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/file_lock.h"
#include "platform/base/text.h"
#include "platform/fs/names.h"

namespace {

// ---- sharing ----

// Each handle that reads, writes or deletes marks what it does and what it denies
// others with shared open-file-description locks on bytes far beyond any real data.
// Such locks belong to one open of the file, so they separate two handles of this
// process as well as two processes, and they vanish with the descriptor. A whole-file
// lock held only while checking and marking makes the two steps one.
constexpr off_t kLockBase = 0x7FFFFFFF00000000;
enum Right { kRead = 0, kWrite = 1, kDelete = 2, kRightCount = 3 };
// The bytes from the base: denies read, has read, denies deletion, denies write, has
// write, has deletion. In this order what a handle that shares only reading marks (most
// opens) is one run of bytes, marked with one lock.
constexpr off_t kHasOffsets[kRightCount] = {1, 4, 5};
constexpr off_t kDeniesOffsets[kRightCount] = {0, 3, 2};
constexpr off_t HasByte(int right) { return kLockBase + kHasOffsets[right]; }
constexpr off_t DeniesByte(int right) { return kLockBase + kDeniesOffsets[right]; }

struct flock OneByte(short type, off_t offset) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  return lock;
}

// Probes with a write lock, which conflicts with any read mark, so F_OFD_GETLK reports the range
// free only when no other open file description locks any byte of it. This handle's own marks
// never conflict. A failed query counts as locked, so JoinSharing then answers
// ERROR_SHARING_VIOLATION.
bool BytesAreLockedByOthers(int fd, off_t offset, off_t count) {
  struct flock lock = OneByte(F_WRLCK, offset);
  lock.l_len = count;
  return fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// Marks are shared read locks, so any number of handles can mark the same byte; F_OFD_SETLK does
// not wait.
bool MarkBytes(int fd, off_t offset, off_t count) {
  struct flock lock = OneByte(F_RDLCK, offset);
  lock.l_len = count;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Answers ERROR_SUCCESS after marking the rights of this open, or the error. When no
// other handle marks any byte (most opens), one look at all of them says so; and
// neighbouring bytes are marked with one lock.
DWORD JoinSharing(int fd, const bool (&wants)[kRightCount], DWORD shareMode) {
  const bool shares[kRightCount] = {(shareMode & FILE_SHARE_READ) != 0, (shareMode & FILE_SHARE_WRITE) != 0,
                                    (shareMode & FILE_SHARE_DELETE) != 0};
  // An open that asks for none of the three rights neither checks nor marks anything. It is never
  // refused and never stops another handle, whatever its share mode.
  if (!wants[kRead] && !wants[kWrite] && !wants[kDelete]) return ERROR_SUCCESS;
  platform::FileLock wholeFile = platform::FileLock::OnDescriptor(fd);
  std::scoped_lock hold(wholeFile);
  // One probe covers all six bytes; only when another handle marks something are the rights looked
  // at one by one.
  if (BytesAreLockedByOthers(fd, kLockBase, off_t{2} * kRightCount)) {
    for (int right = 0; right < kRightCount; ++right) {
      // Wanting a right clashes with another handle that denies it, and not sharing a right
      // clashes with another handle that has it. Example: a handle open for writing that shares
      // only reading holds bytes 2, 3 and 4. A new read open sharing only reading finds byte 0
      // free but byte 4 taken, and is refused.
      if (wants[right] && BytesAreLockedByOthers(fd, DeniesByte(right), 1)) return ERROR_SHARING_VIOLATION;
      if (!shares[right] && BytesAreLockedByOthers(fd, HasByte(right), 1)) return ERROR_SHARING_VIOLATION;
    }
  }
  bool marks[2 * kRightCount] = {};
  for (int right = 0; right < kRightCount; ++right) {
    marks[HasByte(right) - kLockBase] = wants[right];
    marks[DeniesByte(right) - kLockBase] = !shares[right];
  }
  // Locks each run of neighbouring set flags with one call; after a run, end stands on an unset
  // byte or the end, so first skips past it. For marks 0,1,1,1,0,0, one lock covers bytes 1 to 3.
  // Runs locked before a failure stay until the descriptor is closed.
  for (int first = 0; first < 2 * kRightCount;) {
    int end = first;
    while (end < 2 * kRightCount && marks[end]) ++end;
    if (end > first && !MarkBytes(fd, kLockBase + first, end - first)) return platform::ErrorFromErrno(errno);
    first = end + 1;
  }
  return ERROR_SUCCESS;
}

// ---- the file object ----

class FileObject : public platform::KernelObject {
 public:
  // Owns the descriptor from construction. canRead and canWrite hold the rights asked for at open,
  // which the handle calls check. deleteOnClose is the name to remove at the end, or empty for
  // none; it is removed before the descriptor is closed.
  FileObject(int fd, bool canRead, bool canWrite, std::string deleteOnClose)
      : fd(fd), canRead(canRead), canWrite(canWrite), deleteOnClose_(std::move(deleteOnClose)) {}
  ~FileObject() override {
    if (!deleteOnClose_.empty()) RemoveIfStillThisFile();
    close(fd);
  }
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  const int fd;
  const bool canRead;
  const bool canWrite;

 private:
  // Unlinks the name only when it still leads to this file by device and inode, so a file put
  // under that name after the open is left alone. A failed stat of either leaves the name.
  void RemoveIfStillThisFile() {
    struct stat mine {
    }, named{};
    if (fstat(fd, &mine) == 0 && stat(deleteOnClose_.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino) {
      unlink(deleteOnClose_.c_str());
    }
  }
  std::string deleteOnClose_;
};

// Closes a descriptor on the failure paths of CreateFile.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

int OpenRetryingInterrupts(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Opens the file as the disposition says; existed tells whether it was there before.
// CREATE_ALWAYS tries a new file first: what it writes is mostly new (an extraction
// removes the old file before), and then no open fails on the way. A link that leads
// nowhere is followed as any link is: the file is made where it points.
int OpenForDisposition(const std::string& path, int baseFlags, DWORD disposition, bool& existed,
                       DWORD& error) {
  const auto answer = [&](int fd, bool wasThere) {
    existed = wasThere;
    if (fd < 0) error = platform::NameError(errno, path);
    return fd;
  };
  if (disposition == CREATE_NEW) {
    existed = false;
    // O_CREAT with O_EXCL does not follow a final link, so a name that exists in any form, even as
    // a link that leads nowhere, answers ERROR_FILE_EXISTS.
    int fd = OpenRetryingInterrupts(path, baseFlags | O_CREAT | O_EXCL);
    if (fd < 0) error = errno == EEXIST ? ERROR_FILE_EXISTS : platform::NameError(errno, path);
    return fd;
  }
  const bool mayCreate = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  // OPEN_EXISTING and TRUNCATE_EXISTING make one plain open. OPEN_ALWAYS opens first and creates
  // only on ENOENT; CREATE_ALWAYS creates first and opens only on EEXIST. Every later round
  // creates first, and the loop goes on while the name keeps appearing and vanishing between the
  // two steps. Example: OPEN_ALWAYS on a missing name gets ENOENT, goes round, and the exclusive
  // create succeeds with existed false.
  for (bool createFirst = disposition == CREATE_ALWAYS;; createFirst = true) {
    if (createFirst) {
      int fd = OpenRetryingInterrupts(path, baseFlags | O_CREAT | O_EXCL);
      if (fd >= 0 || errno != EEXIST) return answer(fd, false);
    }
    int fd = OpenRetryingInterrupts(path, baseFlags);
    if (fd >= 0 || errno != ENOENT || !mayCreate) return answer(fd, true);
    // ENOENT on a name that lstat finds as a link means the link leads nowhere. The exclusive
    // create would only see EEXIST, so a plain create that follows the link makes its target.
    if (IsLink(path)) return answer(OpenRetryingInterrupts(path, baseFlags | O_CREAT), false);
    // Removed in between, or not there yet: made anew.
  }
}

HANDLE CreateFileNative(const std::string& path, DWORD access, DWORD shareMode, DWORD disposition,
                        DWORD flags, HANDLE templateFile) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & FILE_FLAG_OVERLAPPED) || templateFile != 0) return Fail(ERROR_NOT_SUPPORTED);
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  // Delete-on-close counts as asking for deletion, so the handle marks has-delete and is refused
  // while another handle denies deletion.
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) access |= DELETE;
  bool wants[kRightCount] = {
      (access & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE)) != 0,
      (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0,
      (access & (GENERIC_ALL | DELETE)) != 0};
  // Appending without any other write right opens with O_APPEND, so every write lands at the end
  // whatever the file pointer says.
  const bool appendOnly =
      (access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
  if (disposition == TRUNCATE_EXISTING && !wants[kWrite]) return Fail(ERROR_INVALID_PARAMETER);

  int baseFlags = O_CLOEXEC | O_NOCTTY | (wants[kWrite] ? O_RDWR : O_RDONLY);
  const bool noFollow = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  if (noFollow) baseFlags |= O_NOFOLLOW;
  if (appendOnly) baseFlags |= O_APPEND;
  if (flags & FILE_FLAG_WRITE_THROUGH) baseFlags |= O_DSYNC;
  bool existed = false;
  DWORD error = ERROR_SUCCESS;
  int fd = OpenForDisposition(path, baseFlags, disposition, existed, error);
  // With O_NOFOLLOW, a link as the last part of the name fails with ELOOP, which is reported as
  // ERROR_CANT_RESOLVE_FILENAME.
  if (fd < 0 && noFollow && errno == ELOOP) return Fail(ERROR_CANT_RESOLVE_FILENAME);
  if (fd < 0) return Fail(error);
  Descriptor guard(fd);
  // A file this open made is empty and no folder (an open that creates never opens a
  // folder), so only one that was there is looked at.
  struct stat info {};
  if (existed && fstat(fd, &info) != 0) return Fail(platform::ErrorFromErrno(errno));
  // For a file this open made, info stays zeroed, so it is no folder and its size reads 0.
  if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // Sharing is joined before any truncation, so a refused open leaves the contents untouched.
  error = JoinSharing(fd, wants, shareMode);
  if (error != ERROR_SUCCESS) return Fail(error);
  const bool empties = existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
  if (empties && info.st_size != 0) {
    // CREATE_ALWAYS without write access has a read-only descriptor, which ftruncate cannot
    // shorten, so the name is truncated instead. An empty file is not touched.
    const int result = wants[kWrite] ? ftruncate(fd, 0) : ::truncate(path.c_str(), 0);
    if (result != 0) return Fail(platform::ErrorFromErrno(errno));
  }
  HANDLE handle = platform::OpenHandle(
      std::make_shared<FileObject>(guard.Release(), wants[kRead], wants[kWrite],
                                   (flags & FILE_FLAG_DELETE_ON_CLOSE) ? path : std::string()));
  // On success, the last error tells whether CREATE_ALWAYS or OPEN_ALWAYS found the file already
  // there.
  const bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// The open file of a handle, unless the call is planned to fail.
std::shared_ptr<FileObject> FileFor(std::string_view operation, HANDLE handle) {
  if (platform::faults::ShouldFail(operation)) return nullptr;
  return platform::HandleObjectAs<FileObject>(handle);
}

// ---- full path names ----

std::string FullNativePath(const std::string& name) {
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    std::error_code ignored;
    // A relative name is put after the current folder. If that folder cannot be read, the error is
    // ignored and the name is taken from the root.
    path = std::filesystem::current_path(ignored).string() + "/" + path;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits on every slash, including the part after the last one. Empty parts and "." are dropped,
  // and ".." removes the part before it but never climbs above the root. Example: in /home/u,
  // "a/./b/../c/" keeps home, u, a and c, and gives /home/u/a/c/.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty() || path.back() == '/') full += "/";
  return full;
}

template <typename Char>
DWORD CopyFullPath(const std::basic_string<Char>& full, DWORD bufferLength, Char* buffer, Char** filePart) {
  if (filePart) *filePart = nullptr;
  // A buffer that is too small or null gets the length the full name needs with its terminator,
  // and nothing is copied; otherwise the length without the terminator is returned. For /home/u/a,
  // a length of 9 answers 10, and a length of 10 copies the name and answers 9.
  if (bufferLength <= full.size() || buffer == nullptr) return static_cast<DWORD>(full.size() + 1);
  std::char_traits<Char>::copy(buffer, full.c_str(), full.size() + 1);
  const std::size_t slash = full.rfind(Char('/'));
  // The full name starts with a slash, so rfind finds one; a name ending in a slash leaves
  // filePart null.
  if (filePart && slash + 1 < full.size()) *filePart = buffer + slash + 1;
  return static_cast<DWORD>(full.size());
}

}  // namespace

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES* /*security*/, DWORD creationDisposition, DWORD flagsAndAttributes,
                   HANDLE templateFile) {
  if (platform::faults::ShouldFail("CreateFileA")) return INVALID_HANDLE_VALUE;
  std::string path;
  if (!platform::AnsiNameToNative(fileName, path)) return Fail(ERROR_INVALID_PARAMETER);
  return CreateFileNative(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes,
                          templateFile);
}

HANDLE CreateFileW(const char16_t* fileName, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES* /*security*/, DWORD creationDisposition, DWORD flagsAndAttributes,
                   HANDLE templateFile) {
  if (platform::faults::ShouldFail("CreateFileW")) return INVALID_HANDLE_VALUE;
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string path;
  if (!platform::WideNameToNative(fileName, path)) return Fail(ERROR_INVALID_NAME);
  return CreateFileNative(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes,
                          templateFile);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
  if (bytesRead) *bytesRead = 0;
  auto object = FileFor("ReadFile", file);
  if (!object) return FALSE;
  if (overlapped) return FailWith(ERROR_NOT_SUPPORTED);
  if (bytesRead == nullptr || (buffer == nullptr && bytesToRead > 0))
    return FailWith(ERROR_INVALID_PARAMETER);
  if (!object->canRead) return FailWith(ERROR_ACCESS_DENIED);
  char* at = static_cast<char*>(buffer);
  // Reads until the count is met or end of file, retrying interruptions. A short count with TRUE
  // means the end was reached; after a read error, bytesRead keeps what was read before it.
  while (*bytesRead < bytesToRead) {
    ssize_t got = read(object->fd, at + *bytesRead, bytesToRead - *bytesRead);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailWith(platform::ErrorFromErrno(errno));
    if (got == 0) break;
    *bytesRead += static_cast<DWORD>(got);
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED* overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  if (platform::faults::ShouldFail("WriteFile")) return FALSE;
  auto object = FileFor("WriteFile", file);
  if (!object) return FALSE;
  if (overlapped) return FailWith(ERROR_NOT_SUPPORTED);
  if (bytesWritten == nullptr || (buffer == nullptr && bytesToWrite > 0))
    return FailWith(ERROR_INVALID_PARAMETER);
  if (!object->canWrite) return FailWith(ERROR_ACCESS_DENIED);
  const char* at = static_cast<const char*>(buffer);
  while (*bytesWritten < bytesToWrite) {
    ssize_t put = write(object->fd, at + *bytesWritten, bytesToWrite - *bytesWritten);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return FailWith(platform::ErrorFromErrno(errno));
    *bytesWritten += static_cast<DWORD>(put);
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh, DWORD moveMethod) {
  auto object = FileFor("SetFilePointer", file);
  if (!object) return INVALID_SET_FILE_POINTER;
  // Without a high part, the low distance is signed. With one, the two halves form one 64-bit
  // distance, the low half taken unsigned. Example: high 1 and low -1 give 0x1FFFFFFFF.
  std::int64_t distance = distanceToMove;
  if (distanceToMoveHigh) {
    distance = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceToMoveHigh)) << 32) |
        static_cast<std::uint32_t>(distanceToMove));
  }
  std::int64_t origin = 0;
  if (moveMethod == FILE_CURRENT) {
    origin = lseek(object->fd, 0, SEEK_CUR);
  } else if (moveMethod == FILE_END) {
    struct stat info {};
    origin = fstat(object->fd, &info) == 0 ? info.st_size : -1;
  } else if (moveMethod != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (origin < 0) {
    platform::SetLastErrorFromErrno();
    return INVALID_SET_FILE_POINTER;
  }
  // origin is never negative here, so only a positive distance can overflow; a target before the
  // start gives ERROR_NEGATIVE_SEEK.
  if ((distance > 0 && origin > INT64_MAX - distance) || origin + distance < 0) {
    SetLastError(distance > 0 ? ERROR_INVALID_PARAMETER : ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  const std::int64_t target = origin + distance;
  if (!distanceToMoveHigh && target > 0xFFFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Asking where the file stands moves nothing.
  const bool stays = moveMethod == FILE_CURRENT && distance == 0;
  if (!stays && lseek(object->fd, target, SEEK_SET) < 0) {
    platform::SetLastErrorFromErrno();
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(target >> 32);
  const DWORD low = static_cast<DWORD>(target & 0xFFFFFFFF);
  // A low half equal to the failure value is told apart from failure by a last error of
  // ERROR_SUCCESS.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) {
  auto object = FileFor("GetFileSize", file);
  if (!object) return INVALID_FILE_SIZE;
  struct stat info {};
  if (fstat(object->fd, &info) != 0) {
    platform::SetLastErrorFromErrno();
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  const DWORD low = static_cast<DWORD>(size & 0xFFFFFFFF);
  // As in SetFilePointer, a low half equal to INVALID_FILE_SIZE comes with ERROR_SUCCESS. Without
  // fileSizeHigh, only the low 32 bits come back.
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL SetEndOfFile(HANDLE file) {
  auto object = FileFor("SetEndOfFile", file);
  if (!object) return FALSE;
  if (!object->canWrite) return FailWith(ERROR_ACCESS_DENIED);
  const off_t position = lseek(object->fd, 0, SEEK_CUR);
  // The file ends at the current position: ftruncate shortens it or, past the end, lengthens it
  // with zero bytes.
  if (position < 0 || ftruncate(object->fd, position) != 0) return FailWith(platform::ErrorFromErrno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto object = FileFor("FlushFileBuffers", file);
  if (!object) return FALSE;
  if (!object->canWrite) return FailWith(ERROR_ACCESS_DENIED);
  if (fsync(object->fd) != 0) return FailWith(platform::ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer, char** filePart) {
  if (filePart) *filePart = nullptr;
  if (platform::faults::ShouldFail("GetFullPathNameA")) return 0;
  std::string path;
  if (!platform::AnsiNameToNative(fileName, path) || path.empty()) return FailWith(ERROR_INVALID_NAME);
  std::string full;
  if (!platform::NativeToAnsiName(FullNativePath(path), full)) return FailWith(ERROR_NO_UNICODE_TRANSLATION);
  return CopyFullPath(full, bufferLength, buffer, filePart);
}

DWORD GetFullPathNameW(const char16_t* fileName, DWORD bufferLength, char16_t* buffer, char16_t** filePart) {
  if (filePart) *filePart = nullptr;
  if (platform::faults::ShouldFail("GetFullPathNameW")) return 0;
  std::string path;
  if (!platform::WideNameToNative(fileName, path) || path.empty()) return FailWith(ERROR_INVALID_NAME);
  return CopyFullPath(platform::Utf8ToWide(FullNativePath(path)), bufferLength, buffer, filePart);
}

namespace platform {

// Every open handle of the file must share deletion. The whole-file lock stays held
// while the action runs, so that no handle can join between the check and the action.
// It is let go of by closing the descriptor, on every path, rather than unlocked first.
DWORD WithDeleteAccess(const std::string& native, const std::function<DWORD()>& action) {
  // O_NOFOLLOW keeps a link from being opened through, and O_NONBLOCK keeps the open of a FIFO
  // from waiting for a writer.
  int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return action();  // a link or an unreadable entry takes no part in sharing
  Descriptor descriptor(fd);
  // Only the denies-deletion byte counts, so a handle that merely reads, writes or has deletion
  // does not stop the action.
  FileLock::OnDescriptor(fd).lock();
  return BytesAreLockedByOthers(fd, DeniesByte(kDelete), 1) ? ERROR_SHARING_VIOLATION : action();
}

}  // namespace platform

// ---- file times ----

namespace {

// FILETIME counts 100-nanosecond ticks, ten million a second; kSecondsFrom1601To1970 shifts
// between its epoch and the Unix one.
constexpr std::int64_t kFileTimePerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

std::int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<std::int64_t>((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME FileTimeOf(std::int64_t value) {
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(std::uint64_t(value) >> 32)};
}

timespec TimespecOf(const FILETIME* time) {
  timespec spec{};
  if (time == nullptr) {
    // A null time becomes UTIME_OMIT, which futimens takes as leaving that time as it is.
    spec.tv_nsec = UTIME_OMIT;
    return spec;
  }
  std::int64_t value = FileTimeValue(*time);
  // Whole seconds shift to the Unix epoch, and the remaining ticks become nanoseconds. Example:
  // 116444736000000005 ticks give tv_sec 0 and tv_nsec 500.
  spec.tv_sec = static_cast<time_t>(value / kFileTimePerSecond - kSecondsFrom1601To1970);
  spec.tv_nsec = static_cast<long>(value % kFileTimePerSecond) * 100;
  return spec;
}

}  // namespace

BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* fileTime) {
  // The date packs the day in bits 0 to 4, the month in bits 5 to 8 and the years after 1980 in
  // bits 9 to 15. The time packs half the seconds in bits 0 to 4, minutes in bits 5 to 10 and the
  // hour in bits 11 to 15. Example: fatTime 0x6BCF gives 13, 30 and 30 seconds.
  int day = fatDate & 0x1F, month = (fatDate >> 5) & 0x0F, year = 1980 + (fatDate >> 9);
  int second = (fatTime & 0x1F) * 2, minute = (fatTime >> 5) & 0x3F, hour = fatTime >> 11;
  if (fileTime == nullptr || day == 0 || month == 0 || month > 12 || hour > 23 || minute > 59 ||
      second > 59) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  struct tm parts {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  time_t seconds = timegm(&parts);
  if (parts.tm_mday != day) return FailWith(ERROR_INVALID_PARAMETER);  // such as the 31st of April
  *fileTime = FileTimeOf((std::int64_t(seconds) + kSecondsFrom1601To1970) * kFileTimePerSecond);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  if (localFileTime == nullptr || fileTime == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  // The local ticks are split into fields by gmtime_r, which shifts nothing. mktime then reads
  // those fields as local time, with tm_isdst -1 letting it work out daylight saving. The ticks
  // below a second are carried over unchanged.
  std::int64_t value = FileTimeValue(*localFileTime);
  time_t wall = static_cast<time_t>(value / kFileTimePerSecond - kSecondsFrom1601To1970);
  struct tm parts {};
  if (gmtime_r(&wall, &parts) == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  parts.tm_isdst = -1;
  time_t universal = mktime(&parts);
  *fileTime = FileTimeOf((std::int64_t(universal) + kSecondsFrom1601To1970) * kFileTimePerSecond +
                         value % kFileTimePerSecond);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* /*creationTime*/, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
  auto object = FileFor("SetFileTime", file);
  if (!object) return FALSE;
  const timespec times[2] = {TimespecOf(lastAccessTime), TimespecOf(lastWriteTime)};
  if (futimens(object->fd, times) != 0) return FailWith(platform::ErrorFromErrno(errno));
  return TRUE;
}
