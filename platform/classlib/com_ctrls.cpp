/*
 * Wraps Windows common controls (list view, tool bar, tab-based page control, up-down) and draws a
 * track bar of its own. List view item objects live in TListItems, keyed by an id that only grows.
 * The window keeps just that id in each row's lParam and asks for texts through LVN_GETDISPINFOA,
 * so captions and sub-items live on the object side while order, selection and focus live in the
 * window. Cached row positions are checked against a move counter that Dispatch raises for
 * messages that can move rows. Tool bar buttons and page control sheets are kept in vectors in the
 * same order as the window's buttons and tabs, and CreateWnd sends them all again when the window
 * is remade.
 */
#include "platform/classlib/com_ctrls.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/base/text.h"
#include "platform/gdi/common_control_paint.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/frame_drawing.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/atoms.h"
#include "platform/win/input.h"
#include "platform/win/keyboard.h"

// Each control's constructor calls this with its own class flags before any window of that class
// exists. It raises the last OS error when the classes cannot be registered.
void InitCommonControl(DWORD classes) {
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), classes};
  if (!InitCommonControlsEx(&init)) RaiseLastOSError();
  platform::gdi::InstallCommonControlDrawing();
}

namespace {

// The callback marker makes the list view keep no text of its own and ask the parent through
// LVN_GETDISPINFOA each time it needs one.
char* Callback() { return LPSTR_TEXTCALLBACKA; }

// Subitem 0 is the caption and sub-items start at 1. Setting the callback marker again drops
// whatever text the window held, so the next paint asks for a fresh one.
void SetWindowItemText(HWND window, int index, int subItem) {
  LVITEMA item{};
  item.iSubItem = subItem;
  item.pszText = Callback();
  SendMessageA(window, LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// --- columns ---------------------------------------------------------------------------

int TListColumn::Index() const { return collection_->IndexOf(this); }

// An unchanged caption sends nothing. UpdateColumn ignores a negative index and a list view
// without a window.
void TListColumn::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  collection_->Owner()->UpdateColumn(Index());
}

// Same pattern as SetCaption: the new width reaches the window only when it differs.
void TListColumn::SetWidth(int value) {
  if (value == width_) return;
  width_ = value;
  collection_->Owner()->UpdateColumn(Index());
}

// The column object is always appended. The window column is inserted only if the window exists;
// otherwise CreateWnd inserts every column later, in collection order.
TListColumn* TListColumns::Add() {
  columns_.push_back(CreateColumn());
  TListColumn* column = columns_.back().get();
  TCustomListView* view = owner_;
  if (view->HandleAllocated()) {
    // The fields are mask, format, width, text, text capacity and sub-item. The text pointer only
    // has to live through the synchronous SendMessageA, which the column's own string does.
    LVCOLUMNA record{LVCF_TEXT | LVCF_WIDTH,
                     LVCFMT_LEFT,
                     column->Width(),
                     const_cast<char*>(column->Caption().c_str()),
                     0,
                     0};
    // Count() - 1 is the new column's place, so the window column and the collection entry share
    // an index.
    SendMessageA(view->Handle(), LVM_INSERTCOLUMNA, static_cast<WPARAM>(Count() - 1),
                 reinterpret_cast<LPARAM>(&record));
    view->UpdateColumn(Count() - 1);
  }
  return column;
}

// A linear search that returns -1 for a column not in this collection.
int TListColumns::IndexOf(const TListColumn* column) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].get() == column) return static_cast<int>(i);
  }
  return -1;
}

// Valid indexes run from 0 to Count() - 1. The window column is removed first, while the index
// still names the same column in both places.
void TListColumns::Delete(int index) {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  if (owner_->HandleAllocated())
    SendMessageA(owner_->Handle(), LVM_DELETECOLUMN, static_cast<WPARAM>(index), 0);
  columns_.erase(columns_.begin() + index);
}

// Deleting from the end keeps every remaining index valid and shifts nothing.
void TListColumns::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

// --- sub-items -------------------------------------------------------------------------

void TSubItems::CheckIndex(int index, int limit) const {
  // limit is inclusive. Readers pass GetCount() - 1 and Insert passes GetCount(), so with 3
  // sub-items Get accepts 0..2 and Insert accepts 0..3. On an empty list Get's limit is -1, so
  // every index throws.
  if (index < 0 || index > limit)
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Sub-item texts are held here, not in the window, which reads them through DisplayText.
std::string TSubItems::Get(int index) const {
  CheckIndex(index, GetCount() - 1);
  return items_[static_cast<std::size_t>(index)].first;
}

// The object attached to a sub-item stays on this side only; the window never sees it.
TObject* TSubItems::GetObject(int index) const {
  CheckIndex(index, GetCount() - 1);
  return items_[static_cast<std::size_t>(index)].second;
}

void TSubItems::PutObject(int index, TObject* object) {
  CheckIndex(index, GetCount() - 1);
  items_[static_cast<std::size_t>(index)].second = object;
}

// The window asks again for the texts from sub-item `from` on (they moved or changed).
void TSubItems::Refresh(int from) const {
  // Without a window, or for an item the window does not list, nothing is sent. The window asks
  // for all texts once the item is inserted.
  TCustomListView* view = owner_->ListView();
  if (!view->HandleAllocated()) return;
  // Setting a text moves no item, so the place is looked up once.
  int index = owner_->Index();
  if (index < 0) return;
  HWND window = view->Handle();
  // Sub-item i is shown in window column i + 1, because column 0 holds the caption.
  for (int i = from; i < GetCount(); ++i) SetWindowItemText(window, index, i + 1);
}

void TSubItems::Clear() {
  // The count is taken before clearing. Every column that showed a sub-item is re-asked, and
  // DisplayText answers empty past the new count of 0.
  int count = GetCount();
  items_.clear();
  TCustomListView* view = owner_->ListView();
  if (!view->HandleAllocated() || owner_->Index() < 0) return;
  for (int i = 0; i < count; ++i) SetWindowItemText(view->Handle(), owner_->Index(), i + 1);
}

// After the erase, later entries move down one. Example: 3 sub-items, delete index 1. Refresh(1)
// re-asks column 2, and GetCount() + 1 = 3 re-asks the last column, which now has no text. Column
// 1 keeps its text.
void TSubItems::Delete(int index) {
  CheckIndex(index, GetCount() - 1);
  items_.erase(static_cast<std::size_t>(index));
  Refresh(index);
  TCustomListView* view = owner_->ListView();
  if (view->HandleAllocated() && owner_->Index() >= 0)
    SetWindowItemText(view->Handle(), owner_->Index(), GetCount() + 1);
}

// Inserting at GetCount() appends. Refresh re-asks the new entry's column and every column after
// it, since their texts all moved right.
void TSubItems::Insert(int index, const std::string& s) {
  CheckIndex(index, GetCount());
  items_.insert(static_cast<std::size_t>(index), {s, nullptr});
  Refresh(index);
}

// Only the changed entry's column is re-asked; no other text moves.
void TSubItems::Put(int index, const std::string& s) {
  CheckIndex(index, GetCount() - 1);
  items_[static_cast<std::size_t>(index)].first = s;
  TCustomListView* view = owner_->ListView();
  if (view->HandleAllocated() && owner_->Index() >= 0)
    SetWindowItemText(view->Handle(), owner_->Index(), index + 1);
}

// --- items -----------------------------------------------------------------------------

TListItem::TListItem(TListItems* owner) : owner_(owner), id_(0), subItems_(this) {}

// The item owns its sub-item list, which is a member and goes with it.
TListItem::~TListItem() = default;

// The list view is reached through the owning item collection.
TCustomListView* TListItem::ListView() const { return owner_->Owner(); }

// Returns -1 while there is no window. indexHint_ and hintMoves_ form a cache: the hint is trusted
// only while the collection's move counter is the one recorded with it.
int TListItem::Index() const {
  TCustomListView* view = ListView();
  if (!view->HandleAllocated()) return -1;
  // The place found last time holds while no item moved; else it is checked first, as
  // items rarely move.
  if (indexHint_ >= 0 && hintMoves_ == owner_->moves_) return indexHint_;
  // The counter is recorded before the checks. The hint or the search result stored below is then
  // valid until the next moving message.
  HWND window = view->Handle();
  hintMoves_ = owner_->moves_;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = indexHint_;
  // LVM_GETITEMA fails for an index past the end, so a stale hint beyond the last row also falls
  // through to the full search. The hint must still hold this item's id to count.
  if (indexHint_ >= 0 && SendMessageA(window, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) &&
      item.lParam == static_cast<LPARAM>(id_)) {
    return indexHint_;
  }
  // IndexOf can return -1. A negative hint is never trusted at the top, so the next call searches
  // again.
  indexHint_ = owner_->IndexOf(this);
  return indexHint_;
}

void TListItem::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  // Index() is -1 without a window, so Handle() is only reached when the window exists.
  TCustomListView* view = ListView();
  // The window holds every caption as a callback text and asks for it when it paints;
  // while the items are being updated it paints nothing, and the update's end
  // repaints the whole list, so only a change outside an update needs telling.
  if (owner_->updateCount_ == 0) {
    if (int index = Index(); index >= 0) SetWindowItemText(view->Handle(), index, 0);
  }
  // When sorting goes by text, any caption change re-sorts the whole list at once. AlphaSort does
  // nothing without a window.
  if (view->SortType() == TSortType::stText || view->SortType() == TSortType::stBoth) view->AlphaSort();
}

