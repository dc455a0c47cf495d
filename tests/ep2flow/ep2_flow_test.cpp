// Episode 2 from the title on the synthetic program folder, flown by a
// pilot that reads the world: the scripted opening cut scene, the starting
// scene with the squadron, its carrier and the final boss flying past, the
// countdown, the waves one after another with the allies the script shows,
// the first boss with its captive and forty seconds before the stage clock
// jumps on, the final boss with its two guards; then either its
// death, the result, the saved replay, the submarine scene and the title,
// or the final boss left alone until it leaves at the end of the limit time
// and ends the run with "time over". Each run's replay is played back in a
// fresh process through the replay viewer: the same world at every step.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "actors/Friend.h"
#include "bosses/Guards.h"
#include "bosses/Stage2Boss1.h"
#include "bosses/Stage2Boss2.h"
#include "core/Main.h"
#include "core/screens/CutScenes.h"
#include "core/screens/Demos.h"
#include "core/screens/Overlays.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "support/EpisodeFlow.h"

namespace {

constexpr int kEpisode2 = 1;
constexpr int kGunShip = 0;
constexpr int kBladeShip = 1;

class Ep2Flow : public vltest::EpisodeFlowTest {
 protected:
  void SetUp() override {
    EpisodeFlowTest::SetUp();
    // The pilot fights: only the ship's shield is spared.
    SetShieldsHoldForTesting(true);
  }
  void OnStep() override { Watch(); }

  // The class of an object: its name, or (the allies store none) its type.
  static std::string ClassOf(const TOBJ* o) {
    if (!o->Name.empty()) return o->Name;
    int status = 0;
    char* d = abi::__cxa_demangle(typeid(*o).name(), nullptr, nullptr, &status);
    std::string s = status == 0 && d ? d : typeid(*o).name();
    std::free(d);
    return s;
  }

