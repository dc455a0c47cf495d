// Episode 5's bosses in one world, on the program folder's script and
// definitions: the script makes the sea form; beaten or leaving, it hands
// over to exactly one swordsman at (400, -200); beaten (the bar spawner
// follows) or leaving at 38000, the swordsman makes way for the last boss,
// which the script makes at 38000.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "bosses/Stage5Boss1.h"
#include "bosses/Stage5Boss2.h"
#include "bosses/Stage5Boss3.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "tests/support/RecordedFight.h"
#include "tests/support/ScriptWorld.h"
#include "tests/support/ProgramDefinitions.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vltest::FindLive;

class Episode5Chain : public vltest::ScriptWorldTest {
 protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    saved = {InfiniteMotherShip, InfiniteShield};
    // The waves passing by and the bosses' fire are not what is tested.
    InfiniteMotherShip = 1;
    InfiniteShield = 1;
  }
  void TearDown() override {
    std::tie(InfiniteMotherShip, InfiniteShield) = saved;
    ScriptWorldTest::TearDown();
  }

  // Episode 5 playing from Distance, with the ship.
  void StartEpisode5(int32_t Distance) { StartScriptedEpisode(4).ScrollDistance = Distance; }

  // One world step, noting every swordsman made (by id) and where it was
  // made, and the distance at which the last boss came.
  void Step() {
    world->Step();
    for (TOBJ* o : world->Items) {
      if (auto* s = dynamic_cast<TStage5Boss2*>(o); s && swordsmen.insert(s->Id).second) {
        madeX = s->X;
        madeY = s->Y;
        madeAge = s->Age;
      }
      if (dynamic_cast<TStage5Boss3*>(o) && lastBossAt < 0) lastBossAt = world->ScrollDistance;
    }
  }
  template <class F>
  bool StepUntil(F&& done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) Step();
    return done();
  }

  std::tuple<uint8_t, uint8_t> saved;
  std::set<int32_t> swordsmen;
  int madeX = 0, madeY = 0, madeAge = -1;
  int32_t lastBossAt = -1;
};

TEST_F(Episode5Chain, BeatenBossesHandOverToOneSwordsmanThenTheBarsThenTheLastBossAt38000) {
  StartEpisode5(6400);  // just before the script sends the sea form at 6500
  TOBJList& w = *world;
  ASSERT_TRUE(StepUntil([&] { return FindLive<TStage5Boss1>(w) != nullptr; }, 100));
  TStage5Boss1* sea = FindLive<TStage5Boss1>(w);
  ASSERT_TRUE(StepUntil([&] { return sea->State[6] == 0; }, 500));
  sea->HP = 0;
  ASSERT_TRUE(StepUntil([&] { return !swordsmen.empty(); }, 1000));
  EXPECT_TRUE(sea->Dead);
  EXPECT_EQ(madeX, 400);
  EXPECT_EQ(madeY, -200);
  EXPECT_EQ(madeAge, 0);
  TStage5Boss2* sword = FindLive<TStage5Boss2>(w);
  ASSERT_NE(sword, nullptr);
  ASSERT_TRUE(StepUntil([&] { return sword->State[6] == 0; }, 500));
  EXPECT_GT(sword->State[1], 0);
  sword->HP = 0;
  ASSERT_TRUE(StepUntil([&] { return FindLive<TStage5Boss2>(w) == nullptr; }, 1000));
  // Below 38000 the bars come after the wreck.
  Step();
  int spawners = 0;
  for (TOBJ* o : w.Items) spawners += o->Name == "TZ02_3Gene";
  EXPECT_EQ(spawners, 1);
  EXPECT_FALSE(w.StageCleared);
  w.ScrollDistance = 37900;
  ASSERT_TRUE(StepUntil([&] { return lastBossAt >= 0; }, 100));
  EXPECT_GE(lastBossAt, 38000);
  EXPECT_LE(lastBossAt, 38020);
  EXPECT_EQ(swordsmen.size(), 1u);
  EXPECT_EQ(w.Phase, PhasePlaying);
}

TEST_F(Episode5Chain, BossesThatLeaveHandOverToOneSwordsmanThenTheLastBossAt38000) {
  StartEpisode5(6400);  // just before the script sends the sea form at 6500
  TOBJList& w = *world;
  ASSERT_TRUE(StepUntil([&] { return FindLive<TStage5Boss1>(w) != nullptr; }, 100));
  TStage5Boss1* sea = FindLive<TStage5Boss1>(w);
  ASSERT_TRUE(StepUntil([&] { return sea->State[6] == 0; }, 500));
  // Past its deadline: it leaves once its attack ends.
  w.ScrollDistance = 18000;
  ASSERT_TRUE(StepUntil([&] { return !swordsmen.empty(); }, 3000));
  EXPECT_TRUE(sea->Dead);
  EXPECT_GT(sea->State[9], 0);
  EXPECT_EQ(sea->State[5], 0);
  EXPECT_EQ(madeX, 400);
  EXPECT_EQ(madeY, -200);
  TStage5Boss2* sword = FindLive<TStage5Boss2>(w);
  ASSERT_NE(sword, nullptr);
  ASSERT_TRUE(StepUntil([&] { return sword->State[6] == 0; }, 500));
  // The script's last boss and the swordsman's leave come at the same
  // distance.
  w.ScrollDistance = 37900;
  ASSERT_TRUE(StepUntil([&] { return lastBossAt >= 0; }, 100));
  EXPECT_GE(lastBossAt, 38000);
  EXPECT_LE(lastBossAt, 38020);
  ASSERT_NE(FindLive<TStage5Boss2>(w), nullptr);
  EXPECT_GT(sword->State[8], 0);
  EXPECT_EQ(sword->State[5], 0);
  ASSERT_TRUE(StepUntil([&] { return FindLive<TStage5Boss2>(w) == nullptr; }, 1000));
  Step();
  // It left: no wreck, no bars, and no second swordsman.
  for (TOBJ* o : w.Items) EXPECT_NE(o->Name, "TZ02_3Gene");
  EXPECT_EQ(swordsmen.size(), 1u);
  EXPECT_NE(FindLive<TStage5Boss3>(w), nullptr);
  EXPECT_EQ(w.Phase, PhasePlaying);
}

}  // namespace
