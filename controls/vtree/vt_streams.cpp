#include "controls/vtree/vt_streams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <typeinfo>
#include <utility>

#include "controls/vtree/vt_data_object.h"
#include "platform/base/scope_exit.h"
#include "platform/base/thread_annotations.h"
#include "platform/com/ole_clipboard.h"
#include "platform/com/stream_object.h"
#include "platform/kernel/process.h"

using platform::com::ComPtr;

namespace {

constexpr std::array<char16_t, 6> kMagic = {u'\u2045', u'V', u'T', 2, u' ', u'\u2046'};
constexpr int kStreamVersion = 2;
// Child count, height, one byte of states, align, check state and check type.
constexpr std::uint32_t kBodySizeV1 = 12;
constexpr std::uint32_t kBodySizeV2 = 17;
// States that describe what is going on at the moment, never what a node is.
constexpr TViewNodeStates kTransientStates =
    vsChecking | vsCutOrCopy | vsDeleting | vsInitialUserData | vsHeightMeasured;
constexpr TViewNodeStates kNeverLoaded = kTransientStates | vsClearing | vsToggling;

// Raised by a level that has dropped its half-read child and repaired its counts, so
// that the levels above keep their nodes; carries the original error.
struct TPartialNode {
  std::exception_ptr error;
};

struct TChunkHeader {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
};

// A chunk header whose size is patched once the chunk is written.
void AppendChunkHeader(TNodeWriteBuffer& buffer, std::uint32_t type) {
  const std::array<std::uint32_t, 2> header{type, 0};
  buffer.Append<sizeof header>(header.data());
}

// The chunk that starts at `start` ends at the position.
void PatchChunkSize(TNodeWriteBuffer& buffer, std::size_t start) {
  buffer.Patch(start + 4, static_cast<std::uint32_t>(buffer.At() - start - 8));
}

// A node chunk's opening: the node and base chunk headers, with the sizes of a node
// that has nothing more, and the body, in one piece.
inline void WriteNodeOpening(TNodeWriteBuffer& buffer, const TViewNode& node, bool withChildren) {
  std::uint8_t* out = buffer.Extend<16 + kBodySizeV2>();
  auto put = [&out](auto value) {
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
  };
  put(NodeChunk);
  put(8 + kBodySizeV2);
  put(BaseChunk);
  put(kBodySizeV2);
  put(withChildren ? node.ChildCount : std::uint32_t{0});
  put(std::uint32_t{node.NodeHeight});
  put(static_cast<std::uint16_t>(node.States & ~kTransientStates));
  put(node.Align);
  put(node.CheckState);
  put(node.CheckType);
  put(std::uint32_t{0});
}

// Reads a chunk header inside a container ending at `limit`. A chunk that claims more
// than the container holds is read only as far as the container goes (`end`), so
// that what is there whole is kept, and then refused.
TChunkHeader ReadChunkHeader(TNodeReadView& stream, std::size_t limit, std::size_t& end) {
  const std::size_t start = stream.At();
  if (limit < start + 8) RefuseStream("chunk header beyond its container");
  std::array<std::uint32_t, 2> header{};
  stream.Take<sizeof header>(header.data());
  end = std::min<std::size_t>(start + 8 + std::size_t{header[1]}, limit);
  return TChunkHeader{header[0], header[1]};
}

[[noreturn]] void RefuseCutChunk() { RefuseStream("chunk larger than its container"); }

std::uint32_t BodySize(int version) { return version == 1 ? kBodySizeV1 : kBodySizeV2; }

// A node's fields as its base chunk's body gives them.
struct TNodeBody {
  std::uint32_t childCount;
  std::uint16_t height;
  TViewNodeStates states;
  std::uint8_t align;
  TCheckState checkState;
  TCheckType checkType;
};

// The body at `body`, whose BodySize bytes the caller has checked to be there.
inline TNodeBody ReadBody(const std::uint8_t* body, int version) {
  std::uint32_t childCount = 0, height = 0;
  std::memcpy(&childCount, body, 4);
  std::memcpy(&height, body + 4, 4);
  TViewNodeStates states = 0;
  std::size_t at = 8;
  if (version == 1) {
    const std::uint8_t low = body[at++];
    states = static_cast<TViewNodeStates>(low | vsVisible | ((low & 0x80) != 0 ? vsSelected : 0));
  } else {
    std::memcpy(&states, body + at, 2);
    at += 2;
  }
  return TNodeBody{
      childCount,
      static_cast<std::uint16_t>(std::min<std::uint32_t>(height, UINT16_MAX)),
      static_cast<TViewNodeStates>(states & ~kNeverLoaded),
      body[at],
      body[at + 1] <= csMixedPressed ? static_cast<TCheckState>(body[at + 1]) : csUncheckedNormal,
      body[at + 2] <= ctButton ? static_cast<TCheckType>(body[at + 2]) : ctNone,
  };
}

// The node's own fields from the body; it has no children yet.
inline void TakeBody(TViewNode& node, const TNodeBody& body) {
  node.States = body.states;
  node.NodeHeight = body.height;
  node.TotalHeight = body.height;
  node.Align = body.align;
  node.CheckState = body.checkState;
  node.CheckType = body.checkType;
  node.ChildCount = 0;
}

// How a node chunk opens that holds a base chunk with no children and nothing else:
// the node and base chunk headers and the child count. Such a leaf is read at once,
// with one check of the bytes left, since none of its chunks can be damaged.
struct TLeafOpening {
  std::array<std::uint32_t, 5> words;
  std::size_t chunkSize;  // of the whole node chunk
};

TLeafOpening LeafOpening(int version) {
  const std::uint32_t body = BodySize(version);
  return TLeafOpening{{NodeChunk, 8 + body, BaseChunk, body, 0}, 16 + std::size_t{body}};
}

// The sums a node's reading keeps of its children: the subtree's node count and height.
struct TChildSums {
  std::uint32_t count;
  std::uint32_t height;
};

// Reads the leaves that follow one another at the stream's position, at most `room`,
// into the nodes at `made`, `stride` bytes apart, as the last children of `parent`;
// stops at the first node that is no leaf, does not end by `end`, or is selected
// (the reading of selected nodes gathers them). Answers how many it read.
std::size_t ReadLeaves(TNodeReadView& stream, int version, std::size_t end, PViewNode parent, char* made,
                       std::size_t stride, std::size_t room, TChildSums& sums) {
  const TLeafOpening leaf = LeafOpening(version);
  const bool expanded = parent->Has(vsExpanded);
  const std::uint8_t* at = stream.Here();
  std::size_t left = end - stream.At();
  PViewNode previous = parent->LastChild;
  std::uint32_t index = previous != nullptr ? previous->Index + 1 : 0;
  std::uint32_t count = sums.count, height = sums.height;
  std::size_t done = 0;
  for (; done < room && left >= leaf.chunkSize && std::memcmp(at, leaf.words.data(), sizeof leaf.words) == 0;
       ++done) {
    const TNodeBody body = ReadBody(at + 16, version);
    if ((body.states & vsSelected) != 0) break;
    auto child = reinterpret_cast<PViewNode>(made + done * stride);
    *child = TViewNode{};
    child->Index = index++;
    child->TotalCount = 1;
    child->Parent = parent;
    child->PrevSibling = previous;
    TakeBody(*child, body);
    (previous != nullptr ? previous->NextSibling : parent->FirstChild) = child;
    previous = child;
    at += leaf.chunkSize;
    left -= leaf.chunkSize;
    ++count;
    if (expanded && (body.states & vsVisible) != 0) height += body.height;
  }
  if (done > 0) {
    parent->LastChild = previous;
    parent->ChildCount += static_cast<std::uint32_t>(done);
    stream.MoveTo(stream.At() + done * leaf.chunkSize);
    sums = TChildSums{count, height};
  }
  return done;
}

// The bytes from a stream's position to its end as a view: a memory stream's own
// bytes, another stream's read into a copy. When it ends, the stream stands behind
// what was taken from the view.
class TStreamRest {
 public:
  explicit TStreamRest(TStream& stream)
      : stream_(stream),
        start_(std::max<std::int64_t>(stream.Position(), 0)),
        view_(ViewOf(stream, start_, copy_)) {}
  TStreamRest(const TStreamRest&) = delete;
  TStreamRest& operator=(const TStreamRest&) = delete;
  ~TStreamRest() { stream_.SetPosition(start_ + static_cast<std::int64_t>(view_.At())); }
  TNodeReadView& View() { return view_; }

