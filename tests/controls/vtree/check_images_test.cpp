// Check images, expand buttons, the line pattern and scaling: every check kind and
// state drawn, compared with the pictures the program carries or with the window
// system's frame drawing; the hot image under the mouse; a custom list; the
// selection behind a selected node's box; the plus and minus bitmaps as the buttons;
// OnGetLineStyle's pattern; ChangeScale.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "platform/classlib/forms.h"
#include "platform/gdi/frame_drawing.h"
#include "platform/gdi/load_image.h"
#include "platform/kernel/resources.h"
#include "platform/win/input_driver.h"
#include "tree_test_support.h"

namespace check_images_test {

namespace {

using vtree_test::Build;
using vtree_test::TestTree;

// Side of one check image cell in pixels: carried pictures are strips of such cells side by side,
// and Differences compares a square of this size unless told otherwise.
constexpr int kCell = 16;
// Marks background in the carried pictures and serves as the mask colour when images are added to
// a list; no square drawn in these tests uses it.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A tree with check boxes that notes where it drew each node's box and button (in
// the coordinates of the row).
class CheckTree : public TestTree {
 public:
  // ORs toCheckSupport into the current misc options, so the other options stay as they were and
  // each node's box is painted.
  CheckTree() { TreeOptions().SetMiscOptions(TreeOptions().MiscOptions() | toCheckSupport); }
  // Filled anew on every paint from the check image's XPos and YPos, so a test reads it only after
  // FirstRow or a window repaint has run; at() on a node that got no box throws and fails the
  // test.
  std::map<PViewNode, POINT> checkAt;
  // Holds r.left + x and r.top + y: the button's top-left corner within the painted row, where the
  // button bitmap's pixel (0, 0) lands.
  std::map<PViewNode, POINT> buttonAt;

