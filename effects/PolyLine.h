// Textured strips and invisible collision boxes: the drawn and the
// harmful halves of long bent shapes (curved lasers, homing shots,
// lightning).
//
// TPolyLine2D (overlay) is a strip of Segments quads through Segments + 1
// points, HalfWidth px to each side of the line; its owner sets the points
// and kills it. TCollisionSpr is an invisible enemy-shot box that hands
// every touch on to its target's Hit; its owner moves and kills it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/GameObject.h"
#include "engine/base/VectorMath.h"

class TBXTexture;
class TSpriteEX;

struct TStripRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TPolyLine2D : public TOBJ {
 public:
  // Segments is held in 1..4096.
  TPolyLine2D(TOBJList* Owner, int32_t Segments, int32_t HalfWidth, TBXTexture* Texture, TStripRect Rect,
              uint8_t BlendMode);
  ~TPolyLine2D() override;

  // Rebuilds the quads when a point changed.
  void Move() override;
  // Hands the quads to the sprite manager; returns 0.
  int Draw() override;

  // Point I (0..Segments; other indexes are ignored).
  void SetPoint(int32_t I, TVector2 P);
  void SetAlpha(uint8_t A);
  void AddAlpha(int32_t D);
  void SetSegmentVisible(int32_t I, bool On);
  void Rebuild();

  std::vector<std::unique_ptr<TSpriteEX>> Quads;
  int32_t Segments = 0;
  std::vector<TVector2> Points, LeftEdge, RightEdge;
  int32_t HalfWidth = 0;
  bool Dirty = false;
  TStripRect Rect;
};

class TCollisionSpr : public TOBJ {
 public:
  TCollisionSpr(TOBJList* Owner, TOBJ* Target, int32_t X, int32_t Y, int32_t Width, int32_t Height);
  // Passes the touch on to the target (while it is allocated).
  void Hit(TOBJ* Other) override;
  // Places the box's centre on (PX, PY).
  void PlaceAt(float PX, float PY);

  TObjectRef<> Target;
};
