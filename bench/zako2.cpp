// A busy frame of episode 2: one world step plus the draw-list build (every
// Draw, the sort, the vertex build) with the gun ship, three two-bar
// obstacles on screen with their after-images (about 360), 30 small enemies
// (gunships, fighters and sprayers) and about 100 of their bullets, the
// collision pass
// included. The world is built and run up to the measured frame outside the
// timing before every iteration, so each one times the same frame.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"

#include <memory>

#include "actors/EnemyShots.h"
#include "actors/Jiki.h"
#include "actors/enemies/Zako2Bars.h"
#include "actors/enemies/Zako2Fighters.h"
#include "actors/enemies/Zako2Turrets.h"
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

// Steps the world is run before the measured one: the after-images of the
// bars reach their steady count (the longest lives 26 steps).
constexpr int kWarmSteps = 30;

std::unique_ptr<TOBJList> MakeEpisode2World() {
  auto w = std::make_unique<TOBJList>(&vlbench::SharedNullDevice());
  EffectLevel = 2;
  ExEffects = 0;
  SoundOn = 0;
  CollisionOn = 1;
  InfiniteShield = 1;
  RandSeed = 2026;
  InitStageLimits();
  w->Stage = 1;
  w->Phase = PhasePlaying;
  w->CutScene = true;  // no score line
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
  // Three crossed-bar obstacles standing at the right edge, their arms
  // sweeping the screen to x 585; the enemies keep left of them.
  W->Add(new TZako2_03(W, 820, 40, 0, 0, 0, false));
  W->Add(new TZako2_03(W, 820, 280, 300, 0, 2, false));
  W->Add(new TZako2_03(W, 820, 520, 700, 0, 3, false));
  // Thirty small enemies: gunships holding their place (they fire at age
  // 60, after the measured frame), fighters crossing slowly, sprayers
  // gliding in and spraying from age 64.
  for (int i = 0; i < 12; ++i)
    W->Add(new TZako2_01(W, 60 + 44 * i, 40 + (i % 3) * 200, 0, 0, 0, 0, 0, i == 11));
  for (int i = 0; i < 12; ++i) W->Add(new TZako2_06(W, 540 - 40 * i, 70 + 30 * i, 0, 1, 0, false));
  for (int i = 0; i < 6; ++i)
    W->Add(new TZako2_02(W, 520, 60 + 70 * i, 500 - 20 * i, 60 + 70 * i, 0, 0, 0, false));
  // Their bullets: a fan from each gunship.
  for (int i = 0; i < 12; ++i)
    for (int k = 0; k < 8; ++k)
      W->Add(new TZ01Shot2(W, 60 + 44 * i, 40 + (i % 3) * 200, 512 * k + 64 * i, 2 + k % 3, 0.0f));
  for (int n = 0; n < kWarmSteps; ++n) W->Step();
  return w;
}

void Episode2Frame(benchmark::State& state) {
  size_t objects = 0, sprites = 0, afterImages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TOBJList> w = MakeEpisode2World();
    objects = w->Items.size();
    afterImages = 0;
    for (TOBJ* o : w->Items) afterImages += !o->Dead && o->Name == "TRevBarBasic";
    state.ResumeTiming();
    w->Step();
    sprites = vlbench::BuildDrawList(*w);
    benchmark::ClobberMemory();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = double(objects);
  state.counters["after-images"] = double(afterImages);
  state.counters["sprites"] = double(sprites);
}
BENCHMARK(Episode2Frame)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
