/*
 * Paints a tree control one row at a time. Paint turns the update area into content coordinates
 * and runs PaintTree once, or twice when fixed columns must stay unscrolled. PaintTree walks the
 * visible nodes starting at the window's top. It draws each row into a shared off-screen RowBuffer
 * in this order: background, cells (grid, selection, tree lines, button, check, images, node
 * content), drop mark and rubber band. It then copies the row's visible slice to the target.
 * DetermineLineImage supplies per-level line shapes and the count of selected ancestors that
 * selected-only painting uses. Most steps call optional handlers through the Do* methods, which
 * can add to or replace the default drawing.
 */
#include "controls/vtree/vt_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/scope_exit.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/frame_drawing.h"
#include "platform/gdi/window_picture.h"
#include "platform/kernel/mul_div.h"

namespace {

// GDI objects made for one drawing call and freed with it.
class SolidBrush {
 public:
  // Owns the brush it creates and deletes it on scope exit. Copying is deleted so the handle is
  // freed exactly once.
  explicit SolidBrush(TColor color) : handle_(CreateSolidBrush(ColorToRGB(color))) {}
  ~SolidBrush() { DeleteObject(handle_); }
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;
  HBRUSH get() const { return handle_; }

 private:
  HBRUSH handle_;
};

// Takes ownership of a GDI object and selects it into the DC. On destruction it reselects the DC's
// previous object before deleting its own, so the DC never holds a deleted object.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)), object_(object) {}
  ~Selected() {
    SelectObject(dc_, old_);
    DeleteObject(object_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
  HGDIOBJ object_;
};

// The part of a button bitmap that is left out when it is drawn.
constexpr COLORREF kButtonMaskColor = RGB(255, 0, 255);

void Fill(HDC dc, const RECT& r, TColor color) {
  SolidBrush brush(color);
  FillRect(dc, &r, brush.get());
}

// A zero or negative width or height counts as empty, including inverted rectangles.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The row bitmap of one cycle: as wide as the painted window, as high as the tallest
// row so far.
class RowBuffer {
 public:
  // Width is clamped to at least 1 so the bitmap is never requested with zero width.
  RowBuffer(HDC reference, int width) : dc_(CreateCompatibleDC(reference)), width_(std::max(width, 1)) {}
  ~RowBuffer() {
    // The canvas is detached and the original bitmap reselected before the grown bitmap and the DC
    // are deleted.
    canvas.SetHandle(0);
    if (bitmap_ != 0) {
      SelectObject(dc_, old_);
      DeleteObject(bitmap_);
    }
    DeleteDC(dc_);
  }
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;
  // Makes room for a row and places content X at the bitmap's left.
  HDC Row(int height, int windowLeft) {
    // The bitmap only grows. For rows of 16, 24, then 16 pixels, bitmaps are created for 16 and
    // 24, and the last row reuses the 24-pixel one. Earlier contents are not kept.
    if (height > height_) {
      HBITMAP grown = CreateCompatibleBitmap(dc_, width_, height);
      HGDIOBJ previous = SelectObject(dc_, grown);
      // The first SelectObject returns the DC's own bitmap, which old_ keeps for the destructor.
      // Later ones return the previous grown bitmap, which is deleted here.
      if (bitmap_ != 0) {
        DeleteObject(bitmap_);
      } else {
        old_ = previous;
      }
      bitmap_ = grown;
      height_ = height;
    }
    // Shifts logical x so that window x windowLeft lands on bitmap column 0. Callers therefore
    // draw in window coordinates and use window.left as the BitBlt source x.
    SetViewportOrgEx(dc_, -windowLeft, 0, nullptr);
    // Drops any clip region a previous row left on the shared DC.
    SelectClipRgn(dc_, 0);
    return dc_;
  }
  HDC dc() const { return dc_; }
  TCanvas canvas;

 private:
  HDC dc_;
  HBITMAP bitmap_ = 0;
  HGDIOBJ old_ = 0;
  int width_;
  int height_ = 0;
};

}  // namespace

// --- line images ---

int TViewTreePainting::DetermineLineImage(PViewNode node, TLineImage& lineImage) {
  const bool showRoot = (TreeOptions().PaintOptions() & toShowRoot) != 0;
  const bool lines = (TreeOptions().PaintOptions() & toShowTreeLines) != 0;
  // One entry per indentation column: the node's level, plus one for the root column when root
  // lines are shown.
  const std::size_t levels = GetNodeLevel(node) + (showRoot ? 1 : 0);
  lineImage.assign(levels, ltNone);
  // Counts selected ancestors only, not the node itself. PaintTree adds the node's own selection
  // while it paints the row.
  int selected = 0;
  for (PViewNode p = node->Parent; p != root_; p = p->Parent) {
    if (p->Has(vsSelected)) ++selected;
  }
  // The selection count is returned even when no lines are drawn; the line image then stays all
  // ltNone.
  if (levels == 0 || !lines) return selected;
  std::size_t level = levels - 1;
  if (node->Parent != root_) {
    // The node's own column joins it to its parent: a tee when a visible sibling follows,
    // otherwise a corner.
    lineImage[level] = HasVisibleNextSibling(node) ? ltTopDownRight : ltTopRight;
    // Going up, each ancestor's column gets a straight vertical only if that ancestor has a later
    // visible sibling. The walk stops below the top-level ancestor, whose column is entry 0.
    for (PViewNode p = node->Parent; p->Parent != root_ && level > 0; p = p->Parent) {
      --level;
      lineImage[level] = HasVisibleNextSibling(p) ? ltTopDown : ltNone;
    }
  }
  if (showRoot) {
    PViewNode top = node;
    while (top->Parent != root_) top = top->Parent;
    // A top-level node joins only its root-level siblings. A lone node gets ltRight, the first
    // gets ltBottomRight, the last gets ltTopRight, and any other gets a tee.
    if (top == node) {
      const bool first = IsFirstVisibleChild(root_, node), last = IsLastVisibleChild(root_, node);
      lineImage[0] = first && last ? ltRight : first ? ltBottomRight : last ? ltTopRight : ltTopDownRight;
    } else {
      lineImage[0] = HasVisibleNextSibling(top) ? ltTopDown : ltNone;
    }
  }
  return selected;
}

// --- element painters ---

void TViewTreePainting::SetDottedBrush(TCanvas& canvas, TColor color) {
  // The set bits (white) of the pattern take the background colour.
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, linePattern_.data());
  // Two-colour pattern brush for PatBlt. Per the note above, clear bits of linePattern_ draw in
  // the line colour passed in.
  HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);
  HDC dc = canvas.Handle();
  // The new pattern brush stays selected for DrawDottedHLine and DrawDottedVLine, and the brush it
  // replaces is deleted.
  DeleteObject(SelectObject(dc, brush));
  SetTextColor(dc, ColorToRGB(color));
  SetBkColor(dc, ColorToRGB(Color()));
}

