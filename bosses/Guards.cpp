/*
 * Provides the guard escorts of a boss and the three-piece shield one of them carries.
 * TStage2GuardBWS hangs its pieces from a guard joint and can drop them one at a time to fall and
 * spin away. TStage2Guard runs separate action machines each step: State[0] entry, State[2] gun
 * run, State[3] blade dash, State[4] retreat and State[5] cut-scene pass, each with its own Timer
 * slot. All of them steer through the shared eased move in State[1]/Timer[1]. ChooseNextAction
 * ends one action and starts the next, and TStage4Guard reuses the body with its own entry and a
 * deadline-driven retreat.
 */
#include "bosses/Guards.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossCommon.h"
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

// Sprite definitions and motion rows of the guards.
constexpr int32_t kGuardDef = 1;
constexpr int32_t kStage4GuardDef = 7;
constexpr int32_t kShieldDef = 2;
// Pose rows kPoseIdle..kPoseSlash are the range checked by BossDefinitionsFit.
constexpr int32_t kPoseIdle = 13;
constexpr int32_t kPoseStart = 14;
constexpr int32_t kPoseThrow = 15;
constexpr int32_t kPoseLeft = 16;
constexpr int32_t kPoseRight = 17;
constexpr int32_t kPoseAim = 18;
constexpr int32_t kPoseDashReady = 19;
constexpr int32_t kPoseDashFollow = 20;
constexpr int32_t kPoseSlash = 21;
// Parts 0..12 are the guard itself; the glow copies follow.
constexpr int kGuardParts = 13;
constexpr int kShieldPieces = 3;
// The muzzle is measured from kGunArm, kBlade is collidable only during a dash, and the shield
// pieces hang from kShieldMount.
constexpr int kGunArm = 6;
constexpr int kBlade = 12;
constexpr int kShieldMount = 1;

}  // namespace

// ---------------------------------------------------------------------------
// TStage2GuardBWS

bool TStage2GuardBWS::CanBuild(const TOBJList& World) {
  return BossDefinitionsFit(World, "TStage2GuardBWS", kShieldDef, kShieldPieces, 0, -1, false, "shield");
}

// Piece 0 sits at +65,+5, and pieces 1 and 2 at +32,+15 turned 1024. Each gets a negative
// FallSpeed, so a released piece first rises and then falls as Move adds 0.2 per step. From -5 it
// stops rising after 25 steps.
TStage2GuardBWS::TStage2GuardBWS(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TStage2GuardBWS";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  AddSpriteParts(kShieldDef, TexStageEnemy, 15000, false);
  for (int i = 0; i < kShieldPieces; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (!j) continue;
    j->FollowParentAngle = 1;
    if (i == 0) {
      j->MoveTo(float(X + 65), float(Y + 5));
    } else {
      j->MoveTo(float(X + 32), float(Y + 15));
      j->SetAngle(1024);
    }
    FallSpeed[size_t(i)] = -float(3 + Random(5));
  }
  if (Parts[2]) fx::SetRGB(*Parts[2]->Sprite, 0, 0, 0);
}

TJoint* TStage2GuardBWS::GuardJoint() const {
  TOBJ* g = Guard.Get();
  // Null once the guard is gone or the part index is out of range.
  return g && GuardPart >= 0 && GuardPart < MaxObjectParts ? g->Parts[size_t(GuardPart)] : nullptr;
}

// Each existing piece becomes a child of the guard's joint, and JointIndex keeps the slot of the
// first one. With no joint nothing is attached.
void TStage2GuardBWS::AttachTo(TOBJ* GuardObj, int32_t PartIndex) {
  Guard = GuardObj;
  GuardPart = PartIndex;
  TJoint* joint = GuardJoint();
  if (!joint) return;
  JointIndex = -1;
  for (int i = 0; i < 3; ++i) {
    if (!Parts[size_t(i)]) continue;
    const int32_t at = joint->Add(Parts[size_t(i)]);
    if (JointIndex < 0) JointIndex = at;
  }
}

