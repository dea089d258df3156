/*
 * Checks that a picture loads a file chosen by its extension, and that a damaged, unreadable or
 * missing file raises an error while the picture keeps the bitmap it already had.
 */
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/classlib/image_control.h"
#include "platform/classlib/streams.h"

namespace picture_test {

namespace {

// Picture files by extension; a damaged or unknown one leaves the picture as it was.
TEST(Picture, LoadsByExtensionAndKeepsThePictureOnFailure) {
  TPicture picture;
  picture.LoadFromFile(pellix_test::Fixture("gdi/colour.jpg").string());
  EXPECT_EQ(picture.Bitmap().Width(), 16);
  EXPECT_EQ(picture.Bitmap().Height(), 8);
  EXPECT_GT(picture.Bitmap().ScanLine(3)[2], 240);  // red on the left
  pellix_test::TempDir dir;
  struct Bad {
    const char* name;
    std::string bytes;
  };
  // Each file holds bytes too short or wrong to decode, so each load must raise and leave the
  // 16-pixel-wide bitmap from the first load.
  const Bad bad[] = {{"cut.JPEG", "\xFF\xD8\xFF\xE0"}, {"noise.png", "not a png"}, {"picture.gif", "GIF89a"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    auto path = dir / b.name;
    pellix_test::WriteBytes(path, b.bytes);
    EXPECT_THROW(picture.LoadFromFile(path.string()), EInvalidGraphic);
    EXPECT_EQ(picture.Bitmap().Width(), 16);
  }
  // A missing file fails when it is opened, with its own error, before any decoding is tried.
  EXPECT_THROW(picture.LoadFromFile((dir / "missing.jpg").string()), EFOpenError);
  picture.LoadFromFile(pellix_test::Fixture("gdi/hint_window.png").string());
  EXPECT_EQ(picture.Bitmap().Width(), 18);
}

}  // namespace

}  // namespace picture_test
