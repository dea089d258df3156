/*
 * Keeps menu items as a tree of plain objects and writes that tree out into native menus on
 * demand. Each item holds its sub-items, its native popup once one is made, and a 16-bit command
 * drawn from a shared pool the first time a native entry needs it. A change to any item rebuilds
 * the native entries of its parent and tells the owning menu. Popup menus register with the popup
 * list, whose hidden window turns native commands, popup openings, selections and owner-draw
 * requests back into calls on the matching item. Items of popup menus fill their native sub-menus
 * only when those open.
 */
#include "platform/classlib/menu_items.h"

#include <algorithm>
#include <deque>
#include <iterator>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/classlib/controls.h"
#include "platform/classlib/forms.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/message_queue.h"

namespace {

// Commands fit the 16 bits a WM_COMMAND carries: they start above the dialog ids, and
// a freed item's command is given again, the longest freed first, so that a command
// still on its way to a freed item is unlikely to reach a new one.
class CommandIds {
 public:
  // Freed commands are reused oldest first because freed_ is a queue; fresh numbers are handed out
  // only while no freed command is waiting.
  UINT Take() {
    const platform::MutexLock guard(lock_);
    if (!freed_.empty()) {
      UINT command = freed_.front();
      freed_.pop_front();
      return command;
    }
    // kFirst through kLast is 0xFFFF - 0x100 + 1 = 65,280 numbers, so this raises only when all of
    // them are held at once.
    if (next_ > kLast) throw EMenuError("Out of menu commands: 65,280 menu items are alive");
    return next_++;
  }
  void Give(UINT command) {
    const platform::MutexLock guard(lock_);
    freed_.push_back(command);
  }

 private:
  static constexpr UINT kFirst = 0x100, kLast = 0xFFFF;
  platform::Mutex lock_;
  UINT next_ GUARDED_BY(lock_) = kFirst;
  std::deque<UINT> freed_ GUARDED_BY(lock_);
};

// Never destroyed: items freed at process end (a static menu) still give theirs back.
CommandIds& Commands() {
  static auto* commands = new CommandIds;  // NOLINT(cppcoreguidelines-owning-memory): lives to the end
  return *commands;
}

// Geometry of drawn items, in pixels.
constexpr int kCheckWidth = 16;
constexpr int kTextGap = 4;
constexpr int kShortCutGap = 10;
constexpr int kMinHeight = 19;

// Takes every entry out of a native menu, the last first (each taken from the front
// would move all behind it).
void EmptyNative(HMENU menu) {
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) RemoveMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
}

// The native popups of sub-items belong to those items: they are taken out first.
void DestroyMenuKeepingChildren(HMENU menu) {
  // RemoveMenu leaves a removed popup alive, while DestroyMenu would also destroy sub-menus, so
  // emptying the menu first keeps the child items' handles valid.
  EmptyNative(menu);
  DestroyMenu(menu);
}

}  // namespace

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

UINT TMenuItem::Command() const {
  // The command is taken lazily, and command_ is mutable so that a const caller can take it. Zero
  // means none, which the pool never hands out because it starts at 0x100.
  if (command_ == 0) command_ = Commands().Take();
  return command_;
}

// NOLINTNEXTLINE(bugprone-exception-escape): Remove throws only for an item missing from its parent
TMenuItem::~TMenuItem() {
  Destroying();
  actionLink_.reset();
  // Children forget this parent first, so their own destructors do not call Remove on an item that
  // is already going away.
  for (TMenuItem* child : items_) child->parent_ = nullptr;
  // Leaving the parent rebuilds the parent's native entries, unless the parent is itself being
  // destroyed.
  if (parent_ != nullptr) parent_->Remove(this);
  if (handle_ != 0) DestroyMenuKeepingChildren(handle_);
  // The command goes back last, after the native entries that carried it are gone.
  if (command_ != 0) Commands().Give(command_);
}

void TMenuItem::SetCaption(const std::string& value) {
  if (caption_ == value) return;
  caption_ = value;
  MenuChanged(true);
}

// A hint is not part of the native entry, so setting it triggers no rebuild.
void TMenuItem::SetHint(const std::string& value) { hint_ = value; }

void TMenuItem::SetShortCut(TShortCut value) {
  if (shortCut_ == value) return;
  shortCut_ = value;
  MenuChanged(true);
}

void TMenuItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  MenuChanged(false);
}

