/*
 * Enemy beam projectiles, each a TOBJ with one or two sprite parts built with the shared
 * projectile helpers. Most harmful beams carry a TGraze that Hit feeds; only TZBeamPart and
 * TSpreadBeam call Release, so on the others the graze pays once. TZBeam2 attaches its glow to a
 * joint of another object and must detach it in Teardown. Launcher objects (T8WayBeam,
 * TBeamControl) draw nothing; they spawn beams by factory name on a step schedule and then end.
 */
#include "actors/StraightBeams.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using namespace shots;

// ---------------------------------------------------------------------------
// TZBeamPart, TZBeamPart2
// ---------------------------------------------------------------------------

TZBeamPart::TZBeamPart(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, float Thickness, bool Harmful)
    : TOBJ(Owner) {
  Name = "TZBeamPart";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 1000;
  Heading = Heading_;
  // A 64x64 quad pivoted at its centre. Scaling it 4 wide makes the segment 256 px long; the hit
  // box spans its full length and the middle 24 rows.
  TJoint* j = MakePart(*this, 0, X, Y, 64, 64, 1100, sbPremultiplied, TexEffects2, 0, 128, 63, 191, 32, 32);
  TSpriteEX& s = *j->Sprite;
  AddHitBox(s, 0, 20, 63, 44);
  // Harmless segments keep their hit area but never collide.
  s.Collidable = Harmful ? 1 : 0;
  s.SetScale(4.0f, Thickness);
  s.SetColorComponent(150, 2);
  s.SetColorComponent(150, 3);
  s.SetColorComponent(100, 0);
  j->MoveTo(float(X), float(Y));
  j->SetAngle(Heading);
}

void TZBeamPart::Fly() {
  TOBJ::Move();
  // Base Move runs first, then X and Y are read back before the 30-px step, so the bounds checks
  // see last step's position.
  fx::PositionFromSpriteRounded(*this);
  Parts[0]->MoveLocal(30, 0);
}

void TZBeamPart::Move() {
  Fly();
  Graze.Release(Age);
  // The bounds are tested on the position read before this step's move.
  if (OutsideFar(X, Y)) Kill();
}

void TZBeamPart::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);
}

TZBeamPart2::TZBeamPart2(TOBJList* Owner, int32_t X, int32_t Y, float DriftX_, float DriftY_, int32_t Heading,
                         float Thickness, bool Harmful)
    : TZBeamPart(Owner, X, Y, Heading, Thickness, Harmful) {
  Name = "TZBeamPart2";
  DriftX = DriftX_;
  DriftY = DriftY_;
}

void TZBeamPart2::Move() {
  Fly();
  // The drift is added after Fly has read X and Y, so it shows in the position only on the next
  // step.
  Parts[0]->MoveBy(DriftX, DriftY);
  Graze.Release(Age);
  if (OutsideFar(X, Y)) Kill();
}

// ---------------------------------------------------------------------------
// TZBeam2
// ---------------------------------------------------------------------------

TZBeam2::TZBeam2(TOBJList* Owner, TJoint* ParentJoint_, int32_t X_, int32_t Y_, float Thickness) : TOBJ(Owner) {
  Name = "TZBeam2";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 1000;
  ParentJoint = ParentJoint_;
  // ParentHeld records whether a holder was found; Teardown uses it to tell "holder freed" apart
  // from "holder never known".
  if (TOBJ* holder = JointHolder(Owner, ParentJoint)) {
    ParentHolder = holder;
    ParentHeld = true;
  }
  // The glow.
  TJoint* glow = MakePart(*this, 0, 0, 0, 64, 64, 12000, sbAdd, TexStageEnemy, 1, 145, 64, 208, 32, 32);
  glow->Sprite->MoveTo(float(X), float(Y));
  glow->Sprite->SetScale(4.0f, 4.0f);
  glow->Sprite->SetColorComponent(0, 0);
  // As a child of the parent joint, the glow turns and moves with the firer; the body is added
  // under the glow, so it follows too.
  if (ParentJoint) ParentIndex = ParentJoint->Add(glow);
  // The body, reaching 640 px from its pivot against its angle.
  TJoint* body = MakePart(*this, 1, 0, 0, 64, 64, 12000, sbAdd, TexStageEnemy, 30, 145, 34, 208, 64, 32);
  TSpriteEX& s = *body->Sprite;
  AddHitBox(s, 0, 16, 64, 48);
  s.Collidable = 1;
  s.MoveTo(float(X), float(Y));
  s.SetScale(10.0f, Thickness);
  s.SetColorComponent(0, 0);
  glow->Add(body);
}

