// The 3D background in a busy frame: the program folder's catalogues, a
// stage of 300 meshes, 200 billboards and every set piece of the game along
// a spline camera path. Measured: the manager's Update (camera and entries),
// the set pieces' Move and Draw, ApplyMeshScroll, DrawBillboards, the scene
// pass (traversal, culling, queueing and the flush), and the whole frame; on
// the null device and on gl (SDL_VIDEODRIVER=offscreen, Mesa's software
// renderer held to one thread).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/BG3D.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Map3D.h"
#include "tools/fixtures/TempDir.h"

namespace {

// The busy stage: meshes and billboards spread along the path ahead of the
// camera, all standing from the start, and one set piece of every type.
vlfix::StageSpec BusyStage() {
  vlfix::StageSpec s = vlfix::Stage3Spec();
  s.entries.clear();
  for (int i = 0; i < 300; ++i) {
    vlfix::StageEntry e;
    e.type = i % vlfix::kMapMeshCount;
    e.start = -1;
    e.x = float(i % 30) * 4.0f - 20.0f + float(i / 30) * 10.0f;
    e.y = -4.0f + float(i % 3);
    e.z = 8.0f + float(i % 7) * 6.0f;
    e.angleY = i * 97;
    s.entries.push_back(e);
  }
  for (int i = 0; i < 200; ++i) {
    vlfix::StageEntry e;
    e.type = 256 + i % vlfix::kMapBillboardCount;
    e.x = float(i % 20) * 3.0f - 10.0f + float(i / 20) * 8.0f;
    e.y = float(i % 5) - 1.0f;
    e.z = 10.0f + float(i % 9) * 4.0f;
    e.scaleX = e.scaleY = e.scaleZ = 0.05f;
    s.entries.push_back(e);
  }
  for (int type = 512; type <= 551; ++type) {
    vlfix::StageEntry e;
    e.type = type;
    e.start = -1;
    e.x = float(type - 512) * 2.0f;
    e.y = -1;
    e.z = 15;
    e.params = vlfix::MapSetPieceParams(type, 0);
    s.entries.push_back(e);
  }
  // Every key a spline one.
  for (vlfix::StageKey& k : s.keys) k.spline = true;
  return s;
}

struct TBusyWorld {
  vlfix::TempDir dir{"vl-bench-bg3d"};
  std::string oldCwd;
  std::unique_ptr<plat::app::Window> window;
  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TOBJList> world;
  TBG3DManager* manager = nullptr;
  int32_t frame = 0;

  bool Open(plat::gfx::Backend backend) {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    vlfix::ArchiveWriter w(false);
    for (const auto& [name, data] : vlfix::MapArchiveMembers()) w.Add(name, data);
    std::filesystem::create_directories(dir.File("Data"));
    w.Write(dir.File("Data/map.bin"));
    plat::fs::SetProgramFolderForTesting(dir.Path());
    if (chdir(dir.Path().c_str()) != 0) return false;
    SetObjectFactoryLog([](const std::string&) {});
    plat::gfx::SetBackend(backend);
    if (backend == plat::gfx::Backend::Gl) {
      setenv("LP_NUM_THREADS", "1", 1);
      window.reset(plat::app::Window::Create("bench", 640, 480));
      if (!window || !plat::gfx::GlContextAvailable()) return false;
    } else {
      plat::gfx::ResetNullControl();
      plat::gfx::Null().recordCalls = false;
    }
    MusicOn = 0;
    SoundOn = 0;
    bx = std::make_unique<TBrennox>(window.get());
    bx->DebugOption = {};
    bx->Loaded();
    if (backend == plat::gfx::Backend::Null) bx->ToWindowMode(640, 480, FormatsDepth, 0, 1, 0, 0);
    if (!bx->Ready()) return false;
    world = std::make_unique<TOBJList>(bx.get());
    world->Background3D = std::make_unique<TBG3DManager>(*world);
    manager = static_cast<TBG3DManager*>(world->Background3D.get());
    manager->ApplyStage(vlfix::StageText(BusyStage()), "busy.stg");
    // Into the path, everything spawned, and a few whole frames (the device
    // makes its programs on first use).
    for (frame = 0; frame < 2400; frame += 40) {
      Step();
      MovePieces();
    }
    for (int i = 0; i < 5; ++i) Frame();
    return true;
  }
  ~TBusyWorld() {
    manager = nullptr;
    world.reset();
    bx.reset();
    window.reset();
    SetObjectFactoryLog(nullptr);
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) std::abort();
  }
  void Step() {
    world->ScrollDistance = frame;
    manager->Update(frame);
  }
  // The set pieces' moves (what they end is freed, as the world's step does).
  void MovePieces() {
    world->FreeDeadObjects();
    for (size_t i = 0; i < world->Items.size(); ++i)
      if (!world->Items[i]->Dead) world->Items[i]->Move();
  }
  void DrawPieces() {
    for (size_t i = 0; i < world->Items.size(); ++i)
      if (!world->Items[i]->Dead) world->Items[i]->Draw();
  }
  // The null device clears its buffers on the CPU: its frames leave the
  // clear out.
  void ScenePass() {
    plat::gfx::Device* d = bx->Device;
    d->BeginScene();
    if (window) world->SceneManager->Clear();
    world->SceneManager->RenderScene();
    d->EndScene();
    d->Present();
  }
  // The frame's 3D part as the world runs it: update, moves, scroll,
  // billboards and the scene pass.
  void Frame() {
    frame = frame >= 19000 ? 2400 : frame + 1;
    Step();
    MovePieces();
    DrawPieces();
    manager->ApplyMeshScroll();
    manager->DrawBillboards();
    ScenePass();
  }
};

