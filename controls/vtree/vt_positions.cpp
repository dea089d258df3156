/*
 * Works out where the tree's content lies on screen and what lies at a point. The vertical and
 * horizontal offsets (zero or negative) are changed through DoSetOffsetXY, which clamps them and
 * keeps effectiveOffsetX_, the content distance of the window's left edge, in step. The scroll bar
 * updates set each bar from the content size and then pass the bar's own position back through
 * DoSetOffsetXY, so the view follows the bar. Row lookups try the position cache first;
 * ValidateCache builds it at once for small trees or queues the validation worker, whose
 * DoValidateCache fills it in steps that can be stopped and resumed. LayoutCell places a cell's
 * parts once, and hit testing, display rectangles and column widths all read that layout.
 */
#include "controls/vtree/vt_positions.h"

#include <algorithm>
#include <cmath>

#include "controls/vtree/vt_worker.h"
#include "platform/win/input.h"
#include "platform/win/metrics.h"
#include "platform/win/scroll.h"

namespace {

// Rows per position cache entry: entries are stored at rows 0, 2000, 4000 and so on, and a tree
// with at most this many visible nodes gets no worker pass.
constexpr std::uint32_t kCacheStep = 2000;

}  // namespace

// --- offsets and scroll bars ---

int TViewTreePositions::VerticalRange() const {
  // The root's own row is never shown, so its height comes off the total. Example: a root
  // TotalHeight of 1018 with NodeHeight 18 and BottomSpace 40 gives a range of 1040.
  return static_cast<int>(root_->TotalHeight) - static_cast<int>(root_->NodeHeight) +
         static_cast<int>(BottomSpace());
}

// The clamped offsets are stored before anything moves; when clamping leaves both offsets as they
// were, it returns false with no other effect.
bool TViewTreePositions::DoSetOffsetXY(POINT value, TScrollUpdateOptions options) {
  const RECT client = TreeClientRect();
  // The content never scrolls past its start, also when it is smaller than the window.
  const int lowestX = std::min(0, static_cast<int>(client.right) - rangeX_);
  const int lowestY = std::min(0, static_cast<int>(client.bottom) - VerticalRange());
  // Example: a client width of 400 and rangeX_ of 1000 give lowestX -600, so an X of -700 becomes
  // -600; content narrower than the window gives lowestX 0 and pins X at 0.
  value.x = std::clamp<int>(value.x, lowestX, 0);
  value.y = std::clamp<int>(value.y, lowestY, 0);
  int deltaX = value.x - offsetX_;
  const int deltaY = value.y - offsetY_;
  // For right-to-left reading the delta is reported with its sign flipped; ScrollWindow below
  // flips it back, so the window itself moves by the plain difference.
  if (UseRightToLeftReading()) deltaX = -deltaX;
  if (deltaX == 0 && deltaY == 0) return false;
  offsetX_ = value.x;
  offsetY_ = value.y;
  // effectiveOffsetX_ is how far the window's left edge lies into the content. Left to right it is
  // -offsetX_; right to left an offset of 0 shows the content's right end, so with rangeX_ 1000
  // and a 400 wide client it is 600. Content narrower than the window would make it negative,
  // hence the floor of 0.
  effectiveOffsetX_ = UseRightToLeftReading() ? rangeX_ - client.right + offsetX_ : -offsetX_;
  effectiveOffsetX_ = std::max(effectiveOffsetX_, 0);
  // The window, header and bars are touched only outside an update block and with a window;
  // DoScroll runs either way, so OnScroll hears every accepted change.
  if (updateCount_ == 0 && HandleAllocated()) {
    if ((options & suoScrollClientArea) != 0) {
      ScrollWindow(Handle(), UseRightToLeftReading() ? -deltaX : deltaX, deltaY, nullptr, nullptr);
    }
    if ((options & suoRepaintHeader) != 0 && deltaX != 0) Header().InvalidateHeader();
    if ((options & suoRepaintScrollbars) != 0) {
      // These bar updates call back into DoSetOffsetXY with only suoScrollClientArea, so they do
      // not come back here.
      UpdateHorizontalScrollBar(true);
      UpdateVerticalScrollBar(true);
    }
  }
  DoScroll(deltaX, deltaY);
  return true;
}

void TViewTreePositions::DoScroll(int deltaX, int deltaY) {
  if (OnScroll) OnScroll(this, deltaX, deltaY);
}

void TViewTreePositions::DoShowScrollbar(int bar, bool show) {
  ShowScrollBar(Handle(), bar, show ? TRUE : FALSE);
  if (OnShowScrollbar) OnShowScrollbar(this, bar, show);
}

void TViewTreePositions::UpdateScrollBars(bool doRepaint) {
  if (!HandleAllocated()) return;
  UpdateVerticalScrollBar(doRepaint);
  UpdateHorizontalScrollBar(doRepaint);
}

