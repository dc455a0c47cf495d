// Scripted fights of the gun ship against episode 5's sea form and against
// the swordsman with its four bits, each recorded, saved, loaded and played
// back: the world, the boss's action words and (for the swordsman) its
// bits' words are the same after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bosses/Stage3BossBit.h"
#include "bosses/Stage5Boss1.h"
#include "bosses/Stage5Boss2.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "engine/base/Numeric.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"
#include "tests/core/world_fixture.h"
#include "tests/support/ProgramDefinitions.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::FirstMismatch;
using vlgame::Snapshot;

template <class T>
T* FindLive(const TOBJList& w) {
  for (int i = 0; i < w.Count(); ++i)
    if (auto* b = dynamic_cast<T*>(w.GetObject(i)); b && !b->Dead) return b;
  return nullptr;
}

// Episode 5's world with the program folder's definitions, the gun ship,
// and the boss made through the creation table.
void SetUpFight(TOBJList& w, bool playback, const char* Boss, int X, int Y) {
  RandSeed = 2718;  // the visual jitter too, so whole states compare
  vlgame::StartGame(w);
  w.Stage = 4;
  vltest::LoadProgramDefinitions(w);
  if (playback) w.ReplayPlaying = true;
  else w.Replay->Clear();
  w.SpawnPlayer();
  ASSERT_NE(SpawnObject(w, Boss, {X, Y}), nullptr);
}

// The pilot: keeps 250 px left of the point the boss is hit at, weaving up
// and down, shoots in bursts and fires a missile salvo now and then.
void Pilot(const TOBJList& w, int step, const TOBJ* boss) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 7) % 4 != 0);
  InjectKey('X', step % 200 == 120);
  const TOBJ* ship = w.Player.Get();
  if (!ship || !boss) return;
  const int tx = std::max(40, boss->X - 250);
  const int ty = std::clamp(boss->Y + ((step / 90) % 2 ? 60 : -60), 40, 440);
  InjectKey(plat::app::VK_RIGHT, ship->X < tx - 6);
  InjectKey(plat::app::VK_LEFT, ship->X > tx + 6);
  InjectKey(plat::app::VK_DOWN, ship->Y < ty - 6);
  InjectKey(plat::app::VK_UP, ship->Y > ty + 6);
}

void BossWords(const TBossBase& b, int Actions, Snapshot& s) {
  for (int i = 0; i <= Actions; ++i) {
    s.Put("boss.State[" + std::to_string(i) + "]", b.State[size_t(i)]);
    s.Put("boss.Timer[" + std::to_string(i) + "]", b.Timer[size_t(i)]);
  }
  s.Put("boss.HP", b.HP);
  s.Put("boss.ActionRounds", b.ActionRounds);
  s.Put("boss.Entrance", int64_t(b.EntranceX) * 100000 + b.EntranceY);
  s.Put("boss.GunAngle", b.GunAngle);
}

void SeaFormFields(const TOBJList& w, Snapshot& s) {
  s.Put("MotherShipHP", w.MotherShipHP);
  if (const auto* b = FindLive<TStage5Boss1>(w)) {
    BossWords(*b, 9, s);
    s.Put("boss.LeapSpeed", RoundToInt(double(b->LeapSpeed) * 1000.0));
  }
}

void SwordsmanFields(const TOBJList& w, Snapshot& s) {
  s.Put("MotherShipHP", w.MotherShipHP);
  if (const auto* b = FindLive<TStage5Boss2>(w)) {
    BossWords(*b, 8, s);
    s.Put("boss.EscortCount", b->EscortCount);
    s.Put("boss.VolleyCount", b->VolleyCount);
    s.Put("boss.AimAngle", b->AimAngle);
    s.Put("boss.Blades", int64_t(b->Parts[12]->Sprite->Collidable) * 2 + b->Parts[13]->Sprite->Collidable);
  }
  for (int i = 0; i < w.Count(); ++i)
    if (const auto* bit = dynamic_cast<const TStage3BossBit*>(w.GetObject(i))) {
      const std::string p = "bit[" + std::to_string(i) + "].";
      for (int k = 0; k <= 3; ++k) s.Put(p + "State[" + std::to_string(k) + "]", bit->State[size_t(k)]);
      s.Put(p + "Angle", bit->Parts[0]->Angle);
      s.Put(p + "X", bit->X);
      s.Put(p + "Y", bit->Y);
    }
}

