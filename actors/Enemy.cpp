/*
 * Gives the regular enemies their shared hit handling and step helpers. The constructor fills hit
 * points, damage and score and takes the next object id. Hit sends each collision, by the other
 * object's group, to the shot, blade or missile rule, and each rule either pushes the root joint
 * or flashes the red channel, depending on Feedback. Those rules stamp GaugeAge and FlashAge, and
 * the graze branch stamps GrazeAge; the step tests compare these stamps with Age. Free helpers
 * give aim angles, sounds, bounded redraws and the spin of a sliced hull, and TSpawner passes
 * released objects to the world.
 */
#include "actors/Enemy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ArcAngle takes dy before dx. The result is rounded but not reduced to 0..4095, so a caller that
// needs a table index must mask it, as AimAtShip does with & 4095.
int32_t EnemyAimAngle(double X1, double Y1, double X2, double Y2) {
  return RoundToInt(double(fx::ArcAngle(Y2 - Y1, X2 - X1)));
}

void EnemySound(TOBJList* World, int Id, int Channel) { fx::PlaySound(World, Id, Channel); }

// The first draw is always made, so a MaxDraws of 0 or 1 both give one draw. With MaxDraws 3 and
// an Accept that rejects everything, the third draw is returned.
int32_t GameRandomUntil(TOBJList* World, int32_t N, const std::function<bool(int32_t)>& Accept, int MaxDraws) {
  int32_t v = GameRandom(World, N);
  for (int i = 1; i < MaxDraws && !Accept(v); ++i) v = GameRandom(World, N);
  return v;
}

// Every present part stops colliding, so the falling hull can't be hit again. With no Owner the
// comparison is false and the result is -Rate.
int32_t StartSlicedSpin(TOBJ& Obj, int32_t Rate) {
  for (TJoint* j : Obj.Parts)
    if (j) j->Sprite->Collidable = 0;
  return Obj.Owner && Obj.Owner->PlayerY > Obj.Y ? Rate : -Rate;
}

// The explosion is spawned at step 4, and the spin itself runs from step 3. Starting from Rate 40,
// the rate falls 24, 14, 8, 4, 2, 1, 0, and each step drifts the root by |Rate| / 7 px, so the
// first step drifts about 5.7 px.
void SlicedSpinStep(TOBJ& Obj, int32_t& Rate, int32_t& Step) {
  if (Step == 4 && Obj.Owner) SpawnObject(*Obj.Owner, "TExpSlashed", {Obj.X + 80, Obj.Y - 32, 0, 64, 0});
  if (Step > 2 && Obj.Parts[0]) {
    Obj.Parts[0]->Rotate(Rate);
    Obj.Parts[0]->MoveBy(float(std::abs(Rate)) / 7.0f, 0);
    Rate = Trunc(double(Rate) * 0.6);
  }
  Step = WrapAdd(Step, 1);
}

// ---------------------------------------------------------------------------
// TEnemy

TEnemy::TEnemy(TOBJList* Owner, const char* ClassName, int32_t X_, int32_t Y_, int32_t HitPoints, int32_t Power,
               int32_t Score, int32_t Bonus, bool Commander, TEnemyFeedback Feedback_)
    : TOBJ(Owner), Feedback(Feedback_) {
  Name = ClassName;
  Group = GroupEnemy;
  X = X_;
  Y = Y_;
  // All three hit-point fields start equal. Hit only ever lowers LockHP, so it holds the lowest HP
  // reached.
  HP = MaxHP = LockHP = HitPoints;
  Damage = Power;
  ScoreValue = Score;
  IsCommander = Commander;
  CommanderBonus = Bonus;
  Id = NextObjectId;
  // Enemies and allies draw their ids from the same counter.
  NextObjectId = WrapAdd(NextObjectId, 1);
}

void TEnemy::ReadPosition(bool Truncate) {
  if (Truncate) fx::PositionFromSprite(*this, 0);
  else fx::PositionFromSpriteRounded(*this, 0);
}

void TEnemy::ReleaseGrazeLatch() {
  // The latch opens again 40 or more steps after the graze that set it. With GrazeAge 100 that is
  // Age 140, so the bonus is paid at most once per 40 steps.
  if (WrapSub(Age, GrazeAge) >= 40) GrazeLatch = false;
}

// Order matters: Kill runs first and also kills the gauge. Then the mothership loses EscapeCost
// and a damage marker is spawned at the escape point. Without an Owner only the Kill happens.
bool TEnemy::EscapeTest() {
  if (!Escaped()) return false;
  Kill();
  if (Owner) {
    Owner->MotherShipHP = WrapSub(Owner->MotherShipHP, EscapeCost());
    SpawnObject(*Owner, "TMotherShipDamaged", {X, Y});
  }
  return true;
}

void TEnemy::GaugeHideTest() {
  // This needs more than 120 steps since the last ShowGauge. After that, Hide is called on every
  // later step until a new hit stamps GaugeAge again.
  if (WrapSub(Age, GaugeAge) > 120)
    if (TEnemyGauge2* g = Gauge.Get()) g->Hide();
}

void TEnemy::FlashRestoreTest() {
  // Only the step exactly two after the flash matches. It restores full red and moves the root
  // back the 3 px that Flash added. A second flash within those steps restamps FlashAge, so the
  // restore waits for the later flash.
  if (WrapSub(Age, FlashAge) != 2) return;
  SetFlashRed(255);
  if (Parts[0]) Parts[0]->MoveBy(-3, 0);
}

