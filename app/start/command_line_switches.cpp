/*
 * Turns the first command-line argument into a start code through a fixed name table, and maps the
 * four window-showing codes to the main window's commands.
 */
#include "app/start/command_line_switches.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// Several names can give the same code: "regsrv" acts as "regserver", and "automation" as
// "embedding".
constexpr std::pair<const char*, TStartCode> kSwitches[] = {
    {"backup", scBackup},
    {"regserver", scRegServer},
    {"regsrv", scRegServer},
    {"unregserver", scUnregServer},
    {"install", scInstall},
    {"uninstall", scUninstall},
    {"afterinstall", scAfterInstall},
    {"showurl", scShowUrl},
    {"showbookmarks", scShowBookmarks},
    {"showhistory", scShowHistory},
    {"showpwdgen", scShowPwdGen},
    {"startup", scStartup},
    {"settings", scSettings},
    {"help", scHelp},
    {"stop", scStop},
    {"embedding", scEmbedding},
    {"automation", scEmbedding},
};

}  // namespace

TStartCode ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return scNormal;
  std::string word = arguments[0];
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Strips every leading "-" and "/". For example, "--Backup" is lowered to "--backup" and becomes
  // "backup". An argument made only of such characters becomes empty, matches nothing and gives a
  // normal start.
  word.erase(0,
             word.find_first_not_of("-/") == std::string::npos ? word.size() : word.find_first_not_of("-/"));
  for (const auto& [name, code] : kSwitches) {
    if (word == name) return code;
  }
  // Unknown words give a normal start, and arguments after the first never affect the code.
  return scNormal;
}

std::uint8_t PostCodeFor(TStartCode code) {
  switch (code) {
    case scShowBookmarks:
      return kCmdShowBookmarks;
    case scShowHistory:
      return kCmdShowHistory;
    case scShowPwdGen:
      return kCmdShowPasswordGenerator;
    case scSettings:
      return kCmdShowSettings;
    default:
      return kNoCommand;
  }
}
