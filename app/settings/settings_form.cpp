/*
 * Builds a modal settings dialog with four tabbed pages of check boxes, number fields and command
 * buttons, plus an identity list, and saves the values to Config. The constructor only builds and
 * translates the controls. The caller must then call LoadValues before ShowModal, and LoadValues
 * records each shown value so that SaveValues writes only the ones the user changed. A THostSide
 * object takes page button commands and identity requests to a TPellixObj plug-in. It also stores
 * the window handle in the host registry key, which lets RunSettingsWindow bring an already open
 * window to the front instead of opening a second one.
 */
#include "app/settings/settings_form.h"

#include <charconv>

#include "app/notices/notice_windows.h"
#include "app/settings/settings_pages.h"
#include "app/start/install_actions.h"
#include "app/window_base/dialog_launcher.h"
#include "app/window_base/form_translation.h"
#include "controls/unicode/uni_com_ctrls.h"
#include "data/data_startup.h"
#include "formfill/pellix_obj.h"
#include "platform/base/text.h"
#include "platform/com/bstr.h"
#include "platform/host/host_plugins.h"
#include "platform/win/window.h"
#include "support/debug_log.h"
#include "support/registry_access.h"
#include "support/translator.h"

namespace {

// Registry value under the host key that holds the open window's handle. Publish writes and
// deletes it, and RunSettingsWindow reads it.
constexpr char kSettingsHandleValue[] = "SettingsAdvHandle";
// CreateParams registers the window under this class name. RunSettingsWindow compares it to check
// that a stored handle still belongs to a settings window and not to some other window that now
// has that handle.
constexpr char kSettingsFormClass[] = "PellixSettingsForm";
constexpr int kSettingsWidth = 600;
constexpr int kSettingsHeight = 560;
// Layout in pixels. kRowStep is how far down each check box row moves the next control.
constexpr int kPageLeft = 12;
constexpr int kRowStep = 24;
constexpr int kComboLeft = 200;
constexpr int kComboWidth = 250;
constexpr int kCommandWidth = 180;
constexpr int kIdentityButtonWidth = 100;

// Converts through a narrow decimal string, so 30 becomes u"30".
std::u16string Number(std::int32_t value) { return platform::AnsiToWide(std::to_string(value)); }

// Succeeds only when the whole text is one decimal int32. Empty text, trailing characters ("12a"),
// a leading space or overflow return false and leave value untouched, and SaveValues relies on
// that to keep the earlier value.
bool ParseNumber(const std::u16string& text, std::int32_t& value) {
  const std::string digits = platform::WideToAnsi(text);
  std::int32_t parsed = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
  value = parsed;
  return true;
}

// Keeps empty fields: "a||b" gives "a", "", "b", a trailing separator gives a trailing empty part,
// and empty text gives one empty part.
std::vector<std::u16string> SplitAt(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at));
    if (next == std::u16string::npos) return parts;
    at = next + 1;
  }
}

}  // namespace

// Each line is FileNo|Name|Active. Lines that do not have exactly three fields, or that have an
// empty FileNo, are skipped. One leading '#' is removed from the name, and Active is true only for
// exactly "1". For example, "7|#Home|1" becomes {u"7", u"Home", true}.
std::vector<TSettingsIdentity> ParseIdentityList(const std::u16string& answer) {
  std::vector<TSettingsIdentity> identities;
  if (answer.empty()) return identities;
  for (const std::u16string& line : SplitAt(answer, u'\n')) {
    const std::vector<std::u16string> parts = SplitAt(line, u'|');
    if (parts.size() != 3 || parts[0].empty()) continue;
    std::u16string name = parts[1];
    if (!name.empty() && name.front() == u'#') name.erase(0, 1);
    identities.push_back({parts[0], name, parts[2] == u"1"});
  }
  return identities;
}

// The host's side of the pages: a plug-in object serving the settings window, and the
// handle the program's host dialogs find the window by.
class TSettingsForm::THostSide {
 public:
  // The plug-in is given the client id SETTINGS before any command or request goes to it.
  THostSide() : plugin_(platform::com::MakeComObject<TPellixObj>()) {
    platform::com::BString client(u"SETTINGS");
    plugin_->SetClientId(client.get());
  }
  // Clears the registry value when the form is destroyed, so no stale handle is left behind even
  // if OnClose did not run.
  ~THostSide() { Publish(0); }
  THostSide(const THostSide&) = delete;
  THostSide& operator=(const THostSide&) = delete;

