// The tree as a user works it: keys, clicks, the wheel, typing to search, dragging a
// band near an edge, and renaming a node in place through an editor window. Input
// goes through the system's input queue; time moves on the frozen platform clock.
#include "platform/win/input.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "platform/base/clock.h"
#include "platform/gdi/device_context.h"
#include "platform/win/common_controls.h"
#include "platform/win/input_driver.h"
#include "platform/win/keyboard.h"
#include "platform/win/std_controls.h"
#include "test_edit_link.h"
#include "tree_test_support.h"

namespace input_test {

namespace drive = platform::input_driver;
using platform::com::ComObject;
using platform::com::ComPtr;
using vtree_test::Build;
using vtree_test::MakeTestEditLink;
using vtree_test::TestTree;
using vtree_test::WindowedTree;

namespace {

// A private message the editor posts to itself; on receiving it the editor deletes itself, so it
// is not destroyed inside the tree's EndEdit or CancelEdit call, or inside one of its own key
// handlers.
constexpr UINT kReleaseEditor = WM_APP + 1;

// Declared ahead because Editor holds a ComPtr to the link before the link class is defined.
class EditorLink;

// The editor window of the test's edit link: it keeps typed text, ends the edit on
// Enter and on losing the focus, cancels on Escape, and lets itself go by a posted
// message, holding its link until then.
class Editor : public TCustomControl {
 public:
  // The editor holds a reference to its link, so the link lives at least until the editor deletes
  // itself.
  Editor(TBaseViewTree& tree, ComPtr<EditorLink> link)
      : TCustomControl(nullptr), tree_(tree), link_(std::move(link)) {}
  // The text typed so far; it starts as the node's stored text and is written back to the store
  // only when the edit ends.
  std::u16string text;
  void WndProc(TMessage& message) override;

