// The boss base TBossBase: hit points, armour, hit flash and gauge, the
// graze and damage rules, the table of up to 100 concurrent actions, the
// cosine-eased move of the whole boss, the fast-scroll drift, and the hook
// by which a finished action hands over to the next one. The bosses of
// episodes 3 to 5 derive from it and keep its Name, "TBossBase".
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TBossGauge2;

class TBossBase : public TOBJ {
 public:
  // Name "TBossBase", group GroupEnemy, the next gameplay id, red channel
  // of the flash 255. The descendant builds the parts and then calls
  // MakeGauge.
  TBossBase(TOBJList* Owner, int32_t X, int32_t Y);

  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;
  // The score (ScoreValue times ScoreMultiplier) and Kill, then a large
  // explosion with debris at X, Y, where the score moved them. The bosses'
  // own death actions do not go through it.
  void Defeated() override;

  virtual void EaseToPosed(int32_t TX, int32_t TY, int32_t Step);
  virtual void EaseTo(int32_t TX, int32_t TY, int32_t Step);
  virtual void Drift();
  // The successor table; empty here.
  virtual void ChooseNextAction(int32_t Finished);

  void Approach(int32_t TX, int32_t TY);
  void FlashHit();
  void AimGunAt(int32_t TX, int32_t TY);
  // The gun's angle toward a point: from the centre of Parts[12] (facing
  // left, so + 2048), 0..4095; GunAngle when there is no gun.
  int32_t GunAngleTo(int32_t TX, int32_t TY) const;
  // The angle of a left-facing gun at (GX, GY) toward a point: the heading
  // of the rounded offsets + 2048, 0..4095.
  static int32_t GunAngleFrom(double GX, double GY, int32_t TX, int32_t TY);
  // Writes the gun's target (part 12 := A, its mount part 5 := A + 1024)
  // into the aiming row 31 and keeps A in GunAngle.
  void SetGunAngle(int32_t A);
  void LightningEntrance();
  // The last stand of the choosers: HP at or below a third of MaxHP, in
  // floating point (333 of 1000 is in it, 334 is not).
  bool InLastStand() const { return double(HP) <= double(MaxHP) / 3.0; }

  // The gauge at (OffsetX, OffsetY) from the boss, added to the world.
  void MakeGauge(int32_t OffsetX, int32_t OffsetY);
  TBossGauge2* GetGauge() const;

  bool ContactCooldown = false;
  int32_t ContactFrame = 0;
  TObjectRef<TBossGauge2> Gauge;
  int32_t LastHitFrame = 0;
  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};
  int32_t FlashFrame = 0;
  int32_t GunAngle = 0;
  float DriftSpeed = 0;
  float MoveDistance = 0;
  int32_t MoveHeading = 0;
  int32_t EntranceX = 0, EntranceY = 0;
  uint8_t FlashColour = 255;
  int32_t ActionRounds = 0;
  int32_t IdlePose = 0;
  int32_t MovePoseLeft = 0;
  int32_t MovePoseRight = 0;
  int32_t FlashCount = 0;
  int32_t ShakeCount = 0;

 protected:
  // The ship's graze box touching the boss: the bonus at most once in 40
  // steps.
  void GrazeContact(TOBJ* Other);
  void ReadRootPosition();
  TJoint* Root() const { return Parts[size_t(RootPart)]; }
  void SetFlashRed(uint8_t Red);
};
