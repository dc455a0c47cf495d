/*
 * Implements the float vector and row-major 4x4 matrix routines, with rotations read from a
 * 4096-entry sine/cosine table indexed by a 12-bit angle. A namespace-scope object fills the
 * tables during static initialization, and every rotation helper looks them up through Angle12.
 * Vectors are row vectors on the left, so transforms combine V with matrix columns and take
 * translation from row 3. ProjectDivide and MatrixInverse report failure through a bool and write
 * their out parameter only on success.
 */
#include "engine/base/VectorMath.h"

#include <cmath>

#include "engine/base/Define.h"
#include "engine/base/Numeric.h"

// Entry i holds sin(i * pi / 2048), so 1024 entries make a quarter turn and 4096 a full turn.
float MathSin[4096];
float MathCos[4096];

void InitMathTables() {
  constexpr long double kPi = 3.141592653589793238462643383279502884L;
  for (int i = 0; i < 4096; ++i) {
    // The index goes through float first, the angle is worked out wider.
    long double a = static_cast<long double>(static_cast<float>(i)) * kPi / 2048.0L;
    // The result is rounded to float only here, once per entry, after the long double sine.
    MathSin[i] = static_cast<float>(std::sin(a));
    MathCos[i] = static_cast<float>(std::cos(a));
  }
}

namespace {
// Its constructor runs during static initialization of this file; code in other files' static
// initializers may see zeros unless it calls InitMathTables itself.
struct MathTableFiller {
  MathTableFiller() { InitMathTables(); }
} g_mathTableFiller;

// Both lookups index the tables with Angle12(a), so any int32 angle becomes a table position.
inline float Sin12(int32_t a) { return MathSin[Angle12(a)]; }
inline float Cos12(int32_t a) { return MathCos[Angle12(a)]; }
}  // namespace

// --- construction ------------------------------------------------------------

TVector2 MakeVector2(float X, float Y) { return TVector2{X, Y}; }
TVector3 MakeVector3(float X, float Y, float Z) { return TVector3{X, Y, Z}; }
TVector4 MakeVector4(float X, float Y, float Z, float W) { return TVector4{X, Y, Z, W}; }
// W = 1 makes a later Vec4Transform add the matrix's translation row.
TVector4 Vec3ToVec4(const TVector3& V) { return TVector4{V.X, V.Y, V.Z, 1.0f}; }

// Copies from stride-4 storage into stride-3 storage, dropping the translation row and the fourth
// column.
TMatrix3 MatrixUpper3x3(const TMatrix4& M) {
  TMatrix3 r;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) r.M[3 * row + c] = M.M[4 * row + c];
  return r;
}

// --- scalars ---------------------------------------------------------------------

float Lerp(float A, float B, float T) { return T * B + (1.0f - T) * A; }
float Sqr(float X) { return X * X; }

// --- 2D ------------------------------------------------------------------------------

TVector2 Vec2Add(const TVector2& A, const TVector2& B) { return {A.X + B.X, A.Y + B.Y}; }
TVector2 Vec2Sub(const TVector2& A, const TVector2& B) { return {A.X - B.X, A.Y - B.Y}; }
TVector2 Vec2Scale(const TVector2& V, float F) { return {V.X * F, V.Y * F}; }
float Vec2Dot(const TVector2& A, const TVector2& B) { return A.X * B.X + A.Y * B.Y; }
float Vec2Length(const TVector2& V) { return std::sqrt(V.X * V.X + V.Y * V.Y); }

// Example: angle 1024 gives c close to 0 and s = 1, so (1, 0) becomes about (0, 1).
TVector2 Vec2Rotate(const TVector2& V, int32_t Angle) {
  float c = Cos12(Angle), s = Sin12(Angle);
  return {V.X * c - V.Y * s, V.X * s + V.Y * c};
}

TVector2 Vec2Normalize(const TVector2& V) {
  float l = Vec2Length(V);
  // Only an exact zero length is caught; a tiny nonzero length still divides.
  if (l == 0.0f) return {0, 0};
  return {V.X / l, V.Y / l};
}

// Multiplies before dividing: (3, 4) with L = 10 has l = 5 and gives (30 / 5, 40 / 5) = (6, 8).
TVector2 Vec2SetLength(const TVector2& V, float L) {
  float l = Vec2Length(V);
  if (l == 0.0f) return {0, 0};
  return {V.X * L / l, V.Y * L / l};
}

TVector2 Vec2RandomOfLength(float L) {
  float x = static_cast<float>(Random() - 0.5);
  float y = static_cast<float>(Random() - 0.5);
  // If both components come out exactly zero, Vec2SetLength returns (0, 0) instead of a vector of
  // length L.
  return Vec2SetLength(TVector2{x, y}, L);
}

TVector2 Vec2Lerp(const TVector2& A, const TVector2& B, float T) {
  return {Lerp(A.X, B.X, T), Lerp(A.Y, B.Y, T)};
}

// --- 3D ------------------------------------------------------------------------------

