#include "platform/win/window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/win/atoms.h"
#include "platform/win/display.h"
#include "platform/win/input.h"
#include "platform/win/menus.h"
#include "platform/win/message_queue.h"
#include "platform/win/metrics.h"
#include "platform/win/remote_windows.h"
#include "platform/win/std_controls.h"

namespace {

// A registered class, shared by every window made from it through a shared_ptr, so a window keeps
// its class record even after the class is unregistered.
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
  // The character set of windows made from the class, unless `system` is set; set from the W or A
  // registration call.
  bool unicode = true;
  bool system = false;  // a window's character set follows the call that makes it
  // Live windows made from the class: raised in CreateWindowImpl, lowered in DestroyWindow and
  // ForgetThreadWindows, and checked by UnregisterClassImpl, which refuses while it is above zero.
  int windows = 0;
};

// One window's record, owned by State::windows; other code holds extra shared_ptrs only briefly,
// so a record found under the lock stays valid after it is erased from the map.
struct Window {
  HWND handle = 0;
  std::shared_ptr<WindowClass> cls;
  // The creating thread: DestroyWindow and SetFocus refuse windows of other threads, and
  // NextWindowToPaint picks only the asking thread's windows.
  DWORD thread = 0;
  HWND parent = 0;  // 0 for top-level windows
  // Set for a top-level window made with a parent argument: the top-level root of that parent.
  // GetParent returns it for WS_POPUP windows, and DestroyWindow destroys owned windows first.
  HWND owner = 0;
  bool messageOnly = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  // A child's control identifier, taken from the menu argument at creation; GetDlgItem searches
  // direct children by it.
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
  // The class's cbWndExtra bytes, zero-filled, read and written by the window-long calls at
  // non-negative byte offsets.
  std::vector<unsigned char> extra;
  std::map<ATOM, HANDLE> props;
  // Counts FlashWindow calls, read back by FlashCount.
  int flashes = 0;
  std::vector<HWND> children;  // top of the z-order first
  // Set on the whole tree before WM_DESTROY goes out: a second DestroyWindow then returns at once,
  // and FindWindowImpl and NextWindowToPaint skip the window.
  bool destroying = false;
  // The `update` rectangle means something only while this is set; the window's own client
  // coordinates.
  bool hasUpdate = false;
  // WM_ERASEBKGND is wanted with the next paint; once set by InvalidateRect it stays set until
  // TakeUpdateRect clears it.
  bool erase = false;
  bool frameDirty = false;    // the non-client area waits for WM_NCPAINT
  bool givenPicture = false;  // a layered window's picture, given, not painted
  RECT update{};
  std::optional<std::vector<RECT>> shape;  // window coordinates; none: the rectangle
};

// Focus and active window of one thread, kept in State::input by thread id; an entry comes into
// being when SetFocus, SetActiveWindow or DestroyWindow touches it.
struct ThreadInput {
  HWND focus = 0;
  HWND active = 0;
};

// A fixed handle with no record behind it. Reserved keeps it out of allocation, and the calls that
// take it test for it by name.
constexpr HWND kDesktop = 0x00010010;
constexpr HWND kFirstHandle = 0x00010014;

// All window-manager state; every field is read and written only under `lock`.
struct State {
  std::mutex lock;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // top of the z-order first
  std::vector<std::shared_ptr<WindowClass>> classes;
  HWND nextHandle = kFirstHandle;
  std::unordered_map<DWORD, ThreadInput> input;
  // One capture for the whole process, not one per thread.
  HWND capture = 0;
  HWND foreground = 0;
  POINT cursor{};
  // Each is called once per handle that goes, outside the lock; AddWindowGoneListener keeps the
  // list free of duplicates.
  std::vector<void (*)(HWND)> goneListeners;
  LRESULT (*eraseHandler)(HWND, HDC) = nullptr;
  void (*nonClientPainter)(HWND) = nullptr;
  // The desktop window has no record of its own, but programs keep properties on it.
  std::map<ATOM, HANDLE> desktopProps;
};

// A function-local static is built on first use, so no caller runs before it exists, whatever the
// order of static initialisation across files.
State& S() {
  static State state;
  return state;
}

using Lock = std::lock_guard<std::mutex>;

// Counts, under the window list's lock, each window that goes and each procedure that
// changes: a thread's earlier look at a window holds while the count is unchanged. Kept
// beside the list, not in it, so that the check on every message is one load.
constinit std::atomic<std::uint64_t> gWindowChanges{0};

// The caller must hold S().lock. A null result means no record; handle 0 never has one, because
// Reserved keeps 0 from being allocated.
std::shared_ptr<Window> FindLocked(HWND handle) {
  auto& s = S();
  auto found = s.windows.find(handle);
  if (found == s.windows.end()) return nullptr;
  return found->second;
}

// A window found under the lock, held while the caller uses the window (or until
// Unlock); empty, with ERROR_INVALID_WINDOW_HANDLE, when the handle names none.
class LockedWindow {
 public:
  // `guard_` is declared before `window_`, so the lock is taken before FindLocked runs; reordering
  // the members would search the map unlocked.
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
bool Known(HWND handle) { return static_cast<bool>(LockedWindow(handle)); }

// Handles NewHandleLocked must never give out: 0, the special handles the API passes instead of a
// window, and the desktop's.
bool Reserved(HWND handle) {
  return handle == 0 || handle == HWND_BROADCAST || handle >= HWND_NOTOPMOST || handle == HWND_MESSAGE ||
         handle == kDesktop;
}

// Handles grow by four and wrap; a handle still in use is skipped, so a handle never
// names two live windows and a stale handle finds nothing until the space wraps.
HWND NewHandleLocked() {
  auto& s = S();
  while (Reserved(s.nextHandle) || s.windows.count(s.nextHandle) != 0) s.nextHandle += 4;
  HWND handle = s.nextHandle;
  s.nextHandle += 4;
  return handle;
}

// A null pointer gives an empty string, which ClassKey and FindClassLocked read as no class.
std::u16string Wide(const char* text) { return text ? platform::AnsiToWide(text) : std::u16string(); }

// Class names: text or an integer atom.
std::u16string ClassKey(const char16_t* name) {
  // An empty key never matches a class (FindClassLocked returns null on it).
  if (name == nullptr) return {};
  // An integer atom is turned into the atom's name, so a class asked for by atom and one asked for
  // by name compare equal. Upper-casing both sides makes class names case-insensitive.
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    return platform::UpperCase(platform::win::AtomName(atom));
  }
  return platform::UpperCase(name);
}

// An exact instance match wins at once. Otherwise a CS_GLOBALCLASS class of the same name is used,
// the last such one in registration order. Example: a global "Edit" registered with instance 0 is
// found for instance X when X has no "Edit" of its own.
std::shared_ptr<WindowClass> FindClassLocked(const std::u16string& key, HINSTANCE instance) {
  if (key.empty()) return nullptr;
  std::shared_ptr<WindowClass> global;
  for (auto& cls : S().classes) {
    if (platform::UpperCase(cls->name) != key) continue;
    if (cls->instance == instance) return cls;
    if (cls->style & CS_GLOBALCLASS) global = cls;
  }
  return global;
}

// --- procedure stubs -------------------------------------------------------------

struct StubTable {
  std::mutex lock;
  // Keyed by the procedure value a stub hands out. The value is an aliasing shared_ptr into the
  // stub's Entry.
  std::unordered_map<WNDPROC, std::shared_ptr<platform::win::WindowProcStub::Function>> stubs;
  // The character set each stub declared; ProcIsUnicode reads it when a window's procedure is set.
  std::unordered_map<WNDPROC, bool> unicode;
  std::atomic<std::uint64_t> changes{0};  // grows with every stub made or freed
};

StubTable& Stubs() {
  static StubTable table;
  return table;
}

// The procedure values the calling thread asked about last, and their stubs: a
// message passes through the same few procedures again and again, and then the
// table's lock is not taken. The stubs are not kept alive by these looks. Once the
// thread's objects go (its queue's end still passes messages on) looks are not kept.
thread_local bool tStubLooksGone = false;
// One cached answer, good only while `changes` equals the table's count. A plain function caches
// an empty weak_ptr, so `lock()` on it gives null, which means "no stub".
struct StubLook {
  WNDPROC proc = nullptr;
  std::uint64_t changes = 0;
  std::weak_ptr<platform::win::WindowProcStub::Function> stub;
};
// A ring of four looks; `next` walks it round-robin, so the oldest look is replaced.
struct StubLooks {
  std::array<StubLook, 4> looks;
  std::size_t next = 0;  // the look replaced next
  // Thread-local objects can be destroyed before the thread's last messages run; the flag makes
  // StubOf stop touching the array after that.
  ~StubLooks() { tStubLooksGone = true; }
};
thread_local StubLooks tStubLooks;

// The callable of a stub's procedure value; none for a plain function.
std::shared_ptr<platform::win::WindowProcStub::Function> StubOf(WNDPROC proc) {
  // The count is read before the cache is searched. A stub made or freed after a look was stored
  // changes the count, so a stale look is never returned, including a cached "no stub" for an
  // address a new stub now uses.
  const std::uint64_t changes = Stubs().changes.load(std::memory_order_acquire);
  if (!tStubLooksGone) {
    for (const StubLook& look : tStubLooks.looks) {
      if (look.proc == proc && look.changes == changes) return look.stub.lock();
    }
  }
  // Cache miss: the table is searched under its lock.
  Lock guard(Stubs().lock);
  auto found = Stubs().stubs.find(proc);
  auto stub = found == Stubs().stubs.end() ? nullptr : found->second;
  if (!tStubLooksGone) {
    StubLook& look = tStubLooks.looks[tStubLooks.next];
    tStubLooks.next = (tStubLooks.next + 1) % tStubLooks.looks.size();
    // The stored count is read under the table lock, so it belongs to the same table state the
    // search saw; stubs change only under that lock.
    look = StubLook{proc, Stubs().changes.load(std::memory_order_relaxed), stub};
  }
  return stub;
}

// Calls a procedure value: the stub's callable when `stub` is set, else the plain function.
LRESULT Call(WNDPROC proc, const platform::win::WindowProcStub::Function* stub, HWND window, UINT message,
             WPARAM wParam, LPARAM lParam) {
  // A stub's procedure value is a key, not code: it is never called as a function once its
  // callable is known. A null procedure answers 0.
  if (stub) return (*stub)(window, message, wParam, lParam);
  if (proc == nullptr) return 0;
  return proc(window, message, wParam, lParam);
}