void TViewTreePositions::UpdateVerticalScrollBar(bool doRepaint) {
  if (!HandleAllocated()) return;
  // The total height is raised to at least one default row before it sets the range.
  if (root_->TotalHeight < DefaultNodeHeight()) root_->TotalHeight = DefaultNodeHeight();
  const int range = VerticalRange();
  const TScrollStyle bars = ScrollBarOptions().ScrollBars();
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  // With no vertical bar in the style the bar is hidden and the offset is left as it is.
  if (bars != ssVertical && bars != ssBoth) {
    DoShowScrollbar(SB_VERT, false);
    return;
  }
  const RECT client = TreeClientRect();
  // The bar is set up when the content is taller than the client or must always show;
  // SIF_DISABLENOSCROLL keeps an always-visible bar shown but disabled when there is nothing to
  // scroll. The page is the client height plus one, and the position is the offset as a positive
  // distance.
  if (client.bottom < range || ScrollBarOptions().AlwaysVisible()) {
    info.fMask =
        SIF_RANGE | SIF_PAGE | SIF_POS | (ScrollBarOptions().AlwaysVisible() ? SIF_DISABLENOSCROLL : 0u);
    info.nMax = range;
    info.nPage = static_cast<UINT>(std::max<int>(client.bottom + 1, 0));
    info.nPos = -offsetY_;
    SetScrollInfo(Handle(), SB_VERT, &info, doRepaint ? TRUE : FALSE);
  } else {
    // Content fits: range, page and position are all zero, which puts the bar back to 0 before it
    // is hidden, and the read-back below then scrolls the view to the top.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    SetScrollInfo(Handle(), SB_VERT, &info, doRepaint ? TRUE : FALSE);
    DoShowScrollbar(SB_VERT, false);
  }
  // The bar clamps the position by its own rules; the view follows it.
  const int position = GetScrollPos(Handle(), SB_VERT);
  // Only suoScrollClientArea: asking for the scroll bars here would call this method again.
  DoSetOffsetXY(POINT{offsetX_, -position}, suoScrollClientArea);
}

void TViewTreePositions::UpdateHorizontalScrollBar(bool doRepaint) {
  if (!HandleAllocated()) return;
  // rangeX_ is the columns' total width, or without columns the widest row now in the window.
  rangeX_ = Header().UseColumns() ? Header().Columns().TotalWidth() : WidestRowRight();
  const RECT client = TreeClientRect();
  // The same formula as in DoSetOffsetXY, rerun because rangeX_ may have changed.
  effectiveOffsetX_ = std::max(UseRightToLeftReading() ? rangeX_ - client.right + offsetX_ : -offsetX_, 0);
  const TScrollStyle bars = ScrollBarOptions().ScrollBars();
  // With no horizontal bar in the style the bar is hidden and the horizontal offset is not synced.
  if (bars != ssHorizontal && bars != ssBoth) {
    DoShowScrollbar(SB_HORZ, false);
    return;
  }
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  // Set up when the content is wider than the client or the bar must always show; otherwise zero
  // range, page and position reset the bar before it is hidden.
  if (client.right < rangeX_ || ScrollBarOptions().AlwaysVisible()) {
    if (ScrollBarOptions().AlwaysVisible()) info.fMask |= SIF_DISABLENOSCROLL;
    info.nMax = rangeX_;
    info.nPage = static_cast<UINT>(std::max<int>(client.right + 1, 0));
    info.nPos = effectiveOffsetX_;
    SetScrollInfo(Handle(), SB_HORZ, &info, doRepaint ? TRUE : FALSE);
  } else {
    SetScrollInfo(Handle(), SB_HORZ, &info, doRepaint ? TRUE : FALSE);
    DoShowScrollbar(SB_HORZ, false);
  }
  // The bar clamps the position by its own rules; the view takes the bar's value.
  const int effective = GetScrollPos(Handle(), SB_HORZ);
  const RECT now = TreeClientRect();
  // The inverse of the effectiveOffsetX_ formula, read with the client rectangle as it is after
  // the bar was set. Example right to left: client 400, rangeX_ 1000 and bar position 600 give X
  // 400 - 1000 + 600 = 0; left to right the X is simply -600.
  const int x = UseRightToLeftReading() ? now.right - rangeX_ + effective : -effective;
  DoSetOffsetXY(POINT{x, offsetY_}, suoScrollClientArea | suoRepaintHeader);
}

