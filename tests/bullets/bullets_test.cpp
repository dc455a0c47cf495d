// Bullets, energy balls, the shared bullet priority and the graze rule.
#include <cmath>

#include "actors/EnemyBullets.h"
#include "actors/HomingShots.h"
#include "actors/Lasers.h"
#include "actors/StraightBeams.h"
#include "tests/bullets/bullets_fixture.h"

namespace bullettest {
namespace {

// A single counter feeds every bullet class: a stage reset makes the next bullet 3000, and after
// that each new bullet takes the next value from 1000 in the order the bullets are made, whatever
// their class.
TEST_F(BulletTest, ShotPriorityCounterIsSharedAcrossClassesAndWraps) {
  // The first bullet after a stage reset is drawn at 3000, the next ones
  // cycle through 1000..1099 whatever their class.
  auto* a = Add(new TZ01Shot3(world.get(), 100, 100, 0, 5, 500, 0, 1));
  auto* b = Add(new TBoss3Shot(world.get(), 100, 100, 0, 5, 500, 0, 1, 0));
  auto* c = Add(new TLongBeam(world.get(), 100, 100, 0, 20, 5));
  auto* d = Add(new TBoss3Beam(world.get(), 100, 100, 200, 200));
  EXPECT_EQ(Spr(a).Priority, 3000);
  EXPECT_EQ(Spr(b).Priority, 1000);
  EXPECT_EQ(Spr(c).Priority, 1001);
  EXPECT_EQ(Spr(d).Priority, 1002);
  // Setting the counter by hand to the top of the cycle puts e on 1099, so f shows the wrap back
  // to 1000.
  ShotPriorityCounter = 1099;
  auto* e = Add(new TBoss3Shot(world.get(), 100, 100, 0, 5, 500, 0, 1, 0));
  auto* f = Add(new TZ01Shot3(world.get(), 100, 100, 0, 5, 500, 0, 1));
  EXPECT_EQ(Spr(e).Priority, 1099);
  EXPECT_EQ(Spr(f).Priority, 1000);
}

// Both shots start at x 700; angle 2048 flies left and angle 0 flies right. Only the right one is
// still outside once the bounds apply.
TEST_F(BulletTest, Z01Shot3NearBoundsApplyOnlyAfterAge60) {
  auto* left = Add(new TZ01Shot3(world.get(), 700, 240, 2048, 5, 500, 0, 1));
  auto* right = Add(new TZ01Shot3(world.get(), 700, 240, 0, 10, 500, 0, 1));
  for (int i = 0; i < 60; ++i) {
    left->Move();
    right->Move();
  }
  EXPECT_FALSE(left->Dead);
  EXPECT_FALSE(right->Dead) << "a bullet made off screen has 60 steps to come in";
  EXPECT_FALSE(Spr(left).Visible == 0);
  // The 61st step is the first past age 60, and the right shot, still off screen, dies in it.
  right->Move();
  EXPECT_EQ(right->Age, 61);
  EXPECT_TRUE(right->Dead);
  for (int i = 0; i < 20; ++i) left->Move();
  EXPECT_FALSE(left->Dead) << "flying left it is on screen";
  // Eighty steps to the left have carried the shot from 700 to below 672, and it is still alive.
  EXPECT_LT(left->X, 672);
}

// Speed 0 keeps the shot still in the middle, so only its age can end it.
TEST_F(BulletTest, Z01Shot3IsHiddenForOneStepAndEndsAtAge240WithARing) {
  auto* s = Add(new TZ01Shot3(world.get(), 320, 240, 0, 0, 500, 0, 1));
  EXPECT_EQ(Spr(s).Visible, 0);
  s->Move();
  EXPECT_EQ(Spr(s).Visible, 0);
  s->Move();
  EXPECT_EQ(Spr(s).Visible, 1);
  while (s->Age < 239) s->Move();
  // The shot is at age 239, one step before its end, so the ring count can be checked on both
  // sides of that step.
  EXPECT_FALSE(s->Dead);
  EXPECT_EQ(All("TFCircle").size(), 0u);
  s->Move();
  EXPECT_TRUE(s->Dead);
  EXPECT_EQ(All("TFCircle").size(), 1u);
}

TEST_F(BulletTest, Boss3ShotModesMove) {
  // Mode 1 brakes from 10 to a stop and speeds up again; mode 2 has no
  // motion of its own.
  auto* s = Add(new TBoss3Shot(world.get(), 100, 240, 0, 10, 500, 0, 1, 1));
  std::vector<int> steps;
  for (int i = 0; i < 14; ++i) {
    const float before = Spr(s).X;
    s->Move();
    // The x change of each step is rounded to a whole speed, so the braking and the speeding up
    // can be compared as one list.
    steps.push_back(int(std::lround(Spr(s).X - before)));
  }
  // The step falls by 1 from 10 to 0, then rises by 1 again.
  EXPECT_EQ(steps, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3}));
  auto* still = Add(new TBoss3Shot(world.get(), 100, 240, 0, 10, 500, 0, 1, 2));
  const float x0 = Spr(still).X;
  for (int i = 0; i < 5; ++i) still->Move();
  EXPECT_FLOAT_EQ(Spr(still).X, x0);
}

