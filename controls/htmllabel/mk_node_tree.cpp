/*
 * Builds the label's node tree from HTML text and answers hit tests on it. TDefaultParser::Build
 * reads pieces from a pooled, pre-configured TMkHtmlParser. Text becomes string nodes, and
 * recognised start tags become nodes through NodeOfTag. A cursor to the innermost open node moves
 * down on parent-kind start tags and back up on matching end tags. DYNAMIC nodes are filled
 * through the handler by a nested Build that shares the outer node budget. Walks use
 * TTopLevelNodeEnumerator, which stops descending at a node of the wanted class. FindNodeAt first
 * collects, in one pass, the parents whose text rectangles hold the point, then searches area
 * levels from the top down among only those.
 */
#include "controls/htmllabel/mk_node_tree.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "controls/htmllabel/mk_html_colors.h"
#include "controls/htmllabel/mk_html_names.h"
#include "controls/htmllabel/mk_html_parser.h"
#include "controls/htmllabel/mk_html_plugin.h"
#include "controls/htmllabel/mk_utils.h"

namespace {

// Half-open test: the right and bottom edges are outside, so {0,0,10,10} holds (9,9) but not
// (10,5).
bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// True when any stored rectangle of any string node anywhere under the node holds the point; text
// with no Rects yet never matches.
bool TextUnderContains(const TParentNode& node, POINT point) {
  for (const TStringNode* text : StringNodesUnder(node)) {
    for (const RECT& r : text->Rects) {
      if (Contains(r, point)) return true;
    }
  }
  return false;
}

// Counts Parent links up to the root, so the root is 0 and its child is 1; Build uses this so the
// depth limit also counts nesting through dynamic nodes.
int Depth(const TParentNode& node) {
  int depth = 0;
  for (const TParentNode* p = &node; p->Parent != nullptr; p = p->Parent) ++depth;
  return depth;
}

// Drops every leading CharIsSpace character; an all-space piece becomes empty.
std::u16string WithoutLeadingSpace(const std::u16string& text) {
  std::size_t start = 0;
  while (start < text.size() && CharIsSpace(text[start])) ++start;
  return text.substr(start);
}

// The node a start tag makes; nil for a tag the label ignores.
std::unique_ptr<TNode> NodeOfTag(const TMkTag& tag) {
  // AttributeValue answers empty for an absent attribute, so an A without HREF still makes a link,
  // with an empty Href.
  switch (tag.ID) {
    case kMkTagA: {
      auto link = std::make_unique<TLinkNode>();
      link->Href = tag.AttributeValue(kMkAttrHref);
      return link;
    }
    // The style index 0 to 3 must match the order of kStyleTags in Closes.
    case kMkTagB:
      return std::make_unique<TStyleNode>(0);
    case kMkTagI:
      return std::make_unique<TStyleNode>(1);
    case kMkTagU:
      return std::make_unique<TStyleNode>(2);
    case kMkTagS:
      return std::make_unique<TStyleNode>(3);
    // BR and P make leaf action nodes, which never become the open node.
    case kMkTagBr:
      return std::make_unique<TActionNode>(kMkActionLineBreak);
    case kMkTagP:
      return std::make_unique<TActionNode>(kMkActionParagraph);
    case kMkTagFont: {
      TColor color = 0;
      // A FONT whose colour does not parse makes no node, so it is dropped like an unknown tag.
      if (!ColorFromHtml(tag.AttributeValue(kMkAttrColor), color)) return nullptr;
      auto font = std::make_unique<TFontNode>();
      font->Color = color;
      return font;
    }
    case kMkTagDynamic: {
      auto dynamic = std::make_unique<TDynamicNode>();
      dynamic->ID = tag.AttributeValue(kMkAttrId);
      return dynamic;
    }
    default:
      return nullptr;
  }
}

// Whether an end tag closes the innermost open node.
bool Closes(std::uint32_t tagId, const TParentNode& open) {
  if (const auto* style = dynamic_cast<const TStyleNode*>(&open)) {
    static constexpr std::uint32_t kStyleTags[4] = {kMkTagB, kMkTagI, kMkTagU, kMkTagS};
    return tagId == kStyleTags[style->StyleIndex];
  }
  if (tagId == kMkTagA) return dynamic_cast<const TLinkNode*>(&open) != nullptr;
  if (tagId == kMkTagFont) return dynamic_cast<const TFontNode*>(&open) != nullptr;
  // Any other end tag, such as BR, P or DYNAMIC, closes nothing.
  return false;
}

void RegisterDynamicTagOnce() {
  // A function-local static is initialised once, so the DYNAMIC name enters the tag table once
  // however many parsers are created.
  static const bool registered = [] {
    RegisterHtmlTag(u"DYNAMIC", kMkTagDynamic);
    return true;
  }();
  (void)registered;
}

}  // namespace

