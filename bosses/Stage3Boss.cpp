/*
 * Runs the stage-3 boss and its two bits as actions on State/Timer. Move steps each active action
 * while the boss lives and the clock has time left: 6 (started by the constructor), 1 gun volleys,
 * 2 bit beams, 3 the bit orbit and 4 the last stand. After that comes either 5, the death, or 7,
 * the time-over. ChooseNextAction chains the actions: five volleys lead to four beam rounds, then
 * the orbit, which returns to volleys. Moves set EntranceX/Y and State[0], ease there, and step on
 * once State[0] clears. The time-over hands off to TBSBeamGen_St3, whose beams end the ship.
 */
#include "bosses/Stage3Boss.h"

#include "bosses/BossCommon.h"
#include "bosses/Stage3BossBit.h"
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

constexpr int kDefinition = 5;
constexpr int kParts = 13;
constexpr int kIdlePose = 27;
constexpr int kMoveLeftPose = 28;
constexpr int kMoveRightPose = 29;
constexpr int kLastStandPose = 30;
constexpr int kAimPose = 31;
constexpr int kWreckPose = 32;
constexpr int kGun = 12;
constexpr int kSmokePart = 3;

}  // namespace

bool TStage3Boss::CanBuild(const TOBJList& World) {
  // The world must hold definition 5 with its 13 parts and the idle and wreck poses, checked under
  // this class name.
  return BossDefinitionsFit(World, "TStage3Boss", kDefinition, kParts, kIdlePose, kWreckPose, ExEffects != 0);
}

TStage3Boss::TStage3Boss(TOBJList* Owner, int32_t X_, int32_t Y_) : TBossBase(Owner, X_, Y_) {
  MaxHP = HP = LockHP = 3000;
  Armour = 10;
  Damage = 100;
  ScoreValue = 40000;
  MakeGauge(-128, 32);
  FlashCount = kParts;
  IdlePose = kIdlePose;
  MovePoseLeft = kMoveLeftPose;
  MovePoseRight = kMoveRightPose;
  AddSpriteParts(kDefinition, TexStageEnemy, 16000, ExEffects != 0);
  SetMotion(kIdlePose);
  // With no world no bits are made. Bit then returns null and BitPosition falls back to the boss's
  // own position, so every use of a bit is guarded.
  if (Owner) {
    for (auto& b : Bits) {
      auto* bit = new TStage3BossBit(Owner, X, Y);
      Owner->Add(bit);
      b = bit;
    }
  }
  // Action 6 runs first, and its end in ChooseNextAction starts the volleys.
  State[6] = 1;
}

TStage3BossBit* TStage3Boss::Bit(int i) const { return Bits[size_t(i)].Get(); }

void TStage3Boss::BitPosition(int i, int32_t& BX, int32_t& BY) const {
  const TStage3BossBit* b = Bit(i);
  BX = b ? b->X : X;
  BY = b ? b->Y : Y;
}

void TStage3Boss::GunCentre(int32_t& GX, int32_t& GY) const {
  const TJoint* gun = Parts[kGun];
  GX = gun ? RoundToInt(gun->Sprite->X) : X;
  GY = gun ? RoundToInt(gun->Sprite->Y) : Y;
}

// Each action increments its own Timer at the end of its run, which turns the -1 into 0 for the
// new step's first call.
void TStage3Boss::NextStep(int32_t Action) {
  State[size_t(Action)] += 1;
  Timer[size_t(Action)] = -1;
}

void TStage3Boss::NoCollision() {
  // The loop is bounded by both PartCount and MaxObjectParts, and empty slots are skipped.
  for (int i = 0; i < PartCount && i < MaxObjectParts; ++i)
    if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->Collidable = 0;
}

void TStage3Boss::Move() {
  TBossBase::Move();
  // With no world the clock counts as running, so the time-over never starts.
  const int32_t timeLeft = Owner ? Owner->TimeLeft : 1;
  if (HP > 0 && timeLeft > 0) {
    if (State[1] > 0) GunVolley();
    if (State[2] > 0) BitBeams();
    if (State[3] > 0) BitOrbit();
    if (State[4] > 0) LastStand();
    if (State[6] > 0) LightningEntrance();
  } else if (HP > 0) {
    TimeOver();
  }
  if (HP <= 0 && State[5] == 0) State[5] = 1;
  // The death runs once started, whatever the clock: a blow that empties the
  // hit points in the very step the time runs out would otherwise leave
  // neither the death nor the time-over running.
  if (State[5] > 0) Death();
}

