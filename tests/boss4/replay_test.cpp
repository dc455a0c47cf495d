// Both episode-4 boss fights with the real gun ship, recorded, saved,
// loaded and played back: the world, the bosses' action words and the
// stage fields they write are the same after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boss4_fixture.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/screens/Demos.h"
#include "effects/BG3D.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"
#include "tests/support/RecordedFight.h"
#include "tools/fixtures/Map3D.h"
#include "tools/fixtures/ProgramFolder.h"

namespace {

using namespace boss4test;
using vlgame::Snapshot;

template <class T>
T* Find(const TOBJList& w) {
  for (int i = 0; i < w.Count(); ++i)
    if (auto* o = dynamic_cast<T*>(w.GetObject(i)); o && !o->Dead) return o;
  return nullptr;
}

// The pilot: holds the boss's height `gap` px left of it (closer in the
// stretches `closeIn` says), shooting in bursts, with a missile salvo now
// and then; at x 520 while `keepRight`; once the blast wall comes, it
// boosts away ahead of it.
void Pilot(const TOBJList& w, int step, const TOBJ* boss, int gap, bool closeIn, bool keepRight = false) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 7) % 3 != 0);
  InjectKey('X', step % 240 == 60);
  const TOBJ* ship = w.Player.Get();
  const TOBJ* blast = Find<TStage4Boss1Exp>(w);
  InjectKey('C', blast && blast->Age < 3);
  if (!ship || (!boss && !blast)) return;
  int tx = 0, ty = 240;
  if (blast) {
    tx = std::clamp(blast->X + 470, 520, 600);
  } else if (keepRight) {
    tx = 520;
  } else {
    tx = std::clamp(boss->X - (closeIn ? 150 : gap), 40, 600);
    ty = std::clamp(boss->Y, 40, 440);
  }
  vltest::SteerToward(*ship, tx, ty);
}

void BossWords(const TBossBase& b, const char* who, Snapshot& s) {
  for (int i : {0, 1, 5, 6, 7, 8}) {
    s.Put(std::string(who) + ".State[" + std::to_string(i) + "]", b.State[size_t(i)]);
    s.Put(std::string(who) + ".Timer[" + std::to_string(i) + "]", b.Timer[size_t(i)]);
  }
  s.Put(std::string(who) + ".ActionRounds", b.ActionRounds);
  s.Put(std::string(who) + ".Entrance", int64_t(b.EntranceX) * 100000 + b.EntranceY);
}

void StageFields(const TOBJList& w, Snapshot& s) {
  s.Put("TimeLeft", w.TimeLeft);
  s.Put("ScrollSpeed", w.ScrollSpeed);
  s.Put("BossKillMultiplier", w.BossKillMultiplier);
  s.Put("StageCleared", w.StageCleared);
  if (const auto* b = Find<TStage4Boss2>(w)) {
    BossWords(*b, "mech", s);
    s.Put("mech.Aim", int64_t(b->AimX) * 100000 + b->AimY);
  }
  if (const auto* b = Find<TStage4Boss1>(w)) BossWords(*b, "core", s);
  if (const auto* e = Find<TStage4Boss1Exp>(w)) s.Put("blast.Mode", e->Mode);
}

class Boss4Replay : public Boss4Test {
 protected:
  void SetUp() override {
    Boss4Test::SetUp();
    // The background manager reads its catalogues from the folder's map.
    vlfix::WriteMapArchive(dir.Path(), vlfix::ProgramOptions{});
  }
  // Episode 4 from a reset, the real gun ship in play, the background
  // manager drifting the camera as it does without a stage file, the camera
  // in the tests' fixed pose (boss4_fixture.h); then `place` adds the fight.
  void Start(TOBJList& w, bool playback, int32_t distance, const std::function<void(TOBJList&)>& place) {
    RandSeed = 12345;  // the visual jitter too, so whole states compare
    BoostState = BoostNormal;
    vltest::LoadProgramDefinitions(w);
    w.Stage = 3;
    w.ResetStage();
    w.KillAll();
    w.FreeDeadObjects();
    w.Background3D = std::make_unique<TBG3DManager>(w);
    w.SceneManager->SetCameraAngles(0, 3789, 0);
    w.SceneManager->SetCameraPosition(0, -5, -210);
    w.ScrollDistance = distance;
    w.Phase = PhasePlaying;
    if (playback) w.ReplayPlaying = true;
    else w.Replay->Clear();
    w.SpawnPlayer();
    place(w);
  }

