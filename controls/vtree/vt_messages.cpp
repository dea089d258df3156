/*
 * Turns the tree's window messages into tree behaviour: focus changes, mouse buttons, wheel, keys,
 * timers, printing, clipboard commands and tree-view style queries are each sent to a handler that
 * sets or clears tree states with DoStateChange and calls the mouse layer's WndProc before or
 * after its own work. Key presses run KeyDownMessage, then DoDialogKey and DoKeyAction, then
 * HandleKeyDown. Navigation keys go through NavigationKey to MoveByKey, PageKey, HomeEndKey or
 * TabKey, after which the selection is rebuilt around the new focus using rangeAnchor_. The
 * handlers share focusedNode_, focusedColumn_, rangeAnchor_, checkNode_, searchBuffer_ and
 * currentHotNode_.
 */
#include "controls/vtree/vt_messages.h"

#include <algorithm>
#include <cstring>

#include "platform/base/text.h"
#include "platform/classlib/forms.h"
#include "platform/gdi/system_metrics.h"
#include "platform/win/common_controls.h"
#include "platform/win/cursors.h"
#include "platform/win/input.h"
#include "platform/win/keyboard.h"
#include "platform/win/std_controls.h"

namespace {

// VK_PRIOR to VK_DOWN covers Page Up, Page Down, End, Home and the four arrows. Backspace and Tab
// are included because MoveByKey also handles them.
bool IsNavigationKey(WORD key) {
  return key == VK_BACK || key == VK_TAB || (key >= VK_PRIOR && key <= VK_DOWN);
}

// "*", "+", "-" and "/" typed anywhere on the keyboard count as the numeric pad's keys.
WORD NumericPadKey(WORD key, TShiftState shift) {
  static constexpr struct {
    char16_t character;
    WORD padKey;
  } kPad[] = {{u'*', VK_MULTIPLY}, {u'+', VK_ADD}, {u'-', VK_SUBTRACT}, {u'/', VK_DIVIDE}};
  for (const auto& pad : kPad) {
    // VkKeyScanW gives -1 when the current layout has no key for the character. Otherwise the low
    // byte is the virtual key and bit 0 of the high byte means Shift is needed.
    const short scan = VkKeyScanW(pad.character);
    if (scan == -1) continue;
    const bool needsShift = ((scan >> 8) & 1) != 0;
    // The Shift state must match exactly. Example: on a layout where "*" is Shift+8, key '8' with
    // Shift becomes VK_MULTIPLY, while '8' alone stays '8'.
    if ((scan & 0xFF) == key && needsShift == ((shift & ssShift) != 0)) return pad.padKey;
  }
  // Keys that match no entry come back unchanged, which includes the numeric pad's own keys.
  return key;
}

}  // namespace

// --- routing ---

bool TViewTreeMessages::SetCursorMessage(TMessage& message) {
  // Only cursor requests for the tree's own window are handled here. During wheel panning or
  // auto-scrolling, false hands the request to the base so that mode keeps its own cursor.
  if (static_cast<HWND>(message.WParam) != Handle() || WheelPanning() || InState(tsScrolling)) return false;
  // The hot cursor is used only when hot tracking is on, a node is hot and HotCursor is not
  // crDefault. DoGetCursor may still replace the result.
  const bool hot = (TreeOptions().PaintOptions() & toHotTrack) != 0 && currentHotNode_ != nullptr;
  TCursor cursor = hot && HotCursor() != crDefault ? HotCursor() : Cursor;
  DoGetCursor(cursor);
  SetCursor(Screen().Cursors(cursor));
  // A result of 1 tells the system the cursor is set, so it does not fall back to the window's
  // class cursor.
  message.Result = 1;
  return true;
}

// The position comes from a mouse message's lParam in client coordinates. GET_X_LPARAM and
// GET_Y_LPARAM sign-extend, so positions left of or above the window stay negative.
THitInfo TViewTreeMessages::HitAt(LPARAM position) {
  THitInfo hit;
  GetHitTestInfoAt(GET_X_LPARAM(position), GET_Y_LPARAM(position), true, hit);
  return hit;
}

