// Blood spray and the glowing cut marks of the blade.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TBlood : public TOBJ {
 public:
  // Group 4; one 32 x 32 streak turned to about Direction.
  TBlood(TOBJList* Owner, int32_t X, int32_t Y, int16_t Direction);
  void Move() override;

  int32_t Dir = 0;
};

class TSlashedEffect : public TOBJ {
 public:
  // Group 4; one 48 x 48 mark centred on (X, Y), shown from Age 4; adds
  // green sparks (TFF3) at once.
  TSlashedEffect(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Mode);
  void Move() override;

  int32_t Mode = 0;
  int32_t Direction = 0;
  int32_t AlphaCounter = 255;
};

class TSlashedEffectBasic : public TOBJ {
 public:
  // Group 4; one 48 x 48 stroke standing on (X, Y) (pivot at the bottom
  // middle).
  TSlashedEffectBasic(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, float ScaleX, float ScaleY);
  void Move() override;

  int32_t AlphaCounter = 255;
};
