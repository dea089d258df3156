/*
 * Tests the install and uninstall actions: the autostart entry, removal of the program's keys and
 * data folder, and installer choices turned into shortcuts, tray settings and a browser button.
 * They also cover the notice for an oversized language file and the removal of browser menu
 * entries. Actions that need a whole program start run in a child process, through a registered
 * child role or ProgramTest. InstallerChoicesTest gives each case a fresh home and runs
 * UninstallCleanup after it, so shortcuts and keys do not carry over between cases.
 */
#include "app/start/install_actions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/program_run.h"
#include "app/recording_launcher.h"
#include "app/start/start_up.h"
#include "common/test_env.h"
#include "data/config.h"
#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/state_root.h"
#include "platform/base/text.h"
#include "platform/com/class_table.h"
#include "platform/fs/special_folders.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "support/files_folders.h"
#include "support/program_paths.h"
#include "support/registry_access.h"

namespace install_actions_test {

namespace {

// Uninstalls with every key deletion failing; the debug log goes to the file named.
const bool kFailingUninstall =
    pellix_test::RegisterChildRole("failing-uninstall", [](const std::vector<std::string>& args) {
      // The log path is the child's first argument; each debug line is appended to that file so
      // the parent can read it after the child has ended.
      const std::string log = args.at(0);
      platform::SetDebugOutputSink(
          [log](std::string_view line) { std::ofstream(log, std::ios::app) << line << '\n'; });
      // The next 1000 RegDeleteTreeA calls fail with ERROR_ACCESS_DENIED, which covers every key
      // deletion the uninstall makes while leaving file removal untouched.
      platform::faults::FailNext("RegDeleteTreeA", 1000, ERROR_ACCESS_DENIED);
      TRecordingLauncher launcher;
      // The child exits with the uninstall's result, which the parent expects to be 1 when a step
      // fails.
      return StartApplication({"uninstall"}, launcher);
    });

// The start at log-in is a desktop entry in the autostart folder that starts the
// program with its start-up switch.
TEST(InstallActions, RunEntryIsAnAutostartEntry) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_TRUE(SetRunEntry(true));
  const std::filesystem::path file = AutostartFile();
  EXPECT_EQ(file.filename(), "pellix.desktop");
  EXPECT_EQ(file.parent_path(), platform::StateRoot() / "Autostart");
  const std::string entry = pellix_test::ReadBytes(file);
  // rfind at position 0 matches only at the very start, so the entry must begin with its section
  // header and type line.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << entry;
  // Both the program file and the /startup switch are quoted on the Exec line.
  EXPECT_NE(entry.find("\nExec=\"" + ProgramFile() + "\" \"/startup\"\n"), std::string::npos) << entry;
  ASSERT_TRUE(SetRunEntry(false));
  EXPECT_FALSE(std::filesystem::exists(file));
  // Removing an entry that is already gone still reports success, so the call can be repeated.
  EXPECT_TRUE(SetRunEntry(false)) << "nothing to remove";
  CoUninitialize();
}

TEST(InstallActions, UninstallRemovesTheProgramsKeysAndStartEntry) {
  const program_run::ProgramFolderLock folder;
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_TRUE(SetRunEntry(true));
  RegWriteString(HKEY_CURRENT_USER, kPluginKey, "SHOW_TRAY", "1");
  RegWriteString(HKEY_LOCAL_MACHINE, kPluginKey, "ADD_TRAY", "1");
  // A value under a key that is not the program's shows that the cleanup removes only the
  // program's own key.
  RegWriteString(HKEY_CURRENT_USER, "Software\\Quindle", "INNOWIN", "0");
  UninstallCleanup();
  EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kPluginKey));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kPluginKey));
  EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, "Software\\Quindle", "INNOWIN")) << "other keys stay";
  CoUninitialize();
}