void TViewTreeMessages::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_SETFOCUS:
      TViewTreeMouse::WndProc(message);
      // Focus changes the selection and focus colours, so the whole tree repaints, except when
      // nothing is selected and unfocused trees are drawn ghosted.
      if (!(selection_.empty() && (TreeOptions().PaintOptions() & toGhostedIfUnfocused) != 0))
        InvalidateTree();
      return;
    case WM_KILLFOCUS:
      TViewTreeMouse::WndProc(message);
      // Stops every pending or running mode on focus loss, so a button release or edit start that
      // goes to another window cannot leave the tree pressed, scrolling or about to edit.
      StopModes(tsEditPending | tsIncrementalSearching | tsLeftButtonDown | tsMiddleButtonDown |
                tsOLEDragPending | tsRightButtonDown | tsScrolling | tsScrollPending | tsVCLDragPending);
      if (selection_.empty() && (TreeOptions().PaintOptions() & toGhostedIfUnfocused) != 0) {
        // With no selection and ghosting on, only the focused node's look changes, so only that
        // node repaints.
        if (focusedNode_ != nullptr) InvalidateNode(focusedNode_);
      } else {
        InvalidateTree();
      }
      return;
    case WM_CANCELMODE:
      // The states are cleared before the base sees the message. Unlike focus loss, the
      // button-down and scrolling states are not in this list.
      StopModes(tsClearPending | tsDrawSelPending | tsDrawSelecting | tsEditPending | tsIncrementalSearching |
                tsOLEDragPending | tsVCLDragPending);
      TViewTreeMouse::WndProc(message);
      return;
    case WM_ENABLE:
      TViewTreeMouse::WndProc(message);
      // RDW_FRAME also repaints the non-client area, and RDW_NOERASE skips erasing the background
      // first.
      RedrawWindow(Handle(), nullptr, 0, RDW_INVALIDATE | RDW_NOERASE | RDW_FRAME | RDW_NOCHILDREN);
      return;
    case WM_CONTEXTMENU:
      // Opening a context menu cancels pending clears, edits and drags, so the click that opened
      // it starts none of them afterwards.
      DoStateChange(0, tsClearPending | tsEditPending | tsOLEDragPending | tsVCLDragPending);
      if (ContextPopupHandled(message)) return;
      // PopupMenu opens at the message's screen coordinates unless DoPopupMenu already showed a
      // menu (tsPopupMenuShown).
      if (!InState(tsPopupMenuShown) && PopupMenu != nullptr && PopupMenu->AutoPopup) {
        PopupMenu->PopupComponent = this;
        PopupMenu->Popup(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
        return;
      }
      DefaultHandler(message);
      return;
    case WM_NCHITTEST: {
      TViewTreeMouse::WndProc(message);
      POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
      ScreenToClient(Handle(), &p);
      // The base answers first. A point over the header is then reported as HTBORDER, so the
      // header area is not treated as client area.
      if (Header().PointInHeader(p)) message.Result = HTBORDER;
      return;
    }
    case WM_NCDESTROY:
      // Timers and cache validation belong to the window handle, so they stop before the base
      // finishes destroying it.
      StopCacheValidation();
      StopTimer(ChangeTimer);
      StopTimer(StructureChangeTimer);
      TViewTreeMouse::WndProc(message);
      return;
    case WM_GETDLGCODE:
      // Dialog navigation leaves arrows and characters to the tree, and Tab only when WantTabs.
      // The base never sees this message.
      message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (WantTabs() ? DLGC_WANTTAB : 0);
      return;
    case WM_KEYDOWN:
      KeyDownMessage(message);
      return;
    case WM_KEYUP:
      KeyUpMessage(message);
      return;
    case WM_CHAR:
      // Only a key-down that HandleKeyDown marked with tsIncrementalSearchPending feeds its
      // WM_CHAR into the search. The flag is cleared afterwards, so a character without that
      // key-down does not search.
      if (InState(tsIncrementalSearchPending)) {
        HandleIncrementalSearch(static_cast<WORD>(message.WParam));
        DoStateChange(0, tsIncrementalSearchPending);
      }
      TViewTreeMouse::WndProc(message);
      return;
    case WM_TIMER:
      // Timers the tree does not own go on to the base.
      if (!TimerMessage(message.WParam)) TViewTreeMouse::WndProc(message);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      MouseButtonMessage(message);
      return;
    case WM_MOUSEMOVE:
      // The tree's own hot tracking and dragging run before the base handles the move.
      MouseMove(MouseShiftState(message.WParam), GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
      TViewTreeMouse::WndProc(message);
      return;
    case WM_MOUSEWHEEL:
      WheelMessage(message);
      return;
    case WM_SETCURSOR:
      if (!SetCursorMessage(message)) TViewTreeMouse::WndProc(message);
      return;
    case CM_MOUSELEAVE:
      // On mouse leave, the hint state ends. Auto-scrolling stops unless wheel panning is running,
      // since panning works with the mouse outside. The hot node is reported as gone and
      // repainted. The header's hover and down columns are reset so none stays highlighted.
      DoStateChange(0, tsHint);
      if (!WheelPanning()) {
        StopTimer(ScrollTimer);
        DoStateChange(0, tsScrollPending | tsScrolling);
      }
      if (currentHotNode_ != nullptr) {
        DoHotChange(currentHotNode_, nullptr);
        InvalidateNode(currentHotNode_);
        currentHotNode_ = nullptr;
      }
      Header().Columns().HoverIndex = NoColumn;
      Header().Columns().DownIndex = NoColumn;
      TViewTreeMouse::WndProc(message);
      return;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      // A click on the header or scroll bars focuses the tree first when it can take focus.
      if (!Focused() && CanFocus()) SetFocus();
      TViewTreeMouse::WndProc(message);
      return;
    case CM_COLORCHANGED:
      TViewTreeMouse::WndProc(message);
      // While loading, the rebuild is skipped. Afterwards the button bitmaps are rebuilt in the
      // new colour.
      if (IsLoading()) return;
      PrepareButtonBitmaps(true, true);
      InvalidateTree();
      return;
    case CM_SYSCOLORCHANGE:
      // The pictures drawn in the classic greys take the new system colours.
      ReloadCheckImageSets();
      // The base receives the message as WM_SYSCOLORCHANGE.
      message.Msg = WM_SYSCOLORCHANGE;
      TViewTreeMouse::WndProc(message);
      InvalidateTree();
      return;
    case CM_FONTCHANGED:
      TViewTreeMouse::WndProc(message);
      if (IsLoading()) return;
      InvalidateTree();
      // A header that follows the tree's font takes the new one.
      if (Header().ParentFont()) Header().SetParentFont(true);
      Header().InvalidateHeader();
      return;
    case WM_PRINT:
      // PRF_CHECKVISIBLE asks to print nothing when the window is hidden. The header is painted
      // into the given DC first, shifted by the horizontal scroll offset, then the base prints the
      // rest.
      if ((message.LParam & PRF_CHECKVISIBLE) == 0 || IsWindowVisible(Handle())) {
        Header().Columns().PaintHeader(static_cast<HDC>(message.WParam), HeaderRect(), -EffectiveOffsetX());
      }
      TViewTreeMouse::WndProc(message);
      return;
    case WM_PRINTCLIENT:
      if ((message.LParam & PRF_CHECKVISIBLE) == 0 || IsWindowVisible(Handle())) {
        // The client area is painted directly, and the base does not see WM_PRINTCLIENT.
        PrintClient(static_cast<HDC>(message.WParam));
      }
      return;
    case WM_CUT:
      CutToClipboard();
      return;
    case WM_COPY:
      CopyToClipboard();
      return;
    case WM_PASTE:
      PasteFromClipboard();
      return;
    case TVM_GETITEMRECT:
    case TVM_GETNEXTITEM:
    case TVM_GETITEMA:
      // These three tree-view queries are answered by TreeViewQuery, and its result goes straight
      // into message.Result.
      message.Result = TreeViewQuery(message);
      return;
    default:
      TViewTreeMouse::WndProc(message);
  }
}

