// Enemy sword trails, the boss beam trail and the homing trail's collapse.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/EnemyTraces.h"
#include "effects/HomingTrace.h"
#include "effects/Markers.h"
#include "RibbonsWorld.h"

namespace {

using Traces = RibbonsWorld;

TEST_F(Traces, AHalfTurnInOneStepFillsOneSideOnly) {
  TOBJ* sword = Make<TArrow>(200, 200, 0);  // an object with one part
  auto* t = static_cast<TEnemyBladeTrace2*>(SpawnObject(*world, "TEnemyBladeTrace2", {sword, 0, 50, 64, 0}));
  ASSERT_NE(t, nullptr);
  t->Move();
  sword->Parts[0]->Rotate(2048);
  t->Move();
  // The samples between the two heads turn through angles 256 .. 1792: all
  // below the blade's root on the y-down screen.
  for (int k = 1; k <= 6; ++k) {
    EXPECT_GT(t->OuterY[size_t(k)], t->InnerY[size_t(k)] + 1) << k;
    EXPECT_NEAR(std::hypot(t->OuterX[size_t(k)] - t->InnerX[size_t(k)], t->OuterY[size_t(k)] - t->InnerY[size_t(k)]),
                50.0, 1e-3);
  }
  EXPECT_NEAR(t->OuterX[0], 150, 1e-3);  // the new head at 2048
  EXPECT_NEAR(t->OuterX[7], 250, 1e-3);  // the last head at 0
  // Drawn through the screen capture.
  EXPECT_EQ(t->Quads[0]->EffectMode, 3);
  EXPECT_EQ(t->Quads[0]->Priority, 20000);
}

TEST_F(Traces, BladeTrailEndsWhenItsSwordIsGone) {
  TOBJ* sword = Make<TArrow>(200, 200, 0);
  auto* t = static_cast<TEnemyBladeTrace*>(SpawnObject(*world, "TEnemyBladeTrace", {sword, 0, 40, 32}));
  ASSERT_NE(t, nullptr);
  t->Move();
  EXPECT_FALSE(t->Dead);
  sword->Kill();
  world->FreeDeadObjects();
  t->Move();
  EXPECT_TRUE(t->Dead);
  // A part index the object does not have: nothing to follow either.
  TOBJ* other = Make<TArrow>(10, 10, 0);
  auto* u = Make<TEnemyBladeTrace>(other, 30, 40, 32);
  u->Move();
  EXPECT_TRUE(u->Dead);
}

TEST_F(Traces, BladeTrailTextureFillsOverItsFirstSteps) {
  TOBJ* sword = Make<TArrow>(200, 200, 0);
  auto* t = Make<TEnemyBladeTrace>(sword, 0, 40, 32);  // 4 patterns
  EXPECT_EQ(t->PatternCount, 4);
  EXPECT_EQ(t->Quads[24]->Visible, 1);
  EXPECT_EQ(t->Quads[25]->Visible, 0);
  std::vector<int> index;
  for (int i = 0; i < 5; ++i) {
    t->Move();
    index.push_back(t->Quads[3]->PatternIndex);
  }
  // Advanced while 0 < Age < 3 (the base step runs first).
  EXPECT_EQ(index, (std::vector<int>{1, 2, 2, 2, 2}));
}

TEST_F(Traces, WithoutExtraEffectsTheSwordTrailIsBlueGrey) {
  ExEffects = 0;
  TOBJ* sword = Make<TArrow>(200, 200, 0);
  auto* t = Make<TEnemyBladeTrace2>(sword, 0, 40, 32, 0);
  EXPECT_EQ(t->Quads[5]->Color, 0xC4232E4Au);
}

TEST_F(Traces, BeamPartsHurtOnlyWhenFullyFadedIn) {
  auto* b = static_cast<TBoss2BeamTrace*>(SpawnObject(*world, "TBoss2BeamTrace", {24, 60}));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->N, 49);
  EXPECT_EQ(b->PartCount, 49);
  EXPECT_EQ(b->Group, GroupEnemyShot);
  b->ResetTrail(300, 200, 0);
  b->SetFade(true);
  for (int step = 1; step <= 70; ++step) {
    b->Move();
    const int a = std::min(255, 4 * step);
    ASSERT_EQ(Alpha(b, 10), a);
    ASSERT_EQ(b->Parts[10]->Sprite->Collidable, a == 255 ? 1 : 0) << step;
  }
  b->SetFade(false);
  b->Move();
  EXPECT_EQ(Alpha(b, 10), 239);
  EXPECT_EQ(b->Parts[10]->Sprite->Collidable, 0);
}

TEST_F(Traces, BeamPushPointTurnsEachPartBeforeItsCorners) {
  auto* b = Make<TBoss2BeamTrace>(16, 8);
  b->ResetTrail(100, 100, 0);
  b->PushPoint(110, 100, 0);
  b->PushPoint(120, 105, 512);
  EXPECT_EQ(b->Angles[0], 1536);
  EXPECT_EQ(b->Angles[1], 1024);
  EXPECT_EQ(b->Parts[1]->Angle, 1024);
  // Part 0 keeps its angle.
  EXPECT_EQ(b->Parts[0]->Angle, 0);
  const TSpriteEX& p1 = *b->Parts[1]->Sprite;
  EXPECT_FLOAT_EQ(p1.Vertices[0].x, 110);
  EXPECT_FLOAT_EQ(p1.Vertices[0].y, 100);
  // The hit quad went round with the part: placed at its first corner.
  THitAreaAry hit = p1.GetHitAreas();
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_NEAR(hit[0].P1.X, 110, 1e-3);
  EXPECT_NEAR(hit[0].P2.X, 110 - 32, 1e-3);  // (0, 32) turned by a quarter
  b->MoveBy(5, -5);
  EXPECT_FLOAT_EQ(p1.Vertices[0].x, 115);
}

TEST_F(Traces, HomingTrailCollapsesAfterNStillSteps) {
  TOBJ* shot = Make<TArrow>(300, 300, 0);
  auto* t = static_cast<THomingTraceBase*>(SpawnObject(*world, "THomingTrace", {shot->Parts[0], 8, 16}));
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 10; ++i) {
    shot->Parts[0]->MoveBy(4, 0);
    t->Move();
  }
  EXPECT_FALSE(t->Collapsed);
  int still = 0;
  while (!t->Collapsed && still < 40) {
    t->Move();
    ++still;
  }
  EXPECT_EQ(still, 15);
  // It keeps stepping; only its owner ends it.
  t->Move();
  EXPECT_FALSE(t->Dead);
}

}  // namespace
