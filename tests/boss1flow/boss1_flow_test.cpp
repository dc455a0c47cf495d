// Episode 1 on the synthetic program folder, in the game's own world, as a
// player goes through it: the program's start-up (the main form), the title
// and its menu, the first game's questions, name entry and tutorial, the
// weapon select, the loading, the opening scene and the countdown, the
// waves, the climb, the storm tunnel and the descent (the pilot boosting
// through the quiet stretches to bring the boss time), the warning, the
// boss; then either the fight (the ship flies to the weak part and shoots,
// with its salvoes once the boss has shown its charges and second funnel
// group, until the boss breaks into its second form and dies: the dying line, the result, the ranking, the replay saved, back at
// the title, the saved replay played back through the replay viewer the
// same at every step, and the shut-down writing the scores and settings) or
// the boss left alone until the limit time runs out and it fires the eraser.
//
// A scripted pilot flies the ship from what it sees in the world; hits
// leave the ship's shield alone (the test seam), so the runs stay rankable;
// enemies that get away still cost the mothership, so the pilot must shoot
// them down. The trace the program writes on request tells
// which requests, scenes and classes each step saw; every file and archive
// member opened is watched: none may be missing, and no class asked for by
// name may be unknown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actors/Lasers.h"
#include "bosses/Boss1.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "core/SceneLoad.h"
#include "core/ScoreFile.h"
#include "core/Stage1File.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/Trace.h"
#include "core/screens/CutScenes.h"
#include "core/screens/Demos.h"
#include "core/screens/HudGauges.h"
#include "core/screens/LocalReplayViewer.h"
#include "core/screens/MenuLines.h"
#include "core/screens/NameEntry.h"
#include "core/screens/NetRanking.h"
#include "core/screens/Overlays.h"
#include "core/screens/Result.h"
#include "core/screens/ScreenWidgets.h"
#include "core/screens/Title.h"
#include "core/screens/Tutorial.h"
#include "core/screens/WeaponSelect.h"
#include "engine/base/Define.h"
#include "engine/base/ZRArc.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "platform/input/Input.h"
#include "support/EpisodeFlow.h"
#include "tests/boss1flow/FlowState.h"
#include "tools/fixtures/Settings.h"

namespace {

using plat::app::VK_DOWN;

class Boss1Flow : public vltest::EpisodeFlowTest {
 protected:
  // A player before the first game: a blank name, so the title asks about
  // the network and for the name first.
  // A frame every 16 steps is enough here.
  Boss1Flow() {
    FolderOptions.playerName.clear();
    drawEvery = 16;
  }

  void BeforeStart() override {
    savedName = PlayerName;
    // The score table of a player who has not cleared episode 1 yet: the
    // skip of the dying line stays off, and a clear tops the time table.
    vlfix::ScoreFixture scores = vlfix::SampleScores();
    for (auto& r : scores.ScoreRows[0]) r.TimeLeft = 0;
    scores.TimeRows[0] = {};
    vlfix::WriteScoreFile(dir.Path(), scores);
  }
  void TearDown() override {
    EpisodeFlowTest::TearDown();
    PlayerName = savedName;
  }

  // Every step: the episode's events by distance, the countdown's frame and
  // seed, the world's state logged or compared from the countdown on.
  void OnStep() override {
    // The episode's events come by distance, one a step at most.
    if (world->Stage == 0 && world->NextStage1Event > lastEvent) {
      eventsFired += 1;
      if (world->NextStage1Event - lastEvent > 1) eventJumps += 1;
      if (Stage1Events.Trigger[size_t(world->NextStage1Event - 1)] > world->ScrollDistance) earlyEvents += 1;
    }
    lastEvent = world->NextStage1Event;
    if (readyStep == stepNo) {
      readyFrame = world->Frame;
      readySeed = world->RandomSeed;
    }
    if (readyStep >= 0 && stepNo >= readyStep && stateSink) stateSink(size_t(stepNo - readyStep));
  }

  // Flies the ship toward (tx, ty) with the shot held (or not).
  void Steer(int tx, int ty, bool shoot) { Fly(SteerMask(tx, ty, shoot)); }
  void Chase() { Fly(ChaseMask()); }
  // The wave pilot as a player flies the long episode: it boosts through
  // the quiet stretches (not in the climb or the descent) while no enemy is
  // on screen, and keeps its missile salvoes for the boss.
  void ChaseAndBoost() {
    const bool scrolling = CountLive("TVScroll") > 0 || CountLive("TDownScroll") > 0;
    Fly(BoostWhileClear(ChaseMask() & ~Key('X'), !scrolling));
  }

