/*
 * Tests TImageList, which cuts a strip into pictures of one fixed width and height, and Frame3D.
 * Paint makes solid test bitmaps with a marked corner. Letters turns a canvas into rows of
 * letters, so a whole drawing compares as one string.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/classlib/frames.h"
#include "platform/classlib/icons.h"
#include "platform/gdi/icons.h"

namespace image_list_test {

namespace {

// A bitmap of one colour with another in its top-left pixel.
void Paint(TBitmap& bitmap, int width, int height, TColor color, TColor corner) {
  bitmap.SetSize(width, height);
  bitmap.Canvas().Brush().SetColor(color);
  bitmap.Canvas().FillRect(RECT{0, 0, width, height});
  bitmap.Canvas().SetPixel(0, 0, corner);
}

// Rows of letters: w white, k black, r red, h highlight, s shadow, '?' other.
std::string Letters(TCanvas& canvas, int width, int height) {
  std::string out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      COLORREF c = ColorToRGB(canvas.Pixel(x, y));
      // Highlight and shadow are tested first, so a system colour that equals black or red reads
      // as h or s.
      out += c == ColorToRGB(clBtnHighlight) ? 'h'
             : c == ColorToRGB(clBtnShadow)  ? 's'
             : c == RGB(0, 0, 0)             ? 'k'
             : c == RGB(255, 0, 0)           ? 'r'
             : c == RGB(0, 255, 0)           ? 'g'
                                             : '?';
    }
    out += '\n';
  }
  return out;
}

TEST(ImageList, MaskedPicturesDrawEnabledAndAsAGreyRelief) {
  TImageList list(nullptr, 3, 2);
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  TBitmap strip;
  Paint(strip, 6, 2, clRed, clLime);  // two pictures; green is the transparent colour
  // The 6x2 strip cuts into two 3x2 pictures. AddMasked returns the first one's index and raises
  // OnChange once for both.
  EXPECT_EQ(list.AddMasked(strip, clLime), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(changes, 1);
  TBitmap target;
  Paint(target, 4, 3, clBlack, clBlack);
  list.Draw(target.Canvas(), 0, 0, 0);
  // The picture covers 3x2 of the 4x3 target, and only its top-left pixel, the transparent colour,
  // lets the black show through.
  EXPECT_EQ(Letters(target.Canvas(), 4, 3), "krrk\nrrrk\nkkkk\n");
  Paint(target, 4, 3, clBlack, clBlack);
  list.Draw(target.Canvas(), 0, 0, 0, false);
  // The opaque pixels are drawn in shadow and again in highlight one pixel right and down, and
  // shadow wins where both fall: (2,1) stays s while (3,1) becomes h.
  EXPECT_EQ(Letters(target.Canvas(), 4, 3), "kssk\nsssh\nkhhh\n");
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
  // Index 3 is past the single picture left.
  EXPECT_THROW(list.Delete(3), EInvalidOperation);
  list.SetSize(2, 2);  // a new size empties the list
  EXPECT_EQ(list.Count(), 0);
  TBitmap empty;
  // An empty bitmap adds nothing and returns -1 rather than raising.
  EXPECT_EQ(list.Add(&empty, nullptr), -1);
}

TEST(ImageList, IconsGoInAndComeOutAtTheListsSize) {
  TImageList list(nullptr, 4, 4);
  TBitmap picture;
  Paint(picture, 2, 2, clRed, clRed);
  TIcon icon;
  icon.FromBitmap(picture);
  EXPECT_EQ(list.AddIcon(icon), 0);
  TIcon back;
  list.GetIcon(0, back);
  ASSERT_FALSE(back.Empty());
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(back.Handle(), &info));
  BITMAP described{};
  GetObjectW(info.hbmColor, sizeof described, &described);
  // The icon comes back at the list's 4 pixels wide, not the 2 it went in at.
  EXPECT_EQ(described.bmWidth, 4);
  DeleteObject(info.hbmColor);
  TIcon untouched;
  // An index past the end leaves the icon empty instead of raising.
  list.GetIcon(5, untouched);
  EXPECT_TRUE(untouched.Empty());
}

TEST(Frames, Frame3DLightsTopLeftAndShrinksTheRectangle) {
  TBitmap target;
  Paint(target, 5, 4, clRed, clRed);
  RECT r{0, 0, 5, 4};
  Frame3D(target.Canvas(), r, clBtnHighlight, clBtnShadow, 1);
  // Top row and left column get the first colour; the right column and bottom row, both far
  // corners included, get the second.
  EXPECT_EQ(Letters(target.Canvas(), 5, 4), "hhhhs\nhrrrs\nhrrrs\nsssss\n");
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 3);
  RECT two{0, 0, 5, 4};
  Frame3D(target.Canvas(), two, clBlack, clBlack, 2);
  EXPECT_EQ(Letters(target.Canvas(), 5, 4), "kkkkk\nkkkkk\nkkkkk\nkkkkk\n");
  // Each edge moves in by the width, so 0..5 becomes 2..3.
  EXPECT_EQ(two.left, 2);
  EXPECT_EQ(two.right, 3);
}

}  // namespace

}  // namespace image_list_test