void TStage3Boss::ChooseNextAction(int32_t Finished) {
  // An index outside the table is ignored, and every action is left as it was.
  if (Finished < 0 || Finished >= int32_t(State.size())) return;
  State[size_t(Finished)] = 0;
  Timer[size_t(Finished)] = -1;
  switch (Finished) {
    case 1:
      // ActionRounds counts volleys from 0. The fifth finished volley resets it and starts the
      // beams, so a series holds five volleys.
      ActionRounds += 1;
      if (ActionRounds >= 5) {
        ActionRounds = 0;
        State[2] = 1;
      } else {
        State[1] = 1;
      }
      break;
    case 2:
      // Each beam round fires at both bits, and after four rounds the orbit follows.
      ActionRounds += 1;
      if (ActionRounds >= 4) {
        ActionRounds = 0;
        State[3] = 1;
      } else {
        State[2] = 1;
      }
      break;
    case 3:
    case 6: State[1] = 1; break;
    default: break;
  }
  // The last stand only starts when some action finishes. It clears volleys, beams and orbit so
  // that none of them runs beside it.
  if (InLastStand() && State[4] == 0) {
    State[4] = 1;
    State[1] = State[2] = State[3] = 0;
  }
}

// ---------------------------------------------------------------------------
// Attacks

void TStage3Boss::AimGunAtPlayer() {
  int32_t a = GunAngleTo(Owner ? Owner->PlayerX : 0, Owner ? Owner->PlayerY : 0);
  // The gun does not turn to a ship behind the boss.
  if (a >= 1024 && a <= 3072) a = 0;
  SetGunAngle(a);
  for (int i = 0; i < 2; ++i)
    if (TStage3BossBit* b = Bit(i)) b->AimAtPlayer();
}

void TStage3Boss::FireGunShot() {
  int32_t gx = 0, gy = 0;
  GunCentre(gx, gy);
  const int32_t gunAngle = Parts[kGun] ? int32_t(Parts[kGun]->Sprite->Angle) : 0;
  // Shots leave opposite the gun sprite's angle, spread by GameRandom(128) - 64, and carry the
  // boss's drift speed.
  const int32_t a = Angle12(gunAngle + 2048 + GameRandom(Owner, 128) - 64);
  if (Owner) {
    SpawnObject(*Owner, "TBoss3Shot", {gx, gy, a, 15, 1000, DriftSpeed, 1.0f, 0});
    SpawnObject(*Owner, "TFCircle", {gx, gy, 1, a, 0});
  }
  fx::PlaySound(Owner, 24, 9);
}

void TStage3Boss::FireBoss3Beam(int32_t TX, int32_t TY) {
  int32_t gx = 0, gy = 0;
  GunCentre(gx, gy);
  if (Owner) SpawnObject(*Owner, "TBoss3Beam", {gx, gy, TX, TY});
}

