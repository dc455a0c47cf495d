// The placeholder-art registry that class families paint the synthetic
// program folder's pictures with.
#include <gtest/gtest.h>

#include "tools/fixtures/Art.h"
#include "tools/fixtures/ProgramFolder.h"

namespace {

// Two painters of one picture from this file, registered out of size order;
// the name's case differs between them.
const bool kFirst = vlfix::RegisterArt("ArtTest.bmp", 16, 8, [](vlfix::Image& img) { img.FillRect(0, 0, 4, 4, 0xFFFF0000u); });
const bool kSecond = vlfix::RegisterArt("arttest.BMP", 8, 12, [](vlfix::Image& img) { img.FillRect(2, 2, 4, 4, 0xFF00FF00u); });

TEST(Art, PictureTakesTheLargestSizeAndPaintersRunInOrder) {
  ASSERT_TRUE(kFirst && kSecond);
  ASSERT_TRUE(vlfix::HasArt("ARTTEST.bmp"));
  vlfix::Image img = vlfix::PaintArt("ArtTest.bmp");
  EXPECT_EQ(img.width, 16);
  EXPECT_EQ(img.height, 12);
  EXPECT_EQ(img.At(0, 0), 0xFFFF0000u);   // first painter only
  EXPECT_EQ(img.At(3, 3), 0xFF00FF00u);   // the second paints over the first
  EXPECT_EQ(img.At(15, 11), 0x00000000u);  // transparent ground
  EXPECT_EQ(vlfix::PaintArt("NoSuchPicture.bmp").width, 0);
}

TEST(Art, ProgramPicturesUseRegisteredArtElseTheFallback) {
  vlfix::Image fallback(4, 4, 0xFF123456u);
  vlfix::Image painted = vlfix::DecodeBmp(vlfix::ProgramPicture("ArtTest.bmp", fallback, vlfix::BmpFormat::Argb32));
  EXPECT_EQ(painted, vlfix::PaintArt("ArtTest.bmp"));
  vlfix::Image plain = vlfix::DecodeBmp(vlfix::ProgramPicture("Unpainted.bmp", fallback, vlfix::BmpFormat::Argb32));
  EXPECT_EQ(plain, fallback);
}

TEST(Art, PixelTextDrawsEachLetterInItsOwnCell) {
  vlfix::Image img(64, 16, 0);
  vlfix::PixelText(img, 1, 1, "LI", 0xFFFFFFFFu, 1);
  // L: the left column all set and the bottom row; I: its middle column.
  for (int y = 1; y < 8; ++y) EXPECT_EQ(img.At(1, y), 0xFFFFFFFFu) << y;
  for (int x = 1; x < 6; ++x) EXPECT_EQ(img.At(x, 7), 0xFFFFFFFFu) << x;
  EXPECT_EQ(img.At(2, 3), 0u);
  EXPECT_EQ(img.At(7 + 2, 4), 0xFFFFFFFFu);
  EXPECT_EQ(vlfix::PixelTextWidth("LI", 2), 22);
  EXPECT_NE(vlfix::DistinctColor(0), vlfix::DistinctColor(1));
}

}  // namespace
