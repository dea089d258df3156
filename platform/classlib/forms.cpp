/*
 * Implements the screen's registry of forms and cursors, a container that scrolls by moving its
 * children, top-level forms with a modal loop, and the application object that pumps messages,
 * does idle work and shows hints. TApplication::HandleMessage processes one queued message, or
 * with none runs Idle, which tracks the control under the cursor and, unless OnIdle objects,
 * updates the visible forms' actions and waits; Run and ShowModal both loop over it. ShowModal
 * disables the other registered forms, runs a step queued through modal_driver, and loops until
 * ModalResult is set, then restores enabled state, active window and focus. Hints run on one
 * application timer, which mouse moves arm and ActivateHint re-arms to reshow or hide. The global
 * Application and the thread's innermost modal form are shared between forms and the application.
 */
#include "platform/classlib/forms.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"
#include "platform/win/cursors.h"
#include "platform/win/display.h"
#include "platform/win/input.h"
#include "platform/win/keyboard.h"
#include "platform/win/metrics.h"
#include "platform/win/scroll.h"
#include "platform/win/std_controls.h"

// Set by the TApplication constructor and cleared by its destructor; forms read it for their owner
// window, the modal loop and the main form.
TApplication* Application = nullptr;

namespace {

// The form whose modal loop the thread runs innermost (none outside one).
thread_local TCustomForm* innermostModal = nullptr;

// Steps are taken front first, one for each ShowModal; shown records every form class name that
// reached that point. The shown code touches both only with lock held.
struct ModalSteps {
  platform::Mutex lock;
  std::deque<std::function<void(TCustomForm&)>> steps;
  std::vector<std::string> shown GUARDED_BY(lock);
};

// A function-local static, built on first use.
ModalSteps& Steps() {
  static ModalSteps steps;
  return steps;
}

// Notes the form and takes the next step, when one is queued.
std::function<void(TCustomForm&)> TakeModalStep(const std::string& className) {
  const platform::MutexLock guard(Steps().lock);
  // The name is recorded even when no step is queued, so Shown lists every modal form in order.
  Steps().shown.push_back(className);
  if (Steps().steps.empty()) return nullptr;
  auto step = std::move(Steps().steps.front());
  Steps().steps.pop_front();
  return step;
}

}  // namespace

namespace platform::modal_driver {

// The step runs on the next form that goes modal, after that form is shown and focused and before
// its loop starts.
void Answer(std::function<void(TCustomForm& form)> step) {
  const platform::MutexLock guard(Steps().lock);
  Steps().steps.push_back(std::move(step));
}

std::vector<std::string> Shown() {
  const platform::MutexLock guard(Steps().lock);
  // Returns a copy, taken under the lock.
  return Steps().shown;
}

void Clear() {
  const platform::MutexLock guard(Steps().lock);
  Steps().steps.clear();
  Steps().shown.clear();
}

}  // namespace platform::modal_driver

// A single instance; each form adds itself in its constructor and removes itself in its
// destructor.
TScreen& Screen() {
  static TScreen screen;
  return screen;
}

