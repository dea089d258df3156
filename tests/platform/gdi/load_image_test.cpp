/*
 * Checks LoadImageA for bitmaps read from the program's resources and from files, at their own
 * size or scaled. It also checks the last error set by each load it refuses, and how fixed greys
 * map to the system 3D colours under LR_LOADMAP3DCOLORS. ExpectRedBlue checks a loaded bitmap and
 * then deletes it. OneRowBmp writes a minimal 24-bit file so that a test can choose each pixel.
 */
#include "platform/gdi/load_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "picture_compare.h"
#include "platform/base/errors.h"
#include "platform/gdi/device_context.h"
#include "platform/kernel/resources.h"

namespace load_image_test {

namespace {

// Left half red, right half blue, at the bitmap's size.
void ExpectRedBlue(HANDLE image, int width, int height) {
  // Bgra is ordered blue, green, red, alpha, so {0,0,255,255} is red and {255,0,0,255} is blue;
  // the bottom-left pixel must be red and the top-right blue.
  auto picture = platform::gdi::BitmapOf(static_cast<HBITMAP>(image));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width(), width);
  EXPECT_EQ(picture->height(), height);
  EXPECT_EQ(pellix_test::PixelOf(*picture, 0, height - 1), (pellix_test::Bgra{0, 0, 255, 255}));
  EXPECT_EQ(pellix_test::PixelOf(*picture, width - 1, 0), (pellix_test::Bgra{255, 0, 0, 255}));
  // The handle is deleted here, so callers must not use it after this call.
  DeleteObject(static_cast<HGDIOBJ>(image));
}

TEST(LoadImage, BitmapsComeFromResourcesAndFilesAtTheirSizeOrScaled) {
  HANDLE fromResource =
      LoadImageA(platform::kProgramInstance, "RED_BLUE", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  ExpectRedBlue(fromResource, 4, 2);
  std::string path = pellix_test::Fixture("gdi/red_blue.bmp").string();
  ExpectRedBlue(LoadImageA(0, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), 4, 2);
  // A non-zero width and height scale the 4x2 file to 8x6, and the red and blue halves still hold
  // the corners that are checked.
  ExpectRedBlue(LoadImageA(0, path.c_str(), IMAGE_BITMAP, 8, 6, LR_LOADFROMFILE), 8, 6);
}

TEST(LoadImage, WhatCannotBeLoadedSaysWhy) {
  pellix_test::TempDir dir;
  // Writes only the first 60 bytes of a valid fixture, so that loading the cut file fails with
  // ERROR_INVALID_DATA.
  pellix_test::WriteBytes(dir / "cut.bmp",
                          pellix_test::ReadBytes(pellix_test::Fixture("gdi/red_blue.bmp")).substr(0, 60));
  struct Case {
    const char* name;
    UINT type;
    UINT flags;
    DWORD error;
  };
  std::string cut = (dir / "cut.bmp").string(), missing = (dir / "missing.bmp").string();
  const Case cases[] = {
      {cut.c_str(), IMAGE_BITMAP, LR_LOADFROMFILE, ERROR_INVALID_DATA},
      {missing.c_str(), IMAGE_BITMAP, LR_LOADFROMFILE, ERROR_FILE_NOT_FOUND},
      {"NO_SUCH_BITMAP", IMAGE_BITMAP, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"RED_BLUE", IMAGE_ICON, 0, ERROR_NOT_SUPPORTED},
      {"RED_BLUE", IMAGE_BITMAP, LR_LOADTRANSPARENT, ERROR_NOT_SUPPORTED},
      {"RED_BLUE", IMAGE_BITMAP, LR_MONOCHROME, ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the last error first makes each check show the error this load set, not one left
    // over from an earlier case.
    SetLastError(0);
    EXPECT_EQ(LoadImageA(platform::kProgramInstance, c.name, c.type, 0, 0, c.flags), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// A 24-bit bitmap file of one row of the given colours (red, green, blue).
std::string OneRowBmp(const std::vector<COLORREF>& colors) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels need 15 bytes, rounded up to 16.
  const std::uint32_t stride = (static_cast<std::uint32_t>(colors.size()) * 3 + 3) & ~3u;
  // The first 54 bytes hold the 14-byte file header and the 40-byte info header; the single row
  // follows them.
  std::string file(54 + stride, '\0');
  auto put = [&file](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, static_cast<std::uint32_t>(file.size()), 4);
  // Offset 10 holds where the pixels start, 54; offset 14 holds the info header size, 40; then
  // come width, height 1, one plane and 24 bits per pixel.
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(colors.size()), 4);
  put(22, 1, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // Each pixel is stored blue, green, red, the order 24-bit bitmap files use.
    put(54 + i * 3, GetBValue(colors[i]), 1);
    put(55 + i * 3, GetGValue(colors[i]), 1);
    put(56 + i * 3, GetRValue(colors[i]), 1);
  }
  return file;
}

TEST(LoadImage, ThreeDColorsBecomeTheSystemsOnlyWhenAsked) {
  pellix_test::TempDir dir;
  // Three greys that the map replaces, plus a near-grey one unit off in red and a magenta, both of
  // which are expected to stay unchanged.
  const std::vector<COLORREF> drawn{RGB(128, 128, 128), RGB(192, 192, 192), RGB(223, 223, 223),
                                    RGB(191, 192, 192), RGB(255, 0, 255)};
  pellix_test::WriteBytes(dir / "greys.bmp", OneRowBmp(drawn));
  const std::string path = (dir / "greys.bmp").string();
  struct Case {
    UINT flags;
    std::vector<COLORREF> expected;
  };
  // Without the flag every pixel reads back as drawn; with it, 128 grey becomes the 3D shadow
  // colour, 192 the 3D face and 223 the 3D light.
  const Case cases[] = {
      {LR_LOADFROMFILE, drawn},
      {LR_LOADFROMFILE | LR_LOADMAP3DCOLORS,
       {GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DLIGHT),
        RGB(191, 192, 192), RGB(255, 0, 255)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    HANDLE image = LoadImageA(0, path.c_str(), IMAGE_BITMAP, 0, 0, c.flags);
    auto picture = platform::gdi::BitmapOf(static_cast<HBITMAP>(image));
    ASSERT_NE(picture, nullptr);
    for (std::size_t x = 0; x < c.expected.size(); ++x) {
      const COLORREF e = c.expected[x];
      EXPECT_EQ(pellix_test::PixelOf(*picture, static_cast<int>(x), 0),
                (pellix_test::Bgra{GetBValue(e), GetGValue(e), GetRValue(e), 255}))
          << x;
    }
    DeleteObject(static_cast<HGDIOBJ>(image));
  }
}

}  // namespace

}  // namespace load_image_test
