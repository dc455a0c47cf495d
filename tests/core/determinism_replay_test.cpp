// Determinism: a small game of objects that use the input and GameRandom is
// run twice from the same scripted input, and recorded, saved, listed,
// loaded and played back; the world state must hash the same after every
// step. On a mismatch the check names the first step and the fields that
// differ.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/JoyScan.h"
#include "platform/app/App.h"
#include "core/Replay.h"
#include "tests/core/determinism_game.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::FirstMismatch;
using vlgame::Game;
using vlgame::Snapshot;

// Scripted input: which keys are down at each step.
void ApplyInput(int step) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 7) % 3 != 0);                 // shot
  InjectKey(plat::app::VK_UP, (step / 40) % 4 == 1);  // up
  InjectKey(plat::app::VK_DOWN, (step / 40) % 4 == 3);
  InjectKey(plat::app::VK_RIGHT, (step / 90) % 2 == 1);
}

std::vector<Snapshot> RunGame(int steps, int perturbAt = -1) {
  plat::input::InjectReleaseAllKeys();
  ResetButtons();
  TOBJList w(nullptr);
  vlgame::StartGame(w);
  Game g(w);
  g.Setup(perturbAt);
  std::vector<Snapshot> out;
  for (int i = 0; i < steps; ++i) {
    ApplyInput(i);
    w.Step();
    out.push_back(vlgame::Capture(w));
  }
  return out;
}

class Determinism : public vltest::WorldTest {};

TEST_F(Determinism, TheSameInputGivesTheSameWorldAtEveryStep) {
  auto a = RunGame(900);
  auto b = RunGame(900);
  EXPECT_EQ(FirstMismatch(a, b), "");
  // The run did something worth checking: enemies came and were shot.
  EXPECT_GT(a.back().Fields[1].second, 0) << "no score";
  EXPECT_GT(a.back().Fields[5].second, 3) << "few objects";
}

TEST_F(Determinism, AMismatchNamesTheFirstStepAndTheFields) {
  auto a = RunGame(400);
  auto b = RunGame(400, 299);
  std::string m = FirstMismatch(a, b);
  ASSERT_FALSE(m.empty());
  // The enemy placed at frame 299 differs from the end of step 299 on.
  EXPECT_EQ(m.rfind("step 299:", 0), 0u) << m;
  EXPECT_NE(m.find("].Y ("), std::string::npos) << m;
  EXPECT_EQ(m.find("Frame "), std::string::npos) << m;     // ... but not the frame
}

// The main loop's pattern of catch-up steps: some steps are not drawn.
bool DrawnInRecording(int step) { return step % 5 != 2 && step % 11 != 7; }

// Records an attempt from the scripted input, drawing the steps the main
// loop would draw and marking the others as skipped; returns the states.
std::vector<Snapshot> Record(TOBJList& w, int steps, std::vector<int>* drawn) {
  plat::input::InjectReleaseAllKeys();
  ResetButtons();
  vlgame::StartGame(w);
  w.Replay->Clear();
  Game g(w);
  g.Setup();
  std::vector<Snapshot> out;
  for (int i = 0; i < steps; ++i) {
    ApplyInput(i);
    w.Step();
    if (DrawnInRecording(i)) {
      w.Draw();
      drawn->push_back(i);
    } else {
      w.MarkFrameSkipped();
    }
    out.push_back(vlgame::Capture(w));
  }
  return out;
}

// Plays the world's loaded replay back with the speed buttons (shot and
// missile) and a direction held, drawing only what the replay says was
// drawn.
std::vector<Snapshot> PlayBack(TOBJList& w, int steps, std::vector<int>* drawn) {
  plat::input::InjectReleaseAllKeys();
  ResetButtons();
  vlgame::StartGame(w);
  w.ReplayPlaying = true;
  Game g(w);
  g.Setup();
  std::vector<Snapshot> out;
  for (int i = 0; i < steps; ++i) {
    plat::input::InjectKey('Z', true);
    plat::input::InjectKey('X', i % 50 < 25);
    plat::input::InjectKey(plat::app::VK_LEFT, true);
    w.Step();
    if (!w.SkipDraw) {
      w.Draw();
      drawn->push_back(i);
    }
    out.push_back(vlgame::Capture(w));
  }
  return out;
}

class ReplayDeterminism : public vltest::WorldTest {};