 private:
  static TNodeReadView ViewOf(TStream& stream, std::int64_t start, std::vector<std::uint8_t>& copy) {
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
      const std::vector<std::uint8_t>& bytes = memory->Memory();
      const std::size_t from = std::min(static_cast<std::size_t>(start), bytes.size());
      return TNodeReadView(bytes.data() + from, bytes.size() - from);
    }
    copy.reserve(static_cast<std::size_t>(std::max<std::int64_t>(stream.Size() - start, 0)));
    std::array<std::uint8_t, 65536> chunk;
    for (std::int32_t read = 0; (read = stream.Read(chunk.data(), sizeof chunk)) > 0;)
      copy.insert(copy.end(), chunk.data(), chunk.data() + read);
    return TNodeReadView(copy.data(), copy.size());
  }

  TStream& stream_;
  std::int64_t start_;
  std::vector<std::uint8_t> copy_;
  TNodeReadView view_;
};

// The live trees of this process by id; ids are never reused while the process runs.
struct TLiveTrees {
  platform::Mutex lock;
  std::uint32_t lastId GUARDED_BY(lock) = 0;
  std::map<std::uint32_t, TViewTreeStreams*> trees GUARDED_BY(lock);
};

TLiveTrees& LiveTrees() {
  static TLiveTrees registry;
  return registry;
}

