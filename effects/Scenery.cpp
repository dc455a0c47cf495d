/*
 * Scenery set pieces of a 3D stage, each driven every tick by the owner list's scroll distance.
 * TSceneryPiece gives them the scene, the distance, new frame managers, reparenting under the
 * overlay frame and wrapping a root around the camera. Each piece's Move compares the distance
 * with its window and then turns, scales, fades, scrolls or moves its frames. The smoke pieces
 * refresh their ribbons in Draw. TBattleShipFire feeds short-lived TFire3D billboards, and these
 * die once their emitter's root is gone or hidden. A static initializer registers one maker per
 * set-piece type number, and each maker builds its piece from the source's mesh, texture and
 * parameters.
 */
#include "effects/Scenery.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/Main.h"
#include "core/SceneLoad.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/QMlib9.h"

namespace {

// The standard mesh vertex (format 0x1D2, 40 bytes).
struct TBoardVertex {
  float X, Y, Z;
  float NX, NY, NZ;
  uint32_t Diffuse, Specular;
  float U, V;
};
static_assert(sizeof(TBoardVertex) == 40, "mesh vertices are 40 bytes");

// Moves one axis of a root back by whole steps until Camera lies within
// Span of it. A step that cannot bring it closer (0 or less, or too small to
// change the position) leaves it; a far jump is bounded.
constexpr int kMaxWrapMoves = 100000;
// Example: Position 0, Camera 250, Span 100, Step 100. The position moves to 100 and then to 200,
// where 200 + 100 is no longer below 250, so the result is 200.
float WrapAxis(float Position, float Camera, float Span, float Step) {
  // Written as negated comparisons so that NaN spans or steps are also rejected.
  if (!(Span > 1.0f) || !(Step > 0.0f)) return Position;
  for (int n = 0; n < kMaxWrapMoves && Position + Span < Camera; ++n) {
    const float next = Position + Step;
    // Near large positions, a small step can round to no change at all, and this stops the loop
    // there.
    if (next == Position) break;
    Position = next;
  }
  for (int n = 0; n < kMaxWrapMoves && Position - Span > Camera; ++n) {
    const float next = Position - Step;
    if (next == Position) break;
    Position = next;
  }
  return Position;
}

}  // namespace

// ---------------------------------------------------------------------------
// Common ground

TSceneryPiece::TSceneryPiece(TOBJList* Owner) : TSetPiece(Owner) { Group = GroupOverlay; }

// Callers get null when there is no owner and test for it before use.
TSceneManager* TSceneryPiece::Scene() const { return Owner ? Owner->SceneManager.get() : nullptr; }

int32_t TSceneryPiece::Distance() const { return Owner ? Owner->ScrollDistance : 0; }

std::unique_ptr<TFrameManager> TSceneryPiece::NewObject(TFrameManager* Parent, TQMMesh* Mesh, TBXTexture* Texture,
                                                        int32_t RenderMode, bool Lit) const {
  // Lit is passed for both of the two flags that follow the render mode.
  return std::make_unique<TFrameManager>(Scene(), Parent, Mesh, Texture, RenderMode, Lit, Lit, false);
}

void TSceneryPiece::MoveUnderOverlay(TFrameManager* Object) const {
  TSceneManager* sm = Scene();
  // When the overlay frame or the object's frame is missing, the object stays under its current
  // parent.
  if (sm && sm->OverlayFrame && Object && Object->Frame) Object->Frame->SetParent(sm->OverlayFrame);
}

void TSceneryPiece::WrapAroundCamera(TFrameManager* Root, float SpanX, float SpanZ, float StepX,
                                     float StepZ) const {
  TSceneManager* sm = Scene();
  if (!sm || !Root || !Root->Frame) return;
  const TVector3 camera = sm->GetCameraPosition();
  const float x = Root->GetX(), z = Root->GetZ();
  const float nx = WrapAxis(x, camera.X, SpanX, StepX);
  const float nz = WrapAxis(z, camera.Z, SpanZ, StepZ);
  // Only X and Z are moved, by the difference, so Y and any rotation or scale of the root are
  // kept.
  if (nx != x || nz != z) Root->MoveBy(nx - x, 0, nz - z);
}

// ---------------------------------------------------------------------------
// TBattleShip3