// Ends wheel panning and the edit, expand, header, scroll and search timers, empties the search
// buffer and clears exactly the states in Leave.
void TViewTreeMessages::StopModes(TViewTreeStates leave) {
  StopWheelPanning();
  for (UINT_PTR timer : {ExpandTimer, EditTimer, HeaderTimer, ScrollTimer, SearchTimer}) StopTimer(timer);
  searchBuffer_.clear();
  DoStateChange(0, leave);
}

// Returns true only for the edit, scroll and search timers. Any other id returns false so the
// caller passes it on.
bool TViewTreeMessages::TimerMessage(UINT_PTR id) {
  switch (id) {
    case EditTimer:
      DoEdit();
      return true;
    case ScrollTimer:
      // On the first tick after a scroll was pending, the hint is cancelled and the timer is
      // re-armed at AutoScrollInterval. The state then moves from pending to scrolling, and every
      // tick including this one scrolls.
      if (InState(tsScrollPending)) {
        if (Application != nullptr) Application->CancelHint();
        SetTimer(Handle(), ScrollTimer, AutoScrollInterval(), nullptr);
        DoStateChange(tsScrolling, tsScrollPending);
      }
      DoTimerScroll();
      return true;
    case SearchTimer:
      // When the search timer expires, incremental searching ends and the buffer and last match
      // are forgotten, so the next typed key starts a new search.
      DoStateChange(0, tsIncrementalSearching);
      StopTimer(SearchTimer);
      searchBuffer_.clear();
      lastSearchNode_ = nullptr;
      return true;
    default:
      return false;
  }
}

// --- the mouse ---

void TViewTreeMessages::MouseButtonMessage(TMessage& message) {
  const TVTSelectionOptions options = TreeOptions().SelectionOptions();
  // While the header is in any state, right and middle presses only record their button state and
  // go no further.
  const bool headerIdle = Header().States() == 0;
  const POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
      // The down flag is set before the base runs, so handlers it calls already see the button as
      // down. The hit test is done after the base.
      DoStateChange(tsLeftButtonDown);
      TViewTreeMouse::WndProc(message);
      HandleMouseDown(message, HitAt(message.LParam));
      return;
    case WM_LBUTTONUP:
      DoStateChange(0, tsLeftButtonDown);
      // On release, the tree's own handling runs before the base.
      HandleMouseUp(message, HitAt(message.LParam));
      TViewTreeMouse::WndProc(message);
      return;
    case WM_LBUTTONDBLCLK:
      DoStateChange(tsLeftDblClick);
      TViewTreeMouse::WndProc(message);
      HandleMouseDblClick(message, HitAt(message.LParam));
      DoStateChange(0, tsLeftDblClick);
      return;
    case WM_RBUTTONDOWN:
      DoStateChange(tsRightButtonDown);
      // The right-button state stays set even when the header is busy.
      if (!headerIdle) return;
      TViewTreeMouse::WndProc(message);
      if ((options & toRightClickSelect) != 0) HandleMouseDown(message, HitAt(message.LParam));
      return;
    case WM_RBUTTONUP: {
      DoStateChange(0, tsRightButtonDown | tsPopupMenuShown);
      if (!headerIdle) return;
      if (Application != nullptr) Application->CancelHint();
      // Releasing the right button ends a rubber-band selection, but only when a PopupMenu exists.
      if (IsMouseSelecting() && PopupMenu != nullptr) {
        DoStateChange(0, tsDrawSelPending | tsDrawSelecting);
        InvalidateTree();
      }
      TViewTreeMouse::WndProc(message);
      const THitInfo hit = HitAt(message.LParam);
      if ((options & toRightClickSelect) != 0) HandleMouseUp(message, hit);
      // Node menus from DoGetPopupMenu are shown only when the control has no PopupMenu of its
      // own. That menu comes through WM_CONTEXTMENU instead.
      if (PopupMenu == nullptr) DoPopupMenu(hit.HitNode, hit.HitColumn, p);
      return;
    }
    case WM_RBUTTONDBLCLK:
      DoStateChange(tsRightDblClick);
      TViewTreeMouse::WndProc(message);
      if ((options & toRightClickSelect) != 0) HandleMouseDblClick(message, HitAt(message.LParam));
      DoStateChange(0, tsRightDblClick);
      return;
    case WM_MBUTTONDOWN: {
      DoStateChange(tsMiddleButtonDown);
      if (!headerIdle) return;
      TViewTreeMouse::WndProc(message);
      const RECT client = TreeClientRect();
      // Panning starts only when the content exceeds the client area in some direction. Example:
      // rangeX_ 800 in a client 600 wide.
      const bool larger = rangeX_ > client.right || VerticalRange() > client.bottom;
      if ((TreeOptions().MiscOptions() & toWheelPanning) != 0 && !WheelPanning() && !InState(tsScrolling) &&
          larger) {
        lastClickPos_ = p;
        StartWheelPanning(p);
        return;
      }
      // A middle press that does not start panning ends any panning still running.
      StopWheelPanning();
      if ((options & toMiddleClickSelect) != 0) HandleMouseDown(message, HitAt(message.LParam));
      return;
    }
    case WM_MBUTTONUP:
      DoStateChange(0, tsMiddleButtonDown);
      // Without panning or scrolling, this is an ordinary release routed like the other buttons.
      if (!WheelPanning() && !InState(tsScrolling)) {
        if (!headerIdle) return;
        TViewTreeMouse::WndProc(message);
        if ((options & toMiddleClickSelect) != 0) HandleMouseUp(message, HitAt(message.LParam));
      } else if (InState(tsWheelScrolling)) {
        // Released where it was pressed: the view pans until the next press.
        DoStateChange(0, tsWheelPanning);
      } else {
        // Any other release during panning ends it.
        StopWheelPanning();
      }
      return;
    case WM_MBUTTONDBLCLK:
      DoStateChange(tsMiddleDblClick);
      TViewTreeMouse::WndProc(message);
      if ((options & toMiddleClickSelect) != 0) HandleMouseDblClick(message, HitAt(message.LParam));
      DoStateChange(0, tsMiddleDblClick);
      return;
  }
}

