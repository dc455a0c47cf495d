// The jointed enemies of episodes 2 to 5: TZako2_02, a spinning core with a
// shell and three blades that glides in, sprays bullets and leaves; and
// TZako2_04, an armoured turret posed from the world's motions toward the
// ship, which dodges out of the ship's line and fires a charged beam.
#pragma once

#include <array>
#include <cstdint>

#include "actors/Enemy.h"

class TZako2_02 : public TEnemy {
 public:
  TZako2_02(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX, int32_t TargetY, int32_t Heading,
            int32_t Speed, int32_t PathType, bool Commander);
  void Move() override;
  void Defeated() override;
  void KeepPace();
  void Behave();
  void Fire();

  bool Escaped() const override { return X < -64 || Y > 544; }
  int32_t EscapeCost() const override { return 3 * Damage; }

  int32_t Heading = 0;
  int32_t Speed = 0;
  int32_t PathType = 0;
  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};
  int32_t TargetX = 0, TargetY = 0;
  float Drift = 0;
};

class TZako2_04 : public TEnemy {
 public:
  TZako2_04(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern, bool Commander);
  void Move() override;
  void Defeated() override;
  void KeepPace();
  void Behave();
  void StartEntry();
  void Dodge();
  void EaseMove();
  void ChargeBeam();
  void FireBeam();

  // Escaping costs nothing (Damage is 0) but still shows the marker.
  bool Escaped() const override { return X < -200; }
  int32_t EscapeCost() const override { return Damage; }

  int32_t Pattern = 0;
  int32_t AimAngle = 0;
  int32_t Motion = 22;
  float Drift = 0;
  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};
  float MoveDistance = 0;
  int32_t MoveHeading = 0;
  int32_t MoveTargetX = 0, MoveTargetY = 0;

 private:
  void Pose();
};

// The turret's pose by the angle of its root joint: motion 22 + 1..4.
int32_t TurretMotion(int32_t RootAngle);
