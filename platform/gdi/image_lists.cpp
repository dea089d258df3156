/*
 * Keeps image lists as ImageList records behind handles of kind kImageListKind, each holding
 * same-sized premultiplied blue, green, red, alpha pictures whose transparency is their alpha.
 * Bitmaps and icons enter through PicturesOf and IconPictureForList, which cut, mask and size them
 * to the list's width and height; Append, ImageList_Replace and ImageList_ReplaceIcon then store
 * the results. Drawing goes through Prepare, which copies the stored picture and applies the mask,
 * blend and overlay styles. ImageList_DrawEx then crops that copy, fills the background when asked
 * and draws it on the device context. Entries are shared pointers, so ImageListPicture hands out
 * the list's own picture.
 */
#include "platform/gdi/image_lists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/icons.h"

namespace {

using platform::gdi::Bitmap;
using Picture = std::shared_ptr<Bitmap>;

constexpr DWORD kImageListKind = 0x1001;  // not one of the GetObjectType kinds

// One list's state; pictures are cut to width by height when added, and a size change empties
// them.
struct ImageList {
  int width = 0;
  int height = 0;
  // The ILC_ flags from creation: ILC_MASK decides whether masks are applied and backgrounds
  // filled, and the bits under 0xFE give the colour depth, where only ILC_COLOR32 keeps a bitmap's
  // own alpha.
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  std::vector<Picture> pictures;
  // Slot 0 is never set, since SetOverlayImage takes only 1 to 15; a 0 entry means no picture,
  // which is why indexes are stored plus one.
  std::array<int, 16> overlays{};  // overlay number -> picture index + 1
  bool Masked() const { return (flags & ILC_MASK) != 0; }
};

// Every caller treats a null result as a bad handle and fails.
std::shared_ptr<ImageList> ListOf(HIMAGELIST list) {
  return std::static_pointer_cast<ImageList>(platform::gdi::HandleTarget(list, kImageListKind));
}

// Part `column` (in picture widths) of a bitmap, copied into a picture of the list's size.
Picture Slice(const Bitmap& source, const ImageList& list, int column) {
  // Column c covers source x from c * width on: with width 16, column 2 reads x 32 to 47. Pixels
  // past the source's right or bottom edge are not written.
  auto out = platform::gdi::NewBitmap(list.width, list.height);
  if (!out) return nullptr;
  for (int y = 0; y < list.height && y < source.height(); ++y) {
    const std::uint8_t* from = source.Row(y);
    std::uint8_t* to = out->Row(y);
    for (int x = 0; x < list.width; ++x) {
      int sx = column * list.width + x;
      if (sx < source.width()) std::memcpy(to + std::ptrdiff_t{x} * 4, from + std::ptrdiff_t{sx} * 4, 4);
    }
  }
  return out;
}

// A bitmap with alpha of its own keeps it in a 32-bit list; otherwise (no alpha at
// all, as most bitmaps) every pixel is opaque.
void SettleAlpha(Bitmap& picture, bool keepAlpha) {
  // The first pass only detects a nonzero alpha byte; a bitmap whose alpha bytes are all zero
  // counts as having no alpha, not as fully transparent.
  bool anyAlpha = false;
  for (int y = 0; y < picture.height() && !anyAlpha; ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.width(); ++x) anyAlpha = anyAlpha || row[x * 4 + 3] != 0;
  }
  // Alpha is kept only for a 32-bit list with a bitmap that has real alpha; otherwise every alpha
  // byte becomes 255.
  if (keepAlpha && anyAlpha) return;
  for (int y = 0; y < picture.height(); ++y) {
    std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.width(); ++x) row[x * 4 + 3] = 255;
  }
}

// All four bytes zero is transparent in premultiplied form, so no colour shows when it is blended.
void MakeTransparent(std::uint8_t* pixel) { std::memset(pixel, 0, 4); }

