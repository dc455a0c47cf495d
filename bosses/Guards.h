// The guards: armed escort mechs with a gun arm (part 6) and a blade (part
// 12). TStage2Guard escorts the episode-2 final boss: it throws off its
// three-piece shield (TStage2GuardBWS) on entering, then alternates aimed
// gun runs and blade dashes until it is destroyed (and tells its boss) or,
// once the boss is beaten, flies away. TStage4Guard is the same machine as
// a red-tinted stand-alone enemy of episode 4, without shield or boss, that
// leaves toward the mothership at the stage's deadline.
//
// Actions: 0 entrance, 1 eased move, 2 gun run, 3 blade dash, 4 retreat,
// 5 the pass through the episode-2 opening cut scene.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "bosses/Stage2Machine.h"

class TJoint;

// What a boss that is escorted by guards hears from them.
class TGuardedBoss {
 public:
  // One of its guards was destroyed.
  virtual void GuardDown() = 0;

 protected:
  ~TGuardedBoss() = default;
};

// The shield of a TStage2Guard: three pieces hung on the guard's part 1,
// thrown off one by one. It is an overlay: it never collides.
class TStage2GuardBWS : public TOBJ {
 public:
  TStage2GuardBWS(TOBJList* Owner, int32_t X, int32_t Y);
  // Whether the world's definitions hold the three pieces (sprite
  // definition 2); when not, the creation table logs why and makes nothing.
  static bool CanBuild(const TOBJList& World);

  // Hangs the three pieces on part PartIndex of Guard (appended to that
  // joint's children).
  void AttachTo(TOBJ* Guard, int32_t PartIndex);
  // Piece I is thrown: it falls from now on and leaves the guard's joint.
  void Release(int32_t I);
  void Move() override;
  // Pieces still hung on a guard that outlives the shield leave its joint.
  void Teardown() override;

  // The joint that carries the pieces (null once its guard is gone).
  TJoint* GuardJoint() const;

  int32_t JointIndex = -1;
  std::array<bool, 3> Falling{};
  std::array<float, 3> FallSpeed{};

 private:
  void Detach(int32_t I);
  TObjectRef<> Guard;
  int32_t GuardPart = 0;
};

class TStage2Guard : public TStage2Machine {
 public:
  // Boss: the object it escorts (its GuardDown is called when the guard is
  // destroyed), null for none.
  TStage2Guard(TOBJList* Owner, int32_t X, int32_t Y, TOBJ* Boss);
  // Whether the world's definitions hold the guard and its shield: sprite
  // definition 1 with the guard's 13 parts (and room for their glow
  // copies), motion rows 13 to 21 with an entry for each of them, and
  // definition 2 with the shield's three pieces. When not, the creation
  // table's log gets one line naming Class (the guard, or the boss that
  // brings it) and ending "no <Made> made", and the caller makes nothing.
  static bool CanBuild(const TOBJList& World, std::string_view Class = "TStage2Guard",
                       std::string_view Made = "guard");

  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;
  void Defeated() override;
  void Teardown() override;

  virtual void Enter();
  virtual void ChooseNextAction(int32_t Finished);
  virtual void Retreat();

  void EaseTo(int32_t TX, int32_t TY, int32_t Step);
  void EaseToPosed(int32_t TX, int32_t TY, int32_t Step);
  void PickSpot();
  void GunRun();
  void GuardBladeDash();
  void CutScenePass();
  void AimGun();
  void FireGun();

  TObjectRef<> BladeTrace;
  TObjectRef<TStage2GuardBWS> Arms;
  int32_t ShotRounds = 0;
  TObjectRef<> Boss;
  bool ArmsDetached = false;
  bool LowerLane = false;

 protected:
  struct TGuardLook {
    const char* Name;
    int32_t SpriteDef;
  };
  TStage2Guard(TOBJList* Owner, int32_t X, int32_t Y, const TGuardLook& Look);
  // The actions in their order, then the drift.
  void RunActions(bool WithCutScene);
  // Steps 3 and 4 of a step: graze latch, gauge, flash undo.
  void Upkeep();
  // The muzzle of the gun arm: part 6's centre + (DX, -11) turned with the
  // arm's angle.
  void Muzzle(float DX, float& GX, float& GY) const;
  void Flash();
};

class TStage4Guard : public TStage2Guard {
 public:
  TStage4Guard(TOBJList* Owner, int32_t X, int32_t Y);
  // Whether the world's definitions hold the red guard: sprite definition 7
  // with 13 parts and the guard's motion rows 13 to 21. When not, the
  // creation table logs why and makes nothing.
  static bool CanBuild(const TOBJList& World);

  void Move() override;
  void Enter() override;
  void ChooseNextAction(int32_t Finished) override;
  void Retreat() override;

  static constexpr int32_t Deadline = 46000;
};