  // A zero handle deletes the value; any other handle is stored as a DWORD.
  void Publish(HWND window) {
    if (window == 0) {
      RegDeleteValue(HKEY_CURRENT_USER, platform::host::kHostRegistryKey, kSettingsHandleValue);
    } else {
      RegWriteDWord(HKEY_CURRENT_USER, platform::host::kHostRegistryKey, kSettingsHandleValue, window);
    }
  }
  // A button of the pages, by its id.
  void Command(const std::u16string& name) {
    platform::com::BString command(name);
    plugin_->OnCommand(command.get());
  }
  // A failed HRESULT gives an empty string, which ParseIdentityList turns into an empty list.
  std::u16string Info(const std::u16string& key, const std::u16string& argument = {}) {
    platform::com::BString keyText(key);
    platform::com::BString argumentText(argument);
    platform::com::BString answer;
    if (FAILED(plugin_->GetPluginInfo(keyText.get(), argumentText.get(), answer.Put()))) return {};
    return answer.Text();
  }
  void RefreshConfig() { plugin_->RefreshConfig(); }

 private:
  platform::com::ComPtr<TPellixObj> plugin_;
};

// The pages are built in a fixed order (Pellix, Filling, History, Identity), and that order gives
// the indices ShowPage uses. All controls exist before TranslateForm runs, so their captions are
// translated.
TSettingsForm::TSettingsForm(TComponent* owner, HWND ownerWindow)
    : TOwnedDialog(owner, ownerWindow), host_(std::make_unique<THostSide>()) {
  SetName("SettingsForm");
  BorderStyle = TFormBorderStyle::bsSingle;
  SetWideControlText(this, u"Pellix - Settings");
  SetBounds(0, 0, kSettingsWidth, kSettingsHeight);
  Pages =
      PlaceControl<TUniPageControl>(*this, *this, "Pages", {8, 8, kSettingsWidth - 16, kSettingsHeight - 56});
  BuildPellixPage();
  BuildFillingPage();
  BuildHistoryPage();
  BuildIdentityPage();
  // OK sits left of Cancel with 8-pixel gaps. With a width of 600, OK is at x 434 and Cancel at x
  // 517, both at y 520.
  butOK = PlaceButton(*this, *this, "butOK", u"OK", kSettingsWidth - 8 - 75 - 8 - 75, kSettingsHeight - 40,
                      mrNone);
  butOK->SetDefault(true);
  butOK->OnClick = [this](TObject*) {
    // SaveValues returns false when Config is missing or nothing changed, and then the plug-in's
    // configuration is not refreshed.
    if (SaveValues()) host_->RefreshConfig();
    ModalResult = mrOk;
  };
  butCancel = PlaceButton(*this, *this, "butCancel", u"Cancel", kSettingsWidth - 8 - 75, kSettingsHeight - 40,
                          mrCancel);
  butCancel->Cancel = true;
  OnShow = [this](TObject*) {
    // The handle exists only once the window is shown. Publishing it here lets a later
    // RunSettingsWindow call find this window.
    host_->Publish(Handle());
    // The keyboard starts on the shown page's first setting, not on the row of tabs.
    if (TWinControl* first = Pages->ActivePage()->FindNextControl(nullptr, true, true, false))
      first->SetFocus();
  };
  OnClose = [this](TObject*, TCloseAction&) { host_->Publish(0); };
  TranslateForm(*this);
  // RunSettingsWindow later picks the requested page. This call only sets the starting page.
  ShowPage(0);
}

TSettingsForm::~TSettingsForm() = default;

// The tab is owned by the form and parented to Pages. Its position in Tabs is its page index.
TUniTabSheet* TSettingsForm::AddTab(const std::string& name, const std::u16string& caption) {
  auto* tab = PlaceControl<TUniTabSheet>(*this, *Pages, name, {0, 0, 0, 0});
  tab->SetPageControl(Pages);
  tab->SetCaption(caption);
  Tabs.push_back(tab);
  return tab;
}

