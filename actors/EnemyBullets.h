// Enemy bullets and energy balls: the straight bullet TZ01Shot3, the
// braking bullet TBoss3Shot, the swelling TEnergyBall and the scatter of
// balls TEnergyBallBurst that a set piece of the 3D backgrounds releases.
#pragma once

#include <cstdint>

#include "actors/ProjectileRules.h"
#include "core/GameObject.h"

// A straight bullet: Speed px per step along Heading plus DriftX in x; its
// width pulses every 3 steps. Hidden on its first step; ends at age 240
// with a ring, off the near bounds after age 60, or on the ship's core.
class TZ01Shot3 : public TOBJ {
 public:
  TZ01Shot3(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, int32_t Speed, int32_t Power, float DriftX,
            float ScaleX);
  void Move() override;
  void Hit(TOBJ* Other) override;

  shots::TGraze Graze;
  bool Flicker = false;
  int32_t Heading = 0;
  int32_t Speed = 0;
  float ScaleX = 1;
  float DriftX = 0;
};

// A bullet with a speed mode: 0 constant, 1 brakes to a stop and speeds up
// again (Steer), any other value no motion of its own. Ends off the near
// bounds or on the ship's core.
class TBoss3Shot : public TOBJ {
 public:
  TBoss3Shot(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, int32_t Speed, int32_t Power, float DriftX,
             float ScaleX, int32_t Mode);
  void Move() override;
  void Hit(TOBJ* Other) override;
  // One step of mode 1.
  void Steer();

  shots::TGraze Graze;
  bool Flicker = false;
  int32_t Heading = 0;
  float Speed = 0;
  float ScaleX = 1;
  float DriftX = 0;
  int32_t Mode = 0;
  int32_t BrakePhase = 0;
};

// A ball that waits at half size for 10 steps, swells to Scale, is harmful
// and pulses until Life, then shrinks away. It pays the graze bonus once.
class TEnergyBall : public TOBJ {
 public:
  TEnergyBall(TOBJList* Owner, int32_t X, int32_t Y, int32_t Life, float Scale);
  void Move() override;
  void Hit(TOBJ* Other) override;

  shots::TGraze Graze;
  float Scale = 1;
  int32_t Life = 0;
};

// Releases Count energy balls, one every 5 steps, scattered around (X, Y)
// by the replay-safe generator.
class TEnergyBallBurst : public TOBJ {
 public:
  TEnergyBallBurst(TOBJList* Owner, int32_t X, int32_t Y, int32_t Count, int32_t BallLife, float Scale);
  void Move() override;

  float Scale = 1;
  int32_t BallLife = 0;
  int32_t Count = 0;
};