 private:
  TBaseViewTree& tree_;
  ComPtr<EditorLink> link_;
};

// The edit link a test's OnCreateEditor hands out; the edited texts land in a map.
class EditorLink : public ComObject<IVTEditLink> {
 public:
  explicit EditorLink(std::map<PViewNode, std::u16string>& store) : store_(store) {}
  // Counts every link ever destroyed; TreeRename compares the count with the links the tree
  // created.
  ~EditorLink() override { ++destroyed; }
  bool PrepareEdit(TBaseViewTree* tree, PViewNode node, TColumnIndex) override {
    tree_ = tree;
    node_ = node;
    // The new editor takes a reference to this link; that reference is released only when the
    // editor deletes itself on kReleaseEditor.
    editor_ = new Editor(*tree, ComPtr<EditorLink>(this));
    editor_->SetParent(tree);
    // operator[] gives an empty text for a node never edited.
    editor_->text = store_[node];
    return true;
  }
  bool BeginEdit() override {
    // Once the edit is ending, the link refuses to begin again.
    if (stopping_) return false;
    ShowWindow(editor_->Handle(), SW_SHOW);
    editor_->SetFocus();
    return true;
  }
  bool EndEdit() override {
    if (stopping_) return false;
    // stopping_ is set before the editor is hidden, so the WM_KILLFOCUS that hiding may bring does
    // not call EndEditNode again, and any further EndEdit or CancelEdit call returns false.
    stopping_ = true;
    store_[node_] = editor_->text;
    Drop();
    return true;
  }
  bool CancelEdit() override {
    if (stopping_) return false;
    stopping_ = true;
    // After Drop has set the editor going, the link tells the tree the edit is cancelled; should
    // the tree call CancelEdit again, it gets false because stopping_ is already set.
    Drop();
    tree_->CancelEditNode();
    return true;
  }
  RECT GetBounds() override { return editor_->BoundsRect(); }
  void ProcessMessage(TMessage& message) override {
    // Messages the tree forwards to its edit link go straight to the editor window.
    editor_->Perform(message.Msg, message.WParam, message.LParam);
  }
  // The tree gives a rectangle; the control wants a position plus width and height.
  void SetBounds(RECT r) override { editor_->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  bool Stopping() const { return stopping_; }
  // Shared by every test in the program, so each fixture compares differences, never absolute
  // counts.
  static inline int destroyed = 0;

 private:
  void Drop() {
    // The editor is only hidden here; it is deleted when the posted message arrives.
    ShowWindow(editor_->Handle(), SW_HIDE);
    PostMessageW(editor_->Handle(), kReleaseEditor, 0, 0);
  }
  std::map<PViewNode, std::u16string>& store_;
  TBaseViewTree* tree_ = nullptr;
  PViewNode node_ = nullptr;
  Editor* editor_ = nullptr;
  bool stopping_ = false;
};

void Editor::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_KEYDOWN:
      // Enter commits through the tree and hands the focus back to it; returning skips the default
      // key handling.
      if (message.WParam == VK_RETURN) {
        tree_.EndEditNode();
        tree_.SetFocus();
        return;
      }
      // Escape cancels through the tree, which in turn calls CancelEdit on the link.
      if (message.WParam == VK_ESCAPE) {
        tree_.CancelEditNode();
        tree_.SetFocus();
        return;
      }
      break;
    case WM_CHAR:
      // Only characters from code 32 up are kept, so the control characters of Enter, Escape and
      // Backspace add nothing to the text.
      if (message.WParam >= 32) text += static_cast<char16_t>(message.WParam);
      return;
    case WM_KILLFOCUS:
      // Losing the focus commits the edit, unless the link is already ending it.
      if (!link_->Stopping()) tree_.EndEditNode();
      break;
    case kReleaseEditor:
      // Nothing of the object may be touched after the delete, hence the immediate return.
      delete this;
      return;
  }
  TCustomControl::WndProc(message);
}

// Walks every node in tree order without initialising any and joins the names of the expanded ones
// with spaces, for example "A A2 B".
std::string ExpandedNames(TestTree& tree) {
  std::string out;
  for (PViewNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
    if (n->Has(vsExpanded)) out += (out.empty() ? "" : " ") + tree.Name(n);
  }
  return out;
}

class TreeInput : public testing::Test {
 protected:
  void SetUp() override {
    // The clock is frozen, so delays such as the double-click time, edit delay and search timeout
    // pass only through Wait.
    platform::test_clock::Freeze(1000000, 45000.0);
    view_ = std::make_unique<WindowedTree>(200, 180);
    tree().ShowText = true;
    tree().SetTabStop(true);
    view_->Show();
    tree().SetFocus();
    // RunPending delivers the queued input and the messages it causes before a test starts.
    drive::RunPending();
  }
  void TearDown() override {
    // Releasing every key and button first keeps a key held by a failing test from leaking into
    // the next one.
    drive::ReleaseAll();
    drive::RunPending();
    view_.reset();
    drive::RunPending();
    platform::test_clock::Release();
  }
  TestTree& tree() { return *view_->tree; }
  // Selection options are replaced, while misc and auto options are added to what the tree already
  // has, so additions pile up within one test.
  void Options(TVTSelectionOptions selection, TVTMiscOptions miscAdd = 0, TVTAutoOptions autoAdd = 0) {
    tree().TreeOptions().SetSelectionOptions(selection);
    tree().TreeOptions().SetMiscOptions(tree().TreeOptions().MiscOptions() | miscAdd);
    tree().TreeOptions().SetAutoOptions(tree().TreeOptions().AutoOptions() | autoAdd);
  }
  void Keys(const std::vector<std::vector<int>>& chords) {
    // Each chord's keys go down together, and the messages they cause are run before the next
    // chord.
    for (const auto& chord : chords) {
      drive::Chord(chord);
      drive::RunPending();
    }
  }
  // The middle of a node's label on the screen.
  POINT Label(PViewNode node) {
    // The display rectangle of the node's text in client coordinates, whose centre is turned into
    // a screen point for the input driver.
    const RECT r = tree().GetDisplayRect(node, NoColumn, true);
    return drive::ScreenPoint(tree().Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void ClickAt(POINT p) {
    drive::Click(p, VK_LBUTTON);
    drive::RunPending();
  }
  void Wait(ULONGLONG ms) {
    platform::test_clock::Advance(ms);
    drive::RunPending();
  }
  // The selected nodes' names in tree order, space-separated.
  std::string Selected() { return tree().Names(tree().GetSortedSelection(false)); }
  std::unique_ptr<WindowedTree> view_;
};

// --- the keyboard ---

struct KeyCase {
  const char* name;
  TVTSelectionOptions selection;
  // The case's starting node is both focused and selected.
  const char* focused;   // at the start, also selected
  const char* expanded;  // names expanded at the start, space-separated
  std::vector<std::vector<int>> keys;
  const char* wantFocused;
  const char* wantSelected;
  const char* wantExpanded;
};

// Built as A (children A1, A2), A2 (child A21), B (child B1) and C; with nothing expanded only A,
// B and C are visible.
TEST_F(TreeInput, KeysMoveFocusSelectionAndExpansion) {
  const std::vector<KeyCase> cases = {
      {"down", 0, "A", "", {{VK_DOWN}}, "B", "B", ""},
      {"up", 0, "B", "", {{VK_UP}}, "A", "A", ""},
      {"up at the top stays", 0, "A", "", {{VK_UP}}, "A", "A", ""},
      {"down into an expanded node", 0, "A", "A", {{VK_DOWN}}, "A1", "A1", "A"},
      {"right expands", 0, "A", "", {{VK_RIGHT}}, "A", "A", "A"},
      {"right again enters", 0, "A", "", {{VK_RIGHT}, {VK_RIGHT}}, "A1", "A1", "A"},
      {"left goes to the parent", 0, "A2", "A", {{VK_LEFT}}, "A", "A", "A"},
      {"left collapses", 0, "A", "A", {{VK_LEFT}}, "A", "A", ""},
      {"backspace goes to the parent", 0, "B1", "B", {{VK_BACK}}, "B", "B", "B"},
      {"end", 0, "A", "", {{VK_END}}, "C", "C", ""},
      {"home", 0, "C", "B", {{VK_HOME}}, "A", "A", "B"},
      {"numpad plus expands", 0, "B", "", {{VK_ADD}}, "B", "B", "B"},
      {"typed plus expands", 0, "B", "", {{VK_SHIFT, 0xBB}}, "B", "B", "B"},
      {"minus collapses", 0, "B", "A B", {{VK_SUBTRACT}}, "B", "B", "A"},
      {"star expands the subtree", 0, "A", "", {{VK_MULTIPLY}}, "A", "A", "A A2"},
      {"slash collapses the subtree", 0, "A", "A A2", {{VK_DIVIDE}}, "A", "A", ""},
      {"ctrl shift plus expands all", 0, "C", "", {{VK_CONTROL, VK_SHIFT, VK_ADD}}, "C", "C", "A A2 B"},
      {"ctrl shift minus collapses all",
       0,
       "C",
       "A A2 B",
       {{VK_CONTROL, VK_SHIFT, VK_SUBTRACT}},
       "C",
       "C",
       ""},
      {"shift down without multiselect moves", 0, "A", "", {{VK_SHIFT, VK_DOWN}}, "B", "B", ""},
      {"shift down extends",
       toMultiSelect,
       "A",
       "",
       {{VK_SHIFT, VK_DOWN}, {VK_SHIFT, VK_DOWN}},
       "C",
       "A B C",
       ""},
      {"shift up takes back", toMultiSelect, "A", "", {{VK_SHIFT, VK_DOWN}, {VK_SHIFT, VK_UP}}, "A", "A", ""},
      {"shift end selects the range", toMultiSelect, "B", "", {{VK_SHIFT, VK_END}}, "C", "B C", ""},
      {"shift home selects the range", toMultiSelect, "B", "B", {{VK_SHIFT, VK_HOME}}, "A", "A B", "B"},
      {"a plain key drops the range", toMultiSelect, "A", "", {{VK_SHIFT, VK_DOWN}, {VK_DOWN}}, "C", "C", ""},
      {"ctrl down scrolls only", toMultiSelect, "A", "", {{VK_CONTROL, VK_DOWN}}, "A", "A", ""},
      {"ctrl a selects all", toMultiSelect, "A", "A", {{VK_CONTROL, 'A'}}, "A", "A A1 A2 A21 B B1 C", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree().Clear();
    // Every case starts from a rebuilt tree, so expansion, focus and selection from the previous
    // case are gone.
    auto n = Build(tree(), {"A", "A/A1", "A/A2", "A2/A21", "B", "B/B1", "C"});
    Options(c.selection);
    // Padding with spaces makes the search match whole names: in " A A2 " the name A matches " A "
    // and A2 matches " A2 ", but A1 does not match.
    const std::string expanded = std::string(" ") + c.expanded + " ";
    for (const auto& [name, node] : n) {
      if (expanded.find(" " + name + " ") != std::string::npos) tree().SetExpanded(node, true);
    }
    tree().SetFocusedNode(n.at(c.focused));
    tree().SetSelected(n.at(c.focused), true);
    Keys(c.keys);
    EXPECT_EQ(tree().Name(tree().FocusedNode()), c.wantFocused);
    EXPECT_EQ(Selected(), c.wantSelected);
    EXPECT_EQ(ExpandedNames(tree()), c.wantExpanded);
  }
}

// Three 60-pixel columns (180 pixels) fit the 200-pixel client area; WantTabs lets Tab reach the
// tree instead of moving between controls.
TEST_F(TreeInput, KeysMoveBetweenColumns) {
  for (int i = 0; i < 3; ++i) tree().Header().Columns().Add().SetWidth(60);
  tree().Header().SetOptions(tree().Header().Options() | hoVisible);
  tree().SetWantTabs(true);
  struct Case {
    const char* name;
    TVTSelectionOptions selection;
    TVTMiscOptions misc;
    const char* node;
    TColumnIndex column;
    std::vector<std::vector<int>> keys;
    const char* wantNode;
    TColumnIndex wantColumn;
  };
  // From A in column 1, two tabs go to column 2 and then past the last column to the next row's
  // column 0; Shift+Tab from B's column 0 goes back to A's column 2.
  const std::vector<Case> cases = {
      {"tab to the next column", toExtendedFocus, 0, "A", 0, {{VK_TAB}}, "A", 1},
      {"tab past the last column", toExtendedFocus, 0, "A", 1, {{VK_TAB}, {VK_TAB}}, "B", 0},
      {"shift tab back a row", toExtendedFocus, 0, "B", 0, {{VK_SHIFT, VK_TAB}}, "A", 2},
      {"shift tab at the start stays", toExtendedFocus, 0, "A", 0, {{VK_SHIFT, VK_TAB}}, "A", 0},
      {"right with grid moves the column", toExtendedFocus, toGridExtensions, "B", 0, {{VK_RIGHT}}, "B", 1},
      {"home with grid: the first column", toExtendedFocus, toGridExtensions, "B", 2, {{VK_HOME}}, "B", 0},
      {"end with grid: the last column", toExtendedFocus, toGridExtensions, "B", 0, {{VK_END}}, "B", 2},
      {"ctrl end with grid: last node and column",
       toExtendedFocus,
       toGridExtensions,
       "A",
       0,
       {{VK_CONTROL, VK_END}},
       "C",
       2},
      {"end without grid: the last node", toExtendedFocus, 0, "A", 1, {{VK_END}}, "C", 1},
      {"ctrl end without grid only scrolls", toExtendedFocus, 0, "A", 1, {{VK_CONTROL, VK_END}}, "A", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree().Clear();
    auto n = Build(tree(), {"A", "B", "C"});
    tree().TreeOptions().SetSelectionOptions(c.selection);
    // toGridExtensions is cleared before the case's own misc option is added, since Options would
    // only add it.
    tree().TreeOptions().SetMiscOptions((tree().TreeOptions().MiscOptions() & ~toGridExtensions) | c.misc);
    tree().SetFocusedNode(n.at(c.node));
    tree().SetFocusedColumn(c.column);
    Keys(c.keys);
    EXPECT_EQ(tree().Name(tree().FocusedNode()), c.wantNode);
    EXPECT_EQ(tree().FocusedColumn(), c.wantColumn);
  }
}

// Two 150-pixel columns (300 pixels) are wider than the client area; with Ctrl held, Plus narrows
// column 1 instead of expanding A, and Minus leaves A expanded and column 1 at 150.
TEST_F(TreeInput, CtrlPlusAndMinusWorkOnColumnsNotNodes) {
  for (int i = 0; i < 2; ++i) tree().Header().Columns().Add().SetWidth(150);
  tree().Header().SetOptions(tree().Header().Options() | hoVisible);
  auto n = Build(tree(), {"A", "A/A1"});
  tree().SetFocusedNode(n.at("A"));
  Keys({{VK_CONTROL, VK_ADD}});
  EXPECT_FALSE(n.at("A")->Has(vsExpanded));
  EXPECT_LT(tree().Header().Columns()[1].Width(), 150);
  tree().SetExpanded(n.at("A"), true);
  Keys({{VK_CONTROL, VK_SUBTRACT}});
  EXPECT_TRUE(n.at("A")->Has(vsExpanded));
  EXPECT_EQ(tree().Header().Columns()[1].Width(), 150);
}

TEST_F(TreeInput, PageKeysMoveByAWindowOfRows) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string(i));
  auto n = Build(tree(), names);
  // The number of whole rows that fit the client height; with a client height of 162 it is 9, so
  // Page Down from n0 lands on n8, a second Page Down on n16, and Page Up goes back to n8.
  const int rowsInView = tree().TreeClientRect().bottom / 18;
  tree().SetFocusedNode(n.at("n0"));
  Keys({{VK_NEXT}});
  EXPECT_EQ(tree().Name(tree().FocusedNode()), "n" + std::to_string(rowsInView - 1));
  Keys({{VK_NEXT}});
  EXPECT_EQ(tree().Name(tree().FocusedNode()), "n" + std::to_string(2 * (rowsInView - 1)));
  // The focused row is in view.
  EXPECT_GT(tree().GetDisplayRect(tree().FocusedNode(), NoColumn, false).bottom, 0);
  Keys({{VK_PRIOR}});
  EXPECT_EQ(tree().Name(tree().FocusedNode()), "n" + std::to_string(rowsInView - 1));
  // Ctrl scrolls a page without moving the focus.
  tree().SetOffsetY(0);
  Keys({{VK_CONTROL, VK_NEXT}});
  EXPECT_EQ(tree().OffsetY(), -tree().TreeClientRect().bottom);
  EXPECT_EQ(tree().Name(tree().FocusedNode()), "n" + std::to_string(rowsInView - 1));
}

TEST_F(TreeInput, SpaceTogglesACheckBoxOnceOnKeyUpAndAnotherKeyCancels) {
  auto n = Build(tree(), {"A", "B"});
  Options(0, toCheckSupport);
  tree().SetCheckType(n.at("A"), ctCheckBox);
  tree().SetFocusedNode(n.at("A"));
  int checked = 0;
  tree().OnChecked = [&](TViewTreeObject*, PViewNode) { ++checked; };
  // Pressing Space only shows the box as pressed; the check changes on release.
  drive::KeyDown(VK_SPACE);
  drive::RunPending();
  EXPECT_EQ(n.at("A")->CheckState, csUncheckedPressed);
  drive::KeyUp(VK_SPACE);
  drive::RunPending();
  EXPECT_EQ(n.at("A")->CheckState, csCheckedNormal);
  // OnChecked fires once, for the one toggle on release.
  EXPECT_EQ(checked, 1);
  drive::KeyDown(VK_SPACE);
  drive::RunPending();
  // Another key while Space is held cancels the press: the box goes back to its unpressed checked
  // state and the later release changes nothing.
  Keys({{VK_SHIFT}});
  EXPECT_EQ(n.at("A")->CheckState, csCheckedNormal);
  drive::KeyUp(VK_SPACE);
  drive::RunPending();
  EXPECT_EQ(n.at("A")->CheckState, csCheckedNormal);
  EXPECT_EQ(checked, 1);
}

// --- the mouse ---

TEST_F(TreeInput, ClicksSelectAndShiftAndCtrlClicksExtend) {
  auto n = Build(tree(), {"A", "B", "C", "D"});
  Options(toMultiSelect);
  struct Step {
    const char* node;
    int modifier;
    const char* wantSelected;
  };
  const Step steps[] = {
      {"B", 0, "B"}, {"D", VK_SHIFT, "B C D"}, {"A", VK_CONTROL, "A B C D"}, {"C", VK_CONTROL, "A B D"},
      {"A", 0, "A"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.node);
    if (step.modifier != 0) drive::KeyDown(step.modifier);
    ClickAt(Label(n.at(step.node)));
    if (step.modifier != 0) drive::KeyUp(step.modifier);
    drive::RunPending();
    // A second later the next click cannot pair with this one into a double click.
    Wait(1000);  // no double click
    EXPECT_EQ(Selected(), step.wantSelected);
    EXPECT_EQ(tree().FocusedNode(), n.at(step.node));
  }
}

TEST_F(TreeInput, ButtonsAndDoubleClicksToggleNodes) {
  auto n = Build(tree(), {"A", "A/A1", "B"});
  // A double click on A's label expands it while toToggleOnDblClick is set.
  drive::DoubleClick(Label(n.at("A")), VK_LBUTTON);
  drive::RunPending();
  EXPECT_TRUE(n.at("A")->Has(vsExpanded));
  Wait(1000);
  tree().TreeOptions().SetMiscOptions(tree().TreeOptions().MiscOptions() & ~toToggleOnDblClick);
  // Without toToggleOnDblClick the double click leaves A expanded instead of collapsing it.
  drive::DoubleClick(Label(n.at("A")), VK_LBUTTON);
  drive::RunPending();
  EXPECT_TRUE(n.at("A")->Has(vsExpanded));
}

TEST_F(TreeInput, TheWheelScrollsLinesPagesAndSideways) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string(i));
  Build(tree(), names);
  drive::MoveTo(drive::ScreenPoint(tree().Handle(), 50, 50));
  drive::Wheel(-1);
  drive::RunPending();
  // One notch down scrolls three rows: 3 × 18 = 54 pixels.
  EXPECT_EQ(tree().OffsetY(), -3 * 18);
  drive::Wheel(1);
  drive::RunPending();
  EXPECT_EQ(tree().OffsetY(), 0);
  drive::KeyDown(VK_CONTROL);
  drive::Wheel(-1);
  drive::KeyUp(VK_CONTROL);
  drive::RunPending();
  // Ctrl+wheel scrolls a page of whole rows; with a client height of 162 that is 9 × 18 = 162
  // pixels.
  EXPECT_EQ(tree().OffsetY(), -(tree().TreeClientRect().bottom / 18) * 18);
  // Rows that fit leave the wheel to the horizontal offset, by the indent.
  tree().Clear();
  // One row in a 600-pixel column leaves nothing to scroll vertically but everything to scroll
  // sideways.
  tree().Header().Columns().Add().SetWidth(600);
  tree().Header().SetOptions(tree().Header().Options() | hoVisible);
  Build(tree(), {"x"});
  drive::RunPending();
  drive::Wheel(-1);
  drive::RunPending();
  EXPECT_EQ(tree().OffsetX(), -static_cast<int>(tree().Indent()));
}

TEST_F(TreeInput, ABandNearTheBottomScrollsAfterTheDelayThenEveryInterval) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string(i));
  Build(tree(), names);
  Options(toMultiSelect, 0, toAutoScroll);
  tree().SetAutoScrollDelay(300);
  tree().SetAutoScrollInterval(50);
  const int bottom = tree().TreeClientRect().bottom;
  // Pressed right of the labels: a band, not a node.
  drive::MoveTo(drive::ScreenPoint(tree().Handle(), 170, 10));
  drive::Press(VK_LBUTTON);
  drive::RunPending();
  EXPECT_TRUE(tree().InState(tsDrawSelPending));
  // Both moves stay within a few pixels of the bottom edge; after them the tree waits in
  // tsScrollPending for the delay.
  drive::MoveTo(drive::ScreenPoint(tree().Handle(), 5, bottom - 5));
  drive::RunPending();
  drive::MoveTo(drive::ScreenPoint(tree().Handle(), 6, bottom - 4));
  drive::RunPending();
  EXPECT_TRUE(tree().InState(tsScrollPending));
  Wait(299);
  EXPECT_EQ(tree().OffsetY(), 0);
  // The first scroll comes when the 300-millisecond delay is up, not at 299 milliseconds, and
  // moves 20 pixels; each 50-millisecond interval adds 20 more.
  Wait(1);
  EXPECT_TRUE(tree().InState(tsScrolling));
  EXPECT_EQ(tree().OffsetY(), -20);
  Wait(50);
  EXPECT_EQ(tree().OffsetY(), -40);
  // The band covers the labels of the rows down to the ones it scrolled to.
  const std::uint32_t rows = static_cast<std::uint32_t>((bottom - 4 + 40 - 10) / 18);
  EXPECT_GE(tree().SelectedCount(), rows);
  EXPECT_TRUE(tree().GetSelected(tree().GetFirst()));
  drive::Release(VK_LBUTTON);
  drive::RunPending();
  EXPECT_FALSE(tree().InState(tsScrolling | tsScrollPending));
  // Once the button is released the scroll stops, and no later interval moves the view.
  Wait(200);
  EXPECT_EQ(tree().OffsetY(), -40);
}