TEST_F(ReplayDeterminism, ASavedReplayPlaysBackTheSameWorldAtEveryStep) {
  vlfix::TempDir dir("vl-determinism");
  const std::string folder = dir.File("Replay");
  const int steps = 900;
  std::vector<int> drawnLive, drawnBack;
  std::vector<Snapshot> live;
  {
    TOBJList w(nullptr);
    live = Record(w, steps, &drawnLive);
    std::string name, why;
    ASSERT_TRUE(SaveReplay(*w.Replay, 0, PlayerName, w.Score, 0, 0, w.WeaponType, 0, &name, &why, folder)) << why;
  }
  TOBJList w(nullptr);
  TReplay* r = WorldReplay(&w);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->ScanReplayFolder(folder), 1);
  std::string why;
  ASSERT_TRUE(r->LoadFromFile(r->Entries[0].FileName, &why, folder)) << why;
  auto back = PlayBack(w, steps, &drawnBack);
  EXPECT_EQ(FirstMismatch(live, back), "");
  EXPECT_EQ(drawnBack, drawnLive) << "playback draws other frames than the recording";
  EXPECT_GT(live.back().Fields[1].second, 0) << "no score";
  EXPECT_EQ(w.SpeedMode, 0) << "the slow button was not read";
}

TEST_F(ReplayDeterminism, ADamagedTrackIsNamedByItsFirstStepAndField) {
  const int steps = 300;
  std::vector<int> drawn;
  std::vector<Snapshot> live;
  TReplay saved;
  {
    TOBJList w(nullptr);
    live = Record(w, steps, &drawn);
    saved.Tracks = w.Replay->Tracks;
  }
  // The ship moves left at step 120 of the playback only (it moved right).
  saved.Tracks[1][120] = -1;
  TOBJList w(nullptr);
  w.Replay->Tracks = saved.Tracks;
  auto back = PlayBack(w, steps, &drawn);
  std::string m = FirstMismatch(live, back);
  EXPECT_EQ(m.rfind("step 120:", 0), 0u) << m;
  EXPECT_NE(m.find("object[0].X ("), std::string::npos) << m;
}

// The same with the game's own ships: the gun ship records, the replay plays
// back with the blade ship selected and still flies the gun ship's run (and
// the other way round).
std::vector<Snapshot> RunWithRealShip(TOBJList& w, int steps, bool playback, std::vector<int>* drawn) {
  plat::input::InjectReleaseAllKeys();
  ResetButtons();
  RandSeed = 12345;  // the visual jitter too, so whole states compare
  vlgame::StartGame(w);
  if (playback) w.ReplayPlaying = true;
  else w.Replay->Clear();
  w.SpawnPlayer();
  Game g(w);
  g.AddEnemies();
  std::vector<Snapshot> out;
  for (int i = 0; i < steps; ++i) {
    if (playback) {
      plat::input::InjectKey('Z', true);
      plat::input::InjectKey('X', i % 50 < 25);
    } else {
      ApplyInput(i);
      plat::input::InjectKey('X', i % 200 == 50);    // a missile now and then
      plat::input::InjectKey('C', i >= 300 && i < 360);  // boost
    }
    w.Step();
    if (playback ? !w.SkipDraw : DrawnInRecording(i)) {
      w.Draw();
      drawn->push_back(i);
    } else {
      w.MarkFrameSkipped();
    }
    out.push_back(vlgame::Capture(w));
  }
  return out;
}

TEST_F(ReplayDeterminism, TheGamesShipsPlayBackTheirRecordedRun) {
  if (!IsObjectClassRegistered("TJiki") || !IsObjectClassRegistered("TJiki2")) GTEST_SKIP() << "no ships yet";
  for (uint8_t weapon : {uint8_t(0), uint8_t(1)}) {
    vlfix::TempDir dir("vl-determinism-ship");
    const std::string folder = dir.File("Replay");
    const int steps = 600;
    std::vector<int> drawnLive, drawnBack;
    std::vector<Snapshot> live;
    {
      TOBJList w(nullptr);
      w.WeaponType = weapon;
      live = RunWithRealShip(w, steps, false, &drawnLive);
      ASSERT_TRUE(w.Player) << "the ship was not made";
      EXPECT_EQ(w.Player->Name, weapon ? "TJiki2" : "TJiki");
      EXPECT_NE(w.Player->X, 320) << "the ship did not fly";
      std::string why;
      ASSERT_TRUE(SaveReplay(*w.Replay, 0, PlayerName, w.Score, 0, 0, w.WeaponType, 0, nullptr, &why, folder))
          << why;
    }
    TOBJList w(nullptr);
    w.WeaponType = uint8_t(1 - weapon);  // the other ship is selected
    TReplay* r = WorldReplay(&w);
    ASSERT_EQ(r->ScanReplayFolder(folder), 1);
    std::string why;
    ASSERT_TRUE(r->LoadFromFile(r->Entries[0].FileName, &why, folder)) << why;
    auto back = RunWithRealShip(w, steps, true, &drawnBack);
    EXPECT_EQ(w.Player->Name, weapon ? "TJiki2" : "TJiki") << "the replay's ship flies";
    EXPECT_EQ(FirstMismatch(live, back), "") << "weapon " << int(weapon);
    EXPECT_EQ(drawnBack, drawnLive);
  }
}

}  // namespace
