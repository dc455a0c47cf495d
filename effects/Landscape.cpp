/*
 * Places collidable pieces of the 3D stage. TTerrainPiece builds a mesh object in the stage scene
 * and one collision part whose hit quad comes from a shape table. Project, called from each
 * subclass's Move, projects the mesh to the screen and moves the part there plus OffsetX and
 * OffsetY. Ground blocks end once off the left edge and steer the ship on contact; TShutter and
 * TElevator move their mesh by the distance setpiece::Distance reports and end 900 past their
 * trigger. The registrations at the end map set-piece types to these classes and to catalogue
 * meshes.
 */
#include "effects/Landscape.h"

#include <array>

#include "core/Main.h"
#include "effects/EffectCommon.h"
#include "effects/SetPieceKit.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"

using setpiece::Distance;

namespace {

using TQuadCorners = std::array<TIntPoint, 4>;
// Corners are listed in hit-quad order in the part's 64 x 64 frame; shapes 1 and 2 reach past it,
// up to 96 wide and 200 high.
constexpr TQuadCorners kSquare{{{0, 0}, {0, 64}, {64, 64}, {64, 0}}};
// Shape 1: a block whose top edge falls from the left corner to the right.
constexpr TQuadCorners kFallingTop{{{0, 0}, {0, 200}, {96, 200}, {96, 96}}};
// Shape 2: a block hanging from above whose bottom edge rises to the right.
constexpr TQuadCorners kRisingBottom{{{0, -200}, {0, 80}, {96, -16}, {96, -200}}};

}  // namespace

// ---------------------------------------------------------------------------
// TTerrainPiece

TTerrainPiece::TTerrainPiece(TOBJList* Owner, const char* ClassName, TQMMesh* Mesh, TBXTexture* Texture,
                             int32_t StartX, int32_t StartY, const TQuad& Quad)
    : TSetPiece(Owner) {
  Name = ClassName;
  Group = GroupObstacle;
  Damage = 1000;
  X = StartX;
  Y = StartY;
  MeshObject = std::make_unique<TFrameManager>(setpiece::Scene(Owner), nullptr, Mesh, Texture, rmOpaque, true, false,
                                               false);
  // The collision part: the single texel (0, 0) of the font stretched over
  // 64 x 64 pixels, centred on X, Y.
  if (TJoint* j = fx::AddPivotPart(*this, 0, 64, 64, 32, 32, float(X), float(Y), 12000, 1)) {
    TSpriteEX& s = *j->Sprite;
    s.AddPattern(TexFont, 0, 0, 1, 1);
    s.AddHitArea(Quad.P[0], Quad.P[1], Quad.P[2], Quad.P[3], 1);
    s.Collidable = 1;
  }
}

TTerrainPiece::~TTerrainPiece() = default;

TIntPoint TTerrainPiece::Project(float LiftZ) {
  TIntPoint p;
  TVector3 at = setpiece::WorldPosition(MeshObject.get());
  // LiftZ shifts only the point that is projected, not the mesh.
  at.Z += LiftZ;
  if (const TSceneManager* sm = setpiece::Scene(Owner)) sm->ProjectToScreen(at, p.X, p.Y);
  // The offsets apply to the part alone; the returned point is the bare projection.
  if (Parts[0]) Parts[0]->MoveTo(float(p.X + OffsetX), float(p.Y + OffsetY));
  return p;
}

void TTerrainPiece::SetFrame(std::span<const float> P) {
  OffsetX = RoundToInt(ParamAt(P, 0));
  OffsetY = RoundToInt(ParamAt(P, 1));
  const float w = ParamAt(P, 2), h = ParamAt(P, 3);
  // Scaling relative to the stored size keeps the part at w / 64 overall: from Width 64, a w of
  // 128 scales by 2, and a later w of 64 scales by 0.5.
  if (Parts[0]) {
    // Relative to the size the part has now; a part squashed to nothing
    // earlier is sized from its own 64 x 64 instead.
    if (Width != 0 && Height != 0) Parts[0]->Scale(w / float(Width), h / float(Height));
    else Parts[0]->SetScale(w / 64.0f, h / 64.0f);
  }
  Width = RoundToInt(w);
  Height = RoundToInt(h);
}

// ---------------------------------------------------------------------------
// TLandscape

namespace {
TTerrainPiece::TQuad QuadOfShape(int32_t Shape) {
  const TQuadCorners& c = Shape == 1 ? kFallingTop : Shape == 2 ? kRisingBottom : kSquare;
  return {{c[0], c[1], c[2], c[3]}};
}
}  // namespace

TLandscape::TLandscape(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, int32_t Shape_)
    : TTerrainPiece(Owner, "TLandscape", Mesh, Texture, 2000, 0, QuadOfShape(Shape_)), Shape(Shape_) {}

void TLandscape::SetParams(std::span<const float> P) { SetFrame(P); }

void TLandscape::Move() {
  TOBJ::Move();
  const TIntPoint p = Project();
  if (Parts[0]) Parts[0]->SetAngle(-MeshObject->AngleZ);
  // Uses the bare projection: with Width 64, the block ends once its point is left of x = -64.
  if (p.X < -Width) Kill();
}