// Parent is set before the move; the returned pointer stays valid as long as this parent keeps the
// child.
TNode* TParentNode::Append(std::unique_ptr<TNode> node) {
  node->Parent = this;
  Children.push_back(std::move(node));
  return Children.back().get();
}

bool TAreaNode::HasNodeAt(POINT point, TNodeClass nodeClass) const {
  // Only top-level nodes of the class are tried, but each one's test covers all text nested under
  // it.
  TTopLevelNodeEnumerator nodes(*this, nodeClass);
  while (TNode* node = nodes.Next()) {
    if (TextUnderContains(static_cast<const TParentNode&>(*node), point)) return true;
  }
  return false;
}

TColor TLinkNode::GetColor() const {
  switch (State) {
    case kMkLinkNormal:
      return kMkLinkColorNormal;
    case kMkLinkClicked:
      return kMkLinkColorClicked;
    case kMkLinkHot:
      return kMkLinkColorHot;
    default:
      return Color;
  }
}

bool TRootNode::HasNodeAt(POINT point, TNodeClass nodeClass) const {
  // Only the link class is answered from LinkRects, without walking the tree; every other class
  // uses the area walk.
  if (nodeClass != &IsNodeOf<TLinkNode>) return TAreaNode::HasNodeAt(point, nodeClass);
  for (const RECT& r : LinkRects) {
    if (Contains(r, point)) return true;
  }
  return false;
}

TNodeTree::TNodeTree() { root_.Color = clWindowText; }

TAreaNode* TNodeTree::FindNodeAt(POINT point, TNodeClass nodeClass) const {
  return ::FindNodeAt(root_, point, nodeClass);
}

void TNodeTree::ClearWordCaches() {
  // Glued is cleared along with the widths, so the next render measures both again.
  for (TStringNode* text : StringNodesUnder(root_)) {
    text->WordCache.clear();
    text->Glued = false;
  }
}

TTopLevelNodeEnumerator::TTopLevelNodeEnumerator(const TParentNode& start, TNodeClass nodeClass)
    : nodeClass_(nodeClass) {
  // The start node itself is never tested, only its descendants.
  stack_.emplace_back(&start, 0);
}

TNode* TTopLevelNodeEnumerator::Next() {
  while (!stack_.empty()) {
    // The reference goes stale once emplace_back grows the stack, so index is advanced before any
    // push and is not read after it.
    auto& [parent, index] = stack_.back();
    if (index >= parent->Children.size()) {
      stack_.pop_back();
      continue;
    }
    TNode* node = parent->Children[index++].get();
    // A matching node is returned without being pushed, so nothing under it is visited.
    if (nodeClass_(*node)) return node;
    // A non-matching parent is descended into; string and action nodes are passed over.
    if (const auto* inner = dynamic_cast<const TParentNode*>(node)) stack_.emplace_back(inner, 0);
  }
  return nullptr;
}

std::vector<TStringNode*> StringNodesUnder(const TParentNode& node) {
  std::vector<TStringNode*> texts;
  TTopLevelNodeEnumerator nodes(node, &IsNodeOf<TStringNode>);
  while (TNode* text = nodes.Next()) texts.push_back(static_cast<TStringNode*>(text));
  return texts;
}

// Example: string nodes "Hi" and " there" give "Hi there".
std::u16string GetText(const TParentNode& node) {
  std::u16string text;
  for (const TStringNode* part : StringNodesUnder(node)) text += part->Text;
  return text;
}