TBattleShip3::TBattleShip3(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, const TMeshMaterial& Material,
                           int32_t Start_, int32_t Duration_, float Speed_)
    : TSceneryPiece(Owner), Start(Start_), Duration(Duration_), Speed(Speed_) {
  Name = "TBattleShip3";
  // The root is an empty frame; the ship hangs under it, four times scaled and hidden until the
  // distance reaches Start.
  RootObject = NewObject(nullptr, nullptr, nullptr, rmOpaque, false);
  Ship = NewObject(RootObject.get(), Mesh, Texture, rmOpaque, true);
  Ship->SetScale(4, 4, 4);
  SetHidden(Ship.get(), true);
  if (Ship->Frame) Ship->Frame->SetMaterialTree(MaterialOf(Material));
}

void TBattleShip3::SetParams(std::span<const float> P) {
  Start = RoundToInt(ParamAt(P, 0));
  Duration = RoundToInt(ParamAt(P, 1));
  Speed = ParamAt(P, 2);
}

void TBattleShip3::Move() {
  TSceneryPiece::Move();
  const int32_t d = Distance();
  SetHidden(Ship.get(), d < Start);
  // The window is inclusive at both ends and is summed in 64 bits so that Start + Duration cannot
  // overflow. After the window ends, the ship keeps its last place.
  if (d >= Start && int64_t(d) <= int64_t(Start) + Duration && Ship->Frame && RootObject->Frame) {
    const double covered = double(d) - double(Start);
    // A window of no length has nothing to cover.
    const double t = Duration > 0 ? covered / double(Duration) : 1.0;
    // The speed falls linearly from Speed to 0 across the window, and z is the distance covered
    // times the average speed. With Speed 2, Duration 100 and covered 50: t is 0.5, now is 1 and z
    // is 75. At covered 100, z is 100.
    const double now = double(Speed) * (1.0 - t);
    const float z = Duration > 0 ? float(covered * (double(Speed) + now) / 2.0) : 0.0f;
    Ship->Frame->SetPosition(RootObject->Frame, MakeVector3(0, 0, z));
  }
}

// ---------------------------------------------------------------------------
// TBoard and TBoardControl

TBoard::TBoard(TSceneManager* Scene, const TQMUVRect& UV) {
  Mesh = std::make_unique<TQMMesh>(Scene ? Scene->Device : nullptr);
  Mesh->CreateBuffers(6, 6, TQMMesh::kStandardFVF, TQMMesh::kStandardStride, 1);
  auto vertex = [](float x, float y, float u, float v) {
    return TBoardVertex{x, y, 0, 0, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, u, v};
  };
  // This is a unit quad centred on the origin in the XY plane, made of two triangles. U changes
  // along the quad's Y and V along its X.
  const TBoardVertex quad[6] = {
      vertex(-0.5f, 0.5f, UV.Left, UV.Top),     vertex(0.5f, 0.5f, UV.Left, UV.Bottom),
      vertex(-0.5f, -0.5f, UV.Right, UV.Top),   vertex(0.5f, 0.5f, UV.Left, UV.Bottom),
      vertex(-0.5f, -0.5f, UV.Right, UV.Top),   vertex(0.5f, -0.5f, UV.Right, UV.Bottom),
  };
  if (TBXVertexBuffer* vb = Mesh->VertexBuffer)
    if (void* p = vb->Lock(0, 0, 0)) {
      std::memcpy(p, quad, sizeof quad);
      vb->Unlock();
    }
  if (TBXIndexBuffer* ib = Mesh->IndexBuffer)
    if (uint16_t* idx = ib->Lock(0, 0, 0)) {
      for (uint16_t i = 0; i < 6; ++i) idx[i] = i;
      ib->Unlock();
    }
  Mesh->Weld();
  Mesh->ReorderTriangles();
  // Bounds are taken from the finished quad.
  Mesh->ComputeBounds();
}

TBoard::~TBoard() = default;

TBoardControl::TBoardControl(TOBJList* Owner, TBXTexture* Texture, const TQMUVRect& UV, float Start_, float End_,
                             float Spin_, float AlphaBase_, float AlphaRate_, float ScaleBase_)
    : TSceneryPiece(Owner) {
  Name = "TBoardControl";
  Start = RoundToInt(Start_);
  End = RoundToInt(End_);
  Spin = RoundToInt(Spin_);
  AlphaBase = RoundToInt(AlphaBase_);
  AlphaRate = RoundToInt(AlphaRate_);
  ScaleBase = ScaleBase_;
  // Move undoes the previous turn and scale before applying the new ones, so these hold the values
  // it treats as last applied.
  PreviousAngle = Spin;
  PreviousScale = ScaleBase;
  Board = std::make_unique<TBoard>(Scene(), UV);
  RootObject = NewObject(nullptr, Board->Mesh.get(), Texture, rmAdditive, false);
  SetHidden(RootObject.get(), true);
}

