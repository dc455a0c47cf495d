/*
 * Flies the episode-one gunship and its homing missiles. TZako05 is a tree of four sprites (body,
 * upper hull, missile pod and beam cannon), with optional distortion copies. Each frame StepPath
 * moves it through a four-state path. It may then boost, launch a three-missile salvo from the
 * pod, or sweep and fire its beam, each run by a step counter over many frames. Once HP is gone it
 * spins instead of attacking, and it is defeated only while SliceSpin is zero. TZ05Missile steers
 * at the ship with EnemyMissileTurn, turning more weakly as it ages, and lays a linked chain of
 * TSmoke puffs behind it.
 */
#include "actors/Zako05.h"

#include <cmath>
#include <cstdlib>

#include "actors/Missile.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// A part's size, texture origin, draw priority and pivot, and its offset from the gunship's X and
// Y.
struct TGunshipPart {
  int W, H, TexX, TexY, Priority, PivotX, PivotY, AtX, AtY;
};
// Body, upper hull, missile pod, beam cannon; places from the body's pivot.
constexpr std::array<TGunshipPart, 4> kParts{{
    {463, 158, 1, 1, 15400, 273, 97, 0, 0},
    {207, 62, 1, 161, 15000, 88, 16, 21, -22},
    {79, 31, 435, 161, 15200, 28, 13, 95, -46},
    {191, 62, 241, 161, 15200, 165, 33, 0, 0},
}};
// Each distortion copy draws 100 below its part.
constexpr std::array<int, 4> kHazePriority{15300, 14900, 15100, 15100};
// Read by Age mod 6 to vary the beam's width slightly from frame to frame.
constexpr std::array<int32_t, 6> kBeamJitter{4, 2, 5, 1, 3, 0};

}  // namespace

// The divisor is 5 until age 20, then 3 Age - 55, which also gives 5 at age 20 and 35 at age 30,
// so the missile turns ever more weakly.
int32_t EnemyMissileDivisor(int32_t Age) { return Age < 20 ? 5 : WrapSub(WrapMul(3, Age), 55); }

// Closes 1/Divisor of the gap each call. A gap under 2048 is closed directly: heading 1000, target
// 900 and divisor 5 give 980. A larger gap is closed the short way round across 0: heading 100 and
// target 4000 give d = -3900, then (4095 - 3900) / 5 = 39, so the result is 61. The result is not
// masked; the caller masks it on the next frame.
int32_t EnemyMissileTurn(int32_t Heading, int32_t Target, int32_t Divisor) {
  const int32_t d = Heading - Target;
  const double e = double(Divisor);
  if (std::abs(d) >= 2048) return Heading + RoundToInt(double(4095 - std::abs(d)) / e) * (d > 0 ? 1 : -1);
  return Heading - RoundToInt(double(d) / e);
}

// ---------------------------------------------------------------------------
// TZako05

TZako05::TZako05(TOBJList* Owner, int32_t X, int32_t Y, int32_t Path_, int32_t MissileSet_, bool Commander)
    : TEnemy(Owner, "TZako05", X, Y, 240, 100, 50000, 5000, Commander, TEnemyFeedback::Flash),
      Path(Path_),
      MissileSet(MissileSet_) {
  // Parts 0 and 1 are the ones that flash on hits.
  FlashParts[0] = 0;
  FlashParts[1] = 1;
  for (size_t i = 0; i < kParts.size(); ++i) {
    const TGunshipPart& p = kParts[i];
    TJoint* j = fx::AddPivotPart(*this, int(i), p.W, p.H, float(p.PivotX), float(p.PivotY), float(X + p.AtX),
                                 float(Y + p.AtY), uint16_t(p.Priority), 1);
    j->Sprite->AddPattern(TexStageEnemy, uint16_t(p.TexX), uint16_t(p.TexY), uint16_t(p.TexX + p.W),
                          uint16_t(p.TexY + p.H));
    // Parts 1 to 3 hang on the body, so moving the body moves the whole ship.
    if (i > 0) Parts[0]->Add(j);
  }
  // Only the body collides, over a 160 by 60 box.
  Parts[0]->Sprite->AddHitArea({232, 48}, {232, 108}, {392, 108}, {392, 48}, 1);
  Parts[0]->Sprite->Collidable = 1;
  CommanderTint({0, 1, 2, 3});
  // The distortion copies take slots 4 to 7, each a child of its part, with the same texture as
  // bump map.
  if (ExEffects) {
    for (size_t i = 0; i < kParts.size(); ++i) {
      const TGunshipPart& p = kParts[i];
      TJoint* j = fx::AddPivotPart(*this, int(i + 4), p.W, p.H, float(p.PivotX), float(p.PivotY), float(X + p.AtX),
                                   float(Y + p.AtY), uint16_t(kHazePriority[i]), 1);
      TSpriteEX& s = *j->Sprite;
      s.AddPattern(TexStageEnemy, uint16_t(p.TexX), uint16_t(p.TexY), uint16_t(p.TexX + p.W), uint16_t(p.TexY + p.H));
      s.SetColorComponent(80, 0);
      s.EffectMode = 1;
      s.EffectZoom = 2.9f;
      s.EffectAmount = 2.0f;
      s.BumpTexture = TexStageEnemy;
      Parts[i]->Add(j);
    }
    for (int i = 0; i < 4; ++i) {
      // With the copies in place, the four main parts are tinted red for a commander and white
      // otherwise, over CommanderTint.
      if (Commander) fx::SetRGB(*Parts[size_t(i)]->Sprite, 255, 0, 0);
      else fx::SetRGB(*Parts[size_t(i)]->Sprite, 255, 255, 255);
    }
  }
  MakeGauge(-40, 32);
}