// Records the key, the starting value, the control and the shown value for LoadValues and
// SaveValues. It moves the caller's top down by one row, so successive calls stack.
TUniCheckBox* TSettingsForm::AddBox(TWinControl& parent, const std::string& name,
                                    const std::u16string& caption, const std::u16string& key, bool fallback,
                                    int left, int& top) {
  auto* box = PlaceControl<TUniCheckBox>(*this, parent, name, {left, top, kSettingsWidth - 40 - left, 20});
  box->SetCaption(caption);
  boxes_.push_back({key, fallback, box, false});
  top += kRowStep;
  return box;
}

// The starting value comes from ShippedDefault rather than straight from fallback. With no choices
// an edit box is made. Otherwise a drop-down list is made, and the position of each choice is the
// stored number, so SHOW_PELLIX_BUTTON 3 selects "Picture and caption". Each number row moves top
// down by 28.
void TSettingsForm::AddNumber(TWinControl& parent, const std::string& name, const std::u16string& caption,
                              const std::u16string& key, std::int32_t fallback,
                              const std::vector<std::u16string>& choices, int left, int& top) {
  PlaceLabel(*this, parent, "lbl" + name, caption, left, top + 3);
  TSettingsNumber number{key, ShippedDefault(key, fallback)};
  if (choices.empty()) {
    number.Edit = PlaceEdit(*this, parent, "txt" + name, kComboLeft, top, 60);
  } else {
    number.Combo = PlaceControl<TUniComboBox>(*this, parent, "cb" + name, {kComboLeft, top, kComboWidth, 21});
    number.Combo->SetStyle(csDropDownList);
    for (const std::u16string& choice : choices)
      number.Combo->Items().Add(Translate(platform::WideToAnsi(choice)));
  }
  numbers_.push_back(number);
  top += kRowStep + 4;
}

// Clicking only forwards the command name to the plug-in. No setting is saved or reloaded.
TUniButton* TSettingsForm::AddCommandButton(TWinControl& parent, const std::string& name,
                                            const std::u16string& caption, const char16_t* command, int left,
                                            int top) {
  auto* button = PlaceButton(*this, parent, name, caption, {left, top, kCommandWidth, 25}, mrNone);
  const std::u16string commandName = command;
  button->OnClick = [this, commandName](TObject*) { host_->Command(commandName); };
  return button;
}

// The language combo is not put in numbers_. LoadValues and SaveValues handle it on its own,
// through languageShown_.
void TSettingsForm::BuildPellixPage() {
  TUniTabSheet& tab = *AddTab("tabPellix", u"Pellix");
  int top = 12;
  AddBox(tab, "chkShowTray", u"Show the Pellix icon in the notification area", u"SHOW_TRAY", true, kPageLeft,
         top);
  AddBox(tab, "chkRunStartup", u"Run Pellix at startup", u"RUN_STARTUP", true, kPageLeft, top);
  AddBox(tab, "chkHideFloating", u"Hide the floating Pellix button on web pages", u"HIDE_FLOATING", false,
         kPageLeft, top);
  top += 4;
  AddNumber(tab, "ShowButton", u"Pellix button:", u"SHOW_PELLIX_BUTTON", 3,
            {u"Hidden", u"Picture only", u"Caption only", u"Picture and caption"}, kPageLeft, top);
  PlaceLabel(*this, tab, "lblLanguage", u"Language:", kPageLeft, top + 3);
  cbLanguage = PlaceControl<TUniComboBox>(*this, tab, "cbLanguage", {kComboLeft, top, kComboWidth, 21});
  cbLanguage->SetStyle(csDropDownList);
  top += kRowStep + 16;
  PlaceBoldLabel(*this, tab, "lblSecurity", u"Master Password", kPageLeft, top);
  top += kRowStep;
  AddCommandButton(tab, "butSecurityLevel", u"Security Level...", u"SECURITY_LEVEL", kPageLeft, top);
  AddCommandButton(tab, "butMasterPassword", u"Change Master Password...", u"MASTER_PASSWORD",
                   kPageLeft + kCommandWidth + 12, top);
}

