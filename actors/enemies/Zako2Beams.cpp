#include "actors/enemies/Zako2Beams.h"

#include <algorithm>

#include "actors/ProjectileRules.h"
#include "actors/StraightBeams.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// The gunboat's hull (part 0) at (X, Y) and, with extra effects, its haze
// (part 1, one priority level behind, hung on the hull). Both red when a
// commander.
void BuildGunboatHull(TEnemy& E, int HullLevel, bool Commander) {
  TBrennox* device = E.Owner ? E.Owner->Device : nullptr;
  TJoint* hull =
      E.AddPart(device, TexStageEnemy, 0, 1, 65, 192, 80, HullLevel, 0, 0, 192, 80, 128, 40, Commander);
  hull->MoveTo(float(E.X), float(E.Y));
  if (!ExEffects) return;
  TJoint* haze =
      E.AddPart(device, TexStageEnemy, 1, 1, 65, 192, 80, HullLevel - 1, 0, 0, 0, 0, 128, 40, Commander);
  haze->MoveTo(float(E.X), float(E.Y));
  TSpriteEX& s = *haze->Sprite;
  s.EffectMode = 1;
  s.EffectZoom = 3.5f;
  s.BumpTexture = TexStageEnemy;
  s.EffectAmount = -0.2f;
  s.SetColorComponent(128, 0);
  hull->Add(haze);
}

}  // namespace

// ---------------------------------------------------------------------------
// TZako2_05

TZako2_05::TZako2_05(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX_, int32_t TargetY_, int32_t PathType_,
                     bool Commander)
    : TEnemy(Owner, "TZako2_05", X, Y, 60, 500, 10000, 5000, Commander, TEnemyFeedback::Flash),
      PathType(PathType_),
      TargetX(TargetX_),
      TargetY(TargetY_) {
  MakeGauge(-128, 32);
  BuildGunboatHull(*this, 155, Commander);
}

void TZako2_05::Move() {
  TOBJ::Move();
  ReadPosition(true);
  Fly();
  // The escape is judged on the position read before the flight.
  EscapeTest();
  FlashRestoreTest();
  ReleaseGrazeLatch();
  if (HP < 1) Defeated();
  GaugeHideTest();
}

void TZako2_05::Fly() {
  if (State[0] > GunboatBeamNone) FireBeam();
  // Every path type flies the one path (no caller passes another).
  int32_t& s = State[1];
  int32_t& c = Timer[1];
  TJoint* root = Parts[0];
  // The target travels with the world's shift of the enemies.
  const int32_t shift = WrapSub(5, Owner->ScrollSpeed);
  switch (s) {
    case 0:
      root->SetTarget(TargetX, TargetY, 32);
      s = 1;
      c = 0;
      break;
    case 1:
      root->AddTarget(shift, 0);
      root->Approach();
      if (c == 20) State[0] = GunboatBeamStart;
      if (c == 60) {
        s = 2;
        c = 0;
      }
      break;
    case 2:
      root->AddTarget(shift, 0);
      root->Approach();
      if (State[0] == GunboatBeamNone) {
        s = 3;
        c = 0;
      }
      break;
    case 3:
      if (c == 20 || c == 50 || c == 80) FireMissile();
      if (c == 100) {
        s = 4;
        c = 0;
      }
      break;
    case 4: root->MoveBy(-float(std::min(double(c) / 4.0, 3.0)), 0); break;
    default: break;
  }
  c = WrapAdd(c, 1);
}

