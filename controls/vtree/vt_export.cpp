/*
 * Turns the nodes a tree yields for a chosen source into plain 8-bit or UTF-16 lines, an HTML
 * table, an RTF table or the clipboard's HTML document, and hands any of them to the clipboard as
 * a zero-terminated global block. Each export first collects its nodes through Nodes, finds the
 * deepest level among them and takes the visible columns and the main column from the header; cell
 * texts come only from the stored cell-text function. The main column is widened by one slot per
 * level so indented rows line up, and every text passes through its format's escape before it goes
 * into a growing buffer.
 */
#include "controls/vtree/vt_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/html_text.h"
#include "platform/base/text.h"
#include "platform/com/data_object.h"

namespace {

// Prints one integer through a printf format into a 32-char buffer; longer output is cut to 31
// characters.
std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "#RRGGBB" of the colour's value.
std::string HtmlColor(TColor color) {
  // COLORREF keeps red in the low byte, so the bytes print in reverse of their storage: 0x00FF8000
  // gives red 00, green 80, blue FF, "#0080FF".
  const COLORREF rgb = ColorToRGB(color);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return text;
}

// The UTF-8 of a text escaped for a double-quoted attribute value; cells and headers
// take the same escape, so a quote reads "&quot;" wherever it lands.
std::string HtmlEscaped(std::u16string_view text) {
  return ExportUtf8(platform::HtmlEscaped(text, platform::HtmlPlace::Attribute));
}

// The font's styles, size and name, and its colour: the body of a CSS font rule. Inside
// a double-quoted attribute the name takes single quotes.
std::string FontRule(TFont& font, char quote = '"') {
  // Styles come first, then the size and the quoted name: a bold 10pt font yields {font: bold 10pt
  // "Name";color:#RRGGBB;}, with single quotes when quote is '\''.
  std::string rule = "{font:";
  if (font.Style() & fsUnderline) rule += " underline";
  if (font.Style() & fsItalic) rule += " italic";
  if (font.Style() & fsBold) rule += " bold";
  rule += Format(" %dpt ", font.Size()) + quote + font.Name() + quote + ";";
  return rule + "color:" + HtmlColor(font.Color()) + ";}";
}

std::string RtfEscaped(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\r') {
    } else if (c == u'\n') {
      out += "\\line ";
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c > 127) {
      // Control words take signed 16-bit numbers.
      out += Format("\\u%d\\'3f", static_cast<std::int16_t>(c));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Opens a run with font-table index, colour-table index and size in half-points, so a 10pt font
// with indexes 0 and 1 gives \f0\cf1\fs20; the trailing space ends the last control word before
// the text.
std::string RtfFont(TFont& font, int fontIndex, int colorIndex) {
  std::string out =
      Format("\\f%d", fontIndex) + Format("\\cf%d", colorIndex) + Format("\\fs%d", font.Size() * 2);
  if (font.Style() & fsUnderline) out += "\\ul";
  if (font.Style() & fsItalic) out += "\\i";
  if (font.Style() & fsBold) out += "\\b";
  return out + " ";
}

// Switches off only the styles RtfFont switched on for the same font, so a plain font adds
// nothing, not even the separating space.
std::string RtfFontEnd(TFont& font) {
  std::string out;
  if (font.Style() & fsUnderline) out += "\\ul0";
  if (font.Style() & fsItalic) out += "\\i0";
  if (font.Style() & fsBold) out += "\\b0";
  return out.empty() ? out : out + " ";
}

// One colour-table entry, red then green then blue from the COLORREF bytes, ended by the semicolon
// that separates entries.
std::string RtfColor(TColor color) {
  const COLORREF rgb = ColorToRGB(color);
  return Format("\\red%d", rgb & 0xFF) + Format("\\green%d", (rgb >> 8) & 0xFF) +
         Format("\\blue%d;", (rgb >> 16) & 0xFF);
}

// Left for any alignment other than right-justified or centred.
const char* AlignAttribute(TAlignment alignment) {
  return alignment == taRightJustify ? " align=right"
         : alignment == taCenter     ? " align=center"
                                     : " align=left";
}

// Copies the text into a new global block with one zero unit appended, sized in bytes: "ab" as
// char16_t takes 3 units, 6 bytes. An empty text gives no block, so an export with no nodes puts
// nothing on the clipboard.
template <typename Char>
HGLOBAL BlockWithZero(const std::basic_string<Char>& text) {
  if (text.empty()) return nullptr;
  std::basic_string<Char> withZero = text;
  withZero.push_back(0);
  return platform::com::NewBlock(withZero.data(), withZero.size() * sizeof(Char));
}

// GetLocaleInfoA returns the count of characters written including the terminator, so a result
// above 1 means at least one separator character; only the first is used, and a failed call falls
// back to a comma.
char ListSeparator() {
  char separator[4] = {};
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLIST, separator, sizeof separator) > 1 ? separator[0]
                                                                                            : ',';
}

}  // namespace

