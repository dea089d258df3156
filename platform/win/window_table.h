// The window system's records: window classes, windows and each thread's focus and
// active window, under one lock, with the look-ups and the walks over the window tree
// that the window system's units share. Only the units of platform/win include it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"
#include "platform/base/types.h"
#include "platform/win/atoms.h"
#include "platform/win/window.h"

namespace platform::win::window_table {

// The lock of every record below. A lock of its own, not a field of State, so that the
// analysis knows it as the same lock however a record is reached: through S(), a
// reference to it, or a window's shared_ptr. Taken before the stub table's lock.
inline constinit platform::Mutex gTableLock;

// A class is filled in before it is published and stays as it is; only its count of
// windows changes.
struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH brush = 0;
  std::u16string menuName;
  std::uintptr_t menuId = 0;  // an integer resource in place of a name
  bool unicode = true;
  bool system = false;  // a window's character set follows the call that makes it
  int windows GUARDED_BY(gTableLock) = 0;
};

struct Window {
  HWND handle GUARDED_BY(gTableLock) = 0;
  std::shared_ptr<WindowClass> cls GUARDED_BY(gTableLock);
  DWORD thread GUARDED_BY(gTableLock) = 0;
  HWND parent GUARDED_BY(gTableLock) = 0;  // 0 for top-level windows
  HWND owner GUARDED_BY(gTableLock) = 0;
  bool messageOnly GUARDED_BY(gTableLock) = false;
  DWORD style GUARDED_BY(gTableLock) = 0;
  DWORD exStyle GUARDED_BY(gTableLock) = 0;
  LONG_PTR id GUARDED_BY(gTableLock) = 0;
  LONG_PTR userData GUARDED_BY(gTableLock) = 0;
  HINSTANCE instance GUARDED_BY(gTableLock) = 0;
  WNDPROC proc GUARDED_BY(gTableLock) = nullptr;
  // The callable behind proc when it is a stub's, found when proc is set, so that a
  // message reaches it without a look in the stub table.
  std::shared_ptr<platform::win::WindowProcStub::Function> stub GUARDED_BY(gTableLock);
  bool unicode GUARDED_BY(gTableLock) = true;
  std::u16string text GUARDED_BY(gTableLock);
  RECT rect GUARDED_BY(gTableLock){};    // in the parent's client coordinates (screen ones for top-level)
  RECT client GUARDED_BY(gTableLock){};  // the client area within the window (0, 0 at the window's corner)
  std::vector<unsigned char> extra GUARDED_BY(gTableLock);
  std::map<ATOM, HANDLE> props GUARDED_BY(gTableLock);
  int flashes GUARDED_BY(gTableLock) = 0;
  std::vector<HWND> children GUARDED_BY(gTableLock);  // top of the z-order first
  bool destroying GUARDED_BY(gTableLock) = false;
  bool hasUpdate GUARDED_BY(gTableLock) = false;
  bool erase GUARDED_BY(gTableLock) = false;
  bool frameDirty GUARDED_BY(gTableLock) = false;    // the non-client area waits for WM_NCPAINT
  bool givenPicture GUARDED_BY(gTableLock) = false;  // a layered window's picture, given, not painted
  RECT update GUARDED_BY(gTableLock){};
  std::optional<std::vector<RECT>> shape GUARDED_BY(gTableLock);  // window coordinates; none: the rectangle
};

struct ThreadInput {
  HWND focus = 0;
  HWND active = 0;
};

inline constexpr HWND kDesktop = 0x00010010;
inline constexpr HWND kFirstHandle = 0x00010014;

struct State {
  std::unordered_map<HWND, std::shared_ptr<Window>> windows GUARDED_BY(gTableLock);
  std::vector<HWND> topLevel GUARDED_BY(gTableLock);  // top of the z-order first
  std::vector<std::shared_ptr<WindowClass>> classes GUARDED_BY(gTableLock);
  HWND nextHandle GUARDED_BY(gTableLock) = kFirstHandle;
  std::unordered_map<DWORD, ThreadInput> input GUARDED_BY(gTableLock);
  HWND capture GUARDED_BY(gTableLock) = 0;
  HWND foreground GUARDED_BY(gTableLock) = 0;
  POINT cursor GUARDED_BY(gTableLock){};
  std::vector<void (*)(HWND)> goneListeners GUARDED_BY(gTableLock);
  LRESULT (*eraseHandler)(HWND, HDC) GUARDED_BY(gTableLock) = nullptr;
  void (*nonClientPainter)(HWND) GUARDED_BY(gTableLock) = nullptr;
  // The desktop window has no record of its own, but programs keep properties on it.
  std::map<ATOM, HANDLE> desktopProps GUARDED_BY(gTableLock);
};

inline State& S() {
  static State state;
  return state;
}

