/*
 * Runs four kinds of homing projectile whose angles use 4096 steps per turn. The three
 * TZakoHomingCore classes turn toward a point with HomingTurn, move their hidden or visible part 0
 * along the heading, and then read X and Y back from that sprite. Their ribbons, strips, boxes and
 * markers are separate world objects held through TObjectRef. TTrailBody keeps a 16-point history
 * fed from the shot's position each step and moves one strip and one collision box per point. Each
 * class is registered by name when the program starts, so SpawnObject can build it from an
 * argument list.
 */
#include "actors/HomingShots.h"

#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "effects/HomingTrace.h"
#include "effects/PolyLine.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using namespace shots;

// ---------------------------------------------------------------------------
// TTrailBody
// ---------------------------------------------------------------------------

void TTrailBody::Create(TOBJ& Owner, int32_t X, int32_t Y, int Left, int Top, int Right, int Bottom) {
  TOBJList* w = Owner.Owner;
  auto* line = new TPolyLine2D(w, kSegments, 8, TexStageEnemy, TStripRect{Left, Top, Right, Bottom}, sbAdd);
  w->Add(line);
  Line = line;
  // Every point starts on the spawn point, so the strip is a single dot until 16 pushes have
  // spread it out.
  for (int i = 0; i < kPoints; ++i) {
    Points[size_t(i)] = TVector2{float(X), float(Y)};
    line->SetPoint(i, Points[size_t(i)]);
  }
  for (int i = 0; i < kPoints; ++i) {
    auto* box = new TCollisionSpr(w, &Owner, X, Y, 16, 16);
    w->Add(box);
    CollisionSprites[size_t(i)] = box;
  }
}

void TTrailBody::Push(int32_t X, int32_t Y) {
  TPolyLine2D* line = Line.Get();
  // Walks from the tail to the head so each point copies its predecessor before that one is
  // overwritten; walking forward would set every point to (X, Y). A strip or box that is already
  // gone is skipped.
  for (int i = kPoints - 1; i >= 0; --i) {
    TVector2& p = Points[size_t(i)];
    p = i > 0 ? Points[size_t(i - 1)] : TVector2{float(X), float(Y)};
    if (line) line->SetPoint(i, p);
    if (TCollisionSpr* box = CollisionSprites[size_t(i)].Get()) box->PlaceAt(p.X, p.Y);
  }
}

bool TTrailBody::TailOutside() const {
  const TVector2& t = Points[kPoints - 1];
  // The bounds lie 32 beyond 0..640 by 0..480. Since every point starts on the spawn point, a body
  // created outside them reports true on its first check.
  return t.X < -32 || t.X > 672 || t.Y < -32 || t.Y > 512;
}

void TTrailBody::KillAll() {
  if (TPolyLine2D* line = Line.Get()) line->Kill();
  for (auto& r : CollisionSprites)
    if (TCollisionSpr* box = r.Get()) box->Kill();
}

// ---------------------------------------------------------------------------
// TZakoHomingCore
// ---------------------------------------------------------------------------

TZakoHomingCore::TZakoHomingCore(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t TargetX_, int32_t TargetY_,
                                 int32_t Heading_, int32_t Size_)
    : TOBJ(Owner) {
  Name = "TZakoHomingCore";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Heading = Heading_;
  Size = Size_;
  TargetX = TargetX_;
  TargetY = TargetY_;
  // Part 0 is the hidden core that carries the ribbon; part 1 is the glow, whose component 0
  // starts at 128 and drops by 4 each step in Move.
  TJoint* core = MakePart(*this, 0, X, Y, 28, 28, 5000, sbAdd, TexEffects9, 129, 1, 255, 127, 0, 0);
  core->Sprite->Visible = 0;
  TJoint* glow = MakePart(*this, 1, X, Y, 64, 64, 12000, sbAdd, TexEffects9, 192, 192, 255, 255, 32, 32);
  glow->Sprite->SetColorComponent(128, 0);
  // The ribbon's size grows with Size: Size 2 gives 20 and 32.
  auto* trail = new THomingTrace(Owner, core, 8 * Size + 4, 16 * Size, this);
  Owner->Add(trail);
  Trail = trail;
  core->SetAngle(Heading);
  Marker = SpawnObject(*Owner, "TEnemyLockMarker", {TargetX, TargetY, 0.33 * Size});
}

