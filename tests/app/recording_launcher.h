// A launcher for tests: it notes every window asked for and answers as told, so the
// callers' paths can be followed without windows.
#pragma once

#include <string>
#include <vector>

#include "app/window_base/dialog_launcher.h"

// Each override records a name in Opened and returns true. The exceptions answer from the public
// fields a test sets beforehand: the vault password, the close dialog, the bookmark dialog, the
// security level and the identity change.
class TRecordingLauncher : public TDialogLauncher {
 public:
  bool ShowAfterInstallWizard(HWND) override { return Note("first-run wizard"); }
  bool ShowPasswordWindow(HWND, std::shared_ptr<formfill::TInputPasswordContext>,
                          const std::u16string& p) override {
    // Keeps each displayed password in order for the caller's checks.
    Passwords.push_back(p);
    return Note("password display");
  }
  bool ShowPasswordGeneratorWindow(HWND, std::shared_ptr<formfill::TInputPasswordContext>,
                                   const std::u16string&) override {
    return Note("password generator");
  }
  bool ShowPasswordHistoryWindow(HWND) override { return Note("password history"); }
  bool ShowIdentityEditor(HWND, const std::u16string& name, bool isNew) override {
    // The note tells new from existing identities, followed by the name copied one character at a
    // time.
    return Note(std::string(isNew ? "new identity " : "identity editor ") +
                std::string(name.begin(), name.end()));
  }
  // Answers with the queued password, or "cancelled" when none is queued.
  bool AskVaultPassword(HWND, bool, const std::u16string&, std::u16string& password) override {
    // Noted before the queue is looked at, so a cancelled ask still shows up in Opened.
    Note("vault password");
    if (Typed.empty()) return false;
    // Answers are used first-in first-out, each once. A test that queues one answer sees the
    // second ask cancelled.
    password = Typed.front();
    Typed.erase(Typed.begin());
    return true;
  }
  bool ShowBookmarkBrowser(HWND) override { return Note("bookmark browser"); }
  bool ShowHistoryBrowser(HWND) override { return Note("history browser"); }
  bool ShowIgnoreList(HWND) override { return Note("ignore list"); }
  bool ShowCloseDialog() override {
    Note("close dialog");
    // Defaults to false, so closing is refused unless a test agrees.
    return CloseAgrees;
  }
  bool ShowBookmarkDialog(HWND, const TMessageItem&, TBookmarkOffer, bool unlocked,
                          const std::vector<std::u16string>& candidates, TBookmarkChoice& choice) override {
    Note(unlocked ? "bookmark form unlocked" : "bookmark form");
    Candidates = candidates;
    // The hook runs before the answer is written, letting a test change state while the dialog is
    // notionally open.
    if (BeforeBookmarkAnswer) BeforeBookmarkAnswer();
    choice = Bookmark;
    return SaveBookmark;
  }
  bool ShowRecordEditor(HWND, TFormItem&) override { return Note("record editor"); }
  bool ShowSettings(HWND, int page) override { return Note("settings " + std::to_string(page)); }
  bool ShowSecurityLevelDialog(HWND, std::int32_t& level, std::int32_t& expires) override {
    Note("security level");
    // The call always succeeds with whatever the test put in NewLevel and NewExpires.
    level = NewLevel;
    expires = NewExpires;
    return true;
  }
  bool ShowMasterPasswordDialog(HWND) override { return Note("master password"); }
  int AskIdentityChange(HWND) override {
    Note("identity change");
    return IdentityAnswer;
  }
  bool ShowHelpWindow(long topic) override { return Note("help " + std::to_string(topic)); }

  // Returns true so one-line overrides can report the window as shown.
  bool Note(const std::string& window) {
    Opened.push_back(window);
    return true;
  }

  // Names are kept in the order the windows were asked for, with repeats.
  std::vector<std::string> Opened;
  // The queue of vault-password answers taken by AskVaultPassword.
  std::vector<std::u16string> Typed;
  std::vector<std::u16string> Passwords;
  std::vector<std::u16string> Candidates;
  bool CloseAgrees = false;
  bool SaveBookmark = false;
  TBookmarkChoice Bookmark;
  std::function<void()> BeforeBookmarkAnswer;
  int IdentityAnswer = 0;
  std::int32_t NewLevel = 0;
  std::int32_t NewExpires = 0;
};