void TLandscape::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  if (Other->Group != GroupPlayer) return;
  // Only the ship's part 1 is tested, and on each side only the first hit area, with the ship's
  // first corner standing for its position.
  TJoint* core = Other->Parts[1];
  if (!core || !Parts[0]) return;
  const THitAreaAry ship = core->Sprite->GetHitAreas();
  const THitAreaAry block = Parts[0]->Sprite->GetHitAreas();
  if (ship.empty() || block.empty()) return;
  const THitArea& b = block[0];
  const TVector2 n = QuadEdgeNormal(ship[0].P1, std::array<TVector2, 4>{b.P1, b.P2, b.P3, b.P4});
  SteerDirection(Other, n.X, n.Y);
}

// ---------------------------------------------------------------------------
// TShutter

TShutter::TShutter(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, float P0, float P1, float P2)
    : TTerrainPiece(Owner, "TShutter", Mesh, Texture, 800, 0, QuadOfShape(0)) {
  OffsetX = 48;
  OffsetY = -814;
  Width = 96;
  Height = 480;
  // TShutter's SetParams carries no frame values, so the 96 x 480 frame is set here and the part
  // is scaled from its 64 x 64 to match.
  if (Parts[0]) Parts[0]->Scale(96.0f / 64.0f, 480.0f / 64.0f);
  const float p[3] = {P0, P1, P2};
  // Inside the constructor this call reaches TShutter's own SetParams.
  SetParams(p);
}

void TShutter::SetParams(std::span<const float> P) {
  Trigger = RoundToInt(ParamAt(P, 0));
  StepY = ParamAt(P, 1);
  Limit = ParamAt(P, 2);
}

void TShutter::Move() {
  TOBJ::Move();
  const int32_t distance = Distance(Owner);
  // The first step at or past Trigger only plays the sound and sets Opened. Later steps move the
  // mesh by StepY while Moved stays above Limit; StepY -10 with Limit -100 gives ten moves.
  if (distance >= Trigger) {
    if (!Opened) {
      Opened = true;
      fx::PlaySound(Owner, 42, 11);
    } else if (Moved > Limit) {
      MeshObject->MoveBy(0, StepY, 0);
      Moved += StepY;
    }
  } else if (Opened) {
    Opened = false;
    // Dropping back below Trigger undoes all the movement in one step.
    MeshObject->MoveBy(0, -Moved, 0);
    Moved = 0;
  }
  Project(-2.0f);
  // Widened to 64 bits so that Trigger + 900 cannot overflow.
  if (int64_t(distance) >= int64_t(Trigger) + 900) Kill();
}

// ---------------------------------------------------------------------------
// TElevator

TElevator::TElevator(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, float P4, float P5, float P6)
    : TTerrainPiece(Owner, "TElevator", Mesh, Texture, 800, 0, QuadOfShape(0)) {
  Trigger = Trunc(P4);
  RiseSpeed = P5;
  HoldY = P6;
}

void TElevator::SetParams(std::span<const float> P) {
  // SetFrame reads P[0..3]; the elevator's own values follow at P[4..6].
  SetFrame(P);
  Trigger = Trunc(ParamAt(P, 4));
  RiseSpeed = ParamAt(P, 5);
  HoldY = ParamAt(P, 6);
}

void TElevator::Move() {
  TOBJ::Move();
  const int32_t distance = Distance(Owner);
  // Before the trigger the mesh is pinned to HoldY every step, keeping its X and Z.
  if (distance < Trigger) {
    const TVector3 p = setpiece::WorldPosition(MeshObject.get());
    MeshObject->SetPosition(p.X, HoldY, p.Z);
  } else {
    MeshObject->MoveBy(0, RiseSpeed, 0);
  }
  Project();
  if (int64_t(distance) >= int64_t(Trigger) + 900) Kill();
}

// ---------------------------------------------------------------------------
// The terrain a stage places: 528 the shutter (mesh 41), 529 to 536 the
// ground blocks (meshes 44 to 51), 537 the elevator (mesh 53).

namespace {

// A source without a mesh callback gives a null mesh.
TQMMesh* CatalogueMesh(const TSetPieceSource& S, int32_t N) { return S.Mesh ? S.Mesh(N) : nullptr; }

// Collision shapes of the ground blocks 529 to 536.
constexpr int32_t kGroundShapes[8] = {0, 2, 1, 0, 0, 0, 2, 1};

const bool kRegShutter = RegisterSetPiece(528, 528, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
  return new TShutter(&W, CatalogueMesh(S, 41), S.Texture, ParamAt(S.Params, 0), ParamAt(S.Params, 1),
                      ParamAt(S.Params, 2));
});

const bool kRegGround = RegisterSetPiece(529, 536, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
  const int32_t k = std::clamp(S.Type - 529, 0, 7);
  // Type 529 maps to mesh 44 and 536 to mesh 51. The clamp keeps the shape index within the
  // table's eight entries; type 531 gives k 2, shape 1 and mesh 46.
  return new TLandscape(&W, CatalogueMesh(S, S.Type - 485), S.Texture, kGroundShapes[k]);
});

const bool kRegElevator = RegisterSetPiece(537, 537, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
  return new TElevator(&W, CatalogueMesh(S, 53), S.Texture, ParamAt(S.Params, 4), ParamAt(S.Params, 5),
                       ParamAt(S.Params, 6));
});

}  // namespace
