/*
 * Builds and runs a resizable window that browses either the bookmark list or the form history,
 * chosen once by the mode given to the constructor. Each mode has its own panel, toolbar, main
 * menu and popup menus over one virtual string tree. A node's data slot holds only a pointer into
 * nodeData_, which owns every TBookmarkHistoryNode and loses an entry when the tree frees the
 * node. Loading walks BookmarkList or HistoryList under a TListChange guard. Edits made here find
 * their record again by id under a fresh guard, write it, then save and record the list stamps, so
 * the reload timer does not take the window's own change for an outside one. Bookmarks move
 * between folders by cut and paste or by drag, and copies travel on the clipboard as per-run
 * references.
 */
#include "app/bookmarks/bookmark_history_window.h"

#include <array>
#include <cstring>
#include <random>
#include <set>

#include "app/help/help_window.h"
#include "app/main_window/list_changes.h"
#include "app/main_window/menu_dispatcher.h"
#include "app/start/after_inst.h"
#include "app/window_base/form_translation.h"
#include "app/window_base/window_parts.h"
#include "data/config.h"
#include "data/data_startup.h"
#include "formfill/app_menus.h"
#include "formfill/toolbar_menu.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/classlib/date_text.h"
#include "platform/kernel/process.h"
#include "platform/win/clipboard.h"
#include "platform/win/message_box.h"
#include "platform/win/message_queue.h"
#include "support/debug_log.h"
#include "support/translator.h"

