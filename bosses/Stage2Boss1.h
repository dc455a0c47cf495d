// The first boss of episode 2, TStage2Boss1: a jointed machine (sprite
// definition 0, motion rows 0 to 12) that arrives carrying a captured ally,
// shoots it with its eye laser and then cycles through particle-beam
// volleys, homing-core fans, a blade dash and three eye-laser sweeps, with a
// spinning last stand at a third of its hit points and an escape once the
// stage reaches its deadline. Its eye is its only weak point.
//
// It carries the episode-2 boss machinery (action 0 the entrance, action 1
// the eased move) with its own eased move, hit rules and one-pixel shake
// undo; see TBossBase for the shared rules.
#pragma once

#include <cstdint>

#include "bosses/Stage2Machine.h"
#include "core/GameObject.h"

class TJoint;

class TStage2Boss1 : public TStage2Machine {
 public:
  TStage2Boss1(TOBJList* Owner, int32_t X, int32_t Y);
  // Whether the world's definitions hold the machine: sprite definition 0
  // with its 21 parts (and room for their glow copies) and the motion rows 0
  // to 12, each with an entry for every part. When not, the creation table
  // logs why and makes no boss.
  static bool CanBuild(const TOBJList& World);

  void Move() override;
  void Hit(TOBJ* Other) override;
  // The base Kill and the gauge's.
  void Kill() override;
  // Kills the blade trail and a captive still alive (its body hangs on part
  // 11), and puts the eye's rest angle back into motion row 0 when a sweep
  // was cut short (the rows outlive the attempt).
  void Teardown() override;

  void ChooseNextAction(int32_t Finished);
  void EaseTo(int32_t TX, int32_t TY, int32_t Step);
  void EaseToPosed(int32_t TX, int32_t TY, int32_t Step);
  void Approach(int32_t TX, int32_t TY);
  void CheckDeadline();

  void FireFunBeam(int32_t K);
  void FireHomingBurst();
  void FireHomingFan();
  void ChargeEye(int32_t Angle);
  void AimEye();
  void FireEyeLaser();
  void FireHomingShot();
  void FireAimedTriple();
  void EyeGlint();
  void HideEye();

  // The actions, one step each.
  void Entrance();
  void BeamVolleys();
  void HomingFans();
  void BladeDash();
  void EyeLaserSweep();
  void LastStand();
  void Death();
  void Escape();

  int32_t SavedEyeAngle = 0;
  TObjectRef<> BladeTrace;
  TObjectRef<> CapturedFriend;
  int32_t EyeLaserRounds = 0;

  // Parts that flash on a hit (the definition's own parts).
  static constexpr int32_t FlashParts = 21;
  // Stage distance at which the boss gives up and leaves.
  static constexpr int32_t Deadline = 44895;

 private:
  // A part's sprite centre, and a point (DX, DY) from it turned with the
  // part's angle.
  void PartCentre(int32_t Index, float& PX, float& PY) const;
  void PartPoint(int32_t Index, float DX, float DY, float& PX, float& PY) const;
  // Motion row 0's target angle of the eye (part 1).
  int32_t* EyeRestAngle();
  // A move started by an attack: measured in the next call, its progress
  // running from -1.
  void BeginMove();
};