int TViewTreePositions::WidestRowRight() {
  int top = 0;
  // Relative coordinates: the walk starts at the row at the top of the window, and top starts as
  // that row's client Y (0 or negative).
  PViewNode node = GetNodeAt(0, 0, true, top);
  // An empty window measures as the margin alone.
  if (node == nullptr) return Margin();
  const RECT client = TreeClientRect();
  const bool checks = (TreeOptions().MiscOptions() & toCheckSupport) != 0;
  const bool showRoot = (TreeOptions().PaintOptions() & toShowRoot) != 0;
  // offset is where the label starts for the current row: one Indent per level (one more with
  // toShowRoot) and each image list's width plus a 2 pixel gap.
  int offset = static_cast<int>((GetNodeLevel(node) + (showRoot ? 1 : 0)) * Indent());
  if (StateImages != nullptr) offset += StateImages->Width() + 2;
  if (Images != nullptr) offset += Images->Width() + 2;
  int result = 0;
  while (node != nullptr) {
    EnsureInitialized(node);
    const int check = checks && node->CheckType != ctNone ? CheckImageSize + 2 : 0;
    result = std::max(result, offset + check + DoGetNodeWidth(node, NoColumn, nullptr));
    top += node->NodeHeight;
    // Only rows reaching into the window are measured; the walk stops once a row's bottom passes
    // the client bottom.
    if (top > client.bottom) break;
    PViewNode next = GetNextVisible(node);
    // offset moves by LevelDistance(next, node) indents when the next row sits at another level,
    // so no row's level is counted from scratch.
    if (next != nullptr) offset += LevelDistance(next, node) * static_cast<int>(Indent());
    node = next;
  }
  return result + Margin();
}

int TViewTreePositions::RightToLeftShift(bool excludeScrollBar) {
  const TScrollStyle bars = ScrollBarOptions().ScrollBars();
  // bar is the vertical scroll bar's width when that bar is shown: content taller than the client
  // and a style with a vertical bar.
  const int bar = TreeClientRect().bottom < VerticalRange() && (bars == ssVertical || bars == ssBoth)
                      ? GetSystemMetrics(SM_CXVSCROLL)
                      : 0;
  const int headerWidth = HeaderRect().right - HeaderRect().left;
  // Example: a 500 wide header, rangeX_ 300 and a 17 pixel bar give 200; a 300 wide header with
  // the same content gives 17, as the content then fills the header.
  int result = headerWidth < rangeX_ + bar ? bar : headerWidth - rangeX_;
  // With excludeScrollBar the bar's width comes off either result, so the 200 above becomes 183.
  if (excludeScrollBar && bar != 0) result -= GetSystemMetrics(SM_CXVSCROLL);
  return result;
}

// --- position cache ---

void TViewTreePositions::ValidateCache() {
  // A valid cache stays: stopping would only throw it away.
  if (InState(tsUseCache) && !InState(tsValidationNeeded)) return;
  // Any running worker pass is stopped before the reset; cacheStartIndex_ 0 makes the next pass
  // start from the first row.
  StopCacheValidation();
  cacheStartIndex_ = 0;
  cacheDeferred_ = false;
  // With no validation due, the method ends here once the worker is stopped.
  if (!InState(tsValidationNeeded)) return;
  // Small trees need no cache: settled here at once. A tree without a window has
  // nobody to hear the worker's report and paints nothing: it builds its cache when
  // a position is asked for.
  if (visibleCount_ <= kCacheStep) {
    BuildCacheNow();
    return;
  }
  if (!HandleAllocated()) {
    cacheDeferred_ = true;
    return;
  }
  DoStateChange(0, tsStopValidation);
  validationQueued_ = true;
  QueueTreeForValidation(*this, Handle());
}

