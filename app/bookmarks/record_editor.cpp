/*
 * Builds the two stored-form dialogs. TEditItemForm::Execute lays out one edit per saved field of
 * the item in a scroll box, growing position_ row by row. Password fields get a TFocusEdit whose
 * real value lives in passwords_, and whose focus and button handlers switch it between mask,
 * clear text and typing; SaveClick writes every edit back into the item. TBookmarkForm::Execute
 * shows the add or the replace panel by mode, proposes a name not yet among the candidates and, on
 * Save, fills the caller's TBookmarkResult. Its Cancel menu can instead record an ignore choice
 * and add the submitted form, page or domain to the ignore list.
 */
#include "app/bookmarks/record_editor.h"

#include <mutex>

#include "app/help/help_window.h"
#include "app/window_base/form_translation.h"
#include "app/window_base/window_parts.h"
#include "data/data_startup.h"
#include "data/ignore_lists.h"
#include "data/menu_messages.h"
#include "platform/base/text.h"
#include "platform/classlib/date_text.h"
#include "support/translator.h"

namespace {

// The same text fills a masked edit for any non-empty stored password; the real password stays in
// passwords_.
constexpr char16_t kHiddenPassword[] = u"*****";
// The left edge of the scroll box's rows, and the room kept for its scroll bar.
constexpr int kFieldLeft = 14;
constexpr int kScrollBarRoom = 20;
constexpr int kFieldHeight = 18;
// A password button's Tag holds this on top of its field's number while the password
// shows in clear text.
constexpr long kShownFlag = 256;
// The proposed bookmark name is the caption cut to this many characters, before any " (n)" is
// added.
constexpr std::size_t kProposedNameLength = 35;

// Only the text is translated; the prefix stays as written.
std::u16string PellixTitle(const char* text) { return u"Pellix - " + Translate(text); }

// The width of a control's caption in its font.
int CaptionWidth(TUniCheckBox& box) {
  // A 1×1 bitmap only supplies a canvas that can carry the check box's font for measuring.
  TBitmap measure;
  measure.SetSize(1, 1);
  measure.Canvas().Font().Assign(&box.Font());
  return WideCanvasTextWidth(measure.Canvas(), box.Caption());
}

}  // namespace

// OnExit runs before the edit handles losing the focus, and OnEnter after it has taken the focus.
void TFocusEdit::Dispatch(TMessage& message) {
  if (message.Msg == WM_KILLFOCUS && OnExit) OnExit(this);
  TUniEdit::Dispatch(message);
  if (message.Msg == WM_SETFOCUS && OnEnter) OnEnter(this);
}

// --- TEditItemForm ---------------------------------------------------------------------

