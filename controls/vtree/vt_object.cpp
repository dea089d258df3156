/*
 * Keeps the tree object's own state: its colours, scroll bar options and clipboard format names,
 * the hidden root node and node memory, the tree states, the hand-off of cache validation to the
 * worker thread, the header events, animation and the property setters. Every state change goes
 * through DoStateChange, which also keeps the atomic stop flag the worker reads in step with
 * tsStopValidation. The root is allocated here with calloc and grown with realloc as tree classes
 * reserve internal data; other nodes come from nodePool_, with a user data size asked once from
 * OnGetNodeDataSize. Most setters compare, store, and then repaint only when the tree is live or
 * not loading.
 */
#include "controls/vtree/vt_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "controls/vtree/vt_worker.h"
#include "platform/base/clock.h"
#include "platform/base/scope_exit.h"
#include "platform/classlib/forms.h"
#include "platform/kernel/mul_div.h"
#include "platform/win/message_queue.h"

namespace {

// Node memory comes in 8-byte units so that user data holding pointers is aligned.
std::size_t RoundUp8(std::size_t size) { return (size + 7) & ~std::size_t{7}; }

}  // namespace

// --- colours, scroll bar options, clipboard formats ---

TVTColors::TVTColors(TViewTreeObject& owner)
    : owner_(owner), colors_{clBtnShadow, clHighlight, clHighlight, clHighlight,  clBtnFace,
                             clBtnShadow, clBtnFace,   clBtnFace,   clWindowText, clHighlight,
                             clBtnFace,   clHighlight, clHighlight, clHighlight,  clBtnShadow} {}

// A new TreeLineColor rebuilds both the button bitmaps and the line pattern, but only while live;
// any other index only repaints, and nothing repaints while loading.
void TVTColors::SetColor(Index index, TColor value) {
  if (colors_[index] == value) return;
  colors_[index] = value;
  if (index == TreeLineColor && owner_.IsLive()) owner_.PrepareButtonBitmaps(true, true);
  if (!owner_.IsLoading()) owner_.InvalidateTree();
}

// Copies all 15 colours at once, bypassing SetColor, so no bitmaps are rebuilt; it repaints only
// outside BeginUpdate/EndUpdate. A source of another class falls back to TPersistent::Assign.
void TVTColors::Assign(const TPersistent* source) {
  auto* other = dynamic_cast<const TVTColors*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  colors_ = other->colors_;
  if (owner_.UpdateCount() == 0) owner_.InvalidateTree();
}

// Visibility and kind of the scroll bars are part of the window style, so the window is recreated;
// nothing happens while loading or before a handle exists.
void TScrollBarOptions::RecreateOwnerWindow() {
  if (!owner_.IsLoading() && owner_.HandleAllocated()) owner_.RecreateWnd();
}

void TScrollBarOptions::SetAlwaysVisible(bool value) {
  if (alwaysVisible_ == value) return;
  alwaysVisible_ = value;
  RecreateOwnerWindow();
}

void TScrollBarOptions::SetScrollBars(TScrollStyle value) {
  if (scrollBars_ == value) return;
  scrollBars_ = value;
  RecreateOwnerWindow();
}

void TScrollBarOptions::Assign(const TPersistent* source) {
  auto* other = dynamic_cast<const TScrollBarOptions*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Goes through the setters so that a changed AlwaysVisible or ScrollBars recreates the window;
  // at most two recreations result.
  SetAlwaysVisible(other->alwaysVisible_);
  SetHorizontalIncrement(other->horizontal_);
  SetScrollBars(other->scrollBars_);
  SetScrollBarStyle(other->style_);
  SetVerticalIncrement(other->vertical_);
}

// Returns -1 when there is no registry, when the name is not registered, or when its owning class
// is not the tree's class or an ancestor. lower_bound keeps names_ sorted, and a duplicate returns
// its existing index: with {"A","C"}, adding "B" inserts at 1 and returns 1, and adding "C" again
// then returns 2.
int TClipboardFormats::Add(const std::string& name) {
  WORD format = 0;
  const TTreeClass* owner = ClipboardFormatList() ? ClipboardFormatList()->FindFormat(name, format) : nullptr;
  if (owner == nullptr || !treeClass_.InheritsFrom(owner)) return -1;
  auto at = std::lower_bound(names_.begin(), names_.end(), name);
  if (at == names_.end() || *at != name) at = names_.insert(at, name);
  return static_cast<int>(at - names_.begin());
}

