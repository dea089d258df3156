/*
 * Lets the tree take part in the system's drag and drop and in the class library's own drags. The
 * drag manager stands between the system and the tree: its IDropTarget calls go to the tree's
 * DragEnter, DragOver, DragLeave and DragDrop, keeping the incoming data object and the source
 * tree meanwhile. Its IDropSource side decides when the tree's own drag loop continues, drops or
 * cancels. CM_DRAG messages run through ClassLibraryDrag into the same DragOver and DoDragDrop.
 * Both paths share dropTargetNode_, LastDropMode and the expand timer, which DragEnter or DragOver
 * set and DragLeave, DragDrop or the end of a class-library drag clear.
 */
#include "controls/vtree/vt_dragdrop.h"

#include <algorithm>

#include "platform/base/scope_exit.h"
#include "platform/win/message_queue.h"

using platform::com::ComPtr;

// --- the drag manager ---

ComPtr<IDataObject> TVTDragManager::DataObject() {
  // While a drag is over the tree the incoming data object is returned; otherwise each call asks
  // the tree for a new non-clipboard data object, and a manager whose tree is gone returns null.
  if (dataObject_ || owner_ == nullptr) return dataObject_;
  return owner_->CreateDataObject(false);
}

HRESULT TVTDragManager::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // Escape or both buttons held cancels, one button held continues, none held drops. Example: the
  // left button released with the right never down leaves neither bit set, so DRAGDROP_S_DROP.
  const bool left = (keyState & MK_LBUTTON) != 0, right = (keyState & MK_RBUTTON) != 0;
  if (escapePressed || (left && right)) return DRAGDROP_S_CANCEL;
  return left || right ? S_OK : DRAGDROP_S_DROP;
}

// System cursors are used; the tree draws its own drag image.
HRESULT TVTDragManager::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

HRESULT TVTDragManager::DragEnter(IDataObject* data, DWORD keyState, POINT point, DROPEFFECT* effect) {
  if (owner_ == nullptr || effect == nullptr) return E_UNEXPECTED;
  dataObject_ = ComPtr<IDataObject>(data);
  // Non-null only when the data object leads to a tree of this process that is a
  // TViewTreeDragDrop; a drag from elsewhere has no source, so SuggestDropEffect treats it as
  // foreign.
  dragSource_ = dynamic_cast<TViewTreeDragDrop*>(TViewTreeStreams::GetTreeFromDataObject(data));
  return owner_->DragEnter(keyState, point, *effect);
}

HRESULT TVTDragManager::DragOver(DWORD keyState, POINT point, DROPEFFECT* effect) {
  if (owner_ == nullptr || effect == nullptr) return E_UNEXPECTED;
  // Every system move is reported as dsDragMove, with the source found at enter.
  return owner_->DragOver(dragSource_, keyState, dsDragMove, point, *effect);
}

HRESULT TVTDragManager::DragLeave() {
  if (owner_ != nullptr) owner_->DragLeave();
  dragSource_ = nullptr;
  // Clearing the data object ends IsDropTarget.
  dataObject_.Reset();
  return S_OK;
}

HRESULT TVTDragManager::Drop(IDataObject* data, DWORD keyState, POINT point, DROPEFFECT* effect) {
  HRESULT result = E_UNEXPECTED;
  // The drop uses the data object passed here, not the one kept since DragEnter; both are cleared
  // afterwards even when the tree is gone.
  if (owner_ != nullptr && effect != nullptr) result = owner_->DragDrop(data, keyState, point, *effect);
  dragSource_ = nullptr;
  dataObject_.Reset();
  return result;
}

// --- the tree ---

TViewTreeDragDrop::~TViewTreeDragDrop() {
  // Only a manager the tree made itself is told; one from OnCreateDragManager is not.
  if (ownManager_ != nullptr) ownManager_->OwnerGone();
}

ComPtr<IVTDragManager> TViewTreeDragDrop::DoCreateDragManager() {
  ComPtr<IVTDragManager> manager;
  if (OnCreateDragManager) OnCreateDragManager(this, manager);
  return manager;
}

