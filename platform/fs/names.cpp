/*
 * Turns names handed to the platform calls into native UTF-8 paths, maps errno of a failed lookup
 * of a name to the platform's codes, and copies text into a caller's buffer by the platform's size
 * rules.
 */
#include "platform/fs/names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/errors.h"
#include "platform/base/text.h"

namespace platform {
namespace {

// Separators made native, and a given folder's 8-bit alias made its native name again.
std::string NativeFolders(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = kPathDelimiter;
  }
  // The alias lookup sees the name with its separators already made native.
  return NativeOfAliases(std::move(name));
}

}  // namespace

bool AnsiNameToNative(const char* name, std::string& native) {
  if (name == nullptr) return false;
  native = NativeFolders(AnsiToUtf8(name));
  return true;
}

bool WideNameToNative(const char16_t* name, std::string& native) {
  if (name == nullptr) return false;
  std::u16string_view wide(name);
  std::string utf8 = WideToUtf8(wide);
  // A round trip check: a lone surrogate cannot survive in UTF-8, so the text read back differs
  // and the name is refused.
  if (Utf8ToWide(utf8) != wide) return false;
  native = NativeFolders(std::move(utf8));
  return true;
}

DWORD NameError(int errorNumber, const std::string& native) {
  if (errorNumber == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  if (errorNumber != ENOENT) return ErrorFromErrno(errorNumber);
  // For a missing entry the parent decides: "a/b" with folder "a" present is FILE_NOT_FOUND, with
  // "a" missing PATH_NOT_FOUND; a bare "b" has no parent and is FILE_NOT_FOUND.
  std::string folder = std::filesystem::path(native).parent_path().string();
  if (folder.empty()) return ERROR_FILE_NOT_FOUND;
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                   : ERROR_PATH_NOT_FOUND;
}

DWORD CopyToBuffer(std::string_view text, char* buffer, DWORD size) {
  // No room for the NUL means too small: "abc" in a size of 3 answers 4, in a size of 4 is copied
  // and answers 3; a null buffer only asks for the size.
  if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

}  // namespace platform