namespace {

// Default size of the window. Both values exceed kMinWidth and kMinHeight, so the constructor's
// SetBounds call keeps them.
constexpr int kWidth = 560;
constexpr int kHeight = 430;
constexpr int kMinWidth = 450;
constexpr int kMinHeight = 300;
// Height of the bottom panel that holds the OK and Clear buttons. A mode panel is kHeight minus
// this, 391 pixels tall.
constexpr int kBottomPanel = 39;
constexpr int kToolBarHeight = 62;
constexpr std::size_t kClipboardTextLimit = 512;
// Image 1, the grey glyph, is kept unused so that the bookmark's index stays 2.
constexpr int kImageFolder = 0;
// Index into nodeImages, which the constructor fills in the order folder, grey glyph, bookmark.
// Both trees' image handlers set this index for bookmark rows.
constexpr int kImageBookmark = 2;
// The drop-down open entries' Tags and the open modes they ask for.
constexpr int kOpenModes[] = {2, 1, 3};
// The colour the glyphs leave transparent.
constexpr TColor kMaskColor = 0xFF00FF;

// Names in order: the ASCII letters without regard to case, every other character by
// its UTF-16 code unit; the names stay wide throughout.
char16_t FoldAscii(char16_t c) {
  // Only 'A'..'Z' are lowered, by adding the distance from 'A' to 'a'. Accented letters keep their
  // code unit, so 'É' and 'é' stay different.
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Returns -1, 0 or 1. It compares folded code units up to the shorter length, then puts the
// shorter name first. For example, "apple" against "Apple2" is equal over five units and gives -1,
// while "Bob" against "bob" gives 0.
int CompareNames(const std::u16string& first, const std::u16string& second) {
  const std::size_t common = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t a = FoldAscii(first[i]);
    const char16_t b = FoldAscii(second[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return first.size() == second.size() ? 0 : first.size() < second.size() ? -1 : 1;
}

// A folder node carries only its name and FolderIndex. FolderIndex is its position in
// BookmarkList->Strings, and it is also the value a bookmark's IntValue holds when the bookmark
// lies in that folder. Date, Website and Record stay at their defaults.
TBookmarkHistoryNode FolderData(const std::u16string& name, int index) {
  TBookmarkHistoryNode data;
  data.Name = name;
  data.Folder = true;
  data.FolderIndex = index;
  return data;
}

// Bookmark: a bookmark shown in the history.
TBookmarkHistoryNode RecordData(const TFormItem& record, bool bookmark) {
  // The node keeps the record's id from MenuItemId, not a pointer, so later code finds the record
  // again with RecordIn and copes with it having gone. Name, Date and Website are copies,
  // refreshed only by CopyRecordToNode and RenameNode.
  TBookmarkHistoryNode data;
  data.Name = record.Caption();
  data.Date = record.Date;
  data.Website = record.URL();
  data.Record = MenuItemId(&record);
  data.Bookmark = bookmark;
  return data;
}

// A copied bookmark travels on the clipboard as a reference to its record that only
// this run of the program resolves: the record's form fields never leave the program,
// and tree data of another run or program pastes nothing.
constexpr std::size_t kBookmarkReferenceSize = 16;

// Drawn once per process, on first use, from two 32-bit std::random_device draws with the high
// half first. Later calls return the same value, so references made and checked in one run match.
std::uint64_t RunToken() {
  static const std::uint64_t token = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
  }();
  return token;
}

// Lays out 16 bytes: bytes 0..3 hold the process id, 4..11 the run token and 12..15 the record id,
// each in the machine's byte order.
std::array<std::uint8_t, kBookmarkReferenceSize> BookmarkReference(std::int32_t record) {
  std::array<std::uint8_t, kBookmarkReferenceSize> bytes{};
  const std::uint32_t process = GetCurrentProcessId();
  const std::uint64_t run = RunToken();
  std::memcpy(bytes.data(), &process, 4);
  std::memcpy(bytes.data() + 4, &run, 8);
  std::memcpy(bytes.data() + 12, &record, 4);
  return bytes;
}

// The record a reference names; 0 when it is not one of this run.
std::int32_t ReferencedRecord(TStream& stream) {
  // A short read gives 0. Otherwise the id is taken from the last four bytes and the whole
  // reference is rebuilt from it; it matches only when the process id and run token are this
  // run's. A reference to record id 0 also comes back as 0, which callers treat as no record.
  std::array<std::uint8_t, kBookmarkReferenceSize> bytes{};
  if (stream.Read(bytes.data(), kBookmarkReferenceSize) != static_cast<std::int32_t>(kBookmarkReferenceSize))
    return 0;
  std::int32_t record = 0;
  std::memcpy(&record, bytes.data() + 12, 4);
  return bytes == BookmarkReference(record) ? record : 0;
}

// Returns -1, 0 or 1 for the raw date values, earlier first.
int CompareDates(double first, double second) { return first < second ? -1 : first > second ? 1 : 0; }

bool StartsWithAddress(const std::u16string& text) {
  for (std::u16string_view prefix : {u"www.", u"http://", u"https://"}) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// Up to 512 characters of the clipboard's text.
std::u16string ClipboardText() {
  // Longer text is cut to its first kClipboardTextLimit UTF-16 units, so a 2000-unit clipboard
  // text yields 512 units.
  std::u16string text = platform::win::ClipboardText(0);
  if (text.size() > kClipboardTextLimit) text.resize(kClipboardTextLimit);
  return text;
}

// A glyph of the given colour: a filled square with a lighter middle, or a folder.
void AddGlyph(TImageList& list, int size, TColor color, bool folder) {
  // The whole square is first painted kMaskColor, which AddMasked then treats as transparent, so
  // only the shapes drawn afterwards show.
  TBitmap picture;
  picture.SetSize(size, size);
  TCanvas& canvas = picture.Canvas();
  canvas.Brush().SetColor(kMaskColor);
  canvas.FillRect(RECT{0, 0, size, size});
  // Shapes are laid out in eighths of the size: 2 pixels for 16, 4 for 32. At 16 the folder is a
  // tab {2,4,8,6} over a body {2,6,14,14}, and the other glyph is a block {4,2,12,14} with a white
  // band {6,4,10,6}.
  const int unit = size / 8;
  canvas.Brush().SetColor(color);
  if (folder) {
    canvas.FillRect(RECT{unit, unit * 2, unit * 4, unit * 3});
    canvas.FillRect(RECT{unit, unit * 3, size - unit, size - unit});
  } else {
    canvas.FillRect(RECT{unit * 2, unit, size - unit * 2, size - unit});
    canvas.Brush().SetColor(clWhite);
    canvas.FillRect(RECT{unit * 3, unit * 2, size - unit * 3, unit * 3});
  }
  // The glyph is appended, so its index equals the number of earlier AddGlyph calls on the same
  // list.
  list.AddMasked(picture, kMaskColor);
}

// A caption of "-" makes the entry a separator line; the empty name leaves it unnamed.
void Separator(TCustomForm& form, TMenuItem& parent) { AddMenuEntry(form, parent, "", u"-"); }

// Keys typed while a question was shown do not reach the tree afterwards.
void DrainKeyboardMessages() {
  // The message range is removed with PM_REMOVE from every window of this thread, since the window
  // handle passed is 0. The loop body is empty because removing the messages is all that is
  // wanted.
  constexpr UINT kFirstKeyMessage = 256;
  constexpr UINT kLastKeyMessage = 265;
  MSG message;
  while (PeekMessageW(&message, 0, kFirstKeyMessage, kLastKeyMessage, PM_REMOVE)) {
  }
}

// Paints at once the row of a node whose text or font changed; the width the tree
// measured for the old text goes first, so that the new one is drawn whole, or cut
// with "...".
void RepaintChangedNode(TBaseViewTree& tree, PViewNode node) {
  tree.InvalidateNodeRect(node);
  tree.RepaintNode(node);
}

}  // namespace

// Right-button presses reach OnRightButtonDown before the tree's own handling, so the handler can
// clear focus before the tree's right-click selection. Double-clicks reach OnDblClick only after
// the tree has handled them.
void TBookmarkHistoryTree::WndProc(TMessage& message) {
  if (message.Msg == WM_RBUTTONDOWN && OnRightButtonDown) {
    OnRightButtonDown(this, GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
  }
  TViewStringTree::WndProc(message);
  if (message.Msg == WM_LBUTTONDBLCLK && OnDblClick) OnDblClick(this);
}

// HandleNeeded makes the form's window exist, so its handle can be stored in the launcher's slot
// before ShowMode loads the tree and shows the form.
void TDialogLauncher::OpenBookmarkHistoryWindow(TBookmarkHistoryMode mode, TDialogSlot slot, HWND owner) {
  auto* form = new TBookmarkHistoryWindow(*this, owner, mode);
  CenterOnWindow(*form, owner);
  form->HandleNeeded();
  SetSlot(slot, form->Handle());
  form->ShowMode();
}

// The slot passed to the base follows the mode, so the bookmark and history browsers occupy
// separate slots.
TBookmarkHistoryWindow::TBookmarkHistoryWindow(TDialogLauncher& launcher, HWND ownerWindow,
                                               TBookmarkHistoryMode mode)
    : TListWatchForm(launcher,
                     mode == TBookmarkHistoryMode::Bookmarks ? TDialogSlot::BookmarkBrowser
                                                             : TDialogSlot::HistoryBrowser,
                     ownerWindow, "", "Pellix"),
      mode_(mode) {
  SetName("BrowserForm");  // the name language packs key its texts by
  BorderStyle = TFormBorderStyle::bsSizeable;
  // This qualified call picks this class's SetBounds directly while the object is still being
  // built, so the minimum-size check applies to the initial 560 by 430.
  TBookmarkHistoryWindow::SetBounds(0, 0, kWidth, kHeight);
  nodeImages = new TImageList(this, 16, 16);
  nodeImages->SetName("ImageList1");
  // nodeImages must be filled folder, grey, bookmark in this order, because kImageFolder and
  // kImageBookmark index into it.
  AddGlyph(*nodeImages, 16, 0x00C0FF, true);
  AddGlyph(*nodeImages, 16, clGray, false);
  AddGlyph(*nodeImages, 16, 0xC08000, false);
  normImages = new TImageList(this, 32, 32);
  normImages->SetName("normImages");
  disImages = new TImageList(this, 32, 32);
  disImages->SetName("disImages");
  // Adds five toolbar glyphs at indexes 0..4, matching the image indexes ToolButton gives Open,
  // Edit, Remove, Move to Vault and New Folder. The colour equal to the folder glyph's is drawn as
  // a folder. disImages holds silver versions at the same indexes for disabled buttons.
  for (TColor color : {0x008000, 0xC08000, 0x0000C0, 0x808000, 0x00C0FF}) {
    AddGlyph(*normImages, 32, color, color == 0x00C0FF);
    AddGlyph(*disImages, 32, clSilver, color == 0x00C0FF);
  }
  // Menus are built before the panels, because BuildBookmarkPanel and BuildHistoryPanel hand
  // bookOpenMenu, histOpenMenu and histRemoveMenu to their drop-down buttons, and BindBookmarkTree
  // sets PopupMenuOther.
  BuildMenus();
  bottomPanel = PlaceBottomPanel(*this, "Panel1", kBottomPanel);
  // Placed 20 pixels from the right edge for a 75-pixel button, which puts its left edge at 465.
  // Dispatch keeps that gap on WM_SIZE.
  closeButton = PlaceButton(*this, *bottomPanel, "closeButton", u"OK", kWidth - 20 - 75, 7, mrNone);
  closeButton->OnClick = [this](TObject*) { Close(); };
  clearHistButton =
      PlaceButton(*this, *bottomPanel, "clearHistButton", u"Clear Form History", {12, 7, 130, 25}, mrNone);
  clearHistButton->OnClick = [this](TObject*) { ClearHistoryClick(); };
  BuildBookmarkPanel();
  BuildHistoryPanel();
  // Both panels exist in either mode, but only the mode's panel is shown and aligned to the client
  // area. The history-only Clear button is hidden in bookmark mode.
  const bool bookmarks = mode_ == TBookmarkHistoryMode::Bookmarks;
  bookmarkPanel->SetVisible(bookmarks);
  HistoryPanel->SetVisible(!bookmarks);
  clearHistButton->SetVisible(!bookmarks);
  (bookmarks ? bookmarkPanel : HistoryPanel)->SetAlign(alClient);
  // Translation runs once every named control exists; the mode's title is set afterwards.
  TranslateForm(*this);
  SetWideControlText(this, u"Pellix - " + Translate(bookmarks ? "Bookmark Browser" : "History Browser"));
  // The timer stays off until ShowMode has loaded the tree and recorded the stamps it compares
  // against.
  reloadTimer->SetEnabled(false);
}

TBookmarkHistoryWindow::~TBookmarkHistoryWindow() {
  // The nodes go while the form is whole; nothing of the trees asks the form after.
  for (TBookmarkHistoryTree* tree : {TreeViewBookmark, TreeViewHistory}) {
    // Handlers that reach window members are removed first, so the Clear below frees nodes without
    // updating controls. OnFreeNode stays in place and erases each node's entry in nodeData_.
    tree->OnChange = nullptr;
    tree->OnCollapsed = nullptr;
    tree->OnExpanded = nullptr;
    tree->Clear();
    tree->ClearEvents();
  }
}

// The new button is owned by the form and parented to the bar. The caller supplies its Tag and
// image index.
TUniToolButton* TBookmarkHistoryWindow::ToolButton(TUniToolBar& bar, const char* name,
                                                   const std::u16string& caption, int tag, int image) {
  auto* button = new TUniToolButton(this);
  button->SetName(name);
  button->SetCaption(caption);
  button->Tag = tag;
  button->SetImageIndex(image);
  button->SetParent(&bar);
  return button;
}

// The panel of one mode, filling the window above the bottom panel.
TUniPanel* TBookmarkHistoryWindow::ModePanel(const char* name) {
  // Its height is kHeight minus kBottomPanel, 391 pixels. The constructor aligns the shown panel
  // to alClient, so this size matters only before that.
  auto* panel = PlaceControl<TUniPanel>(*this, *this, name, {0, 0, kWidth, kHeight - kBottomPanel});
  panel->SetBevelOuter(bvNone);
  return panel;
}

// Captions show with the images. Images come from normImages, and disabled buttons use the glyph
// at the same index in disImages.
TUniToolBar* TBookmarkHistoryWindow::ModeToolBar(TUniPanel& panel, const char* name, int buttonWidth) {
  auto* bar = PlaceControl<TUniToolBar>(*this, panel, name, {0, 0, kWidth, kToolBarHeight});
  bar->SetAlign(alTop);
  bar->SetButtonWidth(buttonWidth);
  bar->SetButtonHeight(60);
  bar->SetShowCaptions(true);
  bar->SetImages(normImages);
  bar->SetDisabledImages(disImages);
  return bar;
}

void TBookmarkHistoryWindow::BuildBookmarkPanel() {
  bookmarkPanel = ModePanel("bookmarkPanel");
  bookToolBar = ModeToolBar(*bookmarkPanel, "bookToolBar", 79);
  bookOpenButt = ToolButton(*bookToolBar, "bookOpenButt", u"Open", 0, 0);
  bookOpenButt->SetStyle(TToolButtonStyle::tbsDropDown);
  bookOpenButt->DropdownMenu = bookOpenMenu;
  // With a folder focused, Open toggles it. With a bookmark focused or nothing focused, the button
  // shows its drop-down of open modes instead of opening anything directly.
  bookOpenButt->OnClick = [this](TObject*) {
    const PViewNode node = TreeViewBookmark->FocusedNode();
    if (node != nullptr && Data(node)->Folder) {
      ToggleFolder(node);
    } else {
      bookOpenButt->CheckMenuDropdown();
    }
  };
  bookEditButt = ToolButton(*bookToolBar, "bookEditButt", u"Edit", 1, 1);
  bookEditButt->OnClick = [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::Edit); };
  bookRemButt = ToolButton(*bookToolBar, "bookRemButt", u"Remove", 2, 2);
  bookRemButt->OnClick = [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::Remove); };
  bookMoveButt = ToolButton(*bookToolBar, "bookMoveButt", u"Move to Vault", 3, 3);
  bookMoveButt->SetStyle(TToolButtonStyle::tbsDropDown);
  // Move to Vault gets no click handler and starts disabled; UpdateBookmarkControls disables it
  // again on every update.
  bookMoveButt->SetEnabled(false);
  bookFoldButt = ToolButton(*bookToolBar, "bookFoldButt", u"New Folder", 4, 4);
  bookFoldButt->OnClick = [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::NewFolder); };
  // The tree comes last, because BindBookmarkTree needs it together with the menus built earlier.
  TreeViewBookmark = NewTree("TreeViewBookmark", *bookmarkPanel);
  BindBookmarkTree();
}

void TBookmarkHistoryWindow::BuildHistoryPanel() {
  HistoryPanel = ModePanel("HistoryPanel");
  histToolBar = ModeToolBar(*HistoryPanel, "histToolBar", 52);
  // All three history buttons keep Tag 0, and their image indexes pick from the same five toolbar
  // glyphs.
  histSaveButt = ToolButton(*histToolBar, "histSaveButt", u"Save", 0, 1);
  histSaveButt->OnClick = [this](TObject*) { SaveAsBookmark(); };
  histOpenButt = ToolButton(*histToolBar, "histOpenButt", u"Open", 0, 0);
  histOpenButt->SetStyle(TToolButtonStyle::tbsDropDown);
  histOpenButt->DropdownMenu = histOpenMenu;
  // Open and Remove act only through their drop-down menus; a click just opens the menu.
  histOpenButt->OnClick = [this](TObject*) { histOpenButt->CheckMenuDropdown(); };
  histRemButt = ToolButton(*histToolBar, "histRemButt", u"Remove", 0, 2);
  histRemButt->SetStyle(TToolButtonStyle::tbsDropDown);
  histRemButt->DropdownMenu = histRemoveMenu;
  histRemButt->OnClick = [this](TObject*) { histRemButt->CheckMenuDropdown(); };
  TreeViewHistory = NewTree("TreeViewHistory", *HistoryPanel);
  BindHistoryTree();
}

void TBookmarkHistoryWindow::BuildMenus() {
  // Adds the three open entries to any menu. Entry n calls OpenFocused with kOpenModes[n], so
  // "Open without Submit", entry 1, passes 1.
  auto open = [this](TMenuItem& parent) {
    const char16_t* captions[] = {u"Open with Submit", u"Open without Submit", u"Open without Fill"};
    for (int tag = 0; tag < 3; ++tag) {
      AddMenuEntry(*this, parent, "", captions[tag], [this, tag](TObject*) { OpenFocused(kOpenModes[tag]); });
    }
  };
  bookOpenMenu = AddPopupMenu(*this, "UniPopupMenu1");
  open(*bookOpenMenu->Items());
  histOpenMenu = AddPopupMenu(*this, "UniPopupMenu3");
  open(*histOpenMenu->Items());
  histRemoveMenu = AddPopupMenu(*this, "UniPopupMenu2");
  remHist = AddMenuEntry(*this, *histRemoveMenu->Items(), "remHist", u"Remove from History List",
                         [this](TObject*) { RemoveFocusedRecord(TRemoveFrom::History); });
  remBook = AddMenuEntry(*this, *histRemoveMenu->Items(), "remBook", u"Remove from Bookmark List",
                         [this](TObject*) { RemoveFocusedRecord(TRemoveFrom::Bookmarks); });
  // remBookVault has no handler, and UpdateHistoryControls disables it again on every update.
  remBookVault = AddMenuEntry(*this, *histRemoveMenu->Items(), "remBookVault", u"Remove Bookmark from Vault");
  remBookVault->SetEnabled(false);

  // The bookmark browser's main menu.
  bookMainMenu = new TMainMenu(this);
  bookMainMenu->SetName("bookMainMenu");
  TMenuItem& bookFile = *AddMenuEntry(*this, *bookMainMenu->Items(), "bookFile", u"&File");
  bookCreateNew = AddMenuEntry(*this, bookFile, "bookCreateNew", u"Create New Bookmark",
                               [this](TObject*) { CreateNewBookmark(); });
  bookRenameBookmark = AddMenuEntry(*this, bookFile, "bookRenameBookmark", u"Rename Bookmark",
                                    [this](TObject*) { StartRename(*TreeViewBookmark); });
  bookEditBookmark = AddMenuEntry(*this, bookFile, "bookEditBookmark", u"Edit Bookmark",
                                  [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::Edit); });
  moveBookmark =
      AddMenuEntry(*this, bookFile, "moveBookmark", u"Move Bookmark to Vault/Remove Bookmark from Vault");
  moveBookmark->SetEnabled(false);
  bookRemove = AddMenuEntry(*this, bookFile, "bookRemove", u"Remove from Bookmark List",
                            [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::Remove); });
  Separator(*this, bookFile);
  TMenuItem& bookFolder = *AddMenuEntry(*this, bookFile, "bookFolder", u"Folder");
  bookCreateNewFolder = AddMenuEntry(*this, bookFolder, "bookCreateNewFolder", u"Create New Folder",
                                     [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::NewFolder); });
  bookRenameFolder = AddMenuEntry(*this, bookFolder, "bookRenameFolder", u"Rename Folder",
                                  [this](TObject*) { RunFolderCommand(TFolderCommand::Rename); });
  bookDeleteFolder = AddMenuEntry(*this, bookFolder, "bookDeleteFolder", u"Delete Folder",
                                  [this](TObject*) { RunFolderCommand(TFolderCommand::Delete); });
  bookOpen = AddMenuEntry(*this, *bookMainMenu->Items(), "bookOpen", u"&Open");
  open(*bookOpen);
  AddMenuEntry(*this, *bookMainMenu->Items(), "bookSettings", u"&Settings", [this](TObject*) {
    // When MainWindow returns null, Settings does nothing.
    if (TMenuDispatcher* main = MainWindow()) main->ShowSettings(Handle(), 0);
  });
  AddMenuEntry(*this, *bookMainMenu->Items(), "bookHelp", u"&Help", [](TObject*) { OpenHelpPage(); });

  // The history browser's main menu.
  histMainMenu = new TMainMenu(this);
  histMainMenu->SetName("histMainMenu");
  TMenuItem& histFile = *AddMenuEntry(*this, *histMainMenu->Items(), "histFile", u"&File");
  histSaveAsBookmark = AddMenuEntry(*this, histFile, "histSaveAsBookmark", u"Save As Bookmark",
                                    [this](TObject*) { SaveAsBookmark(); });
  histMoveToVault = AddMenuEntry(*this, histFile, "histMoveToVault", u"Move Bookmark to Vault");
  histMoveToVault->SetEnabled(false);
  Separator(*this, histFile);
  histRenameRecord = AddMenuEntry(*this, histFile, "histRenameRecord", u"Rename Record",
                                  [this](TObject*) { RunHistoryCommand(THistoryCommand::Rename); });
  histEditRecord = AddMenuEntry(*this, histFile, "histEditRecord", u"Edit Record",
                                [this](TObject*) { RunHistoryCommand(THistoryCommand::Edit); });
  Separator(*this, histFile);
  histRemovefromHistoryList =
      AddMenuEntry(*this, histFile, "histRemovefromHistoryList", u"Remove from History List",
                   [this](TObject*) { RemoveFocusedRecord(TRemoveFrom::History); });
  histRemovefromBookmarkList =
      AddMenuEntry(*this, histFile, "histRemovefromBookmarkList", u"Remove from Bookmark List",
                   [this](TObject*) { RemoveFocusedRecord(TRemoveFrom::Bookmarks); });
  histRemoveBookmarkfromVault =
      AddMenuEntry(*this, histFile, "histRemoveBookmarkfromVault", u"Remove Bookmark from Vault");
  histRemoveBookmarkfromVault->SetEnabled(false);
  histOpen = AddMenuEntry(*this, *histMainMenu->Items(), "histOpen", u"&Open");
  open(*histOpen);
  AddMenuEntry(*this, *histMainMenu->Items(), "histSettings", u"&Settings", [this](TObject*) {
    if (TMenuDispatcher* main = MainWindow()) main->ShowSettings(Handle(), 0);
  });
  AddMenuEntry(*this, *histMainMenu->Items(), "histHelp", u"&Help", [](TObject*) { OpenHelpPage(); });

  // The bookmark tree's menus.
  PopupMenuBookmark = AddPopupMenu(*this, "PopupMenuBookmark");
  TMenuItem& bookmarkItems = *PopupMenuBookmark->Items();
  open(bookmarkItems);
  Separator(*this, bookmarkItems);
  AddMenuEntry(*this, bookmarkItems, "EditBookmark1", u"Edit Bookmark",
               [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::Edit); });
  AddMenuEntry(*this, bookmarkItems, "RenameBookmark1", u"Rename Bookmark",
               [this](TObject*) { StartRename(*TreeViewBookmark); });
  AddMenuEntry(*this, bookmarkItems, "RemovefromBookmarkList1", u"Remove from Bookmark List",
               [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::Remove); });
  Separator(*this, bookmarkItems);
  bookmarkCut = AddMenuEntry(*this, bookmarkItems, "Cut1", u"Cut", [this](TObject*) { CutNode(); });
  bookmarkPaste = AddMenuEntry(*this, bookmarkItems, "Paste2", u"Paste",
                               [this](TObject*) { PasteNode(TreeViewBookmark->FocusedNode()); });
  Separator(*this, bookmarkItems);
  AddMenuEntry(*this, bookmarkItems, "MovetoVault1", u"Move to Vault / Remove from Vault")->SetEnabled(false);
  PopupMenuFolder = AddPopupMenu(*this, "PopupMenuFolder");
  TMenuItem& folderItems = *PopupMenuFolder->Items();
  folderOpen = AddMenuEntry(*this, folderItems, "Open1", u"Open",
                            [this](TObject*) { RunFolderCommand(TFolderCommand::OpenOrClose); });
  folderPaste = AddMenuEntry(*this, folderItems, "Paste3", u"Paste",
                             [this](TObject*) { PasteNode(TreeViewBookmark->FocusedNode()); });
  Separator(*this, folderItems);
  folderRename = AddMenuEntry(*this, folderItems, "RenameFolder1", u"Rename Folder",
                              [this](TObject*) { RunFolderCommand(TFolderCommand::Rename); });
  folderDelete = AddMenuEntry(*this, folderItems, "DeleteFolder1", u"Delete Folder",
                              [this](TObject*) { RunFolderCommand(TFolderCommand::Delete); });
  PopupMenuOther = AddPopupMenu(*this, "PopupMenuOther");
  TMenuItem& otherItems = *PopupMenuOther->Items();
  TMenuItem& arrange = *AddMenuEntry(*this, otherItems, "Arrangeby1", u"Arrange by");
  // The bookmark tree's "Arrange by" entries get no handlers and the item is hidden; that tree
  // sorts by name, with folders first.
  for (const char16_t* caption : {u"Name", u"Date", u"Website"}) AddMenuEntry(*this, arrange, "", caption);
  arrange.SetVisible(false);
  otherPaste = AddMenuEntry(*this, otherItems, "Paste1", u"Paste", [this](TObject*) { PasteNode(nullptr); });
  TMenuItem& newItems = *AddMenuEntry(*this, otherItems, "New1", u"New");
  AddMenuEntry(*this, newItems, "Bookmark1", u"Bookmark", [this](TObject*) { CreateNewBookmark(); });
  AddMenuEntry(*this, newItems, "Folder1", u"Folder",
               [this](TObject*) { RunBookmarkCommand(TBookmarkCommand::NewFolder); });
  // Paste is enabled only while a node carries the cut mark. Ctrl+V goes through ClipboardKey
  // instead and is not affected by this.
  for (TUniPopupMenu* menu : {PopupMenuBookmark, PopupMenuOther}) {
    menu->OnPopup = [this](TObject*) {
      otherPaste->SetEnabled(cutNode_ != nullptr);
      bookmarkPaste->SetEnabled(cutNode_ != nullptr);
    };
  }
  // Open is enabled only for a folder with children, and reads Close while the folder is expanded,
  // matching UpdateBookmarkControls.
  PopupMenuFolder->OnPopup = [this](TObject*) {
    const PViewNode node = TreeViewBookmark->FocusedNode();
    const bool children = node != nullptr && node->ChildCount > 0;
    folderOpen->SetEnabled(children);
    folderOpen->SetCaption(Translate(children && TreeViewBookmark->GetExpanded(node) ? "Close" : "Open"));
    folderPaste->SetEnabled(cutNode_ != nullptr);
  };

  // The history tree's menus.
  PopupMenuRecord = AddPopupMenu(*this, "PopupMenuRecord");
  TMenuItem& recordItems = *PopupMenuRecord->Items();
  open(recordItems);
  Separator(*this, recordItems);
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the popup handler reads its copy of the array
  TUniMenuItem* recordCommands[] = {
      AddMenuEntry(*this, recordItems, "RenameRecord1", u"Rename Record",
                   [this](TObject*) { RunHistoryCommand(THistoryCommand::Rename); }),
      AddMenuEntry(*this, recordItems, "EditRecord1", u"Edit Record",
                   [this](TObject*) { RunHistoryCommand(THistoryCommand::Edit); }),
      AddMenuEntry(*this, recordItems, "RemovefromHistoryList1", u"Remove from History List",
                   [this](TObject*) { RemoveFocusedRecord(TRemoveFrom::History); }),
      AddMenuEntry(*this, recordItems, "RemovefromBookmarkList2", u"Remove from Bookmark List",
                   [this](TObject*) { RemoveFocusedRecord(TRemoveFrom::Bookmarks); }),
      AddMenuEntry(*this, recordItems, "RemoveBookmarkfromVault1", u"Remove Bookmark from Vault")};
  // The array is captured by value, so the lambda keeps the five item pointers after BuildMenus
  // returns. Each popup entry copies the enabled state of the File-menu entry at the same index,
  // which UpdateHistoryControls keeps current, so the two lists must stay in the same order.
  PopupMenuRecord->OnPopup = [this, recordCommands](TObject*) {
    const TUniMenuItem* file[] = {histRenameRecord, histEditRecord, histRemovefromHistoryList,
                                  histRemovefromBookmarkList, histRemoveBookmarkfromVault};
    for (int i = 0; i < 5; ++i) recordCommands[i]->SetEnabled(file[i]->Enabled());
  };
  PopupMenuOtherHist = AddPopupMenu(*this, "PopupMenuOtherHist");
  TMenuItem& arrangeHist = *AddMenuEntry(*this, *PopupMenuOtherHist->Items(), "Arrangeby2", u"Arrange by");
  const char16_t* columns[] = {u"Name", u"Date", u"Website"};
  // Entry tag n sorts by column n: 0 name, 1 date, 2 website. Website is compared by name in
  // OnCompareNodes.
  for (int tag = 0; tag < 3; ++tag) {
    AddMenuEntry(*this, arrangeHist, "", columns[tag], [this, tag](TObject*) { SortHistoryBy(tag); });
  }
}