void TViewTreePainting::DoGetLineStyle(const void*& bits) {
  if (OnGetLineStyle) OnGetLineStyle(this, bits);
}

void TViewTreePainting::DrawDottedHLine(const TVTPaintInfo& info, int left, int right, int top) {
  // Both ends are included and their order does not matter. For example, left 20 and right 10
  // cover x 10 to 20, which is 11 pixels.
  const RECT r{std::min(left, right), top, std::max(left, right) + 1, top + 1};
  HDC dc = info.Canvas->Handle();
  PatBlt(dc, r.left, r.top, r.right - r.left, 1, PATCOPY);
}

void TViewTreePainting::DrawDottedVLine(const TVTPaintInfo& info, int top, int bottom, int left) {
  HDC dc = info.Canvas->Handle();
  // Same as the horizontal case. Top 5 and bottom 2 cover y 2 to 5, which is 4 pixels.
  PatBlt(dc, left, std::min(top, bottom), 1, std::abs(bottom - top) + 1, PATCOPY);
}

void TViewTreePainting::DrawLinePiece(const TVTPaintInfo& info, TVTLineType type, int x, int vAlign,
                                      int indent, bool reverse) {
  // x is the left edge of one indentation column. Verticals run through its middle. Horizontals go
  // from the middle to the right edge, or to the left edge when reversed. For indent 18 and x 36:
  // the vertical is at 45, and the horizontal runs 45 to 54, or 45 to 36.
  const int half = indent / 2;
  const int top = 0, bottom = static_cast<int>(info.Node->NodeHeight);
  const int hFrom = x + half, hTo = reverse ? x : x + indent;
  switch (type) {
    // Starts at the join height vAlign and runs down, as for the first child in a list.
    case ltBottomRight:
      DrawDottedVLine(info, vAlign, bottom, x + half);
      DrawDottedHLine(info, hFrom, hTo, vAlign);
      break;
    case ltTopDown:
      DrawDottedVLine(info, top, bottom, x + half);
      break;
    case ltTopDownRight:
      DrawDottedVLine(info, top, bottom, x + half);
      DrawDottedHLine(info, hFrom, hTo, vAlign);
      break;
    case ltRight:
      DrawDottedHLine(info, hFrom, hTo, vAlign);
      break;
    // Runs from the row's top down to vAlign, as for a last child.
    case ltTopRight:
      DrawDottedVLine(info, top, vAlign, x + half);
      DrawDottedHLine(info, hFrom, hTo, vAlign);
      break;
    case ltLeft:
      // Band lines sit on the column's edge rather than its middle: the right edge when reversed.
      DrawDottedVLine(info, top, bottom, reverse ? x + indent : x);
      break;
    case ltLeftBottom:
      DrawDottedVLine(info, top, bottom, reverse ? x + indent : x);
      // Closes the band along the row's bottom across the full indent.
      DrawDottedHLine(info, x, x + indent, bottom);
      break;
    case ltNone:
      break;
  }
}

void TViewTreePainting::PaintTreeLines(const TVTPaintInfo& info, int vAlignment, int indentSize,
                                       const TLineImage& lineImage) {
  // The number of levels drawn is limited by both indentSize and the line image's length.
  const int indent = static_cast<int>(Indent());
  const bool bands = LineMode() == lmBands;
  SetDottedBrush(*info.Canvas, Colors().Color(bands ? TVTColors::GridLineColor : TVTColors::TreeLineColor));
  for (int level = 0; level < indentSize && level < static_cast<int>(lineImage.size()); ++level) {
    // Right-to-left rows count columns from the right edge. For right 300, indent 18, level 1, x
    // is 264.
    const int x =
        info.RightToLeft ? info.CellRect.right - (level + 1) * indent : info.CellRect.left + level * indent;
    TVTLineType type = lineImage[static_cast<std::size_t>(level)];
    if (bands) {
      // Bands: a line down the left of every level that has one, closed at the
      // bottom where the level ends.
      type = type == ltNone ? ltNone : (type == ltTopRight || type == ltRight ? ltLeftBottom : ltLeft);
    }
    DrawLinePiece(info, type, x, vAlignment, indent, info.RightToLeft);
  }
}

void TViewTreePainting::DrawButtonBitmap(TBitmap& bitmap, bool expanded) {
  // The whole bitmap is first filled with the mask colour; whatever is not drawn over becomes
  // transparent once added masked.
  bitmap.SetSize(ButtonSize, ButtonSize);
  HDC dc = bitmap.Canvas().Handle();
  const RECT all{0, 0, ButtonSize, ButtonSize};
  Fill(dc, all, static_cast<TColor>(kButtonMaskColor));
  const TVTButtonFillMode mode = ButtonFillMode();
  const COLORREF line = ColorToRGB(Colors().Color(TVTColors::TreeLineColor));
  const COLORREF face = ColorToRGB(mode == fmWindowColor ? clWindow : Color());
  Selected pen(dc, CreatePen(PS_SOLID, 1, line));
  Selected brush(dc, CreateSolidBrush(face));
  // Transparent mode swaps in the stock null brush. The face brush is still deleted when its
  // Selected guard ends.
  if (mode == fmTransparent) SelectObject(dc, GetStockObject(NULL_BRUSH));
  // The triangle style returns here, so it gets no frame, shading or sign.
  if (ButtonStyle() == bsTriangle) {
    // Pointing right while collapsed, down while expanded.
    const POINT right[] = {{2, 0}, {6, 4}, {2, 8}}, down[] = {{0, 2}, {8, 2}, {4, 6}};
    Polygon(dc, expanded ? down : right, 3);
    return;
  }
  Rectangle(dc, 0, 0, ButtonSize, ButtonSize);
  if (mode == fmShaded) {
    // From the window colour at the top to the button face at the bottom.
    const COLORREF top = ColorToRGB(clWindow), bottom = ColorToRGB(clBtnFace);
    for (int y = 1; y < ButtonSize - 1; ++y) {
      // Blends linearly so that row 1 gets the top colour and row ButtonSize-2 the bottom colour.
      // For a size of 9, row 4 is (4-1)/6, exactly halfway.
      auto mix = [y](int a, int b) { return a + (b - a) * (y - 1) / (ButtonSize - 3); };
      Fill(dc, RECT{1, y, ButtonSize - 1, y + 1},
           static_cast<TColor>(RGB(mix(GetRValue(top), GetRValue(bottom)),
                                   mix(GetGValue(top), GetGValue(bottom)),
                                   mix(GetBValue(top), GetBValue(bottom)))));
    }
  }
  // The minus bar is always drawn; a collapsed button adds the vertical bar to make a plus.
  Selected sign(dc, CreatePen(PS_SOLID, 1, ColorToRGB(clWindowText)));
  MoveToEx(dc, 2, ButtonSize / 2, nullptr);
  LineTo(dc, ButtonSize - 2, ButtonSize / 2);
  if (!expanded) {
    MoveToEx(dc, ButtonSize / 2, 2, nullptr);
    LineTo(dc, ButtonSize / 2, ButtonSize - 2);
  }
}

