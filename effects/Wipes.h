// Large effects with a timeline of their own: the wind wipe of the
// episode-1 intro and its variant for the last boss's destruction, the
// full-screen cut-in of a dying boss, a boss's shadow on the water and the
// 2D warp through which bosses arrive and leave.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

// The wind wipe: a swelling central band, then fast and slow strips sweep
// the screen.
class TDemoEraser : public TOBJ {
 public:
  explicit TDemoEraser(TOBJList* Owner);
  void Move() override;
  // Visibility of the 16 strips.
  void ShowStrips(bool Visible);

 protected:
  // One step of the strips: the fast ones 64 px left, the slow ones 16.
  void ScrollStrips();
};

// The wipe of the last boss's destruction.
class TBossExpWind : public TDemoEraser {
 public:
  explicit TBossExpWind(TOBJList* Owner);
  void Move() override;
};

// A full-screen picture over everything for Duration steps.
class TBossDyingCutin : public TOBJ {
 public:
  TBossDyingCutin(TOBJList* Owner, int32_t Duration);
  void Move() override;

  int32_t Duration = 0;
};

// A boss's shadow on the water: follows the part horizontally and darkens
// as the part comes down from Near to Far. Its boss kills it.
class TBossShadow : public TOBJ {
 public:
  TBossShadow(TOBJList* Owner, TOBJ* Target, int32_t PartIndex, int32_t X, int32_t Y, int32_t Near, int32_t Far);
  void Move() override;

  TObjectRef<> Target;
  int32_t TargetPart = 0;
  int32_t OffsetX = 0;
  int32_t Near = 0, Far = 0;
};

// The warp disc (Mode 0 in, 1 out).
class TWarp2D : public TOBJ {
 public:
  TWarp2D(TOBJList* Owner, int32_t X, int32_t Y, int32_t Mode);
  void Move() override;
  // One green spark converging on the centre from radius 240 - T.
  void SpawnSpark();

  int32_t Mode = 0;
  int32_t Phase = 0;
  int32_t T = 0;
  float G = 1.0f;

 private:
  void Turn(int First);
  void AddAlpha(int First, int32_t Delta);
  void Burst();
};

// A streak of the warp.
class TWarp2DPart : public TOBJ {
 public:
  TWarp2DPart(TOBJList* Owner, int32_t X, int32_t Y, float Length, int16_t Angle);
  void Move() override;
};

// The ring of the warp's burst.
class TWarp2DCircle : public TOBJ {
 public:
  TWarp2DCircle(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};
