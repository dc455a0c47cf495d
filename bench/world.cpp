// The world's step with many live objects of mixed groups, and the
// collision pass alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"

namespace {

// An object that drifts and wraps around the screen, with a few collidable
// parts, so it keeps its place in the pairs of the collision pass.
class TDrifter : public TOBJ {
 public:
  TDrifter(TOBJList* owner, uint8_t group, int x, int y, int parts) : TOBJ(owner) {
    Name = "TDrifter";
    Group = group;
    X = x;
    Y = y;
    for (int i = 0; i < parts; ++i) {
      TJoint* j = AddBlankPart(PartCount, x + 6 * i, y, 12, 12, 1000, 1);
      j->Sprite->AddHitArea({0, 0}, {0, 12}, {12, 12}, {12, 0}, 2);
      j->Sprite->Collidable = 1;
      if (i > 0) Parts[0]->Add(j);
    }
    Dx = group == GroupPlayerShot ? 7 : -2;
  }
  // Shots end on a hit; enemies and enemy shots after a few.
  void Hit(TOBJ* Other) override {
    if (Group == GroupPlayerShot || (Group != GroupPlayer && ++Hits >= 3)) Kill();
  }
  void Move() override {
    TOBJ::Move();
    int nx = X + Dx;
    if (nx < -40) nx += 720;
    if (nx > 680) nx -= 720;
    Parts[0]->MoveBy(float(nx - X), 0);
    X = nx;
  }
  int Dx;
  int Hits = 0;
};

// A world with n objects: 1 player, shots, enemies, enemy shots, effects
// and scenery in a fixed mix, placed over the whole screen.
std::unique_ptr<TOBJList> MakeWorld(int n) {
  plat::gfx::SetBackend(plat::gfx::Backend::Null);
  plat::input::SetInjectionForTesting(true);
  SetObjectFactoryLog([](const std::string&) {});
  auto w = std::make_unique<TOBJList>(nullptr);
  w->Stage = 0;
  w->ResetStage();
  w->Phase = PhasePlaying;
  w->CutScene = true;  // no score line glyphs: objects only
  const uint8_t mix[10] = {GroupPlayerShot, GroupPlayerShot, GroupEnemy,  GroupEnemy,   GroupEnemyShot,
                           GroupEnemyShot,  GroupEnemyShot,  GroupEffect, GroupScenery, GroupEffect};
  w->Add(new TDrifter(w.get(), GroupPlayer, 100, 240, 3));
  uint32_t r = 12345;
  for (int i = 1; i < n; ++i) {
    r = r * 1103515245u + 12345u;
    int x = int((r >> 8) % 640), y = int((r >> 20) % 480);
    uint8_t g = mix[i % 10];
    w->Add(new TDrifter(w.get(), g, x, y, g == GroupEnemy ? 3 : 1));
  }
  return w;
}

// Keeps the mix: every object that died is replaced by a new one of its group.
void Replenish(TOBJList& w, uint32_t& r) {
  const int n = w.Count();
  for (int i = 0; i < n; ++i) {
    TOBJ* o = w.GetObject(i);
    if (!o->Dead) continue;
    r = r * 1103515245u + 12345u;
    w.Add(new TDrifter(&w, o->Group, int(r % 640), int((r >> 10) % 480), o->Group == GroupEnemy ? 3 : 1));
  }
}

void BM_WorldStep(benchmark::State& state) {
  auto w = MakeWorld(int(state.range(0)));
  uint32_t r = 7;
  for (auto _ : state) {
    w->Step();
    state.PauseTiming();
    Replenish(*w, r);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldStep)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_CollisionPass(benchmark::State& state) {
  auto w = MakeWorld(int(state.range(0)));
  uint32_t r = 7;
  for (auto _ : state) {
    w->Collide();
    state.PauseTiming();
    w->FreeDeadObjects();
    Replenish(*w, r);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionPass)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The free pass with a tenth of the objects dying every step (and as many
// new ones appearing), the shape of a busy fight.
void BM_StepWithTurnover(benchmark::State& state) {
  auto w = MakeWorld(int(state.range(0)));
  uint32_t r = 99;
  for (auto _ : state) {
    int n = w->Count();
    for (int k = 0; k < n / 10; ++k) {
      r = r * 1103515245u + 12345u;
      TOBJ* o = w->GetObject(1 + int(r % uint32_t(n - 1)));
      if (!o->Dead) {
        o->Kill();
        w->Add(new TDrifter(w.get(), o->Group, int(r % 640), int((r >> 10) % 480), 1));
      }
    }
    w->Step();
  }
}
BENCHMARK(BM_StepWithTurnover)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
