/*
 * Emits short-lived cloud puffs. On each step, TCloudExp adds one to four TCloudPart objects
 * scattered around its point. Each puff gets the priority the emitter holds, and the emitter then
 * takes the next one from the counter its Layer selects. Each puff cycles through twelve texture
 * cells, moves along its angle while drifting left, fades, and ends after Age 32.
 */
#include "effects/CloudBurst.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
// Layer 1's counter runs from CloudBurstCounterStart up to this limit, then starts again.
constexpr int32_t kCloudBurstLimit = 14900;
}

TCloudExp::TCloudExp(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t, int32_t, int16_t Layer_) : TOBJ(Owner) {
  Name = "TCloudExp";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Layer = Layer_;
  Priority = TakeNextPriority();
}

int32_t TCloudExp::TakeNextPriority() const {
  // Layer 0 shares the general effect counter; any layer other than 0 or 1 gets priority 0 every
  // time.
  if (Layer == 0) return fx::NextEffectPriority(fx::EffectLimitWide);
  if (Layer == 1) return fx::TakePriority(CloudBurstPriorityCounter, kCloudBurstLimit, fx::CloudBurstCounterStart);
  return 0;
}

void TCloudExp::Move() {
  // Puffs per step by EffectLevel: 0 or below gives 1, 1 gives 3, higher gives 4.
  const int n = EffectLevel <= 0 ? 1 : (EffectLevel == 1 ? 3 : 4);
  if (Owner) {
    for (int i = 0; i < n; ++i) {
      const int32_t px = X + Random(60) - 30;
      const int32_t py = Y + Random(60) - 30;
      // Multiples of 256 put the angle on sixteenths of a 4096-step turn.
      const int32_t angle = Random(15) * 256;
      const int32_t speed = Random(4) + 2;
      const double scale = 1 + Random(10) * 0.1;
      Owner->Add(new TCloudPart(Owner, px, py, angle, speed, uint16_t(Priority), scale));
      // Each puff takes the held priority before the next one is drawn, so the puffs of one burst
      // get successive counter values.
      Priority = TakeNextPriority();
    }
  }
  if (Age > 3) Kill();
  TOBJ::Move();
}

TCloudPart::TCloudPart(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle, int32_t Speed_, uint16_t Priority,
                       double Scale)
    : TOBJ(Owner) {
  Name = "TCloudPart";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Speed = Speed_;
  TJoint* j = fx::AddPivotPart(*this, 0, 64, 64, 32, 32, float(X), float(Y), Priority, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i)
      s.AddPattern(TexFont, uint16_t(32 * i + 1), uint16_t(32 * r + 129), uint16_t(32 * i + 31), uint16_t(32 * r + 160));
  s.PatternIndex = 0;
  s.ApplyPattern();
  s.SetAnimate(1);
  s.SetAnimFirst(0);
  s.SetAnimLast(11);
  s.SetAnimInterval(3);
  s.SetScale(float(Scale), float(Scale));
  j->SetAngle(Angle);
}

void TCloudPart::Move() {
  TJoint& j = *Parts[0];
  // The cell advances every third step, wrapping within the twelve cells set up above.
  if (Mod(Age, 3) == 0) {
    j.Sprite->NextPattern();
    j.Sprite->ApplyPattern();
  }
  j.MoveLocal(float(Speed), 0);
  // Speed along the puff's own angle, then 10 px left each step.
  j.MoveBy(-10, 0);
  // Alpha is 128 - Age: 128 at Age 0, 96 at Age 32. The kill after Age 32 keeps it far from
  // wrapping.
  j.Sprite->SetColorComponent(fx::LowByte(128 - Age), 0);
  if (Age > 32) Kill();
  TOBJ::Move();
}

static const bool kRegCloudExp =
    RegisterObjectClass<TCloudExp, int32_t, int32_t, int32_t, int32_t, int16_t>("TCloudExp");
static const bool kRegCloudPart =
    RegisterObjectClass<TCloudPart, int32_t, int32_t, int32_t, int32_t, uint16_t, double>("TCloudPart");
