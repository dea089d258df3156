/*
 * Maps each SpecialFolder kind to a native directory and serves the platform's
 * SHGetSpecialFolderPathA from that mapping. SpecialFolderPath first looks in a process-wide
 * override table, guarded by a mutex, that SetSpecialFolder fills or clears. If the kind is not
 * there, it falls back to UsualFolder. UsualFolder uses a named folder under the state root when
 * PELLIX_HOME is set, and otherwise the XDG variables, the user-dirs.dirs file and HOME.
 * SHGetSpecialFolderPathA maps a CSIDL to a kind, turns the path into an ANSI name, makes missing
 * folders on request, and copies the name into the caller's MAX_PATH buffer.
 */
#include "platform/fs/special_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/state_root.h"
#include "platform/base/thread_annotations.h"
#include "platform/fs/files.h"
#include "platform/fs/names.h"

namespace platform {
namespace {

// Folders set by SetSpecialFolder. A kind present here wins over the usual mapping for every
// caller in the process.
struct Overrides {
  platform::Mutex lock;
  std::map<SpecialFolder, std::filesystem::path> folders GUARDED_BY(lock);
};

Overrides& TheOverrides() {
  // Built on first use. C++ initialises a function-local static only once, even when the first
  // calls arrive at the same time.
  static Overrides overrides;
  return overrides;
}

std::filesystem::path FromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  // An unset variable and an empty variable both give an empty path, and every caller treats an
  // empty path as unknown.
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path UnderHome(const char* relative) {
  const std::filesystem::path home = FromEnvironment("HOME");
  // Without HOME the result is empty rather than a relative path that would resolve against the
  // working directory.
  return home.empty() ? home : home / relative;
}

// The name of each kind under the state root.
const char* RootName(SpecialFolder kind) {
  // kQuickLaunch, and any value not listed, falls through to the empty name, so UnderRoot would
  // give the state root itself for it.
  switch (kind) {
    case SpecialFolder::kAppData:
      return "AppData";
    case SpecialFolder::kDesktop:
      return "Desktop";
    case SpecialFolder::kStartMenu:
      return "Start Menu";
    case SpecialFolder::kPrograms:
      // Names with a slash nest under another kind: under the root, Programs lies inside Start
      // Menu.
      return "Start Menu/Programs";
    case SpecialFolder::kTemp:
      return "Temp";
    case SpecialFolder::kWindows:
      return "Windows";
    case SpecialFolder::kStartup:
      return "Autostart";
    case SpecialFolder::kQuickLaunch:
      break;  // made from application data
  }
  return "";
}

std::filesystem::path UnderRoot(SpecialFolder kind) {
  const std::filesystem::path root = StateRoot();
  return root.empty() ? root : root / RootName(kind);
}

std::filesystem::path XdgData() {
  std::filesystem::path data = FromEnvironment("XDG_DATA_HOME");
  return data.empty() ? UnderHome(".local/share") : data;
}

std::filesystem::path XdgConfig() {
  std::filesystem::path config = FromEnvironment("XDG_CONFIG_HOME");
  return config.empty() ? UnderHome(".config") : config;
}

// The value of a user-dirs.dirs line as the shell reads it: the text inside the
// double quotes, each backslash taking the character after it as it is.
std::string QuotedValue(std::string_view text) {
  std::string value;
  if (text.size() < 2 || text.front() != '"') return value;
  for (std::size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  return value;
}

// The desktop folder as xdg-user-dir names it: XDG_DESKTOP_DIR of the user's
// user-dirs.dirs (its last line, "$HOME/..." or an absolute path), else the variable
// of that name, else ~/Desktop.
std::filesystem::path UserDesktop() {
  // Every matching line overwrites value, so the last one wins. A missing file leaves the stream
  // failed, the loop never runs, and the variable and ~/Desktop fallbacks follow.
  constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
  std::string value;
  std::ifstream dirs(XdgConfig() / "user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line.compare(start, kKey.size(), kKey) == 0) {
      value = QuotedValue(std::string_view(line).substr(start + kKey.size()));
    }
  }
  constexpr std::string_view kHome = "$HOME";
  // "$HOME" must be the whole value or be followed by '/', so "$HOMEX" is not taken. "$HOME/Desk"
  // gives below "Desk" (relative_path drops the leading slash) and so HOME/Desk. "$HOME" alone
  // gives HOME itself. Without HOME, the fallbacks below are used.
  if (value.rfind(kHome, 0) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    const std::filesystem::path home = FromEnvironment("HOME");
    const std::filesystem::path below = std::filesystem::path(value.substr(kHome.size())).relative_path();
    if (!home.empty()) return below.empty() ? home : home / below;
  } else if (!value.empty() && value.front() == '/') {
    // An absolute value is taken as it stands. Any other relative value is ignored.
    return value;
  }
  std::filesystem::path desktop = FromEnvironment("XDG_DESKTOP_DIR");
  return desktop.empty() ? UnderHome("Desktop") : desktop;
}

std::filesystem::path UsualFolder(SpecialFolder kind) {
  // Quick launch goes through SpecialFolderPath, so an override of kAppData moves it too. It is
  // always a fixed subfolder of application data, whatever PELLIX_HOME says.
  if (kind == SpecialFolder::kQuickLaunch) {
    const std::filesystem::path appData = SpecialFolderPath(SpecialFolder::kAppData);
    return appData.empty() ? appData : appData / "Microsoft/Internet Explorer/Quick Launch";
  }
  // With PELLIX_HOME set, every other kind lies under the state root and the XDG variables are not
  // read.
  if (!FromEnvironment("PELLIX_HOME").empty()) return UnderRoot(kind);
  switch (kind) {
    case SpecialFolder::kAppData:
      return XdgData();
    case SpecialFolder::kDesktop:
      return UserDesktop();
    case SpecialFolder::kStartMenu:
    case SpecialFolder::kPrograms: {
      std::filesystem::path data = XdgData();
      return data.empty() ? data : data / "applications";
    }
    case SpecialFolder::kTemp: {
      std::filesystem::path temp = FromEnvironment("TMPDIR");
      return temp.empty() ? std::filesystem::path("/tmp") : temp;
    }
    case SpecialFolder::kWindows:
      return UnderRoot(kind);
    case SpecialFolder::kStartup: {
      const std::filesystem::path config = XdgConfig();
      return config.empty() ? config : config / "autostart";
    }
    case SpecialFolder::kQuickLaunch:
      break;  // made from application data above
  }
  return {};
}

std::optional<SpecialFolder> KindOf(int csidl) {
  // CSIDL_FLAG_CREATE is masked off, so a creating request maps like the plain value. All-users
  // CSIDLs map to the user's own kinds. No CSIDL here maps to kTemp or kQuickLaunch, so those can
  // be reached only through SpecialFolderPath.
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
      return SpecialFolder::kAppData;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_DESKTOPDIRECTORY:
      return SpecialFolder::kDesktop;
    case CSIDL_STARTMENU:
    case CSIDL_COMMON_STARTMENU:
      return SpecialFolder::kStartMenu;
    case CSIDL_PROGRAMS:
    case CSIDL_COMMON_PROGRAMS:
      return SpecialFolder::kPrograms;
    case CSIDL_WINDOWS:
      return SpecialFolder::kWindows;
    case CSIDL_STARTUP:
      return SpecialFolder::kStartup;
    default:
      return std::nullopt;
  }
}

bool MakeFolders(const std::filesystem::path& folder) {
  struct stat info {};
  // An existing entry succeeds only if it is a directory. Otherwise the parents are made first,
  // recursively, and the recursion stops at the root, where parent_path equals the path. EEXIST is
  // accepted, so a folder made meanwhile by another process still counts as made.
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (folder.has_parent_path() && folder.parent_path() != folder && !MakeFolders(folder.parent_path()))
    return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::filesystem::path SpecialFolderPath(SpecialFolder kind) {
  {
    Overrides& overrides = TheOverrides();
    // The lock is released when this block ends. UsualFolder, which calls SpecialFolderPath again
    // for kQuickLaunch, therefore runs without the lock held.
    const platform::MutexLock guard(overrides.lock);
    auto found = overrides.folders.find(kind);
    if (found != overrides.folders.end()) return found->second;
  }
  return UsualFolder(kind);
}

void SetSpecialFolder(SpecialFolder kind, const std::filesystem::path& folder) {
  Overrides& overrides = TheOverrides();
  const platform::MutexLock guard(overrides.lock);
  // An empty folder removes the override instead of storing an empty path, which would read as
  // unknown.
  if (folder.empty()) {
    overrides.folders.erase(kind);
  } else {
    overrides.folders[kind] = folder;
  }
}

}  // namespace platform

BOOL SHGetSpecialFolderPathA(HWND /*owner*/, char* path, int csidl, BOOL create) {
  // When the fault hook named for this call says to fail, the call returns FALSE before anything
  // else and sets no last error here.
  if (platform::faults::ShouldFail("SHGetSpecialFolderPathA")) return FALSE;
  const std::optional<platform::SpecialFolder> kind = platform::KindOf(csidl);
  if (!kind || path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::filesystem::path folder = platform::SpecialFolderPath(*kind);
  // Refused before anything is made: a folder named otherwise would be another one.
  std::string ansi;
  if (!platform::GivenFolderToAnsiName(folder.string(), ansi)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return FALSE;
  }
  struct stat info {};
  // An empty path (no home known) never counts as existing and is never created, so it ends in
  // ERROR_FILE_NOT_FOUND.
  const bool exists = !folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  // Creation is asked for either by the create argument or by the flag inside csidl.
  const bool creates = create || (csidl & CSIDL_FLAG_CREATE);
  if (!exists && (!creates || folder.empty() || !platform::MakeFolders(folder))) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // A copy count that differs from the name's length is reported as a name too long for the
  // MAX_PATH buffer.
  if (platform::CopyToBuffer(ansi, path, MAX_PATH) != ansi.size()) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  return TRUE;
}
