// Homing shots: the harmless core that flies to a marked point and bursts
// there into an energy ball (TZakoHomingCore), the homing shot with a
// ribbon (TZakoHomingCore2), the curving shot whose body is a 16-point trail
// of collision boxes (TZakoHomingCore3), and the carrier that draws a
// ribbon to a point and releases a ball and an eight-way beam there
// (TBoss3Beam).
//
// The ribbons, strips, boxes and markers are objects of their own, held
// weakly and killed in the shot's teardown (or Kill, where the shot ends
// them itself).
#pragma once

#include <array>
#include <cstdint>

#include "actors/ProjectileRules.h"
#include "core/GameObject.h"
#include "engine/base/VectorMath.h"

class THomingTrace;
class THomingTrace2;
class TPolyLine2D;
class TCollisionSpr;

class TZakoHomingCore : public TOBJ {
 public:
  TZakoHomingCore(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX, int32_t TargetY, int32_t Heading,
                  int32_t Size);
  void Move() override;
  void Hit(TOBJ* Other) override;
  // Kills the ribbon, and the marker when the core never arrived.
  void Teardown() override;

  int32_t Heading = 0;
  int32_t Size = 0;
  TObjectRef<THomingTrace> Trail;
  int32_t TargetX = 0, TargetY = 0;
  int32_t ArrivalSteps = 0;
  TObjectRef<> Marker;
};

class TZakoHomingCore2 : public TOBJ {
 public:
  TZakoHomingCore2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, int32_t Speed);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Teardown() override;

  shots::TGraze Graze;  // never released: one bonus per shot
  int32_t Heading = 0;
  int32_t Speed = 0;
  TObjectRef<THomingTrace2> Trail;
};

// The trail body shared by TZakoHomingCore3 and TCurvedLaser: 16 points,
// newest first, a strip through points 0..14 and one collision box on each
// point, all reporting to the owner's Hit.
struct TTrailBody {
  static constexpr int kPoints = 16;
  static constexpr int kSegments = 14;

  // Creates the strip and the boxes (added to the world) with every point
  // on (X, Y).
  void Create(TOBJ& Owner, int32_t X, int32_t Y, int Left, int Top, int Right, int Bottom);
  // Shifts the points back by one and puts (X, Y) at the head.
  void Push(int32_t X, int32_t Y);
  // The oldest point outside the near bounds.
  bool TailOutside() const;
  void KillAll();

  TObjectRef<TPolyLine2D> Line;
  std::array<TVector2, kPoints> Points{};
  std::array<TObjectRef<TCollisionSpr>, kPoints> CollisionSprites{};
};

class TZakoHomingCore3 : public TOBJ {
 public:
  TZakoHomingCore3(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, float Speed, float Accel, int32_t Mode);
  void Move() override;
  void Hit(TOBJ* Other) override;
  // Kills the strip and every box, then itself.
  void Kill() override;
  void Teardown() override;

  TTrailBody Body;
  float Speed = 0;
  float Accel = 0;
  shots::TGraze Graze;
  int32_t Heading = 0;
  int32_t BrakePhase = 0;
  int32_t Mode = 0;
};

class TBoss3Beam : public TOBJ {
 public:
  TBoss3Beam(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX, int32_t TargetY);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Teardown() override;

  int32_t Heading = 0;
  int32_t TargetX = 0, TargetY = 0;
  TObjectRef<THomingTrace> Trail;
};
