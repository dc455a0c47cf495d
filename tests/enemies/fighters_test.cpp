// The fighter formations, the common enemy rules on the fighter, and the
// aimed bullets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actors/EnemyShots.h"
#include "actors/Zako01.h"
#include "tests/enemies/enemies_fixture.h"

namespace entest {
namespace {

struct Release {
  int Step, X, Y, Heading, Speed, Path;
  bool Commander;
};

class FighterTest : public EnemyTest {
 protected:
  // Steps a spawner alone for up to `steps` steps (or until it ends) and
  // records every fighter it releases.
  std::vector<Release> Run(TOBJ* gene, int steps) {
    std::vector<Release> r;
    for (int n = 0; n < steps && !gene->Dead; ++n) {
      for (TOBJ* o : StepObject(gene, "TZako01")) {
        auto* z = static_cast<TZako01*>(o);
        r.push_back({n, z->X, z->Y, z->Heading, z->Speed, z->PathType, z->IsCommander});
      }
    }
    return r;
  }
  static std::vector<int> Steps(const std::vector<Release>& r) {
    std::vector<int> s;
    for (const auto& e : r)
      if (s.empty() || s.back() != e.Step) s.push_back(e.Step);
    return s;
  }
  static int CommanderIndex(const std::vector<Release>& r) {
    int found = -1;
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i].Commander) {
        EXPECT_EQ(found, -1) << "more than one commander";
        found = int(i);
      }
    return found;
  }
  TZ01Gene* Gene(int x, int y, int pattern, bool commander) { return Add(new TZ01Gene(world.get(), x, y, pattern, commander)); }
  TZako01* Fighter(int cx, int cy, int angle, int speed, int path, bool commander = false) {
    return Add(new TZako01(world.get(), cx - 32, cy - 32, angle, speed, path, commander));
  }
};

TEST_F(FighterTest, DistanceClockReleaseStepsFollowTheScrollSpeed) {
  struct Case {
    int Pattern, Speed;
    std::vector<int> Steps;
  };
  // Interval 80 (patterns 0, 2) or 70 (8); the clock grows by speed + 1,
  // speed - 2 and 12 - speed.
  const std::vector<Case> cases = {
      {0, 5, {0, 14, 27, 40, 54, 67}},
      {0, 11, {0, 7, 14, 20, 27, 34}},
      {8, 5, {0, 10, 20, 30, 40, 50, 60, 70}},
      {8, 11, {0, 70, 140, 210, 280, 350, 420, 490}},
  };
  for (const auto& c : cases) {
    world->ScrollSpeed = c.Speed;
    auto* g = Gene(600, 200, c.Pattern, false);
    auto r = Run(g, 1000);
    EXPECT_EQ(Steps(r), c.Steps) << "pattern " << c.Pattern << " speed " << c.Speed;
    EXPECT_TRUE(g->Dead);
  }
  // Pattern 2: 35 fighters, +3 a step at speed 5 and +9 at 11.
  for (int speed : {5, 11}) {
    world->ScrollSpeed = speed;
    auto r = Run(Gene(600, 200, 2, true), 2000);
    ASSERT_EQ(r.size(), 35u);
    const int grow = speed - 2;
    for (int i = 0; i < 35; ++i) EXPECT_EQ(r[size_t(i)].Step, (80 * i + grow - 1) / grow) << i;
    EXPECT_EQ(CommanderIndex(r), -1);
  }
}

