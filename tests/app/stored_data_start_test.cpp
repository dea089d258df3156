// The program itself on a state root of a user who has set it up, after the root's
// files were damaged, taken away or opened to others: it either starts on what it can
// trust, or refuses with exit code 1 and a message (standard error and the debug log)
// that names the file and the way back, writing nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "app/main_window/main_form.h"
#include "app/master_password/master_pass_form.h"
#include "app/program_run.h"
#include "app/start/start_up.h"
#include "app/window_base/dialog_launcher.h"
#include "common/test_env.h"
#include "data/data_globals.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "data/user_keys.h"
#include "platform/base/text.h"
#include "platform/kernel/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "support/registry_access.h"

namespace stored_data_start_test {

namespace {

namespace fs = std::filesystem;
using program_run::Eventually;
using program_run::RunProgram;
using program_run::StartProgram;
using program_run::WaitEnd;

bool InstanceRuns() { return FindWindowA(kMainFormClass, nullptr) != 0; }

// A state root of its own, set up as the program leaves it after its first run: keys,
// a master password (its record in the settings and with the keys), an identity and
// a form history entry.
class StoredRoot {
 public:
  StoredRoot() : previous_(std::getenv("PELLIX_HOME")) {
    setenv("PELLIX_HOME", root_.path().c_str(), 1);
    platform::registry::CloseDatabase();
    InitData(true);
    std::u16string fileNo;
    EXPECT_TRUE(StoreMasterPassword(u"secret-1", kSecurityOnce, 60));
    EXPECT_TRUE(CreateIdentityFile(u"Home", u"", fileNo));
    EXPECT_TRUE(LoadAllData(fileNo, u""));
    Config->WriteString(u"IDENTITY", fileNo);
    auto* entry = static_cast<TFormItem*>(HistoryList->Add(std::make_unique<TFormItem>(HistoryList.get())));
    entry->SetURL(u"http://kept.test/");
    entry->SetCaption(u"Kept");
    EXPECT_TRUE(HistoryList->SaveToFile());
    FinalizeData();
    // The debug log of the program goes to a file of the test.
    RegWriteString(HKEY_CURRENT_USER, "SOFTWARE\\RD", "VERSION", "1");
    setenv("PELLIX_DEBUG_OUTPUT", Log().c_str(), 1);
  }
  ~StoredRoot() {
    unsetenv("PELLIX_DEBUG_OUTPUT");
    platform::registry::CloseDatabase();
    setenv("PELLIX_HOME", previous_.c_str(), 1);
  }
  const fs::path& Root() const { return root_.path(); }
  fs::path KeyFile() const { return Root() / kKeyFileName; }
  fs::path Settings() const { return Root() / "pxcfg.ini"; }
  fs::path Registry() const { return Root() / "registry.db"; }
  fs::path Lists() const { return Root() / "PXData"; }
  fs::path Errors() const { return Root() / "errors.txt"; }
  fs::path Log() const { return Root() / "debug.log"; }

 private:
  std::string previous_;
  pellix_test::TempDir root_;
};

std::string WithoutLine(const std::string& text, const std::string& start) {
  const std::size_t at = text.find(start);
  if (at == std::string::npos) return text;
  const std::size_t end = text.find('\n', at);
  return text.substr(0, at) + (end == std::string::npos ? "" : text.substr(end + 1));
}

std::string SecurityLine(const std::string& settings) {
  const std::size_t at = settings.find("SECURITY=");
  return at == std::string::npos ? std::string() : settings.substr(at, settings.find('\r', at) - at);
}

// The keys, the settings and the lists, with their bytes.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::path& path : {root / "keys", root / "keys.real", root / "pxcfg.ini"}) {
    if (fs::is_regular_file(fs::symlink_status(path))) files[path.filename()] = pellix_test::ReadBytes(path);
  }
  for (const auto& entry : fs::directory_iterator(root / "PXData")) {
    if (!entry.is_symlink()) files[entry.path().filename()] = pellix_test::ReadBytes(entry.path());
  }
  return files;
}