// --- the tree object ---

TViewTreeObject::TViewTreeObject(TComponent* owner, const TTreeClass& treeClass, TOptionsFactory makeOptions)
    : TCustomControl(owner), treeClass_(treeClass), clipboardFormats_(treeClass) {
  InitializeTreeGlobals();
  ControlStyle |= csOpaque;
  SetBounds(0, 0, 200, 100);
  header_ = std::make_unique<TVTHeader>(*this);
  options_ = makeOptions(*this);
  colors_ = std::make_unique<TVTColors>(*this);
  scrollBarOptions_ = std::make_unique<TScrollBarOptions>(*this);
  // The change link repaints on any change of the custom check list, except while the tree is
  // being destroyed.
  customCheckImagesLink_.OnChange = [this](TObject*) {
    if (!IsDestroying()) InvalidateTree();
  };
  // The root is made last, after the defaults are set, with internalDataSize_ still 0;
  // ReserveNodeDataSpace grows it later.
  InitRootNode(0);
}

TViewTreeObject::~TViewTreeObject() {
  // The layers above have deleted every node; only the root is left.
  std::free(root_);
}

// OnStateChange is told only when at least one bit really enters (not yet set) or leaves
// (currently set), yet it receives the full requested masks. A bit in both masks ends up cleared,
// since leave is applied after enter.
void TViewTreeObject::DoStateChange(TViewTreeStates enter, TViewTreeStates leave) {
  if (OnStateChange) {
    TViewTreeStates entering = enter & ~states_;
    TViewTreeStates leaving = states_ & leave;
    if (entering != 0 || leaving != 0) OnStateChange(this, enter, leave);
  }
  states_ = (states_ | enter) & ~leave;
  // The worker thread reads this atomic copy, not states_.
  stopValidation_.store((states_ & tsStopValidation) != 0);
}

// oldSize is the root's previous total size. On the first call the root links to itself as its own
// siblings, its parent link holds the tree itself, and it starts initialized, expanded and visible
// with one row of the default height.
void TViewTreeObject::InitRootNode(std::size_t oldSize) {
  const std::size_t size = NodeRecordSize + internalDataSize_;
  if (root_ == nullptr) {
    root_ = static_cast<PViewNode>(std::calloc(1, size));
    if (root_ == nullptr) throw std::bad_alloc();
    root_->Parent = reinterpret_cast<PViewNode>(this);
    root_->PrevSibling = root_;
    root_->NextSibling = root_;
    root_->States = vsInitialized | vsExpanded | vsHasChildren | vsVisible;
    root_->TotalCount = 1;
    root_->TotalHeight = defaultNodeHeight_;
    root_->NodeHeight = static_cast<std::uint16_t>(defaultNodeHeight_);
    root_->Align = 50;
    return;
  }
  auto* grown = static_cast<PViewNode>(std::realloc(root_, size));
  if (grown == nullptr) throw std::bad_alloc();
  // Only the bytes added beyond oldSize are zeroed, which keeps the root's record and any earlier
  // internal data.
  std::memset(reinterpret_cast<char*>(grown) + oldSize, 0, size - oldSize);
  // The root's links to itself and its children's parent links follow the move.
  if (grown != root_) {
    grown->PrevSibling = grown;
    grown->NextSibling = grown;
    for (PViewNode child = grown->FirstChild; child != nullptr; child = child->NextSibling)
      child->Parent = grown;
  }
  root_ = grown;
}

// The new block starts where the previous internal data ended, and sizes are rounded up to 8.
// Example: reserving 5 gives offset NodeRecordSize and internalDataSize_ 8; reserving 12 next
// gives offset NodeRecordSize+8 and size 24. User data always follows all internal data.
std::size_t TViewTreeObject::ReserveNodeDataSpace(std::size_t size) {
  const std::size_t offset = NodeRecordSize + internalDataSize_;
  internalDataSize_ += RoundUp8(size);
  InitRootNode(offset);
  return offset;
}

