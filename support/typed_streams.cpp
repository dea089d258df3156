/*
 * Typed writers and readers over a stream, and file writers and readers that open a Windows handle
 * for them. A writer turns each value into little-endian bytes in a small array and passes them to
 * the virtual WriteBuffer, which a memory writer overrides to write straight into its own memory
 * stream. A reader's typed reads wrap the reader in a SlotBytes so that the shared templates of
 * typed_streams_detail call back through its virtual ReadBuffer and ReadInteger. A file object
 * opens its handle with retries, hands it to a THandleStream kept in file_, and points stream_ at
 * that; Close undoes all three. Every call into a stream runs inside Guarded, so a stream error
 * comes back as false.
 */
#include "support/typed_streams.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/fs/files.h"
#include "support/files_folders.h"
#include "support/locks.h"

namespace {

// RetryTime is divided by this step to give the number of retried opens.
constexpr DWORD kRetryStepMs = 100;

// Runs one stream operation; any error the stream raises becomes false.
template <typename Operation>
bool Guarded(Operation operation) {
  // Only std::exception and the types derived from it are caught; any other thrown type still
  // reaches the caller.
  try {
    return operation();
  } catch (const std::exception&) {
    return false;
  }
}

// On a little-endian machine the bytes are the value's own: one copy, no byte loop.
template <typename T>
void PutLittleEndian(T value, std::uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &value, sizeof(T));
  } else {
    // Byte i takes bits 8i to 8i+7, so 0x11223344 is stored as 44 33 22 11.
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// A reader's own slots as the source of the typed reads.
class SlotBytes {
 public:
  explicit SlotBytes(TStreamReader& reader) : reader_(reader) {}
  bool ReadBuffer(void* buffer, std::int32_t count) { return reader_.ReadBuffer(buffer, count); }
  bool ReadInteger(std::int32_t& i) { return reader_.ReadInteger(i); }
  // Count (> 0) bytes into Text; false, reading nothing, when fewer remain.
  bool ReadText(std::string& text, std::int32_t count) {
    // The length is checked before assign, so a damaged length such as 0x7FFFFFFF never allocates
    // memory when only a few bytes remain.
    if (count > reader_.Remaining()) return false;
    text.assign(static_cast<std::size_t>(count), '\0');
    return ReadBuffer(text.data(), count);
  }

 private:
  TStreamReader& reader_;
};

// These three errors count as the file being held by someone else; any other error stops the
// retries.
bool IsLockedError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A file that stays locked is tried again every 100 ms for about retryTime ms, then
// once more; any other failure ends the tries at once (plus that last one).
HANDLE OpenWithRetry(const std::string& fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                     DWORD disposition, std::uint32_t retryTime, bool followLinks) {
  // Without following links, the reparse-point flag makes CreateFileA open the link itself rather
  // than its target.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = INVALID_HANDLE_VALUE;
  // With the default RetryTime of 800 this makes at most 8 tries 100 ms apart, then the final try
  // below; a RetryTime under 100 leaves only that final try.
  for (std::uint32_t attempt = 0; attempt < retryTime / kRetryStepMs; ++attempt) {
    handle = CreateFileA(fileName.c_str(), access, share, security, disposition, flags, 0);
    if (handle != INVALID_HANDLE_VALUE || !IsLockedError(GetLastError())) break;
    Sleep(kRetryStepMs);
  }
  if (handle == INVALID_HANDLE_VALUE)
    handle = CreateFileA(fileName.c_str(), access, share, security, disposition, flags, 0);
  return handle;
}

// A file object's stream: attached after a successful open, released (closing the
// file) by Close.
void AttachFile(HANDLE handle, TStream*& stream, std::unique_ptr<THandleStream>& file, HANDLE& field) {
  field = handle;
  file = std::make_unique<THandleStream>(handle);
  stream = file.get();
}

void ReleaseFile(TStream*& stream, std::unique_ptr<THandleStream>& file, HANDLE& field) {
  // A null stream_ means nothing is open, so a second Close, or the destructor after Close, does
  // nothing.
  if (!stream) return;
  stream = nullptr;
  // The stream object is destroyed before the handle it wraps is closed.
  file.reset();
  CloseHandle(field);
  field = INVALID_HANDLE_VALUE;
}

}  // namespace

std::int32_t TStreamBase::GetSize() const {
  if (!stream_) return -1;
  std::int64_t size = 0;
  if (!Guarded([&] { return size = stream_->Size(), true; })) return -1;
  // Only the low 32 bits are kept: a size of 4 GiB plus 5 bytes comes out as 5.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
}

