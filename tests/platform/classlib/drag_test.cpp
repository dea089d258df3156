// The class library's drag, worked with the mouse and keyboard as a person would: a
// control starts it from a button press, the controls under the mouse hear it through
// CM_DRAG, and it ends with a drop, a release where no one accepts, or Escape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classlib/forms.h"
#include "platform/win/cursors.h"
#include "platform/win/input_driver.h"
#include "platform/win/keyboard.h"

namespace drag_test {

namespace {

namespace input = platform::input_driver;

class DragTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = new TApplication(nullptr);
    Application = app_;
    form_ = app_->CreateForm<TForm>();
    form_->SetBounds(0, 0, 300, 120);
    source_ = Add(10, 10);
    target_ = Add(150, 10);
    source_->OnEndDrag = [this](TObject*, TObject* target, int x, int y) {
      ended_ = true;
      endTarget_ = target;
      endPoint_ = POINT{x, y};
    };
    target_->OnDragOver = [this](TObject*, TObject* source, int, int, TDragState state, bool& accept) {
      states_.push_back(state);
      accept = accepts_ && source == source_;
    };
    target_->OnDragDrop = [this](TObject*, TObject* source, int x, int y) {
      dropSource_ = source;
      dropPoint_ = POINT{x, y};
    };
    form_->Show();
    source_->SetFocus();
  }
  void TearDown() override {
    Application = nullptr;
    delete app_;
  }
  TWinControl* Add(int left, int top) {
    auto* control = new TWinControl(form_);
    control->SetParent(form_);
    control->SetBounds(left, top, 60, 40);
    return control;
  }
  POINT At(TWinControl* control, int x, int y) { return input::ScreenPoint(control->Handle(), x, y); }
  // Presses the button on the source and starts a drag there.
  void PressAndBegin(bool immediate) {
    input::MoveTo(At(source_, 20, 20));
    input::Press(VK_LBUTTON);
    app_->ProcessMessages();
    source_->BeginDrag(immediate);
  }
  void MoveTo(POINT p) {
    input::MoveTo(p);
    app_->ProcessMessages();
  }
  void Release() {
    input::Release(VK_LBUTTON);
    app_->ProcessMessages();
  }

  TApplication* app_ = nullptr;
  TForm* form_ = nullptr;
  TWinControl* source_ = nullptr;
  TWinControl* target_ = nullptr;
  bool accepts_ = true;
  std::vector<TDragState> states_;
  bool ended_ = false;
  TObject* endTarget_ = nullptr;
  POINT endPoint_{};
  TObject* dropSource_ = nullptr;
  POINT dropPoint_{};
};

TEST_F(DragTest, ADragPastTheThresholdDropsOnTheControlThatAcceptsIt) {
  PressAndBegin(false);
  EXPECT_TRUE(source_->Dragging());
  ASSERT_NE(CurrentDragObject(), nullptr);
  MoveTo(At(source_, 20 + MouseDragThreshold() - 1, 20));
  EXPECT_EQ(CurrentDragObject()->DragTarget(), nullptr);  // still within the threshold
  MoveTo(At(target_, 30, 25));
  EXPECT_EQ(CurrentDragObject()->DragTarget(), target_);
  EXPECT_EQ(states_, (std::vector<TDragState>{dsDragEnter, dsDragMove}));
  MoveTo(At(target_, 31, 26));
  Release();
  EXPECT_EQ(dropSource_, source_);
  EXPECT_EQ(dropPoint_.x, 31);
  EXPECT_EQ(dropPoint_.y, 26);
  EXPECT_TRUE(ended_);
  EXPECT_EQ(endTarget_, target_);
  EXPECT_EQ(endPoint_.x, 31);
  EXPECT_FALSE(source_->Dragging());
  EXPECT_EQ(CurrentDragObject(), nullptr);
}

TEST_F(DragTest, ReleasingWhereNoOneAcceptsEndsWithoutADrop) {
  accepts_ = false;
  PressAndBegin(true);
  MoveTo(At(target_, 30, 25));
  MoveTo(At(source_, 5, 5));  // leaves the target
  EXPECT_EQ(states_.back(), dsDragLeave);
  MoveTo(At(target_, 30, 25));
  Release();
  EXPECT_EQ(dropSource_, nullptr);
  EXPECT_EQ(states_.back(), dsDragLeave);
  EXPECT_TRUE(ended_);
  EXPECT_EQ(endTarget_, nullptr);
}

TEST_F(DragTest, EscapeCancelsTheDrag) {
  PressAndBegin(false);
  MoveTo(At(target_, 30, 25));
  input::Key(VK_ESCAPE);
  app_->ProcessMessages();
  EXPECT_EQ(CurrentDragObject(), nullptr);
  EXPECT_EQ(dropSource_, nullptr);
  EXPECT_TRUE(ended_);
  EXPECT_EQ(endTarget_, nullptr);
  Release();  // the release after the end changes nothing
  EXPECT_EQ(dropSource_, nullptr);
}

// The program's own loop runs no application: the control with the focus ends it.
TEST_F(DragTest, EscapeCancelsTheDragInAPlainMessageLoop) {
  PressAndBegin(false);
  MoveTo(At(target_, 30, 25));
  input::Key(VK_ESCAPE);
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(CurrentDragObject(), nullptr);
  EXPECT_TRUE(ended_);
  EXPECT_EQ(endTarget_, nullptr);
  Release();
  EXPECT_EQ(dropSource_, nullptr);
}