TEditItemForm::TEditItemForm(TComponent* owner) : TForm(owner) {
  SetName("EditItemForm");
  BorderStyle = TFormBorderStyle::bsDialog;
  SetWideControlText(this, u"Pellix - Edit Bookmark");
  SetBounds(0, 0, 374, 464);
  // Captions are given in English here and translated by TranslateForm at the end of the
  // constructor.
  mainLabel = PlaceBoldLabel(*this, *this, "mainLabel", u"Form Bookmark", {12, 12, 350, 16});
  PlaceCaptioned<TUniLabel>(*this, *this, "lblRecord", u"Record Name:", {12, 42, 90, 14});
  recEdit = PlaceControl<TUniEdit>(*this, *this, "recEdit", {104, 38, 258, 21});
  PlaceCaptioned<TUniLabel>(*this, *this, "lblLast", u"Last Used:", {12, 68, 90, 14});
  lastEdit = PlaceControl<TUniEdit>(*this, *this, "lastEdit", {104, 64, 258, 21});
  lastEdit->SetReadOnly(true);
  lastEdit->SetColor(clBtnFace);
  PlaceCaptioned<TUniLabel>(*this, *this, "lblWeb", u"Website URL:", {12, 94, 90, 14});
  webEdit = PlaceControl<TUniEdit>(*this, *this, "webEdit", {104, 90, 258, 21});
  separatorLine = PlaceControl<TUniBevel>(*this, *this, "Bevel1", {12, 120, 350, 2});
  separatorLine->Shape = TBevelShape::bsTopLine;
  // The box's labels are transparent: they show its colour, white or (for a new
  // bookmark) grey.
  fieldsBox = PlaceControl<TUniScrollBox>(*this, *this, "UniScrollBox", {12, 128, 350, 250});
  fieldsBox->SetColor(clWindow);

  vaultPanel = PlaceControl<TUniPanel>(*this, *this, "vaultPanel", {0, 384, 374, 36});
  vaultPanel->SetBevelOuter(bvNone);
  PlaceCaptioned<TUniLabel>(*this, *vaultPanel, "lblVault", u"Lock to Vault:", {12, 11, 80, 14});
  helpImage = PlaceControl<TImage>(*this, *vaultPanel, "helpImage", {96, 10, 16, 16});
  helpImage->Tag = kHelpTopicRecords;
  cbVault = PlaceControl<TUniComboBox>(*this, *vaultPanel, "cbVault", {120, 7, 242, 21});
  cbVault->SetStyle(csDropDownList);
  cbVault->Items().Add(u"... none ..");
  cbVault->SetItemIndex(0);
  // The vault box holds only the "none" entry and stays disabled.
  cbVault->SetEnabled(false);

  buttPanel = PlaceControl<TUniPanel>(*this, *this, "buttPanel", {0, 420, 374, 42});
  buttPanel->SetBevelOuter(bvNone);
  buttBook = PlaceButton(*this, *buttPanel, "buttBook", u"Save as Bookmark", {12, 8, 120, 25}, mrNone);
  buttBook->OnClick = [this](TObject*) { SaveAsBookmarkClick(); };
  butSave = PlaceButton(*this, *buttPanel, "butSave", u"Save", 206, 8, mrOk);
  butSave->SetDefault(true);
  butSave->SetEnabled(false);
  butSave->OnClick = [this](TObject*) { SaveClick(); };
  butCancel = PlaceButton(*this, *buttPanel, "butCancel", u"Cancel", 287, 8, mrCancel);
  butCancel->Cancel = true;
  // Save is enabled only while the website URL is non-empty.
  webEdit->OnChange = [this](TObject*) { butSave->SetEnabled(!webEdit->Text().empty()); };

  help_ = std::make_unique<TImageHelp>(*helpImage);
  // The keyboard starts on the name, so that Escape and Return work at once.
  FocusOnShow(*this, recEdit);
  TranslateForm(*this);
}

TEditItemForm::~TEditItemForm() = default;

bool TEditItemForm::Execute(TFormItem& item, bool history, bool showIt, bool isNew) {
  item_ = &item;
  history_ = history;
  // Only the lists are emptied here; old field controls in the box are removed by ClearFields,
  // which SaveAsBookmarkClick calls before it runs Execute again.
  FieldEdits.clear();
  passwords_.clear();
  buttBook->SetVisible(history);
  vaultPanel->SetVisible(!history);
  if (history) {
    SetWideControlText(this, PellixTitle("Edit History Record"));
    SetWideControlText(mainLabel, Translate("Form History Record"));
    // A history record hides the vault panel, so the buttons move up into its place; a bookmark
    // keeps them below it.
    buttPanel->SetBounds(0, vaultPanel->Top(), buttPanel->Width(), buttPanel->Height());
  } else {
    SetWideControlText(this, PellixTitle(isNew ? "Create Bookmark" : "Edit Bookmark"));
    fieldsBox->SetColor(isNew ? clBtnFace : clWindow);
    fieldsBox->SetEnabled(!isNew);
    SetWideControlText(mainLabel, Translate("Form Bookmark"));
    buttPanel->SetBounds(0, vaultPanel->Top() + vaultPanel->Height(), buttPanel->Width(),
                         buttPanel->Height());
  }
  // The window's height ends 2 px below the button panel, wherever that panel was put.
  SetBounds(Left(), Top(), Width(), buttPanel->Top() + buttPanel->Height() + 2);
  recEdit->SetText(item.Caption());
  lastEdit->SetText(DateTimeToStr(item.Date));
  webEdit->SetText(item.URL());

  // position_ is 12 for a fresh layout, so the heading sits at 12 and the first field row at 36.
  PlaceBoldLabel(*this, *fieldsBox, "", Translate("Fields on Forms"), {kFieldLeft, position_, 300, 14})
      ->Transparent = true;
  position_ += 14 + 10;
  // Fields that are still encoded are decoded just to be read and are encoded again below, so the
  // item keeps its state.
  const bool decoded = item.HasFields();
  if (!decoded) item.DecodeFields();
  if (item.FieldCount() == 0) {
    PlaceCaptioned<TUniLabel>(*this, *fieldsBox, "", Translate("...no saved fields on this website..."),
                              {kFieldLeft, position_, 300, 14})
        ->Transparent = true;
  }
  for (int i = 0; i < item.FieldCount(); ++i) {
    const TFormListItem* field = item.GetField(i);
    // The field's Generated flag decides whether it gets a masked password row.
    AddFieldEdit(field->Name, field->Generated, field->Value);
  }
  if (!decoded) item.EncodeFields();
  // With showIt false the window is only rebuilt and the result is false; SaveAsBookmarkClick uses
  // this while the modal loop is already running.
  return showIt && ShowModal() == mrOk;
}

