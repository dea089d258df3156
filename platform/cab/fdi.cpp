#include "platform/cab/fdi.h"

#include <mspack.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Header flags of the cabinet format.
constexpr WORD kHasPrevious = 0x0001;
constexpr WORD kHasNext = 0x0002;
constexpr WORD kHasReserve = 0x0004;

// Folder indexes of file entries that span cabinets.
constexpr WORD kContinuedFromPrevious = 0xFFFD;
constexpr WORD kContinuedToNext = 0xFFFE;
constexpr WORD kContinuedBoth = 0xFFFF;

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kFileEntrySize = 16;
constexpr int kNextCabinetTries = 8;

struct RawFile {
  std::string name;
  DWORD size = 0;
  WORD folder = 0;
  WORD date = 0;
  WORD time = 0;
  WORD attribs = 0;
};

struct RawCabinet {
  FDICABINETINFO info{};
  DWORD filesOffset = 0;
  std::string previousCabinet, previousDisk, nextCabinet, nextDisk;
  std::vector<RawFile> files;
};

struct Context;
class PieceReader;

// libmspack copies its system interface into its decompression state, so the
// context cannot be found from the interface's address: it is the context of the
// FDI call running on this thread.
thread_local Context* activeContext = nullptr;

class ActiveContext {
 public:
  explicit ActiveContext(Context* context) : previous_(activeContext) { activeContext = context; }
  ~ActiveContext() { activeContext = previous_; }
  ActiveContext(const ActiveContext&) = delete;
  ActiveContext& operator=(const ActiveContext&) = delete;

 private:
  Context* previous_;
};

struct Context {
  PFNALLOC alloc;
  PFNFREE free;
  PFNOPEN open;
  PFNREAD read;
  PFNWRITE write;
  PFNCLOSE close;
  PFNSEEK seek;
  PERF perf;
  mspack_system system;
  mscab_decompressor* decompressor = nullptr;  // made for each copy, see Decompressor
  INT_PTR pendingOutput = 0;                   // the handle the next open for writing hands to libmspack
  // The cabinet the copy has open already: libmspack's reads of it (the headers, then
  // the data) take this handle while no other of its files has it, instead of opening
  // the file twice more, and its reader, so that bytes read once are not read again.
  std::string sharedName;
  INT_PTR sharedCabinet = 0;
  PieceReader* sharedReader = nullptr;
  bool sharedInUse = false;
};

// Reads one of the caller's handles through its read and seek callbacks in pieces,
// keeping the position itself: the many small reads of headers and block headers are
// served from memory, and a move within what was read calls nothing. The handle is
// moved only when a piece is read (Settle moves it to the position). A read at least
// as large as the next piece goes straight into the reader's buffer. Pieces start
// small, as most reads of a cabinet's header are, and double up to the room given.
class PieceReader {
 public:
  // HandleAt is where the handle stands, -1 when not known.
  PieceReader(Context* context, INT_PTR hf, LONG position, LONG handleAt, unsigned char* room,
              std::size_t capacity)
      : context_(context), hf_(hf), room_(room), capacity_(capacity), start_(position), handleAt_(handleAt) {}

  // The bytes read (fewer at the end of the file), or -1 when a callback failed.
  int Read(void* buffer, std::size_t count);
  // False for a position before the file's start.
  bool SeekTo(LONG position);
  // Moves to the end of the file; false when the seek callback fails.
  bool SeekToEnd();
  LONG Position() const { return start_ + static_cast<LONG>(at_); }
  // Moves the handle to the position; false when the seek callback fails.
  bool Settle();

 private:
  static constexpr std::size_t kFirstPiece = 4096;
  // Reads into Target at the position, the handle moved there first.
  int ReadFromFile(unsigned char* target, std::size_t count);

  Context* context_;
  INT_PTR hf_;
  unsigned char* room_;
  std::size_t capacity_;
  std::size_t piece_ = kFirstPiece;
  LONG start_;  // the file position of room_[0]
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  LONG handleAt_;
};