TEST_F(TreeInput, RightAndMiddleClicksSelectOnlyWhenAskedTo) {
  auto n = Build(tree(), {"A", "B"});
  struct Case {
    int button;
    TVTSelectionOptions options;
    bool selects;
  };
  const Case cases[] = {{VK_RBUTTON, 0, false},
                        {VK_RBUTTON, toRightClickSelect, true},
                        {VK_MBUTTON, 0, false},
                        {VK_MBUTTON, toMiddleClickSelect, true}};
  for (const auto& c : cases) {
    // The trace shows the case's selection options as a number.
    SCOPED_TRACE(c.options);
    tree().ClearSelection();
    Options(c.options);
    drive::Click(Label(n.at("B")), c.button);
    drive::RunPending();
    // The wait keeps the next case's click from pairing into a double click.
    Wait(1000);
    EXPECT_EQ(tree().GetSelected(n.at("B")), c.selects);
  }
}

// A middle click with no drag starts wheel scrolling, which goes on without any button held.
TEST_F(TreeInput, TheMiddleButtonPansUntilTheNextPress) {
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("n" + std::to_string(i));
  Build(tree(), names);
  const POINT start = drive::ScreenPoint(tree().Handle(), 100, 60);
  drive::Click(start, VK_MBUTTON);
  drive::RunPending();
  EXPECT_TRUE(tree().InState(tsWheelScrolling));
  // Near the start point nothing moves; further down the view follows the distance.
  drive::MoveTo(drive::ScreenPoint(tree().Handle(), 100, 66));
  Wait(20);
  EXPECT_EQ(tree().OffsetY(), 0);
  drive::MoveTo(drive::ScreenPoint(tree().Handle(), 100, 110));
  Wait(20);
  // At 50 pixels below the start, each 20-millisecond tick scrolls 50 − 8 = 42 pixels, so two
  // ticks give 84.
  EXPECT_EQ(tree().OffsetY(), -(110 - 60 - 8));
  Wait(20);
  EXPECT_EQ(tree().OffsetY(), -2 * (110 - 60 - 8));
  // A left click ends the panning, and the offset stays put afterwards.
  drive::Click(drive::ScreenPoint(tree().Handle(), 100, 110), VK_LBUTTON);
  drive::RunPending();
  EXPECT_FALSE(tree().InState(tsWheelScrolling | tsWheelPanning));
  Wait(100);
  EXPECT_EQ(tree().OffsetY(), -2 * (110 - 60 - 8));
}