void TViewTreePainting::PrepareButtonBitmaps(bool needButtons, bool needLines) {
  if (needButtons) {
    DrawButtonBitmap(plusBitmap_, false);
    DrawButtonBitmap(minusBitmap_, true);
    // Clearing first keeps plus at index 0 and minus at index 1, the indices PaintNodeButton picks
    // by vsExpanded.
    buttonImages_.Clear();
    buttonImages_.AddMasked(plusBitmap_, static_cast<TColor>(kButtonMaskColor));
    buttonImages_.AddMasked(minusBitmap_, static_cast<TColor>(kButtonMaskColor));
  }
  if (!needLines) return;
  linePattern_ = kDottedLines;
  // An all-zero pattern paints every pixel in the line colour, which gives a solid line.
  if (LineStyle() == lsSolid) linePattern_.fill(0);
  if (LineStyle() == lsCustomStyle) {
    const void* bits = nullptr;
    DoGetLineStyle(bits);
    // A handler may point at a custom pattern. Exactly linePattern_.size() bytes are copied; a
    // null pointer keeps the dotted default.
    if (bits != nullptr) std::memcpy(linePattern_.data(), bits, linePattern_.size());
  }
}

void TViewTreePainting::PaintNodeButton(TCanvas& canvas, PViewNode node, const RECT& r, int buttonX,
                                        int buttonY, bool rightToLeft) {
  // Button bitmaps are built on first use if nothing has prepared them yet.
  if (buttonImages_.Count() == 0) PrepareButtonBitmaps(true, false);
  // In right-to-left cells, buttonX is measured from the cell's right edge.
  const int x = rightToLeft ? r.right - buttonX - ButtonSize : r.left + buttonX;
  ImageList_Draw(buttonImages_.Handle(), node->Has(vsExpanded) ? 1 : 0, canvas.Handle(), x, r.top + buttonY,
                 ILD_TRANSPARENT);
}

void TViewTreePainting::PaintCheckImage(const TVTPaintInfo& info) {
  const TVTImageInfo& check = info.ImageInfo[iiCheck];
  TImageList* images = CheckImages();
  // Nothing is drawn without a check image list or with a negative index.
  if (images == nullptr || check.Index < 0) return;
  // A selected node's box stands on the selection colour, except in a drag image.
  COLORREF background = CLR_NONE;
  if (info.Node->Has(vsSelected) && (info.PaintOptions & poSelectedOnly) == 0) {
    background = ColorToRGB(Colors().Color(HasFocusedLook() ? TVTColors::FocusedSelectionColor
                                                            : TVTColors::UnfocusedSelectionColor));
  }
  // XPos and YPos were set by PaintRowCells' place helper, relative to the cell and centred on the
  // row's join height.
  ImageList_DrawEx(images->Handle(), check.Index, info.Canvas->Handle(), check.XPos, check.YPos, 0, 0,
                   background, CLR_NONE, ILD_NORMAL);
}

void TViewTreePainting::PaintImage(const TVTPaintInfo& info, TVTImageInfoIndex index, bool doOverlay) {
  const TVTImageInfo& image = info.ImageInfo[index];
  if (image.Images == nullptr || image.Index < 0) return;
  PViewNode node = info.Node;
  const bool cut = node->Has(vsCutOrCopy) && InState(tsCutPending);
  // Ghosted-if-unfocused makes blending count the tree as focused even when it lacks focus.
  const bool focused = HasFocusedLook() || (TreeOptions().PaintOptions() & toGhostedIfUnfocused) != 0;
  UINT style = ILD_TRANSPARENT;
  bool ghosted = false;
  int overlay = -1;
  if (doOverlay) overlay = NodeImageIndex(node, ikOverlay, info.Column, ghosted);
  // Overlays 0 to 14 travel in the image list's overlay bits as index plus one. Overlay 3, for
  // example, adds 4 << 8. Larger indices are drawn afterwards as a separate image.
  if (overlay >= 0 && overlay <= 14) style |= static_cast<UINT>(overlay + 1) << 8;
  // Blended when ghosted images are enabled, or when a node is selected without full-row select or
  // grid extensions, or when a cut is pending.
  const bool blended =
      ((TreeOptions().PaintOptions() & toUseBlendedImages) != 0 && focused && image.Ghosted) ||
      (node->Has(vsSelected) && (TreeOptions().SelectionOptions() & toFullRowSelect) == 0 &&
       (TreeOptions().MiscOptions() & toGridExtensions) == 0) ||
      cut;
  if (blended) style |= ILD_BLEND50;
  const bool enabled = !node->Has(vsDisabled) && Enabled();
  // Disabled nodes and trees take the plain disabled draw; the overlay bits and blend style apply
  // only to enabled ones.
  if (!enabled) {
    image.Images->Draw(*info.Canvas, image.XPos, image.YPos, image.Index, false);
  } else {
    image.Images->DrawStyled(*info.Canvas, image.XPos, image.YPos, image.Index, style);
  }
  if (overlay > 14) image.Images->Draw(*info.Canvas, image.XPos, image.YPos, overlay, enabled);
}

// The base class draws no cell content of its own; subclasses fill it in here.
void TViewTreePainting::DoPaintNode(TVTPaintInfo&) {}

void TViewTreePainting::DoPaintDropMark(TCanvas& canvas, PViewNode, const RECT& r) {
  // Only above and below drops get a mark; drops onto a node show through the selection colours
  // instead.
  if (LastDropMode != dmAbove && LastDropMode != dmBelow) return;
  const LONG l = r.left, t = r.top, rr = r.right, b = r.bottom;
  const POINT above[] = {{l + 2, t},      {rr - 2, t},    {rr - 2, t + 6},
                         {rr - 6, t + 2}, {l + 6, t + 2}, {l + 2, t + 6}};
  const POINT below[] = {{l + 2, b - 1},  {rr - 2, b - 1}, {rr - 2, b - 8},
                         {rr - 7, b - 3}, {l + 7, b - 3},  {l + 2, b - 8}};
  HDC dc = canvas.Handle();
  // A null pen means the six-point marker is filled but not outlined.
  Selected pen(dc, CreatePen(PS_NULL, 1, 0));
  Selected brush(dc, CreateSolidBrush(ColorToRGB(Colors().Color(TVTColors::DropMarkColor))));
  Polygon(dc, LastDropMode == dmAbove ? above : below, 6);
}

