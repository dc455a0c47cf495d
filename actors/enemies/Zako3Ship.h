// The large enemy ship of the later episodes, TZako3_01: a 384-px hull that
// either glides to a station, fires two rounds of braking bullets and homing
// cores and leaves to the left (mode 0), or glides in aiming its nose at the
// ship and rams along that line (mode 1). A blade kill knocks it spinning;
// it explodes when the spin has died down.
#pragma once

#include <array>
#include <cstdint>

#include "actors/Enemy.h"
#include "engine/base/Numeric.h"

// Flight steps of State[0].
enum : int32_t {
  LargeShipStart = 1,
  LargeShipGlide = 2,
  LargeShipFire = 3,  // mode 0: the bullet fan; mode 1: the ram
  LargeShipHoming = 4,
  LargeShipLeave = 5,
};

class TZako3_01 : public TEnemy {
 public:
  TZako3_01(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX, int32_t TargetY, int32_t Mode, bool Commander);
  void Move() override;
  void Defeated() override;
  void FollowPath();
  void FireShot(int32_t SX, int32_t SY, int32_t Angle);
  void FireHoming(int32_t SX, int32_t SY, int32_t Angle);
  void StartSpin(int32_t Rate);
  void DeathSpin();

  // Mode 0 leaves past x -144; mode 1 rams out of -144..784 x -144..624.
  bool Escaped() const override {
    if (Mode == 1) return X < -144 || X > 784 || Y < -144 || Y > 624;
    return X < -144;
  }
  int32_t EscapeCost() const override { return Mode == 1 ? Damage : WrapMul(10, Damage); }

  int32_t Mode = 0;
  int32_t SpinRate = 0;
  int32_t TargetX = 0, TargetY = 0;
  // [0] the flight step.
  std::array<int32_t, 100> State{};
  // [0] steps in the flight step, [1] steps of the death spin.
  std::array<int32_t, 100> Timer{};
  // Completed rounds of bullets and homing cores (mode 0).
  int32_t Rounds = 0;

 protected:
  void ShotDamage(TOBJ* Other) override;
  void BladeKill(TOBJ* Other) override;

 private:
  void GlideAndFire();
  void AimAndRam();
};
