/*
 * Reads pixels from cairo-backed bitmaps, compares two pictures and checks a picture against a
 * fixture PNG. PixelOf turns an (x, y) position into a byte offset, ComparePictures uses it to
 * compare channel by channel, and CompareWithExpected loads the fixture and calls ComparePictures.
 * Each function returns an empty string on a match and otherwise a description of the first
 * difference. With PELLIX_WRITE_EXPECTED set to 1, a mismatch or a missing fixture instead
 * rewrites the fixture from the actual picture.
 */
#include "picture_compare.h"

#include <cstdlib>
#include <sstream>

#include "common/test_env.h"
#include "platform/gdi/window_picture.h"

namespace pellix_test {

Bgra PixelOf(const platform::gdi::Bitmap& bitmap, int x, int y) {
  // Flushing first makes any pending cairo drawing reach the memory read below.
  cairo_surface_flush(bitmap.surface);
  const unsigned char* data = cairo_image_surface_get_data(bitmap.surface);
  int stride = cairo_image_surface_get_stride(bitmap.surface);
  // A bottom-up bitmap keeps its rows in reverse: with height 3, y 0 reads row 2.
  int row = bitmap.bottomUp ? bitmap.height() - 1 - y : y;
  // Four bytes per pixel, stored as B, G, R, A; x and y must lie inside the bitmap.
  const unsigned char* p = data + row * stride + x * 4;
  return Bgra{p[0], p[1], p[2], p[3]};
}

std::string ComparePictures(const platform::gdi::Bitmap& actual, const platform::gdi::Bitmap& expected,
                            int tolerance) {
  // Sizes are checked before any pixel is read, so the loop never indexes past the smaller
  // picture.
  if (actual.width() != expected.width() || actual.height() != expected.height()) {
    std::ostringstream out;
    out << "size " << actual.width() << "x" << actual.height() << " differs from " << expected.width() << "x"
        << expected.height();
    return out.str();
  }
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      Bgra a = PixelOf(actual, x, y), e = PixelOf(expected, x, y);
      // Each channel may differ by up to tolerance: with tolerance 2 and an expected red of 128,
      // an actual 130 passes and 131 fails.
      if (std::abs(a.b - e.b) > tolerance || std::abs(a.g - e.g) > tolerance ||
          std::abs(a.r - e.r) > tolerance || std::abs(a.a - e.a) > tolerance) {
        std::ostringstream out;
        out << "pixel (" << x << "," << y << ") is bgra " << a.b << "," << a.g << "," << a.r << "," << a.a
            << " but expected " << e.b << "," << e.g << "," << e.r << "," << e.a;
        // Only the first mismatch in row-major order is reported.
        return out.str();
      }
    }
  }
  return {};
}

std::string CompareWithExpected(const platform::gdi::Bitmap& actual, const std::string& name, int tolerance) {
  auto path = Fixture("gdi/" + name);
  auto expected = platform::gdi::ReadPng(path);
  const char* write = std::getenv("PELLIX_WRITE_EXPECTED");
  std::string difference =
      expected ? ComparePictures(actual, *expected, tolerance) : "no expected file " + path.string();
  // The fixture is rewritten only when the pictures differ and the variable is exactly "1".
  if (!difference.empty() && write && std::string(write) == "1") {
    if (!platform::gdi::WritePng(actual, path)) return "could not write the expected file " + path.string();
    // After a successful rewrite the check reports a match.
    return {};
  }
  return difference;
}

}  // namespace pellix_test
