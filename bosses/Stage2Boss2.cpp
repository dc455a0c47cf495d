/*
 * Runs the episode-2 final boss: a one-part hull flanked by two TStage2Guard escorts, which it
 * creates and which report back to it, and eight TBoss2BeamCore laser heads. While guards remain,
 * it keeps repeating a duel that dodges the ship; once GuardsDown reaches 2, CheckGuards replaces
 * the duel with laser barrages. Each beam core traces its whole curved path toward a target in a
 * single Launch call, pushing every point into its trail. FollowBoss and ShiftTarget then carry
 * the trails and targets along with the hull as it moves. Separate actions take over for the stage
 * clock running low, for the opening cut scene and for death.
 */
#include "bosses/Stage2Boss2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "actors/Enemy.h"
#include "bosses/BossCommon.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "effects/EnemyTraces.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

constexpr int32_t kBossDef = 3;
// The hull, part 0, is the only part the boss itself needs; it plays no
// poses.
constexpr int32_t kBossParts = 1;
// Start headings of the eight lasers of a volley.
constexpr std::array<int32_t, 8> kLaunchAngles{1300, 2700, 1700, 2300, 500, -500, 800, -800};

int32_t Sign(int32_t V) { return V > 0 ? 1 : (V < 0 ? -1 : 0); }

}  // namespace

// ---------------------------------------------------------------------------
// TBoss2BeamCore

TBoss2BeamCore::TBoss2BeamCore(TOBJList* Owner) : TOBJ(Owner) {
  // An invisible 28 by 28 part serves as the pen that Launch steers; the visible laser is the
  // trail.
  Name = "TBoss2BeamCore";
  Group = GroupEffect;
  TJoint* j = AddBlankPart(0, 0, 0, 28, 28, 5000, 1);
  j->Sprite->Visible = 0;
  if (Owner) {
    auto* t = new TBoss2BeamTrace(Owner, 20, 48);
    Owner->Add(t);
    Trace = t;
  }
}

TBoss2BeamTrace* TBoss2BeamCore::GetTrace() const { return Trace.Get(); }

// The trail is a separate object in the world, so it is killed together with its core.
void TBoss2BeamCore::Teardown() {
  if (TBoss2BeamTrace* t = Trace.Get()) t->Kill();
}

// Builds the whole laser in one step. The core starts at (PX, PY) on StartAngle and takes
// PathPoints turns and moves, with each point going into the trail.
void TBoss2BeamCore::Launch(int32_t PX, int32_t PY, int32_t StartAngle) {
  X = LastX = PX;
  Y = LastY = PY;
  Angle = StartAngle & 4095;
  TJoint* part = Parts[0];
  part->MoveTo(float(PX), float(PY));
  part->SetAngle(Angle);
  TBoss2BeamTrace* trace = Trace.Get();
  if (trace) trace->ResetTrail(float(PX), float(PY), Angle);
  for (int32_t i = 0; i < PathPoints; ++i) {
    // Turn toward the target by about a twentieth of the remaining angle
    // plus one step.
    const int32_t h = RoundToInt(double(fx::ArcAngle(double(TargetY) - Y, double(TargetX) - X))) & 4095;
    const int32_t e = AngleDiff(h, Angle);
    const int32_t s = Sign(e);
    // An angle difference of 400 turns the pen by 21 units this step; the larger the difference,
    // the harder the turn.
    if (std::abs(e) == 2048) Angle = WrapSub(WrapAdd(Angle, Ceil(double(4095 - std::abs(e)) / 20.0) * -s), s);
    else Angle = WrapSub(Angle, WrapAdd(Ceil(double(e) / 20.0), s));
    // The laser slows, then speeds up: 30, 28, .. 10, then 12, 14, .. 68.
    const int32_t l = i <= 10 ? 30 - 2 * i : 2 * i - 10;
    part->SetAngle(Angle);
    part->MoveLocal(float(l), 0);
    // Rounding the pen's position to whole pixels gives the start of the next turn.
    X = RoundToInt(part->Sprite->X);
    Y = RoundToInt(part->Sprite->Y);
    if (trace) trace->PushPoint(float(X), float(Y), Angle);
  }
}

