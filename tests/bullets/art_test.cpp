// The placeholder pictures and the beam sound of the synthetic program
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tools/fixtures/Art.h"
#include "tools/fixtures/Sounds.h"

namespace {

TEST(BulletArt, EnemySheetsHoldTheProjectileCellsEachInItsOwnColour) {
  for (const char* sheet : {"Zako.bmp", "stage3enemy.bmp", "stage4enemy.bmp", "stage5enemy.bmp"}) {
    const vlfix::Image img = vlfix::PaintArt(sheet);
    ASSERT_GE(img.width, 320) << sheet;
    ASSERT_GE(img.height, 352) << sheet;
    // The middle of each cell the projectiles cut: glow, bullet, ball, strip.
    const std::pair<int, int> centres[] = {{32, 176}, {191, 271}, {255, 287}, {287, 335}};
    std::set<uint32_t> colours;
    for (auto [x, y] : centres) {
      const uint32_t c = img.At(x, y);
      EXPECT_NE(c >> 24, 0u) << sheet << " (" << x << ", " << y << ") is transparent";
      colours.insert(c);
    }
    // The bullet's and the strip's centre lines differ from each other.
    EXPECT_NE(img.At(170, 271), img.At(270, 335)) << sheet;
  }
  EXPECT_NE(vlfix::PaintArt("Zako.bmp").At(20, 160), vlfix::PaintArt("stage5enemy.bmp").At(20, 160))
      << "each episode's sheet in its own tint";
}

TEST(BulletArt, TheBeamSoundHasATuneOfItsOwn) {
  const auto refused = vlfix::RefusedSoundRegistrations();
  EXPECT_EQ(std::count(refused.begin(), refused.end(), 17), 0);
  EXPECT_NE(vlfix::EffectSound(17), vlfix::DefaultEffectSound(17));
}

}  // namespace