void TMenuItem::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  MenuChanged(false);
}

void TMenuItem::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  MenuChanged(true);
}

void TMenuItem::SetDefault(bool value) {
  if (default_ == value) return;
  default_ = value;
  MenuChanged(false);
}

void TMenuItem::SetImageIndex(int value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  MenuChanged(true);
}

int TMenuItem::MenuIndex() const {
  if (parent_ == nullptr) return -1;
  auto& siblings = parent_->items_;
  // This is the position among the parent's items, or -1 for an item with no parent.
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  // An item may sit under only one parent; index may equal Count, which appends.
  if (item->parent_ != nullptr) throw EMenuError("Menu inserted twice");
  if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  MenuChanged(true);
}

void TMenuItem::Remove(TMenuItem* item) {
  // Looked for from the end: a menu freeing its items frees the last first.
  auto found = std::find(items_.rbegin(), items_.rend(), item);
  if (found == items_.rend()) throw EMenuError("Sub-menu is not in menu");
  // std::next(found).base() turns the reverse iterator into the forward iterator at the same
  // element.
  items_.erase(std::next(found).base());
  item->parent_ = nullptr;
  // Once the last sub-item is gone, the native popup is dropped too (see DropNative).
  if (items_.empty()) DropNative();
  if (!(ComponentState() & csDestroying)) MenuChanged(true);
}

// An item left without sub-items needs no native popup, nor does an emptied popup
// menu until it is shown again: a menu emptied and filled at each opening (the tray
// menu of thousands of bookmarks) is then made natively once, as it is shown. A menu
// bar keeps its own: its window shows it.
void TMenuItem::DropNative() {
  const bool root = parent_ == nullptr && menu_ != nullptr;
  // A main menu's native menu is attached to its window, so it is kept even when empty.
  if (root && menu_->IsMainMenu()) return;
  HMENU& native = root ? menu_->handle_ : handle_;
  if (native == 0) return;
  DestroyMenuKeepingChildren(native);
  native = 0;
  // The flag is cleared so that the next Handle starts fresh and decides again whether to defer
  // filling.
  nativeUnfilled_ = false;
}

HMENU TMenuItem::Handle() {
  if (parent_ == nullptr && menu_ != nullptr) return menu_->Handle();
  // A leaf item has no popup, so AppendNative adds a plain entry for it.
  if (items_.empty()) return 0;
  if (handle_ == 0) {
    handle_ = CreatePopupMenu();
    const TMenu* menu = GetParentMenu();
    // In a popup menu the new popup stays empty until WM_INITMENUPOPUP. In a main menu, or for an
    // item with no menu, it is filled at once.
    nativeUnfilled_ = menu != nullptr && !menu->IsMainMenu();
    if (!nativeUnfilled_) RebuildHandle();
  }
  return handle_;
}

void TMenuItem::FillNativeAsOpened() {
  if (!nativeUnfilled_) return;
  nativeUnfilled_ = false;
  RebuildHandle();
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return root->menu_;
}

TMenuItem* TMenuItem::FindByCommand(UINT command) {
  // Only leaves match, because an entry with a sub-menu posts no command; the nonzero check keeps
  // an untaken command of zero from matching.
  if (command_ != 0 && command_ == command && items_.empty()) return this;
  for (TMenuItem* child : items_)
    if (TMenuItem* found = child->FindByCommand(command)) return found;
  return nullptr;
}

TMenuItem* TMenuItem::FindByHandle(HMENU handle) {
  if (handle == 0) return nullptr;
  // The root item stands for its menu's native menu as well as for its own handle.
  if (handle_ == handle || (parent_ == nullptr && menu_ != nullptr && menu_->handle_ == handle)) return this;
  for (TMenuItem* child : items_)
    if (TMenuItem* found = child->FindByHandle(handle)) return found;
  return nullptr;
}

void TMenuItem::Click() {
  if (!enabled_) return;
  // An action that reports it handled the execution replaces OnClick; a disabled item runs
  // neither.
  if (actionLink_ && actionLink_->Execute(this)) return;
  if (OnClick) OnClick(this);
}

void TMenuItem::InitiateAction() {
  if (actionLink_) actionLink_->Update();
}

TBasicAction* TMenuItem::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TMenuItem::SetAction(TBasicAction* action) { LinkToAction(*this, actionLink_, action); }

