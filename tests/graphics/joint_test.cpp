// Joint trees: moves, turns about the parent's pivot, turns that keep the
// children's orientation, scaling of the children's offsets and gliding.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/graphics/PolyJoint.h"

namespace {

// A joint whose 20 x 10 quad has its top-left corner (and pivot) at (x, y).
std::unique_ptr<TJoint> J(float x, float y) {
  TSpriteCreateInfo info;
  info.Width = 20;
  info.Height = 10;
  auto j = std::make_unique<TJoint>(info);
  j->MoveTo(x, y);
  return j;
}

float Dist(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

// The offset of vertex v from the joint's pivot.
TVector2 Rel(const TJoint& j, int v) {
  return {j.Sprite->Vertices[v].x - j.Sprite->X, j.Sprite->Vertices[v].y - j.Sprite->Y};
}

}  // namespace

TEST(Joint, CreateMakesVisibleSprite) {
  auto j = J(0, 0);
  EXPECT_EQ(j->Sprite->Visible, 1);
  EXPECT_EQ(j->Angle, 0);
  EXPECT_EQ(j->PartIndex, -1);
  EXPECT_EQ(j->FollowParentAngle, 0);
  EXPECT_EQ(j->Count(), 0);
  EXPECT_EQ(j->GetChild(0), nullptr);
  EXPECT_EQ(j->GetChild(-1), nullptr);
}

TEST(Joint, RotateTurnsTreeAboutParentPivot) {
  auto p = J(100, 100), c = J(150, 100), g = J(170, 100);
  p->Add(c.get());
  c->Add(g.get());
  p->Rotate(1024);
  EXPECT_NEAR(c->Sprite->X, 100.0f, 1e-4);
  EXPECT_NEAR(c->Sprite->Y, 150.0f, 1e-4);
  EXPECT_NEAR(g->Sprite->X, 100.0f, 1e-4);
  EXPECT_NEAR(g->Sprite->Y, 170.0f, 1e-4);
  EXPECT_EQ(p->Angle, 1024);
  EXPECT_EQ(c->Angle, 1024);
  EXPECT_EQ(g->Angle, 1024);
  EXPECT_EQ(c->Sprite->Angle, 1024);
  // Every quad turned with the tree: the child's top-right corner (+20, 0)
  // now lies at (0, +20) from its pivot.
  TVector2 tr = Rel(*c, 1);
  EXPECT_NEAR(tr.X, 0.0f, 1e-4);
  EXPECT_NEAR(tr.Y, 20.0f, 1e-4);
  // SetAngle turns by the difference.
  p->SetAngle(0);
  EXPECT_NEAR(c->Sprite->X, 150.0f, 1e-3);
  EXPECT_NEAR(g->Sprite->X, 170.0f, 1e-3);
  EXPECT_EQ(g->Angle, 0);
}

TEST(Joint, RotateKeepOrbitsAndKeepsOrientation) {
  for (uint8_t follow : {0, 1}) {
    SCOPED_TRACE(int(follow));
    auto p = J(100, 100), c = J(150, 100), g = J(170, 100);
    p->Add(c.get());
    c->Add(g.get());
    c->FollowParentAngle = follow;
    p->RotateKeep(1024);
    EXPECT_NEAR(c->Sprite->X, 100.0f, 1e-4);
    EXPECT_NEAR(c->Sprite->Y, 150.0f, 1e-4);
    EXPECT_EQ(p->Angle, 1024);
    TVector2 tr = Rel(*c, 1);
    if (follow) {
      EXPECT_EQ(c->Angle, 1024);
      EXPECT_NEAR(tr.X, 0.0f, 1e-4);
      EXPECT_NEAR(tr.Y, 20.0f, 1e-4);
      EXPECT_NEAR(g->Sprite->X, 100.0f, 1e-4);
      EXPECT_NEAR(g->Sprite->Y, 170.0f, 1e-4);
    } else {
      EXPECT_EQ(c->Angle, 0);
      EXPECT_NEAR(tr.X, 20.0f, 1e-4);
      EXPECT_NEAR(tr.Y, 0.0f, 1e-4);
      // The grandchild stays rigid with the child: 20 to its right again.
      EXPECT_NEAR(g->Sprite->X, 120.0f, 1e-4);
      EXPECT_NEAR(g->Sprite->Y, 150.0f, 1e-4);
      EXPECT_EQ(g->Angle, 0);
    }
  }
}

TEST(Joint, ScaleMovesChildrenOffsetsOnly) {
  auto p = J(0, 0), c = J(10, 0), d = J(-4, 6);
  p->Add(c.get());
  p->Add(d.get());
  p->Scale(2, 2);
  EXPECT_FLOAT_EQ(c->Sprite->X, 20.0f);
  EXPECT_FLOAT_EQ(c->Sprite->Y, 0.0f);
  EXPECT_FLOAT_EQ(d->Sprite->X, -8.0f);
  EXPECT_FLOAT_EQ(d->Sprite->Y, 12.0f);
  EXPECT_FLOAT_EQ(c->Sprite->ScaleX, 1.0f);
  EXPECT_FLOAT_EQ(Rel(*c, 5).X, 20.0f);  // the child's quad keeps its size
  EXPECT_FLOAT_EQ(p->Sprite->ScaleX, 2.0f);
  p->SetScale(1, 1);
  EXPECT_FLOAT_EQ(c->Sprite->X, 10.0f);
  EXPECT_FLOAT_EQ(p->Sprite->ScaleX, 1.0f);
}

TEST(Joint, MovesCarryTheSubtree) {
  auto p = J(30, 40), c = J(500, -7), g = J(1, 1);
  p->Add(c.get());
  c->Add(g.get());
  p->MoveTo(0, 0);
  EXPECT_FLOAT_EQ(p->Sprite->X, 0.0f);
  EXPECT_FLOAT_EQ(c->Sprite->X, 470.0f);
  EXPECT_FLOAT_EQ(c->Sprite->Y, -47.0f);
  EXPECT_FLOAT_EQ(g->Sprite->X, -29.0f);
  p->MoveBy(1, 2);
  EXPECT_FLOAT_EQ(g->Sprite->Y, -37.0f);

  // MoveLocal: the own sprite by its angle, the children by the joint's.
  p->Rotate(1024);
  const float cx = c->Sprite->X, cy = c->Sprite->Y;
  p->MoveLocal(10, 0);
  EXPECT_NEAR(p->Sprite->X, 1.0f, 1e-4);
  EXPECT_NEAR(p->Sprite->Y, 12.0f, 1e-4);
  EXPECT_NEAR(c->Sprite->X, cx, 1e-3);
  EXPECT_NEAR(c->Sprite->Y, cy + 10.0f, 1e-3);
}

TEST(Joint, RotateSpriteChangesAngleButNotChildren) {
  auto p = J(0, 0), c = J(50, 0);
  p->Add(c.get());
  p->RotateSprite(512);
  EXPECT_EQ(p->Angle, 512);
  EXPECT_EQ(p->Sprite->Angle, 512);
  EXPECT_EQ(c->Angle, 0);
  EXPECT_FLOAT_EQ(c->Sprite->X, 50.0f);
  // SetAngle now turns by the difference from 512.
  p->SetAngle(1024);
  EXPECT_EQ(p->Angle, 1024);
  EXPECT_EQ(c->Angle, 512);
  p->SetSpriteAngle(0);
  EXPECT_EQ(p->Angle, 0);
  EXPECT_EQ(p->Sprite->Angle, 0);
}

TEST(Joint, ApproachGlidesGeometrically) {
  auto j = J(0, 0), c = J(10, 10);
  j->Add(c.get());
  j->SetTarget(100, 0, 4);
  const float xs[] = {25.0f, 43.75f, 57.8125f};
  const float steps[] = {25.0f, 18.75f, 14.0625f};
  for (int i = 0; i < 3; ++i) {
    j->Approach();
    EXPECT_EQ(j->Sprite->X, xs[i]);
    EXPECT_EQ(j->StepX, steps[i]);
    EXPECT_EQ(j->Sprite->Y, 0.0f);
    EXPECT_EQ(j->StepY, 0.0f);  // the axis on target keeps its step
  }
  EXPECT_EQ(c->Sprite->X, 10.0f + 57.8125f);  // the tree moves along
  // An axis already on target keeps its previous step value.
  j->AddTarget(-57, 40);  // x target 43, y target 40
  j->Divisor = 1;
  j->Approach();
  EXPECT_EQ(j->Sprite->X, 43.0f);
  EXPECT_EQ(j->Sprite->Y, 40.0f);
  EXPECT_EQ(j->StepY, 40.0f);
  j->SetTarget(43, 80, 2);
  j->Approach();
  EXPECT_EQ(j->StepX, -14.8125f);  // from the previous call, unchanged
  EXPECT_EQ(j->StepY, 20.0f);
}

TEST(Joint, ApproachWithDivisorZeroStays) {
  auto j = J(5, 6);
  j->SetTarget(100, 100, 0);
  j->Approach();
  EXPECT_EQ(j->Sprite->X, 5.0f);
  EXPECT_EQ(j->Sprite->Y, 6.0f);
  EXPECT_EQ(j->StepX, 0.0f);
  // Negative divisors are honoured (they move away).
  j->SetTarget(15, 6, -2);
  j->Approach();
  EXPECT_EQ(j->Sprite->X, 0.0f);
}

TEST(Joint, EmptyChildEntriesAreSkipped) {
  auto p = J(0, 0), c = J(10, 0);
  p->Add(nullptr);
  p->Add(c.get());
  p->Add(nullptr);
  EXPECT_EQ(p->Count(), 3);
  EXPECT_EQ(p->GetChild(0), nullptr);
  EXPECT_EQ(p->GetChild(1), c.get());
  EXPECT_EQ(p->GetChild(3), nullptr);
  p->MoveBy(1, 1);
  p->MoveTo(5, 5);
  p->MoveLocal(1, 0);
  p->Rotate(100);
  p->RotateKeep(100);
  p->Scale(2, 2);
  p->SetScale(1, 1);
  p->SetTarget(0, 0, 2);
  p->Approach();
  EXPECT_EQ(p->Angle, 200);
  EXPECT_EQ(c->Angle, 100);  // turned by Rotate, kept by RotateKeep
  p->Delete(0);
  EXPECT_EQ(p->GetChild(0), c.get());
  p->Delete(7);  // out of range: nothing
  EXPECT_EQ(p->Count(), 2);
  EXPECT_EQ(p->IndexOf(c.get()), 0);
}

TEST(Joint, ManyTurnsKeepTheTreeRigid) {
  // A chain of five joints turned in small steps: the distances between
  // pivots stay (rounding accumulates only slightly) and every angle agrees.
  std::vector<std::unique_ptr<TJoint>> chain;
  for (int i = 0; i < 5; ++i) chain.push_back(J(200.0f + 30 * i, 200));
  for (int i = 0; i + 1 < 5; ++i) chain[i]->Add(chain[i + 1].get());
  for (int k = 0; k < 4096 / 64; ++k) chain[0]->Rotate(64);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(chain[i]->Angle, 0);
    EXPECT_NEAR(chain[i]->Sprite->X, 200.0f + 30 * i, 0.05);
    EXPECT_NEAR(chain[i]->Sprite->Y, 200.0f, 0.05);
  }
  for (int i = 0; i + 1 < 5; ++i)
    EXPECT_NEAR(Dist(chain[i]->Sprite->X, chain[i]->Sprite->Y, chain[i + 1]->Sprite->X, chain[i + 1]->Sprite->Y),
                30.0f, 0.01);
}

TEST(Joint, CycleDoesNotOverflowTheStack) {
  auto a = J(0, 0), b = J(10, 0);
  a->Add(b.get());
  b->Add(a.get());
  a->MoveBy(1, 0);
  a->Rotate(10);
  a->RotateKeep(10);
  SUCCEED();
}