  // From start-up to the episode's play, checking every screen on the way;
  // the opening is watched to its end or skipped by a press.
  void FromStartUpIntoPlay(bool skipOpening = false) {
    // Start-up: the title scene loads, then the movie screen; without a
    // movie the title follows it.
    EXPECT_EQ(world->Stage, SceneMenu);
    EXPECT_EQ(world->PendingAction, RequestOpeningMovie);
    ASSERT_GT(StepsUntilMade("TMovieManager", 600), 0);
    EXPECT_EQ(StepsUntilMade("TTitle2", 10), 2) << "the title two steps after the movie screen";
    TTitle2* title = Find<TTitle2>();
    ASSERT_NE(title, nullptr);
    StepWith({}, 3);
    // The shot key opens the seven lines; "Game Start" with a blank name
    // asks about the network first.
    Tap('Z');
    ASSERT_EQ(title->State[0], TTitle2::StateMenu);
    ASSERT_EQ(title->Menu->Count(), TTitle2::MenuLineCount);
    StepWith({}, 20);
    Tap('Z');
    TConnectAsk* ask = Find<TConnectAsk>();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->Position(), TConnectAsk::ChoiceNo);
    // (The title takes the shot key while it leaves.)
    StepWith({}, 40);
    Tap('Z');
    EXPECT_EQ(AutoUpload, 0);
    TNameEntry2* entry = Find<TNameEntry2>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Mode, TNameEntry2::ModeFirstTime);
    StepWith({}, 5);
    // Eight letters: the eighth confirms, and the tutorial comes 91 steps
    // later.
    for (int i = 0; i < 7; ++i) Tap('Z');
    EXPECT_FALSE(entry->Confirmed());
    StepWith({'Z'});
    ASSERT_TRUE(entry->Confirmed());
    typedName = entry->NameEdit;
    EXPECT_EQ(PlayerName, typedName);
    EXPECT_EQ(StepsUntilMade("TTutorial", 200), TNameEntry2::CloseSteps);
    StepWith({}, 10);
    // A shot press asks for the weapon select.
    int mark = stepNo;
    Tap('Z');
    ASSERT_TRUE(StepUntil([&] { return SawSince("made TWeaponSelect", mark); }, 60));
    TWeaponSelect* select = Find<TWeaponSelect>();
    ASSERT_NE(select, nullptr);
    StepWith({}, 5);
    StepWith({'Z'});
    ASSERT_GE(select->ChosenAge, 0);
    EXPECT_EQ(world->WeaponType, 0);
    int load = -1;
    for (int i = 1; i <= 200 && load < 0; ++i) {
      StepWith({});
      if (Saw("request " + std::to_string(RequestLoadStage))) load = i;
    }
    EXPECT_EQ(load, TWeaponSelect::LoadDelay + 1) << "the episode loads 121 steps after the choice";
    EXPECT_TRUE(Saw("made TLoadingScreen"));
    // Scene 0 from "Stage1.BIN", the start, the opening scene.
    ASSERT_GT(StepsUntilMade("TStage1StartingDemo", 600), 0);
    EXPECT_TRUE(Saw("request " + std::to_string(RequestStartStage)));
    EXPECT_EQ(world->Stage, 0);
    EXPECT_TRUE(opened.count("data/stage1.bin")) << "episode 1's archive";
    TOBJ* demo = Find<TStage1StartingDemo>();
    ASSERT_NE(demo, nullptr);
    if (skipOpening) {
      // A shot press skips it into the countdown.
      StepWith({}, 60);
      StepWith({'Z'});
      ASSERT_TRUE(Saw("request " + std::to_string(RequestRestart)));
      ASSERT_GE(readyStep, 0);
    } else {
      // The opening asks for the countdown at its age 430.
      int demoAge = -1;
      for (int i = 0; i < 600 && readyStep < 0; ++i) {
        demoAge = demo->Age;
        StepWith({});
      }
      ASSERT_GE(readyStep, 0);
      EXPECT_EQ(demoAge + 1, 430);
    }
    EXPECT_EQ(readyFrame, 0);
    EXPECT_EQ(readySeed, 1);
    EXPECT_NE(Find<TReady>(), nullptr);
    ASSERT_TRUE(StepUntil([&] { return world->Phase == PhasePlaying && !world->CutScene; }, 400));
    for (const char* hud : {"THPGauge2", "TMSGauge2", "TMiSGauge2", "TLimitTime"})
      EXPECT_EQ(CountLive(hud), 1) << hud;
  }

  // In the viewer: the saved file's row, its details, and its playback,
  // with every step from the countdown on compared with the live run's
  // (the opening skipped by a live press, or not). The steps compared.
  size_t PlayBack(TLocalReplayViewer* viewer, const std::string& file, vltest::FlowStateLog& live, size_t steps,
                  bool skipOpening) {
    int row = -1;
    for (size_t i = 0; i < viewer->List.size(); ++i)
      if (viewer->List[i].FileName == file) row = int(i);
    EXPECT_GE(row, 0) << "the saved replay is listed";
    for (int i = 0; i < row; ++i) Tap(VK_DOWN);
    Tap('Z');
    EXPECT_EQ(viewer->Page, 3);
    StepWith({}, 20);
    readyStep = -1;
    live.ResetMismatch();
    size_t compared = 0;
    stateSink = [&](size_t k) {
      if (k < steps) {
        live.Compare(k, *world);
        compared += 1;
      }
    };
    Tap('Z');
    EXPECT_TRUE(world->ReplayPlaying);
    if (skipOpening) {
      const int mark = stepNo;
      EXPECT_TRUE(StepUntil([&] { return SawSince("made TStage1StartingDemo", mark); }, 600));
      StepWith({}, 60);
      StepWith({'Z'});
      EXPECT_TRUE(Saw("request " + std::to_string(RequestRestart))) << "the skip reads the live key";
    }
    EXPECT_TRUE(StepUntil([&] { return readyStep >= 0 && size_t(stepNo - readyStep) >= steps; }, 20000));
    stateSink = nullptr;
    return compared;
  }

  // Flies the waves, the climb, the storm tunnel and the descent until the
  // boss comes; checks the warning before it and where and when it comes.
  TBoss* ReachTheBoss() {
    bool warned = false;
    int steps = 0;
    while (!Find<TBoss>() && steps < 12000) {
      ChaseAndBoost();
      ++steps;
      if (Find<TWarningGauge2>() && world->ScrollDistance > 20000) warned = true;
    }
    TBoss* boss = Find<TBoss>();
    if (!boss) {
      ADD_FAILURE() << "no boss after " << steps << " steps; phase " << world->Phase << ", mothership "
                    << world->MotherShipHP << ", distance " << world->ScrollDistance;
      return nullptr;
    }
    EXPECT_TRUE(warned) << "no warning before the boss";
    EXPECT_GT(eventsFired, 20);
    EXPECT_EQ(eventJumps, 0) << "two events in one step";
    EXPECT_EQ(earlyEvents, 0) << "an event before its distance";
    // It comes after the storm tunnel and the descent: at the normal scroll
    // speed with 11700 ms of the limit time; the boosts through the quiet
    // stretches bought the fight more than half a minute. It comes in from
    // beyond the right edge, under a clear sky.
    EXPECT_GT(boostPresses, 1);
    EXPECT_GE(world->TimeLeft, 30000);
    EXPECT_LE(world->TimeLeft, LimitTimeMs - 49500 / 11 * 17);
    EXPECT_EQ(world->SkyFlag, 1);
    EXPECT_EQ(CountLive("TDownScroll"), 0);
    EXPECT_GT(boss->X, 640);
    // Its picture is the episode file's bitmap 4: every part cuts an opaque
    // block of its own colour (the weak part red; parts 7 and 8, 13 and 14
    // share a rectangle), and the rod comes from the common effects.
    const TBitmap32* bmp = Stage1Bitmap4;
    if (!TexStage1Boss || !bmp || bmp->Width != 512 || bmp->Height != 512 || bmp->Pixels.size() < 512u * 512u) {
      ADD_FAILURE() << "the boss's picture is missing or not 512 x 512";
      return boss;
    }
    std::set<uint32_t> colours;
    for (int i = 0; i < 19; ++i) {
      const TSpriteEX& sp = *boss->Parts[size_t(i)]->Sprite;
      if (i == 17) {
        EXPECT_EQ(sp.FirstTexture(), TexEffects1);
        continue;
      }
      EXPECT_EQ(sp.FirstTexture(), TexStage1Boss) << "part " << i;
      // Just inside the block's border, away from its number.
      const int x = int(std::lround(std::min(sp.Patterns[0].U0, sp.Patterns[0].U1) * TexStage1Boss->TexWidth)) + 3;
      const int y = int(std::lround(std::min(sp.Patterns[0].V0, sp.Patterns[0].V1) * TexStage1Boss->TexHeight)) + 3;
      const uint32_t p = bmp->Pixels[size_t(y) * 512u + size_t(x)];
      EXPECT_EQ(p >> 24, 0xFFu) << "part " << i;
      if (i == 2) {
        EXPECT_EQ(p & 0xFFFFFFu, 0xFF1010u);
      }
      if (i != 8 && i != 14) colours.insert(p);
    }
    EXPECT_EQ(colours.size(), 16u) << "two parts share a colour";
    return boss;
  }


  // Fights the boss to its death: the ship keeps 220 px left of the weak
  // part and shoots; once the boss has launched its second funnel group it
  // adds its missile salvoes, one after the other.
  TBoss* FightTheBoss(TBoss* boss) {
    std::set<int> variants, actions;
    std::set<std::string> weapons;
    int formChangeHP = -1, formChangeCounter = 1, steps = 0;
    bool salvoKey = false;
    for (; steps < 8000 && !world->StageCleared; ++steps) {
      const int wx = int(boss->Parts[2]->Sprite->X), wy = int(boss->Parts[2]->Sprite->Y);
      salvoKey = !salvoKey && variants.count(1) && !world->MissileSalvoActive && world->MissileStock > 0;
      Fly(SteerMask(std::max(40, wx - 220), wy, true, salvoKey));
      for (int i = 0; i < world->Count(); ++i) {
        const TOBJ* o = world->GetObject(i);
        if (o->Dead) continue;
        if (o->Name == "TFunnel") variants.insert(world->FunnelVariant);
        if (o->Name == "TZ05Missile" || o->Name == "TBossShot0" || o->Name == "THoming") weapons.insert(o->Name);
      }
      for (int a : {0, 1, 2, 3}) if (boss->State[size_t(a)] > 0) actions.insert(a);
      if (formChangeHP < 0 && boss->State[6] != 0) {
        formChangeHP = boss->HP;
        formChangeCounter = boss->FormCounter;
      }
    }
    EXPECT_TRUE(world->StageCleared) << "the boss still has " << boss->HP << " HP after " << steps << " steps";
    EXPECT_GT(world->TimeLeft, 0);
    // Its attacks: the pod's missiles, the turret, the homing volleys, the
    // fins and the charges, and all three funnel groups.
    EXPECT_EQ(weapons, (std::set<std::string>{"TBossShot0", "THoming", "TZ05Missile"}));
    EXPECT_EQ(actions, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(variants, (std::set<int>{0, 1, 2}));
    // 1500 through the weak part broke it into form 2 with about half its
    // hit points left (shots elsewhere take a little more).
    EXPECT_LT(formChangeCounter, 1);
    EXPECT_GT(formChangeCounter, -20);
    EXPECT_LE(formChangeHP, 1500);
    EXPECT_GT(formChangeHP, 1300);
    return boss;
  }

  int lastEvent = 0, eventsFired = 0, eventJumps = 0, earlyEvents = 0;
  int readyFrame = -1;
  int64_t readySeed = -1;
  std::function<void(size_t)> stateSink;
  TPlayerName typedName{};
  TPlayerName savedName{};
};

