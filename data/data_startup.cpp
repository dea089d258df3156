/*
 * Sets up the data layer at start and tears it down: it picks the data folder and settings store,
 * reads the security values, builds the cipher objects and resource lists, then loads the identity
 * index, the experience list and, when an identity is active, its lists. The start-up checks in
 * DataStartProblem run in a fixed order and stop at the first problem. The security record lives
 * in two places, with the keys and in the settings. SecurityRecordProblem treats the copy kept
 * with the keys as the newer, and StoreSecurityRecord writes that copy first and puts the old one
 * back when the settings refuse. LoadAllData and FinalizeData change the program-wide lists only
 * while holding DataLock.
 */
#include "data/data_startup.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "data/data_globals.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "data/ignore_lists.h"
#include "data/list_notice.h"
#include "data/password_key.h"
#include "data/user_keys.h"
#include "platform/base/errors.h"
#include "platform/base/state_root.h"
#include "platform/base/text.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/inifiles.h"
#include "platform/fs/whole_files.h"
#include "platform/kernel/resources.h"
#include "support/debug_log.h"
#include "support/files_folders.h"
#include "support/program_paths.h"
#include "support/registry_access.h"

std::unique_ptr<TConfig> Config;
std::u16string ActiveIdentityNo;
std::atomic<std::int32_t> SecurityLevel{kSecurityExpiring};
std::atomic<std::int32_t> SecurityExpires{60};
std::atomic<double> UnlockTime{0};
std::string MasterCrypt;
std::atomic<bool> HasIdentities{false};
bool StandAloneData = false;
support::TCriticalSection DataLock;
std::unique_ptr<TWideCrypt> DefaultCrypt;
TResourceReader DataResourceReader = ReadDataResource;

namespace {

// Adds a trailing '/' only to a non-empty folder, so "/home/u/.config" becomes "/home/u/.config/"
// while an empty result stays empty for the caller's empty check.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Makes and loads a list only when it does not exist yet.
template <typename List>
void EnsureLoaded(std::unique_ptr<List>& list) {
  // A list that already exists is kept as it is, so a later LoadAllData for another identity does
  // not reload it; the load's result is not checked here, and a list whose load failed still
  // exists.
  if (list) return;
  list = std::make_unique<List>();
  list->LoadFromFile();
}

bool ReadNumber(const TWideCrypt& bag, std::u16string_view name, std::int32_t& value) {
  // False when the bag's value is not an integer as TryStrToInt reads it.
  return TryStrToInt(platform::WideToAnsi(bag.GetValue(name)), value);
}

bool ReadSecurityRecord(std::string_view text, TWideCrypt& record, std::int32_t& level,
                        std::int32_t& expires) {
  // All three steps must succeed, in order; on failure Record and the numbers may be partly
  // filled.
  return record.Decode(text) && ReadNumber(record, u"SECURITY_LEVEL", level) &&
         ReadNumber(record, u"SECURITY_EXPIRES", expires);
}

// Uses throwaway values: only whether the text reads as a full security record matters.
bool IsSecurityRecord(std::string_view text) {
  TWideCrypt record(true);
  std::int32_t level = 0;
  std::int32_t expires = 0;
  return ReadSecurityRecord(text, record, level, expires);
}

bool HoldsEntries(const std::string& folder) {
  std::error_code error;
  // With the error_code constructor, a missing or unreadable folder gives the end iterator, so it
  // counts as holding nothing.
  return !folder.empty() &&
         std::filesystem::directory_iterator(folder, error) != std::filesystem::directory_iterator();
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The data folder and every entry in it must be the user's own.
std::string DataFolderProblem() {
  if (DataFolder.empty()) return {};
  std::string folder = DataFolder;
  // Drops one trailing slash ("/x/PXData/" becomes "/x/PXData"); the size check keeps a bare "/".
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (std::string problem = platform::PrivatePathProblem(folder, "the data folder"); !problem.empty())
    return problem;
  std::error_code error;
  // Only the folder's direct entries are checked, and the first entry with a problem ends the
  // scan; an unreadable folder yields no entries here.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (std::string problem = platform::PrivatePathProblem(entry.path(), "the list file"); !problem.empty()) {
      return problem;
    }
  }
  return {};
}