// Text with its "%root%" standing for the state root.
std::string WithRoot(std::string text, const StoredRoot& stored) {
  for (std::size_t at = text.find("%root%"); at != std::string::npos; at = text.find("%root%"))
    text.replace(at, 6, stored.Root().string());
  return text;
}

// Each damaged, missing or foreign piece of a user's state stops the start: exit code
// 1, the message names the file and the way back, and no file of the root changes.
TEST(StoredDataStart, WhatCannotBeTrustedStopsTheStartWithAMessage) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void(const StoredRoot&)> damage;
    // The message's start after "pellix: ", and what it tells the user to do; %root%
    // stands for the state root.
    std::string said;
    std::string wayBack;
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"an empty key file", [](const StoredRoot& r) { pellix_test::WriteBytes(r.KeyFile(), ""); },
       "the key file \"%root%/keys\" is empty", "restore it from a backup"},
      {"a key file with a byte changed",
       [](const StoredRoot& r) {
         std::string bytes = pellix_test::ReadBytes(r.KeyFile());
         bytes[100] ^= 0x20;
         pellix_test::WriteBytes(r.KeyFile(), bytes);
       },
       "the key file \"%root%/keys\" is damaged", "restore it from a backup"},
      {"a cut key file",
       [](const StoredRoot& r) {
         const std::string bytes = pellix_test::ReadBytes(r.KeyFile());
         pellix_test::WriteBytes(r.KeyFile(), bytes.substr(0, 200));
       },
       "the key file \"%root%/keys\" is damaged", "restore it from a backup"},
      {"a key file taken away beside the lists", [](const StoredRoot& r) { fs::remove(r.KeyFile()); },
       "the key file \"%root%/keys\" is missing", "restore the key file from a backup"},
      {"a key file others can write",
       [](const StoredRoot& r) {
         fs::permissions(r.KeyFile(), fs::perms::others_write, fs::perm_options::add);
       },
       "the key file \"%root%/keys\" can be written by other users", "chmod go-w \"%root%/keys\""},
      {"a link in the key file's place",
       [](const StoredRoot& r) {
         fs::rename(r.KeyFile(), r.Root() / "keys.real");
         fs::create_symlink(r.Root() / "keys.real", r.KeyFile());
       },
       "the key file \"%root%/keys\" is a symbolic link", "put what it leads to in its place"},
      {"a state root everyone can write",
       [](const StoredRoot& r) { fs::permissions(r.Root(), fs::perms::all); },
       "the state folder \"%root%\" can be written by other users", "chmod go-w \"%root%\""},
      {"a list file everyone can write",
       [](const StoredRoot& r) { fs::permissions(r.Lists() / kHistoryFile, fs::perms::all); },
       "the list file \"%root%/PXData/history.pxd\" can be written by other users",
       "chmod go-w \"%root%/PXData/history.pxd\""},
      {"a link among the lists",
       [](const StoredRoot& r) { fs::create_symlink(r.KeyFile(), r.Lists() / "passwords.pxd"); },
       "the list file \"%root%/PXData/passwords.pxd\" is a symbolic link",
       "put what it leads to in its place"},
      {"a link in the registry store's place",
       [](const StoredRoot& r) {
         fs::rename(r.Registry(), r.Root() / "registry.real");
         fs::create_symlink(r.Root() / "registry.real", r.Registry());
       },
       "the registry store \"%root%/registry.db\" is a symbolic link", "put what it leads to in its place"},
      {"a registry store others can write",
       [](const StoredRoot& r) {
         fs::permissions(r.Registry(), fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::add);
       },
       "the registry store \"%root%/registry.db\" can be written by other users",
       "chmod go-w \"%root%/registry.db\""},
      {"a registry store far too large",
       [](const StoredRoot& r) {
         fs::resize_file(r.Registry(), platform::registry::kMaxDatabaseSize + 4096);
       },
       "the registry store \"%root%/registry.db\" is larger than a registry store can be",
       "restore it from a backup"},
      {"a settings file far too large",
       [](const StoredRoot& r) { fs::resize_file(r.Settings(), 3 * 1024 * 1024); },
       "the settings file \"%root%/pxcfg.ini\" is larger than a settings file can be",
       "restore it from a backup"},
      {"no security record anywhere beside the lists",
       [](const StoredRoot& r) {
         // A key file of the first format keeps no copy of the record.
         const std::string keys =
             pellix_test::ReadBytes(r.KeyFile()).substr(9, kKeyTableBytes + kFixedKeyTextLength);
         pellix_test::WriteBytes(r.KeyFile(), "PXK1F" + keys);
         pellix_test::WriteBytes(r.Settings(),
                                 WithoutLine(pellix_test::ReadBytes(r.Settings()), "SECURITY="));
       },
       "the settings file \"%root%/pxcfg.ini\" has no security record", "restore the settings from a backup"},
      {"a key file of the first format whose keys read none of the lists",
       [](const StoredRoot& r) {
         std::string keys =
             pellix_test::ReadBytes(r.KeyFile()).substr(9, kKeyTableBytes + kFixedKeyTextLength);
         keys[0] = static_cast<char>(keys[0] ^ 0x01);
         pellix_test::WriteBytes(r.KeyFile(), "PXK1F" + keys);
       },
       "the key file \"%root%/keys\" is of the first format", "restore the key file from a backup"},
      {"a state root of another user",
       [](const StoredRoot& r) { ASSERT_EQ(chown(r.Root().c_str(), 4242, 4242), 0); },
       "the state folder \"%root%\" belongs to another user", "sudo chown -R $USER \"%root%\"", true},
      {"a list file of another user",
       [](const StoredRoot& r) { ASSERT_EQ(chown((r.Lists() / kHistoryFile).c_str(), 4242, 4242), 0); },
       "the list file \"%root%/PXData/history.pxd\" belongs to another user",
       "sudo chown -R $USER \"%root%/PXData/history.pxd\"", true},
      {"a registry store of another user",
       [](const StoredRoot& r) { ASSERT_EQ(chown(r.Registry().c_str(), 4242, 4242), 0); },
       "the registry store \"%root%/registry.db\" belongs to another user",
       "sudo chown -R $USER \"%root%/registry.db\"", true},
      {"a key file of another user",
       [](const StoredRoot& r) { ASSERT_EQ(chown(r.KeyFile().c_str(), 4242, 4242), 0); },
       "the key file \"%root%/keys\" belongs to another user", "sudo chown -R $USER \"%root%/keys\"", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) {
      std::cout << "skipped \"" << c.what << "\": giving a file to another user needs root\n";
      continue;
    }
    StoredRoot stored;
    c.damage(stored);
    const auto before = Contents(stored.Root());
    EXPECT_EQ(RunProgram(program_run::Start{{}, {}, stored.Errors(), {}, {}}), 1) << c.what;
    const std::string said = WithRoot(c.said, stored);
    const std::string errors = pellix_test::ReadBytes(stored.Errors());
    EXPECT_EQ(errors.rfind("pellix: " + said, 0), 0u) << c.what << ": " << errors;
    EXPECT_NE(errors.find(WithRoot(c.wayBack, stored)), std::string::npos) << c.what << ": " << errors;
    // A state folder that is not the user's own, or a registry store refused, is not
    // logged to: the log's settings live in them.
    if (said.rfind("the state folder", 0) != 0 && said.rfind("the registry store", 0) != 0) {
      EXPECT_NE(pellix_test::ReadBytes(stored.Log()).find(said), std::string::npos) << c.what;
    }
    EXPECT_EQ(Contents(stored.Root()), before) << c.what;
    EXPECT_FALSE(InstanceRuns()) << c.what;
  }
}

