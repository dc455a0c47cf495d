/*
 * Implements the two plain bullets and registers both with the object factory. TZ01Shot's Move
 * reads its position from the root sprite and then calls the virtual Fly, RingSpeed and AgeEffects
 * hooks. TZ01Shot2 overrides these hooks to use its own speed and drift, to give its ring that
 * speed, and to lower its draw priority at age 30. Each shot keeps its own graze latch and reopens
 * it after 40 steps.
 */
#include "actors/EnemyShots.h"

#include "actors/Enemy.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

int32_t AimAtShip(TOBJList* W, int32_t X, int32_t Y) {
  // Without a world the heading is 0. Otherwise the offset to the player is rounded and the angle
  // is masked into 0..4095.
  if (!W) return 0;
  const int32_t dx = RoundToInt(double(W->PlayerX) - double(X));
  const int32_t dy = RoundToInt(double(W->PlayerY) - double(Y));
  return EnemyAimAngle(0, 0, dx, dy) & 4095;
}

}  // namespace

TZ01Shot::TZ01Shot(TOBJList* Owner, int32_t X, int32_t Y) : TZ01Shot(Owner, "TZ01Shot", X, Y, AimAtShip(Owner, X, Y)) {}

TZ01Shot::TZ01Shot(TOBJList* Owner, const char* ClassName, int32_t X_, int32_t Y_, int32_t Heading_)
    : TOBJ(Owner), Heading(Heading_) {
  Name = ClassName;
  Group = GroupEnemyShot;
  Damage = 250;
  X = X_;
  Y = Y_;
  const int32_t priority = fx::TakePriority(ShotPriorityCounter, 1099, 1000);
  TJoint* j = fx::AddPivotPart(*this, 0, 64, 64, 32, 32, float(X), float(Y), uint16_t(priority), 1);
  TSpriteEX* s = j->Sprite.get();
  s->AddPattern(TexEffects1, 176, 144, 207, 113);
  s->AddHitArea({24, 24}, {24, 40}, {40, 40}, {40, 24}, 1);
  s->Collidable = 1;
  j->SetAngle(Heading);
}

void TZ01Shot::Fly() { Parts[0]->MoveLocal(4, 0); }

void TZ01Shot::Move() {
  TOBJ::Move();
  fx::PositionFromSprite(*this, 0);
  Fly();
  TSpriteEX* s = Parts[0]->Sprite.get();
  if (Age % 3 == 0) Shimmer = !Shimmer;
  s->SetAngle(0);
  s->SetScale(1.0f, Shimmer ? 0.6f : 1.1f);
  s->SetAngle(Heading);
  AgeEffects();
  // The latch reopens 40 steps after the last graze bonus.
  if (WrapSub(Age, GrazeAge) >= 40) GrazeLatch = false;
  if (Age >= 240) {
    // The ring's speed comes from RingSpeed: 4 for TZ01Shot, and Speed for TZ01Shot2.
    SpawnObject(*Owner, "TFCircle", {X, Y, 1, Heading, RingSpeed()});
    Kill();
  }
  // Outside -32..672 in x and -32..512 in y the shot ends at any age.
  if (X > 672 || Y > 512 || Y < -32 || X < -32) Kill();
}

void TZ01Shot::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  if (Other->Group != GroupPlayer) return;
  // The player's part 0 pays the graze bonus, and its part 1 ends the shot with a small explosion.
  if (Other->PartHit[0] && !GrazeLatch) {
    AwardGrazeBonus(Owner, this);
    GrazeLatch = true;
    GrazeAge = Age;
  }
  if (Other->PartHit[1]) {
    Kill();
    SpawnObject(*Owner, "TExpSS", {X, Y, 0, -10});
  }
}

TZ01Shot2::TZ01Shot2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed_, float DriftX_)
    : TZ01Shot(Owner, "TZ01Shot2", X, Y, Angle), Speed(Speed_), DriftX(DriftX_) {
  Parts[0]->Sprite->SetScale(1.0f, 1.0f);
}

void TZ01Shot2::Fly() {
  Parts[0]->MoveLocal(float(Speed), 0);
  Parts[0]->MoveBy(DriftX, 0);
}

void TZ01Shot2::AgeEffects() {
  if (Age == 30) {
    TSpriteEX* s = Parts[0]->Sprite.get();
    // From age 30 the shot draws 150 priority units lower.
    s->Priority = uint16_t(s->Priority - 150);
  }
}

static const bool kRegZ01Shot = RegisterObjectClass<TZ01Shot, int32_t, int32_t>("TZ01Shot");
static const bool kRegZ01Shot2 =
    RegisterObjectClass<TZ01Shot2, int32_t, int32_t, int32_t, int32_t, float>("TZ01Shot2");
