// Geometry of TSpriteEX: creation, angles, scaling, moves, colours, bounds,
// patterns and the sprite unit's own tables.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/Define.h"
#include "engine/graphics/SpriteEX.h"

namespace {

TSpriteCreateInfo Info(int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t color = 0xFFFFFFFF, uint8_t blend = 1,
                       uint16_t prio = 100) {
  TSpriteCreateInfo i;
  i.X = x;
  i.Y = y;
  i.Width = w;
  i.Height = h;
  i.Color = color;
  i.BlendMode = blend;
  i.Priority = prio;
  return i;
}

// Vertex offsets from the pivot.
struct Off {
  float x, y;
};
Off Rel(const TSpriteEX& s, int v) { return {s.Vertices[v].x - s.X, s.Vertices[v].y - s.Y}; }

}  // namespace

TEST(SpriteGeometry, CreatePlacesQuadAndPivotOnTopLeft) {
  TSpriteEX s(Info(-16, -8, 32, 16, 0x80112233, 3, 777));
  const float expect[6][2] = {{-16, -8}, {16, -8}, {-16, 8}, {16, -8}, {-16, 8}, {16, 8}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(s.Vertices[i].x, expect[i][0]);
    EXPECT_FLOAT_EQ(s.Vertices[i].y, expect[i][1]);
    EXPECT_EQ(s.Vertices[i].z, 1.0f);
    EXPECT_EQ(s.Vertices[i].rhw, 1.0f);
    EXPECT_EQ(s.Vertices[i].diffuse, 0x80112233u);
    EXPECT_EQ(s.Vertices[i].specular, 0u);
    EXPECT_EQ(s.Vertices[i].tu, 0.0f);
    EXPECT_EQ(s.Vertices[i].tv2, 0.0f);
  }
  EXPECT_EQ(s.X, -16.0f);
  EXPECT_EQ(s.Y, -8.0f);
  EXPECT_EQ(s.BlendMode, 3);
  EXPECT_EQ(s.Priority, 777);
  EXPECT_EQ(s.Angle, 0);
  EXPECT_EQ(s.Filter, 1);
  EXPECT_EQ(s.ScreenTransform, 1);
  EXPECT_EQ(s.Visible, 0);
  EXPECT_EQ(s.Collidable, 0);
  EXPECT_EQ(s.Layer, 100);
  EXPECT_EQ(s.SqueezeDivisor, 1.0f);
  EXPECT_EQ(s.AnimInterval, 1);
}

TEST(SpriteGeometry, AngleArithmeticWraps) {
  struct Case {
    int start;
    bool set;  // SetAngle instead of Rotate
    int arg;
    int expect;
  } cases[] = {
      {4000, false, 200, 104}, {0, true, -1, 4095},   {0, false, -1024, 3072},
      {10, false, 4096 + 5, 15}, {3000, true, 100, 100}, {123, true, 123 + 8192, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << (c.set ? " set " : " rot ") << c.arg);
    TSpriteEX s(Info(0, 0, 10, 10));
    s.Rotate(c.start);
    if (c.set)
      s.SetAngle(c.arg);
    else
      s.Rotate(c.arg);
    EXPECT_EQ(s.Angle, c.expect);
  }
}

TEST(SpriteGeometry, RotateTurnsClockwiseAboutPivot) {
  TSpriteEX s(Info(100, 50, 20, 10));
  s.MoveBy(0, 0);
  s.X += 10;  // pivot to the quad's centre without moving the quad
  s.Y += 5;
  s.Rotate(1024);
  // The top-right corner (+10, -5 from the centre) goes to (+5, +10).
  Off tr = Rel(s, 1);
  EXPECT_NEAR(tr.x, 5.0f, 1e-4);
  EXPECT_NEAR(tr.y, 10.0f, 1e-4);
  Off br = Rel(s, 5);
  EXPECT_NEAR(br.x, -5.0f, 1e-4);
  EXPECT_NEAR(br.y, 10.0f, 1e-4);
  EXPECT_EQ(s.X, 110.0f);  // the pivot stays
  s.SetAngle(0);
  EXPECT_NEAR(s.Vertices[0].x, 100.0f, 1e-4);
  EXPECT_NEAR(s.Vertices[0].y, 50.0f, 1e-4);
}

