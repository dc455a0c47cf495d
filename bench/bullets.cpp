// A busy frame of enemy fire: one world step plus the draw-list build (every
// Draw, the sort, the vertex build) with the gun ship, 1,000 live bullets
// (TZ01Shot3, TBoss3Shot) and 200 beams and lasers (TZBeamPart, TLongBeam,
// TFunBeamCore with its sparks, TCurvedLaser with its 16 collision boxes
// and strip), the collision pass included. The world is rebuilt from the
// same seed outside the timing before every iteration, so each one times
// the same frame.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"

#include <memory>

#include "actors/EnemyBullets.h"
#include "actors/Jiki.h"
#include "actors/Lasers.h"
#include "actors/ParticleBeams.h"
#include "actors/StraightBeams.h"
#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "engine/base/Define.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"

namespace {

std::unique_ptr<TOBJList> MakeFireWorld(bool Collide = true) {
  auto w = std::make_unique<TOBJList>(&vlbench::SharedNullDevice());
  EffectLevel = 2;
  ExEffects = 0;
  SoundOn = 0;
  CollisionOn = Collide ? 1 : 0;
  InfiniteShield = 1;
  RandSeed = 2024;
  InitStageLimits();
  w->Stage = 1;
  w->Phase = PhasePlaying;
  w->CutScene = true;  // no score line: the fire only
  w->MotherShipHP = FullMotherShipHP;
  w->TimeLeft = LimitTimeMs;
  w->AutoScrollSpeed = false;
  w->FixedScrollSpeed = 5;
  w->ScrollSpeed = 5;
  TOBJList* W = w.get();
  auto* ship = new TJiki(W, 320, 240);
  W->Add(ship);
  W->Player = ship;
  W->PlayerX = 320;
  W->PlayerY = 240;
  // The bullets, spread over the screen and aged a little.
  for (int i = 0; i < 1000; ++i) {
    const int x = 20 + (i * 7919) % 600, y = 20 + (i * 104729) % 440;
    const int heading = (i * 97) % 4096;
    TOBJ* b = i % 2 == 0 ? static_cast<TOBJ*>(new TZ01Shot3(W, x, y, heading, 1, 500, 0.0f, 1.0f))
                         : static_cast<TOBJ*>(new TBoss3Shot(W, x, y, heading, 2, 500, 0.0f, 1.0f, i % 4 == 1 ? 1 : 0));
    W->Add(b);
    for (int k = 0; k < i % 3; ++k) b->Move();
  }
  // The beams and lasers.
  for (int i = 0; i < 200; ++i) {
    const int x = 40 + (i * 53) % 560, y = 40 + (i * 37) % 400;
    const int heading = (i * 331) % 4096;
    TOBJ* o;
    switch (i % 4) {
      case 0: o = new TZBeamPart(W, x, y, heading, 1.0f, true); break;
      case 1: o = new TLongBeam(W, x, y, heading, 20.0f, 5.0f); break;
      case 2: o = new TFunBeamCore(W, x, y, heading, 7); break;  // stands still, shedding sparks
      default: o = new TCurvedLaser(W, x, y, heading, 16, 0.0f, 0.2f, 1.0f, 1); break;
    }
    W->Add(o);
    for (int k = 0; k < 4 + i % 8; ++k) o->Move();
  }
  return w;
}

void EnemyFireFrame(benchmark::State& state) {
  const bool collide = state.range(0) != 0;
  size_t objects = 0, sprites = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TOBJList> w = MakeFireWorld(collide);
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
BENCHMARK(EnemyFireFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
