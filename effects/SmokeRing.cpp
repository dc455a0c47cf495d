/*
 * Draws the boost ring. A controller with no parts moves backwards against its Direction. Every
 * step it rebuilds sixteen points around its position and adds one TSmokeRing segment per edge.
 * Each segment dies in its first step, so the ring is redrawn fresh every step. The controller's
 * Age sets both the size of the ellipse and how dark, faint and thin the segments are.
 */
#include "effects/SmokeRing.h"

#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

TSRControl::TSRControl(TOBJList* Owner, int32_t X_, int32_t Y_, int16_t Dir) : TOBJ(Owner) {
  Name = "TSRControl";
  X = X_;
  Y = Y_;
  Group = GroupOverlay;
  Direction = Dir;
}

void TSRControl::Move() {
  // 1. The ring travels backwards.
  X = Trunc(float(X) - float(Speed) * fx::Cos(Direction));
  Y = Trunc(float(Y) - float(Speed) * fx::Sin(Direction));
  // 2. The ellipse.
  for (int i = 0; i < 16; ++i) {
    // The sixteen points lie 256 units apart, covering the full 4096 turn. The radius along the
    // heading is Age and across it is 16 times Age, so at Age 2 the ellipse is 2 by 32 px before
    // RotateAround turns it.
    float px = float(X) + float(Age) * fx::Cos(256 * i);
    float py = float(Y) + 16.0f * float(Age) * fx::Sin(256 * i);
    RotateAround(px, py, Direction, float(X), float(Y));
    Points[size_t(i)].X = Trunc(px);
    Points[size_t(i)].Y = Trunc(py);
  }
  // Point 16 repeats point 0, so the segment loop closes the ring.
  Points[16] = Points[0];
  // 3. One segment between each pair of neighbours.
  if (Owner) {
    for (int i = 1; i <= 16; ++i) {
      const double dx = double(Points[size_t(i - 1)].X) - Points[size_t(i)].X;
      const double dy = double(Points[size_t(i - 1)].Y) - Points[size_t(i)].Y;
      // A segment's length scale is the gap over 32 px times 2.5; its angle is the neighbour
      // difference folded into 0..4095.
      const int32_t len = Trunc(std::sqrt(dx * dx + dy * dy));
      const int32_t angle = Mod(Trunc(fx::ArcAngle(dy, dx)), 4096);
      Points[size_t(i)].Angle = angle;
      Owner->Add(new TSmokeRing(Owner, Points[size_t(i)].X, Points[size_t(i)].Y, int16_t(angle),
                                float(len) / 32.0f * 2.5f, Age));
    }
  }
  // 4.
  if (Age > 20) Kill();
  TOBJ::Move();
}

TSmokeRing::TSmokeRing(TOBJList* Owner, int32_t X_, int32_t Y_, int16_t Angle, float Length, int32_t RingAge)
    : TOBJ(Owner) {
  Name = "TSmokeRing";
  X = X_;
  Y = Y_;
  Group = GroupOverlay;
  TJoint* j = fx::AddPivotPart(*this, 0, 32, 32, 16, 16, float(X), float(Y), 10000, sbPremultiplied);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects2, 1, 193, 63, 255);
  s.SetScale(Length, 2.0f - 0.09f * float(RingAge));
  j->SetAngle(Angle);
  // At RingAge 20 the grey is 55, the alpha 15 and the height 2 - 1.8 = 0.2.
  const int32_t c = 255 - 10 * RingAge;
  fx::SetRGBA(s, c, c, c, 255 - 12 * RingAge);
}

void TSmokeRing::Move() {
  TOBJ::Move();
  Kill();
}

static const bool kRegSRControl = RegisterObjectClass<TSRControl, int32_t, int32_t, int16_t>("TSRControl");
static const bool kRegSmokeRing =
    RegisterObjectClass<TSmokeRing, int32_t, int32_t, int16_t, float, int32_t>("TSmokeRing");
