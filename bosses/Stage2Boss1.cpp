/*
 * Runs the episode-2 first boss as a set of numbered actions, each with its own State and Timer
 * slot; State[1] and Timer[1] hold the eased move that every action shares. Each Move step
 * advances every action whose state is non-zero, then releases contact, hides an idle gauge,
 * undoes the hit flash and starts Death once HP falls below 1. The action order is: entrance, beam
 * volleys, homing fans, blade dash, then eye-laser sweeps. BeamVolleys starts HomingFans itself,
 * and the others hand over through ChooseNextAction. The last stand at a third of HP, and the
 * escape at the deadline, each clear the running actions and take over. The creation table calls
 * CanBuild before it builds the boss.
 */
#include "bosses/Stage2Boss1.h"

#include <algorithm>
#include <cmath>

#include "actors/Enemy.h"
#include "bosses/BossCommon.h"
#include "core/AllyLink.h"
#include "core/Definitions.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// The machine's sprite definition and its poses.
constexpr int32_t kDefinition = 0;
constexpr int32_t kFirstPose = 0;
constexpr int32_t kLastPose = 12;
// Parts that matter by number.
constexpr int32_t kEye = 1;
constexpr int32_t kEyeLens = 2;
constexpr int32_t kLauncher = 3;
constexpr int32_t kHomingLauncher = 8;
constexpr int32_t kCaptiveMount = 11;
constexpr int32_t kBlade = 12;
// The glow copies of the eye and its lens (with extra effects).
constexpr int32_t kEyeGlow = 22;
constexpr int32_t kEyeLensGlow = 23;
// The eye points 1787 (down-left) at its rest angle.
constexpr int32_t kEyeHeading = 1787;

// Spawns nothing when the boss has no world, and drops the created object, so the weapons below
// never keep what they fire.
void Spawn(TOBJList* W, const char* Name, const TObjectArgs& Args) {
  if (W) SpawnObject(*W, Name, Args);
}

}  // namespace

// Checks definition 0 for its first 21 parts (FlashParts) and for poses 0 to 12, plus glow copies
// when ExEffects is on.
bool TStage2Boss1::CanBuild(const TOBJList& World) {
  return BossDefinitionsFit(World, "TStage2Boss1", kDefinition, FlashParts, kFirstPose, kLastPose, ExEffects != 0);
}

TStage2Boss1::TStage2Boss1(TOBJList* Owner, int32_t X_, int32_t Y_) : TStage2Machine(Owner) {
  Name = "TStage2Boss1";
  X = X_;
  Y = Y_;
  // LockHP starts at full and Hit only ever lowers it to the lowest HP seen.
  MaxHP = HP = LockHP = 1000;
  Damage = 100;
  Armour = 20;
  Group = GroupEnemy;
  ScoreValue = 100000;
  CommanderBonus = 10000;
  IsCommander = true;
  AddSpriteParts(kDefinition, TexStageBoss, 16000, ExEffects != 0);
  // The blade stays harmless until step 3 of the blade dash switches it on.
  if (Parts[kBlade]) Parts[kBlade]->Sprite->Collidable = 0;
  if (Owner) {
    auto* g = new TBossGauge2(Owner, this, -128, 32);
    Owner->Add(g);
    Gauge = g;
  }
  // Starts the entrance; every other action waits for ChooseNextAction.
  State[0] = 1;
  // The captured ally rides on part 11 until the entrance shoots it.
  if (Owner) {
    // The captive is made 100 pixels left of the boss and is remembered even when it cannot be
    // hung on part 11, so the entrance laser and Teardown can still kill it.
    TOBJ* f = SpawnObject(*Owner, "TFriend", {X - 100, Y, 0.99, 4});
    if (auto* link = dynamic_cast<TAllyLink*>(f); link && Parts[kCaptiveMount]) {
      link->AttachToList(Parts[kCaptiveMount], this);
      CapturedFriend = f;
    } else if (f) {
      CapturedFriend = f;
    }
  }
}

// ---------------------------------------------------------------------------
// Small helpers

void TStage2Boss1::PartCentre(int32_t Index, float& PX, float& PY) const {
  // Falls back to the boss's own position when the part is missing, so callers always get a point.
  const TJoint* j = Parts[size_t(Index)];
  PX = j ? j->Sprite->X : float(X);
  PY = j ? j->Sprite->Y : float(Y);
}

