// The episode-4 mid-boss: its warp-in generator, its entrance, its sweep
// (spiral and spreading beams, the side it crosses to), the lunge when the
// ship comes close, and the boss-kill multiplier through arrival, leaving
// and death.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
      Pass();
      if (done()) return i;
    }
    return -1;
  }
  static std::vector<int> Args(const std::string& entry) {
    std::vector<int> v;
    size_t p = entry.find('(') + 1;
    while (p < entry.size() && entry[p] != ')') {
      size_t q = entry.find_first_of(",)", p);
      v.push_back(std::stoi(entry.substr(p, q - p)));
      p = entry[q] == ',' ? q + 1 : q;
    }
    return v;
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
    ScopedMadeCounter made({"TWarp2D"});
    auto* gene = Add(new TStage4Boss2Gene(world.get(), 600, 240));
    EXPECT_EQ(gene->Group, GroupOverlay);
    Pass(140);
    EXPECT_EQ(made["TWarp2D"], c.Warps);
    EXPECT_EQ(int(Live("TBossBase").size()), c.Bosses);
    EXPECT_TRUE(Live("TStage4Boss2Gene").empty());
  }
}

TEST_F(MidBoss, ArrivesOnTheGeneratorsStep130AndGlidesToX550BeforeItsFirstSweep) {
  world->BossKillMultiplier = 7;  // left from an earlier attempt
  Add(new TStage4Boss2Gene(world.get(), 700, 300));
  EXPECT_EQ(RunUntil([&] { return !Live("TBossBase").empty(); }, 200), 130);
  auto* b = dynamic_cast<TStage4Boss2*>(Live("TBossBase").at(0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(world->BossKillMultiplier, 0);
  EXPECT_EQ(b->PartCount, 36);  // eighteen parts and their glow copies
  EXPECT_EQ(b->HP, 960);
  EXPECT_EQ(b->State[6], 1);
  // One step to aim, 32 of the glide, 52 settling; then the sweep.
  const int steps = RunUntil([&] { return b->State[1] > 0; }, 200);
  EXPECT_EQ(steps, 1 + 32 + 52);
  EXPECT_EQ(b->State[6], 0);
  EXPECT_NEAR(b->X, 550, 2);
  EXPECT_EQ(b->Y, 300);
}

TEST_F(MidBoss, ASweepCrossesToTheOtherHalfWithSixteenSpiralBulletsAndFourBeams) {
  struct Case {
    int StartY, EndY;
    std::vector<int> BeamHeights;
  };
  for (const Case& c : {Case{240, 380, {80, 160, 240, 320}}, Case{241, 100, {400, 320, 240, 160}}}) {
    SCOPED_TRACE(c.StartY);
    world->KillAll();
    world->FreeDeadObjects();
    std::vector<std::string> made;
    fxtest::ScopedStandIns standIns({"TBoss3Shot", "TSpreadBeam"}, &made);
    MakeShip(40, 40);  // far away: no lunge
    auto* b = Arrived(500, c.StartY);
    ASSERT_GT(RunUntil([&] { return b->State[1] == 5; }), 0);
    std::vector<int> bulletAngles, beamHeights;
    for (const std::string& m : made) {
      const std::vector<int> a = Args(m);
      if (m.rfind("TBoss3Shot", 0) == 0) {
        bulletAngles.push_back(a.at(2));
        EXPECT_EQ(a.at(3), 10);   // speed
        EXPECT_EQ(a.at(4), 500);  // power
      } else {
        beamHeights.push_back(a.at(3));
        EXPECT_GE(a.at(2), 240);
        EXPECT_LE(a.at(2), 390);
        EXPECT_EQ(a.at(2) % 50, 40);
      }
    }
    ASSERT_EQ(bulletAngles.size(), 16u);
    for (size_t i = 0; i < bulletAngles.size(); ++i) EXPECT_EQ(bulletAngles[i], 1024 + 384 * int(i));
    EXPECT_EQ(beamHeights, c.BeamHeights);
    EXPECT_NEAR(b->Y, c.EndY, 4);
    // The whole sweep: back to the chooser, which picks the next sweep.
    ASSERT_GT(RunUntil([&] { return b->State[1] == 2; }), 0);
    EXPECT_EQ(b->ActionRounds, 0);
  }
}

TEST_F(MidBoss, TheArmAimsThroughItsOwnMotionRowAndTheBeamLeavesItsMuzzle) {
  std::vector<std::string> made;
  fxtest::ScopedStandIns standIns({"TSpreadBeam"}, &made);
  auto* b = Arrived(500, 240);
  // Straight left of the arm: the picture's own heading.
  b->AimArm(100, RoundToInt(b->Parts[12]->Sprite->Y));
  EXPECT_EQ(b->GunAngle, 0);
  EXPECT_EQ(world->MotionDefs[36].Rows[12].Angle, 0);
  EXPECT_EQ(world->MotionDefs[36].Rows[6].Angle, 1024);
  b->AimArm(int(b->Parts[12]->Sprite->X), 600);  // straight down
  EXPECT_EQ(b->GunAngle, 3072);
  EXPECT_EQ(world->MotionDefs[36].Rows[6].Angle, 4096);  // not reduced
  // With the arm at angle 0 the muzzle is 79 px left of and 1 px above the
  // arm's centre.
  b->Parts[12]->SetAngle(0);
  b->AimX = 250;
  b->AimY = 80;
  b->FireSpreadBeam();
  ASSERT_EQ(made.size(), 1u);
  const std::vector<int> a = Args(made[0]);
  EXPECT_EQ(a.at(0), RoundToInt(b->Parts[12]->Sprite->X - 79));
  EXPECT_EQ(a.at(1), RoundToInt(b->Parts[12]->Sprite->Y - 1));
  EXPECT_EQ(a.at(2), 250);
  EXPECT_EQ(a.at(3), 80);
}

TEST_F(MidBoss, TheShipWithin240PxWhenASweepEndsDrawsALungeNeverLeftOfX300) {
  struct Case {
    int DX, DY;
    bool Lunges;
  };
  for (const Case c : {Case{-240, 0, true}, Case{-241, 0, false}, Case{-144, 192, true}, Case{-145, 192, false}}) {
    SCOPED_TRACE(std::to_string(c.DX) + "," + std::to_string(c.DY));
    world->KillAll();
    world->FreeDeadObjects();
    auto* b = Arrived(500, 240);
    b->State[1] = 5;  // the sweep's last wait, about to hand over
    b->Timer[1] = 31;
    world->PlayerX = 500 + c.DX;
    world->PlayerY = 240 + c.DY;
    b->Move();
    EXPECT_EQ(b->State[1], c.Lunges ? 0 : 1);
    EXPECT_EQ(b->State[7], c.Lunges ? 2 : 0);
  }
  // The rush goes for where the ship is after the wind-up, but not left of
  // x 300.
  world->KillAll();
  world->FreeDeadObjects();
  auto* b = Arrived(500, 240);
  b->State[1] = 0;
  b->State[7] = 1;
  world->PlayerX = 120;
  world->PlayerY = 200;
  ASSERT_GT(RunUntil([&] { return b->State[7] == 3; }), 0);
  EXPECT_EQ(b->EntranceX, 300);
  EXPECT_EQ(b->EntranceY, 200);
  ASSERT_GT(RunUntil([&] { return b->State[7] == 0; }), 0);
  EXPECT_EQ(b->State[1], 1);  // the next sweep
  EXPECT_NEAR(b->X, 300, 4);
  EXPECT_NEAR(b->Y, 200, 4);
}

TEST_F(MidBoss, LeavingAtLowTimeCostsNothingAndLeavesTheMultiplierAtZero) {
  auto* b = Arrived(500, 240);
  b->State[1] = 5;
  b->Timer[1] = 31;
  world->TimeLeft = 5000;
  const int32_t mother = world->MotherShipHP;
  b->Move();
  EXPECT_EQ(b->State[8], 2);
  EXPECT_EQ(b->State[1], 0);
  EXPECT_EQ(b->Group, GroupEffect);
  for (const TJoint* j : b->Parts)
    if (j) {
      EXPECT_EQ(j->Sprite->Collidable, 0);
    }
  ASSERT_GT(RunUntil([&] { return Live("TBossBase").empty(); }), 0);
  EXPECT_EQ(world->MotherShipHP, mother);
  EXPECT_EQ(world->BossKillMultiplier, 0);
  EXPECT_TRUE(Live("TMotherShipDamaged").empty());
}

TEST_F(MidBoss, ItsDeathFixesTheMultiplierAtLeastOneAndPaysNoScore) {
  struct Case {
    uint8_t Group;
    int Multiplier, Expected, PopUps;
  };
  for (const Case c : {Case{GroupPlayerShot, 1, 1, 0}, Case{GroupPlayerMissile, 1, 1, 0},
                       Case{GroupPlayerMissile, 16, 16, 1}}) {
    SCOPED_TRACE(c.Multiplier);
    world->KillAll();
    world->FreeDeadObjects();
    world->Score = 0;
    auto* b = Arrived(500, 240);
    b->HP = 5;
    b->Hit(Weapon(c.Group, 30, c.Multiplier));
    ScopedMadeCounter made({"TMultiple", "TExplarge", "TMotherShipSmoke", "TMotherShipFire", "TBoss3Shot"});
    Pass();
    EXPECT_EQ(b->State[5], 2);
    EXPECT_EQ(world->BossKillMultiplier, c.Expected);
    EXPECT_EQ(made["TMultiple"], c.PopUps);
    EXPECT_EQ(made["TExplarge"], 1);
    for (const TJoint* j : b->Parts)
      if (j) {
        EXPECT_EQ(j->Sprite->Collidable, 0);
      }
    // It sinks away left in flames and is gone past x -100; no attack runs.
    const int x0 = b->X;
    ASSERT_GT(RunUntil([&] { return Live("TBossBase").empty(); }), 0);
    EXPECT_GT(x0, -100);
    EXPECT_EQ(world->Score, 0);
    EXPECT_GT(made["TMotherShipSmoke"], 10);
    EXPECT_EQ(made["TMotherShipFire"], made["TMotherShipSmoke"]);
    EXPECT_EQ(made["TBoss3Shot"], 0);
  }
}

}  // namespace

TEST_F(MidBoss, DefinitionsThatFallShortAreReportedAndMakeNoBoss) {
  struct Case {
    const char* What;
    void (*Spoil)(TOBJList&);
    const char* Line;
  };
  const Case cases[] = {
      {"six definitions", [](TOBJList& w) { w.SpriteDefs.resize(6); },
       "TStage4Boss2: sprite definition 6 is missing (6 loaded); no boss made"},
      {"seventeen parts", [](TOBJList& w) { w.SpriteDefs[6].Parts.resize(17); },
       "TStage4Boss2: sprite definition 6 has 17 parts, needs 18; no boss made"},
      {"rows up to 38", [](TOBJList& w) { w.MotionDefs.resize(39); },
       "TStage4Boss2: motion row 39 is missing (39 loaded); no boss made"},
      {"a short aiming row", [](TOBJList& w) { w.MotionDefs[36].Rows.resize(17); },
       "TStage4Boss2: motion row 36 has 17 entries, needs 18; no boss made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    world->KillAll();
    world->FreeDeadObjects();
    vltest::LoadProgramDefinitions(*world);
    c.Spoil(*world);
    factoryLog.clear();
    // Neither the boss nor its gauge, made directly or by the warp-in.
    EXPECT_EQ(SpawnObject(*world, "TStage4Boss2", {700, 240}), nullptr);
    EXPECT_EQ(world->Count(), 0);
    EXPECT_EQ(factoryLog, std::vector<std::string>{c.Line});
    Add(new TStage4Boss2Gene(world.get(), 700, 240));
    Pass(131);
    EXPECT_TRUE(Live("TBossBase").empty());
  }
  // The program folder's definitions make the boss.
  world->KillAll();
  world->FreeDeadObjects();
  vltest::LoadProgramDefinitions(*world);
  factoryLog.clear();
  EXPECT_NE(SpawnObject(*world, "TStage4Boss2", {700, 240}), nullptr);
  EXPECT_TRUE(factoryLog.empty());
}