// A state root that others can write stops the start before its settings are read,
// and a start from the desktop has no terminal: the refusal is a notice as well, as
// every refusal over the stored data is.
TEST(StoredDataStart, AStateRootRefusalIsShownInANotice) {
  StoredRoot stored;
  fs::permissions(stored.Root(), fs::perms::all);
  platform::message_box_driver::Clear();
  TDialogLauncher launcher;
  EXPECT_EQ(StartApplication({}, launcher), 1);
  const auto shown = platform::message_box_driver::Shown();
  platform::message_box_driver::Clear();
  ASSERT_EQ(shown.size(), 1u);
  const std::string text = platform::WideToAnsi(shown[0].Text);
  EXPECT_NE(text.find("the state folder \"" + stored.Root().string() + "\" can be written by other users"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("chmod go-w \"" + stored.Root().string() + "\""), std::string::npos) << text;
  EXPECT_EQ(shown[0].Type & MB_ICONERROR, MB_ICONERROR);
}

// Starts the program on the prepared root, waits for it to run and stops it again.
void RunAndStop(const StoredRoot& stored) {
  const int pid = StartProgram(program_run::Start{{}, {}, stored.Errors(), {}, {}});
  if (!Eventually(InstanceRuns)) {
    kill(pid, SIGKILL);
    FAIL() << "no instance; the program ended with " << WaitEnd(pid) << ": "
           << pellix_test::ReadBytes(stored.Errors());
  }
  EXPECT_EQ(RunProgram({"stop"}), 0);
  EXPECT_EQ(WaitEnd(pid), 0);
}

// A settings file that lost its security record, or got another one, gets the copy
// kept with the keys back, with a notice; the stored lists are read with the keys as
// they were.
TEST(StoredDataStart, ALostSecurityRecordIsRestoredFromTheKeys) {
  for (const char* damage : {"removed", "replaced"}) {
    StoredRoot stored;
    const std::string settings = pellix_test::ReadBytes(stored.Settings());
    const std::string record = SecurityLine(settings);
    ASSERT_FALSE(record.empty());
    std::string changed = WithoutLine(settings, "SECURITY=");
    if (std::string(damage) == "replaced") {
      const std::string other = MakeSecurityRecord(u"another-password", kSecurityNone, 0);
      changed = settings;
      changed.replace(changed.find(record), record.size(), "SECURITY=" + other);
    }
    pellix_test::WriteBytes(stored.Settings(), changed);
    RunAndStop(stored);
    EXPECT_EQ(SecurityLine(pellix_test::ReadBytes(stored.Settings())), record) << damage;
    const std::string log = pellix_test::ReadBytes(stored.Log());
    EXPECT_NE(log.find("was restored from the copy kept with the keys"), std::string::npos) << damage;
    EXPECT_NE(log.find(stored.Settings().string()), std::string::npos) << damage;
    EXPECT_EQ(log.find("could not be read"), std::string::npos) << damage << ": " << log;
  }
}

// A list whose record count does not match its records (a changed byte made it one
// fewer or one more, or bytes follow the last record) is damaged: the program starts,
// tells of the file, and never writes it over, so the records the count left out are
// still there to restore.
TEST(StoredDataStart, AListWhoseCountDoesNotMatchItsRecordsIsToldOfAndKept) {
  struct Damage {
    const char* what;
    std::function<void(std::string& bytes)> apply;
  };
  // The record count of these lists follows the magic.
  const Damage damages[] = {
      {"one record fewer", [](std::string& bytes) { bytes[4] = static_cast<char>(bytes[4] - 1); }},
      {"one record more", [](std::string& bytes) { bytes[4] = static_cast<char>(bytes[4] + 1); }},
      {"bytes after the last record", [](std::string& bytes) { bytes += std::string(4, '\0'); }},
  };
  for (const char* file : {kHistoryFile, kIdentitiesFile}) {
    for (const Damage& damage : damages) {
      const std::string what = std::string(file) + ", " + damage.what;
      StoredRoot stored;
      const fs::path path = stored.Lists() / file;
      std::string bytes = pellix_test::ReadBytes(path);
      damage.apply(bytes);
      pellix_test::WriteBytes(path, bytes);
      RunAndStop(stored);
      EXPECT_NE(pellix_test::ReadBytes(stored.Log()).find(path.string() + " could not be read"),
                std::string::npos)
          << what;
      EXPECT_EQ(pellix_test::ReadBytes(path), bytes) << what;
    }
  }
}

// A damaged list whose backup reads whole: the program asks (here on its terminal)
// whether to restore the backup. Yes keeps the damaged file aside and starts with the
// backup's records; No starts with the list unsaved and every file as it was.
TEST(StoredDataStart, ADamagedListsBackupIsOfferedAndRestoredOnYes) {
  for (const bool yes : {true, false}) {
    StoredRoot stored;
    const fs::path path = stored.Lists() / kHistoryFile;
    const fs::path backup = BackupFileName(path.string());
    const std::string good = pellix_test::ReadBytes(path);
    pellix_test::WriteBytes(backup, good);
    std::string damaged = good;
    damaged[4] = static_cast<char>(damaged[4] + 1);  // one record more than the file holds
    pellix_test::WriteBytes(path, damaged);
    int master = -1;
    const int child = pellix_test::StartOnTerminal({program_run::ProgramPath()}, master);
    std::string seen;
    ASSERT_TRUE(pellix_test::ReadUntil(master, "[Y]es / [N]o? ", seen)) << seen;
    EXPECT_NE(seen.find(path.string() + " could not be read"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Restore the backup copy " + backup.string() + "?"), std::string::npos) << seen;
    ASSERT_GT(write(master, yes ? "y\n" : "n\n", 2), 0);
    EXPECT_TRUE(Eventually(InstanceRuns)) << seen;
    EXPECT_EQ(RunProgram({"stop"}), 0);
    EXPECT_EQ(pellix_test::WaitChild(child), 0);
    close(master);
    EXPECT_EQ(pellix_test::ReadBytes(backup), good) << yes;
    if (yes) {
      EXPECT_EQ(pellix_test::ReadBytes(path.string() + ".damaged"), damaged);
      EXPECT_EQ(pellix_test::ReadBytes(path), good);
      setenv("PELLIX_HOME", stored.Root().c_str(), 1);
      THistoryItems history;
      history.FilePath = path.string();
      ASSERT_TRUE(history.LoadFromFile());
      ASSERT_EQ(history.Count(), 1);
      EXPECT_EQ(history.Form(0)->URL(), u"http://kept.test/");
    } else {
      EXPECT_EQ(pellix_test::ReadBytes(path), damaged);
      EXPECT_FALSE(fs::exists(path.string() + ".damaged"));
    }
  }
}

// A key file of the first format is still read; the start keeps the security record
// with the keys and so rewrites it in the current format, with the same keys.
TEST(StoredDataStart, AKeyFileOfTheFirstFormatIsReadAndUpgraded) {
  StoredRoot stored;
  const std::string keys =
      pellix_test::ReadBytes(stored.KeyFile()).substr(9, kKeyTableBytes + kFixedKeyTextLength);
  pellix_test::WriteBytes(stored.KeyFile(), "PXK1F" + keys);
  RunAndStop(stored);
  const std::string upgraded = pellix_test::ReadBytes(stored.KeyFile());
  EXPECT_EQ(upgraded.substr(0, 5), "PXK2F");
  EXPECT_EQ(upgraded.substr(9, keys.size()), keys);
  EXPECT_EQ(pellix_test::ReadBytes(stored.Log()).find("could not be read"), std::string::npos);
  // Read back as the program's data layer reads it.
  setenv("PELLIX_HOME", stored.Root().c_str(), 1);
  EXPECT_NE(KeptSecurityRecord(), "");
  THistoryItems history;
  history.FilePath = (stored.Lists() / kHistoryFile).string();
  ASSERT_TRUE(history.LoadFromFile());
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history.Form(0)->URL(), u"http://kept.test/");
}

}  // namespace

}  // namespace stored_data_start_test
