// The bookmark and history browser: one window class in two modes. The bookmark
// browser shows the bookmark list as a tree of folders and bookmarks, where bookmarks
// are renamed in place, edited, cut and pasted or dragged into folders, deleted and
// opened; the history browser shows the form history with the bookmarks saved since
// the history was last cleared as a flat list sorted by a clicked column.
//
// Each node keeps the address of a TBookmarkHistoryNode that the window owns and frees
// with the node. A record's node keeps the
// record's menu item id, never its address: the tray menu, the host toolbar and page
// results may delete records while the window is open, so every use looks the record
// up again in its list under the program's data lock and the list's own lock.
//
// Modeless, opened by the dialog launcher into its slot (6 bookmarks, 7 history); it
// frees itself when closed. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/window_base/modeless_forms.h"
#include "controls/unicode/uni_com_ctrls.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/vtree/view_trees.h"
#include "data/form_items.h"
#include "platform/classlib/icons.h"

class TMenuDispatcher;

// What a node shows and stands for.
struct TBookmarkHistoryNode {
  std::u16string Name;
  double Date = 0;
  std::u16string Website;
  bool Folder = false;
  // A folder's index in the bookmark list's folder names.
  int FolderIndex = -1;
  // A record's menu item id (0 for a folder).
  std::int32_t Record = 0;
  bool Cut = false;
  // History tree: a bookmark shown among the history records.
  bool Bookmark = false;
};

// A string tree that also reports double clicks and right-button presses (the window's
// own handlers run first, except for the right-button press).
class TBookmarkHistoryTree : public TViewStringTree {
 public:
  using TViewStringTree::TViewStringTree;
  std::string ClassName() const override { return "TBookmarkHistoryTree"; }
  TNotifyEvent OnDblClick;
  std::function<void(TObject* sender, int x, int y)> OnRightButtonDown;

 protected:
  void WndProc(TMessage& message) override;
  // It adds window messages only, so clearing and saving may skip the node hooks.
  bool KeepsStandardNodeHooks() const override {
    return IsTreeOfClass<TBookmarkHistoryTree>() || TViewStringTree::KeepsStandardNodeHooks();
  }
};

class TBookmarkHistoryWindow : public TListWatchForm {
 public:
  TBookmarkHistoryWindow(TDialogLauncher& launcher, HWND ownerWindow, TBookmarkHistoryMode mode);
  ~TBookmarkHistoryWindow() override;
  // The class name its window is found by (window lists, the desktop tests): unchanged.
  std::string ClassName() const override { return "TBrowserForm"; }

  // Fills the tree of the mode, selects the first node and shows the window.
  void ShowMode();
  void LoadList() override;
  // False when the bookmark list is missing.
  void LoadBookmarks();
  void LoadHistory();
  TBookmarkHistoryMode Mode() const { return mode_; }
  TBookmarkHistoryNode* Data(PViewNode node) const;
  // A size below 450 x 300 is refused (the window keeps its size, and moves).
  void SetBounds(int left, int top, int width, int height) override;

  void UpdateBookmarkControls(PViewNode node);
  void UpdateHistoryControls(PViewNode node);
  enum class TBookmarkCommand { Edit, Remove, NewFolder };
  void RunBookmarkCommand(TBookmarkCommand command);
  void CreateNewBookmark();
  enum class TFolderCommand { OpenOrClose, Rename, Delete };
  void RunFolderCommand(TFolderCommand command);
  void CutNode();
  // Moves the cut node into Target (the top level when null).
  void PasteNode(PViewNode target);
  // The keys of the desktop's clipboard: Ctrl+C copies the selected bookmarks, Ctrl+X
  // cuts the focused one as Cut does and puts it there too, Ctrl+V moves a cut
  // bookmark or pastes copies of the bookmarks the clipboard holds into the focused
  // folder (the folder of the focused bookmark).
  void ClipboardKey(WORD key);
  void MoveBookmarkNode(PViewNode target, PViewNode node);
  // A drag over the bookmark tree clears the cut mark and is accepted; a drop at a
  // client point moves the dragged (focused) bookmark to the node there.
  bool DragOverBookmarks();
  void DropOnBookmarks(int x, int y);
  // Opens the focused record in a new browser window: mode 1, 2 or 3.
  void OpenFocused(int mode);
  enum class THistoryCommand { Rename, Edit };
  void RunHistoryCommand(THistoryCommand command);
  // Removes the focused record from the history list, or its bookmark from the
  // bookmark list.
  enum class TRemoveFrom { History, Bookmarks };
  void RemoveFocusedRecord(TRemoveFrom list);
  void SaveAsBookmark();
  void ClearHistoryClick();
  // Sorts the history by a column, flipping the direction.
  void SortHistoryBy(TColumnIndex column);

