/*
 * Byte streams on three levels: TStream turns the virtual Read, Write and Seek into checked
 * transfers, a size and copying; THandleStream maps them onto Win32 file calls on a handle;
 * TFileStream opens that handle from a name and mode and closes it; TMemoryStream keeps its bytes
 * in a vector with a 64-bit position. The memory stream's Load and Save methods reach files
 * through TFileStream. Every resize or reserve of its vector goes through ChangeStreamMemory, so
 * running out of memory raises EStreamError.
 */
#include "platform/classlib/streams.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/base/errors.h"
#include "platform/classlib/exceptions.h"
#include "platform/fs/files.h"

std::int64_t TStream::Size() {
  // Finds the size by seeking to the end, so the current position is read first and restored
  // afterwards; the three seeks must run in this order.
  const std::int64_t position = Seek(0, soCurrent);
  const std::int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

// The base stream cannot be resized, so a stream that does not override this ignores the request.
void TStream::SetSize(std::int64_t /*newSize*/) {}

void TStream::ReadBuffer(void* buffer, std::int32_t count) {
  // A zero count returns at once without calling Read; any shorter transfer raises.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(std::string(SReadError));
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(std::string(SWriteError));
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A zero count means the whole source: it is rewound and its full size becomes the count.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const std::int64_t total = count;
  // The buffer holds at most one chunk of 0xF000 bytes, or only count bytes when that is smaller.
  // For a count of 100000 the loop moves 61440 bytes, then 38560.
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 0xF000)));
  while (count > 0) {
    const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(count, 0xF000));
    source.ReadBuffer(buffer.data(), chunk);
    WriteBuffer(buffer.data(), chunk);
    count -= chunk;
  }
  return total;
}

// ---- THandleStream ----

std::int32_t THandleStream::Read(void* buffer, std::int32_t count) {
  DWORD done = 0;
  // A non-positive count skips the system call; a failed call and an end of file both answer 0.
  if (count <= 0 || !ReadFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<std::int32_t>(done);
}

std::int32_t THandleStream::Write(const void* buffer, std::int32_t count) {
  DWORD done = 0;
  if (count <= 0 || !WriteFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<std::int32_t>(done);
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  LONG high = static_cast<LONG>(offset >> 32);
  // SetFilePointer takes the offset as a low and a high 32-bit half and writes the new high half
  // back; the TSeekOrigin values 0 to 2 match FILE_BEGIN, FILE_CURRENT and FILE_END. An offset of
  // 0x100000010 goes in as high 1, low 0x10.
  const DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, origin);
  // The all-ones low half can be a real position, so it counts as a failure only when the last
  // error is set.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
  return (static_cast<std::int64_t>(high) << 32) | low;
}

std::int64_t THandleStream::Size() {
  DWORD high = 0;
  const DWORD low = GetFileSize(handle_, &high);
  // As with Seek, INVALID_FILE_SIZE is a failure only when the last error says so.
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
  return (static_cast<std::int64_t>(high) << 32) | low;
}

void THandleStream::SetSize(std::int64_t newSize) {
  // SetEndOfFile cuts or extends the file at the current position, so the position is moved to
  // newSize first and stays there.
  Seek(newSize, soBeginning);
  Win32Check(SetEndOfFile(handle_));
}

// ---- TFileStream ----

bool FileModeToAccess(WORD mode, DWORD& access, DWORD& shareMode) {
  static constexpr std::array<DWORD, 3> kAccess = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr std::array<DWORD, 5> kShare = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE};
  // Example: fmOpenRead | fmShareDenyWrite is 0x20, giving access index 0 (GENERIC_READ) and share
  // index 2 (FILE_SHARE_READ), so other openers may read but not write.
  const unsigned accessIndex = mode & 0x3;
  const unsigned shareIndex = (mode & 0xF0) >> 4;
  // Access 3, a share index of 5 or more, or any bit outside 0xF3 rejects the mode; fmCreate,
  // 0xFFFF, is among these and goes to FileCreate instead.
  if (accessIndex >= kAccess.size() || shareIndex >= kShare.size() || (mode & ~0xF3) != 0) return false;
  access = kAccess[accessIndex];
  shareMode = kShare[shareIndex];
  return true;
}

HANDLE FileCreate(const std::string& fileName) {
  // CREATE_ALWAYS makes a new file or empties an existing one, opened for reading and writing with
  // no sharing.
  return CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, 0);
}