bool TStreamWriter::WriteBuffer(const void* buffer, std::int32_t count) {
  if (!stream_ || count < 0) return false;
  // If the stream takes fewer bytes than asked, as on a full disk, the answer is false.
  return Guarded([&] { return stream_->Write(buffer, count) == count; });
}

bool TStreamWriter::WriteRawString(std::string_view s) {
  return WriteBuffer(s.data(), static_cast<std::int32_t>(s.size()));
}

bool TStreamWriter::WriteLine(std::string_view s) { return WriteRawString(s) && WriteRawString("\r\n"); }

bool TStreamWriter::WriteString(std::string_view s) {
  // For example, "abc" is written as 03 00 00 00 61 62 63. An empty s writes length 0, and
  // ReadString answers that with false.
  return WriteInteger(static_cast<std::int32_t>(s.size())) && WriteRawString(s);
}

bool TStreamWriter::WriteInteger(std::int32_t i) {
  std::uint8_t bytes[4];
  // The cast to unsigned turns a negative value into its bit pattern: -1 is written as FF FF FF
  // FF.
  PutLittleEndian(static_cast<std::uint32_t>(i), bytes);
  return WriteBuffer(bytes, 4);
}

// Written as 0 or 1; ReadBoolean takes any non-zero byte as true.
bool TStreamWriter::WriteBoolean(bool b) { return WriteByte(b ? 1 : 0); }

bool TStreamWriter::WriteDouble(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  std::uint8_t bytes[8];
  PutLittleEndian(bits, bytes);
  return WriteBuffer(bytes, 8);
}

bool TStreamWriter::WriteByte(std::uint8_t b) { return WriteBuffer(&b, 1); }

bool TStreamWriter::WriteWord(std::uint16_t w) {
  std::uint8_t bytes[2];
  PutLittleEndian(w, bytes);
  return WriteBuffer(bytes, 2);
}

bool TStreamWriter::CopyFromStream(TStream& source) {
  if (!stream_) return false;
  // The answer is true only when the number of bytes copied equals the source's size.
  return Guarded([&] { return stream_->CopyFrom(source, 0) == source.Size(); });
}

bool TStreamWriter::WriteStream(TStream& source) {
  if (!stream_) return false;
  // A memory stream's bytes go as they are, without a copy.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
    // The source is left at its end, as reading it whole would leave it.
    memory->SetPosition(memory->Size());  // where reading it whole would leave it
    return WriteBuffer(memory->Memory().data(), static_cast<std::int32_t>(memory->Memory().size()));
  }
  std::vector<std::uint8_t> buffer;
  bool read = Guarded([&] {
    // A read that ends short raises, and Guarded turns that into false before anything is written.
    source.SetPosition(0);
    buffer.resize(static_cast<std::size_t>(source.Size()));
    source.ReadBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    return true;
  });
  return read && WriteBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
}

std::int64_t TStreamReader::Remaining() const {
  if (!stream_) return 0;
  std::int64_t remaining = 0;
  // A position past the end would give a negative count; it is clamped to 0.
  Guarded([&] { return remaining = stream_->Size() - stream_->Position(), true; });
  return remaining < 0 ? 0 : remaining;
}

bool TStreamReader::ReadBuffer(void* buffer, std::int32_t count) {
  if (!stream_ || count < 0) return false;
  return Guarded([&] { return stream_->Read(buffer, count) == count; });
}

bool TStreamReader::ReadRawString(std::string& s) {
  // The count is the size of the whole stream while the read starts at the current position, so
  // true needs the position to be at 0.
  std::int32_t size = GetSize();
  if (size < 0) return false;
  s.assign(static_cast<std::size_t>(size), '\0');
  std::int32_t read = 0;
  bool ok = Guarded([&] { return read = stream_->Read(s.data(), size), true; });
  // After a raise s is emptied; after a short read s keeps the bytes that did arrive, and the
  // answer is false.
  s.resize(static_cast<std::size_t>(ok ? read : 0));
  return ok && read == size;
}

bool TStreamReader::ReadLine(std::string& s) {
  s.clear();
  return ReadRawString(s);
}

bool TStreamReader::ReadString(std::string& s) {
  // Going through SlotBytes makes the bytes come from this reader's virtual ReadBuffer, so a
  // subclass's override is used.
  SlotBytes slots(*this);
  return typed_streams_detail::ReadStringFrom(slots, s);
}

bool TStreamReader::ReadInteger(std::int32_t& i) {
  SlotBytes slots(*this);
  return typed_streams_detail::ReadValue(slots, i);
}

bool TStreamReader::ReadBoolean(bool& b) {
  std::uint8_t byte = 0;
  bool ok = ReadByte(byte);
  // b is set even when the read fails; it is then false, because byte stays 0.
  b = byte != 0;
  return ok;
}

