// Scene requests, pending actions and the return paths after a result, on a
// bare world: what each leads to (phase, pause, scene, and the objects it
// asks the creation table for).
#include <gtest/gtest.h>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "tests/core/world_fixture.h"

using namespace vltest;

namespace {

// The menu's episode selector.
class TSelectorProbe : public TOBJ, public TStageSelectLink {
 public:
  TSelectorProbe(TOBJList* o, int s) : TOBJ(o), Selected(s) {}
  int GetSelected() const override { return Selected; }
  int Selected;
};

// Every class a scene request or a scene setup may create. The filters
// that every scene sets up are made but not recorded, to keep the rows short.
const std::vector<std::string> kRecorded = {
    "TLoadingScreen", "TBoxContrl", "TReady", "TWeaponSelect", "TPause2", "TTitle2", "TJiki", "TJiki2",
    "TStage1StartingDemo", "TStage2StartingDemo", "TStage3StartingDemo", "TStage4StartingDemo",
    "TStage5StartingDemo", "TMovieManager", "TLocalReplayViewer", "TNetRankingReplayViewer", "TSky2",
    "TCloudMaker", "TCloudMaker4", "TSea", "TUnderSea", "TDawncloud", "TDemoManager", "TSandStorm",
    "TSky_StageSelect", "TStageSelectScreenMng", "TSubmarineDemo", "TEndingStarter"};
const std::vector<std::string> kQuiet = {"TBloomingBasic", "TAlphaEffectFilter", "TAddEffectFilter", "TCountDown"};

class SceneRequests : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    recorded = std::make_unique<ScopedStandIns>(kRecorded, &made);
    quiet = std::make_unique<ScopedStandIns>(kQuiet, nullptr);
  }
  void TearDown() override {
    recorded.reset();
    quiet.reset();
    WorldTest::TearDown();
  }
  ProbeLog made;
  std::unique_ptr<ScopedStandIns> recorded, quiet;
};

struct RequestCase {
  const char* Name;
  int Stage;
  bool Loaded;  // the current scene's resources are in memory (else nothing is)
  bool Paused;
  bool Replay;
  int Request;
  // Expected after one step (a scene change that waits for its loading
  // keeps the phase it had).
  int Phase;
  bool PausedAfter;
  int StageAfter;
  int Pending;
  const char* Made;
};