 protected:
  void PaintCheckImage(const TVTPaintInfo& info) override {
    // Recorded before the base call, so the position is known even when the base draws nothing, as
    // with the custom kind that has no list.
    checkAt[info.Node] = POINT{info.ImageInfo[iiCheck].XPos, info.ImageInfo[iiCheck].YPos};
    TestTree::PaintCheckImage(info);
  }
  void PaintNodeButton(TCanvas& canvas, PViewNode node, const RECT& r, int x, int y, bool rtl) override {
    buttonAt[node] = POINT{r.left + x, r.top + y};
    TestTree::PaintNodeButton(canvas, node, r, x, y, rtl);
  }
};

// The first row of the tree, painted on its own.
std::unique_ptr<TBitmap> FirstRow(CheckTree& tree, TVTPaintOptions8 options = DefaultPaintCycleOptions) {
  // 200 by 18 pixels, painted from origin (0, 0), takes in only the tree's first row; the button
  // and line tests use rows 18 and up for the second row.
  auto row = std::make_unique<TBitmap>();
  row->SetSize(200, 18);
  tree.PaintTree(row->Canvas(), RECT{0, 0, 200, 18}, POINT{0, 0}, options);
  return row;
}

// Where the cell at (x, y) of the picture differs from the expected one; empty when
// it does not.
std::string Differences(TBitmap& picture, int x, int y, const std::function<COLORREF(int, int)>& expected,
                        int size = kCell) {
  // Walks the size-by-size square row by row; only the first mismatch is described, and the total
  // follows, e.g. "first at 2,5: ... (3 pixels)".
  std::ostringstream out;
  int count = 0;
  for (int cy = 0; cy < size; ++cy) {
    for (int cx = 0; cx < size; ++cx) {
      const COLORREF got = static_cast<COLORREF>(picture.Canvas().Pixel(x + cx, y + cy));
      const COLORREF want = expected(cx, cy);
      if (got == want) continue;
      // count++ == 0 is true once, so later mismatches only add to the count.
      if (count++ == 0) out << "first at " << cx << "," << cy << ": " << std::hex << got << " not " << want;
    }
  }
  // The first mismatch left the stream in hex; std::dec makes the count print in decimal.
  if (count > 0) out << std::dec << " (" << count << " pixels)";
  return out.str();
}

// The frame drawing's look of a box on the tree's colour.
std::function<COLORREF(int, int)> FrameDrawing(UINT state, TColor background) {
  // Held by a shared_ptr that the returned lambda captures, so the bitmap lives as long as the
  // std::function that reads it.
  auto cell = std::make_shared<TBitmap>();
  cell->SetSize(kCell, kCell);
  // The cell is filled with the tree's colour before the frame is drawn, so pixels
  // DrawFrameControl leaves alone compare equal to the tree's own background.
  cell->Canvas().Brush().SetColor(background);
  cell->Canvas().FillRect(RECT{0, 0, kCell, kCell});
  RECT r{0, 0, kCell, kCell};
  DrawFrameControl(cell->Canvas().Handle(), &r, DFC_BUTTON, state);
  return [cell](int x, int y) { return static_cast<COLORREF>(cell->Canvas().Pixel(x, y)); };
}

// Cell `index` of a picture the program carries, magenta showing the background.
std::function<COLORREF(int, int)> CarriedPicture(const char* name, bool mapped, int index,
                                                 TColor background) {
  // With mapped set, LR_LOADMAP3DCOLORS replaces the picture's greys with the system's 3D colours;
  // the XP set is loaded with no mapping.
  HBITMAP handle = static_cast<HBITMAP>(
      LoadImageA(platform::kProgramInstance, name, IMAGE_BITMAP, 0, 0, mapped ? LR_LOADMAP3DCOLORS : 0));
  std::shared_ptr<platform::gdi::Bitmap> picture = platform::gdi::BitmapOf(handle);
  // The handle is deleted at once; from here on the lambda reads only the picture object.
  DeleteObject(handle);
  return [picture, index, background](int x, int y) {
    // A picture that failed to load gives CLR_NONE for every pixel, so the comparison reports
    // differences and nothing dereferences the null pointer.
    if (!picture) return static_cast<COLORREF>(CLR_NONE);
    // Cells sit side by side, 4 bytes per pixel: for index 13 and x = 2 the column is 13 * 16 + 2
    // = 210, at byte 840 of the row.
    const std::uint8_t* p = picture->Row(y) + static_cast<std::ptrdiff_t>(index * kCell + x) * 4;
    // The bytes are stored blue, green, red, so they are swapped into a COLORREF.
    const COLORREF color = RGB(p[2], p[1], p[0]);
    return color == kMagenta ? static_cast<COLORREF>(ColorToRGB(background)) : color;
  };
}

// One look of a box: the node's type, state and disabled flag, with the image index and the frame
// flags that must draw the same thing.
struct StateCase {
  TCheckType type;
  TCheckState state;
  bool disabled;
  int index;                // what the check image table gives
  UINT frame;               // the frame drawing's flags for the same look
  bool frameDrawnWhenFlat;  // the system flat set's push buttons are the flat set's
};

// The hot images (10, 14, 18, 2, 6, 22) are left out here; AHotNodeShowsTheHotImage covers them.
const StateCase kStates[] = {
    {ctCheckBox, csUncheckedNormal, false, 9, DFCS_BUTTONCHECK, true},
    {ctCheckBox, csUncheckedPressed, false, 11, DFCS_BUTTONCHECK | DFCS_PUSHED, true},
    {ctCheckBox, csUncheckedNormal, true, 12, DFCS_BUTTONCHECK | DFCS_INACTIVE, true},
    {ctCheckBox, csCheckedNormal, false, 13, DFCS_BUTTONCHECK | DFCS_CHECKED, true},
    {ctCheckBox, csCheckedPressed, false, 15, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_PUSHED, true},
    {ctCheckBox, csCheckedNormal, true, 16, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE, true},
    {ctTriStateCheckBox, csCheckedNormal, false, 13, DFCS_BUTTONCHECK | DFCS_CHECKED, true},
    {ctTriStateCheckBox, csMixedNormal, false, 17, DFCS_BUTTON3STATE | DFCS_CHECKED, true},
    {ctTriStateCheckBox, csMixedPressed, false, 19, DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_PUSHED, true},
    {ctTriStateCheckBox, csMixedNormal, true, 20, DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_INACTIVE, true},
    {ctRadioButton, csUncheckedNormal, false, 1, DFCS_BUTTONRADIO, true},
    {ctRadioButton, csUncheckedPressed, false, 3, DFCS_BUTTONRADIO | DFCS_PUSHED, true},
    {ctRadioButton, csUncheckedNormal, true, 4, DFCS_BUTTONRADIO | DFCS_INACTIVE, true},
    {ctRadioButton, csCheckedNormal, false, 5, DFCS_BUTTONRADIO | DFCS_CHECKED, true},
    {ctRadioButton, csCheckedPressed, false, 7, DFCS_BUTTONRADIO | DFCS_CHECKED | DFCS_PUSHED, true},
    {ctRadioButton, csCheckedNormal, true, 8, DFCS_BUTTONRADIO | DFCS_CHECKED | DFCS_INACTIVE, true},
    {ctButton, csUncheckedNormal, false, 21, DFCS_BUTTONPUSH, false},
    {ctButton, csCheckedPressed, false, 23, DFCS_BUTTONPUSH | DFCS_PUSHED, false},
};

// Every case reuses one node, so the disabled flag is cleared as well as set; otherwise a disabled
// case would carry over into the next one.
void SetUpNode(CheckTree& tree, PViewNode node, const StateCase& c) {
  tree.SetCheckType(node, c.type);
  node->CheckState = c.state;
  if (c.disabled) {
    node->Include(vsDisabled);
  } else {
    node->Exclude(vsDisabled);
  }
}

TEST(TreeCheckImages, TheLightAndSystemKindsKeepTheFrameDrawingsLook) {
  struct KindCase {
    TCheckImageKind kind;
    UINT extra;
  };
  // Only the flat system kind adds DFCS_FLAT to the expected frame; the light and plain system
  // kinds must look like the unflagged frame drawing.
  const KindCase kinds[] = {{ckLightCheck, 0}, {ckSystem, 0}, {ckSystemFlat, DFCS_FLAT}};
  CheckTree tree;
  PViewNode node = Build(tree, {"A"}).at("A");
  for (const KindCase& k : kinds) {
    tree.SetCheckImageKind(k.kind);
    for (const StateCase& c : kStates) {
      // Push button cases are skipped for the flat kind, as frameDrawnWhenFlat says.
      if (k.kind == ckSystemFlat && !c.frameDrawnWhenFlat) continue;
      SCOPED_TRACE(testing::Message() << "kind " << k.kind << " image " << c.index);
      SetUpNode(tree, node, c);
      auto row = FirstRow(tree);
      const POINT at = tree.checkAt.at(node);
      // The expected look is drawn anew for every case with the state's own flags, e.g.
      // DFCS_BUTTONRADIO | DFCS_CHECKED | DFCS_PUSHED for image 7.
      EXPECT_EQ(Differences(*row, at.x, at.y, FrameDrawing(c.frame | k.extra, tree.Color())), "");
    }
  }
}

TEST(TreeCheckImages, EveryBitmapKindDrawsItsCarriedPictures) {
  struct KindCase {
    TCheckImageKind kind;
    const char* picture;
    bool mapped;
  };
  // Every kind but XP is loaded with 3D colour mapping, matching how the tree's lists look on
  // screen.
  const KindCase kinds[] = {{ckLightCheck, "VT_CHECK_LIGHT", true},
                            {ckDarkCheck, "VT_CHECK_DARK", true},
                            {ckLightTick, "VT_TICK_LIGHT", true},
                            {ckDarkTick, "VT_TICK_DARK", true},
                            {ckFlat, "VT_FLAT", true},
                            {ckXP, "VT_XP", false}};
  CheckTree tree;
  PViewNode node = Build(tree, {"A"}).at("A");
  for (const KindCase& k : kinds) {
    tree.SetCheckImageKind(k.kind);
    // The active list must be the very list GetCheckImageListFor hands out for that kind; ASSERT
    // stops the loop on the first kind that fails.
    ASSERT_EQ(tree.CheckImages(), tree.GetCheckImageListFor(k.kind));
    // 25 images cover indices 0 to 24, the full range GetCheckImage returns.
    ASSERT_EQ(tree.CheckImages()->Count(), 25) << k.picture;
    for (const StateCase& c : kStates) {
      SCOPED_TRACE(testing::Message() << k.picture << " image " << c.index);
      SetUpNode(tree, node, c);
      auto row = FirstRow(tree);
      const POINT at = tree.checkAt.at(node);
      EXPECT_EQ(Differences(*row, at.x, at.y, CarriedPicture(k.picture, k.mapped, c.index, tree.Color())),
                "");
    }
  }
  // The custom kind has no list of its own.
  EXPECT_EQ(tree.GetCheckImageListFor(ckCustom), nullptr);
}

TEST(TreeCheckImages, AHotNodeShowsTheHotImage) {
  const struct {
    TCheckType type;
    TCheckState state;
    int hotIndex;
  } cases[] = {{ctCheckBox, csUncheckedNormal, 10},     {ctCheckBox, csCheckedNormal, 14},
               {ctTriStateCheckBox, csMixedNormal, 18}, {ctRadioButton, csUncheckedNormal, 2},
               {ctRadioButton, csCheckedNormal, 6},     {ctButton, csUncheckedNormal, 22}};
  CheckTree tree;
  PViewNode node = Build(tree, {"A"}).at("A");
  // The XP set is used, whose hot cells the carried VT_XP picture holds.
  tree.SetCheckImageKind(ckXP);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hotIndex);
    tree.SetCheckType(node, c.type);
    node->CheckState = c.state;
    // Setting the hot reference directly makes the node hot without moving the mouse.
    tree.HotRef() = node;
    auto row = FirstRow(tree);
    const POINT at = tree.checkAt.at(node);
    EXPECT_EQ(Differences(*row, at.x, at.y, CarriedPicture("VT_XP", false, c.hotIndex, tree.Color())), "");
    // A disabled node has no hot look.
    node->Include(vsDisabled);
    // Checked through GetCheckImage rather than a paint: disabled wins over hot.
    EXPECT_NE(tree.GetCheckImage(node), c.hotIndex);
    node->Exclude(vsDisabled);
    // The hot reference is cleared so that the tree is left with no hot node.
    tree.HotRef() = nullptr;
  }
}