// A file as libmspack sees it: one of the caller's handles, read in pieces.
struct BridgeFile {
  Context* context;
  INT_PTR hf;
  bool owned;  // a cabinet the bridge opened, so it closes it too
  PieceReader own;
  unsigned char* room;  // own's, for a file the bridge opened for reading
  PieceReader* reader;  // own or the shared cabinet's; null for a file written to
};

// The room of a bridge file's reader: the largest cabinet data block with its header.
constexpr std::size_t kReadRoom = std::size_t{64} * 1024;

int PieceReader::ReadFromFile(unsigned char* target, std::size_t count) {
  const LONG position = Position();
  if (handleAt_ != position && context_->seek(hf_, position, SEEK_SET) != position) return -1;
  handleAt_ = position;
  const UINT done = context_->read(hf_, target, static_cast<UINT>(count));
  if (done == static_cast<UINT>(-1) || done > count) {
    handleAt_ = -1;
    return -1;
  }
  handleAt_ += static_cast<LONG>(done);
  return static_cast<int>(done);
}

int PieceReader::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    if (at_ < filled_) {
      const std::size_t part = std::min(count - done, filled_ - at_);
      std::memcpy(out + done, room_ + at_, part);
      at_ += part;
      done += part;
      continue;
    }
    start_ = Position();
    at_ = filled_ = 0;
    const std::size_t piece = std::min(piece_, capacity_);
    if (count - done >= piece) {
      const int read = ReadFromFile(out + done, count - done);
      if (read < 0) return -1;
      start_ += read;
      done += static_cast<std::size_t>(read);
      break;
    }
    const int read = ReadFromFile(room_, piece);
    if (read < 0) return -1;
    if (read == 0) break;
    filled_ = static_cast<std::size_t>(read);
    piece_ = std::min(piece * 2, capacity_);
  }
  return static_cast<int>(done);
}

bool PieceReader::SeekTo(LONG position) {
  if (position < 0) return false;
  if (position >= start_ && position <= start_ + static_cast<LONG>(filled_)) {
    at_ = static_cast<std::size_t>(position - start_);
  } else {
    start_ = position;
    at_ = filled_ = 0;
  }
  return true;
}

bool PieceReader::SeekToEnd() {
  const LONG end = context_->seek(hf_, 0, SEEK_END);
  handleAt_ = end;
  if (end == -1) return false;
  start_ = end;
  at_ = filled_ = 0;
  return true;
}

bool PieceReader::Settle() {
  const LONG position = Position();
  if (handleAt_ == position) return true;
  handleAt_ = context_->seek(hf_, position, SEEK_SET);
  return handleAt_ == position;
}

// libmspack's free takes no system pointer, so every block carries the caller's free
// callback in front of it.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

void* AllocateBlock(Context* context, std::size_t bytes) {
  if (bytes > 0xFFFFFFFFu - kBlockHeader) return nullptr;
  auto* raw = static_cast<unsigned char*>(context->alloc(static_cast<ULONG>(bytes + kBlockHeader)));
  if (raw == nullptr) return nullptr;
  PFNFREE release = context->free;
  std::memcpy(raw, &release, sizeof release);
  return raw + kBlockHeader;
}

void FreeBlock(void* block) {
  if (block == nullptr) return;
  auto* raw = static_cast<unsigned char*>(block) - kBlockHeader;
  PFNFREE release;
  std::memcpy(&release, raw, sizeof release);
  release(raw);
}

BridgeFile* FileOf(mspack_file* file) { return reinterpret_cast<BridgeFile*>(file); }