TBookmarkHistoryTree* TBookmarkHistoryWindow::NewTree(const char* name, TUniPanel& panel) {
  auto* made = new TBookmarkHistoryTree(this);
  made->SetName(name);
  made->SetParent(&panel);
  made->SetAlign(alClient);
  // F1 on the tree opens the help on bookmarks and the history.
  made->HelpContext = kHelpTopicRecords;
  TBookmarkHistoryTree& tree = *made;
  TVTHeader& header = tree.Header();
  const std::pair<const char16_t*, int> columns[] = {{u"Name", 190}, {u"Date", 160}, {u"Website", 300}};
  for (const auto& [caption, width] : columns) {
    TViewTreeColumn& column = header.Columns().Add();
    column.SetText(caption);
    column.SetWidth(width);
  }
  header.SetOptions(hoColumnResize | hoShowSortGlyphs | hoVisible);
  header.SetStyle(hsPlates);
  // NOLINTNEXTLINE(bugprone-sizeof-expression): a node keeps a pointer to its data
  tree.SetNodeDataSize(sizeof(TBookmarkHistoryNode*));
  tree.Images = nodeImages;
  TStringTreeOptions& options = static_cast<TStringTreeOptions&>(tree.TreeOptions());
  options.SetMiscOptions(toAcceptOLEDrop | toEditable | toFullRepaintOnResize | toInitOnSave |
                         toToggleOnDblClick | toWheelPanning);
  options.SetPaintOptions(toShowButtons | toShowDropmark | toShowRoot | toThemeAware | toUseBlendedImages);
  options.SetSelectionOptions(toFullRowSelect | toRightClickSelect);
  tree.SetDragOperations(doMove);
  // Frees a node's data when the tree frees the node, and drops the cut mark if that node carried
  // it, so cutNode_ never points at a freed node. It reads the slot through this tree rather than
  // through Data, so it works for either tree.
  tree.OnFreeNode = [this, &tree](TViewTreeObject*, PViewNode node) {
    if (node == cutNode_) cutNode_ = nullptr;
    nodeData_.erase(*tree.GetNodeData<TBookmarkHistoryNode*>(node));
  };
  // Column 1 gives the formatted date, empty for folders, and column 2 gives the website. Any
  // other index, including the main column, gives the name. A node without data keeps whatever
  // text the tree offered.
  tree.OnGetText = [this](TBaseViewTree*, PViewNode node, TColumnIndex column, TVSTTextType,
                          std::u16string& text) {
    const TBookmarkHistoryNode* data = Data(node);
    if (data == nullptr) return;
    switch (column) {
      case 1:
        text = data->Folder ? u"" : DateTimeToStr(data->Date);
        break;
      case 2:
        text = data->Website;
        break;
      default:
        text = data->Name;
        break;
    }
  };
  // A right-button press over no row leaves no node focused.
  tree.OnRightButtonDown = [&tree](TObject*, int x, int y) {
    if (tree.NodeAtPoint(x, y) != nullptr) return;
    tree.ClearSelection();
    tree.SetFocusedNode(nullptr);
    if (tree.OnChange) tree.OnChange(&tree, nullptr);
  };
  tree.OnNewText = [this](TBaseViewTree* sender, PViewNode node, TColumnIndex, const std::u16string& text) {
    RenameNode(*sender, node, text);
  };
  // Cut-marked rows are drawn italic. In the history tree, records that are not bookmarks are
  // drawn bold, which tells the two kinds apart.
  tree.OnPaintText = [this](TBaseViewTree* sender, TCanvas& canvas, PViewNode node, TColumnIndex,
                            TVSTTextType) {
    const TBookmarkHistoryNode* data = Data(node);
    if (data == nullptr) return;
    TFontStyles style = data->Cut ? TFontStyles{fsItalic} : TFontStyles{0};
    if (sender == TreeViewHistory && !data->Bookmark) style |= fsBold;
    canvas.Font().SetStyle(style);
  };
  return made;
}

