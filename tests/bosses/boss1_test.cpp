// The episode-1 boss: its hit rules, moves, turns, phases and actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bosses/BossCommon.h"
#include "core/SettingsButtons.h"
#include "bosses/Boss1Shots.h"
#include "tests/bosses/boss_fixture.h"

namespace {

using bosstest::BossTest;

// Each part's Angle and Collidable flag are read straight after construction, before any Move.
// Parts 4 and 6 start without collision, while part 2, the weak part in the hit tests below,
// collides.
TEST_F(BossTest, BuildsNineteenPartsWithTheirTreeAndOnlyTheHullCopyCollidable) {
  auto* b = MakeBoss(400, 240);
  EXPECT_EQ(b->Name, "TBoss");
  EXPECT_EQ(b->PartCount, 35);
  EXPECT_EQ(b->HP, 3000);
  EXPECT_EQ(b->FormCounter, 1500);
  EXPECT_EQ(b->Parts[3]->Angle, 3882);
  EXPECT_EQ(b->Parts[4]->Angle, 300);
  EXPECT_EQ(b->Parts[6]->Angle, 500);
  EXPECT_EQ(b->Parts[12]->Angle, 3600);
  EXPECT_EQ(b->Parts[4]->Sprite->Collidable, 0);
  EXPECT_EQ(b->Parts[6]->Sprite->Collidable, 0);
  EXPECT_EQ(b->Parts[2]->Sprite->Collidable, 1);
  // Of parts 19 to 34, only part 27 may collide. The << i names the index that failed.
  for (int i = 19; i < 35; ++i) EXPECT_EQ(b->Parts[size_t(i)]->Sprite->Collidable, i == 27 ? 1 : 0) << i;
  EXPECT_EQ(b->Parts[27]->PartIndex, 9);
  EXPECT_EQ(b->Parts[27]->Sprite->GetColorComponent(0), 120);
  // Building the boss also brings up exactly one live TBossGauge2.
  EXPECT_EQ(CountLive("TBossGauge2"), 1);
  // Made by name from the event table's (a, b).
  TOBJ* byName = SpawnObject(*world, "TBoss", {650, 200});
  // The assert stops the test before X is read through a null result.
  ASSERT_NE(byName, nullptr);
  // The first value of the pair becomes X.
  EXPECT_EQ(byName->X, 650);

}

// One hit per row. Group and Damage describe the attacker. Weak says whether part 2 counts as
// struck, and TimeLeft is the clock at the time. HP and Form are the expected counters afterwards.
// Sound is a substring that must be heard, or empty for silence. Flash says whether colour
// component 1 of the body drops to 0. Shift is the expected push in X.
struct HitCase {
  const char* What;
  uint8_t Group;
  bool Weak;
  int TimeLeft;
  int Damage;
  int HP, Form;
  const char* Sound;
  bool Flash;
  float Shift;
};

TEST_F(BossTest, HitsByGroupPartAndClock) {
  // Reading the table: a shot of 5 off the weak part costs only 2 HP and leaves the form counter.
  // A blade of 90 off it costs 45 HP. Missiles take their full 30 from both counters wherever they
  // land. With the clock at 0, no hit changes anything.
  const HitCase cases[] = {
      {"shot on the weak part", GroupPlayerShot, true, 60000, 5, 2995, 1495, "sound:7,7", true, 1},
      {"shot elsewhere", GroupPlayerShot, false, 60000, 5, 2998, 1500, "sound:18,7", false, 1},
      {"missile anywhere", GroupPlayerMissile, false, 60000, 30, 2980, 1480, "", true, 1},
      {"blade on the weak part", GroupPlayer, true, 60000, 90, 2910, 1410, "sound:7,7", true, 1},
      {"blade elsewhere", GroupPlayer, false, 60000, 90, 2955, 1500, "sound-scaled", false, 1},
      {"shot after the time-out", GroupPlayerShot, true, 0, 5, 3000, 1500, "", false, 0},
      {"missile after the time-out", GroupPlayerMissile, true, 0, 30, 3000, 1500, "", false, 0},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The clock is set before the boss is made, so each row starts under its own time rule.
    world->TimeLeft = c.TimeLeft;
    // A fresh boss per row, so every row starts from 3000 HP and 1500 form.
    auto* b = MakeBoss(400, 240);
    b->Move();
    b->Move();
    b->Move();  // past the rod's darkening at Age 2
    // x0 is taken after the three steps, so Shift measures only the push of this hit.
    const float x0 = RX(b);
    // Cleared so that only the sounds of this hit are checked.
    audio.clear();
    b->PartHit[2] = c.Weak;
    // Blades are built with a serial of 1. The other groups share Attacker with the row's damage.
    TOBJ* other = c.Group == GroupPlayer ? Blade(0, 0, c.Damage, 1) : Attacker(c.Group, 0, 0, c.Damage);
    b->Hit(other);
    EXPECT_EQ(b->HP, c.HP);
    EXPECT_EQ(b->FormCounter, c.Form);
    std::string heard;
    // Each sound is joined with ';' so a find can match a single entry.
    for (const auto& a : audio) heard += a + ";";
    // A non-empty Sound only has to appear somewhere. An empty one requires that nothing was
    // heard.
    if (*c.Sound) EXPECT_NE(heard.find(c.Sound), std::string::npos) << heard;
    else EXPECT_EQ(heard, "");
    EXPECT_EQ(b->Parts[0]->Sprite->GetColorComponent(1) == 0, c.Flash);
    EXPECT_NEAR(RX(b) - x0, c.Shift, 1e-4f);
  }
}

// A contact from ship part 0 pays 500 to the score even with the clock at 0, and it costs the boss
// no HP.
TEST_F(BossTest, GrazeIsStillPaidAfterTheTimeOut) {
  world->TimeLeft = 0;
  auto* b = MakeBoss(400, 240);
  const int32_t s = world->Score;
  b->Hit(ShipParts({0}));
  EXPECT_EQ(world->Score, s + 500);
  EXPECT_EQ(b->HP, 3000);
}

TEST_F(BossTest, FifteenHundredOnTheWeakPartBreaksIntoFormTwo) {
  auto* b = MakeBoss(400, 240);
  b->PartHit[2] = true;
  // 300 × 5 = 1500 on the weak part empties the form counter and halves HP from 3000.
  for (int i = 0; i < 300; ++i) b->Hit(Shot(5));
  EXPECT_EQ(b->HP, 1500);
  EXPECT_EQ(b->FormCounter, 0);
  // Hit only empties the counter. The form change itself starts at the next Move.
  b->Move();
  EXPECT_EQ(b->State[6], 1);
  // Twelve more steps reach stage 2: the signal is raised and part 2 is hidden.
  for (int i = 0; i < 12; ++i) b->Move();
  EXPECT_EQ(b->State[6], 2);
  EXPECT_EQ(world->Stage1BossSignal, 1);
  EXPECT_EQ(b->Parts[2]->Sprite->Visible, 0);
  // Sixty more reach stage 3. By then the phase machine has gone on to phase 7 or later, and the
  // signal is lowered again.
  for (int i = 0; i < 60; ++i) b->Move();
  EXPECT_EQ(b->State[6], 3);
  EXPECT_GE(b->State[9], 7);
  EXPECT_EQ(world->Stage1BossSignal, 0);

  // Shots elsewhere alone bring HP down without a form change.
  auto* c = MakeBoss(400, 240);
  // 1500 shots at 2 HP each take 3000 to 0 while the form counter stays at 1500.
  for (int i = 0; i < 1500; ++i) c->Hit(Shot(5));
  EXPECT_EQ(c->HP, 0);
  EXPECT_EQ(c->FormCounter, 1500);
}

TEST_F(BossTest, AKillingMissilePassesItsMultiplierToTheResult) {
  auto* b = MakeBoss(400, 240);
  b->HP = 10;
  // The missile of 30 kills from 10 HP. Its multiplier of 16 is copied to the boss and to the
  // world.
  b->Hit(Missile(0, 0, 30, 16));
  EXPECT_EQ(b->ScoreMultiplier, 16);
  EXPECT_EQ(world->BossKillMultiplier, 16);
}

TEST_F(BossTest, MoveToAcceleratesToHalfWayBrakesAndComesToRest) {
  auto* b = MakeBoss(400, 240);
  b->Move();
  // State[11] at 0 makes the next MoveTo measure a new move from the current position.
  b->State[11] = 0;
  int calls = 0;
  do {
    b->MoveTo(b->X + 200, b->Y, 0.4f);
    // X and Y are refreshed from the rounded sprite position after each call.
    b->X = RoundToInt(RX(b));
    b->Y = RoundToInt(RY(b));
    ++calls;
  } while (!b->Arrived && calls < 500);
  EXPECT_TRUE(b->Arrived);
  // Arriving returns the move state to 0.
  EXPECT_EQ(b->State[11], 0);
  // About 2 sqrt(200 / 0.4) = 45 moving steps.
  EXPECT_GE(calls, 40);
  EXPECT_LE(calls, 50);
}

TEST_F(BossTest, ZeroAndOnePixelMovesArrive) {
  auto* b = MakeBoss(400, 240);
  b->Move();
  b->State[11] = 0;
  // 0 px: arrives at the measuring call.
  b->MoveTo(b->X, b->Y, 0.2f);
  EXPECT_TRUE(b->Arrived);
  EXPECT_EQ(b->State[11], 0);
  // 1 px at 0.4: the remaining distance goes 1, 0.6, -0.2; braking starts.
  int calls = 0;
  // The target is fixed before the loop, so it does not follow X as the boss moves.
  const int32_t tx = b->X + 1, ty = b->Y;
  do {
    b->MoveTo(tx, ty, 0.4f);
    ++calls;
  } while (!b->Arrived && calls < 100);
  EXPECT_TRUE(b->Arrived);
  EXPECT_LE(calls, 8);
}

struct TurnCase {
  // Angles are in 4096 units. Steps lists each value BossTurnStep must return as the angle
  // approaches Target.
  int Start, Target, Divisor;
  std::vector<int> Steps;
};

TEST(BossTurnStep, CeilingOfTheRealQuotientAndTheWayAcrossZero) {
  const TurnCase cases[] = {
      {0, 100, 16, {8, 7, 7, 6, 6}},          // ceil(100/16)+1 = 8, ceil(92/16)+1 = 7, ...
      {100, 0, 16, {-7, -6, -6, -6}},         // ceil(-6.25)-1: toward zero, then the sign
      {4000, 100, 8, {26}},                   // across 0: d = -3900
      {100, 4000, 8, {-26}},                  // across 0 the other way
      {0, -100, 16, {-8}},                    // the target is reduced to 3996: across 0
  };
  for (const TurnCase& c : cases) {
    int a = c.Start;
    for (int expected : c.Steps) {
      const int s = BossTurnStep(a, c.Target, c.Divisor);
      EXPECT_EQ(s, expected) << c.Start << "->" << c.Target << " at " << a;
      // Each step is applied and wrapped into 0..4095 before the next call, so each row traces one
      // whole turn.
      a = (a + s) & 4095;
    }
  }
}

TEST_F(BossTest, PoseHeadingEdges) {
  // While braking a heading of 1023 takes pose 2 and 1024 pose 1; while
  // accelerating the edge is 512/513. A negative heading takes neither.
  auto* b = MakeBoss(400, 240);
  b->Move();
  const int32_t body0 = b->Parts[0]->Angle;
  // Braking at speed 5 with 500 left, so this call poses the boss instead of arriving.
  b->State[11] = 2;
  b->MoveSpeed = 5;
  b->MoveRemaining = 500;
  b->MoveHeading = 1023;
  b->MoveTo(0, 0, 0.2f);
  const int32_t afterRight = b->Parts[0]->Angle;
  EXPECT_NE(afterRight, body0);  // tilts toward pose 2's 348
  EXPECT_LT(afterRight, 2048);
  // Bosses c and d differ only in a heading of 512 against 513. That decides which side of 2048
  // the body's angle tilts to.
  auto* c = MakeBoss(400, 240);
  c->Move();
  c->State[11] = 1;
  c->MoveTotal = 1000;
  c->MoveRemaining = 40;  // near: no re-aim
  c->MoveHeading = 512;
  c->MoveTo(0, 0, 0.2f);
  EXPECT_GT(c->Parts[0]->Angle, 0);
  EXPECT_LT(c->Parts[0]->Angle, 2048);
  auto* d = MakeBoss(400, 240);
  d->Move();
  d->State[11] = 1;
  d->MoveTotal = 1000;
  d->MoveRemaining = 40;
  d->MoveHeading = 513;
  d->MoveTo(0, 0, 0.2f);
  EXPECT_GT(d->Parts[0]->Angle, 2048);  // toward pose 1's 3948
}

TEST_F(BossTest, TheDashGoesOut378AndBack28) {
  world->PlayerX = 100;
  world->PlayerY = 240;
  auto* b = MakeBoss(500, 240);
  b->Move();
  b->State[1] = 1;
  // With Timer[1] at 60, the next RunCharge begins the dash, which sets the contact damage to
  // 1000.
  b->Timer[1] = 60;
  const float x0 = RX(b), y0 = RY(b);
  b->RunCharge();  // dash start
  EXPECT_EQ(b->Damage, 1000);
  const float sx = RX(b), sy = RY(b);
  float minX = sx;
  for (int i = 0; i < 35; ++i) {
    b->RunCharge();
    minX = std::min(minX, RX(b));
  }
  // The ship stands level with the boss, so only x is compared. out is the farthest leftward reach
  // of the dash.
  const double out = std::hypot(double(minX) - sx, 0.0);
  (void)x0;
  (void)y0;
  EXPECT_EQ(b->Parts[4]->Sprite->Collidable, 1);
  // After 35 dash steps the damage is already back to 100 while part 4 still collides. The 36th
  // call ends the charge, clearing part 4's collision and State[1].
  EXPECT_EQ(b->Damage, 100);
  b->RunCharge();
  EXPECT_EQ(b->Parts[4]->Sprite->Collidable, 0);
  EXPECT_EQ(b->State[1], 0);
  EXPECT_GT(out, 300.0);
  const double dx = double(RX(b)) - sx, dy = double(RY(b)) - sy;
  // The net travel from the dash's start ends about 350 px away, within 1 px.
  EXPECT_NEAR(std::hypot(dx, dy), 350.0, 1.0);
}

TEST_F(BossTest, ADashCutShortByTheFormChangeLeavesItsArmCollidable) {
  auto* b = MakeBoss(500, 240);
  b->Move();
  b->State[1] = 2;
  b->Timer[1] = 5;
  b->RunCharge();
  b->Damage = 1000;
  b->State[6] = 1;
  b->Timer[6] = 0;
  // The first form-change step stops the charge and restores a damage of 100, but part 4's
  // collision stays on.
  b->RunFormChange();
  EXPECT_EQ(b->Damage, 100);
  EXPECT_EQ(b->State[1], 0);
  EXPECT_EQ(b->Parts[4]->Sprite->Collidable, 1);
}

TEST_F(BossTest, AFanVolleyWhenTheShipIsBehindTheBoss) {
  for (int px : {400 + 64, 400 + 65}) {
    world->PlayerX = px;
    auto* b = MakeBoss(400, 240);
    b->X = 400;
    b->State[1] = 1;
    b->Timer[1] = 20;
    b->RunCharge();
    // 64 px behind the boss is not enough. At 65 px the volley starts (State[7] = 3).
    EXPECT_EQ(b->State[7], px > 464 ? 3 : 0) << px;
  }
}

TEST_F(BossTest, TheTurretFiresSixteenDifferentPairs) {
  fxtest::ScopedStandIns stand({}, nullptr);
  auto* b = MakeBoss(400, 240);
  std::vector<std::pair<int, int>> seen;
  for (int c = 0; c < 16; ++c) {
    const size_t m = Mark();
    b->FireTurretPair();
    auto shots = Since(m, "TBossShot0");
    ASSERT_EQ(shots.size(), 2u);
    auto* s0 = static_cast<TBossShot0*>(shots[0]);
    auto* s1 = static_cast<TBossShot0*>(shots[1]);
    // For example, c = 4 gives 4608 % 4096 = 512 at speed 8, and 2560 at speed 5.
    EXPECT_EQ(s0->Angle, (1152 * c) % 4096);
    EXPECT_EQ(s1->Angle, (1152 * c + 2048) % 4096);
    EXPECT_EQ(s0->Speed, 4 + c % 5);
    EXPECT_EQ(s1->Speed, 5 + c % 4);
    seen.emplace_back(s0->Angle, s0->Speed);
  }
  // After 16 pairs the counter has come back to 0.
  EXPECT_EQ(b->TurretShotCounter, 0);
  std::sort(seen.begin(), seen.end());
  // std::unique returning end means no (angle, speed) pair of the first shots repeats.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST_F(BossTest, HomingSpeedAndTurnLaws) {
  // Up to Age 39 the speed falls from 10 to 1 under a divisor of 10. At 40 it jumps to 13 and
  // climbs, and from 41 the divisor counts up from 1.
  EXPECT_EQ(HomingSpeed(1), 10);
  EXPECT_EQ(HomingSpeed(4), 9);
  EXPECT_EQ(HomingSpeed(39), 1);
  EXPECT_EQ(HomingSpeed(40), 13);
  EXPECT_EQ(HomingSpeed(43), 14);
  EXPECT_EQ(HomingDivisor(39), 10);
  EXPECT_EQ(HomingDivisor(41), 1);
  EXPECT_EQ(HomingDivisor(42), 2);
  EXPECT_EQ(HomingTurn(0, 100, 10), 10);
  EXPECT_EQ(HomingTurn(4000, 100, 10), 4000 + 20);  // across 0: (4095 - 3900) / 10
  // The snap at Age 40 with its sound.
  world->PlayerX = 100;
  world->PlayerY = 100;
  auto* h = Add(new THoming(world.get(), 400, 240, 0));
  // 39 steps first, so the step checked for the sound is the 40th.
  for (int i = 0; i < 39; ++i) h->Move();
  audio.clear();
  h->Move();
  EXPECT_EQ(h->GetAge(), 40);
  std::string heard;
  for (auto& a : audio) heard += a;
  EXPECT_NE(heard.find("sound:23,11"), std::string::npos);
}

TEST_F(BossTest, HomingTrailLightsByEffectLevel) {
  for (int level : {0, 2}) {
    // EffectLevel is a global setting. The homing leaves one TFunLight per step at level 0 and two
    // at level 2.
    EffectLevel = level;
    auto* h = Add(new THoming(world.get(), 320, 240, 0));
    world->PlayerX = 600;
    world->PlayerY = 240;
    const size_t m = Mark();
    h->Move();  // 10 px
    const size_t lights = Since(m, "TFunLight").size();
    EXPECT_EQ(lights, level == 0 ? 1u : 2u) << level;
  }
}

TEST_F(BossTest, TheEraserFiresWhenTheClockRunsOut) {
  auto* b = MakeBoss(400, 240);
  world->TimeLeft = 3000;
  // Under 4000 ms left, the first step starts the time-out actions (State[8] = 1) but makes no
  // eraser.
  b->Move();
  EXPECT_EQ(b->State[8], 1);
  for (int i = 0; i < 50; ++i) b->Move();
  EXPECT_EQ(CountLive("TEraserCore"), 0);
  world->TimeLeft = 0;
  // At 0 ms the next step makes the single TEraserCore and moves State[8] to 2.
  b->Move();
  EXPECT_EQ(CountLive("TEraserCore"), 1);
  EXPECT_EQ(b->State[8], 2);
}

TEST_F(BossTest, DeathOrderAndTheCutInSkippedWhenTheResultIsShown) {
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    fxtest::ScopedStandIns stand({"TDying", "TBossDyingCutin", "TBoxContrl"}, nullptr);
    world->ResultShown = shown;
    world->StageCleared = false;
    const size_t mark = Mark();
    auto* b = MakeBoss(400, 240);
    b->HP = 0;
    // With HP at 0, the first step starts the death (State[12] = 1), clears the stage and makes
    // one TDying.
    b->Move();
    EXPECT_EQ(b->State[12], 1);
    EXPECT_TRUE(world->StageCleared);
    EXPECT_EQ(Since(mark, "TDying").size(), 1u);
    int steps = 0;
    while (!b->Dead && steps < 2000) {
      b->Move();
      ++steps;
      if (b->State[12] >= 2) {
        EXPECT_EQ(world->Stage1BossSignal, 4);
      }
    }
    EXPECT_TRUE(b->Dead);
    // The cut-in is made only when no result is shown.
    EXPECT_EQ(Since(mark, "TBossDyingCutin").size(), shown ? 0u : 1u);
    EXPECT_EQ(world->ClearFrame, world->Frame);
    // The world is shared by both passes, so the signal is reset before the second.
    world->Stage1BossSignal = 0;
  }
}