// An empty base path must not turn into the relative "PXData/" of the current folder.
TEST(InstallActions, DataFolderRemovalNeedsABasePath) {
  pellix_test::TempDir dir;
  std::filesystem::create_directories(dir / "PXData" / "inner");
  const auto previous = std::filesystem::current_path();
  // With the temporary folder as the current folder, a relative "PXData/" would resolve to the
  // folder made above. The previous folder is restored before the check so later tests are not
  // affected.
  std::filesystem::current_path(dir.path());
  RemoveDataFolder("");
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::exists(dir / "PXData" / "inner"));

  // With a real base path, the PXData folder below it is removed along with its inner folder.
  RemoveDataFolder(dir.path().string());
  EXPECT_FALSE(std::filesystem::exists(dir / "PXData"));
}

// The installer's choices as registry values, and what each leaves behind; every value
// is deleted once read. The installer's own keys stay, so each case has a registry of
// its own.
class InstallerChoicesTest : public FreshHome {
 protected:
  void SetUp() override {
    FreshHome::SetUp();
    CoInitialize(nullptr);
  }
  void TearDown() override {
    // Cleanup runs after every case so the shortcuts, autostart entry and keys a case makes do not
    // outlive it.
    UninstallCleanup();
    CoUninitialize();
    FreshHome::TearDown();
  }

  static std::filesystem::path Folder(int csidl) {
    return std::filesystem::path(GetSpecialFolderPath(csidl));
  }
  static std::filesystem::path Group() { return Folder(CSIDL_COMMON_PROGRAMS) / "Pellix"; }
  static std::filesystem::path DesktopLink() { return Folder(CSIDL_DESKTOPDIRECTORY) / "Pellix.desktop"; }
  // A missing value reads as "(none)", so an assertion can tell a missing value from an empty one.
  static std::string UserValue(const char* name) {
    return RegReadStringDef(HKEY_CURRENT_USER, kPluginKey, name, "(none)");
  }

 private:
  const program_run::ProgramFolderLock folder_;
};

TEST_F(InstallerChoicesTest, NoValuesMakeOnlyTheStartMenuGroup) {
  // With no installer values set, the result is the five start menu entries only: no uninstall
  // entry, desktop link, autostart entry or browser button.
  ApplyInstallerChoices();
  for (const char* name :
       {"Pellix", "Browse Form Bookmarks", "Browse Form History", "Password Generator", "Pellix Settings"}) {
    EXPECT_TRUE(std::filesystem::exists(Group() / (std::string(name) + ".desktop"))) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(Group() / "Uninstall Pellix.desktop"));
  EXPECT_FALSE(std::filesystem::exists(DesktopLink()));
  EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, IEButtonKey()));
  // The history entry starts the program with its /showhistory switch.
  EXPECT_NE(pellix_test::ReadBytes(Group() / "Browse Form History.desktop").find("/showhistory"),
            std::string::npos);
  // Opening the group to everyone is only recorded: the folder stays the user's.
  EXPECT_EQ(std::filesystem::status(Group()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(InstallerChoicesTest, EveryChoiceTakesEffectAndItsValueGoes) {
  // All five choices are set to "1" under the machine key before they are applied.
  for (const char* name : {"ADD_DESKTOP", "ADD_QUICKLAUNCH", "ADD_STARTMENU", "ADD_TRAY", "ADD_IEBTN"}) {
    RegWriteString(HKEY_LOCAL_MACHINE, kPluginKey, name, "1");
  }
  // The uninstall command has spaces around it and quotes inside, which the uninstall entry must
  // drop, leaving just the path.
  RegWriteString(
      HKEY_LOCAL_MACHINE,
      std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kInstallerAppId + "_is1",
      "UninstallString", "  \"/opt/pellix/unins000.exe\" ");
  ApplyInstallerChoices();
  for (const char* name : {"ADD_DESKTOP", "ADD_QUICKLAUNCH", "ADD_STARTMENU", "ADD_TRAY", "ADD_IEBTN"}) {
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kPluginKey, name)) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(DesktopLink()));

  const std::string uninstaller = pellix_test::ReadBytes(Group() / "Uninstall Pellix.desktop");
  EXPECT_NE(uninstaller.find("\nExec=\"/opt/pellix/unins000.exe\"\n"), std::string::npos)
      << "the command trimmed and out of its quotes: " << uninstaller;
  EXPECT_TRUE(std::filesystem::exists(AutostartFile()));
  // ADD_TRAY turns on both the tray and the start at log-in in the user's settings, and the
  // autostart entry is written too.
  EXPECT_EQ(UserValue("SHOW_TRAY"), "1");
  EXPECT_EQ(UserValue("RUN_STARTUP"), "1");
  const std::string button = IEButtonKey();
  EXPECT_EQ(RegReadStringDef(HKEY_LOCAL_MACHINE, button, "ButtonText", ""), "Pellix");
  EXPECT_EQ(RegReadStringDef(HKEY_LOCAL_MACHINE, button, "CLSID", ""), kExecButtonClsid);
  EXPECT_EQ(RegReadStringDef(HKEY_LOCAL_MACHINE, button, "Default Visible", ""), "Yes");
  const std::string icon = RegReadStringDef(HKEY_LOCAL_MACHINE, button, "Icon", "");
  // An icon file begins with the bytes 0, 0, 1, 0, so the path stored in the button's Icon value
  // must name a real icon.
  EXPECT_EQ(pellix_test::ReadBytes(icon).substr(0, 4), std::string("\0\0\1\0", 4)) << "an icon file";

  // Cleanup must undo every choice: the button key, its icon file, the group, the desktop link and
  // the autostart entry.
  UninstallCleanup();
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, button));
  EXPECT_FALSE(std::filesystem::exists(icon));
  EXPECT_FALSE(std::filesystem::exists(Group()));
  EXPECT_FALSE(std::filesystem::exists(DesktopLink()));
  EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
}

