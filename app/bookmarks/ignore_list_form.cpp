/*
 * A modeless window that lists the ignore list's entries (date, caption, scope and URL) in a
 * report view sorted newest first, and lets the user delete one entry or clear the whole list from
 * a button or a popup menu. LoadList copies every entry into entries_ while holding the list's
 * lock, and each row's Data points at its copy, so sorting reads only those copies. SeenStamp is
 * set to the list's LastAccess, the value ListStamp reports, after every load and after every
 * change the window makes itself.
 */
#include "app/bookmarks/ignore_list_form.h"

#include <mutex>

#include "app/window_base/form_translation.h"
#include "app/window_base/window_parts.h"
#include "data/data_startup.h"
#include "platform/classlib/date_text.h"
#include "platform/win/message_box.h"
#include "support/debug_log.h"
#include "support/translator.h"

namespace {

constexpr char kTitle[] = "Pellix - Ignore List";
constexpr int kIgnoreListWidth = 450;
constexpr int kIgnoreListHeight = 465;
constexpr int kButtonPanel = 34;

// Newest first; equal dates compare equal.
int CompareDatesNewestFirst(double first, double second) {
  // For example, first 2.0 and second 1.0 give -1, so the later date sorts ahead.
  return first > second ? -1 : first < second ? 1 : 0;
}

// A failed save is only logged; the rows and the list in memory keep the change.
void SaveIgnoreList() {
  if (!IgnoreList->SaveToFile()) LogError("the ignore list could not be saved");
}

}  // namespace

TIgnoreListForm::TIgnoreListForm(TDialogLauncher& launcher, HWND ownerWindow)
    : TListWatchForm(launcher, TDialogSlot::IgnoreList, ownerWindow,
                     "Data has been changed. Your Ignore List needs to reload all data.", kTitle),
      scopes_{Translate("All forms on this domain"), Translate("All forms on this page"),
              Translate("One form only")} {
  SetName("IgnoreListForm");
  BorderStyle = TFormBorderStyle::bsSizeable;
  SetWideControlText(this, u"Pellix - Ignore List");
  SetBounds(0, 0, kIgnoreListWidth, kIgnoreListHeight);
  // For example, 465 - 34 - 24 gives a panel height of 407.
  const int panelHeight = kIgnoreListHeight - kButtonPanel - 2 * 12;
  auto* panel =
      PlaceControl<TUniPanel>(*this, *this, "pnlMain", {12, 12, kIgnoreListWidth - 24, panelHeight});
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clWhite);
  // The white panel, its rule and the list grow with the window; the buttons keep to
  // its bottom, Close to its right.
  constexpr TAnchors kAllSides = akLeft | akTop | akRight | akBottom;
  panel->SetAnchors(kAllSides);
  auto* header = PlaceBoldLabel(*this, *panel, "lblHeader", u"Ignore List", {22, 12, 300, 20});
  header->Font().SetSize(12);
  header->Transparent = true;
  auto* rule = PlaceControl<TUniShape>(*this, *panel, "shpRule", {22, 36, kIgnoreListWidth - 24 - 44, 1});
  rule->Pen().SetColor(clSilver);
  rule->SetAnchors(akLeft | akTop | akRight);
  ListViewIgnore = PlaceControl<TUniListView>(*this, *panel, "ListViewIgnore",
                                              {22, 49, kIgnoreListWidth - 24 - 44, panelHeight - 49 - 6});
  ListViewIgnore->SetAnchors(kAllSides);
  ListViewIgnore->SetViewStyle(TViewStyle::vsReport);
  ListViewIgnore->ReadOnly = true;
  ListViewIgnore->SetRowSelect(true);
  ListViewIgnore->HideSelection = false;
  const std::pair<const char16_t*, int> columns[] = {
      {u"Date", 120}, {u"Caption", 90}, {u"Type", 90}, {u"URL", kIgnoreListWidth - 24 - 44 - 300 - 4}};
  for (const auto& [caption, width] : columns) {
    TUniListColumn* column = ListViewIgnore->Columns().Add();
    column->SetCaption(caption);
    column->SetWidth(width);
  }
  // The column index is ignored, so every sort orders the rows by the Date of the copies in
  // entries_.
  ListViewIgnore->OnCompare = [](TObject*, TListItem* first, TListItem* second, int, int& compare) {
    compare = CompareDatesNewestFirst(static_cast<const TIgnoreItem*>(first->Data())->Date,
                                      static_cast<const TIgnoreItem*>(second->Data())->Date);
  };
  // Clicking any column gives the same newest-first order again.
  ListViewIgnore->OnColumnClick = [this](TObject*, TListColumn*) { ListViewIgnore->AlphaSort(); };
  ListViewIgnore->OnChange = [this](TObject*, TListItem*, TItemChange) { UpdateButtons(); };

  auto* buttons = PlaceControl<TUniPanel>(
      *this, *this, "pnlButtons", {0, kIgnoreListHeight - kButtonPanel, kIgnoreListWidth, kButtonPanel});
  buttons->SetBevelOuter(bvNone);
  buttons->SetAnchors(akLeft | akRight | akBottom);
  btnClearList = PlaceButton(*this, *buttons, "btnClearList", u"Clear List", {12, 4, 90, 25}, mrNone);
  btnClearList->OnClick = [this](TObject*) { btnClearListClick(); };
  BtnClose =
      PlaceButton(*this, *buttons, "BtnClose", u"Close", {kIgnoreListWidth - 12 - 90, 4, 90, 25}, mrNone);
  BtnClose->Cancel = true;
  BtnClose->SetAnchors(akTop | akRight);
  BtnClose->OnClick = [this](TObject*) { Close(); };

  listMenu = AddPopupMenu(*this, "UniPopupMenu1");
  deleteRecordItem = AddMenuEntry(*this, *listMenu, "DeleteRecord1", u"Delete Record",
                                  [this](TObject*) { DeleteRecordClick(); });
  clearListItem =
      AddMenuEntry(*this, *listMenu, "ClearList1", u"Clear List", [this](TObject*) { btnClearListClick(); });
  listMenu->OnPopup = [this](TObject*) { UpdateButtons(); };
  ListViewIgnore->PopupMenu = listMenu;
  // The keyboard starts in the list, whose rows the arrows go through.
  FocusOnShow(*this, ListViewIgnore);
  TranslateForm(*this);
}

