/*
 * Builds the command tables from the list in menu_commands.def: host names and item flags are
 * filled by number at compile time, and the coming-soon test is a switch made from the same list.
 */
#include "formfill/menu_commands.h"

#include <cstddef>

namespace {

constexpr std::array<std::u16string_view, kCommandCount> HostNames() {
  std::array<std::u16string_view, kCommandCount> names{};
// Each entry stores its host name at its own number; numbers the list skips stay empty views.
#define PELLIX_COMMAND(Name, Number, HostName, TakesItem) names[Number] = HostName;
#include "formfill/menu_commands.def"
  return names;
}

// Only A to Z are folded; every other character must match exactly.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace

const std::array<std::u16string_view, kCommandCount> CommandNames = HostNames();

int CommandIdFromName(std::u16string_view name) {
  if (name.empty()) return 0;
  // Index 0 is skipped, so an unknown name and no command both answer 0.
  for (int i = 1; i < kCommandCount; ++i)
    if (SameName(CommandNames[i], name)) return i;
  return 0;
}

bool CommandTakesItem(int command) {
  static constexpr std::array<bool, kCommandCount> kTakesItem = [] {
    std::array<bool, kCommandCount> takes{};
#define PELLIX_COMMAND(Name, Number, HostName, TakesItem) takes[Number] = TakesItem;
#include "formfill/menu_commands.def"
    return takes;
  }();
  // Numbers out of range answer false before the table is indexed.
  return command > 0 && command < kCommandCount && kTakesItem[static_cast<std::size_t>(command)];
}

bool CommandComingSoon(int command) {
  switch (command) {
// PELLIX_COMMAND expands to nothing here, so only PELLIX_SOON entries add case labels, all falling
// through to one return true.
#define PELLIX_COMMAND(Name, Number, HostName, TakesItem)
#define PELLIX_SOON(Name, Number, HostName, TakesItem) case mc##Name:
#include "formfill/menu_commands.def"
    return true;
    default:
      return false;
  }
}
