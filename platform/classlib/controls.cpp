/*
 * Implements the control layer over native windows. `TControl` holds bounds, text, visibility and
 * a replaceable `WindowProc`, and `Perform` routes each message through it to `Dispatch` and then
 * `DefaultHandler`. A plain control has no window: it paints through its parent's DC and gets
 * mouse input routed by that parent. `TWinControl` makes its window lazily, and the window's first
 * message goes to `InitWndProc`, which binds it to `CreationControl`, installs the control's stub
 * procedure and tags the window with the control's id. After that, native messages enter at
 * `MainWndProc`. Parents lay out children by alignment and anchors, keep a tab order, and a single
 * tracker behind a hidden capture window runs drag and dock operations.
 */
#include "platform/classlib/controls.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "platform/classlib/forms.h"
#include "platform/classlib/hint_window.h"
#include "platform/classlib/std_ctrls.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/atoms.h"
#include "platform/win/common_controls.h"
#include "platform/win/cursors.h"
#include "platform/win/input.h"
#include "platform/win/menus.h"
#include "platform/win/std_controls.h"

// Set by `CreateWnd` only around the create call; `InitWndProc` reads it for the new window's
// first message and clears it.
TWinControl* CreationControl = nullptr;

namespace {

// Controls by the id their windows' property holds (main thread only).
std::map<std::uint32_t, TWinControl*>& ControlIds() {
  // Entries are added by the `TWinControl` constructor and erased by its destructor.
  static std::map<std::uint32_t, TWinControl*> ids;
  return ids;
}
// Ids start at 1, so a window without the property, which reads as 0, matches no control.
std::uint32_t g_next_control_id = 1;

std::string Hex8(DWORD value) {
  char text[9];
  // Eight uppercase hex digits; for example, 255 gives "000000FF".
  std::snprintf(text, sizeof text, "%.8X", value);
  return text;
}

bool IsDialogKey(WORD key) { return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE; }

// The modifiers each key went down with, per thread, until its release is handled.
thread_local std::array<std::optional<TShiftState>, 256> tChordShift;

bool KeyPressMessage(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool KeyReleaseMessage(UINT message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

}  // namespace

TShiftState KeyboardShiftState() {
  TShiftState shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

// Uses the modifiers recorded when the key went down, else the current keyboard state; only the
// low byte of the key indexes the table.
TShiftState KeyChordShiftState(WORD key) { return tChordShift[key & 0xFF].value_or(KeyboardShiftState()); }

ATOM WindowAtom() {
  // Made once per process, named after the process id.
  static const ATOM atom = GlobalAddAtomA(("Quorra" + Hex8(static_cast<DWORD>(::getpid()))).c_str());
  return atom;
}

ATOM ControlAtom() {
  // Made once per thread, named after the instance and the thread id.
  thread_local const ATOM atom =
      GlobalAddAtomA(("ControlOfs" + Hex8(HInstance) + Hex8(platform::win::ThisThreadId())).c_str());
  return atom;
}

// --- TControl ------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // `Perform` always goes through `WindowProc`, so a replacement sees every message sent this way.
  WindowProc = DefaultWindowProc{this};
  // Font edits reach the control as `CM_FONTCHANGED`.
  font_.OnChange = [this](TObject*) { Perform(CM_FONTCHANGED, 0, 0); };
}

TControl::~TControl() {
  Destroying();
  actionLink_.reset();
  // Leaving the parent takes the control out of its parent's lists and repaints the area it
  // covered.
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // `RemoveControl` clears `parent_` and `InsertControl` sets it, so this method never assigns it
  // directly.
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (parent != nullptr) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Unchanged bounds cause no repaint and no `ChildrenChanged`.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // The parent is invalidated twice: once for the old area and once for the new one.
  if (parent_ != nullptr && visible_) parent_->Invalidate();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  NoteAnchorGaps();
  if (parent_ != nullptr && visible_) parent_->Invalidate();
  if (parent_ != nullptr) parent_->ChildrenChanged();
}

void TControl::SetAnchors(TAnchors value) {
  anchors_ = value;
  NoteAnchorGaps();
}

// Measured against the parent's client area at that moment. For example, a client right edge of
// 200 with left 150 and width 30 gives `rightGap_` 20.
void TControl::NoteAnchorGaps() {
  if (parent_ == nullptr) return;
  const RECT client = parent_->ClientRect();
  rightGap_ = client.right - (left_ + width_);
  bottomGap_ = client.bottom - (top_ + height_);
}

namespace {

// Along one axis, to a far edge that moved: anchored at the near edge too the size
// follows, else the place.
void FollowFarEdge(bool nearAnchored, int farEdge, int& start, int& size) {
  // Example: a far edge of 180 with start 10 gives size 170 when the near edge is anchored.
  // Otherwise, a size of 30 moves the start to 150. Size never drops below 0.
  if (nearAnchored) {
    size = std::max(0, farEdge - start);
  } else {
    start = farEdge - size;
  }
}

}  // namespace

// Keeps the gaps to the anchored right and bottom edges of the parent's new client area.
void TControl::FollowAnchors(const RECT& parentClient) {
  // Example: with `akLeft|akRight`, a gap of 20 and left 150, a parent client right edge of 300
  // gives width 130.
  int left = left_, top = top_, width = width_, height = height_;
  if (anchors_ & akRight)
    FollowFarEdge((anchors_ & akLeft) != 0, parentClient.right - rightGap_, left, width);
  if (anchors_ & akBottom)
    FollowFarEdge((anchors_ & akTop) != 0, parentClient.bottom - bottomGap_, top, height);
  SetBounds(left, top, width, height);
}

void TControl::SetAlign(TAlign value) {
  if (value == align_) return;
  align_ = value;
  // The parent lays out all its children again, not just this one.
  if (parent_ != nullptr) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // The control handles the change before its parent repaints.
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
  if (parent_ != nullptr) parent_->Invalidate();
  if (parent_ != nullptr) parent_->ChildrenChanged();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

std::string TControl::GetText() {
  // Asks for the text through messages, so a windowed control reads its window and a plain one
  // reads `text_`.
  auto length = Perform(WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return {};
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  auto got = Perform(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  // The buffer has room for the terminator, and the reply is clamped to [0, length], so a short or
  // negative answer trims the string.
  buffer.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
  return buffer;
}

void TControl::SetText(const std::string& value) {
  // Unchanged text sends nothing, so no `CM_TEXTCHANGED` fires.
  if (GetText() == value) return;
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Perform(CM_COLORCHANGED, 0, 0);
}

bool TControl::WindowProcIsDefault() const {
  // True only when `WindowProc` holds the default bound to this very control.
  const auto* method = WindowProc.target<DefaultWindowProc>();
  return method != nullptr && method->control == this;
}

LRESULT TControl::Perform(UINT message, WPARAM wParam, LPARAM lParam) {
  // The result starts at 0 for messages that nobody answers.
  TMessage m{message, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }

void TControl::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_HINTSHOW: {
      // The linked action may add to the hint or refuse it.
      auto* info = reinterpret_cast<THintInfo*>(message.LParam);
      // A result of 1 tells the caller to show no hint.
      if (actionLink_ && IsHintInfo(info) && !actionLink_->DoShowHint(info->HintStr)) message.Result = 1;
      return;
    }
    case CM_VISIBLECHANGED:
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
      Invalidate();
      return;
    case CM_DRAG:
      // A `CM_DRAG` without a drag record is ignored, because `DragMessage` reads through that
      // pointer.
      if (message.LParam != 0) DragMessage(message);
      return;
    default:
      DefaultHandler(message);
  }
}

void TControl::DefaultHandler(TMessage& message) {
  switch (message.Msg) {
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(message.LParam);
      // `WParam` is the buffer size, terminator included. For example, `WParam` 4 with "hello"
      // copies "hel" and answers 3.
      if (buffer == nullptr || message.WParam == 0) return;
      std::size_t count = std::min<std::size_t>(text_.size(), message.WParam - 1);
      std::copy_n(text_.begin(), count, buffer);
      buffer[count] = 0;
      message.Result = static_cast<LRESULT>(count);
      return;
    }
    case WM_GETTEXTLENGTH:
      message.Result = static_cast<LRESULT>(text_.size());
      return;
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<const char*>(message.LParam);
      // Null text empties the stored text.
      text_ = text ? text : "";
      message.Result = 1;
      return;
    }
    default:
      message.Result = 0;
  }
}

TBasicAction* TControl::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TControl::SetAction(TBasicAction* action) { LinkToAction(*this, actionLink_, action); }

std::unique_ptr<TControlActionLink> TControl::CreateActionLink() {
  return std::make_unique<TControlActionLink>(this);
}

void TControl::ActionChange(TObject* sender, bool checkDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (action == nullptr) return;
  std::string caption = Caption();
  // With `checkDefaults`, the action fills only properties still at their defaults: caption empty
  // or equal to `Name`, enabled, hint empty, visible.
  if (!checkDefaults || caption.empty() || caption == Name()) SetCaption(action->Caption());
  if (!checkDefaults || enabled_) SetEnabled(action->Enabled());
  if (!checkDefaults || hint_.empty()) SetHint(action->Hint());
  if (!checkDefaults || visible_) SetVisible(action->Visible());
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Dropping the link when its action is removed keeps `Action()` from returning a destroyed
  // object.
  if (operation == TOperation::opRemove && component == Action()) actionLink_.reset();
}

void TControl::InitiateAction() {
  if (actionLink_) actionLink_->Update();
}

void TControl::Click() {
  // An action that executes takes the click, and then `OnClick` does not run.
  if (actionLink_ && actionLink_->Execute(this)) return;
  if (OnClick) OnClick(this);
}

void TControl::Invalidate() {
  // A plain control has no window, so it invalidates its rectangle on the parent's window, and
  // only while the parent has one and this control is visible.
  if (parent_ != nullptr && parent_->HandleAllocated() && visible_) {
    RECT rect = BoundsRect();
    InvalidateRect(parent_->Handle(), &rect, TRUE);
  }
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::Update() {
  if (parent_ != nullptr) parent_->Update();
}

// --- TGraphicControl -----------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& message) {
  // Only a `WM_PAINT` carrying a DC, as `PaintControls` sends it, paints here; anything else takes
  // the usual route.
  if (message.Msg != WM_PAINT || message.WParam == 0) {
    TControl::Dispatch(message);
    return;
  }
  // The parent hands its paint DC, moved to this control's corner.
  canvas_->SetHandle(static_cast<HDC>(message.WParam));
  canvas_->Font().Assign(&Font());
  Paint();
  // The canvas holds the DC only while `Paint` runs.
  canvas_->SetHandle(0);
}

void TGraphicControl::FollowClick(const TMessage& message) {
  // A click needs a left press seen here, then a release inside the control in its own
  // coordinates. For example, a release at (-1, 5) does not click.
  const bool released = message.Msg == WM_LBUTTONUP && clickPressed_;
  if (message.Msg == WM_LBUTTONDOWN) clickPressed_ = true;
  if (message.Msg == WM_LBUTTONUP) clickPressed_ = false;
  const int x = GET_X_LPARAM(message.LParam);
  const int y = GET_Y_LPARAM(message.LParam);
  if (released && x >= 0 && y >= 0 && x < Width() && y < Height()) Click();
}

// --- TWinControl ---------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  // The stub gives the window a native procedure that feeds `MainWndProc`; `InitWndProc` installs
  // it.
  objectInstance_ = std::make_unique<platform::win::WindowProcStub>(
      [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        TMessage m{message, wParam, lParam, 0};
        MainWndProc(m);
        return m.Result;
      },
      false);
  id_ = g_next_control_id++;
  // `FindControl` looks up this id, read from the window's property.
  ControlIds()[id_] = this;
}

TWinControl::~TWinControl() {
  Destroying();
  // The plain control's part takes it from its parent's controls, where it no longer
  // counts as windowed; the tab order forgets it here.
  if (Parent() != nullptr) std::erase(Parent()->tabList_, this);
  // Child windows go before this one, and they go before the children are deleted.
  DestroyHandle();
  while (!controls_.empty()) {
    TControl* child = controls_.back();
    // Each child is unlinked before it is deleted, so its destructor finds no parent.
    RemoveControl(child);
    delete child;
  }
  ControlIds().erase(id_);
}

WNDPROC TWinControl::ObjectInstance() const { return objectInstance_->Proc(); }

TWinControl* TWinControl::FindControl(HWND window) {
  if (window == 0) return nullptr;
  // Maps the window's id property back to its control; a window without the property yields none.
  auto id = static_cast<std::uint32_t>(GetPropA(window, MAKEINTATOMA(ControlAtom())));
  auto found = ControlIds().find(id);
  return found == ControlIds().end() ? nullptr : found->second;
}

HWND TWinControl::Handle() {
  // Creates the window on first use, which may raise.
  if (handle_ == 0) CreateHandle();
  return handle_;
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  control->parent_ = this;
  auto* win = dynamic_cast<TWinControl*>(control);
  if (win != nullptr) {
    tabList_.push_back(win);
    // A windowed child joins the end of the tab order, or the place it was given while it had no
    // parent.
    if (win->tabOrder_ >= 0) win->SetTabOrder(win->tabOrder_);
  }
  // The child's window is made now only if this control already has one; otherwise `CreateHandle`
  // makes it later.
  if (win != nullptr && HandleAllocated()) {
    if (win->HandleAllocated()) {
      ::SetParent(win->handle_, handle_);
    } else {
      win->CreateHandle();
    }
  }
  control->Invalidate();
  if (control->Align() != alNone) AlignControls();
  ChildrenChanged();
}

void TWinControl::RemoveControl(TControl* control) {
  // A control being destroyed leaves its area on the parent to repaint, which is the plain
  // control's part: the one that still exists then.
  // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): the plain part is meant then
  control->Invalidate();
  // The child's windows are destroyed first, and `DestroyWnd` saves each one's text.
  if (auto* win = dynamic_cast<TWinControl*>(control)) win->DestroyHandle();
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    // Reset so that inserting the child again puts it at the end.
    win->tabOrder_ = -1;
    std::erase(tabList_, win);
  }
  control->parent_ = nullptr;  // NOLINT(clang-analyzer-core.NullDereference): used above, never null
  // Mouse routing forgets a removed child it was holding.
  if (control == pressedChild_) pressedChild_ = nullptr;
  // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): a control going away follows no children
  ChildrenChanged();
}

