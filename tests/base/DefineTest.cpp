#include "engine/base/Define.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

TEST(DefineTables, UseTheShortPiConstantAndRepeatEntryZero) {
  InitSinCosTables();
  EXPECT_EQ(SinTable[0], 0.0f);
  EXPECT_EQ(CosTable[0], 1.0f);
  EXPECT_EQ(SinTable[4096], SinTable[0]);
  EXPECT_EQ(CosTable[4096], CosTable[0]);
  EXPECT_EQ(SinTable[1024], 1.0f);
  EXPECT_EQ(CosTable[2048], -1.0f);
  // With 3.141592 in place of pi a quarter turn stops 6.5e-7 rad short:
  // cos(1.570796) = 3.27e-7 and sin(3.141592) = 6.54e-7, far above what
  // rounding full pi to float would leave.
  EXPECT_NEAR(CosTable[1024], 3.2679e-7f, 2e-10f);
  EXPECT_NEAR(SinTable[2048], 6.5359e-7f, 2e-10f);
  EXPECT_NEAR(SinTable[3072], -1.0f, 1e-7f);
  EXPECT_NEAR(SinTable[512], 0.70710666f, 1e-7f);  // sin(0.785398)
}

TEST(DefineTables, InitRestoresTheValues) {
  float keep = SinTable[100];
  SinTable[100] = 42.0f;
  CosTable[4096] = 7.0f;
  InitSinCosTables();
  EXPECT_EQ(SinTable[100], keep);
  EXPECT_EQ(CosTable[4096], 1.0f);
}

// ---------------------------------------------------------------------------
// Angles
// ---------------------------------------------------------------------------

TEST(DefineAngles, AngleDiffIsTheSignedTurnFromAToB) {
  const struct {
    int32_t a, b, d;
  } cases[] = {
      {4000, 100, 196},  {100, 4000, -196}, {0, 2048, -2048}, {2048, 0, -2048},
      {0, 2047, 2047},   {0, 2049, -2047},  {10, 10, 0},      {-5, 5, 10},
      {5000, 904, 0},    {0, -1, -1},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(AngleDiff(c.a, c.b), c.d) << c.a << " -> " << c.b;
}

TEST(DefineAngles, AngleToPointsAlongScreenAxes) {
  const struct {
    float x1, y1, x2, y2;
    int32_t a;
  } cases[] = {
      {0, 0, 0, 10, 1024},    {0, 0, -10, 0, 2048},  {0, 0, 10, 0, 0},
      {0, 0, 0, -10, -1024},  {0, 0, 10, 10, 512},   {0, 0, -10, -10, -1536},
      {5, 5, 5, 5, 0},        {100, 50, 110, 60, 512},
      // 1 / 3 turn of 2048: 30 degrees gives 341.33 -> 341.
      {0, 0, 0.8660254f, 0.5f, 341},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AngleTo(c.x1, c.y1, c.x2, c.y2), c.a) << c.x2 - c.x1 << "," << c.y2 - c.y1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(AngleTo(0, 0, nan, 1), std::numeric_limits<int32_t>::min());
}

TEST(DefineAngles, RotateAroundTurnsTowardsPlusY) {
  struct Case {
    float x, y;
    int32_t angle;
    float cx, cy, ex, ey;
  };
  const Case cases[] = {
      {20, 10, 1024, 10, 10, 10, 20},   // +x turns to +y (down the screen)
      {20, 10, -1024, 10, 10, 10, 0},   // negative angles wrap: -1024 = 3072
      {20, 10, 3072, 10, 10, 10, 0},
      {20, 10, 2048, 10, 10, 0, 10},
      {3, -4, 1024 + 4096 * 3, 0, 0, 4, 3},
  };
  for (const auto& c : cases) {
    float x = c.x, y = c.y;
    RotateAround(x, y, c.angle, c.cx, c.cy);
    EXPECT_NEAR(x, c.ex, 2e-5f) << c.angle;
    EXPECT_NEAR(y, c.ey, 2e-5f) << c.angle;
  }
}

TEST(DefineAngles, RotateAroundByWholeTurnsLeavesThePointBitExact) {
  // The table's quarter turn is not exact, so "unchanged" must come from
  // skipping the arithmetic, not from cos = 1.
  for (int32_t angle : {0, 4096, -4096, 8192, 4096 * 1000}) {
    float x = 123.456f, y = -98.765f;
    RotateAround(x, y, angle, 7.25f, 3.5f);
    EXPECT_EQ(x, 123.456f) << angle;
    EXPECT_EQ(y, -98.765f) << angle;
  }
}

// ---------------------------------------------------------------------------
// Distance and quad normals
// ---------------------------------------------------------------------------

TEST(DefineGeometry, IsWithinDistance) {
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    int32_t x1, y1, x2, y2, r;
    bool in;
  } cases[] = {
      {0, 0, 3, 4, 5, true},   {0, 0, 3, 4, 4, false},  {10, 10, 10, 10, 0, true},
      {10, 10, 10, 10, -1, false}, {100, 0, 100, 16, 16, true}, {100, 0, 100, 17, 16, false},
      {-3, -4, 0, 0, 5, true},
      // Squares that overflow 32 (and 64) bits still compare exactly.
      {kMin, 0, kMax, 0, kMax, false},
      {kMin, kMin, kMax, kMax, kMax, false},
      {0, 0, 46341, 0, 46341, true},
      // distance 2^30 * sqrt(2) = 1518500249.99
      {0, 0, 1 << 30, 1 << 30, 1518500250, true},
      {0, 0, 1 << 30, 1 << 30, 1518500249, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsWithinDistance(c.x1, c.y1, c.x2, c.y2, c.r), c.in)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " r " << c.r;
}

// Corners go top-left, bottom-left, bottom-right, top-right (y down).
const std::array<TVector2, 4> kSquare = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}};