TEST_F(Boss1Flow, FromStartUpThroughTheBossesDeathToTheRankingAndShutDownAndItsReplayPlaysBackTheSame) {
  vltest::FlowStateLog live(dir.File("live-states.bin"));
  stateSink = [&](size_t) { live.Write(*world); };
  SetShieldsHoldForTesting(true);
  FromStartUpIntoPlay();
  ASSERT_FALSE(HasFatalFailure());
  TBoss* boss = ReachTheBoss();
  ASSERT_NE(boss, nullptr);
  const int32_t bossId = boss->Id;
  FightTheBoss(boss);
  ASSERT_TRUE(world->StageCleared);

  // The death: the dying line pauses the world for 120 steps; the boss
  // sinks away and the clear frame is the frame it goes; the result comes
  // exactly 180 steps after that and adds the bonuses once.
  auto bossAlive = [&] {
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (!o->Dead && o->Id == bossId && o->Name == "TBoss") return true;
    }
    return false;
  };
  TDying* dying = Find<TDying>();
  ASSERT_NE(dying, nullptr);
  int killFrame = -1, lastAge = -1;
  bool pausedThroughout = true;
  while (Find<TDying>() && lastAge < 300) {
    pausedThroughout = pausedThroughout && world->Paused;
    lastAge = dying->Age;
    StepWith({});
  }
  // Paused from its making until its age reaches 121 (ages 0 to 121: the
  // line is not moved in the step that makes it).
  EXPECT_TRUE(pausedThroughout);
  EXPECT_EQ(lastAge, 121);
  EXPECT_FALSE(world->Paused);
  TResult2* result = nullptr;
  int32_t scoreBefore = 0, resultFrame = -1;
  for (int i = 0; i < 1500 && !result; ++i) {
    const int32_t frame = world->Frame;
    const bool was = bossAlive();
    scoreBefore = world->Score;
    StepWith({});
    if (was && !bossAlive()) killFrame = frame;
    if (Saw("made TResult2")) {
      result = Find<TResult2>();
      resultFrame = frame;
    }
  }
  ASSERT_NE(result, nullptr);
  const size_t recordedSteps = live.Steps();
  stateSink = nullptr;
  EXPECT_EQ(world->ClearFrame, killFrame) << "the clear frame is the boss's last";
  EXPECT_EQ(resultFrame - world->ClearFrame, 180);
  EXPECT_GT(result->TotalBonus, 0);
  EXPECT_EQ(world->Score, scoreBefore + result->TotalBonus);
  const int32_t finalScore = world->Score, timeLeft = world->TimeLeft;
  StepWith({}, 40);
  EXPECT_EQ(world->Score, finalScore) << "the bonuses are added once";

  // The ranking: a press opens it, with the run at the top of both of
  // episode 1's tables under the typed name.
  Tap('Z');
  ASSERT_NE(Find<TNetRanking>(), nullptr);
  EXPECT_FALSE(world->Unrankable);
  EXPECT_EQ(ScoreRanking[0][0].Score, finalScore);
  EXPECT_EQ(ScoreRanking[0][0].Name, typedName);
  EXPECT_EQ(TimeRanking[0][0].TimeLeft, timeLeft);
  EXPECT_EQ(TimeRanking[0][0].Name, typedName);
  // On to the replay question; "yes" saves the first free replay file.
  TReplayAsk2* ask = nullptr;
  for (int i = 0; i < 6 && !ask; ++i) {
    StepWith({}, 30);
    Tap('Z');
    ask = Find<TReplayAsk2>();
  }
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->Position(), TReplayAsk2::ChoiceYes);
  StepWith({}, 10);
  int firstFree = 0;
  while (plat::fs::FileExists("Replay/" + ReplayFileName(firstFree))) ++firstFree;
  // (The question goes with the press: only its file is read afterwards.)
  StepWith({'Z'});
  const std::string saved = ReplayFileName(firstFree);
  EXPECT_TRUE(plat::fs::FileExists("Replay/" + saved));
  // After the result: back at the title.
  EXPECT_GT(StepsUntilMade("TTitle2", 600), 0);

  // The replay, played through the replay viewer: the same world at every
  // step from the countdown to the result, and the same score.
  TLocalReplayViewer* viewer = OpenReplayViewer();
  ASSERT_NE(viewer, nullptr);
  const size_t compared = PlayBack(viewer, saved, live, recordedSteps, false);
  EXPECT_EQ(live.Mismatch(), "");
  EXPECT_EQ(compared, recordedSteps);
  EXPECT_GT(recordedSteps, 3000u) << "from the countdown through the fight to the result";
  EXPECT_EQ(world->Score, finalScore) << "the replay scores as the run did";

  // Shut-down: the scores with the new rows, the settings with the name.
  EndWorld();
  TScoreTables written;
  ASSERT_TRUE(LoadScoreFile(written, "Score.BIN"));
  EXPECT_EQ(written.ScoreRanking[0][0].Score, finalScore);
  EXPECT_EQ(written.ScoreRanking[0][0].Name, typedName);
  EXPECT_EQ(written.TimeRanking[0][0].TimeLeft, timeLeft);
  PlayerName = {};
  ASSERT_TRUE(LoadConfig("Config.BIN"));
  EXPECT_EQ(PlayerName, typedName);
  ExpectNothingMissing();
}