// Data never goes to the window, which holds only the id. A change matters to the window only when
// the sort uses data.
void TListItem::SetData(void* value) {
  if (value == data_) return;
  data_ = value;
  TCustomListView* view = ListView();
  if (view->SortType() == TSortType::stData || view->SortType() == TSortType::stBoth) view->AlphaSort();
}

// Unlike texts, the image index is stored in the window (LVIF_IMAGE), so it is sent directly.
// Without a window, InsertAt and CreateWnd pass the stored value later.
void TListItem::SetImageIndex(int value) {
  if (value == imageIndex_) return;
  imageIndex_ = value;
  TCustomListView* view = ListView();
  if (!view->HandleAllocated() || Index() < 0) return;
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  // The second Index() call is answered from the hint cache filled by the first.
  item.iItem = Index();
  item.iImage = value;
  SendMessageA(view->Handle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// Selection lives only in the window (and in saved_ across a rebuild). An item without a window
// place reads as unselected.
bool TListItem::Selected() const {
  int index = Index();
  return index >= 0 &&
         SendMessageA(ListView()->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) != 0;
}

// stateMask limits the change to the selected bit and leaves focus alone. Without a window place
// the call does nothing and remembers nothing.
void TListItem::SetSelected(bool value) {
  int index = Index();
  if (index < 0) return;
  LVITEMA item{};
  item.state = value ? LVIS_SELECTED : 0;
  item.stateMask = LVIS_SELECTED;
  SendMessageA(ListView()->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&item));
}

// Focus, like selection, is read from the window and is false for an item with no place.
bool TListItem::Focused() const {
  int index = Index();
  return index >= 0 &&
         SendMessageA(ListView()->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_FOCUSED) != 0;
}

// Same as SetSelected, with only the focused bit in the mask.
void TListItem::SetFocused(bool value) {
  int index = Index();
  if (index < 0) return;
  LVITEMA item{};
  item.state = value ? LVIS_FOCUSED : 0;
  item.stateMask = LVIS_FOCUSED;
  SendMessageA(ListView()->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&item));
}

// The deletion notice that the window sends destroys this object through TListItems::Forget. The
// item must not be touched after this returns.
void TListItem::Delete() {
  int index = Index();
  if (index >= 0) owner_->Delete(index);
}

// Starts the window's in-place caption editor. It returns false for an unplaced item, or when the
// window refuses, for example when CanEdit says no on LVN_BEGINLABELEDITA.
bool TListItem::EditCaption() {
  int index = Index();
  return index >= 0 && SendMessageA(ListView()->Handle(), LVM_EDITLABELA, static_cast<WPARAM>(index), 0) != 0;
}

// Caption, data and image go through their setters, so the window and sorting follow. The indent
// is copied without telling the window. The id and the window state (selection, focus) are not
// copied.
void TListItem::Assign(const TListItem& source) {
  SetCaption(source.Caption());
  SetData(source.Data());
  SetImageIndex(source.ImageIndex());
  indent_ = source.Indent();
  subItems_.Assign(const_cast<TListItem&>(source).SubItems());
}

// items_ owns every item through unique_ptr, so the map's destruction frees them.
TListItems::~TListItems() = default;

// The window puts an item asked for past its last one at the end.
TListItem* TListItems::Add() { return InsertAt(std::numeric_limits<int>::max()); }

// The window clamps an index past its last row to an append, just as Add relies on.
TListItem* TListItems::Insert(int index) { return InsertAt(index); }

TListItem* TListItems::InsertAt(int index) {
  // The item first goes into the map, then into the window, so a failed insert must undo the map
  // entry.
  HWND window = owner_->Handle();
  // The view's factory is used, so OnCreateItemClass can supply a derived item type.
  std::unique_ptr<TListItem> item = owner_->CreateListItem(this);
  item->id_ = nextId_++;
  TListItem* raw = item.get();
  // Ids only grow, so the new item belongs at the end of the map.
  items_.insert_or_assign(items_.end(), raw->id_, std::move(item));
  LVITEMA record{};
  record.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  record.iItem = index;
  record.pszText = Callback();
  record.iImage = raw->imageIndex_;
  record.lParam = static_cast<LPARAM>(raw->id_);
  // LVM_INSERTITEMA answers the row the window actually used, or -1 on failure.
  auto at = SendMessageA(window, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&record));
  if (at < 0) {
    items_.erase(raw->id_);
    throw EOutOfResources("Unable to insert an item");
  }
  // moves_ is read after the send, so a count raised by the insertion itself is already included
  // and the fresh hint counts as valid.
  raw->indexHint_ = static_cast<int>(at);
  raw->hintMoves_ = moves_;
  return raw;
}

// Null for an unknown id, for example one already forgotten after a deletion notice.
TListItem* TListItems::FindById(std::uint32_t id) const {
  auto found = items_.find(id);
  return found == items_.end() ? nullptr : found->second.get();
}

// Null without a window. An index the window does not list throws EListError. The item found gets
// its place cached, so a later Index() costs no search.
TListItem* TListItems::Item(int index) const {
  if (!owner_->HandleAllocated()) return nullptr;
  LVITEMA record{};
  record.mask = LVIF_PARAM;
  record.iItem = index;
  if (!SendMessageA(owner_->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record))) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  TListItem* item = FindById(static_cast<std::uint32_t>(record.lParam));
  if (item != nullptr) {
    item->indexHint_ = index;
    item->hintMoves_ = moves_;
  }
  return item;
}

// The count comes from the window alone. Items kept in the map while the window is being remade
// are not counted, and without a window the count is 0.
int TListItems::Count() const {
  return owner_->HandleAllocated() ? static_cast<int>(SendMessageA(owner_->Handle(), LVM_GETITEMCOUNT, 0, 0))
                                   : 0;
}

// Reads every row's id in turn: one message per row, and -1 if the item is absent. With no window
// Count() is 0, so the loop never runs.
int TListItems::IndexOf(const TListItem* item) const {
  int count = Count();
  for (int i = 0; i < count; ++i) {
    LVITEMA record{};
    record.mask = LVIF_PARAM;
    record.iItem = i;
    SendMessageA(owner_->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record));
    if (record.lParam == static_cast<LPARAM>(item->id_)) return i;
  }
  return -1;
}

