// The episode-4 mid-boss TStage4Boss2: a mech that warps in, sweeps to the
// other half of the screen spraying a spiral of bullets, fires four
// spreading beams at points across the screen and rushes at the ship when
// it comes close. It leaves when the limit time runs low or the stage is
// cleared; its defeat fixes the episode's boss-kill multiplier (0 while it
// lives, at least 1 once it is beaten).
//
// TStage4Boss2Gene is the warp-in the stage script places: 130 steps of
// warp effect, then the boss, unless the limit time is already short.
#pragma once

#include <cstdint>

#include "bosses/BossBase.h"

class TStage4Boss2 : public TBossBase {
 public:
  TStage4Boss2(TOBJList* Owner, int32_t X, int32_t Y);
  // Whether the world's definitions hold the mech: sprite definition 6 with
  // its 18 parts and the motion rows up to 39, rows 33 to 39 with an entry
  // for each part. When not, the creation table logs why and makes no boss.
  static bool CanBuild(const TOBJList& World);

  void Move() override;
  void ChooseNextAction(int32_t Finished) override;

  // Turns the gun arm (part 12, with part 6) toward a point through motion
  // row 36.
  void AimArm(int32_t TX, int32_t TY);
  void FireSpiralBullet(int32_t Angle);
  void FireSpreadBeam();

  void SweepAttack();  // action 1
  void Death();        // action 5
  void Entrance();     // action 6
  void Lunge();        // action 7
  void Leave();        // action 8

  int32_t AimX = 0, AimY = 0;

  // Motion rows of the mech.
  static constexpr int32_t RowEntranceGlide = 29;
  static constexpr int32_t RowEntranceSettle = 27;
  static constexpr int32_t RowWreck = 32;
  static constexpr int32_t RowIdle = 33;
  static constexpr int32_t RowMoveLeft = 34;
  static constexpr int32_t RowMoveRight = 35;
  static constexpr int32_t RowAim = 36;
  static constexpr int32_t RowLungeWindUp = 37;
  static constexpr int32_t RowLungeStrike = 38;
  static constexpr int32_t RowLungeHold = 39;

 private:
  void NextStep(int32_t Action);
  void AllPartsHarmless();
};

class TStage4Boss2Gene : public TOBJ {
 public:
  TStage4Boss2Gene(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};
