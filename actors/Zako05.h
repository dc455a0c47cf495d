// The episode-1 gunship TZako05 (rises in, sways, fires missile salvoes and
// a charged beam, keeps pace with a boosting ship, sinks away) and the enemy
// homing missile TZ05Missile.
#pragma once

#include <array>
#include <cstdint>

#include "actors/Enemy.h"

class TSmoke;

// Launch headings of TZ05Missile, by launch index (times 5).
inline constexpr std::array<int32_t, 8> EnemyMissileLaunch{-100, 25, -75, 75, -25, 100, -50, 0};

class TZako05 : public TEnemy {
 public:
  TZako05(TOBJList* Owner, int32_t X, int32_t Y, int32_t Path, int32_t MissileSet, bool Commander);
  void Move() override;
  void Defeated() override;
  void FireMissiles();
  void FireBeam(int32_t Target);
  void Boost();
  void StartSlicedSpin(int32_t Spin);
  void SlicedSpin();

  bool Escaped() const override { return Y > 680 || Y < -200; }
  int32_t EscapeCost() const override { return Damage * 10; }

  float VertSpeed = -3.0f;
  int32_t Path = 0;
  int32_t ScrolledSince = 0;
  int32_t PathState = 0;
  int32_t PathTimer = 0;
  int32_t SpinStep = 0;
  bool MissileSalvoActive = false;
  int32_t MissileStep = 0;
  bool BeamActive = false;
  int32_t BeamStep = 0;
  int32_t BeamAngle = 2048;
  int32_t BeamTarget = 0;
  bool Boosting = false;
  int32_t BoostStep = 0;
  float SideSpeed = 0;
  int32_t MissileSet = 0;
  int32_t SliceSpin = 0;

 protected:
  void ShotDamage(TOBJ* Other) override;
  void BladeKill(TOBJ* Other) override;

 private:
  void StepPath();
  void Light(int32_t MX, int32_t MY, double Scale);
};

class TZ05Missile : public TOBJ {
 public:
  TZ05Missile(TOBJList* Owner, int32_t X, int32_t Y, int32_t LaunchIndex);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;

  bool GrazeLatch = false;
  int32_t GrazeAge = 0;
  int32_t Heading = 0;
  TObjectRef<TSmoke> Tail;
  int32_t PrevHeading = 0;

 private:
  void Explode();
  TSmoke* AddPuff(int32_t PX, int32_t PY, int32_t PuffHeading, TSmoke* Prev);
};

// The turn divisor of TZ05Missile at an age: 5 for the first 20 steps, then
// 3 x Age - 55.
int32_t EnemyMissileDivisor(int32_t Age);
// One step of the missile's turn from Heading toward Target.
int32_t EnemyMissileTurn(int32_t Heading, int32_t Target, int32_t Divisor);