void TStage2Boss1::PartPoint(int32_t Index, float DX, float DY, float& PX, float& PY) const {
  float cx = 0, cy = 0;
  PartCentre(Index, cx, cy);
  PX = cx + DX;
  PY = cy + DY;
  // The offset turns about the part's centre, so PartPoint(kLauncher, 32, -32) gives the centre
  // plus (32, -32) only while part 3's angle is 0.
  if (const TJoint* j = Parts[size_t(Index)]) RotateAround(PX, PY, j->Angle, cx, cy);
}

// Points into the world's motion definitions and not into this boss, so anything written here is
// still there after the boss is gone; it is null without a world or without a row for part 1.
int32_t* TStage2Boss1::EyeRestAngle() {
  if (!Owner || Owner->MotionDefs.empty()) return nullptr;
  auto& rows = Owner->MotionDefs[0].Rows;
  return rows.size() > size_t(kEye) ? &rows[size_t(kEye)].Angle : nullptr;
}

// With the timer at -1, the measuring call in EaseTo keeps it at -1 and then adds Step, so a move
// begun at Step 32 starts from progress 31.
void TStage2Boss1::BeginMove() {
  State[1] = 1;
  Timer[1] = -1;
}

// ---------------------------------------------------------------------------
// The boss machinery

void TStage2Boss1::EaseTo(int32_t TX, int32_t TY, int32_t Step) {
  // Unlike the base class, measuring keeps the timer the starter left, and
  // the timer runs only while a move is on.
  if (State[1] == 1) {
    // Keeps the progress across MeasureMove, whatever value MeasureMove leaves in the timer.
    const int32_t progress = Timer[1];
    MeasureMove(TX, TY);
    Timer[1] = progress;
  } else if (State[1] == 2) {
    // The eased distance for this step is applied along MoveHeading to the root part, which
    // carries every other part.
    const float v = EasedStep(Step);
    if (Parts[0]) Parts[0]->MoveBy(v * fx::Cos(MoveHeading), v * fx::Sin(MoveHeading));
    // The move ends once progress reaches 2048; at Step 32 from 0 that takes about 64 steps. The
    // timer is not advanced again after this, because State[1] is then 0.
    if (Timer[1] >= 2048) {
      State[1] = 0;
      Timer[1] = 0;
    }
  }
  // Progress advances only while a move is pending or running, so an idle boss keeps its timer at
  // 0.
  if (State[1] > 0) Timer[1] = WrapAdd(Timer[1], Step);
}

// Picks the pose for the move. Past progress 1500 the boss settles into pose 0. Before that, pose
// 4 is used when the heading is within a quarter turn of 0, such as 500 or 3500, and pose 3 for
// any other heading, such as 2048.
void TStage2Boss1::EaseToPosed(int32_t TX, int32_t TY, int32_t Step) {
  if (State[1] == 2) {
    if (Timer[1] > 1500) PlayMotion(0);
    else if (MoveHeading <= 1024 || MoveHeading >= 3072) PlayMotion(4);
    else PlayMotion(3);
  }
  EaseTo(TX, TY, Step);
}

void TStage2Boss1::Approach(int32_t TX, int32_t TY) {
  // When the stage scrolls slowly and the boss is within 100 pixels of the target's X, only a move
  // already under way goes on and none is started, so the boss holds still near its post.
  if (Owner && Owner->ScrollSpeed <= 10 && std::abs(X - TX) <= 100) {
    EaseTo(TX, TY, 32);
    return;
  }
  if (State[1] == 0) {
    State[1] = 1;
    Timer[1] = 0;
  }
  EaseTo(TX, TY, 32);
}

// Clears the finished action and its timer, then starts its successor. Entrance leads to beam
// volleys, fans to the blade dash, and the dash to a sweep. Sweeps repeat until three have fired,
// then the volleys come back with the count reset.
void TStage2Boss1::ChooseNextAction(int32_t Finished) {
  State[size_t(Finished)] = 0;
  Timer[size_t(Finished)] = -1;
  switch (Finished) {
    case 0: State[2] = 1; break;
    case 3: State[4] = 1; break;
    case 4: State[5] = 1; break;
    case 5:
      if (EyeLaserRounds >= 3) {
        EyeLaserRounds = 0;
        State[2] = 1;
      } else {
        State[5] = 1;
      }
      Timer[5] = -1;
      break;
    default: break;
  }
  // With MaxHP 1000, the last stand starts once HP is 333 or less, and only once. It leaves
  // State[1] alone, so a move already under way still finishes.
  if (double(MaxHP) / 3.0 >= double(HP) && State[6] == 0) {
    State[6] = 1;
    for (int i : {0, 2, 3, 4, 5}) State[size_t(i)] = 0;
  }
  CheckDeadline();
}

