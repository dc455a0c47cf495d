/*
 * The large ship's build and flight. The constructor makes the hull as joint part 0, which holds
 * the hit quad; when ExEffects is set it adds an additive, bump-mapped copy as part 1, a child of
 * the hull. Each Move either follows the flight path while HP is above zero or steps the death
 * spin, and calls Defeated only once HP is gone and SpinRate has fallen to zero. The mode routines
 * switch on State[0] and count with Timer[0]. On each change of step they set the count to -1, so
 * FollowPath's wrap-add makes the new step start at 0.
 */
#include "actors/enemies/Zako3Ship.h"

#include "actors/ProjectileRules.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// The hull picture stands nose down on the sheet, 160 px wide and 384 tall;
// turned a quarter clockwise the nose points left. The pivot and the hit quad
// are in the picture's own pixels.
constexpr int kHullW = 160, kHullH = 384;
constexpr int kTexX = 352, kTexY = 0;
constexpr float kPivotX = 80, kPivotY = 128;
constexpr int kQuadX1 = 32, kQuadY1 = 48, kQuadX2 = 128, kQuadY2 = 352;

TJoint* HullPart(TEnemy& E, int Index, uint16_t Priority, uint8_t Blend) {
  TJoint* j = fx::AddPivotPart(E, Index, kHullW, kHullH, kPivotX, kPivotY, float(E.X), float(E.Y), Priority, Blend);
  j->Sprite->AddPattern(TexStageEnemy, kTexX, kTexY, kTexX + kHullW, kTexY + kHullH);
  // Commanders get a red tint on every hull part, the haze included.
  if (E.IsCommander) fx::SetRGB(*j->Sprite, 255, 64, 64);
  return j;
}

}  // namespace

TZako3_01::TZako3_01(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX_, int32_t TargetY_, int32_t Mode_,
                     bool Commander)
    : TEnemy(Owner, "TZako3_01", X, Y, 240, 100, 50000, 5000, Commander, TEnemyFeedback::Flash),
      Mode(Mode_),
      TargetX(TargetX_),
      TargetY(TargetY_) {
  State[0] = LargeShipStart;
  MakeGauge(-128, 32);
  TJoint* hull = HullPart(*this, 0, 16500, sbAlpha);
  shots::AddHitBox(*hull->Sprite, kQuadX1, kQuadY1, kQuadX2, kQuadY2);
  hull->Sprite->Collidable = 1;
  if (ExEffects) {
    TJoint* haze = HullPart(*this, 1, 16000, sbAdd);
    TSpriteEX& s = *haze->Sprite;
    s.SetColorComponent(160, 0);
    s.EffectMode = 1;
    s.EffectZoom = 2.9f;
    s.BumpTexture = TexStageEnemy;
    s.EffectAmount = 2.0f;
    hull->Add(haze);
  }
  hull->MoveTo(float(X), float(Y));
  // A quarter turn, so the nose, the picture's +y, points left.
  hull->SetAngle(1024);
}

void TZako3_01::Move() {
  TOBJ::Move();
  ReadPosition(true);
  if (HP <= 0) DeathSpin();
  else FollowPath();
  // While the spin still runs the ship is not yet defeated, so the explosion waits for the spin to
  // die down.
  if (HP <= 0 && SpinRate == 0) Defeated();
  FlashRestoreTest();
  ReleaseGrazeLatch();
  GaugeHideTest();
  // Stage clear blows up every ship still flying, whatever its HP.
  if (Owner->StageCleared) {
    SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
    Kill();
  }
}

void TZako3_01::FollowPath() {
  if (Mode == 0) GlideAndFire();
  else if (Mode == 1) AimAndRam();
  // Other modes have no motion of their own; the step count still runs.
  Timer[0] = WrapAdd(Timer[0], 1);
}

