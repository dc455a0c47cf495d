// Episode 4 from the title, in the program's own world on the synthetic
// program folder, as a player goes through it: the weapon select with
// episode 4, the short opening that hands over to the countdown at once,
// the waves after it (red guards, large ships and the other enemies of the
// later episodes), the mid-boss that warps in, more waves, the jump ahead
// to the core, which holds the stage still from 47915 and fires rings of
// curving lasers. Then either
//   - the gun ship destroys the core: it swells, lets the stage scroll again
//     and releases the blast wall; the ship boosts away from it until the
//     stage passes 63600, the ending scene takes over, the white flash at
//     67500 fixes the clear frame and the result comes 180 steps later; or
//   - the blade ship leaves the core alone: at 10000 ms of limit time left it
//     gives up (no explosion, no score), the blast is released all the same,
//     and when the limit time runs out with the wall right of x 600 the ship
//     is destroyed: "time over".
// Each run's replay is saved through "save replay ?" and played back in a
// fresh process with another library seed, the same score and world at
// every step; the keys of each run are kept on a tape beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bosses/Stage4Boss1.h"
#include "bosses/Stage4Boss2.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/screens/Overlays.h"
#include "core/screens/Result.h"
#include "core/screens/ScreenWidgets.h"
#include "support/EpisodeFlow.h"

namespace {

constexpr int kEpisode4 = 3;
constexpr int kGunShip = 0, kBladeShip = 1;

class Ep4Flow : public vltest::EpisodeFlowTest {
 protected:
  // What the episode's own objects did, step by step.
  struct Core {
    int32_t maxHP = 0;
    // The first distance at or past the hold, and whether the stage stood
    // still from then until the core's end.
    int32_t firstHoldDistance = -1, holdTimeLeft = 0;
    bool heldStill = true;
    // The steps of the laser rings and how many lasers each made.
    std::vector<int> ringSteps;
    std::vector<int> ringSizes;
    // Its end: the step, the hit points, the limit time, the score before
    // and after that step.
    int endStep = -1;
    int32_t endHP = 0, endTimeLeft = 0, scoreBefore = 0, scoreAfter = 0;
  };
  Core core;
  int32_t coreId = -1;
  int midBossGeneStep = -1, midBossStep = -1;
  // The step each class (by the name its objects carry) was first in the
  // world; 0 for one that never was.
  std::map<std::string, int> firstSeen;
  int blastStep = -1;
  int32_t blastX = 0;
  bool blastAlarm = false;
  int32_t coreXAtBlast = 9999;
  int endingStep = -1;
  int32_t endingDistance = 0;
  int32_t clearFrame = -1, clearDistance = 0;
  int32_t resultFrame = -1;
  int32_t frameBefore = 0, scoreBefore = 0;
  // The step the limit time reached 0, the blast's x then, and the step the
  // ship's hit points were 0.
  int timeZeroStep = -1, shipDownStep = -1;
  int32_t blastXAtZero = 0;
  // While the core fights (from the hold to its end): the steps, those the
  // ship boosted in, the least and the greatest x the core stood at, and
  // the farthest the stage got.
  int fightSteps = 0, fightBoostSteps = 0;
  int32_t fightLeastX = 9999, fightMostX = -9999, fightMostDistance = 0;

  TStage4Boss1* TheCore() const {
    TStage4Boss1* c = Find<TStage4Boss1>();
    return c && c->Id == coreId ? c : nullptr;
  }
  TStage4Boss1Exp* TheBlast() const { return Find<TStage4Boss1Exp>(); }