void TStage3Boss::GunVolley() {
  switch (State[1]) {
    case 1:
      State[0] = 1;
      EntranceX = GameRandom(Owner, 3) * 50 + 450;
      // The first volley of a series goes to the ship's half, each further
      // one to the other half from where the boss is.
      if (ActionRounds == 0) EntranceY = (Owner ? Owner->PlayerY : 0) >= 240 ? 380 : 100;
      else EntranceY = Y <= 240 ? 380 : 100;
      NextStep(1);
      break;
    case 2:
      // Step 2 eases with the posed move until Timer[0] passes 1000. Step 3 keeps easing while
      // aiming and moves on once State[0] clears.
      EaseToPosed(EntranceX, EntranceY, 32);
      if (Timer[0] > 1000) NextStep(1);
      break;
    case 3:
      AimGunAtPlayer();
      PlayMotion(kAimPose);
      EaseTo(EntranceX, EntranceY, 32);
      if (State[0] == 0) NextStep(1);
      break;
    case 4:
      PlayMotion(kAimPose);
      // Timer[1] starts from 0 in this step, so shots fall at 0, 4, .. 40, eleven in all. The step
      // ends at 41, when the next action is chosen.
      if (Timer[1] % 4 == 0) {
        FireGunShot();
        for (int i = 0; i < 2; ++i)
          if (TStage3BossBit* b = Bit(i)) b->Fire(0);
      }
      if (Timer[1] > 40) ChooseNextAction(1);
      break;
    default: break;
  }
  // In every volley step the bits trail 120 px above and below the boss at steer speed 2.
  if (TStage3BossBit* b = Bit(0)) b->SteerTo(float(X), float(Y - 120), 2);
  if (TStage3BossBit* b = Bit(1)) b->SteerTo(float(X), float(Y + 120), 2);
  Timer[1] = WrapAdd(Timer[1], 1);
}

