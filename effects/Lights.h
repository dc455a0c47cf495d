// Lights and flashes: muzzle flashes, glows, aiming lines, pod lights,
// expanding rings and fading light sprites. Most live one or a few steps;
// an owner that wants a lasting light makes a new one every step.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

// The flash at a gun. At Scale exactly 1.0 it is the player's muzzle flash:
// a player shot with Damage 3 and a 24 x 48 hit quad for the one collision
// pass it lives through; at any other scale a harmless effect.
class TShotFire : public TOBJ {
 public:
  TShotFire(TOBJList* Owner, int32_t X, int32_t Y, int16_t Angle, float Scale);
  void Move() override;  // killed in its first step
};

class TShotFireLarge : public TOBJ {
 public:
  TShotFireLarge(TOBJList* Owner, int32_t X, int32_t Y, float Scale);
  void Move() override;
};

// A large flash that blows smoke backwards (four puffs a step, eight in all).
class TShotFireWithSmoke : public TOBJ {
 public:
  TShotFireWithSmoke(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, float Scale);
  void Move() override;

  int32_t Angle = 0;
  float Scale = 1;
};

class TMissileFlash : public TOBJ {
 public:
  TMissileFlash(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

// A 640-pixel aiming line from (X, Y) along Angle.
class TBeamSite : public TOBJ {
 public:
  TBeamSite(TOBJList* Owner, int32_t X, int32_t Y, int16_t Angle, int32_t Brightness);
  void Move() override;
};

class TBlightBall : public TOBJ {
 public:
  TBlightBall(TOBJList* Owner, int32_t X, int32_t Y, int16_t Angle, float Level);
  void Move() override;
};

// The pod light; its life (15, 20 or 25 steps) follows EffectLevel.
class TFunLight : public TOBJ {
 public:
  TFunLight(TOBJList* Owner, int32_t X, int32_t Y, float Scale, bool AsEffect);
  void Move() override;
  static int32_t Life();
};

class TLight : public TOBJ {
 public:
  TLight(TOBJList* Owner, int32_t X, int32_t Y, float Scale);
  void Move() override;
};

class TBLight : public TOBJ {
 public:
  TBLight(TOBJList* Owner, float X, float Y, float Scale, uint16_t Priority);
  void Move() override;
};

class TLightCircle : public TOBJ {
 public:
  TLightCircle(TOBJList* Owner, int32_t X, int32_t Y, uint8_t R, uint8_t G, uint8_t B, float MaxScale);
  void Move() override;

  float MaxScale = 1;
};

// A red glint that fades over about Life steps (always by at least 1 alpha a
// step, so any Life ends).
class TBossEyeLight : public TOBJ {
 public:
  TBossEyeLight(TOBJList* Owner, int32_t X, int32_t Y, int32_t Life);
  void Move() override;

  int32_t Life = 0;
};

class TAura : public TOBJ {
 public:
  TAura(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;

  int32_t Spin = 0;
};

// A full-screen bright flash that fades over 85 steps.
class TSunShine : public TOBJ {
 public:
  explicit TSunShine(TOBJList* Owner);
  void Move() override;
};

// The glow at a boss's beam muzzle. It follows part PartIndex of Object
// (held weakly) at (OffsetX, OffsetY) from that part's centre, fades in,
// holds until Age passes Duration, fades out, and ends at once when the
// object is gone.
class TBeamShotEffect : public TOBJ {
 public:
  TBeamShotEffect(TOBJList* Owner, TOBJ* Object, int32_t PartIndex, int32_t OffsetX, int32_t OffsetY,
                  int32_t Duration, float Scale);
  void Move() override;

  TObjectRef<> Target;
  int32_t PartIndex = 0;
  int32_t OffsetX = 0, OffsetY = 0;
  int32_t Duration = 0;
  float Scale = 1;
  int32_t Phase = 0;

 private:
  TJoint* FollowedJoint() const;
};

// An expanding ring of two counter-rotating copies; Kind 0..3 sets the size
// (128, 16, 64, 400 pixels) and kind 3 grows differently.
class TFCircle : public TOBJ {
 public:
  TFCircle(TOBJList* Owner, int32_t X, int32_t Y, int32_t Kind, int32_t Direction, int32_t Speed);
  void Move() override;

  int32_t Kind = 0;
  double Growth = 1.2;
  int32_t Direction = 0;
  int32_t Speed = 0;
};
