/*
 * Runs the last form of the episode-5 boss along with its swaying hair. The hair is twelve joint
 * chains hung on the head joint. Each chain is owned by a controller, and each segment is turned
 * every frame by its own hair object. The boss keeps one State and Timer slot per action number,
 * and Move runs the active actions in a fixed order. ChooseNextAction ends one action and starts
 * the next in the loop 5, 1, 6, 2, 10, 7, 8, then back to 1; near the stage's time limit action 9
 * replaces the loop, and HP at 0 starts the death sequence (4), which clears the stage. The
 * factory entries at the end build the boss only when its definitions fit.
 */
#include "bosses/Stage5Boss3.h"

#include <algorithm>
#include <cmath>

#include "actors/Enemy.h"
#include "bosses/BossCommon.h"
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

// ---------------------------------------------------------------------------
// Hair

TStage5Boss3HairControler::TStage5Boss3HairControler(TOBJList* Owner, TJoint* RootJoint_, int32_t X_, int32_t Y_,
                                                     int32_t Angle, int32_t Count, int32_t Priority, int32_t Row,
                                                     int32_t Grey)
    : TOBJ(Owner), RootJoint(RootJoint_) {
  Name = "TStage5Boss3HairControler";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  // Clamped so the part loop stays inside the part table; a Count of 0 makes no segments.
  Count = std::clamp(Count, 0, MaxObjectParts);
  TJoint* previous = nullptr;
  for (int32_t s = 0; s < Count; ++s) {
    // Each 32 by 16 segment sits 28 px right of the one before it, one priority step above it:
    // segment 3 lands at X + 84 with Priority + 3.
    TJoint* j = fx::AddPivotPart(*this, s, 32, 16, 0, 8, float(X + 28 * s), float(Y), uint16_t(Priority + s), 1);
    // A failed part ends the chain early, and the segments already made stay linked.
    if (!j) break;
    // Row picks a 16 px band of the texture: Row 1 reads v from 31 down to 17.
    j->Sprite->AddPattern(TexStageBoss2, uint16_t(352), uint16_t(16 * Row + 15), uint16_t(383),
                          uint16_t(16 * Row + 1));
    fx::SetRGB(*j->Sprite, Grey, Grey, Grey);
    j->Scale(1.0f, 0.5f);
    // Each segment gets its own swaying object; Holder lets that object stop turning once this
    // controller is gone.
    auto* hair = new TStage5Boss3Hair(Owner, j);
    hair->Holder = this;
    Hairs.emplace_back(hair);
    if (Owner) Owner->Add(hair);
    // Each segment hangs on the one before, so a turn of one joint carries every segment after it
    // down the chain.
    if (previous) previous->Add(j);
    previous = j;
  }
  // Only the first segment is hung on the head, turned to Angle; ChildIndex keeps the slot it got,
  // but DetachFromHead searches by identity instead.
  if (TJoint* first = Parts[0]) {
    first->SetAngle(Angle);
    if (RootJoint) ChildIndex = RootJoint->Add(first);
  }
}

void TStage5Boss3HairControler::DetachFromHead() {
  // By identity, once: the entry at ChildIndex may have moved when another
  // chain left first, and a second kill must take nothing else away.
  TJoint* root = RootJoint;
  // Cleared before anything else, so any later call returns at once.
  RootJoint = nullptr;
  if (!root || !Parts[0]) return;
  // RootHolder was set but no longer resolves, so the boss is gone and its head joint is left
  // alone; an unset holder still lets the detach go ahead.
  if (RootHolder.Serial() != TObjectSerial{} && !RootHolder.Get()) return;
  const int32_t at = root->IndexOf(Parts[0]);
  if (at >= 0) root->Delete(at);
}

// Kills the controller, takes the chain off the head, then kills every hair object still alive.
void TStage5Boss3HairControler::Kill() {
  TOBJ::Kill();
  DetachFromHead();
  for (auto& h : Hairs)
    if (TStage5Boss3Hair* hair = h.Get()) hair->Kill();
}

void TStage5Boss3HairControler::Teardown() {
  // A chain freed while the head lives must not stay listed on it.
  DetachFromHead();
}