std::unique_ptr<TMenuActionLink> TMenuItem::CreateActionLink() {
  return std::make_unique<TMenuActionLink>(this);
}

void TMenuItem::ActionChange(TObject* sender, bool checkDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (action == nullptr) return;
  // With checkDefaults only values still at their defaults are taken.
  if (!checkDefaults || caption_.empty()) SetCaption(action->Caption());
  if (!checkDefaults || hint_.empty()) SetHint(action->Hint());
  // Enabled and Visible default to true, so with checkDefaults only an item that is still enabled
  // takes the action's Enabled.
  if (!checkDefaults || enabled_) SetEnabled(action->Enabled());
  if (!checkDefaults || !checked_) SetChecked(action->Checked());
  if (!checkDefaults || visible_) SetVisible(action->Visible());
  if (!checkDefaults || imageIndex_ == -1) SetImageIndex(action->ImageIndex());
  if (!checkDefaults || shortCut_ == scNone) SetShortCut(action->ShortCut());
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // When the linked action is freed, the link is dropped so that the item never reaches the action
  // afterwards.
  if (operation == TOperation::opRemove && actionLink_ && component == Action()) actionLink_.reset();
}

// --- action link -------------------------------------------------------------------------

bool TMenuActionLink::IsCheckedLinked() const {
  return TActionLink::IsCheckedLinked() && client_->Checked() == CustomAction()->Checked();
}
bool TMenuActionLink::IsImageIndexLinked() const {
  return TActionLink::IsImageIndexLinked() && client_->ImageIndex() == CustomAction()->ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && client_->ShortCut() == CustomAction()->ShortCut();
}
void TMenuActionLink::SetChecked(bool value) {
  if (IsCheckedLinked()) client_->SetChecked(value);
}
void TMenuActionLink::SetImageIndex(int value) {
  if (IsImageIndexLinked()) client_->SetImageIndex(value);
}
void TMenuActionLink::SetShortCut(TShortCut value) {
  if (IsShortCutLinked()) client_->SetShortCut(value);
}

void TMenuItem::Loaded() {
  TComponent::Loaded();
  // Once streaming finishes, the native menu is rebuilt with all the loaded values.
  MenuChanged(true);
}

void TMenuItem::MenuChanged(bool rebuild) {
  // Headless the native menu is cheap to remake, so a state change rebuilds as well.
  static_cast<void>(rebuild);
  (parent_ != nullptr ? parent_ : this)->RebuildHandle();
  if (TMenu* menu = GetParentMenu()) menu->ItemsChanged(this);
}

bool ShowsShortCut(const TMenuItem* item) {
  if (item->ShortCut() == scNone || item->Count() > 0) return false;
  const TMenu* menu = item->GetParentMenu();
  bool topLevel = item->Parent() != nullptr && item->Parent()->Parent() == nullptr;
  // Items directly under the root of a main menu form the menu bar, where no shortcut is shown.
  return !(topLevel && menu != nullptr && menu->IsMainMenu());
}

std::u16string TMenuItem::NativeText() {
  std::u16string text = platform::AnsiToWide(caption_);
  // A tab separates the caption from the shortcut text, which the native menu aligns to the right.
  if (ShowsShortCut(this)) text += u"\t" + platform::AnsiToWide(ShortCutToText(shortCut_));
  return text;
}

void TMenuItem::AppendNative(HMENU target) {
  TMenu* menu = GetParentMenu();
  // An item is owner-drawn when its menu draws all of its items, or when the menu shows images and
  // this item has one.
  bool ownerDraw = menu != nullptr && (menu->OwnerDraw() || (menu->HasImages() && imageIndex_ >= 0));
  std::u16string text = NativeText();
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
  info.fType = IsLine() ? MFT_SEPARATOR : (ownerDraw ? MFT_OWNERDRAW : MFT_STRING);
  if (menu != nullptr && menu->IsRightToLeft()) info.fType |= MFT_RIGHTORDER;
  info.fState = (checked_ ? MFS_CHECKED : 0) | (enabled_ ? 0 : MFS_GRAYED) | (default_ ? MFS_DEFAULT : 0);
  info.wID = Command();
  // The owner-draw handlers look the item up by itemID, which is the command set here.
  info.dwItemData = info.wID;
  // Separators and owner-drawn entries carry no string. The text must stay alive until the insert
  // below, which it does as a local.
  info.dwTypeData = (info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) ? nullptr : text.data();
  // Handle makes the sub-item's popup, either filled now or deferred, as its menu dictates.
  if (HMENU sub = Handle()) {
    info.fMask |= MIIM_SUBMENU;
    info.hSubMenu = sub;
  }
  // Inserting at position GetMenuItemCount appends, so the native order matches items_.
  InsertMenuItemW(target, static_cast<UINT>(GetMenuItemCount(target)), TRUE, &info);
}