FORMATETC TreeFormat(WORD format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// The bytes of a tree-stream medium: a 32-bit length, then that many bytes; a length
// beyond the block gives nothing.
bool StreamBytesOfBlock(HGLOBAL block, std::vector<std::uint8_t>& bytes) {
  bytes = platform::com::BytesOfBlock(block);
  if (bytes.size() < 4) return false;
  std::uint32_t length = 0;
  std::memcpy(&length, bytes.data(), 4);
  if (length > bytes.size() - 4) return false;
  bytes.erase(bytes.begin(), bytes.begin() + 4);
  bytes.resize(length);
  return true;
}

// The bytes of a stream object, read from where it stands to its end.
bool StreamBytesOfStream(IUnknown* object, std::vector<std::uint8_t>& bytes) {
  ComPtr<IStream> stream = ComPtr<IUnknown>(object).As<IStream>();
  if (!stream) return false;
  std::uint8_t chunk[65536];
  for (;;) {
    ULONG read = 0;
    if (FAILED(stream->Read(chunk, sizeof chunk, &read))) return false;
    bytes.insert(bytes.end(), chunk, chunk + read);
    if (read < sizeof chunk) return true;
  }
}

// A stream object holding the bytes, at its start, as the medium.
HRESULT StreamMedium(const std::vector<std::uint8_t>& bytes, STGMEDIUM& medium) {
  ComPtr<IStream> stream;
  HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
  if (SUCCEEDED(result)) result = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  if (SUCCEEDED(result)) result = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  if (FAILED(result)) return result;
  medium.tymed = TYMED_ISTREAM;
  medium.pUnk = stream.Detach();
  return S_OK;
}

// The tree stream a medium carries: a stream object's bytes, or a global block's.
bool StreamBytesOfMedium(const STGMEDIUM& medium, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (medium.tymed == TYMED_ISTREAM) return StreamBytesOfStream(medium.pUnk, bytes);
  return medium.tymed == TYMED_HGLOBAL && StreamBytesOfBlock(medium.hGlobal, bytes);
}

}  // namespace

TViewTreeStreams::TViewTreeStreams(TComponent* owner, const TTreeClass& treeClass,
                                   TOptionsFactory makeOptions)
    : TViewTreeChecks(owner, treeClass, makeOptions) {
  TLiveTrees& live = LiveTrees();
  const platform::MutexLock guard(live.lock);
  treeId_ = ++live.lastId;
  live.trees.emplace(treeId_, this);
}

TViewTreeStreams::~TViewTreeStreams() {
  FlushClipboard();
  TLiveTrees& live = LiveTrees();
  const platform::MutexLock guard(live.lock);
  live.trees.erase(treeId_);
}

void TViewTreeStreams::ClearEvents() {
  TViewTreeChecks::ClearEvents();
  OnSaveNode = nullptr;
  OnLoadNode = nullptr;
  OnGetUserClipboardFormats = nullptr;
  OnRenderOLEData = nullptr;
  OnCreateDataObject = nullptr;
}

void TViewTreeStreams::FlushClipboard() {
  if (clipboardObject_ == nullptr) return;
  if (OleIsCurrentClipboard(clipboardObject_) == S_OK) {
    DoStateChange(tsClipboardFlushing);
    OleFlushClipboard();
    DoStateChange(0, tsClipboardFlushing);
  }
  clipboardObject_ = nullptr;
}

void TViewTreeStreams::ClipboardObjectGone(IDataObject* object) {
  if (object != clipboardObject_) return;
  clipboardObject_ = nullptr;
  if (!InState(tsClipboardFlushing)) CancelCutOrCopy();
}

TViewTreeStreams* TViewTreeStreams::FindLiveTree(std::uint32_t processId, std::uint32_t treeId) {
  if (processId != GetCurrentProcessId()) return nullptr;
  TLiveTrees& live = LiveTrees();
  const platform::MutexLock guard(live.lock);
  auto it = live.trees.find(treeId);
  return it == live.trees.end() ? nullptr : it->second;
}

// --- writing ---

void TViewTreeStreams::SaveToStream(TStream& stream, PViewNode node) {
  // Room for every node's chunks at once, and for the user chunk header that is
  // written and taken back after the last; user chunks may still grow it.
  const std::uint32_t nodes = node != nullptr ? node->TotalCount : root_->TotalCount - 1;
  TNodeWriteBuffer buffer(sizeof kMagic + 4 + std::size_t{nodes} * (16 + kBodySizeV2) + 8,
                          std::move(saveMemory_));
  buffer.Append<sizeof kMagic>(kMagic.data());
  const std::uint32_t count = node != nullptr ? 1 : root_->ChildCount;
  buffer.Append<sizeof count>(&count);
  WriteNodeChunks(buffer, node);
  // An empty memory stream takes the bytes as they are, without a copy; a class
  // derived from it sees them written, as any other stream does.
  if (typeid(stream) == typeid(TMemoryStream) && stream.Size() == 0 && stream.Position() == 0) {
    saveMemory_ = buffer.TakeBytes();
    static_cast<TMemoryStream&>(stream).ExchangeMemory(saveMemory_);
    return;
  }
  buffer.CopyTo(stream);
  saveMemory_ = buffer.TakeMemory();
}

