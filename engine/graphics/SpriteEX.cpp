/*
 * Keeps each 2D sprite as six screen-space vertices, two triangles over its four corners, and
 * applies every move, scale and turn straight to those vertices about the sprite's origin X, Y,
 * while Angle, ScaleX and ScaleY keep the running totals. Turns read sine and cosine tables of
 * 4096 steps per full turn, filled during this file's static initialisation. Moves, scales and
 * turns clear BoundsValid so that GetBounds recomputes its cached box. A collision test first
 * compares the boxes, then places each hit area by scale, angle and the position of vertex 0, and
 * looks for crossing edges or a corner inside the other area. Texture patterns supply the first UV
 * set.
 */
#include "engine/graphics/SpriteEX.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/base/Numeric.h"
#include "engine/graphics/BXTexture.h"

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

float SpriteSin[4096];
float SpriteCos[4096];

// A full turn is 4096 steps, so index 1024 is a quarter turn; the tables hold the sine and cosine
// of the angle after it is rounded to float.
void InitSpriteSinCos() {
  constexpr long double kTwoPi = 6.283185307179586476925286766559L;
  for (int i = 0; i < 4096; ++i) {
    // The angle is rounded to float first, then sine and cosine are taken.
    float t = static_cast<float>(static_cast<long double>(i) * kTwoPi / 4096.0L);
    SpriteSin[i] = static_cast<float>(std::sin(static_cast<long double>(t)));
    SpriteCos[i] = static_cast<float>(std::cos(static_cast<long double>(t)));
  }
}

namespace {
// Because the tables are filled from a static object's constructor, they are ready once this
// file's static initialisation has run.
struct SpriteTableFiller {
  SpriteTableFiller() { InitSpriteSinCos(); }
} gSpriteTableFiller;

// Vertex indices of each corner, in the order top-left, top-right, bottom-left, bottom-right. The
// two triangles are 0-1-2 and 3-4-5, so top-right and bottom-left each have two vertices, while
// top-left and bottom-right have one, listed twice so that every corner has two entries.
constexpr int kCornerVertices[4][2] = {{0, 0}, {1, 3}, {2, 4}, {5, 5}};

// Index 0 is the top byte and index 3 the lowest: WithByte(0x11223344, 1, 0xAA) gives 0x11AA3344.
inline uint32_t WithByte(uint32_t C, int32_t Index, uint8_t V) {
  int shift = (3 - Index) * 8;
  return (C & ~(0xFFu << shift)) | (uint32_t(V) << shift);
}
}  // namespace

// ---------------------------------------------------------------------------
// Free helpers
// ---------------------------------------------------------------------------

TSpriteVertex MakeSpriteVertex(uint32_t Diffuse, uint32_t Specular, float X, float Y, float Z, float Rhw, float Tu,
                               float Tv, float Tu2, float Tv2) {
  TSpriteVertex v;
  v.x = X;
  v.y = Y;
  v.z = Z;
  v.rhw = Rhw;
  v.diffuse = Diffuse;
  v.specular = Specular;
  v.tu = Tu;
  v.tv = Tv;
  v.tu2 = Tu2;
  v.tv2 = Tv2;
  return v;
}

// An angle of 0 returns the point exactly, without the rounding of a multiply by cos 0; otherwise
// the offset from (CX, CY) is turned in double. With angle 1024 and centre (0, 0), the point (1,
// 0) comes out at about (0, 1).
void RotatePointAbout(int32_t Angle, float CX, float CY, float X, float Y, float& OutX, float& OutY) {
  int32_t a = Angle12(Angle);
  if (a == 0) {
    OutX = X;
    OutY = Y;
    return;
  }
  double c = SpriteCos[a], s = SpriteSin[a];
  double dx = double(X) - CX, dy = double(Y) - CY;
  OutX = static_cast<float>(CX + (dx * c - dy * s));
  OutY = static_cast<float>(CY + (dx * s + dy * c));
}

// Scales the offset from the centre: centre (10, 10), point (12, 10) and a KX of 2 give (14, 10).
void MapAboutCentre(float CX, float CY, float X, float Y, float KX, float KY, float& OutX, float& OutY) {
  OutX = static_cast<float>((double(X) - CX) * KX + CX);
  OutY = static_cast<float>((double(Y) - CY) * KY + CY);
}

