// Nodes as bytes: the tree stream (saving nodes with their subtrees, loading them
// into this or another tree), node transfer through data objects, and the node
// clipboard (cut, copy, paste, cancel, finish). Trees of this process are known by
// an id from a registry of live trees, so that a data object names its tree by
// (process id, tree id) and a tree that is gone is simply not found.
//
// The stream: a 12-byte magic (six UTF-16 units, the fourth the version), a 32-bit
// count of node chunks, then the chunks. A chunk is an 8-byte header (type, size of
// what follows) and its data; a node chunk holds a base chunk (the node's fields and
// its children's node chunks), a user chunk (OnSaveNode's bytes) when there are any,
// and the chunks derived trees add. Everything little-endian.
//
// Reading trusts nothing: every size is checked against the bytes its container
// still holds, a child count against the smallest size its children could have, and
// the nesting depth against a fixed bound; the application's user-chunk handler
// sees only its chunk. A node whose own fields were not read whole is dropped and its
// parent's child count set to the children kept; the error is raised afterwards,
// with the tree consistent and the nodes read so far kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "controls/vtree/vt_byte_streams.h"
#include "controls/vtree/vt_checks.h"
#include "platform/classlib/streams.h"
#include "platform/com/data_object.h"

class TViewTreeStreams;

using TVTSaveNodeEvent = std::function<void(TViewTreeObject* sender, PViewNode node, TStream& stream)>;
using TVTGetUserClipboardFormatsEvent =
    std::function<void(TViewTreeObject* sender, std::vector<FORMATETC>& formats)>;
using TVTRenderOLEDataEvent = std::function<void(TViewTreeObject* sender, const FORMATETC& formatEtcIn,
                                                 STGMEDIUM& medium, bool forClipboard, HRESULT& result)>;
using TVTCreateDataObjectEvent =
    std::function<void(TViewTreeObject* sender, platform::com::ComPtr<IDataObject>& dataObject)>;

// The stream's chunk types.
inline constexpr std::uint32_t NodeChunk = 1;
inline constexpr std::uint32_t BaseChunk = 2;
inline constexpr std::uint32_t UserChunk = 4;
// The deepest nesting a stream may have; deeper data is refused as damaged.
inline constexpr int MaxStreamDepth = 2000;

class TViewTreeStreams : public TViewTreeChecks {
 public:
  TViewTreeStreams(TComponent* owner, const TTreeClass& treeClass, TOptionsFactory makeOptions);
  // Lets go of a clipboard object of this tree first (its data stays on the clipboard
  // as far as it could be rendered) and leaves the registry of live trees.
  ~TViewTreeStreams() override;

  virtual void SaveToStream(TStream& stream, PViewNode node = nullptr);
  // Writes the node's chunk, its subtree's with it, in one write.
  void WriteNode(TStream& stream, PViewNode node);
  // Clears the tree first; raises EViewTreeError (or the stream's read error) for
  // damaged data, keeping what was read whole before it.
  virtual void LoadFromStream(TStream& stream);
  virtual void LoadFromFile(const std::string& fileName);
  // Fills a node already linked into the tree from one node chunk and repairs the
  // counts, heights and the selection.
  virtual void InternalAddFromStream(TStream& stream, int version, PViewNode node);
  virtual void SkipNodeChunk(TStream& stream);

  // Reads nodes from a data object that offers the tree stream and attaches them at
  // target (nil: the root). Optimized moves the source tree's nodes instead.
  bool ProcessOLEData(TViewTreeStreams* source, IDataObject* dataObject, PViewNode targetNode,
                      TVTNodeAttachMode mode, bool optimized);
  virtual bool CopyToClipboard();
  virtual bool CutToClipboard();
  virtual bool PasteFromClipboard();
  void CancelCutOrCopy();
  void FinishCutOrCopy();
  // Renders what this tree has on the clipboard there and lets its object go; the
  // most derived tree runs it first thing when it is destroyed, so that every format
  // it renders is still there.
  void FlushClipboard();
  // A clipboard object of this tree ends: when it is the tree's current one, the
  // cut/copy marks go with it (unless the tree is flushing it).
  void ClipboardObjectGone(IDataObject* object);

  // The formats this tree offers: registered for its class and named by
  // ClipboardFormats, then what OnGetUserClipboardFormats adds.
  virtual std::vector<FORMATETC> OwnClipboardFormats();
  // Renders the tree stream of the cut/copy set (clipboard) or the selection (drag);
  // other formats are the application's (OnRenderOLEData).
  virtual HRESULT RenderOLEData(const FORMATETC& formatEtcIn, STGMEDIUM& medium, bool forClipboard);
  // A data object of this tree: OnCreateDataObject's, else the tree's own.
  platform::com::ComPtr<IDataObject> CreateDataObject(bool forClipboard);
  // The tree of this process a data object names by its reference format; nil for a
  // tree of another process, a tree that is gone, or no reference.
  static TViewTreeStreams* GetTreeFromDataObject(IDataObject* dataObject);
  std::uint32_t TreeId() const { return treeId_; }
  static TViewTreeStreams* FindLiveTree(std::uint32_t processId, std::uint32_t treeId);

  void ClearEvents() override;
  TVTSaveNodeEvent OnSaveNode;
  TVTSaveNodeEvent OnLoadNode;
  TVTGetUserClipboardFormatsEvent OnGetUserClipboardFormats;
  TVTRenderOLEDataEvent OnRenderOLEData;
  TVTCreateDataObjectEvent OnCreateDataObject;

