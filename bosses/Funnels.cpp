/*
 * Builds the funnel pods of a boss as four-part jointed bodies and moves them through one of three
 * flight patterns, plus the one-step laser segments some of them fire. Each TFunnel::Move reads
 * the root sprite's position and runs one step of the Flight state machine for its variant. It
 * then applies the scroll drift and spawns the trail, glow, gauge and hit-flash effects.
 * State[1]/Timer[1] drive flight, State[0]/Timer[0] the claw animation, Timer[2] the variant-2
 * beam cadence and Timer[3] the orbit phase. The world's BossMinionCount holds variants 1 and 2
 * until their group has arrived, and its Stage1BossSignal can send funnels away or kill them.
 */
#include "bosses/Funnels.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossCommon.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
// Where Launch puts the root when the entry spin ends; Delay becomes FireDelay.
struct TEntry {
  int32_t X, Y, Delay;
};
// Variant 0 picks with Index & 3, so indices 4 and up reuse these slots.
constexpr TEntry kEntry0[4] = {{700, -30, 0}, {700, 150, 0}, {700, 330, 0}, {700, 510, 0}};
// Variant 1 clamps Index to 0..5; Delay is added to the 20-step gap between its beams.
constexpr TEntry kEntry1[6] = {{700, 510, 30}, {700, 330, 20}, {700, 150, 10},
                               {700, -30, 30}, {400, 500, 20}, {400, -30, 10}};
// Variant 2 waits Delay steps of Timer[2] before its beam sight appears and fires 35 steps after
// that.
constexpr TEntry kEntry2[4] = {{700, 0, 60}, {100, -50, 40}, {-50, 330, 30}, {500, 510, 20}};
}  // namespace

TFunnel::TFunnel(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Variant_, int32_t Index_) : TOBJ(Owner) {
  Name = "TFunnel";
  X = X_;
  Y = Y_;
  Group = GroupFunnel;
  ScoreValue = 0;
  MaxHP = HP = LockHP = 20;
  Variant = Variant_;
  Index = Index_;
  // A variant-0 funnel with Index 2 makes three station hops before its first beam.
  LegsLeft = Index + 1;
  struct P {
    int tx, ty, tx2, ty2, w, h, prio, px, py, ax, ay;
  };
  // Texture rectangle, size, draw priority, pivot and offset from X, Y. Part 3 swaps ty and ty2 so
  // it mirrors part 2, and the two claws sit 2 px above and below the root.
  const P parts[4] = {{320, 304, 352, 336, 32, 32, 3000, 19, 15, 0, 0},
                      {352, 304, 384, 336, 32, 32, 3100, 4, 15, 0, 0},
                      {384, 304, 448, 336, 64, 32, 3200, 5, 21, 3, -2},
                      {384, 336, 448, 304, 64, 32, 3300, 5, 10, 3, 2}};
  for (int i = 0; i < 4; ++i) {
    const P& p = parts[i];
    TJoint* j = fx::AddPivotPart(*this, i, p.w, p.h, float(p.px), float(p.py), float(X + p.ax), float(Y + p.ay),
                                 uint16_t(p.prio), 1);
    if (!j) continue;
    j->Sprite->AddPattern(TexStageEnemy, uint16_t(p.tx), uint16_t(p.ty), uint16_t(p.tx2), uint16_t(p.ty2));
    // Parts 1..3 hang from part 0, so moving or turning the root carries them.
    if (i > 0 && Parts[0]) Parts[0]->Add(j);
  }
  // Each index starts 256 units further round: Index 0 gives 3072 and Index 5 gives 4352 % 4096 =
  // 256.
  if (Parts[0]) Parts[0]->SetAngle((3072 + 256 * Index) % 4096);
}

int32_t TFunnel::HeadingTo(int32_t PX, int32_t PY) const { return BossHeading(X, Y, PX, PY); }

void TFunnel::TurnPart(int32_t I, int32_t Angle, int32_t Divisor) {
  TJoint* j = Parts[size_t(I)];
  if (!j) return;
  // A zero step means the part is already on target, and no rotation call is made.
  const int32_t s = BossTurnStep(j->Angle, Angle, Divisor);
  if (s != 0) j->Rotate(s);
}

void TFunnel::Kill() {
  if (Owner) SpawnObject(*Owner, "TExpmiddle", {X, Y, AimAngle, 0, 0});
  TOBJ::Kill();
}

