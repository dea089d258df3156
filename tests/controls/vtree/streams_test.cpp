// The tree stream: a golden byte file written and read back, damaged streams that
// must neither read past their end nor leave wrong counts, and the node clipboard
// (copy, cut, paste within one tree and between two) with its data object.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "controls/vtree/vt_data_object.h"
#include "platform/com/ole_clipboard.h"
#include "platform/com/stream_object.h"
#include "platform/kernel/process.h"
#include "tree_test_support.h"

namespace streams_test {

namespace {

using platform::com::ComPtr;
using vtree_test::Build;
using vtree_test::TestTree;

// Saves each node's name as its user chunk (nodes named "-" write nothing) and
// reads it back.
void KeepNames(TestTree& tree) {
  tree.OnSaveNode = [&tree](TViewTreeObject*, PViewNode node, TStream& stream) {
    const std::string name = tree.Name(node);
    if (name != "-") stream.WriteBuffer(name.data(), static_cast<std::int32_t>(name.size()));
  };
  tree.OnLoadNode = [&tree](TViewTreeObject*, PViewNode node, TStream& stream) {
    auto* data = tree.GetNodeData<TestTree::Data>(node);
    std::memset(data->name, 0, sizeof data->name);
    stream.Read(data->name, sizeof data->name - 1);
  };
}

std::string Saved(TestTree& tree, PViewNode node = nullptr) {
  TMemoryStream stream;
  tree.SaveToStream(stream, node);
  return std::string(stream.Memory().begin(), stream.Memory().end());
}

void Load(TestTree& tree, const std::string& bytes) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  tree.LoadFromStream(stream);
}

// The tree as text: "name(children)" with every count and total checked against
// the links.
std::string Shape(TestTree& tree, PViewNode node, std::string& faults) {
  std::string out;
  std::uint32_t count = 1, height = node->NodeHeight, children = 0;
  for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling, ++children) {
    out += (out.empty() ? "" : " ") + Shape(tree, child, faults);
    count += child->TotalCount;
    if (node->Has(vsExpanded) && child->Has(vsVisible)) height += child->TotalHeight;
    if (child->Parent != node || child->Index != children) faults += " links of " + tree.Name(child);
  }
  if (children != node->ChildCount) faults += " child count of " + tree.Name(node);
  if (count != node->TotalCount) faults += " total count of " + tree.Name(node);
  if (height != node->TotalHeight) faults += " total height of " + tree.Name(node);
  return node == tree.RootNode() ? out : tree.Name(node) + (out.empty() ? "" : "(" + out + ")");
}

std::string CheckedShape(TestTree& tree) {
  std::string faults;
  std::string shape = Shape(tree, tree.RootNode(), faults);
  std::uint32_t visible = 0;
  for (PViewNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n))
    visible += tree.GetFullyVisible(n);
  if (visible != tree.VisibleCount()) faults += " visible count";
  return faults.empty() ? shape : shape + " FAULTS:" + faults;
}

class TreeStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    KeepNames(tree_);
    KeepNames(other_);
    tree_.SetClipboardFormats({"View Tree Data"});
    other_.SetClipboardFormats({"View Tree Data"});
    auto n = Build(tree_, {"a", "a/b", "a/c", "a/c/e", "d", "-"});
    tree_.SetExpanded(n["a"], true);
    tree_.SetCheckType(n["d"], ctCheckBox);
    tree_.SetNodeHeight(n["d"], 30);
    nodes_ = n;
  }
  TestTree tree_;
  TestTree other_;
  std::map<std::string, PViewNode> nodes_;
};

// The bytes are those of the checked-in file, and reading them gives the tree back.
TEST_F(TreeStreamTest, GoldenStreamReadsBack) {
  const std::string bytes = Saved(tree_);
  const std::string golden = pellix_test::ReadBytes(pellix_test::Fixture("controls/vtree_stream.bin"));
  EXPECT_EQ(bytes, golden) << "the stream's bytes changed";
  Load(other_, golden);
  EXPECT_EQ(CheckedShape(other_), "a(b c(e)) d ");
  EXPECT_EQ(Saved(other_), golden);
  PViewNode d = other_.RootNode()->FirstChild->NextSibling;
  EXPECT_EQ(d->NodeHeight, 30);
  EXPECT_EQ(d->CheckType, ctCheckBox);
  EXPECT_TRUE(other_.GetExpanded(other_.RootNode()->FirstChild));
}

