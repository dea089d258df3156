/*
 * Builds cabinets with libgcab behind the FCI calls. A context made by FCICreate holds the
 * caller's callbacks, its own copy of CCAB and pending folders. FCIAddFile reads each file whole
 * into memory through the open-info and read callbacks. FCIFlushCabinet turns the pending folders
 * into one image and writes it through the open, write and close callbacks. Two flags steer the
 * calls: folderClosed makes the next file start a folder, which fails while one is pending, and
 * needNextCabinet makes the next FCIAddFile ask for the next cabinet's description first.
 */
#include "platform/cab/fci.h"

#include <libgcab.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Size of each source read and of ReadSource's stack buffer; a read answering more than this
// counts as a failure.
constexpr UINT kReadChunk = 32768;

// A file read whole, with the date, time and attributes the open-info callback gave, kept until
// the cabinet is flushed.
struct PendingFile {
  std::string name;
  std::vector<unsigned char> data;
  WORD date = 0;
  WORD time = 0;
  WORD attribs = 0;
};

// size is the sum of its files' uncompressed sizes, compared with CCAB.cbFolderThresh in
// FCIAddFile.
struct PendingFolder {
  TCOMP compression = tcompTYPE_NONE;
  ULONG size = 0;
  std::vector<PendingFile> files;
};

// The state behind an HFCI, placed in memory from the caller's alloc callback and handed back to
// its free callback by FCIDestroy; cabinet is updated in place by the next-cabinet callback.
struct CompressContext {
  PERF perf;
  PFNFCIFILEPLACED placed;
  PFNFCIFREE free;
  PFNFCIOPEN open;
  PFNFCIREAD read;
  PFNFCIWRITE write;
  PFNFCICLOSE close;
  void* user;
  CCAB cabinet;
  bool needNextCabinet = false;  // a cabinet was flushed and the next one is not described yet
  bool folderClosed = true;      // the next file starts a new folder
  std::vector<PendingFolder> folders;
};

void SetError(PERF perf, FCIERROR code, int system = 0) {
  perf->erfOper = code;
  perf->erfType = system;
  perf->fError = code != FCIERR_NONE ? TRUE : FALSE;
}

BOOL Fail(CompressContext* context, FCIERROR code, int system = 0) {
  SetError(context->perf, code, system);
  return FALSE;
}

// Reads the whole source through the caller's callbacks.
FCIERROR ReadSource(CompressContext* context, char* source, PFNFCIGETOPENINFO openInfo, PendingFile& file,
                    int& system) {
  // The open-info callback both opens the source and fills the file's date, time and attributes;
  // -1 means it could not be opened.
  INT_PTR hf = openInfo(source, &file.date, &file.time, &file.attribs, &system, context->user);
  if (hf == -1) return FCIERR_OPEN_SRC;
  FCIERROR error = FCIERR_NONE;
  unsigned char chunk[kReadChunk];
  for (;;) {
    UINT done = context->read(hf, chunk, kReadChunk, &system, context->user);
    // A failed read answers (UINT)-1, which is beyond any chunk too.
    if (done > kReadChunk) {
      error = FCIERR_READ_SRC;
      break;
    }
    if (done == 0) break;
    // Keeps the total within 0x7FFFFFFF, which also keeps the LONG size later given to the
    // file-placed callback positive.
    if (file.data.size() + done > 0x7FFFFFFF) {
      error = FCIERR_CAB_FORMAT_LIMIT;
      break;
    }
    file.data.insert(file.data.end(), chunk, chunk + done);
  }
  // The handle is closed on every path; the close's error goes to its own variable, so the caller
  // sees the read's system error.
  int closeError = 0;
  context->close(hf, &closeError, context->user);
  return error;
}