// Strict crossing: each segment's ends must lie on opposite sides of the other segment's line, so
// touching at an end or running collinear counts as no intersection.
bool SegmentsIntersect(const TVector2& P1, const TVector2& P2, const TVector2& P3, const TVector2& P4) {
  auto side = [](const TVector2& P, const TVector2& A, const TVector2& B) {
    return (double(P.Y) - A.Y) * (double(B.X) - A.X) - (double(B.Y) - A.Y) * (double(P.X) - A.X);
  };
  double d1 = side(P1, P3, P4);
  double d2 = side(P2, P3, P4);
  if (d1 * d2 >= 0) return false;
  double e1 = side(P3, P1, P2);
  double e2 = side(P4, P1, P2);
  return e1 * e2 < 0;
}

// The point is inside when it lies on the non-negative side of all four edges, which holds for a
// convex quad in one winding. Points on an edge count as inside, and a quad in the opposite
// winding reports no interior point as inside.
bool PointInQuad(const TVector2 (&Q)[4], const TVector2& P) {
  for (int i = 0; i < 4; ++i) {
    const TVector2& a = Q[i];
    const TVector2& b = Q[(i + 1) & 3];
    double dx = double(P.X) - a.X, dy = double(P.Y) - a.Y;
    double ex = double(b.X) - a.X, ey = double(b.Y) - a.Y;
    if (dx * ey - dy * ex < 0) return false;
  }
  return true;
}

bool RectsOverlap(const TSpriteRect& A, const TSpriteRect& B) {
  // Strict comparisons: boxes that only share an edge do not overlap.
  return A.Right > B.Left && A.Left < B.Right && A.Top < B.Bottom && A.Bottom > B.Top;
}

// Higher Priority sorts first: 5 against 3 returns -1.
int ComparePriority(const TSpriteEX* A, const TSpriteEX* B) {
  if (A->Priority == B->Priority) return 0;
  return A->Priority > B->Priority ? -1 : 1;
}

// Orders by pointer address through std::less, which gives a total order, so sprites with the same
// first texture end up next to each other.
int CompareTexture(const TSpriteEX* A, const TSpriteEX* B) {
  const TBXTexture* ta = A->FirstTexture();
  const TBXTexture* tb = B->FirstTexture();
  if (ta == tb) return 0;
  return std::less<const TBXTexture*>()(ta, tb) ? -1 : 1;
}

int CompareBlendMode(const TSpriteEX* A, const TSpriteEX* B) {
  if (A->BlendMode == B->BlendMode) return 0;
  return A->BlendMode < B->BlendMode ? -1 : 1;
}

// ---------------------------------------------------------------------------
// TSpriteEX
// ---------------------------------------------------------------------------

TSpriteEX::TSpriteEX(const TSpriteCreateInfo& Info) {
  Device = Info.Device;
  Color = Info.Color;
  Priority = Info.Priority;
  BlendMode = Info.BlendMode;
  ScaleX = ScaleY = 1.0f;
  X = Y = 0;
  Angle = 0;
  AnimInterval = 1;
  // The w x h rectangle is built at the origin, then MoveByInt shifts both the vertices and X, Y
  // to Info.X, Info.Y. X and Y must be zero first, since MoveBy adds to them.
  const float w = Info.Width, h = Info.Height;
  const float pos[kSpriteVertexCount][2] = {{0, 0}, {w, 0}, {0, h}, {w, 0}, {0, h}, {w, h}};
  for (int i = 0; i < kSpriteVertexCount; ++i)
    Vertices[i] = MakeSpriteVertex(Color, 0, pos[i][0], pos[i][1], 1.0f, 1.0f, 0, 0, 0, 0);
  MoveByInt(Info.X, Info.Y);
  Filter = 1;
  ScreenTransform = 1;
  EffectMode = 0;
  EffectZoom = 0.0f;
  Squeeze = 0;
  SqueezeDivisor = 1.0f;
  BumpTexture = nullptr;
  EffectAmount = 0.0f;
  Layer = 100;
  LayerFade = 0;
}

void TSpriteEX::SetColor(uint32_t C) {
  // Writes every vertex, so corner colours set by SetCornerColor or ShadeByAngle are lost.
  Color = C;
  for (auto& v : Vertices) v.diffuse = C;
}

