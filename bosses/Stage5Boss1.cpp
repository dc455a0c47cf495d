/*
 * Builds and runs the sea form: the constructor sets its stats, sprite parts and shadow and arms
 * the entrance, and each Move runs every action whose State slot is nonzero. Each action is a
 * small state machine whose step is State[a] and whose frame count is Timer[a]. NextStep advances
 * it, and ChooseNextAction ends it and starts the next in the chain 6, 1, 2, 3, 4, 7, 8, 1.
 * Movement is shared through State[0] and EntranceX/EntranceY: StartMoveTo sets them, and the
 * actions wait on State[0] or Timer[0]. Both Death and DeadlineLeave end in MakeSecondForm.
 */
#include "bosses/Stage5Boss1.h"

#include <algorithm>

#include "bosses/BossCommon.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "effects/Wipes.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

constexpr int kDefinition = 8;
constexpr int kParts = 16;
constexpr int kRoot = 13;
constexpr int kBody = 2;       // gives the boss's position
constexpr int kWeak = 15;
constexpr int kGunA = 5;
constexpr int kGunB = 6;
constexpr int kMountA = 3;
constexpr int kMountB = 4;
constexpr int kPort = 0;       // carries the homing-shot port; the shadow follows it
// CanBuild checks the motion rows from kIdlePose through kSkyPose, so every pose used here has to
// stay inside 40..46.
constexpr int kIdlePose = 40;
constexpr int kAimAPose = 41;
constexpr int kAimBPose = 42;
constexpr int kMovePose = 43;
constexpr int kCrouchPose = 44;
constexpr int kAirPose = 45;
constexpr int kSkyPose = 46;
// The height at which the splash debris is spawned.
constexpr int32_t kWaterY = 470;

}  // namespace

bool TStage5Boss1::CanBuild(const TOBJList& World) {
  return BossDefinitionsFit(World, "TStage5Boss1", kDefinition, kParts, kIdlePose, kSkyPose, ExEffects != 0);
}

TStage5Boss1::TStage5Boss1(TOBJList* Owner, int32_t X_, int32_t Y_) : TBossBase(Owner, X_, Y_) {
  // LockHP starts at full HP, and Hit only ever lowers it to the lowest HP reached.
  MaxHP = HP = LockHP = 1280;
  Armour = 10;
  Damage = 100;
  IsCommander = true;
  ScoreValue = 100000;
  CommanderBonus = 5000;
  MakeGauge(-128, 32);
  RootPart = kRoot;
  FlashCount = kParts;
  IdlePose = kIdlePose;
  MovePoseLeft = kMovePose;
  MovePoseRight = kMovePose;
  // With ExEffects, AddSpriteParts appends a glow copy after the kParts real parts, so the copies
  // start at index kParts.
  AddSpriteParts(kDefinition, TexStageBoss, 16000, ExEffects != 0);
  // The glow copies come after the parts themselves.
  for (int i = kParts; i < PartCount && i < MaxObjectParts; ++i)
    if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->SetColorComponent(16, 0);
  SetMotion(kIdlePose);
  // Arms the entrance, so the first Move runs Entrance and no other action.
  State[6] = 1;
  if (Owner) {
    // The shadow follows part kPort and is kept in Shadow, so Kill can remove it together with the
    // boss.
    auto* shadow = new TBossShadow(Owner, this, kPort, X + 64, 480, -200, 300);
    Owner->Add(shadow);
    Shadow = shadow;
  }
}

void TStage5Boss1::NextStep(int32_t Action) {
  // Timer is set to -1 because every action adds 1 at the end of its call, so the new step sees t
  // == 0 on its first frame.
  State[size_t(Action)] += 1;
  Timer[size_t(Action)] = -1;
}

void TStage5Boss1::ReadBodyPosition() {
  // X and Y come from the body part's sprite, rounded. Without that part they keep their last
  // values.
  if (const TJoint* b = Parts[kBody]) {
    X = RoundToInt(b->Sprite->X);
    Y = RoundToInt(b->Sprite->Y);
  }
}

void TStage5Boss1::StartMoveTo(int32_t TX, int32_t TY) {
  // Raising State[0] starts the shared movement toward EntranceX/EntranceY.
  State[0] = 1;
  EntranceX = TX;
  EntranceY = TY;
}

