// The local screens in the game's own world on the synthetic program
// folder: from the title menu, "Ranking" shows the sample tables and "Replay"
// lists the folder's replays and plays them, each in its episode with its
// ship; when a replay ends the viewer comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Main.h"
#include "core/Replay.h"
#include "core/screens/LocalRanking.h"
#include "core/screens/LocalReplayViewer.h"
#include "core/screens/Title.h"
#include "platform/app/App.h"
#include "support/ProgramWorld.h"
#include "tests/localrank/local_fixture.h"
#include "tools/fixtures/Replays.h"

namespace {

using plat::app::VK_DOWN;

class LocalFlow : public vltest::ProgramWorldTest {
 protected:
  void SetUp() override {
    savedScores = Rankings;
    ProgramWorldTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    StartForm();
  }
  void TearDown() override {
    ProgramWorldTest::TearDown();
    Rankings = savedScores;
  }
  // From the title screen to the menu, then line Line chosen.
  void ChooseMenuLine(int Line) {
    ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }));
    StepWith({}, 3);
    StepWith({'Z'});
    ASSERT_EQ(Find<TTitle2>()->State[0], TTitle2::StateMenu);
    StepWith({}, 20);
    for (int i = 0; i < Line; ++i) Tap(VK_DOWN);
    ASSERT_EQ(Find<TTitle2>()->Index, Line);
    StepWith({'Z'});
  }
  // On the viewer's list: row Row's details, then confirm; the episode
  // loads and its ship appears, and for a while of play the ship's input is
  // the replay's, frame by frame.
  void PlayRow(int Row, int Episode, const char* Ship, const vlfix::ReplayFixture& Fixture) {
    TLocalReplayViewer* v = Find<TLocalReplayViewer>();
    ASSERT_NE(v, nullptr);
    // The leaving title still takes the shot button until it is gone.
    ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() == nullptr; }));
    StepWith({}, 3);
    for (int i = 0; i < Row; ++i) Tap(VK_DOWN);
    Tap('Z');
    ASSERT_EQ(v->Page, 3);
    Tap('Z');
    ASSERT_TRUE(world->ReplayPlaying) << v->LoadError;
    ASSERT_TRUE(StepUntil([&] { return world->Stage == Episode && !world->SceneLoadPending && world->Player; }, 600));
    EXPECT_TRUE(world->ReplayPlaying);
    EXPECT_EQ(world->Player->Name, Ship);
    auto playing = [&] {
      return (world->Phase == PhasePlaying || world->Phase == PhaseReady) && !world->CutScene && world->ReplayPlaying;
    };
    ASSERT_TRUE(StepUntil(playing, 3000)) << "phase " << world->Phase << " cut scene " << world->CutScene;
    int played = 0, differ = 0;
    for (int i = 0; i < 300; ++i) {
      const int32_t frame = world->Frame;
      const bool now = playing();
      StepWith({});
      if (!now || frame < 0 || frame >= ReplayFrames) continue;
      played += 1;
      for (int t = 0; t < 5; ++t) differ += world->Replay->Input[size_t(t)] != Fixture.Tracks[size_t(t)][size_t(frame)];
    }
    EXPECT_GT(played, 100);
    EXPECT_EQ(differ, 0);
  }

  TScoreTables savedScores;
};

TEST_F(LocalFlow, RankingShowsTheSampleTablesAndLeavesToTheTitle) {
  world->SceneRequest = RequestTitle;
  ChooseMenuLine(3);
  TLocalRanking* r = Find<TLocalRanking>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(vllocal::RowPlaces(r->Panels.get()),
            (std::vector<std::string>{"1", "2", "3", "3", "5", "6", "7", "8", "9", "10"}));
  StepWith({});
  StepWith({'X'});
  EXPECT_TRUE(r->Dead);
  ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr && world->Stage == SceneMenu; }));
}

TEST_F(LocalFlow, ReplayListsAndPlaysTheSyntheticReplaysAndComesBack) {
  world->SceneRequest = RequestTitle;
  ChooseMenuLine(1);
  TLocalReplayViewer* v = Find<TLocalReplayViewer>();
  ASSERT_NE(v, nullptr);
  const auto fixtures = vlfix::ProgramReplays();
  ASSERT_EQ(v->Count, int(fixtures.size()));
  for (size_t i = 0; i < fixtures.size(); ++i) {
    EXPECT_EQ(v->List[i].FileName, fixtures[i].FileName);
    EXPECT_EQ(v->List[i].Score, fixtures[i].Score);
  }
  // The gun ship's run of episode 1.
  PlayRow(0, 0, "TJiki", fixtures[0]);
  // Its end (as the pause menu's "quit" asks) brings the viewer back.
  world->SceneRequest = RequestReplayEnd;
  ASSERT_TRUE(StepUntil([&] { return Find<TLocalReplayViewer>() != nullptr; }));
  EXPECT_FALSE(world->ReplayPlaying);
  EXPECT_EQ(world->Stage, SceneMenu);
  EXPECT_EQ(Find<TLocalReplayViewer>()->Count, int(fixtures.size()));
  // The blade ship's run of episode 2.
  PlayRow(1, 1, "TJiki2", fixtures[1]);
  EXPECT_EQ(WorldReplay(world)->WeaponType, 1);
}

}  // namespace
