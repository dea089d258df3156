/*
 * Derives keys from passwords with Argon2id through libsodium, and makes and tests the check texts
 * that prove a password. MakePasswordKey stretches under a salt hashed from the key-stretching
 * table, so one password always gives the same key. MakePasswordCheck draws a fresh salt and nonce
 * for each check and seals the verification phrase with XChaCha20-Poly1305, with the domain label
 * as associated data. PasswordCheckMatches chooses the reading by the first decoded byte: 0x02 is
 * opened with the stored salt and nonce, and any other byte goes to FirstKindMatches.
 */
#include "data/password_key.h"

#include <sodium.h>

#include <array>

#include "data/crypt_wide.h"
#include "data/secrets.h"

namespace {

// MakePasswordKey stretches to this many bytes and turns each byte into one character of the key
// text.
constexpr std::size_t kKeyTextLength = 256;
constexpr std::uint8_t kCheckVersion = 0x02;
constexpr std::size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr std::size_t kCheckNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kCheckKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kCheckTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

using Salt = std::array<unsigned char, kSaltBytes>;

const unsigned char* Unsigned(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The salt of the first check texts: fixed, made this program's own by the
// key-stretching table.
Salt FixedSalt() {
  Salt salt{};
  std::string_view table = secrets::KeyStretchTable();
  // BLAKE2b of the table, cut to the 16 salt bytes, so the salt stays the same from run to run.
  crypto_generichash(salt.data(), salt.size(), Unsigned(table), table.size(), nullptr, 0);
  return salt;
}

// Argon2id of the password's UTF-16LE bytes into Size bytes; empty when it cannot run.
TSecureBytes Stretch(std::u16string_view password, const unsigned char* salt, std::size_t size) {
  // sodium_init answers 0, or 1 when already started, so only a negative answer stops here; an
  // empty result is the failure callers test for.
  if (password.empty() || sodium_init() < 0) return {};
  TSecureBytes bytes(WideToBytes(password));
  TSecureBytes key(std::string(size, '\0'));
  if (crypto_pwhash(reinterpret_cast<unsigned char*>(key.Get().data()), size, bytes.Get().data(),
                    bytes.size(), salt, kPasswordOpsLimit, kPasswordMemLimit,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return {};
  }
  return key;
}

std::string_view DomainLabel(TCheckDomain domain) {
  // A check sealed under one label fails its tag under the other, so a master check cannot pass as
  // an identity check.
  return domain == TCheckDomain::Master ? "pellix master password check" : "pellix identity password check";
}

bool IsPhrase(std::string_view plainBytes) {
  return SameBytes(plainBytes, WideToBytes(secrets::VerificationPhrase()));
}

bool FirstKindMatches(std::u16string_view password, std::string_view check) {
  TSecureText key = MakePasswordKey(password);
  if (key.empty()) return false;
  TWideCrypt crypt(false);
  crypt.SetKey(key.Get());
  // The whole Base64 text goes to DecryptString; the first kind carries no salt, domain or tag,
  // only the phrase enciphered under the fixed key.
  TSecureText plain(crypt.DecryptString(check));
  return IsPhrase(WideToBytes(plain.Get()));
}

}  // namespace

TSecureText MakePasswordKey(std::u16string_view password) {
  const Salt salt = FixedSalt();
  TSecureBytes key = Stretch(password, salt.data(), kKeyTextLength);
  TSecureText text;
  text.Get().reserve(key.size());
  // Each byte becomes the character of the same number, from 0 to 255, never a sign-extended
  // negative; an empty key gives an empty text.
  for (char byte : key.Get()) text.Get().push_back(static_cast<unsigned char>(byte));
  return text;
}

std::string MakePasswordCheck(std::u16string_view password, TCheckDomain domain) {
  if (password.empty() || sodium_init() < 0) return {};
  const std::string plain = WideToBytes(secrets::VerificationPhrase());
  // Sized for the whole sealed text, for example 1 + 16 + 24 + 132 + 16 = 189 bytes when the
  // 66-unit phrase takes 132 bytes.
  std::string sealed(1 + kSaltBytes + kCheckNonceBytes + plain.size() + kCheckTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  out[0] = kCheckVersion;
  // Salt and nonce are drawn together into the adjacent bytes 1 to 16 and 17 to 40.
  randombytes_buf(out + 1, kSaltBytes + kCheckNonceBytes);
  // The key is stretched from the salt that was just written into the buffer, so the stored salt
  // and the key agree.
  TSecureBytes key = Stretch(password, out + 1, kCheckKeyBytes);
  if (key.empty()) return {};
  const std::string_view label = DomainLabel(domain);
  // The ciphertext, with its 16-byte tag appended, fills exactly the rest of the buffer after the
  // nonce.
  crypto_aead_xchacha20poly1305_ietf_encrypt(out + 1 + kSaltBytes + kCheckNonceBytes, nullptr,
                                             Unsigned(plain), plain.size(), Unsigned(label), label.size(),
                                             nullptr, out + 1 + kSaltBytes, Unsigned(key.Get()));
  return Base64Encode(sealed);
}

bool PasswordCheckMatches(std::u16string_view password, std::string_view check, TCheckDomain domain) {
  const std::string sealed = Base64Decode(check);
  if (sealed.empty() || password.empty()) return false;
  // Any byte other than 0x02 is read as a check of the first kind, which ignores Domain.
  if (sealed[0] != static_cast<char>(kCheckVersion)) return FirstKindMatches(password, check);
  // At least 57 bytes (1 + 16 + 24 + 16), so that the tag fits even around an empty phrase.
  if (sealed.size() < 1 + kSaltBytes + kCheckNonceBytes + kCheckTagBytes) return false;
  const unsigned char* in = Unsigned(sealed);
  TSecureBytes key = Stretch(password, in + 1, kCheckKeyBytes);
  if (key.empty()) return false;
  // Counts the tag as well: a 189-byte text gives 148 cipher bytes and a 132-byte plain text.
  const std::size_t cipherBytes = sealed.size() - 1 - kSaltBytes - kCheckNonceBytes;
  TSecureBytes plain(std::string(cipherBytes - kCheckTagBytes, '\0'));
  const std::string_view label = DomainLabel(domain);
  const bool opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
                          reinterpret_cast<unsigned char*>(plain.Get().data()), nullptr, nullptr,
                          in + 1 + kSaltBytes + kCheckNonceBytes, cipherBytes, Unsigned(label), label.size(),
                          in + 1 + kSaltBytes, Unsigned(key.Get())) == 0;
  // Both the tag and the phrase must match; a text sealed around any other phrase is refused.
  return opened && IsPhrase(plain.Get());
}

bool MasterPasswordMatches(std::u16string_view password, std::string_view masterCrypt) {
  return PasswordCheckMatches(password, masterCrypt, TCheckDomain::Master);
}
