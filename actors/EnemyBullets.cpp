/*
 * Implements four enemy projectiles and registers each with the object factory, so SpawnObject can
 * build them from argument lists. The two bullets read their position from the root sprite and
 * move it. Their height pulses on a toggle that flips every 3 steps. A shots::TGraze gates their
 * hits: Touch decides whether a contact counts, and Release is fed Age each step. TEnergyBall
 * grows, pulses and fades by scaling its sprite. TEnergyBallBurst spawns those balls through the
 * factory at points drawn from the game generator.
 */
#include "actors/EnemyBullets.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using namespace shots;

// ---------------------------------------------------------------------------
// TZ01Shot3
// ---------------------------------------------------------------------------

TZ01Shot3::TZ01Shot3(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, int32_t Speed_, int32_t Power,
                     float DriftX_, float ScaleX_)
    : TOBJ(Owner) {
  Name = "TZ01Shot3";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = Power;
  Heading = Heading_;
  Speed = Speed_;
  ScaleX = ScaleX_;
  DriftX = DriftX_;
  TJoint* j = MakePart(*this, 0, 0, 0, 64, 64, NextShotPriority(), sbAlpha, TexEffects1, 176, 113, 207, 144, 32, 32);
  TSpriteEX& s = *j->Sprite;
  AddHitBox(s, 24, 24, 40, 40);
  s.Collidable = 1;
  // The bullet collides from the start but stays invisible until Move shows it at Age 2.
  s.Visible = 0;
  s.SetScale(ScaleX, 1.0f);
  j->MoveTo(float(X), float(Y));
  j->SetAngle(Heading);
}

void TZ01Shot3::Move() {
  TOBJ::Move();
  TJoint& j = *Parts[0];
  TSpriteEX& s = *j.Sprite;
  fx::PositionFromSprite(*this);
  j.MoveLocal(float(Speed), 0);
  j.MoveBy(DriftX, 0);
  // Flicker flips each time Age is a multiple of 3, so the height alternates between 0.6 and 1.1
  // every 3 steps.
  if (Mod(Age, 3) == 0) Flicker = !Flicker;
  if (Age == 2) s.Visible = 1;
  // The angle is cleared while the scale is set and restored afterwards, so the scale is applied
  // to the unrotated sprite.
  j.SetAngle(0);
  s.SetScale(ScaleX, Flicker ? 0.6f : 1.1f);
  j.SetAngle(Heading);
  Graze.Release(Age);
  // At age 240 the bullet turns into a TFCircle ring that carries its heading and speed.
  if (Age >= 240) {
    SpawnObject(*Owner, "TFCircle", {X, Y, 1, Heading, Speed});
    Kill();
  }
  // The bounds test waits 60 steps, which gives a bullet fired from outside the near bounds time
  // to enter.
  if (Age > 60 && OutsideNear(X, Y)) Kill();
}

void TZ01Shot3::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  // When Touch does not count the contact, the core test is skipped too.
  if (!Graze.Touch(*this, Other)) return;
  if (CoreTouched(Other)) {
    Kill();
    SpawnObject(*Owner, "TExpSS", {X, Y, 0, -10});
  }
}

// ---------------------------------------------------------------------------
// TBoss3Shot
// ---------------------------------------------------------------------------

TBoss3Shot::TBoss3Shot(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, int32_t Speed_, int32_t Power,
                       float DriftX_, float ScaleX_, int32_t Mode_)
    : TOBJ(Owner) {
  Name = "TBoss3Shot";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = Power;
  Heading = Heading_;
  Speed = float(Speed_);
  ScaleX = ScaleX_;
  DriftX = DriftX_;
  Mode = Mode_;
  // The priority is read before NextShotPriority advances the shared counter, so this bullet takes
  // the current value.
  const uint16_t prio = uint16_t(ShotPriorityCounter);
  TJoint* j = MakePart(*this, 0, X, Y, 64, 32, prio, sbAlpha, TexStageEnemy, 223, 256, 160, 287, 16, 16);
  TSpriteEX& s = *j->Sprite;
  AddHitBox(s, 4, 4, 60, 28);
  s.Collidable = 1;
  s.SetScale(1, 1);
  j->SetAngle(Heading);
  NextShotPriority();  // the counter moves on once the sprite is set up
}

void TBoss3Shot::Steer() {
  TJoint& j = *Parts[0];
  // Phase 0 moves, then slows by 1 until Speed is below 1. Phase 1 moves, then speeds up by 1 with
  // no cap. From Speed 4 the moves are 4, 3, 2, 1, and then 0, 1, 2 and on.
  if (BrakePhase == 0) {
    j.MoveLocal(Speed, 0);
    Speed -= 1.0f;
    if (Speed < 1.0f) BrakePhase = 1;
  } else if (BrakePhase == 1) {
    j.MoveLocal(Speed, 0);
    Speed += 1.0f;
  }
}

