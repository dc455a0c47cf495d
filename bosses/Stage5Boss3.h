// The last boss TStage5Boss3 and its hair: twelve chains of twenty segments
// streaming from its head (TStage5Boss3HairControler holds one chain,
// TStage5Boss3Hair sways one segment). The boss glides in, then cycles
// curved lasers, a rush of small enemies, a homing tour, a ring of lock-on
// cores with a fan of spreading lasers, and a swarm of orbiters; at seven
// seconds left it charges the eraser beam. Only its head takes shots and the
// blade; missiles hurt it anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bosses/BossBase.h"

class TJoint;
class TStage5Boss3Hair;

// One chain of hair: Count segments hung one on another, the first hung on
// the boss's head joint. Scenery: overlay group, no collision.
class TStage5Boss3HairControler : public TOBJ {
 public:
  TStage5Boss3HairControler(TOBJList* Owner, TJoint* RootJoint, int32_t X, int32_t Y, int32_t Angle, int32_t Count,
                            int32_t Priority, int32_t Row, int32_t Grey);
  // Kills itself, takes its first segment off the head joint (by identity,
  // once) and kills every segment's sway.
  void Kill() override;
  void Teardown() override;

  TJoint* RootJoint = nullptr;  // the boss's head joint, not owned
  int32_t ChildIndex = -1;      // where the first segment was listed on the head
  std::vector<TObjectRef<TStage5Boss3Hair>> Hairs;

  // The object holding RootJoint: the joint is touched only while it is
  // allocated.
  TObjectRef<> RootHolder;

 private:
  void DetachFromHead();
};

// The sway of one segment: each step the segment's joint turns by Sway,
// which follows a cosine of its own amplitude and period (visual only).
class TStage5Boss3Hair : public TOBJ {
 public:
  TStage5Boss3Hair(TOBJList* Owner, TJoint* Joint);
  void Move() override;

  int32_t Sway = 0;
  int32_t SwayAmplitude = 0;
  TJoint* Joint = nullptr;  // a part of the chain, not owned
  int32_t SwayPhase = 0;
  int32_t SwayStep = 0;

  // The chain holding Joint: the joint is turned only while it is allocated.
  TObjectRef<> Holder;
};

class TStage5Boss3 : public TBossBase {
 public:
  static constexpr int32_t kDefinition = 10;
  static constexpr int32_t kParts = 19;
  static constexpr int32_t kHead = 2;
  static constexpr int32_t kLauncher = 1;
  static constexpr int32_t kFirstEmitter = 6;
  static constexpr int32_t kIdlePose = 60;
  static constexpr int32_t kMoveLeftPose = 61;
  static constexpr int32_t kMoveRightPose = 62;
  static constexpr int32_t kChargePose = 63;
  static constexpr int32_t kFirePose = 64;
  static constexpr int32_t kLaunchPose = 65;
  static constexpr int32_t kHairChains = 12;
  static constexpr int32_t kHairSegments = 20;
  // The limit time (ms) at which every attack gives way to the final charge.
  static constexpr int32_t kFinalChargeTime = 7000;
  // The fan's order of spreads: laser n spreads 256 - 64 x kFanOrder[n].
  static constexpr std::array<int32_t, 8> kFanOrder{3, 6, 1, 4, 0, 5, 2, 7};

  // Whether the world's sprite definition and motion rows hold what the
  // boss is built from; when not, one line names what falls short.
  static bool CanBuild(const TOBJList& World);

  TStage5Boss3(TOBJList* Owner, int32_t X, int32_t Y);

  void Move() override;
  void Hit(TOBJ* Other) override;
  // The base's kill, then every hair chain from the last made to the first.
  void Kill() override;
  void ChooseNextAction(int32_t Finished) override;

  void Summon(int32_t Kind);
  void FireCurvedLaser(int32_t Emitter, int32_t Angle);
  void FireHomingPair();
  void FireCoreRing();

  int32_t CoreTargetX = 0, CoreTargetY = 0;
  std::vector<TObjectRef<TStage5Boss3HairControler>> HairChains;

  // The death glow's part slot (the last part).
  int32_t DeathGlowPart() const { return PartCount - 1; }
  // Whether the parts were built with their glow copies (part i + kParts).
  bool HasGlowCopies() const { return GlowCopies; }

 private:
  void Entrance();
  void CurvedLaserVolley();
  void SummonRush();
  void HomingTour();
  void LaserFan();
  void OrbiterSwarm();
  void ReturnToPost();
  void FinalCharge();
  void Death();
  void NextStep(int32_t Action);
  void SetTarget(int32_t TX, int32_t TY);
  void StopColliding();
  // The rounded centre of a part's sprite.
  int32_t PartX(int32_t Part) const;
  int32_t PartY(int32_t Part) const;
  void MakeHair();

  bool GlowCopies = false;
};