void TScreen::RemoveForm(TCustomForm* form) {
  // Erase-remove drops every entry for the form; a form that is not listed changes nothing.
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

HCURSOR TScreen::Cursors(TCursor index) const {
  static constexpr struct {
    TCursor number;
    int system;
  } kSystemCursors[] = {{crDefault, IDC_ARROW},
                        {crArrow, IDC_ARROW},
                        {crCross, IDC_CROSS},
                        {crIBeam, IDC_IBEAM},
                        {crSizeNESW, IDC_SIZENESW},
                        {crSizeNS, IDC_SIZENS},
                        {crSizeNWSE, IDC_SIZENWSE},
                        {crSizeWE, IDC_SIZEWE},
                        {crUpArrow, IDC_UPARROW},
                        {crHourGlass, IDC_WAIT},
                        {crDrag, platform::win::kDragMoveCursor},
                        {crNoDrop, IDC_NO},
                        {crNo, IDC_NO},
                        {crAppStart, IDC_APPSTARTING},
                        {crHelp, IDC_HELP},
                        {crHandPoint, IDC_HAND},
                        {crSizeAll, IDC_SIZEALL}};
  // A cursor set through SetCursors wins; otherwise the system table is searched, so crHourGlass
  // with no override loads IDC_WAIT.
  if (auto own = cursors_.find(index); own != cursors_.end()) return own->second;
  for (const auto& each : kSystemCursors) {
    if (each.number == index) return LoadCursorW(0, each.system);
  }
  // Any index in neither place gets the arrow.
  return LoadCursorW(0, IDC_ARROW);
}

void TScreen::SetCursors(TCursor index, HCURSOR handle) {
  // Handle 0 removes the override, so the index falls back to the system table.
  if (handle == 0) {
    cursors_.erase(index);
  } else {
    cursors_[index] = handle;
  }
}

namespace {

// One wheel notch (WHEEL_DELTA) scrolls kWheelLines × kScrollLine = 24 units of position_.
constexpr int kScrollLine = 8;
constexpr int kWheelLines = 3;

}  // namespace

TScrollingWinControl::TScrollingWinControl(TComponent* owner) : TWinControl(owner) {
  ControlStyle |= csAcceptsControls;
  SetColor(clBtnFace);
}

void TScrollingWinControl::ChildrenChanged() {
  // While ScrollTo moves the children itself (scrolling_ set), the scroll bar is not recomputed in
  // the middle of the move.
  if (!scrolling_) UpdateScrollBars();
}

void TScrollingWinControl::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_SIZE:
      // The page height changed, so the range and position are recomputed; the message still goes
      // to the base class.
      UpdateScrollBars();
      break;
    case WM_ERASEBKGND: {
      // What scrolled away is painted over: the window class has no brush of its own.
      RECT client{};
      GetClientRect(Handle(), &client);
      HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
      FillRect(static_cast<HDC>(message.WParam), &client, brush);
      DeleteObject(brush);
      // A result of 1 reports the background as erased, and the base class is skipped.
      message.Result = 1;
      return;
    }
    case WM_VSCROLL: {
      const int page = PageHeight();
      switch (LOWORD(static_cast<DWORD>(message.WParam))) {
        case SB_LINEUP:
          ScrollTo(position_ - kScrollLine);
          break;
        case SB_LINEDOWN:
          ScrollTo(position_ + kScrollLine);
          break;
        case SB_PAGEUP:
          ScrollTo(position_ - page);
          break;
        case SB_PAGEDOWN:
          ScrollTo(position_ + page);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // The thumb position arrives in the high word; ScrollTo clamps it like any other
          // request.
          ScrollTo(HIWORD(static_cast<DWORD>(message.WParam)));
          break;
        case SB_TOP:
          ScrollTo(0);
          break;
        case SB_BOTTOM:
          // A target past the end is clamped by ScrollTo to ContentHeight − PageHeight.
          ScrollTo(ContentHeight());
          break;
        default:
          break;
      }
      message.Result = 0;
      return;
    }
    case WM_MOUSEWHEEL:
      // Wheeling away from the user gives a positive delta and scrolls up. The division is
      // integral, so a delta under WHEEL_DELTA scrolls nothing, and 120 scrolls 24.
      ScrollTo(position_ - GET_WHEEL_DELTA_WPARAM(message.WParam) / WHEEL_DELTA * kWheelLines * kScrollLine);
      message.Result = 0;
      return;
    case WM_COMMAND: {
      const WORD code = HIWORD(static_cast<DWORD>(message.WParam));
      // Focus landing in an edit or combo box child brings it into view; the message then
      // continues to the base class.
      if (code == EN_SETFOCUS || code == CBN_SETFOCUS) {
        if (TWinControl* child = FindControl(static_cast<HWND>(message.LParam))) ScrollInView(child);
      }
      break;
    }
    default:
      break;
  }
  TWinControl::Dispatch(message);
}

int TScrollingWinControl::ContentHeight() const {
  int bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    const TControl* child = Controls(i);
    // Children are already shifted by −position_, so adding position_ back gives the unscrolled
    // bottom. A child at Top −40 with Height 30 and position 100 reaches 90. Hidden children are
    // ignored, and none at all gives 0.
    if (child->Visible()) bottom = std::max(bottom, child->Top() + child->Height() + position_);
  }
  return bottom;
}

