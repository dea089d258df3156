/*
 * Turns a byte source into UTF-16 code units one at a time, keeping position, line and column.
 * Bytes come from a caller's buffer, an owned copy of a narrow or wide string (stored as UTF-16LE
 * bytes), or a stream refilled in 4096-byte chunks. The current read methods decode the bytes, and
 * PeekChar's look-ahead queue is handed out before any new decoding. A growable data buffer
 * collects text through the Append, Add and Skip helpers, which stop at the end of input.
 */
#include "controls/htmllabel/mk_unicode_reader.h"

#include <cstring>

namespace {

constexpr std::size_t kStreamBufferSize = 4096;

// Each byte becomes the character of the same value, 0 to 255.
bool DefaultReadChar(TMkUnicodeReader& reader, char16_t& c) {
  std::uint8_t byte;
  if (!reader.ReadSourceByte(byte)) return false;
  c = byte;
  return true;
}

bool Utf16LEReadChar(TMkUnicodeReader& reader, char16_t& c) {
  std::uint8_t low, high;
  if (!reader.ReadSourceByte(low) || !reader.ReadSourceByte(high)) return false;
  // Little-endian: the first byte is the low half, so bytes 0x41 0x00 give U+0041.
  char16_t unit = static_cast<char16_t>(low | (high << 8));
  if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // Characters beyond U+FFFF are not kept: the pair becomes one U+FFFD.
    if (!reader.ReadSourceByte(low) || !reader.ReadSourceByte(high)) return false;
    // All four bytes of a surrogate pair are consumed, and one U+FFFD comes out.
    unit = 0xFFFD;
  }
  c = unit;
  return true;
}

}  // namespace

const TMkUnicodeReadMethods kMkDefaultReadMethods{nullptr, DefaultReadChar, nullptr};
const TMkUnicodeReadMethods kMkUtf16LEReadMethods{nullptr, Utf16LEReadChar, nullptr};

TMkUnicodeReader::TMkUnicodeReader() = default;

TMkUnicodeReader::~TMkUnicodeReader() {
  // The read methods' Done runs before the stream is released.
  if (readMethods_.Done != nullptr) readMethods_.Done(*this);
  ReleaseStream();
}

void TMkUnicodeReader::CheckNotStreamMode() const {
  // Switching to a buffer or string while a stream is attached throws; SetSourceStream(nullptr)
  // detaches the stream first.
  if (stream_ != nullptr) {
    throw EMkReaderError("Class " + ClassName() + ": Operation not allowed in Source Stream Mode");
  }
}

void TMkUnicodeReader::ReleaseStream() {
  if (ownsStream_) delete stream_;
  stream_ = nullptr;
  ownsStream_ = false;
  streamBuffer_.clear();
}

void TMkUnicodeReader::ResetSource() {
  position_ = 0;
  line_ = 1;
  column_ = 0;
  queue_.clear();
  queueHead_ = 0;
  charValid_ = false;
  char_ = prevChar_ = 0;
  dataLength_ = 0;
}

void TMkUnicodeReader::SetSourceBuffer(const void* buffer, std::size_t length,
                                       const std::string& sourceName) {
  CheckNotStreamMode();
  ownedBytes_.clear();
  bytes_ = static_cast<const std::uint8_t*>(buffer);
  // The buffer is not copied, so it must outlive the reads; a null buffer reads as empty.
  bytesEnd_ = buffer != nullptr ? length : 0;
  bytesPos_ = 0;
  sourceName_ = sourceName;
  ResetSource();
}

void TMkUnicodeReader::SetSourceString(std::string_view text, const std::string& sourceName) {
  CheckNotStreamMode();
  ownedBytes_.assign(text);
  bytes_ = reinterpret_cast<const std::uint8_t*>(ownedBytes_.data());
  bytesEnd_ = ownedBytes_.size();
  bytesPos_ = 0;
  sourceName_ = sourceName;
  ResetSource();
}