void TBookmarkHistoryWindow::BindBookmarkTree() {
  TBookmarkHistoryTree& tree = *TreeViewBookmark;
  tree.SetDragType(dtVCL);
  tree.PopupMenu = PopupMenuOther;
  // Only the main column gets an image, either the folder glyph or the bookmark glyph.
  tree.OnGetImageIndex = [this](TViewTreeObject*, PViewNode node, TVTImageKind, TColumnIndex column, bool&,
                                int& index) {
    if (column > 0) return;
    const TBookmarkHistoryNode* data = Data(node);
    index = data->Folder ? kImageFolder : kImageBookmark;
  };
  // Folders sort before bookmarks whatever the column; within each group, names are ordered by
  // CompareNames.
  tree.OnCompareNodes = [this](TViewTreeObject*, PViewNode first, PViewNode second, TColumnIndex,
                               int& result) {
    const TBookmarkHistoryNode* a = Data(first);
    const TBookmarkHistoryNode* b = Data(second);
    result = a->Folder != b->Folder ? (a->Folder ? -1 : 1) : CompareNames(a->Name, b->Name);
  };
  // The context menu follows the focused node: the no-node menu when nothing is focused, the
  // folder menu for a folder, or the bookmark menu for a bookmark.
  tree.OnChange = [this](TViewTreeObject*, PViewNode node) {
    UpdateBookmarkControls(node);
    TreeViewBookmark->PopupMenu = node == nullptr      ? PopupMenuOther
                                  : Data(node)->Folder ? PopupMenuFolder
                                                       : PopupMenuBookmark;
  };
  // After a rename the tree is re-sorted by name and the renamed node is focused again, since the
  // sort may have moved it.
  tree.OnEdited = [this](TViewTreeObject*, PViewNode node, TColumnIndex) {
    TreeViewBookmark->SortTree(0, sdAscending);
    FocusAndSelect(*TreeViewBookmark, node);
  };
  // Double-clicking a folder only refreshes the controls, so the Open caption follows the folder's
  // state; double-clicking a bookmark opens its editor.
  tree.OnDblClick = [this](TObject*) {
    const PViewNode node = TreeViewBookmark->FocusedNode();
    if (node == nullptr) return;
    if (Data(node)->Folder) {
      UpdateBookmarkControls(node);
    } else {
      RunBookmarkCommand(TBookmarkCommand::Edit);
    }
  };
  tree.OnKeyPress = [this](TObject*, char& key) {
    if (key != '\r') return;
    const PViewNode node = TreeViewBookmark->FocusedNode();
    if (node == nullptr) return;
    if (Data(node)->Folder) {
      ToggleFolder(node);
    } else {
      RunBookmarkCommand(TBookmarkCommand::Edit);
    }
  };
  // Ctrl combinations go to ClipboardKey. Delete removes the focused bookmark, or deletes the
  // focused folder after asking, whether or not Ctrl is held.
  tree.OnKeyUp = [this](TObject*, WORD& key, TShiftState shift) {
    if ((shift & ssCtrl) != 0) ClipboardKey(key);
    if (key == VK_DELETE) RunBookmarkCommand(TBookmarkCommand::Remove);
  };
  // The controls follow the focused node, whichever folder opened or closed.
  auto folderChanged = [this](TViewTreeObject*, PViewNode node) {
    if (Data(node)->Folder) UpdateBookmarkControls(TreeViewBookmark->FocusedNode());
  };
  tree.OnExpanded = folderChanged;
  tree.OnCollapsed = folderChanged;
  // Only bookmarks can be dragged; folders stay where they are.
  tree.OnDragAllowed = [this](TViewTreeObject*, PViewNode node, TColumnIndex, bool& allowed) {
    allowed = node != nullptr && !Data(node)->Folder;
  };
  // The tree's own drag events and, for the class library's drag of the tree until
  // that reaches them, the control's.
  tree.OnDragOver = [this](TViewTreeDragDrop*, TObject*, TShiftState, TDragState, const POINT&, TVTDropMode,
                           DWORD&, bool& accept) { accept = DragOverBookmarks(); };
  tree.OnDragDrop = [this](TViewTreeDragDrop*, TObject*, IDataObject*, const std::vector<WORD>&, TShiftState,
                           const POINT& pt, DWORD&, TVTDropMode) { DropOnBookmarks(pt.x, pt.y); };
  BindBookmarkClipboard();
}