void TListItems::Delete(int index) {
  // The window tells of the deletion (LVN_DELETEITEM); the object goes then.
  if (!owner_->HandleAllocated() ||
      !SendMessageA(owner_->Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0)) {
    // This throws both for a bad index and when there is no window.
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

void TListItems::Clear() {
  // The window may announce each removal through LVN_DELETEITEM. Clearing the map afterwards also
  // drops any object the window did not report.
  if (owner_->HandleAllocated()) SendMessageA(owner_->Handle(), LVM_DELETEALLITEMS, 0, 0);
  items_.clear();
}

// Erasing the map entry destroys the item, because the map holds its only owner.
void TListItems::Forget(std::uint32_t id) { items_.erase(id); }

// Calls may nest; only the outermost BeginUpdate switches redrawing off.
void TListItems::BeginUpdate() {
  if (updateCount_++ == 0 && owner_->HandleAllocated())
    SendMessageA(owner_->Handle(), WM_SETREDRAW, FALSE, 0);
}

// An unmatched EndUpdate is ignored. Only the last one switches redrawing back on and invalidates,
// so changes made meanwhile are painted in one pass.
void TListItems::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && owner_->HandleAllocated()) {
    SendMessageA(owner_->Handle(), WM_SETREDRAW, TRUE, 0);
    owner_->Invalidate();
  }
}

// --- list view -------------------------------------------------------------------------

namespace {

// These messages can change which row an item occupies, so every cached place becomes suspect.
// Setting an item's text or state moves nothing and is not listed.
bool MovesItems(UINT message) {
  return message == LVM_INSERTITEMA || message == LVM_INSERTITEMW || message == LVM_DELETEITEM ||
         message == LVM_DELETEALLITEMS || message == LVM_SORTITEMS;
}

}  // namespace

// The comparison callback that AlphaSort passes to LVM_SORTITEMS. The window hands it two rows'
// lParams, which are item ids, plus the sort parameter, which here is the list's window handle. An
// id with no object compares as equal.
int DefaultListViewSort(LPARAM item1, LPARAM item2, LPARAM listWindow) {
  auto* view = dynamic_cast<TCustomListView*>(TWinControl::FindControl(static_cast<HWND>(listWindow)));
  if (view == nullptr) return 0;
  TListItem* a = view->Items().FindById(static_cast<std::uint32_t>(item1));
  TListItem* b = view->Items().FindById(static_cast<std::uint32_t>(item2));
  if (a == nullptr || b == nullptr) return 0;
  return view->CompareItems(a, b, 0);
}

// The column and item collections exist before any window, so they can be filled early and sent on
// creation.
TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner),
      columns_(std::make_unique<TListColumns>(this)),
      items_(std::make_unique<TListItems>(this)) {
  // The list view class must be registered before CreateParams names it.
  InitCommonControl(ICC_LISTVIEW_CLASSES);
  SetTabStop(true);
  SetBounds(0, 0, 250, 150);
  SetColor(clWindow);
}

// Marking the component as destroying first makes DestroyWnd skip saving item states that no new
// window would restore.
TCustomListView::~TCustomListView() {
  Destroying();
  DestroyHandle();
}

std::unique_ptr<TListItem> TCustomListView::CreateListItem(TListItems* owner) {
  // The default factory makes a plain TListItem; OnCreateItemClass may swap in another one before
  // it is called.
  TListItemClass itemClass = [](TListItems* items) { return std::make_unique<TListItem>(items); };
  if (OnCreateItemClass) OnCreateItemClass(this, itemClass);
  return itemClass(owner);
}

// OnCompare, when set, decides alone; its result starts at 0. Otherwise stData orders by data
// pointer through std::less, which gives a total order. stText and stBoth compare captions with
// strcmp, clamped to -1..1, so "apple" against "banana" gives -1. stBoth uses only the caption
// here, and data only reaches OnCompare.
int TCustomListView::CompareItems(TListItem* item1, TListItem* item2, int data) {
  int result = 0;
  if (OnCompare) {
    OnCompare(this, item1, item2, data, result);
    return result;
  }
  switch (sortType_) {
    case TSortType::stData:
      return std::less<void*>()(item1->Data(), item2->Data()) ? -1 : (item1->Data() == item2->Data() ? 0 : 1);
    case TSortType::stText:
    case TSortType::stBoth:
      return std::clamp(std::strcmp(item1->Caption().c_str(), item2->Caption().c_str()), -1, 1);
    default:
      return 0;
  }
}

// The handle goes in as the sort parameter, so DefaultListViewSort can find this view again.
// Dispatch counts LVM_SORTITEMS as a move, so cached item places are checked afresh afterwards.
bool TCustomListView::AlphaSort() {
  if (!HandleAllocated()) return false;
  return SendMessageA(Handle(), LVM_SORTITEMS, Handle(), reinterpret_cast<LPARAM>(&DefaultListViewSort)) != 0;
}

// The item goes in at the end before it gets its caption and data. Each setter may then re-sort,
// depending on SortType.
void TCustomListView::AddItem(const std::string& caption, void* data) {
  TListItem* item = items_->Add();
  item->SetCaption(caption);
  item->SetData(data);
}

TListItem* TCustomListView::Selected() const {
  if (!HandleAllocated()) return nullptr;
  auto* self = const_cast<TCustomListView*>(this);
  // A start of -1 searches from the first row. The result is the first selected item, or null when
  // none is selected.
  auto index = SendMessageA(self->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  return index < 0 ? nullptr : items_->Item(static_cast<int>(index));
}

int TCustomListView::SelCount() const {
  if (!HandleAllocated()) return 0;
  return static_cast<int>(
      SendMessageA(const_cast<TCustomListView*>(this)->Handle(), LVM_GETSELECTEDCOUNT, 0, 0));
}

// The view style is fixed when the window is created, so the window is remade. DestroyWnd and
// CreateWnd carry the items and their states across.
void TCustomListView::SetViewStyle(TViewStyle value) {
  if (value == viewStyle_) return;
  viewStyle_ = value;
  RecreateWnd();
}

// Full-row selection is an extended style, so it can change without remaking the window.
void TCustomListView::SetRowSelect(bool value) {
  if (value == rowSelect_) return;
  rowSelect_ = value;
  ApplyExtendedStyle();
}

// stNone keeps the present order; any other type sorts at once.
void TCustomListView::SetSortType(TSortType value) {
  if (value == sortType_) return;
  sortType_ = value;
  if (sortType_ != TSortType::stNone) AlphaSort();
}

void TCustomListView::ApplyExtendedStyle() {
  if (!HandleAllocated()) return;
  // The wParam mask limits the change to the full-row bit, and the lParam sets it or clears it.
  SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
               rowSelect_ ? LVS_EX_FULLROWSELECT : 0);
}

// Sends caption and width together. A negative index, or the lack of a window, sends nothing.
void TCustomListView::UpdateColumn(int index) {
  if (!HandleAllocated() || index < 0) return;
  TListColumn* column = columns_->Items(index);
  LVCOLUMNA record{LVCF_TEXT | LVCF_WIDTH,
                   LVCFMT_LEFT,
                   column->Width(),
                   const_cast<char*>(column->Caption().c_str()),
                   0,
                   0};
  SendMessageA(Handle(), LVM_SETCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&record));
}

