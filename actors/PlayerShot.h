// The gun ship's bullet (TShot) and one booster flame (TBFire).
#pragma once

#include <cstdint>

#include "core/GameObject.h"

// A bullet: 50 px per step along its angle. Scale 1 or more: a player shot
// of Damage 5 that ends at its first touch; below 1 (an allied ship far
// away): an undrawn effect that never hits.
class TShot : public TOBJ {
 public:
  TShot(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, float Scale);
  void Move() override;
  void Hit(TOBJ* Other) override;
};

// A flame that rides with its ship at a fixed offset, slides backwards along
// its angle faster every step, thins out, and ends after nine steps (or as
// soon as its ship is gone).
class TBFire : public TOBJ {
 public:
  // Mode: the boost state of the ship (the flame's shape).
  TBFire(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Mode, float Scale, TOBJ* Ship);
  void Move() override;

  int32_t Angle = 0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  float Scale = 1.0f;
  TObjectRef<> Ship;
};
