// Vectors, 4x4 matrices and the 3D layer's own sine/cosine table.
//
// Conventions (the layout the device takes for its transforms):
// - Everything is float; intermediate results may be wider, results are
//   stored as float.
// - TMatrix4 is row-major: element (row r, column c) is M[4 * r + c].
// - Vectors are row vectors multiplied from the left: v' = v x M. The
//   translation lies in row 3 (M[12], M[13], M[14]). MatrixMultiply(M, N)
//   applies M first, then N.
// - The space is left-handed with y up; a camera with angles 0 looks along
//   +z. Projected depth z / w runs from 0 at the near plane to 1 at the far
//   plane.
// - Angles are 12-bit (4096 steps per turn) and are reduced with "& 4095",
//   so negative angles wrap.
//
// All operations are free functions on plain records; none allocates.
#pragma once

#include <cstdint>

struct TVector2 {
  float X = 0, Y = 0;
};

struct TVector3 {
  float X = 0, Y = 0, Z = 0;
};

struct TVector4 {
  float X = 0, Y = 0, Z = 0, W = 0;
};

struct TMatrix4 {
  float M[16] = {};
  float& operator()(int r, int c) { return M[4 * r + c]; }
  float operator()(int r, int c) const { return M[4 * r + c]; }
};

// The nine floats of rows 0..2, columns 0..2, row by row.
struct TMatrix3 {
  float M[9] = {};
};

// The 3D layer's table: MathSin[i] = sin(i * pi / 2048), MathCos[i] likewise,
// i in 0..4095. Filled before main() runs (and again, harmlessly, by
// InitMathTables).
extern float MathSin[4096];
extern float MathCos[4096];
void InitMathTables();

// --- construction --------------------------------------------------------
TVector2 MakeVector2(float X, float Y);
TVector3 MakeVector3(float X, float Y, float Z);
TVector4 MakeVector4(float X, float Y, float Z, float W);
TVector4 Vec3ToVec4(const TVector3& V);  // (X, Y, Z, 1)
TMatrix3 MatrixUpper3x3(const TMatrix4& M);

// --- scalars ---------------------------------------------------------------
float Lerp(float A, float B, float T);  // T*B + (1 - T)*A
float Sqr(float X);

// --- 2D vectors --------------------------------------------------------------
TVector2 Vec2Add(const TVector2& A, const TVector2& B);
TVector2 Vec2Sub(const TVector2& A, const TVector2& B);
TVector2 Vec2Scale(const TVector2& V, float F);
float Vec2Dot(const TVector2& A, const TVector2& B);
float Vec2Length(const TVector2& V);
// (X cos - Y sin, X sin + Y cos): angle 1024 turns +x towards +y.
TVector2 Vec2Rotate(const TVector2& V, int32_t Angle);
// V / |V|; a zero-length vector gives (0, 0).
TVector2 Vec2Normalize(const TVector2& V);
// V * L / |V|; a zero-length vector gives (0, 0).
TVector2 Vec2SetLength(const TVector2& V, float L);
// A vector of length L in a direction drawn from the library generator
// (visual jitter only; never for gameplay).
TVector2 Vec2RandomOfLength(float L);
TVector2 Vec2Lerp(const TVector2& A, const TVector2& B, float T);

// --- 3D vectors --------------------------------------------------------------
TVector3 Vec3Add(const TVector3& A, const TVector3& B);
TVector3 Vec3Sub(const TVector3& A, const TVector3& B);
TVector3 Vec3Scale(const TVector3& V, float F);
float Vec3Dot(const TVector3& A, const TVector3& B);
float Vec3Length(const TVector3& V);
float Vec3Distance(const TVector3& A, const TVector3& B);  // |A - B|
TVector3 Vec3Cross(const TVector3& A, const TVector3& B);
TVector3 Vec3Normalize(const TVector3& V);            // zero gives (0, 0, 0)
TVector3 Vec3SetLength(const TVector3& V, float L);   // zero gives (0, 0, 0)
// (X cos + Y sin, -X sin + Y cos, Z): the opposite sense to Vec2Rotate.
TVector3 Vec3RotateZ(const TVector3& V, int32_t Angle);
TVector3 Vec3Lerp(const TVector3& A, const TVector3& B, float T);

// --- transforms ----------------------------------------------------------------
TVector4 Vec4Transform(const TVector4& V, const TMatrix4& M);  // V x M
// (P, 1) x M keeping x, y, z; no division by w.
TVector3 TransformPoint(const TVector3& P, const TMatrix4& M);
// (P, 0) x M: a direction or normal through the upper 3x3 only (no
// translation, no re-normalisation).
TVector3 TransformNormal(const TVector3& N, const TMatrix4& M);
// When V.W != 0, (X/W, Y/W, Z/W, 1/W) is written to Out and true returned;
// when W = 0, Out is left as it was and false returned.
bool ProjectDivide(const TVector4& V, TVector4& Out);

// --- matrices ----------------------------------------------------------------------
TMatrix4 MatrixIdentity();
TMatrix4 MatrixTranslation(float X, float Y, float Z);
// Rows (1,0,0,0), (0,c,s,0), (0,-s,c,0), (0,0,0,1).
TMatrix4 MatrixRotationX(int32_t Angle);
// Rows (c,0,-s,0), (0,1,0,0), (s,0,c,0), (0,0,0,1).
TMatrix4 MatrixRotationY(int32_t Angle);
// Rows (c,s,0,0), (-s,c,0,0), (0,0,1,0), (0,0,0,1).
TMatrix4 MatrixRotationZ(int32_t Angle);
TMatrix4 MatrixScaling(float X, float Y, float Z);  // diag(X, Y, Z, 1)
TMatrix4 MatrixMultiply(const TMatrix4& M, const TMatrix4& N);  // M x N
// M x N with N's translation row and fourth column ignored: upper 3x3 =
// M3 x N3, row 3 = M's translation x N3, fourth column (0, 0, 0, 1).
TMatrix4 MatrixMultiplyRotation(const TMatrix4& M, const TMatrix4& N);
// Inverse of a rotation-plus-translation matrix: the transposed 3x3 and
// translation -(t.R0, t.R1, t.R2). Not valid for scale or shear.
TMatrix4 MatrixInverseRigid(const TMatrix4& M);
// M's 3x3 with translation (0,0,0) and fourth column (0,0,0,1).
TMatrix4 MatrixRotationPart(const TMatrix4& M);
TMatrix4 MatrixTranspose(const TMatrix4& M);
// General inverse by cofactors. Returns false (Out untouched) for a
// singular matrix.
bool MatrixInverse(const TMatrix4& M, TMatrix4& Out);
float Determinant3(const TMatrix3& M);

// Left-handed perspective projection from its scales: zero matrix with
// (0,0) = XScale, (1,1) = YScale, (2,2) = Q, (2,3) = 1, (3,2) = -Q * Near,
// Q = Far / (Far - Near). A camera-space point at z = Near projects to
// depth z/w = 0, at z = Far to 1.
TMatrix4 MatrixPerspective(float XScale, float YScale, float Near, float Far);
// Viewport mapping of clip x, y: identity with x scale ScaleX, y scale
// ScaleY, x offset OffsetX, y offset OffsetY (applied before the division
// by w, so the offsets live in row 3 and are multiplied by w).
TMatrix4 MatrixViewport(float ScaleX, float ScaleY, float OffsetX, float OffsetY);