TEST_F(Boss1Flow, LeftAloneTheBossFiresTheEraserWhenTheLimitTimeRunsOutAndTheGameOverWaitsForAPress) {
  SetShieldsHoldForTesting(true);
  FromStartUpIntoPlay();
  ASSERT_FALSE(HasFatalFailure());
  TBoss* boss = ReachTheBoss();
  ASSERT_NE(boss, nullptr);
  // The ship waits low on the left without shooting (its last shots in
  // flight land first).
  for (int i = 0; i < 60; ++i) Steer(100, 420, false);
  const int32_t hp = boss->HP;
  bool timeOutStarted = false;
  int steps = 0;
  for (; steps < 7000 && !Find<TEraserCore>(); ++steps) {
    Steer(100, 420, false);
    if (boss->State[8] != 0 && !timeOutStarted) {
      timeOutStarted = true;
      EXPECT_LT(world->TimeLeft, 4000);
      EXPECT_GE(world->TimeLeft, 4000 - 17);
    }
  }
  ASSERT_NE(Find<TEraserCore>(), nullptr) << "no eraser after " << steps << " steps";
  EXPECT_TRUE(timeOutStarted);
  EXPECT_EQ(world->TimeLeft, 0);
  EXPECT_EQ(boss->State[8], 2);
  EXPECT_EQ(boss->HP, hp);
  EXPECT_FALSE(world->StageCleared);

  // The eraser sweeps the mothership away: "time over".
  ASSERT_TRUE(StepUntil([&] { return Find<TGameOver>() != nullptr; }, 600));
  TGameOver* over = Find<TGameOver>();
  EXPECT_EQ(over->Kind, 2);
  EXPECT_FALSE(world->Unrankable);
  // A press before its age 61 is used up; one from then opens the ranking.
  ASSERT_TRUE(StepUntil([&] { return over->Age >= 50; }, 100));
  Tap('Z');
  EXPECT_EQ(Find<TNetRanking>(), nullptr);
  EXPECT_FALSE(over->Done);
  ASSERT_TRUE(StepUntil([&] { return over->Age >= 62; }, 100));
  Tap('Z');
  EXPECT_NE(Find<TNetRanking>(), nullptr);
  ExpectNothingMissing();
}