// Once the stage has scrolled to Deadline, this stops every action, including the last stand, and
// starts the escape, only once. It is called at several hand-over points so the escape can begin
// between actions.
void TStage2Boss1::CheckDeadline() {
  if (!Owner || Owner->ScrollDistance < Deadline || State[8] != 0) return;
  State[8] = 1;
  for (int i : {0, 2, 3, 4, 5, 6}) State[size_t(i)] = 0;
}

// Actions run in a fixed order each step, and only while the boss has HP. The eye glint and the
// drift run on every living step, whatever the action.
void TStage2Boss1::Move() {
  TOBJ::Move();
  ReadRoot();
  if (HP > 0) {
    if (State[0] > 0) Entrance();
    if (State[2] > 0) BeamVolleys();
    if (State[3] > 0) HomingFans();
    if (State[4] > 0) BladeDash();
    if (State[5] > 0) EyeLaserSweep();
    if (State[6] > 0) LastStand();
    if (State[8] > 0) Escape();
    EyeGlint();
    Drift();
  }
  ReleaseContact();
  HideIdleGauge();
  // Two steps after the last hit, the flash colour goes back on.
  if (WrapSub(Age, FlashFrame) == 2) {
    SetFlashRed(FlashParts, FlashColour);
    // One pixel back, however many hits pushed it.
    if (Parts[0]) Parts[0]->MoveBy(-1, 0);
  }
  // Death begins on the step HP drops below 1 and then runs every step, though the actions above
  // no longer run.
  if (HP < 1 && State[7] == 0) State[7] = 1;
  if (State[7] > 0) Death();
}

// Body contact always grazes. It deals damage only when the player's part 17 touches and its
// attack serial is newer than the last one counted, so each attack lands once.
void TStage2Boss1::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  ReadRoot();
  switch (Other->Group) {
    case GroupPlayer:
      Graze(Other);
      if (Other->PartHit[17] && Other->AttackSerial > AttackSerial) {
        if (PartHit[size_t(kEye)]) {
          // A light blow passes the armour whole.
          HP = WrapSub(HP, Other->Damage > Armour ? WrapSub(Other->Damage, Armour) : Other->Damage);
          SetFlashRed(FlashParts, 0);
          FlashFrame = Age;
        } else {
          // A body blow off the eye takes half its damage, with no armour taken off.
          HP = WrapSub(HP, Other->Damage / 2);
          fx::PlaySoundScaled(Owner, 35, 12, 60);
        }
        ShowGauge();
        if (Parts[0]) Parts[0]->MoveBy(1, 0);
        Sound(7, 7);
        AttackSerial = Other->AttackSerial;
      }
      break;
    case GroupPlayerShot:
      // A shot does damage only on the eye; elsewhere it still flashes, shakes and shows the
      // gauge.
      if (PartHit[size_t(kEye)]) {
        HP = WrapSub(HP, Other->Damage);
        SetFlashRed(FlashParts, 0);
        Sound(7, 7);
      } else {
        // Wasted on the armour: a clink, yet the boss still shakes.
        Sound(18, 7);
      }
      FlashFrame = Age;
      if (Parts[0]) Parts[0]->MoveBy(1, 0);
      ShowGauge();
      break;
    case GroupPlayerMissile:
      // A missile takes Damage minus Armour wherever it lands: 50 takes 30.
      HP = WrapSub(HP, WrapSub(Other->Damage, Armour));
      SetFlashRed(FlashParts, 0);
      FlashFrame = Age;
      if (Parts[0]) Parts[0]->MoveBy(1, 0);
      ShowGauge();
      // The missile that brings HP to 0 sets the score multiplier for the kill.
      if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  // HP and the lowest HP seen stay together after every hit.
  LockHP = std::min(LockHP, HP);
}

void TStage2Boss1::Kill() {
  TOBJ::Kill();
  if (TEnemyGauge2* g = Gauge.Get()) g->Kill();
}

