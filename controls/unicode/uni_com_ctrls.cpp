/*
 * Puts a wide-character layer over the class library's list view, tool bar, page control and
 * up-down control. Each window is created as a Unicode window. WndProc catches the ANSI messages
 * the class library sends for item and column texts, tab items and button strings, and resends
 * them in wide form through PassOn to the base class's WndProc. Wide copies of captions and
 * sub-items live beside the 8-bit ones. A list view's updateLock_, raised by the wide setters,
 * tells SetItemTextA that a change came from the wide side and must not be copied back from the
 * 8-bit text. List item texts are callbacks, which WideNotify answers from the wide copies.
 */
#include "controls/unicode/uni_com_ctrls.h"

#include <algorithm>

#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_system.h"
#include "platform/base/text.h"

namespace {

template <typename Char>
bool IsCallbackText(const Char* text) {
  // A pointer with the value -1 is the Windows callback marker (LPSTR_TEXTCALLBACK), not a string.
  return reinterpret_cast<std::intptr_t>(text) == -1;
}

// Hands a message on to the class library's handling below the wide layer.
template <typename Handler>
LRESULT PassOn(const Handler& handler, UINT message, WPARAM wParam, LPARAM lParam) {
  // The message goes straight to the given base-class handler with Result 0, so a rewritten wide
  // message skips this class's own WndProc and is not caught a second time.
  TMessage m{message, wParam, lParam, 0};
  handler(m);
  return m.Result;
}

// The wide window of a wide common control: Unicode, and wide notifications.
void CreateWideCommonWindow(TWinControl* control, const TCreateParams& params, const char16_t* systemClass) {
  CreateUnicodeHandle(control, params, systemClass);
  // CCM_SETUNICODEFORMAT TRUE makes the control send wide notifications such as LVN_GETDISPINFOW,
  // which WideNotify handles.
  SendMessageW(control->Handle(), CCM_SETUNICODEFORMAT, TRUE, 0);
}

// Holds a list view's update lock for one scope.
class UpdateLock {
 public:
  // A null counter, for an item outside a wide list view, makes the lock do nothing; the
  // destructor never takes the count below zero.
  explicit UpdateLock(int* counter) : counter_(counter) {
    if (counter_ != nullptr) ++*counter_;
  }
  ~UpdateLock() {
    if (counter_ != nullptr && *counter_ > 0) --*counter_;
  }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  int* counter_;
};

}  // namespace

// --- columns ---------------------------------------------------------------------------

std::u16string TUniListColumn::Caption() { return GetSyncedWideString(caption_, TListColumn::Caption()); }

void TUniListColumn::SetCaption(const std::u16string& value) {
  // The getter runs first, so caption_ has passed through GetSyncedWideString before
  // SetSyncedWideString stores the new value; the lambda sets the 8-bit caption.
  Caption();
  SetSyncedWideString(value, caption_, TListColumn::Caption(),
                      [this](const std::string& text) { TListColumn::SetCaption(text); });
}

// --- sub-items -------------------------------------------------------------------------

template <typename Change>
void TWideSubItems::Locked(const Change& change) {
  // While the lock is up, SetItemTextA does not copy 8-bit texts back over the wide list, so the
  // 8-bit half of a change cannot undo the wide half.
  UpdateLock lock(TUniCustomListView::UpdateLockOf(*owner_));
  change();
}

int TWideSubItems::AddObject(const std::u16string& s, TObject* object) {
  int index = 0;
  Locked([&] {
    // The wide list stores nullptr, because objects live only on the 8-bit sub-items, which
    // GetObject and PutObject use. The 8-bit copy goes in at the index the wide list returned.
    index = TUniStringList::AddObject(s, nullptr);
    // IgnoreInherited is set while SyncSubItems copies from the 8-bit list, so those changes are
    // not written back to their own source.
    if (!IgnoreInherited) owner_->TListItem::SubItems().InsertObject(index, platform::WideToAnsi(s), object);
  });
  return index;
}

void TWideSubItems::InsertObject(int index, const std::u16string& s, TObject* object) {
  Locked([&] {
    TUniStringList::InsertObject(index, s, nullptr);
    if (!IgnoreInherited) owner_->TListItem::SubItems().InsertObject(index, platform::WideToAnsi(s), object);
  });
}

