// Record and replay with the real ships: scripted input flies, fires, boosts,
// launches salvos and swings the blade through an attempt against targets
// placed by GameRandom; the attempt is saved as a replay file, loaded into a
// new world and played back, and the world must hash the same at every step
// (the first differing step and its fields are named otherwise). The
// playback runs with other keys held, another boost setting and another
// library seed, none of which may matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "actors/PlayerShip.h"
#include "core/Replay.h"
#include "engine/base/Define.h"
#include "platform/app/App.h"
#include "tests/actors/ship_fixture.h"
#include "tests/core/determinism_game.h"
#include "tests/support/RecordedFight.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::Snapshot;
using vlgame::TGameProbe;

// Targets that drift left, placed by GameRandom, and take the damage of
// shots, missiles (with the missile's multiplier) and the blade (once per
// attack serial).
void AddTargets(TOBJList& w) {
  auto* spawner = new TGameProbe(&w, "spawner", GroupSpawner, 0, 0);
  w.Add(spawner);
  spawner->OnMove = [&w](TGameProbe& sp) {
    if (sp.Age % 20 != 0) return;
    auto* e = new TGameProbe(&w, "target", GroupEnemy, 600, 60 + GameRandom(&w, 360));
    w.Add(e);
    e->Id = NextObjectId++;
    e->HP = 40 + GameRandom(&w, 60);
    e->LockHP = e->HP;
    e->Damage = 50;
    e->ScoreValue = 100;
    e->OnMove = [&w](TGameProbe& en) {
      const int dy = GameRandom(&w, 2) - 1;
      en.Parts[0]->MoveBy(-3, float(dy));
      en.X -= 3;
      en.Y += dy;
      if (en.X < -40) en.Kill();
    };
    e->OnHit = [](TGameProbe& en, TOBJ* other) {
      if (en.Dead) return;
      int damage = 0;
      if (other->Group == GroupPlayerShot) damage = other->Damage;
      if (other->Group == GroupPlayerMissile) {
        damage = other->Damage;
        en.ScoreMultiplier = other->ScoreMultiplier;
      }
      if (other->Group == GroupPlayer && other->PartHit[17] && en.AttackSerial < other->AttackSerial) {
        en.AttackSerial = other->AttackSerial;
        damage = other->Damage;
      }
      en.HP -= damage;
      if (damage > 0 && en.HP <= 0) en.Defeated();
    };
  };
}

// The scripted attempt: which keys are down at each step.
void ApplyInput(int step) {
  using plat::input::InjectKey;
  namespace app = plat::app;
  InjectKey('Z', (step / 9) % 4 != 0 && step < 700);
  InjectKey('X', step == 120 || step == 121 || step == 420 || step == 640);
  InjectKey('C', (step >= 200 && step < 203) || (step >= 300 && step < 360) || step == 500);
  InjectKey(app::VK_UP, (step / 37) % 5 == 1);
  InjectKey(app::VK_DOWN, (step / 37) % 5 == 3);
  InjectKey(app::VK_RIGHT, (step / 53) % 3 == 1);
  InjectKey(app::VK_LEFT, (step / 53) % 3 == 2);
}