void TStage2GuardBWS::Detach(int32_t I) {
  TJoint* joint = GuardJoint();
  TJoint* piece = Parts[size_t(I)];
  if (!joint || !piece) return;
  // By identity: the guard's joint may list other children after the
  // pieces, and a piece may already have left.
  const int32_t at = joint->IndexOf(piece);
  if (at >= 0) joint->Delete(at);
}

void TStage2GuardBWS::Release(int32_t I) {
  // Indices outside 0..2 are ignored. Falling is set first, so the next Move starts the fall.
  if (I < 0 || I > 2) return;
  Falling[size_t(I)] = true;
  Detach(I);
}

void TStage2GuardBWS::Move() {
  TOBJ::Move();
  for (int i = 0; i < 3; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (!Falling[size_t(i)] || !j) continue;
    // Falling pieces move 30 left per step and spin -100.
    j->MoveBy(-30, FallSpeed[size_t(i)]);
    FallSpeed[size_t(i)] += 0.2f;
    j->Rotate(-100);
  }
  // Only piece 2's position decides removal, and never during a cut scene.
  if (Owner && !Owner->CutScene && Parts[2] && Parts[2]->Sprite->X < -100) Kill();
}

void TStage2GuardBWS::Teardown() {
  for (int i = 0; i < 3; ++i) Detach(i);
}

// ---------------------------------------------------------------------------
// TStage2Guard

bool TStage2Guard::CanBuild(const TOBJList& World, std::string_view Class, std::string_view Made) {
  // Both the guard body and the shield must fit; Made is passed through as the label.
  return BossDefinitionsFit(World, Class, kGuardDef, kGuardParts, kPoseIdle, kPoseSlash, ExEffects != 0, Made) &&
         BossDefinitionsFit(World, Class, kShieldDef, kShieldPieces, 0, -1, false, Made);
}

// Shared construction for both guard kinds. The blade starts non-collidable, and the gauge is kept
// in Gauge so Kill can remove it.
TStage2Guard::TStage2Guard(TOBJList* Owner, int32_t X_, int32_t Y_, const TGuardLook& Look)
    : TStage2Machine(Owner) {
  Name = Look.Name;
  X = X_;
  Y = Y_;
  MaxHP = HP = LockHP = 480;
  Damage = 100;
  Armour = 0;
  ScoreValue = 50000;
  AddSpriteParts(Look.SpriteDef, TexStageEnemy, 16000, ExEffects != 0);
  if (Parts[kBlade]) Parts[kBlade]->Sprite->Collidable = 0;
  if (Owner) {
    auto* g = new TEnemyGauge2(Owner, this, -128, 32);
    Owner->Add(g);
    Gauge = g;
  }
}

// LowerLane picks which band PickSpot uses. In a cut scene only the pass runs; otherwise the entry
// starts.
TStage2Guard::TStage2Guard(TOBJList* Owner, int32_t X_, int32_t Y_, TOBJ* BossObj)
    : TStage2Guard(Owner, X_, Y_, TGuardLook{"TStage2Guard", kGuardDef}) {
  Boss = BossObj;
  LowerLane = Y_ >= 240;
  SetMotion(kPoseStart);
  if (Owner) {
    auto* arms = new TStage2GuardBWS(Owner, X_, Y_);
    Owner->Add(arms);
    arms->AttachTo(this, kShieldMount);
    Arms = arms;
  }
  if (Owner && Owner->CutScene) State[5] = 1;
  else State[0] = 1;
}

void TStage2Guard::Upkeep() {
  ReleaseContact();
  HideIdleGauge();
  // Two steps after Flash, the tint goes back to FlashColour and the 1 px push is undone.
  if (WrapSub(Age, FlashFrame) == 2) {
    SetFlashRed(kGuardParts, FlashColour);
    if (Root()) Root()->MoveBy(-1, 0);
  }
}

// Every active action runs in this fixed order each step, then Drift.
void TStage2Guard::RunActions(bool WithCutScene) {
  if (State[0] > 0) Enter();
  if (State[2] > 0) GunRun();
  if (State[3] > 0) GuardBladeDash();
  if (State[4] > 0) Retreat();
  if (WithCutScene && State[5] > 0) CutScenePass();
  Drift();
}

