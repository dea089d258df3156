/*
 * A virtual tree whose nodes carry height, visibility and selection flags. Display positions come
 * from the position cache of a validation worker, with linear walks over visible nodes as the
 * fallback. The window adds a header inside the non-client area and turns scroll messages into
 * negative offsets. TCustomViewStringTree builds on it and gets every text from OnGetText, with
 * OnNewText storing edited or loaded text. It caches the main column's measured width in a slot of
 * each node's data, resets those widths whenever text, font or main column change, and paints,
 * measures, exports and streams node captions.
 */
#include "controls/vtree/view_trees.h"

#include <algorithm>

#include "controls/vtree/vt_edit.h"
#include "controls/vtree/vt_worker.h"
#include "platform/base/scope_exit.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/scroll.h"

// The options factory used when no other is given; string trees pass their own factories.
std::unique_ptr<TCustomViewTreeOptions> TBaseViewTree::MakeOptions(TViewTreeObject& owner) {
  return std::make_unique<TCustomViewTreeOptions>(owner);
}

TBaseViewTree::TBaseViewTree(TComponent* owner, const TTreeClass& treeClass, TOptionsFactory makeOptions)
    : TViewTreeDragDrop(owner, treeClass, makeOptions) {
  // Each tree holds the shared validation worker from construction until the destructor releases
  // it.
  AcquireValidationWorker();
}

TBaseViewTree::~TBaseViewTree() {
  // Pending clipboard data is rendered first, while nodes and texts still exist, and the worker is
  // released before the nodes are cleared.
  FlushClipboard();
  Destroying();
  ReleaseValidationWorker(*this);
  TreeOptions().SetMiscOptions(TreeOptions().MiscOptions() & ~toReadOnly);
  CancelEditNode();
  Clear();
}

bool TBaseViewTree::KeepsStandardNodeHooks() const {
  return IsTreeOfClass<TBaseViewTree>() || IsTreeOfClass<TCustomViewStringTree>() ||
         IsTreeOfClass<TViewStringTree>();
}

void TBaseViewTree::SetExpanded(PViewNode node, bool value) {
  // Null, the root and a node already in the wanted state are ignored; otherwise ToggleNode does
  // the work, so expanding and collapsing share one path.
  if (node == nullptr || node == root_ || node->Has(vsExpanded) == value) return;
  ToggleNode(node);
}

void TBaseViewTree::SetSelected(PViewNode node, bool value) {
  if (node == nullptr || node == root_ || node->Has(vsSelected) == value) return;
  if (value) {
    // The first selected node becomes the range anchor. In single-select mode any earlier
    // selection is cleared first, so at most one node stays selected.
    if (selection_.empty()) {
      rangeAnchor_ = node;
    } else if ((TreeOptions().SelectionOptions() & toMultiSelect) == 0) {
      InternalClearSelection();
    }
    AddToSelection(node);
    // A selection with no visible focused column moves focus to the main or first visible column,
    // if the header has a main column.
    if ((focusedColumn_ < 0 || !Header().IsColumnVisible(focusedColumn_)) &&
        Header().MainColumn() > NoColumn) {
      focusedColumn_ = MainOrFirstVisibleColumn();
    }
    if (rangeAnchor_ == nullptr) rangeAnchor_ = node;
  } else {
    RemoveFromSelection(node);
  }
  // Nodes outside the view aren't repainted; they are drawn with their new state when scrolled in.
  if (FullyVisible(node)) InvalidateNode(node);
}

// Measures once: the vsHeightMeasured flag stays until InvalidateNodeRect clears it. DoMeasureItem
// starts from the current height, and a negative answer is stored as 0.
void TBaseViewTree::MeasureNodeHeight(PViewNode node) {
  if (node->Has(vsHeightMeasured)) return;
  int height = node->NodeHeight;
  DoMeasureItem(node, height);
  node->Include(vsHeightMeasured);
  SetNodeHeight(node, static_cast<std::uint32_t>(std::max(height, 0)));
}

std::uint32_t TBaseViewTree::GetNodeHeight(PViewNode node) {
  if (node == nullptr || node == root_) return 0;
  // Only with variable node heights is a node initialized and measured on demand; otherwise the
  // stored height is returned as it is.
  if ((TreeOptions().MiscOptions() & toVariableNodeHeight) != 0) {
    EnsureInitialized(node);
    MeasureNodeHeight(node);
  }
  return node->NodeHeight;
}

void TBaseViewTree::SetNodeHeight(PViewNode node, std::uint32_t value) {
  // A read-only tree keeps its heights. Each change stops cache validation, because every cached
  // position below the node shifts.
  if (node == nullptr || node == root_ || IsReadOnly() || node->NodeHeight == value) return;
  StopCacheValidation();
  // The difference is passed up the parents' totals; for example 18 to 24 adds 6.
  const std::int64_t delta = static_cast<std::int64_t>(value) - node->NodeHeight;
  node->NodeHeight = static_cast<std::uint16_t>(value);
  AdjustTotalHeight(node, delta);
  // During validation the worker itself is settling, so only outside it does a visible change
  // trigger StructureSettled.
  if (!InState(tsValidating) && FullyVisible(node)) StructureSettled();
}

