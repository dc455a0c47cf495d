/*
 * Runs the second form: the constructor sets its stats and sprite parts, spawns the four bits it
 * steers, and arms the entrance. While HP is above 0 and the scroll distance is short of Deadline,
 * Move runs the active actions in the chain 6, 1, 2, 3, 4, 1; past the deadline it runs
 * DeadlineLeave every step instead. BitBeamDash and BitRingDash hand steps 4 to 11 of their slot
 * to DoubleCut, whose two blade cuts open with ribbon objects. The bits and ribbons are held
 * through object refs and are ended by Kill, Teardown or Death.
 */
#include "bosses/Stage5Boss2.h"

#include "bosses/BossCommon.h"
#include "bosses/Stage3BossBit.h"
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

bool TStage5Boss2::CanBuild(const TOBJList& World) {
  return BossDefinitionsFit(World, "TStage5Boss2", kDefinition, kParts, kIdlePose, kWreckLowPose, ExEffects != 0);
}

TStage5Boss2::TStage5Boss2(TOBJList* Owner, int32_t X_, int32_t Y_) : TBossBase(Owner, X_, Y_) {
  // LockHP starts at full HP.
  MaxHP = HP = LockHP = 2000;
  Armour = 20;
  // What touching it costs the ship.
  Damage = 1000;
  IsCommander = true;
  ScoreValue = 100000;
  CommanderBonus = 5000;
  MakeGauge(-128, 32);
  FlashCount = kParts;
  ActionRounds = 0;
  EscortCount = 0;
  IdlePose = kIdlePose;
  MovePoseLeft = kMoveLeftPose;
  MovePoseRight = kMoveRightPose;

  GlowCopies = ExEffects != 0;
  AddSpriteParts(kDefinition, TexStageEnemy, 16000, GlowCopies);
  // When AddSpriteParts gave fewer than twice kParts parts, no glow copies exist and the flag is
  // cleared to match.
  if (PartCount < kParts * (GlowCopies ? 2 : 1)) GlowCopies = false;
  // The glow copies come after the parts themselves.
  for (int32_t i = kParts; i < PartCount && i < MaxObjectParts; ++i)
    if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->SetColorComponent(96, 0);
  // The blades meet nothing until a cut opens.
  for (int32_t b : {kBladeOne, kBladeTwo})
    if (Parts[size_t(b)]) Parts[size_t(b)]->Sprite->Collidable = 0;
  SetMotion(kIdlePose);
  if (Owner) {
    for (auto& b : Bits) {
      // Each bit starts at the boss position and is kept in Bits for steering and firing.
      auto* bit = new TStage3BossBit(Owner, X, Y);
      Owner->Add(bit);
      b = bit;
    }
  }
  // Arms the entrance, so the first Move runs Entrance only.
  State[6] = 1;
}

TStage3BossBit* TStage5Boss2::Bit(int i) const {
  // Out-of-range indices and bits that are gone both give nullptr, so callers only need a null
  // check.
  return i >= 0 && i < kBits ? Bits[size_t(i)].Get() : nullptr;
}

void TStage5Boss2::NextStep(int32_t Action) {
  // Set to -1 so that the action's closing WrapAdd gives t == 0 on the new step's first frame.
  State[size_t(Action)] += 1;
  Timer[size_t(Action)] = -1;
}

void TStage5Boss2::SetTarget(int32_t TX, int32_t TY) {
  EntranceX = TX;
  EntranceY = TY;
  // Raising State[0] starts the shared movement toward the target.
  State[0] = 1;
}

void TStage5Boss2::StopColliding() {
  for (int32_t i = 0; i < PartCount && i < MaxObjectParts; ++i)
    if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->Collidable = 0;
}

void TStage5Boss2::Kill() {
  TBossBase::Kill();
  for (auto& t : BladeTraces)
    if (TOBJ* trace = t.Get()) trace->Kill();
  for (auto& b : Bits)
    if (TStage3BossBit* bit = b.Get()) bit->Kill();
}

void TStage5Boss2::Teardown() {
  // Also when the world ends the boss without its Kill.
  for (auto& t : BladeTraces)
    if (TOBJ* trace = t.Get()) trace->Kill();
  for (auto& b : Bits)
    if (TStage3BossBit* bit = b.Get()) bit->Kill();
}

