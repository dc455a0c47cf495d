// The render-pass marker: an invisible one-frame sprite at a fixed priority.
// The world adds a set of them in every Draw; the sprite manager switches
// render targets and runs its screen passes when the sorted list reaches
// their priorities. Blend mode 0 sets no blend state, so a marker forces the
// pending run of sprites to be drawn before the switch that follows it.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TDummy : public TOBJ {
 public:
  // GroupScreen; one 16 x 16 part at (-16, -16), blend mode 0, the given
  // priority, pattern (1, 65, 16, 80) of the stage's enemy texture.
  TDummy(TOBJList* Owner, uint16_t Priority);
  // Lives for the frame it was added in: removed by the next step.
  void Move() override;
};