// Each segment draws its own amplitude and phase step, so neighbouring segments sway out of step.
TStage5Boss3Hair::TStage5Boss3Hair(TOBJList* Owner, TJoint* Joint_) : TOBJ(Owner), Joint(Joint_) {
  Name = "TStage5Boss3Hair";
  Group = GroupOverlay;
  SwayAmplitude = Random(12) - 6;
  SwayStep = Random(32) + 24;
}

void TStage5Boss3Hair::Move() {
  TOBJ::Move();
  // A hair with no Holder set sways freely; one whose holder has died stops turning.
  const bool held = Holder.Serial() == TObjectSerial{} || Holder.Get();
  // A turn by 0 leaves the chain as it is: spare the walk down it.
  if (Joint && held && Sway != 0) Joint->Rotate(Sway);
  // Sway is next frame's turn: the amplitude times the cosine at the phase, so the turn itself
  // swings between roughly minus and plus the amplitude.
  Sway = RoundToInt(double(SwayAmplitude) * double(CosTable[size_t(SwayPhase & 4095)]));
  SwayPhase += SwayStep;
  // The wrap subtracts 4095, so a phase of 4100 becomes 5; the & 4095 above keeps the table index
  // in range whatever the phase.
  if (SwayPhase > 4095) SwayPhase -= 4095;
}

// ---------------------------------------------------------------------------
// The boss

bool TStage5Boss3::CanBuild(const TOBJList& World) {
  // Hands the shared definition check this boss's definition, part count, first and last pose, and
  // whether glow copies are wanted.
  return BossDefinitionsFit(World, "TStage5Boss3", kDefinition, kParts, kIdlePose, kLaunchPose, ExEffects != 0);
}

TStage5Boss3::TStage5Boss3(TOBJList* Owner, int32_t X_, int32_t Y_) : TBossBase(Owner, X_, Y_) {
  // LockHP starts at full HP, and Hit only ever lowers it.
  MaxHP = HP = LockHP = 2560;
  Armour = 20;
  Damage = 100;
  ScoreValue = 40000;
  MakeGauge(-128, 32);

  // With glow copies, the copy of part i sits at index kParts + i; if the definition gave too few
  // parts for both sets, copies are turned off so no index past kParts is treated as a copy.
  GlowCopies = ExEffects != 0;
  AddSpriteParts(kDefinition, TexStageBoss2, 16000, GlowCopies);
  if (PartCount < kParts * (GlowCopies ? 2 : 1)) GlowCopies = false;
  auto raise = [](TJoint* j) {
    if (j) j->Sprite->Priority = uint16_t(j->Sprite->Priority + 300);
  };
  // Part 4 and its copy are raised 300 priority steps above the rest of the body.
  raise(Parts[4]);
  if (GlowCopies) raise(Parts[size_t(kParts + 4)]);

  // The death glow, invisible until the death, hung on the root.
  if (TJoint* glow = fx::AddPivotPart(*this, PartCount, 64, 64, 32, 32, float(X), float(Y), 17000, 3)) {
    glow->Sprite->AddPattern(TexStageEnemy, 1, 208, 64, 145);
    glow->Sprite->SetScale(10.0f, 10.0f);
    glow->Sprite->SetColorComponent(0, 0);
    if (Parts[0] && glow != Parts[0]) Parts[0]->Add(glow);
  }

  FlashCount = 19;
  ActionRounds = 0;
  IdlePose = kIdlePose;
  MovePoseLeft = kMoveLeftPose;
  MovePoseRight = kMoveRightPose;

  MakeHair();
  // Starts the entrance; every other action waits for ChooseNextAction to start it.
  State[5] = 1;
}

