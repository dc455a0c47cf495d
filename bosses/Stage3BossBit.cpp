/*
 * Each step moves one gun bit. The body part approaches its steered target. X and Y are read back
 * from the body sprite. Then the attack slots in State[0..3] advance on their own timers, in a
 * fixed order: vanish, spin, charge beam, homing. A boss drives the bit through SteerTo,
 * AimAtPlayer, SetSpin, Fire, StartVanish, FireOrthLaser and Explode. Fire kinds 0, 1, 2 and 5
 * spawn shots at once; kinds 3 and 4 only arm a slot that Move then plays step by step. A slot
 * sets its timer to -1 on a change, so the step's closing increment starts the new state at 0.
 */
#include "bosses/Stage3BossBit.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "effects/Lightning.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

TStage3BossBit::TStage3BossBit(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TStage3BossBit";
  Group = GroupObstacle;
  Damage = 100;
  HP = MaxHP = LockHP = 0;
  ScoreValue = 0;
  X = X_;
  Y = Y_;
  // Each part's pivot in the middle of its quad; the patterns are cut
  // upside down from the sheet.
  auto part = [&](int W, int H, float AtX, float AtY, uint16_t Priority, uint8_t Blend, uint16_t TX1, uint16_t TY1,
                  uint16_t TX2, uint16_t TY2) {
    // Parts are indexed by PartCount in the order they are made. The body is therefore part 0,
    // which Move, Muzzle, Heading and AimAtPlayer read, and the flash is the last part, which
    // FlashPart relies on.
    TJoint* j = fx::AddPivotPart(*this, PartCount, W, H, float(W) / 2, float(H) / 2, AtX, AtY, Priority, Blend);
    j->Sprite->AddPattern(TexStageEnemy, TX1, TY1, TX2, TY2);
    return j;
  };
  TJoint* body = part(48, 32, float(X), float(Y), 16500, sbAlpha, 96, 415, 143, 384);
  // The body is the solid part: the ship and the shots meet it.
  body->Sprite->AddHitArea({0, 0}, {0, 32}, {48, 32}, {48, 0}, 1);
  body->Sprite->Collidable = 1;
  // The glow exists only with ExEffects. So the bit has three or four parts, and the flash can't
  // be found at a fixed index.
  if (ExEffects) {
    TJoint* glow = part(48, 32, float(X), float(Y), 16000, sbAdd, 96, 415, 143, 384);
    TSpriteEX& s = *glow->Sprite;
    s.SetColorComponent(160, 0);
    s.EffectMode = 1;
    s.BumpTexture = TexStageEnemy;
    s.EffectAmount = 2.0f;
    s.EffectZoom = 2.9f;
    body->Add(glow);
  }
  body->Add(part(48, 48, float(X + 16), float(Y), 20000, sbAdd, 224, 319, 287, 256));
  TJoint* flash = part(48, 48, float(X), float(Y), 50000, sbAdd, 224, 319, 287, 256);
  // Stays hidden until VanishAction case 1 shows it.
  flash->Sprite->Visible = 0;
  body->Add(flash);
  // The target is the starting point, so Approach keeps the bit where it was made until SteerTo
  // gives a new target.
  body->SetTarget(X, Y, 2);
  // Without a world no light is made, and every later Light.Get() finds nothing.
  if (Owner) {
    auto* light = new TBitLight(Owner, this);
    Owner->Add(light);
    Light = light;
  }
}

void TStage3BossBit::Kill() {
  // The light is its own object in the world, so it is killed along with the bit.
  TOBJ::Kill();
  if (TBitLight* l = Light.Get()) l->Kill();
}

void TStage3BossBit::Teardown() {
  // Also when the world ends the bit without its Kill.
  if (TBitLight* l = Light.Get()) l->Kill();
}

// Adds 2048 to the body's angle before Angle12. For example, a body angle of 0 gives a heading of
// 2048.
int32_t TStage3BossBit::Heading() const { return Angle12(WrapAdd(Parts[0]->Angle, 2048)); }

void TStage3BossBit::Muzzle(int32_t& MX, int32_t& MY) const {
  MX = RoundToInt(Parts[0]->Sprite->X);
  MY = RoundToInt(Parts[0]->Sprite->Y);
}

void TStage3BossBit::Move() {
  TOBJ::Move();
  TJoint* root = Parts[0];
  // X and Y are read before Approach, so they lag the drawn body by one step; FireOrthLaser and
  // Explode use these lagging values.
  X = RoundToInt(root->Sprite->X);
  Y = RoundToInt(root->Sprite->Y);
  root->Approach();
  // Undoes the world's scroll shift, which came before the approach: the
  // bit rests ScrollSpeed - 5 px right of its target.
  root->MoveBy(float(WrapSub(Owner ? Owner->ScrollSpeed : 5, 5)), 0);
  if (State[0] > 0) VanishAction();
  if (State[1] > 0) SpinAction();
  if (State[2] > 0) ChargeBeamAction();
  if (State[3] > 0) HomingAction();
}

