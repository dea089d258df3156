/*
 * Draws bevelled borders and button-style frame controls into a DC, using system colours. DrawEdge
 * paints up to two one-pixel borders, outer then inner, each line filled through FillSolid, and
 * steps the rectangle in by one pixel per drawn side after each border. DrawFrameControl handles
 * only buttons: push buttons go through DrawEdge, while check boxes and radio buttons are drawn
 * with SetPixel in a square at the rectangle's left. The check box reuses DrawEdge for its sunken
 * frame.
 */
#include "platform/gdi/frame_drawing.h"

#include <algorithm>
#include <cmath>

#include "platform/base/errors.h"
#include "platform/gdi/device_context.h"

namespace {

// The first colour paints the top and left lines, the second the bottom and right lines.
struct EdgeColors {
  COLORREF topLeft;
  COLORREF bottomRight;
};

// The colours of one border: raised borders are lit at the top left, sunken ones at
// the bottom right; the outer border is the darker and BF_SOFT swaps the lit shades.
EdgeColors ColorsOf(bool outer, bool raised, UINT flags) {
  // BF_MONO and BF_FLAT are tested before the bevel rules, so they override raised, sunken and
  // BF_SOFT. BF_MONO wins when both are set.
  if (flags & BF_MONO) return {GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)};
  if (flags & BF_FLAT) return {GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW)};
  COLORREF light = GetSysColor(COLOR_3DLIGHT), highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
  bool soft = (flags & BF_SOFT) != 0;
  if (outer) {
    return raised ? EdgeColors{soft ? highlight : light, dark} : EdgeColors{shadow, highlight};
  }
  return raised ? EdgeColors{soft ? light : highlight, shadow} : EdgeColors{dark, light};
}

// The right and bottom lines are drawn after the top and left ones, so the bottom-right colour
// takes the top-right and bottom-left corner pixels.
void DrawBorder(HDC dc, const RECT& r, EdgeColors colors, UINT flags) {
  if (flags & BF_TOP) platform::gdi::FillSolid(dc, RECT{r.left, r.top, r.right, r.top + 1}, colors.topLeft);
  if (flags & BF_LEFT)
    platform::gdi::FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, colors.topLeft);
  if (flags & BF_BOTTOM)
    platform::gdi::FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colors.bottomRight);
  if (flags & BF_RIGHT)
    platform::gdi::FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, colors.bottomRight);
}

