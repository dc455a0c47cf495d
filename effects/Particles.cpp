/*
 * Spark sprites and the emitters that throw them. Each particle builds one sprite in its
 * constructor. In Move it shifts that sprite and lowers its colour or component 0, and it kills
 * itself on an age limit, on leaving the narrow field, or when component 0 reaches zero. Emitters
 * own no sprites. Each of their Moves adds a burst of particles to the owner's list, sized by age,
 * and the emitter kills itself after a fixed number of steps.
 */
#include "effects/Particles.h"

#include <algorithm>
#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
// Component 0 is the value the fades lower; particles that use this test end once it reads 0.
bool AlphaZero(TOBJ& o) { return o.Parts[0]->Sprite->GetColorComponent(0) == 0; }
// Scales in the sprite's own axes (turned to 0 and back).
void ScaleOwnAxes(TSpriteEX& S, float FX, float FY, int32_t Angle) {
  S.SetAngle(0);
  S.Scale(FX, FY);
  S.SetAngle(Angle);
}
}  // namespace

// ---------------------------------------------------------------------------

TParticle::TParticle(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t Speed_, int32_t Life_)
    : TOBJ(Owner) {
  Name = "TParticle";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Angle = Angle_;
  Speed = Speed_;
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 8, 8, 16, 16, 11000, sbPremultiplied);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects1, 1, 1, 15, 16);
  fx::SetRGBA(s, 255, 192, 128, 32);
  // A long thin streak: 1 to 15 times the sprite's length and half its width.
  s.SetScale(float(Random(15) + 1), 0.5f);
  // The sprite is turned half a circle (2048 of 4096), so the MoveLocal by −Speed in Move carries
  // the streak forward along Angle.
  j->SetAngle(Angle + 2048);
  Life = Life_ + Random(10);
}

void TParticle::Move() {
  TOBJ::Move();
  TJoint& j = *Parts[0];
  fx::PositionFromSprite(*this);
  // c cools the colour. At age 5 it is 50, giving (205, 142, 78); from age 10 on it stays at 96,
  // giving (159, 96, 32).
  const int32_t c = std::min(10 * Age, 96);
  j.MoveLocal(float(-Speed), 0);
  if (fx::OutsideNarrowField(X, Y)) Kill();
  // Each step the streak keeps 97 % of its length and 93 % of its width.
  ScaleOwnAxes(*j.Sprite, 0.97f, 0.93f, Angle + 2048);
  fx::SetRGB(*j.Sprite, 255 - c, 192 - c, 128 - c);
  if (Age >= Life) Kill();
}

TParticle2::TParticle2(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Mode_, int32_t Direction_, int32_t Speed_,
                       int32_t Life_)
    : TOBJ(Owner) {
  Name = "TParticle2";
  X = X_;
  Y = Y_;
  Mode = Mode_;
  Group = Mode == 4 ? GroupOverlay : GroupEffect;
  Direction = Direction_;
  Speed = Speed_;
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 8, 8, 4, 4, 11000, sbPremultiplied);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects1, 1, 1, 15, 16);
  if (Mode == 0) fx::SetRGBA(s, 96, 255, 96, 16);
  else if (Mode == 4) fx::SetRGBA(s, 128, 255, 128, 32);
  else fx::SetRGBA(s, 255, 128, 128, 32);
  // Modes 2 to 4 are drawn at twice the size.
  if (Mode >= 2 && Mode <= 4) s.SetScale(2, 2);
  j->SetAngle(Direction + 2048);
  Life = Life_ + Random(10);
}

void TParticle2::Move() {
  TOBJ::Move();
  TJoint& j = *Parts[0];
  TSpriteEX& s = *j.Sprite;
  // 1. A Life of 0 (or below) leaves the colour as it is; it dies below.
  fx::PositionFromSprite(*this);
  // c is Age times 96/Life, capped at 96. For Life 24 it rises by 4 a step and reaches the cap at
  // age 24.
  const int32_t c = std::min(WrapMul(Div(96, Life), Age), 96);
  // 2.
  j.MoveLocal(float(-Speed), 0);
  // Speed falls by 1 a step until it reaches 2; a starting speed of 2 or less stays as given.
  if (Speed > 2) Speed -= 1;
  // 3.
  if (fx::OutsideNarrowField(X, Y)) Kill();
  // 4.
  switch (Mode) {
    case 0:
      // At the cap, c = 96, the alpha 16 − 96/6 comes to 0 and green comes to 63.
      fx::SetRGBA(s, 96 - c, 255 - 2 * c, 96 - c, 16 - c / 6);
      break;
    case 1:
    case 2:
    case 3:
      // At c = 96 the alpha 32 − 96/3 comes to 0.
      fx::SetRGBA(s, 255 - c, 128 - c, 128 - c, 32 - c / 3);
      // Shifts by ScrollSpeed − 5 each step, so at the default scroll of 5 there is no extra move.
      if (Mode != 3) j.MoveBy(float((Owner ? Owner->ScrollSpeed : 5) - 5), 0);
      break;
    case 4:
      fx::SetRGBA(s, 128 - c, 255 - c, 128 - c, 32 - c / 3);
      break;
    default:
      break;
  }
  // 5.
  s.Scale(0.99f, 0.99f);
  if (Age >= Life) Kill();
}