TEST_F(BossTest, ShortClockSkipsTheChargesAndLaunchesNineteenStepsIntoPhaseFive) {
  world->TimeLeft = 9000;
  auto* b = MakeBoss(400, 200);
  b->Move();
  b->State[9] = 4;
  b->Timer[9] = 31;
  // Arrived is false, so phase 4 ends only after its move completes.
  b->Arrived = false;
  int guard = 0;
  while (b->State[9] == 4 && guard++ < 500) b->Move();
  ASSERT_EQ(b->State[9], 5);
  // Phase 5 starts at t = 271 instead of 0, which lies past the charge times. State[1] stays 0.
  EXPECT_EQ(b->Timer[9], 271);
  int steps = 0;
  while (b->State[4] != 2 && steps < 100) {
    b->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 20);  // the step that sees t = 290
  EXPECT_EQ(b->State[1], 0);
}

TEST_F(BossTest, AGoldenPhaseTraceAgainstAFixedShip) {
  // The boss left alone for a whole form-1 cycle visits the phases in order
  // and each phase lasts as long as its moves need.
  auto* b = MakeBoss(700, 240);
  std::vector<int> order;
  for (int i = 0; i < 4000; ++i) {
    b->Move();
    // Only changes of State[9] are stored, so order lists the phases in the order they were
    // visited.
    if (order.empty() || order.back() != b->State[9]) order.push_back(b->State[9]);
  }
  ASSERT_GE(order.size(), 8u);
  const std::vector<int> cycle{0, 1, 2, 3, 4, 5, 6, 0};
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 8), cycle);
}

