// The boost of both player ships: the boost button of the input step, the
// per-step machine (wind-up, dash, cruise, wind-down) with its speeds,
// flames, lights, sparks and vapour trails, and the poses the cut scenes set.
//
// BoostState is one global that the world reads every playing step to speed
// the background up (states 2 and 3) or slow it down (1 and 4).
#include <cmath>

#include "actors/PlayerShip.h"
#include "actors/PlayerShot.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "effects/Vapor.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

void TPlayerShip::SetBoostActive(bool Start) {
  // Restarts the step count that UpdateBoost's timings (t) are measured from.
  BoostState = Start ? BoostStart : BoostEnd;
  BoostStartAge = Age;
}

void TPlayerShip::SetBoostPose(bool Boosting) {
  // Sets the state and pose directly; BoostStartAge is not reset.
  if (Boosting) {
    BoostState = BoostActive;
    PoseSnap(DirectionPose(0));
  } else {
    BoostState = BoostNormal;
    PoseSnap(kNeutralPose);
  }
}

void TPlayerShip::BoostButton(int32_t Kind, bool Pressed, int32_t Horizontal, int32_t Vertical) {
  TOBJList& w = *Owner;
  // The dash goes along the held direction, or to the right without one.
  auto chooseDash = [&] {
    // If no direction row matches the held input, BoostDir stays 0.
    BoostDir = 0;
    for (const TDirectionRow& row : kShipDirections)
      if (row.Horizontal == Horizontal && row.Vertical == Vertical) {
        BoostDir = row.Angle;
        break;
      }
  };
  const bool playing = w.Phase == PhasePlaying;
  if (Kind == 0) {
    // Toggle mode. ButtonsLatched[2] makes a held press act once. The latch is set even outside
    // play, so that press is spent.
    if (!ButtonsLatched[2] && Pressed) {
      if (playing) {
        if (BoostState == BoostNormal || BoostState == BoostEnd) {
          BoostState = BoostStart;
          chooseDash();
        } else {
          BoostState = BoostEnd;
        }
        BoostStartAge = Age;
      }
      ButtonsLatched[2] = 1;
    }
  } else if (Kind == 1) {
    // Hold mode: a press that BoostHeldOver marks as carried over is ignored until the button is
    // released.
    if (Pressed && !w.BoostHeldOver) {
      if (playing && (BoostState == BoostNormal || BoostState == BoostEnd)) {
        BoostState = BoostStart;
        chooseDash();
        BoostStartAge = Age;
      }
    } else {
      // Releasing, or still holding a carried-over press, ends a running boost. Only a release
      // clears BoostHeldOver.
      if (playing && (BoostState == BoostStart || BoostState == BoostActive)) {
        BoostState = BoostEnd;
        BoostStartAge = Age;
      }
      if (!Pressed) w.BoostHeldOver = false;
    }
  }
}

void TPlayerShip::ThrusterEase(int32_t Angle, float Size) {
  for (int p : {11, 12, 14, 15}) TurnPart(p, PoseTurn(Angle, PartAngle(p), 4));
  if (!HasPart(14)) return;
  float g = Parts[14]->Sprite->ScaleX;
  // The booster size eases by 0.1 x Scale per step toward Size x Scale. At Scale 1, going from 1.0
  // to 0.3 takes 7 steps.
  const float target = Size * Scale;
  if (target < g) g = float(double(g) - 0.1 * double(Scale));
  if (target > g) g = float(double(g) + 0.1 * double(Scale));
  for (int p : {14, 15})
    if (HasPart(p)) Parts[size_t(p)]->Sprite->SetScale(g, g);
}

void TPlayerShip::AddVaporPoint(int32_t Trail, int32_t Part, int32_t OffX, int32_t OffY) {
  // No vapour on stage 3, without the part, or when the vapour control is gone.
  if (!Owner || Owner->Stage == 3 || !HasPart(Part)) return;
  float x, y;
  PartPoint(Part, float(OffX), float(OffY), x, y, true);
  if (TVaporControl* v = VaporControl.Get()) v->AddPoint(Trunc(x), Trunc(y), Trail);
}

void TPlayerShip::AddLight(float LX, float LY, int Priority) {
  SpawnObject(*Owner, "TBLight", {double(LX), double(LY), double(Scale), double(Priority)});
}

void TPlayerShip::AddFlame(float FX, float FY, int32_t Angle) {
  // Mode is the current BoostState, so each flame's shape follows the boost phase; passing this
  // makes the flame ride with the ship.
  auto* f = new TBFire(Owner, Trunc(FX), Trunc(FY), Angle, BoostState, Scale, this);
  Owner->Add(f);
}

