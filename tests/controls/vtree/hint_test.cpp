// The tree's hints: which hint the class library's CM_HINTSHOW gets for a point (a
// tooltip only for a cut-off cell, node hints below their cell, the control's hint,
// header hints), the hint window's size for them, the whole path through the
// application's hint timers, and the drag image's picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/clock.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/input_driver.h"
#include "tests/controls/vtree/string_tree_support.h"

namespace hint_test {

namespace {

using vtree_test::ShownStringTree;
using vtree_test::TestStringTree;

// A tree of three rows under a 17-pixel header: "Short" fits its 90-pixel column,
// the second row's name is cut off by it, and the third row's date is cut off by
// the client area's right edge.
class HintDecision : public testing::Test {
 protected:
  // The three columns add up to 270 pixels in a 200-pixel client area, so the third column starts
  // at 90 + 60 = 150 and is clipped at 200; every row is 18 pixels high below the 17-pixel header.
  void SetUp() override {
    shown_ = std::make_unique<ShownStringTree>(200, 100, std::vector<int>{90, 60, 120});
    tree_ = shown_->tree;
    tree_->ShowHint = true;
    shortNode_ = tree_->Add(nullptr, u"Short", u"d");
    longNode_ = tree_->Add(nullptr, u"A name much too long for its column", u"d");
    wideDate_ = tree_->Add(nullptr, u"x", u"d");
    // Only the third row gets a third-column text, so the first row's third cell stays empty, and
    // the long text runs from 150 past the client area's right edge at 200.
    tree_->SetText(wideDate_, 2, u"https://www.example.org/a/long/address");
    tree_->SetFocus();
  }
  // The decision for a client point: whether it shows, and the hint information.
  bool Decide(POINT p, THintInfo& info) {
    // HintStr is given a known text first, so a case can tell whether the tree replaced it; by the
    // class library's convention a CM_HINTSHOW result of 0 lets the hint show and any other result
    // suppresses it.
    info.CursorPos = p;
    info.HintStr = "control hint";
    return tree_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  }
  bool Decide(POINT p) {
    THintInfo info;
    return Decide(p, info);
  }
  // Rows are 18 pixels high in client coordinates, so RowMiddle(1) is 27, inside row 1's band from
  // 18 to 36.
  int RowMiddle(int row) const { return row * 18 + 9; }
  // A refused decision empties the last hint rectangle.
  void Forget() {
    // With ShowHint off the tree refuses whatever point it is given, so the point far outside the
    // client area only serves to send a refusal; ShowHint is then turned back on for the next
    // decision.
    tree_->ShowHint = false;
    Decide(POINT{-50, -50});
    tree_->ShowHint = true;
  }
  std::unique_ptr<ShownStringTree> shown_;
  TestStringTree* tree_ = nullptr;
  PViewNode shortNode_ = nullptr, longNode_ = nullptr, wideDate_ = nullptr;
};

// Column 0 spans 0 to 90, column 1 spans 90 to 150 and column 2 spans 150 to the clipped edge at
// 200; rows end at 3 × 18 = 54, so y = 90 hits no row.
TEST_F(HintDecision, TooltipsShowOnlyForCutOffCellsUnderTheCursor) {
  tree_->SetHintMode(hmTooltip);
  struct Case {
    const char* what;
    POINT point;
    bool shows;
  };
  // At (185, row 0) the cursor is in the first row's empty third cell, and at (100, row 1) it is
  // on "d", which fits its 60-pixel column.
  const Case cases[] = {
      {"a text that fits its cell", {20, RowMiddle(0)}, false},
      {"a text cut off by its column", {40, RowMiddle(1)}, true},
      {"a cut-off cell's second column that fits", {100, RowMiddle(1)}, false},
      {"a text cut off by the client area", {170, RowMiddle(2)}, true},
      {"a cut-off row beside its text", {185, RowMiddle(0)}, false},
      {"below the last row", {20, 90}, false},
  };
  for (const Case& c : cases) {
    THintInfo info;
    EXPECT_EQ(Decide(c.point, info), c.shows) << c.what;
    if (c.shows) {
      // A shown tooltip carries only a single space as its hint string; its content travels in
      // HintData and is drawn by the tree's own hint window class, which measures the text later
      // (see CalcHintRect below).
      EXPECT_EQ(info.HintStr, " ") << c.what;
      EXPECT_EQ(info.HintWindowClass, &TViewTreeHintWindow::Class()) << c.what;
      ASSERT_NE(info.HintData, nullptr) << c.what;
      EXPECT_TRUE(tree_->InState(tsHint)) << c.what;
      // The cursor rectangle must contain the point, because later moves inside that rectangle are
      // not decided again.
      const RECT& r = info.CursorRect;
      EXPECT_TRUE(c.point.x >= r.left && c.point.x < r.right && c.point.y >= r.top && c.point.y < r.bottom)
          << c.what;
    } else {
      EXPECT_FALSE(tree_->InState(tsHint)) << c.what;
    }
    // A CM_HINTSHOW with no THintInfo is sent between cases and must be ignored rather than
    // dereferenced.
    tree_->Perform(CM_HINTSHOW, 0, 0);  // not a hint record: ignored
  }
}

TEST_F(HintDecision, InsideTheLastHintRectangleNothingIsDecidedAgain) {
  tree_->SetHintMode(hmTooltip);
  THintInfo info;
  ASSERT_TRUE(Decide(POINT{40, RowMiddle(1)}, info));
  // Row 1 covers client rows 18 to 36, so the last hint rectangle has exactly those edges.
  const RECT last = tree_->LastHintRect();
  EXPECT_EQ(last.top, 18);
  EXPECT_EQ(last.bottom, 36);
  // (60, row 1) is still in the long name's cell, so the tree refuses to decide again while
  // keeping tsHint; the hint already shown stays.
  EXPECT_FALSE(Decide(POINT{60, RowMiddle(1)}));
  EXPECT_TRUE(tree_->InState(tsHint));
  // A point outside the last rectangle over a fitting cell is refused and empties the rectangle
  // (right becomes 0), so the next call on row 1 decides afresh and succeeds.
  EXPECT_FALSE(Decide(POINT{20, RowMiddle(0)}));
  EXPECT_EQ(tree_->LastHintRect().right, 0);
  EXPECT_TRUE(Decide(POINT{40, RowMiddle(1)}));
}

TEST_F(HintDecision, TheModesChooseBetweenTheControlsHintAndNodeHints) {
  // By the class library's convention the text before "|" is the short hint, so the hint data
  // carries "The tree".
  tree_->SetHint("The tree|long");
  struct Case {
    const char* what;
    TVTHintMode mode;
    POINT point;
    bool shows;
    std::u16string text;  // the text the hint data carries
    bool node;
  };
  const Case cases[] = {
      {"default mode over a node", hmDefault, {20, RowMiddle(0)}, true, u"The tree", false},
      {"default mode below the rows", hmDefault, {20, 90}, true, u"The tree", false},
      {"hint mode over a node", hmHint, {20, RowMiddle(0)}, true, u"", true},
      {"hint mode below the rows", hmHint, {20, 90}, false, u"", false},
      {"hint-and-default below the rows", hmHintAndDefault, {20, 90}, true, u"The tree", false},
  };
  for (const Case& c : cases) {
    tree_->SetHintMode(c.mode);
    // Without Forget, a point inside the rectangle left by the previous case would be refused
    // unseen.
    Forget();
    THintInfo info;
    ASSERT_EQ(Decide(c.point, info), c.shows) << c.what;
    if (!c.shows) continue;
    const auto& data = *static_cast<const TVTHintData*>(info.HintData);
    EXPECT_EQ(data.HintText, c.text) << c.what;
    EXPECT_EQ(data.Node != nullptr, c.node) << c.what;
    if (c.node) {
      // A node hint is placed 2 pixels below its cell: row 0's bottom is 2 × 18 − 18 = 18, so its
      // top is at y = 20, converted to screen coordinates because HintPos is a screen position.
      POINT below{0, 2 * 18 - 18 + 2};
      ClientToScreen(tree_->Handle(), &below);
      EXPECT_EQ(info.HintPos.y, below.y) << c.what;
    }
  }
  // With an empty control hint, default mode has nothing to show over a node and refuses.
  tree_->SetHint("");
  tree_->SetHintMode(hmDefault);
  Forget();
  EXPECT_FALSE(Decide(POINT{20, RowMiddle(0)}));
}

TEST_F(HintDecision, NoHintWhileTheMouseIsCapturedOrHintsAreOff) {
  tree_->SetHintMode(hmTooltip);
  // While the mouse is captured no hint is decided, even over a cut-off cell.
  SetCapture(tree_->Handle());
  EXPECT_FALSE(Decide(POINT{40, RowMiddle(1)}));
  ReleaseCapture();
  tree_->ShowHint = false;
  EXPECT_FALSE(Decide(POINT{40, RowMiddle(1)}));
  tree_->ShowHint = true;
  EXPECT_TRUE(Decide(POINT{40, RowMiddle(1)}));
}

TEST_F(HintDecision, HeaderColumnsShowTheirHints) {
  tree_->Header().SetOptions(tree_->Header().Options() | hoShowHint);
  tree_->Header().Columns()[1].Hint = u"When it was visited";
  THintInfo info;
  // y = −5 lies in the 17-pixel header above the client area, and x = 100 falls in column 1, so
  // the header's hint for that column is taken; the cursor rectangle begins at the header's top,
  // −17.
  ASSERT_TRUE(Decide(POINT{100, -5}, info));
  const auto& data = *static_cast<const TVTHintData*>(info.HintData);
  EXPECT_EQ(data.DefaultHint, u"When it was visited");
  EXPECT_EQ(data.Column, 1);
  EXPECT_EQ(info.CursorRect.top, -17);
  EXPECT_FALSE(Decide(POINT{20, -5}));  // a column without a hint
}

TEST_F(HintDecision, TooltipsTakeNoPauseAndOtherHintsTheApplicationsOne) {
  // CM_HINTSHOWPAUSE hands the tree a pointer to the application's pause; the tree may overwrite
  // it, and a value it leaves alone stays at 500.
  auto pauseFor = [&](TVTHintMode mode) {
    tree_->SetHintMode(mode);
    int pause = 500;
    tree_->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&pause));
    return pause;
  };
  EXPECT_EQ(pauseFor(hmTooltip), 0);
  EXPECT_EQ(pauseFor(hmHint), 500);
  EXPECT_EQ(pauseFor(hmDefault), 500);
}

