/*
 * Reads uncompressed BMP data into top-down blue, green, red, alpha pixels and turns it into
 * bitmap handles. ReadBmp checks the headers and bounds, then expands each row through the palette
 * or copies it. LoadImageA takes the bytes from a file or an RT_BITMAP resource through
 * ImageBytes, parses them and copies the rows into a new Bitmap. It can then recolour the three
 * classic greys and, when another size is asked for, stretch the result into a second bitmap
 * through a memory DC.
 */
#include "platform/gdi/load_image.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/errors.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/icons.h"
#include "platform/kernel/resources.h"

namespace {

// The top byte is widened before shifting so the shift cannot overflow a signed int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool platform::gdi::ReadBmp(const std::uint8_t* file, std::size_t size, BmpPicture& out) {
  // The sizes of BITMAPFILEHEADER and BITMAPINFOHEADER, and a side limit that keeps the pixel
  // buffer at most 16384 * 16384 * 4 bytes, 1 GiB.
  constexpr std::int64_t kFileHeader = 14, kInfoHeader = 40, kMaxSide = 1 << 14;
  auto available = static_cast<std::int64_t>(size);
  if (file == nullptr || available < kFileHeader + kInfoHeader) return false;
  if (file[0] != 'B' || file[1] != 'M') return false;
  // bfOffBits: where the pixel rows begin.
  std::uint32_t offset = Le32(file + 10);
  const std::uint8_t* info = file + kFileHeader;
  std::uint32_t headerSize = Le32(info);
  auto width = static_cast<std::int32_t>(Le32(info + 4));
  auto height = static_cast<std::int32_t>(Le32(info + 8));
  int bits = Le16(info + 14);
  std::uint32_t compression = Le32(info + 16);
  std::uint32_t colorsUsed = Le32(info + 32);
  // A negative height marks top-down rows: -20 gives 20 rows read in file order.
  bool topDown = height < 0;
  std::int64_t rows = topDown ? -static_cast<std::int64_t>(height) : height;
  if (headerSize < kInfoHeader || compression != BI_RGB || width <= 0 || rows <= 0 || width > kMaxSide ||
      rows > kMaxSide || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
    return false;
  }
  // The palette follows an info header of whatever size the file declares, so longer header
  // versions still parse.
  std::int64_t paletteStart = kFileHeader + headerSize;
  // Palettes exist only at 8 bits or fewer: biClrUsed entries, or 2^bits when that is 0, so 256
  // for an 8-bit file.
  std::int64_t paletteCount = bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : 0;
  if (paletteCount > 256 || paletteStart + paletteCount * 4 > available) return false;
  // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, rounded up to 96, so 12 bytes; 5
  // pixels at 1 bit take 4.
  std::int64_t stride = ((static_cast<std::int64_t>(width) * bits + 31) / 32) * 4;
  // Pixels may not begin inside the palette, and all rows must fit in the buffer, which keeps
  // every read below in bounds.
  if (offset < paletteStart + paletteCount * 4 || offset + stride * rows > available) return false;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * rows * 4);
  const std::uint8_t* palette = file + paletteStart;
  for (std::int64_t row = 0; row < rows; ++row) {
    // Bottom-up files store the last row first, so output row 0 reads the file's final row.
    const std::uint8_t* source = file + offset + stride * (topDown ? row : rows - 1 - row);
    std::uint8_t* target = pixels.data() + row * width * 4;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = target + std::ptrdiff_t{x} * 4;
      if (bits == 32) {
        std::memcpy(pixel, source + std::ptrdiff_t{x} * 4, 4);
        continue;
      }
      if (bits == 24) {
        std::memcpy(pixel, source + std::ptrdiff_t{x} * 3, 3);
      } else {
        int perByte = 8 / bits;
        // The leftmost pixel is in the high bits: at 4 bits x = 0 shifts by 4 and x = 1 by 0; at 1
        // bit x = 0 shifts by 7.
        int shift = (perByte - 1 - x % perByte) * bits;
        unsigned index = (source[x / perByte] >> shift) & ((1u << bits) - 1);
        // An index past the palette rejects the file; `out` stays untouched because it is assigned
        // only at the end.
        if (index >= paletteCount) return false;
        // Palette entries are blue, green, red and a spare byte, which is not copied.
        std::memcpy(pixel, palette + std::size_t{index} * 4, 3);
      }
      pixel[3] = 255;  // no alpha in the file: opaque
    }
  }
  out = BmpPicture{width, static_cast<int>(rows), bits, std::move(pixels)};
  return true;
}