void TCustomListView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // The window is built on the system list view class.
  CreateSubClass(params, WC_LISTVIEWA);
  // Indexed by the TViewStyle value, so the enum's order must stay icon, small icon, list, report.
  static constexpr DWORD kViewStyles[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  params.Style |= LVS_SHAREIMAGELISTS | kViewStyles[static_cast<int>(viewStyle_)];
  // Captions can be edited in place unless ReadOnly; single selection unless MultiSelect; the
  // selection stays visible unless HideSelection.
  if (ReadOnly == false) params.Style |= LVS_EDITLABELS;
  if (!MultiSelect) params.Style |= LVS_SINGLESEL;
  if (!HideSelection) params.Style |= LVS_SHOWSELALWAYS;
  params.ExStyle |= WS_EX_CLIENTEDGE;
  // Without the horizontal and vertical redraw class styles, a resize does not repaint the whole
  // window.
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// Columns go back first, in collection order, and then items in the order DestroyWnd saved.
void TCustomListView::CreateWnd() {
  TWinControl::CreateWnd();
  HWND window = Handle();
  ApplyExtendedStyle();
  for (int i = 0; i < columns_->Count(); ++i) {
    TListColumn* column = columns_->Items(i);
    LVCOLUMNA record{LVCF_TEXT | LVCF_WIDTH,
                     LVCFMT_LEFT,
                     column->Width(),
                     const_cast<char*>(column->Caption().c_str()),
                     0,
                     0};
    SendMessageA(window, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&record));
    UpdateColumn(i);
  }
  // Items of a window made again come back in their order and state.
  auto saved = std::move(saved_);
  saved_.clear();
  for (const auto& [id, state] : saved) {
    TListItem* item = items_->FindById(id);
    // An id whose object has gone since the save is skipped.
    if (item == nullptr) continue;
    LVITEMA record{};
    record.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
    // Inserting at the current count appends, which rebuilds the saved order. The state and its
    // mask put back selection and focus.
    record.iItem = items_->Count();
    record.pszText = Callback();
    record.iImage = item->ImageIndex();
    record.lParam = static_cast<LPARAM>(id);
    record.state = state;
    record.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    auto index = SendMessageA(window, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&record));
    // The caption is covered by the insert's callback text; each sub-item column is marked as a
    // callback too, so the window asks for it.
    for (int sub = 0; sub < item->SubItems().Count(); ++sub)
      SetWindowItemText(window, static_cast<int>(index), sub + 1);
  }
}

// Before the window goes, each row's id and selected and focused bits are recorded in window
// order. The item objects stay in items_. When the control itself is being destroyed, nothing is
// saved.
void TCustomListView::DestroyWnd() {
  if (!(ComponentState() & csDestroying)) {
    int count = items_->Count();
    saved_.clear();
    for (int i = 0; i < count; ++i) {
      LVITEMA record{};
      record.mask = LVIF_PARAM | LVIF_STATE;
      record.iItem = i;
      record.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record));
      saved_.emplace_back(static_cast<std::uint32_t>(record.lParam), record.state);
    }
  }
  TWinControl::DestroyWnd();
}

// Column 0 shows the caption and column n shows sub-item n - 1. Columns past the sub-items show
// nothing: with 2 sub-items, column 3 is empty.
std::string TCustomListView::DisplayText(TListItem* item, int subItem) const {
  if (subItem == 0) return item->Caption();
  if (subItem <= item->SubItems().Count()) return item->SubItems().Strings(subItem - 1);
  return {};
}

// Handles the notifications the list view sends to its parent, which reach the control as
// CN_NOTIFY.
void TCustomListView::CNNotify(TMessage& message) {
  auto* header = reinterpret_cast<NMHDR*>(message.LParam);
  switch (header->code) {
    case LVN_GETDISPINFOA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(message.LParam);
      // The id is looked up first. If the lParam does not name a known item, the row index gives a
      // second try.
      TListItem* item = items_->FindById(static_cast<std::uint32_t>(info->item.lParam));
      if (item == nullptr) item = items_->Item(info->item.iItem);
      if (item == nullptr) return;
      // cchTextMax > 0 keeps the capacity - 1 below from wrapping around. The copy is cut to fit
      // with room for the terminator: with a capacity of 260, a 300-character text gives 259
      // characters and a zero.
      if ((info->item.mask & LVIF_TEXT) && info->item.pszText != nullptr && info->item.cchTextMax > 0) {
        std::string text = DisplayText(item, info->item.iSubItem);
        std::size_t count =
            std::min<std::size_t>(text.size(), static_cast<std::size_t>(info->item.cchTextMax) - 1);
        std::memcpy(info->item.pszText, text.data(), count);
        info->item.pszText[count] = 0;
      }
      if (info->item.mask & LVIF_IMAGE) info->item.iImage = item->ImageIndex();
      return;
    }
    case LVN_ITEMCHANGED: {
      auto* info = reinterpret_cast<NMLISTVIEW*>(message.LParam);
      TListItem* item = items_->FindById(static_cast<std::uint32_t>(info->lParam));
      // Only a change of state alone raises OnChange; uChanged is compared whole, so a notice with
      // more bits set is ignored.
      if (item != nullptr && info->uChanged == LVIF_STATE) Change(item, TItemChange::ctState);
      return;
    }
    case LVN_COLUMNCLICK: {
      auto* info = reinterpret_cast<NMLISTVIEW*>(message.LParam);
      // A click outside the known columns is ignored.
      if (info->iSubItem >= 0 && info->iSubItem < columns_->Count())
        ColClick(columns_->Items(info->iSubItem));
      return;
    }
    case LVN_BEGINLABELEDITA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(message.LParam);
      TListItem* item = items_->FindById(static_cast<std::uint32_t>(info->item.lParam));
      // A nonzero result cancels the edit; it is cancelled for an unknown item too.
      message.Result = item != nullptr && CanEdit(item) ? 0 : 1;
      return;
    }
    case LVN_ENDLABELEDITA: {
      // No text: the edit was cancelled and the item stays as it was.
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(message.LParam);
      TListItem* item = items_->FindById(static_cast<std::uint32_t>(info->item.lParam));
      // An iItem of -1 also marks a cancelled edit.
      if (item != nullptr && info->item.pszText != nullptr && info->item.iItem != -1)
        Edited(item, info->item.pszText);
      // Returning 0 keeps the window from storing the typed text. The new caption reaches it
      // through SetCaption, which resets the row to a callback text.
      message.Result = 0;
      return;
    }
    case LVN_DELETEITEM: {
      auto* info = reinterpret_cast<NMLISTVIEW*>(message.LParam);
      // Here the item object is destroyed. Any pointer to it held elsewhere is stale from this
      // point.
      items_->Forget(static_cast<std::uint32_t>(info->lParam));
      return;
    }
    case NM_RCLICK:
      // The popup opens at the cursor, in screen coordinates, with this list as its
      // PopupComponent.
      if (PopupMenu != nullptr && PopupMenu->AutoPopup) {
        POINT point;
        GetCursorPos(&point);
        PopupMenu->PopupComponent = this;
        PopupMenu->Popup(point.x, point.y);
      }
      return;
    default:
      return;
  }
}

// While a caption is being edited, the window has an edit control and answers its nonzero handle.
bool TCustomListView::IsEditing() const {
  return HandleAllocated() &&
         SendMessageA(const_cast<TCustomListView*>(this)->Handle(), LVM_GETEDITCONTROL, 0, 0) != 0;
}

// Editing is allowed unless ReadOnly; OnEditing may change that either way.
bool TCustomListView::CanEdit(TListItem* item) {
  bool allow = !ReadOnly;
  if (OnEditing) OnEditing(this, item, allow);
  return allow;
}

// OnEdited may rewrite the text before it becomes the caption. SetCaption then tells the window
// and may re-sort.
void TCustomListView::Edited(TListItem* item, const char* text) {
  std::string caption = text;
  if (OnEdited) OnEdited(this, item, caption);
  item->SetCaption(caption);
}

void TCustomListView::Change(TListItem* item, TItemChange change) {
  if (OnChange) OnChange(this, item, change);
}

void TCustomListView::ColClick(TListColumn* column) {
  if (OnColumnClick) OnColumnClick(this, column);
}

// Notifications are handled entirely here and never reach the base. For every other message, the
// move counter goes up before the window acts, so any place cached during or after the move is
// checked again.
void TCustomListView::Dispatch(TMessage& message) {
  if (message.Msg == CN_NOTIFY) {
    CNNotify(message);
    return;
  }
  if (MovesItems(message.Msg)) ++items_->moves_;
  TWinControl::Dispatch(message);
}

// --- tool bar --------------------------------------------------------------------------