// No character conversion: CallWindowProc passes parameters as they came.
LRESULT Invoke(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto stub = proc ? StubOf(proc) : nullptr;
  return Call(proc, stub.get(), window, message, wParam, lParam);
}

// A stub's declared character set, else `otherwise`; StoreLong passes the setting call's own set
// as `otherwise` for plain functions.
bool ProcIsUnicode(WNDPROC proc, bool otherwise) {
  Lock guard(Stubs().lock);
  auto found = Stubs().unicode.find(proc);
  return found == Stubs().unicode.end() ? otherwise : found->second;
}

// --- text message conversion -----------------------------------------------------

template <typename From, typename To>
std::basic_string<To> Convert(const From* text) {
  if (text == nullptr) return {};
  if constexpr (sizeof(From) == 1) {
    return platform::AnsiToWide(text);
  } else {
    return platform::WideToAnsi(text);
  }
}

// Callees are taken as they are (not as std::function): a message converted on every
// call should not allocate.
template <typename From, typename To, typename CreateFrom, typename CreateTo, typename Callee>
LRESULT ConvertCreate(LPARAM lParam, const Callee& call) {
  // A null creation structure is passed on as 0 instead of being converted.
  auto* source = reinterpret_cast<const CreateFrom*>(lParam);
  if (source == nullptr) return call(0, 0);
  CreateTo target{};
  // The whole structure is copied and then only its two text pointers are replaced. `target` and
  // the converted strings are locals, so the callee must not keep those pointers past the call.
  std::memcpy(&target, source, sizeof(target));  // same layout apart from the text types
  auto name = Convert<From, To>(source->lpszName);
  target.lpszName = source->lpszName ? name.c_str() : nullptr;
  std::basic_string<To> className;
  // An integer-atom class name passes through unchanged: it is a number, not text.
  if (IS_INTRESOURCE(source->lpszClass)) {
    target.lpszClass = reinterpret_cast<const To*>(source->lpszClass);
  } else {
    className = Convert<From, To>(source->lpszClass);
    target.lpszClass = className.c_str();
  }
  return call(0, reinterpret_cast<LPARAM>(&target));
}

// One character of a message parameter in the other character set.
template <typename From>
WPARAM ConvertChar(WPARAM value) {
  if constexpr (sizeof(From) == 1) {
    char byte = static_cast<char>(value & 0xFF);
    return platform::AnsiToWide(std::string_view(&byte, 1))[0];
  } else {
    char16_t unit = static_cast<char16_t>(value & 0xFFFF);
    return static_cast<unsigned char>(platform::WideToAnsi(std::u16string_view(&unit, 1))[0]);
  }
}

// Text the callee wrote into `temp` (its own units), copied out to the caller's buffer.
template <typename From, typename To>
LRESULT CopyConverted(const std::vector<To>& temp, std::size_t count, From* buffer, std::size_t size) {
  std::basic_string<To> got(temp.data(), std::min(count, temp.size()));
  std::u16string wide;
  if constexpr (sizeof(To) == 1) {
    wide = platform::AnsiToWide(got);
  } else {
    wide = got;
  }
  return static_cast<LRESULT>(platform::win::CopyTextOut(wide, buffer, size));
}

// Calls `call` with the message's parameters in the callee's character set;
// `lengthOf` asks the callee for an item's text length (CB_GETLBTEXTLEN).
template <typename From, typename To, typename Callee, typename LengthOf>
LRESULT ConvertMessage(UINT message, WPARAM wParam, LPARAM lParam, const Callee& call,
                       const LengthOf& lengthOf) {
  switch (message) {
    case EM_REPLACESEL:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      // A null text pointer is passed as 0, not converted to an empty string.
      if (lParam == 0) return call(wParam, 0);
      auto text = Convert<From, To>(reinterpret_cast<const From*>(lParam));
      return call(wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case CB_GETLBTEXT: {
      // No size travels with the buffer: the callee's own length sizes the copy.
      LRESULT length = lengthOf(wParam, 0);
      // A negative length (an error answer) is returned as it is; a null buffer gives 0 without
      // asking for the text.
      if (length < 0 || lParam == 0) return length < 0 ? length : 0;
      // One extra zeroed unit, so the callee's text is terminated even if it writes exactly
      // `length` units.
      std::vector<To> temp(static_cast<std::size_t>(length) + 1, 0);
      LRESULT got = call(wParam, reinterpret_cast<LPARAM>(temp.data()));
      if (got < 0) return got;
      auto* buffer = reinterpret_cast<From*>(lParam);
      // Twice the callee's count plus two leaves room for each unit to grow to two when converted,
      // and for a terminator. Example: 5 units give a 12-unit buffer.
      std::vector<From> out(static_cast<std::size_t>(got) * 2 + 2, 0);
      LRESULT copied = CopyConverted<From, To>(temp, static_cast<std::size_t>(got), out.data(), out.size());
      // The converted units are copied together with the unit after them, the one CopyConverted's
      // copy ends with.
      std::copy_n(out.data(), copied + 1, buffer);
      return copied;
    }
    case EM_GETLINE: {
      auto* buffer = reinterpret_cast<From*>(lParam);
      if (buffer == nullptr) return 0;
      // EM_GETLINE's first WORD of the buffer holds the buffer's size in units; the callee gets
      // the same number in its own units.
      WORD size;
      std::memcpy(&size, buffer, sizeof size);
      // At least sizeof(WORD) units, so the size value fits even when the stated size is 0 or 1;
      // one more unit for safety.
      std::vector<To> temp(std::max<std::size_t>(size, sizeof(WORD)) + 1, 0);
      std::memcpy(temp.data(), &size, sizeof size);
      LRESULT got = call(wParam, reinterpret_cast<LPARAM>(temp.data()));
      // The line is not terminated: copy the converted units without the terminator.
      std::vector<From> out(static_cast<std::size_t>(std::max<LRESULT>(got, 0)) * 2 + 1, 0);
      auto count = static_cast<std::size_t>(CopyConverted<From, To>(
          temp, static_cast<std::size_t>(std::max<LRESULT>(got, 0)), out.data(), out.size()));
      // Capped at the caller's stated size. Example: size 10, and 8 callee units convert to 12
      // bytes: 10 are copied and 10 is returned.
      count = std::min<std::size_t>(count, size);
      std::copy_n(out.data(), count, buffer);
      return static_cast<LRESULT>(count);
    }
    case EM_SETPASSWORDCHAR:
      // Zero means "no password character" and is passed as zero instead of being converted.
      return call(wParam == 0 ? 0 : ConvertChar<From>(wParam), lParam);
    case EM_GETPASSWORDCHAR: {
      LRESULT got = call(wParam, lParam);
      // The callee's answer is turned back into the caller's character set; zero stays zero.
      return got == 0 ? 0 : static_cast<LRESULT>(ConvertChar<To>(static_cast<WPARAM>(got)));
    }
    case WM_SETTEXT: {
      if (lParam == 0) return call(wParam, 0);
      auto text = Convert<From, To>(reinterpret_cast<const From*>(lParam));
      return call(wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<From*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      // The callee gets a buffer and a size twice the caller's plus one, so text that grows in
      // conversion is not cut short before the caller's own limit is applied.
      std::vector<To> temp(wParam * 2 + 1, 0);
      LRESULT got = call(temp.size(), reinterpret_cast<LPARAM>(temp.data()));
      // The result is terminated at the callee's count, clamped into the buffer. Example: wParam
      // 10 gives 21 units; an answer of 30 puts the terminator at index 20.
      temp[std::clamp<LRESULT>(got, 0, temp.size() - 1)] = 0;
      std::u16string wide;
      if constexpr (sizeof(To) == 1) {
        wide = platform::AnsiToWide(temp.data());
      } else {
        wide = temp.data();
      }
      // Copied out under the caller's own size, so the caller's buffer is never written past
      // wParam units.
      return static_cast<LRESULT>(platform::win::CopyTextOut(wide, buffer, wParam));
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      // Both character messages carry one character in wParam; lParam holds key data and passes
      // unchanged.
      return call(ConvertChar<From>(wParam), lParam);
    case WM_NCCREATE:
    case WM_CREATE:
      // The creation messages carry a CREATESTRUCT whose name and class text must be in the
      // callee's set.
      if constexpr (sizeof(From) == 1) {
        return ConvertCreate<char, char16_t, CREATESTRUCTA, CREATESTRUCTW>(
            lParam, [&](WPARAM, LPARAM converted) { return call(wParam, converted); });
      } else {
        return ConvertCreate<char16_t, char, CREATESTRUCTW, CREATESTRUCTA>(
            lParam, [&](WPARAM, LPARAM converted) { return call(wParam, converted); });
      }
    default:
      return call(wParam, lParam);
  }
}

// `procUnicode` is the window's recorded character set and `callerUnicode` the sending call's;
// only a mismatch pays for conversion.
LRESULT CallConverted(WNDPROC proc, const platform::win::WindowProcStub::Function* stub, bool procUnicode,
                      bool callerUnicode, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (procUnicode == callerUnicode) return Call(proc, stub, window, message, wParam, lParam);
  auto call = [&](WPARAM w, LPARAM l) { return Call(proc, stub, window, message, w, l); };
  // CB_GETLBTEXT carries no buffer size, so the item's length is asked of the same procedure
  // first.
  auto lengthOf = [&](WPARAM w, LPARAM l) { return Call(proc, stub, window, CB_GETLBTEXTLEN, w, l); };
  if (callerUnicode) return ConvertMessage<char16_t, char>(message, wParam, lParam, call, lengthOf);
  return ConvertMessage<char, char16_t>(message, wParam, lParam, call, lengthOf);
}

// --- helpers over the tree -------------------------------------------------------

std::vector<HWND>& SiblingsLocked(const Window& window) {
  if (window.parent != 0) {
    auto parent = FindLocked(window.parent);
    if (parent) return parent->children;
  }
  return S().topLevel;
}

// Removes every occurrence of the handle; a handle not in the list leaves it unchanged.
void Unlink(std::vector<HWND>& list, HWND handle) {
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

// The window and its descendants, parents before children.
void CollectTreeLocked(HWND handle, std::vector<HWND>& out) {
  auto window = FindLocked(handle);
  if (!window) return;
  out.push_back(handle);
  for (HWND child : window->children) CollectTreeLocked(child, out);
}

// The walk starts at `handle` itself, so a window counts as its own descendant; IsChild rules that
// case out separately. The walk ends when a parent handle has no record.
bool IsDescendantLocked(HWND ancestor, HWND handle) {
  for (auto window = FindLocked(handle); window; window = FindLocked(window->parent)) {
    if (window->handle == ancestor) return true;
  }
  return false;
}

// Visible only when the window and every ancestor carry WS_VISIBLE; a parent whose record is gone
// ends the walk as invisible.
bool VisibleLocked(const Window& window) {
  for (const Window* w = &window; w != nullptr;) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->parent == 0) return true;
    auto parent = FindLocked(w->parent);
    w = parent.get();
  }
  return false;
}

// The window's corner in screen coordinates. Each ancestor adds its own position and its client
// offset, because `rect` is in the parent's client coordinates. Example: a child at (5,5) in a
// top-level window at (100,50) with client offset (0,20) lies at (105,75).
POINT OriginLocked(const Window& window) {
  POINT origin{window.rect.left, window.rect.top};
  for (auto parent = FindLocked(window.parent); parent; parent = FindLocked(parent->parent)) {
    origin.x += parent->rect.left + parent->client.left;
    origin.y += parent->rect.top + parent->client.top;
  }
  return origin;
}

POINT ClientOriginLocked(const Window& window) {
  POINT origin = OriginLocked(window);
  return POINT{origin.x + window.client.left, origin.y + window.client.top};
}

// Only the size: a client rectangle always starts at (0,0) in its own coordinates.
RECT ClientRectOf(const Window& window) {
  return RECT{0, 0, window.client.right - window.client.left, window.client.bottom - window.client.top};
}

// Asks the window where its client area lies (WM_NCCALCSIZE with the window's
// rectangle in its parent's coordinates) and keeps the answer within the window;
// true when the client area's size changed.
bool CalcClient(HWND handle) {
  RECT proposed;
  {
    Lock guard(S().lock);
    auto window = FindLocked(handle);
    if (!window) return false;
    proposed = window->rect;
  }
  // The window's rectangle goes out in the parent's coordinates and comes back shrunk by whatever
  // frame the procedure claims.
  platform::win::detail::CallWindow(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&proposed), true);
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  // The procedure may have destroyed the window during WM_NCCALCSIZE.
  if (!window) return false;
  const RECT& r = window->rect;
  LONG width = r.right - r.left, height = r.bottom - r.top;
  // The answer is made relative to the window and clamped inside it. Example: rect (10,10,110,60),
  // answer (10,30,110,60) after a 20-pixel menu bar, gives client (0,20,100,50).
  RECT client{std::clamp<LONG>(proposed.left - r.left, 0, width),
              std::clamp<LONG>(proposed.top - r.top, 0, height), 0, 0};
  client.right = std::clamp<LONG>(proposed.right - r.left, client.left, width);
  client.bottom = std::clamp<LONG>(proposed.bottom - r.top, client.top, height);
  // Only the size counts: a client area that only moves inside the window does not report a
  // change.
  bool resized = client.right - client.left != window->client.right - window->client.left ||
                 client.bottom - client.top != window->client.bottom - window->client.top;
  window->client = client;
  return resized;
}

// The bounding rectangle of both; used to merge update areas, which are single rectangles.
RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Listeners are copied under the lock and called outside it, so a listener may call back in, or
// add a listener, without deadlocking. Each handle goes to every listener and then to the display.
void NotifyGone(const std::vector<HWND>& gone) {
  std::vector<void (*)(HWND)> listeners;
  {
    Lock guard(S().lock);
    listeners = S().goneListeners;
  }
  for (HWND handle : gone) {
    for (auto listener : listeners) listener(handle);
    platform::win::detail::NotifyDisplayGone(handle);
  }
}

// A copy of the calling thread's entry; a thread with no entry gets zero handles, and none is
// created.
ThreadInput CurrentInput() {
  Lock guard(S().lock);
  auto found = S().input.find(platform::win::ThisThreadId());
  return found == S().input.end() ? ThreadInput{} : found->second;
}

// Zero or negative width or height is empty.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// What of a rectangle lies in the window's client area: its update area never reaches
// the frame, where the scroll bars are.
RECT WithinClient(const Window& window, const RECT& r) {
  const RECT client = ClientRectOf(window);
  return RECT{std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right),
              std::min(r.bottom, client.bottom)};
}

