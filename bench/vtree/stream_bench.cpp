// Saving and loading a tree stream of 100,000 nodes (100 parents of 999 children),
// beside writing and reading the same bytes to and from memory with no parsing, and
// beside a fair baseline that does what the format asks of any writer and reader of
// these nodes: each node written as its chunks with their sizes filled in afterwards,
// then read back chunk by chunk into a new node record, linked to its parent and
// siblings (the records freed again as the tree clears itself before a load).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/ratio_main.h"
#include "controls/vtree/view_trees.h"

namespace {

std::unique_ptr<TBaseViewTree> MakeTree() {
  auto tree = std::make_unique<TBaseViewTree>(nullptr);
  tree->BeginUpdate();
  for (int p = 0; p < 100; ++p) {
    PViewNode parent = tree->AppendChildNode(nullptr);
    tree->InitNode(parent);
    tree->SetChildCount(parent, 999);
    for (PViewNode child = parent->FirstChild; child != nullptr; child = child->NextSibling)
      tree->InitNode(child);
  }
  tree->EndUpdate();
  return tree;
}

std::vector<std::uint8_t> StreamBytes(TBaseViewTree& tree) {
  TMemoryStream stream;
  tree.SaveToStream(stream);
  return stream.Memory();
}

void SaveAndLoadTree(benchmark::State& state) {
  auto tree = MakeTree();
  TBaseViewTree loaded(nullptr);
  for (auto _ : state) {
    TMemoryStream stream;
    tree->SaveToStream(stream);
    stream.SetPosition(0);
    loaded.LoadFromStream(stream);
  }
  if (loaded.TotalCount() != 100001) state.SkipWithError("the loaded tree has the wrong nodes");
}

// The baseline: the same bytes written into a memory stream and read out again.
void WriteAndReadBytes(benchmark::State& state) {
  auto tree = MakeTree();
  const std::vector<std::uint8_t> bytes = StreamBytes(*tree);
  std::vector<std::uint8_t> back(bytes.size());
  for (auto _ : state) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream.SetPosition(0);
    stream.ReadBuffer(back.data(), static_cast<std::int32_t>(back.size()));
    benchmark::DoNotOptimize(back.data());
  }
}

// States a stream leaves out.
constexpr TViewNodeStates kTransientStates =
    vsChecking | vsCutOrCopy | vsDeleting | vsInitialUserData | vsHeightMeasured;

// A node's two chunk headers and its base chunk's body, as they lie in the stream.
#pragma pack(push, 1)
struct NodeChunks {
  std::uint32_t nodeType, nodeSize, baseType, baseSize;
  std::uint32_t childCount, height;
  std::uint16_t states;
  std::uint8_t align, checkState, checkType;
  std::uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(NodeChunks) == 33);

std::vector<NodeChunks> ChunksInTreeOrder(TBaseViewTree& tree) {
  std::vector<NodeChunks> chunks;
  for (PViewNode node = tree.GetFirstNoInit(); node != nullptr; node = tree.GetNextNoInit(node)) {
    chunks.push_back(NodeChunks{NodeChunk, 0, BaseChunk, 0, node->ChildCount, node->NodeHeight,
                                static_cast<std::uint16_t>(node->States & ~kTransientStates), node->Align,
                                node->CheckState, node->CheckType, 0});
  }
  return chunks;
}

void PatchSize(TMemoryStream& stream, std::int64_t start) {
  const std::int64_t end = stream.Position();
  const auto size = static_cast<std::uint32_t>(end - start - 8);
  stream.SetPosition(start + 4);
  stream.WriteBuffer(&size, 4);
  stream.SetPosition(end);
}

void WriteChunks(TMemoryStream& stream, const std::vector<NodeChunks>& chunks, std::size_t& next) {
  const std::int64_t start = stream.Position();
  const NodeChunks& node = chunks[next++];
  stream.WriteBuffer(&node, sizeof node);
  for (std::uint32_t i = 0; i < node.childCount; ++i) WriteChunks(stream, chunks, next);
  PatchSize(stream, start + 8);
  PatchSize(stream, start);
}

PViewNode ReadChunks(TMemoryStream& stream, PViewNode parent) {
  NodeChunks read{};
  stream.ReadBuffer(&read, sizeof read);
  auto node = static_cast<PViewNode>(std::calloc(1, sizeof(TViewNode)));
  node->Parent = parent;
  node->ChildCount = read.childCount;
  node->NodeHeight = static_cast<std::uint16_t>(read.height);
  node->States = read.states;
  node->Align = read.align;
  node->CheckState = static_cast<TCheckState>(read.checkState);
  node->CheckType = static_cast<TCheckType>(read.checkType);
  for (std::uint32_t i = 0; i < node->ChildCount; ++i) {
    PViewNode child = ReadChunks(stream, node);
    child->Index = i;
    child->PrevSibling = node->LastChild;
    (node->LastChild != nullptr ? node->LastChild->NextSibling : node->FirstChild) = child;
    node->LastChild = child;
  }
  return node;
}

void FreeChildren(PViewNode node) {
  for (PViewNode child = node->FirstChild; child != nullptr;) {
    PViewNode next = child->NextSibling;
    FreeChildren(child);
    std::free(child);
    child = next;
  }
  node->FirstChild = node->LastChild = nullptr;
}

void WriteNodes(TMemoryStream& stream, const std::vector<NodeChunks>& chunks, std::uint32_t topCount) {
  stream.WriteBuffer(u"\u2045VT\x02 \u2046", 12);
  stream.WriteBuffer(&topCount, 4);
  for (std::size_t next = 0; next < chunks.size();) WriteChunks(stream, chunks, next);
}

void ReadNodes(TMemoryStream& stream, TViewNode& root) {
  stream.SetPosition(16);
  while (stream.Position() < stream.Size()) {
    PViewNode top = ReadChunks(stream, &root);
    top->PrevSibling = root.LastChild;
    (root.LastChild != nullptr ? root.LastChild->NextSibling : root.FirstChild) = top;
    root.LastChild = top;
  }
}

void WriteAndReadNodes(benchmark::State& state) {
  auto tree = MakeTree();
  const std::vector<NodeChunks> chunks = ChunksInTreeOrder(*tree);
  const std::uint32_t topCount = tree->RootNode()->ChildCount;
  {
    TMemoryStream stream;
    WriteNodes(stream, chunks, topCount);
    if (stream.Memory() != StreamBytes(*tree)) state.SkipWithError("the fair baseline writes other bytes");
  }
  TViewNode root{};
  for (auto _ : state) {
    FreeChildren(&root);
    TMemoryStream stream;
    WriteNodes(stream, chunks, topCount);
    ReadNodes(stream, root);
    benchmark::DoNotOptimize(root.LastChild);
  }
  FreeChildren(&root);
}

BENCHMARK(SaveAndLoadTree)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAndReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAndReadNodes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return pellix_bench::RunWithRatios(
      argc, argv, {{"SaveAndLoadTree", "WriteAndReadBytes"}, {"SaveAndLoadTree", "WriteAndReadNodes"}}, 1);
}