TEST(TreeCheckImages, TheMouseOverABoxMakesItHot) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto tree = std::make_unique<CheckTree>();
  tree->SetParent(form.get());
  tree->SetBounds(0, 0, 200, 100);
  auto n = Build(*tree, {"A", "B"});
  tree->SetCheckType(n.at("A"), ctCheckBox);
  tree->SetCheckType(n.at("B"), ctCheckBox);
  form->HandleNeeded();
  ShowWindow(form->Handle(), SW_SHOW);
  // Runs the pending window messages, so the first paint has filled checkAt before it is read.
  platform::input_driver::RunPending();
  const POINT at = tree->checkAt.at(n.at("B"));
  // checkAt is in row coordinates; B is the second row, so 18 is added to y, and the offsets 6 and
  // 7 land inside the box's face.
  const int x = at.x + 6, y = 18 + at.y + 7;
  // The light kind's hot image has a pale blue face where the normal one is white.
  auto faceOfB = [&] {
    // Lets the repaint caused by the hot change happen before the window is captured.
    platform::input_driver::RunPending();
    auto picture = platform::gdi::WindowPicture(tree->Handle());
    const std::uint8_t* p = picture->Row(y) + static_cast<std::ptrdiff_t>(x) * 4;
    return RGB(p[2], p[1], p[0]);
  };
  EXPECT_EQ(faceOfB(), RGB(255, 255, 255));
  // Sent straight to the window, so the tree works out the hot node from these client coordinates
  // alone.
  SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  EXPECT_EQ(tree->HotNode(), n.at("B"));
  EXPECT_EQ(faceOfB(), RGB(225, 235, 250));
  // 18 pixels up is the same spot in A's box, so A becomes hot and B's face turns back to white.
  SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y - 18));
  EXPECT_EQ(tree->HotNode(), n.at("A"));
  EXPECT_EQ(faceOfB(), RGB(255, 255, 255));
}