void TEditItemForm::AddFieldEdit(const std::u16string& caption, bool isPassword,
                                 const std::u16string& value) {
  // A named field gets a 14 px caption line above its edit.
  if (!caption.empty()) {
    PlaceCaptioned<TUniLabel>(*this, *fieldsBox, "", caption, {kFieldLeft, position_, 300, 14})->Transparent =
        true;
    position_ += 14;
  }
  // With the box's width of 350, a plain edit is 350 − 28 − 20 = 302 px wide.
  const int plainWidth = fieldsBox->Width() - 2 * kFieldLeft - kScrollBarRoom;
  if (!isPassword) {
    FieldEdits.push_back(PlaceCaptioned<TUniEdit>(*this, *fieldsBox, "", value,
                                                  {kFieldLeft, position_, plainWidth, kFieldHeight}));
    // Each field row, captions aside, takes 27 px.
    position_ += 27;
    return;
  }
  constexpr int kPasswordWidth = 160;
  constexpr int kButtonHeight = 22;
  // The field's place in passwords_, which the handlers and Tags use to find it again.
  const int index = static_cast<int>(passwords_.size());
  auto* edit =
      PlaceControl<TFocusEdit>(*this, *fieldsBox, "", {kFieldLeft, position_, kPasswordWidth, kFieldHeight});
  edit->SetPasswordChar(u'*');
  // Tag is the index plus one, so a Tag of 0 marks a plain edit in SaveClick.
  edit->Tag = index + 1;
  const int buttonLeft = kFieldLeft + kPasswordWidth + 10;
  // Its top is (18 − 22) / 2 = −2 px from the edit's, centring the taller button on it; with a
  // plain width of 302 it runs from 184 to 316, the plain edits' right edge.
  auto* button = PlaceCaptioned<TUniButton>(*this, *fieldsBox, "", Translate("Show Password"),
                                            {buttonLeft, position_ + (kFieldHeight - kButtonHeight) / 2,
                                             kFieldLeft + plainWidth - buttonLeft, kButtonHeight});
  // The index alone means the password is masked; kShownFlag is added while it shows in clear
  // text.
  button->Tag = index;
  button->OnClick = [this, button](TObject*) { PasswordButtonClick(button); };
  passwords_.push_back({value, edit, button});
  // The handlers look the field up by index rather than holding a reference, because later
  // push_back calls may move passwords_' elements.
  edit->OnEnter = [this, index](TObject*) { PasswordEnter(passwords_[static_cast<std::size_t>(index)]); };
  edit->OnExit = [this, index](TObject*) { PasswordExit(passwords_[static_cast<std::size_t>(index)]); };
  // Without a stored password there is nothing to reveal, so the button starts disabled and the
  // edit empty.
  if (value.empty()) {
    button->SetEnabled(false);
  } else {
    edit->SetText(kHiddenPassword);
  }
  FieldEdits.push_back(edit);
  position_ += 27;
}