// Counts, under the window list's lock, each window that goes and each procedure that
// changes: a thread's earlier look at a window holds while the count is unchanged. Kept
// beside the list, not in it, so that the check on every message is one load.
inline constinit std::atomic<std::uint64_t> gWindowChanges{0};

inline std::shared_ptr<Window> FindLocked(HWND handle) REQUIRES(gTableLock) {
  auto& s = S();
  auto found = s.windows.find(handle);
  if (found == s.windows.end()) return nullptr;
  return found->second;
}

// The window a caller of the platform's API names: null, with
// ERROR_INVALID_WINDOW_HANDLE, when the handle names none, as the platform answers.
inline std::shared_ptr<Window> FindNamedLocked(HWND handle) REQUIRES(gTableLock) {
  auto window = FindLocked(handle);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

// A window found under the lock, held while the caller uses the window (or until
// Unlock); empty, with ERROR_INVALID_WINDOW_HANDLE, when the handle names none.
class SCOPED_CAPABILITY LockedWindow {
 public:
  explicit LockedWindow(HWND handle) ACQUIRE(gTableLock) {
    gTableLock.lock();
    window_ = FindNamedLocked(handle);
  }
  ~LockedWindow() RELEASE() {
    if (locked_) gTableLock.unlock();
  }
  LockedWindow(const LockedWindow&) = delete;
  LockedWindow& operator=(const LockedWindow&) = delete;
  explicit operator bool() const { return window_ != nullptr; }
  Window* operator->() const { return window_.get(); }
  Window& operator*() const { return *window_; }
  // For a caller that goes on to calls which take the lock themselves.
  void Unlock() RELEASE() {
    locked_ = false;
    gTableLock.unlock();
  }

 private:
  bool locked_ = true;
  std::shared_ptr<Window> window_;
};

// Whether the handle names a window; ERROR_INVALID_WINDOW_HANDLE when not.
inline bool Known(HWND handle) EXCLUDES(gTableLock) { return static_cast<bool>(LockedWindow(handle)); }

// What GetParent answers, as the platform: the parent of a child window, else the owner
// of a popup.
inline HWND ParentOrOwnerLocked(const Window& window) REQUIRES(gTableLock) {
  if (window.style & WS_CHILD) return window.parent;
  return (window.style & WS_POPUP) ? window.owner : 0;
}

// Text of an 8-bit call, widened (empty for none).
std::u16string Wide(const char* text);

// Class names: text or an integer atom, upper-cased to be compared.
std::u16string ClassKey(const char16_t* name);

// The list a window sits in among its siblings (the top-level list for top-level
// windows), top of the z-order first.
std::vector<HWND>& SiblingsLocked(const Window& window) REQUIRES(gTableLock);
void Unlink(std::vector<HWND>& list, HWND handle);

// The window and its descendants, parents before children.
void CollectTreeLocked(HWND handle, std::vector<HWND>& out) REQUIRES(gTableLock);
bool IsDescendantLocked(HWND ancestor, HWND handle) REQUIRES(gTableLock);
// Whether the window and all its ancestors are visible.
bool VisibleLocked(const Window& window) REQUIRES(gTableLock);
// The screen position of the window's corner, and of its client area's.
POINT OriginLocked(const Window& window) REQUIRES(gTableLock);
POINT ClientOriginLocked(const Window& window) REQUIRES(gTableLock);
// The client area in client coordinates.
RECT ClientRectOf(const Window& window) REQUIRES(gTableLock);

RECT Union(const RECT& a, const RECT& b);
bool Empty(const RECT& r);
// What of a rectangle lies in the window's client area: its update area never reaches
// the frame, where the scroll bars are.
RECT WithinClient(const Window& window, const RECT& r) REQUIRES(gTableLock);

// Tells the listeners (and the display) of windows that went.
void NotifyGone(const std::vector<HWND>& gone) EXCLUDES(gTableLock);

// The calling thread's focus and active window.
ThreadInput CurrentInput() EXCLUDES(gTableLock);

// The callable of a stub's procedure value; none for a plain function.
std::shared_ptr<platform::win::WindowProcStub::Function> StubOf(WNDPROC proc);
// Whether a procedure value takes wide text: a stub's as it was made, else `otherwise`.
bool ProcIsUnicode(WNDPROC proc, bool otherwise);

template <typename Char>
LRESULT CopyText(const std::u16string& text, Char* buffer, WPARAM size) {
  return static_cast<LRESULT>(platform::win::CopyTextOut(text, buffer, size));
}

}  // namespace platform::win::window_table

namespace platform::win::detail {

// A window procedure calls back into the window system: it never runs under the
// window table's lock.
LRESULT CallWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode)
    EXCLUDES(window_table::gTableLock);
bool CallOwnWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode, DWORD& thread,
                   LRESULT& result) EXCLUDES(window_table::gTableLock);

}  // namespace platform::win::detail
