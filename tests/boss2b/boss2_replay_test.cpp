// A scripted fight of the gun ship against the episode-2 final boss and its
// guards, recorded, saved, loaded and played back: the world, the boss's
// and the guards' action words and the lasers' targets are the same after
// every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "engine/base/Numeric.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/boss2b/boss2b_fixture.h"
#include "tests/core/determinism_game.h"
#include "tests/support/RecordedFight.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::Snapshot;

TStage2Boss2* FindBoss(const TOBJList& w) { return vltest::FindLive<TStage2Boss2>(w); }

// The gun ship, and the boss with its guards coming in from the right.
void SetUpFight(TOBJList& w, bool playback) {
  RandSeed = 2718;  // the visual jitter too, so whole states compare
  vlgame::StartGame(w);
  boss2btest::LoadDefinitions(w);
  w.Stage = 1;
  if (playback) w.ReplayPlaying = true;
  else w.Replay->Clear();
  w.SpawnPlayer();
  SpawnObject(w, "TStage2Boss2", {700, 240});
}

// The pilot: keeps 220 px left of the first live guard (then of the boss),
// weaving about its height, and now and then closes in on the boss to draw
// its dodge; shoots in bursts, fires a missile salvo now and then, boosts
// once, and lets go once the stage is cleared (the ship takes no input
// then).
void Pilot(const TOBJList& w, int step) {
  using plat::input::InjectKey;
  if (w.StageCleared) return;
  InjectKey('Z', (step / 20) % 3 == 0);
  InjectKey('X', step % 300 == 100);
  InjectKey('C', step >= 700 && step < 760);
  const TOBJ* ship = w.Player.Get();
  const TOBJ* boss = FindBoss(w);
  const TOBJ* target = nullptr;
  for (int i = 0; i < w.Count() && !target; ++i)
    if (const TOBJ* o = w.GetObject(i); !o->Dead && o->Name == "TStage2Guard") target = o;
  int gap = 220;
  if (!target || (boss && (step / 150) % 4 == 3)) {
    target = boss;
    gap = (step / 150) % 4 == 3 ? 120 : 220;
  }
  if (!ship || !target) return;
  const int tx = std::max(40, target->X - gap);
  const int ty = std::clamp(target->Y + ((step / 90) % 2 ? 24 : -24), 30, 450);
  vltest::SteerToward(*ship, tx, ty);
}

void FightFields(const TOBJList& w, Snapshot& s) {
  s.Put("TimeLeft", w.TimeLeft);
  s.Put("StageCleared", w.StageCleared);
  s.Put("ScrollDistance", w.ScrollDistance);
  if (const TStage2Boss2* b = FindBoss(w)) {
    for (int i = 0; i <= 6; ++i) {
      s.Put("boss.State[" + std::to_string(i) + "]", b->State[size_t(i)]);
      s.Put("boss.Timer[" + std::to_string(i) + "]", b->Timer[size_t(i)]);
    }
    s.Put("boss.GuardsDown", b->GuardsDown);
    s.Put("boss.Entrance", int64_t(b->EntranceX) * 100000 + b->EntranceY);
    for (int c = 0; c < 8; ++c)
      if (const TBoss2BeamCore* core = b->Core(c)) {
        s.Put("core[" + std::to_string(c) + "].Target", int64_t(core->TargetX) * 100000 + core->TargetY);
        s.Put("core[" + std::to_string(c) + "].Angle", core->Angle);
      }
  }
  for (int i = 0; i < w.Count(); ++i)
    if (const auto* g = dynamic_cast<const TStage2Guard*>(w.GetObject(i))) {
      const std::string p = "guard[" + std::to_string(i) + "].";
      for (int k = 0; k <= 4; ++k) {
        s.Put(p + "State[" + std::to_string(k) + "]", g->State[size_t(k)]);
        s.Put(p + "Timer[" + std::to_string(k) + "]", g->Timer[size_t(k)]);
      }
      s.Put(p + "ShotRounds", g->ShotRounds);
      s.Put(p + "Spot", int64_t(g->EntranceX) * 100000 + g->EntranceY);
    }
}

class Boss2Replay : public vltest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    savedShield = InfiniteShield;
    InfiniteShield = 1;  // the pilot flies into the guards' fire
  }
  void TearDown() override {
    InfiniteShield = savedShield;
    WorldTest::TearDown();
  }
  uint8_t savedShield = 0;
};

TEST_F(Boss2Replay, ARecordedFightPlaysBackTheSameWorldAtEveryStep) {
  vlfix::TempDir dir("vl-boss2-replay");
  vltest::RecordedFight fight;
  fight.Steps = 3000;
  fight.Folder = dir.File("Replay");
  fight.SetUp = SetUpFight;
  fight.Pilot = Pilot;
  fight.Fields = FightFields;
  int guardsDown = 0, volleys = 0, dodges = 0, dashes = 0, bossHP = 0;
  bool cleared = false;
  fight.Observe = [&](const TOBJList& x) {
    cleared = cleared || x.StageCleared;
    if (const TStage2Boss2* b = FindBoss(x)) {
      guardsDown = b->GuardsDown;
      volleys += b->State[2] == 3 && b->Timer[2] == 1;
      dodges += b->State[3] == 3 && b->Timer[3] == 1;
      bossHP = b->HP;
    }
    for (int i = 0; i < x.Count(); ++i)
      if (const auto* g = dynamic_cast<const TStage2Guard*>(x.GetObject(i)))
        dashes += g->State[3] == 4 && g->Timer[3] == 1;
  };
  fight.Run();
  // The fight was one: the guards dashed and fell, the boss dodged and
  // fired, and it died.
  EXPECT_EQ(guardsDown, 2);
  EXPECT_GT(dashes, 0);
  EXPECT_GT(dodges, 0);
  EXPECT_GT(volleys, 0);
  EXPECT_TRUE(cleared) << "boss HP left " << bossHP;
  EXPECT_EQ(fight.Mismatch(), "");
}

}  // namespace
