// The gl backend: clears, exact texel placement of pre-transformed sprites,
// render-target textures, stretch copies and read-back.
#include "GlFixture.h"
#include "platform/gfx/GfxDevice.h"

namespace gltest {
namespace {

using GlBasic = GlTest;

TEST_F(GlBasic, ClearFillsTheViewportOnly) {
  ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
  auto px = Read();
  ASSERT_EQ(px.size(), size_t(kW) * kH);
  EXPECT_EQ(At(px, 0, 0), 0xFF336699u);
  EXPECT_EQ(At(px, 639, 479), 0xFF336699u);
  Viewport vp{100, 50, 20, 10, 0, 1};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  Rect r{0, 0, 105, 55};  // meets the viewport in (100,50)-(105,55)
  ASSERT_EQ(dev_->Clear(1, &r, CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  px = Read();
  EXPECT_EQ(At(px, 99, 50), 0xFF336699u);
  EXPECT_EQ(At(px, 100, 49), 0xFF336699u);
  EXPECT_EQ(At(px, 100, 50), 0xFF00FF00u);
  EXPECT_EQ(At(px, 104, 54), 0xFF00FF00u);
  EXPECT_EQ(At(px, 105, 54), 0xFFFF0000u);
  EXPECT_EQ(At(px, 119, 59), 0xFFFF0000u);
  EXPECT_EQ(At(px, 120, 59), 0xFF336699u);
  EXPECT_EQ(At(px, 119, 60), 0xFF336699u);
}

// Every pixel of a 640x480 texture lands on its own screen pixel when the
// quad starts half a pixel up and left (pixel centres on integers).
TEST_F(GlBasic, PointSampledFullScreenQuadLandsOnExactTexels) {
  std::vector<uint32_t> img(size_t(kW) * kH);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) img[size_t(y) * kW + x] = 0xFF000000u | (x & 255) << 16 | (y & 255) << 8 | ((x >> 8) * 16 + (y >> 8));
  Texture* t = MakeTexture(kW, kH, img);
  SpriteStates();
  dev_->SetTexture(0, t);
  Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFF);
  auto px = Read();
  size_t bad = 0;
  for (size_t i = 0; i < px.size(); ++i) bad += px[i] != img[i];
  EXPECT_EQ(bad, 0u) << "first mismatch at " << [&] {
    for (size_t i = 0; i < px.size(); ++i)
      if (px[i] != img[i]) return std::to_string(i % kW) + "," + std::to_string(i / kW);
    return std::string("-");
  }();
  dev_->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GlBasic, MagnifiedCheckerKeepsSharpTexelEdges) {
  // 4x4 checker, each texel drawn as 3x3 pixels at (10, 20).
  std::vector<uint32_t> img(16);
  for (int i = 0; i < 16; ++i) img[i] = ((i % 4 + i / 4) % 2) ? 0xFFFFFFFF : 0xFF000000;
  Texture* t = MakeTexture(4, 4, img);
  SpriteStates();
  dev_->SetTexture(0, t);
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF0000FF, 1, 0);
  Quad(10 - 0.5f, 20 - 0.5f, 22 - 0.5f, 32 - 0.5f, 0xFFFFFFFF);
  auto px = Read();
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(At(px, 10 + x, 20 + y), img[(y / 3) * 4 + x / 3]) << x << "," << y;
  EXPECT_EQ(At(px, 9, 20), 0xFF0000FFu);
  EXPECT_EQ(At(px, 22, 20), 0xFF0000FFu);
  EXPECT_EQ(At(px, 10, 19), 0xFF0000FFu);
  EXPECT_EQ(At(px, 10, 32), 0xFF0000FFu);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GlBasic, QuadOnIntegerCornersCoversThePixelsInside) {
  // Without the half-pixel shift, a quad from (2,3) to (6,5) covers the pixel
  // centres 2..5 by 3..4 (top-left rule).
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
  SpriteStates();
  Quad(2, 3, 6, 5, 0xFFFFFFFF);
  auto px = Read();
  for (int y = 1; y < 8; ++y)
    for (int x = 0; x < 9; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
      EXPECT_EQ(At(px, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

TEST_F(GlBasic, RenderTargetTextureDrawsBackAsASprite) {
  Texture* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(64, 32, 0, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &rt), D3D_OK);
  Surface* level = nullptr;
  Surface* back = nullptr;
  rt->GetSurfaceLevel(0, &level);
  dev_->GetBackBuffer(0, 0, &back);
  ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
  Viewport vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  EXPECT_EQ(vp.Height, 32u);
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0x80204060, 1, 0);
  SpriteStates();
  Quad(0, 0, 16, 8, 0xFFFF0000);  // the top-left corner only
  auto rtPx = ReadTarget(rt);
  EXPECT_EQ(rtPx[0], 0xFFFF0000u);
  EXPECT_EQ(rtPx[7 * 64 + 15], 0xFFFF0000u);
  EXPECT_EQ(rtPx[8 * 64 + 15], 0x80204060u);  // alpha kept in an A8R8G8B8 target
  EXPECT_EQ(rtPx[31 * 64 + 63], 0x80204060u);

  ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
  dev_->SetTexture(0, rt);
  dev_->SetRenderState(RS_ALPHABLENDENABLE, 0);
  Quad(100 - 0.5f, 100 - 0.5f, 164 - 0.5f, 132 - 0.5f, 0xFFFFFFFF);
  auto px = Read();
  EXPECT_EQ(At(px, 100, 100), 0xFFFF0000u);  // top row stays on top
  EXPECT_EQ(At(px, 115, 107), 0xFFFF0000u);
  EXPECT_EQ(At(px, 116, 107), 0xFF204060u);
  EXPECT_EQ(At(px, 100, 108), 0xFF204060u);
  EXPECT_EQ(At(px, 163, 131), 0xFF204060u);
  dev_->SetTexture(0, nullptr);
  level->Release();
  back->Release();
  rt->Release();
}

TEST_F(GlBasic, StretchRectCopiesAndScalesBetweenTargets) {
  const uint32_t colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  for (int q = 0; q < 4; ++q) {
    Rect r{int32_t(q % 2) * 320, int32_t(q / 2) * 240, int32_t(q % 2) * 320 + 320, int32_t(q / 2) * 240 + 240};
    dev_->Clear(1, &r, CLEAR_TARGET, colours[q], 1.0f, 0);
  }
  Texture* cap = nullptr;
  ASSERT_EQ(dev_->CreateTexture(256, 256, 0, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &cap), D3D_OK);
  Surface* level = nullptr;
  Surface* back = nullptr;
  cap->GetSurfaceLevel(0, &level);
  dev_->GetBackBuffer(0, 0, &back);
  ASSERT_EQ(dev_->StretchRect(back, nullptr, level, nullptr, TEXF_POINT), D3D_OK);
  auto c = ReadTarget(cap);
  EXPECT_EQ(c[0], colours[0]);
  EXPECT_EQ(c[127], colours[0]);
  EXPECT_EQ(c[128], colours[1]);
  EXPECT_EQ(c[255 * 256], colours[2]);
  EXPECT_EQ(c[255 * 256 + 255], colours[3]);

  // A part of the capture, magnified into a corner of the back buffer.
  Rect src{120, 120, 136, 136};  // straddles all four colours
  Rect dst{600, 440, 632, 472};
  ASSERT_EQ(dev_->StretchRect(level, &src, back, &dst, TEXF_POINT), D3D_OK);
  auto px = Read();
  EXPECT_EQ(At(px, 600, 440), colours[0]);
  EXPECT_EQ(At(px, 615, 455), colours[0]);
  EXPECT_EQ(At(px, 616, 455), colours[1]);
  EXPECT_EQ(At(px, 615, 456), colours[2]);
  EXPECT_EQ(At(px, 631, 471), colours[3]);
  EXPECT_EQ(At(px, 599, 440), colours[3]);  // outside the rectangle: unchanged

  // Linear filtering of a 2:1 shrink averages neighbours.
  Rect l{0, 0, 1, 1}, r{1, 0, 2, 1};
  dev_->Clear(1, &l, CLEAR_TARGET, 0xFF000000, 1, 0);
  dev_->Clear(1, &r, CLEAR_TARGET, 0xFFC8C8C8, 1, 0);
  Rect two{0, 0, 2, 1}, one{0, 0, 1, 1};
  ASSERT_EQ(dev_->StretchRect(back, &two, level, &one, TEXF_LINEAR), D3D_OK);
  c = ReadTarget(cap);
  EXPECT_TRUE(Near(c[0], 0xFF646464, 2));
  level->Release();
  back->Release();
  cap->Release();
}

TEST_F(GlBasic, TextureFormatsAreConvertedOnUpload) {
  SpriteStates();
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
  dev_->SetRenderState(RS_ALPHABLENDENABLE, 1);
  dev_->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  dev_->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  struct Case {
    Format f;
    uint16_t raw;  // one 16- or 8-bit pixel
    uint32_t argb; // what sampling gives
  };
  const Case cases[] = {
      {FMT_R5G6B5, 0xF800, 0xFFFF0000},  {FMT_R5G6B5, 0x07E0, 0xFF00FF00}, {FMT_X1R5G5B5, 0x7FFF, 0xFFFFFFFF},
      {FMT_A1R5G5B5, 0x001F, 0x000000FF}, {FMT_A4R4G4B4, 0x8F08, 0x88FF0088}, {FMT_L8, 0x80, 0xFF808080},
      {FMT_A8, 0x40, 0x40000000},
  };
  dev_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  dev_->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
  int i = 0;
  for (const Case& c : cases) {
    Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, c.f, POOL_MANAGED, &t), D3D_OK);
    LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    std::memcpy(lr.pBits, &c.raw, c.f == FMT_L8 || c.f == FMT_A8 ? 1 : 2);
    t->UnlockRect(0);
    dev_->SetTexture(0, t);
    Quad(float(i) - 0.5f, -0.5f, float(i) + 0.5f, 0.5f, 0xFFFFFFFF);
    dev_->SetTexture(0, nullptr);
    t->Release();
    ++i;
  }
  // Alpha is checked through blending onto black: colour * alpha.
  auto px = Read();
  for (size_t k = 0; k < std::size(cases); ++k) {
    const uint32_t c = cases[k].argb;
    const int a = Channel(c, 24);
    const uint32_t want = Argb(255, Channel(c, 16) * a / 255, Channel(c, 8) * a / 255, Channel(c, 0) * a / 255);
    EXPECT_TRUE(Near(At(px, int(k), 0), want, 1)) << "case " << k;
  }
}

// A managed texture in a format the device keeps byte for byte lets its CPU
// copy go once uploaded: a lock reads the bytes back from the device (after
// two such reads it keeps the copy: it is being edited), and what a lock
// writes reaches the screen; a Reset keeps it. Formats the device widens
// keep their copy.
TEST_F(GlBasic, ManagedTextureLivesOnTheDeviceAloneUntilLockedAgain) {
  auto shadow = [](Texture* t) {
    Surface* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    auto* impl = static_cast<detail::SurfaceImpl*>(s);
    const bool has = !impl->data.empty();
    s->Release();
    return has;
  };
  auto bytes = [](Texture* t, uint32_t w, uint32_t h, uint32_t flags) {
    std::vector<uint32_t> out(size_t(w) * h);
    LockedRect lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, flags), D3D_OK);
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(&out[size_t(y) * w], static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch, w * 4);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    return out;
  };
  constexpr uint32_t w = 8, h = 4;
  std::vector<uint32_t> argb(w * h);
  for (uint32_t i = 0; i < argb.size(); ++i) argb[i] = 0x01000000u * (i * 8 + 3) | 0x00010203u * (i * 7 % 37);
  for (Format f : {FMT_A8R8G8B8, FMT_X8R8G8B8}) {
    SCOPED_TRACE(f == FMT_A8R8G8B8 ? "A8R8G8B8" : "X8R8G8B8");
    Texture* t = MakeTexture(w, h, argb, f);
    EXPECT_FALSE(shadow(t));
    // Read back as written, the unused fourth byte of X8R8G8B8 too; let go
    // again after the first read, kept after the second.
    EXPECT_EQ(bytes(t, w, h, LOCK_READONLY), argb);
    EXPECT_FALSE(shadow(t));
    EXPECT_EQ(bytes(t, w, h, LOCK_READONLY), argb);
    EXPECT_TRUE(shadow(t));
    // One texel changed through a lock of its rectangle.
    LockedRect lr{};
    const Rect r{5, 2, 6, 3};
    ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
    const uint32_t white = 0xFFFFFFFFu;
    std::memcpy(lr.pBits, &white, 4);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_TRUE(shadow(t));
    std::vector<uint32_t> want = argb;
    want[2 * w + 5] = white;
    EXPECT_EQ(bytes(t, w, h, LOCK_READONLY), want);
    // On the screen, point-sampled one texel a pixel, over black.
    SpriteStates();
    dev_->SetRenderState(RS_ALPHABLENDENABLE, 0);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
    dev_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    dev_->SetTexture(0, t);
    Quad(-0.5f, -0.5f, float(w) - 0.5f, float(h) - 0.5f, 0xFFFFFFFF);
    dev_->SetTexture(0, nullptr);
    const auto px = Read();
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        EXPECT_EQ(At(px, int(x), int(y)) & 0xFFFFFFu, want[y * w + x] & 0xFFFFFFu) << x << "," << y;
    t->Release();
  }
  // Through a Reset of the device the texture's bytes stay.
  Texture* kept = MakeTexture(w, h, argb);
  ASSERT_FALSE(shadow(kept));
  dev_->EndScene();
  inScene_ = false;
  PresentParameters pp;
  pp.BackBufferWidth = kW;
  pp.BackBufferHeight = kH;
  pp.BackBufferFormat = FMT_X8R8G8B8;
  pp.Windowed = true;
  pp.DeviceWindow = window_.get();
  pp.EnableAutoDepthStencil = true;
  pp.AutoDepthStencilFormat = FMT_D24S8;
  pp.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  inScene_ = true;
  EXPECT_EQ(bytes(kept, w, h, LOCK_READONLY), argb);
  kept->Release();
  for (Format f : {FMT_R5G6B5, FMT_A4R4G4B4}) {
    Texture* other = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, f, POOL_MANAGED, &other), D3D_OK);
    LockedRect lr{};
    ASSERT_EQ(other->LockRect(0, &lr, nullptr, 0), D3D_OK);
    ASSERT_EQ(other->UnlockRect(0), D3D_OK);
    EXPECT_TRUE(shadow(other)) << f;
    other->Release();
  }
}

