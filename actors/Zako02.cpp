/*
 * Releases and flies the episode-one chargers. TZ02Gene spends a distance clock on three chargers
 * in pattern 0 or six in pattern 1, then kills itself. Each TZako02 runs a three-state machine on
 * Timer. It brakes while turning toward the reversed aim angle, fires a fan when it stops, then
 * holds still and folds its wings. Finally it charges along a locked heading with growing speed,
 * trailing TZ01BFire flames and particles.
 */
#include "actors/Zako02.h"

#include <array>
#include <cstdlib>

#include "actors/EnemyShots.h"
#include "actors/Zako01.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ---------------------------------------------------------------------------
// TZ02Gene

TZ02Gene::TZ02Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern)
    : TSpawner(Owner, "TZ02Gene", X, Y, Pattern) {}

void TZ02Gene::Move() {
  static constexpr std::array<int32_t, 3> kOffsets{0, -48, 48};
  static constexpr std::array<int32_t, 6> kHeights{80, 380, 128, 332, 32, 428};
  // Other patterns release nothing and never kill themselves; only their clock advances.
  const int32_t count = Pattern == 0 ? 3 : Pattern == 1 ? 6 : 0;
  if (count > 0 && DistanceDue(100)) {
    const int32_t i = SpawnCount;
    // i is SpawnCount before the raise, and the kill at count keeps it inside both tables.
    if (Pattern == 0) Release(new TZako02(Owner, X, Y + kOffsets[size_t(i)], 0, -8, 0, false));
    else Release(new TZako02(Owner, X, kHeights[size_t(i)], 0, -8, 0, i >= 4));
    SpawnCount += 1;
    if (SpawnCount >= count) Kill();
  }
  Progress = WrapAdd(Progress, WrapAdd(Owner->ScrollSpeed, 3));
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TZako02

TZako02::TZako02(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed_, int32_t PathType_,
                 bool Commander)
    : TEnemy(Owner, "TZako02", X, Y, 15, 1000, 5000, 5000, Commander, TEnemyFeedback::Push),
      Heading(Angle),
      Speed(Speed_),
      PathType(PathType_) {
  TruncPosition = true;
  PushSounds = true;
  TJoint* body = fx::AddCornerPart(*this, 0, X, Y, 64, 48, 20, 19, 19000, 1);
  body->Sprite->AddPattern(TexStageEnemy, 176, 335, 239, 288);
  body->Sprite->AddHitArea({0, 0}, {0, 63}, {40, 63}, {40, 0}, 1);
  body->Sprite->Collidable = 1;
  TJoint* w1 = fx::AddPivotPart(*this, 1, 48, 32, 8, 27, float(X + 17), float(Y + 10), 19100, 1);
  w1->Sprite->AddPattern(TexStageEnemy, 240, 319, 287, 288);
  TJoint* w2 = fx::AddPivotPart(*this, 2, 64, 32, 4, 4, float(X + 40), float(Y + 29), 19100, 1);
  w2->Sprite->AddPattern(TexStageEnemy, 240, 351, 303, 320);
  // The glow starts with colour component 0 at zero and is brought up during the first frames of
  // the charge.
  TJoint* glow = fx::AddPivotPart(*this, 3, 80, 80, 38, 40, float(X + 20), float(Y + 19), 4900, 1);
  glow->Sprite->AddPattern(TexEffects1, 176, 111, 255, 32);
  glow->Sprite->SetColorComponent(0, 0);
  // The wings and glow are children of the body, so its moves and turns carry them.
  body->Add(w1);
  body->Add(w2);
  body->Add(glow);
  w1->Rotate(-400);
  w2->Rotate(1000);
  CommanderTint({0, 1, 2});
  MakeGauge(0, 32);
}

void TZako02::Move() {
  TOBJList& w = *Owner;
  TJoint* body = Parts[0];
  TJoint* w1 = Parts[1];
  TJoint* w2 = Parts[2];
  // 1.
  TOBJ::Move();
  ReadPosition(true);
  // 2. The target points away from the ship: flying against it heads at it.
  const int32_t target = (EnemyAimAngle(X, Y, w.PlayerX, w.PlayerY) + 2048) & 4095;
  Heading &= 4095;
  // 3.
  auto turn = [&] { Heading += RoundToInt(double(AngleDiff(Heading, target)) / 16.0); };
  auto fold = [&](int32_t a, int32_t b) {
    // Each wing turns by its step every frame until its angle equals Angle12(Heading).
    if (w1->Angle != Angle12(Heading)) w1->Rotate(a);
    if (w2->Angle != Angle12(Heading)) w2->Rotate(b);
  };
  if (PathType == 0) {
    switch (State) {
      case 0:
        // From the spawner's Speed of -8, the raises at Timer 0, 4, ..., 28 reach 0 at Timer 28,
        // when the state changes.
        if (Timer % 4 == 0) Speed += 1;
        if (Speed >= 0) {
          State = 1;
          // Timer is set to -1 because it is raised at the end of Move, so each state starts at 0.
          Timer = -1;
          Fire();
        }
        turn();
        break;
      case 1:
        // Speed is pinned to 0 while aiming; the state lasts from Timer 0 to 61, 62 frames.
        Speed = 0;
        fold(10, -25);
        if (Timer > 60) {
          State = 2;
          Timer = -1;
          EnemySound(Owner, 15, 13);
        }
        turn();
        break;
      case 2:
        // Only the first frame of the charge spawns this, reversed from Heading.
        if (Timer == 0) SpawnObject(w, "TSRControl", {X, Y, Heading + 2048});
        fold(20, -50);
        // Timer 0 to 15 times 17 brings the glow from 0 to 255.
        if (Timer <= 15) Parts[3]->Sprite->SetColorComponent(fx::LowByte(Timer * 17), 0);
        // No turn runs in this state, so the heading stays locked while Speed grows more negative
        // each frame.
        Speed -= 1;
        if (Age % 3 == 0) Owner->Add(new TZ01BFire(Owner, X + Speed, Y, Heading));
        SpawnObject(w, "TParticle2",
                    {X + Speed + 32, Y, 0, 2048 + Random(600) - 300, Random(10) + 5, Random(10) + 5});
        break;
      default: break;
    }
  }
  // 4.
  body->SetAngle(Heading);
  // Unlike TZako01, the angle is set before the step, so a turn takes effect this frame.
  body->MoveLocal(float(Speed), 0);
  Travelled = WrapAdd(Travelled, std::abs(Speed));
  ReadPosition(true);
  // 5.
  ReleaseGrazeLatch();
  EscapeTest();
  if (HP <= 0) Defeated();
  GaugeHideTest();
  // 6.
  Timer += 1;
}

void TZako02::Fire() {
  for (int i = 0; i < 3; ++i) {
    // Three pairs at 256 either side of the reversed heading, with the fourth argument 6, 7 and 8;
    // the flash and sound repeat with each pair.
    Owner->Add(new TZ01Shot2(Owner, X, Y, Heading + 1792, 6 + i, 0));
    Owner->Add(new TZ01Shot2(Owner, X, Y, Heading + 2304, 6 + i, 0));
    SpawnObject(*Owner, "TFCircle", {X, Y, 1, Heading, Speed});
    EnemySound(Owner, 24, 9);
  }
}

void TZako02::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExpmiddle", {X, Y, Heading, Speed, 0});
}

static const bool kRegZ02Gene = RegisterObjectClass<TZ02Gene, int32_t, int32_t, int32_t>("TZ02Gene");
static const bool kRegZako02 =
    RegisterObjectClass<TZako02, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako02");