// Without a head joint no hair is made.
void TStage5Boss3::MakeHair() {
  TJoint* head = Parts[kHead];
  if (!head) return;
  const int32_t hx = RoundToInt(double(head->Sprite->X));
  const int32_t hy = RoundToInt(double(head->Sprite->Y));
  struct TChain {
    int32_t Y, Angle, Priority, Row, Grey;
  };
  std::vector<TChain> chains;
  // Row 0 steps y by 4, angle by 80 and grey down by 32: i = 3 gives y hy - 12, angle -160,
  // priority 16031, grey 64. Rows 1 and 2 start at grey 255 and spread 6 and 8 px apart.
  for (int32_t i = 0; i < 4; ++i) chains.push_back({hy - 24 + 4 * i, 80 * i - 400, 16001 + 10 * i, 0, 160 - 32 * i});
  for (int32_t j = 0; j < 4; ++j) chains.push_back({hy - 22 + 6 * j, 60 * j - 340, 16101 + 10 * j, 1, 255 - 32 * j});
  for (int32_t k = 0; k < 4; ++k) chains.push_back({hy - 22 + 8 * k, 60 * k - 340, 16201 + 10 * k, 2, 255 - 32 * k});
  for (const TChain& c : chains) {
    auto* chain = new TStage5Boss3HairControler(Owner, head, hx - 7, c.Y, c.Angle, kHairSegments, c.Priority, c.Row,
                                                c.Grey);
    // Lets a chain that outlives the boss skip detaching from a head that is already freed.
    chain->RootHolder = this;
    HairChains.emplace_back(chain);
    if (Owner) Owner->Add(chain);
  }
}

// Falls back to the object's own position when the part is missing; PartY does the same.
int32_t TStage5Boss3::PartX(int32_t Part) const {
  const TJoint* j = Parts[size_t(Part)];
  return j ? RoundToInt(double(j->Sprite->X)) : X;
}

int32_t TStage5Boss3::PartY(int32_t Part) const {
  const TJoint* j = Parts[size_t(Part)];
  return j ? RoundToInt(double(j->Sprite->Y)) : Y;
}

// Timer is set to -1 because each action adds one at its end, so the new step sees Timer 0 on its
// first frame.
void TStage5Boss3::NextStep(int32_t Action) {
  State[size_t(Action)] += 1;
  Timer[size_t(Action)] = -1;
}

// Stores the goal in EntranceX and EntranceY and raises State[0]; moving steps wait for State[0]
// to drop back to 0.
void TStage5Boss3::SetTarget(int32_t TX, int32_t TY) {
  EntranceX = TX;
  EntranceY = TY;
  State[0] = 1;
}

// Covers every part in the table: the body, any glow copies and the death glow.
void TStage5Boss3::StopColliding() {
  for (int32_t i = 0; i < PartCount; ++i)
    if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->Collidable = 0;
}

// Each chain also takes itself off the head as it dies; the chains are walked from last to first.
void TStage5Boss3::Kill() {
  TBossBase::Kill();
  for (auto it = HairChains.rbegin(); it != HairChains.rend(); ++it)
    if (TStage5Boss3HairControler* c = it->Get()) c->Kill();
}

// Any value other than 1, 2, 5, 6, 7, 8 and 10 starts nothing, including 4 and 9; values outside 0
// to 99 change nothing at all.
void TStage5Boss3::ChooseNextAction(int32_t Finished) {
  if (Finished < 0 || Finished >= 100) return;
  State[size_t(Finished)] = 0;
  Timer[size_t(Finished)] = -1;
  int32_t next = -1;
  switch (Finished) {
    case 1: next = 6; break;
    case 2: next = 10; break;
    case 5: next = 1; break;
    case 6: next = 2; break;
    case 7: next = 8; break;
    case 8: next = 1; break;
    case 10: next = 7; break;
    default: break;
  }
  if (next >= 0) State[size_t(next)] = 1;
}

void TStage5Boss3::Move() {
  TBossBase::Move();
  if (HP > 0) {
    // An action started later in this list runs in the same frame; one started earlier waits a
    // frame. For example, 5 hands over to 1 at once, but 10 hands over to 7 only on the next
    // frame.
    static constexpr std::array<int32_t, 8> kOrder{5, 1, 6, 7, 8, 2, 10, 9};
    for (int32_t a : kOrder) {
      // HP is checked again for each action, so none runs once HP has reached 0.
      if (State[size_t(a)] <= 0 || HP <= 0) continue;
      switch (a) {
        case 5: Entrance(); break;
        case 1: CurvedLaserVolley(); break;
        case 6: SummonRush(); break;
        case 7: OrbiterSwarm(); break;
        case 8: ReturnToPost(); break;
        case 2: HomingTour(); break;
        case 10: LaserFan(); break;
        case 9: FinalCharge(); break;
        default: break;
      }
    }
  }
  // Death starts only once and then runs every frame, after the actions.
  if (HP <= 0 && State[4] == 0) State[4] = 1;
  if (State[4] > 0) Death();
  // Action 9 starts only once; the six loop actions are cleared, but their timers are left as they
  // are.
  if (Owner && Owner->TimeLeft <= kFinalChargeTime && State[9] == 0) {
    State[9] = 1;
    for (int32_t a : {1, 6, 7, 8, 2, 10}) State[size_t(a)] = 0;
  }
}