void TStage2Guard::Move() {
  TOBJ::Move();
  ReadRoot();
  if (HP > 0) RunActions(true);
  Upkeep();
  if (HP <= 0 && !Dead) {
    Defeated();
    // The boss is told only when it is a TGuardedBoss and still alive.
    if (auto* b = dynamic_cast<TGuardedBoss*>(Boss.Get()); b && !Boss->Dead) b->GuardDown();
  }
}

void TStage2Guard::Flash() {
  SetFlashRed(kGuardParts, 0);
  FlashFrame = Age;
  ShowGauge();
  if (Root()) Root()->MoveBy(1, 0);
}

void TStage2Guard::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  switch (Other->Group) {
    case GroupPlayer:
      Graze(Other);
      // Body contact hurts only through PartHit[17], and each player AttackSerial counts once.
      if (Other->PartHit[17] && Other->AttackSerial > AttackSerial) {
        HP = WrapSub(HP, Other->Damage);
        Flash();
        Sound(7, 7);
        AttackSerial = Other->AttackSerial;
      }
      break;
    case GroupPlayerShot:
    case GroupPlayerMissile:
      HP = WrapSub(HP, Other->Damage);
      Flash();
      Sound(7, 7);
      // The final shot's multiplier is taken for scoring.
      if (HP < 1) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  // LockHP only ever falls to the lowest HP seen.
  LockHP = std::min(LockHP, HP);
}

void TStage2Guard::Kill() {
  TOBJ::Kill();
  if (TEnemyGauge2* g = Gauge.Get()) g->Kill();
  // Once all pieces are released they fall and remove themselves, so the shield is killed only
  // before that.
  if (!ArmsDetached)
    if (TStage2GuardBWS* a = Arms.Get()) a->Kill();
}

void TStage2Guard::Teardown() {
  if (TOBJ* t = BladeTrace.Get()) t->Kill();
  BladeTrace = nullptr;
}

void TStage2Guard::Defeated() {
  TOBJ::Defeated();
  if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
}

// ---------------------------------------------------------------------------
// Moves

void TStage2Guard::EaseTo(int32_t TX, int32_t TY, int32_t Step) {
  // State[1] = 1 measures the move, and 2 glides by EasedStep along MoveHeading. Timer[1] grows by
  // Step each call and the glide ends at 2048: 128 calls at step 16, 64 at 32, 43 at 48.
  if (State[1] == 1) {
    MeasureMove(TX, TY);
  } else if (State[1] == 2) {
    const float v = EasedStep(Step);
    if (Root()) Root()->MoveBy(v * fx::Cos(MoveHeading), v * fx::Sin(MoveHeading));
    if (Timer[1] >= 2048) {
      State[1] = 0;
      Timer[1] = 0;
    }
  }
  Timer[1] = WrapAdd(Timer[1], Step);
}

void TStage2Guard::EaseToPosed(int32_t TX, int32_t TY, int32_t Step) {
  if (State[1] == 2) {
    // Idle for the tail of the glide (Timer[1] > 1500), right when the heading is within a quarter
    // turn of 0, else left; heading 2048 gives left.
    if (Timer[1] > 1500) PlayMotion(kPoseIdle);
    else if (MoveHeading <= 1024 || MoveHeading >= 3072) PlayMotion(kPoseRight);
    else PlayMotion(kPoseLeft);
  }
  EaseTo(TX, TY, Step);
}

void TStage2Guard::PickSpot() {
  // State[1] = 1 makes the next EaseTo measure toward the new spot.
  State[1] = 1;
  // x is drawn before y.
  EntranceX = GameRandom(Owner, 3) * 50 + 400;
  // The lower lane starts at y 230 and the upper at 50, in steps of 50.
  EntranceY = LowerLane ? GameRandom(Owner, 4) * 50 + 230 : GameRandom(Owner, 4) * 50 + 50;
}

// ---------------------------------------------------------------------------
// Actions

