/*
 * Implements the tree's column header: property setters that repaint, re-sort or resize, mouse
 * handling in the window's non-client area, saving and loading to a stream, and painting into an
 * off-screen bitmap. HandleHeaderMessage is the entry point for window messages. A left press over
 * a column border sets hstWidthTrackPending; a press over a draggable cell sets hstDragPending.
 * TrackHeaderMouse turns either pending state into the active one on a later WM_MOUSEMOVE, and
 * ButtonUp and EndTracking clear them all. The header and its TViewTreeColumns share the column
 * indexes DownIndex, HoverIndex, TrackIndex, DragIndex and DropTarget, which PaintHeader reads to
 * draw pressed, hot and drop-marked cells.
 */
#include "controls/vtree/vt_header.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "controls/vtree/vt_globals.h"
#include "controls/vtree/vt_hint.h"
#include "controls/vtree/vt_object.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/forms.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/frame_drawing.h"
#include "platform/gdi/window_picture.h"
#include "platform/kernel/mul_div.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/metrics.h"

namespace {

// Half-open test: the right and bottom edges are outside, so for r {0,0,10,10} the point (10,5) is
// not inside while (9,5) is.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Does nothing when there is no Application object, so callers need no check of their own.
void CancelApplicationHint() {
  if (Application != nullptr) Application->CancelHint();
}

// The header stream's fields before they are applied, so that a damaged stream
// changes nothing it has not fully read.
struct HeaderRecord {
  // All fields are read from the stream first and copied into the header only after the height
  // check passes.
  std::int32_t autoSizeIndex, background, height, options, style, fontColor, fontHeight;
  std::string fontName;
  std::int32_t fontPitch, fontStyle;
  // These defaults stand for streams of version -1 and 0, which do not carry the main column, sort
  // column and sort direction.
  std::int32_t mainColumn = 0, sortColumn = NoColumn, sortDirection = sdAscending;
};

// Upper bound on a font name length read from a stream; it is checked before resize, so a corrupt
// length cannot cause a large allocation.
constexpr std::int32_t kLongestFontName = 255;

}  // namespace

// The drop marks, sort glyphs and hot bar are pictures the program carries, loaded
// with the check image sets.
TImageList& UtilityImages() { return CheckImageSet(cisUtilities); }

// Every cursor except crHeaderSplit comes from the screen's cursor list.
HCURSOR HeaderCursorHandle(TCursor cursor) {
  // The split cursor is the system's: it shows the same two-way arrow.
  return cursor == crHeaderSplit ? LoadCursorW(0, IDC_SIZEWE) : Screen().Cursors(cursor);
}

// The drag image of a moved column is drawn part-transparent and darkened by a negative pre-blend
// bias, and it does not fade.
TVTHeader::TVTHeader(TViewTreeObject& owner)
    : owner_(owner),
      columns_(std::make_unique<TViewTreeColumns>(*this)),
      dragImage_(std::make_unique<TVTDragImage>()) {
  // Transparency 140 of the 0..255 range leaves the columns under the dragged cell visible.
  dragImage_->SetTransparency(140);
  dragImage_->SetPreBlendBias(-50);
  dragImage_->SetPostBlendBias(0);
  dragImage_->SetFade(false);
}

// Clears the columns in the destructor body, while the header they refer to is still fully alive.
TVTHeader::~TVTHeader() { columns_->Clear(); }

// hstLoading is set while the columns are cleared. states_ = 0 then drops every flag, including
// any tracking or drag state. Used when a stream load fails.
void TVTHeader::ResetToDefaults() {
  states_ = hstLoading;
  columns_->Clear();
  states_ = 0;
  options_ = DefaultHeaderOptions;
  height_ = 17;
  const TFont defaults;
  font_.Assign(&defaults);
  fontPitch_ = 0;
  style_ = hsThickButtons;
  background_ = clBtnFace;
  autoSizeIndex_ = 0;
  mainColumn_ = 0;
  sortColumn_ = NoColumn;
  sortDirection_ = sdAscending;
}

// Sorts only with toAutoSort and no open update (UpdateCount zero), so a batch of changes inside
// an update does not re-sort each time.
void TVTHeader::SortWhenAutomatic() {
  if ((owner_.TreeOptions().AutoOptions() & toAutoSort) != 0 && owner_.UpdateCount() == 0) {
    owner_.SortTree(sortColumn_, sortDirection_, true);
  }
}

// While the tree loads, the value is kept unchecked because the column count may not be final yet.
// Otherwise it is clamped, e.g. 7 with three columns becomes 2. Both the old and the new sort cell
// are repainted.
void TVTHeader::SetSortColumn(TColumnIndex value) {
  if (owner_.IsLoading()) {
    sortColumn_ = value;
    return;
  }
  // The range is NoColumn to ColumnCount() - 1, so any value below NoColumn also means "no sort
  // column".
  value = std::min(std::max(value, NoColumn), ColumnCount() - 1);
  if (sortColumn_ == value) return;
  if (sortColumn_ >= 0) InvalidateHeader(sortColumn_);
  sortColumn_ = value;
  if (sortColumn_ >= 0) InvalidateHeader(sortColumn_);
  SortWhenAutomatic();
}

void TVTHeader::SetSortDirection(TSortDirection value) {
  if (sortDirection_ == value) return;
  sortDirection_ = value;
  InvalidateHeader();
  SortWhenAutomatic();
}

// Outside loading the value is clamped to 0..Count-1. The max with 0 keeps the clamp range valid
// when there are no columns, which gives 0. Without toExtendedFocus the tree's focused column
// follows the main column.
void TVTHeader::SetMainColumn(TColumnIndex value) {
  if (owner_.IsLoading()) {
    mainColumn_ = value;
    return;
  }
  value = std::clamp(value, 0, std::max(ColumnCount() - 1, 0));
  if (value == mainColumn_) return;
  mainColumn_ = value;
  owner_.MainColumnChanged();
  if ((owner_.TreeOptions().SelectionOptions() & toExtendedFocus) == 0) owner_.focusedColumn_ = MainColumn();
  owner_.InvalidateTree();
}

// Scales the font size by m/d with rounding through MulDiv, e.g. size 8 with m=120, d=96 becomes
// 10.
void TVTHeader::ScaleHeader(int m, int d) { font_.SetSize(MulDiv(font_.Size(), m, d)); }

// Over a resizable border this is the split cursor, otherwise the tree's cursor. The owner can
// still replace it in DoGetHeaderCursor.
HCURSOR TVTHeader::CursorAt(POINT p) {
  HCURSOR cursor = HeaderCursorHandle(FindSplitter(p) ? crHeaderSplit : owner_.Cursor);
  owner_.DoGetHeaderCursor(cursor);
  return cursor;
}

