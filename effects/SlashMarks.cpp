/*
 * Builds three short-lived blade effects, each from a single sprite part. A blood streak slides,
 * stretches, falls faster with age and fades until its colour component 0 reaches 0. A cut mark
 * stays hidden for its first steps and then fades with AlphaCounter; for Ages 4 to 6 it adds one
 * TSlashedEffectBasic stroke per step, and each stroke slowly widens and fades. The registrations
 * at the end let the object factory build all three classes by name from the listed argument
 * types.
 */
#include "effects/SlashMarks.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "effects/Particles.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
// Scales a part in its own axes (turned back to angle 0 and again).
void ScaleOwnAxes(TJoint& J, float FX, float FY, int32_t Angle) {
  // The angle is not read back from the part, so callers must pass the angle to restore after the
  // scale is applied at angle 0.
  J.SetAngle(0);
  J.Scale(FX, FY);
  J.SetAngle(Angle);
}
void SetScaleOwnAxes(TJoint& J, float FX, float FY, int32_t Angle) {
  J.SetAngle(0);
  J.SetScale(FX, FY);
  J.SetAngle(Angle);
}
}  // namespace

TBlood::TBlood(TOBJList* Owner, int32_t X_, int32_t Y_, int16_t Direction) : TOBJ(Owner) {
  Name = "TBlood";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  TJoint* j = fx::AddPivotPart(*this, 0, 32, 32, 8, 16, float(X), float(Y), 24100, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  // The parity of the spawn X chooses between two patterns of TexEffects9.
  if (X % 2 != 0)
    s.AddPattern(TexEffects9, 97, 129, 144, 172);
  else
    s.AddPattern(TexEffects9, 33, 129, 64, 160);
  fx::SetRGBA(s, 128, 0, 64, 255);
  // The streak is 6 plus Random(5) times the pattern long and 1 plus Random(2) thick.
  const float sx = float(6 + Random(5));
  const float sy = float(1 + Random(2));
  s.SetScale(sx, sy);
  // The heading is scattered by Random(256) - 128 around Direction and folded into the 0..4095
  // turn by Mod.
  Dir = Mod(Direction + Random(256) - 128, 4096);
  j->SetAngle(Dir);
}

void TBlood::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  // The push along the streak's own axis shrinks by one each step: 30 px at Age 0, 10 px at Age
  // 20, and none after Age 30.
  if (Age <= 30) s.MoveLocal(float(30 - Age), 0);
  s.AddColorComponent(-8, 0);
  s.SetAngle(0);
  s.Scale(0.99f, 1.05f);
  s.SetAngle(Dir);
  // The kill waits for component 0 to equal 0 exactly after the step of -8 above.
  if (s.GetColorComponent(0) == 0) Kill();
  // The fall grows with age at Age / 2 px per step, so the streak drops faster as it fades.
  s.MoveBy(0, float(Age) / 2.0f);
  s.ShadeByAngle(2500, 0xFFFFFF, 1.0f);
}

TSlashedEffect::TSlashedEffect(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Mode_)
    : TOBJ(Owner) {
  Name = "TSlashedEffect";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Mode = Mode_;
  Direction = Direction_;
  TJoint* j = fx::AddPivotPart(*this, 0, 48, 48, 24, 24, float(X), float(Y), 10000, sbAdd);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 193, 129, 240, 176);
  s.SetScale(2.0f, 0.5f);
  j->SetAngle(Direction);
  fx::SetRGB(s, 128, 255, 128);
  s.Visible = 0;  // shown from Age 4
  // The green sparks start 1024 units, a quarter of the 4096 turn, off Direction, and they appear
  // at once while the mark is still hidden.
  if (Owner) Owner->Add(new TFF3(Owner, X, Y, Direction - 1024, 128, 255, 128));
}

void TSlashedEffect::Move() {
  TOBJ::Move();
  TJoint& j = *Parts[0];
  // 1. Strokes.
  if (Age > 3 && Age < 7 && Owner) {
    // Strokes land within 8 px of the centre and within 64 units of Direction. At Age 4, Mode 0
    // gives a width of 0.5 plus 0 to 0.4 and a length of 2, and Mode 1 gives a width of 1 plus 0
    // to 0.4 and a length of 5. Any other mode keeps 1 x 1.
    const int32_t px = X + Random(16) - 8;
    const int32_t py = Y + Random(16) - 8;
    const int32_t angle = Direction + Random(128) - 64;
    float sx = 1, sy = 1;
    if (Mode == 0) {
      sx = float(Random(5)) * 0.1f + 2.0f / float(Age);
      sy = float(Age - 2);
    } else if (Mode == 1) {
      sx = float(Random(5)) * 0.1f + 4.0f / float(Age);
      sy = float(Age + 1);
    }
    Owner->Add(new TSlashedEffectBasic(Owner, px, py, angle, sx, sy));
  }
  // 2. The mark lengthens for three steps.
  if (Age <= 3 && Mode > 0) ScaleOwnAxes(j, 3.0f, 1.2f, Direction);
  // 3.
  if (Age > 3) {
    // AlphaCounter falls by 8 per step from 255. By Age 30, the last step before the kill, it is
    // down to 47, so it never goes below 0.
    j.Sprite->SetColorComponent(fx::LowByte(AlphaCounter), 0);
    AlphaCounter -= 8;
  }
  // 4.
  if (Age == 4) {
    // At Age 4 the scale is set outright, replacing the three lengthening steps of Mode 1.
    if (Mode == 0) SetScaleOwnAxes(j, 0.7f, 2.0f, Direction);
    else if (Mode == 1) SetScaleOwnAxes(j, 2.0f, 3.0f, Direction);
    j.Sprite->Visible = 1;
  }
  // 5.
  if (Age > 30) Kill();
}

TSlashedEffectBasic::TSlashedEffectBasic(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle, float ScaleX,
                                         float ScaleY)
    : TOBJ(Owner) {
  Name = "TSlashedEffectBasic";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  TJoint* j = fx::AddPivotPart(*this, 0, 48, 48, 24, 47, float(X), float(Y), 10000, sbAdd);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 145, 129, 192, 173);
  s.SetScale(ScaleX, ScaleY);
  j->SetAngle(Angle);
  fx::SetRGB(s, 128, 160, 128);
}

void TSlashedEffectBasic::Move() {
  TJoint& j = *Parts[0];
  // Each step the stroke widens by 1% and shortens by 1% along its own axes, keeping its current
  // angle.
  ScaleOwnAxes(j, 1.01f, 0.99f, j.Angle);
  j.Sprite->SetColorComponent(fx::LowByte(AlphaCounter), 0);
  if (Age > 30) Kill();
  AlphaCounter -= 8;
  // TOBJ::Move runs last here, so the age test above sees the age from before this step.
  TOBJ::Move();
}

// Each registration runs during static initialisation.
static const bool kRegBlood = RegisterObjectClass<TBlood, int32_t, int32_t, int16_t>("TBlood");
static const bool kRegSlashed =
    RegisterObjectClass<TSlashedEffect, int32_t, int32_t, int32_t, int32_t>("TSlashedEffect");
static const bool kRegSlashedBasic =
    RegisterObjectClass<TSlashedEffectBasic, int32_t, int32_t, int32_t, float, float>("TSlashedEffectBasic");
