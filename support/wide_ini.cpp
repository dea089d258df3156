/*
 * Gives an ini file UTF-16 sections, keys and values. Each wide string is encoded to bytes, passed
 * to the narrow TIniFile, and the result is decoded back. On the NT platform the bytes are UTF-8,
 * otherwise they use the ANSI code page; the choice is made once, in the constructor. The two free
 * functions at the end do the UTF-8 conversions through the Windows API.
 */
#include "support/wide_ini.h"

#include "platform/base/text.h"
#include "platform/kernel/version.h"

bool IsWinNT() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // If GetVersionExA fails, the answer is false and the ANSI code page is used.
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

TIniFileW::TIniFileW(const std::string& fileName) : TIniFile(fileName), IsNT(IsWinNT()) {}

std::string TIniFileW::Encode(const std::u16string& text) const {
  return IsNT ? WideStrToUTF8(text) : platform::WideToAnsi(text);
}

std::u16string TIniFileW::Decode(const std::string& text) const {
  return IsNT ? UTF8ToWideStr(text) : platform::AnsiToWide(text);
}

std::u16string TIniFileW::ReadString(const std::u16string& section, const std::u16string& key,
                                     const std::u16string& defaultValue) {
  // An empty section or key answers an empty string, not defaultValue, and never reaches the file.
  if (section.empty() || key.empty()) return std::u16string();
  return Decode(TIniFile::ReadString(Encode(section), Encode(key), Encode(defaultValue)));
}

void TIniFileW::WriteString(const std::u16string& section, const std::u16string& key,
                            const std::u16string& value) {
  if (section.empty() || key.empty()) return;
  TIniFile::WriteString(Encode(section), Encode(key), Encode(value));
}

std::u16string UTF8ToWideStr(const std::string& text) {
  if (text.empty()) return std::u16string();
  // With length -1 the conversion stops at the first NUL byte and the count includes the
  // terminator. So 0 (failure) and 1 (only the terminator) both answer empty.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (needed <= 1) return std::u16string();
  // The string holds needed - 1 characters; the second call also writes the terminator into the
  // string's storage.
  std::u16string result(static_cast<std::size_t>(needed - 1), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), needed);
  return result;
}

std::string WideStrToUTF8(const std::u16string& text) {
  if (text.empty()) return std::string();
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 1) return std::string();
  std::string result(static_cast<std::size_t>(needed - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), needed, nullptr, nullptr);
  return result;
}