bool TViewTreePositions::DoValidateCache() {
  if (ValidationStopped()) return false;
  // A pass from the beginning drops the cache and both row lists; a resumed pass keeps them.
  if (cacheStartIndex_ == 0) {
    positionCache_.clear();
    rowTops_.clear();
    rowNodes_.clear();
  }
  // Small trees keep an empty cache and report success.
  if (visibleCount_ <= kCacheStep) return true;
  const std::size_t length = CacheEntryCount(visibleCount_);
  positionCache_.resize(length);
  cacheStartIndex_ = std::min(cacheStartIndex_, length);
  std::size_t entry = 0;
  std::uint32_t top = 0;
  PViewNode node = nullptr;
  // Resuming restarts at the last entry written, from its node and top, so that entry is written
  // again when the count is 0.
  if (cacheStartIndex_ > 0 && positionCache_[cacheStartIndex_ - 1].Node != nullptr) {
    entry = cacheStartIndex_ - 1;
    node = positionCache_[entry].Node;
    top = positionCache_[entry].AbsoluteTop;
  } else {
    entry = 0;
    node = GetFirstVisibleNoInit();
  }
  // The rows resume where the cache entry does.
  const std::size_t rows = std::min<std::size_t>(rowNodes_.size(), entry * kCacheStep);
  // Example: resuming at entry 3 keeps the first 6000 rows, and the node at row 6000 is pushed
  // again as the walk's first row.
  rowTops_.resize(rows);
  rowNodes_.resize(rows);
  // rowTops_ reserves one more than the visible count for the end value pushed after the walk.
  rowTops_.reserve(visibleCount_ + 1);
  rowNodes_.reserve(visibleCount_);
  std::uint32_t count = 0;
  PViewNode last = node;
  std::uint32_t lastTop = top;
  // The rows cover the whole walk; the cache's entries end when the array is full.
  while (node != nullptr) {
    if (ValidationStopped()) {
      // A stop leaves cacheStartIndex_ just past the last entry written, so the next pass resumes
      // at that entry.
      cacheStartIndex_ = std::min(entry, length);
      return false;
    }
    rowTops_.push_back(top);
    rowNodes_.push_back(node);
    // Rows 0, 2000, 4000 and so on of this pass become entries, while the array has room.
    if (count % kCacheStep == 0 && entry < length) positionCache_[entry++] = TCacheEntry{node, top};
    last = node;
    lastTop = top;
    top += node->NodeHeight;
    ++count;
    node = GetNextVisibleNoInit(node);
  }
  const bool walked = count > 0;
  // This makes rowTops_ one longer than rowNodes_: row i spans rowTops_[i] up to rowTops_[i + 1],
  // and the last value is the total height walked.
  if (walked) rowTops_.push_back(top);
  // Unused entries at the end: the last one holds the node where the walk ended.
  if (entry < length && entry > 0) {
    // Example: an array of 5 with 3 entries written shrinks to 4, and entry 3 gets the last node
    // and its top. A full array gets no such end entry; with nothing written the cache is emptied.
    positionCache_.resize(entry + 1);
    positionCache_[entry] = TCacheEntry{last, lastTop};
  } else if (entry == 0) {
    positionCache_.clear();
  }
  // A finished pass resets the resume point.
  cacheStartIndex_ = 0;
  return walked;
}

PViewNode TViewTreePositions::GetNodeAt(int x, int y, bool relative, int& nodeTop) {
  (void)x;
  // y is clamped to 0; x takes no part in the search.
  if (y < 0) y = 0;
  // Relative Y becomes content Y; the offset is 0 or negative. Example: offsetY_ -300 and a client
  // Y of 50 give position 350.
  if (relative) y -= offsetY_;
  const auto position = static_cast<std::uint32_t>(y);
  std::uint32_t top = 0;
  PViewNode node = nullptr;
  // The cache lookup answers first; nodeTop is written only when a node is found, in the same
  // terms as Y.
  if (RowAtPosition(position, node, top)) {
    if (node != nullptr) nodeTop = relative ? static_cast<int>(top) + offsetY_ : static_cast<int>(top);
    return node;
  }
  node = GetFirstVisibleNoInit();
  // Whole subtrees are skipped by their total heights, so a row far from the start
  // costs a walk down the levels rather than over every row before it.
  while (node != nullptr && node != root_) {
    // A visible node whose subtree spans the position either holds it in its own row or, when
    // expanded with children, passes the search to its first child, below its own row.
    if (node->Has(vsVisible) && position < top + node->TotalHeight) {
      if (position < top + node->NodeHeight || node->FirstChild == nullptr || !node->Has(vsExpanded)) {
        nodeTop = relative ? static_cast<int>(top) + offsetY_ : static_cast<int>(top);
        return node;
      }
      top += node->NodeHeight;
      node = node->FirstChild;
      continue;
    }
    // A hidden node adds no height.
    if (node->Has(vsVisible)) top += node->TotalHeight;
    while (node != root_ && node->NextSibling == nullptr) node = node->Parent;
    // With no next sibling the search climbs; reaching the root means the position lies below the
    // last row.
    if (node == root_) return nullptr;
    node = node->NextSibling;
  }
  return nullptr;
}

// --- cells ---

bool TViewTreePositions::HasVisibleNextSibling(PViewNode node) const {
  // A nil node has no visible next sibling.
  for (PViewNode s = node ? node->NextSibling : nullptr; s != nullptr; s = s->NextSibling) {
    if (s->Has(vsVisible)) return true;
  }
  return false;
}

bool TViewTreePositions::IsFirstVisibleChild(PViewNode parent, PViewNode node) const {
  // A nil parent means the top level.
  PViewNode child = (parent ? parent : root_)->FirstChild;
  while (child != nullptr && !child->Has(vsVisible)) child = child->NextSibling;
  return child != nullptr && child == node;
}

bool TViewTreePositions::IsLastVisibleChild(PViewNode parent, PViewNode node) const {
  PViewNode child = (parent ? parent : root_)->LastChild;
  while (child != nullptr && !child->Has(vsVisible)) child = child->PrevSibling;
  return child != nullptr && child == node;
}