void TEditItemForm::PasswordButtonClick(TUniButton* button) {
  // For example, index 2 shown has Tag 258: 258 % 256 gives 2, and 258 ≥ 256 says it is shown.
  TPasswordField& field = passwords_.at(static_cast<std::size_t>(button->Tag % kShownFlag));
  const bool shown = button->Tag >= kShownFlag;
  // A password character of 0 shows the text in clear.
  field.Edit->SetPasswordChar(shown ? u'*' : 0);
  field.Edit->SetText(shown ? std::u16string(kHiddenPassword) : field.Password);
  button->SetCaption(Translate(shown ? "Show Password" : "Hide Password"));
  button->Tag += shown ? -kShownFlag : kShownFlag;
}

// A masked edit is emptied for a new password; what was stored stays until one is typed.
void TEditItemForm::PasswordEnter(TPasswordField& field) {
  // In clear-text mode the edit already holds the real password, so entering it changes nothing.
  if (field.Button->Tag >= kShownFlag) return;
  field.Edit->SetText(u"");
  field.Edit->SetModified(false);
  // The button stays disabled while a new password is typed; PasswordExit enables it again.
  field.Button->SetEnabled(false);
}

// Entering a masked field holding "x" and leaving without typing leaves Modified false, so the
// mask comes back and the stored "x" is kept.
void TEditItemForm::PasswordExit(TPasswordField& field) {
  const bool shown = field.Button->Tag >= kShownFlag;
  if (shown || field.Edit->Modified()) {
    field.Password = field.Edit->Text();
  } else {
    field.Edit->SetText(field.Password.empty() ? u"" : kHiddenPassword);
  }
  field.Edit->SetModified(false);
  // A shown password keeps its button enabled so it can be masked again.
  if (!shown) field.Button->SetEnabled(!field.Password.empty());
}

void TEditItemForm::SaveClick() {
  // A password being typed counts, though Enter leaves the focus where it is.
  for (TPasswordField& field : passwords_) {
    if (field.Edit->Focused()) PasswordExit(field);
  }
  item_->SetCaption(recEdit->Text());
  item_->SetURL(webEdit->Text());
  const bool decoded = item_->HasFields();
  if (!decoded) item_->DecodeFields();
  // Fields and edits are paired by position, up to the shorter of the two counts.
  for (int i = 0; i < item_->FieldCount() && i < static_cast<int>(FieldEdits.size()); ++i) {
    TUniEdit* edit = FieldEdits[static_cast<std::size_t>(i)];
    // A password edit may hold only the mask, so its value comes from passwords_ instead of its
    // text.
    item_->GetField(i)->Value =
        edit->Tag > 0 ? passwords_[static_cast<std::size_t>(edit->Tag - 1)].Password : edit->Text();
  }
  if (!decoded) item_->EncodeFields();
  ModalResult = mrOk;
}

void TEditItemForm::ClearFields() {
  // A password edit that goes has nothing more to store.
  for (TPasswordField& field : passwords_) field.Edit->OnEnter = field.Edit->OnExit = nullptr;
  while (fieldsBox->ControlCount() > 0) delete fieldsBox->Controls(fieldsBox->ControlCount() - 1);
  // The next layout starts again at the top row.
  position_ = 12;
}

void TEditItemForm::SaveAsBookmarkClick() {
  ClearFields();
  // Rebuilds the open window as an existing bookmark from the item, without showing it a second
  // time.
  Execute(*item_, false, false, false);
  SavedAsBookmark = true;
}

// --- TBookmarkForm ---------------------------------------------------------------------

