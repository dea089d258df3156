/*
 * Tests the registry layer, which keeps its keys in an SQLite database in the state root. It
 * checks value types and bytes, size probes, error codes, key paths and letter case, deletion,
 * enumeration order, seeded shell folders, file mode and key security, and injected faults. It
 * also checks that damaged, foreign, linked, world-writable or oversized databases are refused,
 * and that writes stay consistent across processes. Small helpers wrap the A calls. Writer, reader
 * and deleter child roles run as separate processes, and LockWaitWatch wraps SQLite's default file
 * layer to see when a connection waits for a lock.
 */
#include "platform/kernel/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/test_env.h"
#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/kernel/fresh_home.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/security.h"

namespace registry_test {

namespace {

using Bytes = std::vector<BYTE>;

// Keeps the terminating null, as REG_SZ sizes count it: "hello" gives 6 bytes.
Bytes Text(const std::string& text) { return Bytes(text.c_str(), text.c_str() + text.size() + 1); }

// Uses EXPECT because the helper returns a value; on failure key stays 0.
HKEY Create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = 0;
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS)
      << path;
  return key;
}

LSTATUS Set(HKEY key, const char* name, DWORD type, const Bytes& data) {
  return RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Reads a value through the size probe, as callers do.
LSTATUS Get(HKEY key, const char* name, DWORD& type, Bytes& data) {
  // A null data pointer makes the first call report only the type and the needed size.
  DWORD size = 0;
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return status;
  // 0xCC fill makes any byte the second call leaves unwritten show up in comparisons.
  data.assign(size, 0xCC);
  return RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
}

using RegistryTest = FreshHome;

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytes) {
  struct Case {
    const char* name;
    DWORD type;
    Bytes data;
  };
  // The cases include an empty binary of zero bytes, a name and data with high bytes, and the
  // empty name, which is the key's default value.
  const Case cases[] = {
      {"text", REG_SZ, Text("hello")},
      {"empty text", REG_SZ, Text("")},
      {"expand", REG_EXPAND_SZ, Text("%TEMP%\\x")},
      {"number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"binary", REG_BINARY, {0, 1, 2, 0, 255}},
      {"empty binary", REG_BINARY, {}},
      {"high bytes \xE9", REG_SZ, Text("caf\xE9 \x80")},
      {"", REG_SZ, Text("default value")},
  };
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Types");
  // All values are written before any is read, so a later write disturbing an earlier value would
  // be caught.
  for (const Case& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
  for (const Case& c : cases) {
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(Get(key, c.name, type, data), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
  }
  // A null name is the default value too, and names compare without case.
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Get(key, nullptr, type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("default value"));
  ASSERT_EQ(Get(key, "TEXT", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("hello"));
  RegCloseKey(key);
}

TEST_F(RegistryTest, QuerySizeProbeAndMoreData) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Probe");
  // 600 characters plus the null give the 601 bytes checked below.
  std::string long_text(600, 'x');
  ASSERT_EQ(Set(key, "long", REG_SZ, Text(long_text)), ERROR_SUCCESS);
  DWORD size = 0;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "long", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 601u);
  EXPECT_EQ(type, REG_SZ);
  char small[500];
  size = sizeof small;
  // A 500-byte buffer gives ERROR_MORE_DATA, and size is set to the full 601.
  EXPECT_EQ(RegQueryValueExA(key, "long", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 601u);
  std::vector<char> exact(601);
  size = 601;
  EXPECT_EQ(RegQueryValueExA(key, "long", nullptr, nullptr, reinterpret_cast<BYTE*>(exact.data()), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(exact.data()), long_text);
  // Data without a size is refused rather than written blindly.
  EXPECT_EQ(RegQueryValueExA(key, "long", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ErrorCodes) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Errors");
  ASSERT_EQ(Set(key, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  HKEY reader = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Errors", 0, KEY_READ, &reader), ERROR_SUCCESS);
  HKEY out = 0;
  DWORD size = 0;
  struct Case {
    const char* what;
    LSTATUS got;
    LSTATUS want;
  };
  // The calls run in order while the array is built; the loop below only compares the results.
  const Case cases[] = {
      {"missing key", RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nope\\Deeper", 0, KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"missing value", RegQueryValueExA(key, "nope", nullptr, nullptr, nullptr, &size),
       ERROR_FILE_NOT_FOUND},
      {"delete missing value", RegDeleteValueA(key, "nope"), ERROR_FILE_NOT_FOUND},
      {"delete missing key", RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Nope"), ERROR_FILE_NOT_FOUND},
      {"closed handle", RegQueryValueExA(0x1234, "v", nullptr, nullptr, nullptr, &size),
       ERROR_INVALID_HANDLE},
      {"write through a read key", Set(reader, "w", REG_DWORD, {1, 0, 0, 0}), ERROR_ACCESS_DENIED},
      {"delete through a read key", RegDeleteValueA(reader, "v"), ERROR_ACCESS_DENIED},
      {"empty name inside a path",
       RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &out, nullptr),
       ERROR_BAD_PATHNAME},
      {"leading backslash on create",
       RegCreateKeyExA(HKEY_CURRENT_USER, "\\Software\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &out, nullptr),
       ERROR_BAD_PATHNAME},
      {"hive cannot be deleted", RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // A key deleted through another handle answers ERROR_KEY_DELETED.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Errors"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(reader, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
  // Closing the same handle twice fails the second time.
  EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeepPathsAreCreatedWholeAndOpenWithoutCase) {
  HKEY key = 0;
  DWORD disposition = 0;
  // A trailing backslash is accepted on create, and all five levels are made at once.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "A\\B\\C\\D\\E\\", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "a\\b\\c\\d\\e", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  // The same path in lower case opens the existing key.
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  // A leading backslash is accepted on open, unlike on create in the error cases.
  for (const char* path : {"A", "A\\B", "a\\B\\c", "A\\B\\C\\D", "\\A\\B\\C\\D\\E"}) {
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
    RegCloseKey(key);
  }
  // The hives are apart.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteKeyRefusesSubkeysAndDeleteTreeTakesAll) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Tree\\Child\\Grandchild");
  ASSERT_EQ(Set(key, "deep", REG_SZ, Text("x")), ERROR_SUCCESS);
  RegCloseKey(key);
  key = Create(HKEY_CURRENT_USER, "Software\\Tree");
  ASSERT_EQ(Set(key, "top", REG_SZ, Text("y")), ERROR_SUCCESS);
  RegCloseKey(key);
  // The sibling shares the "Tree" prefix, so its survival shows the tree delete matches whole key
  // names.
  HKEY sibling = Create(HKEY_CURRENT_USER, "Software\\TreeSibling");
  RegCloseKey(sibling);

  // RegDeleteKeyA refuses a key that still has subkeys, and the tree stays intact.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tree\\Child", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);

  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_SUCCESS);
  for (const char* path : {"Software\\Tree", "Software\\Tree\\Child", "Software\\Tree\\Child\\Grandchild"}) {
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND) << path;
  }
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TreeSibling", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // A re-created key starts empty: no value of the old tree comes back.
  key = Create(HKEY_CURRENT_USER, "Software\\Tree\\Child\\Grandchild");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "deep", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationOrder) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Enum");
  // Subkeys are made in the order beta, Alpha, gamma.
  for (const char* name : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(key, name));
  for (const char* name : {"z", "a", "m"}) ASSERT_EQ(Set(key, name, REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "z", REG_SZ, Text("again")), ERROR_SUCCESS);  // an update keeps its place

  std::vector<std::string> keys;
  char name[64];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof name;
    LSTATUS status = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    // The returned size counts characters without the null.
    EXPECT_EQ(size, std::strlen(name));
    keys.push_back(name);
  }
  // Subkeys enumerate sorted without regard to case, not in creation order.
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));

  std::vector<std::string> values;
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof name;
    DWORD type = 0;
    LSTATUS status = RegEnumValueA(key, index, name, &size, nullptr, &type, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    values.push_back(name);
  }
  // Values enumerate in the order first written, and the later type change of z keeps it first.
  EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));

  DWORD tiny = 3;
  // A 3-character buffer cannot hold "Alpha" plus its null, so the call answers ERROR_MORE_DATA.
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  DWORD subKeys = 0, valueCount = 0, longestValue = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &valueCount, nullptr,
                             &longestValue, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(valueCount, 3u);
  // This is the longest value data: "again" with its null is 6 bytes, more than the 4-byte DWORDs.
  EXPECT_EQ(longestValue, 6u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ShellFoldersAreSeededInsideTheStateRoot) {
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  for (const char* name : {"AppData", "Desktop"}) {
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(Get(key, name, type, data), ERROR_SUCCESS) << name;
    EXPECT_EQ(type, REG_SZ);
    ASSERT_FALSE(data.empty());
    // The stored folder is null-terminated, and it points to an existing folder under home().
    EXPECT_EQ(data.back(), 0);
    std::string folder(reinterpret_cast<const char*>(data.data()));
    EXPECT_EQ(folder, (home() / name).string());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  RegCloseKey(key);
}

TEST_F(RegistryTest, DatabaseIsPrivateToTheUser) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Private"));
  struct stat status {};
  ASSERT_EQ(::stat(platform::registry::DatabasePath().c_str(), &status), 0);
  // Only the owner may read or write the database file.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, KeySecurityIsKeptAndProbed) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Secure");
  DWORD size = SECURITY_DESCRIPTOR_MIN_LENGTH;
  Bytes small(size);
  // The minimum descriptor length is too small, so the call fails and size is raised to the needed
  // length.
  ASSERT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, small.data(), &size),
            ERROR_INSUFFICIENT_BUFFER);
  Bytes descriptor(size);
  ASSERT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
  ASSERT_TRUE(IsValidSecurityDescriptor(descriptor.data()));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted));
  EXPECT_TRUE(present);
  ASSERT_NE(acl, nullptr);
  // A new key starts with one ACE in its DACL.
  EXPECT_EQ(acl->AceCount, 1);

  // Add the world group, as a caller that opens a key to everyone does.
  char world[] = "Everyone";
  EXPLICIT_ACCESS_A access;
  BuildExplicitAccessWithNameA(&access, world, GENERIC_ALL, GRANT_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  PACL widened = nullptr;
  // SetEntriesInAclA merges the new entry into the existing ACL into a new ACL the caller frees.
  ASSERT_EQ(SetEntriesInAclA(1, &access, acl, &widened), ERROR_SUCCESS);
  SECURITY_DESCRIPTOR absolute;
  InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&absolute, TRUE, widened, FALSE);
  ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &absolute), ERROR_SUCCESS);
  LocalFree(widened);

  size = 0;
  // A null buffer with size 0 is also a valid size probe.
  ASSERT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size), ERROR_INSUFFICIENT_BUFFER);
  descriptor.assign(size, 0);
  ASSERT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted));
  // The text looked for is the added entry's SID, its GENERIC_ALL mask and its two inherit flags.
  EXPECT_NE(platform::DescribeAcl(acl).find("allow S-1-1-0 0x10000000 flags 0x3"), std::string::npos)
      << platform::DescribeAcl(acl);
  // The model never widens the file itself.
  struct stat status {};
  ASSERT_EQ(::stat(platform::registry::DatabasePath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // A key opened for reading cannot change it.
  HKEY reader = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Secure", 0, KEY_READ, &reader), ERROR_SUCCESS);
  // Changing security needs more than KEY_READ.
  EXPECT_EQ(RegSetKeySecurity(reader, DACL_SECURITY_INFORMATION, &absolute), ERROR_ACCESS_DENIED);
  RegCloseKey(reader);
  RegCloseKey(key);
}

TEST_F(RegistryTest, InjectedFailuresAnswerTheirCodeAndLeaveLastErrorAlone) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Faults");
  // Each FailNext arms one failure with the given code for the named call.
  platform::faults::FailNext("RegOpenKeyExA", 1, ERROR_ACCESS_DENIED);
  platform::faults::FailNext("RegSetValueExA", 1, ERROR_DISK_FULL);
  SetLastError(42);
  HKEY out = 0;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Faults", 0, KEY_READ, &out), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Set(key, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_DISK_FULL);
  // The injected failures return their codes without touching the last error set before them.
  EXPECT_EQ(GetLastError(), 42u);
  // Only one failure was armed, so the next write succeeds.
  EXPECT_EQ(Set(key, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Damaged files: the registry fails clearly, and the file is never written over.
TEST_F(RegistryTest, DamagedDatabaseFailsAndIsKept) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Before"));
  // Closing the database lets its file be read and replaced while no connection holds it.
  platform::registry::CloseDatabase();
  std::filesystem::path path = platform::registry::DatabasePath();
  std::string original;
  {
    std::ifstream in(path, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Over 4096 bytes, so the truncated copy keeps the file's start but loses part of its data.
  ASSERT_GT(original.size(), 4096u);
  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::string flipped = original;
  // Every seventh byte from offset 100 is flipped, leaving SQLite's 100-byte header whole, so the
  // file still opens as a database.
  for (size_t i = 100; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  const Damage damages[] = {
      {"not a database", std::string(5000, 'x')},
      {"truncated", original.substr(0, original.size() / 2 + 3)},
      {"scrambled pages", flipped},
  };
  for (const Damage& damage : damages) {
    platform::registry::CloseDatabase();
    // The -wal and -shm sidecar files are removed so SQLite cannot rebuild the old content from
    // them.
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << damage.bytes;
    }
    HKEY key = 0;
    LSTATUS open = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Before", 0, KEY_READ, &key);
    LSTATUS create = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\After", 0, nullptr, 0, KEY_WRITE, nullptr,
                                     &key, nullptr);
    EXPECT_NE(open, ERROR_SUCCESS) << damage.what;
    // Opening an existing key may fail in any way, but creating one must answer
    // ERROR_REGISTRY_CORRUPT.
    EXPECT_EQ(create, ERROR_REGISTRY_CORRUPT) << damage.what;
    std::ifstream in(path, std::ios::binary);
    std::string after(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    // The damaged bytes stay exactly as written; the registry never replaces the file.
    EXPECT_EQ(after, damage.bytes) << damage.what;
  }
}

TEST_F(RegistryTest, ForeignDatabaseIsRefused) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\X"));
  platform::registry::CloseDatabase();
  // A sound SQLite file whose tables are not the registry's.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(platform::registry::DatabasePath().c_str(), &db), SQLITE_OK);
  // The file stays valid SQLite, but reg_values gets a different column, which the registry must
  // refuse.
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE reg_values; CREATE TABLE reg_values(x)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
}

// The store holds the settings: one reached through a link, that others can write or
// that is larger than a store of settings can be is never opened, and says why; the
// file stays as it was, and once mended it opens again.
TEST_F(RegistryTest, ADatabaseThatIsNotPrivateOrTooLargeIsRefusedWithItsReason) {
  namespace fs = std::filesystem;
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Kept"));
  platform::registry::CloseDatabase();
  const fs::path path = platform::registry::DatabasePath();
  // The link case moves the real file here and puts a symbolic link in its place.
  const fs::path real = path.string() + ".real";
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::function<void()> mend;
    const char* reason;
  };
  const Case cases[] = {
      {"a link",
       [&] {
         fs::rename(path, real);
         fs::create_symlink(real, path);
       },
       [&] {
         fs::remove(path);
         fs::rename(real, path);
       },
       "is a symbolic link"},
      {"writable by others", [&] { fs::permissions(path, fs::perms::others_write, fs::perm_options::add); },
       [&] { fs::permissions(path, fs::perms::others_write, fs::perm_options::remove); },
       "can be written by other users"},
      {"too large",
       [&] { fs::resize_file(path, fs::file_size(path) + platform::registry::kMaxDatabaseSize); },
       [&] { fs::resize_file(path, fs::file_size(path) - platform::registry::kMaxDatabaseSize); },
       "is larger than a registry store can be"},
  };
  for (const Case& c : cases) {
    c.damage();
    // Read after the damage, through the link if there is one, to show the failed open changed
    // nothing.
    const std::string damaged = pellix_test::ReadBytes(path);
    HKEY key = 0;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS) << c.what;
    const std::string problem = platform::registry::DatabaseProblem();
    // rfind at position 0 tests that the problem text begins with the store's path and the case's
    // reason.
    EXPECT_EQ(problem.rfind("the registry store \"" + path.string() + "\" " + c.reason, 0), 0u)
        << c.what << ": " << problem;
    EXPECT_EQ(pellix_test::ReadBytes(path), damaged) << c.what;
    platform::registry::CloseDatabase();
    // Closing the database clears the recorded problem.
    EXPECT_EQ(platform::registry::DatabaseProblem(), "") << c.what;
    c.mend();
    // After mending, the same key opens again, so the refusal kept no lasting state.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS) << c.what;
    RegCloseKey(key);
    EXPECT_EQ(platform::registry::DatabaseProblem(), "") << c.what;
    platform::registry::CloseDatabase();
  }
}

// Roles for the cross-process tests: write a value, or check that a value reads as given.
const bool kWriterRole =
    pellix_test::RegisterChildRole("registry-writer", [](const std::vector<std::string>& args) {
      HKEY key = 0;
      if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return 2;
      }
      int failures = 0;
      // The args are name/value pairs; an odd last name is ignored.
      for (size_t i = 0; i + 1 < args.size(); i += 2) {
        failures += Set(key, args[i].c_str(), REG_SZ, Text(args[i + 1])) != ERROR_SUCCESS;
      }
      RegCloseKey(key);
      // Exit code 2 means the key could not be made, 1 means at least one write failed.
      return failures == 0 ? 0 : 1;
    });

