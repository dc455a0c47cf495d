// The world's step and draw: the scroll shift by group, the pause, the order
// of the step's parts, the limit time, game over, the result, the replay
// hooks, the scene requests and the pass markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "core/PassMarkers.h"
#include "tests/core/world_fixture.h"

namespace {

using vltest::ProbeLog;
using vltest::ScopedStandIns;
using vltest::TProbe;

class WorldStep : public vltest::WorldTest {};

TEST_F(WorldStep, TheScrollShiftsTheRootPartByGroup) {
  // (speed shift, offset shift) of each group at speed 7 with offsets (2, 3).
  struct Row {
    uint8_t group;
    bool speed, offsets;
  } rows[] = {{GroupPlayer, false, false},        {GroupPlayerShot, false, false}, {GroupEnemy, true, true},
              {GroupEnemyShot, true, true},      {GroupEffect, true, true},       {GroupPlayerMissile, true, true},
              {GroupEnemyMissile, false, false}, {GroupScreen, false, false},     {GroupScenery, false, true},
              {GroupSpawner, false, false},      {GroupOverlay, false, false},    {GroupMotherShip, false, false},
              {GroupScrolled, true, true},       {GroupFunnel, true, false},      {GroupObstacle, true, true}};
  StartPlaying();
  world->AutoScrollSpeed = false;
  world->FixedScrollSpeed = 7;
  world->ScrollOffsetX = 2;
  world->ScrollOffsetY = 3;
  std::vector<TProbe*> probes;
  for (const Row& r : rows) probes.push_back(&Probe("g" + std::to_string(r.group), r.group).WithPart(100, 100));
  world->Step();
  for (size_t i = 0; i < std::size(rows); ++i) {
    float dx = (rows[i].speed ? -2.0f : 0.0f) + (rows[i].offsets ? 2.0f : 0.0f);
    float dy = rows[i].offsets ? 3.0f : 0.0f;
    EXPECT_EQ(probes[i]->RootX(), 100 + dx) << "group " << int(rows[i].group);
    EXPECT_EQ(probes[i]->RootY(), 100 + dy) << "group " << int(rows[i].group);
    EXPECT_EQ(probes[i]->Age, 1);
  }
}

TEST_F(WorldStep, SpeedFiveOrNoSpeedShiftsNothingAndTheRootPartChoosesTheJoint) {
  StartPlaying();
  world->AutoScrollSpeed = false;
  for (int speed : {5, 0, -3}) {
    world->FixedScrollSpeed = speed;
    TProbe& p = Probe("e", GroupEnemy).WithPart(10, 10).WithPart(50, 50);
    p.RootPart = 1;
    world->Step();
    EXPECT_EQ(p.RootX(), 10.0f) << speed;
    EXPECT_EQ(p.Parts[1]->Sprite->X, 50.0f) << speed;
    p.Kill();
  }
  world->FixedScrollSpeed = 9;
  TProbe& p = Probe("e", GroupEnemy).WithPart(10, 10).WithPart(50, 50);
  p.RootPart = 1;
  world->Step();
  EXPECT_EQ(p.RootX(), 10.0f);
  EXPECT_EQ(p.Parts[1]->Sprite->X, 46.0f);
  // A root part that does not exist: the object still moves.
  TProbe& q = Probe("q", GroupEnemy);
  q.RootPart = 60;
  world->Step();
  EXPECT_EQ(q.Age, 1);
}

TEST_F(WorldStep, WhilePausedOnlyScreenObjectsMoveAndNothingCounts) {
  StartPlaying();
  TProbe& enemy = Probe("enemy", GroupEnemy).WithPart(100, 100);
  TProbe& screen = Probe("screen", GroupScreen);
  world->Paused = true;
  world->Phase = PhasePaused;
  world->ScrollOffsetX = 5;
  int time = world->TimeLeft;
  world->Replay->Input = {1, 1, 1, 1, 1};
  world->Step();
  EXPECT_EQ(log.Joined(), "M:screen");
  EXPECT_EQ(enemy.Age, 0);
  EXPECT_EQ(enemy.RootX(), 100.0f);
  EXPECT_EQ(screen.Age, 1);
  EXPECT_EQ(world->Frame, 0);
  EXPECT_EQ(world->TimeLeft, time);
  EXPECT_EQ(world->Replay->Tracks[0][0], 0);  // no input recorded
}

TEST_F(WorldStep, ObjectsAddedWhileMovingMoveFromTheNextStep) {
  TProbe& spawner = Probe("spawner", GroupSpawner);
  TProbe* child = nullptr;
  spawner.OnMove = [&](TProbe&) {
    if (!child) child = &Probe("child", GroupEffect);
  };
  world->Step();
  EXPECT_EQ(log.Joined(), "M:spawner");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Age, 0);
  world->Step();
  EXPECT_EQ(log.Joined(), "M:spawner M:spawner M:child");
}