void TZako05::StepPath() {
  TOBJList& w = *Owner;
  TJoint* root = Parts[0];
  // t is the step count before this frame's step.
  const int32_t t = PathTimer;
  const float up = -VertSpeed;  // 3
  // Moves by one step and, on the 128th, passes to the next state with the counter reset.
  auto counted = [&](float dx, float dy, int32_t next) {
    root->MoveBy(dx, dy);
    PathTimer += 1;
    if (PathTimer == 128) {
      PathState = next;
      PathTimer = 0;
    }
  };
  switch (PathState) {
    case 0: {
      // Path 0 waits while Y is over 400 and path 1 while Y is under 100, without counting; then
      // the swing on cos(8 t) runs for 128 steps.
      const bool waiting = Path == 0 ? Y > 400 : Y < 100;
      if (waiting) {
        if (Path == 0) root->MoveBy(2, VertSpeed);
        else root->MoveBy(3, 4);
        break;
      }
      const float c = fx::Cos(8 * t);
      if (Path == 0) counted(2 * c + SideSpeed, VertSpeed * c, 1);
      else counted(3 * c + SideSpeed, up * c, 1);
      // Runs once, after the first counted step: it plays the sound, and starts a boost if the
      // scroll is over 9 with X under 200.
      if (PathTimer == 1) {
        EnemySound(Owner, 12, 5);
        if (w.ScrollSpeed > 9 && X < 200) Boosting = true;
      }
      break;
    }
    case 1:
    case 2: {
      const float s = 0.5f * fx::Sin(16 * t);
      // State 1 swings back, state 2 forward; path 1 mirrors the vertical.
      const float dx = PathState == 1 ? -s : s;
      const float dy = (Path == 0) == (PathState == 1) ? s : -s;
      counted(dx + SideSpeed, dy, PathState == 1 ? 2 : 1);
      // Checked after counted, so once more than 4500 of scroll has passed, the gunship leaves for
      // state 3 from either swing state.
      if (ScrolledSince > 4500) {
        PathState = 3;
        PathTimer = 0;
      }
      break;
    }
    case 3:
      // State 3 moves vertically by up times sin(4 t) for 1024 steps, and then at the full up
      // rate.
      if (PathTimer < 1024) {
        root->MoveBy(SideSpeed, up * fx::Sin(4 * t));
        PathTimer += 1;
      } else {
        root->MoveBy(SideSpeed, up);
      }
      break;
    default: break;
  }
  // Past state 0, any X under 300 starts a boost.
  if (PathState >= 1 && X < 300) Boosting = true;
}