int TScrollingWinControl::PageHeight() {
  RECT client{};
  // With no window the client rectangle stays empty, so the page is 0.
  if (HandleAllocated()) GetClientRect(Handle(), &client);
  return client.bottom - client.top;
}

void TScrollingWinControl::UpdateScrollBars() {
  if (!HandleAllocated()) return;
  const int content = ContentHeight();
  const int page = PageHeight();
  // The range is inclusive, so content 500 gives 0..499. The page is the client height.
  SCROLLINFO info{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, content - 1),
                  static_cast<UINT>(std::max(0, page)),
                  position_,
                  0};
  SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
  // Contents that shrank, or a page that grew, may leave nothing below the top.
  ScrollTo(position_);
}

void TScrollingWinControl::ScrollTo(int position) {
  // The bound is content − page. With 500 and 200, a request of 350 becomes 300. Content shorter
  // than the page pins the position to 0.
  position = std::clamp(position, 0, std::max(0, ContentHeight() - PageHeight()));
  // Scrolling down gives a negative delta: going from 0 to 24 moves every child up by 24.
  const int delta = position_ - position;
  if (delta == 0) return;
  position_ = position;
  // Moving the children repaints the whole client area, labels included.
  scrolling_ = true;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    child->SetBounds(child->Left(), child->Top() + delta, child->Width(), child->Height());
  }
  scrolling_ = false;
  // Only the thumb moves here; the range is set by UpdateScrollBars.
  if (HandleAllocated()) SetScrollPos(Handle(), SB_VERT, position_, TRUE);
  Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* control) {
  // The child of this control that holds Control, with its place in this one.
  while (control != nullptr && control->Parent() != this) control = control->Parent();
  if (control == nullptr) return;
  // A child above the view or taller than the page gets its top aligned with the view. One below
  // the view gets its bottom aligned: page 200, Top 180, Height 40 scrolls by 20.
  const int page = PageHeight();
  if (control->Top() < 0 || control->Height() > page) {
    ScrollTo(position_ + control->Top());
  } else if (control->Top() + control->Height() > page) {
    ScrollTo(position_ + control->Top() + control->Height() - page);
  }
}

