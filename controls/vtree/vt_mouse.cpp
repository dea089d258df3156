/*
 * Turns mouse input, its timers and typed search characters into the tree's focus, selection,
 * check-box, editing, drag and scrolling behaviour. A gesture is carried through state flags:
 * HandleMouseDown sets pending states such as tsClearPending, tsEditPending, tsDrawSelPending and
 * tsMouseCheckPending, MouseMove grows a rubber band or starts a drag once the pointer passes the
 * drag threshold, and HandleMouseUp settles whatever is still pending. Auto-scroll and wheel
 * panning share ScrollTimer and scrollDirections_, and DoTimerScroll applies a step on each tick.
 * Scrolling and column resizing move the running editor through UpdateEditBounds and recompute the
 * hot node, and typed characters drive incremental search, restarted by SearchTimer.
 */
#include "controls/vtree/vt_mouse.h"

#include <algorithm>
#include <cstdlib>

#include "controls/vtree/view_trees.h"
#include "platform/base/text.h"
#include "platform/classlib/forms.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/regions.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/cursors.h"
#include "platform/win/input.h"
#include "platform/win/message_box.h"

namespace {

// Client pixels around the panning start point in which the pointer scrolls nothing; direction,
// timer step and panning cursor all measure from its edge.
constexpr int PanningDeadZone = 8;
// The class is registered on first use and registered again when the name is held by a different
// window procedure.
constexpr const char16_t* PanningWindowClass = u"VTPanningWindow";

// The panning window's messages go to the tree that owns it.
LRESULT PanningWindowRoute(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The tree is found through the panning window's owner, which is the tree's handle passed to
  // CreateWindowExW.
  auto* tree = dynamic_cast<TViewTreeMouse*>(TWinControl::FindControl(GetWindow(window, GW_OWNER)));
  // Until its creation returns, the window is not yet the tree's.
  if (tree == nullptr || tree->PanningWindow() != window)
    return DefWindowProcW(window, message, wParam, lParam);
  // Wrapped so that PanningWindowProc fills Result as any other handler would.
  TMessage routed{message, wParam, lParam, 0};
  tree->PanningWindowProc(routed);
  return routed.Result;
}

// Half-open as Win32 rectangles are: a point on the right or bottom edge is outside.
bool PointInside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The rubber band keeps its anchor in left/top and the moving corner in right/bottom, so either
// may be the smaller value; {50,40,10,20} becomes {10,20,50,40}.
RECT Normalized(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

// Closed ranges: touching ends count, so 0..9 and 9..20 overlap.
bool Overlaps(int low1, int high1, int low2, int high2) { return low1 <= high2 && low2 <= high1; }

}  // namespace

// The mouse key flags carry no Alt bit, so Alt is read from the keyboard state, where a negative
// value means the key is down.
TShiftState MouseShiftState(WPARAM keys) {
  TShiftState shift = 0;
  if ((keys & MK_SHIFT) != 0) shift |= ssShift;
  if ((keys & MK_CONTROL) != 0) shift |= ssCtrl;
  if ((keys & MK_LBUTTON) != 0) shift |= ssLeft;
  if ((keys & MK_RBUTTON) != 0) shift |= ssRight;
  if ((keys & MK_MBUTTON) != 0) shift |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

// --- focus and selection by click ---

void TViewTreeMouse::SetFocusedNode(PViewNode node) {
  // Comparing before and after makes DoFocusChange fire only when focus really moved, not when
  // DoFocusNode was refused or the node was already focused.
  const PViewNode old = focusedNode_;
  DoFocusNode(node, true);
  if (focusedNode_ != old) DoFocusChange(focusedNode_, focusedColumn_);
}

// Moves focus to another column of the same node; DoFocusChanging may refuse, and an edit in
// progress is cancelled before the column changes.
void TViewTreeMouse::SetFocusedColumn(TColumnIndex value) {
  if (value == focusedColumn_) return;
  if (!DoFocusChanging(focusedNode_, focusedNode_, focusedColumn_, value)) return;
  CancelEditNode();
  focusedColumn_ = value;
  if (focusedNode_ != nullptr) InvalidateNode(focusedNode_);
  DoFocusChange(focusedNode_, focusedColumn_);
}

// Applies a multi-selection click by its modifiers: none selects the node and sets it as range
// anchor, Shift selects from the anchor to the node, Ctrl toggles the node, and Ctrl+Shift extends
// from the anchor.
void TViewTreeMouse::ApplyClickSelection(PViewNode lastFocused, PViewNode newNode, TShiftState shift,
                                         bool dragPending) {
  (void)lastFocused;
  const bool ctrl = (shift & ssCtrl) != 0, withShift = (shift & ssShift) != 0;
  if (!ctrl && !withShift) {
    if (!newNode->Has(vsSelected)) {
      AddToSelection(newNode);
      InvalidateNode(newNode);
    }
    rangeAnchor_ = newNode;
  } else if (withShift && !ctrl) {
    // Without an anchor a Shift range starts from the first child of the root.
    if (rangeAnchor_ == nullptr) rangeAnchor_ = root_->FirstChild;
    SelectNodes(rangeAnchor_, newNode, false);
    InvalidateTree();
  } else if (ctrl && !withShift) {
    // With toSiblingSelectConstraint set, a Ctrl click leaves the anchor where it was.
    if ((TreeOptions().SelectionOptions() & toSiblingSelectConstraint) == 0) rangeAnchor_ = newNode;
    // When a drag may follow, the toggle is only flagged and HandleMouseUp applies it, so a Ctrl
    // drag of a selected node does not deselect it first.
    if (dragPending) {
      DoStateChange(tsToggleFocusedSelection);
    } else if (newNode->Has(vsSelected)) {
      RemoveFromSelection(newNode);
    } else {
      AddToSelection(newNode);
    }
  } else {
    SelectNodes(rangeAnchor_, newNode, true);
    InvalidateTree();
  }
}

// Moves focus and returns whether it ended on the requested node; ask false skips the
// DoFocusChanging query for callers that asked already. A running edit that refuses to end keeps
// the old focus.
bool TViewTreeMouse::DoFocusNode(PViewNode node, bool ask) {
  if (InState(tsEditing) && !DoEndEdit()) return false;
  // The root is never focused: asking for it clears the focus.
  if (node == root_) node = nullptr;
  const TVTAutoOptions autoOptions = TreeOptions().AutoOptions();
  if (node != focusedNode_) {
    if (ask && !DoFocusChanging(focusedNode_, node, focusedColumn_, focusedColumn_)) return false;
    const PViewNode old = focusedNode_;
    // With toAutoExpand, moving focus to a sibling collapses the old node when it is expanded;
    // ToggleNode takes care of repainting it.
    if ((autoOptions & toAutoExpand) != 0 && old != nullptr && node != nullptr &&
        old->Parent == node->Parent && old->Has(vsExpanded)) {
      ToggleNode(old);
    } else if (old != nullptr) {
      InvalidateNode(old);
    }
    focusedNode_ = node;
  }
  // With no focused node there is nothing to repaint or scroll to.
  if (focusedNode_ == nullptr) return node == nullptr;
  // A focused column that no longer exists is reset to the first one.
  if (Header().UseColumns() && !Header().Columns().IsValidColumn(focusedColumn_)) focusedColumn_ = 0;
  if ((autoOptions & toAutoExpand) != 0 && focusedNode_->Has(vsHasChildren) &&
      !focusedNode_->Has(vsExpanded)) {
    ToggleNode(focusedNode_);
  }
  InvalidateNode(focusedNode_);
  // While updates are held (updateCount_ non-zero) the tree does not scroll.
  if (updateCount_ == 0) {
    const bool buttonDown = InState(tsLeftButtonDown | tsRightButtonDown | tsMiddleButtonDown);
    // No centring while a button is down, so the node just clicked does not jump away from the
    // pointer.
    const bool center = (TreeOptions().SelectionOptions() & toCenterScrollIntoView) != 0 && !buttonDown;
    ScrollIntoView(focusedNode_, center, (autoOptions & toDisableAutoscrollOnFocus) == 0);
  }
  // Compared again because the handlers and ToggleNode calls above run outside code that may move
  // the focus.
  return focusedNode_ == node;
}

// --- editing ---

bool TViewTreeMouse::EditNode(PViewNode node, TColumnIndex column) {
  // A running edit counts as success; no second editor is started.
  if (InState(tsEditing)) return true;
  if (IsReadOnly() || node == nullptr || node == root_) return false;
  // The focused node is edited as it stands; any other one must take the focus first.
  if (node != focusedNode_) SetFocusedNode(node);
  // Nothing starts when the focus change was refused or CanEdit says no.
  if (focusedNode_ != node || !CanEdit(node, column)) return false;
  editColumn_ = column;
  EnsureInitialized(node);
  DoEdit();
  return InState(tsEditing);
}

// Starts the editor for the focused node in editColumn_; the hint is cancelled and the scroll and
// edit timers stopped so none of them fires into the edit, and the pending edit is consumed.
void TViewTreeMouse::DoEdit() {
  if (Application != nullptr) Application->CancelHint();
  StopTimer(ScrollTimer);
  StopTimer(EditTimer);
  DoStateChange(0, tsEditPending);
  // An editor already linked is left alone.
  if (focusedNode_ == nullptr || focusedNode_->Has(vsDisabled) || IsReadOnly() || editLink_) return;
  // Held here until the start is over, so that an editor that ends itself while it
  // begins (a lost focus) is never used after the tree let it go.
  const IVTEditLinkPtr link = DoCreateEditor(focusedNode_, editColumn_);
  if (!link) return;
  editLink_ = link;
  editNode_ = focusedNode_;
  // Entering edit mode drops every pending mouse gesture, so a later mouse up toggles, clears,
  // drags or scrolls nothing.
  DoStateChange(tsEditing, tsToggleFocusedSelection | tsClearPending | tsDrawSelPending | tsDrawSelecting |
                               tsMouseCheckPending | tsOLEDragging | tsOLEDragPending | tsScrolling |
                               tsScrollPending);
  ScrollIntoView(focusedNode_, (TreeOptions().SelectionOptions() & toCenterScrollIntoView) != 0,
                 (TreeOptions().AutoOptions() & toDisableAutoscrollOnEdit) == 0);
  // The editor is handed the full tree type; dynamic_cast gives null when this object is not one.
  auto* tree = dynamic_cast<TBaseViewTree*>(this);
  if (link->PrepareEdit(tree, focusedNode_, editColumn_)) {
    UpdateEditBounds();
    InvalidateNode(focusedNode_);
    // BeginEdit runs only if PrepareEdit succeeded and the tree is still editing after placing the
    // editor; a failed start leaves edit mode.
    if (InState(tsEditing) && !link->BeginEdit()) DoStateChange(0, tsEditing);
  } else {
    DoStateChange(0, tsEditing);
  }
  // If editing ended during the start, the link is dropped only when it is still the one made
  // here, since ending the edit may already have replaced or cleared editLink_.
  if (!InState(tsEditing) && editLink_ == link) {
    editLink_.Reset();
    editNode_ = nullptr;
  }
}

// Places the editor over the focused cell; called after scrolling and column resizing so the
// editor follows its cell.
void TViewTreeMouse::UpdateEditBounds() {
  if (!InState(tsEditing) || !editLink_ || focusedNode_ == nullptr) return;
  const bool multiline = focusedNode_->Has(vsMultiline);
  RECT r = GetDisplayRect(focusedNode_, editColumn_, !multiline, true);
  // With grid extensions the editor spans to the column edge away from its text: left-aligned text
  // runs to the column's right edge, any other alignment starts at its left edge. Right-to-left
  // columns swap left and right first; centred text takes the left edge.
  if ((TreeOptions().MiscOptions() & toGridExtensions) != 0) {
    TAlignment alignment = ColumnAlignment(editColumn_);
    if (ColumnReadsRightToLeft(editColumn_) && alignment != taCenter) {
      alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    }
    int left = 0, right = 0;
    Header().Columns().ColumnBounds(Header().UseColumns() ? editColumn_ : NoColumn, left, right);
    if (alignment == taLeftJustify) {
      r.right = right;
    } else {
      r.left = left;
    }
  }
  // With horizontal grid lines shown, the editor is one pixel shorter.
  if ((TreeOptions().PaintOptions() & toShowHorzGridLines) != 0) --r.bottom;
  // A local copy keeps the editor alive through SetBounds even if that call ends the edit and
  // resets editLink_.
  const IVTEditLinkPtr link = editLink_;
  link->SetBounds(r);
}

// Drops an edit still waiting for its timer and ends a running one; false when the running edit
// refuses to end, which makes mouse down and double click do nothing.
bool TViewTreeMouse::EndRunningEdit() {
  if (InState(tsEditPending)) {
    StopTimer(EditTimer);
    DoStateChange(0, tsEditPending);
  }
  return !InState(tsEditing) || DoEndEdit();
}

// --- dragging, focus and settings ---

bool TViewTreeMouse::BeyondDragThreshold(POINT from, int x, int y) const {
  // Either axis reaching the threshold counts: with threshold 4 from (10,10), (14,11) is beyond
  // and (13,13) is not.
  return std::abs(from.x - x) >= dragThreshold_ || std::abs(from.y - y) >= dragThreshold_;
}

// Dock and class-library drags go to the base class; the tree's own drag starts at once from the
// last click point, or is flagged pending until MouseMove sees the pointer pass the threshold.
void TViewTreeMouse::BeginDrag(bool immediate, int threshold) {
  // Docking moves the tree itself: the class library's dock drag.
  if (DragKind == dkDock) {
    TViewTreeHints::BeginDrag(immediate, threshold);
    return;
  }
  if (DragType() == dtVCL) {
    DoStateChange(tsVCLDragPending);
    TViewTreeHints::BeginDrag(immediate, threshold);
    return;
  }
  if (InState(tsOLEDragPending | tsOLEDragging)) return;
  // A negative threshold takes the system's drag threshold.
  dragThreshold_ = threshold >= 0 ? threshold : MouseDragThreshold();
  if (immediate) {
    DoDragging(lastClickPos_);
  } else {
    DoStateChange(tsOLEDragPending);
  }
}

// Clears the class-library drag and button states and stops auto-scroll before the base class
// finishes the drag.
void TViewTreeMouse::DoEndDrag(TObject* target, int x, int y) {
  DoStateChange(0, tsVCLDragPending | tsVCLDragging | tsUserDragObject | tsLeftButtonDown |
                       tsRightButtonDown | tsMiddleButtonDown);
  StopTimer(ScrollTimer);
  DoStateChange(0, tsScrolling | tsScrollPending);
  TViewTreeHints::DoEndDrag(target, x, y);
}

// Beyond the tree's own check, an enclosing form must be focusable and visible; at design time the
// form is not asked.
bool TViewTreeMouse::CanFocus() {
  if (!::CanFocus(this)) return false;
  if ((ComponentState() & csDesigning) != 0) return true;
  TControl* top = this;
  while (top->Parent() != nullptr) top = top->Parent();
  auto* form = dynamic_cast<TCustomForm*>(top);
  return form == nullptr || (::CanFocus(form) && form->Visible());
}

// Default answer: an empty rectangle and text, drawn in the tree's font.
void TViewTreeMouse::GetTextInfo(PViewNode, TColumnIndex, TFont& font, RECT& r, std::u16string& text) {
  r = RECT{};
  text.clear();
  font.Assign(&Font());
}

// Copies settings from another tree through its setters; any other source, or a read-only tree, is
// left to the base class.
void TViewTreeMouse::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TViewTreeMouse*>(source);
  if (other == nullptr || IsReadOnly()) {
    TViewTreeHints::Assign(source);
    return;
  }
  auto& from = const_cast<TViewTreeMouse&>(*other);
  SetAlign(from.Align());
  SetBorderStyle(from.BorderStyle());
  SetCheckImageKind(from.CheckImageKind());
  SetColor(from.Color());
  Colors().Assign(&from.Colors());
  SetDefaultNodeHeight(from.DefaultNodeHeight());
  SetDefaultPasteMode(from.DefaultPasteMode());
  SetDragImageKind(from.DragImageKind());
  Font().Assign(&from.Font());
  Header().Assign(&from.Header());
  Images = from.Images;
  StateImages = from.StateImages;
  SetIndent(from.Indent());
  SetMargin(from.Margin());
  SetTextMargin(from.TextMargin());
  SetNodeAlignment(from.NodeAlignment());
  SetNodeDataSize(from.NodeDataSize());
  TreeOptions().Assign(&from.TreeOptions());
  ParentFont = from.ParentFont;
  SetRootNodeCount(from.RootNodeCount());
  ScrollBarOptions().Assign(&from.ScrollBarOptions());
  ShowHint = from.ShowHint;
  SetTabOrder(from.TabOrder());
  SetTabStop(from.TabStop());
  SetVisible(from.Visible());
  SetSelectionCurveRadius(from.SelectionCurveRadius());
  SetAnimationDuration(from.AnimationDuration());
  SetAutoExpandDelay(from.AutoExpandDelay());
  SetAutoScrollDelay(from.AutoScrollDelay());
  SetAutoScrollInterval(from.AutoScrollInterval());
  SetButtonFillMode(from.ButtonFillMode());
  SetButtonStyle(from.ButtonStyle());
  SetChangeDelay(from.ChangeDelay());
  SetDragOperations(from.DragOperations());
  SetDragType(from.DragType());
  SetDrawSelectionMode(from.DrawSelectionMode());
  SetEditDelay(from.EditDelay());
  SetHintAnimation(from.HintAnimation());
  SetHintMode(from.HintMode());
  SetIncrementalSearch(from.IncrementalSearch());
  SetIncrementalSearchDirection(from.IncrementalSearchDirection());
  SetIncrementalSearchStart(from.IncrementalSearchStart());
  SetIncrementalSearchTimeout(from.IncrementalSearchTimeout());
  SetLineMode(from.LineMode());
  SetLineStyle(from.LineStyle());
  SetWantTabs(from.WantTabs());
}

// --- the mouse ---

TColumnIndex TViewTreeMouse::ClickColumn(const THitInfo& hitInfo, bool& columnChange) const {
  columnChange = false;
  const TVTMiscOptions misc = TreeOptions().MiscOptions();
  const bool wholeRow =
      (TreeOptions().SelectionOptions() & toFullRowSelect) != 0 || (misc & toGridExtensions) != 0;
  if ((hitInfo.HitPositions & hiOnItemLabel) == 0 && !wholeRow) return focusedColumn_;
  TColumnIndex column = hitInfo.HitColumn;
  if ((TreeOptions().SelectionOptions() & toExtendedFocus) == 0) column = Header().MainColumn();
  columnChange = column != focusedColumn_;
  return column;
}

// Starts a check-box press: the node shows its pressed state until the mouse or key up commits
// pendingCheckState_. Nothing happens while another press is pending, on a disabled node or a node
// without a box, or when DoChecking refuses.
void TViewTreeMouse::PressCheckBox(PViewNode node, TViewTreeStates pending) {
  if (InState(tsKeyCheckPending | tsMouseCheckPending) || node->Has(vsDisabled) || node->CheckType == ctNone)
    return;
  // The next state is taken from the unpressed form of the current state.
  TCheckState next = NextCheckState(node->CheckType, UnpressedCheckState(node->CheckState));
  if (!DoChecking(node, next)) return;
  DoStateChange(pending);
  checkNode_ = node;
  pendingCheckState_ = next;
  node->CheckState = PressedCheckState(node->CheckState);
  InvalidateNode(node);
}

// Leaves only the node selected; the tree is repainted and Change fires only when more than one
// node was selected before.
void TViewTreeMouse::ReduceSelectionTo(PViewNode node) {
  const bool many = selection_.size() > 1;
  InternalClearSelection();
  InternalAddToSelection(node, false);
  if (!many) return;
  InvalidateTree();
  Change(nullptr);
}

// Mouse down ends wheel panning or a running edit first and takes the focus. Then an expand button
// toggles, a check box is pressed, pending clear, edit and rubber band states are set, focus and
// selection follow the click, and a drag is made pending.
void TViewTreeMouse::HandleMouseDown(TMessage& message, const THitInfo& hitInfo) {
  if (WheelPanning()) {
    StopWheelPanning();
    return;
  }
  if (!EndRunningEdit()) return;
  if (!Focused() && CanFocus()) SetFocus();
  const PViewNode hitNode = hitInfo.HitNode;
  const THitPositions at = hitInfo.HitPositions;
  Header().Columns().ClickIndex = hitInfo.HitColumn;
  bool columnChange = false;
  const TColumnIndex newColumn = ClickColumn(hitInfo, columnChange);

  // Alt is removed from the selection modifiers; it only stops a click from counting as a label or
  // cell hit.
  TShiftState shift = MouseShiftState(message.WParam) & (ssShift | ssCtrl | ssAlt);
  const bool alt = (shift & ssAlt) != 0;
  shift &= ~ssAlt;
  const bool shiftEmpty = shift == 0;
  const TVTSelectionOptions selOptions = TreeOptions().SelectionOptions();
  const TVTMiscOptions misc = TreeOptions().MiscOptions();
  const bool multiSelect = (selOptions & toMultiSelect) != 0;
  const bool wholeRow = (selOptions & toFullRowSelect) != 0 || (misc & toGridExtensions) != 0;
  // labelHit is a click on text or icon; cellHit is anywhere else in the row when whole rows
  // select, but not on the button or check box. Alt rules out both.
  const bool labelHit = (at & (hiOnItemLabel | hiOnNormalIcon)) != 0 && !alt;
  const bool cellHit = !labelHit && hitNode != nullptr && (at & hiOnItem) != 0 &&
                       (at & (hiOnItemButton | hiOnItemCheckbox)) == 0 && !alt && wholeRow;
  const bool nodeSelected = (labelHit || cellHit) && hitNode->Has(vsSelected);
  // Dragging is allowed when one is already pending or the handler allows it for the node; a cell
  // hit also needs toFullRowDrag.
  const bool dragAllowed = (InState(tsOLEDragPending | tsVCLDragPending) ||
                            (hitNode != nullptr && DoDragAllowed(hitNode, hitInfo.HitColumn))) &&
                           (!cellHit || (misc & toFullRowDrag) != 0);

  // An expand button toggles and ends the click: focus and selection stay as they are.
  if (hitNode != nullptr && (at & hiOnItemButton) != 0 && hitNode->Has(vsHasChildren)) {
    ToggleNode(hitNode);
    return;
  }
  // A check-box click goes on to move focus and selection below.
  if (hitNode != nullptr && (at & hiOnItemCheckbox) != 0) PressCheckBox(hitNode, tsMouseCheckPending);

  // The selection level is recorded when nothing is selected, or on an unmodified click in a tree
  // with more than one node; -1 without a node.
  if (selection_.empty() || (root_->TotalCount > 1 && shiftEmpty)) {
    const PViewNode levelNode = hitNode != nullptr ? hitNode : GetFirstSelected();
    selectionLevel_ = levelNode != nullptr ? static_cast<int>(GetNodeLevel(levelNode)) : -1;
  }
  // A plain click on a selected node in a multi-selection that may be dragged defers clearing the
  // other nodes to mouse up, so a drag carries the whole selection.
  if (multiSelect && shiftEmpty && (labelHit || cellHit) && dragAllowed && nodeSelected) {
    DoStateChange(tsClearPending);
  }
  // A right click with a popup menu keeps the selection even where dragging is not allowed.
  const bool rightClickMenu = message.Msg == WM_RBUTTONDOWN && PopupMenu != nullptr;
  // Resets the selection on a plain click on empty space in multi-select mode, or on a node that
  // is not selected or cannot be dragged, unless modifiers extend a multi-selection. A selected
  // node, or an Alt click in the main column, keeps only that node; otherwise all are cleared.
  if ((hitNode == nullptr && !alt && multiSelect && shiftEmpty) ||
      (hitNode != nullptr && (!nodeSelected || (!dragAllowed && !rightClickMenu)) &&
       (shiftEmpty || !multiSelect))) {
    if (hitNode != nullptr && (nodeSelected || (alt && hitInfo.HitColumn == Header().MainColumn()))) {
      ReduceSelectionTo(hitNode);
    } else {
      ClearSelection();
    }
  }
  // Only the left button renames: a right click on the selected node asks for its menu.
  if (message.Msg == WM_LBUTTONDOWN && Focused() &&
      ((at & hiOnItemLabel) != 0 || ((misc & toGridExtensions) != 0 && (at & hiOnItem) != 0)) &&
      nodeSelected && !columnChange && shiftEmpty) {
    DoStateChange(tsEditPending);
  }
  const POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
  // A rubber band may start anywhere but on a label: the mouse is captured so moves outside still
  // arrive, and the band starts empty at the click point in content coordinates. Outside a cell
  // the click ends here.
  if ((selOptions & toDisableDrawSelection) == 0 && !labelHit && !alt && multiSelect) {
    SetCapture(Handle());
    DoStateChange(tsDrawSelPending);
    drawSelShiftState_ = shift;
    const POINT start = AbsolutePoint(p.x, p.y);
    newSelRect_ = RECT{start.x, start.y, start.x, start.y};
    oldSelRect_ = RECT{};
    if (!cellHit) return;
  }
  // The drag threshold is measured from this point.
  lastClickPos_ = p;
  // Focus is asked once here; DoFocusNode below is told not to ask again.
  if ((labelHit || cellHit) && DoFocusChanging(focusedNode_, hitNode, focusedColumn_, newColumn)) {
    if (columnChange) {
      InvalidateColumn(focusedColumn_);
      InvalidateColumn(newColumn);
      focusedColumn_ = newColumn;
    }
    if (DragKind == dkDock) {
      StopTimer(ScrollTimer);
      DoStateChange(0, tsScrolling | tsScrollPending);
    }
    const PViewNode lastFocused = focusedNode_;
    // A column-only change counts too, so DoFocusChange fires for it.
    const bool changed = hitNode != focusedNode_ || columnChange;
    if (changed) DoFocusNode(hitNode, false);
    // Single selection or a plain click: an unmodified click sets the anchor, and the node is
    // added unless it was selected already.
    if (!multiSelect || shiftEmpty) {
      if (shiftEmpty) rangeAnchor_ = hitNode;
      if (!nodeSelected) AddToSelection(hitNode);
    } else {
      ApplyClickSelection(lastFocused, hitNode, shift, dragAllowed);
    }
    if (changed) DoFocusChange(focusedNode_, focusedColumn_);
  }
  // The drag only becomes pending here; MouseMove starts it past the threshold.
  if (dragAllowed && (labelHit || cellHit) && !InState(tsOLEDragging | tsVCLDragging)) BeginDrag(false);
}

// Mouse up settles pending states: ends the rubber band, applies the deferred clear keeping a
// selected focused node, applies the deferred Ctrl toggle, commits a check press, reports a column
// click and arms the edit timer.
void TViewTreeMouse::HandleMouseUp(TMessage& message, const THitInfo& hitInfo) {
  if (GetCapture() == Handle()) ReleaseCapture();
  // A pending class-library drag leaves every state as it is.
  if (InState(tsVCLDragPending)) return;
  if (InState(tsDrawSelPending | tsDrawSelecting)) {
    DoStateChange(0, tsToggleFocusedSelection | tsDrawSelPending | tsDrawSelecting);
    InvalidateTree();
  }
  if (InState(tsClearPending)) {
    const PViewNode keep = focusedNode_ != nullptr && focusedNode_->Has(vsSelected) ? focusedNode_ : nullptr;
    ClearSelection();
    if (keep != nullptr) AddToSelection(keep);
  }
  // The deferred Ctrl toggle applies only when the button is released over the focused node.
  if (InState(tsToggleFocusedSelection) && hitInfo.HitNode == focusedNode_ && focusedNode_ != nullptr) {
    if (focusedNode_->Has(vsSelected)) {
      RemoveFromSelection(focusedNode_);
    } else {
      AddToSelection(focusedNode_);
    }
    InvalidateNode(focusedNode_);
  }
  DoStateChange(0, tsToggleFocusedSelection | tsClearPending | tsDrawSelPending | tsOLEDragging |
                       tsOLEDragPending | tsScrolling | tsScrollPending);
  StopTimer(ScrollTimer);
  if (InState(tsMouseCheckPending)) {
    DoStateChange(0, tsMouseCheckPending);
    // The box is always unpressed; DoCheckClick commits the state chosen at mouse down only when
    // released over the same node, so releasing elsewhere cancels the press.
    if (PViewNode node = std::exchange(checkNode_, nullptr); node != nullptr) {
      node->CheckState = UnpressedCheckState(node->CheckState);
      if (hitInfo.HitNode == node && (hitInfo.HitPositions & hiOnItem) != 0)
        DoCheckClick(node, pendingCheckState_);
      InvalidateNode(node);
    }
  }
  const TShiftState shift = MouseShiftState(message.WParam);
  const TColumnIndex clicked = Header().Columns().ClickIndex;
  // A column click needs press and release in the same column; ClickIndex was set at mouse down.
  if (clicked > NoColumn && clicked == hitInfo.HitColumn) DoColumnClick(clicked, shift);
  if (!InState(tsEditPending)) return;
  // The edit starts from EditTimer after EditDelay, so a double click can still cancel it:
  // EndRunningEdit stops that timer.
  if (hitInfo.HitNode == focusedNode_ && focusedNode_ != nullptr && (hitInfo.HitPositions & hiOnItem) != 0 &&
      CanEdit(focusedNode_, hitInfo.HitColumn)) {
    editColumn_ = focusedColumn_;
    SetTimer(Handle(), EditTimer, EditDelay(), nullptr);
  } else {
    DoStateChange(0, tsEditPending);
  }
}

// A double click first drops the edit its first click made pending.
void TViewTreeMouse::HandleMouseDblClick(TMessage& message, const THitInfo& hitInfo) {
  if (!EndRunningEdit()) return;
  const PViewNode node = hitInfo.HitNode;
  const THitPositions at = hitInfo.HitPositions;
  if (hitInfo.HitColumn == Header().Columns().ClickIndex) {
    DoColumnDblClick(hitInfo.HitColumn, MouseShiftState(message.WParam));
  }
  if (node == nullptr) return;
  // The second click of a double click on a box presses it again; PressCheckBox ignores it while a
  // press is pending.
  if ((at & hiOnItemCheckbox) != 0) {
    PressCheckBox(node, tsMouseCheckPending);
    return;
  }
  if ((at & hiOnItemButton) != 0) {
    ToggleNode(node);
    return;
  }
  // Toggling by double click needs toToggleOnDblClick and a hit on the node itself, or anywhere in
  // the row with full-row selection.
  if ((TreeOptions().MiscOptions() & toToggleOnDblClick) == 0) return;
  const bool onNode = (at & (hiOnItemButton | hiOnItemLabel | hiOnNormalIcon | hiOnStateIcon)) != 0 ||
                      (TreeOptions().SelectionOptions() & toFullRowSelect) != 0;
  if (onNode) ToggleNode(node);
}

void TViewTreeMouse::DoColumnClick(TColumnIndex column, TShiftState shift) {
  if (OnColumnClick) OnColumnClick(this, column, shift);
}

void TViewTreeMouse::DoColumnDblClick(TColumnIndex column, TShiftState shift) {
  if (OnColumnDblClick) OnColumnDblClick(this, column, shift);
}

// A node becomes hot only on its label or check box, or anywhere in its row with full-row
// selection. DoHotChange sees the old hot node still in currentHotNode_, and nodes repaint only
// when hot tracking or check support draws the hot state.
void TViewTreeMouse::HandleHotTrack(int x, int y) {
  THitInfo hit;
  GetHitTestInfoAt(x, y, true, hit);
  const bool counts = (hit.HitPositions & (hiOnItemLabel | hiOnItemCheckbox)) != 0 ||
                      (TreeOptions().SelectionOptions() & toFullRowSelect) != 0;
  const PViewNode newHot = counts ? hit.HitNode : nullptr;
  if (newHot == currentHotNode_) return;
  const bool repaint =
      (TreeOptions().PaintOptions() & toHotTrack) != 0 || (TreeOptions().MiscOptions() & toCheckSupport) != 0;
  DoHotChange(currentHotNode_, newHot);
  if (repaint && currentHotNode_ != nullptr) InvalidateNode(currentHotNode_);
  currentHotNode_ = newHot;
  if (repaint && newHot != nullptr) InvalidateNode(newHot);
}

// Routes a move: a pending band grows until it outsizes the drag threshold and becomes active; a
// pending drag starts past the threshold; otherwise auto-scroll, the panning cursor, and either
// hot tracking or the active band follow the pointer.
void TViewTreeMouse::MouseMove(TShiftState, int x, int y) {
  if (InState(tsDrawSelPending)) {
    if (CalculateSelectionRect(x, y)) RepaintSelectionRect();
    const RECT band = Normalized(newSelRect_);
    // Strictly larger: with threshold 4 a band 5 pixels wide starts selecting, one 4 wide stays
    // pending.
    if (band.right - band.left > dragThreshold_ || band.bottom - band.top > dragThreshold_) {
      // The deferred clear from mouse down happens once the band really starts.
      if (InState(tsClearPending)) {
        ClearSelection();
        DoStateChange(0, tsClearPending);
      }
      DoStateChange(tsDrawSelecting, tsDrawSelPending);
      ApplyRubberBandSelection();
    }
    return;
  }
  if (InState(tsWheelPanning) && InState(tsWheelScrolling) && BeyondDragThreshold(panningStart_, x, y)) {
    DoStateChange(0, tsWheelScrolling);
  }
  if (InState(tsOLEDragPending) && BeyondDragThreshold(lastClickPos_, x, y)) {
    DoDragging(lastClickPos_);
    return;
  }
  if (CanAutoScroll()) DoAutoScroll(x, y);
  if (WheelPanning()) UpdatePanningCursor(x, y);
  // Hot tracking pauses while a band is drawn; during auto-scroll the timer moves the band
  // instead.
  if (!InState(tsDrawSelecting)) {
    HandleHotTrack(x, y);
  } else if (!InState(tsScrolling) && CalculateSelectionRect(x, y)) {
    RepaintSelectionRect();
    ApplyRubberBandSelection();
    UpdateWindow(Handle());
  }
}

// --- the rubber band ---

bool TViewTreeMouse::CalculateSelectionRect(int x, int y) {
  // The old rectangle is kept for repainting and for the difference ApplyRubberBandSelection
  // takes; a pending band keeps the empty one set at mouse down.
  if (InState(tsDrawSelecting)) oldSelRect_ = newSelRect_;
  const RECT client = TreeClientRect();
  const POINT p = AbsolutePoint(x, y);
  // The moving corner is clamped between 0 and the larger of the content and client size: with
  // client bottom 300 and a vertical range of 1000, an absolute y of 1200 becomes 1000.
  const int right = std::max(rangeX_, static_cast<int>(client.right));
  const int bottom = std::max(VerticalRange(), static_cast<int>(client.bottom));
  const POINT corner{std::clamp(static_cast<int>(p.x), 0, right),
                     std::clamp(static_cast<int>(p.y), 0, bottom)};
  // An unchanged corner returns false so callers skip repainting.
  if (corner.x == newSelRect_.right && corner.y == newSelRect_.bottom) return false;
  newSelRect_.right = corner.x;
  newSelRect_.bottom = corner.y;
  return true;
}

// A blended band repaints the whole tree; an outline repaints the union of old and new bands, one
// pixel wider and taller because InvalidateRect excludes the right and bottom edges.
void TViewTreeMouse::RepaintSelectionRect() {
  if (!HandleAllocated()) return;
  if (DrawSelectionMode() == smBlendedRectangle) {
    InvalidateTree();
    return;
  }
  const RECT a = Normalized(oldSelRect_), b = Normalized(newSelRect_);
  // Content coordinates to client ones.
  const int dx = -effectiveOffsetX_, dy = offsetY_;
  const RECT both{std::min(a.left, b.left) + dx, std::min(a.top, b.top) + dy,
                  std::max(a.right, b.right) + 1 + dx, std::max(a.bottom, b.bottom) + 1 + dy};
  InvalidateRect(Handle(), &both, FALSE);
}

// A row is under the band when it overlaps it vertically; with toSimpleDrawSelection that
// suffices, otherwise the band must also cross the node's content in the main column, narrowed to
// the node's width by its alignment. An empty band covers nothing.
bool TViewTreeMouse::NodeUnderBand(PViewNode node, int rowTop, int rowStart, const RECT& band) {
  const int rowBottom = rowTop + static_cast<int>(node->NodeHeight);
  if (band.left == band.right && band.top == band.bottom) return false;
  if (!Overlaps(rowTop, rowBottom - 1, band.top, band.bottom)) return false;
  if ((TreeOptions().SelectionOptions() & toSimpleDrawSelection) != 0) return true;
  const TColumnIndex main = MainColumnOrNone();
  int columnLeft = 0, columnRight = TreeClientRect().right;
  if (Header().UseColumns()) {
    Header().Columns().ColumnBounds(main, columnLeft, columnRight);
    columnLeft += effectiveOffsetX_;
    columnRight += effectiveOffsetX_;
  }
  const RECT cell{columnLeft, 0, columnRight, static_cast<LONG>(node->NodeHeight)};
  const TVTCellLayout layout = LayoutCell(node, main, cell);
  (void)rowStart;
  int left = layout.Content.left, right = layout.Content.right;
  const int width = DoGetNodeWidth(node, main, nullptr);
  // Narrowing example: content 100..300 holding a centred node 80 wide gives left 160 and right
  // 240.
  if (width > 0 && width < right - left) {
    switch (layout.Alignment) {
      case taLeftJustify:
        right = left + width;
        break;
      case taRightJustify:
        left = right - width;
        break;
      case taCenter:
        left += (right - left - width) / 2;
        right = left + width;
        break;
    }
  }
  return Overlaps(left, right, band.left, band.right);
}

void TViewTreeMouse::ApplyRubberBandSelection() {
  // Trees with a TotalCount of two or less, or a band not yet active, are skipped.
  if (root_->TotalCount <= 2 || !InState(tsDrawSelecting)) return;
  const RECT before = Normalized(oldSelRect_), now = Normalized(newSelRect_);
  ClearTempCache();
  // With Ctrl held, a row entering or leaving the band is toggled instead of following the band.
  const bool toggle = (drawSelShiftState_ & ssCtrl) != 0;
  const int spanTop = std::min(before.top, now.top), spanBottom = std::max(before.bottom, now.bottom);
  int rowTop = 0;
  bool changed = false;
  // Only rows between the top and bottom of the old and new bands are visited, starting with the
  // row at the top, whose offset GetNodeAt writes into rowTop.
  for (PViewNode node = GetNodeAt(0, spanTop, false, rowTop); node != nullptr && rowTop <= spanBottom;
       rowTop += static_cast<int>(node->NodeHeight), node = GetNextVisible(node)) {
    const bool wasInside = NodeUnderBand(node, rowTop, 0, before);
    const bool inside = NodeUnderBand(node, rowTop, 0, now);
    if (wasInside == inside) continue;
    changed = true;
    if (toggle ? !node->Has(vsSelected) : inside) {
      AddToTempCache(node);
    } else {
      InternalRemoveFromSelection(node);
    }
  }
  if (!changed) return;
  // Removals are packed out first, then the nodes gathered in the temporary cache are added in one
  // call.
  PackSelection();
  if (!tempNodeCache_.empty()) InternalAddNodesToSelection(tempNodeCache_, false);
  ClearTempCache();
  InvalidateTree();
  Change(nullptr);
}

// --- scrolling by itself ---

bool TViewTreeMouse::DoSetOffsetXY(POINT value, TScrollUpdateOptions options) {
  if (!TViewTreeHints::DoSetOffsetXY(value, options)) return false;
  if (Application != nullptr) Application->CancelHint();
  UpdateEditBounds();
  if (HandleAllocated()) {
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(Handle(), &cursor);
    if (PointInside(TreeClientRect(), cursor)) HandleHotTrack(cursor.x, cursor.y);
  }
  return true;
}

void TViewTreeMouse::DoColumnResize(TColumnIndex column) {
  TViewTreePainting::DoColumnResize(column);
  UpdateEditBounds();
}

// Auto-scroll runs only while a band is pending or drawn, during a class-library drag, as drop
// target or while panning; never during a header drag or resize, and without panning toAutoScroll
// must be set.
bool TViewTreeMouse::CanAutoScroll() {
  const bool panning = WheelPanning();
  if ((TreeOptions().AutoOptions() & toAutoScroll) == 0 && !panning) return false;
  if (Header().InHeaderState(hstDragging | hstDragPending | hstWidthTracking | hstWidthTrackPending))
    return false;
  return InState(tsDrawSelPending | tsDrawSelecting | tsVCLDragging) || IsCurrentDropTarget() || panning;
}

// Panning scrolls toward the pointer once it leaves the dead zone: start (100,100) and pointer
// (95,120) give down only. Otherwise a zone one default node height wide at each edge scrolls
// where more content lies, and unless the tree is the drop target the pointer must be over the
// tree's own window.
TScrollDirections TViewTreeMouse::AutoScrollDirections(int x, int y) {
  if (!CanAutoScroll()) return 0;
  TScrollDirections directions = 0;
  if (WheelPanning()) {
    if (x < panningStart_.x - PanningDeadZone) directions |= sdLeft;
    if (x > panningStart_.x + PanningDeadZone) directions |= sdRight;
    if (y < panningStart_.y - PanningDeadZone) directions |= sdUp;
    if (y > panningStart_.y + PanningDeadZone) directions |= sdDown;
    return directions;
  }
  const RECT client = TreeClientRect();
  const int zone = static_cast<int>(DefaultNodeHeight());
  if (x < zone && effectiveOffsetX_ > 0) directions |= sdLeft;
  if (effectiveOffsetX_ + client.right < rangeX_ && x > client.right - zone) directions |= sdRight;
  if (y < zone && offsetY_ < 0) directions |= sdUp;
  if (client.bottom - offsetY_ < VerticalRange() && y > client.bottom - zone) directions |= sdDown;
  if (directions != 0 && !IsCurrentDropTarget()) {
    POINT screen{x, y};
    ClientToScreen(Handle(), &screen);
    if (WindowFromPoint(screen) != Handle()) directions = 0;
  }
  return directions;
}

// Arms ScrollTimer after AutoScrollDelay when a direction appears and stops it when none is left;
// panning only stores the directions, its timer running since StartWheelPanning.
void TViewTreeMouse::DoAutoScroll(int x, int y) {
  scrollDirections_ = AutoScrollDirections(x, y);
  if (WheelPanning()) return;
  if (scrollDirections_ != 0) {
    if (!InState(tsScrollPending | tsScrolling)) {
      DoStateChange(tsScrollPending);
      SetTimer(Handle(), ScrollTimer, AutoScrollDelay(), nullptr);
    }
  } else if (InState(tsScrollPending | tsScrolling)) {
    StopTimer(ScrollTimer);
    DoStateChange(0, tsScrolling | tsScrollPending);
  }
}

// Scrolls one tick: inside the client area by the fixed increment, outside by the increment times
// the distance past the edge. With increment 20, a pointer 3 pixels below the bottom gives dy -60.
// Panning moves by the distance beyond the dead zone: start y 100, pointer 150 gives -42.
void TViewTreeMouse::DoTimerScroll() {
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(Handle(), &cursor);
  const RECT client = TreeClientRect();
  const bool panning = WheelPanning();
  const bool inside = PointInside(client, cursor);
  auto step = [&](int increment, int distance) {
    return inside ? increment : increment * std::max(distance, 1);
  };
  // The vertical step is capped at the client height.
  const int vertical = std::min<int>(ScrollBarOptions().VerticalIncrement(), client.bottom);
  const int horizontal = ScrollBarOptions().HorizontalIncrement();
  int dx = 0, dy = 0;
  if ((scrollDirections_ & sdUp) != 0) {
    dy = panning ? panningStart_.y - cursor.y - PanningDeadZone : step(vertical, client.top - cursor.y);
    // A direction whose end is reached is dropped and scrolls no further.
    if (offsetY_ == 0) scrollDirections_ &= ~sdUp, dy = 0;
  }
  if ((scrollDirections_ & sdDown) != 0) {
    dy = panning ? panningStart_.y - cursor.y + PanningDeadZone : -step(vertical, cursor.y - client.bottom);
    if (client.bottom - offsetY_ >= VerticalRange()) scrollDirections_ &= ~sdDown, dy = 0;
  }
  if ((scrollDirections_ & sdLeft) != 0) {
    dx = panning ? panningStart_.x - cursor.x - PanningDeadZone : step(horizontal, client.left - cursor.x);
    if (effectiveOffsetX_ == 0) scrollDirections_ &= ~sdLeft, dx = 0;
  }
  if ((scrollDirections_ & sdRight) != 0) {
    dx = panning ? panningStart_.x - cursor.x + PanningDeadZone : -step(horizontal, cursor.x - client.right);
    if (effectiveOffsetX_ + client.right >= rangeX_) scrollDirections_ &= ~sdRight, dx = 0;
  }
  // Right-to-left reading mirrors the horizontal step.
  if (UseRightToLeftReading()) dx = -dx;
  if (dx == 0 && dy == 0) return;
  DoSetOffsetXY(POINT{offsetX_ + dx, offsetY_ + dy}, DefaultScrollUpdateFlags);
  // The band follows the scroll, since the pointer now lies over other content.
  if (InState(tsDrawSelPending | tsDrawSelecting) && CalculateSelectionRect(cursor.x, cursor.y)) {
    RepaintSelectionRect();
    ApplyRubberBandSelection();
  }
}

// Whether content is wider than the client area; it picks the panning mark and cursor.
bool TViewTreeMouse::PansHorizontally() { return rangeX_ > TreeClientRect().right; }

bool TViewTreeMouse::PansVertically() { return VerticalRange() > TreeClientRect().bottom; }

// Panning replaces any auto-scroll timer with a 20 ms ScrollTimer and captures the mouse; the next
// mouse down ends it.
void TViewTreeMouse::StartWheelPanning(POINT position) {
  StopTimer(ScrollTimer);
  DoStateChange(tsWheelPanning | tsWheelScrolling);
  panningStart_ = position;
  scrollDirections_ = 0;
  ShowPanningWindow(position);
  SetCapture(Handle());
  UpdatePanningCursor(position.x, position.y);
  SetTimer(Handle(), ScrollTimer, 20, nullptr);
}

// The mark window is a popup owned by the tree, centred on the start point and shown without
// activation so the tree keeps the focus.
void TViewTreeMouse::ShowPanningWindow(POINT position) {
  WNDCLASSW existing{};
  const bool registered = GetClassInfoW(HInstance, PanningWindowClass, &existing) != FALSE;
  if (!registered || existing.lpfnWndProc != PanningWindowRoute) {
    if (registered) UnregisterClassW(PanningWindowClass, HInstance);
    WNDCLASSW cls{};
    cls.lpfnWndProc = PanningWindowRoute;
    cls.hInstance = HInstance;
    cls.lpszClassName = PanningWindowClass;
    RegisterClassW(&cls);
  }
  ClientToScreen(Handle(), &position);
  const int half = PanningPictureSize / 2;
  panningWindow_ = CreateWindowExW(WS_EX_TOOLWINDOW, PanningWindowClass, nullptr, WS_POPUP, position.x - half,
                                   position.y - half, PanningPictureSize, PanningPictureSize, Handle(), 0,
                                   HInstance, nullptr);
  panningBitmap_ = MakePanningBitmap(PanningMark(PansHorizontally(), PansVertically()));
  // Only the round mark shows: the window takes the bitmap's shape.
  if (panningBitmap_ != 0) SetWindowRgn(panningWindow_, MakePanningRegion(panningBitmap_), FALSE);
  ShowWindow(panningWindow_, SW_SHOWNOACTIVATE);
}

// Only painting is handled here; every other message takes the default procedure.
void TViewTreeMouse::PanningWindowProc(TMessage& message) {
  if (message.Msg != WM_PAINT) {
    message.Result = DefWindowProcW(panningWindow_, message.Msg, message.WParam, message.LParam);
    return;
  }
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(panningWindow_, &paint);
  // The mark over the tree's colour, for the edge pixels the mark blends with.
  const RECT all{0, 0, PanningPictureSize, PanningPictureSize};
  HBRUSH background = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &all, background);
  DeleteObject(background);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, panningBitmap_);
  AlphaBlend(dc, 0, 0, PanningPictureSize, PanningPictureSize, source, 0, 0, PanningPictureSize,
             PanningPictureSize, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  SelectObject(source, old);
  DeleteDC(source);
  EndPaint(panningWindow_, &paint);
}

