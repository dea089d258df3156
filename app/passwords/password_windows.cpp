/*
 * Builds three modeless password windows in code. TPasswordShow shows a password read-only,
 * TPasswordGen generates one and can queue it for filling, and TFormPasswordHistory lists the
 * stored password history. Each window registers through its base with its own launcher slot and
 * the given owner. The show and generator windows carry the fill context of the page they were
 * opened for, and Edit... hands that context on from the first window to the second. History rows
 * keep menu ids rather than record pointers. Records are read and changed while a TListChange is
 * held on the list.
 */
#include "app/passwords/password_windows.h"

#include <cstdint>

#include "app/main_window/list_changes.h"
#include "app/window_base/form_translation.h"
#include "app/window_base/window_parts.h"
#include "data/data_startup.h"
#include "formfill/after_navigate.h"
#include "formfill/app_menus.h"
#include "formfill/password_generator.h"
#include "formfill/password_inputs.h"
#include "platform/classlib/date_text.h"
#include "platform/win/clipboard.h"
#include "platform/win/message_box.h"
#include "support/debug_log.h"
#include "support/translator.h"

namespace {

// Shown in place of each password while Show Passwords is off. Its length is fixed, so it reveals
// nothing about the real password's length.
constexpr char16_t kPasswordMask[] = u"*****";
constexpr char kHistoryTitle[] = "Pellix - Password History";

TUniCheckBox* CheckBox(TCustomForm& form, TWinControl& parent, const char* name,
                       const std::u16string& caption, TBounds bounds, bool checked) {
  auto* box = PlaceCaptioned<TUniCheckBox>(form, parent, name, caption, bounds);
  box->SetChecked(checked);
  return box;
}

void WritePasswordSetting(const char16_t* key, bool value) {
  if (Config) Config->WriteBool(key, value);
}

// Returns true only for Yes. Both the question and the history title are translated.
bool AskYesNo(HWND owner, const char* question) {
  return MessageBoxW(owner, Translate(question).c_str(), Translate(kHistoryTitle).c_str(),
                     MB_YESNO | MB_ICONWARNING) == IDYES;
}

}  // namespace

// Returns false when the clipboard cannot be opened or the text cannot be handed over. After a
// successful SetClipboardData the system owns the block, so it is freed here only when the
// hand-over failed. CloseClipboard runs on every path after a successful open.
bool CopyTextToClipboard(HWND owner, const std::u16string& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  HGLOBAL block = platform::win::NewTextBlock(text);
  const bool copied = block != nullptr && SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  if (block != nullptr && !copied) GlobalFree(block);
  CloseClipboard();
  return copied;
}

// --- TPasswordShow ---------------------------------------------------------------------

TPasswordShow::TPasswordShow(TDialogLauncher& launcher, HWND ownerWindow,
                             std::shared_ptr<formfill::TInputPasswordContext> context,
                             const std::u16string& password)
    : TModelessForm(launcher, TDialogSlot::PasswordShow, ownerWindow, WS_EX_TOPMOST),
      ownerWindow_(ownerWindow),
      context_(std::move(context)) {
  SetName("PasswordShow");
  BorderStyle = TFormBorderStyle::bsDialog;
  SetWideControlText(this, u"Pellix \u2013 Password");
  SetBounds(0, 0, 300, 84);
  // The password shows in plain text but read-only, so it can be selected and copied but not
  // changed here.
  txtPassword = PlaceCaptioned<TUniEdit>(*this, *this, "txtPassword", password, {12, 12, 276, 21});
  txtPassword->SetReadOnly(true);
  butCopyCLip = PlaceButton(*this, *this, "butCopyCLip", u"Copy to Clipboard", {12, 46, 116, 25}, mrNone);
  butCopyCLip->OnClick = [this](TObject*) { CopyTextToClipboard(Handle(), txtPassword->Text()); };
  butEdit = PlaceButton(*this, *this, "butEdit", u"Edit...", {136, 46, 72, 25}, mrNone);
  // Edit... passes the fill context on, so it is disabled when the window was opened without one.
  butEdit->SetEnabled(context_ != nullptr);
  butEdit->OnClick = [this](TObject*) { butEditClick(); };
  butOK = PlaceButton(*this, *this, "butOK", u"OK", {216, 46, 72, 25}, mrNone);
  butOK->SetDefault(true);
  butOK->Cancel = true;
  butOK->OnClick = [this](TObject*) { Close(); };
  // The keyboard starts in the password, to select and copy it; Enter and Escape close.
  FocusOnShow(*this, txtPassword);
  TranslateForm(*this);
}

