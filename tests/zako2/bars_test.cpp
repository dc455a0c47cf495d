// The spinning-bar obstacle, its after-images and its spawner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "actors/enemies/Zako2Bars.h"
#include "actors/enemies/Zako2Fighters.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "tests/zako2/zako2_fixture.h"

namespace z2test {
namespace {

class BarTest : public Zako2Test {
 protected:
  TZako2_03* Bar(int x, int y, int angle, int drift, int type) {
    return Add(new TZako2_03(world.get(), x, y, angle, drift, type, false));
  }
};

TEST_F(BarTest, TurnPerStepByBarTypeAndTheCrossedSecondBar) {
  struct Case {
    int type, turn, parts;
  };
  for (const Case& c : std::vector<Case>{{0, -8, 7}, {1, 8, 7}, {2, -24, 7}, {3, 24, 7}, {4, 16, 4}, {5, 0, 7}}) {
    SCOPED_TRACE(c.type);
    auto* z = Bar(400, 240, 100, 0, c.type);
    EXPECT_EQ(z->PartCount, c.parts);
    EXPECT_EQ(z->Parts[0]->Angle, 100);
    if (c.parts == 7) {
      EXPECT_EQ(z->Parts[2]->Angle, 1124);  // the second bar crosses the first
    }
    z->Move();
    z->Move();
    EXPECT_EQ(z->Parts[0]->Angle, (100 + 2 * c.turn) & 4095);
    EXPECT_EQ(z->Parts[1]->Angle, (100 + 2 * c.turn) & 4095);
    // The caps sit at the ends of the bars, 235 px from the hub.
    const TSpriteEX& cap = *z->Parts[c.parts == 7 ? 3 : 2]->Sprite;
    EXPECT_NEAR(std::hypot(cap.X - 400, cap.Y - 240), 235, 0.01);
  }
}

TEST_F(BarTest, DriftsInWithoutAfterImagesUntilLeftOf900AndLeavesPastMinus250AtNoCost) {
  auto* z = Bar(1000, 240, 0, 9, 2);
  int firstImages = 0, steps = 0;
  float lastX = 0;
  while (!z->Dead && steps < 500) {
    ++steps;
    const float before = RX(z);
    const int made = Made(z, "TRevBarBasic");
    // Four arms, a steady and a jittered after-image each, once the hub
    // (as the step reads it) is left of 900.
    EXPECT_EQ(made, before < 900 && before >= -250 ? 8 : 0) << "step " << steps << " at x " << before;
    if (made > 0 && firstImages == 0) firstImages = steps;
    lastX = before;
  }
  // 1000 - 9 (n - 1) < 900 first in step 13 (x 892).
  EXPECT_EQ(firstImages, 13);
  ASSERT_TRUE(z->Dead);
  EXPECT_LT(lastX, -250);
  EXPECT_GE(lastX + 9, -250);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP);
  EXPECT_EQ(world->Score, 0);
  EXPECT_EQ(CountLive("TMotherShipDamaged"), 0);
}

TEST_F(BarTest, AfterImagesFadeInEightStepsOrAfterTheirStartAndNeverOutliveTheBar) {
  auto* z = Bar(400, 240, 0, 0, 4);
  const size_t mark = Mark();
  WorldStep();
  const std::vector<TOBJ*> images = Since(mark, "TRevBarBasic");
  ASSERT_EQ(images.size(), 4u);
  // The steady ones are made first for each arm; jittered ones start
  // fading at 10..19.
  auto* steady = static_cast<TRevBarBasic*>(images[0]);
  auto* jittered = static_cast<TRevBarBasic*>(images[1]);
  EXPECT_EQ(steady->FadeStart, 1);
  EXPECT_EQ(Alpha(steady), 128);
  EXPECT_GE(jittered->FadeStart, 10);
  EXPECT_LE(jittered->FadeStart, 19);
  for (int i = 1; i <= 7; ++i) WorldStep();
  EXPECT_FALSE(steady->Dead);
  WorldStep();  // its eighth step: alpha 128 - 8 x 16
  EXPECT_TRUE(steady->Dead);
  z->Kill();
  // A bar that leaves in its own move takes its after-images with it in
  // the same step: they move after it.
  auto* leaving = Bar(-240, 240, 0, 9, 4);
  WorldStep();  // read at x -240: after-images
  ASSERT_GT(CountLive("TRevBarBasic"), 0);
  WorldStep();  // read at x -249: more
  WorldStep();  // read at x -258: gone
  EXPECT_TRUE(leaving->Dead);
  EXPECT_EQ(CountLive("TRevBarBasic"), 0);
}

TEST_F(BarTest, ShotsRingOffTheBarAndItsHitPointsStay200) {
  auto* z = Bar(400, 240, 0, 0, 0);
  z->Hit(Shot(50));
  z->Hit(Missile(300, 240, 400));
  z->Hit(Attacker(GroupEnemy, 400, 240, 500));
  z->Hit(Attacker(GroupEnemyShot, 400, 240, 500));
  EXPECT_EQ(SoundCount("sound:18,7"), 2);
  EXPECT_EQ(z->HP, 200);
  EXPECT_EQ(z->LockHP, 200);
  EXPECT_EQ(z->Id, -1);
  EXPECT_EQ(z->Damage, 1000);
}

TEST_F(BarTest, TheShipIsPushedAlongTheNormalOfTheFirstBarsFacingEdge) {
  struct Case {
    const char* what;
    int type, angle, shipX, shipY;
    float nx, ny;
  };
  const std::vector<Case> cases{
      {"above a flat bar", 4, 0, 400, 140, 0, -1},
      {"below a flat bar", 4, 0, 400, 340, 0, 1},
      {"right of an upright bar", 4, 1024, 500, 240, 1, 0},
      {"left of an upright bar", 4, 1024, 300, 240, -1, 0},
      // Touching the upright second bar still pushes off the flat first.
      {"on the second bar", 0, 0, 430, 200, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* z = Bar(400, 240, c.angle, 0, c.type);
    auto* ship = Ship(c.shipX, c.shipY);
    ship->PartHit[1] = true;
    z->Hit(ship);
    EXPECT_NEAR(ship->DirX, c.nx, 1e-4);
    EXPECT_NEAR(ship->DirY, c.ny, 1e-4);
    z->Kill();
    ship->Kill();
  }
}

TEST_F(BarTest, TheGrazeBoxAloneIsPushedAndPaysTheGrazeOncePer40Steps) {
  auto* z = Bar(400, 240, 0, 0, 4);
  auto* ship = Ship(400, 180);
  ship->PartHit[0] = true;
  z->Hit(ship);
  EXPECT_EQ(world->Score, 500);
  EXPECT_NEAR(ship->DirY, -1, 1e-4);
  for (int i = 0; i < 39; ++i) z->Move();
  z->Hit(ship);
  EXPECT_EQ(world->Score, 500);
  z->Move();
  z->Hit(ship);
  EXPECT_EQ(world->Score, 1000);
}

TEST_F(BarTest, SmallEnemiesThatTouchABarExplodeWithoutScoreOrCost) {
  Bar(400, 240, 0, 0, 4);
  TObjectRef<> gunship = Add(new TZako2_01(world.get(), 300, 240, 0, 0, 0, 0, 0, false));
  TObjectRef<> fighter = Add(new TZako2_06(world.get(), 500, 240, 0, 0, 0, false));
  WorldStep();  // the gunship meets the bar; the fighter enters the screen
  EXPECT_EQ(gunship.Get(), nullptr);
  ASSERT_NE(fighter.Get(), nullptr);
  EXPECT_FALSE(fighter->Dead);
  WorldStep();
  EXPECT_EQ(fighter.Get(), nullptr);
  EXPECT_EQ(world->Score, 0);
  EXPECT_EQ(world->HitCount, 0);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP);
  EXPECT_EQ(CountLive("TExpmiddle"), 1);
  EXPECT_EQ(CountLive("TExpSmall"), 1);
}

TEST_F(BarTest, TheSpawnerSendsABarEvery800DistanceUnitsAtTheShipsHeight) {
  struct Case {
    int speed;
    std::vector<int> steps;
  };
  // 800 / 5 = 160 steps; 800 / 11 = 72.7, so every 73rd step.
  for (const Case& c : std::vector<Case>{{5, {1, 161, 321}}, {11, {1, 74, 147}}}) {
    SCOPED_TRACE(c.speed);
    world->ScrollSpeed = c.speed;
    world->PlayerY = 333;
    auto* gene = Add(new TZ02_3Gene(world.get(), 7));
    std::vector<int> at;
    for (int n = 1; n <= c.steps.back(); ++n) {
      const std::vector<TOBJ*> made = StepObject(gene, "TZako2_03");
      if (made.empty()) continue;
      at.push_back(n);
      auto* bar = static_cast<TZako2_03*>(made[0]);
      EXPECT_EQ(bar->BarType, 4);
      EXPECT_EQ(bar->DriftSpeed, 2);
      EXPECT_FLOAT_EQ(RX(bar), 800);
      EXPECT_FLOAT_EQ(RY(bar), 333);
    }
    EXPECT_EQ(at, c.steps);
    EXPECT_FALSE(gene->Dead);
    world->ScrollDistance = 39000;
    gene->Move();
    EXPECT_TRUE(gene->Dead);
    world->ScrollDistance = 0;
  }
}

TEST_F(BarTest, EpisodeTwoCutsItsOwnCellsOfTheSheetAndTheOtherEpisodesTheirs) {
  TBrennox device(nullptr);
  device.Loaded();
  device.ToWindowMode(640, 480, FormatsDepth, 0, 1, 0, 0);
  TBXTexture sheet(&device, FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 1);
  sheet.SetSize(512, 512);
  TBXTexture* saved = TexStageEnemy;
  TexStageEnemy = &sheet;
  // The left and top pixel of a part's picture.
  auto corner = [](TOBJ* o, int part) {
    const TTexAnim& p = o->Parts[size_t(part)]->Sprite->Patterns.at(0);
    return std::pair<int, int>{int(std::lround(std::min(p.U0, p.U1) * 512)), int(std::lround(std::min(p.V0, p.V1) * 512))};
  };
  struct Case {
    int stage;
    std::pair<int, int> hub, bar, cap, glow;
  };
  for (const Case& c : std::vector<Case>{{1, {273, 1}, {369, 145}, {385, 145}, {369, 113}},
                                         {2, {193, 49}, {289, 113}, {305, 113}, {289, 81}},
                                         {4, {193, 49}, {289, 113}, {305, 113}, {289, 81}}}) {
    SCOPED_TRACE(c.stage);
    world->Stage = c.stage;
    auto* z = Bar(400, 240, 0, 0, 4);
    EXPECT_EQ(corner(z, 0), c.hub);
    EXPECT_EQ(corner(z, 1), c.bar);
    EXPECT_EQ(corner(z, 2), c.cap);
    const std::vector<TOBJ*> images = StepObject(z, "TRevBarBasic");
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(corner(images[0], 0), c.glow);
  }
  TexStageEnemy = saved;
  world.reset();  // before the texture and the device go
}

}  // namespace
}  // namespace z2test