bool TBaseViewTree::GetVisible(PViewNode node) {
  // A null node means the root.
  if (node == nullptr) node = root_;
  EnsureInitialized(node);
  return node->Has(vsVisible);
}

void TBaseViewTree::SetVisible(PViewNode node, bool value) {
  if (node == nullptr || node == root_ || node->Has(vsVisible) == value) return;
  StopCacheValidation();
  PViewNode parent = node->Parent;
  // The visible row count changes only when the parent is expanded and itself on screen. The rows
  // are the node plus its visible children; for example a node with 3 visible children changes the
  // count by 4.
  const bool shown = parent->Has(vsExpanded) && (parent == root_ || FullyVisible(parent));
  const std::int64_t rows = 1 + VisibleChildCount(node);
  if (value) {
    // The flag is set before the totals are raised and cleared only after they are lowered, so the
    // node's own total height is right in both directions.
    node->Include(vsVisible);
    if (parent->Has(vsExpanded)) AdjustTotalHeight(parent, node->TotalHeight);
    if (shown) visibleCount_ += static_cast<std::uint32_t>(rows);
  } else {
    if (parent->Has(vsExpanded)) AdjustTotalHeight(parent, -static_cast<std::int64_t>(node->TotalHeight));
    if (shown) visibleCount_ -= static_cast<std::uint32_t>(rows);
    node->Exclude(vsVisible);
  }
  // During an update the hidden-children flags are fixed once at the end instead of on each
  // change.
  if (updateCount_ > 0) {
    DoStateChange(tsUpdateHiddenChildrenNeeded);
  } else {
    UpdateAllChildrenHiddenFlag(parent);
  }
  StructureSettled();
}

std::uint32_t TBaseViewTree::GetDisplayTop(PViewNode node) {
  if (node == nullptr || node == root_) return 0;
  // A hidden node takes the top of the nearest visible node before it, or 0 when none exists.
  if (!FullyVisible(node)) {
    node = GetPreviousVisibleNoInit(node);
    if (node == nullptr) return 0;
  }
  ValidateCache();
  std::uint32_t top = 0;
  // The cache gives the nearest known row and its top; heights are then added walking forward to
  // the node. Without a cache entry the walk starts at the first visible node.
  PViewNode walk = FindInPositionCache(node, top);
  if (walk == nullptr) walk = GetFirstVisibleNoInit();
  for (; walk != nullptr && walk != node; walk = GetNextVisibleNoInit(walk)) top += walk->NodeHeight;
  return top;
}

// offsetY_ is the negated scroll position, so an offset of -120 looks up position 120.
PViewNode TBaseViewTree::GetTopNode() { return GetNodeAtPosition(static_cast<std::uint32_t>(-offsetY_)); }

// Rows cover [top, top + height). With 18-pixel rows, position 40 falls in the third row (36 to
// 53). A position past the last row gives null.
PViewNode TBaseViewTree::GetNodeAtPosition(std::uint32_t position) {
  ValidateCache();
  std::uint32_t top = 0;
  PViewNode node = nullptr;
  if (RowAtPosition(position, node, top)) return node;
  for (node = GetFirstVisibleNoInit(); node != nullptr; node = GetNextVisibleNoInit(node)) {
    if (position < top + node->NodeHeight) return node;
    top += node->NodeHeight;
  }
  return nullptr;
}

void TBaseViewTree::SetTopNode(PViewNode node) {
  if (node == nullptr || node == root_) return;
  // Collapsed ancestors are expanded first so that the node has a display top to scroll to.
  for (PViewNode p = node->Parent; p != root_; p = p->Parent) {
    if (!p->Has(vsExpanded)) ToggleNode(p);
  }
  SetOffsetY(-static_cast<int>(GetDisplayTop(node)));
}

// Entries with the lowest address bit set are taken as marked for removal; returns how many
// remain.
std::size_t TBaseViewTree::PackArray(TNodeArray& nodes) {
  std::erase_if(nodes, [](PViewNode node) { return (reinterpret_cast<std::uintptr_t>(node) & 1) != 0; });
  return nodes.size();
}

// --- the window ---

void TBaseViewTree::CreateParams(TCreateParams& params) {
  TViewTreeDragDrop::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  const TScrollStyle bars = ScrollBarOptions().ScrollBars();
  if (bars == ssHorizontal || bars == ssBoth) params.Style |= WS_HSCROLL;
  if (bars == ssVertical || bars == ssBoth) params.Style |= WS_VSCROLL;
  if ((TreeOptions().MiscOptions() & toFullRepaintOnResize) != 0) {
    // Full repaint on resize redraws the whole window on each size change; otherwise only
    // uncovered parts are painted.
    params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
  } else {
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  }
}

