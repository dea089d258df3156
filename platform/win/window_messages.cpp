#include "platform/win/window_messages.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/win/display.h"
#include "platform/win/input.h"
#include "platform/win/menus.h"
#include "platform/win/message_conversion.h"
#include "platform/win/message_queue.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

using namespace platform::win::window_table;  // the window records every unit works on

namespace {

struct StubTable {
  // Taken inside the window table's lock too (a window's procedure is set under it),
  // never the other way round.
  platform::Mutex lock;
  std::unordered_map<WNDPROC, std::shared_ptr<platform::win::WindowProcStub::Function>> stubs
      GUARDED_BY(lock);
  std::unordered_map<WNDPROC, bool> unicode GUARDED_BY(lock);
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
struct StubLook {
  WNDPROC proc = nullptr;
  std::uint64_t changes = 0;
  std::weak_ptr<platform::win::WindowProcStub::Function> stub;
};
struct StubLooks {
  std::array<StubLook, 16> looks;
  std::size_t next = 0;  // the look replaced next
  ~StubLooks() { tStubLooksGone = true; }
};
thread_local StubLooks tStubLooks;

LRESULT Invoke(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto stub = proc ? StubOf(proc) : nullptr;
  return platform::win::detail::CallProc(proc, stub.get(), window, message, wParam, lParam);
}

}  // namespace

std::shared_ptr<platform::win::WindowProcStub::Function> platform::win::window_table::StubOf(WNDPROC proc) {
  const std::uint64_t changes = Stubs().changes.load(std::memory_order_acquire);
  if (!tStubLooksGone) {
    for (const StubLook& look : tStubLooks.looks) {
      if (look.proc == proc && look.changes == changes) return look.stub.lock();
    }
  }
  const platform::MutexLock guard(Stubs().lock);
  auto found = Stubs().stubs.find(proc);
  auto stub = found == Stubs().stubs.end() ? nullptr : found->second;
  if (!tStubLooksGone) {
    StubLook& look = tStubLooks.looks[tStubLooks.next];
    tStubLooks.next = (tStubLooks.next + 1) % tStubLooks.looks.size();
    look = StubLook{proc, Stubs().changes.load(std::memory_order_relaxed), stub};
  }
  return stub;
}

bool platform::win::window_table::ProcIsUnicode(WNDPROC proc, bool otherwise) {
  const platform::MutexLock guard(Stubs().lock);
  auto found = Stubs().unicode.find(proc);
  return found == Stubs().unicode.end() ? otherwise : found->second;
}

struct platform::win::WindowProcStub::Entry {
  Function function;
};

platform::win::WindowProcStub::WindowProcStub(Function function, bool unicode)
    : entry_(std::make_shared<Entry>()) {
  entry_->function = std::move(function);
  const platform::MutexLock guard(Stubs().lock);
  Stubs().stubs.emplace(Proc(), std::shared_ptr<Function>(entry_, &entry_->function));
  Stubs().unicode.emplace(Proc(), unicode);
  ++Stubs().changes;
}

platform::win::WindowProcStub::~WindowProcStub() {
  const platform::MutexLock guard(Stubs().lock);
  Stubs().stubs.erase(Proc());
  Stubs().unicode.erase(Proc());
  ++Stubs().changes;
}

WNDPROC platform::win::WindowProcStub::Proc() const { return reinterpret_cast<WNDPROC>(entry_.get()); }

DWORD platform::win::detail::FetchThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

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
struct TargetLooks {
  std::array<CallTarget, 4> targets;
  std::size_t next = 0;  // the look replaced next
  ~TargetLooks() { tTargetLooksGone = true; }
};
thread_local TargetLooks tTargetLooks;

// The thread's kept look at a window when it is still good, else null.
const CallTarget* KeptLook(HWND handle) {
  const std::uint64_t changes = gWindowChanges.load(std::memory_order_acquire);
  if (tTargetLooksGone || handle == 0) return nullptr;
  for (const CallTarget& look : tTargetLooks.targets) {
    if (look.handle == handle && look.changes == changes) return &look;
  }
  return nullptr;
}

// A new look at a window in the table, kept apart from the kept looks that mostly
// answer, so that asking them costs no more than their comparisons.
[[gnu::noinline]] const CallTarget* NewLook(HWND handle, std::optional<CallTarget>& scratch) {
  const platform::MutexLock guard(gTableLock);
  auto found = S().windows.find(handle);
  if (found == S().windows.end()) return nullptr;
  const Window& window = *found->second;
  CallTarget& look = tTargetLooksGone ? scratch.emplace() : tTargetLooks.targets[tTargetLooks.next];
  if (!tTargetLooksGone) tTargetLooks.next = (tTargetLooks.next + 1) % tTargetLooks.targets.size();
  look = CallTarget{handle,        gWindowChanges.load(std::memory_order_relaxed),
                    window.thread, window.proc,
                    window.stub,   window.unicode};
  return &look;
}

// The calling thread's look at a window (kept in `scratch` when looks are no longer
// kept), taken again only when the thread has no look at the handle or a window went
// or changed its procedure since; null when the window is gone. The look is good until
// the thread's next one.
const CallTarget* LookUp(HWND handle, std::optional<CallTarget>& scratch) {
  const CallTarget* kept = KeptLook(handle);
  return kept != nullptr ? kept : NewLook(handle, scratch);
}

// Calls the window's procedure, its answer into `result`; with `ownThread` set, only
// when the window belongs to the calling thread (the window's thread is told there
// either way). False when not called. The answer goes to the caller's variable, not in
// an optional: every dispatched message comes through here.
bool CallWindowOf(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool unicode, DWORD* ownThread,
                  LRESULT& result) {
  std::optional<CallTarget> scratch;
  const CallTarget* target = LookUp(handle, scratch);
  if (ownThread) *ownThread = target ? target->thread : 0;
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (ownThread && target->thread != platform::win::ThisThreadId()) return false;
  // Held for the call: the procedure may look up other windows, or free its stub.
  const WNDPROC proc = target->proc;
  const auto stub = target->stub;
  const bool procUnicode = target->unicode;
  result = platform::win::detail::CallConverted(proc, stub.get(), procUnicode, unicode, handle, message,
                                                wParam, lParam);
  return true;
}

}  // namespace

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

