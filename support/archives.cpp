/*
 * Opens archives through a facade, TArchive, that picks a handler from the file extension through
 * a registry of archive types. The registry registers only cabinets. Each handler's InitialCheck
 * opens the file once and keeps it marked Initialised; while extracting, it holds the open handle.
 * The cabinet handler sends members to a folder or to a stream. TargetFilter rewrites each
 * member's target through wantedName_ and targetName_, and the extract methods set those two
 * fields just before the reader runs. The facade records every failure as text in LastError.
 */
#include "support/archives.h"

#include "platform/base/errors.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/fs/entries.h"
#include "platform/fs/files.h"
#include "support/files_folders.h"

namespace {

// Compares names case-insensitively, using the ANSI upper-case form of each.
bool SameName(const std::string& a, const std::string& b) {
  return platform::AnsiUpperCase(a) == platform::AnsiUpperCase(b);
}

// The extension with its dot, after the last separator; empty when there is none.
std::string ExtensionOf(const std::string& fileName) {
  // Example: "a.cab" gives ".cab". "dir.x\\file" gives an empty string, because the last match is
  // the separator.
  std::size_t dot = fileName.find_last_of(".\\/");
  return dot != std::string::npos && fileName[dot] == '.' ? fileName.substr(dot) : std::string();
}

// Lines end at CR, LF or CR LF; each comes back ending in CR LF.
std::string JoinLines(const std::vector<std::uint8_t>& bytes) {
  // Example: bytes "a\rb\r\nc" give "a\r\nb\r\nc\r\n". A trailing line break adds no empty line,
  // and empty input gives an empty string.
  std::string text;
  std::size_t start = 0, at = 0;
  while (at < bytes.size()) {
    if (bytes[at] == '\r' || bytes[at] == '\n') {
      text.append(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at));
      text += "\r\n";
      if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
      start = ++at;
    } else {
      ++at;
    }
  }
  if (start < bytes.size()) {
    text.append(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    text += "\r\n";
  }
  return text;
}

// Closes what InitialCheck kept open, when it did.
void CloseOpened(HANDLE opened) {
  if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
}

// Withdraws a published stream on every path.
class Publication {
 public:
  // Publishes the stream under a name for as long as this object lives; the destructor withdraws
  // it.
  explicit Publication(TStream& stream) : name_(StreamMan().Publish(&stream)) {}
  ~Publication() { StreamMan().Withdraw(name_); }
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace

// Example: function "F" and message "m" give the prefix, ": \r\n", then "Function \"F\" - m". With
// both empty, only the prefix is returned.
std::string ArchiveInternalError(const std::string& function, const std::string& message) {
  std::string text = "Internal error in module \"ArchivesClass\"";
  if (!function.empty() || !message.empty()) text += ": \r\n";
  if (!function.empty()) {
    text += "Function \"" + function + "\"";
    if (!message.empty()) text += " - ";
  }
  return text + message;
}

// ---- archive frame ----

bool tArchiveFrame::Init(HANDLE /*file*/) {
  FileList.clear();
  return true;
}

// Closes straight away any handle that a fresh initialisation kept open.
bool tArchiveFrame::InitialCheck() {
  HANDLE opened;
  const bool checked = InitialCheck(opened);
  CloseOpened(opened);
  return checked;
}

// When the archive is already initialised, returns true and leaves `opened` invalid, so the caller
// works without a handle. On a fresh success, the handle is handed out in `opened`; on failure,
// the scope guard closes it.
bool tArchiveFrame::InitialCheck(HANDLE& opened) {
  opened = INVALID_HANDLE_VALUE;
  if (Initialised) return true;
  const std::string& fileName = Owner->FileName();
  HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) {
    // The error code is read before IsExistingFile runs, since that call could change it.
    const DWORD error = GetLastError();
    Owner->LastError = IsExistingFile(fileName)
                           ? Format("Cannot open file %d \"%s\"!", {std::to_string(error), fileName})
                           : Format("File \"%s\" does not exist!", {fileName});
    return false;
  }
  const platform::ScopeExit closeUnlessKept([file, &opened] {
    if (opened != file) CloseHandle(file);
  });
  Initialised = Init(file);
  if (Initialised) {
    opened = file;
  } else {
    Owner->LastError = Format("Cannot initialize archive \"%s\"!", {fileName});
  }
  return Initialised;
}

// The base type only checks initialisation and produces no files.
bool tArchiveFrame::GetFileList(std::vector<std::string>& /*list*/) { return InitialCheck(); }

bool tArchiveFrame::ExtractToDir(const std::string& /*dir*/, const std::string& /*fileName*/) {
  return InitialCheck();
}

bool tArchiveFrame::ExtractFileToStream(const std::string& /*name*/, TStream& /*stream*/) {
  return InitialCheck();
}

// ---- cabinet archives ----

std::unique_ptr<tArchiveFrame> tCABArchive::Create(TArchive* owner) {
  auto archive = std::make_unique<tCABArchive>(owner);
  // The reader holds a raw pointer to the archive that owns it, so the callback cannot outlive its
  // target.
  archive->reader_.OnCopyFile = [raw = archive.get()](const std::string& name, std::string& target) {
    raw->TargetFilter(name, target);
  };
  return archive;
}

// The cabinet check and the member list both reuse the handle that InitialCheck opened. A partial
// list is dropped so that GetFileList reads it again in full.
bool tCABArchive::Init(HANDLE file) {
  if (!tArchiveFrame::Init(file)) return false;
  FDICABINETINFO info{};
  if (!reader_.IsCabinet(file, info)) return false;
  // The list is read while the file is open anyway; a list that does not read is read
  // again, and its failure raised, when it is asked for.
  const std::string failure = reader_.ReadFileEntries(
      file, [this](void*, const std::string& name, const TCabFileEntry&, bool&) { FileList.push_back(name); },
      nullptr);
  if (!failure.empty()) FileList.clear();
  return true;
}

bool tCABArchive::GetFileList(std::vector<std::string>& list) {
  if (!InitialCheck()) return false;
  bool listed = true;
  // An empty list is read again from the file name on every call, including for a cabinet that has
  // no members.
  if (FileList.empty()) {
    listed = reader_.EnumerateFiles(
        Owner->FileName(),
        [this](void*, const std::string& name, const TCabFileEntry&, bool&) { FileList.push_back(name); },
        nullptr);
  }
  list = FileList;
  return listed;
}

// Members already in the folder are deleted first. An empty fileName clears wantedName_, so
// TargetFilter leaves every target as the reader chose it. The result is true once initialisation
// succeeds.
bool tCABArchive::ExtractToDir(const std::string& dir, const std::string& fileName) {
  HANDLE opened;
  if (!InitialCheck(opened)) return false;
  const platform::ScopeExit close([opened] { CloseOpened(opened); });
  std::vector<std::string> members;
  // GetFileList uses the kept list or reads it by name, and does not touch `opened`.
  GetFileList(members);
  for (const std::string& member : members) {
    // Only what this extraction writes is removed, and never outside the folder.
    if ((!fileName.empty() && !SameName(member, fileName)) || CabNameLeavesFolder(member)) continue;
    // A name that is no file (missing, a folder) is left as it is.
    DeleteFileA(CabJoinPath(dir, member).c_str());
  }
  wantedName_ = fileName;
  targetName_.clear();
  reader_.ExtractFiles(Owner->FileName(), dir, false, opened);
  return true;
}

// `close` is declared before `published`, so the stream is withdrawn before the handle closes. The
// inner scope clears targetName_ as soon as the reader returns, even if it throws.
bool tCABArchive::ExtractFileToStream(const std::string& name, TStream& stream) {
  HANDLE opened;
  if (!InitialCheck(opened)) return false;
  const platform::ScopeExit close([opened] { CloseOpened(opened); });
  Publication published(stream);
  targetName_ = published.name();
  wantedName_ = name;
  {
    const platform::ScopeExit forgetTarget([this] { targetName_.clear(); });
    reader_.ExtractFiles(Owner->FileName(), "", false, opened);
  }
  return true;
}

// With no wanted name, targets are left alone. Non-matching members get an empty target. The
// matching member is redirected to the published stream when one is set.
void tCABArchive::TargetFilter(const std::string& name, std::string& target) {
  if (wantedName_.empty()) return;
  if (!SameName(name, wantedName_)) {
    target.clear();
  } else if (!targetName_.empty()) {
    target = targetName_;
  }
}

// ---- registry ----

TArchiveManager& ArchiveManager() {
  // Built once, on first use.
  static TArchiveManager manager = [] {
    TArchiveManager made;
    made.Register(kArchiveTypeCab, tCABArchive::Create, "CAB", "");
    return made;
  }();
  return manager;
}

// Types that need a library file are recorded as unavailable.
void TArchiveManager::Register(std::int32_t typeId, TArchiveFrameClass create, const std::string& name,
                               const std::string& libraryFile) {
  // A library file would have to lie beside the program; the only type needs none.
  bool available = libraryFile.empty();
  records_.push_back(Record{typeId, name, libraryFile, available, create});
}

// A linear search that returns the first record with the type, or -1 when there is none.
int TArchiveManager::IndexOf(std::int32_t typeId) const {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].typeId == typeId) return static_cast<int>(i);
  }
  return -1;
}