TEST_F(InstallerChoicesTest, NoTrayTurnsTheSettingsOffButKeepsTheStartEntry) {
  // The autostart entry is made beforehand, so the case shows that ADD_TRAY "0" turns off the
  // settings but leaves the entry in place.
  SetRunEntry(true);
  RegWriteString(HKEY_LOCAL_MACHINE, kPluginKey, "ADD_TRAY", "0");
  ApplyInstallerChoices();
  EXPECT_EQ(UserValue("SHOW_TRAY"), "0");
  EXPECT_EQ(UserValue("RUN_STARTUP"), "0");
  EXPECT_TRUE(std::filesystem::exists(AutostartFile()));
}

// A language file too large to read leaves the program in English, and the user is
// told with a notice that names the file; a language read whole tells nothing.
TEST(InstallActions, AnOversizedLanguageFileIsToldByName) {
  pellix_test::TempDir dir;
  std::filesystem::create_directories(dir / "Languages");
  std::filesystem::copy_file(pellix_test::Fixture("langpacks/PX_de.cab"), dir / "Languages" / "PX_de.cab");
  // Both translators share the same keys and folders, so the second one reads what the first left
  // in LangAct.
  const auto configure = [&](TTranslator2& translator) {
    translator.UserKey = "Software\\Quindle\\OversizedLanguage\\";
    translator.MachineKey = translator.UserKey + "Machine\\";
    translator.PackDir = (dir / "Languages").string() + "/";
    translator.LangDir = (dir / "LangAct").string() + "/";
    translator.Prefix = "PX";
    translator.InitLang();
  };
  platform::message_box_driver::Clear();
  TTranslator2 german;
  configure(german);
  // Choosing German leaves language.ini in LangAct, which is then read in full, so no notice is
  // shown.
  ASSERT_TRUE(german.SetLangByName("de"));
  TellOversizedLanguageFile(german);
  EXPECT_TRUE(platform::message_box_driver::Shown().empty());

  const std::filesystem::path file = dir / "LangAct" / "language.ini";
  // One byte over 16 MiB, 16777217 bytes, makes the file too large to read, so the restarted
  // translator loads no texts.
  std::filesystem::resize_file(file, 16 * 1024 * 1024 + 1);
  TTranslator2 restarted;
  configure(restarted);
  restarted.LoadLanguage();
  TellOversizedLanguageFile(restarted);
  EXPECT_TRUE(restarted.Texts.Empty());
  const auto shown = platform::message_box_driver::Shown();
  // The recorded notices are cleared before the assertions, so a failure does not leave them
  // behind for other tests.
  platform::message_box_driver::Clear();
  ASSERT_EQ(shown.size(), 1u);
  const std::string text = platform::WideToAnsi(shown[0].Text);
  EXPECT_NE(text.find("The language file " + file.string() + " is larger than a language file can be"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("goes on in English"), std::string::npos) << text;
  EXPECT_EQ(shown[0].Type & MB_ICONWARNING, MB_ICONWARNING);
}

TEST(InstallActions, OnlyThisProgramsBrowserMenuEntriesAreRemoved) {
  // The program's entry and another tool's entry are sibling subkeys under the same menu extension
  // key.
  const std::string ours = std::string(kMenuExtKey) + "\\&Pellix Fill";
  const std::string theirs = std::string(kMenuExtKey) + "\\Other Tool";
  RegWriteString(HKEY_CURRENT_USER, ours, "", "TBR:RES?M=PELLIX&C=FILL");
  RegWriteString(HKEY_CURRENT_USER, theirs, "", "res://other.dll/menu.htm");
  UnregisterIEMenus();
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, ours));
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, theirs));
  // The other tool's key is removed by hand, since UnregisterIEMenus is expected to leave it.
  RegDeleteKeyTree(HKEY_CURRENT_USER, theirs);
}

