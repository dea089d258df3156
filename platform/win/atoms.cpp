/*
 * Atom numbers come from a text file under the state root: one UTF-8 name per line, where line i
 * is atom MAXINTATOM + i. Every process sees the same order, so every process gets the same
 * numbers. Each process caches the file in AtomTable: names by position, an upper-cased key map
 * for case-blind lookup, and reference counts that stay in this process. A lookup that misses
 * takes the file lock, reads lines added by others, and adds the name by rewriting the whole file
 * through a temporary and a rename. Integer atoms never touch the table. The global atom, window
 * message and clipboard format calls all share these numbers. Table lock is taken before the file
 * lock.
 */
#include "platform/win/atoms.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/file_lock.h"
#include "platform/base/state_root.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"

namespace {

constexpr std::size_t kMaxNameLength = 255;
// That is 0x4000 names, so the last possible number is 0xFFFF and still fits in an ATOM.
constexpr std::size_t kMaxAtoms = 0x10000 - MAXINTATOM;

// The table as this process last read it; the file under the state root is the truth.
struct AtomTable {
  platform::Mutex lock;
  std::vector<std::u16string> names GUARDED_BY(lock);               // index i is atom MAXINTATOM + i
  std::unordered_map<std::u16string, ATOM> byKey GUARDED_BY(lock);  // upper-cased name -> atom
  // Counts adds made in this process only; it is never written to the file.
  std::unordered_map<ATOM, int> references GUARDED_BY(lock);
};

AtomTable& Table() {
  static AtomTable table;
  return table;
}

std::filesystem::path TableFile() {
  auto root = platform::StateRoot();
  // Without a state root the path is empty, and the table lives only in this process's memory.
  return root.empty() ? root : root / "atoms.txt";
}

void Remember(AtomTable& table, const std::u16string& name) REQUIRES(table.lock) {
  // The number comes from the name's position; for example, with three names known, the next one
  // is 0xC003.
  ATOM atom = static_cast<ATOM>(MAXINTATOM + table.names.size());
  table.names.push_back(name);
  table.byKey.emplace(platform::UpperCase(name), atom);
}

// Reads names the file has beyond those already known (the file only grows).
void Reload(AtomTable& table, const std::filesystem::path& file) REQUIRES(table.lock) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::size_t index = 0;
  while (std::getline(in, line)) {
    if (index++ < table.names.size()) continue;
    Remember(table, platform::Utf8ToWide(line));
  }
}

bool WriteTable(const AtomTable& table, const std::filesystem::path& file) REQUIRES(table.lock) {
  auto temp = file;
  temp += ".tmp";
  // The table is written to a temporary file and renamed over the real one, so readers see either
  // the old file or the new one whole. fsync runs before the rename so the contents are on disk
  // before the swap.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text;
  for (const auto& name : table.names) text += platform::WideToUtf8(name) + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // The descriptor is closed even after a failed write.
  ok = ::close(fd) == 0 && ok;
  return ok && std::rename(temp.c_str(), file.c_str()) == 0;
}

// Integer atoms: "#nnn" or a number below MAXINTATOM.
bool IntegerAtom(std::u16string_view name, ATOM& atom) {
  // Examples: "#123" gives 123. "#0" and "#49152" are not integer atoms and are looked up as
  // ordinary names. The check at 614 also stops the value from overflowing on long strings of
  // digits.
  if (name.size() < 2 || name[0] != u'#') return false;
  unsigned value = 0;
  for (char16_t c : name.substr(1)) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
    if (value >= MAXINTATOM) return false;
  }
  atom = static_cast<ATOM>(value);
  return atom != 0;
}

ATOM FindOrAdd(std::u16string_view name, bool add) {
  ATOM integer = 0;
  if (IntegerAtom(name, integer)) return integer;
  if (name.empty() || name.size() > kMaxNameLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& table = Table();
  const platform::MutexLock guard(table.lock);
  auto key = platform::UpperCase(name);
  auto found = table.byKey.find(key);
  // Names already known need no file access.
  if (found == table.byKey.end()) {
    auto file = TableFile();
    platform::FileLock fileLock(file.empty() ? file : std::filesystem::path(file) += ".lock");
    std::scoped_lock fileHold(fileLock);
    // Reading again under the file lock catches a name another process added since this process
    // last read the file.
    if (!file.empty()) Reload(table, file);
    found = table.byKey.find(key);
    if (found == table.byKey.end()) {
      if (!add) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
      }
      if (table.names.size() >= kMaxAtoms) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      Remember(table, std::u16string(name));
      // The write happens while the file lock is still held, so no process can add a line between
      // the read at 635 and this rewrite.
      if (!file.empty() && !WriteTable(table, file)) {
        // The number stays valid in this process; other processes cannot learn it.
        platform::SetLastErrorFromErrno();
      }
      found = table.byKey.find(key);
    }
  }
  // Only adds take a reference; a find leaves the counts alone.
  if (add) ++table.references[found->second];
  return found->second;
}

std::u16string WideName(const char* name) { return platform::AnsiToWide(name); }