namespace {
// A counter shared by all buttons. Each button gets its own command id, which is how tool bar
// commands and drop-down notices find their button.
int g_nextButtonCommand = 1;
}  // namespace

// The command id is fixed for the button's life and survives tool bar rebuilds.
TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner), command_(g_nextButtonCommand++) {
  SetBounds(0, 0, 23, 22);
}

// Leaving the bar here keeps it from holding a pointer to a freed button.
TToolButton::~TToolButton() {
  Destroying();
  if (toolBar_ != nullptr) toolBar_->RemoveButton(this);
}

// Leaving a bar comes before the reparent, and joining a tool bar comes after it. Only TToolBar
// parents list their buttons, and re-parenting to the same bar leaves its list alone.
void TToolButton::SetParent(TWinControl* parent) {
  if (toolBar_ != nullptr && toolBar_ != parent) toolBar_->RemoveButton(this);
  TGraphicControl::SetParent(parent);
  auto* bar = dynamic_cast<TToolBar*>(parent);
  if (bar != nullptr && bar != toolBar_) bar->InsertButton(this);
}

// The bar rebuilds the button from the control's state, so the base setter must run first.
void TToolButton::SetEnabled(bool enabled) {
  TGraphicControl::SetEnabled(enabled);
  if (toolBar_ != nullptr) toolBar_->UpdateButton(this);
}

// As with SetEnabled: the control's new state first, then the window button is rebuilt.
void TToolButton::SetVisible(bool visible) {
  TGraphicControl::SetVisible(visible);
  if (toolBar_ != nullptr) toolBar_->UpdateButton(this);
}

// An unchanged style sends nothing; a new one rebuilds the window button.
void TToolButton::SetStyle(TToolButtonStyle value) {
  if (value == style_) return;
  style_ = value;
  if (toolBar_ != nullptr) toolBar_->UpdateButton(this);
}

// Same as SetStyle, for the image index.
void TToolButton::SetImageIndex(int value) {
  if (value == imageIndex_) return;
  imageIndex_ = value;
  if (toolBar_ != nullptr) toolBar_->UpdateButton(this);
}

// The checked state lives only in the tool bar window; without a bar or a window it reads false.
bool TToolButton::Down() const {
  if (toolBar_ == nullptr || !toolBar_->HandleAllocated()) return false;
  return SendMessageA(toolBar_->Handle(), TB_ISBUTTONCHECKED, static_cast<WPARAM>(command_), 0) != 0;
}

// Registering for a free notice makes Notification clear menuItem_ when the item is freed.
// Caption, hint, enabled and visible are copied from the item here, at the time of assignment.
void TToolButton::SetMenuItem(TMenuItem* item) {
  if (menuItem_ != nullptr) menuItem_->RemoveFreeNotification(this);
  menuItem_ = item;
  if (item == nullptr) return;
  item->FreeNotification(this);
  SetCaption(item->Caption());
  SetHint(item->Hint());
  SetEnabled(item->Enabled());
  SetVisible(item->Visible());
}

// Clears the references to a menu item or drop-down menu that is being freed, so neither is used
// afterwards.
void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == menuItem_) menuItem_ = nullptr;
  if (component == DropdownMenu) DropdownMenu = nullptr;
}

// Opens DropdownMenu at the button's bottom-left corner. The rect comes from the window, so the
// command id is turned into its button index first, and the point is converted to screen
// coordinates. Returns false when there is no menu, bar or window.
bool TToolButton::CheckMenuDropdown() {
  if (DropdownMenu == nullptr || toolBar_ == nullptr || !toolBar_->HandleAllocated()) return false;
  RECT rect{};
  int index =
      static_cast<int>(SendMessageA(toolBar_->Handle(), TB_COMMANDTOINDEX, static_cast<WPARAM>(command_), 0));
  SendMessageA(toolBar_->Handle(), TB_GETITEMRECT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&rect));
  POINT corner{rect.left, rect.bottom};
  ClientToScreen(toolBar_->Handle(), &corner);
  DropdownMenu->PopupComponent = this;
  DropdownMenu->Popup(corner.x, corner.y);
  return true;
}

// A button made for a menu item passes the click to that item instead of the normal click.
void TToolButton::Click() {
  if (menuItem_ != nullptr) {
    menuItem_->Click();
    return;
  }
  TGraphicControl::Click();
}

void TToolButton::Dispatch(TMessage& message) {
  TGraphicControl::Dispatch(message);
  // A caption change rebuilds the window button, so the new text is added to the bar.
  if (message.Msg == CM_TEXTCHANGED && toolBar_ != nullptr) toolBar_->UpdateButton(this);
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
  InitCommonControl(ICC_BAR_CLASSES);
  // The buttons are children of the bar, so it must accept controls.
  ControlStyle |= csAcceptsControls;
  SetBounds(0, 0, 150, 29);
}

// Unlinking first keeps the buttons, when they are freed later, from calling RemoveButton on a bar
// that no longer exists.
TToolBar::~TToolBar() {
  Destroying();
  for (TToolButton* button : buttons_) button->toolBar_ = nullptr;
  DestroyHandle();
}

// Width and height are always sent as one pair, so this also serves SetButtonHeight.
void TToolBar::SetButtonWidth(int value) {
  buttonWidth_ = value;
  if (HandleAllocated())
    SendMessageA(Handle(), TB_SETBUTTONSIZE, 0,
                 MAKELONG(static_cast<WORD>(buttonWidth_), static_cast<WORD>(buttonHeight_)));
}

// Reuses the width setter just to send the pair with the new height.
void TToolBar::SetButtonHeight(int value) {
  buttonHeight_ = value;
  SetButtonWidth(buttonWidth_);
}

// Captions affect both CreateParams and how ButtonRecord adds strings, so the window is remade and
// every button is sent again.
void TToolBar::SetShowCaptions(bool value) {
  if (value == showCaptions_) return;
  showCaptions_ = value;
  RecreateWnd();
}

void TToolBar::SetWrapable(bool value) {
  if (value == wrapable_) return;
  wrapable_ = value;
  if (HandleAllocated()) {
    // Only the wrap bit changes; the other style bits are read back and kept.
    auto style = static_cast<DWORD>(SendMessageA(Handle(), TB_GETSTYLE, 0, 0));
    SendMessageA(Handle(), TB_SETSTYLE, 0, value ? (style | TBSTYLE_WRAPABLE) : (style & ~TBSTYLE_WRAPABLE));
  }
}

// Builds the window's record for one button, identified by its command id.
TBBUTTON TToolBar::ButtonRecord(TToolButton* button) {
  TBBUTTON record{};
  record.idCommand = button->command_;
  record.iBitmap = button->imageIndex_;
  record.iString = -1;
  // Indexed by the TToolButtonStyle value; the last two styles both become separators.
  static constexpr BYTE kStyles[] = {TBSTYLE_BUTTON, TBSTYLE_CHECK, TBSTYLE_DROPDOWN, TBSTYLE_SEP,
                                     TBSTYLE_SEP};
  record.fsStyle = kStyles[static_cast<int>(button->style_)];
  // Grouped check buttons behave as a radio group in the window.
  if (button->Grouped) record.fsStyle |= TBSTYLE_GROUP;
  if (button->Enabled()) record.fsState |= TBSTATE_ENABLED;
  if (!button->Visible()) record.fsState |= TBSTATE_HIDDEN;
  if (record.fsStyle & TBSTYLE_SEP) {
    // For a separator, the window reads iBitmap as the separator's width.
    record.iBitmap = button->Width();
  } else if (showCaptions_) {
    std::string caption = button->Caption();
    if (!caption.empty()) {
      // TB_ADDSTRINGA reads a list of strings ended by an empty one. The pushed zero plus the
      // terminator from c_str() end it. The reply is the string's index, which the button record
      // uses; an empty caption keeps -1 and no text.
      caption.push_back('\0');  // the list ends with an empty string
      record.iString = SendMessageA(Handle(), TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(caption.c_str()));
    }
  }
  return record;
}