void TStage5Boss3::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  ReadRootPosition();
  switch (Other->Group) {
    case GroupPlayer:
      // The graze bonus is paid only while ContactCooldown is clear, and setting it here blocks
      // further pays.
      if (!ContactCooldown && Other->PartHit[0]) {
        if (Owner) AwardGrazeBonus(Owner, this);
        ContactCooldown = true;
        ContactFrame = Age;
      }
      // A melee blow counts once per AttackSerial, since a swing already scored has a serial no
      // greater than the stored one. Against Armour 20, Damage 50 takes 30 from HP, while Damage
      // 15 takes the whole 15.
      if (Other->PartHit[17] && Other->AttackSerial > AttackSerial) {
        if (PartHit[kHead]) {
          // A blow no stronger than the armour passes whole.
          HP = WrapSub(HP, Other->Damage > Armour ? WrapSub(Other->Damage, Armour) : Other->Damage);
          SetFlashRed(0);
          FlashFrame = Age;
        } else {
          fx::PlaySoundScaled(Owner, 35, 12, 60);
        }
        if (TBossGauge2* g = Gauge.Get()) g->Show();
        LastHitFrame = Age;
        // Each scored blow nudges the root 1 px to the right.
        if (TJoint* r = Root()) r->MoveBy(1, 0);
        ShakeCount = WrapAdd(ShakeCount, 1);
        fx::PlaySound(Owner, 7, 7);
        AttackSerial = Other->AttackSerial;
      }
      break;
    case GroupPlayerShot:
      // Shots hurt only on the head and ignore armour; elsewhere they play a different sound.
      if (PartHit[kHead]) {
        HP = WrapSub(HP, Other->Damage);
        fx::PlaySound(Owner, 7, 7);
        FlashHit();
      } else {
        fx::PlaySound(Owner, 18, 7);
      }
      break;
    case GroupPlayerMissile:
      // Missiles hurt whatever part they hit, less the armour; a killing missile's multiplier is
      // kept for the score in Death.
      HP = WrapSub(HP, WrapSub(Other->Damage, Armour));
      FlashHit();
      if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  // LockHP follows the lowest HP reached.
  LockHP = std::min(LockHP, HP);
}

// --- actions ---------------------------------------------------------------

void TStage5Boss3::Entrance() {
  // The sequence waits a frame, eases to (450, 230) matching poses, holds 60 frames, then hands
  // over to action 1 and spawns the weak point on the head.
  switch (State[5]) {
    case 1: NextStep(5); break;
    case 2:
      SetTarget(450, 230);
      NextStep(5);
      break;
    case 3:
      EaseToPosed(450, 230, 8);
      if (State[0] == 0) NextStep(5);
      break;
    case 4:
      Approach(450, 230);
      if (Timer[5] > 60) {
        ChooseNextAction(5);
        if (Owner) SpawnObject(*Owner, "TWeakPoint2", {static_cast<TOBJ*>(this), kHead});
      }
      break;
    default: break;
  }
  Timer[5] = WrapAdd(Timer[5], 1);
}

void TStage5Boss3::CurvedLaserVolley() {
  switch (State[1]) {
    case 1:
      // Nine beam charge effects, one on each of parts 6 to 14.
      if (Owner)
        for (int32_t i = 6; i <= 14; ++i)
          SpawnObject(*Owner, "TBeamShotEffect", {static_cast<TOBJ*>(this), i, 0, 0, 690, 1.0});
      fx::PlaySound(Owner, 16, 8);
      NextStep(1);
      break;
    case 2:
      Approach(EntranceX, EntranceY);
      if (Timer[1] > 60) NextStep(1);
      break;
    case 3:
      Approach(EntranceX, EntranceY);
      // One curved laser every 10 frames, with ActionRounds cycling the ten emitters 0 to 9.
      // Timers 0 to 600 give 61 shots.
      if (Timer[1] % 10 == 0) {
        // The random angle lies up to 512 either side of the half turn that FireCurvedLaser adds.
        FireCurvedLaser(ActionRounds, GameRandom(Owner, 1024) - 512);
        ActionRounds += 1;
        if (ActionRounds > 9) ActionRounds = 0;
      }
      if (Timer[1] > 600) NextStep(1);
      break;
    case 4:
      Approach(EntranceX, EntranceY);
      if (Timer[1] > 60) ChooseNextAction(1);
      break;
    default: break;
  }
  Timer[1] = WrapAdd(Timer[1], 1);
}

