// Water and wreckage: the spray of columns along the bottom edge when
// something hits the sea, the single water column, the splash of a big
// object (debris and smoke) and the heavy tumbling debris of a boss.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TSplash : public TOBJ {
 public:
  // Group 4, no parts; Y is the bottom edge (480).
  TSplash(TOBJList* Owner, int32_t X, float Spread);
  void Move() override;

  float Spread = 0;
};

class TSplashBasic : public TOBJ {
 public:
  // Group 4; one 64 x 64 column with its corner at (X, Y).
  TSplashBasic(TOBJList* Owner, int32_t X, int32_t Y, int16_t Angle, int32_t Shade, float StretchX, float Height);
  void Move() override;

  float StretchX = 1;
  float Height = 0;
  int32_t Phase = 0;  // 12-bit
};

class TSplashDebris : public TOBJ {
 public:
  // Group 4, no parts.
  TSplashDebris(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

class TDebris : public TOBJ {
 public:
  // Group 4; one 128 x 64 piece of the stage boss texture centred on
  // (X, Y). Kind 0..2 picks the piece (other values are held in range).
  TDebris(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Speed, int16_t Kind);
  void Move() override;

  int32_t Direction = 0;
  int32_t Speed = 0;
  int32_t Spin = 0;
};