const bool kReaderRole =
    pellix_test::RegisterChildRole("registry-reader", [](const std::vector<std::string>& args) {
      HKEY key = 0;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key) != ERROR_SUCCESS) return 2;
      DWORD type = 0;
      Bytes data;
      LSTATUS status = Get(key, args.at(0).c_str(), type, data);
      RegCloseKey(key);
      // Exit code 2 means the key is missing, 1 means the value is missing or differs.
      return status == ERROR_SUCCESS && data == Text(args.at(1)) ? 0 : 1;
    });

const bool kDeleterRole =
    pellix_test::RegisterChildRole("registry-deleter", [](const std::vector<std::string>&) {
      return RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Shared") == ERROR_SUCCESS ? 0 : 1;
    });

TEST_F(RegistryTest, OtherProcessesSeeCommittedWritesAtOnce) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
  ASSERT_EQ(Set(key, "mine", REG_SZ, Text("from parent")), ERROR_SUCCESS);
  // The child reads the parent's write while the parent still has the key open.
  EXPECT_EQ(pellix_test::RunChild("registry-reader", {"mine", "from parent"}), 0);
  EXPECT_EQ(pellix_test::RunChild("registry-writer", {"theirs", "from child"}), 0);
  // This process keeps its database open and still reads the child's write.
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Get(key, "theirs", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("from child"));
  RegCloseKey(key);
}