void TBoss2BeamCore::FollowBoss(int32_t BX, int32_t BY) {
  // Moves the whole trail by how far the boss has moved since the last call or since Launch, so a
  // laser drawn once stays attached to the hull.
  if (TBoss2BeamTrace* t = Trace.Get()) t->MoveBy(float(WrapSub(BX, LastX)), float(WrapSub(BY, LastY)));
  LastX = BX;
  LastY = BY;
}

void TBoss2BeamCore::SetTarget(int32_t TX, int32_t TY) {
  TargetX = TX;
  TargetY = TY;
}

void TBoss2BeamCore::ShiftTarget(int32_t DX, int32_t DY) {
  TargetX = WrapAdd(TargetX, DX);
  TargetY = WrapAdd(TargetY, DY);
}

void TBoss2BeamCore::SetFade(bool On) {
  if (TBoss2BeamTrace* t = Trace.Get()) t->SetFade(On);
}

// ---------------------------------------------------------------------------
// TStage2Boss2

bool TStage2Boss2::CanBuild(const TOBJList& World) {
  // Also needs the guard's and shield's definitions, logged under this boss's name as "no boss
  // made", because the constructor always makes two guards.
  return BossDefinitionsFit(World, "TStage2Boss2", kBossDef, kBossParts, 0, -1, ExEffects != 0) &&
         TStage2Guard::CanBuild(World, "TStage2Boss2", "boss");
}

TStage2Boss2::TStage2Boss2(TOBJList* Owner, int32_t X_, int32_t Y_) : TStage2Machine(Owner) {
  Name = "TStage2Boss2";
  X = X_;
  Y = Y_;
  MaxHP = HP = LockHP = 1500;
  Damage = 100;
  Armour = 20;
  AddSpriteParts(kBossDef, TexStageEnemy, 13000, ExEffects != 0);
  // Without a world the boss has its hull only: no gauge, no beam cores and no guards.
  if (!Owner) return;
  auto* g = new TBossGauge2(Owner, this, -128, 32);
  Owner->Add(g);
  Gauge = g;
  for (auto& c : BeamCores) {
    auto* core = new TBoss2BeamCore(Owner);
    Owner->Add(core);
    c = core;
  }
  for (int32_t gy : {150, 350}) {
    // The guards start 100 pixels left of the boss at heights 150 and 350, each told of this boss.
    auto* guard = new TStage2Guard(Owner, X_ - 100, gy, this);
    Owner->Add(guard);
  }
  // In the opening cut scene the boss only passes through, and neither enters nor fights.
  if (Owner->CutScene) State[5] = 1;
  else State[0] = 1;
}

void TStage2Boss2::Kill() {
  TOBJ::Kill();
  if (TEnemyGauge2* g = Gauge.Get()) g->Kill();
}

void TStage2Boss2::Teardown() {
  // Each core's own Teardown kills its trail.
  for (auto& c : BeamCores)
    if (TBoss2BeamCore* core = c.Get()) core->Kill();
}

void TStage2Boss2::Defeated() {
  TOBJ::Defeated();
  // Adds a big explosion at the hull's position to the base defeat.
  if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
}