void TViewTreePainting::PaintSelectionRectangle(TCanvas& target, int windowOrgX, const RECT& selectionRect,
                                                const RECT& targetRect) {
  HDC dc = target.Handle();
  // Moves the band from content x into target x. PaintTree passes 0 here and has already moved the
  // band into row coordinates.
  const RECT band{selectionRect.left - windowOrgX, selectionRect.top, selectionRect.right - windowOrgX,
                  selectionRect.bottom};
  const RECT part{std::max(band.left, targetRect.left), std::max(band.top, targetRect.top),
                  std::min(band.right, targetRect.right), std::min(band.bottom, targetRect.bottom)};
  // Rows the band misses get nothing drawn.
  if (Empty(part)) return;
  // The band's own edges only: it is drawn a row at a time, clipped to each row.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, targetRect.left, targetRect.top, targetRect.right, targetRect.bottom);
  if (DrawSelectionMode() == smBlendedRectangle && TreeGlobals().MMXAvailable) {
    AlphaBlend(0, dc, part, POINT{0, 0}, bmConstantAlphaAndColor, SelectionBlendFactor(),
               static_cast<int>(ColorToRGB(Colors().Color(TVTColors::SelectionRectangleBlendColor))));
    SolidBrush border(Colors().Color(TVTColors::SelectionRectangleBorderColor));
    FrameRect(dc, &band, border.get());
  } else {
    // DrawFocusRect uses the DC's text and background colours; white on black is set for it, then
    // the previous colours are restored.
    const COLORREF text = SetTextColor(dc, RGB(255, 255, 255)), back = SetBkColor(dc, RGB(0, 0, 0));
    DrawFocusRect(dc, &band);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
  }
  RestoreDC(dc, saved);
}

TColumnIndex TViewTreePainting::FitCellPaintRect(TVTPaintInfo& info) {
  // The cell rectangle is left unchanged. The result is the next visible column, or InvalidColumn
  // when columns are off, and PaintRowCells advances with it.
  return Header().UseColumns() ? Header().Columns().NextVisibleColumn(info.Column) : InvalidColumn;
}

bool TViewTreePainting::HasFocusedLook() {
  // Popup mode always paints as focused, whether or not the window has focus.
  return (HandleAllocated() && GetFocus() == Handle()) || (TreeOptions().PaintOptions() & toPopupMode) != 0;
}

bool TViewTreePainting::UsesBackgroundPicture(TVTPaintOptions8 options) {
  // All three must hold: the option is on, a bitmap is loaded, and the cycle asks for backgrounds.
  return (TreeOptions().PaintOptions() & toShowBackground) != 0 && !Background().Bitmap().Empty() &&
         (options & poBackground) != 0;
}

bool TViewTreePainting::BlendsSelection() const {
  return TreeGlobals().MMXAvailable && (TreeOptions().PaintOptions() & toUseBlendedSelection) != 0;
}

void TViewTreePainting::DrawBackgroundPicture(HDC dc, const RECT& area, int contentTop) {
  TBitmap& picture = Background().Bitmap();
  const int w = picture.Width(), h = picture.Height();
  HDC source = picture.Canvas().Handle();
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  // contentTop is the area's top in content coordinates; subtracting it places the picture's
  // vertical offset inside the row bitmap.
  const int x0 = BackgroundOffsetX(), y0 = BackgroundOffsetY() - contentTop;
  if ((TreeOptions().PaintOptions() & toStaticBackground) != 0) {
    Fill(dc, area, Color());
    BitBlt(dc, x0, y0, w, h, source, 0, 0, SRCCOPY);
  } else {
    // Tiles in picture-sized steps from the offsets, the first one at or before the
    // area's corner.
    auto first = [](int from, int origin, int step) {
      // Floor division also handles areas before the origin. For origin -10, step 32, from 50:
      // floor(60/32) is 1, so the first tile is at 22. For from 0 and origin 10: floor(-10/32) is
      // -1, giving -22.
      return origin + static_cast<int>(std::floor(static_cast<double>(from - origin) / step)) * step;
    };
    for (int y = first(area.top, y0, h); y < area.bottom; y += h) {
      for (int x = first(area.left, x0, w); x < area.right; x += w)
        BitBlt(dc, x, y, w, h, source, 0, 0, SRCCOPY);
    }
  }
  RestoreDC(dc, saved);
}

void TViewTreePainting::PaintRowBackground(TVTPaintInfo& info, const RECT& row, int rowTop) {
  TColor color = Color();
  TItemEraseAction action = eaDefault;
  TCanvas& canvas = *info.Canvas;
  DoBeforeItemErase(canvas, info.Node, row, color, action);
  HDC dc = canvas.Handle();
  // The handler may change the colour and the action. eaColor fills with its colour, eaDefault
  // paints normally, and any other action leaves the row undrawn before the after-erase hook.
  if (action == eaColor) {
    Fill(dc, row, color);
  } else if (action == eaDefault && UsesBackgroundPicture(info.PaintOptions)) {
    DrawBackgroundPicture(dc, row, rowTop);
  } else if (action == eaDefault) {
    // The row a drop would land on shows as a block too: its text is painted in the
    // selection's text colour, which needs the block behind it.
    const bool dropTarget =
        info.Node == dropTargetNode_ && (LastDropMode == dmOnNode || info.Node->Has(vsSelected));
    const bool block = (info.PaintOptions & poDrawSelection) != 0 &&
                       (TreeOptions().SelectionOptions() & toFullRowSelect) != 0 &&
                       (info.Node->Has(vsSelected) || dropTarget) &&
                       (TreeOptions().PaintOptions() & toUseBlendedSelection) == 0;
    Fill(dc, row, Color());
    if (block) {
      RECT r = row;
      // Keeps the bottom pixel free so the horizontal grid line drawn later stays visible.
      if ((TreeOptions().PaintOptions() & toShowHorzGridLines) != 0) --r.bottom;
      const bool focused = HasFocusedLook();
      const TVTColors::Index fill = dropTarget ? TVTColors::DropTargetColor
                                    : focused  ? TVTColors::FocusedSelectionColor
                                               : TVTColors::UnfocusedSelectionColor;
      const TVTColors::Index border = dropTarget ? TVTColors::DropTargetBorderColor
                                      : focused  ? TVTColors::FocusedSelectionBorderColor
                                                 : TVTColors::UnfocusedSelectionBorderColor;
      Selected brush(dc, CreateSolidBrush(ColorToRGB(Colors().Color(fill))));
      Selected pen(dc, CreatePen(PS_SOLID, 1, ColorToRGB(Colors().Color(border))));
      // The same radius is used for the per-cell rectangle in PaintSelectionAndFocus.
      const int radius = static_cast<int>(SelectionCurveRadius());
      RoundRect(dc, r.left, r.top, r.right, r.bottom, radius, radius);
    }
  }
  DoAfterItemErase(canvas, info.Node, row);
}

