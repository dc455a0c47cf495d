// A busy frame of the last fight: one world step plus the draw-list build
// (every Draw, the sort, the vertex build) with the gun ship, the last boss
// with its twelve hair chains (252 hair objects), eight spreading lasers
// fanning from it and ten lock-on cores on their way, the collision pass
// included. The world is built and run up to the measured frame outside the
// timing before every iteration, so each one times the same frame.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"

#include <memory>

#include "actors/HomingShots.h"
#include "actors/Jiki.h"
#include "bosses/Stage5Boss3.h"
#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/Lightning.h"
#include "engine/base/Define.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tests/lastboss/lastboss_data.h"

namespace {

// The boss's entrance is over by then (a glide of 256 steps and a minute's
// settling); the lasers are opaque 20 steps after they start.
constexpr int kEntranceSteps = 340;
constexpr int kWarmSteps = 24;

std::unique_ptr<TOBJList> MakeLastFightWorld() {
  auto w = std::make_unique<TOBJList>(&vlbench::SharedNullDevice());
  EffectLevel = 2;
  ExEffects = 0;
  SoundOn = 0;
  CollisionOn = 1;
  InfiniteShield = 1;
  RandSeed = 2026;
  InitStageLimits();
  w->Stage = 4;
  w->Phase = PhasePlaying;
  w->CutScene = true;  // no score line
  w->MotherShipHP = FullMotherShipHP;
  w->TimeLeft = LimitTimeMs;
  w->AutoScrollSpeed = false;
  w->FixedScrollSpeed = 5;
  w->ScrollSpeed = 5;
  lbtest::LoadProgramDefinitions(*w);
  TOBJList* W = w.get();
  auto* ship = new TJiki(W, 120, 400);
  W->Add(ship);
  W->Player = ship;
  W->PlayerX = 120;
  W->PlayerY = 400;
  auto* boss = static_cast<TStage5Boss3*>(SpawnObject(*W, "TStage5Boss3", {450, 230}));
  if (!boss) return w;
  for (int n = 0; n < kEntranceSteps; ++n) W->Step();
  // The fan and the ring, as the boss leaves them mid-attack.
  for (int s : TStage5Boss3::kFanOrder) W->Add(new TSpreadLaser(W, boss, -66, 36, 256 - 64 * s, 100));
  for (int i = 0; i < 10; ++i)
    W->Add(new TZakoHomingCore(W, boss->X - 60, boss->Y + 20, 60 * i, 40 * (i % 9), 228 * (i + 1), 3));
  for (int n = 0; n < kWarmSteps; ++n) W->Step();
  return w;
}

void LastFightFrame(benchmark::State& state) {
  size_t objects = 0, sprites = 0, hair = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TOBJList> w = MakeLastFightWorld();
    objects = w->Items.size();
    hair = 0;
    for (TOBJ* o : w->Items)
      hair += !o->Dead && (o->Name == "TStage5Boss3Hair" || o->Name == "TStage5Boss3HairControler");
    state.ResumeTiming();
    w->Step();
    sprites = vlbench::BuildDrawList(*w);
    benchmark::ClobberMemory();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = double(objects);
  state.counters["hair"] = double(hair);
  state.counters["sprites"] = double(sprites);
}
BENCHMARK(LastFightFrame)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
