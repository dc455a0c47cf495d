// Scenery set pieces: 3D objects a stage places along its path that slide,
// fade, spin, scroll or repeat themselves in step with the stage distance
// (TOBJList::ScrollDistance), the clock the camera path runs on.
//
//   TBattleShip3      a ship that slides in along its root's z and stops
//   TBoardControl     a flat quad (TBoard) that fades, spins and grows
//   TBattleShipSmoke  a smoke ribbon whose texture scrolls along it
//   TBattleShipFire   an emitter of flame billboards (TFire3D)
//   TRotateMesh       a mesh turning every step
//   TRotateCloud      a cloud sheet whose texture drifts, slides once in v
//                     and slides back when the distance goes back
//   TBuildingMove     a building kept around the camera by whole steps
//   TBuildingSmoke    two smoke ribbons kept around the camera the same way
//   TRoopSlideMesh    a mesh sliding along x that wraps round
//
// Each is made by the background manager through the maker registered for
// its type (SetPiece.h): constructor, SetParams with the entry's parameters,
// placement of Root(), then added to the world. All of them are overlay
// objects (no parts, never scrolled or collided) and free their 3D objects
// with themselves, children before parents.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "effects/Ribbon3D.h"
#include "effects/SetPiece.h"
#include "engine/graphics/QMScene.h"

class TBXTexture;
class TQMMesh;
class TSceneManager;

// Common ground of the scenery pieces: the owner's scene and distance.
class TSceneryPiece : public TSetPiece {
 public:
  explicit TSceneryPiece(TOBJList* Owner);

 protected:
  TSceneManager* Scene() const;
  int32_t Distance() const;
  // A 3D object of this piece (never on the layer frame).
  std::unique_ptr<TFrameManager> NewObject(TFrameManager* Parent, TQMMesh* Mesh, TBXTexture* Texture,
                                           int32_t RenderMode, bool Lit) const;
  // Moves an object's frame under the scene's overlay frame (drawn after the
  // main tree, with fog).
  void MoveUnderOverlay(TFrameManager* Object) const;
  // Moves the root back by whole steps until the camera is within the span
  // on each axis whose span is above 1 (buildings and their smoke). A step
  // of 0 or less does not wrap that axis.
  void WrapAroundCamera(TFrameManager* Root, float SpanX, float SpanZ, float StepX, float StepZ) const;
};

// The sliding battleship: shown from Start on, it slides along its root's z
// with a speed falling from Speed to 0 over Duration.
class TBattleShip3 : public TSceneryPiece {
 public:
  TBattleShip3(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, const TMeshMaterial& Material, int32_t Start,
               int32_t Duration, float Speed);
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return RootObject.get(); }
  void Move() override;

  std::unique_ptr<TFrameManager> RootObject;
  std::unique_ptr<TFrameManager> Ship;
  int32_t Start = 0;
  int32_t Duration = 0;
  float Speed = 0;
};

// A quad mesh of its own: six vertices of the standard format in the local
// xy plane (welded to four), normal (0, 1, 0), white.
class TBoard {
 public:
  TBoard(TSceneManager* Scene, const TQMUVRect& UV);
  ~TBoard();
  std::unique_ptr<TQMMesh> Mesh;
};

// The board that fades in, spins and grows with the distance between Start
// and End (counted in fives from Start).
class TBoardControl : public TSceneryPiece {
 public:
  TBoardControl(TOBJList* Owner, TBXTexture* Texture, const TQMUVRect& UV, float Start, float End, float Spin,
                float AlphaBase, float AlphaRate, float ScaleBase);
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return RootObject.get(); }
  void Move() override;

  int32_t Start = 0, End = 0, Spin = 0;
  int32_t AlphaRate = 0, AlphaBase = 0;
  std::unique_ptr<TBoard> Board;
  float ScaleBase = 1;
  int32_t PreviousAngle = 0;  // the turn last applied (starts at Spin)
  float PreviousScale = 1;    // the scale factor last applied (starts at ScaleBase)
  std::unique_ptr<TFrameManager> RootObject;
  uint8_t Alpha = 0;  // the alpha last written into the board
};

// A smoke ribbon of ten segments along the root's z, its texture scrolling
// along it.
class TBattleShipSmoke : public TSceneryPiece {
 public:
  // Variant is kept for the maker's sake: every smoke looks the same.
  TBattleShipSmoke(TOBJList* Owner, int32_t Variant, float UScroll, float Taper);
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return RootObject.get(); }
  void Move() override;
  int Draw() override;

  float UScroll = 0;
  std::unique_ptr<TFrameManager> RootObject;
  std::unique_ptr<TPolyLine> Ribbon;

 private:
  void Layout(float Spacing, float Taper);
};

class TBattleShipFire;