TEST_F(BulletTest, GrazeIsPaidEvery40StepsWhileTheShipRests) {
  MakeShip();
  // A bullet that stands in the graze box, clear of the core.
  auto* s = Add(new TBoss3Shot(world.get(), 330, 250, 0, 0, 500, 0, 1, 2));
  std::vector<int> paidAt;
  for (int i = 0; i < 100; ++i) {
    // The age is read before the step, so each recorded age is the one at which the bonus was
    // paid. With 0, 40 and 80 in 100 steps, the bonus comes at once and then every 40 steps while
    // the bullet stays in the box.
    const int32_t before = world->Score, age = s->Age;
    WorldStep();
    if (world->Score != before) {
      EXPECT_EQ(world->Score - before, 500);
      paidAt.push_back(age);
    }
  }
  EXPECT_EQ(paidAt, (std::vector<int>{0, 40, 80}));
  EXPECT_FALSE(s->Dead);
}

TEST_F(BulletTest, GrazeWithoutReleaseIsPaidOnce) {
  MakeShip();
  auto* ball = Add(new TEnergyBall(world.get(), 298, 208, 400, 1.0f));  // its pivot on the ship
  auto* beam = Add(new TLongBeam(world.get(), 300, 260, 0, 20, 5));
  int32_t start = world->Score;
  // 150 steps are well past one 40-step wait, yet the total stays at 1000, so neither object pays
  // a second time.
  for (int i = 0; i < 150; ++i) WorldStep();
  EXPECT_FALSE(ball->Dead);
  EXPECT_FALSE(beam->Dead);
  EXPECT_EQ(world->Score - start, 1000) << "one bonus for the ball and one for the beam";
}

TEST_F(BulletTest, CoreAndGrazeInOneStep) {
  auto* ship = MakeShip();
  auto* s = Add(new TZ01Shot3(world.get(), 320, 240, 0, 0, 700, 0, 1));
  WorldStep();
  // One step brings both the 500 graze bonus and the shot's own 700 damage on the core.
  EXPECT_EQ(world->Score, 500);
  // The list first: a shot that is gone is freed and must not be read.
  EXPECT_TRUE(All("TZ01Shot3").empty() || s->Dead);
  EXPECT_EQ(ship->DamageTaken, 700);
  EXPECT_EQ(All("TExpSS").size(), 1u);
}

TEST_F(BulletTest, SeveralBoxesOfOneLaserPayOnce) {
  MakeShip();
  // Mode 7 stands still: all sixteen boxes lie in the graze box.
  auto* laser = Add(new TCurvedLaser(world.get(), 322, 252, 0, 0, 0, 0, 0, 7));
  // The laser is made of sixteen collision boxes, and the graze has to count the laser once, not
  // once per box.
  EXPECT_EQ(All("TCollisionSpr").size(), 16u);
  std::vector<int> gains;
  for (int i = 0; i < 45; ++i) {
    const int32_t before = world->Score;
    WorldStep();
    if (world->Score != before) gains.push_back(world->Score - before);
  }
  EXPECT_FALSE(laser->Dead);
  EXPECT_EQ(gains, (std::vector<int>{500, 500})) << "once, then again once released after 40 steps";
}

TEST_F(BulletTest, EnergyBallGrowsBecomesHarmfulAtAge19AndFades) {
  auto* b = Add(new TEnergyBall(world.get(), 100, 100, 40, 1.0f));
  for (int i = 0; i < 18; ++i) b->Move();
  EXPECT_EQ(Spr(b).Collidable, 0);
  EXPECT_EQ(Spr(b, 1).Visible, 0) << "the flash is hidden from age 2";
  b->Move();
  EXPECT_EQ(b->Age, 19);
  EXPECT_EQ(Spr(b).Collidable, 1);
  // From 0.5 the scale grows by 1.1 per step for eight steps before age 19: 0.5 * 1.1^8 is about
  // 1.072.
  EXPECT_NEAR(Spr(b).ScaleX, 0.5 * std::pow(1.1, 8), 1e-4);
  b->Move();  // age 20: a pulse
  // The pulse scales it by 0.9 to about 0.965, and the next step sets it back to exactly 1.0.
  EXPECT_NEAR(Spr(b).ScaleX, 0.9 * 0.5 * std::pow(1.1, 8), 1e-4);
  b->Move();
  EXPECT_FLOAT_EQ(Spr(b).ScaleX, 1.0f);
  while (b->Age < 40) b->Move();
  EXPECT_EQ(Spr(b).Collidable, 0) << "from Life on it cannot hurt";
  // The guard stops the fading loop after 100 steps if the ball never dies.
  int guard = 0;
  while (!b->Dead && guard++ < 100) b->Move();
  EXPECT_TRUE(b->Dead);
  EXPECT_LE(Spr(b).ScaleX, 0.1f);
}

TEST_F(BulletTest, TheBallOfTheBoss3BeamNeverBecomesHarmful) {
  // Life 15 and scale 2.0: the ball stops growing before it is full size.
  auto* b = Add(new TEnergyBall(world.get(), 100, 100, 15, 2.0f));
  // Every step of the ball's life is checked, so a single harmful step fails the test.
  int guard = 0;
  while (!b->Dead && guard++ < 200) {
    b->Move();
    EXPECT_EQ(Spr(b).Collidable, 0) << "age " << b->Age;
  }
  EXPECT_TRUE(b->Dead);
}

// The ball positions of a burst, over a short run of the world.
std::vector<std::pair<int, int>> BurstPoints(BulletTest* t, TOBJList& w, int shipX) {
  (void)t;
  // This collects each TEnergyBall's position in list order; the other two parameters are not
  // used.
  std::vector<std::pair<int, int>> r;
  for (TOBJ* o : w.Items)
    if (o->Name == "TEnergyBall") r.emplace_back(o->X, o->Y);
  (void)shipX;
  return r;
}

TEST_F(BulletTest, EnergyBallBurstReleasesFourBallsThatRepeatInAReplay) {
  auto run = [&](int shipX) {
    // Each run builds a fresh world with the same settings, so the runs differ only in the ship's
    // x.
    world = std::make_unique<TOBJList>(nullptr);
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    world->Stage = 0;
    MakeShip(shipX, 300);
    SpawnObject(*world, "TEnergyBallBurst", {400, 200, 4, 120, 3.0});
    std::vector<int> releaseAges;
    TOBJ* burst = All("TEnergyBallBurst").at(0);
    for (int i = 0; i < 25; ++i) {
      const size_t before = All("TEnergyBall").size();
      WorldStep();
      // The burst's age is read after the step, so each release is dated by the age reached in
      // that step.
      if (All("TEnergyBall").size() != before) releaseAges.push_back(burst->Age);
    }
    EXPECT_EQ(releaseAges, (std::vector<int>{5, 10, 15, 20}));
    EXPECT_EQ(CountLive("TEnergyBallBurst"), 0);
    return BurstPoints(this, *world, shipX);
  };
  const auto first = run(100);
  const auto again = run(100);
  const auto other = run(140);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first, again) << "the same input gives the same points";
  EXPECT_NE(first, other) << "the points come from the replay-safe generator, which reads the ship";
  for (auto [x, y] : first) {
    // Every ball lies within 96 of the burst's point (400, 200) on each axis.
    EXPECT_LE(std::abs(x - 400), 96);
    EXPECT_LE(std::abs(y - 200), 96);
  }
}

}  // namespace
}  // namespace bullettest

#include "actors/Jiki.h"

namespace bullettest {
namespace {

TEST_F(BulletTest, TheGunShipTakesTheBulletOnItsCoreAndIsPaidTheGraze) {
  auto* ship = Add(new TJiki(world.get(), 320, 240));
  world->Player = ship;
  WorldStep();  // the ship publishes its position
  const int32_t shield = ship->HP, score = world->Score;
  // Part 1's sprite gives the core's position, and the shot is placed 16 up and 16 left of it so
  // that it sits on the core.
  const float cx = ship->Parts[1]->Sprite->X, cy = ship->Parts[1]->Sprite->Y;
  auto* s = Add(new TBoss3Shot(world.get(), int(cx) - 16, int(cy) - 16, 0, 0, 500, 0, 1, 2));
  WorldStep();
  // In one step the shield loses the shot's 500 damage and the score gains the 500 graze bonus.
  EXPECT_EQ(ship->HP, shield - 500);
  EXPECT_EQ(world->Score - score, 500);
  // The list first: a shot that is gone is freed and must not be read.
  EXPECT_TRUE(All("TBoss3Shot").empty() || s->Dead);
}

}  // namespace
}  // namespace bullettest
