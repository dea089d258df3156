// Telling the user about the stored data: a list that could not be read (it is never
// saved over the file it could not read, so changes to it are not kept; the user hears
// so with the backup to go back to), a save refused, a setting restored. Each notice
// is heard once per run. The application shell installs the receiver at start-up;
// until then only the debug log hears of it.
#pragma once

#include <string>

class TListNotice {
 public:
  virtual ~TListNotice() = default;
  // Shows Text to the user; called on the thread that loaded the list.
  virtual void ShowListNotice(const std::u16string& text) = 0;
};

// Not owned; the installer keeps it alive until it installs another or nullptr.
void InstallListNotice(TListNotice* notice);

// Logs Text and tells the user, once per Key.
void ReportDataNotice(const std::string& key, const std::u16string& text);

// Logs the unreadable list file at Path and tells the user, once per path.
void ReportUnreadableList(const std::string& path);

// Logs and tells that a save of the list file at Path was refused because the file
// would be larger than a load takes; once per path.
void ReportOversizedList(const std::string& path);

// The notice's text for the list file at Path (its backup named when there is one).
std::u16string UnreadableListText(const std::string& path);

// The translated Text with its "%s" replaced by Path.
std::u16string NoticeText(const char* text, const std::string& path);
