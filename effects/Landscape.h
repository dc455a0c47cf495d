// Terrain of the 3D background that the ship cannot fly through: ground
// blocks (types 529 to 536), a shutter that closes (528) and an elevator
// that rises (537). Each is a mesh of the stage with one collision part
// kept on the mesh's projected point; the part is a solid obstacle
// (GroupObstacle, damage 1000) that the collision pass pairs with the ship.
// A ground block steers the ship out along the normal of its nearest edge.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "effects/SetPiece.h"
#include "engine/graphics/SpriteEX.h"

class TQMMesh;
class TBXTexture;

// The common part: the mesh object, the collision part and the projection.
class TTerrainPiece : public TSetPiece {
 public:
  ~TTerrainPiece() override;
  TFrameManager* Root() override { return MeshObject.get(); }

  int32_t OffsetX = 0, OffsetY = 0;
  int32_t Width = 64, Height = 64;
  std::unique_ptr<TFrameManager> MeshObject;

  // Hit quad corners in the part's 64 x 64 pixel frame, in hit-quad order.
  struct TQuad {
    TIntPoint P[4];
  };

 protected:
  TTerrainPiece(TOBJList* Owner, const char* ClassName, TQMMesh* Mesh, TBXTexture* Texture, int32_t StartX,
                int32_t StartY, const TQuad& Quad);
  // Projects the mesh (plus Lift in z) and puts the part there, shifted by
  // the offsets. Returns the projected point.
  TIntPoint Project(float LiftZ = 0.0f);
  // OffsetX, OffsetY, then the part scaled to Width x Height (p0..p3).
  void SetFrame(std::span<const float> P);
};

// A ground block: hit quad by shape (0 square, 1 a block whose top falls to
// the right, 2 a block hanging from above whose bottom rises to the right).
class TLandscape : public TTerrainPiece {
 public:
  TLandscape(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, int32_t Shape);
  void Move() override;
  // Steers the ship along the normal of the block edge nearest to it.
  void Hit(TOBJ* Other) override;
  // (OffsetX, OffsetY, Width, Height).
  void SetParams(std::span<const float> P) override;

  int32_t Shape = 0;
};

// Closes from the trigger distance on (moving by StepY a step while the way
// moved is above Limit), opens again when the distance goes back.
class TShutter : public TTerrainPiece {
 public:
  TShutter(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, float P0, float P1, float P2);
  void Move() override;
  // (Trigger, StepY, Limit).
  void SetParams(std::span<const float> P) override;

  int32_t Trigger = 0;
  float StepY = 0, Limit = 0;
  bool Opened = false;
  float Moved = 0;
};

// Held at HoldY before the trigger distance, rising by RiseSpeed a step
// from it on.
class TElevator : public TTerrainPiece {
 public:
  TElevator(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, float P4, float P5, float P6);
  void Move() override;
  // (OffsetX, OffsetY, Width, Height, Trigger, RiseSpeed, HoldY).
  void SetParams(std::span<const float> P) override;

  float HoldY = 0;
  int32_t Trigger = 0;
  float RiseSpeed = 0;
};