namespace {

// The bytes of a bitmap resource or file; false with the last error set.
bool ImageBytes(HINSTANCE instance, const char* name, UINT flags, std::vector<std::uint8_t>& bytes) {
  // With LR_LOADFROMFILE the name is a path, read whole.
  if (flags & LR_LOADFROMFILE) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }
  // Otherwise the name is looked up among the module's RT_BITMAP resources.
  HRSRC resource = FindResourceA(instance, name, RT_BITMAP);
  if (resource == 0) return false;
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, resource)));
  bytes.assign(data, data + SizeofResource(instance, resource));
  return true;
}

// The three greys a picture drawn for the classic scheme uses become the system's
// shadow, face and light colours.
void MapThreeDColors(platform::gdi::Bitmap& picture) {
  struct Mapping {
    COLORREF from;
    int to;
  };
  const Mapping mappings[] = {{RGB(128, 128, 128), COLOR_3DSHADOW},
                              {RGB(192, 192, 192), COLOR_3DFACE},
                              {RGB(223, 223, 223), COLOR_3DLIGHT}};
  for (int y = 0; y < picture.height(); ++y) {
    std::uint8_t* pixel = picture.Row(y);
    for (int x = 0; x < picture.width(); ++x, pixel += 4) {
      // Only exact matches change, each pixel taking the first mapping it equals; pixels are
      // stored blue, green, red, so the colour is rebuilt reversed, and alpha is left as it is.
      const COLORREF color = RGB(pixel[2], pixel[1], pixel[0]);
      for (const Mapping& m : mappings) {
        if (color != m.from) continue;
        const COLORREF to = GetSysColor(m.to);
        pixel[0] = GetBValue(to);
        pixel[1] = GetGValue(to);
        pixel[2] = GetRValue(to);
        break;
      }
    }
  }
}

}  // namespace

HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int width, int height, UINT flags) {
  // Only bitmaps are made; the monochrome and transparency flags are refused rather than ignored.
  if (type != IMAGE_BITMAP || (flags & (LR_MONOCHROME | LR_LOADTRANSPARENT))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (name == nullptr || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::uint8_t> bytes;
  if (!ImageBytes(instance, name, flags, bytes)) return 0;
  platform::gdi::BmpPicture bmp;
  // Any parse failure, from a wrong signature to a cut-short file, answers ERROR_INVALID_DATA.
  if (!platform::gdi::ReadBmp(bytes.data(), bytes.size(), bmp)) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  auto picture = platform::gdi::NewBitmap(bmp.width, bmp.height);
  if (!picture) return 0;
  for (int y = 0; y < bmp.height; ++y) {
    std::memcpy(picture->Row(y), bmp.pixels.data() + static_cast<std::size_t>(y) * bmp.width * 4,
                static_cast<std::size_t>(bmp.width) * 4);
  }
  // Recolouring runs before scaling, so only the file's own pixel values are compared.
  if (flags & LR_LOADMAP3DCOLORS) MapThreeDColors(*picture);
  picture->Surface();
  // A side of 0 or equal to the file's keeps it; with both kept, the picture itself becomes the
  // handle.
  if ((width == 0 || width == bmp.width) && (height == 0 || height == bmp.height)) {
    return static_cast<HANDLE>(platform::gdi::AddBitmap(picture));
  }
  // Scaled to the size asked for.
  auto scaled = platform::gdi::NewBitmap(width ? width : bmp.width, height ? height : bmp.height);
  if (!scaled) return 0;
  // A 32 by 32 file asked for 16 and 0 gives 16 by 32; the unscaled picture is only read from and
  // never gets a handle.
  HBITMAP target = platform::gdi::AddBitmap(scaled);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, target);
  SetStretchBltMode(dc, COLORONCOLOR);
  // DrawPicture stretches the whole source to the full target size.
  platform::gdi::DrawPicture(dc, 0, 0, scaled->width(), scaled->height(), picture, false);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The scaled bitmap is answered after it is unselected and the DC deleted.
  return static_cast<HANDLE>(target);
}