void TZako05::Move() {
  TOBJList& w = *Owner;
  // 1.
  TOBJ::Move();
  // 2.
  StepPath();
  // 3.
  ReadPosition(false);
  // 4.
  if (!Boosting) {
    // Without a boost, SideSpeed falls by 0.2 while it is positive or X is beyond 550, and rises
    // by 0.1 while X is under 500; with positive speed under 500 the net change is -0.1.
    if (SideSpeed > 0 || X > 550) SideSpeed -= 0.2f;
    if (X < 500) SideSpeed += 0.1f;
  }
  // 5.
  if (MissileSet >= 0 && Age >= 128 && (Age - 128) % 200 == 0) MissileSalvoActive = true;
  // 6.
  if (Age >= 180 && Age % 180 == 0 && Y < 450) {
    // The aim is taken from a point 30 px from the centre, on the side opposite BeamAngle.
    const int32_t px = X - RoundToInt(30.0 * double(fx::Cos(BeamAngle)));
    const int32_t py = Y - RoundToInt(30.0 * double(fx::Sin(BeamAngle)));
    BeamTarget = EnemyAimAngle(px, py, w.PlayerX, w.PlayerY) & 4095;
    // Every 180 ages from 180, while Y is under 450, a sweep toward this fixed target begins.
    BeamActive = true;
  }
  // 7.
  if (HP > 0) {
    // Attacks run only while HP is above 0; after that, each frame spins instead.
    if (Boosting) Boost();
    if (MissileSalvoActive) FireMissiles();
    if (BeamActive) FireBeam(BeamTarget);
  } else {
    SlicedSpin();
  }
  // 8. The wake in the clouds.
  if (Y > 420 && Age % 8 == 0 && w.ScrollDistance < 20800) SpawnObject(w, "TCloudExp", {X + 200, Y - 64, 1024, 0, 1});
  // 9.
  ReleaseGrazeLatch();
  EscapeTest();
  // A sliced gunship is defeated only once SliceSpin is back to zero.
  if (HP < 1 && SliceSpin == 0) Defeated();
  GaugeHideTest();
  FlashRestoreTest();
  // 10.
  ScrolledSince = WrapAdd(ScrolledSince, w.ScrollSpeed);
}

void TZako05::Boost() {
  TOBJList& w = *Owner;
  // Step 0 spawns the shockwave and zeroes the side speed.
  if (BoostStep == 0) {
    SpawnObject(w, "TSRControl", {X - 50, Y, 0});
    SideSpeed = 0;
  }
  // Speeds up toward 8 while X is under 350, and eases toward 5 beyond 400.
  if (X < 350 && SideSpeed < 8.0f) SideSpeed += 0.1f;
  if (X > 400 && SideSpeed > 5.0f) SideSpeed -= 0.2f;
  // The boost ends only when X is past 300 with the scroll at exactly 5. BoostStep is reset, so
  // the next boost starts with the effect again.
  if (X > 300 && w.ScrollSpeed == 5) {
    Boosting = false;
    BoostStep = 0;
  } else {
    BoostStep += 1;
  }
}

void TZako05::FireMissiles() {
  TJoint* pod = Parts[2];
  const int32_t k = MissileStep;
  // Steps 0 to 13 slide the pod back 14 times and steps 75 to 88 slide it forward 14 times, so it
  // returns to where it began.
  if (k <= 13) pod->MoveBy(-1.0f, -0.7f);
  if (k == 20 || k == 30 || k == 40) {
    static constexpr std::array<std::array<int32_t, 2>, 3> kLaunch{{{95, -49}, {123, -43}, {137, -33}}};
    // Steps 20, 30 and 40 give launch points 0, 1 and 2.
    const size_t n = size_t(k / 10 - 2);
    const int32_t mx = X + kLaunch[n][0], my = Y + kLaunch[n][1];
    // MissileSet 0 launches indexes 0 to 2 and MissileSet 1 indexes 5 to 7; a negative MissileSet
    // never starts a salvo.
    const int32_t index = 5 * MissileSet + int32_t(n);
    // Launch indexes outside the table make no missile.
    if (index >= 0 && index < 8) Owner->Add(new TZ05Missile(Owner, mx, my, index));
    SpawnObject(*Owner, "TMissileFlash", {mx, my});
    EnemySound(Owner, 4, 4);
  }
  if (k >= 75 && k <= 88) pod->MoveBy(1.0f, 0.7f);
  // Step 88 ends the salvo and resets the counter for the next one.
  if (k == 88) {
    MissileStep = 0;
    MissileSalvoActive = false;
  } else {
    MissileStep += 1;
  }
}

void TZako05::Light(int32_t MX, int32_t MY, double Scale) {
  SpawnObject(*Owner, "TBLight", {MX, MY, Scale, 2000});
  // Beside the light, a one-step distortion ball of the same scale.
  if (ExEffects) SpawnObject(*Owner, "TBallKage", {MX, MY, 0, 0, 10, 0, Scale});
}

