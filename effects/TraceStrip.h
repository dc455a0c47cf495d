// The band of a trail: a chain of free quads between an inner path (samples
// of a joint's position) and an outer edge Radius px out along each sample's
// angle. Quad i spans samples i and i + 1.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/GameObject.h"
#include "engine/graphics/SpriteEX.h"

struct TTraceStrip {
  std::vector<std::unique_ptr<TSpriteEX>> Quads;
  std::vector<float> InnerX, InnerY, OuterX, OuterY;

  // Outer point of sample I: Radius px from its inner point at Angle.
  void PlaceOuter(int32_t I, int32_t Angle, int32_t Radius);
  // Quad I onto samples I and I + 1.
  void SetQuad(int32_t I);
  // Every quad onto sample 0 (a new trail shows nothing).
  void CollapseOntoFirst();
};

// Whether a trail's joint can no longer be read: none, or its holder (when
// one was given) has been freed.
bool TraceJointGone(const TJoint* Joint, const TObjectRef<>& Holder);
