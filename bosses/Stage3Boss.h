// The episode-3 boss TStage3Boss and its time-over beams.
//
// The boss fights with two gun bits (TStage3BossBit) that it steers as its
// outer weapons: it enters behind two lightning bolts, then cycles five gun
// volleys (the bits firing beside it), four passes of homing carriers thrown
// at its own bits, and one long orbit of the bits firing straight lasers.
// Once a finished attack finds it at a third of its hit points or less it
// changes for good to its last stand: the bits spin as turrets on the left
// and the boss strikes them with lightning. When the limit time runs out
// while it lives, it flies off to the right and a sheaf of screen-high beams
// (TBSBeamGen_St3, TBSBeam_St3) ends the ship. The bits outlive the boss.
#pragma once

#include <array>
#include <cstdint>

#include "bosses/BossBase.h"
#include "core/GameObject.h"

class TStage3BossBit;

class TStage3Boss : public TBossBase {
 public:
  // Sprite definition 5 and motion rows 27..32 of the world; the creation
  // table makes the boss only when they are there (CanBuild).
  TStage3Boss(TOBJList* Owner, int32_t X, int32_t Y);
  // Whether the world's definitions hold the boss's parts and poses; logs
  // what falls short.
  static bool CanBuild(const TOBJList& World);

  void Move() override;
  void ChooseNextAction(int32_t Finished) override;

  void GunVolley();
  void BitBeams();
  void BitOrbit();
  void LastStand();
  void Death();
  void TimeOver();

  void FireGunShot();
  void AimGunAtPlayer();
  void FireBoss3Beam(int32_t TX, int32_t TY);
  void ChargeGlow();
  void ThunderStrike();

  TStage3BossBit* Bit(int i) const;
  // The centre of the gun's sprite, rounded.
  void GunCentre(int32_t& GX, int32_t& GY) const;

  int32_t BeamBitIndex = 0;
  std::array<TObjectRef<TStage3BossBit>, 2> Bits;

 private:
  void NextStep(int32_t Action);
  // Where bit i is (the boss's own position once it is gone).
  void BitPosition(int i, int32_t& BX, int32_t& BY) const;
  // Every part stops colliding.
  void NoCollision();
};

// The time-over beam generator: five beams across the screen at ages 1 to
// 40, the ship's shield emptied at age 30, gone at age 60.
class TBSBeamGen_St3 : public TOBJ {
 public:
  explicit TBSBeamGen_St3(TOBJList* Owner);
  void Move() override;
};

// One time-over beam, anchored above the screen and growing by 1.2 a step
// along its length for 59 steps; it stays until the world clears it.
class TBSBeam_St3 : public TOBJ {
 public:
  TBSBeam_St3(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle);
  void Move() override;

  int32_t Angle = 0;
};