// The settings file must be the user's own and read whole.
std::string SettingsFileProblem() {
  // Nothing to check without a settings object, outside ini mode, or before the settings file
  // exists.
  if (!Config || Config->Mode != kConfigIni || !IsExistingFile(Config->FileName)) return {};
  const std::string& path = Config->FileName;
  if (std::string problem = platform::PrivatePathProblem(path, "the settings file"); !problem.empty())
    return problem;
  // A whole read means no problem; otherwise the last error tells a file that is too large from
  // one that cannot be read.
  if (platform::ReadWholeFile(path)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_TOO_LARGE) {
    return "the settings file " + Quoted(path) + " is larger than a settings file can be (" +
           std::to_string(platform::kMaxWholeFileSize / 1024) +
           " KiB); restore it from a backup, or remove it to "
           "start with the default settings";
  }
  return "the settings file " + Quoted(path) + " cannot be read (" + SysErrorMessage(error) +
         "); make it readable for the user (chmod 600), or restore it from a backup";
}

std::string SettingsName() {
  return Config && Config->Mode == kConfigIni ? "the settings file " + Quoted(Config->FileName)
                                              : std::string("the settings store");
}

// The copy kept with the keys is written before the settings at every change: where
// the two differ, the copy is the newer.
std::string SecurityRecordProblem() {
  if (!Config || DataFolder.empty()) return {};
  std::u16string stored;
  Config->ReadString(u"SECURITY", stored);
  const std::string record = platform::WideToAnsi(stored);
  const std::string kept = KeptSecurityRecord();
  // The kept copy wins whenever it differs, including when the settings hold no record at all; a
  // successful write-back still returns no problem, with a notice.
  if (!kept.empty() && record != kept) {
    if (!Config->WriteString(u"SECURITY", platform::AnsiToWide(kept), true)) {
      return SettingsName() +
             " lost its security record, and it cannot be written back from the copy kept with "
             "the keys; make the settings writable";
    }
    ReportDataNotice(
        "security record restored",
        NoticeText("The security record (the check of the master password) was missing or changed in %s; "
                   "it was restored from the copy kept with the keys.",
                   SettingsName()));
    return {};
  }
  // A readable record found only in the settings is copied to the keys; a failed copy is only
  // logged and the start goes on.
  if (kept.empty() && IsSecurityRecord(record)) {
    if (!KeepSecurityRecord(record)) LogError("The security record could not be kept with the keys");
    return {};
  }
  // Only with nothing in either place while stored lists exist is the start refused; other cases
  // pass this check.
  if (kept.empty() && record.empty() && StoredListsExist()) {
    return SettingsName() +
           " has no security record and none is kept with the keys, but stored lists are in " +
           Quoted(DataFolder) +
           "; restore the settings from a backup (a first run would set a new master "
           "password over the stored data)";
  }
  return {};
}

// A key file of the first format has no check of its own: its keys are taken only when
// a stored list that holds records reads whole with them, or when no list holds any
// (there is nothing they could fail to read).
std::string FirstFormatKeysProblem() {
  if (!KeyFileInFirstFormat() || DataFolder.empty()) return {};
  // RecordsInFile gives a count of records, 0 for no file, -1 when the file does not read. With
  // counts {0, -1, 0, 0, 0} none is positive and one fails, so the keys are refused; with {3, -1,
  // 0, 0, 0} one list read records, so they are taken.
  std::vector<int> records;
  // Fresh list objects, not the program-wide ones, are probed; shared_ptr is used because the
  // elements of an initializer_list are const and a unique_ptr could not be copied out.
  for (const auto& list : std::initializer_list<std::shared_ptr<TDataItems>>{
           std::make_shared<TVaultItems>(), std::make_shared<THistoryItems>(),
           std::make_shared<TBookmarkItems>(), std::make_shared<TPasswordItems>()}) {
    records.push_back(list->RecordsInFile());
  }
  records.push_back(TIdentities().LinesInFile());
  if (std::any_of(records.begin(), records.end(), [](int count) { return count > 0; }) ||
      std::none_of(records.begin(), records.end(), [](int count) { return count < 0; })) {
    return {};
  }
  const std::string path = (platform::StateRoot() / kKeyFileName).string();
  return "the key file " + Quoted(path) +
         " is of the first format, which has no check, and its keys read none of the stored lists in " +
         Quoted(DataFolder) +
         "; restore the key file from a backup (new keys would not read the stored lists)";
}

}  // namespace

