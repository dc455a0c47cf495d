// The 2D sprite: one textured quad held as six pre-transformed vertices (two
// triangles of a triangle list) in the 640x480 logical screen.
//
// Every move, rotation and scaling is applied to the six stored vertices at
// once, so the sprite manager only copies and maps them each frame. A sprite
// also carries its texture patterns (frames of animation), its hit quads for
// collision and the per-sprite settings of the manager's screen effects.
//
// The sprite unit keeps its own 4096-entry sine and cosine tables; every
// rotation of sprites and joints uses them (never the game-wide tables).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/VectorMath.h"

class TBrennox;
class TBXTexture;
class TSpriteEX;

// ---------------------------------------------------------------------------
// Vertex and records
// ---------------------------------------------------------------------------

// One sprite vertex, 40 bytes: pre-transformed position, diffuse, specular and
// two texture-coordinate sets (the vertex format SpriteFVF, 0x2C4).
struct TSpriteVertex {
  float x = 0, y = 0;
  float z = 1.0f;
  float rhw = 1.0f;
  uint32_t diffuse = 0;   // ARGB
  uint32_t specular = 0;
  float tu = 0, tv = 0;    // current pattern
  float tu2 = 0, tv2 = 0;  // second set (screen-effect modes)
};
static_assert(sizeof(TSpriteVertex) == 40, "sprite vertices are 40 bytes");

// Vertex order of the two triangles: 0 top-left, 1 top-right, 2 bottom-left,
// 3 top-right, 4 bottom-left, 5 bottom-right. Corners: 0 top-left (vertex 0),
// 1 top-right (1 and 3), 2 bottom-left (2 and 4), 3 bottom-right (5).
inline constexpr int kSpriteVertexCount = 6;

// Creation record of every sprite and joint.
struct TSpriteCreateInfo {
  TBrennox* Device = nullptr;
  int16_t X = 0, Y = 0;  // top-left corner of the quad; the pivot starts here too
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint32_t Color = 0xFFFFFFFFu;  // ARGB of all six vertices
  uint8_t BlendMode = 1;         // 1..6; 0 only for the render-pass markers
  uint16_t Priority = 0;         // larger is drawn earlier (further back)
};

// Blend modes of sprites (the device states are set by the sprite manager).
enum : uint8_t {
  sbNone = 0,  // sets no blend state (render-pass markers)
  sbAlpha = 1,
  sbPremultiplied = 2,
  sbAdd = 3,
  sbDestColor = 4,
  sbMax = 5,
  sbMultiply = 6,
};

// One texture pattern: a rectangle of a texture in texture coordinates.
struct TTexAnim {
  TBXTexture* Texture = nullptr;  // not owned; none draws untextured
  float U0 = 0, V0 = 0, U1 = 0, V1 = 0;
};
using TTexAnimAry = std::vector<TTexAnim>;

// A point with integer coordinates (the corners given to AddHitArea).
struct TIntPoint {
  int32_t X = 0, Y = 0;
};

// One hit quad. In HitAreas the points are in the sprite's own pixel frame
// (origin at the quad's top-left corner before scaling or rotation); the
// points go top-left, bottom-left, bottom-right, top-right, which is
// counter-clockwise on the y-down screen; the containment test needs it.
// Flags 0 and 1 never test against each other; 2 and above test against all.
struct THitArea {
  TVector2 P1, P2, P3, P4;
  uint8_t Flag = 0;
};
using THitAreaAry = std::vector<THitArea>;

// An integer rectangle (left, top, right, bottom).
struct TSpriteRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// ---------------------------------------------------------------------------
// The sprite
// ---------------------------------------------------------------------------

// The abstract interface shared by sprites (its operations in slot order).
class TSpriteBase {
 public:
  virtual ~TSpriteBase() = default;
  virtual void SetColor(uint32_t Color) = 0;
  virtual TBXTexture* GetTexture() const = 0;
  virtual void SetScale(float FX, float FY) = 0;
  virtual void Scale(float FX, float FY) = 0;
  virtual void MoveTo(float X, float Y) = 0;
  virtual void MoveByInt(int16_t DX, int16_t DY) = 0;
  virtual void MoveBy(float DX, float DY) = 0;
  virtual void MoveLocalInt(int16_t DX, int16_t DY) = 0;
  virtual void MoveLocal(float DX, float DY) = 0;
  virtual void SetAngle(int32_t A) = 0;
  virtual void Rotate(int32_t DA) = 0;
  virtual void SetColorComponent(uint8_t Value, int32_t Index) = 0;
  virtual bool HitTest(TSpriteEX* Other) = 0;
};