TParticle4::TParticle4(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Speed_, int32_t,
                       uint8_t R, uint8_t G, uint8_t B)
    : TOBJ(Owner) {
  Name = "TParticle4";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Direction = Direction_;
  Speed = Speed_;
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 8, 8, 8, 4, 18000, sbAdd);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 0, 112, 15, 127);
  // Hidden until Move turns it on at age 4.
  s.Visible = 0;
  fx::SetRGBA(s, R, G, B, 128 + Random(64));
  j->SetAngle(Direction);
  // PX and PY hold the spark's own float path, and LastX and LastY hold the previous step's point,
  // so the streak spans exactly the last step's travel.
  PX = LastX = float(X);
  PY = LastY = float(Y);
}

void TParticle4::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  // 1.
  fx::PositionFromSprite(*this);
  if (fx::OutsideNarrowField(X, Y)) Kill();
  // 2. The sprite is placed absolutely, so the position carries the scroll.
  const int32_t speed = Owner ? Owner->ScrollSpeed : 5;
  // At scroll 5 there is no correction; at scroll 7 the spark goes 2 pixels further left each
  // step.
  PX += float(Speed) * fx::Cos(Direction) - float(speed - 5);
  // The downward pull grows with age: Age/4 adds 1 pixel a step at age 4 and 2 at age 8.
  PY += float(Speed) * fx::Sin(Direction) + float(Age) / 4.0f;
  // 3.
  const double dx = double(PX) - LastX, dy = double(PY) - LastY;
  // The heading of this step's travel, taken modulo 4096 like the other angles.
  const int32_t travel = Mod(RoundToInt(fx::ArcAngle(dy, dx)), 4096);
  // A spark that did not move keeps a sliver of length, so its scale can be
  // undone next step.
  const double length = std::max(std::sqrt(dx * dx + dy * dy), 1e-3);
  // 4.
  s.SetAngle(0);
  // The streak is stretched along its travel, so a 20-pixel step gives an X scale of 5. The angle
  // is zeroed first so the scale acts on the sprite's own axes, and then the heading is applied.
  s.SetScale(float(length / 4.0), 0.4f);
  s.SetAngle(travel);
  s.MoveTo(PX, PY);
  // 5.
  s.AddColorComponent(-6, 0);
  if (Age == 4) s.Visible = 1;
  LastX = PX;
  LastY = PY;
  // 6.
  if (AlphaZero(*this)) Kill();
}

TParticle5::TParticle5(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle, int32_t Speed_, int32_t FadeRange,
                       uint8_t R, uint8_t G, uint8_t B, float Scale)
    : TOBJ(Owner) {
  Name = "TParticle5";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Speed = Speed_;
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 16, 16, 8, 8, 10000, sbAdd);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 1, 128, 31, 159);
  fx::SetRGBA(s, R, G, B, 255);
  s.SetScale(Scale, Scale);
  j->SetAngle(Angle);
  // Fade is 255 divided by a number from 1 to FadeRange. With FadeRange 30 it falls between 8 and
  // 255, so the spark lasts from one step to about 32.
  Fade = Div(255, Random(FadeRange) + 1);
}

void TParticle5::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  // Moves along its own heading. TParticleSpreader passes angle 0 and speed 0, so its sparks only
  // fade and shrink where they start.
  s.MoveLocal(float(Speed), 0);
  s.AddColorComponent(-Fade, 0);
  s.Scale(0.99f, 0.99f);
  if (AlphaZero(*this)) Kill();
}

TParticle_charge::TParticle_charge(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t Fade_,
                                   int32_t LengthRange, uint8_t R, uint8_t G, uint8_t B)
    : TOBJ(Owner) {
  Name = "TParticle_charge";
  X = X_;
  Y = Y_;
  Group = GroupOverlay;
  Angle = Angle_;
  Fade = Fade_;
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 32, 16, 0, 8, 10000, sbAdd);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 216, 128, 239, 175);
  // The length is 1 to LengthRange times the sprite's, and the alpha starts between 128 and 191.
  s.SetScale(float(Random(LengthRange) + 1), 1);
  j->SetAngle(Angle);
  fx::SetRGBA(s, R, G, B, 128 + Random(64));
}

void TParticle_charge::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  s.AddColorComponent(-Fade, 0);
  // Loses 5 % of its length each step and none of its width.
  ScaleOwnAxes(s, 0.95f, 1.0f, Angle);
  if (AlphaZero(*this)) Kill();
}

// ---------------------------------------------------------------------------
// Emitters

TFF::TFF(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_) : TOBJ(Owner) {
  Name = "TFF";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Angle = Angle_;
}