TEST_F(WorldStep, DeadObjectsAreNotMovedAndAreFreedAfterTheNextCollisionPass) {
  TProbe& shot = Probe("shot", GroupPlayerShot).WithBox(100, 100);
  TProbe& enemy = Probe("enemy", GroupEnemy).WithBox(100, 100);
  TObjectRef<> rs = &shot;
  shot.OnMove = [](TProbe& s) { s.Kill(); };
  world->Step();  // the shot kills itself in its Move
  EXPECT_TRUE(rs);
  log.Events.clear();
  world->Step();  // still hits in this step's collision pass, then is freed
  EXPECT_EQ(log.Joined(), "H:shot<enemy H:enemy<shot T:shot M:enemy");
  EXPECT_FALSE(rs);
  (void)enemy;
}

TEST_F(WorldStep, LimitTimeWarningAndInfiniteTime) {
  StartPlaying();
  world->TimeLeft = 10017 + 17;
  world->Step();
  EXPECT_EQ(world->TimeLeft, 10017);
  EXPECT_EQ(world->TimeWarningFrame, 0);
  world->Step();  // frame 1: 10000, at or below the warning level now
  EXPECT_EQ(world->TimeLeft, 10000);
  EXPECT_EQ(world->TimeWarningFrame, 0);
  world->TimeLeft = 10;
  world->Step();
  EXPECT_EQ(world->TimeLeft, 0);  // held at 0
  world->Step();
  EXPECT_EQ(world->TimeLeft, 0);
  // With infinite time the clock stands, except in a replay.
  InfiniteTime = 1;
  world->TimeLeft = 5000;
  world->Step();
  EXPECT_EQ(world->TimeLeft, 5000);
  world->ReplayPlaying = true;
  world->Step();
  EXPECT_EQ(world->TimeLeft, 4983);
  InfiniteTime = 0;
}

TEST_F(WorldStep, GameOverByShipOrMotherShip) {
  ProbeLog made;
  ScopedStandIns over({"TGameOver"}, &made);
  StartPlaying();
  world->PlayerDied = true;
  world->MotherShipHP = 0;
  world->Step();
  // Both in one step: both overlays.
  EXPECT_EQ(made.Joined(), "TGameOver(0) TGameOver(1)");
  EXPECT_EQ(world->Phase, PhaseGameOver);
  EXPECT_TRUE(world->Paused);
  made.Events.clear();
  StartPlaying();
  world->PlayerDied = true;
  world->TimeLeft = 0;
  world->Step();
  EXPECT_EQ(made.Joined(), "TGameOver(2)");
}

TEST_F(WorldStep, TheResultComesOnce180StepsAfterTheClear) {
  ProbeLog made;
  ScopedStandIns result({"TResult2"}, &made);
  StartPlaying();
  world->StageCleared = true;
  world->ClearFrame = 0;
  for (int i = 0; i < 180; ++i) world->Step();
  EXPECT_TRUE(made.Events.empty());
  world->Step();  // frame 180
  EXPECT_EQ(made.Joined(), "TResult2()");
  world->ResultShown = true;
  for (int i = 0; i < 5; ++i) world->Step();
  EXPECT_EQ(made.Events.size(), 1u);
}

TEST_F(WorldStep, ScrollSpeedFollowsTheBoost) {
  StartPlaying();
  BoostState = BoostActive;
  for (int i = 0; i < 200; ++i) world->Step();
  EXPECT_EQ(world->ScrollSpeed, 11);
  BoostState = BoostNormal;
  for (int i = 0; i < 100; ++i) world->Step();
  EXPECT_EQ(world->ScrollSpeed, 5);
  EXPECT_GT(world->ScrollDistance, 200 * 5);
}

