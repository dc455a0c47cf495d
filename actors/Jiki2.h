// The blade ship: moves, boosts, fires missile salvos and takes hits like
// the gun ship, but swings a blade in a chained combo instead of shooting:
// slash, backhand, then a spin that goes on while the button stays held.
#pragma once

#include <cstdint>

#include "actors/PlayerShip.h"

class TBladeTrace;

class TJiki2 : public TPlayerShip {
 public:
  static constexpr int BladePart = 17;
  static constexpr int32_t SlashDamage = 90;
  static constexpr int32_t SpinDamage = 5;

  TJiki2(TOBJList* Owner, int32_t X, int32_t Y);

  void Move() override;
  void Hit(TOBJ* Other) override;
  void Reset() override;
  void Teardown() override;

  // Turns Part (with its children) toward Target, which is taken as it is
  // (not reduced to 0..4095).
  void EaseJoint(int Part, int32_t Target, int32_t Divisor);

  // The slash state S and its timer T.
  int32_t& SlashState() { return ActionState[2]; }
  int32_t& SlashTimer() { return ActionTimer[2]; }
  bool BladeCollidable() const;

  TObjectRef<TBladeTrace> BladeTrace;
  bool ComboNext = false;
  bool SlashCancel = false;

 protected:
  std::span<const int> BodyCounterParts() const override;
  TShipPose DirectionPose(int Row) const override;
  void Tint(bool Flash) override;
  void AttackButton(bool Pressed) override;
  int LastBlinkPart() const override { return 34; }
  void OnHeavyHit() override { SetBlade(false); }

 private:
  void BuildParts();
  void SlashStep();
  void SwingWindow();
  void Swing();
  void StartTrace(int32_t Points);
  // Kills the trace (if any) and forgets it.
  void KillTrace();
  // KillTrace and the blade off.
  void TraceOff();
  void SetBlade(bool On);
  void StepBladePatterns();
  void BladePatternsBack();
  void FrontPriorities();
  void BackPriorities();
  void Rest(int32_t A, int32_t B, int32_t C, int32_t D);
  void Recover(int32_t A, int32_t B);
  void Raise();
  void GoTo(int32_t State);
};