void TStage3BossBit::SteerTo(float TX, float TY, float Divisor) {
  Parts[0]->SetTarget(RoundToInt(TX), RoundToInt(TY), RoundToInt(Divisor));
}

void TStage3BossBit::AimAtPlayer() {
  if (!Owner) return;
  const TSpriteEX& s = *Parts[0]->Sprite;
  // Measures from the body sprite's exact float place, not from the rounded X and Y.
  const int32_t dx = RoundToInt(double(Owner->PlayerX) - double(s.X));
  const int32_t dy = RoundToInt(double(Owner->PlayerY) - double(s.Y));
  const int32_t a = RoundToInt(double(fx::ArcAngle(dy, dx)));
  // The angle to the ship is shifted by 2048 before it is set, and Heading adds 2048 again. So the
  // bit fires along the line to the ship.
  Parts[0]->SetAngle(Angle12(WrapAdd(a, 2048)));
}

void TStage3BossBit::Sparks(int32_t MX, int32_t MY, int32_t H) {
  if (EffectLevel <= 0 || !Owner) return;
  for (int i = 0; i < 21; ++i) {
    // Each spark leaves within about 768 angle units either side of H.
    const int32_t dir = H + Random(1536) - 768;
    const int32_t speed = Random(15) + 5;
    const int32_t life = Random(5) + 1;
    SpawnObject(*Owner, "TParticle2", {MX, MY, 1, dir, speed, life});
  }
}

void TStage3BossBit::Fire(int32_t Kind) {
  int32_t x = 0, y = 0;
  Muzzle(x, y);
  const int32_t h = Heading();
  // The same scroll offset that Move applies, passed to the kind 0 and kind 1 bullets.
  const float drift = float(WrapSub(Owner ? Owner->ScrollSpeed : 5, 5));
  switch (Kind) {
    case 0:
      if (Owner) {
        SpawnObject(*Owner, "TZ01Shot3", {x, y, h, 20, 1000, drift, 0.6f});
        SpawnObject(*Owner, "TFCircle", {x, y, 1, h, 0});
      }
      break;
    case 1:
      if (Owner) {
        SpawnObject(*Owner, "TZ01Shot3", {x, y, h, 2, 500, drift, 1.0f});
        SpawnObject(*Owner, "TFCircle", {x, y, 1, h, 0});
      }
      // Only kind 1 raises FireCount, which SpinAction uses to switch between turning and firing.
      FireCount = WrapAdd(FireCount, 1);
      break;
    case 2:
      Sparks(x, y, h);
      if (Owner) {
        SpawnObject(*Owner, "TFunBeamCore", {x, y, h, 1});
        SpawnObject(*Owner, "TMissileFlash", {x, y});
      }
      break;
    case 3:
      // Kinds 3 and 4 spawn nothing here. They arm a slot whose shots come on later steps, and
      // arming a slot again restarts it.
      State[2] = 1;
      Timer[2] = -1;
      break;
    case 4:
      State[3] = 1;
      Timer[3] = -1;
      break;
    case 5:
      if (Owner) {
        SpawnObject(*Owner, "TSlowBeam", {x, y, h, 600, 1.0f, 1.0f});
        SpawnObject(*Owner, "TMissileFlash", {x, y});
      }
      break;
    default: break;
  }
  fx::PlaySound(Owner, 24, 9);
}

void TStage3BossBit::SetSpin(int32_t Mode) {
  // Unlike the mode flips inside SpinAction, this resets the spin timer.
  State[1] = Mode;
  Timer[1] = -1;
}

void TStage3BossBit::StartVanish() {
  // The bit closes 1/32 of the distance to (320, 240) each step while the flash grows.
  SteerTo(320, 240, 32);
  State[0] = 1;
}

void TStage3BossBit::FireOrthLaser() {
  if (Owner) {
    SpawnObject(*Owner, "TOrthLaser", {X, Y, -5, 50});
    SpawnObject(*Owner, "TMissileFlash", {X, Y});
  }
  fx::PlaySound(Owner, 22, 10);
}

void TStage3BossBit::Explode() {
  if (Owner) SpawnObject(*Owner, "TExpmiddle", {X, Y, 0, 0, 0});
  Kill();
}