void TViewTreeStreams::WriteNode(TStream& stream, PViewNode node) {
  TNodeWriteBuffer buffer;
  WriteNodeChunks(buffer, node);
  buffer.CopyTo(stream);
}

void TViewTreeStreams::WriteNodeChunks(TNodeWriteBuffer& stream, PViewNode node) {
  // Settled once for the save; a save inside a handler settles its own.
  const bool outerSavesUserData = std::exchange(savesUserData_, !KeepsStandardNodeHooks() || OnSaveNode);
  const platform::ScopeExit restore([this, outerSavesUserData] { savesUserData_ = outerSavesUserData; });
  if (node != nullptr) {
    WriteNodeChunk(stream, node);
    return;
  }
  for (PViewNode child = root_->FirstChild; child != nullptr; child = child->NextSibling)
    WriteNodeChunk(stream, child);
}

inline void TViewTreeStreams::WriteNodeClosing(TNodeWriteBuffer& stream, PViewNode node, std::size_t start) {
  if (savesUserData_) WriteUserChunk(stream, node);
  WriteChunks(stream, node);
  // The opening's sizes stand for a node that has nothing more; a handler's chunk
  // may have moved about, so its node is patched whatever the end.
  if (savesUserData_ || stream.At() != start + 16 + kBodySizeV2) PatchChunkSize(stream, start);
}

void TViewTreeStreams::WriteNodeChunk(TNodeWriteBuffer& stream, PViewNode node) {
  // The node's own flags first: they are at hand, the options are not.
  if (!node->Has(vsInitialized) && (TreeOptions().MiscOptions() & toInitOnSave) != 0) {
    InitNode(node);
    EnsureChildren(node);
  }
  const std::size_t start = stream.At();
  // Children that are not written are not counted, so the stream reads back whole.
  const bool withChildren = node->Has(vsInitialized);
  WriteNodeOpening(stream, *node, withChildren);
  if (withChildren && node->FirstChild != nullptr) {
    for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
      // Most nodes are initialized leaves: they are written here, without a call.
      if (child->Has(vsInitialized) && child->FirstChild == nullptr) {
        const std::size_t leafStart = stream.At();
        WriteNodeOpening(stream, *child, true);
        WriteNodeClosing(stream, child, leafStart);
      } else {
        WriteNodeChunk(stream, child);
      }
    }
    PatchChunkSize(stream, start + 8);
  }
  WriteNodeClosing(stream, node, start);
}

void TViewTreeStreams::WriteUserChunk(TNodeWriteBuffer& stream, PViewNode node) {
  // A user chunk the handler leaves empty is not written.
  const std::size_t userStart = stream.At();
  AppendChunkHeader(stream, UserChunk);
  DoSaveUserData(node, stream);
  if (stream.At() == userStart + 8) {
    stream.Truncate(userStart);
  } else {
    PatchChunkSize(stream, userStart);
  }
}

// --- reading ---

void TViewTreeStreams::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TViewTreeStreams::LoadFromStream(TStream& stream) {
  if (IsReadOnly()) return;
  Clear();
  std::array<char16_t, 6> magic{};
  if (stream.Read(magic.data(), sizeof magic) < static_cast<std::int32_t>(sizeof magic)) {
    ShowError(u"Unable to load tree structure, not enough data available.", 2004);
  }
  if (magic[0] != kMagic[0] || magic[1] != kMagic[1] || magic[2] != kMagic[2] || magic[5] != kMagic[5]) {
    ShowError(u"Unable to load tree structure, the format is wrong.", 2002);
  }
  const int version = magic[3];
  if (version > kStreamVersion) ShowError(u"Unable to load tree structure, the version is unknown.", 2003);
  BeginUpdate();
  {
    const platform::ScopeExit endUpdate([this] { EndUpdate(); });
    std::uint32_t count = UINT32_MAX;
    if (version > 1) stream.ReadBuffer(&count, sizeof count);
    TStreamRest rest(stream);
    TNodeReadView& view = rest.View();
    // The first version names no count: its nodes run to the end.
    for (std::uint64_t left = version == 1 ? UINT64_MAX : count; left > 0 && view.Left() > 0; --left) {
      PViewNode node = MakeNewNode();
      LinkNode(node, root_, amAddChildLast);
      AddFromView(view, version, node);
    }
    DoNodeCopied(nullptr);
  }
}

void TViewTreeStreams::InternalAddFromStream(TStream& stream, int version, PViewNode node) {
  TStreamRest rest(stream);
  AddFromView(rest.View(), version, node);
}