TBXTexture* TSpriteEX::GetTexture() const {
  // Null when no pattern was added or the index is past the end of the list.
  if (PatternIndex >= Patterns.size()) return nullptr;
  return Patterns[PatternIndex].Texture;
}

void TSpriteEX::SetScale(float FX, float FY) {
  // Undoes the current scale with its reciprocal before applying the new one: with ScaleX at 2,
  // SetScale(3) runs Scale(0.5) and then Scale(3).
  Scale(1.0f / ScaleX, 1.0f / ScaleY);
  Scale(FX, FY);
}

void TSpriteEX::Scale(float FX, float FY) {
  const double fx = FX, fy = FY;
  for (auto& v : Vertices) {
    // Each vertex moves to X + f(v - X), which scales about the origin: X 10, v 14 and f 2 give
    // 18.
    v.x = static_cast<float>(fx * v.x - (fx - 1.0) * X);
    v.y = static_cast<float>(fy * v.y - (fy - 1.0) * Y);
  }
  BoundsValid = 0;
  ScaleX *= FX;
  ScaleY *= FY;
}

void TSpriteEX::MoveTo(float NX, float NY) { MoveBy(NX - X, NY - Y); }

void TSpriteEX::MoveByInt(int16_t DX, int16_t DY) { MoveBy(DX, DY); }

// The origin and the vertices move together, so the shape and any rotation stay as they were.
void TSpriteEX::MoveBy(float DX, float DY) {
  X += DX;
  Y += DY;
  for (auto& v : Vertices) {
    v.x += DX;
    v.y += DY;
  }
  BoundsValid = 0;
}

void TSpriteEX::MoveLocalInt(int16_t DX, int16_t DY) { MoveLocal(DX, DY); }

// The step is turned by the sprite's angle, so it runs along the sprite's own axes: at angle 1024,
// a step of (1, 0) moves by about (0, 1).
void TSpriteEX::MoveLocal(float DX, float DY) {
  float dx, dy;
  RotatePointAbout(Angle, 0, 0, DX, DY, dx, dy);
  MoveBy(dx, dy);
}

// Turns by the difference from the current angle, so the vertices are rotated only once.
void TSpriteEX::SetAngle(int32_t A) { Rotate(Angle12(WrapSub(A, int32_t(Angle)))); }

void TSpriteEX::Rotate(int32_t DA) {
  // The vertices turn about X, Y by the step, starting from their current shape rather than an
  // unrotated one, so repeated calls add float rounding to the corners; Angle keeps the total
  // within 0..4095.
  const int32_t d = Angle12(DA);
  Angle = static_cast<uint16_t>((Angle + d) & 0xFFF);
  const double c = SpriteCos[d], s = SpriteSin[d];
  const double px = X, py = Y;
  for (auto& v : Vertices) {
    double dx = v.x - px, dy = v.y - py;
    v.x = static_cast<float>(px + (dx * c - dy * s));
    v.y = static_cast<float>(py + (dx * s + dy * c));
  }
  BoundsValid = 0;
}

void TSpriteEX::SetColorComponent(uint8_t Value, int32_t Index) {
  if (Index < 0 || Index > 3) return;
  SetColor(WithByte(Color, Index, Value));
}

bool TSpriteEX::HitTest(TSpriteEX* Other) {
  // Both sprites must be Collidable; a null Other gives false.
  if (Other == nullptr || !Collidable || !Other->Collidable) return false;
  return HitSprite(Other);
}

uint8_t TSpriteEX::GetColorComponent(int32_t Index) const {
  if (Index < 0 || Index > 3) return 0;
  return static_cast<uint8_t>(Color >> ((3 - Index) * 8));
}

void TSpriteEX::AddColorComponent(int32_t Delta, int32_t Index) {
  if (Index < 0 || Index > 3) return;
  // Worked in 64 bits so that a large Delta cannot overflow, then clamped: a component of 250 with
  // a Delta of 10 gives 255.
  int64_t v = int64_t(GetColorComponent(Index)) + Delta;
  SetColorComponent(static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)), Index);
}

void TSpriteEX::SetCornerColor(int32_t Corner, uint32_t C) {
  if (Corner < 0 || Corner > 3) return;
  Vertices[kCornerVertices[Corner][0]].diffuse = C;
  // A corner shared by both triangles has two vertices, and both are written so the corner stays
  // one colour.
  Vertices[kCornerVertices[Corner][1]].diffuse = C;
}

