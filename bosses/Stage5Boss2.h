// The episode-5 swordsman TStage5Boss2, the second form of the episode's
// boss, with its four gun bits (TStage3BossBit).
//
// It comes down from above with its bits held in a bow before it, then
// cycles four attacks: the bits spread out and fire charged beams while it
// cuts at the ship twice with its two long blades (three passes); the bits
// line up and fire homing volleys while it fires aimed bullets and escorts
// stream in; the bits turn in a ring firing slow beams while it cuts at the
// ship again (four double cuts); the ring turns while a wave of escorts
// flies in. The blades collide only while a cut is under way. Once the stage
// reaches the deadline distance it drops whatever it was doing and flies off
// to the left with its bits, at the mothership's cost. Beaten, its bits
// explode, the wreck shakes and burns and goes; it neither clears the stage
// nor touches the music, and before the deadline the bar spawner follows.
#pragma once

#include <array>
#include <cstdint>

#include "bosses/BossBase.h"
#include "core/GameObject.h"

class TStage3BossBit;

class TStage5Boss2 : public TBossBase {
 public:
  static constexpr int32_t kDefinition = 9;
  static constexpr int32_t kParts = 14;
  static constexpr int32_t kBladeOne = 12;
  static constexpr int32_t kBladeTwo = 13;
  static constexpr int32_t kIdlePose = 48;
  static constexpr int32_t kMoveLeftPose = 49;
  static constexpr int32_t kMoveRightPose = 50;
  static constexpr int32_t kGuardPose = 51;
  static constexpr int32_t kCutOnePose = 52;
  static constexpr int32_t kCutOneSwingPose = 53;
  static constexpr int32_t kBetweenPose = 54;
  static constexpr int32_t kCutTwoSwingPose = 55;
  static constexpr int32_t kCutTwoPose = 56;
  static constexpr int32_t kWreckPose = 58;
  static constexpr int32_t kWreckLowPose = 59;
  static constexpr int32_t kBits = 4;
  // A cut is an eased move of this step straight at the ship; its blade
  // collides from these progress values to the move's end.
  static constexpr int32_t kCutStep = 40;
  static constexpr int32_t kCutOneOpens = 900;
  static constexpr int32_t kCutTwoOpens = 1100;
  // Beaten below this distance, the bar spawner follows the wreck.
  static constexpr int32_t kBarSpawnerLimit = 38000;

  // Sprite definition 9 and motion rows 48..59 of the world; the creation
  // table makes the boss only when they are there (CanBuild).
  TStage5Boss2(TOBJList* Owner, int32_t X, int32_t Y);
  // Whether the world's definitions hold the boss's parts and poses; logs
  // what falls short.
  static bool CanBuild(const TOBJList& World);

  void Move() override;
  // The base's kill, then the cut ribbons and the bits still there: a boss
  // that leaves takes them with it.
  void Kill() override;
  void Teardown() override;
  void ChooseNextAction(int32_t Finished) override;

  // The bow of the entrance and the leave.
  void HoldBow();
  // Every bit turns by -8 and is steered to 120 px from the boss on the
  // side its own angle gives.
  void RotateBits();
  void FireAimedShot(int32_t Angle);

  TStage3BossBit* Bit(int i) const;
  bool HasGlowCopies() const { return GlowCopies; }

  std::array<TObjectRef<TStage3BossBit>, kBits> Bits;
  int32_t Deadline = 38000;
  std::array<TObjectRef<>, 2> BladeTraces;
  int32_t VolleyCount = 0;
  int32_t EscortCount = 0;
  int32_t AimAngle = 0;

 private:
  void BitBeamDash();
  void ColumnVolley();
  void BitRingDash();
  void EscortWave();
  void Death();
  void Entrance();
  void DeadlineLeave();
  // Steps 4 to 11 of the two dashing attacks (Action 1 or 3): the guard,
  // the first cut, the pause, the second cut. True in the step the second
  // cut's ribbon goes (the double cut is over).
  bool DoubleCut(int32_t Action);
  // Opens a cut on blade Blade (0 or 1): the blade collides, its ribbon.
  void OpenCut(int Blade);
  void EndRibbon(int Blade);
  void NextStep(int32_t Action);
  void SetTarget(int32_t TX, int32_t TY);
  void StopColliding();
  void SendEscort(int32_t X, int32_t Y, int32_t Angle, int32_t Speed, int32_t Path, bool Commander);

  bool GlowCopies = false;
};