TEST_F(GlBasic, ResetResizesTheBackBufferAndDeviceCanBeMadeAgain) {
  dev_->EndScene();
  inScene_ = false;
  PresentParameters pp;
  pp.BackBufferWidth = 320;
  pp.BackBufferHeight = 240;
  pp.BackBufferFormat = FMT_X8R8G8B8;
  pp.Windowed = true;
  pp.DeviceWindow = window_.get();
  pp.EnableAutoDepthStencil = true;
  pp.AutoDepthStencilFormat = FMT_D16;
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF123456, 1, 0), D3D_OK);
  auto px = Read();
  EXPECT_EQ(px.size(), 320u * 240u);
  EXPECT_EQ(px[0], 0xFF123456u);
  EXPECT_EQ(dev_->Present(), D3D_OK);

  // Release and create again on the same window.
  EXPECT_EQ(dev_->Release(), 0u);
  dev_ = nullptr;
  pp.BackBufferWidth = 200;
  pp.BackBufferHeight = 100;
  ASSERT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, window_.get(), 0, &pp, &dev_), D3D_OK);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  inScene_ = true;
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF654321, 1, 0);
  SpriteStates();
  Quad(10, 10, 20, 20, 0xFFFFFFFF);
  px = Read();
  EXPECT_EQ(px.size(), 200u * 100u);
  EXPECT_EQ(At(px, 15, 15), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 25, 15), 0xFF654321u);
}

}  // namespace
}  // namespace gltest
