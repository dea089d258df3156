// Names of files and folders between the native side (UTF-8) and the 8-bit side (the
// ANSI code page). A folder the platform gives the program (its state root, its own
// folder, the user's home and special folders) may have a native name with letters the
// code page lacks; it reaches the 8-bit side under an alias in which each such letter is
// written as its UTF-8 bytes in "%XX" form ("/home/пётр" is
// "/home/%D0%BF%D1%91%D1%82%D1%80"). The alias is made from the native name alone, so it
// is the same in every process of the user, and one stored in a file still names the
// folder at the next start. Names below a given folder are the program's own and 8-bit
// already; a name outside the given folders gets no alias.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The 8-bit form of a native file name, the one way a name leaves the platform as 8-bit
// text: a given folder at its start is written as its alias. False when a character has
// no 8-bit form: a name with "?" in its place would name another file.
bool NativeToAnsiName(std::string_view native, std::string& ansi);

// NativeToAnsiName for a folder the platform hands to the program, which is counted as
// given from now on. The program's own folder and the folders named by PELLIX_HOME,
// XDG_DATA_HOME, HOME, XDG_DESKTOP_DIR and TMPDIR are always given, so that their
// aliases are known at once in every process.
bool GivenFolderToAnsiName(std::string_view folder, std::string& ansi);

// The native name for a name from the 8-bit side already in UTF-8 with "/" separators: a
// given folder's alias at its start becomes the folder's native name.
std::string NativeOfAliases(std::string name);

}  // namespace platform
