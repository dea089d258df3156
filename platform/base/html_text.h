// Text put into HTML: the characters that would end or change the text where it
// lands are written as character references. One set of rules for every writer of
// HTML in the program.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Where an escaped text lands.
enum class HtmlPlace {
  // Between tags: "&", "<" and ">" become "&amp;", "&lt;" and "&gt;"; quotes stay.
  // The browser's outerHTML writes text this way, as browsers do, and the form filler
  // reads that text without decoding references, so a quote in a label stays a quote.
  Text,
  // Inside a double-quoted attribute value, or where the text may land in either
  // place: also '"' becomes "&quot;". Every writer here quotes values with double
  // quotes, so a single quote needs no reference.
  Attribute,
};

void AppendHtmlEscaped(std::u16string& out, std::u16string_view text, HtmlPlace place);
std::u16string HtmlEscaped(std::u16string_view text, HtmlPlace place);

}  // namespace platform
