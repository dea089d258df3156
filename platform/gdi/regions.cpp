/*
 * Keeps regions as lists of disjoint, non-empty rectangles and implements the region calls on
 * them. Each Region operation keeps that rule: Intersect takes pairwise overlaps, Subtract cuts
 * each rectangle around the removed one with Cut, and Unite adds only the parts of the other
 * region not already covered. The C-style functions find the Region behind a handle with RegionOf,
 * treat a null answer as a handle that is not a region, and mostly report the result's kind.
 * SetWindowRgn and GetWindowRgn pass rectangle lists to and from the window's shape.
 */
#include "platform/gdi/regions.h"

#include <algorithm>
#include <climits>

#include "platform/base/errors.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/window.h"

namespace platform::gdi {

namespace {

// Rectangles are half-open, and a zero or negative width or height is empty, so {5,0,5,9} holds no
// pixel.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// This gives an inverted rectangle when a and b do not meet, which callers here catch with
// IsEmpty.
RECT Overlap(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// The parts of `a` outside `b`: up to four disjoint rectangles.
void Cut(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  RECT o = Overlap(a, b);
  if (IsEmpty(o)) {
    out.push_back(a);
    return;
  }
  // These are full-width bands above and below the overlap, then the strips left and right of it
  // within its rows, so no two pieces overlap. For a={0,0,10,10} and b={3,3,6,6} they are
  // {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and {6,3,10,6}. When b covers a, all four are empty and
  // nothing is added.
  const RECT pieces[] = {{a.left, a.top, a.right, o.top},
                         {a.left, o.bottom, a.right, a.bottom},
                         {a.left, o.top, o.left, o.bottom},
                         {o.right, o.top, a.right, o.bottom}};
  for (const RECT& piece : pieces) {
    if (!IsEmpty(piece)) out.push_back(piece);
  }
}

}  // namespace

Region::Region(const RECT& rect) {
  if (!IsEmpty(rect)) rects_.push_back(rect);
}

// Right and bottom edges lie outside, so {0,0,10,10} contains (9,9) but not (10,10).
bool Region::Contains(int x, int y) const {
  return std::any_of(rects_.begin(), rects_.end(),
                     [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
}

RECT Region::Box() const {
  // An empty region answers a default-constructed RECT.
  if (rects_.empty()) return RECT{};
  RECT box = rects_.front();
  for (const RECT& r : rects_) {
    box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
  }
  return box;
}

// This counts the stored rectangles, and pieces produced by cutting are never joined back
// together.
int Region::Kind() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void Region::Intersect(const RECT& rect) {
  std::vector<RECT> kept;
  for (const RECT& r : rects_) {
    RECT o = Overlap(r, rect);
    if (!IsEmpty(o)) kept.push_back(o);
  }
  rects_ = std::move(kept);
}

// Overlaps of pairs taken from two disjoint sets are themselves disjoint, so no further cutting is
// needed.
void Region::Intersect(const Region& other) {
  std::vector<RECT> kept;
  for (const RECT& a : rects_) {
    for (const RECT& b : other.rects_) {
      RECT o = Overlap(a, b);
      if (!IsEmpty(o)) kept.push_back(o);
    }
  }
  rects_ = std::move(kept);
}

void Region::Subtract(const RECT& rect) {
  std::vector<RECT> kept;
  for (const RECT& r : rects_) Cut(r, rect, kept);
  rects_ = std::move(kept);
}

void Region::Subtract(const Region& other) {
  for (const RECT& r : other.rects_) Subtract(r);
}

// Subtracting this region from a copy of other leaves only the uncovered parts, which can be
// appended without overlap.
void Region::Unite(const Region& other) {
  Region added = other;
  added.Subtract(*this);
  rects_.insert(rects_.end(), added.rects_.begin(), added.rects_.end());
}

void Region::Offset(int x, int y) {
  for (RECT& r : rects_) r = RECT{r.left + x, r.top + y, r.right + x, r.bottom + y};
}

std::shared_ptr<Region> RegionOf(HRGN region) {
  return std::static_pointer_cast<Region>(HandleTarget(region, OBJ_REGION));
}

}  // namespace platform::gdi

using platform::gdi::Region;
using platform::gdi::RegionOf;

// For example, (10,5,0,0) gives {0,0,10,5}. A zero-width rectangle makes an empty region, because
// the constructor drops it.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // The platform orders the corners.
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return platform::gdi::NewHandle(std::make_shared<Region>(r), platform::gdi::OBJ_REGION);
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto to = RegionOf(dest);
  auto first = RegionOf(a);
  // For RGN_COPY the second operand is the first, so b may be any value, even one that is not a
  // region.
  auto second = mode == RGN_COPY ? first : RegionOf(b);
  if (!to || !first || !second || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  // The result is built in a copy and stored at the end because dest may be the same handle as a
  // or b. Changing it in place would alter an operand midway.
  Region result = *first;
  switch (mode) {
    case RGN_AND:
      result.Intersect(*second);
      break;
    case RGN_OR:
      result.Unite(*second);
      break;
    case RGN_DIFF:
      result.Subtract(*second);
      break;
    // XOR is (b minus a) united with (a minus b). back is cut by the unchanged first before result
    // itself is cut.
    case RGN_XOR: {
      Region back = *second;
      back.Subtract(*first);
      result.Subtract(*second);
      result.Unite(back);
      break;
    }
    default:
      break;
  }
  *to = result;
  return to->Kind();
}

int OffsetRgn(HRGN region, int x, int y) {
  auto r = RegionOf(region);
  if (!r) return ERROR;
  r->Offset(x, y);
  return r->Kind();
}

int GetRgnBox(HRGN region, RECT* rect) {
  auto r = RegionOf(region);
  if (!r || rect == nullptr) return ERROR;
  *rect = r->Box();
  return r->Kind();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto r = RegionOf(region);
  return r && r->Contains(x, y) ? TRUE : FALSE;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  auto r = RegionOf(region);
  if (!r) return FALSE;
  *r = Region(
      RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  return TRUE;
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  std::optional<std::vector<RECT>> shape;
  // The region's rectangles are copied into shape, so deleting the handle afterwards leaves the
  // window's shape intact.
  if (region != 0) {
    auto r = RegionOf(region);
    if (!r) return 0;
    shape = r->Rects();
  }
  if (!SetWindowShape(window, std::move(shape))) return 0;
  // The handle is deleted only once the window has taken the shape. When SetWindowShape fails, the
  // caller still owns the region.
  if (region != 0) DeleteObject(region);
  if (redraw) RedrawWindow(window, nullptr, 0, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
  return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
  auto to = RegionOf(region);
  const std::optional<std::vector<RECT>> shape = GetWindowShape(window);
  if (!to || !shape) return ERROR;
  Region copy;
  // Uniting one rectangle at a time turns whatever rectangles the window's shape holds into
  // disjoint ones.
  for (const RECT& r : *shape) copy.Unite(Region(r));
  *to = copy;
  return to->Kind();
}