void TSettingsForm::BuildFillingPage() {
  TUniTabSheet& tab = *AddTab("tabFilling", u"Filling Forms");
  int top = 12;
  AddBox(tab, "chkAutoFill", u"Fill in forms automatically when a page opens", u"AUTOFILL", true, kPageLeft,
         top);
  AddBox(tab, "chkAutoAddIdent", u"Offer to add new values to the active identity", u"AUTO_ADD_IDENT", true,
         kPageLeft, top);
  top += 4;
  AddNumber(tab, "FillAction", u"The Fill Forms command:", u"FILL_ACTION", 1,
            {u"Fills in the form without passwords", u"Fills in the form", u"Fills in and submits the form"},
            kPageLeft, top);
  PlaceBoldLabel(*this, tab, "lblNotices", u"Show these notices", kPageLeft, top);
  top += kRowStep;
  // One check box per notice setting, named "chk" plus its key, and each starts checked.
  for (const TNoticeSetting& notice : NoticeSettings()) {
    AddBox(tab, "chk" + platform::WideToAnsi(notice.Key), Translate(notice.Text), notice.Key, true, kPageLeft,
           top);
  }
  AddBox(tab, "chkCloseDialog", u"Ask what to do when Pellix is closed", u"SHOW_CLOSE_DIALOG", true,
         kPageLeft, top);
  top += 4;
  PlaceBoldLabel(*this, tab, "lblGenerator", u"New passwords", kPageLeft, top);
  top += kRowStep;
  // There are no choices, so this is an edit box. SaveValues reads it through ParseNumber.
  AddNumber(tab, "PwdLen", u"Length:", u"PWD_LEN", 8, {}, kPageLeft, top);
  AddBox(tab, "chkPwdLower", u"Lower-case letters", u"PWD_LOWER", true, kPageLeft, top);
  AddBox(tab, "chkPwdUpper", u"Upper-case letters", u"PWD_UPPER", true, kPageLeft, top);
  AddBox(tab, "chkPwdNum", u"Digits", u"PWD_NUM", true, kPageLeft, top);
  AddBox(tab, "chkPwdSymb", u"Symbols", u"PWD_SYMB", false, kPageLeft, top);
  AddBox(tab, "chkPwdAvoid", u"Avoid characters that look alike", u"PWD_AVOID", false, kPageLeft, top);
}

void TSettingsForm::BuildHistoryPage() {
  TUniTabSheet& tab = *AddTab("tabHistory", u"Bookmarks & History");
  int top = 12;
  AddBox(tab, "chkShowHistory", u"Ask what to do with each submitted form", u"SHOW_HISTORY", true, kPageLeft,
         top);
  top += 4;
  AddNumber(tab, "History", u"History in the menus (days):", u"HISTORY", 30, {}, kPageLeft, top);
  top += 8;
  AddCommandButton(tab, "butBookmarks", u"Bookmarks...", u"BROWSE_BOOKMARKS", kPageLeft, top);
  AddCommandButton(tab, "butHistory", u"Form History...", u"BROWSE_HISTORY", kPageLeft + kCommandWidth + 12,
                   top);
  // The button height of 25 plus an 8-pixel gap.
  top += 25 + 8;
  AddCommandButton(tab, "butIgnoreList", u"Ignore List...", u"BROWSE_IGNORELIST", kPageLeft, top);
  AddCommandButton(tab, "butClearHistory", u"Clear Form History", u"CLEAR_FORM_HISTORY",
                   kPageLeft + kCommandWidth + 12, top);
}

