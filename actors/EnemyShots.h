// The two plain enemy bullets: TZ01Shot, aimed at the ship when fired, and
// TZ01Shot2, fired at a given angle and speed with a sideways drift.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TZ01Shot : public TOBJ {
 public:
  TZ01Shot(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
  void Hit(TOBJ* Other) override;

  bool GrazeLatch = false;
  int32_t GrazeAge = 0;
  bool Shimmer = false;
  int32_t Heading = 0;

 protected:
  TZ01Shot(TOBJList* Owner, const char* ClassName, int32_t X, int32_t Y, int32_t Heading);
  // Flight of one step along the sprite's angle.
  virtual void Fly();
  virtual int32_t RingSpeed() const { return 4; }
  virtual void AgeEffects() {}
};

class TZ01Shot2 : public TZ01Shot {
 public:
  TZ01Shot2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, float DriftX);

  int32_t Speed = 0;
  float DriftX = 0;

 protected:
  void Fly() override;
  int32_t RingSpeed() const override { return Speed; }
  void AgeEffects() override;
};