void TMenuItem::RebuildHandle() {
  HMENU target = (parent_ == nullptr && menu_ != nullptr) ? menu_->handle_ : handle_;
  // A deferred popup stays empty until it opens; rebuilding it here would undo the deferral.
  if (target == 0 || nativeUnfilled_) return;
  EmptyNative(target);
  for (TMenuItem* child : items_) {
    // Each child's popup is rebuilt before the child's own entry is added, hidden children
    // included, so the popup is current when the child shows again.
    if (child->handle_ != 0) child->RebuildHandle();
    // Hidden items get no native entry, which is why a change of visibility rebuilds.
    if (child->visible_) child->AppendNative(target);
  }
}

void TMenuItem::DrawItemText(TCanvas& canvas, RECT rect, const std::string& text, UINT format,
                             TOwnerDrawState state) {
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  std::u16string wide = platform::AnsiToWide(text);
  // Disabled text that is not under the selection is drawn embossed: first a highlight-coloured
  // copy one pixel down and right, then the shadow-coloured text over it.
  if ((state & odDisabled) && !(state & odSelected)) {
    RECT shifted{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1};
    canvas.Font().SetColor(clBtnHighlight);
    canvas.RequiredState(csHandleValid | csFontValid | csBrushValid);
    DrawTextW(canvas.Handle(), wide.c_str(), static_cast<int>(wide.size()), &shifted, format);
    canvas.Font().SetColor(clBtnShadow);
  }
  // DrawTextW works on the raw device context, so the canvas must first select its font and brush
  // into it.
  canvas.RequiredState(csHandleValid | csFontValid | csBrushValid);
  DrawTextW(canvas.Handle(), wide.c_str(), static_cast<int>(wide.size()), &rect, format);
}

void TMenuItem::AdvancedDrawItem(TCanvas& canvas, RECT rect, TOwnerDrawState state, bool topLevel) {
  if (OnAdvancedDrawItem) {
    OnAdvancedDrawItem(this, canvas, rect, state);
    return;
  }
  bool selected = (state & odSelected) != 0;
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(selected ? clHighlight : clMenu);
  canvas.FillRect(rect);
  canvas.Font().SetColor(selected ? clHighlightText : clMenuText);
  if (IsLine()) {
    // A separator is two one-pixel lines across the middle, shadow above highlight; a rect from 10
    // to 18 draws at rows 13 and 14.
    int middle = (rect.top + rect.bottom) / 2;
    canvas.Pen().SetColor(clBtnShadow);
    canvas.MoveTo(rect.left, middle - 1);
    canvas.LineTo(rect.right, middle - 1);
    canvas.Pen().SetColor(clBtnHighlight);
    canvas.MoveTo(rect.left, middle);
    canvas.LineTo(rect.right, middle);
    return;
  }
  if (checked_ && !topLevel) {
    // A check mark drawn as two strokes in the check area.
    int x = rect.left + 4, y = (rect.top + rect.bottom) / 2;
    // With rect.left 0 and a middle of 10, the stroke runs from (4,10) to (7,13) to (13,7).
    canvas.Pen().SetColor(canvas.Font().Color());
    canvas.MoveTo(x, y);
    canvas.LineTo(x + 3, y + 3);
    canvas.LineTo(x + 9, y - 3);
  }
  if (default_) canvas.Font().SetStyle(canvas.Font().Style() | fsBold);
  RECT textRect = rect;
  // Below the menu bar the text starts kCheckWidth + kTextGap = 20 pixels in, which leaves room
  // for the check mark.
  if (!topLevel) textRect.left += kCheckWidth + kTextGap;
  UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS;
  if (state & odNoAccel) format |= DT_HIDEPREFIX;
  if (!caption_.empty()) DrawItemText(canvas, textRect, caption_, format, state);
  if (ShowsShortCut(this) && !topLevel) {
    RECT shortRect = rect;
    // The shortcut is right-aligned kShortCutGap pixels in from the right edge.
    shortRect.right -= kShortCutGap;
    DrawItemText(canvas, shortRect, ShortCutToText(shortCut_), DT_RIGHT | DT_VCENTER | DT_SINGLELINE, state);
  }
}

