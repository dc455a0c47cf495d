// Sprite list: sort plus vertex build for growing frames, and the draw calls
// of a typical frame beside the same frame drawn one sprite per call.
//
// The frames imitate a busy play frame: rolling-priority enemy bullets and
// explosion pieces, enemy and player parts, HUD glyphs and the six pass
// markers, spread over a handful of textures and the alpha and additive
// blend modes. Everything runs on the null device (no GPU work is timed).
#include <benchmark/benchmark.h>

#include <memory>
#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"

using namespace plat::gfx;

namespace {

struct Scene {
  std::unique_ptr<TBrennox> Device;
  std::vector<std::unique_ptr<TBXTexture>> Textures;
  std::vector<std::unique_ptr<TSpriteEX>> Sprites;
  std::unique_ptr<TSpriteEXManager> Manager;

  explicit Scene(int count) {
    SetBackend(Backend::Null);
    ResetNullControl();
    Null().recordCalls = false;
    Device = std::make_unique<TBrennox>(nullptr);
    Device->DebugOption = TBXDebugOptions();
    Device->Loaded();
    for (int i = 0; i < 6; ++i) {
      Textures.push_back(std::make_unique<TBXTexture>(Device.get(), FormatsAlpha, 0, POOL_MANAGED, 0));
      Textures.back()->SetSize(256, 256);
    }
    Manager = std::make_unique<TSpriteEXManager>(Device.get(), 0, 0);
    Manager->DrawEnabled = 1;
    Manager->Smoothing = 1;

    enum { Jiki, Enemy, Effects1, Effects2, Font, Stage };
    std::mt19937 rng(12345);
    // What to make, shuffled first so that the sprites are allocated in the
    // order they are queued (the world's list order follows creation).
    struct Spec {
      uint16_t prio;
      int tex;
      uint8_t blend;
    };
    std::vector<Spec> specs;
    auto make = [&](uint16_t prio, int tex, uint8_t blend) { specs.push_back({prio, tex, blend}); };
    auto build = [&](uint16_t prio, int tex, uint8_t blend) {
      TSpriteCreateInfo info;
      info.Device = Device.get();
      info.Width = 16 + rng() % 48;
      info.Height = 16 + rng() % 48;
      info.X = int16_t(rng() % 640);
      info.Y = int16_t(rng() % 480);
      info.Priority = prio;
      info.BlendMode = blend;
      auto s = std::make_unique<TSpriteEX>(info);
      s->Visible = 1;
      s->AddPattern(Textures[tex].get(), 0, 0, 32, 32);
      s->Rotate(int32_t(rng() % 4096));
      Sprites.push_back(std::move(s));
    };
    for (uint16_t p : {PrioCaptureModulate, PrioCaptureDistort, PrioBloom, PrioScreenCapture, PrioOffscreenBegin,
                       PrioOffscreenEnd})
      make(p, Stage, 0);
    // Shares of a busy frame. Each family of short-lived sprites takes its
    // priorities from its own rolling band, as the game's counters do.
    int bullets = count * 35 / 100, beams = count * 10 / 100, blasts = count * 20 / 100, smoke = count * 10 / 100,
        enemies = count * 15 / 100, hud = count * 6 / 100;
    int player = count - bullets - beams - blasts - smoke - enemies - hud - 6;
    for (int i = 0; i < bullets; ++i) make(uint16_t(3000 + i % 1000), Enemy, sbAlpha);
    for (int i = 0; i < beams; ++i) make(uint16_t(2200 + i % 800), Effects1, sbAdd);
    for (int i = 0; i < blasts; ++i) make(uint16_t(19500 + i % 500), Effects1, sbAdd);
    for (int i = 0; i < smoke; ++i) make(uint16_t(12100 + i % 500), Effects2, sbAlpha);
    for (int i = 0; i < enemies; ++i) make(uint16_t(20000 + (i % 40) * 2), Enemy, sbAlpha);
    for (int i = 0; i < hud; ++i) make(uint16_t(100 + i % 8), Font, sbAlpha);
    for (int i = 0; i < player; ++i) make(uint16_t(17000 + i % 28), Jiki, sbAlpha);
    std::shuffle(specs.begin(), specs.end(), rng);
    for (const Spec& sp : specs) build(sp.prio, sp.tex, sp.blend);
  }

  void Queue() {
    Manager->Clear();
    for (auto& s : Sprites) Manager->Add(s.get());
  }

  // Runs of equal draw state in the sorted list: the fewest calls any
  // batching of this order can make.
  int StateRuns() const {
    int runs = 0;
    const TSpriteEX* prev = nullptr;
    for (const TSpriteEX* s : Manager->Sprites) {
      if (!prev || s->BlendMode != prev->BlendMode || s->GetTexture() != prev->GetTexture() ||
          s->Filter != prev->Filter || s->EffectMode != prev->EffectMode || s->EffectAmount != prev->EffectAmount)
        ++runs;
      prev = s;
    }
    return runs;
  }
  // Different draw states used by the frame at all.
  int DistinctStates() const {
    std::vector<std::tuple<int, const void*, int, int, float>> seen;
    for (const TSpriteEX* s : Manager->Sprites)
      seen.emplace_back(s->BlendMode, s->GetTexture(), s->Filter, s->EffectMode, s->EffectAmount);
    std::sort(seen.begin(), seen.end());
    return int(std::unique(seen.begin(), seen.end()) - seen.begin());
  }
};

void BM_SortAndBuild(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    scene.Queue();
    scene.Manager->Sort();
    scene.Manager->BuildVertices();
    benchmark::DoNotOptimize(scene.Manager->VertexBuffer.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortAndBuild)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_SortOnly(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    scene.Queue();
    scene.Manager->Sort();
    benchmark::DoNotOptimize(scene.Manager->Sprites.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortOnly)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A whole frame: sort, build and render. Counters: the draw calls made, the
// state runs of the sorted list, and the calls of one sprite per call.
void BM_FrameDrawCalls(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    scene.Queue();
    scene.Manager->Sort();
    scene.Manager->BuildVertices();
    scene.Manager->Render();
  }
  state.counters["draw_calls"] = scene.Manager->DrawCalls;
  state.counters["state_runs"] = scene.StateRuns();
  state.counters["distinct_states"] = scene.DistinctStates();
  state.counters["one_per_sprite"] = scene.Manager->SpritesDrawn;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameDrawCalls)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
