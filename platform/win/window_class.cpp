/*
 * Registers, looks up and unregisters window classes, and creates, destroys and queries windows,
 * all over the shared window table guarded by gTableLock. Creation finds the class by an
 * upper-cased name key and builds and links the window record under the lock. It then releases the
 * lock before sending WM_NCCREATE and WM_CREATE through CallWindow, so the window procedure can
 * call back into the table. Destruction marks the whole tree, clears references to it, destroys
 * owned windows, sends the destroy messages, and only then unlinks the records and notifies gone
 * listeners. Each class counts its live windows, and that count blocks unregistering it.
 */
#include "platform/win/window_class.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/win/atoms.h"
#include "platform/win/message_queue.h"
#include "platform/win/remote_windows.h"
#include "platform/win/session_end.h"
#include "platform/win/std_controls.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

using namespace platform::win::window_table;  // the window records every unit works on

namespace {

// Values NewHandleLocked must never hand out: zero, the broadcast, message-only and desktop
// handles, and every value at or above HWND_NOTOPMOST.
bool Reserved(HWND handle) {
  return handle == 0 || handle == HWND_BROADCAST || handle >= HWND_NOTOPMOST || handle == HWND_MESSAGE ||
         handle == kDesktop;
}

// Handles grow by four and wrap; a handle still in use is skipped, so a handle never
// names two live windows and a stale handle finds nothing until the space wraps.
HWND NewHandleLocked() REQUIRES(gTableLock) {
  auto& s = S();
  while (Reserved(s.nextHandle) || s.windows.count(s.nextHandle) != 0) s.nextHandle += 4;
  HWND handle = s.nextHandle;
  // The counter moves past the returned handle at once, so the next call starts beyond it.
  s.nextHandle += 4;
  return handle;
}

// The key must already be upper-cased, because class names are compared upper-cased. A class of
// the same instance wins at once; otherwise the last CS_GLOBALCLASS class with that name is
// returned. For example, "EDIT" looked up with instance B finds a global "Edit" registered by
// instance A. An empty key finds nothing.
std::shared_ptr<WindowClass> FindClassLocked(const std::u16string& key, HINSTANCE instance)
    REQUIRES(gTableLock) {
  if (key.empty()) return nullptr;
  std::shared_ptr<WindowClass> global;
  for (auto& cls : S().classes) {
    if (platform::UpperCase(cls->name) != key) continue;
    if (cls->instance == instance) return cls;
    if (cls->style & CS_GLOBALCLASS) global = cls;
  }
  return global;
}

// Whether the window is a top-level one, which other processes can find.
bool ListedTopLevel(const Window& window) EXCLUDES(gTableLock) {
  // Takes the table lock itself, so callers must not hold it.
  const platform::MutexLock guard(gTableLock);
  return window.parent == 0 && !window.messageOnly;
}

// The system's own classes exist before any program looks for a class.
void EnsureSystemClasses() {
  // call_once makes the standard controls register exactly once, even when several threads create
  // windows at the same time.
  static std::once_flag once;
  std::call_once(once, [] { platform::win::detail::RegisterStandardControlClasses(); });
}

template <typename Char, typename Create>
HWND CreateWindowImpl(DWORD exStyle, const Char* className, const Char* windowName, DWORD style, int x, int y,
                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  // A two-byte Char means the W entry point was called.
  constexpr bool unicodeCaller = sizeof(Char) == 2;
  EnsureSystemClasses();
  std::u16string key;
  if constexpr (unicodeCaller) {
    key = ClassKey(className);
  } else {
    // An integer atom passed in the pointer is not text, so it goes to ClassKey unconverted
    // instead of through Wide.
    key = IS_INTRESOURCE(className) ? ClassKey(reinterpret_cast<const char16_t*>(className))
                                    : ClassKey(Wide(className).c_str());
  }
  // EnsureQueue runs before the window exists, so it has happened before any message is sent to
  // the window.
  platform::win::detail::EnsureQueue();
  auto window = std::make_shared<Window>();
  HWND handle = 0;
  {
    const platform::MutexLock guard(gTableLock);
    auto cls = FindClassLocked(key, instance);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return 0;
    }
    bool child = (style & WS_CHILD) != 0;
    // HWND_MESSAGE makes a message-only window: it has no parent, is left out of topLevel and is
    // never listed for other processes.
    if (parent == HWND_MESSAGE) {
      window->messageOnly = true;
      parent = 0;
    } else if (parent != 0 && !FindLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A WS_CHILD window needs a real parent, unless it is message-only.
    if (child && parent == 0 && !window->messageOnly) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return 0;
    }
    // CW_USEDEFAULT in x resets y too. A child gets 0,0; a top-level window gets 100,100 and, with
    // a default width, a size of 400 by 300.
    if (x == CW_USEDEFAULT) x = y = child ? 0 : 100;
    if (width == CW_USEDEFAULT) {
      width = child ? 0 : 400;
      height = child ? 0 : 300;
    }
    window->handle = NewHandleLocked();
    window->cls = cls;
    window->thread = platform::win::ThisThreadId();
    if (child) {
      window->parent = parent;
      // For a child, the menu argument carries its control id.
      window->id = static_cast<LONG_PTR>(menu);
    } else if (parent != 0) {
      // A top-level window's "parent" is its owner: the root of the given window.
      HWND root = parent;
      // Walks parent links up to the root. Given child C of top-level T, the loop ends with root
      // T, so T becomes the owner.
      for (auto w = FindLocked(parent); w && w->parent != 0; w = FindLocked(w->parent)) root = w->parent;
      window->owner = root;
    }
    // WS_VISIBLE is held back so the window stays hidden during creation; it is shown only after
    // WM_CREATE succeeds.
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->instance = instance;
    window->proc = cls->proc;
    window->stub = StubOf(cls->proc);
    // System classes take their character width from the caller of CreateWindow; other classes
    // take it from RegisterClassA or RegisterClassW.
    window->unicode = cls->system ? unicodeCaller : cls->unicode;
    // Negative sizes are clamped: a width of -5 at x = 10 gives left = right = 10.
    window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->client = RECT{0, 0, std::max(width, 0), std::max(height, 0)};
    // The extra bytes start zeroed; a negative class count gives none.
    window->extra.assign(std::max(cls->wndExtra, 0), 0);
    // This count is what makes UnregisterClass fail with ERROR_CLASS_HAS_WINDOWS.
    ++cls->windows;
    S().windows.emplace(window->handle, window);
    if (window->parent != 0) {
      FindLocked(window->parent)->children.push_back(window->handle);
    } else if (!window->messageOnly) {
      // New top-level windows go to the front of topLevel.
      S().topLevel.insert(S().topLevel.begin(), window->handle);
    }
    handle = window->handle;
  }
  // Other processes can find and post to top-level windows from now on.
  if (ListedTopLevel(*window)) platform::win::detail::StartRemoteListener();
  // Create is the A or W create struct, matching Char, and its strings are the caller's own
  // pointers. For a message-only window, hwndParent is 0 because parent was reset above.
  Create create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cy = height;
  create.cx = width;
  create.y = y;
  create.x = x;
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  auto lParam = reinterpret_cast<LPARAM>(&create);
  // WM_NCCREATE must return nonzero; WM_CREATE fails only by returning -1. AskClientArea runs
  // between the two.
  bool created = platform::win::detail::CallWindow(handle, WM_NCCREATE, 0, lParam, unicodeCaller) != 0;
  if (created) {
    platform::win::detail::AskClientArea(handle);
    created = platform::win::detail::CallWindow(handle, WM_CREATE, 0, lParam, unicodeCaller) != -1;
  }
  if (!created) {
    // SetLastError comes after DestroyWindow so the caller sees this error, not whatever
    // destruction left.
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The window procedure may have destroyed the window during WM_CREATE; creation then reports 0.
  if (!IsWindow(handle)) return 0;
  if (ListedTopLevel(*window)) platform::win::detail::TellIfSessionEnded(handle);
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

template <typename Char, typename Class>
ATOM RegisterClassImpl(const Class* wndClass, bool unicode, bool system = false) {
  if (wndClass == nullptr || wndClass->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  // An integer atom as class name takes its text from the atom table.
  if (IS_INTRESOURCE(wndClass->lpszClassName)) {
    cls->name =
        platform::win::AtomName(static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(wndClass->lpszClassName)));
  } else if constexpr (sizeof(Char) == 1) {
    cls->name = Wide(wndClass->lpszClassName);
  } else {
    cls->name = wndClass->lpszClassName;
  }
  if (cls->name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  cls->style = wndClass->style;
  cls->proc = wndClass->lpfnWndProc;
  cls->clsExtra = wndClass->cbClsExtra;
  cls->wndExtra = wndClass->cbWndExtra;
  cls->instance = wndClass->hInstance;
  cls->icon = wndClass->hIcon;
  cls->cursor = wndClass->hCursor;
  cls->brush = wndClass->hbrBackground;
  if (IS_INTRESOURCE(wndClass->lpszMenuName)) {
    cls->menuId = reinterpret_cast<std::uintptr_t>(wndClass->lpszMenuName);
  } else if constexpr (sizeof(Char) == 1) {
    cls->menuName = Wide(wndClass->lpszMenuName);
  } else {
    cls->menuName = wndClass->lpszMenuName;
  }
  cls->unicode = unicode;
  cls->system = system;
  cls->atom = GlobalAddAtomW(cls->name.c_str());
  const platform::MutexLock guard(gTableLock);
  // Only a class of the same instance counts as a duplicate; a matching global class of another
  // instance is returned by the lookup but does not block registration.
  auto existing = FindClassLocked(platform::UpperCase(cls->name), cls->instance);
  if (existing && existing->instance == cls->instance) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  S().classes.push_back(cls);
  return cls->atom;
}

// The key must be upper-cased. Only an exact instance match is removed, and only while none of its
// windows live.
BOOL UnregisterClassImpl(const std::u16string& key, HINSTANCE instance) {
  const platform::MutexLock guard(gTableLock);
  auto& classes = S().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (platform::UpperCase((*it)->name) != key || (*it)->instance != instance) continue;
    if ((*it)->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

template <typename Class>
void FillClassInfo(const WindowClass& cls, Class* out, std::string& ansiMenu) {
  out->style = cls.style;
  out->lpfnWndProc = cls.proc;
  out->cbClsExtra = cls.clsExtra;
  out->cbWndExtra = cls.wndExtra;
  out->hInstance = cls.instance;
  out->hIcon = cls.icon;
  out->hCursor = cls.cursor;
  out->hbrBackground = cls.brush;
  // The ANSI menu name is converted into ansiMenu, which the caller keeps alive. An integer menu
  // id is passed back cast to a pointer. lpszClassName is left for the caller to set.
  if constexpr (std::is_same_v<Class, WNDCLASSA>) {
    ansiMenu = platform::WideToAnsi(cls.menuName);
    out->lpszMenuName = cls.menuId ? reinterpret_cast<const char*>(cls.menuId)
                                   : (cls.menuName.empty() ? nullptr : ansiMenu.c_str());
    out->lpszClassName = nullptr;
  } else {
    out->lpszMenuName = cls.menuId ? reinterpret_cast<const char16_t*>(cls.menuId)
                                   : (cls.menuName.empty() ? nullptr : cls.menuName.c_str());
    out->lpszClassName = nullptr;
  }
}

}  // namespace

void platform::win::detail::AddWindowGoneListener(void (*listener)(HWND)) {
  const platform::MutexLock guard(gTableLock);
  auto& listeners = S().goneListeners;
  // Adding the same listener twice registers it once.
  if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
    listeners.push_back(listener);
}

// Drops every window of a thread without sending any message, then drops the thread's input state.
void platform::win::detail::ForgetThreadWindows(DWORD threadId) {
  std::vector<HWND> gone;
  {
    const platform::MutexLock guard(gTableLock);
    auto& s = S();
    for (auto& [handle, window] : s.windows) {
      if (window->thread == threadId) gone.push_back(handle);
    }
    // All windows are unlinked before any is erased, because SiblingsLocked may need a parent that
    // is also in gone.
    for (HWND handle : gone) {
      auto window = FindLocked(handle);
      Unlink(SiblingsLocked(*window), handle);
      --window->cls->windows;
    }
    for (HWND handle : gone) s.windows.erase(handle);
    ++gWindowChanges;
    s.input.erase(threadId);
  }
  // Listeners run after the lock is released.
  NotifyGone(gone);
}

void platform::win::detail::SetNextHandleForTest(HWND next) {
  const platform::MutexLock guard(gTableLock);
  S().nextHandle = next;
}

ATOM RegisterClassW(const WNDCLASSW* wndClass) { return RegisterClassImpl<char16_t>(wndClass, true); }
ATOM RegisterClassA(const WNDCLASSA* wndClass) { return RegisterClassImpl<char>(wndClass, false); }
// The system flag makes windows of these classes follow the caller's character width.
ATOM platform::win::detail::RegisterSystemClass(const WNDCLASSW* wndClass) {
  return RegisterClassImpl<char16_t>(wndClass, true, true);
}

BOOL UnregisterClassW(const char16_t* className, HINSTANCE instance) {
  return UnregisterClassImpl(ClassKey(className), instance);
}
BOOL UnregisterClassA(const char* className, HINSTANCE instance) {
  if (IS_INTRESOURCE(className))
    return UnregisterClassW(reinterpret_cast<const char16_t*>(className), instance);
  return UnregisterClassImpl(ClassKey(Wide(className).c_str()), instance);
}

BOOL GetClassInfoW(HINSTANCE instance, const char16_t* className, WNDCLASSW* wndClass) {
  EnsureSystemClasses();
  const platform::MutexLock guard(gTableLock);
  auto cls = FindClassLocked(ClassKey(className), instance);
  if (!cls || wndClass == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::string unused;
  // The W struct points straight into the class's own menuName, so no copy is needed.
  FillClassInfo(*cls, wndClass, unused);
  // The class name returned is the caller's own pointer.
  wndClass->lpszClassName = className;
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE instance, const char* className, WNDCLASSA* wndClass) {
  // The menu name text lives as long as the class; keep one converted copy per thread.
  thread_local std::string ansiMenu;
  EnsureSystemClasses();
  std::u16string key = IS_INTRESOURCE(className) ? ClassKey(reinterpret_cast<const char16_t*>(className))
                                                 : ClassKey(Wide(className).c_str());
  const platform::MutexLock guard(gTableLock);
  auto cls = FindClassLocked(key, instance);
  if (!cls || wndClass == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  FillClassInfo(*cls, wndClass, ansiMenu);
  wndClass->lpszClassName = className;
  return TRUE;
}

ULONG_PTR GetClassLongPtrW(HWND handle, int index) {
  const LockedWindow window(handle);
  if (!window) return 0;
  const auto& cls = *window->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      return cls.brush;
    case GCLP_HCURSOR:
      return cls.cursor;
    case GCLP_HICON:
      return cls.icon;
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(cls.proc);
    case GCL_STYLE:
      return cls.style;
    default:
      // Any index not listed fails.
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

int GetClassNameW(HWND handle, char16_t* buffer, int size) {
  const LockedWindow window(handle);
  if (!window || size <= 0) return 0;
  return static_cast<int>(CopyText(window->cls->name, buffer, size));
}

int GetClassNameA(HWND handle, char* buffer, int size) {
  const LockedWindow window(handle);
  if (!window || size <= 0) return 0;
  return static_cast<int>(CopyText(window->cls->name, buffer, size));
}

HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowImpl<char16_t, CREATESTRUCTW>(exStyle, className, windowName, style, x, y, width, height,
                                                   parent, menu, instance, param);
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowImpl<char, CREATESTRUCTA>(exStyle, className, windowName, style, x, y, width, height,
                                               parent, menu, instance, param);
}

BOOL DestroyWindow(HWND handle) {
  std::vector<HWND> tree;
  std::vector<HWND> owned;
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    // Only the thread that owns a window may destroy it.
    if (window->thread != platform::win::ThisThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A nested call on a window already being destroyed, such as one made from its WM_DESTROY
    // handler, returns TRUE at once.
    if (window->destroying) return TRUE;
    CollectTreeLocked(handle, tree);
    // Marking the whole tree first makes nested calls on any of its windows return early and keeps
    // them out of owned.
    for (HWND h : tree) FindLocked(h)->destroying = true;
    window->style &= ~WS_VISIBLE;
    for (auto& [other, w] : S().windows) {
      if (w->owner == handle && !w->destroying) owned.push_back(other);
    }
    auto& s = S();
    // Capture and foreground are global; focus and active are cleared only in this thread's input,
    // which operator[] creates if it is missing.
    for (HWND h : tree) {
      if (s.capture == h) s.capture = 0;
      if (s.foreground == h) s.foreground = 0;
      auto& input = s.input[platform::win::ThisThreadId()];
      if (input.focus == h) input.focus = 0;
      if (input.active == h) input.active = 0;
    }
  }
  // Owned windows are destroyed after the lock is released, because each call takes it again.
  for (HWND w : owned) DestroyWindow(w);
  // WM_DESTROY goes out in tree order and WM_NCDESTROY in reverse, both sent as Unicode, while the
  // records are still in the table.
  for (HWND h : tree) platform::win::detail::CallWindow(h, WM_DESTROY, 0, 0, true);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    platform::win::detail::CallWindow(*it, WM_NCDESTROY, 0, 0, true);
  }
  {
    const platform::MutexLock guard(gTableLock);
    for (HWND h : tree) {
      auto window = FindLocked(h);
      // A record may already be gone, for example if ForgetThreadWindows ran during the messages.
      if (!window) continue;
      Unlink(SiblingsLocked(*window), h);
      --window->cls->windows;
      S().windows.erase(h);
      ++gWindowChanges;
    }
  }
  // Timers are forgotten only after the records leave the table.
  for (HWND h : tree) platform::win::detail::ForgetWindowTimers(h);
  NotifyGone(tree);
  return TRUE;
}

BOOL IsWindow(HWND handle) {
  // The desktop is always valid; remote handles are answered by the remote side.
  if (handle == kDesktop) return TRUE;
  if (platform::win::detail::IsRemoteHandle(handle)) return platform::win::detail::IsRemoteWindow(handle);
  const platform::MutexLock guard(gTableLock);
  return FindLocked(handle) != nullptr;
}

BOOL IsWindowUnicode(HWND handle) {
  const LockedWindow window(handle);
  if (!window) return FALSE;
  return window->unicode;
}

HWND GetDesktopWindow() { return kDesktop; }

DWORD GetWindowThreadProcessId(HWND handle, DWORD* processId) {
  DWORD thread = platform::win::detail::WindowThread(handle);
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The process id is always this process's own, for any window whose thread is found.
  if (processId) *processId = static_cast<DWORD>(::getpid());
  return thread;
}