TAlignment TViewTreePositions::ColumnAlignment(TColumnIndex column) const {
  return Header().Columns().IsValidColumn(column) ? Header().Columns()[column].Alignment() : Alignment();
}

bool TViewTreePositions::ColumnReadsRightToLeft(TColumnIndex column) const {
  return Header().Columns().IsValidColumn(column) ? Header().Columns()[column].ReadsRightToLeft()
                                                  : UseRightToLeftReading();
}

int TViewTreePositions::IndentOf(PViewNode node) const {
  const bool showRoot = (TreeOptions().PaintOptions() & toShowRoot) != 0;
  return static_cast<int>((GetNodeLevel(node) + (showRoot ? 1 : 0)) * Indent());
}

int TViewTreePositions::NodeImageIndex(PViewNode node, TVTImageKind kind, TColumnIndex column, bool& ghosted,
                                       TImageList** list) {
  TImageList* images = kind == ikState ? StateImages : Images;
  int index = -1;
  ghosted = false;
  // DoGetImageIndex is asked when there is a list or OnGetImageIndexEx is set, and gets images to
  // fill; the index counts only if a list is set after the call.
  if (images != nullptr || OnGetImageIndexEx) index = DoGetImageIndex(node, kind, column, ghosted, images);
  if (images == nullptr) index = -1;
  if (list != nullptr) *list = images;
  return index;
}

TVTCellLayout TViewTreePositions::LayoutCell(PViewNode node, TColumnIndex column, const RECT& cell) {
  TVTCellLayout layout;
  layout.Cell = cell;
  layout.RightToLeft = ColumnReadsRightToLeft(column);
  layout.Alignment = ColumnAlignment(column);
  // A cell is laid out as the main column's when it is the main column, or when there are no
  // columns and the column is negative.
  const bool main = column == MainColumnOrNone() || (column < 0 && !Header().UseColumns());
  // Everything is laid out from the reading edge; X measures from that edge.
  int x = 0;
  if (main) {
    layout.IndentWidth = IndentOf(node);
    // An expand button needs toShowButtons and children, is left out when all children are hidden
    // under toAutoHideButtons, and needs one full indent step to sit in, so a top-level node
    // without toShowRoot gets none.
    if ((TreeOptions().PaintOptions() & toShowButtons) != 0 && node->Has(vsHasChildren) &&
        !(node->Has(vsAllChildrenHidden) && (TreeOptions().AutoOptions() & toAutoHideButtons) != 0) &&
        layout.IndentWidth >= static_cast<int>(Indent())) {
      // The button is centred in the last indent step. Example: Indent 18 and IndentWidth 36 give
      // 18 + lround(4.5) = 23.
      layout.ButtonLeft = layout.IndentWidth - static_cast<int>(Indent()) +
                          static_cast<int>(std::lround((static_cast<int>(Indent()) - ButtonSize) / 2.0));
    }
    x = layout.IndentWidth + Margin();
    if (ShowsCheckBox(node)) {
      layout.CheckLeft = x;
      x += CheckImageSize + 2;
    }
  } else {
    x = Margin();
  }
  bool ghosted = false;
  TImageList* images = nullptr;
  // State image, then normal image (the selected kind for a selected node), each followed by a 2
  // pixel gap; both are placed in any column that answers an index.
  if (NodeImageIndex(node, ikState, column, ghosted, &images) >= 0) {
    layout.StateLeft = x;
    layout.StateSize = SIZE{images->Width(), images->Height()};
    x += images->Width() + 2;
  }
  if (NodeImageIndex(node, node->Has(vsSelected) ? ikSelected : ikNormal, column, ghosted, &images) >= 0) {
    layout.ImageLeft = x;
    layout.ImageSize = SIZE{images->Width(), images->Height()};
    x += images->Width() + 2;
  }
  const int width = cell.right - cell.left;
  // The lefts so far are measured from the reading edge; right to left they are mirrored into
  // offsets from the cell's left. Example: width 200 and ButtonLeft 23 give 200 - 23 - 9 = 168.
  // Absent parts keep -1.
  auto mirror = [&](int& left, int size) {
    if (layout.RightToLeft && left >= 0) left = width - left - size;
  };
  mirror(layout.ButtonLeft, ButtonSize);
  mirror(layout.CheckLeft, CheckImageSize);
  mirror(layout.StateLeft, layout.StateSize.cx);
  mirror(layout.ImageLeft, layout.ImageSize.cx);
  // Content is in the given rectangle's coordinates and loses x pixels at the reading edge, never
  // going past the other edge.
  layout.Content = cell;
  if (layout.RightToLeft) {
    layout.Content.right = std::max<LONG>(cell.right - x, cell.left);
  } else {
    layout.Content.left = std::min<LONG>(cell.left + x, cell.right);
  }
  return layout;
}