// With no ignore list the stamp is 0.
DWORD TIgnoreListForm::ListStamp() { return IgnoreList ? IgnoreList->LastAccess : 0; }

void TIgnoreListForm::LoadList() {
  TListItems& rows = ListViewIgnore->Items();
  rows.BeginUpdate();
  rows.Clear();
  entries_.clear();
  // Each copy is held by a unique_ptr, so a row's Data address stays valid even when entries_
  // grows.
  if (IgnoreList) {
    std::scoped_lock hold(*IgnoreList);
    for (const TIgnoreItem& entry : IgnoreList->Items()) {
      const auto& kept = entries_.emplace_back(std::make_unique<TIgnoreItem>(entry));
      TUniListItem* row = ListViewIgnore->Items().Add();
      row->SetCaption(DateTimeToStr(entry.Date));
      row->SubItems().Add(entry.Caption);
      // Kinds from kIgnoreSite through kIgnoreForm index scopes_ at Kind - 1; any other kind
      // leaves the Type column empty.
      row->SubItems().Add(entry.Kind >= kIgnoreSite && entry.Kind <= kIgnoreForm ? scopes_[entry.Kind - 1]
                                                                                 : u"");
      row->SubItems().Add(entry.URL);
      row->SetData(kept.get());
    }
    SeenStamp = IgnoreList->LastAccess;
  }
  rows.EndUpdate();
  // The sort runs after EndUpdate and uses OnCompare, so a fresh load also comes out newest first.
  ListViewIgnore->AlphaSort();
  UpdateButtons();
}

void TIgnoreListForm::UpdateButtons() {
  const bool rows = ListViewIgnore->Items().Count() > 0;
  btnClearList->SetEnabled(rows);
  clearListItem->SetEnabled(rows);
  deleteRecordItem->SetEnabled(ListViewIgnore->Selected() != nullptr);
}

bool TIgnoreListForm::Ask(const char* question) {
  return MessageBoxW(Handle(), Translate(question).c_str(), Translate(kTitle).c_str(),
                     MB_YESNO | MB_ICONWARNING) == IDYES;
}

void TIgnoreListForm::DeleteRecordClick() {
  // The question is asked before either lock is taken, so no lock is held while the message box
  // waits.
  if (!Ask("Are you sure you want to delete this record from the Ignore List?") || !IgnoreList) return;
  // DataLock is taken first and then the list's own lock, the same order the window's other list
  // changes use.
  std::scoped_lock data(DataLock);
  std::scoped_lock list(*IgnoreList);
  TUniListItem* row = ListViewIgnore->Selected();
  if (row == nullptr) return;
  // The row is deleted even when Remove finds no match for the copy, for example when the entry
  // has already left the list.
  const bool removed = IgnoreList->Remove(*static_cast<const TIgnoreItem*>(row->Data()));
  row->Delete();
  UpdateButtons();
  // Only an actual removal saves the list and moves SeenStamp.
  if (!removed) return;
  SaveIgnoreList();
  SeenStamp = IgnoreList->LastAccess;
}

void TIgnoreListForm::btnClearListClick() {
  if (!Ask("Do you really want to delete all record from Ignore List?") || !IgnoreList) return;
  std::scoped_lock data(DataLock);
  std::scoped_lock list(*IgnoreList);
  IgnoreList->Clear();
  // The rows are cleared before entries_ because each row's Data points into it.
  ListViewIgnore->Items().Clear();
  entries_.clear();
  UpdateButtons();
  SaveIgnoreList();
  // Taking the stamp after the save means the window's own clear is recorded as already seen.
  SeenStamp = IgnoreList->LastAccess;
}