void TViewTreeStreams::AddFromView(TNodeReadView& stream, int version, PViewNode node) {
  const std::uint32_t lastTotalCount = node->TotalCount;
  const std::uint32_t lastTotalHeight = node->TotalHeight;
  const bool wasFullyVisible = FullyVisible(node);
  // Children it had already are not the reading's to count.
  const bool hadChildren = node->FirstChild != nullptr;
  TLoadTally tally;
  TLoadTally* const outerTally = std::exchange(loadTally_, &tally);
  const platform::ScopeExit restoreTally([this, outerTally] { loadTally_ = outerTally; });
  try {
    ReadNode(stream, version, node, stream.End(), 0);
  } catch (const TPartialNode& partial) {
    RepairLoadedNode(node, lastTotalCount, lastTotalHeight, wasFullyVisible, nullptr);
    std::rethrow_exception(partial.error);
  } catch (...) {
    for (PViewNode child = node->FirstChild; child != nullptr;) {
      PViewNode next = child->NextSibling;
      FreeLoadedSubtree(child);
      child = next;
    }
    node->ChildCount = 0;
    node->FirstChild = node->LastChild = nullptr;
    RepairLoadedNode(node, lastTotalCount, lastTotalHeight, wasFullyVisible, nullptr);
    DeleteNode(node);
    throw;
  }
  // Nodes of base chunks alone were touched by nothing but the reading, so their
  // counts summed along the way stand.
  const bool countsStand = tally.onlyBaseChunks && !hadChildren;
  RepairLoadedNode(node, lastTotalCount, lastTotalHeight, wasFullyVisible,
                   countsStand ? &tally.selected : nullptr);
}

void TViewTreeStreams::RepairLoadedNode(PViewNode node, std::uint32_t lastTotalCount,
                                        std::uint32_t lastTotalHeight, bool wasFullyVisible,
                                        TNodeArray* readSelected) {
  PViewNode parent = node->Parent;
  // The loaded subtree's selection flags meet the selection array.
  const bool multiSelect = (TreeOptions().SelectionOptions() & toMultiSelect) != 0;
  TNodeArray selected;
  if (readSelected == nullptr) {
    FixupLoadedSubtree(node, multiSelect, selected);
  } else if (multiSelect) {
    selected = std::move(*readSelected);
  } else {
    for (PViewNode loaded : *readSelected) loaded->Exclude(vsSelected);
  }
  AdjustTotalCount(parent, static_cast<std::int64_t>(node->TotalCount) - lastTotalCount);
  if (parent->Has(vsExpanded)) {
    const std::int64_t before = wasFullyVisible || parent == root_ ? lastTotalHeight : 0;
    const std::int64_t after = node->Has(vsVisible) ? node->TotalHeight : 0;
    AdjustTotalHeight(parent, after - before);
  }
  if (FullyVisible(node)) {
    visibleCount_ += VisibleChildCount(node) + (wasFullyVisible ? 0 : 1);
  } else if (wasFullyVisible) {
    --visibleCount_;
  }
  if (!selected.empty()) InternalAddNodesToSelection(selected, true);
  InvalidateCache();
}

void TViewTreeStreams::FixupLoadedSubtree(PViewNode node, bool multiSelect, TNodeArray& selected) {
  if (node->Has(vsSelected)) {
    if (multiSelect) {
      selected.push_back(node);
    } else {
      node->Exclude(vsSelected);
    }
  }
  std::uint32_t count = 1, height = node->NodeHeight;
  const bool expanded = node->Has(vsExpanded);
  for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
    FixupLoadedSubtree(child, multiSelect, selected);
    count += child->TotalCount;
    if (expanded && child->Has(vsVisible)) height += child->TotalHeight;
  }
  node->TotalCount = count;
  node->TotalHeight = height;
}

// Errors after the node's base chunk was read whole keep the node: they surface as
// TPartialNode, so only nodes whose own fields are incomplete are dropped.
void TViewTreeStreams::ReadNode(TNodeReadView& stream, int version, PViewNode node, std::size_t limit,
                                int depth) {
  if (depth > MaxStreamDepth) RefuseStream("nodes nested too deep");
  std::size_t end = 0;
  const TChunkHeader header = ReadChunkHeader(stream, limit, end);
  if (header.type != NodeChunk) ShowError(u"Stream data corrupt. A node's anchor chunk is missing.", 2005);
  const bool cut = end - stream.At() < header.size;
  bool baseRead = false;
  try {
    while (stream.At() < end) {
      std::size_t chunkEnd = 0;
      const TChunkHeader chunk = ReadChunkHeader(stream, end, chunkEnd);
      const bool chunkCut = chunkEnd - stream.At() < chunk.size;
      if (chunkCut && chunk.type != BaseChunk) RefuseCutChunk();
      // A second base chunk would lay new children over those of the first.
      if (chunk.type == BaseChunk && baseRead) RefuseStream("a node with two base chunks");
      if (chunk.type != BaseChunk && loadTally_ != nullptr) loadTally_->onlyBaseChunks = false;
      const auto size = static_cast<std::uint32_t>(chunkEnd - stream.At());
      if (chunk.type == BaseChunk) {
        ReadBaseChunk(stream, version, node, size, depth);
        baseRead = true;
        if (chunkCut) RefuseCutChunk();
      } else {
        ReadChunk(stream, version, node, chunk.type, size, depth);
      }
    }
    if (cut) RefuseCutChunk();
    if (stream.At() != end) {
      ShowError(u"Stream data corrupt. Unexpected data after node's end position.", 2006);
    }
  } catch (const TPartialNode&) {
    throw;
  } catch (...) {
    if (!baseRead) throw;
    throw TPartialNode{std::current_exception()};
  }
}

