/*
 * Makes the episode-one pop-up drones appear and fly. In pattern 0, TZ04Gene takes points in turn
 * from the stage's hundred pop-up points, moves any that lie near the ship, and leaves a TZ04Warn
 * at each until Count warnings are out. The warning ring shrinks and spins, and after enough
 * scrolling it replaces itself with a TZako04 and a sound. The drone faces away from the ship at
 * birth, waits a few frames, then folds its wings while its speed grows more negative.
 */
#include "actors/Zako04.h"

#include <cstdlib>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// The squared test is done in 64 bits, so large coordinates do not overflow it. Within 240 px, a
// point left of the ship moves 440 px right and any other moves 200 px, taken mod 640. With the
// ship at x 200, x 100 goes to 540 and x 300 goes to 500. Y is never changed.
int32_t PopUpRelocatedX(int32_t X, int32_t Y, int32_t ShipX, int32_t ShipY) {
  const int64_t dx = int64_t(X) - ShipX, dy = int64_t(Y) - ShipY;
  const bool near = dx * dx + dy * dy < 240 * 240;
  if (!near) return X;
  return X < ShipX ? Mod(WrapAdd(X, 440), 640) : Mod(WrapAdd(X, 200), 640);
}

// ---------------------------------------------------------------------------
// TZ04Gene

TZ04Gene::TZ04Gene(TOBJList* Owner, int32_t Pattern, int32_t Count_)
    : TSpawner(Owner, "TZ04Gene", 0, 0, Pattern), Count(Count_) {}