  // What the trace cannot tell (it names a class once a scene, and the
  // allies and guards are made without the creation table): each new object
  // of the classes this episode is about, noted in the history as
  // "new <class>" (allies with their type), and the moments that matter.
  void Watch() {
    std::unordered_map<const TOBJ*, int32_t> now;
    // (The bosses' lines first: a boss adds its guards before its maker
    // adds the boss.)
    std::vector<std::string> bossLines, otherLines;
    auto note = [&](const std::string& line) {
      (line.rfind("new TStage2Boss", 0) == 0 ? bossLines : otherLines).push_back(line);
    };
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead) continue;
      now[o] = o->Age;
      if (auto* m = dynamic_cast<const TDemoManager*>(o)) {
        demoScript = m->ScriptIndex;
        demoKind = m->Kind;
        demoTextures = std::max(demoTextures, int(m->Textures.size()));
        if (m->Sprite(0)) demoSprites += 1;
      }
      const auto was = seen.find(o);
      if (was != seen.end() && was->second <= o->Age) continue;
      if (auto* f = dynamic_cast<const TFriend*>(o)) {
        note("new TFriend " + std::to_string(f->Type));
      } else {
        const std::string c = ClassOf(o);
        if (c == "TStage2Boss1" || c == "TStage2Boss2" || c == "TStage2Guard" || c == "TFriend2" ||
            c == "TWarp2D" || c == "TDemoManager" || c == "TSubmarine")
          note("new " + c);
      }
    }
    // Gone: the first boss beaten or leaving, the final boss passing by in
    // the opening, the final boss ending the run.
    for (const auto& [o, age] : seen) {
      if (now.count(o)) continue;
      const auto it = lastState.find(o);
      if (it == lastState.end()) continue;
      note(it->second);
    }
    lastState.clear();
    for (const auto& [o, age] : now) {
      if (auto* b = dynamic_cast<const TStage2Boss1*>(o)) {
        lastState[o] = b->HP <= 0 ? "TStage2Boss1 beaten" : "TStage2Boss1 gone";
        if (b->HP > 0 && b->State[8] > 0 && !escapeDistance) {
          escapeDistance = world->ScrollDistance;
          note("TStage2Boss1 leaves");
        }
      } else if (auto* b2 = dynamic_cast<const TStage2Boss2*>(o)) {
        lastState[o] = b2->State[5] > 0 ? "TStage2Boss2 flew past"
                       : b2->HP <= 0    ? "TStage2Boss2 beaten"
                                        : "TStage2Boss2 left";
        if (b2->State[6] > 0 && timeOutLeft < 0) {
          timeOutLeft = world->TimeLeft;
          note("TStage2Boss2 time-out");
        }
      }
    }
    seen = std::move(now);
    WatchEnemies();
    for (const auto* lines : {&bossLines, &otherLines})
      for (const std::string& l : *lines) history.emplace_back(stepNo, l);
  }

  // Every enemy in play (the enemy group) on screen or on its way there:
  // the longest time one stayed with its centre off the screen; and the
  // most objects alive at once while the waves come (from play to the
  // first boss).
  void WatchEnemies() {
    if (world->Phase != PhasePlaying || world->CutScene) return;
    if (playStart < 0) playStart = stepNo;
    std::map<int32_t, int> off;
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead || o->Group != GroupEnemy) continue;
      firstBossCame = firstBossCame || dynamic_cast<const TStage2Boss1*>(o);
      if (o->X >= 0 && o->X <= 640 && o->Y >= 0 && o->Y <= 480) continue;
      const auto was = offScreen.find(o->Id);
      const int n = (was == offScreen.end() ? 0 : was->second) + 1;
      off[o->Id] = n;
      if (n > longestOff) {
        longestOff = n;
        longestOffClass = ClassOf(o) + " at (" + std::to_string(o->X) + ", " + std::to_string(o->Y) + ")";
      }
    }
    offScreen = std::move(off);
    if (!firstBossCame) mostObjects = std::max(mostObjects, world->Count());
  }
  // The waves' first arrivals (each class's first "made" line) in distinct
  // steps from play on, the last of them well into the episode; no enemy
  // kept off the screen for more than five seconds; the world's objects
  // below 2500 before the first boss (with every wave at once, explosions
  // and smoke made more than 5000).
  void ExpectWavesOneAfterAnother() {
    std::set<int> steps;
    int last = -1;
    for (const char* cls :
         {"TZ02_1Gene", "TZako2_06", "TZ02_6Gene", "TZ02_5Gene", "TZako2_04", "TZako2_02", "TZako2_03"}) {
      const int at = StepOf(std::string("made ") + cls, readyStep);
      ASSERT_GT(at, playStart) << cls << " before play or never";
      EXPECT_TRUE(steps.insert(at).second) << cls << " came in the same step as another wave";
      last = std::max(last, at);
    }
    EXPECT_GT(last - playStart, 20 * 60) << "the waves all come in the first twenty seconds";
    EXPECT_LE(longestOff, 300) << "an enemy stayed off the screen for " << longestOff << " steps: " << longestOffClass;
    EXPECT_LT(mostObjects, 2500) << "objects alive at once before the first boss";
  }

  // The gun ship on the bosses: the guards first, then the final boss; the
  // first boss through its eye (the only part a shot hurts).
  uint32_t GunMask() {
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead || o->HP <= 0) continue;
      if (dynamic_cast<const TStage2Guard*>(o)) return SteerMask(std::clamp(o->X - 200, 32, 400), o->Y, true);
    }
    if (const TStage2Boss2* b = Find<TStage2Boss2>(); b && b->HP > 0)
      return SteerMask(std::clamp(b->X - 200, 32, 400), b->Y, true);
    if (const TStage2Boss1* b = Find<TStage2Boss1>(); b && b->HP > 0) {
      const TSpriteEX& eye = *b->Parts[1]->Sprite;
      return SteerMask(std::clamp(int(eye.X) - 220, 32, 400), int(eye.Y), true);
    }
    return ChaseMask();
  }

  // The blade ship on the waves: close in just left of and above the
  // leftmost enemy on screen and swing (a fresh press each swing),
  // salvoes when any missile is ready; the bosses are left alone, the ship
  // waiting low on the left.
  uint32_t BladeMask() {
    const TOBJ* target = nullptr;
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead || o->HP <= 0 || o->Group != GroupEnemy || o->X < 16 || o->X > 660 || o->Y < 0 || o->Y > 480)
        continue;
      if (dynamic_cast<const TStage2Boss1*>(o) || dynamic_cast<const TStage2Boss2*>(o) ||
          dynamic_cast<const TStage2Guard*>(o))
        continue;
      if (!target || o->X < target->X) target = o;
    }
    swing = !swing;
    salvo = !salvo && world->MissileStock > 0 && !world->MissileSalvoActive;
    if (!target) return SteerMask(Find<TStage2Boss2>() ? 100 : 160, Find<TStage2Boss2>() ? 420 : 240, false, salvo);
    return SteerMask(std::clamp(target->X - 70, 32, 600), std::clamp(target->Y - 40, 32, 448), swing, salvo);
  }

  // The scripted cut scene before the starting scene: script 6 with the
  // textures its list names, drawing what the script makes.
  void ExpectCutScene() {
    EXPECT_GT(StepOf("made TDemoManager"), 0) << "no scripted cut scene";
    EXPECT_EQ(demoKind, 0);
    EXPECT_EQ(demoScript, 6);
    EXPECT_GE(demoTextures, 1) << "the cut scene's texture list";
    EXPECT_GT(demoSprites, 0) << "the script made no sprite";
  }
  // The lines the watch noted in one step.
  int CountAt(int step, const std::string& line) const {
    int n = 0;
    for (const auto& [s, l] : history) n += s == step && l == line;
    return n;
  }
  // The final boss comes in play with exactly two guards.
  void ExpectFinalBossWithTwoGuards() {
    const int arrival = StepOf("new TStage2Boss2", readyStep);
    ASSERT_GT(arrival, 0) << "the final boss never came in play";
    EXPECT_EQ(CountAt(arrival, "new TStage2Guard"), 2);
  }

  std::unordered_map<const TOBJ*, int32_t> seen;
  std::map<const TOBJ*, std::string> lastState;
  int playStart = -1;
  std::map<int32_t, int> offScreen;
  int longestOff = 0, mostObjects = 0;
  bool firstBossCame = false;
  std::string longestOffClass;
  int32_t escapeDistance = 0;
  int32_t timeOutLeft = -1;
  int demoScript = -1, demoKind = -1, demoTextures = 0, demoSprites = 0;
  bool swing = false, salvo = false;
};

}  // namespace

