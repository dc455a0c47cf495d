// Beams and lasers of the battles in the 3D background, all pure scenery
// drawn as camera-facing ribbons and glows: the battleship's strands of
// beam (types 512 to 515), straight beams that grow over a stretch of the
// stage (524, 525) and the control that fires eight of them in turn (542,
// 543), and the generator of homing-laser pairs (544) with its lasers and
// their explosions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "effects/SetPiece.h"
#include "engine/base/VectorMath.h"

class TPolyLine;
class TBXTexture;

// Several strands bending out from the root, their textures running along
// them, each with a flickering flare at its foot.
class TBattleShipBeam : public TSetPiece {
  std::unique_ptr<TFrameManager> FRoot;  // declared before the lines: freed after them

 public:
  // UScroll and Spacing are the entry's p1 and p4; Variant 0..3.
  TBattleShipBeam(TOBJList* Owner, TBXTexture* Texture, float UScroll, float Spacing, int32_t Variant);
  ~TBattleShipBeam() override;

  void Move() override;
  int Draw() override;
  // (UPhase, UScroll, Curve, Amplitude, Spacing): a new phase moves the
  // textures by the difference.
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return FRoot.get(); }

  float UScroll = 0;
  float UPhase = 0;
  float Spacing = 0;
  int32_t Variant = 0;
  std::vector<std::unique_ptr<TPolyLine>> Lines;
  TBXTexture* Texture = nullptr;
  std::vector<float> Flicker;

 private:
  void Layout(float Curve, float Amplitude);
  bool Resting() const;
};

// A beam growing from its root along x while the distance runs through
// Start .. Start + Duration, hidden otherwise.
class TStraightBeam : public TSetPiece {
 public:
  // UVVariant 0 or 1 picks the band of the texture.
  TStraightBeam(TOBJList* Owner, TBXTexture* Texture, int32_t UVVariant, int32_t Start, float Speed,
                int32_t Duration);
  ~TStraightBeam() override;

  void Move() override;
  int Draw() override;
  // (Start, Speed, Duration).
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return FRoot.get(); }
  void Arm(int32_t Start_, float Speed_, int32_t Duration_);

  float Speed = 1;
  int32_t Duration = 0;
  int32_t Start = 0;
  std::unique_ptr<TFrameManager> FRoot;
  std::unique_ptr<TPolyLine> Ribbon;  // its frame may hang under a control's root
};

// Fires its eight straight beams in turn, one every Interval (plus up to
// 30 % more) of distance from Start to End, each from a jittered point
// round the control's root.
class TStraightBeamControl : public TSetPiece {
 public:
  TStraightBeamControl(TOBJList* Owner, TBXTexture* Texture, int32_t UVVariant);
  ~TStraightBeamControl() override;

  void Move() override;
  // (Start, End, Speed, Duration, JitterX, JitterY, Interval).
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return FRoot.get(); }
  // Kills the beams and takes their ribbons back from the root.
  void Teardown() override;

  float Speed = 1.0f;
  int32_t Duration = 30;
  int32_t Start = 100000;
  int32_t NextShot = 100000;
  int32_t End = 110000;
  int32_t Interval = 500;
  float JitterX = 30, JitterY = 30;
  std::array<TObjectRef<TStraightBeam>, 8> Beams;
  int32_t NextBeam = 0;

 private:
  std::unique_ptr<TFrameManager> FRoot;
};

class TButtleShipHomingLaser;

// Launches nine pairs of homing lasers, ten steps apart, once the distance
// reaches Start; re-armed when the distance goes back below it. It owns the
// eighteen ribbons and lends one to each laser.
class THomingLaserGen : public TSetPiece {
 public:
  static constexpr int32_t kRibbons = 18;
  static constexpr int32_t kSegments = 48;

  THomingLaserGen(TOBJList* Owner, TBXTexture* Texture, float P0, float P1, float P2, float P3, float P4, float P5,
                  float P6, float P7);
  ~THomingLaserGen() override;

  void Move() override;
  // (Start, Homing, TargetX, TargetY, TargetZ, LaunchSpeed, SideOffset, RowStep).
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return FRoot.get(); }

  // Ribbon I, or null for an index outside 0..17.
  TPolyLine* Ribbon(int32_t I) const;
  // The laser that holds ribbon I (null when none is alive).
  TButtleShipHomingLaser* Holder(int32_t I) const;

  float Homing = 0;
  int32_t Start = 0;
  TVector3 Target;
  float LaunchSpeed = 0;
  TBXTexture* Texture = nullptr;
  float SideOffset = 0;
  float RowStep = 0;
  int32_t Pairs = 0;
  int32_t Ticks = 0;

 private:
  void LaunchPair(int32_t K);
  std::unique_ptr<TFrameManager> FRoot;
  std::array<std::unique_ptr<TPolyLine>, kRibbons> FRibbons;
  std::array<TObjectRef<TButtleShipHomingLaser>, kRibbons> FHolders;
};

// One homing laser: its ribbon trails the head through a ring of the last
// positions (one per ribbon point), fades in, flies for 300 steps, then
// fades out; an explosion blooms at the aim point at age 240.
class TButtleShipHomingLaser : public TOBJ {
 public:
  TButtleShipHomingLaser(TOBJList* Owner, THomingLaserGen* Generator, int32_t RibbonIndex,
                         TFrameManager* GeneratorRoot, TBXTexture* Texture, const TVector3& LaunchPoint,
                         const TVector3& Target, float Homing, float LaunchSpeed, float Angle);
  void Move() override;
  int Draw() override;
  void StartFading() { Fading = true; }
  // The borrowed ribbon, while its generator exists.
  TPolyLine* Ribbon() const;

  TObjectRef<THomingLaserGen> Generator;
  int32_t RibbonIndex = 0;
  std::vector<TVector3> Points;  // the ring
  int32_t Head = 0;
  TVector3 HeadPoint;
  bool Fading = false;
  int32_t Alpha = 0;
  TVector3 LaunchPoint, Target;
  TBXTexture* Texture = nullptr;
  TVector3 Velocity, Position;
  float Homing = 0;
};

// A glow fading out at a laser's aim point (2 alpha a step).
class TBattleShipExplosion : public TOBJ {
 public:
  TBattleShipExplosion(TOBJList* Owner, TBXTexture* Texture, const TVector3& Position, float Size);
  void Move() override;
  int Draw() override;

  TBXTexture* Texture = nullptr;
  float Size = 0;
  TVector3 Position;
  int32_t Alpha = 255;
};