// Stored even when out of range. The auto-size column is resized at once only when hoAutoResize is
// on.
void TVTHeader::SetAutoSizeIndex(TColumnIndex value) {
  autoSizeIndex_ = value;
  if ((options_ & hoAutoResize) != 0) columns_->ResizeAutoSizeColumn(false);
}

void TVTHeader::SetBackground(TColor value) {
  background_ = value;
  InvalidateHeader();
}

void TVTHeader::SetFont(const TFont& value) {
  font_.Assign(&value);
  parentFont_ = false;
  InvalidateHeader();
}

// Only copies the owner's font when turned on. Turning it off keeps the current font, and nothing
// is repainted here.
void TVTHeader::SetParentFont(bool value) {
  parentFont_ = value;
  if (value) font_.Assign(&owner_.Font());
}

// The header lives in the non-client area, so a new height needs the window frame recomputed, not
// just a repaint. This is skipped while loading.
void TVTHeader::SetHeight(std::uint32_t value) {
  height_ = value;
  if (!owner_.IsLoading()) RefreshHeaderFrame();
}

void TVTHeader::SetImages(TImageList* value) {
  images_ = value;
  if (!owner_.IsLoading()) InvalidateHeader();
}

void TVTHeader::SetStyle(TVTHeaderStyle value) {
  style_ = value;
  if (!owner_.IsLoading()) InvalidateHeader();
}

// changed holds the bits that flipped. Toggling hoAutoResize resizes the auto-size column, updates
// the scroll bar and, when it was switched on, repaints the tree. A change of hoVisible changes
// the non-client area, so the frame is recomputed.
void TVTHeader::SetOptions(TVTHeaderOptions value) {
  const TVTHeaderOptions old = options_;
  options_ = value;
  const TVTHeaderOptions changed = old ^ value;
  if ((changed & hoAutoResize) != 0 && ColumnCount() > 0) {
    columns_->ResizeAutoSizeColumn(false);
    if (owner_.HandleAllocated()) {
      owner_.UpdateHorizontalScrollBar(false);
      if ((value & hoAutoResize) != 0) owner_.InvalidateTree();
    }
  }
  // While loading, or before the window exists, only the stored options and the auto-size work
  // above take effect.
  if (owner_.IsLoading() || !owner_.HandleAllocated()) return;
  if ((changed & hoVisible) != 0) RefreshHeaderFrame();
  InvalidateHeader();
  owner_.InvalidateTree();
}

// Order matters: the columns are set before the main and sort columns so that their clamps see the
// new column count. SetParentFont comes after SetFont, because SetFont clears parentFont_; with
// parent font on, the owner's font then replaces the copied one.
void TVTHeader::Assign(const TPersistent* source) {
  auto* other = dynamic_cast<const TVTHeader*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  SetAutoSizeIndex(other->autoSizeIndex_);
  SetBackground(other->background_);
  SetColumns(*other->columns_);
  SetFont(other->font_);
  fontPitch_ = other->fontPitch_;
  SetHeight(other->height_);
  SetImages(other->images_);
  SetMainColumn(other->MainColumn());
  SetOptions(other->options_);
  SetParentFont(other->parentFont_);
  PopupMenu = other->PopupMenu;
  SetSortColumn(other->sortColumn_);
  SetSortDirection(other->sortDirection_);
  SetStyle(other->style_);
}

// SWP_FRAMECHANGED makes the system recompute the non-client area; the other flags keep the
// position, size and Z order unchanged.
void TVTHeader::RefreshHeaderFrame() {
  if (!owner_.HandleAllocated()) return;
  owner_.UpdateHeaderRect();
  SetWindowPos(owner_.Handle(), 0, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                   SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
}

// Header coordinates map to negative client y. With the header rect at left 2, top 2 and a height
// of 17, the point (2,2) becomes (0,-17).
RECT TVTHeader::WindowToClient(const RECT& r) const {
  // The client area starts right below the header, at the header's left edge.
  const RECT header = owner_.HeaderRect();
  return Moved(r, -header.left, -(header.top + static_cast<int>(height_)));
}

// p is in client coordinates, so a hit inside the header has a negative y, as WindowToClient
// yields.
bool TVTHeader::PointInHeader(POINT p) const {
  return (options_ & hoVisible) != 0 && Inside(WindowToClient(owner_.HeaderRect()), p);
}

// A negative column repaints the whole header; a non-negative but invalid index repaints nothing.
// A non-fixed cell is shifted by the horizontal scroll offset. With expandToBorder the area runs
// to the header's far edge, the left one in right-to-left reading. RDW_FRAME is needed because the
// header is non-client.
void TVTHeader::InvalidateHeader(TColumnIndex column, bool expandToBorder) {
  if ((options_ & hoVisible) == 0 || !owner_.HandleAllocated()) return;
  RECT r = owner_.HeaderRect();
  if (columns_->IsValidColumn(column)) {
    const TViewTreeColumn& c = columns_->Items(column);
    r = c.HeaderCellRect();
    if (!c.Has(coFixed)) r = Moved(r, -owner_.EffectiveOffsetX(), 0);
    if (expandToBorder) {
      if (owner_.UseRightToLeftReading()) {
        r.left = owner_.HeaderRect().left;
      } else {
        r.right = owner_.HeaderRect().right;
      }
    }
  } else if (column >= 0) {
    return;
  }
  r = WindowToClient(r);
  RedrawWindow(
      owner_.Handle(), &r, 0,
      RDW_FRAME | RDW_INVALIDATE | RDW_VALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_NOCHILDREN);
}

// Walks the columns in display order and skips hidden or non-resizable ones. Each width is the
// widest content the tree reports for that column.
void TVTHeader::FitColumnsToText(bool animated) {
  for (TColumnIndex index : columns_->PositionToIndex()) {
    TViewTreeColumn& column = columns_->Items(index);
    if (!column.Has(coVisible) || !column.Has(coResizable)) continue;
    const int width = owner_.GetMaxColumnWidth(index);
    if (animated) {
      columns_->ResizeAnimated(index, width);
    } else {
      column.SetWidth(width);
    }
  }
}

// Goes from the last displayed column to the first, so each column restores its previous width in
// reverse display order.
void TVTHeader::RestoreColumnWidths() {
  const auto& positions = columns_->PositionToIndex();
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    TViewTreeColumn& column = columns_->Items(*it);
    if (column.Has(coVisible) && column.Has(coResizable)) column.RestorePreviousWidth();
  }
}