class TSpriteEX : public TSpriteBase {
 public:
  explicit TSpriteEX(const TSpriteCreateInfo& Info);
  ~TSpriteEX() override = default;
  TSpriteEX(const TSpriteEX&) = delete;
  TSpriteEX& operator=(const TSpriteEX&) = delete;

  // --- the 13 virtual operations ---
  // Color := C; the diffuse of all six vertices := C.
  void SetColor(uint32_t C) override;
  // Texture of pattern PatternIndex; null without such a pattern.
  TBXTexture* GetTexture() const override;
  // Absolute scale: Scale(1/ScaleX, 1/ScaleY), then Scale(FX, FY).
  void SetScale(float FX, float FY) override;
  // Relative scale about the pivot.
  void Scale(float FX, float FY) override;
  void MoveTo(float NX, float NY) override;
  void MoveByInt(int16_t DX, int16_t DY) override;
  void MoveBy(float DX, float DY) override;
  void MoveLocalInt(int16_t DX, int16_t DY) override;
  // Moves by (DX, DY) turned by Angle.
  void MoveLocal(float DX, float DY) override;
  // Rotate((A - Angle) and 0xFFF).
  void SetAngle(int32_t A) override;
  // Turns the quad about the pivot by DA and 0xFFF (1024 is a quarter turn,
  // clockwise on the y-down screen). Rounding accumulates over many turns.
  void Rotate(int32_t DA) override;
  // Byte Index of Color (0 alpha, 1 red, 2 green, 3 blue) := Value; all six
  // diffuse := Color. Other indexes do nothing.
  void SetColorComponent(uint8_t Value, int32_t Index) override;
  // False unless both are Collidable; otherwise HitSprite.
  bool HitTest(TSpriteEX* Other) override;

  // --- colour ---
  uint8_t GetColorComponent(int32_t Index) const;  // 0 for an index outside 0..3
  // Component + Delta, clamped to 0..255.
  void AddColorComponent(int32_t Delta, int32_t Index);
  // Diffuse of one corner's vertices (corner 0..3); Color stays.
  void SetCornerColor(int32_t Corner, uint32_t C);
  // Position of one corner's vertices; pivot, BoundsValid and the other
  // corners stay (trapezoids and similar shapes).
  void SetCornerPos(int32_t Corner, float PX, float PY);
  // Second texture coordinates: top-left (U0, V0), top-right (U1, V0),
  // bottom-left (U0, V1), bottom-right (U1, V1).
  void SetSecondUV(float U0, float V0, float U1, float V1);
  // Per-corner darkening by the corner's angle to a light direction.
  void ShadeByAngle(int32_t LightAngle, uint32_t Shade, float Strength);

  // --- patterns and animation ---
  // Appends {Texture, X1/W, Y1/H, X2/W, Y2/H} (W, H: the texture's Width and
  // Height); without a texture {none, 0, 0, 1, 1}; then ApplyPattern.
  void AddPattern(TBXTexture* Texture, uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2);
  // Copies the first coordinates of pattern PatternIndex to the vertices.
  void ApplyPattern();
  // When Animate: PatternIndex + 1, or 0 after the last pattern (no ApplyPattern).
  void NextPattern();
  void SetAnimate(uint8_t V) { Animate = V; }
  void SetAnimFirst(int16_t V) { AnimFirst = V; }
  void SetAnimLast(int16_t V) { AnimLast = V; }
  void SetAnimInterval(int16_t V) { AnimInterval = V; }
  // Texture of pattern 0 (the sort key); null without patterns.
  TBXTexture* FirstTexture() const { return Patterns.empty() ? nullptr : Patterns[0].Texture; }