TEST(TreeCheckImages, ASystemColourChangeReloadsTheSetsDrawnInTheClassicGreys) {
  auto form = std::make_unique<TForm>(nullptr);
  auto tree = std::make_unique<CheckTree>();
  tree->SetParent(form.get());
  form->HandleNeeded();
  TImageList& light = *tree->GetCheckImageListFor(ckLightCheck);
  TImageList& dark = *tree->GetCheckImageListFor(ckDarkCheck);
  TImageList& xp = *tree->GetCheckImageListFor(ckXP);
  // Emptied first, to show that the message refills a list that has lost its pictures.
  light.Clear();
  // A picture added to the XP set stays: that set is not reloaded.
  TBitmap extra;
  extra.SetSize(kCell, kCell);
  xp.AddMasked(extra, static_cast<TColor>(kMagenta));
  // The light set ends with its 25 pictures and the dark set is not doubled to 50, while the XP
  // set keeps the extra picture and its 26 entries.
  SendMessageW(tree->Handle(), CM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(light.Count(), 25);
  EXPECT_EQ(dark.Count(), 25) << "a set that held its pictures holds them once, in the new colours";
  EXPECT_EQ(xp.Count(), 26);
  // Takes the added picture out again, leaving the XP list at its 25 images.
  xp.Delete(25);
}

// A list of 25 plain squares, image i in the colour (i, 100, 200).
std::unique_ptr<TImageList> ColouredList() {
  auto list = std::make_unique<TImageList>(nullptr, kCell, kCell);
  for (int i = 0; i < 25; ++i) {
    TBitmap image;
    image.SetSize(kCell, kCell);
    // The red channel is the index, so one pixel tells which image was drawn: image 5 is RGB(5,
    // 100, 200).
    image.Canvas().Brush().SetColor(static_cast<TColor>(RGB(i, 100, 200)));
    image.Canvas().FillRect(RECT{0, 0, kCell, kCell});
    list->AddMasked(image, static_cast<TColor>(kMagenta));
  }
  return list;
}

TEST(TreeCheckImages, TheCustomListIsUsedUntilItGoes) {
  CheckTree tree;
  PViewNode node = Build(tree, {"A"}).at("A");
  tree.SetCheckType(node, ctRadioButton);
  node->CheckState = csCheckedNormal;
  auto list = ColouredList();
  // The custom kind without a list draws no box.
  tree.SetCheckImageKind(ckCustom);
  // The custom kind with no list set gives no active list, so the centre of the box stays the
  // tree's colour.
  EXPECT_EQ(tree.CheckImages(), nullptr);
  auto row = FirstRow(tree);
  POINT at = tree.checkAt.at(node);
  EXPECT_EQ(row->Canvas().Pixel(at.x + 8, at.y + 8), ColorToRGB(tree.Color()));
  tree.SetCustomCheckImages(list.get());
  EXPECT_EQ(tree.CheckImages(), list.get());
  row = FirstRow(tree);
  // A checked, normal radio button uses image 5, so the centre shows image 5's colour.
  EXPECT_EQ(row->Canvas().Pixel(at.x + 8, at.y + 8), RGB(5, 100, 200));
  // Another kind leaves the custom list kept but unused.
  tree.SetCheckImageKind(ckFlat);
  EXPECT_EQ(tree.CustomCheckImages(), list.get());
  // Only the active list changes; the custom list stays stored.
  EXPECT_EQ(tree.CheckImages(), tree.GetCheckImageListFor(ckFlat));
  tree.SetCheckImageKind(ckCustom);
  // A list that is freed is let go: the tree falls back to the light check kind and
  // draws its boxes.
  list.reset();
  EXPECT_EQ(tree.CustomCheckImages(), nullptr);
  EXPECT_EQ(tree.CheckImages(), tree.GetCheckImageListFor(ckLightCheck));
  EXPECT_EQ(tree.CheckImageKind(), ckLightCheck);
  row = FirstRow(tree);
  // A fresh tree with its default kind draws the light check look; its row is the reference for
  // the fallback.
  CheckTree light;
  PViewNode lightNode = Build(light, {"A"}).at("A");
  light.SetCheckType(lightNode, ctRadioButton);
  lightNode->CheckState = csCheckedNormal;
  auto lightRow = FirstRow(light);
  EXPECT_EQ(Differences(*row, at.x, at.y,
                        [&](int x, int y) {
                          return static_cast<COLORREF>(lightRow->Canvas().Pixel(at.x + x, at.y + y));
                        }),
            "");
  // Counts non-background pixels, so the comparison above cannot pass with both rows empty.
  int drawn = 0;
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x)
      drawn += static_cast<COLORREF>(row->Canvas().Pixel(at.x + x, at.y + y)) != ColorToRGB(tree.Color());
  }
  EXPECT_GT(drawn, 0);
}

