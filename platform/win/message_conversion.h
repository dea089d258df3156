// The system's conversion of text messages between ANSI and Unicode windows: a message
// sent in one character set reaches a procedure of the other with its text, and the
// text of its answer, converted. Only the units of platform/win include it.
#pragma once

#include "platform/base/types.h"
#include "platform/win/window_messages.h"

namespace platform::win::detail {

// Calls a procedure value: the stub's callable when `stub` is set, else the plain function.
inline LRESULT CallProc(WNDPROC proc, const WindowProcStub::Function* stub, HWND window, UINT message,
                        WPARAM wParam, LPARAM lParam) {
  if (stub) return (*stub)(window, message, wParam, lParam);
  if (proc == nullptr) return 0;
  return proc(window, message, wParam, lParam);
}

// Calls the procedure with the message's text in the procedure's character set.
LRESULT CallInOtherCharSet(WNDPROC proc, const WindowProcStub::Function* stub, bool callerUnicode,
                           HWND window, UINT message, WPARAM wParam, LPARAM lParam);

inline LRESULT CallConverted(WNDPROC proc, const WindowProcStub::Function* stub, bool procUnicode,
                             bool callerUnicode, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (procUnicode == callerUnicode) return CallProc(proc, stub, window, message, wParam, lParam);
  return CallInOtherCharSet(proc, stub, callerUnicode, window, message, wParam, lParam);
}

}  // namespace platform::win::detail