void TStage2Guard::ChooseNextAction(int32_t Finished) {
  State[size_t(Finished)] = 0;
  // At -1 the caller's closing WrapAdd leaves the finished timer at 0.
  Timer[size_t(Finished)] = -1;
  if (Finished == 0) {
    State[2] = 1;
  } else if (Finished == 2) {
    ShotRounds += 1;
    const int32_t r = GameRandom(Owner, 5);
    // With ShotRounds 1 the gun run repeats only when r is at least 2, so a dash grows likelier
    // each round.
    if (r > ShotRounds) {
      State[2] = 1;
    } else {
      State[3] = 1;
      ShotRounds = 0;
    }
  } else if (Finished == 3) {
    State[2] = 1;
  }
  // A cleared stage overrides any choice with the retreat.
  if (Owner && Owner->StageCleared) {
    State[4] = 1;
    State[2] = 0;
    State[3] = 0;
  }
}

void TStage2Guard::Enter() {
  const int32_t t = Timer[0];
  switch (State[0]) {
    case 1:
      NextStep(0);
      StartMove(400, Y);
      break;
    case 2:
      EaseTo(EntranceX, EntranceY, 16);
      // The 128-step glide is cut short here and stays frozen until the
      // next move starts.
      if (t == 120) NextStep(0);
      break;
    case 3:
      // Piece 0 is thrown at t 20. At t 40 the next spot is 450 or more in x and from 50 above the
      // current Y.
      PlayMotion(kPoseThrow);
      if (t == 20)
        if (TStage2GuardBWS* a = Arms.Get()) a->Release(0);
      if (t == 40) {
        NextStep(0);
        const int32_t tx = GameRandom(Owner, 3) * 50 + 450;
        const int32_t ty = GameRandom(Owner, 4) * 25 + Y - 50;
        StartMove(tx, ty);
      }
      break;
    case 4:
      EaseToPosed(EntranceX, EntranceY, 32);
      // Pieces 1 and 2 drop 10 steps apart; only after the last is ArmsDetached set.
      if (t == 0)
        if (TStage2GuardBWS* a = Arms.Get()) a->Release(1);
      if (t == 10) {
        if (TStage2GuardBWS* a = Arms.Get()) a->Release(2);
        ArmsDetached = true;
      }
      if (State[1] == 0) ChooseNextAction(0);
      break;
    default: break;
  }
  Timer[0] = WrapAdd(Timer[0], 1);
}

void TStage2Guard::GunRun() {
  const int32_t t = Timer[2];
  switch (State[2]) {
    case 1:
      NextStep(2);
      PickSpot();
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 20);
      // Switches to aiming partway through the glide, once Timer[1] passes 1000.
      if (Timer[1] > 1000) NextStep(2);
      break;
    case 3:
      AimGun();
      PlayMotion(kPoseAim);
      EaseTo(EntranceX, EntranceY, 20);
      if (State[1] == 0) NextStep(2);
      break;
    case 4:
      AimGun();
      PlayMotion(kPoseAim);
      // Fires when t is a multiple of 5 and ends when t passes 20, so from t = 0 that is five
      // shots.
      if (t % 5 == 0) FireGun();
      if (t > 20) ChooseNextAction(2);
      break;
    default: break;
  }
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TStage2Guard::GuardBladeDash() {
  const int32_t t = Timer[3];
  switch (State[3]) {
    case 1:
      NextStep(3);
      PickSpot();
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 20);
      if (Timer[1] > 1000) NextStep(3);
      break;
    case 3:
      PlayMotion(kPoseDashReady);
      EaseTo(EntranceX, EntranceY, 20);
      if (State[1] == 0) {
        NextStep(3);
        // Just behind the ship.
        StartMove(WrapAdd(Owner ? Owner->PlayerX : 0, 128), Owner ? Owner->PlayerY : 0);
      }
      break;
    case 4:
      EaseTo(EntranceX, EntranceY, 48);
      // The strike lasts from halfway through the 48-step glide to its end. The blade is made
      // collidable and any old trace is replaced.
      if (Timer[1] > 1000) {
        NextStep(3);
        if (Parts[kBlade]) Parts[kBlade]->Sprite->Collidable = 1;
        if (TOBJ* old = BladeTrace.Get()) old->Kill();
        BladeTrace = Owner ? SpawnObject(*Owner, "TEnemyBladeTrace2", {static_cast<TOBJ*>(this), kBlade, 160, 192, -1024})
                           : nullptr;
        Sound(47, 8);
      }
      break;
    case 5:
      EaseTo(EntranceX, EntranceY, 48);
      // The slash pose shows for the first 5 steps, then the follow-through pose.
      PlayMotion(t < 5 ? kPoseSlash : kPoseDashFollow);
      if (State[1] == 0) {
        NextStep(3);
        if (Parts[kBlade]) Parts[kBlade]->Sprite->Collidable = 0;
      }
      break;
    case 6:
      PlayMotion(kPoseDashFollow);
      // The trace is removed 10 steps after the glide ends.
      if (t == 10) {
        if (TOBJ* trace = BladeTrace.Get()) trace->Kill();
        BladeTrace = nullptr;
        ChooseNextAction(3);
      }
      break;
    default: break;
  }
  Timer[3] = WrapAdd(Timer[3], 1);
}