// The custom list's changes reach the tree's window at once, until the list is another.
TEST(TreeCheckImages, AChangeOfTheCustomListRepaintsTheTree) {
  auto form = std::make_unique<TForm>(nullptr);
  // The tree is parented to the form and is not deleted here; form.reset() takes it down before
  // the lists go.
  auto* tree = new CheckTree();
  tree->SetParent(form.get());
  PViewNode node = Build(*tree, {"A"}).at("A");
  tree->SetCheckType(node, ctRadioButton);
  form->HandleNeeded();
  auto list = ColouredList();
  auto other = ColouredList();
  tree->SetCheckImageKind(ckCustom);
  tree->SetCustomCheckImages(list.get());
  // GetUpdateRect is nonzero exactly when the window has an area waiting to be repainted.
  auto dirty = [&] {
    RECT update{};
    return GetUpdateRect(tree->Handle(), &update, FALSE) != FALSE;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool repainted;
  };
  TBitmap picture;
  picture.SetSize(kCell, kCell);
  const Case cases[] = {
      {"a picture replaced", [&] { list->Replace(2, &picture, nullptr); }, true},
      {"a picture added", [&] { list->AddMasked(picture, static_cast<TColor>(kMagenta)); }, true},
      {"the list's background", [&] { list->SetBkColor(clRed); }, true},
      {"a list no longer the tree's",
       [&] {
         tree->SetCustomCheckImages(other.get());
         // Switching the list may itself invalidate the tree; validating again before Clear
         // isolates what the old list's change does.
         ValidateRect(tree->Handle(), nullptr);
         list->Clear();
       },
       false},
      {"the new list", [&] { other->Delete(0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with nothing pending, so dirty() reports only what c.change() caused.
    ValidateRect(tree->Handle(), nullptr);
    c.change();
    EXPECT_EQ(dirty(), c.repainted);
  }
  // The tree may go before its list, and the list before the tree.
  form.reset();
  // Clearing a list after its tree is gone must not reach the freed tree.
  other->Clear();
}

TEST(TreeCheckImages, ASelectedNodesBoxStandsOnTheSelectionColour) {
  CheckTree tree;
  PViewNode node = Build(tree, {"A"}).at("A");
  tree.SetCheckType(node, ctRadioButton);
  tree.SetSelected(node, true);
  struct Case {
    TVTPaintOptions paintOptions;
    TVTPaintOptions8 cycle;
    TColor corner;
  };
  // Unfocused, the selection uses the unfocused selection colour; in popup mode it uses the
  // focused one.
  const Case cases[] = {
      {0, DefaultPaintCycleOptions, tree.Colors().Color(TVTColors::UnfocusedSelectionColor)},
      {toPopupMode, DefaultPaintCycleOptions, tree.Colors().Color(TVTColors::FocusedSelectionColor)},
      // The drag picture keeps the tree's colour there.
      {0, poDrawSelection | poSelectedOnly, tree.Color()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycle);
    // toPopupMode is cleared before the case's options are ORed in, so the popup case does not
    // carry over into the drag picture case.
    tree.TreeOptions().SetPaintOptions((tree.TreeOptions().PaintOptions() & ~toPopupMode) | c.paintOptions);
    auto row = FirstRow(tree, c.cycle);
    const POINT at = tree.checkAt.at(node);
    // The radio button leaves the cell's corners to the background.
    EXPECT_EQ(row->Canvas().Pixel(at.x + 15, at.y), ColorToRGB(c.corner));
  }
}

TEST(TreeButtons, ThePlusAndMinusBitmapsAreTheButtons) {
  struct Case {
    TVTButtonStyle style;
    TVTButtonFillMode fill;
    COLORREF inside;  // the plus bitmap's pixel (1, 1)
  };
  const Case cases[] = {
      {bsRectangle, fmTreeColor, RGB(255, 255, 255)},
      {bsRectangle, fmWindowColor, RGB(255, 255, 255)},
      {bsRectangle, fmShaded, RGB(255, 255, 255)},
      {bsRectangle, fmTransparent, kMagenta},
      {bsTriangle, fmTreeColor, kMagenta},
  };
  CheckTree tree;
  auto n = Build(tree, {"A", "A/A1"});
  // An off-white tree colour tells the tree colour fill apart from the white fills at pixel (1,
  // 1).
  tree.SetColor(static_cast<TColor>(RGB(250, 250, 240)));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.fill);
    tree.SetButtonStyle(c.style);
    tree.SetButtonFillMode(c.fill);
    // Called after the style and fill are set, so the bitmaps read next match them.
    tree.PrepareButtonBitmaps(true, false);
    TBitmap& plus = tree.PlusBitmap();
    TBitmap& minus = tree.MinusBitmap();
    ASSERT_EQ(plus.Width(), ButtonSize);
    ASSERT_EQ(minus.Height(), ButtonSize);
    // Only the rectangle filled with the tree colour takes its inside from the tree; every other
    // case uses the table's value.
    const COLORREF inside =
        c.fill == fmTreeColor && c.style == bsRectangle ? ColorToRGB(tree.Color()) : c.inside;
    EXPECT_EQ(plus.Canvas().Pixel(1, 1), inside);
    for (bool expanded : {false, true}) {
      // A collapsed node shows the plus bitmap and an expanded one the minus bitmap.
      tree.SetExpanded(n.at("A"), expanded);
      TBitmap& bitmap = expanded ? minus : plus;
      auto row = FirstRow(tree);
      const POINT at = tree.buttonAt.at(n.at("A"));
      EXPECT_EQ(Differences(
                    *row, at.x, at.y,
                    [&](int x, int y) {
                      // Where the bitmap is magenta the expected pixel is read from the row
                      // itself, so those pixels always match and only the drawn ones are checked.
                      const COLORREF p = static_cast<COLORREF>(bitmap.Canvas().Pixel(x, y));
                      // The tree lines show where the bitmap is magenta.
                      return p == kMagenta ? static_cast<COLORREF>(row->Canvas().Pixel(at.x + x, at.y + y))
                                           : p;
                    },
                    ButtonSize),
                "")
          << (expanded ? "minus" : "plus");
    }
  }
  // The plus sign has its bar, the minus sign none.
  tree.SetButtonStyle(bsRectangle);
  tree.PrepareButtonBitmaps(true, false);
  // Pixel (4, 2) lies on the plus sign's vertical bar; the minus bitmap has no dark pixel there.
  EXPECT_EQ(tree.PlusBitmap().Canvas().Pixel(4, 2), RGB(0, 0, 0));
  EXPECT_NE(tree.MinusBitmap().Canvas().Pixel(4, 2), RGB(0, 0, 0));
  // The frame is drawn in the tree line colour.
  tree.Colors().SetColor(TVTColors::TreeLineColor, static_cast<TColor>(RGB(0, 128, 0)));
  tree.PrepareButtonBitmaps(true, false);
  // The corner pixel (0, 0) belongs to the frame, so it must take the new tree line colour.
  EXPECT_EQ(tree.PlusBitmap().Canvas().Pixel(0, 0), RGB(0, 128, 0));
}

TEST(TreeLines, TheCustomStyleTakesOnGetLineStylesPattern) {
  // The vertical line of A1 at x = Indent + Indent / 2: its pixels down the row.
  auto lineDown = [](CheckTree& tree) {
    TBitmap rows;
    rows.SetSize(100, 36);
    tree.PaintTree(rows.Canvas(), RECT{0, 0, 100, 36}, POINT{0, 0}, DefaultPaintCycleOptions);
    std::string out;
    // Rows 18 to 25 are the first eight pixels of A1's row; each becomes '.' for the tree's colour
    // and '#' for anything drawn.
    for (int y = 18; y < 26; ++y)
      out += static_cast<COLORREF>(rows.Canvas().Pixel(27, y)) == ColorToRGB(tree.Color()) ? '.' : '#';
    return out;
  };
  const std::array<BYTE, 16> allLine{},
      twoOfFour{0xCC, 0, 0xCC, 0, 0x33, 0, 0x33, 0, 0xCC, 0, 0xCC, 0, 0x33, 0, 0x33, 0};
  struct Case {
    TVTLineStyle style;
    const BYTE* bits;
    const char* line;
  };
  const Case cases[] = {
      {lsDotted, nullptr, ".#.#.#.#"},
      {lsSolid, nullptr, "########"},
      {lsCustomStyle, allLine.data(), "########"},
      {lsCustomStyle, twoOfFour.data(), "##..##.."},
      {lsCustomStyle, nullptr, ".#.#.#.#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CheckTree tree;
    auto n = Build(tree, {"A", "A/A1", "A/A2"});
    tree.SetExpanded(n.at("A"), true);
    // Counts how often the tree asks for the pattern: once for the custom style, never for the
    // others.
    int asked = 0;
    tree.OnGetLineStyle = [&](TViewTreePainting*, const void*& bits) {
      ++asked;
      // A null pattern makes the custom style draw dotted, as the last case shows.
      bits = c.bits;
    };
    // Setting solid first makes the next call a change for the dotted and custom cases, whatever
    // the default is.
    tree.SetLineStyle(lsSolid);
    tree.SetLineStyle(c.style);
    EXPECT_EQ(lineDown(tree), c.line);
    EXPECT_EQ(asked, c.style == lsCustomStyle ? 1 : 0);
  }
}

TEST(TreeScale, ChangeScaleScalesTheNodeHeightAndTheHeaderFont) {
  struct Case {
    bool autoChangeScale;
    int m, d;
    std::uint32_t height;
    int fontSize;
  };
  // The node height 18 and the font size 8 are multiplied by m / d: 3/2 gives 27 and 12, 1/2 gives
  // 9 and 4, 2/2 leaves them unchanged.
  const Case cases[] = {
      {true, 3, 2, 27, 12},
      {true, 1, 2, 9, 4},
      {true, 2, 2, 18, 8},
      {false, 3, 2, 18, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoChangeScale << " " << c.m << "/" << c.d);
    CheckTree tree;
    tree.Header().Font().SetSize(8);
    // Without toAutoChangeScale, ChangeScale leaves both values as they were, as the last case
    // shows.
    if (c.autoChangeScale)
      tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() | toAutoChangeScale);
    tree.ChangeScale(c.m, c.d);
    EXPECT_EQ(tree.DefaultNodeHeight(), c.height);
    EXPECT_EQ(tree.Header().Font().Size(), c.fontSize);
  }
}

}  // namespace

}  // namespace check_images_test
