// A string tree for tests: its texts live in a map the test fills, new texts from
// the editor or a stream go back into it, and the protected requests are reachable.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/vtree/view_trees.h"
#include "platform/classlib/forms.h"

namespace vtree_test {

class TestStringTree : public TViewStringTree {
 public:
  TestStringTree() : TViewStringTree(nullptr) {
    OnGetText = [this](TBaseViewTree*, PViewNode node, TColumnIndex column, TVSTTextType type,
                       std::u16string& text) {
      ++getTextCalls;
      // Static requests read staticTexts through operator[], so asking for a node with no entry
      // adds an empty string for it and returns that.
      if (type == ttStatic) {
        text = staticTexts[node];
        return;
      }
      // Negative columns are looked up as column 0, e.g. -1 reads {node, 0}; with no entry, text
      // keeps whatever the caller passed in.
      auto found = texts.find({node, std::max(column, 0)});
      if (found != texts.end()) text = found->second;
    };
    // Each edit is logged in arrival order and also written back, so a later OnGetText returns it.
    OnNewText = [this](TBaseViewTree*, PViewNode node, TColumnIndex column, const std::u16string& text) {
      newTexts.push_back(text);
      texts[{node, std::max(column, 0)}] = text;
    };
  }
  // The handlers capture this, so they are dropped before the maps they use are destroyed.
  ~TestStringTree() override { ClearEvents(); }
  bool KeepsStandardNodeHooks() const override {
    return IsTreeOfClass<TestStringTree>() || TViewStringTree::KeepsStandardNodeHooks();
  }
  PViewNode Add(PViewNode parent, const std::u16string& text, const std::u16string& second = {}) {
    PViewNode node = AppendChildNode(parent);
    texts[{node, 0}] = text;
    // An empty second text leaves column 1 without an entry, so requests for it leave text
    // unchanged.
    if (!second.empty()) texts[{node, 1}] = second;
    return node;
  }
  void SetText(PViewNode node, TColumnIndex column, const std::u16string& text) {
    texts[{node, column}] = text;
  }

  std::map<std::pair<PViewNode, TColumnIndex>, std::u16string> texts;
  std::map<PViewNode, std::u16string> staticTexts;
  std::vector<std::u16string> newTexts;
  // Counts every OnGetText call, static ones included.
  int getTextCalls = 0;

  IVTEditLinkPtr MakeEditor(PViewNode node, TColumnIndex column) { return DoCreateEditor(node, column); }
  using TViewStringTree::DoGetCellIsEmpty;
  using TViewStringTree::DoGetNodeWidth;
  using TViewStringTree::DoIncrementalSearch;
  using TViewStringTree::FitCellPaintRect;
};

// A string tree with columns "Name", "Date" and "Website" in a shown form.
class ShownStringTree {
 public:
  // The form is 100 pixels larger than the tree in each direction; captions cycle with i % 3, so
  // four widths give Name, Date, Website, Name.
  ShownStringTree(int width, int height, std::vector<int> columnWidths = {90, 60, 60})
      : form(std::make_unique<TForm>(nullptr)), tree(new TestStringTree()) {
    form->SetBounds(0, 0, width + 100, height + 100);
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, width, height);
    tree->Font().SetName("Pellix Test Fixed");
    tree->Font().SetHeight(-8);
    TVTHeader& header = tree->Header();
    header.Font().SetName("Pellix Test Fixed");
    header.Font().SetHeight(-8);
    const char16_t* captions[] = {u"Name", u"Date", u"Website"};
    for (std::size_t i = 0; i < columnWidths.size(); ++i) {
      TViewTreeColumn& column = header.Columns().Add();
      column.SetText(captions[i % 3]);
      column.SetWidth(columnWidths[i]);
    }
    header.SetOptions(hoColumnResize | hoVisible);
    header.SetHeight(17);
    // The form's window must exist before its handle can be passed to ShowWindow.
    form->HandleNeeded();
    ShowWindow(form->Handle(), SW_SHOW);
  }
  // The destructor body runs before the form member is destroyed, so the tree is deleted while its
  // parent form still exists.
  ~ShownStringTree() { delete tree; }
  // Copies would share the raw tree pointer and delete it twice.
  ShownStringTree(const ShownStringTree&) = delete;
  ShownStringTree& operator=(const ShownStringTree&) = delete;

  std::unique_ptr<TForm> form;
  TestStringTree* tree;
};

}  // namespace vtree_test
