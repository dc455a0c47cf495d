/*
 * Makes sea and wreck effects near the bottom edge. TSplash has no parts: it drifts left faster
 * than the scroll and adds a TSplashBasic column every third step, and each column is shaded and
 * raised by a sine until its height turns negative. TSplashDebris adds four tumbling TDebris
 * pieces on its first step and three smoke puffs on every step until Age 9. Each TDebris slows,
 * sinks and fades out. Column priorities come from the shared SplashPriorityCounter.
 */
#include "effects/Splash.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "effects/EffectCommon.h"
#include "effects/Explosions.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
constexpr int32_t kSplashLimit = 22000;
}

TSplash::TSplash(TOBJList* Owner, int32_t X_, float Spread_) : TOBJ(Owner) {
  Name = "TSplash";
  X = X_;
  Y = 480;
  Group = GroupEffect;
  Spread = Spread_;
}

void TSplash::Move() {
  if (Mod(Age, 3) == 0 && Owner) {
    // Columns land 49 to 80 px left of X, so with Spread 10 the height factor is 10 to 19.
    const int32_t px = X + Random(32) - 80;
    const int32_t angle = Random(4096);
    const float stretch = 1.0f + float(Random(4)) * 0.1f;
    const float height = Spread + float(Random(RoundToInt(Spread)));
    // The shade grows by 2 with each step of the spawner's age, from 10 at Age 0.
    Owner->Add(new TSplashBasic(Owner, px, 480, int16_t(angle), 2 * Age + 10, stretch, height));
  }
  if (Age > 14) Kill();
  // The spawner moves left by the scroll speed plus 10 each step.
  X -= (Owner ? Owner->ScrollSpeed : 0) + 10;
  TOBJ::Move();
}

TSplashBasic::TSplashBasic(TOBJList* Owner, int32_t X_, int32_t Y_, int16_t Angle, int32_t Shade, float StretchX_,
                           float Height_)
    : TOBJ(Owner) {
  Name = "TSplashBasic";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  StretchX = StretchX_;
  Height = Height_;
  const uint16_t prio = uint16_t(fx::TakePriority(SplashPriorityCounter, kSplashLimit, fx::SplashCounterStart));
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 64, 64, 32, 32, prio, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 97, 129, 144, 172);
  j->SetAngle(Angle);
  s.SetScale(StretchX, 1);
  // Red and blue lose Shade / 2 and green loses all of Shade; at Shade 10 the colour is 250, 245,
  // 250.
  fx::SetRGBA(s, 255 - Shade / 2, 255 - Shade, 255 - Shade / 2, 196);
  s.ShadeByAngle(1500, 0xFF60953Fu, 1.0f);
}

void TSplashBasic::Move() {
  TJoint& j = *Parts[0];
  StretchX *= 1.02f;
  // Phase climbs 256 per step until it reaches 1024, the sine's peak, then 32 per step, so the
  // column rises fast and sinks slowly. After Phase passes 2048 the sine turns negative. With
  // Height 10 the peak scale is 21, and the kill comes at the first negative h.
  Phase += Phase < 1024 ? 256 : 32;
  const float h = Height * fx::Sin(Phase) * 2.0f + 1.0f;
  j.SetScale(StretchX, h);
  if (h < 0) Kill();
  // The column moves left 15 px faster than the scroll.
  j.MoveBy(float(-(Owner ? Owner->ScrollSpeed : 0) - 15), 0);
  TOBJ::Move();
}

TSplashDebris::TSplashDebris(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TSplashDebris";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
}

void TSplashDebris::Move() {
  TOBJ::Move();
  if (Owner) {
    if (Age == 1)
      for (int i = 0; i < 4; ++i) {
        const int32_t dir = 2500 + Random(1024);
        const int32_t speed = 10 + Random(10);
        // The pieces are kinds 0, 1, 2, 0 through i % 3.
        Owner->Add(new TDebris(Owner, X, Y, dir, speed, int16_t(i % 3)));
      }
    for (int i = 0; i < 3; ++i) {
      const int32_t px = X + Random(128) - 64;
      const int32_t dir = 2500 + Random(1024);
      const int32_t speed = 1 + Random(5);
      Owner->Add(new TExpSmoke2(Owner, px, Y, dir, 16, float(speed), 1.0f, 6.0f, 1));
    }
  }
  if (Age > 9) Kill();
}

TDebris::TDebris(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Speed_, int16_t Kind)
    : TOBJ(Owner) {
  Name = "TDebris";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Direction = Direction_;
  Speed = Speed_;
  // Each kind moves the source rectangle 128 px right, starting from x 96..223 for kind 0.
  const int k = std::clamp<int>(Kind, 0, 2);
  TJoint* j = fx::AddPivotPart(*this, 0, 128, 64, 64, 32, float(X), float(Y), 8000, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexStageBoss, uint16_t(96 + 128 * k), 448, uint16_t(223 + 128 * k), 511);
  fx::SetRGBA(s, 196, 196, 196, 255);
  const float scale = 0.8f + float(Random(5)) * 0.1f;
  s.SetScale(scale, scale);
  Spin = Random(512) - 256;
}

void TDebris::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  s.Rotate(Spin);
  // A sinking term of Age / 20 adds to the vertical move each step.
  s.MoveBy(float(Speed) * fx::Cos(Direction), float(Speed) * fx::Sin(Direction) + float(Age) / 20.0f);
  // From Age 51, component 0 is 255 - 4 * Age: 51 at Age 51 and 15 at Age 60, the last step before
  // the kill.
  if (Age >= 51) s.SetColorComponent(fx::LowByte(255 - 4 * Age), 0);
  // Speed falls by one per step but stops at 2.
  if (Speed > 2) Speed -= 1;
  if (Age > 60) Kill();
}

static const bool kRegSplash = RegisterObjectClass<TSplash, int32_t, float>("TSplash");
static const bool kRegSplashBasic =
    RegisterObjectClass<TSplashBasic, int32_t, int32_t, int16_t, int32_t, float, float>("TSplashBasic");
static const bool kRegSplashDebris = RegisterObjectClass<TSplashDebris, int32_t, int32_t>("TSplashDebris");
static const bool kRegDebris = RegisterObjectClass<TDebris, int32_t, int32_t, int32_t, int32_t, int16_t>("TDebris");
