/*
 * Builds the library's message texts and raises EOSError for failed system calls. RaiseLastOSError
 * reads the thread's last error, fills SOSError through Format and SysErrorMessage, and throws;
 * Win32Check calls it for a FALSE result.
 */
#include "platform/classlib/exceptions.h"

#include "platform/base/errors.h"

// Example: Format(SListIndexError, {"5"}) gives "List index out of bounds (5)". "%s" and "%d" both
// take the next argument, whatever its text.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const char following = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (c == '%' && following == '%') {
      out.push_back('%');
      ++i;
    } else if (c == '%' && (following == 's' || following == 'd') && next != args.end()) {
      out.append(*next++);
      ++i;
    } else {
      // A lone '%', or a placeholder left over once the arguments run out, is copied as it stands.
      out.push_back(c);
    }
  }
  return out;
}

std::string SysErrorMessage(DWORD code) {
  char buffer[256];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
      code, 0, buffer, sizeof buffer, nullptr);
  // Trailing spaces, control characters and full stops are dropped, so "Access is denied.\r\n"
  // becomes "Access is denied". A failed lookup gives length 0 and an empty string.
  while (length > 0 && (static_cast<unsigned char>(buffer[length - 1]) <= 32 || buffer[length - 1] == '.')) {
    --length;
  }
  return std::string(buffer, length);
}

void RaiseLastOSError() {
  const DWORD code = GetLastError();
  // A last error of zero has no code worth showing, so the generic text is used.
  if (code == ERROR_SUCCESS) throw EOSError(code, std::string(SUnkOSError));
  throw EOSError(code, Format(SOSError, {std::to_string(code), SysErrorMessage(code)}));
}

void Win32Check(BOOL result) {
  if (!result) RaiseLastOSError();
}
