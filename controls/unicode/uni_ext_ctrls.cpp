/*
 * Supplies a Unicode panel and a common-dialog base that takes over a dialog window's procedure.
 * Once HookWindow has run, every message of the window passes through WndProc: OnShow fires at
 * WM_INITDIALOG, OnClose fires after WM_DESTROY, and the window is dropped at WM_NCDESTROY. Every
 * other message goes to the procedure that was replaced. TaskModalDialog wraps a dialog call. It
 * disables the thread's windows, hooks the main window for help requests and publishes the dialog
 * in UniCreationDialog, and it undoes all of this whether the call returns or throws.
 */
#include "controls/unicode/uni_ext_ctrls.h"

#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <vector>

#include "controls/unicode/uni_windows.h"
#include "platform/classlib/forms.h"
#include "platform/win/atoms.h"

// The dialog whose modal call is running. TaskModalDialog sets and clears it, and that dialog's
// destructor also clears it.
TUniCommonDialog* UniCreationDialog = nullptr;

namespace {

// What the dialog unit sets up once: its two messages and the atom by which a dialog
// window's procedure instance is known.
struct DialogUnit {
  UINT help = RegisterWindowMessageA("commdlg_help");
  UINT findReplace = RegisterWindowMessageA("commdlg_FindReplace");
  ATOM atom = 0;
  DialogUnit() {
    char name[32];
    // The name joins the module instance and the thread id, eight hex digits each, so each thread
    // of each module gets its own atom.
    std::snprintf(name, sizeof name, "WndProcPtr%.8X%.8X", static_cast<unsigned>(HInstance),
                  static_cast<unsigned>(platform::win::ThisThreadId()));
    atom = GlobalAddAtomA(name);
  }
  ~DialogUnit() { GlobalDeleteAtom(atom); }
};

// Built on the first call, so the two messages and the atom exist from the first dialog made or
// message asked for. The atom is deleted at static destruction.
DialogUnit& Unit() {
  static DialogUnit unit;
  return unit;
}

// The thread's enabled, visible top-level windows, disabled for a modal dialog.
std::vector<HWND> DisableTaskWindows() {
  std::vector<HWND> windows;
  EnumThreadWindows(
      platform::win::ThisThreadId(),
      [](HWND window, LPARAM list) {
        if (IsWindowVisible(window) && IsWindowEnabled(window))
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  // The windows are disabled only after enumeration ends, in a separate loop, so the list is
  // complete before any window changes state.
  for (HWND window : windows) EnableWindow(window, FALSE);
  return windows;
}

}  // namespace

UINT CommDlgHelpMessage() { return Unit().help; }
UINT CommDlgFindReplaceMessage() { return Unit().findReplace; }

// --- panel -----------------------------------------------------------------------------------

void TUniCustomPanel::CreateWindowHandle(const TCreateParams& params) {
  CreateUnicodeHandle(this, params, u"");
}

void TUniCustomPanel::DrawCaption(HDC dc, RECT& rect, UINT flags) {
  std::u16string caption = Caption();
  WideDrawText(dc, caption.c_str(), -1, &rect, flags);
}

// --- common dialog ---------------------------------------------------------------------------

TUniCommonDialog::TUniCommonDialog(TComponent* owner)
    : TComponent(owner),
      instance_(
          [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            TMessage m{message, wParam, lParam, 0};
            WndProc(m);
            return m.Result;
          },
          false) {
  // Registers the unit before any dialog window can send the help message.
  Unit();
}

TUniCommonDialog::~TUniCommonDialog() {
  Destroying();
  // The saved procedure is put back only while the window still exists, so a live window stops
  // calling into this object's procedure instance.
  if (handle_ != 0 && IsWindow(handle_))
    SetWindowLongPtrA(handle_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(defWndProc_));
  if (UniCreationDialog == this) UniCreationDialog = nullptr;
}

void TUniCommonDialog::HookWindow(HWND window) {
  handle_ = window;
  defWndProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(instance_.Proc())));
}

void TUniCommonDialog::DefaultHandler(TMessage& message) {
  // Before HookWindow, and after WM_NCDESTROY, there is no procedure to forward to, so the message
  // yields 0.
  if (handle_ != 0 && defWndProc_ != nullptr) {
    message.Result = CallWindowProcA(defWndProc_, handle_, message.Msg, message.WParam, message.LParam);
  } else {
    message.Result = 0;
  }
}

void TUniCommonDialog::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_INITDIALOG:
      DoShow();
      message.Result = 0;
      return;
    case WM_DESTROY:
      DefaultHandler(message);
      DoClose();
      return;
    case WM_NCDESTROY:
      DefaultHandler(message);
      // The handle is invalid from here on. Clearing both makes DefaultHandler answer 0 and keeps
      // the destructor from touching the window.
      handle_ = 0;
      defWndProc_ = nullptr;
      return;
    default:
      DefaultHandler(message);
  }
}

bool TUniCommonDialog::MessageHook(TMessage& message) {
  // Only the help message with a nonzero HelpContext is claimed. Returning false leaves every
  // other message to the main window.
  if (message.Msg != CommDlgHelpMessage() || HelpContext == 0) return false;
  // No help system exists here: the request is reported, not dropped.
  if (Application != nullptr) {
    Application->HandleException(
        this, EInvalidOperation("Help is not available (help context " + std::to_string(HelpContext) + ")"));
  }
  return true;
}

BOOL TUniCommonDialog::TaskModalDialog(const std::function<BOOL(void* data)>& dialogFunction, void* data) {
  // Members initialise in order: the active window is saved before DisableTaskWindows runs. The
  // destructor re-enables the windows before it reactivates the saved one, and it restores the
  // floating-point environment last, after clearing pending exceptions.
  struct Restore {
    TUniCommonDialog* dialog;
    HWND active = GetActiveWindow();
    std::vector<HWND> disabled = DisableTaskWindows();
    std::fenv_t environment{};
    int hook = 0;
    explicit Restore(TUniCommonDialog* d) : dialog(d) {
      std::fegetenv(&environment);
      if (Application != nullptr)
        hook = Application->HookMainWindow([d](TMessage& m) { return d->MessageHook(m); });
      UniCreationDialog = d;
    }
    ~Restore() {
      UniCreationDialog = nullptr;
      std::feclearexcept(FE_ALL_EXCEPT);
      if (Application != nullptr && hook != 0) Application->UnhookMainWindow(hook);
      for (HWND window : disabled) EnableWindow(window, TRUE);
      if (active != 0 && IsWindow(active)) SetActiveWindow(active);
      std::fesetenv(&environment);
    }
  } restore(this);
  // If the dialog function throws, the destructor of restore still undoes the setup.
  return dialogFunction(data);
}

void TUniCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TUniCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}