void TStage2Boss2::Move() {
  TOBJList* w = Owner;
  // 1.
  TOBJ::Move();
  // Here the drift runs before the actions, and it runs even while the boss is dying.
  ReadRoot();
  Drift();
  // 2.
  if (HP > 0) {
    // Once the clock runs low, the time-out replaces every other action for good.
    if (State[6] != 0) {
      TimeOut();
    } else {
      if (State[0] > 0) Entrance();
      if (State[2] > 0) LaserBarrage();
      if (State[3] > 0) Duel();
      if (State[5] > 0) CutScenePass();
    }
    // The time-out starts when TimeLeft reaches TimeOutAt, and only once.
    if (w && w->TimeLeft <= TimeOutAt && State[6] == 0) State[6] = 1;
  }
  // 3.
  ReleaseContact();
  HideIdleGauge();
  // 4.
  if (WrapSub(Age, FlashFrame) == 2) {
    // Only the hull flashes, so one part is restored.
    SetFlashRed(1, FlashColour);
    if (Root()) Root()->MoveBy(-1, 0);
  }
  // 5.
  if (HP < 1 && State[4] == 0) State[4] = 1;
  if (State[4] > 0) Death();
  // 6.
  if (w && w->ScrollDistance > ClockLimit) w->ScrollDistance = ClockRewind;
}

// ---------------------------------------------------------------------------
// Moves

void TStage2Boss2::EaseTo(int32_t TX, int32_t TY, int32_t Step) {
  if (State[1] == 1) {
    // A move onto the point the boss stands on waits here, measuring
    // nothing and advancing nothing.
    if (TX == X && TY == Y) return;
    MeasureMove(TX, TY);
    return;
  }
  if (State[1] != 2) return;
  const float v = EasedStep(Step);
  const float dx = v * fx::Cos(MoveHeading), dy = v * fx::Sin(MoveHeading);
  if (Root()) Root()->MoveBy(dx, dy);
  const int32_t sx = RoundToInt(dx), sy = RoundToInt(dy);
  // The cores' targets move by the same rounded step as the hull, so their next Launch aims from
  // the same place relative to the boss.
  for (auto& c : BeamCores)
    if (TBoss2BeamCore* core = c.Get()) core->ShiftTarget(sx, sy);
  if (Timer[1] >= 2048) {
    State[1] = 0;
    Timer[1] = 0;
  }
  Timer[1] = WrapAdd(Timer[1], Step);
}

void TStage2Boss2::Approach(int32_t TX, int32_t TY) {
  // As in TStage2Boss1: near the target while the scroll is slow, only a move already under way
  // goes on.
  if (Owner && Owner->ScrollSpeed <= 10 && std::abs(WrapSub(X, TX)) <= 100) {
    EaseTo(TX, TY, 32);
    return;
  }
  if (State[1] == 0) {
    State[1] = 1;
    Timer[1] = 0;
  }
  EaseTo(TX, TY, 32);
}

bool TStage2Boss2::MoveDone() const {
  // For example, StartMove(500, Y) while X is already 500 counts as done at once.
  return State[1] == 0 || (State[1] == 1 && EntranceX == X && EntranceY == Y);
}

// ---------------------------------------------------------------------------
// The chooser

void TStage2Boss2::ChooseNextAction(int32_t Finished) {
  State[size_t(Finished)] = 0;
  Timer[size_t(Finished)] = -1;
  // The entrance and the duel both lead to a new duel; the barrage takes over only through
  // CheckGuards.
  if (Finished == 0 || Finished == 3) State[3] = 1;
  CheckGuards();
}

void TStage2Boss2::CheckGuards() {
  // When both guards are down, the barrage starts once and ends the entrance and the duel. The
  // barrage never runs at the same time as a duel.
  if (GuardsDown >= 2 && State[2] == 0) {
    State[2] = 1;
    State[0] = 0;
    State[3] = 0;
  }
  if (State[2] > 0 && State[3] > 0) State[3] = 0;
}

// ---------------------------------------------------------------------------
// Actions

void TStage2Boss2::Entrance() {
  switch (State[0]) {
    case 1:
      // The entrance eases at step 16 toward X 500, at the boss's current height.
      StartMove(500, Y);
      NextStep(0);
      break;
    case 2:
      EaseTo(EntranceX, EntranceY, 16);
      if (MoveDone()) {
        ChooseNextAction(0);
        return;
      }
      break;
    default: break;
  }
  Timer[0] = WrapAdd(Timer[0], 1);
}