// The escape tests below read X and Y as the step read them before moving.
void TZako3_01::GlideAndFire() {
  int32_t& s = State[0];
  int32_t& c = Timer[0];
  TJoint* root = Parts[0];
  switch (s) {
    case LargeShipStart:
      root->SetTarget(TargetX, TargetY, 48);
      s = LargeShipGlide;
      c = -1;
      break;
    case LargeShipGlide:
      root->Approach();
      // The glide lasts 62 steps, with c running from 0 to 61.
      if (c > 60) {
        s = LargeShipFire;
        c = -1;
      }
      break;
    case LargeShipFire:
      root->Approach();
      // The fan, a pair at a time, opening from ahead to straight back.
      switch (c) {
        // Pairs go out at steps 5, 15, 25 and 35, at ±512, ±1024 and ±1536, then both at 2048. The
        // mirrored angles close at straight back.
        case 5:
          FireShot(X, Y - 32, -512);
          FireShot(X, Y + 32, 512);
          break;
        case 15:
          FireShot(X - 16, Y - 32, -1024);
          FireShot(X - 16, Y + 32, 1024);
          break;
        case 25:
          FireShot(X - 32, Y - 32, -1536);
          FireShot(X - 32, Y + 32, 1536);
          break;
        case 35:
          FireShot(X - 48, Y - 32, 2048);
          FireShot(X - 48, Y + 32, 2048);
          break;
        default: break;
      }
      // The pairs' steps and 120 do not depend on Rounds, so every round fires the same fan.
      if (c == 120) {
        s = LargeShipHoming;
        c = -1;
      }
      break;
    case LargeShipHoming:
      switch (c) {
        case 0:
          FireHoming(X + 32, Y - 32, 0);
          FireHoming(X + 32, Y + 32, 0);
          break;
        case 60:
          FireHoming(X + 56, Y - 32, -512);
          FireHoming(X + 56, Y + 32, 512);
          break;
        case 120:
          FireHoming(X + 80, Y - 32, -1024);
          FireHoming(X + 80, Y + 32, 1024);
          break;
        default: break;
      }
      // Homing cores go out at 0, 60 and 120; at 180 the round ends. After the second round the
      // ship leaves, so mode 0 fires the fan and the cores twice.
      if (c == 180) {
        Rounds += 1;
        s = Rounds >= 2 ? LargeShipLeave : LargeShipFire;
        c = -1;
      }
      break;
    case LargeShipLeave:
      // The speed grows with the count: 1 px per step at c = 10, 10 px at c = 100.
      root->MoveBy(float(-0.1 * c), 0);
      EscapeTest();
      break;
    default: break;
  }
}

void TZako3_01::AimAndRam() {
  int32_t& s = State[0];
  int32_t& c = Timer[0];
  TJoint* root = Parts[0];
  switch (s) {
    case LargeShipStart:
      root->SetTarget(TargetX, TargetY, 32);
      s = LargeShipGlide;
      c = -1;
      break;
    case LargeShipGlide:
      root->Approach();
      // The nose (the picture's +y) toward the ship.
      root->SetAngle(AngleTo(float(X), float(Y), float(Owner->PlayerX), float(Owner->PlayerY)) + 3072);
      if (c > 180) {
        s = LargeShipFire;
        c = -1;
      }
      break;
    case LargeShipFire:
      // The ram moves along the hull's own +y, at the heading last set in the glide, 0.1 px per
      // step faster each step.
      root->MoveLocal(0, float(0.1 * c));
      EscapeTest();
      break;
    default: break;
  }
}

void TZako3_01::FireShot(int32_t SX, int32_t SY, int32_t Angle) {
  TOBJList& w = *Owner;
  SpawnObject(w, "TBoss3Shot", {SX, SY, Angle, 10, 500, 0.0, 1.0, 1});
  SpawnObject(w, "TFCircle", {SX, SY, 1, Angle, 0});
  EnemySound(Owner, 24, 9);
}

void TZako3_01::FireHoming(int32_t SX, int32_t SY, int32_t Angle) {
  TOBJList& w = *Owner;
  EnemySound(Owner, 22, 10);
  SpawnObject(w, "TMissileFlash", {SX, SY});
  SpawnObject(w, "TZakoHomingCore2", {SX, SY, Angle, 3});
}

void TZako3_01::ShotDamage(TOBJ* Other) {
  TEnemy::ShotDamage(Other);
  // The killing shot's multiplier is kept for the score of the kill.
  if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
}

// The spin rate is four times the blade's damage.
void TZako3_01::BladeKill(TOBJ* Other) { StartSpin(WrapMul(4, Other->Damage)); }

void TZako3_01::StartSpin(int32_t Rate) {
  SpinRate = StartSlicedSpin(*this, Rate);
  // The death spin counts its own steps from 0.
  Timer[1] = 0;
}

void TZako3_01::DeathSpin() { SlicedSpinStep(*this, SpinRate, Timer[1]); }

void TZako3_01::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
}

// The class is registered by name at static start, so SpawnObject can make it from six arguments.
static const bool kRegZako3_01 =
    RegisterObjectClass<TZako3_01, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako3_01");
