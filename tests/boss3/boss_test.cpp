// The episode-3 boss: how it is built (or not), its entrance, its chooser,
// its volleys and carrier passes, its last stand, its death, and the
// time-over beams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bosses/BossCommon.h"
#include "core/Main.h"
#include "core/SettingsButtons.h"
#include "core/screens/HudGauges.h"
#include "effects/Lightning.h"
#include "tests/boss3/boss3_fixture.h"

namespace {

using boss3test::Boss3Test;
using boss3test::ScopedRecorder;

// Fight tests step the whole world, so these helpers wait on a condition rather than count steps,
// and start the boss already past its entrance.
class Boss3Fight : public Boss3Test {
 protected:
  // Steps the world until the predicate holds (at most Limit steps);
  // returns the steps taken, or -1.
  template <class F>
  int StepUntil(F&& done, int limit = 5000) {
    // The predicate is checked before each step, so a condition that already holds returns 0;
    // callers assert a result above 0, which also fails when the awaited state was there from the
    // start.
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      WorldStep();
    }
    // One last check after the final step: a condition met by exactly the last step still returns
    // Limit rather than -1.
    return done() ? limit : -1;
  }
  // A boss past its entrance, idle at (550, 240), its volley not begun.
  TStage3Boss* BossAtRest() {
    auto* b = MakeBoss(700, 240);
    // State[6] is 1 right after creation and 0 once the entrance is over, so zeroing it, with
    // State[1], leaves the boss idle with no attack chosen.
    b->State[6] = 0;
    b->State[1] = 0;
    Place(b, 550, 240);
    return b;
  }
};

TEST_F(Boss3Fight, BuiltFromDefinitionFiveWithTwoBitsListedBeforeIt) {
  // Extra effects double the parts, 13 to 26, so the build is checked both ways from an emptied
  // world.
  for (uint8_t ex : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(ex));
    ExEffects = ex;
    world->KillAll();
    world->FreeDeadObjects();
    auto* b = MakeBoss(700, 240);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name, "TBossBase");
    EXPECT_EQ(b->HP, 3000);
    EXPECT_EQ(b->MaxHP, 3000);
    EXPECT_EQ(b->Armour, 10);
    EXPECT_EQ(b->Damage, 100);
    EXPECT_EQ(b->ScoreValue, 40000);
    EXPECT_EQ(b->FlashCount, 13);
    EXPECT_EQ(b->PartCount, ex ? 26 : 13);
    EXPECT_EQ(b->State[6], 1);
    // The idle pose at once: the gun mount stands at a quarter turn.
    EXPECT_EQ(b->Parts[5]->Angle, 1024);
    // Each bit is listed after its light and both pairs come before the boss, with the gauge first
    // of all.
    std::vector<std::string> order;
    for (TOBJ* o : world->Items) order.push_back(o->Name);
    EXPECT_EQ(order, (std::vector<std::string>{"TBossGauge2", "TBitLight", "TStage3BossBit", "TBitLight",
                                               "TStage3BossBit", "TBossBase"}));
    EXPECT_EQ(b->Bit(0)->X, 700);
    EXPECT_NE(b->Bit(0), b->Bit(1));
  }
}

TEST_F(Boss3Fight, ADefinitionThatFallsShortIsReportedAndMakesNoBoss) {
  // Each case reloads the definitions before spoiling them, so one spoiled case never leaks into
  // the next; the last case grows definition 5 to 25 parts, whose glow copies make 50, one more
  // than 49.
  ExpectNothingMadeFrom(
      {
        {"twelve parts", [](TOBJList& w) { w.SpriteDefs[5].Parts.resize(12); },
         "TStage3Boss: sprite definition 5 has 12 parts, needs 13; no boss made"},
        {"five definitions", [](TOBJList& w) { w.SpriteDefs.resize(5); },
         "TStage3Boss: sprite definition 5 is missing (5 loaded); no boss made"},
        {"rows up to 31", [](TOBJList& w) { w.MotionDefs.resize(32); },
         "TStage3Boss: motion row 32 is missing (32 loaded); no boss made"},
        {"a short aiming row", [](TOBJList& w) { w.MotionDefs[31].Rows.resize(12); },
         "TStage3Boss: motion row 31 has 12 entries, needs 13; no boss made"},
        {"too many parts for the glow copies",
         [](TOBJList& w) { w.SpriteDefs[5].Parts.resize(25, w.SpriteDefs[5].Parts[1]); },
         "TStage3Boss: sprite definition 5 has 25 parts, more than the 49 part slots hold with their glow copies; "
         "no boss made"},
      },
      [&] { return MakeBoss(); });
}

