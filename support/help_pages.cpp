#include "support/help_pages.h"

#include "platform/base/state_root.h"
#include "platform/base/text.h"
#include "platform/fs/whole_files.h"
#include "support/resource_files.h"

namespace {

constexpr char kVersionMark[] = "%VERSION%";

// Bytes of a path outside these are written as %XX in an address.
bool PlainInAddress(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos;
}

struct OwnPage {
  const char* resource;
  const char* fileName;
};
constexpr OwnPage kHelpPage{"HELP_PAGE", "help.html"};
constexpr OwnPage kAboutPage{"ABOUT_PAGE", "about.html"};

// The page's text as the program carries it, with its version; empty when the
// program carries no such page.
std::string PageText(const OwnPage& page) {
  std::string text;
  if (!LoadResourceText("", page.resource, text)) return {};
  if (const auto mark = text.find(kVersionMark); mark != std::string::npos) {
    text.replace(mark, sizeof kVersionMark - 1, ProgramVersion());
  }
  return text;
}

// The page's file, written when it is missing or holds other text; empty when the
// program carries no such page or it cannot be written.
std::string WrittenPage(const OwnPage& page) {
  const std::string text = PageText(page);
  if (text.empty()) return {};
  const std::filesystem::path folder = platform::StateFolder("help");
  if (folder.empty()) return {};
  std::string file = (folder / page.fileName).string();
  if (platform::ReadWholeFile(file) != text && !platform::WriteWholeFile(file, text)) return {};
  return file;
}

// A file's address: the bytes of its path (UTF-8, as the file system names it), each
// one that may not stand in an address written as %XX.
std::u16string FileAddress(const std::string& file, std::u16string_view anchor) {
  if (file.empty()) return {};
  std::string address = "file://";
  for (unsigned char c : file) {
    if (PlainInAddress(c)) {
      address += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      address += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  std::u16string wide = platform::AnsiToWide(address);
  if (!anchor.empty()) wide += u"#" + std::u16string(anchor);
  return wide;
}

}  // namespace

const char* ProgramVersion() { return PELLIX_VERSION; }

std::u16string HelpPageAddress(std::u16string_view anchor) {
  // The About page links to the help page: both are there together.
  WrittenPage(kAboutPage);
  return FileAddress(WrittenPage(kHelpPage), anchor);
}

std::u16string AboutPageAddress() {
  WrittenPage(kHelpPage);
  return FileAddress(WrittenPage(kAboutPage), {});
}

std::optional<std::string> OwnHelpPageText(std::u16string_view address) {
  const std::u16string_view page = address.substr(0, address.find(u'#'));
  for (const OwnPage* own : {&kHelpPage, &kAboutPage}) {
    const std::u16string ownAddress = FileAddress(WrittenPage(*own), {});
    if (!ownAddress.empty() && page == ownAddress) return PageText(*own);
  }
  return std::nullopt;
}