void TWideSubItems::Put(int index, const std::u16string& s) {
  Locked([&] {
    TUniStringList::Put(index, s);
    if (!IgnoreInherited) owner_->TListItem::SubItems().Put(index, platform::WideToAnsi(s));
  });
}

void TWideSubItems::Delete(int index) {
  Locked([&] {
    TUniStringList::Delete(index);
    if (!IgnoreInherited) owner_->TListItem::SubItems().Delete(index);
  });
}

void TWideSubItems::Clear() {
  Locked([&] {
    TUniStringList::Clear();
    if (!IgnoreInherited) owner_->TListItem::SubItems().Clear();
  });
}

TObject* TWideSubItems::GetObject(int index) const { return owner_->TListItem::SubItems().GetObject(index); }

void TWideSubItems::PutObject(int index, TObject* object) {
  owner_->TListItem::SubItems().PutObject(index, object);
}

void TWideSubItems::SetUpdateState(bool updating) {
  // Both lists enter and leave the update state together.
  TUniStringList::SetUpdateState(updating);
  owner_->TListItem::SubItems().SetUpdateState(updating);
}

// --- items -----------------------------------------------------------------------------

TUniListItem::TUniListItem(TListItems* owner) : TListItem(owner) {}

TUniListItem::~TUniListItem() = default;

std::u16string TUniListItem::Caption() { return GetSyncedWideString(caption_, TListItem::Caption()); }

void TUniListItem::SetCaption(const std::u16string& value) {
  Caption();
  UpdateLock lock(TUniCustomListView::UpdateLockOf(*this));
  SetSyncedWideString(value, caption_, TListItem::Caption(),
                      [this](const std::string& text) { TListItem::SetCaption(text); });
}

void TUniListItem::SyncSubItems() {
  TSubItems& ansi = TListItem::SubItems();
  // The 8-bit sub-items are the source here, so writing back to them stays off until the end.
  subItems_.IgnoreInherited = true;
  // Missing wide entries are added and differing ones replaced; any extra wide entries are then
  // dropped from the end so both counts match.
  for (int i = 0; i < ansi.Count(); ++i) {
    std::string text = ansi.Strings(i);
    if (i >= subItems_.Count()) {
      subItems_.Add(platform::AnsiToWide(text));
    } else if (platform::WideToAnsi(subItems_.Strings(i)) != text) {
      subItems_.Put(i, platform::AnsiToWide(text));
    }
  }
  while (subItems_.Count() > ansi.Count()) subItems_.Delete(subItems_.Count() - 1);
  subItems_.IgnoreInherited = false;
}

void TUniListItem::Assign(const TListItem& source) {
  // The base class copies the 8-bit state. The wide caption and sub-items follow only when the
  // source is also a wide item, and the const_cast is needed because Caption and SubItems are not
  // const members.
  TListItem::Assign(source);
  auto* wide = dynamic_cast<const TUniListItem*>(&source);
  if (wide == nullptr) return;
  auto& from = const_cast<TUniListItem&>(*wide);
  SetCaption(from.Caption());
  subItems_.Assign(from.SubItems());
}

// --- list view -------------------------------------------------------------------------

int UniListViewSort(LPARAM item1, LPARAM item2, LPARAM listWindow) {
  // The third argument is the list view's window handle, and item1 and item2 are the ids FindById
  // looks up. A missing control or item compares as equal.
  auto* view = dynamic_cast<TUniCustomListView*>(TWinControl::FindControl(static_cast<HWND>(listWindow)));
  if (view == nullptr) return 0;
  auto* a = dynamic_cast<TUniListItem*>(view->Items().FindById(static_cast<std::uint32_t>(item1)));
  auto* b = dynamic_cast<TUniListItem*>(view->Items().FindById(static_cast<std::uint32_t>(item2)));
  if (a == nullptr || b == nullptr) return 0;
  // OnCompare gets the data argument 0 and writes its answer into result.
  if (view->OnCompare) {
    int result = 0;
    view->OnCompare(view, a, b, 0, result);
    return result;
  }
  // False is the value CompareStrings passes for a case-sensitive list, so captions are ordered
  // with case.
  return platform::CompareText(a->Caption(), b->Caption(), false);
}

TUniCustomListView::TUniCustomListView(TComponent* owner) : TUniWideControl<TCustomListView>(owner) {
  // Replaces the class library's column and item collections with the wide ones that the rest of
  // this class reads through.
  SetColumns(std::make_unique<TUniListColumns>(this));
  SetItems(std::make_unique<TUniListItems>(this));
}

