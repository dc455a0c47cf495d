// The episode-1 turning enemy: the spawner TZ03Gene and TZako03, which
// rushes in, brakes, flips and flies back, or crosses in an arc, leaving a
// trail of lights.
#pragma once

#include <cstdint>

#include "actors/Enemy.h"

class TZ03Gene : public TSpawner {
 public:
  TZ03Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern);
  void Move() override;

 private:
  void Turner(int32_t TX, int32_t TY, int32_t Angle, int32_t Speed, int32_t PathType, bool Commander);
};

class TZako03 : public TEnemy {
 public:
  TZako03(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, int32_t PathType, bool Commander);
  void Move() override;
  void Defeated() override;
  void Fire();

  int32_t Heading = 0;
  float Speed = 0;
  int32_t PathType = 0;
  int32_t PrevX = 0, PrevY = 0;
  int32_t ShotsFired = 0;

  bool Escaped() const override { return X > 704 || Y > 544 || Y < -64; }
};

// Picture of a turner by RoundToInt(Speed x 10), or -1 to keep the one shown.
int32_t TurnerPattern(int32_t Tenths);
// Lights of one step of the trail over a distance L at an effect level.
int32_t TurnerLightCount(double L, int32_t Level);