// Opens the generator with the same owner, context and shown password, then closes this window.
void TPasswordShow::butEditClick() {
  Launcher().ShowPasswordGeneratorWindow(ownerWindow_, context_, txtPassword->Text());
  Close();
}

// --- TPasswordGen ----------------------------------------------------------------------

TPasswordGen::TPasswordGen(TDialogLauncher& launcher, HWND ownerWindow,
                           std::shared_ptr<formfill::TInputPasswordContext> context,
                           const std::u16string& password)
    : TModelessForm(launcher, TDialogSlot::PasswordGenerator, ownerWindow, WS_EX_TOPMOST),
      context_(std::move(context)) {
  SetName("PasswordGen");
  BorderStyle = TFormBorderStyle::bsDialog;
  SetWideControlText(this, u"Pellix \u2013 Password Generator");
  SetBounds(0, 0, 330, 330);
  // The generator's options start from the current page fill settings; butCloseClick writes them
  // back.
  const formfill::TPageFillSettings settings = formfill::PageFillSettings();

  auto* group =
      PlaceCaptioned<TUniGroupBox>(*this, *this, "GroupBox1", u" Password Generator ", {8, 8, 314, 134});
  PlaceCaptioned<TUniLabel>(*this, *group, "lblPassword", u"Password:", {12, 20, 200, 14});
  txtPassword = PlaceCaptioned<TUniEdit>(*this, *group, "txtPassword", password, {12, 36, 192, 21});
  // Masked until Show Password is checked; XShowPasswordClick switches the mask.
  txtPassword->SetPasswordChar(u'*');
  butGenerate = PlaceButton(*this, *group, "butGenerate", u"Generate New", {210, 34, 92, 25}, mrNone);
  XShowPassword = CheckBox(*this, *group, "XShowPassword", u"Show Password", {12, 66, 140, 17}, false);
  XCopyClipboard = CheckBox(*this, *group, "XCopyClipboard", u"Copy to Clipboard", {160, 66, 142, 17}, false);
  butHistory = PlaceButton(*this, *group, "butHistory", u"Password History...", {12, 96, 140, 25}, mrNone);

  auto* options = PlaceCaptioned<TUniGroupBox>(*this, *this, "GroupBox2", u" Password Generator Settings ",
                                               {8, 150, 314, 134});
  PlaceCaptioned<TUniLabel>(*this, *options, "lblLength", u"Password Length:", {12, 24, 100, 14});
  txtLen = PlaceControl<TUniEdit>(*this, *options, "txtLen", {116, 20, 40, 21});
  // Read-only, so the length changes only through the up-down, which is bounded to 5 through 50.
  txtLen->SetReadOnly(true);
  XUpDown = PlaceControl<TUniUpDown>(*this, *options, "XUpDown", {156, 20, 16, 21});
  XUpDown->SetMin(5);
  XUpDown->SetMax(50);
  XUpDown->SetAssociate(txtLen);
  XUpDown->SetPosition(settings.PwdLen);
  XLower = CheckBox(*this, *options, "XLower", u"(a-z)", {12, 54, 140, 17}, settings.PwdLower);
  XUpper = CheckBox(*this, *options, "XUpper", u"(A-Z)", {160, 54, 142, 17}, settings.PwdUpper);
  XNum = CheckBox(*this, *options, "XNum", u"(0-9)", {12, 78, 140, 17}, settings.PwdNum);
  XSymbols = CheckBox(*this, *options, "XSymbols", u"Symbols (!@#...", {160, 78, 142, 17}, settings.PwdSymb);
  XAvoidSimilar = CheckBox(*this, *options, "XAvoidSimilar", u"Avoid Similar Characters", {12, 104, 290, 17},
                           settings.PwdAvoid);

  butFillIn = PlaceButton(*this, *this, "butFillIn", u"Fill In Form", {8, 296, 110, 25}, mrNone);
  // Filling needs the page's context, so the button is disabled without one.
  butFillIn->SetEnabled(context_ != nullptr);
  butClose = PlaceButton(*this, *this, "butClose", u"Close", {242, 296, 80, 25}, mrNone);
  butClose->Cancel = true;

  // The handlers come after the starting states, which click the boxes.
  txtPassword->OnChange = [this](TObject*) { txtPasswordChange(); };
  butGenerate->OnClick = [this](TObject*) { butGenerateClick(); };
  XShowPassword->OnClick = [this](TObject*) { XShowPasswordClick(); };
  XCopyClipboard->OnClick = [this](TObject*) { txtPasswordChange(); };
  butHistory->OnClick = [this](TObject*) { Launcher().ShowPasswordHistoryWindow(Handle()); };
  // The four character-type boxes share one handler, which receives the clicked box so it can
  // check that box again.
  for (TUniCheckBox* box : {XLower, XUpper, XNum, XSymbols})
    box->OnClick = [this, box](TObject*) { XLowerClick(box); };
  butFillIn->OnClick = [this](TObject*) { butFillInClick(); };
  butClose->OnClick = [this](TObject*) { butCloseClick(); };
  // The keyboard starts in the password, which may be typed as well as generated.
  FocusOnShow(*this, txtPassword);
  TranslateForm(*this);
}

