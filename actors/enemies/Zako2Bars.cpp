/*
 * Builds a spinning bar obstacle, its glowing after-images and a spawner for it. TZako2_03 hangs
 * one or two bars, each with a blocking hit quad, and their end caps on a hub joint, so turning
 * and drifting part 0 moves the whole assembly. Each TRevBarBasic glow holds a weak reference to
 * its bar, follows the hub's turn, stretches, fades and dies with the bar. TZ02_3Gene releases
 * single bars at the ship's height until the scroll distance reaches 39000.
 */
#include "actors/enemies/Zako2Bars.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// The cells of the enemy sheet: episode 2's own, and those of the other
// episodes.
struct TBarCells {
  int HubX, HubY, BarX, BarY, CapX, CapY, GlowX, GlowY;
};
constexpr TBarCells kEpisode2Cells{273, 1, 369, 145, 385, 145, 369, 113};
constexpr TBarCells kOtherCells{193, 49, 289, 113, 305, 113, 289, 81};

const TBarCells& BarCells(const TOBJList* World) {
  return World && World->Stage == 1 ? kEpisode2Cells : kOtherCells;
}

constexpr int kBarLength = 470;
// Half a bar: the bar sprite is shifted by it to centre on the hub, and the caps sit 235 px either
// side at X ± kBarHalf.
constexpr int kBarHalf = kBarLength / 2;

}  // namespace

