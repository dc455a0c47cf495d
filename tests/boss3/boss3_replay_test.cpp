// A scripted fight of the gun ship against the episode-3 boss and its bits,
// recorded, saved, loaded and played back: the world, the boss's action
// words and the bits' own words are the same after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bosses/Stage3Boss.h"
#include "bosses/Stage3BossBit.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "engine/base/Numeric.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/boss3/boss3_fixture.h"
#include "tests/core/determinism_game.h"
#include "tests/support/RecordedFight.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::Snapshot;

TStage3Boss* FindBoss(const TOBJList& w) { return vltest::FindLive<TStage3Boss>(w); }

// The gun ship, and the boss coming in from the right.
void SetUpFight(TOBJList& w, bool playback) {
  RandSeed = 4711;  // the visual jitter too, so whole states compare
  vlgame::StartGame(w);
  boss3test::LoadProgramDefinitions(w);
  if (playback) w.ReplayPlaying = true;
  else w.Replay->Clear();
  w.SpawnPlayer();
  SpawnObject(w, "TStage3Boss", {700, 240});
}

// The pilot: stays 250 px left of the boss at its height, shoots in
// bursts, fires a missile salvo now and then and boosts once.
void Pilot(const TOBJList& w, int step) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 9) % 4 != 0);
  InjectKey('X', step % 240 == 100);
  InjectKey('C', step >= 500 && step < 560);
  const TOBJ* ship = w.Player.Get();
  const TStage3Boss* boss = FindBoss(w);
  if (!ship || !boss) return;
  const int tx = std::max(40, boss->X - 250);
  const int ty = boss->Y + ((step / 120) % 2 ? 30 : -30);
  vltest::SteerToward(*ship, tx, ty);
}

void BossFields(const TOBJList& w, Snapshot& s) {
  s.Put("TimeLeft", w.TimeLeft);
  s.Put("StageCleared", w.StageCleared);
  s.Put("ClearFrame", w.ClearFrame);
  if (const TStage3Boss* b = FindBoss(w)) {
    for (int i = 0; i <= 7; ++i) {
      s.Put("boss.State[" + std::to_string(i) + "]", b->State[size_t(i)]);
      s.Put("boss.Timer[" + std::to_string(i) + "]", b->Timer[size_t(i)]);
    }
    s.Put("boss.ActionRounds", b->ActionRounds);
    s.Put("boss.BeamBitIndex", b->BeamBitIndex);
    s.Put("boss.Entrance", int64_t(b->EntranceX) * 100000 + b->EntranceY);
    s.Put("boss.GunAngle", b->GunAngle);
  }
  for (int i = 0; i < w.Count(); ++i)
    if (const auto* bit = dynamic_cast<const TStage3BossBit*>(w.GetObject(i))) {
      const std::string p = "bit[" + std::to_string(i) + "].";
      for (int k = 0; k <= 3; ++k) s.Put(p + "State[" + std::to_string(k) + "]", bit->State[size_t(k)]);
      s.Put(p + "FireCount", bit->FireCount);
      s.Put(p + "Angle", bit->Parts[0]->Angle);
    }
}

class Boss3Replay : public vltest::WorldTest {};

TEST_F(Boss3Replay, ARecordedFightPlaysBackTheSameWorldAtEveryStep) {
  vlfix::TempDir dir("vl-boss3-replay");
  vltest::RecordedFight fight;
  // Long enough for volleys, carrier passes, the orbit and the last stand,
  // short enough for the pilot to live through it.
  fight.Steps = 1500;
  fight.Folder = dir.File("Replay");
  fight.SetUp = SetUpFight;
  fight.Pilot = Pilot;
  fight.Fields = BossFields;
  int volleys = 0, passes = 0, orbitSteps = 0, lastStandSteps = 0, bossHP = 0;
  bool shipLost = false;
  fight.Observe = [&](const TOBJList& x) {
    shipLost = shipLost || x.PlayerDied;
    if (const TStage3Boss* b = FindBoss(x)) {
      orbitSteps += b->State[3] == 5;
      lastStandSteps += b->State[4] > 1;
      volleys += b->State[1] == 4 && b->Timer[1] == 1;
      passes += b->State[2] == 5 && b->Timer[2] == 1;
      bossHP = b->HP;
    }
  };
  fight.Run();
  // A lost ship would restart the attempt (and the record with it).
  ASSERT_FALSE(shipLost) << "the pilot was shot down";
  // The fight was one: five volleys, four carrier passes (two beams each),
  // and the last stand once the boss was down to a third (in place of the
  // orbit that the fourth pass had just started).
  EXPECT_EQ(volleys, 5);
  EXPECT_EQ(passes, 8);
  EXPECT_EQ(orbitSteps, 0);
  EXPECT_GT(lastStandSteps, 0);
  EXPECT_LE(bossHP, 1000);
  EXPECT_EQ(fight.Mismatch(), "");
}

}  // namespace
