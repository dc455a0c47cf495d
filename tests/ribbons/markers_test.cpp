// The glass bar, the arrow, the portraits, the eye glint and the lock
// markers.
#include <gtest/gtest.h>

#include "effects/Markers.h"
#include "RibbonsWorld.h"

namespace {

using Markers = RibbonsWorld;
using MarkersPlain = RibbonsWorldPlain;

TEST_F(Markers, GlassCursorMoveByWrapsBothWaysAndTargetsTheItem) {
  // The arguments are X, Y and the bar width, as the part-layout test further down shows with
  // Width 200.
  auto* c = static_cast<TGlassCursor*>(SpawnObject(*world, "TGlassCursor", {100, 50, 200}));
  ASSERT_NE(c, nullptr);
  c->MoveBy(1);  // no items: nothing
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(c->TargetX, 100);
  c->AddItem(100, 50);
  c->AddItem(100, 90);
  c->AddItem(100, 130);
  // The moves start from index 0 and wrap modulo 3. The first -1 goes to 2. From 1, -4 gives -3,
  // which is 0. From 0, +7 gives 7, which is 1. From 1, -2 gives -1, which is 2. Each TargetY is
  // the chosen item's Y.
  struct Case {
    int32_t delta, index, y;
  } cases[] = {{-1, 2, 130}, {1, 0, 50}, {1, 1, 90}, {-4, 0, 50}, {7, 1, 90}, {-2, 2, 130}, {1, 0, 50}};
  for (const Case& k : cases) {
    c->MoveBy(k.delta);
    EXPECT_EQ(c->Index(), k.index) << k.delta;
    EXPECT_EQ(c->TargetY, k.y) << k.delta;
  }
  c->SelectLast();
  EXPECT_EQ(c->Index(), 2);
  // ClearItems resets the index to 0, and MoveBy with no items leaves it there again.
  c->ClearItems();
  EXPECT_EQ(c->Index(), 0);
  c->MoveBy(1);
  EXPECT_EQ(c->Index(), 0);
}

TEST_F(Markers, GlassCursorGlidesAThirdOrOnePixelAndStopsExactly) {
  auto* c = Make<TGlassCursor>(100, 50, 200);
  const float partY = c->Parts[0]->Sprite->Y;
  // Two pixels away, a third is 0 in integer division, so the cursor moves the one-pixel minimum:
  // 51, then 52. It then stays at the target without overshooting.
  c->SetTarget(100, 52);
  c->Move();
  EXPECT_EQ(c->CurY, 51);
  c->Move();
  EXPECT_EQ(c->CurY, 52);
  c->Move();
  EXPECT_EQ(c->CurY, 52);
  // The part's sprite Y moved by the same 2 px as CurY.
  EXPECT_FLOAT_EQ(c->Parts[0]->Sprite->Y, partY + 2);
  // Every part rides along.
  EXPECT_FLOAT_EQ(c->Parts[8]->Sprite->Vertices[0].y, 52);
  // Far: a third of the rest (towards 0), both directions.
  c->SetTarget(40, 82);
  std::vector<int32_t> xs, ys;
  for (int i = 0; i < 12; ++i) {
    c->Move();
    xs.push_back(c->CurX);
    ys.push_back(c->CurY);
  }
  // The second step follows the same rule: X goes from 80 by -40 / 3 = -13 to 67, and Y from 62 by
  // 20 / 3 = 6 to 68. Twelve steps reach the target exactly.
  EXPECT_EQ(xs[0], 80);  // -60 / 3
  EXPECT_EQ(ys[0], 62);  // 30 / 3
  EXPECT_EQ(xs.back(), 40);
  EXPECT_EQ(ys.back(), 82);
}

TEST_F(Markers, GlassCursorHasNinePartsWithTheBarRowsInPlace) {
  auto* c = Make<TGlassCursor>(100, 50, 200);
  EXPECT_EQ(c->PartCount, 9);
  const TSpriteEX& left = *c->Parts[0]->Sprite;
  const TSpriteEX& mid = *c->Parts[1]->Sprite;
  const TSpriteEX& right = *c->Parts[2]->Sprite;
  // The left piece starts at the cursor's X, 100, and 7 px above its Y of 50.
  EXPECT_FLOAT_EQ(left.Vertices[0].x, 100);
  EXPECT_FLOAT_EQ(left.Vertices[0].y, 43);
  // The middle piece spans 116 to 316, that is X + 16 plus the 200 px width, and the right piece
  // starts where it ends.
  EXPECT_FLOAT_EQ(mid.Vertices[0].x, 116);
  EXPECT_FLOAT_EQ(mid.Vertices[5].x, 316);  // Width 200 across
  EXPECT_FLOAT_EQ(right.Vertices[0].x, 316);
  EXPECT_EQ(left.Priority, 189);
  EXPECT_EQ(left.Color, 0xFFDC6E00u);
  EXPECT_EQ(c->Parts[4]->Sprite->Color, 0x64000000u);
  EXPECT_EQ(c->Parts[4]->Sprite->Filter, 0);
  EXPECT_FLOAT_EQ(c->Parts[5]->Sprite->Vertices[0].y, 50);
  EXPECT_EQ(c->Parts[7]->Sprite->EffectMode, 2);
  EXPECT_FLOAT_EQ(c->Parts[7]->Sprite->EffectZoom, 1.3f);
  // Hide clears Visible on all nine parts, and Show sets it again.
  c->Hide();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(c->Parts[size_t(i)]->Sprite->Visible, 0);
  c->Show();
  EXPECT_EQ(c->Parts[8]->Sprite->Visible, 1);
}

TEST_F(MarkersPlain, WithoutExtraEffectsSixBarPartsOnePortraitPartAndNoPresets) {
  auto* c = Make<TGlassCursor>(0, 0, 64);
  // In the plain world the cursor builds only its six bar parts, and slot 6 stays null.
  EXPECT_EQ(c->PartCount, 6);
  EXPECT_EQ(c->Parts[6], nullptr);
  auto* b = Make<TBustShot>(-480, 0, 0, 0, 0, false);
  EXPECT_EQ(b->PartCount, 1);
  b->AlphaTarget = 7;
  // SetType(3) in the plain world leaves the AlphaTarget of 7 untouched.
  b->SetType(3);
  EXPECT_EQ(b->AlphaTarget, 7);
  b->Move();
  // The alpha steps by 8 from 0. The first step already passes the target of 7 and stays at 8.
  EXPECT_EQ(Alpha(b), 8);
}

TEST_F(Markers, PortraitSlidesAFifthOfTheWayAndItsGlowFollowsThePreset) {
  TBXTexture blade(brennox.get(), FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 0);
  blade.SetSize(512, 512);
  TexWeaponBlade = &blade;
  // Resets the global TexWeaponBlade when the test leaves scope, including after a failed ASSERT,
  // so that later tests see no blade texture.
  struct Restore {
    ~Restore() { TexWeaponBlade = nullptr; }
  } restore;
  auto* b = static_cast<TBustShot*>(SpawnObject(*world, "TBustShot", {-480, 10, 20, 10, 1, true}));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->PartCount, 2);
  EXPECT_EQ(b->AlphaTarget, 130);
  EXPECT_FLOAT_EQ(b->AmountTarget, 2.4f);
  // Mirrored: the picture's corners swapped left to right.
  const TSpriteEX& s = *b->Parts[0]->Sprite;
  EXPECT_GT(s.Vertices[0].tu, s.Vertices[5].tu);
  b->Move();
  // The slide runs from -480 towards 20, a distance of 500, and a fifth of it is 100: -480 + 100 =
  // -380.
  EXPECT_FLOAT_EQ(s.Vertices[0].x, -480 + 500 / 5.0f);
  EXPECT_EQ(Alpha(b, 0), 8);
  EXPECT_EQ(Alpha(b, 1), 8);
  EXPECT_FLOAT_EQ(b->Parts[1]->Sprite->EffectAmount, 0.09f);
  b->SetType(3);
  EXPECT_EQ(b->Parts[1]->Sprite->Color, 0x00FFFFFFu);
  EXPECT_FLOAT_EQ(b->Parts[1]->Sprite->EffectAmount, -5.82f);
  for (int i = 0; i < 40; ++i) b->Move();
  // Alpha climbs 8, 16, ..., 104 and stops at the first value not below 97, which takes 13 of the
  // 40 Moves.
  EXPECT_EQ(Alpha(b, 1), 104);  // counted by 8 while below 97
  EXPECT_NEAR(b->Parts[1]->Sprite->EffectAmount, -3.12f, 0.1f);
  b->SetType(9);  // no such preset: black, the values kept
  EXPECT_EQ(b->Parts[1]->Sprite->Color & 0xFFFFFFu, 0u);
  EXPECT_EQ(b->AlphaTarget, 97);
  // Show puts the portrait back at its starting X of -480 with alpha 0.
  b->Show();
  EXPECT_FLOAT_EQ(s.Vertices[0].x, -480);
  EXPECT_EQ(Alpha(b, 0), 0);
}

