// A scripted fight of the gun ship against the episode-1 boss, recorded,
// saved, loaded and played back: the world, the boss's action words and the
// fields it shares with its funnels are the same after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bosses/Boss1.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "engine/base/Numeric.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"
#include "tests/support/RecordedFight.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Stage1.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::Snapshot;

TBoss* FindBoss(const TOBJList& w) { return vltest::FindLive<TBoss>(w); }

// Episode 1 with the real gun ship and the boss coming in from the right.
void SetUpFight(TOBJList& w, bool playback) {
  RandSeed = 12345;  // the visual jitter too, so whole states compare
  vlgame::StartGame(w);
  if (playback) w.ReplayPlaying = true;
  else w.Replay->Clear();
  const auto path = vlfix::ProgramFunnelPath();
  for (size_t i = 0; i < path.size() && i < w.StageFunnelPath.size(); ++i) w.StageFunnelPath[i] = {path[i].x, path[i].y};
  w.SpawnPlayer();
  SpawnObject(w, "TBoss", {700, 240});
}

// The pilot: keeps 220 px left of the weak part at its height, shoots in
// bursts, fires a missile salvo now and then and boosts once.
void Pilot(const TOBJList& w, int step) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 7) % 3 != 0);
  InjectKey('X', step % 200 == 50);
  InjectKey('C', step >= 300 && step < 360);
  const TOBJ* ship = w.Player.Get();
  const TBoss* boss = FindBoss(w);
  if (!ship || !boss) return;
  const int tx = std::max(40, RoundToInt(boss->Parts[2]->Sprite->X) - 220);
  const int ty = RoundToInt(boss->Parts[2]->Sprite->Y);
  vltest::SteerToward(*ship, tx, ty);
}

// The boss's own words and the fields it shares with its funnels.
void BossFields(const TOBJList& w, Snapshot& s) {
  s.Put("TimeLeft", w.TimeLeft);
  s.Put("Stage1BossSignal", w.Stage1BossSignal);
  s.Put("FunnelVariant", w.FunnelVariant);
  s.Put("BossMinionCount", w.BossMinionCount);
  if (const TBoss* b = FindBoss(w)) {
    for (int i = 0; i <= 12; ++i) {
      s.Put("boss.State[" + std::to_string(i) + "]", b->State[size_t(i)]);
      s.Put("boss.Timer[" + std::to_string(i) + "]", b->Timer[size_t(i)]);
    }
    s.Put("boss.FormCounter", b->FormCounter);
    s.Put("boss.MoveSpeed", int64_t(double(b->MoveSpeed) * 65536));
    s.Put("boss.MoveHeading", b->MoveHeading);
    s.Put("boss.DashHeading", b->DashHeading);
    s.Put("boss.TurretShotCounter", b->TurretShotCounter);
  }
}

class BossReplay : public vltest::WorldTest {};

TEST_F(BossReplay, ARecordedFightPlaysBackTheSameWorldAtEveryStep) {
  vlfix::TempDir dir("vl-boss1-replay");
  vltest::RecordedFight fight;
  fight.Steps = 1500;
  fight.Folder = dir.File("Replay");
  fight.SetUp = SetUpFight;
  fight.Pilot = Pilot;
  fight.Fields = BossFields;
  int bossHP = 0, bossForm = 0;
  int funnelSteps = 0;
  fight.Observe = [&funnelSteps](const TOBJList& x) {
    for (int i = 0; i < x.Count(); ++i)
      if (!x.GetObject(i)->Dead && x.GetObject(i)->Name == "TFunnel") {
        ++funnelSteps;
        break;
      }
  };
  fight.AfterLive = [&](const TOBJList& x) {
    if (const TBoss* b = FindBoss(x)) {
      bossHP = b->HP;
      bossForm = b->State[6];
    }
  };
  fight.Run();
  ASSERT_GT(bossHP, 0) << "the boss was gone at the end of the fight";
  // The fight was one: the boss broke into its second form, and its funnels
  // flew.
  EXPECT_LT(bossHP, 1500);
  EXPECT_EQ(bossForm, 3);
  EXPECT_GT(funnelSteps, 100);
  EXPECT_EQ(fight.Mismatch(), "");
}

}  // namespace
