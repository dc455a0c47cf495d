/*
 * Releases and flies the episode-one fighter waves. Each frame TZ01Gene::Move runs one of nine
 * patterns. It releases TZako01 fighters either on a distance clock, which DistanceDue checks
 * against Progress, or on a clock of Age, numbering each release by SpawnCount and killing the
 * spawner after the pattern's last one. Pattern 3 also steps the spawner's Y between lanes read
 * from the stage's formation table. Each TZako01 steers by its PathType, steps along Heading,
 * drops a TZ01BFire exhaust every third frame and a light behind it, and may fire. TZ01BFire
 * animates, stretches and drifts for four frames before it dies.
 */
#include "actors/Zako01.h"

#include <algorithm>
#include <cstdlib>

#include "actors/EnemyShots.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ---------------------------------------------------------------------------
// TZ01Gene

TZ01Gene::TZ01Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern, bool Commander)
    : TSpawner(Owner, "TZ01Gene", X, Y, Pattern) {
  // Only patterns 0, 5 and 6 pass this on, to their closing fighter; the other patterns pick their
  // commander by release index alone.
  IsCommander = Commander;
}

void TZ01Gene::Fighter(int32_t FX, int32_t FY, int32_t Angle, int32_t Speed, int32_t PathType, bool Commander) {
  Release(new TZako01(Owner, FX, FY, Angle, Speed, PathType, Commander));
}

// Called once per release of pattern 3, so the next fighter leaves from the updated Y. While off
// target it moves Y 24 px toward LaneTarget; on target it spends one of DwellLeft instead, and
// only when that runs out does it read the next formation entry.
void TZ01Gene::ChangeLane() {
  if (LaneTarget == Y) DwellLeft -= 1;
  else if (Y < LaneTarget) Y = WrapAdd(Y, 24);
  else Y = WrapSub(Y, 24);
  if (DwellLeft > 0 || !Owner) return;
  // LaneStep mod 8 cycles through the eight entries, starting at entry 1; an entry's X chooses the
  // lane and its Y the number of calls to stay there.
  const TIntPos& e = Owner->StageFormationPoints[size_t(Mod(LaneStep, 8))];
  // The file's lane indexes are checked when it is read; any other value
  // keeps to the nearest lane.
  LaneTarget = EnemyLanes[size_t(std::clamp(e.X, 0, 4))];
  // A dwell of zero or less moves on at the next call made on the lane.
  DwellLeft = e.Y;
  LaneStep += 1;
}

