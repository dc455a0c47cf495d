// The 2D sky on the gl device over the synthetic program folder: the title
// scene's menu sky with its puff rows and cloud banks drifting left, and an
// episode-1 world on the program's own event table through the climb, the
// sun and its flare, the storm tunnel and the descent. Set VL_SKY_SHOTS to
// a folder to keep the frames as bitmaps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/SceneLoad.h"
#include "effects/Climb.h"
#include "effects/Sky.h"
#include "engine/graphics/SpriteEXM.h"
#include "support/GlWorld.h"
#include "support/Stage1Timeline.h"
#include "tests/effects/effects_fixture.h"

using namespace plat::gfx;

namespace {

using vltest::GlFrame;

class SkyGl : public vltest::GlWorldTest {
 protected:
  SkyGl() { ShotsVariable = "VL_SKY_SHOTS"; }
  void SetUp() override {
    GlWorldTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartWorld());
    // Through the loading screen into the title scene.
    for (int i = 0; i < 12 && (world->LoadingScreen || i < 6); ++i) {
      world->Step();
      world->Draw();
    }
    ASSERT_FALSE(world->LoadingScreen);
    ASSERT_EQ(world->Stage, SceneMenu);
  }
};

TEST_F(SkyGl, TheTitleSceneShowsTheMenuSkyWithPuffRowsAndBanksDriftingLeft) {
  // Start-up opens on the movie manager, which leads to the title when the
  // movie ends; this world has no form to play it, so go there as it would.
  if (!Live("TSky_StageSelect")) world->GoToTitle();
  EXPECT_EQ(Live("TSky_StageSelect"), 1);
  EXPECT_EQ(Live("TCloudMaker"), 1);
  EXPECT_EQ(Live("TCloudMaker4"), 1);
  EXPECT_GE(Live("TCloud"), 40);
  EXPECT_GE(Live("TCloud3"), 20);
  for (int i = 0; i < 5; ++i) {
    world->Step();
    world->Draw();
  }
  // The title screen's own panels and its fade cover the backdrop, and the
  // backdrop manager's ripple overlay distorts the whole frame; they go, to
  // see the sky itself.
  for (TOBJ* o : world->Items)
    if (o->Name == "TTitle2" || o->Name == "TBox" || o->Name == "TBoxContrl" || o->Name == "TStageSelectScreenMng")
      o->Kill();
  world->Step();
  world->Draw();
  GlFrame a = Shot("title_a");
  // A puff of the front row and a bank, followed for eight steps: both move left.
  TOBJ* puff = nullptr;
  TOBJ* bank = nullptr;
  for (TOBJ* o : world->Items) {
    if (auto* c = dynamic_cast<TCloud*>(o); c && !c->Dead && c->Layer == 0 && c->X > 100 && c->X < 500) puff = c;
    if (auto* c = dynamic_cast<TCloud3*>(o); c && !c->Dead && c->X > 100 && c->X < 500) bank = c;
  }
  ASSERT_TRUE(puff && bank);
  const int puffX = puff->X, bankX = bank->X;
  for (int i = 0; i < 8; ++i) {
    world->Step();
    world->Draw();
  }
  GlFrame b = Shot("title_b");
  EXPECT_EQ(puff->X, puffX - 80);
  EXPECT_LT(bank->X, bankX);
  // The sky fills the top: bluish and lit, not the black of an empty frame.
  EXPECT_GT(a.B(320, 40), a.R(320, 40));
  EXPECT_GT(a.Luma(320, 40), 150);
  // Clouds: light patches in the lower part that move between the frames.
  EXPECT_GT(a.BrightShare(300, 480, 500), 0.05);
  int changed = 0;
  for (int y = 320; y < 480; y += 8)
    for (int x = 0; x < 640; x += 8) changed += std::abs(a.Luma(x, y) - b.Luma(x, y)) > 30;
  EXPECT_GT(changed, 40);
}