// State[0] = 1 opens the claws and 2 closes them; Move runs RunClaws while State[0] > 0. The two
// TFF spawns point 512 units either side of the root's reverse direction (angle + 2048).
void TFunnel::StartClaws(bool Open) {
  State[0] = Open ? 1 : 2;
  if (Owner) {
    SpawnObject(*Owner, "TFF", {X, Y, Parts[0]->Angle + 1536});
    SpawnObject(*Owner, "TFF", {X, Y, Parts[0]->Angle + 2560});
  }
}

// Claws turn 1/8 of the remaining gap per step. While opening, part 2 turns toward the root angle
// - 1024 and part 3 toward + 1024, and part 1 slides 2 px per step along its angle while t <= 6.
// The run ends, resetting State[0] and Timer[0], when part 2 reaches its target.
void TFunnel::RunClaws() {
  const int32_t t = Timer[0];
  const int32_t r = Parts[0]->Angle;
  if (State[0] == 1) {
    if (t == 1) fx::PlaySound(Owner, 25, 10);
    TurnPart(2, r + 3072, 8);
    TurnPart(3, r + 1024, 8);
    if (t <= 6) Parts[1]->MoveBy(-2 * fx::Cos(Parts[1]->Angle), -2 * fx::Sin(Parts[1]->Angle));
    if (Parts[2]->Angle == (r + 3072) % 4096) {
      State[0] = 0;
      Timer[0] = 0;
    }
  } else if (State[0] == 2) {
    TurnPart(2, r, 8);
    TurnPart(3, r, 8);
    if (t <= 6) Parts[1]->MoveBy(2 * fx::Cos(Parts[1]->Angle), 2 * fx::Sin(Parts[1]->Angle));
    if (Parts[2]->Angle == r) {
      State[0] = 0;
      Timer[0] = 0;
    }
  }
  Timer[0] = WrapAdd(Timer[0], 1);
}

void TFunnel::RootCentre(int32_t& CX, int32_t& CY) const {
  CX = Parts[0] ? RoundToInt(Parts[0]->Sprite->X) : X;
  CY = Parts[0] ? RoundToInt(Parts[0]->Sprite->Y) : Y;
}

void TFunnel::FireBeam(int32_t Mode) {
  if (!Owner) return;
  // From where the funnel is now: the column fires after its orbit step, so
  // X, Y of the start of the step would lag one step behind.
  int32_t cx = 0, cy = 0;
  // FireBeam is called both before and after Orbit, so it reads the root rather than X, Y.
  RootCentre(cx, cy);
  // Only the first four indices play the sound, which keeps a six-funnel volley from stacking it.
  if (Index < 4) fx::PlaySound(Owner, 17, 9);
  // 21 particles spread by Random(1536) - 768 around AimAngle, with randomised speed and life.
  if (EffectLevel > 0)
    for (int i = 0; i < 21; ++i) {
      const int32_t r = Random(1536);
      const int32_t sp = 5 + Random(15);
      const int32_t life = 1 + Random(5);
      SpawnObject(*Owner, "TParticle2", {cx, cy, 1, AimAngle + r - 768, sp, life});
    }
  SpawnObject(*Owner, "TFunBeamCore", {cx, cy, AimAngle, Mode});
  SpawnObject(*Owner, "TMissileFlash", {cx, cy});
}

void TFunnel::FireLasers(int32_t Alpha) {
  if (!Owner) return;
  // The pair starts at the funnel as it stands after this step's orbit move.
  int32_t cx = 0, cy = 0;
  RootCentre(cx, cy);
  // Only every fourth Age step gets g = 1; TFunLaser starts on cooldown unless CanGraze is 1, so
  // only those segments can grant a graze.
  const int32_t g = Age % 4 == 0 ? 1 : 0;
  // AimAngle 1000 with LaserSpread 800 gives segments at 1800 and 200.
  Owner->Add(new TFunLaser(Owner, cx, cy, AimAngle + LaserSpread, g, Alpha));
  Owner->Add(new TFunLaser(Owner, cx, cy, AimAngle - LaserSpread, g, Alpha));
}

// Drift ramps DriftSpeed by 0.2 per step until it reaches 5. When ScrollSpeed is 5 it sets
// DriftTimer to -1 and clears the latch. The increment then brings DriftTimer to 0, so Move decays
// the speed, and the next latched run restarts it from zero.
void TFunnel::Drift() {
  if (DriftTimer == 0) DriftSpeed = 0;
  if (DriftSpeed < 5) DriftSpeed += 0.2f;
  if (Owner && Owner->ScrollSpeed == 5) {
    DriftTimer = -1;
    DriftLatch = false;
  }
  DriftTimer = WrapAdd(DriftTimer, 1);
}

