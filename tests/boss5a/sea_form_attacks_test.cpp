// The sea form's attacks one by one, each started alone from a boss at
// rest: the gun sweep, the fan of spreading beams, the charge along the
// water and the rain of beams from the sky. Their shots (counted, aimed and
// timed), their waypoints and the attack that follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bosses/Stage5Boss1.h"
#include "core/Main.h"
#include "engine/base/Define.h"
#include "tests/boss5a/sea_form_fixture.h"
#include "tests/support/EasedMove.h"
#include "tests/support/MadeLog.h"

namespace {

using boss3test::ScopedRecorder;
using boss5atest::SeaFormTest;
using vltest::TMade;
using vltest::TMoveWatch;
using vltest::TravelledAsEased;

class SeaFormAttacks : public SeaFormTest {
 protected:
  // Runs the boss alone while Running holds (at most Limit steps); every
  // creation is kept with the step that made it, Each is called after every
  // step. Returns the steps run.
  template <class R, class E>
  int Run(TStage5Boss1* b, R&& Running, E&& Each, int Limit = 3000) {
    int step = 0;
    for (; step < Limit && Running(); ++step) {
      made.clear();
      b->Move();
      for (const std::string& e : made) log.push_back(vltest::ParseMade(e, step));
      Each(step);
    }
    return step;
  }
  std::vector<TMade> Of(const std::string& Name) const {
    std::vector<TMade> r;
    for (const TMade& m : log)
      if (m.Name == Name) r.push_back(m);
    return r;
  }
  int Sounds(const std::string& Entry) const { return int(std::count(audio.begin(), audio.end(), Entry)); }
  // The muzzle of the gun in Part: (-190, +36) from the gun sprite's centre,
  // turned with the gun's joint, rounded.
  static void MuzzleOf(const TOBJ* b, int Part, int& X, int& Y) {
    const TJoint* g = b->Parts[size_t(Part)];
    float mx = g->Sprite->X - 190, my = g->Sprite->Y + 36;
    RotateAround(mx, my, g->Angle, g->Sprite->X, g->Sprite->Y);
    X = RoundToInt(mx);
    Y = RoundToInt(my);
  }
  int RowTarget(int Row, int Part) const { return world->MotionDefs[size_t(Row)].Rows[size_t(Part)].Angle; }

  std::vector<std::string> made;
  std::vector<TMade> log;
};

TEST_F(SeaFormAttacks, GunSweepFiresNineSteeredBulletsUpAndNineBackThenLeaps) {
  ScopedRecorder rec({"TBoss3Shot", "TShotFireLarge"}, &made);
  auto* b = BossAtRest();
  audio.clear();
  const int y0 = b->Y;
  b->State[4] = 1;
  std::vector<int> targets;  // the gun's target when each bullet left
  struct TShotSeen {
    int Angle, MX, MY;
  };
  std::vector<TShotSeen> seen;
  int targetBefore = b->GunAngle;
  TMoveWatch move;
  const int steps = Run(
      b, [&] { return b->State[4] > 0; },
      [&](int step) {
        move.After(*b);
        if (!log.empty() && log.back().Step == step && log.back().Name == "TShotFireLarge") {
          targets.push_back(targetBefore);
          int mx = 0, my = 0;
          MuzzleOf(b, 5, mx, my);
          seen.push_back({(b->Parts[5]->Angle + 2048) & 4095, mx, my});
        }
        targetBefore = b->GunAngle;
      });
  // Move and aim 21 steps, nine shots ten steps apart each way, 22 steps
  // of pause and 22 of rest.
  EXPECT_EQ(steps, 1 + 21 + 81 + 81 + 22 + 22);
  EXPECT_EQ(targets, (std::vector<int>{3584, 3712, 3840, 3968, 0, 128, 256, 384, 512, 640, 512, 384, 256, 128, 0,
                                       3968, 3840, 3712}));
  EXPECT_EQ(b->GunAngle, 3584);
  EXPECT_EQ(RowTarget(41, 5), 3584);
  EXPECT_EQ(RowTarget(41, 3), 3584);
  const auto shots = Of("TBoss3Shot");
  const auto flashes = Of("TShotFireLarge");
  ASSERT_EQ(shots.size(), 18u);
  ASSERT_EQ(flashes.size(), 18u);
  ASSERT_EQ(seen.size(), 18u);
  std::vector<int> gaps;
  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) gaps.push_back(shots[i].Step - shots[i - 1].Step);
    // Along the gun's own angle, steered (speed 10, mode 1), from its muzzle.
    EXPECT_EQ(shots[i].Args, (std::vector<double>{double(seen[i].MX), double(seen[i].MY), double(seen[i].Angle), 10,
                                                  500, 0, 1, 1}));
    EXPECT_EQ(flashes[i].Args, (std::vector<double>{double(seen[i].MX), double(seen[i].MY), 2}));
  }
  EXPECT_EQ(gaps, (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 10, 1, 10, 10, 10, 10, 10, 10, 10, 10}));
  EXPECT_EQ(Sounds("sound:50,9"), 18);
  // It moved toward (550, its height) in one eased move of step 24, and the
  // leap comes next.
  ASSERT_EQ(move.Moves.size(), 1u);
  EXPECT_EQ(move.Moves[0].TargetX, 550);
  EXPECT_EQ(move.Moves[0].TargetY, y0);
  EXPECT_TRUE(TravelledAsEased(move.Moves[0], 24));
  EXPECT_NE(move.Moves[0].FromX, 550);
  EXPECT_EQ(b->State[7], 1);
  EXPECT_EQ(b->ActionRounds, 0);
}

