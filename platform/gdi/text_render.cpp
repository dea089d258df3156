/*
 * Measures and draws single lines of text for a Font in two ways. The built-in fixed font is pure
 * arithmetic on boxes (Fixed); every other face goes through pango on cairo. Family maps face
 * names onto DejaVu families, Describe and LineAttributes turn a Font into a pango description and
 * attribute list, and SetUpLayout applies both to a layout. Measuring goes through a per-thread
 * Measurer that caches metrics and extents under a FaceKey. Drawing builds a fresh layout on the
 * caller's context each time.
 */
#include "platform/gdi/text_render.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/base/text.h"

namespace {

// The built-in fixed font: every character is a box of half the height in width.
struct FixedMetrics {
  int height;
  int ascent;
  int advance;
};

FixedMetrics Fixed(const platform::gdi::Font& font) {
  int height = font.PixelHeight();
  // Ascent is three quarters of the height, rounded up, and the advance is half the height, at
  // least 1. Height 16 gives ascent (48+3)/4 = 12 and advance 8; height 1 gives ascent 1 and
  // advance 1.
  return FixedMetrics{height, (height * 3 + 3) / 4, std::max(1, height / 2)};
}

// Characters, counting a surrogate pair once.
int CharacterCount(std::u16string_view text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A low surrogate right after a high surrogate is the second half of a pair and is not counted
    // again; lone halves count once each. The three units of u"a" plus one emoji give 2.
    if (text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF)
      continue;
    ++count;
  }
  return count;
}

std::string Family(const platform::gdi::Font& font) {
  auto face = platform::UpperCase(font.face());
  // The face is upper-cased, so matching ignores case. Mono faces are tested first, so "Courier
  // New" gives the mono family. A name with both SERIF and SANS, such as "Sans Serif", falls
  // through to DejaVu Sans.
  if (face.find(u"COURIER") != std::u16string::npos || face.find(u"MONO") != std::u16string::npos) {
    return "DejaVu Sans Mono";
  }
  if (face.find(u"TIMES") != std::u16string::npos || face.find(u"SERIF") != std::u16string::npos) {
    if (face.find(u"SANS") == std::u16string::npos) return "DejaVu Serif";
  }
  return "DejaVu Sans";
}

PangoFontDescription* Describe(const platform::gdi::Font& font) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, Family(font).c_str());
  // An absolute size is in device units times PANGO_SCALE, so the font's pixel height is used
  // directly, not as points.
  pango_font_description_set_absolute_size(description, font.PixelHeight() * PANGO_SCALE);
  // Weights of 600 and above are bold and everything lighter is normal; pango gets no weights in
  // between.
  pango_font_description_set_weight(description,
                                    font.logFont.lfWeight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  if (font.logFont.lfItalic) pango_font_description_set_style(description, PANGO_STYLE_ITALIC);
  return description;
}

// The line attributes of a face, and with `underlined` >= 0 the underline of one
// character.
PangoAttrList* LineAttributes(const platform::gdi::Font& font, std::u16string_view text, int underlined) {
  PangoAttrList* attributes = pango_attr_list_new();
  // A newly made pango attribute covers the whole text by default, so these underline or strike
  // through the entire line.
  if (font.logFont.lfUnderline)
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.logFont.lfStrikeOut) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
  // `underlined` is a UTF-16 index, but pango indexes UTF-8 bytes, so the byte offset and length
  // come from converting the prefix and the character. For u"Näh" with index 2, the prefix "Nä" is
  // 3 bytes, giving bytes 3 to 4. An index past the end adds nothing.
  if (underlined >= 0 && static_cast<std::size_t>(underlined) < text.size()) {
    auto start = platform::WideToUtf8(text.substr(0, underlined)).size();
    auto length = platform::WideToUtf8(text.substr(underlined, 1)).size();
    PangoAttribute* attribute = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(start + length);
    pango_attr_list_insert(attributes, attribute);
  }
  return attributes;
}

