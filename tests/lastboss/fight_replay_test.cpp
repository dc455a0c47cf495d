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
#include "tests/support/RecordedFight.h"
#include "tests/core/world_fixture.h"
#include "tests/lastboss/lastboss_data.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::Snapshot;

TStage5Boss3* FindBoss(const TOBJList& w) { return vltest::FindLive<TStage5Boss3>(w); }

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
  vltest::SteerToward(*ship, tx, ty);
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
  vltest::RecordedFight fight;
  fight.Steps = 1800;
  fight.Folder = dir.File("Replay");
  fight.SetUp = SetUpFight;
  fight.Pilot = Pilot;
  fight.Fields = BossFields;
  int bossHP = -1;
  bool rushed = false;
  fight.Observe = [&rushed](const TOBJList& x) {
    if (const TStage5Boss3* b = FindBoss(x)) rushed |= b->State[6] > 0;
  };
  fight.AfterLive = [&bossHP](const TOBJList& x) {
    if (const TStage5Boss3* b = FindBoss(x)) bossHP = b->HP;
  };
  fight.Run();
  ASSERT_GE(bossHP, 0) << "the boss was gone at the end of the fight";
  // The fight was one: the head took hits and the cycle reached the rush.
  EXPECT_LT(bossHP, 2560);
  EXPECT_TRUE(rushed);
  EXPECT_EQ(fight.Mismatch(), "");
}

}  // namespace
