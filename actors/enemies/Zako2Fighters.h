// The small enemies of episodes 2 to 5: the gunship TZako2_01 (five path
// laws, an aimed burst or shootable missiles) with its spawner TZ02_1Gene,
// and the light fighter TZako2_06 (sixteen path laws, harmless until it has
// entered the screen) with its spawner TZ02_6Gene.
#pragma once

#include <array>
#include <cstdint>

#include "actors/Enemy.h"

class TZako2_01 : public TEnemy {
 public:
  TZako2_01(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX, int32_t TargetY, int32_t Heading,
            int32_t Speed, int32_t PathType, bool Commander);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Defeated() override;
  void FollowPath();
  void FireBurst();
  void FireMissile();

  bool Escaped() const override { return X > 764 || Y > 544 || X < -64; }
  int32_t EscapeCost() const override { return Damage; }

  int32_t Heading = 0;
  int32_t Speed = 0;
  int32_t PathType = 0;
  int32_t TargetX = 0, TargetY = 0;
};

class TZ02_1Gene : public TSpawner {
 public:
  TZ02_1Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern);
  void Move() override;
  int32_t StartX = 0;

 private:
  void Fighter(int32_t FX, int32_t FY, int32_t TX, int32_t TY, int32_t Speed, int32_t PathType, bool Commander);
};

class TZako2_06 : public TEnemy {
 public:
  TZako2_06(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading, int32_t Speed, int32_t PathType,
            bool Commander);
  void Move() override;
  void Hit(TOBJ* Other) override;
  void Defeated() override;
  void FollowPath();
  void Fire();

  int32_t Heading = 0;
  int32_t Speed = 0;
  int32_t PathType = 0;
  int32_t Advance = 0;
  int32_t ScrollLag = 0;
  int32_t TurnRate = 0;
  int32_t LeftMargin = 64;
  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};

  // Whether (X, Y) lies inside the screen as the fighter counts it.
  bool Inside() const { return X <= 704 && Y >= -64 && Y <= 544 && X >= -LeftMargin; }

 private:
  void StartCircle(int32_t Radius);
};

// The turn per step of a circle of Radius px flown at Speed px per step;
// 0 for a radius of 0.
int32_t CircleTurnRate(int32_t Speed, int32_t Radius);

class TZ02_6Gene : public TSpawner {
 public:
  TZ02_6Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern);
  void Move() override;

 private:
  void Fighter(int32_t FX, int32_t FY, int32_t Heading, int32_t Speed, int32_t PathType, bool Commander);
};