void TMkUnicodeReader::SetSourceWideString(std::u16string_view text, const std::string& sourceName) {
  CheckNotStreamMode();
  ownedBytes_.resize(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The text is stored low byte first, so it decodes correctly only with little-endian UTF-16
    // read methods; the default methods would yield each byte as its own character.
    ownedBytes_[2 * i] = static_cast<char>(text[i] & 0xFF);
    ownedBytes_[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  bytes_ = reinterpret_cast<const std::uint8_t*>(ownedBytes_.data());
  bytesEnd_ = ownedBytes_.size();
  bytesPos_ = 0;
  sourceName_ = sourceName;
  ResetSource();
}

void TMkUnicodeReader::SetSourceStream(TStream* stream, bool ownsStream, const std::string& sourceName) {
  // Re-attaching the same stream keeps it; only a different one releases the old.
  if (stream != stream_) ReleaseStream();
  ownedBytes_.clear();
  bytes_ = nullptr;
  bytesEnd_ = bytesPos_ = 0;
  stream_ = stream;
  ownsStream_ = stream != nullptr && ownsStream;
  if (stream != nullptr) streamBuffer_.resize(kStreamBufferSize);
  sourceName_ = sourceName;
  ResetSource();
}

bool TMkUnicodeReader::RefillFromStream() {
  std::int32_t got = stream_->Read(streamBuffer_.data(), static_cast<std::int32_t>(streamBuffer_.size()));
  if (got <= 0) {
    // At end of data an owned stream is deleted at once. A stream the reader does not own stays
    // attached, so later reads ask it again.
    if (ownsStream_) ReleaseStream();
    return false;
  }
  bytes_ = reinterpret_cast<const std::uint8_t*>(streamBuffer_.data());
  bytesEnd_ = static_cast<std::size_t>(got);
  bytesPos_ = 0;
  return true;
}

bool TMkUnicodeReader::ReadSourceByte(std::uint8_t& byte) {
  // A refill happens only when the current bytes are used up and a stream is attached.
  if (bytesPos_ >= bytesEnd_ && (stream_ == nullptr || !RefillFromStream())) return false;
  byte = bytes_[bytesPos_++];
  return true;
}

void TMkUnicodeReader::SetReadMethods(const TMkUnicodeReadMethods& methods) {
  if (readMethods_.Done != nullptr) readMethods_.Done(*this);
  // Without ReadChar, the default byte decoder is used but the caller's Done is kept, and no Init
  // runs. The old Done always runs first.
  if (methods.ReadChar == nullptr) {
    readMethods_ = kMkDefaultReadMethods;
    readMethods_.Done = methods.Done;
    return;
  }
  readMethods_ = methods;
  if (readMethods_.Init != nullptr) readMethods_.Init(*this);
}

bool TMkUnicodeReader::DecodeNext(char16_t& c) {
  if (queueHead_ < queue_.size()) {
    c = queue_[queueHead_++];
    // Emptying the queue resets it, so look-ahead storage does not grow over a long read.
    if (queueHead_ == queue_.size()) {
      queue_.clear();
      queueHead_ = 0;
    }
    return true;
  }
  return readMethods_.ReadChar(*this, c);
}

bool TMkUnicodeReader::ReadChar() {
  prevChar_ = char_;
  char16_t c = 0;
  charValid_ = DecodeNext(c);
  if (!charValid_) return false;
  char_ = c;
  ++position_;
  if (prevChar_ == u'\n' || (prevChar_ == u'\r' && c != u'\n')) {
    ++line_;
    column_ = 1;
  } else if (prevChar_ != u'\r') {
    ++column_;
  }
  return true;
}

bool TMkUnicodeReader::PeekChar(std::int32_t n, char16_t& c) {
  if (n < 1) return false;
  // Peeked units are decoded directly into the queue; position, line and column move only when
  // ReadChar later takes them.
  while (queue_.size() - queueHead_ < static_cast<std::size_t>(n)) {
    char16_t next;
    if (!readMethods_.ReadChar(*this, next)) return false;
    queue_.push_back(next);
  }
  // n 1 is the unit right after the current character.
  c = queue_[queueHead_ + static_cast<std::size_t>(n) - 1];
  return true;
}

std::u16string TMkUnicodeReader::DataTrimmedLeft(TMkCharPredicate predicate) const {
  std::int32_t first = 0;
  while (first < dataLength_ && predicate(data_[static_cast<std::size_t>(first)])) ++first;
  return data_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(dataLength_ - first));
}

void TMkUnicodeReader::ReserveData(std::int32_t n) {
  if (static_cast<std::int32_t>(data_.size()) < n)
    data_.resize((static_cast<std::size_t>(n) + static_cast<std::size_t>(n) / 4 + 4) / 4 * 4);
}

void TMkUnicodeReader::AppendChar(char16_t c) {
  ReserveData(dataLength_ + 1);
  data_[static_cast<std::size_t>(dataLength_++)] = c;
}

void TMkUnicodeReader::AppendText(std::u16string_view text) {
  ReserveData(dataLength_ + static_cast<std::int32_t>(text.size()));
  std::memcpy(data_.data() + dataLength_, text.data(), text.size() * sizeof(char16_t));
  dataLength_ += static_cast<std::int32_t>(text.size());
}

void TMkUnicodeReader::AppendCharNormalized(char16_t c) {
  if (CharIsSpace(c)) {
    // Any space character becomes a single blank, and a blank after a blank is dropped: "a \t b"
    // gives "a b".
    if (dataLength_ > 0 && data_[static_cast<std::size_t>(dataLength_ - 1)] == u' ') return;
    c = u' ';
  }
  AppendChar(c);
}

void TMkUnicodeReader::AppendTextNormalized(std::u16string_view text) {
  for (char16_t c : text) AppendCharNormalized(c);
}

void TMkUnicodeReader::AddCharAndRead() {
  // Appends the current character, then advances; the loops below stop on the stop character
  // without adding it, or at end of input.
  AppendChar(char_);
  ReadChar();
}

void TMkUnicodeReader::AddWhileEqual(char16_t c) {
  while (charValid_ && char_ == c) AddCharAndRead();
}

void TMkUnicodeReader::SkipWhileEqual(char16_t c) {
  while (charValid_ && char_ == c) ReadChar();
}

void TMkUnicodeReader::AddUntil(char16_t c) {
  while (charValid_ && char_ != c) AddCharAndRead();
}

void TMkUnicodeReader::SkipUntil(char16_t c) {
  while (charValid_ && char_ != c) ReadChar();
}

void TMkUnicodeReader::AddUntil(char16_t c1, char16_t c2) {
  while (charValid_ && char_ != c1 && char_ != c2) AddCharAndRead();
}

void TMkUnicodeReader::SkipUntil(char16_t c1, char16_t c2) {
  while (charValid_ && char_ != c1 && char_ != c2) ReadChar();
}

void TMkUnicodeReader::AddUntil(char16_t c1, char16_t c2, char16_t c3) {
  while (charValid_ && char_ != c1 && char_ != c2 && char_ != c3) AddCharAndRead();
}

void TMkUnicodeReader::AddWhile(TMkCharPredicate predicate) {
  while (charValid_ && predicate(char_)) AddCharAndRead();
}

void TMkUnicodeReader::SkipWhile(TMkCharPredicate predicate) {
  while (charValid_ && predicate(char_)) ReadChar();
}

void TMkUnicodeReader::AddUntilTest(TMkCharPredicate predicate) {
  while (charValid_ && !predicate(char_)) AddCharAndRead();
}

void TMkUnicodeReader::SkipUntilTest(TMkCharPredicate predicate) {
  while (charValid_ && !predicate(char_)) ReadChar();
}
