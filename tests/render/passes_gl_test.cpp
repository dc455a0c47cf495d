// The bloom and backdrop passes on the gl device (Mesa's software renderer):
// the targets they leave, compared with the passes worked out on the CPU.
// The device starts as the program leaves it: only the back buffer's
// content is prepared (clears), every state comes from the sprite manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/Window.h"
#include "platform/gfx/Gfx.h"

using namespace plat::gfx;

namespace {

// An RGB picture in doubles (0..255), wrapping reads.
struct Picture {
  int w = 0, h = 0;
  std::vector<double> px;  // 3 per pixel
  double& At(int x, int y, int c) { return px[(size_t(y) * w + x) * 3 + c]; }
  double Wrap(int x, int y, int c) const {
    x = ((x % w) + w) % w;
    y = ((y % h) + h) % h;
    return px[(size_t(y) * w + x) * 3 + c];
  }
  // What a linear read at the pixel's centre gives when the quad covers the
  // target exactly (shifted by du, dv texels): the pixel centre falls on a
  // texel corner, so each read averages 2 x 2 texels.
  double Read(int x, int y, int c, int du, int dv) const {
    return (Wrap(x + du - 1, y + dv - 1, c) + Wrap(x + du, y + dv - 1, c) + Wrap(x + du - 1, y + dv, c) +
            Wrap(x + du, y + dv, c)) /
           4.0;
  }
};

Picture FromArgb(const std::vector<uint32_t>& argb, int w, int h) {
  Picture p{w, h, std::vector<double>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) p.At(x, y, c) = double((argb[size_t(y) * w + x] >> (16 - 8 * c)) & 255);
  return p;
}

double Q(double v) { return std::clamp(std::round(v), 0.0, 255.0); }

// (-2)^(i div 2) texels along u (even i) or v (odd i).
void Shift(int i, int& du, int& dv) {
  const int k = i / 2;
  const int d = (k % 2 ? -1 : 1) * (1 << k);
  du = i % 2 == 0 ? d : 0;
  dv = i % 2 == 0 ? 0 : d;
}

class PassesGl : public testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Gl);
    std::string err;
    window.reset(plat::app::Window::Create("passes test", 320, 240, &err));
    if (!window) GTEST_SKIP() << "no window: " << err;
    std::string why;
    if (!GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;
    bx = std::make_unique<TBrennox>(window.get());
    bx->DebugOption = TBXDebugOptions();
    bx->Loaded();
    ASSERT_TRUE(bx->Ready());
  }
  void TearDown() override {
    sprites.clear();
    mgr.reset();
    stage.reset();
    bx.reset();
    window.reset();
  }

  void Make(uint8_t effects, uint8_t bloom) {
    mgr = std::make_unique<TSpriteEXManager>(bx.get(), effects, bloom);
    mgr->DrawEnabled = 1;
    mgr->Smoothing = 1;
    mgr->SetScreenScale(0.5f, 0.5f);
    ASSERT_EQ(mgr->TargetSide, 128);
    // The world's pass markers of a frame.
    stage = std::make_unique<TBXTexture>(bx.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
    stage->SetSize(32, 32);
    for (uint16_t p : {PrioCaptureModulate, PrioCaptureDistort, PrioBloom, PrioScreenCapture, PrioOffscreenBegin,
                       PrioOffscreenEnd}) {
      TSpriteCreateInfo info;
      info.Device = bx.get();
      info.Width = 16;
      info.Height = 16;
      info.BlendMode = sbNone;
      info.Priority = p;
      sprites.push_back(std::make_unique<TSpriteEX>(info));
      sprites.back()->MoveTo(-16, -16);
      sprites.back()->AddPattern(stage.get(), 1, 1, 16, 16);
      sprites.back()->Visible = 1;
    }
  }

  // The frame: the back buffer cleared to Ground with Rects filled, then the
  // markers through the manager. Returns what a plain copy of the back
  // buffer into a target of the manager's size holds (the passes' first step).
  Picture Frame(uint32_t Ground, const std::vector<std::pair<Rect, uint32_t>>& Rects) {
    Device* d = bx->Device;
    EXPECT_EQ(d->BeginScene(), D3D_OK);
    d->Clear(0, nullptr, CLEAR_TARGET, Ground, 1.0f, 0);
    for (const auto& [r, c] : Rects) d->Clear(1, &r, CLEAR_TARGET, c, 1.0f, 0);
    Picture copy = CopyOfBackBuffer();
    mgr->Clear();
    for (auto& s : sprites) mgr->Add(s.get());
    mgr->Sort();
    mgr->BuildVertices();
    mgr->Render();
    EXPECT_EQ(d->EndScene(), D3D_OK);
    return copy;
  }

  Picture CopyOfBackBuffer() {
    Device* d = bx->Device;
    Texture* t = nullptr;
    Surface* s = nullptr;
    EXPECT_EQ(d->CreateTexture(128, 128, 1, USAGE_RENDERTARGET, bx->BackBufferFormat, POOL_DEFAULT, &t), D3D_OK);
    t->GetSurfaceLevel(0, &s);
    EXPECT_EQ(d->StretchRect(bx->GetBackBuffer(0), nullptr, s, nullptr, TEXF_NONE), D3D_OK);
    Picture p = Read(s);
    s->Release();
    t->Release();
    return p;
  }

  Picture Read(Surface* s) {
    SurfaceDesc desc{};
    s->GetDesc(&desc);
    Surface* copy = nullptr;
    EXPECT_EQ(bx->Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, POOL_SYSTEMMEM, &copy),
              D3D_OK);
    EXPECT_EQ(bx->Device->GetRenderTargetData(s, copy), D3D_OK);
    LockedRect lr{};
    EXPECT_EQ(copy->LockRect(&lr, nullptr, LOCK_READONLY), D3D_OK);
    std::vector<uint32_t> argb(size_t(desc.Width) * desc.Height);
    for (uint32_t y = 0; y < desc.Height; ++y)
      std::memcpy(&argb[size_t(y) * desc.Width], static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch,
                  desc.Width * 4);
    copy->UnlockRect();
    copy->Release();
    return FromArgb(argb, int(desc.Width), int(desc.Height));
  }
  Picture Read(TBXTexture* t) {
    Surface* s = nullptr;
    EXPECT_EQ(t->Texture->GetSurfaceLevel(0, &s), D3D_OK);
    Picture p = Read(s);
    s->Release();
    return p;
  }

  // Largest difference of any channel; where it is in Where.
  static double MaxDiff(const Picture& a, const Picture& b, std::string* Where) {
    double worst = 0;
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x)
        for (int c = 0; c < 3; ++c) {
          double d = std::fabs(a.Wrap(x, y, c) - b.Wrap(x, y, c));
          if (d > worst) {
            worst = d;
            *Where = "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) +
                     ": got " + std::to_string(a.Wrap(x, y, c)) + ", want " + std::to_string(b.Wrap(x, y, c));
          }
        }
    return worst;
  }

  std::unique_ptr<plat::app::Window> window;
  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TSpriteEXManager> mgr;
  std::unique_ptr<TBXTexture> stage;
  std::vector<std::unique_ptr<TSpriteEX>> sprites;
};