void TBookmarkHistoryWindow::BindBookmarkClipboard() {
  TBookmarkHistoryTree& tree = *TreeViewBookmark;
  // Several bookmarks are copied at once; the desktop's programs get their text.
  auto& options = static_cast<TStringTreeOptions&>(tree.TreeOptions());
  options.SetSelectionOptions(options.SelectionOptions() | toMultiSelect);
  tree.SetClipboardFormats({"View Tree Data", "Unicode text", "Plain text"});
  // Folders write nothing. A bookmark writes only its 16-byte run reference, never its fields.
  tree.OnSaveNode = [this](TViewTreeObject*, PViewNode node, TStream& stream) {
    if (!IsBookmark(node)) return;
    const auto reference = BookmarkReference(Data(node)->Record);
    stream.Write(reference.data(), static_cast<std::int32_t>(reference.size()));
  };
  // Fills a pasted node only if its slot is still empty and the reference belongs to this run. The
  // node then points at the source record, and CopyPastedRecord gives it its own record
  // afterwards. A node left without data is refused by MayPaste.
  tree.OnLoadNode = [this](TViewTreeObject*, PViewNode node, TStream& stream) {
    const std::int32_t id = node != nullptr ? ReferencedRecord(stream) : 0;
    if (id == 0 || !BookmarkList || *TreeViewBookmark->GetNodeData<TBookmarkHistoryNode*>(node) != nullptr)
      return;
    TListChange change(BookmarkList.get());
    if (const TFormItem* record = RecordIn(BookmarkList.get(), id)) {
      *TreeViewBookmark->GetNodeData<TBookmarkHistoryNode*>(node) = KeepNodeData(RecordData(*record, false));
    }
  };
  tree.OnNodeCopying = [this](TViewTreeObject*, PViewNode node, PViewNode, bool& allowed) {
    allowed = MayPaste(node);
  };
  // Each accepted node gets a new record in BookmarkList and is added to pasted_.
  tree.OnNodeCopied = [this](TViewTreeObject*, PViewNode node) {
    if (node != nullptr) CopyPastedRecord(node);
  };
}

void TBookmarkHistoryWindow::BindHistoryTree() {
  TBookmarkHistoryTree& tree = *TreeViewHistory;
  TStringTreeOptions& options = static_cast<TStringTreeOptions&>(tree.TreeOptions());
  // toAutoSort keeps the history tree ordered by the header's sort column and direction, which
  // SortHistoryBy changes.
  options.SetAutoOptions(toAutoSort | toAutoDropExpand | toAutoScrollOnExpand | toAutoTristateTracking |
                         toAutoDeleteMovedNodes);
  tree.Header().SetSortColumn(0);
  // Right-clicking the header shows the record menu.
  tree.Header().PopupMenu = PopupMenuRecord;
  tree.PopupMenu = PopupMenuOtherHist;
  tree.OnGetImageIndex = [this](TViewTreeObject*, PViewNode node, TVTImageKind, TColumnIndex column, bool&,
                                int& index) {
    const TBookmarkHistoryNode* data = Data(node);
    // Bookmarks get the bookmark glyph; other records keep the index the tree passed in.
    if (column <= 0 && data->Bookmark) index = kImageBookmark;
  };
  tree.OnCompareNodes = [this](TViewTreeObject*, PViewNode first, PViewNode second, TColumnIndex column,
                               int& result) {
    const TBookmarkHistoryNode* a = Data(first);
    const TBookmarkHistoryNode* b = Data(second);
    // Column 1 orders by date; both the name and website columns order by name.
    result = column == 1 ? CompareDates(a->Date, b->Date) : CompareNames(a->Name, b->Name);
  };
  tree.OnHeaderClick = [this](TVTHeader*, TColumnIndex column, TMouseButton, TShiftState, int, int) {
    SortHistoryBy(column);
  };
  tree.OnChange = [this](TViewTreeObject*, PViewNode node) {
    UpdateHistoryControls(node);
    TreeViewHistory->PopupMenu = node != nullptr ? PopupMenuRecord : PopupMenuOtherHist;
  };
  // Double-click and Enter both edit the focused record, and RunHistoryCommand ignores them when
  // no node is focused.
  tree.OnDblClick = [this](TObject*) { RunHistoryCommand(THistoryCommand::Edit); };
  tree.OnKeyPress = [this](TObject*, char& key) {
    if (key == '\r') RunHistoryCommand(THistoryCommand::Edit);
  };
}

void TBookmarkHistoryWindow::SetBounds(int left, int top, int width, int height) {
  // A request below 450 by 300 keeps the current width and height together, even when only one
  // side is too small, while left and top still move. For example, a request of 400 by 500 keeps
  // the old size.
  if (width < kMinWidth || height < kMinHeight) {
    width = Width();
    height = Height();
  }
  TListWatchForm::SetBounds(left, top, width, height);
}

// A null node gives null. The pointer is read through the mode's tree, the one LoadList fills.
TBookmarkHistoryNode* TBookmarkHistoryWindow::Data(PViewNode node) const {
  if (node == nullptr) return nullptr;
  const TBaseViewTree& tree = ModeTree();
  return *tree.GetNodeData<TBookmarkHistoryNode*>(node);
}

TBookmarkHistoryTree& TBookmarkHistoryWindow::ModeTree() const {
  return mode_ == TBookmarkHistoryMode::Bookmarks ? *TreeViewBookmark : *TreeViewHistory;
}

PViewNode TBookmarkHistoryWindow::AddNode(TBaseViewTree& tree, PViewNode parent,
                                          const TBookmarkHistoryNode& data) {
  // The data pointer is passed as the node's initial value, filling the pointer-sized slot that
  // NewTree reserved.
  return tree.AppendChildNode(parent, reinterpret_cast<std::uintptr_t>(KeepNodeData(data)));
}

TBookmarkHistoryNode* TBookmarkHistoryWindow::KeepNodeData(TBookmarkHistoryNode data) {
  // nodeData_ is keyed by the raw pointer, the same value stored in the node, so OnFreeNode can
  // erase the entry using what the node holds.
  auto owned = std::make_unique<TBookmarkHistoryNode>(std::move(data));
  TBookmarkHistoryNode* kept = owned.get();
  nodeData_.emplace(kept, std::move(owned));
  return kept;
}

bool TBookmarkHistoryWindow::IsBookmark(PViewNode node) const {
  // True for any non-null node that is not a folder; in the history tree, every node qualifies.
  return node != nullptr && !Data(node)->Folder;
}

// Can return null, and every caller checks for that before using it.
TMenuDispatcher* TBookmarkHistoryWindow::MainWindow() { return Launcher().MainOperations; }

// --- showing and loading ------------------------------------------------------------

void TBookmarkHistoryWindow::ShowMode() {
  // The menu bar takes its room from the client area, where the panels are laid out.
  (mode_ == TBookmarkHistoryMode::Bookmarks ? bookMainMenu : histMainMenu)->SetWindowHandle(Handle());
  // The menu is attached first and the controls aligned afterwards, so the panels fit the client
  // area left under the menu bar.
  AlignControls();
  if (mode_ == TBookmarkHistoryMode::Bookmarks) {
    LoadBookmarks();
    SelectFirst();
    UpdateBookmarkControls(TreeViewBookmark->FocusedNode());
  } else {
    LoadHistory();
    SelectFirst();
    UpdateHistoryControls(TreeViewHistory->FocusedNode());
  }
  // The timer starts only after the load has recorded the list stamps, so its first check compares
  // against this load.
  reloadTimer->SetEnabled(true);
  // The keyboard starts in the tree (arrows, typing to find a node), not on OK.
  FocusOnShow(*this, &ModeTree());
  Show();
}

// Reloads the tree of the current mode only.
void TBookmarkHistoryWindow::LoadList() {
  if (mode_ == TBookmarkHistoryMode::Bookmarks) {
    LoadBookmarks();
  } else {
    LoadHistory();
  }
}

