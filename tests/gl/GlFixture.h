// Shared set-up of the gl pixel tests: a hidden window, a gl device on it,
// vertex helpers and read-back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Window.h"
#include "platform/gfx/Gfx.h"

namespace gltest {

using namespace plat::gfx;

// Pre-transformed vertex with colour and two texture sets (the sprite layout).
struct TLVertex {
  // The field order must match the layout the FVF flags in kTLFvf describe: position with rhw,
  // diffuse, specular, then the two coordinate pairs. Quad fills x and y in pixels and rhw with 1.
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v, u2, v2;
};
constexpr uint32_t kTLFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX2;

// Untransformed vertex with normal and colour.
struct LVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kLFvf = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;

// Shift 16 gives red, 8 green, 0 blue and 24 alpha of an ARGB value; for example,
// Channel(0x80C020FF, 16) is 0xC0 = 192.
inline int Channel(uint32_t c, int shift) { return int((c >> shift) & 255); }

// Colours equal within tol per channel (alpha ignored unless withAlpha).
inline ::testing::AssertionResult Near(uint32_t got, uint32_t want, int tol = 2, bool withAlpha = false) {
  // Channels are checked red, green, blue, then alpha, and the message reports both whole colours.
  // With tol 2, 0xFF808082 against 0xFF808080 passes, and 0xFF808083 fails.
  for (int s : {16, 8, 0, 24}) {
    if (s == 24 && !withAlpha) continue;
    if (std::abs(Channel(got, s) - Channel(want, s)) > tol) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "got %08X, want %08X (tolerance %d)", got, want, tol);
      return ::testing::AssertionFailure() << buf;
    }
  }
  return ::testing::AssertionSuccess();
}

