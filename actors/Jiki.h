// The gun ship: eight-way movement inside the screen, a shot every fourth
// step while the shot button is held, missile salvos, boost, and a pose of
// 31 jointed parts that eases toward the direction flown.
#pragma once

#include <cstdint>

#include "actors/PlayerShip.h"

class TJiki : public TPlayerShip {
 public:
  // The ship at (X, Y) with its vapour controller (added to the world).
  TJiki(TOBJList* Owner, int32_t X, int32_t Y);

  void Move() override;
  void Reset() override;
  void SetBoostPose(bool Boosting) override;
  // A shot, the muzzle flash and the gun's sound.
  virtual void FireShot();

  // Turns Part toward Target (its direct children keep their angle).
  void EasePartAngle(int Part, int32_t Target, int32_t Divisor);

 protected:
  // A bare ship for the allies: no parts, no vapour trails, and neither
  // the boost state, the button latches nor the world's weapon type touched.
  struct TBare {};
  TJiki(TOBJList* Owner, TBare);

  std::span<const int> BodyCounterParts() const override;
  void Tint(bool Flash) override;
  void AttackButton(bool Pressed) override;
  int LastBlinkPart() const override { return 30; }

 private:
  void BuildParts();
};