void TStage2Boss1::Teardown() {
  // The blade trail is killed here in case the boss goes during step 4 of the dash.
  if (TOBJ* t = BladeTrace.Get()) t->Kill();
  BladeTrace = nullptr;
  // A captive still alive would keep its body on part 11, which goes with
  // this boss.
  if (TOBJ* f = CapturedFriend.Get(); f && !f->Dead) f->Kill();
  // Between the sweep's start and its shot, motion row 0 holds the aimed
  // eye instead of its rest angle.
  if (State[5] == 2 || State[5] == 3)
    if (int32_t* a = EyeRestAngle()) *a = SavedEyeAngle;
  TOBJ::Teardown();
}

// ---------------------------------------------------------------------------
// Weapons

void TStage2Boss1::FireFunBeam(int32_t K) {
  // Fires from part 3's centre along heading 2730 - 341 K. BeamVolleys passes K from 0 to 5,
  // giving headings 2730, 2389, 2048, 1707, 1366 and 1025.
  float cx = 0, cy = 0;
  PartCentre(kLauncher, cx, cy);
  const int32_t x = RoundToInt(double(cx)), y = RoundToInt(double(cy));
  Sound(17, 9);
  // The 21 particles scatter within 256 either side of the beam's heading, and only when effects
  // are on.
  if (EffectLevel > 0)
    for (int i = 0; i < 21; ++i) {
      const int32_t a = 2730 - 341 * K - 256 + Random(512);
      Spawn(Owner, "TParticle2", {x, y, 1, a, 5 + Random(15), 1 + Random(5)});
    }
  Spawn(Owner, "TFunBeamCore", {x, y, 2730 - 341 * K, 2});
  Spawn(Owner, "TMissileFlash", {x, y});
}

void TStage2Boss1::FireHomingBurst() {
  // The first core aims at the ship's position from the launcher point (32, -32); the two below
  // aim at random points on a 40-pixel grid.
  const TIntPos ship = Owner ? Owner->PlayerPosition() : TIntPos{};
  float px = 0, py = 0;
  PartPoint(kLauncher, 32, -32, px, py);
  Spawn(Owner, "TZakoHomingCore",
        {Trunc(px), Trunc(py), ship.X, ship.Y, GameRandom(Owner, 8) * 228 - 1024, 1});
  for (const auto& [dx, dy] : {std::pair{16.0f, -16.0f}, std::pair{48.0f, 16.0f}}) {
    PartPoint(kLauncher, dx, dy, px, py);
    const int32_t tx = GameRandom(Owner, 15) * 40;
    const int32_t ty = GameRandom(Owner, 15) * 40;
    const int32_t a = GameRandom(Owner, 8) * 228 - 1024;
    Spawn(Owner, "TZakoHomingCore", {Trunc(px), Trunc(py), tx, ty, a, 1});
  }
  Sound(17, 9);
}

void TStage2Boss1::FireHomingFan() {
  // The first five cores spread to X 0, 60, .., 240 with launch angles 228 to 1140; the second
  // five go to X 300 to 540 with the mirrored angles, so the fan covers the screen's width.
  const int32_t sx = Owner ? Owner->PlayerX : 0, sy = Owner ? Owner->PlayerY : 0;
  float px = 0, py = 0;
  // Targets near the ship are drawn again (a bounded redraw: the last
  // draw stands).
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t tx = i * 60;
    const int32_t ty = GameRandomUntil(Owner, 10, [&](int32_t v) { return !IsWithinDistance(tx, v * 40, sx, sy, 80); }) * 40;
    // Each core starts 4 pixels further along a diagonal from the launcher, so the ten do not
    // stack.
    PartPoint(kLauncher, float(20 + 4 * i), float(-28 + 4 * i), px, py);
    Spawn(Owner, "TZakoHomingCore", {Trunc(px), Trunc(py), tx, ty, 228 * i + 228, 3});
  }
  for (int32_t j = 0; j < 5; ++j) {
    const int32_t tx = 300 + 60 * j;
    const int32_t ty =
        GameRandomUntil(Owner, 10, [&](int32_t v) { return !IsWithinDistance(tx, v * 40 + 40, sx, sy, 80); }) * 40 +
        40;
    PartPoint(kLauncher, float(20 - 4 * j), float(-28 - 4 * j), px, py);
    Spawn(Owner, "TZakoHomingCore", {Trunc(px), Trunc(py), tx, ty, -228 * j - 228, 3});
  }
  Sound(17, 9);
}