void TBaseViewTree::CreateWnd() {
  // WM_SIZE skips its work while tsWindowCreating is set. The scope guard clears the state even
  // when window creation throws.
  DoStateChange(tsWindowCreating);
  {
    const platform::ScopeExit leaveCreating([this] { DoStateChange(0, tsWindowCreating); });
    TViewTreeDragDrop::CreateWnd();
  }
  PrepareButtonBitmaps(true, true);
  UpdateHeaderRect();
  if ((Header().Options() & hoVisible) != 0) Header().RefreshHeaderFrame();
  if ((Header().Options() & hoAutoResize) != 0) Header().Columns().ResizeAutoSizeColumn(false);
  UpdateScrollBars(true);
}

// The header lives in the non-client frame, so it is painted through the window DC, shifted by the
// horizontal scroll.
void TBaseViewTree::PaintHeaderFrame() {
  if ((Header().Options() & hoVisible) == 0) return;
  HDC dc = GetWindowDC(Handle());
  // The header paints in its own coordinates, from its corner in the frame.
  const RECT header = HeaderRect();
  SetViewportOrgEx(dc, header.left, header.top, nullptr);
  Header().Columns().PaintHeader(dc, RECT{0, 0, header.right - header.left, header.bottom - header.top},
                                 -EffectiveOffsetX());
  ReleaseDC(Handle(), dc);
}

// Builds a scroll position from the bar's code and stores its negation as the offset. For example,
// with OffsetY -100 and a line of 20, SB_LINEDOWN gives 120 and an offset of -120. Pages are the
// client width or height.
void TBaseViewTree::HandleScroll(int bar, int code) {
  const bool vertical = bar == SB_VERT;
  const RECT client = TreeClientRect();
  const int line =
      vertical ? ScrollBarOptions().VerticalIncrement() : ScrollBarOptions().HorizontalIncrement();
  const int page = vertical ? client.bottom : client.right;
  // Positions grow downwards and rightwards; the offsets are their negation.
  const int current = vertical ? -OffsetY() : EffectiveOffsetX();
  int position = current;
  switch (code) {
    case SB_LINEUP:
      position -= line;
      break;
    case SB_LINEDOWN:
      position += line;
      break;
    case SB_PAGEUP:
      position -= page;
      break;
    case SB_PAGEDOWN:
      position += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // Thumb tracking is marked so the tree knows a drag is under way until SB_ENDSCROLL clears
      // it.
      DoStateChange(tsThumbTracking);
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(Handle(), bar, &info);
      position = info.nTrackPos;
      break;
    }
    case SB_TOP:
      position = 0;
      break;
    case SB_BOTTOM:
      position = vertical ? VerticalRange() : RangeX();
      break;
    // The scroll bar is refreshed and the frame redrawn once at the end of a scroll, which also
    // repaints the header.
    case SB_ENDSCROLL:
      DoStateChange(0, tsThumbTracking);
      vertical ? UpdateVerticalScrollBar(true) : UpdateHorizontalScrollBar(true);
      RedrawWindow(Handle(), nullptr, 0, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      return;
    default:
      return;
  }
  if (vertical) {
    SetOffsetY(-position);
  } else {
    // In right-to-left reading the horizontal offset is measured from the right edge.
    SetOffsetX(UseRightToLeftReading() ? client.right - RangeX() + position : -position);
  }
}

void TBaseViewTree::WndProc(TMessage& message) {
  // The header sees every message first once the window exists, and a message it handles goes no
  // further.
  if (HandleAllocated() && Header().HandleHeaderMessage(message)) return;
  switch (message.Msg) {
    case WM_NCCALCSIZE: {
      TViewTreeDragDrop::WndProc(message);
      // The header takes its height from the top of the client area.
      auto* rect = reinterpret_cast<RECT*>(message.LParam);
      if (rect == nullptr) return;
      // The bevels and the border band, then the header, take their room first.
      const RECT insets = FrameInsets();
      rect->left = std::min(rect->left + insets.left, rect->right);
      rect->right = std::max(rect->right - insets.right, rect->left);
      rect->top = std::min(rect->top + insets.top, rect->bottom);
      rect->bottom = std::max(rect->bottom - insets.bottom, rect->top);
      if ((Header().Options() & hoVisible) != 0) {
        rect->top = std::min<LONG>(rect->top + static_cast<LONG>(Header().Height()), rect->bottom);
      }
      return;
    }
    case WM_NCPAINT:
      TViewTreeDragDrop::WndProc(message);
      PaintHeaderFrame();
      PaintBorder();
      return;
    case WM_ERASEBKGND:
      // A result of 1 reports the background as erased, so no separate erase runs before painting.
      message.Result = 1;
      return;
    case WM_SIZE:
      TViewTreeDragDrop::WndProc(message);
      // Layout is redone only for a live window, after creation and with some client height;
      // tsSizing marks the work as part of a resize.
      if (HandleAllocated() && !InState(tsWindowCreating) && TreeClientRect().bottom > 0) {
        DoStateChange(tsSizing);
        UpdateHeaderRect();
        Header().ShareSpringWidth();
        UpdateScrollBars(true);
        if (InState(tsEditing) && !Header().UseColumns()) UpdateEditBounds();
        DoStateChange(0, tsSizing);
      }
      return;
    case WM_VSCROLL:
    case WM_HSCROLL:
      HandleScroll(message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(static_cast<DWORD>(message.WParam)));
      return;
    case WM_CHANGESTATE: {
      // WParam's low byte lists the states to enter and LParam's low byte those to leave, both as
      // change flags mapped to tree states.
      auto states = [](WPARAM flags) {
        return ((flags & ChangeStopValidation) != 0 ? tsStopValidation : 0) |
               ((flags & ChangeUseCache) != 0 ? tsUseCache : 0) |
               ((flags & ChangeValidating) != 0 ? tsValidating : 0) |
               ((flags & ChangeValidationNeeded) != 0 ? tsValidationNeeded : 0);
      };
      const TViewTreeStates enter = states(message.WParam & 0xFF);
      DoStateChange(enter, states(static_cast<WPARAM>(message.LParam) & 0xFF));
      // What the worker may not do itself: heights may be new, the bars follow.
      if ((enter & tsUseCache) != 0 && (TreeOptions().MiscOptions() & toVariableNodeHeight) != 0)
        UpdateScrollBars(true);
      return;
    }
    default:
      TViewTreeDragDrop::WndProc(message);
  }
}

