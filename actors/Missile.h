// The missile salvo: the controller that launches eight homing missiles in
// four pairs, the missile that hits only the enemy it locked on, and the
// smoke puffs that trail it (also used by the enemies' missiles).
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TSmoke;

// Launch heading of missile Index of salvo SalvoNo: twice the entry at
// (SalvoNo + Index) mod 8.
inline constexpr std::array<int32_t, 8> MissileLaunchAngle{-100, 25, -75, 75, -25, 100, -50, 0};
// Sideways px per step, by Index.
inline constexpr std::array<int32_t, 8> MissileSideStep{2, -2, 1, -1, 0, -2, 2, -1};
// Heading wobble by Age mod 16 (the heading turns by twice the entry).
inline constexpr std::array<int32_t, 16> MissileWobble{2, 4, -2, 6, -6, -8, 0, 8, 5, -1, -3, 1, 7, -5, 0, 3};

// Launches a pair of missiles at Ages 0, 8, 16 and 24 from the ship's
// position, each locked through the world's lock-on table, then takes one
// missile stock and ends.
class TMakeMissile2 : public TOBJ {
 public:
  TMakeMissile2(TOBJList* Owner, int32_t SalvoNo);
  void Move() override;

  int32_t SalvoNo = 0;
  int32_t Interval = 8;
  int32_t Launched = 0;
};

class TMissile : public TOBJ {
 public:
  TMissile(TOBJList* Owner, int32_t X, int32_t Y, int32_t SalvoNo, int32_t Index);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Kill() override;

  int32_t SideStep = 0;
  int32_t Heading = 0;
  int32_t SalvoNo = 0;
  int32_t PrevHeading = 0;
  TObjectRef<TSmoke> Tail;  // the newest puff of the trail

 private:
  bool SlotLost() const;
  TSmoke* AddPuff(int32_t PX, int32_t PY, int32_t PuffHeading, TSmoke* Prev);
};

// One smoke puff of a chain: stretched toward its older neighbour so that
// the chain reads as one band, spinning its texture, drifting back along the
// flight and fading. A puff ends when its life is over.
class TSmoke : public TOBJ {
 public:
  TSmoke(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, TSmoke* Prev);
  void Move() override;
  void Kill() override;
  // The missile has ended: this puff and every older one.
  void MarkDying();

  int32_t Width = 13;
  double Size = 0.2;
  int32_t Spin = 0;
  int32_t SpinSpeed = 0;
  TObjectRef<TSmoke> Prev;
  bool Dying = false;
  int32_t ScrollAtBirth = 0;
  int32_t Angle = 0;
  TObjectRef<TSmoke> Next;
};

// Puffs a missile adds in one step: 1, or at effect level 2 one per 16 px
// from the tail puff to the missile (rounded) and one more on a turn of
// more than 150, at most MaxPuffsPerStep.
inline constexpr int32_t MaxPuffsPerStep = 40;
int32_t MissilePuffCount(int32_t Level, double DX, double DY, int32_t Turn);
// Life (steps) and fade step of a puff at an effect level.
int32_t SmokeLife(int32_t Level);
int32_t SmokeFadeStep(int32_t Level);