using program_run::ProgramTest;

// A stand-alone start keeps its lists and settings in the state root: uninstalling
// removes them there, with the program's keys; what is not the program's stays.
TEST_F(ProgramTest, UninstallRemovesTheDataWhereItIs) {
  // The program is started and stopped once so that a settings file exists in the home folder,
  // which the assertion below requires.
  const int pid = program_run::StartProgram();
  ASSERT_TRUE(program_run::Eventually([] { return FindWindowA("PellixMainForm", nullptr) != 0; }));
  kill(pid, SIGTERM);
  ASSERT_EQ(program_run::WaitEnd(pid), 0);
  // A list in the data folder, a file of the user's own and a settings value cover what the
  // uninstall must remove and what it must keep.
  pellix_test::WriteBytes(home() / "PXData" / "bookmarks.pxl", "a list");
  pellix_test::WriteBytes(home() / "notes.txt", "the user's own");
  RegWriteString(HKEY_CURRENT_USER, kPluginKey, "SHOW_TRAY", "1");
  ASSERT_TRUE(std::filesystem::exists(home() / ConfigFileName));

  EXPECT_EQ(program_run::RunProgram({"uninstall"}), 0);
  EXPECT_FALSE(std::filesystem::exists(home() / "PXData"));
  EXPECT_FALSE(std::filesystem::exists(home() / ConfigFileName));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kPluginKey));
  EXPECT_EQ(pellix_test::ReadBytes(home() / "notes.txt"), "the user's own");
}

// A step that fails is logged and reported; the steps after it still run.
TEST_F(ProgramTest, AFailingUninstallStepIsLoggedAndTheOthersRun) {
  const program_run::ProgramFolderLock folder;
  RegWriteString(HKEY_CURRENT_USER, "SOFTWARE\\RD", "VERSION", "1");
  RegWriteString(HKEY_CURRENT_USER, kPluginKey, "SHOW_TRAY", "1");
  pellix_test::WriteBytes(home() / ConfigFileName, "[Settings]\r\n");
  std::filesystem::create_directory(home() / "PXData");
  const std::filesystem::path log = home() / "debug.log";
  // In the child, every key deletion fails, so it exits with 1 and the user key stays. The data
  // folder and settings file are still removed, which shows the steps after the failure ran.
  EXPECT_EQ(pellix_test::RunChild("failing-uninstall", {log.string()}), 1);
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, kPluginKey));
  EXPECT_FALSE(std::filesystem::exists(home() / "PXData"));
  EXPECT_FALSE(std::filesystem::exists(home() / ConfigFileName));
  // The log must name the failed step, so a failing uninstall can be traced from the debug output.
  EXPECT_NE(pellix_test::ReadBytes(log).find("uninstall: the user's settings key could not be removed"),
            std::string::npos)
      << pellix_test::ReadBytes(log);
}

}  // namespace

}  // namespace install_actions_test