TEST_F(TreeInput, AClassLibraryDragOfTheTreeFollowsTheMouseAndEnds) {
  auto n = Build(tree(), {"A", "B"});
  tree().SetDragType(dtVCL);
  // OnDragAllowed lets the press on a node start a class-library drag.
  tree().OnDragAllowed = [](TViewTreeObject*, PViewNode, TColumnIndex, bool& allowed) { allowed = true; };
  std::vector<std::string> ends;
  tree().OnEndDrag = [&](TObject*, TObject* target, int, int) {
    ends.push_back(target != nullptr ? "tree" : "none");
  };
  drive::MoveTo(Label(n.at("A")));
  drive::Press(VK_LBUTTON);
  drive::RunPending();
  // The press alone only makes the drag pending, and Dragging already reports true.
  EXPECT_TRUE(tree().InState(tsVCLDragPending));
  EXPECT_TRUE(tree().Dragging());
  drive::MoveTo(Label(n.at("B")));
  drive::RunPending();
  // Moving to another row turns the pending drag into a real one.
  EXPECT_TRUE(tree().InState(tsVCLDragging));
  EXPECT_FALSE(tree().InState(tsVCLDragPending));
  drive::Release(VK_LBUTTON);
  drive::RunPending();
  EXPECT_FALSE(tree().InState(tsVCLDragging | tsVCLDragPending | tsLeftButtonDown));
  // The drop over the tree ends the drag with no target, so OnEndDrag is reached once with
  // nullptr.
  EXPECT_EQ(ends, std::vector<std::string>{"none"});
  EXPECT_FALSE(tree().Dragging());
  // The handler captures the test's local vector, so it is removed before the vector goes out of
  // scope.
  tree().OnEndDrag = nullptr;
}

