/*
 * Runs the episode-4 mech. It glides in, then loops sweep attacks, and after a sweep it lunges if
 * the ship is within 240 px. When a choice comes with under 5 s of limit time or after a stage
 * clear, it leaves off the right edge without colliding. Each action has its own State/Timer slot
 * (1 sweep, 6 entrance, 7 lunge, 8 leave, 5 death) and moves forward through NextStep; it ends by
 * calling ChooseNextAction, which clears the slot and arms the next action. Death sets the world's
 * BossKillMultiplier, which the constructor first zeroes. TStage4Boss2Gene warps in and creates
 * the mech later, unless too little time remains.
 */
#include "bosses/Stage4Boss2.h"

#include <algorithm>

#include "bosses/BossCommon.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

constexpr int32_t kSpriteDefinition = 6;
// The parts that flash and that the mech's own motion rows turn.
constexpr int32_t kParts = 18;
constexpr int32_t kGunArm = 12;
constexpr int32_t kArmMount = 6;

}  // namespace

bool TStage4Boss2::CanBuild(const TOBJList& World) {
  // The mech's own poses are rows 33 to 39, one entry per part. The entrance
  // and the wreck also play rows 27, 29 and 32, the motions listed before
  // the mech's; those need only be there (row 39 being there says so), and
  // turn as many parts as they have entries.
  return BossDefinitionsFit(World, "TStage4Boss2", kSpriteDefinition, kParts, RowIdle, RowLungeHold, ExEffects != 0);
}

TStage4Boss2::TStage4Boss2(TOBJList* Owner, int32_t X_, int32_t Y_) : TBossBase(Owner, X_, Y_) {
  MaxHP = HP = LockHP = 960;
  Damage = 100;
  Armour = 10;
  ScoreValue = 40000;
  MakeGauge(-128, 32);
  FlashCount = kParts;
  // Nothing is paid for this episode's destruction bonus until the mech is
  // beaten.
  if (Owner) Owner->BossKillMultiplier = 0;
  IdlePose = RowIdle;
  MovePoseLeft = RowMoveLeft;
  MovePoseRight = RowMoveRight;
  AddSpriteParts(kSpriteDefinition, TexStageEnemy, 16000, ExEffects != 0);
  SetMotion(RowIdle);
  // The entrance is the first action.
  State[6] = 1;
}

void TStage4Boss2::NextStep(int32_t Action) {
  State[size_t(Action)] += 1;
  // -1 so that the action's closing increment starts the next state at timer 0.
  Timer[size_t(Action)] = -1;
}

void TStage4Boss2::AllPartsHarmless() {
  for (TJoint* j : Parts)
    if (j) j->Sprite->Collidable = 0;
}

void TStage4Boss2::Move() {
  TBossBase::Move();
  // Every live action requires HP > 0. In the step HP reaches zero, all of them stop and Death
  // takes over for good.
  if (HP > 0 && State[1] > 0) SweepAttack();
  if (HP > 0 && State[6] > 0) Entrance();
  if (HP > 0 && State[7] > 0) Lunge();
  if (HP > 0 && State[8] > 0) Leave();
  if (HP <= 0 && State[5] == 0) State[5] = 1;
  if (State[5] > 0) Death();
}

void TStage4Boss2::ChooseNextAction(int32_t Finished) {
  State[size_t(Finished)] = 0;
  Timer[size_t(Finished)] = -1;
  // After a sweep comes a lunge if the ship is near, or else another sweep. After the entrance or
  // a lunge there is always a sweep. The leave test below overrides whatever was just chosen.
  if (Finished == 1) {
    if (IsWithinDistance(X, Y, Owner ? Owner->PlayerX : 0, Owner ? Owner->PlayerY : 0, 240)) State[7] = 1;
    else State[1] = 1;
  } else if (Finished == 6 || Finished == 7) {
    State[1] = 1;
  }
  if (!Owner) return;
  // State[8] == 0 keeps a running leave from being restarted.
  if ((Owner->TimeLeft <= 5000 || Owner->StageCleared) && State[8] == 0) {
    State[8] = 1;
    State[1] = 0;
    State[7] = 0;
  }
}

void TStage4Boss2::AimArm(int32_t TX, int32_t TY) {
  const int32_t a = GunAngleTo(TX, TY);
  // The mount's target is not reduced: the motion player turns the short way.
  if (Owner && Owner->MotionDefs.size() > size_t(RowAim)) {
    auto& rows = Owner->MotionDefs[size_t(RowAim)].Rows;
    if (rows.size() > size_t(kGunArm)) rows[size_t(kGunArm)].Angle = a;
    if (rows.size() > size_t(kArmMount)) rows[size_t(kArmMount)].Angle = a + 1024;
  }
  GunAngle = a;
}