TEST(DefineGeometry, QuadEdgeNormalPicksTheFacingEdge) {
  const struct {
    TVector2 p;
    float nx, ny;
  } cases[] = {
      // Points just inside: the outward normal of the edge they are near.
      {{1, 5}, -1, 0},
      {{5, 9}, 0, 1},
      {{9, 5}, 1, 0},
      {{5, 1}, 0, -1},
      // The rule is the largest cosine, not the nearest edge: (2, 3) is
      // nearer the left edge, but the top edge's cosine (0.94) beats the
      // left edge's (0.83).
      {{2, 3}, 0, -1},
      // Points outside.
      {{-1, 5}, -1, 0},
      {{-1, -1}, 0, -1},
      {{5, 12}, 0, 1},
      {{5, -3}, 1, 0},  // the right edge, running upwards, lines up best with it
  };
  for (const auto& c : cases) {
    TVector2 n = QuadEdgeNormal(c.p, kSquare);
    EXPECT_NEAR(n.X, c.nx, 1e-6f) << c.p.X << "," << c.p.Y;
    EXPECT_NEAR(n.Y, c.ny, 1e-6f) << c.p.X << "," << c.p.Y;
    EXPECT_NEAR(std::sqrt(n.X * n.X + n.Y * n.Y), 1.0f, 1e-6f);
  }
}

TEST(DefineGeometry, QuadEdgeNormalTieGoesToTheLaterEdge) {
  // From the centre of a symmetric square all four cosines are equal: the
  // last edge (top-right to top-left) wins and its normal points up.
  const std::array<TVector2, 4> quad = {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}};
  TVector2 n = QuadEdgeNormal({0, 0}, quad);
  EXPECT_NEAR(n.X, 0, 1e-6f);
  EXPECT_NEAR(n.Y, -1, 1e-6f);
  const TVector2 plain[4] = {quad[0], quad[1], quad[2], quad[3]};
  n = QuadEdgeNormal({0, 0}, plain);
  EXPECT_NEAR(n.Y, -1, 1e-6f);
}

