// Long, bent boss attacks that hurt along their whole length: the lightning
// bolt, the thunder sword with its after-images, the glow of a boss's bits
// and the laser that fans out behind a moving boss. The bolt and the laser
// are drawn as 2D strips; their harm comes from a row of invisible
// collision boxes placed along the shape, which end with them.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"
#include "engine/base/VectorMath.h"

class TPolyLine2D;
class TCollisionSpr;

// A bolt growing from (X, Y) toward a target, 8 segments a step.
class TLightning : public TOBJ {
 public:
  static constexpr int32_t PointCount = 64;
  TLightning(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX, int32_t TargetY);
  void Move() override;
  void Kill() override;
  void Hit(TOBJ* Other) override;

  std::array<TVector2, PointCount> Points{};
  TObjectRef<TPolyLine2D> Ribbon;
  std::array<TObjectRef<TCollisionSpr>, PointCount> Boxes{};
  int32_t TargetX = 0, TargetY = 0;
  int32_t Grown = -1;

 private:
  void LayOutPath();
};

// The thunder sword: its contact bonus is paid at most once per 40 steps.
class TThunderSword : public TOBJ {
 public:
  TThunderSword(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
  void Hit(TOBJ* Other) override;

  bool Grazed = false;
  int32_t GrazeAge = 0;
};

// An after-image of the thunder sword (8 steps).
class TThunderSwordPart : public TOBJ {
 public:
  TThunderSwordPart(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

// The glow of a boss bit; its creator removes it.
class TBitLight : public TOBJ {
 public:
  TBitLight(TOBJList* Owner, TOBJ* Bit);
  void Move() override;
  void StartGlow();

  TObjectRef<> Bit;
  bool Shown = false;
};

// A laser fanning out to the left of a boss point: fades in (harmless until
// opaque), holds until Duration, fades out.
class TSpreadLaser : public TOBJ {
 public:
  static constexpr int32_t PointCount = 64;
  TSpreadLaser(TOBJList* Owner, TOBJ* Boss, int32_t OffsetX, int32_t OffsetY, int32_t Spread, int32_t Duration);
  void Move() override;
  void Kill() override;
  void Hit(TOBJ* Other) override;

  TObjectRef<TPolyLine2D> Ribbon;
  std::array<TObjectRef<TCollisionSpr>, PointCount> Boxes{};
  int32_t Spread = 0;
  TObjectRef<> Boss;
  int32_t Alpha = 0;
  int32_t Duration = 0;

 private:
  void Shape();
};