TEST_F(WorldStep, RequestsActAtTheEndOfTheStepAfterEveryMove) {
  ProbeLog made;
  ScopedStandIns pause({"TPause2"}, &made);
  StartPlaying();
  TProbe& a = Probe("a", GroupEnemy);
  TProbe& b = Probe("b", GroupEnemy);
  a.OnMove = [&](TProbe&) { world->SceneRequest = RequestPause; };
  world->Step();
  EXPECT_EQ(b.Age, 1);
  EXPECT_TRUE(world->Paused);
  EXPECT_EQ(world->Phase, PhasePaused);
  EXPECT_EQ(world->SceneRequest, 0);
  EXPECT_EQ(made.Joined(), "TPause2()");
  a.OnMove = nullptr;
  world->SceneRequest = RequestResume;
  world->Step();
  EXPECT_FALSE(world->Paused);
  EXPECT_EQ(world->Phase, PhasePlaying);
}

TEST_F(WorldStep, ThePauseButtonActsOnItsPressEdge) {
  ProbeLog made;
  ScopedStandIns pause({"TPause2"}, &made);
  StartPlaying();
  plat::input::InjectKey('A', true);  // button 3
  world->Step();
  EXPECT_EQ(world->Phase, PhasePaused);
  world->SceneRequest = RequestResume;
  world->Step();
  world->Step();  // still held: no second pause
  EXPECT_EQ(world->Phase, PhasePlaying);
  plat::input::InjectKey('A', false);
  world->Step();
  plat::input::InjectKey('A', true);
  world->Step();
  EXPECT_EQ(world->Phase, PhasePaused);
  EXPECT_EQ(made.Events.size(), 2u);
}

TEST_F(WorldStep, ReplayRecordsLivePlaysBackAndSkipsTheSameFrames) {
  StartPlaying();
  world->Replay->Clear();
  world->Replay->Input = {-1, 1, 1, 0, 1};
  world->Step();
  EXPECT_EQ(world->Replay->Tracks[0][0], -1);
  EXPECT_EQ(world->Replay->Tracks[4][0], 1);
  world->MarkFrameSkipped();  // frame 0 stepped but not drawn
  EXPECT_FALSE(world->Replay->FrameDrawn(0));
  // Playback loads the record before the objects move and skips frame 0.
  world->ReplayPlaying = true;
  world->Frame = 0;
  world->Replay->Input = {0, 0, 0, 0, 0};
  TProbe& ship = Probe("ship", GroupPlayer);
  int8_t seen = 0;
  ship.OnMove = [&](TProbe&) { seen = world->Replay->Input[0]; };
  world->Step();
  EXPECT_EQ(seen, -1);
  EXPECT_TRUE(world->SkipDraw);
  world->Step();
  EXPECT_FALSE(world->SkipDraw);
  // Speed buttons during playback: shot slow, missile fast (missile wins).
  plat::input::InjectKey('Z', true);
  plat::input::InjectKey('X', true);
  world->Step();
  EXPECT_EQ(world->SpeedMode, 2);
  plat::input::InjectKey('X', false);
  world->Step();
  EXPECT_EQ(world->SpeedMode, 0);
}

// A replay holds 12000 frames: a run that goes on past them records nothing
// more, and its playback leaves the ship on the last record it read.
TEST_F(WorldStep, FramesPastTheReplaysEndAreNeitherRecordedNorPlayedBack) {
  StartPlaying();
  world->Replay->Clear();
  const int last = ReplayFrames - 1;
  world->Frame = last;
  world->Replay->Input = {1, -1, 1, 0, 0};
  world->Step();
  EXPECT_EQ(world->Frame, ReplayFrames);
  EXPECT_EQ(world->Replay->Tracks[0][size_t(last)], 1);
  EXPECT_EQ(world->Replay->Tracks[1][size_t(last)], -1);
  const auto before = world->Replay->Tracks;
  world->Replay->Input = {-1, 1, 0, 1, 1};
  world->Step();
  world->Step();
  EXPECT_EQ(world->Frame, ReplayFrames + 2);
  EXPECT_TRUE(world->Replay->Tracks == before) << "a frame past the end was written into the tracks";
  // Playback: frame 11999 loads its record; later frames keep it and are
  // drawn.
  world->ReplayPlaying = true;
  world->Replay->Tracks[2][size_t(last)] = 0;
  world->Replay->Tracks[3][size_t(last)] = 1;
  world->Replay->SetFrameDrawn(last, true);
  world->Frame = last;
  world->Replay->Input = {0, 0, 0, 0, 0};
  TProbe& ship = Probe("ship", GroupPlayer);
  std::vector<std::array<int8_t, 5>> seen;
  ship.OnMove = [&](TProbe&) { seen.push_back(world->Replay->Input); };
  for (int i = 0; i < 3; ++i) {
    world->Step();
    EXPECT_FALSE(world->SkipDraw) << "step " << i;
  }
  ASSERT_EQ(seen.size(), 3u);
  const std::array<int8_t, 5> lastRecord{1, -1, 0, 1, 0};
  for (const auto& in : seen) EXPECT_EQ(in, lastRecord);
}