TEST_F(FighterTest, EveryPatternReleasesItsFormationWithItsCommander) {
  struct Case {
    int Pattern;
    bool Commander;
    size_t Count;
    int CommanderAt;  // index into the releases, -1 none
    Release First;    // step, x, y, heading, speed, path of the first release
  };
  const std::vector<Case> cases = {
      {0, false, 6, -1, {0, 500, 200, 0, -6, 1, false}},
      {0, true, 6, 5, {0, 500, 200, 0, -6, 1, false}},
      {1, false, 20, 0, {0, 500, 0, 3072, -10, 2, true}},
      {4, false, 14, 13, {0, 500, 200, 0, -6, 1, false}},
      {5, true, 7, 6, {0, 500, 0, 3072, -10, 4, false}},
      {5, false, 7, -1, {0, 500, 0, 3072, -10, 4, false}},
      {6, true, 7, 6, {0, 500, 480, 1024, -10, 5, false}},
      {7, false, 8, 7, {0, 500, 200, 0, -8, 0, false}},
      {8, false, 8, 7, {0, 468, 200, 0, 7, 7, false}},
  };
  for (const auto& c : cases) {
    auto r = Run(Gene(500, 200, c.Pattern, c.Commander), 3000);
    ASSERT_EQ(r.size(), c.Count) << "pattern " << c.Pattern;
    EXPECT_EQ(CommanderIndex(r), c.CommanderAt) << "pattern " << c.Pattern;
    const Release& f = r[0];
    EXPECT_EQ(f.X, c.First.X);
    EXPECT_EQ(f.Y, c.First.Y);
    EXPECT_EQ(f.Heading, c.First.Heading);
    EXPECT_EQ(f.Speed, c.First.Speed);
    EXPECT_EQ(f.Path, c.First.Path) << "pattern " << c.Pattern;
  }
}