#define BUSY_WORLD(backend)                                             \
  TBusyWorld w;                                                         \
  if (!w.Open(backend)) {                                               \
    state.SkipWithError("no device for this backend");                  \
    return;                                                             \
  }

void BM_Update(benchmark::State& state) {
  BUSY_WORLD(plat::gfx::Backend::Null);
  for (auto _ : state) {
    w.frame = w.frame >= 19000 ? 2400 : w.frame + 1;
    w.Step();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.manager->Placed.size()));
}
BENCHMARK(BM_Update)->Unit(benchmark::kMicrosecond);

void BM_SetPiecesMoveAndDraw(benchmark::State& state) {
  BUSY_WORLD(plat::gfx::Backend::Null);
  for (auto _ : state) {
    w.MovePieces();
    w.DrawPieces();
    w.world->SceneManager->Scene->OpaqueQueue->ClearItems();
    w.world->SceneManager->Scene->TranslucentQueue->ClearItems();
  }
  state.counters["objects"] = double(w.world->Items.size());
}
BENCHMARK(BM_SetPiecesMoveAndDraw)->Unit(benchmark::kMicrosecond);

void BM_ApplyMeshScroll(benchmark::State& state) {
  BUSY_WORLD(plat::gfx::Backend::Null);
  for (auto _ : state) w.manager->ApplyMeshScroll();
}
BENCHMARK(BM_ApplyMeshScroll)->Unit(benchmark::kMicrosecond);

void BM_DrawBillboards(benchmark::State& state) {
  BUSY_WORLD(plat::gfx::Backend::Null);
  TQMScene* scene = w.world->SceneManager->Scene;
  for (auto _ : state) {
    w.manager->DrawBillboards();
    scene->OpaqueQueue->ClearItems();
    scene->TranslucentQueue->ClearItems();
  }
}
BENCHMARK(BM_DrawBillboards)->Unit(benchmark::kMicrosecond);

// Traversal, culling and queueing of the whole tree, with the flush of the
// queues into the null device (which only keeps the states).
void BM_ScenePassNull(benchmark::State& state) {
  BUSY_WORLD(plat::gfx::Backend::Null);
  for (auto _ : state) {
    w.manager->DrawBillboards();
    w.ScenePass();
  }
}
BENCHMARK(BM_ScenePassNull)->Unit(benchmark::kMicrosecond);

void BM_BusyFrameNull(benchmark::State& state) {
  BUSY_WORLD(plat::gfx::Backend::Null);
  for (auto _ : state) w.Frame();
}
BENCHMARK(BM_BusyFrameNull)->Unit(benchmark::kMicrosecond);

void BM_BusyFrameGl(benchmark::State& state) {
  BUSY_WORLD(plat::gfx::Backend::Gl);
  for (auto _ : state) w.Frame();
}
BENCHMARK(BM_BusyFrameGl)->Unit(benchmark::kMillisecond);

}  // namespace