// --- the string tree ---

namespace {

// Tells whether a font changed while it is watched (OnPaintText may change the
// canvas's font); the font's own change handler keeps running.
class FontChangeWatch {
 public:
  // The new handler calls the saved one, so the font's owner still hears of changes. The
  // destructor restores the saved handler, so the lambda holding this watch can't outlive it.
  explicit FontChangeWatch(TFont& font) : font_(font), saved_(font.OnChange) {
    font_.OnChange = [this](TObject* sender) {
      changed_ = true;
      if (saved_) saved_(sender);
    };
  }
  ~FontChangeWatch() { font_.OnChange = saved_; }
  FontChangeWatch(const FontChangeWatch&) = delete;
  FontChangeWatch& operator=(const FontChangeWatch&) = delete;
  void Reset() { changed_ = false; }
  bool Changed() const { return changed_; }

 private:
  TFont& font_;
  TNotifyEvent saved_;
  bool changed_ = false;
};

// The canvas needs a handle with its font selected before any GDI measuring.
SIZE TextSize(TCanvas& canvas, const std::u16string& text) {
  canvas.RequiredState(csHandleValid | csFontValid);
  SIZE size{};
  GetTextExtentPoint32W(canvas.Handle(), text.data(), static_cast<int>(text.size()), &size);
  return size;
}

int LineHeight(TCanvas& canvas) {
  canvas.RequiredState(csHandleValid | csFontValid);
  TEXTMETRICW metrics{};
  GetTextMetricsW(canvas.Handle(), &metrics);
  return metrics.tmHeight;
}

// In right-to-left reading left and right alignment swap; centered text stays centered.
TAlignment ReadingAlignment(TAlignment alignment, bool rightToLeft) {
  if (!rightToLeft || alignment == taCenter) return alignment;
  return alignment == taLeftJustify ? taRightJustify : taLeftJustify;
}

UINT AlignmentFlag(TAlignment alignment) {
  return alignment == taRightJustify ? DT_RIGHT : alignment == taCenter ? DT_CENTER : DT_LEFT;
}

}  // namespace

std::unique_ptr<TCustomViewTreeOptions> TCustomViewStringTree::MakeStringOptions(TViewTreeObject& owner) {
  return std::make_unique<TCustomStringTreeOptions>(owner);
}

TCustomViewStringTree::TCustomViewStringTree(TComponent* owner, const TTreeClass& treeClass,
                                             TOptionsFactory makeOptions)
    : TBaseViewTree(owner, treeClass, makeOptions) {
  // The reserved slot holds the main column's measured width, where 0 means not measured. The 1×1
  // bitmap gives a canvas for measuring without the window.
  widthSlot_ = ReserveNodeDataSpace(sizeof(std::int32_t));
  measureBitmap_.SetSize(1, 1);
  RefreshFontMetrics();
}

// Whatever the tree has on the clipboard is rendered while its texts can still be had.
TCustomViewStringTree::~TCustomViewStringTree() { FlushClipboard(); }

TVTContentExporter TCustomViewStringTree::ContentExporter() {
  return TVTContentExporter(
      *this, [this](PViewNode node, TColumnIndex column) { return GetCellText(node, column); });
}