ComPtr<IVTDragManager> TViewTreeDragDrop::DragManager() {
  if (dragManager_) return dragManager_;
  // The manager is created once per tree and kept; when the handler leaves it null the tree makes
  // its own.
  dragManager_ = DoCreateDragManager();
  if (!dragManager_) {
    auto own = platform::com::MakeComObject<TVTDragManager>(*this);
    // ownManager_ is a plain pointer kept only to cut the manager's link in the destructor;
    // dragManager_ holds the reference.
    ownManager_ = own.get();
    dragManager_ = ComPtr<IVTDragManager>(own.get());
  }
  return dragManager_;
}

void TViewTreeDragDrop::RegisterAsDropTarget() {
  // A manager without IDropTarget leaves the window unregistered.
  if (auto target = DragManager().As<IDropTarget>()) RegisterDragDrop(Handle(), target.get());
}

void TViewTreeDragDrop::CreateWnd() {
  TViewTreeMessages::CreateWnd();
  // Registration needs the handle, so it follows the base creation.
  if ((TreeOptions().MiscOptions() & toAcceptOLEDrop) != 0) RegisterAsDropTarget();
}

void TViewTreeDragDrop::AcceptOLEDropChanged() {
  // Without a window there is nothing to register now; CreateWnd does it later.
  if (!HandleAllocated()) return;
  if ((TreeOptions().MiscOptions() & toAcceptOLEDrop) != 0) {
    RegisterAsDropTarget();
  } else {
    RevokeDragDrop(Handle());
  }
}

void TViewTreeDragDrop::DestroyWnd() {
  // Revoked before the base destroys the handle it was registered on.
  if (HandleAllocated()) RevokeDragDrop(Handle());
  TViewTreeMessages::DestroyWnd();
}

void TViewTreeDragDrop::WndProc(TMessage& message) {
  if (message.Msg == WM_TIMER && message.WParam == ExpandTimer) {
    // The expand timer is consumed here and never reaches the base.
    DoDragExpand();
    return;
  }
  // A dock drag is the class library's own.
  if (message.Msg == CM_DRAG && message.LParam != 0 &&
      !reinterpret_cast<const TDragRec*>(message.LParam)->Docking) {
    ClassLibraryDrag(message);
    return;
  }
  TViewTreeMessages::WndProc(message);
}

void TViewTreeDragDrop::ClassLibraryDrag(TMessage& message) {
  const auto& rec = *reinterpret_cast<const TDragRec*>(message.LParam);
  const auto kind = static_cast<TDragMessage>(message.WParam);
  switch (kind) {
    case dmFindTarget:
      if (InState(tsVCLDragPending))
        DoStateChange(tsVCLDragging, tsClearPending | tsEditPending | tsVCLDragPending);
      [[fallthrough]];
    case dmDragCancel:
      // The class library answers the target and tells the source of a cancel.
      TViewTreeMessages::WndProc(message);
      return;
    case dmDragEnter:
      DoStateChange(tsVCLDragging);
      break;
    case dmDragMove: {
      // The class library gives screen positions; auto-scroll takes client ones.
      const POINT client = ToClient(rec.Pos);
      DoAutoScroll(client.x, client.y);
      break;
    }
    default:
      break;
  }
  // The modifier keys only: the tree's own state tells the buttons.
  const DWORD keyState = platform::com::CurrentKeyState() & (MK_SHIFT | MK_CONTROL);
  // The owner's own drag object stands for itself; otherwise the dragged control does.
  TObject* source = InState(tsUserDragObject) ? rec.Source : rec.Source->SourceObject();
  if (kind == dmDragDrop) {
    DWORD effect = classLibraryEffect_;
    DoDragDrop(source, nullptr, {}, ShiftOf(keyState), ToClient(rec.Pos), effect, LastDropMode);
  } else {
    const TDragState state = kind == dmDragEnter   ? dsDragEnter
                             : kind == dmDragLeave ? dsDragLeave
                                                   : dsDragMove;
    // A class-library drag brings no allowed effects, so copy and move are offered.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    DragOver(source, keyState, state, rec.Pos, effect);
    // The scroll bit is kept out of the remembered effect; a non-zero Result tells the class
    // library the tree accepts.
    classLibraryEffect_ = effect & ~DROPEFFECT_SCROLL;
    message.Result = classLibraryEffect_ != DROPEFFECT_NONE ? 1 : 0;
  }
  // Leave and drop both end the tree's part: target, timers and drag states are cleared.
  if (kind == dmDragLeave || kind == dmDragDrop) {
    ForgetDropTarget();
    StopTimer(ExpandTimer);
    StopTimer(ScrollTimer);
    DoStateChange(0, tsVCLDragging | tsScrolling | tsScrollPending);
  }
}