TEST_F(WorldStep, AStepThatEndsTheRunDuringTheMovesIsRecordedAsItIsPlayedBack) {
  // The ship moves first with the keys of its record; an object after it
  // ends the run in the same move pass (the time over forced, a closing
  // scene begun). The playback loads that step's keys before the moves, so
  // the run records them too; the next step is no longer the run's.
  struct Row {
    const char* what;
    std::function<void(TOBJList&)> end;
  };
  const Row rows[] = {
      {"time over forced", [](TOBJList& w) { w.ForceTimeOver(); }},
      {"cut scene begun", [](TOBJList& w) { w.CutScene = true; }},
      {"result shown", [](TOBJList& w) { w.Phase = PhaseResult; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StartPlaying();
    world->Replay->Clear();
    world->Frame = 7;
    TProbe& ship = Probe("ship", GroupPlayer);
    TProbe& ender = Probe("ender", GroupEnemy);
    bool ended = false;
    ender.OnMove = [&](TProbe&) {
      if (!ended) r.end(*world);
      ended = true;
    };
    world->Replay->Input = {1, -1, 1, 1, 0};
    world->Step();
    EXPECT_EQ(world->Replay->Tracks[0][7], 1);
    EXPECT_EQ(world->Replay->Tracks[1][7], -1);
    EXPECT_EQ(world->Replay->Tracks[3][7], 1);
    world->Replay->Input = {-1, 1, 0, 0, 1};
    world->Step();
    EXPECT_EQ(world->Replay->Tracks[0][8], 0) << "a step after the run's end is not recorded";
    EXPECT_EQ(world->Replay->Tracks[4][8], 0);
    ship.Kill();
    ender.Kill();
    world->Step();
    world->CutScene = false;
    world->Paused = false;
  }
}

TEST_F(WorldStep, DrawAddsThePassMarkersForThisFrameOnly) {
  std::vector<int> priorities;
  auto markers = [&] {
    priorities.clear();
    for (TOBJ* o : world->Items)
      if (o->Name == "TDummy") priorities.push_back(o->Parts[0]->Sprite->Priority);
    return priorities;
  };
  Probe("a", GroupEnemy);
  ExEffects = 1;
  world->Draw();
  EXPECT_EQ(markers(), (std::vector<int>{9100, 17100, 2100, 300, 51200, 25601}));
  EXPECT_EQ(log.Joined(), "D:a");  // the markers are drawn too, after the objects before them
  world->Step();  // each marker removes itself at its next Move
  world->Step();
  EXPECT_TRUE(markers().empty());
  ExEffects = 0;
  world->Draw();
  EXPECT_EQ(markers(), (std::vector<int>{2100, 300, 51200, 25601}));
  auto* m = static_cast<TDummy*>(world->Items.back());
  EXPECT_EQ(m->Group, GroupScreen);
  EXPECT_EQ(m->Parts[0]->Sprite->BlendMode, 0);
  EXPECT_EQ(m->Parts[0]->Sprite->Vertices[0].x, -16.0f);
}

TEST_F(WorldStep, FramesDrawnWhilePlayingAreCounted) {
  StartPlaying();
  world->Draw();
  world->Draw();
  world->Phase = PhaseMenu;
  world->Draw();
  EXPECT_EQ(world->FramesDrawnPlaying, 2);
}

TEST_F(WorldStep, GameRandomIsTheSeededSequenceAndDrawingMustNotUseIt) {
  // GameRandom(N) from the player's position, the seed and the frame.
  TProbe& ship = Probe("ship", GroupPlayer);
  ship.X = 320;
  ship.Y = 240;
  world->Player = &ship;
  world->Frame = 7;
  world->RandomSeed = 1;
  uint32_t s = (321u * 1u * 241u * 8u) * 214013u + 2531011u;
  uint32_t seed = s >> 16;
  EXPECT_EQ(GameRandom(world.get(), 99), int32_t(uint64_t(seed) * 100 / 65536));
  EXPECT_EQ(world->RandomSeed, seed);
  EXPECT_EQ(GameRandom(world.get(), 0), 0);
  // The same start gives the same sequence.
  std::vector<int> a, b;
  for (auto* v : {&a, &b}) {
    world->RandomSeed = 1;
    for (int i = 0; i < 20; ++i) v->push_back(GameRandom(world.get(), 1000));
  }
  EXPECT_EQ(a, b);
#ifdef NDEBUG
  // Release builds count calls made while drawing.
  uint64_t before = GameRandomCallsInDraw;
  ship.OnMove = nullptr;
  struct Drawer : TOBJ {
    using TOBJ::TOBJ;
    int Draw() override {
      GameRandom(Owner, 5);
      return 0;
    }
  };
  world->Add(new Drawer(world.get()));
  world->Draw();
  EXPECT_EQ(GameRandomCallsInDraw, before + 1);
  EXPECT_FALSE(world->InDraw);
#else
  EXPECT_DEATH(
      {
        world->InDraw = true;
        GameRandom(world.get(), 5);
      },
      "GameRandom called while drawing");
#endif
}

TEST_F(WorldStep, QuakeShakesTheScreenForItsDuration) {
  Quake(world.get(), 3, 20);
  EXPECT_TRUE(world->QuakeActive);
  for (int i = 0; i < 21; ++i) world->Step();
  EXPECT_TRUE(world->QuakeActive);
  world->Step();  // frame 21 - 0 > 20
  EXPECT_FALSE(world->QuakeActive);
}

TEST_F(WorldStep, SceneRequestsWithoutALoadedSceneShowTheLoadingScreen) {
  ProbeLog made;
  ScopedStandIns screens({"TLoadingScreen", "TTitle2", "TBoxContrl", "TReady", "TWeaponSelect"}, &made);
  Probe("old", GroupEffect);
  world->Stage = 0;
  world->SceneRequest = RequestTitle;
  world->Step();
  EXPECT_EQ(world->Stage, SceneMenu);
  EXPECT_EQ(made.Joined(), "TLoadingScreen()");
  EXPECT_EQ(world->Count(), 1);  // the old object was freed by the change
  EXPECT_TRUE(world->SkipDraw);
  EXPECT_FALSE(world->SceneLoaded[0]);
  EXPECT_TRUE(world->SceneLoaded[SceneMenu]);
  world->LoadSceneResources();  // the loading screen is done: to the title
  EXPECT_EQ(made.Events.back(), "TTitle2()");
  // The title again while the menu scene is loaded: at once.
  made.Events.clear();
  world->SceneRequest = RequestTitle;
  world->Step();
  EXPECT_EQ(made.Joined(), "TTitle2()");
  // Weapon select and get-ready.
  made.Events.clear();
  world->SceneRequest = RequestWeaponSelect;
  world->Step();
  EXPECT_EQ(made.Joined(), "TBoxContrl(7) TWeaponSelect()");
  made.Events.clear();
  world->CutScene = true;
  world->SceneRequest = RequestReady;
  world->Step();
  EXPECT_EQ(made.Joined(), "TReady(3000)");
  EXPECT_EQ(world->Phase, PhaseReady);
  EXPECT_FALSE(world->CutScene);
}

}  // namespace

namespace vltest {

// An object whose Move ends the scene (a loading screen whose load failed)
// must not free the objects the move loop has still to visit, nor itself.
TEST_F(WorldStep, ObjectsKilledDuringTheMoveLeaveTheListOnlyAtTheNextFreePass) {
  ScopedUnregistered noScoreLine("TMoji");
  StartPlaying();
  // Only the two probes: the scene's standing objects go first.
  world->KillAll();
  world->FreeDeadObjects();
  TProbe& first = Probe("first", GroupOverlay);
  TProbe& second = Probe("second", GroupOverlay);
  first.OnMove = [this](TProbe&) {
    world->KillAll();
    EXPECT_EQ(world->FreeDeadObjects(), 0);
  };
  world->Step();
  // The second object is dead and not moved, but still allocated and listed.
  EXPECT_EQ(log.Joined(), "M:first");
  ASSERT_EQ(world->Items.size(), 2u);
  EXPECT_TRUE(second.Dead);
  world->Step();
  EXPECT_TRUE(world->Items.empty());
}

}  // namespace vltest