  void OnStep() override {
    for (int i = 0; i < world->Count(); ++i) firstSeen.emplace(world->GetObject(i)->Name, stepNo);
    if (Saw("made TStage4Boss2Gene")) midBossGeneStep = stepNo;
    if (Saw("made TStage4Boss2")) midBossStep = stepNo;
    if (coreId < 0)
      if (TStage4Boss1* c = Find<TStage4Boss1>()) {
        coreId = c->Id;
        core.maxHP = c->MaxHP;
      }
    if (TStage4Boss1* c = TheCore()) {
      if (c->State[5] == 0) {
        if (world->ScrollDistance >= TStage4Boss1::HoldDistance) {
          if (core.firstHoldDistance < 0) {
            core.firstHoldDistance = world->ScrollDistance;
            core.holdTimeLeft = world->TimeLeft;
          }
          else if (world->ScrollDistance != core.firstHoldDistance || world->ScrollSpeed != 0) core.heldStill = false;
          fightSteps += 1;
          fightBoostSteps += BoostState == BoostStart || BoostState == BoostActive;
          fightLeastX = std::min(fightLeastX, c->X);
          fightMostX = std::max(fightMostX, c->X);
          fightMostDistance = std::max(fightMostDistance, world->ScrollDistance);
        }
        int fresh = 0;
        for (TOBJ* l : FindAll("TCurvedLaser")) fresh += l->Age == 0;
        if (fresh > 0) {
          core.ringSteps.push_back(stepNo);
          core.ringSizes.push_back(fresh);
        }
      } else if (core.endStep < 0) {
        core.endStep = stepNo;
        core.endHP = c->HP;
        core.endTimeLeft = world->TimeLeft;
        core.scoreBefore = scoreBefore;
        core.scoreAfter = world->Score;
      }
    }
    if (Saw("made TStage4Boss1Exp")) {
      blastStep = stepNo;
      if (TStage4Boss1* c = TheCore()) coreXAtBlast = c->X;
    }
    if (TStage4Boss1Exp* b = TheBlast()) {
      blastX = b->X;
      blastAlarm = blastAlarm || b->Alarm.Get() != nullptr;
    }
    if (Saw("made TStage4EndingDemo")) {
      endingStep = stepNo;
      endingDistance = world->ScrollDistance;
    }
    if (endingStep >= 0 && clearFrame < 0 && world->ClearFrame == world->Frame - 1) {
      clearFrame = world->ClearFrame;
      clearDistance = world->ScrollDistance;
    }
    if (Saw("made TResult2")) resultFrame = frameBefore;
    if (timeZeroStep < 0 && world->TimeLeft == 0 && world->Phase == PhasePlaying) {
      timeZeroStep = stepNo;
      blastXAtZero = blastX;
    }
    if (shipDownStep < 0)
      if (const TOBJ* ship = world->Player.Get(); ship && ship->HP <= 0) shipDownStep = stepNo;
    frameBefore = world->Frame;
    scoreBefore = world->Score;
  }