// --- creation --------------------------------------------------------------------

// The system's own classes exist before any program looks for a class.
void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] { platform::win::detail::RegisterStandardControlClasses(); });
}

template <typename Char, typename Create>
HWND CreateWindowImpl(DWORD exStyle, const Char* className, const Char* windowName, DWORD style, int x, int y,
                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  // The caller's character set follows the width of its character type.
  constexpr bool unicodeCaller = sizeof(Char) == 2;
  EnsureSystemClasses();
  std::u16string key;
  if constexpr (unicodeCaller) {
    key = ClassKey(className);
  } else {
    // An integer atom needs no conversion: its pointer value is passed through as a UTF-16 pointer
    // so that ClassKey sees the same atom.
    key = IS_INTRESOURCE(className) ? ClassKey(reinterpret_cast<const char16_t*>(className))
                                    : ClassKey(Wide(className).c_str());
  }
  platform::win::detail::EnsureQueue();
  auto window = std::make_shared<Window>();
  {
    Lock guard(S().lock);
    auto cls = FindClassLocked(key, instance);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return 0;
    }
    bool child = (style & WS_CHILD) != 0;
    // HWND_MESSAGE makes a message-only window: no parent, and it stays out of the top-level list,
    // so FindWindow and enumeration never see it.
    if (parent == HWND_MESSAGE) {
      window->messageOnly = true;
      parent = 0;
    } else if (parent != 0 && !FindLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A WS_CHILD window needs a real parent unless it is message-only.
    if (child && parent == 0 && !window->messageOnly) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return 0;
    }
    // CW_USEDEFAULT in x sets both x and y, ignoring y: 0 for children, 100 for other windows.
    // CW_USEDEFAULT in width likewise gives 0×0 for children and 400×300 for others.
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
      window->id = static_cast<LONG_PTR>(menu);
    } else if (parent != 0) {
      // A top-level window's "parent" is its owner: the root of the given window.
      HWND root = parent;
      // Walks to the top-level root. Example: parent C is a child of top-level T, so T becomes the
      // owner.
      for (auto w = FindLocked(parent); w && w->parent != 0; w = FindLocked(w->parent)) root = w->parent;
      window->owner = root;
    }
    // The window starts hidden even when WS_VISIBLE was asked for; ShowWindow after creation sets
    // it, marking the update area and sending WM_SHOWWINDOW.
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->instance = instance;
    window->proc = cls->proc;
    // The stub is found now so the first message needs no search of the stub table.
    window->stub = StubOf(cls->proc);
    // Windows of system classes speak the creating call's character set; other windows speak their
    // class's.
    window->unicode = cls->system ? unicodeCaller : cls->unicode;
    // Negative sizes become zero, so the rectangle is never inverted.
    window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->client = RECT{0, 0, std::max(width, 0), std::max(height, 0)};
    // A negative cbWndExtra gives no extra bytes instead of a huge vector.
    window->extra.assign(std::max(cls->wndExtra, 0), 0);
    ++cls->windows;
    S().windows.emplace(window->handle, window);
    if (window->parent != 0) {
      FindLocked(window->parent)->children.push_back(window->handle);
    } else if (!window->messageOnly) {
      // A new top-level window goes to the top of the z-order.
      S().topLevel.insert(S().topLevel.begin(), window->handle);
    }
  }
  // Other processes can find and post to top-level windows from now on.
  if (window->parent == 0 && !window->messageOnly) platform::win::detail::StartRemoteListener();
  HWND handle = window->handle;
  // Filled with the caller's own arguments after defaults, in the caller's character set;
  // CallWindow converts it when the procedure's set differs. hwndParent is 0 for a message-only
  // window.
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
  // A zero answer to WM_NCCREATE fails creation.
  bool created = platform::win::detail::CallWindow(handle, WM_NCCREATE, 0, lParam, unicodeCaller) != 0;
  if (created) {
    // The client area is asked for before WM_CREATE, so WM_CREATE sees the real client size.
    CalcClient(handle);
    // Only -1 fails WM_CREATE; any other answer means success.
    created = platform::win::detail::CallWindow(handle, WM_CREATE, 0, lParam, unicodeCaller) != -1;
  }
  if (!created) {
    // Failed creation still sends WM_DESTROY and WM_NCDESTROY and unlinks the record; the error is
    // set afterwards so it is the one the caller sees.
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // WM_CREATE's handler may have destroyed the window itself.
  if (!IsWindow(handle)) return 0;
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

template <typename Char, typename Class>
ATOM RegisterClassImpl(const Class* wndClass, bool unicode, bool system = false) {
  // A missing structure or class name is refused before anything is stored.
  if (wndClass == nullptr || wndClass->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  // An integer-atom class name is stored as the atom's text, so all class lookups compare text.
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
  // A menu given as an integer resource is kept as a number; text is widened for ANSI
  // registration.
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
  Lock guard(S().lock);
  // FindClassLocked prefers an exact instance match, so comparing instances here tells a true
  // duplicate from a global class of another instance, which does not block registration.
  auto existing = FindClassLocked(platform::UpperCase(cls->name), cls->instance);
  if (existing && existing->instance == cls->instance) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Appended: among global classes of one name, FindClassLocked keeps the one registered last.
  S().classes.push_back(cls);
  return cls->atom;
}

// Only an exact name-and-instance match is removed; there is no fallback to a global class.
BOOL UnregisterClassImpl(const std::u16string& key, HINSTANCE instance) {
  Lock guard(S().lock);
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

// --- window longs ----------------------------------------------------------------

LONG_PTR GetLongImpl(HWND handle, int index) {
  const LockedWindow window(handle);
  if (!window) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->proc);
    case GWL_HINSTANCE:
      return window->instance;
    case GWL_HWNDPARENT:
      // A child's parent, else a top-level window's owner (0 when it has none).
      return window->parent ? window->parent : window->owner;
    case GWL_ID:
      return window->id;
    case GWL_STYLE:
      // Cast through LONG, so on a 64-bit LONG_PTR the high style bit is sign-extended.
      return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(window->exStyle);
    case GWL_USERDATA:
      return window->userData;
    default:
      break;
  }
  // Indices not named above are byte offsets into the extra bytes. When a full LONG_PTR does not
  // fit but a LONG does, the LONG is read and sign-extended. Example: four extra bytes at index 0
  // return that LONG; index 1 gives ERROR_INVALID_INDEX.
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) {
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG) <= window->extra.size()) {
      LONG value;
      std::memcpy(&value, window->extra.data() + index, sizeof(value));
      return value;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value;
  std::memcpy(&value, window->extra.data() + index, sizeof(value));
  return value;
}

