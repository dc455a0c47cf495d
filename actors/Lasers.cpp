/*
 * Moves the enemy lasers and the eraser beam and sets up their sprites. The emitters TEyeLaser,
 * TOrthLaser, TSpreadBeam2 and TEraserCore carry no hit box of their own. Instead they create the
 * harmful pieces by name through SpawnObject, and the registrations at the end bind those names to
 * the constructors and their argument types. The laser pieces set GroupEnemyShot and a Damage,
 * touch their Graze in Hit and release it in Move, and end by fading, by age or by position.
 */
#include "actors/Lasers.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using namespace shots;

namespace {
// One step of an eye-laser sprite: it stretches along its heading until it
// is 30 times its length, thins by 5 % and fades by Fade.
void Flare(TSpriteEX& S, int32_t Heading, bool Stretch, int32_t Fade) {
  // The angle is zeroed before scaling so the stretch runs along the sprite's own length, then the
  // heading is put back. From 2.5, the length passes 30 after 8 steps (2.5 × 1.4^8 ≈ 36.9); from
  // 2.0, after 9.
  S.SetAngle(0);
  if (Stretch && S.ScaleX < 30) S.Scale(1.4f, 1.0f);
  S.Scale(1.0f, 0.95f);
  S.SetAngle(Heading);
  // Colour component 0 falls by Fade each step; both Move methods end the object once it reaches
  // 0.
  S.AddColorComponent(-Fade, 0);
}
}  // namespace

// ---------------------------------------------------------------------------
// TEyeLaser, TEyeLaserParts
// ---------------------------------------------------------------------------

TEyeLaser::TEyeLaser(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_) : TOBJ(Owner) {
  Name = "TEyeLaser";
  X = X_;
  Y = Y_;
  Heading = Heading_;
  for (int i = 0; i < 2; ++i) {
    // Two flares back to back: part 0 points along Heading, and part 1 points a half turn (2048)
    // the other way.
    TJoint* j = i == 0 ? MakePart(*this, 0, X, Y, 48, 48, 15000, sbAdd, TexEffects9, 216, 128, 239, 175, 0, 24)
                       : MakePart(*this, 1, X, Y, 48, 48, 15000, sbAdd, TexEffects9, 192, 128, 215, 175, 48, 24);
    TSpriteEX& s = *j->Sprite;
    s.SetScale(2.5f, 1.0f);
    fx::SetRGBA(s, 255, 255, 128, 128);
    j->SetAngle(i == 0 ? Heading : Heading + 2048);
  }
  SpawnObject(*Owner, "TSRControl", {X, Y, Heading + 2048});
}

void TEyeLaser::Move() {
  TOBJ::Move();
  // On even ages up to 10, it drops a segment at its own position and heading.
  if (Age <= 10 && Mod(Age, 2) == 0) SpawnObject(*Owner, "TEyeLaserParts", {X, Y, Heading});
  TSpriteEX& s0 = *Parts[0]->Sprite;
  // Only part 0 stretches, and its fade is what ends the emitter.
  Flare(s0, Heading, true, 2);
  if (s0.GetColorComponent(0) == 0) Kill();
  Flare(*Parts[1]->Sprite, Heading, false, 2);
}

TEyeLaserParts::TEyeLaserParts(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_) : TOBJ(Owner) {
  Name = "TEyeLaserParts";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 2000;
  Heading = Heading_;
  TJoint* j0 = MakePart(*this, 0, X, Y, 48, 48, 15000, sbAdd, TexEffects9, 136, 1, 255, 127, 0, 24);
  AddHitBox(*j0->Sprite, 4, 4, 64, 44);
  // The hit box sits on part 0 and stays live until Move switches it off at age 30, while the
  // sprite keeps fading.
  j0->Sprite->Collidable = 1;
  j0->Sprite->SetScale(2.0f, 1.0f);
  j0->SetAngle(Heading);
  TJoint* j1 = MakePart(*this, 1, X, Y, 48, 48, 15000, sbAdd, TexEffects9, 128, 1, 135, 127, 48, 24);
  j1->Sprite->SetScale(2.0f, 1.0f);
  j1->SetAngle(Heading + 2048);
}

void TEyeLaserParts::Move() {
  TOBJ::Move();
  TSpriteEX& s0 = *Parts[0]->Sprite;
  Flare(s0, Heading, true, 4);
  if (s0.GetColorComponent(0) == 0) Kill();
  if (Age == 30) s0.Collidable = 0;
  Flare(*Parts[1]->Sprite, Heading, false, 4);
  Graze.Release(Age);
}

void TEyeLaserParts::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);
}

// ---------------------------------------------------------------------------
// TOrthLaser, TOrthLaserPart
// ---------------------------------------------------------------------------

TOrthLaser::TOrthLaser(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Speed_, int32_t PartLife_) : TOBJ(Owner) {
  Name = "TOrthLaser";
  X = X_;
  Y = Y_;
  // The head is an effect with a hidden sprite; only the trail segments it spawns carry damage.
  Group = GroupEffect;
  Speed = Speed_;
  PartLife = PartLife_;
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, 42000, sbAdd, TexStageEnemy, 224, 256, 287, 319, 16, 16);
  j->Sprite->Visible = 0;
  j->SetAngle(0);
}