TEST_F(HintDecision, TheHintWindowMeasuresTooltipsOnlyWhenSomethingIsCutOff) {
  tree_->SetHintMode(hmTooltip);
  THintInfo info;
  ASSERT_TRUE(Decide(POINT{40, RowMiddle(1)}, info));
  TViewTreeHintWindow window(nullptr);
  // CalcHintRect measures against a maximum width of 400; a tooltip is laid out on one line, so
  // its width is the whole text's width, which is more than the 90-pixel column that cut it off.
  const RECT r = window.CalcHintRect(400, info.HintStr, info.HintData);
  EXPECT_EQ(r.left, 0);
  EXPECT_GT(r.right, 90);  // the whole text, wider than its column
  EXPECT_EQ(window.HintData().LineBreakStyle, hlbForceSingleLine);
  // A text that fits: the window finds nothing to show.
  TVTHintData fitting = *static_cast<const TVTHintData*>(info.HintData);
  fitting.Node = shortNode_;
  fitting.Column = 0;
  fitting.HintRect = RECT{0, 0, 90, 18};
  EXPECT_EQ(window.CalcHintRect(400, " ", &fitting).right, 0);
}

TEST_F(HintDecision, OnGetHintGivesTheTooltipText) {
  tree_->SetHintMode(hmTooltip);
  int asked = 0;
  tree_->OnGetHint = [&](TBaseViewTree*, PViewNode, TColumnIndex, TVTTooltipLineBreakStyle&,
                         std::u16string& text) {
    ++asked;
    text = u"from the handler";
  };
  THintInfo info;
  ASSERT_TRUE(Decide(POINT{40, RowMiddle(1)}, info));
  // The decision only records the node and column; the text is asked for when the hint window
  // measures, so OnGetHint runs once, inside CalcHintRect.
  EXPECT_EQ(asked, 0);  // the decision itself asks for no text
  TViewTreeHintWindow window(nullptr);
  window.CalcHintRect(400, info.HintStr, info.HintData);
  EXPECT_EQ(asked, 1);
}

