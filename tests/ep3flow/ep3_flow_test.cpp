// Episode 3 from the title, in the program's own world on the synthetic
// program folder, as a player goes through it: the weapon select picks the
// ship and the episode, the opening with its five allies hands over to the
// countdown, the 3D background of "stage3.stg" scrolls with its set pieces
// (shutter, ground blocks, elevator, beams, missiles) among the waves that
// the pilot shoots down, an ally is shot down under the beam volley, then
// the boss with its two bits. Either the
// gun ship beats it (through its last stand; the bits' vanish dates the
// clear and the result follows 180 frames later), or the blade ship leaves
// it alone until the limit time runs out and its time-over beams end the
// ship. Each run's replay is saved through "save replay ?" and played back
// in a fresh process, the same at every step; its keys are kept on a tape.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "actors/Friend.h"
#include "bosses/Stage3Boss.h"
#include "bosses/Stage3BossBit.h"
#include "core/Main.h"
#include "core/screens/Demos.h"
#include "core/screens/Overlays.h"
#include "core/screens/Result.h"
#include "effects/BG3D.h"
#include "platform/gfx/Gfx.h"
#include "support/EpisodeFlow.h"

namespace {

constexpr int kEpisode3 = 2;
constexpr int kGunShip = 0, kBladeShip = 1;

std::string Made(const std::string& cls) { return "made " + cls; }
std::string RequestLine(int n) { return "request " + std::to_string(n); }
std::string PhaseLine(int n) { return "phase " + std::to_string(n); }

class Ep3Flow : public vltest::EpisodeFlowTest {
 protected:
  // Nothing reads a pixel back: the null device skips its pixel work and
  // keeps no call log over these long runs.
  void BeforeStart() override {
    plat::gfx::Null().pixelWork = false;
    plat::gfx::Null().recordCalls = false;
  }

  // Each new object of the kinds this episode is about (the set pieces
  // that meet the play field and the beams, made by the background, and
  // the allies, which keep no class name) goes to the history as
  // "new <class>" (allies with their type).
  void OnStep() override {
    static const std::set<std::string> kinds = {"TShutter",        "TLandscape",           "TElevator",
                                                "TMissile3D",      "TStraightBeamControl", "THomingLaserGen",
                                                "TBattleShipBeam", "TBattleShip3"};
    std::unordered_map<const TOBJ*, int32_t> now;
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead) continue;
      now[o] = o->Age;
      const auto was = seen.find(o);
      if (was != seen.end() && was->second <= o->Age) continue;
      if (auto* f = dynamic_cast<const TFriend*>(o))
        history.emplace_back(stepNo, "new TFriend " + std::to_string(f->Type));
      else if (kinds.count(o->Name))
        history.emplace_back(stepNo, "new " + o->Name);
    }
    seen = std::move(now);
  }
  std::unordered_map<const TOBJ*, int32_t> seen;

  // From the title into play: the opening asked for the countdown at its
  // age 520 from the start distance 2600, and the scene loaded episode 3's
  // background.
  void IntoEpisode3(int ship) {
    ASSERT_TRUE(FromTitleIntoEpisode(kEpisode3, ship));
    const int demo = StepOf(Made("TStage3StartingDemo"));
    ASSERT_GE(demo, 0) << "no opening scene; " << RecentLines(10);
    EXPECT_EQ(readyStep - demo, 520) << "the opening asks for the countdown at its age 520";
    EXPECT_EQ(world->StartDistance, 2600);
    EXPECT_EQ(world->Stage, kEpisode3);
    EXPECT_TRUE(members.count("stage3.stg")) << "episode 3's background stage";
    EXPECT_TRUE(opened.count("data/stage3.bin")) << "episode 3's archive";
    EXPECT_NE(world->Background3D, nullptr);
  }

  // The waves with the wave pilot, around the ground blocks, the shutter
  // and the elevator, until the boss comes; checks the boss and its two bits.
  TStage3Boss* ReachTheBoss() {
    const int playing = stepNo;
    const int32_t playDistance = world->ScrollDistance;
    int steps = 0;
    while (!Find<TStage3Boss>() && steps < 4000 && world->Phase == PhasePlaying) {
      Fly(AroundObstacles(ChaseMask()));
      ++steps;
    }
    TStage3Boss* boss = Find<TStage3Boss>();
    if (!boss) {
      ADD_FAILURE() << "waiting for the boss (due at distance 20000): none after " << steps << " steps; distance "
                    << world->ScrollDistance << ", phase " << world->Phase << ", mothership " << world->MotherShipHP
                    << "; " << RecentLines(10);
      return nullptr;
    }
    // The waves along the way, shot down for score.
    for (const char* wave : {"TZ02_1Gene", "TZako2_06", "TZ02_5Gene", "TZako3_01"})
      EXPECT_GE(StepOf(Made(wave), playing), playing) << "the wave " << wave << " before the boss";
    // Every set piece of the stage comes in play (placed after the
    // countdown) and before the boss: those that meet the play field and
    // the beams among them.
    const auto* background = dynamic_cast<const TBG3DManager*>(world->Background3D.get());
    if (!background) {
      ADD_FAILURE() << "no 3D background";
      return nullptr;
    }
    int pieces = 0;
    for (const FrameData& e : background->Placed) {
      if (e.Type < kSetPieceTypeFirst) continue;
      pieces += 1;
      EXPECT_GT(e.StartFrame, playDistance) << "set piece " << e.Type << " placed before play";
      EXPECT_TRUE(e.Spawned) << "set piece " << e.Type << " (at " << e.StartFrame << ") not yet placed at the boss";
    }
    EXPECT_EQ(pieces, kSetPieceTypeLast - kSetPieceTypeFirst + 1);
    for (const char* piece : {"TShutter", "TLandscape", "TElevator", "TMissile3D", "TStraightBeamControl",
                              "THomingLaserGen"})
      EXPECT_GT(StepOf(std::string("new ") + piece, playing), playing) << piece << " in play before the boss";
    // An ally dives in firing and is shot down after the beam volley.
    EXPECT_GT(StepOf("new TFriend 2", playing), playing) << "the ally that is shot down";
    EXPECT_GT(StepOf(Made("TBeamControl"), StepOf("new TFriend 2", playing)), 0) << "its beam volley";
    EXPECT_GT(world->Score, 0) << "the pilot shot nothing down";
    EXPECT_GT(world->MotherShipHP, 0);
    // The boss comes in from the right edge, with its two bits beside it and
    // well inside the limit time.
    EXPECT_GE(boss->X, 640);
    EXPECT_GT(world->TimeLeft, 120000);
    EXPECT_EQ(FindAll("TStage3BossBit").size(), 2u);
    EXPECT_EQ(boss->HP, 3000);
    return boss;
  }

  bool BitsAlive() const { return !FindAll("TStage3BossBit").empty(); }
};