TEST_F(SeaFormAttacks, SpreadFanFiresThreeRandomlyAimedBeamsThenCharges) {
  for (const int shift : {0, -300}) {
    SCOPED_TRACE(shift);
    world->KillAll();
    world->FreeDeadObjects();
    log.clear();
    ScopedRecorder rec({"TSpreadBeam2", "TShotFireWithSmoke"}, &made);
    auto* b = BossAtRest();
    ASSERT_GE(b->X, 500);
    b->Parts[13]->MoveBy(float(shift), 0);
    b->Move();  // reads the new place
    audio.clear();
    const int x0 = b->X, y0 = b->Y;
    b->State[2] = 1;
    std::vector<int> drawn, beamAngles;
    int rounds = 0;
    TMoveWatch move;
    uint32_t seedBefore = world->RandomSeed;
    int gunBBefore = b->Parts[6]->Angle;
    const int steps = Run(
        b, [&] { return b->State[2] > 0; },
        [&](int step) {
          move.After(*b);
          if (world->RandomSeed != seedBefore) {
            // One draw of 512: the gun B angle, 256 either side of its rest.
            const uint32_t after = world->RandomSeed;
            world->RandomSeed = seedBefore;
            const int v = GameRandom(world.get(), 512);
            EXPECT_EQ(world->RandomSeed, after) << "more than one draw at step " << step;
            world->RandomSeed = after;
            drawn.push_back(v);
            EXPECT_EQ(b->GunAngle, (v - 256) & 4095);
            EXPECT_EQ(RowTarget(42, 6), b->GunAngle);
            EXPECT_EQ(RowTarget(42, 4), b->GunAngle + 512);
          }
          seedBefore = world->RandomSeed;
          if (!log.empty() && log.back().Step == step && log.back().Name == "TShotFireWithSmoke") {
            // Along gun B as the pose left it (the pose has held it still
            // for 30 steps).
            beamAngles.push_back(gunBBefore);
            ++rounds;
          }
          gunBBefore = b->Parts[6]->Angle;
        });
    EXPECT_LT(steps, 3000);
    EXPECT_EQ(drawn.size(), 3u);
    const auto beams = Of("TSpreadBeam2");
    const auto smokes = Of("TShotFireWithSmoke");
    ASSERT_EQ(beams.size(), 3u);
    ASSERT_EQ(smokes.size(), 3u);
    ASSERT_EQ(beamAngles.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(beams[i].Args.size(), 4u);
      EXPECT_EQ(beams[i].Args[2], beamAngles[i]);
      EXPECT_EQ(beams[i].Args[3], 15);
      EXPECT_EQ(smokes[i].Args,
                (std::vector<double>{beams[i].Args[0], beams[i].Args[1], double(beamAngles[i]), 3}));
      EXPECT_EQ(smokes[i].Step, beams[i].Step);
    }
    EXPECT_EQ(Sounds("sound:50,9"), 3);
    // Left of 500 it first moves back toward (550, its height) with step
    // 32 (and is then right of 500); else it stays.
    if (x0 < 500) {
      ASSERT_EQ(move.Moves.size(), 1u);
      EXPECT_EQ(move.Moves[0].TargetX, 550);
      EXPECT_EQ(move.Moves[0].TargetY, y0);
      EXPECT_TRUE(TravelledAsEased(move.Moves[0], 32));
    } else {
      EXPECT_TRUE(move.Moves.empty());
      EXPECT_EQ(b->X, x0);
    }
    EXPECT_EQ(b->State[3], 1) << "the charge along the water comes next";
    EXPECT_EQ(b->ActionRounds, 0);
    b->Kill();
  }
}