// The pictures a bitmap holds, with their transparency from a mask bitmap (white =
// transparent) or a mask colour.
std::vector<Picture> PicturesOf(const ImageList& list, HBITMAP image, HBITMAP mask,
                                const COLORREF* maskColor) {
  auto source = platform::gdi::BitmapOf(image);
  if (!source) return {};
  auto maskSource = mask ? platform::gdi::BitmapOf(mask) : nullptr;
  // A mask handle that does not resolve fails the whole add instead of adding unmasked pictures.
  if (mask && !maskSource) return {};
  // Bitmap width over picture width, rounded down, at least 1: a 48-wide bitmap in a 16-wide list
  // gives 3 pictures, a 40-wide one 2 with the last 8 columns dropped, a 10-wide one a single
  // picture.
  int count = std::max(1, source->width() / list.width);
  std::vector<Picture> out;
  for (int column = 0; column < count; ++column) {
    Picture picture = Slice(*source, list, column);
    // A failed slice discards pictures already cut, so Append adds all or nothing.
    if (!picture) return {};
    // Masking off ILC_MASK leaves the depth bits: ILC_COLOR32 | ILC_MASK is 0x21, and 0x21 & 0xFE
    // is 0x20. Monochrome sources never keep alpha.
    SettleAlpha(*picture, (list.flags & 0xFE) == ILC_COLOR32 && !source->monochrome);
    // Without ILC_MASK both the mask bitmap and the mask colour are ignored.
    if (list.Masked()) {
      Picture maskPicture = maskSource ? Slice(*maskSource, list, column) : nullptr;
      for (int y = 0; y < list.height; ++y) {
        std::uint8_t* row = picture->Row(y);
        const std::uint8_t* maskRow = maskPicture ? maskPicture->Row(y) : nullptr;
        for (int x = 0; x < list.width; ++x) {
          std::uint8_t* p = row + std::ptrdiff_t{x} * 4;
          const std::uint8_t* m = maskRow ? maskRow + std::ptrdiff_t{x} * 4 : nullptr;
          // A mask bitmap takes precedence over the mask colour. Pixels are stored blue, green,
          // red, so the colour is rebuilt with the channels reversed, and the mask colour's top
          // byte is dropped before comparing.
          bool clear = m ? m[0] == 255 && m[1] == 255 && m[2] == 255
                         : maskColor && RGB(p[2], p[1], p[0]) == (*maskColor & 0xFFFFFF);
          if (clear) MakeTransparent(p);
        }
      }
    }
    // Surface is called only after the last byte write, the order every other writer here keeps as
    // well.
    picture->Surface();
    out.push_back(picture);
  }
  return out;
}

// Draws the icon into a new list-sized bitmap through a memory DC, so an icon of any size is
// stretched to the list's size; COLORONCOLOR drops eliminated lines instead of combining them.
Picture IconPictureForList(const ImageList& list, HICON icon) {
  auto source = platform::gdi::IconPicture(icon);
  if (!source) return nullptr;
  auto out = platform::gdi::NewBitmap(list.width, list.height);
  if (!out) return nullptr;
  HDC dc = CreateCompatibleDC(0);
  HBITMAP target = platform::gdi::AddBitmap(out);
  HGDIOBJ old = SelectObject(dc, target);
  SetStretchBltMode(dc, COLORONCOLOR);
  platform::gdi::DrawPicture(dc, 0, 0, list.width, list.height, source, false);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Only the temporary handle is deleted, after the picture is unselected; `out` itself is
  // returned.
  DeleteObject(target);
  return out;
}

// Rounded average with b weighted by partsOfB quarters: Mix(200, 0, 2) is (400 + 2) / 4 = 100, and
// Mix(200, 0, 1) is 602 / 4 = 150.
std::uint8_t Mix(std::uint8_t a, std::uint8_t b, int partsOfB) {
  return static_cast<std::uint8_t>((a * (4 - partsOfB) + b * partsOfB + 2) / 4);
}

