// Sprites drawn by the sprite manager on the gl device, read back from the
// back buffer: exact pixel placement with point filtering, the six blend
// modes over a known background, and the logical-to-target screen scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/Window.h"
#include "platform/gfx/Gfx.h"

using namespace plat::gfx;

namespace {

constexpr uint32_t kBackground = 0xFF406080;

int Ch(uint32_t c, int shift) { return int((c >> shift) & 255); }

testing::AssertionResult Near(uint32_t got, uint32_t want, int tol = 2) {
  for (int s : {16, 8, 0})
    if (std::abs(Ch(got, s) - Ch(want, s)) > tol) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "got %08X, want %08X (tolerance %d)", got, want, tol);
      return testing::AssertionFailure() << buf;
    }
  return testing::AssertionSuccess();
}

class SpriteGl : public testing::Test {
 protected:
  void TearDown() override { Close(); }

  // A hidden window of w x h with the device on it and a sprite manager.
  void Open(int w, int h) {
    SetBackend(Backend::Gl);
    std::string err;
    window.reset(plat::app::Window::Create("sprite test", w, h, &err));
    if (!window) GTEST_SKIP() << "no window: " << err;
    std::string why;
    if (!GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;
    bx = std::make_unique<TBrennox>(window.get());
    bx->DebugOption = TBXDebugOptions();
    bx->Loaded();
    ASSERT_TRUE(bx->Ready());
    ASSERT_EQ(bx->BackBufferWidth, uint32_t(w));
    mgr = std::make_unique<TSpriteEXManager>(bx.get(), 0, 0);
    mgr->DrawEnabled = 1;
    mgr->SetScreenScale(w / 640.0f, h / 480.0f);
  }

  void Close() {
    sprites.clear();
    mgr.reset();
    textures.clear();
    bx.reset();
    window.reset();
  }

  // A texture of w x h filled from ARGB texels (row by row).
  TBXTexture* Tex(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb) {
    textures.push_back(std::make_unique<TBXTexture>(bx.get(), FormatsAlpha, 0, POOL_MANAGED, 0));
    TBXTexture* t = textures.back().get();
    t->SetSize(w, h);
    EXPECT_EQ(t->Format, FMT_A8R8G8B8);
    int32_t pitch = 0;
    void* bits = nullptr;
    EXPECT_TRUE(t->LockRect(0, nullptr, 0, pitch, bits));
    for (uint32_t y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(bits) + y * pitch, &argb[y * w], w * 4);
    t->Unlock();
    return t;
  }
  TBXTexture* White() { return Tex(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF)); }

  TSpriteEX* Spr(int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t color, uint8_t blend, uint16_t prio,
                 TBXTexture* tex, uint16_t tw, uint16_t th) {
    TSpriteCreateInfo info;
    info.Device = bx.get();
    info.X = x;
    info.Y = y;
    info.Width = w;
    info.Height = h;
    info.Color = color;
    info.BlendMode = blend;
    info.Priority = prio;
    sprites.push_back(std::make_unique<TSpriteEX>(info));
    TSpriteEX* s = sprites.back().get();
    s->Visible = 1;
    s->AddPattern(tex, 0, 0, tw, th);
    mgr->Add(s);
    return s;
  }

  // One frame over the background; returns the back buffer (ARGB, top row first).
  std::vector<uint32_t> Draw() {
    Device* d = bx->Device;
    EXPECT_EQ(d->BeginScene(), D3D_OK);
    d->Clear(0, nullptr, CLEAR_TARGET, kBackground, 1.0f, 0);
    if (beforeSprites) beforeSprites(d);
    mgr->Sort();
    mgr->BuildVertices();
    mgr->Render();
    EXPECT_EQ(d->EndScene(), D3D_OK);
    EXPECT_EQ(d->Present(), D3D_OK);
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(ReadBackBuffer(d, px, w, h));
    width = w;
    return px;
  }
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) const { return px[size_t(y) * width + x]; }

  // Draws with the device as it stands; a test may stand in for a pass that
  // runs before the sprites (the 3D pass) here.
  std::function<void(Device*)> beforeSprites;

  std::unique_ptr<plat::app::Window> window;
  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TSpriteEXManager> mgr;
  std::vector<std::unique_ptr<TBXTexture>> textures;
  std::vector<std::unique_ptr<TSpriteEX>> sprites;
  uint32_t width = 0;
};

