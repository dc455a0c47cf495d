/*
 * Runs the two projectiles of the episode-1 boss, plus the helpers that give THoming its curve.
 * Each step TBossShot0 flies straight at its own speed and pulses its height every 3 steps.
 * THoming slows down, snaps onto the ship at age 40, then turns toward it ever more weakly while
 * speeding up, leaving evenly spaced TFunLight objects along each step's path. Both pay a graze
 * bonus at most once in 40 steps through ContactCooldown and ContactFrame and die past the screen
 * margins; only TBossShot0 dies and explodes when it touches the ship's part 1. Both classes are
 * registered by name with the object factory at start-up.
 */
#include "bosses/Boss1Shots.h"

#include <cmath>
#include <cstdlib>

#include "bosses/BossCommon.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// From age 0 to 39 the turn is a tenth of the gap. At 40 the divisor is 0 because Move snaps
// instead. At 41 it is 1, closing nearly the whole gap, and it then grows by one per step, so the
// missile turns ever more weakly.
int32_t HomingDivisor(int32_t Age) { return Age < 40 ? 10 : Age - 40; }
// Slows from 10 at age 0 to 1 at age 39 through the integer quarter, then jumps to 13 at age 40
// and gains one every three steps.
int32_t HomingSpeed(int32_t Age) { return Age < 40 ? 10 - Age / 4 : Age / 3; }

int32_t HomingTurn(int32_t Angle, int32_t Target, int32_t K) {
  if (K == 0) return Angle;
  const int32_t d = Angle - Target;
  // A gap of half a turn or more turns the other way across 0 by the remainder against 4095: Angle
  // 4000, Target 100, K 5 gives d 3900, remainder 195, step 39, so Angle becomes 4039, reduced by
  // Move in the next step.
  if (std::abs(d) >= 2048) return Angle + (d > 0 ? 1 : -1) * RoundToInt(double(4095 - std::abs(d)) / K);
  return Angle - RoundToInt(double(d) / K);
}

// The same count THoming::Move spawns: D 40 at 8 px per light gives 5 + 1 = 6 lights.
int32_t TrailLights(double D, double PerLight) { return D > 1 ? RoundToInt(D / PerLight) + 1 : 0; }

// ---------------------------------------------------------------------------
// TBossShot0

TBossShot0::TBossShot0(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t Speed_) : TOBJ(Owner) {
  Name = "TBossShot0";
  X = X_;
  Y = Y_;
  Damage = 500;
  Group = GroupEnemyShot;
  Angle = Angle_ % 4096;
  Speed = Speed_;
  const int32_t prio = fx::TakePriority(ShotPriorityCounter, 1099, 1000);
  TJoint* j = fx::AddPivotPart(*this, 0, 64, 64, 32, 32, float(X), float(Y), uint16_t(prio), 1);
  if (!j) return;
  j->Sprite->AddPattern(TexEffects1, 176, 113, 207, 144);
  j->Sprite->AddHitArea({24, 24}, {24, 40}, {40, 40}, {40, 24}, 1);
  j->Sprite->Collidable = 1;
  j->SetAngle(Angle);
}

void TBossShot0::Move() {
  TOBJ::Move();
  TJoint* root = Parts[0];
  // Read before this step's move and truncated, so X, Y lag the sprite by one step.
  X = Trunc(root->Sprite->X);
  Y = Trunc(root->Sprite->Y);
  root->MoveBy(float(Speed) * fx::Cos(root->Angle), float(Speed) * fx::Sin(root->Angle));
  // Flips every third age, alternating the squashed and stretched height.
  if (Age % 3 == 0) PulseToggle = !PulseToggle;
  root->SetAngle(0);
  if (PulseToggle) root->SetScale(1.0f, 0.6f);
  else root->SetScale(1.0f, 1.1f);
  root->SetAngle(Angle);
  if (WrapSub(Age, ContactFrame) >= 40) ContactCooldown = false;
  if (X > 790 || Y > 630 || Y < -150 || X < -150) Kill();
}

