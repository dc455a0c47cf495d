#include "engine/base/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/Define.h"

namespace {

TMatrix4 Rows(std::initializer_list<float> v) {
  TMatrix4 m;
  int i = 0;
  for (float f : v) m.M[i++] = f;
  return m;
}

void ExpectMatrixNear(const TMatrix4& a, const TMatrix4& b, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.M[i], b.M[i], tol) << "element " << i / 4 << "," << i % 4;
}

void ExpectVec3Near(const TVector3& v, float x, float y, float z, float tol) {
  EXPECT_NEAR(v.X, x, tol);
  EXPECT_NEAR(v.Y, y, tol);
  EXPECT_NEAR(v.Z, z, tol);
}

// ---------------------------------------------------------------------------
// Tables and rotations
// ---------------------------------------------------------------------------

TEST(MathTables, OwnTableUsesFullPi) {
  EXPECT_EQ(MathSin[0], 0.0f);
  EXPECT_EQ(MathSin[1024], 1.0f);
  EXPECT_EQ(MathCos[2048], -1.0f);
  EXPECT_EQ(MathCos[0], 1.0f);
  // Unlike the game-wide table, a quarter turn is a quarter turn here.
  EXPECT_LT(std::fabs(MathCos[1024]), 1e-15f);
  EXPECT_LT(std::fabs(MathSin[2048]), 1e-15f);
  EXPECT_NEAR(MathSin[512], 0.70710677f, 1e-7f);
  EXPECT_NE(MathCos[1024], CosTable[1024]);
}