int32_t TStage2Boss2::DodgeHeight() {
  auto lane = [](int32_t v) { return v * 100 + 40; };
  // The five lanes are at heights 40, 140, 240, 340 and 440.
  int32_t v = GameRandomUntil(Owner, 4, [&](int32_t d) { return lane(d) != Y; });
  // Every draw of this step may land on the boss's own height: it then takes
  // the next lane down (the bottom one wraps to the top).
  if (lane(v) == Y) v = (v + 1) % 5;
  return lane(v);
}

void TStage2Boss2::Duel() {
  const int32_t t = Timer[3];
  switch (State[3]) {
    case 1:
      NextStep(3);
      StartMove(500, 240);
      break;
    case 2: {
      // CheckGuards is checked in every step of the duel, so the barrage can start in the middle
      // of a duel.
      CheckGuards();
      EaseTo(500, 240, 16);
      Approach(500, 240);
      const TPlayerState ship = Owner ? Owner->PlayerState() : TPlayerState{};
      const double dx = double(ship.X) - X, dy = double(ship.Y) - Y;
      // Distance to the ship: a ship 120 pixels across and 90 up is 150 away, which is under 160,
      // so the boss fires and dodges.
      const int32_t d = RoundToInt(std::sqrt(dx * dx + dy * dy));
      if (d < 160) {
        FlankShot();
        // Jumps straight to the dodge and sets the timer to -1, so the dodge's step count starts
        // at 0.
        State[3] = 3;
        Timer[3] = -1;
        StartMove(500, DodgeHeight());
      }
      break;
    }
    case 3:
      EaseTo(EntranceX, EntranceY, 32);
      if (MoveDone()) NextStep(3);
      break;
    case 4:
      // After the dodge the boss waits 10 steps, then a new duel starts from step 1.
      if (t > 10) {
        ChooseNextAction(3);
        return;
      }
      break;
    default: break;
  }
  Timer[3] = WrapAdd(Timer[3], 1);
}

void TStage2Boss2::FlankShot() {
  Sound(22, 10);
  if (!Owner) return;
  SpawnObject(*Owner, "TMissileFlash", {X, Y});
  // Two homing cores leave from the hull at angles 512 and -512, an eighth of a turn each side.
  SpawnObject(*Owner, "TZakoHomingCore2", {X, Y, 512, 0});
  SpawnObject(*Owner, "TZakoHomingCore2", {X, Y, -512, 0});
}

void TStage2Boss2::LaunchLasers() {
  for (size_t i = 0; i < BeamCores.size(); ++i)
    if (TBoss2BeamCore* core = BeamCores[i].Get()) core->Launch(X, Y, kLaunchAngles[i]);
}

void TStage2Boss2::FollowBoss() {
  for (auto& c : BeamCores)
    if (TBoss2BeamCore* core = c.Get()) core->FollowBoss(X, Y);
}

