// The menu commands by number and name, made from formfill/menu_commands.def: the
// numbers menu messages carry, and the names by which the host toolbar's menu texts
// travel to the host and back.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

enum TMenuCommand : int {
#define PELLIX_COMMAND(Name, Number, HostName, TakesItem) mc##Name = Number,
#include "formfill/menu_commands.def"
};

// The command numbers run from 1 to kCommandCount - 1 (0 is no command).
inline constexpr int kCommandCount = 1 + std::max({
#define PELLIX_COMMAND(Name, Number, HostName, TakesItem) Number,
#include "formfill/menu_commands.def"
                                         });

// The host names by number; empty for numbers without one.
extern const std::array<std::u16string_view, kCommandCount> CommandNames;

// The number of a host name (without regard to case); 0 when absent.
int CommandIdFromName(std::u16string_view name);
// Whether the command's menu items carry a data item's menu item id in their Tag (the
// bookmark, history and password commands); the others carry an index or 0.
bool CommandTakesItem(int command);
// Whether the menus offer the command before it is built (they answer "coming soon").
bool CommandComingSoon(int command);