TEST(MathRotations, MatrixRowsAsWritten) {
  // Angle 512 (45 degrees): c = s = 0.70710677.
  const float k = MathCos[512];
  const float s = MathSin[512];
  ExpectMatrixNear(MatrixRotationX(512), Rows({1, 0, 0, 0, 0, k, s, 0, 0, -s, k, 0, 0, 0, 0, 1}), 0);
  ExpectMatrixNear(MatrixRotationY(512), Rows({k, 0, -s, 0, 0, 1, 0, 0, s, 0, k, 0, 0, 0, 0, 1}), 0);
  ExpectMatrixNear(MatrixRotationZ(512), Rows({k, s, 0, 0, -s, k, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0);
}

TEST(MathRotations, QuarterTurnsInALeftHandedYUpSpace) {
  // Yaw: +z (the camera's forward) turns to +x.
  ExpectVec3Near(TransformPoint({0, 0, 1}, MatrixRotationY(1024)), 1, 0, 0, 1e-7f);
  // Pitch: +y turns to +z, +z to -y.
  ExpectVec3Near(TransformPoint({0, 1, 0}, MatrixRotationX(1024)), 0, 0, 1, 1e-7f);
  ExpectVec3Near(TransformPoint({0, 0, 1}, MatrixRotationX(1024)), 0, -1, 0, 1e-7f);
  // Roll: +x turns to +y.
  ExpectVec3Near(TransformPoint({1, 0, 0}, MatrixRotationZ(1024)), 0, 1, 0, 1e-7f);
  // Products of rotations stay proper rotations (no mirroring).
  TMatrix4 r = MatrixMultiply(MatrixRotationY(1024), MatrixRotationX(700));
  EXPECT_NEAR(Determinant3(MatrixUpper3x3(r)), 1.0f, 1e-6f);
}

TEST(MathRotations, AnglesWrapWithTheMask) {
  ExpectMatrixNear(MatrixRotationX(-1024), MatrixRotationX(3072), 0);
  ExpectMatrixNear(MatrixRotationY(-1), MatrixRotationY(4095), 0);
  ExpectMatrixNear(MatrixRotationZ(4096 * 7 + 300), MatrixRotationZ(300), 0);
  ExpectMatrixNear(MatrixRotationZ(0), MatrixIdentity(), 0);
}

TEST(MathRotations, TwoDAndZRotationsTurnOppositeWays) {
  TVector2 v = Vec2Rotate({1, 0}, 1024);
  EXPECT_NEAR(v.X, 0, 1e-7f);
  EXPECT_NEAR(v.Y, 1, 1e-7f);
  v = Vec2Rotate({2, 3}, -2048);
  EXPECT_NEAR(v.X, -2, 1e-6f);
  EXPECT_NEAR(v.Y, -3, 1e-6f);
  ExpectVec3Near(Vec3RotateZ({1, 0, 0}, 1024), 0, -1, 0, 1e-7f);
  ExpectVec3Near(Vec3RotateZ({0, 2, 5}, 1024), 2, 0, 5, 1e-6f);
  // Vec3RotateZ by A turns like the matrix of -A.
  TVector3 p{3, -7, 2};
  TVector3 a = Vec3RotateZ(p, 777);
  TVector3 b = TransformPoint(p, MatrixRotationZ(-777));
  ExpectVec3Near(a, b.X, b.Y, b.Z, 1e-5f);
}

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

TEST(MathVectors, LengthsAndNormalisation) {
  EXPECT_FLOAT_EQ(Lerp(2, 4, 0.25f), 2.5f);
  EXPECT_FLOAT_EQ(Sqr(-3), 9);
  TVector3 z = Vec3Normalize({0, 0, 0});
  EXPECT_EQ(z.X, 0);
  EXPECT_EQ(z.Y, 0);
  EXPECT_EQ(z.Z, 0);
  ExpectVec3Near(Vec3SetLength({3, 4, 0}, 10), 6, 8, 0, 1e-6f);
  ExpectVec3Near(Vec3SetLength({0, 0, 0}, 10), 0, 0, 0, 0);
  ExpectVec3Near(Vec3Normalize({0, -5, 0}), 0, -1, 0, 0);
  TVector2 n = Vec2Normalize({0, 0});
  EXPECT_EQ(n.X, 0);
  EXPECT_EQ(n.Y, 0);
  n = Vec2SetLength({-3, 4}, 2.5f);
  EXPECT_FLOAT_EQ(n.X, -1.5f);
  EXPECT_FLOAT_EQ(n.Y, 2.0f);
  n = Vec2SetLength({0, 0}, 3);
  EXPECT_EQ(n.X, 0);
  EXPECT_EQ(n.Y, 0);
  EXPECT_FLOAT_EQ(Vec2Length({5, 12}), 13);
  EXPECT_FLOAT_EQ(Vec3Distance({1, 2, 3}, {3, 5, 9}), 7);
  ExpectVec3Near(Vec3Cross({1, 2, 3}, {4, 5, 6}), -3, 6, -3, 0);
  ExpectVec3Near(Vec3Lerp({0, 10, -4}, {10, 20, 4}, 0.75f), 7.5f, 17.5f, 2, 1e-6f);
  TVector2 l = Vec2Lerp({0, 10}, {10, 20}, 0.5f);
  EXPECT_FLOAT_EQ(l.X, 5);
  EXPECT_FLOAT_EQ(l.Y, 15);
}

TEST(MathVectors, RandomOfLengthHasThatLength) {
  RandSeed = 4242;
  for (int i = 0; i < 50; ++i) {
    TVector2 v = Vec2RandomOfLength(7.5f);
    EXPECT_NEAR(Vec2Length(v), 7.5f, 1e-5f);
  }
}

// ---------------------------------------------------------------------------
// Products and inverses
// ---------------------------------------------------------------------------

TEST(MathMatrices, ProductMatchesHandComputedTable) {
  const TMatrix4 a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const TMatrix4 b = Rows({2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 3, 1});
  // Row (a, b, c, d) x B = (2a + d, c + 2d, b + 3d, d).
  ExpectMatrixNear(MatrixMultiply(a, b),
                   Rows({6, 11, 14, 4, 18, 23, 30, 8, 30, 35, 46, 12, 42, 47, 62, 16}), 0);
  // The product does not commute: rows of B pick and mix rows of A.
  ExpectMatrixNear(MatrixMultiply(b, a),
                   Rows({2, 4, 6, 8, 9, 10, 11, 12, 5, 6, 7, 8, 51, 58, 65, 72}), 0);
  ExpectMatrixNear(MatrixMultiply(a, MatrixIdentity()), a, 0);
  ExpectMatrixNear(MatrixTranspose(a), Rows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}), 0);
}

