// The online ranking from end to end, in the game's own world on the
// synthetic program folder against a ranking server on 127.0.0.1: a player
// with a name plays episode 1 until the limit time runs out; the game over
// leads to the result ranking, which uploads the run; the server keeps it;
// the ranking browser of the title lists it and plays its replay back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/Ranking.h"
#include "core/Settings.h"
#include "core/screens/NameEntry.h"
#include "core/screens/NetRanking.h"
#include "core/screens/Overlays.h"
#include "core/screens/Title.h"
#include "core/screens/Tutorial.h"
#include "core/screens/WeaponSelect.h"
#include "platform/app/App.h"
#include "platform/net/Net.h"
#include "support/ProgramWorld.h"
#include "tools/fixtures/RankServer.h"

namespace {

class RankingFlow : public vltest::ProgramWorldTest {
 protected:
  void SetUp() override {
    savedOptions = plat::net::DefaultOptions();
    plat::net::DefaultOptions().ConnectTimeoutMs = 2000;
    plat::net::DefaultOptions().TotalTimeoutMs = 5000;
    ASSERT_GT(server.Start(), 0);
    setenv(RankingUrlVariable, server.BaseUrl().c_str(), 1);
    ProgramWorldTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    StartForm();
    // A player with a name who lets the game send the runs.
    PlayerName = {10, 11, 12, 47, 47, 47, 47, 47};
    AutoUpload = 1;
    // The main loop's pass: replies handed out between steps, a frame now
    // and then, and real time for the replies to come.
    AfterStep = [this] {
      DeliverRankingReplies();
      if (world->Frame % 16 == 0) world->Draw();
      if (world->Frame % 60 == 59) usleep(1000);
    };
  }
  void TearDown() override {
    ProgramWorldTest::TearDown();
    unsetenv(RankingUrlVariable);
    plat::net::DefaultOptions() = savedOptions;
    server.Stop();
  }
  // A press and a release, with a step between.
  void Tap(int key) {
    StepWith({key});
    StepWith({}, 2);
  }

  vlfix::RankServer server;
  plat::net::Options savedOptions;
};

TEST_F(RankingFlow, AGameOverUploadsTheRunAndTheBrowserPlaysItBack) {
  // Title, "Game Start", the tutorial, the gun ship, episode 1.
  world->SceneRequest = RequestTitle;
  ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }, 600));
  StepWith({}, 3);
  Tap('Z');
  StepWith({}, 20);
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return Find<TTutorial>() != nullptr; }, 30));
  StepWith({}, 5);
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return Find<TWeaponSelect>() != nullptr; }, 600));
  StepWith({});
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return world->Stage == 0 && !world->SceneLoadPending && world->Player; }, 600));
  ASSERT_TRUE(StepUntil([&] { return world->Phase == PhasePlaying && !world->CutScene; }, 1200));
  // A short game: the ship fires at the first waves, then the limit time
  // is nearly out, and the ship, left in the waves' way, is destroyed
  // (about 1000 steps on the program folder's episode 1).
  StepWith({'Z'}, 300);
  world->TimeLeft = 500;
  ASSERT_TRUE(StepUntil([&] { return Find<TGameOver>() != nullptr; }, 3000));
  EXPECT_FALSE(world->Unrankable);
  const int64_t score = world->Score;
  EXPECT_GT(score, 0) << "nothing shot down: a weak check of the replay";

  // The game over, then the result ranking: the local table first, and a
  // press sends the run.
  StepWith({}, 70);
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return Find<TNetRanking>() != nullptr; }, 60));
  TNetRanking* ranking = Find<TNetRanking>();
  StepWith({}, 30);
  ASSERT_EQ(server.RequestCount(), 0u) << "sent before the player asked";
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return server.RequestCount() > 0 && !ranking->Pending; }, 3000));
  EXPECT_EQ(ranking->Failed, 0);
  EXPECT_EQ(ranking->State, 2) << "the network table is shown";
  ASSERT_EQ(server.Store.Count(0), 1u);
  const std::vector<RankingRecord> stored = server.Store.List(0, false);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Score, score);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Path, std::string(vlfix::RankBasePath) + "rankingup.cgi");

  // On: the replay question ("no"), then back at the title.
  StepWith({}, 30);
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return Find<TReplayAsk2>() != nullptr; }, 200))
      << "ranking state " << ranking->State << (ranking->Dead ? " (ended)" : "");
  StepWith({}, 10);
  Tap(plat::app::VK_DOWN);
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }, 1200));
  StepWith({}, 3);

  // The browser: the fifth menu line, episode 1, by score, the list, the
  // run's details, and its replay.
  Tap('Z');
  StepWith({}, 20);
  for (int i = 0; i < 4; ++i) Tap(plat::app::VK_DOWN);
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return Find<TNetRankingReplayViewer>() != nullptr; }, 60));
  TNetRankingReplayViewer* viewer = Find<TNetRankingReplayViewer>();
  // (The title takes the shot key while it leaves.)
  StepWith({}, 40);
  Tap('Z');
  ASSERT_EQ(viewer->Page, 1);
  Tap('Z');
  ASSERT_EQ(viewer->Page, 2);
  ASSERT_TRUE(StepUntil([&] { return !viewer->Pending; }, 3000));
  ASSERT_EQ(viewer->Count, 1) << "the uploaded run is listed";
  StepWith({}, 20);
  Tap('Z');
  ASSERT_EQ(viewer->Page, 3);
  StepWith({}, 20);
  Tap('Z');
  ASSERT_TRUE(StepUntil([&] { return world->ReplayPlaying; }, 3000));
  EXPECT_EQ(viewer->Error, 0);
  // The replay plays episode 1 to its own end: the same game over.
  ASSERT_TRUE(StepUntil([&] { return world->Stage == 0 && world->Phase == PhasePlaying && !world->CutScene; }, 3000));
  ASSERT_TRUE(StepUntil([&] { return Find<TGameOver>() != nullptr || !world->ReplayPlaying; }, 20000));
  EXPECT_EQ(world->Score, score) << "the replay scores as the run did";
  for (const std::string& line : factoryLog) ADD_FAILURE() << line;
}

}  // namespace