void TViewTreeMessages::WheelMessage(TMessage& message) {
  // Any wheel turn ends wheel panning. Result 1 marks the message handled, and DoMouseWheel may
  // consume it completely.
  StopWheelPanning();
  message.Result = 1;
  const int delta = GET_WHEEL_DELTA_WPARAM(message.WParam);
  if (DoMouseWheel(KeyboardShiftState(), delta,
                   POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)}))
    return;
  const bool ctrl = (GET_KEYSTATE_WPARAM(message.WParam) & MK_CONTROL) != 0;
  const RECT client = TreeClientRect();
  const int rowHeight = static_cast<int>(DefaultNodeHeight());
  // When all rows fit in the client height, the wheel scrolls horizontally by Indent per notch,
  // and Ctrl multiplies that by the client width. Example: delta 120 with Indent 18 gives 18
  // pixels. The integer division gives 0 for deltas under WHEEL_DELTA.
  if (client.bottom >= VerticalRange()) {
    int amount = delta / WHEEL_DELTA;
    if (ctrl) amount *= client.right;
    const int step = amount * static_cast<int>(Indent());
    // In right-to-left reading the horizontal direction is reversed.
    SetOffsetX(offsetX_ + (UseRightToLeftReading() ? -step : step));
    return;
  }
  // A page is the number of whole default rows in the client height. A row height of 0 gives 0.
  const int page = rowHeight > 0 ? client.bottom / rowHeight : 0;
  int amount = 0;
  if (ctrl) {
    amount = page * (delta / WHEEL_DELTA);
  } else {
    // Three lines stay when the system call does not fill in the value. 0xFFFFFFFF asks for a page
    // per notch. Example: delta 120 with 3 lines scrolls 3 rows, and delta 40 scrolls 1.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    amount =
        lines == 0xFFFFFFFF ? page * (delta / WHEEL_DELTA) : delta * static_cast<int>(lines) / WHEEL_DELTA;
  }
  // A positive delta raises offsetY_, as Ctrl+Page Up does, which moves the view towards the top.
  SetOffsetY(offsetY_ + amount * rowHeight);
}

// The position arrives in client coordinates and is converted to screen coordinates for Popup.
// tsPopupMenuShown stops WM_CONTEXTMENU from opening PopupMenu as well, and stopping EditTimer
// keeps a pending edit from starting under the menu.
void TViewTreeMessages::DoPopupMenu(PViewNode node, TColumnIndex column, POINT position) {
  TPopupMenu* menu = DoGetPopupMenu(node, column, position);
  if (menu == nullptr) return;
  DoStateChange(tsPopupMenuShown);
  StopTimer(EditTimer);
  menu->PopupComponent = this;
  ClientToScreen(Handle(), &position);
  menu->Popup(position.x, position.y);
}

void TViewTreeMessages::PrintClient(HDC dc) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  // The client rectangle is moved into tree coordinates by the scroll offsets and painted at the
  // client's top-left corner. Example: offsetY_ -200 paints from tree pixel 200.
  RECT window = TreeClientRect();
  const POINT target{window.left, window.top};
  window.left += effectiveOffsetX_;
  window.right += effectiveOffsetX_;
  window.top -= offsetY_;
  window.bottom -= offsetY_;
  PaintTree(canvas, window, target,
            poBackground | poDrawFocusRect | poDrawSelection | poDrawDropMark | poGridLines);
  // The canvas is detached so it keeps no hold on the caller's DC.
  canvas.SetHandle(0);
}

// --- the keyboard ---

bool TViewTreeMessages::DoKeyAction(WORD& charCode, TShiftState& shift) {
  bool doDefault = true;
  // OnKeyAction may change the key and shift state, or clear doDefault to stop the tree's own
  // handling.
  if (OnKeyAction) OnKeyAction(this, charCode, shift, doDefault);
  return doDefault;
}

void TViewTreeMessages::KeyDownMessage(TMessage& message) {
  WORD key = static_cast<WORD>(message.WParam);
  TShiftState shift = KeyboardShiftState();
  // KeyDown may set the key to 0, which swallows the key.
  KeyDown(key, shift);
  if (key == 0) return;
  // Tab, Return and Escape go to the form's focus order and buttons unless wanted here.
  const bool dialogKey = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
  if (dialogKey && DoDialogKey(key, message.LParam)) return;
  if (!DoKeyAction(key, shift)) return;
  // Any key other than Space cancels a checkbox pressed with Space.
  if (InState(tsKeyCheckPending) && key != VK_SPACE) CancelCheckPress();
  HandleKeyDown(key, shift);
}