TEST_F(PassesGl, OneBrightTexelThroughTheBloom) {
  Make(0, 1);
  // A bright 3 x 2 block that the copy into 128 x 128 shrinks to one texel,
  // on a ground below the threshold (8, 8, 8).
  const Picture a0 = Frame(0xFF060606, {{Rect{100, 75, 103, 77}, 0xFFFFF0C8}});
  int bright = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) bright += a0.Wrap(x, y, 0) == 255;
  ASSERT_EQ(bright, 1) << "the copy should hold exactly one bright texel";

  // BloomB := BloomA - threshold, then BloomB += shifted BloomB three times.
  const double threshold[3] = {double((mgr->BloomColor >> 16) & 255), double((mgr->BloomColor >> 8) & 255),
                               double(mgr->BloomColor & 255)};
  Picture b = a0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      for (int c = 0; c < 3; ++c) b.At(x, y, c) = Q(a0.Read(x, y, c, 0, 0) - threshold[c]);
  for (int i = 0; i <= mgr->BloomPasses; ++i) {
    const Picture a = b;
    const double alpha = i == 0 ? 1.0 : 128.0 / 255.0;
    int du, dv;
    Shift(i, du, dv);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        for (int c = 0; c < 3; ++c) b.At(x, y, c) = Q(a.Wrap(x, y, c) + alpha * a.Read(x, y, c, du, dv));
  }
  const Picture got = Read(mgr->BloomB);
  std::string where;
  // Each draw adds its own rounding (8-bit filter weights and targets) to
  // what the draws before it added.
  EXPECT_LE(MaxDiff(got, b, &where), 5.0) << where;
  // The glow is there, spread over the texels around the bright one.
  double peak = 0;
  int lit = 0;
  for (double v : got.px) {
    peak = std::max(peak, v);
    lit += v > 0;
  }
  EXPECT_GT(peak, 60.0);
  EXPECT_GT(lit, 30);
}

TEST_F(PassesGl, BackdropIsTheBlurredScreen) {
  Make(0, 0);
  mgr->RequestScreenCapture();
  // Two halves and a bright square.
  const Picture x0 = Frame(0xFF204060, {{Rect{160, 0, 320, 240}, 0xFFC08010}, {Rect{40, 40, 80, 80}, 0xFFFFFFFF}});
  const double a = 128.0 / 255.0;
  // Backdrop := half the copy plus half itself, then six shifted blends.
  Picture d = x0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      for (int c = 0; c < 3; ++c) d.At(x, y, c) = Q(a * x0.Read(x, y, c, 0, 0) + (1 - a) * x0.Wrap(x, y, c));
  for (int i = 0; i < 6; ++i) {
    const Picture s = d;
    int du, dv;
    Shift(i, du, dv);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        for (int c = 0; c < 3; ++c) d.At(x, y, c) = Q(a * s.Read(x, y, c, du, dv) + (1 - a) * s.Wrap(x, y, c));
  }
  const Picture got = Read(mgr->Backdrop);
  std::string where;
  EXPECT_LE(MaxDiff(got, d, &where), 3.0) << where;
  EXPECT_EQ(mgr->CaptureRequest, 0);
}

}  // namespace
