// The 3D library on the null device: a frame of many 3D objects (traversal,
// culling, queueing, the translucent sort and the state-filtered draw), and
// the load-time work on a mesh (reading, welding, reordering).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/base/Stream.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/QMlib9.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/Mesh.h"

namespace {

std::unique_ptr<TBrennox> NullDevice() {
  plat::gfx::SetBackend(plat::gfx::Backend::Null);
  plat::gfx::ResetNullControl();
  plat::gfx::Null().recordCalls = false;
  auto d = std::make_unique<TBrennox>(nullptr);
  d->DebugOption = {};
  d->Loaded();
  d->ToWindowMode(640, 480, FormatsDepth, 0, 1, 0, 0);
  return d;
}

// objects: 3D objects spread in front of the camera, a quarter of them
// translucent, some behind it; each frame they turn and are drawn.
void BM_SceneFrame(benchmark::State& state) {
  auto device = NullDevice();
  {
    TSceneManager sm(device.get());
    TQMMesh mesh(device.get());
    TMemoryStream s(vlfix::EncodeMesh(vlfix::BoxMesh(0.5f)));
    mesh.LoadFromStream(s);
    std::vector<std::unique_ptr<TFrameManager>> objects;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
      const int32_t mode = i % 4 == 0 ? rmAdditive : rmOpaque;
      objects.push_back(std::make_unique<TFrameManager>(&sm, nullptr, &mesh, nullptr, mode, true, true, false));
      objects.back()->SetPosition(float(i % 20) - 10, float((i / 20) % 10) - 5, float(i % 7 == 0 ? -20 : 10 + i % 50));
    }
    int32_t turn = 0;
    for (auto _ : state) {
      turn += 3;
      for (auto& o : objects) o->SetAngles(turn, turn * 2, 0);
      device->Device->BeginScene();
      sm.RenderScene();  // (clears are left out: the null device fills its buffers on the CPU)
      device->Device->EndScene();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    objects.clear();
  }
  device.reset();
}
BENCHMARK(BM_SceneFrame)->Arg(100)->Arg(500);

// Loading, welding and reordering a grid mesh of 2 n^2 triangles.
void BM_MeshLoadWeldReorder(benchmark::State& state) {
  auto device = NullDevice();
  {
    const vlfix::Bytes file = vlfix::EncodeMesh(vlfix::GridMesh(int(state.range(0))));
    for (auto _ : state) {
      TQMMesh mesh(device.get());
      TMemoryStream s(file);
      mesh.LoadFromStream(s);
      mesh.Weld();
      mesh.ReorderTriangles();
      benchmark::DoNotOptimize(mesh.TriangleCount);
    }
  }
  device.reset();
}
BENCHMARK(BM_MeshLoadWeldReorder)->Arg(16)->Arg(40);

}  // namespace
