// The pictures of wheel panning: the mark the panning window shows where the middle
// button was pressed (which directions the view can pan) and the cursors that point
// the way it pans. They are drawn here, 32 x 32 pixels, transparent outside a round
// mark, so that they keep the tree's look on any desktop.
#pragma once

#include "platform/base/types.h"

enum TPanningPicture {
  ppMoveNS,   // only up and down
  ppMoveEW,   // only left and right
  ppMoveAll,  // every way
  ppMoveN,
  ppMoveS,
  ppMoveE,
  ppMoveW,
  ppMoveNE,
  ppMoveNW,
  ppMoveSE,
  ppMoveSW
};

inline constexpr int PanningPictureSize = 32;

// A new 32-bit bitmap of the picture with its alpha (0 outside the mark); the caller
// deletes it.
HBITMAP MakePanningBitmap(TPanningPicture picture);
// A new region of the bitmap's opaque pixels (row by row, each run of them), for a
// window that shows the mark alone; the caller deletes it (or gives it to a window).
HRGN MakePanningRegion(HBITMAP bitmap);
// A new cursor of the picture, its hot spot in the middle; the caller destroys it.
HCURSOR MakePanningCursor(TPanningPicture picture);
// The mark for the ways the view can pan (at least one is possible).
TPanningPicture PanningMark(bool horizontal, bool vertical);
// The cursor for a pointer at (dx, dy) from where panning started: the mark within the
// dead zone, else the way the pointer points among the ways possible.
TPanningPicture PanningDirection(int dx, int dy, int deadZone, bool horizontal, bool vertical);