// Slot 3 sets AlphaRate; AlphaBase keeps the value given at construction.
void TBoardControl::SetParams(std::span<const float> P) {
  Start = RoundToInt(ParamAt(P, 0));
  End = RoundToInt(ParamAt(P, 1));
  Spin = RoundToInt(ParamAt(P, 2));
  AlphaRate = RoundToInt(ParamAt(P, 3));
  ScaleBase = ParamAt(P, 4);
}

void TBoardControl::Move() {
  TSceneryPiece::Move();
  const int32_t d = Distance();
  // The board shows only for distances in [Start, End).
  SetHidden(RootObject.get(), !(d >= Start && d < End));
  // c counts 5-unit steps past Start, never below 0. Example: d = Start + 12 gives 2.4, which
  // rounds to 2. Then, with AlphaBase 128 and AlphaRate -10, Alpha is 108; at c = 13 the sum is
  // -2, which clamps to 0.
  const int32_t c = std::max(0, RoundToInt((double(d) - double(Start)) / 5.0));
  Alpha = uint8_t(std::clamp<int64_t>(int64_t(c) * AlphaRate + AlphaBase, 0, 255));
  RootObject->SetVertexColor(Alpha, 255, 255, 255);
  // The turn: only its 12 bits matter, so a long run cannot overflow it.
  const int32_t angle = int32_t((int64_t(c) * Spin) & 4095);
  // Rotate is relative, so the last angle is taken off before the new one is put on, and the turn
  // stays absolute: c * Spin masked into 0..4095.
  RootObject->Rotate(0, 0, -PreviousAngle);
  RootObject->Rotate(0, 0, angle);
  PreviousAngle = angle;
  // A base of 0 (or a factor that no longer divides) leaves the scale.
  if (ScaleBase != 0.0f && PreviousScale != 0.0f && std::isfinite(PreviousScale)) {
    // The scale is ScaleBase to the power c, applied over 1/PreviousScale. With ScaleBase 1.01 and
    // c = 100, the board is about 2.70 times its base size.
    const float scale = float(std::pow(double(ScaleBase), c));
    if (scale != 0.0f && std::isfinite(scale)) {
      const float undo = 1.0f / PreviousScale;
      RootObject->MulScale(undo, undo, undo);
      RootObject->MulScale(scale, scale, scale);
      PreviousScale = scale;
    }
  }
}

// ---------------------------------------------------------------------------
// TBattleShipSmoke

TBattleShipSmoke::TBattleShipSmoke(TOBJList* Owner, int32_t /*Variant*/, float UScroll_, float Taper)
    : TSceneryPiece(Owner), UScroll(UScroll_) {
  Name = "TBattleShipSmoke";
  RootObject = NewObject(nullptr, nullptr, nullptr, rmOpaque, false);
  // The ribbon has 10 segments (11 points) of half-width 1 under an empty root.
  Ribbon = std::make_unique<TPolyLine>(Scene(), RootObject.get(), 10, 1.0f, TexStageCloud,
                                       TQMUVRect{0.0f, 1.0f, 2.0f, 0.0f}, rmAlphaBlend);
  Layout(1.0f, Taper);
  // The first argument carries alpha, as in TBoardControl::Move, so the smoke is an opaque dark
  // grey.
  Ribbon->Object->SetVertexColor(255, 64, 64, 64);
}

void TBattleShipSmoke::Layout(float Spacing, float Taper) {
  // The points lie on local Z, Spacing apart; Update widens each one by the taper.
  for (int32_t j = 0; j <= 10; ++j) Ribbon->SetPoint(j, MakeVector3(0, 0, float(j) * Spacing));
  Ribbon->SetTaper(Taper);
}

// Slot 2 is not read.
void TBattleShipSmoke::SetParams(std::span<const float> P) {
  UScroll = ParamAt(P, 0);
  Layout(ParamAt(P, 1), ParamAt(P, 3));
}

