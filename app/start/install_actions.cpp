/*
 * Carries out what the installer and uninstaller ask for: shortcuts, the autostart entry, the
 * browser toolbar button and menu entries, the plug-in registry keys and the data folders, plus
 * the translator set-up. ApplyInstallerChoices reads one-shot values the installer left under the
 * machine's plug-in key and passes them to CreateShortcuts and RegisterIEButton. UninstallCleanup
 * runs a fixed list of removal steps and reports whether every part is gone. The removal helpers
 * judge success by checking afterwards that the key, file or folder no longer exists, so something
 * already absent counts as removed.
 */
#include "app/start/install_actions.h"

#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "data/config.h"
#include "data/data_startup.h"
#include "data/list_notice.h"
#include "formfill/pellix_obj.h"
#include "platform/base/text.h"
#include "platform/com/server_registration.h"
#include "platform/fs/files.h"
#include "platform/fs/paths.h"
#include "platform/fs/special_folders.h"
#include "platform/host/host_plugins.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/resources.h"
#include "platform/win/message_box.h"
#include "support/debug_log.h"
#include "support/files_folders.h"
#include "support/program_paths.h"
#include "support/registry_access.h"
#include "support/resource_files.h"
#include "support/shell.h"
#include "support/translator.h"

// Chosen once for this program's installer.
const char* const kInstallerAppId = "{B52D7A14-91C6-4F0E-8D3B-6A2E9C7F1D58}";

namespace {

constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kProgramName[] = "Pellix";

// The Start-menu group's shortcuts: the program and its window switches.
constexpr std::pair<const char*, const char*> kGroupShortcuts[] = {
    {"Pellix", ""},
    {"Browse Form Bookmarks", "/showbookmarks"},
    {"Browse Form History", "/showhistory"},
    {"Password Generator", "/showpwdgen"},
    {"Pellix Settings", "/settings"},
};

// Empty when the common Programs folder cannot be found, which makes both group functions do
// nothing.
std::string GroupFolder() {
  const std::string programs = GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS);
  return programs.empty() ? std::string() : programs + kGroupFolderName;
}

// ProgramFolder() is joined with no separator added, just as the language folders are in
// LoadLanguageSetting.
std::string IconFile() { return ProgramFolder() + kIconFileName; }

// The uninstaller's command: trimmed, one pair of surrounding quotes removed.
std::string UninstallCommand() {
  std::string command;
  // The uninstall entry is the application id plus "_is1". A missing value leaves Command empty,
  // and an all-blank value also gives empty below.
  RegReadString(HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + kInstallerAppId + "_is1", "UninstallString",
                command);
  const auto first = command.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  command = command.substr(first, command.find_last_not_of(" \t") - first + 1);
  // Quotes are removed only when both ends carry one. For example, a value of space, "x y", space
  // is trimmed and becomes x y, while a quoted path followed by arguments keeps its quotes.
  if (command.size() >= 2 && command.front() == '"' && command.back() == '"') {
    command = command.substr(1, command.size() - 2);
  }
  return command;
}

void CreateGroup() {
  const std::string folder = GroupFolder();
  // When the group folder cannot be made, the whole group is left out and the caller is not told.
  if (folder.empty() || !ForceDirectoriesEx(folder, false)) return;
  // Recorded on the model only: this system never opens a user's folder to others.
  DirSetAllowEveryone(folder);
  for (const auto& [name, switches] : kGroupShortcuts) {
    // Each entry starts this program with the listed switches under its translated name; the first
    // has no switches.
    CreateShortcut(ProgramFile(), switches, folder, 0, "", TranslateA(name));
  }
  const std::string uninstaller = UninstallCommand();
  // The uninstall shortcut is added only when the installer's command was found.
  if (!uninstaller.empty()) {
    CreateShortcut(ShortPathOf(uninstaller), "", folder, 0, "", TranslateA("Uninstall Pellix"));
  }
}

void RemoveGroup() {
  const std::string folder = GroupFolder();
  if (folder.empty() || !IsExistingDir(folder)) return;
  DirSetAllowEveryone(folder);
  DeleteDirectoryTree(folder, false);
}

// The installer's value, deleted once read; empty when it was not there.
std::string TakeInstallerValue(const char* name) {
  std::string value;
  // The value is deleted only after a successful read, so each choice is applied once; a present
  // but empty value reads the same as a missing one.
  if (!RegReadString(HKEY_LOCAL_MACHINE, kPluginKey, name, value)) return {};
  RegDeleteValue(HKEY_LOCAL_MACHINE, kPluginKey, name);
  return value;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix never matches; otherwise only its first prefix-length
  // characters are compared, without regard to case.
  return text.size() >= prefix.size() &&
         platform::CompareText(platform::AnsiToWide(text.substr(0, prefix.size())),
                               platform::AnsiToWide(prefix), true) == 0;
}