// The gameplay state: the world's numbers and every object that takes part
// in play. Effects and overlays (groups 4 and 10) are left out, except the
// salvo controller: sparks, flames, smoke and vapour may scatter by the
// library generator, which a replay does not repeat.
Snapshot CaptureWithShip(const TOBJList& w) {
  Snapshot s;
  s.Put("Frame", w.Frame);
  s.Put("Score", w.Score);
  s.Put("HitCount", w.HitCount);
  s.Put("RandomSeed", w.RandomSeed);
  s.Put("ScrollSpeed", w.ScrollSpeed);
  s.Put("ScrollDistance", w.ScrollDistance);
  int n = 0;
  for (int i = 0; i < w.Count(); ++i) {
    const TOBJ* o = w.GetObject(i);
    if ((o->Group == GroupEffect || o->Group == GroupOverlay) && o->Name != "TMakeMissile2") continue;
    const std::string p = o->Name + "[" + std::to_string(n++) + "].";
    s.Put(p + "Group", o->Group);
    s.Put(p + "X", o->X);
    s.Put(p + "Y", o->Y);
    s.Put(p + "HP", o->HP);
    s.Put(p + "Age", o->Age);
    s.Put(p + "Dead", o->Dead);
    if (o->PartCount > 0 && o->Parts[0]) {
      s.Put(p + "PartX", int64_t(o->Parts[0]->Sprite->X * 256));
      s.Put(p + "PartY", int64_t(o->Parts[0]->Sprite->Y * 256));
    }
  }
  s.Put("PlayObjects", n);
  s.Put("BoostState", BoostState);
  s.Put("PlayerInvincible", w.PlayerInvincible);
  s.Put("ShootingEnabled", w.ShootingEnabled);
  s.Put("MissileStock", w.MissileStock);
  s.Put("PlayerShield", w.PlayerShield);
  uint64_t locks = 0;  // unsigned: the hash wraps
  for (int i = 0; i < LockSlotCount; ++i) locks = locks * 31 + uint64_t(int64_t(w.LockTargetId[size_t(i)]));
  s.Put("LockTargets", int64_t(locks));
  if (auto* ship = dynamic_cast<const TPlayerShip*>(w.Player.Get())) {
    s.Put("ship.Slash", ship->ActionState[2]);
    s.Put("ship.SlashTimer", ship->ActionTimer[2]);
    s.Put("ship.Knock", ship->ActionState[1]);
    s.Put("ship.AttackSerial", ship->AttackSerial);
    s.Put("ship.Speed", ship->Speed);
    s.Put("ship.BodyAngle", ship->Parts[1]->Angle);
    s.Put("ship.BodyX", int64_t(ship->Parts[1]->Sprite->X * 256));
    s.Put("ship.BodyY", int64_t(ship->Parts[1]->Sprite->Y * 256));
  }
  return s;
}

class ShipReplay : public vltest::WorldTest, public testing::WithParamInterface<int> {};

TEST_P(ShipReplay, ARecordedAttemptPlaysBackTheSameWorldAtEveryStep) {
  const uint8_t weapon = uint8_t(GetParam());
  const int recordedBoostType = weapon == 0 ? 1 : 0;
  const int steps = 800;
  vlfix::TempDir dir("vl-ship-replay");
  const std::string folder = dir.File("Replay");

  std::vector<Snapshot> live;
  int liveScore = 0, liveMissiles = 0;
  {
    plat::input::InjectReleaseAllKeys();
    ResetButtons();
    TOBJList w(nullptr);
    BoostType = recordedBoostType;
    RandSeed = 12345;
    vlgame::StartGame(w);
    w.Replay->Clear();
    w.WeaponType = weapon;
    w.SpawnPlayer();
    ASSERT_NE(dynamic_cast<TPlayerShip*>(w.Player.Get()), nullptr);
    AddTargets(w);
    for (int i = 0; i < steps; ++i) {
      ApplyInput(i);
      w.Step();
      w.Draw();
      live.push_back(CaptureWithShip(w));
    }
    liveScore = w.Score;
    liveMissiles = 8 - w.MissileStock;
    std::string name, why;
    ASSERT_TRUE(SaveReplay(*w.Replay, 0, PlayerName, w.Score, 0, uint8_t(BoostType), w.WeaponType, 0, &name, &why,
                           folder))
        << why;
  }
  // The attempt did what it should exercise.
  EXPECT_GT(liveScore, 0) << "nothing was hit";
  EXPECT_GE(liveMissiles, 2) << "no salvo";

  // Plays the saved file back; Damage, when set, changes the loaded tracks.
  auto playBack = [&](const std::function<void(TReplay&)>& Damage) {
    plat::input::InjectReleaseAllKeys();
    ResetButtons();
    TOBJList w(nullptr);
    TReplay* r = WorldReplay(&w);
    EXPECT_NE(r, nullptr);
    std::vector<Snapshot> back;
    if (!r) return back;
    EXPECT_EQ(r->ScanReplayFolder(folder), 1);
    std::string why;
    EXPECT_TRUE(r->LoadFromFile(r->Entries[0].FileName, &why, folder)) << why;
    if (Damage) Damage(*r);
    BoostType = 1 - recordedBoostType;  // the replay's own type must win
    RandSeed = 999;                     // visual randomness must not matter
    vlgame::StartGame(w);
    w.ReplayPlaying = true;
    w.SpawnPlayer();
    EXPECT_EQ(w.WeaponType, weapon);
    AddTargets(w);
    for (int i = 0; i < steps; ++i) {
      plat::input::InjectKey('C', i % 30 < 15);
      plat::input::InjectKey(plat::app::VK_DOWN, true);
      w.Step();
      w.Draw();
      back.push_back(CaptureWithShip(w));
    }
    return back;
  };
  EXPECT_EQ(vlgame::FirstMismatch(live, playBack({})), "");
  // The check sees a changed record: the ship goes down instead at step 150.
  const std::string m = vlgame::FirstMismatch(live, playBack([](TReplay& r) { r.Tracks[0][150] = 1; }));
  EXPECT_EQ(m.rfind("step 150:", 0), 0u) << m;
  BoostType = 0;
  plat::input::InjectReleaseAllKeys();
}