void TViewTreeObject::ClearEvents() {
  OnClick = nullptr;
  OnStartDrag = nullptr;
  OnEndDrag = nullptr;
  TControl::OnDragOver = nullptr;
  TControl::OnDragDrop = nullptr;
  OnStartDock = nullptr;
  OnEndDock = nullptr;
  OnKeyDown = nullptr;
  OnKeyPress = nullptr;
  OnKeyUp = nullptr;
  OnEnter = nullptr;
  OnExit = nullptr;
  OnMouseWheel = nullptr;
  OnContextPopup = nullptr;
  OnInitNode = nullptr;
  OnInitChildren = nullptr;
  OnFreeNode = nullptr;
  OnResetNode = nullptr;
  OnGetNodeDataSize = nullptr;
  OnMeasureItem = nullptr;
  OnChange = nullptr;
  OnStructureChange = nullptr;
  OnStateChange = nullptr;
  OnUpdating = nullptr;
  OnChecking = nullptr;
  OnChecked = nullptr;
  OnExpanding = nullptr;
  OnExpanded = nullptr;
  OnCollapsing = nullptr;
  OnCollapsed = nullptr;
  OnFocusChanging = nullptr;
  OnFocusChanged = nullptr;
  OnHotChange = nullptr;
  OnCompareNodes = nullptr;
  OnNodeMoving = nullptr;
  OnNodeMoved = nullptr;
  OnNodeCopying = nullptr;
  OnNodeCopied = nullptr;
  OnEditCancelled = nullptr;
  OnEditing = nullptr;
  OnEdited = nullptr;
  OnIncrementalSearch = nullptr;
  OnGetCellIsEmpty = nullptr;
  OnGetImageIndex = nullptr;
  OnGetImageIndexEx = nullptr;
  OnGetHelpContext = nullptr;
  OnDragAllowed = nullptr;
  OnScroll = nullptr;
  OnShowScrollbar = nullptr;
  OnKeyAction = nullptr;
  OnGetPopupMenu = nullptr;
  OnCreateEditor = nullptr;
  OnColumnResize = nullptr;
  OnHeaderClick = nullptr;
  OnHeaderDblClick = nullptr;
  OnHeaderMouseDown = nullptr;
  OnHeaderMouseUp = nullptr;
  OnHeaderMouseMove = nullptr;
  OnHeaderDragging = nullptr;
  OnHeaderDragged = nullptr;
  OnHeaderDraggedOut = nullptr;
  OnHeaderDraw = nullptr;
  OnHeaderDrawQueryElements = nullptr;
  OnAdvancedHeaderDraw = nullptr;
  OnGetHeaderCursor = nullptr;
  OnGetCursor = nullptr;
}

// A run of one node; its record is then overwritten with the defaults, while the data behind it
// stays zero-filled from the pool.
PViewNode TViewTreeObject::MakeNewNode() {
  std::size_t count = 1, stride = 0;
  PViewNode node = MakeNodeRun(count, stride);
  *node = NewNodeRecord();
  return node;
}

PViewNode TViewTreeObject::MakeNodeRun(std::size_t& count, std::size_t& stride) {
  // -1 means the size is not yet known. Setting it to 0 before asking keeps a nested allocation
  // made from inside the handler from asking again. A negative answer counts as 0.
  if (nodeDataSize_ == -1) {
    nodeDataSize_ = 0;
    int size = 0;
    if (OnGetNodeDataSize) OnGetNodeDataSize(this, size);
    nodeDataSize_ = std::max(size, 0);
  }
  const bool designing = (ComponentState() & csDesigning) != 0;
  // At design time no user data is allocated, though nodeDataSize_ keeps its value.
  const std::size_t userSize = designing ? 0 : static_cast<std::size_t>(std::max(nodeDataSize_, 0));
  void* first =
      nodePool_.AllocateRun(NodeRecordSize + internalDataSize_ + userSize, NodeRecordSize, count, stride);
  if (first == nullptr) throw std::bad_alloc();
  return static_cast<PViewNode>(first);
}

void TViewTreeObject::FreeNodeMemory(PViewNode node) {
  // The worker must let go of the tree before any node memory it might be walking is released.
  StopCacheValidation();
  nodePool_.Free(node);
}

void TViewTreeObject::ForgetNode(PViewNode node) {
  ForgetNodes([node](PViewNode known) { return known == node; });
}

void TViewTreeObject::ForgetAllNodes() {
  // Null references and the root are kept; every other node counts as going.
  ForgetNodes([this](PViewNode known) { return known != nullptr && known != root_; });
}

