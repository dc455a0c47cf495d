/*
 * Flies 3D missiles for stage set pieces. A TMissile3DGen placed by a stage builds two smoke
 * trails up front. Once the scroll distance reaches its launch point, it hands them to one or two
 * TMissile3D and kills itself. In dive mode a missile is a shootable enemy steering in screen
 * space round the player; in cruise mode it steers in world space round a point ahead of the
 * camera. Each step the missile feeds its new world position to its TMissileSmoke3D, which keeps a
 * ring of samples for its ribbon; when the missile ends, it leaves a fading TFireBall and sets its
 * trail fading.
 */
#include "effects/Missile3D.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "effects/Ribbon3D.h"
#include "effects/SetPieceKit.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEX.h"

using setpiece::Distance;
using setpiece::Scene;

namespace {

// The glow of a missile and of a fireball: the round flare of "Effects1.bmp".
constexpr TQMUVRect kFlareUV{0.0f, 0.75f, 0.25f, 1.0f};
// The diving missile's picture in the episode's enemy sheet.
constexpr uint16_t kMissileCell[4] = {192, 48, 239, 95};

// Returns the world point under screen position (X, Y), or a default vector when the world has no
// scene.
TVector3 ScreenPoint(const TOBJList* World, float X, float Y) {
  const TSceneManager* sm = Scene(World);
  return sm ? sm->ScreenToWorld(X, Y) : TVector3{};
}

}  // namespace

// ---------------------------------------------------------------------------
// TMissileSmoke3D

TMissileSmoke3D::TMissileSmoke3D(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t PointCount_) : TOBJ(Owner) {
  Name = "TMissileSmoke3D";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  // At least two points, since the ribbon has PointCount - 1 segments.
  PointCount = std::max(PointCount_, 2);
  TSceneManager* sm = Scene(Owner);
  Root.reset(setpiece::NewNode(sm));
  // Kept hidden until the first SetHead, so a trail never shows before its missile moves.
  SetHidden(Root.get(), true);
  Ribbon = std::make_unique<TPolyLine>(sm, Root.get(), PointCount - 1, 0.8f, TexStageCloud,
                                       TQMUVRect{0.0f, 0.0f, 2.0f, 1.0f}, rmAlphaBlend);
  Ribbon->Object->SetPosition(0, 0, 0);
  // Points is a ring buffer indexed from Head; see Move.
  Points.assign(size_t(PointCount), TVector3{});
}

TMissileSmoke3D::~TMissileSmoke3D() = default;

void TMissileSmoke3D::ResetAt() {
  // Collapses every point onto one spot, so the trail starts with zero length.
  const TVector3 w = ScreenPoint(Owner, float(X), float(Y));
  for (int32_t i = 0; i < PointCount; ++i) {
    Points[size_t(i)] = w;
    Ribbon->SetPoint(i, w);
  }
}

void TMissileSmoke3D::SetHead(const TVector3& Position, const TVector3&) {
  HeadPosition = Position;
  if (!Active) {
    Active = true;
    SetHidden(Root.get(), false);
  }
}

void TMissileSmoke3D::Move() {
  TOBJ::Move();
  if (!Active) {
    // A missile that ended before its first step never showed its trail:
    // there is nothing to fade.
    if (Fading) Kill();
    return;
  }
  const int32_t n = PointCount;
  // Slot Head - 1 always holds the live head position.
  Points[size_t(Mod(Head - 1 + n, n))] = HeadPosition;
  // Every third step the ring is written out and Head advances, freezing the sample just taken; 48
  // points thus span about 144 steps of flight. On the other steps only the ribbon's last point
  // moves with the head.
  if (Mod(Age, 3) == 0) {
    // Oldest first: entry Head is the oldest once the head was written
    // behind it.
    for (int32_t i = 0; i < n; ++i) Ribbon->SetPoint(i, Points[size_t(Mod(Head + i, n))]);
    Head = Mod(Head + 1, n);
  } else {
    Ribbon->SetPoint(n - 1, Points[size_t(Mod(Head + n - 1, n))]);
  }
  // Scrolls the smoke texture along the ribbon.
  Ribbon->Object->ScrollUV(0.04f, 0.0f);
  if (Fading) {
    // The colour is set before Alpha drops by 4, and the trail dies once Alpha reaches 0.
    Ribbon->Object->SetVertexColor(fx::LowByte(Alpha), 255, 255, 255);
    Alpha -= 4;
    if (Alpha <= 0) Kill();
  }
}

