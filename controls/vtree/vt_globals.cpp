/*
 * Keeps the process-wide state tree controls share: a chain of tree classes, a list of clipboard
 * formats sorted by priority and tied to those classes, the format numbers and platform flags
 * InitializeTreeGlobals fills once, and a lock. Formats are registered with Windows and added to
 * the list; a tree's class then picks, through EnumerateFormats, the entries registered for it or
 * its ancestors, and FindFormat maps a description back to a number and class. It also shortens a
 * string to a pixel width with an ellipsis and blends pixels between memory DCs' bitmaps in four
 * modes.
 */
#include "controls/vtree/vt_globals.h"

#include <algorithm>
#include <array>

#include "controls/vtree/vt_check_images.h"
#include "platform/gdi/device_context.h"
#include "platform/kernel/version.h"
#include "platform/win/atoms.h"

// Each class names its parent: ViewStringTreeClass inherits from CustomViewStringTreeClass and
// both from BaseViewTreeClass, which ends the chain.
const TTreeClass BaseViewTreeClass{"TBaseViewTree", nullptr};
const TTreeClass CustomViewStringTreeClass{"TCustomViewStringTree", &BaseViewTreeClass};
const TTreeClass ViewStringTreeClass{"TViewStringTree", &CustomViewStringTreeClass};

// Starts at the class itself, so a class inherits from itself; a null ancestor never matches.
bool TTreeClass::InheritsFrom(const TTreeClass* ancestor) const {
  for (const TTreeClass* c = this; c != nullptr; c = c->Parent) {
    if (c == ancestor) return true;
  }
  return false;
}

namespace {

// Folds only A to Z, so every other character must match exactly.
bool SameAsciiText(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The list is created on the first registration; before that ClipboardFormatList returns null.
std::unique_ptr<TClipboardFormatList>& FormatListSlot() {
  static std::unique_ptr<TClipboardFormatList> list;
  return list;
}

TClipboardFormatList& FormatList() {
  auto& slot = FormatListSlot();
  if (!slot) slot = std::make_unique<TClipboardFormatList>();
  return *slot;
}

TTreeGlobals& MutableGlobals() {
  static TTreeGlobals globals;
  return globals;
}

// Whole-content HGLOBAL format with no target device; lindex -1 asks for all of the data.
FORMATETC GlobalMemoryFormat(WORD format) {
  return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// CPUID with the MMX bit; every 64-bit x86 processor has both.
bool ProcessorHasMmx() {
#if defined(__x86_64__) || defined(__i386__)
  // __builtin_cpu_supports is a GCC and Clang builtin; other targets report no MMX.
  return __builtin_cpu_supports("mmx");
#else
  return false;
#endif
}

}  // namespace

void TClipboardFormatList::Add(const std::string& description, const TTreeClass* treeClass, int priority,
                               const FORMATETC& format) {
  // upper_bound puts the new entry after those of equal priority, so the list stays ascending and
  // equal priorities keep registration order: 84 added to 50, 80, 85 lands between 80 and 85.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), priority,
                             [](int p, const TClipboardFormatEntry& e) { return p < e.Priority; });
  entries_.insert(at, TClipboardFormatEntry{description, treeClass, priority, format});
}

std::vector<FORMATETC> TClipboardFormatList::EnumerateFormats(const TTreeClass* treeClass,
                                                              const std::vector<std::string>* allowed) const {
  std::vector<FORMATETC> result;
  // An entry is offered when the tree's class is or inherits from the entry's class and, given
  // allowed, its description is listed exactly, with case mattering unlike FindFormat. After
  // InitializeTreeGlobals alone a base tree gets only View Tree Data and a string tree all seven.
  for (const auto& entry : entries_) {
    if (treeClass == nullptr || !treeClass->InheritsFrom(entry.TreeClass)) continue;
    if (allowed != nullptr &&
        std::find(allowed->begin(), allowed->end(), entry.Description) == allowed->end()) {
      continue;
    }
    result.push_back(entry.FormatEtc);
  }
  return result;
}

const TTreeClass* TClipboardFormatList::FindFormat(const std::string& description, WORD& format) const {
  // Searches from the highest priority down, so among same-named entries the last in order wins; a
  // miss sets format to 0 and returns null.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (SameAsciiText(it->Description, description)) {
      format = it->FormatEtc.cfFormat;
      return it->TreeClass;
    }
  }
  format = 0;
  return nullptr;
}

TClipboardFormatList* ClipboardFormatList() { return FormatListSlot().get(); }

WORD RegisterTreeClipboardFormat(const std::string& description, const TTreeClass* treeClass, int priority,
                                 DWORD tymed, DVTARGETDEVICE* ptd, DWORD aspect, LONG lindex) {
  auto& list = FormatList();
  // RegisterClipboardFormatA returns the same number for a name already registered, so a repeated
  // description adds a second entry with that number.
  WORD format = static_cast<WORD>(RegisterClipboardFormatA(description.c_str()));
  list.Add(description, treeClass, priority, FORMATETC{format, ptd, aspect, lindex, tymed});
  return format;
}