// Uses the up-down's length and the checked types; note that upper comes before lower in the
// argument order. Focus returns to the edit afterwards.
void TPasswordGen::butGenerateClick() {
  txtPassword->SetText(formfill::GeneratePassword(XUpDown->Position(), XUpper->Checked(), XLower->Checked(),
                                                  XNum->Checked(), XSymbols->Checked(),
                                                  XAvoidSimilar->Checked()));
  txtPassword->SetFocus();
}

void TPasswordGen::txtPasswordChange() {
  // Runs on each change of the text and on each click of Copy to Clipboard. Checking the box
  // copies the current password at once, and while it stays checked every edit is copied again.
  if (XCopyClipboard->Checked()) CopyTextToClipboard(Handle(), txtPassword->Text());
}

// A password char of 0 shows the text plainly.
void TPasswordGen::XShowPasswordClick() { txtPassword->SetPasswordChar(XShowPassword->Checked() ? 0 : u'*'); }

// Runs after the click has already changed the box. If that left no type checked, it warns and
// checks the clicked box again, so at least one type stays on. For example, with only (0-9)
// checked, unchecking it shows the error and rechecks (0-9).
void TPasswordGen::XLowerClick(TUniCheckBox* clicked) {
  if (XLower->Checked() || XUpper->Checked() || XNum->Checked() || XSymbols->Checked()) return;
  MessageBoxW(
      Handle(),
      Translate("You need to select at least one character type in order to generate a password.").c_str(),
      Translate("Pellix - Password Generator").c_str(), MB_ICONERROR);
  clicked->SetChecked(true);
}

// Each fill is queued with a context of its own, so a later password cannot change a
// fill that is still waiting; this window keeps the one it was given until it closes.
void TPasswordGen::butFillInClick() {
  // Does nothing without a context or without a fill handler on the launcher. The window stays
  // open, so the same password can be filled again.
  if (context_ && Launcher().QueuePasswordFill)
    Launcher().QueuePasswordFill(context_->CopyForFill(txtPassword->Text()));
}

// The options are stored only here, when Close or Escape reaches this handler. They go into the
// page fill settings in memory, and each also goes into its own setting when a settings object
// exists.
void TPasswordGen::butCloseClick() {
  formfill::TPageFillSettings settings = formfill::PageFillSettings();
  settings.PwdUpper = XUpper->Checked();
  settings.PwdLower = XLower->Checked();
  settings.PwdNum = XNum->Checked();
  settings.PwdSymb = XSymbols->Checked();
  settings.PwdAvoid = XAvoidSimilar->Checked();
  settings.PwdLen = XUpDown->Position();
  formfill::SetPageFillSettings(settings);
  WritePasswordSetting(u"PWD_UPPER", settings.PwdUpper);
  WritePasswordSetting(u"PWD_LOWER", settings.PwdLower);
  WritePasswordSetting(u"PWD_NUM", settings.PwdNum);
  WritePasswordSetting(u"PWD_SYMB", settings.PwdSymb);
  WritePasswordSetting(u"PWD_AVOID", settings.PwdAvoid);
  // The length is stored as an integer, the other options as booleans.
  if (Config) Config->WriteInteger(u"PWD_LEN", settings.PwdLen);
  Close();
}

