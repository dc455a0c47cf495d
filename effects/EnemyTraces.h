// The ribbons behind enemy swords and the episode-2 final boss's beam.
//
// An enemy blade trail follows one part of its object (given as the object
// and the part index); it ends by itself once that object is gone. Seven
// samples are added per step (the new head and six in between, along the
// shorter turn from the last head). TBoss2BeamTrace is driven point by point
// by its emitter; its quads are parts that hurt the ship once fully faded in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/GameObject.h"
#include "effects/TraceStrip.h"

class TJoint;
class TSpriteEX;
class TBXTexture;

class TEnemyBladeTraceBase : public TOBJ, public TTraceStrip {
 public:
  static constexpr int32_t Stride = 8;
  static constexpr int32_t MaxPoints = 4096;

  ~TEnemyBladeTraceBase() override;
  void Move() override;
  // Hands the N quads to the sprite manager; returns 0.
  int Draw() override;

  int32_t Radius = 0;
  TObjectRef<> Target;
  int32_t TargetPart = 0;
  int32_t PrevAngle = 0;
  int32_t N = 0;
  int32_t PatternCount = 0;
  int32_t AngleOffset = 0;

 protected:
  // Kind 1: TEnemyBladeTrace (boss texture, base step first); 2:
  // TEnemyBladeTrace2 (the blade band of the font texture, drawn through
  // the screen capture, base step last).
  TEnemyBladeTraceBase(TOBJList* Owner, TOBJ* Target, int32_t PartIndex, int32_t Radius, int32_t PointCount,
                       int32_t StartOffset, int32_t AngleOffset, int Kind);
  TJoint* Joint() const;

 private:
  void SetOuter(int32_t I, int32_t Angle) { PlaceOuter(I, Angle, Radius); }
  void Step();
  int FKind = 1;
};

// The trail of an enemy sword (episode 2 boss texture).
class TEnemyBladeTrace : public TEnemyBladeTraceBase {
 public:
  TEnemyBladeTrace(TOBJList* Owner, TOBJ* Target, int32_t PartIndex, int32_t Radius, int32_t PointCount);
};

// The trail of an enemy sword drawn like the player's.
class TEnemyBladeTrace2 : public TEnemyBladeTraceBase {
 public:
  TEnemyBladeTrace2(TOBJList* Owner, TOBJ* Target, int32_t PartIndex, int32_t Radius, int32_t PointCount,
                    int32_t AngleOffset);
};

// The beam trail of the episode-2 final boss's homing-laser emitters: at
// most 49 quads (one per part).
class TBoss2BeamTrace : public TOBJ {
 public:
  TBoss2BeamTrace(TOBJList* Owner, int32_t Width, int32_t PointCount);
  void Move() override;
  void MoveBy(float DX, float DY);
  void ResetTrail(float X, float Y, int32_t Angle);
  void PushPoint(float X, float Y, int32_t Angle);
  void SetFade(bool FadeIn) { Fade = FadeIn ? 4 : -16; }

  std::vector<float> InnerX, InnerY, OuterX, OuterY;
  std::vector<int32_t> Angles;
  int32_t Width = 0;
  int32_t N = 0;
  int32_t Fade = 0;

 private:
  void SetCorners(int32_t I);
};
