/*
 * Maps the platform's file-entry calls (attributes, deletion, moves, hard links, folders) onto
 * POSIX calls. Each call first goes through Prepare, where ShouldFail can make it fail on purpose
 * and the name is turned into a native path. Answer and FailWith leave the outcome in the last
 * error. Hidden, system and archive bits live in an extended attribute, read-only is the owner's
 * write bit, and directory and link come from stat. Deletions and renames run inside
 * WithDeleteAccess, so the sharing of open handles decides whether they may go ahead.
 */
#include "platform/fs/entries.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/fs/names.h"
#include "platform/fs/restart_list.h"

namespace {

// An extended attribute in the user namespace, holding the kept bits as decimal text.
constexpr const char* kAttributeName = "user.pellix.attributes";
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Sets the last error on success too, to ERROR_SUCCESS, and turns it into a BOOL.
BOOL Answer(DWORD error) {
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

bool ToNative(const char* name, std::string& native) { return platform::AnsiNameToNative(name, native); }
bool ToNative(const char16_t* name, std::string& native) { return platform::WideNameToNative(name, native); }

// The native name of a call's argument (8-bit or wide), unless the call is planned to
// fail.
template <typename Char>
bool Prepare(const char* operation, const Char* name, std::string& native) {
  if (platform::faults::ShouldFail(operation)) return false;
  if (!ToNative(name, native)) {
    // A null name fails as a bad parameter; a name that does not convert fails as a bad name.
    SetLastError(name == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
    return false;
  }
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

// The entry itself, or, for a name ending in a separator, what it resolves to.
bool Inspect(const std::string& native, struct stat& info) {
  // A trailing separator means the name must lead to a folder, so stat follows a link there;
  // otherwise lstat reports the link itself. Example: 'a/link/' is inspected as its target,
  // 'a/link' as the link.
  const bool throughLink = native.back() == platform::kPathDelimiter;
  if ((throughLink ? stat(native.c_str(), &info) : lstat(native.c_str(), &info)) == 0) return true;
  SetLastError(platform::NameError(errno, native));
  return false;
}

DWORD KeptAttributes(const std::string& native) {
  char text[16] = {};
  // One byte is left free so the text ends inside the zeroed buffer for strtoul. A missing
  // attribute, a file system without them, or an empty value gives 0, and bits outside
  // kKeptAttributes are dropped.
  const ssize_t size = lgetxattr(native.c_str(), kAttributeName, text, sizeof text - 1);
  if (size <= 0) return 0;
  return static_cast<DWORD>(std::strtoul(text, nullptr, 10)) & kKeptAttributes;
}

DWORD StoreKeptAttributes(const std::string& native, DWORD kept) {
  // With nothing to keep, the attribute is removed rather than stored as 0. An attribute already
  // absent (ENODATA) or a file system without attributes (ENOTSUP) still counts as success.
  if (kept == 0) {
    if (removexattr(native.c_str(), kAttributeName) != 0 && errno != ENODATA && errno != ENOTSUP) {
      return platform::ErrorFromErrno(errno);
    }
    return ERROR_SUCCESS;
  }
  const std::string text = std::to_string(kept);
  if (setxattr(native.c_str(), kAttributeName, text.data(), text.size(), 0) != 0) {
    return platform::ErrorFromErrno(errno);
  }
  return ERROR_SUCCESS;
}

// Read-only means no owner write bit. Links never count as read-only, since Linux ignores a link's
// own mode bits.
bool IsReadOnly(const struct stat& info) { return !S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }

// Without replace, RENAME_NOREPLACE makes the kernel refuse an existing target (EEXIST) in the
// same step as the rename. ENOENT goes through NameError against the target name.
DWORD Rename(const std::string& from, const std::string& to, bool replace) {
  const int result = replace ? rename(from.c_str(), to.c_str())
                             : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result == 0) return ERROR_SUCCESS;
  return errno == ENOENT ? platform::NameError(errno, to) : platform::ErrorFromErrno(errno);
}

// The folder that holds a name, made durable after a rename in it.
void SyncFolderOf(const std::string& native) {
  // A bare file name has an empty parent, so the current folder is synced instead. A folder that
  // cannot be opened is skipped without an error.
  const std::string folder = std::filesystem::path(native).parent_path().string();
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A rename or deletion that waits for the restart keeps full names: the program
// may start again from another folder.
template <typename Char>
BOOL Schedule(const std::string& from, const Char* newFileName) {
  std::string to;
  if (newFileName != nullptr && !ToNative(newFileName, to)) return FailWith(ERROR_INVALID_PARAMETER);
  std::error_code ignored;
  // An empty target is left empty rather than passed to absolute(), which would turn it into the
  // current folder. Errors from absolute() are ignored.
  const std::string fullTo = to.empty() ? to : std::filesystem::absolute(to, ignored).string();
  return platform::ScheduleAtRestart({std::filesystem::absolute(from, ignored).string(), fullTo}) ? TRUE
                                                                                                  : FALSE;
}

}  // namespace

DWORD GetFileAttributesA(const char* fileName) {
  std::string native;
  // A call made to fail or a bad name answers INVALID_FILE_ATTRIBUTES.
  if (!Prepare("GetFileAttributesA", fileName, native)) return INVALID_FILE_ATTRIBUTES;
  return platform::NativeAttributes(native);
}

// Kept bits come first, then link, directory and read-only from Inspect; an entry with no bit at
// all answers FILE_ATTRIBUTE_NORMAL. Example: a writable plain file without the attribute gives
// NORMAL, and a folder whose attribute holds 2 gives DIRECTORY | HIDDEN.
DWORD platform::NativeAttributes(const std::string& native) {
  struct stat info {};
  if (native.empty() || !Inspect(native, info)) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = KeptAttributes(native);
  if (S_ISLNK(info.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsReadOnly(info)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL SetFileAttributesA(const char* fileName, DWORD attributes) {
  std::string native;
  struct stat info {};
  if (!Prepare("SetFileAttributesA", fileName, native) || !Inspect(native, info)) return FALSE;
  // Links are refused because chmod and setxattr would follow them to their target.
  if (S_ISLNK(info.st_mode)) return FailWith(ERROR_NOT_SUPPORTED);
  // Setting read-only clears every write bit, while clearing it adds back only the owner's.
  // Example: 0664 with READONLY becomes 0444, and 0444 without it becomes 0644. chmod runs only
  // when the permission bits change.
  const mode_t mode =
      (attributes & FILE_ATTRIBUTE_READONLY) ? (info.st_mode & ~mode_t{0222}) : (info.st_mode | S_IWUSR);
  if ((mode & 07777) != (info.st_mode & 07777) && chmod(native.c_str(), mode & 07777) != 0) {
    return FailWith(platform::ErrorFromErrno(errno));
  }
  // Only the hidden, system and archive bits are stored; the mode carries READONLY, and other bits
  // are not kept.
  return Answer(StoreKeptAttributes(native, attributes & kKeptAttributes));
}

template <typename Char>
BOOL DeleteFileOf(const char* operation, const Char* fileName) {
  std::string native;
  struct stat info {};
  if (!Prepare(operation, fileName, native) || !Inspect(native, info)) return FALSE;
  // Folders and read-only files are refused with access denied before any sharing check.
  if (S_ISDIR(info.st_mode) || IsReadOnly(info)) return FailWith(ERROR_ACCESS_DENIED);
  return Answer(platform::WithDeleteAccess(
      native, [&] { return unlink(native.c_str()) == 0 ? ERROR_SUCCESS : platform::ErrorFromErrno(errno); }));
}

BOOL DeleteFileA(const char* fileName) { return DeleteFileOf("DeleteFileA", fileName); }
BOOL DeleteFileW(const char16_t* fileName) { return DeleteFileOf("DeleteFileW", fileName); }

BOOL MoveFileA(const char* existingFileName, const char* newFileName) {
  // The check here lets MoveFileA be made to fail under its own name, apart from MoveFileExA.
  if (platform::faults::ShouldFail("MoveFileA")) return FALSE;
  return MoveFileExA(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

// A file that is replaced is removed as much as the one that moves: every handle of
// either must share deletion.
template <typename Char>
BOOL MoveFileExOf(const char* operation, const Char* existingFileName, const Char* newFileName, DWORD flags) {
  std::string from;
  if (!Prepare(operation, existingFileName, from)) return FALSE;
  // A delayed move is only recorded for the next start, and its target is not checked now.
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Schedule(from, newFileName);
  std::string to;
  // A null, unconvertible or empty target is a bad parameter.
  if (newFileName == nullptr || !ToNative(newFileName, to) || to.empty())
    return FailWith(ERROR_INVALID_PARAMETER);
  struct stat info {};
  if (!Inspect(from, info)) return FALSE;
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat target {};
  // replacing holds only when replace was asked and the target exists. lstat is used, so a link
  // target is judged as the link, not as what it points to.
  const bool replacing = replace && lstat(to.c_str(), &target) == 0;
  if (replacing && (S_ISDIR(target.st_mode) || IsReadOnly(target))) return FailWith(ERROR_ACCESS_DENIED);
  // The same device and inode mean from and to name one file, as hard links or the same path.
  if (replacing && info.st_dev == target.st_dev && info.st_ino == target.st_ino) {
    // Two names of one file: rename would keep both, and guarding the file twice
    // would wait on itself. The moving name goes; the file stays under the new one.
    return Answer(platform::WithDeleteAccess(
        from, [&] { return unlink(from.c_str()) == 0 ? ERROR_SUCCESS : platform::ErrorFromErrno(errno); }));
  }
  // The source is guarded around the rename, and an existing target that is not a link is guarded
  // too, nested inside. A link target is not guarded, since renaming over it removes only the
  // link.
  const DWORD error = platform::WithDeleteAccess(from, [&] {
    if (!replacing || S_ISLNK(target.st_mode)) return Rename(from, to, replace);
    return platform::WithDeleteAccess(to, [&] { return Rename(from, to, replace); });
  });
  // Write-through syncs the target's folder so the new name is durable; the result of the sync
  // does not change the answer.
  if (error == ERROR_SUCCESS && (flags & MOVEFILE_WRITE_THROUGH)) SyncFolderOf(to);
  return Answer(error);
}

BOOL MoveFileExA(const char* existingFileName, const char* newFileName, DWORD flags) {
  return MoveFileExOf("MoveFileExA", existingFileName, newFileName, flags);
}

BOOL MoveFileExW(const char16_t* existingFileName, const char16_t* newFileName, DWORD flags) {
  return MoveFileExOf("MoveFileExW", existingFileName, newFileName, flags);
}

BOOL CreateHardLinkA(const char* fileName, const char* existingFileName,
                     SECURITY_ATTRIBUTES* /*securityAttributes*/) {
  std::string to;
  std::string from;
  if (!Prepare("CreateHardLinkA", fileName, to)) return FALSE;
  // existingFileName does not go through Prepare; a missing or empty one is a bad parameter.
  if (!ToNative(existingFileName, from) || from.empty()) return FailWith(ERROR_INVALID_PARAMETER);
  if (link(from.c_str(), to.c_str()) == 0) return Answer(ERROR_SUCCESS);
  // ENOENT is reported against the existing name through NameError; other errors map directly.
  return FailWith(errno == ENOENT ? platform::NameError(errno, from) : platform::ErrorFromErrno(errno));
}

BOOL CreateDirectoryA(const char* pathName, SECURITY_ATTRIBUTES* /*securityAttributes*/) {
  std::string native;
  if (!Prepare("CreateDirectoryA", pathName, native)) return FALSE;
  // New folders get owner-only permissions (0700). ENOENT here means a missing parent, hence path
  // not found.
  if (mkdir(native.c_str(), 0700) == 0) return Answer(ERROR_SUCCESS);
  return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::NameError(errno, native));
}

BOOL RemoveDirectoryA(const char* pathName) {
  std::string native;
  struct stat info {};
  if (!Prepare("RemoveDirectoryA", pathName, native) || !Inspect(native, info)) return FALSE;
  // A link to a folder named without a trailing separator is a link, not a folder, so it fails
  // here with ERROR_DIRECTORY.
  if (!S_ISDIR(info.st_mode)) return FailWith(ERROR_DIRECTORY);
  if (rmdir(native.c_str()) == 0) return Answer(ERROR_SUCCESS);
  // POSIX lets rmdir report a non-empty folder as EEXIST or ENOTEMPTY; both give the same error.
  return FailWith(platform::ErrorFromErrno(errno == EEXIST ? ENOTEMPTY : errno));
}
