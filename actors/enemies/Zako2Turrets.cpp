/*
 * Builds and runs two gun enemies. TZako2_02 is a spinning three-bladed hub: KeepPace drifts it
 * right while the scroll is fast, and Behave runs a fly-in, spray, pause and leave sequence on
 * State[0]/Timer[0], each shot carrying the drift. TZako2_04 is a turret posed every step from a
 * shared motion table by its angle and the aim at the ship. EaseMove glides it to targets that
 * Dodge and StartEntry post in State[1], and ChargeBeam runs a charge in State[3] that ends in
 * FireBeam. Each Move steps these in a fixed order, then runs the escape, defeat, gauge and flash
 * checks.
 */
#include "actors/enemies/Zako2Turrets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "actors/EnemyShots.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ---------------------------------------------------------------------------
// TZako2_02

TZako2_02::TZako2_02(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX_, int32_t TargetY_, int32_t Heading_,
                     int32_t Speed_, int32_t PathType_, bool Commander)
    : TEnemy(Owner, "TZako2_02", X, Y, 200, 500, 10000, 0, Commander, TEnemyFeedback::Flash),
      Heading(Heading_),
      Speed(Speed_),
      PathType(PathType_),
      TargetX(TargetX_),
      TargetY(TargetY_) {
  FlashAllParts = true;
  TBrennox* device = Owner ? Owner->Device : nullptr;
  // The core is the root, Parts[0]; the shell becomes Parts[1] and the blades Parts[2..4], the
  // indices Behave spins them by.
  TJoint* core = AddPart(device, TexStageEnemy, 0, 129, 1, 31, 31, 150, 1, 1, 31, 31, 15, 15, false);
  core->Sprite->Filter = 0;
  core->MoveTo(float(X), float(Y));
  TJoint* shell = AddPart(device, TexStageEnemy, 1, 129, 33, 31, 31, 151, 1, 1, 31, 31, 16, 16, false);
  shell->MoveTo(float(X), float(Y));
  core->Add(shell);
  // Three blades a third of a turn apart, pivoting outside their picture.
  static constexpr int32_t kBladeTurn[3] = {0, 1365, -1365};
  for (int i = 0; i < 3; ++i) {
    TJoint* blade = AddPart(device, TexStageEnemy, 2 + i, 160, 1, 15, 47, 152 + i, 1, 1, 15, 47, 33, 9, false);
    blade->MoveTo(float(X), float(Y));
    if (kBladeTurn[i] != 0) blade->SetAngle(kBladeTurn[i]);
    core->Add(blade);
  }
  MakeGauge(-96, 32);
}

void TZako2_02::Move() {
  // 1.
  TOBJ::Move();
  ReadPosition(true);
  // 2./3.
  KeepPace();
  Behave();
  // 4. (the right and top edges are open)
  EscapeTest();
  // 5./6./7./8.
  FlashRestoreTest();
  ReleaseGrazeLatch();
  if (HP < 1) Defeated();
  GaugeHideTest();
}

void TZako2_02::KeepPace() {
  // Drift builds by 0.4 a step while ScrollSpeed is 10 or more and decays by 0.4 otherwise, held
  // in 0..6; from rest it reaches the 6 px cap in 15 steps.
  if (Owner->ScrollSpeed >= 10) Drift += 0.4f;
  else if (Drift > 0) Drift -= 0.4f;
  Drift = std::clamp(Drift, 0.0f, 6.0f);
  Parts[0]->MoveBy(Drift, 0);
}

void TZako2_02::Behave() {
  TJoint* core = Parts[0];
  // Every step the core turns +96, the shell -172 and each blade +60, whatever the path.
  core->Rotate(96);
  Parts[1]->Rotate(-172);
  for (int i = 2; i <= 4; ++i) Parts[size_t(i)]->Rotate(60);
  int32_t& s = State[0];
  int32_t& c = Timer[0];
  // Only PathType 0 has a sequence. It approaches the target for 60 steps and fires every third
  // step for 300 steps, which gives 100 shots since c is 1 on the phase's first step. It then
  // waits 60 steps and slides left ever faster at c/4 px a step, e.g. 10 px at c = 40.
  if (PathType == 0) {
    switch (s) {
      case 0:
        core->SetTarget(TargetX, TargetY, 16);
        s = 1;
        c = 0;
        break;
      case 1:
        core->Approach();
        if (c == 60) {
          s = 2;
          c = 0;
        }
        break;
      case 2:
        if (c % 3 == 0) Fire();
        if (c == 300) {
          s = 3;
          c = 0;
        }
        break;
      case 3:
        if (c == 60) {
          s = 4;
          c = 0;
        }
        break;
      case 4: core->MoveBy(-float(c) / 4.0f, 0); break;
      default: break;
    }
  }
  c = WrapAdd(c, 1);
}