int32_t BarTurn(int32_t BarType) {
  // Types 0/1 and 2/3 are the same slow and fast spins with opposite signs; type 4, the single
  // bar, turns 16 per step.
  switch (BarType) {
    case 0: return -8;
    case 1: return 8;
    case 2: return -24;
    case 3: return 24;
    case 4: return 16;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// TZako2_03

TZako2_03::TZako2_03(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t StartAngle_, int32_t DriftSpeed_,
                     int32_t BarType_, bool Commander)
    : TOBJ(Owner), StartAngle(StartAngle_), BarType(BarType_), DriftSpeed(DriftSpeed_) {
  Name = "TZako2_03";
  Group = GroupObstacle;
  X = X_;
  Y = Y_;
  HP = MaxHP = LockHP = 200;
  Damage = 1000;
  IsCommander = Commander;
  const TBarCells& c = BarCells(Owner);
  TBrennox* device = Owner ? Owner->Device : nullptr;
  TJoint* hub = AddPart(device, TexStageEnemy, 0, c.HubX, c.HubY, 95, 95, 150, 0, 0, 0, 0, 47, 47, false);
  hub->MoveTo(float(X), float(Y));
  // Bars take parts 1..bars and caps the indexes after them: two bars use parts 1-2 with caps 3-6,
  // one bar uses part 1 with caps 2-3.
  const int bars = OneBar() ? 1 : 2;
  for (int b = 1; b <= bars; ++b) {
    TJoint* bar = AddBlankPart(b, 0, 0, kBarLength, 32, 16000, 3);
    TSpriteEX& s = *bar->Sprite;
    s.AddPattern(TexStageEnemy, uint16_t(c.BarX), uint16_t(c.BarY), uint16_t(c.BarX + 15), uint16_t(c.BarY + 31));
    // Flag 2: the bar stops everything it meets, ships, shots and enemies.
    s.AddHitArea({0, 4}, {0, 28}, {kBarLength, 28}, {kBarLength, 4}, 2);
    s.Collidable = 1;
    s.X += kBarHalf;
    s.Y += 16;
    bar->MoveTo(float(X), float(Y));
    hub->Add(bar);
  }
  // End caps: odd indexes at the right end, even ones at the left, turned.
  const int lastCap = OneBar() ? 3 : 6;
  for (int i = bars + 1; i <= lastCap; ++i) {
    TJoint* cap = AddBlankPart(i, 0, 0, 16, 32, 16000, 3);
    TSpriteEX& s = *cap->Sprite;
    s.AddPattern(TexStageEnemy, uint16_t(c.CapX), uint16_t(c.CapY), uint16_t(c.CapX + 15), uint16_t(c.CapY + 31));
    s.Y += 16;
    if (i % 2 == 1) {
      cap->MoveTo(float(X + kBarHalf), float(Y));
    } else {
      cap->MoveTo(float(X - kBarHalf), float(Y));
      cap->SetAngle(2048);
    }
    const int bar = OneBar() ? 1 : (i <= 4 ? 1 : 2);
    Parts[size_t(bar)]->Add(cap);
  }
  // The second bar is offset 1024 from the first, matching the after-image offsets 0, 1024, 2048
  // and 3072 that Move uses for two bars.
  if (!OneBar()) Parts[2]->SetAngle(1024);
  hub->SetAngle(StartAngle);
}

void TZako2_03::Move() {
  // 1.
  TOBJ::Move();
  // X and Y are read from the hub before this step's turn and drift, so the edge tests below see
  // last step's position.
  fx::PositionFromSprite(*this, 0);
  TJoint* hub = Parts[0];
  // 2./3.
  hub->Rotate(BarTurn(BarType));
  hub->MoveBy(float(-DriftSpeed), 0);
  // 4. A bar is removed far past the left edge; nothing else ends it.
  if (X < -250) {
    Kill();
  } else if (X < 900) {
    if (OneBar()) {
      SpawnAfterImages(0);
      SpawnAfterImages(2048);
    } else {
      for (int32_t a : {0, 1024, 2048, 3072}) SpawnAfterImages(a);
    }
  }
  // 5.
  if (WrapSub(Age, GrazeAge) >= 40) GrazeLatch = false;
}

void TZako2_03::SpawnAfterImages(int32_t AngleOffset) {
  if (!Owner) return;
  // The steady glow sits on the hub with Spread 20 and starts fading at age 1; the second is
  // jittered around it, narrower and fades later.
  Owner->Add(new TRevBarBasic(Owner, this, X, Y, AngleOffset, 20.0f, float(-DriftSpeed), 1));
  const int32_t r1 = Random(10), r2 = Random(10), r3 = Random(5), r4 = Random(10);
  Owner->Add(new TRevBarBasic(Owner, this, X + 2 * (r1 - 5), Y + 3 * (r2 - 5), AngleOffset, float(r3 + 1),
                              float(-DriftSpeed), r4 + 10));
}

void TZako2_03::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  fx::PositionFromSprite(*this, 0);
  switch (Other->Group) {
    case GroupPlayer: {
      // Only contact with the ship's part 0 grazes, and the latch allows one bonus until Move
      // clears it 40 steps after GrazeAge.
      if (Other->PartHit[0] && !GrazeLatch) {
        if (Owner) AwardGrazeBonus(Owner, this);
        GrazeLatch = true;
        GrazeAge = Age;
      }
      // The push always takes the first bar's quad, whichever bar touched.
      TJoint* core = Other->Parts[1];
      TJoint* bar = Parts[1];
      if (core && bar) {
        const THitAreaAry coreQuads = core->Sprite->GetHitAreas();
        const THitAreaAry barQuads = bar->Sprite->GetHitAreas();
        if (!coreQuads.empty() && !barQuads.empty()) {
          const THitArea& q = barQuads.front();
          // The ship is steered along the normal that QuadEdgeNormal gives for the core's first
          // corner against the bar's first quad.
          const TVector2 n = QuadEdgeNormal(coreQuads.front().P1, {q.P1, q.P2, q.P3, q.P4});
          SteerDirection(Other, n.X, n.Y);
        }
      }
      break;
    }
    case GroupPlayerShot:
    case GroupPlayerMissile: fx::PlaySound(Owner, 18, 7); break;
    default: break;
  }
  // LockHP follows HP down and never rises above it.
  LockHP = std::min(LockHP, HP);
}

void TZako2_03::Kill() { TOBJ::Kill(); }

// ---------------------------------------------------------------------------
// TRevBarBasic

TRevBarBasic::TRevBarBasic(TOBJList* Owner, TZako2_03* Parent_, int32_t X_, int32_t Y_, int32_t AngleOffset_,
                           float Spread_, float DriftX_, int32_t FadeStart_)
    : TOBJ(Owner),
      AngleOffset(AngleOffset_),
      Spread(Spread_),
      FadeStart(FadeStart_),
      Parent(Parent_),
      LastAngle(AngleOffset_),
      DriftX(DriftX_) {
  Name = "TRevBarBasic";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  const TBarCells& c = BarCells(Owner);
  TJoint* j = AddBlankPart(0, X, Y, 32, 32, 16000, 3);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexStageEnemy, uint16_t(c.GlowX), uint16_t(c.GlowY), uint16_t(c.GlowX + 31), uint16_t(c.GlowY + 31));
  s.MoveTo(0, 0);
  s.X += 8;
  s.Y += 16;
  s.MoveTo(float(X), float(Y));
  // Component 0 starts at 128; from FadeStart on, Move takes 16 per step, so it reaches 0 and the
  // glow dies after 8 fading steps.
  s.SetColorComponent(128, 0);
  const int32_t sx = Random(3), sy = Random(10);
  s.SetScale(float(3 + sx), 1.0f + 0.02f * float(sy));
  // The random base stretch is scaled horizontally by Spread / 10: Spread 20 doubles it, Spread 1
  // shrinks it to a tenth.
  s.Scale(0.1f * Spread, 1.0f);
  const int32_t hubAngle = Parent_ && Parent_->Parts[0] ? Parent_->Parts[0]->Angle : 0;
  j->SetSpriteAngle(Angle12(hubAngle + AngleOffset));
}