// The base formats are tried first. Only when they fail is the exporter asked: the cut/copy set
// for the clipboard, the selection for a drag. If the exporter has nothing, the base's error is
// returned.
HRESULT TCustomViewStringTree::RenderOLEData(const FORMATETC& formatEtcIn, STGMEDIUM& medium,
                                             bool forClipboard) {
  const HRESULT result = TBaseViewTree::RenderOLEData(formatEtcIn, medium, forClipboard);
  if (SUCCEEDED(result)) return result;
  HGLOBAL text =
      ContentExporter().ContentToClipboard(formatEtcIn.cfFormat, forClipboard ? tstCutCopySet : tstSelected);
  if (text == nullptr) return result;
  medium = STGMEDIUM{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = text;
  return S_OK;
}

void TCustomViewStringTree::WriteChunks(TNodeWriteBuffer& stream, PViewNode node) {
  TBaseViewTree::WriteChunks(stream, node);
  WriteCaptionChunk(stream, node);
}

bool TCustomViewStringTree::ReadChunk(TNodeReadView& stream, int version, PViewNode node,
                                      std::uint32_t chunkType, std::uint32_t chunkSize, int depth) {
  // Only caption chunks are read here; every other type goes to the base tree.
  if (chunkType != CaptionChunk)
    return TBaseViewTree::ReadChunk(stream, version, node, chunkType, chunkSize, depth);
  ReadCaptionChunk(stream, node, chunkSize);
  return true;
}

TCanvas& TCustomViewStringTree::MeasureCanvas() { return measureBitmap_.Canvas(); }

// The slot lies at a fixed offset from the start of each node. The root and null have none.
std::int32_t* TCustomViewStringTree::WidthSlot(PViewNode node) const {
  if (node == nullptr || node == root_) return nullptr;
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(node) + widthSlot_);
}

std::int32_t TCustomViewStringTree::CachedWidth(PViewNode node) const {
  const std::int32_t* slot = WidthSlot(node);
  return slot == nullptr ? 0 : *slot;
}

void TCustomViewStringTree::ResetAllWidths() {
  // Visits every node without initializing it.
  for (PViewNode node = GetFirstNoInit(); node != nullptr; node = GetNextNoInit(node)) *WidthSlot(node) = 0;
}

// Line height and the width of "..." follow the tree's font; both are used later when painting and
// giving text info.
void TCustomViewStringTree::RefreshFontMetrics() {
  TCanvas& canvas = MeasureCanvas();
  canvas.Font().Assign(&Font());
  textHeight_ = LineHeight(canvas);
  ellipsisWidth_ = TextSize(canvas, u"...").cx;
}

void TCustomViewStringTree::SetDefaultText(const std::u16string& value) {
  if (value == defaultText_) return;
  defaultText_ = value;
  // While loading, the text is stored without resetting widths or repainting.
  if (IsLoading()) return;
  // Widths measured from the old text would outlive it.
  ResetAllWidths();
  Invalidate();
}

// Replaces the whole string option set: any name not recognized here leaves its option off.
void TCustomViewStringTree::ReadLegacyStringOptions(const std::vector<std::string>& names) {
  static const char* const kElements[] = {"toSaveCaptions", "toShowStaticText", "toAutoAcceptEditChange"};
  TVTStringOptions options = 0;
  for (const std::string& name : names) {
    if (name == kElements[0]) options |= toSaveCaptions;
    if (name == kElements[1]) options |= toShowStaticText;
  }
  TreeOptions().SetStringOptions(options);
}

std::u16string TCustomViewStringTree::GetCellText(PViewNode node, TColumnIndex column) {
  EnsureInitialized(node);
  // The default text is what the cell shows when OnGetText leaves the text alone or isn't set.
  std::u16string text = defaultText_;
  if (OnGetText) OnGetText(this, node, column, ttNormal, text);
  return text;
}

std::u16string TCustomViewStringTree::StaticText(PViewNode node, TColumnIndex column) {
  std::u16string text;
  // Static text has no default and is empty without a handler.
  if (OnGetText) OnGetText(this, node, column, ttStatic, text);
  return text;
}

void TCustomViewStringTree::SetCellText(PViewNode node, TColumnIndex column, const std::u16string& text) {
  if (OnNewText) OnNewText(this, node, column, text);
  // The old width must not reach the scroll bar or the next paint.
  if (std::int32_t* slot = WidthSlot(node)) *slot = 0;
  // During an update the scroll bar is left until the update ends.
  if (updateCount_ == 0) UpdateHorizontalScrollBar(true);
  InvalidateNode(node);
}

void TCustomViewStringTree::DoPaintText(TCanvas& canvas, PViewNode node, TColumnIndex column,
                                        TVSTTextType textType) {
  if (OnPaintText) OnPaintText(this, canvas, node, column, textType);
}

std::u16string TCustomViewStringTree::DoShortenString(TCanvas& canvas, PViewNode node, TColumnIndex column,
                                                      const std::u16string& s, int width, int ellipsisWidth) {
  std::u16string result;
  bool done = false;
  // A handler that sets done supplies the shortened text itself; otherwise ShortenString cuts it
  // to fit width.
  if (OnShortenString) OnShortenString(this, canvas, node, column, s, width, result, done);
  if (!done) result = ShortenString(canvas.Handle(), s, width, ellipsisWidth);
  return result;
}

int TCustomViewStringTree::MeasureTextWidth(TCanvas& canvas, PViewNode node, TColumnIndex column,
                                            const std::u16string& text) {
  // The margins count on both sides even for empty text; for example a 4-pixel margin and 50
  // pixels of text give 58. The OnPaintText handler's font is used for measuring.
  int width = 2 * TextMargin();
  if (text.empty()) return width;
  canvas.Font().Assign(&Font());
  DoPaintText(canvas, node, column, ttNormal);
  return width + TextSize(canvas, text).cx;
}