INSTANTIATE_TEST_SUITE_P(BothShips, ShipReplay, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param == 0 ? "GunShip" : "BladeShip"; });

// A clear ends the pilot's control: from the step the stage is cleared until
// the result screen the ship reads no direction, live or played back, so
// the recorded run and its playback keep the ship in the same place while
// the pilot still holds the keys.
class ClearedReplay : public vltest::WorldTest, public testing::WithParamInterface<int> {};

TEST_P(ClearedReplay, TheShipStandsTheSameInRunAndPlaybackFromTheClearToTheResult) {
  const uint8_t weapon = uint8_t(GetParam());
  static constexpr int clearStep = 150;
  vlfix::TempDir dir("vl-ship-clear-replay");
  vltest::RecordedFight fight;
  // The run ends with the step that opens the result, 180 steps after the
  // clear.
  fight.Steps = clearStep + 181;
  fight.Folder = dir.File("Replay");
  fight.SetUp = [weapon](TOBJList& w, bool playback) {
    BoostType = 0;
    RandSeed = 12345;
    vlgame::StartGame(w);
    if (playback) {
      w.ReplayPlaying = true;
    } else {
      w.Replay->Clear();
      w.WeaponType = weapon;
    }
    w.SpawnPlayer();
    // What a beaten last boss leaves in the world: the stage cleared and the
    // result's clock started.
    auto* boss = new TGameProbe(&w, "beaten boss", GroupSpawner, 0, 0);
    w.Add(boss);
    boss->OnMove = [&w](TGameProbe&) {
      if (w.Frame != clearStep) return;
      w.StageCleared = true;
      w.ClearFrame = w.Frame;
    };
  };
  // Steers in a wide zig-zag and shoots, through the clear and beyond.
  fight.Pilot = [](const TOBJList& w, int step) {
    using plat::input::InjectKey;
    if (const TOBJ* ship = w.Player.Get())
      vltest::SteerToward(*ship, (step / 60) % 2 == 0 ? 520 : 120, (step / 45) % 2 == 0 ? 380 : 100);
    InjectKey('Z', (step / 5) % 2 == 0);
  };
  // Where the ship was when the stage was cleared, and how far it went
  // from there (a shot of the clear's step still recoils by a pixel).
  int clearX = -1, clearY = -1, farthest = 0;
  fight.Fields = [](const TOBJList& w, Snapshot& s) {
    s.Put("ResultShown", w.ResultShown);
    if (auto* ship = dynamic_cast<const TPlayerShip*>(w.Player.Get())) {
      s.Put("ship.BodyX", int64_t(ship->Parts[1]->Sprite->X * 256));
      s.Put("ship.BodyY", int64_t(ship->Parts[1]->Sprite->Y * 256));
    }
  };
  fight.Observe = [&](const TOBJList& w) {
    const TOBJ* ship = w.Player.Get();
    if (!ship || !w.StageCleared) return;
    if (clearX < 0) {
      clearX = ship->X;
      clearY = ship->Y;
    }
    farthest = std::max({farthest, std::abs(ship->X - clearX), std::abs(ship->Y - clearY)});
  };
  bool resultLive = false;
  fight.AfterLive = [&](const TOBJList& w) { resultLive = w.ResultShown; };
  fight.Run();
  EXPECT_TRUE(resultLive) << "the run did not reach the result";
  EXPECT_LE(farthest, 2) << "the live ship flew on after the clear";
  EXPECT_EQ(fight.Mismatch(), "");
  BoostType = 0;
}

INSTANTIATE_TEST_SUITE_P(BothShips, ClearedReplay, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param == 0 ? "GunShip" : "BladeShip"; });

}  // namespace