// A memory stream gets the bytes at its position, whether it is empty (and takes the
// tree's memory as it is) or not (and gets a copy); the tree's next save, into the
// memory the stream had, writes the same bytes again.
TEST_F(TreeStreamTest, MemoryStreamsGetTheBytesAtTheirPosition) {
  const std::string golden = Saved(tree_);
  struct Case {
    const char* name;
    std::string held;
    std::int64_t position;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", 0, golden},
      {"empty with room", "", 0, golden},
      {"after its bytes", "xyz", 3, "xyz" + golden},
      {"inside its bytes", "xyz", 1, "x" + golden},
      {"beyond its end", "", 2, std::string(2, '\0') + golden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    if (std::string(c.name) == "empty with room") stream.SetCapacity(4);
    stream.WriteBuffer(c.held.data(), static_cast<std::int32_t>(c.held.size()));
    stream.SetPosition(c.position);
    tree_.SaveToStream(stream);
    EXPECT_EQ(std::string(stream.Memory().begin(), stream.Memory().end()), c.expected);
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(c.expected.size()));
  }
  EXPECT_EQ(Saved(tree_), golden);
  // A stream class of its own is written to, even when it is empty.
  struct CountingStream : TMemoryStream {
    std::int64_t written = 0;
    std::int32_t Write(const void* buffer, std::int32_t count) override {
      written += count;
      return TMemoryStream::Write(buffer, count);
    }
  } counting;
  tree_.SaveToStream(counting);
  EXPECT_EQ(counting.written, static_cast<std::int64_t>(golden.size()));
  EXPECT_EQ(std::string(counting.Memory().begin(), counting.Memory().end()), golden);
}

// A file stream, with other data before and after the tree's, takes and gives the
// same bytes as memory, and afterwards stands right behind the tree's bytes.
TEST_F(TreeStreamTest, AFileStreamCarriesTheSameBytesAsMemory) {
  const pellix_test::TempDir folder;
  const std::string name = (folder / "tree.bin").string();
  const std::string bytes = Saved(tree_);
  {
    TFileStream out(name, fmCreate);
    out.WriteBuffer("head", 4);
    tree_.SaveToStream(out);
    EXPECT_EQ(out.Position(), static_cast<std::int64_t>(4 + bytes.size()));
    out.WriteBuffer("tail", 4);
  }
  EXPECT_EQ(pellix_test::ReadBytes(name), "head" + bytes + "tail");
  // The stream's node count ends the load before the tail.
  TFileStream in(name, fmOpenRead | fmShareDenyWrite);
  in.SetPosition(4);
  other_.LoadFromStream(in);
  EXPECT_EQ(in.Position(), static_cast<std::int64_t>(4 + bytes.size()));
  EXPECT_EQ(CheckedShape(other_), "a(b c(e)) d ");
  EXPECT_EQ(Saved(other_), bytes);
}

// A save handler may go back in what it wrote (here to put a length before the
// name) and past its end (the gap reads as zeros); the chunk holds what it left.
TEST_F(TreeStreamTest, ASaveHandlerMayMoveAboutInItsChunk) {
  tree_.OnSaveNode = [this](TViewTreeObject*, PViewNode node, TStream& stream) {
    const std::string name = tree_.Name(node);
    const std::int64_t start = stream.Position();
    stream.WriteBuffer("????", 4);
    stream.WriteBuffer(name.data(), static_cast<std::int32_t>(name.size()));
    const std::int64_t end = stream.Position();
    const auto length = static_cast<std::uint32_t>(name.size());
    stream.SetPosition(start);
    stream.WriteBuffer(&length, 4);
    stream.SetPosition(end + 2);
  };
  std::vector<std::string> read;
  other_.OnLoadNode = [&read](TViewTreeObject*, PViewNode, TStream& stream) {
    std::uint32_t length = 0;
    stream.ReadBuffer(&length, 4);
    std::string name(length, '\0');
    stream.ReadBuffer(name.data(), static_cast<std::int32_t>(length));
    std::uint16_t gap = 1;
    stream.ReadBuffer(&gap, 2);
    read.push_back(name + (gap == 0 && stream.Position() == stream.Size() ? "" : "!"));
  };
  Load(other_, Saved(tree_));
  EXPECT_EQ(read, (std::vector<std::string>{"b", "e", "c", "a", "d", "-"}));
}

// Nodes in tree order with their names, for comparing two trees.
std::string NamesInOrder(TestTree& tree) {
  std::string out;
  for (PViewNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n))
    out += tree.Name(n) + (n->FirstChild != nullptr ? "(" : " ");
  return out;
}

