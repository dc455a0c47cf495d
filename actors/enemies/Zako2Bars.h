// The spinning-bar obstacle of the later episodes: TZako2_03 (a hub with one
// bar or two crossed bars that spins while it drifts to the left, pushes the
// ship and stops shots), its glowing after-images TRevBarBasic, and the
// spawner TZ02_3Gene that sends single bars at the ship's height.
#pragma once

#include <cstdint>

#include "actors/Enemy.h"
#include "core/GameObject.h"

class TZako2_03 : public TOBJ {
 public:
  TZako2_03(TOBJList* Owner, int32_t X, int32_t Y, int32_t StartAngle, int32_t DriftSpeed, int32_t BarType,
            bool Commander);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;
  // Two after-images (a steady and a jittered one) along the arm at
  // hub angle + AngleOffset.
  void SpawnAfterImages(int32_t AngleOffset);

  bool GrazeLatch = false;
  int32_t GrazeAge = 0;
  int32_t StartAngle = 0;
  int32_t BarType = 0;  // 0..3 two crossed bars, 4 one bar
  int32_t DriftSpeed = 0;

  bool OneBar() const { return BarType == 4; }
};

// Turn per step of the hub by bar type (0 for an unknown type).
int32_t BarTurn(int32_t BarType);

class TRevBarBasic : public TOBJ {
 public:
  TRevBarBasic(TOBJList* Owner, TZako2_03* Parent, int32_t X, int32_t Y, int32_t AngleOffset, float Spread,
               float DriftX, int32_t FadeStart);
  void Move() override;

  int32_t AngleOffset = 0;
  float Spread = 0;
  int32_t FadeStart = 0;
  TObjectRef<TZako2_03> Parent;
  int32_t LastAngle = 0;
  float DriftX = 0;
};

class TZ02_3Gene : public TSpawner {
 public:
  TZ02_3Gene(TOBJList* Owner, int32_t Pattern);
  void Move() override;
};