void ChangeShortcuts(bool create, int kind) {
  switch (kind) {
    case kShortcutDesktop:
    case kShortcutQuickLaunch: {
      // Desktop and Quick Launch share one shortcut call and differ only in the folder; a failed
      // creation is logged, but a failed removal is not.
      const BYTE folder = kind == kShortcutDesktop ? CSIDL_DESKTOPDIRECTORY : kQuickLaunchFolder;
      // This system has no Quick Launch bar, so that shortcut usually has no folder.
      if (create && !CreateQuickLaunchShortcut(ProgramFile(), "", folder, 0, "", kProgramName)) {
        LogMessage("shortcut not made in folder " + std::to_string(folder));
      }
      if (!create) RemoveQuickLaunchShortcut(kProgramName, folder);
      break;
    }
    case kShortcutStartMenu:
      create ? CreateGroup() : RemoveGroup();
      break;
    case kShortcutRunEntry:
      if (!SetRunEntry(create))
        LogMessage(std::string("start at log-in not ") + (create ? "set" : "removed"));
      break;
    default:
      // Any other kind is ignored.
      break;
  }
}

// Deletes a key with its subkeys; true when it is not there afterwards.
bool RemoveKey(HKEY root, const std::string& key) {
  RegDeleteKeyTree(root, key);
  return !RegKeyExists(root, key);
}

// Deletes a file; true when it is not there afterwards.
bool RemoveFile(const std::string& file) {
  ForceDeleteFileEx(file, false);
  return !IsExistingFile(file);
}

}  // namespace

std::string ShortPathOf(const std::string& path) {
  char shortPath[MAX_PATH + 1] = {};
  // GetShortPathNameA returns 0 on failure and the needed size when the buffer is too small; in
  // either case the given path is returned unchanged.
  const DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
  return length == 0 || length > MAX_PATH ? path : std::string(shortPath, length);
}

