// A texture read from a compressed archive member, drawn on the gl device and
// read back: every texel lands where it should, also after the device was
// re-created by a display-mode switch (the texture reloads from the archive).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/Window.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/TempDir.h"

using namespace plat::gfx;

namespace {

struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v, u2, v2;
};

// Draws the texture as a quad of 10 x 10 pixels per texel at (x0, y0).
void DrawTexture(TBrennox& bx, TBXTexture& tex, float x0, float y0) {
  Device* d = bx.Device;
  float w = float(tex.Width) * 10, h = float(tex.Height) * 10;
  float u1 = float(tex.Width) / float(tex.TexWidth), v1 = float(tex.Height) / float(tex.TexHeight);
  // Pixel centres sit on integer coordinates: the quad starts half a pixel before.
  float l = x0 - 0.5f, t = y0 - 0.5f, r = l + w, b = t + h;
  TLVertex v[4] = {{l, t, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                   {r, t, 0, 1, 0xFFFFFFFF, 0, u1, 0, 0, 0},
                   {l, b, 0, 1, 0xFFFFFFFF, 0, 0, v1, 0, 0},
                   {r, b, 0, 1, 0xFFFFFFFF, 0, u1, v1, 0, 0}};
  d->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  d->BeginScene();
  d->SetRenderState(RS_LIGHTING, 0);
  d->SetRenderState(RS_ZENABLE, 0);
  d->SetRenderState(RS_CULLMODE, CULL_NONE);
  d->SetRenderState(RS_ALPHABLENDENABLE, 0);
  d->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
  d->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
  d->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  d->SetTexture(0, tex.Texture);
  d->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX2);
  d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
  d->EndScene();
  d->Present();
}

TEST(TextureFromArchiveGl, TexelsLandOnTheirPixelsBeforeAndAfterADeviceSwitch) {
  SetBackend(Backend::Gl);
  std::string err;
  std::unique_ptr<plat::app::Window> window(plat::app::Window::Create("texture test", 640, 480, &err));
  if (!window) GTEST_SKIP() << "no window: " << err;
  std::string why;
  if (!GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;

  // A 5 x 3 picture (odd sizes: rows are padded in the file) in a compressed archive.
  vlfix::Image img(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) img.At(x, y) = 0xFF000000u | uint32_t(40 * x + 20) << 16 | uint32_t(70 * y + 30) << 8 | 0x99;
  vlfix::TempDir dir("vl-texgl");
  vlfix::ArchiveWriter(true).Add("pic.bmp", vlfix::EncodeBmp(img, {vlfix::BmpFormat::Rgb24})).Write(dir.File("Tex.BIN"));

  TBrennox bx(window.get());
  bx.DebugOption = TBXDebugOptions();
  bx.Loaded();
  ASSERT_TRUE(bx.Ready());
  TBXTexture tex(&bx, FormatsAlpha, 0, POOL_MANAGED, 0);
  // Member and archive names are found without regard to case.
  tex.LoadFromFile("PIC.BMP", dir.File("tex.bin"));
  ASSERT_EQ(tex.Width, 5u);
  ASSERT_EQ(tex.Height, 3u);

  auto check = [&](const char* when) {
    DrawTexture(bx, tex, 100, 60);
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadBackBuffer(bx.Device, px, w, h)) << when;
    ASSERT_EQ(w, 640u);
    for (int ty = 0; ty < 3; ++ty)
      for (int tx = 0; tx < 5; ++tx)
        for (int corner = 0; corner < 2; ++corner) {
          // The first and the last pixel of each 10 x 10 block.
          int x = 100 + tx * 10 + corner * 9, y = 60 + ty * 10 + corner * 9;
          EXPECT_EQ(px[size_t(y) * w + size_t(x)] | 0xFF000000u, img.At(tx, ty))
              << when << " texel " << tx << "," << ty << " pixel " << x << "," << y;
        }
    // Nothing outside the quad.
    EXPECT_EQ(px[size_t(59) * w + 100] & 0xFFFFFFu, 0u) << when;
    EXPECT_EQ(px[size_t(60) * w + 150] & 0xFFFFFFu, 0u) << when;
  };
  check("after loading");
  // A display-mode switch makes a new device; the texture comes back from the archive.
  bx.ToWindowMode(640, 480, FormatsDepth, PRESENT_INTERVAL_DEFAULT, SWAPEFFECT_DISCARD, 0, 0);
  ASSERT_TRUE(bx.Ready());
  check("after the device switch");
}

}  // namespace
