// The episode-1 boss TBoss: a jointed machine of 19 parts (35 with the glow
// copies) that fights in two forms, with its phase cycle, accelerated moves,
// poses turned part by part, hit rules (a weak part, half damage elsewhere)
// and its actions: fins, charges and dashes, turret, missile pod, funnel
// launches, homing volleys, form change, time-out eraser and death.
//
// It talks to its funnels only through the world's Stage1BossSignal,
// FunnelVariant and BossMinionCount.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TBossGauge2;
class TJoint;

// Poses of SetPose and of the actions' rows.
enum TBossPose : int32_t {
  BossPoseIdle = 0,
  BossPoseLeft = 1,
  BossPoseRight = 2,
  BossPoseGuard = 3,
  BossPoseFirstCharge = 4,
  BossPoseFirstDash = 5,
  BossPoseSecondCharge = 6,
  BossPoseSecondDash = 7,
  BossPoseFormChange = 8,
  BossPoseTimeOutCharge = 9,
  BossPoseTimeOutFired = 10,
  BossPoseDeath = 11,
};

class TBoss : public TOBJ {
 public:
  TBoss(TOBJList* Owner, int32_t X, int32_t Y);

  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;

  void MoveTo(int32_t TX, int32_t TY, float Accel);
  void TurnPart(int32_t Index, int32_t Angle, int32_t Divisor);
  void TurnPartKeepChildren(int32_t Index, int32_t Angle, int32_t Divisor);
  void TiltBody(int32_t Angle, int32_t Divisor);
  void SetPose(int32_t Kind);
  void StartFins(bool Spread);
  void StartCharge(bool First);
  void ToggleTurret();
  void FireTurretPair();

  void RunFins();
  void RunCharge();
  void RunTurret();
  void RunMissilePods();
  void RunFunnelLaunch();
  void RunGuardPose();
  void RunFormChange();
  void RunHomingVolley();
  void RunTimeOut();
  void RunDeath();

  // One step of the phase machine (Move's step 2a without the timer).
  void RunPhase();
  // Plays one row of the pose table (no suppression).
  void PlayPose(int32_t Kind);

  bool ContactCooldown = false;
  int32_t ContactFrame = 0;
  int32_t FormCounter = 0;
  TObjectRef<TBossGauge2> Gauge;
  int32_t LastHitFrame = 0;
  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};
  int32_t FlashFrame = 0;
  float MoveSpeed = 0;
  int32_t MoveTargetX = 0, MoveTargetY = 0;
  float MoveTotal = 0;
  float MoveRemaining = 0;
  int32_t MoveHeading = 0;
  bool Arrived = false;
  int32_t DashHeading = 0;
  int32_t TurretShotCounter = 0;

 private:
  void ReadRoot();
  void Flash();
  void ShowGauge();
  void Bob();
  int32_t PartCentreX(int32_t Index) const;
  int32_t PartCentreY(int32_t Index) const;
  void Muzzle(int32_t Arm, int32_t& MX, int32_t& MY) const;
  void ChargeLight(int32_t MX, int32_t MY, int32_t T);
  void DashStart(int32_t Offset, int32_t MX, int32_t MY);
  void TrailExplosion(int32_t MX, int32_t MY);
  void TurretSprays();
  void ScaleRod(float FY);
  void Sound(int Id, int Channel);
};

// The texture of the boss's parts, built once from the episode's bitmap 4
// and kept with the episode's resources.
void EnsureStage1BossTexture(TOBJList& World);