// Keys give Shift, Control and Alt; the buttons come from the tree's own mouse state, as the key
// state's button bits are not read.
TShiftState TViewTreeDragDrop::ShiftOf(DWORD keyState) const {
  TShiftState shift = 0;
  if (keyState & MK_SHIFT) shift |= ssShift;
  if (keyState & MK_CONTROL) shift |= ssCtrl;
  if (keyState & MK_ALT) shift |= ssAlt;
  if (InState(tsLeftButtonDown)) shift |= ssLeft;
  if (InState(tsMiddleButtonDown)) shift |= ssMiddle;
  if (InState(tsRightButtonDown)) shift |= ssRight;
  return shift;
}

POINT TViewTreeDragDrop::ToClient(POINT screen) {
  // Without a handle the point is returned unconverted.
  if (HandleAllocated()) ScreenToClient(Handle(), &screen);
  return screen;
}

PViewNode TViewTreeDragDrop::DropTargetAt(POINT client, bool dropMarks, TVTDropMode& mode) {
  THitInfo hit;
  GetHitTestInfoAt(client.x, client.y, true, hit);
  const THitPositions onContent = hiOnItemLabel | hiOnNormalIcon | hiOnStateIcon;
  // In report mode only the label or an icon in the main column counts as the node; anywhere else
  // in the row is nowhere.
  if (hit.HitNode != nullptr && (TreeOptions().MiscOptions() & toReportMode) != 0 &&
      ((hit.HitPositions & onContent) == 0 || hit.HitColumn != Header().MainColumn())) {
    hit.HitNode = nullptr;
  }
  if (hit.HitNode == nullptr) {
    mode = dmNowhere;
  } else if ((hit.HitPositions & onContent) == 0 && dropMarks) {
    const RECT r = GetDisplayRect(hit.HitNode, NoColumn, false);
    mode = client.y < (r.top + r.bottom) / 2 ? dmAbove : dmBelow;
  } else {
    // On the content, or without drop marks, any hit is on the node.
    mode = dmOnNode;
  }
  return hit.HitNode;
}

DWORD TViewTreeDragDrop::SuggestDropEffect(TObject* source, TShiftState shift, POINT, DWORD allowedEffects) {
  // When no rule below decides, the allowed mask comes back unchanged, possibly with several bits.
  DWORD effect = allowedEffects;
  // Default: a drop from another source copies, one from this tree moves, each only if allowed.
  if (source != this) {
    if (allowedEffects & DROPEFFECT_COPY) effect = DROPEFFECT_COPY;
  } else if (allowedEffects & DROPEFFECT_MOVE) {
    effect = DROPEFFECT_MOVE;
  }
  // Modifiers override the default: Ctrl copies, Shift moves, Ctrl+Shift or Alt links. Example:
  // copy and move allowed, a drag within the tree with Ctrl gives DROPEFFECT_COPY.
  const bool ctrl = (shift & ssCtrl) != 0, shiftKey = (shift & ssShift) != 0, alt = (shift & ssAlt) != 0;
  if (ctrl && !shiftKey) {
    if (allowedEffects & DROPEFFECT_COPY) effect = DROPEFFECT_COPY;
  } else if (shiftKey && !ctrl) {
    if (allowedEffects & DROPEFFECT_MOVE) effect = DROPEFFECT_MOVE;
  } else if ((ctrl && shiftKey) || alt) {
    if (allowedEffects & DROPEFFECT_LINK) effect = DROPEFFECT_LINK;
  }
  return effect;
}

bool TViewTreeDragDrop::DoDragOver(TObject* source, TShiftState shift, TDragState state, POINT pt,
                                   TVTDropMode mode, DWORD& effect) {
  // Without an OnDragOver handler every drag is refused.
  bool accept = false;
  if (OnDragOver) OnDragOver(this, source, shift, state, pt, mode, effect, accept);
  return accept;
}

void TViewTreeDragDrop::DoDragDrop(TObject* source, IDataObject* dataObject, const std::vector<WORD>& formats,
                                   TShiftState shift, POINT pt, DWORD& effect, TVTDropMode mode) {
  if (OnDragDrop) OnDragDrop(this, source, dataObject, formats, shift, pt, effect, mode);
}

