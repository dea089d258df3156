/*
 * Exercises image lists built from small bitmaps. Surface wraps a memory DC with its own selected
 * bitmap, and Strip builds on it a 4x2 picture that holds two 2x2 images. Each test adds the strip
 * to a list, draws images onto another Surface and reads the result back pixel by pixel through
 * Letters. The checks cover masking by colour and by mask bitmap, background colours, partial
 * drawing, blending, overlays, icon round trips and removal.
 */
#include "platform/gdi/image_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "picture_compare.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/icons.h"

namespace image_lists_test {

namespace {

// A memory DC over a bitmap filled with one colour.
class Surface {
 public:
  // The bitmap is made compatible with the new memory DC and selected into it before the first
  // fill, so that Fill and GetPixel act on it.
  Surface(int width, int height, COLORREF color) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(0);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    SelectObject(dc_, bitmap_);
    Fill(RECT{0, 0, width, height}, color);
  }
  // The DC is deleted before the bitmap that is still selected into it.
  ~Surface() {
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  // Each call creates and deletes its own brush, so no brush outlives the fill.
  void Fill(const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }
  // One letter per pixel: r(ed), g(reen), b(lue), m(agenta), w(hite), k (black), else '?'.
  std::string Letters() const {
    std::string out;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        // GetPixel returns a COLORREF, so each case compares against an RGB value; any other
        // colour becomes '?'.
        switch (GetPixel(dc_, x, y)) {
          case RGB(255, 0, 0):
            out += 'r';
            break;
          case RGB(0, 255, 0):
            out += 'g';
            break;
          case RGB(0, 0, 255):
            out += 'b';
            break;
          case RGB(255, 0, 255):
            out += 'm';
            break;
          case RGB(255, 255, 255):
            out += 'w';
            break;
          case RGB(0, 0, 0):
            out += 'k';
            break;
          default:
            out += '?';
        }
      }
      out += '\n';
    }
    return out;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
};

// Two 2x2 pictures side by side: the first red with a magenta corner, the second blue.
class Strip : public Surface {
 public:
  // Columns 0-1 are image 0, which is red with pixel (1,0) magenta; columns 2-3 are image 1, which
  // is all blue.
  Strip() : Surface(4, 2, RGB(255, 0, 0)) {
    Fill(RECT{1, 0, 2, 1}, RGB(255, 0, 255));
    Fill(RECT{2, 0, 4, 2}, RGB(0, 0, 255));
  }
};

TEST(ImageLists, AddMaskedSplitsAStripAndDrawsThroughTheMaskColour) {
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 4, 4);
  Strip strip;
  // The list splits the 4x2 strip into two 2x2 images by its image width, and the call returns 0,
  // the index of the first image added.
  EXPECT_EQ(ImageList_AddMasked(list, strip.bitmap(), RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  Surface target(4, 2, RGB(0, 255, 0));
  ASSERT_TRUE(ImageList_Draw(list, 0, target.dc(), 0, 0, ILD_TRANSPARENT));
  ASSERT_TRUE(ImageList_Draw(list, 1, target.dc(), 2, 0, ILD_NORMAL));
  // Image 0 drawn transparent lets the green target show at (1,0), where the magenta was; image 1
  // covers columns 2-3 with blue.
  EXPECT_EQ(target.Letters(), "rgbb\nrrbb\n");
  // A background colour fills the transparent part unless the drawing is transparent.
  ImageList_SetBkColor(list, RGB(255, 255, 255));
  // With a background colour set, ILD_NORMAL fills the masked pixel with white instead of leaving
  // the target's colour.
  ImageList_Draw(list, 0, target.dc(), 0, 0, ILD_NORMAL);
  EXPECT_EQ(target.Letters(), "rwbb\nrrbb\n");
  // Width 1 and height 2 draw only the first column of image 0 at x=2, so column 2 turns red and
  // column 3 stays blue.
  ImageList_DrawEx(list, 0, target.dc(), 2, 0, 1, 2, RGB(0, 0, 0), CLR_NONE, ILD_NORMAL);  // one column
  EXPECT_EQ(target.Letters(), "rwrb\nrrrb\n");
  // ILD_MASK draws the mask itself: opaque pixels come out black and the transparent pixel stays
  // white.
  ImageList_Draw(list, 0, target.dc(), 0, 0, ILD_MASK);
  EXPECT_EQ(target.Letters(), "kwrb\nkkrb\n");
  ImageList_Destroy(list);
}

TEST(ImageLists, MaskBitmapsAndListsWithoutAMask) {
  Strip strip;
  const unsigned char maskBits[] = {0x80, 0x00, 0x00, 0x00};  // top-left pixel white = transparent
  HBITMAP mask = CreateBitmap(4, 2, 1, 1, maskBits);
  HIMAGELIST masked = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 1, 1);
  HIMAGELIST plain = ImageList_Create(2, 2, ILC_COLOR24, 1, 1);
  EXPECT_EQ(ImageList_Add(masked, strip.bitmap(), mask), 0);
  // A list made without ILC_MASK still accepts a mask argument; the 0 returned is the index of the
  // first image added.
  EXPECT_EQ(ImageList_Add(plain, strip.bitmap(), mask), 0);
  Surface target(4, 2, RGB(0, 255, 0));
  ImageList_Draw(masked, 0, target.dc(), 0, 0, ILD_TRANSPARENT);
  ImageList_Draw(plain, 0, target.dc(), 2, 0, ILD_TRANSPARENT);  // no mask: nothing is transparent
  // The masked list leaves green at (0,0) and draws magenta at (1,0) as an ordinary colour; the
  // plain list draws every pixel as it is.
  EXPECT_EQ(target.Letters(), "gmrm\nrrrr\n");
  // Handle values that are not recognised, whether for the image or for the mask, make the add
  // return -1.
  EXPECT_EQ(ImageList_Add(masked, 4242, 0), -1);
  EXPECT_EQ(ImageList_Add(masked, strip.bitmap(), 4242), -1);
  // Drawing an index past the end, or through an unrecognised list handle, returns false.
  EXPECT_FALSE(ImageList_Draw(masked, 7, target.dc(), 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Draw(4242, 0, target.dc(), 0, 0, ILD_NORMAL));
  for (HIMAGELIST l : {masked, plain}) ImageList_Destroy(l);
  DeleteObject(mask);
}

TEST(ImageLists, BlendingOverlaysIconsAndRemoval) {
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 1, 1);
  Strip strip;
  ImageList_AddMasked(list, strip.bitmap(), RGB(255, 0, 255));
  Surface target(2, 2, RGB(0, 255, 0));
  // Half the blue picture mixed with a red foreground.
  ImageList_DrawEx(list, 1, target.dc(), 0, 0, 0, 0, CLR_NONE, RGB(255, 0, 0), ILD_BLEND50);
  // Half of blue (0,0,255) blended with red (255,0,0) gives 128 in both red and blue, because
  // 127.5 comes out as 128.
  EXPECT_EQ(GetPixel(target.dc(), 0, 0), RGB(128, 0, 128));
  // Overlay 1 is picture 0: drawn over picture 1 through its transparent corner.
  ASSERT_TRUE(ImageList_SetOverlayImage(list, 0, 1));
  EXPECT_FALSE(ImageList_SetOverlayImage(list, 0, 16));
  ImageList_Draw(list, 1, target.dc(), 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  // Image 1 paints blue, then image 0 as overlay paints red over it everywhere except its
  // transparent (1,0), which stays blue.
  EXPECT_EQ(target.Letters(), "rb\nrr\n");
  // Icons: out and back in, keeping the transparency.
  HICON icon = ImageList_GetIcon(list, 0, ILD_NORMAL);
  ASSERT_NE(icon, 0u);
  // The icon comes back as a third image at index 2 and keeps image 0's mask, so (1,0) still shows
  // the green target.
  EXPECT_EQ(ImageList_AddIcon(list, icon), 2);
  DestroyIcon(icon);
  target.Fill(RECT{0, 0, 2, 2}, RGB(0, 255, 0));
  ImageList_Draw(list, 2, target.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(target.Letters(), "rg\nrr\n");
  // Removing index 0 leaves two images, index 5 is out of range and fails, and -1 removes every
  // image.
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  EXPECT_FALSE(ImageList_Remove(list, 5));
  EXPECT_TRUE(ImageList_Remove(list, -1));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  ImageList_Destroy(list);
  // After the destroy, the stale handle reports 0 images and a second destroy returns false.
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_FALSE(ImageList_Destroy(list));
}

}  // namespace

}  // namespace image_lists_test