TEST_F(Boss3Fight, EntranceStrikesTwiceThenGlidesInAndStartsTheVolleys) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TLightning"}, &made);
  auto* b = MakeBoss(700, 240);
  audio.clear();
  // Six steps are enough for both lightning strikes and the scaled sound that opens the entrance.
  for (int i = 0; i < 6; ++i) WorldStep();
  EXPECT_EQ(made, (std::vector<std::string>{"TLightning(600,-50,600,500)", "TLightning(640,-50,400,500)"}));
  EXPECT_EQ(audio.front(), "sound-scaled-130:51");
  // The entrance is over once a volley is chosen: State[1] turns positive, State[6] drops to 0 and
  // the boss has glided to about (550, 240).
  ASSERT_GT(StepUntil([&] { return b->State[1] > 0; }), 0);
  EXPECT_EQ(b->State[6], 0);
  EXPECT_NEAR(b->X, 550, 4);
  EXPECT_NEAR(b->Y, 240, 4);
}

TEST_F(Boss3Fight, TheChooserCyclesAndHandsOverToTheLastStandAtAThird) {
  auto* b = BossAtRest();
  b->State[1] = 1;
  // Five volleys, four carrier passes, one orbit.
  std::vector<int> next;
  for (int i = 0; i < 10; ++i) {
    // The finished attack is read from whichever of State[1..3] is set; after the call all three
    // are cleared and only the chosen one is set, so the next call sees that one as finished.
    const int finished = b->State[1] ? 1 : b->State[2] ? 2 : 3;
    b->ChooseNextAction(finished);
    next.push_back(b->State[1] ? 1 : b->State[2] ? 2 : 3);
    b->State[1] = b->State[2] = b->State[3] = 0;
    b->State[size_t(next.back())] = 1;
  }
  // Starting from a finished volley: four more volleys (five in all), four passes, one orbit, then
  // volleys again.
  EXPECT_EQ(next, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 3, 1}));
  // Hit points falling to a third mid-attack change nothing until the
  // attack ends; at 1001 the hand-over keeps the cycle, at 1000 the last
  // stand replaces what was just started, for good.
  b->State[1] = 1;
  b->State[2] = b->State[3] = 0;
  b->ActionRounds = 0;
  // 1000 is a third of the 3000 hit points; 1001 sits one above it.
  b->HP = 1001;
  b->ChooseNextAction(1);
  EXPECT_EQ(b->State[1], 1);
  EXPECT_EQ(b->State[4], 0);
  b->HP = 1000;
  // A world step alone does not start the last stand; only the chooser, called when an attack
  // ends, makes the switch.
  WorldStep();
  EXPECT_EQ(b->State[4], 0);
  b->ChooseNextAction(1);
  EXPECT_EQ(b->State[4], 1);
  EXPECT_EQ(b->State[1], 0);
  EXPECT_EQ(b->State[2], 0);
  EXPECT_EQ(b->State[3], 0);
}

