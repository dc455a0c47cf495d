// The gun bit TStage3BossBit: a small armoured drone that a boss keeps
// beside itself (two for the episode-3 boss, four for the episode-5
// swordsman). It decides nothing by itself: its boss steers it to a point,
// turns it toward the ship, spins it and picks its weapons. It then runs
// three timed attacks of its own (a charged straight beam, a volley of six
// homing shots, a spinning burst of slow bullets) and, for the episode-3
// boss's death, a vanish that dates the end of the stage.
//
// A bit is a solid obstacle: it takes no damage, gives no score, cannot be
// locked on to, stops the ship's shots, and costs the ship shield on
// contact.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TBitLight;

class TStage3BossBit : public TOBJ {
 public:
  // Three parts (body, ring, flash) or four with ExEffects (a glow copy of
  // the body after it); the bit stays on (X, Y) until steered; its light
  // is added to the world before the bit, which the creator adds.
  TStage3BossBit(TOBJList* Owner, int32_t X, int32_t Y);

  void Move() override;
  void Kill() override;
  void Teardown() override;

  // The approach target of the body, closed by 1/Divisor a step.
  void SteerTo(float TX, float TY, float Divisor);
  // Turns the bit so that its firing heading points at the ship.
  void AimAtPlayer();
  // One shot or the start of an attack, kinds 0..5; any kind sounds.
  void Fire(int32_t Kind);
  // Spin mode 1..4 (turning and firing), 5 (the light kept dark), 0 stops.
  void SetSpin(int32_t Mode);
  // Glides to the screen's centre, flashes and ends, dating the clear.
  void StartVanish();
  void FireOrthLaser();
  void Explode();

  // The way the bit shoots: the body's art faces the other way.
  int32_t Heading() const;
  // The flash part: the last one made.
  TJoint* FlashPart() const { return PartCount > 0 ? Parts[size_t(PartCount - 1)] : nullptr; }

  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};
  int32_t FireCount = 0;
  TObjectRef<TBitLight> Light;

 private:
  void VanishAction();
  void SpinAction();
  void ChargeBeamAction();
  void HomingAction();
  // The body's centre, rounded.
  void Muzzle(int32_t& MX, int32_t& MY) const;
  // 21 sparks fanning out along H (only with effects above the lowest).
  void Sparks(int32_t MX, int32_t MY, int32_t H);
};