// Gives a layout the face, the text and its attributes.
void SetUpLayout(PangoLayout* layout, const platform::gdi::Font& font, std::u16string_view text,
                 int underlined) {
  PangoFontDescription* description = Describe(font);
  // pango keeps its own copy of the description, so it is freed right after; likewise the layout
  // holds its own reference to the attribute list.
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  std::string utf8 = platform::WideToUtf8(text);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  PangoAttrList* attributes = LineAttributes(font, text, underlined);
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
}

// What a measurement depends on: the face as Describe and LineAttributes read it.
struct FaceKey {
  std::string family;
  int pixelHeight;
  bool bold;
  bool italic;
  bool underline;
  bool strikeOut;
  // The defaulted equality compares every field, so two Fonts that differ only in what Describe
  // and LineAttributes ignore share one cache entry.
  bool operator==(const FaceKey&) const = default;
};

FaceKey KeyOf(const platform::gdi::Font& font) {
  return FaceKey{Family(font),
                 font.PixelHeight(),
                 font.logFont.lfWeight >= 600,
                 font.logFont.lfItalic != 0,
                 font.logFont.lfUnderline != 0,
                 font.logFont.lfStrikeOut != 0};
}

// is_transparent, together with std::equal_to<> in the map, lets extents.find take a
// u16string_view without building a u16string for each lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
};