void TStage5Boss1::Splash() {
  if (Owner) {
    // Debris is thrown up 176 px to each side of the boss at the water line.
    SpawnObject(*Owner, "TSplashDebris", {X - 176, kWaterY});
    SpawnObject(*Owner, "TSplashDebris", {X + 176, kWaterY});
    Quake(Owner, 4, 60);
  }
  fx::PlaySound(Owner, 49, 10);
}

void TStage5Boss1::MakeSecondForm() {
  // A death and a leave both end here; the second form comes once.
  if (SecondFormMade) return;
  SecondFormMade = true;
  if (Owner) SpawnObject(*Owner, "TStage5Boss2", {400, -200});
}

void TStage5Boss1::Kill() {
  TBossBase::Kill();
  // Shadow.Get() gives nothing once the shadow is gone, so only a live shadow is killed.
  if (TBossShadow* s = Shadow.Get()) s->Kill();
}

void TStage5Boss1::Move() {
  TBossBase::Move();
  // Read after the base Move so that this step's attacks and the HP checks use the current body
  // position.
  ReadBodyPosition();
  if (HP > 0) {
    if (State[1] > 0) AimedVolley();
    if (State[4] > 0) GunSweep();
    if (State[2] > 0) SpreadFan();
    if (State[6] > 0) Entrance();
    if (State[3] > 0) WaterCharge();
    if (State[8] > 0) BeamRainAttack();
    if (State[9] > 0) DeadlineLeave();
  }
  // A leap in the air ends its arc whatever the hit points.
  if (State[7] > 0) Leap();
  // Death starts only once: after that State[5] stays nonzero and the check no longer fires.
  if (HP <= 0 && State[5] == 0) State[5] = 1;
  if (State[5] > 0) Death();
}

void TStage5Boss1::ChooseNextAction(int32_t Finished) {
  // An index outside State is ignored and leaves every slot unchanged.
  if (Finished < 0 || Finished >= int32_t(State.size())) return;
  State[size_t(Finished)] = 0;
  Timer[size_t(Finished)] = -1;
  const int32_t distance = Owner ? Owner->ScrollDistance : 0;
  // The deadline is checked only when an action finishes, so a running attack always completes.
  // For example, with Deadline 18000, a volley ending at distance 18010 starts DeadlineLeave
  // instead of SpreadFan.
  if (distance >= Deadline) {
    State[9] = 1;
    return;
  }
  switch (Finished) {
    case 1: State[2] = 1; break;
    case 2: State[3] = 1; break;
    case 3: State[4] = 1; break;
    case 4: State[7] = 1; break;
    case 7: State[8] = 1; break;
    case 8:
    case 6: State[1] = 1; break;
    default: break;
  }
}

void TStage5Boss1::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  ReadBodyPosition();
  // PartHit is read after TOBJ::Hit, which refreshes which parts were touched.
  const bool weak = PartHit[kWeak];
  switch (Other->Group) {
    case GroupPlayer:
      GrazeContact(Other);
      // A ship's attack damages only when the ship's part 17 touched and its AttackSerial is newer
      // than the one stored. An attack with serial 5 that overlaps for several frames therefore
      // counts once, because AttackSerial becomes 5 after the first hit.
      if (Other->PartHit[17] && Other->AttackSerial > AttackSerial) {
        if (weak) {
          HP = WrapSub(HP, Other->Damage);
          SetFlashRed(0);
          FlashFrame = Age;
        } else {
          // Off the weak part a ship's attack does half damage, so 100 becomes 50.
          HP = WrapSub(HP, Other->Damage / 2);
          fx::PlaySoundScaled(Owner, 35, 12, 60);
        }
        if (TBossGauge2* g = Gauge.Get()) g->Show();
        LastHitFrame = Age;
        // Each counted blow nudges the root 1 px to the right.
        if (TJoint* r = Root()) r->MoveBy(1, 0);
        ShakeCount = WrapAdd(ShakeCount, 1);
        fx::PlaySound(Owner, 7, 7);
        AttackSerial = Other->AttackSerial;
      }
      break;
    case GroupPlayerShot:
      if (weak) {
        HP = WrapSub(HP, Other->Damage);
        fx::PlaySound(Owner, 7, 7);
        FlashHit();
      } else {
        // Off the weak part a shot only clinks.
        fx::PlaySound(Owner, 18, 7);
      }
      break;
    case GroupPlayerMissile:
      // A missile hurts any part, less Armour, so a 50-damage missile takes 40 HP.
      HP = WrapSub(HP, WrapSub(Other->Damage, Armour));
      FlashHit();
      // Only a missile passes its multiplier to the kill.
      if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  // LockHP keeps the lowest HP reached.
  LockHP = std::min(LockHP, HP);
}

