/*
 * Reads cabinet files through FDI, whose every file operation goes through the callbacks here:
 * they open real files, hand back a cabinet handle the caller already holds (the thread's lent
 * cabinet), or route reads and writes to a TStream published under a made-up name by tStreamMan.
 * TQVCabReader creates the FDI context on first use, and ExtractFiles walks a cabinet set one
 * cabinet at a time. Notify dispatches FDI's notifications to CopyFile, which picks and opens each
 * target, and to CloseFile, which sets the finished file's time and attributes. A failing callback
 * leaves its system error in callbackError, and ExtractFiles folds it into the EQVCabinet it
 * throws. EnumerateFiles skips FDI's copying and parses the header and file entries itself with
 * EntryReader.
 */
#include "support/cab_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/fs/entries.h"
#include "platform/fs/files.h"
#include "support/files_folders.h"

namespace {

// The error of the last failing file callback on this thread; it becomes the error
// record's system code when a cabinet call then fails.
thread_local DWORD callbackError = 0;

// Any real file will do as the system handle behind a stream: the program itself.
constexpr const char* kProgramFile = "/proc/self/exe";

// The fixed part of the cabinet header: ReadFileEntries takes the entries' file offset from byte
// 16 and their count from byte 28, both inside it.
constexpr std::size_t kHeaderSize = 36;
// The fixed fields ahead of each entry's name: two dwords, then four words, 4+4+4*2 = 16 bytes.
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kNameLimit = 256;

// Indexed by the FDI operation error code; CabinetErrorText indexes it for any code from 0 to
// FDIERROR_USER_ABORT, so the order must follow those codes.
const char* const kOperationTexts[] = {
    "No error",
    "Cabinet not found",
    "Cabinet file does not have the correct format",
    "Cabinet file has an unknown version number",
    "Cabinet file is corrupt",
    "Could not allocate enough memory",
    "Unknown compression type in a cabinet folder",
    "Failure decompressing data from a cabinet file",
    "Failure writing to target file",
    "Cabinets in a set do not have the same RESERVE sizes",
    "Cabinet returned on fdintNEXT_CABINET is incorrect",
    "FDI aborted",
};

// At least four upper-case hex digits, e.g. 11 gives "000B"; a negative value shows as its
// unsigned form, so -1 gives "FFFFFFFF".
std::string Hex4(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

// Keeps the system error for ExtractFiles and OpenCabinet, and answers -1, which each callback
// casts to its own return type as its failure value.
INT_PTR Failed() {
  callbackError = GetLastError();
  return -1;
}

// The allocator pair handed to FDICreate.
void* Alloc(ULONG cb) { return std::malloc(cb); }
void Free(void* memory) { std::free(memory); }

// Maps the _O_ flags to a CreateFile disposition: _O_CREAT|_O_TRUNC gives CREATE_ALWAYS, _O_CREAT
// alone OPEN_ALWAYS, _O_TRUNC alone TRUNCATE_EXISTING; _O_EXCL counts only together with _O_CREAT.
DWORD CreationOf(int flags) {
  bool create = (flags & _O_CREAT) != 0, truncate = (flags & _O_TRUNC) != 0;
  if (create && (flags & _O_EXCL) != 0) return CREATE_NEW;
  if (create && truncate) return CREATE_ALWAYS;
  if (truncate) return TRUNCATE_EXISTING;
  return create ? OPEN_ALWAYS : OPEN_EXISTING;
}

// A cabinet the caller has open already, lent to the copy of this thread: opening its
// name for reading answers its handle, and closing that handle only hands it back.
struct LentCabinet {
  std::string name;
  // INVALID_HANDLE_VALUE when nothing is lent; ExtractFiles sets it so after its first FDICopy.
  INT_PTR handle;
  // True while FDI holds the handle, so a second open of the same name gets a handle of its own.
  bool inUse;
};
// Points at a LentCabinet on ExtractFiles' stack while it runs, and is null otherwise unless an
// outer call lent one.
thread_local LentCabinet* lentCabinet = nullptr;

// Only a plain read-only open (no write bits, no create, no truncate) of exactly the lent name,
// compared case-sensitively, takes the handle.
bool TakesLentCabinet(const char* name, int flags) {
  return lentCabinet != nullptr && lentCabinet->handle != INVALID_HANDLE_VALUE && !lentCabinet->inUse &&
         (flags & (3 | _O_CREAT | _O_TRUNC)) == _O_RDONLY && lentCabinet->name == name;
}

// Tries the lent cabinet, then a published stream name, then a real file; the mode argument is
// ignored.
INT_PTR Open(char* name, int flags, int /*mode*/) {
  if (TakesLentCabinet(name, flags)) {
    // It is read from its start, as a handle of its own would be.
    if (SetFilePointer(lentCabinet->handle, 0, nullptr, FILE_BEGIN) != 0) return Failed();
    // Close sees this flag and hands the handle back instead of closing it.
    lentCabinet->inUse = true;
    return lentCabinet->handle;
  }
  // A published name gets a real handle on the program file only as a distinct handle value; once
  // bound, Read, Write and Seek on it go to the stream, and Close unbinds it and closes the real
  // handle.
  if (StreamMan().IsPublished(name)) {
    HANDLE handle = CreateFileA(kProgramFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, 0);
    if (handle == INVALID_HANDLE_VALUE) return Failed();
    StreamMan().Bind(name, handle);
    return handle;
  }
  // _O_RDONLY gives read, _O_WRONLY write, and _O_RDWR or the value 3 both.
  int accessBits = flags & 3;
  DWORD access = accessBits == _O_RDONLY   ? GENERIC_READ
                 : accessBits == _O_WRONLY ? GENERIC_WRITE
                                           : GENERIC_READ | GENERIC_WRITE;
  bool create = (flags & _O_CREAT) != 0;
  // The temporary attribute and delete-on-close apply only when the open creates the file.
  DWORD attributes =
      create && (flags & _O_SHORT_LIVED) != 0 ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
  if ((flags & _O_RANDOM) != 0) attributes |= FILE_FLAG_RANDOM_ACCESS;
  if ((flags & _O_SEQUENTIAL) != 0) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
  if (create && (flags & _O_TEMPORARY) != 0) attributes |= FILE_FLAG_DELETE_ON_CLOSE;
  // Other openers may read the file, but may not write or delete it, while it is open.
  HANDLE handle = CreateFileA(name, access, FILE_SHARE_READ, nullptr, CreationOf(flags), attributes, 0);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  if ((flags & _O_APPEND) != 0) {
    // INVALID_SET_FILE_POINTER is also a valid low position, so the error is cleared first and a
    // failure is only one that sets it.
    SetLastError(ERROR_SUCCESS);
    if (SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != ERROR_SUCCESS) {
      // The error is kept before CloseHandle can overwrite it.
      INT_PTR result = Failed();
      CloseHandle(handle);
      return result;
    }
  }
  return handle;
}

// A stream's -1 and a failed ReadFile both come back as UINT -1, FDI's failure value; zero means
// the file has ended.
UINT Read(INT_PTR hf, void* buffer, UINT cb) {
  if (StreamMan().IsBound(hf)) return static_cast<UINT>(StreamMan().Read(hf, buffer, cb));
  DWORD done = 0;
  if (!ReadFile(hf, buffer, cb, &done, nullptr)) return static_cast<UINT>(Failed());
  return done;
}

// Same routing as Read; a stream write that falls short also answers -1.
UINT Write(INT_PTR hf, void* buffer, UINT cb) {
  if (StreamMan().IsBound(hf)) return static_cast<UINT>(StreamMan().Write(hf, buffer, cb));
  DWORD done = 0;
  if (!WriteFile(hf, buffer, cb, &done, nullptr)) return static_cast<UINT>(Failed());
  return done;
}

// SEEK_SET, SEEK_CUR and SEEK_END have the values of FILE_BEGIN, FILE_CURRENT and FILE_END, so
// origin is passed straight to SetFilePointer.
LONG Seek(INT_PTR hf, LONG distance, int origin) {
  if (StreamMan().IsBound(hf)) return static_cast<LONG>(StreamMan().Seek(hf, distance, origin));
  SetLastError(ERROR_SUCCESS);
  DWORD position = SetFilePointer(hf, distance, nullptr, static_cast<DWORD>(origin));
  if (position == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
    return static_cast<LONG>(Failed());
  return static_cast<LONG>(position);
}

int Close(INT_PTR hf) {
  // A lent handle stays open for its owner; only its in-use mark is dropped.
  if (lentCabinet != nullptr && lentCabinet->inUse && hf == lentCabinet->handle) {
    lentCabinet->inUse = false;
    return 0;
  }
  if (StreamMan().IsBound(hf)) StreamMan().Unbind(hf);
  return CloseHandle(hf) ? 0 : static_cast<int>(Failed());
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Clears the read-only attribute of an existing file; false when it has none.
bool ClearReadOnly(const std::string& name) {
  // Only an existing file that has the attribute set comes back true, so CopyFile retries its open
  // only when something was actually cleared.
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         SetFileAttributesA(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool SameText(const std::string& a, const std::string& b) {
  // Case-insensitive comparison by upper-casing both texts.
  return platform::AnsiUpperCase(a) == platform::AnsiUpperCase(b);
}

// A cabinet opened for reading through the file callbacks, closed on every path;
// raises EOSError when it cannot be opened.
class OpenCabinet {
 public:
  // Opens through the Open callback, so a lent cabinet or a published stream name is honoured; on
  // failure the callback's error is put back as the last OS error so that RaiseLastOSError reports
  // it.
  explicit OpenCabinet(const std::string& fileName) {
    std::string name = fileName;
    handle_ = Open(name.data(), _O_BINARY | _O_RDONLY, 0);
    if (handle_ == -1) {
      SetLastError(callbackError);
      RaiseLastOSError();
    }
  }
  // Closing through the callback hands a lent handle back rather than closing it.
  ~OpenCabinet() { Close(handle_); }
  OpenCabinet(const OpenCabinet&) = delete;
  OpenCabinet& operator=(const OpenCabinet&) = delete;
  INT_PTR handle() const { return handle_; }

 private:
  INT_PTR handle_;
};

// Reads a cabinet's header and file entries from its start in pieces of a few pages:
// the entries of a small cabinet come with its first read, and a name is looked for
// in what was read rather than read again.
class EntryReader {
 public:
  explicit EntryReader(INT_PTR file) : file_(file) {}

  // False when fewer than count bytes remain; then nothing is consumed.
  bool Read(void* buffer, std::size_t count) {
    if (Fill(count) < count) return false;
    std::memcpy(buffer, buffer_.data() + at_, count);
    at_ += count;
    return true;
  }

  // The first move seeks the file; later ones within what was read only move in it.
  bool SeekTo(std::uint32_t position) {
    // A position at most one past the bytes read needs no seek: with start_ 0 and 4096 bytes read,
    // SeekTo(4096) just sets at_ to 4096.
    if (placed_ && position >= start_ && position <= start_ + filled_) {
      at_ = position - start_;
      return true;
    }
    // Seek takes a signed LONG, so positions above 0x7FFFFFFF are refused, and the answer must
    // equal the position asked for.
    if (position > 0x7FFFFFFF ||
        Seek(file_, static_cast<LONG>(position), SEEK_SET) != static_cast<LONG>(position))
      return false;
    placed_ = true;
    start_ = position;
    // The old bytes count as gone; Fill reads the new ones into the buffer from its start.
    at_ = filled_ = 0;
    return true;
  }

  // A zero-terminated name that ends within Limit bytes, terminator included.
  bool ReadName(std::string& name, std::size_t limit) {
    // At most limit bytes are looked at, so a name of 255 characters plus its terminator fits the
    // 256 limit, while an unterminated name in the last bytes of the file fails.
    const std::size_t available = Fill(limit);
    if (available == 0) return false;
    const char* at = buffer_.data() + at_;
    const void* end = std::memchr(at, 0, available);
    if (end == nullptr) return false;
    name.assign(at, static_cast<std::size_t>(static_cast<const char*>(end) - at));
    at_ += name.size() + 1;
    return true;
  }

 private:
  // Reads take at least this many bytes at a time, so a small cabinet's entries arrive with the
  // header read.
  static constexpr std::size_t kPiece = 4096;

  // Reads on until Count bytes follow the position or the file ends; the bytes there.
  std::size_t Fill(std::size_t count) {
    // Consumed bytes are dropped only when more are needed, and start_ moves with them so it still
    // gives the file position of buffer_[0].
    if (filled_ - at_ < count && at_ > 0) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
      start_ += static_cast<std::uint32_t>(at_);
      filled_ -= at_;
      at_ = 0;
    }
    while (filled_ - at_ < count) {
      // By now at_ is 0, so count - filled_ is exactly what is missing; the buffer grows by that
      // or one piece, whichever is larger.
      buffer_.resize(filled_ + std::max(kPiece, count - filled_));
      const UINT done = ::Read(file_, buffer_.data() + filled_, static_cast<UINT>(buffer_.size() - filled_));
      // A failed read (-1) or the end of the file stops filling, and the answer comes up short.
      if (done == static_cast<UINT>(-1) || done == 0) break;
      filled_ += done;
    }
    return std::min(count, filled_ - at_);
  }

  INT_PTR file_;
  // False until the first SeekTo, so the first move always seeks the file.
  bool placed_ = false;
  std::vector<char> buffer_;
  std::uint32_t start_ = 0;  // the file position of buffer_[0]
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace

// Only backslashes are trimmed at the seam: "C:\out\" and "\a\b.txt" give "C:\out\a\b.txt"; with
// an empty folder the name comes back as it is.
std::string CabJoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string joined = folder;
  while (!joined.empty() && joined.back() == '\\') joined.pop_back();
  std::size_t start = 0;
  while (start < name.size() && name[start] == '\\') ++start;
  return joined + '\\' + name.substr(start);
}

// True for an empty name, a leading separator, any colon, or any component that is exactly "..";
// "a\..\b" and "a/.." are refused, but "a..b" and "..." are not.
bool CabNameLeavesFolder(const std::string& name) {
  if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string::npos) return true;
  std::size_t start = 0;
  // The bound start <= size keeps a last empty component after a trailing separator in the walk.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Without fError the text is just "FDI error"; with erfOper 2 and erfType 0 it is "Cabinet file
// does not have the correct format [0x0002]", and a nonzero erfType appends the system message and
// its code on a new line.
std::string CabinetErrorText(const ERF& error) {
  if (!error.fError) return "FDI error";
  const bool known = error.erfOper >= 0 && error.erfOper <= FDIERROR_USER_ABORT;
  std::string text = known ? kOperationTexts[error.erfOper] : "FDI error";
  text += " [0x" + Hex4(error.erfOper) + "]";
  if (error.erfType != 0) {
    text +=
        ".\r\n" + SysErrorMessage(static_cast<DWORD>(error.erfType)) + " [0x" + Hex4(error.erfType) + "].";
  }
  return text;
}

EQVCabinet::EQVCabinet(const ERF& error)
    : Exception(CabinetErrorText(error)),
      ErrorCode(error.erfOper),
      ErrorType(error.erfType),
      HasError(error.fError != FALSE) {}

// ---- stream manager ----

tStreamMan& StreamMan() {
  // One manager for the program, created on first use.
  static tStreamMan manager;
  return manager;
}

// Each call takes the next number, giving "Stream_1", "Stream_2" and so on; the name stands in for
// a file path in Open until Withdraw drops it.
std::string tStreamMan::Publish(TStream* stream) {
  std::string name = "Stream_" + std::to_string(++counter_);
  published_[name] = stream;
  return name;
}

void tStreamMan::Withdraw(const std::string& name) { published_.erase(name); }

bool tStreamMan::IsPublished(const std::string& name) const { return published_.count(name) != 0; }

TStream* tStreamMan::StreamOf(const std::string& name) const {
  auto found = published_.find(name);
  return found != published_.end() ? found->second : nullptr;
}

// Handles are keyed by their decimal text; an unpublished name binds nothing, and a new bind of
// the same handle replaces the old one, starting again at position 0.
void tStreamMan::Bind(const std::string& name, INT_PTR handle) {
  TStream* stream = StreamOf(name);
  if (stream != nullptr) bound_[std::to_string(handle)] = Bound{stream, 0};
}

bool tStreamMan::IsBound(INT_PTR handle) const { return bound_.count(std::to_string(handle)) != 0; }

// The stream is moved to this handle's own position first, so handles bound to one stream keep
// apart; a read never asks for more than remains.
std::int32_t tStreamMan::Read(INT_PTR handle, void* buffer, std::uint32_t count) {
  auto found = bound_.find(std::to_string(handle));
  if (found == bound_.end()) return -1;
  Bound& bound = found->second;
  if (bound.stream->Seek(bound.position, soBeginning) != bound.position) return -1;
  std::int64_t left = bound.stream->Size() - bound.position;
  std::int32_t wanted = static_cast<std::int32_t>(std::min<std::int64_t>(count, left < 0 ? 0 : left));
  std::int32_t done = bound.stream->Read(buffer, wanted);
  bound.position += done;
  return done;
}

// A count beyond 0x7FFFFFFF would not fit the stream's int32 count, so it fails at once.
std::int32_t tStreamMan::Write(INT_PTR handle, const void* buffer, std::uint32_t count) {
  auto found = bound_.find(std::to_string(handle));
  if (found == bound_.end() || count > 0x7FFFFFFF) return -1;
  Bound& bound = found->second;
  if (bound.stream->Seek(bound.position, soBeginning) != bound.position) return -1;
  std::int32_t done = bound.stream->Write(buffer, static_cast<std::int32_t>(count));
  bound.position += done;
  return done == static_cast<std::int32_t>(count) ? done : -1;
}

// Restoring the handle's position first makes a relative origin count from this handle's place; a
// negative answer leaves the kept position unchanged.
std::int64_t tStreamMan::Seek(INT_PTR handle, std::int64_t offset, int origin) {
  auto found = bound_.find(std::to_string(handle));
  if (found == bound_.end()) return -1;
  Bound& bound = found->second;
  if (bound.stream->Seek(bound.position, soBeginning) != bound.position) return -1;
  std::int64_t position = bound.stream->Seek(offset, static_cast<TSeekOrigin>(origin));
  if (position >= 0) bound.position = position;
  return position;
}

void tStreamMan::Unbind(INT_PTR handle) { bound_.erase(std::to_string(handle)); }

// ---- reader ----

TQVCabReader::TQVCabReader() = default;

// The context exists only if Context was ever called.
TQVCabReader::~TQVCabReader() {
  if (context_ != nullptr) FDIDestroy(context_);
}

// Created on the first call; if FDICreate fails, its error record is thrown and the next call
// tries again.
HFDI TQVCabReader::Context() {
  if (context_ == nullptr) {
    context_ = FDICreate(Alloc, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &error_);
    if (context_ == nullptr) throw EQVCabinet(error_);
  }
  return context_;
}

// The cabinet is opened through the callbacks and closed again on return or throw.
bool TQVCabReader::IsCabinet(const std::string& fileName, FDICABINETINFO& info) {
  const OpenCabinet cabinet(fileName);
  return IsCabinet(cabinet.handle(), info);
}

bool TQVCabReader::IsCabinet(INT_PTR file, FDICABINETINFO& info) {
  return FDIIsCabinet(Context(), file, &info) != FALSE;
}

// With opened valid, the first cabinet is read through that handle instead of being opened again;
// onlyFirst stops after it, otherwise the set is followed through the next cabinets the files
// name.
void TQVCabReader::ExtractFiles(const std::string& cabinet, const std::string& folder, bool onlyFirst,
                                INT_PTR opened) {
  std::string current = ExpandFileName(cabinet);
  LentCabinet lent{current, opened, false};
  // The outer lending is put back on every exit, throws included, so a nested extraction on this
  // thread restores it.
  LentCabinet* const outer = std::exchange(lentCabinet, &lent);
  const platform::ScopeExit endLending([outer] { lentCabinet = outer; });
  folder_ = folder;
  if (!folder_.empty() && !IsSeparator(folder_.back())) folder_ += '\\';
  names_.clear();
  targets_.clear();
  madeFolder_.clear();
  // A set whose cabinets name each other in a ring is read once.
  std::set<std::string> visited;
  while (!current.empty()) {
    // Upper-cased, so the same cabinet named in another case counts as visited.
    visited.insert(platform::AnsiUpperCase(current));
    nextCabinet_.clear();
    nextDisk_.clear();
    askedForNext_ = false;
    refusedName_ = false;
    // With no separator, split is npos and split + 1 is 0, so name is the whole text and path is
    // empty.
    std::size_t split = current.find_last_of("\\/");
    std::string name = current.substr(split + 1), path = current.substr(0, split + 1);
    callbackError = 0;
    // FDI opens path joined with name, which gives current again, so TakesLentCabinet matches the
    // lent name.
    const BOOL copied = FDICopy(Context(), name.data(), path.data(), 0, Notify, nullptr, this);
    // Only the first cabinet is lent; the set's others are opened by their names.
    lent.handle = INVALID_HANDLE_VALUE;
    if (!copied) {
      // The failing callback's system error replaces what FDI recorded, so the exception shows the
      // real OS failure.
      if (callbackError != 0) error_.erfType = static_cast<int>(callbackError);
      throw EQVCabinet(error_);
    }
    // A name that would leave the folder was skipped while copying; the whole extraction then
    // fails with ERROR_INVALID_NAME once the cabinet is done.
    if (refusedName_) throw EQVCabinet(ERF{FDIERROR_TARGET_FILE, static_cast<int>(ERROR_INVALID_NAME), TRUE});
    // The header's next cabinet is used unless it names the current cabinet, e.g. a cabinet
    // listing itself; a name FDI asked for through fdintNEXT_CABINET is always used.
    std::string next = askedForNext_ || !SameText(nextCabinet_, current) ? nextCabinet_ : std::string();
    if (onlyFirst || next.empty() || !IsExistingFile(next) ||
        visited.count(platform::AnsiUpperCase(next)) != 0)
      break;
    current = next;
  }
}

// pv carries the reader that ExtractFiles passed to FDICopy.
INT_PTR TQVCabReader::Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION note) {
  auto* reader = static_cast<TQVCabReader*>(note->pv);
  switch (type) {
    case fdintCABINET_INFO:
      // psz1 is the next cabinet's name (empty when none), psz2 its disk and psz3 the path.
      reader->nextCabinet_ = note->psz1[0] != 0 ? CabJoinPath(note->psz3, note->psz1) : std::string();
      reader->nextDisk_ = note->psz2;
      return 0;
    case fdintCOPY_FILE:
      return reader->CopyFile(note);
    case fdintCLOSE_FILE_INFO:
      return reader->CloseFile(note);
    case fdintNEXT_CABINET:
      // Returning -1 aborts the copy; otherwise FDI goes on with the named cabinet.
      if (note->fdie != FDIERROR_NONE) return -1;
      reader->nextCabinet_ = CabJoinPath(note->psz3, note->psz1);
      reader->askedForNext_ = true;
      return 0;
    default:
      return 0;
  }
}

void TQVCabReader::MakeFoldersFor(const std::string& target) {
  const std::size_t last = target.find_last_of("\\/");
  // A target with no folder, or whose folder is only a leading separator, needs nothing made.
  if (last == std::string::npos || last == 0) return;
  const std::string folder = target.substr(0, last);
  if (folder == madeFolder_) return;
  // Its own folder first: for all but a first file it is there, and its parents too.
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() == ERROR_PATH_NOT_FOUND) {
    for (std::size_t at = 1; at < last; ++at) {
      if (IsSeparator(target[at])) CreateDirectoryA(target.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(folder.c_str(), nullptr);
  }
  madeFolder_ = folder;
}

// OnCopyFile may change the target or empty it; an empty target answers 0, which makes FDI skip
// the file, while -1 aborts the copy.
INT_PTR TQVCabReader::CopyFile(PFDINOTIFICATION note) {
  std::string name = note->psz1;
  std::string target = CabJoinPath(folder_, name);
  if (OnCopyFile) OnCopyFile(name, target);
  if (target.empty()) return 0;
  // A published stream name is not a path, so the folder checks apply only to real targets.
  if (!StreamMan().IsPublished(target)) {
    if (CabNameLeavesFolder(name)) {
      refusedName_ = true;
      return 0;
    }
    MakeFoldersFor(target);
  }
  constexpr int kFlags = _O_BINARY | _O_WRONLY | _O_CREAT | _O_TRUNC;
  INT_PTR hf = Open(target.data(), kFlags, _S_IREAD | _S_IWRITE);
  // A read-only file in the way is replaced all the same.
  if (hf == -1 && callbackError == ERROR_ACCESS_DENIED && !StreamMan().IsPublished(target) &&
      ClearReadOnly(target)) {
    hf = Open(target.data(), kFlags, _S_IREAD | _S_IWRITE);
  }
  if (hf == -1) return -1;
  // names_ and targets_ grow together, so CloseFile finds a target by the same index.
  names_.push_back(name);
  targets_.push_back(target);
  return hf;
}

int TQVCabReader::CloseFile(PFDINOTIFICATION note) {
  std::string name = note->psz1, target;
  // The first pending entry with that name wins, so files with the same name close in the order
  // they were opened.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) {
      target = targets_[i];
      names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(i));
      targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // A stream target gets neither times nor attributes.
  bool real = !StreamMan().IsBound(note->hf);
  if (real) {
    FILETIME local{}, universal{};
    if (DosDateTimeToFileTime(note->date, note->time, &local) &&
        LocalFileTimeToFileTime(&local, &universal)) {
      // The cabinet's DOS time is local time; it becomes both the creation and the last-write
      // time.
      SetFileTime(note->hf, &universal, nullptr, &universal);
    }
  }
  Close(note->hf);
  if (real && !target.empty()) {
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    DWORD attributes = note->attribs & kKept;
    // Only the read-only, hidden, system and archive bits are kept; with none of them the file is
    // set to normal.
    SetFileAttributesA(target.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
  }
  return TRUE;
}

// False when the file is not a cabinet; a failure reading the entries raises Exception with its
// text.
bool TQVCabReader::EnumerateFiles(const std::string& cabinet, const TCabEnumCallback& callback, void* user) {
  const OpenCabinet file(cabinet);
  FDICABINETINFO info{};
  if (!IsCabinet(file.handle(), info)) return false;
  const std::string failure = ReadFileEntries(file.handle(), callback, user);
  if (!failure.empty()) throw Exception(failure);
  return true;
}

// Answers an empty text on success, otherwise the failure's text; FDIIsCabinet has moved the file
// position, so the read starts again at 0.
std::string TQVCabReader::ReadFileEntries(INT_PTR file, const TCabEnumCallback& callback, void* user) {
  EntryReader reader(file);
  unsigned char header[kHeaderSize];
  if (!reader.SeekTo(0)) return "Failure setting file stream position";
  if (!reader.Read(header, kHeaderSize)) return std::string(SReadError);
  if (std::memcmp(header, "MSCF", 4) != 0) return kOperationTexts[FDIERROR_NOT_A_CABINET];
  // Cabinet fields are little-endian: the bytes 0x34 0x12 give 0x1234.
  auto word = [](const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); };
  auto dword = [&](const unsigned char* at) {
    return std::uint32_t(word(at)) | (std::uint32_t(word(at + 2)) << 16);
  };
  if (!reader.SeekTo(dword(header + 16))) return "Failure setting file stream position";
  std::uint16_t count = word(header + 28);
  bool stop = false;
  for (std::uint16_t i = 0; i < count && !stop; ++i) {
    unsigned char fixed[kEntrySize];
    if (!reader.Read(fixed, kEntrySize)) return std::string(SReadError);
    // A name must end within the format's limit, terminator included.
    std::string name;
    if (!reader.ReadName(name, kNameLimit)) return kOperationTexts[FDIERROR_CORRUPT_CABINET];
    // The entry's fields in order: two dwords from bytes 0 and 4, then words from bytes 8, 10, 12
    // and 14.
    TCabFileEntry entry{dword(fixed),     dword(fixed + 4), word(fixed + 8),
                        word(fixed + 10), word(fixed + 12), word(fixed + 14)};
    // The callback may set stop, and the entries after that one are never read.
    callback(user, name, entry, stop);
  }
  return {};
}