void TStage4Boss2::FireSpiralBullet(int32_t Angle) {
  if (!Owner) return;
  SpawnObject(*Owner, "TBoss3Shot", {X, Y, Angle, 10, 500, double(DriftSpeed), 1.0, 1});
  SpawnObject(*Owner, "TFCircle", {X, Y, 1, Angle, 0});
  fx::PlaySoundScaled(Owner, 24, 9, 150);
}

void TStage4Boss2::FireSpreadBeam() {
  const TJoint* arm = Parts[kGunArm];
  if (!Owner || !arm) return;
  // The muzzle: 79 px ahead of the arm's centre along its picture (which
  // faces left) and 1 px up, turned with the arm.
  const int32_t a = arm->Angle;
  const double cx = arm->Sprite->X, cy = arm->Sprite->Y;
  const int32_t mx = RoundToInt(cx + (-79.0) * double(fx::Cos(a)) - (-1.0) * double(fx::Sin(a)));
  const int32_t my = RoundToInt(cy + (-79.0) * double(fx::Sin(a)) + (-1.0) * double(fx::Cos(a)));
  SpawnObject(*Owner, "TMissileFlash", {mx, my});
  // The beam goes toward AimX, AimY from SweepAttack case 3, not toward the ship.
  SpawnObject(*Owner, "TSpreadBeam", {mx, my, AimX, AimY, 15.0});
  fx::PlaySoundScaled(Owner, 50, 9, 100);
}

void TStage4Boss2::Entrance() {
  TJoint* root = Parts[0];
  const int32_t t = Timer[6];
  switch (State[6]) {
    case 1:
      // The mech closes 1/16 of the distance to x 550 each step for 32 steps. It then settles for
      // 52 more steps before its first sweep.
      if (root) root->SetTarget(550, Y, 16);
      NextStep(6);
      break;
    case 2:
      if (root) root->Approach();
      PlayMotion(RowEntranceGlide);
      if (t > 30) NextStep(6);
      break;
    case 3:
      if (root) root->Approach();
      PlayMotion(RowEntranceSettle);
      if (t > 50) ChooseNextAction(6);
      break;
    default: break;
  }
  Timer[6] = WrapAdd(Timer[6], 1);
}

void TStage4Boss2::SweepAttack() {
  const int32_t t = Timer[1];
  switch (State[1]) {
    case 1:
      NextStep(1);
      State[0] = 1;
      // x is 450 plus a multiple of 50 picked by the game's random stream.
      EntranceX = GameRandom(Owner, 3) * 50 + 450;
      // Across to the other half of the screen.
      EntranceY = Y <= 240 ? 380 : 100;
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 32);
      // Bullets come at t 0, 2, …, 40, so 21 of them, with angles 1024, 1408, … up to 1024 + 20 ×
      // 384 = 8704.
      if (t % 2 == 0 && t <= 40) {
        // A spiral from straight down, 384 further each bullet (not reduced).
        FireSpiralBullet(ActionRounds * 384 + 1024);
        ActionRounds += 1;
      }
      // Case 2 ends on slot 0's timer, the slot armed by State[0] = 1 in case 1, not on the
      // sweep's own timer.
      if (Timer[0] > 1000) {
        NextStep(1);
        ActionRounds = 0;
      }
      break;
    case 3:
      AimX = GameRandom(Owner, 3) * 50 + 240;
      // Each round moves the aim 80 px away from the mech's own half. EntranceY 380 gives AimY 80,
      // 160, 240, 320; EntranceY 100 gives 400, 320, 240, 160.
      AimY = EntranceY >= 240 ? ActionRounds * 80 + 80 : 400 - ActionRounds * 80;
      NextStep(1);
      break;
    case 4:
      AimArm(AimX, AimY);
      PlayMotion(RowAim);
      EaseTo(EntranceX, EntranceY, 32);
      if (t > 20) {
        FireSpreadBeam();
        ActionRounds += 1;
        // Each of the four beams follows 22 steps of aiming (t 0 to 21). Going back to case 3
        // picks a new aim point for the next beam.
        if (ActionRounds < 4) {
          State[1] = 3;
          Timer[1] = -1;
        } else {
          ActionRounds = 0;
          NextStep(1);
        }
      }
      break;
    case 5:
      PlayMotion(RowIdle);
      if (t > 30) {
        // ActionRounds is cleared after the choice so that the next sweep's spiral starts at angle
        // 1024.
        ChooseNextAction(1);
        ActionRounds = 0;
      }
      break;
    default: break;
  }
  Timer[1] = WrapAdd(Timer[1], 1);
}