// Only the sides that were drawn shrink; for example, BF_LEFT|BF_TOP on {0,0,10,10} gives
// {1,1,10,10}.
RECT Inside(const RECT& r, UINT flags) {
  return RECT{r.left + ((flags & BF_LEFT) ? 1 : 0), r.top + ((flags & BF_TOP) ? 1 : 0),
              r.right - ((flags & BF_RIGHT) ? 1 : 0), r.bottom - ((flags & BF_BOTTOM) ? 1 : 0)};
}

}  // namespace

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
  if (rect == nullptr || !platform::gdi::TargetOf(dc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (flags & BF_DIAGONAL) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  RECT r = *rect;
  // The raised bit of each border picks the raised colours; when that bit is clear, the border
  // gets the sunken colours.
  if (edge & BDR_OUTER) {
    DrawBorder(dc, r, ColorsOf(true, (edge & BDR_RAISEDOUTER) != 0, flags), flags);
    r = Inside(r, flags);
  }
  if (edge & BDR_INNER) {
    DrawBorder(dc, r, ColorsOf(false, (edge & BDR_RAISEDINNER) != 0, flags), flags);
    r = Inside(r, flags);
  }
  if (flags & BF_MIDDLE)
    platform::gdi::FillSolid(dc, r,
                             GetSysColor((flags & (BF_FLAT | BF_MONO)) ? COLOR_WINDOW : COLOR_BTNFACE));
  // Without BF_ADJUST the caller's rectangle stays as given.
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

namespace {

// The square a check box or radio button takes.
RECT BoxOf(const RECT& r) {
  // The side is capped at 13 and centred vertically; for example, a 20x30 rectangle gives a
  // 13-pixel square starting 8 pixels below r.top.
  int size = std::min<int>({r.right - r.left, r.bottom - r.top, 13});
  int top = r.top + (r.bottom - r.top - size) / 2;
  return RECT{r.left, top, r.left + size, top + size};
}

COLORREF FaceOf(UINT state) {
  return GetSysColor((state & (DFCS_PUSHED | DFCS_INACTIVE)) ? COLOR_BTNFACE : COLOR_WINDOW);
}

COLORREF MarkOf(UINT state) {
  if (state & DFCS_INACTIVE) return GetSysColor(COLOR_GRAYTEXT);
  // A third-state check box shows its mark greyed.
  if ((state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED)) return GetSysColor(COLOR_BTNSHADOW);
  return GetSysColor(COLOR_WINDOWTEXT);
}

void DrawCheckBox(HDC dc, const RECT& box, UINT state) {
  RECT inner = box;
  // The flat or mono frame is one pixel, so the face is inset by one. On the other path, BF_ADJUST
  // has already moved `inner` inside whatever DrawEdge drew.
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    HBRUSH frame = CreateSolidBrush(GetSysColor((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
    FrameRect(dc, &inner, frame);
    DeleteObject(frame);
    inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
  } else {
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  }
  platform::gdi::FillSolid(dc, inner, FaceOf(state));
  if (!(state & DFCS_CHECKED)) return;
  // A tick three pixels thick: down-right to the lowest point, then up-right.
  int w = inner.right - inner.left, h = inner.bottom - inner.top;
  // The tick spans 7 columns with lowest rows 2,3,4,3,2,1,0. In a 9x9 face it starts one pixel in;
  // for faces smaller than 7 the offset goes negative and the bounds test below clips it.
  int left = inner.left + (w - 7) / 2, top = inner.top + (h - 7) / 2;
  COLORREF mark = MarkOf(state);
  for (int i = 0; i < 7; ++i) {
    int lowest = i < 3 ? 2 + i : 6 - i;
    int x = left + i;
    for (int t = 0; t < 3; ++t) {
      int y = top + lowest + t;
      if (x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom) SetPixel(dc, x, y, mark);
    }
  }
}

void DrawRadio(HDC dc, const RECT& box, UINT state) {
  // The centre and radius come from the width alone, which matches the height because BoxOf
  // returns a square. Pixel centres are tested at +0.5. For size 13 the radius is 6.5: the outer
  // ring covers distances in (5.5, 6.5], the inner ring (4.5, 5.5], and the dot distances up to
  // about 2.17.
  double size = box.right - box.left;
  double centre = size / 2.0, radius = size / 2.0;
  COLORREF face = FaceOf(state), mark = MarkOf(state);
  bool flat = (state & (DFCS_FLAT | DFCS_MONO)) != 0;
  COLORREF flatRing = GetSysColor((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
  for (int y = 0; y < box.bottom - box.top; ++y) {
    for (int x = 0; x < box.right - box.left; ++x) {
      double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
      double distance = std::sqrt(dx * dx + dy * dy);
      // Pixels outside the circle are left untouched, so the background shows at the corners.
      if (distance > radius) continue;
      COLORREF color = face;
      // The line dx + dy = 0 splits the rings, shading the upper-left half like a sunken edge.
      bool upperLeft = dx + dy < 0;
      if (distance > radius - 1) {
        color = flat ? flatRing : upperLeft ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_BTNHIGHLIGHT);
      } else if (distance > radius - 2) {
        color = flat ? face : upperLeft ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_3DLIGHT);
      } else if ((state & DFCS_CHECKED) && distance <= radius / 3) {
        color = mark;
      }
      SetPixel(dc, box.left + x, box.top + y, color);
    }
  }
}

}  // namespace

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT kind, UINT state) {
  if (rect == nullptr || !platform::gdi::TargetOf(dc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only DFC_BUTTON is drawn; other kinds fail with ERROR_NOT_SUPPORTED.
  if (kind != DFC_BUTTON) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // A push button is a soft edge, sunken while pushed or checked. DrawEdge's result is returned,
  // and the rectangle is adjusted only with DFCS_ADJUSTRECT.
  if (state & DFCS_BUTTONPUSH) {
    UINT flags = BF_RECT | BF_MIDDLE | BF_SOFT | ((state & DFCS_ADJUSTRECT) ? BF_ADJUST : 0);
    if (state & DFCS_FLAT) flags |= BF_FLAT;
    return DrawEdge(dc, rect, (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED, flags);
  }
  RECT box = BoxOf(*rect);
  // Any of the radio flags selects the round control; everything else becomes a check box.
  if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
    DrawRadio(dc, box, state);
  } else {
    DrawCheckBox(dc, box, state);
  }
  // On the check box and radio paths, *rect is never changed.
  return TRUE;
}
