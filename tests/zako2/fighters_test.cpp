// The gunship and the light fighter of episodes 2 to 5 with their spawners.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/enemies/Zako2Bars.h"
#include "actors/enemies/Zako2Fighters.h"
#include "tests/zako2/zako2_fixture.h"

namespace z2test {
namespace {

class GunshipTest : public Zako2Test {};

TEST_F(GunshipTest, GlideLawBurstsAt30GlidesTo179ThenSpeedsUpByHalfAPixelAStep) {
  auto* z = Add(new TZako2_01(world.get(), 300, -60, 300, 300, 0, 0, 2, false));
  std::vector<int> bursts;
  std::vector<float> xs{RX(z)};
  int diedAt = 0;
  for (int t = 1; t <= 400 && !z->Dead; ++t) {
    audio.clear();
    const int shots = Made(z, "TZ01Shot2");
    if (shots > 0) {
      EXPECT_EQ(shots, 3);
      EXPECT_EQ(SoundCount("sound:24,9"), 1);
      bursts.push_back(t);
    }
    if (t == 1) {
      EXPECT_FLOAT_EQ(RY(z), -60);  // the target is only set
    }
    if (t == 2) {
      EXPECT_FLOAT_EQ(RY(z), -60 + 360.0f / 16);
    }
    if (t == 179) {
      EXPECT_NEAR(RY(z), 300, 0.01);
      EXPECT_NEAR(RX(z), 300, 0.01);  // back from the jump of age 2
    }
    xs.push_back(RX(z));
    if (z->Dead) diedAt = t;
  }
  EXPECT_EQ(bursts, std::vector<int>{30});
  // From step 180 the step grows by 0.5 px: 0, 0.5, 1.0, ...
  for (int t = 180; t <= 222; ++t) EXPECT_FLOAT_EQ(xs[size_t(t)] - xs[size_t(t - 1)], 0.5f * float(t - 180)) << t;
  // After step 223 it is at 300 + 43 x 44 / 4 = 773 > 764: it escapes in
  // step 224 and costs the mothership its Damage.
  EXPECT_EQ(diedAt, 224);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 500);
  EXPECT_EQ(CountLive("TMotherShipDamaged"), 1);
  EXPECT_EQ(world->Score, 0);
}

TEST_F(GunshipTest, TheDivingLawTurnsAwayFromTheShipAndDivesAtWhereItWas) {
  world->PlayerX = 100;
  world->PlayerY = 400;
  auto* z = Add(new TZako2_01(world.get(), 500, -60, 500, 200, 0, 0, 4, false));
  for (int t = 1; t <= 120; ++t) z->Move();
  // The joint points away from the ship: angle to it + 2048.
  const int away = (EnemyAimAngle(z->X, z->Y, 100, 400) + 2048) & 4095;
  EXPECT_EQ(z->Parts[0]->Angle, away);
  EXPECT_EQ(Made(z, "TZ01Shot2"), 3);  // t = 121
  const float x0 = RX(z), y0 = RY(z);
  for (int t = 122; t <= 140; ++t) z->Move();
  // Moving against its angle: toward the ship's old place.
  EXPECT_LT(RX(z), x0);
  EXPECT_GT(RY(z), y0);
}

TEST_F(GunshipTest, ShotsFlashItAndAKillPaysItsScoreWithAnExplosion) {
  auto* z = Add(new TZako2_01(world.get(), 300, 240, 0, 0, 0, 0, 0, true));
  EXPECT_EQ(z->Parts[0]->Sprite->GetColorComponent(2), 64);  // a commander is tinted
  z->Hit(Shot(5));
  EXPECT_EQ(z->HP, 15);
  EXPECT_EQ(z->Parts[0]->Sprite->GetColorComponent(1), 0);
  z->Move();
  z->Move();
  EXPECT_EQ(z->Parts[0]->Sprite->GetColorComponent(1), 255);
  z->Hit(Missile(200, 240, 50, 4));
  z->Move();
  EXPECT_TRUE(z->Dead);
  EXPECT_EQ(world->Score, 1000 * 4 + 1 * 5000 * 2);
  EXPECT_EQ(CountLive("TExpmiddle"), 1);
}

TEST_F(GunshipTest, MissileLawFiresFourShootableMissiles) {
  auto* z = Add(new TZako2_01(world.get(), 300, -60, 300, 200, 0, 0, 3, false));
  std::vector<int> at;
  for (int t = 1; t <= 300; ++t) {
    if (Made(z, "TZ05Missile") > 0) at.push_back(t);
  }
  EXPECT_EQ(at, (std::vector<int>{60, 120, 180, 240}));
  EXPECT_EQ(SoundCount("sound:4,4"), 4);
}

TEST_F(GunshipTest, SpawnerPatternsReleaseTheirFormationsOnTheirClocks) {
  struct Release {
    int step, x, y, targetX, targetY, speed, path;
    bool commander;
  };
  struct Case {
    int pattern;
    std::vector<Release> releases;
  };
  // Spawner at (600, 240), scroll 5.
  const std::vector<Case> cases{
      // 80 units at 2 a step: the commander 40 steps after the pair.
      {0, {{1, 600, 170, 0, 0, -2, 0, false}, {1, 600, 310, 0, 0, -2, 0, false}, {41, 600, 240, 0, 0, -2, 0, true}}},
      {1, {{1, 600, 240, 0, 0, -2, 0, false}, {41, 600, 310, 0, 0, -2, 0, false}, {81, 600, 380, 0, 0, -2, 0, true}}},
      {2, {{1, 600, 240, 0, 0, -6, 1, false}}},
      {3,
       {{10, 600, -60, 600, 240, 0, 2, false},
        {20, 480, -60, 480, 390, 0, 2, false},
        {30, 360, -60, 360, 240, 0, 2, false},
        {40, 240, -60, 240, 390, 0, 2, true}}},
      {4,
       {{10, 600, -60, 600, 240, 0, 3, false},
        {20, 600, -60, 600, 140, 0, 3, false},
        {30, 600, -60, 600, 40, 0, 3, false},
        {40, 600, -60, 600, -60, 0, 3, true}}},
      {5, {{1, 540, -60, 520, 170, 0, 2, true}, {1, 540, -60, 600, 100, 0, 2, false}, {1, 540, -60, 520, 30, 0, 2, false}}},
      {6, {{1, 540, 540, 520, 310, 0, 2, true}, {1, 540, 540, 600, 380, 0, 2, false}, {1, 540, 540, 520, 450, 0, 2, false}}},
      {7, {{1, 600, 170, 0, 0, -2, 0, false}, {1, 640, 240, 0, 0, -2, 0, false}, {1, 600, 310, 0, 0, -2, 0, true}}},
      {8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto* gene = Add(new TZ02_1Gene(world.get(), 600, 240, c.pattern));
    std::vector<Release> got;
    int lastStep = 0;
    for (int n = 1; n <= 120 && !gene->Dead; ++n) {
      for (TOBJ* o : StepObject(gene, "TZako2_01")) {
        auto* z = static_cast<TZako2_01*>(o);
        got.push_back({n, int(RX(z)), int(RY(z)), z->TargetX, z->TargetY, z->Speed, z->PathType, z->IsCommander});
      }
      lastStep = n;
    }
    ASSERT_EQ(got.size(), c.releases.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const Release& e = c.releases[i];
      const Release& g = got[i];
      EXPECT_EQ(g.step, e.step);
      EXPECT_EQ(g.x, e.x);
      EXPECT_EQ(g.y, e.y);
      EXPECT_EQ(g.targetX, e.targetX);
      EXPECT_EQ(g.targetY, e.targetY);
      EXPECT_EQ(g.speed, e.speed);
      EXPECT_EQ(g.path, e.path);
      EXPECT_EQ(g.commander, e.commander);
    }
    // The spawner ends in the step of its last release; without releases
    // it stays.
    if (c.releases.empty()) {
      EXPECT_FALSE(gene->Dead);
    } else {
      EXPECT_TRUE(gene->Dead);
      EXPECT_EQ(lastStep, c.releases.back().step);
    }
  }
}

TEST_F(GunshipTest, TheDistanceClockKeepsTheSpacingWhenTheScrollIsFast) {
  world->ScrollSpeed = 11;
  auto* gene = Add(new TZ02_1Gene(world.get(), 600, 240, 0));
  int commanderAt = 0;
  for (int n = 1; n <= 40 && !gene->Dead; ++n)
    if (!StepObject(gene, "TZako2_01").empty() && n > 1) commanderAt = n;
  // 11 + 2 - 5 = 8 a step: 80 after 10 steps.
  EXPECT_EQ(commanderAt, 11);
}

class FighterTest : public Zako2Test {
 protected:
  TZako2_06* Fighter(int x, int y, int heading, int speed, int law, bool commander = false) {
    return Add(new TZako2_06(world.get(), x, y, heading, speed, law, commander));
  }
};

TEST_F(FighterTest, FromX900ItTakesNoHitGrazeOrCostUntilItsXIs704) {
  auto* z = Fighter(900, 240, 0, 5, 0);
  auto* ship = Ship(900, 240);
  EXPECT_EQ(z->Group, GroupEffect);
  EXPECT_EQ(z->Parts[0]->Sprite->Collidable, 0);
  int enteredAt = 0;
  for (int n = 1; n <= 45; ++n) {
    // The ship sits on the fighter in every collision pass.
    ship->PlaceAt(int(RX(z)), int(RY(z)));
    WorldStep();
    if (enteredAt == 0 && z->Group == GroupEnemy) {
      enteredAt = n;
      EXPECT_EQ(z->X, 702);
      EXPECT_EQ(z->Parts[0]->Sprite->Collidable, 1);
    }
    if (enteredAt == 0 || n == enteredAt) {
      EXPECT_EQ(world->Score, 0) << "step " << n;
    }
  }
  // 900 - 5 (n - 1) - 3 (the jump of age 2) <= 704 first in step 40; the
  // graze comes in the next collision pass.
  EXPECT_EQ(enteredAt, 40);
  EXPECT_EQ(world->Score, 500);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP);
}

TEST_F(FighterTest, OnlyAFighterThatEnteredCostsTheMothershipWhenItLeaves) {
  // (With the shields seam on: it spares the ship's own shield only.)
  SetShieldsHoldForTesting(true);
  auto* never = Fighter(900, 240, 0, -5, 0);  // flies right, never enters
  auto* crossing = Fighter(700, 240, 0, 5, 0);
  int leftAt = 0;
  for (int n = 1; n <= 300; ++n) {
    never->Move();
    if (!crossing->Dead) {
      crossing->Move();
      if (crossing->Dead) leftAt = n;
    }
  }
  EXPECT_FALSE(never->Dead);
  EXPECT_EQ(never->Group, GroupEffect);
  // Left of -64 after 700 - 5 (n - 1) < -64: step 154.
  SetShieldsHoldForTesting(false);
  EXPECT_EQ(leftAt, 154);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 250);
  EXPECT_EQ(CountLive("TMotherShipDamaged"), 1);
}