  // The blade ship's pilot: it flies at the enemy on screen nearest to it,
  // to just left of it at its height, swings (a fresh press every fourth
  // step) once it is within reach, and launches a missile salvo whenever two
  // or more enemies are on screen. It reads the world only.
  uint32_t BladeMask() {
    const TOBJ* ship = world->Player.Get();
    const TOBJ* target = nullptr;
    double nearest = 1e18;
    int onScreen = 0;
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead || o->Group != GroupEnemy || o->X < 0 || o->X > 640 || o->Y < 0 || o->Y > 480) continue;
      onScreen += 1;
      if (!ship) continue;
      const double d = double(o->X - ship->X) * (o->X - ship->X) + double(o->Y - ship->Y) * (o->Y - ship->Y);
      if (d < nearest) {
        nearest = d;
        target = o;
      }
    }
    salvoKey_ = !salvoKey_ && onScreen >= 2 && !world->MissileSalvoActive && world->MissileStock > 0;
    swingClock_ += 1;
    if (!ship || !target) return SteerMask(160, 240, false, salvoKey_);
    const bool inReach = nearest < 120.0 * 120.0;
    return SteerMask(std::clamp(target->X - 60, 24, 600), std::clamp(target->Y, 24, 456),
                     inReach && swingClock_ % 4 == 0, salvoKey_);
  }
  bool salvoKey_ = false;
  int swingClock_ = 0;

  // The waves and the mid-boss (the gun ship with the wave pilot, the blade
  // ship with its own), until the core is there and the stage has reached
  // its hold; false (with what it waited for) when it does not come. When
  // the core is to be left alone, the ship stops attacking once it is made
  // (missiles would lock onto it) and waits low at the left.
  bool ReachTheCore(bool leaveTheCoreAlone) {
    for (int i = 0; i < 7000 && (!TheCore() || world->ScrollDistance < TStage4Boss1::HoldDistance); ++i) {
      if (world->Phase != PhasePlaying) break;
      if (leaveTheCoreAlone && TheCore()) Fly(SteerMask(80, 420, false));
      else Fly(world->WeaponType == kBladeShip ? BladeMask() : ChaseMask());
    }
    if (!TheCore() || world->ScrollDistance < TStage4Boss1::HoldDistance) {
      ADD_FAILURE() << "waiting for the core to hold the stage at " << TStage4Boss1::HoldDistance << ": distance "
                    << world->ScrollDistance << ", core " << (TheCore() ? "there" : "not made") << ", phase "
                    << world->Phase << ", time left " << world->TimeLeft << ", mothership " << world->MotherShipHP
                    << "; " << RecentLines(8);
      return false;
    }
    return true;
  }

  // The checkpoints every run shares, up to the core's hold.
  void ExpectTheWayToTheCore() {
    // The opening hands over at its first step; the guards come after the
    // countdown, the mid-boss after them, the core last.
    ExpectInOrder({"scene 3", "made TStage4StartingDemo", "request " + std::to_string(RequestReady), "phase 1",
                   "made TStage4Guard", "made TStage4Boss2Gene", "made TWarp2D", "made TStage4Boss2",
                   "made TStage4Boss1", "made TCurvedLaser"});
    // Nothing flies in during the countdown (the script runs in the
    // opening's hand-over step, at 520), the first wave is not in the first
    // steps of play (which begins at 1565), and every enemy of the later
    // episodes comes: some before the mid-boss, the others after it.
    const int playStep = StepOf("phase 1", readyStep);
    ASSERT_GT(playStep, readyStep);
    for (const char* cls : {"TZ02_1Gene", "TZako2_01", "TStage4Guard", "TZ02_6Gene", "TZako2_06", "TZako3_01",
                            "TZ02_5Gene", "TZako2_05", "TZako2_02"}) {
      EXPECT_GT(firstSeen[cls], playStep + 30) << cls;
      EXPECT_LT(firstSeen[cls], midBossGeneStep) << cls;
    }
    for (const char* cls : {"TZako2_03", "TZako2_04"}) EXPECT_GT(firstSeen[cls], midBossStep) << cls;
    // The mid-boss at its warp generator's age 130 (the script makes the
    // generator before the step's moves, so it is 1 in that step already).
    EXPECT_EQ(midBossStep - midBossGeneStep, 129);
    // The stage stands at exactly 47915 from the core's first ring; at the
    // normal speed (neither pilot boosts before the core) that is play step
    // 5971: the script jumps in step 5689 (its clock, the distance before
    // the step's scroll, is then 1560 + 5 x 5688 = 30000), the step ends at
    // 46505, and 282 steps more; 180000 - 17 x 5971 ms of limit time left.
    EXPECT_EQ(core.firstHoldDistance, TStage4Boss1::HoldDistance);
    EXPECT_EQ(core.holdTimeLeft, 180000 - 17 * 5971);
    ASSERT_FALSE(core.ringSteps.empty()) << "no laser ring";
    EXPECT_EQ(core.ringSizes.front(), 32) << "two rings of sixteen";
  }

  // The core swells for 120 steps with the stage still, then with the
  // stage scrolling until the camera carries it left of x 200, and
  // releases the blast 21 steps later.
  void ExpectTheSwellBeforeTheBlast() {
    EXPECT_GT(blastStep - core.endStep, 120 + 21);
    EXPECT_LT(coreXAtBlast, 200);
  }

  // The rings came every 120 steps while the core fought, 32 lasers each.
  void ExpectRingsEvery120Steps(size_t atLeast) {
    EXPECT_GE(core.ringSteps.size(), atLeast);
    for (size_t i = 1; i < core.ringSteps.size(); ++i) EXPECT_EQ(core.ringSteps[i] - core.ringSteps[i - 1], 120) << i;
    for (int n : core.ringSizes) EXPECT_EQ(n, 32);
    EXPECT_TRUE(core.heldStill) << "the stage moved while the core fought";
  }
};