void TZ01Gene::Move() {
  TOBJList& w = *Owner;
  const int32_t speed = w.ScrollSpeed;
  // A distance clock: the release when due, then the clock runs on.
  auto distance = [&](int32_t interval, int32_t grow, auto release) {
    if (DistanceDue(interval)) {
      release(SpawnCount);
      SpawnCount += 1;
    }
    // Progress grows every frame by the pattern's own rate, whether or not a fighter was due.
    Progress = WrapAdd(Progress, grow);
  };
  auto timed = [&](int32_t every, auto release) {
    if (Age % every == 0) {
      release(SpawnCount);
      SpawnCount += 1;
    }
  };
  switch (Pattern) {
    case 0:
      distance(80, speed + 1, [&](int32_t i) {
        Fighter(X, Y, 0, -6, 1, i == 5 && IsCommander);
        if (i == 5) Kill();
      });
      break;
    case 1:
      timed(10, [&](int32_t i) {
        // Each tick releases a pair, one at the top edge and one at y 480, with opposite headings;
        // adding Age to X places later pairs further right. Ten ticks give twenty fighters, and
        // only the very first is a commander.
        Fighter(X + Age, 0, 3072, -10, 2, i == 0);
        Fighter(X + Age - 32, 480, 1024, -10, 3, false);
        if (i == 9) Kill();
      });
      // The spawner drifts left by ScrollSpeed - 5 per frame, and rightward if the scroll is
      // slower than 5.
      X = WrapSub(X, speed - 5);
      break;
    case 2:
      // Thirty-five fighters, indexes 0 to 34, on a clock that grows by ScrollSpeed - 2.
      distance(80, speed - 2, [&](int32_t i) {
        Fighter(X, Y, 0, -3, 0, false);
        if (i == 34) Kill();
      });
      break;
    case 3:
      distance(80, speed + 1, [&](int32_t i) {
        Fighter(X, Y, 0, -6, 0, false);
        // Called after the release, so this fighter leaves from the old Y and the next from the
        // new one.
        ChangeLane();
        if (i == 79) Kill();
      });
      break;
    case 4:
      distance(80, speed + 1, [&](int32_t i) {
        Fighter(X, Y, 0, -6, 1, false);
        // Seven pairs 96 px apart; the lower fighter of the last pair is the commander.
        Fighter(X, Y + 96, 0, -6, 1, i == 6);
        if (i == 6) Kill();
      });
      break;
    case 5:
      timed(10, [&](int32_t i) {
        Fighter(X + Age, 0, 3072, -10, 4, i == 6 && IsCommander);
        if (i == 6) Kill();
      });
      X = WrapSub(X, speed - 5);
      break;
    case 6:
      timed(10, [&](int32_t i) {
        Fighter(X + Age, 480, 1024, -10, 5, i == 6 && IsCommander);
        if (i == 6) Kill();
      });
      X = WrapSub(X, speed - 5);
      break;
    case 7:
      distance(70, speed + 3, [&](int32_t i) {
        Fighter(X, Y, 0, -8, 0, i == 7);
        if (i == 7) Kill();
      });
      break;
    case 8:
      // The clock grows by 12 - ScrollSpeed, so releases slow as the scroll speeds up, and
      // Progress stops growing at a scroll of 12.
      distance(70, 12 - speed, [&](int32_t i) {
        // A positive speed with PathType 7, which gets the mirrored picture and the light on the
        // other side.
        Fighter(X - 32, Y, 0, 7, 7, i == 7);
        if (i == 7) Kill();
      });
      Y = WrapAdd(Y, w.ScrollOffsetY);
      // Passing y 480 ends the pattern even if fewer than eight fighters are out.
      if (Y > 480) Kill();
      break;
    default: break;
  }
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TZako01

TZako01::TZako01(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed_, int32_t PathType_,
                 bool Commander)
    : TEnemy(Owner, "TZako01", X, Y, 5, 500, 300, 5000, Commander, TEnemyFeedback::Push),
      Heading(Angle),
      Speed(Speed_),
      PathType(PathType_) {
  TruncPosition = true;
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 64, 64, 32, 32, 19000, 1);
  TSpriteEX* s = j->Sprite.get();
  // The two patterns differ only in swapped left and right texture edges, so PathType 7 shows the
  // fighter mirrored.
  if (PathType == 7) s->AddPattern(TexStageEnemy, 320, 288, 256, 224);
  else s->AddPattern(TexStageEnemy, 256, 288, 320, 224);
  s->AddHitArea({9, 5}, {9, 60}, {63, 60}, {63, 5}, 1);
  s->Collidable = 1;
  CommanderTint({0});
}

bool TZako01::Escaped() const {
  // Paths 2 and 3 may go 256 px past the left edge before counting as escaped; all others 64.
  const int32_t left = (PathType == 2 || PathType == 3) ? -256 : -64;
  return X > 704 || Y > 544 || Y < -64 || X < left;
}