TBookmarkForm::TBookmarkForm(TComponent* owner, HWND ownerWindow) : TForm(owner), ownerWindow_(ownerWindow) {
  SetName("BookmarkForm");
  BorderStyle = TFormBorderStyle::bsDialog;
  SetWideControlText(this, u"Pellix - Form Bookmark");
  SetBounds(0, 0, 384, 260);
  Img = PlaceControl<TImage>(*this, *this, "Img", {12, 12, 32, 32});
  LoadResourcePicture(*Img, "ICON_NEW_BOOKMARK");
  mainLabel = PlaceBoldLabel(*this, *this, "mainLabel", u"Add New Form Bookmark", {56, 12, 316, 16});
  messLabel = PlaceCaptioned<TUniLabel>(*this, *this, "messLabel", u"", {56, 32, 316, 30});
  messLabel->SetAutoSize(false);
  messLabel->SetWordWrap(true);

  PanelAdd = PlaceControl<TUniPanel>(*this, *this, "PanelAdd", {8, 70, 368, 48});
  PanelAdd->SetBevelOuter(bvNone);
  PlaceBoldLabel(*this, *PanelAdd, "lblAdd", u"Save New Form Bookmark as:", {4, 4, 360, 14});
  txtCaption = PlaceControl<TUniEdit>(*this, *PanelAdd, "txtCaption", {4, 22, 360, 21});

  // The replace panel lies at the same place as the add panel; Execute shows only one of them.
  PanelRepl = PlaceControl<TUniPanel>(*this, *this, "PanelRepl", {8, 70, 368, 98});
  PanelRepl->SetBevelOuter(bvNone);
  optNewBookmark = PlaceCaptioned<TUniRadioButton>(*this, *PanelRepl, "optNewBookmark",
                                                   u"Save New Form Bookmark as:", {4, 4, 360, 17});
  nameEdit = PlaceControl<TUniEdit>(*this, *PanelRepl, "nameEdit", {20, 24, 344, 21});
  optReplaceExisting = PlaceCaptioned<TUniRadioButton>(*this, *PanelRepl, "optReplaceExisting",
                                                       u"Replace Existing Form Bookmark:", {4, 52, 360, 17});
  // Replacing is the default; the bold font marks the radio button that is chosen.
  optReplaceExisting->SetChecked(true);
  optReplaceExisting->Font().SetStyle(fsBold);
  cbBookmarks = PlaceControl<TUniComboBox>(*this, *PanelRepl, "cbBookmarks", {20, 72, 344, 21});
  cbBookmarks->SetStyle(csDropDownList);

  PanelVault = PlaceControl<TUniPanel>(*this, *this, "PanelVault", {8, 170, 368, 60});
  PanelVault->SetBevelOuter(bvNone);
  XVault = PlaceCaptioned<TUniCheckBox>(*this, *PanelVault, "XVault", u"Lock Form Bookmark into a Vault",
                                        {4, 4, 200, 17});
  XVault->SetEnabled(false);
  helpImage = PlaceControl<TImage>(*this, *PanelVault, "helpImage", {204, 4, 16, 16});
  helpImage->Tag = kHelpTopicRecords;
  // pnlVault and PanelButt share the same top; VaultClick moves the buttons below pnlVault when it
  // shows.
  pnlVault = PlaceControl<TUniPanel>(*this, *PanelVault, "pnlVault", {0, 26, 368, 70});
  pnlVault->SetBevelOuter(bvNone);
  pnlVault->SetVisible(false);
  PlaceCaptioned<TUniLabel>(*this, *pnlVault, "lblVaultNote",
                            u"You're about to lock an item into your secure Vault.", {4, 0, 360, 14});
  PlaceCaptioned<TUniLabel>(*this, *pnlVault, "lblVaultTarget", u"Select a destination Vault:",
                            {4, 20, 360, 14});
  cbVaults = PlaceControl<TUniComboBox>(*this, *pnlVault, "cbVaults", {4, 38, 360, 21});
  cbVaults->SetStyle(csDropDownList);
  PanelButt = PlaceControl<TUniPanel>(*this, *PanelVault, "PanelButt", {0, 26, 368, 30});
  PanelButt->SetBevelOuter(bvNone);
  butSave = PlaceButton(*this, *PanelButt, "butSave", u"Save", 136, 0, mrOk);
  butSave->SetDefault(true);

  PopupMenuCancel = AddPopupMenu(*this, "PopupMenuCancel");
  const std::pair<const char*, const char16_t*> entries[] = {
      {"Cancel1", u"Cancel"},
      {"IgnoreForm1", u"Ignore this form only"},
      {"IgnorePage1", u"Ignore all forms on this webpage"},
      {"IgnoreDomain1", u"Ignore all forms on this domain"}};
  // The entry's position is the choice CancelMenuClick receives; 0 is a plain cancel.
  for (int choice = 0; choice < 4; ++choice) {
    AddMenuEntry(*this, *PopupMenuCancel, entries[choice].first, entries[choice].second,
                 [this, choice](TObject*) { CancelMenuClick(choice); });
  }
  // A glyph button that drops the menu above down.
  butCancel = PlaceControl<THIGButton>(*this, *PanelButt, "butCancel", {220, 0, 100, 25});
  butCancel->SetCaption(Translate("Cancel"));
  butCancel->SetKind(bkDropDownButton);
  butCancel->SetDropDownMenu(PopupMenuCancel);
  // A click on the button itself, not on its drop-down part, is the plain cancel.
  butCancel->OnClick = [this](TObject*) { CancelMenuClick(0); };

  txtCaption->OnChange = [this](TObject*) { NameChange(txtCaption); };
  nameEdit->OnChange = [this](TObject*) { NameChange(nameEdit); };
  optNewBookmark->OnClick = [this](TObject*) { ReplaceChoice(false); };
  optReplaceExisting->OnClick = [this](TObject*) { ReplaceChoice(true); };
  XVault->OnClick = [this](TObject*) { VaultClick(); };

  const char* messages[] = {"You can save this form as a Form Bookmark for future use.",
                            "You have just submitted a form whose URL is already in your bookmarks.",
                            "Save currently opened webpage as a Form Bookmark.",
                            "This website is already saved in your Bookmark List."};
  // messages_ is indexed by the mode constants 0 to 3.
  for (int mode = 0; mode < 4; ++mode) messages_[mode] = Translate(messages[mode]);
  TranslateForm(*this);
  help_ = std::make_unique<TImageHelp>(*helpImage);
  // Runs after TranslateForm so that the translated caption is measured; 26 px more makes room for
  // the check mark, and the help icon follows right after the box.
  const int boxWidth = CaptionWidth(*XVault) + 26;
  XVault->SetBounds(XVault->Left(), XVault->Top(), boxWidth, XVault->Height());
  helpImage->SetBounds(XVault->Left() + boxWidth, helpImage->Top(), helpImage->Width(), helpImage->Height());
}