// An 8 x 8 texture with a distinct colour per texel.
std::vector<uint32_t> Checker() {
  std::vector<uint32_t> t(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) t[y * 8 + x] = 0xFF000000u | uint32_t(x * 32) << 16 | uint32_t(y * 32) << 8 | 0xC0;
  return t;
}

}  // namespace

TEST_F(SpriteGl, PointFilteredCheckerLandsOnExactPixels) {
  Open(640, 480);
  TBXTexture* checker = Tex(8, 8, Checker());
  // 16 x 16 pixels for 8 x 8 texels; the half-pixel offset puts every pixel
  // centre inside a texel.
  TSpriteEX* s = Spr(100, 50, 16, 16, 0xFFFFFFFF, sbAlpha, 100, checker, 8, 8);
  s->Filter = 0;
  s->MoveBy(-0.5f, -0.5f);
  // A solid sprite at whole coordinates covers exactly its 10 x 4 pixels.
  Spr(300, 200, 10, 4, 0xFFFF00FF, sbAlpha, 90, White(), 2, 2);
  mgr->Smoothing = 1;  // the sprite's own Filter 0 keeps it point-sampled
  auto px = Draw();
  for (int ty = 0; ty < 8; ++ty)
    for (int tx = 0; tx < 8; ++tx) {
      uint32_t want = Checker()[ty * 8 + tx];
      for (int k = 0; k < 4; ++k) {
        int x = 100 + 2 * tx + (k & 1), y = 50 + 2 * ty + (k >> 1);
        ASSERT_TRUE(Near(At(px, x, y), want, 1)) << "pixel " << x << "," << y;
      }
    }
  EXPECT_TRUE(Near(At(px, 99, 50), kBackground, 0));
  EXPECT_TRUE(Near(At(px, 116, 50), kBackground, 0));
  EXPECT_TRUE(Near(At(px, 100, 66), kBackground, 0));
  EXPECT_TRUE(Near(At(px, 300, 200), 0xFFFF00FF, 0));
  EXPECT_TRUE(Near(At(px, 309, 203), 0xFFFF00FF, 0));
  EXPECT_TRUE(Near(At(px, 299, 200), kBackground, 0));
  EXPECT_TRUE(Near(At(px, 310, 200), kBackground, 0));
  EXPECT_TRUE(Near(At(px, 300, 199), kBackground, 0));
  EXPECT_TRUE(Near(At(px, 300, 204), kBackground, 0));
}

TEST_F(SpriteGl, BlendModesOverKnownBackground) {
  Open(640, 480);
  TBXTexture* white = White();
  const uint32_t src = 0x80C02010;  // alpha 128
  // One sprite per mode, side by side; mode 0 follows an additive sprite
  // and so draws with the additive states.
  for (uint8_t mode = 1; mode <= 6; ++mode)
    Spr(int16_t(20 + 90 * mode), 100, 40, 40, src, mode, uint16_t(1000 - mode), white, 2, 2);
  Spr(20, 300, 40, 40, src, sbAdd, 500, white, 2, 2);
  Spr(120, 300, 40, 40, src, sbNone, 499, white, 2, 2);
  auto px = Draw();

  const double sa = 128 / 255.0;
  auto expect = [&](int mode) {
    uint32_t out = 0xFF000000u;
    for (int sh : {16, 8, 0}) {
      double s = Ch(src, sh) / 255.0, d = Ch(kBackground, sh) / 255.0, r = 0;
      switch (mode) {
        case 1: r = s * sa + d * (1 - sa); break;
        case 2: r = s + d * (1 - sa); break;
        case 3: r = s * sa + d; break;
        case 4: r = s * sa + d * d; break;
        case 5: r = std::max(s, d); break;
        case 6: r = d * s; break;
      }
      int v = int(std::lround(std::min(1.0, r) * 255));
      out |= uint32_t(v) << sh;
    }
    return out;
  };
  for (int mode = 1; mode <= 6; ++mode)
    EXPECT_TRUE(Near(At(px, 20 + 90 * mode + 20, 120), expect(mode), 2)) << "mode " << mode;
  EXPECT_TRUE(Near(At(px, 40, 320), expect(3), 2));
  EXPECT_TRUE(Near(At(px, 140, 320), expect(3), 2)) << "mode 0 keeps the states before it";
  EXPECT_TRUE(Near(At(px, 10, 120), kBackground, 0));
}

