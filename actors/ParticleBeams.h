// Particle beams: an invisible head that carries the hit box and sheds a
// cloud of short glowing sparks (TFunBeamCore, TFunBeamPart), and the rain
// of such beams from the top edge (TBeamRain).
#pragma once

#include <cstdint>

#include "actors/ProjectileRules.h"
#include "core/GameObject.h"

// The head. Mode 0..4 sets its speed and emission period; mode 3 is
// harmless; mode 4 draws its speed every step from the replay-safe
// generator; any other mode does not move.
class TFunBeamCore : public TOBJ {
 public:
  TFunBeamCore(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, int32_t Mode);
  void Move() override;
  void Hit(TOBJ* Other) override;

  int32_t Heading = 0;
  shots::TGraze Graze;
  int32_t Mode = 0;
};

// One spark (never harmful); its look comes from the library generator only.
class TFunBeamPart : public TOBJ {
 public:
  TFunBeamPart(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, int32_t Speed, int32_t Life, float Scale);
  void Move() override;

  int32_t Heading = 0;
  int32_t Speed = 0;
  int32_t Life = 0;
};

// Drops a mode-4 beam from a random column every 8 steps until Duration.
class TBeamRain : public TOBJ {
 public:
  TBeamRain(TOBJList* Owner, int32_t X, int32_t Y, int32_t Duration, float Reserved);
  void Move() override;

  int32_t Duration = 0;
};
