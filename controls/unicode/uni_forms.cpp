/*
 * Extends the application object with a wide hint and title, and delivers wide characters to
 * Unicode windows. StartUniApplication creates TUniApplication, which hooks the main window, and
 * installs a message hook on the current thread. FinishUniApplication removes both. The message
 * hook dispatches WM_CHAR above 255 to Unicode windows with the wide dispatcher and then voids the
 * message. On the first message after a main form exists, it also plants an idle control whose
 * action updates the wide hint. The wide hint and title follow their 8-bit values through the
 * synced-string helpers, so a wide copy is used only while the 8-bit value is still its ANSI form.
 */
#include "controls/unicode/uni_forms.h"

#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_system.h"
#include "controls/unicode/uni_sysutils.h"
#include "platform/base/text.h"

TUniApplication* UniApplication = nullptr;

namespace {

// The thread's message hook, or 0 when none is installed. FinishUniApplication checks for 0.
HHOOK g_hook = 0;

// The wide long hint of the control under the mouse.
std::u16string HintUnderMouse() {
  POINT cursor;
  GetCursorPos(&cursor);
  TControl* control = FindDragTarget(cursor);
  // A point over no control gives an empty hint.
  return control ? WideGetLongHint(WideGetHint(control)) : std::u16string();
}

void DoIdle(TObject*) {
  if (UniApplication == nullptr || Application == nullptr) return;
  std::u16string hint = HintUnderMouse();
  // The wide hint is taken only when the application's 8-bit hint is its ANSI form. Any other
  // 8-bit hint is left as it is.
  if (Application->Hint() == platform::WideToAnsi(hint)) UniApplication->SetHint(hint);
}

// Wide characters go to Unicode windows here, before the class library's 8-bit loop.
LRESULT GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  // Only messages being removed from the queue are handled, so a peek without removal cannot
  // dispatch the character twice.
  if (code == HC_ACTION && wParam == PM_REMOVE && UniApplication != nullptr && Application != nullptr) {
    // Made once, on the first removed message after a main form exists. The control is parented to
    // the main form.
    if (!UniApplication->MainFormChecked && Application->MainForm != nullptr) {
      new TUniAppIdleEventControl(Application->MainForm);
      UniApplication->MainFormChecked = true;
    }
    HWND dialog = Application->DialogHandle;
    // Characters below 256 fit the 8-bit path, so they stay on the class library's loop unchanged.
    bool wideChar = msg->message == WM_CHAR && msg->wParam >= 256 && IsWindowUnicode(msg->hwnd);
    // While a non-Unicode dialog is active, the character is left to the 8-bit loop.
    if (wideChar && !(dialog != 0 && !IsWindowUnicode(dialog))) {
      bool handled = false;
      // Follows the class library's own loop order: OnMessage may consume the message, the hint is
      // cancelled, then dialog navigation runs, then dispatch.
      if (Application->OnMessage) Application->OnMessage(*msg, handled);
      Application->CancelHint();
      bool consumed = handled;
      if (!consumed && dialog != 0) {
        consumed = IsWindowUnicode(dialog) ? IsDialogMessageW(dialog, msg) : IsDialogMessageA(dialog, msg);
      }
      if (!consumed) DispatchMessageW(msg);
      // WM_NULL reaches the class library's loop as a message that does nothing, so the character
      // is not dispatched a second time.
      msg->message = WM_NULL;
    }
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

TUniApplication::TUniApplication() : TComponent(nullptr) {
  // Uses Application, so StartUniApplication must run after the class library's Application
  // exists.
  mainWindowHook_ = Application->HookMainWindow([this](TMessage& m) { return HandleMainWindowMessage(m); });
}

TUniApplication::~TUniApplication() {
  Destroying();
  delete IdleEventControl;
  if (Application != nullptr) Application->UnhookMainWindow(mainWindowHook_);
}

std::u16string TUniApplication::Hint() {
  std::u16string underMouse = HintUnderMouse();
  // The hint under the mouse replaces the wide copy first, when the 8-bit hint is its ANSI form,
  // before the usual sync.
  if (Application->Hint() == platform::WideToAnsi(underMouse)) hint_ = underMouse;
  return GetSyncedWideString(hint_, Application->Hint());
}

void TUniApplication::SetHint(const std::u16string& value) {
  SetSyncedWideString(value, hint_, Application->Hint(),
                      [](const std::string& hint) { Application->SetHint(hint); });
}

std::u16string TUniApplication::Title() {
  HWND window = Application->Handle();
  if (window == 0) return GetSyncedWideString(title_, Application->Title());
  // Reads the text with DefWindowProcW, straight from the window. The buffer holds the length plus
  // a terminator and is trimmed to the count copied: a title of length 5 gets a 6-unit buffer,
  // WM_GETTEXT returns 5 and the string is resized to 5.
  auto length = DefWindowProcW(window, WM_GETTEXTLENGTH, 0, 0);
  std::u16string title(static_cast<std::size_t>(length) + 1, u'\0');
  auto got = DefWindowProcW(window, WM_GETTEXT, title.size(), reinterpret_cast<LPARAM>(title.data()));
  title.resize(static_cast<std::size_t>(got));
  return title;
}

void TUniApplication::SetTitle(const std::u16string& value) {
  HWND window = Application->Handle();
  if (window == 0) {
    SetSyncedWideString(value, title_, Application->Title(),
                        [](const std::string& t) { Application->SetTitle(t); });
    return;
  }
  // A non-empty title_ is a wide title still waiting to be applied, so it is written even when the
  // window's text already matches. The window then holds the text, so title_ is emptied.
  if (Title() != value || !title_.empty()) {
    DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    title_.clear();
  }
}

bool TUniApplication::HandleMainWindowMessage(TMessage& message) {
  // A title set before the window existed waits in title_ and is applied here. Clearing title_
  // first lets SetTitle compare against the new window's text. Returning false lets creation
  // continue.
  if (message.Msg == WM_CREATE && !title_.empty()) {
    std::u16string kept = title_;
    title_.clear();
    SetTitle(kept);
    return false;
  }
  if (message.Msg != CM_ACTIONEXECUTE) return false;
  auto* action = reinterpret_cast<TBasicAction*>(message.LParam);
  auto* hintAction = dynamic_cast<THintAction*>(action);
  // The exact class-name check leaves subclasses of THintAction to the class library.
  if (hintAction == nullptr || hintAction->ClassName() != "THintAction") return false;
  std::u16string hint = Hint();
  // The action is replaced by a wide one only when it carries the ANSI form of the current wide
  // hint. A Result of 1 marks it as handled.
  if (hintAction->Hint() != platform::WideToAnsi(hint)) return false;
  message.Result = 1;
  TUniHintAction wide(nullptr);
  wide.SetWideHint(hint);
  wide.Execute();
  return true;
}

TUniAppIdleEventControl::TUniAppIdleEventControl(TCustomForm* mainForm) : TControl(mainForm) {
  ParentFont = false;
  SetParent(mainForm);
  SetVisible(true);
  auto* action = new TUniAction(this);
  action->OnExecute = DoIdle;
  action->OnUpdate = DoIdle;
  SetAction(action);
  UniApplication->IdleEventControl = this;
}

TUniAppIdleEventControl::~TUniAppIdleEventControl() {
  Destroying();
  // Detaches the action before the rest of the control is torn down. The action is owned by this
  // control.
  SetAction(nullptr);
  if (UniApplication != nullptr && UniApplication->IdleEventControl == this)
    UniApplication->IdleEventControl = nullptr;
}

void StartUniApplication() {
  UniApplication = new TUniApplication();
  // The hook covers only this thread, and a failure raises the OS error.
  g_hook = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, 0, platform::win::ThisThreadId());
  if (g_hook == 0) RaiseLastOSError();
}

void FinishUniApplication() {
  if (g_hook != 0) UnhookWindowsHookEx(g_hook);
  g_hook = 0;
  delete UniApplication;
  UniApplication = nullptr;
}

bool IsWideCharAccel(WORD charCode, const std::u16string& caption) {
  std::u16string key(1, KeyCharToWide(charCode));
  std::u16string hotKey = WideGetHotKey(caption);
  // The typed character and the caption's hot key are compared case-insensitively. A caption
  // without a hot key never matches.
  return !hotKey.empty() && platform::UpperCase(key) == platform::UpperCase(hotKey);
}

std::u16string TUniScrollBox::WideHint() { return GetWideControlHint(this); }
void TUniScrollBox::SetWideHint(const std::u16string& value) { SetWideControlHint(this, value); }

void TUniScrollBox::CreateWindowHandle(const TCreateParams& params) {
  CreateUnicodeHandle(this, params, u"");
}

void TUniScrollBox::ActionChange(TObject* sender, bool checkDefaults) {
  UniControlActionChange(this, dynamic_cast<TBasicAction*>(sender), checkDefaults);
  TScrollBox::ActionChange(sender, checkDefaults);
}

void TUniScrollBox::Dispatch(TMessage& message) {
  if (message.Msg != WM_SIZE) {
    TScrollBox::Dispatch(message);
    return;
  }
  // Scroll bars coming and going resize the box again; deep nesting is cut off.
  constexpr int kMaxNesting = 32;
  ++sizeNesting_;
  if (sizeNesting_ < kMaxNesting) TScrollBox::Dispatch(message);
  --sizeNesting_;
}
