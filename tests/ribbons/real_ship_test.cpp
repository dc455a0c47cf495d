// The lightning bolt, the thunder sword and the spreading laser against the
// real gun ship in episode 1 (the synthetic program folder), met by the
// world's own collision pass: what they take off the ship's core and which
// of them pays the contact bonus when the ship brushes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/PlayerShip.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/WorldLinks.h"
#include "effects/Lightning.h"
#include "engine/graphics/Brennox9.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "support/RealShipWorld.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace {

// The boss a spreading laser follows: only its X and Y are read.
class TLaserBoss : public TOBJ {
 public:
  TLaserBoss(TOBJList* Owner, int X_, int Y_) : TOBJ(Owner) {
    Name = "TLaserBoss";
    Group = GroupOverlay;
    X = X_;
    Y = Y_;
  }
  void Move() override { TOBJ::Move(); }
};

class BoltsAgainstTheShip : public vltest::RealShipWorldTest {
 protected:
  // Episode 1 loaded, the gun ship in play and settled where it starts.
  void StartEpisodeOne() {
    RealShipWorldTest::StartEpisodeOne();
    if (HasFatalFailure()) return;
    for (int i = 0; i < 5; ++i) world->Step();
    ASSERT_EQ(ship->HP, FullShield);
    ASSERT_FALSE(world->PlayerInvincible);
  }

  // Steps the world while the attack lives (at most Limit steps); the
  // shield and the score after every step.
  void RunWhileAlive(TOBJ* Attack, int Limit) {
    const TObjectRef<> alive = Attack;
    for (int i = 0; i < Limit && alive.Get() && !alive.Get()->Dead; ++i) {
      world->Step();
      shield.push_back(ship->HP);
      score.push_back(world->Score);
    }
  }
  // The first step after which the shield was below Full, or -1.
  int FirstDamage() const {
    for (size_t i = 0; i < shield.size(); ++i)
      if (shield[i] < FullShield) return int(i);
    return -1;
  }

  std::vector<int32_t> shield;
  std::vector<int64_t> score;
};

TEST_F(BoltsAgainstTheShip, ABoltThroughTheShipTakes2000OffTheCoreAndPaysNoBonus) {
  StartEpisodeOne();
  ASSERT_FALSE(HasFatalFailure());
  const int sx = ship->X, sy = ship->Y;
  const int64_t score0 = world->Score;
  // Straight to the left along the ship's line, through its core.
  TOBJ* bolt = SpawnObject(*world, "TLightning", {sx + 300, sy, sx - 600, sy});
  ASSERT_NE(bolt, nullptr);
  RunWhileAlive(bolt, 200);
  EXPECT_LT(shield.size(), 200u) << "the bolt never ended";
  EXPECT_EQ(FirstDamage(), 0) << "the bolt hurts from its first step";
  // One hit: the heavy hit's invincibility outlasts the bolt.
  EXPECT_EQ(ship->HP, FullShield - 2000);
  EXPECT_EQ(world->Score, score0) << "a bolt pays no contact bonus";
}

TEST_F(BoltsAgainstTheShip, ASwordOnTheCoreHurtsItAndPaysTheBonusOnce) {
  StartEpisodeOne();
  ASSERT_FALSE(HasFatalFailure());
  const int sx = ship->X, sy = ship->Y;
  const int64_t score0 = world->Score;
  // The blade's box spans 120 px left and 24 px right of its pivot, 8 px
  // above and 24 px below it: the core lies inside.
  TOBJ* sword = SpawnObject(*world, "TThunderSword", {sx + 50, sy - 8});
  ASSERT_NE(sword, nullptr);
  RunWhileAlive(sword, 200);
  EXPECT_EQ(shield.size(), 61u);
  EXPECT_EQ(FirstDamage(), 0);
  EXPECT_EQ(ship->HP, FullShield - 2000);
  // The same pass grazed it; the ship, invincible from then on, meets no
  // more enemy shots.
  EXPECT_EQ(world->Score, score0 + 500);
}

TEST_F(BoltsAgainstTheShip, ASwordBrushingTheShipPaysTheBonusTwiceAndLeavesTheCore) {
  StartEpisodeOne();
  ASSERT_FALSE(HasFatalFailure());
  const int sx = ship->X, sy = ship->Y;
  const int64_t score0 = world->Score;
  // The blade's box from 4 px to 36 px below the ship's middle: inside the
  // contact area (64 x 64), clear of the 2 x 2 core.
  TOBJ* sword = SpawnObject(*world, "TThunderSword", {sx + 50, sy + 12});
  ASSERT_NE(sword, nullptr);
  RunWhileAlive(sword, 200);
  EXPECT_EQ(shield.size(), 61u);
  EXPECT_EQ(FirstDamage(), -1);
  // Paid on the first touch and again once 40 steps have passed.
  std::vector<size_t> paidAt;
  for (size_t i = 0; i < score.size(); ++i)
    if (score[i] != (i ? score[i - 1] : score0)) paidAt.push_back(i);
  ASSERT_EQ(paidAt.size(), 2u);
  EXPECT_EQ(paidAt[1] - paidAt[0], 40u);
  EXPECT_EQ(world->Score, score0 + 1000);
}

TEST_F(BoltsAgainstTheShip, ASpreadingLaserHurtsOnlyOnceOpaqueAndPaysNoBonus) {
  StartEpisodeOne();
  ASSERT_FALSE(HasFatalFailure());
  const int sx = ship->X, sy = ship->Y;
  const int64_t score0 = world->Score;
  // A spread of 0 is a straight line 630 px long to the left of the boss
  // point; the boss 300 px right of the ship.
  auto* boss = new TLaserBoss(world.get(), sx + 300, sy);
  world->Add(boss);
  TOBJ* laser = SpawnObject(*world, "TSpreadLaser", {static_cast<TOBJ*>(boss), 0, 0, 0, 100});
  ASSERT_NE(laser, nullptr);
  RunWhileAlive(laser, 400);
  EXPECT_LT(shield.size(), 400u) << "the laser never ended";
  // 32 steps of fading in, harmless; then 1000 off the core, once.
  const int first = FirstDamage();
  EXPECT_GE(first, 32);
  EXPECT_LE(first, 34);
  EXPECT_EQ(ship->HP, FullShield - 1000);
  EXPECT_EQ(world->Score, score0) << "a spreading laser pays no contact bonus";
}

}  // namespace