TEST_F(Markers, ArrowPulsesWithAPeriodOf32) {
  auto* a = Make<TArrow>(50, 60, 3);
  // Direction 3 gives 3 × 1024 = 3072, three quarters of the 4096 circle.
  EXPECT_EQ(a->Parts[0]->Angle, 3072);
  std::vector<int> seen;
  for (int i = 0; i < 64; ++i) {
    a->Move();
    seen.push_back(Alpha(a));
  }
  // Alpha falls by 8 a step from 255. After 31 Moves it is 255 - 31 × 8 = 7. On the 32nd it is
  // back to 255, so every 32nd value is 255.
  EXPECT_EQ(seen[0], 247);
  EXPECT_EQ(seen[30], 7);
  EXPECT_EQ(seen[31], 255);
  EXPECT_EQ(seen[63], 255);
}

TEST_F(Markers, EyeGlintFadesAndEndsAfter90Steps) {
  auto* e = static_cast<TEyeLight*>(SpawnObject(*world, "TEyeLight", {374, 162}));
  ASSERT_NE(e, nullptr);
  int steps = 0;
  while (!e->Dead && steps < 200) {
    e->Move();
    ++steps;
  }
  // The glint is dead after its 91st Move, with part 0 fully transparent.
  EXPECT_EQ(steps, 91);
  EXPECT_EQ(Alpha(e, 0), 0);
}

