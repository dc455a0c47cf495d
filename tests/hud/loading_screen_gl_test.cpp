// The loading screen on the gl device over the synthetic program folder, as
// the program shows it right after start-up: black, with "loading..." in
// the bright font at the lower right.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/screens/TextSprites.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/Art.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

using namespace plat::gfx;

namespace {

int Luma(uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

TEST(LoadingScreenGl, StartUpShowsTheBlackScreenWithReadableText) {
  vlfix::TempDir dir{"vl-loading-gl"};
  vlfix::MakeProgramFolder(dir.Path());
  char buf[4096];
  const std::string oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
  plat::fs::SetProgramFolderForTesting(dir.Path());
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);

  SetBackend(Backend::Gl);
  std::string err;
  std::unique_ptr<plat::app::Window> window(plat::app::Window::Create("loading test", 640, 480, &err));
  if (!window) GTEST_SKIP() << "no window: " << err;
  std::string why;
  if (!GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;
  MusicOn = 0;
  SoundOn = 0;
  auto bx = std::make_unique<TBrennox>(window.get());
  bx->Loaded();
  ASSERT_TRUE(bx->Ready());
  {
    std::vector<std::string> factory;
    SetObjectFactoryLog([&factory](const std::string& s) { factory.push_back(s); });
    ResetObjectFactoryLog();
    auto world = std::make_unique<TOBJList>(bx.get(), TOBJList::LoadAll);
    ASSERT_TRUE(world->StartupError.empty()) << world->StartupError;
    ASSERT_TRUE(world->LoadingScreen);
    // Four frames: the text has faded in to alpha 100 and the load waits for
    // the fifth step.
    for (int i = 0; i < 4; ++i) {
      world->Step();
      world->Draw();
    }
    ASSERT_TRUE(world->LoadingScreen);
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadBackBuffer(bx->Device, px, w, h));
    ASSERT_EQ(w, 640u);
    auto at = [&](int x, int y) { return px[size_t(y) * w + size_t(x)]; };
    // Black everywhere above the text.
    for (int y = 0; y < 440; y += 37)
      for (int x = 0; x < 640; x += 41) ASSERT_LT(Luma(at(x, y)), 20) << x << "," << y;
    // The text: glyph n's cell is 32 px from x 406 + 20 n at y 448; its
    // letter is drawn in the middle of the cell. Each letter cell of
    // "loading" has lit pixels, the three dots only in their lower half.
    const std::string text = "loading...";
    for (int n = 0; n < 10; ++n) {
      SCOPED_TRACE(n);
      int top = 0, bottom = 0;
      for (int y = 448; y < 480; ++y)
        for (int x = 406 + 20 * n + 8; x < 406 + 20 * n + 24; ++x)
          if (Luma(at(x, y)) > 120) (y < 464 ? top : bottom) += 1;
      EXPECT_GT(top + bottom, 6);
      if (text[size_t(n)] == '.') EXPECT_EQ(top, 0);
      else EXPECT_GT(top, 0);
    }
    world->Step();  // age 5: the title scene loads
    EXPECT_FALSE(world->LoadingScreen);
    for (const std::string& s : factory) EXPECT_EQ(s.find("TLoadingScreen"), std::string::npos) << s;
    for (const std::string& s : factory) EXPECT_EQ(s.find("TMoji"), std::string::npos) << s;
    SetObjectFactoryLog(nullptr);
  }
  bx.reset();
  window.reset();
  plat::fs::SetProgramFolderForTesting("");
  ASSERT_EQ(chdir(oldCwd.c_str()), 0);
}

}  // namespace
