/*
 * Gives every boss built on TBossBase its shared per-step bookkeeping, damage rules and movement
 * primitives. Move reads X, Y back from the root part, applies the fast-scroll drift and expires
 * the graze cooldown. It also hides the gauge 120 steps after the last hit and, two steps after
 * FlashHit, restores the red channel and pulls the root back by the accumulated shake. State and
 * Timer are slot-indexed: slot 0 holds EaseTo's cosine-eased move and slot 6 the lightning
 * entrance, whose end hands over to the descendant through ChooseNextAction. SetGunAngle writes
 * into the world's shared motion row 31 rather than into the boss.
 */
#include "bosses/BossBase.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossCommon.h"
#include "core/Definitions.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

TBossBase::TBossBase(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TBossBase";
  Group = GroupEnemy;
  X = X_;
  Y = Y_;
  // Each boss takes the next id; the counter wraps instead of overflowing.
  Id = NextObjectId;
  NextObjectId = WrapAdd(NextObjectId, 1);
}

void TBossBase::MakeGauge(int32_t OffsetX, int32_t OffsetY) {
  if (!Owner) return;
  // The world list holds the gauge; the boss keeps only a TObjectRef, through which Kill removes
  // it.
  auto* g = new TBossGauge2(Owner, this, OffsetX, OffsetY);
  Owner->Add(g);
  Gauge = g;
}

TBossGauge2* TBossBase::GetGauge() const { return Gauge.Get(); }

void TBossBase::ReadRootPosition() {
  // RootPart is range-checked before Root() indexes Parts; with no root, X and Y keep their last
  // values.
  if (RootPart < 0 || RootPart >= MaxObjectParts || !Root()) return;
  X = RoundToInt(Root()->Sprite->X);
  Y = RoundToInt(Root()->Sprite->Y);
}

void TBossBase::SetFlashRed(uint8_t Red) {
  for (int32_t i = 0; i < std::min(FlashCount, MaxObjectParts); ++i)
    if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->SetColorComponent(Red, 1);
}

void TBossBase::EaseTo(int32_t TX, int32_t TY, int32_t Step) {
  TJoint* root = Root();
  // State 1 is the request: distance and heading are fixed once here from the current X, Y, so a
  // later change of TX, TY does not alter this move.
  if (State[0] == 1) {
    const int32_t dx = TX - X, dy = TY - Y;
    MoveDistance = float(RoundToInt(std::sqrt(double(dx) * dx + double(dy) * dy)));
    MoveHeading = RoundToInt(double(fx::ArcAngle(dy, dx))) & 4095;
    State[0] = 2;
    Timer[0] = 0;
  } else if (State[0] == 2) {
    // The displacement is read from the table only while moving: an idle
    // progress may run far past the table.
    float v = 0;
    // Each step moves by the drop of the cosine between Timer - Step and Timer, times half the
    // distance. Over Timer 0..2048 the cosine falls from 1 to -1, so the steps add up to about the
    // whole distance, slow at both ends. For D 200 and Step 32 that is 64 steps, the middle ones
    // about 5 px.
    if (Timer[0] - Step > 0)
      v = float(-RoundToInt((double(fx::Cos(Timer[0])) - double(fx::Cos(Timer[0] - Step))) *
                            (double(MoveDistance) / 2.0)));
    if (root) root->MoveBy(v * fx::Cos(MoveHeading), v * fx::Sin(MoveHeading));
    if (Timer[0] >= 2048) {
      State[0] = 0;
      Timer[0] = 0;
    }
  }
  // Advances in every state, so after a finished move Timer[0] restarts at Step. The first moving
  // step therefore sees Timer[0] equal to Step and moves nothing.
  Timer[0] = WrapAdd(Timer[0], Step);
}

void TBossBase::EaseToPosed(int32_t TX, int32_t TY, int32_t Step) {
  if (State[0] == 2) {
    // Past 1500 of 2048 the move is slowing, so the idle pose shows. Before that the pose follows
    // whether the heading points right (cosine not negative) or left.
    if (Timer[0] > 1500) PlayMotion(IdlePose);
    else if (MoveHeading <= 1024 || MoveHeading >= 3072) PlayMotion(MovePoseRight);
    else PlayMotion(MovePoseLeft);
  }
  EaseTo(TX, TY, Step);
}

void TBossBase::Approach(int32_t TX, int32_t TY) {
  // With slow scroll and the boss within 100 px of TX, the current move is only continued, never
  // restarted.
  if (Owner && Owner->ScrollSpeed <= 10 && std::abs(X - TX) <= 100) {
    EaseTo(TX, TY, 32);
    return;
  }
  // Otherwise a finished move is requested again at once, so the boss keeps easing toward the
  // target.
  if (State[0] == 0) {
    State[0] = 1;
    Timer[0] = 0;
  }
  EaseTo(TX, TY, 32);
}

void TBossBase::Drift() {
  const int32_t scroll = Owner ? Owner->ScrollSpeed : 5;
  // Fast scroll speeds the drift by 0.4 per step up to 6 px, and slower scroll brakes it back to
  // 0; without a world the scroll counts as 5.
  if (scroll >= 10) DriftSpeed += 0.4f;
  else if (DriftSpeed > 0) DriftSpeed -= 0.4f;
  DriftSpeed = std::clamp(DriftSpeed, 0.0f, 6.0f);
  if (TJoint* r = Root()) r->MoveBy(DriftSpeed, 0);
}

void TBossBase::ChooseNextAction(int32_t) {}

