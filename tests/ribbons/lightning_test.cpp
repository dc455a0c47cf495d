// The lightning bolt, the thunder sword, the bit glow and the spreading
// laser: their shapes and where they hurt.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/Lightning.h"
#include "effects/PolyLine.h"
#include "RibbonsWorld.h"

namespace {

// A ship stand-in: group 0 with one 8 x 8 collidable part; records the
// damage of what touches it.
class TestShip : public TOBJ {
 public:
  // Moves the sprite's own X and Y by 4, half of the 8-pixel hit square, before MoveTo places the
  // joint at (X_, Y_).
  TestShip(TOBJList* Owner, float X_, float Y_) : TOBJ(Owner) {
    Name = "TestShip";
    Group = GroupPlayer;
    TJoint* j = AddBlankPart(0, 0, 0, 8, 8, 100, sbAlpha);
    j->Sprite->AddHitArea({0, 0}, {0, 8}, {8, 8}, {8, 0}, 2);
    j->Sprite->Collidable = 1;
    j->Sprite->X += 4;
    j->Sprite->Y += 4;
    j->MoveTo(X_, Y_);
  }
  // Records Other->Damage on every call, so the vector's length is the number of hits and its
  // entries are their damage.
  void Hit(TOBJ* Other) override { Taken.push_back(Other->Damage); }
  std::vector<int32_t> Taken;
};

class Lightning : public RibbonsWorld {
 protected:
  // Turns on the collision pass and clears PlayerInvincible, so world->Collide in these tests
  // reaches TestShip::Hit.
  void SetUp() override {
    RibbonsWorld::SetUp();
    CollisionOn = 1;
    world->PlayerInvincible = false;
  }
};

TEST_F(Lightning, ABoltTowardsTheLeftEnds630PixelsLeft) {
  auto* l = static_cast<TLightning*>(SpawnObject(*world, "TLightning", {600, 240, -1000, 240}));
  ASSERT_NE(l, nullptr);
  // The next test shows a step of 10 px between points, and 63 steps from 600 reach 600 - 630 =
  // -30. The target lies 1600 px away, so the bolt's length does not depend on how far the target
  // is.
  EXPECT_NEAR(l->Points[63].X, 600 - 630, 1e-3);
  EXPECT_NEAR(l->Points[63].Y, 240, 1e-3);
}

TEST_F(Lightning, ABoltWhoseTargetIsBehindTurnsBy129) {
  // The target is 200 px to the right, behind a bolt that runs left. The first step points 129
  // units past a half turn, since 2177 = 2048 + 129 and 2048 stands for pi here.
  auto* l = Make<TLightning>(300, 240, 500, 240);
  const TVector2 d{l->Points[1].X - l->Points[0].X, l->Points[1].Y - l->Points[0].Y};
  EXPECT_NEAR(d.X, 10 * std::cos(2177 * M_PI / 2048), 1e-3);
  EXPECT_NEAR(d.Y, 10 * std::sin(2177 * M_PI / 2048), 1e-3);
}

TEST_F(Lightning, EveryFourthBoxHurtsTheShipThroughTheCollisionPass) {
  auto* l = Make<TLightning>(600, 240, 0, 240);
  int collidable = 0;
  for (int i = 0; i < 64; ++i) {
    TCollisionSpr* b = l->Boxes[size_t(i)].Get();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Damage, 2000);
    const bool on = b->Parts[0]->Sprite->Collidable;
    // i % 4 == 0 with i <= 60 picks boxes 0, 4, ..., 60, which is the 16 counted below. No box
    // after 60 is on.
    EXPECT_EQ(on, i % 4 == 0 && i <= 60) << i;
    collidable += on;
  }
  EXPECT_EQ(collidable, 16);
  // Box 40 is collidable (40 % 4 == 0), so one Collide with the ship on point 40 must record
  // exactly one hit of 2000.
  auto* ship = Make<TestShip>(l->Points[40].X, l->Points[40].Y);
  world->Collide();
  EXPECT_EQ(ship->Taken, std::vector<int32_t>{2000});
}

TEST_F(Lightning, BoltGrowsEightSegmentsAStepFadesAndTakesItsPiecesAlong) {
  world->ScrollSpeed = 9;
  auto* l = Make<TLightning>(600, 240, 0, 240);
  TPolyLine2D* r = l->Ribbon.Get();
  ASSERT_NE(r, nullptr);
  const float box4 = l->Boxes[4]->Parts[0]->Sprite->X;
  l->Move();
  // After the first Move, points 0 to 7 are drawn: quad 7 is visible, quad 8 is not, and the head
  // sprite sits on the newest point.
  EXPECT_EQ(l->Grown, 7);
  EXPECT_EQ(r->Quads[7]->Visible, 1);
  EXPECT_EQ(r->Quads[8]->Visible, 0);
  EXPECT_FLOAT_EQ(l->Parts[0]->Sprite->X, l->Points[7].X);
  // The scroll shift of enemy shots is cancelled: +4 here, -4 by the world.
  EXPECT_FLOAT_EQ(l->Boxes[4]->Parts[0]->Sprite->X, box4 + 4);
  for (int i = 0; i < 8; ++i) l->Move();
  // Nine Moves bring Grown to 63, the last point index. The head sprite is then hidden and quad 0
  // has begun to fade from 255.
  EXPECT_EQ(l->Grown, 63);
  EXPECT_EQ(l->Parts[0]->Sprite->Visible, 0);
  EXPECT_EQ(r->Quads[0]->GetColorComponent(0), 255 - 4);
  while (!l->Dead && l->Age < 100) l->Move();
  // The loop stops at Age 100 so that a bolt that never dies cannot hang the test. The bolt dies
  // at 61 and takes the ribbon and every box with it.
  EXPECT_EQ(l->Age, 61);
  EXPECT_TRUE(r->Dead);
  for (auto& b : l->Boxes) EXPECT_TRUE(b->Dead);
}

