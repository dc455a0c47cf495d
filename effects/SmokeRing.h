// The shock ring left behind when the player's ship boosts: a controller
// that travels backwards and, every step, draws an ellipse of sixteen
// one-frame segments that widens with its age.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TSRControl : public TOBJ {
 public:
  // Group 10, no parts.
  TSRControl(TOBJList* Owner, int32_t X, int32_t Y, int16_t Direction);
  void Move() override;

  int32_t Direction = 0;
  int32_t Speed = 5;
  struct TRingPoint {
    int32_t X = 0, Y = 0, Angle = 0;
  };
  std::array<TRingPoint, 17> Points{};
};

class TSmokeRing : public TOBJ {
 public:
  // Group 10; one 32 x 32 segment centred on (X, Y), stretched to Length,
  // turned to Angle, darker and fainter with the ring's RingAge.
  TSmokeRing(TOBJList* Owner, int32_t X, int32_t Y, int16_t Angle, float Length, int32_t RingAge);
  // Drawn in one frame: killed in its first step.
  void Move() override;
};
