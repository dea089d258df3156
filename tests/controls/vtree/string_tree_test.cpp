// The string tree: texts asked for through OnGetText, the main column's width cache,
// painting and measuring through OnPaintText, incremental search, the caption chunk
// of tree streams and the older form options.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/classlib/exceptions.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/input_driver.h"
#include "tests/controls/vtree/string_tree_support.h"

namespace string_tree_test {

namespace {

using vtree_test::ShownStringTree;
using vtree_test::TestStringTree;

TEST(StringTreeText, CellsShowTheDefaultTextUntilOnGetTextChangesIt) {
  TViewStringTree tree(nullptr);
  PViewNode node = tree.AppendChildNode(nullptr);
  // A fresh tree shows "Node" in every cell and does not count that default as stored, while an
  // empty default makes DefaultTextStored true.
  EXPECT_EQ(tree.GetCellText(node, NoColumn), u"Node");
  EXPECT_FALSE(tree.DefaultTextStored());
  tree.SetDefaultText(u"");
  EXPECT_EQ(tree.GetCellText(node, NoColumn), u"");
  EXPECT_TRUE(tree.DefaultTextStored());
  // The handler appends rather than assigns, so the expected "one" for column 1 holds only if the
  // text it is handed starts as the default, which is now empty.
  tree.OnGetText = [](TBaseViewTree*, PViewNode, TColumnIndex column, TVSTTextType, std::u16string& text) {
    text += column == 1 ? u"one" : u"other";
  };
  EXPECT_EQ(tree.GetCellText(node, 1), u"one");
  tree.OnGetText = nullptr;
}

TEST(StringTreeText, AskingForTextInitialisesTheNodeFirst) {
  TestStringTree tree;
  PViewNode node = tree.Add(nullptr, u"a");
  int inits = 0;
  tree.OnInitNode = [&](TViewTreeObject*, PViewNode, PViewNode, TViewNodeInitStates&) { ++inits; };
  // ReinitNode runs the init handler once. The counter is then reset and vsInitialized cleared by
  // hand, so the single count expected below can only come from GetCellText initialising the node
  // before it asks for text.
  tree.ReinitNode(node, false);
  inits = 0;
  node->Exclude(vsInitialized);
  tree.GetCellText(node, 0);
  EXPECT_EQ(inits, 1);
  EXPECT_TRUE(node->Has(vsInitialized));
  tree.OnInitNode = nullptr;
}

TEST(StringTreeText, OldFormOptionsTakeTheFirstTwoElementsOnly) {
  TViewStringTree tree(nullptr);
  // Only "toSaveCaptions" and "toShowStaticText" are taken. The third name and the unknown fourth
  // are ignored, and an empty list leaves no string option set.
  tree.ReadLegacyStringOptions({"toSaveCaptions", "toShowStaticText", "toAutoAcceptEditChange", "toUnknown"});
  EXPECT_EQ(tree.StringOptions(), toSaveCaptions | toShowStaticText);
  tree.ReadLegacyStringOptions({});
  EXPECT_EQ(tree.StringOptions(), 0);
  // The options object the tree owns is the string tree's own options class.
  EXPECT_EQ(tree.TreeOptions().ClassName(), "TStringTreeOptions");
}

TEST(StringTreeText, EmptyCellsAskTheBaseAnswer) {
  TestStringTree tree;
  PViewNode node = tree.Add(nullptr, u"full");
  // With an empty default, column 1, which this node has no text for, reads as empty, while column
  // 0 holding "full" does not. A handler can still overrule that answer.
  tree.SetDefaultText(u"");
  EXPECT_FALSE(tree.DoGetCellIsEmpty(node, 0));
  EXPECT_TRUE(tree.DoGetCellIsEmpty(node, 1));
  tree.OnGetCellIsEmpty = [](TViewTreeObject*, PViewNode, TColumnIndex, bool& isEmpty) { isEmpty = false; };
  EXPECT_FALSE(tree.DoGetCellIsEmpty(node, 1));
}

TEST(StringTreeSearch, TheSearchTextMustStartTheFocusedCellCaseSensitively) {
  TestStringTree tree;
  PViewNode abc = tree.Add(nullptr, u"abc"), xab = tree.Add(nullptr, u"xab"),
            upper = tree.Add(nullptr, u"ABC");
  // A zero result means a match because "ab" starts "abc". "xab" fails because the text must be a
  // prefix, "ABC" fails because the comparison keeps case, and an empty search text never matches.
  EXPECT_EQ(tree.DoIncrementalSearch(abc, u"ab"), 0);
  EXPECT_NE(tree.DoIncrementalSearch(xab, u"ab"), 0);
  EXPECT_NE(tree.DoIncrementalSearch(upper, u"ab"), 0);
  EXPECT_NE(tree.DoIncrementalSearch(abc, u""), 0);
  tree.OnIncrementalSearch = [](TViewTreeObject*, PViewNode, const std::u16string&, int& result) {
    result = 7;
  };
  // A handler's result is returned as it is, here 7, in place of the comparison.
  EXPECT_EQ(tree.DoIncrementalSearch(abc, u"ab"), 7);
}

// --- widths ---

TEST(StringTreeWidth, AMeasuredWidthStaysUntilTheNodeIsInvalidated) {
  TestStringTree tree;
  PViewNode node = tree.Add(nullptr, u"ab");
  // The measured width is the text plus a margin on each side, so even "ab" exceeds 2 *
  // TextMargin. The value is kept in the node's width cache.
  const int width = tree.DoGetNodeWidth(node, NoColumn, nullptr);
  EXPECT_GT(width, 2 * tree.TextMargin());
  EXPECT_EQ(tree.CachedWidth(node), width);
  tree.SetText(node, 0, u"a much longer text");
  // Changing the text alone keeps the cached width. Only InvalidateNodeRect zeroes the cache, and
  // the next measurement then sees the longer text.
  EXPECT_EQ(tree.DoGetNodeWidth(node, NoColumn, nullptr), width);
  tree.InvalidateNodeRect(node);
  EXPECT_EQ(tree.CachedWidth(node), 0);
  EXPECT_GT(tree.DoGetNodeWidth(node, NoColumn, nullptr), width);
}

TEST(StringTreeWidth, ReinitialisingANodeOrChangingTheFontForgetsWidths) {
  TestStringTree tree;
  PViewNode a = tree.Add(nullptr, u"abc"), b = tree.Add(nullptr, u"def");
  tree.DoGetNodeWidth(a, NoColumn, nullptr);
  tree.DoGetNodeWidth(b, NoColumn, nullptr);
  // Reinitialising clears the cache of that node only. b keeps its width until the font changes,
  // which drops every cached width.
  tree.ReinitNode(a, false);
  EXPECT_EQ(tree.CachedWidth(a), 0);
  EXPECT_NE(tree.CachedWidth(b), 0);
  const int height = tree.TextHeight();
  // A negative font height sets the character height, here 30 pixels, which is larger than the
  // default, so TextHeight grows as well.
  tree.Font().SetHeight(-30);
  EXPECT_EQ(tree.CachedWidth(b), 0);
  EXPECT_GT(tree.TextHeight(), height);
}

TEST(StringTreeWidth, OnPaintTextMakesTheMeasuredWidthFollowTheFont) {
  TestStringTree tree;
  PViewNode node = tree.Add(nullptr, u"some text");
  const int plain = tree.DoGetNodeWidth(node, NoColumn, nullptr);
  // The handler enlarges the canvas font while the node is measured, so once the cache is
  // invalidated the width comes out larger than the plain one.
  tree.OnPaintText = [](TBaseViewTree*, TCanvas& canvas, PViewNode, TColumnIndex, TVSTTextType) {
    canvas.Font().SetHeight(-24);
  };
  tree.InvalidateNodeRect(node);
  EXPECT_GT(tree.DoGetNodeWidth(node, NoColumn, nullptr), plain);
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  // An empty text measures exactly the two margins, whatever font the handler sets.
  EXPECT_EQ(tree.MeasureTextWidth(bitmap.Canvas(), node, NoColumn, u""), 2 * tree.TextMargin());
}

TEST(StringTreeWidth, ANewTextIsMeasuredBeforeTheScrollBarAndTheNextPaint) {
  // The tree is shown so that it has scroll bars whose horizontal range can be read.
  ShownStringTree shown(200, 100, {});
  TestStringTree& tree = *shown.tree;
  PViewNode node = tree.Add(nullptr, u"ab");
  tree.UpdateScrollBars(true);
  const int before = tree.RangeX();
  // Measuring first fills the cache with the short text's width, so the range can only grow if
  // SetCellText measures the new text itself.
  tree.DoGetNodeWidth(node, NoColumn, nullptr);
  tree.SetCellText(node, NoColumn, u"a caption that is a good deal longer than before");
  // newTexts records each text the tree passes on as new, here the caption just set.
  EXPECT_EQ(tree.newTexts.back(), u"a caption that is a good deal longer than before");
  // The scroll bar's range already holds the new text's width.
  const int range = tree.RangeX();
  EXPECT_GT(range, before);
  // The range covers the new text's width right after SetCellText, with no paint in between.
  EXPECT_GE(range, tree.DoGetNodeWidth(node, NoColumn, nullptr));
}

// --- streams ---

std::vector<std::uint8_t> Bytes(TMemoryStream& stream) { return stream.Memory(); }

TEST(StringTreeStream, TheCaptionChunkHoldsTheMainColumnsTextOfInitialisedNodes) {
  TestStringTree tree;
  tree.TreeOptions().SetStringOptions(toSaveCaptions);
  // Asking for the text initialises the node, and only initialised nodes get a caption chunk.
  PViewNode node = tree.Add(nullptr, u"Ab\u00e9");
  tree.GetCellText(node, 0);
  TMemoryStream stream;
  tree.WriteCaptionChunk(stream, node);
  // The chunk is an 8-byte header of two 32-bit little-endian values, the second being 6, the byte
  // length of the three UTF-16 units. The text follows in UTF-16LE, with "é" as 0xE9 0x00.
  const std::vector<std::uint8_t> expected = {3, 0, 0, 0, 6, 0, 0, 0, 'A', 0, 'b', 0, 0xE9, 0};
  EXPECT_EQ(Bytes(stream), expected);

  // Each case writes nothing: no toSaveCaptions, an empty caption, or a node never asked for its
  // text.
  struct Case {
    const char* what;
    TVTStringOptions options;
    std::u16string text;
    bool initialised;
  };
  const Case silent[] = {
      {"without toSaveCaptions", 0, u"x", true},
      {"an empty text", toSaveCaptions, u"", true},
      {"an uninitialised node", toSaveCaptions, u"x", false},
  };
  for (const Case& c : silent) {
    tree.TreeOptions().SetStringOptions(c.options);
    // The empty default keeps the empty-text case truly empty instead of showing "Node".
    tree.SetDefaultText(u"");
    PViewNode other = tree.Add(nullptr, c.text);
    if (c.initialised) tree.GetCellText(other, 0);
    TMemoryStream out;
    tree.WriteCaptionChunk(out, other);
    EXPECT_EQ(out.Size(), 0) << c.what;
  }
  TMemoryStream root;
  // The root node writes no caption chunk either.
  tree.WriteCaptionChunk(root, tree.RootNode());
  EXPECT_EQ(root.Size(), 0);
}

TEST(StringTreeStream, ACaptionChunkReadsBackThroughOnNewText) {
  TestStringTree tree;
  tree.TreeOptions().SetStringOptions(toSaveCaptions);
  PViewNode node = tree.Add(nullptr, u"Bookmarks \u00fc");
  tree.GetCellText(node, 0);
  TMemoryStream stream;
  tree.WriteCaptionChunk(stream, node);
  PViewNode copy = tree.Add(nullptr, u"");
  // Skipping the 8-byte header leaves only the text. "Bookmarks ü" is 11 UTF-16 units, so the size
  // passed is 22 bytes.
  stream.SetPosition(8);
  tree.ReadCaptionChunk(stream, copy, stream.Size() - 8);
  // The text read arrives through OnNewText and becomes the copy's main column text, and the read
  // consumes exactly the chunk.
  EXPECT_EQ(tree.newTexts, std::vector<std::u16string>{u"Bookmarks \u00fc"});
  EXPECT_EQ(tree.GetCellText(copy, 0), u"Bookmarks \u00fc");
  EXPECT_EQ(stream.Position(), stream.Size());
}

// Without a save handler every node chunk, a leaf's as a parent's, still holds its
// caption chunk and counts it in its size, so that the stream reads back whole.
TEST(StringTreeStream, EveryNodeOfASavedTreeCarriesItsCaption) {
  TestStringTree source;
  source.TreeOptions().SetStringOptions(toSaveCaptions);
  source.Add(source.Add(nullptr, u"ab"), u"c");
  source.Add(nullptr, u"d");
  // Every node is asked for its text so that all are initialised and each gets its caption chunk.
  for (PViewNode node = source.GetFirst(); node != nullptr; node = source.GetNext(node))
    source.GetCellText(node, 0);
  TMemoryStream stream;
  // The expected size counts 3 * (33 + 8) for the node chunks with their caption headers and 2 * 4
  // for the texts: "ab" takes 4 bytes and "c" and "d" take 2 each, 8 in all.
  source.SaveToStream(stream);
  // Three nodes of 33 bytes, each with a caption chunk of 8 bytes and its text.
  EXPECT_EQ(stream.Size(), 16 + 3 * (33 + 8) + 2 * 4);
  TestStringTree target;
  target.TreeOptions().SetStringOptions(toSaveCaptions);
  stream.SetPosition(0);
  target.LoadFromStream(stream);
  // A parent's caption follows its children's chunks.
  EXPECT_EQ(target.newTexts, (std::vector<std::u16string>{u"c", u"ab", u"d"}));
  // TotalCount includes the root, so four means all three saved nodes were rebuilt. Saving them
  // again must reproduce the same bytes.
  EXPECT_EQ(target.TotalCount(), 4u);
  TMemoryStream again;
  target.SaveToStream(again);
  EXPECT_EQ(Bytes(again), Bytes(stream));
}

TEST(StringTreeStream, DamagedCaptionChunksAreRefusedAndReadNothing) {
  struct Case {
    const char* what;
    std::int64_t size;
    int bytes;  // what follows the header
    bool refused;
  };
  // A refused size leaves the node's text, newTexts and the stream position untouched. The refused
  // cases are 10 bytes when the stream holds 4, a size near the 32-bit maximum, 3 bytes that are
  // not whole UTF-16 units, and a negative size.
  const Case cases[] = {
      {"size beyond the stream", 10, 4, true},
      {"a huge size", 0x7FFFFFF0, 4, true},
      {"an odd size", 3, 4, true},
      {"a negative size", -2, 4, true},
      {"an empty caption", 0, 0, false},
      {"size within the stream", 4, 6, false},
  };
  for (const Case& c : cases) {
    TestStringTree tree;
    PViewNode node = tree.Add(nullptr, u"keep");
    TMemoryStream stream;
    // u"xyz" holds 8 bytes with its terminator, enough for the most any case writes. Each case
    // writes only c.bytes of them.
    const char16_t data[] = u"xyz";
    stream.WriteBuffer(data, c.bytes);
    stream.SetPosition(0);
    if (c.refused) {
      EXPECT_THROW(tree.ReadCaptionChunk(stream, node, c.size), EReadError) << c.what;
      EXPECT_TRUE(tree.newTexts.empty()) << c.what;
      EXPECT_EQ(tree.GetCellText(node, 0), u"keep") << c.what;
      EXPECT_EQ(stream.Position(), 0) << c.what;
    } else {
      tree.ReadCaptionChunk(stream, node, c.size);
      ASSERT_EQ(tree.newTexts.size(), 1u) << c.what;
      // An accepted size of n bytes yields a text of n / 2 units and leaves the stream just after
      // them. So 4 bytes give two units and position 4, and 0 bytes give an empty text.
      EXPECT_EQ(tree.newTexts[0].size(), static_cast<std::size_t>(c.size / 2)) << c.what;
      EXPECT_EQ(stream.Position(), c.size) << c.what;
    }
  }
}

// --- painting ---

TEST(StringTreePaint, ACutOffCellIsShortenedWithAnEllipsisUnlessAHandlerDoesIt) {
  ShownStringTree shown(220, 80);
  TestStringTree& tree = *shown.tree;
  PViewNode node = tree.Add(nullptr, u"A very long bookmark name indeed");
  std::u16string shortened;
  // The handler records the text it is given and reports itself done, so the tree uses its "short"
  // instead of shortening with an ellipsis.
  tree.OnShortenString = [&](TBaseViewTree*, TCanvas&, PViewNode, TColumnIndex, const std::u16string& s,
                             int space, std::u16string& result, bool& done) {
    shortened = s;
    EXPECT_LT(space, 90);
    result = u"short";
    done = true;
  };
  tree.Repaint();
  // Repaint only queues the paint. Running pending input lets it happen, and the paint calls the
  // handler.
  platform::input_driver::RunPending();
  EXPECT_EQ(shortened, u"A very long bookmark name indeed");
  (void)node;
}

TEST(StringTreePaint, StaticTextIsAskedForOnlyWithItsOption) {
  ShownStringTree shown(220, 80);
  TestStringTree& tree = *shown.tree;
  PViewNode node = tree.Add(nullptr, u"a");
  // staticTexts supplies the static text the test tree hands out for this node.
  tree.staticTexts[node] = u"(static)";
  std::vector<TVSTTextType> painted;
  tree.OnPaintText = [&](TBaseViewTree*, TCanvas&, PViewNode, TColumnIndex column, TVSTTextType type) {
    if (column == 0) painted.push_back(type);
  };
  TBitmap bitmap;
  bitmap.SetSize(220, 20);
  // Without toShowStaticText no static text is painted. With it, the one row paints one static
  // text in column 0.
  tree.PaintTree(bitmap.Canvas(), RECT{0, 0, 220, 18}, POINT{0, 0}, DefaultPaintCycleOptions);
  EXPECT_EQ(std::count(painted.begin(), painted.end(), ttStatic), 0);
  tree.TreeOptions().SetStringOptions(toShowStaticText);
  painted.clear();
  tree.PaintTree(bitmap.Canvas(), RECT{0, 0, 220, 18}, POINT{0, 0}, DefaultPaintCycleOptions);
  EXPECT_EQ(std::count(painted.begin(), painted.end(), ttStatic), 1);
}

TEST(StringTreePaint, EmptyCellsAfterACellAreSpannedWithAutoSpanColumns) {
  ShownStringTree shown(220, 80);
  TestStringTree& tree = *shown.tree;
  // The empty default leaves columns without text truly empty.
  tree.SetDefaultText(u"");
  PViewNode spanning = tree.Add(nullptr, u"wide");
  PViewNode blocked = tree.Add(nullptr, u"wide", u"date");
  tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() | toAutoSpanColumns);
  TVTPaintInfo info;
  info.Node = spanning;
  info.Column = 0;
  info.CellRect = RECT{0, 0, 90, 18};
  // For the node with nothing after column 0, the cell grows right across the empty columns and no
  // column is returned. For the node with "date" in column 1, that column is returned and the rect
  // stays at 90.
  EXPECT_EQ(tree.FitCellPaintRect(info), InvalidColumn);
  EXPECT_EQ(info.CellRect.right, 210);
  info.Node = blocked;
  info.CellRect = RECT{0, 0, 90, 18};
  EXPECT_EQ(tree.FitCellPaintRect(info), 1);
  EXPECT_EQ(info.CellRect.right, 90);
}

TEST(StringTreeEditorText, TheTextInfoTakesTheCellsFontAndCentresOnItsLine) {
  ShownStringTree shown(220, 80);
  TestStringTree& tree = *shown.tree;
  PViewNode node = tree.Add(nullptr, u"name", u"date");
  TFont font;
  RECT r{};
  std::u16string text;
  tree.GetTextInfo(node, 1, font, r, text);
  EXPECT_EQ(text, u"date");
  EXPECT_EQ(font.Name(), "Pellix Test Fixed");
  const RECT cell = tree.GetDisplayRect(node, 1, true);
  EXPECT_EQ(r.left, cell.left);
  // The text rect keeps the cell's left edge. Its height is the cell's height less twice half the
  // spare room, in integer steps: a cell of 18 with a text height of 13 gives 18 - 2 * 2 = 14.
  EXPECT_EQ(r.bottom - r.top, cell.bottom - cell.top - (cell.bottom - cell.top - tree.TextHeight()) / 2 * 2);
  tree.OnPaintText = [](TBaseViewTree*, TCanvas& canvas, PViewNode, TColumnIndex, TVSTTextType) {
    canvas.Font().SetStyle(fsBold);
  };
  // The bold style OnPaintText sets shows up in the returned font, so GetTextInfo runs the paint
  // handler for the cell.
  tree.GetTextInfo(node, 1, font, r, text);
  EXPECT_EQ(font.Style(), static_cast<TFontStyles>(fsBold));
}

}  // namespace

}  // namespace string_tree_test
