// The pointer's shapes on a real X server: what the X server shows (read back through
// XFIXES, as a magnifier or screen recorder reads it) over a tree's header, its
// splitters and an edit, and the panning mark's window a middle click shows.
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls/vtree/vt_panning.h"
#include "platform/classlib/std_ctrls.h"
#include "platform/display/x11_display.h"
#include "platform/display/xserver.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/input_driver.h"
#include "tree_test_support.h"

namespace cursors_x11_test {

namespace {

using pellix_test::Eventually;
using pellix_test::XServer;
using pellix_test::XUser;
using vtree_test::Build;
using vtree_test::TestTree;

// What the X server shows as the pointer now.
struct ShownCursor {
  std::string name;
  int width = 0, height = 0, hotX = 0, hotY = 0;
};

class TreeCursorsOnX11 : public testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    server_ = std::make_unique<XServer>();
    ASSERT_TRUE(server_->Running());
    ASSERT_TRUE(platform::display::StartX11(server_->Name()));
    user_ = std::make_unique<XUser>(*server_);
    xcb_connection_t* c = user_->Connection();
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));

    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBounds(100, 100, 400, 300);
    tree_ = new TestTree();
    tree_->SetParent(form_.get());
    tree_->SetBounds(0, 0, 300, 200);
    for (int width : {100, 80, 60}) tree_->Header().Columns().Add().SetWidth(width);
    tree_->Header().SetOptions(hoColumnResize | hoVisible);
    tree_->Header().SetHeight(20);
    edit_ = new TEdit(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(0, 220, 200, 24);
    form_->HandleNeeded();
    ShowWindow(form_->Handle(), SW_SHOW);
    ASSERT_TRUE(Eventually([&] {
      const xcb_window_t id = platform::display::X11WindowOf(form_->Handle());
      return id != 0 && user_->Viewable(id);
    }));
  }
  void TearDown() override {
    delete tree_;
    form_.reset();
    platform::input_driver::RunPending();
    platform::display::StopX11();
    user_.reset();
    server_.reset();
  }
  ShownCursor Shown() {
    xcb_connection_t* c = user_->Connection();
    ShownCursor shown;
    auto* reply =
        xcb_xfixes_get_cursor_image_and_name_reply(c, xcb_xfixes_get_cursor_image_and_name(c), nullptr);
    if (reply == nullptr) return shown;
    shown.name.assign(xcb_xfixes_get_cursor_image_and_name_name(reply),
                      static_cast<std::size_t>(xcb_xfixes_get_cursor_image_and_name_name_length(reply)));
    shown.width = reply->width;
    shown.height = reply->height;
    shown.hotX = reply->xhot;
    shown.hotY = reply->yhot;
    std::free(reply);
    return shown;
  }
  // A screen point of the tree: x from its left, y from the header's top.
  POINT InTree(int x, int y) {
    POINT p{x, y - 20};
    ClientToScreen(tree_->Handle(), &p);
    return p;
  }
  bool ShowsCursorNamed(const std::string& name) {
    return Eventually([&] { return Shown().name == name; });
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<XUser> user_;
  std::unique_ptr<TForm> form_;
  TestTree* tree_ = nullptr;
  TEdit* edit_ = nullptr;  // owned by the form
};