// ---------------------------------------------------------------------------
// Guns

void TStage5Boss1::Muzzle(int Gun, int32_t& MX, int32_t& MY) const {
  // The muzzle is the point (-190, +36) from the gun sprite's origin, turned by the gun part's
  // angle about that origin. Without the gun part the boss position is used.
  const TJoint* g = Parts[size_t(Gun)];
  if (!g) {
    MX = X;
    MY = Y;
    return;
  }
  const float gx = g->Sprite->X, gy = g->Sprite->Y;
  float mx = gx - 190.0f, my = gy + 36.0f;
  RotateAround(mx, my, g->Angle, gx, gy);
  MX = RoundToInt(mx);
  MY = RoundToInt(my);
}

void TStage5Boss1::AimGun(int32_t TX, int32_t TY) {
  int32_t mx = 0, my = 0;
  Muzzle(kGunA, mx, my);
  int32_t a = GunAngleFrom(double(mx), double(my), TX, TY);
  // Gun A does not turn to a ship behind the boss.
  if (a >= 1024 && a <= 3328) a = 1024;
  if (Owner && Owner->MotionDefs.size() > size_t(kAimAPose)) {
    auto& rows = Owner->MotionDefs[size_t(kAimAPose)].Rows;
    // The angle is written into the world's shared motion definition for the aim pose, so
    // PlayMotion(kAimAPose) is what actually turns the gun and its mount.
    if (rows.size() > size_t(kGunA)) rows[kGunA].Angle = a;
    if (rows.size() > size_t(kMountA)) rows[kMountA].Angle = a + 512;
  }
  GunAngle = a;
}

void TStage5Boss1::SetGunAngle(int32_t Angle, int32_t Gun) {
  // The angle is wrapped before use, so -512 becomes 3584. A Gun other than 0 or 1 returns without
  // touching GunAngle.
  const int32_t a = Angle & 4095;
  if (Gun != 0 && Gun != 1) return;
  const int row = Gun == 0 ? kAimAPose : kAimBPose;
  if (Owner && Owner->MotionDefs.size() > size_t(row)) {
    auto& rows = Owner->MotionDefs[size_t(row)].Rows;
    if (Gun == 0) {
      if (rows.size() > size_t(kGunA)) rows[kGunA].Angle = a;
      if (rows.size() > size_t(kMountA)) rows[kMountA].Angle = a;
    } else {
      if (rows.size() > size_t(kGunB)) rows[kGunB].Angle = a;
      if (rows.size() > size_t(kMountB)) rows[kMountB].Angle = a + 512;
    }
  }
  GunAngle = a;
}