TEST_F(FighterTest, TimedPatternsMoveTheirReleasePointWithTheScroll) {
  world->ScrollSpeed = 11;
  auto r = Run(Gene(500, 200, 1, false), 200);
  ASSERT_EQ(r.size(), 20u);
  // Every 10 steps; X + Age with the point moved by -(11 - 5) a step.
  EXPECT_EQ(Steps(r), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  EXPECT_EQ(r[2].X, 500 - 60 + 10);  // the second upper fighter
  EXPECT_EQ(r[3].X, 500 - 60 + 10 - 32);
  EXPECT_EQ(r[3].Y, 480);
  EXPECT_EQ(r[3].Heading, 1024);
  EXPECT_EQ(r[3].Path, 3);
}

TEST_F(FighterTest, PatternThreeChangesLanesByTheFormationTable) {
  // Entry k: (lane index, releases to stay).
  for (int k = 0; k < 8; ++k) world->StageFormationPoints[size_t(k)] = {k % 5, 2};
  world->StageFormationPoints[1] = {2, 1};  // lane 240, one release
  world->StageFormationPoints[2] = {1, 1};  // lane 144
  auto r = Run(Gene(600, 0, 3, false), 80 * 20);
  ASSERT_EQ(r.size(), 80u);
  // Y 0 is the first lane: its four releases count down, the next lane is
  // chosen after the fourth, and the point moves after each later release:
  // 24 px per release toward 240, then toward entry 2's lane 144.
  std::vector<int> ys;
  for (size_t i = 0; i < 18; ++i) ys.push_back(r[i].Y);
  EXPECT_EQ(ys, (std::vector<int>{0, 0, 0, 0, 0, 24, 48, 72, 96, 120, 144, 168, 192, 216, 240, 240, 216, 192}));
  // A start 10 px off the lanes never reaches one.
  auto off = Run(Gene(600, 10, 3, false), 80 * 20);
  for (const auto& e : off) EXPECT_TRUE(e.Y == 10 || e.Y == -14) << e.Y;
}

TEST_F(FighterTest, PatternEightFollowsTheVerticalScrollAndEndsBelowTheScreen) {
  world->ScrollOffsetY = 50;
  auto* g = Gene(500, 200, 8, false);
  auto r = Run(g, 100);
  EXPECT_TRUE(g->Dead);
  // 200, 250, ... 500 > 480 after the sixth step: one release (step 0).
  EXPECT_EQ(r.size(), 1u);
}

TEST_F(FighterTest, OtherPatternsLiveOnAndReleaseNothing) {
  auto* g = Gene(500, 200, 9, true);
  auto r = Run(g, 500);
  EXPECT_TRUE(r.empty());
  EXPECT_FALSE(g->Dead);
}

TEST_F(FighterTest, AShotKillPushesFirstAndExplodesAtTheClampedPoint) {
  std::vector<std::string> log;
  fxtest::ScopedStandIns s({"TExpSmall"}, &log);
  auto* z = Fighter(632, 132, 0, -6, 0);
  z->Hit(Shot(5));
  EXPECT_EQ(z->HP, 0);
  EXPECT_FLOAT_EQ(RX(z), 637.0f);
  z->Move();
  EXPECT_TRUE(z->Dead);
  EXPECT_EQ(world->Score, 300);
  EXPECT_EQ(world->HitCount, 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "TExpSmall(576,132,0,-6,0)");  // 637 - 6 = 631 clamped to 576
}

TEST_F(FighterTest, MissileAndBladePushAwayFromTheAttacker) {
  auto* z = Fighter(300, 200, 0, 0, 0);
  z->Hit(Missile(200, 200, 2));  // from the left: pushed right
  EXPECT_FLOAT_EQ(RX(z), 302.0f);
  EXPECT_FLOAT_EQ(RY(z), 200.0f);
  z->Hit(Blade(302, 100, 2));  // from above: pushed down
  EXPECT_FLOAT_EQ(RX(z), 302.0f);
  EXPECT_FLOAT_EQ(RY(z), 202.0f);
  EXPECT_EQ(z->HP, 1);
  EXPECT_EQ(z->LockHP, 1);
}

TEST_F(FighterTest, TheBladeHurtsAPushEnemyEveryStep) {
  auto* z = Fighter(300, 200, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    z->Hit(Blade(300, 100, 1, 7));  // the same attack serial each time
    z->Move();
  }
  EXPECT_EQ(z->HP, 2);
}

TEST_F(FighterTest, GrazeIsPaidOncePerFortySteps) {
  auto* z = Fighter(600, 200, 0, -1, 0);
  TOBJ* graze = ShipParts({0});
  std::vector<int> paidAt;
  for (int i = 0; i < 85; ++i) {
    const int before = world->Score;
    z->Hit(graze);
    if (world->Score != before) paidAt.push_back(i);
    z->Move();
  }
  EXPECT_EQ(paidAt, (std::vector<int>{0, 40, 80}));
  EXPECT_EQ(z->HP, 5) << "the graze box does no damage";
}

TEST_F(FighterTest, AThirdPairMissileKillScoresNineTimesAndDoublesTheBonus) {
  auto* z = Fighter(300, 200, 0, 0, 0, true);
  z->Hit(Missile(200, 200, 5, 9));
  EXPECT_EQ(z->ScoreMultiplier, 9);
  z->Move();
  EXPECT_EQ(world->Score, 300 * 9 + 1 * 5000 * 2);
  // A commander's tint: red, with green and blue at 64.
  EXPECT_EQ(Spr(z).GetColorComponent(1), 255);
  EXPECT_EQ(Spr(z).GetColorComponent(2), 64);
}

TEST_F(FighterTest, EscapeBoundsAndCost) {
  struct Case {
    int Path, X, Y;
    bool Escapes;
  };
  const std::vector<Case> cases = {
      {0, -65, 200, true}, {0, -64, 200, false}, {0, 705, 200, true}, {0, 300, 545, true},
      {0, 300, -65, true}, {2, -200, 200, false}, {2, -257, 200, true}, {3, -256, 200, false},
  };
  for (const auto& c : cases) {
    world->MotherShipHP = FullMotherShipHP;
    auto* z = Fighter(c.X, c.Y, 0, 0, c.Path);
    z->Move();
    EXPECT_EQ(z->Dead, c.Escapes) << c.Path << " " << c.X << "," << c.Y;
    EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - (c.Escapes ? 250 : 0));
  }
  EXPECT_EQ(world->Score, 0) << "escapes pay nothing";
}

TEST_F(FighterTest, AnEscapeCostsTheMothershipEvenWithTheShieldsHeld) {
  // The shields seam spares the ship's own shield from hits, nothing else.
  SetShieldsHoldForTesting(true);
  world->MotherShipHP = FullMotherShipHP;
  auto* z = Fighter(-65, 200, 0, 0, 0);
  z->Move();
  SetShieldsHoldForTesting(false);
  EXPECT_TRUE(z->Dead);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 250);
}

TEST_F(FighterTest, EscapeAndDeathInOneStepBothCount) {
  auto* z = Fighter(-60, 200, 0, -6, 0);
  z->Hit(Shot(5));  // pushed to -55, then flies to -61 ... still inside
  z->Move();
  ASSERT_TRUE(z->Dead);
  auto* y = Fighter(-55, 200, 0, -15, 0);
  y->Hit(Shot(5));
  world->Score = 0;
  world->MotherShipHP = FullMotherShipHP;
  y->Move();  // -50 - 15 = -65: out, and dead
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 250);
  EXPECT_EQ(world->Score, 300);
}

