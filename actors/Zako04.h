// The episode-1 pop-up drones: the spawner TZ04Gene placing warnings at the
// points of the episode's pop-up table away from the ship, the warning ring
// TZ04Warn, and the drone TZako04 that folds its wings and dives.
#pragma once

#include <cstdint>

#include "actors/Enemy.h"

class TZ04Gene : public TSpawner {
 public:
  TZ04Gene(TOBJList* Owner, int32_t Pattern, int32_t Count);
  void Move() override;

  int32_t Count = 0;
  int32_t PointIndex = 0;
};

class TZ04Warn : public TOBJ {
 public:
  TZ04Warn(TOBJList* Owner, int32_t X, int32_t Y, bool Commander);
  void Move() override;

  int32_t Waited = 0;
  float RingScale = 2.0f;
};

class TZako04 : public TEnemy {
 public:
  TZako04(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, int32_t PathType, bool Commander);
  void Move() override;
  void Defeated() override;

  int32_t Heading = 0;
  int32_t Speed = 0;
  int32_t PathType = 0;
  int32_t Travelled = 0;
  int32_t State = 0;  // 0 unfolding, 1 attacking

  int32_t EscapeCost() const override { return Damage / 10; }
};

// A pop-up point moved away from a ship within 240 px of it.
int32_t PopUpRelocatedX(int32_t X, int32_t Y, int32_t ShipX, int32_t ShipY);