template <class Going>
void TViewTreeObject::ForgetNodes(Going going) {
  // An edit of a node that goes ends, even when its editor would rather not.
  if (going(editNode_) && !CancelEditNode()) {
    DoStateChange(0, tsEditing);
    editLink_.Reset();
  }
  for (PViewNode* known : {&focusedNode_, &rangeAnchor_, &lastChangedNode_, &lastStructureChangeNode_,
                           &currentHotNode_, &dropTargetNode_}) {
    if (going(*known)) *known = nullptr;
  }
  // A drag's nodes that are freed meanwhile are none of the drag's business after.
  if (!dragSelection_.empty()) std::erase_if(dragSelection_, going);
  if (going(lastSearchNode_)) lastSearchNode_ = nullptr;
  // A pending mouse or key check of a freed node is dropped together with its pending states.
  if (going(checkNode_)) {
    checkNode_ = nullptr;
    DoStateChange(0, tsMouseCheckPending | tsKeyCheckPending);
  }
  // editNode_ is cleared last, because the cancel above still needs it.
  if (going(editNode_)) editNode_ = nullptr;
}

void TViewTreeObject::SetEditLink(IVTEditLinkPtr link, PViewNode node, TColumnIndex column) {
  editLink_ = std::move(link);
  editNode_ = node;
  editColumn_ = column;
  // Enters tsEditing and leaves tsEditPending in a single state change.
  DoStateChange(tsEditing, tsEditPending);
}

// Stops any background build, drops a deferred one, and marks the cache as needing validation and
// not to be used.
void TViewTreeObject::InvalidateCache() {
  StopCacheValidation();
  cacheDeferred_ = false;
  DoStateChange(tsValidationNeeded, tsUseCache);
}

void TViewTreeObject::BuildDeferredCache() {
  if (!cacheDeferred_) return;
  // The flag is cleared before building, so a reader of the cache during the build does not start
  // another.
  cacheDeferred_ = false;
  BuildCacheNow();
}

void TViewTreeObject::BuildCacheNow() {
  // The stop flag is cleared first, so a stop left over from StopQueuedValidation does not halt
  // this build. tsUseCache is entered only when DoValidateCache reports a stored cache;
  // validation-needed and stop are left either way.
  DoStateChange(0, tsStopValidation);
  const bool stored = DoValidateCache();
  DoStateChange(stored ? tsUseCache : 0, tsValidationNeeded | tsStopValidation);
}

