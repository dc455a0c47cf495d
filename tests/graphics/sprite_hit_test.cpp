// Hit quads of TSpriteEX: placement on the screen, the broad phase on the
// cached bounds, flags, containment and crossing edges.
#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/SpriteEX.h"

namespace {

// A collidable sprite at (x, y) of w x h with one hit quad covering the
// rectangle (l, t)-(r, b) of its own frame, listed counter-clockwise on the
// screen (top-left, bottom-left, bottom-right, top-right) unless clockwise.
std::unique_ptr<TSpriteEX> Sprite(float x, float y, int w, int h, int l, int t, int r, int b, uint8_t flag = 2,
                                  bool clockwise = false) {
  TSpriteCreateInfo info;
  info.Width = static_cast<uint16_t>(w);
  info.Height = static_cast<uint16_t>(h);
  auto s = std::make_unique<TSpriteEX>(info);
  s->MoveBy(x, y);
  s->Collidable = 1;
  if (clockwise)
    s->AddHitArea({l, t}, {r, t}, {r, b}, {l, b}, flag);
  else
    s->AddHitArea({l, t}, {l, b}, {r, b}, {r, t}, flag);
  return s;
}

}  // namespace

TEST(SpriteHit, FlagsPairZeroAndOneNever) {
  struct Case {
    uint8_t a, b;
    bool hit;
  } cases[] = {{0, 0, true}, {1, 1, true}, {0, 1, false}, {1, 0, false},
               {0, 2, true}, {2, 1, true}, {3, 0, true}, {1, 7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.a) << " vs " << int(c.b));
    auto a = Sprite(0, 0, 10, 10, 0, 0, 10, 10, c.a);
    auto b = Sprite(5, 5, 10, 10, 0, 0, 10, 10, c.b);
    EXPECT_EQ(a->HitTest(b.get()), c.hit);
    EXPECT_EQ(b->HitTest(a.get()), c.hit);
  }
}

TEST(SpriteHit, ContainmentAndEdges) {
  struct Case {
    const char* name;
    float bx, by;        // second sprite's position (both 20 x 20)
    int l, t, r, b;      // second quad in its own frame
    bool clockwiseA;     // first quad listed the wrong way round
    bool hit;
  } cases[] = {
      // Identical quads on top of each other: no edge crosses, but each
      // quad's corners lie in the other (boundary included).
      {"identical", 0, 0, 0, 0, 10, 10, false, true},
      {"inside", 0, 0, 3, 3, 6, 6, false, true},
      {"crossing", 5, 5, 0, 0, 10, 10, false, true},
      // Sharing the edge x = 10: the shared corners count as inside.
      {"touching edge", 10, 0, 0, 0, 10, 10, false, true},
      {"touching corner", 10, 10, 0, 0, 10, 10, false, true},
      {"gap of half a pixel", 10.5f, 0, 0, 0, 10, 10, false, false},
      // A clockwise quad still hits through crossing edges ...
      {"clockwise crossing", 5, 5, 0, 0, 10, 10, true, true},
      // ... but never by containment.
      {"clockwise containing", 0, 0, 3, 3, 6, 6, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = Sprite(0, 0, 20, 20, 0, 0, 10, 10, 2, c.clockwiseA);
    auto b = Sprite(c.bx, c.by, 20, 20, c.l, c.t, c.r, c.b);
    EXPECT_EQ(a->HitSprite(b.get()), c.hit);
    EXPECT_EQ(b->HitSprite(a.get()), c.hit);
  }
}

TEST(SpriteHit, BroadPhaseRejectsOnSpriteBounds) {
  // The hit quads overlap on the screen, but the sprites' own quads do not:
  // the cached bounds reject before any quad is looked at.
  auto a = Sprite(0, 0, 10, 10, 0, 0, 30, 30);
  auto b = Sprite(20, 20, 10, 10, -15, -15, 5, 5);
  EXPECT_FALSE(a->HitTest(b.get()));
  // Bounds that merely touch do not overlap either.
  auto c = Sprite(10, 0, 10, 10, -5, 0, 5, 10);
  EXPECT_FALSE(a->HitTest(c.get()));
  // One pixel of overlap lets the quads decide.
  auto d = Sprite(9, 0, 10, 10, -5, 0, 5, 10);
  EXPECT_TRUE(a->HitTest(d.get()));
}

TEST(SpriteHit, HitTestNeedsBothCollidable) {
  auto a = Sprite(0, 0, 10, 10, 0, 0, 10, 10);
  auto b = Sprite(2, 2, 10, 10, 0, 0, 10, 10);
  b->Collidable = 0;
  EXPECT_FALSE(a->HitTest(b.get()));
  EXPECT_FALSE(b->HitTest(a.get()));
  EXPECT_TRUE(a->HitSprite(b.get()));  // the quad test itself ignores the flag
  EXPECT_FALSE(a->HitTest(nullptr));
  // No quads at all: nothing hits.
  TSpriteCreateInfo info;
  info.Width = info.Height = 10;
  TSpriteEX bare(info);
  bare.Collidable = 1;
  b->Collidable = 1;
  EXPECT_FALSE(bare.HitTest(b.get()));
}

TEST(SpriteHit, QuadsArePlacedScaledTurnedAndMoved) {
  auto s = Sprite(100, 100, 20, 20, 0, 0, 10, 10, 5);
  s->Scale(2, 2);
  THitAreaAry q = s->GetHitAreas();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Flag, 5);
  EXPECT_FLOAT_EQ(q[0].P3.X, 120.0f);
  EXPECT_FLOAT_EQ(q[0].P3.Y, 120.0f);
  s->Rotate(1024);  // about the pivot on vertex 0
  q = s->GetHitAreas();
  EXPECT_NEAR(q[0].P4.X, 100.0f, 1e-4);  // (20, 0) turns to (0, 20)
  EXPECT_NEAR(q[0].P4.Y, 120.0f, 1e-4);
  // The stored quads stay in the sprite's own frame.
  EXPECT_EQ(s->HitAreas[0].P4.X, 10.0f);

  // Pivot at the centre: vertex 0 moves with the turn and the quads follow it.
  auto c = Sprite(0, 0, 20, 20, 0, 0, 20, 20);
  c->X = 10;
  c->Y = 10;
  c->Rotate(1024);
  q = c->GetHitAreas();
  EXPECT_NEAR(q[0].P1.X, 20.0f, 1e-4);
  EXPECT_NEAR(q[0].P1.Y, 0.0f, 1e-4);
  EXPECT_NEAR(q[0].P4.X, 20.0f, 1e-4);
  EXPECT_NEAR(q[0].P4.Y, 20.0f, 1e-4);
}