void TBattleShipSmoke::Move() {
  TSceneryPiece::Move();
  if (!IsHidden(RootObject.get())) Ribbon->Object->ScrollUV(UScroll, 0);
}

// Vertices are refreshed only while the root is shown. The return value is the segment count, or 0
// when hidden.
int TBattleShipSmoke::Draw() {
  if (IsHidden(RootObject.get())) return 0;
  Ribbon->Update();
  return Ribbon->SegmentCount;
}

// ---------------------------------------------------------------------------
// TBattleShipFire and TFire3D

TBattleShipFire::TBattleShipFire(TOBJList* Owner, TBXTexture* Texture_, float DriftX_, float Growth_,
                                 float AlphaStep_, float Spread_)
    : TSceneryPiece(Owner),
      DriftX(DriftX_),
      Growth(Growth_),
      AlphaStep(RoundToInt(AlphaStep_)),
      Texture(Texture_),
      Spread(Spread_) {
  Name = "TBattleShipFire";
  RootObject = NewObject(nullptr, nullptr, nullptr, rmOpaque, false);
}

void TBattleShipFire::SetParams(std::span<const float> P) {
  DriftX = ParamAt(P, 0);
  Growth = ParamAt(P, 1);
  AlphaStep = RoundToInt(ParamAt(P, 2));
  Spread = ParamAt(P, 3);
}

void TBattleShipFire::Move() {
  TSceneryPiece::Move();
  // A particle is spawned on even ticks only, and only while the root is shown.
  if (Age % 2 != 0 || IsHidden(RootObject.get()) || !Owner) return;
  // The offset goes in tenths: with Spread 1.5 it is Random(15) / 10. The same r is used for X and
  // Y, so particles scatter along a diagonal.
  const float r = float(Random(RoundToInt(Spread * 10.0f))) / 10.0f;
  Owner->Add(new TFire3D(Owner, this, Texture, TQMUVRect{0.5f, 0.0f, 1.0f, 0.5f}, MakeVector3(r, r, 0), DriftX,
                         RootObject->GetScaleX(), Growth, AlphaStep));
}

void TBattleShipFire::Kill() {
  TSceneryPiece::Kill();
  // Hiding the root makes every particle's Frame() return null, so the particles kill themselves
  // on their next Move.
  SetHidden(RootObject.get(), true);
}

TFire3D::TFire3D(TOBJList* Owner, TBattleShipFire* Emitter_, TBXTexture* Texture_, const TQMUVRect& UV_,
                 const TVector3& Start, float DriftX_, float Size_, float Growth_, int32_t AlphaStep_)
    : TOBJ(Owner),
      DriftX(DriftX_),
      Growth(Growth_),
      Size(Size_),
      AlphaStep(AlphaStep_),
      Emitter(Emitter_),
      Texture(Texture_),
      UV(UV_),
      Position(Start) {
  Name = "TFire3D";
  Group = GroupOverlay;
}

TQMFrame* TFire3D::Frame() const {
  TBattleShipFire* e = Emitter.Get();
  // A null frame is each particle's signal to die; otherwise it draws in the emitter root's frame.
  if (!e || e->Dead || !e->RootObject || IsHidden(e->RootObject.get())) return nullptr;
  return e->RootObject->Frame;
}

void TFire3D::Move() {
  TOBJ::Move();
  Position.X += DriftX;
  Size *= Growth;
  // A rising alpha stops at opaque (it would only be clamped when drawn).
  Alpha = int32_t(std::clamp<int64_t>(int64_t(Alpha) + AlphaStep, INT32_MIN, 255));
  // With AlphaStep -30 starting from 40, Alpha goes to 10 and then to -20, which kills the
  // particle.
  if (Alpha < 0 || !Frame()) Kill();
}

int TFire3D::Draw() {
  TQMFrame* f = Frame();
  if (Dead || !f || !Texture || !Owner || !Owner->SceneManager) return 0;
  // The pixel size comes from the UV region of the texture: 0.5 of a 256-wide texture is 128, and
  // Size 1.5 makes that 192.
  const float w = float(Trunc((UV.Right - UV.Left) * float(Texture->Width)));
  const float h = float(Trunc((UV.Bottom - UV.Top) * float(Texture->Height)));
  Owner->SceneManager->AddBillboard(f, UV, Position.X, Position.Y, 0, float(RoundToInt(w * Size)),
                                    float(RoundToInt(h * Size)), uint8_t(std::clamp(Alpha, 0, 255)), Texture,
                                    rmAdditive, true, false);
  return 1;
}