void TZ04Gene::Move() {
  TOBJList& w = *Owner;
  if (Pattern == 0) {
    // Warning n waits until Progress passes 100 n, so the first needs only Progress above zero.
    if (SpawnCount * 100 < Progress) {
      // Both the mod and the reset keep the index within the 100 points.
      const TIntPos& p = w.StagePopUpPoints[size_t(Mod(PointIndex, 100))];
      X = p.X;
      Y = p.Y;
      PointIndex += 1;
      if (PointIndex > 99) PointIndex = 0;
      X = PopUpRelocatedX(X, Y, w.PlayerX, w.PlayerY);
      Release(new TZ04Warn(Owner, X, Y, false));
      SpawnCount += 1;
    }
    Progress = WrapAdd(Progress, w.ScrollSpeed);
    // A Count of zero or less ends the spawner on its first move, after at most one release.
    if (SpawnCount >= Count) Kill();
  }
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TZ04Warn

TZ04Warn::TZ04Warn(TOBJList* Owner, int32_t X_, int32_t Y_, bool Commander) : TOBJ(Owner) {
  Name = "TZ04Warn";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  IsCommander = Commander;
  // The ring is drawn 32 px right of and below the given point, at twice its size.
  TJoint* j = fx::AddPivotPart(*this, 0, 128, 128, 64, 64, float(X + 32), float(Y + 32), 1500, 1);
  TSpriteEX* s = j->Sprite.get();
  s->AddPattern(TexGauge, 385, 512, 512, 385);
  s->SetColorComponent(0, 2);
  s->SetColorComponent(0, 3);
  s->SetScale(2.0f, 2.0f);
}

void TZ04Warn::Move() {
  TJoint* j = Parts[0];
  // From 2.0 the scale falls by 0.1 per frame while it is above 1.
  if (RingScale > 1.0f) {
    j->Sprite->SetScale(RingScale, RingScale);
    RingScale -= 0.1f;
  }
  j->Rotate(64);
  // Waited counts scrolled distance, not frames. At a scroll speed of 5 the drone comes on the
  // 62nd call, when Waited is 305; at a speed of 0 it never comes.
  if (Waited > 300) {
    // A commander drone starts at heading 2048 with speed -10; the others start at speed 0 and aim
    // in their constructor.
    if (IsCommander) Owner->Add(new TZako04(Owner, X, Y, 2048, -10, 0, true));
    else Owner->Add(new TZako04(Owner, X, Y, 0, 0, 0, false));
    EnemySound(Owner, 27, 11);
    Kill();
  }
  Waited = WrapAdd(Waited, Owner->ScrollSpeed);
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TZako04

TZako04::TZako04(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed_, int32_t PathType_,
                 bool Commander)
    : TEnemy(Owner, "TZako04", X, Y, 5, 100, 1000, 1000, Commander, TEnemyFeedback::Push),
      Heading(Angle),
      Speed(Speed_),
      PathType(PathType_) {
  // The tree is built with the body's pivot at (X + 11, Y + 16) and then
  // moved by (21, 16) so that the body is centred on (X + 32, Y + 32).
  TJoint* body = fx::AddPivotPart(*this, 0, 32, 32, 11, 16, float(X + 11), float(Y + 16), 19000, 1);
  body->Sprite->AddPattern(TexStageEnemy, 320, 303, 351, 272);
  body->Sprite->AddHitArea({0, 0}, {0, 32}, {32, 32}, {32, 0}, 1);
  body->Sprite->Collidable = 1;
  TJoint* w1 = fx::AddPivotPart(*this, 1, 48, 16, 4, 11, float(X + 6), float(Y + 12), 19100, 1);
  w1->Sprite->AddPattern(TexStageEnemy, 352, 287, 399, 272);
  TJoint* w2 = fx::AddPivotPart(*this, 2, 48, 16, 4, 4, float(X + 6), float(Y + 21), 19100, 1);
  w2->Sprite->AddPattern(TexStageEnemy, 400, 303, 447, 288);
  TJoint* glow = fx::AddPivotPart(*this, 3, 20, 20, 10, 10, float(X + 28), float(Y + 16), 4000, 2);
  glow->Sprite->AddPattern(TexEffects1, 0, 256, 64, 192);
  fx::SetRGBA(*glow->Sprite, 128, 128, 128, 32);
  body->Add(w1);
  body->Add(w2);
  body->Add(glow);
  w1->Rotate(-400);
  w2->Rotate(400);
  CommanderTint({0, 1, 2});
  body->MoveBy(21, 16);
  // Non-commanders take the aim at the ship reversed, as TZako02 does, so their negative speed
  // carries them toward where the ship was at birth.
  if (!Commander && Owner) {
    const int32_t a = EnemyAimAngle(X, Y, Owner->PlayerX, Owner->PlayerY);
    Heading = (a + 2048) & 4095;
  }
  body->SetAngle(Heading);
  if (Owner) SpawnObject(*Owner, "TCloudExp", {X + 64, Y + 32, 0, 0, 0});
}

void TZako04::Move() {
  // Heading is never steered after the constructor, so the body keeps the angle set there.
  TJoint* body = Parts[0];
  // 1.
  TOBJ::Move();
  // 2.
  if (PathType == 0) {
    // Ages 0 to 8 are spent unfolding; from age 9 the drone attacks.
    if (State == 0) {
      if (Age > 8) State = 1;
    } else {
      if (Parts[1]->Angle != Angle12(Heading)) Parts[1]->Rotate(20);
      if (Parts[2]->Angle != Angle12(Heading)) Parts[2]->Rotate(-20);
      // Speed only falls, every 4 ages for a commander and every 6 otherwise, so the dive keeps
      // quickening.
      if (Age % (IsCommander ? 4 : 6) == 0) Speed -= 1;
    }
  }
  // 3.
  body->MoveLocal(float(Speed), 0);
  Travelled = WrapAdd(Travelled, std::abs(Speed));
  ReadPosition(false);
  // 4.
  ReleaseGrazeLatch();
  EscapeTest();
  if (HP <= 0) Defeated();
}

void TZako04::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExpSmall", {X, Y, 0, 0, 0});
}

static const bool kRegZ04Gene = RegisterObjectClass<TZ04Gene, int32_t, int32_t>("TZ04Gene");
static const bool kRegZ04Warn = RegisterObjectClass<TZ04Warn, int32_t, int32_t, bool>("TZ04Warn");
static const bool kRegZako04 =
    RegisterObjectClass<TZako04, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako04");