bool TViewTreeStreams::ReadChunk(TNodeReadView& stream, int /*version*/, PViewNode node,
                                 std::uint32_t chunkType, std::uint32_t chunkSize, int /*depth*/) {
  if (chunkType != UserChunk) {
    stream.MoveTo(stream.At() + chunkSize);
    return false;
  }
  if (chunkSize != 0) ReadUserChunk(stream, node, chunkSize);
  return true;
}

void TViewTreeStreams::ReadBaseChunk(TNodeReadView& stream, int version, PViewNode node,
                                     std::uint32_t chunkSize, int depth) {
  const std::uint32_t bodySize = BodySize(version);
  if (chunkSize < bodySize) RefuseStream("node body cut short");
  const std::size_t end = stream.At() + chunkSize;
  // The fields are read where they lie, without a copy.
  const TNodeBody body = ReadBody(stream.Here(), version);
  stream.MoveTo(stream.At() + bodySize);
  TakeBody(*node, body);
  if (loadTally_ != nullptr && node->Has(vsSelected)) loadTally_->selected.push_back(node);
  // Each child needs at least its node header, base header and body; more children
  // than the bytes can hold are not made.
  const std::uint32_t fitting = body.childCount == 0 ? 0 : (chunkSize - bodySize) / (16 + bodySize);
  const std::uint32_t kept = std::min(body.childCount, fitting);
  const bool expanded = node->Has(vsExpanded);
  TChildSums sums{1, node->NodeHeight};
  // Leaves are read at once unless they lie deeper than the bound.
  const bool leavesAtOnce = depth + 1 <= MaxStreamDepth;
  // The children are made in runs, small enough that a run's memory is still in the
  // cache when its nodes are filled; those of a run not yet reached go again when
  // reading stops.
  constexpr std::size_t kLargestRun = 64;
  char* made = nullptr;
  std::size_t ready = 0, stride = 0;
  const platform::ScopeExit freeUnreached([this, &made, &ready, &stride] {
    for (; ready > 0; --ready, made += stride) FreeNodeMemory(reinterpret_cast<PViewNode>(made));
  });
  for (std::uint32_t i = 0; i < kept;) {
    if (ready == 0) {
      ready = std::min<std::size_t>(kept - i, kLargestRun);
      made = reinterpret_cast<char*>(MakeNodeRun(ready, stride));
    }
    if (leavesAtOnce) {
      const std::size_t read = ReadLeaves(stream, version, end, node, made, stride, ready, sums);
      made += read * stride;
      ready -= read;
      i += static_cast<std::uint32_t>(read);
      if (read > 0) continue;
    }
    auto child = reinterpret_cast<PViewNode>(made);
    made += stride;
    --ready;
    ++i;
    PViewNode previous = node->LastChild;
    *child = NewNodeRecord();
    child->Index = previous != nullptr ? previous->Index + 1 : 0;
    child->Parent = node;
    child->PrevSibling = previous;
    (previous != nullptr ? previous->NextSibling : node->FirstChild) = child;
    node->LastChild = child;
    ++node->ChildCount;
    ReadChild(stream, version, node, child, end, depth + 1);
    sums.count += child->TotalCount;
    if (expanded && child->Has(vsVisible)) sums.height += child->TotalHeight;
  }
  node->TotalCount = sums.count;
  node->TotalHeight = sums.height;
  if (body.childCount > fitting) {
    try {
      RefuseStream("more children than the data holds");
    } catch (const EReadError&) {
      throw TPartialNode{std::current_exception()};
    }
  }
}

void TViewTreeStreams::ReadChild(TNodeReadView& stream, int version, PViewNode node, PViewNode child,
                                 std::size_t limit, int depth) {
  try {
    ReadNode(stream, version, child, limit, depth);
  } catch (const TPartialNode&) {
    throw;
  } catch (...) {
    node->LastChild = child->PrevSibling;
    if (child->PrevSibling != nullptr) {
      child->PrevSibling->NextSibling = nullptr;
    } else {
      node->FirstChild = nullptr;
    }
    --node->ChildCount;
    FreeLoadedSubtree(child);
    throw TPartialNode{std::current_exception()};
  }
}

void TViewTreeStreams::ReadUserChunk(TNodeReadView& stream, PViewNode node, std::uint32_t chunkSize) {
  TNodeReadView chunk = stream.Part(chunkSize);
  DoLoadUserData(node, chunk);
  stream.MoveTo(stream.At() + chunkSize);
}

void TViewTreeStreams::FreeLoadedSubtree(PViewNode node) {
  for (PViewNode child = node->FirstChild; child != nullptr;) {
    PViewNode next = child->NextSibling;
    FreeLoadedSubtree(child);
    child = next;
  }
  node->Exclude(vsSelected);
  DoFreeNode(node);
}