void TZBeam2::Move() {
  TOBJ::Move();
  TSpriteEX& glow = *Parts[0]->Sprite;
  // Each third step the glow is shrunk to 0.9 of its size (3.6); the other steps reset it to 4.
  if (Mod(Age, 3) != 0) glow.SetScale(4.0f, 4.0f);
  else glow.Scale(0.9f, 0.9f);
  // Colour component 0 starts at 0 in both parts and rises 16 per step while the glow's value is
  // not 255.
  if (glow.GetColorComponent(0) != 255) {
    glow.AddColorComponent(16, 0);
    Parts[1]->Sprite->AddColorComponent(16, 0);
  }
  // Cancels the world's scroll shift of part 0 (unconditionally).
  Parts[0]->MoveBy(float(Owner->ScrollSpeed - 5), 0);
}

void TZBeam2::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);  // never released
}

void TZBeam2::Teardown() {
  // The parent no longer carries the glow. Looked up by identity, once: the
  // stored index may point at another child by now.
  if (Detached) return;
  Detached = true;
  // A holder that was found and has since been freed took the joint with it. Without a known
  // holder, the joint is still used.
  if (!ParentJoint || (ParentHeld && !ParentHolder.Get())) return;
  const int32_t i = ParentJoint->IndexOf(Parts[0]);
  if (i >= 0) ParentJoint->Delete(i);
}

// ---------------------------------------------------------------------------
// TLongBeam
// ---------------------------------------------------------------------------

TLongBeam::TLongBeam(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, float MaxLength_, float Speed_)
    : TOBJ(Owner) {
  Name = "TLongBeam";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 1000;
  Heading = Heading_;
  MaxLength = MaxLength_;
  Speed = Speed_;
  // The current counter value is used, and NextShotPriority then advances it for the next shot.
  const uint16_t prio = uint16_t(ShotPriorityCounter);
  // The texture rectangle runs from x 223 to 160, so it is mirrored. The pivot (0, 16) is on the
  // left edge, so the beam grows away from its root.
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, prio, sbAdd, TexStageEnemy, 223, 256, 160, 287, 0, 16);
  TSpriteEX& s = *j->Sprite;
  AddHitBox(s, 12, 4, 28, 28);
  s.Collidable = 1;
  s.SetAngle(Heading);
  NextShotPriority();
}

void TLongBeam::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  // L scales the 32-px quad, so the drawn length is Age x Speed px. With Speed 5 and MaxLength 20,
  // it reaches 640 px at Age 128 and then slides 5 px per step.
  const float L = float(Age) * Speed / 32.0f;
  if (L < MaxLength) {
    // A length of 0 cannot be scaled back from: the beam keeps its length
    // until it has one.
    if (L > 0) ScaleAlongSprite(s, Heading, L, 0.5f, true);
  } else {
    s.MoveLocal(Speed, 0);
  }
}

void TLongBeam::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);  // never released
}

// ---------------------------------------------------------------------------
// T8WayBeam
// ---------------------------------------------------------------------------

T8WayBeam::T8WayBeam(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "T8WayBeam";
  X = X_;
  Y = Y_;
  Group = GroupOverlay;
  // Masked to 0..4095; each later beam is 512 units (an eighth of the circle) further on.
  BaseHeading = AngleTo(float(X), float(Y), float(Owner->PlayerX), float(Owner->PlayerY)) & 4095;
}

void T8WayBeam::Move() {
  if (Mod(Age, 5) == 0) {
    SpawnObject(*Owner, "TLongBeam", {X, Y, BaseHeading + 512 * BeamCount, 20.0, 5.0});
    fx::PlaySound(Owner, 17, 10);
    BeamCount += 1;
  }
  // The eighth spawn sets BeamCount to 8, so the launcher ends in that same step.
  if (BeamCount >= 8) Kill();
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TSlowBeam
// ---------------------------------------------------------------------------

TSlowBeam::TSlowBeam(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading, int32_t Life_, float Speed_,
                     float Scale_)
    : TOBJ(Owner) {
  Name = "TSlowBeam";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 500;
  Speed = Speed_;
  Life = Life_;
  Scale = Scale_;
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, 5000, sbAdd, TexStageEnemy, 224, 256, 287, 319, 16, 16);
  TSpriteEX& s = *j->Sprite;
  AddHitBox(s, 4, 4, 28, 28);
  s.Collidable = 1;
  s.SetScale(Scale, Scale);
  s.SetAngle(Heading);
}

void TSlowBeam::Move() {
  TOBJ::Move();
  fx::PositionFromSprite(*this);
  TJoint& j = *Parts[0];
  j.MoveLocal(Speed, 0);
  // Every third step the beam flickers to 0.6 of Scale; the other steps restore Scale.
  if (Mod(Age, 3) != 0) j.Sprite->SetScale(Scale, Scale);
  else j.Sprite->Scale(0.6f, 0.6f);
  if (OutsideNear(X, Y)) Kill();
  // Two separate ends: leaving the near bounds, or Age passing Life.
  if (Age > Life) Kill();
}

