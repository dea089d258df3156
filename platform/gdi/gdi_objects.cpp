/*
 * Keeps one process-wide table that maps integer handles to type-erased drawing objects tagged
 * with a kind, and implements the pen, brush, font, bitmap and stock-object calls on top of it.
 * Creation builds a Pen, Brush, Font or Bitmap and registers it with NewHandle. Lookups go through
 * HandleTarget, which checks the kind before the typed accessors cast the pointer. Stock objects
 * and system-colour brushes are built once, on first need, and are flagged so that DeleteObject
 * leaves them in the table. Bitmap pixels live in cairo image surfaces, so code that writes them
 * directly flushes before and marks dirty after.
 */
#include "platform/gdi/gdi_objects.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"

namespace {

// One table entry. The object is held as shared_ptr<void>, so its real type is known only through
// kind; stock marks entries that DeleteObject must keep.
struct Entry {
  std::shared_ptr<void> object;
  DWORD kind;
  bool stock;
};

// All handles share one lock. next is the candidate for the next handle and only moves forward, in
// steps of 4.
struct Table {
  platform::Mutex lock;
  std::unordered_map<HGDIOBJ, Entry> entries GUARDED_BY(lock);
  HGDIOBJ next GUARDED_BY(lock) = 0x00040010;
};

// Built on first call and shared by every function here, so the lock and map exist before any
// handle is handed out.
Table& Objects() {
  static Table table;
  return table;
}

// The fixed palette of system colours (a classic light scheme).
constexpr std::array<COLORREF, 31> kSystemColors = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
    RGB(212, 208, 200)};

// Skips 0, which the creation calls return for failure, and any value still in the table, so a
// live handle is never handed out twice. Example: with next at 0x00040010 and that value free, the
// handle is 0x00040010 and next becomes 0x00040014. The caller must hold the lock.
HGDIOBJ AddLocked(Table& table, std::shared_ptr<void> object, DWORD kind, bool stock) REQUIRES(table.lock) {
  while (table.next == 0 || table.entries.count(table.next) != 0) table.next += 4;
  HGDIOBJ handle = table.next;
  table.next += 4;
  table.entries.emplace(handle, Entry{std::move(object), kind, stock});
  return handle;
}

// Registers an object flagged as stock, so DeleteObject never removes it.
HGDIOBJ AddStock(std::shared_ptr<void> object, DWORD kind) {
  const platform::MutexLock guard(Objects().lock);
  return AddLocked(Objects(), std::move(object), kind, true);
}

std::shared_ptr<platform::gdi::Brush> SolidBrush(COLORREF color) {
  auto brush = std::make_shared<platform::gdi::Brush>();
  // Only the low 24 bits, the red, green and blue bytes that RGB sets, are kept.
  brush->color = color & 0xFFFFFF;
  return brush;
}

std::shared_ptr<platform::gdi::Pen> MakePen(int style, int width, COLORREF color) {
  auto pen = std::make_shared<platform::gdi::Pen>();
  pen->style = style;
  // A width of 0 or less becomes 1, so GetObject always reports at least 1.
  pen->width = std::max(width, 1);
  pen->color = color & 0xFFFFFF;
  return pen;
}

std::shared_ptr<platform::gdi::Font> MakeFont(const char16_t* face, LONG height) {
  auto font = std::make_shared<platform::gdi::Font>();
  font->logFont.lfHeight = height;
  font->logFont.lfWeight = FW_NORMAL;
  std::u16string_view name(face);
  // Copies at most LF_FACESIZE - 1 units. logFont is value-initialized, so the rest of the array
  // stays zero and the name is always terminated.
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), LF_FACESIZE - 1), font->logFont.lfFaceName);
  return font;
}

struct Stock {
  // Slots are indexed by the stock constants, 0 to 17. Slots with no stock object, such as 9 to
  // 12, stay 0, and GetStockObject returns that 0. colorBrushes is indexed like kSystemColors.
  std::array<HGDIOBJ, 18> objects{};
  std::array<HBRUSH, kSystemColors.size()> colorBrushes{};
};