int* TUniCustomListView::UpdateLockOf(TListItem& item) {
  auto* view = dynamic_cast<TUniCustomListView*>(item.ListView());
  return view != nullptr ? &view->updateLock_ : nullptr;
}

TUniCustomListView::~TUniCustomListView() {
  // The window (and a label edit window that reaches this object) goes first.
  Destroying();
  DestroyHandle();
}

std::unique_ptr<TListItem> TUniCustomListView::CreateListItem(TListItems* owner) {
  // By default each item is a TUniListItem. OnCreateItemClass may swap in another factory, but
  // what it makes must still be a TUniListItem, or this throws.
  TListItemClass itemClass = [](TListItems* items) { return std::make_unique<TUniListItem>(items); };
  if (OnCreateItemClass) OnCreateItemClass(this, itemClass);
  std::unique_ptr<TListItem> item = itemClass(owner);
  if (dynamic_cast<TUniListItem*>(item.get()) == nullptr) {
    throw EUniInternalError("Internal Error: OnCreateItemClass.ItemClass must inherit from TUniListItem.");
  }
  return item;
}

void TUniCustomListView::AddItem(const std::u16string& caption, void* data) {
  TUniListItem* item = Items().Add();
  item->SetCaption(caption);
  item->SetData(data);
}

void TUniCustomListView::CopySelection(TCustomListView* destination) {
  // A wide destination gets the wide caption; any other destination gets its ANSI form.
  auto* wide = dynamic_cast<TUniCustomListView*>(destination);
  for (int i = 0; i < Items().Count(); ++i) {
    TUniListItem* item = Items().Item(i);
    if (!item->Selected()) continue;
    if (wide != nullptr) {
      wide->AddItem(item->Caption(), item->Data());
    } else {
      // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): a failed cast leaves a list view of another kind
      destination->AddItem(platform::WideToAnsi(item->Caption()), item->Data());
    }
  }
}

void TUniCustomListView::CreateWindowHandle(const TCreateParams& params) {
  CreateWideCommonWindow(this, params, WC_LISTVIEWW);
}

// The class library set an item's text (always as a callback text, which the window
// asks for in wide form): unless the wide side made the change itself, the wide
// copies follow the 8-bit texts.
void TUniCustomListView::SetItemTextA(TMessage& message) {
  auto* record = reinterpret_cast<LVITEMA*>(message.LParam);
  auto index = static_cast<int>(message.WParam);
  // updateLock_ is zero only when no wide setter is running, so only class-library changes reach
  // the wide side. Sub-item 0 refreshes the caption through Caption(); any other sub-item resyncs
  // all of them.
  if (record != nullptr && updateLock_ == 0 && index >= 0 && index < Items().Count()) {
    if (auto* item = dynamic_cast<TUniListItem*>(Items().Item(index))) {
      if (record->iSubItem == 0) {
        item->Caption();
      } else {
        item->SyncSubItems();
      }
    }
  }
  // A callback text is resent as LVM_SETITEMTEXTW with the wide marker; any other text goes to the
  // base class as it came.
  if (record != nullptr && IsCallbackText(record->pszText)) {
    LVITEMW wide{};
    wide.iSubItem = record->iSubItem;
    wide.pszText = LPSTR_TEXTCALLBACKW;
    message.Result = PassOn([this](TMessage& m) { TCustomListView::WndProc(m); }, LVM_SETITEMTEXTW,
                            message.WParam, reinterpret_cast<LPARAM>(&wide));
    return;
  }
  TCustomListView::WndProc(message);
}