void TStage4Boss2::Lunge() {
  TJoint* root = Parts[0];
  const int32_t t = Timer[7];
  switch (State[7]) {
    case 1:
      NextStep(7);
      State[0] = 1;
      break;
    case 2:
      // The wind-up holds near x 600 for 32 steps before the target is taken.
      EaseTo(600, Y, 32);
      PlayMotion(RowLungeWindUp);
      if (t > 30) {
        // Where the ship is now, never left of x 300.
        EntranceX = std::max(Owner ? Owner->PlayerX : 0, 300);
        EntranceY = Owner ? Owner->PlayerY : 0;
        // The strike and the hold both close 1/16 of the distance a step toward where the ship
        // was.
        if (root) root->SetTarget(EntranceX, EntranceY, 16);
        State[0] = 1;
        NextStep(7);
      }
      break;
    case 3:
      if (root) root->Approach();
      PlayMotion(RowLungeStrike);
      if (t > 5) NextStep(7);
      break;
    case 4:
      if (root) root->Approach();
      PlayMotion(RowLungeHold);
      if (t > 60) NextStep(7);
      break;
    case 5:
      // The second strike pose plays for 7 steps without moving; recovery then approaches for 32
      // steps.
      PlayMotion(RowLungeStrike);
      if (t > 5) NextStep(7);
      break;
    case 6:
      if (root) root->Approach();
      PlayMotion(RowIdle);
      if (t > 30) ChooseNextAction(7);
      break;
    default: break;
  }
  Timer[7] = WrapAdd(Timer[7], 1);
}

void TStage4Boss2::Leave() {
  switch (State[8]) {
    case 1:
      // Done in the first step of the leave, so the mech is harmless for the whole exit.
      AllPartsHarmless();
      if (TBossGauge2* g = Gauge.Get()) g->Hide();
      NextStep(8);
      State[0] = 1;
      // Out of the collision pass; the mothership pays nothing for it.
      Group = GroupEffect;
      break;
    case 2:
      EaseToPosed(1000, Y, 32);
      // The mech is removed once it is past x 800.
      if (X > 800) Kill();
      break;
    default: break;
  }
  Timer[8] = WrapAdd(Timer[8], 1);
}

void TStage4Boss2::Death() {
  TJoint* root = Parts[0];
  switch (State[5]) {
    case 1:
      AllPartsHarmless();
      if (TBossGauge2* g = Gauge.Get()) g->Hide();
      if (Owner) {
        SpawnObject(*Owner, "TExplarge", {X, Y, 1, true});
        // A multiplier under 2 sets the world's value to 1. From 2 up, a TMultiple is shown and
        // the world takes ScoreMultiplier itself.
        if (ScoreMultiplier < 2) {
          Owner->BossKillMultiplier = 1;
        } else {
          SpawnObject(*Owner, "TMultiple", {ScoreMultiplier, X, Y});
          Owner->BossKillMultiplier = ScoreMultiplier;
        }
      }
      NextStep(5);
      break;
    case 2:
      PlayMotion(RowWreck);
      // Drifts 5 px left each step in the wreck pose until X is below -100.
      if (root) root->MoveBy(-5, 0);
      if (X < -100) Kill();
      break;
    default: break;
  }
  // Smoke and fire come every other step through both death cases.
  if (Owner && Age % 2 == 0) {
    SpawnObject(*Owner, "TMotherShipSmoke", {X, Y, -1.0, -0.5, 1.5, 1.5});
    SpawnObject(*Owner, "TMotherShipFire", {X, Y, -1.0, -0.5, 1.2, 1.2});
  }
  // Age changes every step, so the wreck shakes 2 px up and down with no net drift.
  if (root) root->MoveBy(0, Age % 2 != 0 ? 2.0f : -2.0f);
  Timer[5] = WrapAdd(Timer[5], 1);
}

// ---------------------------------------------------------------------------

TStage4Boss2Gene::TStage4Boss2Gene(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TStage4Boss2Gene";
  X = X_;
  Y = Y_;
  Group = GroupOverlay;
}

void TStage4Boss2Gene::Move() {
  TOBJ::Move();
  if (!Owner) return;
  // The mech is decided only at age 1 and made at age 130; each path kills the spawner.
  if (Age == 1) {
    // Too little time left for a fight: no boss at all.
    if (Owner->TimeLeft < 10000) {
      Kill();
      return;
    }
    SpawnObject(*Owner, "TWarp2D", {X, Y, 0});
  }
  if (Age == 130) {
    // The mech appears where the warp was spawned, 129 steps later.
    SpawnObject(*Owner, "TStage4Boss2", {X, Y});
    Kill();
  }
}

// The factory returns null, making no mech, when CanBuild finds that the world's definitions fall
// short.
static const bool kRegBoss =
    RegisterObjectClass("TStage4Boss2", TObjectSignature{TArgKind::Number, TArgKind::Number},
                        [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                          if (!TStage4Boss2::CanBuild(W)) return nullptr;
                          return new TStage4Boss2(&W, A.Int(0), A.Int(1));
                        });
static const bool kRegGene = RegisterObjectClass<TStage4Boss2Gene, int32_t, int32_t>("TStage4Boss2Gene");
