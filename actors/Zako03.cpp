/*
 * Releases and flies the episode-one turners and draws their light trails. TZ03Gene releases them
 * on a distance clock in patterns 0 to 4, and in pairs on an age clock in patterns 5 and 6,
 * killing itself after the last. On paths 0, 1 and 4 a TZako03 gains 0.2 of speed per frame, so it
 * brakes, reverses and flies back while TurnerPattern picks its picture. On paths 2 and 3 it arcs
 * with a vertical drift that grows with age. After each step it lays lights from its old position
 * to its new one, as many as TurnerLightCount gives for the distance and effect level.
 */
#include "actors/Zako03.h"

#include <array>
#include <cmath>

#include "actors/EnemyShots.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// Tenths outside the four ranges keep the current picture, such as -100 at the spawners' speed of
// -10 or the gaps between ranges. Rising by 2 tenths per frame from -100, picture 1 first shows
// after 40 frames. Pictures 3 and 4 are mirrors of 1 and 0.
int32_t TurnerPattern(int32_t s) {
  if (s >= -20 && s <= -10) return 1;
  if (s >= -5 && s <= 5) return 2;
  if (s >= 10 && s <= 20) return 3;
  if (s >= 25 && s <= 500) return 4;
  return -1;
}

// A distance of 1 or less gives no light. Otherwise there is one light per 8 px at level 0 or per
// 4 px at levels 1 and 2, plus one, and any other level gives just one. A 24 px step gives 4
// lights at level 0 and 7 at level 1.
int32_t TurnerLightCount(double L, int32_t Level) {
  if (L <= 1) return 0;
  int32_t n = 0;
  if (Level == 0) n = RoundToInt(L / 8.0);
  else if (Level == 1 || Level == 2) n = RoundToInt(L / 4.0);
  return n + 1;
}

// ---------------------------------------------------------------------------
// TZ03Gene

TZ03Gene::TZ03Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern)
    : TSpawner(Owner, "TZ03Gene", X, Y, Pattern) {}

void TZ03Gene::Turner(int32_t TX, int32_t TY, int32_t Angle, int32_t Speed, int32_t PathType, bool Commander) {
  Release(new TZako03(Owner, TX, TY, Angle, Speed, PathType, Commander));
}

void TZ03Gene::Move() {
  static constexpr std::array<int32_t, 5> O{0, -48, 48, -96, 96};
  static constexpr std::array<int32_t, 8> P{0, 2, -1, -4, 3, 1, -5, 6};
  TOBJList& w = *Owner;
  if (Pattern >= 0 && Pattern <= 4) {
    if (DistanceDue(100)) {
      const int32_t i = SpawnCount;
      SpawnCount += 1;
      switch (Pattern) {
        case 0:
          // Five turners at offsets 0, -48, 48, -96 and 96 from Y; the fifth is the commander.
          // Pattern 1 negates the offsets.
          Turner(672, Y + O[size_t(i)], 0, -10, 0, i == 4);
          if (i == 4) Kill();
          break;
        case 1:
          Turner(672, Y - O[size_t(i)], 0, -10, 0, i == 4);
          if (i == 4) Kill();
          break;
        case 2:
          // Nine turners from y 24 down to 408 in 48 px steps; the tenth tick kills instead of
          // releasing.
          if (i <= 8) Turner(672, 24 + 48 * i, 0, -10, 4, false);
          else Kill();
          break;
        case 3:
          // Eight turners from y 408 up to 72, then a commander at y 24 on path 0 together with
          // the kill.
          if (i <= 7) Turner(672, 408 - 48 * i, 0, -10, 4, false);
          else Turner(672, 24, 0, -10, 0, true);
          if (i == 8) Kill();
          break;
        case 4:
          // Offsets of 15 times P: 0, 30, -15, -60, 45, 15, -75 and 90.
          if (i <= 7) Turner(672, Y + 15 * P[size_t(i)], 0, -10, 0, false);
          else Kill();
          break;
        default: break;
      }
    }
    // The clock grows by ScrollSpeed + 15 per frame.
    Progress = WrapAdd(Progress, WrapAdd(w.ScrollSpeed, 15));
  } else if (Pattern == 5 || Pattern == 6) {
    const int32_t every = Pattern == 5 ? 20 : 10;
    const int32_t pairs = Pattern == 5 ? 4 : 5;
    if (Age % every == 0) {
      const int32_t i = SpawnCount;
      SpawnCount += 1;
      // The tick after the last pair kills: pattern 5 releases four pairs every 20 ages, pattern 6
      // five pairs every 10.
      if (i >= pairs) Kill();
      else if (Pattern == 5) {
        Turner(X - 48, -48, 3072, -14, 1, false);
        Turner(X - 48, 480, 1024, -14, 1, i == 3);
      } else {
        // Both fly at heading 2048; paths 2 and 3 drift them in opposite vertical directions.
        Turner(X - 96, 0, 2048, -8, 2, i == 4);
        Turner(X - 96, 480, 2048, -8, 3, false);
      }
    }
    // X drifts left with the scroll.
    X = WrapSub(X, w.ScrollSpeed);
  }
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TZako03

TZako03::TZako03(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed_, int32_t PathType_,
                 bool Commander)
    : TEnemy(Owner, "TZako03", X, Y, 5, 500, 500, 3000, Commander, TEnemyFeedback::Push),
      Heading(Angle),
      Speed(float(Speed_)),
      PathType(PathType_),
      PrevX(X),
      PrevY(Y) {
  RoundMissilePush = true;
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 48, 48, 24, 24, 19000, 1);
  TSpriteEX* s = j->Sprite.get();
  s->AddPattern(TexStageEnemy, 320, 271, 367, 224);
  s->AddPattern(TexStageEnemy, 368, 271, 415, 224);
  s->AddPattern(TexStageEnemy, 416, 271, 463, 224);
  s->AddPattern(TexStageEnemy, 415, 271, 368, 224);
  s->AddPattern(TexStageEnemy, 367, 271, 320, 224);
  // Picture 0 shows from the start; paths 2 and 3 never change their speed, so they keep it.
  s->PatternIndex = 0;
  s->ApplyPattern();
  s->AddHitArea({0, 0}, {0, 47}, {47, 47}, {47, 0}, 1);
  s->Collidable = 1;
  CommanderTint({0});
}