void TFF::Move() {
  TOBJ::Move();
  // Particles per step: one at EffectLevel 0 or below, Age + 1 at level 1, and 2·Age + 1 above
  // that. At Age 3 and level 2 that makes 7.
  const int32_t n = EffectLevel <= 0 ? 0 : (EffectLevel == 1 ? Age : 2 * Age);
  if (Owner)
    for (int32_t i = 0; i <= n; ++i) {
      // The cone narrows with age: Random(6) − 3 picks −3 to 2 steps of 60 − 8·Age. At Age 1 the
      // offset runs from −156 to 104, and at Age 7 from −12 to 8.
      const int32_t a = Angle + (60 - 8 * Age) * (Random(6) - 3);
      // Speed and life both grow with Age, so later bursts fly faster and last longer.
      const int32_t speed = Age * (Random(20) + 1);
      Owner->Add(new TParticle(Owner, X, Y, a, speed, 2 * Age));
    }
  if (Age >= 7) Kill();
}

TFF2::TFF2(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TFF2";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
}

void TFF2::Move() {
  TOBJ::Move();
  if (Owner)
    for (int32_t i = 0; i <= Age; ++i) {
      const int32_t a = Random(4095);
      const int32_t speed = Age * (Random(5) + 1);
      Owner->Add(new TParticle(Owner, X, Y, a, speed, 2 * Age));
    }
  if (Age > 4) Kill();
}

TFF3::TFF3(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t R_, int32_t G_, int32_t B_)
    : TOBJ(Owner) {
  Name = "TFF3";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Angle = Angle_;
  R = R_;
  G = G_;
  B = B_;
}

void TFF3::Move() {
  TOBJ::Move();
  // One offset per step, shared by every offset spark made this step, landing 0 to 31 pixels from
  // X − 16, Y − 16.
  const int32_t a = Random(32), b = Random(32);
  // Age / 2 + 1 pairs a step, so Age 4 makes 3 pairs. In each pair, one spark leaves the centre in
  // any direction and one leaves the offset point inside the narrowing cone about Angle.
  if (Owner)
    for (int32_t i = 0, n = Age / 2 + 1; i < n; ++i) {
      {
        const int32_t dir = Random(4095);
        const int32_t speed = Random(40);
        Owner->Add(new TParticle4(Owner, X, Y, dir, speed, 5 * Age, fx::LowByte(R), fx::LowByte(G), fx::LowByte(B)));
      }
      const int32_t dir = Angle + (60 - 8 * Age) * (Random(6) - 3);
      const int32_t speed = Random(40);
      Owner->Add(new TParticle4(Owner, X + a - 16, Y + b - 16, dir, speed, 4 * Age, fx::LowByte(R), fx::LowByte(G),
                                fx::LowByte(B)));
    }
  if (Age > 3) Kill();
}

TParticleSpreader::TParticleSpreader(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Spread_, int32_t Direction_,
                                     int32_t Life_, int32_t R_, int32_t G_, int32_t B_)
    : TOBJ(Owner) {
  Name = "TParticleSpreader";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Spread = Spread_;
  Direction = Direction_;
  Life = Life_;
  R = R_;
  G = G_;
  B = B_;
}

void TParticleSpreader::Move() {
  TOBJ::Move();
  if (Owner) {
    // Picks a point up to 600 pixels along the band and up to Spread/2 to either side, then turns
    // it about X, Y by Direction.
    float px = float(X + Random(600));
    float py = float(Y) - float(Spread) / 2.0f + float(Random(Spread));
    RotateAround(px, py, Direction, float(X), float(Y));
    // A scale from 0 to 1.9 in steps of tenths.
    const float scale = float(Random(20)) * 0.1f;
    // Angle and speed 0 keep the spark in place, and FadeRange 30 gives it a fade of 8 to 255 a
    // step.
    Owner->Add(new TParticle5(Owner, RoundToInt(px), RoundToInt(py), 0, 0, 30, fx::LowByte(R), fx::LowByte(G),
                              fx::LowByte(B), scale));
  }
  if (Age >= Life) Kill();
}

// ---------------------------------------------------------------------------

static const bool kRegParticle =
    RegisterObjectClass<TParticle, int32_t, int32_t, int32_t, int32_t, int32_t>("TParticle");
// Each registration ties a name to the constructor's argument types for the object factory.
static const bool kRegParticle2 =
    RegisterObjectClass<TParticle2, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>("TParticle2");
static const bool kRegParticle4 = RegisterObjectClass<TParticle4, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t,
                                                      uint8_t, uint8_t>("TParticle4");
static const bool kRegParticle5 = RegisterObjectClass<TParticle5, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t,
                                                      uint8_t, uint8_t, float>("TParticle5");
static const bool kRegParticleCharge = RegisterObjectClass<TParticle_charge, int32_t, int32_t, int32_t, int32_t,
                                                           int32_t, uint8_t, uint8_t, uint8_t>("TParticle_charge");
static const bool kRegFF = RegisterObjectClass<TFF, int32_t, int32_t, int32_t>("TFF");
static const bool kRegFF2 = RegisterObjectClass<TFF2, int32_t, int32_t>("TFF2");
static const bool kRegFF3 = RegisterObjectClass<TFF3, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>("TFF3");
static const bool kRegParticleSpreader = RegisterObjectClass<TParticleSpreader, int32_t, int32_t, int32_t, int32_t,
                                                             int32_t, int32_t, int32_t, int32_t>("TParticleSpreader");