void TViewTreeStreams::SkipNodeChunk(TStream& stream) {
  TStreamRest rest(stream);
  TNodeReadView& view = rest.View();
  std::size_t end = 0;
  const TChunkHeader header = ReadChunkHeader(view, view.End(), end);
  if (header.type != NodeChunk) ShowError(u"Stream data corrupt. A node's anchor chunk is missing.", 2005);
  if (end - view.At() < header.size) RefuseCutChunk();
  view.MoveTo(end);
}

// --- data objects and the clipboard ---

std::vector<FORMATETC> TViewTreeStreams::OwnClipboardFormats() {
  std::vector<FORMATETC> formats;
  if (TClipboardFormatList* list = ::ClipboardFormatList()) {
    formats = list->EnumerateFormats(&TreeClass(), &ClipboardFormats().Names());
  }
  DoGetUserClipboardFormats(formats);
  return formats;
}

TNodeArray TViewTreeStreams::TransferNodes(bool forClipboard) {
  // A node's stream holds its subtree: a marked descendant is not written again.
  return forClipboard ? GetSortedCutCopySet(true) : GetSortedSelection(true);
}

HRESULT TViewTreeStreams::RenderOLEData(const FORMATETC& formatEtcIn, STGMEDIUM& medium, bool forClipboard) {
  medium = STGMEDIUM{};
  if (formatEtcIn.cfFormat == TreeGlobals().CF_VIRTUALTREE) {
    if ((formatEtcIn.tymed & (TYMED_ISTREAM | TYMED_HGLOBAL)) == 0) return DV_E_TYMED;
    TMemoryStream stream;
    for (PViewNode node : TransferNodes(forClipboard)) WriteNode(stream, node);
    if (stream.Size() == 0) return E_FAIL;
    const std::vector<std::uint8_t>& bytes = stream.Memory();
    if (formatEtcIn.tymed & TYMED_ISTREAM) return StreamMedium(bytes, medium);
    std::vector<std::uint8_t> block(4 + bytes.size());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(block.data(), &length, 4);
    std::memcpy(block.data() + 4, bytes.data(), length);
    medium.hGlobal = platform::com::NewBlock(block.data(), block.size());
    if (medium.hGlobal == nullptr) return E_OUTOFMEMORY;
    medium.tymed = TYMED_HGLOBAL;
    return S_OK;
  }
  return DoRenderOLEData(formatEtcIn, medium, forClipboard);
}

HRESULT TViewTreeStreams::DoRenderOLEData(const FORMATETC& formatEtcIn, STGMEDIUM& medium,
                                          bool forClipboard) {
  HRESULT result = DV_E_FORMATETC;
  if (OnRenderOLEData) OnRenderOLEData(this, formatEtcIn, medium, forClipboard, result);
  return result;
}

ComPtr<IDataObject> TViewTreeStreams::DoCreateDataObject() {
  ComPtr<IDataObject> object;
  if (OnCreateDataObject) OnCreateDataObject(this, object);
  return object;
}

ComPtr<IDataObject> TViewTreeStreams::CreateDataObject(bool forClipboard) {
  ComPtr<IDataObject> object = DoCreateDataObject();
  if (!object)
    object = ComPtr<IDataObject>(platform::com::MakeComObject<TVTDataObject>(*this, forClipboard).get());
  return object;
}

void TViewTreeStreams::DoSaveUserData(PViewNode node, TStream& stream) {
  if (OnSaveNode) OnSaveNode(this, node == root_ ? nullptr : node, stream);
}

void TViewTreeStreams::DoLoadUserData(PViewNode node, TStream& stream) {
  if (OnLoadNode) OnLoadNode(this, node == root_ ? nullptr : node, stream);
}

void TViewTreeStreams::DoGetUserClipboardFormats(std::vector<FORMATETC>& formats) {
  if (OnGetUserClipboardFormats) OnGetUserClipboardFormats(this, formats);
}

TViewTreeStreams* TViewTreeStreams::GetTreeFromDataObject(IDataObject* dataObject) {
  if (dataObject == nullptr) return nullptr;
  FORMATETC format = TreeFormat(TreeGlobals().CF_VTREFERENCE);
  STGMEDIUM medium;
  if (dataObject->GetData(&format, &medium) != S_OK) return nullptr;
  std::vector<std::uint8_t> bytes = medium.tymed == TYMED_HGLOBAL
                                        ? platform::com::BytesOfBlock(medium.hGlobal)
                                        : std::vector<std::uint8_t>{};
  ReleaseStgMedium(&medium);
  if (bytes.size() < 8) return nullptr;
  std::uint32_t processId = 0, treeId = 0;
  std::memcpy(&processId, bytes.data(), 4);
  std::memcpy(&treeId, bytes.data() + 4, 4);
  return FindLiveTree(processId, treeId);
}