// With no columns the second test sets the main column to -1, even after the first test raised it
// to 0.
void TVTHeader::FixMainColumn() {
  if (mainColumn_ < 0) mainColumn_ = 0;
  if (mainColumn_ > ColumnCount() - 1) mainColumn_ = ColumnCount() - 1;
}

// Spreads a change of header width over the visible auto-spring columns. SpringRest keeps each
// column's fractional pixels for later calls. With a growth of 10 and three springs, each share is
// 3.33, and each column grows 3 and keeps about 0.33, 0.67 and 1.0. The first call (LastWidth 0)
// only records the width.
void TVTHeader::ShareSpringWidth() {
  const int width = owner_.HeaderRect().right - owner_.HeaderRect().left;
  const int delta = width - LastWidth;
  if ((options_ & hoAutoSpring) != 0 && LastWidth != 0 && delta != 0) {
    int springs = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
      if (columns_->Items(i).Has(coVisible) && columns_->Items(i).Has(coAutoSpring)) ++springs;
    }
    if (springs > 0) {
      const float share = static_cast<float>(std::abs(delta)) / static_cast<float>(springs);
      float remaining = static_cast<float>(std::abs(delta));
      for (int i = 0; i < ColumnCount() && remaining >= 0; ++i) {
        TViewTreeColumn& column = columns_->Items(i);
        if (!column.Has(coVisible) || !column.Has(coAutoSpring)) continue;
        const float rest = column.SpringRest + share;
        const int whole = static_cast<int>(rest);
        // A shrinking header (negative delta) narrows the columns by the same whole pixels that
        // growth would add.
        if (whole >= 1) column.SetWidth(column.Width() + (delta < 0 ? -whole : whole));
        column.SpringRest = rest - static_cast<float>(whole);
        remaining -= share;
      }
    }
  }
  LastWidth = width;
}

// Finds the column whose right border (left border in right-to-left reading) lies near p.x. A hit
// stores that column in TrackIndex and the column's opposite edge in trackStart_. Example: RangeX
// 300, no scroll, last column 100 wide: the border at 300 is hit for p.x 298..304, and trackStart_
// becomes 200.
bool TVTHeader::FindSplitter(POINT p) {
  // Cleared first, so a miss always leaves no column tracked.
  columns_->TrackIndex = NoColumn;
  if (ColumnCount() == 0) return false;
  const auto& positions = columns_->PositionToIndex();
  if (!owner_.UseRightToLeftReading()) {
    int x = owner_.RangeX() - owner_.EffectiveOffsetX();
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      TViewTreeColumn& column = columns_->Items(*it);
      if (!column.Has(coVisible)) continue;
      // The hit zone is asymmetric: 2 pixels inside the column and 4 beyond its border.
      if (x - 3 < p.x && p.x < x + 5) {
        // A fixed-width column at the hit border ends the search; no neighbouring border is tried.
        if (!column.Has(coResizable)) return false;
        columns_->TrackIndex = *it;
        trackStart_ = x - column.Width();
        return true;
      }
      x -= column.Width();
    }
    return false;
  }
  int x = -owner_.EffectiveOffsetX();
  const int clientWidth = owner_.TreeClientRect().right;
  // In right-to-left reading the columns are right-aligned, so any client width beyond the
  // columns' range shifts the start to the right.
  if (clientWidth > owner_.RangeX()) x += clientWidth - owner_.RangeX();
  for (TColumnIndex index : positions) {
    TViewTreeColumn& column = columns_->Items(index);
    if (!column.Has(coVisible)) continue;
    if (x - 5 < p.x && p.x < x + 3) {
      if (!column.Has(coResizable)) return false;
      columns_->TrackIndex = index;
      trackStart_ = x + column.Width();
      return true;
    }
    x += column.Width();
  }
  return false;
}

// Non-client mouse messages carry screen coordinates and are mapped to client ones here. Client
// messages such as WM_MOUSEMOVE already arrive in client coordinates.
POINT TVTHeader::MessagePoint(const TMessage& message) const {
  POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
  const bool nonClient = (message.Msg >= WM_NCMOUSEMOVE && message.Msg <= WM_NCMBUTTONDBLCLK);
  if (nonClient && owner_.HandleAllocated()) ScreenToClient(owner_.Handle(), &p);
  return p;
}

// Repaints the pressed cell so that it draws raised again, then clears every tracking and drag
// flag while leaving hstLoading as it is.
void TVTHeader::EndTracking() {
  columns_->InvalidateCell(columns_->DownIndex);
  columns_->TrackIndex = NoColumn;
  columns_->DownIndex = NoColumn;
  states_ &=
      static_cast<THeaderStates>(~(hstDragging | hstDragPending | hstWidthTracking | hstWidthTrackPending));
}

// Returns true when the header was tracking. That covers pending states too, so a plain click on a
// draggable cell also releases the capture. A non-client release always clicks the cell under it;
// a client release (under capture) clicks only when a cell was pressed. The y passed on is
// header-relative: p.y + height.
bool TVTHeader::ButtonUp(TMessage& message, bool nonClient) {
  CancelApplicationHint();
  const POINT p = MessagePoint(message);
  const bool tracking = (states_ & ~hstLoading) != 0;
  if (tracking) {
    ReleaseCapture();
    if ((states_ & hstDragging) != 0) {
      POINT screen = p;
      ClientToScreen(owner_.Handle(), &screen);
      // A drag is finished at the release point in screen coordinates, which FinishColumnDrag
      // compares with the window rectangle.
      FinishColumnDrag(screen);
    }
  }
  if (nonClient) {
    columns_->HandleHeaderClick(p, TMouseButton::mbLeft, false, false);
    owner_.DoHeaderMouseUp(TMouseButton::mbLeft, KeyboardShiftState(), p.x, p.y + static_cast<int>(height_));
  } else {
    if (columns_->DownIndex >= 0) columns_->HandleHeaderClick(p, TMouseButton::mbLeft, false, false);
    if (tracking)
      owner_.DoHeaderMouseUp(TMouseButton::mbLeft, KeyboardShiftState(), p.x,
                             p.y + static_cast<int>(height_));
  }
  const bool consumed = tracking;
  EndTracking();
  return consumed;
}

