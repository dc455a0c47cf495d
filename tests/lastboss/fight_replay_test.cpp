// A scripted fight of the gun ship against the last boss, recorded, saved,
// loaded and played back: the world, the boss's action words and the swarm
// count are the same after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bosses/Stage5Boss3.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "engine/base/Numeric.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"
#include "tests/core/world_fixture.h"
#include "tests/lastboss/lastboss_data.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::FirstMismatch;
using vlgame::Snapshot;

TStage5Boss3* FindBoss(const TOBJList& w) {
  for (int i = 0; i < w.Count(); ++i)
    if (auto* b = dynamic_cast<TStage5Boss3*>(w.GetObject(i)); b && !b->Dead) return b;
  return nullptr;
}

void SetUpFight(TOBJList& w, bool playback) {
  RandSeed = 12345;  // the hair's sway too, so whole states compare
  vlgame::StartGame(w);
  w.Stage = 4;
  if (w.SpriteDefs.empty()) lbtest::LoadProgramDefinitions(w);
  if (playback) w.ReplayPlaying = true;
  else w.Replay->Clear();
  w.SpawnPlayer();
  ASSERT_NE(SpawnObject(w, "TStage5Boss3", {320, -200}), nullptr);
}

// The pilot: keeps 260 px left of the head at its height, shoots in bursts
// and fires a missile salvo now and then.
void Pilot(const TOBJList& w, int step) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 5) % 4 != 0);
  InjectKey('X', step % 180 == 90);
  const TOBJ* ship = w.Player.Get();
  const TStage5Boss3* boss = FindBoss(w);
  if (!ship || !boss) return;
  const int tx = std::max(40, RoundToInt(boss->Parts[2]->Sprite->X) - 260);
  const int ty = std::clamp(RoundToInt(boss->Parts[2]->Sprite->Y), 40, 440);
  InjectKey(plat::app::VK_RIGHT, ship->X < tx - 6);
  InjectKey(plat::app::VK_LEFT, ship->X > tx + 6);
  InjectKey(plat::app::VK_DOWN, ship->Y < ty - 6);
  InjectKey(plat::app::VK_UP, ship->Y > ty + 6);
}

void BossFields(const TOBJList& w, Snapshot& s) {
  s.Put("TimeLeft", w.TimeLeft);
  s.Put("BossMinionCount", w.BossMinionCount);
  if (const TStage5Boss3* b = FindBoss(w)) {
    for (int i = 0; i <= 10; ++i) {
      s.Put("boss.State[" + std::to_string(i) + "]", b->State[size_t(i)]);
      s.Put("boss.Timer[" + std::to_string(i) + "]", b->Timer[size_t(i)]);
    }
    s.Put("boss.ActionRounds", b->ActionRounds);
    s.Put("boss.CoreTarget", int64_t(b->CoreTargetX) * 100000 + b->CoreTargetY);
    s.Put("boss.HeadAngle", b->Parts[2]->Angle);
  }
}

class LastBossReplay : public vltest::WorldTest {};

TEST_F(LastBossReplay, ARecordedFightPlaysBackTheSameWorldAtEveryStep) {
  vlfix::TempDir dir("vl-lastboss-replay");
  const std::string folder = dir.File("Replay");
  const int steps = 1800;
  std::vector<int> drawnLive, drawnBack;
  std::vector<Snapshot> live;
  int bossHP = 0;
  bool rushed = false;
  {
    TOBJList w(nullptr);
    live = vlgame::RunAttempt(
        w, steps, false, [](TOBJList& x) { SetUpFight(x, false); }, [&w](int i) { Pilot(w, i); }, &drawnLive,
        [&rushed](const TOBJList& x, Snapshot& s) {
          BossFields(x, s);
          if (const TStage5Boss3* b = FindBoss(x)) rushed |= b->State[6] > 0;
        });
    const TStage5Boss3* b = FindBoss(w);
    ASSERT_NE(b, nullptr);
    bossHP = b->HP;
    std::string why;
    ASSERT_TRUE(SaveReplay(*w.Replay, 0, PlayerName, w.Score, 0, 0, w.WeaponType, 0, nullptr, &why, folder)) << why;
  }
  // The fight was one: the head took hits and the cycle reached the rush.
  EXPECT_LT(bossHP, 2560);
  EXPECT_TRUE(rushed);
  TOBJList w(nullptr);
  TReplay* r = WorldReplay(&w);
  ASSERT_EQ(r->ScanReplayFolder(folder), 1);
  std::string why;
  ASSERT_TRUE(r->LoadFromFile(r->Entries[0].FileName, &why, folder)) << why;
  auto back = vlgame::RunAttempt(
      w, steps, true, [](TOBJList& x) { SetUpFight(x, true); }, [](int) {}, &drawnBack, BossFields);
  EXPECT_EQ(FirstMismatch(live, back), "");
  EXPECT_EQ(drawnBack, drawnLive);
}

}  // namespace