TEST_F(Boss3Fight, VolleySpotsByRoundShipHeightAndOwnHeight) {
  struct Case {
    int Round, PlayerY, Y, SpotY;
  };
  // Round 0 picks by the ship's height, 240 and lower on screen giving the spot 380 and 239 giving
  // 100; later rounds pick by the boss's own height, with 240 and 241 as the edge.
  const Case cases[] = {
      {0, 240, 100, 380}, {0, 239, 400, 100},  // the first of a series: the ship's half
      {2, 400, 240, 380}, {2, 0, 241, 100},    // later ones: the other half from the boss
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Round) + " " + std::to_string(c.PlayerY) + " " + std::to_string(c.Y));
    auto* b = BossAtRest();
    Place(b, 550, c.Y);
    b->ActionRounds = c.Round;
    world->PlayerY = c.PlayerY;
    b->State[1] = 1;
    // EntranceY holds the chosen spot; the spot's x comes from four columns, so only membership is
    // checked.
    b->GunVolley();
    EXPECT_EQ(b->EntranceY, c.SpotY);
    EXPECT_TRUE(b->EntranceX == 450 || b->EntranceX == 500 || b->EntranceX == 550 || b->EntranceX == 600)
        << b->EntranceX;
    EXPECT_EQ(b->State[0], 1);
    EXPECT_EQ(b->State[1], 2);
  }
}

TEST_F(Boss3Fight, AVolleyFiresElevenFromTheGunAndElevenFromEachBit) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TBoss3Shot", "TZ01Shot3", "TFCircle"}, &made);
  MakeShip(100, 300);
  auto* b = BossAtRest();
  b->State[1] = 1;
  // Until State[1] reaches 4 the boss and bits only take their places, so nothing has fired yet.
  ASSERT_GT(StepUntil([&] { return b->State[1] == 4; }), 0);
  EXPECT_TRUE(made.empty());
  // The bits ride 120 px above and below the boss.
  EXPECT_NEAR(b->Bit(0)->Parts[0]->Sprite->Y, b->Y - 120, 2.0f);
  EXPECT_NEAR(b->Bit(1)->Parts[0]->Sprite->Y, b->Y + 120, 2.0f);
  ASSERT_GT(StepUntil([&] { return b->State[1] != 4; }), 0);
  EXPECT_EQ(Count(made, "TBoss3Shot("), 11);
  // 22 bullets are eleven from each of the two bits, next to the gun's eleven.
  EXPECT_EQ(Count(made, "TZ01Shot3("), 22);
  // The next volley starts.
  EXPECT_EQ(b->State[1], 1);
  EXPECT_EQ(b->ActionRounds, 1);
}

TEST_F(Boss3Fight, TheGunAimsAtTheShipOnlyAheadOfTheBoss) {
  auto* b = BossAtRest();
  const auto& row = world->MotionDefs[31].Rows;
  int gx = 0, gy = 0;
  // Ship positions are taken relative to the gun's centre so each case names one direction.
  b->GunCentre(gx, gy);
  struct Case {
    int PX, PY, Angle;
  };
  // Straight ahead (left) is 0; up-left 512; a ship behind the boss reads 0.
  for (const Case c : {Case{gx - 100, gy, 0}, Case{gx - 100, gy - 100, 512}, Case{gx + 100, gy, 0},
                       Case{gx - 100, gy + 100, 3584}, Case{gx, gy - 100, 0} /* 1024: behind */}) {
    world->PlayerX = c.PX;
    world->PlayerY = c.PY;
    b->AimGunAtPlayer();
    EXPECT_EQ(b->GunAngle, c.Angle) << c.PX - gx << "," << c.PY - gy;
    // The aim is written into motion row 31: entry 12 takes the angle, entry 5 the angle plus a
    // quarter turn.
    EXPECT_EQ(row[12].Angle, c.Angle);
    EXPECT_EQ(row[5].Angle, c.Angle + 1024);
  }
}