void TViewTreeObject::StopQueuedValidation() {
  // removed is true when the tree was still waiting in the queue, held when the worker is building
  // it now; in neither case only the queued flag is reset.
  const bool removed = UnqueueTree(*this);
  const bool held = WorkerHoldsTree(*this);
  validationQueued_ = false;
  if (!removed && !held) return;
  // Sets the stop flag the running build reads, and drops tsUseCache because a partial cache must
  // not be used.
  DoStateChange(tsStopValidation, tsUseCache);
  // The worker reports through this window: its messages are taken until it lets go
  // of the tree, so that nothing changes under a running build. A quit request taken
  // meanwhile is passed on afterwards.
  std::optional<int> quit;
  while (WorkerHoldsTree(*this)) {
    MSG msg;
    // Only this window's messages are taken; the worker's reports come through them and may settle
    // the states.
    if (PeekMessageW(&msg, Handle(), 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = static_cast<int>(msg.wParam);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      std::this_thread::yield();
    }
  }
  if (quit) PostQuitMessage(*quit);
  // An interrupted build is made again later.
  if (!InState(tsUseCache)) DoStateChange(tsValidationNeeded);
}

void TViewTreeObject::StopTimer(UINT_PTR id) {
  if (HandleAllocated()) KillTimer(Handle(), id);
}

// WM_SETREDRAW 0 suspends painting while updating and 1 resumes it; nothing is sent for a hidden
// control or one without a window.
void TViewTreeObject::SetUpdateState(bool updating) {
  if (Visible() && HandleAllocated()) SendMessageA(Handle(), WM_SETREDRAW, updating ? 0 : 1, 0);
}

// Each side is the border width plus, on the sides named in BevelEdges, one bevel width for each
// cut that is not bvNone. Example: bkFlat, both cuts set, width 2, border 3, edges left and top
// gives left 7, top 7, right 3, bottom 3. bkNone leaves only the border.
RECT TViewTreeObject::FrameInsets() const {
  const int bevel = bevelKind_ == bkNone ? 0
                                         : (bevelInner_ != bvNone ? bevelWidth_ : 0) +
                                               (bevelOuter_ != bvNone ? bevelWidth_ : 0);
  auto side = [&](TBevelEdges edge) { return borderWidth_ + ((bevelEdges_ & edge) != 0 ? bevel : 0); };
  return RECT{side(beLeft), side(beTop), side(beRight), side(beBottom)};
}

void TViewTreeObject::UpdateHeaderRect() {
  const RECT insets = FrameInsets();
  headerRect_ = RECT{insets.left, insets.top, Width() - insets.right, Height() - insets.bottom};
  // Without hoVisible the rectangle has zero height at the top inset; when the insets overlap
  // horizontally it becomes empty; otherwise it is the header's height from the top inset.
  if ((header_->Options() & hoVisible) == 0) {
    headerRect_.bottom = headerRect_.top;
  } else if (headerRect_.left > headerRect_.right) {
    headerRect_ = RECT{};
  } else {
    headerRect_.bottom = headerRect_.top + static_cast<LONG>(header_->Height());
  }
}

RECT TViewTreeObject::TreeClientRect() {
  if (HandleAllocated()) {
    RECT r{};
    GetClientRect(Handle(), &r);
    return r;
  }
  // Without a window the frame insets are not taken off, and the height never goes below 0.
  const int header = (header_->Options() & hoVisible) != 0 ? static_cast<int>(header_->Height()) : 0;
  return RECT{0, 0, Width(), std::max(Height() - header, 0)};
}

void TViewTreeObject::SetBiDiMode(TBiDiMode value) {
  if (biDiMode_ == value) return;
  biDiMode_ = value;
  // Each column takes its reading order from the tree's new mode before the repaint.
  for (int i = 0; i < header_->ColumnCount(); ++i) header_->Columns()[i].TakeTreeReadingOrder();
  InvalidateTree();
}

void TViewTreeObject::DoColumnResize(TColumnIndex column) {
  if (OnColumnResize) OnColumnResize(header_.get(), column);
}

void TViewTreeObject::DoHeaderClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x,
                                    int y) {
  if (OnHeaderClick) OnHeaderClick(header_.get(), column, button, shift, x, y);
}

void TViewTreeObject::DoHeaderDblClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x,
                                       int y) {
  if (OnHeaderDblClick) OnHeaderDblClick(header_.get(), column, button, shift, x, y);
}

void TViewTreeObject::DoHeaderMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnHeaderMouseDown) OnHeaderMouseDown(header_.get(), button, shift, x, y);
}

void TViewTreeObject::DoHeaderMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnHeaderMouseUp) OnHeaderMouseUp(header_.get(), button, shift, x, y);
}

void TViewTreeObject::DoHeaderMouseMove(TShiftState shift, int x, int y) {
  if (OnHeaderMouseMove) OnHeaderMouseMove(header_.get(), shift, x, y);
}

bool TViewTreeObject::DoHeaderDragging(TColumnIndex column) {
  bool allowed = true;
  if (OnHeaderDragging) OnHeaderDragging(header_.get(), column, allowed);
  return allowed;
}

void TViewTreeObject::DoHeaderDragged(TColumnIndex column, TColumnPosition oldPosition) {
  if (OnHeaderDragged) OnHeaderDragged(header_.get(), column, oldPosition);
}

void TViewTreeObject::DoHeaderDraggedOut(TColumnIndex column, const POINT& dropPosition) {
  if (OnHeaderDraggedOut) OnHeaderDraggedOut(header_.get(), column, dropPosition);
}

void TViewTreeObject::DoHeaderDraw(TCanvas& canvas, TViewTreeColumn* column, const RECT& r, bool hover,
                                   bool pressed, int dropMark) {
  if (OnHeaderDraw) OnHeaderDraw(header_.get(), canvas, column, r, hover, pressed, dropMark);
}

void TViewTreeObject::DoHeaderDrawQueryElements(THeaderPaintInfo& paintInfo, THeaderPaintElements& elements) {
  if (OnHeaderDrawQueryElements) OnHeaderDrawQueryElements(header_.get(), paintInfo, elements);
}

void TViewTreeObject::DoAdvancedHeaderDraw(THeaderPaintInfo& paintInfo, THeaderPaintElements elements) {
  if (OnAdvancedHeaderDraw) OnAdvancedHeaderDraw(header_.get(), paintInfo, elements);
}