// --- TFormPasswordHistory --------------------------------------------------------------

TFormPasswordHistory::TFormPasswordHistory(TDialogLauncher& launcher, HWND ownerWindow)
    : TListWatchForm(launcher, TDialogSlot::PasswordHistory, ownerWindow,
                     "Data has been changed. Your Password History needs to reload all data.",
                     kHistoryTitle) {
  SetName("FormPasswordHistory");
  BorderStyle = TFormBorderStyle::bsSizeable;
  SetWideControlText(this, u"Pellix - Password History");
  SetBounds(0, 0, 560, 340);
  ListViewHistory = PlaceControl<TUniListView>(*this, *this, "ListViewHistory", {8, 8, 544, 290});
  ListViewHistory->SetViewStyle(TViewStyle::vsReport);
  ListViewHistory->ReadOnly = true;
  ListViewHistory->SetRowSelect(true);
  ListViewHistory->HideSelection = false;
  const std::pair<const char16_t*, int> columns[] = {
      {u"Date", 120}, {u"Password", 90}, {u"Website Name", 90}, {u"Website URL", 544 - 300 - 4}};
  for (const auto& [caption, width] : columns) {
    TUniListColumn* column = ListViewHistory->Columns().Add();
    column->SetCaption(caption);
    column->SetWidth(width);
  }
  // Any row change, selection included, updates the buttons.
  ListViewHistory->OnChange = [this](TObject*, TListItem*, TItemChange) { UpdateButtons(); };
  showPasswords =
      PlaceCaptioned<TUniCheckBox>(*this, *this, "UniCheckBox1", u"Show Passwords", {8, 310, 150, 17});
  showPasswords->OnClick = [this](TObject*) { ShowPasswordsClick(); };
  btnCopyPassword =
      PlaceButton(*this, *this, "btnCopyPassword", u"Copy To Clipboard", {250, 306, 110, 25}, mrNone);
  btnCopyPassword->OnClick = [this](TObject*) { btnCopyPasswordClick(); };
  btnClearList = PlaceButton(*this, *this, "btnClearList", u"Clear List", {368, 306, 90, 25}, mrNone);
  btnClearList->OnClick = [this](TObject*) { btnClearListClick(); };
  BtnClose = PlaceButton(*this, *this, "BtnClose", u"Close", {466, 306, 86, 25}, mrNone);
  BtnClose->Cancel = true;
  BtnClose->OnClick = [this](TObject*) { Close(); };

  historyMenu = AddPopupMenu(*this, "PopupMenu1");
  AddMenuEntry(*this, *historyMenu, "CopyToClipboard1", u"Copy To Clipboard",
               [this](TObject*) { btnCopyPasswordClick(); });
  AddMenuEntry(*this, *historyMenu, "N1", u"-", nullptr);
  AddMenuEntry(*this, *historyMenu, "DeletePassword1", u"Delete Password",
               [this](TObject*) { DeletePasswordClick(); });
  AddMenuEntry(*this, *historyMenu, "ClearList1", u"Clear List", [this](TObject*) { btnClearListClick(); });
  ListViewHistory->PopupMenu = historyMenu;
  // The keyboard starts in the list, whose rows the arrows go through.
  FocusOnShow(*this, ListViewHistory);
  TranslateForm(*this);
}

// The password list's LastAccess stamp, or 0 when no list is loaded. LoadList and this window's
// own deletions store the stamp they leave in SeenStamp.
DWORD TFormPasswordHistory::ListStamp() { return PasswordList ? PasswordList->LastAccess : 0; }

// ShowPasswordsClick calls this again for each row when the box changes, so rows switch between
// the password and the mask.
std::u16string TFormPasswordHistory::PasswordText(const TPasswordItem& record) const {
  return showPasswords->Checked() ? record.GetPassword() : kPasswordMask;
}