inline uint32_t Argb(int a, int r, int g, int b) {
  // Clamping lets callers pass raw computed channels: Argb(255, 300, -4, 10) gives 0xFFFF000A
  // rather than wrapping into the neighbouring byte.
  auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

class GlTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kW = 640, kH = 480;

  void SetUp() override { Open(kW, kH, FMT_D24S8); }
  void TearDown() override { Close(); }

  // The device is left inside BeginScene, so a test can draw at once; inScene_ records this so
  // that Close ends the scene before releasing.
  void Open(uint32_t w, uint32_t h, Format depth, Format back = FMT_X8R8G8B8) {
    SetBackend(Backend::Gl);
    std::string err;
    window_.reset(plat::app::Window::Create("gl test", int(w), int(h), &err));
    // GTEST_SKIP records the skip and returns from Open only; gtest then skips the test body
    // because SetUp ended in a skipped state.
    if (!window_) GTEST_SKIP() << "no window: " << err;
    d3d_ = Direct3DCreate9(31);
    ASSERT_NE(d3d_, nullptr);
    PresentParameters pp;
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = back;
    pp.Windowed = true;
    pp.DeviceWindow = window_.get();
    // Passing FMT_UNKNOWN as depth creates no automatic depth-stencil buffer.
    pp.EnableAutoDepthStencil = depth != FMT_UNKNOWN;
    pp.AutoDepthStencilFormat = depth;
    pp.PresentationInterval = PRESENT_INTERVAL_IMMEDIATE;
    HRESULT h2 = d3d_->CreateDevice(0, DEVTYPE_HAL, window_.get(), CREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_);
    std::string why;
    // A missing OpenGL 3.3 core context counts as a skipped test, not a failure. Any other
    // CreateDevice error still fails the assertion below.
    if (h2 == D3DERR_NOTAVAILABLE && !GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;
    ASSERT_EQ(h2, D3D_OK);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    inScene_ = true;
  }

  void Close() {
    if (dev_) {
      if (inScene_) dev_->EndScene();
      inScene_ = false;
      // A count of zero means nothing else still holds the device. A texture, surface or buffer
      // that a test forgets to release, or leaves bound, makes this check fail.
      EXPECT_EQ(dev_->Release(), 0u);
      dev_ = nullptr;
    }
    if (d3d_) {
      EXPECT_EQ(d3d_->Release(), 0u);
    }
    d3d_ = nullptr;
    window_.reset();
  }

  // The read-back width is stored so that At can index this buffer. At is only valid for the
  // target of the most recent Read.
  std::vector<uint32_t> Read() {
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(ReadBackBuffer(dev_, px, w, h));
    width_ = w;
    return px;
  }
  // Pixels are row-major with width_ from the last Read; At(px, 639, 479) is index 479 * 640 + 639
  // = 307199.
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * width_ + x]; }

  // Reads a render-target texture level 0 as ARGB.
  std::vector<uint32_t> ReadTarget(Texture* t) {
    // A render-target surface is not locked directly: its level 0 is copied into a system-memory
    // surface with GetRenderTargetData, and that copy is locked. Four bytes per pixel are assumed.
    Surface* s = nullptr;
    Surface* copy = nullptr;
    SurfaceDesc d{};
    std::vector<uint32_t> out;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    s->GetDesc(&d);
    EXPECT_EQ(dev_->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, POOL_SYSTEMMEM, &copy), D3D_OK);
    EXPECT_EQ(dev_->GetRenderTargetData(s, copy), D3D_OK);
    LockedRect lr{};
    EXPECT_EQ(copy->LockRect(&lr, nullptr, LOCK_READONLY), D3D_OK);
    out.resize(size_t(d.Width) * d.Height);
    for (uint32_t y = 0; y < d.Height; ++y)
      for (uint32_t x = 0; x < d.Width; ++x) {
        // Rows are lPitch bytes apart, which can exceed Width * 4, so each row is addressed
        // separately.
        const uint8_t* p = static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4;
        uint32_t v;
        std::memcpy(&v, p, 4);
        // The unused byte of X8R8G8B8 is forced to 0xFF, so results compare equal to opaque ARGB
        // constants.
        out[size_t(y) * d.Width + x] = d.Format == FMT_X8R8G8B8 ? (v | 0xFF000000u) : v;
      }
    copy->UnlockRect();
    copy->Release();
    s->Release();
    return out;
  }

  // A managed texture filled from ARGB pixels (converted to the format by the caller's packer).
  Texture* MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb, Format f = FMT_A8R8G8B8) {
    Texture* t = nullptr;
    // The copy below moves four bytes per pixel, so only 32-bit formats fill correctly; argb must
    // hold w * h entries.
    EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, f, POOL_MANAGED, &t), D3D_OK);
    LockedRect lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &argb[size_t(y) * w], w * 4);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    return t;
  }

  // A screen quad (two triangles) from (x0, y0) to (x1, y1) with texture
  // coordinates (u0, v0)-(u1, v1), drawn with the sprite vertex layout.
  void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1, float z = 0.5f, uint32_t specular = 0) {
    // Two triangles share the corners (x1, y0) and (x0, y1). Both texture coordinate sets get the
    // same values, and rhw is 1.
    TLVertex v[6] = {
        {x0, y0, z, 1, colour, specular, u0, v0, u0, v0}, {x1, y0, z, 1, colour, specular, u1, v0, u1, v0},
        {x0, y1, z, 1, colour, specular, u0, v1, u0, v1}, {x1, y0, z, 1, colour, specular, u1, v0, u1, v0},
        {x0, y1, z, 1, colour, specular, u0, v1, u0, v1}, {x1, y1, z, 1, colour, specular, u1, v1, u1, v1},
    };
    // The FVF is set on every call because other draws in a test can switch it.
    ASSERT_EQ(dev_->SetFVF(kTLFvf), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 2, v, sizeof(TLVertex)), D3D_OK);
  }

  // The 2D set-up the sprite manager uses.
  void SpriteStates() {
    // Culling, lighting and depth are off, and stage 0 multiplies texture by diffuse for both
    // colour and alpha. The tests rely on an unbound stage reading white, which makes the result
    // the vertex colour.
    dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetRenderState(RS_ZENABLE, 0);
    dev_->SetRenderState(RS_ZWRITEENABLE, 0);
    dev_->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    dev_->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    dev_->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    dev_->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    dev_->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    dev_->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  }

  // The window must outlive the device; Close releases the device before resetting this.
  std::unique_ptr<plat::app::Window> window_;
  Direct3D* d3d_ = nullptr;
  Device* dev_ = nullptr;
  bool inScene_ = false;
  uint32_t width_ = 0;
};

}  // namespace gltest