// Reads while a key is open share one transaction; each read still sees what another
// process committed after the read before it.
TEST_F(RegistryTest, ReadsOfAnOpenKeySeeAnotherProcesssWriteBetweenThem) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
  ASSERT_EQ(Set(key, "theirs", REG_SZ, Text("before")), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Get(key, "theirs", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("before"));
  // The child commits between two reads through one open handle.
  ASSERT_EQ(pellix_test::RunChild("registry-writer", {"theirs", "after"}), 0);
  ASSERT_EQ(Get(key, "theirs", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("after"));
  // And an open made after another write sees it too.
  ASSERT_EQ(pellix_test::RunChild("registry-writer", {"more", "values"}), 0);
  HKEY again = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &again), ERROR_SUCCESS);
  ASSERT_EQ(Get(again, "more", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("values"));
  RegCloseKey(again);
  RegCloseKey(key);
}

// A write to an open key carries on the read its open began when no one has committed
// since; after another process's commit it begins afresh: it keeps what the other
// wrote, and finds a key the other deleted gone.
TEST_F(RegistryTest, AWriteAfterAnotherProcesssCommitSeesIt) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Shared"));
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The child commits after the open and before this process's first write.
  ASSERT_EQ(pellix_test::RunChild("registry-writer", {"theirs", "child"}), 0);
  ASSERT_EQ(Set(key, "mine", REG_SZ, Text("parent")), ERROR_SUCCESS);
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Get(key, "theirs", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("child"));
  ASSERT_EQ(Get(key, "mine", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("parent"));
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(pellix_test::RunChild("registry-deleter", {}), 0);
  // The deleter removed the key, so the write fails with ERROR_KEY_DELETED.
  EXPECT_EQ(Set(key, "late", REG_SZ, Text("lost")), ERROR_KEY_DELETED);
  RegCloseKey(key);
  // The failed write made nothing: the key is still gone.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// Opening a key again finds it without a walk while nothing has changed; once another
// process has deleted it and made it anew, the open finds the new key.
TEST_F(RegistryTest, AnOpenAfterAnotherProcessMadeTheKeyAnewFindsTheNewKey) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
  ASSERT_EQ(Set(key, "mine", REG_SZ, Text("old")), ERROR_SUCCESS);
  RegCloseKey(key);
  DWORD type = 0;
  Bytes data;
  // The second open can find the key without walking the path.
  for (int open = 0; open < 2; ++open) {
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(Get(key, "mine", type, data), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ASSERT_EQ(pellix_test::RunChild("registry-deleter", {}), 0);
  ASSERT_EQ(pellix_test::RunChild("registry-writer", {"theirs", "new"}), 0);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(Get(key, "theirs", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("new"));
  // The key the writer made anew has none of the old key's values.
  EXPECT_EQ(Get(key, "mine", type, data), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// While it lives, the database the registry opens next goes through SQLite's own file
// routines with one change: a connection that waits for a lock (SQLite sleeps between
// its tries) is noted, so a test can let the lock go once a wait has begun.
class LockWaitWatch {
 public:
  LockWaitWatch() {
    // The SQLite file layer in use before this one is kept so calls can be passed on to it.
    real_ = sqlite3_vfs_find(nullptr);
    waited_ = false;
    // Copies every routine of the default layer, then replaces only the name and the sleep
    // routine.
    vfs_ = *real_;
    vfs_.zName = "pellix-lock-wait-watch";
    vfs_.xSleep = &LockWaitWatch::Sleep;
    // Registered as the default, so later opens use it.
    sqlite3_vfs_register(&vfs_, 1);
    // The registry's current connection is closed so its next open goes through this layer.
    platform::registry::CloseDatabase();
  }
  ~LockWaitWatch() {
    // The registry's connection is closed before the layer it uses is unregistered.
    platform::registry::CloseDatabase();
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
  }
  LockWaitWatch(const LockWaitWatch&) = delete;
  LockWaitWatch& operator=(const LockWaitWatch&) = delete;

  // Waits until a connection waits for a lock or Done is set; true for the first.
  static bool WaitForAWait(const bool& done) {
    std::unique_lock hold(lock_);
    // Waits under lock_ until either flag is set; SetDone and Sleep change their flags under the
    // same mutex, so no wake-up is lost.
    changed_.wait(hold, [&] { return waited_ || done; });
    return waited_;
  }
  static void SetDone(bool& done) {
    {
      std::lock_guard hold(lock_);
      done = true;
    }
    changed_.notify_all();
  }

 private:
  // SQLite passes no user data here, which is why the state is static.
  static int Sleep(sqlite3_vfs* /*vfs*/, int microseconds) {
    {
      std::lock_guard hold(lock_);
      waited_ = true;
    }
    changed_.notify_all();
    // The real sleep still runs, so SQLite's retry timing is unchanged.
    return real_->xSleep(real_, microseconds);
  }
  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  static inline std::mutex lock_;
  static inline std::condition_variable changed_;
  static inline bool waited_ = false;
};

// A write cannot carry on the read its open began while another writer holds the
// lock: it ends the read, waits for the lock as any write does, and writes.
TEST_F(RegistryTest, AWriteWaitsForAWriterThatHoldsTheLock) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Shared"));
  sqlite3* other = nullptr;
  // This connection is opened before the watch exists, so it uses the real layer and its lock
  // attempts are not counted.
  ASSERT_EQ(sqlite3_open(platform::registry::DatabasePath().c_str(), &other), SQLITE_OK);
  LockWaitWatch watch;
  HKEY key = 0;
  // Opened after the watch, so the registry's database uses the watched layer.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LSTATUS status = ERROR_SUCCESS;
  bool done = false;
  std::thread writer([&] {
    status = Set(key, "mine", REG_SZ, Text("parent"));
    // Ending the write sets done, so a write that never waited lets WaitForAWait return false.
    LockWaitWatch::SetDone(done);
  });
  // The lock is released only once the writer has begun waiting for it.
  EXPECT_TRUE(LockWaitWatch::WaitForAWait(done));
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  writer.join();
  sqlite3_close(other);
  EXPECT_EQ(status, ERROR_SUCCESS);
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Get(key, "mine", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text("parent"));
  RegCloseKey(key);
}

// The parent reads before each write, so that its writes try to carry on their reads
// while the children write: a write that meets another writer first waits and runs
// again, losing nothing.
TEST_F(RegistryTest, WritersInSeveralProcessesAtOnceLoseNothing) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
  std::vector<int> children;
  for (int child = 0; child < 3; ++child) {
    std::vector<std::string> args;
    // Each child writes 40 values whose names differ from the other children's and from the
    // parent's.
    for (int i = 0; i < 40; ++i) {
      args.push_back("c" + std::to_string(child) + "v" + std::to_string(i));
      args.push_back(std::to_string(i));
    }
    children.push_back(pellix_test::StartChild("registry-writer", args));
  }
  for (int i = 0; i < 40; ++i) {
    DWORD size = 0;
    // The read before each write (its status unused) leaves a read open for the write to carry on.
    RegQueryValueExA(key, "p0", nullptr, nullptr, nullptr, &size);
    ASSERT_EQ(Set(key, ("p" + std::to_string(i)).c_str(), REG_SZ, Text("p")), ERROR_SUCCESS);
  }
  for (int pid : children) EXPECT_EQ(pellix_test::WaitChild(pid), 0);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // Three children writing 40 values each plus the parent's 40 give 160.
  EXPECT_EQ(values, 160u);
  RegCloseKey(key);
}

}  // namespace

}  // namespace registry_test