TEST_F(Markers, LockMarkerOnALostSlotDiesAtOnce) {
  // Slot 3 is marked lost before the marker is made, so its first Move kills it.
  world->LockLost[3] = true;
  TOBJ* m = SpawnObject(*world, "TMarker", {3});
  ASSERT_NE(m, nullptr);
  m->Move();
  EXPECT_TRUE(m->Dead);
  // A slot outside the table counts as lost.
  TOBJ* bad = SpawnObject(*world, "TMarker", {99});
  ASSERT_NE(bad, nullptr);
  bad->Move();
  EXPECT_TRUE(bad->Dead);
}

TEST_F(Markers, LockMarkerClosesInAndTurnsOntoItsTarget) {
  // Slot 5 is live, and its target is moved 1 px right before each Move to check that the marker
  // follows it.
  world->LockLost[5] = false;
  world->LockTargetPos[5] = {300, 200};
  auto* m = Make<TMarker>(5);
  std::vector<float> scales;
  for (int i = 0; i < 12; ++i) {
    world->LockTargetPos[5] = {300 + i, 200};
    m->Move();
    scales.push_back(m->Parts[0]->Sprite->ScaleX);
  }
  EXPECT_FALSE(m->Dead);
  // The scale shrinks by 1.5 a step, from 15 to 15 - 9 × 1.5 = 1.5 at the tenth Move, and then
  // holds there.
  EXPECT_FLOAT_EQ(scales[0], 15);
  EXPECT_FLOAT_EQ(scales[1], 13.5f);
  EXPECT_FLOAT_EQ(scales[9], 1.5f);
  EXPECT_FLOAT_EQ(scales[11], 1.5f);
  EXPECT_EQ(m->Parts[0]->Angle, 0);
  // The last target was 300 + 11 = 311, so the marker sits on the target set just before that
  // Move.
  EXPECT_FLOAT_EQ(m->Parts[0]->Sprite->X, 311);
  // Setting StageCleared kills the marker on its next Move.
  world->StageCleared = true;
  m->Move();
  EXPECT_TRUE(m->Dead);
}

TEST_F(Markers, WeakPointPointerEndsWithItsBossPart) {
  TOBJ* boss = Make<TArrow>(200, 100, 0);  // any object with a part
  TOBJ* w = SpawnObject(*world, "TWeakPoint2", {boss, 0});
  ASSERT_NE(w, nullptr);
  // The first Move creates the three TWeakPointPart pieces.
  w->Move();
  EXPECT_EQ(Count("TWeakPointPart"), 3);
  boss->Kill();
  // The boss is both killed and freed before the pointer's next Move, which then ends it.
  world->FreeDeadObjects();
  w->Move();
  EXPECT_TRUE(w->Dead);
}

}  // namespace
