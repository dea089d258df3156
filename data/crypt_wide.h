// The cipher bag: named wide-string values that turn into one enciphered Base64 text
// and back, with a check value, and single wide strings enciphered under the same key.
// Every stored record and the security record pass through it.
//
// Cipher: K = BLAKE2b-256 of the key bytes; the nonce N is synthetic (the first 24
// bytes of BLAKE2b keyed with K over the plain bytes), so equal plain texts under one
// key give equal enciphered texts, which callers comparing enciphered texts rely on.
// Enciphered bytes = version byte 0x01, N, XChaCha20-Poly1305(K, N, plain bytes).
// A text whose tag does not verify fails exactly as a text under another key does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using TCryptKey = std::vector<std::uint8_t>;
using TCryptParams = std::vector<std::pair<std::u16string, std::u16string>>;

// Owned by whoever creates it (an item list, an identity, a vault); not locked:
// each owner guards its bag with its own lock.
class TWideCrypt {
 public:
  // With true the key is the user's key table (user_keys.h); else the key is empty
  // and the bag cannot encipher until SetKey.
  explicit TWideCrypt(bool useDefaultKey);
  // The key is wiped when it is replaced, cleared or released.
  virtual ~TWideCrypt();
  TWideCrypt(const TWideCrypt&) = delete;
  TWideCrypt& operator=(const TWideCrypt&) = delete;

  void ClearParams();
  void ClearKey();
  // One key byte per character: the low 8 bits of each UTF-16 code unit.
  void SetKey(std::u16string_view keyText);

  // Names are held upper-cased (ASCII letters only).
  int IndexOfName(std::u16string_view name) const;
  std::u16string GetValue(std::u16string_view name) const;
  // The value, moved out of the bag (which keeps the name with an empty value): for a
  // record read once into its item.
  std::u16string TakeValue(std::u16string_view name);
  void SetValue(std::u16string_view name, std::u16string_view value);
  const TCryptParams& Params() const { return params_; }

  // Serialises the bag (adding a "RANDOMIZER" pair); empty when the key is empty.
  std::string Encode();
  // Parses an enciphered text into the bag, keeping pairs the text does not set.
  // False (bag unchanged) for malformed, damaged or foreign text.
  bool Decode(std::u16string_view text);
  bool Decode(std::string_view text);
  bool Valid() const { return valid_; }

  // Empty for an empty text or an empty key.
  std::string EncryptString(std::u16string_view text) const;
  // Empty when the text is malformed, damaged or under another key.
  std::u16string DecryptString(std::string_view text) const;
  // Whether DecryptString would answer a text, without making it: the text's check is
  // verified, nothing is deciphered. The wide form takes the Base64 text as stored in
  // a record value.
  bool Deciphers(std::string_view text) const;
  bool Deciphers(std::u16string_view text) const;

  static int Checksum(std::u16string_view text);

 private:
  using TCipherKey = std::array<std::uint8_t, 32>;
  // SetValue with a value the bag takes over.
  void PutValue(std::u16string_view name, std::u16string&& value);
  // Derives the cipher key from the key bytes; every seal and open of the bag uses it.
  void DeriveKey();
  template <typename Char>
  bool DeciphersText(std::basic_string_view<Char> text) const;
  // Adds the pairs of a deciphered text when its check value is right.
  bool TakePairs(std::u16string_view plain);

  TCryptKey key_;
  // What the key bytes hash to, made once per key rather than for every text.
  TCipherKey cipherKey_{};
  TCryptParams params_;
  bool valid_ = false;
  // The room Decode opens a text in, kept from one text to the next (a list decodes
  // every record with one bag) and wiped after each.
  std::string sealed_;
  std::u16string plain_;
  // Where each line of an opened text ends, and whether it holds a line feed.
  struct Line {
    std::size_t end;
    bool lineFeed;
  };
  std::vector<Line> lines_;
};

// Conversions used by the bag, open for the file layer and tests. Byte buffers are
// held in std::string.
std::string WideToBytes(std::u16string_view text);
// Length bytes/2, rounded up: an odd last byte becomes a code unit of its own.
std::u16string BytesToWide(std::string_view bytes);
std::string Base64Encode(std::string_view bytes);
// Empty for a length that is not a positive multiple of 4 or a character outside
// the alphabet.
std::string Base64Decode(std::string_view text);
// False for an empty key. Deciphering answers false for a wrong key, damage or an
// unknown version byte, leaving plain untouched.
bool EncipherWithKey(std::string_view plain, const TCryptKey& key, std::string& sealed);
bool DecipherWithKey(std::string_view sealed, const TCryptKey& key, std::string& plain);
std::u16string EscapeValue(std::u16string_view value);
std::u16string UnescapeValue(std::u16string_view value);
// Positions are 1-based; 0 is taken as 1; after the last token pos becomes -1.
std::u16string NextToken(std::u16string_view text, int& pos, char16_t separator);
void SplitNameValue(std::u16string_view token, char16_t separator, std::u16string& name,
                    std::u16string& value);