THitPositions TViewTreePositions::HitPositionsInCell(PViewNode node, TColumnIndex column, int x,
                                                     int cellWidth) {
  // The cell is laid out at 0 to cellWidth, so the lefts compare straight with x.
  const TVTCellLayout layout =
      LayoutCell(node, column, RECT{0, 0, cellWidth, static_cast<LONG>(node->NodeHeight)});
  auto within = [x](int left, int size) { return left >= 0 && x >= left && x < left + size; };
  // Parts are tested in order: button, check box, state icon, normal icon, indentation, then the
  // label.
  if (within(layout.ButtonLeft, ButtonSize)) return hiOnItemButton;
  if (within(layout.CheckLeft, CheckImageSize)) return hiOnItemCheckbox;
  if (within(layout.StateLeft, layout.StateSize.cx)) return hiOnStateIcon;
  if (within(layout.ImageLeft, layout.ImageSize.cx)) return hiOnNormalIcon;
  // Right to left the indentation is the area right of cellWidth - IndentWidth.
  const int indentEdge = layout.RightToLeft ? cellWidth - layout.IndentWidth : layout.IndentWidth;
  if (layout.IndentWidth > 0 && (layout.RightToLeft ? x >= indentEdge : x < indentEdge))
    return hiOnItemIndent;
  // The label: the content's width placed by the cell's alignment.
  const int contentWidth = layout.Content.right - layout.Content.left;
  const int textWidth = std::min(DoGetNodeWidth(node, column, nullptr), contentWidth);
  TAlignment alignment = layout.Alignment;
  // Right to left, left and right justification swap; centring stays.
  if (layout.RightToLeft && alignment != taCenter)
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  int labelLeft = layout.Content.left;
  // Example: content 0 to 150 and a 60 wide text right-justified lie at 90 to 150; x 80 gives
  // hiOnItemLeft.
  if (alignment == taRightJustify) labelLeft = layout.Content.right - textWidth;
  if (alignment == taCenter) labelLeft = layout.Content.left + (contentWidth - textWidth) / 2;
  if (x >= labelLeft && x < labelLeft + textWidth) return hiOnItemLabel;
  return x < labelLeft ? hiOnItemLeft : hiOnItemRight;
}

void TViewTreePositions::GetHitTestInfoAt(int x, int y, bool relative, THitInfo& hitInfo) {
  hitInfo = THitInfo{};
  const RECT client = TreeClientRect();
  // The outside tests use the coordinates as given, before the relative shift, and any of them
  // ends the test with only those flags.
  if (x < 0) hitInfo.HitPositions |= hiToLeft;
  if (x > std::max<int>(client.right, rangeX_)) hitInfo.HitPositions |= hiToRight;
  if (y < 0) hitInfo.HitPositions |= hiAbove;
  if (y > std::max<int>(client.bottom, VerticalRange())) hitInfo.HitPositions |= hiBelow;
  if (relative) {
    // Fixed columns do not scroll, so X is shifted only right of them.
    if (x > Header().Columns().FixedColumnsTotalWidth()) x += effectiveOffsetX_;
    y -= offsetY_;
  }
  if (hitInfo.HitPositions != 0) return;
  int top = 0;
  // x and y are content coordinates now, hence relative false.
  PViewNode node = GetNodeAt(x, y, false, top);
  if (node == nullptr) {
    hitInfo.HitPositions = hiNowhere;
    return;
  }
  EnsureInitialized(node);
  hitInfo.HitNode = node;
  int left = 0, right = std::max<int>(client.right, rangeX_);
  TColumnIndex column = NoColumn;
  if (Header().UseColumns()) {
    TViewTreeColumns& columns = Header().Columns();
    // In content coordinates: the stored edges.
    column = columns.ColumnAtX(POINT{x, 0}, false, left, right);
    // With toAutoSpanColumns a hit on an empty cell widens left over empty cells to the first
    // previous one with content (or the first visible column), then the right edge grows over the
    // empty cells that follow, so the spanned cell is what is tested.
    if (column >= 0 && (TreeOptions().AutoOptions() & toAutoSpanColumns) != 0) {
      while (column >= 0 && DoGetCellIsEmpty(node, column)) {
        const TColumnIndex previous = columns.PreviousVisibleColumn(column);
        if (previous < 0) break;
        left -= columns[previous].Width();
        column = previous;
      }
      for (TColumnIndex next = columns.NextVisibleColumn(column); next >= 0 && DoGetCellIsEmpty(node, next);
           next = columns.NextVisibleColumn(next)) {
        right += columns[next].Width();
      }
    }
    // A point past every column hits nothing.
    if (column < 0) {
      hitInfo.HitColumn = InvalidColumn;
      hitInfo.HitPositions = hiNowhere;
      return;
    }
  }
  hitInfo.HitColumn = column;
  // x - left makes X relative to the (spanned) cell's left edge.
  hitInfo.HitPositions = hiOnItem | HitPositionsInCell(node, column, x - left, right - left);
}