TEST(MathMatrices, ProductAppliesTheLeftMatrixFirst) {
  const TMatrix4 t = MatrixTranslation(1, 0, 0);
  const TMatrix4 r = MatrixRotationZ(1024);
  // Move to (1,0,0), then turn: (0,1,0).
  ExpectVec3Near(TransformPoint({0, 0, 0}, MatrixMultiply(t, r)), 0, 1, 0, 1e-7f);
  // Turn (nothing happens to the origin), then move: (1,0,0).
  ExpectVec3Near(TransformPoint({0, 0, 0}, MatrixMultiply(r, t)), 1, 0, 0, 0);
  // Scaling then translation leaves the translation unscaled.
  ExpectVec3Near(TransformPoint({1, 1, 1}, MatrixMultiply(MatrixScaling(2, 3, 4), MatrixTranslation(10, 20, 30))),
                 12, 23, 34, 0);
}

TEST(MathMatrices, RigidInverseUndoesRotationsAndTranslation) {
  const TMatrix4 a = MatrixMultiply(
      MatrixMultiply(MatrixMultiply(MatrixRotationX(300), MatrixRotationY(1000)), MatrixRotationZ(-77)),
      MatrixTranslation(3, -4, 5));
  const TMatrix4 inv = MatrixInverseRigid(a);
  ExpectMatrixNear(MatrixMultiply(a, inv), MatrixIdentity(), 2e-6f);
  ExpectMatrixNear(MatrixMultiply(inv, a), MatrixIdentity(), 2e-6f);
  TVector3 p{7, 8, -9};
  TVector3 back = TransformPoint(TransformPoint(p, a), inv);
  ExpectVec3Near(back, 7, 8, -9, 1e-5f);
  // Hand case: translation only.
  ExpectMatrixNear(MatrixInverseRigid(MatrixTranslation(1, 2, 3)), MatrixTranslation(-1, -2, -3), 0);
  // A quarter turn about z at (5, 0, 0): the inverse maps (5, 1, 0) back to (1, 0, 0).
  TMatrix4 rz = MatrixMultiply(MatrixRotationZ(1024), MatrixTranslation(5, 0, 0));
  ExpectVec3Near(TransformPoint({5, 1, 0}, MatrixInverseRigid(rz)), 1, 0, 0, 1e-6f);
}

TEST(MathMatrices, RigidInverseIgnoresTheFourthColumn) {
  TMatrix4 a = MatrixMultiply(MatrixRotationY(512), MatrixTranslation(1, 2, 3));
  a.M[3] = 5;
  a.M[7] = 6;
  a.M[15] = 9;
  TMatrix4 inv = MatrixInverseRigid(a);
  EXPECT_EQ(inv.M[3], 0);
  EXPECT_EQ(inv.M[7], 0);
  EXPECT_EQ(inv.M[11], 0);
  EXPECT_EQ(inv.M[15], 1);
}

TEST(MathMatrices, GeneralInverse) {
  const TMatrix4 a = MatrixMultiply(MatrixMultiply(MatrixScaling(2, 0.5f, 4), MatrixRotationX(900)),
                                    MatrixTranslation(-3, 1, 8));
  TMatrix4 inv;
  ASSERT_TRUE(MatrixInverse(a, inv));
  ExpectMatrixNear(MatrixMultiply(a, inv), MatrixIdentity(), 1e-6f);
  // The perspective matrix is not rigid but still invertible.
  const TMatrix4 p = MatrixPerspective(1, 1.25f, 0.5f, 100);
  ASSERT_TRUE(MatrixInverse(p, inv));
  ExpectMatrixNear(MatrixMultiply(p, inv), MatrixIdentity(), 1e-5f);
  // Singular: left untouched.
  TMatrix4 out = MatrixIdentity();
  EXPECT_FALSE(MatrixInverse(MatrixScaling(1, 0, 1), out));
  ExpectMatrixNear(out, MatrixIdentity(), 0);
}