TEST_F(TreeInput, TheNodeUnderTheMouseIsTracked) {
  auto n = Build(tree(), {"A", "B"});
  std::vector<std::string> changes;
  tree().OnHotChange = [&](TViewTreeObject*, PViewNode from, PViewNode to) {
    changes.push_back(tree().Name(from) + ">" + tree().Name(to));
  };
  drive::MoveTo(Label(n.at("A")));
  drive::RunPending();
  drive::MoveTo(Label(n.at("B")));
  drive::RunPending();
  // (190, 100) lies below both rows, so no node is hot there.
  drive::MoveTo(drive::ScreenPoint(tree().Handle(), 190, 100));
  drive::RunPending();
  // Name evidently gives "nil" for no node: the first move comes from no hot node and the last
  // goes to none.
  EXPECT_EQ(changes, (std::vector<std::string>{"nil>A", "A>B", "B>nil"}));
  EXPECT_EQ(tree().HotNode(), nullptr);
}

// --- incremental search ---

TEST_F(TreeInput, TypingSearchesAndTheBufferEmptiesAfterTheTimeout) {
  auto n = Build(tree(), {"apple", "banana", "blue", "cherry", "berry"});
  tree().SetIncrementalSearch(isAll);
  tree().SetIncrementalSearchTimeout(500);
  tree().OnIncrementalSearch = [&](TViewTreeObject*, PViewNode node, const std::u16string& text,
                                   int& result) {
    const std::string name = tree().Name(node);
    // The handler answers 0, a match, when the node's name starts with the typed text, and 1
    // otherwise.
    result = name.compare(0, text.size(), std::string(text.begin(), text.end())) == 0 ? 0 : 1;
  };
  tree().SetFocusedNode(n.at("apple"));
  struct Step {
    const char* typed;
    ULONGLONG waitAfter;
    const char* wantFocused;
    const char16_t* wantBuffer;
  };
  // Order: apple, banana, blue, cherry, berry. Repeating "b" looks for the next node starting with
  // "b" rather than "bb": banana, blue, berry, then wrapping back to banana. Waiting 600
  // milliseconds, past the 500-millisecond timeout, empties the buffer; "z" matches nothing, so
  // the focus stays on cherry.
  const Step steps[] = {
      {"b", 0, "banana", u"b"}, {"b", 0, "blue", u"b"},     // no "bb": the next "b" node
      {"b", 0, "berry", u"b"},  {"b", 600, "banana", u""},  // wraps; the timeout then empties the buffer
      {"c", 0, "cherry", u"c"}, {"z", 600, "cherry", u""},  // no match: the focus stays
      {"bl", 0, "blue", u"bl"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    const std::string typed = step.typed;
    drive::Type(std::u16string(typed.begin(), typed.end()));
    drive::RunPending();
    if (step.waitAfter > 0) Wait(step.waitAfter);
    EXPECT_EQ(tree().Name(tree().FocusedNode()), step.wantFocused);
    EXPECT_EQ(tree().SearchBuffer(), step.wantBuffer);
    // The selection follows the focus found by searching.
    EXPECT_EQ(Selected(), step.wantFocused);
  }
  // Backspace takes the last character back and searches on from the next node.
  Keys({{VK_BACK}});
  EXPECT_EQ(tree().SearchBuffer(), u"b");
  EXPECT_EQ(tree().Name(tree().FocusedNode()), "berry");
  // Backspace on one character searches nothing.
  Wait(600);
  drive::Type(u"c");
  drive::RunPending();
  // With only "c" in the buffer, Backspace keeps "c" and leaves the focus on cherry.
  Keys({{VK_BACK}});
  EXPECT_EQ(tree().SearchBuffer(), u"c");
  EXPECT_EQ(tree().Name(tree().FocusedNode()), "cherry");
  // With incremental search off, typing moves nothing.
  tree().SetIncrementalSearch(isNone);
  Wait(600);
  drive::Type(u"b");
  drive::RunPending();
  EXPECT_EQ(tree().Name(tree().FocusedNode()), "cherry");
}

// --- renaming in place ---

class TreeRename : public TreeInput {
 protected:
  // Every test here starts with A, B and C in an editable tree with a 400-millisecond edit delay;
  // each edit gets a fresh EditorLink, OnEdited appends the edited node's name and OnEditCancelled
  // counts.
  void SetUp() override {
    TreeInput::SetUp();
    nodes_ = Build(tree(), {"A", "B", "C"});
    Options(0, toEditable);
    tree().SetEditDelay(400);
    tree().OnCreateEditor = [this](TViewTreeObject*, PViewNode, TColumnIndex, IVTEditLinkPtr& link) {
      link = IVTEditLinkPtr(new EditorLink(texts_));
      ++created_;
    };
    tree().OnEdited = [this](TViewTreeObject*, PViewNode node, TColumnIndex) {
      edited_ += tree().Name(node);
    };
    tree().OnEditCancelled = [this](TViewTreeObject*, TColumnIndex) { ++cancelled_; };
    // destroyed is shared across tests, so only links destroyed from here on are compared.
    destroyedBefore_ = EditorLink::destroyed;
  }
  void TearDown() override {
    // The base TearDown destroys the view and runs the posted release messages, after which each
    // editor has deleted itself and dropped its link.
    TreeInput::TearDown();
    // Every link the tree made is gone: the tree and the editor let go of it.
    EXPECT_EQ(EditorLink::destroyed - destroyedBefore_, created_);
  }
  void StartByF2(const char* name) {
    tree().SetFocusedNode(nodes_.at(name));
    Keys({{VK_F2}});
  }
  std::map<std::string, PViewNode> nodes_;
  std::map<PViewNode, std::u16string> texts_;
  std::string edited_;
  int cancelled_ = 0;
  int created_ = 0;
  int destroyedBefore_ = 0;
};

TEST_F(TreeRename, F2EditsTheFocusedNodeEnterCommitsEscapeCancelsFocusLossCommits) {
  struct Case {
    const char* name;
    std::vector<int> finish;  // keys, or none for a focus loss
    const char16_t* wantText;
    const char* wantEdited;
    int wantCancelled;
  };
  // Escape stores nothing, so looking up B's text gives the empty string that operator[] inserts;
  // moving the focus to the form commits like Enter.
  const Case cases[] = {
      {"enter", {VK_RETURN}, u"xy", "B", 0},
      {"escape", {VK_ESCAPE}, u"", "", 1},
      {"focus loss", {}, u"xy", "B", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is emptied per case, so only the case's own commit can put text there.
    texts_.clear();
    edited_.clear();
    cancelled_ = 0;
    StartByF2("B");
    ASSERT_TRUE(tree().IsEditing());
    drive::Type(u"xy");
    drive::RunPending();
    if (c.finish.empty()) {
      view_->form->SetFocus();
      drive::RunPending();
    } else {
      Keys({c.finish});
    }
    EXPECT_FALSE(tree().IsEditing());
    EXPECT_EQ(texts_[nodes_.at("B")], c.wantText);
    EXPECT_EQ(edited_, c.wantEdited);
    EXPECT_EQ(cancelled_, c.wantCancelled);
    // The focus goes back to the tree so F2 reaches it in the next case.
    tree().SetFocus();
    drive::RunPending();
  }
}

TEST_F(TreeRename, ASecondClickOnTheFocusedNodeEditsAfterTheDelay) {
  const POINT b = Label(nodes_.at("B"));
  ClickAt(b);
  EXPECT_TRUE(tree().GetSelected(nodes_.at("B")));
  // The first click only selects and focuses B, so no edit is pending yet.
  EXPECT_FALSE(tree().InState(tsEditPending));  // the first click only selects
  // The second click comes a second later, so it is a new click on the focused node and not half
  // of a double click.
  Wait(1000);
  ClickAt(b);
  // The edit starts when the 400-millisecond delay is up, not one millisecond before.
  Wait(399);
  EXPECT_FALSE(tree().IsEditing());
  Wait(1);
  ASSERT_TRUE(tree().IsEditing());
  // The Q key without Shift types "q"; Enter commits it.
  Keys({{'Q'}, {VK_RETURN}});
  EXPECT_EQ(texts_[nodes_.at("B")], u"q");
  EXPECT_EQ(edited_, "B");
  // A double click within the delay toggles instead of editing.
  Wait(1000);
  // A double click within the delay starts no edit, even after the delay has passed.
  drive::DoubleClick(b, VK_LBUTTON);
  drive::RunPending();
  Wait(1000);
  EXPECT_FALSE(tree().IsEditing());
  // A click on another node while editing commits and moves on.
  Keys({{VK_F2}});
  ASSERT_TRUE(tree().IsEditing());
  // Clicking C while B is edited commits B, so "B" is appended a second time, and moves the focus
  // to C.
  ClickAt(Label(nodes_.at("C")));
  EXPECT_FALSE(tree().IsEditing());
  EXPECT_EQ(tree().FocusedNode(), nodes_.at("C"));
  EXPECT_EQ(edited_, "BB");
}

TEST_F(TreeRename, EditNodeEdgeCases) {
  // The focused node is edited as it stands.
  tree().SetFocusedNode(nodes_.at("A"));
  EXPECT_TRUE(tree().EditNode(nodes_.at("A"), NoColumn));
  EXPECT_TRUE(tree().IsEditing());
  // While an edit runs another request answers true and moves nothing.
  EXPECT_TRUE(tree().EditNode(nodes_.at("C"), NoColumn));
  EXPECT_EQ(tree().FocusedNode(), nodes_.at("A"));
  EXPECT_TRUE(tree().EndEditNode());
  EXPECT_EQ(edited_, "A");
  // A node that may not take the focus is not edited.
  tree().OnFocusChanging = [](TViewTreeObject*, PViewNode, PViewNode, TColumnIndex, TColumnIndex,
                              bool& allowed) { allowed = false; };
  EXPECT_FALSE(tree().EditNode(nodes_.at("B"), NoColumn));
  EXPECT_FALSE(tree().IsEditing());
  tree().OnFocusChanging = nullptr;
  // OnEditing refuses; a read-only tree refuses.
  tree().OnEditing = [](TViewTreeObject*, PViewNode, TColumnIndex, bool& allowed) { allowed = false; };
  EXPECT_FALSE(tree().EditNode(nodes_.at("B"), NoColumn));
  tree().OnEditing = nullptr;
  tree().TreeOptions().SetMiscOptions(tree().TreeOptions().MiscOptions() | toReadOnly);
  EXPECT_FALSE(tree().EditNode(nodes_.at("B"), NoColumn));
  tree().TreeOptions().SetMiscOptions(tree().TreeOptions().MiscOptions() & ~toReadOnly);
  // A handler that supplies no editor is an error and starts nothing.
  tree().OnCreateEditor = [](TViewTreeObject*, PViewNode, TColumnIndex, IVTEditLinkPtr&) {};
  EXPECT_EQ(pellix_test::MessageOf<EViewTreeError>([&] { tree().EditNode(nodes_.at("B"), NoColumn); }),
            "Edit link must not be nil.");
  EXPECT_FALSE(tree().IsEditing());
}

TEST(TreeEditLink, TheTreeLetsGoOfLinksThatRefuseAndKeepsThoseThatRefuseToEnd) {
  WindowedTree view(200, 120);
  TestTree& tree = *view.tree;
  auto n = Build(tree, {"A", "B"});
  // The extra rows make the tree tall enough to scroll.
  for (int i = 0; i < 20; ++i) tree.Add(nullptr, "more");
  tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | toEditable);
  auto link = MakeTestEditLink();
  tree.OnCreateEditor = [&](TViewTreeObject*, PViewNode, TColumnIndex, IVTEditLinkPtr& out) { out = link; };
  // AddRef returns the new count; taking off the probe's own reference gives the count before it,
  // so 1 means only the test's own link variable holds the link.
  auto references = [&] {
    const ULONG count = link->AddRef();
    link->Release();
    return count - 1;
  };
  // A link that cannot prepare is released at once.
  link->agreesToPrepare = false;
  // A link that refuses PrepareEdit is let go at once and never begun.
  EXPECT_FALSE(tree.EditNode(n.at("A"), NoColumn));
  EXPECT_EQ(references(), 1u);
  EXPECT_EQ(link->begins, 0);
  // A prepared link is placed over the node's text and begun.
  link->agreesToPrepare = true;
  ASSERT_TRUE(tree.EditNode(n.at("A"), NoColumn));
  EXPECT_EQ(link->preparedTree, &tree);
  EXPECT_EQ(link->preparedNode, n.at("A"));
  EXPECT_EQ(link->begins, 1);
  // The editor's rectangle starts where the node's text starts.
  const RECT text = tree.GetDisplayRect(n.at("A"), NoColumn, true, true);
  EXPECT_EQ(link->bounds.left, text.left);
  EXPECT_EQ(link->bounds.top, text.top);
  // The editor follows its cell when the view scrolls.
  tree.SetOffsetY(-18);
  EXPECT_EQ(link->bounds.top, text.top - 18);
  // An editor that refuses to end keeps the focus and the selection where they are.
  link->agreesToEnd = false;
  // With an editor that refuses to end, moving the focus fails, and the tree keeps its reference,
  // so the count is 2.
  tree.SetFocusedNode(n.at("B"));
  EXPECT_EQ(tree.FocusedNode(), n.at("A"));
  EXPECT_TRUE(tree.IsEditing());
  EXPECT_EQ(references(), 2u);
  link->agreesToEnd = true;
  // Cancelling calls the link's CancelEdit once, and afterwards the tree holds no reference.
  EXPECT_TRUE(tree.CancelEditNode());
  EXPECT_EQ(link->cancels, 1);
  EXPECT_EQ(references(), 1u);
}

TEST(TreeEntryPoints, AssignTakesSettingsAndTheRootCountButNoNodes) {
  TestTree source;
  source.SetRootNodeCount(5);
  source.SetIndent(30);
  source.SetEditDelay(250);
  source.TreeOptions().SetMiscOptions(source.TreeOptions().MiscOptions() | toEditable);
  // GetFirst initialises the source's first node, so the target's uninitialised first node shows
  // that nodes are not copied.
  source.GetFirst();  // initialised there, not here
  TestTree target;
  target.Assign(&source);
  EXPECT_EQ(target.RootNodeCount(), 5u);
  EXPECT_FALSE(target.GetFirstNoInit()->Has(vsInitialized));
  EXPECT_NE(target.GetFirstNoInit(), source.GetFirstNoInit());
  EXPECT_EQ(target.Indent(), 30u);
  EXPECT_EQ(target.EditDelay(), 250u);
  EXPECT_EQ(target.TreeOptions().MiscOptions(), source.TreeOptions().MiscOptions());
  // A read-only tree keeps its settings.
  TestTree readOnly;
  readOnly.TreeOptions().SetMiscOptions(readOnly.TreeOptions().MiscOptions() | toReadOnly);
  // Assign into a read-only tree throws and leaves its root count at 0.
  EXPECT_THROW(readOnly.Assign(&source), std::exception);
  EXPECT_EQ(readOnly.RootNodeCount(), 0u);
}

TEST(TreeEntryPoints, AnOwnDragIsPreparedOnce) {
  TestTree tree;
  int entered = 0;
  // Counts only the state changes that enter tsOLEDragPending.
  tree.OnStateChange = [&](TViewTreeObject*, TViewTreeStates enter, TViewTreeStates) {
    if ((enter & tsOLEDragPending) != 0) ++entered;
  };
  EXPECT_FALSE(tree.Dragging());
  // A second BeginDrag while one is pending enters that state no second time.
  tree.BeginDrag(false);
  tree.BeginDrag(false);
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(tree.Dragging());
}

// --- tree-view queries ---

TEST(TreeViewQueries, HandlesAreCheckedAndBuffersKeptWithinTheirSize) {
  WindowedTree view(200, 120);
  TestTree& tree = *view.tree;
  auto n = Build(tree, {"alpha", "alpha/kid", "beta"});
  HWND window = tree.Handle();
  int stranger = 0;
  struct Case {
    const char* name;
    void* item;
    int size;
    BOOL wantResult;
    std::string wantText;
  };
  // The buffer gets at most size − 1 characters and a terminating zero: a size of 3 gives "al", a
  // size of 1 gives "", and a size of 0 leaves the buffer untouched; a pointer that is not one of
  // the tree's nodes, or none at all, fails and writes nothing.
  const Case cases[] = {
      {"whole text", n.at("alpha"), 16, TRUE, "alpha"},
      {"cut to the buffer", n.at("alpha"), 3, TRUE, "al"},
      {"a buffer of one", n.at("beta"), 1, TRUE, ""},
      {"a buffer of none", n.at("beta"), 0, TRUE, "untouched"},
      {"not a node", &stranger, 16, FALSE, "untouched"},
      {"no handle", nullptr, 16, FALSE, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16] = "untouched";
    TVITEMA item{};
    item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_CHILDREN;
    item.hItem = c.item;
    item.pszText = buffer;
    item.cchTextMax = c.size;
    EXPECT_EQ(SendMessageW(window, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), c.wantResult);
    EXPECT_EQ(std::string(buffer), c.wantText);
  }
  // A TVM_GETITEMA without an item record fails.
  EXPECT_EQ(SendMessageW(window, TVM_GETITEMA, 0, 0), FALSE);
  // The next-item walk answers nil for strangers and the codes it does not know.
  auto next = [&](WPARAM code, void* item) {
    return reinterpret_cast<PViewNode>(
        SendMessageW(window, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  };
  EXPECT_EQ(next(TVGN_ROOT, nullptr), n.at("alpha"));
  EXPECT_EQ(next(TVGN_NEXT, n.at("alpha")), n.at("beta"));
  EXPECT_EQ(next(TVGN_CHILD, n.at("alpha")), n.at("kid"));
  EXPECT_EQ(next(TVGN_PARENT, n.at("kid")), n.at("alpha"));
  EXPECT_EQ(next(TVGN_PARENT, n.at("alpha")), nullptr);
  EXPECT_EQ(next(TVGN_NEXT, &stranger), nullptr);
  EXPECT_EQ(next(TVGN_CARET, nullptr), nullptr);
  // 99 is a code the walk does not know, so it answers nil.
  EXPECT_EQ(next(99, n.at("alpha")), nullptr);
  // Rectangles only for the tree's own nodes.
  RECT r{};
  // By the common controls' convention, TVM_GETITEMRECT reads the item handle from the start of
  // the RECT it is given and writes the rectangle over it; beta is row 1, so its top is 18.
  std::memcpy(&r, &n.at("beta"), sizeof(PViewNode));
  EXPECT_EQ(SendMessageW(window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)), TRUE);
  EXPECT_EQ(r.top, 18);
  void* strangerHandle = &stranger;
  std::memcpy(&r, &strangerHandle, sizeof(void*));
  EXPECT_EQ(SendMessageW(window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)), FALSE);
}

TEST_F(TreeInput, PrintingTheClientAreaGivesWhatTheWindowShows) {
  auto n = Build(tree(), {"A", "B", "C"});
  tree().SetFocusedNode(n.at("B"));
  tree().SetSelected(n.at("B"), true);
  drive::RunPending();
  const auto shown = platform::gdi::WindowPicture(tree().Handle());
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, shown->width(), shown->height());
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The tree paints its client area into a memory bitmap of the same size as the window's picture.
  SendMessageW(tree().Handle(), WM_PRINTCLIENT, static_cast<WPARAM>(dc), PRF_CLIENT);
  int differing = 0;
  for (int y = 0; y < shown->height(); ++y) {
    const std::uint8_t* row = shown->Row(y);
    for (int x = 0; x < shown->width(); ++x) {
      const COLORREF printed = GetPixel(dc, x, y);
      // The picture's bytes are stored blue, green, red, so they are swapped back into a COLORREF
      // to compare with GetPixel.
      if (RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]) != printed) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(0, screen);
  // An invisible window asked to check prints nothing.
  ShowWindow(tree().Handle(), SW_HIDE);
  HDC probe = CreateCompatibleDC(0);
  HBITMAP small = CreateCompatibleBitmap(probe, 4, 4);
  SelectObject(probe, small);
  // The probe is first filled white, so any drawing on it would show.
  PatBlt(probe, 0, 0, 4, 4, WHITENESS);
  // With PRF_CHECKVISIBLE a hidden window prints nothing, so the pixel stays white.
  SendMessageW(tree().Handle(), WM_PRINTCLIENT, static_cast<WPARAM>(probe), PRF_CLIENT | PRF_CHECKVISIBLE);
  EXPECT_EQ(GetPixel(probe, 1, 1), RGB(255, 255, 255));
  DeleteDC(probe);
  DeleteObject(small);
}