void TViewTreePainting::PaintSelectionAndFocus(TVTPaintInfo& info) {
  HDC dc = info.Canvas->Handle();
  // PaintRowCells clears poColumnColor for parent-coloured columns and full-row selected rows,
  // letting the row background show.
  if ((info.PaintOptions & poColumnColor) != 0)
    Fill(dc, info.CellRect, Header().Columns()[info.Column].Color());
  DoBeforeCellPaint(*info.Canvas, info.Node, info.Column, info.CellRect);
  const bool fullRow = (TreeOptions().SelectionOptions() & toFullRowSelect) != 0;
  const bool gridExtensions = (TreeOptions().MiscOptions() & toGridExtensions) != 0;
  // Without full-row select, only the focused column gets a selection or focus rectangle.
  if (info.Column != focusedColumn_ && !fullRow) return;
  // The selection covers the content's width placed as the cell aligns it.
  RECT selection = info.CellRect;
  if (!gridExtensions && !fullRow) {
    // The rectangle shrinks to the node width plus two margins, placed by alignment. For content
    // 10 to 210 and width 88: left gives 10 to 98, right gives 122 to 210, and centre gives 66 to
    // 154.
    const int width = info.NodeWidth + 2 * TextMargin();
    selection = info.ContentRect;
    TAlignment alignment = info.Alignment;
    // Right-to-left swaps left and right justification; centre stays.
    if (info.RightToLeft && alignment != taCenter)
      alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    if (alignment == taLeftJustify) selection.right = std::min<LONG>(selection.left + width, selection.right);
    if (alignment == taRightJustify) selection.left = std::max<LONG>(selection.right - width, selection.left);
    if (alignment == taCenter) {
      const LONG middle = (selection.left + selection.right) / 2;
      selection.left = std::max<LONG>(middle - width / 2, selection.left);
      selection.right = std::min<LONG>(selection.left + width, selection.right);
    }
  }
  const bool focusedLook = HasFocusedLook();
  if ((info.PaintOptions & poDrawSelection) != 0 && !Empty(selection)) {
    // Count means no fill. A drop target takes precedence over the node's own selection.
    TVTColors::Index fill = TVTColors::Count, border = TVTColors::Count;
    if (info.Node == dropTargetNode_ && (LastDropMode == dmOnNode || info.Node->Has(vsSelected))) {
      fill = TVTColors::DropTargetColor;
      border = TVTColors::DropTargetBorderColor;
    } else if (info.Node->Has(vsSelected)) {
      fill = focusedLook ? TVTColors::FocusedSelectionColor : TVTColors::UnfocusedSelectionColor;
      border =
          focusedLook ? TVTColors::FocusedSelectionBorderColor : TVTColors::UnfocusedSelectionBorderColor;
    }
    // A full-row block is the row's background already.
    const bool block = fullRow && (TreeOptions().PaintOptions() & toUseBlendedSelection) == 0;
    // Blending needs MMX and the blended-selection option; otherwise a rounded rectangle is drawn
    // in the fill and border colours.
    if (fill != TVTColors::Count && !block && BlendsSelection()) {
      AlphaBlend(0, dc, selection, POINT{0, 0}, bmConstantAlphaAndColor, SelectionBlendFactor(),
                 static_cast<int>(ColorToRGB(Colors().Color(fill))));
    } else if (fill != TVTColors::Count && !block) {
      Selected brush(dc, CreateSolidBrush(ColorToRGB(Colors().Color(fill))));
      Selected pen(dc, CreatePen(PS_SOLID, 1, ColorToRGB(Colors().Color(border))));
      const int radius = static_cast<int>(SelectionCurveRadius());
      RoundRect(dc, selection.left, selection.top, selection.right, selection.bottom, radius, radius);
    }
  }
  // Only the focused node in the focused column gets the focus rectangle, and only with a focused
  // look. Grid extensions frame the whole cell.
  if ((info.PaintOptions & poDrawFocusRect) != 0 && info.Column == focusedColumn_ && focusedLook &&
      info.Node == focusedNode_) {
    const RECT focus = gridExtensions ? info.CellRect : selection;
    const COLORREF text = SetTextColor(dc, RGB(255, 255, 255)), back = SetBkColor(dc, RGB(0, 0, 0));
    DrawFocusRect(dc, &focus);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
  }
}

void TViewTreePainting::MeasureItemHeight(TCanvas&, PViewNode node) {
  // Each node is measured once; the flag is set before the handler runs.
  if (node->Has(vsHeightMeasured)) return;
  node->Include(vsHeightMeasured);
  int height = node->NodeHeight;
  DoMeasureItem(node, height);
  // Only a positive height that differs is applied. For example, going from 18 to 30 adjusts the
  // total height by +12, with cache validation stopped first and the cache invalidated afterwards.
  if (height != node->NodeHeight && height > 0) {
    const std::int64_t delta = static_cast<std::int64_t>(height) - node->NodeHeight;
    StopCacheValidation();
    node->NodeHeight = static_cast<std::uint16_t>(height);
    AdjustTotalHeight(node, delta);
    InvalidateCache();
  }
}

// --- the cycle ---

