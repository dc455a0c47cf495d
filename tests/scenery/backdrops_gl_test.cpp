// The sea, the undersea floor and the dawn clouds on the gl device over the
// synthetic program folder: made by the episode-2 scene set-up and by the
// title's backdrop when it shows episode 2, drawn by the 3D pass, and each
// visible on screen. Set VL_BACKDROP_SHOTS to a folder to keep the frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/screens/Title.h"
#include "effects/Backdrops.h"
#include "effects/SetPiece.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

using namespace plat::gfx;

namespace {

struct TShot {
  std::vector<uint32_t> Px;
  uint32_t W = 0, H = 0;
  uint32_t At(int x, int y) const { return Px[size_t(y) * W + size_t(x)]; }
  // Sample points (every 4th pixel) of rows y0..y1 whose colour differs from
  // Other's by more than Limit in some channel.
  int Changed(const TShot& Other, int y0, int y1, int Limit = 24) const {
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

class BackdropsGl : public ::testing::Test {
 protected:
  void SetUp() override {
    vlfix::MakeProgramFolder(dir.Path());
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    SetBackend(Backend::Gl);
    std::string err;
    window.reset(plat::app::Window::Create("backdrop test", 640, 480, &err));
    if (!window) GTEST_SKIP() << "no window: " << err;
    std::string why;
    if (!GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;
    MusicOn = 0;
    SoundOn = 0;
    bx = std::make_unique<TBrennox>(window.get());
    bx->Loaded();
    // The device as the main form sets it up for a window: with depth.
    bx->ToWindowMode(640, 480, FormatsDepth, PRESENT_INTERVAL_DEFAULT, SWAPEFFECT_DISCARD, 0, 0);
    ASSERT_TRUE(bx->Ready());
    ASSERT_NE(bx->DepthStencil, nullptr);
    SetObjectFactoryLog([](const std::string&) {});
    ResetObjectFactoryLog();
    world = std::make_unique<TOBJList>(bx.get(), TOBJList::LoadAll);
    ASSERT_TRUE(world->StartupError.empty()) << world->StartupError;
  }
  void TearDown() override {
    world.reset();
    bx.reset();
    window.reset();
    SetObjectFactoryLog(nullptr);
    plat::fs::SetProgramFolderForTesting("");
    if (!oldCwd.empty()) EXPECT_EQ(chdir(oldCwd.c_str()), 0);
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      world->Step();
      world->Draw();
    }
  }
  TShot Shot(const std::string& name) {
    TShot f;
    EXPECT_TRUE(ReadBackBuffer(bx->Device, f.Px, f.W, f.H));
    if (const char* keep = std::getenv("VL_BACKDROP_SHOTS"))
      WriteBitmap24(std::string(keep) + "/" + name + ".bmp", f.Px, f.W, f.H);
    return f;
  }
  template <class T>
  std::vector<T*> Live() const {
    std::vector<T*> out;
    for (TOBJ* o : world->Items)
      if (auto* t = dynamic_cast<T*>(o); t && !t->Dead) out.push_back(t);
    return out;
  }
  // One of each backdrop, alive, and drawn by the last frame's 3D pass.
  void ExpectBackdropsDrawn() {
    ASSERT_EQ(Live<TSea>().size(), 1u);
    ASSERT_EQ(Live<TUnderSea>().size(), 1u);
    ASSERT_EQ(Live<TDawncloud>().size(), 1u);
    EXPECT_NE(MeshSea, nullptr);
    EXPECT_NE(MeshCloud, nullptr);
    EXPECT_TRUE(Live<TSea>()[0]->Object->WasDrawn());
    EXPECT_TRUE(Live<TUnderSea>()[0]->Floor->WasDrawn());
    EXPECT_TRUE(Live<TUnderSea>()[0]->Sides[0]->WasDrawn());
    EXPECT_TRUE(Live<TUnderSea>()[0]->Sides[1]->WasDrawn());
    EXPECT_TRUE(Live<TDawncloud>()[0]->Object->WasDrawn());
  }
  // Only the backdrops (and what holds them) stay, so that the 2D layers do
  // not cover them; the world waits in the menu phase (no ship, no game
  // over).
  void KeepOnlyBackdrops(TOBJ* Holder = nullptr) {
    for (int round = 0; round < 3; ++round) {
      for (TOBJ* o : world->Items)
        if (o != Holder && !dynamic_cast<TSea*>(o) && !dynamic_cast<TUnderSea*>(o) && !dynamic_cast<TDawncloud*>(o))
          o->Kill();
      world->Phase = PhaseMenu;
      Frame();
    }
  }
  // Hiding each backdrop in turn changes the picture where it lies.
  void ExpectEachBackdropShows(const std::string& Name) {
    Frame();
    const TShot all = Shot(Name + "_all");
    TSea* sea = Live<TSea>()[0];
    TUnderSea* floor = Live<TUnderSea>()[0];
    TDawncloud* cloud = Live<TDawncloud>()[0];
    struct Case {
      const char* What;
      TFrameManager* Object;
      int Y0, Y1, AtLeast;
    };
    const Case cases[] = {
        {"sea", sea->Object.get(), 240, 480, 500},
        {"floor", floor->Floor.get(), 240, 480, 500},
        {"clouds", cloud->Object.get(), 160, 300, 100},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.What);
      SetHidden(c.Object, true);
      Frame();
      const TShot without = Shot(Name + "_no_" + c.What);
      SetHidden(c.Object, false);
      EXPECT_GT(all.Changed(without, c.Y0, c.Y1), c.AtLeast);
      // Nothing of the backdrops above the horizon's band.
      EXPECT_LT(all.Changed(without, 0, 120), 40);
    }
  }

  vlfix::TempDir dir{"vl-backdrop-gl"};
  std::string oldCwd;
  std::unique_ptr<plat::app::Window> window;
  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TOBJList> world;
};

TEST_F(BackdropsGl, EpisodeTwoShowsSeaFloorAndClouds) {
  // Into episode 2 as the menu's choice does: the loading screen, then the
  // start of the episode with its scene set-up.
  Frame(12);
  world->KillAll();
  world->Stage = 1;
  world->SceneRequest = RequestLoadStage;
  for (int i = 0; i < 40 && (world->LoadingScreen || i < 4); ++i) Frame();
  ASSERT_FALSE(world->LoadingScreen);
  ASSERT_EQ(world->Stage, 1);
  ExpectBackdropsDrawn();
  KeepOnlyBackdrops();
  ExpectEachBackdropShows("episode2");
}

TEST_F(BackdropsGl, TitleShowsThemBehindEpisodeTwo) {
  for (int i = 0; i < 12 && (world->LoadingScreen || i < 6); ++i) Frame();
  if (!world->StageSelect) world->GoToTitle();
  Frame(2);
  auto* select = dynamic_cast<TStageSelectScreenMng*>(world->StageSelect.Get());
  ASSERT_NE(select, nullptr);
  EXPECT_TRUE(Live<TSea>().empty());
  select->SetEpisode(1);
  Frame(3);
  ExpectBackdropsDrawn();
  // Another episode takes them away again.
  select->SetEpisode(2);
  Frame(2);
  EXPECT_TRUE(Live<TSea>().empty());
  EXPECT_TRUE(Live<TDawncloud>().empty());
  select->SetEpisode(1);
  Frame(2);
  ExpectBackdropsDrawn();
  KeepOnlyBackdrops(select);
  // The selector's ripple over a newly shown episode dies out in 30 steps.
  Frame(32);
  ExpectEachBackdropShows("title");
}

}  // namespace