void TFunnel::StartFlight(int32_t SX, int32_t SY) {
  StationX = SX;
  StationY = SY;
  const double dx = double(SX) - X, dy = double(SY) - Y;
  // For a 500 px trip the 35-per-step flight needs 15 steps before Remaining drops to 0 or below.
  Remaining = float(RoundToInt(std::sqrt(dx * dx + dy * dy)));
  Heading = HeadingTo(SX, SY);
  Speed = 35;
  State[1] = 2;
}

void TFunnel::PickStation() {
  TOBJList& w = *Owner;
  // The table has 256 points: after a whole round without a station far
  // enough from the ship the last point tried is taken.
  for (int tries = 0; tries < 256; ++tries) {
    // Each index starts a quarter of the table apart, and the double modulo keeps negative
    // counters in range: counter -100 with Index 0 gives -100 % 256 = -100, then +256 = 156.
    const int32_t i = ((int32_t(StationCounter) + 64 * Index) % 256 + 256) % 256;
    StationX = w.StageFunnelPath[size_t(i)].X;
    StationY = w.StageFunnelPath[size_t(i)].Y;
    // The int8 counter wraps from 127 to -128 through the unsigned cast.
    StationCounter = int8_t(uint8_t(uint8_t(StationCounter) + 1));
    const double dx = double(StationX) - w.PlayerX, dy = double(StationY) - w.PlayerY;
    if (RoundToInt(std::sqrt(dx * dx + dy * dy)) >= 151) break;
  }
}

// Places the root on an ellipse around (CX, CY) with phase Timer[3]. Y subtracts the sine, and the
// phase is reduced once past 4095 before Step is added for the next call.
void TFunnel::Orbit(int32_t CX, int32_t CY, int32_t RX, int32_t RY, int32_t Step) {
  int32_t o = Timer[3];
  if (o > 4095) o -= 4096;
  Parts[0]->MoveTo(float(CX + RoundToInt(RX * double(fx::Cos(o)))), float(CY - RoundToInt(RY * double(fx::Sin(o)))));
  Timer[3] = o + Step;
}

// Each step pushes the root 30 forward along its own axis and turns it 48 units (-48 for variant
// 2). Once Timer[1] passes 60 it jumps to the entry slot. PrevX/PrevY are set to the new spot so
// Move draws no trail across the jump.
void TFunnel::Launch() {
  TJoint* root = Parts[0];
  root->MoveLocal(30, 0);
  root->Rotate(Variant == 2 ? -48 : 48);
  if (Timer[1] > 60) {
    Timer[1] = 0;
    State[1] = 1;
    const TEntry e = Variant == 0 ? kEntry0[Index & 3] : (Variant == 1 ? kEntry1[std::clamp(Index, 0, 5)] : kEntry2[Index & 3]);
    root->MoveTo(float(e.X), float(e.Y));
    FireDelay = e.Delay;
    X = RoundToInt(root->Sprite->X);
    Y = RoundToInt(root->Sprite->Y);
    PrevX = X;
    PrevY = Y;
  }
}

// Strict requires Timer[1] > Wait, otherwise Timer[1] >= Wait. The root backs off 30 and turns 64
// per step. The funnel is marked Dead, with no explosion, once it passes -64 on the left or top,
// 704 on the right or 544 at the bottom.
void TFunnel::Leave(int32_t Wait, bool Strict) {
  const bool due = Strict ? Timer[1] > Wait : Timer[1] >= Wait;
  if (!due) return;
  TJoint* root = Parts[0];
  root->MoveLocal(-30, 0);
  root->Rotate(64);
  X = RoundToInt(root->Sprite->X);
  Y = RoundToInt(root->Sprite->Y);
  if (X > 704 || Y > 544 || Y < -64 || X < -64) Dead = true;
}