void TViewTreePainting::PaintRowCells(TVTPaintInfo& info, const RECT& window, int vAlign,
                                      const TLineImage& lineImage, bool columns, TColumnIndex editColumn) {
  TViewTreeColumns& headerColumns = Header().Columns();
  // The row is in row-bitmap coordinates, with top 0, and spans at least the client width and
  // rangeX_.
  const RECT row{window.left, 0,
                 std::max<LONG>(window.right, std::max<LONG>(TreeClientRect().right, rangeX_)),
                 static_cast<LONG>(info.Node->NodeHeight)};
  // Without columns, the loop runs once with NoColumn; FitCellPaintRect then returns
  // InvalidColumn.
  TColumnIndex column = columns ? headerColumns.FirstVisibleColumn() : NoColumn;
  const TVTPaintOptions8 options = info.PaintOptions;
  const TColumnIndex main = MainColumnOrNone();
  HDC dc = info.Canvas->Handle();
  while (column != InvalidColumn) {
    info.Column = column;
    // Options are restored per column because the previous column may have cleared bits.
    info.PaintOptions = options;
    if ((options & poMainOnly) != 0 && column != main) {
      column = columns ? headerColumns.NextVisibleColumn(column) : InvalidColumn;
      continue;
    }
    if (columns) {
      const TViewTreeColumn& c = headerColumns[column];
      info.CellRect = RECT{c.StoredLeft(), 0, c.StoredLeft() + c.Width(), row.bottom};
      info.Position = c.Position();
      if (c.Has(coParentColor) ||
          (info.Node->Has(vsSelected) && (TreeOptions().SelectionOptions() & toFullRowSelect) != 0 &&
           (options & poDrawSelection) != 0)) {
        info.PaintOptions &= static_cast<TVTPaintOptions8>(~poColumnColor);
      }
    } else {
      info.CellRect = row;
      info.PaintOptions &= static_cast<TVTPaintOptions8>(~poColumnColor);
    }
    // The edited cell gets no selection, and DoPaintNode is skipped for it.
    const bool edited = InState(tsEditing) && info.Node == focusedNode_ && (!columns || column == editColumn);
    if (edited) info.PaintOptions &= static_cast<TVTPaintOptions8>(~poDrawSelection);
    const TColumnIndex next = FitCellPaintRect(info);
    // Cells that end at or before the window's left are skipped, but their next column was taken
    // first.
    if (info.CellRect.right <= window.left) {
      column = next;
      continue;
    }
    info.Layout = LayoutCell(info.Node, column, info.CellRect);
    info.RightToLeft = info.Layout.RightToLeft;
    info.Alignment = info.Layout.Alignment;
    info.ContentRect = info.Layout.Content;
    info.NodeWidth = DoGetNodeWidth(info.Node, column, info.Canvas);
    // Clears the slot, and leaves it empty for a negative layout offset. Otherwise x is
    // cell-relative, and y centres the image on vAlign: vAlign 9 with height 16 gives y 1.
    auto place = [&](TVTImageInfoIndex slot, int left, SIZE size, TImageList* list, int index, bool ghosted) {
      info.ImageInfo[slot] = TVTImageInfo{};
      if (left < 0) return;
      info.ImageInfo[slot] =
          TVTImageInfo{index, info.CellRect.left + left, vAlign - size.cy / 2, ghosted, list};
    };
    bool ghosted = false;
    // The check slot carries no list; PaintCheckImage draws from CheckImages.
    place(iiCheck, info.Layout.CheckLeft, SIZE{CheckImageSize, CheckImageSize}, nullptr,
          GetCheckImage(info.Node), false);
    TImageList* stateImages = nullptr;
    const int state =
        info.Layout.StateLeft >= 0 ? NodeImageIndex(info.Node, ikState, column, ghosted, &stateImages) : -1;
    place(iiState, info.Layout.StateLeft, info.Layout.StateSize, stateImages, state, ghosted);
    TImageList* images = nullptr;
    const int normal = info.Layout.ImageLeft >= 0
                           ? NodeImageIndex(info.Node, info.Node->Has(vsSelected) ? ikSelected : ikNormal,
                                            column, ghosted, &images)
                           : -1;
    place(iiNormal, info.Layout.ImageLeft, info.Layout.ImageSize, images, normal, ghosted);
    // Saved per cell so the clip and grid shrinking are undone at the end of the cell.
    const int saved = SaveDC(dc);
    if (columns)
      IntersectClipRect(dc, info.CellRect.left, info.CellRect.top, info.CellRect.right, info.CellRect.bottom);
    const bool grid = (info.PaintOptions & poGridLines) != 0;
    if (grid && (TreeOptions().PaintOptions() & toShowHorzGridLines) != 0) {
      // In band mode, the main column's horizontal grid line starts after the indentation, so it
      // does not cross the bands.
      const int left = column == main && LineMode() == lmBands && !info.RightToLeft
                           ? info.CellRect.left + info.Layout.IndentWidth
                           : info.CellRect.left;
      const int right = column == main && LineMode() == lmBands && info.RightToLeft
                            ? info.CellRect.right - info.Layout.IndentWidth
                            : info.CellRect.right;
      Fill(dc, RECT{left, info.CellRect.bottom - 1, right, info.CellRect.bottom},
           Colors().Color(TVTColors::GridLineColor));
      // The cell and content lose their bottom pixel to the grid line.
      --info.CellRect.bottom;
      --info.ContentRect.bottom;
    }
    // Each cell gets its right grid line, except the last when the header auto-resizes. Empty
    // right-to-left cells skip the line but still lose the pixel.
    if (columns && grid && (TreeOptions().PaintOptions() & toShowVertGridLines) != 0 &&
        ((Header().Options() & hoAutoResize) == 0 ||
         static_cast<int>(info.Position) != headerColumns.Count() - 1)) {
      if (!info.RightToLeft || !DoGetCellIsEmpty(info.Node, column)) {
        Fill(dc, RECT{info.CellRect.right - 1, info.CellRect.top, info.CellRect.right, info.CellRect.bottom},
             Colors().Color(TVTColors::GridLineColor));
      }
      --info.CellRect.right;
      info.ContentRect.right = std::min(info.ContentRect.right, info.CellRect.right);
    }
    PaintSelectionAndFocus(info);
    // Tree lines, the expand button and the check box appear only in the main column.
    if (column == main) {
      if ((TreeOptions().PaintOptions() & toShowTreeLines) != 0 || LineMode() == lmBands) {
        PaintTreeLines(info, vAlign, static_cast<int>(lineImage.size()), lineImage);
      }
      if (info.Layout.ButtonLeft >= 0) {
        PaintNodeButton(*info.Canvas, info.Node, info.CellRect,
                        info.RightToLeft
                            ? info.CellRect.right - info.CellRect.left - info.Layout.ButtonLeft - ButtonSize
                            : info.Layout.ButtonLeft,
                        vAlign - ButtonSize / 2, info.RightToLeft);
      }
      if (info.ImageInfo[iiCheck].XPos != 0 || info.Layout.CheckLeft >= 0) {
        if (info.Layout.CheckLeft >= 0) PaintCheckImage(info);
      }
    }
    // State images go first, then the normal image with its overlay.
    PaintImage(info, iiState, false);
    PaintImage(info, iiNormal, true);
    // DoPaintNode is skipped for the edited cell.
    if (!edited) DoPaintNode(info);
    DoAfterCellPaint(*info.Canvas, info.Node, column, info.CellRect);
    RestoreDC(dc, saved);
    column = next;
  }
}

void TViewTreePainting::PaintBelowLastRow(TCanvas& canvas, const RECT& area, int contentTop, bool columns,
                                          TVTPaintOptions8 options) {
  // A handler returning true owns the whole area.
  if (DoPaintBackground(canvas, area)) return;
  HDC dc = canvas.Handle();
  if (UsesBackgroundPicture(options)) {
    DrawBackgroundPicture(dc, area, contentTop);
    return;
  }
  Fill(dc, area, Color());
  if (!columns) return;
  TViewTreeColumns& headerColumns = Header().Columns();
  // Full vertical grid lines below the rows need the grid-lines option, vertical grid lines and
  // full vertical lines together.
  const bool fullGrid = (options & poGridLines) != 0 &&
                        (TreeOptions().PaintOptions() & toShowVertGridLines) != 0 &&
                        (TreeOptions().PaintOptions() & toFullVertGridLines) != 0;
  for (TColumnIndex column : headerColumns.VisibleColumns()) {
    const TViewTreeColumn& c = headerColumns[column];
    const RECT strip{c.StoredLeft(), area.top, c.StoredLeft() + c.Width(), area.bottom};
    // Below the last row, each visible column fills its own strip, in its colour or the tree's for
    // parent-coloured columns.
    Fill(dc, strip, c.Has(coParentColor) ? Color() : c.Color());
    if (fullGrid)
      Fill(dc, RECT{strip.right - 1, strip.top, strip.right, strip.bottom},
           Colors().Color(TVTColors::GridLineColor));
  }
}