TEST(DefineGeometry, QuadEdgeNormalOfDegenerateInputIsFinite) {
  // A collapsed quad has no edge direction.
  const std::array<TVector2, 4> dot = {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
  TVector2 n = QuadEdgeNormal({1, 1}, dot);
  EXPECT_EQ(n.X, 0);
  EXPECT_EQ(n.Y, 0);
  // A point on a corner skips that edge's cosine but still finds a face.
  n = QuadEdgeNormal({0, 0}, kSquare);
  EXPECT_TRUE(std::isfinite(n.X) && std::isfinite(n.Y));
  EXPECT_NEAR(std::sqrt(n.X * n.X + n.Y * n.Y), 1.0f, 1e-6f);
  // A NaN corner poisons only the edges that touch it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::array<TVector2, 4> bad = {{{0, 0}, {0, 10}, {10, 10}, {nan, 0}}};
  n = QuadEdgeNormal({-1, 5}, bad);
  EXPECT_NEAR(n.X, -1, 1e-6f);
  EXPECT_NEAR(n.Y, 0, 1e-6f);
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

TEST(DefineText, GetCSVField) {
  const struct {
    const char* text;
    int32_t n;
    const char* field;
  } cases[] = {
      {"a, b ,c,", 1, "b"},
      {"a, b ,c,", 0, "a"},
      {"a, b ,c,", 2, "c"},
      {"a, b ,c,", 3, ""},          // after the last comma
      {"a, b ,c,", 9, ""},          // beyond the last comma
      {"x\\,y,z", 0, "x,y"},        // escaped separator
      {"x\\,y,z", 1, "z"},
      {" my mesh , file.qm", 0, "mymesh"},  // blanks dropped inside a field too
      {"a\\ b", 0, "a b"},          // escaped blank kept
      {"a\\\\b,c", 0, "a\\b"},      // escaped backslash
      {"a\\\\,b", 0, "a\\,b"},      // ...which also escapes the next character
      {"a\\\\,b", 1, ""},
      {"ab\\", 0, "ab"},            // dangling escape at the end
      {",x", 0, ""},
      {",x", 1, "x"},
      {"", 0, ""},
      {"a,b", -1, ""},
      {"\\\\\\,", 0, "\\\\,"},  // every backslash after the first is literal, and so is the comma
  };
  for (const auto& c : cases) EXPECT_EQ(GetCSVField(c.text, c.n), c.field) << c.text << " #" << c.n;
}

TEST(DefineText, GetCSVFieldKeepsBytesAboveAscii) {
  // Shift-JIS text passes through byte by byte.
  const std::string sjis = "\x83\x65\x83\x58\x83\x67";
  EXPECT_EQ(GetCSVField("1," + sjis + ",2", 1), sjis);
}

TEST(DefineText, MsToSecondsTextCutsTheThousandths) {
  const struct {
    int32_t ms;
    const char* text;
  } cases[] = {
      {12345, "12.34"}, {180000, "180.00"}, {857, "0.85"}, {1000, "1.00"},
      {0, "0.00"},      {5, "0.00"},        {99, "0.09"},  {59999, "59.99"},
  };
  for (const auto& c : cases) EXPECT_EQ(MsToSecondsText(c.ms), c.text) << c.ms;
}

// ---------------------------------------------------------------------------
// Counters and the library generator
// ---------------------------------------------------------------------------

TEST(DefineCounters, InitStageLimitsSetsTheStageStartValues) {
  HazePriorityCounter = BeamPartPriorityCounter = VaporPriorityCounter = -1;
  EffectPriorityCounter = CloudBurstPriorityCounter = ShotPriorityCounter = SplashPriorityCounter = -1;
  InitStageLimits();
  EXPECT_EQ(HazePriorityCounter, 5000);
  EXPECT_EQ(BeamPartPriorityCounter, 2200);
  EXPECT_EQ(VaporPriorityCounter, 3000);
  EXPECT_EQ(EffectPriorityCounter, 19500);
  EXPECT_EQ(CloudBurstPriorityCounter, 12100);
  EXPECT_EQ(ShotPriorityCounter, 3000);
  EXPECT_EQ(SplashPriorityCounter, 18000);
}

TEST(DefineRandom, LibraryGeneratorStaysInRangeAndRepeatsFromASeed) {
  RandSeed = 12345;
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    int32_t r = Random(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
    seen.insert(r);
    double f = Random();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);

  RandSeed = 99;
  int32_t a[5];
  for (auto& v : a) v = Random(1000);
  RandSeed = 99;
  for (auto v : a) EXPECT_EQ(Random(1000), v);
}

}  // namespace