// The return value divides the trail density in Move: 2 while a variant-1 funnel launches and
// while variants 1 and 2 orbit, else 1.
int32_t TFunnel::Flight() {
  TOBJList& w = *Owner;
  TJoint* root = Parts[0];
  if (State[1] == 0) {
    Launch();
    return Variant == 1 ? 2 : 1;
  }
  // Variant 0 cycles: 1 picks a station → 2 flies there → 1 again, or 3 once the hops run out → 4
  // after the beam → 1, or 5 to leave.
  if (Variant == 0) {
    switch (State[1]) {
      case 1:
        PickStation();
        StartFlight(StationX, StationY);
        Timer[1] = 0;
        root->MoveBy(DriftSpeed, 0);
        fx::PlaySound(Owner, 19, 6);
        break;
      case 2:
        TargetAngle = HeadingTo(w.PlayerX, w.PlayerY);
        // DriftSpeed is added to x so the funnel keeps pace with the scroll.
        root->MoveBy(Speed * fx::Cos(Heading) + DriftSpeed, Speed * fx::Sin(Heading));
        TurnPart(0, TargetAngle, 4);
        AimAngle = root->Angle;
        Remaining -= Speed;
        if (Remaining <= 0) {
          LegsLeft -= 1;
          Timer[1] = 0;
          State[1] = LegsLeft < 1 ? 3 : 1;
        }
        // This is checked after the arrival test, so it overrides a switch to 1 or 3.
        if (w.Stage1BossSignal == 1 || w.FunnelVariant != 0) {
          Timer[1] = 0;
          State[1] = 5;
        }
        break;
      case 3:
        SpawnObject(w, "TBeamSite", {X, Y, AimAngle, 5 * Timer[1]});
        root->MoveBy(DriftSpeed, 0);
        // The aim follows the ship only for Timer[1] 0..15 and is frozen for the rest of the
        // 36-step wind-up.
        if (Timer[1] <= 15) {
          TargetAngle = HeadingTo(w.PlayerX, w.PlayerY);
          TurnPart(0, TargetAngle, 4);
          AimAngle = root->Angle;
        }
        // StationCounter -7 with Index 1 gives -6 % 4 = -2, so LegsLeft becomes -1 and the funnel
        // fires again after a single hop.
        if (Timer[1] >= 36) {
          Timer[1] = 0;
          State[1] = 4;
          FireBeam(0);
          // The remainder keeps the sign of the sum.
          LegsLeft = (int32_t(StationCounter) + Index) % 4 + 1;
        }
        break;
      case 4:
        root->MoveBy(DriftSpeed, 0);
        if (Timer[1] >= 16) {
          Timer[1] = 0;
          State[1] = 1;
          // After 420 steps of Age, or on signal 1, the funnel leaves instead of hopping.
          if (Age > 420 || w.Stage1BossSignal == 1) {
            State[1] = 5;
            fx::PlaySound(Owner, 19, 6);
          }
        }
        break;
      case 5: Leave(16, false); break;
      default: break;
    }
    return 1;
  }
  if (Variant == 1) {
    switch (State[1]) {
      case 1: {
        // Six slots about 683 apart; Index 1 gives 3755. The same phase seeds Timer[3], so the
        // orbit starts where the flight ended.
        const int32_t b = (683 * Index + 3072) % 4096;
        StartFlight(470 + RoundToInt(30.0 * fx::Cos(b)), 240 - RoundToInt(220.0 * fx::Sin(b)));
        root->MoveBy(DriftSpeed, 0);
        root->SetAngle(2048);
        AimAngle = 2048;
        break;
      }
      case 2:
        root->MoveBy(Speed * fx::Cos(Heading) + DriftSpeed, Speed * fx::Sin(Heading));
        Remaining -= Speed;
        if (Remaining <= 0) {
          State[1] = 5;
          w.BossMinionCount = WrapAdd(w.BossMinionCount, 1);
        }
        break;
      case 5:
        // The funnel waits for exact equality with 6, the number of variant-1 entries.
        if (w.BossMinionCount == 6) {
          State[1] = 3;
          Timer[2] = 0;
          Timer[1] = 0;
          Timer[3] = (683 * Index + 3072) % 4096;
          Speed = 1;
        }
        break;
      case 3:
        Orbit(470, 240, 30, 220, 8);
        if (Timer[1] >= FireDelay + 20) {
          FireBeam(1);
          Timer[1] = 0;
        }
        // The funnel also leaves when the world's FunnelVariant stops being 1.
        if (Age > 660 || w.Stage1BossSignal == 1 || w.FunnelVariant != 1) {
          State[1] = 4;
          Timer[1] = 0;
          fx::PlaySound(Owner, 19, 6);
        }
        return 2;
      case 4: Leave(15, true); return 1;
      default: break;
    }
    return 1;
  }
  // Variant 2.
  auto face = [&]() {
    TargetAngle = HeadingTo(300, 240);
    root->SetAngle(TargetAngle);
    AimAngle = TargetAngle;
  };
  switch (State[1]) {
    case 1: {
      const int32_t b = (1024 * Index) % 4096;
      StartFlight(300 + RoundToInt(250.0 * fx::Cos(b)), 240 - RoundToInt(220.0 * fx::Sin(b)));
      root->MoveBy(DriftSpeed, 0);
      root->SetAngle(2048);
      AimAngle = 2048;
      break;
    }
    case 2:
      TargetAngle = HeadingTo(300, 240);
      root->MoveBy(Speed * fx::Cos(Heading) + DriftSpeed, Speed * fx::Sin(Heading));
      root->SetAngle(TargetAngle);
      Remaining -= Speed;
      if (Remaining <= 0) {
        State[1] = 6;
        w.BossMinionCount = WrapAdd(w.BossMinionCount, 1);
      }
      break;
    case 6:
      if (w.BossMinionCount == 4) {
        State[1] = 3;
        Timer[2] = 0;
        Timer[1] = 0;
        Timer[3] = (1024 * Index) % 4096;
        Speed = 1;
      }
      break;
    case 3: {
      face();
      const int32_t c = Timer[2];
      if (c >= FireDelay) SpawnObject(w, "TBeamSite", {X, Y, AimAngle, 5 * (c - FireDelay)});
      if (c >= FireDelay + 35) {
        FireBeam(0);
        Timer[2] = 0;
      }
      Timer[2] = WrapAdd(Timer[2], 1);
      Orbit(300, 240, 250, 220, 12);
      if (Timer[1] == 30) StartClaws(true);
      if (LaserSpread < 800) LaserSpread += 4;
      // The alpha ramps from 4 at Timer 61 to 252 at 123. From 124 it is 255, and only 255 makes a
      // segment collidable.
      if (Timer[1] > 60 && Timer[1] < 124) FireLasers(4 * Timer[1] - 240);
      if (Timer[1] > 123) FireLasers(255);
      if (Timer[1] > 400) {
        State[1] = 4;
        Timer[1] = 0;
      }
      if (Age > 4000 || w.Stage1BossSignal == 1) {
        State[1] = 5;
        Timer[1] = 0;
      }
      return 2;
    }
    case 4:
      face();
      Orbit(300, 240, 250, 220, 12);
      // From 800 in steps of 4 the spread hits 260 after 135 steps and stops at 256 one step
      // later.
      if (LaserSpread > 256) {
        LaserSpread -= 4;
        if (LaserSpread == 260 && w.Stage1BossSignal != 4) w.Stage1BossSignal = 3;
      }
      FireLasers(255);
      if (Timer[1] > 400) {
        // Resuming at 125 skips the claw opening and the alpha ramp, leaving 276 steps of full
        // lasers before the next switch.
        State[1] = 3;
        Timer[1] = 125;
        if (w.Stage1BossSignal != 4) w.Stage1BossSignal = 0;
      }
      if (Age > 4000 || w.Stage1BossSignal == 1) {
        State[1] = 5;
        Timer[1] = 0;
      }
      return 2;
    // The exit orbits for 60 steps while the lasers fade by 8 per step (Timer 29 gives 23) and the
    // claws close at 40. It then leaves; the wait of 60 is already met.
    case 5:
      face();
      if (Timer[1] < 60) Orbit(300, 240, 250, 220, 12);
      if (Timer[1] == 40) StartClaws(false);
      if (Timer[1] < 30) FireLasers(255 - 8 * Timer[1]);
      if (Timer[1] > 60) Leave(60, true);
      return 1;
    default: break;
  }
  return 1;
}

