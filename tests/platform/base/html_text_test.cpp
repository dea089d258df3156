/*
 * Tests HtmlEscaped, which prepares text for an HTML text node or a double-quoted attribute value
 * by writing markup characters as references. Both places replace &, < and >, and the attribute
 * place also replaces the double quote. Apostrophes, NUL, characters outside ASCII and a lone
 * surrogate pass through unchanged.
 */
#include "platform/base/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace html_text_test {

namespace {

using platform::HtmlEscaped;
using platform::HtmlPlace;

// One input with its expected escaping in each of the two places.
struct EscapeCase {
  std::u16string text;
  std::u16string asText;
  std::u16string asAttribute;
};

TEST(HtmlEscaped, WritesMarkupCharactersAsReferences) {
  const EscapeCase cases[] = {
      {u"", u"", u""},
      {u"plain words", u"plain words", u"plain words"},
      {u"a & b", u"a &amp; b", u"a &amp; b"},
      // An escaped text is escaped again: it reads back as written.
      {u"&amp; &#60;", u"&amp;amp; &amp;#60;", u"&amp;amp; &amp;#60;"},
      {u"</td><script>x</script>", u"&lt;/td&gt;&lt;script&gt;x&lt;/script&gt;",
       u"&lt;/td&gt;&lt;script&gt;x&lt;/script&gt;"},
      // A quote ends a double-quoted value: only there it needs a reference.
      {u"x\" onclick=\"y", u"x\" onclick=\"y", u"x&quot; onclick=&quot;y"},
      {u"it's", u"it's", u"it's"},
      {u"a>b", u"a&gt;b", u"a&gt;b"},
      {std::u16string(u"nul\0end", 7), std::u16string(u"nul\0end", 7), std::u16string(u"nul\0end", 7)},
      {u"Zo\u00eb \u20ac \U0001F600", u"Zo\u00eb \u20ac \U0001F600", u"Zo\u00eb \u20ac \U0001F600"},
      {std::u16string(1, char16_t(0xD800)) + u"<", std::u16string(1, char16_t(0xD800)) + u"&lt;",
       std::u16string(1, char16_t(0xD800)) + u"&lt;"},
  };
  // Each case is checked in both places from the same input.
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(HtmlEscaped(c.text, HtmlPlace::Text), c.asText);
    EXPECT_EQ(HtmlEscaped(c.text, HtmlPlace::Attribute), c.asAttribute);
  }
}

TEST(HtmlEscaped, HostileTextNeverLeavesItsAttributeOrItsText) {
  // Mixes quotes, angle brackets, an apostrophe and a trailing ampersand, which could close an
  // attribute value or open a tag.
  const std::u16string hostile = u"\"><img src=x onerror=alert(1)>'\"&";
  for (HtmlPlace place : {HtmlPlace::Text, HtmlPlace::Attribute}) {
    const std::u16string escaped = HtmlEscaped(hostile, place);
    // No angle bracket may remain in either place, so no tag can open.
    EXPECT_EQ(escaped.find_first_of(u"<>"), std::u16string::npos);
    // Every "&" left begins one of the references written.
    for (std::size_t at = escaped.find(u'&'); at != std::u16string::npos; at = escaped.find(u'&', at + 1)) {
      const std::u16string_view rest = std::u16string_view(escaped).substr(at);
      EXPECT_TRUE(rest.starts_with(u"&amp;") || rest.starts_with(u"&lt;") || rest.starts_with(u"&gt;") ||
                  rest.starts_with(u"&quot;"));
    }
  }
  // Only the attribute place drops the double quote itself; the text place keeps it.
  EXPECT_EQ(HtmlEscaped(hostile, HtmlPlace::Attribute).find(u'"'), std::u16string::npos);
}

}  // namespace

}  // namespace html_text_test