  // --- collision ---
  void AddHitArea(TIntPoint P1, TIntPoint P2, TIntPoint P3, TIntPoint P4, uint8_t Flag);
  // The hit quads placed on the screen: scaled, turned by Angle about the
  // origin, then moved to vertex 0.
  THitAreaAry GetHitAreas() const;
  // The bounding rectangle of the six vertices (truncated toward zero),
  // cached until the next move, scale or rotation.
  TSpriteRect GetBounds();
  bool HitSprite(TSpriteEX* Other);

  // --- fields ---
  uint16_t Angle = 0;
  float ScaleX = 1.0f, ScaleY = 1.0f;
  float X = 0, Y = 0;  // pivot: centre of rotation and scaling
  uint8_t Collidable = 0;
  uint8_t Filter = 1;  // 1: bilinear when smoothing allows, 0: point sampling
  uint16_t Priority = 0;
  uint8_t BlendMode = 1;
  uint32_t Color = 0;
  uint8_t Visible = 0;
  uint8_t ScreenTransform = 1;  // 0: drawn as stored, in target pixels
  TBrennox* Device = nullptr;
  TTexAnimAry Patterns;  // (kept beside the sort keys: the list sort reads pattern 0)
  TSpriteVertex Vertices[kSpriteVertexCount];
  uint8_t Animate = 0;
  uint16_t PatternIndex = 0;
  int16_t AnimFirst = 0, AnimLast = 0, AnimInterval = 1;  // kept for the owner
  THitAreaAry HitAreas;
  TSpriteRect Bounds;
  uint8_t BoundsValid = 0;
  // 0 none, 1 distortion, 2 modulate with the screen behind, 3 modulate with
  // a capture at fixed second coordinates.
  uint8_t EffectMode = 0;
  float EffectZoom = 0.0f;  // magnification of the capture about the pivot (modes 1, 2)
  uint8_t Squeeze = 0;      // pulls the top corners toward the screen's centre line
  float SqueezeDivisor = 1.0f;
  TBXTexture* BumpTexture = nullptr;  // bump map of effect mode 1 (not owned)
  float EffectAmount = 0.0f;          // bump-matrix scale of effect mode 1
  int32_t Layer = 100;                // depth for the manager's layer fade
  uint8_t LayerFade = 0;
};

// ---------------------------------------------------------------------------
// Helpers of the sprite unit
// ---------------------------------------------------------------------------

// The sprite unit's tables: entry i is sin / cos of (i * 2 pi / 4096 rounded
// to float). Filled before main() runs; InitSpriteSinCos fills them again.
extern float SpriteSin[4096];
extern float SpriteCos[4096];
void InitSpriteSinCos();

TSpriteVertex MakeSpriteVertex(uint32_t Diffuse, uint32_t Specular, float X, float Y, float Z, float Rhw, float Tu,
                               float Tv, float Tu2, float Tv2);
// (X, Y) turned about (CX, CY) by Angle and 0xFFF; angle 0 leaves the point.
void RotatePointAbout(int32_t Angle, float CX, float CY, float X, float Y, float& OutX, float& OutY);
// ((X - CX) * KX + CX, (Y - CY) * KY + CY).
void MapAboutCentre(float CX, float CY, float X, float Y, float KX, float KY, float& OutX, float& OutY);
// Segment P1P2 properly crosses segment P3P4 (touching or collinear: no).
bool SegmentsIntersect(const TVector2& P1, const TVector2& P2, const TVector2& P3, const TVector2& P4);
// P inside the quad or on its boundary; the quad in the hit-quad winding.
bool PointInQuad(const TVector2 (&Q)[4], const TVector2& P);
// Strict overlap of two integer rectangles.
bool RectsOverlap(const TSpriteRect& A, const TSpriteRect& B);
constexpr uint32_t MakeARGB(uint8_t A, uint8_t R, uint8_t G, uint8_t B) {
  return (uint32_t(A) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | uint32_t(B);
}

// The sort comparators of the sprite list: negative when A goes first,
// positive when B goes first, 0 when equal in that key.
// Priority: larger first.
int ComparePriority(const TSpriteEX* A, const TSpriteEX* B);
// Texture of pattern 0, in one fixed order of texture objects (none first).
int CompareTexture(const TSpriteEX* A, const TSpriteEX* B);
// Blend mode: smaller first.
int CompareBlendMode(const TSpriteEX* A, const TSpriteEX* B);
