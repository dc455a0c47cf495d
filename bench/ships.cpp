// A busy step of the player's ships: the gun ship boosting and firing while
// two missile salvos trail smoke at the highest effect level (one puff per
// 16 px), against a row of slow targets; and the blade ship's spin.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "actors/Jiki.h"
#include "actors/Jiki2.h"
#include "actors/Missile.h"
#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"

namespace {

// A target that stays where it is and never dies, so locked missiles home
// on it for the whole run.
class TTarget : public TOBJ {
 public:
  TTarget(TOBJList* owner, int x, int y) : TOBJ(owner) {
    Name = "TTarget";
    Group = GroupEnemy;
    X = x;
    Y = y;
    Id = NextObjectId++;
    HP = 1000000;
    LockHP = 1000000;
    Armour = 30;
    TJoint* j = AddBlankPart(0, x - 10, y - 10, 20, 20, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, 20}, {20, 20}, {20, 0}, 2);
    j->Sprite->Collidable = 1;
  }
};

std::unique_ptr<TOBJList> MakeWorld(uint8_t weapon) {
  plat::gfx::SetBackend(plat::gfx::Backend::Null);
  plat::input::SetInjectionForTesting(true);
  plat::input::InjectReleaseAllKeys();
  SetObjectFactoryLog([](const std::string&) {});
  SoundOn = 0;
  auto w = std::make_unique<TOBJList>(nullptr);
  EffectLevel = 2;
  w->Stage = 0;
  w->ResetStage();
  w->WeaponType = weapon;
  w->SpawnPlayer();
  for (int i = 0; i < 6; ++i) w->Add(new TTarget(w.get(), 560, 60 + 70 * i));
  return w;
}

void BM_GunShipBoostingWithTwoSalvos(benchmark::State& state) {
  auto w = MakeWorld(0);
  auto* ship = dynamic_cast<TJiki*>(w->Player.Get());
  ship->SetBoostPose(true);
  // Warm up: two salvos in flight, the trails grown.
  for (int i = 0; i < 60; ++i) {
    plat::input::InjectKey('Z', true);
    plat::input::InjectKey('X', i == 0 || i == 30);
    w->Step();
    w->LockLost.fill(false);
  }
  for (auto _ : state) {
    w->Step();
    w->LockLost.fill(false);  // the targets never die: keep homing
  }
  state.counters["objects"] = double(w->Count());
}
BENCHMARK(BM_GunShipBoostingWithTwoSalvos);

void BM_BladeShipSpinning(benchmark::State& state) {
  auto w = MakeWorld(1);
  plat::input::InjectKey('Z', true);
  for (int i = 0; i < 40; ++i) w->Step();
  for (auto _ : state) w->Step();
  state.counters["objects"] = double(w->Count());
}
BENCHMARK(BM_BladeShipSpinning);

}  // namespace