mspack_file* BridgeOpen(mspack_system*, const char* filename, int mode) {
  Context* context = activeContext;
  INT_PTR hf = 0;
  bool owned = false;
  PieceReader* shared = nullptr;
  if (mode == MSPACK_SYS_OPEN_READ && context->sharedCabinet != 0 && !context->sharedInUse &&
      context->sharedName == filename) {
    // libmspack reads a file it opened from its start.
    hf = context->sharedCabinet;
    shared = context->sharedReader;
    shared->SeekTo(0);
    context->sharedInUse = true;
  } else if (mode == MSPACK_SYS_OPEN_READ) {
    hf = context->open(const_cast<char*>(filename), _O_BINARY | _O_RDONLY | _O_SEQUENTIAL, 0);
    owned = true;
  } else if (mode == MSPACK_SYS_OPEN_WRITE) {
    hf = context->pendingOutput;
    context->pendingOutput = 0;
  }
  if (hf == 0 || hf == -1) return nullptr;
  auto* file = static_cast<BridgeFile*>(AllocateBlock(context, sizeof(BridgeFile)));
  const bool ownRoom = mode == MSPACK_SYS_OPEN_READ && shared == nullptr;
  auto* room = ownRoom ? static_cast<unsigned char*>(AllocateBlock(context, kReadRoom)) : nullptr;
  if (file == nullptr || (ownRoom && room == nullptr)) {
    FreeBlock(file);
    FreeBlock(room);
    if (owned) context->close(hf);
    if (hf == context->sharedCabinet) context->sharedInUse = false;
    return nullptr;
  }
  const PieceReader own(context, hf, 0, -1, room, ownRoom ? kReadRoom : 0);
  new (file) BridgeFile{context, hf, owned, own, room, shared};
  if (ownRoom) file->reader = &file->own;
  return reinterpret_cast<mspack_file*>(file);
}

void BridgeClose(mspack_file* file) {
  BridgeFile* bridged = FileOf(file);
  if (bridged->owned) bridged->context->close(bridged->hf);
  if (bridged->hf == bridged->context->sharedCabinet) bridged->context->sharedInUse = false;
  FreeBlock(bridged->room);
  FreeBlock(bridged);
}

int BridgeRead(mspack_file* file, void* buffer, int bytes) {
  BridgeFile* bridged = FileOf(file);
  if (bytes < 0 || bridged->reader == nullptr) return -1;
  return bridged->reader->Read(buffer, static_cast<std::size_t>(bytes));
}

int BridgeWrite(mspack_file* file, void* buffer, int bytes) {
  BridgeFile* bridged = FileOf(file);
  if (bytes < 0) return -1;
  UINT done = bridged->context->write(bridged->hf, buffer, static_cast<UINT>(bytes));
  return done == static_cast<UINT>(-1) || done > static_cast<UINT>(bytes) ? -1 : static_cast<int>(done);
}

// libmspack's seek modes are the C library's SEEK_SET, SEEK_CUR and SEEK_END, as are
// the callbacks'. Cabinets beyond 2 GiB do not exist (offsets are 32-bit). A file
// written to is moved by the callback itself.
int BridgeSeek(mspack_file* file, off_t offset, int mode) {
  BridgeFile* bridged = FileOf(file);
  if (offset > 0x7FFFFFFF || offset < -0x7FFFFFFF) return -1;
  if (bridged->reader == nullptr)
    return bridged->context->seek(bridged->hf, static_cast<LONG>(offset), mode) == -1 ? -1 : 0;
  PieceReader& reader = *bridged->reader;
  off_t base = 0;
  if (mode == SEEK_CUR) {
    base = reader.Position();
  } else if (mode == SEEK_END) {
    if (!reader.SeekToEnd()) return -1;
    base = reader.Position();
  } else if (mode != SEEK_SET) {
    return -1;
  }
  const off_t target = base + offset;
  return target <= 0x7FFFFFFF && reader.SeekTo(static_cast<LONG>(target)) ? 0 : -1;
}

off_t BridgeTell(mspack_file* file) {
  BridgeFile* bridged = FileOf(file);
  if (bridged->reader == nullptr) return bridged->context->seek(bridged->hf, 0, SEEK_CUR);
  return bridged->reader->Position();
}

// libmspack's own warnings are not shown; failures reach the caller as error codes.
void BridgeMessage(mspack_file*, const char*, ...) {}

void* BridgeAlloc(mspack_system*, size_t bytes) { return AllocateBlock(activeContext, bytes); }

void BridgeFree(void* block) { FreeBlock(block); }

void BridgeCopy(void* source, void* destination, size_t bytes) { std::memmove(destination, source, bytes); }

}  // namespace

namespace {

void SetError(PERF perf, FDIERROR code) {
  perf->erfOper = code;
  perf->erfType = 0;
  perf->fError = code != FDIERROR_NONE ? TRUE : FALSE;
}

WORD Word(const unsigned char* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }
DWORD Dword(const unsigned char* at) {
  return DWORD(at[0]) | (DWORD(at[1]) << 8) | (DWORD(at[2]) << 16) | (DWORD(at[3]) << 24);
}

// Reads a cabinet's header and file entries through the caller's callbacks, keeping
// the position itself so that names can be read in one piece and stepped over. Over a
// reader with room it reads ahead (the copy's own cabinet); over one without, it reads
// only what it is asked for, and Settle leaves the caller's handle just after what was
// read.
class HeaderReader {
 public:
  explicit HeaderReader(PieceReader& reader) : reader_(reader) {}
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  bool Read(void* buffer, UINT count) { return reader_.Read(buffer, count) == static_cast<int>(count); }

  bool SeekTo(LONG position) { return reader_.SeekTo(position); }

  bool Skip(LONG count) { return SeekTo(reader_.Position() + count); }

  // A zero-terminated name of at most CB_MAX_FILENAME bytes with its terminator.
  bool ReadName(std::string& name) {
    char buffer[CB_MAX_FILENAME];
    const LONG start = reader_.Position();
    const int done = reader_.Read(buffer, sizeof buffer);
    if (done < 0) return false;
    const void* end = std::memchr(buffer, 0, static_cast<std::size_t>(done));
    if (end == nullptr) return false;
    name.assign(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer));
    return SeekTo(start + static_cast<LONG>(name.size() + 1));
  }

  bool Settle() { return reader_.Settle(); }

 private:
  PieceReader& reader_;
};

// The fixed header and the names of the neighbouring cabinets.
FDIERROR ReadHeader(HeaderReader& reader, RawCabinet& cabinet) {
  unsigned char header[kHeaderSize];
  if (!reader.Read(header, sizeof header) || std::memcmp(header, "MSCF", 4) != 0) {
    return FDIERROR_NOT_A_CABINET;
  }
  if (header[25] != 1 || header[24] != 3) return FDIERROR_UNKNOWN_CABINET_VERSION;
  FDICABINETINFO& info = cabinet.info;
  info.cbCabinet = static_cast<LONG>(Dword(header + 8));
  cabinet.filesOffset = Dword(header + 16);
  info.cFolders = Word(header + 26);
  info.cFiles = Word(header + 28);
  WORD flags = Word(header + 30);
  info.setID = Word(header + 32);
  info.iCabinet = Word(header + 34);
  info.fReserve = (flags & kHasReserve) != 0;
  info.hasprev = (flags & kHasPrevious) != 0;
  info.hasnext = (flags & kHasNext) != 0;
  if (info.fReserve) {
    unsigned char sizes[4];
    if (!reader.Read(sizes, sizeof sizes) || !reader.Skip(Word(sizes))) return FDIERROR_CORRUPT_CABINET;
  }
  if (info.hasprev && !(reader.ReadName(cabinet.previousCabinet) && reader.ReadName(cabinet.previousDisk))) {
    return FDIERROR_CORRUPT_CABINET;
  }
  if (info.hasnext && !(reader.ReadName(cabinet.nextCabinet) && reader.ReadName(cabinet.nextDisk))) {
    return FDIERROR_CORRUPT_CABINET;
  }
  return FDIERROR_NONE;
}

