/*
 * Module snapshots list the distinct file paths mapped into a process, read once from its /proc
 * maps file when the snapshot is made. Module32First and Module32Next both go through Fill with a
 * position: First asks for 0, Next asks for the position the last Fill left behind. Only module
 * snapshots are supported; other flags answer ERROR_NOT_SUPPORTED.
 */
#include "platform/kernel/toolhelp.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/folder_aliases.h"
#include "platform/base/handles.h"
#include "platform/base/text.h"

namespace {

class Snapshot : public platform::KernelObject {
 public:
  Snapshot(DWORD pid, std::vector<std::string> paths) : pid_(pid), paths_(std::move(paths)) {}

  BOOL Fill(size_t index, MODULEENTRY32* entry) {
    // next_ is set before any check, so each call, failing or not, moves the cursor past the index
    // it was given.
    next_ = index + 1;
    if (!entry || entry->dwSize < sizeof(MODULEENTRY32)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    if (index >= paths_.size()) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    // Everything after dwSize is cleared, so the strncpy copies below, each bounded one byte short
    // of its field, always leave a terminator.
    std::memset(reinterpret_cast<BYTE*>(entry) + sizeof entry->dwSize, 0,
                sizeof *entry - sizeof entry->dwSize);
    entry->th32ModuleID = 1;
    entry->th32ProcessID = pid_;
    const std::string& path = paths_[index];
    std::strncpy(entry->szExePath, path.c_str(), sizeof entry->szExePath - 1);
    // The module name is the part after the last slash or backslash. When there is none, npos + 1
    // wraps to 0 and the whole path is kept.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    std::strncpy(entry->szModule, name.c_str(), sizeof entry->szModule - 1);
    return TRUE;
  }
  size_t next() const { return next_; }

 private:
  DWORD pid_;
  std::vector<std::string> paths_;
  size_t next_ = 0;
};

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  if (platform::faults::ShouldFail("CreateToolhelp32Snapshot")) return INVALID_HANDLE_VALUE;
  if (!(flags & TH32CS_SNAPMODULE)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  std::ifstream maps("/proc/" + std::to_string(processId) + "/maps");
  if (!maps) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> paths;
  for (std::string line; std::getline(maps, line);) {
    // A line names a file when it has a column starting with a slash. Anonymous regions and
    // bracketed ones such as [heap] contain no " /" and are skipped.
    size_t slash = line.find(" /");
    if (slash == std::string::npos) continue;
    std::string path;
    if (!platform::NativeToAnsiName(line.substr(slash + 1), path)) continue;  // no 8-bit call could open it
    // A file mapped in several regions is listed once, at the place where it is first mapped.
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  return platform::OpenHandle(std::make_shared<Snapshot>(processId, std::move(paths)));
}

BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry) {
  auto object = platform::HandleObjectAs<Snapshot>(snapshot);
  return object ? object->Fill(0, entry) : FALSE;
}

BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry) {
  auto object = platform::HandleObjectAs<Snapshot>(snapshot);
  return object ? object->Fill(object->next(), entry) : FALSE;
}