// Inserts the built record at the given window place.
void TToolBar::SendButton(TToolButton* button, int index) {
  TBBUTTON record = ButtonRecord(button);
  SendMessageA(Handle(), TB_INSERTBUTTONA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&record));
}

// Buttons are appended both to buttons_ and to the window, keeping the two in the same order.
void TToolBar::InsertButton(TToolButton* button) {
  button->toolBar_ = this;
  buttons_.push_back(button);
  if (HandleAllocated()) SendButton(button, ButtonCount() - 1);
}

// The vector position is also the window's button index, because both keep the same order. A
// button that is not listed is ignored.
void TToolBar::RemoveButton(TToolButton* button) {
  auto it = std::find(buttons_.begin(), buttons_.end(), button);
  if (it == buttons_.end()) return;
  if (HandleAllocated())
    SendMessageA(Handle(), TB_DELETEBUTTON, static_cast<WPARAM>(it - buttons_.begin()), 0);
  buttons_.erase(it);
  button->toolBar_ = nullptr;
}

// The window button is removed and inserted again at the same place with a fresh record. The
// checked state is read first and set back afterwards through the command id, since the new record
// carries no state for it.
void TToolBar::UpdateButton(TToolButton* button) {
  auto it = std::find(buttons_.begin(), buttons_.end(), button);
  if (it == buttons_.end() || !HandleAllocated()) return;
  auto index = static_cast<int>(it - buttons_.begin());
  bool checked = button->Down();
  SendMessageA(Handle(), TB_DELETEBUTTON, static_cast<WPARAM>(index), 0);
  SendButton(button, index);
  if (checked) SendMessageA(Handle(), TB_CHECKBUTTON, static_cast<WPARAM>(button->command_), TRUE);
}

// The bar owns the button it creates.
TToolButton* TToolBar::CreateMenuButton() { return new TToolButton(this); }

// Replaces all buttons with one button per top-level item of the menu.
void TToolBar::SetMenu(TMainMenu* menu) {
  if (menu == menu_) return;
  if (menu_ != nullptr) menu_->RemoveFreeNotification(this);
  menu_ = menu;
  while (!buttons_.empty()) delete buttons_.back();
  if (menu_ == nullptr) return;
  menu_->FreeNotification(this);
  TMenuItem* root = menu_->Items();
  // Made from the last item to the first, each put in front, so the order is the menu's.
  for (int i = root->Count() - 1; i >= 0; --i) {
    TToolButton* button = CreateMenuButton();
    button->Grouped = true;
    button->SetMenuItem(root->Items(i));
    button->SetParent(this);
    auto it = std::find(buttons_.begin(), buttons_.end(), button);
    buttons_.erase(it);
    buttons_.insert(buttons_.begin(), button);
  }
  // The window got the buttons in the wrong order, so it is remade and sent the buttons in
  // buttons_ order.
  RecreateWnd();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == menu_) menu_ = nullptr;
  // Going through the setters also clears the freed image list from the window.
  if (component == images_) SetImages(nullptr);
  if (component == hotImages_) SetHotImages(nullptr);
  if (component == disabledImages_) SetDisabledImages(nullptr);
}

// Shared by the three image-list setters; message is the one that sets that list. The old list's
// free notice is dropped and the new one's is taken. A null list sends 0, which removes the list
// from the window.
void TToolBar::AttachImages(TImageList*& slot, TImageList* value, UINT message) {
  if (slot != nullptr && slot != value) slot->RemoveFreeNotification(this);
  slot = value;
  if (value != nullptr) value->FreeNotification(this);
  if (HandleAllocated()) SendMessageA(Handle(), message, 0, value != nullptr ? value->Handle() : 0);
}

void TToolBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, TOOLBARCLASSNAMEA);
  // The parent-align and no-resize styles leave the bar's size and place to the control itself.
  params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS;
  if (wrapable_) params.Style |= TBSTYLE_WRAPABLE;
  // Without captions the list style is cleared.
  if (!showCaptions_) params.Style &= ~TBSTYLE_LIST;
}

void TToolBar::CreateWnd() {
  TWinControl::CreateWnd();
  HWND window = Handle();
  // The window must know the TBBUTTON size before any button is added.
  SendMessageA(window, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // Drop-down buttons get a separate arrow, whose click sends TBN_DROPDOWN.
  SendMessageA(window, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  SendMessageA(window, TB_SETBUTTONSIZE, 0,
               MAKELONG(static_cast<WORD>(buttonWidth_), static_cast<WORD>(buttonHeight_)));
  // The stored image lists are sent again through the setters to the new window.
  SetImages(images_);
  SetHotImages(hotImages_);
  SetDisabledImages(disabledImages_);
  for (int i = 0; i < ButtonCount(); ++i) SendButton(buttons_[static_cast<std::size_t>(i)], i);
}

void TToolBar::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CN_COMMAND: {
      // The low word of wParam is the command id that was assigned when the button was made.
      int command = LOWORD(static_cast<DWORD>(message.WParam));
      for (TToolButton* button : buttons_) {
        if (button->command_ == command) {
          button->Click();
          break;
        }
      }
      return;
    }
    case CN_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(message.LParam);
      if (header->code != TBN_DROPDOWN) return;
      auto* info = reinterpret_cast<NMTOOLBARA*>(message.LParam);
      for (TToolButton* button : buttons_) {
        if (button->command_ == info->iItem) {
          button->CheckMenuDropdown();
          break;
        }
      }
      // TBDDRET_DEFAULT is returned even when no menu opened.
      message.Result = TBDDRET_DEFAULT;
      return;
    }
    case WM_SIZE:
      TWinControl::Dispatch(message);
      // OnResize runs after the base class has handled the size change.
      if (OnResize) OnResize(this);
      return;
    default:
      TWinControl::Dispatch(message);
  }
}

// --- page control ----------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  // A sheet accepts child controls and stays hidden until its page control makes it the active
  // page.
  ControlStyle |= csAcceptsControls;
  SetVisible(false);
}

// Leaving the page control also removes the tab and, if this sheet was active, picks another one.
TTabSheet::~TTabSheet() {
  Destroying();
  if (pageControl_ != nullptr) pageControl_->RemovePage(this);
  DestroyHandle();
}

// The old control drops the sheet first; InsertPage then sets pageControl_ and adds the tab.
void TTabSheet::SetPageControl(TPageControl* pageControl) {
  if (pageControl == pageControl_) return;
  if (pageControl_ != nullptr) pageControl_->RemovePage(this);
  SetParent(pageControl);
  if (pageControl != nullptr) pageControl->InsertPage(this);
}

// The place in the page control's vector, which matches the tab index; -1 outside any page
// control.
int TTabSheet::PageIndex() const {
  if (pageControl_ == nullptr) return -1;
  for (int i = 0; i < pageControl_->PageCount(); ++i) {
    if (pageControl_->Pages(i) == this) return i;
  }
  return -1;
}

void TTabSheet::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // With no background brush in the class, the window does not erase its own background.
  params.WindowClass.hbrBackground = 0;
}

void TTabSheet::Dispatch(TMessage& message) {
  TWinControl::Dispatch(message);
  // A caption change updates the tab text.
  if (message.Msg == CM_TEXTCHANGED && pageControl_ != nullptr) pageControl_->UpdateTab(this);
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  // The tab control class must be registered before CreateParams names it.
  InitCommonControl(ICC_TAB_CLASSES);
  ControlStyle |= csAcceptsControls;
  SetTabStop(true);
  SetBounds(0, 0, 289, 193);
}

// Unlinking keeps the sheets from calling RemovePage on a control that no longer exists.
TPageControl::~TPageControl() {
  Destroying();
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  DestroyHandle();
}

// -1 when no sheet is active.
int TPageControl::ActivePageIndex() const { return activePage_ != nullptr ? activePage_->PageIndex() : -1; }