TEST_F(Boss3Fight, CarrierPassesThrowABeamAtEachBitInTurn) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TBoss3Beam"}, &made);
  MakeShip(100, 240);
  auto* b = BossAtRest();
  b->State[2] = 1;
  // BeamBitIndex reaching 2 with a fresh pass started means each bit has thrown one beam.
  ASSERT_GT(StepUntil([&] { return b->BeamBitIndex == 2 && b->State[2] == 1; }, 2000), 0);
  ASSERT_EQ(made.size(), 2u);
  // Bits were sent to the upper and lower left.
  EXPECT_LT(b->Bit(0)->Parts[0]->TargetY, 240);
  EXPECT_GT(b->Bit(1)->Parts[0]->TargetY, 240);
  EXPECT_EQ(b->BeamBitIndex, 2);
  EXPECT_EQ(b->State[2], 1);  // the next pass
}

TEST_F(Boss3Fight, TheOrbitCirclesTheBitsAboutTheBossAndTheyFireInTurn) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TOrthLaser", "TMissileFlash"}, &made);
  auto* b = BossAtRest();
  // An odd angle is set so the first step can be seen to reset it to 0.
  b->Bit(0)->Parts[0]->SetAngle(700);
  b->State[3] = 1;
  WorldStep();
  EXPECT_EQ(b->Bit(0)->Parts[0]->Angle, 0);
  ASSERT_GT(StepUntil([&] { return b->State[3] == 5; }), 0);
  // Bit 0 fires at 90, 180, ..., bit 1 at 60, 150, ... (after the first 30).
  std::vector<std::string> shots;
  float top = 1000, bottom = -1000, left = 1000, right = -1000;
  while (b->State[3] == 5) {
    const int t = b->Timer[3];
    const size_t n = made.size();
    WorldStep();
    for (size_t i = n; i < made.size(); ++i)
      if (made[i].rfind("TOrthLaser(", 0) == 0) shots.push_back(std::to_string(t));
    const float y = b->Bit(0)->Parts[0]->Sprite->Y, x = b->Bit(0)->Parts[0]->Sprite->X;
    // The extremes are taken only after timer 200, once the bits have glided onto the orbit.
    if (t > 200) {
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // Twenty shots from timer 60 to 900 in steps of 30, the two bits taking turns.
  EXPECT_EQ(shots.size(), 20u);
  EXPECT_EQ(shots.front(), "60");
  EXPECT_EQ(shots[1], "90");
  EXPECT_EQ(shots.back(), "900");
  // A tall ellipse about (550, 240): 200 up and down, 32 across (the glide
  // at a sixteenth a step cuts the corners).
  EXPECT_LT(top, 80.0f);
  EXPECT_GT(bottom, 400.0f);
  EXPECT_GT(left, 500.0f);
  EXPECT_LT(right, 600.0f);
  // After the orbit the chooser starts a volley.
  EXPECT_EQ(b->State[1], 1);
}

TEST_F(Boss3Fight, TheLastStandSpinsTheBitsAndStrikesThem) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TLightning", "TThunderSword", "TZ01Shot3", "TFCircle", "TBLight", "TParticle2",
                      "TParticle_charge"},
                     &made);
  MakeShip(100, 240);
  auto* b = BossAtRest();
  b->State[4] = 1;
  WorldStep();
  // The first step of the last stand puts both bits in spin mode 5, the mode that keeps their
  // lights dark.
  EXPECT_EQ(b->Bit(0)->State[1], 5);
  EXPECT_EQ(b->Bit(1)->State[1], 5);
  ASSERT_GT(StepUntil([&] { return b->State[4] == 6; }), 0);
  EXPECT_EQ(b->Bit(0)->State[1], 3);
  EXPECT_EQ(b->Bit(1)->State[1], 4);
  ASSERT_GT(StepUntil([&] { return b->State[4] == 7; }), 0);
  EXPECT_EQ(Count(made, "TLightning("), 2);
  EXPECT_EQ(Count(made, "TThunderSword("), 1);
  EXPECT_GT(Count(made, "TZ01Shot3("), 0);
  // And again, without the dark-light step.
  ASSERT_GT(StepUntil([&] { return b->State[4] == 2; }), 0);
  EXPECT_EQ(b->Bit(0)->State[1] == 1 || b->Bit(0)->State[1] == 3, true);
}

