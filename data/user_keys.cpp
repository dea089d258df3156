/*
 * Loads, makes and guards the user's data keys for the current state root, keeping one Loaded
 * record under a mutex. Each public call takes the lock and goes through Current, which reloads
 * only when the state root differs from the one recorded. ReadKeys reads and parses the key file;
 * when the file is missing it falls back to the secret store, and it draws new keys only when
 * neither the store nor any stored list exists. A failure leaves null keys with a problem text
 * that the public calls report, and RefuseUserKeys and KeepSecurityRecord change the record in
 * place.
 */
#include "data/user_keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "data/crypt_wide.h"
#include "data/data_globals.h"
#include "data/data_startup.h"
#include "platform/base/errors.h"
#include "platform/base/state_root.h"
#include "platform/base/thread_annotations.h"
#include "platform/fs/whole_files.h"
#include "platform/secrets/secret_store.h"
#include "support/debug_log.h"

namespace {

// The old and new magics have the same length, so ParseKeys finds the kind byte at the same offset
// in both formats.
constexpr std::string_view kOldMagic = "PXK1";
constexpr std::string_view kMagic = "PXK2";
constexpr char kKeysInFile = 'F';
constexpr char kKeysInStore = 'S';
// 256 table bytes and 120 key-text bytes make 376 bytes in all.
constexpr std::size_t kKeyFileBytes = kKeyTableBytes + kFixedKeyTextLength;
// 32 bytes, the BLAKE2b length that ends a file of the new format.
constexpr std::size_t kCheckBytes = crypto_generichash_BYTES;
constexpr char kSecretLabel[] = "Pellix keys of the stored data";
constexpr char kRestore[] = "; restore it from a backup (new keys would not read the stored lists)";
constexpr char kMakeReadable[] = "; make it readable for the user (chmod 600), or restore it from a backup";

// The outcome of one load for one root: read tells Current that the record is filled, and whenever
// keys is null, problem says why.
struct Loaded {
  bool read = false;
  std::string root;
  std::shared_ptr<const TUserKeys> keys;
  TKeyHome home = TKeyHome::None;
  // Why there are no keys, for the user.
  std::string problem;
  // The copy of the security record kept in the key file.
  std::string security;
  // The key file is in the first format, without check or security record.
  bool oldFormat = false;
};

// Guards current; every public function takes it before calling Current.
platform::Mutex lock;
Loaded current GUARDED_BY(lock);

std::string InQuotes(const std::string& path) { return "\"" + path + "\""; }

// Marked as read, so Current does not retry for the same root; the refusal stands until the root
// changes.
Loaded Refused(const std::string& root, std::string problem) {
  Loaded loaded{true, root, nullptr, TKeyHome::None, std::move(problem), {}, false};
  return loaded;
}

// The keys from their bytes; null unless there are exactly kKeyFileBytes.
std::shared_ptr<const TUserKeys> FromBytes(std::string_view bytes) {
  // Exact size only, so a trimmed or padded file is refused instead of being cut to fit.
  if (bytes.size() != kKeyFileBytes) return nullptr;
  auto keys = std::make_shared<TUserKeys>();
  keys->Table.Get().assign(bytes.substr(0, kKeyTableBytes));
  keys->FixedKeyText.Get().reserve(kFixedKeyTextLength);
  for (char c : bytes.substr(kKeyTableBytes))
    keys->FixedKeyText.Get().push_back(static_cast<unsigned char>(c));
  return keys;
}

std::string ToBytes(const TUserKeys& keys) {
  std::string bytes = keys.Table.Get();
  // Narrows each character back to one byte, the reverse of FromBytes for keys it made.
  for (char16_t c : keys.FixedKeyText.Get()) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// New keys from the system's random source; the key text is the Base64 of random
// bytes, so that every character is of its alphabet.
TSecureBytes DrawKeys() {
  TSecureBytes table(std::string(kKeyTableBytes, '\0'));
  // 120 / 4 * 3 = 90 random bytes; since 90 is a multiple of 3, their Base64 is exactly 120
  // characters with no padding.
  TSecureBytes textBytes(std::string(kFixedKeyTextLength / 4 * 3, '\0'));
  randombytes_buf(table.Get().data(), table.size());
  randombytes_buf(textBytes.Get().data(), textBytes.size());
  TSecureBytes text(Base64Encode(textBytes.Get()));
  TSecureBytes bytes;
  bytes.Get().reserve(kKeyFileBytes);
  bytes.Get() += table.Get();
  bytes.Get() += text.Get();
  return bytes;
}

std::string Check(std::string_view bytes) {
  std::string check(kCheckBytes, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(check.data()), check.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return check;
}

void PutLength(std::string& bytes, std::size_t length) {
  // Four bytes, lowest first: 300 is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
}

// Takes a little-endian UInt32 length and that many bytes off the front of Bytes.
bool TakePart(std::string_view& bytes, std::string_view& part) {
  if (bytes.size() < 4) return false;
  std::size_t length = 0;
  for (int i = 0; i < 4; ++i)
    length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  bytes.remove_prefix(4);
  // A declared length beyond the bytes left fails the read; Bytes has lost its four length bytes
  // by then.
  if (length > bytes.size()) return false;
  part = bytes.substr(0, length);
  bytes.remove_prefix(length);
  return true;
}

bool WriteKeyFile(const std::string& path, char kind, std::string_view keys, std::string_view security) {
  // Magic, kind, two length-prefixed parts, then the hash: a 'F' file with no record takes 4 + 1 +
  // 4 + 376 + 4 + 0 + 32 = 421 bytes.
  TSecureBytes file(std::string(kMagic) + kind);
  file.Get().reserve(file.size() + 8 + keys.size() + security.size() + kCheckBytes);
  PutLength(file.Get(), keys.size());
  file.Get() += keys;
  PutLength(file.Get(), security.size());
  file.Get() += security;
  // The hash covers everything before it, the magic and kind included.
  file.Get() += Check(file.Get());
  return platform::WriteWholeFile(path, file.Get());
}

// The keys' entry in the secret store; Why says what failed when there is none.
std::shared_ptr<const TUserKeys> FromStore(const std::string& account, std::string& why) {
  std::string text;
  const platform::TSecretLookup found = platform::LookupSecret(account, text);
  TSecureBytes secret(std::move(text));
  // An unanswering store is told apart from an absent or malformed entry, so the user learns which
  // of the two failed.
  if (found == platform::TSecretLookup::Unavailable) {
    why = "the desktop's secret store, which keeps them, does not answer";
    return nullptr;
  }
  TSecureBytes bytes(Base64Decode(secret.Get()));
  // A found entry must still decode to exactly 376 bytes; anything else counts as no whole entry.
  auto keys = found == platform::TSecretLookup::Found ? FromBytes(bytes.Get()) : nullptr;
  if (!keys)
    why = "the desktop's secret store has no whole entry \"" + std::string(kSecretLabel) + "\" for " +
          InQuotes(account);
  return keys;
}

// At the first start: the store when it takes them (the key file then only says so),
// else the key file. None when neither keeps them: keys that are not kept must not
// encipher anything.
Loaded MakeKeys(const std::string& root, const std::string& path) {
  TSecureBytes bytes = DrawKeys();
  TSecureBytes secret(Base64Encode(bytes.Get()));
  // The store is tried first; the account is the state root's path.
  if (platform::StoreSecret(root, kSecretLabel, secret.Get())) {
    // The keys are used even when this marker cannot be written, since the store holds them;
    // ReadKeys rewrites the marker when it finds the file missing.
    if (!WriteKeyFile(path, kKeysInStore, {}, {}))
      LogError("The key file could not say that the keys are in the secret store");
    return {true, root, FromBytes(bytes.Get()), TKeyHome::SecretStore, {}, {}, false};
  }
  if (!WriteKeyFile(path, kKeysInFile, bytes.Get(), {})) {
    // Keys that cannot be written anywhere are dropped, so nothing is enciphered under keys that
    // would be lost.
    return Refused(
        root, "the key file " + InQuotes(path) + " cannot be written (" + platform::ErrnoText(errno) + ")");
  }
  return {true, root, FromBytes(bytes.Get()), TKeyHome::KeyFile, {}, {}, false};
}

enum class TFileRead { Read, Missing, Failed };

std::optional<std::string> ReadAll(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A read cut short by a signal is retried, and 0 bytes means the end of the file.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

// Why the opened key file is not to be read: not a plain file, not private to the
// user, or larger than a key file can be.
std::string KeyFileStatusProblem(const struct stat& status, const std::string& path) {
  if (!S_ISREG(status.st_mode)) return "the key file " + InQuotes(path) + " is not a plain file" + kRestore;
  if (std::string problem = platform::PrivateStatusProblem(status, path, "the key file"); !problem.empty())
    return problem;
  // Checked from the status before reading, so a huge file is never loaded into memory.
  if (status.st_size > static_cast<off_t>(kMaxKeyFileSize))
    return "the key file " + InQuotes(path) + " is larger than a key file can be" + kRestore;
  return {};
}

// The key file read whole, without following a link, only when it is a plain file of
// the user's that no one else can write and of a key file's size; Problem says why not.
TFileRead ReadKeyFile(const std::string& path, std::string& bytes, std::string& problem) {
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps a FIFO from holding the
  // open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // Only a file that does not exist counts as missing; any other failure to open refuses the keys.
  if (fd < 0 && errno == ENOENT) return TFileRead::Missing;
  const auto unreadable = [&path] {
    return "the key file " + InQuotes(path) + " cannot be read (" + platform::ErrnoText(errno) + ")" +
           kMakeReadable;
  };
  if (fd < 0) {
    // For a link, the path check gives the reason; for other failures, the errno text does.
    problem = errno == ELOOP ? platform::PrivatePathProblem(path, "the key file") : unreadable();
    return TFileRead::Failed;
  }
  struct stat status {};
  // The checks run on the descriptor already open, so the file tested is the file read.
  problem = ::fstat(fd, &status) != 0 ? unreadable() : KeyFileStatusProblem(status, path);
  std::optional<std::string> read;
  if (problem.empty()) {
    read = ReadAll(fd);
    if (!read) problem = unreadable();
  }
  ::close(fd);
  // Read stays empty when a problem was found before reading or the read itself failed.
  if (!read) return TFileRead::Failed;
  bytes = std::move(*read);
  return TFileRead::Read;
}

// The key file's content; None with the problem when it is not whole.
Loaded ParseKeys(const std::string& root, const std::string& path, std::string_view bytes) {
  const std::string damaged = "the key file " + InQuotes(path) + " is damaged" + kRestore;
  if (bytes.empty()) return Refused(root, "the key file " + InQuotes(path) + " is empty" + kRestore);
  const bool old = bytes.substr(0, kOldMagic.size()) == kOldMagic;
  // A text with neither magic, or with no kind byte after the magic, is damaged.
  if ((!old && bytes.substr(0, kMagic.size()) != kMagic) || bytes.size() < kMagic.size() + 1)
    return Refused(root, damaged);
  const char kind = bytes[kMagic.size()];
  std::string_view keys = bytes.substr(kMagic.size() + 1);
  std::string_view security;
  if (!old) {
    // The hash must match everything before the last 32 bytes, so any changed, trimmed or appended
    // byte fails.
    if (keys.size() < kCheckBytes ||
        Check(bytes.substr(0, bytes.size() - kCheckBytes)) != bytes.substr(bytes.size() - kCheckBytes)) {
      return Refused(root, damaged);
    }
    std::string_view rest = keys.substr(0, keys.size() - kCheckBytes);
    // Exactly two parts with nothing after them; a first-format file skips this and takes
    // everything after the kind byte as its keys.
    if (!TakePart(rest, keys) || !TakePart(rest, security) || !rest.empty()) return Refused(root, damaged);
  }
  Loaded loaded{true, root, nullptr, TKeyHome::None, {}, std::string(security), old};
  // A 'F' file whose keys are not exactly 376 bytes leaves keys null and falls to the damaged
  // refusal below.
  if (kind == kKeysInFile) {
    loaded.keys = FromBytes(keys);
    loaded.home = TKeyHome::KeyFile;
  } else if (kind == kKeysInStore && keys.empty()) {
    std::string why;
    loaded.keys = FromStore(root, why);
    loaded.home = TKeyHome::SecretStore;
    if (!loaded.keys) {
      loaded.problem = "the keys of the stored data cannot be had: " + why +
                       "; unlock the secret store or restore its entry, or restore the key file " +
                       InQuotes(path) + " from a backup that holds the keys";
    }
    // Returned with the store's own problem, not as damaged, even when the store gave no keys.
    return loaded;
  }
  if (!loaded.keys) return Refused(root, damaged);
  return loaded;
}

Loaded ReadKeys(const std::string& root) {
  const std::string path = root + "/" + kKeyFileName;
  std::string problem;
  TSecureBytes file;
  switch (ReadKeyFile(path, file.Get(), problem)) {
    case TFileRead::Failed:
      return Refused(root, problem);
    case TFileRead::Read:
      return ParseKeys(root, path, file.Get());
    case TFileRead::Missing:
      break;
  }
  // A key file lost after the store took the keys: the store still has them.
  std::string why;
  // A file lost after the store took the keys is recovered from the store, and the marker is
  // written again.
  if (auto stored = FromStore(root, why)) {
    if (!WriteKeyFile(path, kKeysInStore, {}, {}))
      LogError("The key file could not say that the keys are in the secret store");
    return {true, root, stored, TKeyHome::SecretStore, {}, {}, false};
  }
  // New keys beside stored lists would leave those lists unreadable, so the load is refused
  // instead.
  if (StoredListsExist()) {
    return Refused(root,
                   "the key file " + InQuotes(path) +
                       " is missing, but stored lists are there that only its keys can read; restore the key "
                       "file from a backup (new keys would not read the stored lists)");
  }
  return MakeKeys(root, path);
}

Loaded& Current() REQUIRES(lock) {
  const std::string root = platform::StateRoot().string();
  // The load is done once for each root; a change of state root loads again.
  if (current.read && root == current.root) return current;
  if (root.empty()) {
    current = Refused(root, "there is no state folder for the keys");
  } else if (sodium_init() < 0) {
    current = Refused(root, "the cipher library cannot be started");
  } else {
    current = ReadKeys(root);
  }
  current.read = true;
  current.root = root;
  // Logged once for each load, not on every call.
  if (!current.keys)
    LogError("The keys of the stored data cannot be had (" + current.problem +
             "): no list is read or written");
  return current;
}

}  // namespace

std::shared_ptr<const TUserKeys> UserKeys() {
  const platform::MutexLock hold(lock);
  // The shared pointer keeps the keys alive for a caller even after RefuseUserKeys replaces the
  // record.
  return Current().keys;
}

TKeyHome UserKeysHome() {
  const platform::MutexLock hold(lock);
  const Loaded& loaded = Current();
  // A home is reported only while keys exist; a refused record answers None.
  return loaded.keys ? loaded.home : TKeyHome::None;
}

std::string UserKeysProblem() {
  const platform::MutexLock hold(lock);
  const Loaded& loaded = Current();
  return loaded.keys ? std::string() : loaded.problem;
}

std::string KeptSecurityRecord() {
  const platform::MutexLock hold(lock);
  const Loaded& loaded = Current();
  return loaded.keys ? loaded.security : std::string();
}

bool KeyFileInFirstFormat() {
  const platform::MutexLock hold(lock);
  const Loaded& loaded = Current();
  return loaded.keys && loaded.oldFormat;
}

void RefuseUserKeys(std::string problem) {
  const platform::MutexLock hold(lock);
  // Current is called first so the refusal replaces a record of the current root; it keeps read
  // set and lasts until the root changes.
  Loaded& loaded = Current();
  LogError("The keys of the stored data are not used (" + problem + "): no list is read or written");
  loaded = Refused(loaded.root, std::move(problem));
}

bool KeepSecurityRecord(std::string_view record) {
  const platform::MutexLock hold(lock);
  Loaded& loaded = Current();
  if (!loaded.keys) return false;
  // Skips the write only for a current-format file that already holds this record; a first-format
  // file is always rewritten.
  if (!loaded.oldFormat && loaded.security == record) return true;
  const std::string path = loaded.root + "/" + kKeyFileName;
  const bool inFile = loaded.home == TKeyHome::KeyFile;
  // Keys held by the store leave the keys part empty, the form ParseKeys requires for 'S'.
  TSecureBytes keys(inFile ? ToBytes(*loaded.keys) : std::string());
  if (!WriteKeyFile(path, inFile ? kKeysInFile : kKeysInStore, keys.Get(), record)) {
    LogError("The key file " + InQuotes(path) + " could not keep the security record");
    return false;
  }
  // The record is updated only after the file is written, so a failed write leaves it as it was.
  loaded.security = record;
  loaded.oldFormat = false;
  return true;
}