// Restores the unpressed look of the pending check node without calling DoCheckClick.
void TViewTreeMessages::CancelCheckPress() {
  DoStateChange(0, tsKeyCheckPending);
  if (PViewNode node = std::exchange(checkNode_, nullptr); node != nullptr) {
    node->CheckState = UnpressedCheckState(node->CheckState);
    InvalidateNode(node);
  }
}

void TViewTreeMessages::KeyUpMessage(TMessage& message) {
  TViewTreeMouse::WndProc(message);
  // Only the release of Space that PressCheckBox started finishes a key check.
  if (message.WParam != VK_SPACE || !InState(tsKeyCheckPending)) return;
  DoStateChange(0, tsKeyCheckPending);
  PViewNode node = std::exchange(checkNode_, nullptr);
  if (node == nullptr) return;
  node->CheckState = UnpressedCheckState(node->CheckState);
  // The click is applied only if focus is still on the pressed node, so moving focus while Space
  // is held drops it.
  if (node == focusedNode_) DoCheckClick(node, pendingCheckState_);
  InvalidateNode(node);
}

void TViewTreeMessages::HandleKeyDown(WORD key, TShiftState shift) {
  if (IsNavigationKey(key)) {
    NavigationKey(key, shift);
    return;
  }
  key = NumericPadKey(key, shift);
  const bool ctrl = (shift & ssCtrl) != 0;
  const bool searching = InState(tsIncrementalSearching);
  switch (key) {
    case VK_ADD:
    case VK_SUBTRACT:
      // During a search, + and - are search characters. The pending flag lets the following
      // WM_CHAR add them.
      if (searching) {
        DoStateChange(tsIncrementalSearchPending);
      } else {
        ExpandKey(key == VK_ADD, shift);
      }
      return;
    case VK_MULTIPLY:
    case VK_DIVIDE:
      if (searching) {
        DoStateChange(tsIncrementalSearchPending);
      } else if (focusedNode_ != nullptr) {
        // Expands or collapses the whole subtree of the focused node.
        key == VK_MULTIPLY ? FullExpand(focusedNode_) : FullCollapse(focusedNode_);
      }
      return;
    case VK_F1:
      ShowHelp();
      return;
    case VK_F2:
      // F2 starts editing only when no modifier is held and the focused cell can be edited.
      if ((shift & (ssShift | ssCtrl | ssAlt)) == 0 && focusedNode_ != nullptr &&
          CanEdit(focusedNode_, focusedColumn_)) {
        editColumn_ = focusedColumn_;
        DoEdit();
      }
      return;
    case VK_ESCAPE:
      // Escape first ends a rubber-band selection, and only otherwise cancels editing.
      if (IsMouseSelecting()) {
        DoStateChange(0, tsDrawSelPending | tsDrawSelecting);
        InvalidateTree();
      } else if (InState(tsEditing | tsEditPending)) {
        CancelEditNode();
      }
      return;
    case VK_SPACE:
      SpaceKey();
      return;
    case 'A':
    case 'a':
      // Ctrl+A selects everything, while a plain A is a search character.
      if (ctrl) {
        SelectAll(false);
      } else {
        DoStateChange(tsIncrementalSearchPending);
      }
      return;
    case VK_APPS:
      if (focusedNode_ != nullptr) {
        // The menu opens at the vertical middle of the focused cell, half its width in, capped by
        // the column width and the client width. Example: a display rect from 40 to 440 with a
        // 150-wide column gives x = 190.
        const RECT r = GetDisplayRect(focusedNode_, focusedColumn_, true);
        int width = (r.right - r.left) / 2;
        if (Header().Columns().IsValidColumn(focusedColumn_)) {
          width = std::min(width, Header().Columns()[focusedColumn_].Width());
        }
        width = std::min<int>(width, TreeClientRect().right);
        DoPopupMenu(focusedNode_, focusedColumn_, POINT{r.left + width, (r.top + r.bottom) / 2});
      }
      return;
    default:
      // Printable keys (32 and above) without Ctrl or Alt mark the coming WM_CHAR for incremental
      // search.
      if ((shift & (ssCtrl | ssAlt)) == 0 && key >= 32) DoStateChange(tsIncrementalSearchPending);
  }
}

void TViewTreeMessages::ShowHelp() {
  // Uses the focused node's help context first, then walks up the parent controls until it finds a
  // nonzero context.
  int context = focusedNode_ != nullptr ? DoGetHelpContext(focusedNode_) : 0;
  for (TControl* control = this; control != nullptr && context == 0; control = control->Parent())
    context = control->HelpContext;
  if (context != 0 && Application != nullptr) Application->HelpContext(context);
}

void TViewTreeMessages::ExpandKey(bool expand, TShiftState shift) {
  const bool ctrl = (shift & ssCtrl) != 0, withShift = (shift & ssShift) != 0;
  // Without Ctrl, the focused node is toggled only when its expanded state differs from the
  // requested one.
  if (!ctrl) {
    if (focusedNode_ != nullptr && focusedNode_->Has(vsHasChildren) &&
        focusedNode_->Has(vsExpanded) != expand) {
      ToggleNode(focusedNode_);
    }
  } else if (withShift) {
    // Ctrl+Shift acts on the whole tree, and Ctrl alone fits the columns to their text or restores
    // their widths.
    expand ? FullExpand() : FullCollapse();
  } else if (expand) {
    Header().FitColumnsToText(false);
  } else {
    Header().RestoreColumnWidths();
  }
}

