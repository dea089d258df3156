/*
 * Keeps a mutex-guarded table of resources the program registers, and answers the FindResource
 * calls from it for the program's own module only. RegisterResource stores data under an
 * upper-cased type and name. FindResourceA returns that entry's index plus one as a handle, which
 * LoadResource and SizeofResource turn back into the pointer and size.
 */
#include "platform/kernel/resources.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"

namespace {

struct Resource {
  const std::uint8_t* data;
  std::size_t size;
};

// Entries are never removed, so a handle (index + 1) stays valid for the program's life.
struct ResourceTable {
  platform::Mutex lock;
  std::map<std::pair<std::string, std::string>, std::size_t> byKey GUARDED_BY(lock);
  std::vector<Resource> entries GUARDED_BY(lock);
};

ResourceTable& TheResourceTable() {
  static ResourceTable table;
  return table;
}

std::string Key(const char* name) {
  // An integer resource such as 5 becomes "#5", so the string "#5" finds the same entry; other
  // names are upper-cased so lookups ignore case.
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return platform::AnsiUpperCase(name);
}

bool IsProgram(HMODULE module) { return module == 0 || module == platform::kProgramInstance; }

std::optional<Resource> Lookup(HMODULE module, HRSRC handle) {
  ResourceTable& table = TheResourceTable();
  const platform::MutexLock guard(table.lock);
  // Handle 0 is never issued, and handles above the entry count were never handed out, so both
  // fail.
  if (!IsProgram(module) || handle == 0 || handle > table.entries.size()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return table.entries[handle - 1];
}

}  // namespace

namespace platform {

void RegisterResource(const std::string& type, const std::string& name, const std::uint8_t* data,
                      std::size_t size) {
  ResourceTable& table = TheResourceTable();
  const platform::MutexLock guard(table.lock);
  const auto key = std::make_pair(AnsiUpperCase(type), AnsiUpperCase(name));
  auto found = table.byKey.find(key);
  if (found != table.byKey.end()) {
    // Registering the same pair again replaces the data in place, so handles already found see the
    // new data.
    table.entries[found->second] = Resource{data, size};
    return;
  }
  table.entries.push_back(Resource{data, size});
  table.byKey.emplace(key, table.entries.size() - 1);
}

}  // namespace platform

HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
  if (platform::faults::ShouldFail("FindResourceA")) return 0;
  if (!IsProgram(module) || name == nullptr || type == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  const std::string typeKey = Key(type);
  const std::string nameKey = Key(name);
  ResourceTable& table = TheResourceTable();
  const platform::MutexLock guard(table.lock);
  auto found = table.byKey.find({typeKey, nameKey});
  // Adding one keeps 0 free as the failure return: the first entry is handle 1.
  if (found != table.byKey.end()) return found->second + 1;
  bool typeKnown = false;
  // On a miss, this scan picks the error code by telling an unknown name of a known type from an
  // unknown type.
  for (const auto& [key, index] : table.byKey) typeKnown = typeKnown || key.first == typeKey;
  SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return 0;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const std::optional<Resource> entry = Lookup(module, resource);
  return entry ? entry->data : nullptr;
}

const void* LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const std::optional<Resource> entry = Lookup(module, resource);
  return entry ? static_cast<DWORD>(entry->size) : 0;
}

// The table keeps only the pointer and never frees it, so nothing is released here.
BOOL FreeResource(HGLOBAL /*data*/) { return FALSE; }