TEST_F(Boss3Fight, AKillingMissileOfSixteenShowsItButLeavesTheKillMultiplier) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TMultiple", "TExplarge"}, &made);
  world->BossKillMultiplier = 1;
  auto* b = BossAtRest();
  b->HP = 10;
  // The killing missile shows its multiplier on the boss, but the world's kill multiplier is still
  // 1 after the death begins.
  b->Hit(Missile(550, 240, 30, 16));
  EXPECT_EQ(b->ScoreMultiplier, 16);
  WorldStep();
  EXPECT_EQ(b->State[5], 2);
  EXPECT_TRUE(world->StageCleared);
  EXPECT_EQ(world->BossKillMultiplier, 1);
  EXPECT_EQ(made, (std::vector<std::string>{"TExplarge(" + std::to_string(b->X) + ",240,1,1)",
                                            "TMultiple(16," + std::to_string(b->X) + ",240)"}));
}

TEST_F(Boss3Fight, DeathHidesTheGunFliesOffAndTheBitsOutliveItAndDateTheClear) {
  for (uint8_t ex : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(ex));
    ExEffects = ex;
    world->KillAll();
    world->FreeDeadObjects();
    world->StageCleared = false;
    world->ClearFrame = 0;
    // Well into the attempt (the world opens a result 180 frames after a
    // clear frame of 0 as well).
    world->Frame = 5000;
    std::vector<std::string> made;
    ScopedRecorder rec({"TResult2"}, &made);
    auto* b = BossAtRest();
    TStage3BossBit* bits[2] = {b->Bit(0), b->Bit(1)};
    bits[0]->SetSpin(3);
    audio.clear();
    b->HP = 0;
    WorldStep();
    EXPECT_EQ(std::count(audio.begin(), audio.end(), "stop-all:0"), 1);
    for (int i = 0; i < b->PartCount; ++i) {
      // The hidden parts with extra effects are the glow copies of 3, 5 and 12, each 13 places on.
      const bool hidden = i == 3 || i == 5 || i == 12 || (ex && (i == 16 || i == 18 || i == 25));
      EXPECT_EQ(Spr(b, i).Visible, hidden ? 0 : 1) << i;
      EXPECT_EQ(Spr(b, i).Collidable, 0) << i;
    }
    EXPECT_EQ(bits[0]->State[1], 0);
    // The wreck's pose for 181 steps, then off to (800, 0); the bits start
    // their vanish 30 steps into the flight.
    for (int i = 0; i < 183; ++i) WorldStep();
    EXPECT_EQ(b->State[5], 4);
    EXPECT_EQ(bits[0]->State[0], 0);
    ASSERT_GT(StepUntil([&] { return bits[0]->State[0] > 0; }), 0);
    // The bits start their vanish when the flight's timer reads 31.
    EXPECT_EQ(b->Timer[5], 31);
    ASSERT_GT(StepUntil([&] { return b->Dead; }), 0);
    EXPECT_FALSE(bits[0]->Dead);
    EXPECT_FALSE(bits[1]->Dead);
    // The boss is gone but the clear is not dated: ClearFrame stays 0 until both bits have died.
    EXPECT_EQ(world->ClearFrame, 0);
    ASSERT_GT(StepUntil([&] { return bits[0]->Dead && bits[1]->Dead; }), 0);
    EXPECT_GT(world->ClearFrame, 0);
    // The world opens the result 180 steps after the clear.
    ASSERT_GT(StepUntil([&] { return !made.empty(); }, 400), 0);
    // The frame counter moves on at the end of the step, so the step that made the result is Frame
    // - 1.
    EXPECT_EQ(world->Frame - 1 - world->ClearFrame, 180);
  }
}

