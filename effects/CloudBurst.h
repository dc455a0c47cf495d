// The burst of cloud puffs when a flyer breaks through cloud: an emitter
// that throws a few animated puffs for five steps, in the foreground band,
// the background band or at priority 0 by its layer.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TCloudExp : public TOBJ {
 public:
  // Group 4, no parts. The two middle numbers are not read.
  TCloudExp(TOBJList* Owner, int32_t X, int32_t Y, int32_t Ignored1, int32_t Ignored2, int16_t Layer);
  void Move() override;

  int16_t Layer = 0;
  int32_t Priority = 0;  // of the next puff

 private:
  int32_t TakeNextPriority() const;
};

class TCloudPart : public TOBJ {
 public:
  // Group 4; one 64 x 64 animated puff centred on (X, Y).
  TCloudPart(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, uint16_t Priority, double Scale);
  void Move() override;

  int32_t Speed = 0;
};
