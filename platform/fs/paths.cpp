/*
 * Answers the platform's path queries: the temporary folder in 8-bit form ending in a separator,
 * and the long and short forms of a name, which here are the given name unchanged once it names an
 * existing entry.
 */
#include "platform/fs/paths.h"

#include <string>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/fs/entries.h"
#include "platform/fs/names.h"
#include "platform/fs/special_folders.h"

namespace {

// Names have a single form here, so both conversions only check that the entry exists and copy the
// name back.
DWORD SamePath(const char* operation, const char* source, char* buffer, DWORD bufferLength) {
  if (platform::faults::ShouldFail(operation)) return 0;
  std::string native;
  if (!platform::AnsiNameToNative(source, native)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A name of no existing entry fails.
  if (platform::NativeAttributes(native) == INVALID_FILE_ATTRIBUTES) return 0;
  const std::string path(source);  // copied first: the buffer may be the source
  // The caller's own spelling is answered, backslashes included, not the native form.
  return platform::CopyToBuffer(path, buffer, bufferLength);
}

}  // namespace

DWORD GetTempPathA(DWORD bufferLength, char* buffer) {
  if (platform::faults::ShouldFail("GetTempPathA")) return 0;
  const std::string folder = platform::SpecialFolderPath(platform::SpecialFolder::kTemp).string();
  // An empty temporary folder path is reported as a missing folder.
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::string ansi;
  // A folder whose name has no 8-bit form cannot be handed to an 8-bit caller.
  if (!platform::GivenFolderToAnsiName(folder, ansi)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // The answer ends in a separator: "/tmp" becomes "/tmp/".
  if (ansi.back() != platform::kPathDelimiter) ansi += platform::kPathDelimiter;
  return platform::CopyToBuffer(ansi, buffer, bufferLength);
}

DWORD GetLongPathNameA(const char* shortPath, char* longPath, DWORD bufferLength) {
  return SamePath("GetLongPathNameA", shortPath, longPath, bufferLength);
}

DWORD GetShortPathNameA(const char* longPath, char* shortPath, DWORD bufferLength) {
  return SamePath("GetShortPathNameA", longPath, shortPath, bufferLength);
}