TEST(MathMatrices, MultiplyRotationDropsNsTranslationAndFourthColumn) {
  TMatrix4 m = MatrixTranslation(1, 2, 3);
  TMatrix4 n = MatrixMultiply(MatrixRotationZ(1024), MatrixTranslation(10, 20, 30));
  n.M[3] = 7;  // junk in N's fourth column is ignored
  n.M[11] = 7;
  TMatrix4 r = MatrixMultiplyRotation(m, n);
  // Upper 3x3 = identity x Rz; row 3 = (1, 2, 3) turned by Rz: (-2, 1, 3).
  TMatrix4 expect = MatrixRotationZ(1024);
  expect.M[12] = -2;
  expect.M[13] = 1;
  expect.M[14] = 3;
  ExpectMatrixNear(r, expect, 1e-6f);
  EXPECT_EQ(r.M[3], 0);
  EXPECT_EQ(r.M[11], 0);
  EXPECT_EQ(r.M[15], 1);
}

TEST(MathMatrices, RotationPartUpper3x3AndDeterminant) {
  TMatrix4 a = Rows({1, 2, 3, 9, 0, 1, 4, 9, 5, 6, 0, 9, 7, 8, 9, 9});
  TMatrix4 rp = MatrixRotationPart(a);
  ExpectMatrixNear(rp, Rows({1, 2, 3, 0, 0, 1, 4, 0, 5, 6, 0, 0, 0, 0, 0, 1}), 0);
  TMatrix3 u = MatrixUpper3x3(a);
  const float want[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(u.M[i], want[i]);
  EXPECT_FLOAT_EQ(Determinant3(u), 1);  // 1(0-24) - 2(0-20) + 3(0-5)
  EXPECT_FLOAT_EQ(Determinant3(MatrixUpper3x3(MatrixScaling(2, 3, 4))), 24);
  EXPECT_NEAR(Determinant3(MatrixUpper3x3(MatrixRotationX(1234))), 1, 1e-6f);
  // Mirroring flips the sign (handedness change).
  EXPECT_FLOAT_EQ(Determinant3(MatrixUpper3x3(MatrixScaling(1, 1, -1))), -1);
}

// ---------------------------------------------------------------------------
// Transforms, projection and depth range
// ---------------------------------------------------------------------------

TEST(MathTransforms, PointsNormalsAndRowVectors) {
  const TMatrix4 m = MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(5, 6, 7));
  ExpectVec3Near(TransformPoint({1, 2, 3}, m), 7, 10, 13, 0);
  ExpectVec3Near(TransformNormal({1, 2, 3}, m), 2, 4, 6, 0);
  TVector4 v = Vec4Transform({1, 2, 3, 0}, m);
  EXPECT_EQ(v.X, 2);
  EXPECT_EQ(v.W, 0);
  v = Vec4Transform(Vec3ToVec4({1, 2, 3}), m);
  EXPECT_EQ(v.X, 7);
  EXPECT_EQ(v.Y, 10);
  EXPECT_EQ(v.Z, 13);
  EXPECT_EQ(v.W, 1);
  // TransformPoint does not divide by w.
  TMatrix4 p = MatrixPerspective(1, 1, 1, 10);
  TVector3 q = TransformPoint({2, 2, 5}, p);
  EXPECT_EQ(q.X, 2);
  EXPECT_EQ(q.Y, 2);
}

TEST(MathTransforms, ProjectDivide) {
  TVector4 out{9, 9, 9, 9};
  EXPECT_FALSE(ProjectDivide({1, 2, 3, 0}, out));
  EXPECT_EQ(out.X, 9);
  EXPECT_EQ(out.W, 9);
  ASSERT_TRUE(ProjectDivide({1, 2, 3, 2}, out));
  EXPECT_EQ(out.X, 0.5f);
  EXPECT_EQ(out.Y, 1.0f);
  EXPECT_EQ(out.Z, 1.5f);
  EXPECT_EQ(out.W, 0.5f);
}