void TStage2Boss1::ChargeEye(int32_t Angle) {
  // Looks only: the library generator.
  float cx = 0, cy = 0;
  // The glow sits at (-32, 32) from the eye's centre, turned by Angle + 261, so ChargeEye(261) in
  // the entrance places it for the rest pose. The light's size grows with the sweep's timer.
  PartCentre(kEye, cx, cy);
  float px = cx - 32, py = cy + 32;
  RotateAround(px, py, Angle + 261, cx, cy);
  const int32_t x = Trunc(px), y = Trunc(py);
  Spawn(Owner, "TBLight", {double(x), double(y), double(Timer[5]) * 0.04, 2000});
  // One random angle places both the particle on a 40-pixel ring and the charge's direction.
  const int32_t r = Random(4096);
  Spawn(Owner, "TParticle2", {x + RoundToInt(40.0 * double(fx::Cos(r))), y + RoundToInt(40.0 * double(fx::Sin(r))),
                              1, r, -1, 30});
  Spawn(Owner, "TParticle_charge", {x, y, r, 8, 8, 255, 192, 128});
}

void TStage2Boss1::AimEye() {
  float cx = 0, cy = 0;
  PartCentre(kEye, cx, cy);
  const int32_t ex = RoundToInt(double(cx)), ey = RoundToInt(double(cy));
  const int32_t sx = Owner ? Owner->PlayerX : 0, sy = Owner ? Owner->PlayerY : 0;
  // Gives the ship's direction relative to the eye's rest heading, in 4096 steps per turn.
  int32_t d = (AngleTo(float(ex), float(ey), float(sx), float(sy)) - kEyeHeading) & 4095;
  // The eye turns at most 767 either way from its rest angle.
  if (d >= 768 && d <= 3328) d = 0;
  // Writing into motion row 0 lets the PlayMotion(0) calls of the sweep turn the eye. Step 3 of
  // the sweep and Teardown put the saved angle back.
  if (int32_t* a = EyeRestAngle()) *a = d;
  ChargeEye(d);
}

void TStage2Boss1::FireEyeLaser() {
  // The laser leaves along the eye's current angle plus its rest heading, from the point (32, -16)
  // turned with it.
  const int32_t a = ((Parts[kEye] ? Parts[kEye]->Angle : 0) + kEyeHeading) & 4095;
  float cx = 0, cy = 0;
  PartCentre(kEye, cx, cy);
  float px = cx + 32, py = cy - 16;
  RotateAround(px, py, a, cx, cy);
  const int32_t x = RoundToInt(double(px)), y = RoundToInt(double(py));
  Spawn(Owner, "TEyeLaser", {x, y, a});
  Sound(21, 10);
  Spawn(Owner, "TParticleSpreader", {x, y, 24, a, 60, 255, 96, 96});
  // The recoil, carried out by the approach steps that follow.
  if (Parts[0])
    Parts[0]->SetTarget(X - RoundToInt(double(fx::Cos(a)) * 50), RoundToInt(double(Y) - double(fx::Sin(a)) * 50), 8);
}

void TStage2Boss1::FireHomingShot() {
  float px = 0, py = 0;
  // Fires from the homing launcher, part 8, at the point (80, -57) turned with it.
  PartPoint(kHomingLauncher, 80, -57, px, py);
  const int32_t x = Trunc(px), y = Trunc(py);
  Sound(22, 10);
  Spawn(Owner, "TMissileFlash", {x, y});
  Spawn(Owner, "TZakoHomingCore2", {x, y, GameRandom(Owner, 1024), 0});
}

void TStage2Boss1::FireAimedTriple() {
  float cx = 0, cy = 0;
  PartCentre(kEye, cx, cy);
  const int32_t x = RoundToInt(double(cx)), y = RoundToInt(double(cy));
  const int32_t sx = Owner ? Owner->PlayerX : 0, sy = Owner ? Owner->PlayerY : 0;
  // Three shots leave 340 apart, about a twelfth of a turn each side of the aim at the ship.
  const int32_t a = AngleTo(float(x), float(y), float(sx), float(sy)) & 4095;
  for (int32_t s : {a, a + 340, a - 340}) Spawn(Owner, "TZ01Shot2", {x, y, s, 5, 0});
  Spawn(Owner, "TFCircle", {x, y, 1, a, 0});
  Sound(24, 9);
}