namespace {

// The parent nodes from `top` down whose text has a rectangle holding the point,
// worked out in one walk (asking each area of each level again would walk the text of
// a deep tree once per level), in address order to be looked up.
using NodesOverPoint = std::vector<const TParentNode*>;
// Post-order walk: a parent is reported when one of its own string children holds the point or
// when any child level was reported. For root > B > text holding the point, B is pushed, then
// root.
NodesOverPoint ParentsOverPoint(const TParentNode& top, POINT point) {
  NodesOverPoint over;
  struct Level {
    const TParentNode* parent;
    std::size_t index;
    bool holds;  // some text under it holds the point
  };
  std::vector<Level> stack{{&top, 0, false}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.index == level.parent->Children.size()) {
      const Level done = level;
      stack.pop_back();
      if (done.holds) {
        over.push_back(done.parent);
        // Passing holds up means every ancestor of a hit is reported as well.
        if (!stack.empty()) stack.back().holds = true;
      }
      continue;
    }
    const TNode* child = level.parent->Children[level.index++].get();
    // Only direct string children are tested here; deeper text reaches this level through the
    // holds flag.
    if (const auto* text = dynamic_cast<const TStringNode*>(child)) {
      if (std::any_of(text->Rects.begin(), text->Rects.end(),
                      [&](const RECT& r) { return Contains(r, point); }))
        level.holds = true;
    } else if (const auto* inner = dynamic_cast<const TParentNode*>(child)) {
      stack.push_back({inner, 0, false});
    }
  }
  // std::less gives a total order on pointers, which binary_search in FindNodeAmong relies on.
  std::sort(over.begin(), over.end(), std::less<const TParentNode*>());
  return over;
}

// Searches one level at a time: the first top-level area over the point that is of the class wins.
// Otherwise each area over the point is searched inside, in order. An area not in over is skipped
// whole: because holds propagates upward, nothing under it holds the point either.
TAreaNode* FindNodeAmong(const TAreaNode& area, const NodesOverPoint& over, TNodeClass nodeClass) {
  std::vector<TAreaNode*> hits;
  TTopLevelNodeEnumerator areas(area, &IsNodeOf<TAreaNode>);
  while (TNode* node = areas.Next()) {
    auto* hit = static_cast<TAreaNode*>(node);
    if (!std::binary_search(over.begin(), over.end(), hit, std::less<const TParentNode*>())) continue;
    // Returning here means an earlier sibling wins over later ones and over anything nested.
    if (nodeClass(*hit)) return hit;
    hits.push_back(hit);
  }
  for (TAreaNode* hit : hits) {
    if (TAreaNode* found = FindNodeAmong(*hit, over, nodeClass)) return found;
  }
  return nullptr;
}

}  // namespace

TAreaNode* FindNodeAt(const TAreaNode& area, POINT point, TNodeClass nodeClass) {
  return FindNodeAmong(area, ParentsOverPoint(area, point), nodeClass);
}

// A parser with the label's settings and its character-set plug-in: setting them up
// costs more than parsing a caption, so a parser keeps them for the builds after.
struct TDefaultParser::TParserSet {
  // The parser gets normalised white space and the tag and text filters, and the plug-in is tied
  // to this parser; Build only resets the source and read methods per use.
  TParserSet() {
    parser.SetNormalizeWhiteSpace(true);
    parser.FilterHtmlTags().Set(fiShow, fiShow);
    parser.SetFilter(pkText, fiShow);
    plugin.SetHtmlParser(&parser);
  }
  TMkHtmlParser parser;
  TMkHtmlCharSetPlugin plugin;
};

TDefaultParser::TDefaultParser(IDynamicNodeHandler* handler, int maxNodes)
    : handler_(handler), maxNodes_(maxNodes) {
  // DYNAMIC must be in the tag table before the first parse, or its tags would not get
  // kMkTagDynamic.
  RegisterDynamicTagOnce();
}

TDefaultParser::~TDefaultParser() = default;

std::unique_ptr<TNodeTree> TDefaultParser::Parse(const std::string& text) {
  auto tree = std::make_unique<TNodeTree>();
  // lineStart is true, so leading space of the first text piece is dropped.
  Build(text, tree->Root(), true);
  return tree;
}

void TDefaultParser::LoadDynamicNode(TDynamicNode& node) {
  std::string source;
  // With no handler or an empty source, the node keeps whatever children it already has.
  if (handler_ != nullptr) handler_->GetDynamicSource(node, source);
  if (!source.empty()) ParseInto(node, source);
}