// Saves far larger than what the tree gathers before moving bytes to memory read back
// whole and save again as they were: nodes without user data, named ones, one user
// chunk larger than all that, and, once much was written, names whose handler goes
// back in its chunk and past its end.
TEST_F(TreeStreamTest, LargeSavesReadBackWhole) {
  TestTree big;
  for (int p = 0; p < 3; ++p) {
    PViewNode parent = big.Add(nullptr, ("p" + std::to_string(p)).c_str());
    big.InitNode(parent);
    for (int c = 0; c < 700; ++c) big.Add(parent, ("c" + std::to_string(c)).c_str());
  }
  // Each user chunk opens with a mark: N the name; L the name, a zero byte and 70000
  // x's; M its length, the name and two zero bytes, written out of order.
  const std::string many(70000, 'x');
  int calls = 0;
  auto saveName = [&big, &calls, &many](TViewTreeObject*, PViewNode node, TStream& stream) {
    const std::string name = big.Name(node);
    ++calls;
    if (calls < 1000) {
      const std::string chunk = calls == 500 ? "L" + name + '\0' + many : "N" + name;
      stream.WriteBuffer(chunk.data(), static_cast<std::int32_t>(chunk.size()));
      return;
    }
    stream.WriteBuffer("M????", 5);
    const std::int64_t lengthAt = stream.Position() - 4;
    stream.WriteBuffer(name.data(), static_cast<std::int32_t>(name.size()));
    const std::int64_t end = stream.Position();
    const auto length = static_cast<std::uint32_t>(name.size());
    stream.SetPosition(lengthAt);
    stream.WriteBuffer(&length, 4);
    stream.SetPosition(end + 2);
  };
  auto loadName = [&many](TestTree& tree) {
    return [&tree, &many](TViewTreeObject*, PViewNode node, TStream& stream) {
      std::string chunk(static_cast<std::size_t>(stream.Size()), '\0');
      stream.ReadBuffer(chunk.data(), static_cast<std::int32_t>(chunk.size()));
      std::string name = chunk.substr(1);
      if (chunk[0] == 'L') {
        name = chunk.substr(1, chunk.find('\0') - 1);
        if (chunk != "L" + name + '\0' + many) name += "!";
      } else if (chunk[0] == 'M') {
        std::uint32_t length = 0;
        std::memcpy(&length, chunk.data() + 1, 4);
        name = chunk.substr(5, length);
        if (chunk.size() != 5 + length + 2 || chunk.substr(5 + length) != std::string(2, '\0')) name += "!";
      }
      std::strncpy(tree.GetNodeData<TestTree::Data>(node)->name, name.c_str(),
                   sizeof(TestTree::Data::name) - 1);
    };
  };
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    big.OnSaveNode = named ? TVTSaveNodeEvent(saveName) : nullptr;
    calls = 0;
    const std::string bytes = Saved(big);
    EXPECT_GT(bytes.size(), 2 * 33 * 700u);
    TestTree loaded;
    loaded.OnLoadNode = loadName(loaded);
    Load(loaded, bytes);
    const std::string shape = CheckedShape(loaded);
    EXPECT_EQ(shape.find("FAULTS"), std::string::npos) << shape;
    EXPECT_EQ(loaded.TotalCount(), big.TotalCount());
    if (named) {
      EXPECT_EQ(NamesInOrder(loaded), NamesInOrder(big));
    }
    // Saved again, the bytes are the same, also when they go after others' bytes.
    loaded.OnSaveNode = named ? TVTSaveNodeEvent(saveName) : nullptr;
    calls = 0;
    EXPECT_TRUE(Saved(loaded) == bytes);
    calls = 0;
    TMemoryStream after;
    after.WriteBuffer("xyz", 3);
    loaded.SaveToStream(after);
    EXPECT_TRUE(std::string(after.Memory().begin(), after.Memory().end()) == "xyz" + bytes);
  }
}

TEST_F(TreeStreamTest, EmptyTreeAndSingleNode) {
  TestTree empty;
  const std::string bytes = Saved(empty);
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(12), std::string(4, '\0'));
  const std::string one = Saved(tree_, nodes_["c"]);
  EXPECT_EQ(one[12], 1);
  Load(other_, one);
  EXPECT_EQ(CheckedShape(other_), "c(e)");
}

// Without a save handler no node has a user chunk: the bytes are those of a handler
// that writes nothing, and they read back.
TEST_F(TreeStreamTest, WithoutASaveHandlerNoUserChunkIsWritten) {
  tree_.OnSaveNode = [](TViewTreeObject*, PViewNode, TStream&) {};
  const std::string silent = Saved(tree_);
  tree_.OnSaveNode = nullptr;
  const std::string bytes = Saved(tree_);
  EXPECT_EQ(bytes, silent);
  EXPECT_EQ(bytes.size(), 16u + 6 * 33);
  other_.OnLoadNode = nullptr;
  Load(other_, bytes);
  EXPECT_EQ(other_.TotalCount(), 7u);
  EXPECT_EQ(CheckedShape(other_).find("FAULTS"), std::string::npos);
  EXPECT_EQ(Saved(other_), bytes);
}

