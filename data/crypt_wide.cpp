#include "data/crypt_wide.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>

#include "data/secure_text.h"
#include "data/user_keys.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace {

constexpr char16_t kPairSeparator = u'\r';
constexpr char16_t kNameSeparator = u'\t';
constexpr std::u16string_view kChecksumName = u"_CRC";
constexpr std::uint8_t kFormatVersion = 0x01;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

using CipherKey = std::array<unsigned char, kKeyBytes>;

static_assert(kKeyBytes == 32, "the bag keeps a cipher key of this size");

CipherKey DeriveCipherKey(const TCryptKey& key) {
  CipherKey k{};
  crypto_generichash(k.data(), k.size(), key.data(), key.size(), nullptr, 0);
  return k;
}

// Version byte 0x01, the synthetic nonce, the enciphered bytes and their tag.
void SealWith(std::string_view plain, const CipherKey& k, std::string& sealed) {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash(digest.data(), digest.size(), Bytes(plain), plain.size(), k.data(), k.size());
  sealed.assign(1 + kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  out[0] = kFormatVersion;
  std::copy_n(digest.begin(), kNonceBytes, out + 1);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out + 1 + kNonceBytes, &written, Bytes(plain), plain.size(),
                                             nullptr, 0, nullptr, out + 1, k.data());
}

// The length of the plain bytes of a sealed text, or -1 when it is too short or of
// another version.
std::ptrdiff_t PlainLength(std::string_view sealed) {
  if (sealed.size() < 1 + kNonceBytes + kTagBytes || Bytes(sealed)[0] != kFormatVersion) return -1;
  return static_cast<std::ptrdiff_t>(sealed.size() - 1 - kNonceBytes - kTagBytes);
}

// Verifies the tag of a sealed text (of a valid PlainLength) and, with Plain, deciphers
// into it; Plain may be where the enciphered bytes are (deciphered in place). Without
// Plain nothing is deciphered: the check alone tells whether it would be.
bool OpenWith(std::string_view sealed, const CipherKey& k, unsigned char* plain) {
  const unsigned char* in = Bytes(sealed);
  const std::size_t length = sealed.size() - 1 - kNonceBytes - kTagBytes;
  return crypto_aead_xchacha20poly1305_ietf_decrypt_detached(plain, nullptr, in + 1 + kNonceBytes, length,
                                                             in + 1 + kNonceBytes + length, nullptr, 0,
                                                             in + 1, k.data()) == 0;
}

// Whether a sealed text of some plain bytes would open, without opening it.
bool Verifies(std::string_view sealed, const CipherKey& k) {
  return PlainLength(sealed) > 0 && SodiumReady() && OpenWith(sealed, k, nullptr);
}

// Opens a sealed text in its own buffer: on success Sealed holds the plain bytes.
bool OpenInPlace(std::string& sealed, const CipherKey& k) {
  const std::ptrdiff_t length = PlainLength(sealed);
  if (length < 0 || !SodiumReady()) return false;
  auto* body = reinterpret_cast<unsigned char*>(sealed.data()) + 1 + kNonceBytes;
  if (!OpenWith(sealed, k, body)) return false;
  sealed.erase(0, 1 + kNonceBytes);
  sealed.resize(static_cast<std::size_t>(length));
  return true;
}

char16_t UpperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string UpperAscii(std::u16string_view name) {
  std::u16string result(name);
  for (char16_t& c : result) c = UpperAscii(c);
  return result;
}

// The sum Checksum makes, continued over more text.
std::uint32_t AddToChecksum(std::uint32_t sum, std::u16string_view text) {
  for (char16_t c : text) {
    sum += c;
    if (sum > 65535) sum %= 65535;
  }
  return sum;
}

// Decimal digits only: a checksum is never negative.
bool ParseChecksum(std::u16string_view text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return true;
}

constexpr std::array<std::int8_t, 256> kBase64Values = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

template <typename Char>
int Base64Value(Char c) {
  const auto code = static_cast<std::make_unsigned_t<Char>>(c);
  return code < kBase64Values.size() ? kBase64Values[code] : -1;
}