void TSpriteEX::SetCornerPos(int32_t Corner, float PX, float PY) {
  if (Corner < 0 || Corner > 3) return;
  for (int k = 0; k < 2; ++k) {
    // Only the vertices move: X, Y, Angle and the scale keep their values.
    TSpriteVertex& v = Vertices[kCornerVertices[Corner][k]];
    v.x = PX;
    v.y = PY;
  }
}

void TSpriteEX::SetSecondUV(float U0, float V0, float U1, float V1) {
  // Same vertex order as the rectangle built in the constructor, so (U0, V0) lands on the top-left
  // corner.
  const float uv[kSpriteVertexCount][2] = {{U0, V0}, {U1, V0}, {U0, V1}, {U1, V0}, {U0, V1}, {U1, V1}};
  for (int i = 0; i < kSpriteVertexCount; ++i) {
    Vertices[i].tu2 = uv[i][0];
    Vertices[i].tv2 = uv[i][1];
  }
}

void TSpriteEX::ShadeByAngle(int32_t LightAngle, uint32_t Shade, float Strength) {
  const int32_t d = Angle12(WrapSub(int32_t(Angle), LightAngle));
  // Each corner is rebuilt from Color, so earlier shading does not accumulate.
  for (auto& v : Vertices) v.diffuse = Color;
  static constexpr int32_t kOffsets[4] = {0, 1024, -1024, 2048};  // TL, TR, BL, BR
  for (int corner = 0; corner < 4; ++corner) {
    // h runs from 0 to 1 with the corner's direction: it is 1 where the cosine is 1 and 0 where
    // the cosine is -1. With d at 0, the top-left corner gets an h of 1, and the bottom-right
    // corner, half a turn further on, gets 0; f is h squared times Strength.
    double h = (double(SpriteCos[Angle12(d + kOffsets[corner])]) + 1.0) / 2.0;
    double f = h * h * Strength;
    uint32_t out = Color & 0xFF000000u;
    // Only the three low bytes are darkened; the top byte is copied. With an f of 0.5 and a Shade
    // channel of 200, 100 is taken off, so 255 becomes 155; a negative Strength brightens instead,
    // up to 255.
    for (int ch = 1; ch <= 3; ++ch) {
      int shift = (3 - ch) * 8;
      int32_t c = int32_t((Color >> shift) & 0xFF);
      int32_t s = int32_t((Shade >> shift) & 0xFF);
      int32_t t = Trunc(double(s) * f);
      if (t == kIntIndefinite) t = 0;  // NaN strength: leave the channel
      int32_t r = c - t;
      if (r < 0) r = 0;
      if (r > 255) r = 255;
      out |= uint32_t(r) << shift;
    }
    SetCornerColor(corner, out);
  }
}

void TSpriteEX::AddPattern(TBXTexture* Texture, uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2) {
  TTexAnim p;
  // Converts the pixel rectangle to UVs by the texture size: X1 64 and X2 128 on a 256-wide
  // texture give U from 0.25 to 0.5. Without a texture, the full 0..1 range is used.
  if (Texture != nullptr) {
    const float w = static_cast<float>(Texture->Width);
    const float h = static_cast<float>(Texture->Height);
    p.Texture = Texture;
    p.U0 = X1 / w;
    p.V0 = Y1 / h;
    p.U1 = X2 / w;
    p.V1 = Y2 / h;
  } else {
    p.U0 = 0;
    p.V0 = 0;
    p.U1 = 1;
    p.V1 = 1;
  }
  Patterns.push_back(p);
  // Re-applies the current pattern, not necessarily the new one; on the first AddPattern with a
  // PatternIndex of 0, that is the one just added.
  ApplyPattern();
}

void TSpriteEX::ApplyPattern() {
  // Does nothing when PatternIndex is past the end of the list.
  if (PatternIndex >= Patterns.size()) return;
  const TTexAnim& p = Patterns[PatternIndex];
  const float uv[kSpriteVertexCount][2] = {{p.U0, p.V0}, {p.U1, p.V0}, {p.U0, p.V1},
                                           {p.U1, p.V0}, {p.U0, p.V1}, {p.U1, p.V1}};
  for (int i = 0; i < kSpriteVertexCount; ++i) {
    Vertices[i].tu = uv[i][0];
    Vertices[i].tv = uv[i][1];
  }
}