void TSettingsForm::BuildIdentityPage() {
  TUniTabSheet& tab = *AddTab("tabIdentity", u"Identity");
  // 600-16-24-100-12 gives 448. The buttons start at 12+448+12 = 472, and the Identity column is
  // 358 wide.
  const int listWidth = kSettingsWidth - 16 - 24 - kIdentityButtonWidth - 12;
  lvIdentities = PlaceControl<TUniListView>(*this, tab, "lvIdentities",
                                            {kPageLeft, 12, listWidth, kSettingsHeight - 120});
  lvIdentities->SetViewStyle(TViewStyle::vsReport);
  lvIdentities->ReadOnly = true;
  lvIdentities->SetRowSelect(true);
  lvIdentities->HideSelection = false;
  const std::pair<const char16_t*, int> columns[] = {{u"Identity", listWidth - 90}, {u"Active", 80}};
  for (const auto& [caption, width] : columns) {
    TUniListColumn* column = lvIdentities->Columns().Add();
    column->SetCaption(caption);
    column->SetWidth(width);
  }
  // Any change to a row, including a change of selection, enables or disables the identity buttons
  // again.
  lvIdentities->OnChange = [this](TObject*, TListItem*, TItemChange) { UpdateIdentityButtons(); };
  const int left = kPageLeft + listWidth + 12;
  auto* add =
      PlaceButton(*this, tab, "butIdentityAdd", u"New...", {left, 12, kIdentityButtonWidth, 25}, mrNone);
  add->OnClick = [this](TObject*) { IdentityCommand(u"IDENTITY_ADD"); };
  butEdit_ =
      PlaceButton(*this, tab, "butIdentityEdit", u"Edit...", {left, 45, kIdentityButtonWidth, 25}, mrNone);
  butEdit_->OnClick = [this](TObject*) { IdentityCommand(u"IDENTITY_EDIT"); };
  butActivate_ = PlaceButton(*this, tab, "butIdentityActivate", u"Make Active",
                             {left, 78, kIdentityButtonWidth, 25}, mrNone);
  butActivate_->OnClick = [this](TObject*) { IdentityCommand(u"IDENTITY_ACTIVATE"); };
  butDelete_ =
      PlaceButton(*this, tab, "butIdentityDelete", u"Delete", {left, 111, kIdentityButtonWidth, 25}, mrNone);
  butDelete_->OnClick = [this](TObject*) { IdentityCommand(u"IDENTITY_DELETE"); };
}

// An out-of-range index shows the first page: both -1 and 7 give the Pellix tab.
void TSettingsForm::ShowPage(int page) {
  if (page < 0 || page >= static_cast<int>(Tabs.size())) page = 0;
  Pages->SetActivePage(Tabs[page]);
}

// The value read for each control is stored as Shown, and SaveValues later compares against it. A
// stored combo value outside the choices, such as FILL_ACTION 5, leaves no item selected.
void TSettingsForm::LoadValues() {
  for (TSettingsBox& box : boxes_) {
    bool value = box.Default;
    if (Config) Config->ReadBool(box.Key, value);
    box.Shown = value;
    box.Box->SetChecked(value);
  }
  for (TSettingsNumber& number : numbers_) {
    std::int32_t value = number.Default;
    if (Config) Config->ReadIntDef(number.Key, value);
    number.Shown = value;
    if (number.Combo) {
      number.Combo->SetItemIndex(value >= 0 && value < number.Combo->Items().Count() ? value : -1);
    } else {
      number.Edit->SetText(Number(value));
    }
  }
  // The language list is rebuilt from the translator on every load, and the current language is
  // selected.
  TTranslator2& translator = Translator();
  cbLanguage->Items().Clear();
  for (const TLangInfo& language : translator.Languages)
    cbLanguage->Items().Add(platform::AnsiToWide(language.LongName));
  languageShown_ = translator.LangIndex;
  cbLanguage->SetItemIndex(languageShown_);
  LoadIdentities();
}

// Returns true when any value was written or the language changed. A failed write is logged but
// still counts as a change, and its Shown value is updated.
bool TSettingsForm::SaveValues() {
  if (!Config) return false;
  bool changed = false;
  for (TSettingsBox& box : boxes_) {
    const bool value = box.Box->Checked();
    // The start at log-in follows the box whenever the settings are saved, so that an
    // entry removed or never made (the setting is on by default) matches it again.
    if (box.Key == u"RUN_STARTUP") CreateShortcuts(value, kShortcutRunEntry);
    if (value == box.Shown) continue;
    if (!Config->WriteBool(box.Key, value))
      LogError("settings: " + platform::WideToAnsi(box.Key) + " not saved");
    box.Shown = value;
    changed = true;
  }
  for (TSettingsNumber& number : numbers_) {
    std::int32_t value = number.Shown;
    if (number.Combo) {
      // With no item selected, the value loaded earlier is kept.
      if (number.Combo->ItemIndex() >= 0) value = number.Combo->ItemIndex();
    } else {
      // Text that does not parse leaves value equal to Shown, so nothing is written. For example,
      // "abc" in Length keeps 8.
      ParseNumber(number.Edit->Text(), value);
    }
    if (value == number.Shown) continue;
    if (!Config->WriteInteger(number.Key, value)) {
      LogError("settings: " + platform::WideToAnsi(number.Key) + " not saved");
    }
    number.Shown = value;
    changed = true;
  }
  const int language = cbLanguage->ItemIndex();
  if (language >= 0 && language != languageShown_) {
    // The language is set through the translator, not through Config.
    Translator().SetLangID(language);
    languageShown_ = language;
    changed = true;
  }
  return changed;
}