bool StoredListsExist() {
  // Both the current data folder and the stand-alone folder's "PXData/" are looked at, whichever
  // mode runs.
  const std::string standAlone = StandAloneFolder();
  return HoldsEntries(DataFolder) || (!standAlone.empty() && HoldsEntries(standAlone + kDataFolderName));
}

std::string DataStartProblem() {
  // The keys are checked first and the security record last; the first non-empty answer returns at
  // once, so later checks, including the record's restore, run only when the earlier ones pass.
  for (auto check : {UserKeysProblem, DataFolderProblem, SettingsFileProblem, SecurityRecordProblem}) {
    if (std::string problem = check(); !problem.empty()) return problem;
  }
  return {};
}

std::optional<std::string> ReadDataResource(const char* name) {
  // LoadResource is not called when no resource was found; the bytes are copied out of the locked
  // resource, SizeofResource of them.
  HRSRC resource = FindResourceA(platform::kProgramInstance, name, RT_RCDATA);
  HGLOBAL data = resource == 0 ? nullptr : LoadResource(platform::kProgramInstance, resource);
  if (data == nullptr) return std::nullopt;
  const char* bytes = static_cast<const char*>(LockResource(data));
  return std::string(bytes, SizeofResource(platform::kProgramInstance, resource));
}

void SetDataFolder(bool standAlone) {
  if (standAlone) {
    const std::string folder = StandAloneFolder();
    // With no stand-alone folder, DataFolder is empty, and nothing is read from or written to a
    // folder.
    DataFolder = folder.empty() ? std::string() : folder + kDataFolderName;
    Config = std::make_unique<TConfig>(kConfigIni, "");
  } else {
    const std::string appData = WithSeparator(AppDataDir());
    DataFolder = appData.empty() ? std::string() : appData + kDataFolderName;
    Config = std::make_unique<TConfig>(kConfigServer, "");
  }
}

void InitData(bool standAlone) {
  StandAloneData = standAlone;
  SetDataFolder(standAlone);
  // Without the user's keys no list may be read or written: keys made anew would not
  // read what is stored.
  if (!UserKeys()) DataFolder.clear();
  // The folder is made when missing; the result is not checked.
  if (!DataFolder.empty()) ForceDirectoriesEx(DataFolder, false);

  Config->ReadString(u"IDENTITY", ActiveIdentityNo);
  std::int32_t level = SecurityLevel;
  std::int32_t expires = SecurityExpires;
  Config->ReadIntDef(u"SECURITY_LEVEL", level);
  Config->ReadIntDef(u"SECURITY_EXPIRES", expires);
  SecurityLevel = level;
  SecurityExpires = expires;

  DefaultCrypt = std::make_unique<TWideCrypt>(true);
  CreateFixedCrypt();
  // This runs after the cipher objects are made and before any list is loaded. When it refuses the
  // keys, clearing DataFolder makes LoadAllData return false and keeps the lists from reading the
  // folder.
  if (std::string problem = FirstFormatKeysProblem(); !problem.empty()) {
    RefuseUserKeys(std::move(problem));
    DataFolder.clear();
  }
  // The resource lists are loaded whatever happened to the data folder.
  LoadDataResourceLists(DataResourceReader);

  Identities = std::make_unique<TIdentities>();
  Identities->LoadFromFile();
  Experience = std::make_unique<TExperience>();
  Experience->LoadFromFile();

  HasIdentities = Identities->Lines.Count() > 0;
  // The active identity is opened with an empty password; an empty ActiveIdentityNo makes
  // LoadAllData return false at once.
  if (HasIdentities) LoadAllData(ActiveIdentityNo, u"");
}

bool LoadAllData(std::u16string_view fileNo, std::u16string_view password) {
  // Returns before the lock is taken.
  if (fileNo.empty() || DataFolder.empty()) return false;
  std::scoped_lock hold(DataLock);
  auto identity = std::make_unique<TIdentity>(IdentityFilePath(fileNo));
  // The identity becomes active only once it loads; otherwise it is freed here and ActiveIdentity
  // stays as it was.
  bool opened = IsExistingFile(identity->FilePath) && identity->LoadFromFile(password);
  if (opened) {
    ActiveIdentity = std::move(identity);
    // The vaults first: the other lists' fill modes are checked against them.
    EnsureLoaded(VaultList);
    EnsureLoaded(HistoryList);
    EnsureLoaded(BookmarkList);
    EnsureLoaded(PasswordList);
    EnsureLoaded(IgnoreList);
    // The built-in ignore list is made only once, from the same resource reader as the start-up.
    if (!InternalIgnoreList) InternalIgnoreList = std::make_unique<TInternalIgnoreList>(DataResourceReader);
    ActiveIdentityNo = fileNo;
  }
  return opened;
}