void TStage5Boss3::FireCurvedLaser(int32_t Emitter, int32_t Angle) {
  // The clamp keeps the part index between kFirstEmitter and kFirstEmitter + 9.
  const int32_t part = kFirstEmitter + std::clamp(Emitter, 0, 9);
  if (Owner)
    SpawnObject(*Owner, "TCurvedLaser", {PartX(part), PartY(part), Angle + 2048, 0, 10.0, 2.0, 10.0, 0});
  fx::PlaySound(Owner, 17, 9);
}

// Moves to (550, 240), dropping an escort every 20 frames on the way and for 300 frames after
// arriving.
void TStage5Boss3::SummonRush() {
  switch (State[6]) {
    case 1:
      SetTarget(550, 240);
      NextStep(6);
      break;
    case 2:
      EaseToPosed(550, 240, 24);
      if (Timer[6] % 20 == 0) Summon(0);
      if (State[0] == 0) NextStep(6);
      break;
    case 3:
      PlayMotion(kIdlePose);
      Approach(550, 240);
      if (Timer[6] % 20 == 0) Summon(0);
      if (Timer[6] > 300) ChooseNextAction(6);
      break;
    default: break;
  }
  Timer[6] = WrapAdd(Timer[6], 1);
}

void TStage5Boss3::Summon(int32_t Kind) {
  if (!Owner) return;
  if (Kind == 0) {
    // Kind 0 sends one escort in from y 540 to a random goal. Kind 2 puts eight escorts 512 apart
    // on a circle around part 0 and sets BossMinionCount to 8, which OrbiterSwarm waits to see
    // fall to 0. Other kinds make nothing.
    const int32_t x = GameRandom(Owner, 200) + 320;
    const int32_t y = GameRandom(Owner, 300) + 50;
    SpawnObject(*Owner, "TZako2_01", {x, 540, x, y, 0, 0, 4, false});
  } else if (Kind == 2) {
    for (int32_t i = 0; i < 8; ++i)
      SpawnObject(*Owner, "TZako2_05_2", {Parts[0], -800, 240, 512 * i, 120, 6, 0, false});
    Owner->BossMinionCount = 8;
  }
}

