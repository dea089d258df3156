/*
 * Wraps the system EDIT, COMBOBOX and BUTTON windows, and adds a painted group box and label, as
 * controls of the class library. Windowed controls add their class and style bits in CreateParams
 * and push stored fields into each new window in CreateWnd. Their setters store a field and, only
 * when a handle exists, send the matching message, so property values set before the window exists
 * or across RecreateWnd are not lost. Dispatch turns CN_COMMAND notifications and owner-draw
 * requests into Change, Click, Select and the drop-down events, and handles CM_DIALOGKEY and
 * CM_DIALOGCHAR for keyboard access.
 */
#include "platform/classlib/std_ctrls.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/menus.h"

namespace {

// The notification code is the high word of WParam, for example EN_CHANGE or BN_CLICKED.
WORD NotifyCode(const TMessage& message) { return HIWORD(static_cast<DWORD>(message.WParam)); }

// The character after a single "&" of an 8-bit caption matches the key, without case.
bool IsAccel(WPARAM key, const std::string& caption) {
  // The bound i + 1 < size means a trailing "&" never matches. A "&&" pair is a literal ampersand
  // and is skipped, so in "Save && &Quit" the key 'q' matches the "Q". Only the first single "&"
  // is tested.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    // Both one-character strings are upper-cased, so 'q' and 'Q' match the same key.
    std::string a(1, caption[i + 1]), b(1, static_cast<char>(key & 0xFF));
    return platform::AnsiUpperCase(a) == platform::AnsiUpperCase(b);
  }
  return false;
}

}  // namespace

// The search starts with the control itself, so a form passed in is returned as is; nullptr when
// no ancestor is a form.
TCustomForm* GetParentForm(TControl* control) {
  for (TControl* c = control; c != nullptr; c = c->Parent()) {
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
  }
  return nullptr;
}

// --- TCustomEdit -----------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetBounds(0, 0, 121, 21);
}