const Stock& StockObjects() {
  // A function-local static built by a lambda: the language runs it once even with several
  // threads, and every stock handle is taken in that single run.
  static const Stock stock = [] {
    Stock s;
    s.objects[WHITE_BRUSH] = AddStock(SolidBrush(RGB(255, 255, 255)), platform::gdi::OBJ_BRUSH);
    s.objects[LTGRAY_BRUSH] = AddStock(SolidBrush(RGB(192, 192, 192)), platform::gdi::OBJ_BRUSH);
    s.objects[GRAY_BRUSH] = AddStock(SolidBrush(RGB(128, 128, 128)), platform::gdi::OBJ_BRUSH);
    s.objects[DKGRAY_BRUSH] = AddStock(SolidBrush(RGB(64, 64, 64)), platform::gdi::OBJ_BRUSH);
    s.objects[BLACK_BRUSH] = AddStock(SolidBrush(RGB(0, 0, 0)), platform::gdi::OBJ_BRUSH);
    auto hollow = std::make_shared<platform::gdi::Brush>();
    hollow->hollow = true;
    s.objects[NULL_BRUSH] = AddStock(hollow, platform::gdi::OBJ_BRUSH);
    s.objects[WHITE_PEN] = AddStock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)), platform::gdi::OBJ_PEN);
    s.objects[BLACK_PEN] = AddStock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)), platform::gdi::OBJ_PEN);
    s.objects[NULL_PEN] = AddStock(MakePen(PS_NULL, 1, 0), platform::gdi::OBJ_PEN);
    s.objects[SYSTEM_FONT] = AddStock(MakeFont(u"DejaVu Sans", -13), platform::gdi::OBJ_FONT);
    s.objects[DEFAULT_GUI_FONT] = AddStock(MakeFont(u"DejaVu Sans", -11), platform::gdi::OBJ_FONT);
    for (std::size_t i = 0; i < kSystemColors.size(); ++i) {
      s.colorBrushes[i] = AddStock(SolidBrush(kSystemColors[i]), platform::gdi::OBJ_BRUSH);
    }
    return s;
  }();
  return stock;
}

template <typename T>
std::shared_ptr<T> Typed(HGDIOBJ handle, DWORD kind) {
  // The static cast is sound only because HandleTarget has checked the kind. A missing or
  // mismatched handle gives null, which stays null after the cast.
  return std::static_pointer_cast<T>(platform::gdi::HandleTarget(handle, kind));
}

}  // namespace

// --- platform::gdi -----------------------------------------------------------------

platform::gdi::Bitmap::~Bitmap() {
  // A bitmap whose surface was never set destroys nothing.
  if (surface) cairo_surface_destroy(surface);
}

cairo_surface_t* platform::gdi::Bitmap::Surface() const {
  // Marking dirty tells cairo that bytes written through Row or a DIB bits pointer have changed,
  // so it drops any cached state before reading.
  cairo_surface_mark_dirty(surface);
  return surface;
}

std::uint8_t* platform::gdi::Bitmap::Row(int y) const {
  // Flushing first makes pending cairo drawing land in memory before the caller reads the row. For
  // a bottom-up bitmap of height 10, y 0 maps to memory row 9.
  cairo_surface_flush(surface);
  int row = bottomUp ? height() - 1 - y : y;
  return cairo_image_surface_get_data(surface) +
         static_cast<std::ptrdiff_t>(row) * cairo_image_surface_get_stride(surface);
}

int platform::gdi::Bitmap::width() const { return cairo_image_surface_get_width(surface); }
int platform::gdi::Bitmap::height() const { return cairo_image_surface_get_height(surface); }

std::u16string platform::gdi::Font::face() const { return logFont.lfFaceName; }

bool platform::gdi::Font::builtInFixed() const {
  // Asked for every text measured and drawn: the name is compared where it lies.
  const auto& name = logFont.lfFaceName;
  return std::u16string_view(name, std::char_traits<char16_t>::length(name)) == u"Pellix Test Fixed";
}

// Negative heights give the character height directly: -13 gives 13. Positive cell heights lose
// their leading: 16 gives 16 * 7 / 8 = 14, and 1 gives 0, which is raised to 1.
int platform::gdi::Font::PixelHeight() const {
  constexpr int kDefault = 13;
  if (logFont.lfHeight == 0) return kDefault;
  // A cell height includes the internal leading, taken as an eighth.
  return logFont.lfHeight < 0 ? -logFont.lfHeight : std::max(1, logFont.lfHeight * 7 / 8);
}