void TViewTreeObject::DoGetHeaderCursor(HCURSOR& cursor) {
  if (OnGetHeaderCursor) OnGetHeaderCursor(header_.get(), cursor);
}

// The result of CancelEditNode is not checked here.
void TViewTreeObject::MainColumnChanged() { CancelEditNode(); }

void TViewTreeObject::InvalidateTree() {
  if (HandleAllocated()) Invalidate();
}

void TViewTreeObject::RepaintUnlessLoading() {
  if (!IsLoading()) InvalidateTree();
}

void TViewTreeObject::RepaintWhenLive() {
  if (IsLive()) InvalidateTree();
}

TColumnIndex TViewTreeObject::MainOrFirstVisibleColumn() const {
  TColumnIndex main = header_->MainColumn();
  return header_->IsColumnVisible(main) ? main : header_->FirstVisibleColumn();
}

void TViewTreeObject::Animate(std::uint32_t steps, std::uint32_t duration,
                              const std::function<bool(int, int)>& callback) {
  // A second animation while one runs, or a zero duration, does nothing.
  if (InState(tsInAnimation) || duration == 0) return;
  auto terminating = [] { return Application != nullptr && Application->Terminated(); };
  DoStateChange(tsInAnimation);
  {
    // Leaves tsInAnimation and tsCancelHintAnimation however the loop ends: a refused callback,
    // termination or an exception.
    const platform::ScopeExit leaveAnimation(
        [this] { DoStateChange(0, tsCancelHintAnimation | tsInAnimation); });
    // stepSize is steps/duration rounded, at least 1. Example: 100 steps in 200 ms gives stepSize
    // 1, 100 remaining steps, and a target of 2 ms each.
    int stepSize = std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(steps) / duration)));
    int remainingSteps = static_cast<int>(steps) / stepSize;
    int remainingTime = static_cast<int>(duration);
    int step = 0;
    while (remainingSteps > 0 && remainingTime > 0 && !terminating()) {
      const DWORD start = GetTickCount();
      // Each step is given an equal share of the time left; the loop condition keeps
      // remainingSteps above 0 for this division.
      const DWORD next = start + static_cast<DWORD>(remainingTime / remainingSteps);
      if (!callback(step, stepSize)) break;
      // The signed difference keeps the wait correct when the tick count wraps around.
      for (DWORD now = GetTickCount(); static_cast<int>(next - now) > 0; now = GetTickCount())
        Sleep(next - now);
      const int spent = static_cast<int>(GetTickCount() - start);
      // A step that overran all the time left ends the animation.
      if (spent > remainingTime) {
        remainingTime = remainingSteps = 0;
      } else {
        remainingTime -= spent;
        --remainingSteps;
      }
      // While the share per step would round to 0 ms, steps are merged by growing stepSize and
      // recounting the steps left.
      while (remainingSteps > 0 && remainingTime / remainingSteps == 0) {
        ++stepSize;
        remainingSteps = remainingTime / stepSize;
      }
      step = static_cast<int>(steps) - remainingSteps;
    }
    // The closing (0, 0) call is made even after the callback refused a step, but not while the
    // application terminates.
    if (!terminating()) callback(0, 0);
  }
}

void TViewTreeObject::Loaded() {
  TCustomControl::Loaded();
  // Column positions marked as needing a fix while loading are rebuilt first.
  if (header_->Columns().NeedPositionsFix) header_->Columns().RebuildPositions();
  // A root count stored while loading is applied now, with toReadOnly lifted around SetChildCount
  // and the previous options restored afterwards. A stored count of 0 leaves tsNeedRootCountUpdate
  // set.
  if (InState(tsNeedRootCountUpdate) && storedRootCount_ > 0) {
    DoStateChange(0, tsNeedRootCountUpdate);
    const TVTMiscOptions misc = options_->MiscOptions();
    options_->SetMiscOptions(misc & ~toReadOnly);
    const std::uint32_t count = storedRootCount_;
    storedRootCount_ = 0;
    BeginUpdate();
    SetChildCount(root_, count);
    EndUpdate();
    options_->SetMiscOptions(misc);
  }
}

// --- property setters ---

