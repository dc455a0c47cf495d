// The episode-4 mid-boss: its warp-in generator, its sweep (spiral and
// spreading beams, the side it crosses to), the lunge when the ship comes
// close, and the boss-kill multiplier through arrival, leaving and death.
#include <gtest/gtest.h>

#include <cmath>

#include "boss4_fixture.h"
#include "core/Settings.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

using namespace boss4test;

class MidBoss : public Boss4Test {
 protected:
  // A mech that has finished its entrance at (x, y), about to start a sweep.
  TStage4Boss2* Arrived(int x, int y) {
    auto* b = Add(new TStage4Boss2(world.get(), x, y));
    b->State[6] = 0;
    b->State[1] = 1;
    b->Timer[1] = 0;
    return b;
  }
  // Steps every object until the predicate holds (at most `limit` passes);
  // returns the passes taken, or -1.
  template <class F>
  int RunUntil(F done, int limit = 2000) {
    for (int i = 1; i <= limit; ++i) {
      MoveAll();
      world->FreeDeadObjects();
      if (done()) return i;
    }
    return -1;
  }
};

TEST_F(MidBoss, TheGeneratorWarpsTheBossInUnlessTimeIsShort) {
  struct Case {
    int32_t TimeLeft;
    int Warps, Bosses;
  };
  for (const Case c : {Case{9999, 0, 0}, Case{10000, 1, 1}}) {
    SCOPED_TRACE(c.TimeLeft);
    world->KillAll();
    world->FreeDeadObjects();
    world->TimeLeft = c.TimeLeft;
    const size_t mark = Mark();
    auto* gene = Add(new TStage4Boss2Gene(world.get(), 600, 240));
    EXPECT_EQ(gene->Group, GroupOverlay);
    for (int i = 0; i < 140; ++i) {
      MoveAll();
      world->FreeDeadObjects();
    }
    EXPECT_EQ(AddedSince(mark, "TWarp2D"), c.Warps);
    EXPECT_EQ(int(Live("TBossBase").size()), c.Bosses);
    EXPECT_TRUE(Live("TStage4Boss2Gene").empty());
  }
}

TEST_F(MidBoss, TheBossAppearsOnTheGeneratorsHundredAndThirtiethStep) {
  Add(new TStage4Boss2Gene(world.get(), 600, 240));
  const int steps = RunUntil([&] { return !Live("TBossBase").empty(); }, 200);
  EXPECT_EQ(steps, 130);
  auto* b = dynamic_cast<TStage4Boss2*>(Live("TBossBase").at(0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->State[6], 1);
  EXPECT_EQ(b->PartCount, 36);  // eighteen parts and their glow copies
}

}  // namespace