// --- forms -----------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  // The form starts hidden with default bounds and registers with Screen, so ShowModal can disable
  // it and Idle can update its actions.
  ControlStyle |= csAcceptsControls;
  // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): a derived form does not exist yet
  SetVisible(false);
  SetBounds(100, 100, 320, 240);
  SetColor(clBtnFace);
  Screen().AddForm(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  if (OnDestroy) OnDestroy(this);
  Screen().RemoveForm(this);
  // Clearing MainForm keeps Run and Close from reaching a destroyed form.
  if (Application != nullptr && Application->MainForm == this) Application->MainForm = nullptr;
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

RECT TCustomForm::ClientRect() const {
  RECT rect{};
  // The live window's client area is used when the window exists; otherwise the base class
  // computes the rectangle.
  if (HandleAllocated() && GetClientRect(HandleIfAllocated(), &rect)) return rect;
  return TWinControl::ClientRect();
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // A form is a top-level window, so the child style is removed; BorderStyle then picks the frame.
  params.Style &= ~(WS_CHILD | WS_CLIPSIBLINGS);
  params.Style |= WS_CLIPCHILDREN;
  switch (BorderStyle) {
    case TFormBorderStyle::bsNone:
      params.Style |= WS_POPUP;
      break;
    case TFormBorderStyle::bsSingle:
      params.Style |= WS_CAPTION | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX;
      break;
    case TFormBorderStyle::bsSizeable:
      params.Style |= WS_OVERLAPPEDWINDOW;
      break;
    case TFormBorderStyle::bsDialog:
      params.Style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
      params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case TFormBorderStyle::bsToolWindow:
      params.Style |= WS_CAPTION | WS_SYSMENU;
      params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case TFormBorderStyle::bsSizeToolWin:
      params.Style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  // A form is owned by the application window unless a form sets another owner.
  params.WndParent = Application != nullptr ? Application->Handle() : 0;
  // A system colour index plus one is the Windows convention for its brush.
  params.WindowClass.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
}

void TCustomForm::SetVisible(bool visible) {
  // No change returns early, so OnShow and OnHide fire once per change.
  if (visible == Visible()) return;
  // The form shows its window itself, activated; the windowed part would show it without.
  TControl::SetVisible(visible);  // NOLINT(bugprone-parent-virtual-call): shown below, activated
  // Hiding a form whose window was never made only records the state.
  if (!visible && !HandleAllocated()) return;
  HWND handle = Handle();
  ShowWindow(handle, visible ? SW_SHOW : SW_HIDE);
  Perform(CM_SHOWINGCHANGED, 0, 0);
  if (visible && OnShow) OnShow(this);
  if (!visible && OnHide) OnHide(this);
}

void TCustomForm::Show() {
  SetVisible(true);
  if (HandleAllocated()) SetActiveWindow(Handle());
}

void TCustomForm::Hide() { SetVisible(false); }

bool TCustomForm::CloseQuery() {
  // OnCloseQuery may set canClose to false to refuse.
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  // Inside the modal loop, closing only sets a result. The loop then asks CloseQuery.
  if (modal_) {
    ModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  // Closing the main form ends the application whatever the action was, unless it was caNone.
  if (Application != nullptr && Application->MainForm == this) {
    Application->Terminate();
    return;
  }
  if (action == TCloseAction::caHide || action == TCloseAction::caMinimize) Hide();
  // Release defers deletion to a posted message, so the form is not deleted inside its own
  // handler.
  if (action == TCloseAction::caFree) Release();
}

TModalResult TCustomForm::ShowModal() {
  // Already visible or already modal forms are rejected before any state changes.
  if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
  if (Application == nullptr) throw EInvalidOperation("No application to run a modal loop");
  // Other forms take no input while this one is up.
  std::vector<HWND> disabled;
  // Only windows this call disabled are remembered, so only those are enabled again afterwards.
  for (int i = 0; i < Screen().FormCount(); ++i) {
    TCustomForm* form = Screen().Forms(i);
    if (form != this && form->HandleAllocated() && IsWindowEnabled(form->Handle())) {
      EnableWindow(form->Handle(), FALSE);
      disabled.push_back(form->Handle());
    }
  }
  // The keyboard goes back where it was when the window is answered.
  const HWND focused = GetFocus();
  // A modal window asked while another waits (a question that came up over a notice)
  // hands the keyboard back to the one still waiting, not past it to the owner.
  TCustomForm* const waiting = std::exchange(innermostModal, this);
  modal_ = true;
  ModalResult = mrNone;
  platform::win::SetModalLoop(Handle(), true);
  Show();
  // Keys reach the form (Enter its default button) when nothing in it took the keyboard.
  if (const HWND focus = GetFocus(); focus != Handle() && !IsChild(Handle(), focus)) ::SetFocus(Handle());
  // The step may set ModalResult, which ends the loop before the first message.
  if (auto step = TakeModalStep(ClassName())) step(*this);
  bool unanswerable = false;
  // The loop also ends when the application terminates, and the result then stays whatever it was,
  // normally mrNone.
  while (ModalResult == mrNone && !Application->Terminated()) {
    MSG pending{};
    // On a display the user can still answer, so the loop waits for the user.
    if (platform::win::CurrentDisplayBackend() == nullptr && !PeekMessageA(&pending, 0, 0, 0, PM_NOREMOVE)) {
      // With no display and nothing queued the loop would wait forever, so it ends as cancelled
      // and remembers that no one answered.
      unanswerable = true;
      ModalResult = mrCancel;
      break;
    }
    Application->HandleMessage();
    // A result set by a handler is withdrawn when CloseQuery refuses, and the loop goes on.
    if (ModalResult != mrNone && !CloseQuery()) ModalResult = mrNone;
  }
  // The modal state and innermostModal are restored before the other forms are enabled again.
  modal_ = false;
  innermostModal = waiting;
  platform::win::SetModalLoop(Handle(), false);
  for (HWND window : disabled) EnableWindow(window, TRUE);
  // A person who answered is back at the window still waiting, else at the owner
  // (another program's window too, such as the browser whose page asked), which the
  // window manager is asked to give the keyboard: it may pick another window as this
  // one goes.
  const bool answeredHere = !unanswerable && GetActiveWindow() == Handle();
  Hide();
  // A still-visible waiting modal form takes precedence over the owner window.
  const HWND back = waiting != nullptr && waiting->HandleAllocated() && IsWindowVisible(waiting->Handle())
                        ? waiting->Handle()
                        : GetWindow(Handle(), GW_OWNER);
  if (answeredHere && back != 0 && IsWindowVisible(back)) SetForegroundWindow(back);
  // The old focus is restored only if that window still exists, is enabled and is visible.
  if (focused != 0 && IsWindow(focused) && IsWindowEnabled(focused) && IsWindowVisible(focused))
    ::SetFocus(focused);
  // Set last, so that the calls above cannot hide from the caller that no one could
  // answer the window.
  if (unanswerable) SetLastError(ERROR_NOT_SUPPORTED);
  return ModalResult;
}

void TCustomForm::Release() {
  // Without a window nothing is posted, and the form is not freed.
  if (HandleAllocated()) PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_RELEASE:
      // Nothing may touch the form after this, hence the immediate return.
      delete this;
      return;
    case WM_CLOSE:
      // Routing WM_CLOSE through Close lets OnCloseQuery and OnClose decide.
      Close();
      return;
    case CM_DIALOGKEY:
      // Tab and Shift+Tab move through the form's tab stops; Ctrl+Tab is left to the
      // controls.
      if (message.WParam == VK_TAB && !(KeyboardShiftState() & (ssCtrl | ssAlt))) {
        // Tab moves forward and Shift+Tab moves back.
        SelectNext(ActiveControl(), !(KeyboardShiftState() & ssShift), true);
        message.Result = 1;
        return;
      }
      TWinControl::Dispatch(message);
      return;
    default:
      TWinControl::Dispatch(message);
  }
}

TWinControl* TCustomForm::ActiveControl() {
  if (!HandleAllocated()) return nullptr;
  // The focus may sit in a window a control made itself (a combo box's edit).
  for (HWND window = GetFocus(); window != 0 && window != Handle(); window = GetParent(window)) {
    TWinControl* control = FindControl(window);
    if (control == nullptr) continue;
    for (TControl* c = control; c != nullptr; c = c->Parent()) {
      if (c == this) return control;
    }
    return nullptr;
  }
  return nullptr;
}

namespace {

void UpdateControlActions(TControl* control) {
  // A hidden control's whole subtree is skipped.
  if (!control->Visible()) return;
  control->InitiateAction();
  if (auto* parent = dynamic_cast<TWinControl*>(control)) {
    for (int i = 0; i < parent->ControlCount(); ++i) UpdateControlActions(parent->Controls(i));
  }
}

}  // namespace

void TCustomForm::UpdateActions() {
  for (int i = 0; i < ControlCount(); ++i) UpdateControlActions(Controls(i));
  for (int i = 0; i < ComponentCount(); ++i) {
    // Action lists owned by the form are updated after its controls.
    if (auto* list = dynamic_cast<TCustomActionList*>(Components(i))) list->UpdateActions();
  }
}

// --- application -----------------------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  // Each new application replaces the global, so the last one built is the one in use.
  Application = this;
  handle_ = AllocateHWnd([this](TMessage& message) { WndProc(message); }, "TApplication",
                         WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX);
}

TApplication::~TApplication() {
  Destroying();
  // Owned components are destroyed before the hidden window is released.
  DestroyComponents();
  DeallocateHWnd(handle_);
  if (Application == this) Application = nullptr;
}

std::string TApplication::Title() {
  int length = GetWindowTextLengthA(handle_);
  std::string title(static_cast<std::size_t>(length) + 1, '\0');
  // One extra byte holds the terminator; the string is cut to the count actually copied, so a
  // failed call gives an empty title.
  title.resize(static_cast<std::size_t>(GetWindowTextA(handle_, title.data(), length + 1)));
  return title;
}

void TApplication::SetTitle(const std::string& title) { SetWindowTextA(handle_, title.c_str()); }

void TApplication::SetHint(const std::string& hint) {
  // An unchanged hint does nothing. OnHint replaces the default THintAction.
  if (hint == hint_) return;
  hint_ = hint;
  if (OnHint) {
    OnHint(this);
    return;
  }
  THintAction action(this);
  action.SetHint(hint);
  action.Execute();
}

namespace {

// One timer serves both showing and hiding; hintTimerActivates_ tells the tick which to do.
constexpr UINT_PTR kHintTimer = 1;
constexpr int kCursorHeight = 20;  // the hint shows below the arrow cursor

// The control whose hint shows: the control itself or the nearest parent that shows hints.
TControl* HintControlOf(TControl* control) {
  while (control != nullptr && !control->ShowHint) control = control->Parent();
  return control;
}

// The first hint of the control or its parents.
std::string HintOf(TControl* control) {
  for (TControl* c = control; c != nullptr; c = c->Parent()) {
    if (!c->Hint().empty()) return c->Hint();
  }
  return {};
}

// "Open|Opens a file" gives "Open", and GetLongHint gives "Opens a file". Text with no '|' is
// returned whole by both.
std::string ShortHint(const std::string& hint) { return hint.substr(0, hint.find('|')); }

// A control's client area in screen coordinates.
RECT ScreenRectOf(TControl* control, const RECT& local) {
  const POINT offset = ClientOrigin(control);
  return RECT{local.left + offset.x, local.top + offset.y, local.right + offset.x, local.bottom + offset.y};
}

bool Inside(const RECT& r, POINT p) {
  // Right and bottom edges are excluded.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

void TApplication::Track(TControl* control) {
  // The free notification makes Notification run when the control is destroyed, so the pointers to
  // it are cleared.
  if (control != nullptr) control->FreeNotification(this);
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == mouseControl_) mouseControl_ = nullptr;
  if (component == hintWindow_) hintWindow_ = nullptr;
  if (component == hintControl_) CancelHint();
}

void TApplication::StartHintTimer(int pause, bool activate) {
  hintTimerActivates_ = activate;
  // The pause is at least 1. Setting the same timer id again replaces a running timer.
  SetTimer(handle_, kHintTimer, static_cast<UINT>(std::max(pause, 1)), nullptr);
}

void TApplication::StopHintTimer() { KillTimer(handle_, kHintTimer); }

void TApplication::HideHint() {
  // Only the window is released; the object stays for reuse.
  if (hintWindow_ != nullptr) hintWindow_->ReleaseHandle();
}

void TApplication::CancelHint() {
  // The tracked mouse control is forgotten even when no hint is pending.
  mouseControl_ = nullptr;
  if (hintControl_ == nullptr) return;
  HideHint();
  hintControl_ = nullptr;
  hintActive_ = false;
  StopHintTimer();
}

void TApplication::HintMouseMessage(TControl* control, POINT screenPoint) {
  TControl* next = ShowHint ? HintControlOf(control) : nullptr;
  if (next == nullptr) {
    CancelHint();
    return;
  }
  // Moving inside the current hint control's rectangle keeps the running timer.
  if (next == hintControl_ && Inside(hintCursorRect_, screenPoint)) return;
  // Once a hint is active, moving to another control uses the shorter pause; the control may
  // change the pause through CM_HINTSHOWPAUSE.
  int pause = hintActive_ ? HintShortPause : HintPause;
  next->Perform(CM_HINTSHOWPAUSE, hintActive_ ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
  StartHintTimer(pause, true);
  HideHint();
  hintControl_ = next;
  Track(next);
  hintCursorRect_ = ScreenRectOf(next, next->ClientRect());
}

void TApplication::ActivateHint(POINT cursor) {
  StopHintTimer();
  // The control is found again from the cursor, since it may have moved since the timer started.
  hintControl_ = ShowHint ? HintControlOf(FindDragTarget(cursor)) : nullptr;
  Track(hintControl_);
  THintInfo info;
  bool canShow = hintControl_ != nullptr;
  if (canShow) {
    info.HintControl = hintControl_;
    info.HintPos = POINT{cursor.x, cursor.y + kCursorHeight};
    info.HintMaxWidth = GetSystemMetrics(SM_CXSCREEN);
    info.HintColor = HintColor;
    info.CursorRect = hintControl_->ClientRect();
    // The screen origin of the client area gives CursorPos relative to the control.
    RECT origin = ScreenRectOf(hintControl_, RECT{0, 0, 0, 0});
    info.CursorPos = POINT{cursor.x - origin.left, cursor.y - origin.top};
    info.HintStr = ShortHint(HintOf(hintControl_));
    info.HideTimeout = HintHidePause;
    info.HintWindowClass = HintWindowClass;
    // A nonzero answer to CM_HINTSHOW vetoes the hint. OnShowHint may then edit the text or also
    // veto.
    canShow = hintControl_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
    if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  }
  hintActive_ = canShow && hintControl_ != nullptr;
  if (hintActive_ && !info.HintStr.empty() && info.HintWindowClass != nullptr) {
    // A hint window of another class is replaced; one of the same class is reused.
    if (hintWindow_ == nullptr || &hintWindow_->ClassType() != info.HintWindowClass) {
      delete hintWindow_;
      hintWindow_ = info.HintWindowClass->Create(this);
    }
    hintWindow_->SetColor(info.HintColor);
    RECT rect = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
    // CalcHintRect sizes the hint at the origin, and it is moved to HintPos, kCursorHeight below
    // the cursor.
    rect = RECT{rect.left + info.HintPos.x, rect.top + info.HintPos.y, rect.right + info.HintPos.x,
                rect.bottom + info.HintPos.y};
    hintWindow_->ActivateHintData(rect, info.HintStr, info.HintData);
    // A window that found nothing to show cancelled the hint.
    if (hintControl_ == nullptr) return;
    hintCursorRect_ = ScreenRectOf(hintControl_, info.CursorRect);
    // A reshow timeout reactivates the hint later; otherwise a hide timeout removes it.
    if (info.ReshowTimeout > 0) {
      StartHintTimer(info.ReshowTimeout, true);
    } else if (info.HideTimeout > 0) {
      StartHintTimer(info.HideTimeout, false);
    }
    return;
  }
  // No hint was shown: it is tried again after a reshow timeout, otherwise hint tracking stops.
  if (info.ReshowTimeout > 0) {
    StartHintTimer(info.ReshowTimeout, true);
  } else {
    CancelHint();
  }
}

void TApplication::Run() {
  // The loop relies on WM_QUIT or Terminate setting terminated_.
  if (MainForm != nullptr && ShowMainForm) MainForm->Show();
  while (!terminated_) HandleMessage();
}

void TApplication::Terminate() {
  terminated_ = true;
  // The posted WM_QUIT also wakes a loop blocked in WaitMessage.
  PostQuitMessage(0);
}

bool TApplication::ProcessMessage(MSG& msg) {
  // False only when the queue is empty. WM_QUIT is consumed without dispatch.
  if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  // Escape ends a drag wherever the focus is.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && CancelDrag()) return true;
  if (msg.message == WM_MOUSEMOVE) {
    POINT cursor;
    GetCursorPos(&cursor);
    // Every mouse move re-evaluates the hint from the actual cursor position.
    HintMouseMessage(FindDragTarget(cursor), cursor);
  }
  bool handled = false;
  if (OnMessage) OnMessage(msg, handled);
  // OnMessage can claim a message. Otherwise DialogHandle's window gets first refusal for dialog
  // keys.
  if (!handled && !(DialogHandle != 0 && IsDialogMessageA(DialogHandle, &msg))) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

void TApplication::HandleMessage() {
  MSG msg{};
  // With the queue empty, Idle runs and normally blocks until input arrives.
  if (!ProcessMessage(msg)) Idle(msg);
}

void TApplication::ProcessMessages() {
  MSG msg{};
  // Drains the queue without idle processing.
  while (ProcessMessage(msg)) {
  }
}

TControl* FindDragTarget(POINT screenPoint) {
  HWND window = WindowFromPoint(screenPoint);
  TWinControl* control = TWinControl::FindControl(window);
  if (control == nullptr) return nullptr;
  POINT local = screenPoint;
  ScreenToClient(window, &local);
  // Children are searched last to first. Windowed children are skipped because WindowFromPoint
  // already finds their own windows.
  for (int i = control->ControlCount() - 1; i >= 0; --i) {
    TControl* child = control->Controls(i);
    // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): a parent's controls are never null
    if (dynamic_cast<TWinControl*>(child) != nullptr || !child->Visible()) continue;
    RECT r = child->BoundsRect();
    if (local.x >= r.left && local.x < r.right && local.y >= r.top && local.y < r.bottom) return child;
  }
  return control;
}

std::string GetLongHint(const std::string& hint) {
  auto bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

void TApplication::Idle(const MSG&) {
  POINT cursor;
  GetCursorPos(&cursor);
  TControl* control = FindDragTarget(cursor);
  // Leave and enter messages go out only when the control under the cursor changes.
  if (control != mouseControl_) {
    if (mouseControl_ != nullptr) mouseControl_->Perform(CM_MOUSELEAVE, 0, 0);
    mouseControl_ = control;
    Track(control);
    if (control != nullptr) control->Perform(CM_MOUSEENTER, 0, 0);
  }
  SetHint(GetLongHint(HintOf(control)));
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  // OnIdle setting done to false skips action updates and the wait, so the loop comes straight
  // back.
  if (!done) return;
  for (int i = 0; i < Screen().FormCount(); ++i) {
    TCustomForm* form = Screen().Forms(i);
    if (form->Visible()) form->UpdateActions();
  }
  // WaitMessage blocks until new input arrives; it is skipped once terminating.
  if (!terminated_) WaitMessage();
}

bool TApplication::ExecuteAction(TBasicAction* action) {
  bool handled = false;
  // Only OnActionExecute can handle the action; without it the answer is false.
  if (OnActionExecute) OnActionExecute(action, handled);
  return handled;
}

LRESULT TApplication::SendAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(handle_, message, wParam, lParam);
}

int TApplication::HookMainWindow(const TWindowHook& hook) {
  hooks_.emplace_back(nextHook_, hook);
  // Ids only increase, so removed ones are never reused.
  return nextHook_++;
}

void TApplication::UnhookMainWindow(int hook) {
  // Every entry with the id is removed; an unknown id changes nothing.
  hooks_.erase(
      std::remove_if(hooks_.begin(), hooks_.end(), [&](const auto& entry) { return entry.first == hook; }),
      hooks_.end());
}

// Without OnHelp the answer is false.
bool TApplication::HelpContext(int context) { return OnHelp && OnHelp(context); }

void TApplication::HandleException(TObject* sender, const Exception& error) {
  if (OnException) {
    OnException(sender, error);
    return;
  }
  // With no handler the message goes to standard error.
  std::fprintf(stderr, "%s\n", error.Message().c_str());
}

void TApplication::WndProc(TMessage& message) {
  // Iterating a copy lets a hook unhook itself or others during the call.
  auto hooks = hooks_;
  for (auto& [id, hook] : hooks) {
    if (hook(message)) return;
  }
  switch (message.Msg) {
    case WM_CLOSE:
      // Closing the application window closes the main form, which ends the application.
      if (MainForm != nullptr) MainForm->Close();
      return;
    case WM_TIMER:
      // Other timers get default processing.
      if (message.WParam != kHintTimer) break;
      if (hintTimerActivates_) {
        POINT cursor;
        GetCursorPos(&cursor);
        ActivateHint(cursor);
      } else {
        StopHintTimer();
        HideHint();
      }
      return;
    case CM_ACTIONEXECUTE:
    case CM_ACTIONUPDATE:
      // Forms may answer an action the application did not; none do here.
      message.Result = 0;
      return;
    default:
      message.Result = DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
  }
}
