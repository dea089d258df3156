// The user's keys: made at the first start, kept in the secret store when one answers
// (a real gnome-keyring on a private bus here) or in the key file, never made again.
#include "data/user_keys.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "common/private_keyring.h"
#include "common/test_env.h"
#include "data/crypt_wide.h"
#include "data/data_globals.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "platform/secrets/secret_store.h"

namespace user_keys_test {

namespace {

namespace fs = std::filesystem;

// Points the state root at a folder of the test's own and back.
class OwnRoot {
 public:
  OwnRoot() : previous_(std::getenv("PELLIX_HOME")) { Enter(); }
  ~OwnRoot() { setenv("PELLIX_HOME", previous_.c_str(), 1); }
  void Enter() { setenv("PELLIX_HOME", dir_.path().c_str(), 1); }
  void Leave() { setenv("PELLIX_HOME", previous_.c_str(), 1); }
  fs::path KeyFile() const { return dir_ / kKeyFileName; }

 private:
  std::string previous_;
  pellix_test::TempDir dir_;
};

std::string KeyBytes(const TUserKeys& keys) {
  std::string bytes = keys.Table.Get();
  for (char16_t c : keys.FixedKeyText.Get()) bytes.push_back(static_cast<char>(c));
  return bytes;
}

std::string Length(std::size_t length) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  return bytes;
}

// A key file as the program writes it: kind, keys, security record and the check.
std::string KeyFileOf(char kind, const std::string& keys, const std::string& record = "") {
  std::string bytes =
      std::string("PXK2") + kind + Length(keys.size()) + keys + Length(record.size()) + record;
  std::string check(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(check.data()), check.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return bytes + check;
}

bool IsBase64Text(const std::u16string& text) {
  constexpr std::u16string_view alphabet =
      u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return text.find_first_not_of(alphabet) == std::u16string::npos;
}

TEST(UserKeysTest, EachRootMakesItsOwnKeysOnceAndKeepsThemInAPrivateFile) {
  OwnRoot first;
  const auto keys = UserKeys();
  ASSERT_TRUE(keys);
  EXPECT_EQ(UserKeysHome(), TKeyHome::KeyFile);
  EXPECT_EQ(keys->Table.size(), kKeyTableBytes);
  EXPECT_EQ(keys->FixedKeyText.size(), kFixedKeyTextLength);
  EXPECT_TRUE(IsBase64Text(keys->FixedKeyText.Get()));
  EXPECT_EQ(fs::status(first.KeyFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(pellix_test::ReadBytes(first.KeyFile()), KeyFileOf('F', KeyBytes(*keys)));

  OwnRoot second;
  const auto other = UserKeys();
  ASSERT_TRUE(other);
  EXPECT_NE(KeyBytes(*other), KeyBytes(*keys)) << "no two installs share a key";
  first.Enter();
  EXPECT_EQ(KeyBytes(*UserKeys()), KeyBytes(*keys)) << "keys are read back, not made again";
  first.Leave();
}

// A key file that cannot be read leaves the program without keys (nothing can be
// enciphered or read), says why naming the file and the way back, and is never
// replaced by new keys.
TEST(UserKeysTest, ADamagedKeyFileGivesNoKeysAndStays) {
  const std::string whole = KeyFileOf('F', std::string(kKeyTableBytes + kFixedKeyTextLength, 'k'), "record");
  std::string flipped = whole;
  flipped[40] ^= 0x01;
  std::string flippedCheck = whole;
  flippedCheck.back() ^= 0x01;
  struct Case {
    std::string bytes;
    const char* said;
  };
  const Case cases[] = {
      {"", "is empty"},
      {"PXK1F" + std::string(100, 'k'), "is damaged"},
      {"PXK2F" + std::string(376, 'k'), "is damaged"},
      {"PXK1S-", "is damaged"},
      {"PXK1X", "is damaged"},
      {"PXK2", "is damaged"},
      {"garbage", "is damaged"},
      {flipped, "is damaged"},
      {flippedCheck, "is damaged"},
      {whole.substr(0, whole.size() - 1), "is damaged"},
      {KeyFileOf('F', std::string(100, 'k')), "is damaged"},
      {KeyFileOf('X', std::string(kKeyTableBytes + kFixedKeyTextLength, 'k')), "is damaged"},
      {std::string(kMaxKeyFileSize + 1, 'k'), "is larger than a key file can be"},
  };
  for (const Case& c : cases) {
    OwnRoot root;
    pellix_test::WriteBytes(root.KeyFile(), c.bytes);
    EXPECT_FALSE(UserKeys()) << c.said;
    EXPECT_EQ(UserKeysHome(), TKeyHome::None) << c.said;
    const std::string problem = UserKeysProblem();
    EXPECT_NE(problem.find("the key file \"" + root.KeyFile().string() + "\" " + c.said), std::string::npos)
        << problem;
    EXPECT_NE(problem.find("restore it from a backup"), std::string::npos) << problem;
    TWideCrypt bag(true);
    bag.SetValue(u"A", u"b");
    EXPECT_EQ(bag.Encode(), "") << c.said;
    EXPECT_FALSE(KeepSecurityRecord("record")) << c.said;
    EXPECT_EQ(pellix_test::ReadBytes(root.KeyFile()), c.bytes);
  }
}

// Keys are made only for a root without stored lists: a key file lost beside lists
// stops the start rather than laying new keys over them.
TEST(UserKeysTest, AMissingKeyFileBesideStoredListsMakesNoKeys) {
  for (const char* list : {"history.pxd", "ident0.pxd", "bookmarks.bak", "vaults.tmp"}) {
    OwnRoot root;
    const fs::path folder = fs::path(std::getenv("PELLIX_HOME")) / kDataFolderName;
    fs::create_directory(folder);
    pellix_test::WriteBytes(folder / list, "stored");
    EXPECT_FALSE(UserKeys()) << list;
    const std::string problem = UserKeysProblem();
    EXPECT_NE(problem.find("the key file \"" + root.KeyFile().string() + "\" is missing"), std::string::npos)
        << problem;
    EXPECT_NE(problem.find("restore the key file from a backup"), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(root.KeyFile())) << list;
  }
}

// A key file of the first format is read as it was, and rewritten in the current one
// (same keys, with the security record and its check) only when the record is kept.
TEST(UserKeysTest, AKeyFileOfTheFirstFormatIsReadAndUpgradedWhenTheRecordIsKept) {
  OwnRoot root;
  const std::string keys = std::string(kKeyTableBytes, 't') + std::string(kFixedKeyTextLength, 'K');
  pellix_test::WriteBytes(root.KeyFile(), "PXK1F" + keys);
  ASSERT_TRUE(UserKeys());
  EXPECT_EQ(KeyBytes(*UserKeys()), keys);
  EXPECT_TRUE(KeyFileInFirstFormat());
  EXPECT_EQ(KeptSecurityRecord(), "");
  EXPECT_EQ(pellix_test::ReadBytes(root.KeyFile()), "PXK1F" + keys) << "nothing is rewritten by a read";

  ASSERT_TRUE(KeepSecurityRecord("the record"));
  EXPECT_EQ(pellix_test::ReadBytes(root.KeyFile()), KeyFileOf('F', keys, "the record"));
  EXPECT_FALSE(KeyFileInFirstFormat());
  OwnRoot other;
  ASSERT_TRUE(UserKeys());
  root.Enter();
  EXPECT_EQ(KeyBytes(*UserKeys()), keys);
  EXPECT_EQ(KeptSecurityRecord(), "the record");
  root.Leave();
}

// A key file of the first format has no check of its own: the start takes its keys
// only when they read the stored lists (or when no list holds a record, so that there
// is nothing they could fail to read); otherwise there are no keys, the problem names
// the file and the way back, and neither the key file nor a list is written.
TEST(UserKeysTest, AKeyFileOfTheFirstFormatIsTakenOnlyWhenItsKeysReadTheStoredLists) {
  const std::string keys = std::string(kKeyTableBytes, 't') + std::string(kFixedKeyTextLength, 'K');
  const std::string other = std::string(kKeyTableBytes, 'u') + std::string(kFixedKeyTextLength, 'K');
  struct Case {
    const char* what;
    const std::string& listKeys;
    bool record;
    bool taken;
  };
  const Case cases[] = {
      {"its keys wrote the lists", keys, true, true},
      {"other keys wrote the lists", other, true, false},
      {"the lists hold no record", other, false, true},
  };
  for (const Case& c : cases) {
    OwnRoot root;
    pellix_test::WriteBytes(root.KeyFile(), "PXK1F" + keys);
    const fs::path folder = fs::path(std::getenv("PELLIX_HOME")) / kDataFolderName;
    fs::create_directory(folder);
    {
      THistoryItems list;
      list.FilePath = (folder / kHistoryFile).string();
      list.Crypt.SetKey(std::u16string(c.listKeys.begin(), c.listKeys.begin() + kKeyTableBytes));
      if (c.record)
        static_cast<TFormItem*>(list.Add(std::make_unique<TFormItem>(&list)))->SetURL(u"http://a/");
      ASSERT_TRUE(list.SaveToFile()) << c.what;
    }
    const std::string listBytes = pellix_test::ReadBytes(folder / kHistoryFile);
    InitData(true);
    EXPECT_EQ(UserKeys() != nullptr, c.taken) << c.what;
    const std::string problem = UserKeysProblem();
    if (!c.taken) {
      EXPECT_EQ(DataFolder, "") << c.what;
      EXPECT_NE(problem.find("the key file \"" + root.KeyFile().string() + "\" is of the first format"),
                std::string::npos)
          << problem;
      EXPECT_NE(problem.find("restore the key file from a backup"), std::string::npos) << problem;
      EXPECT_FALSE(KeepSecurityRecord("record")) << c.what;
    }
    FinalizeData();
    EXPECT_EQ(pellix_test::ReadBytes(root.KeyFile()), "PXK1F" + keys) << c.what;
    EXPECT_EQ(pellix_test::ReadBytes(folder / kHistoryFile), listBytes) << c.what;
  }
}

// A key file that another could have put there or changed is not used: a link, one
// that others can write, one of another user.
TEST(UserKeysTest, AKeyFileOthersCouldWriteIsRefused) {
  const std::string keys = std::string(kKeyTableBytes, 't') + std::string(kFixedKeyTextLength, 'K');
  struct Case {
    const char* what;
    std::function<void(const fs::path& file)> prepare;
    const char* said;
    bool needsRoot;
  };
  const Case cases[] = {
      {"a link",
       [&](const fs::path& file) {
         pellix_test::WriteBytes(file.string() + ".elsewhere", KeyFileOf('F', keys));
         fs::create_symlink(file.string() + ".elsewhere", file);
       },
       "is a symbolic link", false},
      {"group-writable",
       [&](const fs::path& file) {
         pellix_test::WriteBytes(file, KeyFileOf('F', keys));
         fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
       },
       "can be written by other users", false},
      {"of another user",
       [&](const fs::path& file) {
         pellix_test::WriteBytes(file, KeyFileOf('F', keys));
         ASSERT_EQ(chown(file.c_str(), 4242, 4242), 0);
       },
       "belongs to another user", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {
      std::cout << "skipped \"" << c.what << "\": giving a file to another user needs root\n";
      continue;
    }
    OwnRoot root;
    c.prepare(root.KeyFile());
    EXPECT_FALSE(UserKeys()) << c.what;
    EXPECT_NE(UserKeysProblem().find("the key file \"" + root.KeyFile().string() + "\" " + c.said),
              std::string::npos)
        << UserKeysProblem();
  }
}

TEST(UserKeysTest, KeysGoToTheSecretStoreWhenOneAnswersAndAreNeverMadeAgain) {
  const std::string missing = pellix_test::PrivateKeyring::MissingTools();
  if (!missing.empty()) GTEST_SKIP() << "no secret store to test against: " << missing << " not installed";
  pellix_test::PrivateKeyring keyring;
  std::string why;
  ASSERT_TRUE(keyring.Start(why)) << why;
  OwnRoot root;
  const auto keys = UserKeys();
  ASSERT_TRUE(keys);
  EXPECT_EQ(UserKeysHome(), TKeyHome::SecretStore);
  EXPECT_EQ(pellix_test::ReadBytes(root.KeyFile()), KeyFileOf('S', ""))
      << "the file only says where the keys are";
  std::string secret;
  ASSERT_EQ(platform::LookupSecret(fs::path(std::getenv("PELLIX_HOME")).string(), secret),
            platform::TSecretLookup::Found);
  EXPECT_EQ(Base64Decode(secret), KeyBytes(*keys));

  // Read again at the next start (another root in between drops the cached keys).
  OwnRoot other;
  ASSERT_TRUE(UserKeys());
  root.Enter();
  ASSERT_TRUE(UserKeys());
  EXPECT_EQ(KeyBytes(*UserKeys()), KeyBytes(*keys));

  // A store that no longer answers gives no keys rather than new ones.
  keyring.Stop();
  other.Enter();
  UserKeys();
  root.Enter();
  EXPECT_FALSE(UserKeys());
  EXPECT_NE(UserKeysProblem().find("secret store"), std::string::npos) << UserKeysProblem();
  EXPECT_NE(UserKeysProblem().find(root.KeyFile().string()), std::string::npos) << UserKeysProblem();
  EXPECT_EQ(pellix_test::ReadBytes(root.KeyFile()), KeyFileOf('S', ""));
}

}  // namespace

}  // namespace user_keys_test
