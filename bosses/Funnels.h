// The episode-1 boss's remote pods: TFunnel (three variants: hopping
// stations with particle beams, a turning column, a ring with laser pairs)
// and TFunLaser, one step-long segment of a funnel's laser.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TFunnel : public TOBJ {
 public:
  TFunnel(TOBJList* Owner, int32_t X, int32_t Y, int32_t Variant, int32_t Index);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;

  void TurnPart(int32_t Index, int32_t Angle, int32_t Divisor);
  void StartClaws(bool Open);
  void RunClaws();
  void FireBeam(int32_t Mode);
  void FireLasers(int32_t Alpha);
  void Drift();

  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};
  int32_t TargetAngle = 0;
  bool DriftLatch = false;
  int32_t DriftTimer = 0;
  float DriftSpeed = 0;
  float Speed = 0;
  int32_t StationX = 0, StationY = 0;
  float Remaining = 0;
  int32_t Heading = 0;
  int32_t PrevX = 0, PrevY = 0;
  int32_t AimAngle = 0;
  int32_t Variant = 0;
  int32_t LegsLeft = 0;
  bool GaugeShown = false;
  int32_t LastHitFrame = 0;
  int32_t FlashFrame = 0;
  int32_t Index = 0;
  int32_t FireDelay = 0;
  int32_t LaserSpread = 800;
  int8_t StationCounter = 0;

 private:
  int32_t Flight();  // one step of the flight state; returns the trail divisor
  void Launch();
  void Leave(int32_t Wait, bool Strict);
  void PickStation();
  void StartFlight(int32_t SX, int32_t SY);
  void Orbit(int32_t CX, int32_t CY, int32_t RX, int32_t RY, int32_t Step);
  int32_t HeadingTo(int32_t PX, int32_t PY) const;
  // The root's centre as it stands now, rounded (X, Y without a root).
  void RootCentre(int32_t& CX, int32_t& CY) const;
};

class TFunLaser : public TOBJ {
 public:
  TFunLaser(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t CanGraze, int32_t Alpha);
  void Move() override;
  void Hit(TOBJ* Other) override;

  int32_t Angle = 0;
  bool ContactCooldown = false;
  int32_t ContactFrame = 0;
  int32_t CanGraze = 0;
  int32_t Alpha = 0;
};
