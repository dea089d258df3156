/*
 * Registers the common control classes named by the ICC flags a caller passes, each with its
 * window procedure from the table below, as global classes. It also passes the drawing layer's
 * painting and text measuring on to the registry the controls share.
 */
#include "platform/win/common_controls.h"

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"
#include "platform/win/common_control_base.h"
#include "platform/win/list_view.h"
#include "platform/win/tab_control.h"
#include "platform/win/tool_bar.h"
#include "platform/win/up_down.h"

namespace {

// One row per class: the ICC bit that selects it, its wide class name and its window procedure.
struct ClassEntry {
  DWORD flag;
  const char16_t* name;
  WNDPROC proc;
};

constexpr ClassEntry kClasses[] = {
    {ICC_LISTVIEW_CLASSES, WC_LISTVIEWW, platform::win::detail::ListViewProc},
    {ICC_BAR_CLASSES, TOOLBARCLASSNAMEW, platform::win::detail::ToolBarProc},
    {ICC_TAB_CLASSES, WC_TABCONTROLW, platform::win::detail::TabControlProc},
    {ICC_UPDOWN_CLASS, UPDOWN_CLASSW, platform::win::detail::UpDownProc},
};

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Orders the registrations of the classes; it guards no field.
  static platform::Mutex lock;
  const platform::MutexLock guard(lock);
  for (const auto& entry : kClasses) {
    if (!(init->dwICC & entry.flag)) continue;
    WNDCLASSW existing{};
    // A class already registered with this same procedure is skipped, so repeated calls succeed.
    // Otherwise registration is attempted.
    if (GetClassInfoW(0, entry.name, &existing) && existing.lpfnWndProc == entry.proc) continue;
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = entry.proc;
    wc.lpszClassName = entry.name;
    // Stops at the first failure. Classes registered before it stay registered.
    if (RegisterClassW(&wc) == 0) return FALSE;
  }
  return TRUE;
}

void InitCommonControls() {
  // ICC_WIN95_CLASSES (0xFF) covers all four table bits (1, 4, 8, 0x10). The result is ignored.
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
}

void platform::win::SetCommonControlDrawing(const CommonControlDrawing& drawing) {
  platform::win::common_control::R().SetDrawing(drawing);
}