TEST(SpriteGeometry, ScaleIsRelativeAndSetScaleAbsolute) {
  TSpriteEX a(Info(10, 20, 4, 2));
  a.SetScale(2, 2);
  a.SetScale(2, 2);
  EXPECT_FLOAT_EQ(a.ScaleX, 2.0f);
  EXPECT_FLOAT_EQ(a.Vertices[5].x - a.X, 8.0f);
  EXPECT_FLOAT_EQ(a.Vertices[5].y - a.Y, 4.0f);

  TSpriteEX b(Info(10, 20, 4, 2));
  b.Scale(2, 2);
  b.Scale(2, 2);
  EXPECT_FLOAT_EQ(b.ScaleX, 4.0f);
  EXPECT_FLOAT_EQ(b.ScaleY, 4.0f);
  EXPECT_FLOAT_EQ(b.Vertices[5].x, 10 + 16.0f);
  EXPECT_FLOAT_EQ(b.Vertices[0].x, 10.0f);  // the pivot corner stays

  // Scaling about a centred pivot grows the quad both ways; axes apart.
  TSpriteEX c(Info(0, 0, 10, 10));
  c.X = 5;
  c.Y = 5;
  c.Scale(3, 0.5f);
  EXPECT_FLOAT_EQ(c.Vertices[0].x, -10.0f);
  EXPECT_FLOAT_EQ(c.Vertices[0].y, 2.5f);
  EXPECT_FLOAT_EQ(c.Vertices[5].x, 20.0f);
  EXPECT_FLOAT_EQ(c.Vertices[5].y, 7.5f);
}

TEST(SpriteGeometry, MovesKeepShapeAndMoveLocalFollowsAngle) {
  TSpriteEX s(Info(0, 0, 8, 8));
  s.MoveTo(50, 60);
  EXPECT_EQ(s.X, 50.0f);
  EXPECT_EQ(s.Vertices[5].x, 58.0f);
  s.MoveByInt(-5, 5);
  EXPECT_EQ(s.Vertices[0].y, 65.0f);
  s.MoveLocal(10, 0);  // angle 0: unturned
  EXPECT_EQ(s.X, 55.0f);
  s.Rotate(1024);
  s.MoveLocalInt(10, 0);  // now along +y
  EXPECT_NEAR(s.X, 55.0f, 1e-4);
  EXPECT_NEAR(s.Y, 75.0f, 1e-4);
  s.Rotate(1024);
  s.MoveLocal(0, 4);  // angle 2048: (0, 4) turns to (0, -4)
  EXPECT_NEAR(s.Y, 71.0f, 1e-4);
}

TEST(SpriteGeometry, ColorComponents) {
  struct Case {
    uint32_t color;
    int32_t delta, index;
    uint32_t expect;
  } cases[] = {
      {0xC8000000, 100, 0, 0xFF000000},  // alpha 200 + 100 -> 255
      {0xFF400000, -300, 1, 0xFF000000},  // red -> 0
      {0x00000010, 5, 3, 0x00000015},
      {0x12345678, 1, 2, 0x12345778},
      {0x12345678, 7, 4, 0x12345678},  // no such component
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.color << " " << c.index);
    TSpriteEX s(Info(0, 0, 4, 4, c.color));
    s.AddColorComponent(c.delta, c.index);
    EXPECT_EQ(s.Color, c.expect);
    for (auto& v : s.Vertices) EXPECT_EQ(v.diffuse, c.expect);
  }
  TSpriteEX s(Info(0, 0, 4, 4, 0x11223344));
  EXPECT_EQ(s.GetColorComponent(0), 0x11);
  EXPECT_EQ(s.GetColorComponent(3), 0x44);
  EXPECT_EQ(s.GetColorComponent(-1), 0);
  s.SetColorComponent(0xAB, 2);
  EXPECT_EQ(s.Color, 0x1122AB44u);
  EXPECT_EQ(MakeARGB(1, 2, 3, 4), 0x01020304u);
}