// ---------------------------------------------------------------------------
// TRotateMesh

TRotateMesh::TRotateMesh(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture) : TSceneryPiece(Owner) {
  Name = "TRotateMesh";
  RootObject = NewObject(nullptr, Mesh, Texture, rmOpaque, true);
}

void TRotateMesh::SetParams(std::span<const float> P) {
  SpinX = RoundToInt(ParamAt(P, 0));
  SpinY = RoundToInt(ParamAt(P, 1));
  SpinZ = RoundToInt(ParamAt(P, 2));
}

void TRotateMesh::Move() {
  TSceneryPiece::Move();
  // Spins are rounded at SetParams and added every tick, so the mesh turns at a constant rate.
  RootObject->Rotate(SpinX, SpinY, SpinZ);
}

// ---------------------------------------------------------------------------
// TRotateCloud

TRotateCloud::TRotateCloud(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, float UScroll_, float VSpeed_,
                           float Start_, float MaxShift_, float VSlowdown_)
    : TSceneryPiece(Owner) {
  Name = "TRotateCloud";
  const float p[5] = {UScroll_, VSpeed_, Start_, MaxShift_, VSlowdown_};
  // The constructor arguments go through SetParams, so both paths set the same fields; SetParams
  // does not touch RootObject.
  SetParams(p);
  RootObject = NewObject(nullptr, Mesh, Texture, rmAlphaBlend, false);
}

void TRotateCloud::SetParams(std::span<const float> P) {
  UScroll = ParamAt(P, 0);
  VSpeed = VSpeedStart = ParamAt(P, 1);
  Start = RoundToInt(ParamAt(P, 2));
  MaxShift = ParamAt(P, 3);
  VSlowdown = ParamAt(P, 4);
}

void TRotateCloud::Move() {
  TSceneryPiece::Move();
  RootObject->ScrollUV(UScroll, 0);
  const int32_t d = Distance();
  // Past Start, V scrolls by VSpeed until Shifted reaches MaxShift, and the last step can
  // overshoot by up to one VSpeed. VSpeed drops by VSlowdown only while it is above it: 0.05 with
  // slowdown 0.01 goes 0.04, 0.03, 0.02, 0.01 and then stays.
  if (d >= Start && Shifted < MaxShift) {
    RootObject->ScrollUV(0, -VSpeed);
    Shifted += VSpeed;
    if (VSpeed > VSlowdown) VSpeed -= VSlowdown;
  } else if (d < Start && Shifted > 0) {
    RootObject->ScrollUV(0, Shifted);
    Shifted = 0;
    VSpeed = VSpeedStart;
  }
}

void TRotateCloud::Teardown() {
  // The vertical scroll this piece added is put back before the base teardown.
  if (Shifted > 0 && RootObject) {
    RootObject->ScrollUV(0, Shifted);
    Shifted = 0;
  }
  TSceneryPiece::Teardown();
}

// ---------------------------------------------------------------------------
// TBuildingMove and TBuildingSmoke

void TCameraWrappedPiece::SetParams(std::span<const float> P) {
  SpanX = ParamAt(P, 0);
  SpanZ = ParamAt(P, 1);
  StepX = ParamAt(P, 2);
  StepZ = ParamAt(P, 3);
  Start = Trunc(ParamAt(P, 4));
  End = Trunc(ParamAt(P, 5));
  MoveUnderOverlay(RootObject.get());
}

int32_t TCameraWrappedPiece::WrapWithinWindow() {
  const int32_t d = Distance();
  // Wrapping happens only inside [Start, End); the distance is returned so that callers need not
  // read it again.
  if (d >= Start && d < End) WrapAroundCamera(RootObject.get(), SpanX, SpanZ, StepX, StepZ);
  return d;
}

TBuildingMove::TBuildingMove(TOBJList* Owner, TQMMesh* Mesh, TBXTexture* Texture, const TMeshMaterial& /*Material*/,
                             float SpanX_, float SpanZ_, float StepX_, float StepZ_, float Start_, float End_)
    : TCameraWrappedPiece(Owner) {
  Name = "TBuildingMove";
  RootObject = NewObject(nullptr, Mesh, Texture, rmAlphaTest, true);
  const float p[6] = {SpanX_, SpanZ_, StepX_, StepZ_, Start_, End_};
  SetParams(p);
}

