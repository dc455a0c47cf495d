// The submarine of the cut scene, its placeholder art, and the art of the
// gunboats and the large ship.
#include <gtest/gtest.h>

#include <algorithm>

#include "actors/enemies/Submarine.h"
#include "tests/zako2b/zako2b_fixture.h"
#include "tools/fixtures/Art.h"

namespace z2btest {
namespace {

using SubmarineTest = Zako2bTest;

// The hull starts with its left edge at x = -700 and moves 2 pixels a step: -700 + 2*350 = 0 and
// -700 + 2*670 = 640, the two checked edges.
TEST_F(SubmarineTest, CruisesRightWhileTheBandSlidesLeftAndNeverEnds) {
  auto* sub = Spawn<TSubmarine>("TSubmarine", {-700, 300});
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Group, GroupEffect);
  EXPECT_NEAR(Drawn(Spr(sub)).L, -700, 0.01) << "placed by its corner";
  EXPECT_NEAR(Drawn(Spr(sub)).T, 300, 0.01);
  EXPECT_NEAR(Drawn(Spr(sub, 1)).L, 0, 0.01);
  for (int n = 1; n <= 670; ++n) {
    WorldStep();
    if (n == 350 || n == 670) {
      SCOPED_TRACE(n);
      const float edge = n == 350 ? 0 : 640;
      EXPECT_NEAR(Drawn(Spr(sub)).L, edge, 0.01);
      EXPECT_NEAR(Drawn(Spr(sub, 2)).L, edge, 0.01) << "the haze rides on the hull";
      // The band (part 1) starts at x = 0 and slides 1 pixel left each step, so after n steps its
      // left edge is at -n.
      EXPECT_NEAR(Drawn(Spr(sub, 1)).L, -n, 0.01);
      EXPECT_NEAR(Drawn(Spr(sub)).T, 300, 0.01);
    }
  }
  // A thousand more steps past the right edge still leave the submarine alive.
  for (int n = 0; n < 1000; ++n) WorldStep();
  EXPECT_FALSE(sub->Dead);
  for (int p = 0; p < sub->PartCount; ++p) EXPECT_EQ(Spr(sub, p).Collidable, 0);
}

TEST(Zako2bArt, TheSheetsShowTheLargeShipTheGunboatAndTheSubmarine) {
  // The share of pixels in [x1,x2) by [y1,y2) whose alpha, the top byte, is above 32.
  auto visible = [](const vlfix::Image& img, int x1, int y1, int x2, int y2) {
    int seen = 0, total = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x, ++total) seen += (img.At(x, y) >> 24) > 32;
    return double(seen) / total;
  };
  for (const char* sheet : {"stage3enemy.bmp", "stage4enemy.bmp", "stage5enemy.bmp"}) {
    SCOPED_TRACE(sheet);
    const vlfix::Image img = vlfix::PaintArt(sheet);
    ASSERT_GE(img.width, 512);
    ASSERT_GE(img.height, 512);
    // The large ship's hit quad is all hull.
    EXPECT_EQ(visible(img, 352 + 32, 48, 352 + 128, 352), 1.0);
  }
  const vlfix::Image five = vlfix::PaintArt("stage5enemy.bmp");
  EXPECT_GT(visible(five, 1, 65, 193, 145), 0.4) << "the orbiters' hull";
  const vlfix::Image sub = vlfix::PaintArt("submarine.bmp");
  EXPECT_EQ(visible(sub, 1, 257, 512, 320), 1.0) << "the band";
  EXPECT_GT(visible(sub, 1, 321, 512, 512), 0.3) << "the hull";
  // The band row at 288 and the hull row at 430 must hold different pixels at x = 256.
  EXPECT_NE(sub.At(256, 430), sub.At(256, 288));
}

}  // namespace
}  // namespace z2btest