TEST_F(Ep3Flow, TheGunShipBeatsTheBossThroughItsLastStandAndTheBitsVanishDatesTheClear) {
  SetShieldsHoldForTesting(true);
  IntoEpisode3(kGunShip);
  ASSERT_FALSE(HasFatalFailure());
  TObjectRef<TStage3Boss> bossRef = ReachTheBoss();
  ASSERT_TRUE(bossRef);
  TStage3Boss* boss = bossRef.Get();

  // The fight: the ship keeps 250 px left of the boss at its height and
  // shoots, until the boss is beaten.
  bool lastStand = false, volley = false, carriers = false, orbit = false;
  int32_t lastStandHP = -1;
  int steps = 0;
  for (; steps < 8000 && bossRef && !world->StageCleared && world->Phase == PhasePlaying; ++steps) {
    Fly(SteerMask(std::max(40, boss->X - 250), std::clamp(boss->Y, 32, 448), true));
    volley = volley || boss->State[1] > 0;
    carriers = carriers || boss->State[2] > 0;
    orbit = orbit || boss->State[3] > 0;
    if (!lastStand && boss->State[4] > 0) {
      lastStand = true;
      lastStandHP = boss->HP;
    }
  }
  ASSERT_TRUE(world->StageCleared) << "the boss still has " << (bossRef ? bossRef->HP : 0) << " of 3000 HP after "
                                   << steps
                                   << " steps; time left " << world->TimeLeft << " ms, phase " << world->Phase;
  EXPECT_GT(world->TimeLeft, 0);
  EXPECT_TRUE(volley && carriers && orbit) << "volleys " << volley << ", carriers " << carriers << ", orbit " << orbit;
  // The last stand begins when an attack ends at a third of the hit points
  // or less.
  EXPECT_TRUE(lastStand);
  EXPECT_LE(lastStandHP, 1000);

  // The death: the wreck flies off, the bits glide to the centre and vanish
  // in one step, and that step's frame is the clear frame; the result comes
  // 180 frames later.
  int32_t vanishFrame = -1, resultFrame = -1;
  for (int i = 0; i < 1200 && resultFrame < 0; ++i) {
    const int32_t frame = world->Frame;
    const bool bits = BitsAlive();
    Fly(0);
    if (bits && !BitsAlive()) vanishFrame = frame;
    if (Saw(Made("TResult2"))) resultFrame = frame;
  }
  ASSERT_GE(vanishFrame, 0) << "the bits never vanished";
  ASSERT_GE(resultFrame, 0) << "no result after the clear; " << RecentLines(10);
  EXPECT_EQ(world->ClearFrame, vanishFrame) << "the bits' vanish dates the clear";
  EXPECT_EQ(resultFrame - world->ClearFrame, 180);
  EXPECT_EQ(Find<TStage3Boss>(), nullptr) << "the wreck has flown off";

  ExpectInOrder({Made("TStage3StartingDemo"), RequestLine(RequestReady), PhaseLine(PhasePlaying), Made("TZ02_1Gene"),
                 Made("TZako3_01"), Made("TZ02_6Gene"), "new TFriend 2", Made("TBeamControl"), Made("TZako2_06"),
                 Made("TZ02_5Gene"), "new TShutter", "new TLandscape", "new TElevator", "new THomingLaserGen",
                 Made("TStage3Boss"), Made("TLightning"), Made("TBoss3Beam"),
                 Made("TOrthLaser"), Made("TThunderSword"), Made("TResult2"), PhaseLine(PhaseResult)});

  const int32_t score = world->Score;
  const std::string saved = SaveReplayAfterResult();
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(world->Score, score);
  EXPECT_GT(StepsUntilMade("TTitle2", 600), 0) << "back at the title after the replay question";
  ExpectNothingMissing();
  KeepTape("gun_ship_beats_the_boss");
  PlayBackInFreshProcess(saved);
}