TEST_F(TreeCursorsOnX11, ThePointerTakesTheShapeAskedForOverEachPart) {
  struct Case {
    const char* what;
    POINT at;
    const char* name;
  };
  POINT inEdit{20, 232};
  ClientToScreen(form_->Handle(), &inEdit);
  const Case cases[] = {
      {"on the first column edge", InTree(101, 10), "sb_h_double_arrow"},
      {"in a header cell", InTree(50, 10), "left_ptr"},
      {"on the last column edge", InTree(239, 10), "sb_h_double_arrow"},
      {"in the tree", InTree(50, 100), "left_ptr"},
      {"in an edit", inEdit, "xterm"},
      {"back on a column edge", InTree(180, 10), "sb_h_double_arrow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    user_->MoveTo(c.at.x, c.at.y);
    EXPECT_TRUE(ShowsCursorNamed(c.name)) << "shows " << Shown().name;
  }
}

TEST_F(TreeCursorsOnX11, AMiddleClickShowsThePanningMarkAndItsCursor) {
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("n" + std::to_string(i));
  Build(*tree_, names);
  const POINT press = InTree(150, 100);
  user_->MoveTo(press.x, press.y);
  ASSERT_TRUE(ShowsCursorNamed("left_ptr"));
  user_->Click(press.x, press.y, 2);
  ASSERT_TRUE(Eventually([&] {
    const HWND mark = tree_->PanningWindow();
    const xcb_window_t id = mark != 0 ? platform::display::X11WindowOf(mark) : 0;
    return id != 0 && user_->Viewable(id);
  }));
  const xcb_window_t mark = platform::display::X11WindowOf(tree_->PanningWindow());
  EXPECT_EQ(user_->ScreenOrigin(mark).x, press.x - 16);
  EXPECT_EQ(user_->ScreenOrigin(mark).y, press.y - 16);
  // The window is shaped to the mark: the server has exactly the mark's opaque pixels
  // (the tree pans up and down only), the corners around the round mark none.
  xcb_connection_t* c = user_->Connection();
  xcb_shape_get_rectangles_reply_t* shape =
      xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, mark, XCB_SHAPE_SK_BOUNDING), nullptr);
  ASSERT_NE(shape, nullptr);
  const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shape);
  const int count = xcb_shape_get_rectangles_rectangles_length(shape);
  auto inShape = [&](int x, int y) {
    for (int i = 0; i < count; ++i) {
      const xcb_rectangle_t& r = rects[i];
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    }
    return false;
  };
  HBITMAP picture = MakePanningBitmap(ppMoveNS);
  auto bits = platform::gdi::BitmapOf(picture);
  int mismatched = 0;
  for (int y = 0; y < PanningPictureSize; ++y) {
    for (int x = 0; x < PanningPictureSize; ++x)
      mismatched += inShape(x, y) != (bits->Row(y)[x * 4 + 3] != 0);
  }
  EXPECT_EQ(mismatched, 0);
  for (POINT corner : {POINT{0, 0}, POINT{31, 0}, POINT{0, 31}, POINT{31, 31}}) {
    EXPECT_FALSE(inShape(corner.x, corner.y)) << corner.x << "," << corner.y;
  }
  EXPECT_TRUE(inShape(16, 16));
  DeleteObject(picture);
  std::free(shape);
  // The panning cursor is the tree's own picture, its hot spot in its middle.
  ASSERT_TRUE(Eventually([&] {
    const ShownCursor shown = Shown();
    return shown.name.empty() && shown.width == 32 && shown.height == 32;
  }));
  EXPECT_EQ(Shown().hotX, 16);
  EXPECT_EQ(Shown().hotY, 16);
  // Down from the press the view follows the pointer's distance, less the dead zone,
  // each step (but the last, at the end of the content).
  std::vector<int> steps;
  tree_->OnScroll = [&](TViewTreeObject*, int, int deltaY) { steps.push_back(deltaY); };
  user_->MoveTo(press.x, press.y + 50);
  ASSERT_TRUE(Eventually([&] { return !steps.empty(); }));
  EXPECT_EQ(steps.front(), -(50 - 8));
  // A click ends it: the mark goes and the arrow is back.
  user_->Click(press.x, press.y + 50, 1);
  ASSERT_TRUE(Eventually([&] { return tree_->PanningWindow() == 0; }));
  EXPECT_TRUE(Eventually([&] { return !user_->Exists(mark); }));
  EXPECT_TRUE(ShowsCursorNamed("left_ptr"));
  tree_->OnScroll = nullptr;
}

}  // namespace

}  // namespace cursors_x11_test
