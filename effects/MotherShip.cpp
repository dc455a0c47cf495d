/*
 * Draws the intro mothership from two sprites and makes the smoke and fire puffs it leaves behind.
 * Each Move reads the ship's position back from the hull sprite and shifts the hull. Once the ship
 * is Running, every second step adds one smoke and one fire puff at its exhaust. Each puff then
 * drifts, grows and fades on its own until it passes x −40.
 */
#include "effects/MotherShip.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

TMotherShip::TMotherShip(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TMotherShip";
  X = X_;
  Y = Y_;
  Group = GroupMotherShip;
  TJoint* hull = AddBlankPart(0, X, Y, 204, 128, 25000, sbAlpha);
  hull->Sprite->AddPattern(TexGauge, 272, 1, 479, 127);
  hull->Sprite->SetColorComponent(170, 0);
  TJoint* strip = AddBlankPart(1, X - 16, Y + 120, 255, 30, 15000, sbAlpha);
  strip->Sprite->AddPattern(TexEffects9, 33, 129, 64, 160);
  fx::SetRGBA(*strip->Sprite, 32, 64, 64, 48);
  // Hangs the strip on the hull joint; Move only ever shifts the hull.
  hull->Add(strip);
}

void TMotherShip::Move() {
  TOBJ::Move();
  TJoint& hull = *Parts[0];
  // X and Y are read before this step's shift, so they trail the sprite by one step.
  fx::PositionFromSprite(*this);
  if (!Running) {
    // The net drift is (10 − ScrollSpeed) × 0.2 a step. At the default scroll of 5 the hull moves
    // 1 pixel right each step; at scroll 10 it holds still.
    hull.MoveBy(-0.2f, 0);
    hull.MoveBy(float(11 - (Owner ? Owner->ScrollSpeed : 5)) * 0.2f, 0);
  } else {
    hull.MoveBy(-0.5f, 0);
    // Puffs come every second step from X + 100, Y + 48 and fly left at 5 pixels a step.
    if (Mod(Age, 2) == 0 && Owner) {
      Owner->Add(new TMotherShipSmoke(Owner, X + 100, Y + 48, -5.0f, -0.2f, 1.5f, 1.0f));
      Owner->Add(new TMotherShipFire(Owner, X + 100, Y + 48, -5.0f, -0.2f, 1.5f, 1.2f));
    }
  }
  // The hull is 204 wide, so once X is below −210 it is wholly past the left edge.
  if (Running && X < -210) Kill();
}

TMotherShipSmoke::TMotherShipSmoke(TOBJList* Owner, int32_t X_, int32_t Y_, float DX_, float DY_, float ScaleX,
                                   float ScaleY)
    : TOBJ(Owner) {
  Name = "TMotherShipSmoke";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  DX = DX_;
  DY = DY_;
  const uint16_t prio = uint16_t(fx::NextEffectPriority(fx::EffectLimitNarrow));
  TJoint* j = fx::AddPivotPart(*this, 0, 16, 16, 8, 8, float(X), float(Y), prio, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 33, 129, 64, 160);
  fx::SetRGBA(s, 140, 140, 140, 255);
  j->SetAngle(Random(4096));
  const float e = float(Random(50)) * 0.01f;
  // Each smoke puff gets an extra 0 to 0.49 on both axes.
  s.SetScale(ScaleX + e, ScaleY + e);
}

void TMotherShipSmoke::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  fx::PositionFromSprite(*this);
  Parts[0]->MoveBy(DX, DY);
  s.Scale(1.01f, 1.01f);
  // Component 0 drops 3 a step while the puff grows by 1 % on each axis.
  s.AddColorComponent(-3, 0);
  s.ShadeByAngle(2500, 0xFFFFFF, 2.0f);
  if (X < -40) Kill();
}

TMotherShipFire::TMotherShipFire(TOBJList* Owner, int32_t X_, int32_t Y_, float DX_, float DY_, float ScaleX,
                                 float ScaleY)
    : TOBJ(Owner) {
  Name = "TMotherShipFire";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  DX = DX_;
  DY = DY_;
  TJoint* j = fx::AddPivotPart(*this, 0, 16, 16, 8, 8, float(X), float(Y), 12000, sbAdd);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 129, 1, 255, 127);
  s.SetColorComponent(160, 0);
  j->SetAngle(Random(4096));
  const float e = float(Random(10)) * 0.01f;
  s.SetScale(ScaleX + e, ScaleY + e);
}

void TMotherShipFire::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  fx::PositionFromSprite(*this);
  Parts[0]->MoveBy(DX, DY);
  s.Scale(1.01f, 1.01f);
  // Starting at 160 and dropping 8 a step, component 0 is down to 0 after 20 steps. The puff still
  // lives on until it passes x −40.
  s.AddColorComponent(-8, 0);
  if (X < -40) Kill();
}

// Each class is registered under its name with its constructor argument types, so the object
// factory can build it from a name.
static const bool kRegMotherShip = RegisterObjectClass<TMotherShip, int32_t, int32_t>("TMotherShip");
static const bool kRegMotherShipSmoke =
    RegisterObjectClass<TMotherShipSmoke, int32_t, int32_t, float, float, float, float>("TMotherShipSmoke");
static const bool kRegMotherShipFire =
    RegisterObjectClass<TMotherShipFire, int32_t, int32_t, float, float, float, float>("TMotherShipFire");
