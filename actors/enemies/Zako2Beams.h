// The beam gunboats: TZako2_05 glides in, charges and fires a straight beam
// of segments to the left, launches three homing missiles and leaves;
// TZ02_5Gene releases them in waves. TZako2_05_2 is the same hull as an
// orbiter of the last boss, circling one of its joints on a shrinking
// radius with a long beam hung on its own root.
#pragma once

#include <array>
#include <cstdint>

#include "actors/Enemy.h"
#include "engine/base/Numeric.h"

class TJoint;
class TZBeam2;

// Thickness and glow jitter of the gunboat's beam, by Age mod 6.
inline constexpr std::array<int32_t, 6> GunboatBeamJitter{4, 2, 5, 1, 3, 0};

// Beam phases of State[0].
enum : int32_t {
  GunboatBeamNone = 0,
  GunboatBeamStart = 1,
  GunboatBeamCharge = 2,
  GunboatBeamIgnition = 3,
  GunboatBeamFull = 4,
  GunboatBeamFade = 5,
};

class TZako2_05 : public TEnemy {
 public:
  TZako2_05(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX, int32_t TargetY, int32_t PathType,
            bool Commander);
  void Move() override;
  void Defeated() override;
  void Fly();
  void FireBeam();
  void FireMissile();

  bool Escaped() const override { return Y > 544 || X < -64; }
  int32_t EscapeCost() const override { return WrapMul(2, Damage); }

  int32_t PathType = 0;
  // [0] the beam's phase, [1] the flight step.
  std::array<int32_t, 100> State{};
  // [0] steps in the beam phase, [1] steps in the flight step.
  std::array<int32_t, 100> Timer{};
  int32_t TargetX = 0, TargetY = 0;
};

// Releases a wave of TZako2_05 on the distance clock, one every 80 units of
// Progress (8 steps at the normal scroll).
class TZ02_5Gene : public TSpawner {
 public:
  TZ02_5Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern, int32_t BonusIndex);
  void Move() override;

  // The release whose number equals it is the commander.
  int32_t BonusIndex = 0;
  // The sum of ScrollSpeed - 5 over the spawner's life: how far the world
  // has shifted the enemies beyond the normal scroll.
  int32_t ScrollLag = 0;

 private:
  void ReleaseAt(int32_t ReleaseY);
};

class TZako2_05_2 : public TEnemy {
 public:
  TZako2_05_2(TOBJList* Owner, TJoint* ParentJoint, int32_t X, int32_t Y, int32_t OrbitAngle, int32_t FinalRadius,
              int32_t AngleStep, int32_t Mode, bool Commander);
  void Move() override;
  void Kill() override;
  void Defeated() override;

  // Never leaves by the screen edge.
  bool Escaped() const override { return false; }

  // The circle's joint can be reached only while the object holding it is
  // allocated. The holder is looked up at creation and, when the world did
  // not list it yet, again in the first step; a joint no object of the world
  // holds is taken as living.
  bool ParentAlive() const;

  int32_t OrbitAngle = 0;
  int32_t Mode = 0;  // kept; nothing reads it
  int32_t BeamCue = 1;
  TJoint* ParentJoint = nullptr;
  int32_t AngleStep = 0;
  int32_t FinalRadius = 0;
  int32_t Radius = 700;
  TObjectRef<TZBeam2> Beam;
  // The object whose part ParentJoint is.
  TObjectRef<> ParentHolder;
  bool ParentHeld = false;
  // The minion count was lowered (the first Kill).
  bool Counted = false;
};
