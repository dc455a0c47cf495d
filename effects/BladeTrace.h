// The ribbon behind the blade ship's sword: a band between the path of the
// blade's joint and a point Radius px out along the blade, kept as a chain
// of free quads that bends the captured screen behind it.
//
// Fifteen samples are added per step (the new head and fourteen in between,
// along the shorter turn from the last head), so a fast swing stays smooth.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/GameObject.h"
#include "effects/TraceStrip.h"

class TJoint;
class TSpriteEX;

class TBladeTrace : public TOBJ, public TTraceStrip {
 public:
  static constexpr int32_t Stride = 16;
  static constexpr int32_t MaxPoints = 4096;

  // Follows Joint; AngleOffset is added to the joint's angle for the outer
  // edge. PointCount is held in Stride..MaxPoints. When JointOwner is given,
  // the trace ends as soon as that object (the joint's holder) is freed,
  // and never touches the joint afterwards.
  TBladeTrace(TOBJList* Owner, TJoint* Joint, int32_t Radius, int32_t PointCount, int32_t AngleOffset,
              TOBJ* JointOwner = nullptr);
  ~TBladeTrace() override;

  void Move() override;
  // Hands the N quads to the sprite manager; returns 0.
  int Draw() override;

  int32_t Radius = 0;
  TJoint* Joint = nullptr;
  int32_t PrevAngle = 0;
  int32_t N = 0;
  int32_t PatternCount = 0;
  int32_t AngleOffset = 0;
  TObjectRef<> JointOwner;

 private:
  void SetOuter(int32_t I, int32_t Angle) { PlaceOuter(I, Angle, Radius); }
  bool JointGone() const { return TraceJointGone(Joint, JointOwner); }
};