TEST(SpriteHit, TurnedSpritesHitWhereTheyAreDrawn) {
  // A long thin bar turned by a quarter turn about its left end lies along
  // +y: a box below its pivot is hit, one to its right no longer is.
  auto bar = Sprite(100, 100, 60, 4, 0, 0, 60, 4);
  bar->Rotate(1024);
  auto below = Sprite(96, 140, 8, 8, 0, 0, 8, 8);
  auto right = Sprite(140, 98, 8, 8, 0, 0, 8, 8);
  EXPECT_TRUE(bar->HitTest(below.get()));
  EXPECT_FALSE(bar->HitTest(right.get()));
}

TEST(SpriteHelpers, SegmentsAndPointsAndRects) {
  using V = TVector2;
  struct Seg {
    V a, b, c, d;
    bool cross;
  } segs[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {{0, 0}, {10, 0}, {5, 0}, {5, 5}, false},    // T-junction: touching
      {{5, 0}, {5, 5}, {0, 0}, {10, 0}, false},    // the same, the other way round
      {{0, 0}, {10, 0}, {10, 0}, {20, 5}, false},  // end to end
      {{0, 0}, {10, 0}, {5, 0}, {15, 0}, false},   // collinear overlap
      {{0, 0}, {10, 0}, {5, 1}, {5, 5}, false},
      {{0, 0}, {10, 0}, {5, -1}, {5, 1}, true},
  };
  for (const Seg& s : segs) EXPECT_EQ(SegmentsIntersect(s.a, s.b, s.c, s.d), s.cross);

  const TVector2 ccw[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const TVector2 cw[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(PointInQuad(ccw, {5, 5}));
  EXPECT_TRUE(PointInQuad(ccw, {0, 5}));  // boundary
  EXPECT_TRUE(PointInQuad(ccw, {10, 10}));
  EXPECT_FALSE(PointInQuad(ccw, {10.01f, 5}));
  EXPECT_FALSE(PointInQuad(cw, {5, 5}));

  EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {9, 9, 20, 20}));
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {0, 10, 10, 20}));
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {-10, 0, 0, 10}));
}