void TStage3BossBit::VanishAction() {
  TJoint* flash = FlashPart();
  switch (State[0]) {
    case 1:
      // Case 1 lasts one step; case 2 then begins at timer 0.
      if (flash) flash->Sprite->Visible = 1;
      fx::PlaySoundScaled(Owner, 41, 0, 150);
      State[0] = 2;
      Timer[0] = -1;
      break;
    case 2:
      // The flash scales by 5% on each of the 62 steps with timer 0 to 61, about 1.05^62 ≈ 20
      // times in all.
      if (flash) flash->Scale(1.05f, 1.05f);
      if (Timer[0] > 60) {
        if (Owner) SpawnObject(*Owner, "TBoxContrl", {3});
        State[0] = 3;
        Timer[0] = -1;
      }
      break;
    case 3:
      // Case 3 is reached one step after the box controller is spawned. The current frame is
      // stored as the clear frame in that step.
      Kill();
      if (Owner) Owner->ClearFrame = Owner->Frame;
      break;
    default: break;
  }
  Timer[0] = WrapAdd(Timer[0], 1);
}

void TStage3BossBit::SpinAction() {
  // The mode changes without resetting the timer.
  switch (State[1]) {
    case 1:
    case 2:
      // Modes 1 and 3 turn one way and modes 2 and 4 the other. For example, starting from
      // FireCount 3, mode 1 turns about 18 steps in silence, losing one count every 6 steps. Then
      // mode 3 fires kind 1 every third step until FireCount is back at 3, and the cycle repeats.
      Parts[0]->Rotate(State[1] == 1 ? 32 : -32);
      if (Timer[1] % 6 == 0) FireCount = WrapSub(FireCount, 1);
      // Adding 2 keeps the turning direction: 1 becomes 3 and 2 becomes 4.
      if (FireCount <= 0) State[1] += 2;
      break;
    case 3:
    case 4:
      Parts[0]->Rotate(State[1] == 3 ? 32 : -32);
      if (Timer[1] % 3 == 0) Fire(1);
      if (FireCount >= 3) State[1] -= 2;
      break;
    case 5:
      // Shown at alpha 0 again every step: dark while the mode lasts, then
      // the light fades in on its own.
      if (TBitLight* l = Light.Get()) l->StartGlow();
      break;
    default: break;
  }
  Timer[1] = WrapAdd(Timer[1], 1);
}

void TStage3BossBit::ChargeBeamAction() {
  int32_t x = 0, y = 0;
  Muzzle(x, y);
  const int32_t h = Heading();
  const int32_t t = Timer[2];
  switch (State[2]) {
    case 1: {
      if (t == 0) fx::PlaySound(Owner, 16, 8);
      if (!Owner) break;
      // The sight's fourth argument is 2*t. It reaches 122 at t 61, the step the charge ends.
      if (t > 0) SpawnObject(*Owner, "TBeamSite", {x, y, h, WrapMul(2, t)});
      SpawnObject(*Owner, "TBLight", {float(x), float(y), float(0.06 * t), 2000});
      const int32_t a = Random(4095);
      SpawnObject(*Owner, "TParticle2",
                  {x + RoundToInt(60.0 * fx::Cos(a)), y + RoundToInt(60.0 * fx::Sin(a)), 1, a, -1, 30});
      if (t > 60) {
        State[2] = 2;
        Timer[2] = -1;
      }
      break;
    }
    case 2:
      // Adding 2048 to the heading gives back the body's own angle.
      if (Owner) SpawnObject(*Owner, "TSRControl", {x, y, h + 2048});
      fx::PlaySound(Owner, 21, 10);
      State[2] = 3;
      Timer[2] = -1;
      break;
    case 3:
      // Each segment starts 120 px ahead on the heading of the moment, so a
      // turning bit sweeps its beam.
      if (Owner && t % 3 == 0)
        SpawnObject(*Owner, "TZBeamPart",
                    {X + RoundToInt(120.0 * fx::Cos(h)), Y + RoundToInt(120.0 * fx::Sin(h)), h, 0.5f, true});
      if (Owner) SpawnObject(*Owner, "TBLight", {float(x), float(y), 4.0f, 2000});
      if (t > 100) {
        State[2] = 0;
        Timer[2] = -1;
      }
      break;
    default: break;
  }
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TStage3BossBit::HomingAction() {
  // Fire(4) leaves the timer at -1, and -1 % 60 is not 0, so the first call is silent. Shots come
  // at timer 0, 60, …, 300 (six of them), and the slot ends at 301.
  if (Timer[3] % 60 == 0) {
    int32_t x = 0, y = 0;
    Muzzle(x, y);
    const int32_t h = Heading();
    Sparks(x, y, h);
    if (Owner) {
      SpawnObject(*Owner, "TZakoHomingCore3", {x, y, h, 5.0f, 0.2f, 0});
      SpawnObject(*Owner, "TMissileFlash", {x, y});
    }
  }
  if (Timer[3] > 300) {
    State[3] = 0;
    Timer[3] = -1;
  }
  Timer[3] = WrapAdd(Timer[3], 1);
}

namespace {
// Registers the bit by its class name with two integer arguments, X and Y.
const bool kRegBit = RegisterObjectClass<TStage3BossBit, int32_t, int32_t>("TStage3BossBit");
}  // namespace
