// The game's world on the gl device (SDL offscreen, Mesa in software) over a
// program folder, for the pixel tests: the working folder moved into the
// folder for the test's life, the window and the device made as the main
// form makes them for a window (640 x 480 with a depth buffer), and the back
// buffer read back after a frame. A test that names a folder in ShotsVariable
// keeps its read-backs there as bitmaps when that variable is set.
//
// A fixture that adds its own set-up calls GlWorldTest::SetUp() first and
// returns when IsSkipped() or HasFatalFailure() (no window or no OpenGL 3.3
// context skips the test).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace vltest {

// A frame read back from the device: 0x..RRGGBB a pixel, row by row.
struct GlFrame {
  std::vector<uint32_t> Px;
  uint32_t W = 0, H = 0;
  uint32_t At(int x, int y) const { return Px[size_t(y) * W + size_t(x)]; }
  int R(int x, int y) const { return int((At(x, y) >> 16) & 255); }
  int G(int x, int y) const { return int((At(x, y) >> 8) & 255); }
  int B(int x, int y) const { return int(At(x, y) & 255); }
  int Luma(int x, int y) const { return R(x, y) + G(x, y) + B(x, y); }
  // Share of sample points (every 4th pixel) of rows y0..y1 brighter than
  // Limit.
  double BrightShare(int y0, int y1, int limit) const {
    int n = 0, lit = 0;
    for (int y = y0; y < y1; y += 4)
      for (int x = 0; x < int(W); x += 4, ++n) lit += Luma(x, y) > limit;
    return n ? double(lit) / n : 0;
  }
  // Sample points (every 4th pixel) of rows y0..y1 whose colour differs from
  // Other's by more than Limit in some channel.
  int Changed(const GlFrame& Other, int y0, int y1, int Limit = 24) const {
    int n = 0;
    for (int y = y0; y < y1; y += 4)
      for (int x = 0; x < int(W); x += 4) {
        const uint32_t a = At(x, y), b = Other.At(x, y);
        for (int s : {0, 8, 16})
          if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > Limit) {
            ++n;
            break;
          }
      }
    return n;
  }
};

class GlWorldTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  // The program folder's contents; the synthetic program folder unless the
  // test writes its own.
  virtual void FillFolder() { vltest::MakeProgramFolder(dir.Path()); }

  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    FillFolder();
    if (HasFatalFailure()) return;
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    plat::gfx::SetBackend(plat::gfx::Backend::Gl);
    std::string err;
    window.reset(plat::app::Window::Create("pixel test", kWidth, kHeight, &err));
    if (!window) GTEST_SKIP() << "no window: " << err;
    std::string why;
    if (!plat::gfx::GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;
    MusicOn = 0;
    SoundOn = 0;
    bx = std::make_unique<TBrennox>(window.get());
    bx->Loaded();
    // The device as the main form sets it up for a window: with depth.
    bx->ToWindowMode(kWidth, kHeight, FormatsDepth, plat::gfx::PRESENT_INTERVAL_DEFAULT,
                     plat::gfx::SWAPEFFECT_DISCARD, 0, 0);
    ASSERT_TRUE(bx->Ready());
    ASSERT_NE(bx->DepthStencil, nullptr);
    SetObjectFactoryLog([this](const std::string& s) { factoryLog.push_back(s); });
    ResetObjectFactoryLog();
  }
  void TearDown() override {
    world.reset();
    bx.reset();
    window.reset();
    SetObjectFactoryLog(nullptr);
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }

  // The world as the program starts it: the shared data loaded.
  void StartWorld() {
    world = std::make_unique<TOBJList>(bx.get(), TOBJList::LoadAll);
    ASSERT_TRUE(world->StartupError.empty()) << world->StartupError;
  }
  // n frames of the world: a step and a draw each.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      world->Step();
      world->Draw();
    }
  }
  // The back buffer as it is now.
  GlFrame Shot(const std::string& name) {
    GlFrame f;
    EXPECT_TRUE(plat::gfx::ReadBackBuffer(bx->Device, f.Px, f.W, f.H));
    EXPECT_EQ(f.W, uint32_t(kWidth));
    EXPECT_EQ(f.H, uint32_t(kHeight));
    if (const char* keep = ShotsVariable ? std::getenv(ShotsVariable) : nullptr)
      WriteBitmap24(std::string(keep) + "/" + name + ".bmp", f.Px, f.W, f.H);
    return f;
  }
  int Live(const char* name) const {
    int n = 0;
    for (TOBJ* o : world->Items) n += !o->Dead && o->Name == name;
    return n;
  }
  template <class T>
  std::vector<T*> Live() const {
    std::vector<T*> out;
    for (TOBJ* o : world->Items)
      if (auto* t = dynamic_cast<T*>(o); t && !t->Dead) out.push_back(t);
    return out;
  }

  const char* ShotsVariable = nullptr;
  vlfix::TempDir dir{"vl-gl-world"};
  std::string oldCwd;
  std::unique_ptr<plat::app::Window> window;
  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TOBJList> world;
  std::vector<std::string> factoryLog;
};

}  // namespace vltest
