// Episode 1 from the title with the gun ship, flown by a pilot that reads the
// world: it shoots the waves down (what gets away costs the mothership; hits
// leave the ship's shield alone, the test seam), then
// keeps left of the boss's weak part and shoots until the boss dies. The
// result, the ranking, "save replay ?" and the saved replay played back
// through the replay viewer in a fresh process with another library seed:
// the same score and world state at every step. The keys are kept on a tape
// beside this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bosses/Boss1.h"
#include "core/Main.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "support/EpisodeFlow.h"

namespace {

class Episode1Flow : public vltest::EpisodeFlowTest {
 protected:
  // The waves until the boss comes; null (with the reason) when it does not.
  TBoss* FlyTheWaves() {
    int steps = 0;
    for (; steps < 7000 && !Find<TBoss>() && world->Phase == PhasePlaying; ++steps) Fly(ChaseMask());
    TBoss* boss = Find<TBoss>();
    if (!boss)
      ADD_FAILURE() << "waiting for the boss: none after " << steps << " steps; phase " << world->Phase
                    << ", mothership " << world->MotherShipHP << ", distance " << world->ScrollDistance
                    << ", time left " << world->TimeLeft;
    return boss;
  }
  // Keeps 220 px left of the weak part at its height and shoots until the
  // episode is cleared.
  void FightTheBoss(TBoss* boss) {
    int steps = 0;
    for (; steps < 8000 && !world->StageCleared && world->Phase == PhasePlaying; ++steps) {
      const int wx = int(boss->Parts[2]->Sprite->X), wy = int(boss->Parts[2]->Sprite->Y);
      Fly(SteerMask(std::max(40, wx - 220), wy, true));
    }
    EXPECT_TRUE(world->StageCleared) << "waiting for the boss's death: it still has " << boss->HP << " HP after "
                                     << steps << " steps; phase " << world->Phase << ", time left "
                                     << world->TimeLeft << ", mothership " << world->MotherShipHP;
  }
};

TEST_F(Episode1Flow, TheGunShipBeatsTheBossAndTheSavedReplayPlaysBackTheSameInAFreshProcess) {
  SetShieldsHoldForTesting(true);
  ASSERT_TRUE(FromTitleIntoEpisode(0, 0));
  TBoss* boss = FlyTheWaves();
  ASSERT_NE(boss, nullptr);
  // The shields seam spares the ship's shield only: what got past the pilot
  // cost the mothership, and the pilot shot the rest down.
  const int32_t mothership = world->MotherShipHP;
  EXPECT_LT(mothership, FullMotherShipHP);
  EXPECT_GT(world->HitCount, 200);
  FightTheBoss(boss);
  ASSERT_TRUE(world->StageCleared);
  EXPECT_LE(world->MotherShipHP, mothership);
  const std::string saved = SaveReplayAfterResult();
  ASSERT_FALSE(saved.empty());
  ASSERT_GT(StepsUntilMade("TTitle2", 600), 0) << "waiting for the title after the replay was saved";
  ExpectInOrder({"made TTitle2", "made TTutorial", "made TWeaponSelect", "request " + std::to_string(RequestLoadStage),
                 "scene 0", "made TLoadingScreen", "request " + std::to_string(RequestStartStage),
                 "made TStage1StartingDemo", "request " + std::to_string(RequestReady), "made TReady",
                 "phase " + std::to_string(PhasePlaying), "made TWarningGauge2", "made TBoss", "made TDying",
                 "made TResult2", "made TNetRanking", "made TReplayAsk2", "request " + std::to_string(RequestTitle),
                 "made TTitle2"});
  ExpectNothingMissing();
  EXPECT_GT(hashes.Written(), 3000u) << "states from the countdown through the fight to the result";
  KeepTape("episode1_gun_boss");
  PlayBackInFreshProcess(saved);
}

VL_EPISODE_PLAYBACK_TEST(Episode1Flow)

}  // namespace