  TUniPanel* bookmarkPanel;
  TUniToolBar* bookToolBar;
  TUniToolButton* bookOpenButt;
  TUniToolButton* bookEditButt;
  TUniToolButton* bookRemButt;
  TUniToolButton* bookMoveButt;
  TUniToolButton* bookFoldButt;
  TBookmarkHistoryTree* TreeViewBookmark;
  TUniPanel* HistoryPanel;
  TUniToolBar* histToolBar;
  TUniToolButton* histSaveButt;
  TUniToolButton* histOpenButt;
  TUniToolButton* histRemButt;
  TBookmarkHistoryTree* TreeViewHistory;
  TUniPanel* bottomPanel;
  TUniButton* closeButton;
  TUniButton* clearHistButton;

  TMainMenu* bookMainMenu;
  TUniMenuItem* bookCreateNew;
  TUniMenuItem* bookRenameBookmark;
  TUniMenuItem* bookEditBookmark;
  TUniMenuItem* moveBookmark;
  TUniMenuItem* bookRemove;
  TUniMenuItem* bookCreateNewFolder;
  TUniMenuItem* bookRenameFolder;
  TUniMenuItem* bookDeleteFolder;
  TUniMenuItem* bookOpen;
  TMainMenu* histMainMenu;
  TUniMenuItem* histSaveAsBookmark;
  TUniMenuItem* histMoveToVault;
  TUniMenuItem* histRenameRecord;
  TUniMenuItem* histEditRecord;
  TUniMenuItem* histRemovefromHistoryList;
  TUniMenuItem* histRemovefromBookmarkList;
  TUniMenuItem* histRemoveBookmarkfromVault;
  TUniMenuItem* histOpen;
  TUniPopupMenu* bookOpenMenu;
  TUniPopupMenu* histRemoveMenu;
  TUniMenuItem* remHist;
  TUniMenuItem* remBook;
  TUniMenuItem* remBookVault;
  TUniPopupMenu* histOpenMenu;
  TUniPopupMenu* PopupMenuBookmark;
  TUniMenuItem* bookmarkCut;
  TUniMenuItem* bookmarkPaste;
  TUniPopupMenu* PopupMenuFolder;
  TUniMenuItem* folderOpen;
  TUniMenuItem* folderPaste;
  TUniMenuItem* folderRename;
  TUniMenuItem* folderDelete;
  TUniPopupMenu* PopupMenuOther;
  TUniMenuItem* otherPaste;
  TUniPopupMenu* PopupMenuRecord;
  TUniPopupMenu* PopupMenuOtherHist;
  TImageList* nodeImages;
  TImageList* normImages;
  TImageList* disImages;

 protected:
  DWORD ListStamp() override;
  bool ListChanged() override;
  void ShowReloadNotice() override;
  // Only an activation still in force when the timer ticks asks for the check.
  void ActivationEnded() override { ForgetActivation(); }
  void Dispatch(TMessage& message) override;

 private:
  void BuildBookmarkPanel();
  void BuildHistoryPanel();
  void BuildMenus();
  // A mode's panel and tool bar, and a tree in a panel with its columns and events.
  TUniPanel* ModePanel(const char* name);
  TUniToolBar* ModeToolBar(TUniPanel& panel, const char* name, int buttonWidth);
  TBookmarkHistoryTree* NewTree(const char* name, TUniPanel& panel);
  void BindBookmarkTree();
  void BindBookmarkClipboard();
  // A pasted node stays when it names a bookmark of this run of the program and lands
  // in a folder or at the top level; it then gets a record of its own, a copy.
  bool MayPaste(PViewNode node);
  void CopyPastedRecord(PViewNode node);
  void BindHistoryTree();
  TUniToolButton* ToolButton(TUniToolBar& bar, const char* name, const std::u16string& caption, int tag,
                             int image);
  PViewNode AddNode(TBaseViewTree& tree, PViewNode parent, const TBookmarkHistoryNode& data);
  // Data for a new node, kept until the tree frees the node; its address is what the
  // node keeps.
  TBookmarkHistoryNode* KeepNodeData(TBookmarkHistoryNode data);
  // The tree of the window's mode.
  TBookmarkHistoryTree& ModeTree() const;
  bool IsBookmark(PViewNode node) const;
  void SelectFirst();
  void SortBookmarks(PViewNode parent);
  void FocusAndSelect(TBaseViewTree& tree, PViewNode node);
  void StartRename(TBaseViewTree& tree);
  void ToggleFolder(PViewNode node);
  void ClearCutMark();
  void EditBookmark(PViewNode node);
  // Edits the node's record; true when the editor ended with OK.
  bool EditRecordOf(PViewNode node, bool history, bool& savedAsBookmark);
  void RemoveBookmark(PViewNode node);
  void RenameNode(TBaseViewTree& tree, PViewNode node, const std::u16string& text);
  void SaveBookmarks();
  void SaveLists();
  void RememberStamps();
  void CopyRecordToNode(TBaseViewTree& tree, PViewNode node, const TFormItem& record);
  TDataItems* ListOf(PViewNode node) const;
  TMenuDispatcher* MainWindow();

  TBookmarkHistoryMode mode_;
  DWORD historyStamp_ = 0;
  PViewNode cutNode_ = nullptr;
  std::vector<PViewNode> pasted_;  // the nodes the running paste copied
  std::unordered_map<const TBookmarkHistoryNode*, std::unique_ptr<TBookmarkHistoryNode>> nodeData_;
};