// True only if the control and every ancestor are visible and enabled; null gives false.
bool CanFocus(TWinControl* control) {
  for (TControl* c = control; c != nullptr; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return control != nullptr;
}

int TWinControl::TabOrder() const {
  if (Parent() == nullptr) return tabOrder_;
  auto& list = Parent()->tabList_;
  // With a parent, the order is the position in the parent's tab list.
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  if (Parent() == nullptr) {
    tabOrder_ = value;
    return;
  }
  auto& list = Parent()->tabList_;
  std::erase(list, this);
  // A negative or too large value goes to the end. For example, value 7 with 3 others left puts
  // the control at 3.
  std::size_t at = value < 0 ? list.size() : std::min(static_cast<std::size_t>(value), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
}

void TWinControl::SetTabStop(bool value) {
  tabStop_ = value;
  if (!HandleAllocated()) return;
  // A live window gets the style change too.
  auto style = static_cast<DWORD>(GetWindowLongW(handle_, GWL_STYLE));
  SetWindowLongW(handle_, GWL_STYLE, static_cast<LONG>(value ? style | WS_TABSTOP : style & ~WS_TABSTOP));
}

// Depth first, so each control is followed by its own descendants.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* control : tabList_) {
    list.push_back(control);
    control->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  auto count = static_cast<std::ptrdiff_t>(list.size());
  // Equals `count` when `current` is not in the list.
  std::ptrdiff_t start = std::find(list.begin(), list.end(), current) - list.begin();
  // Without a current control the search starts at one end.
  if (start == count) start = goForward ? count - 1 : 0;
  std::ptrdiff_t i = start;
  do {
    // The index wraps, so going forward from 3 of 4 gives 0. The loop tries every entry once
    // before it comes back to `start`.
    i = goForward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* candidate = list[static_cast<std::size_t>(i)];
    if (candidate != current && CanFocus(candidate) && (!checkTabStop || candidate->TabStop()) &&
        (!checkParent || candidate->Parent() == this)) {
      return candidate;
    }
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // The parent check is used exactly when the tab-stop check is not.
  if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

bool TWinControl::DoDialogKey(WORD key, LPARAM keyData) {
  LRESULT code = SendMessageW(handle_, WM_GETDLGCODE, key, 0);
  // A window that wants every key, or wants Tab, keeps the key, and the key is not offered as a
  // dialog key.
  if ((code & DLGC_WANTALLKEYS) || (key == VK_TAB && (code & DLGC_WANTTAB))) return false;
  TControl* top = this;
  while (top->Parent() != nullptr) top = top->Parent();
  // Offered to the topmost ancestor; a nonzero answer means it was taken.
  return top->Perform(CM_DIALOGKEY, key, keyData) != 0;
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  if (Parent() == nullptr && parent != nullptr && HandleAllocated()) {
    // A top-level window becomes a child: its window is made again as one.
    DestroyHandle();
  }
  TControl::SetParent(parent);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  // The window moves too, then the children follow the new client area.
  if (HandleAllocated()) MoveWindow(handle_, left, top, width, height, TRUE);
  AlignControls();
}

void TWinControl::AlignControls() {
  // Guards against a nested layout of this same control while one runs.
  if (aligning_) return;
  aligning_ = true;
  RECT rest = ClientRect();
  for (TControl* child : controls_) {
    // Anchored children follow first, against the full client area.
    if (child->Align() == alNone && (child->Anchors() & (akRight | akBottom))) child->FollowAnchors(rest);
  }
  // Each alignment takes its strip from the space left over. For example, in a 200x100 client, a
  // top child of height 20 leaves 200x80, a left child of width 50 leaves 150x80, and a
  // client-aligned child gets 150x80.
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* child : controls_) {
      if (child->Align() != align || !child->Visible()) continue;
      const int width = rest.right - rest.left, height = rest.bottom - rest.top;
      switch (align) {
        case alTop:
          child->SetBounds(rest.left, rest.top, width, child->Height());
          // Clamped so the remaining rectangle never turns inside out.
          rest.top = std::min(rest.bottom, rest.top + child->Height());
          break;
        case alBottom:
          child->SetBounds(rest.left, rest.bottom - child->Height(), width, child->Height());
          rest.bottom = std::max(rest.top, rest.bottom - child->Height());
          break;
        case alLeft:
          child->SetBounds(rest.left, rest.top, child->Width(), height);
          rest.left = std::min(rest.right, rest.left + child->Width());
          break;
        case alRight:
          child->SetBounds(rest.right - child->Width(), rest.top, child->Width(), height);
          rest.right = std::max(rest.left, rest.right - child->Width());
          break;
        default:
          child->SetBounds(rest.left, rest.top, width, height);
      }
    }
  }
  aligning_ = false;
}

void TWinControl::SetVisible(bool visible) {
  TControl::SetVisible(visible);
  // Showing does not activate the window.
  if (HandleAllocated()) ShowWindow(handle_, visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  if (HandleAllocated()) EnableWindow(handle_, enabled ? TRUE : FALSE);
}

void TWinControl::CreateParams(TCreateParams& params) {
  // Starts from defaults on every call.
  params = TCreateParams{};
  params.Caption = text_;
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // A window that holds controls does not paint over its child windows.
  if (ControlStyle & csAcceptsControls) params.Style |= WS_CLIPCHILDREN;
  if (tabStop_) params.Style |= WS_TABSTOP;
  if (!Enabled()) params.Style |= WS_DISABLED;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  // Forces the parent's window into existence.
  if (Parent() != nullptr) params.WndParent = Parent()->Handle();
  params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // `CreateWnd` compares against this procedure to tell the library's own classes from system
  // ones.
  params.WindowClass.lpfnWndProc = DefWindowProcA;
  params.WindowClass.hInstance = HInstance;
  params.WinClassName = ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& params, const char* controlClassName) {
  WNDCLASSA system{};
  // Copies a system class under this instance without `CS_GLOBALCLASS`; an unknown class leaves
  // `params` unchanged.
  if (GetClassInfoA(HInstance, controlClassName, &system)) {
    system.hInstance = HInstance;
    system.style &= ~CS_GLOBALCLASS;
    params.WindowClass = system;
  }
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // A child style without a parent window raises before anything is registered.
  if (params.WndParent == 0 && (params.Style & WS_CHILD)) {
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  }
  // `DefaultHandler` passes unhandled messages to this procedure.
  DefWndProc = params.WindowClass.lpfnWndProc;
  // Read before a layer above (the Unicode controls) puts its own procedure there.
  ownWindowClass_ = DefWndProc == DefWindowProcA;
  WNDCLASSA existing{};
  bool registered = GetClassInfoA(params.WindowClass.hInstance, params.WinClassName.c_str(), &existing);
  // The class is registered anew whenever its procedure is not `InitWndProc`, unregistering any
  // older one first.
  if (!registered || existing.lpfnWndProc != InitWndProc) {
    if (registered) UnregisterClassA(params.WinClassName.c_str(), params.WindowClass.hInstance);
    params.WindowClass.lpfnWndProc = InitWndProc;
    params.WindowClass.lpszClassName = params.WinClassName.c_str();
    if (RegisterClassA(&params.WindowClass) == 0) RaiseLastOSError();
  }
  CreationControl = this;
  CreateWindowHandle(params);
  CreationControl = nullptr;
  // A failed create leaves `handle_` at 0.
  if (handle_ == 0) RaiseLastOSError();
  text_.clear();  // the window holds the text now
  ::SendMessageA(handle_, WM_SETFONT, Font().Handle(), 0);
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  handle_ = CreateWindowExA(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(), params.Style,
                            params.X, params.Y, params.Width, params.Height, params.WndParent, 0,
                            params.WindowClass.hInstance, params.Param);
}

void TWinControl::CreateHandle() {
  if (handle_ != 0) return;
  // The parent's window first: making it makes this control's window too.
  if (Parent() != nullptr) Parent()->HandleNeeded();
  // Making the parent's window may already have made this one.
  if (handle_ != 0) return;
  ControlState |= csCreating;
  CreateWnd();
  ControlState &= ~csCreating;
  // Child windows are made after this one exists, so they have a parent window.
  for (TControl* child : controls_) {
    if (auto* win = dynamic_cast<TWinControl*>(child)) win->CreateHandle();
  }
  if (Visible() && Parent() != nullptr) ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

void TWinControl::DestroyWnd() {
  // The text lives on in the control until the window is made again.
  text_ = GetText();
  // `handle_` is cleared afterwards; the `WM_NCDESTROY` handling clears it too.
  HWND handle = handle_;
  ::DestroyWindow(handle);
  handle_ = 0;
}

void TWinControl::DestroyHandle() {
  if (handle_ == 0) return;
  // Children's windows are destroyed first.
  for (TControl* child : controls_) {
    if (auto* win = dynamic_cast<TWinControl*>(child)) win->DestroyHandle();
  }
  // Being destroyed, only the windowed part's own remains; a class whose DestroyWnd must
  // run then destroys the handle in its own destructor.
  // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): the base part is meant then
  DestroyWnd();
}

void TWinControl::RecreateWnd() {
  if (!HandleAllocated()) return;
  // The flag marks the control while its window is torn down and made again.
  ControlState |= csRecreating;
  DestroyHandle();
  CreateHandle();
  ControlState &= ~csRecreating;
}

void TWinControl::MainWndProc(TMessage& message) {
  // Escape ends a drag in any message loop (the program's own runs no application's).
  if (message.Msg == WM_KEYDOWN && message.WParam == VK_ESCAPE && CancelDrag()) return;
  const std::size_t key = message.WParam & 0xFF;
  // Recorded before dispatch so handlers see the chord's modifiers, and cleared only after the
  // release is handled.
  if (KeyPressMessage(message.Msg)) tChordShift[key] = KeyboardShiftState();
  try {
    WindowProc(message);
  } catch (const Exception& error) {
    // Without an application object, the exception goes back to the caller.
    if (Application == nullptr) throw;
    Application->HandleException(this, error);
  }
  if (KeyReleaseMessage(message.Msg)) tChordShift[key].reset();
}

void TWinControl::DefaultHandler(TMessage& message) {
  // Without a window, the plain control's text storage answers.
  if (handle_ == 0) {
    TControl::DefaultHandler(message);
    return;
  }
  message.Result = CallWindowProcA(DefWndProc, handle_, message.Msg, message.WParam, message.LParam);
}

namespace {

// The child window a WM_NOTIFY, owner-draw or scroll message is about (0 for none;
// a menu's owner-draw request is the window's own).
HWND ChildOfMessage(const TMessage& message) {
  // For the scroll messages, `LParam` is the child's window.
  if (message.Msg == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
    return header != nullptr ? header->hwndFrom : 0;
  }
  if (message.Msg == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
    // A menu's owner-draw request yields 0, finds no control, and falls to the default handler.
    return draw != nullptr && draw->CtlType != ODT_MENU ? draw->hwndItem : 0;
  }
  return static_cast<HWND>(message.LParam);
}

}  // namespace

bool TWinControl::RouteMouseToGraphicChild(TMessage& message) {
  const bool down =
      message.Msg == WM_LBUTTONDOWN || message.Msg == WM_RBUTTONDOWN || message.Msg == WM_MBUTTONDOWN;
  const bool up = message.Msg == WM_LBUTTONUP || message.Msg == WM_RBUTTONUP || message.Msg == WM_MBUTTONUP;
  // Only button presses, releases and moves are routed.
  if (!down && !up && message.Msg != WM_MOUSEMOVE) return false;
  // A window of a system class (a tool bar, a list) handles its own mouse.
  if (!ownWindowClass_) return false;
  const POINT point{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
  // While a button is held, the pressed child gets every message, even outside its bounds.
  TControl* target = pressedChild_ != nullptr ? pressedChild_ : GraphicChildAt(point);
  if (target == nullptr) return false;
  if (down) {
    pressedChild_ = target;
    // Capture sends the release to this window even off its area.
    SetCapture(handle_);
  } else if (up && pressedChild_ != nullptr) {
    pressedChild_ = nullptr;
    ReleaseCapture();
  }
  // Translated into the child's space. For example, (40, 30) with the child at (10, 20) becomes
  // (30, 10).
  const LPARAM local = MAKELPARAM(point.x - target->Left(), point.y - target->Top());
  message.Result = target->Perform(message.Msg, message.WParam, local);
  return true;
}

TControl* TWinControl::GraphicChildAt(POINT point) const {
  // Searched last to first, so the latest-added child is on top.
  for (auto child = controls_.rbegin(); child != controls_.rend(); ++child) {
    if (dynamic_cast<TWinControl*>(*child) != nullptr || !(*child)->Visible() || !(*child)->Enabled())
      continue;
    const RECT r = (*child)->BoundsRect();
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return *child;
  }
  return nullptr;
}

bool TWinControl::ShowControlCursor(TMessage& message) {
  // Handled only for this window's own client area.
  if (static_cast<HWND>(message.WParam) != handle_ || LOWORD(static_cast<DWORD>(message.LParam)) != HTCLIENT)
    return false;
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(handle_, &point);
  const TControl* child = GraphicChildAt(point);
  // A child's cursor wins unless it is the default; if both are default, the default handler
  // chooses.
  const TCursor cursor = child != nullptr && child->Cursor != crDefault ? child->Cursor : Cursor;
  if (cursor == crDefault) return false;
  SetCursor(Screen().Cursors(cursor));
  message.Result = 1;
  return true;
}

void TWinControl::Dispatch(TMessage& message) {
  if (RouteMouseToGraphicChild(message)) return;
  switch (message.Msg) {
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // A child window's notification goes back to its control.
      TWinControl* child = FindControl(ChildOfMessage(message));
      if (child != nullptr && child != this) {
        // Sent as `CN_BASE` plus the original message id.
        message.Result = child->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
        return;
      }
      DefaultHandler(message);
      return;
    }
    case WM_PAINT:
      PaintHandler();
      return;
    case WM_NCDESTROY:
      DefaultHandler(message);
      // The properties go after default handling; with `handle_` at 0, `HandleAllocated` is false.
      RemovePropA(handle_, MAKEINTATOMA(ControlAtom()));
      RemovePropA(handle_, MAKEINTATOMA(WindowAtom()));
      handle_ = 0;
      return;
    case WM_SIZE:
    case WM_MOVE: {
      RECT rect;
      // Screen coordinates are converted to the parent's client area when the parent has a window.
      GetWindowRect(handle_, &rect);
      if (Parent() != nullptr && Parent()->HandleAllocated()) {
        POINT origin{rect.left, rect.top};
        ScreenToClient(Parent()->handle_, &origin);
        rect = RECT{origin.x, origin.y, origin.x + rect.right - rect.left, origin.y + rect.bottom - rect.top};
      }
      // Only a size change relays the children; a move alone does not.
      const bool resized = rect.right - rect.left != Width() || rect.bottom - rect.top != Height();
      // The base version records the bounds without calling `MoveWindow` again.
      TControl::SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
      // Sized from outside (the window manager, the user): the children follow.
      if (resized) AlignControls();
      DefaultHandler(message);
      return;
    }
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
      // Not passed on, so `TControl::Dispatch` does not invalidate here.
      return;
    case WM_KILLFOCUS: {
      // The focus moving to another control of the same form is the control's exit.
      DefaultHandler(message);
      // `WParam` is the window that receives the focus.
      TWinControl* next = FindControl(static_cast<HWND>(message.WParam));
      if (next != nullptr && GetParentForm(next) == GetParentForm(this)) Perform(CM_EXIT, 0, 0);
      return;
    }
    // `LParam` is the window of the control that sent the command.
    case WM_COMMAND:
      // A control's notification goes back to the control itself.
      if (auto* control = FindControl(static_cast<HWND>(message.LParam));
          control != nullptr && control != this) {
        message.Result = control->Perform(CN_COMMAND, message.WParam, message.LParam);
        return;
      }
      DefaultHandler(message);
      return;
    case WM_SETFOCUS: {
      // The focus coming from another control of the same form is the control's entry.
      DefaultHandler(message);
      // `WParam` is the window that lost the focus.
      TWinControl* previous = FindControl(static_cast<HWND>(message.WParam));
      if (previous != nullptr && previous != this && GetParentForm(previous) == GetParentForm(this))
        Perform(CM_ENTER, 0, 0);
      return;
    }
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case WM_KEYUP: {
      WORD key = static_cast<WORD>(message.WParam);
      // A handler may change the key, or set it to 0 to stop it.
      KeyUp(key, KeyChordShiftState(key));
      if (key == 0) return;
      message.WParam = key;
      DefaultHandler(message);
      return;
    }
    case WM_MOUSEWHEEL:
      if (DoMouseWheel(KeyboardShiftState(), GET_WHEEL_DELTA_WPARAM(message.WParam),
                       POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)})) {
        message.Result = 1;
        return;
      }
      DefaultHandler(message);
      return;
    case WM_CONTEXTMENU:
      if (!ContextPopupHandled(message)) DefaultHandler(message);
      return;
    case WM_KEYDOWN: {
      WORD key = static_cast<WORD>(message.WParam);
      // Uses the current modifiers rather than the recorded chord.
      KeyDown(key, KeyboardShiftState());
      if (key == 0) return;
      message.WParam = key;
      // Tab moves the focus; Return and Escape go to the form's default and cancel
      // buttons first.
      if (IsDialogKey(key) && DoDialogKey(key, message.LParam)) return;
      DefaultHandler(message);
      return;
    }
    case WM_CHAR: {
      // Only the low byte is offered to `KeyPress`.
      char original = static_cast<char>(message.WParam & 0xFF);
      char key = original;
      KeyPress(key);
      if (key == 0) return;
      // An unchanged key keeps what the rest of wParam carries.
      if (key != original) message.WParam = static_cast<unsigned char>(key);
      DefaultHandler(message);
      return;
    }
    case WM_SYSCHAR: {
      // Alt with a key is offered to the form's hot keys first.
      TControl* top = this;
      while (top->Parent() != nullptr) top = top->Parent();
      // A nonzero answer from the top ancestor means the key was taken.
      if (top->Perform(CM_DIALOGCHAR, message.WParam, message.LParam) != 0) return;
      DefaultHandler(message);
      return;
    }
    case WM_SETCURSOR:
      if (!ShowControlCursor(message)) DefaultHandler(message);
      return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      // Offered to the windowed children until one takes it.
      for (TControl* child : controls_) {
        // Plain, hidden and disabled children are skipped.
        if (dynamic_cast<TWinControl*>(child) == nullptr || !child->Visible() || !child->Enabled()) continue;
        message.Result = child->Perform(message.Msg, message.WParam, message.LParam);
        if (message.Result != 0) return;
      }
      return;
    default:
      TControl::Dispatch(message);
  }
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TWinControl::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos) {
  bool handled = false;
  // Nothing is handled unless the handler says so.
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  return handled;
}

void TWinControl::DoContextPopup(POINT mousePos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

bool TWinControl::ContextPopupHandled(const TMessage& message) {
  POINT at{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
  // (-1, -1) marks a keyboard-invoked menu and is passed unchanged; other points become client
  // coordinates.
  if (at.x != -1 || at.y != -1) ScreenToClient(Handle(), &at);
  bool handled = false;
  DoContextPopup(at, handled);
  return handled;
}

void TWinControl::PaintHandler() {
  PAINTSTRUCT paint;
  // The window's own painting and its plain children share one paint DC between `BeginPaint` and
  // `EndPaint`.
  HDC dc = BeginPaint(handle_, &paint);
  PaintWindow(dc);
  PaintControls(dc);
  EndPaint(handle_, &paint);
}

void TWinControl::PaintWindow(HDC dc) {
  TMessage m{WM_PAINT, dc, 0, 0};
  DefaultHandler(m);
}

void TWinControl::PaintControls(HDC dc) {
  for (TControl* child : controls_) {
    // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): a parent's controls are never null
    if (dynamic_cast<TWinControl*>(child) != nullptr || !child->Visible()) continue;
    // Each child paints with the origin at its corner and clipping to its size, and the DC state
    // is restored afterwards.
    int saved = SaveDC(dc);
    POINT origin;
    GetViewportOrgEx(dc, &origin);
    SetViewportOrgEx(dc, origin.x + child->Left(), origin.y + child->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
    child->Perform(WM_PAINT, dc, 0);
    RestoreDC(dc, saved);
  }
}

void TWinControl::Invalidate() {
  // Unlike a plain control, this invalidates its whole window.
  if (HandleAllocated()) InvalidateRect(handle_, nullptr, TRUE);
}

void TWinControl::Update() {
  if (HandleAllocated()) UpdateWindow(handle_);
}

bool TWinControl::Focused() { return HandleAllocated() && GetFocus() == handle_; }

void TWinControl::SetFocus() { ::SetFocus(Handle()); }

LRESULT InitWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = CreationControl;
  // Messages arriving with no control being created get default handling.
  if (control == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  control->handle_ = window;
  // Later messages reach the stub directly.
  SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(control->ObjectInstance()));
  // A child window without an id takes its handle value as one.
  if ((GetWindowLongA(window, GWL_STYLE) & WS_CHILD) && GetWindowLongA(window, GWL_ID) == 0) {
    SetWindowLongA(window, GWL_ID, static_cast<LONG>(window));
  }
  // Both properties hold the control's id.
  SetPropA(window, MAKEINTATOMA(ControlAtom()), control->id_);
  SetPropA(window, MAKEINTATOMA(WindowAtom()), control->id_);
  CreationControl = nullptr;
  // The first message itself also goes through the stub.
  return CallWindowProcA(control->ObjectInstance(), window, message, wParam, lParam);
}

// --- utility windows -------------------------------------------------------------------

namespace {

// Never destroyed: a static owner (the popup list) frees its window at process end,
// possibly after statics made later than it are gone.
std::map<HWND, std::unique_ptr<platform::win::WindowProcStub>>& UtilWindows() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives to the end of the process
  static auto* windows = new std::map<HWND, std::unique_ptr<platform::win::WindowProcStub>>;
  return *windows;
}

}  // namespace

HWND AllocateHWnd(TWndMethod method, const char* className, DWORD style) {
  WNDCLASSA existing{};
  // The class is registered only the first time its name is seen.
  if (!GetClassInfoA(HInstance, className, &existing)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = HInstance;
    wc.lpszClassName = className;
    if (RegisterClassA(&wc) == 0) RaiseLastOSError();
  }
  // A zero-size tool window with no parent.
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, className, "", style, 0, 0, 0, 0, 0, 0, HInstance, nullptr);
  if (window == 0) RaiseLastOSError();
  auto stub = std::make_unique<platform::win::WindowProcStub>(
      [method = std::move(method)](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        TMessage m{message, wParam, lParam, 0};
        method(m);
        (void)hwnd;
        return m.Result;
      },
      false);
  // The stub is kept in the map for as long as the window lives.
  SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(stub->Proc()));
  UtilWindows()[window] = std::move(stub);
  return window;
}