TEST(SpriteGeometry, CornerColorsAndPositions) {
  TSpriteEX s(Info(0, 0, 10, 10, 0xFFFFFFFF));
  s.SetCornerColor(1, 0xFF00FF00);
  s.SetCornerColor(9, 0x12345678);  // ignored
  EXPECT_EQ(s.Vertices[1].diffuse, 0xFF00FF00u);
  EXPECT_EQ(s.Vertices[3].diffuse, 0xFF00FF00u);
  EXPECT_EQ(s.Vertices[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(s.Color, 0xFFFFFFFFu);

  s.SetCornerPos(2, -3, 30);
  EXPECT_EQ(s.Vertices[2].x, -3.0f);
  EXPECT_EQ(s.Vertices[4].y, 30.0f);
  EXPECT_EQ(s.Vertices[5].y, 10.0f);
  EXPECT_EQ(s.X, 0.0f);

  s.SetSecondUV(0.1f, 0.2f, 0.3f, 0.4f);
  const float uv[6][2] = {{0.1f, 0.2f}, {0.3f, 0.2f}, {0.1f, 0.4f}, {0.3f, 0.2f}, {0.1f, 0.4f}, {0.3f, 0.4f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.Vertices[i].tu2, uv[i][0]);
    EXPECT_EQ(s.Vertices[i].tv2, uv[i][1]);
  }
}

TEST(SpriteGeometry, BoundsTruncateTowardZeroAndCache) {
  TSpriteEX s(Info(0, 0, 10, 10));
  s.MoveBy(-3.5f, 0.5f);  // x from -3.5 to 6.5
  s.SetCornerPos(3, 10.9f, 10.5f);
  s.BoundsValid = 0;
  TSpriteRect r = s.GetBounds();
  EXPECT_EQ(r.Left, -3);
  EXPECT_EQ(r.Right, 10);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Bottom, 10);
  EXPECT_EQ(s.BoundsValid, 1);

  // A corner move keeps the cached rectangle until the next move.
  s.SetCornerPos(3, 100, 100);
  EXPECT_EQ(s.GetBounds().Right, 10);
  s.MoveBy(0, 0);
  EXPECT_EQ(s.GetBounds().Right, 100);
  s.Rotate(0);
  EXPECT_EQ(s.BoundsValid, 0);
  s.GetBounds();
  s.Scale(1, 1);
  EXPECT_EQ(s.BoundsValid, 0);
}

TEST(SpriteGeometry, PatternsWithoutTexture) {
  TSpriteEX s(Info(0, 0, 10, 10));
  EXPECT_EQ(s.GetTexture(), nullptr);
  EXPECT_EQ(s.FirstTexture(), nullptr);
  s.ApplyPattern();  // no pattern: nothing to apply
  s.AddPattern(nullptr, 5, 5, 7, 7);
  ASSERT_EQ(s.Patterns.size(), 1u);
  EXPECT_EQ(s.Patterns[0].U1, 1.0f);
  EXPECT_EQ(s.Vertices[5].tu, 1.0f);
  EXPECT_EQ(s.Vertices[5].tv, 1.0f);
  EXPECT_EQ(s.Vertices[0].tu, 0.0f);
}

TEST(SpriteGeometry, NextPatternCyclesOnlyWhenAnimated) {
  TSpriteEX s(Info(0, 0, 10, 10));
  s.NextPattern();
  EXPECT_EQ(s.PatternIndex, 0);
  for (int i = 0; i < 3; ++i) s.AddPattern(nullptr, 0, 0, 1, 1);
  s.NextPattern();
  EXPECT_EQ(s.PatternIndex, 0);  // Animate 0
  s.SetAnimate(1);
  int seen[5];
  for (int& v : seen) {
    s.NextPattern();
    v = s.PatternIndex;
  }
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 2);
  EXPECT_EQ(seen[2], 0);
  EXPECT_EQ(seen[3], 1);
  s.PatternIndex = 40;  // beyond the list: no texture, apply does nothing
  EXPECT_EQ(s.GetTexture(), nullptr);
  s.ApplyPattern();
  s.NextPattern();
  EXPECT_EQ(s.PatternIndex, 0);
}