bool TViewTreeStreams::ProcessOLEData(TViewTreeStreams* source, IDataObject* dataObject, PViewNode targetNode,
                                      TVTNodeAttachMode mode, bool optimized) {
  FORMATETC format = TreeFormat(TreeGlobals().CF_VIRTUALTREE);
  if (dataObject == nullptr || IsReadOnly() || dataObject->QueryGetData(&format) != S_OK) return false;
  if (targetNode == nullptr) targetNode = root_;
  if (targetNode == root_) {
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  bool result = true;
  BeginUpdate();
  {
    const platform::ScopeExit endUpdate([this] { EndUpdate(); });
    if (optimized && source != nullptr) {
      MoveOLENodes(source, targetNode, mode);
    } else {
      result = ReadOLENodes(source, dataObject, targetNode, mode);
    }
  }
  return result;
}

void TViewTreeStreams::MoveOLENodes(TViewTreeStreams* source, PViewNode targetNode, TVTNodeAttachMode mode) {
  TNodeArray nodes =
      source->InState(tsOLEDragging) ? source->dragSelection_ : source->GetSortedCutCopySet(true);
  const bool forward = mode == amInsertBefore || mode == amAddChildLast;
  if (!forward) std::reverse(nodes.begin(), nodes.end());
  for (PViewNode node : nodes) {
    if (node == targetNode || HasAsParent(targetNode, node)) continue;
    if (source == this) {
      MoveNode(node, targetNode, mode, false);
      // A node the drop moved is no longer the drag's to delete afterwards.
      std::erase(dragSelection_, node);
    } else {
      // Into another tree the node travels as a stream and leaves its tree.
      TMemoryStream stream;
      source->WriteNode(stream, node);
      stream.SetPosition(0);
      PViewNode copy = MakeNewNode();
      LinkNode(copy, targetNode, mode);
      InternalAddFromStream(stream, kStreamVersion, copy);
      source->DeleteNode(node);
    }
  }
}

bool TViewTreeStreams::ReadOLENodes(TViewTreeStreams* source, IDataObject* dataObject, PViewNode targetNode,
                                    TVTNodeAttachMode mode) {
  FORMATETC format = TreeFormat(TreeGlobals().CF_VIRTUALTREE);
  format.tymed = TYMED_ISTREAM | TYMED_HGLOBAL;
  STGMEDIUM medium;
  if (dataObject->GetData(&format, &medium) != S_OK) return false;
  std::vector<std::uint8_t> bytes;
  const bool readable = StreamBytesOfMedium(medium, bytes);
  ReleaseStgMedium(&medium);
  if (!readable) return false;
  TNodeReadView stream(bytes.data(), bytes.size());
  while (stream.Left() > 0) {
    PViewNode node = MakeNewNode();
    LinkNode(node, targetNode, mode);
    AddFromView(stream, kStreamVersion, node);
    if (!DoNodeCopying(node, targetNode == root_ ? nullptr : targetNode)) {
      DeleteNode(node);
      continue;
    }
    DoNodeCopied(node);
    StructureChange(node, source == this ? crNodeCopied : crNodeAdded);
    if (mode == amInsertAfter) targetNode = node;
  }
  return true;
}

bool TViewTreeStreams::PutOnClipboard(TViewTreeStates pending) {
  if (selection_.empty()) return false;
  ComPtr<IDataObject> object = CreateDataObject(true);
  if (OleSetClipboard(object.get()) != S_OK) return false;
  clipboardObject_ = object.get();
  // The previous marks went with the previous clipboard object.
  for (PViewNode node : GetSortedSelection(false)) {
    if (!node->Has(vsDisabled)) node->Include(vsCutOrCopy);
  }
  DoStateChange(pending, pending == tsCutPending ? tsCopyPending : tsCutPending);
  InvalidateTree();
  return true;
}

bool TViewTreeStreams::CopyToClipboard() { return PutOnClipboard(tsCopyPending); }

bool TViewTreeStreams::CutToClipboard() { return !IsReadOnly() && PutOnClipboard(tsCutPending); }

bool TViewTreeStreams::PasteFromClipboard() {
  if (IsReadOnly()) return false;
  ComPtr<IDataObject> data;
  if (OleGetClipboard(data.Put()) != S_OK || !data) ShowError(u"Clipboard operation failed.", 2007);
  TViewTreeStreams* source = GetTreeFromDataObject(data.get());
  const bool result = ProcessOLEData(source, data.get(), FocusedNode(), DefaultPasteMode(),
                                     source != nullptr && source->InState(tsCutPending));
  if (source == this) {
    DoStateChange(0, tsCutPending);
  } else if (source != nullptr) {
    source->FinishCutOrCopy();
  }
  return result;
}

void TViewTreeStreams::CancelCutOrCopy() {
  if (!InState(tsCutPending | tsCopyPending)) return;
  for (PViewNode node : GetSortedCutCopySet(false)) node->Exclude(vsCutOrCopy);
  DoStateChange(0, tsCutPending | tsCopyPending);
  InvalidateTree();
}

void TViewTreeStreams::FinishCutOrCopy() {
  if (!InState(tsCutPending)) return;
  TNodeArray marked = GetSortedCutCopySet(true);
  BeginUpdate();
  {
    const platform::ScopeExit endUpdate([this] { EndUpdate(); });
    for (PViewNode node : marked) DeleteNode(node);
  }
  DoStateChange(0, tsCutPending);
}