TEST_F(Boss3Fight, AFreshShotDuringTheDeathSkipsToTheResultOnlyOnceTheEpisodeWasCleared) {
  // The ranking for episode index 2 is saved and restored so changing its TimeLeft does not leak
  // into other tests.
  const auto saved = TimeRanking[2][0];
  for (int timeLeft : {0, 1}) {
    SCOPED_TRACE(timeLeft);
    std::vector<std::string> made;
    ScopedRecorder rec({"TResult2"}, &made);
    TimeRanking[2][0].TimeLeft = timeLeft;
    world->Stage = 2;
    world->ResultShown = false;
    ResetButtons();
    auto* b = BossAtRest();
    b->HP = 0;
    // Held from before the death: does not count until released.
    ButtonsNow[0] = 1;
    ButtonsLatched[0] = 1;
    for (int i = 0; i < 3; ++i) b->Move();
    EXPECT_TRUE(made.empty());
    ButtonsNow[0] = 0;
    b->Move();
    ButtonsNow[0] = 1;
    b->Move();
    // The skip to the result needs a ranking with time left; with 0 nothing is made.
    EXPECT_EQ(made.size(), size_t(timeLeft > 0 ? 1 : 0));
    EXPECT_EQ(b->State[5], 2);  // the death goes on behind the result
  }
  TimeRanking[2][0] = saved;
  ResetButtons();
}

TEST_F(Boss3Fight, EmptiedInTheStepTheTimeRunsOutTheBossStillDiesAndTheResultComes) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TResult2", "TBSBeamGen_St3"}, &made);
  auto* b = BossAtRest();
  b->State[1] = 1;
  WorldStep();
  b->HP = 5;
  // The shot and the clock running out land in the same step: the world takes TimeLeft from 17 to
  // 0 before the collision empties the boss.
  world->TimeLeft = 17;
  // The world lowers the clock to 0, then the collision pass empties the
  // boss: its death must still run.
  Add(new boss3test::TShotStandIn(world.get(), b->X, b->Y, 5));
  WorldStep();
  EXPECT_EQ(world->TimeLeft, 0);
  EXPECT_EQ(b->HP, 0);
  EXPECT_EQ(b->State[5], 2);
  EXPECT_TRUE(world->StageCleared);
  ASSERT_GT(StepUntil([&] { return !made.empty(); }, 1000), 0);
  EXPECT_EQ(made, std::vector<std::string>{"TResult2()"});
}

TEST_F(Boss3Fight, MadeWithNoTimeLeftItLeavesAtOnceAndLeavesTheBeamsBehind) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TLightning", "TBSBeamGen_St3"}, &made);
  world->TimeLeft = 0;
  auto* b = MakeBoss(600, 200);
  WorldStep();
  // A boss made after time ran out turns into an effect object with no collidable part, so it can
  // no longer be hit.
  EXPECT_EQ(b->Group, GroupEffect);
  EXPECT_EQ(b->State[7], 1);
  EXPECT_EQ(b->Timer[6], 0);  // the entrance never ran
  for (int i = 0; i < b->PartCount; ++i) EXPECT_EQ(Spr(b, i).Collidable, 0);
  TStage3BossBit* bits[2] = {b->Bit(0), b->Bit(1)};
  ASSERT_GT(StepUntil([&] { return b->Dead; }, 400), 0);
  EXPECT_GT(b->X, 700);
  // The boss leaves one beam generator behind as it flies off to the right.
  EXPECT_EQ(made, std::vector<std::string>{"TBSBeamGen_St3()"});
  // Its bits stay, steered 120 px above and below where it went.
  EXPECT_FALSE(bits[0]->Dead);
  EXPECT_FALSE(bits[1]->Dead);
  EXPECT_EQ(bits[0]->Parts[0]->TargetY, b->Y - 120);
  EXPECT_EQ(bits[1]->Parts[0]->TargetY, b->Y + 120);
}

TEST_F(Boss3Fight, TheTimeOutStopsARunningAttackAtOnce) {
  auto* b = BossAtRest();
  b->State[1] = 1;
  for (int i = 0; i < 5; ++i) WorldStep();
  const int state = b->State[1], timer = b->Timer[1];
  world->TimeLeft = 0;
  WorldStep();
  EXPECT_EQ(b->State[1], state);
  EXPECT_EQ(b->Timer[1], timer);
  EXPECT_EQ(b->State[7], 1);
}