// The chosen FileNo is read before the rows are cleared, so the same identity is selected again
// after the reload. Rows are added in the same order as identities_, so a row's index finds its
// record.
void TSettingsForm::LoadIdentities() {
  const std::u16string chosen = ChosenIdentity();
  identities_ = ParseIdentityList(host_->Info(u"IDENTITY_LIST"));
  TListItems& rows = lvIdentities->Items();
  rows.BeginUpdate();
  rows.Clear();
  for (const TSettingsIdentity& identity : identities_) {
    TUniListItem* row = lvIdentities->Items().Add();
    row->SetCaption(identity.Name);
    // The Active column shows the translated "Yes" or stays blank.
    row->SubItems().Add(identity.Active ? Translate("Yes") : std::u16string());
    if (identity.FileNo == chosen) row->SetSelected(true);
  }
  rows.EndUpdate();
  UpdateIdentityButtons();
}

// Maps the selected row by its index to its FileNo. Returns empty when nothing is selected or the
// index is outside identities_.
std::u16string TSettingsForm::ChosenIdentity() {
  TUniListItem* row = lvIdentities->Selected();
  if (row == nullptr) return {};
  const int index = row->Index();
  return index >= 0 && index < static_cast<int>(identities_.size()) ? identities_[index].FileNo
                                                                    : std::u16string();
}

// Identity actions go through Info, not Command, with the FileNo as the argument. Every key except
// IDENTITY_ADD needs a selected identity. The answer is ignored, and the list reloads through
// WndProc.
void TSettingsForm::IdentityCommand(const char16_t* key) {
  const std::u16string chosen = ChosenIdentity();
  if (chosen.empty() && std::u16string_view(key) != u"IDENTITY_ADD") return;
  host_->Info(key, chosen);
}

void TSettingsForm::UpdateIdentityButtons() {
  const bool chosen = lvIdentities->Selected() != nullptr;
  butEdit_->SetEnabled(chosen);
  butActivate_->SetEnabled(chosen);
  butDelete_->SetEnabled(chosen);
}

void TSettingsForm::CreateParams(TCreateParams& params) {
  TOwnedDialog::CreateParams(params);
  params.WinClassName = kSettingsFormClass;
}

// The base class handles the message first. The reload runs each time the window is enabled again,
// whatever disabled it.
void TSettingsForm::WndProc(TMessage& message) {
  TOwnedDialog::WndProc(message);
  // A host dialog ended: what it changed shows at once.
  if (message.Msg == WM_ENABLE && message.WParam != 0) LoadIdentities();
}

// If the registry holds the handle of a live window of this class, that window is brought to the
// front and false is returned. Otherwise a new dialog is built, loaded, set to the requested page,
// centred and shown modally. Returns true only when it closes with OK.
bool RunSettingsWindow(HWND owner, int page) {
  std::int32_t open = 0;
  if (RegReadInteger(HKEY_CURRENT_USER, platform::host::kHostRegistryKey, kSettingsHandleValue, open) &&
      open != 0) {
    const HWND window = static_cast<HWND>(open);
    // GetClassNameA cuts a longer class name to fit the buffer, so a cut name does not match.
    char className[64] = {};
    if (IsWindow(window) && GetClassNameA(window, className, sizeof className) > 0 &&
        std::string_view(className) == kSettingsFormClass) {
      BringWindowToFront(window);
      return false;
    }
  }
  // The form is destroyed when this function returns, and its THostSide destructor then clears the
  // stored handle.
  auto form = std::make_unique<TSettingsForm>(Application, owner);
  form->LoadValues();
  form->ShowPage(page);
  CenterOnWindow(*form, owner);
  // The result is true after OK even when no setting changed.
  return form->ShowModal() == mrOk;
}