void TBossShot0::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  if (Other->Group != GroupPlayer) return;
  // Part 0 of the ship is its graze box; the bonus is paid at most once per 40 steps.
  if (!ContactCooldown && Other->PartHit[0]) {
    if (Owner) AwardGrazeBonus(Owner, this);
    ContactCooldown = true;
    ContactFrame = Age;
  }
  // Tested even after a graze in the same call, so one contact can both graze and destroy the
  // shot.
  if (Other->PartHit[1]) {
    Kill();
    if (Owner) SpawnObject(*Owner, "TExpSS", {X, Y, 0, -10});
  }
}

// ---------------------------------------------------------------------------
// THoming

THoming::THoming(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_) : TOBJ(Owner) {
  Name = "THoming";
  X = X_;
  Y = Y_;
  Damage = 500;
  Group = GroupEnemyShot;
  Angle = Angle_ % 4096;
  TJoint* j = fx::AddPivotPart(*this, 0, 64, 32, 64, 16, float(X), float(Y), 5000, 1);
  if (!j) return;
  j->Sprite->AddPattern(TexEffects2, 0, 128, 63, 191);
  // The sprite is never shown; the missile is seen only through the trail of lights spawned in
  // Move.
  j->Sprite->Visible = 0;
  j->Sprite->AddHitArea({0, 2}, {0, 30}, {64, 30}, {64, 2}, 1);
  j->Sprite->Collidable = 1;
  j->SetAngle(Angle);
}

void THoming::Move() {
  TOBJList* w = Owner;
  TOBJ::Move();
  // Reduced every step because HomingTurn can carry the heading past 4095 or below 0.
  Angle = Angle % 4096;
  PrevX = X;
  PrevY = Y;
  const int32_t k = HomingDivisor(Age);
  const int32_t px = w ? w->PlayerX : 0, py = w ? w->PlayerY : 0;
  const int32_t target = BossHeading(X, Y, px, py);
  // At age 40 the heading jumps straight onto the ship; this is where the slowing phase ends.
  if (Age == 40) {
    Angle = target;
    fx::PlaySound(w, 23, 11);
  } else {
    Angle = HomingTurn(Angle, target, k);
  }
  TJoint* root = Parts[0];
  root->SetAngle(Angle);
  const float v = float(HomingSpeed(Age));
  root->MoveBy(v * fx::Cos(Angle), v * fx::Sin(Angle));
  X = RoundToInt(root->Sprite->X);
  Y = RoundToInt(root->Sprite->Y);
  const double dx = double(X) - PrevX, dy = double(Y) - PrevY;
  const double d = std::sqrt(dx * dx + dy * dy);
  // Lights are spaced every 32 px at the lowest effect level, else every 8 px. The n + 1 lights
  // are spread evenly from the previous position, with the last one on the new position.
  if (d > 1 && w) {
    const int32_t n = RoundToInt(d / (EffectLevel <= 0 ? 32.0 : 8.0));
    for (int32_t j = 1; j <= n + 1; ++j)
      SpawnObject(*w, "TFunLight",
                  {PrevX + RoundToInt(dx / (n + 1) * j), PrevY + RoundToInt(dy / (n + 1) * j), 2.0, false});
  }
  if (WrapSub(Age, ContactFrame) >= 40) ContactCooldown = false;
  if (X > 710 || Y > 550 || Y < -70 || X < -70) Kill();
}

void THoming::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  // Only the graze box counts here, with the same 40-step cooldown as TBossShot0.
  if (Other->Group == GroupPlayer && !ContactCooldown && Other->PartHit[0]) {
    if (Owner) AwardGrazeBonus(Owner, this);
    ContactCooldown = true;
    ContactFrame = Age;
  }
}

// Runs at static initialisation; the template arguments are the constructor's parameters after
// Owner.
static const bool kRegShots = RegisterObjectClass<TBossShot0, int32_t, int32_t, int32_t, int32_t>("TBossShot0") &&
                              RegisterObjectClass<THoming, int32_t, int32_t, int32_t>("THoming");