TEST_F(Boss3Fight, TimeOverBeamsComeAtTheirAgesAndEmptyTheShipAtThirty) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TBSBeam_St3"}, &made);
  auto* ship = MakeShip(320, 240);
  auto* gen = Add(new TBSBeamGen_St3(world.get()));
  EXPECT_EQ(gen->Group, GroupOverlay);
  std::vector<std::string> byAge;
  for (int age = 1; age <= 60; ++age) {
    const size_t n = made.size();
    gen->Move();
    for (size_t i = n; i < made.size(); ++i) byAge.push_back(std::to_string(age) + ":" + made[i]);
    // The ship keeps all 7000 hit points for 29 ages and is emptied at age 30.
    EXPECT_EQ(ship->HP, age < 30 ? 7000 : 0) << age;
  }
  EXPECT_EQ(byAge, (std::vector<std::string>{"1:TBSBeam_St3(100,-100,-700)", "10:TBSBeam_St3(250,-100,-800)",
                                             "20:TBSBeam_St3(550,-100,-600)", "30:TBSBeam_St3(700,-100,-700)",
                                             "40:TBSBeam_St3(800,-100,-800)"}));
  // Five beams at ages 1, 10, 20, 30 and 40; the generator is dead by age 60.
  EXPECT_TRUE(gen->Dead);
}

TEST_F(Boss3Fight, TheBeamsLeaveAShipAlreadyDestroyedOrGoneAlone) {
  // Destroyed: dead in the list.
  auto* ship = MakeShip(320, 240);
  // A destroyed ship is still in the list, but the beams leave its hit points at -40.
  ship->HP = -40;
  ship->Kill();
  auto* gen = Add(new TBSBeamGen_St3(world.get()));
  for (int i = 0; i < 30; ++i) gen->Move();
  EXPECT_EQ(ship->HP, -40);
  // Gone: freed by the world, the handle reads nothing.
  world->FreeDeadObjects();
  EXPECT_EQ(world->Player.Get(), nullptr);
  auto* gen2 = Add(new TBSBeamGen_St3(world.get()));
  // With the ship freed and its handle empty, the generator still runs to its end.
  for (int i = 0; i < 61; ++i) gen2->Move();
  EXPECT_TRUE(gen2->Dead);
}

TEST_F(Boss3Fight, ATimeOverBeamHangsFromAboveAndGrowsForFiftyNineSteps) {
  audio.clear();
  auto* beam = Add(new TBSBeam_St3(world.get(), 100, -100, -700));
  EXPECT_EQ(beam->Angle, 3396);
  EXPECT_EQ(beam->Group, GroupOverlay);
  EXPECT_EQ(audio, std::vector<std::string>{"sound:21,10"});
  EXPECT_EQ(Spr(beam).Angle, 3396);
  EXPECT_FLOAT_EQ(Spr(beam).X, 100.0f);
  EXPECT_FLOAT_EQ(Spr(beam).Y, -100.0f);
  EXPECT_EQ(Spr(beam).Collidable, 0);
  for (int i = 0; i < 100; ++i) WorldStep();
  // The beam grows by 1.2 a step for 59 steps and then holds, so 100 steps give 1.2 to the 59th,
  // compared with a relative tolerance.
  EXPECT_NEAR(Spr(beam).ScaleX, std::pow(1.2, 59), std::pow(1.2, 59) * 1e-4);
  EXPECT_FLOAT_EQ(Spr(beam).ScaleY, 1.0f);
  EXPECT_FALSE(beam->Dead);
  // The anchor stays put while the far end reaches down the screen.
  EXPECT_FLOAT_EQ(Spr(beam).X, 100.0f);
  EXPECT_FLOAT_EQ(Spr(beam).Y, -100.0f);
}

}  // namespace