TEST_F(FighterTest, PathsTurnAndFireAsTheirTypesSay) {
  world->PlayerY = 400;
  auto* down = Fighter(600, 200, 0, -6, 1);
  down->Move();
  EXPECT_EQ(down->Heading, 4093) << "-3 while above the ship";
  world->PlayerY = 100;
  auto* up = Fighter(600, 200, 0, -6, 1);
  up->Move();
  EXPECT_EQ(up->Heading, 6) << "+6 while below it";
  auto* firing = Fighter(300, 0, 3072, -10, 4);
  std::vector<int> firedAt;
  for (int i = 1; i <= 160; ++i) {
    size_t m = Mark();
    firing->Move();
    if (!Since(m, "TZ01Shot").empty()) firedAt.push_back(firing->Age);
  }
  EXPECT_EQ(firedAt, (std::vector<int>{20, 150}));
  // Flames every third step (Age 3, 6 ...) and a glow every step.
  auto* f = Fighter(300, 200, 0, -6, 0);
  size_t m = Mark();
  for (int i = 0; i < 6; ++i) f->Move();
  EXPECT_EQ(Since(m, "TZ01BFire").size(), 2u);
  EXPECT_EQ(Since(m, "TBLight").size(), 6u);
}

TEST_F(FighterTest, AShotAimsAtTheShipAndTheCounterCyclesPriorities) {
  world->PlayerX = 400;
  world->PlayerY = 300;
  auto* a = Add(new TZ01Shot(world.get(), 300, 200));
  EXPECT_EQ(a->Heading, 512);
  EXPECT_EQ(Spr(a).Priority, 3000);
  auto* same = Add(new TZ01Shot(world.get(), 400, 300));
  EXPECT_EQ(same->Heading, 0) << "the ship on the shooter: angle 0";
  EXPECT_EQ(Spr(same).Priority, 1000);
  for (int i = 0; i < 99; ++i) Add(new TZ01Shot(world.get(), 0, 0));
  auto* wrap = Add(new TZ01Shot(world.get(), 0, 0));
  EXPECT_EQ(Spr(wrap).Priority, 1000);
  auto* s2 = Add(new TZ01Shot2(world.get(), 100, 100, 3000 + 2304, 6, 0));
  EXPECT_EQ(s2->Heading, 5304) << "kept unreduced";
  s2->Move();
  s2->Move();
  EXPECT_NEAR(RX(s2), 100 + 12 * CosTable[5304 & 4095], 0.01);
}

TEST_F(FighterTest, ABulletRingsAtAge240AndLeavesByTheNearBounds) {
  auto* s = Add(new TZ01Shot2(world.get(), 320, 240, 0, 0, 0));
  size_t m = Mark();
  for (int i = 0; i < 239; ++i) s->Move();
  EXPECT_FALSE(s->Dead);
  s->Move();  // Age 240
  EXPECT_TRUE(s->Dead);
  EXPECT_EQ(Since(m, "TFCircle").size(), 1u);
  // The bounds test the position before this step's flight.
  auto* e = Add(new TZ01Shot2(world.get(), 670, 240, 0, 10, 0));
  e->Move();
  EXPECT_FALSE(e->Dead);
  e->Move();
  EXPECT_TRUE(e->Dead);
}

TEST_F(FighterTest, ABulletGrazesThenBurstsOnTheCore) {
  auto* s = Add(new TZ01Shot(world.get(), 320, 240));
  s->Hit(ShipParts({0, 1}));
  EXPECT_EQ(world->Score, 500);
  EXPECT_TRUE(s->Dead);
  auto* t = Add(new TZ01Shot(world.get(), 320, 240));
  t->Hit(ShipParts({0}));
  t->Hit(ShipParts({0}));
  EXPECT_EQ(world->Score, 1000) << "once per latch";
  EXPECT_FALSE(t->Dead);
}

}  // namespace
}  // namespace entest