// Base64 text of narrow or wide characters into Bytes (its room reused); false for a
// length that is not a positive multiple of 4 or a character outside the alphabet.
template <typename Char>
bool DecodeBase64Into(std::basic_string_view<Char> text, std::string& bytes) {
  constexpr Char kPad = static_cast<Char>('=');
  if (text.empty() || text.size() % 4 != 0) return false;
  const std::size_t lastDigit = text.find_last_not_of(kPad);
  if (lastDigit == std::basic_string_view<Char>::npos || text.size() - (lastDigit + 1) > 2) return false;
  const std::size_t padding = text.size() - (lastDigit + 1);
  // Written in place: the whole groups straight, then the last one with its padding.
  bytes.resize(text.size() / 4 * 3 - padding);
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  const auto group = [&](std::size_t at, std::size_t digits, std::uint32_t& bits) {
    int bad = 0;
    bits = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const int value = j < digits ? Base64Value(text[at + j]) : 0;
      bad |= value;
      bits = (bits << 6) | static_cast<std::uint32_t>(value);
    }
    return bad >= 0;
  };
  const std::size_t last = text.size() - 4;
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < last; i += 4, out += 3) {
    if (!group(i, 4, bits)) return false;
    out[0] = static_cast<unsigned char>(bits >> 16);
    out[1] = static_cast<unsigned char>(bits >> 8);
    out[2] = static_cast<unsigned char>(bits);
  }
  if (!group(last, 4 - padding, bits)) return false;
  for (std::size_t j = 0; j + 1 < 4 - padding; ++j) out[j] = static_cast<unsigned char>(bits >> (16 - 8 * j));
  return true;
}

// Little-endian code units into Text (its room reused); an odd last byte becomes a
// code unit of its own.
void BytesToWideInto(std::string_view bytes, std::u16string& text) {
  text.resize((bytes.size() + 1) / 2);
  auto byte = [&](std::size_t i) { return static_cast<char16_t>(static_cast<unsigned char>(bytes[i])); };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text[i / 2] = static_cast<char16_t>(byte(i) | byte(i + 1) << 8);
  if (bytes.size() % 2) text.back() = byte(bytes.size() - 1);
}

// Opens a sealed text of little-endian code units into Text (its room reused): on a
// little-endian machine the bytes are deciphered straight into the code units. An odd
// last byte becomes a code unit of its own, as in BytesToWide.
bool OpenWideInto(std::string_view sealed, const CipherKey& k, std::u16string& text) {
  const std::ptrdiff_t length = PlainLength(sealed);
  if (length < 0 || !SodiumReady()) return false;
  if constexpr (std::endian::native == std::endian::little) {
    text.resize(static_cast<std::size_t>(length + 1) / 2);
    if (length % 2 != 0) text.back() = u'\0';
    return OpenWith(sealed, k, reinterpret_cast<unsigned char*>(text.data()));
  } else {
    std::string plain(sealed);
    if (!OpenInPlace(plain, k)) return false;
    BytesToWideInto(plain, text);
    WipeBytes(plain.data(), plain.size());
    return true;
  }
}

}  // namespace

TWideCrypt::TWideCrypt(bool useDefaultKey) {
  if (!useDefaultKey) return;
  // Without the user's keys the bag stays without a key: it cannot encipher.
  if (auto keys = UserKeys()) key_.assign(keys->Table.Get().begin(), keys->Table.Get().end());
  DeriveKey();
}

void TWideCrypt::DeriveKey() {
  if (key_.empty() || !SodiumReady()) return;
  cipherKey_ = DeriveCipherKey(key_);
}

void TWideCrypt::ClearParams() { params_.clear(); }

TWideCrypt::~TWideCrypt() { ClearKey(); }

void TWideCrypt::ClearKey() {
  WipeBytes(key_.data(), key_.size());
  WipeBytes(cipherKey_.data(), cipherKey_.size());
  key_.clear();
}

void TWideCrypt::SetKey(std::u16string_view keyText) {
  ClearKey();
  // Room first: growing the buffer would leave copies of the key behind.
  key_.reserve(keyText.size());
  for (char16_t c : keyText) key_.push_back(static_cast<std::uint8_t>(c & 0xFF));
  DeriveKey();
}