void TStage5Boss1::FirePattern(int32_t Kind) {
  TOBJList* w = Owner;
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  Muzzle(kGunA, ax, ay);
  Muzzle(kGunB, bx, by);
  const int32_t angleA = Parts[kGunA] ? Parts[kGunA]->Angle : 0;
  const int32_t angleB = Parts[kGunB] ? Parts[kGunB]->Angle : 0;
  switch (Kind) {
    case 0:
    case 2:
      if (w) {
        // Kinds 0 and 2 fire the same shot half a turn from gun A's part angle. Kind 2 is the
        // steered variant: speed value 10 instead of 25 and last flag 1.
        const bool steered = Kind == 2;
        SpawnObject(*w, "TBoss3Shot",
                    {ax, ay, Angle12(angleA + 2048), steered ? 10 : 25, 500, DriftSpeed, 1.0f, steered ? 1 : 0});
        SpawnObject(*w, "TShotFireLarge", {ax, ay, 2.0f});
      }
      fx::PlaySound(w, 50, 9);
      break;
    case 1:
      if (w) {
        SpawnObject(*w, "TSpreadBeam2", {bx, by, angleB, 15.0f});
        SpawnObject(*w, "TShotFireWithSmoke", {bx, by, angleB, 3.0f});
      }
      // The recoil: the next pose turns them back.
      if (Parts[kMountB]) Parts[kMountB]->Rotate(-512);
      if (Parts[kGunB]) Parts[kGunB]->Rotate(512);
      fx::PlaySound(w, 50, 9);
      break;
    case 4:
      if (w) {
        SpawnObject(*w, "TShotFireLarge", {bx, by, 2.0f});
        SpawnObject(*w, "TShotFireLarge", {ax, ay, 2.0f});
      }
      fx::PlaySound(w, 50, 9);
      break;
    case 5: {
      const TJoint* p = Parts[kPort];
      // The homing core leaves 48 px right of and 48 px above the port part, or from the boss
      // position without it.
      const int32_t px = p ? RoundToInt(p->Sprite->X + 48.0f) : X;
      const int32_t py = p ? RoundToInt(p->Sprite->Y - 48.0f) : Y;
      if (w) {
        SpawnObject(*w, "TZakoHomingCore3", {px, py, -1024, 5.0f, 0.5f, 1});
        SpawnObject(*w, "TMissileFlash", {px, py});
      }
      fx::PlaySound(w, 17, 9);
      break;
    }
    // Kind 3 and any other value fire nothing.
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Attacks

void TStage5Boss1::Entrance() {
  switch (State[6]) {
    case 1:
      LeapSpeed = 0;
      NextStep(6);
      break;
    case 2:
      // The boss falls with a speed that grows by 1 px every step until the body's Y reaches 70.
      if (TJoint* r = Root()) r->MoveBy(0, LeapSpeed);
      LeapSpeed += 1.0f;
      PlayMotion(kAirPose);
      if (Y >= 70) {
        Splash();
        NextStep(6);
      }
      break;
    case 3:
      PlayMotion(kCrouchPose);
      if (Timer[6] > 20) NextStep(6);
      break;
    case 4:
      PlayMotion(kIdlePose);
      if (Timer[6] > 30) {
        ChooseNextAction(6);
        // The weak-point object is attached to part kWeak only after the entrance, once attacks
        // begin.
        if (Owner) SpawnObject(*Owner, "TWeakPoint2", {static_cast<TOBJ*>(this), kWeak});
      }
      break;
    default: break;
  }
  Timer[6] = WrapAdd(Timer[6], 1);
}

void TStage5Boss1::AimedVolley() {
  const int32_t t = Timer[1];
  const int32_t px = Owner ? Owner->PlayerX : 0, py = Owner ? Owner->PlayerY : 0;
  switch (State[1]) {
    case 1:
      // The boss only moves when it is left of 500; otherwise it keeps its place for the volley.
      if (X < 500) StartMoveTo(550, Y);
      NextStep(1);
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 32);
      if (Timer[0] > 1000) NextStep(1);
      break;
    case 3:
      AimGun(px, py);
      EaseTo(EntranceX, EntranceY, 32);
      PlayMotion(kAimAPose);
      // The homing shot fires at t == 0 of this 32-frame aiming step.
      if (t % 40 == 0) FirePattern(5);
      if (t >= 31) NextStep(1);
      break;
    case 4:
      AimGun(px, py);
      PlayMotion(kAimAPose);
      // During t 0..41, gun A fires at t = 0, 4, …, 40 (eleven shots), and homing cores fire at t
      // = 0 and 40.
      if (t % 4 == 0) FirePattern(0);
      if (t % 40 == 0) FirePattern(5);
      if (t >= 41) NextStep(1);
      break;
    case 5:
      PlayMotion(kAimAPose);
      if (t >= 21) NextStep(1);
      break;
    case 6:
      PlayMotion(kIdlePose);
      if (t > 20) {
        // ActionRounds is shared by the actions. Here the third finished round ends the volley;
        // the earlier rounds restart it from step 1.
        ActionRounds += 1;
        if (ActionRounds >= 3) {
          ActionRounds = 0;
          ChooseNextAction(1);
        } else {
          State[1] = 1;
          Timer[1] = -1;
        }
      }
      break;
    default: break;
  }
  Timer[1] = WrapAdd(Timer[1], 1);
}

void TStage5Boss1::SpreadFan() {
  const int32_t t = Timer[2];
  switch (State[2]) {
    case 1:
      if (X < 500) StartMoveTo(550, Y);
      NextStep(2);
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 32);
      if (Timer[0] > 1000) {
        // Gun B is set to a random angle around 0, GameRandom(Owner, 512) minus 256, before the
        // fan is fired.
        SetGunAngle(GameRandom(Owner, 512) - 256, 1);
        NextStep(2);
      }
      break;
    case 3:
      EaseTo(EntranceX, EntranceY, 32);
      PlayMotion(kAimBPose);
      if (State[0] == 0) NextStep(2);
      break;
    case 4:
      PlayMotion(kAimBPose);
      if (t > 30) {
        FirePattern(1);
        NextStep(2);
      }
      break;
    case 5:
      PlayMotion(kAimBPose);
      if (t > 20) NextStep(2);
      break;
    case 6:
      PlayMotion(kIdlePose);
      if (t > 40) {
        ActionRounds += 1;
        // Like the volley, the fan ends after its third round.
        if (ActionRounds > 2) {
          ActionRounds = 0;
          ChooseNextAction(2);
        } else {
          State[2] = 1;
          Timer[2] = -1;
        }
      }
      break;
    default: break;
  }
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TStage5Boss1::WaterCharge() {
  const int32_t t = Timer[3];
  switch (State[3]) {
    case 1:
      PlayMotion(kMovePose);
      if (t > 40) {
        StartMoveTo(200, Y);
        Quake(Owner, 4, 60);
        NextStep(3);
      }
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 64);
      // A splash is left 176 px behind every 10 frames, and a sound plays every 20, while the boss
      // rushes toward x = 200.
      if (t % 10 == 0 && Owner) SpawnObject(*Owner, "TSplashDebris", {X - 176, kWaterY});
      if (t % 20 == 0) fx::PlaySound(Owner, 48, 10);
      if (State[0] == 0) NextStep(3);
      break;
    case 3:
      PlayMotion(kIdlePose);
      if (t > 50) ChooseNextAction(3);
      break;
    default: break;
  }
  Timer[3] = WrapAdd(Timer[3], 1);
}

