// The episode-1 charger: the spawner TZ02Gene and TZako02, which brakes,
// fires a fan at the ship, aims and then charges with growing speed.
#pragma once

#include <cstdint>

#include "actors/Enemy.h"

class TZ02Gene : public TSpawner {
 public:
  TZ02Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern);
  void Move() override;
};

class TZako02 : public TEnemy {
 public:
  TZako02(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, int32_t PathType, bool Commander);
  void Move() override;
  void Defeated() override;
  void Fire();

  int32_t Heading = 0;
  int32_t Speed = 0;
  int32_t PathType = 0;
  int32_t Travelled = 0;
  int32_t State = 0;  // 0 brake, 1 aim, 2 charge
  int32_t Timer = 0;
};
