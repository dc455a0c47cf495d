/*
 * Implements the helpers the episode-2 bosses share. The constructor takes a gameplay id that
 * wraps. Drift and ReadRoot keep part 0 and (X, Y) in step. Graze and ReleaseContact form a
 * 40-step latch counted on Age. MeasureMove followed by EasedStep drives action 1's eased move.
 */
#include "bosses/Stage2Machine.h"

#include <algorithm>
#include <cmath>

#include "core/Main.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

TStage2Machine::TStage2Machine(TOBJList* Owner) : TOBJ(Owner) {
  Group = GroupEnemy;
  Id = NextObjectId;
  // The id counter goes through WrapAdd, so it wraps instead of overflowing.
  NextObjectId = WrapAdd(NextObjectId, 1);
}

void TStage2Machine::ReadRoot() {
  if (!Root()) return;
  X = RoundToInt(Root()->Sprite->X);
  Y = RoundToInt(Root()->Sprite->Y);
}

void TStage2Machine::Drift() {
  // With no world the scroll counts as 5, which is below 10, so the drift can only slow down.
  const int32_t scroll = Owner ? Owner->ScrollSpeed : 5;
  if (scroll >= 10) DriftSpeed += 0.4f;
  else if (DriftSpeed > 0) DriftSpeed -= 0.4f;
  // Example: 15 steps at scroll 10 reach 6.0 and the speed stays there. A speed of 0.2 that drops
  // by 0.4 is held at 0.
  DriftSpeed = std::clamp(DriftSpeed, 0.0f, 6.0f);
  if (Root()) Root()->MoveBy(DriftSpeed, 0);
}

void TStage2Machine::Graze(TOBJ* Ship) {
  if (ContactCooldown || !Ship->PartHit[0]) return;
  if (Owner) AwardGrazeBonus(Owner, this);
  ContactCooldown = true;
  ContactFrame = Age;
}

void TStage2Machine::ReleaseContact() {
  // WrapSub keeps the 40-step test correct when Age wraps around.
  if (WrapSub(Age, ContactFrame) >= 40) ContactCooldown = false;
}

void TStage2Machine::HideIdleGauge() {
  if (WrapSub(Age, LastHitFrame) > 120)
    if (TEnemyGauge2* g = Gauge.Get()) g->Hide();
}

void TStage2Machine::ShowGauge() {
  if (TEnemyGauge2* g = Gauge.Get()) g->Show();
  LastHitFrame = Age;
}

void TStage2Machine::SetFlashRed(int Count, uint8_t Red) {
  for (int i = 0; i < std::min(Count, MaxObjectParts); ++i)
    if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->SetColorComponent(Red, 1);
}

void TStage2Machine::MeasureMove(int32_t TX, int32_t TY) {
  const int32_t dx = WrapSub(TX, X), dy = WrapSub(TY, Y);
  MoveDistance = float(RoundToInt(std::sqrt(double(dx) * dx + double(dy) * dy)));
  // The heading is reduced to 0..4095. State[1] = 2 moves action 1 from measuring to moving, with
  // its progress starting at 0.
  MoveHeading = RoundToInt(double(fx::ArcAngle(dy, dx))) & 4095;
  State[1] = 2;
  Timer[1] = 0;
}

float TStage2Machine::EasedStep(int32_t Step) const {
  if (WrapSub(Timer[1], Step) <= 0) return 0;
  return float(-RoundToInt((double(fx::Cos(Timer[1])) - double(fx::Cos(WrapSub(Timer[1], Step)))) *
                           (double(MoveDistance) / 2.0)));
}

void TStage2Machine::SetCollidable(bool On) {
  for (TJoint* j : Parts)
    if (j) j->Sprite->Collidable = On ? 1 : 0;
}

void TStage2Machine::Sound(int Id, int Channel) const { fx::PlaySound(Owner, Id, Channel); }
