// The program's own help and About pages: written under the state root from the
// resources the program carries, opened as file addresses (at a part of the page when
// asked), the About page with the program's version, a page changed on disk written
// anew, and a state root whose name needs escaping in an address.
#include "support/help_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/text.h"
#include "platform/kernel/fresh_home.h"

namespace help_pages_test {

namespace {

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using HelpPagesTest = FreshHome;

TEST_F(HelpPagesTest, ThePagesAreLocalFilesWithTheVersion) {
  const std::filesystem::path folder = home() / "help";
  const std::u16string help = HelpPageAddress();
  EXPECT_EQ(help, u"file://" + platform::AnsiToWide((folder / "help.html").string()));
  EXPECT_EQ(HelpPageAddress(u"topic-2614"), help + u"#topic-2614");
  EXPECT_NE(Contents(folder / "help.html").find("id=\"topic-2614\""), std::string::npos);

  EXPECT_EQ(AboutPageAddress(), u"file://" + platform::AnsiToWide((folder / "about.html").string()));
  const std::string about = Contents(folder / "about.html");
  EXPECT_NE(about.find(std::string("Version ") + ProgramVersion()), std::string::npos);
  EXPECT_EQ(about.find("%VERSION%"), std::string::npos);
  EXPECT_STRNE(ProgramVersion(), "");
  // Only the user reads them, as every file under the root.
  EXPECT_EQ(std::filesystem::status(folder / "about.html").permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);

  // A page changed on disk is written anew.
  std::ofstream(folder / "help.html") << "changed";
  HelpPageAddress();
  EXPECT_NE(Contents(folder / "help.html").find("Pellix Help"), std::string::npos);
}

TEST_F(HelpPagesTest, BytesThatMayNotStandInAnAddressAreEscaped) {
  const std::filesystem::path root = home() / "my data #1";
  std::filesystem::create_directories(root);
  setenv("PELLIX_HOME", root.c_str(), 1);
  const std::u16string address = AboutPageAddress();
  EXPECT_NE(address.find(u"/my%20data%20%231/help/about.html"), std::u16string::npos)
      << platform::WideToAnsi(address);
  EXPECT_TRUE(std::filesystem::exists(root / "help" / "about.html"));
}

// A root named in letters the 8-bit code page lacks: the address carries the bytes
// of the name the file system has, each escaped once.
TEST_F(HelpPagesTest, AFolderNamedInAnyLettersIsAddressedByItsOwnBytes) {
  const std::filesystem::path root = home() / "Дом Ωμέγα";
  std::filesystem::create_directories(root);
  setenv("PELLIX_HOME", root.c_str(), 1);
  const std::u16string address = HelpPageAddress();
  EXPECT_NE(address.find(u"/%D0%94%D0%BE%D0%BC%20%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1/help/help.html"),
            std::u16string::npos)
      << platform::WideToUtf8(address);
  EXPECT_TRUE(std::filesystem::exists(root / "help" / "help.html"));
}

}  // namespace

}  // namespace help_pages_test