// A string tree that records its animations and, after each step, the hint window's
// picture.
class AnimationRecordingTree : public TestStringTree {
 public:
  // One animation step: the values handed to the callback and a copy of the hint window's picture
  // taken right after it.
  struct Step {
    int step, stepSize;
    std::shared_ptr<platform::gdi::Bitmap> picture;
  };
  // One call of Animate: the steps and duration asked for and every step taken.
  struct Run {
    std::uint32_t steps, duration;
    std::vector<Step> taken;
  };
  void Animate(std::uint32_t steps, std::uint32_t duration,
               const std::function<bool(int, int)>& callback) override {
    // The run is recorded before the base animation starts, so runs.back() inside the wrapped
    // callback is this run.
    runs.push_back(Run{steps, duration, {}});
    TestStringTree::Animate(steps, duration, [&](int step, int stepSize) {
      // The original callback runs first, so the picture copied afterwards shows the hint as that
      // step left it, and its answer still decides whether the animation goes on.
      const bool goOn = callback(step, stepSize);
      HWND hint = Application->HintWindow()->Handle();
      runs.back().taken.push_back(
          Step{step, stepSize, platform::gdi::CopyPicture(*platform::gdi::WindowPicture(hint))});
      return goOn;
    });
  }
  // A derived tree's own choice of animation, which HintAnimation then no longer decides.
  THintAnimationType DoQueryAnimationType() override {
    // With ownAnimation empty the base class's answer, which follows the HintAnimation property,
    // is kept.
    return ownAnimation.value_or(TestStringTree::DoQueryAnimationType());
  }
  std::vector<Run> runs;
  std::optional<THintAnimationType> ownAnimation;
};