// Example: "abcdef" into a buffer of size 4 stores "abc" and a terminator, and answers 3.
template <typename Char>
std::size_t CopyUnits(std::basic_string_view<Char> text, Char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::size_t count = std::min(text.size(), size - 1);
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = 0;
  return count;
}

template <typename Char>
UINT GetAtomName(ATOM atom, Char* buffer, int size) {
  std::u16string name;
  // Integer atoms have no stored name and are shown as "#n". Atom 0 and unknown table numbers come
  // back empty and fail with ERROR_INVALID_HANDLE.
  if (atom > 0 && atom < MAXINTATOM) {
    std::string digits = "#" + std::to_string(atom);
    name.assign(digits.begin(), digits.end());
  } else {
    name = platform::win::AtomName(atom);
  }
  if (name.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (buffer == nullptr || size <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<UINT>(platform::win::CopyTextOut(name, buffer, static_cast<std::size_t>(size)));
}

}  // namespace

namespace platform::win {

ATOM AtomOf(const char16_t* name, bool add) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Any pointer whose upper bits are zero is taken as the atom's own value, without checking it
  // against the table.
  if (IS_INTRESOURCE(name)) {
    // An atom passed in place of a name stands for itself (a table atom too).
    auto value = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    if (value == 0) SetLastError(ERROR_INVALID_PARAMETER);
    return value;
  }
  return FindOrAdd(name, add);
}

ATOM AtomOf(const char* name, bool add) {
  if (name != nullptr && IS_INTRESOURCE(name)) {
    // An 8-bit integer atom is forwarded to the wide overload.
    return AtomOf(MAKEINTATOMW(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name))), add);
  }
  // A null name goes to the wide overload, which sets the error.
  if (name == nullptr) return AtomOf(static_cast<const char16_t*>(nullptr), add);
  return FindOrAdd(WideName(name), add);
}

std::u16string AtomName(ATOM atom) {
  auto& table = Table();
  const platform::MutexLock guard(table.lock);
  if (atom < MAXINTATOM) return {};
  std::size_t index = atom - MAXINTATOM;
  // An unknown number may have been added by another process, so the file is read again before
  // answering empty.
  if (index >= table.names.size()) {
    auto file = TableFile();
    if (!file.empty()) {
      platform::FileLock fileLock(std::filesystem::path(file) += ".lock");
      std::scoped_lock fileHold(fileLock);
      Reload(table, file);
    }
  }
  return index < table.names.size() ? table.names[index] : std::u16string();
}

std::size_t CopyTextOut(std::u16string_view text, char16_t* buffer, std::size_t size) {
  return CopyUnits(text, buffer, size);
}

std::size_t CopyTextOut(std::u16string_view text, char* buffer, std::size_t size) {
  std::string ansi = platform::WideToAnsi(text);
  // The text is converted to the code page before it is cut, so the limit counts 8-bit units.
  return CopyUnits(std::string_view(ansi), buffer, size);
}

}  // namespace platform::win

ATOM GlobalAddAtomW(const char16_t* name) { return platform::win::AtomOf(name, true); }
ATOM GlobalAddAtomA(const char* name) { return platform::win::AtomOf(name, true); }
ATOM GlobalFindAtomW(const char16_t* name) { return platform::win::AtomOf(name, false); }
ATOM GlobalFindAtomA(const char* name) { return platform::win::AtomOf(name, false); }

UINT GlobalGetAtomNameW(ATOM atom, char16_t* buffer, int size) { return GetAtomName(atom, buffer, size); }
UINT GlobalGetAtomNameA(ATOM atom, char* buffer, int size) { return GetAtomName(atom, buffer, size); }

ATOM GlobalDeleteAtom(ATOM atom) {
  // Integer atoms are not reference-counted; deleting one leaves the table unchanged.
  if (atom < MAXINTATOM) return 0;
  auto& table = Table();
  const platform::MutexLock guard(table.lock);
  auto found = table.references.find(atom);
  if (found == table.references.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    // On failure the atom itself is returned, not 0.
    return atom;
  }
  // When the count reaches 0, only the count is removed; the name keeps its line in the file and
  // its number.
  if (--found->second == 0) table.references.erase(found);
  return 0;
}

UINT RegisterWindowMessageW(const char16_t* name) {
  if (name == nullptr || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ATOM atom = platform::win::AtomOf(name, true);
  // A name such as "#5" resolves to integer atom 5, which is below MAXINTATOM and so answers 0.
  return atom >= MAXINTATOM ? atom : 0;
}

UINT RegisterWindowMessageA(const char* name) {
  if (name == nullptr || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer): the name lives to the end of the call
  return RegisterWindowMessageW(WideName(name).c_str());
}

// Format numbers are window message numbers for the same name.
UINT RegisterClipboardFormatA(const char* name) { return RegisterWindowMessageA(name); }

int GetClipboardFormatNameA(UINT format, char* buffer, int size) {
  // Standard formats (below 0xC000) and values that do not fit an ATOM answer 0.
  if (format < MAXINTATOM || format > 0xFFFF || size <= 0) return 0;
  std::u16string name = platform::win::AtomName(static_cast<ATOM>(format));
  if (name.empty()) return 0;
  return static_cast<int>(platform::win::CopyTextOut(name, buffer, static_cast<std::size_t>(size)));
}