std::string StandardFormatDescription(WORD format) {
  // Indexed by standard format number; 0 has no name.
  static const std::array<const char*, 17> names{"",
                                                 "Plain text",
                                                 "Windows bitmap",
                                                 "Windows metafile",
                                                 "Symbolic link",
                                                 "Data interchange format",
                                                 "Tiff image",
                                                 "OEM text",
                                                 "DIB image",
                                                 "Palette data",
                                                 "Pen data",
                                                 "Riff audio data",
                                                 "Wav audio data",
                                                 "Unicode text",
                                                 "Enhanced metafile image",
                                                 "File name(s)",
                                                 "Locale descriptor"};
  return format < names.size() ? names[format] : "";
}

void RegisterFormatByNumber(WORD format, const TTreeClass* treeClass, int priority) {
  auto& list = FormatList();
  std::string description;
  // Numbers below 17 take the fixed names and 0 is skipped; others ask Windows for the registered
  // name, up to 2048 characters, a failed lookup leaving the description empty.
  if (format < 17) {
    description = StandardFormatDescription(format);
    if (description.empty()) return;
  } else {
    std::string buffer(2048, '\0');
    int length = GetClipboardFormatNameA(format, buffer.data(), static_cast<int>(buffer.size()));
    description.assign(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
  }
  list.Add(description, treeClass, priority, GlobalMemoryFormat(format));
}

const TTreeGlobals& TreeGlobals() { return MutableGlobals(); }

void InitializeTreeGlobals() {
  TTreeGlobals& g = MutableGlobals();
  // GlobalsReady is set before any work, so repeated calls return at once.
  if (g.GlobalsReady) return;
  g.GlobalsReady = true;
  g.MMXAvailable = ProcessorHasMmx();
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // The version flags are left untouched when GetVersionExA fails.
  if (GetVersionExA(&version)) {
    g.IsWinNT = version.dwPlatformId == 2;
    g.IsWin2K = version.dwMajorVersion == 5 && version.dwMinorVersion == 0;
    g.IsWinXP = version.dwMajorVersion == 5 && version.dwMinorVersion == 1;
  }
  // View Tree Reference is registered with Windows but not added to the list, so EnumerateFormats
  // never offers it.
  g.CF_VTREFERENCE = static_cast<WORD>(RegisterClipboardFormatA("View Tree Reference"));
  CreateCheckImageSets();
  // The priorities set the order EnumerateFormats yields: View Tree Data (50) first, then HTML,
  // the two RTF formats, CSV, Unicode text and plain text (100).
  g.CF_VIRTUALTREE = RegisterTreeClipboardFormat("View Tree Data", &BaseViewTreeClass, 50);
  g.CF_HTML = RegisterTreeClipboardFormat("HTML Format", &CustomViewStringTreeClass, 80);
  g.CF_VRTFNOOBJS =
      RegisterTreeClipboardFormat("Rich Text Format Without Objects", &CustomViewStringTreeClass, 84);
  g.CF_VRTF = RegisterTreeClipboardFormat("Rich Text Format", &CustomViewStringTreeClass, 85);
  g.CF_CSV = RegisterTreeClipboardFormat("CSV", &CustomViewStringTreeClass, 90);
  RegisterFormatByNumber(CF_TEXT, &CustomViewStringTreeClass, 100);
  RegisterFormatByNumber(CF_UNICODETEXT, &CustomViewStringTreeClass, 95);
}

// Built on the first call and shared by every caller.
support::TCriticalSection& TreeUnitLock() {
  static support::TCriticalSection lock;
  return lock;
}

// Gives the longest prefix that fits width together with the ellipsis, then "...": with an
// ellipsis 10 wide, width 50 and characters 8 wide, "abcdefgh" becomes "abcde...". Prefixes are
// searched up to size − 1 characters, so any non-empty result ends in "..." and lacks at least the
// last character; empty text, no width or a width not above the ellipsis gives an empty string.
std::u16string ShortenString(HDC dc, const std::u16string& s, int width, int ellipsisWidth) {
  if (s.empty() || width <= 0) return {};
  auto extent = [dc](const char16_t* text, std::size_t length) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(length), &size);
    return static_cast<int>(size.cx);
  };
  // A zero ellipsisWidth is measured in the DC's current font.
  if (ellipsisWidth == 0) ellipsisWidth = extent(u"...", 3);
  if (width <= ellipsisWidth) return {};
  std::size_t low = 0, high = s.size() - 1;
  while (low < high) {
    // Rounding the midpoint up lets low = n shrink the range, so the loop ends; in the example n 4
    // fits at 42, n 6 fails at 58 and n 5 fits at exactly 50.
    std::size_t n = (low + high + 1) / 2;
    if (extent(s.data(), n) + ellipsisWidth > width) {
      high = n - 1;
    } else {
      low = n;
    }
  }
  return s.substr(0, low) + u"...";
}