// The whole path: the application's hint timer, the tree's window and its pause.
class TooltipThroughTheApplication : public testing::Test {
 protected:
  void SetUp() override {
    // The clock is frozen so the hint timers fire only when Wait advances it.
    platform::test_clock::Freeze(1000, 45000.0);
    app_ = new TApplication(nullptr);
    // The tree reaches the application's hint machinery through the global Application, so it is
    // set before any control is made.
    Application = app_;
    form_ = app_->CreateForm<TForm>();
    form_->SetBounds(0, 0, 300, 200);
    tree_ = new AnimationRecordingTree();
    tree_->SetParent(form_);
    tree_->SetBounds(0, 0, 200, 100);
    // A single 90-pixel column: row 0 (y 0 to 18) holds "Short", which fits, and row 1 (y 18 to
    // 36) holds a name cut off by the column.
    tree_->Header().Columns().Add().SetWidth(90);
    tree_->ShowHint = true;
    tree_->SetHintMode(hmTooltip);
    tree_->Add(nullptr, u"Short");
    tree_->Add(nullptr, u"A name much too long for its column");
    form_->Show();
    tree_->SetFocus();
  }
  void TearDown() override {
    // The tree is deleted before the application, and the global is cleared before the application
    // goes, so nothing reaches a deleted application through it.
    delete tree_;
    Application = nullptr;
    delete app_;
    platform::test_clock::Release();
  }
  void MoveTo(int x, int y) {
    // The cursor is really moved and a mouse move is posted, so both the tree and the
    // application's hint handling see the new position when the queue is processed.
    POINT p{x, y};
    ClientToScreen(tree_->Handle(), &p);
    SetCursorPos(p.x, p.y);
    PostMessageA(tree_->Handle(), WM_MOUSEMOVE, 0, 0);
    app_->ProcessMessages();
  }
  void Wait(int ms) {
    // Advancing the frozen clock lets due timers fire during the following message processing.
    platform::test_clock::Advance(ms);
    app_->ProcessMessages();
  }
  bool TooltipShows() const {
    THintWindow* window = app_->HintWindow();
    return window != nullptr && window->HandleAllocated() && IsWindowVisible(window->Handle());
  }
  TApplication* app_ = nullptr;
  TForm* form_ = nullptr;
  AnimationRecordingTree* tree_ = nullptr;
};

