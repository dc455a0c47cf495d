// Text is rebuilt every step: the score line's one-frame glyphs and the
// menu glyphs of a screen full of lines, made, moved and freed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/screens/MenuLines.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"

namespace {

struct TextWorld {
  std::unique_ptr<TBrennox> device;
  std::unique_ptr<TOBJList> world;
  TextWorld() {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::input::SetInjectionForTesting(true);
    SetObjectFactoryLog([](const std::string&) {});
    device = std::make_unique<TBrennox>(nullptr);
    device->Loaded();
    world = std::make_unique<TOBJList>(device.get());
    world->Phase = PhasePlaying;
  }
  ~TextWorld() {
    world.reset();
    device.reset();
  }
};

// One step of the playing world: the score line (32 glyphs) is made, drawn
// and dies at the next step's move.
void BM_ScoreLineStep(benchmark::State& state) {
  TextWorld t;
  for (auto _ : state) {
    t.world->Step();
    t.world->Sprites->Clear();
    for (TOBJ* o : t.world->Items) o->Draw();
    benchmark::DoNotOptimize(t.world->Sprites->Sprites.size());
  }
}
BENCHMARK(BM_ScoreLineStep);

// The score line and 400 menu glyphs (20 lines of 20 characters) made,
// moved, handed to the sprite manager and freed in one pass.
void BM_ScoreLineAnd400MenuGlyphs(benchmark::State& state) {
  TextWorld t;
  const std::string text = "abcdefghij0123456789";
  for (auto _ : state) {
    DrawScoreLine(t.world.get());
    {
      TCursorList list(t.world.get());
      for (int i = 0; i < 20; ++i) list.AddLine(text, 16, 20 * i, 0, 400, -1, i % 2, 1, 0);
      for (TOBJ* o : t.world->Items) o->Move();
      t.world->Sprites->Clear();
      for (TOBJ* o : t.world->Items) o->Draw();
      benchmark::DoNotOptimize(t.world->Sprites->Sprites.size());
    }
    t.world->KillAll();
    while (t.world->FreeDeadObjects() > 0) {
    }
  }
}
BENCHMARK(BM_ScoreLineAnd400MenuGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