// The file entries; a name without terminator within the format's limit, an empty
// name or a folder index beyond the folders makes the cabinet corrupt.
FDIERROR ReadFileEntries(HeaderReader& reader, RawCabinet& cabinet) {
  if (cabinet.filesOffset > 0x7FFFFFFF || !reader.SeekTo(static_cast<LONG>(cabinet.filesOffset))) {
    return FDIERROR_CORRUPT_CABINET;
  }
  cabinet.files.resize(cabinet.info.cFiles);
  for (RawFile& file : cabinet.files) {
    unsigned char entry[kFileEntrySize];
    if (!reader.Read(entry, sizeof entry) || !reader.ReadName(file.name) || file.name.empty()) {
      return FDIERROR_CORRUPT_CABINET;
    }
    file.size = Dword(entry);
    file.folder = Word(entry + 8);
    file.date = Word(entry + 10);
    file.time = Word(entry + 12);
    file.attribs = Word(entry + 14);
    if (file.folder >= cabinet.info.cFolders && file.folder < kContinuedFromPrevious) {
      return FDIERROR_CORRUPT_CABINET;
    }
  }
  return FDIERROR_NONE;
}

FDIERROR FromMspack(int error) {
  switch (error) {
    case MSPACK_ERR_OK:
      return FDIERROR_NONE;
    case MSPACK_ERR_OPEN:
      return FDIERROR_CABINET_NOT_FOUND;
    case MSPACK_ERR_NOMEMORY:
      return FDIERROR_ALLOC_FAIL;
    case MSPACK_ERR_WRITE:
      return FDIERROR_TARGET_FILE;
    case MSPACK_ERR_SIGNATURE:
      return FDIERROR_NOT_A_CABINET;
    case MSPACK_ERR_CHECKSUM:
    case MSPACK_ERR_DECRUNCH:
      return FDIERROR_MDI_FAIL;
    default:
      return FDIERROR_CORRUPT_CABINET;
  }
}

bool ContinuesFromPrevious(WORD folder) {
  return folder == kContinuedFromPrevious || folder == kContinuedBoth;
}
bool ContinuesToNext(WORD folder) { return folder == kContinuedToNext || folder == kContinuedBoth; }

// A file of the folder that continues in the next cabinet may have bytes in the data
// block split between the two, so the next cabinet is joined before it is copied.
bool NeedsNextCabinet(const RawCabinet& cabinet, const RawFile& file) {
  if (ContinuesToNext(file.folder)) return true;
  if (cabinet.info.cFolders == 0 || file.folder != cabinet.info.cFolders - 1) return false;
  for (const RawFile& other : cabinet.files) {
    if (ContinuesToNext(other.folder)) return true;
  }
  return false;
}

// The cabinets of one FDICopy: the first one and those appended to it. Closing the
// first closes the whole set it heads.
class OpenCabinets {
 public:
  explicit OpenCabinets(Context* context) : context_(context) {}
  ~OpenCabinets() {
    if (!cabinets_.empty()) context_->decompressor->close(context_->decompressor, cabinets_.front());
  }
  OpenCabinets(const OpenCabinets&) = delete;
  OpenCabinets& operator=(const OpenCabinets&) = delete;

  FDIERROR Open(const std::string& path) {
    // libmspack keeps the name it was given for as long as the cabinet is open.
    const std::string& kept = paths_.emplace_back(path);
    mscabd_cabinet* cabinet = context_->decompressor->open(context_->decompressor, kept.c_str());
    if (cabinet == nullptr) return FromMspack(context_->decompressor->last_error(context_->decompressor));
    cabinets_.push_back(cabinet);
    return FDIERROR_NONE;
  }

