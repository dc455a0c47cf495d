/*
 * Spawns the bolt and the laser as an owner object plus a TPolyLine2D strip and 64 TCollisionSpr
 * boxes, all added to the world and held through TObjectRef so each can vanish on its own. The
 * owner lays out the points, sets strip and boxes together and calls ShiftBoxes every step. In its
 * Kill it ends the strip and boxes with itself. The thunder sword carries its own hit quad and
 * spawns short-lived after-images, and the bit glow follows another object's position.
 */
#include "effects/Lightning.h"

#include <algorithm>
#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "effects/PolyLine.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
void ShiftBoxes(TOBJList* W, std::array<TObjectRef<TCollisionSpr>, 64>& Boxes) {
  if (!W) return;
  // Cancels the world's scroll shift of enemy shots: the boxes stay on the
  // drawn shape.
  const float dx = float(W->ScrollSpeed - 5);
  for (auto& r : Boxes)
    if (TCollisionSpr* b = r.Get())
      if (TJoint* j = b->Parts[0]) {
        j->MoveBy(dx, 0);
        b->X = Trunc(j->Sprite->X);
      }
}
void KillAll(TObjectRef<TPolyLine2D>& Ribbon, std::array<TObjectRef<TCollisionSpr>, 64>& Boxes) {
  if (TPolyLine2D* r = Ribbon.Get()) r->Kill();
  for (auto& b : Boxes)
    if (TCollisionSpr* c = b.Get()) c->Kill();
}
}  // namespace

// ---------------------------------------------------------------------------
// TLightning

TLightning::TLightning(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t TargetX_, int32_t TargetY_) : TOBJ(Owner) {
  Name = "TLightning";
  Group = GroupOverlay;
  // Set before the boxes copy it.
  Damage = 2000;
  X = X_;
  Y = Y_;
  TargetX = TargetX_;
  TargetY = TargetY_;
  if (Owner) {
    auto* r = new TPolyLine2D(Owner, 63, 64, TexStageEnemy, TStripRect{224, 432, 512, 512}, sbAdd);
    Owner->Add(r);
    Ribbon = r;
    for (int32_t i = 0; i < PointCount; ++i) {
      auto* b = new TCollisionSpr(Owner, this, X, Y, 48, 48);
      Owner->Add(b);
      Boxes[size_t(i)] = b;
    }
  }
  TJoint* head = AddBlankPart(0, X, Y, 80, 80, 12000, sbAdd);
  head->Sprite->AddPattern(TexStageEnemy, 288, 256, 368, 336);
  head->Sprite->X += 40;
  head->Sprite->Y += 40;
  head->MoveTo(float(X), float(Y));
  head->Sprite->SetScale(5, 1);
  LayOutPath();
}

void TLightning::LayOutPath() {
  TVector2 p{float(X), float(Y)};
  Points[0] = p;
  TPolyLine2D* r = Ribbon.Get();
  if (r) r->SetPoint(0, p);
  // The heading starts at 2048, and each point lies 10 px further along it.
  int32_t h = 2048;
  for (int32_t i = 1; i < PointCount; ++i) {
    const int32_t target = RoundToInt(fx::ArcAngle(double(TargetY) - double(p.Y), double(TargetX) - double(p.X)));
    const int32_t b = AngleDiff(target, h);  // h minus the target's angle
    // A target exactly behind gives no turn direction, so the heading is pushed 129 off to break
    // the tie.
    if (b == -2048 || b == 2048) {
      h += 129;
    } else {
      const int32_t sign = b > 0 ? 1 : b < 0 ? -1 : 0;
      // Otherwise the heading turns a sixteenth of the gap plus 1 toward the target: b = 160 takes
      // Ceil(10) + 1 = 11 off h, and b = -160 adds 11.
      h = h - Ceil(double(b) / 16.0) - sign;
    }
    h = Angle12(h);
    p = Vec2Add(p, Vec2Rotate(TVector2{10, 0}, h));
    Points[size_t(i)] = p;
    if (TCollisionSpr* c = Boxes[size_t(i)].Get()) {
      // Only every fourth box is placed and stays harmful; the rest stop colliding where they were
      // made, and box 0 is left as created.
      if (i % 4 == 0) c->PlaceAt(p.X, p.Y);
      else if (c->Parts[0]) c->Parts[0]->Sprite->Collidable = 0;
    }
    if (r) r->SetPoint(i, p);
  }
}

