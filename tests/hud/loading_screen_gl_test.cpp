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
#include "support/GlWorld.h"

using namespace plat::gfx;

namespace {

int Luma(uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

class LoadingScreenGl : public vltest::GlWorldTest {
 protected:
  LoadingScreenGl() { ShotsVariable = "VL_LOADING_SHOTS"; }
};

TEST_F(LoadingScreenGl, StartUpShowsTheBlackScreenWithReadableText) {
  {
    ASSERT_NO_FATAL_FAILURE(StartWorld());
    const std::vector<std::string>& factory = factoryLog;
    ASSERT_TRUE(world->LoadingScreen);
    // Four frames: the text has faded in to alpha 100 and the load waits for
    // the fifth step.
    for (int i = 0; i < 4; ++i) {
      world->Step();
      world->Draw();
    }
    ASSERT_TRUE(world->LoadingScreen);
    const vltest::GlFrame frame = Shot("loading");
    ASSERT_EQ(frame.W, 640u);
    auto at = [&](int x, int y) { return frame.At(x, y); };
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
  }
}

}  // namespace
