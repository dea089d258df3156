/*
 * Dispatches the tree's events through virtual Do operations, each of which calls its handler when
 * bound and otherwise answers a default. Change and StructureChange record the pending node and
 * reason through ReportChange, then notify at once or through a window timer after ChangeDelay;
 * inside an update bracket they only record. The timer message reaches WndProc, which calls
 * DoChange or DoStructureChange; these stop the timer, fire the event and clear the pending state.
 * Node initialisation applies the states that OnInitNode returns, and the edit operations end or
 * cancel an edit through its link.
 */
#include "controls/vtree/vt_events.h"

#include "platform/win/message_queue.h"

void TViewTreeEvents::WndProc(TMessage& message) {
  // A timer set by Change or StructureChange has run out, so the recorded notification is
  // delivered.
  if (message.Msg == WM_TIMER && message.WParam == ChangeTimer) {
    DoChange(lastChangedNode_);
    return;
  }
  if (message.Msg == WM_TIMER && message.WParam == StructureChangeTimer) {
    DoStructureChange(lastStructureChangeNode_, lastStructureChangeReason_);
    return;
  }
  TViewTreeObject::WndProc(message);
}

void TViewTreeEvents::ReportChange(bool structureChange, PViewNode node, TChangeReason reason) {
  if (structureChange) {
    // A second report before the timer fires restarts the delay instead of notifying twice; only
    // the first report sets the pending flag.
    if (InState(tsStructureChangePending)) {
      StopTimer(StructureChangeTimer);
    } else {
      DoStateChange(tsStructureChangePending);
    }
    lastStructureChangeNode_ = node;
    // Reasons merge: the first non-ignore reason is kept, and any later non-ignore reason (even
    // the same one) turns it into crAccumulated; crIgnore never overwrites. For example, crIgnore
    // then X gives X, and X then Y gives crAccumulated.
    if (lastStructureChangeReason_ == crIgnore) {
      lastStructureChangeReason_ = reason;
    } else if (reason != crIgnore) {
      lastStructureChangeReason_ = crAccumulated;
    }
    return;
  }
  if (InState(tsChangePending)) {
    StopTimer(ChangeTimer);
  } else {
    DoStateChange(tsChangePending);
  }
  lastChangedNode_ = node;
}

namespace {

// A delayed notification needs the window's timer; without a window it goes at once.
bool CanDelay(const TViewTreeObject& tree) {
  // Delivery is delayed only with a positive ChangeDelay, outside synch mode, and when a window
  // exists for the timer.
  return tree.ChangeDelay() > 0 && !tree.InState(tsSynchMode) && tree.HandleAllocated();
}

}  // namespace

void TViewTreeEvents::Change(PViewNode node) {
  ReportChange(false, node, crIgnore);
  // Inside an update bracket, only the record made above is kept.
  if (updateCount_ != 0) return;
  if (CanDelay(*this)) {
    SetTimer(Handle(), ChangeTimer, ChangeDelay(), nullptr);
  } else {
    DoChange(node);
  }
}

void TViewTreeEvents::StructureChange(PViewNode node, TChangeReason reason) {
  ReportChange(true, node, reason);
  if (updateCount_ != 0) return;
  if (CanDelay(*this)) {
    SetTimer(Handle(), StructureChangeTimer, ChangeDelay(), nullptr);
  } else {
    DoStructureChange(node, reason);
  }
}

void TViewTreeEvents::DoChange(PViewNode node) {
  // The timer is stopped first, so an immediate delivery also cancels a timed one pending from an
  // earlier call.
  StopTimer(ChangeTimer);
  if (OnChange) OnChange(this, node);
  DoStateChange(0, tsChangePending);
  lastChangedNode_ = nullptr;
}

void TViewTreeEvents::DoStructureChange(PViewNode node, TChangeReason reason) {
  StopTimer(StructureChangeTimer);
  if (OnStructureChange) OnStructureChange(this, node, reason);
  DoStateChange(0, tsStructureChangePending);
  lastStructureChangeNode_ = nullptr;
  // The reason is reset to crIgnore so the next report starts a fresh merge.
  lastStructureChangeReason_ = crIgnore;
}

void TViewTreeEvents::DoFreeNode(PViewNode node) {
  // ForgetNode runs before the handler, and the handler sees the node only when it was initialised
  // or given initial user data.
  ForgetNode(node);
  if (OnFreeNode && node->Has(vsInitialized | vsInitialUserData)) OnFreeNode(this, node);
  FreeNodeMemory(node);
}