void TZako2_02::Fire() {
  // The angle is drawn before the speed; 4096 (a full turn) stays as drawn.
  const int32_t angle = 32 * GameRandom(Owner, 128);
  const int32_t speed = 2 + GameRandom(Owner, 3);
  // The shot gets Drift in the slot where TZako2_01 passes 0.
  Owner->Add(new TZ01Shot2(Owner, X, Y, angle, speed, Drift));
  EnemySound(Owner, 24, 9);
}

void TZako2_02::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExpmiddle", {X, Y, Heading, Speed, 0});
}

// ---------------------------------------------------------------------------
// TZako2_04

int32_t TurretMotion(int32_t RootAngle) {
  // The root angle picks one of four motions by quarter turn: up to 512 or above 3500 gives 25, up
  // to 1500 gives 24, up to 2500 gives 26, up to 3500 gives 23. For example, 1024 gives 24 and
  // 3000 gives 23.
  const int32_t a = Angle12(RootAngle);
  if (a <= 512) return 25;
  if (a <= 1500) return 24;
  if (a <= 2500) return 26;
  if (a <= 3500) return 23;
  return 25;
}

TZako2_04::TZako2_04(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern_, bool Commander)
    : TEnemy(Owner, "TZako2_04", X, Y, 40, 0, 5000, 0, Commander, TEnemyFeedback::Flash), Pattern(Pattern_) {
  FlashAllParts = true;
  if (!AddSpriteParts(4, TexStageEnemy, 15000, ExEffects != 0)) {
    // Without its definition the turret is a bare hub (the world has logged
    // the missing definition), so that it still moves and can be shot.
    TJoint* hub = AddBlankPart(0, X, Y, 64, 64, 15000, 1);
    hub->Sprite->AddPattern(TexStageEnemy, 289, 97, 368, 176);
    hub->Sprite->AddHitArea({0, 0}, {0, 64}, {64, 64}, {64, 0}, 1);
    hub->Sprite->Collidable = 1;
    hub->Sprite->MoveTo(0, 0);
    hub->Sprite->X += 32;
    hub->Sprite->Y += 32;
    hub->MoveTo(float(X), float(Y));
  }
  TJoint* root = Parts[0];
  // Each overlay is a blank part hung on the root at (X - 3, Y + 8) that follows the root's angle;
  // if AddBlankPart fails, the overlay is left out.
  auto overlay = [&](int W, int H, int TexX, int TexY, int TexX2, int TexY2, int PivotX, int PivotY) {
    TJoint* j = AddBlankPart(PartCount, 0, 0, W, H, 14500, 3);
    if (!j) return;
    TSpriteEX& s = *j->Sprite;
    s.AddPattern(TexStageEnemy, uint16_t(TexX), uint16_t(TexY), uint16_t(TexX2), uint16_t(TexY2));
    s.X += float(PivotX);
    s.Y += float(PivotY);
    j->MoveTo(float(X - 3), float(Y + 8));
    j->FollowParentAngle = 1;
    root->Add(j);
  };
  overlay(80, 80, 289, 97, 368, 176, 40, 40);
  // The large overlay fades out over the first steps (pattern 0).
  if (Pattern == 0) overlay(160, 176, 338, 178, 511, 353, 88, 80);
  MakeGauge(-128, 32);
}