namespace {

// The bitmap behind a memory DC and the pixel rectangle that R in its logical
// coordinates covers, cut to the bitmap; nullptr for anything else.
std::shared_ptr<platform::gdi::Bitmap> PixelsOf(HDC dc, RECT& r) {
  // Null DCs and DCs tied to a window give null; the rectangle moves by the viewport origin into
  // pixel coordinates and is clipped to the bitmap, which can leave it empty.
  if (dc == 0 || platform::gdi::WindowOfDC(dc) != 0) return nullptr;
  auto bitmap = platform::gdi::TargetOf(dc);
  if (!bitmap) return nullptr;
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  r = RECT{std::max<LONG>(r.left + origin.x, 0), std::max<LONG>(r.top + origin.y, 0),
           std::min<LONG>(r.right + origin.x, bitmap->width()),
           std::min<LONG>(r.bottom + origin.y, bitmap->height())};
  return bitmap;
}

// Moves d toward s by alpha/256, then adds bias and clamps: d 100, s 200, alpha 128 gives 150; d
// 200, s 100, alpha 1 gives 199, since −100 >> 8 is −1.
std::uint8_t Mixed(int d, int s, int alpha, int bias) {
  // Shifts floor as the packed arithmetic does.
  return static_cast<std::uint8_t>(std::clamp(d + (((s - d) * alpha) >> 8) + bias, 0, 255));
}

}  // namespace

void AlphaBlend(HDC source, HDC destination, const RECT& r, POINT target, TBlendMode mode, int alpha,
                int bias) {
  // The target is r moved by target, then clipped in destination pixels.
  RECT to{r.left + target.x, r.top + target.y, r.right + target.x, r.bottom + target.y};
  auto into = PixelsOf(destination, to);
  if (!into) return;
  RECT from = r;
  std::shared_ptr<platform::gdi::Bitmap> out;
  // The constant-colour mode reads no source, so only the other modes clip against it.
  if (mode != bmConstantAlphaAndColor) {
    out = PixelsOf(source, from);
    if (!out) return;
    // Both cuts hold: the source's moves the destination's and the other way round.
    POINT sourceOrigin{}, destinationOrigin{};
    GetViewportOrgEx(source, &sourceOrigin);
    GetViewportOrgEx(destination, &destinationOrigin);
    // dx and dy map a source pixel to a destination pixel: with both origins at 0 and target (10,
    // 5), source pixel (0, 0) lands on (10, 5).
    const int dx = (target.x + destinationOrigin.x) - sourceOrigin.x,
              dy = (target.y + destinationOrigin.y) - sourceOrigin.y;
    to = RECT{std::max<LONG>(to.left, from.left + dx), std::max<LONG>(to.top, from.top + dy),
              std::min<LONG>(to.right, from.right + dx), std::min<LONG>(to.bottom, from.bottom + dy)};
    from = RECT{to.left - dx, to.top - dy, to.right - dx, to.bottom - dy};
  }
  // Nothing is drawn when clipping leaves an empty rectangle.
  if (to.right <= to.left || to.bottom <= to.top) return;
  // In the constant-colour mode bias is a COLORREF; its channels are put in the byte order the
  // loops use, blue, green, red for bytes 0 to 2.
  const int color[3] = {GetBValue(static_cast<COLORREF>(bias)), GetGValue(static_cast<COLORREF>(bias)),
                        GetRValue(static_cast<COLORREF>(bias))};
  for (int y = to.top; y < to.bottom; ++y) {
    std::uint8_t* d = into->Row(y) + static_cast<std::ptrdiff_t>(to.left) * 4;
    const std::uint8_t* s =
        out ? out->Row(from.top + (y - to.top)) + static_cast<std::ptrdiff_t>(from.left) * 4 : nullptr;
    for (int x = to.left; x < to.right; ++x, d += 4) {
      if (mode == bmConstantAlphaAndColor) {
        for (int byte = 0; byte < 3; ++byte)
          d[byte] = static_cast<std::uint8_t>((d[byte] * (256 - alpha) + color[byte] * alpha) >> 8);
        continue;
      }
      // Per-pixel alpha reads the source's fourth byte; the remaining mode scales it by alpha, so
      // 255 with alpha 128 gives 127.
      const int a = mode == bmConstantAlpha ? alpha : mode == bmPerPixelAlpha ? s[3] : (s[3] * alpha) >> 8;
      for (int byte = 0; byte < 3; ++byte) d[byte] = Mixed(d[byte], s[byte], a, bias);
      s += 4;
    }
  }
  into->Surface();
}