TEST_F(Ep4Flow, TheGunShipDestroysTheCoreOutrunsTheBlastAndTheResultComes180StepsAfterTheClearFrame) {
  SetShieldsHoldForTesting(true);
  ASSERT_TRUE(FromTitleIntoEpisode(kEpisode4, kGunShip));
  ASSERT_TRUE(ReachTheCore(false));

  // The core: the ship stays 220 px left of it at its height and shoots.
  TStage4Boss1* c = TheCore();
  for (int i = 0; i < 3000 && c && c->State[5] == 0; ++i) {
    Fly(SteerMask(std::max(40, c->X - 220), std::clamp(c->Y, 32, 448), true));
    c = TheCore();
  }
  ASSERT_GE(core.endStep, 0) << "the core still has " << (c ? c->HP : 0) << " HP with " << world->TimeLeft
                             << " ms left";
  ExpectTheWayToTheCore();
  ExpectRingsEvery120Steps(2);
  EXPECT_LE(core.endHP, 0) << "destroyed, not given up";
  EXPECT_GT(core.endTimeLeft, TStage4Boss1::GiveUpTime);
  // Its score (100000 times a shot's multiplier 1) and its commander bonus
  // in the step it broke.
  EXPECT_GE(core.scoreAfter - core.scoreBefore, 105000);

  // The swelling core lets the stage scroll again and releases the blast;
  // the ship boosts ahead of it (a press of the boost key) and flies on.
  for (int i = 0; i < 1500 && blastStep < 0; ++i) Fly(SteerMask(480, 240, false));
  ASSERT_GE(blastStep, 0) << "no blast after the core's end; distance " << world->ScrollDistance;
  EXPECT_EQ(world->ScrollSpeed, 5);
  ExpectTheSwellBeforeTheBlast();
  Fly(Key('C'));
  for (int i = 0; i < 4000 && endingStep < 0 && world->Phase == PhasePlaying; ++i)
    Fly(SteerMask(520, 240, false));
  ASSERT_GE(endingStep, 0) << "no ending scene: distance " << world->ScrollDistance << ", time left "
                           << world->TimeLeft << ", phase " << world->Phase;
  EXPECT_GT(endingDistance, TStage4Boss1Exp::EndDistance);
  EXPECT_LE(endingDistance, TStage4Boss1Exp::EndDistance + 11) << "the first step past 63600";
  EXPECT_TRUE(world->StageCleared);
  EXPECT_GT(world->TimeLeft, 0);

  // The ending scene carries the stage on to the flash at 67500; the result
  // comes exactly 180 steps after the clear frame it fixed.
  for (int i = 0; i < 3000 && resultFrame < 0; ++i) Fly(0);
  ASSERT_GE(resultFrame, 0) << "no result: distance " << world->ScrollDistance << ", clear frame "
                            << world->ClearFrame;
  EXPECT_GE(clearDistance, 67500);
  EXPECT_LT(clearDistance, 67500 + 20);
  EXPECT_EQ(resultFrame - clearFrame, 180);
  ExpectInOrder({"made TStage4Boss1", "made TCurvedLaser", "made TStage4Boss1Exp", "made TStage4EndingDemo",
                 "made TResult2", "phase 5"});
  EXPECT_TRUE(blastAlarm) << "the blast's danger banner";
  EXPECT_GT(world->MotherShipHP, 0);

  const std::string saved = SaveReplayAfterResult();
  ASSERT_FALSE(saved.empty());
  KeepTape("gun_ship_destroys_the_core");
  PlayBackInFreshProcess(saved);
  ExpectNothingMissing();
}

TEST_F(Ep4Flow, TheBladeShipLeavesTheCoreAloneItGivesUpAt10000MsAndTheBlastDestroysTheShipAtTimeZero) {
  SetShieldsHoldForTesting(true);
  ASSERT_TRUE(FromTitleIntoEpisode(kEpisode4, kBladeShip));
  ASSERT_TRUE(ReachTheCore(true));

  // The ship waits low at the left, away from the core, without a swing.
  TStage4Boss1* c = TheCore();
  for (int i = 0; i < 12000 && c && c->State[5] == 0; ++i) {
    Fly(SteerMask(80, 420, false));
    c = TheCore();
  }
  ASSERT_GE(core.endStep, 0) << "the core did not give up; time left " << world->TimeLeft;
  ExpectTheWayToTheCore();
  // From the halt (78493 ms left) to the give-up at 10000 ms: 4029 steps,
  // rings at 0, 120, ..., 3960.
  ExpectRingsEvery120Steps(34);
  EXPECT_EQ(core.endHP, core.maxHP) << "the core was left alone";
  EXPECT_LE(core.endTimeLeft, TStage4Boss1::GiveUpTime);
  EXPECT_GT(core.endTimeLeft, TStage4Boss1::GiveUpTime - 17) << "the first step at 10000 ms or less";
  EXPECT_LT(core.scoreAfter - core.scoreBefore, 100000) << "a core that gives up pays nothing";

  // The blast follows all the same; the ship flies right, ahead of it, and
  // is destroyed when the time runs out with the wall right of x 600.
  for (int i = 0; i < 1500 && shipDownStep < 0 && world->Phase == PhasePlaying; ++i) Fly(SteerMask(560, 240, false));
  ASSERT_GE(blastStep, 0) << "no blast after the core gave up";
  ExpectTheSwellBeforeTheBlast();
  ASSERT_GE(timeZeroStep, 0) << "the limit time did not run out; " << world->TimeLeft << " ms left";
  EXPECT_EQ(shipDownStep, timeZeroStep) << "the ship's hit points go in the step the time runs out";
  EXPECT_GT(blastXAtZero, 600);
  EXPECT_FALSE(world->StageCleared);
  EXPECT_LT(world->ScrollDistance, TStage4Boss1Exp::EndDistance);
  for (int i = 0; i < 300 && !Find<TGameOver>(); ++i) Fly(0);
  ASSERT_NE(Find<TGameOver>(), nullptr) << "no game over after the ship went";
  EXPECT_EQ(Find<TGameOver>()->Kind, 2) << "time over";
  ExpectInOrder({"made TStage4Boss1", "made TCurvedLaser", "made TStage4Boss1Exp", "made TGameOver", "phase 3"});
  EXPECT_TRUE(blastAlarm) << "the blast's danger banner";

  const std::string saved = SaveReplayAfterResult();
  ASSERT_FALSE(saved.empty());
  KeepTape("blade_ship_leaves_the_core");
  PlayBackInFreshProcess(saved);
  ExpectNothingMissing();
}