TEST_F(TooltipThroughTheApplication, ACutOffCellShowsItsTextAtOnceAndAFittingCellNone) {
  // (30, 27) is on row 1's cut-off name.
  MoveTo(30, 27);
  Wait(10);  // tooltips take no pause: the window system's shortest timer
  ASSERT_TRUE(TooltipShows());
  auto* window = dynamic_cast<TViewTreeHintWindow*>(app_->HintWindow());
  ASSERT_NE(window, nullptr);
  // The hint window is as wide as the whole name, wider than its 90-pixel column.
  EXPECT_GT(window->Width(), 90);
  const int calls = tree_->getTextCalls;
  MoveTo(50, 30);  // within the same cell: nothing is asked again
  Wait(10);
  EXPECT_EQ(tree_->getTextCalls, calls);
  // (30, 9) is on "Short", which fits, so the tooltip goes away.
  MoveTo(30, 9);
  Wait(10);
  EXPECT_FALSE(TooltipShows());
}

// How far a picture is from another: the sum of its channels' differences.
long Distance(const platform::gdi::Bitmap& a, const platform::gdi::Bitmap& b) {
  // Both pictures are taken to be the same size with 4 bytes a pixel; every byte, alpha included,
  // adds its absolute difference, so 0 means the pictures are identical.
  long sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const std::uint8_t *p = a.Row(y), *q = b.Row(y);
    for (int i = 0; i < a.width() * 4; ++i) sum += std::abs(p[i] - q[i]);
  }
  return sum;
}

bool SameRow(const platform::gdi::Bitmap& a, int rowA, const platform::gdi::Bitmap& b, int rowB) {
  // Compares one row of a with a possibly different row of b, byte for byte over a's width.
  return std::memcmp(a.Row(rowA), b.Row(rowB), static_cast<std::size_t>(a.width()) * 4) == 0;
}

