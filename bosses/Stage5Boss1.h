// The episode-5 sea form TStage5Boss1: a sea creature at the water line.
//
// It drops into the sea with a splash, then cycles its attacks: aimed
// volleys from gun A with homing shots from its back (three times), fans of
// curved lasers from gun B (three times), a charge to the left along the
// water, a sweep of gun A, a leap over the water and a volley into the sky
// that lets particle beams rain. Only its weak part takes shot damage.
// Beaten, it is blown off to the left; still alive once an attack ends at
// the deadline distance, it swims off to the left at the mothership's cost.
// Either way one second form (TStage5Boss2) takes over. A shadow follows it
// on the water.
#pragma once

#include <cstdint>

#include "bosses/BossBase.h"
#include "core/GameObject.h"

class TBossShadow;

class TStage5Boss1 : public TBossBase {
 public:
  // Sprite definition 8 and motion rows 40..46 of the world; the creation
  // table makes the boss only when they are there (CanBuild).
  TStage5Boss1(TOBJList* Owner, int32_t X, int32_t Y);
  static bool CanBuild(const TOBJList& World);

  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;
  void ChooseNextAction(int32_t Finished) override;

  // Gun A toward a point, never backward (1024..3328 is held at 1024).
  void AimGun(int32_t TX, int32_t TY);
  // Gun 0 (A, aiming row 41) or 1 (B, aiming row 42) to Angle.
  void SetGunAngle(int32_t Angle, int32_t Gun);
  void FirePattern(int32_t Kind);
  // The muzzle of the gun in part Gun (5 for A, 6 for B), rounded.
  void Muzzle(int Gun, int32_t& MX, int32_t& MY) const;

  void AimedVolley();
  void SpreadFan();
  void WaterCharge();
  void GunSweep();
  void Death();
  void Entrance();
  void Leap();
  void BeamRainAttack();
  void DeadlineLeave();

  float LeapSpeed = 0;
  float ExitSpeed = 0;
  int32_t Deadline = 18000;
  TObjectRef<TBossShadow> Shadow;
  // Set once the second form has been asked for.
  bool SecondFormMade = false;

 private:
  void NextStep(int32_t Action);
  void ReadBodyPosition();
  void StartMoveTo(int32_t TX, int32_t TY);
  void Splash();
  void MakeSecondForm();
};