int TCustomViewStringTree::DoGetNodeWidth(PViewNode node, TColumnIndex column, TCanvas* canvas) {
  if (node == nullptr || node == root_) return 0;
  // A multiline cell is as wide as its column.
  if (column > NoColumn && node->Has(vsMultiline) && Header().Columns().IsValidColumn(column)) {
    return Header().Columns()[column].Width();
  }
  TCanvas& target = canvas != nullptr ? *canvas : MeasureCanvas();
  // Other columns are measured on every call. The main column is measured once into its slot, and
  // a zero slot means measure again.
  if (column != Header().MainColumn())
    return MeasureTextWidth(target, node, column, GetCellText(node, column));
  std::int32_t* slot = WidthSlot(node);
  if (*slot == 0) *slot = MeasureTextWidth(target, node, column, GetCellText(node, column));
  return *slot;
}

bool TCustomViewStringTree::DoGetCellIsEmpty(PViewNode node, TColumnIndex column) {
  if (!GetCellText(node, column).empty()) return false;
  return TBaseViewTree::DoGetCellIsEmpty(node, column);
}

IVTEditLinkPtr TCustomViewStringTree::DoCreateEditor(PViewNode node, TColumnIndex column) {
  // With a handler the base tree creates the editor; without one the tree uses its own string
  // editor.
  if (OnCreateEditor) return TBaseViewTree::DoCreateEditor(node, column);
  return platform::com::MakeComObject<TStringEditLink>();
}

int TCustomViewStringTree::DoIncrementalSearch(PViewNode node, const std::u16string& text) {
  if (OnIncrementalSearch) return TBaseViewTree::DoIncrementalSearch(node, text);
  // 0 means a match, which is a case-sensitive prefix of the focused column's text. 1 means no
  // match, and empty search text never matches.
  return !text.empty() && GetCellText(node, FocusedColumn()).starts_with(text) ? 0 : 1;
}

TColumnIndex TCustomViewStringTree::FitCellPaintRect(TVTPaintInfo& info) {
  TColumnIndex next = TBaseViewTree::FitCellPaintRect(info);
  // Spanning needs auto-span, columns in use and a cell that doesn't read right to left.
  if ((TreeOptions().AutoOptions() & toAutoSpanColumns) == 0 || !Header().UseColumns() ||
      ColumnReadsRightToLeft(info.Column)) {
    return next;
  }
  TViewTreeColumns& columns = Header().Columns();
  // The cell grows over each following empty left-to-right column. For example a 100-wide cell
  // followed by an empty 80-wide column paints 180 wide, stopping at the first column with text.
  while (next >= 0 && columns[next].BiDiMode() == bdLeftToRight && DoGetCellIsEmpty(info.Node, next)) {
    info.CellRect.right += columns[next].Width();
    next = columns.NextVisibleColumn(next);
  }
  return next;
}

RECT TCustomViewStringTree::InvalidateNodeRect(PViewNode node) {
  if (std::int32_t* slot = WidthSlot(node)) {
    *slot = 0;
    // Clearing the measured flag makes the next height query measure again with the current text.
    node->Exclude(vsHeightMeasured);
  }
  return TBaseViewTree::InvalidateNodeRect(node);
}

void TCustomViewStringTree::ReinitNode(PViewNode node, bool recursive) {
  if (std::int32_t* slot = WidthSlot(node)) *slot = 0;
  TBaseViewTree::ReinitNode(node, recursive);
}

void TCustomViewStringTree::MainColumnChanged() {
  TBaseViewTree::MainColumnChanged();
  // Cached widths belong to the old main column.
  ResetAllWidths();
}

void TCustomViewStringTree::WndProc(TMessage& message) {
  TBaseViewTree::WndProc(message);
  // Font metrics and widths are refreshed after the base has applied the new font.
  if (message.Msg == WM_SETFONT || message.Msg == CM_FONTCHANGED) {
    RefreshFontMetrics();
    ResetAllWidths();
  }
}

// --- painting the text ---

TColor TCustomViewStringTree::SelectionTextColor(PViewNode node, TColumnIndex column,
                                                 bool focusedColumnMatters) {
  const bool fullRow = (TreeOptions().SelectionOptions() & toFullRowSelect) != 0;
  const TColor own = Font().Color();
  // Highlight text applies to the whole row with full-row select. Otherwise it applies only to the
  // focused column, and static text, which ignores the focused column, never gets it.
  if (focusedColumnMatters ? (column != focusedColumn_ && !fullRow) : !fullRow) return own;
  // The drop target is highlighted when dropping onto it or when it is selected, whatever the
  // focus.
  if (node == dropTargetNode_)
    return LastDropMode == dmOnNode || node->Has(vsSelected) ? clHighlightText : own;
  // Elsewhere a selected node gets highlight text only while the tree has focus or is in popup
  // mode.
  const bool focusedLook =
      (HandleAllocated() && GetFocus() == Handle()) || (TreeOptions().PaintOptions() & toPopupMode) != 0;
  return node->Has(vsSelected) && focusedLook ? clHighlightText : own;
}