DWORD platform::win::detail::WindowThread(HWND handle) {
  std::optional<CallTarget> scratch;
  const CallTarget* target = LookUp(handle, scratch);
  return target ? target->thread : 0;
}

void platform::win::detail::SetNonClientPainter(void (*painter)(HWND window)) {
  const platform::MutexLock guard(gTableLock);
  S().nonClientPainter = painter;
}

void platform::win::detail::SetEraseBackgroundHandler(LRESULT (*handler)(HWND, HDC)) {
  const platform::MutexLock guard(gTableLock);
  S().eraseHandler = handler;
}

namespace {

template <typename Char>
LRESULT DefWindowProcImpl(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  constexpr bool unicode = sizeof(Char) == 2;
  auto setText = [&](const Char* text) {
    std::u16string wide;
    if constexpr (unicode) {
      wide = text ? std::u16string(text) : std::u16string();
    } else {
      wide = Wide(text);
    }
    {
      const platform::MutexLock guard(gTableLock);
      auto window = FindLocked(handle);
      if (!window) return FALSE;
      window->text = std::move(wide);
    }
    platform::win::detail::NotifyDisplayChanged(handle);
    return TRUE;
  };
  auto getText = [&]() {
    const platform::MutexLock guard(gTableLock);
    auto window = FindLocked(handle);
    return window ? window->text : std::u16string();
  };
  if (LRESULT result; platform::win::detail::DefInputProc(handle, message, wParam, lParam, result))
    return result;
  switch (message) {
    case WM_NCCREATE: {
      using Create = std::conditional_t<unicode, CREATESTRUCTW, CREATESTRUCTA>;
      auto* create = reinterpret_cast<const Create*>(lParam);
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
        return static_cast<LRESULT>(platform::WideToAnsi(text).size());
      }
    }
    case WM_NCCALCSIZE: {
      // Windows have no frame here: only a menu bar and scroll bars take room from the
      // client area.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      DWORD style = static_cast<DWORD>(GetWindowLongW(handle, GWL_STYLE));
      if (rect == nullptr) return 0;
      rect->top = std::min(rect->top + platform::win::detail::MenuBarHeight(handle, rect->right - rect->left),
                           rect->bottom);
      if (style & WS_VSCROLL) {
        if (GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) {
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
      DestroyWindow(handle);
      return 0;
    case WM_PAINT:
      ValidateRect(handle, nullptr);
      return 0;
    case WM_NCPAINT: {
      void (*painter)(HWND);
      {
        const platform::MutexLock guard(gTableLock);
        painter = S().nonClientPainter;
      }
      if (painter) painter(handle);
      platform::win::detail::PaintMenuBar(handle);
      return 0;
    }
    case WM_ERASEBKGND: {
      LRESULT (*handler)(HWND, HDC);
      {
        const platform::MutexLock guard(gTableLock);
        handler = S().eraseHandler;
      }
      return handler ? handler(handle, static_cast<HDC>(wParam)) : 0;
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(handle, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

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
