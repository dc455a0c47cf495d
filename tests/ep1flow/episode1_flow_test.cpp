// Episode 1 from the title with the gun ship, flown by a pilot that reads the
// world: it shoots the waves down (what gets away costs the mothership; hits
// leave the ship's shield alone, the test seam), climbs with the episode,
// flies the storm tunnel to its white flash and comes down with the
// descent; then it keeps left of the boss's weak part and shoots until the
// boss dies. The boss comes late (the tunnel only ends once the stage has
// travelled more than 47300: at the normal scroll speed it comes with
// 11700 ms of limit time), so, as a player would, the pilot boosts through
// the quiet stretches below the clouds and in the tunnel while no enemy is
// on screen, and keeps its missile salvoes for the boss. The result, the
// ranking, "save replay ?" and the saved replay played back through the
// replay viewer in a fresh process with another library seed: the same
// score and world state at every step. The keys are kept on a tape beside
// this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bosses/Boss1.h"
#include "core/Main.h"
#include "effects/Climb.h"
#include "effects/Sky.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "support/EpisodeFlow.h"

namespace {

class Episode1Flow : public vltest::EpisodeFlowTest {
 protected:
  // The episode's moments as the pilot meets them, each the step it came.
  void OnStep() override {
    if (world->Stage != 0) return;
    const bool tunnel = !FindAll("TCloudMaker2").empty();
    if (tunnel && tunnelStep < 0) tunnelStep = stepNo;
    if (tunnel && world->SkyFlag == 0) stormThick = true;
    if (!tunnel && tunnelStep >= 0 && flashStep < 0) {
      flashStep = stepNo;
      flashSkyFlag = world->SkyFlag;
    }
    for (TOBJ* o : FindAll("TSun2")) sunPhase = std::max(sunPhase, static_cast<TSun2*>(o)->Phase);
    if (sunPhase >= 0 && sunEndStep < 0 && FindAll("TSun2").empty()) sunEndStep = stepNo;
    if (Saw("made TDownScroll") && descentStep < 0) descentStep = stepNo;
  }

  // The wave pilot, boosting through the quiet stretches (below the clouds
  // and in the storm tunnel, not in the climb or the descent) while the
  // screen is clear of enemies, and ending the boost as soon as one comes;
  // its salvoes are kept for the boss.
  uint32_t Pilot() {
    const bool scrolling = !FindAll("TVScroll").empty() || !FindAll("TDownScroll").empty();
    return BoostWhileClear(ChaseMask() & ~Key('X'), !scrolling);
  }

  // The waves, the climb, the tunnel and the descent until the boss comes;
  // null (with the reason) when it does not.
  TBoss* FlyTheWaves() {
    int steps = 0;
    for (; steps < 12000 && !Find<TBoss>() && world->Phase == PhasePlaying; ++steps) Fly(Pilot());
    TBoss* boss = Find<TBoss>();
    if (!boss)
      ADD_FAILURE() << "waiting for the boss: none after " << steps << " steps; phase " << world->Phase
                    << ", mothership " << world->MotherShipHP << ", distance " << world->ScrollDistance
                    << ", time left " << world->TimeLeft;
    return boss;
  }
  // Keeps 220 px left of the weak part at its height and shoots until the
  // episode is cleared, a missile salvo each time the last one is over.
  void FightTheBoss(TBoss* boss) {
    int steps = 0;
    bool salvoKey = false;
    for (; steps < 8000 && !world->StageCleared && world->Phase == PhasePlaying; ++steps) {
      const int wx = int(boss->Parts[2]->Sprite->X), wy = int(boss->Parts[2]->Sprite->Y);
      salvoKey = !salvoKey && !world->MissileSalvoActive && world->MissileStock > 0 && boss->Age > 120;
      Fly(SteerMask(std::max(40, wx - 220), wy, true, salvoKey));
    }
    EXPECT_TRUE(world->StageCleared) << "waiting for the boss's death: it still has " << boss->HP << " HP after "
                                     << steps << " steps; phase " << world->Phase << ", time left "
                                     << world->TimeLeft << ", mothership " << world->MotherShipHP;
  }

  int tunnelStep = -1, flashStep = -1, flashSkyFlag = -1, sunEndStep = -1, descentStep = -1, sunPhase = -1;
  bool stormThick = false;
};

TEST_F(Episode1Flow, TheGunShipBeatsTheBossAndTheSavedReplayPlaysBackTheSameInAFreshProcess) {
  SetShieldsHoldForTesting(true);
  ASSERT_TRUE(FromTitleIntoEpisode(0, 0));
  TBoss* boss = FlyTheWaves();
  ASSERT_NE(boss, nullptr);
  // The climb's end started the storm tunnel, which thickened and ended in
  // its flash before the descent; the sun lived through its phases and died
  // in the descent; all of it before the boss.
  EXPECT_GT(tunnelStep, 0);
  EXPECT_TRUE(stormThick);
  EXPECT_GT(flashStep, tunnelStep);
  EXPECT_EQ(flashSkyFlag, 1);
  EXPECT_GT(descentStep, flashStep);
  EXPECT_EQ(sunPhase, 4);
  EXPECT_GT(sunEndStep, descentStep);
  EXPECT_EQ(world->SkyFlag, 1);
  EXPECT_EQ(world->ScrollOffsetY, 0);
  EXPECT_TRUE(FindAll("TDownScroll").empty()) << "the boss came during the descent";
  EXPECT_TRUE(FindAll("TCloud2").empty()) << "storm tiles at the boss's arrival";
  EXPECT_GT(boss->X, 640);
  // The boosts bought the time the fight needs.
  EXPECT_GT(boostPresses, 1);
  EXPECT_GT(world->TimeLeft, 30000);
  std::printf("[episode 1] the boss at step %d, distance %d, %d ms left, %d boost presses\n", stepNo,
              int(world->ScrollDistance), int(world->TimeLeft), boostPresses);
  // The shields seam spares the ship's shield only: what got past the pilot
  // cost the mothership, and the pilot shot the rest down.
  const int32_t mothership = world->MotherShipHP;
  EXPECT_LT(mothership, FullMotherShipHP);
  EXPECT_GT(world->HitCount, 200);
  FightTheBoss(boss);
  ASSERT_TRUE(world->StageCleared);
  EXPECT_GT(world->TimeLeft, 0);
  std::printf("[episode 1] the boss beaten with %d ms left\n", int(world->TimeLeft));
  EXPECT_LE(world->MotherShipHP, mothership);
  const std::string saved = SaveReplayAfterResult();
  ASSERT_FALSE(saved.empty());
  ASSERT_GT(StepsUntilMade("TTitle2", 600), 0) << "waiting for the title after the replay was saved";
  ExpectInOrder({"made TTitle2", "made TTutorial", "made TWeaponSelect", "request " + std::to_string(RequestLoadStage),
                 "scene 0", "made TLoadingScreen", "request " + std::to_string(RequestStartStage),
                 "made TStage1StartingDemo", "request " + std::to_string(RequestReady), "made TReady",
                 "phase " + std::to_string(PhasePlaying), "made TWarningGauge2", "made TVScroll",
                 "made TDownScroll", "made TBoss", "made TDying", "made TResult2", "made TNetRanking",
                 "made TReplayAsk2", "request " + std::to_string(RequestTitle), "made TTitle2"});
  ExpectNothingMissing();
  EXPECT_GT(hashes.Written(), 3000u) << "states from the countdown through the fight to the result";
  KeepTape("episode1_gun_boss");
  PlayBackInFreshProcess(saved);
}

VL_EPISODE_PLAYBACK_TEST(Episode1Flow)

}  // namespace