void TStage5Boss1::GunSweep() {
  const int32_t t = Timer[4];
  switch (State[4]) {
    case 1:
      ActionRounds = 0;
      StartMoveTo(550, Y);
      NextStep(4);
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 24);
      if (Timer[0] > 500) {
        // -512 wraps to 3584, the start of the sweep.
        SetGunAngle(-512, 0);
        NextStep(4);
      }
      break;
    case 3:
    case 4:
      PlayMotion(kAimAPose);
      EaseTo(EntranceX, EntranceY, 24);
      // A shot fires every 10 frames and then the angle moves by 128: up in step 3, down in step
      // 4. After the ninth shot (ActionRounds > 8) the step ends. Step 3 thus goes from 3584 to
      // 640 after wrapping, and step 4 turns back by the same 1152.
      if (t % 10 == 0) {
        FirePattern(2);
        SetGunAngle(GunAngle + (State[4] == 3 ? 128 : -128), 0);
        ActionRounds += 1;
      }
      if (ActionRounds > 8) {
        ActionRounds = 0;
        NextStep(4);
      }
      break;
    case 5:
      if (t > 20) NextStep(4);
      break;
    case 6:
      PlayMotion(kIdlePose);
      if (t > 20) {
        ActionRounds = 0;
        ChooseNextAction(4);
      }
      break;
    default: break;
  }
  Timer[4] = WrapAdd(Timer[4], 1);
}

void TStage5Boss1::Leap() {
  const int32_t t = Timer[7];
  switch (State[7]) {
    case 1:
      PlayMotion(kCrouchPose);
      if (t > 20) {
        // No leap once the death has gone past its first step.
        if (State[5] <= 1) {
          LeapSpeed = -30.0f;
          NextStep(7);
        } else {
          State[7] = 0;
        }
      }
      break;
    case 2:
      // 61 steps from -30 to +30 px a step: back at the starting height,
      // 366 px further left.
      if (TJoint* r = Root()) r->MoveBy(-6.0f, LeapSpeed);
      LeapSpeed += 1.0f;
      PlayMotion(kAirPose);
      // The t > 5 test keeps the speed check from ending the arc on its first frames.
      if (t > 5 && LeapSpeed > 30.0f) {
        Splash();
        NextStep(7);
      }
      break;
    case 3:
      PlayMotion(kCrouchPose);
      if (t > 50) {
        if (State[5] <= 1) {
          StartMoveTo(550, Y);
          NextStep(7);
        } else {
          State[7] = 0;
        }
      }
      break;
    case 4:
      EaseToPosed(EntranceX, EntranceY, 64);
      if (State[0] == 0) NextStep(7);
      break;
    case 5:
      PlayMotion(kIdlePose);
      if (t > 50) ChooseNextAction(7);
      break;
    default: break;
  }
  Timer[7] = WrapAdd(Timer[7], 1);
}

