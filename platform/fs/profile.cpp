/*
 * Implements the profile calls by reading the whole file and parsing it into classified lines; a
 * write edits that list and writes it back only when its serialised form changed. Parse keeps each
 * line's text, so Serialise gives back the file's lines, each ended by CRLF. FindSection and
 * FindKey find the first matching section and key, and Change applies one write. The process-wide
 * lock covers each read, and a write's whole read, change and rewrite.
 */
#include "platform/fs/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/fs/names.h"
#include "platform/fs/special_folders.h"
#include "platform/fs/whole_files.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";

// Orders the reads and writes of the files within the process; it guards no field.
platform::Mutex& ProfileLock() {
  static platform::Mutex lock;
  return lock;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  // A line of blanks only trims to empty.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  // Only ASCII letters fold; other bytes must be equal.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return platform::AsciiLower(x) == platform::AsciiLower(y);
         });
}

// One ini file as lines, with where each section and key stands.
struct Line {
  std::string text;
  // Classify sets the kind once, at parse time or when a line is built by Change.
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string name;  // the trimmed section or key name
  // Everything after the first "=", untrimmed; only meant for kKey lines, whose text always holds
  // "=".
  std::string_view Value() const { return std::string_view(text).substr(text.find('=') + 1); }
};

struct Profile {
  std::string prefix;  // a byte-order mark, kept as found
  std::vector<Line> lines;
};

Line Classify(std::string text) {
  Line line;
  line.text = std::move(text);
  const std::string_view trimmed = Trim(line.text);
  // A line opening with "[" is a section even without "]"; "[ Main ] x" gives the name "Main".
  if (!trimmed.empty() && trimmed.front() == '[') {
    const std::size_t close = trimmed.find(']');
    line.kind = Line::kSection;
    line.name = Trim(trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else if (!trimmed.empty() && trimmed.front() != ';' && line.text.find('=') != std::string::npos) {
    line.kind = Line::kKey;
    line.name = Trim(std::string_view(line.text).substr(0, line.text.find('=')));
  }
  return line;
}

Profile Parse(std::string_view bytes) {
  Profile profile;
  // The mark is cut before splitting so it is not part of the first line, and kept in prefix so a
  // rewrite puts it back.
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    profile.prefix = kByteOrderMark;
    bytes.remove_prefix(kByteOrderMark.size());
  }
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    // A last line without a newline consumes the rest.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // LF and CRLF endings both end a line.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    profile.lines.push_back(Classify(std::string(text)));
  }
  return profile;
}

std::string Serialise(const Profile& profile) {
  std::string bytes = profile.prefix;
  for (const Line& line : profile.lines) bytes += line.text + "\r\n";
  return bytes;
}

// The native name: a bare file name lies in the platform folder.
bool ProfilePath(const char* fileName, std::string& native) {
  if (!platform::AnsiNameToNative(fileName, native) || native.empty()) return false;
  // A name without a separator, such as "app.ini", lies in the platform folder; backslashes are
  // already separators, so "sub\a.ini" is a path.
  if (native.find(platform::kPathDelimiter) == std::string::npos) {
    native = (platform::SpecialFolderPath(platform::SpecialFolder::kWindows) / native).string();
  }
  return true;
}

// The lines of the first section of that name: [begin, end) after its header.
struct Range {
  // header is the section line; begin to end is its body up to the next section line of any name,
  // or the end of the file.
  std::size_t header, begin, end;
};