void TStage3Boss::BitBeams() {
  const int32_t scroll = Owner ? Owner->ScrollSpeed : 5;
  switch (State[2]) {
    case 1: {
      BeamBitIndex = 0;
      // Bit 0 to the upper left, bit 1 to the lower left; the four draws in
      // this order whether or not the bits are there.
      int32_t x = GameRandom(Owner, 6) * 50 + 50;
      int32_t y = GameRandom(Owner, 3) * 30 + 50;
      // A fast scroll pushes the bits further right, bit 0 by 150 px and bit 1 by 100 px.
      if (scroll > 5) x += 150;
      if (TStage3BossBit* b = Bit(0)) b->SteerTo(float(x), float(y), 24);
      x = GameRandom(Owner, 6) * 50 + 50;
      y = GameRandom(Owner, 3) * 30 + 340;
      if (scroll > 5) x += 100;
      if (TStage3BossBit* b = Bit(1)) b->SteerTo(float(x), float(y), 24);
      NextStep(2);
      break;
    }
    case 2:
      EntranceX = GameRandom(Owner, 3) * 50 + 450;
      EntranceY = GameRandom(Owner, 3) * 50 + 150;
      State[0] = 1;
      NextStep(2);
      break;
    case 3: {
      int32_t bx = 0, by = 0;
      // BeamBitIndex & 1 aims the first beam of a round at bit 0 and the second at bit 1.
      BitPosition(BeamBitIndex & 1, bx, by);
      AimGunAt(bx, by);
      EaseToPosed(EntranceX, EntranceY, 32);
      if (Timer[0] > 1000) NextStep(2);
      break;
    }
    case 4: {
      int32_t bx = 0, by = 0;
      BitPosition(BeamBitIndex & 1, bx, by);
      AimGunAt(bx, by);
      PlayMotion(kAimPose);
      EaseTo(EntranceX, EntranceY, 32);
      if (State[0] == 0) {
        // The beam goes to where the bit stands at the moment the boss arrives.
        FireBoss3Beam(bx, by);
        BeamBitIndex += 1;
        NextStep(2);
      }
      break;
    }
    case 5:
      PlayMotion(kAimPose);
      if (Timer[2] > 20) {
        // After the first beam the round goes back to step 2 for a new position. After the second
        // beam the round ends.
        if (BeamBitIndex >= 2) ChooseNextAction(2);
        else {
          State[2] = 2;
          Timer[2] = -1;
        }
      }
      break;
    default: break;
  }
  for (int i = 0; i < 2; ++i)
    if (TStage3BossBit* b = Bit(i)) b->AimAtPlayer();
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TStage3Boss::BitOrbit() {
  switch (State[3]) {
    case 1:
      for (int i = 0; i < 2; ++i)
        if (TStage3BossBit* b = Bit(i)) {
          b->SteerTo(550, 240, 24);
          b->Parts[0]->SetAngle(0);
        }
      NextStep(3);
      break;
    case 2:
      EntranceX = 550;
      EntranceY = 240;
      State[0] = 1;
      NextStep(3);
      break;
    case 3:
      EaseToPosed(550, 240, 24);
      if (Timer[0] > 1000) NextStep(3);
      break;
    case 4:
      PlayMotion(kIdlePose);
      EaseTo(550, 240, 24);
      if (State[0] == 0) NextStep(3);
      break;
    case 5: {
      PlayMotion(kIdlePose);
      Approach(550, 240);
      // The bits on opposite sides of a tall ellipse about (550, 240).
      const int32_t t = Timer[3];
      const int32_t i = Angle12(WrapMul(t, 24));
      if (TStage3BossBit* b = Bit(0))
        b->SteerTo(float(550.0 + 32.0 * double(fx::Cos(i))), float(240.0 + 200.0 * double(fx::Sin(i))), 16);
      if (TStage3BossBit* b = Bit(1))
        b->SteerTo(float(550.0 + 32.0 * double(fx::Cos(i + 2048))), float(240.0 + 200.0 * double(fx::Sin(i + 2048))),
                   16);
      // Each bit fires every 90 steps, bit 1 first at 60 and bit 0 first at 90, with no shot in
      // the first 30 steps. The orbit ends at 901.
      if (t > 30) {
        if (t % 90 == 0)
          if (TStage3BossBit* b = Bit(0)) b->FireOrthLaser();
        if ((t + 30) % 90 == 0)
          if (TStage3BossBit* b = Bit(1)) b->FireOrthLaser();
      }
      if (t > 900) ChooseNextAction(3);
      break;
    }
    default: break;
  }
  Timer[3] = WrapAdd(Timer[3], 1);
}

void TStage3Boss::ChargeGlow() {
  if (!Owner) return;
  int32_t gx = 0, gy = 0;
  GunCentre(gx, gy);
  // The light's third value grows by 0.04 per charge step and reaches about 2.4 when the strike
  // fires at 61.
  SpawnObject(*Owner, "TBLight", {float(gx), float(gy), float(0.04 * Timer[4]), 2000});
  const int32_t a = Random(4095);
  SpawnObject(*Owner, "TParticle2",
              {gx + RoundToInt(40.0 * fx::Cos(a)), gy + RoundToInt(40.0 * fx::Sin(a)), 1, a, -1, 30});
  const int32_t b = Random(4095);
  SpawnObject(*Owner, "TParticle_charge", {gx, gy, b, 8, 8, 255, 192, 128});
}

void TStage3Boss::ThunderStrike() {
  int32_t gx = 0, gy = 0;
  GunCentre(gx, gy);
  if (Owner) {
    for (int i = 0; i < 2; ++i) {
      int32_t bx = 0, by = 0;
      BitPosition(i, bx, by);
      // One lightning bolt runs from the gun to each bit, or to the boss itself when a bit is
      // missing.
      SpawnObject(*Owner, "TLightning", {gx, gy, bx, by});
    }
    SpawnObject(*Owner, "TThunderSword", {gx, gy});
  }
  fx::PlaySoundScaled(Owner, 51, 10, 150);
}

void TStage3Boss::LastStand() {
  switch (State[4]) {
    case 1:
      // The lights stay dark until the bits start turning.
      for (int i = 0; i < 2; ++i)
        if (TStage3BossBit* b = Bit(i)) b->SetSpin(5);
      NextStep(4);
      break;
    case 2: {
      int32_t x = GameRandom(Owner, 6) * 50 + 50;
      int32_t y = GameRandom(Owner, 3) * 30 + 50;
      if (TStage3BossBit* b = Bit(0)) b->SteerTo(float(x), float(y), 32);
      x = GameRandom(Owner, 6) * 50 + 50;
      y = GameRandom(Owner, 3) * 30 + 340;
      if (TStage3BossBit* b = Bit(1)) b->SteerTo(float(x), float(y), 32);
      NextStep(4);
      break;
    }
    case 3:
      EntranceX = GameRandom(Owner, 3) * 50 + 500;
      EntranceY = GameRandom(Owner, 3) * 50 + 150;
      State[0] = 1;
      NextStep(4);
      break;
    case 4:
      EaseToPosed(EntranceX, EntranceY, 32);
      if (Timer[0] > 1000) NextStep(4);
      break;
    case 5:
      Approach(EntranceX, EntranceY);
      PlayMotion(kLastStandPose);
      EaseTo(EntranceX, EntranceY, 32);
      if (State[0] == 0) {
        if (TStage3BossBit* b = Bit(0)) b->SetSpin(3);
        if (TStage3BossBit* b = Bit(1)) b->SetSpin(4);
        fx::PlaySound(Owner, 16, 8);
        NextStep(4);
      }
      break;
    case 6:
      Approach(EntranceX, EntranceY);
      PlayMotion(kLastStandPose);
      ChargeGlow();
      // 61 steps of charge glow come before the strike, and 61 more steps of waiting follow it.
      if (Timer[4] > 60) {
        ThunderStrike();
        NextStep(4);
      }
      break;
    case 7:
      Approach(EntranceX, EntranceY);
      PlayMotion(kLastStandPose);
      if (Timer[4] > 60) {
        // The last stand loops back to step 2 and never finishes by itself. Only the death or the
        // time-over, which Move runs instead, ends it.
        State[4] = 2;
        Timer[4] = -1;
      }
      break;
    default: break;
  }
  Timer[4] = WrapAdd(Timer[4], 1);
}

// ---------------------------------------------------------------------------
// The end: beaten, or out of time

void TStage3Boss::Death() {
  Drift();
  switch (State[5]) {
    case 1: {
      NoCollision();
      if (Owner) {
        // The stage is marked cleared at the start of the death, not when the wreck leaves.
        Owner->StageCleared = true;
        fx::MusicStopAll(Owner);
      }
      if (TBossGauge2* g = Gauge.Get()) g->Hide();
      if (Owner) {
        SpawnObject(*Owner, "TExplarge", {X, Y, 1, true});
        // The kill multiplier is shown, not paid: this death leaves
        // BossKillMultiplier alone.
        if (ScoreMultiplier > 1) SpawnObject(*Owner, "TMultiple", {ScoreMultiplier, X, Y});
      }
      for (int i = 0; i < 2; ++i)
        if (TStage3BossBit* b = Bit(i)) b->SetSpin(0);
      // Parts 3, 5 and 12 are hidden. With ExEffects, so is each part's glow copy at FlashCount +
      // p, which is 16, 18 and 25 with 13 parts.
      for (int p : {3, 5, 12}) {
        if (Parts[size_t(p)]) Parts[size_t(p)]->Sprite->Visible = 0;
        const int glow = FlashCount + p;
        if (ExEffects && glow < PartCount && glow < MaxObjectParts && Parts[size_t(glow)])
          Parts[size_t(glow)]->Sprite->Visible = 0;
      }
      NextStep(5);
      break;
    }
    case 2:
      PlayMotion(kWreckPose);
      // The wreck pose holds for 181 steps before the wreck eases off toward (800, 0).
      if (Timer[5] > 180) NextStep(5);
      break;
    case 3:
      EntranceX = 800;
      EntranceY = 0;
      State[0] = 1;
      NextStep(5);
      break;
    case 4:
      EaseToPosed(800, 0, 32);
      // The bits start vanishing 30 steps into the exit, and the boss is removed when the ease
      // arrives.
      if (Timer[5] == 30)
        for (int i = 0; i < 2; ++i)
          if (TStage3BossBit* b = Bit(i)) b->StartVanish();
      if (State[0] == 0) Kill();
      break;
    default: break;
  }
  // Smoke and fire rise from part 3 on even steps. The shake that follows alternates -2 and +2 px,
  // so it undoes itself every two steps.
  if (Age % 2 == 0 && Owner && Parts[kSmokePart]) {
    const int32_t sx = RoundToInt(Parts[kSmokePart]->Sprite->X);
    const int32_t sy = RoundToInt(Parts[kSmokePart]->Sprite->Y);
    SpawnObject(*Owner, "TMotherShipSmoke", {sx, sy, -18.0f, -0.2f, 8.0f, 4.0f});
    SpawnObject(*Owner, "TMotherShipFire", {sx, sy, -18.0f, -0.2f, 8.0f, 4.0f});
  }
  // The wreck shakes.
  if (TJoint* r = Root()) r->MoveBy(Age % 2 == 0 ? -2.0f : 2.0f, 0);
  Timer[5] = WrapAdd(Timer[5], 1);
  if (Owner) BossSkipToResult(*Owner, Owner->Stage);
}

void TStage3Boss::TimeOver() {
  // The time-over counts from State[7] = 0, so it starts without being set.
  switch (State[7]) {
    case 0:
      NoCollision();
      if (TBossGauge2* g = Gauge.Get()) g->Hide();
      State[0] = 1;
      EntranceX = 1000;
      EntranceY = Y;
      // Out of reach from now on.
      Group = GroupEffect;
      NextStep(7);
      break;
    case 1:
      // The target takes the current Y each step, so the exit is a straight push to the right.
      EaseToPosed(1000, Y, 24);
      // The Dead test keeps the kill and the beam generator to one, so a later pass makes no
      // second generator.
      if (X > 700 && !Dead) {
        Kill();
        if (Owner) SpawnObject(*Owner, "TBSBeamGen_St3");
      }
      break;
    default: break;
  }
  Timer[7] = WrapAdd(Timer[7], 1);
  if (TStage3BossBit* b = Bit(0)) b->SteerTo(float(X), float(Y - 120), 2);
  if (TStage3BossBit* b = Bit(1)) b->SteerTo(float(X), float(Y + 120), 2);
}

// ---------------------------------------------------------------------------
// Time-over beams

TBSBeamGen_St3::TBSBeamGen_St3(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TBSBeamGen_St3";
  Group = GroupOverlay;
}

void TBSBeamGen_St3::Move() {
  TOBJ::Move();
  struct TBeam {
    int32_t Age, X, Angle;
  };
  // Five beams drop from y = -100 at steps 1 to 40, each with its own x and angle.
  static constexpr TBeam kBeams[] = {{1, 100, -700}, {10, 250, -800}, {20, 550, -600}, {30, 700, -700}, {40, 800, -800}};
  for (const TBeam& b : kBeams)
    if (Age == b.Age && Owner) SpawnObject(*Owner, "TBSBeam_St3", {b.X, -100, b.Angle});
  // The ship's hit points are emptied at step 30, between the fourth beam and the fifth. The
  // generator removes itself at step 60.
  if (Age == 30 && Owner) {
    // The ship is reached through the world's weak handle; one already
    // destroyed (or gone) is left alone.
    TOBJ* ship = Owner->Player.Get();
    if (ship && !ship->Dead) ship->HP = 0;
  }
  if (Age == 60) Kill();
}

TBSBeam_St3::TBSBeam_St3(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_) : TOBJ(Owner) {
  Name = "TBSBeam_St3";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  Angle = Angle12(Angle_);
  // Anchored at the middle of the quad's right edge: the beam grows away
  // from its anchor.
  TJoint* j = fx::AddPivotPart(*this, 0, 256, 256, 256, 128, float(X), float(Y), 5000, sbAdd);
  j->Sprite->AddPattern(TexStageEnemy, 96, 256, 288, 192);
  j->Sprite->SetAngle(Angle);
  fx::PlaySound(Owner, 21, 10);
}

void TBSBeam_St3::Move() {
  TOBJ::Move();
  // For its first 60 steps, Scale(1.2, 1) is applied each step with the angle cleared, and then
  // the angle is restored.
  if (Age < 60) {
    TSpriteEX& s = *Parts[0]->Sprite;
    s.SetAngle(0);
    s.Scale(1.2f, 1.0f);
    s.SetAngle(Angle);
  }
}

namespace {

const bool kRegBoss =
    RegisterObjectClass("TStage3Boss", TObjectSignature{TArgKind::Number, TArgKind::Number},
                        [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                          // When the definitions don't fit, the factory gets null and neither the
                          // boss nor its bits are made.
                          if (!TStage3Boss::CanBuild(W)) return nullptr;
                          return new TStage3Boss(&W, A.Int(0), A.Int(1));
                        }) &&
    RegisterObjectClass<TBSBeamGen_St3>("TBSBeamGen_St3") &&
    RegisterObjectClass<TBSBeam_St3, int32_t, int32_t, int32_t>("TBSBeam_St3");

}  // namespace