TEST(TreeMessages, DialogCodesAndBackground) {
  WindowedTree view(100, 100);
  HWND window = view.tree->Handle();
  // Turning WantTabs on adds the bit 0x2 to the dialog code.
  EXPECT_EQ(SendMessageW(window, WM_GETDLGCODE, 0, 0), 0x81);
  view.tree->SetWantTabs(true);
  EXPECT_EQ(SendMessageW(window, WM_GETDLGCODE, 0, 0), 0x83);
  // The tree answers 1 to WM_ERASEBKGND.
  EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 1);
}

// --- events a user's actions raise ---

struct EventCase {
  const char* name;
  // Binds a handler that counts into `fired`, then acts as the user.
  std::function<void(TestTree& tree, int& fired)> run;
};

TEST_F(TreeInput, EventsFireForTheActionsThatRaiseThem) {
  const EventCase cases[] = {
      {"OnKeyUp",
       [this](TestTree& tree, int& fired) {
         tree.OnKeyUp = [&](TObject*, WORD& key, TShiftState) { fired += key == 'Q'; };
         Keys({{'Q'}});
       }},
      {"OnMouseWheel, which may take the notch",
       [](TestTree& tree, int& fired) {
         tree.OnMouseWheel = [&](TObject*, TShiftState, int delta, POINT, bool& handled) {
           // Counts once for the −120 delta of one notch down, and once more if the view stayed
           // where it was because the handler took the notch.
           fired += delta == -WHEEL_DELTA;
           handled = true;
         };
         drive::MoveTo(drive::ScreenPoint(tree.Handle(), 50, 50));
         drive::Wheel(-1);
         drive::RunPending();
         fired += tree.OffsetY() == 0;
       }},
      {"OnContextPopup",
       [](TestTree& tree, int& fired) {
         tree.OnContextPopup = [&](TObject*, POINT at, bool& handled) {
           // WM_CONTEXTMENU carries screen coordinates; the handler must get the client point (10,
           // 20).
           fired += at.x == 10 && at.y == 20;
           handled = true;
         };
         const POINT screen = drive::ScreenPoint(tree.Handle(), 10, 20);
         SendMessageW(tree.Handle(), WM_CONTEXTMENU, 0, MAKELPARAM(screen.x, screen.y));
       }},
      {"OnExit and OnEnter",
       [this](TestTree& tree, int& fired) {
         auto* other = new TestTree();
         other->SetParent(view_->form.get());
         other->SetBounds(0, 190, 50, 50);
         tree.OnExit = [&](TObject*) { ++fired; };
         tree.OnEnter = [&](TObject*) { ++fired; };
         // Moving the focus to another control and back fires OnExit and then OnEnter: two counts.
         other->SetFocus();
         drive::RunPending();
         tree.SetFocus();
         drive::RunPending();
         delete other;
       }},
      {"OnGetImageIndexEx, asked instead of OnGetImageIndex",
       [](TestTree& tree, int& fired) {
         TImageList own(nullptr, 16, 16);
         tree.OnGetImageIndex = [&](TViewTreeObject*, PViewNode, TVTImageKind, TColumnIndex, bool&, int&) {
           // Costs 10 if the old event is still asked while OnGetImageIndexEx is set.
           fired -= 10;
         };
         bool asked = false;
         tree.OnGetImageIndexEx = [&](TViewTreeObject*, PViewNode, TVTImageKind kind, TColumnIndex, bool&,
                                      int& index, TImageList*& list) {
           if (kind != ikNormal) return;
           asked = true;
           index = 0;
           list = &own;
         };
         PViewNode node = tree.GetFirst();
         const RECT label = tree.GetDisplayRect(node, NoColumn, true);
         fired += asked;
         tree.Images = nullptr;
         tree.OnGetImageIndexEx = nullptr;
         const RECT without = tree.GetDisplayRect(node, NoColumn, true);
         // With an image from the handler's own 16-pixel list, the label starts 16 + 2 = 18 pixels
         // further right than without one.
         fired += label.left - without.left == 16 + 2;
         tree.OnGetImageIndex = nullptr;
       }},
      {"OnShowScrollbar",
       [](TestTree& tree, int& fired) {
         bool hidden = false;
         tree.OnShowScrollbar = [&](TViewTreeObject*, int bar, bool show) {
           hidden |= bar == SB_VERT && !show;
         };
         // Forty rows need a vertical scroll bar; clearing the tree must hide it, which alone
         // counts.
         for (int i = 0; i < 40; ++i) tree.Add(nullptr, "m");
         drive::RunPending();
         hidden = false;
         tree.Clear();
         drive::RunPending();
         fired += hidden;
       }},
      {"OnGetCursor",
       [](TestTree& tree, int& fired) {
         tree.OnGetCursor = [&](TViewTreeObject*, TCursor& cursor) {
           fired += cursor == 5;
           cursor = 7;
         };
         TCursor cursor = 5;
         // The handler sees the cursor given to DoGetCursor and can replace it: one count for
         // each.
         tree.DoGetCursor(cursor);
         fired += cursor == 7;
       }},
      {"F1 asks the node's help context and opens the help",
       [this](TestTree& tree, int& fired) {
         std::unique_ptr<TApplication> own;
         // Creates an application only if none exists; F1 help goes through the global
         // Application.
         if (Application == nullptr) own = std::make_unique<TApplication>(nullptr);
         tree.OnGetHelpContext = [&](TViewTreeObject*, PViewNode, TColumnIndex, int& context) {
           context = 42;
         };
         Application->OnHelp = [&](int context) { return (fired += context == 42) != 0; };
         tree.SetFocusedNode(tree.GetFirst());
         // The first F1 takes the node's context 42; the second, with no node handler, falls back
         // to the form's 42; the third finds context 0, which adds nothing, so the total is 2.
         Keys({{VK_F1}});
         // Without a node's context the tree's own, then its parents', is taken.
         tree.OnGetHelpContext = nullptr;
         view_->form->HelpContext = 42;
         Keys({{VK_F1}});
         view_->form->HelpContext = 0;
         Keys({{VK_F1}});
         Application->OnHelp = nullptr;
       }},
  };
  const std::map<std::string, int> wanted{{"OnKeyUp", 1},
                                          {"OnMouseWheel, which may take the notch", 2},
                                          {"OnContextPopup", 1},
                                          {"OnExit and OnEnter", 2},
                                          {"OnGetImageIndexEx, asked instead of OnGetImageIndex", 2},
                                          {"OnShowScrollbar", 1},
                                          {"OnGetCursor", 2},
                                          {"F1 asks the node's help context and opens the help", 2}};
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    tree().Clear();
    Build(tree(), {"a", "b"});
    // Every case starts with two rows and a fresh 16-pixel image list.
    tree().Images = new TImageList(view_->form.get(), 16, 16);
    int fired = 0;
    c.run(tree(), fired);
    EXPECT_EQ(fired, wanted.at(c.name));
    // The handlers hold the case's locals.
    tree().OnKeyUp = nullptr;
    tree().OnMouseWheel = nullptr;
    tree().OnContextPopup = nullptr;
    tree().OnEnter = tree().OnExit = nullptr;
    tree().OnGetImageIndex = nullptr;
    tree().OnGetImageIndexEx = nullptr;
    tree().OnShowScrollbar = nullptr;
    tree().OnGetCursor = nullptr;
    tree().OnGetHelpContext = nullptr;
  }
}

}  // namespace

}  // namespace input_test