RECT TViewTreePositions::GetDisplayRect(PViewNode node, TColumnIndex column, bool textOnly, bool unclipped) {
  if (node == nullptr || node == root_) return RECT{};
  EnsureInitialized(node);
  // A node that is hidden, or under a hidden or collapsed ancestor, gets an empty rectangle; the
  // node's own expansion does not matter.
  for (PViewNode p = node; p != root_; p = p->Parent) {
    if (!p->Has(vsVisible) || (p != node && !p->Has(vsExpanded))) return RECT{};
  }
  std::uint32_t top = 0;
  // The walk starts from the node the position cache gives, with its top, or else from the first
  // visible node, and adds row heights up to the node.
  PViewNode walk = FindInPositionCache(node, top);
  if (walk == nullptr) walk = GetFirstVisibleNoInit();
  for (; walk != nullptr && walk != node; walk = GetNextVisibleNoInit(walk)) top += walk->NodeHeight;
  const RECT client = TreeClientRect();
  // The row spans the wider of client and content.
  RECT r{0, static_cast<LONG>(top), std::max<LONG>(client.right, rangeX_),
         static_cast<LONG>(top + node->NodeHeight)};
  if (column < 0 || !Header().Columns().IsValidColumn(column)) {
    // No column: the row moves by both offsets into client coordinates.
    r = Moved(r, -effectiveOffsetX_, offsetY_);
  } else {
    int left = 0, right = 0;
    // With a column the cell takes ColumnBounds as returned, one pixel short on the right, and
    // only the vertical offset is applied.
    Header().Columns().ColumnBounds(column, left, right);
    r.left = left;
    r.right = right - 1;
    r = Moved(r, 0, offsetY_);
  }
  if (!textOnly) return r;
  // A negative column is laid out as the main column's, or as NoColumn without columns.
  const TVTCellLayout layout = LayoutCell(node, column < 0 ? MainColumnOrNone() : column, r);
  RECT content = layout.Content;
  const int textWidth = DoGetNodeWidth(node, column, nullptr);
  TAlignment alignment = layout.Alignment;
  const int room = content.right - content.left;
  if (!unclipped) {
    // Clipped text that fills the content gets the whole content rectangle.
    if (room <= textWidth) return content;
  } else {
    if (room >= textWidth) {
      // Unclipped and roomy: the same rules as clipped.
    } else {
      // Unclipped text wider than the content is placed from the reading edge and runs past the
      // far edge. Example: content 100 to 160 and a 100 wide text left to right give 100 to 200.
      alignment = layout.RightToLeft ? taRightJustify : taLeftJustify;
    }
  }
  switch (alignment) {
    case taLeftJustify:
      content.right = content.left + textWidth;
      break;
    case taRightJustify:
      content.left = content.right - textWidth;
      break;
    case taCenter:
      content.left = (content.left + content.right - textWidth) / 2;
      content.right = content.left + textWidth;
      break;
  }
  return content;
}

int TViewTreePositions::GetMaxColumnWidth(TColumnIndex column) {
  const bool grid = (TreeOptions().PaintOptions() & toShowVertGridLines) != 0;
  PViewNode node = GetFirstVisible();
  if (node == nullptr) return grid ? 1 : 0;
  const bool main = column == MainColumnOrNone();
  int widest = 0;
  // Each visible node is laid out in a 1 << 20 wide cell, so nothing is clipped. The main column
  // counts from the cell's edge, indent included; other columns leave out their leading margin but
  // keep their images.
  for (; node != nullptr; node = GetNextVisible(node)) {
    const TVTCellLayout layout =
        LayoutCell(node, column, RECT{0, 0, 1 << 20, static_cast<LONG>(node->NodeHeight)});
    const int start = main ? layout.Content.left : layout.Content.left - Margin();
    widest = std::max(widest, start + DoGetNodeWidth(node, column, nullptr));
  }
  // One pixel more for a vertical grid line; an empty tree gives 0, or 1 with grid lines.
  return widest + (grid ? 1 : 0);
}

// The base gives every node a width of 0.
int TViewTreePositions::DoGetNodeWidth(PViewNode, TColumnIndex, TCanvas*) { return 0; }

// --- invalidation ---

