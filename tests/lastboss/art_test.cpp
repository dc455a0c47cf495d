// The last boss's sheet of the program folder: every part of definition 10
// painted where the definition cuts it, one colour each, the head red; the
// three hair rows painted where the chains cut them; and the death glow's
// cell present on episode 5's enemy sheet.
#include <gtest/gtest.h>

#include <set>

#include "tools/fixtures/Art.h"
#include "tools/fixtures/LastBossDefinitions.h"

namespace {

TEST(LastBossArt, EveryPartIsPaintedInItsOwnColourAtItsCell) {
  const vlfix::Image img = vlfix::PaintArt("stage5boss3.bmp");
  ASSERT_GE(img.width, 384);
  ASSERT_GE(img.height, 320);
  const auto parts = vlfix::LastBossParts();
  ASSERT_EQ(parts.size(), size_t(vlfix::LastBossPartCount));
  std::set<uint32_t> colours;
  for (const auto& p : parts) {
    SCOPED_TRACE(p.Name);
    ASSERT_LE(p.Right, img.width);
    ASSERT_LE(p.Bottom, img.height);
    const uint32_t px = img.At(p.Left + 2, p.Bottom - 3);
    EXPECT_EQ(px >> 24, 0xFFu);
    colours.insert(px);
  }
  EXPECT_EQ(colours.size(), parts.size());
  const uint32_t head = img.At(parts[2].Left + 2, parts[2].Bottom - 3);
  EXPECT_GT((head >> 16) & 0xFF, 200u);
  EXPECT_LT((head >> 8) & 0xFF, 64u);
  // The head, the body and its wings take hits; the emitters do not.
  for (int i : {0, 2, 3, 4}) EXPECT_NE(parts[size_t(i)].P1x, parts[size_t(i)].P4x) << i;
  for (int i = 6; i <= 15; ++i) EXPECT_EQ(parts[size_t(i)].P1x, parts[size_t(i)].P4x) << i;
}

TEST(LastBossArt, HairRowsAndDeathGlowArePainted) {
  const vlfix::Image img = vlfix::PaintArt("stage5boss3.bmp");
  // A chain cuts (352, 16 row + 1)-(383, 16 row + 15): the strand runs
  // along the middle of each row, thick at its root.
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(img.At(353, 16 * row + 8) >> 24, 0xFFu);
    EXPECT_EQ(img.At(380, 16 * row + 8) >> 24, 0xFFu);
    EXPECT_EQ(img.At(353, 16 * row + 2) >> 24, 0xFFu);
  }
  const vlfix::Image enemy = vlfix::PaintArt("stage5enemy.bmp");
  ASSERT_GE(enemy.height, 208);
  EXPECT_NE(enemy.At(32, 176) >> 24, 0u);
}

}  // namespace
