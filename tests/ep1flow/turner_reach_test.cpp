// The program folder's episode-1 table is meant to be fought: every turner
// of its formations stays long enough where the gun ship's shots can reach
// it (ahead of the gun, at a height the ship can fly) to be shot down. A
// formation released at the very edge (crossing arcs that leave within a
// dozen steps at the corners) would only be a toll on the mothership.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Stage1.h"

namespace {

class TurnerReach : public vltest::WorldTest {};

TEST_F(TurnerReach, EveryTurnerOfTheProgramTableSpendsTwentyStepsWithinTheGunsReach) {
  StartPlaying();
  world->ScrollSpeed = 5;
  int formations = 0;
  for (const vlfix::Stage1Event& e : vlfix::ProgramStage1().events) {
    if (e.type != 4) continue;
    formations += 1;
    SCOPED_TRACE("turners at distance " + std::to_string(e.trigger) + ", pattern " + std::to_string(e.c));
    world->KillAll();
    world->FreeDeadObjects();
    ASSERT_NE(SpawnObject(*world, "TZ03Gene", {e.a, e.b, e.c}), nullptr);
    std::map<int32_t, int> within;  // turner id -> steps within reach
    for (int step = 0; step < 600; ++step) {
      for (int i = 0; i < world->Count(); ++i)
        if (TOBJ* o = world->GetObject(i); !o->Dead) o->Move();
      for (int i = 0; i < world->Count(); ++i) {
        const TOBJ* o = world->GetObject(i);
        if (o->Dead || o->Name != "TZako03") continue;
        int& n = within[o->Id];
        // Ahead of a ship at the left edge, between the highest and lowest
        // lines it flies.
        if (o->X >= 112 && o->X <= 660 && o->Y >= 16 && o->Y <= 464) n += 1;
      }
      world->FreeDeadObjects();
    }
    ASSERT_FALSE(within.empty());
    const auto fewest = std::min_element(within.begin(), within.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_GE(fewest->second, 20) << within.size() << " turners";
  }
  EXPECT_GE(formations, 7);
}

}  // namespace