void TStage2Boss2::LaserBarrage() {
  const int32_t t = Timer[2];
  switch (State[2]) {
    case 1:
      // The first volley comes 60 steps after the barrage starts.
      if (t == 60) NextStep(2);
      break;
    case 2: {
      // Every core aims at where the ship is at this moment, then all eight are drawn at once.
      const TPlayerState ship = Owner ? Owner->PlayerState() : TPlayerState{};
      for (auto& c : BeamCores)
        if (TBoss2BeamCore* core = c.Get()) core->SetTarget(ship.X, ship.Y);
      LaunchLasers();
      NextStep(2);
      break;
    }
    case 3:
      FollowBoss();
      // From t = 0 to 35, one core every 5 steps (cores 0 to 7) starts fading, each with a sound.
      if (t >= 0 && t <= 35 && t % 5 == 0) {
        if (TBoss2BeamCore* core = Core(t / 5)) core->SetFade(true);
        Sound(58, 9);
      }
      if (t > 60) {
        NextStep(2);
        int32_t ty = 240;
        // From the middle band (Y 100 to 380) the boss moves to the top or bottom edge, at 40 or
        // 440; from an edge it returns to 240.
        if (Y >= 100 && Y <= 380) ty = GameRandom(Owner, 1) == 1 ? 440 : 40;
        StartMove(500, ty);
      }
      break;
    case 4:
      FollowBoss();
      EaseTo(EntranceX, EntranceY, 16);
      if (MoveDone()) {
        NextStep(2);
        // The lasers stop fading only once the move ends, in time for the next volley.
        for (auto& c : BeamCores)
          if (TBoss2BeamCore* core = c.Get()) core->SetFade(false);
      }
      break;
    case 5:
      FollowBoss();
      if (t > 30) {
        // The next volley.
        State[2] = 2;
        Timer[2] = -1;
      }
      break;
    default: break;
  }
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TStage2Boss2::TimeOut() {
  TOBJList* w = Owner;
  const int32_t t = Timer[6];
  switch (State[6]) {
    case 1:
      // A warp effect appears at (600, 240) as the boss moves to (400, 240).
      if (w) SpawnObject(*w, "TWarp2D", {600, 240, 1});
      StartMove(400, 240);
      NextStep(6);
      break;
    case 2:
      EaseTo(EntranceX, EntranceY, 16);
      if (MoveDone()) NextStep(6);
      break;
    case 3:
      // Waits until TimeLeft is 250 or less, still counting its timer.
      if (w && w->TimeLeft > 250) break;
      StartMove(800, 240);
      SetCollidable(false);
      if (TEnemyGauge2* g = Gauge.Get()) g->Hide();
      // As it leaves, the boss can no longer be hit and shows no gauge.
      Group = GroupOverlay;
      NextStep(6);
      break;
    case 4:
      EaseTo(EntranceX, EntranceY, 48);
      // The hull is hidden once it passes X 600, and 20 steps later the stage's time runs out.
      if (X >= 600) {
        for (TJoint* j : Parts)
          if (j) j->Sprite->Visible = 0;
        NextStep(6);
      }
      break;
    case 5:
      if (t > 20) {
        Kill();
        if (w) w->ForceTimeOver();
      }
      break;
    default: break;
  }
  Timer[6] = WrapAdd(Timer[6], 1);
}

void TStage2Boss2::Wreck() {
  TJoint* root = Root();
  if (!root) return;
  // Shakes the hull 2 pixels up and down on alternate steps, so the shake adds no drift; smoke and
  // fire trail it.
  root->MoveBy(0, (Age & 1) ? 2.0f : -2.0f);
  if (!Owner) return;
  SpawnObject(*Owner, "TMotherShipSmoke", {X, Y, -3.0, -1.0, 1.5, 1.5});
  SpawnObject(*Owner, "TMotherShipSmoke", {X - 32, Y - 16, -3.0, -1.0, 1.2, 1.2});
  SpawnObject(*Owner, "TMotherShipFire", {X, Y, -3.0, -1.0, 1.0, 1.0});
}

void TStage2Boss2::Death() {
  TOBJList* w = Owner;
  TJoint* root = Root();
  const int32_t t = Timer[4];
  auto splash = [&](bool OnlyLow) {
    // Splashes come every other step; with OnlyLow set, only once the hull is below Y 400.
    if (w && (!OnlyLow || Y > 400) && Age % 2 == 0) SpawnObject(*w, "TSplash", {X, 5.0});
  };
  switch (State[4]) {
    case 1:
      NextStep(4);
      if (w) SpawnObject(*w, "TExplarge", {X, Y, 1, true});
      // Stops the music and records a kill multiplier above 1 for the stage. The stage counts as
      // cleared from the first death step on.
      fx::MusicStopAll(w);
      if (ScoreMultiplier > 1 && w) {
        SpawnObject(*w, "TMultiple", {ScoreMultiplier, X, Y});
        w->BossKillMultiplier = ScoreMultiplier;
      }
      SetCollidable(false);
      for (auto& c : BeamCores)
        if (TBoss2BeamCore* core = c.Get()) core->SetFade(false);
      HP = 0;
      LockHP = 0;
      if (TEnemyGauge2* g = Gauge.Get()) g->Hide();
      if (w) w->StageCleared = true;
      for (TJoint* j : Parts)
        if (j) j->Sprite->Priority = uint16_t(j->Sprite->Priority + 8000);
      break;
    case 2:
      // The fading trails follow the falling boss.
      LaunchLasers();
      Wreck();
      // After 120 steps the hull sinks, drifting left 0.5 and going down 0.01 faster each step.
      if (t > 120 && root) root->MoveBy(-0.5f, float(double(t - 120) * 0.01));
      splash(true);
      if (Y > 480) {
        NextStep(4);
        Quake(w, 3, 60);
      }
      break;
    case 3:
      Wreck();
      splash(true);
      if (root) {
        // Out of the sea and back in.
        root->MoveBy(-1, float(double(t) * 0.05 - 5.0));
        root->Rotate(16);
      }
      if (t > 30 && Y > 480) {
        NextStep(4);
        Quake(w, 3, 120);
        Sound(13, 0);
        if (w) SpawnObject(*w, "TBoxContrl", {3});
      }
      break;
    case 4:
      splash(false);
      // The hull slides 5 right and 5 down per step for 60 steps, then the clear frame is set.
      if (root) root->MoveBy(5, 5);
      if (t > 60) {
        Kill();
        if (w) w->ClearFrame = w->Frame;
      }
      break;
    default: break;
  }
  Timer[4] = WrapAdd(Timer[4], 1);
  // A player who has cleared the episode before may cut the rest short; the
  // submarine scene that follows a cleared episode 2 is then left out.
  if (w && BossSkipToResult(*w, w->Stage)) w->NoSubmarineDemo = true;
}

void TStage2Boss2::CutScenePass() {
  if (Root()) {
    // Moves 5.3 pixels plus the difference from a scroll speed of 5: at speed 5 that is 5.3 a
    // step, and at speed 2 it is 8.3. The boss is gone once past X 700.
    Root()->MoveBy(5.3f, 0);
    Root()->MoveBy(float(5 - (Owner ? Owner->ScrollSpeed : 5)), 0);
  }
  if (X > 700) Kill();
  Timer[5] = WrapAdd(Timer[5], 1);
}

// ---------------------------------------------------------------------------
// Hits

void TStage2Boss2::Hit(TOBJ* Other) {
  // Unlike TStage2Boss1, the boss has no weak point: every hit counts, and shots deal their full
  // damage.
  TOBJ::Hit(Other);
  ReadRoot();
  auto flash = [&]() {
    SetFlashRed(1, 0);
    FlashFrame = Age;
    ShowGauge();
    if (Root()) Root()->MoveBy(1, 0);
  };
  switch (Other->Group) {
    case GroupPlayer:
      Graze(Other);
      if (Other->PartHit[17] && Other->AttackSerial > AttackSerial) {
        HP = WrapSub(HP, Other->Damage > Armour ? WrapSub(Other->Damage, Armour) : Other->Damage);
        flash();
        Sound(7, 7);
        AttackSerial = Other->AttackSerial;
      }
      break;
    case GroupPlayerShot:
      HP = WrapSub(HP, Other->Damage);
      flash();
      Sound(7, 7);
      break;
    case GroupPlayerMissile:
      HP = WrapSub(HP, WrapSub(Other->Damage, Armour));
      flash();
      if (HP < 1) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  LockHP = std::min(LockHP, HP);
}

namespace {
// Registers the boss with its two numbers, X and Y, and the beam core under its own name.
const bool kRegistered = RegisterObjectClass("TStage2Boss2", TObjectSignature{TArgKind::Number, TArgKind::Number},
                                             [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                                               if (!TStage2Boss2::CanBuild(W)) return nullptr;
                                               return new TStage2Boss2(&W, A.Int(0), A.Int(1));
                                             }) &&
                         RegisterObjectClass<TBoss2BeamCore>("TBoss2BeamCore");
}  // namespace