TEST_F(TooltipThroughTheApplication, TheTooltipFadesOrSlidesInStepsOfItsPicture) {
  struct Case {
    const char* what;
    THintAnimationType animation;
    bool animated;
    std::optional<THintAnimationType> derivedTreeAnswers{};
  };
  const Case cases[] = {
      {"fade", hatFade, true},
      {"slide", hatSlide, true},
      {"the system's choice: the desktop fades tooltips in", hatSystemDefault, true},
      {"none", hatNone, false},
      {"a derived tree's slide where the property says none", hatNone, true, hatSlide},
      {"a derived tree's none where the property says fade", hatFade, false, hatNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_->SetHintAnimation(c.animation);
    // An empty optional leaves the decision to the HintAnimation property.
    tree_->ownAnimation = c.derivedTreeAnswers;
    tree_->runs.clear();
    // Moving onto the fitting row first hides any tooltip from the previous case, so moving back
    // onto row 1 shows a new one and animates it.
    MoveTo(30, 9);
    Wait(10);
    MoveTo(30, 27);
    Wait(10);
    ASSERT_TRUE(TooltipShows());
    HWND hint = app_->HintWindow()->Handle();
    const auto final = platform::gdi::WindowPicture(hint);
    if (!c.animated) {
      EXPECT_TRUE(tree_->runs.empty());
      continue;
    }
    ASSERT_EQ(tree_->runs.size(), 1u);
    const auto& run = tree_->runs[0];
    EXPECT_FALSE(tree_->InState(tsInAnimation));
    ASSERT_GT(run.taken.size(), 2u);
    // The last step is the end: the whole hint.
    EXPECT_EQ(run.taken.back().stepSize, 0);
    EXPECT_EQ(Distance(*run.taken.back().picture, *final), 0);
    // The effective animation is the derived tree's answer if it gives one, else the property;
    // everything but a slide fades, the system's choice included.
    const bool fade = c.derivedTreeAnswers.value_or(c.animation) != hatSlide;
    if (fade) {
      // 255 steps of alpha over twice the animation time, each nearer the hint.
      EXPECT_EQ(run.steps, 255u);
      EXPECT_EQ(run.duration, 2 * tree_->AnimationDuration());
      EXPECT_GT(Distance(*run.taken.front().picture, *final), 0);
      for (std::size_t i = 1; i < run.taken.size(); ++i) {
        EXPECT_LE(Distance(*run.taken[i].picture, *final), Distance(*run.taken[i - 1].picture, *final));
      }
    } else {
      // One row a step over the animation time: the hint's lowest rows come in at the top.
      const int height = final->height();
      EXPECT_EQ(run.steps, static_cast<std::uint32_t>(height));
      EXPECT_EQ(run.duration, tree_->AnimationDuration());
      for (const auto& taken : run.taken) {
        // After a step, step + stepSize rows are in, capped at the hint's height; with a 20-row
        // hint and 5 rows shown, picture rows 0 to 4 must equal final rows 15 to 19. The closing
        // step with stepSize 0 is skipped here and checked above.
        const int shown = std::min(taken.step + taken.stepSize, height);
        for (int row = 0; taken.stepSize != 0 && row < shown; ++row) {
          ASSERT_TRUE(SameRow(*taken.picture, row, *final, height - shown + row)) << "row " << row;
        }
      }
    }
  }
}

// --- the drag image ---

TEST(DragImage, ThePictureIsBlendedByItsTransparencyAndFollowsTheHotSpot) {
  TBitmap picture;
  picture.SetPixelFormat(TPixelFormat::pf32bit);
  picture.SetSize(40, 20);
  picture.Canvas().Brush().SetColor(clWhite);
  picture.Canvas().FillRect(RECT{0, 0, 40, 20});
  picture.Canvas().Brush().SetColor(clRed);
  // The picture's left half (x 0 to 19) is red and its right half stays white.
  picture.Canvas().FillRect(RECT{0, 0, 20, 20});
  TVTDragImage image;
  image.SetTransparency(200);
  image.SetColorKey(clWhite);
  // The two points differ by (10, 5); the image keeps that offset, so dragging to (120, 125) puts
  // its top-left at (110, 120).
  image.PrepareDrag(picture, POINT{100, 100}, POINT{110, 105});
  ASSERT_TRUE(image.Visible());
  // A 32-bit scan line is stored blue, green, red, alpha; x = 0 on row 5 is red.
  const std::uint8_t* red = const_cast<TBitmap&>(image.AlphaImage()).ScanLine(5);
  EXPECT_EQ(red[3], 200);
  // Premultiplied by 200/255, full red 255 becomes 200.
  EXPECT_EQ(red[2], 200);         // premultiplied
  // x = 30 is in the white half, and white is the colour key.
  EXPECT_EQ(red[4 * 30 + 3], 0);  // the key colour stays transparent
  EXPECT_TRUE(image.DragTo(POINT{120, 125}));
  EXPECT_EQ(image.GetDragImageRect().left, 110);
  EXPECT_EQ(image.GetDragImageRect().top, 120);
  image.SetMoveRestriction(dmrHorizontalOnly);
  // Only horizontal moves are allowed, and (120, 200) differs from the last point only vertically,
  // so the image would not move.
  EXPECT_FALSE(image.WillMove(POINT{120, 200}));
  image.DragTo(POINT{130, 200});
  // Under the same restriction a move to (130, 200) leaves the top at 120.
  EXPECT_EQ(image.GetDragImageRect().top, 120);
  image.HideDragImage();
  EXPECT_FALSE(image.Visible());
  image.EndDrag();
  // After EndDrag the drag rectangle is empty.
  EXPECT_EQ(image.GetDragImageRect().right, 0);
}

TEST(DragImage, FadingLeavesTheCentreAndDimsTheEdges) {
  TBitmap picture;
  picture.SetPixelFormat(TPixelFormat::pf32bit);
  picture.SetSize(41, 41);
  picture.Canvas().Brush().SetColor(clBlue);
  picture.Canvas().FillRect(RECT{0, 0, 41, 41});
  TVTDragImage image;
  image.SetTransparency(255);
  image.SetFade(true);
  image.PrepareDrag(picture, POINT{0, 0}, POINT{0, 0});
  auto& alpha = const_cast<TBitmap&>(image.AlphaImage());
  // The 41 × 41 picture's centre is pixel (20, 20), which keeps nearly full alpha, while the
  // corner (0, 0) fades to almost nothing.
  EXPECT_GE(alpha.ScanLine(20)[4 * 20 + 3], 250);
  EXPECT_LT(alpha.ScanLine(0)[3], 10);
}

}  // namespace

}  // namespace hint_test