// `width` is the size of the value being stored (LONG or LONG_PTR) and bounds the write into the
// extra bytes; `unicode` is the setting call's character set.
LONG_PTR StoreLong(HWND handle, int index, LONG_PTR value, bool unicode, std::size_t width) {
  LockedWindow window(handle);
  if (!window) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(window->proc);
      window->proc = reinterpret_cast<WNDPROC>(value);
      // The new procedure's stub and character set are found now, and raising the change count
      // makes every thread drop its cached call target, so the next message already reaches the
      // new procedure.
      window->stub = StubOf(window->proc);
      window->unicode = ProcIsUnicode(window->proc, unicode);
      ++gWindowChanges;
      return old;
    case GWL_HINSTANCE:
      old = window->instance;
      window->instance = static_cast<HINSTANCE>(value);
      return old;
    case GWL_HWNDPARENT:
      if (window->parent != 0) {
        // SetParent takes the lock itself; its answer, the old parent or the desktop, is returned
        // as the old value.
        window.Unlock();
        return SetParent(handle, static_cast<HWND>(value));
      }
      old = window->owner;
      window->owner = static_cast<HWND>(value);
      return old;
    case GWL_ID:
      old = window->id;
      window->id = value;
      return old;
    case GWL_STYLE: {
      old = static_cast<LONG>(window->style);
      bool wasVisible = window->style & WS_VISIBLE;
      window->style = static_cast<DWORD>(value);
      // Turning WS_VISIBLE on through the style marks the whole client area and frame for
      // painting, as ShowWindow does, but without erase and without WM_SHOWWINDOW.
      if (!wasVisible && (window->style & WS_VISIBLE)) {
        window->hasUpdate = true;
        window->frameDirty = true;
        window->update = ClientRectOf(*window);
      }
      return old;
    }
    case GWL_EXSTYLE:
      old = static_cast<LONG>(window->exStyle);
      window->exStyle = static_cast<DWORD>(value);
      return old;
    case GWL_USERDATA:
      old = window->userData;
      window->userData = value;
      return old;
    default:
      break;
  }
  // The whole write must fit inside the extra bytes; a negative index is refused as well.
  if (index < 0 || static_cast<std::size_t>(index) + width > window->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // A LONG-width store writes four bytes only; the old value comes back sign-extended.
  if (width == sizeof(LONG)) {
    LONG oldValue, newValue = static_cast<LONG>(value);
    std::memcpy(&oldValue, window->extra.data() + index, width);
    std::memcpy(window->extra.data() + index, &newValue, width);
    return oldValue;
  }
  std::memcpy(&old, window->extra.data() + index, width);
  std::memcpy(window->extra.data() + index, &value, width);
  return old;
}

// Styles and owner decide how the display shows a top-level window.
LONG_PTR SetLongImpl(HWND handle, int index, LONG_PTR value, bool unicode, std::size_t width) {
  LONG_PTR old = StoreLong(handle, index, value, unicode, width);
  // StoreLong has released its lock by now, so the display may query the window.
  if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWL_HWNDPARENT) {
    platform::win::detail::NotifyDisplayChanged(handle);
  }
  return old;
}

// --- default procedure -----------------------------------------------------------

template <typename Char>
LRESULT CopyText(const std::u16string& text, Char* buffer, WPARAM size) {
  return static_cast<LRESULT>(platform::win::CopyTextOut(text, buffer, size));
}

template <typename Char>
LRESULT DefWindowProcImpl(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  constexpr bool unicode = sizeof(Char) == 2;
  // Stores the text in UTF-16 and tells the display outside the lock; FALSE when the window has
  // gone.
  auto setText = [&](const Char* text) {
    std::u16string wide;
    if constexpr (unicode) {
      wide = text ? std::u16string(text) : std::u16string();
    } else {
      wide = Wide(text);
    }
    {
      Lock guard(S().lock);
      auto window = FindLocked(handle);
      if (!window) return FALSE;
      window->text = std::move(wide);
    }
    platform::win::detail::NotifyDisplayChanged(handle);
    return TRUE;
  };
  auto getText = [&]() {
    Lock guard(S().lock);
    auto window = FindLocked(handle);
    return window ? window->text : std::u16string();
  };
  // Input messages are answered by DefInputProc first; the switch runs only when it declines the
  // message.
  if (LRESULT result; platform::win::detail::DefInputProc(handle, message, wParam, lParam, result))
    return result;
  switch (message) {
    case WM_NCCREATE: {
      using Create = std::conditional_t<unicode, CREATESTRUCTW, CREATESTRUCTA>;
      auto* create = reinterpret_cast<const Create*>(lParam);
      // An integer-resource name is not text and is not stored.
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) setText(create->lpszName);
      return TRUE;
    }
    case WM_SETTEXT:
      return setText(reinterpret_cast<const Char*>(lParam));
    case WM_GETTEXT:
      return CopyText(getText(), reinterpret_cast<Char*>(lParam), wParam);
    case WM_GETTEXTLENGTH: {
      auto text = getText();
      if constexpr (unicode) {
        return static_cast<LRESULT>(text.size());
      } else {
        // An ANSI caller gets the length in bytes of the converted text, not in UTF-16 units.
        return static_cast<LRESULT>(platform::WideToAnsi(text).size());
      }
    }
    case WM_NCCALCSIZE: {
      // Windows have no frame here: only a menu bar and scroll bars take room from the
      // client area.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      DWORD style = static_cast<DWORD>(GetWindowLongW(handle, GWL_STYLE));
      if (rect == nullptr) return 0;
      // The menu bar's height depends on the window's width; the top never passes the bottom, so
      // the client area can shrink to zero height but never invert.
      rect->top = std::min(rect->top + platform::win::detail::MenuBarHeight(handle, rect->right - rect->left),
                           rect->bottom);
      if (style & WS_VSCROLL) {
        if (GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) {
          // Example: rect (0,0,200,100), a 20-pixel menu bar and a 16-pixel vertical scroll bar
          // give (0,20,184,100), or (16,20,200,100) with WS_EX_LEFTSCROLLBAR.
          rect->left = std::min(rect->left + GetSystemMetrics(SM_CXVSCROLL), rect->right);
        } else {
          rect->right = std::max(rect->right - GetSystemMetrics(SM_CXVSCROLL), rect->left);
        }
      }
      if (style & WS_HSCROLL)
        rect->bottom = std::max(rect->bottom - GetSystemMetrics(SM_CYHSCROLL), rect->top);
      return 0;
    }
    case WM_CLOSE:
      // Closing destroys the window; a procedure that wants to ask first must handle WM_CLOSE
      // itself.
      DestroyWindow(handle);
      return 0;
    case WM_PAINT:
      // Validating the whole window stops the paint loop from picking the window again at once.
      ValidateRect(handle, nullptr);
      return 0;
    case WM_NCPAINT: {
      // The hook is copied under the lock and called outside it, because it paints and may query
      // windows.
      void (*painter)(HWND);
      {
        Lock guard(S().lock);
        painter = S().nonClientPainter;
      }
      if (painter) painter(handle);
      // The menu bar is painted after the hook, so the hook's frame painting never covers it.
      platform::win::detail::PaintMenuBar(handle);
      return 0;
    }
    case WM_ERASEBKGND: {
      LRESULT (*handler)(HWND, HDC);
      {
        Lock guard(S().lock);
        handler = S().eraseHandler;
      }
      // Without a handler the answer is 0: the background was not erased.
      return handler ? handler(handle, static_cast<HDC>(wParam)) : 0;
    }
    case WM_SYSCOMMAND:
      // System command values are compared with their low four bits masked off; SC_CLOSE is routed
      // through WM_CLOSE, so a procedure can refuse it.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(handle, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

// The property table of a window (the desktop's own for the desktop), or null.
std::map<ATOM, HANDLE>* PropsLocked(HWND handle) {
  if (handle == kDesktop) return &S().desktopProps;
  auto window = FindLocked(handle);
  return window ? &window->props : nullptr;
}

// The atom is looked up without being added (AtomOf's second argument), so asking for or removing
// a name never set adds nothing. Atom 0 means no such name and gives 0.
template <typename Char>
HANDLE PropImpl(HWND handle, const Char* name, bool remove) {
  ATOM atom = platform::win::AtomOf(name, false);
  Lock guard(S().lock);
  auto* props = PropsLocked(handle);
  if (!props || atom == 0) return 0;
  auto found = props->find(atom);
  if (found == props->end()) return 0;
  HANDLE value = found->second;
  if (remove) props->erase(found);
  return value;
}

// Known takes and releases the lock, so the window may go before the lock is taken again;
// PropsLocked then returns null and the call fails. The desktop needs no record.
template <typename Char>
BOOL SetPropImpl(HWND handle, const Char* name, HANDLE value) {
  if (handle != kDesktop && !Known(handle)) return FALSE;
  // Unlike PropImpl, the name's atom is created if missing.
  ATOM atom = platform::win::AtomOf(name, true);
  if (atom == 0) return FALSE;
  Lock guard(S().lock);
  auto* props = PropsLocked(handle);
  if (!props) return FALSE;
  (*props)[atom] = value;
  return TRUE;
}

// A null name matches every window; otherwise the match is exact and case-sensitive, unlike class
// names.
bool NameMatches(const std::u16string& actual, const char16_t* wanted) {
  return wanted == nullptr || actual == wanted;
}

// Parent 0 or the desktop searches the top-level list, otherwise the parent's children, in
// z-order. `after` must be in that list or nothing is found. An empty class key matches any class,
// and windows being destroyed are skipped.
HWND FindWindowImpl(HWND parent, HWND after, const std::u16string& classKey, const char16_t* windowName) {
  Lock guard(S().lock);
  const std::vector<HWND>* list = &S().topLevel;
  if (parent != 0 && parent != kDesktop) {
    auto window = FindLocked(parent);
    if (!window) return 0;
    list = &window->children;
  }
  auto it = list->begin();
  if (after != 0) {
    it = std::find(list->begin(), list->end(), after);
    if (it == list->end()) return 0;
    ++it;
  }
  for (; it != list->end(); ++it) {
    auto window = FindLocked(*it);
    if (!window || window->destroying) continue;
    if (!classKey.empty() && platform::UpperCase(window->cls->name) != classKey) continue;
    if (!NameMatches(window->text, windowName)) continue;
    return window->handle;
  }
  return 0;
}

// Moves and sizes a window; a new size or frame asks for the client area again.
// WM_MOVE carries the client area's position, WM_SIZE its size.
void MoveImpl(HWND handle, const RECT& rect, bool repaint, bool frameChanged = false) {
  bool moved = false, sized = false, topLevel = false;
  {
    Lock guard(S().lock);
    auto window = FindLocked(handle);
    if (!window) return;
    topLevel = window->parent == 0;
    moved = rect.left != window->rect.left || rect.top != window->rect.top;
    sized = rect.right - rect.left != window->rect.right - window->rect.left ||
            rect.bottom - rect.top != window->rect.bottom - window->rect.top;
    window->rect = rect;
  }
  // The client area is asked for when the size or the frame changed. A frame change alone still
  // counts as a resize when the client size moves. Example: a scroll bar added with
  // SWP_FRAMECHANGED shrinks the client area, and WM_SIZE is sent though the window rectangle is
  // the same.
  sized = ((sized || frameChanged) && CalcClient(handle)) || sized;
  POINT position;
  SIZE size;
  {
    Lock guard(S().lock);
    auto window = FindLocked(handle);
    if (!window) return;
    // Repainting replaces any earlier update area with the whole client area.
    if (repaint && (moved || sized)) {
      window->hasUpdate = true;
      window->update = ClientRectOf(*window);
    }
    if (sized || frameChanged) window->frameDirty = true;
    // The client area's corner in the parent's coordinates, as WM_MOVE reports it.
    position = POINT{window->rect.left + window->client.left, window->rect.top + window->client.top};
    size = SIZE{window->client.right - window->client.left, window->client.bottom - window->client.top};
  }
  // Each coordinate is cut to 16 bits; -5 travels as 0xFFFB and reads back as -5 through a signed
  // 16-bit cast.
  if (moved)
    SendMessageW(handle, WM_MOVE, 0, MAKELONG(static_cast<WORD>(position.x), static_cast<WORD>(position.y)));
  if (sized)
    SendMessageW(handle, WM_SIZE, IsZoomed(handle) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
  if (repaint && (moved || sized))
    platform::win::detail::WakeThread(platform::win::detail::WindowThread(handle));
  platform::win::detail::NotifyDisplayChanged(handle);
  // Only top-level windows raise the location event.
  if (topLevel && (moved || sized))
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, handle, OBJID_WINDOW, CHILDID_SELF);
}

}  // namespace

