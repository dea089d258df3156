// Plug-ins: filter combination between a parser and its plug-ins, hooks that change
// delivery, and the character-set plug-in's META handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/htmllabel/mk_html_names.h"
#include "controls/htmllabel/mk_html_plugin.h"
#include "platform/base/text.h"

namespace plugin_test {

namespace {

// Records the pieces it hears of; optionally forces delivery.
class RecordingPlugin : public TMkHtmlParserPlugin {
 public:
  // Records the name of the parser's current tag. Setting deliver to true makes the parser deliver
  // a piece its own filters hide, as PluginHearsHiddenPiecesAndMayDeliverThem shows.
  void OnHtmlTag(bool& deliver) override {
    heard.push_back("tag:" + platform::WideToUtf8(HtmlParser()->Tag()->Name));
    if (forceDelivery) deliver = true;
  }
  // Records the comment text; forceDelivery works the same way as for tags.
  void OnComment(bool& deliver) override {
    heard.push_back("comment:" + platform::WideToUtf8(HtmlParser()->PieceText()));
    if (forceDelivery) deliver = true;
  }
  // Counts attach notifications, so a test can check that attaching twice to the same parser
  // notifies only once.
  void OnAttach() override { ++attached; }
  std::vector<std::string> heard;
  bool forceDelivery = false;
  int attached = 0;
};

// Sets a new source and collects what the parser delivers: tags as 'tag:name', with '+attrs' when
// attributes were read, and other pieces as 'kind:text'. Filters and plug-ins stay on the parser,
// so repeated calls reuse them.
std::vector<std::string> Delivered(TMkHtmlParser& parser, const std::string& html) {
  parser.SetSourceString(html);
  std::vector<std::string> out;
  while (parser.ReadNextPiece()) {
    const TMkTag* tag = parser.Tag();
    out.push_back(tag ? "tag:" + platform::WideToUtf8(tag->Name) + (tag->Count() ? "+attrs" : "")
                      : std::to_string(parser.PieceKind()) + ":" + platform::WideToUtf8(parser.PieceText()));
  }
  return out;
}

TEST(MkPlugin, AttachDetachAndCount) {
  TMkHtmlParser parser;
  {
    // Destroying the plug-in at the end of this scope detaches it, so the count drops to 0.
    RecordingPlugin plugin;
    plugin.SetHtmlParser(&parser);
    EXPECT_EQ(parser.PluginCount(), 1u);
    EXPECT_EQ(plugin.attached, 1);
    plugin.SetHtmlParser(&parser);
    EXPECT_EQ(plugin.attached, 1);
  }
  EXPECT_EQ(parser.PluginCount(), 0u);
  RecordingPlugin outlives;
  {
    TMkHtmlParser shortLived;
    // Destroying the parser clears the plug-in's parser pointer.
    outlives.SetHtmlParser(&shortLived);
  }
  EXPECT_EQ(outlives.HtmlParser(), nullptr);
}

TEST(MkPlugin, PluginHearsHiddenPiecesAndMayDeliverThem) {
  TMkHtmlParser parser;
  // The parser shows only text, while the plug-in asks for comments with fiShowLocal. It hears the
  // comment, but the parser delivers the comment only once the plug-in sets deliver. A disabled
  // plug-in hears nothing and the comment is hidden again.
  parser.SetFilter(pkText, fiShow);
  RecordingPlugin plugin;
  plugin.SetFilter(pkComment, fiShowLocal);
  plugin.SetHtmlParser(&parser);
  EXPECT_EQ(Delivered(parser, "a<!--c-->b"), (std::vector<std::string>{"13:a", "13:b"}));
  EXPECT_EQ(plugin.heard, (std::vector<std::string>{"comment:c"}));
  plugin.forceDelivery = true;
  EXPECT_EQ(Delivered(parser, "<!--d-->"), (std::vector<std::string>{"3:d"}));
  plugin.SetEnabled(false);
  plugin.heard.clear();
  EXPECT_EQ(Delivered(parser, "<!--e-->"), (std::vector<std::string>{}));
  EXPECT_TRUE(plugin.heard.empty());
}

TEST(MkPlugin, ShowHiddenFollowsWhetherAPluginShows) {
  TMkHtmlParser parser;
  // With fiShowHidden the parser delivers the start tag with its attributes only while no enabled
  // plug-in shows that tag. Once one does, the parser withholds the tag and the plug-in hears it;
  // disabling the plug-in restores delivery.
  parser.FilterHtmlTags().SetStartTags(fiShowHidden);
  EXPECT_EQ(Delivered(parser, "<b x=1>"), (std::vector<std::string>{"tag:b+attrs"}));
  RecordingPlugin showing;
  showing.FilterHtmlTags().SetStartTags(fiShow);
  showing.SetHtmlParser(&parser);
  EXPECT_EQ(Delivered(parser, "<b x=1>"), (std::vector<std::string>{}));
  EXPECT_EQ(showing.heard, (std::vector<std::string>{"tag:b"}));
  showing.SetEnabled(false);
  EXPECT_EQ(Delivered(parser, "<b x=1>"), (std::vector<std::string>{"tag:b+attrs"}));
}

TEST(MkPlugin, PerTagListsMakeTableEntriesOnlyForNamedTags) {
  TMkHtmlParser parser;
  parser.FilterHtmlTags().Set(fiShow, fiShow);
  RecordingPlugin plugin;
  plugin.TagFilters(tfHtml).SetFilter(7, fiShowLocal);  // B
  plugin.SetHtmlParser(&parser);
  EXPECT_NE(parser.TagWord(tfHtml, 7) & 0x400000, 0u);
  EXPECT_EQ(parser.TagWord(tfHtml, 54), 0u);  // I: filtered by the family word alone
  // The parser shows both tags, yet the plug-in hears only B, the one its own list selects.
  Delivered(parser, "<i><b></b>");
  EXPECT_EQ(plugin.heard, (std::vector<std::string>{"tag:b"}));
  plugin.TagFilters(tfHtml).SetFilter(54, fiShowLocal);  // a change reaches the parser at once
  plugin.heard.clear();
  Delivered(parser, "<i>");
  EXPECT_EQ(plugin.heard, (std::vector<std::string>{"tag:i"}));
  // Detaching removes the plug-in's entries from the parser's table.
  plugin.SetHtmlParser(nullptr);
  EXPECT_EQ(parser.TagWord(tfHtml, 7), 0u);
}

struct CharSetCall {
  std::u16string name;
  bool defaultMethods;
};

TEST(MkCharSetPlugin, MetaDeclarationsReachTheHandler) {
  struct Case {
    const char* html;
    std::vector<std::u16string> names;
  };
  // The http-equiv name matches in any case, 'Charset' is found in any case with blanks around
  // '=', and the value is trimmed and ends at ';'. A charset with no '=', or with ':' in its
  // place, reports nothing, and so does a META that is not Content-Type.
  const Case cases[] = {
      {"<meta http-equiv=\"CONTENT-type\" content=\"text/html; Charset = windows-1251 \">",
       {u"windows-1251"}},
      {"<meta http-equiv=Content-Type content=\"text/html; charset\">", {}},
      {"<meta http-equiv=Content-Type content=\"text/html; charset:x\">", {}},
      {"<meta http-equiv=refresh content=\"charset=x\">", {}},
      {"<meta http-equiv=content-type content=\"charset=utf-8;x\"></meta>", {u"utf-8"}},
  };
  for (const Case& c : cases) {
    TMkHtmlParser parser;
    parser.FilterHtmlTags().Set(fiShow, fiShow);
    TMkHtmlCharSetPlugin plugin;
    std::vector<std::u16string> names;
    plugin.SetOnCharSetChange(
        [&](TMkHtmlCharSetPlugin&, const std::u16string& name, TMkUnicodeReadMethods& methods, bool&) {
          names.push_back(name);
          // The handler is given the default read methods, which are the decoder in use before any
          // change.
          EXPECT_EQ(methods.ReadChar, kMkDefaultReadMethods.ReadChar);
        });
    plugin.SetHtmlParser(&parser);
    Delivered(parser, c.html);
    EXPECT_EQ(names, c.names) << c.html;
  }
}

TEST(MkCharSetPlugin, HandlerChoosesTheDecoderOrRefuses) {
  for (bool allow : {true, false}) {
    TMkHtmlParser parser;
    parser.SetFilter(pkText, fiShow);
    TMkHtmlCharSetPlugin plugin;
    plugin.SetOnCharSetChange(
        [&](TMkHtmlCharSetPlugin&, const std::u16string&, TMkUnicodeReadMethods& methods, bool& allowChange) {
          // The handler replaces the decoder with the UTF-16LE methods, and allowChange decides
          // whether the reader takes them.
          methods = kMkUtf16LEReadMethods;
          allowChange = allow;
        });
    plugin.SetHtmlParser(&parser);
    // After the META, the bytes "h\0i\0" read as "hi" only once the decoder changed.
    std::string html = "<meta http-equiv=Content-Type content='charset=utf-16'>";
    html += std::string("h\0i\0", 4);
    std::vector<std::string> pieces = Delivered(parser, html);
    ASSERT_EQ(pieces.size(), 1u);
    // With the change, the bytes after the META decode as 'hi'. When it is refused, the default
    // decoder keeps each byte, NULs included, hence the seven-byte string. The META itself is
    // hidden because only text is shown.
    EXPECT_EQ(pieces[0], allow ? "13:hi" : std::string("13:h\0i\0", 7)) << allow;
  }
}

TEST(MkCharSetPlugin, XmlDeclarationNeverChangesTheDecoder) {
  TMkHtmlParser parser;
  TMkHtmlCharSetPlugin plugin;
  int calls = 0;
  plugin.SetOnCharSetChange(
      [&](TMkHtmlCharSetPlugin&, const std::u16string&, TMkUnicodeReadMethods&, bool&) { ++calls; });
  plugin.SetHtmlParser(&parser);
  Delivered(parser, "<?xml version=\"1.0\" encoding=\"utf-16\"?><?xml form=x?>");
  // Neither the encoding declaration nor the second XML instruction reaches the handler, and
  // MkCharSetTable stays empty.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(MkCharSetTable().Count(), 0);
}

// The label's own set-up: tags and text shown, white space normalised, a
// character-set plug-in attached after the source is set.
TEST(MkCharSetPlugin, TheLabelsSettings) {
  TMkHtmlParser parser;
  parser.SetNormalizeWhiteSpace(true);
  parser.FilterHtmlTags().Set(fiShow, fiShow);
  parser.SetFilter(pkText, fiShow);
  parser.SetSourceString(
      "Enter the  password\r\nfor <b>My&nbsp;Vault</b><br><a href='help'>Help</a><!-- x -->.");
  TMkHtmlCharSetPlugin plugin;
  // The plug-in is attached after SetSourceString and reading still yields the expected pieces.
  // '&nbsp;' survives normalisation as U+00A0, CR LF collapses into a blank, and the comment is
  // hidden. AttributeValue(52) reads the attribute the parser tests show as href#52, and tags
  // without it give an empty string.
  plugin.SetHtmlParser(&parser);
  std::vector<std::string> pieces;
  while (parser.ReadNextPiece()) {
    const TMkTag* tag = parser.Tag();
    pieces.push_back(tag ? (tag->TagType == kMkEndTag ? "/" : "") + platform::WideToUtf8(tag->Name) + ":" +
                               platform::WideToUtf8(tag->AttributeValue(52))
                         : platform::WideToUtf8(parser.PieceText()));
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"Enter the password for ", "b:", "My\u00A0Vault",
                                              "/b:", "br:", "a:help", "Help", "/a:", "."}));
}

}  // namespace

}  // namespace plugin_test
