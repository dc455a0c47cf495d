// A screenshot on the gl device: the sprite manager reads the back buffer at
// the end of Render and writes it as a 24-bit bitmap, sprites included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/Window.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/TempDir.h"

using namespace plat::gfx;

namespace {

TEST(ScreenshotGl, TheBitmapHoldsTheFrameWithItsSprites) {
  SetBackend(Backend::Gl);
  std::string err;
  std::unique_ptr<plat::app::Window> window(plat::app::Window::Create("screenshot test", 320, 240, &err));
  if (!window) GTEST_SKIP() << "no window: " << err;
  std::string why;
  if (!GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;
  auto bx = std::make_unique<TBrennox>(window.get());
  bx->Loaded();
  ASSERT_TRUE(bx->Ready());
  auto mgr = std::make_unique<TSpriteEXManager>(bx.get(), 1, 1);
  mgr->DrawEnabled = 1;
  mgr->SetScreenScale(0.5f, 0.5f);
  // Left half one colour, right half another, and an untextured green
  // sprite at logical (40, 40)-(80, 80) drawn by the manager.
  Device* d = bx->Device;
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  ASSERT_EQ(d->Clear(0, nullptr, CLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
  Rect right{160, 0, 320, 240};
  ASSERT_EQ(d->Clear(1, &right, CLEAR_TARGET, 0xFFC08010, 1.0f, 0), D3D_OK);
  TSpriteCreateInfo info;
  info.Device = bx.get();
  info.X = 40;
  info.Y = 40;
  info.Width = 40;
  info.Height = 40;
  info.Color = 0xFF00FF00;
  info.Priority = 100;
  TSpriteEX sprite(info);
  sprite.Visible = 1;
  mgr->Add(&sprite);
  mgr->Sort();
  mgr->BuildVertices();

  vlfix::TempDir dir{"vl-shot-gl"};
  const std::string file = dir.Path() + "/VL000000.BMP";
  mgr->RequestScreenshot(file);
  mgr->Render();
  EXPECT_EQ(mgr->ScreenshotRequest, 0);
  ASSERT_EQ(d->EndScene(), D3D_OK);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(b.size(), 54u + 320u * 3u * 240u);
  EXPECT_EQ(b[28], 24);
  auto pixel = [&b](int x, int yFromTop) {
    const size_t at = 54 + size_t(239 - yFromTop) * 960 + size_t(x) * 3;
    return uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at];
  };
  EXPECT_EQ(pixel(10, 10), 0x204060u);
  EXPECT_EQ(pixel(10, 230), 0x204060u);
  EXPECT_EQ(pixel(300, 10), 0xC08010u);
  EXPECT_EQ(pixel(300, 230), 0xC08010u);
  EXPECT_EQ(pixel(30, 30), 0x00FF00u);  // the sprite, at half scale
  EXPECT_EQ(pixel(19, 30), 0x204060u);
  mgr.reset();
  bx.reset();
}

}  // namespace