void DeallocateHWnd(HWND window) {
  ::DestroyWindow(window);
  // The stub outlives `DestroyWindow`, so the window's last messages still have a target.
  UtilWindows().erase(window);
}

// --- the class library's drag ---

namespace {

constexpr int kDragThreshold = 5;

POINT ClientPointOf(TControl* control, POINT screen);

}  // namespace

// Follows the mouse for the one drag that can run at a time: a hidden window holds
// the capture and hears the moves, the release and the loss of the capture.
class TDragTracker {
 public:
  // One tracker for the process.
  static TDragTracker& Instance() {
    static TDragTracker tracker;
    return tracker;
  }
  // A drag runs while it has an object.
  bool Running() const { return object_ != nullptr; }
  TControl* Source() const { return source_; }
  TDragObject* Object() const { return object_; }
  void Start(TControl* source, TDragObject* object, bool owned, bool immediate, int threshold,
             bool docking = false);
  void Done(bool drop);

 private:
  void Method(TMessage& message);
  void Move(POINT screen);
  LRESULT Send(TControl* target, TDragMessage kind, POINT screen);
  // Made on the first drag and reused after that.
  HWND window_ = 0;
  TControl* source_ = nullptr;
  TDragObject* object_ = nullptr;
  // True when the tracker deletes the object once the drag ends.
  bool owned_ = false;
  // Becomes true once the pointer has passed the threshold.
  bool active_ = false;
  // The last answer from the current target.
  bool accepted_ = false;
  // Set while `Done` runs, so the `WM_CAPTURECHANGED` its own release causes is ignored.
  bool ending_ = false;
  bool docking_ = false;
  int threshold_ = kDragThreshold;
  POINT start_{};
};