namespace {

// The checkpoints both runs share, from the scene load to the final boss
// with its two guards. The Part's timeline puts the final boss's pass by
// before the squadron: it is made with the starting scene and gone past the
// right edge long before the allies come at the scene's age 120. Then the
// waves in the script's order, with the allies it shows between them (one
// far behind, one boosting past, the actor and the two it sends), the
// bars, the warning and the first boss.
std::vector<std::string> OpeningToFinalBoss(bool firstBossBeaten) {
  std::vector<std::string> lines = {"scene 1",
          "made TDemoManager",
          "new TDemoManager",
          "made TStage2StartingDemo",
          "new TStage2Boss2",
          "new TStage2Guard",
          "TStage2Boss2 flew past",
          "new TFriend 6",
          "new TFriend 5",
          "request 8",
          "phase 1",
          "made TZ02_1Gene",
          "made TZako2_06",
          "made TZ02_6Gene",
          "made TZ02_5Gene",
          "new TFriend 0",
          "made TZako2_04",
          "made TZako2_02",
          "made TNightVision",
          "new TFriend 1",
          "made TFriend2",
          "new TFriend 8",
          "made TZako2_03",
          "made TWarningGauge2",
          "new TStage2Boss1",
          "new TFriend 4"};
  // Beaten, it is gone before the clock jumps. Left alone, it begins to
  // leave at the first hand-over of its attacks after the jump, which may
  // come before or after the final boss (the runs check it apart).
  if (firstBossBeaten) lines.push_back("TStage2Boss1 beaten");
  for (const char* l : {"new TStage2Boss2", "new TStage2Guard"}) lines.push_back(l);
  return lines;
}

TEST_F(Ep2Flow, TheGunShipBeatsBothBossesThenTheResultTheSavedReplayTheSubmarineAndTheTitle) {
  ASSERT_TRUE(FromTitleIntoEpisode(kEpisode2, kGunShip));
  ExpectCutScene();
  int steps = 0;
  for (; steps < 10600 && !world->StageCleared && world->Phase == PhasePlaying; ++steps) Fly(GunMask());
  ASSERT_TRUE(world->StageCleared) << "not cleared after " << steps << " steps: phase " << world->Phase
                                   << ", distance " << world->ScrollDistance << ", time left " << world->TimeLeft
                                   << ", mothership " << world->MotherShipHP;
  // The final boss sinks (no key pressed: the death runs its course), the
  // result comes 180 steps after the wreck is gone.
  const int clearStep = stepNo;
  for (int i = 0; i < 900 && !Saw("made TResult2"); ++i) Idle(1);
  ASSERT_TRUE(SawSince("made TResult2", clearStep)) << "no result after the final boss";
  EXPECT_EQ(world->Frame - 1 - world->ClearFrame, 180);
  EXPECT_FALSE(world->NoSubmarineDemo);
  const std::string replay = SaveReplayAfterResult();
  ASSERT_FALSE(replay.empty());
  // The submarine scene, then the title.
  ASSERT_GT(StepsUntilMade("TTitle2", 900), 0) << "no title after the result";
  const int submarine = StepOf("made TSubmarineDemo", clearStep);
  ASSERT_GT(submarine, 0) << "no submarine scene";
  EXPECT_GE(StepOf("made TTitle2", submarine) - submarine, 510) << "the title once the scene has run";
  std::vector<std::string> order = OpeningToFinalBoss(true);
  for (const char* l : {"TStage2Boss2 beaten", "made TResult2", "phase 5", "made TSubmarineDemo", "made TSubmarine",
                        "request 3", "scene 99", "made TTitle2"})
    order.push_back(l);
  ExpectInOrder(order);
  ExpectFinalBossWithTwoGuards();
  ExpectWavesOneAfterAnother();
  // The first boss falls before the stage clock jumps to the final boss.
  EXPECT_EQ(escapeDistance, 0) << "the first boss began to leave";
  ExpectNothingMissing();
  KeepTape("gun_beats_the_bosses");
  PlayBackInFreshProcess(replay);
}

TEST_F(Ep2Flow, LeftAloneTheFinalBossLeavesAtTheEndOfTheLimitTimeAndTheRunEndsInTimeOver) {
  ASSERT_TRUE(FromTitleIntoEpisode(kEpisode2, kBladeShip));
  ExpectCutScene();
  int steps = 0;
  for (; steps < 12000 && world->Phase == PhasePlaying; ++steps) Fly(BladeMask());
  ASSERT_EQ(world->Phase, PhaseGameOver) << "still playing after " << steps << " steps: distance "
                                         << world->ScrollDistance << ", time left " << world->TimeLeft;
  TGameOver* over = Find<TGameOver>();
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->Kind, 2) << "time over";
  EXPECT_EQ(Find<TStage2Boss2>(), nullptr);
  EXPECT_GT(world->MotherShipHP, 0);
  EXPECT_LE(timeOutLeft, 3000);
  EXPECT_GT(timeOutLeft, 3000 - 17);
  EXPECT_GE(escapeDistance, 44895) << "the first boss began to leave too early";
  EXPECT_LT(escapeDistance, 44895 + 5 * 400) << "the first boss began to leave too late";
  EXPECT_GT(StepOf("TStage2Boss1 gone", StepOf("TStage2Boss1 leaves")), 0) << "the first boss never left";
  // Left alone, the first boss has forty seconds and more before the jump
  // of the stage clock sends it away: time enough to be beaten.
  EXPECT_GE(StepOf("TStage2Boss1 leaves") - StepOf("new TStage2Boss1"), 40 * 60) << "the first boss's fight";
  EXPECT_FALSE(world->StageCleared);
  EXPECT_EQ(FindAll("TStage2Guard").size(), 2u) << "the guards fought on to the end";
  const std::string replay = SaveReplayAfterResult();
  ASSERT_FALSE(replay.empty());
  std::vector<std::string> order = OpeningToFinalBoss(false);
  // (Within a step the trace's lines come before what the watch notes.)
  for (const char* l : {"TStage2Boss2 time-out", "made TWarp2D", "made TGameOver", "phase 3", "TStage2Boss2 left"})
    order.push_back(l);
  ExpectInOrder(order);
  ExpectFinalBossWithTwoGuards();
  ExpectWavesOneAfterAnother();
  ExpectNothingMissing();
  KeepTape("blade_leaves_the_final_boss");
  PlayBackInFreshProcess(replay);
}

// The playback half (run by the two tests above in a fresh process): the
// replay of a cleared run ends after the submarine scene, back in the
// viewer; that of a run that ended in time over has no such scene.
class Ep2FlowPlayback : public Ep2Flow {
 protected:
  void SetUp() override {
    if (!vltest::EpisodeFlowTest::PlaybackRequested()) GTEST_SKIP() << "run by a parent test";
    Ep2Flow::SetUp();
  }
};

TEST_F(Ep2FlowPlayback, PlaysASavedReplayBackInAFreshProcess) {
  RunPlaybackChild();
  const int result = StepOf("made TResult2");
  const int over = StepOf("made TGameOver");
  ASSERT_TRUE(result >= 0 || over >= 0) << "the playback reached neither the result nor the game over";
  if (result >= 0) {
    const int submarine = StepOf("made TSubmarineDemo", result);
    EXPECT_GT(submarine, 0) << "no submarine scene after the result";
    EXPECT_GT(StepOf("request 6", submarine), 0) << "the playback's end comes after the submarine scene";
  } else {
    EXPECT_LT(StepOf("made TSubmarineDemo"), 0);
    EXPECT_GT(StepOf("request 6", over), 0) << "the playback's end after the game over";
  }
}

}  // namespace
