// Where the user's state lives: $PELLIX_HOME when set (every test sets it), else
// the XDG data folder. The registry database, the data folder and the settings
// file are all found from here. Folders are made 0700.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace platform {

// The root folder, created when missing; empty when it cannot be made.
std::filesystem::path StateRoot();

// True when the root is chosen and there; nothing is made. Work done as a process
// ends asks this first, so that it never makes a root that was taken away again.
bool StateRootExists();

// Why the root cannot hold the user's state, in words for the user naming the folder;
// empty when it can: it is chosen, exists or can be made (0700), is a folder, a file
// can be made in it, and it is private to the user (PrivatePathProblem). A name the
// 8-bit code page cannot write is no problem: the root reaches the 8-bit side under an
// alias (folder_aliases.h).
std::string StateRootProblem();

// Why the file or folder at Path must not hold the user's state, as ssh judges its
// files: a symbolic link, one that belongs to another user, or one that other users
// can write (group or others); in words naming What ("the key file") and the path,
// with what the user can do about it; empty when none of these (or when nothing is
// there).
std::string PrivatePathProblem(const std::filesystem::path& path, const std::string& what);
// The same for a file already opened (without following links), from its Status.
std::string PrivateStatusProblem(const struct stat& status, const std::filesystem::path& path,
                                 const std::string& what);

// A folder under the root, created (0700) when missing; empty when it cannot be made.
std::filesystem::path StateFolder(const std::filesystem::path& relative);

}  // namespace platform