void TViewTreeObject::SetNodeDataSize(int value) {
  // Values below -1 become -1, which means asking OnGetNodeDataSize again.
  value = std::max(value, -1);
  if (value == nodeDataSize_) return;
  nodeDataSize_ = value;
  // Existing nodes were allocated for the old size, so outside loading and design the tree is
  // cleared and the same number of root nodes is made again; their children are lost.
  if (IsLoading() || (ComponentState() & csDesigning) != 0) return;
  const std::uint32_t count = root_->ChildCount;
  Clear();
  SetRootNodeCount(count);
}

void TViewTreeObject::SetRootNodeCount(std::uint32_t value) {
  // While loading the count is only stored; Loaded applies it.
  if (IsLoading()) {
    storedRootCount_ = value;
    DoStateChange(tsNeedRootCountUpdate);
    return;
  }
  if (value == root_->ChildCount) return;
  BeginUpdate();
  StopCacheValidation();
  SetChildCount(root_, value);
  EndUpdate();
}

void TViewTreeObject::SetDefaultNodeHeight(std::uint32_t value) {
  // 0 stands for the default of 18.
  if (value == 0) value = 18;
  if (value == defaultNodeHeight_) return;
  // tsNeedScale allows ChangeScale to scale the height even while loading.
  DoStateChange(tsNeedScale);
  const std::int64_t difference = static_cast<std::int64_t>(value) - defaultNodeHeight_;
  // Only the root's heights shift by the difference (18 to 24 adds 6); other nodes keep theirs.
  root_->TotalHeight = static_cast<std::uint32_t>(root_->TotalHeight + difference);
  root_->NodeHeight = static_cast<std::uint16_t>(root_->NodeHeight + difference);
  defaultNodeHeight_ = value;
  InvalidateCache();
  if (updateCount_ == 0 && IsLive()) {
    ValidateCache();
    UpdateScrollBars(true);
    InvalidateTree();
  }
}

void TViewTreeObject::SetIndent(std::uint32_t value) {
  if (indent_ == value) return;
  indent_ = value;
  // Inside BeginUpdate/EndUpdate no repaint is made.
  if (updateCount_ == 0) RepaintWhenLive();
}

void TViewTreeObject::SetMargin(int value) {
  if (margin_ == value) return;
  margin_ = value;
  RepaintWhenLive();
}

void TViewTreeObject::SetTextMargin(int value) {
  if (textMargin_ == value) return;
  textMargin_ = value;
  RepaintUnlessLoading();
}

void TViewTreeObject::SetAnimationDuration(std::uint32_t value) {
  animationDuration_ = value;
  const TVTAnimationOptions animation = options_->AnimationOptions();
  // A non-zero duration turns toAnimatedToggle on, 0 turns it off.
  options_->SetAnimationOptions(value != 0 ? animation | toAnimatedToggle
                                           : static_cast<TVTAnimationOptions>(animation & ~toAnimatedToggle));
}

void TViewTreeObject::SetAutoScrollInterval(std::uint32_t value) {
  // Clamped to 1..1000: 0 becomes 1 and 5000 becomes 1000.
  autoScrollInterval_ = std::clamp<std::uint32_t>(value, 1, 1000);
}

void TViewTreeObject::SetBottomSpace(std::uint32_t value) {
  if (bottomSpace_ == value) return;
  bottomSpace_ = value;
  RepaintWhenLive();
}

void TViewTreeObject::SetBackground(TPicture& value) {
  // Only the picture's bitmap is copied.
  background_.Bitmap().Assign(&value.Bitmap());
  InvalidateTree();
}

void TViewTreeObject::SetBackgroundOffsetX(int value) {
  if (backgroundOffsetX_ == value) return;
  backgroundOffsetX_ = value;
  InvalidateTree();
}

void TViewTreeObject::SetBackgroundOffsetY(int value) {
  if (backgroundOffsetY_ == value) return;
  backgroundOffsetY_ = value;
  InvalidateTree();
}

void TViewTreeObject::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  RepaintUnlessLoading();
}

void TViewTreeObject::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border is part of the window style, so the window is recreated.
  RecreateWnd();
}

void TViewTreeObject::SetNodeAlignment(TVTNodeAlignment value) {
  if (nodeAlignment_ == value) return;
  nodeAlignment_ = value;
  RepaintWhenLive();
}

void TViewTreeObject::SetLineMode(TVTLineMode value) {
  if (lineMode_ == value) return;
  lineMode_ = value;
  RepaintWhenLive();
}