// Code points below 0x80, 0x800 and 0x10000 take one, two and three bytes, the rest four.
std::string ExportUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) continue;
      // A valid pair is combined by the standard offset: D83D DE00 gives (0xD83D << 10) + 0xDE00 −
      // 0x35FDC00 = 0x1F600, which then takes the four-byte branch.
      c = (c << 10) + text[++i] - 0x35FDC00;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Keeps a reference to the tree, so the exporter must not outlive it; cellText_ is moved in and
// called once for every exported cell.
TVTContentExporter::TVTContentExporter(TViewTreePainting& tree, TVTCellTextFunction cellText)
    : tree_(tree), cellText_(std::move(cellText)) {}

// Collects nodes in the order the chosen first/next pair of the tree walks them; walk takes the
// step as a generic lambda so all five sources share one loop.
std::vector<PViewNode> TVTContentExporter::Nodes(TVSTTextSourceType source) {
  std::vector<PViewNode> nodes;
  auto walk = [&](PViewNode first, auto next) {
    for (PViewNode node = first; node != nullptr; node = next(node)) nodes.push_back(node);
  };
  switch (source) {
    case tstAll:
      walk(tree_.GetFirst(), [&](PViewNode n) { return tree_.GetNext(n); });
      break;
    case tstInitialized:
      walk(tree_.GetFirstInitialized(), [&](PViewNode n) { return tree_.GetNextInitialized(n); });
      break;
    case tstSelected:
      walk(tree_.GetFirstSelected(), [&](PViewNode n) { return tree_.GetNextSelected(n); });
      break;
    case tstCutCopySet:
      walk(tree_.GetFirstCutCopy(), [&](PViewNode n) { return tree_.GetNextCutCopy(n); });
      break;
    case tstVisible:
      walk(tree_.GetFirstVisible(), [&](PViewNode n) { return tree_.GetNextVisible(n); });
      break;
  }
  return nodes;
}

// The visible columns in position order; for a tree without columns column -1.
std::vector<TColumnIndex> TVTContentExporter::ExportColumns() const {
  // Callers compare each entry with MainColumn, so without columns the single NoColumn entry is
  // also the main one and takes the indentation.
  if (!tree_.Header().UseColumns()) return {NoColumn};
  return tree_.Header().Columns().VisibleColumns();
}

TColumnIndex TVTContentExporter::MainColumn() const {
  return tree_.Header().UseColumns() ? tree_.Header().MainColumn() : NoColumn;
}

template <typename Char>
std::basic_string<Char> TVTContentExporter::Lines(TVSTTextSourceType source, Char separator) {
  using Text = std::basic_string<Char>;
  // Only the 8-bit form converts, through WideToAnsi; the wide form passes the text through.
  auto convert = [](const std::u16string& text) -> Text {
    if constexpr (sizeof(Char) == 1) {
      return platform::WideToAnsi(text);
    } else {
      return text;
    }
  };
  // The 8-bit text quotes cells that hold the separator or a quote, doubling quotes;
  // the wide text quotes cells that hold the separator only.
  auto cell = [&](const std::u16string& wide) -> Text {
    Text text = convert(wide);
    const bool hasSeparator = text.find(separator) != Text::npos;
    const bool hasQuote = text.find(Char('"')) != Text::npos;
    // With ',' in the 8-bit form, a,b becomes "a,b" and a"b becomes "a""b"; in the wide form a"b
    // stays as it is and a quoted cell's quotes are not doubled.
    if (!hasSeparator && !(sizeof(Char) == 1 && hasQuote)) return text;
    Text quoted(1, Char('"'));
    for (Char c : text) {
      quoted += c;
      if (sizeof(Char) == 1 && c == Char('"')) quoted += c;
    }
    return quoted + Char('"');
  };
  // No nodes means no header either: an empty result, which BlockWithZero turns into no block.
  const std::vector<PViewNode> nodes = Nodes(source);
  if (nodes.empty()) return {};
  // The deepest level sets how many separator slots follow the main column's caption, so rows of
  // every depth have the same number of fields.
  std::uint32_t maxLevel = 0;
  for (PViewNode node : nodes) maxLevel = std::max(maxLevel, tree_.GetNodeLevel(node));
  const std::vector<TColumnIndex> columns = ExportColumns();
  const TColumnIndex main = MainColumn();
  const bool withColumns = tree_.Header().UseColumns();
  TBasicBufferedString<Char> buffer;
  const Text one(1, separator);
  auto repeat = [&](std::uint32_t count) { return Text(count, separator); };
  if (withColumns) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      buffer.Add(convert(tree_.Header().Columns()[columns[i]].Text()));
      // The main caption is followed by maxLevel empty fields, matching the slots indented rows
      // fill.
      if (columns[i] == main) buffer.Add(repeat(maxLevel));
      if (i + 1 < columns.size()) buffer.Add(one);
    }
    buffer.AddNewLine();
  }
  for (PViewNode node : nodes) {
    const std::uint32_t level = tree_.GetNodeLevel(node);
    // Without columns only the indented text is written, with no header, no trailing padding and
    // no quoting.
    if (!withColumns) {
      buffer.Add(repeat(level));
      buffer.Add(convert(cellText_(node, NoColumn)));
      buffer.AddNewLine();
      continue;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // A node at level L gets L separators before the main cell and maxLevel − L after it: with
      // maxLevel 2 a level-1 node writes ,text, so the main column spans three fields in every
      // row.
      if (columns[i] == main) buffer.Add(repeat(level));
      buffer.Add(cell(cellText_(node, columns[i])));
      if (columns[i] == main) buffer.Add(repeat(maxLevel - level));
      if (i + 1 < columns.size()) buffer.Add(one);
    }
    buffer.AddNewLine();
  }
  return buffer.AsString();
}