// The cursor is rebuilt only when its picture changes, and the previous one is destroyed only
// after the new one is set.
void TViewTreeMouse::UpdatePanningCursor(int x, int y) {
  const TPanningPicture picture = PanningDirection(x - panningStart_.x, y - panningStart_.y, PanningDeadZone,
                                                   PansHorizontally(), PansVertically());
  if (panningCursor_ != 0 && picture == panningCursorPicture_) return;
  const HCURSOR previous = panningCursor_;
  panningCursor_ = MakePanningCursor(picture);
  panningCursorPicture_ = picture;
  SetCursor(panningCursor_);
  if (previous != 0) DestroyCursor(previous);
}

// Undoes what starting panning created: timer, capture, states, window, bitmap and cursor,
// restoring the tree's cursor before the panning one is destroyed.
void TViewTreeMouse::StopWheelPanning() {
  if (!WheelPanning()) return;
  StopTimer(ScrollTimer);
  if (GetCapture() == Handle()) ReleaseCapture();
  DoStateChange(0, tsWheelPanning | tsWheelScrolling);
  scrollDirections_ = 0;
  if (panningWindow_ != 0) DestroyWindow(panningWindow_);
  if (panningBitmap_ != 0) DeleteObject(panningBitmap_);
  panningWindow_ = 0;
  panningBitmap_ = 0;
  SetCursor(Screen().Cursors(Cursor));
  if (panningCursor_ != 0) DestroyCursor(panningCursor_);
  panningCursor_ = 0;
}