void TBookmarkHistoryWindow::LoadBookmarks() {
  TBookmarkHistoryTree& tree = *TreeViewBookmark;
  tree.Clear();
  // With no bookmark list, the tree is left empty.
  if (!BookmarkList) return;
  // One update for the whole filling: the view is worked out once, at the end.
  tree.BeginUpdate();
  std::vector<PViewNode> folders;
  {
    TListChange change(BookmarkList.get());
    TUniStringList& names = BookmarkList->Strings;
    for (int index = 0; index < names.GetCount(); ++index) {
      // Folder nodes are made first, in Strings order, so folders[i] is the node for folder index
      // i.
      folders.push_back(AddNode(tree, nullptr, FolderData(names.Get(index), index)));
    }
    for (int i = 0; i < BookmarkList->Count(); ++i) {
      const TFormItem& bookmark = *BookmarkList->Form(i);
      if (bookmark.SiteDefault) continue;
      // IntValue picks the folder; a value outside 0..folders-1, such as -1, puts the bookmark at
      // the top level. For example, with Strings {"Work", "Home"}, IntValue 1 lands under Home and
      // 5 lands at the top level.
      const int folder = bookmark.IntValue;
      const PViewNode parent =
          folder >= 0 && folder < static_cast<int>(folders.size()) ? folders[folder] : nullptr;
      AddNode(tree, parent, RecordData(bookmark, false));
    }
    // The stamp is read under the same guard as the walk, so it describes the data just shown.
    SeenStamp = BookmarkList->LastAccess;
  }
  // Folders open expanded, then the whole tree is sorted with folders first, by name.
  for (PViewNode folder : folders) tree.SetExpanded(folder, true);
  tree.SortTree(0, sdAscending, true);
  tree.EndUpdate();
}

void TBookmarkHistoryWindow::LoadHistory() {
  TBookmarkHistoryTree& tree = *TreeViewHistory;
  tree.Clear();
  // The tree sorts once, after the filling, in its header's order.
  tree.BeginUpdate();
  if (HistoryList) {
    TListChange change(HistoryList.get());
    for (int i = 0; i < HistoryList->Count(); ++i) {
      const TFormItem& record = *HistoryList->Form(i);
      // SiteDefault records are left out here, as in LoadBookmarks.
      if (record.SiteDefault) continue;
      AddNode(tree, nullptr, RecordData(record, false));
    }
    historyStamp_ = HistoryList->LastAccess;
  }
  if (BookmarkList) {
    double cleared = 0;
    // The CLEAR_HIST value is a date floor: bookmarks dated before it are left out. With no Config
    // it stays 0, and every non-default bookmark is listed.
    if (Config) Config->ReadFloat(u"CLEAR_HIST", cleared);
    TListChange change(BookmarkList.get());
    for (int i = 0; i < BookmarkList->Count(); ++i) {
      const TFormItem& bookmark = *BookmarkList->Form(i);
      if (bookmark.SiteDefault || bookmark.Date < cleared) continue;
      AddNode(tree, nullptr, RecordData(bookmark, true));
    }
    SeenStamp = BookmarkList->LastAccess;
  }
  tree.EndUpdate();
  // Sorting after EndUpdate applies the header's current column and direction once.
  tree.SortTree(tree.Header().SortColumn(), tree.Header().SortDirection());
}

// Returns 0 when there is no bookmark list.
DWORD TBookmarkHistoryWindow::ListStamp() { return BookmarkList ? BookmarkList->LastAccess : 0; }

// In history mode a change to the history list also counts, detected by comparing against
// historyStamp_.
bool TBookmarkHistoryWindow::ListChanged() {
  if (TListWatchForm::ListChanged()) return true;
  return mode_ == TBookmarkHistoryMode::History && HistoryList && HistoryList->LastAccess != historyStamp_;
}

void TBookmarkHistoryWindow::ShowReloadNotice() {
  const std::u16string text =
      Translate("Data Reload") + u"\r\n\r\n" +
      Translate(mode_ == TBookmarkHistoryMode::Bookmarks
                    ? "Data has been changed. Your Bookmark Browser needs to reload all data."
                    : "Data has been changed. Your History Browser needs to reload all data.");
  MessageBoxW(Handle(), text.c_str(), u"Pellix", MB_ICONINFORMATION);
}

// The base handles every message first; the two cases below only add to it.
void TBookmarkHistoryWindow::Dispatch(TMessage& message) {
  TListWatchForm::Dispatch(message);
  if (message.Msg == WM_SIZE && closeButton != nullptr) {
    // The bottom panel spans the new client width.
    const int width = LOWORD(static_cast<DWORD>(message.LParam));
    // Keeps the button 20 pixels from the client's right edge; a width of 600 puts its left edge
    // at 505 for a 75-pixel button.
    closeButton->SetBounds(width - 20 - closeButton->Width(), closeButton->Top(), closeButton->Width(),
                           closeButton->Height());
  } else if (message.Msg == WM_COMMAND && message.LParam == 0) {
    // A click in the window's menu bar.
    (mode_ == TBookmarkHistoryMode::Bookmarks ? bookMainMenu : histMainMenu)
        ->DispatchCommand(LOWORD(static_cast<DWORD>(message.WParam)));
  }
}

void TBookmarkHistoryWindow::SelectFirst() {
  TBaseViewTree& tree = ModeTree();
  // Focuses the first node, or clears focus and selection when the tree is empty.
  FocusAndSelect(tree, tree.GetFirst());
}

void TBookmarkHistoryWindow::FocusAndSelect(TBaseViewTree& tree, PViewNode node) {
  // Clearing the selection first leaves exactly one node selected in the multi-select bookmark
  // tree.
  tree.ClearSelection();
  tree.SetFocusedNode(node);
  if (node != nullptr) tree.SetSelected(node, true);
}

void TBookmarkHistoryWindow::SaveBookmarks() {
  if (!BookmarkList) return;
  // Stamps are taken right after the save, so the reload timer does not count this window's own
  // write as an outside change.
  SaveListLocked(*BookmarkList);
  RememberStamps();
  StartToolbarMenuRefresh();
}

void TBookmarkHistoryWindow::SaveLists() {
  // Either list may be missing; only the lists that exist are saved.
  if (HistoryList) SaveListLocked(*HistoryList);
  if (BookmarkList) SaveListLocked(*BookmarkList);
  RememberStamps();
  StartToolbarMenuRefresh();
}

void TBookmarkHistoryWindow::RememberStamps() {
  if (BookmarkList) SeenStamp = BookmarkList->LastAccess;
  // historyStamp_ is tracked only in history mode, where ListChanged reads it.
  if (mode_ == TBookmarkHistoryMode::History && HistoryList) historyStamp_ = HistoryList->LastAccess;
}

TDataItems* TBookmarkHistoryWindow::ListOf(PViewNode node) const {
  // In bookmark mode every node belongs to BookmarkList. In history mode the node's Bookmark flag
  // decides, so the node must be non-null there.
  const bool bookmark = mode_ == TBookmarkHistoryMode::Bookmarks || Data(node)->Bookmark;
  return bookmark ? static_cast<TDataItems*>(BookmarkList.get()) : HistoryList.get();
}

// --- controls -----------------------------------------------------------------------

void TBookmarkHistoryWindow::UpdateBookmarkControls(PViewNode node) {
  // A null node is neither a folder nor a bookmark.
  const bool folder = node != nullptr && Data(node)->Folder;
  const bool bookmark = node != nullptr && !folder;
  if (folder) {
    // For a folder, Open becomes a plain button that toggles it, reads Close while it is expanded,
    // and is enabled only when the folder has children.
    bookOpenButt->SetStyle(TToolButtonStyle::tbsButton);
    bookOpenButt->DropdownMenu = nullptr;
    bookOpenButt->SetCaption(Translate(TreeViewBookmark->GetExpanded(node) ? "Close" : "Open"));
    bookOpenButt->SetEnabled(node->ChildCount > 0);
  } else {
    bookOpenButt->SetCaption(Translate("Open"));
    bookOpenButt->SetStyle(TToolButtonStyle::tbsDropDown);
    bookOpenButt->DropdownMenu = bookOpenMenu;
    // Otherwise the button drops down the open modes and is enabled whenever any node is focused.
    bookOpenButt->SetEnabled(node != nullptr);
  }
  bookEditButt->SetEnabled(bookmark);
  for (TUniMenuItem* item : {bookRenameBookmark, bookEditBookmark, bookRemove, bookOpen})
    item->SetEnabled(bookmark);
  // Remove stays enabled for folders, because RunBookmarkCommand deletes the folder instead.
  bookRemButt->SetEnabled(node != nullptr);
  bookRenameFolder->SetEnabled(folder);
  bookDeleteFolder->SetEnabled(folder);
  // The vault move stays disabled in every state.
  bookMoveButt->SetEnabled(false);
}

void TBookmarkHistoryWindow::UpdateHistoryControls(PViewNode node) {
  // A null node is neither a record nor a bookmark; otherwise the two flags exclude each other.
  const bool record = node != nullptr && !Data(node)->Bookmark;
  const bool bookmark = node != nullptr && Data(node)->Bookmark;
  histSaveAsBookmark->SetEnabled(record);
  histSaveButt->SetEnabled(record);
  histRemovefromHistoryList->SetEnabled(record);
  remHist->SetEnabled(record);
  histRemovefromBookmarkList->SetEnabled(bookmark);
  remBook->SetEnabled(bookmark);
  // Rename, Edit and Open work for records and bookmarks alike.
  for (TUniMenuItem* item : {histRenameRecord, histEditRecord, histOpen}) item->SetEnabled(node != nullptr);
  histOpenButt->SetEnabled(node != nullptr);
  histRemButt->SetEnabled(node != nullptr);
  histMoveToVault->SetEnabled(false);
  histRemoveBookmarkfromVault->SetEnabled(false);
  remBookVault->SetEnabled(false);
  // Clear is enabled while the tree has any top-level node, bookmark rows included.
  clearHistButton->SetEnabled(TreeViewHistory->RootNodeCount() > 0);
}

// --- bookmark operations ------------------------------------------------------------