TBookmarkForm::~TBookmarkForm() = default;

void TBookmarkForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // The owner window is used only while its handle still names a window.
  if (ownerWindow_ != 0 && IsWindow(ownerWindow_)) params.WndParent = ownerWindow_;
}

int TBookmarkForm::Execute(const std::u16string& caption, int mode, bool plainCancel,
                           TBookmarkResult& result) {
  // Modes 0 and 2 add a bookmark; any other mode uses the replace panel.
  const bool add = mode == kBookmarkAddSubmitted || mode == kBookmarkAddPage;
  TUniPanel* shown = add ? PanelAdd : PanelRepl;
  PanelAdd->SetVisible(add);
  PanelRepl->SetVisible(!add);
  shown->SetBounds(8, shown->Top(), shown->Width(), shown->Height());
  // The vault panel sits directly below whichever panel shows.
  PanelVault->SetBounds(PanelVault->Left(), shown->Top() + shown->Height(), PanelVault->Width(),
                        PanelVault->Height());
  // Lays out the buttons and sets the form's size for the vault box's current state.
  VaultClick();
  if (plainCancel) {
    butCancel->SetKind(bkCustom);
    butCancel->SetDropDownMenu(nullptr);
  }
  // A mode outside 0 to 3 shows the first message.
  SetWideControlText(messLabel, messages_[mode < 0 || mode > 3 ? 0 : mode]);
  result_ = &result;

  // The candidates are listed only in replace mode, so in add mode the cut caption is proposed as
  // it is.
  std::u16string base = caption.substr(0, kProposedNameLength);
  cbBookmarks->Items().Clear();
  if (!add && !Candidates.empty()) {
    for (const std::u16string& candidate : Candidates) cbBookmarks->Items().Add(candidate);
    cbBookmarks->SetItemIndex(0);
  }
  std::u16string name = base;
  // For the caption "Login" with candidates "Login" and "Login (1)", the loop stops at "Login
  // (2)".
  for (int n = 1; cbBookmarks->Items().IndexOf(name) >= 0; ++n)
    name = base + u" (" + platform::AnsiToWide(std::to_string(n)) + u")";
  txtCaption->SetText(name);
  nameEdit->SetText(name);
  ListVaults(cbVaults->Items());
  if (cbVaults->Items().GetCount() > 0) cbVaults->SetItemIndex(0);

  // The name is where the user starts typing.
  OnShow = [this, add](TObject*) { (add ? txtCaption : nameEdit)->SetFocus(); };
  const int answer = ShowModal();
  // The result is filled only on OK; after a cancel, CancelMenuClick has already set IgnoreChoice
  // through result_.
  if (answer == mrOk) {
    result.IgnoreChoice = 0;
    if (add) {
      result.Name = txtCaption->Text();
      result.SaveAsNew = false;
      result.Index = -1;
    } else {
      result.Name = nameEdit->Text();
      result.SaveAsNew = optNewBookmark->Checked();
      // The index into the combo box matches the place in Candidates, since they were added in
      // order.
      result.Index = cbBookmarks->ItemIndex();
    }
  }
  return answer;
}