bool TArchiveManager::IsAvailable(std::int32_t typeId) const {
  int index = IndexOf(typeId);
  return index >= 0 && Item(index).available;
}

std::string TArchiveManager::Name(std::int32_t typeId) const {
  int index = IndexOf(typeId);
  return index >= 0 ? Item(index).name : std::string();
}

std::string TArchiveManager::LibraryFile(std::int32_t typeId) const {
  int index = IndexOf(typeId);
  return index >= 0 ? Item(index).libraryFile : std::string();
}

std::unique_ptr<tArchiveFrame> TArchiveManager::CreateInstance(std::int32_t typeId, TArchive* owner) const {
  int index = IndexOf(typeId);
  return index >= 0 ? Item(index).create(owner) : nullptr;
}

// ---- facade ----

TArchive::TArchive(const std::string& fileName) { SetFileName(fileName); }

bool TArchive::Fail(const std::string& function, const std::string& message) {
  LastError = ArchiveInternalError(function, message);
  return false;
}

// An unchanged name returns early and keeps Initialised. Example: "x.cab" gives ".CAB", which
// matches "." plus the upper-cased registered name "CAB". An extension with no match leaves the
// current type and handler as they are. Any change of name marks the handler uninitialised, so the
// next call reopens the file.
void TArchive::SetFileName(const std::string& fileName) {
  if (fileName == fileName_) return;
  fileName_ = fileName;
  if (!fileName_.empty()) {
    std::string extension = platform::AnsiUpperCase(ExtensionOf(fileName_));
    const TArchiveManager& manager = ArchiveManager();
    std::int32_t type = 0;
    for (int i = 0; i < manager.Count() && type == 0; ++i) {
      if (extension == "." + platform::AnsiUpperCase(manager.Item(i).name)) type = manager.Item(i).typeId;
    }
    if (manager.IsAvailable(type)) SetArchiveType(type);
  }
  if (instance_) instance_->Initialised = false;
}