void TStage2Boss1::EyeGlint() {
  float px = 0, py = 0;
  // Spawns one light on every living step at (-10, 8) from the eye, turned with it.
  PartPoint(kEye, -10, 8, px, py);
  Spawn(Owner, "TBossEyeLight", {Trunc(px), Trunc(py), 10});
}

void TStage2Boss1::HideEye() {
  // Parts 22 and 23 exist only when glow copies were made, which is why they are hidden only with
  // ExEffects on.
  for (int32_t i : {kEye, kEyeLens, kEyeGlow, kEyeLensGlow})
    if ((i < FlashParts || ExEffects) && Parts[size_t(i)]) Parts[size_t(i)]->Sprite->Visible = 0;
}

// ---------------------------------------------------------------------------
// Actions

void TStage2Boss1::Entrance() {
  const int32_t t = Timer[0];
  switch (State[0]) {
    // State[1] is raised here so that step 2's first EaseToPosed measures the path to (450, 250).
    case 1:
      State[1] = 1;
      NextStep(0);
      break;
    case 2:
      EaseToPosed(450, 250, 32);
      if (State[1] == 0) NextStep(0);
      break;
    case 3:
      PlayMotion(0);
      if (t > 30) {
        NextStep(0);
        Sound(16, 8);
      }
      break;
    case 4:
      // For 60 steps the eye charges at its rest angle; then the laser fires and the captive dies
      // with it.
      PlayMotion(1);
      ChargeEye(261);
      if (t > 60) {
        NextStep(0);
        FireEyeLaser();
        // The eye laser takes the captive: it explodes and leaves part 11.
        if (TOBJ* f = CapturedFriend.Get(); f && !f->Dead) f->Kill();
      }
      break;
    case 5:
      // Approach carries out the recoil target that FireEyeLaser set.
      if (Parts[0]) Parts[0]->Approach();
      PlayMotion(2);
      if (t > 30) NextStep(0);
      break;
    case 6:
      PlayMotion(0);
      if (t > 60) {
        // Returns at once, so the timer that ChooseNextAction cleared to -1 is not advanced.
        ChooseNextAction(0);
        // The eye becomes the weak point only after the entrance, so the boss cannot be hurt at
        // the eye before then.
        Spawn(Owner, "TWeakPoint2", {static_cast<TOBJ*>(this), kEye});
        return;
      }
      break;
    default: break;
  }
  Timer[0] = WrapAdd(Timer[0], 1);
}