void TViewTreePainting::PaintTree(TCanvas& targetCanvas, const RECT& window, POINT target,
                                  TVTPaintOptions8 paintOptions) {
  // tsPainting is cleared by the ScopeExit inside the block, even if painting leaves it early.
  DoStateChange(tsPainting);
  DoBeforePaint(targetCanvas);
  HDC targetDc = targetCanvas.Handle();
  const int width = window.right - window.left;
  // One row-wide bitmap is reused for every row of this cycle.
  RowBuffer buffer(targetDc, width);
  {
    const platform::ScopeExit leavePainting([this] { DoStateChange(0, tsPainting); });
    const bool columns = Header().UseColumns();
    const TVTPaintOptions visual = TreeOptions().PaintOptions();
    // Selection is hidden always with toAlwaysHideSelection, and otherwise with toHideSelection
    // while the tree looks unfocused.
    if ((visual & toAlwaysHideSelection) != 0 || ((visual & toHideSelection) != 0 && !HasFocusedLook())) {
      paintOptions &= static_cast<TVTPaintOptions8>(~poDrawSelection);
    }
    if ((visual & toHideFocusRect) != 0) paintOptions &= static_cast<TVTPaintOptions8>(~poDrawFocusRect);
    // The rubber band, normalised, while one is drawn.
    const RECT corners = SelectionRect();
    // Normalised rubber band in content coordinates; it stays empty unless a band is pending or
    // being drawn.
    RECT band{std::min(corners.left, corners.right), std::min(corners.top, corners.bottom),
              std::max(corners.left, corners.right), std::max(corners.top, corners.bottom)};
    if (!InState(tsDrawSelPending | tsDrawSelecting)) band = RECT{};
    int rowTop = 0;
    // The loop treats rowTop as that row's top in content coordinates, which may lie above
    // window.top.
    PViewNode node = GetNodeAt(0, window.top, false, rowTop);
    TLineImage lineImage;
    // Starts at the number of selected ancestors. Each row adds its own selection at 816 and
    // removes it at 863, so with poSelectedOnly only rows at or inside a selected node are
    // painted.
    int selectionLevel = node != nullptr ? DetermineLineImage(node, lineImage) : 0;
    int drawn = 0;
    while (node != nullptr && rowTop < window.bottom) {
      EnsureInitialized(node);
      if (node->Has(vsSelected)) ++selectionLevel;
      MeasureItemHeight(targetCanvas, node);
      const int height = node->NodeHeight;
      // Rows partly above the window start above the target.
      const int skip = std::max(window.top - rowTop, 0);
      // For window 100 to 300: a row at 90 with height 20 gives skip 10 and visible 10, and a row
      // at 290 with height 20 gives visible 10.
      const int visibleHeight = std::min(rowTop + height, static_cast<int>(window.bottom)) - rowTop - skip;
      // Rows left out in selected-only mode still advance drawn, leaving their space blank in the
      // target.
      if ((paintOptions & poSelectedOnly) == 0 || selectionLevel > 0) {
        HDC dc = buffer.Row(height, window.left);
        buffer.canvas.SetHandle(dc);
        buffer.canvas.Font().Assign(&Font());
        SelectObject(dc, Font().Handle());
        // Brush origin parity follows the window's left and the row's top, so the dotted pattern
        // stays continuous across rows and scrolling.
        SetBrushOrgEx(dc, window.left & 1, rowTop & 1, nullptr);
        TVTPaintInfo info;
        info.Canvas = &buffer.canvas;
        info.PaintOptions = paintOptions;
        info.Node = node;
        info.BrushOrigin = POINT{window.left & 1, rowTop & 1};
        const RECT row{window.left, 0, window.right, height};
        // Align counts down from the row's top by default, or up from its bottom with
        // naFromBottom.
        int vAlign = node->Align;
        if (NodeAlignment() == naFromBottom) vAlign = height - node->Align;
        if (NodeAlignment() == naProportional) {
          const int imageHeight = Images != nullptr        ? Images->Height()
                                  : StateImages != nullptr ? StateImages->Height()
                                                           : 0;
          if (imageHeight > 0) {
            // Proportional: Align is a percentage of the free height, plus half the image. For
            // height 40, image 16, Align 50: MulDiv(24, 50, 100) is 12, plus 8 gives 20.
            vAlign = MulDiv(height - imageHeight, node->Align, 100) + imageHeight / 2;
          } else if ((visual & toShowButtons) != 0) {
            vAlign = MulDiv(height - ButtonSize, node->Align, 100) + ButtonSize / 2;
          } else {
            vAlign = MulDiv(height, node->Align, 100);
          }
        }
        // A handler returning true replaces the default row painting; the rubber band is still
        // drawn over it.
        if (!DoBeforeItemPaint(buffer.canvas, node, row)) {
          PaintRowBackground(info, row, rowTop);
          PaintRowCells(info, window, vAlign, lineImage, columns, editColumn_);
          DoAfterItemPaint(buffer.canvas, node, row);
          if ((paintOptions & poDrawDropMark) != 0 && node == dropTargetNode_)
            DoPaintDropMark(buffer.canvas, node, row);
        }
        if (!Empty(band)) PaintSelectionRectangle(buffer.canvas, 0, Moved(band, 0, -rowTop), row);
        if (visibleHeight > 0) {
          // Copies only the visible slice; skip picks the first row-bitmap line that falls inside
          // the window.
          BitBlt(targetDc, target.x, target.y + drawn, width, visibleHeight, dc, window.left, skip, SRCCOPY);
        }
        buffer.canvas.SetHandle(0);
      }
      drawn += std::max(visibleHeight, 0);
      rowTop += height;
      if (node->Has(vsSelected)) --selectionLevel;
      PViewNode next = GetNextVisible(node);
      if (next != nullptr) {
        // Leaving subtrees of selected ancestors lowers the selection level.
        selectionLevel = DetermineLineImage(next, lineImage);
      }
      node = next;
    }
    // Space below the last row is painted once, from the later of the last row's end and the
    // window's top.
    if (rowTop < window.bottom) {
      const int top = std::max(rowTop, static_cast<int>(window.top));
      const int height = window.bottom - top;
      HDC dc = buffer.Row(height, window.left);
      buffer.canvas.SetHandle(dc);
      const RECT area{window.left, 0, window.right, height};
      PaintBelowLastRow(buffer.canvas, area, top, columns, paintOptions);
      if (!Empty(band)) PaintSelectionRectangle(buffer.canvas, 0, Moved(band, 0, -top), area);
      BitBlt(targetDc, target.x, target.y + drawn, width, height, dc, window.left, 0, SRCCOPY);
      buffer.canvas.SetHandle(0);
    }
    DoAfterPaint(targetCanvas);
  }
}

void TViewTreePainting::DoBeforePaint(TCanvas& canvas) {
  if (OnBeforePaint) OnBeforePaint(this, canvas);
}

void TViewTreePainting::DoAfterPaint(TCanvas& canvas) {
  if (OnAfterPaint) OnAfterPaint(this, canvas);
}