void TZako2_04::Pose() {
  Motion = TurretMotion(Parts[0]->Angle);
  // A motion number out of range, or no Owner, leaves the pose as it was.
  if (!Owner || Motion < 0 || size_t(Motion) >= Owner->MotionDefs.size()) return;
  // The shared rows are raised for this one play and put back after it.
  auto& rows = Owner->MotionDefs[size_t(Motion)].Rows;
  // A wrapping add followed by the matching wrapping subtract restores each row's Angle exactly,
  // even across overflow.
  for (auto& r : rows) r.Angle = WrapAdd(r.Angle, AimAngle);
  PlayMotion(Motion);
  for (auto& r : rows) r.Angle = WrapSub(r.Angle, AimAngle);
}

void TZako2_04::Move() {
  // 1.
  TOBJ::Move();
  ReadPosition(false);
  // 2. The ship as it is, or as it was last seen once it is gone.
  const TPlayerState p = Owner->PlayerState();
  // AimAngle is the aim at the ship less a quarter turn; ChargeBeam and FireBeam add 1024 back
  // onto the root angle.
  AimAngle = EnemyAimAngle(X, Y, p.X, p.Y) - 1024;
  // 3.
  Pose();
  // 4.
  EaseMove();
  // EaseMove runs before Behave and StartEntry, so a move they post in State[1] starts on the next
  // step.
  Behave();
  StartEntry();
  // 5./6./7./8. The graze latch is never released.
  EscapeTest();
  if (HP < 1) Defeated();
  GaugeHideTest();
  FlashRestoreTest();
}

void TZako2_04::Behave() {
  // The charge runs while State[3] is set and the turret is alive, whatever the pattern.
  if (HP > 0 && State[3] > 0) ChargeBeam();
  switch (Pattern) {
    case 0:
      KeepPace();
      Dodge();
      // Pattern 0 fades its last part, which is the large overlay when it was made, by 16 of
      // colour component 0 every step.
      if (TJoint* last = PartCount > 0 ? Parts[size_t(std::min(PartCount, MaxObjectParts) - 1)] : nullptr)
        last->Sprite->AddColorComponent(-16, 0);
      // Pattern 0 starts a charge every 120 steps of Age once past 180; pattern 1 does so every
      // 120 steps.
      if (Age > 180 && Age % 120 == 0) State[3] = 1;
      break;
    case 1:
      KeepPace();
      // Pattern 1 posts its entry at Age 1, and StartEntry turns it into a 200 px move left in the
      // same step; dodging waits until after Age 1.
      if (Age == 1) State[2] = 1;
      if (Age % 120 == 0) State[3] = 1;
      if (Age > 1 && State[2] == 0) Dodge();
      break;
    default: break;
  }
}

void TZako2_04::KeepPace() {
  // Drift falls 0.4 a step below ScrollSpeed 8 and rises 0.4 otherwise, held in -1..3.
  if (Owner->ScrollSpeed < 8) Drift -= 0.4f;
  else Drift += 0.4f;
  Drift = std::clamp(Drift, -1.0f, 3.0f);
  Parts[0]->MoveBy(Drift, 0);
}

void TZako2_04::Dodge() {
  // It dodges only when idle and only when the ship is within 80 px of its row.
  if (State[1] != 0) return;
  const TPlayerState p = Owner->PlayerState();
  if (std::abs(p.Y - Y) >= 80) return;
  // A lane at 50, 150, 250 or 350 at least 80 px away.
  const int32_t y = Y;
  const int32_t lane =
      GameRandomUntil(Owner, 3, [y](int32_t v) { return std::abs(100 * v + 50 - y) >= 80; });
  MoveTargetY = 100 * lane + 50;
  MoveTargetX = X;
  State[1] = 1;
  Timer[1] = 0;
}

void TZako2_04::StartEntry() {
  if (State[2] != 1) return;
  MoveTargetX = X - 200;
  MoveTargetY = Y;
  State[1] = 1;
  Timer[1] = 0;
  State[2] = 0;
}