void FinalizeData() {
  {
    std::scoped_lock hold(DataLock);
    // Freed under DataLock, which every read of these objects takes, so none is freed during such
    // a read; the cipher objects and Config are freed after the lock is released.
    ActiveIdentity.reset();
    HistoryList.reset();
    BookmarkList.reset();
    PasswordList.reset();
    VaultList.reset();
    IgnoreList.reset();
    InternalIgnoreList.reset();
    Identities.reset();
    Experience.reset();
  }
  ClearDataResourceLists();
  DefaultCrypt.reset();
  FixedCrypt.reset();
  Config.reset();
  ActiveIdentityNo.clear();
  DataFolder.clear();
  MasterCrypt.clear();
  UnlockTime = 0;
  HasIdentities = false;
  // The same defaults as the definitions at the top of the file.
  SecurityLevel = kSecurityExpiring;
  SecurityExpires = 60;
}

// The numbers are stored as decimal text, which ReadNumber parses back.
std::string SecurityRecord(std::string_view masterCrypt, std::int32_t level, std::int32_t expires) {
  TWideCrypt record(true);
  record.SetValue(u"MASTER_CRYPT", platform::AnsiToWide(std::string(masterCrypt)));
  record.SetValue(u"SECURITY_LEVEL", platform::AnsiToWide(std::to_string(level)));
  record.SetValue(u"SECURITY_EXPIRES", platform::AnsiToWide(std::to_string(expires)));
  return record.Encode();
}

std::string MakeSecurityRecord(std::u16string_view masterPassword, std::int32_t level, std::int32_t expires) {
  const std::string masterCrypt = MakePasswordCheck(masterPassword, TCheckDomain::Master);
  // An empty password check gives no record.
  if (masterCrypt.empty()) return {};
  return SecurityRecord(masterCrypt, level, expires);
}

bool StoreSecurityRecord(const std::string& record) {
  // Kept with the keys first: where the settings hold another record at the next
  // start, the copy is the newer and is written back. So a record the settings do not
  // take leaves the copy as it was: a change reported as failed never takes effect.
  const std::string previous = KeptSecurityRecord();
  if (!KeepSecurityRecord(record)) return false;
  if (!Config || !Config->WriteString(u"SECURITY", platform::AnsiToWide(record), true)) {
    LogError("the security record could not be stored in the settings");
    // Puts back the copy that was kept before, so a refused setting leaves the keys' copy as it
    // was.
    if (!KeepSecurityRecord(previous))
      LogError("the key file could not take back the former security record");
    return false;
  }
  return ApplySecurityRecord(record);
}

bool ApplySecurityRecord(std::string_view text) {
  // An empty text changes none of the values.
  if (text.empty()) return false;
  TWideCrypt record(true);
  std::int32_t level = 0;
  std::int32_t expires = 0;
  if (!ReadSecurityRecord(text, record, level, expires)) {
    // Only the level changes; MasterCrypt and SecurityExpires keep their earlier values.
    SecurityLevel = kSecurityCorrupted;
    return false;
  }
  MasterCrypt = platform::WideToAnsi(record.GetValue(u"MASTER_CRYPT"));
  SecurityLevel = level;
  SecurityExpires = expires;
  return true;
}

bool LoadSecuritySettings(bool standAlone) {
  std::string text;
  if (!standAlone) {
    std::string key = HostPluginKey;
    // Drops one trailing backslash from the key path, so "Software\Host\Plugin\" is read as
    // "Software\Host\Plugin".
    if (!key.empty() && key.back() == '\\') key.pop_back();
    RegReadString(HKEY_CURRENT_USER, key, "SECURITY", text);
  }
  // Registered with no host's store to answer, the settings went to the settings file.
  if (text.empty()) {
    // A short-lived ini settings object, separate from Config.
    TConfig settings(kConfigIni, "");
    std::u16string value;
    settings.ReadString(u"SECURITY", value);
    text = platform::WideToAnsi(value);
  }
  return ApplySecurityRecord(text);
}