std::string IEButtonKey() {
  return std::string("SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\") +
         platform::com::GuidKeyText(CLSID_PellixObj);
}

std::string AutostartFile() {
  char folder[MAX_PATH] = {};
  // FALSE means the startup folder is not created here; when its location is unknown, the name is
  // empty.
  if (!SHGetSpecialFolderPathA(0, folder, CSIDL_STARTUP, FALSE)) return {};
  return std::string(folder) + "/" + kAutostartName + kShortcutExtension;
}

bool SetRunEntry(bool create) {
  if (create) {
    char folder[MAX_PATH] = {};
    // TRUE creates the startup folder if needed, and the entry named kAutostartName then starts
    // the program with "/startup".
    return SHGetSpecialFolderPathA(0, folder, CSIDL_STARTUP, TRUE) &&
           CreateShortcut(ProgramFile(), "/startup", folder, 0, "", kAutostartName);
  }
  const std::string file = AutostartFile();
  // Removal counts as done when the folder is unknown or the entry file is already gone; only an
  // existing entry depends on the remove call.
  return file.empty() || !IsExistingFile(file) || RemoveQuickLaunchShortcut(kAutostartName, CSIDL_STARTUP);
}

void CreateShortcuts(bool create, int kind) {
  try {
    ChangeShortcuts(create, kind);
  } catch (const std::exception& e) {
    // One shortcut that cannot be made or removed never stops the steps after it.
    LogError(std::string("shortcuts: ") + e.what());
  }
}

void RegisterIEButton(const std::string& text) {
  if (text.empty()) return;
  const std::string key = IEButtonKey();
  // The same text serves as the button text, the menu text and the tooltip.
  for (const char* name : {"ButtonText", "MenuText", "ToolTip"})
    RegWriteString(HKEY_LOCAL_MACHINE, key, name, text);
  RegWriteString(HKEY_LOCAL_MACHINE, key, "Exec", ShortPathOf(ProgramFile()));
  RegWriteString(HKEY_LOCAL_MACHINE, key, "Default Visible", "Yes");
  RegWriteString(HKEY_LOCAL_MACHINE, key, "CLSID", kExecButtonClsid);
  TFileResourceReader icon;
  // Icon and HotIcon are written only when the icon resource could be saved to IconFile();
  // otherwise the button has no icon values.
  if (icon.Open(kIconResource, "", RT_RCDATA) && icon.SaveToFile(IconFile())) {
    RegWriteString(HKEY_LOCAL_MACHINE, key, "Icon", IconFile());
    RegWriteString(HKEY_LOCAL_MACHINE, key, "HotIcon", IconFile());
  }
}

// The && stops early: while the key survives, the icon file is not deleted and false is returned.
bool UnregisterIEButton() { return RemoveKey(HKEY_LOCAL_MACHINE, IEButtonKey()) && RemoveFile(IconFile()); }

void UnregisterIEMenus() {
  HKEY key = 0;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kMenuExtKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::string> names;
  // Subkey names are collected first and deleted only after the key is closed, so deleting cannot
  // shift the indices of the enumeration.
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  for (const std::string& name : names) {
    const std::string path = std::string(kMenuExtKey) + "\\" + name;
    // The subkey's default value decides, so only entries whose target begins with the marker are
    // removed and all others stay.
    if (StartsWithNoCase(RegReadStringDef(HKEY_CURRENT_USER, path, "", ""), kMenuExtMarker)) {
      RegDeleteKeyTree(HKEY_CURRENT_USER, path);
    }
  }
}

void ApplyInstallerChoices() {
  // Only the value "1" turns a choice on; a missing or different value does nothing.
  if (TakeInstallerValue("ADD_DESKTOP") == "1") CreateShortcuts(true, kShortcutDesktop);
  if (TakeInstallerValue("ADD_QUICKLAUNCH") == "1") CreateShortcuts(true, kShortcutQuickLaunch);
  // The group is made in every case, yet ADD_STARTMENU is still taken so the value does not
  // linger.
  CreateShortcuts(true, kShortcutStartMenu);
  TakeInstallerValue("ADD_STARTMENU");
  const std::string tray = TakeInstallerValue("ADD_TRAY");
  if (tray == "1") CreateShortcuts(true, kShortcutRunEntry);
  // A "1" or "0" is copied into both of the user's settings, tray and log-in start; any other
  // value, including a missing one, leaves them unchanged.
  if (tray == "1" || tray == "0") {
    RegWriteString(HKEY_CURRENT_USER, kPluginKey, "SHOW_TRAY", tray);
    RegWriteString(HKEY_CURRENT_USER, kPluginKey, "RUN_STARTUP", tray);
  }
  if (TakeInstallerValue("ADD_IEBTN") == "1") RegisterIEButton(kProgramName);
}

bool RemoveDataFolder(const std::string& base) {
  if (base.empty()) return true;
  // For example, base "a/" gives "a/" plus kDataFolderName, and base "a" gives the same.
  const std::string folder = base + (base.back() == '/' ? "" : "/") + kDataFolderName;
  DeleteDirectoryTree(folder, false);
  return !IsExistingDir(folder);
}

bool UninstallCleanup() {
  const std::string standAlone = StandAloneFolder();
  // Each step names its part for the log and returns true when that part is gone.
  const std::pair<const char*, std::function<bool()>> steps[] = {
      {"the browser's toolbar button", [] { return UnregisterIEButton(); }},
      {"the shortcuts and the start entry",
       [] {
         for (int kind : {kShortcutDesktop, kShortcutQuickLaunch, kShortcutStartMenu, kShortcutRunEntry}) {
           CreateShortcuts(false, kind);
         }
         // This step is judged only by the autostart file; the other shortcut kinds are not
         // checked.
         return !IsExistingFile(AutostartFile());
       }},
      {"the user's settings key", [] { return RemoveKey(HKEY_CURRENT_USER, kPluginKey); }},
      {"the machine's settings key", [] { return RemoveKey(HKEY_LOCAL_MACHINE, kPluginKey); }},
      {"the data folder beside the program", [] { return RemoveDataFolder(ProgramFolder()); }},
      {"the shared data folder", [] { return RemoveDataFolder(AppDataDir()); }},
      // A stand-alone start keeps its lists and settings file in the state root.
      {"the stand-alone data folder", [&] { return RemoveDataFolder(standAlone); }},
      {"the stand-alone settings file",
       [&] { return standAlone.empty() || RemoveFile(standAlone + ConfigFileName); }},
  };
  bool clean = true;
  for (const auto& [what, step] : steps) {
    bool done = false;
    try {
      // A step that throws counts as not done, and later steps still run because clean is updated
      // only after each step.
      done = step();
    } catch (const std::exception& e) {
      LogError(std::string("uninstall: ") + what + ": " + e.what());
    }
    if (!done) LogError(std::string("uninstall: ") + what + " could not be removed");
    clean = clean && done;
  }
  return clean;
}

void LoadLanguageSetting() {
  TTranslator2& translator = Translator();
  // The same host key serves as both the user's and the machine's base.
  translator.UserKey = platform::host::kHostRegistryKey;
  translator.MachineKey = platform::host::kHostRegistryKey;
  translator.PackDir = ProgramFolder() + "Languages/";
  translator.LangDir = ProgramFolder() + "LangAct/";
  translator.Prefix = "PX";
  // The program carries no pack list of this name: only pack files in the folder count.
  translator.PackListName = "VERSION";
  // InitLang prepares the translator before LoadLanguage reads the chosen file; afterwards any
  // file skipped for its size is reported.
  translator.InitLang();
  translator.LoadLanguage();
  TellOversizedLanguageFile(translator);
}

void TellOversizedLanguageFile(const TTranslator2& translator) {
  // Nothing is shown when no language file was skipped.
  if (translator.OversizedFile.empty()) return;
  const std::u16string text = NoticeText(
      "The language file %s is larger than a language file can be, so it was not read; "
      "the program goes on in English.",
      translator.OversizedFile);
  // The same text goes to the debug log and, as a warning box with no owner window, to the user.
  LogError(platform::WideToAnsi(text));
  MessageBoxW(0, text.c_str(), Translate("Pellix - Warning").c_str(), MB_OK | MB_ICONWARNING);
}