void TStage5Boss3::HomingTour() {
  // Each leg fires a pair whenever Age, not the step's timer, is a multiple of 40, and reports
  // arrival.
  auto tourLeg = [&]() {
    EaseToPosed(EntranceX, EntranceY, 32);
    if (Age % 40 == 0) FireHomingPair();
    return State[0] == 0;
  };
  switch (State[2]) {
    case 1:
      // After 120 frames the tour runs (450, 80), then (350, 400), then (280, 240), and step 4
      // only waits for the last arrival.
      if (Timer[2] > 120) {
        SetTarget(450, 80);
        NextStep(2);
      }
      break;
    case 2:
      if (tourLeg()) {
        SetTarget(350, 400);
        NextStep(2);
      }
      break;
    case 3:
      if (tourLeg()) {
        SetTarget(280, 240);
        NextStep(2);
      }
      break;
    case 4:
      if (tourLeg()) NextStep(2);
      break;
    case 5:
      Approach(EntranceX, EntranceY);
      if (Timer[2] > 30) ChooseNextAction(2);
      break;
    default: break;
  }
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TStage5Boss3::FireHomingPair() {
  if (Owner) {
    // The two ports are parts 15 and 16, with headings of -512 and +512.
    const std::array<std::pair<int32_t, int32_t>, 2> ports{{{15, -512}, {16, 512}}};
    for (const auto& [part, heading] : ports) {
      const int32_t x = PartX(part), y = PartY(part);
      SpawnObject(*Owner, "TZakoHomingCore3", {x, y, heading, 15.0, 0.5, 1});
      SpawnObject(*Owner, "TMissileFlash", {x, y});
    }
  }
  fx::PlaySound(Owner, 17, 9);
}

void TStage5Boss3::LaserFan() {
  switch (State[10]) {
    case 1:
      PlayMotion(kLaunchPose);
      if (Timer[10] > 30) {
        FireCoreRing();
        NextStep(10);
      }
      break;
    case 2:
      if (Timer[10] > 30) {
        SetTarget(500, 230);
        if (Owner) SpawnObject(*Owner, "TBeamShotEffect", {static_cast<TOBJ*>(this), 0, -66, 36, 120, 2.0});
        NextStep(10);
      }
      break;
    case 3:
      EaseToPosed(500, 230, 24);
      if (State[0] == 0) {
        // Reset on arrival so the fan below counts its eight lasers from 0.
        ActionRounds = 0;
        NextStep(10);
      }
      break;
    case 4:
      PlayMotion(kFirePose);
      Approach(500, 230);
      // Timers 0 to 35 give the eight lasers; each spread is 256 - 64 times the kFanOrder entry,
      // so an entry of 2 gives 128. The step then holds until frame 120.
      if (Timer[10] % 5 == 0 && ActionRounds >= 0 && ActionRounds < 8) {
        const int32_t spread = 256 - 64 * kFanOrder[size_t(ActionRounds)];
        if (Owner) SpawnObject(*Owner, "TSpreadLaser", {static_cast<TOBJ*>(this), -66, 36, spread, 100});
        fx::PlaySound(Owner, 21, 9);
        ActionRounds += 1;
      }
      if (Timer[10] > 120) ChooseNextAction(10);
      break;
    default: break;
  }
  Timer[10] = WrapAdd(Timer[10], 1);
}

void TStage5Boss3::FireCoreRing() {
  if (!Owner) return;
  TJoint* launcher = Parts[kLauncher];
  const float cx = launcher ? launcher->Sprite->X : float(X);
  const float cy = launcher ? launcher->Sprite->Y : float(Y);
  const int32_t turn = launcher ? launcher->Angle : 0;
  const int32_t px = Owner->PlayerX, py = Owner->PlayerY;
  // Two rows of five: the first on the left half, the second on the right,
  // each target drawn again while it lies within 80 px of the ship.
  auto place = [&](int32_t Index, int32_t TargetX, int32_t RowY, float OffX, float OffY, int32_t Heading) {
    // CoreTargetX and CoreTargetY keep the last target placed. Target x runs 0 to 240 in the first
    // row and 300 to 540 in the second.
    CoreTargetX = TargetX;
    const int32_t draw = GameRandomUntil(Owner, 10, [&](int32_t v) {
      return !IsWithinDistance(TargetX, v * 40 + RowY, px, py, 80);
    });
    CoreTargetY = draw * 40 + RowY;
    float sx = cx + OffX, sy = cy + OffY;
    // The launch offset turns with the launcher's angle about its centre; i = 2 starts 84 px right
    // and 8 px up of it before turning, heading 684.
    RotateAround(sx, sy, turn, cx, cy);
    SpawnObject(*Owner, "TZakoHomingCore", {Trunc(double(sx)), Trunc(double(sy)), CoreTargetX, CoreTargetY, Heading, 3});
    (void)Index;
  };
  for (int32_t i = 0; i < 5; ++i) place(i, 60 * i, 0, float(76 + 4 * i), float(-16 + 4 * i), 228 * (i + 1));
  for (int32_t j = 0; j < 5; ++j)
    place(j, 60 * j + 300, 40, float(76 - 4 * j), float(-16 - 4 * j), -228 * (j + 1));
  fx::PlaySound(Owner, 17, 9);
}

void TStage5Boss3::OrbiterSwarm() {
  switch (State[7]) {
    case 1:
      PlayMotion(kIdlePose);
      Approach(EntranceX, EntranceY);
      // After 60 frames the eight orbiters are summoned, followed by a 120 frame wait.
      if (Timer[7] > 60) {
        Summon(2);
        NextStep(7);
      }
      break;
    case 2:
      PlayMotion(kIdlePose);
      Approach(EntranceX, EntranceY);
      if (Timer[7] > 120) {
        SetTarget(320, 340);
        NextStep(7);
      }
      break;
    case 3:
    case 4:
    case 5: {
      // Each arrival sets the next goal, so the boss circles (320, 340), (140, 80), (450, 100)
      // until the summoned count runs out.
      static constexpr std::array<std::array<int32_t, 2>, 3> kNext{{{140, 80}, {450, 100}, {320, 340}}};
      EaseToPosed(EntranceX, EntranceY, 12);
      if (State[0] == 0) {
        const auto& n = kNext[size_t(State[7] - 3)];
        SetTarget(n[0], n[1]);
        if (State[7] == 5) {
          State[7] = 3;
          Timer[7] = -1;
        } else {
          NextStep(7);
        }
      }
      break;
    }
    default: break;
  }
  // The check applies only once the swarm is out, so the 60 and 120 frame waits finish first.
  if (State[7] > 2 && Owner && Owner->BossMinionCount == 0) ChooseNextAction(7);
  Timer[7] = WrapAdd(Timer[7], 1);
}

void TStage5Boss3::ReturnToPost() {
  switch (State[8]) {
    case 1:
      SetTarget(450, 230);
      NextStep(8);
      break;
    case 2:
      EaseToPosed(450, 230, 24);
      if (State[0] == 0) ChooseNextAction(8);
      break;
    default: break;
  }
  Timer[8] = WrapAdd(Timer[8], 1);
}

void TStage5Boss3::FinalCharge() {
  TOBJList* w = Owner;
  const int32_t t = Timer[9];
  switch (State[9]) {
    case 1:
      SetTarget(450, 230);
      NextStep(9);
      break;
    case 2:
      EaseToPosed(450, 230, 24);
      if (State[0] == 0) NextStep(9);
      break;
    case 3: {
      PlayMotion(kChargePose);
      Approach(450, 230);
      if (t == 30) fx::PlaySound(w, 16, 8);
      // Lights and, for the first 150 frames, particles on a 128 px circle gather 50 px left of
      // and 48 px below the root.
      const TJoint* root = Root();
      const float rx = root ? root->Sprite->X : float(X), ry = root ? root->Sprite->Y : float(Y);
      const int32_t px = RoundToInt(double(rx) - 50), py = RoundToInt(double(ry) + 48);
      if (w) {
        if (t % 2 != 0) {
          SpawnObject(*w, "TBLight", {double(px), double(py), 0.06 * t + 2, 2000});
        } else {
          SpawnObject(*w, "TBLight", {double(px), double(py), 0.08 * t + 2, 2000});
          if (t < 150) {
            const int32_t a = Random(4095);
            SpawnObject(*w, "TParticle2", {px + RoundToInt(128 * double(fx::Cos(a))),
                                           py + RoundToInt(128 * double(fx::Sin(a))), 1, a, -1, 30});
          }
        }
      }
      // When the time runs out the eraser fires, the boss stops colliding and hides its gauge, and
      // the recoil step follows.
      if (w && w->TimeLeft <= 0) {
        const int32_t ex = RoundToInt(double(rx) - 70), ey = RoundToInt(double(ry) + 40);
        SpawnObject(*w, "TEraserCore", {ex, ey});
        SpawnObject(*w, "TBoxContrl", {5});
        SpawnObject(*w, "TSRControl", {ex, ey, 2048});
        fx::PlaySound(w, 21, 10);
        StopColliding();
        if (TBossGauge2* g = Gauge.Get()) g->Hide();
        NextStep(9);
      }
      break;
    }
    case 4:
      PlayMotion(kFirePose);
      Approach(450, 230);
      // The recoil pushes the root right by 15, 14, ..., 1 px, 120 px in all.
      if (t < 15)
        if (TJoint* r = Root()) r->MoveBy(float(15 - t), 0);
      break;
    default: break;
  }
  Timer[9] = WrapAdd(Timer[9], 1);
}

void TStage5Boss3::Death() {
  TOBJList* w = Owner;
  const int32_t t = Timer[4];
  const int32_t glow = DeathGlowPart();
  TJoint* root = Root();
  switch (State[4]) {
    case 1:
      if (w) {
        // Unlike the earlier form, this death clears the stage and stops the music.
        w->StageCleared = true;
        fx::MusicStopAll(w);
        Quake(w, 8, 30);
        if (ScoreMultiplier > 1) {
          SpawnObject(*w, "TMultiple", {ScoreMultiplier, X, Y});
          w->BossKillMultiplier = ScoreMultiplier;
        }
      }
      StopColliding();
      if (TBossGauge2* g = Gauge.Get()) g->Hide();
      if (w) {
        SpawnObject(*w, "TExplarge", {X, Y, 1, true});
        if (const TJoint* head = Parts[kHead])
          SpawnObject(*w, "TExplarge", {Trunc(double(head->Sprite->X)), Trunc(double(head->Sprite->Y)), 1, true});
        SetBloomColor(w, 255, 0, 47, 47, 47);
      }
      // Part 5 and its glow copy vanish at the blast.
      if (Parts[5]) Parts[5]->Sprite->Visible = 0;
      if (GlowCopies && Parts[size_t(kParts + 5)]) Parts[size_t(kParts + 5)]->Sprite->Visible = 0;
      NextStep(4);
      break;
    case 2:
      PlayMotion(kFirePose);
      // The boss holds the fire pose for 120 frames before it burns.
      if (t > 120) NextStep(4);
      break;
    case 3:
      if (root) root->Rotate(1);
      // Only parts below the glow index dim, one step a frame in components 1 to 3; a negative
      // index dims nothing and skips the glow.
      for (int32_t i = 0; i < glow; ++i)
        if (TJoint* j = Parts[size_t(i)])
          for (int32_t c = 1; c <= 3; ++c) j->Sprite->AddColorComponent(-1, c);
      if (root) root->MoveBy(0.5f, 0.2f);
      if (glow >= 0)
        if (TJoint* g = Parts[size_t(glow)]) {
          g->Sprite->AddColorComponent(8, 0);
          // The glow brightens by 8 and grows 0.5% each frame for about 300 frames.
          g->Sprite->Scale(1.005f, 1.005f);
        }
      if (w && t > 60 && t % 2 == 0) {
        const int32_t a = Random(4095);
        // From frame 61, every other frame, a particle appears on a circle whose radius grows with
        // t, 222 px at t = 62.
        SpawnObject(*w, "TParticle2", {X + RoundToInt((t + 160) * double(fx::Cos(a))),
                                       Y + RoundToInt((t + 160) * double(fx::Sin(a))), 2, a, -1, 50});
      }
      if (t > 300) NextStep(4);
      break;
    case 4:
      if (root) {
        root->Rotate(1);
        root->MoveBy(0.5f, 0.2f);
      }
      if (glow >= 0)
        if (TJoint* g = Parts[size_t(glow)]) g->Sprite->Scale(0.95f, 0.95f);
      // The glow then shrinks by 5% a frame for 31 frames.
      if (t > 30) NextStep(4);
      break;
    case 5:
      if (w) SpawnObject(*w, "TBossExpWind");
      Kill();
      if (w) w->ClearFrame = w->Frame;
      // State 6 matches no case, so the sequence does nothing more.
      State[4] = 6;
      break;
    default: break;
  }
  // The root shakes 2 px left and right on alternate frames during every death step.
  if (root) root->MoveBy(Age % 2 == 0 ? -2.0f : 2.0f, 0);
  Timer[4] = WrapAdd(Timer[4], 1);
  // The skip to the result reads the last episode's best times, whatever
  // episode is running.
  if (w) BossSkipToResult(*w, 4);
}

// ---------------------------------------------------------------------------

namespace {

// Returns nothing when the world's definitions do not fit, so no boss is made.
TOBJ* MakeLastBoss(TOBJList& W, const TObjectArgs& A) {
  if (!TStage5Boss3::CanBuild(W)) return nullptr;
  return new TStage5Boss3(&W, A.Int(0), A.Int(1));
}

// Takes two numbers, the boss's x and y.
const bool kRegBoss = RegisterObjectClass("TStage5Boss3", TObjectSignature{{TArgKind::Number, TArgKind::Number}, 2},
                                          MakeLastBoss);
// These entries take the constructor's own argument types for the hair chain and its segments.
const bool kRegChain =
    RegisterObjectClass<TStage5Boss3HairControler, TJoint*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t>("TStage5Boss3HairControler");
const bool kRegHair = RegisterObjectClass<TStage5Boss3Hair, TJoint*>("TStage5Boss3Hair");

}  // namespace
