// Effects that change the look of the whole picture: heat haze over
// explosions, a one-frame distortion ball, the bloom layer, water drops on
// the lens, rain streaks, the night-vision overlay and the speed-blur strips.
// The screen-space work is the sprite manager's; these objects set the blend
// modes, effect modes and priorities that ask for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/GameObject.h"
#include "core/ScriptCommands.h"

class TJoint;

// Spawns heat hazes around an explosion for a few steps (Kind 0..3).
class TKageExp : public TOBJ {
 public:
  TKageExp(TOBJList* Owner, int32_t X, int32_t Y, int32_t Kind);
  void Move() override;

  int32_t Life = 0;
  int16_t Kind = 0;
};

// One heat-haze sprite: fades in, drifts up, fades out. Counted in HazeCount.
class TKagerouBasic2 : public TOBJ {
 public:
  TKagerouBasic2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Radius, int32_t Strength,
                 double Scale);
  void Move() override;
  void Kill() override;

  int32_t Angle = 0;
  int32_t Radius = 0;
  bool FadingOut = false;
};

// A distortion ball drawn for one step.
class TBallKage : public TOBJ {
 public:
  TBallKage(TOBJList* Owner, int32_t X, int32_t Y, int32_t Unused1, int32_t Unused2, int32_t Strength,
            int32_t KeepAlive, double Scale);
  void Move() override;

  int16_t KeepAlive = 0;
};

// The bloom layer and the bloom threshold colour: five values (level,
// alpha, red, green, blue) glide to their targets.
class TBloomingBasic : public TOBJ, public TBloomLink {
 public:
  TBloomingBasic(TOBJList* Owner, int32_t X, int32_t Y, int32_t Width, int32_t Height, int32_t Priority);
  void Move() override;
  void DeviceRestored() override;
  void SetTarget(int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B) override;
  void SetTargetNow(int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B) override;

  std::array<float, 5> Current{}, Target{}, Step{};
  int32_t Height = 0, Width = 0, Priority = 0;

 private:
  void BuildPart();
};

// Sprinkles lens drops for a few steps.
class TWaterControl : public TOBJ {
 public:
  TWaterControl(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;

  int32_t Life = 0;
};

// One drop on the lens, drawn onto the scene texture in the 3D pass.
class TWaterDrop : public TOBJ {
 public:
  TWaterDrop(TOBJList* Owner, int32_t X, int32_t Y, int32_t Size);
  void Move() override;
  int Draw3D() override;

  int32_t Life = 0;
  int32_t Size = 0;
  float DrawX = 0, DrawY = 0;
};

// A rain streak falling along its own long axis.
class TRain : public TOBJ {
 public:
  TRain(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

// The night-vision overlay of episode 2: scan strips, a crawling noise grid,
// a black fade layer and a white flash layer (a joint of its own beside the
// 49 parts). Its timeline beyond the fade-in is its script's.
class TNightVision : public TOBJ, public TNightVisionLink {
 public:
  explicit TNightVision(TOBJList* Owner);
  ~TNightVision() override;
  void Move() override;
  int Draw() override;
  void Fade(bool On) override;
  void WhiteFlash() override;

  static constexpr int32_t StripParts = 6;
  static constexpr int32_t GridFirst = 6;
  static constexpr int32_t GridParts = 42;
  int32_t NoisePhase = 0;
  int32_t FadeLayer = 48;
  std::unique_ptr<TJoint> WhiteLayer;
  bool WhiteOn = false;
};

// The speed-blur strips of the episode-2 opening.
class TStage2ScrollBlur : public TOBJ {
 public:
  explicit TStage2ScrollBlur(TOBJList* Owner);
  void Move() override;
  void SetActive(bool On) { Active = On; }

  bool Active = true;
};
