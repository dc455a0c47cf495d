// The last boss of episode 2, TStage2Boss2, and its homing-laser emitters
// TBoss2BeamCore. It comes with two TStage2Guard escorts; while a guard
// still fights it hangs back and dodges the ship, once both are down it
// fires volleys of eight homing lasers, each a precomputed curve drawn by a
// damaging trail. Three seconds before the limit time runs out it stops
// fighting, takes position and leaves, which ends the run with "time over".
// Its death ends the episode.
//
// Actions: 0 entrance, 1 eased move, 2 laser barrage, 3 duel, 4 death,
// 5 the pass through the episode-2 opening cut scene, 6 time-out.
#pragma once

#include <array>
#include <cstdint>

#include "bosses/Guards.h"
#include "bosses/Stage2Machine.h"

class TBoss2BeamTrace;

// One homing-laser emitter: an invisible part that walks the laser's path
// once per volley and a trail that draws it.
class TBoss2BeamCore : public TOBJ {
 public:
  static constexpr int32_t PathPoints = 40;

  explicit TBoss2BeamCore(TOBJList* Owner);

  // Its trail goes with it.
  void Teardown() override;

  // Computes the whole path from (X, Y), starting along StartAngle and
  // homing on the target, into the trail.
  void Launch(int32_t X, int32_t Y, int32_t StartAngle);
  // The trail moves with the boss from where it was last moved to.
  void FollowBoss(int32_t X, int32_t Y);
  void SetTarget(int32_t X, int32_t Y);
  void ShiftTarget(int32_t DX, int32_t DY);
  // The laser fades in (visible, then harmful) or out.
  void SetFade(bool On);

  TBoss2BeamTrace* GetTrace() const;

  int32_t Angle = 0;  // heading of the path, not reduced
  TObjectRef<TBoss2BeamTrace> Trace;
  int32_t TargetX = 0, TargetY = 0;
  int32_t LastX = 0, LastY = 0;
};

class TStage2Boss2 : public TStage2Machine, public TGuardedBoss {
 public:
  TStage2Boss2(TOBJList* Owner, int32_t X, int32_t Y);
  // Whether the world's definitions hold the boss and the two guards it
  // brings: sprite definition 3 with at least its hull (part 0), and what a
  // guard needs (TStage2Guard::CanBuild). When not, the creation table logs
  // why, naming this class, and makes nothing: neither boss nor guards.
  static bool CanBuild(const TOBJList& World);

  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;
  void Defeated() override;
  // The beam cores go with it.
  void Teardown() override;

  void GuardDown() override { GuardsDown += 1; }

  void EaseTo(int32_t TX, int32_t TY, int32_t Step);
  void Approach(int32_t TX, int32_t TY);
  void ChooseNextAction(int32_t Finished);
  void CheckGuards();
  void FlankShot();
  void LaunchLasers();
  void FollowBoss();

  void Entrance();
  void LaserBarrage();
  void Duel();
  void Death();
  void CutScenePass();
  void TimeOut();

  TBoss2BeamCore* Core(int I) const { return BeamCores[size_t(I)].Get(); }

  std::array<TObjectRef<TBoss2BeamCore>, 8> BeamCores;
  int32_t GuardsDown = 0;

  // While the boss lives the stage clock never passes this; past it, it
  // goes back to ClockRewind.
  static constexpr int32_t ClockLimit = 69000;
  static constexpr int32_t ClockRewind = 60000;
  // The time-out starts at this limit time (ms).
  static constexpr int32_t TimeOutAt = 3000;

 private:
  // A move has ended, or waits on the point the boss already stands on
  // (such a move never starts, so it must not hold up what follows it).
  bool MoveDone() const;
  // The dodge height: a lane 40, 140, .. 440 other than the boss's own.
  int32_t DodgeHeight();
  // The death's smoke, fire and shake of one step.
  void Wreck();
};
