// Straight beams: the 256-px segments of a charged beam (TZBeamPart,
// TZBeamPart2), the beam that hangs on an enemy's joint (TZBeam2), the beam
// that grows and slides (TLongBeam) with its eight-way launcher
// (T8WayBeam), the slow flickering beam (TSlowBeam), the shot that bursts
// at its aim height (TSpreadBeam) and the allied ship's volley (TBeamControl).
#pragma once

#include <cstdint>

#include "actors/ProjectileRules.h"
#include "core/GameObject.h"

class TJoint;

// One segment flying 30 px per step along Heading. A harmless segment
// (Harmful false) is drawn alike but never touches the ship.
class TZBeamPart : public TOBJ {
 public:
  TZBeamPart(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, float Thickness, bool Harmful);
  void Move() override;
  void Hit(TOBJ* Other) override;

  shots::TGraze Graze;
  int32_t Heading = 0;

 protected:
  void Fly();
};

// The same segment with a constant drift.
class TZBeamPart2 : public TZBeamPart {
 public:
  TZBeamPart2(TOBJList* Owner, int32_t X, int32_t Y, float DriftX, float DriftY, int32_t Heading, float Thickness,
              bool Harmful);
  void Move() override;

  float DriftX = 0, DriftY = 0;
};

// A 640-px beam whose glow hangs on ParentJoint (a joint of its firer) and
// turns with it; it fades in over 16 steps and lasts until its owner kills
// it. Its teardown takes the glow off the parent joint.
class TZBeam2 : public TOBJ {
 public:
  TZBeam2(TOBJList* Owner, TJoint* ParentJoint, int32_t X, int32_t Y, float Thickness);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Teardown() override;

  shots::TGraze Graze;
  TJoint* ParentJoint = nullptr;
  int32_t ParentIndex = -1;  // where the glow was added (the detach looks it up by identity)
  // The object that holds ParentJoint, when the world has it: once that
  // object is freed the joint is gone and is not touched again.
  TObjectRef<> ParentHolder;
  bool ParentHeld = false;
  bool Detached = false;
};

// Grows from its root along Heading by Speed px per step to MaxLength x 32
// px, then slides on for good (it has no end of its own).
class TLongBeam : public TOBJ {
 public:
  TLongBeam(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, float MaxLength, float Speed);
  void Move() override;
  void Hit(TOBJ* Other) override;

  shots::TGraze Graze;
  int32_t Heading = 0;
  float MaxLength = 0;
  float Speed = 0;
};

// Releases eight TLongBeam around (X, Y), one every 5 steps, the first
// toward the player ship.
class T8WayBeam : public TOBJ {
 public:
  T8WayBeam(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;

  int32_t BaseHeading = 0;
  int32_t BeamCount = 0;
};

class TSlowBeam : public TOBJ {
 public:
  TSlowBeam(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, int32_t Life, float Speed, float Scale);
  void Move() override;
  void Hit(TOBJ* Other) override;

  float Speed = 0;
  int32_t Life = 0;
  float Scale = 1;
  shots::TGraze Graze;
};

// Flies harmless toward its aim point until its height is within 16 px of
// it, then bursts (harmful, 61 steps) and fades.
class TSpreadBeam : public TOBJ {
 public:
  TSpreadBeam(TOBJList* Owner, int32_t X, int32_t Y, int32_t AimX, int32_t AimY, float Speed);
  void Move() override;
  void Hit(TOBJ* Other) override;

  shots::TGraze Graze;
  int32_t AimX = 0, AimY = 0;
  float Speed = 0;
  int32_t Phase = 0;
  int32_t PhaseAge = 0;
};

// The allied ship's volley: pattern 0 releases four harmless particle
// beams at steps 0, 10, 20 and 30 and ends at step 31; any other pattern
// does nothing.
class TBeamControl : public TOBJ {
 public:
  TBeamControl(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern);
  void Move() override;

  int32_t Pattern = 0;
};