void TViewTreeMessages::SpaceKey() {
  // Without check support, Space is a search character.
  if ((TreeOptions().MiscOptions() & toCheckSupport) == 0) {
    DoStateChange(tsIncrementalSearchPending);
    return;
  }
  if (focusedNode_ != nullptr) PressCheckBox(focusedNode_, tsKeyCheckPending);
}

void TViewTreeMessages::NavigationKey(WORD key, TShiftState shift) {
  const bool multiSelect = (TreeOptions().SelectionOptions() & toMultiSelect) != 0;
  const TShiftState modifiers = shift & (ssShift | ssCtrl | ssAlt);
  const bool withShift = (shift & ssShift) != 0;
  // Shift extends the selection only with multi-select and outside editing. Page, Home and End
  // then select a whole block.
  const bool extendedSelection = withShift && multiSelect && !InState(tsEditing);
  const bool rangeAdd =
      extendedSelection && (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME);
  const bool repaintAll = rangeAdd || SelectedCount() > 1;
  const bool grid = (TreeOptions().MiscOptions() & toGridExtensions) != 0;
  // The selection is dropped before the new focus is added when there are no modifiers, with
  // single select, for Backspace or Tab (in grid mode only with Shift), or when neither Shift nor
  // Ctrl is held.
  const bool clear = modifiers == 0 || !multiSelect ||
                     ((key == VK_BACK || key == VK_TAB) && (!grid || withShift)) ||
                     (shift & (ssShift | ssCtrl)) == 0;
  PViewNode lastFocused = focusedNode_;
  // With modifiers and no focus, the block starts at the first visible node.
  if (lastFocused == nullptr && modifiers != 0) lastFocused = GetFirstVisible();
  if (rangeAnchor_ == nullptr) {
    // The range anchor defaults to the first selected node, else the first node.
    rangeAnchor_ = GetFirstSelected();
    if (rangeAnchor_ == nullptr) rangeAnchor_ = GetFirst();
  }
  const PViewNode before = focusedNode_;
  MoveByKey(key, shift, extendedSelection);
  const bool moved = focusedNode_ != before;
  bool cleared = false;
  // Nothing is cleared when focus stayed put and exactly one node is selected. Example: Down on
  // the last row keeps that row selected.
  if (clear && (moved || SelectedCount() != 1)) {
    ClearSelection();
    cleared = true;
  }
  if (modifiers == 0 && focusedNode_ != nullptr) {
    // Unmodified moves carry the anchor and the selection level along with the focus.
    rangeAnchor_ = focusedNode_;
    selectionLevel_ = static_cast<int>(GetNodeLevel(focusedNode_));
  }
  if (rangeAdd && lastFocused != nullptr && focusedNode_ != nullptr)
    SelectNodes(lastFocused, focusedNode_, true);
  if (focusedNode_ != nullptr && (moved || cleared)) AddToSelection(focusedNode_);
  // Block selections or multiple selected nodes can change many rows, so the whole tree repaints.
  if (repaintAll) InvalidateTree();
}

void TViewTreeMessages::PageKey(bool up, bool ctrl) {
  const int clientHeight = TreeClientRect().bottom;
  if (ctrl) {
    // Ctrl scrolls by one client height without moving focus.
    SetOffsetY(offsetY_ + (up ? clientHeight : -clientHeight));
    return;
  }
  PViewNode node = focusedNode_;
  if (node == nullptr) {
    SetFocusedNode(up ? GetFirstVisible() : GetLastVisible());
    return;
  }
  int height = 0;
  // Walks visible nodes while their total height stays below the client height. Example: client
  // 100 with 18-pixel rows moves 5 rows (90), because a sixth would make 108.
  for (PViewNode next = up ? GetPreviousVisible(node) : GetNextVisible(node);
       next != nullptr && height + static_cast<int>(next->NodeHeight) < clientHeight;
       next = up ? GetPreviousVisible(next) : GetNextVisible(next)) {
    height += next->NodeHeight;
    node = next;
  }
  SetFocusedNode(node);
}

void TViewTreeMessages::HomeEndKey(bool home, TShiftState shift) {
  // In right-to-left alignment, Home goes to the last visible node and End to the first.
  const bool toStart = home != UseRightToLeftAlignment();
  PViewNode target = toStart ? GetFirstVisible() : GetLastVisible();
  const bool ctrl = (shift & ssCtrl) != 0;
  const bool grid = (TreeOptions().MiscOptions() & toGridExtensions) != 0;
  const bool fullRow = (TreeOptions().SelectionOptions() & toFullRowSelect) != 0;
  TColumnIndex column = NoColumn;
  if (Header().UseColumns()) {
    const TViewTreeColumns& columns = Header().Columns();
    // Takes the first column from the Home or End side that DoFocusChanging accepts. The search
    // runs on the visible columns only.
    for (column = home ? columns.FirstVisibleColumn() : columns.LastVisibleColumn();
         columns.IsValidColumn(column) && !DoFocusChanging(focusedNode_, target, focusedColumn_, column);
         column = home ? columns.NextVisibleColumn(column) : columns.PreviousVisibleColumn(column)) {
    }
  }
  if (Header().Columns().IsValidColumn(column)) {
    // In grid mode without Ctrl or full-row select, Home and End only move the focused column.
    if (grid && !ctrl && !fullRow) {
      SetFocusedColumn(column);
      return;
    }
    // Ctrl alone outside grid mode scrolls the target into view, then to the left edge or to the
    // far end. -2147483647 is one above the lowest int.
    if (ctrl && (shift & (ssShift | ssAlt)) == 0 && !grid) {
      if (target != nullptr) {
        ScrollIntoView(target, (TreeOptions().SelectionOptions() & toCenterScrollIntoView) != 0,
                       (TreeOptions().AutoOptions() & toDisableAutoscrollOnFocus) == 0);
      }
      SetOffsetX(home && !UseRightToLeftReading() ? 0 : -2147483647);
      return;
    }
  }
  SetFocusedNode(target);
  if (grid && !fullRow && Header().Columns().IsValidColumn(column)) SetFocusedColumn(column);
}