void TStage2Guard::Retreat() {
  const int32_t t = Timer[4];
  switch (State[4]) {
    case 1: NextStep(4); break;
    case 2:
      PlayMotion(kPoseIdle);
      // Idles 80 steps, then leaves toward (700, -300) and is killed when the glide ends.
      if (t == 80) {
        NextStep(4);
        StartMove(700, -300);
      }
      break;
    case 3:
      EaseToPosed(EntranceX, EntranceY, 24);
      if (State[1] == 0) Kill();
      break;
    default: break;
  }
  Timer[4] = WrapAdd(Timer[4], 1);
}

void TStage2Guard::CutScenePass() {
  if (Root()) {
    Root()->MoveBy(5.3f, 0);
    // With ScrollSpeed 5 the guard moves 5.3 per step; faster scroll slows it by the difference.
    Root()->MoveBy(float(5 - (Owner ? Owner->ScrollSpeed : 5)), 0);
  }
  if (X > 700) Kill();
  Timer[5] = WrapAdd(Timer[5], 1);
}

// ---------------------------------------------------------------------------
// The gun

void TStage2Guard::Muzzle(float DX, float& GX, float& GY) const {
  // The muzzle is DX across and 11 above the arm sprite's centre, rotated with the arm about that
  // centre.
  const TSpriteEX& s = *Parts[kGunArm]->Sprite;
  GX = s.X + DX;
  GY = s.Y - 11;
  RotateAround(GX, GY, Parts[kGunArm]->Angle, s.X, s.Y);
}

void TStage2Guard::AimGun() {
  if (!Parts[kGunArm] || !Owner) return;
  float gx = 0, gy = 0;
  Muzzle(-71, gx, gy);
  const int32_t a = AngleTo(gx, gy, float(Owner->PlayerX), float(Owner->PlayerY));
  // The arm points left at rest, so the aim is turned half round. a = 2300 gives 252, kept; a =
  // 1000 gives 3048, reset to 0.
  int32_t c = (a + 2048) & 4095;
  // The arm points left at rest and turns at most a quarter turn either way.
  if (c >= 1024 && c <= 3072) c = 0;
  if (Owner->MotionDefs.size() > size_t(kPoseAim)) {
    auto& rows = Owner->MotionDefs[size_t(kPoseAim)].Rows;
    // This writes the shared motion row in Owner, so every guard playing kPoseAim uses this angle.
    if (rows.size() > size_t(kGunArm)) rows[size_t(kGunArm)].Angle = c;
  }
}

void TStage2Guard::FireGun() {
  if (!Parts[kGunArm] || !Owner) return;
  float gx = 0, gy = 0;
  Muzzle(-70, gx, gy);
  const int32_t a = Parts[kGunArm]->Angle & 4095;
  // The shot leaves opposite the arm's angle and carries the guard's DriftSpeed.
  SpawnObject(*Owner, "TZ01Shot3", {Trunc(gx), Trunc(gy), a + 2048, 30, 500, DriftSpeed, 4.0});
  SpawnObject(*Owner, "TShotFireLarge", {Trunc(gx), Trunc(gy), 1.0});
  Sound(24, 9);
}

// ---------------------------------------------------------------------------
// TStage4Guard

bool TStage4Guard::CanBuild(const TOBJList& World) {
  return BossDefinitionsFit(World, "TStage4Guard", kStage4GuardDef, kGuardParts, kPoseIdle, kPoseSlash, ExEffects != 0,
                            "guard");
}

