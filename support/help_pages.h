// The program's own help: the help page and the About page are carried as resources
// and written into the folder "help" under the state root when an address of theirs
// is asked for (again whenever the program carries other text), so that the
// desktop's browser and the help window open them as local files. The About page
// shows the program's version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program's version, as the About page shows it.
const char* ProgramVersion();

// The address of the help page ("file://..."), at the part named Anchor when it is
// not empty; empty when the page cannot be written.
std::u16string HelpPageAddress(std::u16string_view anchor = {});
// The address of the About page; empty when it cannot be written.
std::u16string AboutPageAddress();

// The text of the program's own page at Address (its part after "#" left aside), as
// written under the state root; nothing for any other address.
std::optional<std::string> OwnHelpPageText(std::u16string_view address);