// Each tab's lParam holds its sheet's ControlId, which is matched here; null when no sheet
// matches.
TTabSheet* TPageControl::SheetOfTab(LPARAM param) const {
  for (TTabSheet* page : pages_) {
    if (static_cast<LPARAM>(page->ControlId()) == param) return page;
  }
  return nullptr;
}

// The caption is copied because the tab record takes a non-const text pointer. The fields are
// mask, state, state mask, text, capacity, image -1 (no image) and lParam.
void TPageControl::SendTab(TTabSheet* page, int index, UINT message) {
  std::string caption = page->Caption();
  TCITEMA item{TCIF_TEXT | TCIF_PARAM, 0, 0, caption.data(), 0, -1, static_cast<LPARAM>(page->ControlId())};
  SendMessageA(Handle(), message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// The sheet is appended with a tab at the end. The first sheet added becomes the active one.
void TPageControl::InsertPage(TTabSheet* page) {
  page->pageControl_ = this;
  pages_.push_back(page);
  if (HandleAllocated()) SendTab(page, PageCount() - 1, TCM_INSERTITEMA);
  if (activePage_ == nullptr) SetActivePage(page);
}

// The vector position is the tab index. When the active sheet leaves, the first remaining sheet
// becomes active, or none if it was the last.
void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  if (HandleAllocated()) SendMessageA(Handle(), TCM_DELETEITEM, static_cast<WPARAM>(it - pages_.begin()), 0);
  pages_.erase(it);
  page->pageControl_ = nullptr;
  if (activePage_ == page) {
    activePage_ = nullptr;
    if (!pages_.empty()) SetActivePage(pages_.front());
  }
}

// Sends the tab's text again; nothing is sent for a sheet not listed or when there is no window.
void TPageControl::UpdateTab(TTabSheet* page) {
  int index = page->PageIndex();
  if (index >= 0 && HandleAllocated()) SendTab(page, index, TCM_SETITEMA);
}

RECT TPageControl::DisplayRect() {
  RECT rect = ClientRect();
  // With FALSE, TCM_ADJUSTRECT shrinks the client rect to the area below the tabs. Without a
  // window the whole client rect is used.
  if (HandleAllocated()) SendMessageA(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rect));
  return rect;
}

// The active sheet fills the display area and every other sheet is hidden; with no active sheet,
// all are hidden.
void TPageControl::ShowActive() {
  RECT display = DisplayRect();
  for (TTabSheet* page : pages_) {
    if (page == activePage_) {
      page->SetBounds(display.left, display.top, display.right - display.left, display.bottom - display.top);
      page->SetVisible(true);
    } else {
      page->SetVisible(false);
    }
  }
}

// A sheet from another page control is ignored, and null hides every sheet. This call raises
// neither OnChanging nor OnChange; those come only from tab notices.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page != nullptr && page->pageControl_ != this) return;
  activePage_ = page;
  if (HandleAllocated() && page != nullptr)
    SendMessageA(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(page->PageIndex()), 0);
  ShowActive();
}

bool TPageControl::CanChange() {
  bool allow = true;
  // Changing is allowed unless OnChanging says otherwise.
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

void TPageControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_TABCONTROLA);
}

void TPageControl::CreateWnd() {
  TWinControl::CreateWnd();
  // Tabs go back in vector order, and the selection follows the active sheet.
  for (int i = 0; i < PageCount(); ++i) SendTab(pages_[static_cast<std::size_t>(i)], i, TCM_INSERTITEMA);
  if (activePage_ != nullptr)
    SendMessageA(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(activePage_->PageIndex()), 0);
  ShowActive();
}

void TPageControl::Dispatch(TMessage& message) {
  if (message.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(message.LParam);
    if (header->code == TCN_SELCHANGING) {
      // A nonzero result keeps the old tab.
      message.Result = CanChange() ? 0 : 1;
    } else if (header->code == TCN_SELCHANGE) {
      // The window has already moved its selection, so the new tab index is read back and its
      // sheet shown.
      auto index = static_cast<int>(SendMessageA(Handle(), TCM_GETCURSEL, 0, 0));
      if (index >= 0 && index < PageCount()) {
        activePage_ = pages_[static_cast<std::size_t>(index)];
        ShowActive();
      }
      Change();
    }
    return;
  }
  TWinControl::Dispatch(message);
  // After a resize, the active sheet is fitted to the new display area.
  if (message.Msg == WM_SIZE) ShowActive();
}

// --- up-down ---------------------------------------------------------------------------

TCustomUpDown::TCustomUpDown(TComponent* owner) : TWinControl(owner) {
  // The up-down class must be registered before CreateParams names it.
  InitCommonControl(ICC_UPDOWN_CLASS);
  SetBounds(0, 0, 17, 25);
}

TCustomUpDown::~TCustomUpDown() {
  Destroying();
  DestroyHandle();
}

void TCustomUpDown::SetAssociate(TWinControl* value) {
  // Being its own buddy is refused with EInvalidOperation.
  if (value == this) throw EInvalidOperation("An up-down control cannot be associated with itself");
  if (associate_ != nullptr) associate_->RemoveFreeNotification(this);
  associate_ = value;
  if (associate_ != nullptr) associate_->FreeNotification(this);
  if (HandleAllocated()) {
    // Null sends 0, which leaves the control with no buddy.
    SendMessageA(Handle(), UDM_SETBUDDY, associate_ != nullptr ? associate_->Handle() : 0, 0);
  }
}

void TCustomUpDown::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // The freed control stops being the buddy, here and in the window.
  if (operation == TOperation::opRemove && component == associate_) {
    associate_ = nullptr;
    if (HandleAllocated()) SendMessageA(Handle(), UDM_SETBUDDY, 0, 0);
  }
}

// Range messages always carry the pair. min may exceed max, and then the up arrow lowers the
// value. The position is not clamped here.
void TCustomUpDown::SetMin(int value) {
  min_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

// Same as SetMin: the pair is sent and the position is left as it is.
void TCustomUpDown::SetMax(int value) {
  max_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

// With a window, the position is read back and cached; without one, the last stored value is
// returned.
int TCustomUpDown::Position() {
  if (HandleAllocated()) {
    // A text that is no valid number leaves the last valid position.
    position_ = static_cast<int>(SendMessageA(Handle(), UDM_GETPOS32, 0, 0));
  }
  return position_;
}

void TCustomUpDown::SetPosition(int value) {
  // Clamping against the sorted bounds also handles a reversed range: min 10, max 0 and a value of
  // 15 give 10.
  position_ = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (HandleAllocated()) SendMessageA(Handle(), UDM_SETPOS32, 0, position_);
}

void TCustomUpDown::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, UPDOWN_CLASSA);
  // With UDS_SETBUDDYINT, the control writes its position as text into the buddy.
  params.Style |= UDS_SETBUDDYINT | UDS_ALIGNRIGHT;
  if (ArrowKeys) params.Style |= UDS_ARROWKEYS;
  if (!Thousands) params.Style |= UDS_NOTHOUSANDS;
  if (Wrap) params.Style |= UDS_WRAP;
}

void TCustomUpDown::CreateWnd() {
  TWinControl::CreateWnd();
  HWND window = Handle();
  // Range, position and buddy are sent again to the new window.
  SendMessageA(window, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SendMessageA(window, UDM_SETPOS32, 0, position_);
  if (associate_ != nullptr) SendMessageA(window, UDM_SETBUDDY, associate_->Handle(), 0);
}

void TCustomUpDown::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CN_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(message.LParam);
      if (header->code == UDN_DELTAPOS) {
        bool allow = true;
        if (OnChanging) OnChanging(this, allow);
        // A nonzero result stops the step.
        message.Result = allow ? 0 : 1;
      }
      return;
    }
    case CN_VSCROLL:
    case CN_HSCROLL: {
      int code = LOWORD(static_cast<DWORD>(message.WParam));
      // Only the final position report counts. Comparing the cached old position with the fresh
      // one gives the direction, and there is no event when nothing changed.
      if (code != SB_THUMBPOSITION) return;
      int old = position_;
      int fresh = Position();
      if (OnClick && fresh != old) OnClick(this, fresh > old ? TUDBtnType::btNext : TUDBtnType::btPrev);
      return;
    }
    default:
      TWinControl::Dispatch(message);
  }
}