void TViewTreeMessages::TabKey(bool back) {
  // Tab moves focus only with extended focus and columns in use.
  if ((TreeOptions().SelectionOptions() & toExtendedFocus) == 0 || !Header().UseColumns()) return;
  const TViewTreeColumns& columns = Header().Columns();
  PViewNode node = focusedNode_;
  TColumnIndex column = focusedColumn_;
  while (node != nullptr) {
    // Steps through the visible columns and wraps to the next or previous visible node. It stops
    // at the first cell DoFocusChanging accepts, and the tree's end leaves focus unchanged.
    column = back ? columns.PreviousVisibleColumn(column) : columns.NextVisibleColumn(column);
    if (!columns.IsValidColumn(column)) {
      node = back ? GetPreviousVisible(node) : GetNextVisible(node);
      if (node == nullptr) return;
      column = back ? columns.LastVisibleColumn() : columns.FirstVisibleColumn();
    }
    if (DoFocusChanging(focusedNode_, node, focusedColumn_, column)) {
      SetFocusedNodeAndColumn(node, column);
      return;
    }
  }
}

void TViewTreeMessages::MoveByKey(WORD key, TShiftState shift, bool extendedSelection) {
  const bool ctrl = (shift & ssCtrl) != 0;
  const bool noModifier = (shift & (ssShift | ssCtrl | ssAlt)) == 0;
  const bool columnMoves = (TreeOptions().SelectionOptions() & toExtendedFocus) != 0 &&
                           (TreeOptions().MiscOptions() & toGridExtensions) != 0;
  // Indent is negated in right-to-left reading, so Ctrl+Left and Ctrl+Right scroll by screen
  // direction.
  const int indent = static_cast<int>(Indent()) * (UseRightToLeftReading() ? -1 : 1);
  const PViewNode old = focusedNode_;
  switch (key) {
    case VK_BACK:
      if (InState(tsIncrementalSearching)) {
        DoStateChange(tsIncrementalSearchPending);
      } else if (old != nullptr && old->Parent != root_) {
        SetFocusedNode(old->Parent);
      }
      return;
    case VK_TAB:
      TabKey((shift & ssShift) != 0);
      return;
    case VK_PRIOR:
    case VK_NEXT:
      PageKey(key == VK_PRIOR, ctrl);
      return;
    case VK_HOME:
    case VK_END:
      HomeEndKey(key == VK_HOME, shift);
      return;
    case VK_LEFT:
    case VK_RIGHT: {
      const bool left = key == VK_LEFT;
      if (ctrl) {
        SetOffsetX(offsetX_ + (left ? indent : -indent));
      } else if (columnMoves) {
        const TColumnIndex next = left ? Header().Columns().PreviousVisibleColumn(focusedColumn_)
                                       : Header().Columns().NextVisibleColumn(focusedColumn_);
        if (Header().Columns().IsValidColumn(next)) SetFocusedColumn(next);
      } else if (old == nullptr) {
        SetFocusedNode(GetFirstVisible());
      } else if (noModifier && old->Has(vsHasChildren) && old->Has(vsExpanded) == left) {
        ToggleNode(old);
      } else if (left) {
        if (old->Parent == root_) return;
        const PViewNode parent = old->Parent;
        SetFocusedNode(parent);
        // If the focus change was refused, the selection is left as it is.
        if (!extendedSelection || focusedNode_ != parent) return;
        // Moving to the parent from a node with earlier siblings selects the block between them.
        // Otherwise, when the parent lies after the anchor, the old node is deselected, which
        // shrinks the block.
        if (old->PrevSibling != nullptr) {
          SelectNodes(parent, old, true);
        } else if (CompareNodePositions(parent, rangeAnchor_) > 0) {
          RemoveFromSelection(old);
        }
      } else {
        const PViewNode child = GetFirstVisibleChild(old);
        if (child == nullptr) return;
        SetFocusedNode(child);
        // Moving to a child that lies before the anchor shrinks the selection by deselecting the
        // old node.
        if (extendedSelection && focusedNode_ == child && CompareNodePositions(child, rangeAnchor_) < 0) {
          RemoveFromSelection(old);
        }
      }
      return;
    }
    case VK_UP:
    case VK_DOWN: {
      const bool up = key == VK_UP;
      if (ctrl) {
        // Ctrl+Up and Ctrl+Down scroll by one default row height without moving focus.
        const int step = static_cast<int>(DefaultNodeHeight());
        SetOffsetY(offsetY_ + (up ? step : -step));
        return;
      }
      PViewNode next = old == nullptr ? (up ? GetLastVisible() : GetFirstVisible())
                                      : (up ? GetPreviousVisible(old) : GetNextVisible(old));
      if (next == nullptr) {
        // At either end of the list, focus stays and the old node repaints.
        if (old != nullptr) InvalidateNode(old);
        return;
      }
      // A column index below NoColumn is replaced by the header's main column.
      if (focusedColumn_ < NoColumn) focusedColumn_ = Header().MainColumn();
      SetFocusedNode(next);
      const int side = up ? 1 : -1;
      // Moving towards the anchor deselects the node being left. Example: Up (side 1) from a node
      // after the anchor removes that node.
      if (extendedSelection && old != nullptr && focusedNode_ == next &&
          CompareNodePositions(old, rangeAnchor_) * side > 0) {
        RemoveFromSelection(old);
      }
      return;
    }
  }
}