void TZako2_05::FireBeam() {
  TOBJList& w = *Owner;
  int32_t& b = State[0];
  int32_t& c = Timer[0];
  const double j = GunboatBeamJitter[size_t(Mod(Age, 6))];
  // Fired to the left from the hull's nose, 128 px ahead of the pivot.
  constexpr int32_t h = 2048;
  const int32_t ox = X - 128, oy = Y;
  const int32_t sx = ox + RoundToInt(80.0 * double(fx::Cos(h))), sy = oy + RoundToInt(80.0 * double(fx::Sin(h)));
  auto light = [&](double Scale) { SpawnObject(w, "TBLight", {ox, oy, Scale, 12000}); };
  auto segment = [&](double Thickness, bool Harmful) {
    SpawnObject(w, "TZBeamPart", {sx, sy, h, Thickness, Harmful});
  };
  switch (b) {
    case GunboatBeamStart:
      EnemySound(Owner, 16, 8);
      b = GunboatBeamCharge;
      c = 0;
      break;
    case GunboatBeamCharge: {
      const int32_t r = Random(4095);
      if (c % 2 == 0) {
        light(0.06 * c);
        // A spark drawn in toward the nose.
        SpawnObject(w, "TParticle2",
                    {ox + RoundToInt(60.0 * double(fx::Cos(r))), oy + RoundToInt(60.0 * double(fx::Sin(r))), 1, r,
                     -1, 30});
      } else {
        light(0.05 * c);
      }
      if (c == 70) {
        b = GunboatBeamIgnition;
        c = 0;
        SpawnObject(w, "TSRControl", {ox, oy, h + 2048});
        EnemySound(Owner, 21, 10);
      }
      break;
    }
    case GunboatBeamIgnition:
      if (c % 3 == 0) segment(1.2 + 0.009 * c + 0.05 * j, false);
      light(4.0);
      if (c == 8) {
        b = GunboatBeamFull;
        c = 0;
      }
      break;
    case GunboatBeamFull:
      if (c % 3 == 0) segment(1.0 + 0.05 * j, true);
      if (c % 2 == 0) light(6.0 + 0.1 * j);
      if (c == 40) {
        b = GunboatBeamFade;
        c = 0;
      }
      break;
    case GunboatBeamFade:
      if (c % 3 == 0) segment(1.0 - 0.057 * c + 0.02 * j, false);
      if (c % 2 == 0) light(6.0 - 0.4 * c);
      if (c == 15) {
        b = GunboatBeamNone;
        c = 0;
      }
      break;
    default: break;
  }
  c = WrapAdd(c, 1);
}

void TZako2_05::FireMissile() {
  TOBJList& w = *Owner;
  SpawnObject(w, "TZ05Missile", {X, Y, GameRandom(&w, 7)});
  SpawnObject(w, "TMissileFlash", {X, Y});
  EnemySound(Owner, 4, 4);
}

void TZako2_05::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
}

// ---------------------------------------------------------------------------
// TZ02_5Gene

TZ02_5Gene::TZ02_5Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern, int32_t BonusIndex_)
    : TSpawner(Owner, "TZ02_5Gene", X, Y, Pattern), BonusIndex(BonusIndex_) {}

void TZ02_5Gene::ReleaseAt(int32_t ReleaseY) {
  Release(new TZako2_05(Owner, X, ReleaseY, WrapSub(WrapSub(X, 300), ScrollLag), ReleaseY, 0,
                        SpawnCount == BonusIndex));
  SpawnCount += 1;
}

void TZ02_5Gene::Move() {
  TOBJ::Move();
  switch (Pattern) {
    case 0:
    case 2:
      // A pair: the second 80 (pattern 0) or 160 (pattern 2) px below.
      if (DistanceDue(80)) {
        ReleaseAt(SpawnCount == 0 ? Y : WrapAdd(Y, Pattern == 0 ? 80 : 160));
        if (SpawnCount == 2) Kill();
      }
      break;
    case 1:
      // Four, each 100 px below the one before; ends when a fifth is due.
      if (DistanceDue(80)) {
        if (SpawnCount == 4) Kill();
        else ReleaseAt(Y);
        Y = WrapAdd(Y, 100);
      }
      break;
    default: break;  // no wave: nothing is released and the spawner stays
  }
  const int32_t s = Owner->ScrollSpeed;
  Progress = WrapAdd(Progress, WrapAdd(s, 5));
  ScrollLag = WrapAdd(ScrollLag, WrapSub(s, 5));
}

// ---------------------------------------------------------------------------
// TZako2_05_2