TEST_F(FighterTest, EachLawShootsWhenItsTableSaysAndWidensItsLeftBound) {
  struct Case {
    int law, x, y, heading, speed;
    int shotAt;  // 0: never
    int leftMargin;
  };
  // Ship at (320, 240), scroll 5. Every flash-feedback enemy jumps 3 px to
  // the left at age 2 (its flash clock starts at 0).
  const std::vector<Case> cases{
      {0, 700, 240, 0, 5, 0, 64},
      {1, 700, 240, 0, 5, 21, 64},    // the first step left of 600 (x 597)
      {2, 700, 400, 0, 5, 20, 64},
      {3, 700, 80, 0, 5, 20, 64},
      {4, 700, 240, 0, 5, 0, 64},
      {5, 700, 240, 0, 5, 0, 64},
      {6, 700, 360, 0, 5, 20, 192},
      {7, 700, 120, 0, 5, 20, 192},
      {8, 700, 400, 0, 5, 20, 192},
      {9, 700, 80, 0, 5, 20, 192},
      {10, 700, 240, 0, 5, 9, 64},   // 5 -> 0 on the even counts 0, 2, .., 8
      {11, 700, 240, 0, 4, 0, 64},
      {12, 700, 240, 0, 5, 9, 64},
      {13, 700, 240, 2048, 4, 0, 64},
      // r 140: turn 23 a step; the turn starts once 300 units have passed
      // (step 61) and ends after 90 turns.
      {14, 700, 380, 0, 5, 151, 256},
      {15, 700, 100, 0, 5, 151, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("law " + std::to_string(c.law));
    auto* z = Fighter(c.x, c.y, c.heading, c.speed, c.law);
    std::vector<int> shots;
    int margin = 0;
    for (int n = 1; n <= 200 && !z->Dead; ++n) {
      if (!StepObject(z, "TZ01Shot").empty()) shots.push_back(n);
      if (n == 1) margin = z->LeftMargin;
    }
    EXPECT_EQ(shots, c.shotAt ? std::vector<int>{c.shotAt} : std::vector<int>{});
    EXPECT_EQ(margin, c.leftMargin);
    z->Kill();
  }
}

TEST_F(FighterTest, TheWeaveSwingsBetweenDownAndUp) {
  auto* z = Fighter(700, 240, 3072, 0, 4);
  std::vector<int> turns;
  int last = z->State[0];
  for (int n = 1; n <= 200; ++n) {
    z->Move();
    if (z->State[0] != last) turns.push_back(z->Parts[0]->Angle);
    last = z->State[0];
  }
  // From 3072 up through 0 to 1024 (64 steps), then back to 3072 (64 more).
  ASSERT_GE(turns.size(), 3u);
  EXPECT_EQ(turns[0], 1024);
  EXPECT_EQ(turns[1], 3072);
  EXPECT_EQ(turns[2], 1024);
  EXPECT_FLOAT_EQ(RX(z), 700 - 200 - 3);  // one pixel left a step, whatever the speed
}

TEST_F(FighterTest, PassingTheShipsColumnTurnsAQuarterTowardItsSideThenDoublesTheSpeed) {
  world->PlayerX = 400;
  world->PlayerY = 300;  // below the fighter
  auto* z = Fighter(500, 240, 0, 4, 11);
  int turnedAt = 0;
  for (int n = 1; n <= 60 && turnedAt == 0; ++n) {
    z->Move();
    if (z->State[0] == 3) turnedAt = n;
  }
  ASSERT_NE(turnedAt, 0);
  EXPECT_EQ(z->Parts[0]->Angle, 4096 - 1024);  // eight turns of -128
  const float y = RY(z);
  z->Move();
  EXPECT_NEAR(RY(z) - y, 8, 1e-3);  // against 3072 at twice 4 px: down the screen
}

TEST_F(FighterTest, ACircleOfRadiusZeroDoesNotTurn) {
  EXPECT_EQ(CircleTurnRate(5, 0), 0);
  EXPECT_EQ(CircleTurnRate(5, 140), 23);
  auto* onLine = Fighter(700, 240, 0, 5, 6);        // r = |240 - 240|
  auto* onColumn = Fighter(320, 300, 0, 5, 8);      // r = |320 - 320|
  for (int n = 1; n <= 600; ++n) {
    if (!onLine->Dead) onLine->Move();
    if (!onColumn->Dead) onColumn->Move();
  }
  EXPECT_EQ(onLine->TurnRate, 0);
  EXPECT_EQ(onLine->Parts[0]->Angle, 0);
  EXPECT_EQ(onColumn->TurnRate, 0);
  EXPECT_EQ(onColumn->Parts[0]->Angle, 1024);
}

TEST_F(FighterTest, TheSpawnerReleasesItsFormationsAndPattern3ChoosesItsLayoutByTheReplaysGenerator) {
  struct Case {
    int pattern, fighters, commanders, bars;
  };
  for (const Case& c : std::vector<Case>{{0, 7, 1, 0}, {1, 6, 1, 0}, {2, 12, 3, 0}}) {
    SCOPED_TRACE(c.pattern);
    auto* gene = Add(new TZ02_6Gene(world.get(), 700, 240, c.pattern));
    const size_t mark = Mark();
    gene->Move();
    EXPECT_TRUE(gene->Dead);
    int commanders = 0;
    for (TOBJ* o : Since(mark, "TZako2_06")) commanders += o->IsCommander;
    EXPECT_EQ(int(Since(mark, "TZako2_06").size()), c.fighters);
    EXPECT_EQ(commanders, c.commanders);
  }
  // Pattern 3 becomes 3 or 4 from one GameRandom(1) draw.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    world->RandomSeed = seed;
    auto* gene = Add(new TZ02_6Gene(world.get(), 700, 240, 3));
    world->RandomSeed = seed;
    const int expected = 3 + GameRandom(world.get(), 1);
    EXPECT_EQ(gene->Pattern, expected);
    const bool top = expected == 3;
    std::vector<TOBJ*> bars, fighters;
    int lastAt = 0;
    for (int n = 1; n <= 200 && !gene->Dead; ++n) {
      const size_t mark = Mark();
      gene->Move();
      for (TOBJ* o : Since(mark, "TZako2_03")) bars.push_back(o);
      for (TOBJ* o : Since(mark, "TZako2_06")) fighters.push_back(o);
      lastAt = n;
    }
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_FLOAT_EQ(RY(bars[0]), top ? 16 : 464);
    EXPECT_EQ(static_cast<TZako2_03*>(bars[0])->BarType, top ? 2 : 3);
    EXPECT_FLOAT_EQ(RX(bars[2]), 700 + 1600);
    ASSERT_EQ(fighters.size(), 15u);
    EXPECT_FLOAT_EQ(RY(fighters[0]), top ? 368 : 120);
    EXPECT_TRUE(fighters.back()->IsCommander);
    // 120 units at 5 + 5 a step: one every 12 steps, the last in step 169.
    EXPECT_EQ(lastAt, 169);
    for (TOBJ* o : world->Items) o->Kill();
  }
}

}  // namespace
}  // namespace z2test