class Episode5Replay : public vltest::WorldTest {
 protected:
  // Records Steps steps of the fight, saves the replay, loads it into a new
  // world and plays it back; Watch sees the live world after every step.
  template <class Boss>
  void RecordAndPlayBack(const char* Name, int X, int Y, int Steps,
                         const std::function<void(const TOBJList&, Snapshot&)>& Fields,
                         const std::function<void(const Boss&)>& Watch) {
    vlfix::TempDir dir("vl-episode5-replay");
    const std::string folder = dir.File("Replay");
    std::vector<int> drawnLive, drawnBack;
    std::vector<Snapshot> live;
    bool shipLost = false;
    {
      TOBJList w(nullptr);
      live = vlgame::RunAttempt(
          w, Steps, false, [&](TOBJList& x) { SetUpFight(x, false, Name, X, Y); },
          [&w](int i) { Pilot(w, i, FindLive<Boss>(w)); }, &drawnLive,
          [&](const TOBJList& x, Snapshot& s) {
            Fields(x, s);
            shipLost = shipLost || x.PlayerDied;
            if (const Boss* b = FindLive<Boss>(x)) Watch(*b);
          });
      std::string why;
      ASSERT_TRUE(SaveReplay(*w.Replay, 0, PlayerName, w.Score, 0, 0, w.WeaponType, 0, nullptr, &why, folder))
          << why;
    }
    // A lost ship would restart the attempt (and the record with it).
    ASSERT_FALSE(shipLost) << "the pilot was shot down";
    TOBJList w(nullptr);
    TReplay* r = WorldReplay(&w);
    ASSERT_EQ(r->ScanReplayFolder(folder), 1);
    std::string why;
    ASSERT_TRUE(r->LoadFromFile(r->Entries[0].FileName, &why, folder)) << why;
    auto back = vlgame::RunAttempt(
        w, Steps, true, [&](TOBJList& x) { SetUpFight(x, true, Name, X, Y); }, [](int) {}, &drawnBack, Fields);
    EXPECT_EQ(FirstMismatch(live, back), "");
    EXPECT_EQ(drawnBack, drawnLive);
  }
};

TEST_F(Episode5Replay, ARecordedFightWithTheSeaFormPlaysBackTheSameWorldAtEveryStep) {
  int lowestHP = 1280;
  bool fanned = false, volleyed = false;
  RecordAndPlayBack<TStage5Boss1>("TStage5Boss1", 700, 240, 1500, SeaFormFields, [&](const TStage5Boss1& b) {
    lowestHP = std::min(lowestHP, b.HP);
    volleyed |= b.State[1] == 4;
    fanned |= b.State[2] > 0;
  });
  // The fight was one: the weak part took hits, the volleys and the fans
  // came.
  EXPECT_LT(lowestHP, 1280);
  EXPECT_TRUE(volleyed);
  EXPECT_TRUE(fanned);
}

TEST_F(Episode5Replay, ARecordedFightWithTheSwordsmanPlaysBackTheSameWorldAtEveryStep) {
  int lowestHP = 2000;
  bool cut = false, column = false;
  RecordAndPlayBack<TStage5Boss2>("TStage5Boss2", 400, -200, 1500, SwordsmanFields, [&](const TStage5Boss2& b) {
    lowestHP = std::min(lowestHP, b.HP);
    cut |= b.State[1] == 10;
    column |= b.State[2] >= 3;
  });
  // The fight was one: the boss took hits, cut twice in a beam dash and
  // reached the column volley with its escorts.
  EXPECT_LT(lowestHP, 2000);
  EXPECT_TRUE(cut);
  EXPECT_TRUE(column);
}

}  // namespace