// --- incremental search ---

PViewNode TViewTreeMouse::SearchStartNode() {
  PViewNode start = nullptr;
  switch (IncrementalSearchStart()) {
    case ssAlwaysStartOver:
      break;
    case ssLastHit:
      start = lastSearchNode_;
      break;
    case ssFocusedNode:
      start = focusedNode_;
      break;
  }
  if (start == nullptr) return nullptr;
  if (IncrementalSearch() == isInitializedOnly && !start->Has(vsInitialized)) return nullptr;
  if (IncrementalSearch() == isVisibleOnly && !FullyVisible(start)) return nullptr;
  return start;
}

// The next node in the search order; with Wrap the order starts over at its end.
PViewNode TViewTreeMouse::SearchStep(PViewNode node, bool wrap) {
  const bool forward = IncrementalSearchDirection() == sdForward;
  PViewNode next = nullptr;
  switch (IncrementalSearch()) {
    case isAll:
      next = node == nullptr ? nullptr : forward ? GetNext(node) : GetPrevious(node);
      if (next == nullptr && wrap) next = forward ? GetFirst() : GetLast();
      break;
    case isInitializedOnly:
      next = node == nullptr ? nullptr : forward ? GetNextNoInit(node) : GetPreviousNoInit(node);
      if (next == nullptr && wrap) next = forward ? GetFirstNoInit() : GetLastNoInit();
      break;
    case isVisibleOnly:
      next = node == nullptr ? nullptr : forward ? GetNextVisible(node) : GetPreviousVisible(node);
      if (next == nullptr && wrap) next = forward ? GetFirstVisible() : GetLastVisible();
      break;
    case isNone:
      break;
  }
  return next;
}