int TWideCrypt::IndexOfName(std::u16string_view name) const {
  // The names are kept upper-case: compared as such, without an upper-case copy.
  const auto sameUpper = [](char16_t kept, char16_t wanted) { return kept == UpperAscii(wanted); };
  for (std::size_t i = 0; i < params_.size(); ++i) {
    if (std::equal(params_[i].first.begin(), params_[i].first.end(), name.begin(), name.end(), sameUpper)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::u16string TWideCrypt::GetValue(std::u16string_view name) const {
  int index = IndexOfName(name);
  return index < 0 ? std::u16string() : params_[index].second;
}

std::u16string TWideCrypt::TakeValue(std::u16string_view name) {
  int index = IndexOfName(name);
  return index < 0 ? std::u16string() : std::exchange(params_[index].second, std::u16string());
}

void TWideCrypt::SetValue(std::u16string_view name, std::u16string_view value) {
  PutValue(name, std::u16string(value));
}

void TWideCrypt::PutValue(std::u16string_view name, std::u16string&& value) {
  int index = IndexOfName(name);
  if (index >= 0) {
    params_[index].second = std::move(value);
  } else {
    params_.emplace_back(UpperAscii(name), std::move(value));
  }
}

std::string TWideCrypt::Encode() {
  if (key_.empty()) return {};
  std::string ticks = std::to_string(GetTickCount());
  SetValue(u"RANDOMIZER", std::u16string(ticks.begin(), ticks.end()));
  std::u16string body;
  for (const auto& [name, value] : params_) {
    body.append(1, kPairSeparator).append(name).append(1, kNameSeparator).append(EscapeValue(value));
  }
  std::string sum = std::to_string(Checksum(body));
  std::u16string text(kChecksumName);
  text.append(1, kNameSeparator).append(sum.begin(), sum.end()).append(body);
  if (key_.empty() || !SodiumReady()) return {};
  std::string sealed;
  SealWith(WideToBytes(text), cipherKey_, sealed);
  return Base64Encode(sealed);
}

bool TWideCrypt::Decode(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0x7F) {
      valid_ = false;
      return false;
    }
    narrow.push_back(static_cast<char>(c));
  }
  return Decode(std::string_view(narrow));
}

bool TWideCrypt::Decode(std::string_view text) {
  valid_ = false;
  if (key_.empty() || !DecodeBase64Into(text, sealed_) || !OpenWideInto(sealed_, cipherKey_, plain_))
    return false;
  valid_ = TakePairs(plain_);
  WipeBytes(plain_.data(), plain_.size() * sizeof(char16_t));
  return valid_;
}

bool TWideCrypt::TakePairs(std::u16string_view whole) {
  // "_CRC", a tab and the sum of what follows, then a pair per line: a name, a tab and
  // the escaped value. Nothing is kept until the sum is right.
  const std::size_t firstEnd = whole.find(kPairSeparator);
  const std::u16string_view first = whole.substr(0, firstEnd);
  const std::size_t tab = first.find(kNameSeparator);
  int expected = 0;
  if (first.substr(0, tab) != kChecksumName ||
      !ParseChecksum(tab == std::u16string_view::npos ? std::u16string_view() : first.substr(tab + 1),
                     expected)) {
    return false;
  }
  const std::u16string_view rest =
      firstEnd == std::u16string_view::npos ? std::u16string_view() : whole.substr(firstEnd + 1);
  if (rest.empty()) return expected == 0;

  // One pass makes the sum and finds where each line ends and whether it holds a line
  // feed, which only an escape brings. Every line counts, the empty one after a last
  // separator too.
  lines_.clear();
  std::uint32_t sum = kPairSeparator;
  bool lineFeed = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char16_t c = rest[i];
    sum += c;
    if (sum > 65535) sum %= 65535;
    if (c == kPairSeparator) {
      lines_.push_back({i, lineFeed});
      lineFeed = false;
    }
    lineFeed = lineFeed || c == u'\n';
  }
  lines_.push_back({rest.size(), lineFeed});
  if (static_cast<int>(sum) != expected) return false;

  std::size_t start = 0;
  for (const Line& line : lines_) {
    const std::u16string_view pair = rest.substr(start, line.end - start);
    const std::size_t nameEnd = pair.find(kNameSeparator);
    const std::u16string_view value =
        nameEnd == std::u16string_view::npos ? std::u16string_view() : pair.substr(nameEnd + 1);
    PutValue(pair.substr(0, nameEnd), line.lineFeed ? UnescapeValue(value) : std::u16string(value));
    start = line.end + 1;
  }
  return true;
}

std::string TWideCrypt::EncryptString(std::u16string_view text) const {
  if (text.empty() || key_.empty() || !SodiumReady()) return {};
  std::string sealed;
  SealWith(WideToBytes(text), cipherKey_, sealed);
  return Base64Encode(sealed);
}

std::u16string TWideCrypt::DecryptString(std::string_view text) const {
  std::string plain = Base64Decode(text);
  if (key_.empty() || !OpenInPlace(plain, cipherKey_)) return {};
  return BytesToWide(plain);
}

template <typename Char>
bool TWideCrypt::DeciphersText(std::basic_string_view<Char> text) const {
  // A list checks the sealed data of every record it loads: the room for the bytes is
  // kept (per thread, as the bag may be asked from several).
  thread_local std::string sealed;
  return !key_.empty() && DecodeBase64Into(text, sealed) && Verifies(sealed, cipherKey_);
}