void TPlayerShip::NozzlePoint(float& OutX, float& OutY) const {
  OutX = OutY = 0;
  if (!HasPart(1)) return;
  const TSpriteEX* s = Parts[1]->Sprite.get();
  // A point 23 by 16 px (times Scale) behind part 1's sprite, rotated with part 1's angle around
  // the ship's X, Y. It is (0, 0) without part 1.
  float x = s->X - 23.0f * Scale, y = s->Y - 16.0f * Scale;
  RotateAround(x, y, Parts[1]->Angle, float(X), float(Y));
  OutX = x;
  OutY = y;
}

void TPlayerShip::NozzleFlames() {
  const int32_t a = PartAngle(14);
  float x, y;
  PartPoint(14, -9, -8, x, y);
  // Three flames fan out from part 14, turned 412, 200 and 0 units off its angle.
  AddFlame(x, y, Mod(a + 412, 4096));
  PartPoint(14, -7, -4, x, y);
  AddFlame(x, y, Mod(a + 200, 4096));
  PartPoint(14, -5, 2, x, y);
  AddFlame(x, y, Mod(a, 4096));
}

void TPlayerShip::VaporPoints() {
  AddVaporPoint(0, 1, 0, 0);
  AddVaporPoint(1, 11, -15, -16);
  AddVaporPoint(2, 12, -15, -12);
  AddVaporPoint(3, 7, -37, 35);
  AddVaporPoint(4, 10, -37, 40);
}

void TPlayerShip::UpdateBoost() {
  TOBJList& w = *Owner;
  // Steps since the last state change; WrapSub keeps this valid when Age wraps.
  const int32_t t = WrapSub(Age, BoostStartAge);
  const int32_t body = PartAngle(1);
  // Flames spawn only on every fourth Age.
  const bool flameStep = Mod(Age, 4) == 0;
  switch (BoostState) {
    case BoostNormal:
      ThrusterEase(body + 3200, 0.3f);
      Speed = 5;
      break;
    case BoostStart: {
      Speed = 10;
      ThrusterEase(body, 1.0f);
      // t == 5 runs once per start: quake, spawned controls, sound, and the vapour trails cleared.
      if (t == 5) {
        Quake(&w, 4, 30);
        SpawnObject(w, "TBoxContrl", {4});
        float nx, ny;
        NozzlePoint(nx, ny);
        SpawnObject(w, "TSRControl", {double(Trunc(nx) + 32), double(Trunc(ny) - 32), double(BoostDir)});
        PlaySound(14, 1);
        if (TVaporControl* v = VaporControl.Get()) v->ClearTrails();
      }
      if (t > 5) {
        float px, py;
        PartPoint(14, -9, 6, px, py);
        // Lights are offset by this step's MoveDX and MoveDY.
        const int32_t lx = WrapAdd(Trunc(px), MoveDX), ly = WrapAdd(Trunc(py), MoveDY);
        AddLight(float(lx), float(ly), 9500);
        if (t <= 21) {
          const size_t d = size_t(Angle12(BoostDir));
          // The push shrinks by one each step: 15 px at t 6, down to 0 at t 21, or 120 px in all
          // along BoostDir.
          MoveBy(float(double(21 - t) * double(CosTable[d])), float(double(21 - t) * double(SinTable[d])));
          // Visual sparks: the library generator, never GameRandom.
          for (int i = 0; i < 2; ++i)
            SpawnObject(w, "TParticle2", {double(lx), double(ly - 32), 0, double(1748 + Random(600)),
                                          double(5 + Random(10)), double(5 + Random(10))});
        }
        if (flameStep) NozzleFlames();
      }
      // The state changes at t 22; Active has no time limit and lasts until a button or cut scene
      // ends it.
      if (t > 21) BoostState = BoostActive;
      break;
    }
    case BoostActive: {
      Speed = 8;
      ThrusterEase(body, 1.0f);
      VaporPoints();
      float px, py;
      PartPoint(14, -9, -4, px, py);
      AddLight(float(WrapAdd(Trunc(px), MoveDX)), float(WrapAdd(Trunc(py), MoveDY)), 9500);
      if (flameStep) NozzleFlames();
      break;
    }
    case BoostEnd: {
      Speed = 5;
      ThrusterEase(body + 3200, 0.3f);
      if (t < 21) VaporPoints();
      // Side flames and lights at parts 7 and 10 from t 11 to t 30; Normal follows at t 31.
      if (t > 10) {
        float px, py;
        PartPoint(7, -27, 25, px, py, true);
        AddFlame(px, py, PartAngle(7) - 400);
        AddLight(px, py, 9000);
        PartPoint(10, -27, 25, px, py, true);
        AddFlame(px, py, PartAngle(10) - 400);
        AddLight(px, py, 9500);
      }
      if (t > 30) BoostState = BoostNormal;
      break;
    }
    default:
      break;
  }
  // Every state: the glow and the flame at the main nozzle.
  float nx, ny;
  NozzlePoint(nx, ny);
  AddLight(nx + float(MoveDX), ny + float(MoveDY), 9500);
  if (flameStep) AddFlame(nx, ny, PartAngle(1) - 384);
}