const RequestCase kRequests[] = {
    {"start episode 1", 0, true, false, false, RequestStartStage, PhasePlaying, false, 0, 0,
     "TSky2() TCloudMaker(0) TCloudMaker4(0) TJiki(320,240) TBoxContrl(7) TStage1StartingDemo()"},
    // Episode 2's intro is its scripted cut scene, made by the scene setup.
    {"start episode 2", 1, true, false, false, RequestStartStage, PhasePlaying, false, 1, 0,
     "TSea(0,3) TUnderSea() TDawncloud() TDemoManager(0) TJiki(320,240) TBoxContrl(7)"},
    {"start episode 5", 4, true, false, false, RequestStartStage, PhasePlaying, false, 4, 0,
     "TSandStorm(0,0) TJiki(320,240) TBoxContrl(7) TStage5StartingDemo()"},
    {"restart episode 1", 0, true, true, false, RequestRestart, PhaseReady, false, 0, 0,
     "TSky2() TCloudMaker(0) TCloudMaker4(0) TJiki(320,240) TBoxContrl(7) TReady(3000)"},
    // No second cut scene after a restart: the intro demo object instead.
    {"restart episode 2", 1, true, true, false, RequestRestart, PhaseReady, false, 1, 0,
     "TSea(0,3) TUnderSea() TDawncloud() TJiki(320,240) TBoxContrl(7) TStage2StartingDemo()"},
    {"restart episode 3", 2, true, true, false, RequestRestart, PhaseReady, false, 2, 0,
     "TJiki(320,240) TBoxContrl(7) TStage3StartingDemo()"},
    {"restart episode 4", 3, true, false, false, RequestRestart, PhaseReady, false, 3, 0,
     "TJiki(320,240) TBoxContrl(7) TStage4StartingDemo()"},
    {"title from an episode", 0, true, true, false, RequestTitle, PhasePaused, false, SceneMenu, RequestTitle,
     "TLoadingScreen()"},
    // The menu scene is loaded: the title at once, no loading screen.
    {"title in the menu scene", SceneMenu, true, false, false, RequestTitle, PhaseMenu, false, SceneMenu, 0,
     "TSky_StageSelect() TCloudMaker(0) TCloudMaker4(0) TSandStorm(0,0) TStageSelectScreenMng() TTitle2()"},
    {"pause", 2, true, false, false, RequestPause, PhasePaused, true, 2, 0, "TPause2()"},
    {"resume", 2, true, true, false, RequestResume, PhasePlaying, false, 2, 0, ""},
    {"replay end", 2, true, false, true, RequestReplayEnd, PhasePlaying, false, SceneMenu, 6, "TLoadingScreen()"},
    {"replay end, menu loaded", SceneMenu, true, false, true, RequestReplayEnd, PhaseMenu, false, SceneMenu, 0,
     "TSky_StageSelect() TCloudMaker(0) TCloudMaker4(0) TSandStorm(0,0) TStageSelectScreenMng() TBoxContrl(7) "
     "TLocalReplayViewer()"},
    {"weapon select", SceneMenu, true, false, false, RequestWeaponSelect, PhaseMenu, false, SceneMenu, 0,
     "TSky_StageSelect() TCloudMaker(0) TCloudMaker4(0) TSandStorm(0,0) TStageSelectScreenMng() TBoxContrl(7) "
     "TWeaponSelect()"},
    {"get ready", 0, true, false, false, RequestReady, PhaseReady, false, 0, 0, "TReady(3000)"},
    // The selector below chooses episode 4 (scene 3).
    {"load the chosen episode", SceneMenu, true, false, false, RequestLoadStage, PhasePlaying, false, 3, 9,
     "TLoadingScreen()"},
    {"opening movie", 0, true, true, false, RequestOpeningMovie, PhasePaused, false, SceneMenu, 10,
     "TLoadingScreen()"},
    {"ending", 4, true, true, true, RequestEnding, PhasePaused, false, SceneEnding, 11, "TLoadingScreen()"},
    {"unknown value", 2, true, true, false, 12, PhasePaused, true, 2, 0, ""},
    {"none", 2, true, false, false, 0, PhasePlaying, false, 2, 0, ""},
};

TEST_F(SceneRequests, EachRequestLeadsToItsState) {
  for (const RequestCase& c : kRequests) {
    SCOPED_TRACE(c.Name);
    world = std::make_unique<TOBJList>(nullptr);
    world->Stage = c.Stage;
    world->SceneLoaded.fill(false);
    world->SceneLoaded[size_t(c.Stage)] = c.Loaded;
    world->Paused = c.Paused;
    world->Phase = c.Paused ? PhasePaused : (c.Request == RequestResume ? PhasePaused : PhasePlaying);
    world->ReplayPlaying = c.Replay;
    world->MotherShipHP = FullMotherShipHP;  // no game over in the step
    world->CutScene = true;
    auto* sel = new TSelectorProbe(world.get(), 3);
    world->Add(sel);
    world->StageSelect = sel;
    made.Events.clear();
    world->SceneRequest = c.Request;
    world->Step();
    EXPECT_EQ(made.Joined(), c.Made);
    EXPECT_EQ(world->Phase, c.Phase);
    EXPECT_EQ(world->Paused, c.PausedAfter);
    EXPECT_EQ(world->Stage, c.StageAfter);
    EXPECT_EQ(world->SceneRequest, c.Request == RequestLoadStage ? 0 : world->SceneRequest);
    if (c.Request == RequestReplayEnd || c.Request == RequestEnding) {
      EXPECT_FALSE(world->ReplayPlaying);
    }
    if (c.Request == RequestReady) {
      EXPECT_FALSE(world->CutScene);
      EXPECT_EQ(world->RandomSeed, 1u);
    }
    if (std::string(c.Made) == "TLoadingScreen()") {
      // Waiting for the loading screen: the new scene is marked, the old one
      // freed, drawing skipped for this step.
      EXPECT_EQ(world->PendingAction, c.Pending);
      EXPECT_TRUE(world->SceneLoadPending);
      EXPECT_TRUE(world->SceneLoaded[size_t(c.StageAfter)]);
      if (c.Stage != c.StageAfter) {
        EXPECT_FALSE(world->SceneLoaded[size_t(c.Stage)]);
      }
      EXPECT_TRUE(world->SkipDraw);
      // Only the loading screen: the rest was freed by the change.
      ASSERT_EQ(world->Count(), 1);
      EXPECT_EQ(world->GetObject(0)->Name, "TLoadingScreen");
    } else {
      EXPECT_EQ(world->PendingAction, 0);
    }
  }
}