TEST(MathTransforms, PerspectiveDepthRunsFromZeroAtNearToOneAtFar) {
  const float near = 0.5f, far = 100.0f;
  const TMatrix4 p = MatrixPerspective(1.0f, 4.0f / 3.0f, near, far);
  const float q = far / (far - near);
  ExpectMatrixNear(p, Rows({1, 0, 0, 0, 0, 4.0f / 3.0f, 0, 0, 0, 0, q, 1, 0, 0, -q * near, 0}), 0);
  struct {
    float z, depth;
  } cases[] = {{near, 0.0f}, {far, 1.0f}, {1.0f, q * (1 - near)}, {50.0f, q * (1 - near / 50.0f)}};
  for (const auto& c : cases) {
    TVector4 clip = Vec4Transform({0, 0, c.z, 1}, p);
    EXPECT_FLOAT_EQ(clip.W, c.z);  // w is the view-space depth
    TVector4 ndc;
    ASSERT_TRUE(ProjectDivide(clip, ndc));
    EXPECT_NEAR(ndc.Z, c.depth, 1e-6f) << c.z;
  }
  // Depth grows with distance; points behind the camera get w < 0.
  TVector4 behind = Vec4Transform({0, 0, -1, 1}, p);
  EXPECT_LT(behind.W, 0);
  // x / w = 1 at the right edge of the horizontal field (XScale = 1: 90 degrees).
  TVector4 edge, clip = Vec4Transform({10, 0, 10, 1}, p);
  ASSERT_TRUE(ProjectDivide(clip, edge));
  EXPECT_FLOAT_EQ(edge.X, 1);
}

TEST(MathTransforms, ViewportMapsClipSpaceToTheLogicalScreen) {
  // Projection x viewport (x scale 320, y scale -240, offsets 320, 240): the
  // centre goes to (320, 240), +x to the right edge and +y (up) to the top.
  const TMatrix4 chain =
      MatrixMultiply(MatrixPerspective(1, 4.0f / 3.0f, 0.01f, 10000), MatrixViewport(320, -240, 320, 240));
  const struct {
    TVector3 p;
    float sx, sy;
  } cases[] = {
      {{0, 0, 10}, 320, 240},
      {{10, 0, 10}, 640, 240},
      {{-10, 0, 10}, 0, 240},
      {{0, 7.5f, 10}, 320, 0},
      {{0, -7.5f, 10}, 320, 480},
      {{5, 0, 20}, 400, 240},
  };
  for (const auto& c : cases) {
    TVector4 s, clip = Vec4Transform(Vec3ToVec4(c.p), chain);
    ASSERT_TRUE(ProjectDivide(clip, s));
    EXPECT_NEAR(s.X, c.sx, 1e-3f) << c.p.X << "," << c.p.Y << "," << c.p.Z;
    EXPECT_NEAR(s.Y, c.sy, 1e-3f) << c.p.X << "," << c.p.Y << "," << c.p.Z;
  }
}

TEST(MathTransforms, ViewFromRigidInverseOfACamera) {
  // A camera at (0, 0, -10) turned a quarter to the right (yaw 1024) looks
  // along +x; a point at (5, 0, -10) is then straight ahead at depth 5.
  TMatrix4 camera = MatrixMultiply(MatrixRotationY(1024), MatrixTranslation(0, 0, -10));
  TMatrix4 view = MatrixInverseRigid(camera);
  ExpectVec3Near(TransformPoint({5, 0, -10}, view), 0, 0, 5, 1e-6f);
  // A point to the camera's left (towards +z from there) is at negative x.
  ExpectVec3Near(TransformPoint({0, 0, -7}, view), -3, 0, 0, 1e-6f);
}

}  // namespace