bool TStreamReader::ReadDouble(double& d) {
  SlotBytes slots(*this);
  return typed_streams_detail::ReadDoubleFrom(slots, d);
}

bool TStreamReader::ReadByte(std::uint8_t& b) {
  SlotBytes slots(*this);
  return typed_streams_detail::ReadValue(slots, b);
}

bool TStreamReader::ReadWord(std::uint16_t& w) {
  SlotBytes slots(*this);
  return typed_streams_detail::ReadValue(slots, w);
}

bool TStreamReader::CopyToStream(TStream& target) {
  if (!stream_) return false;
  return Guarded([&] { return target.CopyFrom(*stream_, 0) == stream_->Size(); });
}

bool TStreamReader::ReadToStream(TStream& target) {
  std::int64_t remaining = Remaining();
  // Counts are 32-bit, so more than INT32_MAX bytes remaining is refused before any read.
  if (!stream_ || remaining > INT32_MAX) return false;
  // A memory stream at its end takes the bytes straight in, without a second buffer:
  // every list file is read whole this way.
  auto* memory = dynamic_cast<TMemoryStream*>(&target);
  if (memory != nullptr && memory->Position() == memory->Size()) {
    return Guarded([&] { return memory->AppendFrom(*stream_, static_cast<std::int32_t>(remaining)); });
  }
  // This path writes at target's current position, through a buffer of the remaining size.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(remaining));
  if (!ReadBuffer(buffer.data(), static_cast<std::int32_t>(remaining))) return false;
  return Guarded([&] {
    target.WriteBuffer(buffer.data(), static_cast<std::int32_t>(remaining));
    return true;
  });
}

// The base only stores the address of memory_, which is built after the base.
TMemoryStreamWriter::TMemoryStreamWriter() : TStreamWriter(&memory_) {}

TMemoryStreamReader::TMemoryStreamReader() : TStreamReader(&memory_) {}

bool TMemoryStreamWriter::Reserve(std::int64_t bytes) {
  // A failed allocation inside SetCapacity comes back as false.
  return Guarded([&] { return memory_.SetCapacity(bytes), true; });
}

bool TMemoryStreamWriter::WriteBuffer(const void* buffer, std::int32_t count) {
  return count >= 0 && Guarded([&] { return memory_.Write(buffer, count) == count; });
}

TFileWriter::~TFileWriter() { TFileWriter::Close(); }

bool TFileWriter::Open(const std::string& fileName) {
  // Opening an already open writer first closes the file it held.
  if (stream_) Close();
  return Guarded([&] {
    std::string folder = ExtractFilePath(fileName);
    // If a folder cannot be made, the open below fails and Open answers false.
    if (!folder.empty() && !IsExistingDir(folder)) ForceDirectoriesEx(folder, true);
    DWORD share = (ShareWrite ? FILE_SHARE_WRITE : 0) | (ShareRead ? FILE_SHARE_READ : 0);
    // CreateNew takes priority over Append. Append opens the file or creates it; otherwise an
    // existing file is cut to empty.
    DWORD disposition = CreateNew ? CREATE_NEW : Append ? OPEN_ALWAYS : CREATE_ALWAYS;
    // The world-access attributes are a model here: files stay private to the user.
    HANDLE handle =
        OpenWithRetry(fileName, GENERIC_WRITE, share, UseSecurity ? support::FileAllowEveryoneSA : nullptr,
                      disposition, RetryTime, FollowLinks);
    if (handle == INVALID_HANDLE_VALUE) return false;
    AttachFile(handle, stream_, file_, Handle);
    file_->Seek(0, Append ? soEnd : soBeginning);
    return true;
  });
}

void TFileWriter::Close() { ReleaseFile(stream_, file_, Handle); }

// After Close the handle is invalid, so Flush answers false.
bool TFileWriter::Flush() { return Handle != INVALID_HANDLE_VALUE && FlushFileBuffers(Handle) != FALSE; }

TFileReader::~TFileReader() { TFileReader::Close(); }

bool TFileReader::Open(const std::string& fileName) {
  if (stream_) Close();
  return Guarded([&] {
    DWORD share = (ShareWrite ? FILE_SHARE_WRITE : 0) | (ShareRead ? FILE_SHARE_READ : 0);
    HANDLE handle =
        OpenWithRetry(fileName, GENERIC_READ, share, nullptr, OPEN_EXISTING, RetryTime, FollowLinks);
    if (handle == INVALID_HANDLE_VALUE) return false;
    AttachFile(handle, stream_, file_, Handle);
    return true;
  });
}

void TFileReader::Close() { ReleaseFile(stream_, file_, Handle); }