TStage4Guard::TStage4Guard(TOBJList* Owner, int32_t X_, int32_t Y_)
    : TStage2Guard(Owner, X_, Y_, TGuardLook{"TStage4Guard", kStage4GuardDef}) {
  // No shield is made, so ArmsDetached keeps Kill from reaching for Arms; Y > 239 matches the
  // Stage2 lane test.
  MaxHP = HP = LockHP = 240;
  ScoreValue = 40000;
  IsCommander = true;
  CommanderBonus = 5000;
  ArmsDetached = true;
  LowerLane = Y_ > 239;
  for (int i = 0; i < PartCount && i < MaxObjectParts; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (!j) continue;
    j->Sprite->SetColorComponent(80, 3);
    j->Sprite->SetColorComponent(64, 2);
    // Glow copies, parts from kGuardParts on, also get component 0 lowered.
    if (i >= kGuardParts) j->Sprite->SetColorComponent(64, 0);
  }
  SetMotion(kPoseIdle);
  ScoreMultiplier = 1;
  State[0] = 1;
}

void TStage4Guard::Move() {
  TOBJ::Move();
  ReadRoot();
  // Runs without the cut-scene pass and without telling a boss on death.
  if (HP > 0) RunActions(false);
  Upkeep();
  if (HP <= 0 && !Dead) Defeated();
}

void TStage4Guard::Enter() {
  switch (State[0]) {
    case 1:
      // The target is 400 to the left, reached by Approach; after 30 steps the guard chooses an
      // action.
      if (Root()) Root()->SetTarget(WrapSub(X, 400), Y, 24);
      NextStep(0);
      break;
    case 2:
      if (Root()) Root()->Approach();
      PlayMotion(kPoseIdle);
      if (Timer[0] > 29) ChooseNextAction(0);
      break;
    default: break;
  }
  Timer[0] = WrapAdd(Timer[0], 1);
}

void TStage4Guard::ChooseNextAction(int32_t Finished) {
  TStage2Guard::ChooseNextAction(Finished);
  // Once the scroll passes Deadline the retreat is forced, and only once.
  if (Owner && Owner->ScrollDistance >= Deadline && State[4] == 0) {
    State[4] = 1;
    State[0] = 0;
    State[2] = 0;
    State[3] = 0;
  }
}

void TStage4Guard::Retreat() {
  switch (State[4]) {
    case 1:
      NextStep(4);
      StartMove(-400, Y);
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 24);
      if (X < -200) {
        Kill();
        if (Owner) {
          // Escaping costs the mother ship 5 × Damage, 500 with the base 100.
          Owner->MotherShipHP = WrapSub(Owner->MotherShipHP, WrapMul(Damage, 5));
          SpawnObject(*Owner, "TMotherShipDamaged", {X, Y});
        }
      }
      break;
    default: break;
  }
  Timer[4] = WrapAdd(Timer[4], 1);
}

namespace {
const bool kRegistered =
    RegisterObjectClass("TStage2GuardBWS", TObjectSignature{TArgKind::Number, TArgKind::Number},
                        [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                          // Each factory returns null when the sprite definitions do not fit.
                          if (!TStage2GuardBWS::CanBuild(W)) return nullptr;
                          return new TStage2GuardBWS(&W, A.Int(0), A.Int(1));
                        }) &&
    RegisterObjectClass("TStage2Guard", TObjectSignature{{TArgKind::Number, TArgKind::Number, TArgKind::Object}, 2},
                        [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                          if (!TStage2Guard::CanBuild(W)) return nullptr;
                          // The boss link is taken only when a third argument is given.
                          return new TStage2Guard(&W, A.Int(0), A.Int(1), A.Count() > 2 ? A.Object(2) : nullptr);
                        }) &&
    RegisterObjectClass("TStage4Guard", TObjectSignature{TArgKind::Number, TArgKind::Number},
                        [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                          if (!TStage4Guard::CanBuild(W)) return nullptr;
                          return new TStage4Guard(&W, A.Int(0), A.Int(1));
                        });
}  // namespace