HGDIOBJ platform::gdi::NewHandle(std::shared_ptr<void> object, DWORD kind) {
  const platform::MutexLock guard(Objects().lock);
  return AddLocked(Objects(), std::move(object), kind, false);
}

std::shared_ptr<void> platform::gdi::HandleTarget(HGDIOBJ handle, DWORD kind) {
  // Builds the stock objects before taking the lock, since AddStock takes the same lock. This puts
  // the stock entries in the table before it is searched.
  StockObjects();
  const platform::MutexLock guard(Objects().lock);
  auto found = Objects().entries.find(handle);
  // A kind of 0 accepts an entry of any kind. Any other kind must match exactly, so a pen handle
  // asked for as a brush fails just like an unknown one.
  if (found == Objects().entries.end() || (kind != 0 && found->second.kind != kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The caller gets its own shared owner, so the object outlives a DeleteObject that runs while it
  // is still in use.
  return found->second.object;
}

void platform::gdi::ReleaseHandle(HGDIOBJ handle) {
  const platform::MutexLock guard(Objects().lock);
  // Unlike DeleteObject, this removes the entry whether or not it is stock, and an unknown handle
  // is ignored without an error.
  Objects().entries.erase(handle);
}

std::shared_ptr<platform::gdi::Bitmap> platform::gdi::BitmapOf(HGDIOBJ handle) {
  return Typed<Bitmap>(handle, OBJ_BITMAP);
}
std::shared_ptr<platform::gdi::Font> platform::gdi::FontOf(HGDIOBJ handle) {
  return Typed<Font>(handle, OBJ_FONT);
}
std::shared_ptr<platform::gdi::Pen> platform::gdi::PenOf(HGDIOBJ handle) {
  return Typed<Pen>(handle, OBJ_PEN);
}
std::shared_ptr<platform::gdi::Brush> platform::gdi::BrushOf(HGDIOBJ handle) {
  return Typed<Brush>(handle, OBJ_BRUSH);
}

std::shared_ptr<platform::gdi::Bitmap> platform::gdi::NewBitmap(int width, int height) {
  auto bitmap = std::make_shared<Bitmap>();
  // Sizes below 1 become 1, so a 0 x 0 request still yields a 1 x 1 surface.
  bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
  // cairo returns an error surface rather than null on failure. The shared_ptr then destroys that
  // surface through ~Bitmap.
  if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return bitmap;
}

HBITMAP platform::gdi::AddBitmap(std::shared_ptr<Bitmap> bitmap) {
  // A null bitmap, such as one from a failed NewBitmap, gives handle 0 and leaves the table
  // untouched.
  return bitmap ? NewHandle(std::move(bitmap), OBJ_BITMAP) : 0;
}

// --- calls -------------------------------------------------------------------------

DWORD GetSysColor(int index) {
  // Indexes outside the 31-entry palette answer 0, which is black, and set no last error.
  if (index < 0 || static_cast<std::size_t>(index) >= kSystemColors.size()) return 0;
  return kSystemColors[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= kSystemColors.size()) return 0;
  // These brushes are stock, so callers may pass them to DeleteObject without losing them.
  return StockObjects().colorBrushes[index];
}

HGDIOBJ GetStockObject(int which) {
  // Out-of-range indexes and stock slots that were never filled both answer 0.
  if (which < 0 || static_cast<std::size_t>(which) >= StockObjects().objects.size()) return 0;
  return StockObjects().objects[which];
}

HPEN CreatePen(int style, int width, COLORREF color) {
  return platform::gdi::NewHandle(MakePen(style, width, color), platform::gdi::OBJ_PEN);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return platform::gdi::NewHandle(SolidBrush(color), platform::gdi::OBJ_BRUSH);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return 0;
  // BS_NULL returns the shared stock hollow brush rather than a new one, so deleting it later
  // succeeds and frees nothing.
  if (brush->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  if (brush->lbStyle != BS_SOLID) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return CreateSolidBrush(brush->lbColor);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto source = platform::gdi::BitmapOf(bitmap);
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto copy = platform::gdi::NewBitmap(source->width(), source->height());
  if (!copy) return 0;
  // Copying through Row undoes a bottom-up source's flip, so the pattern's copy is always
  // top-down. Copying width * 4 bytes per row skips any stride padding.
  for (int y = 0; y < source->height(); ++y) {
    std::memcpy(copy->Row(y), source->Row(y), static_cast<std::size_t>(source->width()) * 4);
  }
  // The bytes changed outside cairo, so cairo must be told before the brush is drawn.
  cairo_surface_mark_dirty(copy->surface);
  copy->monochrome = source->monochrome;
  auto brush = std::make_shared<platform::gdi::Brush>();
  brush->pattern = std::move(copy);
  return platform::gdi::NewHandle(brush, platform::gdi::OBJ_BRUSH);
}

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
  if (logFont == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto font = std::make_shared<platform::gdi::Font>();
  font->logFont = *logFont;
  // Forces a terminator, so a name that fills all 32 units is cut to 31.
  font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  return platform::gdi::NewHandle(font, platform::gdi::OBJ_FONT);
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
  if (logFont == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LOGFONTW wide{};
  // LOGFONTA and LOGFONTW declare the same fields up to lfFaceName, so the numeric fields copy
  // byte for byte.
  std::memcpy(&wide, logFont, offsetof(LOGFONTA, lfFaceName));
  // strnlen bounds the read, so a face name with no terminator stops at 32 bytes.
  std::string face(logFont->lfFaceName, strnlen(logFont->lfFaceName, LF_FACESIZE));
  auto converted = platform::AnsiToWide(face);
  std::copy_n(converted.begin(), std::min<std::size_t>(converted.size(), LF_FACESIZE - 1), wide.lfFaceName);
  return CreateFontIndirectW(&wide);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first so that every failure path leaves the caller's pointer null.
  if (bits) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS || section != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto& header = info->bmiHeader;
  if (header.biBitCount != 32 || header.biCompression != BI_RGB) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (header.biWidth <= 0 || header.biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The sign of biHeight sets the row order: -20 and 20 both make 20 rows, but only 20 sets
  // bottomUp.
  auto bitmap =
      platform::gdi::NewBitmap(header.biWidth, header.biHeight < 0 ? -header.biHeight : header.biHeight);
  if (!bitmap) return 0;
  bitmap->bottomUp = header.biHeight > 0;
  if (bits) {
    // Flushes so that the memory the caller writes through holds the surface's current bytes.
    cairo_surface_flush(bitmap->surface);
    *bits = cairo_image_surface_get_data(bitmap->surface);
  }
  return platform::gdi::AddBitmap(bitmap);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  // Unlike NewBitmap, sizes of 0 or less are refused rather than raised to 1.
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return platform::gdi::AddBitmap(platform::gdi::NewBitmap(width, height));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 32 && bitsPerPixel != 1)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // The size checks and the zeroed surface come from CreateCompatibleBitmap. When it returns
  // handle 0, BitmapOf gives null.
  HBITMAP handle = CreateCompatibleBitmap(0, width, height);
  auto bitmap = platform::gdi::BitmapOf(handle);
  if (!bitmap) return 0;
  bitmap->monochrome = bitsPerPixel == 1;
  cairo_surface_flush(bitmap->surface);
  auto* data = cairo_image_surface_get_data(bitmap->surface);
  int stride = cairo_image_surface_get_stride(bitmap->surface);
  const auto* source = static_cast<const BYTE*>(bits);
  // Monochrome source rows are padded to 16 bits: a width of 20 needs (20 + 15) / 16 * 2 = 4 bytes
  // per row.
  std::size_t monoStride = (static_cast<std::size_t>(width) + 15) / 16 * 2;
  for (int row = 0; row < height; ++row) {
    BYTE* out = data + std::ptrdiff_t{row} * stride;
    if (bitsPerPixel == 32) {
      // 32-bit source rows are tightly packed at width * 4 bytes, while the surface's stride may
      // be wider. Without source bytes the row stays zero.
      if (source)
        std::memcpy(out, source + static_cast<std::size_t>(row) * width * 4,
                    static_cast<std::size_t>(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      // Bit x of a row sits in byte x / 8, most significant bit first, so x = 10 reads byte 1, bit
      // 5. With no source every pixel is unset.
      bool set = source && (source[row * monoStride + x / 8] >> (7 - x % 8) & 1);
      BYTE* pixel = out + std::ptrdiff_t{x} * 4;
      // Set bits give opaque white and clear bits opaque black. Alpha is 255 for every pixel, so
      // the premultiplied values stay valid.
      std::memset(pixel, set ? 255 : 0, 3);
      pixel[3] = 255;
    }
  }
  cairo_surface_mark_dirty(bitmap->surface);
  return handle;
}

BOOL DeleteObject(HGDIOBJ object) {
  const platform::MutexLock guard(Objects().lock);
  auto found = Objects().entries.find(object);
  if (found == Objects().entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stock objects stay; deleting one answers success as the platform does.
  if (!found->second.stock) Objects().entries.erase(found);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  StockObjects();
  const platform::MutexLock guard(Objects().lock);
  auto found = Objects().entries.find(object);
  // Answers whatever kind the entry was stored with, so icon and DC handles report their own
  // kinds. Unknown handles answer 0.
  return found == Objects().entries.end() ? 0 : found->second.kind;
}

namespace {

// A null buffer asks for the size needed, and a buffer smaller than that gets 0 and is left
// untouched. The LogFont type picks which font layout is filled.
template <typename LogFont>
int GetObjectImpl(HGDIOBJ object, int size, void* buffer) {
  DWORD kind = GetObjectType(object);
  if (kind == platform::gdi::OBJ_BITMAP) {
    if (buffer == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    auto bitmap = platform::gdi::BitmapOf(object);
    // bmType is 0, bmWidthBytes is the surface stride, and bmBits points at the surface's own
    // pixels rather than a copy.
    BITMAP out{0,
               bitmap->width(),
               bitmap->height(),
               cairo_image_surface_get_stride(bitmap->surface),
               1,
               static_cast<WORD>(bitmap->monochrome ? 1 : 32),
               cairo_image_surface_get_data(bitmap->surface)};
    std::memcpy(buffer, &out, sizeof(out));
    return sizeof(BITMAP);
  }
  if (kind == platform::gdi::OBJ_FONT) {
    if (buffer == nullptr) return sizeof(LogFont);
    if (size < static_cast<int>(sizeof(LogFont))) return 0;
    auto font = platform::gdi::FontOf(object);
    LogFont out{};
    // The numeric fields share one layout and copy up to the face name. The narrow form converts
    // the name separately and caps it at 31 bytes.
    std::memcpy(&out, &font->logFont, offsetof(LogFont, lfFaceName));
    if constexpr (std::is_same_v<LogFont, LOGFONTA>) {
      auto face = platform::WideToAnsi(font->face());
      std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), out.lfFaceName);
    } else {
      std::copy_n(font->logFont.lfFaceName, LF_FACESIZE, out.lfFaceName);
    }
    std::memcpy(buffer, &out, sizeof(out));
    return sizeof(LogFont);
  }
  if (kind == platform::gdi::OBJ_PEN) {
    if (buffer == nullptr) return sizeof(LOGPEN);
    if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
    auto pen = platform::gdi::PenOf(object);
    // The pen width goes in lopnWidth.x, and y is always 0.
    LOGPEN out{static_cast<UINT>(pen->style), POINT{pen->width, 0}, pen->color};
    std::memcpy(buffer, &out, sizeof(out));
    return sizeof(LOGPEN);
  }
  if (kind == platform::gdi::OBJ_BRUSH) {
    if (buffer == nullptr) return sizeof(LOGBRUSH);
    if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
    auto brush = platform::gdi::BrushOf(object);
    // Every brush that is not hollow, pattern brushes included, is reported as BS_SOLID with its
    // colour field, and lbHatch is 0.
    LOGBRUSH out{brush->hollow ? BS_NULL : BS_SOLID, brush->color, 0};
    std::memcpy(buffer, &out, sizeof(out));
    return sizeof(LOGBRUSH);
  }
  // Unknown handles and kinds with no description here, such as DC and icon handles, end here.
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

}  // namespace

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
  return GetObjectImpl<LOGFONTW>(object, size, buffer);
}
int GetObjectA(HGDIOBJ object, int size, void* buffer) {
  return GetObjectImpl<LOGFONTA>(object, size, buffer);
}