void TFunnel::Move() {
  // Without an owner or a root the funnel only does the base move.
  if (!Owner || !Parts[0]) {
    TOBJ::Move();
    return;
  }
  TOBJList& w = *Owner;
  TJoint* root = Parts[0];
  PrevX = X;
  PrevY = Y;
  X = RoundToInt(root->Sprite->X);
  Y = RoundToInt(root->Sprite->Y);
  const int32_t a = Flight();
  Timer[1] = WrapAdd(Timer[1], 1);
  // A scroll speed above 9 latches the drift; Drift clears it, and unlatched speed decays by 0.2
  // per step.
  if (w.ScrollSpeed > 9) DriftLatch = true;
  if (DriftLatch) Drift();
  if (!DriftLatch && DriftSpeed > 0) DriftSpeed -= 0.2f;
  // Signal 4 kills every funnel still alive.
  if (w.Stage1BossSignal == 4 && !Dead) Kill();
  X = RoundToInt(root->Sprite->X);
  Y = RoundToInt(root->Sprite->Y);
  const double dx = double(X) - PrevX, dy = double(Y) - PrevY;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d > 1) {
    // Dots are spaced 4 px apart, or 8 px with effects off, then thinned by a. A 35 px step with a
    // = 1 gives n = 9 and ten dots 3.5 px apart; with a = 2, n = 4 and five dots.
    const int32_t n = RoundToInt(d / (EffectLevel <= 0 ? 8.0 : 4.0) / a);
    for (int32_t j = 1; j <= n + 1; ++j)
      SpawnObject(w, "TFunLight",
                  {PrevX + RoundToInt(dx / (n + 1) * j), PrevY + RoundToInt(dy / (n + 1) * j), 1.0, false});
  }
  SpawnObject(w, "TBLight", {double(RoundToInt(X - 8.0 * fx::Cos(AimAngle))),
                             double(RoundToInt(Y - 8.0 * fx::Sin(AimAngle))), 1.0, 2000});
  if (State[0] > 0) RunClaws();
  if (HP < 1 && !Dead) Kill();
  if (GaugeShown && !Dead) SpawnObject(w, "TEnemyGauge", {X - 40, Y + 32, HP, MaxHP});
  if (WrapSub(Age, LastHitFrame) > 40) GaugeShown = false;
  // Two steps after a hit, colour component 1 is restored and the 3 px push from Hit is undone.
  if (WrapSub(Age, FlashFrame) == 2) {
    for (TJoint* j : Parts)
      if (j) j->Sprite->SetColorComponent(255, 1);
    root->MoveBy(-3, 0);
  }
  TOBJ::Move();
}

