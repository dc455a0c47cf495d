// The submarine of the cut scene after episode 2: scenery that cruises to
// the right under the water surface while a dark band slides the other way,
// with a heat-haze copy of the hull on top. It never collides, never scores
// and lives until the scene's objects are cleared.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TSubmarine : public TOBJ {
 public:
  // (X, Y) is the hull's top-left corner.
  TSubmarine(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};