namespace {

POINT ClientPointOf(TControl* control, POINT screen) {
  const POINT origin = ClientOrigin(control);
  return POINT{screen.x - origin.x, screen.y - origin.y};
}

}  // namespace

void TDragTracker::Start(TControl* source, TDragObject* object, bool owned, bool immediate, int threshold,
                         bool docking) {
  if (window_ == 0) window_ = AllocateHWnd([this](TMessage& m) { Method(m); }, "TPDragWindow");
  source_ = source;
  object_ = object;
  owned_ = owned;
  docking_ = docking;
  active_ = false;
  accepted_ = false;
  ending_ = false;
  // A negative threshold takes the default of 5.
  threshold_ = threshold < 0 ? kDragThreshold : threshold;
  GetCursorPos(&start_);
  SetCapture(window_);
  if (immediate) Move(start_);
}

void TDragTracker::Method(TMessage& message) {
  switch (message.Msg) {
    case WM_MOUSEMOVE: {
      POINT p;
      GetCursorPos(&p);
      Move(p);
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // Any button release drops.
      Done(true);
      return;
    case WM_CAPTURECHANGED:
      // Losing capture to anyone else cancels the drag.
      if (Running() && !ending_) Done(false);
      return;
    default:
      message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
  }
}

LRESULT TDragTracker::Send(TControl* target, TDragMessage kind, POINT screen) {
  TDragRec rec{screen, object_, target, docking_};
  return target->Perform(CM_DRAG, kind, reinterpret_cast<LPARAM>(&rec));
}

void TDragTracker::Move(POINT screen) {
  if (!active_) {
    // The drag starts once the pointer moves the threshold or more on either axis. With 5, a move
    // of (3, 4) waits but (5, 0) starts it.
    if (std::abs(screen.x - start_.x) < threshold_ && std::abs(screen.y - start_.y) < threshold_) return;
    active_ = true;
  }
  TControl* under = FindDragTarget(screen);
  TControl* target =
      under != nullptr ? reinterpret_cast<TControl*>(Send(under, dmFindTarget, screen)) : nullptr;
  object_->dragPos_ = screen;
  // A change of target sends leave to the old one and enter to the new one.
  if (target != object_->dragTarget_) {
    if (object_->dragTarget_ != nullptr) Send(object_->dragTarget_, dmDragLeave, screen);
    object_->dragTarget_ = target;
    accepted_ = target != nullptr && Send(target, dmDragEnter, screen) != 0;
  }
  // The move answer replaces the enter answer each time.
  if (target != nullptr) accepted_ = Send(target, dmDragMove, screen) != 0;
  SetCursor(Screen().Cursors(accepted_ ? crDrag : crNoDrop));
}

void TDragTracker::Done(bool drop) {
  if (!Running() || ending_) return;
  ending_ = true;
  // `ending_` is already set, so the capture change this causes does not call `Done` again.
  if (GetCapture() == window_) ReleaseCapture();
  if (active_) SetCursor(Screen().Cursors(crDefault));
  TDragObject* object = object_;
  TControl* target = object->dragTarget_;
  const POINT screen = object->dragPos_;
  // A drop counts only if the drag got past the threshold, was not cancelled, was accepted by its
  // last target, and has a target.
  const bool accepted = active_ && drop && accepted_ && target != nullptr;
  if (target != nullptr) Send(target, accepted ? dmDragDrop : dmDragLeave, screen);
  object->dropped_ = accepted;
  object->cancelling_ = !drop;
  // The source hears a cancel.
  if (!drop) Send(source_, dmDragCancel, screen);
  const bool owned = owned_;
  // Cleared before `Finished`, so the tracker is idle while that callback runs.
  source_ = nullptr;
  object_ = nullptr;
  const POINT at = target != nullptr ? ClientPointOf(target, screen) : POINT{0, 0};
  object->Finished(accepted ? target : nullptr, at.x, at.y, accepted);
  // Deleted only after `Finished` has used it.
  if (owned) delete object;
}

int MouseDragThreshold() { return kDragThreshold; }

POINT ClientOrigin(TControl* control) {
  POINT offset{0, 0};
  // Adds `Left`/`Top` up the chain until a windowed ancestor with a window, then converts to
  // screen coordinates. For example, a plain child at (10, 20) in a window whose client area
  // starts at (100, 100) gives (110, 120).
  for (TControl* c = control; c != nullptr; c = c->Parent()) {
    auto* win = dynamic_cast<TWinControl*>(c);
    if (win != nullptr && win->HandleAllocated()) {
      ClientToScreen(win->Handle(), &offset);
      break;
    }
    offset.x += c->Left();
    offset.y += c->Top();
  }
  return offset;
}

TDragObject* CurrentDragObject() { return TDragTracker::Instance().Object(); }

bool CancelDrag() {
  if (!TDragTracker::Instance().Running()) return false;
  TDragTracker::Instance().Done(false);
  return true;
}

void TDragObject::Finished(TObject*, int, int, bool) {}

TObject* TDragControlObject::SourceObject() { return Control(); }

void TBaseDragControlObject::Finished(TObject* target, int x, int y, bool) {
  control_->DoEndDrag(target, x, y);
}

void TControl::BeginDrag(bool immediate, int threshold) {
  TDragTracker& tracker = TDragTracker::Instance();
  if (tracker.Running()) return;
  if (DragKind == dkDock) {
    TDragDockObject* dock = nullptr;
    DoStartDock(dock);
    const bool owned = dock == nullptr;
    // Without an object from the handler, a default one is made, and the tracker deletes it at the
    // end.
    if (owned) dock = new TDragDockObject(this);
    tracker.Start(this, dock, owned, immediate, threshold, true);
    return;
  }
  TDragObject* object = nullptr;
  DoStartDrag(object);
  const bool owned = object == nullptr;
  if (owned) object = new TDragControlObject(this);
  tracker.Start(this, object, owned, immediate, threshold);
}

void TControl::EndDrag(bool drop) {
  if (Dragging()) TDragTracker::Instance().Done(drop);
}

// True only for the source of the running drag.
bool TControl::Dragging() const { return TDragTracker::Instance().Source() == this; }

void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TControl::DoStartDock(TDragDockObject*& dragObject) {
  if (OnStartDock) OnStartDock(this, dragObject);
}

void TControl::DoEndDock(TObject* target, int x, int y) {
  if (OnEndDock) OnEndDock(this, target, x, y);
}

TObject* TDragDockObject::SourceObject() { return Control(); }

void TDragDockObject::Finished(TObject* target, int x, int y, bool) { Control()->DoEndDock(target, x, y); }

namespace {

bool IsWithin(const TControl* control, const TControl* ancestor) {
  for (const TControl* c = control; c != nullptr; c = c->Parent()) {
    if (c == ancestor) return true;
  }
  return false;
}

}  // namespace

void TControl::DockMessage(TMessage& message) {
  auto& rec = *reinterpret_cast<TDragRec*>(message.LParam);
  TControl* docked = static_cast<TBaseDragControlObject*>(rec.Source)->Control();
  switch (static_cast<TDragMessage>(message.WParam)) {
    case dmFindTarget: {
      // The control itself and what lies inside it move with it: they take no dock.
      TControl* from = IsWithin(this, docked) ? docked->Parent() : this;
      auto* site = dynamic_cast<TWinControl*>(from);
      // A plain control defers to its parent, then the search climbs to the nearest dock site.
      if (site == nullptr && from != nullptr) site = from->Parent();
      while (site != nullptr && !site->DockSite) site = site->Parent();
      message.Result = reinterpret_cast<LRESULT>(site);
      return;
    }
    case dmDragEnter:
    case dmDragMove:
      // A dock site accepts anywhere over it.
      message.Result = 1;
      return;
    case dmDragDrop: {
      auto* site = dynamic_cast<TWinControl*>(this);
      if (site == nullptr) return;
      // The docked control becomes a child at the drop point and keeps its size.
      const POINT p = ClientPointOf(site, rec.Pos);
      docked->SetParent(site);
      docked->SetBounds(p.x, p.y, docked->Width(), docked->Height());
      return;
    }
    default:
      return;
  }
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  accept = false;
  if (!OnDragOver) return;
  // With a handler, acceptance starts true; without one, nothing is accepted.
  accept = true;
  OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DragMessage(TMessage& message) {
  auto& rec = *reinterpret_cast<TDragRec*>(message.LParam);
  const auto kind = static_cast<TDragMessage>(message.WParam);
  // Docking drags send everything except cancel to `DockMessage`.
  if (rec.Docking && kind != dmDragCancel) {
    DockMessage(message);
    return;
  }
  if (kind == dmFindTarget) {
    // In a plain drag, a control under the pointer is its own target.
    message.Result = reinterpret_cast<LRESULT>(this);
    return;
  }
  if (kind == dmDragCancel) {
    DragCanceled();
    return;
  }
  const POINT p = ClientPointOf(this, rec.Pos);
  TObject* source = rec.Source->SourceObject();
  if (kind == dmDragDrop) {
    DragDrop(source, p.x, p.y);
    return;
  }
  // Enter and leave map to their states; anything else counts as a move.
  const TDragState state = kind == dmDragEnter ? dsDragEnter : kind == dmDragLeave ? dsDragLeave : dsDragMove;
  bool accept = false;
  DragOver(source, p.x, p.y, state, accept);
  message.Result = accept ? 1 : 0;
}

// --- TCustomControl --------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc) {
  // The control's own `Paint` replaces the default window painting.
  canvas_->SetHandle(dc);
  canvas_->Font().Assign(&Font());
  Paint();
  canvas_->SetHandle(0);
}