void TFunnel::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  if (Parts[0]) {
    // Truncates here where Move rounds; only player shots do damage.
    X = Trunc(Parts[0]->Sprite->X);
    Y = Trunc(Parts[0]->Sprite->Y);
  }
  if (Other->Group != GroupPlayerShot) return;
  HP = WrapSub(HP, Other->Damage);
  for (TJoint* j : Parts)
    if (j) j->Sprite->SetColorComponent(0, 1);
  FlashFrame = Age;
  if (Parts[0]) Parts[0]->MoveBy(3, 0);
  GaugeShown = true;
  LastHitFrame = Age;
}

// ---------------------------------------------------------------------------

TFunLaser::TFunLaser(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t CanGraze_, int32_t Alpha_)
    : TOBJ(Owner) {
  Name = "TFunLaser";
  X = X_;
  Y = Y_;
  Damage = 500;
  Group = GroupEnemyShot;
  // The remainder keeps the sign, so -300 stays -300.
  Angle = Angle_ % 4096;
  CanGraze = CanGraze_;
  Alpha = Alpha_ < 256 ? Alpha_ : 255;
  // Only CanGraze == 1 starts without cooldown.
  ContactCooldown = CanGraze != 1;
  TJoint* j = fx::AddPivotPart(*this, 0, 16, 16, 0, 8, float(X), float(Y), 4000, 3);
  if (!j) return;
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects1, 208, 112, 224, 128);
  s.AddHitArea({0, 4}, {0, 12}, {16, 12}, {16, 4}, 1);
  // Only full-alpha segments collide; fading ones are drawn a deeper red.
  if (Alpha == 255) {
    s.Collidable = 1;
    fx::SetRGB(s, 255, 196, 196);
  } else {
    s.Collidable = 0;
    fx::SetRGB(s, 255, 128, 128);
  }
  s.SetColorComponent(fx::LowByte(Alpha), 0);
  j->SetScale(50, 1);
  j->SetAngle(Angle);
}

// A segment lives one step; FireLasers spawns a fresh pair each step.
void TFunLaser::Move() {
  TOBJ::Move();
  Kill();
}

void TFunLaser::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  // A graze is granted once, only for a player contact that hit part 0.
  if (Other->Group == GroupPlayer && !ContactCooldown && Other->PartHit[0]) {
    if (Owner) AwardGrazeBonus(Owner, this);
    ContactCooldown = true;
    ContactFrame = Age;
  }
}

// The && chain makes both registrations run at static initialisation.
static const bool kRegFunnels =
    RegisterObjectClass<TFunnel, int32_t, int32_t, int32_t, int32_t>("TFunnel") &&
    RegisterObjectClass<TFunLaser, int32_t, int32_t, int32_t, int32_t, int32_t>("TFunLaser");