void TBuildingMove::Move() {
  TSceneryPiece::Move();
  WrapWithinWindow();
}

TBuildingSmoke::TBuildingSmoke(TOBJList* Owner, float SpanX_, float SpanZ_, float StepX_, float StepZ_,
                               float Start_, float End_)
    : TCameraWrappedPiece(Owner) {
  Name = "TBuildingSmoke";
  RootObject = NewObject(nullptr, nullptr, nullptr, rmOpaque, false);
  const float tapers[2] = {1.08f, 1.1f};
  for (int i = 0; i < 2; ++i) {
    auto& r = Ribbons[i];
    r = std::make_unique<TPolyLine>(Scene(), RootObject.get(), 10, 1.0f, TexStageCloud,
                                    TQMUVRect{0.0f, 0.0f, 2.0f, 1.0f}, rmAlphaBlend);
    // Both ribbons start as opaque black, laid out along local Z one unit apart.
    r->Object->SetVertexColor(255, 0, 0, 0);
    for (int32_t j = 0; j <= 10; ++j) r->SetPoint(j, MakeVector3(0, 0, float(j)));
    // The second ribbon widens faster (1.1 per point against 1.08).
    r->SetTaper(tapers[i]);
  }
  const float p[6] = {SpanX_, SpanZ_, StepX_, StepZ_, Start_, End_};
  SetParams(p);
}

void TBuildingSmoke::Move() {
  TSceneryPiece::Move();
  const int32_t d = WrapWithinWindow();
  Ribbons[0]->Object->ScrollUV(UScroll, 0);
  // The second layer scrolls at 0.7 of the speed, so the two layers drift apart.
  Ribbons[1]->Object->ScrollUV(0.7f * UScroll, 0);
  if (d > 38999) Kill();
}

int TBuildingSmoke::Draw() {
  // Both ribbons are refreshed every draw; the return value counts one ribbon's segments.
  for (auto& r : Ribbons) r->Update();
  return Ribbons[0]->SegmentCount;
}

// ---------------------------------------------------------------------------
// TRoopSlideMesh

TRoopSlideMesh::TRoopSlideMesh(TOBJList* Owner, TQMMesh* Mesh, const TMeshMaterial& Material, TBXTexture* Texture,
                               int32_t RenderMode)
    : TSceneryPiece(Owner) {
  Name = "TRoopSlideMesh";
  RootObject = NewObject(nullptr, Mesh, Texture, RenderMode, true);
  if (RootObject->Frame) RootObject->Frame->SetMaterialTree(MaterialOf(Material));
}

void TRoopSlideMesh::SetParams(std::span<const float> P) {
  StartX = ParamAt(P, 0);
  WrapX = ParamAt(P, 1);
  WrapLength = ParamAt(P, 2);
  Speed = ParamAt(P, 3);
  // RoundEven makes each spin a whole number for Rotate.
  SpinX = RoundEven(ParamAt(P, 4));
  SpinY = RoundEven(ParamAt(P, 5));
  SpinZ = RoundEven(ParamAt(P, 6));
  // Only X is reset to StartX; Y and Z stay where they are.
  RootObject->SetPosition(StartX, RootObject->GetY(), RootObject->GetZ());
}

void TRoopSlideMesh::Move() {
  TSceneryPiece::Move();
  // The manager placed the root after SetParams: back to the start once.
  if (Age == 1) RootObject->SetPosition(StartX, RootObject->GetY(), RootObject->GetZ());
  RootObject->MoveBy(Speed, 0, 0);
  const float x = RootObject->GetX();
  // When it passes WrapX, the root jumps back by WrapLength. Example: StartX 0, Speed 2, WrapX
  // 100, WrapLength 200. At 100 it jumps to -100, so with WrapX - WrapLength = StartX the travel
  // would always restart at the start.
  if (Speed > 0 && x >= WrapX) RootObject->MoveBy(-WrapLength, 0, 0);
  else if (Speed <= 0 && x <= WrapX) RootObject->MoveBy(WrapLength, 0, 0);
  RootObject->Rotate(SpinX, SpinY, SpinZ);
}

