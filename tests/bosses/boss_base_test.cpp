// The boss base: the eased move, the hit rules with flash and shake, the
// defeat, the last stand and the skip to the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bosses/BossCommon.h"
#include "core/SettingsButtons.h"
#include "core/screens/HudGauges.h"
#include "tests/bosses/boss_fixture.h"

namespace {

using bosstest::BossTest;

struct EaseCase {
  // Distance is the target x and Step the progress added per call out of 2048. Covered is the
  // distance actually travelled after rounding.
  int Distance, Step, Covered;
};

class BossBaseEase : public BossTest, public ::testing::WithParamInterface<EaseCase> {};

TEST_P(BossBaseEase, CoversTheRoundedDistanceAndComesToRest) {
  const EaseCase c = GetParam();
  auto* b = MakePlain(0, 240);
  const float x0 = RX(b);
  // Setting State[0] to 1 starts a move. The loop ends when it returns to 0.
  b->State[0] = 1;
  int calls = 0;
  float biggest = 0;
  while (b->State[0] != 0 && calls < 1000) {
    const float before = RX(b);
    b->EaseTo(c.Distance, 240, c.Step);
    biggest = std::max(biggest, RX(b) - before);
    ++calls;
  }
  EXPECT_NEAR(RX(b) - x0, float(c.Covered), 0.01f);
  // One measuring call plus ceil(2048 / Step), e.g. 640 at 32: 1 + 64 = 65 calls.
  EXPECT_EQ(calls, 1 + (2048 + c.Step - 1) / c.Step);
  // The peak step of a sine ease, e.g. 640 × 1.5708 / 64 ≈ 15.7 px, with 1 px of slack.
  EXPECT_LE(biggest, float(c.Distance) * 3.1416f / 2 / (2048.0f / c.Step) + 1);
}

INSTANTIATE_TEST_SUITE_P(Moves, BossBaseEase, ::testing::Values(EaseCase{640, 32, 638}, EaseCase{300, 16, 304}));

TEST_F(BossTest, EaseToWhileIdleOnlyAdvancesTheProgress) {
  auto* b = MakePlain();
  const float x0 = RX(b), y0 = RY(b);
  for (int i = 0; i < 10000; ++i) b->EaseTo(0, 0, 32);
  EXPECT_EQ(RX(b), x0);
  EXPECT_EQ(RY(b), y0);
  // While idle each call adds 32 to the progress without moving: 10000 × 32 = 320000.
  EXPECT_EQ(b->Timer[0], 320000);
  // A new move measures from progress 0.
  b->State[0] = 1;
  b->EaseTo(400, 240, 32);
  // The measuring call resets the progress and then adds one step, giving 32.
  EXPECT_EQ(b->State[0], 2);
  EXPECT_EQ(b->Timer[0], 32);
}

TEST_F(BossTest, ThreeHitsPushOneEachAndTheShakeReturnsTwoStepsAfterTheLast) {
  auto* b = MakePlain();
  const float x0 = RX(b);
  for (int i = 0; i < 3; ++i) {
    b->Move();
    // Each hit pushes 1 px and turns colour component 1 to 0. 3 × 5 = 15 gives HP 985.
    b->Hit(Shot(5));
    EXPECT_EQ(Spr(b).GetColorComponent(1), 0);
  }
  EXPECT_NEAR(RX(b) - x0, 3.0f, 1e-4f);
  EXPECT_EQ(b->HP, 985);
  b->Move();
  EXPECT_NEAR(RX(b) - x0, 3.0f, 1e-4f);
  b->Move();
  // Two steps after the last hit the shake ends, restoring the position and the colour.
  EXPECT_NEAR(RX(b) - x0, 0.0f, 1e-4f);
  EXPECT_EQ(Spr(b).GetColorComponent(1), 255);
  EXPECT_EQ(b->ShakeCount, 0);
}

TEST_F(BossTest, TheGaugeShowsAtAHitHides121StepsAfterItAndDiesWithTheBoss) {
  auto* b = MakePlain();
  TBossGauge2* g = b->GetGauge();
  ASSERT_NE(g, nullptr);
  auto shown = [g] {
    bool any = false;
    for (const TJoint* j : g->Parts) any = any || (j && j->Sprite->Visible);
    return any;
  };
  EXPECT_FALSE(shown()) << "hidden until the first damaging hit";
  b->Move();
  b->Hit(Shot(5));
  EXPECT_TRUE(shown());
  for (int i = 1; i <= 120; ++i) {
    b->Move();
    ASSERT_TRUE(shown()) << "step " << i;
  }
  // The 121st step after the hit hides the gauge.
  b->Move();
  EXPECT_FALSE(shown()) << "121 steps after the hit";
  b->Hit(Shot(5));
  EXPECT_TRUE(shown()) << "back at the next hit";
  b->Kill();
  EXPECT_TRUE(g->Dead);
}

TEST_F(BossTest, MissileDamageTakesTheArmourAndTheKillingHitPassesItsMultiplier) {
  for (int armour : {10, 20}) {
    auto* b = MakePlain();
    b->Armour = armour;
    b->Hit(Missile(0, 0, 30));
    // Damage less armour, e.g. 30 − 10 = 20 gives 980.
    EXPECT_EQ(b->HP, 1000 - (30 - armour));
  }
  // Weaker than the armour: no floor, the boss gains.
  auto* weak = MakePlain();
  weak->Armour = 40;
  weak->Hit(Missile(0, 0, 30));
  // 30 − 40 = −10, so the hit raises HP to 1010.
  EXPECT_EQ(weak->HP, 1010);

  auto* shotKill = MakePlain();
  shotKill->HP = 3;
  shotKill->Hit(Attacker(GroupPlayerShot, 0, 0, 5, {}, 7));
  EXPECT_EQ(shotKill->ScoreMultiplier, 7);
  auto* missileKill = MakePlain();
  missileKill->HP = 5;
  missileKill->Hit(Missile(0, 0, 30, 16));
  EXPECT_EQ(missileKill->ScoreMultiplier, 16);
  auto* survivor = MakePlain();
  survivor->Hit(Missile(0, 0, 30, 16));
  // A missile that does not kill leaves the multiplier at 1.
  EXPECT_EQ(survivor->ScoreMultiplier, 1);
}

TEST_F(BossTest, DefeatedPaysTheScoreDiesWithItsGaugeAndExplodesWhereTheScoreShows) {
  std::vector<std::string> made;
  fxtest::ScopedStandIns standIns({"TExplarge"}, &made);
  auto* b = MakePlain(700, 500);
  TBossGauge2* g = b->GetGauge();
  ASSERT_NE(g, nullptr);
  b->ScoreValue = 40000;
  b->ScoreMultiplier = 4;
  world->Score = 0;
  world->HitCount = 0;
  static_cast<TOBJ*>(b)->Defeated();
  // ScoreValue × ScoreMultiplier = 160000.
  EXPECT_EQ(world->Score, 4 * 40000);
  EXPECT_EQ(world->HitCount, 1);
  EXPECT_TRUE(b->Dead);
  EXPECT_TRUE(g->Dead);
  // The score moves the boss's point onto the screen; the blast (layer 0,
  // with debris) comes after it, at that point.
  EXPECT_EQ(b->X, 576);
  EXPECT_EQ(b->Y, 448);
  EXPECT_EQ(made, std::vector<std::string>{"TExplarge(576,448,0,1)"});
}

TEST_F(BossTest, BladeOncePerSerialAndGrazeOncePerFortySteps) {
  auto* b = MakePlain();
  b->Hit(Blade(0, 0, 90, 1));
  // A second blade with the same serial does nothing. Serial 2 hits again, for 820.
  b->Hit(Blade(0, 0, 90, 1));
  EXPECT_EQ(b->HP, 910);
  b->Hit(Blade(0, 0, 90, 2));
  EXPECT_EQ(b->HP, 820);

  const int32_t score = world->Score;
  int paid = 0;
  for (int i = 0; i < 100; ++i) {
    b->Move();
    int32_t before = world->Score;
    b->Hit(ShipParts({0}));
    if (world->Score != before) ++paid;
  }
  // Over 100 steps of graze, the score is paid three times.
  EXPECT_EQ(paid, 3);
  EXPECT_GT(world->Score, score);
}

TEST_F(BossTest, LastStandIsAThirdInFloatingPoint) {
  auto* b = MakePlain();
  b->HP = 333;
  // A third of 1000 is 333.33, so 333 lies inside and 334 outside.
  EXPECT_TRUE(b->InLastStand());
  b->HP = 334;
  EXPECT_FALSE(b->InLastStand());
}

TEST_F(BossTest, DriftBuildsUpWithTheBoostAndFadesAfter) {
  auto* b = MakePlain();
  world->ScrollSpeed = 11;
  for (int i = 0; i < 15; ++i) b->Move();
  EXPECT_NEAR(b->DriftSpeed, 6.0f, 1e-4f);
  for (int i = 0; i < 5; ++i) b->Move();
  EXPECT_NEAR(b->DriftSpeed, 6.0f, 1e-4f);
  world->ScrollSpeed = 5;
  b->Move();
  // After the boost the drift falls by 0.4 in one step.
  EXPECT_NEAR(b->DriftSpeed, 5.6f, 1e-4f);
}

class SkipToResult : public BossTest {
 protected:
  // The ranking entry and the button globals are shared across tests. They are saved or cleared
  // here and restored in TearDown.
  void SetUp() override {
    BossTest::SetUp();
    saved_ = TimeRanking[0][0].TimeLeft;
    ButtonsNow[0] = 0;
    ButtonsLatched[0] = 0;
  }
  void TearDown() override {
    TimeRanking[0][0].TimeLeft = saved_;
    ButtonsNow[0] = 0;
    ButtonsLatched[0] = 0;
    BossTest::TearDown();
  }
  int32_t saved_ = 0;
};

TEST_F(SkipToResult, OnlyAFreshPressWithAClearOnRecordOpensTheResult) {
  fxtest::ScopedStandIns stand({"TResult2"}, nullptr);
  TimeRanking[0][0].TimeLeft = 5000;
  // A press held from before: the latch is set; nothing until released.
  ButtonsNow[0] = 1;
  ButtonsLatched[0] = 1;
  EXPECT_FALSE(BossSkipToResult(*world, 0));
  ButtonsNow[0] = 0;
  EXPECT_FALSE(BossSkipToResult(*world, 0));
  EXPECT_EQ(ButtonsLatched[0], 0);
  ButtonsNow[0] = 1;
  // After a release, a fresh press opens one TResult2 and sets the latch again.
  EXPECT_TRUE(BossSkipToResult(*world, 0));
  EXPECT_EQ(ButtonsLatched[0], 1);
  EXPECT_EQ(CountLive("TResult2"), 1);

  // A result already shown.
  ButtonsLatched[0] = 0;
  world->ResultShown = true;
  EXPECT_FALSE(BossSkipToResult(*world, 0));
  world->ResultShown = false;
  // No clear on record.
  TimeRanking[0][0].TimeLeft = 0;
  EXPECT_FALSE(BossSkipToResult(*world, 0));
  // Neither refusal made a second TResult2.
  EXPECT_EQ(CountLive("TResult2"), 1);
}

}  // namespace
