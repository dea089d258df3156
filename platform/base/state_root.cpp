/*
 * Chooses the state root from PELLIX_HOME, then XDG_DATA_HOME/pellix, then
 * HOME/.local/share/pellix, reading the environment on every call. StateRoot and StateFolder
 * create missing folders with mode 0700, parents first, while StateRootExists only looks.
 * StateRootProblem runs its checks in order and returns the first failure as a sentence for the
 * user: a non-folder on the path, a failed create, a failed test file, then PrivatePathProblem's
 * link, owner and write-permission checks. An empty string means no problem.
 */
#include "platform/base/state_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/base/errors.h"

namespace platform {
namespace {

std::filesystem::path ChooseRoot() {
  // An empty value counts as unset, so the next variable is tried.
  if (const char* home = std::getenv("PELLIX_HOME"); home && *home) return home;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::filesystem::path(data) / "pellix";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "pellix";
  }
  // Empty when none of the three is set; every caller treats an empty path as failure.
  return {};
}

bool MakePrivateFolders(const std::filesystem::path& path) {
  std::error_code error;
  // An existing folder is accepted as it is; its mode is not changed to 0700.
  if (std::filesystem::is_directory(path, error)) return true;
  // Makes the parents first. The recursion stops at a folder that already exists, at the
  // filesystem root (whose parent is itself), or at a relative path with no parent left.
  if (path.has_parent_path() && path.parent_path() != path && !MakePrivateFolders(path.parent_path())) {
    return false;
  }
  // EEXIST is not a failure here: the final is_directory check decides, so a folder that appeared
  // meanwhile passes and a file of that name fails.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::filesystem::path StateRoot() {
  std::filesystem::path root = ChooseRoot();
  if (root.empty() || !MakePrivateFolders(root)) return {};
  return root;
}

bool StateRootExists() {
  const std::filesystem::path root = ChooseRoot();
  std::error_code error;
  return !root.empty() && std::filesystem::is_directory(root, error);
}

std::string StateRootProblem() {
  const std::filesystem::path root = ChooseRoot();
  if (root.empty()) {
    return "there is no state folder: none of PELLIX_HOME, XDG_DATA_HOME and HOME is set; set HOME to the "
           "user's home folder";
  }
  const std::string named = "the state folder \"" + root.string() + "\"";
  std::error_code error;
  // Walks from the root up to the filesystem root: for "/h/u/.local/share/pellix" it checks that
  // path, then "/h/u/.local/share", and so on up to "/". It reports the first existing part that
  // is not a folder.
  for (std::filesystem::path part = root; !part.empty(); part = part.parent_path()) {
    if (std::filesystem::exists(part, error) && !std::filesystem::is_directory(part, error)) {
      return named + " cannot be made: \"" + part.string() +
             "\" is not a folder; move it away, or set PELLIX_HOME to a folder of the user's own";
    }
    // The parent of "/" is "/" itself, so the walk stops there instead of looping.
    if (part == part.parent_path()) break;
  }
  // Cleared so that the text below reports the error from this attempt, not one left over from an
  // earlier call.
  errno = 0;
  if (!MakePrivateFolders(root)) {
    return named + " cannot be made (" + ErrnoText(errno) +
           "); make its parent folder the user's, or set PELLIX_HOME to a folder of the user's own";
  }
  // mkstemp replaces the six X's with a unique suffix and creates the file, which proves a file
  // can be made here. The probe is closed and removed at once.
  std::string probe = (root / ".pellix-write-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0)
    return named + " is not writable (" + ErrnoText(errno) + "); chmod 700 \"" + root.string() + "\"";
  ::close(fd);
  ::unlink(probe.c_str());
  // The root may be reached through a link of the user's (a folder kept on another
  // disk): the folder it leads to is judged.
  const std::filesystem::path folder = std::filesystem::canonical(root, error);
  // If the path cannot be resolved, the root as named is judged instead.
  return PrivatePathProblem(error ? root : folder, "the state folder");
}

std::string PrivatePathProblem(const std::filesystem::path& path, const std::string& what) {
  struct stat status {};
  // A path that cannot be examined (nothing there, for one) counts as no problem.
  if (::lstat(path.c_str(), &status) != 0) return {};
  if (S_ISLNK(status.st_mode)) {
    return what + " \"" + path.string() +
           "\" is a symbolic link; the program's state is never reached through one: put what it leads to in "
           "its place once it is known to be the user's";
  }
  return PrivateStatusProblem(status, path, what);
}

std::string PrivateStatusProblem(const struct stat& status, const std::filesystem::path& path,
                                 const std::string& what) {
  const std::string named = what + " \"" + path.string() + "\"";
  // Compared with the effective user id, the one whose files the process creates.
  if (status.st_uid != ::geteuid()) {
    return named + " belongs to another user (uid " + std::to_string(status.st_uid) +
           "); the program keeps only the user's own state: if it is the user's, give it back (sudo chown -R "
           "$USER \"" +
           path.string() + "\"), else set PELLIX_HOME to a folder of the user's own";
  }
  // Only the group and other write bits count; read access by others is allowed.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return named + " can be written by other users; make it the user's own (chmod go-w \"" + path.string() +
           "\") once its content is known to be the user's";
  }
  return {};
}

std::filesystem::path StateFolder(const std::filesystem::path& relative) {
  std::filesystem::path root = StateRoot();
  if (root.empty()) return {};
  std::filesystem::path folder = root / relative;
  // The relative part may span several levels; each missing one is made 0700.
  return MakePrivateFolders(folder) ? folder : std::filesystem::path();
}

}  // namespace platform