std::string TVTContentExporter::ContentToText(TVSTTextSourceType source, char separator) {
  return Lines<char>(source, separator);
}

std::u16string TVTContentExporter::ContentToUnicode(TVSTTextSourceType source, char16_t separator) {
  return Lines<char16_t>(source, separator);
}

std::string TVTContentExporter::ContentToHTML(TVSTTextSourceType source, const std::u16string& caption) {
  const std::vector<PViewNode> nodes = Nodes(source);
  if (nodes.empty()) return {};
  std::uint32_t maxLevel = 0;
  for (PViewNode node : nodes) maxLevel = std::max(maxLevel, tree_.GetNodeLevel(node));
  const TVTPaintOptions paint = tree_.TreeOptions().PaintOptions();
  const bool horizontalLines = (paint & toShowHorzGridLines) != 0;
  const bool verticalLines = (paint & toShowVertGridLines) != 0;
  const std::string lineStyle = tree_.LineStyle() == lsDotted ? "dotted" : "solid";
  const std::string gridColor = HtmlColor(tree_.Colors().Color(TVTColors::GridLineColor));
  TBufferedString html;
  html.Add("<style type=\"text/css\">");
  html.Add(".default" + FontRule(tree_.Font()));
  html.Add(".header" + FontRule(tree_.Header().Font()));
  // With horizontal grid lines the indent cells keep only a bottom border in the tree's line
  // style; otherwise they have none.
  if (horizontalLines) {
    html.Add(".noborder{border-style:" + lineStyle + ";");
    html.Add(" border-bottom:1;border-left:0;border-right:0; border-top:0;");
  } else {
    html.Add(".noborder{border-style:none;");
  }
  html.Add("}");
  html.Add(".normalborder {border-top:none; border-left:none; ");
  // Text cells get right and bottom borders in the grid colour only for the grid lines the tree
  // paints.
  html.Add(verticalLines ? "border-right:1 " + lineStyle + " " + gridColor + ";"
                         : std::string("border-right:none;"));
  html.Add(horizontalLines ? "border-bottom:1 " + lineStyle + " " + gridColor + ";"
                           : std::string("border-bottom:none;"));
  html.Add("}</style>");

  // Cell padding is the tree's margin; the table gets a frame only when some grid line is shown.
  html.Add("<table class=\"default\" bgcolor=" + HtmlColor(tree_.Color()) +
           " cellspacing=\"0\" cellpadding=" + Format("%d", tree_.Margin()));
  // The caption becomes an attribute on the table tag, escaped for a double-quoted value.
  if (!caption.empty()) html.Add(" caption=\"" + HtmlEscaped(caption) + "\"");
  if (horizontalLines || verticalLines) html.Add(" border=\"1\" frame=box");
  html.Add(">");

  const std::vector<TColumnIndex> columns = ExportColumns();
  const TColumnIndex main = MainColumn();
  if (tree_.Header().UseColumns()) {
    // The style attribute is double-quoted, so the font name inside it takes single quotes.
    html.Add("<tr class=\"header\" style=\"" + FontRule(tree_.Header().Font(), '\'') + "\">");
    for (TColumnIndex index : columns) {
      const TViewTreeColumn& column = tree_.Header().Columns()[index];
      html.Add("<th height=\"" + Format("%dpx\"", static_cast<int>(tree_.Header().Height())));
      if (column.ReadsRightToLeft()) html.Add(" dir=\"rtl\"");
      html.Add(AlignAttribute(column.Alignment()));
      // The main header spans maxLevel + 1 columns: the indent cells of the deepest rows plus the
      // text cell.
      if (index == main) html.Add(Format(" colspan=%d", static_cast<int>(maxLevel) + 1));
      // Only a column colour that differs from the tree's is written; other headers show the
      // table's bgcolor.
      if (column.Color() != tree_.Color()) html.Add(" bgcolor=" + HtmlColor(column.Color()));
      html.Add(Format(" width=\"%dpx\">", column.Width()));
      html.Add(HtmlEscaped(column.Text()));
      html.Add("</th>");
    }
    html.Add("</tr>");
  }
  for (PViewNode node : nodes) {
    const std::uint32_t level = tree_.GetNodeLevel(node);
    const std::string height = Format(" height=\"%dpx\"", node->NodeHeight);
    html.Add(" <tr class=\"default\">");
    for (TColumnIndex index : columns) {
      if (index == main) {
        // Each level adds an empty borderless cell one Indent wide before the main cell; with
        // maxLevel 2 a level-0 node writes none and spans 3, a level-2 node writes two and spans
        // 1, so every row covers maxLevel + 1 cells there.
        for (std::uint32_t i = 0; i < level; ++i) {
          html.Add("<td class=\"noborder\" width=\"" + Format("%dpx\"", static_cast<int>(tree_.Indent())) +
                   height + ">&nbsp;</td>");
        }
      }
      const std::u16string text = cellText_(node, index);
      const std::string span =
          index == main ? Format(" colspan=%d", static_cast<int>(maxLevel - level) + 1) : "";
      // An empty text still gets a non-breaking space so the cell keeps its height, but no border
      // class, alignment or padding.
      if (text.empty()) {
        html.Add(" <td" + height);
        html.Add(span);
        html.Add(">&nbsp;</td>");
        continue;
      }
      // Without columns the tree's own alignment is used, as there is no column entry to ask.
      const TAlignment alignment =
          index == NoColumn ? tree_.Alignment() : tree_.Header().Columns()[index].Alignment();
      html.Add(" <td class=\"normalborder\" " + height);
      html.Add(span + AlignAttribute(alignment));
      // Left and right padding are both the tree's text margin.
      html.Add(" style=\"" + Format("padding-left:%dpx;", tree_.TextMargin()) +
               Format("padding-right:%dpx;\">", tree_.TextMargin()));
      html.Add(HtmlEscaped(text));
      html.Add("</td>");
    }
    html.Add(" </tr>");
  }
  html.Add("</table>");
  return html.AsString();
}