TEST_F(SeaFormAttacks, WaterChargeRunsToX200SplashingEveryTenSteps) {
  ScopedRecorder rec({"TSplashDebris"}, &made);
  auto* b = BossAtRest();
  audio.clear();
  b->State[3] = 1;
  world->QuakeActive = false;  // the entrance's shake
  int quakeAt = -1;
  std::vector<int> readX, readY;  // X and Y as each step read them
  TMoveWatch move;
  const int steps = Run(
      b, [&] { return b->State[3] > 0; },
      [&](int step) {
        readX.push_back(b->X);
        readY.push_back(b->Y);
        move.After(*b);
        if (world->QuakeActive && quakeAt < 0) {
          quakeAt = step;
          EXPECT_EQ(world->QuakeAmplitude, 4);
          EXPECT_EQ(world->QuakeDuration, 60);
        }
      });
  // 42 steps of waiting, a move of step 64 (one measuring call and 32
  // moving ones), then 52 steps of rest.
  EXPECT_EQ(quakeAt, 41);
  EXPECT_EQ(steps, 42 + 33 + 52);
  const auto splashes = Of("TSplashDebris");
  ASSERT_EQ(splashes.size(), 4u);
  for (size_t i = 0; i < splashes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(splashes[i].Step, 42 + 10 * int(i));
    EXPECT_EQ(splashes[i].Args, (std::vector<double>{double(readX[size_t(splashes[i].Step)] - 176), 470}));
  }
  EXPECT_EQ(Sounds("sound:48,10"), 2);
  // One eased move of step 64 toward (200, its height).
  ASSERT_EQ(move.Moves.size(), 1u);
  EXPECT_EQ(move.Moves[0].TargetX, 200);
  EXPECT_EQ(move.Moves[0].TargetY, readY[41]) << "the height it had when the charge began";
  EXPECT_TRUE(TravelledAsEased(move.Moves[0], 64));
  EXPECT_LT(move.Moves[0].TravelX(), -300);
  EXPECT_EQ(b->State[4], 1) << "the gun sweep comes next";
}

TEST_F(SeaFormAttacks, BeamRainFiresUpEveryThirdStepAndBringsOneRain) {
  ScopedRecorder rec({"TShotFireLarge", "TBeamRain"}, &made);
  auto* b = BossAtRest();
  audio.clear();
  const int x0 = b->X;
  b->State[8] = 1;
  struct TMuzzles {
    int AX, AY, BX, BY;
  };
  std::vector<TMuzzles> muzzles;
  const int steps = Run(
      b, [&] { return b->State[8] > 0; },
      [&](int step) {
        int ax = 0, ay = 0, bx = 0, by = 0;
        MuzzleOf(b, 5, ax, ay);
        MuzzleOf(b, 6, bx, by);
        muzzles.push_back({ax, ay, bx, by});
        (void)step;
      });
  // 42 steps of aiming up, 182 of firing, 122 of rest.
  EXPECT_EQ(steps, 42 + 182 + 122);
  const auto flashes = Of("TShotFireLarge");
  ASSERT_EQ(flashes.size(), 2u * 61);
  for (size_t i = 0; i < flashes.size(); i += 2) {
    SCOPED_TRACE(i / 2);
    const int step = flashes[i].Step;
    EXPECT_EQ(step, 42 + 3 * int(i / 2));
    EXPECT_EQ(flashes[i + 1].Step, step);
    // Gun B's muzzle first, then gun A's; no shot leaves either.
    const TMuzzles& m = muzzles[size_t(step)];
    EXPECT_EQ(flashes[i].Args, (std::vector<double>{double(m.BX), double(m.BY), 2}));
    EXPECT_EQ(flashes[i + 1].Args, (std::vector<double>{double(m.AX), double(m.AY), 2}));
  }
  const auto rains = Of("TBeamRain");
  ASSERT_EQ(rains.size(), 1u);
  EXPECT_EQ(rains[0].Step, 42 + 60);
  EXPECT_EQ(rains[0].Args[2], 240);
  EXPECT_EQ(Sounds("sound:50,9"), 61);
  EXPECT_EQ(b->X, x0) << "the boss stays where it is";
  EXPECT_EQ(b->State[1], 1) << "the aimed volleys come next";
}

}  // namespace
