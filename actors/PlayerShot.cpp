/*
 * Player bullets and booster flames, both created by name through the object factory. TShot is
 * either a colliding player shot or, with a scale below 1, a hidden effect; it flies 50 px per
 * step along its joint's angle and, on a hit, spawns TExpSS and ends. TBFire keeps a TObjectRef to
 * its ship and its offset from the ship at creation. Each step it is re-placed from the ship, then
 * slides back along its angle. It ends at Age 8, or at once when the ship reference is empty.
 */
#include "actors/PlayerShot.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ---------------------------------------------------------------------------
// TShot

TShot::TShot(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle, float Scale) : TOBJ(Owner) {
  Name = "TShot";
  X = X_;
  Y = Y_;
  Damage = 5;
  const bool hits = Scale >= 1.0f;
  // A hitting shot draws at priority 3000, the effect at 20000; both are stretched to 7 by 0.8
  // times Scale below.
  TJoint* j = AddBlankPart(0, 0, 0, 16, 16, hits ? 3000 : 20000, sbPremultiplied);
  TSpriteEX* s = j->Sprite.get();
  if (hits) {
    Group = GroupPlayerShot;
    // The quad's top-left corner on (X, Y); the pivot moves to (16, 20)
    // inside it without moving the picture, so the stretched picture
    // trails behind the shot's centre.
    s->MoveTo(float(X), float(Y));
    s->AddPattern(TexEffects1, 1, 1, 15, 15);
    s->Visible = 1;
    s->AddHitArea({0, -15}, {0, 31}, {15, 31}, {15, -15}, 1);
    s->Collidable = 1;
    s->X += 16;
    s->Y += 20;
  } else {
    Group = GroupEffect;
    s->AddPattern(TexEffects1, 0, 0, 15, 15);
    s->Visible = 0;
    // The effect moves its pivot to the quad's centre (8, 8) before MoveTo, the reverse of the
    // order used above.
    s->X += 8;
    s->Y += 8;
    s->MoveTo(float(X), float(Y));
  }
  s->SetScale(7.0f * Scale, 0.8f * Scale);
  j->SetAngle(Angle);
  s->SetColorComponent(64, 0);
}

void TShot::Move() {
  TSpriteEX* s = Parts[0]->Sprite.get();
  // X and Y come from the sprite before this step's 50-px move, so the cull below tests last
  // step's position.
  X = Trunc(s->X);
  Y = Trunc(s->Y);
  Parts[0]->MoveLocal(50, 0);
  // Tested on the position before the move; nothing culls at the left.
  if (X > 672 || Y > 512 || Y < -32) Kill();
  TOBJ::Move();
}

void TShot::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  // Re-read from the sprite, so the explosion appears where the shot is now, not at the X, Y of
  // its last Move.
  X = Trunc(Parts[0]->Sprite->X);
  Y = Trunc(Parts[0]->Sprite->Y);
  SpawnObject(*Owner, "TExpSS", {double(X), double(Y), 0, -10});
  Kill();
}

// ---------------------------------------------------------------------------
// TBFire

TBFire::TBFire(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t Mode, float Scale_, TOBJ* Ship_)
    : TOBJ(Owner) {
  Name = "TBFire";
  X = X_;
  Y = Y_;
  Ship = Ship_;
  if (Ship_) {
    // Move rebuilds the position as ship minus this offset; with no ship the offset stays 0.
    OffsetX = WrapSub(Ship_->X, X);
    OffsetY = WrapSub(Ship_->Y, Y);
  }
  Angle = Mod(Angle_, 4096);
  Group = GroupOverlay;
  Scale = Scale_;
  TJoint* j = AddBlankPart(0, 0, 0, 32, 32, Scale == 1.0f ? 16000 : 22000, sbPremultiplied);
  TSpriteEX* s = j->Sprite.get();
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 4; ++k)
      s->AddPattern(TexEffects2, uint16_t(64 * k), uint16_t(64 * row), uint16_t(64 * k + 63), uint16_t(64 * row + 63));
  s->SetAnimate(1);
  // Twelve 64x64 frames (3 rows of 4) are loaded; the animator cycles only frames 5 to 11, one
  // every 3 steps.
  s->SetAnimFirst(5);
  s->SetAnimLast(11);
  s->SetAnimInterval(3);
  s->X += 20;
  s->Y += 16;
  s->MoveTo(float(X), float(Y));
  // Mode 0, or any Mode above 4, keeps the default scale; Scale then multiplies whichever stretch
  // was chosen.
  switch (Mode) {
    case 1: s->SetScale(1.0f, 0.7f); break;
    case 2: s->SetScale(3.0f, 1.2f); break;
    case 3: s->SetScale(2.0f, 1.0f); break;
    case 4: s->SetScale(3.0f, 1.0f); break;
    default: break;
  }
  s->Scale(Scale, Scale);
  j->SetAngle(Angle);
  s->SetColorComponent(32, 0);
  s->SetColorComponent(96, 1);
  s->SetColorComponent(255, 2);
  s->SetColorComponent(96, 3);
  s->Visible = 1;
}

void TBFire::Move() {
  TOBJ* ship = Ship.Get();
  if (!ship) {
    // The ship has been freed: nothing left to ride on.
    Kill();
    TOBJ::Move();
    return;
  }
  TJoint* j = Parts[0];
  TSpriteEX* s = j->Sprite.get();
  // 1.
  s->NextPattern();
  // A second manual advance; together with the animator, the frame changes more than once per
  // step.
  s->NextPattern();
  // 2. Thinner by a fifth, in the flame's own axes.
  s->SetAngle(0);
  s->Scale(1.0f, 0.8f);
  s->SetAngle(Angle);
  // 3.
  X = ship->X;
  Y = ship->Y;
  j->MoveTo(float(WrapSub(ship->X, OffsetX)), float(WrapSub(ship->Y, OffsetY)));
  // 4.
  j->MoveLocal(float(-2.0 * double(Age) * double(Scale)), 0);
  // 5.
  if (Age == 8) Kill();
  TOBJ::Move();
}

// Each class is registered under its name with its constructor argument types, so SpawnObject can
// build it from a value list in that order.
static const bool kRegShot = RegisterObjectClass<TShot, int32_t, int32_t, int32_t, float>("TShot");
static const bool kRegBFire =
    RegisterObjectClass<TBFire, int32_t, int32_t, int32_t, int32_t, float, TOBJ*>("TBFire");
