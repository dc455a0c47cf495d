// Helpers of the tests of episode 2's first boss: the episode-2 enemy world
// (the program folder's definitions, a stand-in ship) with the boss made as
// the script makes it, and runs of whole world steps until a condition.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bosses/Stage2Boss1.h"
#include "core/Main.h"
#include "tests/zako2/zako2_fixture.h"

namespace b2test {

class Stage2Boss1Test : public z2test::Zako2Test {
 protected:
  TStage2Boss1* MakeBoss(int x = 700, int y = 240) {
    auto* b = dynamic_cast<TStage2Boss1*>(SpawnObject(*world, "TStage2Boss1", {x, y}));
    EXPECT_NE(b, nullptr);
    return b;
  }
  // World steps until `done` holds (true) or `limit` steps have run (false).
  bool RunUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      WorldStep();
    }
    return done();
  }
  // Motion row 0's target angle of the eye.
  int EyeRest() const { return world->MotionDefs[0].Rows[1].Angle; }
  static bool Alive(const TObjectRef<>& r) { return r.Get() && !r.Get()->Dead; }
};

}  // namespace b2test