HRESULT TViewTreeDragDrop::DragEnter(DWORD keyState, POINT pt, DWORD& effect) {
  const TShiftState shift = ShiftOf(keyState);
  const POINT client = ToClient(pt);
  TObject* source = dragManager_ ? dragManager_->DragSource() : nullptr;
  effect = SuggestDropEffect(source, shift, client, effect);
  // A refused drag sets no drop target, so nothing is marked.
  if (!DoDragOver(source, shift, dsDragEnter, client, LastDropMode, effect)) {
    effect = DROPEFFECT_NONE;
    return S_OK;
  }
  TVTDropMode mode = dmNowhere;
  // Drop marks are always on here, unlike DragOver, which follows toShowDropmark.
  dropTargetNode_ = DropTargetAt(client, true, mode);
  LastDropMode = mode;
  if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
  return S_OK;
}

bool TViewTreeDragDrop::ScrollOneStep(POINT client) {
  const TScrollDirections directions = AutoScrollDirections(client.x, client.y);
  if (directions == 0) return false;
  const RECT area = TreeClientRect();
  // The vertical step never exceeds the client height. Example: increment 20 in a client area 15
  // high gives 15.
  const int vertical = std::min<int>(ScrollBarOptions().VerticalIncrement(), area.bottom - area.top);
  const int horizontal = ScrollBarOptions().HorizontalIncrement();
  int dx = 0, dy = 0;
  // Scrolling up raises the offset so the content moves down; right-to-left reading mirrors the
  // horizontal step.
  if (directions & sdUp) dy = vertical;
  if (directions & sdDown) dy = -vertical;
  if (directions & sdLeft) dx = horizontal;
  if (directions & sdRight) dx = -horizontal;
  if (UseRightToLeftReading()) dx = -dx;
  return DoSetOffsetXY(POINT{offsetX_ + dx, offsetY_ + dy}, DefaultScrollUpdateFlags);
}

HRESULT TViewTreeDragDrop::DragOver(TObject* source, DWORD keyState, TDragState dragState, POINT pt,
                                    DWORD& effect) {
  // Whichever tree is the source moves its own drag image, this one included.
  if (auto* tree = dynamic_cast<TViewTreeDragDrop*>(source)) tree->DragImage().DragTo(pt);
  const POINT client = ToClient(pt);
  const bool scrolled = ScrollOneStep(client);
  const TShiftState shift = ShiftOf(keyState);
  const bool dropMarks = (TreeOptions().PaintOptions() & toShowDropmark) != 0;
  TVTDropMode mode = dmNowhere;
  PViewNode node = DropTargetAt(client, dropMarks, mode);
  if (node != dropTargetNode_) {
    // A new target: the wait for expanding it starts over.
    StopTimer(ExpandTimer);
    if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
    dropTargetNode_ = node;
    LastDropMode = mode;
    if (node != nullptr) {
      InvalidateNode(node);
      // With no focused column the main column is taken.
      if (focusedColumn_ == NoColumn) focusedColumn_ = Header().MainColumn();
      // The expand timer starts only for a node with children, with toAutoDropExpand and a window.
      if ((TreeOptions().AutoOptions() & toAutoDropExpand) != 0 && node->Has(vsHasChildren) &&
          HandleAllocated()) {
        SetTimer(Handle(), ExpandTimer, AutoExpandDelay(), nullptr);
      }
    }
  } else if (mode != LastDropMode) {
    LastDropMode = mode;
    if (node != nullptr) InvalidateNode(node);
  }
  effect = SuggestDropEffect(source, shift, client, effect);
  if (!DoDragOver(source, shift, dragState, client, LastDropMode, effect)) effect = DROPEFFECT_NONE;
  // The scroll bit is added even to a refused effect.
  if (scrolled) effect |= DROPEFFECT_SCROLL;
  return S_OK;
}

void TViewTreeDragDrop::ForgetDropTarget() {
  if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
  dropTargetNode_ = nullptr;
}

void TViewTreeDragDrop::DragLeave() {
  StopTimer(ExpandTimer);
  ForgetDropTarget();
  if (HandleAllocated()) UpdateWindow(Handle());
  DWORD effect = DROPEFFECT_NONE;
  TObject* source = dragManager_ ? dragManager_->DragSource() : nullptr;
  // The handler hears the leave with no keys, a zero point and the last mode; its answer is
  // ignored.
  DoDragOver(source, 0, dsDragLeave, POINT{0, 0}, LastDropMode, effect);
}