LRESULT TUniCustomListView::LabelEditProc(WNDPROC previous, HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    auto key = static_cast<WORD>(wParam);
    // KeyDown may change the key or clear it. Zero swallows the key; otherwise the possibly
    // changed key goes to the edit control.
    KeyDown(key, KeyboardShiftState());
    if (key == 0) return 0;
    wParam = key;
  } else if (message == WM_CHAR) {
    TMessage packed{message, wParam, lParam, 0};
    // KeyPress sees the low byte of the character as MakeWMCharMsgSafeForAnsi leaves it; clearing
    // it swallows the character.
    MakeWMCharMsgSafeForAnsi(packed);
    char key = static_cast<char>(packed.WParam & 0xFF);
    KeyPress(key);
    if (key == 0) return 0;
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

void TUniCustomListView::BeginLabelEdit(TMessage& message) {
  auto* info = reinterpret_cast<NMLVDISPINFOW*>(message.LParam);
  TListItem* item = Items().FindById(static_cast<std::uint32_t>(info->item.lParam));
  if (item == nullptr || !CanEdit(item)) {
    // A Result of 1 cancels the edit, for an unknown item or one that CanEdit refuses.
    message.Result = 1;
    return;
  }
  auto edit = static_cast<HWND>(SendMessageW(Handle(), LVM_GETEDITCONTROL, 0, 0));
  if (edit != 0) {
    // The edit control is subclassed. Its previous procedure is captured so LabelEditProc can
    // chain to it, and labelEditHook_ owns the stub, replacing the one from the last edit.
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWL_WNDPROC));
    labelEditHook_ = std::make_unique<platform::win::WindowProcStub>(
        [this, previous](HWND window, UINT m, WPARAM w, LPARAM l) {
          return LabelEditProc(previous, window, m, w, l);
        });
    SetWindowLongPtrW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(labelEditHook_->Proc()));
  }
  message.Result = 0;
}

// A wide OnEdited gets the wide text; else the class library's gets its ANSI form, and
// only a text it changed replaces the wide one (an unchanged one keeps its characters).
void TUniCustomListView::EndLabelEdit(TMessage& message) {
  auto* info = reinterpret_cast<NMLVDISPINFOW*>(message.LParam);
  message.Result = 0;
  auto* item = dynamic_cast<TUniListItem*>(Items().FindById(static_cast<std::uint32_t>(info->item.lParam)));
  // A null text means the edit was cancelled, so the caption stays as it was.
  if (item == nullptr || info->item.pszText == nullptr || info->item.iItem == -1) return;
  std::u16string text = info->item.pszText;
  if (OnEdited) {
    OnEdited(this, item, text);
  } else if (TCustomListView::OnEdited) {
    std::string ansi = platform::WideToAnsi(text);
    std::string given = ansi;
    TCustomListView::OnEdited(this, item, ansi);
    if (ansi != given) text = platform::AnsiToWide(ansi);
  }
  // The wide setter holds the update lock, so the 8-bit update it causes does not overwrite the
  // wide caption.
  item->SetCaption(text);
}

void TUniCustomListView::WideNotify(TMessage& message) {
  auto* header = reinterpret_cast<NMHDR*>(message.LParam);
  if (header->code == LVN_BEGINLABELEDITW) return BeginLabelEdit(message);
  if (header->code == LVN_ENDLABELEDITW) return EndLabelEdit(message);
  if (header->code != LVN_GETDISPINFOW) {
    TCustomListView::WndProc(message);
    return;
  }
  auto* info = reinterpret_cast<NMLVDISPINFOW*>(message.LParam);
  // Everything but the text through the class library's ANSI handling.
  NMLVDISPINFOA ansi{};
  ansi.hdr = info->hdr;
  ansi.hdr.code = LVN_GETDISPINFOA;
  // Without LVIF_TEXT, the class library fills the other fields but leaves the text buffer alone.
  // Only iImage is copied back.
  ansi.item.mask = info->item.mask & ~LVIF_TEXT;
  ansi.item.iItem = info->item.iItem;
  ansi.item.iSubItem = info->item.iSubItem;
  ansi.item.iImage = info->item.iImage;
  ansi.item.lParam = info->item.lParam;
  PassOn([this](TMessage& m) { TCustomListView::WndProc(m); }, CN_NOTIFY, message.WParam,
         reinterpret_cast<LPARAM>(&ansi));
  info->item.iImage = ansi.item.iImage;
  // Text is only filled in when asked for, and when the buffer has room for at least the
  // terminator.
  if (!(info->item.mask & LVIF_TEXT) || info->item.pszText == nullptr || info->item.cchTextMax <= 0) return;
  auto* item = dynamic_cast<TUniListItem*>(Items().FindById(static_cast<std::uint32_t>(info->item.lParam)));
  if (item == nullptr) return;
  std::u16string text;
  int subItem = info->item.iSubItem;
  if (subItem == 0) {
    text = item->Caption();
  } else if (subItem <= item->SubItems().Count()) {
    // Column k reads wide sub-item k - 1, since column 0 is the caption.
    text = item->SubItems().Strings(subItem - 1);
  } else {
    return;  // past the last sub-item: nothing
  }
  // Leaves room for the terminator: with cchTextMax 4, abcdef becomes abc followed by 0.
  std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(info->item.cchTextMax) - 1);
  std::copy_n(text.begin(), count, info->item.pszText);
  info->item.pszText[count] = 0;
}