TEST_F(Lightning, SwordPaysItsContactBonusAtMostTwice) {
  auto* s = static_cast<TThunderSword*>(SpawnObject(*world, "TThunderSword", {300, 200}));
  ASSERT_NE(s, nullptr);
  auto* ship = Make<TestShip>(300, 200);
  // Marks the ship's part 0 as the touched part, which the sword's Hit needs before it pays
  // anything.
  ship->PartHit[0] = true;
  world->Score = 0;
  int paid = 0;
  while (!s->Dead && s->Age < 100) {
    const int32_t before = world->Score;
    s->Hit(ship);
    paid += world->Score != before;
    s->Move();
  }
  EXPECT_EQ(s->Age, 61);
  // Hit is called on every one of the 61 steps, yet the score changes on only two of them.
  EXPECT_EQ(paid, 2);
  // Not the ship's part 0, or not the ship: nothing.
  auto* t = Make<TThunderSword>(300, 200);
  ship->PartHit[0] = false;
  t->Hit(ship);
  EXPECT_FALSE(t->Grazed);
  // The sword made by SpawnObject has moved 61 times, so its after-image parts are counted here.
  EXPECT_GE(Count("TThunderSwordPart"), 1);
}

TEST_F(Lightning, SwordAfterImageLivesEightSteps) {
  auto* p = Make<TThunderSwordPart>(100, 100);
  int steps = 0;
  // Caps the loop at 20 steps, so an after-image that never dies fails the count instead of
  // hanging.
  while (!p->Dead && steps < 20) {
    p->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 8);
}

TEST_F(Lightning, BitGlowFollowsItsBitAndFadesIn) {
  TOBJ* bit = Make<TestShip>(0, 0);
  bit->X = 150;
  bit->Y = 160;
  auto* g = static_cast<TBitLight*>(SpawnObject(*world, "TBitLight", {bit}));
  ASSERT_NE(g, nullptr);
  // Part 2 stays hidden until StartGlow is called.
  EXPECT_EQ(g->Parts[2]->Sprite->Visible, 0);
  g->StartGlow();
  for (int i = 0; i < 40; ++i) g->Move();
  EXPECT_EQ(Alpha(g, 1), 128);
  EXPECT_FLOAT_EQ(g->Parts[2]->Sprite->X, 150);
  // Part 0 turns 32 a step: 40 × 32 = 1280, kept in 0..4095 by the mask.
  EXPECT_EQ(g->Parts[0]->Angle, (40 * 32) & 4095);
}

TEST_F(Lightning, ASpreadOfZeroIsAStraight630PixelLineHarmlessUntilOpaque) {
  TOBJ* boss = Make<TestShip>(0, 0);
  boss->X = 500;
  boss->Y = 200;
  auto* l = static_cast<TSpreadLaser*>(SpawnObject(*world, "TSpreadLaser", {boss, 20, 10, 0, 100}));
  ASSERT_NE(l, nullptr);
  world->ScrollSpeed = 5;  // the world's shift and the boxes' own cancel out
  // The ship stands on the laser's raw X and Y. During the fade-in no box is collidable, so it
  // must stay untouched.
  auto* ship = Make<TestShip>(float(l->X), float(l->Y));  // on the raw offset
  for (int step = 1; step <= 32; ++step) {
    world->Collide();
    l->Move();
    const bool opaque = l->Alpha == 255;
    // No box is switched on even on the step where Alpha first reaches 255. Shaping happens in the
    // following Move.
    for (auto& b : l->Boxes) ASSERT_EQ(b->Parts[0]->Sprite->Collidable, 0) << step << opaque;
  }
  EXPECT_TRUE(ship->Taken.empty());
  l->Move();  // shaped while opaque
  for (auto& b : l->Boxes) EXPECT_EQ(b->Parts[0]->Sprite->Collidable, 1);
  TPolyLine2D* r = l->Ribbon.Get();
  // The line starts at the boss plus the offsets 20 and 10, which gives (520, 210), and runs 630
  // px to the left.
  EXPECT_FLOAT_EQ(r->Points[0].X, 520);
  EXPECT_FLOAT_EQ(r->Points[63].X, 520 - 630);
  for (const TVector2& p : r->Points) EXPECT_FLOAT_EQ(p.Y, 210);
  // The ship is placed 300 px along the line at (220, 210), well inside its 630 px.
  TestShip* hit = Make<TestShip>(520 - 300, 210);
  world->Collide();
  // The 16-px boxes lie 10 px apart: a ship touches two or three of them.
  ASSERT_FALSE(hit->Taken.empty());
  for (int32_t d : hit->Taken) EXPECT_EQ(d, 1000);
  // Fading out after Duration, then gone with its pieces.
  while (!l->Dead && l->Age < 300) l->Move();
  // Age 132 is 100 plus the 32 steps of fading by 8.
  EXPECT_EQ(l->Age, 132);  // 255 - 8 x 32 < 0
  EXPECT_TRUE(r->Dead);
}

TEST_F(Lightning, StripIgnoresIndexesOutOfRange) {
  // A strip of 4 segments has segments 0..3 and points 0..4, so segment 4 and point 5 are both out
  // of range. Neither call may change a quad or mark the strip Dirty.
  TPolyLine2D r(world.get(), 4, 8, nullptr, TStripRect{0, 0, 16, 16}, sbAdd);
  r.SetSegmentVisible(4, false);
  for (auto& q : r.Quads) EXPECT_EQ(q->Visible, 1);
  r.SetPoint(5, TVector2{9, 9});
  EXPECT_FALSE(r.Dirty);
}

}  // namespace