void TLightning::Move() {
  TOBJ::Move();
  TPolyLine2D* r = Ribbon.Get();
  // Age 1 hides every segment, so the bolt grows in from nothing.
  if (Age == 1 && r)
    for (int32_t i = 0; i < 63; ++i) r->SetSegmentVisible(i, false);
  if (Grown < 63) {
    // Grown starts at -1, so 8 reveals a step reach segment 63 after eight steps: -1, 7, 15, ...,
    // 63.
    for (int k = 0; k < 8 && Grown < 63; ++k) {
      Grown += 1;
      if (r) r->SetSegmentVisible(Grown, true);
    }
    // The head part rides on the newest point, clamped to the last of the 64.
    if (Parts[0]) Parts[0]->MoveTo(Points[size_t(std::min(Grown, PointCount - 1))].X,
                                   Points[size_t(std::min(Grown, PointCount - 1))].Y);
  } else {
    // Once grown, the strip fades 4 a step and the head is hidden until the kill after Age 60.
    if (r) r->AddAlpha(-4);
    if (Parts[0]) Parts[0]->Sprite->Visible = 0;
  }
  ShiftBoxes(Owner, Boxes);
  if (Age > 60) Kill();
}

void TLightning::Kill() {
  KillAll(Ribbon, Boxes);
  TOBJ::Kill();
}

void TLightning::Hit(TOBJ*) {}

// ---------------------------------------------------------------------------
// Thunder sword

namespace {
TJoint* SwordPart(TOBJ& o, int32_t X, int32_t Y) {
  TJoint* j = o.AddBlankPart(0, X, Y, 224, 64, 12000, sbAdd);
  j->Sprite->AddPattern(TexStageEnemy, 96, 192, 320, 256);
  j->Sprite->X += 200;
  j->Sprite->Y += 24;
  j->MoveTo(float(X), float(Y));
  return j;
}
}  // namespace

TThunderSword::TThunderSword(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TThunderSword";
  Group = GroupEnemyShot;
  Damage = 2000;
  X = X_;
  Y = Y_;
  TJoint* j = SwordPart(*this, X, Y);
  j->Sprite->AddHitArea({80, 16}, {80, 48}, {224, 48}, {224, 16}, 1);
  j->Sprite->Collidable = 1;
}

void TThunderSword::Move() {
  TOBJ::Move();
  if (Owner && Age % 5 == 0) Owner->Add(new TThunderSwordPart(Owner, X, Y));
  // Clears Grazed 40 steps after the last bonus, so a bonus can be paid again.
  if (Age - GrazeAge >= 40) Grazed = false;
  if (Age > 60) Kill();
  if (Owner && Parts[0]) Parts[0]->MoveBy(float(Owner->ScrollSpeed - 5), 0);
}

void TThunderSword::Hit(TOBJ* Other) {
  if (!Other || !Owner) return;
  // Pays only when the player's PartHit[0] is set and no bonus was paid in the last 40 steps.
  if (Other->Group == GroupPlayer && !Grazed && Other->PartHit[0]) {
    AwardGrazeBonus(Owner, this);
    Grazed = true;
    GrazeAge = Age;
  }
}

TThunderSwordPart::TThunderSwordPart(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TThunderSwordPart";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  SwordPart(*this, X, Y)->Sprite->SetScale(0.5f, 4.0f);
}

void TThunderSwordPart::Move() {
  TOBJ::Move();
  // Starting from 0.5 x 4, the width grows 1.2 times a step, so ScaleX first passes 2 after eight
  // steps (0.5 x 1.2^8 ≈ 2.15).
  Parts[0]->Scale(1.2f, 0.9f);
  if (Parts[0]->Sprite->ScaleX > 2.0f) Kill();
}

// ---------------------------------------------------------------------------
// Bit glow

TBitLight::TBitLight(TOBJList* Owner, TOBJ* Bit_) : TOBJ(Owner) {
  Name = "TBitLight";
  Group = GroupOverlay;
  Bit = Bit_;
  // Three overlapping glows stay hidden at component 0 = 128 until StartGlow shows them from 0.
  for (int i = 0; i < 3; ++i) {
    TJoint* j = AddBlankPart(i, 0, 0, 64, 64, 22000, sbAdd);
    TSpriteEX& s = *j->Sprite;
    s.AddPattern(TexStageEnemy, 0, 176, 80, 256);
    s.X += 32;
    s.Y += 32;
    s.SetColorComponent(128, 0);
    s.SetScale(2, 2);
    s.Visible = 0;
  }
}

void TBitLight::StartGlow() {
  Shown = true;
  for (int i = 0; i < 3; ++i) {
    TSpriteEX& s = *Parts[size_t(i)]->Sprite;
    s.SetColorComponent(0, 0);
    s.Visible = 1;
  }
}

