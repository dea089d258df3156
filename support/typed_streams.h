// Typed writers and readers over a byte stream: integers little-endian, no padding.
// Every operation answers true or false and never raises; the caller tests the answer.
// Whole files pass through memory: a save builds the bytes in a memory writer and
// moves them with one WriteStream; a load moves the file into a memory reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/types.h"
#include "platform/classlib/streams.h"

// Holds the attached stream; a plain writer or reader built over a caller's stream
// owns nothing.
class TStreamBase {
 public:
  explicit TStreamBase(TStream* stream = nullptr) : stream_(stream) {}
  virtual ~TStreamBase() = default;
  TStreamBase(const TStreamBase&) = delete;
  TStreamBase& operator=(const TStreamBase&) = delete;

  bool HasStream() const { return stream_ != nullptr; }
  // The stream's size (low 32 bits); -1 without a stream.
  std::int32_t GetSize() const;
  TStream* Stream() const { return stream_; }

 protected:
  TStream* stream_;
};

// Writes answer false when no stream is attached or the stream could not take every
// byte (a full disk is a failure, not a success).
class TStreamWriter : public TStreamBase {
 public:
  using TStreamBase::TStreamBase;
  virtual bool WriteRawString(std::string_view s);
  // The bytes of s, then CR LF.
  virtual bool WriteLine(std::string_view s);
  // Int32 byte length, then the bytes.
  virtual bool WriteString(std::string_view s);
  virtual bool WriteInteger(std::int32_t i);
  virtual bool WriteBoolean(bool b);
  virtual bool WriteDouble(double d);
  virtual bool WriteByte(std::uint8_t b);
  virtual bool WriteWord(std::uint16_t w);
  virtual bool WriteBuffer(const void* buffer, std::int32_t count);
  // The whole of source from its start.
  virtual bool CopyFromStream(TStream& source);
  // The whole of source (rewound to 0), without a size prefix.
  virtual bool WriteStream(TStream& source);
};

// Fixed-size reads set the target to zero and answer false on a short read.
class TStreamReader : public TStreamBase {
 public:
  using TStreamBase::TStreamBase;
  // GetSize bytes; false when fewer were there.
  virtual bool ReadRawString(std::string& s);
  // Empties s, then as ReadRawString (no line splitting).
  virtual bool ReadLine(std::string& s);
  // False, with s empty, for a zero or negative length, or one longer than the bytes
  // that remain: a damaged file can never make it allocate without bound.
  virtual bool ReadString(std::string& s);
  virtual bool ReadInteger(std::int32_t& i);
  virtual bool ReadBoolean(bool& b);
  virtual bool ReadDouble(double& d);
  virtual bool ReadByte(std::uint8_t& b);
  virtual bool ReadWord(std::uint16_t& w);
  virtual bool ReadBuffer(void* buffer, std::int32_t count);
  // The whole attached stream from its start into target.
  virtual bool CopyToStream(TStream& target);
  // The bytes from the position to the end into target.
  virtual bool ReadToStream(TStream& target);

  // Bytes between the position and the end; 0 without a stream.
  std::int64_t Remaining() const;
};

namespace typed_streams_detail {

// On a little-endian machine the bytes are the value's own: one copy, no byte loop.
template <typename T>
T GetLittleEndian(const std::uint8_t* bytes) {
  T value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof(T));
  } else {
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | T(bytes[i]) << (8 * i));
  }
  return value;
}

// The reads behind the typed reads, over a Source: a reader's own slots, or a memory
// reader's memory stream read directly (MemoryBytes).

// A little-endian value; zero after a short read.
template <typename T, typename Source>
bool ReadValue(Source& source, T& value) {
  std::uint8_t bytes[sizeof(T)];
  const bool ok = source.ReadBuffer(bytes, static_cast<std::int32_t>(sizeof(T)));
  value = ok ? static_cast<T>(GetLittleEndian<std::make_unsigned_t<T>>(bytes)) : 0;
  return ok;
}

template <typename Source>
bool ReadDoubleFrom(Source& source, double& d) {
  std::uint64_t bits = 0;
  const bool ok = ReadValue(source, bits);
  std::memcpy(&d, &bits, sizeof d);
  return ok;
}

// The length must be positive and fit the bytes that remain (the source's ReadText
// checks that, once).
template <typename Source>
bool ReadStringFrom(Source& source, std::string& s) {
  s.clear();
  std::int32_t length = 0;
  if (!source.ReadInteger(length) || length <= 0) return false;
  if (source.ReadText(s, length)) return true;
  s.clear();
  return false;
}

// Skips the slot calls a list file would make per field. A read of it raises nothing.
// The bytes are taken from the memory itself, with one check of what remains: a field
// of a fixed size is then one copy of that size, not a call. A read that does not fit
// goes through the stream's own Read, which leaves the position as it always has.
class MemoryBytes {
 public:
  explicit MemoryBytes(TMemoryStream& memory) : memory_(memory) {}
  bool ReadBuffer(void* buffer, std::int32_t count) {
    const std::uint8_t* bytes = nullptr;
    if (Take(count, bytes)) {
      std::memcpy(buffer, bytes, static_cast<std::size_t>(count));
      return true;
    }
    return count >= 0 && memory_.TMemoryStream::Read(buffer, count) == count;
  }
  bool ReadInteger(std::int32_t& i) { return ReadValue(*this, i); }
  // ReadStringFrom in one pass: the length and the text are checked against what
  // remains at once, and the position is set once. A prefix cut short goes the general
  // way, which leaves the position as a short read does.
  bool ReadString(std::string& s) {
    const std::int64_t position = memory_.TMemoryStream::Seek(0, soCurrent);
    const std::int64_t remaining = memory_.TMemoryStream::Size() - position;
    if (position < 0 || remaining < 4) return ReadStringFrom(*this, s);
    s.clear();
    const std::uint8_t* bytes = memory_.Memory().data() + position;
    const auto length = static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>(bytes));
    if (length <= 0 || length > remaining - 4) {
      memory_.TMemoryStream::Seek(position + 4, soBeginning);
      return false;
    }
    s.append(reinterpret_cast<const char*>(bytes + 4), static_cast<std::size_t>(length));
    memory_.TMemoryStream::Seek(position + 4 + length, soBeginning);
    return true;
  }
  // Count (> 0) bytes into the empty Text, copied once: straight from the memory, and
  // appended (a plain copy where Text has room) rather than assigned.
  bool ReadText(std::string& text, std::int32_t count) {
    const std::uint8_t* bytes = nullptr;
    if (!Take(count, bytes)) return false;
    text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return true;
  }

 private:
  // Bytes: the Count (> 0) bytes at the position, which moves past them; false, with
  // the position unmoved, when fewer remain. The new position is set from the start:
  // it is known to fit, so no overflow check is made again.
  bool Take(std::int32_t count, const std::uint8_t*& bytes) {
    const std::int64_t position = memory_.TMemoryStream::Seek(0, soCurrent);
    if (count <= 0 || position < 0 || count > memory_.TMemoryStream::Size() - position) return false;
    memory_.TMemoryStream::Seek(position + count, soBeginning);
    bytes = memory_.Memory().data() + position;
    return true;
  }
  TMemoryStream& memory_;
};

}  // namespace typed_streams_detail

// Each owns its own memory stream, reached through Stream().
// Their buffer calls reach the memory stream directly, and the reader's typed reads
// too: a list file is written and read field by field.
class TMemoryStreamWriter : public TStreamWriter {
 public:
  TMemoryStreamWriter();
  TMemoryStream& Memory() { return memory_; }
  // Room for Bytes at once; false when there is not that much memory, and the stream
  // then grows as it is written.
  bool Reserve(std::int64_t bytes);
  bool WriteBuffer(const void* buffer, std::int32_t count) override;

 private:
  TMemoryStream memory_;
};

// Its reads are written here, in the class, and it has no subclasses: through this
// class a field costs no call.
class TMemoryStreamReader final : public TStreamReader {
 public:
  TMemoryStreamReader();
  TMemoryStream& Memory() { return memory_; }
  bool ReadString(std::string& s) override {
    return typed_streams_detail::MemoryBytes(memory_).ReadString(s);
  }
  bool ReadInteger(std::int32_t& i) override {
    return typed_streams_detail::MemoryBytes(memory_).ReadInteger(i);
  }
  bool ReadDouble(double& d) override {
    typed_streams_detail::MemoryBytes bytes(memory_);
    return typed_streams_detail::ReadDoubleFrom(bytes, d);
  }
  bool ReadByte(std::uint8_t& b) override {
    typed_streams_detail::MemoryBytes bytes(memory_);
    return typed_streams_detail::ReadValue(bytes, b);
  }
  bool ReadWord(std::uint16_t& w) override {
    typed_streams_detail::MemoryBytes bytes(memory_);
    return typed_streams_detail::ReadValue(bytes, w);
  }
  bool ReadBuffer(void* buffer, std::int32_t count) override {
    return typed_streams_detail::MemoryBytes(memory_).ReadBuffer(buffer, count);
  }

 private:
  TMemoryStream memory_;
};

// A file writer owns the stream it opened and closes it in Close and its destructor.
class TFileWriter : public TStreamWriter {
 public:
  TFileWriter() = default;
  ~TFileWriter() override;
  // Creates missing folders; retries a locked file for about RetryTime ms.
  virtual bool Open(const std::string& fileName);
  virtual void Close();
  // Asks the system to put the file's bytes on disk; false when it could not.
  virtual bool Flush();

  HANDLE Handle = INVALID_HANDLE_VALUE;
  bool UseSecurity = true;
  bool ShareWrite = false;
  bool ShareRead = false;
  bool Append = false;
  // Makes the file only where none is (an existing file or link fails the open).
  bool CreateNew = false;
  // False: a symbolic link in the file's place fails the open instead of being followed.
  bool FollowLinks = true;
  std::uint32_t RetryTime = 800;

 private:
  std::unique_ptr<THandleStream> file_;
};

class TFileReader : public TStreamReader {
 public:
  TFileReader() = default;
  ~TFileReader() override;
  virtual bool Open(const std::string& fileName);
  virtual void Close();

  HANDLE Handle = INVALID_HANDLE_VALUE;
  bool ShareWrite = true;
  bool ShareRead = true;
  // False: a symbolic link in the file's place fails the open instead of being followed.
  bool FollowLinks = true;
  std::uint32_t RetryTime = 800;

 private:
  std::unique_ptr<THandleStream> file_;
};