void TOrthLaser::Move() {
  TOBJ::Move();
  // A segment where the head was in the previous step.
  if (Mod(Age, 2) == 0) SpawnObject(*Owner, "TOrthLaserPart", {X, Y, PartLife, Mod(Age, 6) == 0});
  fx::PositionFromSprite(*this);
  TJoint& j = *Parts[0];
  // The turn is made once: on the first step the player's x is past X, the head takes 3072 when
  // PlayerY is greater than Y, otherwise 1024, and then flies straight.
  if (!Turned && Owner->PlayerX > X) {
    j.SetAngle(Owner->PlayerY > Y ? 3072 : 1024);
    Turned = true;
  }
  j.Sprite->MoveLocal(float(Speed), 0);
  if (OutsideNear(X, Y)) Kill();
}

TOrthLaserPart::TOrthLaserPart(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Life_, bool Harmful) : TOBJ(Owner) {
  Name = "TOrthLaserPart";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 1000;
  Life = Life_;
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, 42000, sbAdd, TexStageEnemy, 224, 256, 287, 319, 16, 16);
  AddHitBox(*j->Sprite, 4, 4, 28, 28);
  // Harmful sets only Collidable; a harmless segment is still drawn and still lives for Life
  // steps.
  j->Sprite->Collidable = Harmful ? 1 : 0;
}

void TOrthLaserPart::Move() {
  TOBJ::Move();
  fx::PositionFromSprite(*this);
  if (Age >= Life) Kill();
  Graze.Release(Age);
  if (OutsideNear(X, Y)) Kill();
}

void TOrthLaserPart::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);
}

// ---------------------------------------------------------------------------
// TCurvedLaser
// ---------------------------------------------------------------------------

TCurvedLaser::TCurvedLaser(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, int32_t TurnRate_, float,
                           float Accel_, float Speed_, int32_t Mode_)
    : TOBJ(Owner) {
  Name = "TCurvedLaser";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 500;
  Speed = Speed_;
  InitialSpeed = Speed_;
  Accel = Accel_;
  Heading = Heading_;
  TurnRate = TurnRate_;
  Mode = Mode_;
  TJoint* head = MakePart(*this, 0, X, Y, 16, 16, 16000, sbAdd, TexStageEnemy, 223, 256, 160, 287, 8, 8);
  head->Sprite->Visible = 0;
  head->SetAngle(Heading);
  // Body draws the laser, and Move feeds it the head's position each step.
  Body.Create(*this, X, Y, 160, 256, 223, 287);
}

void TCurvedLaser::Move() {
  TOBJ::Move();
  TJoint& j = *Parts[0];
  if (Mode == 0 && CurvePhase == 0) {
    // Braking.
    j.MoveLocal(Speed, 0);
    // Speed drops by a fortieth of the start speed each step. From 5 that is 0.125 per step, which
    // reaches 0.5 after 36 steps, when curving begins.
    Speed -= InitialSpeed / 40;
    if (Speed <= 0.5f) CurvePhase = 1;
  } else if (Mode == 0 || Mode == 1) {
    // Curving and speeding up.
    j.MoveLocal(Speed, 0);
    Speed += Accel;
    j.Rotate(TurnRate);
  }
  fx::PositionFromSprite(*this);
  Body.Push(X, Y);
  // Only the tail's position ends the laser, so the body can trail after a head that has already
  // left.
  if (Body.TailOutside()) Kill();
  Graze.Release(Age);
}

void TCurvedLaser::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);
}

// Kill and Teardown both clear the body's pieces, so the pieces go with the laser however it is
// removed.
void TCurvedLaser::Kill() {
  Body.KillAll();
  TOBJ::Kill();
}

void TCurvedLaser::Teardown() { Body.KillAll(); }

// ---------------------------------------------------------------------------
// TSpreadBeam2
// ---------------------------------------------------------------------------

TSpreadBeam2::TSpreadBeam2(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading, float Speed_) : TOBJ(Owner) {
  Name = "TSpreadBeam2";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Speed = Speed_;
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, 5000, sbAdd, TexEffects1, 1, 1, 15, 16, 0, 16);
  j->Sprite->SetScale(3.0f, 1.0f);
  j->Sprite->SetAngle(Heading);
}

void TSpreadBeam2::Move() {
  TOBJ::Move();
  fx::PositionFromSprite(*this);
  // One phase a step: a phase entered now first runs in the next step.
  if (Phase == 0) {
    Parts[0]->MoveLocal(-Speed, 0);
    // The burst is chosen when X drops under 32 or Y leaves the range 32..450.
    if (X < 32 || Y > 450 || Y < 32) {
      Phase = 1;
      // PhaseAge restarts at -1, so the increment below makes it 0.
      PhaseAge = -1;
    }
  } else if (Phase == 1) {
    SpawnObject(*Owner, "TMissileFlash", {X, Y});
    // One random base heading is used, and each laser adds 512 (16 × 512 = 8192, two full turns).
    // The arguments are turn rate 16, the unused float, accel 0.2, speed 5 and mode 1, so the
    // lasers curve from the start without braking.
    const int32_t c = GameRandom(Owner, 4095);
    // 512 apart, not 256: the sixteen lasers run in pairs on eight lines.
    for (int32_t i = 0; i < 16; ++i)
      SpawnObject(*Owner, "TCurvedLaser", {X, Y, c + 512 * i, 16, 5.0, 0.2, 5.0, 1});
    fx::PlaySound(Owner, 17, 9);
    Kill();
  }
  PhaseAge += 1;
}