void TBookmarkHistoryWindow::RunBookmarkCommand(TBookmarkCommand command) {
  const PViewNode node = TreeViewBookmark->FocusedNode();
  switch (command) {
    case TBookmarkCommand::Edit:
      // Edit applies only to a focused bookmark.
      if (IsBookmark(node)) EditBookmark(node);
      break;
    case TBookmarkCommand::Remove:
      if (node == nullptr) return;
      // A focused folder is deleted through the folder path, which asks for confirmation first.
      if (Data(node)->Folder) {
        RunFolderCommand(TFolderCommand::Delete);
      } else {
        RemoveBookmark(node);
      }
      Invalidate();
      break;
    case TBookmarkCommand::NewFolder: {
      if (!BookmarkList) return;
      // The name is appended to Strings, so its index is the previous count; that index becomes
      // the folder's FolderIndex.
      int index = 0;
      {
        TListChange change(BookmarkList.get());
        index = BookmarkList->Strings.Add(u"New Folder");
      }
      // The node goes first under the root and is put into edit mode at once. Nothing is saved
      // here: RenameNode saves once the edited name is accepted, and OnEdited re-sorts.
      const PViewNode folder = TreeViewBookmark->InsertNodeAt(
          TreeViewBookmark->RootNode(), amAddChildFirst,
          reinterpret_cast<std::uintptr_t>(KeepNodeData(FolderData(u"New Folder", index))));
      FocusAndSelect(*TreeViewBookmark, folder);
      TreeViewBookmark->EditNode(folder, 0);
      Invalidate();
      break;
    }
  }
}

void TBookmarkHistoryWindow::EditBookmark(PViewNode node) {
  bool savedAsBookmark = false;
  // Saves after any accepted edit, including the savedAsBookmark case, which EditRecordOf reports
  // as success without copying anything back.
  if (!EditRecordOf(node, false, savedAsBookmark)) return;
  SaveBookmarks();
}

// Copies the record under the guard and lets the dialog edit the copy with the guard released.
// Afterwards the record is found again by id, since the list may have changed meanwhile; if it is
// gone, the edit is dropped and false is returned. When the dialog saved the form as a bookmark
// itself, nothing is copied back and true is returned with savedAsBookmark set.
bool TBookmarkHistoryWindow::EditRecordOf(PViewNode node, bool history, bool& savedAsBookmark) {
  TDataItems* list = ListOf(node);
  const std::int32_t id = Data(node)->Record;
  std::shared_ptr<TFormItem> copy;
  {
    TListChange change(list);
    TFormItem* record = RecordIn(list, id);
    if (record == nullptr) return false;
    copy = DetachedCopy(*record);
  }
  if (!Launcher().EditStoredForm(Handle(), *copy, history, false, savedAsBookmark)) return false;
  if (savedAsBookmark) return true;
  TListChange change(list);
  TFormItem* record = RecordIn(list, id);
  if (record == nullptr) return false;
  ApplyEditedCopy(*record, *copy);
  TBaseViewTree& tree = ModeTree();
  // Only the name and website are refreshed in the node; the date shown stays as loaded.
  CopyRecordToNode(tree, node, *record);
  return true;
}

void TBookmarkHistoryWindow::CopyRecordToNode(TBaseViewTree& tree, PViewNode node, const TFormItem& record) {
  Data(node)->Name = record.Caption();
  Data(node)->Website = record.URL();
  RepaintChangedNode(tree, node);
}

void TBookmarkHistoryWindow::RemoveBookmark(PViewNode node) {
  TMenuDispatcher* main = MainWindow();
  // Whether the deletion happens is left to the main window; the node is removed only when it
  // reports success.
  if (main == nullptr || !main->DeleteBookmark(Handle(), Data(node)->Record)) return;
  TreeViewBookmark->DeleteNode(node);
  // Stamps are taken so the change just made is not later reported as an outside one.
  RememberStamps();
  SelectFirst();
  UpdateBookmarkControls(TreeViewBookmark->FocusedNode());
}

void TBookmarkHistoryWindow::CreateNewBookmark() {
  if (!BookmarkList) return;
  // The item is made for BookmarkList but added to it only after the dialog succeeds; on cancel,
  // the unique_ptr frees it.
  auto bookmark = std::make_unique<TBookmarkItem>(BookmarkList.get());
  bookmark->Date = platform::Now();
  const std::u16string text = ClipboardText();
  // Clipboard text that looks like an address prefills the URL.
  if (StartsWithAddress(text)) bookmark->SetURL(text);
  bool savedAsBookmark = false;
  if (!Launcher().EditStoredForm(Handle(), *bookmark, false, true, savedAsBookmark)) return;
  {
    TListChange change(BookmarkList.get());
    const TFormItem* added = static_cast<TFormItem*>(BookmarkList->Add(std::move(bookmark)));
    // The new bookmark's node goes to the top level, and the tree is re-sorted so the node falls
    // into place.
    AddNode(*TreeViewBookmark, nullptr, RecordData(*added, false));
  }
  TreeViewBookmark->SortTree(0, sdAscending);
  SaveBookmarks();
}

void TBookmarkHistoryWindow::RunFolderCommand(TFolderCommand command) {
  const PViewNode node = TreeViewBookmark->FocusedNode();
  // Acts only on a focused folder; a focused bookmark or no focus is ignored.
  if (node == nullptr || !Data(node)->Folder) return;
  if (command == TFolderCommand::OpenOrClose) return ToggleFolder(node);
  if (command == TFolderCommand::Rename) return StartRename(*TreeViewBookmark);
  const bool yes =
      MessageBoxW(Handle(), Translate("Are you sure you want to remove selected folder?").c_str(), u"Pellix",
                  MB_YESNO | MB_ICONQUESTION) == IDYES;
  // The queue is drained whether or not the answer was yes.
  DrainKeyboardMessages();
  if (!yes || !BookmarkList) return;
  // Bookmarks are walked from the end because Delete shifts later indexes. Those in the folder are
  // deleted, and those in later folders move down one, matching the Strings entry removed
  // afterwards. For example, with folders A 0, B 1, C 2, deleting B drops bookmarks with IntValue
  // 1, turns 2 into 1, and leaves Strings as A, C.
  const int index = Data(node)->FolderIndex;
  {
    TListChange change(BookmarkList.get());
    for (int i = BookmarkList->Count() - 1; i >= 0; --i) {
      TDataItem* bookmark = BookmarkList->Item(i);
      if (bookmark->IntValue == index) {
        BookmarkList->Delete(i);
      } else if (bookmark->IntValue > index) {
        --bookmark->IntValue;
      }
    }
    if (index >= 0 && index < BookmarkList->Strings.GetCount()) BookmarkList->Strings.Delete(index);
  }
  TreeViewBookmark->DeleteNode(node);
  // Folder nodes are created only at the top level, so only the root's children are renumbered; C
  // goes from 2 to 1 in the example.
  for (PViewNode folder = TreeViewBookmark->GetFirstChild(nullptr); folder != nullptr;
       folder = folder->NextSibling) {
    if (Data(folder)->Folder && Data(folder)->FolderIndex > index) --Data(folder)->FolderIndex;
  }
  SaveBookmarks();
  SelectFirst();
  UpdateBookmarkControls(TreeViewBookmark->FocusedNode());
}

void TBookmarkHistoryWindow::ToggleFolder(PViewNode node) {
  // Flips the folder's state, then refreshes the Open caption to match it.
  TreeViewBookmark->SetExpanded(node, !TreeViewBookmark->GetExpanded(node));
  UpdateBookmarkControls(node);
}

void TBookmarkHistoryWindow::StartRename(TBaseViewTree& tree) {
  // Edits the main column; the accepted text arrives through OnNewText at RenameNode.
  if (const PViewNode node = tree.FocusedNode()) tree.EditNode(node, 0);
}

// Writes the new name to the list first (a folder's Strings entry, or the record's caption), and
// to the node only when that succeeded. An out-of-range folder index or a vanished record leaves
// both unchanged, so the tree keeps showing the old name.
void TBookmarkHistoryWindow::RenameNode(TBaseViewTree& tree, PViewNode node, const std::u16string& text) {
  TBookmarkHistoryNode& data = *Data(node);
  TDataItems* list = ListOf(node);
  if (list == nullptr) return;
  {
    TListChange change(list);
    if (data.Folder) {
      // Folders live in BookmarkList, whatever list ListOf chose.
      if (data.FolderIndex < 0 || data.FolderIndex >= BookmarkList->Strings.GetCount()) return;
      BookmarkList->Strings.Put(data.FolderIndex, text);
    } else {
      TFormItem* record = RecordIn(list, data.Record);
      if (record == nullptr) return;
      record->SetCaption(text);
    }
    data.Name = text;
  }
  RepaintChangedNode(tree, node);
  // A bookmark-tree rename saves only the bookmarks. A history-tree rename may have changed either
  // kind of record, so both lists are saved.
  if (&tree == TreeViewBookmark) {
    SaveBookmarks();
  } else {
    SaveLists();
  }
}

// The cut is only a mark: the node stays in place, drawn italic, until a paste moves it. Only one
// node carries the mark, so an earlier mark is cleared first.
void TBookmarkHistoryWindow::CutNode() {
  const PViewNode node = TreeViewBookmark->FocusedNode();
  if (!IsBookmark(node)) return;
  ClearCutMark();
  cutNode_ = node;
  Data(node)->Cut = true;
  RepaintChangedNode(*TreeViewBookmark, node);
}

void TBookmarkHistoryWindow::ClearCutMark() {
  if (cutNode_ == nullptr) return;
  // The tree's own cut goes with the mark: a later paste then copies, never moves.
  TreeViewBookmark->CancelCutOrCopy();
  Data(cutNode_)->Cut = false;
  RepaintChangedNode(*TreeViewBookmark, cutNode_);
  cutNode_ = nullptr;
}

void TBookmarkHistoryWindow::PasteNode(PViewNode target) {
  // The mark is cleared before moving, so it is gone even when the move is refused.
  const PViewNode node = cutNode_;
  if (node == nullptr) return;
  ClearCutMark();
  MoveBookmarkNode(target, node);
}