TEST_F(SkyGl, EpisodeOneClimbsIntoTheSunGoesThroughTheStormAndComesDown) {
  // An episode-1 world: its pictures and its event table from the program
  // folder's episode file, the sky and the clouds, and the world's runner
  // of the table (the waves stood in); the table places the climb and the
  // descent. Frames are drawn only where they are looked at.
  world->KillAll();
  world->FreeDeadObjects();
  FreeSceneData(*world);
  world->Stage = 0;
  LoadSceneData(*world);
  ASSERT_NE(TexStageSky, nullptr);
  ASSERT_NE(TexStage1Bitmap6, nullptr);
  world->ResetStage();
  world->KillAll();
  world->FreeDeadObjects();
  std::vector<std::string> waveLog;
  fxtest::ScopedStandIns waves(vltest::Stage1WaveClasses(), &waveLog);
  vltest::ScopedStage1Hooks hooks;
  ASSERT_GE(vltest::Stage1EventOf(Stage1EventClimb), 0);
  world->NextStage1Event = 0;
  world->Phase = PhasePlaying;
  world->CutScene = false;
  world->AutoScrollSpeed = false;
  world->FixedScrollSpeed = 5;
  world->ScrollDistance = 0;
  world->SkyFlag = 1;
  world->Add(new TSky2(world.get()));
  world->Add(new TCloudMaker(world.get(), 0));
  world->Add(new TCloudMaker4(world.get(), 0));
  GlFrame start{}, climb{}, sun{}, storm{}, down{};
  bool sawSun = false, sawStorm = false, tunnelWas = false, descentWas = false;
  int climbStep = -1, flashStep = -1, descentStep = -1, stormShots = 0;
  int flares = 0, sunX = 0, sunY = 0;
  for (int step = 0; step < 12000; ++step) {
    world->Step();
    if (climbStep < 0 && Live("TVScroll")) climbStep = step;
    const bool tunnel = Live("TCloudMaker2") > 0;
    if (tunnelWas && !tunnel && flashStep < 0) {
      flashStep = step;
      EXPECT_EQ(world->SkyFlag, 1) << "the tunnel's flash sets the sky flag again";
    }
    tunnelWas = tunnel;
    const bool descent = Live("TDownScroll") > 0;
    if (descent && descentStep < 0) descentStep = step;
    const bool descentOver = descentWas && !descent;
    descentWas = descentWas || descent;
    // Before the climb, the morning sky; 100 steps up the climb.
    if (step == 1 || (climbStep >= 0 && step == climbStep + 100)) {
      world->Draw();
      (step == 1 ? start : climb) = Shot(step == 1 ? "ep1_start" : "ep1_climb");
    }
    if (!sawSun && Live("TSun2") && world->ScrollOffsetY == 0) {
      world->Draw();
      sun = Shot("ep1_sun");
      sawSun = true;
      for (TOBJ* o : world->Items)
        if (o->Name == "TSun2") sunX = std::clamp(o->X, 0, 639), sunY = std::clamp(o->Y, 0, 479);
      flares = Live("TFlare");
    }
    // Inside the tunnel the tiles fill in as they scroll: keep the fullest
    // of the frames looked at every ten steps (thirty of them).
    if (world->SkyFlag == 0 && tunnel && step % 10 == 0 && stormShots < 30) {
      world->Draw();
      GlFrame f = Shot("ep1_storm");
      if (!sawStorm || f.BrightShare(0, 480, 450) > storm.BrightShare(0, 480, 450)) storm = std::move(f);
      sawStorm = true;
      stormShots += 1;
    }
    if (descentOver && !Live("TSun2")) {
      world->Draw();
      down = Shot("ep1_down");
      break;
    }
  }
  ASSERT_TRUE(sawSun);
  ASSERT_TRUE(sawStorm);
  ASSERT_GE(flashStep, 0) << "the storm tunnel never ended";
  ASSERT_GE(descentStep, 0) << "no descent";
  EXPECT_GT(descentStep, flashStep) << "the descent began inside the storm";
  ASSERT_FALSE(down.Px.empty()) << "the descent did not end";
  for (const std::string& made : waveLog) EXPECT_NE(made.rfind("TBoss(", 0), 0u) << "the boss came before the descent's end";
  EXPECT_GE(flares, 1);
  // Before the climb the morning sky (warm at the bottom) fills the frame;
  // above the clouds the deep blue sky does.
  EXPECT_GT(start.R(320, 300), start.B(320, 300) - 40);
  EXPECT_GT(sun.B(100, 60), sun.R(100, 60));
  // The sun is brighter than the sky far from it.
  EXPECT_GT(sun.Luma(sunX, sunY), sun.Luma(40, 440) + 100);
  // The storm: the tiles cover much of the screen in light grey.
  EXPECT_GT(storm.BrightShare(0, 480, 450), 0.25);
  // After the descent the morning sky is back.
  EXPECT_LT(std::abs(down.Luma(320, 100) - start.Luma(320, 100)), 120);
}

}  // namespace