TEST_F(Ep3Flow, LeftAloneTheBossLeavesWhenTheTimeRunsOutAndItsBeamsEndTheBladeShip) {
  SetShieldsHoldForTesting(true);
  IntoEpisode3(kBladeShip);
  ASSERT_FALSE(HasFatalFailure());
  TObjectRef<TStage3Boss> boss = ReachTheBoss();
  ASSERT_TRUE(boss);

  // The ship waits low on the left, away from the boss, and never swings.
  int32_t hp = -1, timeAtLeave = -1;
  int steps = 0;
  for (int i = 0; i < 30; ++i) Fly(SteerMask(100, 420, false));
  hp = boss->HP;
  for (; steps < 12000 && !Find<TBSBeamGen_St3>() && world->Phase == PhasePlaying; ++steps) {
    Fly(SteerMask(100, 420, false));
    if (timeAtLeave < 0 && boss && boss->State[7] > 0) timeAtLeave = world->TimeLeft;
  }
  ASSERT_NE(Find<TBSBeamGen_St3>(), nullptr)
      << "waiting for the time-over beams: none after " << steps << " steps; time left " << world->TimeLeft
      << " ms, boss HP " << (boss ? boss->HP : 0) << ", phase " << world->Phase << ", mothership " << world->MotherShipHP;
  EXPECT_EQ(timeAtLeave, 0) << "the boss leaves when the limit time is out";
  EXPECT_EQ(world->TimeLeft, 0);
  EXPECT_FALSE(world->StageCleared);
  // The boss flew off unbeaten; its bits stay behind.
  EXPECT_EQ(Find<TStage3Boss>(), nullptr);
  EXPECT_EQ(hp, 3000);
  EXPECT_EQ(FindAll("TStage3BossBit").size(), 2u);

  // Five beams sweep the screen; at the generator's age 30 the ship's
  // shield is emptied and the run ends in "time over".
  ASSERT_TRUE(StepUntil([&] { return Find<TGameOver>() != nullptr; }, 200))
      << "no game over after the beams; ship " << (world->Player.Get() ? world->Player.Get()->HP : -1);
  EXPECT_EQ(Find<TGameOver>()->Kind, 2) << "time over";
  // Four beams by then; the fifth comes at the generator's age 40, and the
  // beams stay.
  EXPECT_EQ(FindAll("TBSBeam_St3").size(), 4u);
  EXPECT_TRUE(StepUntil([&] { return FindAll("TBSBeam_St3").size() == 5u; }, 20)) << "the fifth beam";
  EXPECT_TRUE(StepUntil([&] { return Find<TBSBeamGen_St3>() == nullptr; }, 30))
      << "the generator ends itself at its age 60";
  EXPECT_EQ(FindAll("TBSBeam_St3").size(), 5u);
  EXPECT_GT(world->MotherShipHP, 0) << "the beams end the run, not the mothership";

  ExpectInOrder({Made("TStage3StartingDemo"), RequestLine(RequestReady), PhaseLine(PhasePlaying), Made("TZ02_1Gene"),
                 Made("TZako3_01"), Made("TZ02_6Gene"), "new TFriend 2", Made("TBeamControl"), Made("TZako2_06"),
                 Made("TZ02_5Gene"), "new TShutter", "new TLandscape", "new TElevator", "new THomingLaserGen",
                 Made("TStage3Boss"), Made("TBSBeamGen_St3"),
                 Made("TBSBeam_St3"), Made("TGameOver"), PhaseLine(PhaseGameOver)});

  const std::string saved = SaveReplayAfterResult();
  ASSERT_FALSE(saved.empty());
  ExpectNothingMissing();
  KeepTape("blade_ship_time_over");
  PlayBackInFreshProcess(saved);
}

}  // namespace

VL_EPISODE_PLAYBACK_TEST(Ep3Flow)
