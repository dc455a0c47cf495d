// Cost of the sprite manager's screen passes: one Render of a 640 x 480
// frame on the gl device (Mesa's software renderer), with no
// pass, with each pass alone and with all of them (the effect captures at
// 17100 and 9100, the bloom at 2100, the backdrop capture at 300). Each
// iteration presents the frame, so the rasterising the passes cause is
// inside the measurement. The difference to "none" is what the passes add.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/Window.h"
#include "platform/gfx/Gfx.h"

using namespace plat::gfx;

namespace {

// Headless software rendering with the renderer's own thread count (one per
// processor the process may run on, as the game has it); LP_NUM_THREADS in the
// caller's environment holds it to another.
const bool kEnv = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  return true;
}();

enum : int { kCaptures = 1, kBloom = 2, kBackdrop = 4 };

struct Frame {
  std::unique_ptr<plat::app::Window> Window;
  std::unique_ptr<TBrennox> Device;
  std::vector<std::unique_ptr<TBXTexture>> Textures;
  std::vector<std::unique_ptr<TSpriteEX>> Sprites;
  std::unique_ptr<TSpriteEXManager> Manager;

  bool Open(int passes) {
    SetBackend(Backend::Gl);
    Window.reset(plat::app::Window::Create("bench", 640, 480));
    if (!Window || !GlContextAvailable()) return false;
    Device = std::make_unique<TBrennox>(Window.get());
    Device->DebugOption = TBXDebugOptions();
    Device->Loaded();
    if (!Device->Ready()) return false;
    for (int i = 0; i < 3; ++i) {
      Textures.push_back(std::make_unique<TBXTexture>(Device.get(), FormatsAlpha, 0, POOL_MANAGED, 0));
      Textures.back()->SetSize(256, 256);
    }
    Manager = std::make_unique<TSpriteEXManager>(Device.get(), (passes & kCaptures) ? 1 : 0,
                                                 (passes & kBloom) ? 1 : 0);
    Manager->DrawEnabled = 1;
    Manager->Smoothing = 1;
    Manager->SetScreenScale(1, 1);
    // The markers the world adds, and 300 sprites of 32 x 32 over the bands.
    std::mt19937 rng(7);
    auto add = [&](uint16_t prio, int tex, uint8_t blend, int x, int y) {
      TSpriteCreateInfo info;
      info.Device = Device.get();
      info.X = int16_t(x);
      info.Y = int16_t(y);
      info.Width = 32;
      info.Height = 32;
      info.Priority = prio;
      info.BlendMode = blend;
      Sprites.push_back(std::make_unique<TSpriteEX>(info));
      Sprites.back()->AddPattern(Textures[size_t(tex)].get(), 0, 0, 32, 32);
      Sprites.back()->Visible = 1;
    };
    for (uint16_t p : {PrioCaptureModulate, PrioCaptureDistort, PrioBloom, PrioScreenCapture, PrioOffscreenBegin,
                       PrioOffscreenEnd})
      add(p, 0, sbNone, -16, -16);
    const uint16_t bands[5] = {60000, 30000, 20000, 5000, 200};
    for (int i = 0; i < 300; ++i)
      add(uint16_t(bands[i % 5] + i % 7), 1 + i % 2, i % 3 == 0 ? sbAdd : sbAlpha, int(rng() % 608),
          int(rng() % 448));
    for (auto& s : Sprites) Manager->Add(s.get());
    Manager->Sort();
    Manager->BuildVertices();
    return true;
  }
};

void BM_Render640(benchmark::State& state) {
  const int passes = int(state.range(0));
  Frame f;
  if (!f.Open(passes)) {
    state.SkipWithError("no gl device");
    return;
  }
  Device* d = f.Device->Device;
  for (auto _ : state) {
    if (passes & kBackdrop) f.Manager->RequestScreenCapture();
    d->BeginScene();
    d->Clear(0, nullptr, CLEAR_TARGET, 0xFF203040, 1.0f, 0);
    f.Manager->Render();
    d->EndScene();
    d->Present();
  }
  state.counters["draw_calls"] = f.Manager->DrawCalls;
}
BENCHMARK(BM_Render640)
    ->ArgName("passes")
    ->Arg(0)
    ->Arg(kCaptures)
    ->Arg(kBloom)
    ->Arg(kBackdrop)
    ->Arg(kCaptures | kBloom | kBackdrop)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace
