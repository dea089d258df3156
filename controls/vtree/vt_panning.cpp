/*
 * Draws the wheel-panning pictures with GDI and derives window regions and cursors from them.
 * MakePanningBitmap draws the mark into a top-down 32-bit bitmap on a magenta ground, then
 * MakeAlpha turns that magenta into alpha 0. MakePanningRegion and MakePanningCursor both build on
 * that alpha. PanningMark and PanningDirection only choose which picture to use.
 */
#include "controls/vtree/vt_panning.h"

#include <cmath>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/regions.h"

namespace {

constexpr COLORREF MarkFill = RGB(255, 255, 255);
constexpr COLORREF MarkLine = RGB(64, 64, 64);
// The key colour for the area outside the mark, and the only colour MakeAlpha makes transparent.
constexpr COLORREF Transparent = RGB(255, 0, 255);

struct Way {
  int dx, dy;
};

// The ways a picture's arrows point.
std::vector<Way> ArrowsOf(TPanningPicture picture) {
  // Ways are in screen terms, with dy negative pointing up. Every diagonal is (±1, ±1), which
  // DrawArrow scales to unit length.
  switch (picture) {
    case ppMoveNS:
      return {{0, -1}, {0, 1}};
    case ppMoveEW:
      return {{-1, 0}, {1, 0}};
    case ppMoveAll:
      return {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    case ppMoveN:
      return {{0, -1}};
    case ppMoveS:
      return {{0, 1}};
    case ppMoveE:
      return {{1, 0}};
    case ppMoveW:
      return {{-1, 0}};
    case ppMoveNE:
      return {{1, -1}};
    case ppMoveNW:
      return {{-1, -1}};
    case ppMoveSE:
      return {{1, 1}};
    case ppMoveSW:
      return {{-1, 1}};
  }
  return {};
}

// A filled triangle pointing the way, its tip near the mark's rim.
void DrawArrow(HDC dc, Way way) {
  // The way is scaled to unit length so that diagonal arrows sit as far from the centre as
  // straight ones.
  const double length = std::hypot(way.dx, way.dy);
  const double ux = way.dx / length, uy = way.dy / length;
  const double centre = PanningPictureSize / 2.0;
  auto at = [&](double along, double across) {
    return POINT{static_cast<LONG>(std::lround(centre + ux * along - uy * across)),
                 static_cast<LONG>(std::lround(centre + uy * along + ux * across))};
  };
  // Tip 12 pixels out and base 6 out, 10 pixels wide. For north, centre 16 gives a tip at (16, 4)
  // and base corners at (11, 10) and (21, 10). The arrow is filled with the ink brush DrawPicture
  // has selected.
  const POINT points[] = {at(12, 0), at(6, -5), at(6, 5)};
  Polygon(dc, points, 3);
}

void DrawPicture(HDC dc, TPanningPicture picture) {
  const RECT all{0, 0, PanningPictureSize, PanningPictureSize};
  HBRUSH background = CreateSolidBrush(Transparent);
  FillRect(dc, &all, background);
  DeleteObject(background);
  HBRUSH fill = CreateSolidBrush(MarkFill), ink = CreateSolidBrush(MarkLine);
  HPEN line = CreatePen(PS_SOLID, 1, MarkLine);
  HGDIOBJ oldPen = SelectObject(dc, line);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  // A corner ellipse as wide as the box makes the outer rim a circle from 1 to 31.
  const int rim = PanningPictureSize - 2;
  RoundRect(dc, 1, 1, PanningPictureSize - 1, PanningPictureSize - 1, rim, rim);
  SelectObject(dc, ink);
  const int middle = PanningPictureSize / 2;
  RoundRect(dc, middle - 2, middle - 2, middle + 2, middle + 2, 4, 4);
  for (const Way& way : ArrowsOf(picture)) DrawArrow(dc, way);
  // The old pen and brush go back into the DC before the new ones are deleted, because GDI objects
  // still selected into a DC should not be deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(line);
  DeleteObject(fill);
  DeleteObject(ink);
}

// The transparent colour becomes alpha 0, every other pixel opaque.
void MakeAlpha(HBITMAP bitmap) {
  auto picture = platform::gdi::BitmapOf(bitmap);
  for (int y = 0; y < picture->height(); ++y) {
    std::uint8_t* pixel = picture->Row(y);
    for (int x = 0; x < picture->width(); ++x, pixel += 4) {
      // Only exact magenta counts, so anti-aliased or near-magenta pixels stay opaque. Clear
      // pixels get colour 0 as well, so each pixel's colour stays at or below its alpha.
      const bool clear = pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
      if (clear) pixel[0] = pixel[1] = pixel[2] = 0;
      pixel[3] = clear ? 0 : 255;
    }
  }
  picture->Surface();
}

}  // namespace

HBITMAP MakePanningBitmap(TPanningPicture picture) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = PanningPictureSize;
  // A negative height gives a top-down bitmap, so row 0 is the top of the picture.
  info.bmiHeader.biHeight = -PanningPictureSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
  if (bitmap == 0) return 0;
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DrawPicture(dc, picture);
  // The bitmap is put back out of the DC before MakeAlpha reads it and before the caller uses it.
  SelectObject(dc, old);
  DeleteDC(dc);
  MakeAlpha(bitmap);
  return bitmap;
}

HRGN MakePanningRegion(HBITMAP bitmap) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  auto picture = platform::gdi::BitmapOf(bitmap);
  // If the pixels cannot be read, the result is an empty region, which the caller must still
  // delete.
  if (!picture) return region;
  for (int y = 0; y < picture->height(); ++y) {
    const std::uint8_t* row = picture->Row(y);
    auto opaque = [&](int x) { return row[x * 4 + 3] != 0; };
    for (int x = 0; x < picture->width();) {
      if (!opaque(x)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < picture->width() && opaque(x)) ++x;
      // Each opaque run becomes one 1-pixel-high rectangle. Opaque x 5 to 26 on row y gives (5, y,
      // 27, y + 1).
      HRGN run = CreateRectRgn(start, y, x, y + 1);
      CombineRgn(region, region, run, RGN_OR);
      DeleteObject(run);
    }
  }
  return region;
}

HCURSOR MakePanningCursor(TPanningPicture picture) {
  HBITMAP bitmap = MakePanningBitmap(picture);
  if (bitmap == 0) return 0;
  ICONINFO info{FALSE, PanningPictureSize / 2, PanningPictureSize / 2, 0, bitmap};
  HCURSOR cursor = CreateIconIndirect(&info);
  // CreateIconIndirect makes its own copy of the bitmap, so the bitmap made here is freed at once.
  DeleteObject(bitmap);
  return cursor;
}

TPanningPicture PanningMark(bool horizontal, bool vertical) {
  // With neither way possible this still answers ppMoveNS.
  if (!horizontal) return ppMoveNS;
  return vertical ? ppMoveAll : ppMoveEW;
}

TPanningPicture PanningDirection(int dx, int dy, int deadZone, bool horizontal, bool vertical) {
  // The dead zone is strict: with deadZone 8, dx = -8 is still centred and dx = -9 is west. Ways
  // that cannot pan are never set, however far the pointer moves.
  const bool west = horizontal && dx < -deadZone, east = horizontal && dx > deadZone;
  const bool north = vertical && dy < -deadZone, south = vertical && dy > deadZone;
  if (north) return west ? ppMoveNW : east ? ppMoveNE : ppMoveN;
  if (south) return west ? ppMoveSW : east ? ppMoveSE : ppMoveS;
  if (west) return ppMoveW;
  if (east) return ppMoveE;
  return PanningMark(horizontal, vertical);
}