void TSpriteEX::NextPattern() {
  if (!Animate) return;
  // Wraps to 0 after the last pattern. Only the index changes; the vertices' UVs stay as they are
  // until ApplyPattern runs.
  if (size_t(PatternIndex) + 1 >= Patterns.size())
    PatternIndex = 0;
  else
    ++PatternIndex;
}

void TSpriteEX::AddHitArea(TIntPoint P1, TIntPoint P2, TIntPoint P3, TIntPoint P4, uint8_t Flag) {
  // The corners are stored unscaled and unrotated, relative to vertex 0; GetHitAreas places them.
  THitArea a;
  a.P1 = {float(P1.X), float(P1.Y)};
  a.P2 = {float(P2.X), float(P2.Y)};
  a.P3 = {float(P3.X), float(P3.Y)};
  a.P4 = {float(P4.X), float(P4.Y)};
  a.Flag = Flag;
  HitAreas.push_back(a);
}

THitAreaAry TSpriteEX::GetHitAreas() const {
  THitAreaAry out = HitAreas;
  // Vertex 0 is the sprite's top-left corner after its moves, scales and turns, so the areas
  // follow it: an area point (10, 0) with ScaleX 2, angle 0 and vertex 0 at (100, 50) lands at
  // (120, 50).
  const double ox = Vertices[0].x, oy = Vertices[0].y;
  const bool turn = Angle != 0;
  const double c = SpriteCos[Angle & 0xFFF], s = SpriteSin[Angle & 0xFFF];
  auto place = [&](TVector2& p) {
    // Rounded to float after scaling, again after turning, and once more at the end.
    double x = static_cast<float>(double(p.X) * ScaleX);
    double y = static_cast<float>(double(p.Y) * ScaleY);
    if (turn) {
      double rx = x * c - y * s;
      double ry = x * s + y * c;
      x = static_cast<float>(rx);
      y = static_cast<float>(ry);
    }
    p.X = static_cast<float>(x + ox);
    p.Y = static_cast<float>(y + oy);
  };
  for (auto& a : out) {
    place(a.P1);
    place(a.P2);
    place(a.P3);
    place(a.P4);
  }
  return out;
}

TSpriteRect TSpriteEX::GetBounds() {
  if (BoundsValid) return Bounds;
  // Sentinels so that the first vertex sets all four sides; each edge goes through Trunc.
  int32_t l = 1000000, t = 1000000, r = -1000000, b = -1000000;
  for (const auto& v : Vertices) {
    if (l > v.x) l = Trunc(v.x);
    if (r < v.x) r = Trunc(v.x);
    if (t > v.y) t = Trunc(v.y);
    if (b < v.y) b = Trunc(v.y);
  }
  Bounds = {l, t, r, b};
  // Cached until a move, scale or turn clears BoundsValid.
  BoundsValid = 1;
  return Bounds;
}

bool TSpriteEX::HitSprite(TSpriteEX* Other) {
  if (Other == nullptr) return false;
  // The cheap box test comes first; only sprites whose boxes overlap get the quad tests.
  if (!RectsOverlap(GetBounds(), Other->GetBounds())) return false;
  const THitAreaAry A = GetHitAreas();
  const THitAreaAry B = Other->GetHitAreas();
  for (const THitArea& a : A) {
    const TVector2 qa[4] = {a.P1, a.P2, a.P3, a.P4};
    for (const THitArea& b : B) {
      // Pairs whose flags are 0 and 1 are skipped; any other pair of flags is tested.
      if ((a.Flag == 0 && b.Flag == 1) || (a.Flag == 1 && b.Flag == 0)) continue;
      const TVector2 qb[4] = {b.P1, b.P2, b.P3, b.P4};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (SegmentsIntersect(qa[i], qa[(i + 1) & 3], qb[j], qb[(j + 1) & 3])) return true;
      // Containment is checked both ways to catch a quad lying wholly inside the other, which has
      // no crossing edges.
      for (int j = 0; j < 4; ++j)
        if (PointInQuad(qa, qb[j])) return true;
      for (int i = 0; i < 4; ++i)
        if (PointInQuad(qb, qa[i])) return true;
    }
  }
  return false;
}