int TMissileSmoke3D::Draw() {
  // Returns the ribbon's segment count as its draw count; an inactive trail draws nothing.
  if (!Active) return 0;
  Ribbon->Update();
  return Ribbon->SegmentCount;
}

// ---------------------------------------------------------------------------
// TMissile3D

TMissile3D::TMissile3D(TOBJList* Owner, TMissileSmoke3D* Smoke_, int32_t X_, int32_t Y_, float Homing_,
                       int32_t Mode_, int32_t EndDistance_)
    : TOBJ(Owner), Homing(Homing_), Mode(Mode_), EndDistance(EndDistance_) {
  Name = "TMissile3D";
  // Only the diving missile is an enemy; the cruising one is in the overlay group.
  Group = Mode == 0 ? GroupEnemy : GroupOverlay;
  MaxHP = HP = LockHP = 30;
  // Harmless until Dive arms it with 1000 at step 30.
  Damage = 0;
  ScoreValue = 10000;
  Id = NextObjectId++;
  // 1. The orbit round the target: radius first, then the step (the order
  // of the draws is part of the replay).
  X = X_;
  Y = Y_;
  Radius = GameRandom(Owner, 100) + 50;
  OrbitStep = GameRandom(Owner, 32) + 16;
  // The missile dies if the distance later falls below this launch value.
  StartDistance = Distance(Owner);
  // 2. A diving missile is an enemy with a body to shoot.
  if (Mode == 0) {
    if (TJoint* j = fx::AddPivotPart(*this, 0, 48, 48, 24, 24, float(X), float(Y), 12000, 1)) {
      TSpriteEX& s = *j->Sprite;
      s.AddPattern(TexStageEnemy, kMissileCell[0], kMissileCell[1], kMissileCell[2], kMissileCell[3]);
      s.AddHitArea({0, 0}, {0, 48}, {48, 48}, {48, 0}, 1);
      s.Collidable = 1;
      j->SetAngle(512);
    }
  }
  // 3.
  Mesh = std::make_unique<TFrameManager>(Scene(Owner), nullptr, MeshMissile, TexStageMissile, rmOpaque, true, false,
                                         false);
  // 4.
  Smoke = Smoke_;
  // The world list takes the smoke and the missile reaches it through Smoke.Get(), so the trail
  // can outlive the missile.
  if (Smoke_ && Owner) Owner->Add(Smoke_);
  ScreenPosition = MakeVector2(float(X), float(Y));
  WorldPosition = ScreenPoint(Owner, float(X), float(Y));
  // ResetAt collapses the trail at the smoke's own X and Y, set when the smoke was built.
  if (Smoke_) Smoke_->ResetAt();
  fx::PlaySound(Owner, 4, 4);
}

TMissile3D::~TMissile3D() = default;

void TMissile3D::Teardown() {
  // The trail is told to fade rather than killed, so it lingers after the missile.
  if (TMissileSmoke3D* s = Smoke.Get()) s->StartFading();
}

void TMissile3D::Advance(const TVector3& W) {
  if (TMissileSmoke3D* s = Smoke.Get()) s->SetHead(W, WorldVelocity);
  // The mesh goes to the previous WorldPosition before W replaces it, so it lags the smoke head by
  // one step. LookAt aims it along the motion and rolls it by 32 units per step of age.
  Mesh->SetPosition(WorldPosition.X, WorldPosition.Y, WorldPosition.Z);
  if (Mesh->Frame) {
    const TQMFrame* root = Scene(Owner) ? Scene(Owner)->RootFrame : nullptr;
    Mesh->Frame->LookAt(root, Vec3Add(W, WorldVelocity), WrapMul(32, Age), root);
  }
  WorldPosition = W;
}