// ---------------------------------------------------------------------------
// TEraserCore, TEraserPart
// ---------------------------------------------------------------------------

TEraserCore::TEraserCore(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TEraserCore";
  X = X_;
  Y = Y_;
  Group = GroupOverlay;
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, 5000, sbNone, TexEffects2, 0, 128, 63, 191, 16, 16);
  j->Sprite->Visible = 0;
}

void TEraserCore::Move() {
  TOBJ::Move();
  // While Age is under 15, each slide step is 15 - Age px, so the steps shrink down to 1 px.
  if (Age < 15) Parts[0]->MoveBy(float(15 - Age), 0);
  fx::PositionFromSpriteRounded(*this);
  // The light at X - 16 alternates between 5 and 8 on odd and even ages.
  SpawnObject(*Owner, "TBLight", {X - 16, Y, Mod(Age, 2) != 0 ? 5.0 : 8.0, 2000});
  if (Mod(Age, 40) == 0) SpawnObject(*Owner, "TSRControl", {X - 16, Y, 0});
  // 21 lights 16 px apart carry their index, and 31 more continue from 336 px (21 × 16) back with
  // a fixed 20, so the row has no gap.
  for (int32_t i = 0; i <= 20; ++i) SpawnObject(*Owner, "TLight", {X - 16 * i, Y, double(i)});
  for (int32_t i = 0; i <= 30; ++i) SpawnObject(*Owner, "TLight", {X - 336 - 16 * i, Y, 20.0});
  if (Mod(Age, 4) == 0) SpawnObject(*Owner, "TEraserPart", {X, Y});
}

TEraserPart::TEraserPart(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TEraserPart";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 100000;
  TJoint* j = MakePart(*this, 0, X, Y, 32, 32, 1000, sbPremultiplied, TexEffects2, 0, 128, 63, 191, 16, 16);
  TSpriteEX& s = *j->Sprite;
  AddHitBox(s, 0, 0, 32, 32);
  s.Collidable = 1;
  // The angle turns the piece's large hit quad, so it is a gameplay draw.
  s.SetAngle(GameRandom(Owner, 4094));
  s.SetScale(2.0f, 1.0f);
  fx::SetRGBA(s, 128, 75, 75, 110);
}

void TEraserPart::Move() {
  TOBJ::Move();
  TJoint& j = *Parts[0];
  TSpriteEX& s = *j.Sprite;
  j.MoveBy(-40, 0);
  // Each axis grows by 1.5 a step until it reaches its limit: Y from 1 passes 14 after 7 steps
  // (1.5^7 ≈ 17.1), and X from 2 passes 15 after 5 (2 × 1.5^5 ≈ 15.2).
  if (s.ScaleY < 14) s.Scale(1.0f, 1.5f);
  if (s.ScaleX < 15) s.Scale(1.5f, 1.0f);
  fx::PositionFromSpriteRounded(*this);
  if (X < -70) {
    Kill();
    Owner->MotherShipHP = WrapSub(Owner->MotherShipHP, 5000);  // no floor: the world ends the game at 0 or below
  }
}

namespace {
// Each name is bound to its constructor's argument types in order, and the value lists passed to
// SpawnObject for that name follow the same order.
const bool kRegEyeLaser = RegisterObjectClass<TEyeLaser, int32_t, int32_t, int32_t>("TEyeLaser");
const bool kRegEyeLaserParts = RegisterObjectClass<TEyeLaserParts, int32_t, int32_t, int32_t>("TEyeLaserParts");
const bool kRegOrthLaser = RegisterObjectClass<TOrthLaser, int32_t, int32_t, int32_t, int32_t>("TOrthLaser");
const bool kRegOrthLaserPart =
    RegisterObjectClass<TOrthLaserPart, int32_t, int32_t, int32_t, bool>("TOrthLaserPart");
const bool kRegCurvedLaser =
    RegisterObjectClass<TCurvedLaser, int32_t, int32_t, int32_t, int32_t, float, float, float, int32_t>("TCurvedLaser");
const bool kRegSpreadBeam2 = RegisterObjectClass<TSpreadBeam2, int32_t, int32_t, int32_t, float>("TSpreadBeam2");
const bool kRegEraserCore = RegisterObjectClass<TEraserCore, int32_t, int32_t>("TEraserCore");
const bool kRegEraserPart = RegisterObjectClass<TEraserPart, int32_t, int32_t>("TEraserPart");
}  // namespace