// --- stubs -------------------------------------------------------------------------

struct platform::win::WindowProcStub::Entry {
  // The callable behind a stub. The Entry's address doubles as the stub's procedure value.
  Function function;
};

platform::win::WindowProcStub::WindowProcStub(Function function, bool unicode)
    : entry_(std::make_shared<Entry>()) {
  entry_->function = std::move(function);
  Lock guard(Stubs().lock);
  // An aliasing shared_ptr: it points at the function but shares ownership of the whole Entry, so
  // the table entry, and any Window or CallTarget holding a copy, keep the Entry alive.
  Stubs().stubs.emplace(Proc(), std::shared_ptr<Function>(entry_, &entry_->function));
  Stubs().unicode.emplace(Proc(), unicode);
  // Raising the count makes every thread's cached stub looks stale, including any cached "plain
  // function" answer for this address.
  ++Stubs().changes;
}

// Only the table's references are dropped; a call already under way keeps its own shared_ptr, so
// the callable lives until that call returns.
platform::win::WindowProcStub::~WindowProcStub() {
  Lock guard(Stubs().lock);
  Stubs().stubs.erase(Proc());
  Stubs().unicode.erase(Proc());
  ++Stubs().changes;
}

// The Entry's address is unique while the stub lives, so it serves as the stub's key; it is not a
// function address and is reached only through Call with the stub's callable.
WNDPROC platform::win::WindowProcStub::Proc() const { return reinterpret_cast<WNDPROC>(entry_.get()); }

// --- platform::win -----------------------------------------------------------------

DWORD platform::win::ThisThreadId() {
  // The kernel's thread id (Linux gettid), read once per thread and kept thread-local.
  thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

namespace {

// What a message to a window needs of it: its thread and procedure.
struct CallTarget {
  HWND handle = 0;
  std::uint64_t changes = 0;
  DWORD thread = 0;
  WNDPROC proc = nullptr;
  std::shared_ptr<platform::win::WindowProcStub::Function> stub;
  bool unicode = true;
};

// The windows the calling thread looked up last: messages mostly go to the same few
// windows (a control, and the parent it tells of changes) many times over, and then
// the window list's lock is not taken. Once the thread's objects go (its queue's end
// still reaches windows) looks are not kept.
thread_local bool tTargetLooksGone = false;
// A ring of four snapshots replaced round-robin, like the stub looks.
struct TargetLooks {
  std::array<CallTarget, 4> targets;
  std::size_t next = 0;  // the look replaced next
  ~TargetLooks() { tTargetLooksGone = true; }
};
thread_local TargetLooks tTargetLooks;

// The calling thread's look at a window (kept in `scratch` when looks are no longer
// kept), taken again only when the thread has no look at the handle or a window went
// or changed its procedure since; null when the window is gone. The look is good until
// the thread's next one.
const CallTarget* LookUp(HWND handle, CallTarget& scratch) {
  // The count is read before the search. A window destroyed or a procedure changed since a
  // snapshot was stored raises it, so that snapshot no longer matches.
  const std::uint64_t changes = gWindowChanges.load(std::memory_order_acquire);
  // Handle 0 skips the cache: unused slots hold handle 0 and count 0, which would match while the
  // count is still 0.
  if (!tTargetLooksGone && handle != 0) {
    for (const CallTarget& look : tTargetLooks.targets) {
      if (look.handle == handle && look.changes == changes) return &look;
    }
  }
  Lock guard(S().lock);
  auto found = S().windows.find(handle);
  if (found == S().windows.end()) return nullptr;
  const Window& window = *found->second;
  // After the thread's objects are gone the answer goes into the caller's `scratch`, which lives
  // only as long as the caller's frame.
  CallTarget& look = tTargetLooksGone ? scratch : tTargetLooks.targets[tTargetLooks.next];
  if (!tTargetLooksGone) tTargetLooks.next = (tTargetLooks.next + 1) % tTargetLooks.targets.size();
  // The count stored is read under the window-list lock, which every change takes, so it matches
  // the record just read.
  look = CallTarget{handle,        gWindowChanges.load(std::memory_order_relaxed),
                    window.thread, window.proc,
                    window.stub,   window.unicode};
  return &look;
}

// Calls the window's procedure, its answer into `result`; with `ownThread` set, only
// when the window belongs to the calling thread (the window's thread is told there
// either way). False when not called. The answer goes to the caller's variable, not in
// an optional: every dispatched message comes through here.
bool CallWindowOf(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool unicode, DWORD* ownThread,
                  LRESULT& result) {
  CallTarget scratch;
  const CallTarget* target = LookUp(handle, scratch);
  // The owning thread is reported even when the call is not made, so the caller can pass the
  // message to that thread instead.
  if (ownThread) *ownThread = target ? target->thread : 0;
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // With `ownThread`, a window of another thread is not called here.
  if (ownThread && target->thread != platform::win::ThisThreadId()) return false;
  // Held for the call: the procedure may look up other windows, or free its stub.
  const WNDPROC proc = target->proc;
  const auto stub = target->stub;
  const bool procUnicode = target->unicode;
  // Converted between the caller's character set and the procedure's; no lock is held during the
  // call.
  result = CallConverted(proc, stub.get(), procUnicode, unicode, handle, message, wParam, lParam);
  return true;
}

}  // namespace

// An unknown window gives 0 and sets ERROR_INVALID_WINDOW_HANDLE.
LRESULT platform::win::detail::CallWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                                          bool unicode) {
  LRESULT result = 0;
  CallWindowOf(handle, message, wParam, lParam, unicode, nullptr, result);
  return result;
}

bool platform::win::detail::CallOwnWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                                          bool unicode, DWORD& thread, LRESULT& result) {
  return CallWindowOf(handle, message, wParam, lParam, unicode, &thread, result);
}

// 0 when the handle names no local window.
DWORD platform::win::detail::WindowThread(HWND handle) {
  CallTarget scratch;
  const CallTarget* target = LookUp(handle, scratch);
  return target ? target->thread : 0;
}

// A zero filter matches every window, and a window matches itself as a filter.
bool platform::win::detail::MatchesFilter(HWND handle, HWND filter) {
  if (filter == 0) return true;
  Lock guard(S().lock);
  return IsDescendantLocked(filter, handle);
}

// Scans every window: those of the given thread with a pending paint or frame, not being
// destroyed, not showing a given picture, visible through all ancestors and inside the filter.
HWND platform::win::detail::NextWindowToPaint(DWORD threadId, HWND filter) {
  Lock guard(S().lock);
  HWND best = 0;
  for (auto& [handle, window] : S().windows) {
    if (window->thread != threadId || !(window->hasUpdate || window->frameDirty) || window->destroying ||
        window->givenPicture) {
      continue;
    }
    if (!VisibleLocked(*window)) continue;
    if (filter != 0 && !IsDescendantLocked(filter, handle)) continue;
    // The oldest handle first keeps the order stable between runs.
    if (best == 0 || handle < best) best = handle;
  }
  return best;
}

RECT platform::win::detail::TakeUpdateRect(HWND handle, bool* erase) {
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  // `erase` is reported even when there is no update area, before the flags are cleared.
  if (erase) *erase = window && window->erase;
  if (!window || !window->hasUpdate) return RECT{};
  // Taking the rectangle clears both the update and erase flags, so each update area is handed out
  // once.
  window->hasUpdate = false;
  window->erase = false;
  // The client area may have shrunk since (a scroll bar came).
  const RECT update = WithinClient(*window, window->update);
  return Empty(update) ? RECT{} : update;
}

void platform::win::detail::AddWindowGoneListener(void (*listener)(HWND)) {
  Lock guard(S().lock);
  auto& listeners = S().goneListeners;
  // Adding the same listener twice keeps one entry, so it is called once per handle.
  if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
    listeners.push_back(listener);
}

void platform::win::detail::KeepGivenPicture(HWND handle) {
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  if (!window) return;
  // While the flag is set NextWindowToPaint skips the window, and pending paint and frame work is
  // dropped now.
  window->givenPicture = true;
  window->hasUpdate = false;
  window->frameDirty = false;
}

