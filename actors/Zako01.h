// The episode-1 fighter formations: the spawner TZ01Gene with its nine
// patterns, the fighter TZako01 with its flight paths, and the exhaust
// flame TZ01BFire (the charger uses it too).
#pragma once

#include <array>
#include <cstdint>

#include "actors/Enemy.h"

// Lane heights of pattern 3, by lane index 0..4.
inline constexpr std::array<int32_t, 5> EnemyLanes{48, 144, 240, 336, 432};

class TZ01Gene : public TSpawner {
 public:
  TZ01Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern, bool Commander);
  void Move() override;

  int32_t LaneTarget = 0;
  int32_t DwellLeft = 4;
  int32_t LaneStep = 1;

 private:
  void Fighter(int32_t FX, int32_t FY, int32_t Angle, int32_t Speed, int32_t PathType, bool Commander);
  void ChangeLane();
};

class TZako01 : public TEnemy {
 public:
  TZako01(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, int32_t PathType, bool Commander);
  void Move() override;
  void Defeated() override;
  void Fire();

  int32_t Heading = 0;
  int32_t Speed = 0;
  int32_t PathType = 0;
  int32_t Travelled = 0;

  bool Escaped() const override;
};

class TZ01BFire : public TOBJ {
 public:
  TZ01BFire(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle);
  void Move() override;

  int32_t Angle = 0;
};
