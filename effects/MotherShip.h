// The mothership as a picture: the large ship of the episode-1 intro. It
// drifts with the scroll until started, then moves off to the left trailing
// smoke and fire. Bosses use the same smoke and fire puffs for their wrecks.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TMotherShip : public TOBJ {
 public:
  // Group 11; the hull with its top-left corner at (X, Y) and the strip
  // under it.
  TMotherShip(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
  // From now on it leaves to the left.
  void Start() { Running = true; }

  bool Running = false;
};

class TMotherShipSmoke : public TOBJ {
 public:
  TMotherShipSmoke(TOBJList* Owner, int32_t X, int32_t Y, float DX, float DY, float ScaleX, float ScaleY);
  void Move() override;

  float DX = 0, DY = 0;
};

class TMotherShipFire : public TOBJ {
 public:
  TMotherShipFire(TOBJList* Owner, int32_t X, int32_t Y, float DX, float DY, float ScaleX, float ScaleY);
  void Move() override;

  float DX = 0, DY = 0;
};