TEST_F(SpriteGl, SmoothingFiltersOnlyWhenBothAreSet) {
  Open(640, 480);
  // Two texels, black and white, stretched over 64 pixels: linear filtering
  // gives grey in the middle, point filtering a hard edge.
  TBXTexture* t = Tex(2, 1, {0xFF000000, 0xFFFFFFFF});
  TSpriteEX* a = Spr(100, 100, 64, 8, 0xFFFFFFFF, sbAlpha, 30, t, 2, 1);
  TSpriteEX* b = Spr(100, 200, 64, 8, 0xFFFFFFFF, sbAlpha, 20, t, 2, 1);
  b->Filter = 0;
  mgr->Smoothing = 1;
  auto px = Draw();
  // At pixel 124 the sample lies a quarter texel past the first texel's
  // centre: about a quarter white when filtered, black when not.
  int midA = Ch(At(px, 124, 104), 16), midB = Ch(At(px, 124, 204), 16);
  EXPECT_GT(midA, 20);
  EXPECT_LT(midA, 235);
  EXPECT_EQ(midB, 0);
  (void)a;
  mgr->Smoothing = 0;  // now neither is filtered
  px = Draw();
  EXPECT_EQ(Ch(At(px, 124, 104), 16), 0);
}

TEST_F(SpriteGl, ScreenScaleAtOtherResolutions) {
  struct Case {
    int w, h;
  } cases[] = {{320, 240}, {1280, 960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Open(c.w, c.h);
    const double k = c.w / 640.0;
    // A solid 40 x 20 sprite at logical (100, 50), and a checker whose
    // texels cover k x k pixels each (4 at 1280, point-sampled).
    Spr(100, 50, 40, 20, 0xFF00FF00, sbAlpha, 100, White(), 2, 2);
    TSpriteEX* ch = Spr(300, 200, 16, 16, 0xFFFFFFFF, sbAlpha, 90, Tex(8, 8, Checker()), 8, 8);
    ch->Filter = 0;
    ch->MoveBy(-0.25f, -0.25f);  // pixel centres well inside the texels at both scales
    auto px = Draw();
    auto x = [&](double v) { return int(v * k); };
    EXPECT_TRUE(Near(At(px, x(100), x(50)), 0xFF00FF00, 0));
    EXPECT_TRUE(Near(At(px, x(140) - 1, x(70) - 1), 0xFF00FF00, 0));
    EXPECT_TRUE(Near(At(px, x(140), x(60)), kBackground, 0));
    EXPECT_TRUE(Near(At(px, x(120), x(70)), kBackground, 0));
    EXPECT_TRUE(Near(At(px, x(100) - 1, x(60)), kBackground, 0));
    if (c.w == 1280) {
      for (int tx : {0, 3, 7})
        for (int ty : {0, 5})
          EXPECT_TRUE(Near(At(px, 600 + 4 * tx + 2, 400 + 4 * ty + 2), Checker()[ty * 8 + tx], 1)) << tx << "," << ty;
    } else {
        // One texel per pixel.
      for (int tx : {0, 2, 7})
        EXPECT_TRUE(Near(At(px, 150 + tx, 101), Checker()[1 * 8 + tx], 1)) << tx;
    }
    // The scroll offset moves by its logical amount times the scale.
    mgr->Clear();
    sprites.clear();
    // The scroll offset is scaled twice: 4 logical pixels move the sprite by
    // 4 x k x k target pixels (16 at 1280 x 960, 1 at 320 x 240).
    mgr->SetScroll(4, 0);
    Spr(100, 50, 40, 20, 0xFF00FF00, sbAlpha, 100, White(), 2, 2);
    px = Draw();
    const int shift = int(4 * k * k);
    EXPECT_TRUE(Near(At(px, x(100) - shift, x(60)), 0xFF00FF00, 0));
    EXPECT_TRUE(Near(At(px, x(140) - shift - 1, x(60)), 0xFF00FF00, 0));
    EXPECT_TRUE(Near(At(px, x(140) - shift, x(60)), kBackground, 0));
    EXPECT_TRUE(Near(At(px, x(100) - shift - 1, x(60)), kBackground, 0));
    mgr->SetScroll(0, 0);
    Close();
  }
}

// The sprite manager alone sets the states that make a sprite's colour alpha
// reach the blend: the test sets no state of its own. A translucent sprite,
// textured and untextured, gives the blended pixel from the manager's first
// frame on, after a Reset, after a display-mode switch and after a pass that
// left other stage operations behind.
TEST_F(SpriteGl, TranslucentColourBlendsWithoutStatesFromOutside) {
  Open(640, 480);
  const uint32_t src = 0x80C02010;  // alpha 128
  auto over = [](uint32_t c, double a) {
    uint32_t out = 0xFF000000u;
    for (int sh : {16, 8, 0})
      out |= uint32_t(std::lround(Ch(c, sh) * a + Ch(kBackground, sh) * (1 - a))) << sh;
    return out;
  };
  const uint32_t half = over(src, 128 / 255.0);
  // Texel alpha and colour alpha multiply: 128/255 twice.
  const uint32_t quarter = over(src, (128 / 255.0) * (128 / 255.0));
  auto frame = [&] {
    mgr->Clear();
    sprites.clear();
    textures.clear();
    Spr(100, 100, 40, 40, src, sbAlpha, 300, White(), 2, 2);
    Spr(300, 100, 40, 40, src, sbAlpha, 200, Tex(2, 2, std::vector<uint32_t>(4, 0x80FFFFFFu)), 2, 2);
    // No pattern: drawn untextured, colour and alpha from the vertices.
    TSpriteCreateInfo info;
    info.Device = bx.get();
    info.X = 200;
    info.Y = 300;
    info.Width = 40;
    info.Height = 40;
    info.Color = src;
    info.BlendMode = sbAlpha;
    info.Priority = 100;
    sprites.push_back(std::make_unique<TSpriteEX>(info));
    sprites.back()->Visible = 1;
    mgr->Add(sprites.back().get());
    return Draw();
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    auto px = frame();
    EXPECT_TRUE(Near(At(px, 120, 120), half, 2)) << "textured";
    EXPECT_TRUE(Near(At(px, 320, 120), quarter, 2)) << "texel alpha";
    EXPECT_TRUE(Near(At(px, 220, 320), half, 2)) << "untextured";
    EXPECT_TRUE(Near(At(px, 90, 90), kBackground, 0));
  };
  check("first frame");
  ASSERT_TRUE(bx->ResetDevice());
  check("after a Reset");
  bx->ToWindowMode(640, 480, FormatsDepth, PRESENT_INTERVAL_DEFAULT, SWAPEFFECT_DISCARD, 0, 0);
  ASSERT_TRUE(bx->Ready());
  check("after a new device");
  // A pass before the sprites (a 3D item drawing with its own stage
  // operations) leaves alpha from the texture only and colour unmodulated.
  beforeSprites = [](Device* d) {
    d->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  };
  check("after another pass");
}