void TViewTreeEvents::InitNode(PViewNode node) {
  // The node is marked initialised before OnInitNode runs, so EnsureInitialized reached from the
  // handler does not initialise it a second time.
  node->Include(vsInitialized);
  TViewNodeInitStates initStates = 0;
  // Top-level nodes are reported with a nil parent rather than the hidden root.
  DoInitNode(node->Parent == root_ ? nullptr : node->Parent, node, initStates);
  if ((initStates & ivsDisabled) != 0) node->Include(vsDisabled);
  if ((initStates & ivsHasChildren) != 0) node->Include(vsHasChildren);
  if ((initStates & ivsSelected) != 0) AddToSelection(node);
  if ((initStates & ivsMultiline) != 0) node->Include(vsMultiline);
  const bool wantExpanded = (initStates & ivsExpanded) != 0;
  // Expansion changes only when the requested state differs. A node that is already expanded but
  // not asked to be gets its children created rather than being collapsed.
  if (wantExpanded == node->Has(vsExpanded)) return;
  if (wantExpanded) {
    ToggleNode(node);
  } else if (node->Has(vsHasChildren)) {
    InitChildren(node);
  }
}

void TViewTreeEvents::InitChildren(PViewNode node) {
  // Root, nil and childless nodes are left alone.
  if (node == nullptr || node == root_ || !node->Has(vsHasChildren)) return;
  // The handler starts from the current child count and may change it.
  std::uint32_t count = node->ChildCount;
  DoInitChildren(node, count);
  // A count of 0 from the handler clears vsHasChildren, so EnsureChildren does not ask for this
  // node again.
  if (count == 0) {
    SetChildCount(node, 0);
    node->Exclude(vsHasChildren);
  } else {
    SetChildCount(node, count);
  }
}

void TViewTreeEvents::DoInitNode(PViewNode parent, PViewNode node, TViewNodeInitStates& initStates) {
  if (OnInitNode) OnInitNode(this, parent, node, initStates);
}

bool TViewTreeEvents::DoInitChildren(PViewNode node, std::uint32_t& childCount) {
  // Returns false without a handler, which leaves the count as it was passed in.
  if (!OnInitChildren) return false;
  OnInitChildren(this, node, childCount);
  return true;
}

void TViewTreeEvents::DoReset(PViewNode node) {
  if (OnResetNode) OnResetNode(this, node);
}

void TViewTreeEvents::DoMeasureItem(PViewNode node, int& nodeHeight) {
  if (OnMeasureItem) OnMeasureItem(this, node, nodeHeight);
}

bool TViewTreeEvents::DoExpanding(PViewNode node) {
  bool allowed = true;
  if (OnExpanding) OnExpanding(this, node, allowed);
  return allowed;
}

void TViewTreeEvents::DoExpanded(PViewNode node) {
  if (OnExpanded) OnExpanded(this, node);
}

bool TViewTreeEvents::DoCollapsing(PViewNode node) {
  bool allowed = true;
  if (OnCollapsing) OnCollapsing(this, node, allowed);
  return allowed;
}

void TViewTreeEvents::DoCollapsed(PViewNode node) {
  if (OnCollapsed) OnCollapsed(this, node);
}

bool TViewTreeEvents::DoChecking(PViewNode node, TCheckState& newState) {
  // A read-only tree refuses every check change without asking the handler.
  if (IsReadOnly()) return false;
  bool allowed = true;
  if (OnChecking) OnChecking(this, node, newState, allowed);
  return allowed;
}

void TViewTreeEvents::DoChecked(PViewNode node) {
  if (OnChecked) OnChecked(this, node);
}

bool TViewTreeEvents::DoFocusChanging(PViewNode oldNode, PViewNode newNode, TColumnIndex oldColumn,
                                      TColumnIndex newColumn) {
  bool allowed = true;
  if (OnFocusChanging) OnFocusChanging(this, oldNode, newNode, oldColumn, newColumn, allowed);
  return allowed;
}

void TViewTreeEvents::DoFocusChange(PViewNode node, TColumnIndex column) {
  if (OnFocusChanged) OnFocusChanged(this, node, column);
}

void TViewTreeEvents::DoHotChange(PViewNode oldNode, PViewNode newNode) {
  if (OnHotChange) OnHotChange(this, oldNode, newNode);
}

void TViewTreeEvents::DoGetCursor(TCursor& cursor) {
  if (OnGetCursor) OnGetCursor(this, cursor);
}

int TViewTreeEvents::DoCompare(PViewNode node1, PViewNode node2, TColumnIndex column) {
  int result = 0;
  if (OnCompareNodes) OnCompareNodes(this, node1, node2, column, result);
  return result;
}

bool TViewTreeEvents::DoNodeMoving(PViewNode node, PViewNode target) {
  bool allowed = true;
  if (OnNodeMoving) OnNodeMoving(this, node, target, allowed);
  return allowed;
}

void TViewTreeEvents::DoNodeMoved(PViewNode node) {
  if (OnNodeMoved) OnNodeMoved(this, node);
}

bool TViewTreeEvents::DoNodeCopying(PViewNode node, PViewNode target) {
  bool allowed = true;
  if (OnNodeCopying) OnNodeCopying(this, node, target, allowed);
  return allowed;
}

void TViewTreeEvents::DoNodeCopied(PViewNode node) {
  if (OnNodeCopied) OnNodeCopied(this, node);
}

void TViewTreeEvents::DoUpdating(TVTUpdateState state) {
  if (OnUpdating) OnUpdating(this, state);
}