void TZako2_04::EaseMove() {
  const int32_t t = Timer[1];
  if (State[1] == 1) {
    // Phase 1 measures the move once: the distance rounded to whole pixels and the heading masked
    // to 0..4095, both fixed for the whole glide.
    const double dx = double(MoveTargetX) - double(X), dy = double(MoveTargetY) - double(Y);
    MoveDistance = float(RoundToInt(std::sqrt(dx * dx + dy * dy)));
    MoveHeading = RoundToInt(double(fx::ArcAngle(dy, dx))) & 4095;
    State[1] = 2;
  }
  if (State[1] == 2) {
    // The speed of this step; read only while moving, so the clock that
    // runs on while idle never reaches past the table.
    int32_t v = 0;
    // The step speed is the change of -cos over the last 16 units times D/2. Over t = 0..2048
    // (half a turn, 129 steps) the steps add up to about D along a cosine ease, and D = 200 peaks
    // near 2 px a step around t = 1024. Steps at t ≤ 16 do not move.
    if (t > 16) v = -RoundToInt((double(fx::Cos(t)) - double(fx::Cos(t - 16))) * double(MoveDistance) / 2.0);
    Parts[0]->MoveBy(float(v) * fx::Cos(MoveHeading), float(v) * fx::Sin(MoveHeading));
    if (t >= 2048) {
      State[1] = 0;
      Timer[1] = 0;
    }
  }
  Timer[1] = WrapAdd(Timer[1], 16);
}

void TZako2_04::ChargeBeam() {
  TOBJList& w = *Owner;
  int32_t& c = Timer[3];
  // State[3] 1 plays the charge sound, 2 charges for 61 steps (c = 0..60) with lights and sparks,
  // and 3 fires and clears the phase.
  switch (State[3]) {
    case 1:
      EnemySound(Owner, 16, 8);
      State[3] = 2;
      c = -1;
      break;
    case 2: {
      // r comes from Random, not GameRandom, and is drawn on every charge step, odd ones too, so
      // each step makes the same number of draws.
      const int32_t r = Random(4095);
      if (c % 2 == 0) {
        // The light's size grows with c, alternating between 0.1 c on even steps and 0.09 c on odd
        // ones.
        SpawnObject(w, "TBLight", {X, Y, 0.1 * c, 12000});
        SpawnObject(w, "TParticle2", {X + RoundToInt(60.0 * double(fx::Cos(r))),
                                      Y + RoundToInt(60.0 * double(fx::Sin(r))), 1, r, -1, 30});
      } else {
        SpawnObject(w, "TBLight", {X, Y, 0.09 * c, 12000});
      }
      // The beam site points a quarter turn past the root angle, the same direction FireBeam uses,
      // and its last value grows as 2 c.
      SpawnObject(w, "TBeamSite", {X, Y, Parts[0]->Angle + 1024, 2 * c});
      if (c == 60) {
        State[3] = 3;
        c = 0;
      }
      break;
    }
    case 3:
      FireBeam();
      State[3] = 0;
      c = -1;
      break;
    default: break;
  }
  c = WrapAdd(c, 1);
}

void TZako2_04::FireBeam() {
  TOBJList& w = *Owner;
  const TSpriteEX& s = *Parts[0]->Sprite;
  // The beam leaves from the root sprite's position, rounded, not from X and Y.
  const int32_t px = RoundToInt(double(s.X)), py = RoundToInt(double(s.Y));
  const int32_t a = Parts[0]->Angle + 1024;
  // Sparks appear only with EffectLevel above 0: 21 of them, within 768 units either side of the
  // beam.
  if (EffectLevel > 0) {
    for (int i = 0; i < 21; ++i) {
      // The three draws in this order for each spark.
      const int32_t dir = a - 768 + Random(1536);
      const int32_t speed = 5 + Random(15);
      const int32_t life = 1 + Random(5);
      SpawnObject(w, "TParticle2", {px, py, 1, dir, speed, life});
    }
  }
  SpawnObject(w, "TFunBeamCore", {px, py, a, 2});
  SpawnObject(w, "TMissileFlash", {px, py});
  EnemySound(Owner, 17, 9);
}

void TZako2_04::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExpmiddle", {X, Y, 0, 0, 0});
}

// The template arguments are the constructor's parameters after Owner, in order.
static const bool kRegZako2_02 = RegisterObjectClass<TZako2_02, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                     int32_t, bool>("TZako2_02");
static const bool kRegZako2_04 = RegisterObjectClass<TZako2_04, int32_t, int32_t, int32_t, bool>("TZako2_04");
