// The synthetic program folder's pictures for the set pieces: the diving
// missile's cell is painted, and the texel the terrain's collision parts
// stretch over themselves stays transparent, so they are never seen.
#include <gtest/gtest.h>

#include "tools/fixtures/Art.h"

namespace {

TEST(PlayfieldArt, TheMissileCellIsPaintedAndTheTerrainTexelIsClear) {
  const vlfix::Image sheet = vlfix::PaintArt("stage3enemy.bmp");
  ASSERT_GE(sheet.width, 240);
  ASSERT_GE(sheet.height, 96);
  int opaque = 0;
  for (int y = 48; y < 96; ++y)
    for (int x = 192; x < 240; ++x) opaque += (sheet.At(x, y) >> 24) == 0xFF;
  EXPECT_GT(opaque, 300) << "a missile a player can see";
  // Its corners stay clear: the body does not fill the cell.
  EXPECT_EQ(sheet.At(192, 48) >> 24, 0u);
  EXPECT_EQ(sheet.At(239, 95) >> 24, 0u);

  const vlfix::Image font = vlfix::PaintArt("font.bmp");
  ASSERT_GT(font.width, 0);
  EXPECT_EQ(font.At(0, 0) >> 24, 0u) << "the terrain's collision parts would show";
}

}  // namespace