std::string TVTContentExporter::ContentToRTF(TVSTTextSourceType source) {
  const std::vector<PViewNode> nodes = Nodes(source);
  if (nodes.empty()) return {};
  TFont& font = tree_.Font();
  TFont& headerFont = tree_.Header().Font();
  TBufferedString rtf;
  // Font 0 is the tree's font and font 1 the header's; the colour table opens with an empty entry,
  // so colour 1 is the tree font's colour and 2 the header font's, the indexes the RtfFont calls
  // below use.
  rtf.Add("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl");
  rtf.Add("{\\f0 " + font.Name() + ";}");
  rtf.Add("{\\f1 " + headerFont.Name() + ";}");
  rtf.Add("}{\\colortbl;" + RtfColor(font.Color()) + RtfColor(headerFont.Color()) + "}");
  const std::vector<TColumnIndex> columns = ExportColumns();
  const TColumnIndex main = MainColumn();
  const bool withColumns = tree_.Header().UseColumns();
  // A row of cells: the right edges, then each cell with its alignment.
  auto row = [&](const std::vector<std::string>& cells) {
    rtf.Add("\\uc1\\trowd\\trgaph70");
    // Right edges accumulate: columns 100 and 50 pixels wide give \cellx1500 and \cellx2250.
    int right = 0;
    for (TColumnIndex index : columns) {
      right += tree_.Header().Columns()[index].Width() * 15;  // pixels to twips
      rtf.Add(Format("\\cellx%d", right));
    }
    // cells must hold one entry per exported column in the same order; both callers build it from
    // columns.
    for (std::size_t i = 0; i < columns.size(); ++i) {
      rtf.Add("\\pard\\intbl");
      const TAlignment alignment = tree_.Header().Columns()[columns[i]].Alignment();
      // Left alignment writes nothing and keeps the reset \pard gives.
      if (alignment == taRightJustify) rtf.Add("\\qr");
      if (alignment == taCenter) rtf.Add("\\qc");
      rtf.Add(cells[i]);
      rtf.Add("\\cell");
    }
    rtf.Add("\\row");
  };
  if (withColumns) {
    std::vector<std::string> captions;
    captions.reserve(columns.size());
    for (TColumnIndex index : columns) {
      // Captions use font 1 and colour 2, the header's entries.
      captions.push_back(RtfFont(headerFont, 1, 2) + RtfEscaped(tree_.Header().Columns()[index].Text()) +
                         RtfFontEnd(headerFont));
    }
    row(captions);
  }
  for (PViewNode node : nodes) {
    const std::uint32_t level = tree_.GetNodeLevel(node);
    std::string indent;
    // Indentation is one tab per level; in a table only the main column's cell gets it.
    for (std::uint32_t i = 0; i < level; ++i) indent += "\\tab ";
    if (!withColumns) {
      // Without columns each node is its own paragraph rather than a table row.
      rtf.Add(RtfFont(font, 0, 1) + indent + RtfEscaped(cellText_(node, NoColumn)) + RtfFontEnd(font) +
              "\\pard\\par");
      continue;
    }
    std::vector<std::string> cells;
    cells.reserve(columns.size());
    for (TColumnIndex index : columns) {
      cells.push_back(RtfFont(font, 0, 1) + (index == main ? indent : "") +
                      RtfEscaped(cellText_(node, index)) + RtfFontEnd(font));
    }
    row(cells);
  }
  rtf.Add("}");
  return rtf.AsString();
}