// Episode 1 has no opening after a restart (from the pause menu, or the
// opening skipped): the countdown comes at once, and the attempt starts its
// clocks and its seed there, as the opening's own hand-over does. A replay
// recorded from such an attempt starts from the same seed as its playback.
TEST_F(SceneRequests, ARestartOfEpisodeOneStartsTheRunAfresh) {
  for (bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "playing back" : "live");
    world = std::make_unique<TOBJList>(nullptr);
    world->Stage = 0;
    world->SceneLoaded.fill(false);
    world->SceneLoaded[0] = true;
    world->Phase = PhasePlaying;
    world->ReplayPlaying = replay;
    world->RandomSeed = 987654321u;
    world->Frame = 4000;
    world->TimeLeft = 1234;
    world->StepsPlaying = 4000;
    world->SceneRequest = RequestRestart;
    world->Step();
    EXPECT_NE(made.Joined().find("TReady(3000)"), std::string::npos) << made.Joined();
    EXPECT_EQ(world->Phase, PhaseReady);
    EXPECT_EQ(world->RandomSeed, 1u);
    EXPECT_EQ(world->Frame, 0);
    EXPECT_EQ(world->TimeLeft, LimitTimeMs);
    EXPECT_EQ(world->StepsPlaying, 0);
    made.Events.clear();
  }
}

TEST_F(SceneRequests, WithoutALoadingScreenTheWorldLoadsTheSceneItself) {
  ScopedUnregistered noLoadingScreen("TLoadingScreen");
  world->Stage = SceneMenu;
  world->SceneLoaded[SceneMenu] = true;
  auto* sel = new TSelectorProbe(world.get(), 2);
  world->Add(sel);
  world->StageSelect = sel;
  world->SceneRequest = RequestLoadStage;
  world->Step();
  // Loaded at the end of the same step; the pending action asks for the start.
  EXPECT_EQ(world->Stage, 2);
  EXPECT_FALSE(world->SceneLoadPending);
  EXPECT_EQ(world->PendingAction, 0);
  EXPECT_EQ(world->SceneRequest, RequestStartStage);
  EXPECT_TRUE(made.Events.empty());
  world->Step();
  EXPECT_EQ(made.Joined(), "TJiki(320,240) TBoxContrl(7) TStage3StartingDemo()");
  EXPECT_EQ(world->Phase, PhasePlaying);
}

TEST_F(SceneRequests, ALoadingScreenThatGoesAwayBeforeLoadingDoesNotStopTheChange) {
  world->Stage = 0;
  world->SceneLoaded[0] = true;
  world->SceneRequest = RequestTitle;
  world->Step();
  ASSERT_TRUE(world->LoadingScreen);
  world->Step();  // the stand-in loads nothing: still waiting
  EXPECT_TRUE(world->SceneLoadPending);
  world->LoadingScreen->Kill();
  made.Events.clear();
  world->Step();
  EXPECT_FALSE(world->SceneLoadPending);
  EXPECT_FALSE(world->LoadingScreen);
  EXPECT_EQ(made.Events.back(), "TTitle2()");
}

TEST_F(SceneRequests, ARequestSetDuringAStepActsAfterEveryObjectMoved) {
  world->Stage = 2;
  world->SceneLoaded[2] = true;
  world->Phase = PhasePlaying;
  world->MotherShipHP = FullMotherShipHP;
  world->CutScene = true;
  auto& first = Probe("first", GroupEffect);
  first.OnMove = [this](TProbe&) { world->SceneRequest = RequestPause; };
  auto& second = Probe("second", GroupEffect);
  second.OnMove = [this](TProbe&) { log.Add(world->Paused ? "paused" : "not paused"); };
  world->Step();
  EXPECT_EQ(log.Joined(), "M:first M:second not paused");
  EXPECT_TRUE(world->Paused);
  EXPECT_EQ(made.Joined(), "TPause2()");
}