void TUniCustomListView::WndProc(TMessage& message) {
  switch (message.Msg) {
    case LVM_SETITEMTEXTA:
      SetItemTextA(message);
      return;
    case LVM_SETCOLUMNA: {
      auto* record = reinterpret_cast<LVCOLUMNA*>(message.LParam);
      auto index = static_cast<int>(message.WParam);
      // Records without text, or for an index outside Columns(), go to the base class unchanged; a
      // callback or null text below counts as empty.
      if (record == nullptr || !(record->mask & LVCF_TEXT) || index < 0 || index >= Columns().Count()) break;
      TUniListColumn* column = Columns().Items(index);
      std::string text =
          record->pszText != nullptr && !IsCallbackText(record->pszText) ? record->pszText : "";
      // A wide caption whose ANSI form is the new text stays.
      if (platform::WideToAnsi(column->caption_) != text) column->caption_ = platform::AnsiToWide(text);
      LVCOLUMNW wide{record->mask,       record->fmt,     record->cx, column->caption_.data(),
                     record->cchTextMax, record->iSubItem};
      message.Result = PassOn([this](TMessage& m) { TCustomListView::WndProc(m); }, LVM_SETCOLUMNW,
                              message.WParam, reinterpret_cast<LPARAM>(&wide));
      return;
    }
    case LVM_SORTITEMS:
      // Only the class library's default comparison is swapped for UniListViewSort, so sorting
      // uses the wide captions; a custom callback is left alone.
      if (message.LParam == reinterpret_cast<LPARAM>(&DefaultListViewSort)) {
        message.LParam = reinterpret_cast<LPARAM>(&UniListViewSort);
      }
      break;
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
      if (SubItemImagesAndInfoTips) {
        constexpr DWORD kExtra = LVS_EX_SUBITEMIMAGES | LVS_EX_INFOTIP;
        // wParam is the mask of styles to change, and a zero mask means every style is taken from
        // lParam, so only a non-zero mask needs the extra bits.
        if (message.WParam != 0) message.WParam |= kExtra;
        message.LParam |= kExtra;
      }
      break;
    case CN_NOTIFY:
      // WideNotify handles the wide label-edit and text requests and passes every other
      // notification to the base class.
      WideNotify(message);
      return;
    default:
      break;
  }
  TCustomListView::WndProc(message);
}

// --- tool bar --------------------------------------------------------------------------

void TUniToolButton::SetMenuItem(TMenuItem* item) {
  // The base class sets the 8-bit texts first; a wide menu item then replaces them with its wide
  // caption and hint.
  TToolButton::SetMenuItem(item);
  if (auto* wide = dynamic_cast<TUniMenuItem*>(item)) {
    SetCaption(wide->Caption());
    SetHint(wide->Hint());
  }
}

void TUniToolBar::CreateWindowHandle(const TCreateParams& params) {
  CreateWideCommonWindow(this, params, TOOLBARCLASSNAMEW);
}

void TUniToolBar::WndProc(TMessage& message) {
  if (message.Msg == TB_INSERTBUTTONA && message.LParam != 0) {
    // The copy is the one changed, so the sender's TBBUTTON keeps its 8-bit string index.
    TBBUTTON record = *reinterpret_cast<const TBBUTTON*>(message.LParam);
    for (int i = 0; i < ButtonCount(); ++i) {
      auto* button = dynamic_cast<TUniToolButton*>(Buttons(i));
      // Only a wide button with the same command id and a non-negative iString gets a wide string.
      if (button == nullptr || button->Command() != record.idCommand || record.iString < 0) continue;
      // The wide caption and its terminator, then the list's empty end.
      std::u16string caption = button->Caption();
      caption.push_back(u'\0');
      // TB_ADDSTRINGW answers with the new string's index, which replaces the 8-bit one in the
      // copy.
      record.iString = PassOn([this](TMessage& m) { TToolBar::WndProc(m); }, TB_ADDSTRINGW, 0,
                              reinterpret_cast<LPARAM>(caption.c_str()));
      break;
    }
    message.Result = PassOn([this](TMessage& m) { TToolBar::WndProc(m); }, TB_INSERTBUTTONA, message.WParam,
                            reinterpret_cast<LPARAM>(&record));
    return;
  }
  TToolBar::WndProc(message);
}