void TZako05::FireBeam(int32_t Target) {
  TOBJList& w = *Owner;
  const int32_t j = kBeamJitter[size_t(Mod(Age, 6))];
  BeamAngle &= 4095;
  const double c = double(fx::Cos(BeamAngle)), s = double(fx::Sin(BeamAngle));
  const int32_t mx = X + RoundToInt(30 * c), my = Y + RoundToInt(30 * s);
  const int32_t bx = X + RoundToInt(80 * c), by = Y + RoundToInt(80 * s);
  const int32_t k = BeamStep;
  // The sweep runs 158 steps: charging up to 90, a burst at 91, the beam growing to 100, full to
  // 140, shrinking to 156, and the end at 157.
  if (k <= 90) {
    if (k == 40) EnemySound(Owner, 16, 8);
    // While more than 7 off target, the beam turns 12 per step toward it. It only decreases while
    // at or above 1328 and only increases while at or below 2408, so it stops within 12 beyond
    // those bounds.
    if (BeamAngle >= 1328 && BeamAngle - Target > 7) BeamAngle -= 12;
    else if (BeamAngle <= 2408 && Target - BeamAngle > 7) BeamAngle += 12;
    SpawnObject(w, "TBeamSite", {mx, my, BeamAngle, k});
    if (k % 2 == 1) {
      // The charge light grows with the step, by 0.05 per step on odd steps and 0.06 on even ones:
      // step 40 gives 2.4 and step 41 gives 2.05.
      Light(mx, my, 0.05 * k);
    } else {
      Light(mx, my, 0.06 * k);
      if (k < 70) {
        // A random point on a 60 px ring around the muzzle.
        const int32_t r = Random(4095);
        SpawnObject(w, "TParticle2",
                    {mx + RoundToInt(60.0 * double(fx::Cos(r))), my + RoundToInt(60.0 * double(fx::Sin(r))), 1, r, -1, 30});
      }
    }
  } else if (k == 91) {
    SpawnObject(w, "TBoxContrl", {4});
    SpawnObject(w, "TSRControl", {mx, my, BeamAngle + 2048});
    EnemySound(Owner, 21, 10);
  } else if (k <= 100) {
    // A beam part is spawned every third step. With jitter 5, the width at step 99 is 1.2 + 0.891
    // + 0.25 = 2.341.
    if (k % 3 == 0) SpawnObject(w, "TZBeamPart", {bx, by, BeamAngle, 1.2 + 0.009 * k + 0.05 * j, false});
    Light(mx, my, 4);
  } else if (k <= 140) {
    if (k % 3 == 0) SpawnObject(w, "TZBeamPart", {bx, by, BeamAngle, 1 + 0.05 * j, true});
    if (k % 2 == 0) Light(mx, my, 6 + 0.1 * j);
  } else if (k <= 156) {
    // The width falls from 1 at step 141 to 0.145 at step 156, before jitter.
    if (k % 3 == 0) SpawnObject(w, "TZBeamPart", {bx, by, BeamAngle, 1 - 0.057 * (k - 141) + 0.02 * j, false});
    if (k % 2 == 0) Light(mx, my, 6 - 0.4 * (k - 141));
  }
  // The cannon part turns with the beam, reversed.
  Parts[3]->SetAngle(BeamAngle - 2048);
  if (k >= 157) {
    BeamStep = 0;
    BeamActive = false;
  } else {
    BeamStep += 1;
  }
}

void TZako05::ShotDamage(TOBJ* Other) {
  TEnemy::ShotDamage(Other);
  // The killing shot's multiplier is kept for scoring.
  if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
}

// The blade's damage, times four, sets the spin.
void TZako05::BladeKill(TOBJ* Other) { StartSlicedSpin(4 * Other->Damage); }

void TZako05::StartSlicedSpin(int32_t Spin) {
  // Calls the free StartSlicedSpin and restarts the spin's step counter.
  SliceSpin = ::StartSlicedSpin(*this, Spin);
  SpinStep = 0;
}

void TZako05::SlicedSpin() { SlicedSpinStep(*this, SliceSpin, SpinStep); }

void TZako05::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
}

// ---------------------------------------------------------------------------
// TZ05Missile

TZ05Missile::TZ05Missile(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t LaunchIndex) : TOBJ(Owner) {
  Name = "TZ05Missile";
  Group = GroupEnemyMissile;
  Damage = 300;
  X = X_;
  Y = Y_;
  // The launch index, clamped to 0..7, picks the start heading from EnemyMissileLaunch, scaled by
  // 5.
  Heading = 5 * EnemyMissileLaunch[size_t(std::clamp(LaunchIndex, 0, 7))];
  TJoint* body = fx::AddCornerPart(*this, 0, X, Y, 32, 32, 16, 16, 5000, 1);
  body->Sprite->AddPattern(TexJiki, 144, 31, 175, 0);
  fx::SetRGB(*body->Sprite, 160, 160, 160);
  body->Sprite->AddHitArea({0, 8}, {0, 24}, {31, 24}, {31, 8}, 1);
  body->Sprite->Collidable = 1;
  TJoint* glow = fx::AddPivotPart(*this, 1, 20, 20, 10, 10, float(X), float(Y + 16), 4000, 2);
  glow->Sprite->AddPattern(TexEffects1, 0, 256, 64, 192);
  fx::SetRGBA(*glow->Sprite, 128, 128, 128, 32);
  glow->Sprite->SetScale(1.2f, 0.8f);
  body->Add(glow);
  body->SetAngle(Heading);
}