TEST_F(SceneRequests, AnEpisodeThatDoesNotExistLeadsBackToTheTitle) {
  ScopedUnregistered noLoadingScreen("TLoadingScreen");
  std::vector<std::string> reports;
  SetSceneFailureReporter([&](const std::string& t, bool fatal) {
    reports.push_back(t);
    EXPECT_FALSE(fatal);
  });
  for (int bad : {7, 120, -1}) {
    SCOPED_TRACE(bad);
    world = std::make_unique<TOBJList>(nullptr);
    world->Stage = SceneMenu;
    world->SceneLoaded[SceneMenu] = true;
    auto* sel = new TSelectorProbe(world.get(), bad);
    world->Add(sel);
    world->StageSelect = sel;
    world->SceneRequest = RequestLoadStage;
    made.Events.clear();
    reports.clear();
    for (int i = 0; i < 4 && (made.Events.empty() || made.Events.back() != "TTitle2()"); ++i) world->Step();
    ASSERT_FALSE(made.Events.empty());
    EXPECT_EQ(made.Events.back(), "TTitle2()");
    EXPECT_EQ(world->Stage, SceneMenu);
    EXPECT_EQ(reports.size(), 1u);
  }
  SetSceneFailureReporter(nullptr);
}

struct ActionCase {
  int Action;
  int32_t NetEntry;
  const char* Made;
  int Request;
};

TEST_F(SceneRequests, PendingActions) {
  const ActionCase cases[] = {
      {1, -1, "", RequestStartStage},
      {9, -1, "", RequestStartStage},
      {3, -1, "TTitle2()", 0},
      {6, -1, "TBoxContrl(7) TLocalReplayViewer()", 0},
      {6, 4, "TBoxContrl(7) TNetRankingReplayViewer()", 0},
      {10, -1, "TMovieManager(0)", 0},
      {11, -1, "", 0},
      {2, -1, "", 0},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.Action);
    world = std::make_unique<TOBJList>(nullptr);
    world->Stage = 2;  // a scene without standing objects
    world->NetReplayEntry = c.NetEntry;
    world->ReplayPlaying = true;
    world->Score = 5;
    made.Events.clear();
    world->PendingAction = uint8_t(c.Action);
    world->RunPendingAction();
    EXPECT_EQ(made.Joined(), c.Made);
    EXPECT_EQ(world->SceneRequest, c.Request);
    EXPECT_EQ(world->PendingAction, 0);
    if (c.Action == 3) {
      EXPECT_FALSE(world->ReplayPlaying);
    }
    if (c.Action == 3 || c.Action == 6 || c.Action == 11) {
      EXPECT_EQ(world->Score, 0);  // the stage was reset
    }
  }
}

struct AfterCase {
  int Stage;
  bool Cleared, Replay, NoSubmarine;
  const char* Made;
  int Request;
};

TEST_F(SceneRequests, AfterTheResult) {
  const AfterCase cases[] = {
      {1, true, false, false, "TSubmarineDemo()", 0},
      {1, true, true, false, "TSubmarineDemo()", 0},
      {1, true, false, true, "", RequestTitle},
      {1, false, false, false, "", RequestTitle},
      {0, true, true, false, "", RequestReplayEnd},
      {3, false, false, false, "", RequestTitle},
      {4, true, true, false, "", RequestReplayEnd},
      {4, true, false, false, "TEndingStarter()", 0},
      {4, false, false, false, "", RequestTitle},
      {SceneEnding, true, false, false, "", 0},
      {SceneMenu, false, false, false, "", 0},
  };
  for (const AfterCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scene " << c.Stage << " cleared " << c.Cleared << " replay " << c.Replay);
    made.Events.clear();
    world->Stage = c.Stage;
    world->StageCleared = c.Cleared;
    world->ReplayPlaying = c.Replay;
    world->NoSubmarineDemo = c.NoSubmarine;
    world->Paused = true;
    world->SceneRequest = 0;
    AfterResult(*world);
    EXPECT_EQ(made.Joined(), c.Made);
    EXPECT_EQ(world->SceneRequest, c.Request);
    if (c.Request == RequestTitle) {
      EXPECT_FALSE(world->Paused);
    }
  }
}

}  // namespace
