// Lasers and the eraser beam: the eye laser's emitter and its segments
// (TEyeLaser, TEyeLaserParts), the right-angle laser and its trail segments
// (TOrthLaser, TOrthLaserPart), the curving laser (TCurvedLaser), the
// emitter that bursts into sixteen of them (TSpreadBeam2), and the
// screen-wide eraser beam of the time-out attacks (TEraserCore, TEraserPart).
#pragma once

#include <cstdint>

#include "actors/HomingShots.h"
#include "actors/ProjectileRules.h"
#include "core/GameObject.h"

// The eye laser's flare: five segments in its first 10 steps; ends at age
// 64. It has no hit quad.
class TEyeLaser : public TOBJ {
 public:
  TEyeLaser(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading);
  void Move() override;

  int32_t Heading = 0;
};

// One segment: stretches across the screen along Heading, harmful until age
// 30, ends at age 64.
class TEyeLaserParts : public TOBJ {
 public:
  TEyeLaserParts(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading);
  void Move() override;
  void Hit(TOBJ* Other) override;

  shots::TGraze Graze;
  int32_t Heading = 0;
};

// An invisible head flying Speed px per step along its angle; it turns once
// toward the player's row when it has passed the player's x, and leaves a
// segment every 2 steps (every third of them harmful).
class TOrthLaser : public TOBJ {
 public:
  TOrthLaser(TOBJList* Owner, int32_t X, int32_t Y, int32_t Speed, int32_t PartLife);
  void Move() override;

  int32_t Speed = 0;
  int32_t PartLife = 0;
  bool Turned = false;
};

class TOrthLaserPart : public TOBJ {
 public:
  TOrthLaserPart(TOBJList* Owner, int32_t X, int32_t Y, int32_t Life, bool Harmful);
  void Move() override;
  void Hit(TOBJ* Other) override;

  shots::TGraze Graze;
  int32_t Life = 0;
};

// A laser whose body is the last 16 positions of its invisible head. Mode 0
// brakes, then curves by TurnRate a step while it speeds up; mode 1 curves
// from the start; other modes do not move. Ends when its oldest point
// leaves the near bounds.
class TCurvedLaser : public TOBJ {
 public:
  TCurvedLaser(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, int32_t TurnRate, float Reserved, float Accel,
               float Speed, int32_t Mode);
  void Move() override;
  void Hit(TOBJ* Other) override;
  // Kills the strip and every box, then itself.
  void Kill() override;
  void Teardown() override;

  TTrailBody Body;
  float Speed = 0;
  float Accel = 0;
  float InitialSpeed = 0;
  shots::TGraze Graze;
  int32_t Heading = 0;
  int32_t TurnRate = 0;
  int32_t CurvePhase = 0;
  int32_t Mode = 0;
};

// Flies against its heading until it reaches the left, top or bottom band,
// then bursts into sixteen curved lasers.
class TSpreadBeam2 : public TOBJ {
 public:
  TSpreadBeam2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, float Speed);
  void Move() override;

  float Speed = 0;
  int32_t Phase = 0;
  int32_t PhaseAge = 0;
};

// Slides in, then draws the beam as a row of lights and sends a piece
// across the screen every 4 steps. It has no end of its own.
class TEraserCore : public TOBJ {
 public:
  TEraserCore(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

// A piece of the eraser beam: flies left 40 px per step and costs the
// mothership 5000 hit points when it passes the left edge.
class TEraserPart : public TOBJ {
 public:
  TEraserPart(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};
