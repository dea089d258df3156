// The tree's cursors on the headless screen: the hot cursor over a hot node as
// OnGetCursor leaves it, and while the middle button pans, the panning mark's window
// and the cursor that points the way the view pans.
#include "platform/win/cursors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/vtree/vt_panning.h"
#include "platform/base/clock.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/regions.h"
#include "platform/win/input_driver.h"
#include "tree_test_support.h"

namespace cursors_test {

namespace {

namespace drive = platform::input_driver;
using vtree_test::Build;
using vtree_test::TestTree;
using vtree_test::WindowedTree;

class TreeCursors : public testing::Test {
 protected:
  void SetUp() override {
    platform::test_clock::Freeze(1000000, 45000.0);
    view_ = std::make_unique<WindowedTree>(200, 180);
    tree().ShowText = true;
    view_->Show();
    drive::RunPending();
  }
  void TearDown() override {
    drive::ReleaseAll();
    drive::RunPending();
    view_.reset();
    drive::RunPending();
    platform::test_clock::Release();
  }
  TestTree& tree() { return *view_->tree; }
  void PaintOptions(bool hotTrack) {
    const TVTPaintOptions paint = tree().TreeOptions().PaintOptions();
    tree().TreeOptions().SetPaintOptions(hotTrack ? paint | toHotTrack : paint & ~toHotTrack);
  }
  void MoveTo(int x, int y) {
    drive::MoveTo(drive::ScreenPoint(tree().Handle(), x, y));
    drive::RunPending();
  }
  void Wait(ULONGLONG ms) {
    platform::test_clock::Advance(ms);
    drive::RunPending();
  }
  std::unique_ptr<WindowedTree> view_;
};

TEST_F(TreeCursors, TheHotCursorShowsOverTheHotNodeAsOnGetCursorLeavesIt) {
  Build(tree(), {"A", "B"});
  tree().TreeOptions().SetSelectionOptions(toFullRowSelect);
  const HCURSOR arrow = LoadCursorW(0, IDC_ARROW), hand = LoadCursorW(0, IDC_HAND),
                beam = LoadCursorW(0, IDC_IBEAM);
  struct Case {
    const char* what;
    bool hotTrack;
    TCursor hotCursor;
    bool overNode;
    TCursor handlerAnswer;  // crDefault: no handler
    HCURSOR expected;
  };
  const Case cases[] = {
      {"over a hot node", true, crHandPoint, true, crDefault, hand},
      {"below the nodes", true, crHandPoint, false, crDefault, arrow},
      {"without hot tracking", false, crHandPoint, true, crDefault, arrow},
      {"no hot cursor set", true, crDefault, true, crDefault, arrow},
      {"the handler's answer over the node", true, crHandPoint, true, crIBeam, beam},
      {"the handler's answer below the nodes", true, crHandPoint, false, crIBeam, beam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintOptions(c.hotTrack);
    tree().SetHotCursor(c.hotCursor);
    std::vector<TCursor> asked;
    tree().OnGetCursor = nullptr;
    if (c.handlerAnswer != crDefault) {
      tree().OnGetCursor = [&](TViewTreeObject*, TCursor& cursor) {
        asked.push_back(cursor);
        cursor = c.handlerAnswer;
      };
    }
    MoveTo(150, 170);  // away first, so that the node becomes hot anew
    SetCursor(0);
    asked.clear();
    // The window system asks for the cursor before the move makes the node hot: the
    // next move shows the hot cursor.
    MoveTo(50, c.overNode ? 5 : 150);
    MoveTo(51, c.overNode ? 5 : 150);
    EXPECT_EQ(GetCursor(), c.expected);
    if (c.handlerAnswer != crDefault) {
      // The handler is offered what the tree would show.
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked.back(), c.hotTrack && c.overNode && c.hotCursor != crDefault ? c.hotCursor : crDefault);
    }
  }
  tree().OnGetCursor = nullptr;
}

// The pixels of a cursor's picture, for comparing two cursors.
std::vector<std::uint8_t> PixelsOf(HCURSOR cursor) {
  std::vector<std::uint8_t> pixels;
  auto picture = platform::gdi::IconPicture(cursor);
  if (picture == nullptr) return pixels;
  for (int y = 0; y < picture->height(); ++y) {
    const std::uint8_t* row = picture->Row(y);
    pixels.insert(pixels.end(), row, row + picture->width() * 4);
  }
  return pixels;
}

std::vector<std::uint8_t> ExpectedPixels(TPanningPicture picture) {
  HCURSOR cursor = MakePanningCursor(picture);
  auto pixels = PixelsOf(cursor);
  DestroyCursor(cursor);
  return pixels;
}

TEST_F(TreeCursors, PanningShowsItsMarkAndACursorPointingTheWay) {
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("n" + std::to_string(i));
  Build(tree(), names);
  drive::Click(drive::ScreenPoint(tree().Handle(), 100, 60), VK_MBUTTON);
  drive::RunPending();
  const HWND mark = tree().PanningWindow();
  ASSERT_NE(mark, 0u);
  EXPECT_TRUE(IsWindowVisible(mark));
  char16_t className[32] = {};
  GetClassNameW(mark, className, 32);
  EXPECT_EQ(std::u16string(className), u"VTPanningWindow");
  // A 32 x 32 window centred on the press.
  RECT rect{};
  GetWindowRect(mark, &rect);
  const POINT press = drive::ScreenPoint(tree().Handle(), 100, 60);
  EXPECT_EQ(rect.left, press.x - 16);
  EXPECT_EQ(rect.top, press.y - 16);
  EXPECT_EQ(rect.right - rect.left, 32);
  EXPECT_EQ(rect.bottom - rect.top, 32);
  // Only the round mark is there: its corners belong to the tree below.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(mark, region), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_FALSE(PtInRegion(region, 31, 31));
  EXPECT_TRUE(PtInRegion(region, 16, 16));
  DeleteObject(region);
  EXPECT_EQ(WindowFromPoint(POINT{rect.left, rect.top}), tree().Handle());
  EXPECT_EQ(WindowFromPoint(POINT{rect.left + 16, rect.top + 16}), mark);

  // Only vertical panning is possible here (the content is as wide as the tree).
  struct Case {
    const char* what;
    int x, y;
    TPanningPicture expected;
  };
  const Case cases[] = {
      {"at the press", 100, 60, ppMoveNS},
      {"within the dead zone", 104, 67, ppMoveNS},
      {"below", 100, 100, ppMoveS},
      {"above", 100, 20, ppMoveN},
      {"below and right: no way right", 150, 100, ppMoveS},
      {"only right", 150, 60, ppMoveNS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTo(c.x, c.y);
    const HCURSOR shown = GetCursor();
    EXPECT_EQ(platform::win::SystemCursorId(shown), 0);
    POINT hotspot{};
    ASSERT_TRUE(platform::gdi::CursorHotspot(shown, hotspot));
    EXPECT_EQ(hotspot.x, 16);
    EXPECT_EQ(hotspot.y, 16);
    EXPECT_EQ(PixelsOf(shown), ExpectedPixels(c.expected));
  }
  // Every direction draws its own picture.
  EXPECT_NE(ExpectedPixels(ppMoveN), ExpectedPixels(ppMoveS));
  EXPECT_NE(ExpectedPixels(ppMoveNE), ExpectedPixels(ppMoveNW));

  // A press ends panning: the mark goes and the tree's own cursor comes back.
  drive::Click(drive::ScreenPoint(tree().Handle(), 100, 100), VK_LBUTTON);
  drive::RunPending();
  EXPECT_EQ(tree().PanningWindow(), 0u);
  EXPECT_FALSE(IsWindow(mark));
  EXPECT_EQ(GetCursor(), LoadCursorW(0, IDC_ARROW));
}

TEST(PanningDirection, PointsTheWayAmongThoseThatArePossible) {
  struct Case {
    int dx, dy;
    bool horizontal, vertical;
    TPanningPicture expected;
  };
  const Case cases[] = {
      {0, 0, true, true, ppMoveAll}, {8, -8, true, true, ppMoveAll}, {9, 0, true, true, ppMoveE},
      {-9, 0, true, true, ppMoveW},  {0, -9, true, true, ppMoveN},   {0, 9, true, true, ppMoveS},
      {9, -9, true, true, ppMoveNE}, {-9, -9, true, true, ppMoveNW}, {9, 9, true, true, ppMoveSE},
      {-9, 9, true, true, ppMoveSW}, {9, 9, false, true, ppMoveS},   {9, 0, false, true, ppMoveNS},
      {9, 9, true, false, ppMoveE},  {0, 9, true, false, ppMoveEW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " h" << c.horizontal << " v" << c.vertical);
    EXPECT_EQ(PanningDirection(c.dx, c.dy, 8, c.horizontal, c.vertical), c.expected);
  }
}

}  // namespace

}  // namespace cursors_test