// A bookmark target stands for its own folder, or for the top level when it lies there; a null
// target is the top level. Moving a bookmark to the folder it already lies in does nothing.
void TBookmarkHistoryWindow::MoveBookmarkNode(PViewNode target, PViewNode node) {
  if (!IsBookmark(node) || !BookmarkList) return;
  if (target != nullptr && !Data(target)->Folder) {
    target = target->Parent == TreeViewBookmark->RootNode() ? nullptr : target->Parent;
  }
  const PViewNode parent = node->Parent == TreeViewBookmark->RootNode() ? nullptr : node->Parent;
  if (target == parent) return;
  {
    TListChange change(BookmarkList.get());
    TFormItem* record = RecordIn(BookmarkList.get(), Data(node)->Record);
    if (record == nullptr) return;
    // -1 marks the top level, matching LoadBookmarks, which places any out-of-range index there.
    record->IntValue = target != nullptr ? Data(target)->FolderIndex : -1;
  }
  const PViewNode destination = target != nullptr ? target : TreeViewBookmark->RootNode();
  // The node goes last under the destination. The destination is then expanded if it is a folder,
  // and re-sorted by name.
  TreeViewBookmark->MoveNode(node, destination, amAddChildLast, false);
  if (target != nullptr) TreeViewBookmark->SetExpanded(target, true);
  TreeViewBookmark->Sort(destination, 0, sdAscending);
  SaveBookmarks();
}

void TBookmarkHistoryWindow::ClipboardKey(WORD key) {
  TBookmarkHistoryTree& tree = *TreeViewBookmark;
  const PViewNode focused = tree.FocusedNode();
  if (key == 'C') {
    // Copy goes through the tree, which writes each selected bookmark through OnSaveNode as a run
    // reference.
    SendMessageW(tree.Handle(), WM_COPY, 0, 0);
  } else if (key == 'X') {
    CutNode();
    // The tree's own cut runs only when CutNode actually marked a bookmark; ClearCutMark cancels
    // that cut together with the mark.
    if (cutNode_ != nullptr) SendMessageW(tree.Handle(), WM_CUT, 0, 0);
  } else if (key == 'V' && cutNode_ != nullptr) {
    // With a marked node, Ctrl+V moves it to the focused place instead of reading the clipboard.
    PasteNode(focused);
  } else if (key == 'V') {
    // Beside a focused bookmark, into a focused folder, else at the top level.
    tree.SetDefaultPasteMode(IsBookmark(focused) ? amInsertAfter : amAddChildLast);
    // folder is the focused bookmark's parent (which can be the root node), the focused folder
    // itself, or null when nothing is focused. parent is the node whose children the paste adds
    // to.
    const PViewNode folder = IsBookmark(focused) ? focused->Parent : focused;
    const PViewNode parent = folder != nullptr ? folder : tree.RootNode();
    // Children present before the paste are remembered, so anything added that CopyPastedRecord
    // did not accept can be found afterwards.
    std::set<PViewNode> kept;
    for (PViewNode node = parent->FirstChild; node != nullptr; node = node->NextSibling) kept.insert(node);
    pasted_.clear();
    // SendMessageW returns only after the tree has handled the paste, so OnLoadNode, OnNodeCopying
    // and OnNodeCopied fill pasted_ during this call.
    SendMessageW(tree.Handle(), WM_PASTE, 0, 0);
    // A damaged stream stops the paste and may leave a node it read in part, which no
    // record of its own stands behind.
    kept.insert(pasted_.begin(), pasted_.end());
    for (PViewNode node = parent->FirstChild; node != nullptr;) {
      const PViewNode next = node->NextSibling;
      if (kept.count(node) == 0) tree.DeleteNode(node);
      node = next;
    }
    // If nothing was accepted, there is no expand, sort or save.
    if (pasted_.empty()) return;
    // The root is excluded, since it is not a folder row that can be expanded.
    if (folder != nullptr && folder != tree.RootNode()) tree.SetExpanded(folder, true);
    tree.Sort(parent, 0, sdAscending);
    SaveBookmarks();
  }
}

// A pasted node is accepted only if OnLoadNode gave it data, it is a bookmark, it lies at the top
// level or in a folder, and its source record still exists.
bool TBookmarkHistoryWindow::MayPaste(PViewNode node) {
  const TBookmarkHistoryNode* data = Data(node);
  if (data == nullptr || data->Folder || !BookmarkList) return false;
  const PViewNode parent = node->Parent;
  if (parent != TreeViewBookmark->RootNode() && !Data(parent)->Folder) return false;
  TListChange change(BookmarkList.get());
  return RecordIn(BookmarkList.get(), data->Record) != nullptr;
}

void TBookmarkHistoryWindow::CopyPastedRecord(PViewNode node) {
  TBookmarkHistoryNode& data = *Data(node);
  const PViewNode parent = node->Parent;
  TListChange change(BookmarkList.get());
  TFormItem* source = RecordIn(BookmarkList.get(), data.Record);
  if (source == nullptr) return;
  // Fields are decoded on demand before copying, so the copy receives all of them.
  if (!source->HasFields()) source->DecodeFields();
  // The copy takes the date, vault id, caption, URL, form name and id, and every field. Its folder
  // comes from where the node landed, or -1 at the top level.
  auto copy = std::make_unique<TBookmarkItem>(BookmarkList.get());
  copy->Date = source->Date;
  copy->VaultID = source->VaultID;
  copy->SetCaption(source->Caption());
  copy->SetURL(source->URL());
  copy->SetFormName(source->FormName());
  copy->SetFormID(source->FormID());
  for (int i = 0; i < source->FieldCount(); ++i) copy->AddField(*source->GetField(i));
  copy->IntValue = parent == TreeViewBookmark->RootNode() ? -1 : Data(parent)->FolderIndex;
  // The node now names the new record, so later edits leave the source alone. It is also recorded
  // in pasted_ for ClipboardKey's cleanup.
  data.Record = MenuItemId(BookmarkList->Add(std::move(copy)));
  data.Cut = false;
  pasted_.push_back(node);
}

bool TBookmarkHistoryWindow::DragOverBookmarks() {
  // A drag cancels any pending cut and accepts every drop position; MoveBookmarkNode decides what
  // actually happens.
  ClearCutMark();
  return true;
}

void TBookmarkHistoryWindow::DropOnBookmarks(int x, int y) {
  // The dragged node is taken to be the focused one, and the node under the point chooses the
  // folder, as in a paste.
  MoveBookmarkNode(TreeViewBookmark->NodeAtPoint(x, y), TreeViewBookmark->FocusedNode());
}

// mode is one of kOpenModes and is passed to the main window unchanged.
void TBookmarkHistoryWindow::OpenFocused(int mode) {
  TBaseViewTree& tree = ModeTree();
  const PViewNode node = tree.FocusedNode();
  TMenuDispatcher* main = MainWindow();
  if (node == nullptr || Data(node)->Folder || main == nullptr) return;
  main->OpenInNewWindow(Data(node)->Record, mode);
}

// --- history operations -------------------------------------------------------------

void TBookmarkHistoryWindow::SaveAsBookmark() {
  // Only a history record can be saved, not a bookmark row.
  const PViewNode node = TreeViewHistory->FocusedNode();
  TMenuDispatcher* main = MainWindow();
  if (node == nullptr || Data(node)->Bookmark || main == nullptr) return;
  if (!main->HistoryToBookmark(Handle(), Data(node)->Record)) return;
  // Converting changes which rows are records and which are bookmarks, so the whole tree reloads.
  LoadHistory();
  RememberStamps();
  UpdateHistoryControls(TreeViewHistory->FocusedNode());
}

void TBookmarkHistoryWindow::RunHistoryCommand(THistoryCommand command) {
  const PViewNode node = TreeViewHistory->FocusedNode();
  if (node == nullptr) return;
  if (command == THistoryCommand::Rename) return StartRename(*TreeViewHistory);
  bool savedAsBookmark = false;
  // The dialog is told it edits history unless the row is a bookmark.
  if (!EditRecordOf(node, !Data(node)->Bookmark, savedAsBookmark)) return;
  // A normal edit saves both lists.
  if (!savedAsBookmark) return SaveLists();
  TMenuDispatcher* main = MainWindow();
  // When the dialog asked for a bookmark, the main window converts the record, and the tree
  // reloads only on success.
  if (main != nullptr && main->HistoryToBookmark(Handle(), Data(node)->Record)) LoadHistory();
  RememberStamps();
}

void TBookmarkHistoryWindow::RemoveFocusedRecord(TRemoveFrom list) {
  const PViewNode node = TreeViewHistory->FocusedNode();
  TMenuDispatcher* main = MainWindow();
  if (node == nullptr || main == nullptr) return;
  const std::int32_t id = Data(node)->Record;
  // The list is chosen by the menu entry, not by the row; the menus enable History only for
  // records and Bookmarks only for bookmark rows.
  const bool removed = list == TRemoveFrom::History ? main->DeleteHistoryRecord(Handle(), id)
                                                    : main->DeleteBookmark(Handle(), id);
  if (!removed) return;
  TreeViewHistory->DeleteNode(node);
  RememberStamps();
  // Controls are reset to the no-node state before the first row is focused.
  UpdateHistoryControls(nullptr);
  SelectFirst();
}

void TBookmarkHistoryWindow::ClearHistoryClick() {
  TMenuDispatcher* main = MainWindow();
  // The tree is reloaded only when the main window reports that clearing succeeded.
  if (main == nullptr || !main->ClearHistory(Handle())) return;
  LoadHistory();
  SelectFirst();
  UpdateHistoryControls(TreeViewHistory->FocusedNode());
}

// Sets the sort column and flips the direction on every call, whatever the column: from descending
// it goes to ascending, and from anything else to descending. For example, clicking Date twice
// from an ascending start gives descending, then ascending.
void TBookmarkHistoryWindow::SortHistoryBy(TColumnIndex column) {
  TVTHeader& header = TreeViewHistory->Header();
  header.SetSortColumn(column);
  header.SetSortDirection(header.SortDirection() == sdDescending ? sdAscending : sdDescending);
}