void TViewTreeObject::SetLineStyle(TVTLineStyle value) {
  if (lineStyle_ == value) return;
  lineStyle_ = value;
  if (IsLoading()) return;
  // A line style change rebuilds only the line pattern; the button setters below rebuild only the
  // buttons.
  PrepareButtonBitmaps(false, true);
  RepaintWhenLive();
}

void TViewTreeObject::SetButtonStyle(TVTButtonStyle value) {
  if (buttonStyle_ == value) return;
  buttonStyle_ = value;
  if (IsLoading()) return;
  PrepareButtonBitmaps(true, false);
  RepaintWhenLive();
}

void TViewTreeObject::SetButtonFillMode(TVTButtonFillMode value) {
  if (buttonFillMode_ == value) return;
  buttonFillMode_ = value;
  if (IsLoading()) return;
  PrepareButtonBitmaps(true, false);
  RepaintWhenLive();
}

void TViewTreeObject::SetCheckImageKind(TCheckImageKind value) {
  if (checkImageKind_ == value) return;
  checkImageKind_ = value;
  // With ckCustom the custom list is used, which may be null.
  checkImages_ = value == ckCustom ? customCheckImages_ : GetCheckImageListFor(value);
  if (updateCount_ == 0) RepaintWhenLive();
}

TImageList* TViewTreeObject::GetCheckImageListFor(TCheckImageKind kind) const {
  return CheckImageListFor(kind);
}

void TViewTreeObject::SetCustomCheckImages(TImageList* value) {
  if (customCheckImages_ == value) return;
  if (customCheckImages_ != nullptr) {
    // The change link is unregistered only when it has a sender to be unregistered from.
    if (customCheckImagesLink_.Sender() != nullptr)
      customCheckImages_->UnRegisterChanges(customCheckImagesLink_);
    customCheckImages_->RemoveFreeNotification(this);
    // The current list is dropped when it was the old custom list; under ckCustom it then takes
    // the new one, which may be null.
    if (checkImages_ == customCheckImages_) checkImages_ = nullptr;
  }
  customCheckImages_ = value;
  if (value != nullptr) {
    value->RegisterChanges(customCheckImagesLink_);
    value->FreeNotification(this);
  }
  if (checkImageKind_ == ckCustom) checkImages_ = value;
  RepaintUnlessLoading();
}

void TViewTreeObject::Notification(TComponent* component, TOperation operation) {
  // Only the removal of the current custom list is handled here; the tree falls back to the light
  // check kind.
  if (operation == TOperation::opRemove && component != this && component == customCheckImages_) {
    SetCustomCheckImages(nullptr);
    // The boxes go on being drawn, in the kind the tree falls back to.
    checkImageKind_ = ckLightCheck;
    checkImages_ = GetCheckImageListFor(ckLightCheck);
    if (!IsDestroying()) InvalidateTree();
  }
  TCustomControl::Notification(component, operation);
}

void TViewTreeObject::ChangeScale(int m, int d) {
  // No effect for a scale of 1 or without toAutoChangeScale.
  if (m == d || (options_->AutoOptions() & toAutoChangeScale) == 0) return;
  if (IsLoading() && !InState(tsNeedScale)) return;
  // MulDiv rounds: 18 at 144/96 becomes 27. The field is written directly, bypassing
  // SetDefaultNodeHeight, so the root's heights and the cache are not touched here.
  defaultNodeHeight_ = static_cast<std::uint32_t>(MulDiv(static_cast<int>(defaultNodeHeight_), m, d));
  header_->ScaleHeader(m, d);
}

void TViewTreeObject::SetSelectionCurveRadius(std::uint32_t value) {
  if (selectionCurveRadius_ == value) return;
  selectionCurveRadius_ = value;
  RepaintWhenLive();
}

void TViewTreeObject::SetIncrementalSearch(TVTIncrementalSearch value) {
  if (incrementalSearch_ == value) return;
  incrementalSearch_ = value;
  // Turning the search off stops its timer and forgets the typed text and the last hit.
  if (value == isNone) {
    StopTimer(SearchTimer);
    searchBuffer_.clear();
    lastSearchNode_ = nullptr;
  }
}

void TViewTreeObject::SetClipboardFormats(const std::vector<std::string>& names) {
  clipboardFormats_.Clear();
  // Names that Add refuses (-1) are dropped without notice; the kept names end up sorted and
  // without duplicates.
  for (const auto& name : names) clipboardFormats_.Add(name);
}