HANDLE FileOpen(const std::string& fileName, WORD mode) {
  DWORD access = 0, shareMode = 0;
  if (!FileModeToAccess(mode, access, shareMode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(fileName.c_str(), access, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
}

std::string ExpandFileName(const std::string& fileName) {
  // GetFullPathNameA answers the length copied on success, the size needed including its
  // terminator when the buffer is too short, and 0 on failure.
  std::string buffer(MAX_PATH, '\0');
  DWORD length =
      GetFullPathNameA(fileName.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  // A path of 300 characters first answers 301; the buffer grows to 301, the second call answers
  // 300 and the result is cut to that. A failure answers 0 and gives an empty string.
  if (length >= buffer.size()) {
    buffer.assign(length, '\0');
    length = GetFullPathNameA(fileName.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  }
  buffer.resize(length < buffer.size() ? length : 0);
  return buffer;
}

TFileStream::TFileStream(const std::string& fileName, WORD mode)
    : THandleStream(mode == fmCreate ? FileCreate(fileName) : FileOpen(fileName, mode)) {
  if (handle_ != INVALID_HANDLE_VALUE) return;
  // The error code is taken at once, before ExpandFileName makes further system calls.
  const std::string reason = SysErrorMessage(GetLastError());
  if (mode == fmCreate) throw EFCreateError(SFCreateErrorEx, {ExpandFileName(fileName), reason});
  throw EFOpenError(SFOpenErrorEx, {ExpandFileName(fileName), reason});
}

TFileStream::~TFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// ---- TMemoryStream ----

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  std::int64_t end = 0;
  // A negative position, a non-positive count, or a position plus count beyond the 64-bit range
  // writes nothing and answers 0.
  if (position_ < 0 || count <= 0 || __builtin_add_overflow(position_, count, &end)) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  if (position_ == Size()) {
    // Appending, as a writer does: the bytes go in without zero-filling their place first.
    ChangeStreamMemory([&] { data_.insert(data_.end(), bytes, bytes + count); });
  } else {
    // Writing inside or past the end: growing with SetSize zero-fills any gap. With 10 bytes and
    // the position at 15, writing 4 grows the memory to 19, zeroes bytes 10 to 14 and copies into
    // 15 to 18.
    if (end > Size()) SetSize(end);
    std::memcpy(data_.data() + position_, bytes, static_cast<std::size_t>(count));
  }
  position_ = end;
  return count;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  const std::int64_t oldPosition = position_;
  // A negative size empties the memory; growth zero-fills the new bytes.
  ChangeStreamMemory([&] { data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(newSize, 0))); });
  // A position beyond the new end is pulled back to it: at 50, SetSize(20) leaves it at 20. A
  // position within the new size is kept.
  if (oldPosition > newSize) Seek(0, soEnd);
}

void TMemoryStream::SetCapacity(std::int64_t capacity) {
  // Only reserves: size and position stay, and a capacity below the current one changes nothing.
  ChangeStreamMemory([&] { data_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 0))); });
}

void TMemoryStream::Clear() {
  data_.clear();
  // Asks the vector to give its memory back, not just to forget the bytes.
  data_.shrink_to_fit();
  position_ = 0;
}

void TMemoryStream::ExchangeMemory(std::vector<std::uint8_t>& memory) {
  data_.swap(memory);
  position_ = Size();
}

bool TMemoryStream::AppendFrom(TStream& source, std::int32_t count) {
  const std::int64_t oldSize = Size();
  // The memory grows first so that Read can copy straight into it; a negative count grows nothing,
  // reads nothing and answers true.
  SetSize(oldSize + std::max(count, 0));
  if (count > 0 && source.Read(data_.data() + oldSize, count) != count) {
    // A short read cuts the memory back to its old size.
    SetSize(oldSize);
    return false;
  }
  position_ = Size();
  return true;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  // The source is rewound because the whole stream is loaded, not just what lies after its
  // position.
  stream.SetPosition(0);
  const std::int64_t count = stream.Size();
  SetSize(count);
  for (std::int64_t done = 0; done < count;) {
    // ReadBuffer takes a 32-bit count, so larger contents are read in pieces of at most INT32_MAX
    // bytes.
    const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(count - done, INT32_MAX));
    stream.ReadBuffer(data_.data() + done, chunk);
    done += chunk;
  }
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  // Opens for reading while letting others read but not write.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TMemoryStream::SaveToStream(TStream& stream) {
  // Writes every byte from the start whatever the position, in pieces of at most INT32_MAX bytes
  // to suit WriteBuffer's 32-bit count.
  for (std::size_t done = 0; done < data_.size();) {
    const auto chunk = static_cast<std::int32_t>(std::min<std::size_t>(data_.size() - done, INT32_MAX));
    stream.WriteBuffer(data_.data() + done, chunk);
    done += static_cast<std::size_t>(chunk);
  }
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  // fmCreate creates the file or empties an existing one.
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}