void TEnemy::SetFlashRed(uint8_t Red) {
  // When FlashAllParts is set, the FlashParts list is ignored. Entries of -1 in that list are
  // skipped.
  if (FlashAllParts) {
    for (TJoint* j : Parts)
      if (j) j->Sprite->SetColorComponent(Red, 1);
    return;
  }
  for (int p : FlashParts)
    if (p >= 0 && Parts[size_t(p)]) Parts[size_t(p)]->Sprite->SetColorComponent(Red, 1);
}

void TEnemy::CommanderTint(std::initializer_list<int> PartIndexes) {
  if (!IsCommander) return;
  // Indexes outside 0..MaxObjectParts-1 and empty part slots are skipped.
  for (int p : PartIndexes)
    if (p >= 0 && p < MaxObjectParts && Parts[size_t(p)]) fx::SetRGB(*Parts[size_t(p)]->Sprite, 255, 64, 64);
}

void TEnemy::MakeGauge(int32_t OffsetX, int32_t OffsetY) {
  // Without an Owner no gauge is made. Gauge then gives null, and the show, hide and kill calls do
  // nothing.
  if (!Owner) return;
  auto* g = new TEnemyGauge2(Owner, this, OffsetX, OffsetY);
  Owner->Add(g);
  Gauge = g;
}

void TEnemy::ShowGauge() {
  if (TEnemyGauge2* g = Gauge.Get()) g->Show();
  // GaugeAge is stamped even when there is no gauge, which restarts the 120-step hide count.
  GaugeAge = Age;
}

void TEnemy::Kill() {
  if (TEnemyGauge2* g = Gauge.Get()) g->Kill();
  TOBJ::Kill();
}

void TEnemy::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  // X and Y are refreshed before the damage rules, so the push angle and any effects use the
  // current position.
  ReadPosition(TruncPosition);
  switch (Other->Group) {
    case GroupPlayer:
      // A touch on the player's part 0 pays the graze bonus once, until ReleaseGrazeLatch opens
      // the latch again.
      if (Other->PartHit[0] && !GrazeLatch) {
        if (Owner) AwardGrazeBonus(Owner, this);
        GrazeLatch = true;
        GrazeAge = Age;
      }
      // A touch on the player's part 17 counts as a blade hit.
      if (Other->PartHit[17]) BladeDamage(Other);
      break;
    case GroupPlayerShot: ShotDamage(Other); break;
    case GroupPlayerMissile:
      MissileDamage(Other);
      // A missile that kills this enemy passes its ScoreMultiplier on to it.
      if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  LockHP = std::min(LockHP, HP);
}

void TEnemy::ShotDamage(TOBJ* Other) {
  // In the push variant a shot moves the root right by its Damage; it does not move it away from
  // the shooter.
  if (Feedback == TEnemyFeedback::Flash) {
    Flash(Other);
    return;
  }
  HP = WrapSub(HP, Other->Damage);
  if (Parts[0]) Parts[0]->MoveBy(float(Other->Damage), 0);
  if (PushSounds) {
    ShowGauge();
    EnemySound(Owner, 7, 1);
  }
}

void TEnemy::BladeDamage(TOBJ* Other) {
  if (Feedback == TEnemyFeedback::Flash) {
    // A blade attack whose serial is not newer than the last one taken is ignored. This way one
    // swing that overlaps for several steps deals damage only once.
    if (Other->AttackSerial <= AttackSerial) return;
    AttackSerial = Other->AttackSerial;
    Flash(Other);
    if (HP <= 0) BladeKill(Other);
    return;
  }
  Push(Other, false);
  if (PushSounds) ShowGauge();
}

void TEnemy::MissileDamage(TOBJ* Other) {
  if (Feedback == TEnemyFeedback::Flash) {
    Flash(Other);
    return;
  }
  Push(Other, RoundMissilePush);
  if (PushSounds) {
    ShowGauge();
    EnemySound(Owner, 7, 7);
  }
}

void TEnemy::Push(TOBJ* Other, bool Rounded) {
  const int32_t d = Other->Damage;
  HP = WrapSub(HP, d);
  // The angle runs from this enemy to the attacker, and the root then moves Damage px the opposite
  // way. For angle 0 (cos 1, sin 0) and Damage 30, the root moves 30 px toward negative x.
  const long double raw = fx::ArcAngle(double(Other->Y) - double(Y), double(Other->X) - double(X));
  const int32_t a = Angle12(Rounded ? RoundToInt(double(raw)) : Trunc(double(raw)));
  const double c = double(CosTable[size_t(a)]), s = double(SinTable[size_t(a)]);
  if (Parts[0]) Parts[0]->MoveBy(float(-Trunc(double(d) * c)), float(-Trunc(double(d) * s)));
}

void TEnemy::Flash(TOBJ* Other) {
  // HP may fall below zero. The flash branch of BladeDamage reads HP after this to decide on
  // BladeKill.
  HP = WrapSub(HP, Other->Damage);
  SetFlashRed(0);
  FlashAge = Age;
  if (Parts[0]) Parts[0]->MoveBy(3, 0);
  ShowGauge();
  EnemySound(Owner, 7, 7);
}

// ---------------------------------------------------------------------------
// TSpawner

TSpawner::TSpawner(TOBJList* Owner, const char* ClassName, int32_t X_, int32_t Y_, int32_t Pattern_)
    : TOBJ(Owner), Pattern(Pattern_) {
  Name = ClassName;
  Group = GroupSpawner;
  X = X_;
  Y = Y_;
}

void TSpawner::Release(TOBJ* Obj) {
  // Without an Owner the object is deleted, so the caller must not use Obj after Release.
  if (Owner) Owner->Add(Obj);
  else delete Obj;
}