void TBossBase::Move() {
  TOBJ::Move();
  ReadRootPosition();
  if (HP > 0) Drift();
  if (WrapSub(Age, ContactFrame) >= 40) ContactCooldown = false;
  if (WrapSub(Age, LastHitFrame) > 120)
    if (TBossGauge2* g = Gauge.Get()) g->Hide();
  // Two steps after the last FlashHit, red comes back and the root moves left one pixel per hit
  // taken, undoing the shake.
  if (WrapSub(Age, FlashFrame) == 2) {
    SetFlashRed(FlashColour);
    if (TJoint* r = Root()) r->MoveBy(float(-ShakeCount), 0);
    ShakeCount = 0;
  }
}

void TBossBase::FlashHit() {
  SetFlashRed(0);
  FlashFrame = Age;
  if (TBossGauge2* g = Gauge.Get()) g->Show();
  LastHitFrame = Age;
  // Each hit nudges the root 1 px right; ShakeCount lets Move take all of them back at once.
  if (TJoint* r = Root()) r->MoveBy(1, 0);
  ShakeCount = WrapAdd(ShakeCount, 1);
}

void TBossBase::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  ReadRootPosition();
  switch (Other->Group) {
    case GroupPlayer:
      GrazeContact(Other);
      // Body contact hurts only through the ship's part 17, and only once per attack serial, since
      // the serial must exceed the last one taken.
      if (Other->PartHit[17] && Other->AttackSerial > AttackSerial) {
        HP = WrapSub(HP, Other->Damage);
        FlashHit();
        fx::PlaySound(Owner, 7, 7);
        AttackSerial = Other->AttackSerial;
      }
      break;
    case GroupPlayerShot:
      HP = WrapSub(HP, Other->Damage);
      fx::PlaySound(Owner, 7, 7);
      FlashHit();
      // The multiplier of the shot that brings HP to 0 is kept for the score.
      if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    case GroupPlayerMissile:
      // No floor: a missile weaker than the armour heals the boss.
      HP = WrapSub(HP, WrapSub(Other->Damage, Armour));
      fx::PlaySound(Owner, 7, 7);
      FlashHit();
      if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  // LockHP keeps the lowest HP seen so far.
  LockHP = std::min(LockHP, HP);
}

void TBossBase::GrazeContact(TOBJ* Other) {
  if (!ContactCooldown && Other->PartHit[0]) {
    if (Owner) AwardGrazeBonus(Owner, this);
    ContactCooldown = true;
    ContactFrame = Age;
  }
}

void TBossBase::Kill() {
  // The gauge is a separate object in the world, so it is killed here together with the boss.
  if (TBossGauge2* g = Gauge.Get()) g->Kill();
  TOBJ::Kill();
}

void TBossBase::Defeated() {
  TOBJ::Defeated();
  if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
}

int32_t TBossBase::GunAngleTo(int32_t TX, int32_t TY) const {
  const TJoint* gun = Parts[12];
  if (!gun) return GunAngle;
  return GunAngleFrom(double(gun->Sprite->X), double(gun->Sprite->Y), TX, TY);
}

int32_t TBossBase::GunAngleFrom(double GX, double GY, int32_t TX, int32_t TY) {
  const int32_t dx = RoundToInt(double(TX) - GX);
  const int32_t dy = RoundToInt(double(TY) - GY);
  // Adding 2048 turns the heading for a left-facing sprite, and the mask brings negatives into
  // 0..4095. A target straight to the left gives heading 2048, plus 2048, masked to 0.
  return (RoundToInt(double(fx::ArcAngle(dy, dx))) + 2048) & 4095;
}

void TBossBase::SetGunAngle(int32_t A) {
  if (!Parts[12]) return;
  // The part 5 target is not reduced: the motion player turns the short way.
  if (Owner && Owner->MotionDefs.size() > 31) {
    auto& rows = Owner->MotionDefs[31].Rows;
    if (rows.size() > 12) rows[12].Angle = A;
    if (rows.size() > 5) rows[5].Angle = A + 1024;
  }
  GunAngle = A;
}

void TBossBase::AimGunAt(int32_t TX, int32_t TY) { SetGunAngle(GunAngleTo(TX, TY)); }

void TBossBase::LightningEntrance() {
  const int32_t t = Timer[6];
  switch (State[6]) {
    case 1:
      if (t == 0) {
        if (Owner) SpawnObject(*Owner, "TLightning", {600, -50, 600, 500});
        fx::PlaySoundScaled(Owner, 51, 10, 130);
      }
      if (t == 5 && Owner) SpawnObject(*Owner, "TLightning", {640, -50, 400, 500});
      if (t > 60) {
        State[6] = 2;
        // Timer -1 plus the increment at the end makes the next state start at 0.
        Timer[6] = -1;
      }
      break;
    case 2:
      // State[0] = 1 requests the eased move to this fixed landing point.
      EntranceX = 550;
      EntranceY = 240;
      State[0] = 1;
      State[6] = 3;
      Timer[6] = -1;
      break;
    case 3:
      EaseToPosed(EntranceX, EntranceY, 32);
      // At 1000 of the move's 2048 the boss has covered about half the way; pose 27 plays for the
      // rest.
      if (Timer[0] > 1000) {
        State[6] = 4;
        Timer[6] = -1;
      }
      break;
    case 4:
      PlayMotion(27);
      EaseTo(EntranceX, EntranceY, 32);
      if (State[0] == 0) {
        // Returning skips the timer increment, and the descendant's successor table decides what
        // runs next.
        ChooseNextAction(6);
        return;
      }
      break;
    default: break;
  }
  Timer[6] = WrapAdd(Timer[6], 1);
}