std::string TVTContentExporter::ContentToClipboardHTML(TVSTTextSourceType source) {
  static constexpr const char* kOpening =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<html><head>\r\n"
      "<META http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\r\n"
      "</head><body><!--StartFragment-->";
  static constexpr const char* kClosing = "<!--EndFragment--></body></html>";
  // The fragment is ContentToHTML without a caption; no nodes gives no document at all.
  const std::string fragment = ContentToHTML(source);
  if (fragment.empty()) return {};
  // Each offset is printed zero-padded to 8 digits; the Version line, the four labels and line
  // ends total 97 bytes, so StartHTML is 97 and StartFragment is 97 plus the opening's length.
  auto header = [](int startHtml, int endHtml, int startFragment, int endFragment) {
    char text[160];
    std::snprintf(text, sizeof text, "Version:1.0\r\n%s%.8d\r\n%s%.8d\r\n%s%.8d\r\n%s%.8d\r\n",
                  "StartHTML:", startHtml, "EndHTML:", endHtml, "StartFragment:", startFragment,
                  "EndFragment:", endFragment);
    return std::string(text);
  };
  // The header's length does not depend on its numbers, which are 8 digits wide.
  const int startHtml = static_cast<int>(header(0, 0, 0, 0).size());
  // Every offset is a byte count into the returned string; the fragment is UTF-8, so its size() is
  // its byte length.
  const int startFragment = startHtml + static_cast<int>(std::strlen(kOpening));
  const int endFragment = startFragment + static_cast<int>(fragment.size());
  const int endHtml = endFragment + static_cast<int>(std::strlen(kClosing));
  return header(startHtml, endHtml, startFragment, endFragment) + kOpening + fragment + kClosing;
}

HGLOBAL TVTContentExporter::ContentToClipboard(WORD format, TVSTTextSourceType source) {
  const TTreeGlobals& globals = TreeGlobals();
  // Plain text is tab-separated; the non-standard format numbers compared below are those
  // InitializeTreeGlobals registers.
  if (format == CF_TEXT) return BlockWithZero(ContentToText(source, '\t'));
  if (format == CF_UNICODETEXT) return BlockWithZero(ContentToUnicode(source, u'\t'));
  // CSV separates cells with the user's locale list separator.
  if (format == globals.CF_CSV) return BlockWithZero(ContentToText(source, ListSeparator()));
  if (format == globals.CF_VRTF || format == globals.CF_VRTFNOOBJS)
    return BlockWithZero(ContentToRTF(source));
  if (format == globals.CF_HTML) return BlockWithZero(ContentToClipboardHTML(source));
  return nullptr;
}
