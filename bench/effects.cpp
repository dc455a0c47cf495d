// A busy frame of effects: one world step plus the draw-list build (every
// Draw, the sort, the vertex build) with 2,000 live particles and 100
// composite explosions whose ages are spread over their timelines, at
// EffectLevel 2 and at level 0. The world is rebuilt from the same seed
// outside the timing before every iteration, so each one times the same
// frame.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"

#include <memory>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/Explosions.h"
#include "effects/Particles.h"
#include "engine/base/Define.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"

namespace {

struct TBusyFrame {
  std::unique_ptr<TBrennox> Device;
  std::unique_ptr<TOBJList> World;
};

// The busy world: explosions first (each moved to its age, so its pieces
// exist as they would), then the particles, each aged a little.
std::unique_ptr<TOBJList> MakeBusyWorld(int Level) {
  auto w = std::make_unique<TOBJList>(&vlbench::SharedNullDevice());
  // (The world starts the settings from their defaults.)
  EffectLevel = Level;
  ExEffects = 0;  // the heat haze belongs to another family
  SoundOn = 0;
  RandSeed = 2024;
  InitStageLimits();
  w->Stage = 0;
  w->Phase = PhasePlaying;
  w->CutScene = true;  // no score line: effects only
  w->MotherShipHP = FullMotherShipHP;
  w->TimeLeft = LimitTimeMs;
  w->AutoScrollSpeed = false;
  w->FixedScrollSpeed = 5;
  w->ScrollSpeed = 5;
  TOBJList* W = w.get();
  for (int i = 0; i < 100; ++i) {
    const int x = 40 + (i * 53) % 560, y = 40 + (i * 37) % 400;
    TOBJ* e;
    switch (i % 3) {
      case 0: e = new TExpSmall(W, x, y, (i * 300) % 4096, 1, int16_t(i % 2)); break;
      case 1: e = new TExpmiddle(W, x, y, (i * 300) % 4096, 1, int16_t(i % 2)); break;
      default: e = new TExplarge(W, x, y, int16_t(i % 2), i % 6 == 2); break;
    }
    W->Add(e);
    const int age = i % 16;
    for (int k = 0; k < age && !e->Dead; ++k) e->Move();
  }
  for (int i = 0; i < 2000; ++i) {
    const int x = (i * 7919) % 640, y = (i * 104729) % 480;
    TOBJ* p;
    switch (i % 4) {
      case 0: p = new TParticle(W, x, y, (i * 97) % 4096, 2, 40); break;
      case 1: p = new TParticle2(W, x, y, i % 5, (i * 61) % 4096, 3, 40); break;
      case 2: p = new TParticle4(W, x, y, (i * 13) % 4096, 3, 0, 255, 160, 128); break;
      default: p = new TParticle5(W, x, y, 0, 1, 4, 200, 200, 255, 1.0f); break;
    }
    W->Add(p);
    for (int k = 0; k < i % 3; ++k) p->Move();
  }
  return w;
}

void BusyFrame(benchmark::State& state) {
  const int level = int(state.range(0));
  size_t objects = 0, sprites = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TOBJList> w = MakeBusyWorld(level);
    objects = w->Items.size();
    state.ResumeTiming();
    w->Step();
    sprites = vlbench::BuildDrawList(*w);
    benchmark::ClobberMemory();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = double(objects);
  state.counters["sprites"] = double(sprites);
}
BENCHMARK(BusyFrame)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
