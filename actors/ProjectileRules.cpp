/*
 * Shared helpers for enemy projectiles. They cover the graze latch, rolling draw priorities, part
 * and hit-box set-up, scaling along a sprite's own axes, homing turns, and finding which object
 * holds a joint.
 */
#include "actors/ProjectileRules.h"

#include <cmath>

#include "core/Main.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"

namespace shots {

bool TGraze::Touch(TOBJ& Self, TOBJ* Other) {
  if (!Other || Other->Group != GroupPlayer) return false;
  // Part 0 is the graze box. While Latch is set no bonus is paid, until Release clears it 40 steps
  // after the recorded Age.
  if (!Latch && Other->PartHit[0]) {
    if (Self.Owner) AwardGrazeBonus(Self.Owner, &Self);
    Latch = true;
    Age = Self.Age;
  }
  return true;
}

uint16_t NextShotPriority() { return uint16_t(fx::TakePriority(ShotPriorityCounter, 1099, 1000)); }

uint16_t NextSparkPriority() { return uint16_t(fx::TakePriority(BeamPartPriorityCounter, 4900, 4000)); }

TJoint* MakePart(TOBJ& Obj, int Index, int32_t CornerX, int32_t CornerY, int Width, int Height, uint16_t Priority,
                 uint8_t BlendMode, TBXTexture* Texture, int X1, int Y1, int X2, int Y2, float PivotX, float PivotY) {
  TJoint* j = Obj.AddBlankPart(Index, CornerX, CornerY, Width, Height, Priority, BlendMode);
  // A failed AddBlankPart returns null before the sprite is touched.
  if (!j) return nullptr;
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(Texture, uint16_t(X1), uint16_t(Y1), uint16_t(X2), uint16_t(Y2));
  s.X += PivotX;
  s.Y += PivotY;
  return j;
}

void AddHitBox(TSpriteEX& S, int X1, int Y1, int X2, int Y2) { S.AddHitArea({X1, Y1}, {X1, Y2}, {X2, Y2}, {X2, Y1}, 1); }

void ScaleAlongSprite(TSpriteEX& S, int32_t Angle, float FX, float FY, bool Absolute) {
  S.SetAngle(0);
  if (Absolute) S.SetScale(FX, FY);
  else S.Scale(FX, FY);
  S.SetAngle(Angle);
}

int32_t HomingTurn(int32_t Heading, int32_t T, int32_t G) {
  const double g = G < 1 ? 1.0 : double(G);
  const int32_t diff = AngleDiff(T, Heading);
  // An exactly opposite goal is handled on its own and always turns by WrapAdd.
  if (diff == -2048) return WrapAdd(Heading, Ceil(2047.0 / g) + 1);
  const int32_t sign = diff > 0 ? 1 : diff < 0 ? -1 : 0;
  // Example: G 4, diff 100 gives 25 + 1 = 26, so Heading drops by 26; diff -100 raises it by 26;
  // diff 0 leaves it unchanged.
  return WrapSub(Heading, Ceil(double(diff) / g) + sign);
}

int32_t GoalAngle(int32_t X, int32_t Y, int32_t GX, int32_t GY) {
  return Angle12(AngleTo(float(X), float(Y), float(GX), float(GY)));
}

TOBJ* JointHolder(TOBJList* World, const TJoint* Joint) {
  if (!World || !Joint) return nullptr;
  // A linear search over every part of every object in the list.
  for (TOBJ* o : World->Items)
    for (TJoint* p : o->Parts)
      if (p == Joint) return o;
  return nullptr;
}

}  // namespace shots