 protected:
  // The chunks a derived tree adds to a node chunk, after the base chunk and the user
  // chunk; the control's own tree adds none.
  virtual void WriteChunks(TNodeWriteBuffer& /*stream*/, PViewNode /*node*/) {}
  // OnSaveNode and OnLoadNode (nil for the root); OnGetUserClipboardFormats;
  // OnRenderOLEData (DV_E_FORMATETC unbound); OnCreateDataObject (nil unbound).
  virtual void DoSaveUserData(PViewNode node, TStream& stream);
  virtual void DoLoadUserData(PViewNode node, TStream& stream);
  virtual void DoGetUserClipboardFormats(std::vector<FORMATETC>& formats);
  virtual HRESULT DoRenderOLEData(const FORMATETC& formatEtcIn, STGMEDIUM& medium, bool forClipboard);
  virtual platform::com::ComPtr<IDataObject> DoCreateDataObject();
  // Reads one node chunk; the chunk must end by `limit`.
  void ReadNode(TNodeReadView& stream, int version, PViewNode node, std::size_t limit, int depth);
  // Handles one chunk other than the base chunk (which is the tree's own) whose data
  // runs from the stream's position for chunkSize bytes (checked to fit); True when
  // understood. Derived trees add their chunk types.
  virtual bool ReadChunk(TNodeReadView& stream, int version, PViewNode node, std::uint32_t chunkType,
                         std::uint32_t chunkSize, int depth);
  // True when the tree is exactly of class Tree, which must override none of the node
  // hooks (the address of an inherited member names the class that declares it).
  template <class Tree>
  bool IsTreeOfClass() const {
    static_assert(std::is_same_v<decltype(&Tree::DoFreeNode), void (TViewTreeEvents::*)(PViewNode)>,
                  "a class that overrides DoFreeNode keeps its hook called");
    static_assert(
        std::is_same_v<decltype(&Tree::DoSaveUserData), decltype(&TViewTreeStreams::DoSaveUserData)>,
        "a class that overrides DoSaveUserData keeps its hook called");
    static_assert(
        std::is_same_v<decltype(&Tree::DoLoadUserData), decltype(&TViewTreeStreams::DoLoadUserData)>,
        "a class that overrides DoLoadUserData keeps its hook called");
    return typeid(*this) == typeid(Tree);
  }
  // The nodes the tree would hand over: cut/copy set or selection, in tree order.
  TNodeArray TransferNodes(bool forClipboard);
  // The data object this tree last put on the clipboard (identity only).
  IDataObject* clipboardObject_ = nullptr;

 private:
  // The node's chunk, or with nil every top node's, for one save.
  void WriteNodeChunks(TNodeWriteBuffer& stream, PViewNode node);
  void WriteNodeChunk(TNodeWriteBuffer& stream, PViewNode node);
  // What follows the node's base chunk (the user chunk and derived trees' chunks),
  // and the node chunk's size, for the chunk that starts at `start`.
  void WriteNodeClosing(TNodeWriteBuffer& stream, PViewNode node, std::size_t start);
  void WriteUserChunk(TNodeWriteBuffer& stream, PViewNode node);
  // InternalAddFromStream on bytes in memory.
  void AddFromView(TNodeReadView& stream, int version, PViewNode node);
  void ReadBaseChunk(TNodeReadView& stream, int version, PViewNode node, std::uint32_t chunkSize, int depth);
  // ReadNode for the last child of node; a child whose own fields were not read whole
  // is unlinked and freed.
  void ReadChild(TNodeReadView& stream, int version, PViewNode node, PViewNode child, std::size_t limit,
                 int depth);
  void ReadUserChunk(TNodeReadView& stream, PViewNode node, std::uint32_t chunkSize);
  void DropLoadedNode(PViewNode node);
  void FreeLoadedSubtree(PViewNode node);
  // readSelected: the subtree's counts are right and these are its selected nodes, as
  // the reading found them; nil: both are taken from the subtree.
  void RepairLoadedNode(PViewNode node, std::uint32_t lastTotalCount, std::uint32_t lastTotalHeight,
                        bool wasFullyVisible, TNodeArray* readSelected);
  // Recomputes the loaded subtree's counts and heights from its children, in the same
  // walk gathering its selected nodes (multi-selection) or unselecting them.
  void FixupLoadedSubtree(PViewNode node, bool multiSelect, TNodeArray& selected);
  bool PutOnClipboard(TViewTreeStates pending);
  bool ReadOLENodes(TViewTreeStreams* source, IDataObject* dataObject, PViewNode targetNode,
                    TVTNodeAttachMode mode);
  void MoveOLENodes(TViewTreeStreams* source, PViewNode targetNode, TVTNodeAttachMode mode);

  std::uint32_t treeId_ = 0;
  // The memory of the last save, for the next (a save during a save makes its own).
  std::vector<std::uint8_t> saveMemory_;
  // What the load that runs learns along the way: whether it read base chunks alone,
  // and the selected nodes in tree order.
  struct TLoadTally {
    bool onlyBaseChunks = true;
    TNodeArray selected;
  };
  TLoadTally* loadTally_ = nullptr;
  // Whether the save that runs asks every node for user data: a tree whose class may
  // extend DoSaveUserData always, the control's own trees only for OnSaveNode.
  bool savesUserData_ = true;
};