// A DOS date and time as libgcab takes them; an impossible date becomes 1980-01-01.
GDateTime* DateTimeOf(WORD date, WORD time) {
  // DOS fields: year from 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4; hours in 11 to 15,
  // minutes in 5 to 10, halved seconds in 0 to 4. Time 27471 gives 13:26:30. A date word of 0 has
  // month 0, which GLib rejects with null, so the fallback applies.
  GDateTime* value = g_date_time_new_utc(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                                         (time >> 5) & 0x3F, (time & 0x1F) * 2);
  return value != nullptr ? value : g_date_time_new_utc(1980, 1, 1, 0, 0, 0);
}

// Builds the cabinet image of the pending folders with libgcab.
bool BuildCabinet(const CompressContext* context, std::vector<unsigned char>& image) {
  // built turns false at the first libgcab failure; later adds are skipped, but every object is
  // still released.
  GCabCabinet* cabinet = gcab_cabinet_new();
  bool built = true;
  for (const PendingFolder& pending : context->folders) {
    GCabFolder* folder = gcab_folder_new(pending.compression == tcompTYPE_MSZIP ? GCAB_COMPRESSION_MSZIP
                                                                                : GCAB_COMPRESSION_NONE);
    for (const PendingFile& pendingFile : pending.files) {
      // g_bytes_new copies the file's bytes; each local reference is dropped right after use.
      GBytes* bytes = g_bytes_new(pendingFile.data.data(), pendingFile.data.size());
      GCabFile* file = gcab_file_new_with_bytes(pendingFile.name.c_str(), bytes);
      g_bytes_unref(bytes);
      gcab_file_set_attributes(file, pendingFile.attribs);
      GDateTime* when = DateTimeOf(pendingFile.date, pendingFile.time);
      gcab_file_set_date_time(file, when);
      g_date_time_unref(when);
      built = built && gcab_folder_add_file(folder, file, FALSE, nullptr, nullptr);
      g_object_unref(file);
    }
    built = built && gcab_cabinet_add_folder(cabinet, folder, nullptr);
    g_object_unref(folder);
  }
  GOutputStream* stream = g_memory_output_stream_new_resizable();
  // The stream is closed before its data is read out.
  built = built && gcab_cabinet_write_simple(cabinet, stream, nullptr, nullptr, nullptr, nullptr) &&
          g_output_stream_close(stream, nullptr, nullptr);
  if (built) {
    auto* memory = G_MEMORY_OUTPUT_STREAM(stream);
    auto* data = static_cast<const unsigned char*>(g_memory_output_stream_get_data(memory));
    image.assign(data, data + g_memory_output_stream_get_data_size(memory));
  }
  g_object_unref(stream);
  g_object_unref(cabinet);
  // The set id and the cabinet's number in its set stand at offsets 32 and 34.
  if (built && image.size() >= 36) {
    // The caller's CCAB values overwrite what libgcab wrote there, little-endian: setID 0x1234
    // becomes bytes 0x34, 0x12.
    const CCAB& ccab = context->cabinet;
    image[32] = static_cast<unsigned char>(ccab.setID & 0xFF);
    image[33] = static_cast<unsigned char>(ccab.setID >> 8);
    image[34] = static_cast<unsigned char>(ccab.iCab & 0xFF);
    image[35] = static_cast<unsigned char>((ccab.iCab >> 8) & 0xFF);
  }
  return built;
}

FCIERROR WriteCabinet(CompressContext* context, const std::vector<unsigned char>& image, int& system) {
  // szCab is appended to szCabPath as they stand, so the path needs its trailing separator.
  std::string path = std::string(context->cabinet.szCabPath) + context->cabinet.szCab;
  INT_PTR hf = context->open(path.data(), _O_RDWR | _O_BINARY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE,
                             &system, context->user);
  if (hf == -1) return FCIERR_CAB_FILE;
  // The whole image goes in one write. A short count or a non-zero close gives FCIERR_CAB_FILE,
  // and system holds the last callback's error.
  UINT done = context->write(hf, const_cast<unsigned char*>(image.data()), static_cast<UINT>(image.size()),
                             &system, context->user);
  int closed = context->close(hf, &system, context->user);
  return done == image.size() && closed == 0 ? FCIERR_NONE : FCIERR_CAB_FILE;
}