// --- page control ----------------------------------------------------------------------

void TUniTabSheet::CreateWindowHandle(const TCreateParams& params) { CreateUnicodeHandle(this, params, u""); }

void TUniTabSheet::WndProc(TMessage& message) {
  // This only happens before the window exists. The ANSI text becomes the wide caption unless the
  // current wide caption already converts to it, and settingText_ stops this path from running
  // again while the helper is updated.
  if (message.Msg == WM_SETTEXT && !HandleAllocated() && !settingText_ && message.LParam != 0) {
    std::string text = reinterpret_cast<const char*>(message.LParam);
    auto* helper = TWideControlHelper::Find(this);
    if (helper == nullptr || platform::WideToAnsi(helper->WideCaption) != text) {
      settingText_ = true;
      TWideControlHelper::For(this)->WideCaption = platform::AnsiToWide(text);
      settingText_ = false;
    }
  }
  TTabSheet::WndProc(message);
}

void TUniPageControl::CreateWindowHandle(const TCreateParams& params) {
  CreateWideCommonWindow(this, params, WC_TABCONTROLW);
}

void TUniPageControl::SendWideTab(TMessage& message, UINT wideMessage) {
  auto* record = reinterpret_cast<const TCITEMA*>(message.LParam);
  TTabSheet* sheet = nullptr;
  // With TCIF_PARAM the sheet comes from the tab's lParam; with only TCIF_TEXT it is the page at
  // the message's index.
  if (record->mask & TCIF_PARAM) {
    sheet = SheetOfTab(record->lParam);
  } else if ((record->mask & TCIF_TEXT) && static_cast<int>(message.WParam) < PageCount()) {
    sheet = Pages(static_cast<int>(message.WParam));
  }
  std::u16string caption;
  // A wide sheet gives its wide caption and another sheet its widened ANSI caption; with no sheet,
  // the record's own text is widened.
  if (auto* wide = dynamic_cast<TUniTabSheet*>(sheet)) {
    caption = wide->Caption();
  } else if (sheet != nullptr) {
    caption = platform::AnsiToWide(sheet->Caption());
  } else if (record->pszText != nullptr) {
    caption = platform::AnsiToWide(record->pszText);
  }
  TCITEMW wide{record->mask,       record->dwState, record->dwStateMask, caption.data(),
               record->cchTextMax, record->iImage,  record->lParam};
  message.Result = PassOn([this](TMessage& m) { TPageControl::WndProc(m); }, wideMessage, message.WParam,
                          reinterpret_cast<LPARAM>(&wide));
}

// The first page whose wide caption has the key as its hot key becomes the active one.
bool TUniPageControl::DialogChar(WORD charCode) {
  for (int i = 0; i < PageCount(); ++i) {
    auto* page = dynamic_cast<TUniTabSheet*>(Pages(i));
    if (page == nullptr || !IsWideCharAccel(charCode, page->Caption())) continue;
    // The first matching page decides, so if the page cannot change now, false is returned without
    // trying later pages.
    if (!CanChange() || !Visible() || !Enabled()) return false;
    SetActivePage(page);
    Change();
    return true;
  }
  return false;
}

void TUniPageControl::WndProc(TMessage& message) {
  switch (message.Msg) {
    case TCM_SETITEMA:
      if (message.LParam != 0) return SendWideTab(message, TCM_SETITEMW);
      break;
    case TCM_INSERTITEMA:
      if (message.LParam != 0) return SendWideTab(message, TCM_INSERTITEMW);
      break;
    case CM_DIALOGCHAR:
      if (DialogChar(static_cast<WORD>(message.WParam))) {
        message.Result = 1;
        return;
      }
      break;
    default:
      break;
  }
  TPageControl::WndProc(message);
}

// --- up-down ---------------------------------------------------------------------------

void TUniCustomUpDown::CreateWindowHandle(const TCreateParams& params) {
  // Created as a wide up-down window, like the other controls here.
  CreateWideCommonWindow(this, params, UPDOWN_CLASSW);
}