TEST_F(Boss1Flow, AReplayRecordedAfterASkippedOpeningPlaysTheSameWithOrWithoutTheSkip) {
  // The ship and the enemies, the score and the world's clocks at every
  // step from the countdown on.
  vltest::FlowStateLog live(dir.File("skip-states.bin"), true);
  stateSink = [&](size_t) { live.Write(*world); };
  SetShieldsHoldForTesting(true);
  FromStartUpIntoPlay(true);
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 1500; ++i) Chase();
  stateSink = nullptr;
  StopHashing();
  const size_t recordedSteps = live.Steps();
  const int32_t score = world->Score;
  EXPECT_GT(score, 0) << "nothing shot down: a weak check";
  // The run so far kept as a replay, then back to the title.
  std::string saved, why;
  ASSERT_TRUE(SaveReplay(*world->Replay, 0, PlayerName, score, 0, uint8_t(BoostType), world->WeaponType,
                         world->FrameSkipPerMille, &saved, &why))
      << why;
  world->SceneRequest = RequestTitle;
  ASSERT_GT(StepsUntilMade("TTitle2", 600), 0);
  TLocalReplayViewer* viewer = OpenReplayViewer();
  ASSERT_NE(viewer, nullptr);
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "the opening skipped" : "the opening watched");
    EXPECT_EQ(PlayBack(viewer, saved, live, recordedSteps, skip), recordedSteps);
    EXPECT_EQ(live.Mismatch(), "");
    // The score after the last compared step.
    EXPECT_EQ(world->Score, score);
    // The replay's end: back in the viewer.
    world->SceneRequest = RequestReplayEnd;
    ASSERT_TRUE(StepUntil([&] { return (viewer = Find<TLocalReplayViewer>()) != nullptr; }, 600));
    StepWith({}, 40);
  }
  ExpectNothingMissing();
}

}  // namespace