// The old handler is dropped before the availability check, so an unavailable type leaves no
// handler at all.
void TArchive::SetArchiveType(std::int32_t type) {
  if (type == archiveType_) return;
  archiveType_ = type;
  instance_.reset();
  if (!ArchiveManager().IsAvailable(type)) {
    Fail("SetArchiveType", "required ArchiveType is not available!");
    return;
  }
  instance_ = ArchiveManager().CreateInstance(type, this);
  if (!instance_) Fail("SetArchiveType", "Create Instance of archive error!");
}

bool TArchive::ArchiveIsAvailable(std::int32_t type) {
  LastError.clear();
  if (!ArchiveManager().IsRegistered(type))
    return Fail("ArchiveIsAvailable", "unknown value in parameter AArchiveType!");
  return ArchiveManager().IsAvailable(type);
}

// `which` 0 selects the type's name; any other value selects its library file.
bool TArchive::ArchiveTypeName(std::int32_t type, int which, std::string& out) {
  LastError.clear();
  if (!ArchiveManager().IsRegistered(type))
    return Fail("ArchiveTypeName", "unknown value in parameter AArchiveType!");
  out = which == 0 ? ArchiveManager().Name(type) : ArchiveManager().LibraryFile(type);
  return true;
}

bool TArchive::DecompressToDir(const std::string& targetDir, const std::string& fileName,
                               bool /*giveAccess*/) {
  LastError.clear();
  if (targetDir.empty()) return Fail("DecompressToDir", "parameter TargetDit (string) is empty!");
  if (!instance_) return Fail("DecompressToDir", "Archives Class is not initialized to specific type!");
  std::string dir = targetDir;
  // Example: "C:\\out" becomes "C:\\out\\", so member names can be appended to it directly.
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  // Extracted files are never opened to other users on this system, so there is no
  // access to give.
  try {
    return instance_->ExtractToDir(dir, fileName);
  } catch (const std::exception& error) {
    LastError = error.what();
    return false;
  }
}

bool TArchive::DecompressToStream(const std::string& fileName, TStream* stream) {
  LastError.clear();
  if (fileName.empty()) return Fail("DecompressToStream", "parameter FlName (string) is empty!");
  if (stream == nullptr) return Fail("DecompressToStream", "parameter ResStream (tStream) is nil!");
  if (!instance_) return Fail("DecompressToStream", "Archives Class is not initialized to specific type!");
  try {
    if (!instance_->ExtractFileToStream(fileName, *stream)) return false;
    // Rewinds the stream so the caller reads it from the start.
    stream->SetPosition(0);
    return true;
  } catch (const std::exception& error) {
    LastError = error.what();
    return false;
  }
}

bool TArchive::DecompressToString(const std::string& fileName, std::string& text) {
  text.clear();
  TMemoryStream stream;
  if (!DecompressToStream(fileName, &stream)) return false;
  // The extracted bytes are read through JoinLines, so every line ends in CR LF.
  text = JoinLines(stream.Memory());
  return true;
}