// Drives the pending and active states while the mouse is captured; the first move after a border
// press only switches to hstWidthTracking. The width is measured from trackStart_, e.g.
// trackStart_ 200 and p.x 260 give 60 (mirrored in right-to-left reading).
bool TVTHeader::TrackHeaderMouse(POINT p) {
  if ((states_ & hstWidthTrackPending) != 0) {
    owner_.StopTimer(HeaderTimer);
    states_ = static_cast<THeaderStates>((states_ & ~hstWidthTrackPending) | hstWidthTracking);
    return true;
  }
  if ((states_ & hstWidthTracking) != 0) {
    const int width = owner_.UseRightToLeftReading() ? trackStart_ - p.x : p.x - trackStart_;
    if (columns_->IsValidColumn(columns_->TrackIndex)) columns_->Items(columns_->TrackIndex).SetWidth(width);
    return true;
  }
  if ((states_ & hstDragPending) != 0 && (options_ & hoDrag) != 0) {
    // The owner can refuse the drag in DoHeaderDragging; the pending state then stays.
    if (!owner_.DoHeaderDragging(columns_->DownIndex)) return false;
    POINT screen = p;
    ClientToScreen(owner_.Handle(), &screen);
    // The drag starts only once the cursor has moved beyond the system's drag distance from the
    // press point, both values being in screen coordinates.
    if (std::abs(screen.x - DragStart.x) <= GetSystemMetrics(SM_CXDRAG) &&
        std::abs(screen.y - DragStart.y) <= GetSystemMetrics(SM_CYDRAG)) {
      return false;
    }
    owner_.StopTimer(HeaderTimer);
    columns_->InvalidateCell(columns_->DownIndex);
    columns_->DownIndex = NoColumn;
    columns_->HoverIndex = NoColumn;
    StartColumnDrag();
    states_ = static_cast<THeaderStates>((states_ & ~hstDragPending) | hstDragging);
    return true;
  }
  if ((states_ & hstDragging) != 0) {
    POINT screen = p;
    ClientToScreen(owner_.Handle(), &screen);
    DragColumnTo(screen);
    return true;
  }
  return false;
}

// DragStart is in screen coordinates. Adding the height turns the client y into header-relative y.
// The dragged cell's bounds come back in left and right; with no column there, no drag image is
// made.
void TVTHeader::StartColumnDrag() {
  columns_->DropTarget = NoColumn;
  POINT start = DragStart;
  ScreenToClient(owner_.Handle(), &start);
  int left = 0, right = 0;
  columns_->DragIndex =
      columns_->ColumnAtX(POINT{start.x, start.y + static_cast<LONG>(height_)}, true, left, right);
  if (columns_->DragIndex < 0) return;
  // The whole header once, at the scroll position it shows, and the dragged cell cut
  // out of it.
  const int width = std::max(columns_->TotalWidth(), right);
  TBitmap whole;
  whole.SetSize(std::max(width, 1), static_cast<int>(height_));
  columns_->PaintHeader(whole.Canvas().Handle(), RECT{0, 0, whole.Width(), whole.Height()},
                        -owner_.EffectiveOffsetX());
  TBitmap cell;
  cell.SetSize(right - left, static_cast<int>(height_));
  BitBlt(cell.Canvas().Handle(), 0, 0, right - left, static_cast<int>(height_), whole.Canvas().Handle(), left,
         0, SRCCOPY);
  // The cell's top-left in client coordinates is (left, -height), because the header lies above
  // the client area. The drag image starts there on screen.
  POINT place{left, -static_cast<LONG>(height_)};
  ClientToScreen(owner_.Handle(), &place);
  dragImage_->SetMoveRestriction((options_ & hoRestrictDrag) != 0 ? dmrHorizontalOnly : dmrNone);
  dragImage_->PrepareDrag(cell, place, DragStart);
}

// Moves the drag image and updates the drop target. before means the cursor is left of the target
// cell's middle: with the cell spanning 100..200, p.x 140 drops before it. Cells are repainted
// only when the target or side changes.
void TVTHeader::DragColumnTo(POINT screenPoint) {
  POINT p = screenPoint;
  ScreenToClient(owner_.Handle(), &p);
  p.y += static_cast<LONG>(height_);
  int left = 0, right = 0;
  const TColumnIndex column = columns_->ColumnAtX(p, true, left, right);
  // InvalidColumn leaves the previous target and side in place.
  bool repaint = column != InvalidColumn && column != columns_->DropTarget;
  if (column >= 0) {
    const bool before = (left + right) / 2 > p.x;
    repaint = repaint || before != columns_->DropBefore;
    columns_->DropBefore = before;
  }
  if (repaint) {
    columns_->InvalidateCell(columns_->DropTarget);
    columns_->DropTarget = column;
    columns_->InvalidateCell(column);
  }
  dragImage_->DragTo(screenPoint);
}

// Reorders only when both indexes are valid, differ, and the release is inside the tree window;
// otherwise the owner is told that the column was dragged out. The new position allows for the
// dragged column leaving its slot: from position 1 dropped before position 3 gives 2, after gives
// 3; from 4 dropped before 1 gives 1, after gives 2.
void TVTHeader::FinishColumnDrag(POINT screenPoint) {
  dragImage_->EndDrag();
  RECT window{};
  GetWindowRect(owner_.Handle(), &window);
  const TColumnIndex target = columns_->DropTarget, dragged = columns_->DragIndex;
  if (columns_->IsValidColumn(target) && columns_->IsValidColumn(dragged) && target != dragged &&
      Inside(window, screenPoint)) {
    TViewTreeColumn& column = columns_->Items(dragged);
    const TColumnPosition q = column.Position(), t = columns_->Items(target).Position();
    const TColumnPosition position = columns_->DropBefore ? (q >= t ? t : t - 1) : (q >= t ? t + 1 : t);
    column.SetPosition(position);
    // The owner gets the column's old position q, read before SetPosition changed it.
    owner_.DoHeaderDragged(dragged, q);
  } else {
    owner_.DoHeaderDraggedOut(dragged, screenPoint);
  }
  columns_->DropTarget = NoColumn;
  InvalidateHeader();
}