void TZakoHomingCore::Move() {
  Heading = Mod(Heading, 4096);
  // The third HomingTurn argument is 20 for the first 20 steps and 2 from then on.
  const int32_t g = Age <= 20 ? 20 : 2;
  const double dx = double(TargetX) - double(X), dy = double(TargetY) - double(Y);
  const int32_t dist = RoundToInt(std::sqrt(dx * dx + dy * dy));
  TJoint& core = *Parts[0];
  // The Age check keeps the core flying for at least 30 steps, even when it starts within 48 of
  // the target.
  if (dist > 48 || Age < 30) {
    // Flying, on a V-shaped speed curve.
    Heading = HomingTurn(Heading, GoalAngle(X, Y, TargetX, TargetY), g);
    // The speed falls by 2 per step to a low point and then rises by 2. With Size 1 the low point
    // is at Age (30)/2 = 15: v goes 32, 30, ... down to 2 at Age 15, then 4 at Age 16.
    const int32_t v = Age <= (10 * Size + 20) / 2 ? 10 * Size + 22 - 2 * Age : 2 * Age - 10 * Size - 18;
    core.SetAngle(Heading);
    core.MoveLocal(float(v), 0);
    fx::PositionFromSpriteRounded(*this);
  } else {
    // Arrived.
    ArrivalSteps += 1;
    // The first arrival step removes the marker and snaps the core onto the target. The burst is
    // held back until the fifth arrival step.
    if (ArrivalSteps == 1) {
      if (TOBJ* m = Marker.Get()) m->Kill();
      core.MoveTo(float(TargetX), float(TargetY));
    }
    if (ArrivalSteps == 5) {
      SpawnObject(*Owner, "TEnergyBall", {TargetX, TargetY, 40 * Size, Size});
      SpawnObject(*Owner, "TLightCircle", {TargetX, TargetY, 255, 128, 128, Size + 5.0});
    }
  }
  Parts[1]->Sprite->AddColorComponent(-4, 0);
  THomingTrace* trail = Trail.Get();
  // Age 300 caps the life of a core whose ribbon never collapses.
  if ((trail && trail->Collapsed) || Age > 300) Kill();
  TOBJ::Move();
}

void TZakoHomingCore::Hit(TOBJ* Other) { TOBJ::Hit(Other); }

void TZakoHomingCore::Teardown() {
  if (THomingTrace* t = Trail.Get()) t->Kill();
  // A core that ends before it arrives takes its marker with it.
  if (TOBJ* m = Marker.Get()) m->Kill();
}

// ---------------------------------------------------------------------------
// TZakoHomingCore2
// ---------------------------------------------------------------------------

TZakoHomingCore2::TZakoHomingCore2(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, int32_t Speed_)
    : TOBJ(Owner) {
  Name = "TZakoHomingCore2";
  X = X_;
  Y = Y_;
  // Unlike TZakoHomingCore, this one is an enemy shot with 500 damage and a 32 by 32 hit box
  // centred in its 64 by 64 sprite.
  Group = GroupEnemyShot;
  Damage = 500;
  Heading = Heading_;
  Speed = Speed_;
  TJoint* j = MakePart(*this, 0, X, Y, 64, 64, 5000, sbAdd, TexEffects9, 192, 128, 239, 175, 32, 16);
  AddHitBox(*j->Sprite, 16, 16, 48, 48);
  j->Sprite->Collidable = 1;
  auto* trail = new THomingTrace2(Owner, j, 32, 32, this);
  Owner->Add(trail);
  Trail = trail;
}

void TZakoHomingCore2::Move() {
  Heading = Mod(Heading, 4096);
  // After step 20 the turn argument grows with age: with Speed 3 it is 8 up to Age 20 and 28 at
  // Age 40.
  const int32_t g = Age <= 20 ? Speed + 5 : Speed + 5 + Age / 2;
  Heading = HomingTurn(Heading, GoalAngle(X, Y, Owner->PlayerX, Owner->PlayerY), g);
  TJoint& j = *Parts[0];
  // Outside the far bounds the shot stops and its position is not read.
  if (!OutsideFar(X, Y)) {
    // The shot starts fast and slows by 1 per step, then holds Speed + 5: Speed 3 gives 23 at Age
    // 0, 9 at Age 14 and 8 from Age 15 on.
    const int32_t v = Age < 15 ? Speed + 20 - Age : Speed + 5;
    j.SetAngle(Heading);
    j.MoveLocal(float(v), 0);
    // ScrollSpeed - 5 is added along x on top of the homing move.
    j.MoveBy(float(Owner->ScrollSpeed - 5), 0);
    fx::PositionFromSpriteRounded(*this);
  }
  // The sprite drops to 0.9 on every fourth step, which makes it pulse.
  if (Mod(Age, 4) == 0) j.Sprite->SetScale(0.9f, 0.9f);
  else j.Sprite->SetScale(1.0f, 1.0f);
  if (THomingTrace2* t = Trail.Get(); t && t->Collapsed) Kill();
  TOBJ::Move();
}

void TZakoHomingCore2::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);
}

void TZakoHomingCore2::Teardown() {
  if (THomingTrace2* t = Trail.Get()) t->Kill();
}

// ---------------------------------------------------------------------------
// TZakoHomingCore3
// ---------------------------------------------------------------------------

TZakoHomingCore3::TZakoHomingCore3(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, float Speed_,
                                   float Accel_, int32_t Mode_)
    : TOBJ(Owner) {
  Name = "TZakoHomingCore3";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 500;
  Speed = Speed_;
  Accel = Accel_;
  Heading = Heading_;
  Mode = Mode_;
  // Part 0 is the hidden head that the body trails behind. Body.Create puts the strip and all 16
  // boxes on (X, Y).
  TJoint* head = MakePart(*this, 0, X, Y, 16, 16, 16000, sbAdd, TexStageEnemy, 223, 256, 160, 287, 8, 8);
  head->Sprite->Visible = 0;
  Body.Create(*this, X, Y, 256, 320, 319, 351);
  head->MoveTo(float(X), float(Y));
  head->SetAngle(Heading);
}