bool TWideCrypt::Deciphers(std::string_view text) const { return DeciphersText(text); }

bool TWideCrypt::Deciphers(std::u16string_view text) const { return DeciphersText(text); }

int TWideCrypt::Checksum(std::u16string_view text) { return static_cast<int>(AddToChecksum(0, text)); }

// Both conversions write in place (little-endian units), as a record's whole text goes
// through them on every save and load.
std::string WideToBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

std::u16string BytesToWide(std::string_view bytes) {
  std::u16string text;
  BytesToWideInto(bytes, text);
  return text;
}

std::string Base64Encode(std::string_view bytes) {
  // Written in place, whole groups first: appending character by character costs more
  // than the ciphering.
  std::string text((bytes.size() + 2) / 3 * 4, '=');
  char* out = text.data();
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  const auto put = [&](std::uint32_t group, std::size_t digits) {
    for (std::size_t j = 0; j < digits; ++j) out[j] = kBase64Alphabet[(group >> (18 - 6 * j)) & 0x3F];
    out += 4;
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) put(byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2), 4);
  if (bytes.size() - i == 1) put(byte(i) << 16, 2);
  if (bytes.size() - i == 2) put(byte(i) << 16 | byte(i + 1) << 8, 3);
  return text;
}

std::string Base64Decode(std::string_view text) {
  std::string bytes;
  return DecodeBase64Into(text, bytes) ? bytes : std::string();
}

bool EncipherWithKey(std::string_view plain, const TCryptKey& key, std::string& sealed) {
  if (key.empty() || !SodiumReady()) return false;
  CipherKey k = DeriveCipherKey(key);
  SealWith(plain, k, sealed);
  sodium_memzero(k.data(), k.size());
  return true;
}

bool DecipherWithKey(std::string_view sealed, const TCryptKey& key, std::string& plain) {
  const std::ptrdiff_t length = PlainLength(sealed);
  if (key.empty() || length < 0 || !SodiumReady()) return false;
  CipherKey k = DeriveCipherKey(key);
  std::string opened(static_cast<std::size_t>(length), '\0');
  const bool authentic = OpenWith(sealed, k, reinterpret_cast<unsigned char*>(opened.data()));
  sodium_memzero(k.data(), k.size());
  if (!authentic) return false;
  plain = std::move(opened);
  return true;
}

// The three escapes never overlap (each starts with the line feed and none yields one
// that is read again), so one pass gives what replacing them in turn would.
// Both copy the runs between escapes whole.
std::u16string EscapeValue(std::u16string_view value) {
  std::u16string text;
  text.reserve(value.size());
  std::size_t done = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (c != u'\n' && c != u'\r' && c != u'\t') continue;
    text.append(value.substr(done, i - done))
        .append(1, u'\n')
        .append(1, c == u'\n'   ? u'1'
                   : c == u'\r' ? u'3'
                                : u'2');
    done = i + 1;
  }
  return text.append(value.substr(done));
}

std::u16string UnescapeValue(std::u16string_view value) {
  // Most values hold no line feed, so no escape: they are copied whole.
  if (std::count(value.begin(), value.end(), u'\n') == 0) return std::u16string(value);
  std::u16string text;
  text.reserve(value.size());
  std::size_t done = 0;
  for (std::size_t i = 0; i + 1 < value.size(); ++i) {
    const char16_t next = value[i + 1];
    if (value[i] != u'\n' || (next != u'1' && next != u'2' && next != u'3')) continue;
    text.append(value.substr(done, i - done)).append(1, next == u'1' ? u'\n' : next == u'2' ? u'\t' : u'\r');
    done = i + 2;
    ++i;
  }
  return text.append(value.substr(done));
}

std::u16string NextToken(std::u16string_view text, int& pos, char16_t separator) {
  if (pos == 0) pos = 1;
  if (pos < 0 || static_cast<std::size_t>(pos) > text.size() + 1) {
    pos = -1;
    return {};
  }
  std::size_t start = static_cast<std::size_t>(pos - 1);
  std::size_t hit = text.find(separator, start);
  if (hit == std::u16string_view::npos) {
    pos = -1;
    return std::u16string(text.substr(start));
  }
  pos = static_cast<int>(hit + 2);
  return std::u16string(text.substr(start, hit - start));
}

void SplitNameValue(std::u16string_view token, char16_t separator, std::u16string& name,
                    std::u16string& value) {
  std::size_t hit = token.find(separator);
  name = token.substr(0, hit);
  value = hit == std::u16string_view::npos ? std::u16string() : std::u16string(token.substr(hit + 1));
}