void TDefaultParser::ParseInto(TDynamicNode& node, const std::string& source) {
  // Old children are discarded before building; lineStart false keeps the source's leading space.
  node.Children.clear();
  Build(source, node, false);
}

// Start tags open nodes, matching end tags close them; an open node closes only by
// its own end tag at the innermost level, or at the end of the text.
void TDefaultParser::Build(const std::string& text, TParentNode& parent, bool lineStart) {
  // A parser set up by an earlier build is handed back when this one ends.
  struct Lease {
    // Takes an idle parser set, or makes one. A nested Build for a dynamic node leases a second
    // set, because the outer one is not in idle_ while it is in use.
    explicit Lease(TDefaultParser& owner) : owner_(owner) {
      if (owner_.idle_.empty()) {
        set_ = std::make_unique<TParserSet>();
      } else {
        set_ = std::move(owner_.idle_.back());
        owner_.idle_.pop_back();
      }
    }
    // Runs on every exit, including the early returns when the budget runs out, so the set goes
    // back to idle_.
    ~Lease() { owner_.idle_.push_back(std::move(set_)); }
    TDefaultParser& owner_;
    std::unique_ptr<TParserSet> set_;
  } lease(*this);
  TMkHtmlParser& parser = lease.set_->parser;
  parser.SetSourceString(text);
  // Each text starts in the default character set, as with a new parser.
  parser.SetReadMethods(lease.set_->plugin.DefaultReadMethods());
  // The outermost call starts the parse's node budget.
  struct Nesting {
    explicit Nesting(TDefaultParser& owner) : parser_(owner) {
      // The budget is reset only when building_ was 0, so nested dynamic builds draw from the same
      // nodesLeft_. For example, with 10000 nodes, a dynamic source that makes 9000 leaves 1000
      // for the rest of the outer text.
      if (parser_.building_++ == 0) parser_.nodesLeft_ = parser_.maxNodes_;
    }
    ~Nesting() { --parser_.building_; }
    TDefaultParser& parser_;
  } nesting(*this);
  // The cursor never climbs above parent, so text in this build stays inside the node being
  // filled.
  TParentNode* open = &parent;
  int depth = Depth(parent);
  while (parser.ReadNextPiece()) {
    if (parser.PieceKind() == pkText) {
      std::u16string piece = parser.PieceText();
      // Leading space is dropped at the start of the text and after a leaf node such as BR or P.
      if (lineStart) piece = WithoutLeadingSpace(piece);
      lineStart = false;
      // A refused Add means the budget is spent: the rest of this text is ignored, and nodes
      // already added stay.
      if (!Add(*open, std::make_unique<TStringNode>(std::move(piece)))) return;
      continue;
    }
    const TMkTag* tag = parser.Tag();
    if (parser.PieceKind() != pkHtmlTag || tag == nullptr) continue;
    if (tag->TagType == kMkEndTag) {
      // The check on parent keeps the cursor at or below the node this build fills.
      if (open != &parent && Closes(tag->ID, *open)) {
        open = open->Parent;
        --depth;
      }
      continue;
    }
    // Only plain start tags make nodes; other tag types are passed over.
    if (tag->TagType != kMkStartTag) continue;
    std::unique_ptr<TNode> node = NodeOfTag(*tag);
    if (!node) continue;
    const bool opens = dynamic_cast<TParentNode*>(node.get()) != nullptr;
    if (opens && depth >= kMkMaxNodeDepth) continue;
    // After a leaf node, the next text counts as a line start.
    if (!opens) lineStart = true;
    TNode* added = nullptr;
    if (!Add(*open, std::move(node), &added)) return;
    // A dynamic node is not made the open node: its children come from its source, and later text
    // goes to the current open node.
    if (auto* dynamic = dynamic_cast<TDynamicNode*>(added)) {
      LoadDynamicNode(*dynamic);
    } else if (opens) {
      open = static_cast<TParentNode*>(added);
      ++depth;
    }
  }
}

bool TDefaultParser::Add(TParentNode& parent, std::unique_ptr<TNode> node, TNode** added) {
  // The check comes before the append, so a refused node is destroyed and never attached.
  if (nodesLeft_ <= 0) return false;
  --nodesLeft_;
  TNode* appended = parent.Append(std::move(node));
  if (added != nullptr) *added = appended;
  return true;
}
