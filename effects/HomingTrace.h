// The ribbons behind homing shots: a band between the path of the followed
// joint and a point Width px out at a right angle to it, one sample per
// step, drawn as a chain of free additive quads.
//
// THomingTrace (group 3, no parts: it never touches anything) is cut from
// the long glow of "Effects9.bmp"; THomingTrace2 (overlay) from its narrow
// band, tinted. Once the followed joint has stood still for as many steps
// as the ribbon has samples, every sample lies on one point and Collapsed
// is set: the owner reads it and ends both. The ribbon never ends by itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/GameObject.h"
#include "effects/TraceStrip.h"

class TJoint;
class TSpriteEX;

class THomingTraceBase : public TOBJ, public TTraceStrip {
 public:
  static constexpr int32_t MinPoints = 2;
  static constexpr int32_t MaxPoints = 4096;

  ~THomingTraceBase() override;
  void Move() override;
  // Hands the quads to the sprite manager; returns 0.
  int Draw() override;

  int32_t Width = 0;
  TJoint* Joint = nullptr;
  int32_t PrevAngle = 0;
  int32_t N = 0;
  // All samples on one point (set from the ribbon's age 1 on).
  bool Collapsed = false;
  // The object that holds Joint: once it is freed the ribbon stops reading
  // the joint and collapses onto its last head.
  TObjectRef<> JointOwner;

 protected:
  // Kind 0: THomingTrace; 1: THomingTrace2. PointCount is held in
  // MinPoints..MaxPoints.
  THomingTraceBase(TOBJList* Owner, TJoint* Joint, int32_t Width, int32_t PointCount, TOBJ* JointOwner, int Kind);

 private:
  void SetOuter(int32_t I, int32_t Angle) { PlaceOuter(I, Angle, Width); }
  bool JointGone() const { return TraceJointGone(Joint, JointOwner); }
};

class THomingTrace : public THomingTraceBase {
 public:
  THomingTrace(TOBJList* Owner, TJoint* Joint, int32_t Width, int32_t PointCount, TOBJ* JointOwner = nullptr);
};

class THomingTrace2 : public THomingTraceBase {
 public:
  THomingTrace2(TOBJList* Owner, TJoint* Joint, int32_t Width, int32_t PointCount, TOBJ* JointOwner = nullptr);
};
