// A busy episode-1 frame in the game's own world, on the gl device (Mesa's
// software renderer held to one thread): the boss in its second form with
// its funnels and lasers, 40 fighters, 300 bullets, 2,000 sparks at
// effect level 2 with the extra effects, the HUD and the score line. The
// crowd is topped up every 60 steps outside the timing. Three figures:
//   Step   one world step (moves, collisions, frees);
//   Build  the draw list: every object's Draw, the sort, the vertex build;
//   Submit the 3D and sprite passes to a finished, presented frame.
// Goal: step and build together under 2 ms on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/BenchWorld.h"
#include "bosses/Boss1.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/WorldLinks.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/input/Input.h"

namespace {

TBoss* FindBoss(TOBJList& w) {
  for (int i = 0; i < w.Count(); ++i)
    if (auto* b = dynamic_cast<TBoss*>(w.GetObject(i)); b && !b->Dead) return b;
  return nullptr;
}

int CountGroup(TOBJList& w, uint8_t group, const char* name = nullptr) {
  int n = 0;
  for (int i = 0; i < w.Count(); ++i) {
    const TOBJ* o = w.GetObject(i);
    if (!o->Dead && o->Group == group && (!name || o->Name == name)) ++n;
  }
  return n;
}

struct Episode1Frame {
  vlbench::GlProgram Program{"vl-bench-ep1"};
  TOBJList* World = nullptr;
  TWorldHooks SavedHooks;
  std::string Error;

  bool Open() {
    if (!Program.Open()) return Fail(Program.Error.c_str());
    World = Program.World;
    EffectLevel = 2;
    InfiniteShield = 1;  // the ship stays in the fight
    // Episode 1's scene, without its event table: the crowd is the bench's.
    TOBJList& w = *World;
    w.ChangeScene(0, 0);
    w.Stage = 0;
    for (int i = 0; i < 20 && w.SceneLoadPending; ++i) w.Step();
    SavedHooks = WorldHooks();
    WorldHooks().RunStage1Events = nullptr;
    w.ResetStage();
    w.SpawnPlayer();
    w.StartReady();
    w.Phase = PhasePlaying;
    w.AddHud();
    SpawnObject(w, "TBoss", {700, 240});
    // Fight until the second form has its funnels out.
    for (int step = 0; step < 6000; ++step) {
      Pilot(step);
      w.Step();
      TBoss* b = FindBoss(w);
      if (!b) return Fail("the boss went");
      if (b->State[6] == 3 && CountGroup(w, GroupFunnel) >= 4) return TopUp(), true;
    }
    return Fail("no second form with funnels");
  }
  bool Fail(const char* why) {
    Error = why;
    return false;
  }
  ~Episode1Frame() {
    if (World) WorldHooks() = SavedHooks;
  }

  // Keeps 220 px left of the weak part at its height and shoots until the
  // second form (then only dodges: the boss must live on).
  void Pilot(int step) {
    using plat::input::InjectKey;
    TOBJList& w = *World;
    const TOBJ* ship = w.Player.Get();
    const TBoss* boss = FindBoss(w);
    InjectKey('Z', (step / 7) % 3 != 0 && boss && boss->State[6] != 3);
    if (!ship || !boss) return;
    const int tx = std::max(40, RoundToInt(boss->Parts[2]->Sprite->X) - 220);
    const int ty = RoundToInt(boss->Parts[2]->Sprite->Y);
    InjectKey(plat::app::VK_RIGHT, ship->X < tx - 6);
    InjectKey(plat::app::VK_LEFT, ship->X > tx + 6);
    InjectKey(plat::app::VK_DOWN, ship->Y < ty - 6);
    InjectKey(plat::app::VK_UP, ship->Y > ty + 6);
  }

  // Tops the crowd up: 40 fighters, 300 bullets, 2,000 sparks.
  void TopUp() {
    TOBJList& w = *World;
    for (int n = CountGroup(w, GroupEnemy, "TZako01"); n < 40; ++n)
      SpawnObject(w, "TZako01", {660 + Random(200), 40 + Random(400), 2048, 2, n % 8, false});
    for (int n = CountGroup(w, GroupEnemyShot); n < 300; ++n)
      SpawnObject(w, "TZ01Shot3", {40 + Random(600), 20 + Random(440), 1536 + Random(1024), 2, 100, 0.0, 1.0});
    for (int n = CountGroup(w, GroupEffect, "TParticle2"); n < 2000; ++n)
      SpawnObject(w, "TParticle2", {Random(640), Random(480), Random(4), Random(4096), 2 + Random(4), 120});
  }
};

Episode1Frame* Shared() {
  static Episode1Frame* frame = [] {
    auto* f = new Episode1Frame;
    if (!f->Open()) std::fprintf(stderr, "episode-1 frame: %s\n", f->Error.c_str());
    return f;
  }();
  return frame;
}

void BM_Episode1Frame(benchmark::State& state) {
  Episode1Frame* f = Shared();
  if (!f->Error.empty()) {
    state.SkipWithError(f->Error.c_str());
    return;
  }
  TOBJList& w = *f->World;
  const int part = int(state.range(0));  // 0 step, 1 build, 2 submit
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++step % 60 == 0) f->TopUp();
    // The fight goes on however long the measuring takes.
    w.TimeLeft = 100000;
    w.MotherShipHP = FullMotherShipHP;
    f->Pilot(step);
    if (part != 0) w.Step();
    if (part == 2) w.BuildFrame();
    state.ResumeTiming();
    // Only the part measured runs in the timing; a frame is submitted only
    // when submitting is measured (the next step clears the list anyway).
    if (part == 0) w.Step();
    if (part == 1) w.BuildFrame();
    if (part == 2) {
      w.SubmitFrame();
      plat::gfx::FinishFrame(w.Device ? w.Device->Device : nullptr);
    }
  }
  if (w.Phase != PhasePlaying || !FindBoss(w)) {
    std::fprintf(stderr, "phase %d boss %d ship hp %d\n", w.Phase, FindBoss(w) != nullptr, w.Player.Get() ? w.Player.Get()->HP : -1);
    state.SkipWithError("the fight ended while measuring");
  }
  state.counters["objects"] = double(w.Count());
  state.counters["sprites"] = double(w.Sprites ? w.Sprites->Sprites.size() : 0);
  state.counters["drawcalls"] = double(w.Sprites ? w.Sprites->DrawCalls : 0);
  state.counters["bullets"] = double(CountGroup(w, GroupEnemyShot));
  state.counters["funnels"] = double(CountGroup(w, GroupFunnel));
}
BENCHMARK(BM_Episode1Frame)->Arg(0)->ArgName("step")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Episode1Frame)->Arg(1)->ArgName("build")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Episode1Frame)->Arg(2)->ArgName("submit")->Unit(benchmark::kMillisecond);

}  // namespace