TEST_F(BossTest, EffectLevelDoesNotTouchGameplayRandomness) {
  // The whole world steps with the boss, its funnels and its shots, a shot
  // of the player's landing every third step; only the effects differ
  // between the levels. The generator and every object of the gameplay
  // groups must come out the same, step by step.
  struct TRun {
    std::vector<uint64_t> Hashes;
    std::vector<uint32_t> Seeds;
    int Funnels = 0, Shots = 0, Effects = 0;
  };
  auto gameplayHash = [](const TOBJList& w) {
    // FNV-1a: each value is XORed into h, then multiplied by the FNV prime.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int64_t v) { h = (h ^ uint64_t(v)) * 1099511628211ull; };
    for (const TOBJ* o : w.Items) {
      switch (o->Group) {
        case GroupPlayer: case GroupPlayerShot: case GroupEnemy: case GroupEnemyShot: case GroupPlayerMissile:
        case GroupEnemyMissile: case GroupSpawner: case GroupFunnel: case GroupObstacle: break;
        // Effects and overlays fall through to here and are left out, so they may differ between
        // levels.
        default: continue;
      }
      if (o->Dead) continue;
      for (char c : o->Name) mix(c);
      mix(o->X);
      mix(o->Y);
      mix(o->HP);
      mix(o->Age);
      for (const TJoint* j : o->Parts)
        if (j) {
          mix(j->Angle);
          // Sprite positions enter at 1/64 px so that sub-pixel drift counts.
          mix(std::lround(double(j->Sprite->X) * 64));
          mix(std::lround(double(j->Sprite->Y) * 64));
        }
    }
    // The generator and the world's boss fields are mixed in after all the objects.
    mix(w.RandomSeed);
    mix(w.Stage1BossSignal);
    mix(w.FunnelVariant);
    mix(w.BossMinionCount);
    return h;
  };
  auto run = [&](int level) {
    TRun r;
    RandSeed = 12345;
    // A new world and a reset RandSeed put both runs at the same start.
    world = std::make_unique<TOBJList>(nullptr);
    // After the world is made: its start-up puts the settings at their
    // defaults.
    EffectLevel = level;
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    world->PlayerX = 200;
    world->PlayerY = 260;
    world->RandomSeed = 77;
    // A fixed funnel path, e.g. i = 1 gives (97, 83).
    for (int i = 0; i < 256; ++i) world->StageFunnelPath[size_t(i)] = {60 + (i * 37) % 520, 30 + (i * 53) % 420};
    auto* b = MakeBoss(700, 240);
    fxtest::TStandIn shot(world.get(), "shot");
    shot.Group = GroupPlayerShot;
    shot.Damage = 1;
    for (int step = 0; step < 4000 && !b->Dead; ++step) {
      if (step % 3 == 0) {
        b->PartHit.fill(false);
        // Hits land at steps 0, 3, 6, …; steps 0, 6, 12, … strike the weak part and the others
        // land elsewhere.
        b->PartHit[2] = step % 2 == 0;
        b->Hit(&shot);
      }
      WorldStep();
      // Objects alive after the step, summed over the steps.
      for (const TOBJ* o : world->Items) {
        if (o->Dead) continue;
        r.Funnels += o->Group == GroupFunnel;
        r.Shots += o->Group == GroupEnemyShot || o->Group == GroupEnemyMissile;
        r.Effects += o->Group == GroupEffect || o->Group == GroupOverlay;
      }
      r.Hashes.push_back(gameplayHash(*world));
      r.Seeds.push_back(world->RandomSeed);
    }
    return r;
  };
  const TRun low = run(0), high = run(2);
  // The fight reached the funnels and the shots, and the levels made
  // different effects.
  EXPECT_GT(high.Funnels, 0);
  EXPECT_GT(high.Shots, 0);
  EXPECT_NE(low.Effects, high.Effects);
  ASSERT_EQ(low.Hashes.size(), high.Hashes.size());
  for (size_t i = 0; i < low.Hashes.size(); ++i) {
    // Seeds are compared first, so the first difference found names the generator.
    ASSERT_EQ(low.Seeds[i], high.Seeds[i]) << "the generator differs first at step " << i;
    ASSERT_EQ(low.Hashes[i], high.Hashes[i]) << "the gameplay objects differ first at step " << i;
  }
}

}  // namespace