// Returns true when the header consumed the message. y turns client y into header-relative y for
// the owner's mouse events.
bool TVTHeader::HandleHeaderMessage(TMessage& message) {
  const POINT p = MessagePoint(message);
  const int y = p.y + static_cast<int>(height_);
  auto mouseDown = [&](TMouseButton button) {
    if (PointInHeader(p)) owner_.DoHeaderMouseDown(button, KeyboardShiftState(), p.x, y);
  };
  switch (message.Msg) {
    case WM_SIZE:
      // Skipped while the window is being created.
      if ((options_ & hoAutoResize) != 0 && !owner_.InState(tsWindowCreating)) {
        columns_->ResizeAutoSizeColumn(false);
        InvalidateHeader();
      }
      return false;
    case WM_NCLBUTTONDOWN: {
      // A header press stops the tree's scroll and edit timers and passes the scrolling and
      // edit-pending states to DoStateChange. DragStart keeps the press in screen coordinates.
      CancelApplicationHint();
      owner_.StopTimer(ScrollTimer);
      owner_.StopTimer(EditTimer);
      owner_.DoStateChange(0, tsScrolling | tsScrollPending | tsEditPending);
      DragStart = POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
      mouseDown(TMouseButton::mbLeft);
      // A border press wins over a drag. The capture routes the following moves to WM_MOUSEMOVE
      // and TrackHeaderMouse, and TrackIndex keeps the column that FindSplitter found.
      if (FindSplitter(p) && (options_ & hoColumnResize) != 0) {
        columns_->HoverIndex = NoColumn;
        states_ |= hstWidthTrackPending;
        SetCapture(owner_.Handle());
        return true;
      }
      const TColumnIndex down = columns_->UpdateDownColumn(p);
      if ((options_ & hoDrag) != 0 && columns_->IsValidColumn(down) &&
          columns_->Items(down).Has(coDraggable)) {
        states_ |= hstDragPending;
        SetCapture(owner_.Handle());
        return true;
      }
      return false;
    }
    case WM_NCLBUTTONUP:
      return ButtonUp(message, true);
    case WM_LBUTTONUP:
      return ButtonUp(message, false);
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK: {
      if (!PointInHeader(p)) return false;
      const TMouseButton button = message.Msg == WM_NCLBUTTONDBLCLK   ? TMouseButton::mbLeft
                                  : message.Msg == WM_NCRBUTTONDBLCLK ? TMouseButton::mbRight
                                                                      : TMouseButton::mbMiddle;
      const bool splitter = FindSplitter(p);
      // With hoDblClickResize a double click on a border resizes that column, animated, to its
      // content width but not below its minimum. TrackIndex is set by the FindSplitter call just
      // above.
      if ((options_ & hoDblClickResize) == 0 || !splitter) {
        columns_->HandleHeaderClick(p, button, true, true);
      } else {
        TViewTreeColumn& column = columns_->Items(columns_->TrackIndex);
        columns_->ResizeAnimated(columns_->TrackIndex,
                                 std::max(column.MinWidth(), owner_.GetMaxColumnWidth(columns_->TrackIndex)));
      }
      // ClickIndex is set by the column list's click handling.
      if (columns_->ClickIndex >= 0)
        owner_.DoHeaderDblClick(columns_->ClickIndex, button, KeyboardShiftState() | ssDouble, p.x, y);
      return false;
    }
    case WM_NCRBUTTONDOWN:
      mouseDown(TMouseButton::mbRight);
      return false;
    case WM_NCMBUTTONDOWN:
      mouseDown(TMouseButton::mbMiddle);
      return false;
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP: {
      const TMouseButton button =
          message.Msg == WM_NCRBUTTONUP ? TMouseButton::mbRight : TMouseButton::mbMiddle;
      // Only the right button cancels the hint and, with a popup menu assigned, opens it at the
      // screen point from the message.
      if (button == TMouseButton::mbRight) CancelApplicationHint();
      if (PointInHeader(p)) {
        columns_->HandleHeaderClick(p, button, false, true);
        owner_.DoHeaderMouseUp(button, KeyboardShiftState(), p.x, y);
        columns_->DownIndex = NoColumn;
        if (button == TMouseButton::mbRight) columns_->TrackIndex = NoColumn;
      }
      if (button == TMouseButton::mbRight && PopupMenu != nullptr) {
        owner_.StopTimer(ScrollTimer);
        owner_.StopTimer(HeaderTimer);
        columns_->HoverIndex = NoColumn;
        owner_.DoStateChange(0, tsScrolling | tsScrollPending);
        PopupMenu->PopupComponent = &owner_;
        PopupMenu->Popup(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
        return true;
      }
      return false;
    }
    case WM_NCMOUSEMOVE:
      owner_.DoHeaderMouseMove(KeyboardShiftState(), p.x, y);
      if (!PointInHeader(p)) return false;
      // Starts a 50 ms header timer when the hot cell changes, or when a pressed cell is no longer
      // under the cursor; the WM_TIMER branch below clears the hot state once the cursor leaves.
      if (columns_->UpdateHoverColumn(p) ||
          (columns_->DownIndex >= 0 && columns_->DownIndex != columns_->HoverIndex)) {
        SetTimer(owner_.Handle(), HeaderTimer, 50, nullptr);
      }
      // The application's hints see only client moves: the header's come from here.
      if ((options_ & hoShowHint) != 0 && Application != nullptr) {
        // The raw LParam is passed, so the hint receives the screen point.
        Application->HintMouseMessage(&owner_,
                                      POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)});
      }
      return false;
    case WM_TIMER: {
      // Other timers belong to the tree and are not handled here.
      if (message.WParam != HeaderTimer) return false;
      POINT cursor{};
      GetCursorPos(&cursor);
      ScreenToClient(owner_.Handle(), &cursor);
      // The timer keeps running while the cursor is in the header and no cell is pressed, or the
      // pressed cell is still hot.
      if (PointInHeader(cursor) && (columns_->DownIndex < 0 || columns_->DownIndex == columns_->HoverIndex))
        return true;
      owner_.StopTimer(HeaderTimer);
      // Clears hot, click and pressed cells together, so the header repaints with no highlight.
      columns_->HoverIndex = columns_->ClickIndex = columns_->DownIndex = NoColumn;
      InvalidateHeader();
      return true;
    }
    case WM_MOUSEMOVE:
      return TrackHeaderMouse(p);
    case WM_SETCURSOR: {
      // While a column is tracked or dragged the header keeps the cursor.
      if ((states_ & ~hstLoading) != 0) {
        message.Result = 1;
        return true;
      }
      POINT cursor{};
      GetCursorPos(&cursor);
      ScreenToClient(owner_.Handle(), &cursor);
      if (!PointInHeader(cursor) || (options_ & hoColumnResize) == 0) return false;
      const HCURSOR shape = CursorAt(cursor);
      // The arrow is left to the default handling.
      if (shape == LoadCursorW(0, IDC_ARROW)) return false;
      SetCursor(shape);
      message.Result = 1;
      return true;
    }
    // Escape falls through to the focus-loss handling, so both cancel the same way.
    case WM_KEYDOWN:
      if (message.WParam != VK_ESCAPE) return false;
      [[fallthrough]];
    case WM_KILLFOCUS:
      // A cancelled drag ends without FinishColumnDrag, so the order stays unchanged. A cancelled
      // width track keeps the width reached so far.
      if ((states_ & hstDragging) != 0) {
        ReleaseCapture();
        dragImage_->EndDrag();
        states_ &= static_cast<THeaderStates>(~hstDragging);
        columns_->DropTarget = NoColumn;
        InvalidateHeader();
        return true;
      }
      if ((states_ & hstWidthTracking) != 0) {
        ReleaseCapture();
        states_ &= static_cast<THeaderStates>(~hstWidthTracking);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// --- stream ---

void TVTHeader::SaveToStream(TStream& stream) const {
  // -1 marks a stream with a version; LoadFromStream treats a non-negative first integer as an
  // older stream without this marker.
  WriteStreamInt(stream, -1);
  WriteStreamInt(stream, 3);
  columns_->SaveToStream(stream);
  WriteStreamInt(stream, autoSizeIndex_);
  WriteStreamInt(stream, background_);
  WriteStreamInt(stream, static_cast<std::int32_t>(height_));
  WriteStreamInt(stream, options_);
  WriteStreamInt(stream, style_);
  TFont& font = const_cast<TFont&>(font_);
  WriteStreamInt(stream, font.Color());
  WriteStreamInt(stream, font.Height());
  // The font name is written as its byte length followed by its bytes, with no terminator; only a
  // non-empty name writes bytes.
  WriteStreamInt(stream, static_cast<std::int32_t>(font.Name().size()));
  if (!font.Name().empty())
    stream.WriteBuffer(font.Name().data(), static_cast<std::int32_t>(font.Name().size()));
  // Only the low 7 bits of the pitch are saved, the same mask that loading applies.
  WriteStreamInt(stream, fontPitch_ & 0x7F);
  WriteStreamInt(stream, static_cast<std::int32_t>(font.Style()));
  WriteStreamInt(stream, mainColumn_);
  WriteStreamInt(stream, sortColumn_);
  WriteStreamInt(stream, sortDirection_);
}

// Options are zeroed while loading, so setters reached from the column load see no auto-resize or
// visible header. keptOptions is restored right before SetOptions, so the change mask compares
// with the options from before the load.
void TVTHeader::LoadFromStream(TStream& stream) {
  states_ |= hstLoading;
  const TVTHeaderOptions keptOptions = options_;
  options_ = 0;
  try {
    std::int32_t version = ReadStreamInt(stream);
    // With no -1 marker the first integer belongs to the columns: the stream goes back 4 bytes and
    // the columns load as version -1.
    if (version >= 0) {
      stream.Seek(-4, soCurrent);
      version = -1;
    } else {
      version = ReadStreamInt(stream);
      // Versions above 3 are refused, since the fields they would add are unknown.
      if (version < 0 || version > 3) RefuseStream("unknown header version");
    }
    columns_->LoadFromStream(stream, version);
    HeaderRecord r{};
    r.autoSizeIndex = ReadStreamInt(stream);
    r.background = ReadStreamInt(stream);
    r.height = ReadStreamInt(stream);
    r.options = ReadStreamInt(stream);
    r.style = ReadStreamInt(stream);
    r.fontColor = ReadStreamInt(stream);
    r.fontHeight = ReadStreamInt(stream);
    const std::int32_t nameLength = ReadStreamInt(stream);
    // The length must be 0..255 and no longer than the bytes left, so a corrupt length fails
    // before any allocation.
    if (nameLength < 0 || nameLength > kLongestFontName || nameLength > StreamRemaining(stream)) {
      RefuseStream("bad font name length");
    }
    r.fontName.resize(static_cast<std::size_t>(nameLength));
    if (nameLength > 0) stream.ReadBuffer(r.fontName.data(), nameLength);
    r.fontPitch = ReadStreamInt(stream);
    r.fontStyle = ReadStreamInt(stream);
    // Only versions 1 to 3 carry the last three fields; older ones keep the HeaderRecord defaults.
    if (version > 0) {
      r.mainColumn = ReadStreamInt(stream);
      r.sortColumn = ReadStreamInt(stream);
      r.sortDirection = ReadStreamInt(stream);
    }
    // Checked before any field is applied, so a bad height leaves the header fields untouched,
    // although the columns are already loaded.
    if (r.height < 0 || r.height > 10000) RefuseStream("bad header height");
    autoSizeIndex_ = r.autoSizeIndex;
    background_ = r.background;
    SetHeight(static_cast<std::uint32_t>(r.height));
    options_ = keptOptions;
    SetOptions(static_cast<TVTHeaderOptions>(r.options));
    // Style is clamped to 0..3 and font styles masked to 4 bits, so stray values cannot reach the
    // enums.
    style_ = static_cast<TVTHeaderStyle>(std::clamp(r.style, 0, 3));
    font_.SetColor(r.fontColor);
    font_.SetHeight(r.fontHeight);
    font_.SetName(r.fontName);
    fontPitch_ = static_cast<std::uint8_t>(r.fontPitch & 0x7F);
    font_.SetStyle(static_cast<TFontStyles>(r.fontStyle & 0x0F));
    // The main column's lower bound is 0 when there are columns and NoColumn when there are none.
    mainColumn_ = std::clamp(r.mainColumn, ColumnCount() > 0 ? 0 : NoColumn, ColumnCount() - 1);
    sortColumn_ = std::clamp(r.sortColumn, NoColumn, ColumnCount() - 1);
    sortDirection_ = r.sortDirection == sdDescending ? sdDescending : sdAscending;
  } catch (const EReadError&) {
    // A damaged header is no header: the defaults keep it usable.
    ResetToDefaults();
    // The read error is rethrown after the reset. ResetToDefaults also clears hstLoading, and
    // DoColumnResize is not called.
    throw;
  }
  // Only a successful load reaches here; it tells the owner that all columns may have changed
  // size.
  states_ &= static_cast<THeaderStates>(~hstLoading);
  owner_.DoColumnResize(NoColumn);
}

// --- painting ---

namespace {

// One DrawEdge call: the edge type and its BF_ flags.
struct EdgeStyle {
  UINT edge;
  UINT flags;
};

struct HeaderEdges {
  EdgeStyle normal, pressed, hot;
};

// Edge styles for a normal, pressed and hot cell. Thick and flat buttons leave out BF_RIGHT, which
// PaintHeaderCellFace adds only where a right border shows. Any other style, hsPlates among them,
// draws normal cells with all four sides.
HeaderEdges EdgesOf(TVTHeaderStyle style) {
  switch (style) {
    case hsThickButtons:
      return {{EDGE_RAISED, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_SOFT | BF_ADJUST},
              {EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST | BF_FLAT},
              {EDGE_RAISED, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_SOFT | BF_ADJUST}};
    case hsFlatButtons:
      return {{BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST},
              {BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE | BF_ADJUST},
              {BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST}};
    default:
      return {{BDR_RAISEDINNER, BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST},
              {BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE | BF_ADJUST},
              {BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST}};
  }
}

// Each call creates and deletes its own brush, so no GDI object outlives the call.
void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The previous pen is selected back before the new one is deleted, as GDI requires.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The orange bar under a hot XP-style cell, from the utility images' bar pieces: its
// images are 16 pixels high with the bar in their bottom three rows.
void DrawHotBar(HDC dc, const RECT& r) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  TImageList& images = UtilityImages();
  const int y = r.bottom - UtilityImageSize;
  if (r.right - r.left > 32) {
    images.Draw(canvas, r.left, y, 6);
    for (int x = r.left + 16; x + 16 < r.right - 16; x += 16) images.Draw(canvas, x, y, 7);
    images.Draw(canvas, r.right - 16, y, 8);
  } else {
    images.Draw(canvas, r.right - 16, y, 8);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.left + (r.right - r.left) / 2, r.bottom);
    images.Draw(canvas, r.left, y, 6);
    RestoreDC(dc, saved);
  }
  canvas.SetHandle(0);
}

// Pressed cells get a darker fill, an outline and two inner shade lines; hot cells get the hot
// bar; normal cells get a bottom shade and, with rightBorder, a separator of two vertical lines.
void DrawXPStyleButton(HDC dc, const RECT& r, bool pressed, bool hot, bool rightBorder) {
  FillSolid(dc, r, pressed ? RGB(222, 223, 216) : hot ? RGB(250, 248, 243) : RGB(235, 234, 219));
  if (pressed) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(165, 165, 151));
    HGDIOBJ old = SelectObject(dc, pen);
    const POINT outline[] = {
        {r.left, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}};
    Polyline(dc, outline, 4);
    SelectObject(dc, old);
    DeleteObject(pen);
    Line(dc, r.left + 1, r.bottom - 2, r.left + 1, r.top, RGB(193, 194, 184));
    Line(dc, r.left + 1, r.top, r.right - 1, r.top, RGB(193, 194, 184));
    Line(dc, r.left + 2, r.bottom - 2, r.left + 2, r.top + 1, RGB(208, 209, 201));
    Line(dc, r.left + 2, r.top + 1, r.right - 1, r.top + 1, RGB(208, 209, 201));
  } else if (hot) {
    DrawHotBar(dc, r);
  } else {
    if (rightBorder) {
      Line(dc, r.right - 2, r.top + 3, r.right - 2, r.bottom - 5, RGB(199, 197, 178));
      Line(dc, r.right - 1, r.top + 3, r.right - 1, r.bottom - 5, RGB(255, 255, 255));
    }
    Line(dc, r.left, r.bottom - 3, r.right, r.bottom - 3, RGB(224, 222, 207));
    Line(dc, r.left, r.bottom - 2, r.right, r.bottom - 2, RGB(213, 210, 195));
    Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, RGB(203, 199, 184));
  }
}

