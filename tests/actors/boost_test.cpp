// The boost of the ships: the toggle and momentary buttons, the timeline of
// wind-up, dash, cruise and wind-down, the poses of the cut scenes, the
// episode-4 carry-over, and that its sparks never draw from GameRandom.
#include <vector>

#include "actors/PlayerShot.h"
#include "effects/Vapor.h"
#include "engine/base/Define.h"
#include "tests/actors/ship_fixture.h"

namespace {

using vltest::ShipTest;

class Boost : public ShipTest {};

TEST_F(Boost, TheToggleRunsWindUpDashCruiseAndWindDown) {
  BoostType = 0;
  TJiki* ship = MakeShip(200, 240);
  ship->Reset();
  std::vector<int> states, speeds;
  std::vector<float> xs;
  for (int age = 0; age < 80; ++age) {
    const bool press = age == 0 || age == 40;
    Input(0, 0, false, false, press);
    ship->Move();
    states.push_back(BoostState);
    speeds.push_back(ship->Speed);
    xs.push_back(BodyX(ship));
    if (age == 4) {
      EXPECT_FALSE(world->QuakeActive);
    }
    if (age == 5) {
      EXPECT_TRUE(world->QuakeActive);
      EXPECT_EQ(world->QuakeAmplitude, 4);
      EXPECT_EQ(world->QuakeDuration, 30);
    }
  }
  // Boost start for t = 0..21 (state 3 from the end of the step of t = 22).
  for (int age = 0; age <= 21; ++age) EXPECT_EQ(states[size_t(age)], BoostStart) << age;
  EXPECT_EQ(states[22], BoostActive);
  EXPECT_EQ(speeds[10], 10);
  EXPECT_EQ(speeds[30], 8);
  // Without a direction the dash goes right: 15 + 14 + ... + 0 px over
  // t = 6..21, nothing before.
  EXPECT_FLOAT_EQ(xs[5], 200);
  EXPECT_FLOAT_EQ(xs[6], 215);
  EXPECT_FLOAT_EQ(xs[21], 200 + 120);
  // A second press ends it: state 4 from age 40, back to 1 once t > 30.
  for (int age = 40; age <= 70; ++age) EXPECT_EQ(states[size_t(age)], BoostEnd) << age;
  EXPECT_EQ(states[71], BoostNormal);
  EXPECT_EQ(speeds[50], 5);
}

TEST_F(Boost, TheDashGoesAlongTheHeldDirectionAndIsClamped) {
  TJiki* ship = MakeShip(100, 100);
  ship->Reset();
  Input(-1, -1, false, false, true);
  ship->Move();
  EXPECT_EQ(ship->BoostDir, 2560);
  for (int age = 1; age <= 21; ++age) {  // to the end of the dash (the shake follows)
    Input(0, 0);
    ship->Move();
  }
  EXPECT_FLOAT_EQ(BodyX(ship), 32);
  EXPECT_FLOAT_EQ(BodyY(ship), 32);
}

TEST_F(Boost, TheMomentaryKindBoostsWhileHeldAndStopsOnRelease) {
  BoostType = 1;
  TJiki* ship = MakeShip();
  ship->Reset();
  Input(0, 0, false, false, true);
  ship->Move();
  EXPECT_EQ(BoostState, BoostStart);
  for (int i = 0; i < 3; ++i) ship->Move();  // still held
  EXPECT_EQ(BoostState, BoostStart);
  Input(0, 0);
  ship->Move();  // released during the wind-up: straight to 4
  EXPECT_EQ(BoostState, BoostEnd);
  EXPECT_EQ(ship->BoostStartAge, 4);
  BoostType = 0;
}

TEST_F(Boost, AButtonHeldOverFromTheReadyScreenEndsABoostAndStartsNoneUntilReleased) {
  BoostType = 1;
  TJiki* ship = MakeShip();
  ship->Reset();
  BoostState = BoostActive;  // boosting on from the last attempt (episode 4)
  world->BoostHeldOver = true;
  Input(0, 0, false, false, true);
  ship->Move();
  EXPECT_EQ(BoostState, BoostEnd);
  for (int i = 0; i < 40; ++i) ship->Move();
  EXPECT_EQ(BoostState, BoostNormal);  // held all along: no new boost
  EXPECT_TRUE(world->BoostHeldOver);
  Input(0, 0);
  ship->Move();
  EXPECT_FALSE(world->BoostHeldOver);
  Input(0, 0, false, false, true);
  ship->Move();
  EXPECT_EQ(BoostState, BoostStart);
  BoostType = 0;
}

TEST_F(Boost, TheKindIsTheReplaysInPlaybackAndAToggleInCutScenes) {
  TJiki* ship = MakeShip();
  ship->Reset();
  BoostType = 1;
  world->ReplayPlaying = true;
  world->Replay->BoostType = 0;
  world->Replay->Input = {0, 0, 0, 0, 1};
  ship->Move();
  EXPECT_EQ(BoostState, BoostStart);
  ship->Move();  // toggle: still held, no change
  EXPECT_EQ(BoostState, BoostStart);
  world->ReplayPlaying = false;
  world->CutScene = true;
  world->Replay->Input = {0, 0, 0, 0, 0};
  ship->Move();  // a momentary setting would end it on release; the cut scene toggles
  EXPECT_EQ(BoostState, BoostStart);
  world->CutScene = false;
  BoostType = 0;
}

TEST_F(Boost, AHeavyHitDuringTheDashCancelsTheBoost) {
  TJiki* ship = MakeShip();
  ship->Reset();
  Input(0, 0, false, false, true);
  for (int i = 0; i < 8; ++i) ship->Move();
  ASSERT_EQ(BoostState, BoostStart);
  auto& enemy = Probe("enemy", GroupEnemy);
  enemy.Damage = 10;
  enemy.X = ship->X + 50;
  enemy.Y = ship->Y;
  ship->PartHit[1] = true;
  ship->Hit(&enemy);
  EXPECT_EQ(BoostState, BoostNormal);
  EXPECT_EQ(ship->ActionState[1], 1);
}

TEST_F(Boost, ResetKeepsTheBoostOnlyInEpisodeFour) {
  for (int stage : {0, 3}) {
    world->Stage = stage;
    TJiki* gun = MakeShip<TJiki>();
    BoostState = BoostActive;
    gun->Reset();
    EXPECT_EQ(BoostState, stage == 3 ? BoostActive : BoostNormal) << stage;
    TJiki2* blade = MakeShip<TJiki2>();
    BoostState = BoostActive;
    blade->Reset();
    EXPECT_EQ(BoostState, stage == 3 ? BoostActive : BoostNormal) << stage;
  }
}

TEST_F(Boost, TheCutScenePosesSnapAndTheDemoSwitchRestartsTheTimer) {
  TJiki* ship = MakeShip();
  for (int i = 0; i < 7; ++i) ship->Move();
  ship->SetBoostPose(true);
  EXPECT_EQ(BoostState, BoostActive);
  EXPECT_EQ(ship->Parts[1]->Angle, 256);
  EXPECT_EQ(ship->Parts[9]->Angle, 400);
  EXPECT_EQ(ship->Parts[2]->Angle, 0);
  ship->SetBoostPose(false);
  EXPECT_EQ(BoostState, BoostNormal);
  EXPECT_EQ(ship->Parts[1]->Angle, 0);
  EXPECT_EQ(ship->Parts[7]->Angle, 3992);
  ship->BoostDir = 1024;
  ship->SetBoostActive(true);
  EXPECT_EQ(BoostState, BoostStart);
  EXPECT_EQ(ship->BoostStartAge, 7);
  EXPECT_EQ(ship->BoostDir, 1024);
  ship->SetBoostActive(false);
  EXPECT_EQ(BoostState, BoostEnd);
}

TEST_F(Boost, CruisingTrailsVapourAndFlamesExceptVapourInEpisodeFour) {
  for (int stage : {0, 3}) {
    world->Stage = stage;
    TJiki* ship = MakeShip();
    ship->SetBoostPose(true);
    const int flamesBefore = Count("TBFire");
    for (int i = 0; i < 8; ++i) ship->Move();
    TVaporControl* vapour = ship->VaporControl.Get();
    ASSERT_NE(vapour, nullptr);
    for (int trail = 0; trail < 5; ++trail)
      EXPECT_EQ(vapour->Head(trail) != nullptr, stage != 3) << stage << " trail " << trail;
    // Ages 0 and 4: three nozzle flames and the main nozzle's flame.
    EXPECT_EQ(Count("TBFire") - flamesBefore, 8) << stage;
    ship->Kill();
  }
}

TEST_F(Boost, TheSparksDrawOnlyFromTheLibraryGenerator) {
  TJiki* ship = MakeShip();
  ship->Reset();
  const uint32_t seed = world->RandomSeed;
  const uint32_t visual = RandSeed;
  Input(0, 0, false, false, true);
  for (int i = 0; i < 30; ++i) ship->Move();
  EXPECT_EQ(world->RandomSeed, seed);
  EXPECT_NE(RandSeed, visual);
  EXPECT_GT(Count("TParticle2"), 0);
}

TEST_F(Boost, TheBackgroundSpeedsUpWhileBoostingAndSlowsAfter) {
  world->SpawnPlayer();
  auto* ship = dynamic_cast<TJiki*>(world->Player.Get());
  ASSERT_NE(ship, nullptr);
  ship->SetBoostPose(true);
  for (int i = 0; i < 70; ++i) world->Step();
  EXPECT_EQ(world->ScrollSpeed, 11);
  ship->SetBoostActive(false);
  for (int i = 0; i < 70; ++i) world->Step();
  EXPECT_EQ(world->ScrollSpeed, 5);
}

}  // namespace