void TZako01::Move() {
  TOBJList& w = *Owner;
  // 1.
  TOBJ::Move();
  ReadPosition(true);
  // 2. Steering.
  switch (PathType) {
    case 1:
      // A fighter with Y less than the ship's turns by 3 one way, one with greater Y by 6 the
      // other way.
      if (Y < w.PlayerY) Heading -= 3;
      if (Y > w.PlayerY) Heading += 6;
      break;
    case 2:
      // After age 200 the added turn 232 - Age shrinks each frame and reverses past 232: age 201
      // adds 31, age 232 adds 0, age 250 subtracts 18. Before that it turns 31 per frame only once
      // Travelled has reached 214.
      if (Age > 200) Heading += 232 - Age;
      else if (Travelled >= 214) Heading += 31;
      break;
    case 3:
      // Mirror of path 2: age 171 subtracts 31, age 202 nothing, and later ages add.
      if (Age > 170) Heading -= 202 - Age;
      else if (Travelled >= 272) Heading -= 37;
      break;
    case 4:
      Heading += 15;
      if (Age == 20 || Age == 150) Fire();
      break;
    case 5:
      Heading -= 15;
      if (Age == 20 || Age == 150) Fire();
      break;
    default: break;
  }
  // 3.
  Heading &= 4095;
  // MoveLocal follows the angle set on the previous frame, since SetAngle comes after it, so a new
  // Heading shows in the motion one frame later.
  Parts[0]->MoveLocal(float(Speed), 0);
  Travelled = WrapAdd(Travelled, std::abs(Speed));
  Parts[0]->SetAngle(Heading);
  ReadPosition(true);
  // 4.
  if (Age % 3 == 0) Owner->Add(new TZ01BFire(Owner, X, Y, Heading));
  // 5.
  const float c = 3.0f * fx::Cos(Heading), s = 3.0f * fx::Sin(Heading);
  // The light sits 3 px from the centre along the heading, and on the other side for the mirrored
  // PathType 7.
  const float gx = PathType == 7 ? float(X) - c : float(X) + c;
  SpawnObject(w, "TBLight", {Trunc(gx), Trunc(float(Y) + s), 1.0, 2000});
  // 6.
  ReleaseGrazeLatch();
  EscapeTest();
  if (HP <= 0) Defeated();
}

void TZako01::Fire() {
  Owner->Add(new TZ01Shot(Owner, X, Y));
  SpawnObject(*Owner, "TFCircle", {X, Y, 1, Heading, Speed});
  EnemySound(Owner, 24, 9);
}

void TZako01::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExpSmall", {X, Y, Heading, Speed, 0});
}

// ---------------------------------------------------------------------------
// TZ01BFire

TZ01BFire::TZ01BFire(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_) : TOBJ(Owner), Angle(Angle_) {
  Name = "TZ01BFire";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  TJoint* j = fx::AddPivotPart(*this, 0, 32, 32, 16, 16, float(X), float(Y), 20100, 2);
  TSpriteEX* s = j->Sprite.get();
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 4; ++k)
      s->AddPattern(TexEffects2, uint16_t(64 * k), uint16_t(64 * row), uint16_t(64 * k + 63), uint16_t(64 * row + 63));
  s->SetAnimate(1);
  s->SetScale(1.5f, 0.9f);
  j->SetAngle(Angle);
  fx::SetRGBA(*s, 255, 96, 96, 96);
}

void TZ01BFire::Move() {
  TJoint* j = Parts[0];
  TSpriteEX* s = j->Sprite.get();
  // Two steps per call show every other frame of the twelve-frame loop.
  s->NextPattern();
  s->NextPattern();
  s->ApplyPattern();
  // Scale is applied with the sprite at angle 0, and the heading is set again after it.
  s->SetAngle(0);
  s->Scale(1.0f, 0.8f);
  s->SetAngle(Angle);
  j->MoveLocal(2, 0);
  // TOBJ::Move still runs on the killing frame.
  if (Age >= 4) Kill();
  TOBJ::Move();
}

static const bool kRegZ01Gene = RegisterObjectClass<TZ01Gene, int32_t, int32_t, int32_t, bool>("TZ01Gene");
static const bool kRegZako01 =
    RegisterObjectClass<TZako01, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako01");
static const bool kRegZ01BFire = RegisterObjectClass<TZ01BFire, int32_t, int32_t, int32_t>("TZ01BFire");