void TMenuItem::MeasureItem(TCanvas& canvas, int& width, int& height) {
  if (IsLine()) {
    width = 0;
    height = 8;
  } else {
    // An empty caption is measured as a space so that the item keeps a text height.
    SIZE text = canvas.TextExtent(caption_.empty() ? " " : caption_);
    width = kCheckWidth + kTextGap + text.cx;
    if (ShowsShortCut(this)) width += kShortCutGap * 2 + canvas.TextExtent(ShortCutToText(shortCut_)).cx;
    // For example, text 60x13 with a shortcut 40 pixels wide gives width 20 + 60 + 20 + 40 = 140
    // and height max(19, 17) = 19.
    height = std::max(kMinHeight, static_cast<int>(text.cy) + 4);
  }
  // The handler sees the computed size and may change either value.
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

// The root item has no owner; the menu owns it through items_, and the root points back through
// menu_.
TMenu::TMenu(TComponent* owner) : TComponent(owner) { SetItems(std::make_unique<TMenuItem>(nullptr)); }

TMenu::~TMenu() {
  Destroying();
  // The items go first, while the menu and its native menu still exist for them to leave.
  items_.reset();
  if (handle_ != 0) DestroyMenuKeepingChildren(handle_);
}

void TMenu::SetItems(std::unique_ptr<TMenuItem> items) {
  items_ = std::move(items);
  items_->menu_ = this;
}

HMENU TMenu::Handle() {
  if (handle_ == 0) {
    handle_ = CreateNative();
    // CreateNative picks a bar or a popup, the root then fills it, and NativeMade runs only once
    // it is whole.
    items_->RebuildHandle();
    NativeMade();
  }
  return handle_;
}

void TMenu::SetOwnerDraw(bool value) {
  ownerDraw_ = value;
  ItemsChanged(nullptr);
}

void TMenu::SetHasImages(bool value) {
  hasImages_ = value;
  ItemsChanged(nullptr);
}

void TMenu::SetWindowHandle(HWND window) {
  window_ = window;
  // Attaching the menu makes the native menu if it does not exist yet.
  if (window != 0) SetMenu(window, Handle());
}

bool TMenu::DispatchCommand(UINT command) {
  TMenuItem* item = items_->FindByCommand(command);
  // The root item itself is never a command target.
  if (item == nullptr || item == items_.get()) return false;
  item->Click();
  return true;
}

void TMenu::ItemsChanged(TMenuItem* item) {
  // A null item marks a menu-wide change, such as owner-draw or images, that alters every entry,
  // so the whole tree is rewritten. A single item's change was already rebuilt by MenuChanged.
  if (item == nullptr && handle_ != 0) items_->RebuildHandle();
  // A menu bar must be redrawn after its native menu changes.
  if (window_ != 0) DrawMenuBar(window_);
  if (OnChange) OnChange(this);
}

// Every popup menu joins the class library's list, whose window receives the menu's native
// messages.
TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) { TheClassLibraryPopupList().Add(this); }