void TStage5Boss2::Move() {
  TBossBase::Move();
  const int32_t distance = Owner ? Owner->ScrollDistance : 0;
  // At the deadline the attack slots keep their values but are no longer run.
  if (HP > 0 && distance < Deadline) {
    if (State[1] > 0) BitBeamDash();
    if (State[2] > 0) ColumnVolley();
    if (State[6] > 0) Entrance();
    if (State[3] > 0) BitRingDash();
    if (State[4] > 0) EscortWave();
  } else if (HP > 0) {
    // At the deadline the attacks stop where they are, every step.
    DeadlineLeave();
  }
  if (HP <= 0 && State[5] == 0) State[5] = 1;
  if (State[5] > 0) Death();
}

void TStage5Boss2::ChooseNextAction(int32_t Finished) {
  // An index outside State is ignored.
  if (Finished < 0 || Finished >= int32_t(State.size())) return;
  State[size_t(Finished)] = 0;
  Timer[size_t(Finished)] = -1;
  switch (Finished) {
    case 1: State[2] = 1; break;
    case 2: State[3] = 1; break;
    case 3: State[4] = 1; break;
    case 4:
    case 6: State[1] = 1; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Bits, blades and shots

void TStage5Boss2::HoldBow() {
  // Offsets from the boss for the bits' resting spots, in bit order.
  static constexpr int32_t kBow[kBits][2] = {{30, -180}, {-60, -120}, {-60, 120}, {30, 180}};
  for (int i = 0; i < kBits; ++i)
    if (TStage3BossBit* b = Bit(i)) b->SteerTo(float(X + kBow[i][0]), float(Y + kBow[i][1]), 2);
}

void TStage5Boss2::RotateBits() {
  for (int i = 0; i < kBits; ++i) {
    TStage3BossBit* b = Bit(i);
    if (!b || !b->Parts[0]) continue;
    // Each call turns a bit's part 0 by -8 and steers the bit to 120 px from the boss, opposite
    // its angle. Angle 0 puts the bit 120 px left of the boss.
    b->Parts[0]->Rotate(-8);
    const int32_t th = b->Parts[0]->Angle;
    b->SteerTo(float(RoundToInt(double(X) - 120.0 * double(fx::Cos(th)))),
               float(RoundToInt(double(Y) - 120.0 * double(fx::Sin(th)))), 2);
  }
}

void TStage5Boss2::FireAimedShot(int32_t Angle) {
  if (Owner) {
    // An aimed, steered shot with flag 1, fired from the boss's own position.
    SpawnObject(*Owner, "TBoss3Shot", {X, Y, Angle, 20, 500, DriftSpeed, 1.0f, 1});
    SpawnObject(*Owner, "TFCircle", {X, Y, 1, Angle, 0});
  }
  fx::PlaySound(Owner, 24, 9);
}

void TStage5Boss2::OpenCut(int Blade) {
  const int32_t part = Blade == 0 ? kBladeOne : kBladeTwo;
  // The blade collides only while a cut is under way; DoubleCut clears it again when the boss
  // arrives.
  if (Parts[size_t(part)]) Parts[size_t(part)]->Sprite->Collidable = 1;
  // A ribbon still following this blade would be left behind for good.
  if (TOBJ* old = BladeTraces[size_t(Blade)].Get()) old->Kill();
  BladeTraces[size_t(Blade)] =
      Owner ? SpawnObject(*Owner, "TEnemyBladeTrace2", {static_cast<TOBJ*>(this), part, 160, 192, 2048}) : nullptr;
  fx::PlaySound(Owner, 47, 8);
}

void TStage5Boss2::EndRibbon(int Blade) {
  if (TOBJ* trace = BladeTraces[size_t(Blade)].Get()) trace->Kill();
  // The slot is cleared so that later Kill and Teardown calls find no ribbon.
  BladeTraces[size_t(Blade)] = nullptr;
}

void TStage5Boss2::SendEscort(int32_t EX, int32_t EY, int32_t Angle, int32_t Speed, int32_t Path, bool Commander) {
  if (Owner) SpawnObject(*Owner, "TZako2_06", {EX, EY, Angle, Speed, Path, Commander});
}

// ---------------------------------------------------------------------------
// Attacks

void TStage5Boss2::Entrance() {
  switch (State[6]) {
    // Step 1 only waits one frame before the target is set.
    case 1: NextStep(6); break;
    case 2:
      SetTarget(550, 240);
      NextStep(6);
      break;
    case 3:
      EaseToPosed(550, 240, 32);
      if (Timer[0] > 1000) NextStep(6);
      break;
    case 4:
      PlayMotion(kIdlePose);
      EaseTo(550, 240, 32);
      if (State[0] == 0) ChooseNextAction(6);
      break;
    default: break;
  }
  // The bits hold their bow around the boss during the whole entrance.
  HoldBow();
  Timer[6] = WrapAdd(Timer[6], 1);
}

// Runs steps 4 to 11 of action A and returns true only on frame 10 of step 11, after the second
// ribbon ends. The caller then loops or ends its action.
bool TStage5Boss2::DoubleCut(int32_t A) {
  const size_t a = size_t(A);
  const int32_t t = Timer[a];
  const int32_t px = Owner ? Owner->PlayerX : 0, py = Owner ? Owner->PlayerY : 0;
  switch (State[a]) {
    case 4:
      PlayMotion(kGuardPose);
      if (t > 30) {
        // Each cut aims at where the ship is at this moment and does not follow it later.
        SetTarget(px, py);
        NextStep(A);
      }
      break;
    case 5:
      EaseTo(EntranceX, EntranceY, kCutStep);
      // The blade opens only after the movement timer passes kCutOneOpens, partway into the rush.
      if (Timer[0] > kCutOneOpens) {
        OpenCut(0);
        NextStep(A);
      }
      break;
    case 6:
      EaseTo(EntranceX, EntranceY, kCutStep);
      // The swing pose plays for the first 5 frames of the rush, then the held cut pose.
      PlayMotion(t < 5 ? kCutOneSwingPose : kCutOnePose);
      if (State[0] == 0) {
        if (Parts[kBladeOne]) Parts[kBladeOne]->Sprite->Collidable = 0;
        NextStep(A);
      }
      break;
    case 7:
      PlayMotion(kCutOnePose);
      if (t == 10) {
        EndRibbon(0);
        NextStep(A);
      }
      break;
    case 8:
      PlayMotion(kBetweenPose);
      if (t > 5) {
        // The second cut takes a fresh aim at the ship.
        SetTarget(px, py);
        NextStep(A);
      }
      break;
    case 9:
      EaseTo(EntranceX, EntranceY, kCutStep);
      if (Timer[0] > kCutTwoOpens) {
        OpenCut(1);
        NextStep(A);
      }
      break;
    case 10:
      EaseTo(EntranceX, EntranceY, kCutStep);
      PlayMotion(t < 5 ? kCutTwoSwingPose : kCutTwoPose);
      if (State[0] == 0) {
        if (Parts[kBladeTwo]) Parts[kBladeTwo]->Sprite->Collidable = 0;
        NextStep(A);
      }
      break;
    case 11:
      PlayMotion(kCutTwoPose);
      if (t == 10) {
        EndRibbon(1);
        return true;
      }
      break;
    default: break;
  }
  return false;
}

void TStage5Boss2::BitBeamDash() {
  const int32_t t = Timer[1];
  switch (State[1]) {
    case 1:
      // The bits' spots are drawn whether or not each bit is still there.
      for (int i = 0; i < kBits; ++i) {
        // Each bit gets random spots in multiples of 48 px.
        const int32_t x = GameRandom(Owner, 12) * 48;
        const int32_t y = GameRandom(Owner, 10) * 48;
        if (TStage3BossBit* b = Bit(i)) b->SteerTo(float(x), float(y), 24);
      }
      SetTarget(550, Y);
      NextStep(1);
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 32);
      for (int i = 0; i < kBits; ++i)
        if (TStage3BossBit* b = Bit(i)) b->AimAtPlayer();
      if (t > 60) NextStep(1);
      break;
    case 3:
      // The charged beams in turn, ten steps apart.
      if (t >= 0 && t <= 30 && t % 10 == 0)
        if (TStage3BossBit* b = Bit(t / 10)) b->Fire(3);
      if (t > 60) NextStep(1);
      break;
    default:
      if (DoubleCut(1)) {
        ActionRounds += 1;
        // The third completed double cut ends the action; the earlier passes restart it from step
        // 1.
        if (ActionRounds >= 3) {
          ChooseNextAction(1);
          ActionRounds = 0;
        } else {
          State[1] = 1;
          Timer[1] = -1;
        }
      }
      break;
  }
  Timer[1] = WrapAdd(Timer[1], 1);
}

void TStage5Boss2::ColumnVolley() {
  const int32_t t = Timer[2];
  switch (State[2]) {
    case 1: {
      static constexpr int32_t kColumn[kBits] = {48, 144, 336, 432};
      for (int i = 0; i < kBits; ++i)
        if (TStage3BossBit* b = Bit(i)) {
          // The bits line up at x = 480 facing angle 0 before all of them fire together.
          b->SteerTo(480, float(kColumn[i]), 24);
          b->Parts[0]->SetAngle(0);
        }
      SetTarget(550, 240);
      // The pass, escort and volley counters all start from zero for this action.
      ActionRounds = EscortCount = VolleyCount = 0;
      NextStep(2);
      break;
    }
    case 2:
      EaseToPosed(EntranceX, EntranceY, 32);
      if (t > 120) {
        for (int i = 0; i < kBits; ++i)
          if (TStage3BossBit* b = Bit(i)) b->Fire(4);
        NextStep(2);
      }
      break;
    case 3: {
      // The spot first, then the aim, taken once for the whole pass.
      const int32_t tx = GameRandom(Owner, 3) * 50 + 450;
      SetTarget(tx, Y <= 240 ? 380 : 100);
      AimAngle = AngleTo(float(X), float(Y), float(Owner ? Owner->PlayerX : 0), float(Owner ? Owner->PlayerY : 0));
      NextStep(2);
      break;
    }
    case 4:
      EaseToPosed(EntranceX, EntranceY, 32);
      // Up to five shots fire, at t = 0 to 40 every 10 frames, all at the same angle. An earlier
      // arrival ends the step with fewer.
      if (t >= 0 && t <= 40 && t % 10 == 0) {
        FireAimedShot(AimAngle);
        ActionRounds += 1;
      }
      if (State[0] == 0) {
        ActionRounds = 0;
        NextStep(2);
      }
      break;
    case 5:
      if (t > 30) {
        VolleyCount += 1;
        // Step 5 sends the action back to step 3 three times, so there are four passes in all.
        if (VolleyCount < 4) {
          State[2] = 3;
          Timer[2] = -1;
        } else {
          ChooseNextAction(2);
          VolleyCount = 0;
        }
      }
      break;
    default: break;
  }
  // The escorts, in pairs from below and above; the last pair commands.
  if (Age % 15 == 0 && State[2] >= 3) {
    if (EscortCount <= 24) {
      const bool commanders = EscortCount == 24;
      SendEscort(320, 530, 1024, 8, 0, commanders);
      SendEscort(270, -30, -1024, 8, 0, commanders);
    }
    EscortCount += 1;
  }
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TStage5Boss2::BitRingDash() {
  const int32_t t = Timer[3];
  switch (State[3]) {
    case 1:
      SetTarget(550, 240);
      NextStep(3);
      break;
    case 2:
      EaseToPosed(550, 240, 32);
      for (int i = 0; i < kBits; ++i)
        if (TStage3BossBit* b = Bit(i)) {
          // The bits take quarter-turn angles 0, 1024, 2048 and 3072, which places them in a ring
          // 120 px around the boss.
          const int32_t a = 1024 * i;
          b->SteerTo(float(RoundToInt(double(X) - 120.0 * double(fx::Cos(a)))),
                     float(RoundToInt(double(Y) - 120.0 * double(fx::Sin(a)))), 12);
          b->Parts[0]->SetAngle(a);
        }
      if (t > 60) NextStep(3);
      break;
    case 3:
      if (t > 120) NextStep(3);
      break;
    default:
      if (DoubleCut(3)) {
        ActionRounds += 1;
        // The pass is repeated from step 4 until ActionRounds passes 3, giving four double cuts.
        if (ActionRounds > 3) {
          ChooseNextAction(3);
          ActionRounds = 0;
        } else {
          State[3] = 4;
          Timer[3] = -1;
        }
      }
      break;
  }
  // The ring turns and fires outward from its third step on.
  if (State[3] >= 3) {
    RotateBits();
    // The ring fires whenever Age is a multiple of 40, which is not tied to the action's own
    // timer.
    if (Age % 40 == 0)
      for (int i = 0; i < kBits; ++i)
        if (TStage3BossBit* b = Bit(i)) b->Fire(5);
  }
  Timer[3] = WrapAdd(Timer[3], 1);
}

void TStage5Boss2::EscortWave() {
  const int32_t t = Timer[4];
  switch (State[4]) {
    case 1:
      SetTarget(550, 240);
      EscortCount = 0;
      NextStep(4);
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 32);
      if (t > 120) NextStep(4);
      break;
    case 3:
      EaseToPosed(EntranceX, EntranceY, 32);
      // Once the boss arrives, Approach keeps it at the target.
      if (State[0] == 0) Approach(EntranceX, EntranceY);
      if (t % 10 == 0) {
        // Ticks at t = 0, 10, …, 300 send one random escort for counts 0 to 28. Count 29 sends the
        // two commanders at y = 120 and 360, and count 30 sends nothing.
        if (EscortCount < 29) {
          SendEscort(700, GameRandom(Owner, 480), 0, 5, 12, false);
        } else if (EscortCount == 29) {
          SendEscort(700, 120, 0, 5, 12, true);
          SendEscort(700, 360, 0, 5, 12, true);
        }
        EscortCount += 1;
      }
      if (t > 300) ChooseNextAction(4);
      break;
    default: break;
  }
  RotateBits();
  Timer[4] = WrapAdd(Timer[4], 1);
}

void TStage5Boss2::DeadlineLeave() {
  // State[8] starts at 0, so the first call lands in case 0.
  switch (State[8]) {
    case 0:
      // A cut broken off here is no longer under way: its blade stops
      // colliding (its ribbon goes with the boss).
      for (int32_t b : {kBladeOne, kBladeTwo})
        if (Parts[size_t(b)]) Parts[size_t(b)]->Sprite->Collidable = 0;
      // The boss heads for x = -400 and is removed once it passes -200.
      SetTarget(-400, Y);
      NextStep(8);
      break;
    case 1:
      EaseToPosed(EntranceX, EntranceY, 16);
      if (X < -200) {
        // Unlike the sea form, no further form is spawned here; only the mothership loses 6000 HP.
        Kill();
        if (Owner) {
          Owner->MotherShipHP = WrapSub(Owner->MotherShipHP, 6000);
          SpawnObject(*Owner, "TMotherShipDamaged", {X, Y});
        }
        // Moves State[8] to 2, which does nothing, so the kill happens only once.
        NextStep(8);
      }
      break;
    default: break;
  }
  HoldBow();
  Timer[8] = WrapAdd(Timer[8], 1);
}

// ---------------------------------------------------------------------------
// Beaten

void TStage5Boss2::Death() {
  switch (State[5]) {
    case 1:
      StopColliding();
      if (TBossGauge2* g = Gauge.Get()) g->Hide();
      if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 1, true});
      AwardScore();
      // The bit refs are cleared so the Kill at the end of the death finds no bits left.
      for (auto& b : Bits) {
        if (TStage3BossBit* bit = b.Get()) bit->Explode();
        b = nullptr;
      }
      NextStep(5);
      break;
    case 2:
      PlayMotion(kWreckPose);
      // The wreck pose plays for 121 frames and the low wreck pose for 181 more before the final
      // blast.
      if (Timer[5] > 120) NextStep(5);
      break;
    case 3:
      PlayMotion(kWreckLowPose);
      if (Timer[5] > 180) {
        if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 1, true});
        Kill();
        // No clear and no music: the stage goes on, with the bars before
        // the deadline.
        if (Owner && Owner->ScrollDistance < kBarSpawnerLimit) SpawnObject(*Owner, "TZ02_3Gene", {0});
        NextStep(5);
      }
      break;
    default: break;
  }
  if (Age % 2 == 0 && Owner) {
    SpawnObject(*Owner, "TMotherShipSmoke", {X, Y, -18.0f, -0.2f, 8.0f, 4.0f});
    SpawnObject(*Owner, "TMotherShipFire", {X, Y, -18.0f, -0.2f, 8.0f, 4.0f});
  }
  // The wreck shakes.
  if (TJoint* r = Root()) r->MoveBy(Age % 2 == 0 ? -4.0f : 4.0f, 0);
  Timer[5] = WrapAdd(Timer[5], 1);
}

namespace {

// Registered during static initialisation. The factory returns nullptr when the definitions do not
// fit.
const bool kRegBoss = RegisterObjectClass("TStage5Boss2", TObjectSignature{TArgKind::Number, TArgKind::Number},
                                          [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                                            if (!TStage5Boss2::CanBuild(W)) return nullptr;
                                            return new TStage5Boss2(&W, A.Int(0), A.Int(1));
                                          });

}  // namespace
