/*
 * Sends notices about stored data to the debug log and to one installed receiver, each at most
 * once per key in a run. A mutex-guarded set of keys decides whether a key is new.
 * ReportDataNotice and AskDataQuestion check it before logging, so a repeat produces neither a log
 * line nor a message. Texts are made by translating an English pattern and putting a path into its
 * first "%s".
 */
#include "data/list_notice.h"

#include <atomic>
#include <set>

#include "data/data_items.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "support/debug_log.h"
#include "support/files_folders.h"
#include "support/translator.h"

namespace {

// Atomic so that installing a receiver and reading it may happen on different threads.
std::atomic<TListNotice*> installedNotice{nullptr};
platform::Mutex reportedLock;
std::set<std::string> reported GUARDED_BY(reportedLock);

}  // namespace

void InstallListNotice(TListNotice* notice) { installedNotice = notice; }

std::u16string NoticeText(const char* text, const std::string& path) {
  std::u16string translated = Translate(text);
  // Only the first "%s" is replaced. A translation without one is returned unchanged.
  if (auto at = translated.find(u"%s"); at != std::u16string::npos) {
    translated.replace(at, 2, platform::AnsiToWide(path));
  }
  return translated;
}

namespace {

std::u16string UnreadableListText(const std::string& path) {
  return NoticeText("The list file %s could not be read. Changes to this list are not being kept.", path);
}

}  // namespace

namespace {

// True the first time Key is told or asked in this run.
bool FirstTime(const std::string& key) {
  const platform::MutexLock hold(reportedLock);
  // insert reports true in second only when the key was not yet in the set.
  return reported.insert(key).second;
}

}  // namespace

void ReportDataNotice(const std::string& key, const std::u16string& text) {
  if (!FirstTime(key)) return;
  LogError(platform::WideToAnsi(text));
  if (TListNotice* notice = installedNotice.load()) notice->ShowListNotice(text);
}

bool AskDataQuestion(const std::string& key, const std::u16string& text) {
  if (!FirstTime(key)) return false;
  LogError(platform::WideToAnsi(text));
  TListNotice* notice = installedNotice.load();
  // With no receiver the answer is no, so things stay as they are.
  const bool yes = notice != nullptr && notice->AskListQuestion(text);
  LogMessage(yes ? "answered yes" : "answered no");
  return yes;
}

void ReportUnreadableList(const std::string& path, TBackupState backup) {
  std::u16string text = UnreadableListText(path);
  const std::string copy = BackupFileName(path);
  // TBackupState::None adds no sentence about a backup.
  if (backup == TBackupState::Unreadable) {
    text += u" " + NoticeText("Its backup copy %s cannot be read either.", copy);
  } else if (backup == TBackupState::NotRestored) {
    text += u" " + NoticeText("Its backup copy %s could not be put in its place.", copy);
  }
  ReportDataNotice(path, text);
}

bool AskRestoreBackup(const std::string& path, const std::string& aside) {
  // The key adds "\nrestore" to the path, so this question and the unreadable notice for the same
  // path are each given once, separately.
  return AskDataQuestion(path + "\nrestore",
                         UnreadableListText(path) + u" " +
                             NoticeText("Restore the backup copy %s?", BackupFileName(path)) + u" " +
                             NoticeText("The damaged file is then kept as %s.", aside));
}

void ReportOversizedList(const std::string& path) {
  // Keyed apart from the path alone, so an oversize notice is still told after an unreadable
  // notice for the same file.
  ReportDataNotice(
      path + "\n" + "too large",
      NoticeText("The list file %s would grow past the size the program can read back, so the last "
                 "change was not saved and the file keeps its earlier content. Delete entries you no "
                 "longer need from this list.",
                 path));
}