void TZakoHomingCore3::Move() {
  // X and Y are read before this step's move of the head, so Body.Push records the head one step
  // late.
  TOBJ::Move();
  fx::PositionFromSprite(*this);
  Heading = HomingTurn(Heading, GoalAngle(X, Y, Owner->PlayerX, Owner->PlayerY), Age / 2 + 8);
  TJoint& j = *Parts[0];
  // Only modes 0 and 1 move the head. In any other mode the body keeps pushing the same point and
  // shrinks onto the head.
  if (Mode == 0 || Mode == 1) {
    j.SetAngle(Heading);
    j.MoveLocal(Speed, 0);
    // Mode 1 brakes first. With Speed 6 and Accel 1 the head moves 6, 5, ..., 1; when Speed
    // reaches 0 BrakePhase becomes 1, and from then on it speeds up by 1 each step.
    if (Mode == 0 || BrakePhase == 1) {
      Speed += Accel;
    } else {
      Speed -= Accel;
      if (Speed < 1.0f) BrakePhase = 1;
    }
  }
  Body.Push(X, Y);
  // The shot ends only when its oldest point is out, not when the head alone has left.
  if (Body.TailOutside()) Kill();
  // Graze is released every step with the age, while TZakoHomingCore2 keeps its graze.
  Graze.Release(Age);
}

void TZakoHomingCore3::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);
}

void TZakoHomingCore3::Kill() {
  // The strip and boxes are ended before the base Kill. Teardown does the same for a shot that is
  // removed without Kill.
  Body.KillAll();
  TOBJ::Kill();
}

void TZakoHomingCore3::Teardown() { Body.KillAll(); }

// ---------------------------------------------------------------------------
// TBoss3Beam
// ---------------------------------------------------------------------------

TBoss3Beam::TBoss3Beam(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t TargetX_, int32_t TargetY_) : TOBJ(Owner) {
  Name = "TBoss3Beam";
  X = X_;
  Y = Y_;
  // The carrier is in the overlay group and sets no Damage.
  Group = GroupOverlay;
  TargetX = TargetX_;
  TargetY = TargetY_;
  // Adding 2048 of the 4096 steps turns the angle half a circle, so the part faces away from the
  // target.
  Heading = Mod(WrapAdd(AngleTo(float(X), float(Y), float(TargetX), float(TargetY)), 2048), 4096);
  // The draw priority is read from the shared ShotPriorityCounter before NextShotPriority is
  // called.
  const uint16_t prio = uint16_t(ShotPriorityCounter);
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, prio, sbAlpha, TexStageEnemy, 223, 256, 160, 287, 16, 0);
  j->Sprite->Visible = 0;
  j->Sprite->SetScale(1, 1);
  NextShotPriority();
  auto* trail = new THomingTrace(Owner, j, 16, 32, this);
  Owner->Add(trail);
  Trail = trail;
  j->MoveTo(float(X), float(Y));
  j->SetAngle(Heading);
}

void TBoss3Beam::Move() {
  TOBJ::Move();
  fx::PositionFromSpriteRounded(*this);
  // At Age 1 the hidden part jumps from the start point to the target, and the ribbon that follows
  // it spans the gap.
  if (Age == 1) Parts[0]->MoveTo(float(TargetX), float(TargetY));
  // Nine steps later the ball, the light circle and the eight-way beam appear at the target.
  if (Age == 10) {
    SpawnObject(*Owner, "TEnergyBall", {TargetX, TargetY, 15, 2.0});
    SpawnObject(*Owner, "TLightCircle", {TargetX, TargetY, 255, 128, 128, 7.0});
    SpawnObject(*Owner, "T8WayBeam", {TargetX, TargetY});
  }
  // There is no age limit: the beam lasts until its ribbon collapses.
  if (THomingTrace* t = Trail.Get(); t && t->Collapsed) Kill();
}

void TBoss3Beam::Hit(TOBJ* Other) { TOBJ::Hit(Other); }

void TBoss3Beam::Teardown() {
  if (THomingTrace* t = Trail.Get()) t->Kill();
}

namespace {
// The template types listed are the constructor's parameters after Owner, in order; SpawnObject
// argument lists follow them.
const bool kRegZakoHomingCore =
    RegisterObjectClass<TZakoHomingCore, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>("TZakoHomingCore");
const bool kRegZakoHomingCore2 =
    RegisterObjectClass<TZakoHomingCore2, int32_t, int32_t, int32_t, int32_t>("TZakoHomingCore2");
const bool kRegZakoHomingCore3 =
    RegisterObjectClass<TZakoHomingCore3, int32_t, int32_t, int32_t, float, float, int32_t>("TZakoHomingCore3");
const bool kRegBoss3Beam = RegisterObjectClass<TBoss3Beam, int32_t, int32_t, int32_t, int32_t>("TBoss3Beam");
}  // namespace
