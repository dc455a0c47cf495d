// The transforming mecha of the episode-1 climb: the spawner TTransGene that
// releases the set of four, the mecha TTransFormer (jet form and robot form,
// legs between its waypoints, particle-beam attacks, keeping pace with a
// boosting ship), its beam head TTransBeamCore and the beam's sparks
// TTransBeamPart.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "actors/Enemy.h"
#include "actors/ProjectileRules.h"

class TVaporControl;

// Releases the four mecha at its first step and ends.
class TTransGene : public TOBJ {
 public:
  explicit TTransGene(TOBJList* Owner);
  void Move() override;
};

// One step of a part's turn from its angle A toward the unreduced target T:
// the shortest way (Mode 0), always up (1) or always down (-1); any other
// mode gives 0.
int32_t MechaTurnStep(int32_t A, int32_t T, int32_t Divisor, int32_t Mode);

class TTransFormer : public TEnemy {
 public:
  // Reserved is not read.
  TTransFormer(TOBJList* Owner, int32_t X, int32_t Y, int32_t Reserved, int32_t Kind, bool Commander);
  ~TTransFormer() override;
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Defeated() override;

  bool Escaped() const override { return X > 1040; }
  int32_t EscapeCost() const override { return Damage * 10; }

  void TurnPart(int32_t Index, int32_t Target, int32_t Divisor, int32_t Mode);
  void TurnBody(int32_t Target, int32_t Divisor);
  void TurnPartKeepChildren(int32_t Index, int32_t Target, int32_t Divisor);
  void SetLegPose(int32_t Pose);
  void TransformStep();
  void AttackStep();
  void FollowStep();

  int32_t Kind = 0;
  int32_t State = 11;
  bool Attacking = false;
  int32_t AttackTimer = 0;
  int32_t GunAngle = 2048;
  int32_t AimAngle = 0;
  bool Following = false;
  int32_t FollowAge = 0;
  float FollowSpeed = 0;
  uint8_t Form = 1;
  bool Transforming = false;
  int32_t TransformTimer = 0;
  float Speed = 0;
  int32_t TargetX = 0, TargetY = 0;
  float LegLength = 0;
  float LegLeft = 0;
  int32_t Heading = 0;
  int32_t AttacksLeft = 0;
  int32_t Deadline = 26200;
  int32_t WaypointIndex = 0;
  float Accel = 0;
  int32_t Damping = 20;
  std::array<std::array<int32_t, 2>, 4> WalkPoints{};
  std::array<std::array<int32_t, 2>, 4> FlightPoints{};
  // Owned here, never in the world's list; the trail segments it adds are.
  std::unique_ptr<TVaporControl> Vapour;

 private:
  void ReadPivot();
  void LegStart(const std::array<std::array<int32_t, 2>, 4>& Points);
  void JetLegMove();
  void RobotLegMove();
  void RobotTransformTrigger();
  void StepState();
  void FlashHit(int32_t Damage);
  void FlashRestore();
};

class TTransBeamCore : public TOBJ {
 public:
  TTransBeamCore(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Mode);
  void Move() override;
  void Hit(TOBJ* Other) override;

  int32_t Angle = 0;
  shots::TGraze Graze;
  int32_t Mode = 0;
};

class TTransBeamPart : public TOBJ {
 public:
  TTransBeamPart(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, int32_t Life, float Scale);
  void Move() override;

  int32_t Angle = 0;
  int32_t Speed = 0;
  int32_t Life = 0;
};
