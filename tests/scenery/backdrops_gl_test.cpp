// The sea, the undersea floor and the dawn clouds on the gl device over the
// synthetic program folder: made by the episode-2 scene set-up and by the
// title's backdrop when it shows episode 2, drawn by the 3D pass, and each
// visible on screen. Set VL_BACKDROP_SHOTS to a folder to keep the frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/SceneLoad.h"
#include "core/screens/Title.h"
#include "effects/Backdrops.h"
#include "effects/SetPiece.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEXM.h"
#include "support/GlWorld.h"

using namespace plat::gfx;

namespace {

using TShot = vltest::GlFrame;

class BackdropsGl : public vltest::GlWorldTest {
 protected:
  BackdropsGl() { ShotsVariable = "VL_BACKDROP_SHOTS"; }
  void SetUp() override {
    GlWorldTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartWorld());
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
