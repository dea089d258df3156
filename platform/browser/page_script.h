// The program's side of a page in Chromium (page_script.js, built into the program),
// run in an isolated world of each frame before the page's own scripts. It answers
// snapshots of the page (page_mirror.h), applies the program's changes and sends its
// forms, and reports the person's submits and context menus through a binding.
#pragma once

#include <string>
#include <string_view>

namespace platform::browser {

// The page script of one run: its reports carry Token and are made through the
// binding named Binding.
std::string PageScript(std::string_view token, std::string_view binding);

}  // namespace platform::browser