// The picture as it is to be drawn: the mask, or the picture blended and with its overlay.
Picture Prepare(const ImageList& list, int index, COLORREF foreground, UINT style) {
  // Works on a copy, so no style changes the stored picture; callers check the index first.
  Picture picture = platform::gdi::CopyPicture(*list.pictures[static_cast<std::size_t>(index)]);
  if (style & ILD_MASK) {
    for (int y = 0; y < picture->height(); ++y) {
      std::uint8_t* row = picture->Row(y);
      for (int x = 0; x < picture->width(); ++x) {
        std::uint8_t* p = row + std::ptrdiff_t{x} * 4;
        // Alpha 0 becomes white and any other alpha black, all opaque, matching the
        // white-is-transparent rule of mask bitmaps.
        std::memset(p, p[3] == 0 ? 255 : 0, 3);
        p[3] = 255;
      }
    }
    picture->Surface();
    return picture;
  }
  // The overlay number sits in bits 8 to 11: INDEXTOOVERLAYMASK(3) is 0x300, read back as 3.
  int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
  // ILD_BLEND50 wins when both bits are set, giving 2 quarters of blend colour; ILD_BLEND25 gives
  // 1.
  int parts = (style & ILD_BLEND50) ? 2 : (style & ILD_BLEND25) ? 1 : 0;
  if (parts > 0) {
    COLORREF blendColor = foreground == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : foreground;
    for (int y = 0; y < picture->height(); ++y) {
      std::uint8_t* row = picture->Row(y);
      for (int x = 0; x < picture->width(); ++x) {
        std::uint8_t* p = row + std::ptrdiff_t{x} * 4;
        if (foreground == CLR_NONE) {
          // Blending with the destination: the picture shows through less.
          for (int c = 0; c < 4; ++c) p[c] = Mix(p[c], 0, parts);
          continue;
        }
        // Premultiplied: the foreground counts in proportion to the pixel's alpha.
        const std::uint8_t tint[3] = {GetBValue(blendColor), GetGValue(blendColor), GetRValue(blendColor)};
        // With a white tint on alpha 128 each channel mixes toward 255 * 128 / 255 = 128; under
        // ILD_BLEND50 a channel of 40 becomes (80 + 256 + 2) / 4 = 84.
        for (int c = 0; c < 3; ++c) p[c] = Mix(p[c], static_cast<std::uint8_t>(tint[c] * p[3] / 255), parts);
      }
    }
    picture->Surface();
  }
  // Drawn only when the overlay number is set and its stored index still names a picture; it is
  // painted unblended over the copy at its top-left corner.
  if (overlay > 0 && list.overlays[static_cast<std::size_t>(overlay)] > 0) {
    int overlayIndex = list.overlays[static_cast<std::size_t>(overlay)] - 1;
    if (overlayIndex < static_cast<int>(list.pictures.size())) {
      cairo_t* cr = cairo_create(picture->Surface());
      cairo_set_source_surface(cr, list.pictures[static_cast<std::size_t>(overlayIndex)]->Surface(), 0, 0);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
  }
  return picture;
}

bool ValidIndex(const ImageList& list, int index) {
  return index >= 0 && index < static_cast<int>(list.pictures.size());
}

}  // namespace