void TStage2Boss1::BeamVolleys() {
  const int32_t t = Timer[2];
  switch (State[2]) {
    case 1:
      NextStep(2);
      BeginMove();
      break;
    case 2:
    case 4:
      // Both numbers are drawn in every step of this state, though only the
      // measuring call reads them.
      EntranceX = GameRandom(Owner, 3) * 64 + 320;
      // Step 2 draws from the higher set of heights (128 or above), and step 4 from heights 96
      // apart. The draw happens in each of the 21 steps, and only the first is measured.
      EntranceY = State[2] == 2 ? GameRandom(Owner, 2) * 128 + 128 : GameRandom(Owner, 3) * 96 + 96;
      EaseToPosed(EntranceX, EntranceY, 25);
      if (t > 20) NextStep(2);
      break;
    case 3:
    case 5:
      EaseToPosed(EntranceX, EntranceY, 25);
      // Six beams fire at t = 0, 10, .., 50. Step 3 sweeps K from 0 to 5, and step 5 from 5 back
      // to 0, so the two volleys sweep in opposite directions.
      if (t >= 0 && t <= 50 && t % 10 == 0) FireFunBeam(State[2] == 3 ? t / 10 : 5 - t / 10);
      // A volley lasts until the move ends, so beams whose time comes after the boss has arrived
      // are never fired.
      if (State[1] == 0) {
        NextStep(2);
        BeginMove();
        CheckDeadline();
      }
      break;
    case 6:
      EaseToPosed(450, 250, 32);
      // Aimed triples start after 20 steps and fire every 10 steps until the boss reaches (450,
      // 250).
      if (t > 20 && t % 10 == 0) FireAimedTriple();
      if (State[1] == 0) NextStep(2);
      break;
    case 7:
      PlayMotion(0);
      if (t % 10 == 0) FireAimedTriple();
      if (t > 30) {
        // Hands over to the homing fans directly rather than through ChooseNextAction. That skips
        // the last-stand check, which ChooseNextAction makes when the fans end.
        State[2] = 0;
        Timer[2] = -1;
        State[3] = 1;
        CheckDeadline();
        return;
      }
      break;
    default: break;
  }
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TStage2Boss1::HomingFans() {
  const int32_t t = Timer[3];
  switch (State[3]) {
    case 1:
      PlayMotion(5);
      if (t > 20) NextStep(3);
      break;
    case 2:
      PlayMotion(6);
      // The fan fires once, on the tenth step of the raise pose.
      if (t == 10) FireHomingFan();
      if (t > 30) NextStep(3);
      break;
    case 3:
      PlayMotion(0);
      if (t > 40) {
        ChooseNextAction(3);
        // Begins the move that the dash's first two steps carry to (550, 240).
        BeginMove();
        return;
      }
      break;
    default: break;
  }
  Timer[3] = WrapAdd(Timer[3], 1);
}

void TStage2Boss1::BladeDash() {
  const int32_t t = Timer[4];
  switch (State[4]) {
    case 1:
      PlayMotion(7);
      // EaseTo moves the boss only while a move is on; here that is the one HomingFans began.
      EaseTo(550, 240, 32);
      if (t > 10) NextStep(4);
      break;
    case 2:
      PlayMotion(8);
      EaseTo(550, 240, 32);
      if (t > 60) {
        NextStep(4);
        BeginMove();
      }
      break;
    case 3:
      PlayMotion(8);
      // A step of 80 makes the dash to (370, 240) far quicker than the 32-step moves.
      EaseTo(370, 240, 80);
      if (t > 15) {
        NextStep(4);
        // The trail follows part 12, and the blade now does damage. Both end together in step 4.
        if (Owner) BladeTrace = SpawnObject(*Owner, "TEnemyBladeTrace", {static_cast<TOBJ*>(this), kBlade, 240, 256});
        if (Parts[kBlade]) Parts[kBlade]->Sprite->Collidable = 1;
        Sound(47, 8);
      }
      break;
    case 4:
      PlayMotion(9);
      EaseTo(370, 240, 80);
      if (t > 60) {
        NextStep(4);
        BeginMove();
        if (TOBJ* b = BladeTrace.Get()) b->Kill();
        BladeTrace = nullptr;
        if (Parts[kBlade]) Parts[kBlade]->Sprite->Collidable = 0;
      }
      break;
    case 5:
      EaseToPosed(500, 240, 32);
      if (State[1] == 0) NextStep(4);
      break;
    case 6:
      PlayMotion(0);
      if (t > 30) {
        ChooseNextAction(4);
        return;
      }
      break;
    default: break;
  }
  Timer[4] = WrapAdd(Timer[4], 1);
}

void TStage2Boss1::EyeLaserSweep() {
  const int32_t t = Timer[5];
  switch (State[5]) {
    case 1:
      NextStep(5);
      BeginMove();
      Sound(16, 8);
      // Keeps the rest angle that AimEye overwrites during step 2.
      if (int32_t* a = EyeRestAngle()) SavedEyeAngle = *a;
      break;
    case 2:
      AimEye();
      PlayMotion(0);
      EaseTo(500, 240, 24);
      // Three homing shots go out in the first 60 steps of aiming, and the laser fires after 120.
      if (t == 0 || t == 30 || t == 60) FireHomingShot();
      if (t > 120) {
        NextStep(5);
        FireEyeLaser();
        EyeLaserRounds = WrapAdd(EyeLaserRounds, 1);
      }
      break;
    case 3:
      // Restores the rest angle before pose 10 plays, so the recoil pose no longer holds the aim.
      if (int32_t* a = EyeRestAngle()) *a = SavedEyeAngle;
      PlayMotion(10);
      if (Parts[0]) Parts[0]->Approach();
      if (t > 30) {
        NextStep(5);
        BeginMove();
      }
      break;
    case 4:
      PlayMotion(0);
      EaseTo(500, 240, 24);
      if (t > 60) {
        ChooseNextAction(5);
        return;
      }
      break;
    default: break;
  }
  Timer[5] = WrapAdd(Timer[5], 1);
}

void TStage2Boss1::LastStand() {
  const int32_t t = Timer[6];
  switch (State[6]) {
    case 1: NextStep(6); break;
    case 2:
      PlayMotion(5);
      if (t > 60) NextStep(6);
      break;
    case 3:
      PlayMotion(6);
      // After the first 10 steps of pose 6, the boss keeps switching to pose 11 and turning every
      // 4 steps, and fires a burst every 10 steps.
      if (t > 10) {
        if (t % 4 == 0) {
          PlayMotion(11);
          // The whole boss spins a full turn every 1024 steps.
          if (Parts[0]) Parts[0]->Rotate(16);
        }
        if (t % 10 == 0) FireHomingBurst();
      }
      // The last stand never ends by itself: it stays in step 3 until death or the escape, holding
      // near (500, 240).
      Approach(500, 240);
      CheckDeadline();
      break;
    default: break;
  }
  Timer[6] = WrapAdd(Timer[6], 1);
}

void TStage2Boss1::Death() {
  const int32_t t = Timer[7];
  switch (State[7]) {
    case 1: {
      NextStep(7);
      float cx = 0, cy = 0;
      // The big explosion marks the eye, and the eye parts are then hidden.
      PartCentre(kEye, cx, cy);
      Spawn(Owner, "TExplarge", {Trunc(cx), Trunc(cy), 1, true});
      HideEye();
      SetCollidable(false);
      HP = 0;
      LockHP = 0;
      if (TEnemyGauge2* g = Gauge.Get()) g->Hide();
      AwardScore();
      break;
    }
    case 2:
      PlayMotion(12);
      if (t > 30) {
        // After 30 steps the wreck drifts 0.2 right and falls ever faster: 0.3 pixels a step at t
        // = 60, and 0.9 at t = 120.
        if (Parts[0]) Parts[0]->MoveBy(0.2f, float(double(t - 30) / 100.0));
        float cx = 0, cy = 0;
        PartCentre(kLauncher, cx, cy);
        // Blood sprays opposite part 3's angle, half a turn round.
        const int32_t dir = ((Parts[kLauncher] ? Parts[kLauncher]->Angle : 0) + 2048) & 4095;
        Spawn(Owner, "TBlood", {Trunc(cx), Trunc(cy), dir});
      }
      if (Y > 400) {
        NextStep(7);
        Quake(Owner, 3, 120);
        Spawn(Owner, "TBoxContrl", {5});
        // Each part's draw priority rises by 8000 once the wreck reaches the water line at Y 400.
        for (TJoint* j : Parts)
          if (j) j->Sprite->Priority = uint16_t(j->Sprite->Priority + 8000);
        Sound(57, 0);
      }
      break;
    case 3:
      // The timer restarted: the wreck rises for 30 steps before it sinks.
      if (Parts[0]) Parts[0]->MoveBy(0.2f, float(double(t - 30) / 100.0));
      // Splashes appear every other step at X + 300 until the wreck passes Y 600.
      if (Age % 2 == 0) Spawn(Owner, "TSplash", {X + 300, 4.0});
      if (Y > 600) Kill();
      break;
    default: break;
  }
  Timer[7] = WrapAdd(Timer[7], 1);
}

void TStage2Boss1::Escape() {
  const int32_t t = Timer[8];
  switch (State[8]) {
    case 1:
      PlayMotion(0);
      if (t > 30) {
        NextStep(8);
        BeginMove();
      }
      break;
    case 2:
      // Flies off the top of the screen.
      EaseToPosed(320, -240, 32);
      if (State[1] == 0) {
        Kill();
        // Leaving costs the mothership 6000 HP and shows it damaged.
        if (Owner) Owner->MotherShipHP = WrapSub(Owner->MotherShipHP, 6000);
        Spawn(Owner, "TMotherShipDamaged", {X, Y});
        NextStep(8);
      }
      break;
    default: break;
  }
  Timer[8] = WrapAdd(Timer[8], 1);
}

static const bool kRegStage2Boss1 =
    RegisterObjectClass("TStage2Boss1", TObjectSignature{TArgKind::Number, TArgKind::Number},
                        [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                          // Makes no boss when the definitions do not fit; the creation table
                          // takes X and Y as its two numbers.
                          if (!TStage2Boss1::CanBuild(W)) return nullptr;
                          return new TStage2Boss1(&W, A.Int(0), A.Int(1));
                        });
