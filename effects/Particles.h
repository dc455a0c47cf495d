// Sparks and the emitters that throw them. A particle is one small additive
// or premultiplied sprite that moves, fades and ends on its own; an emitter
// has no parts and makes particles for a few steps.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

// A streak flying along Angle that shortens, thins and cools.
class TParticle : public TOBJ {
 public:
  TParticle(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, int32_t Life);
  void Move() override;

  int32_t Angle = 0;
  int32_t Speed = 0;
  int32_t Life = 0;
};

// A slowing glint; Mode 0 green, 1 to 3 red (1 and 2 stay put against the
// scroll), 4 green on the overlay (never scrolled).
class TParticle2 : public TOBJ {
 public:
  TParticle2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Mode, int32_t Direction, int32_t Speed, int32_t Life);
  void Move() override;

  int32_t Mode = 0;
  int32_t Direction = 0;
  int32_t Speed = 0;
  int32_t Life = 0;
};

// A falling streak spark placed absolutely each step (it carries the scroll
// in its own position); shown from Age 4, ends by fading.
class TParticle4 : public TOBJ {
 public:
  TParticle4(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Speed, int32_t Life, uint8_t R,
             uint8_t G, uint8_t B);
  void Move() override;

  int32_t Direction = 0;
  int32_t Speed = 0;
  float PX = 0, PY = 0;
  float LastX = 0, LastY = 0;
};

class TParticle5 : public TOBJ {
 public:
  TParticle5(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed, int32_t FadeRange, uint8_t R,
             uint8_t G, uint8_t B, float Scale);
  void Move() override;

  int32_t Speed = 0;
  int32_t Fade = 0;
};

// A streak converging on a charging weapon: it shortens towards its left
// edge, which stays on (X, Y + 8).
class TParticle_charge : public TOBJ {
 public:
  TParticle_charge(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Fade, int32_t LengthRange,
                   uint8_t R, uint8_t G, uint8_t B);
  void Move() override;

  int32_t Angle = 0;
  int32_t Fade = 0;
};

// Spark emitter: a cone of TParticle about Angle for seven steps, more by
// EffectLevel.
class TFF : public TOBJ {
 public:
  TFF(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle);
  void Move() override;

  int32_t Angle = 0;
};

// Spark emitter in every direction for five steps (20 particles).
class TFF2 : public TOBJ {
 public:
  TFF2(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

// Coloured streak sparks for four steps (16 particles).
class TFF3 : public TOBJ {
 public:
  TFF3(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t R, int32_t G, int32_t B);
  void Move() override;

  int32_t Angle = 0;
  int32_t R = 0, G = 0, B = 0;
};

// The shimmer band of an eye laser: one TParticle5 a step somewhere in a
// 600-pixel band along Direction, for Life steps.
class TParticleSpreader : public TOBJ {
 public:
  TParticleSpreader(TOBJList* Owner, int32_t X, int32_t Y, int32_t Spread, int32_t Direction, int32_t Life,
                    int32_t R, int32_t G, int32_t B);
  void Move() override;

  int32_t Spread = 0;
  int32_t Direction = 0;
  int32_t Life = 0;
  int32_t R = 0, G = 0, B = 0;
};