// --- tree-view queries ---

bool TViewTreeMessages::OwnsNode(const void* item) {
  // A linear walk over all nodes without initialising them. A pointer from a query is used as a
  // node only if this walk finds it.
  if (item == nullptr) return false;
  for (PViewNode node = GetFirstNoInit(); node != nullptr; node = GetNextNoInit(node)) {
    if (node == item) return true;
  }
  return false;
}

LRESULT TViewTreeMessages::TreeViewQuery(const TMessage& message) {
  switch (message.Msg) {
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(message.LParam);
      if (rect == nullptr) return FALSE;
      HTREEITEM item = nullptr;
      // As input, the rectangle's first bytes hold the item handle, and the result overwrites it.
      // A nonzero WParam asks for the text part only.
      std::memcpy(&item, rect, sizeof(item));
      if (!OwnsNode(item)) return FALSE;
      *rect = GetDisplayRect(static_cast<PViewNode>(item), NoColumn, message.WParam != 0);
      return TRUE;
    }
    case TVM_GETNEXTITEM: {
      auto* item = reinterpret_cast<void*>(message.LParam);
      // Only relations that start from a given node check lParam. Root, first visible, drop
      // target, caret and last visible ignore it.
      const bool needsNode = message.WParam == TVGN_NEXT || message.WParam == TVGN_PREVIOUS ||
                             message.WParam == TVGN_PARENT || message.WParam == TVGN_CHILD ||
                             message.WParam == TVGN_NEXTVISIBLE || message.WParam == TVGN_PREVIOUSVISIBLE;
      if (needsNode && !OwnsNode(item)) return 0;
      const auto node = static_cast<PViewNode>(item);
      PViewNode answer = nullptr;
      switch (message.WParam) {
        case TVGN_ROOT:
          answer = GetFirst();
          break;
        case TVGN_NEXT:
          answer = GetNextSibling(node);
          break;
        case TVGN_PREVIOUS:
          answer = GetPreviousSibling(node);
          break;
        case TVGN_PARENT:
          // Top-level nodes report no parent, because root_ is never handed out.
          answer = node->Parent != root_ ? node->Parent : nullptr;
          break;
        case TVGN_CHILD:
          answer = GetFirstChild(node);
          break;
        case TVGN_FIRSTVISIBLE:
          answer = GetFirstVisible();
          break;
        case TVGN_NEXTVISIBLE:
          answer = GetNextVisible(node);
          break;
        case TVGN_PREVIOUSVISIBLE:
          answer = GetPreviousVisible(node);
          break;
        case TVGN_DROPHILITE:
          answer = dropTargetNode_;
          break;
        case TVGN_CARET:
          answer = focusedNode_;
          break;
        case TVGN_LASTVISIBLE:
          answer = GetLastVisible();
          break;
        default:
          break;
      }
      return reinterpret_cast<LRESULT>(answer);
    }
    default: {
      auto* item = reinterpret_cast<TVITEMA*>(message.LParam);
      // Only items named by a handle (TVIF_HANDLE) that belongs to this tree are answered.
      if (item == nullptr || (item->mask & TVIF_HANDLE) == 0 || !OwnsNode(item->hItem)) return FALSE;
      const auto node = static_cast<PViewNode>(item->hItem);
      bool ghosted = false;
      TImageList* images = nullptr;
      if ((item->mask & TVIF_CHILDREN) != 0) item->cChildren = static_cast<int>(node->ChildCount);
      if ((item->mask & TVIF_IMAGE) != 0)
        item->iImage = DoGetImageIndex(node, ikNormal, NoColumn, ghosted, images);
      if ((item->mask & TVIF_SELECTEDIMAGE) != 0) {
        item->iSelectedImage = DoGetImageIndex(node, ikSelected, NoColumn, ghosted, images);
      }
      if ((item->mask & TVIF_STATE) != 0) {
        UINT state = 0;
        if (node == focusedNode_) state |= TVIS_FOCUSED;
        if (node->Has(vsSelected)) state |= TVIS_SELECTED;
        if (node->Has(vsCutOrCopy)) state |= TVIS_CUT;
        if (node == dropTargetNode_) state |= TVIS_DROPHILITED;
        if (node->Has(vsExpanded)) state |= TVIS_EXPANDED;
        // The +1 turns an index of -1 (no image) into 0. The results are packed into bits 12-15
        // and 8-11 of the state. Example: state image 2 gives 3 << 12 = 0x3000.
        const int stateImage = DoGetImageIndex(node, ikState, NoColumn, ghosted, images) + 1;
        const int overlay = DoGetImageIndex(node, ikOverlay, NoColumn, ghosted, images) + 1;
        state |= static_cast<UINT>(stateImage & 0xF) << 12 | static_cast<UINT>(overlay & 0xF) << 8;
        item->stateMask = 0xFF2F;
        item->state = state;
      }
      if ((item->mask & TVIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
        TFont font;
        RECT r{};
        std::u16string text;
        GetTextInfo(node, NoColumn, font, r, text);
        // The text is converted to ANSI, cut to cchTextMax - 1 characters and terminated. Example:
        // cchTextMax 5 turns "Folder" into "Fold".
        const std::string narrow = platform::WideToAnsi(text);
        const std::size_t count = std::min(narrow.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, narrow.data(), count);
        item->pszText[count] = '\0';
      }
      return TRUE;
    }
  }
}
