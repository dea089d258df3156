#include "platform/base/folder_aliases.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"

namespace platform {
namespace {

// The 8-bit form of a UTF-8 text that converts back to the same text; false otherwise.
bool ExactAnsi(std::string_view native, std::string& ansi) {
  std::string converted = Utf8ToAnsi(native);
  if (AnsiToUtf8(converted) != native) return false;
  ansi = std::move(converted);
  return true;
}

// Bytes of the UTF-8 sequence a lead byte starts; a stray byte counts as one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The alias in UTF-8: every letter without an 8-bit form becomes its bytes as "%XX".
std::string AliasOf(std::string_view native) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string alias;
  for (std::size_t at = 0; at < native.size();) {
    const std::string_view letter = native.substr(at, SequenceLength(static_cast<unsigned char>(native[at])));
    at += letter.size();
    if (std::string ansi; ExactAnsi(letter, ansi)) {
      alias += letter;
      continue;
    }
    for (const char byte : letter) {
      const auto value = static_cast<unsigned char>(byte);
      alias += {'%', kHex[value >> 4], kHex[value & 0xF]};
    }
  }
  return alias;
}

// True when Folder, or a name inside it, is Name.
bool StartsWithFolder(std::string_view name, std::string_view folder) {
  return name.starts_with(folder) && (name.size() == folder.size() || name[folder.size()] == '/');
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string OwnFolder() {
  char buffer[PATH_MAX + 1];
  const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) return {};
  const std::string file(buffer, static_cast<std::size_t>(length));
  return file.substr(0, file.rfind('/'));
}

struct Handed {
  Mutex lock;
  std::vector<std::string> folders GUARDED_BY(lock);
};

Handed& HandedFolders() {
  static Handed handed;
  return handed;
}

struct GivenFolder {
  std::string native, alias;
};

// The given folders whose names need an alias. The variables that name the state root
// and the special folders are read each time, since a test (or a starter) may point
// them elsewhere.
std::vector<GivenFolder> GivenFolders() {
  static const std::string ownFolder = OwnFolder();
  std::vector<std::string> names{ownFolder};
  for (const char* variable : {"PELLIX_HOME", "XDG_DATA_HOME", "HOME", "XDG_DESKTOP_DIR", "TMPDIR"}) {
    if (const char* value = std::getenv(variable); value && *value) names.emplace_back(value);
  }
  {
    Handed& handed = HandedFolders();
    const MutexLock guard(handed.lock);
    names.insert(names.end(), handed.folders.begin(), handed.folders.end());
  }
  std::vector<GivenFolder> given;
  for (std::string& name : names) {
    name = WithoutTrailingSlashes(std::move(name));
    std::string alias = AliasOf(name);
    if (alias != name) given.push_back({std::move(name), std::move(alias)});
  }
  return given;
}

// Name with the longest given folder at its start (its native name, or its alias when
// FromAlias) swapped for the other form; Name unchanged when none is there.
std::string SwapGivenFolder(std::string name, bool fromAlias) {
  const GivenFolder* best = nullptr;
  const std::vector<GivenFolder> given = GivenFolders();
  for (const GivenFolder& folder : given) {
    const std::string& from = fromAlias ? folder.alias : folder.native;
    if (StartsWithFolder(name, from) &&
        (!best || from.size() > (fromAlias ? best->alias : best->native).size())) {
      best = &folder;
    }
  }
  if (!best) return name;
  return fromAlias ? best->native + name.substr(best->alias.size())
                   : best->alias + name.substr(best->native.size());
}

}  // namespace

bool NativeToAnsiName(std::string_view native, std::string& ansi) {
  return ExactAnsi(native, ansi) || ExactAnsi(SwapGivenFolder(std::string(native), false), ansi);
}

bool GivenFolderToAnsiName(std::string_view folder, std::string& ansi) {
  if (ExactAnsi(folder, ansi)) return true;
  {
    Handed& handed = HandedFolders();
    const MutexLock guard(handed.lock);
    if (std::find(handed.folders.begin(), handed.folders.end(), folder) == handed.folders.end()) {
      handed.folders.emplace_back(folder);
    }
  }
  return NativeToAnsiName(folder, ansi);
}

std::string NativeOfAliases(std::string name) {
  // Every alias has a "%": most names, those of folders with no alias, need no look-up.
  return name.find('%') == std::string::npos ? name : SwapGivenFolder(std::move(name), true);
}

}  // namespace platform