// Rebuilds every row from the list, skipping marked records. SeenStamp takes the list's stamp, so
// the rows count as matching it. Without a list the view stays empty and only the buttons are
// updated.
void TFormPasswordHistory::LoadList() {
  ListViewHistory->Items().Clear();
  if (PasswordList) {
    TListChange change(PasswordList.get());
    for (int i = 0; i < PasswordList->Count(); ++i) {
      TPasswordItem* record = PasswordList->Password(i);
      if (record->Marked) continue;
      TUniListItem* row = ListViewHistory->Items().Add();
      row->SetCaption(DateTimeToStr(record->Date));
      row->SubItems().Add(PasswordText(*record));
      row->SubItems().Add(record->Caption());
      row->SubItems().Add(record->URL());
      // Stores the record's menu id, not a pointer, passed through intptr_t to fit the row's void*
      // data; RecordOfRow reverses this.
      row->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(MenuItemId(record))));
    }
    SeenStamp = PasswordList->LastAccess;
  }
  UpdateButtons();
}

void TFormPasswordHistory::UpdateButtons() {
  btnClearList->SetEnabled(ListViewHistory->Items().Count() > 0);
  btnCopyPassword->SetEnabled(ListViewHistory->Selected() != nullptr);
}

TPasswordItem* TFormPasswordHistory::RecordOfRow(const TListItem* row) const {
  if (row == nullptr) return nullptr;
  // Looks the id up again instead of keeping a pointer. The result is accepted only when the found
  // record belongs to this password list; otherwise the answer is null.
  TDataItem* record = FindMenuItem(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(row->Data())));
  return record != nullptr && record->Owner == PasswordList.get() ? static_cast<TPasswordItem*>(record)
                                                                  : nullptr;
}

void TFormPasswordHistory::btnCopyPasswordClick() {
  if (!PasswordList) return;
  std::u16string password;
  {
    TListChange change(PasswordList.get());
    const TPasswordItem* record = RecordOfRow(ListViewHistory->Selected());
    if (record == nullptr) return;
    password = record->GetPassword();
  }
  CopyTextToClipboard(Handle(), password);
}

void TFormPasswordHistory::DeletePasswordClick() {
  // Asks only when a row is selected. The row's record is looked up again after the question is
  // answered.
  if (!PasswordList || ListViewHistory->Selected() == nullptr) return;
  if (!AskYesNo(Handle(), "Are you sure you want to delete this record from the Password Usage History?"))
    return;
  {
    TListChange change(PasswordList.get());
    if (const TPasswordItem* record = RecordOfRow(ListViewHistory->Selected())) {
      // Deletes by the record's index and saves the whole list. SeenStamp then takes the new
      // stamp, as LoadList does, so the view counts as matching the list.
      PasswordList->Delete(PasswordList->IndexOf(record));
      if (!PasswordList->SaveToFile()) LogError("the password history could not be saved");
      SeenStamp = PasswordList->LastAccess;
    }
  }
  // The selected row is removed from the view even when its record was not found.
  if (TUniListItem* row = ListViewHistory->Selected()) row->Delete();
  UpdateButtons();
}

void TFormPasswordHistory::btnClearListClick() {
  if (!PasswordList) return;
  if (!AskYesNo(Handle(), "Do you really want to delete all passwords from Passwords History?")) return;
  {
    TListChange change(PasswordList.get());
    while (PasswordList->Count() > 0) PasswordList->Delete(PasswordList->Count() - 1);
    if (!PasswordList->SaveToFile()) LogError("the password history could not be saved");
    SeenStamp = PasswordList->LastAccess;
  }
  ListViewHistory->Items().Clear();
  UpdateButtons();
}

// Rewrites only the password column (sub-item 0) of each row whose record is still found. The rows
// are not rebuilt, so their order and the selection stay.
void TFormPasswordHistory::ShowPasswordsClick() {
  if (!PasswordList) return;
  TListChange change(PasswordList.get());
  for (int i = 0; i < ListViewHistory->Items().Count(); ++i) {
    TUniListItem* row = ListViewHistory->Items().Item(i);
    if (const TPasswordItem* record = RecordOfRow(row)) row->SubItems().Put(0, PasswordText(*record));
  }
}
