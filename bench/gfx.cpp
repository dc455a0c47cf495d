// Cost of the graphics device per frame: a sprite-like frame of many short
// draw runs from one dynamic vertex buffer, with blend and texture changes
// between runs (the state cache and program reuse at work). Run with
// SDL_VIDEODRIVER=offscreen (or under Xvfb) for the gl backend.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/app/Window.h"
#include "platform/gfx/Gfx.h"

using namespace plat::gfx;

namespace {

// Laid out to match kFvf in order: pretransformed screen position with its reciprocal w, diffuse
// and specular colours, then the two texture coordinate pairs that FVF_TEX2 asks for.
struct Vtx {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v, u2, v2;
};
constexpr uint32_t kFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX2;

struct Scene {
  std::unique_ptr<plat::app::Window> window;
  Direct3D* d3d = nullptr;
  Device* dev = nullptr;
  Texture* tex[2] = {};
  VertexBuffer* vb = nullptr;

  // Returns false on the first failure. With the null backend there is no window, so the device is
  // created with a null window.
  bool Open(Backend b, int sprites) {
    SetBackend(b);
    if (b == Backend::Gl) {
      window.reset(plat::app::Window::Create("bench", 640, 480));
      if (!window) return false;
    } else {
      ResetNullControl();
      // Turns off the null device's call recording.
      Null().recordCalls = false;
    }
    d3d = Direct3DCreate9(31);
    if (!d3d) return false;
    PresentParameters pp;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = FMT_X8R8G8B8;
    pp.DeviceWindow = window.get();
    pp.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
    if (Failed(d3d->CreateDevice(0, DEVTYPE_HAL, window.get(), 0, &pp, &dev))) return false;
    // Each texture is a 64x64 checker: (x ^ y) & 8 flips every 8 pixels, so the cells are 8x8.
    // Pitch is in bytes, hence the division by 4 to index 32-bit texels.
    for (Texture*& t : tex) {
      dev->CreateTexture(64, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
      LockedRect lr{};
      t->LockRect(0, &lr, nullptr, 0);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = ((x ^ y) & 8) ? 0xFFFFFFFF : 0x80FF8040;
      t->UnlockRect(0);
    }
    // Holds six vertices per sprite (two triangles), filled once here; the frames only draw from
    // it.
    dev->CreateVertexBuffer(uint32_t(sprites) * 6 * sizeof(Vtx), USAGE_DYNAMIC | USAGE_WRITEONLY, kFvf, POOL_DEFAULT,
                            &vb);
    Vtx* v = nullptr;
    vb->Lock(0, 0, reinterpret_cast<void**>(&v), LOCK_DISCARD);
    for (int i = 0; i < sprites; ++i) {
      // The multipliers scatter the quads, and the moduli keep each 32-pixel quad inside 640x480.
      // For example, i = 20 gives x = 740 % 600 = 140 and y = 1060 % 440 = 180.
      float x = float(i * 37 % 600), y = float(i * 53 % 440);
      Vtx q[6] = {{x, y, 1, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0},           {x + 32, y, 1, 1, 0xFFFFFFFF, 0, 1, 0, 0, 0},
                  {x, y + 32, 1, 1, 0xFFFFFFFF, 0, 0, 1, 0, 0},      {x + 32, y, 1, 1, 0xFFFFFFFF, 0, 1, 0, 0, 0},
                  {x, y + 32, 1, 1, 0xFFFFFFFF, 0, 0, 1, 0, 0},      {x + 32, y + 32, 1, 1, 0xFFFFFFFF, 0, 1, 1, 0, 0}};
      for (int k = 0; k < 6; ++k) v[i * 6 + k] = q[k];
    }
    vb->Unlock();
    return true;
  }
  // Releases in the reverse order of creation. A failed Open leaves some pointers null, and those
  // are skipped.
  ~Scene() {
    if (vb) vb->Release();
    for (Texture* t : tex)
      if (t) t->Release();
    if (dev) dev->Release();
    if (d3d) d3d->Release();
  }

  // One frame: runs of `runLength` sprites, alternating blend mode and texture.
  void Frame(int sprites, int runLength) {
    dev->BeginScene();
    dev->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetRenderState(RS_LIGHTING, 0);
    dev->SetRenderState(RS_ZENABLE, 0);
    dev->SetRenderState(RS_ALPHABLENDENABLE, 1);
    dev->SetFVF(kFvf);
    dev->SetStreamSource(0, vb, 0, sizeof(Vtx));
    int run = 0;
    // The blend changes on every run, but the texture changes only every second run. Runs 0 to 3
    // give InvSrcAlpha/tex0, One/tex0, InvSrcAlpha/tex1, One/tex1.
    for (int first = 0; first < sprites; first += runLength, ++run) {
      dev->SetRenderState(RS_DESTBLEND, run % 2 ? BLEND_ONE : BLEND_INVSRCALPHA);
      dev->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
      dev->SetTexture(0, tex[(run / 2) % 2]);
      // The start vertex is first*6. The last run is clamped: with 2000 sprites and runs of 3, it
      // draws 2 sprites as 4 triangles.
      dev->DrawPrimitive(PT_TRIANGLELIST, uint32_t(first * 6), uint32_t(std::min(runLength, sprites - first) * 2));
    }
    // Unbinds the texture and stream, so no frame starts with the previous frame's bindings.
    dev->SetTexture(0, nullptr);
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->EndScene();
    dev->Present();
  }
};

void SpriteRuns(benchmark::State& state, Backend backend) {
  const int sprites = 2000, runLength = int(state.range(0));
  Scene s;
  if (!s.Open(backend, sprites)) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) s.Frame(sprites, runLength);
  // Rounds up to match the loop's run count. Runs of 4 give 500 draws and runs of 50 give 40.
  state.counters["draws/frame"] = double((sprites + runLength - 1) / runLength);
}

void BM_GlSpriteRuns(benchmark::State& state) { SpriteRuns(state, Backend::Gl); }
void BM_NullSpriteRuns(benchmark::State& state) { SpriteRuns(state, Backend::Null); }

BENCHMARK(BM_GlSpriteRuns)->Arg(4)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullSpriteRuns)->Arg(4)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
