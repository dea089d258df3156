// Telling the user about the stored data: a list that could not be read (it is never
// saved over the file it could not read, so changes to it are not kept; the user hears
// so with the backup to go back to, or is asked whether to restore a backup that
// reads whole), a save refused, a setting restored. Each notice is heard once per run. The application shell
// installs the receiver at start-up; until then only the debug log hears of it.
#pragma once

#include <string>

class TListNotice {
 public:
  virtual ~TListNotice() = default;
  // Shows Text to the user; called on the thread that loaded the list.
  virtual void ShowListNotice(const std::u16string& text) = 0;
  // Asks Text as a yes/no question; true for yes. A receiver that cannot ask answers
  // no, which keeps things as they are.
  virtual bool AskListQuestion(const std::u16string& text) = 0;
};

// Not owned; the installer keeps it alive until it installs another or nullptr.
void InstallListNotice(TListNotice* notice);

// Logs Text and tells the user, once per Key.
void ReportDataNotice(const std::string& key, const std::u16string& text);

// Logs the unreadable list file at Path and tells the user, once per path; Backup
// tells of its backup: none, one that cannot be read either, or one that reads whole
// and was not put in its place.
enum class TBackupState { None, Unreadable, NotRestored };
void ReportUnreadableList(const std::string& path, TBackupState backup);

// Asks once per path whether the backup, which reads whole, is to replace the
// unreadable list file at Path, the damaged file being kept as Aside.
bool AskRestoreBackup(const std::string& path, const std::string& aside);

// Logs Text and asks it once per Key: true when the user answered yes. A key asked or
// told before, or no receiver, answers no.
bool AskDataQuestion(const std::string& key, const std::u16string& text);

// Logs and tells that a save of the list file at Path was refused because the file
// would be larger than a load takes; once per path.
void ReportOversizedList(const std::string& path);

// The translated Text with its "%s" replaced by Path.
std::u16string NoticeText(const char* text, const std::string& path);