// The initial and grow counts are ignored; a list starts empty, with no overlays and a CLR_NONE
// background.
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int, int) {
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto list = std::make_shared<ImageList>();
  list->width = width;
  list->height = height;
  list->flags = flags;
  return platform::gdi::NewHandle(list, kImageListKind);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  // The handle is checked first, so a stale or wrong-kind handle answers FALSE instead of being
  // released.
  if (!ListOf(list)) return FALSE;
  platform::gdi::ReleaseHandle(list);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  auto l = ListOf(list);
  return l ? static_cast<int>(l->pictures.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height) {
  auto l = ListOf(list);
  if (!l || width == nullptr || height == nullptr) return FALSE;
  *width = l->width;
  *height = l->height;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int width, int height) {
  auto l = ListOf(list);
  if (!l || width <= 0 || height <= 0) return FALSE;
  l->width = width;
  l->height = height;
  l->pictures.clear();
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  auto l = ListOf(list);
  if (!l) return CLR_NONE;
  // Answers the previous colour; a bad handle answers CLR_NONE, the same value a list without a
  // background holds.
  COLORREF old = l->background;
  l->background = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  auto l = ListOf(list);
  return l ? l->background : CLR_NONE;
}

namespace {

// Pictures are cut and masked before the list is touched, so a failure leaves it unchanged; the
// answer is the old count, the index of the first new picture.
int Append(HIMAGELIST list, HBITMAP image, HBITMAP mask, const COLORREF* maskColor) {
  auto l = ListOf(list);
  if (!l) return -1;
  auto pictures = PicturesOf(*l, image, mask, maskColor);
  if (pictures.empty()) return -1;
  int first = static_cast<int>(l->pictures.size());
  l->pictures.insert(l->pictures.end(), pictures.begin(), pictures.end());
  return first;
}

}  // namespace

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) { return Append(list, image, mask, nullptr); }

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor) {
  // The colour is passed by address so PicturesOf can tell its absence (null) from any colour
  // value.
  return Append(list, image, 0, &maskColor);
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
  auto l = ListOf(list);
  if (!l || !ValidIndex(*l, index)) return FALSE;
  // Only the first picture of a wide bitmap is used; the others are dropped.
  auto pictures = PicturesOf(*l, image, mask, nullptr);
  if (pictures.empty()) return FALSE;
  l->pictures[static_cast<std::size_t>(index)] = pictures.front();
  return TRUE;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  auto l = ListOf(list);
  // -1 is allowed only as the append index; any other out-of-range index fails before the icon is
  // converted.
  if (!l || (index != -1 && !ValidIndex(*l, index))) return -1;
  Picture picture = IconPictureForList(*l, icon);
  if (!picture) return -1;
  if (index == -1) {
    l->pictures.push_back(picture);
    return static_cast<int>(l->pictures.size()) - 1;
  }
  l->pictures[static_cast<std::size_t>(index)] = picture;
  return index;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  auto l = ListOf(list);
  if (!l) return FALSE;
  if (index == -1) {
    l->pictures.clear();
    return TRUE;
  }
  if (!ValidIndex(*l, index)) return FALSE;
  // Later pictures move down one index.
  l->pictures.erase(l->pictures.begin() + index);
  return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  auto l = ListOf(list);
  if (!l || !ValidIndex(*l, index)) return 0;
  // The picture is copied before getting a bitmap handle, so the icon never refers to the list's
  // own entry; the flags argument is ignored.
  HBITMAP copy =
      platform::gdi::AddBitmap(platform::gdi::CopyPicture(*l->pictures[static_cast<std::size_t>(index)]));
  // An icon (TRUE) with hotspot 0,0, no mask bitmap and the copy as its colour bitmap.
  ICONINFO info{TRUE, 0, 0, 0, copy};
  HICON icon = CreateIconIndirect(&info);
  // The temporary handle is deleted once the icon is made, whether or not creation succeeded.
  DeleteObject(copy);
  return icon;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay) {
  auto l = ListOf(list);
  // Overlay 0 is refused because it means no overlay in a draw style.
  if (!l || overlay < 1 || overlay > 15 || !ValidIndex(*l, image)) return FALSE;
  l->overlays[static_cast<std::size_t>(overlay)] = image + 1;
  return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int width, int height,
                      COLORREF background, COLORREF foreground, UINT style) {
  auto l = ListOf(list);
  if (!l || !ValidIndex(*l, index) || !platform::gdi::TargetOf(dc)) return FALSE;
  // Zero or negative means the picture's own size; a larger one is clipped to it: a 16-wide list
  // asked for 10 draws 10, asked for 20 draws 16.
  width = width <= 0 ? l->width : std::min(width, l->width);
  height = height <= 0 ? l->height : std::min(height, l->height);
  Picture picture = Prepare(*l, index, foreground, style);
  // A smaller size keeps the top-left part: the first width pixels of each of the first height
  // rows.
  if (width != l->width || height != l->height) {
    auto part = platform::gdi::NewBitmap(width, height);
    for (int row = 0; row < height; ++row)
      std::memcpy(part->Row(row), picture->Row(row), static_cast<std::size_t>(width) * 4);
    part->Surface();
    picture = part;
  }
  // Mask drawing skips the background fill entirely.
  if (style & ILD_MASK) return platform::gdi::DrawPicture(dc, x, y, width, height, picture, false);
  COLORREF fill = background == CLR_DEFAULT ? l->background : background;
  // The fill is drawn first, so the picture's transparent part shows it; only masked lists fill.
  if (l->Masked() && !(style & ILD_TRANSPARENT) && fill != CLR_NONE) {
    HBRUSH brush = CreateSolidBrush(fill);
    RECT area{x, y, x + width, y + height};
    FillRect(dc, &area, brush);
    DeleteObject(brush);
  }
  return platform::gdi::DrawPicture(dc, x, y, width, height, picture, true);
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  // Zero sizes and CLR_DEFAULT colours: the list's own size and background, and the highlight
  // colour for blends.
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

// Answers the shared entry itself, so changes made through it show in later draws.
std::shared_ptr<Bitmap> platform::gdi::ImageListPicture(HIMAGELIST list, int index) {
  auto l = ListOf(list);
  return l && ValidIndex(*l, index) ? l->pictures[static_cast<std::size_t>(index)] : nullptr;
}