std::optional<Range> FindSection(const Profile& profile, std::string_view section) {
  for (std::size_t i = 0; i < profile.lines.size(); ++i) {
    if (profile.lines[i].kind != Line::kSection || !SameName(profile.lines[i].name, section)) continue;
    std::size_t end = i + 1;
    while (end < profile.lines.size() && profile.lines[end].kind != Line::kSection) ++end;
    return Range{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const Profile& profile, const Range& range, std::string_view key) {
  for (std::size_t i = range.begin; i < range.end; ++i) {
    if (profile.lines[i].kind == Line::kKey && SameName(profile.lines[i].name, key)) return i;
  }
  return std::nullopt;
}

std::string_view Unquoted(std::string_view value) {
  value = Trim(value);
  // Only matching quotes are cut: 'a' gives a, while "a' stays as it is; a lone quote is too short
  // to lose anything.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

void AddUnique(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& known : names) {
    // Duplicates are dropped without case, keeping the first spelling.
    if (SameName(known, name)) return;
  }
  names.push_back(name);
}

DWORD CopyValue(std::string_view value, char* returned, DWORD size) {
  if (returned == nullptr || size == 0) return 0;
  // The value is cut to fit with its NUL: "hello" in a size of 3 gives "he" and answers 2.
  const std::size_t count = std::min<std::size_t>(value.size(), size - 1);
  if (count > 0) std::memcpy(returned, value.data(), count);
  returned[count] = '\0';
  return static_cast<DWORD>(count);
}

DWORD CopyList(const std::vector<std::string>& names, char* returned, DWORD size) {
  if (returned == nullptr || size == 0) return 0;
  // A size of 1 has room only for the list's final NUL.
  if (size == 1) return returned[0] = '\0', 0;
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  if (list.size() + 1 <= size) {
    std::memcpy(returned, list.data(), list.size());
    returned[list.size()] = '\0';
    // An empty list leaves a single NUL and answers 0.
    return static_cast<DWORD>(list.empty() ? 0 : list.size());
  }
  // A cut list: "ab\0cd\0" in a size of 5 keeps "ab\0", adds two NULs and answers 3.
  std::memcpy(returned, list.data(), size - 2);
  returned[size - 2] = '\0';
  returned[size - 1] = '\0';
  return size - 2;
}

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

bool Writable(const char* section, const char* key, const char* value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  // Section is non-null here; a "]" would end its header early, and a blank name could not be
  // written.
  if (std::strchr(section, ']') != nullptr || Trim(section).empty()) return false;
  // A null key is allowed: it deletes the section.
  return key == nullptr || (std::strchr(key, '=') == nullptr && !Trim(key).empty());
}

void Change(Profile& profile, std::string_view section, const char* key, const char* value) {
  std::optional<Range> range = FindSection(profile, section);
  if (key == nullptr) {
    // Each section of that name goes, header and body; the search is repeated after each erase
    // because the indices shift.
    while (range) {
      profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                          profile.lines.begin() + static_cast<std::ptrdiff_t>(range->end));
      range = FindSection(profile, section);
    }
    return;
  }
  // A plain index (not an optional) keeps g++'s release build free of a false
  // "may be used uninitialized" warning.
  constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
  // kNoLine when the section or the key is absent.
  const std::size_t at = range ? FindKey(profile, *range, key).value_or(kNoLine) : kNoLine;
  if (value == nullptr) {
    // Deleting a missing key changes nothing.
    if (at != kNoLine) profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(at));
    return;
  }
  // Built through Classify so the new line carries its kind and name like a parsed one.
  Line line = Classify(std::string(key) + "=" + value);
  if (at != kNoLine) {
    profile.lines[at] = std::move(line);
    return;
  }
  if (!range) {
    // A blank line separates the new section from earlier text, unless the file is empty or
    // already ends in a blank line.
    if (!profile.lines.empty() && !Trim(profile.lines.back().text).empty())
      profile.lines.push_back(Classify(""));
    profile.lines.push_back(Classify("[" + std::string(section) + "]"));
    profile.lines.push_back(std::move(line));
    return;
  }
  std::size_t insert = range->end;
  while (insert > range->begin && Trim(profile.lines[insert - 1].text).empty()) --insert;
  profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* returned,
                               DWORD size, const char* fileName) {
  if (platform::faults::ShouldFail("GetPrivateProfileStringA")) return 0;
  std::string native;
  std::optional<std::string> bytes;
  if (ProfilePath(fileName, native)) {
    // The lock covers only the read; parsing works on this call's own copy.
    const platform::MutexLock guard(ProfileLock());
    bytes = platform::ReadWholeFile(native);
  }
  // A file that could not be read is treated as empty, so the default applies.
  const Profile profile = Parse(bytes.value_or(std::string()));
  if (section == nullptr) {
    std::vector<std::string> names;
    for (const Line& line : profile.lines) {
      if (line.kind == Line::kSection) AddUnique(names, line.name);
    }
    return CopyList(names, returned, size);
  }
  // The name is trimmed to match the trimmed names Classify stores.
  const std::optional<Range> range = FindSection(profile, Trim(section));
  if (key == nullptr) {
    std::vector<std::string> names;
    // A missing section gives an empty list.
    for (std::size_t i = range ? range->begin : 0; range && i < range->end; ++i) {
      if (profile.lines[i].kind == Line::kKey) AddUnique(names, profile.lines[i].name);
    }
    return CopyList(names, returned, size);
  }
  const std::optional<std::size_t> at = range ? FindKey(profile, *range, Trim(key)) : std::nullopt;
  if (at) {
    SetLastError(ERROR_SUCCESS);
    return CopyValue(Unquoted(profile.lines[*at].Value()), returned, size);
  }
  // A missing key sets ERROR_FILE_NOT_FOUND yet still copies the default.
  SetLastError(ERROR_FILE_NOT_FOUND);
  std::string_view fallback = defaultValue ? defaultValue : "";
  // Trailing spaces of the default are cut: "abc  " gives "abc", all spaces give "".
  return CopyValue(fallback.substr(0, fallback.find_last_not_of(' ') + 1), returned, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) {
  if (platform::faults::ShouldFail("WritePrivateProfileStringA")) return FALSE;
  std::string native;
  if (!ProfilePath(fileName, native)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null section changes nothing; the file name was still checked.
  if (section == nullptr) return TRUE;
  if (!Writable(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const platform::MutexLock guard(ProfileLock());
  std::optional<std::string> bytes = platform::ReadWholeFile(native);
  if (!bytes) return FALSE;
  Profile profile = Parse(*bytes);
  // before is serialised from the parsed lines, not the raw bytes, so only Change's edits count: a
  // file with LF endings is not rewritten just to make them CRLF.
  const std::string before = Serialise(profile);
  // The trimmed key is kept in a string so its c_str stays valid throughout Change.
  const std::string trimmedKey(key ? Trim(key) : std::string_view());
  Change(profile, Trim(section), key ? trimmedKey.c_str() : nullptr, value);
  const std::string after = Serialise(profile);
  if (after == before) return TRUE;  // nothing to delete: the file stays as it is
  // The rewrite's own failure decides the result.
  return platform::WriteWholeFile(native, after) ? TRUE : FALSE;
}