void TStage5Boss1::BeamRainAttack() {
  const int32_t t = Timer[8];
  switch (State[8]) {
    case 1:
      PlayMotion(kSkyPose);
      if (t > 40) NextStep(8);
      break;
    case 2:
      PlayMotion(kSkyPose);
      // During t 0..180, both mounts turn -32 at every third frame before each double muzzle
      // flash: 61 times, -1952 in all. The beam rain starts once, at t == 60.
      if (t % 3 == 0) {
        if (Parts[kMountA]) Parts[kMountA]->Rotate(-32);
        if (Parts[kMountB]) Parts[kMountB]->Rotate(-32);
        FirePattern(4);
      }
      if (t == 60 && Owner) SpawnObject(*Owner, "TBeamRain", {0, 0, 240, 5.0f});
      if (t > 180) NextStep(8);
      break;
    case 3:
      PlayMotion(kIdlePose);
      if (t > 120) ChooseNextAction(8);
      break;
    default: break;
  }
  Timer[8] = WrapAdd(Timer[8], 1);
}

void TStage5Boss1::DeadlineLeave() {
  switch (State[9]) {
    case 1:
      PlayMotion(kMovePose);
      if (Timer[9] > 20) {
        // The boss swims toward x = -640 but is removed once it passes -200.
        StartMoveTo(-640, Y);
        NextStep(9);
      }
      break;
    case 2:
      EaseToPosed(EntranceX, EntranceY, 32);
      if (X < -200) NextStep(9);
      break;
    case 3:
      // This step runs once: the NextStep below moves State[9] to 4, which does nothing.
      Kill();
      if (Owner) Owner->MotherShipHP = WrapSub(Owner->MotherShipHP, 6000);
      MakeSecondForm();
      if (Owner) SpawnObject(*Owner, "TMotherShipDamaged", {X, Y});
      NextStep(9);
      break;
    default: break;
  }
  Timer[9] = WrapAdd(Timer[9], 1);
}

// ---------------------------------------------------------------------------
// Beaten

void TStage5Boss1::Death() {
  switch (State[5]) {
    case 1:
      ExitSpeed = 0;
      // This also covers the glow copies, since it runs over every part up to PartCount.
      for (int i = 0; i < PartCount && i < MaxObjectParts; ++i)
        if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->Collidable = 0;
      if (TBossGauge2* g = Gauge.Get()) g->Hide();
      if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 1, true});
      // The score is awarded once, in the death's first step.
      AwardScore();
      NextStep(5);
      break;
    case 2:
      // A leap under way finishes its arc before the boss is blown away.
      if (State[7] <= 1) {
        PlayMotion(kCrouchPose);
        if (TJoint* r = Root()) r->MoveBy(ExitSpeed, 0);
        // The slide to the left speeds up by 0.2 px every step. After 50 steps it has gone 245 px
        // (0 + 0.2 + … + 9.8).
        ExitSpeed -= 0.2f;
      }
      if (Timer[5] % 5 == 0 && Owner)
        SpawnObject(*Owner, "TExpSmall", {X + Random(256) - 128, Y + Random(256) - 128, 0, 0, 1});
      if (X < -200) {
        Kill();
        MakeSecondForm();
        NextStep(5);
      }
      break;
    default: break;
  }
  Timer[5] = WrapAdd(Timer[5], 1);
}

namespace {

// Storing the result makes the registration run during static initialisation. The factory returns
// nullptr when the definitions do not fit.
const bool kRegBoss = RegisterObjectClass("TStage5Boss1", TObjectSignature{TArgKind::Number, TArgKind::Number},
                                          [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                                            if (!TStage5Boss1::CanBuild(W)) return nullptr;
                                            return new TStage5Boss1(&W, A.Int(0), A.Int(1));
                                          });

}  // namespace