// A class that extends the user-data hooks has them called for every node, with
// handlers or without: each node's chunk ends in its "+", which reads back off.
TEST_F(TreeStreamTest, AClassExtendingTheUserDataHooksHasThemCalledForEveryNode) {
  for (const bool handlers : {false, true}) {
    vtree_test::HookedTree source, target;
    if (handlers) {
      KeepNames(source);
      KeepNames(target);
    }
    Build(source, {"ab", "ab/c", "d"});
    const std::string bytes = Saved(source);
    EXPECT_EQ(source.saved, 3) << handlers;
    const std::size_t names = handlers ? 4 : 0;
    EXPECT_EQ(bytes.size(), 16u + 3 * (33 + 8 + 1) + names) << handlers;
    Load(target, bytes);
    EXPECT_EQ(target.loaded, 3) << handlers;
    EXPECT_EQ(CheckedShape(target), handlers ? "ab(c) d" : "") << handlers;
    EXPECT_EQ(Saved(target), bytes) << handlers;
  }
}

// Loading clears the tree, selected nodes of a single-selection tree arrive
// unselected, and in a multi-selection tree they join the selection.
TEST_F(TreeStreamTest, SelectionFollowsTheTreesRule) {
  tree_.SetSelected(nodes_["b"], true);
  const std::string bytes = Saved(tree_);
  other_.Add(nullptr, "old");
  Load(other_, bytes);
  EXPECT_EQ(CheckedShape(other_), "a(b c(e)) d ");
  EXPECT_EQ(other_.SelectedCount(), 0u);
  for (PViewNode n = other_.GetFirstNoInit(); n != nullptr; n = other_.GetNextNoInit(n)) {
    EXPECT_FALSE(n->Has(vsSelected)) << other_.Name(n);
  }
  other_.TreeOptions().SetSelectionOptions(other_.TreeOptions().SelectionOptions() | toMultiSelect);
  Load(other_, bytes);
  ASSERT_EQ(other_.SelectedCount(), 1u);
  EXPECT_EQ(other_.Name(other_.SelectionArray()[0]), "b");
}

// Nodes of base chunks alone get their counts, heights and selection as they are
// read: the same as those a user chunk handler may have changed get afterwards.
TEST_F(TreeStreamTest, NodesWithoutUserDataArriveCountedAndSelected) {
  tree_.SetSelected(nodes_["b"], true);
  tree_.OnSaveNode = nullptr;
  const std::string bytes = Saved(tree_);
  for (const bool multiSelect : {false, true}) {
    TestTree target;
    if (multiSelect)
      target.TreeOptions().SetSelectionOptions(target.TreeOptions().SelectionOptions() | toMultiSelect);
    target.Add(nullptr, "old");
    Load(target, bytes);
    const std::string shape = CheckedShape(target);
    EXPECT_EQ(shape.find("FAULTS"), std::string::npos) << shape;
    EXPECT_EQ(target.TotalCount(), 7u);
    EXPECT_EQ(target.RootNode()->TotalHeight, tree_.RootNode()->TotalHeight);
    PViewNode b = target.GetFirst()->FirstChild;
    EXPECT_EQ(b->Has(vsSelected), multiSelect);
    EXPECT_EQ(target.SelectionArray(), multiSelect ? TNodeArray{b} : TNodeArray{});
    if (multiSelect) {
      EXPECT_EQ(Saved(target), bytes);
    }
  }
}

// Header errors, and what a damaged body leaves behind.
// A first-version stream: no node count, a 12-byte body with one byte of states
// (every node visible); read whole, with each node's check type.
TEST_F(TreeStreamTest, AFirstVersionStreamReadsItsTwelveByteBodies) {
  auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto node = [&](std::uint32_t height, std::uint8_t states, std::uint8_t checkType,
                  const std::string& children, std::uint32_t childCount) {
    const std::string body = u32(childCount) + u32(height) + std::string{char(states), 0, 0, char(checkType)};
    const std::string base =
        u32(BaseChunk) + u32(static_cast<std::uint32_t>(body.size() + children.size())) + body + children;
    return u32(NodeChunk) + u32(static_cast<std::uint32_t>(base.size())) + base;
  };
  const std::u16string magic = {u'\u2045', u'V', u'T', 1, u' ', u'\u2046'};
  const std::string bytes = std::string(reinterpret_cast<const char*>(magic.data()), 12) +
                            node(20, vsExpanded, ctNone, node(18, 0, ctRadioButton, "", 0), 1) +
                            node(30, 0, ctCheckBox, "", 0);
  Load(other_, bytes);
  EXPECT_EQ(CheckedShape(other_).find("FAULTS"), std::string::npos) << CheckedShape(other_);
  ASSERT_EQ(other_.RootNode()->ChildCount, 2u);
  PViewNode first = other_.RootNode()->FirstChild;
  ASSERT_EQ(first->ChildCount, 1u);
  EXPECT_TRUE(other_.GetExpanded(first));
  EXPECT_EQ(first->FirstChild->NodeHeight, 18);
  EXPECT_EQ(first->FirstChild->CheckType, ctRadioButton);
  // The first version had no visible state: every node is.
  EXPECT_TRUE(first->FirstChild->Has(vsVisible));
  EXPECT_EQ(first->NextSibling->NodeHeight, 30);
  EXPECT_EQ(first->NextSibling->CheckType, ctCheckBox);
}

