// The first boss's sheet of the program folder: every part of its
// definition painted where the definition cuts it, one colour each, the eye
// red, and nothing painted later over any of them.
#include <gtest/gtest.h>

#include <set>

#include "tools/fixtures/Art.h"
#include "tools/fixtures/Stage2Boss1Definitions.h"

namespace {

TEST(Stage2Boss1Art, EveryPartIsPaintedInItsOwnColourAtItsCell) {
  const vlfix::Image img = vlfix::PaintArt("boss_stage2_1.bmp");
  ASSERT_GE(img.width, 512);
  ASSERT_GE(img.height, 512);
  const auto parts = vlfix::Stage2Boss1Parts();
  ASSERT_EQ(parts.size(), 21u);
  std::set<uint32_t> colours;
  for (const auto& p : parts) {
    SCOPED_TRACE(p.Name);
    ASSERT_LE(p.Right, img.width);
    ASSERT_LE(p.Bottom, img.height);
    // Inside the outline, away from the eye's pupil.
    const uint32_t px = img.At(p.Left + 2, p.Bottom - 3);
    EXPECT_EQ(px >> 24, 0xFFu);
    colours.insert(px);
  }
  EXPECT_EQ(colours.size(), parts.size());
  const uint32_t eye = img.At(parts[1].Left + 2, parts[1].Bottom - 3);
  EXPECT_GT((eye >> 16) & 0xFF, 200u);
  EXPECT_LT((eye >> 8) & 0xFF, 64u);
  // The parts that take hits carry their quads.
  for (int i : {0, 1, 12}) EXPECT_NE(parts[size_t(i)].P1x, parts[size_t(i)].P4x) << i;
}

}  // namespace
