// Whole files by native name, for the platform's own small files: read in one piece,
// and rewritten atomically (a temporary file of its own beside the target, flushed
// and renamed over it; 0600). A symbolic link in the file's place is not followed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// None of these files is near this size: a larger one is not read, and not written.
inline constexpr std::size_t kMaxWholeFileSize = 1024 * 1024;

// The file's bytes; an empty string for a missing file; nullopt with the last error
// set when it exists but cannot be read (ERROR_FILE_TOO_LARGE past kMaxWholeFileSize).
std::optional<std::string> ReadWholeFile(const std::string& native);

// False with the last error set (ERROR_FILE_TOO_LARGE past kMaxWholeFileSize); the
// target is then unchanged.
bool WriteWholeFile(const std::string& native, const std::string& bytes);

}  // namespace platform