TVector3 Vec3Add(const TVector3& A, const TVector3& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TVector3 Vec3Sub(const TVector3& A, const TVector3& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
TVector3 Vec3Scale(const TVector3& V, float F) { return {V.X * F, V.Y * F, V.Z * F}; }
float Vec3Dot(const TVector3& A, const TVector3& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
float Vec3Length(const TVector3& V) { return std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z); }
float Vec3Distance(const TVector3& A, const TVector3& B) { return Vec3Length(Vec3Sub(A, B)); }

// Example: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1).
TVector3 Vec3Cross(const TVector3& A, const TVector3& B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

TVector3 Vec3Normalize(const TVector3& V) {
  float l = Vec3Length(V);
  if (l == 0.0f) return {0, 0, 0};
  return {V.X / l, V.Y / l, V.Z / l};
}

TVector3 Vec3SetLength(const TVector3& V, float L) {
  float l = Vec3Length(V);
  if (l == 0.0f) return {0, 0, 0};
  return {V.X * L / l, V.Y * L / l, V.Z * L / l};
}

// Example: angle 1024 takes (1, 0, 0) to about (0, -1, 0), the reverse of multiplying by
// MatrixRotationZ at the same angle.
TVector3 Vec3RotateZ(const TVector3& V, int32_t Angle) {
  float c = Cos12(Angle), s = Sin12(Angle);
  return {V.X * c + V.Y * s, -V.X * s + V.Y * c, V.Z};
}

TVector3 Vec3Lerp(const TVector3& A, const TVector3& B, float T) {
  return {Lerp(A.X, B.X, T), Lerp(A.Y, B.Y, T), Lerp(A.Z, B.Z, T)};
}

// --- transforms ----------------------------------------------------------------------

TVector4 Vec4Transform(const TVector4& V, const TMatrix4& M) {
  // Each output component is V dotted with one column of M.
  const float* m = M.M;
  return {V.X * m[0] + V.Y * m[4] + V.Z * m[8] + V.W * m[12],
          V.X * m[1] + V.Y * m[5] + V.Z * m[9] + V.W * m[13],
          V.X * m[2] + V.Y * m[6] + V.Z * m[10] + V.W * m[14],
          V.X * m[3] + V.Y * m[7] + V.Z * m[11] + V.W * m[15]};
}

TVector3 TransformPoint(const TVector3& P, const TMatrix4& M) {
  const float* m = M.M;
  // The implicit W = 1 adds row 3, and column 3 is never read, so no w is produced; with
  // MatrixTranslation(5, 0, 0), (1, 2, 3) becomes (6, 2, 3).
  return {P.X * m[0] + P.Y * m[4] + P.Z * m[8] + m[12],
          P.X * m[1] + P.Y * m[5] + P.Z * m[9] + m[13],
          P.X * m[2] + P.Y * m[6] + P.Z * m[10] + m[14]};
}

TVector3 TransformNormal(const TVector3& N, const TMatrix4& M) {
  // Row 3 is skipped, so a translation leaves the vector unchanged; scale in the 3x3 still changes
  // its length.
  const float* m = M.M;
  return {N.X * m[0] + N.Y * m[4] + N.Z * m[8],
          N.X * m[1] + N.Y * m[5] + N.Z * m[9],
          N.X * m[2] + N.Y * m[6] + N.Z * m[10]};
}

// Example: (2, 4, 1, 2) becomes (1, 2, 0.5, 0.5); a negative or tiny W still divides.
bool ProjectDivide(const TVector4& V, TVector4& Out) {
  if (V.W == 0.0f) return false;
  Out = TVector4{V.X / V.W, V.Y / V.W, V.Z / V.W, 1.0f / V.W};
  return true;
}

// --- matrices ---------------------------------------------------------------------------

TMatrix4 MatrixIdentity() {
  // TMatrix4 starts all zero, so only the diagonal needs setting.
  TMatrix4 r;
  r.M[0] = r.M[5] = r.M[10] = r.M[15] = 1.0f;
  return r;
}

TMatrix4 MatrixTranslation(float X, float Y, float Z) {
  TMatrix4 r = MatrixIdentity();
  r.M[12] = X;
  r.M[13] = Y;
  r.M[14] = Z;
  return r;
}

// Example: angle 1024 sends (0, 1, 0) to (0, c, s), about (0, 0, 1), turning +y towards +z.
TMatrix4 MatrixRotationX(int32_t Angle) {
  float c = Cos12(Angle), s = Sin12(Angle);
  TMatrix4 r = MatrixIdentity();
  r.M[5] = c;
  r.M[6] = s;
  r.M[9] = -s;
  r.M[10] = c;
  return r;
}

// Example: angle 1024 sends (1, 0, 0) to (c, 0, -s), about (0, 0, -1).
TMatrix4 MatrixRotationY(int32_t Angle) {
  float c = Cos12(Angle), s = Sin12(Angle);
  TMatrix4 r = MatrixIdentity();
  r.M[0] = c;
  r.M[2] = -s;
  r.M[8] = s;
  r.M[10] = c;
  return r;
}

// Example: angle 1024 sends (1, 0, 0) to (c, s, 0), about (0, 1, 0), the same sense as Vec2Rotate.
TMatrix4 MatrixRotationZ(int32_t Angle) {
  float c = Cos12(Angle), s = Sin12(Angle);
  TMatrix4 r = MatrixIdentity();
  r.M[0] = c;
  r.M[1] = s;
  r.M[4] = -s;
  r.M[5] = c;
  return r;
}

TMatrix4 MatrixScaling(float X, float Y, float Z) {
  // Built from a zero matrix, so the translation row stays zero.
  TMatrix4 r;
  r.M[0] = X;
  r.M[5] = Y;
  r.M[10] = Z;
  r.M[15] = 1.0f;
  return r;
}

// Entry (i, j) is row i of M dotted with column j of N, so v x result applies M first. Example:
// Scaling(2, 2, 2) then Translation(1, 0, 0) maps (1, 0, 0) to (3, 0, 0).
TMatrix4 MatrixMultiply(const TMatrix4& M, const TMatrix4& N) {
  TMatrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.M[4 * i + j] = M.M[4 * i + 0] * N.M[0 + j] + M.M[4 * i + 1] * N.M[4 + j] +
                       M.M[4 * i + 2] * N.M[8 + j] + M.M[4 * i + 3] * N.M[12 + j];
  return r;
}

// The sum stops at k = 2, so neither N's row 3 nor M's fourth column enters; row 3 of the result
// is M's translation carried through N's 3x3.
TMatrix4 MatrixMultiplyRotation(const TMatrix4& M, const TMatrix4& N) {
  TMatrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      r.M[4 * i + j] =
          M.M[4 * i + 0] * N.M[0 + j] + M.M[4 * i + 1] * N.M[4 + j] + M.M[4 * i + 2] * N.M[8 + j];
  r.M[3] = r.M[7] = r.M[11] = 0.0f;
  r.M[15] = 1.0f;
  return r;
}

// Example: identity rotation with translation (1, 2, 3) gives translation (-1, -2, -3); each
// component j is minus t dotted with row j of M.
TMatrix4 MatrixInverseRigid(const TMatrix4& M) {
  TMatrix4 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.M[4 * i + j] = M.M[4 * j + i];
  float tx = M.M[12], ty = M.M[13], tz = M.M[14];
  for (int j = 0; j < 3; ++j)
    r.M[12 + j] = -(tx * M.M[4 * j + 0] + ty * M.M[4 * j + 1] + tz * M.M[4 * j + 2]);
  r.M[3] = r.M[7] = r.M[11] = 0.0f;
  r.M[15] = 1.0f;
  return r;
}

TMatrix4 MatrixRotationPart(const TMatrix4& M) {
  // Starts from zero, so the translation row and fourth column are cleared while any scale in the
  // 3x3 is kept.
  TMatrix4 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.M[4 * i + j] = M.M[4 * i + j];
  r.M[15] = 1.0f;
  return r;
}

TMatrix4 MatrixTranspose(const TMatrix4& M) {
  TMatrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.M[4 * i + j] = M.M[4 * j + i];
  return r;
}

bool MatrixInverse(const TMatrix4& Mat, TMatrix4& Out) {
  // Cofactor expansion in double, stored back as float.
  double m[16], inv[16];
  for (int i = 0; i < 16; ++i) m[i] = Mat.M[i];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along row 0, reusing the cofactors already stored in inv[0], inv[4], inv[8] and
  // inv[12].
  double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Non-finite determinants from infinite or NaN input, or from overflow, are refused too; Out is
  // written only after this point.
  if (det == 0.0 || !std::isfinite(det)) return false;
  double invDet = 1.0 / det;
  for (int i = 0; i < 16; ++i) Out.M[i] = static_cast<float>(inv[i] * invDet);
  return true;
}

// Expands along row 0; the identity gives 1 * (1 - 0) - 0 + 0 = 1.
float Determinant3(const TMatrix3& M) {
  const float* m = M.M;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Example: Near = 1 and Far = 101 give q = 1.01, and z' = q * (z - Near) with w = z, so z = 1
// gives depth 0 and z = 101 gives 101 / 101 = 1. Far equal to Near divides by zero.
TMatrix4 MatrixPerspective(float XScale, float YScale, float Near, float Far) {
  float q = Far / (Far - Near);
  TMatrix4 r;
  r.M[0] = XScale;
  r.M[5] = YScale;
  r.M[10] = q;
  r.M[11] = 1.0f;
  r.M[14] = -q * Near;
  return r;
}

// After ProjectDivide, x becomes (x / w) * ScaleX + OffsetX; ScaleX = OffsetX = 320 maps -1..1 to
// 0..640.
TMatrix4 MatrixViewport(float ScaleX, float ScaleY, float OffsetX, float OffsetY) {
  TMatrix4 r = MatrixIdentity();
  r.M[0] = ScaleX;
  r.M[5] = ScaleY;
  r.M[12] = OffsetX;
  r.M[13] = OffsetY;
  return r;
}