TEST(SpriteGeometry, ShadeByAngleDarkensCornersAwayFromLight) {
  // Facing the light (d = 0): the top-left corner gets the full shade, the
  // two side corners a quarter, the bottom-right none.
  TSpriteEX s(Info(0, 0, 10, 10, 0x7F808080));
  s.Rotate(300);
  s.SetCornerColor(0, 0);  // overwritten: the diffuse starts from Color
  s.ShadeByAngle(300, 0x00FF4000, 1.0f);
  EXPECT_EQ(s.Vertices[0].diffuse, 0x7F004080u);  // red 128 - 255 -> 0; green 128 - 64; blue 128
  // About a quarter at the sides. The table's cosine at 1024 lies just below
  // 0 and at 3072 just above it, so the truncations differ by one there:
  // top-right red 128 - trunc(255 * 0.24999998) = 65, green 128 - 15 = 113;
  // bottom-left green 128 - trunc(64 * 0.250000006) = 112.
  EXPECT_EQ(s.Vertices[1].diffuse, 0x7F417180u);
  EXPECT_EQ(s.Vertices[3].diffuse, 0x7F417180u);
  EXPECT_EQ(s.Vertices[2].diffuse, 0x7F417080u);
  EXPECT_EQ(s.Vertices[4].diffuse, 0x7F417080u);
  EXPECT_EQ(s.Vertices[5].diffuse, 0x7F808080u);
  EXPECT_EQ(s.Color, 0x7F808080u);

  // Light from behind (d = 2048) swaps the ends; half strength halves f.
  TSpriteEX t(Info(0, 0, 10, 10, 0xFF808080));
  t.ShadeByAngle(2048, 0x00808080, 0.5f);
  EXPECT_EQ(t.Vertices[0].diffuse, 0xFF808080u);
  EXPECT_EQ(t.Vertices[5].diffuse, 0xFF404040u);  // 128 - trunc(128 * 0.5)
}

TEST(SpriteTables, OwnTablesUseFloatRoundedAngles) {
  EXPECT_EQ(SpriteSin[0], 0.0f);
  EXPECT_EQ(SpriteCos[0], 1.0f);
  EXPECT_FLOAT_EQ(SpriteSin[1024], 1.0f);
  EXPECT_EQ(SpriteCos[2048], -1.0f);
  // The angle is rounded to float before the sine: float(pi) lies just above
  // pi, so its sine is about -8.74e-8 (the game-wide table, built with
  // 3.141592, has a positive value there).
  EXPECT_NEAR(SpriteSin[2048], -8.742278e-8f, 1e-12);
  EXPECT_GT(SinTable[2048], 0.0f);
  for (int i : {1, 17, 511, 1000, 3333, 4095}) {
    float t = static_cast<float>(i * 6.283185307179586476925286766559L / 4096.0L);
    EXPECT_EQ(SpriteSin[i], static_cast<float>(std::sin(static_cast<long double>(t)))) << i;
    EXPECT_EQ(SpriteCos[i], static_cast<float>(std::cos(static_cast<long double>(t)))) << i;
  }
}

TEST(SpriteHelpers, RotateAndMapAboutCentre) {
  float x, y;
  RotatePointAbout(0, 5, 5, 1.25f, 7.5f, x, y);
  EXPECT_EQ(x, 1.25f);
  EXPECT_EQ(y, 7.5f);
  RotatePointAbout(1024 + 4096, 10, 10, 20, 10, x, y);
  EXPECT_NEAR(x, 10.0f, 1e-5);
  EXPECT_NEAR(y, 20.0f, 1e-5);
  RotatePointAbout(-1024, 0, 0, 1, 0, x, y);
  EXPECT_NEAR(x, 0.0f, 1e-6);
  EXPECT_NEAR(y, -1.0f, 1e-6);
  MapAboutCentre(320, 240, 330, 200, 2, 0.5f, x, y);
  EXPECT_EQ(x, 340.0f);
  EXPECT_EQ(y, 220.0f);
}
