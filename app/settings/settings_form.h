// The program's own settings window, shown where the host's settings window cannot show
// the settings pages (no Chromium to show them in). It stands in for the host
// toolbar's settings window and shows the plug-in's four settings pages ("Pellix",
// "Filling Forms", "Bookmarks && History", "Identity") as tabs. Each setting a person may change shows its
// stored value; OK writes the changed ones through the settings object and asks the main window to read its
// settings again. The pages' buttons reach the program as the host's would: as commands and information keys
// of a plug-in object with the client id "SETTINGS", which post them to the main window.
//
// While the window is open its handle is the host's "SettingsAdvHandle", so the
// program's host dialogs disable it while they run; when it is enabled again the
// identity list is read anew.
//
// Ownership: RunSettingsWindow makes the form for one modal showing and frees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/window_base/window_parts.h"

class TPageControl;
class TTabSheet;
class TUniListView;
class TUniPageControl;
class TUniTabSheet;

// One on/off setting of the pages: the key, its value when not stored, and whether
// the box shows the opposite of the stored value.
struct TSettingsBox {
  std::u16string Key;
  bool Default = true;
  TUniCheckBox* Box = nullptr;
  bool Shown = false;
};

// One numbered choice or number of the pages.
struct TSettingsNumber {
  std::u16string Key;
  std::int32_t Default = 0;
  TUniComboBox* Combo = nullptr;
  TUniEdit* Edit = nullptr;
  std::int32_t Shown = 0;
};

// One identity as the plug-in lists it.
struct TSettingsIdentity {
  std::u16string FileNo;
  std::u16string Name;
  bool Active = false;
};

// The plug-in's IDENTITY_LIST answer read into its identities; lines that do not have
// three parts are skipped.
std::vector<TSettingsIdentity> ParseIdentityList(const std::u16string& answer);

class TSettingsForm : public TOwnedDialog {
 public:
  TSettingsForm(TComponent* owner, HWND ownerWindow);
  ~TSettingsForm() override;
  std::string ClassName() const override { return "TSettingsForm"; }

  // Shows the stored values and the identities.
  void LoadValues();
  // Writes the values that changed; true when one did.
  bool SaveValues();
  void ShowPage(int page);

  TUniPageControl* Pages;
  std::vector<TUniTabSheet*> Tabs;
  TUniComboBox* cbLanguage;
  TUniListView* lvIdentities;
  TUniButton* butOK;
  TUniButton* butCancel;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& message) override;

 private:
  class THostSide;

  TUniTabSheet* AddTab(const std::string& name, const std::u16string& caption);
  TUniCheckBox* AddBox(TWinControl& parent, const std::string& name, const std::u16string& caption,
                       const std::u16string& key, bool fallback, int left, int& top);
  void AddNumber(TWinControl& parent, const std::string& name, const std::u16string& caption,
                 const std::u16string& key, std::int32_t fallback, const std::vector<std::u16string>& choices,
                 int left, int& top);
  TUniButton* AddCommandButton(TWinControl& parent, const std::string& name, const std::u16string& caption,
                               const char16_t* command, int left, int top);
  void BuildPellixPage();
  void BuildFillingPage();
  void BuildHistoryPage();
  void BuildIdentityPage();
  void LoadIdentities();
  // The file number of the chosen identity; empty when none is chosen.
  std::u16string ChosenIdentity();
  void IdentityCommand(const char16_t* key);
  void UpdateIdentityButtons();

  std::vector<TSettingsBox> boxes_;
  std::vector<TSettingsNumber> numbers_;
  std::vector<TSettingsIdentity> identities_;
  std::unique_ptr<THostSide> host_;
  int languageShown_ = -1;
  TUniButton* butEdit_ = nullptr;
  TUniButton* butActivate_ = nullptr;
  TUniButton* butDelete_ = nullptr;
};

// Shows the settings window on Page (0 to 3) until it is closed; a window already open
// comes to the front instead. True when it ended with OK.
bool RunSettingsWindow(HWND owner, int page);