TPopupMenu::~TPopupMenu() {
  // A menu that outlives the list (a static one, freed after it at process end) has
  // nothing to leave.
  if (PopupList != nullptr) PopupList->Remove(this);
}

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  UINT align = Alignment == TPopupAlignment::paRight    ? TPM_RIGHTALIGN
               : Alignment == TPopupAlignment::paCenter ? TPM_CENTERALIGN
                                                        : TPM_LEFTALIGN;
  HWND window = PopupList->Window();
  // Without TPM_RETURNCMD, the pick is posted to the list window as a WM_COMMAND.
  TrackPopupMenu(Items()->Handle(), align | TPM_RIGHTBUTTON, x, y, 0, window, nullptr);
  // The pick arrives as a posted command; it is carried out before Popup returns.
  MSG msg;
  while (PeekMessageW(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageW(&msg);
}

// PopupList stays null until TheClassLibraryPopupList first runs, and becomes null again once that
// list is destroyed.
TPopupList* PopupList = nullptr;

TPopupList& TheClassLibraryPopupList() {
  static TPopupList list;
  // The pointer is set only when null, so a list installed before the first call is kept.
  if (PopupList == nullptr) PopupList = &list;
  return list;
}

TPopupList::TPopupList() = default;

TPopupList::~TPopupList() {
  if (window_ != 0) DeallocateHWnd(window_);
  // The pointer is cleared so that popup menus destroyed later skip Remove on a freed list.
  if (PopupList == this) PopupList = nullptr;
}

HWND TPopupList::Window() {
  // The window's procedure routes every message to this list's WndProc.
  if (window_ == 0) window_ = AllocateHWnd([this](TMessage& message) { WndProc(message); });
  return window_;
}

void TPopupList::Add(TPopupMenu* menu) { menus_.push_back(menu); }

void TPopupList::Remove(TPopupMenu* menu) { std::erase(menus_, menu); }

TMenuItem* TPopupList::FindItem(UINT commandOrHandle, bool byHandle) const {
  for (TPopupMenu* menu : menus_) {
    TMenuItem* root = menu->Items();
    TMenuItem* found = byHandle ? root->FindByHandle(commandOrHandle) : root->FindByCommand(commandOrHandle);
    if (found != nullptr) return found;
  }
  return nullptr;
}

void TPopupList::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_COMMAND:
      // The low word of wParam is the command. The first listed menu that has it runs it, and an
      // unknown command falls through to the default procedure.
      for (TPopupMenu* menu : menus_)
        if (menu->DispatchCommand(LOWORD(static_cast<DWORD>(message.WParam)))) return;
      break;
    case WM_INITMENUPOPUP:
      if (TMenuItem* item = FindItem(static_cast<HMENU>(message.WParam), true)) {
        // The sub-items' actions update their state before the popup appears, and then a deferred
        // popup gets its entries.
        for (int i = 0; i < item->Count(); ++i) item->Items(i)->InitiateAction();
        item->FillNativeAsOpened();
        return;
      }
      break;
    case WM_MENUSELECT: {
      if (Application == nullptr) break;
      UINT flags = HIWORD(static_cast<DWORD>(message.WParam));
      HMENU menu = static_cast<HMENU>(message.LParam);
      TMenuItem* item = nullptr;
      // For a popup, the low word is a position in menu and is turned into the sub-menu's handle.
      // Flags of 0xFFFF mark the menu closing and leave item null, which clears the hint.
      if ((flags & MF_POPUP) && menu != 0) {
        item = FindItem(GetSubMenu(menu, LOWORD(static_cast<DWORD>(message.WParam))), true);
      } else if (flags != 0xFFFF) {
        item = FindItem(LOWORD(static_cast<DWORD>(message.WParam)), false);
      }
      // The long part of the item's hint goes to the application; with no item the hint is
      // cleared.
      Application->SetHint(item != nullptr ? GetLongHint(item->Hint()) : std::string());
      return;
    }
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
      if (measure->CtlType != ODT_MENU) break;
      if (TMenuItem* item = FindItem(measure->itemID, false)) {
        // Text is measured on the screen's device context, which is detached from the canvas
        // before it is released.
        HDC dc = GetDC(0);
        TCanvas canvas;
        canvas.SetHandle(dc);
        int width = static_cast<int>(measure->itemWidth), height = static_cast<int>(measure->itemHeight);
        item->MeasureItem(canvas, width, height);
        canvas.SetHandle(0);
        ReleaseDC(0, dc);
        measure->itemWidth = static_cast<UINT>(width);
        measure->itemHeight = static_cast<UINT>(height);
        // TRUE tells the system that the message was handled.
        message.Result = TRUE;
        return;
      }
      break;
    }
    case WM_DRAWITEM: {
      auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
      if (draw->CtlType != ODT_MENU) break;
      if (TMenuItem* item = FindItem(draw->itemID, false)) {
        TCanvas canvas;
        canvas.SetHandle(draw->hDC);
        // This is the same test as in ShowsShortCut: a direct child of a main menu's root is a bar
        // entry, drawn without the check area.
        bool topLevel = item->Parent() != nullptr && item->Parent()->Parent() == nullptr &&
                        item->GetParentMenu() != nullptr && item->GetParentMenu()->IsMainMenu();
        item->AdvancedDrawItem(canvas, draw->rcItem, draw->itemState, topLevel);
        canvas.SetHandle(0);
        message.Result = TRUE;
        return;
      }
      break;
    }
    default:
      break;
  }
  message.Result = DefWindowProcW(window_, message.Msg, message.WParam, message.LParam);
}
