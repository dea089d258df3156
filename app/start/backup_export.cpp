/*
 * Writes the readable password backup. RunBackup asks the user, then prepares the data folder, the
 * security settings and the two global cipher objects, and calls ExportBackupText.
 * ExportBackupText unlocks through the security gate, reloads both lists from their files, has
 * BuildBackupLines turn them into text lines and saves those on the desktop. DefaultCrypt and
 * FixedCrypt live only for the length of that export. Every failure ends in Fail, which returns
 * exit code 1, while success prints the written path on standard output.
 */
#include "app/start/backup_export.h"

#include <cstdio>
#include <exception>

#include "app/start/install_actions.h"
#include "app/start/start_up.h"
#include "data/app_services.h"
#include "data/data_globals.h"
#include "data/data_startup.h"
#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/classlib/date_text.h"
#include "platform/classlib/forms.h"
#include "platform/com/class_table.h"
#include "platform/win/message_box.h"
#include "support/debug_log.h"
#include "support/files_folders.h"
#include "support/translator.h"

namespace {

// True as soon as any one of the item's fields is marked generated; an item with no fields gives
// false.
bool HasGeneratedField(const TFormItem& item) {
  for (int i = 0; i < item.FieldCount(); ++i) {
    if (item.GetField(i)->Generated) return true;
  }
  return false;
}

// An indented, translated label, so value lines sit under their record's caption; for example
// "Date" gives two spaces, the translation and ": ".
std::u16string Label(const char* name) { return u"  " + Translate(name) + u": "; }

template <typename List>
bool LoadFresh(List& list, const char* what, std::string& error) {
  // Reads the list from its file; on failure it names the list in Error, as in "the bookmark list
  // could not be read".
  if (list.LoadFromFile()) return true;
  error = std::string("the ") + what + " list could not be read";
  return false;
}

// The reason goes both to the debug log and to standard error, and the returned 1 becomes the
// process's exit code.
int Fail(const std::string& reason) {
  LogError("backup: " + reason);
  std::fprintf(stderr, "pellix backup: %s; nothing was written.\n", reason.c_str());
  return 1;
}

}  // namespace

void BuildBackupLines(const TBookmarkItems& bookmarks, const TPasswordItems& passwords,
                      TUniStringList& lines) {
  lines.Add(Translate("Bookmarks"));
  lines.Add(u"");
  for (int i = 0; i < bookmarks.Count(); ++i) {
    TFormItem& item = *bookmarks.Form(i);
    // Fields are decoded on first use, so an item not yet decoded is not skipped for seeming to
    // lack generated fields. Once a bookmark has at least one generated field, all of its fields
    // are written.
    if (item.Marked) continue;
    if (!item.HasFields()) item.DecodeFields();
    if (!HasGeneratedField(item)) continue;
    lines.Add(item.Caption());
    lines.Add(item.URL());
    for (int f = 0; f < item.FieldCount(); ++f) {
      const TFormListItem& field = *item.GetField(f);
      lines.Add(u"  " + field.Name + u": " + field.Value);
    }
    lines.Add(u"");
  }
  // Two more blank lines separate the sections; with the blank line that ends the last bookmark,
  // that makes three.
  lines.Add(u"");
  lines.Add(u"");
  lines.Add(Translate("Password History"));
  lines.Add(u"");
  for (int i = 0; i < passwords.Count(); ++i) {
    const TPasswordItem& item = *passwords.Password(i);
    if (item.Marked) continue;
    lines.Add(item.Caption());
    lines.Add(Label("Date") + DateTimeToStr(item.Date));
    lines.Add(Label("Password") + item.GetPassword());
    lines.Add(u"  URL: " + item.URL());
    lines.Add(u"");
  }
}

std::string ExportBackupText(HWND owner, TSecurityGate& gate, std::string& error) {
  // The unlock comes first: when it fails, no list is read and no file is written.
  if (!gate.CheckUnlock(owner, false, true)) {
    error = "the master password was not given or did not match";
    return {};
  }
  // Lists that fail to load would give a backup that silently lacks records.
  TBookmarkItems bookmarks;
  TPasswordItems passwords;
  if (!LoadFresh(bookmarks, "bookmark", error) || !LoadFresh(passwords, "password", error)) return {};
  TUniStringList lines;
  BuildBackupLines(bookmarks, passwords, lines);
  const std::string& folder = DesktopDir();
  if (folder.empty() || !ForceDirectoriesEx(folder, false)) {
    error = "there is no desktop folder to write to";
    return {};
  }
  std::string path = folder + kBackupFileName;
  try {
    // A save that throws leaves the exception's text in Error; the notice below appears only once
    // the file is saved.
    lines.SaveToFile(platform::AnsiToWide(path));
  } catch (const std::exception& e) {
    error = e.what();
    return {};
  }
  const std::u16string report =
      Translate("Your Passwords were saved to:") + u" " + platform::AnsiToWide(path);
  MessageBoxW(owner, report.c_str(), Translate("Pellix - Backup").c_str(), MB_OK | MB_ICONINFORMATION);
  return path;
}

int RunBackup(TDialogLauncher& launcher) {
  // COM and the language are set up first, so every Translate call below, the question included,
  // uses the chosen language.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  LoadLanguageSetting();
  // Runs the modal loop of the password prompt.
  TApplication application(nullptr);
  // Stand-alone means this program is not the registered COM server; the same flag picks the data
  // folder and the security settings below.
  const bool standAlone = !IsComServerRegistered();
  StandaloneMode = standAlone;
  const int answer = MessageBoxW(0, Translate("Do you want to backup your passwords?").c_str(),
                                 Translate("Pellix - Backup").c_str(), MB_YESNO | MB_ICONQUESTION);
  // MessageBoxW returns 0 when the question could not be shown; ERROR_NOT_SUPPORTED is reported as
  // having neither a screen nor a terminal.
  if (answer == 0) {
    return Fail(GetLastError() == ERROR_NOT_SUPPORTED
                    ? "the question cannot be asked (no screen, and standard input is no terminal)"
                    : "the question was not answered");
  }
  // Any answer but Yes ends quietly with exit code 0.
  if (answer != IDYES) return 0;
  SetDataFolder(standAlone);
  if (DataFolder.empty()) return Fail("there is no data folder");
  LoadSecuritySettings(standAlone);
  // Both cipher objects must exist before the export reads passwords. They are dropped right after
  // it, whether it worked or not, before the result is reported.
  DefaultCrypt = std::make_unique<TWideCrypt>(true);
  CreateFixedCrypt();
  TSecurityGate gate(launcher);
  std::string error;
  const std::string path = ExportBackupText(0, gate, error);
  DefaultCrypt.reset();
  FixedCrypt.reset();
  if (path.empty()) return Fail(error);
  std::fprintf(stdout, "%s\n", path.c_str());
  return 0;
}