TEST_F(TreeStreamTest, DamagedStreams) {
  const std::string good = Saved(tree_);
  auto with = [&](std::size_t at, std::string bytes) {
    std::string damaged = good;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // The first node's base chunk (at 24, its size at 28) once more right after it, and
  // the node chunk's size (at 20) grown to hold it.
  auto twoBaseChunks = [&] {
    std::uint32_t nodeSize = 0, baseSize = 0;
    std::memcpy(&nodeSize, good.data() + 20, 4);
    std::memcpy(&baseSize, good.data() + 28, 4);
    std::string bytes = good;
    bytes.insert(24 + 8 + baseSize, good.substr(24, 8 + baseSize));
    return bytes.replace(20, 4, u32(nodeSize + 8 + baseSize));
  };
  // Offsets in the golden stream: the first node chunk at 16, its base chunk at 24,
  // the base body at 32 (child count first), b's node chunk at 49.
  struct Case {
    const char* name;
    std::string bytes;
    int helpContext;  // 0: the stream's read error; -1: loads
    const char* shape;
  };
  const std::vector<Case> cases = {
      {"too short for the magic", good.substr(0, 11), 2004, ""},
      {"wrong magic", with(2, "W"), 2002, ""},
      {"unknown version", with(6, std::string("\x03\0", 2)), 2003, ""},
      {"unit 4 is not checked", with(8, "x"), -1, "a(b c(e)) d "},
      {"count cut short", good.substr(0, 14), 0, ""},
      {"count larger than the chunks", with(12, u32(9)), -1, "a(b c(e)) d "},
      {"top chunk of another type", with(16, u32(7)), 2005, ""},
      // The node whose fields were read stays (without the name that follows them);
      // what its chunk claims beyond the data is refused.
      {"top chunk larger than the stream", with(20, u32(100000)), 0, "a(b c(e))"},
      {"huge child count", with(32, u32(0x7FFFFFFF)), 0, "(b c(e))"},
      {"second child cut off", good.substr(0, 120), 0, "(b)"},
      {"last node cut off", good.substr(0, good.size() - 3), 0, "a(b c(e)) d"},
      {"last node's user chunk cut off", good.substr(0, 0xE1), 0, "a(b c(e)) "},
      {"child chunk beyond its parent", with(53, u32(5000)), 0, "(b)"},
      {"a node with two base chunks", twoBaseChunks(), 0, "(b c(e))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int helpContext = -1;
    try {
      Load(other_, c.bytes);
    } catch (const EViewTreeError& e) {
      helpContext = e.HelpContext();
    } catch (const EReadError&) {
      helpContext = 0;
    }
    EXPECT_EQ(helpContext, c.helpContext);
    EXPECT_EQ(CheckedShape(other_), c.shape);
  }
}

// Every prefix of the stream loads what it holds whole and keeps the tree exact; only
// prefixes that end between top-level nodes load without an error. Without user
// chunks the leaves are read at once, and a cut one must be refused all the same.
TEST_F(TreeStreamTest, EveryTruncationKeepsTheTreeConsistent) {
  struct Case {
    bool names;
    std::set<std::size_t> wholeNodes;
  };
  const Case cases[] = {{true, {16, 16 + 8 + 0xA0, 16 + 8 + 0xA0 + 8 + 0x22}},
                        {false, {16, 16 + 8 + 0x7C, 16 + 8 + 0x7C + 8 + 0x19}}};
  for (const Case& c : cases) {
    if (!c.names) tree_.OnSaveNode = nullptr;
    const std::string good = Saved(tree_);
    for (std::size_t length = 16; length < good.size(); ++length) {
      SCOPED_TRACE(testing::Message() << c.names << " " << length);
      bool failed = false;
      try {
        Load(other_, good.substr(0, length));
      } catch (const Exception&) {
        failed = true;
      }
      EXPECT_EQ(failed, c.wholeNodes.count(length) == 0);
      EXPECT_EQ(CheckedShape(other_).find("FAULTS"), std::string::npos) << CheckedShape(other_);
    }
  }
}

// A leaf whose parent's base chunk ends one byte before the leaf does is refused, as
// any node cut short is, though leaves are read without parsing their chunks one by
// one; what came before it stays.
TEST_F(TreeStreamTest, ALeafCutByItsParentsEndIsRefused) {
  TestTree source;
  Build(source, {"x", "x/y", "x/y/z", "x/w"});
  std::string bytes = Saved(source);
  // x's base chunk (its size at 28) holds y with z (66 bytes) and then the leaf w.
  std::uint32_t baseSize = 0;
  std::memcpy(&baseSize, bytes.data() + 28, 4);
  ASSERT_EQ(baseSize, 17u + 66 + 33);
  --baseSize;
  std::memcpy(bytes.data() + 28, &baseSize, 4);
  EXPECT_THROW(Load(other_, bytes), EReadError);
  // x, y and z (unnamed: the stream has no user chunks) under the root.
  EXPECT_EQ(other_.TotalCount(), 4u);
  EXPECT_EQ(CheckedShape(other_).find("FAULTS"), std::string::npos) << CheckedShape(other_);
}

TEST_F(TreeStreamTest, NestingDeeperThanTheBoundIsRefused) {
  TestTree deep;
  PViewNode parent = nullptr;
  for (int i = 0; i <= MaxStreamDepth + 1; ++i) {
    parent = deep.Add(parent, "n");
    deep.InitNode(parent);
  }
  const std::string bytes = Saved(deep);
  EXPECT_THROW(Load(other_, bytes), EReadError);
  // The levels up to the bound stay, with their counts.
  EXPECT_EQ(other_.TotalCount(), static_cast<std::uint32_t>(MaxStreamDepth) + 2);
  EXPECT_EQ(CheckedShape(other_).find("FAULTS"), std::string::npos);
}

// The application's reader sees its own chunk only; unknown chunks are passed over.
TEST_F(TreeStreamTest, UserChunkIsFencedAndUnknownChunksSkipped) {
  std::string bytes = Saved(tree_, nodes_["b"]);
  // Insert an unknown chunk after b's user chunk and grow the node chunk around it.
  const std::string unknown = std::string("\x09\0\0\0\x02\0\0\0zz", 10);
  bytes += unknown;
  std::uint32_t size = 0;
  std::memcpy(&size, bytes.data() + 20, 4);
  size += 10;
  std::memcpy(bytes.data() + 20, &size, 4);
  std::string seen;
  other_.OnLoadNode = [&](TViewTreeObject*, PViewNode, TStream& stream) {
    char buffer[64] = {};
    seen.assign(buffer, static_cast<std::size_t>(stream.Read(buffer, sizeof buffer)));
  };
  Load(other_, bytes);
  EXPECT_EQ(seen, "b");
  EXPECT_EQ(other_.TotalCount(), 2u);
}

TEST_F(TreeStreamTest, NodesNeverInitialisedAreWrittenWithoutChildren) {
  TestTree lazy;
  lazy.OnInitNode = [](TViewTreeObject*, PViewNode, PViewNode, TViewNodeInitStates& states) {
    states |= ivsHasChildren;
  };
  lazy.SetRootNodeCount(2);
  const std::string bytes = Saved(lazy);
  EXPECT_EQ(bytes.size(), 16u + 2 * (8 + 8 + 17));
  Load(other_, bytes);
  EXPECT_EQ(other_.TotalCount(), 3u);
}

// --- the node clipboard ---

class NodeClipboardTest : public TreeStreamTest {
 protected:
  void SetUp() override {
    TreeStreamTest::SetUp();
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    CloseClipboard();
  }
};

TEST_F(NodeClipboardTest, CopyPasteIntoAnotherTree) {
  tree_.SetSelected(nodes_["c"], true);
  ASSERT_TRUE(tree_.CopyToClipboard());
  EXPECT_TRUE(nodes_["c"]->Has(vsCutOrCopy));
  EXPECT_TRUE(tree_.InState(tsCopyPending));
  other_.Add(nullptr, "x");
  other_.SetFocusedNode(other_.RootNode()->FirstChild);
  EXPECT_TRUE(other_.PasteFromClipboard());
  EXPECT_EQ(CheckedShape(other_), "x(c(e))");
  EXPECT_EQ(CheckedShape(tree_), "a(b c(e)) d -");
}

// The window's clipboard messages cut, copy and paste the selected nodes.
TEST_F(NodeClipboardTest, ClipboardMessagesCutCopyAndPaste) {
  tree_.SetSelected(nodes_["c"], true);
  tree_.Perform(WM_COPY, 0, 0);
  EXPECT_TRUE(tree_.InState(tsCopyPending));
  other_.Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(CheckedShape(other_), "c(e)");
  tree_.ClearSelection();
  tree_.SetSelected(nodes_["d"], true);
  tree_.Perform(WM_CUT, 0, 0);
  EXPECT_TRUE(tree_.InState(tsCutPending));
  other_.Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(CheckedShape(other_), "c(e) d");
  EXPECT_EQ(CheckedShape(tree_), "a(b c(e)) -");
}

// A selected node inside a selected node travels inside it, once.
TEST_F(NodeClipboardTest, ASelectedChildTravelsOnlyWithItsSelectedParent) {
  tree_.TreeOptions().SetSelectionOptions(tree_.TreeOptions().SelectionOptions() | toMultiSelect);
  tree_.SetSelected(nodes_["a"], true);
  tree_.SetSelected(nodes_["c"], true);
  ASSERT_TRUE(tree_.CopyToClipboard());
  EXPECT_TRUE(other_.PasteFromClipboard());
  EXPECT_EQ(CheckedShape(other_), "a(b c(e))");
  ASSERT_TRUE(tree_.CutToClipboard());
  tree_.SetFocusedNode(nodes_["d"]);
  EXPECT_TRUE(tree_.PasteFromClipboard());
  EXPECT_EQ(CheckedShape(tree_), "d(a(b c(e))) -");
}

TEST_F(NodeClipboardTest, CutPasteWithinOneTreeMovesTheNodes) {
  tree_.SetSelected(nodes_["c"], true);
  ASSERT_TRUE(tree_.CutToClipboard());
  EXPECT_TRUE(tree_.InState(tsCutPending));
  tree_.SetFocusedNode(nodes_["d"]);
  EXPECT_TRUE(tree_.PasteFromClipboard());
  EXPECT_EQ(CheckedShape(tree_), "a(b) d(c(e)) -");
  EXPECT_FALSE(tree_.InState(tsCutPending));
}

TEST_F(NodeClipboardTest, CutPasteIntoAnotherTreeDeletesTheSource) {
  tree_.SetSelected(nodes_["b"], true);
  ASSERT_TRUE(tree_.CutToClipboard());
  EXPECT_TRUE(other_.PasteFromClipboard());
  EXPECT_EQ(CheckedShape(other_), "b");
  EXPECT_EQ(CheckedShape(tree_), "a(c(e)) d -");
}

// Another program's copy ends this tree's marks; a second tree's copy ends only the
// first tree's, never its own.
TEST_F(NodeClipboardTest, MarksEndWithTheirOwnClipboardObject) {
  tree_.SetSelected(nodes_["b"], true);
  ASSERT_TRUE(tree_.CopyToClipboard());
  other_.SetSelected(other_.Add(nullptr, "y"), true);
  ASSERT_TRUE(other_.CopyToClipboard());
  EXPECT_FALSE(nodes_["b"]->Has(vsCutOrCopy));
  EXPECT_FALSE(tree_.InState(tsCopyPending));
  EXPECT_TRUE(other_.InState(tsCopyPending));
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(other_.InState(tsCopyPending));
}

// A tree that goes flushes its clipboard object: its nodes stay pasteable, its
// reference is gone, so the paste is a plain copy.
TEST_F(NodeClipboardTest, ATreeThatGoesLeavesItsNodesOnTheClipboard) {
  {
    TestTree gone;
    gone.SetClipboardFormats({"View Tree Data"});
    gone.SetSelected(gone.Add(nullptr, "g"), true);
    ASSERT_TRUE(gone.CutToClipboard());
  }
  ComPtr<IDataObject> data;
  ASSERT_EQ(OleGetClipboard(data.Put()), S_OK);
  EXPECT_EQ(TViewTreeStreams::GetTreeFromDataObject(data.get()), nullptr);
  EXPECT_TRUE(other_.PasteFromClipboard());
  EXPECT_EQ(other_.TotalCount(), 2u);
}

TEST_F(NodeClipboardTest, NothingSelectedCopiesNothing) {
  EXPECT_FALSE(tree_.CopyToClipboard());
  tree_.TreeOptions().SetMiscOptions(tree_.TreeOptions().MiscOptions() | toReadOnly);
  tree_.SetSelected(nodes_["b"], true);
  EXPECT_FALSE(tree_.CutToClipboard());
  EXPECT_FALSE(tree_.PasteFromClipboard());
}

// The tree's data in a stream object, when the caller allows one: the same bytes as
// the global block holds after its length, and a tree reads them back from either.
TEST_F(TreeStreamTest, TheDataComesAsAStreamObjectWhenOneIsAllowed) {
  tree_.SetSelected(nodes_["c"], true);
  auto object = platform::com::MakeComObject<TVTDataObject>(tree_, false);
  FORMATETC format{TreeGlobals().CF_VIRTUALTREE, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM block;
  ASSERT_EQ(object->GetData(&format, &block), S_OK);
  ASSERT_EQ(block.tymed, TYMED_HGLOBAL);
  const std::vector<std::uint8_t> blockBytes = platform::com::BytesOfBlock(block.hGlobal);
  ReleaseStgMedium(&block);

  format.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
  STGMEDIUM medium;
  ASSERT_EQ(object->GetData(&format, &medium), S_OK);
  ASSERT_EQ(medium.tymed, TYMED_ISTREAM);
  auto stream = ComPtr<IUnknown>(medium.pUnk).As<IStream>();
  ASSERT_TRUE(stream);
  std::vector<std::uint8_t> streamBytes(blockBytes.size());
  ULONG read = 0;
  EXPECT_EQ(stream->Read(streamBytes.data(), static_cast<ULONG>(streamBytes.size()), &read), S_FALSE);
  streamBytes.resize(read);
  EXPECT_EQ(std::vector<std::uint8_t>(blockBytes.begin() + 4, blockBytes.end()), streamBytes);
  stream.Reset();
  ReleaseStgMedium(&medium);

  EXPECT_TRUE(other_.ProcessOLEData(nullptr, object.get(), nullptr, amAddChildLast, false));
  EXPECT_EQ(CheckedShape(other_), "c(e)");
}

// A stream object that carries a cut-off tree stream: what it holds whole is read,
// the counts stay right and nothing is read past its end.
TEST_F(TreeStreamTest, ACutOffStreamObjectKeepsTheTreeConsistent) {
  tree_.SetSelected(nodes_["a"], true);
  tree_.SetSelected(nodes_["d"], true);
  TMemoryStream whole;
  tree_.WriteNode(whole, nodes_["a"]);
  const std::size_t first = whole.Memory().size();
  tree_.WriteNode(whole, nodes_["d"]);
  for (std::size_t length : {first, first + 20, whole.Memory().size() - 1}) {
    SCOPED_TRACE(length);
    TestTree target;
    KeepNames(target);
    IStream* raw = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &raw), S_OK);
    ComPtr<IStream> stream(raw);
    raw->Release();
    stream->Write(whole.Memory().data(), static_cast<ULONG>(length), nullptr);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    auto object = platform::com::MakeComObject<TVTDataObject>(tree_, false);
    FORMATETC format{TreeGlobals().CF_VIRTUALTREE, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    STGMEDIUM medium;
    medium.tymed = TYMED_ISTREAM;
    medium.pUnk = stream.get();
    ASSERT_EQ(object->SetData(&format, &medium, FALSE), S_OK);
    bool failed = false;
    try {
      target.ProcessOLEData(nullptr, object.get(), nullptr, amAddChildLast, false);
    } catch (const Exception&) {
      failed = true;
    }
    EXPECT_EQ(failed, length != first);
    EXPECT_EQ(CheckedShape(target).rfind("a(b c(e))", 0), 0u) << CheckedShape(target);
    EXPECT_EQ(CheckedShape(target).find("FAULTS"), std::string::npos) << CheckedShape(target);
  }
}

// --- the data object ---

TEST_F(TreeStreamTest, DataObjectAnswers) {
  auto object = platform::com::MakeComObject<TVTDataObject>(tree_, false);
  const WORD data = TreeGlobals().CF_VIRTUALTREE;
  FORMATETC stream{data, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(object->QueryGetData(&stream), S_OK);
  FORMATETC asStream = stream;
  asStream.tymed = TYMED_ISTREAM;
  EXPECT_EQ(object->QueryGetData(&asStream), DV_E_TYMED);
  FORMATETC otherAspect = stream;
  otherAspect.dwAspect = 4;
  EXPECT_EQ(object->QueryGetData(&otherAspect), DV_E_DVASPECT);
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(object->QueryGetData(&text), DV_E_FORMATETC);
  STGMEDIUM medium;
  EXPECT_EQ(object->GetData(&stream, &medium), E_FAIL);  // nothing selected
  EXPECT_EQ(object->GetDataHere(&stream, &medium), E_NOTIMPL);
  ComPtr<IEnumFORMATETC> formats;
  EXPECT_EQ(object->EnumFormatEtc(DATADIR_SET, formats.Put()), OLE_S_USEREG);

  // Data set into it is offered and answered without the tree.
  STGMEDIUM set;
  set.tymed = TYMED_HGLOBAL;
  set.hGlobal = platform::win::NewTextBlock(std::u16string(u"set"));
  ASSERT_EQ(object->SetData(&text, &set, FALSE), S_OK);
  ReleaseStgMedium(&set);
  ASSERT_EQ(object->GetData(&text, &medium), S_OK);
  EXPECT_EQ(platform::win::WideTextOfBlock(medium.hGlobal), u"set");
  ReleaseStgMedium(&medium);
  EXPECT_EQ(platform::com::OfferedFormats(object.get()).size(), 2u);

  // The reference names this tree by id, and answers nothing while it flushes.
  EXPECT_EQ(TViewTreeStreams::GetTreeFromDataObject(object.get()), &tree_);
  tree_.DoStateChange(tsClipboardFlushing);
  EXPECT_EQ(TViewTreeStreams::GetTreeFromDataObject(object.get()), nullptr);
  tree_.DoStateChange(0, tsClipboardFlushing);
  EXPECT_EQ(TViewTreeStreams::FindLiveTree(GetCurrentProcessId() + 1, tree_.TreeId()), nullptr);
  EXPECT_EQ(TViewTreeStreams::FindLiveTree(GetCurrentProcessId(), 0xFFFFFFF0u), nullptr);
}

}  // namespace

}  // namespace streams_test