TEST_F(DragTest, AControlMayBringItsOwnDragObjectAndOnlyOneDragRuns) {
  struct Bookmarks : TDragObject {
    int finished = 0;
    void Finished(TObject*, int, int, bool accepted) override { finished += accepted ? 10 : 1; }
  } own;
  TObject* seen = nullptr;
  target_->OnDragOver = [&](TObject*, TObject* source, int, int, TDragState, bool& accept) {
    seen = source;
    accept = true;
  };
  source_->OnStartDrag = [&](TObject*, TDragObject*& object) { object = &own; };
  PressAndBegin(false);
  target_->BeginDrag(true);  // a second drag does not start
  EXPECT_FALSE(target_->Dragging());
  MoveTo(At(target_, 30, 25));
  EXPECT_EQ(seen, &own);
  Release();
  EXPECT_EQ(own.finished, 10);
  EXPECT_TRUE(own.Dropped());
}

// A dock drag carries the control into the dock site it is dropped on; elsewhere, or
// cancelled, the control stays where it was. Only the dock events tell of it.
TEST_F(DragTest, ADockDragDocksTheControlInTheSiteItIsDroppedOn) {
  struct Case {
    const char* what;
    bool targetIsSite, sourceIsSite, escape, docked;
  };
  const Case cases[] = {
      {"dropped on a dock site", true, false, false, true},
      {"dropped on a control that is no dock site", false, false, false, false},
      {"cancelled by Escape over a dock site", true, false, true, false},
      {"dropped on itself, though it is a dock site", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source_->SetParent(form_);
    source_->SetBounds(10, 10, 60, 40);
    source_->SetFocus();  // Escape goes to the control with the focus
    source_->DragKind = dkDock;
    target_->DockSite = c.targetIsSite;
    source_->DockSite = c.sourceIsSite;
    int started = 0, ended = 0;
    TObject* endedIn = form_;
    POINT endedAt{-1, -1};
    source_->OnStartDock = [&](TObject* sender, TDragDockObject*& object) {
      started += sender == source_ && object == nullptr;
    };
    source_->OnEndDock = [&](TObject*, TObject* target, int x, int y) {
      ++ended;
      endedIn = target;
      endedAt = POINT{x, y};
    };
    ended_ = false;
    states_.clear();
    PressAndBegin(false);
    const POINT drop = c.sourceIsSite ? At(source_, 40, 30) : At(target_, 31, 26);
    MoveTo(POINT{drop.x - 1, drop.y});
    MoveTo(drop);
    if (c.escape) {
      input::Key(VK_ESCAPE);
      app_->ProcessMessages();
    }
    Release();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(CurrentDragObject(), nullptr);
    EXPECT_EQ(source_->Parent(), c.docked ? target_ : form_);
    EXPECT_EQ(endedIn, c.docked ? target_ : nullptr);
    if (c.docked) {
      EXPECT_EQ(source_->Left(), 31);
      EXPECT_EQ(source_->Top(), 26);
      EXPECT_EQ(endedAt.x, 31);
      EXPECT_EQ(endedAt.y, 26);
    }
    // The drag events stay quiet: the target heard no drag and the source no drag end.
    EXPECT_TRUE(states_.empty());
    EXPECT_FALSE(ended_);
  }
}

}  // namespace

// The pointer tells whether the control under it takes the drop, and is the arrow again
// once the drag is over.
TEST_F(DragTest, TheCursorTellsWhetherADropIsTaken) {
  const HCURSOR drag = Screen().Cursors(crDrag), noDrop = Screen().Cursors(crNoDrop);
  EXPECT_EQ(drag, LoadCursorW(0, platform::win::kDragMoveCursor));
  EXPECT_EQ(noDrop, LoadCursorW(0, IDC_NO));
  PressAndBegin(true);
  MoveTo(At(target_, 30, 25));
  EXPECT_EQ(GetCursor(), drag);
  accepts_ = false;
  MoveTo(At(target_, 31, 25));
  EXPECT_EQ(GetCursor(), noDrop);
  MoveTo(At(form_, 290, 110));  // where no control is
  EXPECT_EQ(GetCursor(), noDrop);
  Release();
  EXPECT_EQ(GetCursor(), LoadCursorW(0, IDC_ARROW));
}

// A control's own cursor shows over its client area; crDefault leaves the window's.
TEST_F(DragTest, AControlShowsItsOwnCursor) {
  struct Case {
    const char* what;
    TCursor cursor;
    HCURSOR expected;
  };
  const Case cases[] = {
      {"the hand", crHandPoint, LoadCursorW(0, IDC_HAND)},
      {"the hourglass", crHourGlass, LoadCursorW(0, IDC_WAIT)},
      {"the default", crDefault, LoadCursorW(0, IDC_ARROW)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target_->Cursor = c.cursor;
    MoveTo(At(source_, 5, 5));
    SetCursor(0);
    MoveTo(At(target_, 30, 25));
    EXPECT_EQ(GetCursor(), c.expected);
  }
}

}  // namespace drag_test