// Test and clear happen under one lock, so when two callers race only one of them sends
// WM_NCPAINT.
bool platform::win::detail::TakeFrameDirty(HWND handle) {
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  if (!window || !window->frameDirty) return false;
  window->frameDirty = false;
  return true;
}

void platform::win::detail::SetNonClientPainter(void (*painter)(HWND window)) {
  Lock guard(S().lock);
  S().nonClientPainter = painter;
}

void platform::win::detail::SetEraseBackgroundHandler(LRESULT (*handler)(HWND, HDC)) {
  Lock guard(S().lock);
  S().eraseHandler = handler;
}

// Removes a thread's windows without sending them any message.
void platform::win::detail::ForgetThreadWindows(DWORD threadId) {
  std::vector<HWND> gone;
  {
    Lock guard(S().lock);
    auto& s = S();
    for (auto& [handle, window] : s.windows) {
      if (window->thread == threadId) gone.push_back(handle);
    }
    for (HWND handle : gone) {
      auto window = FindLocked(handle);
      // Every window is unlinked before any record is erased, so a child's parent record is still
      // found and the child leaves its real sibling list.
      Unlink(SiblingsLocked(*window), handle);
      --window->cls->windows;
    }
    for (HWND handle : gone) s.windows.erase(handle);
    // One count raise covers every removed window, dropping all cached call targets.
    ++gWindowChanges;
    // The thread's focus and active window go with its windows.
    s.input.erase(threadId);
  }
  NotifyGone(gone);
}

// Searches this process only, unlike FindWindow, which goes on to other processes.
HWND platform::win::detail::FindLocalTopLevel(const std::u16string& classKey, const char16_t* windowName) {
  return FindWindowImpl(0, 0, classKey, windowName);
}

std::vector<HWND> platform::win::detail::TopLevelWindows() {
  Lock guard(S().lock);
  // A copy, so the caller may use it after the lock is released.
  return S().topLevel;
}

HWND platform::win::detail::FocusOfThread(DWORD threadId) {
  Lock guard(S().lock);
  auto found = S().input.find(threadId);
  return found == S().input.end() ? 0 : found->second.focus;
}

HWND platform::win::detail::ActiveOfThread(DWORD threadId) {
  Lock guard(S().lock);
  auto found = S().input.find(threadId);
  return found == S().input.end() ? 0 : found->second.active;
}

// Sets where handle allocation continues; reserved and live handles are still skipped.
void platform::win::detail::SetNextHandleForTest(HWND next) {
  Lock guard(S().lock);
  S().nextHandle = next;
}

// --- classes -------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wndClass) { return RegisterClassImpl<char16_t>(wndClass, true); }
ATOM RegisterClassA(const WNDCLASSA* wndClass) { return RegisterClassImpl<char>(wndClass, false); }
// System classes give each window the character set of the call that creates it.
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
  Lock guard(S().lock);
  auto cls = FindClassLocked(ClassKey(className), instance);
  // A null output structure fails with the same error as a missing class.
  if (!cls || wndClass == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::string unused;
  FillClassInfo(*cls, wndClass, unused);
  // The caller's own pointer (or atom value) is given back as the class name.
  wndClass->lpszClassName = className;
  return TRUE;
}

// The menu name comes back in the thread's `ansiMenu`, so the pointer stays good only until this
// thread's next call.
BOOL GetClassInfoA(HINSTANCE instance, const char* className, WNDCLASSA* wndClass) {
  // The menu name text lives as long as the class; keep one converted copy per thread.
  thread_local std::string ansiMenu;
  EnsureSystemClasses();
  std::u16string key = IS_INTRESOURCE(className) ? ClassKey(reinterpret_cast<const char16_t*>(className))
                                                 : ClassKey(Wide(className).c_str());
  Lock guard(S().lock);
  auto cls = FindClassLocked(key, instance);
  if (!cls || wndClass == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  FillClassInfo(*cls, wndClass, ansiMenu);
  wndClass->lpszClassName = className;
  return TRUE;
}

// Only these indices are answered; any other sets ERROR_INVALID_INDEX and returns 0.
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
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

int GetClassNameW(HWND handle, char16_t* buffer, int size) {
  const LockedWindow window(handle);
  if (!window || size <= 0) return 0;
  // The class name as registered, not the upper-cased key.
  return static_cast<int>(CopyText(window->cls->name, buffer, size));
}

int GetClassNameA(HWND handle, char* buffer, int size) {
  const LockedWindow window(handle);
  if (!window || size <= 0) return 0;
  return static_cast<int>(CopyText(window->cls->name, buffer, size));
}

// --- windows -------------------------------------------------------------------------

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
    // Only the creating thread may destroy a window.
    if (window->thread != platform::win::ThisThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A window already being destroyed answers TRUE without repeating anything, so a WM_DESTROY
    // handler that calls DestroyWindow again does not recurse.
    if (window->destroying) return TRUE;
    CollectTreeLocked(handle, tree);
    for (HWND h : tree) FindLocked(h)->destroying = true;
    // Only the root loses WS_VISIBLE; its descendants turn invisible through VisibleLocked's walk
    // of their ancestors.
    window->style &= ~WS_VISIBLE;
    // Owned windows not already being destroyed are collected now and destroyed first, once the
    // lock is released.
    for (auto& [other, w] : S().windows) {
      if (w->owner == handle && !w->destroying) owned.push_back(other);
    }
    auto& s = S();
    for (HWND h : tree) {
      if (s.capture == h) s.capture = 0;
      if (s.foreground == h) s.foreground = 0;
      // Focus and activation are cleared in the calling thread's entry, created if missing;
      // capture and foreground are process-wide.
      auto& input = s.input[platform::win::ThisThreadId()];
      if (input.focus == h) input.focus = 0;
      if (input.active == h) input.active = 0;
    }
  }
  for (HWND w : owned) DestroyWindow(w);
  // WM_DESTROY goes to parents before children and WM_NCDESTROY to children before parents. The
  // records still exist during both, so procedures can still query the windows.
  for (HWND h : tree) platform::win::detail::CallWindow(h, WM_DESTROY, 0, 0, true);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    platform::win::detail::CallWindow(*it, WM_NCDESTROY, 0, 0, true);
  }
  {
    Lock guard(S().lock);
    for (HWND h : tree) {
      auto window = FindLocked(h);
      // A record may already be gone, removed by ForgetThreadWindows or a nested DestroyWindow.
      if (!window) continue;
      Unlink(SiblingsLocked(*window), h);
      --window->cls->windows;
      S().windows.erase(h);
      // Each erase raises the change count, so no cached call target reaches the gone window.
      ++gWindowChanges;
    }
  }
  // Timers and listeners are handled after the records are gone, outside the lock.
  for (HWND h : tree) platform::win::detail::ForgetWindowTimers(h);
  NotifyGone(tree);
  return TRUE;
}

BOOL IsWindow(HWND handle) {
  // The desktop always exists; remote handles are checked with their own process, others against
  // the local records.
  if (handle == kDesktop) return TRUE;
  if (platform::win::detail::IsRemoteHandle(handle)) return platform::win::detail::IsRemoteWindow(handle);
  Lock guard(S().lock);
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
  // Every local window belongs to this process, so the current process id is reported.
  if (processId) *processId = static_cast<DWORD>(::getpid());
  return thread;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcImpl<char16_t>(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcImpl<char>(window, message, wParam, lParam);
}

// A procedure value is called as it is, as the platform does for procedure
// addresses: text conversion happens where a message enters a window.
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Invoke(proc, window, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Invoke(proc, window, message, wParam, lParam);
}

// The Ptr forms read and write a full LONG_PTR; the LONG forms cut the result to 32 bits and write
// four extra bytes.
LONG_PTR GetWindowLongPtrW(HWND window, int index) { return GetLongImpl(window, index); }
LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetLongImpl(window, index); }
// The W and A setters differ only in the character set recorded for a plain procedure set through
// GWL_WNDPROC.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return SetLongImpl(window, index, value, true, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return SetLongImpl(window, index, value, false, sizeof(LONG_PTR));
}
LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetLongImpl(window, index)); }
LONG GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetLongImpl(window, index)); }
LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetLongImpl(window, index, value, true, sizeof(LONG)));
}
LONG SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetLongImpl(window, index, value, false, sizeof(LONG)));
}