// Escape, wherever the focus is, is Cancel with no ignore choice.
void TBookmarkForm::Dispatch(TMessage& message) {
  if (message.Msg == CM_DIALOGKEY && message.WParam == VK_ESCAPE) {
    CancelMenuClick(0);
    // A result of 1 marks the key as handled, so it goes no further.
    message.Result = 1;
    return;
  }
  TForm::Dispatch(message);
}

void TBookmarkForm::NameChange(TUniEdit* edit) { butSave->SetEnabled(!edit->Text().empty()); }

void TBookmarkForm::ReplaceChoice(bool replace) {
  // Bold marks the option that is chosen.
  optReplaceExisting->Font().SetStyle(replace ? fsBold : TFontStyles{});
  optNewBookmark->Font().SetStyle(replace ? TFontStyles{} : fsBold);
  // Replacing enables Save at once; a new bookmark needs a non-empty name in nameEdit.
  if (replace) {
    butSave->SetEnabled(true);
  } else {
    NameChange(nameEdit);
  }
}

void TBookmarkForm::VaultClick() {
  pnlVault->SetVisible(XVault->Checked());
  // With pnlVault at top 26 and 70 high, the buttons go to 96 when the box is checked and stay at
  // 26 otherwise.
  const int buttonsTop = pnlVault->Visible() ? pnlVault->Top() + pnlVault->Height() : pnlVault->Top();
  PanelButt->SetBounds(PanelButt->Left(), buttonsTop, PanelButt->Width(), PanelButt->Height());
  // The vault panel ends at the buttons' bottom: 96 + 30 = 126 px or 26 + 30 = 56 px high.
  PanelVault->SetBounds(PanelVault->Left(), PanelVault->Top(), PanelVault->Width(),
                        buttonsTop + PanelButt->Height());
  // The width is 2 × 8 + 368 = 384, the same as the constructor's.
  SetBounds(Left(), Top(), 2 * PanelVault->Left() + PanelVault->Width(),
            PanelVault->Top() + PanelVault->Height());
}

// The ignore choices put the submitted form, its page or its domain on the ignore
// list, under the program's data lock and then the list's own.
void TBookmarkForm::CancelMenuClick(int choice) {
  // The choice is recorded even for a plain cancel, as 0.
  if (result_ != nullptr) result_->IgnoreChoice = choice;
  // Only menu entries 1 to 3, with a submitted form and an ignore list, add an entry; when no form
  // was submitted they just cancel.
  if (choice >= 1 && choice <= 3 && Message != nullptr && IgnoreList) {
    // Choice 1 gives kIgnoreForm, 2 gives kIgnoreForm − 1 and 3 gives kIgnoreForm − 2.
    const int kind = kIgnoreForm + 1 - choice;
    std::scoped_lock data(DataLock);
    std::scoped_lock list(*IgnoreList);
    IgnoreList->Add(Message->Caption, Message->URL, kind, Message->FormID, Message->FormName);
  }
  ModalResult = mrCancel;
}
