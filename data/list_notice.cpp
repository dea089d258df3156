#include "data/list_notice.h"

#include <atomic>
#include <mutex>
#include <set>

#include "data/data_items.h"
#include "platform/base/text.h"
#include "support/debug_log.h"
#include "support/files_folders.h"
#include "support/translator.h"

namespace {

std::atomic<TListNotice*> installed{nullptr};
std::mutex reportedLock;
std::set<std::string> reported;

}  // namespace

void InstallListNotice(TListNotice* notice) { installed = notice; }

std::u16string NoticeText(const char* text, const std::string& path) {
  std::u16string translated = Translate(text);
  if (auto at = translated.find(u"%s"); at != std::u16string::npos) {
    translated.replace(at, 2, platform::AnsiToWide(path));
  }
  return translated;
}

std::u16string UnreadableListText(const std::string& path) {
  const std::string backup = BackupFileName(path);
  std::u16string text =
      NoticeText("The list file %s could not be read. Changes to this list are not being kept.", path);
  if (IsExistingFile(backup)) {
    text += u" ";
    text += NoticeText("The copy to go back to is %s.", backup);
  }
  return text;
}

void ReportDataNotice(const std::string& key, const std::u16string& text) {
  {
    std::lock_guard<std::mutex> hold(reportedLock);
    if (!reported.insert(key).second) return;
  }
  LogError(platform::WideToAnsi(text));
  if (TListNotice* notice = installed.load()) notice->ShowListNotice(text);
}

void ReportUnreadableList(const std::string& path) { ReportDataNotice(path, UnreadableListText(path)); }

void ReportOversizedList(const std::string& path) {
  ReportDataNotice(
      path + "\n" + "too large",
      NoticeText("The list file %s would grow past the size the program can read back, so the last "
                 "change was not saved and the file keeps its earlier content. Delete entries you no "
                 "longer need from this list.",
                 path));
}