void TCustomViewStringTree::DoPaintNode(TVTPaintInfo& info) {
  TCanvas& canvas = *info.Canvas;
  // The watch starts before the tree's own font changes, so it is reset just before OnPaintText
  // and only the handler's changes count.
  FontChangeWatch watch(canvas.Font());
  const std::u16string text = GetCellText(info.Node, info.Column);
  if (!text.empty()) {
    canvas.Font().Assign(&Font());
    if ((TreeOptions().PaintOptions() & toHotTrack) != 0 && info.Node == HotNode()) {
      canvas.Font().SetStyle(canvas.Font().Style() | fsUnderline);
      canvas.Font().SetColor(Colors().Color(TVTColors::HotColor));
    }
    if ((info.PaintOptions & poDrawSelection) != 0) {
      canvas.Font().SetColor(SelectionTextColor(info.Node, info.Column, true));
    }
    RECT r = info.ContentRect;
    r.left += TextMargin();
    r.right -= TextMargin();
    watch.Reset();
    canvas.TextFlags = 0;
    DoPaintText(canvas, info.Node, info.Column, ttNormal);
    UINT flags = info.RightToLeft ? DT_RTLREADING : 0;
    const TAlignment alignment = ReadingAlignment(info.Alignment, info.RightToLeft);
    std::u16string shown = text;
    if (info.Node->Has(vsMultiline)) {
      // Multiline text wraps within the rectangle and gets an ellipsis on its last line.
      flags |=
          DT_TOP | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS | AlignmentFlag(alignment);
    } else {
      int ellipsis = ellipsisWidth_;
      if (watch.Changed()) {
        // A handler's font makes the text as wide as it now is.
        ellipsis = 0;
        // With the handler's font the cached width no longer fits. The text is measured again, and
        // 0 is passed as the ellipsis width.
        info.NodeWidth = 2 * TextMargin() + TextSize(canvas, text).cx;
      }
      flags |= DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE;
      // Single-line text is shortened when its width without margins exceeds the room. For example
      // a NodeWidth of 130 with margins of 4 leaves 122, more than a 100-pixel rectangle.
      // Shortened text keeps only right alignment.
      if (info.Column > NoColumn && info.NodeWidth - 2 * TextMargin() > r.right - r.left) {
        shown = DoShortenString(canvas, info.Node, info.Column, text, r.right - r.left, ellipsis);
        if (alignment == taRightJustify) flags |= DT_RIGHT;
      } else {
        flags |= AlignmentFlag(alignment);
      }
    }
    DrawCellText(info, shown, r, flags);
  }
  // Static text is painted after the normal text, and never for centered or multiline nodes.
  const bool staticTextShown =
      Alignment() != taCenter && !info.Node->Has(vsMultiline) && (StringOptions() & toShowStaticText) != 0;
  if (staticTextShown) {
    const std::u16string staticText = StaticText(info.Node, info.Column);
    if (!staticText.empty()) PaintStaticText(info, staticText);
  }
}

void TCustomViewStringTree::PaintStaticText(TVTPaintInfo& info, const std::u16string& text) {
  TCanvas& canvas = *info.Canvas;
  canvas.Font().Assign(&Font());
  if ((info.PaintOptions & poDrawSelection) != 0) {
    canvas.Font().SetColor(SelectionTextColor(info.Node, info.Column, false));
  }
  canvas.TextFlags = 0;
  DoPaintText(canvas, info.Node, info.Column, ttStatic);
  RECT r = info.ContentRect;
  // Static text sits beside the normal text, past its width and one margin, on the side that the
  // reading direction puts after it.
  if (ReadingAlignment(info.Alignment, info.RightToLeft) == taRightJustify) {
    r.right -= info.NodeWidth + TextMargin();
  } else {
    r.left += info.NodeWidth + TextMargin();
  }
  DrawCellText(info, text, r,
               DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE | (info.RightToLeft ? DT_RTLREADING : 0));
}

void TCustomViewStringTree::DrawCellText(TVTPaintInfo& info, const std::u16string& text, RECT r, UINT flags) {
  TCanvas& canvas = *info.Canvas;
  // Disabled nodes and a disabled tree always use the disabled color, whatever a handler chose.
  if (info.Node->Has(vsDisabled) || !Enabled())
    canvas.Font().SetColor(Colors().Color(TVTColors::DisabledColor));
  canvas.RequiredState(csHandleValid | csFontValid);
  HDC dc = canvas.Handle();
  // Callers clear TextFlags before OnPaintText, so only a handler that sets ETO_OPAQUE gets an
  // opaque background.
  SetBkMode(dc, (canvas.TextFlags & ETO_OPAQUE) != 0 ? OPAQUE : TRANSPARENT);
  SetTextColor(dc, ColorToRGB(canvas.Font().Color()));
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, flags);
}

// --- text for the editor, hints and measuring ---