void TBoss3Shot::Move() {
  TOBJ::Move();
  TJoint& j = *Parts[0];
  TSpriteEX& s = *j.Sprite;
  fx::PositionFromSprite(*this);
  // With any Mode other than 0 or 1, DriftX is the only motion.
  if (Mode == 0) j.MoveLocal(Speed, 0);
  else if (Mode == 1) Steer();
  j.MoveBy(DriftX, 0);
  if (Mod(Age, 3) == 0) Flicker = !Flicker;
  j.SetAngle(0);
  s.SetScale(ScaleX, Flicker ? 0.6f : 1.0f);
  j.SetAngle(Heading);
  Graze.Release(Age);
  // There is no age limit and no grace period: the bounds test applies from the first step.
  if (OutsideNear(X, Y)) Kill();
}

void TBoss3Shot::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  if (!Graze.Touch(*this, Other)) return;
  if (CoreTouched(Other)) {
    Kill();
    SpawnObject(*Owner, "TExpSS", {X, Y, 0, -10});
  }
}

// ---------------------------------------------------------------------------
// TEnergyBall
// ---------------------------------------------------------------------------

TEnergyBall::TEnergyBall(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Life_, float Scale_) : TOBJ(Owner) {
  Name = "TEnergyBall";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  // Damage is fixed at 500, whatever burst made the ball.
  Damage = 500;
  Scale = Scale_;
  Life = Life_;
  TJoint* ball = MakePart(*this, 0, X, Y, 64, 64, 15000, sbAdd, TexEffects9, 1, 128, 31, 160, 32, 32);
  AddHitBox(*ball->Sprite, 16, 16, 48, 48);
  // The ball starts harmless at half size. Move makes it collidable once it has grown to Scale.
  ball->Sprite->Collidable = 0;
  ball->Sprite->SetScale(0.5f, 0.5f);
  // Part 1 is a flash at twice Scale. It is hidden at Age 2.
  TJoint* flash = MakePart(*this, 1, X, Y, 64, 64, 15000, sbAdd, TexEffects9, 192, 128, 239, 175, 32, 32);
  flash->Sprite->SetScale(2 * Scale, 2 * Scale);
}

void TEnergyBall::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  if (Age == 2) Parts[1]->Sprite->Visible = 0;
  if (Age <= 10) return;
  if (Age < Life) {
    // Growth is ×1.1 per step until ScaleX reaches Scale; from 0.5 to a Scale of 1.0 that takes 8
    // steps. After that, every 4th step shrinks the ball to 0.9 of its size and the other steps
    // reset it to Scale.
    if (!s.Collidable) {
      if (s.ScaleX >= Scale) s.Collidable = 1;
      else s.Scale(1.1f, 1.1f);
    } else if (Mod(Age, 4) == 0) {
      s.Scale(0.9f, 0.9f);
    } else {
      s.SetScale(Scale, Scale);
    }
    return;
  }
  // Past Life the ball is harmless. Each step it shrinks by 0.9 and loses 16 of component 0 until
  // ScaleX is 0.1 or less; from 1.0 that takes 22 shrinks.
  s.Collidable = 0;
  if (s.ScaleX <= 0.1f) {
    Kill();
  } else {
    s.Scale(0.9f, 0.9f);
    s.AddColorComponent(-16, 0);
  }
}

void TEnergyBall::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);  // never released: one bonus per ball
}

// ---------------------------------------------------------------------------
// TEnergyBallBurst
// ---------------------------------------------------------------------------

TEnergyBallBurst::TEnergyBallBurst(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Count_, int32_t BallLife_,
                                   float Scale_)
    : TOBJ(Owner) {
  Name = "TEnergyBallBurst";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Scale = Scale_;
  BallLife = BallLife_;
  Count = Count_;
}

void TEnergyBallBurst::Move() {
  TOBJ::Move();
  // One ball is released whenever Age is a multiple of 5.
  if (Mod(Age, 5) != 0) return;
  // x first, then y: the order of the draws is part of the replay.
  const int32_t bx = RoundToInt(double(GameRandom(Owner, 64) - 32) * double(Scale) + double(X));
  const int32_t by = RoundToInt(double(GameRandom(Owner, 64) - 32) * double(Scale) + double(Y));
  SpawnObject(*Owner, "TEnergyBall", {bx, by, BallLife, Scale});
  // Because the spawn comes first, a Count of 0 or less still releases one ball before Kill.
  Count -= 1;
  if (Count <= 0) Kill();
}

namespace {
// The template types fix the order that SpawnObject argument lists must follow. For example,
// TEnergyBall takes X, Y, Life, Scale.
const bool kRegZ01Shot3 =
    RegisterObjectClass<TZ01Shot3, int32_t, int32_t, int32_t, int32_t, int32_t, float, float>("TZ01Shot3");
const bool kRegBoss3Shot =
    RegisterObjectClass<TBoss3Shot, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, int32_t>("TBoss3Shot");
const bool kRegEnergyBall = RegisterObjectClass<TEnergyBall, int32_t, int32_t, int32_t, float>("TEnergyBall");
const bool kRegEnergyBallBurst =
    RegisterObjectClass<TEnergyBallBurst, int32_t, int32_t, int32_t, int32_t, float>("TEnergyBallBurst");
}  // namespace