  // Opens path as the next cabinet of the set and joins it to the last one.
  FDIERROR Append(const std::string& path) {
    FDIERROR error = Open(path);
    if (error != FDIERROR_NONE) return error;
    mscabd_cabinet* next = cabinets_.back();
    mscabd_cabinet* last = cabinets_[cabinets_.size() - 2];
    if (next->set_id != last->set_id || next->set_index != last->set_index + 1 ||
        context_->decompressor->append(context_->decompressor, last, next) != MSPACK_ERR_OK) {
      context_->decompressor->close(context_->decompressor, next);
      cabinets_.pop_back();
      return FDIERROR_WRONG_CABINET;
    }
    return FDIERROR_NONE;
  }

  mscabd_cabinet* first() const { return cabinets_.front(); }
  bool appended() const { return cabinets_.size() > 1; }

 private:
  Context* context_;
  std::deque<std::string> paths_;
  std::vector<mscabd_cabinet*> cabinets_;
};

// libmspack keeps a cabinet open inside its decompressor between extractions; a
// decompressor per copy closes everything the copy opened before it returns.
class Decompressor {
 public:
  explicit Decompressor(Context* context) : context_(context) {
    context_->decompressor = mspack_create_cab_decompressor(&context_->system);
  }
  ~Decompressor() {
    if (context_->decompressor != nullptr) mspack_destroy_cab_decompressor(context_->decompressor);
    context_->decompressor = nullptr;
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  bool made() const { return context_->decompressor != nullptr; }

 private:
  Context* context_;
};

// Everything one FDICopy needs beside the context.
struct Copy {
  Context* context;
  PFNFDINOTIFY notify;
  void* user;
  std::string cabinetPath;  // the folder part the caller gave
  RawCabinet raw;
};

FDINOTIFICATION Notification(const Copy& copy) {
  FDINOTIFICATION note{};
  note.pv = copy.user;
  note.setID = copy.raw.info.setID;
  note.iCabinet = copy.raw.info.iCabinet;
  return note;
}

// Asks the caller for the next cabinet until it is found or the caller gives up.
FDIERROR JoinNextCabinet(Copy& copy, OpenCabinets& cabinets) {
  std::vector<char> name(copy.raw.nextCabinet.begin(), copy.raw.nextCabinet.end());
  std::vector<char> disk(copy.raw.nextDisk.begin(), copy.raw.nextDisk.end());
  name.push_back(0);
  disk.push_back(0);
  char path[CB_MAX_CAB_PATH] = {};
  std::strncpy(path, copy.cabinetPath.c_str(), sizeof path - 1);
  FDIERROR error = FDIERROR_NONE;
  for (int attempt = 0; attempt < kNextCabinetTries; ++attempt) {
    FDINOTIFICATION note = Notification(copy);
    note.psz1 = name.data();
    note.psz2 = disk.data();
    note.psz3 = path;
    note.fdie = error;
    if (copy.notify(fdintNEXT_CABINET, &note) == -1) return FDIERROR_USER_ABORT;
    path[sizeof path - 1] = 0;
    error = cabinets.Append(std::string(path) + name.data());
    if (error == FDIERROR_NONE) return FDIERROR_NONE;
  }
  return error;
}

FDIERROR CopyOneFile(Copy& copy, OpenCabinets& cabinets, const RawFile& raw, mscabd_file* file) {
  FDINOTIFICATION note = Notification(copy);
  std::string name = raw.name;
  note.psz1 = name.data();
  note.date = raw.date;
  note.time = raw.time;
  note.attribs = raw.attribs;
  note.iFolder = raw.folder;
  if (ContinuesFromPrevious(raw.folder)) {
    std::string previous = copy.raw.previousCabinet, disk = copy.raw.previousDisk;
    note.psz2 = previous.data();
    note.psz3 = disk.data();
    return copy.notify(fdintPARTIAL_FILE, &note) == -1 ? FDIERROR_USER_ABORT : FDIERROR_NONE;
  }
  note.cb = static_cast<LONG>(raw.size);
  INT_PTR hf = copy.notify(fdintCOPY_FILE, &note);
  if (hf == -1) return FDIERROR_USER_ABORT;
  if (hf == 0) return FDIERROR_NONE;

  FDIERROR error = FDIERROR_NONE;
  if (NeedsNextCabinet(copy.raw, raw) && !cabinets.appended()) error = JoinNextCabinet(copy, cabinets);
  if (error == FDIERROR_NONE && (file->folder->comp_type & tcompMASK_TYPE) > tcompTYPE_LZX) {
    error = FDIERROR_BAD_COMPR_TYPE;
  }
  if (error == FDIERROR_NONE) {
    copy.context->pendingOutput = hf;
    int result = copy.context->decompressor->extract(copy.context->decompressor, file, name.c_str());
    copy.context->pendingOutput = 0;
    error = FromMspack(result);
    // A short or unreadable cabinet shows as a read failure while decompressing.
    if (result == MSPACK_ERR_READ || result == MSPACK_ERR_SEEK) error = FDIERROR_CORRUPT_CABINET;
  }
  if (error != FDIERROR_NONE) {
    copy.context->close(hf);
    return error;
  }
  note.hf = hf;
  note.cb = (raw.attribs & _A_EXEC) != 0 ? 1 : 0;
  return copy.notify(fdintCLOSE_FILE_INFO, &note) == FALSE ? FDIERROR_USER_ABORT : FDIERROR_NONE;
}

// Lends the copy's open cabinet and its reader to libmspack for the time of the copy,
// and closes it. The handle stands at the start of the file.
class SharedCabinet {
 public:
  SharedCabinet(Context* context, const std::string& name, INT_PTR hf)
      : context_(context),
        room_(static_cast<unsigned char*>(AllocateBlock(context, kReadRoom))),
        reader_(context, hf, 0, 0, room_, room_ != nullptr ? kReadRoom : 0) {
    context_->sharedName = name;
    context_->sharedCabinet = hf;
    context_->sharedReader = &reader_;
    context_->sharedInUse = false;
  }
  ~SharedCabinet() {
    context_->close(context_->sharedCabinet);
    context_->sharedCabinet = 0;
    context_->sharedReader = nullptr;
    context_->sharedName.clear();
    FreeBlock(room_);
  }
  SharedCabinet(const SharedCabinet&) = delete;
  SharedCabinet& operator=(const SharedCabinet&) = delete;
  bool made() const { return room_ != nullptr; }
  PieceReader& reader() { return reader_; }