// Measures on one layout per thread and remembers the answers per face and text:
// callers ask for the same words and lines again and again (every word of a caption,
// every line drawn), and each new layout costs a new pango context. The layout is set
// up exactly as a new one would be, so the answers are pango's own.
class Measurer {
 public:
  // The 1x1 image surface exists only to give the layout a cairo context; measuring never draws on
  // it.
  Measurer()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
        cr_(cairo_create(surface_)),
        layout_(pango_cairo_create_layout(cr_)) {}
  ~Measurer() {
    g_object_unref(layout_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  platform::gdi::FontMetrics Metrics(const platform::gdi::Font& font) {
    Face& face = FaceOf(font);
    // Metrics are measured once per face and kept until FaceOf drops all faces.
    if (!face.metrics) face.metrics = MeasureMetrics(font);
    return *face.metrics;
  }

  SIZE Extent(const platform::gdi::Font& font, std::u16string_view text) {
    Face& face = FaceOf(font);
    if (auto known = face.extents.find(text); known != face.extents.end()) return known->second;
    // Once 8192 extents are held across all faces, every face's extents are dropped before the new
    // one is added; faces and their metrics stay.
    if (texts_ >= kMostTexts) ForgetTexts();
    // Index -1 adds no hot-key underline, so cached extents do not depend on one.
    SetUpLayout(layout_, font, text, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout_, &width, &height);
    const SIZE extent{width, height};
    face.extents.emplace(std::u16string(text), extent);
    ++texts_;
    return extent;
  }

 private:
  // Bounds on what is remembered, so that memory stays small whatever is measured.
  static constexpr std::size_t kMostFaces = 32;
  static constexpr std::size_t kMostTexts = 8192;

  // Faces live in a deque because push_back there keeps references to existing elements valid;
  // Metrics and Extent hold a Face& while MeasureMetrics calls back into Extent and FaceOf.
  struct Face {
    FaceKey key;
    std::optional<platform::gdi::FontMetrics> metrics;
    std::unordered_map<std::u16string, SIZE, TextHash, std::equal_to<>> extents;
  };

  // This is a linear search over at most 32 faces. When the list is full, everything is dropped,
  // metrics included, and texts_ is reset because no extents remain.
  Face& FaceOf(const platform::gdi::Font& font) {
    FaceKey key = KeyOf(font);
    for (Face& face : faces_) {
      if (face.key == key) return face;
    }
    if (faces_.size() >= kMostFaces) {
      faces_.clear();
      texts_ = 0;
    }
    faces_.push_back(Face{std::move(key), std::nullopt, {}});
    return faces_.back();
  }

  void ForgetTexts() {
    for (Face& face : faces_) face.extents.clear();
    texts_ = 0;
  }

  platform::gdi::FontMetrics MeasureMetrics(const platform::gdi::Font& font) {
    PangoFontDescription* description = Describe(font);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(pango_layout_get_context(layout_), description, nullptr);
    // Ascent and descent round up to whole pixels so glyphs fit the line, while PANGO_PIXELS
    // rounds the average width to the nearest pixel.
    int ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
    int descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
    int average = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
    pango_font_metrics_unref(metrics);
    pango_font_description_free(description);
    // The widest-character estimate is the width of "W" or the average, whichever is larger. It is
    // measured through Extent, so it is cached as well.
    SIZE wide = Extent(font, u"W");
    return platform::gdi::FontMetrics{ascent + descent, ascent, descent, std::max(1, average),
                                      std::max<int>(wide.cx, average)};
  }

  cairo_surface_t* surface_;
  cairo_t* cr_;
  PangoLayout* layout_;
  std::deque<Face> faces_;
  std::size_t texts_ = 0;  // remembered over all faces
};

Measurer& ThreadMeasurer() {
  // Each thread gets its own Measurer, with its own cairo and pango objects and cache, so no lock
  // is needed. It is destroyed when the thread exits.
  thread_local Measurer measurer;
  return measurer;
}

}  // namespace

namespace platform::gdi {

FontMetrics MeasureFont(const Font& font) {
  if (font.builtInFixed()) {
    auto fixed = Fixed(font);
    // Descent is whatever height remains below the ascent: height 16 gives metrics 16, 12, 4, 8,
    // 8.
    return FontMetrics{fixed.height, fixed.ascent, fixed.height - fixed.ascent, fixed.advance, fixed.advance};
  }
  return ThreadMeasurer().Metrics(font);
}

SIZE MeasureText(const Font& font, std::u16string_view text) {
  if (font.builtInFixed()) {
    auto fixed = Fixed(font);
    // The width is the character count times the advance: five characters at height 16 give 40 by
    // 16.
    return SIZE{CharacterCount(text) * fixed.advance, fixed.height};
  }
  // Empty text is answered with zero width and the line height, without touching the extent cache.
  if (text.empty()) return SIZE{0, MeasureFont(font).height};
  return ThreadMeasurer().Extent(font, text);
}

void DrawTextRun(cairo_t* cr, const Font& font, COLORREF color, double x, double y, std::u16string_view text,
                 int underlined) {
  cairo_save(cr);
  // Each 0 to 255 channel of the COLORREF is scaled to cairo's 0 to 1 range.
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
  if (font.builtInFixed()) {
    auto fixed = Fixed(font);
    int column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // A low surrogate after the first unit gets no column of its own, so a surrogate pair fills
      // one box.
      if (text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0) continue;
      double left = x + column * fixed.advance;
      // Spaces stay blank. Other characters are boxes ascent tall and one pixel narrower than the
      // advance, leaving a gap: advance 8 gives 7-pixel boxes.
      if (text[i] != u' ') cairo_rectangle(cr, left, y, std::max(1, fixed.advance - 1), fixed.ascent);
      // The underline runs one pixel below the ascent over the full advance, so neighbouring
      // underlines join. `underlined` is compared with the UTF-16 index i.
      if (font.logFont.lfUnderline || static_cast<int>(i) == underlined) {
        cairo_rectangle(cr, left, y + fixed.ascent + 1, fixed.advance, 1);
      }
      ++column;
    }
    // All boxes and underlines were added to one path and are filled in a single pass.
    cairo_fill(cr);
  } else {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // Drawing builds a layout on the caller's context instead of using the Measurer's, so it
    // follows that context's transformation.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    SetUpLayout(layout, font, text, underlined);
    // pango_cairo_show_layout puts the layout's top-left corner at the current point, so (x, y) is
    // the line's box corner.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  // The save and restore keep the source colour, antialias setting and path out of the caller's
  // context.
  cairo_restore(cr);
}

}  // namespace platform::gdi