void TBitLight::Move() {
  TOBJ::Move();
  TOBJ* bit = Bit.Get();
  for (int i = 0; i < 3; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (bit) j->MoveTo(float(bit->X), float(bit->Y));
    // After StartGlow, component 0 climbs 4 a step up to 128, which takes 32 steps; a gone bit
    // leaves the glows where they were.
    if (Shown && j->Sprite->GetColorComponent(0) < 128) j->Sprite->AddColorComponent(4, 0);
  }
  // Parts 0 and 1 turn opposite ways at different speeds; part 2 does not turn.
  Parts[0]->Rotate(32);
  Parts[1]->Rotate(-48);
}

// ---------------------------------------------------------------------------
// Spreading laser

TSpreadLaser::TSpreadLaser(TOBJList* Owner, TOBJ* Boss_, int32_t OffsetX, int32_t OffsetY, int32_t Spread_,
                           int32_t Duration_)
    : TOBJ(Owner) {
  Name = "TSpreadLaser";
  Group = GroupOverlay;
  Damage = 1000;  // before the boxes copy it
  Boss = Boss_;
  X = OffsetX;
  Y = OffsetY;
  Spread = Spread_;
  Duration = Duration_;
  if (Owner) {
    auto* r = new TPolyLine2D(Owner, 63, 16, TexStageEnemy, TStripRect{24, 145, 48, 208}, sbAdd);
    r->SetAlpha(0);
    Owner->Add(r);
    Ribbon = r;
    for (int32_t i = 0; i < PointCount; ++i) {
      auto* b = new TCollisionSpr(Owner, this, X, Y, 16, 16);
      // Harmless until the laser is shaped and opaque (the boxes sit at the
      // raw offset until then).
      b->Parts[0]->Sprite->Collidable = 0;
      Owner->Add(b);
      Boxes[size_t(i)] = b;
    }
  }
}

void TSpreadLaser::Shape() {
  TOBJ* boss = Boss.Get();
  if (!boss) return;
  const double bx = double(boss->X) + double(X), by = double(boss->Y) + double(Y);
  TPolyLine2D* r = Ribbon.Get();
  for (int32_t i = 0; i < PointCount; ++i) {
    // Points run 10 px a step to the left and drop by the square root of that distance: with
    // Spread 100, point 10 lies 100 px left and 100 px down.
    const float px = float(bx - 10.0 * i);
    const float py = float(by + 0.1 * double(Spread) * std::sqrt(10.0 * i));
    if (r) r->SetPoint(i, TVector2{px, py});
    if (TCollisionSpr* c = Boxes[size_t(i)].Get()) {
      c->PlaceAt(float(RoundToInt(px)), float(RoundToInt(py)));
      // Boxes collide only while the laser is fully opaque.
      c->Parts[0]->Sprite->Collidable = Alpha == 255 ? 1 : 0;
    }
  }
}

void TSpreadLaser::Move() {
  TOBJ::Move();
  if (!Boss.Get() || Boss->Dead) {
    // The boss is gone: nothing left to fire from.
    Kill();
    return;
  }
  if (Alpha > 0) Shape();
  TPolyLine2D* r = Ribbon.Get();
  if (Age <= Duration) {
    if (r) r->AddAlpha(8);
    // Fading in reaches 255 after 32 steps (8 x 32 = 256, held at 255). After Duration it falls 8
    // a step, and the kill comes once it drops below 0, 32 steps from 255.
    Alpha = std::min(Alpha + 8, 255);
  } else {
    if (r) r->AddAlpha(-8);
    Alpha -= 8;
    if (Alpha < 0) Kill();
  }
  ShiftBoxes(Owner, Boxes);
}

void TSpreadLaser::Kill() {
  KillAll(Ribbon, Boxes);
  TOBJ::Kill();
}

void TSpreadLaser::Hit(TOBJ*) {}

namespace {
const bool kRegistered =
    RegisterObjectClass<TLightning, int32_t, int32_t, int32_t, int32_t>("TLightning") &&
    RegisterObjectClass<TThunderSword, int32_t, int32_t>("TThunderSword") &&
    RegisterObjectClass<TThunderSwordPart, int32_t, int32_t>("TThunderSwordPart") &&
    RegisterObjectClass<TBitLight, TOBJ*>("TBitLight") &&
    RegisterObjectClass<TSpreadLaser, TOBJ*, int32_t, int32_t, int32_t, int32_t>("TSpreadLaser");
}  // namespace