// ---------------------------------------------------------------------------
// Makers of the stage's set-piece types

namespace {

// When a source does not supply a mesh, material or render mode, these return null, a default
// material or 0.
TQMMesh* MeshOf(const TSetPieceSource& S, int32_t N) { return S.Mesh ? S.Mesh(N) : nullptr; }

TMeshMaterial MaterialOfMesh(const TSetPieceSource& S, int32_t N) {
  const TMeshMaterial* m = S.Material ? S.Material(N) : nullptr;
  return m ? *m : TMeshMaterial{};
}

int32_t RenderModeOf(const TSetPieceSource& S, int32_t N) { return S.RenderMode ? S.RenderMode(N) : 0; }

float Param(const TSetPieceSource& S, size_t I) { return ParamAt(S.Params, I); }

struct TBoardKind {
  int32_t Type;
  TQMUVRect UV;
  float AlphaBase;
};
// Each entry gives one board type its texture region and starting alpha.
constexpr TBoardKind kBoards[] = {
    {517, {0.0f, 0.0f, 0.5f, 0.5f}, 128.0f},    {518, {0.5f, 0.0f, 1.0f, 0.5f}, 128.0f},
    {519, {0.0f, 0.5f, 0.5f, 1.0f}, 255.0f},    {545, {0.0f, 0.0f, 0.5f, 0.5f}, 128.0f},
    {546, {0.5f, 0.01f, 1.0f, 0.49f}, 128.0f},  {547, {0.005f, 0.5f, 0.495f, 1.0f}, 255.0f},
};

bool RegisterSceneryMakers() {
  // Each maker is keyed by a range of type numbers (first, last) and gets the owner list and the
  // source.
  RegisterSetPiece(516, 516, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
    return new TBattleShip3(&W, MeshOf(S, 26), S.Texture, MaterialOfMesh(S, 26), RoundToInt(Param(S, 0)),
                            RoundToInt(Param(S, 1)), Param(S, 2));
  });
  for (const TBoardKind& k : kBoards)
    RegisterSetPiece(k.Type, k.Type, [k](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
      return new TBoardControl(&W, S.Texture, k.UV, Param(S, 0), Param(S, 1), Param(S, 2), k.AlphaBase, Param(S, 3),
                               Param(S, 4));
    });
  RegisterSetPiece(522, 522, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
    // The smoke takes slot 0 as its U scroll and slot 3 as its taper.
    return new TBattleShipSmoke(&W, 0, Param(S, 0), Param(S, 3));
  });
  RegisterSetPiece(523, 523, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
    return new TBattleShipFire(&W, S.Texture, Param(S, 0), Param(S, 1), Param(S, 2), Param(S, 3));
  });
  for (int32_t type : {526, 527})
    RegisterSetPiece(type, type, [type](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
      // Type 526 takes mesh 38 and type 527 takes mesh 39.
      return new TRotateMesh(&W, MeshOf(S, type == 526 ? 38 : 39), S.Texture);
    });
  for (int32_t type : {538, 541})
    RegisterSetPiece(type, type, [type](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
      const int32_t mesh = type == 538 ? 56 : 60;
      return new TBuildingMove(&W, MeshOf(S, mesh), S.Texture, MaterialOfMesh(S, mesh), Param(S, 0), Param(S, 1),
                               Param(S, 2), Param(S, 3), Param(S, 4), Param(S, 5));
    });
  RegisterSetPiece(539, 539, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
    return new TBuildingSmoke(&W, Param(S, 0), Param(S, 1), Param(S, 2), Param(S, 3), Param(S, 4), Param(S, 5));
  });
  RegisterSetPiece(540, 540, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
    return new TRotateCloud(&W, MeshOf(S, 59), S.Texture, Param(S, 0), Param(S, 1), Param(S, 2), Param(S, 3),
                            Param(S, 4));
  });
  RegisterSetPiece(549, 551, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
    // The three types map onto three consecutive meshes: 549 goes to 37, 550 to 38 and 551 to 39.
    const int32_t mesh = S.Type - 549 + 37;
    return new TRoopSlideMesh(&W, MeshOf(S, mesh), MaterialOfMesh(S, mesh), S.Texture, RenderModeOf(S, mesh));
  });
  return true;
}

// The makers are registered during static initialization of this translation unit.
const bool kSceneryMakers = RegisterSceneryMakers();

}  // namespace