bool AskNextCabinet(CompressContext* context, PFNFCIGETNEXTCABINET next, ULONG previousSize) {
  // The number is raised before the callback, so the callback sees the next cabinet's number; on
  // refusal or with no callback, needNextCabinet stays set.
  context->cabinet.iCab += 1;
  if (next == nullptr || !next(&context->cabinet, previousSize, context->user)) return false;
  context->needNextCabinet = false;
  return true;
}

}  // namespace

HFCI FCICreate(PERF perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf, PFNFCIOPEN pfnopen,
               PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose, PFNFCISEEK pfnseek,
               PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab, void* pv) {
  // Without perf there is nowhere to report, so null is answered silently.
  if (perf == nullptr) return nullptr;
  SetError(perf, FCIERR_NONE);
  // A missing callback or CCAB is reported as FCIERR_ALLOC_FAIL. The seek, delete and temp-file
  // callbacks are required but not kept.
  if (!pfnfcifp || !pfna || !pfnf || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek ||
      !pfndelete || !pfnfcigtf || pccab == nullptr) {
    SetError(perf, FCIERR_ALLOC_FAIL);
    return nullptr;
  }
  if (pccab->cbReserveCFHeader != 0 || pccab->cbReserveCFFolder != 0 || pccab->cbReserveCFData != 0) {
    SetError(perf, FCIERR_CAB_FORMAT_LIMIT);
    return nullptr;
  }
  void* memory = pfna(sizeof(CompressContext));
  if (memory == nullptr) {
    SetError(perf, FCIERR_ALLOC_FAIL);
    return nullptr;
  }
  // Fields follow CompressContext's order; *pccab is copied, so later changes to the caller's CCAB
  // do not reach the context.
  return new (memory) CompressContext{perf,     pfnfcifp, pfnf,   pfnopen, pfnread, pfnwrite,
                                      pfnclose, pv,       *pccab, false,   true,    {}};
}

BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, BOOL fExecute,
                PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi,
                TCOMP typeCompress) {
  if (hfci == nullptr) return FALSE;
  auto* context = static_cast<CompressContext*>(hfci);
  // Each call starts from a clear error, so perf tells only of this call.
  SetError(context->perf, FCIERR_NONE);
  if (pszSourceFile == nullptr || pszFileName == nullptr || pfnfcigoi == nullptr) {
    return Fail(context, FCIERR_OPEN_SRC);
  }
  // Only the type bits count; any type but none and MSZIP is refused.
  TCOMP compression = typeCompress & tcompMASK_TYPE;
  if (compression != tcompTYPE_NONE && compression != tcompTYPE_MSZIP)
    return Fail(context, FCIERR_BAD_COMPR_TYPE);
  std::size_t nameLength = std::strlen(pszFileName);
  if (nameLength == 0 || nameLength >= CB_MAX_FILENAME) return Fail(context, FCIERR_CAB_FORMAT_LIMIT);
  // After a flush, the next cabinet's description is asked for here, with 0 as the previous size.
  if (context->needNextCabinet && !AskNextCabinet(context, pfnfcignc, 0))
    return Fail(context, FCIERR_USER_ABORT);

  PendingFile file;
  file.name = pszFileName;
  int system = 0;
  FCIERROR error = ReadSource(context, pszSourceFile, pfnfcigoi, file, system);
  if (error != FCIERR_NONE) return Fail(context, error, system);
  if (fExecute) file.attribs |= _A_EXEC;
  ULONG size = static_cast<ULONG>(file.data.size());
  // The status callback gets the file's size twice; -1 aborts, and the data read is dropped.
  if (pfnfcis != nullptr && pfnfcis(statusFile, size, size, context->user) == -1) {
    return Fail(context, FCIERR_USER_ABORT);
  }

  ULONG threshold = context->cabinet.cbFolderThresh;
  // folders.back() is reached only while folderClosed is false, which is set only after a push.
  // With threshold 1000, a folder at 800 and a 300-byte file make 1100, so a new folder is wanted.
  bool newFolder = context->folderClosed || context->folders.back().compression != compression ||
                   (threshold != 0 && context->folders.back().size + size > threshold &&
                    !context->folders.back().files.empty());
  if (newFolder) {
    // A second folder in one cabinet fails and leaves the pending folder as it was; flushing the
    // cabinet clears the way.
    if (!context->folders.empty()) return Fail(context, FCIERR_CAB_FORMAT_LIMIT);
    context->folders.push_back(PendingFolder{compression, 0, {}});
    context->folderClosed = false;
  }
  PendingFolder& folder = context->folders.back();
  if (folder.files.size() >= 0xFFFF) return Fail(context, FCIERR_CAB_FORMAT_LIMIT);
  folder.size += size;
  folder.files.push_back(std::move(file));
  return TRUE;
}

BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET /*pfnfcignc*/, PFNFCISTATUS pfnfcis) {
  if (hfci == nullptr) return FALSE;
  auto* context = static_cast<CompressContext*>(hfci);
  SetError(context->perf, FCIERR_NONE);
  // Only an open folder is reported, with its uncompressed size twice.
  if (!context->folderClosed && pfnfcis != nullptr &&
      pfnfcis(statusFolder, context->folders.back().size, context->folders.back().size, context->user) ==
          -1) {
    return Fail(context, FCIERR_USER_ABORT);
  }
  // After this, the next FCIAddFile fails unless the cabinet is flushed first.
  context->folderClosed = true;
  return TRUE;
}

BOOL FCIFlushCabinet(HFCI hfci, BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis) {
  if (hfci == nullptr) return FALSE;
  auto* context = static_cast<CompressContext*>(hfci);
  SetError(context->perf, FCIERR_NONE);
  std::vector<unsigned char> image;
  if (!BuildCabinet(context, image)) return Fail(context, FCIERR_MCI_FAIL);
  // Cabinets are not split, so an image above cb fails with nothing written and the pending files
  // kept.
  if (context->cabinet.cb != 0 && image.size() > context->cabinet.cb)
    return Fail(context, FCIERR_CAB_FORMAT_LIMIT);
  auto size = static_cast<ULONG>(image.size());
  if (pfnfcis != nullptr && pfnfcis(statusCabinet, size, size, context->user) == -1) {
    return Fail(context, FCIERR_USER_ABORT);
  }
  int system = 0;
  FCIERROR error = WriteCabinet(context, image, system);
  if (error != FCIERR_NONE) return Fail(context, error, system);
  for (PendingFolder& folder : context->folders) {
    for (PendingFile& file : folder.files) {
      // Every file lies whole in this cabinet, so continuation is always FALSE.
      if (context->placed(&context->cabinet, file.name.data(), static_cast<LONG>(file.data.size()), FALSE,
                          context->user) == -1) {
        return Fail(context, FCIERR_USER_ABORT);
      }
    }
  }
  // Cleared only once every file was placed; an earlier failure keeps the pending files.
  context->folders.clear();
  context->folderClosed = true;
  context->needNextCabinet = true;
  // The size of the image just written is passed as the previous cabinet's size.
  if (fGetNextCab && !AskNextCabinet(context, pfnfcignc, size)) return Fail(context, FCIERR_USER_ABORT);
  return TRUE;
}

BOOL FCIDestroy(HFCI hfci) {
  if (hfci == nullptr) return FALSE;
  auto* context = static_cast<CompressContext*>(hfci);
  // free is read before the destructor runs, since the context holds it; files not yet flushed are
  // discarded.
  PFNFCIFREE release = context->free;
  context->~CompressContext();
  release(context);
  return TRUE;
}