// Each key restarts SearchTimer; a zero code only restarts it. Backspace with one character or
// none searches nothing. Codes below 0x100 are converted from the ANSI code page.
void TViewTreeMouse::HandleIncrementalSearch(WORD charCode) {
  StopTimer(SearchTimer);
  if (IncrementalSearch() == isNone) return;
  if (charCode != 0) {
    DoStateChange(tsIncrementalSearching);
    const char byte = static_cast<char>(charCode & 0xFF);
    const std::u16string typed = charCode < 0x100 ? platform::AnsiToWide(std::string_view(&byte, 1))
                                                  : std::u16string(1, static_cast<char16_t>(charCode));
    const char16_t ch = typed.empty() ? static_cast<char16_t>(charCode) : typed.front();
    const bool backspace = ch == u'\b';
    if (!(backspace && searchBuffer_.size() <= 1)) {
      const PViewNode start = SearchStartNode();
      // Typing a lone character again cycles: after "a", another "a" keeps the buffer "a" and
      // moves to the next match, unless the start node already matches "aa".
      bool repeated = searchBuffer_.size() == 1 && !backspace && searchBuffer_.front() == ch;
      if (repeated && start != nullptr && DoIncrementalSearch(start, searchBuffer_ + ch) == 0)
        repeated = false;
      // The start node itself is tried first only when extending the text, so a node still
      // matching stays selected.
      const bool fromNext = start == nullptr || searchBuffer_.empty() || repeated || backspace;
      if (backspace) {
        searchBuffer_.pop_back();
      } else if (!repeated) {
        searchBuffer_ += ch;
      }
      PViewNode node = fromNext ? SearchStep(start, true) : start;
      if (node == nullptr) node = SearchStep(nullptr, true);
      const PViewNode first = node;
      PViewNode found = nullptr;
      // The wrapped walk ends on a match or on returning to its first node.
      while (node != nullptr) {
        if (DoIncrementalSearch(node, searchBuffer_) == 0) {
          found = node;
          break;
        }
        node = SearchStep(node, true);
        if (node == first) break;
      }
      // A match becomes the only selected node and takes the focus.
      if (found != nullptr) {
        ClearSelection();
        SetFocusedNode(found);
        AddToSelection(found);
        lastSearchNode_ = found;
      } else if (start != nullptr && DoIncrementalSearch(start, searchBuffer_) != 0) {
        MessageBeep(0);
      }
    }
  }
  SetTimer(Handle(), SearchTimer, IncrementalSearchTimeout(), nullptr);
}

// Clears this layer's column-click handlers after the base class clears its own.
void TViewTreeMouse::ClearEvents() {
  TViewTreeHints::ClearEvents();
  OnColumnClick = nullptr;
  OnColumnDblClick = nullptr;
}