// The boost is no way round the core: a player who boosts from the first
// step of play reaches it with the most limit time left, and a boost kept on
// still raises the scroll speed by 1 every tenth step before the core sets
// it back to 0, so the stage creeps on by 1 in 10 steps for as long as the
// core holds it. The core must wait in view all the same, right of x 200
// where the ship can reach it, until its own end (here the give-up at
// 10000 ms), and only then swing out and release the blast.
//
// At the top speed most waves slip past the ship into the mothership, and
// every ram or heavy hit ends a boost: the rules that keep the mothership
// whole and let nothing hit the ship, as a player sets them, let the boost
// run unbroken all the way to the core's end.
class Ep4FlowBoostHeld : public Ep4Flow {
 protected:
  void BeforeStart() override { WriteRules(true, false); }
};

TEST_F(Ep4FlowBoostHeld, FromTheFirstStepOfPlayToTheGiveUpTheCoreWaitsInViewUntilItsEndThenTheBlastComes) {
  SetShieldsHoldForTesting(true);
  ASSERT_TRUE(FromTitleIntoEpisode(kEpisode4, kGunShip));
  ASSERT_EQ(InfiniteMotherShip, 1);
  ASSERT_EQ(CollisionOn, 0);
  // The boost type is "alternate": the pilot presses whenever the ship is
  // not boosting, never while it is.
  for (int i = 0; i < 9000 && (!TheCore() || world->ScrollDistance < TStage4Boss1::HoldDistance); ++i) {
    if (world->Phase != PhasePlaying) break;
    Fly(BoostKeptOn(TheCore() ? SteerMask(80, 420, false) : ChaseMask()));
  }
  ASSERT_TRUE(TheCore() && world->ScrollDistance >= TStage4Boss1::HoldDistance)
      << "the core never held the stage: distance " << world->ScrollDistance << ", time left " << world->TimeLeft
      << ", phase " << world->Phase << "; " << RecentLines(8);
  // Boosting all the way, the stage halts with far more time left than at
  // the normal speed (78493 ms).
  EXPECT_GT(core.holdTimeLeft, 100000);
  std::printf("the stage halted at %d with %d ms left\n", int(core.firstHoldDistance), int(core.holdTimeLeft));

  // The ship keeps away from the core, low at the left, boosting, until
  // the core gives up.
  TStage4Boss1* c = TheCore();
  for (int i = 0; i < 12000 && c && c->State[5] == 0; ++i) {
    Fly(BoostKeptOn(SteerMask(80, 420, false)));
    c = TheCore();
  }
  ASSERT_GE(core.endStep, 0) << "the core did not give up; time left " << world->TimeLeft;
  EXPECT_EQ(core.endHP, core.maxHP) << "the core was left alone";
  EXPECT_LE(core.endTimeLeft, TStage4Boss1::GiveUpTime);
  // The boost was on for the fight, and the stage crept on by 1 in 10
  // steps of it.
  EXPECT_GE(fightBoostSteps, fightSteps - 60);
  EXPECT_GE(fightMostDistance - core.firstHoldDistance, fightSteps / 10 - 10);
  // All that time the core stood in view, right of x 200.
  EXPECT_GT(fightLeastX, 200) << "the core left for the left edge while it lived (the stage at "
                              << fightMostDistance << ")";
  EXPECT_LE(fightMostX, 608);

  // Then it swells, swings out past x 200 and releases the blast.
  for (int i = 0; i < 1500 && blastStep < 0 && world->Phase == PhasePlaying; ++i)
    Fly(BoostKeptOn(SteerMask(560, 240, false)));
  ASSERT_GE(blastStep, 0) << "no blast after the core gave up; distance " << world->ScrollDistance;
  ExpectTheSwellBeforeTheBlast();
  EXPECT_TRUE(blastAlarm) << "the blast's danger banner";
}

VL_EPISODE_PLAYBACK_TEST(Ep4Flow)

}  // namespace