 private:
  Context* context_;
  unsigned char* room_;
  PieceReader reader_;
};

FDIERROR RunCopy(Copy& copy, const std::string& cabinetFile) {
  INT_PTR hf =
      copy.context->open(const_cast<char*>(cabinetFile.c_str()), _O_BINARY | _O_RDONLY | _O_SEQUENTIAL, 0);
  if (hf == -1 || hf == 0) return FDIERROR_CABINET_NOT_FOUND;
  SharedCabinet shared(copy.context, cabinetFile, hf);
  if (!shared.made()) return FDIERROR_ALLOC_FAIL;
  HeaderReader reader(shared.reader());
  FDIERROR error = ReadHeader(reader, copy.raw);
  if (error == FDIERROR_NONE) error = ReadFileEntries(reader, copy.raw);
  if (error != FDIERROR_NONE) return error;

  Decompressor decompressor(copy.context);
  if (!decompressor.made()) return FDIERROR_ALLOC_FAIL;
  OpenCabinets cabinets(copy.context);
  error = cabinets.Open(cabinetFile);
  if (error != FDIERROR_NONE) return error;

  std::string next = copy.raw.nextCabinet, disk = copy.raw.nextDisk, folder = copy.cabinetPath;
  FDINOTIFICATION info = Notification(copy);
  info.psz1 = next.data();
  info.psz2 = disk.data();
  info.psz3 = folder.data();
  if (copy.notify(fdintCABINET_INFO, &info) == -1) return FDIERROR_USER_ABORT;

  mscabd_file* file = cabinets.first()->files;
  for (const RawFile& raw : copy.raw.files) {
    if (file == nullptr) return FDIERROR_CORRUPT_CABINET;
    error = CopyOneFile(copy, cabinets, raw, file);
    if (error != FDIERROR_NONE) return error;
    file = file->next;
  }
  // Joined cabinets share one file list, which goes on with the next cabinet's files.
  return file == nullptr || cabinets.appended() ? FDIERROR_NONE : FDIERROR_CORRUPT_CABINET;
}

}  // namespace

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread, PFNWRITE pfnwrite,
               PFNCLOSE pfnclose, PFNSEEK pfnseek, int /*cpuType*/, PERF perf) {
  if (perf == nullptr) return nullptr;
  SetError(perf, FDIERROR_NONE);
  if (!pfnalloc || !pfnfree || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek) {
    SetError(perf, FDIERROR_ALLOC_FAIL);
    return nullptr;
  }
  void* memory = pfnalloc(sizeof(Context));
  if (memory == nullptr) {
    SetError(perf, FDIERROR_ALLOC_FAIL);
    return nullptr;
  }
  auto* context = new (memory) Context{pfnalloc, pfnfree, pfnopen, pfnread, pfnwrite, pfnclose, pfnseek, perf,
                                       {},       nullptr, 0,       {},      0,        nullptr,  false};
  mspack_system& system = context->system;
  system.open = BridgeOpen;
  system.close = BridgeClose;
  system.read = BridgeRead;
  system.write = BridgeWrite;
  system.seek = BridgeSeek;
  system.tell = BridgeTell;
  system.message = BridgeMessage;
  system.alloc = BridgeAlloc;
  system.free = BridgeFree;
  system.copy = BridgeCopy;
  system.null_ptr = nullptr;
  return context;
}

