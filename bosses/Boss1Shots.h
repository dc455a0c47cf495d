// The projectiles only the episode-1 boss fires: TBossShot0, the pulsing
// bullet of the turret's opposite pairs, and THoming, the homing missile of
// its volleys, drawn only as a trail of lights.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TBossShot0 : public TOBJ {
 public:
  TBossShot0(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed);
  void Move() override;
  void Hit(TOBJ* Other) override;

  bool ContactCooldown = false;
  int32_t ContactFrame = 0;
  bool PulseToggle = false;
  int32_t Angle = 0;
  int32_t Speed = 0;
};

class THoming : public TOBJ {
 public:
  THoming(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle);
  void Move() override;
  void Hit(TOBJ* Other) override;

  int32_t Angle = 0;
  bool ContactCooldown = false;
  int32_t ContactFrame = 0;
  int32_t PrevX = 0, PrevY = 0;
};

// THoming's turn divisor and forward speed at an age (after the age step).
int32_t HomingDivisor(int32_t Age);
int32_t HomingSpeed(int32_t Age);
// One turn of THoming's heading toward Target at divisor K.
int32_t HomingTurn(int32_t Angle, int32_t Target, int32_t K);
// Lights of a trail of length D at an effect level (a step of 1 px or less
// leaves none).
int32_t TrailLights(double D, double PerLight);