bool TViewTreeEvents::DoCanEdit(PViewNode node, TColumnIndex column) {
  // By default, editing is allowed only with toEditable, an enabled tree, and no read-only state;
  // the handler may override this either way.
  bool allowed = (TreeOptions().MiscOptions() & toEditable) != 0 && Enabled() && !IsReadOnly();
  if (OnEditing) OnEditing(this, node, column, allowed);
  return allowed;
}

bool TViewTreeEvents::DoEndEdit() {
  StopTimer(EditTimer);
  DoStateChange(0, tsEditPending);
  if (!InState(tsEditing)) return false;
  // The link may end the edit itself while it is asked; it stays alive for the call.
  const IVTEditLinkPtr link = editLink_;
  // A link that refuses to end leaves the edit running, and the call answers false.
  if (link && !link->EndEdit()) return false;
  // tsEditing was cleared during the call, so the edit already ended.
  if (!InState(tsEditing)) return true;
  DoStateChange(0, tsEditing);
  editNode_ = nullptr;
  editLink_.Reset();
  // OnEdited receives the focused node, not editNode_, which was cleared above.
  if (OnEdited) OnEdited(this, focusedNode_, editColumn_);
  return true;
}

bool TViewTreeEvents::DoCancelEdit() {
  StopTimer(EditTimer);
  DoStateChange(0, tsEditPending);
  // No running edit counts as success for a cancel, unlike DoEndEdit, which answers false.
  if (!InState(tsEditing)) return true;
  const IVTEditLinkPtr link = editLink_;
  if (link && !link->CancelEdit()) return false;
  if (!InState(tsEditing)) return true;
  DoStateChange(0, tsEditing);
  editNode_ = nullptr;
  // A tree being destroyed lets its fields release the link last.
  if (!IsDestroying()) editLink_.Reset();
  if (OnEditCancelled) OnEditCancelled(this, editColumn_);
  return true;
}

bool TViewTreeEvents::DoGetCellIsEmpty(PViewNode node, TColumnIndex column) {
  bool isEmpty = true;
  if (OnGetCellIsEmpty) OnGetCellIsEmpty(this, node, column, isEmpty);
  return isEmpty;
}

int TViewTreeEvents::DoGetImageIndex(PViewNode node, TVTImageKind kind, TColumnIndex column, bool& ghosted,
                                     TImageList*& images) {
  int index = -1;
  // ghosted is reset on each call, and the index stays -1 (no image) unless a handler sets one.
  ghosted = false;
  // OnGetImageIndexEx takes precedence over OnGetImageIndex; a nil list from it keeps the list
  // that was passed in.
  if (OnGetImageIndexEx) {
    TImageList* own = nullptr;
    OnGetImageIndexEx(this, node, kind, column, ghosted, index, own);
    if (own != nullptr) images = own;
  } else if (OnGetImageIndex) {
    OnGetImageIndex(this, node, kind, column, ghosted, index);
  }
  return index;
}

int TViewTreeEvents::DoIncrementalSearch(PViewNode node, const std::u16string& text) {
  int result = 0;
  if (OnIncrementalSearch) OnIncrementalSearch(this, node, text, result);
  return result;
}

bool TViewTreeEvents::DoDragAllowed(PViewNode node, TColumnIndex column) {
  bool allowed = false;
  if (OnDragAllowed) OnDragAllowed(this, node, column, allowed);
  return allowed;
}

TPopupMenu* TViewTreeEvents::DoGetPopupMenu(PViewNode node, TColumnIndex column, const POINT& position) {
  TPopupMenu* menu = nullptr;
  if (!OnGetPopupMenu) return nullptr;
  // Without a real node, the handler is asked once with nil and column -1, and its askParent
  // answer is ignored.
  if (node == nullptr || node == root_) {
    bool askParent = true;
    OnGetPopupMenu(this, nullptr, NoColumn, position, askParent, menu);
    return menu;
  }
  // Walks up from the node while no menu is given and the handler leaves askParent true, and stops
  // on reaching the root.
  for (bool askParent = true; node != root_ && menu == nullptr && askParent; node = node->Parent) {
    OnGetPopupMenu(this, node, column, position, askParent, menu);
  }
  return menu;
}

int TViewTreeEvents::DoGetHelpContext(PViewNode node) {
  int helpContext = 0;
  if (!OnGetHelpContext) return 0;
  // For example, a node answering 0 whose parent answers 5 yields 5; if every node answers 0 up to
  // the root, the result is 0.
  for (; node != nullptr && node != root_ && helpContext == 0; node = node->Parent) {
    OnGetHelpContext(this, node, 0, helpContext);
  }
  return helpContext;
}

IVTEditLinkPtr TViewTreeEvents::DoCreateEditor(PViewNode node, TColumnIndex column) {
  IVTEditLinkPtr link;
  if (!OnCreateEditor) return link;
  OnCreateEditor(this, node, column, link);
  // A bound handler that leaves the link empty causes an error to be shown, and the empty link is
  // still returned.
  if (!link) ShowError(u"Edit link must not be nil.", 2000);
  return link;
}
