/*
 * Builds a language pack from a text table. ParseTable reads Name=value header lines up to the
 * first empty line, then English<TAB>translation lines. It turns them into the texts of info.ini
 * and language.ini inside a BuiltPack, naming each entry either explicitly or by a hash of its
 * English text. WritePack then compresses both texts into one cabinet through FCI. Its callbacks
 * serve the sources from memory under handles of their own and write the cabinet through real file
 * handles. The order of calls is ParseTable, then WritePack.
 */
#include "tools/langpack/language_pack_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/base/text.h"
#include "platform/cab/fci.h"
#include "platform/fs/files.h"
#include "support/translator.h"

namespace langpack {
namespace {

// The escapes the translator undoes, "#" first so that the others stay intact.
std::string Escape(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // The two characters backslash and 'n' in the table become the same #10 as a real newline.
    if (c == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      out += "#10";
      ++i;
    } else if (c == '#') {
      out += "#35";
    } else if (c == '=') {
      out += "#61";
    } else if (c == '\r') {
      out += "#13";
    } else if (c == '\n') {
      out += "#10";
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Using <= makes empty text give one empty line and text ending in '\n' give a final empty line:
  // "a\r\nb\n" gives "a", "b", "".
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The CR is stripped so that tables with CRLF and LF line ends parse alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// ---- cabinet writing through the FCI callbacks ----

struct Sources {
  std::map<std::string, std::string> files;  // name -> bytes
  // Maps each in-memory handle to its own copy of the source bytes and the read offset reached so
  // far.
  std::map<INT_PTR, std::pair<std::string, std::size_t>> reading;
};

void* Alloc(ULONG cb) { return std::malloc(cb); }
void Free(void* memory) { std::free(memory); }
int Placed(PCCAB, char*, LONG, BOOL, void*) { return 0; }
INT_PTR Open(char* file, int oflag, int, int* err, void*) {
  DWORD creation = (oflag & _O_CREAT) != 0 ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE handle =
      CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, 0);
  if (handle == INVALID_HANDLE_VALUE) *err = static_cast<int>(GetLastError());
  return handle;
}
UINT Read(INT_PTR hf, void* memory, UINT cb, int*, void* pv) {
  // Because at() throws for an unknown handle, Read serves only handles made by OpenInfo.
  auto& reading = static_cast<Sources*>(pv)->reading.at(hf);
  // Copies at most what remains, so a read at the end returns 0.
  std::size_t count = std::min<std::size_t>(cb, reading.first.size() - reading.second);
  reading.first.copy(static_cast<char*>(memory), count, reading.second);
  reading.second += count;
  return static_cast<UINT>(count);
}
UINT Write(INT_PTR hf, void* memory, UINT cb, int* err, void*) {
  DWORD done = 0;
  if (!WriteFile(hf, memory, cb, &done, nullptr)) *err = static_cast<int>(GetLastError());
  return done;
}
int Close(INT_PTR hf, int*, void* pv) {
  // A memory handle is only forgotten; any other handle is closed as a Windows handle, giving 0 on
  // success and -1 on failure.
  if (static_cast<Sources*>(pv)->reading.erase(hf) != 0) return 0;
  return CloseHandle(hf) ? 0 : -1;
}
LONG Seek(INT_PTR hf, LONG distance, int origin, int*, void*) {
  // The C runtime's SEEK_SET, SEEK_CUR and SEEK_END have the same values as FILE_BEGIN,
  // FILE_CURRENT and FILE_END, so origin passes straight through.
  return static_cast<LONG>(SetFilePointer(hf, distance, nullptr, static_cast<DWORD>(origin)));
}
int Delete(char*, int*, void*) { return -1; }
BOOL TempFile(char*, int, void*) { return FALSE; }
BOOL NextCabinet(PCCAB, ULONG, void*) { return FALSE; }
LONG Status(UINT, ULONG, ULONG, void*) { return 0; }
// The sources are the texts in memory; the "handle" is a small number of our own.
INT_PTR OpenInfo(char* name, WORD* date, WORD* time, WORD* attribs, int*, void* pv) {
  auto* sources = static_cast<Sources*>(pv);
  // Handles are numbered from a fixed base by how many sources are open at that moment.
  INT_PTR handle = 0x40000000 + static_cast<INT_PTR>(sources->reading.size());
  // at() throws for a name that is not one of the two sources; reading starts at offset 0.
  sources->reading[handle] = {sources->files.at(name), 0};
  *date = 0x5B8A;  // packs carry a fixed date, so that a rebuilt pack is byte-identical
  *time = 0;
  *attribs = _A_ARCH;
  return handle;
}

}  // namespace

bool ParseTable(const std::string& table, BuiltPack& pack, std::string& error) {
  std::map<std::string, std::string> info;
  std::map<std::string, std::vector<std::string>> sections;  // section -> "name=value" lines
  // Header lines run up to the first empty line; everything after it is table body.
  bool inHeader = true;
  int number = 0;
  for (const std::string& line : Lines(table)) {
    ++number;
    if (inHeader) {
      if (line.empty()) {
        inHeader = false;
      } else if (line[0] != '#') {
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
          error = "line " + std::to_string(number) + ": expected Name=value";
          return false;
        }
        // A repeated header name keeps its last value.
        info[line.substr(0, equals)] = line.substr(equals + 1);
      }
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    // tab == 0 rejects an empty English text, which also makes english[0] valid below.
    if (tab == std::string::npos || tab == 0) {
      error = "line " + std::to_string(number) + ": expected English<TAB>translation";
      return false;
    }
    // Only the translation is escaped; the English text stays raw, both as a name and as hash
    // input.
    std::string english = line.substr(0, tab), translation = Escape(line.substr(tab + 1));
    std::string section = "main", name;
    // "@Buttons.OK\tOK" goes to section "Buttons" as "OK=OK". An '@' text without a dot is hashed
    // into "main" like any other.
    if (english[0] == '@' && english.find('.') != std::string::npos) {
      section = english.substr(1, english.find('.') - 1);
      name = english.substr(english.find('.') + 1);
    } else {
      char hex[9];
      // The name is eight uppercase hex digits of HashText over the ANSI form; hex holds those
      // eight digits plus the terminator.
      std::snprintf(hex, sizeof hex, "%08X", HashText(platform::Utf8ToAnsi(english), true));
      name = hex;
    }
    // Entries keep table order within their section, and a repeated name is kept twice.
    sections[section].push_back(name.append("=").append(translation));
  }
  // Both names are required. operator[] adds an empty entry for a missing one, which fails the
  // same way.
  if (info["ShortName"].empty() || info["LongName"].empty()) {
    error = "the table names no ShortName and LongName";
    return false;
  }
  pack.infoIni = "[main]\r\n";
  // Only these four keys are written, in this order, and any other header names are dropped.
  for (const char* key : {"ShortName", "LongName", "UTF8", "SortID"}) {
    if (info.count(key) != 0) pack.infoIni += std::string(key) + "=" + info[key] + "\r\n";
  }
  pack.languageIni.clear();
  // Sections come out in std::map order, sorted by bytes, so "main" takes its sorted place among
  // the others.
  for (const auto& [section, entries] : sections) {
    pack.languageIni += "[" + section + "]\r\n";
    for (const std::string& entry : entries) pack.languageIni += entry + "\r\n";
  }
  return true;
}

bool WritePack(const BuiltPack& pack, const std::string& cabinetFile, std::string& error) {
  Sources sources;
  sources.files = {{"info.ini", pack.infoIni}, {"language.ini", pack.languageIni}};
  CCAB ccab{};
  // "out\\de.cab" splits into folder "out\\" and name "de.cab"; a bare "de.cab" has the folder "".
  std::size_t split = cabinetFile.find_last_of("\\/");
  std::string folder = split == std::string::npos ? "" : cabinetFile.substr(0, split + 1);
  std::string name = cabinetFile.substr(split == std::string::npos ? 0 : split + 1);
  // Using >= leaves room for the terminator, and since ccab is zero-filled the copies below end up
  // terminated.
  if (folder.size() >= sizeof ccab.szCabPath || name.size() >= sizeof ccab.szCab) {
    error = "the cabinet's name is too long";
    return false;
  }
  folder.copy(ccab.szCabPath, folder.size());
  name.copy(ccab.szCab, name.size());
  ERF erf{};
  HFCI fci =
      FCICreate(&erf, Placed, Alloc, Free, Open, Read, Write, Close, Seek, Delete, TempFile, &ccab, &sources);
  bool written = fci != nullptr;
  // Each name is both the key OpenInfo looks up and the name stored in the cabinet. After the
  // first failure, the && skips the remaining calls.
  for (const char* file : {"info.ini", "language.ini"}) {
    std::string source = file, stored = file;
    written = written && FCIAddFile(fci, source.data(), stored.data(), FALSE, NextCabinet, Status, OpenInfo,
                                    tcompTYPE_MSZIP);
  }
  // The flush writes the finished cabinet.
  written = written && FCIFlushCabinet(fci, FALSE, NextCabinet, Status);
  if (fci != nullptr) FCIDestroy(fci);
  // erfOper from FCI's error record is included in the message.
  if (!written)
    error = "the cabinet could not be written (cabinet error " + std::to_string(erf.erfOper) + ")";
  return written;
}

}  // namespace langpack