bool TViewTreePainting::DoPaintBackground(TCanvas& canvas, const RECT& r) {
  // Stays false unless the handler sets it, in which case PaintBelowLastRow skips its own filling.
  bool handled = false;
  if (OnPaintBackground) OnPaintBackground(this, canvas, r, handled);
  return handled;
}

void TViewTreePainting::DoBeforeItemErase(TCanvas& canvas, PViewNode node, const RECT& itemRect,
                                          TColor& color, TItemEraseAction& eraseAction) {
  if (OnBeforeItemErase) OnBeforeItemErase(this, canvas, node, itemRect, color, eraseAction);
}

void TViewTreePainting::DoAfterItemErase(TCanvas& canvas, PViewNode node, const RECT& itemRect) {
  if (OnAfterItemErase) OnAfterItemErase(this, canvas, node, itemRect);
}

bool TViewTreePainting::DoBeforeItemPaint(TCanvas& canvas, PViewNode node, const RECT& itemRect) {
  // A true result makes PaintTree skip the default row painting.
  bool customDraw = false;
  if (OnBeforeItemPaint) OnBeforeItemPaint(this, canvas, node, itemRect, customDraw);
  return customDraw;
}

void TViewTreePainting::DoAfterItemPaint(TCanvas& canvas, PViewNode node, const RECT& itemRect) {
  if (OnAfterItemPaint) OnAfterItemPaint(this, canvas, node, itemRect);
}

void TViewTreePainting::DoBeforeCellPaint(TCanvas& canvas, PViewNode node, TColumnIndex column,
                                          const RECT& cellRect) {
  if (OnBeforeCellPaint) OnBeforeCellPaint(this, canvas, node, column, cellRect);
}

void TViewTreePainting::DoAfterCellPaint(TCanvas& canvas, PViewNode node, TColumnIndex column,
                                         const RECT& cellRect) {
  if (OnAfterCellPaint) OnAfterCellPaint(this, canvas, node, column, cellRect);
}

void TViewTreePainting::PaintBorder() {
  // Nothing is drawn without a bevel or a border width, or before the window exists.
  if ((BevelKind() == bkNone && BorderWidth() == 0) || !HandleAllocated()) return;
  HDC dc = GetWindowDC(Handle());
  // The window system draws no frame here: the bevels start at the window's edge.
  RECT r{0, 0, Width(), Height()};
  UINT sides = 0;
  if ((BevelEdges() & beLeft) != 0) sides |= BF_LEFT;
  if ((BevelEdges() & beTop) != 0) sides |= BF_TOP;
  if ((BevelEdges() & beRight) != 0) sides |= BF_RIGHT;
  if ((BevelEdges() & beBottom) != 0) sides |= BF_BOTTOM;
  const UINT look = BevelKind() == bkFlat ? BF_FLAT : BevelKind() == bkSoft ? BF_SOFT : 0;
  auto bevel = [&](TBevelCut cut, UINT raised, UINT sunken) {
    // bvSpace draws no edge but still reserves BevelWidth on the chosen sides.
    if (BevelKind() == bkNone || cut == bvNone) return;
    if (cut != bvSpace) {
      RECT edge = r;
      DrawEdge(dc, &edge, cut == bvRaised ? raised : sunken, sides | look);
    }
    const int w = BevelWidth();
    // Each drawn bevel moves the next one inward. For width 200 with left and right sides and
    // BevelWidth 2, r becomes 2 to 198.
    r = RECT{r.left + ((sides & BF_LEFT) != 0 ? w : 0), r.top + ((sides & BF_TOP) != 0 ? w : 0),
             r.right - ((sides & BF_RIGHT) != 0 ? w : 0), r.bottom - ((sides & BF_BOTTOM) != 0 ? w : 0)};
  };
  bevel(BevelOuter(), BDR_RAISEDOUTER, BDR_SUNKENOUTER);
  bevel(BevelInner(), BDR_RAISEDINNER, BDR_SUNKENINNER);
  if (BorderWidth() > 0) {
    const int saved = SaveDC(dc);
    const int b = BorderWidth();
    // Excluding the inner rectangle leaves a ring BorderWidth thick inside the bevels for the
    // border colour.
    ExcludeClipRect(dc, r.left + b, r.top + b, r.right - b, r.bottom - b);
    Fill(dc, r, Colors().Color(TVTColors::BorderColor));
    RestoreDC(dc, saved);
  }
  ReleaseDC(Handle(), dc);
}

void TViewTreePainting::Paint() {
  TCanvas& canvas = Canvas();
  RECT update{};
  GetClipBox(canvas.Handle(), &update);
  // An empty clip box means nothing needs painting.
  if (Empty(update)) return;
  const int rtl = UseRightToLeftAlignment() && Header().UseColumns() ? RightToLeftShift(true) : 0;
  const int fixed = Header().Columns().FixedColumnsTotalWidth();
  // With no fixed columns, the update area maps straight to content. Update left 10 with
  // effectiveOffsetX_ 100 gives window left 110, and update top 0 with offsetY_ -50 gives window
  // top 50.
  if (fixed == 0) {
    RECT window = update;
    const POINT target{update.left, update.top};
    window.left += effectiveOffsetX_ - rtl;
    window.right += effectiveOffsetX_ - rtl;
    window.top -= offsetY_;
    window.bottom -= offsetY_;
    PaintTree(canvas, window, target, DefaultPaintCycleOptions);
    return;
  }
  // Fixed columns never scroll horizontally: they and the rest are painted apart.
  const RECT client = TreeClientRect();
  // The fixed part covers content x from client.left to the fixed width, without horizontal
  // scrolling, and the whole client height.
  RECT window{client.left, client.top - offsetY_, fixed, client.bottom - offsetY_};
  window.left -= rtl;
  window.right -= rtl;
  PaintTree(canvas, window, POINT{client.left, client.top}, DefaultPaintCycleOptions);
  // When fixed columns fill the client, there is no scrolled part to paint.
  if (fixed >= client.right) return;
  window = RECT{fixed + effectiveOffsetX_ - rtl, client.top - offsetY_,
                client.right + effectiveOffsetX_ - rtl, client.bottom - offsetY_};
  PaintTree(canvas, window, POINT{fixed, client.top}, DefaultPaintCycleOptions);
}

void TViewTreePainting::ClearEvents() {
  // Base handlers go first; clearing these turns every Do* method here into a no-op.
  TViewTreePositions::ClearEvents();
  OnBeforePaint = nullptr;
  OnAfterPaint = nullptr;
  OnBeforeItemErase = nullptr;
  OnAfterItemErase = nullptr;
  OnBeforeItemPaint = nullptr;
  OnAfterItemPaint = nullptr;
  OnBeforeCellPaint = nullptr;
  OnAfterCellPaint = nullptr;
  OnPaintBackground = nullptr;
  OnGetLineStyle = nullptr;
}
