// The blade's ribbon: samples filled along the shorter turn, the colours
// without extra effects, and its end.
#include <cmath>

#include "effects/BladeTrace.h"
#include "tests/actors/ship_fixture.h"

namespace {

using vltest::ShipTest;

class BladeTraceTest : public ShipTest {};

TEST_F(BladeTraceTest, AHalfTurnInOneStepIsFilledAlongOneSideOnly) {
  auto& holder = Probe("holder", GroupPlayer);
  TJoint* joint = holder.AddBlankPart(0, 100, 100, 8, 8, 1000, 1);
  auto* trace = new TBladeTrace(world.get(), joint, 10, 32, 0, &holder);
  world->Add(trace);
  EXPECT_FLOAT_EQ(trace->OuterX[0], 110);
  joint->Rotate(2048);
  trace->Move();
  // The signed difference of a half turn is -2048: the samples between the
  // old head (angle 0) and the new one (2048) pass through 1024, below.
  for (int k = 1; k <= 14; ++k) {
    const double a = (16 - k) * 2048.0 / 16.0 * 3.141592653589793 / 2048.0;
    EXPECT_NEAR(trace->OuterY[size_t(k)] - trace->InnerY[size_t(k)], 10 * std::sin(a), 0.01) << k;
  }
  EXPECT_NEAR(trace->OuterY[8] - trace->InnerY[8], 10, 0.01);
  EXPECT_NEAR(trace->OuterX[0], 90, 0.01);
  // Sample 15 is the old head.
  EXPECT_NEAR(trace->OuterX[15], 110, 0.01);
}

TEST_F(BladeTraceTest, WithoutExtraEffectsTheRibbonIsBlueGrey) {
  ExEffects = 0;
  auto& holder = Probe("holder", GroupPlayer);
  TJoint* joint = holder.AddBlankPart(0, 100, 100, 8, 8, 1000, 1);
  auto* trace = new TBladeTrace(world.get(), joint, 76, 64, 1024, &holder);
  world->Add(trace);
  ASSERT_EQ(trace->Quads.size(), 64u);
  const TSpriteEX* q = trace->Quads[0].get();
  EXPECT_EQ(q->GetColorComponent(0), 196);
  EXPECT_EQ(q->GetColorComponent(1), 35);
  EXPECT_EQ(q->GetColorComponent(2), 46);
  EXPECT_EQ(q->GetColorComponent(3), 74);
  EXPECT_EQ(q->EffectMode, 3);
  EXPECT_EQ(q->Patterns.size(), 4u);
  EXPECT_EQ(trace->Quads[48]->Visible, 1);
  EXPECT_EQ(trace->Quads[49]->Visible, 0);
  ExEffects = 1;
}

TEST_F(BladeTraceTest, TheTraceEndsWhenTheShipMayNotStrikeOrItsHolderIsGone) {
  auto& holder = Probe("holder", GroupPlayer);
  TJoint* joint = holder.AddBlankPart(0, 100, 100, 8, 8, 1000, 1);
  auto* trace = new TBladeTrace(world.get(), joint, 76, 64, 1024, &holder);
  world->Add(trace);
  trace->Move();
  EXPECT_FALSE(trace->Dead);
  world->ShootingEnabled = false;
  trace->Move();
  EXPECT_TRUE(trace->Dead);
  world->ShootingEnabled = true;

  auto* orphan = new TBladeTrace(world.get(), joint, 76, 64, 1024, &holder);
  world->Add(orphan);
  holder.Kill();
  world->FreeDeadObjects();  // the joint is freed with its holder
  orphan->Move();            // must not read it
  EXPECT_TRUE(orphan->Dead);
}

TEST_F(BladeTraceTest, PointCountsOutsideTheRangeAreHeldInIt) {
  auto& holder = Probe("holder", GroupPlayer);
  TJoint* joint = holder.AddBlankPart(0, 100, 100, 8, 8, 1000, 1);
  auto* small = new TBladeTrace(world.get(), joint, 76, -5, 0, &holder);
  world->Add(small);
  EXPECT_EQ(small->N, TBladeTrace::Stride);
  small->Move();
  auto* big = new TBladeTrace(world.get(), joint, 76, 1 << 30, 0, &holder);
  world->Add(big);
  EXPECT_EQ(big->N, TBladeTrace::MaxPoints);
}

}  // namespace