HRESULT TViewTreeDragDrop::DragDrop(IDataObject* dataObject, DWORD keyState, POINT pt, DWORD& effect) {
  StopTimer(ExpandTimer);
  StopTimer(ScrollTimer);
  TObject* source = dragManager_ ? dragManager_->DragSource() : nullptr;
  // A final DragOver at the drop point decides the effect; only a non-zero effect without the
  // scroll bit goes on to OnDragDrop.
  HRESULT result = DragOver(source, keyState, dsDragMove, pt, effect);
  if (SUCCEEDED(result) && (effect & ~DROPEFFECT_SCROLL) != DROPEFFECT_NONE) {
    std::vector<WORD> formats;
    for (const FORMATETC& format : platform::com::OfferedFormats(dataObject))
      formats.push_back(format.cfFormat);
    effect &= ~DROPEFFECT_SCROLL;
    DoDragDrop(source, dataObject, formats, ShiftOf(keyState), ToClient(pt), effect, LastDropMode);
  } else {
    // A refused drop reports E_FAIL to the system.
    result = E_FAIL;
  }
  // The target mark goes in both cases.
  ForgetDropTarget();
  return result;
}

void TViewTreeDragDrop::DoDragExpand() {
  // One-shot: the timer is stopped before expanding.
  StopTimer(ExpandTimer);
  PViewNode node = dropTargetNode_;
  // Only a collapsed node with children opens, and it is the target current when the timer fires.
  if (node == nullptr || !node->Has(vsHasChildren) || node->Has(vsExpanded)) return;
  ToggleNode(node);
  if (HandleAllocated()) UpdateWindow(Handle());
}

void TViewTreeDragDrop::DoNodeMoved(PViewNode node) {
  // A node the drop moved is the drop's now, not the drag's to delete.
  if (!dragSelection_.empty()) std::erase(dragSelection_, node);
  TViewTreeMessages::DoNodeMoved(node);
}

void TViewTreeDragDrop::PrepareDragImage(POINT hotSpot) {
  if (!CanShowDragImage()) return;
  const int width = DragWidth(), height = DragHeight();
  // The area around the hot spot in content coordinates; what lies before the
  // content's start is cut off and the painting moves by as much.
  const POINT content{hotSpot.x + EffectiveOffsetX(), hotSpot.y - OffsetY()};
  // Example: a 200 by 40 image around hot spot (30, 100) with no offsets gives area left -70, top
  // 80; target.x becomes 70, so the bitmap's first 70 columns stay background and the area starts
  // at content x 0.
  RECT area{content.x - width / 2, content.y - height / 2, content.x - width / 2 + width,
            content.y - height / 2 + height};
  // corner is the image's top-left in client coordinates, taken before the cut.
  POINT corner{area.left - EffectiveOffsetX(), area.top + OffsetY()};
  const POINT target{std::max<LONG>(-area.left, 0), std::max<LONG>(-area.top, 0)};
  area.left += target.x;
  area.top += target.y;
  TBitmap image;
  image.SetPixelFormat(TPixelFormat::pf32bit);
  image.SetSize(width, height);
  // The background is the tree's colour, which SetColorKey makes transparent.
  HBRUSH back = CreateSolidBrush(ColorToRGB(Color()));
  const RECT all{0, 0, width, height};
  FillRect(image.Canvas().Handle(), &all, back);
  DeleteObject(back);
  // Only selected nodes are painted.
  TVTPaintOptions8 options = poDrawSelection | poSelectedOnly;
  if (DragImageKind() == diMainColumnOnly) options |= poMainOnly;
  PaintTree(image.Canvas(), area, target, options);
  ClientToScreen(Handle(), &corner);
  ClientToScreen(Handle(), &hotSpot);
  dragImage_.SetColorKey(Color());
  dragImage_.PrepareDrag(image, corner, hotSpot);
}