bool TMissile3D::Dive() {
  // 1. A point circling the ship.
  const int32_t phi = int32_t((int64_t(Age) * OrbitStep) & 4095);
  const TVector2 target = MakeVector2(float(Owner->PlayerX) + float(Radius) * fx::Cos(phi),
                                      float(Owner->PlayerY) + float(Radius) * fx::Sin(phi));
  // 2. Past the end: the burst, and nothing moves any more.
  if (Distance(Owner) > EndDistance) {
    SpawnObject(*Owner, "TEnergyBallBurst", {X, Y, 4, 120, 3.0});
    Kill();
    fx::PlaySound(Owner, 17, 9);
    return false;
  }
  // 3.
  const TVector2 d = Vec2Sub(target, ScreenPosition);
  // Homing is cut tenfold at step 5: a hard first turn, then gentle tracking.
  if (Age == 5) Homing /= 10;
  // Velocity moves a fraction Homing of the way toward the full offset to the target. With Homing
  // 0.5, offset (100, 0) and velocity 0, it becomes (50, 0).
  ScreenVelocity = Vec2Add(ScreenVelocity, Vec2Scale(Vec2Sub(d, ScreenVelocity), Homing));
  if (Age == 30) Damage = 1000;
  // From step 31 the speed is capped at 5 pixels a step.
  if (Age > 30 && Vec2Length(ScreenVelocity) > 5) ScreenVelocity = Vec2SetLength(ScreenVelocity, 5);
  // 4.
  const TVector2 s = Vec2Add(ScreenPosition, ScreenVelocity);
  const TVector3 w = ScreenPoint(Owner, s.X, s.Y);
  // World velocity is the step between the projected points.
  WorldVelocity = Vec3Sub(w, WorldPosition);
  // 5.
  if (Parts[0]) Parts[0]->MoveTo(s.X, s.Y);
  X = RoundToInt(s.X);
  Y = RoundToInt(s.Y);
  ScreenPosition = s;
  Advance(w);
  return true;
}

void TMissile3D::Cruise() {
  // 1. A point circling the middle of the screen, ahead of the camera.
  const int32_t phi = int32_t((int64_t(Age) * OrbitStep + 3072) & 4095);
  const TVector3 target =
      ScreenPoint(Owner, 320.0f + float(Radius) * fx::Cos(phi), 240.0f + float(Radius) * fx::Sin(phi));
  // Speed relative to a scroll speed of 5: a ScrollSpeed of 5 gives 1.0.
  const double s = double(Owner->ScrollSpeed) / 5.0;
  if (Distance(Owner) <= EndDistance) {
    // 2. Steer; without boost the speed stays what it was.
    const TVector3 d = Vec3Sub(target, WorldPosition);
    // In the first two steps the held speed is a tenth of the distance to the target; after that
    // it is the current speed.
    const float keep = Age < 2 ? Vec3Length(d) / 10.0f : Vec3Length(WorldVelocity);
    WorldVelocity = Vec3Add(WorldVelocity, Vec3Scale(Vec3Sub(d, WorldVelocity), Homing));
    // Below 1.1 only the direction changes; at higher scroll speeds the steered speed stands.
    if (s < 1.1) WorldVelocity = Vec3SetLength(WorldVelocity, keep);
  } else if (Vec3Length(WorldVelocity) < 1) {
    // 3. Past the end it flies straight on, speeding up to at least 1.
    WorldVelocity = Vec3Scale(WorldVelocity, 1.05f);
  }
  // 4.
  Advance(Vec3Add(WorldPosition, WorldVelocity));
}

void TMissile3D::Move() {
  TOBJ::Move();
  // 1.
  if (Mode == 0) {
    // A dive that ended returns false, and nothing else runs this step.
    if (!Dive()) return;
  } else {
    Cruise();
  }
  // 2.
  if (Age - GrazeAge >= 40) Grazed = false;
  // 3.
  if (Parts[0] && Parts[0]->Sprite->Visible && HP <= 0) Defeated();
  // 4.
  const int64_t distance = Distance(Owner);
  // Scrolling back before the launch point, or going past the end plus ExtraDistance, removes the
  // missile.
  if (distance < StartDistance) Kill();
  if (distance >= int64_t(EndDistance) + ExtraDistance) Kill();
}

void TMissile3D::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  switch (Other->Group) {
    case GroupPlayer:
      // The graze bonus is paid at most once per 40-step window.
      if (!Grazed && Other->PartHit[0]) {
        AwardGrazeBonus(Owner, this);
        Grazed = true;
        GrazeAge = Age;
      }
      // AttackSerial makes each player attack count once, however many steps its contact lasts.
      if (Other->PartHit[17] && AttackSerial < Other->AttackSerial) {
        HP = WrapSub(HP, Other->Damage);
        fx::PlaySound(Owner, 7, 7);
        AttackSerial = Other->AttackSerial;
      }
      // The ship takes the damage in its own Hit.
      if (Other->PartHit[1] && Damage > 0) Kill();
      break;
    case GroupPlayerShot:
    case GroupPlayerMissile:
      HP = WrapSub(HP, Other->Damage);
      fx::PlaySound(Owner, 7, 7);
      // The killing shot's ScoreMultiplier is copied onto the missile.
      if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  // LockHP follows the lowest HP seen.
  LockHP = std::min(LockHP, HP);
}

void TMissile3D::Kill() {
  // One fireball, however many reasons the missile has to end this step.
  if (!Dead && Owner) Owner->Add(new TFireBall(Owner, WorldPosition));
  TOBJ::Kill();
}