  // Records `steps` steps live, saves and loads the replay into a fresh
  // world and plays it back; expects the same states. Returns the live
  // states' world for the fight's own checks through `check`.
  void RecordAndReplay(int steps, int32_t distance, const std::function<void(TOBJList&)>& place,
                       const std::function<void(const TOBJList&, int)>& pilot,
                       const std::function<void(const TOBJList&)>& check) {
    vltest::RecordedFight fight;
    fight.Steps = steps;
    fight.Episode = 3;
    fight.Folder =
        dir.File(std::string("Replay-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fight.Make = [this] { return std::make_unique<TOBJList>(brennox.get()); };
    fight.SetUp = [&](TOBJList& x, bool playback) { Start(x, playback, distance, place); };
    fight.Pilot = pilot;
    fight.Fields = StageFields;
    fight.AfterLive = check;
    // The fixture's own world steps aside for the fight's two.
    world.reset();
    fight.Run();
    world = std::make_unique<TOBJList>(brennox.get());
    EXPECT_EQ(fight.Mismatch(), "");
  }
};

TEST_F(Boss4Replay, TheMidBossFightPlaysBackTheSameWorldAtEveryStep) {
  int sweeps = 0, lunges = 0, lowestHP = 960;
  RecordAndReplay(
      2400, 6000, [](TOBJList& w) { SpawnObject(w, "TStage4Boss2Gene", {600, 240}); },
      [&](const TOBJList& w, int i) {
        const auto* b = Find<TStage4Boss2>(w);
        if (b) {
          sweeps += b->State[1] == 5 && b->Timer[1] == 0;
          lunges += b->State[7] == 2 && b->Timer[7] == 0;
          lowestHP = std::min(lowestHP, b->HP);
        }
        // Closes in now and then, so the mech lunges.
        Pilot(w, i, b, 300, (i / 300) % 2 == 1);
      },
      [](const TOBJList&) {});
  // The fight was one: sweeps, a lunge, and damage taken.
  EXPECT_GE(sweeps, 3);
  EXPECT_GE(lunges, 1);
  EXPECT_LE(lowestHP, 0);
}

TEST_F(Boss4Replay, TheCoreFightAndItsBlastPlayBackTheSameWorldAtEveryStep) {
  bool halted = false, blast = false;
  RecordAndReplay(
      2500, 47800, [](TOBJList& w) { SpawnObject(w, "TStage4Boss1", {700, 240}); },
      [&](const TOBJList& w, int i) {
        const auto* b = Find<TStage4Boss1>(w);
        halted = halted || (b && w.ScrollSpeed == 0 && w.ScrollDistance == TStage4Boss1::HoldDistance);
        blast = blast || Find<TStage4Boss1Exp>(w) != nullptr;
        // Away to the right before the wall goes off.
        Pilot(w, i, b, 220, false, b && b->State[5] > 0);
      },
      [&](const TOBJList& w) {
        EXPECT_TRUE(halted);
        EXPECT_TRUE(blast);
        EXPECT_GT(w.Score, 100000);  // beaten, not given up
        // The ship outran the wall into the ending.
        EXPECT_GT(w.ScrollDistance, TStage4Boss1Exp::EndDistance);
        EXPECT_TRUE(w.StageCleared);
        EXPECT_NE(Find<TStage4EndingDemo>(w), nullptr);
        EXPECT_GT(w.PlayerState().HP, 0);
      });
}

}  // namespace