void TCustomViewStringTree::GetTextInfo(PViewNode node, TColumnIndex column, TFont& font, RECT& r,
                                        std::u16string& text) {
  font.Assign(&Font());
  TCanvas& canvas = MeasureCanvas();
  canvas.Font().Assign(&font);
  int lineHeight = textHeight_;
  {
    FontChangeWatch watch(canvas.Font());
    DoPaintText(canvas, node, column, ttNormal);
    if (watch.Changed()) {
      font.Assign(&canvas.Font());
      lineHeight = LineHeight(canvas);
    }
  }
  text = GetCellText(node, column);
  r = GetDisplayRect(node, column, true, node->Has(vsMultiline));
  // The horizontal grid line takes the bottom pixel, which the text must not cover.
  if ((TreeOptions().PaintOptions() & toShowHorzGridLines) != 0) --r.bottom;
  const int grow = (lineHeight - static_cast<int>(r.bottom - r.top)) / 2;
  r.top -= grow;
  r.bottom += grow;
}

int TCustomViewStringTree::ComputeNodeHeight(TCanvas& canvas, PViewNode node, TColumnIndex column,
                                             std::u16string text) {
  if (text.empty()) text = GetCellText(node, column);
  // Without a valid column the client width is the limit.
  const int width = Header().Columns().IsValidColumn(column) ? Header().Columns()[column].Width()
                                                             : static_cast<int>(TreeClientRect().right);
  RECT r = LayoutCell(node, column, RECT{0, 0, width, 0}).Content;
  r.left += TextMargin();
  r.right -= TextMargin();
  // DT_CALCRECT only measures: the rectangle's bottom moves to fit the wrapped text and nothing is
  // drawn.
  UINT flags = DT_TOP | DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK;
  if (ColumnReadsRightToLeft(column)) flags |= DT_RTLREADING | DT_RIGHT;
  canvas.RequiredState(csHandleValid | csFontValid);
  DrawTextW(canvas.Handle(), text.data(), static_cast<int>(text.size()), &r, flags);
  return r.bottom - r.top;
}

std::u16string TCustomViewStringTree::DoGetNodeHint(PViewNode node, TColumnIndex column,
                                                    TVTTooltipLineBreakStyle& style) {
  std::u16string text = TBaseViewTree::DoGetNodeHint(node, column, style);
  if (OnGetHint) OnGetHint(this, node, column, style, text);
  return text;
}

std::u16string TCustomViewStringTree::DoGetNodeTooltip(PViewNode node, TColumnIndex column,
                                                       TVTTooltipLineBreakStyle& style) {
  std::u16string text = TBaseViewTree::DoGetNodeTooltip(node, column, style);
  // Without a handler the tooltip is the cell's text, and the base's text is dropped.
  if (!OnGetHint) return GetCellText(node, column);
  OnGetHint(this, node, column, style, text);
  return text;
}

void TCustomViewStringTree::PrepareTooltipCanvas(TCanvas& canvas, PViewNode node, TColumnIndex column) {
  TBaseViewTree::PrepareTooltipCanvas(canvas, node, column);
  // The tooltip uses the same OnPaintText font changes as the cell.
  DoPaintText(canvas, node, column, ttNormal);
}

// --- streams ---

void TCustomViewStringTree::WriteCaptionChunk(TStream& stream, PViewNode node) {
  // Captions are written only with toSaveCaptions, for initialized nodes with non-empty
  // main-column text.
  if ((StringOptions() & toSaveCaptions) == 0 || node == nullptr || node == root_ ||
      !node->Has(vsInitialized))
    return;
  const std::u16string text = GetCellText(node, Header().MainColumn());
  if (text.empty()) return;
  // The chunk is the type and the byte size, then the UTF-16 units; for example "Abc" has a size
  // of 6.
  const std::uint32_t header[2] = {CaptionChunk, static_cast<std::uint32_t>(text.size() * sizeof(char16_t))};
  stream.WriteBuffer(header, sizeof header);
  stream.WriteBuffer(text.data(), static_cast<std::int32_t>(header[1]));
}

void TCustomViewStringTree::ReadCaptionChunk(TStream& stream, PViewNode node, std::int64_t chunkSize) {
  // The size must be non-negative, even and within the stream's remaining bytes, or the stream is
  // refused.
  if (chunkSize < 0 || chunkSize % 2 != 0 || chunkSize > StreamRemaining(stream))
    RefuseStream("bad caption size");
  std::u16string text(static_cast<std::size_t>(chunkSize / 2), u'\0');
  if (chunkSize > 0) stream.ReadBuffer(text.data(), static_cast<std::int32_t>(chunkSize));
  // The caption goes through SetCellText, so OnNewText stores it and the width is measured again.
  SetCellText(node, Header().MainColumn(), text);
}

std::unique_ptr<TCustomViewTreeOptions> TViewStringTree::MakePublishedOptions(TViewTreeObject& owner) {
  return std::make_unique<TStringTreeOptions>(owner);
}

// The published class differs only in its options factory.
TViewStringTree::TViewStringTree(TComponent* owner)
    : TCustomViewStringTree(owner, ViewStringTreeClass, &MakePublishedOptions) {}

void TCustomViewStringTree::ClearEvents() {
  TBaseViewTree::ClearEvents();
  OnGetText = nullptr;
  OnPaintText = nullptr;
  OnGetHint = nullptr;
  OnNewText = nullptr;
  OnShortenString = nullptr;
}