BOOL FDIIsCabinet(HFDI hfdi, INT_PTR hf, PFDICABINETINFO pfdici) {
  if (hfdi == nullptr || pfdici == nullptr) return FALSE;
  auto* context = static_cast<Context*>(hfdi);
  LONG start = context->seek(hf, 0, SEEK_CUR);
  if (start == -1) {
    SetError(context->perf, FDIERROR_NOT_A_CABINET);
    return FALSE;
  }
  PieceReader exact(context, hf, start, start, nullptr, 0);
  HeaderReader reader(exact);
  RawCabinet cabinet;
  FDIERROR error = ReadHeader(reader, cabinet);
  if (error == FDIERROR_NONE && !reader.Settle()) error = FDIERROR_CORRUPT_CABINET;
  SetError(context->perf, error);
  if (error != FDIERROR_NONE) return FALSE;
  *pfdici = cabinet.info;
  return TRUE;
}

BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int /*flags*/, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT pfnfdid, void* pvUser) {
  if (hfdi == nullptr) return FALSE;
  auto* context = static_cast<Context*>(hfdi);
  // Encrypted cabinets are not supported; a caller that asks for decryption is refused.
  if (pfnfdid != nullptr || pfnfdin == nullptr || pszCabinet == nullptr) {
    SetError(context->perf, FDIERROR_USER_ABORT);
    return FALSE;
  }
  ActiveContext active(context);
  Copy copy{context, pfnfdin, pvUser, pszCabPath != nullptr ? pszCabPath : "", {}};
  FDIERROR error = RunCopy(copy, copy.cabinetPath + pszCabinet);
  SetError(context->perf, error);
  return error == FDIERROR_NONE ? TRUE : FALSE;
}

BOOL FDIDestroy(HFDI hfdi) {
  if (hfdi == nullptr) return FALSE;
  auto* context = static_cast<Context*>(hfdi);
  PFNFREE release = context->free;
  context->~Context();
  release(context);
  return TRUE;
}