void TZako03::Move() {
  TOBJList& w = *Owner;
  TJoint* root = Parts[0];
  // 1.
  TOBJ::Move();
  ReadPosition(false);
  // The start of this frame's step, from which the trail is drawn.
  PrevX = X;
  PrevY = Y;
  // 2.
  const double d = std::hypot(double(w.PlayerX) - double(X), double(w.PlayerY) - double(Y));
  switch (PathType) {
    case 0:
    case 1:
    case 4: {
      Speed += 0.2f;
      const int32_t p = TurnerPattern(RoundToInt(Speed * 10.0f));
      if (p >= 0) {
        root->Sprite->PatternIndex = uint16_t(p);
        root->Sprite->ApplyPattern();
      }
      // Path 0 fires once, at age 10, and path 1 never fires.
      if (PathType == 0 && Age == 10 && d > 120) Fire();
      // Path 4 fires at most once, after it has reversed, while still right of x 540; Fire raises
      // ShotsFired.
      if (PathType == 4 && Speed > 0 && X > 540 && ShotsFired == 0 && d > 120) Fire();
      break;
    }
    case 2:
      // Besides 1 px sideways, the vertical drift grows by 0.2 per unit of age.
      root->MoveBy(1, 0.2f * float(Age));
      if (Age % 30 == 0) Fire();
      break;
    case 3:
      root->MoveBy(1, -0.2f * float(Age));
      if (Age % 40 == 0) Fire();
      break;
    default: break;
  }
  // 3.
  Heading &= 4095;
  // The step uses the angle set on the previous frame.
  root->MoveLocal(Speed, 0);
  root->SetAngle(Heading);
  ReadPosition(false);
  // 4. The light trail.
  const double dx = double(X) - double(PrevX), dy = double(Y) - double(PrevY);
  const double L = std::sqrt(dx * dx + dy * dy);
  const int32_t lights = TurnerLightCount(L, EffectLevel);
  for (int32_t j = 1; j <= lights; ++j) {
    // Lights fall at j/lights of the way, so the last one lands on the new position: a 24 px step
    // at level 0 puts them at 6, 12, 18 and 24 px.
    const int32_t lx = PrevX + RoundToInt(dx / double(lights) * double(j));
    const int32_t ly = PrevY + RoundToInt(dy / double(lights) * double(j));
    SpawnObject(w, "TFunLight", {lx, ly, 0.7, true});
  }
  // 5.
  ReleaseGrazeLatch();
  EscapeTest();
  if (HP < 1) Defeated();
}

void TZako03::Fire() {
  ShotsFired += 1;
  Owner->Add(new TZ01Shot(Owner, X, Y));
  // The flash takes the rounded float speed.
  SpawnObject(*Owner, "TFCircle", {X, Y, 1, Heading, RoundToInt(Speed)});
  EnemySound(Owner, 24, 9);
}

void TZako03::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExpSmall", {X, Y, 0, 0, 0});
}

static const bool kRegZ03Gene = RegisterObjectClass<TZ03Gene, int32_t, int32_t, int32_t>("TZ03Gene");
static const bool kRegZako03 =
    RegisterObjectClass<TZako03, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako03");