void TViewTreeDragDrop::DoDragging(POINT p) {
  // Editing and the hot mark end before the drag starts.
  CancelEditNode();
  if (currentHotNode_ != nullptr) {
    InvalidateNode(currentHotNode_);
    currentHotNode_ = nullptr;
  }
  // A focused node that is not selected is added, so it is dragged too.
  if (focusedNode_ != nullptr && !focusedNode_->Has(vsSelected)) {
    AddToSelection(focusedNode_);
    InvalidateNode(focusedNode_);
  }
  if (HandleAllocated()) UpdateWindow(Handle());
  // A selected descendant travels with its selected ancestor, not on its own.
  dragSelection_ = GetSortedSelection(true);
  // Pending states clear once the drag runs.
  DoStateChange(tsOLEDragging, tsClearPending | tsOLEDragPending);
  TDragObject* noDragObject = nullptr;
  DoStartDrag(noDragObject);
  LastDropMode = dmOnNode;
  DWORD allowed = 0;
  if (DragOperations() & doCopy) allowed |= DROPEFFECT_COPY;
  if (DragOperations() & doMove) allowed |= DROPEFFECT_MOVE;
  if (DragOperations() & doLink) allowed |= DROPEFFECT_LINK;
  // With no operation configured, all three are allowed.
  if (allowed == 0) allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

  PrepareDragImage(p);
  ComPtr<IVTDragManager> manager = DragManager();
  ComPtr<IDataObject> data = manager->DataObject();
  ComPtr<IDropSource> dropSource = manager.As<IDropSource>();
  DWORD effect = DROPEFFECT_NONE;
  // Blocks until the drop or cancel; without a data object or drop source no drag runs and the
  // effect stays none.
  if (data && dropSource) ::DoDragDrop(data.get(), dropSource.get(), allowed, &effect);

  POINT cursor{};
  GetCursorPos(&cursor);
  cursor = ToClient(cursor);
  // DoEndDrag also sends the held button's release to the tree.
  DoEndDrag(this, cursor.x, cursor.y);
  dragImage_.EndDrag();
  // Only a pure move deletes, and only with toAutoDeleteMovedNodes.
  if (effect == DROPEFFECT_MOVE && (TreeOptions().AutoOptions() & toAutoDeleteMovedNodes) != 0) {
    BeginUpdate();
    {
      // EndUpdate runs even if a deletion throws.
      const platform::ScopeExit endUpdate([this] { EndUpdate(); });
      // A dragged node that the drop moved away or freed has left the list already.
      while (!dragSelection_.empty()) {
        PViewNode node = dragSelection_.back();
        dragSelection_.pop_back();
        DeleteNode(node);
      }
    }
  }
  DoStateChange(0, tsOLEDragging);
  // The list is emptied in every case, also when nothing was deleted.
  dragSelection_.clear();
}

void TViewTreeDragDrop::DoStartDrag(TDragObject*& dragObject) {
  TViewTreeMessages::DoStartDrag(dragObject);
  // Marks an owner-supplied drag object; ClassLibraryDrag then passes it as the source itself.
  if (dragObject != nullptr) DoStateChange(tsUserDragObject);
}

UINT TViewTreeDragDrop::HeldButtonRelease() const {
  // Right wins over middle, middle over left; with no button known the left release is sent.
  return InState(tsRightButtonDown)    ? WM_RBUTTONUP
         : InState(tsMiddleButtonDown) ? WM_MBUTTONUP
                                       : WM_LBUTTONUP;
}

// The end of a drag forgets which button was down: it is read first, so that the
// release of a right button (which the drag's mouse tracking took) still reaches the
// tree as a right-button release and asks for the context menu.
void TViewTreeDragDrop::DoEndDrag(TObject* target, int x, int y) {
  const UINT release = HeldButtonRelease();
  TViewTreeMessages::DoEndDrag(target, x, y);
  DragFinished(release);
}

void TViewTreeDragDrop::DragCanceled() {
  const UINT release = HeldButtonRelease();
  // A cancel keeps the same order as DoEndDrag: the button is read before the base forgets it.
  TViewTreeMessages::DragCanceled();
  DragFinished(release);
}

void TViewTreeDragDrop::DragFinished(UINT release) {
  // The class-library and user drag states clear even without a window.
  DoStateChange(0, tsUserDragObject | tsVCLDragging | tsVCLDragPending);
  if (!HandleAllocated()) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  cursor = ToClient(cursor);
  // The release is sent synchronously at the cursor's client position; MAKELPARAM keeps only the
  // low 16 bits of each coordinate.
  SendMessageW(Handle(), release, 0, MAKELPARAM(cursor.x, cursor.y));
}

void TViewTreeDragDrop::ClearEvents() {
  // After the base's events, the three drag events are unbound too.
  TViewTreeMessages::ClearEvents();
  OnDragOver = nullptr;
  OnDragDrop = nullptr;
  OnCreateDragManager = nullptr;
}
