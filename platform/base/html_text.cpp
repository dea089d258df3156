/*
 * Escapes UTF-16 text for HTML one code unit at a time, appending to a caller's string or to a new
 * one. The place decides only whether a double quote becomes "&quot;".
 */
#include "platform/base/html_text.h"

namespace platform {

void AppendHtmlEscaped(std::u16string& out, std::u16string_view text, HtmlPlace place) {
  for (char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += place == HtmlPlace::Attribute ? std::u16string_view(u"&quot;") : std::u16string_view(u"\"");
        break;
      default:
        out += c;
    }
  }
}

std::u16string HtmlEscaped(std::u16string_view text, HtmlPlace place) {
  std::u16string out;
  // Every unit is kept or replaced by a longer reference, so the result is at least this long.
  out.reserve(text.size());
  AppendHtmlEscaped(out, text, place);
  return out;
}

}  // namespace platform