// One flame: a billboard that drifts, grows and fades relative to its
// emitter's root. It ends with its emitter (hidden, dead or freed).
class TFire3D : public TOBJ {
 public:
  TFire3D(TOBJList* Owner, TBattleShipFire* Emitter, TBXTexture* Texture, const TQMUVRect& UV, const TVector3& Start,
          float DriftX, float Size, float Growth, int32_t AlphaStep);
  void Move() override;
  int Draw() override;

  float DriftX = 0, Growth = 1, Size = 1;
  int32_t AlphaStep = 0;
  int32_t Alpha = 255;
  TObjectRef<TBattleShipFire> Emitter;
  TBXTexture* Texture = nullptr;
  TQMUVRect UV;
  TVector3 Position;

 private:
  // The emitter's root frame while the emitter lives and shows it.
  TQMFrame* Frame() const;
};

// The flame emitter: a flame every other step while its root is shown.
class TBattleShipFire : public TSceneryPiece {
 public:
  TBattleShipFire(TOBJList* Owner, TBXTexture* Texture, float DriftX, float Growth, float AlphaStep, float Spread);
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return RootObject.get(); }
  void Move() override;
  // Also hides the root, so the flames go with it.
  void Kill() override;

  float DriftX = 0, Growth = 1;
  int32_t AlphaStep = 0;
  TBXTexture* Texture = nullptr;
  float Spread = 0;
  std::unique_ptr<TFrameManager> RootObject;
};

// A mesh turning by (SpinX, SpinY, SpinZ) every step.
class TRotateMesh : public TSceneryPiece {
 public:
  TRotateMesh(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture);
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return RootObject.get(); }
  void Move() override;

  int32_t SpinX = 0, SpinY = 0, SpinZ = 0;
  std::unique_ptr<TFrameManager> RootObject;
};

// The cloud sheet: its texture drifts in u every step; from Start on it
// slides in v by a slowing speed up to MaxShift, and slides back at once
// when the distance goes back below Start or the piece is freed (the mesh
// is the catalogue's, shared with other placements).
class TRotateCloud : public TSceneryPiece {
 public:
  TRotateCloud(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, float UScroll, float VSpeed, float Start,
               float MaxShift, float VSlowdown);
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return RootObject.get(); }
  void Move() override;
  void Teardown() override;

  float UScroll = 0, VSpeed = 0, VSpeedStart = 0;
  int32_t Start = 0;
  float MaxShift = 0;
  float Shifted = 0;
  float VSlowdown = 0;
  std::unique_ptr<TFrameManager> RootObject;
};

// A building mesh under the overlay frame, moved by whole steps to stay
// around the camera between Start and End.
// A piece kept around the camera under the overlay frame: its parameters are
// (SpanX, SpanZ, StepX, StepZ, Start, End), and from distance Start to End
// its root is put back by whole steps to stay within the spans of the camera.
class TCameraWrappedPiece : public TSceneryPiece {
 public:
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return RootObject.get(); }

  int32_t Start = 0, End = 0;
  float SpanX = 0, SpanZ = 0, StepX = 0, StepZ = 0;
  std::unique_ptr<TFrameManager> RootObject;

 protected:
  using TSceneryPiece::TSceneryPiece;
  // The root wrapped when the distance is from Start to End; the distance.
  int32_t WrapWithinWindow();
};

class TBuildingMove : public TCameraWrappedPiece {
 public:
  // The material record is not used: the building draws with the default.
  TBuildingMove(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, const TMeshMaterial& Material, float SpanX,
                float SpanZ, float StepX, float StepZ, float Start, float End);
  void Move() override;
};

// Two smoke ribbons under the overlay frame, kept around the camera like the
// buildings; ends itself past distance 38999.
class TBuildingSmoke : public TCameraWrappedPiece {
 public:
  TBuildingSmoke(TOBJList* Owner, float SpanX, float SpanZ, float StepX, float StepZ, float Start, float End);
  void Move() override;
  int Draw() override;

  float UScroll = -0.01f;
  std::unique_ptr<TPolyLine> Ribbons[2];
};

// A mesh sliding along x by Speed per step, put back by WrapLength once it
// passes WrapX, and turning by (SpinX, SpinY, SpinZ).
class TRoopSlideMesh : public TSceneryPiece {
 public:
  TRoopSlideMesh(TOBJList* Owner, TQMMesh* Mesh, const TMeshMaterial& Material, TBXTexture* Texture,
                 int32_t RenderMode);
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return RootObject.get(); }
  void Move() override;

  float StartX = 0, WrapX = 0, WrapLength = 0, Speed = 0;
  int32_t SpinX = 0, SpinY = 0, SpinZ = 0;
  std::unique_ptr<TFrameManager> RootObject;
};