TSmoke* TZ05Missile::AddPuff(int32_t PX, int32_t PY, int32_t PuffHeading, TSmoke* Prev) {
  auto* p = new TSmoke(Owner, PX, PY, PuffHeading, Prev);
  Owner->Add(p);
  return p;
}

void TZ05Missile::Move() {
  TOBJList& w = *Owner;
  TJoint* body = Parts[0];
  // 1.
  Heading &= 4095;
  // Kept for the frame's turn and for the headings of the new puffs.
  PrevHeading = Heading;
  // 2. and 3.
  const int32_t target = EnemyAimAngle(X, Y, w.PlayerX, w.PlayerY) & 4095;
  Heading = EnemyMissileTurn(Heading, target, EnemyMissileDivisor(Age));
  // 4.
  body->SetAngle(Heading);
  // Speed is Age / 5 + 5 in whole steps: 5 at launch and 9 at age 20.
  body->MoveLocal(float(Age / 5 + 5), 0);
  fx::PositionFromSpriteRounded(*this, 0);
  // 5. - 7. The trail.
  if (Age == 0) Tail = AddPuff(X, Y, Heading, nullptr);
  // A chain starts at launch, and a new one starts whenever the tail puff is gone.
  TSmoke* tail = Tail.Get();
  if (!tail) {
    tail = AddPuff(X, Y, Heading, nullptr);
    Tail = tail;
  }
  // The tail follows the scroll and is pushed 8 px back along the heading each frame.
  tail->Y = WrapAdd(tail->Y, w.ScrollOffsetY);
  tail->X = WrapAdd(tail->X, RoundToInt(-8.0 * double(fx::Cos(Heading))));
  tail->Y = WrapAdd(tail->Y, RoundToInt(-8.0 * double(fx::Sin(Heading))));
  const int32_t turn = AngleDiff(PrevHeading, Heading);
  const int32_t n = MissilePuffCount(EffectLevel, double(X) - double(tail->X), double(Y) - double(tail->Y), turn);
  if (n > 0) {
    // Puffs are spaced evenly from the tail toward the missile, each one step past the last, with
    // headings spread over the frame's turn.
    const int32_t du = RoundToInt((double(X) - double(tail->X)) / double(n));
    const int32_t dv = RoundToInt((double(Y) - double(tail->Y)) / double(n));
    for (int32_t k = 1; k <= n; ++k) {
      TSmoke* p = AddPuff(WrapAdd(tail->X, du), WrapAdd(tail->Y, dv), PrevHeading + (turn / n) * k, tail);
      // Each puff links back to its predecessor and the predecessor forward to it; the last
      // becomes the new tail.
      tail->Next = p;
      tail = p;
    }
    Tail = tail;
  }
  // 8.
  if (X > 710 || X < -70 || Y > 550 || Y < -70) Kill();
  // 9.
  TOBJ::Move();
}

void TZ05Missile::Explode() {
  SpawnObject(*Owner, "TExpSmall", {X, Y, Heading, 0, 0});
  Kill();
}

void TZ05Missile::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  if (Other->Group == GroupPlayer) {
    // The first touch on the player's part 0 gives a single graze bonus. On any frame that does
    // not award it, touching part 1 explodes the missile, and part 17 explodes it at any time.
    if (!GrazeLatch && Other->PartHit[0]) {
      AwardGrazeBonus(Owner, this);
      GrazeLatch = true;
      GrazeAge = Age;
    } else if (Other->PartHit[1]) {
      Explode();
    }
    if (Other->PartHit[17]) Explode();
  } else if (Other->Group == GroupPlayerShot) {
    // Any player shot explodes it.
    Explode();
  }
}

void TZ05Missile::Kill() {
  TOBJ::Kill();
  // The trail's last puff is told to die with the missile.
  if (TSmoke* t = Tail.Get()) t->MarkDying();
}

static const bool kRegZako05 = RegisterObjectClass<TZako05, int32_t, int32_t, int32_t, int32_t, bool>("TZako05");
static const bool kRegZ05Missile = RegisterObjectClass<TZ05Missile, int32_t, int32_t, int32_t>("TZ05Missile");