void TSlowBeam::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);  // never released
}

// ---------------------------------------------------------------------------
// TSpreadBeam
// ---------------------------------------------------------------------------

TSpreadBeam::TSpreadBeam(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t AimX_, int32_t AimY_, float Speed_)
    : TOBJ(Owner) {
  Name = "TSpreadBeam";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 500;
  AimX = AimX_;
  AimY = AimY_;
  Speed = Speed_;
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, 16000, sbAdd, TexStageEnemy, 224, 256, 287, 319, 16, 16);
  TSpriteEX& s = *j->Sprite;
  AddHitBox(s, 8, 8, 24, 24);
  // Harmless and aimed at its target while flying; it becomes collidable only at the burst.
  s.Collidable = 0;
  s.SetAngle(AngleTo(float(X), float(Y), float(AimX), float(AimY)));
}

void TSpreadBeam::Move() {
  TOBJ::Move();
  fx::PositionFromSprite(*this);
  TJoint& j = *Parts[0];
  TSpriteEX& s = *j.Sprite;
  // One phase a step: a phase entered now first runs in the next step.
  if (Phase == 0) {
    j.MoveLocal(Speed, 0);
    // Both points share X, so this tests only the vertical distance to AimY.
    if (IsWithinDistance(X, Y, X, AimY, 16)) {
      Phase = 1;
      // PhaseAge -1 becomes 0 after the increment below, so the next phase starts counting from 0.
      PhaseAge = -1;
      s.Collidable = 1;
      j.SetScale(5.0f, 5.0f);
    }
  } else if (Phase == 1) {
    if (Mod(PhaseAge, 3) == 0) j.SetScale(3.0f, 3.0f);
    else j.SetScale(5.0f, 5.0f);
    if (PhaseAge > 60) {
      s.Collidable = 0;
      Phase = 2;
      PhaseAge = -1;
    }
  } else if (Phase == 2) {
    j.Scale(0.98f, 0.98f);
    s.AddColorComponent(-8, 0);
    // The fade ends only when component 0 reads exactly 0.
    if (s.GetColorComponent(0) == 0) Kill();
  }
  PhaseAge += 1;
  Graze.Release(Age);
}

void TSpreadBeam::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);
}

// ---------------------------------------------------------------------------
// TBeamControl
// ---------------------------------------------------------------------------

TBeamControl::TBeamControl(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Pattern_) : TOBJ(Owner) {
  Name = "TBeamControl";
  X = X_;
  Y = Y_;
  Pattern = Pattern_;
}

void TBeamControl::Move() {
  if (Pattern == 0) {
    static constexpr int32_t kAngles[4] = {1700, 1300, 900, 500};
    // The guard keeps Age / 10 within 0..3, the bounds of kAngles.
    if (Age >= 0 && Age <= 30 && Mod(Age, 10) == 0) {
      SpawnObject(*Owner, "TFunBeamCore", {X, Y, kAngles[Age / 10], 3});
      fx::PlaySound(Owner, 17, 9);
    }
    if (Age == 31) Kill();
  }
  TOBJ::Move();
}

namespace {
// Registration by name with constructor argument types; SpawnObject value lists must follow this
// order.
const bool kRegZBeamPart =
    RegisterObjectClass<TZBeamPart, int32_t, int32_t, int32_t, float, bool>("TZBeamPart");
const bool kRegZBeamPart2 =
    RegisterObjectClass<TZBeamPart2, int32_t, int32_t, float, float, int32_t, float, bool>("TZBeamPart2");
const bool kRegZBeam2 = RegisterObjectClass<TZBeam2, TJoint*, int32_t, int32_t, float>("TZBeam2");
const bool kRegLongBeam = RegisterObjectClass<TLongBeam, int32_t, int32_t, int32_t, float, float>("TLongBeam");
const bool kReg8WayBeam = RegisterObjectClass<T8WayBeam, int32_t, int32_t>("T8WayBeam");
const bool kRegSlowBeam =
    RegisterObjectClass<TSlowBeam, int32_t, int32_t, int32_t, int32_t, float, float>("TSlowBeam");
const bool kRegSpreadBeam = RegisterObjectClass<TSpreadBeam, int32_t, int32_t, int32_t, int32_t, float>("TSpreadBeam");
const bool kRegBeamControl = RegisterObjectClass<TBeamControl, int32_t, int32_t, int32_t>("TBeamControl");
}  // namespace