// The face of a cell: the classic edges of the header's style (no theme engine here),
// or the XP look drawn by hand.
void PaintHeaderCellFace(HDC dc, const THeaderPaintInfo& info, const HeaderEdges& edges) {
  // A copy, because DrawEdge with BF_ADJUST shrinks the rectangle it is given.
  RECT face = info.PaintRectangle;
  const TVTHeaderStyle style = info.Column->Owner().Header().Style();
  if (style == hsXPStyle) {
    DrawXPStyleButton(dc, face, info.IsDownIndex, info.IsHoverIndex, info.ShowRightBorder);
  } else if (info.IsDownIndex) {
    DrawEdge(dc, &face, edges.pressed.edge, edges.pressed.flags);
  } else if (info.IsHoverIndex && style == hsPlates && info.Column->Has(coAllowClick)) {
    DrawEdge(dc, &face, edges.hot.edge, edges.hot.flags);
  } else {
    DrawEdge(dc, &face, edges.normal.edge, edges.normal.flags | (info.ShowRightBorder ? BF_RIGHT : 0u));
  }
}

// Text wider than bounds is cut with an ellipsis. Disabled text is embossed: the highlight colour
// 1 pixel down-right, then the shadow colour in place.
void DrawCaptionText(HDC dc, const std::u16string& caption, RECT bounds, bool enabled, COLORREF color,
                     UINT format) {
  std::u16string text = caption;
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  if (size.cx > bounds.right - bounds.left) text = ShortenString(dc, text, bounds.right - bounds.left);
  SetBkMode(dc, TRANSPARENT);
  if (enabled) {
    SetTextColor(dc, color);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &bounds, format);
    return;
  }
  RECT shifted = Moved(bounds, 1, 1);
  SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &shifted, format);
  SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &bounds, format);
}

}  // namespace