RECT TViewTreePositions::InvalidateNodeRect(PViewNode node) {
  // Nothing is invalidated during an update block or without a window; a node with no display
  // rectangle gives an empty one, which is skipped.
  if (node == nullptr || updateCount_ > 0 || !HandleAllocated()) return RECT{};
  RECT r = GetDisplayRect(node, NoColumn, false);
  if (r.bottom > r.top) InvalidateRect(Handle(), &r, FALSE);
  return r;
}

void TViewTreePositions::InvalidateToBottom(PViewNode node) {
  if (updateCount_ > 0 || !HandleAllocated()) return;
  if (node == nullptr || node == root_) {
    InvalidateTree();
    return;
  }
  // An uninitialized node, or one not fully visible, invalidates nothing.
  if (!node->Has(vsInitialized) || !FullyVisible(node)) return;
  RECT r = GetDisplayRect(node, NoColumn, false);
  const RECT client = TreeClientRect();
  if (r.top >= client.bottom) return;
  // From the node's row down to the client bottom; a row starting below the window gives nothing.
  r.bottom = client.bottom;
  InvalidateRect(Handle(), &r, FALSE);
}

void TViewTreePositions::InvalidateColumn(TColumnIndex column) {
  if (updateCount_ > 0 || !HandleAllocated() || !Header().Columns().IsValidColumn(column)) return;
  RECT r = TreeClientRect();
  int left = 0, right = 0;
  Header().Columns().ColumnBounds(column, left, right);
  r.left = left;
  r.right = right;
  InvalidateRect(Handle(), &r, FALSE);
}

void TViewTreePositions::RepaintNode(PViewNode node) {
  if (node == nullptr || node == root_ || !HandleAllocated()) return;
  RECT r = GetDisplayRect(node, NoColumn, false);
  // RDW_UPDATENOW paints the row before the call returns, where the invalidation helpers only mark
  // it.
  RedrawWindow(Handle(), &r, 0, RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
}

bool TViewTreePositions::ScrollIntoView(PViewNode node, bool center, bool horizontally) {
  if (node == nullptr || node == root_) return false;
  // Collapsed ancestors are expanded first, so the node has a display rectangle to scroll to.
  for (PViewNode p = node->Parent; p != root_; p = p->Parent) {
    if (!p->Has(vsExpanded)) ToggleNode(p);
  }
  const bool columns = Header().UseColumns();
  // The text-only rectangle is used unless toGridExtensions asks for the whole cell.
  RECT r = GetDisplayRect(node, columns ? focusedColumn_ : NoColumn,
                          (TreeOptions().MiscOptions() & toGridExtensions) == 0);
  const RECT client = TreeClientRect();
  bool scrolled = false;
  if (r.top < 0) {
    // A row above the window moves down so its top meets the window top, or the middle with
    // center. Example: offsetY_ -500 and r.top -40 give -460.
    SetOffsetY(offsetY_ - r.top + (center ? client.bottom / 2 : 0));
    scrolled = true;
  } else if (r.bottom > client.bottom || center) {
    // A row below the bottom, or any row with center, moves so its bottom meets the client bottom
    // or the middle. Example: offsetY_ -500, r.bottom 450 and client bottom 400 give -550.
    int y = offsetY_ - r.bottom + (center ? client.bottom / 2 : client.bottom);
    const TScrollStyle bars = ScrollBarOptions().ScrollBars();
    const bool horizontalBarShown = (bars == ssHorizontal || bars == ssBoth) &&
                                    (ScrollBarOptions().AlwaysVisible() || rangeX_ > client.right);
    // Without columns, when content is wider than the client yet the horizontal bar is not counted
    // as shown, the bar's height is scrolled too.
    if (!columns && !horizontalBarShown && rangeX_ > client.right) y -= GetSystemMetrics(SM_CYHSCROLL);
    SetOffsetY(y);
    scrolled = true;
  }
  if (horizontally) {
    const int fixed = Header().Columns().FixedColumnsTotalWidth();
    int effective = effectiveOffsetX_;
    if (fixed > 0) {
      // With fixed columns the cell's left is brought to their right edge unless it is already
      // within a pixel of it.
      if (std::abs(r.left - fixed) > 1) effective = effectiveOffsetX_ + r.left - fixed;
    } else if (r.right > client.right || r.left < 0) {
      // Otherwise a cell spilling over either side is centred in the client. Example: effective 0,
      // cell 350 to 550 and client 400 give 450 - 200 = 250.
      effective = effectiveOffsetX_ + (r.left + r.right) / 2 - client.right / 2;
    }
    if (effective != effectiveOffsetX_) {
      // The effective offset turns back into offsetX_ by the inverse formula used for the
      // horizontal bar.
      SetOffsetX(UseRightToLeftReading() ? client.right - rangeX_ + effective : -effective);
      scrolled = true;
    }
  }
  return scrolled;
}
