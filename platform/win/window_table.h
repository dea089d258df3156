// The window system's records: window classes, windows and each thread's focus and
// active window, under one lock, with the look-ups and the walks over the window tree
// that the window system's units share. Only the units of platform/win include it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/types.h"
#include "platform/win/atoms.h"
#include "platform/win/window.h"

namespace platform::win::window_table {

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
  int windows = 0;
};

struct Window {
  HWND handle = 0;
  std::shared_ptr<WindowClass> cls;
  DWORD thread = 0;
  HWND parent = 0;  // 0 for top-level windows
  HWND owner = 0;
  bool messageOnly = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = 0;
  WNDPROC proc = nullptr;
  // The callable behind proc when it is a stub's, found when proc is set, so that a
  // message reaches it without a look in the stub table.
  std::shared_ptr<platform::win::WindowProcStub::Function> stub;
  bool unicode = true;
  std::u16string text;
  RECT rect{};    // in the parent's client coordinates (screen ones for top-level)
  RECT client{};  // the client area within the window (0, 0 at the window's corner)
  std::vector<unsigned char> extra;
  std::map<ATOM, HANDLE> props;
  int flashes = 0;
  std::vector<HWND> children;  // top of the z-order first
  bool destroying = false;
  bool hasUpdate = false;
  bool erase = false;
  bool frameDirty = false;    // the non-client area waits for WM_NCPAINT
  bool givenPicture = false;  // a layered window's picture, given, not painted
  RECT update{};
  std::optional<std::vector<RECT>> shape;  // window coordinates; none: the rectangle
};

struct ThreadInput {
  HWND focus = 0;
  HWND active = 0;
};

inline constexpr HWND kDesktop = 0x00010010;
inline constexpr HWND kFirstHandle = 0x00010014;

struct State {
  std::mutex lock;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // top of the z-order first
  std::vector<std::shared_ptr<WindowClass>> classes;
  HWND nextHandle = kFirstHandle;
  std::unordered_map<DWORD, ThreadInput> input;
  HWND capture = 0;
  HWND foreground = 0;
  POINT cursor{};
  std::vector<void (*)(HWND)> goneListeners;
  LRESULT (*eraseHandler)(HWND, HDC) = nullptr;
  void (*nonClientPainter)(HWND) = nullptr;
  // The desktop window has no record of its own, but programs keep properties on it.
  std::map<ATOM, HANDLE> desktopProps;
};

inline State& S() {
  static State state;
  return state;
}

using Lock = std::lock_guard<std::mutex>;

// Counts, under the window list's lock, each window that goes and each procedure that
// changes: a thread's earlier look at a window holds while the count is unchanged. Kept
// beside the list, not in it, so that the check on every message is one load.
inline constinit std::atomic<std::uint64_t> gWindowChanges{0};

inline std::shared_ptr<Window> FindLocked(HWND handle) {
  auto& s = S();
  auto found = s.windows.find(handle);
  if (found == s.windows.end()) return nullptr;
  return found->second;
}

// A window found under the lock, held while the caller uses the window (or until
// Unlock); empty, with ERROR_INVALID_WINDOW_HANDLE, when the handle names none.
class LockedWindow {
 public:
  explicit LockedWindow(HWND handle) : guard_(S().lock), window_(FindLocked(handle)) {
    if (!window_) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  }
  explicit operator bool() const { return window_ != nullptr; }
  Window* operator->() const { return window_.get(); }
  Window& operator*() const { return *window_; }
  // For a caller that goes on to calls which take the lock themselves.
  void Unlock() { guard_.unlock(); }

 private:
  std::unique_lock<std::mutex> guard_;
  std::shared_ptr<Window> window_;
};

// Whether the handle names a window; ERROR_INVALID_WINDOW_HANDLE when not.
inline bool Known(HWND handle) { return static_cast<bool>(LockedWindow(handle)); }

// What GetParent answers, as the platform: the parent of a child window, else the owner
// of a popup.
inline HWND ParentOrOwnerLocked(const Window& window) {
  if (window.style & WS_CHILD) return window.parent;
  return (window.style & WS_POPUP) ? window.owner : 0;
}

// Text of an 8-bit call, widened (empty for none).
std::u16string Wide(const char* text);

// Class names: text or an integer atom, upper-cased to be compared.
std::u16string ClassKey(const char16_t* name);

// The list a window sits in among its siblings (the top-level list for top-level
// windows), top of the z-order first.
std::vector<HWND>& SiblingsLocked(const Window& window);
void Unlink(std::vector<HWND>& list, HWND handle);

// The window and its descendants, parents before children.
void CollectTreeLocked(HWND handle, std::vector<HWND>& out);
bool IsDescendantLocked(HWND ancestor, HWND handle);
// Whether the window and all its ancestors are visible.
bool VisibleLocked(const Window& window);
// The screen position of the window's corner, and of its client area's.
POINT OriginLocked(const Window& window);
POINT ClientOriginLocked(const Window& window);
// The client area in client coordinates.
RECT ClientRectOf(const Window& window);

RECT Union(const RECT& a, const RECT& b);
bool Empty(const RECT& r);
// What of a rectangle lies in the window's client area: its update area never reaches
// the frame, where the scroll bars are.
RECT WithinClient(const Window& window, const RECT& r);

// Tells the listeners (and the display) of windows that went.
void NotifyGone(const std::vector<HWND>& gone);

// The calling thread's focus and active window.
ThreadInput CurrentInput();

// The callable of a stub's procedure value; none for a plain function.
std::shared_ptr<platform::win::WindowProcStub::Function> StubOf(WNDPROC proc);
// Whether a procedure value takes wide text: a stub's as it was made, else `otherwise`.
bool ProcIsUnicode(WNDPROC proc, bool otherwise);

template <typename Char>
LRESULT CopyText(const std::u16string& text, Char* buffer, WPARAM size) {
  return static_cast<LRESULT>(platform::win::CopyTextOut(text, buffer, size));
}

}  // namespace platform::win::window_table