void TRevBarBasic::Move() {
  // 1.
  TOBJ::Move();
  // 2. The after-image never outlives its bar.
  TZako2_03* p = Parent.Get();
  if (!p || p->Dead || !p->Parts[0]) {
    Kill();
    return;
  }
  TJoint* j = Parts[0];
  TSpriteEX& s = *j->Sprite;
  const int32_t a = Angle12(p->Parts[0]->Angle + AngleOffset);
  float x = s.X, y = s.Y;
  // Rotating the stored position by LastAngle - a about the bar's X, Y carries the glow round with
  // the hub's turn since the last step.
  RotateAround(x, y, LastAngle - a, float(p->X), float(p->Y));
  // The angle is zeroed around Scale so the 1.05 by 0.98 stretch acts on the glow's own axes
  // before a is set back.
  j->SetSpriteAngle(0);
  s.Scale(1.05f, 0.98f);
  j->SetSpriteAngle(a);
  s.MoveTo(x, y);
  LastAngle = a;
  j->MoveBy(DriftX, 0);
  // 3./4.
  if (Age >= FadeStart) s.AddColorComponent(-16, 0);
  if (s.GetColorComponent(0) == 0) Kill();
}

// ---------------------------------------------------------------------------
// TZ02_3Gene

TZ02_3Gene::TZ02_3Gene(TOBJList* Owner, int32_t Pattern) : TSpawner(Owner, "TZ02_3Gene", 0, 0, Pattern) {}

void TZ02_3Gene::Move() {
  TOBJ::Move();
  TOBJList& w = *Owner;
  if (DistanceDue(800)) {
    // Single bar (type 4) at x 800 and the ship's Y, with a random start angle, drift 2 and no
    // commander flag.
    Release(new TZako2_03(Owner, 800, w.PlayerY, GameRandom(Owner, 4095), 2, 4, false));
    SpawnCount += 1;
  }
  Progress = WrapAdd(Progress, w.ScrollSpeed);
  if (w.ScrollDistance >= 39000) Kill();
}

static const bool kRegZako2_03 =
    RegisterObjectClass<TZako2_03, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako2_03");
static const bool kRegRevBar = RegisterObjectClass(
    "TRevBarBasic",
    TObjectSignature{{TArgKind::Object, TArgKind::Number, TArgKind::Number, TArgKind::Number, TArgKind::Number,
                      TArgKind::Number, TArgKind::Number}},
    [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
      // Any first argument that is not a TZako2_03 makes the factory return null, so nothing is
      // built.
      auto* parent = dynamic_cast<TZako2_03*>(A.Object(0));
      if (!parent) return nullptr;
      return new TRevBarBasic(&W, parent, A.Int(1), A.Int(2), A.Int(3), A.Float(4), A.Float(5), A.Int(6));
    });
static const bool kRegZ02_3Gene = RegisterObjectClass<TZ02_3Gene, int32_t>("TZ02_3Gene");