// LinkToAction calls this the first time an action is set.
std::unique_ptr<TControlActionLink> TCustomListView::CreateActionLink() {
  return std::make_unique<TListViewActionLink>(this);
}

std::unique_ptr<TControlActionLink> TToolButton::CreateActionLink() {
  return std::make_unique<TToolButtonActionLink>(this);
}

// --- track bar -------------------------------------------------------------------------

namespace {

// Half the thumb's length along the channel, its width across it, and the ticks.
constexpr int kThumbHalf = 5;
// These sizes are in pixels and are shared by layout and painting.
constexpr int kThumbWidth = 20;
constexpr int kTickLength = 4;

}  // namespace

TTrackBar::TTrackBar(TComponent* owner) : TCustomControl(owner) {
  // The track bar draws itself and takes keyboard focus.
  SetTabStop(true);
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 45);
}

// A max below min becomes min: SetRange(5, 2) gives a range of 5 to 5.
void TTrackBar::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  SetPosition(position_);  // a position now outside the range is moved into it
}

void TTrackBar::SetPosition(int value) {
  // Values outside the range are clamped. An unchanged value neither repaints nor raises OnChange.
  value = std::clamp(value, min_, max_);
  if (value == position_) return;
  position_ = value;
  Invalidate();
  if (OnChange) OnChange(this);
}

int TTrackBar::TrackLength() const {
  // A margin of the thumb's half plus 2 is kept at each end: a width of 150 gives 150 - 14 = 136.
  const int length = Orientation == TTrackBarOrientation::trVertical ? Height() : Width();
  return std::max(0, length - 2 * (kThumbHalf + 2));
}

// Maps a position to a pixel along the channel, cutting toward the start. With a range of 0 to 10
// and a length of 136, position 5 gives 7 + 68 = 75. An empty span puts every position at the
// start.
int TTrackBar::Offset(int position) const {
  const int span = max_ - min_;
  const int along = span == 0 ? 0 : (position - min_) * TrackLength() / span;
  return kThumbHalf + 2 + along;
}

// The inverse of Offset. Points before or past the channel clamp to min or max. With a range of 0
// to 10 and a length of 136, x = 82 gives along = 75 and (750 + 68) / 136 = 6.
int TTrackBar::PositionAt(int x, int y) const {
  const int span = max_ - min_;
  const int length = TrackLength();
  if (span == 0 || length == 0) return min_;
  const int along = (Orientation == TTrackBarOrientation::trVertical ? y : x) - (kThumbHalf + 2);
  // The nearest position: rounded, not cut.
  return min_ + (std::clamp(along, 0, length) * span + length / 2) / length;
}

// Left and Up step down, Right and Down step up, PageUp and PageDown move by PageSize, and Home
// and End jump to the ends. SetPosition clamps each move. Other keys return false, so Dispatch
// passes them on.
bool TTrackBar::MoveByKey(WORD key) {
  switch (key) {
    case VK_LEFT:
    case VK_UP:
      SetPosition(position_ - 1);
      return true;
    case VK_RIGHT:
    case VK_DOWN:
      SetPosition(position_ + 1);
      return true;
    case VK_PRIOR:
      SetPosition(position_ - PageSize);
      return true;
    case VK_NEXT:
      SetPosition(position_ + PageSize);
      return true;
    case VK_HOME:
      SetPosition(min_);
      return true;
    case VK_END:
      SetPosition(max_);
      return true;
    default:
      return false;
  }
}

void TTrackBar::Dispatch(TMessage& message) {
  // The short casts keep coordinates above or left of the control negative while the mouse is
  // captured; they are only used for mouse messages.
  const int x = static_cast<short>(LOWORD(static_cast<DWORD>(message.LParam)));
  const int y = static_cast<short>(HIWORD(static_cast<DWORD>(message.LParam)));
  switch (message.Msg) {
    case WM_GETDLGCODE:
      // Asking for arrow keys keeps dialog navigation from taking them.
      message.Result = DLGC_WANTARROWS;
      return;
    case WM_KEYDOWN: {
      auto key = static_cast<WORD>(message.WParam);
      // KeyDown runs first and may zero the key, which swallows it.
      KeyDown(key, KeyboardShiftState());
      if (key != 0 && MoveByKey(key)) return;
      if (key != 0) TCustomControl::Dispatch(message);
      return;
    }
    case WM_LBUTTONDOWN:
      if (CanFocus(this)) SetFocus();
      // With the capture, moves and the release still arrive when the mouse leaves the control.
      SetCapture(Handle());
      dragging_ = true;
      SetPosition(PositionAt(x, y));
      return;
    case WM_MOUSEMOVE:
      if (dragging_) SetPosition(PositionAt(x, y));
      return;
    case WM_LBUTTONUP:
      // The capture is only released if this control still holds it.
      if (dragging_ && GetCapture() == Handle()) ReleaseCapture();
      dragging_ = false;
      return;
    case WM_CAPTURECHANGED:
      // Losing the capture some other way also ends the drag.
      dragging_ = false;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // A repaint draws or removes the focus rectangle.
      Invalidate();
      TCustomControl::Dispatch(message);
      return;
    default:
      TCustomControl::Dispatch(message);
  }
}

void TTrackBar::Paint() {
  TCanvas& canvas = Canvas();
  const bool vertical = Orientation == TTrackBarOrientation::trVertical;
  // Along: the channel's direction; across: the other one. Rect makes a rectangle from
  // the two, so that both orientations share the drawing.
  const int across = (vertical ? Width() : Height()) / 2;
  auto rect = [vertical](int along1, int across1, int along2, int across2) {
    return vertical ? RECT{across1, along1, across2, along2} : RECT{along1, across1, along2, across2};
  };
  canvas.Brush().SetColor(Color());
  canvas.FillRect(RECT{0, 0, Width(), Height()});
  // The sunken channel reaches 2 pixels past the first and last positions.
  RECT channel = rect(Offset(min_) - 2, across - 2, Offset(max_) + 2, across + 2);
  DrawEdge(canvas.Handle(), &channel, EDGE_SUNKEN, BF_RECT);
  canvas.Pen().SetColor(clWindowText);
  const int tickFrom = across - kThumbWidth / 2 - 2;
  const int tickTo = across + kThumbWidth / 2 + 2;
  // One tick for every whole position. tmTopLeft suppresses the bottom or right ticks,
  // tmBottomRight suppresses the top or left ones, and any other mark draws both.
  for (int position = min_; position <= max_; ++position) {
    const int at = Offset(position);
    auto line = [&](int from, int to) {
      const RECT r = rect(at, from, at, to);
      canvas.MoveTo(r.left, r.top);
      canvas.LineTo(vertical ? r.right : r.right + 1, vertical ? r.bottom + 1 : r.bottom);
    };
    if (TickMarks != TTickMark::tmBottomRight) line(tickFrom - kTickLength, tickFrom);
    if (TickMarks != TTickMark::tmTopLeft) line(tickTo, tickTo + kTickLength);
  }
  const int at = Offset(position_);
  // The right edge is exclusive, so at - 5 to at + 6 covers 11 pixels centred on the position.
  RECT thumb = rect(at - kThumbHalf, across - kThumbWidth / 2, at + kThumbHalf + 1, across + kThumbWidth / 2);
  canvas.Brush().SetColor(clBtnFace);
  canvas.FillRect(thumb);
  DrawEdge(canvas.Handle(), &thumb, EDGE_RAISED, BF_RECT);
  // While focused, a dotted rectangle frames the whole control.
  if (Focused()) {
    const RECT focus{0, 0, Width(), Height()};
    DrawFocusRect(canvas.Handle(), &focus);
  }
}