BOOL SetWindowTextW(HWND window, const char16_t* text) {
  if (!Known(window)) return FALSE;
  // Routed through WM_SETTEXT so the procedure can see or refuse the change; a nonzero answer
  // means success.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}
BOOL SetWindowTextA(HWND window, const char* text) {
  if (!Known(window)) return FALSE;
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}
int GetWindowTextW(HWND window, char16_t* buffer, int size) {
  // The buffer is emptied first, so a failed call leaves an empty string.
  if (buffer && size > 0) buffer[0] = 0;
  if (!Known(window) || size <= 0) return 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextA(HWND window, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  if (!Known(window) || size <= 0) return 0;
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextLengthW(HWND window) {
  return Known(window) ? static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}
int GetWindowTextLengthA(HWND window) {
  return Known(window) ? static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

// A and W share one template; AtomOf takes either character type.
BOOL SetPropW(HWND window, const char16_t* name, HANDLE value) { return SetPropImpl(window, name, value); }
BOOL SetPropA(HWND window, const char* name, HANDLE value) { return SetPropImpl(window, name, value); }
HANDLE GetPropW(HWND window, const char16_t* name) { return PropImpl(window, name, false); }
HANDLE GetPropA(HWND window, const char* name) { return PropImpl(window, name, false); }
HANDLE RemovePropW(HWND window, const char16_t* name) { return PropImpl(window, name, true); }
HANDLE RemovePropA(HWND window, const char* name) { return PropImpl(window, name, true); }

// --- family --------------------------------------------------------------------------

HWND GetParent(HWND handle) {
  const LockedWindow window(handle);
  if (!window) return 0;
  // As the platform: the parent of a child window, else the owner of a popup.
  if (window->style & WS_CHILD) return window->parent;
  // A window with neither WS_CHILD nor WS_POPUP has no parent here, even when it has an owner.
  return (window->style & WS_POPUP) ? window->owner : 0;
}

HWND SetParent(HWND handle, HWND newParent) {
  const LockedWindow window(handle);
  if (!window) return 0;
  // The new parent must exist and must not be the window or one of its descendants. Example:
  // making D, a child of A, the parent of A is refused, because that would close a loop in the
  // tree.
  if ((newParent != 0 && newParent != kDesktop && !FindLocked(newParent)) ||
      (newParent != 0 && IsDescendantLocked(handle, newParent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A top-level window reports the desktop as its old parent.
  HWND old = window->parent ? window->parent : kDesktop;
  Unlink(SiblingsLocked(*window), handle);
  // Parenting to the desktop makes the window top-level; WS_CHILD is left as it was.
  window->parent = newParent == kDesktop ? 0 : newParent;
  if (window->parent != 0) {
    // A new child goes to the bottom of its parent's z-order, a new top-level window to the top.
    FindLocked(window->parent)->children.push_back(handle);
  } else {
    S().topLevel.insert(S().topLevel.begin(), handle);
  }
  return old;
}

HWND GetWindow(HWND handle, UINT command) {
  // The desktop's first child is the top of the top-level z-order.
  if (handle == kDesktop && command == GW_CHILD) {
    Lock guard(S().lock);
    return S().topLevel.empty() ? 0 : S().topLevel.front();
  }
  const LockedWindow window(handle);
  if (!window) return 0;
  if (command == GW_OWNER) return window->owner;
  if (command == GW_CHILD) return window->children.empty() ? 0 : window->children.front();
  auto& siblings = SiblingsLocked(*window);
  // `it` is the end for a window missing from its sibling list (a message-only window); the next
  // and previous commands then answer 0.
  auto it = std::find(siblings.begin(), siblings.end(), handle);
  switch (command) {
    case GW_HWNDFIRST:
      return siblings.empty() ? 0 : siblings.front();
    case GW_HWNDLAST:
      return siblings.empty() ? 0 : siblings.back();
    case GW_HWNDNEXT:
      return (it == siblings.end() || it + 1 == siblings.end()) ? 0 : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings.end() || it == siblings.begin()) ? 0 : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

HWND GetAncestor(HWND handle, UINT flags) {
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  if (!window) return 0;
  // Any flag other than GA_PARENT walks parents to the top-level root; owners are never followed.
  if (flags == GA_PARENT) return window->parent ? window->parent : kDesktop;
  while (window->parent != 0) window = FindLocked(window->parent);
  return window->handle;
}

BOOL IsChild(HWND parent, HWND handle) {
  Lock guard(S().lock);
  // A window is not its own child here, though IsDescendantLocked counts it.
  return parent != handle && IsDescendantLocked(parent, handle);
}

int GetDlgCtrlID(HWND handle) {
  const LockedWindow window(handle);
  if (!window) return 0;
  return static_cast<int>(window->id);
}

HWND GetDlgItem(HWND dialog, int id) {
  Lock guard(S().lock);
  auto window = FindLocked(dialog);
  if (!window) return 0;
  // Direct children only, in z-order; the first with the identifier wins.
  for (HWND child : window->children) {
    auto c = FindLocked(child);
    if (c && c->id == id) return child;
  }
  return 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> tree;
  {
    // The tree is copied under the lock and the callback runs outside it. Windows destroyed by an
    // earlier callback are skipped through IsWindow.
    Lock guard(S().lock);
    if (parent == 0 || parent == kDesktop) {
      for (HWND top : S().topLevel) CollectTreeLocked(top, tree);
    } else {
      CollectTreeLocked(parent, tree);
      // The parent itself is dropped; only its descendants are enumerated.
      if (!tree.empty()) tree.erase(tree.begin());
    }
  }
  for (HWND h : tree) {
    if (IsWindow(h) && !proc(h, lParam)) break;
  }
  // TRUE even when the callback stopped early or there was nothing to enumerate.
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Lock guard(S().lock);
    // Only top-level windows of the thread are listed, not their children.
    for (HWND top : S().topLevel) {
      auto w = FindLocked(top);
      if (w && w->thread == threadId) list.push_back(top);
    }
  }
  for (HWND h : list) {
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  }
  // FALSE when the callback stopped or the thread has no top-level window.
  return list.empty() ? FALSE : TRUE;
}

// A top-level window of this process first, then one of another process of the user.
HWND FindTopLevel(const std::u16string& classKey, const char16_t* windowName) {
  HWND local = FindWindowImpl(0, 0, classKey, windowName);
  return local != 0 ? local : platform::win::detail::FindRemoteWindow(classKey, windowName);
}

HWND FindWindowW(const char16_t* className, const char16_t* windowName) {
  return FindTopLevel(ClassKey(className), windowName);
}

HWND FindWindowA(const char* className, const char* windowName) {
  std::u16string key = IS_INTRESOURCE(className) ? ClassKey(reinterpret_cast<const char16_t*>(className))
                                                 : ClassKey(Wide(className).c_str());
  std::u16string name = Wide(windowName);
  // A null name stays null, so it matches any window.
  return FindTopLevel(key, windowName ? name.c_str() : nullptr);
}

HWND FindWindowExW(HWND parent, HWND childAfter, const char16_t* className, const char16_t* windowName) {
  // Searches this process only, among the parent's children or the top-level windows.
  return FindWindowImpl(parent, childAfter, ClassKey(className), windowName);
}

// --- geometry ------------------------------------------------------------------------

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (!Known(window)) return FALSE;
  // Negative sizes become zero, as at creation.
  MoveImpl(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)}, repaint);
  return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  RECT rect;
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    rect = window->rect;
    // The z-order changes under the same lock; the move and resize follow after it is released.
    if (!(flags & SWP_NOZORDER)) {
      auto& siblings = SiblingsLocked(*window);
      Unlink(siblings, handle);
      // HWND_TOPMOST and HWND_NOTOPMOST both move the window to the top of its siblings and differ
      // only in the WS_EX_TOPMOST flag.
      if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        siblings.insert(siblings.begin(), handle);
      } else if (insertAfter == HWND_BOTTOM) {
        siblings.push_back(handle);
      } else {
        auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
        // An `insertAfter` that is not a sibling puts the window at the bottom.
        siblings.insert(it == siblings.end() ? it : it + 1, handle);
      }
      if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
    }
  }
  if (!(flags & SWP_NOMOVE)) {
    // A move keeps the size; a resize below keeps the position.
    rect = RECT{x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
  }
  if (!(flags & SWP_NOSIZE))
    rect = RECT{rect.left, rect.top, rect.left + std::max(cx, 0), rect.top + std::max(cy, 0)};
  // Runs even under SWP_NOMOVE and SWP_NOSIZE: an unchanged rectangle sends no WM_MOVE or WM_SIZE
  // but still tells the display, as BringWindowToTop relies on.
  MoveImpl(handle, rect, !(flags & SWP_NOREDRAW), (flags & SWP_FRAMECHANGED) != 0);
  if (flags & SWP_SHOWWINDOW) ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  // With both flags the window is shown and then hidden again.
  if (flags & SWP_HIDEWINDOW) ShowWindow(handle, SW_HIDE);
  return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  if (rect == nullptr) return FALSE;
  // The desktop's rectangle is the current screen's size at (0,0).
  if (handle == kDesktop) {
    const SIZE screen = platform::win::CurrentScreen().size;
    *rect = RECT{0, 0, screen.cx, screen.cy};
    return TRUE;
  }
  const LockedWindow window(handle);
  if (!window) return FALSE;
  POINT origin = OriginLocked(*window);
  *rect = RECT{origin.x, origin.y, origin.x + window->rect.right - window->rect.left,
               origin.y + window->rect.bottom - window->rect.top};
  return TRUE;
}

BOOL SetWindowShape(HWND handle, std::optional<std::vector<RECT>> shape) {
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    // No value restores the plain rectangle; the rectangles are in window coordinates.
    window->shape = std::move(shape);
  }
  platform::win::detail::NotifyDisplayChanged(handle);
  return TRUE;
}

std::optional<std::vector<RECT>> GetWindowShape(HWND handle) {
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  return window ? window->shape : std::nullopt;
}

bool WithinWindowShape(HWND handle, POINT screen) {
  RECT place;
  const std::optional<std::vector<RECT>> shape = GetWindowShape(handle);
  // With no shape, or a window whose rectangle cannot be read, every point counts as inside.
  if (!shape || !GetWindowRect(handle, &place)) return true;
  // Screen to window coordinates, tested against half-open rectangles. Example: window at
  // (100,100), point (110,105) becomes (10,5), inside a shape rectangle (0,0,20,10).
  const POINT p{screen.x - place.left, screen.y - place.top};
  return std::any_of(shape->begin(), shape->end(), [&](const RECT& r) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  });
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (handle == kDesktop) return GetWindowRect(handle, rect);
  const LockedWindow window(handle);
  if (!window) return FALSE;
  *rect = ClientRectOf(*window);
  return TRUE;
}

// The screen position of a window's client area (the screen's corner for the desktop).
bool ClientOrigin(HWND handle, POINT* origin) {
  if (handle == kDesktop) {
    *origin = POINT{0, 0};
    return true;
  }
  const LockedWindow window(handle);
  if (!window) return false;
  *origin = ClientOriginLocked(*window);
  return true;
}

BOOL ClientToScreen(HWND handle, POINT* point) {
  POINT origin{};
  if (point == nullptr || !ClientOrigin(handle, &origin)) return FALSE;
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
  POINT origin{};
  if (point == nullptr || !ClientOrigin(handle, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

namespace {

// A window minimised or restored hears of it in WM_SIZE, and the window event hooks
// are told.
void Minimised(HWND handle, bool minimised) {
  RECT client{};
  GetClientRect(handle, &client);
  SendMessageW(handle, WM_SIZE, minimised ? SIZE_MINIMIZED : SIZE_RESTORED,
               MAKELONG(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  platform::win::detail::NotifyDisplayChanged(handle);
  NotifyWinEvent(minimised ? EVENT_SYSTEM_MINIMIZESTART : EVENT_SYSTEM_MINIMIZEEND, handle, OBJID_WINDOW,
                 CHILDID_SELF);
}

}  // namespace

BOOL ShowWindow(HWND handle, int command) {
  bool wasVisible, wasMinimised, minimised;
  // Every command but SW_HIDE shows the window, including SW_MINIMIZE.
  bool show = command != SW_HIDE;
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    wasVisible = window->style & WS_VISIBLE;
    wasMinimised = window->style & WS_MINIMIZE;
    // Minimising, maximising and restoring apply to a window already shown as well.
    if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE) window->style |= WS_MINIMIZE;
    if (command == SW_SHOWMAXIMIZED) window->style |= WS_MAXIMIZE;
    if (command == SW_RESTORE || command == SW_SHOWNORMAL) window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    minimised = window->style & WS_MINIMIZE;
  }
  // The minimise or restore notice goes out before the visibility change, with the lock released.
  if (minimised != wasMinimised) Minimised(handle, minimised);
  {
    Lock guard(S().lock);
    auto window = FindLocked(handle);
    if (!window) return wasVisible;
    // When visibility does not change, no WM_SHOWWINDOW is sent, even if the minimised state did
    // change.
    if (wasVisible == show) return wasVisible;
    if (show) {
      window->style |= WS_VISIBLE;
      window->hasUpdate = true;
      window->frameDirty = true;
      window->erase = true;
      // Showing marks the whole client area for painting with erase, and the frame too.
      window->update = ClientRectOf(*window);
    } else {
      window->style &= ~WS_VISIBLE;
    }
  }
  SendMessageW(handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (show) platform::win::detail::WakeThread(platform::win::detail::WindowThread(handle));
  platform::win::detail::NotifyDisplayChanged(handle);
  // Returns the old visibility, not success.
  return wasVisible;
}

BOOL IsWindowVisible(HWND handle) {
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  return window && VisibleLocked(*window);
}

BOOL EnableWindow(HWND handle, BOOL enable) {
  bool wasDisabled;
  {
    Lock guard(S().lock);
    auto window = FindLocked(handle);
    if (!window) return FALSE;
    wasDisabled = window->style & WS_DISABLED;
    // No change sends no WM_ENABLE. The answer is the previous disabled state, not success.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      window->style &= ~WS_DISABLED;
    } else {
      window->style |= WS_DISABLED;
    }
  }
  // Focus leaves a window that becomes disabled before WM_ENABLE is sent.
  if (!enable && GetFocus() == handle) SetFocus(0);
  SendMessageW(handle, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND handle) {
  const LockedWindow window(handle);
  return window && !(window->style & WS_DISABLED);
}

// Both read the style bits that ShowWindow sets and clears.
BOOL IsIconic(HWND handle) { return (GetWindowLongW(handle, GWL_STYLE) & WS_MINIMIZE) != 0; }
BOOL IsZoomed(HWND handle) { return (GetWindowLongW(handle, GWL_STYLE) & WS_MAXIMIZE) != 0; }

// --- focus, activation, capture ------------------------------------------------------

HWND SetFocus(HWND handle) {
  DWORD self = platform::win::ThisThreadId();
  HWND old;
  HWND root = 0;
  {
    Lock guard(S().lock);
    // The thread's entry is created if missing, so a first SetFocus works on a fresh thread.
    auto& input = S().input[self];
    old = input.focus;
    if (handle != 0) {
      auto window = FindLocked(handle);
      // The window must belong to the calling thread and be enabled. Only a missing window sets an
      // error.
      if (!window || window->thread != self || (window->style & WS_DISABLED)) {
        if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      root = handle;
      // The focused window's top-level root becomes the active window if it is not already.
      for (auto w = window; w && w->parent != 0; w = FindLocked(w->parent)) root = w->parent;
    }
    // Focusing the window that already has focus sends no messages.
    if (old == handle) return old;
    input.focus = handle;
  }
  if (root != 0 && GetActiveWindow() != root) SetActiveWindow(root);
  if (old != 0 && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, handle, 0);
  // The WM_KILLFOCUS handler may have moved focus elsewhere; WM_SETFOCUS is sent only if focus is
  // still on this window.
  if (handle != 0 && GetFocus() == handle) SendMessageW(handle, WM_SETFOCUS, old, 0);
  return old;
}

HWND GetFocus() { return CurrentInput().focus; }

HWND SetActiveWindow(HWND handle) {
  DWORD self = platform::win::ThisThreadId();
  HWND old;
  {
    Lock guard(S().lock);
    auto& input = S().input[self];
    old = input.active;
    if (handle != 0) {
      auto window = FindLocked(handle);
      // Only a window of the calling thread can be activated; nothing checks that it is top-level.
      if (!window || window->thread != self) return 0;
    }
    if (old == handle) return old;
    input.active = handle;
    // Activation also makes the window the process-wide foreground window.
    if (handle != 0) S().foreground = handle;
  }
  constexpr WPARAM kInactive = 0, kActive = 1;
  // The window losing activation hears first, with the new window in lParam; the new one then
  // hears with the old.
  if (old != 0 && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, kInactive, static_cast<LPARAM>(handle));
  if (handle != 0) SendMessageW(handle, WM_ACTIVATE, kActive, static_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() { return CurrentInput().active; }

BOOL SetForegroundWindow(HWND handle) {
  if (!Known(handle)) return FALSE;
  // Only a window of the calling thread is activated. Another thread's window becomes foreground
  // without being made active in any thread.
  const bool ownThread = platform::win::detail::WindowThread(handle) == platform::win::ThisThreadId();
  if (ownThread) SetActiveWindow(GetAncestor(handle, GA_ROOT));
  {
    Lock guard(S().lock);
    S().foreground = handle;
  }
  if (ownThread) platform::win::detail::NotifyDisplayBroughtForward(GetAncestor(handle, GA_ROOT));
  return TRUE;
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL FlashWindow(HWND handle, BOOL) {
  const LockedWindow window(handle);
  if (!window) return FALSE;
  // The flash is only counted; the second argument is ignored.
  ++window->flashes;
  return TRUE;
}

int platform::win::detail::FlashCount(HWND handle) {
  const LockedWindow window(handle);
  if (!window) return 0;
  return window->flashes;
}

HWND GetForegroundWindow() {
  Lock guard(S().lock);
  return S().foreground;
}

HWND SetCapture(HWND handle) {
  HWND old;
  {
    Lock guard(S().lock);
    // Capture needs a local window, and it is process-wide, not per thread.
    if (!FindLocked(handle)) return 0;
    old = S().capture;
    S().capture = handle;
  }
  // The window losing capture hears of it with the new owner in lParam; setting it to the same
  // window sends nothing.
  if (old != 0 && old != handle) SendMessageW(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(handle));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    Lock guard(S().lock);
    old = S().capture;
    S().capture = 0;
  }
  if (old != 0) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  // Always TRUE, even when nothing held the capture.
  return TRUE;
}

HWND GetCapture() {
  Lock guard(S().lock);
  return S().capture;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  Lock guard(S().lock);
  *point = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  const SIZE screen = platform::win::CurrentScreen().size;
  Lock guard(S().lock);
  // Clamped to the screen. Example: on an 800×600 screen, (900,-3) becomes (799,0).
  S().cursor = POINT{std::clamp<int>(x, 0, screen.cx - 1), std::clamp<int>(y, 0, screen.cy - 1)};
  return TRUE;
}

// --- invalidation --------------------------------------------------------------------

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
  DWORD thread;
  {
    const LockedWindow window(handle);
    if (!window) return FALSE;
    // A rectangle is clipped to the client area; null means the whole client area. An area left
    // empty changes nothing and still answers TRUE.
    RECT area = rect ? WithinClient(*window, *rect) : ClientRectOf(*window);
    if (Empty(area)) return TRUE;
    // Merged into the one update rectangle by its bounding box; the erase request, once made,
    // stays until the paint takes it.
    window->update = window->hasUpdate ? Union(window->update, area) : area;
    window->hasUpdate = true;
    window->erase = window->erase || erase;
    thread = window->thread;
  }
  // The window's thread is woken after the lock is released, so its loop sees the pending paint.
  platform::win::detail::WakeThread(thread);
  return TRUE;
}

BOOL ValidateRect(HWND handle, const RECT* rect) {
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  if (!window) return FALSE;
  // A rectangle that leaves part of the update area keeps the whole area: the update
  // area is one rectangle here.
  if (rect == nullptr || (rect->left <= window->update.left && rect->top <= window->update.top &&
                          rect->right >= window->update.right && rect->bottom >= window->update.bottom)) {
    window->hasUpdate = false;
    window->update = RECT{};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND handle, RECT* rect, BOOL) {
  Lock guard(S().lock);
  auto window = FindLocked(handle);
  if (!window) return FALSE;
  // The erase argument is ignored; the rectangle is in client coordinates.
  if (rect) *rect = window->hasUpdate ? window->update : RECT{};
  return window->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND handle) {
  // A hidden window paints nothing; the answer then only says whether the window exists.
  if (!IsWindowVisible(handle)) return IsWindow(handle);
  // The frame is painted before the client, and both messages are sent directly instead of waiting
  // for the message loop.
  if (platform::win::detail::TakeFrameDirty(handle)) SendMessageW(handle, WM_NCPAINT, 1, 0);
  RECT rect;
  if (GetUpdateRect(handle, &rect, FALSE)) SendMessageW(handle, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND handle, const RECT* rect, HRGN region, UINT flags) {
  if (!IsWindow(handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only a rectangle or the whole window can be redrawn; any region is refused.
  if (region != 0) {
    // Update regions are single rectangles here.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  RECT client{};
  GetClientRect(handle, &client);
  RECT inside = client;
  // The rectangle is clipped to the client area for the client part of the work.
  if (rect != nullptr) {
    inside = RECT{std::max(rect->left, client.left), std::max(rect->top, client.top),
                  std::min(rect->right, client.right), std::min(rect->bottom, client.bottom)};
  }
  // With RDW_FRAME a rectangle that reaches past the client area takes in the frame.
  const bool frame =
      (flags & RDW_FRAME) != 0 && (rect == nullptr || rect->left < client.left || rect->top < client.top ||
                                   rect->right > client.right || rect->bottom > client.bottom);
  if (flags & RDW_INVALIDATE) {
    // Erasing is asked for only when RDW_ERASE is given without RDW_NOERASE.
    if (!Empty(inside)) InvalidateRect(handle, &inside, (flags & RDW_ERASE) != 0 && !(flags & RDW_NOERASE));
    // The frame is marked and the thread woken, so WM_NCPAINT follows on its next paint.
    if (frame) {
      DWORD thread = 0;
      {
        Lock guard(S().lock);
        if (auto window = FindLocked(handle)) {
          window->frameDirty = true;
          thread = window->thread;
        }
      }
      platform::win::detail::WakeThread(thread);
    }
  } else if (flags & RDW_VALIDATE) {
    ValidateRect(handle, rect != nullptr ? &inside : nullptr);
    if (frame) platform::win::detail::TakeFrameDirty(handle);
  }
  // Either flag paints now through UpdateWindow instead of waiting for the message loop.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(handle);
  return TRUE;
}