TZako2_05_2::TZako2_05_2(TOBJList* Owner, TJoint* ParentJoint_, int32_t X, int32_t Y, int32_t OrbitAngle_,
                         int32_t FinalRadius_, int32_t AngleStep_, int32_t Mode_, bool Commander)
    : TEnemy(Owner, "TZako2_05_2", X, Y, 60, 500, 50000, 5000, Commander, TEnemyFeedback::Flash),
      OrbitAngle(OrbitAngle_),
      Mode(Mode_),
      ParentJoint(ParentJoint_),
      AngleStep(AngleStep_),
      FinalRadius(FinalRadius_) {
  // The circled joint belongs to another object (the last boss): held
  // weakly, so that the orbiter notices when that object is gone.
  if (TOBJ* holder = shots::JointHolder(Owner, ParentJoint)) {
    ParentHolder = holder;
    ParentHeld = true;
  }
  MakeGauge(-128, 32);
  BuildGunboatHull(*this, 150, Commander);
  if (Owner) {
    auto* beam = new TZBeam2(Owner, Parts[0], X - 120, Y, 1.0f);
    // The beam hangs on this orbiter's root (not in the world yet, so the
    // beam could not find it itself).
    beam->ParentHolder = this;
    beam->ParentHeld = true;
    Owner->Add(beam);
    Beam = beam;
  }
  Parts[0]->SetAngle(OrbitAngle);
}

bool TZako2_05_2::ParentAlive() const {
  if (!ParentJoint) return false;
  return !ParentHeld || ParentHolder.Get() != nullptr;
}

void TZako2_05_2::Move() {
  TOBJList& w = *Owner;
  TOBJ::Move();
  // A boss that made its orbiters before it was added to the world is found
  // on the first step.
  if (Age == 1 && !ParentHeld) {
    if (TOBJ* holder = shots::JointHolder(Owner, ParentJoint)) {
      ParentHolder = holder;
      ParentHeld = true;
    }
  }
  TJoint* root = Parts[0];
  if (w.StageCleared || !ParentAlive()) {
    SpawnObject(w, "TExpmiddle", {X, Y, 0, 0, 0});
    Kill();
  } else {
    const TSpriteEX& centre = *ParentJoint->Sprite;
    root->MoveTo(float(RoundToInt(double(Radius) * double(fx::Cos(OrbitAngle)) + double(centre.X))),
                 float(RoundToInt(double(Radius) * double(fx::Sin(OrbitAngle)) + double(centre.Y))));
    // Facing the centre.
    root->SetAngle(OrbitAngle + 2048);
  }
  OrbitAngle = Angle12(WrapAdd(OrbitAngle, AngleStep));
  if (Radius > FinalRadius) Radius = WrapSub(Radius, 2);
  ReadPosition(true);
  if (BeamCue == 1) {
    EnemySound(Owner, 16, 8);
    BeamCue = 2;
  }
  FlashRestoreTest();
  ReleaseGrazeLatch();
  if (HP <= 0) Defeated();
  GaugeHideTest();
  if (Age > 1320) {
    SpawnObject(w, "TExpmiddle", {X, Y, OrbitAngle, 0, 0});
    Kill();
  }
}

void TZako2_05_2::Kill() {
  TEnemy::Kill();
  if (TZBeam2* b = Beam.Get()) b->Kill();
  // However often it is killed, the boss hears of it once.
  if (!Counted) {
    Counted = true;
    if (Owner) Owner->BossMinionCount = WrapSub(Owner->BossMinionCount, 1);
  }
}

void TZako2_05_2::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
}

// ---------------------------------------------------------------------------

static const bool kRegZako2_05 =
    RegisterObjectClass<TZako2_05, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako2_05");
static const bool kRegZ02_5Gene = RegisterObjectClass<TZ02_5Gene, int32_t, int32_t, int32_t, int32_t>("TZ02_5Gene");
static const bool kRegZako2_05_2 =
    RegisterObjectClass<TZako2_05_2, TJoint*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool>(
        "TZako2_05_2");