void TMissile3D::Defeated() {
  if (Owner) SpawnObject(*Owner, "TExpmiddle", {X, Y, 0, 0, 0});
  TOBJ::Defeated();
}

int TMissile3D::Draw() {
  if (Dead) return 0;
  // The flare sits at the mesh's world position, at scale 1 and alpha 255.
  setpiece::QueueGlow(Owner, setpiece::WorldPosition(Mesh.get()), 1, 1, kFlareUV, 255, TexEffects1);
  TOBJ::Draw();
  return 1;
}

// ---------------------------------------------------------------------------
// TMissile3DGen

TMissile3DGen::TMissile3DGen(TOBJList* Owner, float ModeCode, float P0, float P1, float P2, float P3, float P4)
    : TSetPiece(Owner) {
  Name = "TMissile3DGen";
  Group = GroupOverlay;
  const int32_t code = RoundToInt(ModeCode);
  // Code 2 is cruise mode with a 128-point trail; other codes use 48 points.
  Mode = code == 2 ? 1 : code;
  const int32_t points = code == 2 ? 128 : 48;
  const float p[5] = {P0, P1, P2, P3, P4};
  SetParams(p);
  FRoot.reset(setpiece::NewNode(Scene(Owner)));
  // Both trails are built now, before any missile, at the launcher's X and Y.
  for (auto& s : SmokePair) s = std::make_unique<TMissileSmoke3D>(Owner, X, Y, points);
}

// A smoke never handed to a missile was never in the world: it goes with
// the launcher (one launched missile leaves the second one here).
TMissile3DGen::~TMissile3DGen() = default;

void TMissile3DGen::SetParams(std::span<const float> P) {
  // Parameters in order: launch distance, end distance, homing, X, Y.
  LaunchDistance = RoundToInt(ParamAt(P, 0));
  EndDistance = RoundToInt(ParamAt(P, 1));
  Homing = ParamAt(P, 2);
  X = RoundToInt(ParamAt(P, 3));
  Y = RoundToInt(ParamAt(P, 4));
}

void TMissile3DGen::Move() {
  TOBJ::Move();
  const int32_t distance = Distance(Owner);
  // 1.
  if (distance >= LaunchDistance && !Launched) {
    // release hands the smoke to the missile, which gives it to the world.
    if (SmokePair[0]) Owner->Add(new TMissile3D(Owner, SmokePair[0].release(), X, Y, Homing, Mode, EndDistance));
    // At the highest effect level a cruise launch adds a second missile 1400 to the right, with
    // half the homing.
    if (Mode == 1 && EffectLevel == 2 && SmokePair[1])
      Owner->Add(new TMissile3D(Owner, SmokePair[1].release(), WrapAdd(X, 1400), Y, Homing / 2, 1, EndDistance));
    Launched = true;
    Kill();
  }
  // 2.
  if (distance < LaunchDistance) Launched = false;
}

// ---------------------------------------------------------------------------
// TFireBall

TFireBall::TFireBall(TOBJList* Owner, const TVector3& Position_) : TOBJ(Owner), Position(Position_) {
  Name = "TFireBall";
  Group = GroupOverlay;
}

void TFireBall::Move() {
  TOBJ::Move();
  // Fades by 2 a step and dies at 0.
  Alpha -= 2;
  if (Alpha <= 0) Kill();
}

int TFireBall::Draw() {
  if (Dead) return 0;
  // Eight times the missile's flare, with alpha from the low byte of Alpha.
  setpiece::QueueGlow(Owner, Position, 8, 8, kFlareUV, fx::LowByte(Alpha), TexEffects1);
  return 1;
}

// ---------------------------------------------------------------------------
// The launchers a stage places: 520 cruise, 521 dive, 548 cruise with the
// long trail.

namespace {

TSetPieceMaker LauncherMaker(float ModeCode) {
  // Each maker captures its mode code and passes the source's first five parameters.
  return [ModeCode](TOBJList& World, const TSetPieceSource& Source) -> TSetPiece* {
    const auto p = Source.Params;
    return new TMissile3DGen(&World, ModeCode, ParamAt(p, 0), ParamAt(p, 1), ParamAt(p, 2), ParamAt(p, 3),
                             ParamAt(p, 4));
  };
}

const bool kReg520 = RegisterSetPiece(520, 520, LauncherMaker(1.0f));
const bool kReg521 = RegisterSetPiece(521, 521, LauncherMaker(0.0f));
const bool kReg548 = RegisterSetPiece(548, 548, LauncherMaker(2.0f));

}  // namespace