// The edit styles are read only when the window is created, which is why the border style setter
// recreates the window.
void TCustomEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, "EDIT");
  params.Style |= ES_AUTOHSCROLL | ES_LEFT;
  if (passwordChar_ != 0) params.Style |= ES_PASSWORD;
  if (readOnly_) params.Style |= ES_READONLY;
  if (borderStyle_ == TBorderStyle::bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Pushes the stored text limit, password character and modified flag into the new window after the
// base class creates it.
void TCustomEdit::CreateWnd() {
  TWinControl::CreateWnd();
  HWND handle = Handle();
  ::SendMessageA(handle, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  if (passwordChar_ != 0)
    ::SendMessageA(handle, EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
  ::SendMessageA(handle, EM_SETMODIFY, modified_ ? 1 : 0, 0);
}

// The flag is read while the window still exists, before the base class destroys it, so that
// CreateWnd can restore it after a RecreateWnd.
void TCustomEdit::DestroyWnd() {
  modified_ = Modified();
  TWinControl::DestroyWnd();
}

void TCustomEdit::SetMaxLength(int value) {
  // Negative lengths are clamped to 0.
  maxLength_ = std::max(0, value);
  if (HandleAllocated()) ::SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomEdit::SetPasswordChar(char value) {
  // An unchanged value returns early, which avoids a needless message and repaint.
  if (value == passwordChar_) return;
  passwordChar_ = value;
  if (HandleAllocated()) {
    ::SendMessageA(Handle(), EM_SETPASSWORDCHAR, static_cast<unsigned char>(value), 0);
    Invalidate();
  }
}

void TCustomEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  if (HandleAllocated()) ::SendMessageA(Handle(), EM_SETREADONLY, value ? 1 : 0, 0);
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
  // The border is a creation style, so any real change recreates the window.
  if (value == borderStyle_) return;
  borderStyle_ = value;
  RecreateWnd();
}

bool TCustomEdit::Modified() {
  // Answers from the live window when there is one, otherwise from the cached flag.
  return HandleAllocated() ? ::SendMessageA(Handle(), EM_GETMODIFY, 0, 0) != 0 : modified_;
}

void TCustomEdit::SetModified(bool value) {
  modified_ = value;
  if (HandleAllocated()) ::SendMessageA(Handle(), EM_SETMODIFY, value ? 1 : 0, 0);
}

int TCustomEdit::SelStart() {
  DWORD start = 0;
  ::SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  return static_cast<int>(start);
}

// Equal start and end collapse the selection to a caret at value.
void TCustomEdit::SetSelStart(int value) {
  ::SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(value), value);
}

int TCustomEdit::SelLength() {
  DWORD start = 0, end = 0;
  ::SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // For example, start 3 and end 7 give 4.
  return static_cast<int>(end - start);
}

void TCustomEdit::SetSelLength(int value) {
  // Keeps the current start and moves the end, so start 3 and value 4 select 3 to 7.
  int start = SelStart();
  ::SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start + value);
}

std::string TCustomEdit::SelText() {
  int start = SelStart(), length = SelLength();
  // The selection offsets are used as byte indices into Text().
  return Text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

// EM_REPLACESEL replaces the current selection, or inserts at the caret when nothing is selected.
void TCustomEdit::SetSelText(const std::string& value) {
  ::SendMessageA(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

// Start 0 with end -1 selects the whole text.
void TCustomEdit::SelectAll() { ::SendMessageA(Handle(), EM_SETSEL, 0, -1); }

void TCustomEdit::Dispatch(TMessage& message) {
  // EN_CHANGE raises OnChange and is not passed to the base class.
  if (message.Msg == CN_COMMAND && NotifyCode(message) == EN_CHANGE) {
    Change();
    return;
  }
  // The base class handles the message first, so the focus change is complete before the selection
  // is set.
  TWinControl::Dispatch(message);
  // A one-line edit that the keyboard comes to by Tab, by its window's opening or by
  // the program has its whole text selected, so that typing replaces it; a click
  // leaves the caret where it lands.
  if (message.Msg == WM_SETFOCUS && !(GetWindowLongA(Handle(), GWL_STYLE) & ES_MULTILINE) &&
      GetKeyState(VK_LBUTTON) >= 0) {
    SelectAll();
  }
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

// --- combo box -------------------------------------------------------------------------------

std::string TComboBoxStrings::Get(int index) const {
  HWND handle = comboBox_->Handle();
  // CB_ERR means the index is out of range, and the result is then an empty string.
  LRESULT length = ::SendMessageA(handle, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  // The extra byte leaves room for the terminating null. The text is then cut to the copied length
  // clamped to 0..length, so a 5-character item keeps 5 characters.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  LRESULT got =
      ::SendMessageA(handle, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  if (got == CB_ERR) return {};
  text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
  return text;
}

int TComboBoxStrings::GetCount() const {
  return static_cast<int>(::SendMessageA(comboBox_->Handle(), CB_GETCOUNT, 0, 0));
}

void TComboBoxStrings::Clear() {
  // CB_RESETCONTENT also empties the edit field, so the text is saved first and put back
  // afterwards.
  std::string text = comboBox_->Text();
  ::SendMessageA(comboBox_->Handle(), CB_RESETCONTENT, 0, 0);
  comboBox_->SetText(text);
  comboBox_->Update();
}

void TComboBoxStrings::Delete(int index) {
  ::SendMessageA(comboBox_->Handle(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void TComboBoxStrings::Insert(int index, const std::string& s) {
  // A negative result (CB_ERR or CB_ERRSPACE) raises EOutOfResources.
  if (::SendMessageA(comboBox_->Handle(), CB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(s.c_str())) < 0) {
    throw EOutOfResources("Unable to insert a line");
  }
}

int TComboBoxStrings::Add(const std::string& s) {
  LRESULT index = ::SendMessageA(comboBox_->Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  if (index < 0) throw EOutOfResources("Unable to insert a line");
  return static_cast<int>(index);
}

int TComboBoxStrings::IndexOf(const std::string& s) const {
  // WParam -1 searches the whole list from the start; the result is CB_ERR (-1) when no item
  // matches.
  return static_cast<int>(::SendMessageA(comboBox_->Handle(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(s.c_str())));
}

TObject* TComboBoxStrings::GetObject(int index) const {
  // Item data holds a number from the combo box's table, not a pointer; ObjectOfNumber maps it
  // back.
  LRESULT number = ::SendMessageA(comboBox_->Handle(), CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return number == CB_ERR ? nullptr : comboBox_->ObjectOfNumber(number);
}

void TComboBoxStrings::PutObject(int index, TObject* object) {
  ::SendMessageA(comboBox_->Handle(), CB_SETITEMDATA, static_cast<WPARAM>(index),
                 comboBox_->ObjectNumber(object));
}

void TComboBoxStrings::SetUpdateState(bool updating) {
  ::SendMessageA(comboBox_->Handle(), WM_SETREDRAW, updating ? 0 : 1, 0);
  if (!updating) comboBox_->Invalidate();
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TCustomListControl(owner), items_(std::make_unique<TComboBoxStrings>(this)) {
  SetTabStop(true);
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
}

TCustomComboBox::~TCustomComboBox() {
  // Destroying runs before DestroyHandle, and DestroyWnd saves items only while csDestroying is
  // absent from ComponentState.
  Destroying();
  DestroyHandle();
}

// Objects are kept in the window as numbers. nullptr is always 0; a known object reuses its number
// (linear search), and a new one takes nextObject_, which then increments. Adding the same object
// twice yields one number.
LPARAM TCustomComboBox::ObjectNumber(TObject* object) {
  if (object == nullptr) return 0;
  for (const auto& [number, known] : objects_) {
    if (known == object) return number;
  }
  LPARAM number = nextObject_++;
  objects_[number] = object;
  return number;
}

TObject* TCustomComboBox::ObjectOfNumber(LPARAM number) const {
  auto found = objects_.find(number);
  // An unknown number gives nullptr.
  return found == objects_.end() ? nullptr : found->second;
}

void TCustomComboBox::CreateParams(TCreateParams& params) {
  TCustomListControl::CreateParams(params);
  CreateSubClass(params, "COMBOBOX");
  // Indexed by style_ as an integer, so the TComboBoxStyle order must match this table.
  static constexpr DWORD kStyles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST,
                                      CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                      CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE};
  params.Style |= WS_VSCROLL | CBS_HASSTRINGS | CBS_AUTOHSCROLL | kStyles[style_];
}

void TCustomComboBox::CreateWnd() {
  // The text is copied before creation and written back last, because the item and selection
  // restore below can change what the edit field shows.
  std::string text = text_;
  TCustomListControl::CreateWnd();
  HWND handle = Handle();
  // Height and limit are sent only when they were set to positive values.
  if (itemHeight_ > 0) ::SendMessageA(handle, CB_SETITEMHEIGHT, 0, itemHeight_);
  if (maxLength_ > 0) ::SendMessageA(handle, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  // saved_ is set by DestroyWnd when it saved items. Items are re-added with their objects, then
  // the saved list is cleared so that a later creation does not add them twice; a saved index of
  // -1 leaves nothing selected.
  if (saved_) {
    for (const auto& [item, object] : savedItems_) {
      LRESULT index = ::SendMessageA(handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      ::SendMessageA(handle, CB_SETITEMDATA, static_cast<WPARAM>(index), ObjectNumber(object));
    }
    savedItems_.clear();
    saved_ = false;
    if (savedIndex_ >= 0) ::SendMessageA(handle, CB_SETCURSEL, static_cast<WPARAM>(savedIndex_), 0);
  }
  SetText(text);
}

void TCustomComboBox::DestroyWnd() {
  // Except during destruction, copies each string, object and the selection out of the window
  // before it goes, so a RecreateWnd keeps the list. An empty list leaves saved_ false.
  if (!(ComponentState() & csDestroying)) {
    int count = items_->Count();
    savedItems_.clear();
    for (int i = 0; i < count; ++i) savedItems_.emplace_back(items_->Strings(i), items_->Objects(i));
    savedIndex_ = ItemIndex();
    saved_ = count > 0;
  }
  TCustomListControl::DestroyWnd();
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
  // The style is a creation style, so a change recreates the window; DestroyWnd and CreateWnd
  // carry the items across.
  if (value == style_) return;
  style_ = value;
  RecreateWnd();
}

// CB_GETCURSEL returns -1 when no item is selected.
int TCustomComboBox::ItemIndex() { return static_cast<int>(::SendMessageA(Handle(), CB_GETCURSEL, 0, 0)); }

void TCustomComboBox::SetItemIndex(int value) {
  // The message is sent only when the selection actually changes.
  if (ItemIndex() != value) ::SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

int TCustomComboBox::ItemHeight() {
  return HandleAllocated() ? static_cast<int>(::SendMessageA(Handle(), CB_GETITEMHEIGHT, 0, 0)) : itemHeight_;
}

void TCustomComboBox::SetItemHeight(int value) {
  // Values of 0 or less are ignored, and the previous height stays.
  if (value <= 0) return;
  itemHeight_ = value;
  if (HandleAllocated()) ::SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, value);
}

bool TCustomComboBox::DroppedDown() { return ::SendMessageA(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0; }

void TCustomComboBox::SetDroppedDown(bool value) {
  ::SendMessageA(Handle(), CB_SHOWDROPDOWN, value ? 1 : 0, 0);
}

void TCustomComboBox::SetMaxLength(int value) {
  maxLength_ = std::max(0, value);
  if (HandleAllocated()) ::SendMessageA(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

int TCustomComboBox::SelStart() {
  DWORD start = 0;
  ::SendMessageA(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), 0);
  return static_cast<int>(start);
}

// CB_SETEDITSEL takes start and end in the low and high words of lParam; equal values leave a
// caret at value.
void TCustomComboBox::SetSelStart(int value) {
  ::SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(static_cast<WORD>(value), static_cast<WORD>(value)));
}

int TCustomComboBox::SelLength() {
  DWORD start = 0, end = 0;
  ::SendMessageA(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

void TCustomComboBox::SetSelLength(int value) {
  // For example, start 2 and value 3 send MAKELPARAM(2, 5).
  int start = SelStart();
  ::SendMessageA(Handle(), CB_SETEDITSEL, 0,
                 MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(start + value)));
}

std::string TCustomComboBox::SelText() {
  // Styles without an edit field have no text selection and give an empty string.
  if (style_ == csDropDownList || style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) return {};
  return Text().substr(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelLength()));
}

HWND TCustomComboBox::EditHandle() {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // Without a separate edit field, hwndItem is the combo box's own handle, and 0 is returned
  // instead.
  if (!GetComboBoxInfo(Handle(), &info) || info.hwndItem == Handle()) return 0;
  return info.hwndItem;
}

HWND TCustomComboBox::ListHandle() {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(Handle(), &info) ? info.hwndList : 0;
}

void TCustomComboBox::CopySelection(TCustomListControl* destination) {
  int index = ItemIndex();
  // Copies the selected item with its object; nothing happens when no item is selected.
  if (index != -1) destination->AddItem(items_->Strings(index), items_->Objects(index));
}

void TCustomComboBox::DrawItem(int index, const RECT& rect, UINT state) {
  // An OnDrawItem handler replaces the default drawing entirely.
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  // The brush and font colours were set by Dispatch for the selected state; an index below 0 only
  // fills the rectangle.
  canvas_.FillRect(rect);
  // The item text is drawn 2 pixels in from the left edge of its rectangle.
  if (index >= 0) canvas_.TextOut(rect.left + 2, rect.top, items_->Strings(index));
}

void TCustomComboBox::Dispatch(TMessage& message) {
  if (message.Msg == CN_BASE + WM_DRAWITEM) {
    const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
    // The canvas borrows the item's DC for this call only and is detached again after DrawItem;
    // Result 1 marks the item as drawn.
    canvas_.SetHandle(draw.hDC);
    canvas_.Font().Assign(&Font());
    bool selected = draw.itemState & ODS_SELECTED;
    canvas_.Brush().SetColor(selected ? clHighlight : Color());
    canvas_.Font().SetColor(selected ? clHighlightText : Font().Color());
    DrawItem(static_cast<int>(draw.itemID), draw.rcItem, draw.itemState);
    canvas_.SetHandle(0);
    message.Result = 1;
    return;
  }
  // Only CN_COMMAND is handled below; any notification the switch does not list is dropped without
  // reaching the base class.
  if (message.Msg != CN_COMMAND) {
    TCustomListControl::Dispatch(message);
    return;
  }
  switch (NotifyCode(message)) {
    case CBN_SELCHANGE: {
      int index = ItemIndex();
      // The text is set from the chosen item (empty when none) before Change, so OnChange sees the
      // new text; Select follows.
      SetText(index >= 0 ? items_->Strings(index) : "");
      Change();
      Select();
      return;
    }
    case CBN_EDITCHANGE:
      Change();
      return;
    case CBN_DROPDOWN:
      DropDown();
      return;
    case CBN_CLOSEUP:
      CloseUp();
      return;
    default:
      return;
  }
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}
void TCustomComboBox::Select() {
  if (OnSelect) OnSelect(this);
}
void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}
void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

// --- buttons ---------------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

std::unique_ptr<TControlActionLink> TButtonControl::CreateActionLink() {
  return std::make_unique<TButtonActionLink>(this);
}

void TButtonControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, "BUTTON");
  // WordWrap adds BS_MULTILINE, so the caption can run onto more than one line.
  if (WordWrap) params.Style |= BS_MULTILINE;
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 75, 25);
  SetColor(clBtnFace);
}

void TButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  params.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool value) {
  if (value == default_) return;
  default_ = value;
  // LParam 1 asks the button to redraw with the new style.
  if (HandleAllocated()) ::SendMessageA(Handle(), BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 1);
}

void TButton::Click() {
  // A ModalResult other than mrNone is copied to the parent form before the click event; with no
  // parent form only the event runs.
  if (ModalResult != mrNone) {
    if (auto* form = GetParentForm(this)) form->ModalResult = ModalResult;
  }
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& message) {
  if (message.Msg == CN_COMMAND && NotifyCode(message) == BN_CLICKED) {
    Click();
    return;
  }
  if (message.Msg == CM_DIALOGKEY) {
    // Return belongs to the focused button, or to the default one while no button has
    // the focus.
    bool buttonFocused = dynamic_cast<TButton*>(FindControl(GetFocus())) != nullptr;
    bool active = buttonFocused ? Focused() : default_;
    // Escape goes to any Cancel button, whichever control has the focus. The click runs only when
    // CanFocus allows it, and Result 1 tells the sender the key was used.
    bool mine = (message.WParam == VK_RETURN && active) || (message.WParam == VK_ESCAPE && Cancel);
    if (mine && CanFocus(this)) {
      Click();
      message.Result = 1;
      return;
    }
  }
  TButtonControl::Dispatch(message);
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 97, 17);
  SetColor(clBtnFace);
}

void TCustomCheckBox::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  // BS_3STATE does not change its own check mark, so BN_CLICKED goes to Toggle, which sets the
  // state through SetState.
  params.Style |= BS_3STATE;
}

void TCustomCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  ::SendMessageA(Handle(), BM_SETCHECK, static_cast<WPARAM>(state_), 0);
}

void TCustomCheckBox::SetState(TCheckBoxState value) {
  if (value == state_) return;
  state_ = value;
  if (HandleAllocated()) ::SendMessageA(Handle(), BM_SETCHECK, static_cast<WPARAM>(state_), 0);
  // Click runs on every real change, whether it comes from code or from the user.
  Click();
}

void TCustomCheckBox::Toggle() {
  // Unchecked goes to grayed when AllowGrayed is set, otherwise to checked; grayed goes to
  // checked, and checked goes to unchecked.
  switch (state_) {
    case cbUnchecked:
      SetState(AllowGrayed ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

void TCustomCheckBox::Dispatch(TMessage& message) {
  if (message.Msg == CN_COMMAND && NotifyCode(message) == BN_CLICKED) {
    Toggle();
    return;
  }
  TButtonControl::Dispatch(message);
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
  SetColor(clBtnFace);
}

void TRadioButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  // BS_RADIOBUTTON does not check itself, so SetChecked manages the mark and the group.
  params.Style |= BS_RADIOBUTTON;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  ::SendMessageA(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  if (HandleAllocated()) ::SendMessageA(Handle(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
  // Unchecking fires no Click. Checking unchecks every other TRadioButton with the same Parent;
  // those calls return early, so there is no recursion back into this button.
  if (!value) return;
  if (Parent() != nullptr) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* sibling = dynamic_cast<TRadioButton*>(Parent()->Controls(i));
      if (sibling != nullptr && sibling != this) sibling->SetChecked(false);
    }
  }
  Click();
}

void TRadioButton::Dispatch(TMessage& message) {
  if (message.Msg == CN_COMMAND && NotifyCode(message) == BN_CLICKED) {
    // A click on a button that is already checked does nothing, because SetChecked returns early.
    SetChecked(true);
    return;
  }
  TButtonControl::Dispatch(message);
}

// --- group box -------------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  // csAcceptsControls lets other controls be placed inside the group box.
  ControlStyle |= csAcceptsControls;
  SetBounds(0, 0, 185, 105);
  SetColor(clBtnFace);
}

void TCustomGroupBox::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // WS_CLIPCHILDREN keeps the box's painting off its child windows.
  params.Style |= WS_CLIPCHILDREN;
}

void TCustomGroupBox::Paint() {
  TCanvas& canvas = Canvas();
  canvas.Font().Assign(&Font());
  canvas.Brush().SetColor(Color());
  RECT client = ClientRect();
  canvas.FillRect(client);
  int height = canvas.TextHeight("0");
  // The frame top sits at half the text height less 1, so the line runs through the caption; a
  // height of 16 puts it at 7.
  RECT frame{0, height / 2 - 1, client.right, client.bottom};
  // With Ctl3D, a highlight frame one pixel down and right sits under a shadow frame, giving an
  // etched line.
  if (Ctl3D) {
    canvas.Brush().SetColor(clBtnHighlight);
    canvas.FrameRect(RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom});
    canvas.Brush().SetColor(clBtnShadow);
    canvas.FrameRect(RECT{frame.left, frame.top, frame.right - 1, frame.bottom - 1});
  } else {
    canvas.Brush().SetColor(SystemColor(COLOR_WINDOWFRAME));
    canvas.FrameRect(frame);
  }
  if (!HasCaption()) return;
  // The caption sits 8 pixels in, on a box of the control's colour.
  RECT text{8, 0, 8, height};
  canvas.RequiredState(csHandleValid | csFontValid);
  // DT_CALCRECT draws nothing; it widens the rectangle to the caption's width. That area is then
  // filled with the control's colour to hide the frame line behind the caption.
  DrawCaption(canvas.Handle(), text, DT_CALCRECT | DT_SINGLELINE);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(text);
  canvas.RequiredState(csHandleValid | csFontValid);
  SetBkMode(canvas.Handle(), TRANSPARENT);
  SetTextColor(canvas.Handle(), ColorToRGB(Font().Color()));
  DrawCaption(canvas.Handle(), text, DT_SINGLELINE);
}

bool TCustomGroupBox::HasCaption() { return !Caption().empty(); }

void TCustomGroupBox::DrawCaption(HDC dc, RECT& rect, UINT flags) {
  std::string caption = Caption();
  DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rect, flags);
}

// Focuses the first windowed child, in Controls order, that CanFocus allows; nothing happens when
// there is none.
void TCustomGroupBox::SelectFirst() {
  for (int i = 0; i < ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(Controls(i));
    if (child != nullptr && CanFocus(child)) {
      child->SetFocus();
      return;
    }
  }
}

void TCustomGroupBox::Dispatch(TMessage& message) {
  // The caption's accelerator moves the focus to the first child, and Result 1 consumes the key.
  if (message.Msg == CM_DIALOGCHAR && IsAccel(message.WParam, Caption()) && CanFocus(this)) {
    SelectFirst();
    message.Result = 1;
    return;
  }
  TCustomControl::Dispatch(message);
}

// --- label -----------------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 17);
  SetColor(clBtnFace);
}

void TCustomLabel::SetAlignment(TAlignment value) {
  alignment_ = value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool value) {
  autoSize_ = value;
  // AdjustBounds resizes only when AutoSize is on.
  AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool value) {
  wordWrap_ = value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value) {
  showAccelChar_ = value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* value) {
  // Moves the free notification from the old control to the new one, so Notification can clear the
  // pointer when that control is freed.
  if (focusControl_ != nullptr) focusControl_->RemoveFreeNotification(this);
  focusControl_ = value;
  if (value != nullptr) value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == focusControl_) focusControl_ = nullptr;
}

UINT TCustomLabel::TextFlags() const {
  UINT flags = DT_EXPANDTABS;
  if (wordWrap_) flags |= DT_WORDBREAK;
  // DT_NOPREFIX makes "&" draw as itself when accelerator characters are not shown.
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  return flags;
}

void TCustomLabel::DoDrawText(RECT& rect, UINT flags) {
  std::string text = Caption();
  // When measuring, an empty caption, or a lone "&" that draws nothing, gets a space so the
  // measured rectangle is one line high rather than zero.
  if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&"))) text += ' ';
  TCanvas& canvas = Canvas();
  canvas.Font().Assign(&Font());
  canvas.RequiredState(csHandleValid | csFontValid);
  HDC dc = canvas.Handle();
  SetBkMode(dc, TRANSPARENT);
  // Enabled text and measuring use one pass in the font colour. Disabled text is drawn in
  // highlight one pixel down and right, then in shadow on top, which gives an embossed look.
  if (Enabled() || (flags & DT_CALCRECT)) {
    SetTextColor(dc, ColorToRGB(Font().Color()));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
    return;
  }
  RECT shifted{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1};
  SetTextColor(dc, ColorToRGB(clBtnHighlight));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &shifted, flags);
  SetTextColor(dc, ColorToRGB(clBtnShadow));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
}

void TCustomLabel::Paint() {
  TCanvas& canvas = Canvas();
  RECT client = ClientRect();
  if (!Transparent) {
    canvas.Brush().SetColor(Color());
    canvas.FillRect(client);
  }
  static constexpr UINT kAlignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  // Indexed by alignment_, so the TAlignment order must match left, right, centre.
  UINT flags = TextFlags() | kAlignments[alignment_];
  RECT rect = client;
  // Other layouts measure the text height first. tlBottom places the text at the bottom; any other
  // non-top layout centres it, so a client bottom of 40 and a height of 16 give top 12 and bottom
  // 28.
  if (Layout != tlTop) {
    RECT measured = client;
    DoDrawText(measured, flags | DT_CALCRECT);
    int height = measured.bottom - measured.top;
    rect.top = Layout == tlBottom ? client.bottom - height : (client.bottom - height) / 2;
    rect.bottom = rect.top + height;
  }
  DoDrawText(rect, flags);
}

void TCustomLabel::AdjustBounds() {
  // Skipped when AutoSize is off or while loading. The text is measured with a screen DC, since
  // the label has no window of its own.
  if (!autoSize_ || (ComponentState() & csLoading)) return;
  HDC dc = GetDC(0);
  Canvas().SetHandle(dc);
  RECT rect = ClientRect();
  DoDrawText(rect, TextFlags() | DT_CALCRECT);
  Canvas().SetHandle(0);
  ReleaseDC(0, dc);
  int width = rect.right - rect.left, left = Left();
  // Right-justified labels keep their right edge and centred ones their centre: with Width 100 and
  // a measured width of 60, left moves 40 or 20 to the right.
  if (alignment_ == taRightJustify) left += Width() - width;
  if (alignment_ == taCenter) left += (Width() - width) / 2;
  SetBounds(left, Top(), width, rect.bottom - rect.top);
}

void TCustomLabel::Dispatch(TMessage& message) {
  switch (message.Msg) {
    // A text or font change can alter the measured size, so both call AdjustBounds.
    case CM_TEXTCHANGED:
      Invalidate();
      AdjustBounds();
      return;
    case CM_FONTCHANGED:
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      // The accelerator moves the focus to focusControl_ only for an enabled label that shows
      // accelerator characters; the message is never passed to the base class.
      if (focusControl_ != nullptr && Enabled() && showAccelChar_ && IsAccel(message.WParam, Caption()) &&
          CanFocus(focusControl_)) {
        focusControl_->SetFocus();
        message.Result = 1;
      }
      return;
    default:
      TGraphicControl::Dispatch(message);
      FollowClick(message);
  }
}