// Paints the header cells covering r into an off-screen bitmap and copies r to dc. hOffset is the
// horizontal scroll offset for non-fixed columns. With the advanced owner-draw events, an owner
// claims elements per cell and paints them after the built-in drawing. The older OnHeaderDraw
// event paints whole cells of owner-drawn columns.
void TViewTreeColumns::PaintHeader(HDC dc, const RECT& r, int hOffset) {
  TViewTreeObject& tree = header_.Treeview();
  const RECT headerRect = tree.HeaderRect();
  const int height = static_cast<int>(header_.Height());
  // The bitmap is at least as wide as the header rectangle's right edge.
  const int width = std::max<int>(r.right - r.left, headerRect.right);
  if (width <= 0 || height <= 0) return;
  // The off-screen surface: one bitmap per paint, copied to the target at the end.
  HDC surface = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ oldBitmap = SelectObject(surface, bitmap);
  HGDIOBJ oldFont = SelectObject(surface, header_.Font().Handle());
  const bool designing = (tree.ComponentState() & csDesigning) != 0;
  const bool ownerDrawOption = (header_.Options() & hoOwnerDraw) != 0 && !designing;
  // The advanced events take precedence: when they are assigned, OnHeaderDraw is not used even if
  // it is set. Both are off at design time.
  const bool advanced = ownerDrawOption && tree.OnHeaderDrawQueryElements && tree.OnAdvancedHeaderDraw;
  const bool ownerDraw = ownerDrawOption && tree.OnHeaderDraw && !advanced;
  const HeaderEdges edges = EdgesOf(header_.Style());
  TCanvas canvas;
  canvas.SetHandle(surface);
  // What an advanced owner claims is painted by it, in a device context it may change.
  auto claim = [&](THeaderPaintInfo& info) {
    THeaderPaintElements elements = 0;
    if (advanced) tree.DoHeaderDrawQueryElements(info, elements);
    return elements;
  };
  // SaveDC and RestoreDC undo whatever the owner changed in the device context before the next
  // cell is drawn.
  auto ownerPaints = [&](THeaderPaintInfo& info, THeaderPaintElements elements) {
    if (elements == 0) return;
    const int saved = SaveDC(surface);
    tree.DoAdvancedHeaderDraw(info, elements);
    RestoreDC(surface, saved);
  };
  // In right-to-left reading the offset includes the vertical scroll bar's width.
  if (tree.UseRightToLeftReading()) hOffset += GetSystemMetrics(SM_CXVSCROLL);
  const RECT whole{0, 0, width, height};
  THeaderPaintInfo backgroundInfo;
  backgroundInfo.TargetCanvas = &canvas;
  backgroundInfo.PaintRectangle = whole;
  const THeaderPaintElements backgroundClaimed = claim(backgroundInfo) & hpeBackground;
  if (backgroundClaimed != 0) {
    ownerPaints(backgroundInfo, hpeBackground);
  } else if (header_.Style() == hsXPStyle) {
    DrawXPStyleButton(surface, whole, false, false, false);
  } else {
    FillSolid(surface, whole, ColorToRGB(header_.Background()));
  }
  const int lastPosition = Count() - 1;
  int left = 0;
  bool scrolled = false;
  for (TColumnIndex index : positionToIndex_) {
    TViewTreeColumn& column = *items_[static_cast<std::size_t>(index)];
    if (!column.Has(coVisible)) continue;
    // The offset is added once, at the first visible non-fixed column, so that column and every
    // later one in display order are shifted.
    if (!scrolled && !column.Has(coFixed)) {
      left += hOffset;
      scrolled = true;
    }
    RECT cell{left, 0, left + column.Width(), height};
    left = cell.right;
    // Cells are laid out in display order. The loop stops at the first cell past r and skips cells
    // before it, but still advances left for them.
    if (cell.left >= r.right) break;
    if (cell.right <= r.left) continue;
    const int saved = SaveDC(surface);
    // Clipping to the cell keeps edges, glyphs and text of one column from spilling into its
    // neighbours.
    IntersectClipRect(surface, cell.left, cell.top, cell.right, cell.bottom);
    THeaderPaintInfo info;
    info.TargetCanvas = &canvas;
    info.Column = &column;
    info.PaintRectangle = cell;
    info.IsEnabled = column.Has(coEnabled) && tree.Enabled();
    info.IsHoverIndex = index == HoverIndex && (header_.Options() & hoHotTrack) != 0 && column.Has(coEnabled);
    info.IsDownIndex = index == DownIndex;
    // A drop mark shows on the target cell unless it is the cell being dragged; DropBefore selects
    // the left or right mark.
    if (column.Has(coShowDropMark) && index == DropTarget && index != DragIndex)
      info.DropMark = DropBefore ? dmmLeft : dmmRight;
    info.ShowHeaderGlyph =
        (header_.Options() & hoShowImages) != 0 && header_.Images() != nullptr && column.ImageIndex() >= 0;
    info.ShowSortGlyph = index == header_.SortColumn() && (header_.Options() & hoShowSortGlyphs) != 0;
    // The right border is omitted only for the column at the last position, in a non-thick style
    // with hoAutoResize on.
    info.ShowRightBorder = header_.Style() == hsThickButtons || (header_.Options() & hoAutoResize) == 0 ||
                           static_cast<int>(column.Position()) != lastPosition;
    // The older owner draw paints the whole cell itself, so nothing built-in is drawn for it.
    if (column.Style() == vsOwnerDraw && ownerDraw) {
      tree.DoHeaderDraw(canvas, &column, cell, info.IsHoverIndex, info.IsDownIndex, info.DropMark);
      RestoreDC(surface, saved);
      continue;
    }
    const THeaderPaintElements claimed = claim(info);
    if ((claimed & hpeBackground) == 0) PaintHeaderCellFace(surface, info, edges);
    RECT content{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
    UINT format = DT_LEFT | DT_TOP | DT_NOPREFIX;
    if (column.ReadsRightToLeft()) format |= DT_RTLREADING;
    column.ComputeHeaderLayout(surface, content, info.ShowHeaderGlyph, info.ShowSortGlyph, info.GlyphPos,
                               info.SortGlyphPos, info.TextRectangle);
    // A pressed cell moves its glyph, sort glyph and text 1 pixel down-right.
    if (info.IsDownIndex) {
      info.GlyphPos = POINT{info.GlyphPos.x + 1, info.GlyphPos.y + 1};
      info.SortGlyphPos = POINT{info.SortGlyphPos.x + 1, info.SortGlyphPos.y + 1};
      info.TextRectangle = Moved(info.TextRectangle, 1, 1);
    }
    // In left-to-right reading the header glyph is skipped when it would run into the sort glyph.
    if ((claimed & hpeHeaderGlyph) == 0 && info.ShowHeaderGlyph &&
        !(info.ShowSortGlyph && !column.ReadsRightToLeft() &&
          info.GlyphPos.x + header_.Images()->Width() > info.SortGlyphPos.x)) {
      header_.Images()->Draw(canvas, info.GlyphPos.x, info.GlyphPos.y, column.ImageIndex(), info.IsEnabled);
    }
    if ((claimed & hpeText) == 0 && !column.Text().empty()) {
      const COLORREF color = info.IsHoverIndex ? ColorToRGB(tree.Colors().Color(TVTColors::HeaderHotColor))
                                               : ColorToRGB(header_.Font().Color());
      DrawCaptionText(surface, column.Text(), info.TextRectangle, info.IsEnabled, color, format);
    }
    if ((claimed & hpeSortGlyph) == 0 && info.ShowSortGlyph) {
      // Utility image 3 is drawn for ascending order and image 2 for descending.
      UtilityImages().Draw(canvas, info.SortGlyphPos.x, info.SortGlyphPos.y,
                           header_.SortDirection() == sdAscending ? 3 : 2);
    }
    if ((claimed & hpeDropMark) == 0 && info.DropMark != dmmNone) {
      // Drop marks are centred vertically and drawn at the cell's left or right edge.
      const int y = (height - UtilityImageSize) / 2;
      if (info.DropMark == dmmLeft) UtilityImages().Draw(canvas, cell.left, y, 0);
      if (info.DropMark == dmmRight) UtilityImages().Draw(canvas, cell.right - UtilityImageSize, y, 1);
    }
    // Only the elements the owner claimed are handed back to it; nothing is drawn when it claimed
    // none.
    ownerPaints(info, claimed);
    RestoreDC(surface, saved);
  }
  canvas.SetHandle(0);
  // Copies r's width and height from the surface, starting at column r.left and row 0.
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, surface, r.left, 0, SRCCOPY);
  // The old font and bitmap are selected back before the bitmap and memory DC are deleted.
  SelectObject(surface, oldFont);
  SelectObject(surface, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(surface);
}
