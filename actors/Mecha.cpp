/*
 * Builds and drives a jointed enemy of 17 sprite parts linked into a tree, which walks in robot
 * form or flies in jet form between four waypoints and fires a beam. TTransGene adds four
 * TTransFormer objects once and kills itself. Each TTransFormer step runs StepState, the leg state
 * machine, then the follow, transform and attack steps, each paced by its own counter that the
 * step resets to -1 and then increments. AttackStep adds TTransBeamCore objects, which fly along
 * their angle and every few steps scatter short-lived TTransBeamPart sparks ahead of themselves.
 * Angles run 4096 steps to the circle.
 */
#include "actors/Mecha.h"

#include <cmath>
#include <cstdlib>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "effects/Vapor.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

constexpr int32_t Sgn(int32_t V) { return V > 0 ? 1 : (V < 0 ? -1 : 0); }

// One row per joint; the row's index in kParts is the part index given to AddPart, and AtX/AtY are
// added to the body pivot (X + 14, Y + 2) to place the part.
struct TMechaPart {
  int TexX, TexY, W, H;  // image rectangle
  int PivotX, PivotY;    // pivot inside the image
  int Priority;          // in hundreds
  int HitX, HitY, HitW, HitH;
  int AtX, AtY;  // pivot from the body's pivot
};
// Rows 15 and 16 share the size, pivot and offset of rows 2 and 3 but take other texture
// rectangles; the constructor hides both parts.
constexpr std::array<TMechaPart, 17> kParts{{
    {0, 256, 31, 31, 14, 2, 154, 0, 0, 25, 27, 0, 0},         // body
    {0, 224, 31, 31, 18, 15, 160, 0, 0, 16, 16, 0, -32},      // head
    {64, 224, 31, 47, 6, 12, 152, 0, 0, 0, 0, 1, -26},        // upper arm
    {32, 272, 47, 15, 43, 6, 142, 0, 0, 0, 0, 1, -3},         // forearm
    {32, 224, 31, 47, 13, 34, 158, 0, 0, 22, 33, 0, 0},       // torso
    {96, 224, 31, 47, 6, 7, 164, 1, 0, 20, 34, 0, 16},        // thigh
    {128, 224, 31, 95, 3, 3, 166, 5, 0, 20, 56, 10, 40},      // shin
    {96, 224, 31, 47, 6, 7, 148, 1, 0, 20, 34, 0, 16},        // thigh
    {128, 224, 31, 95, 3, 3, 150, 5, 0, 20, 56, 10, 40},      // shin
    {0, 288, 95, 31, 3, 13, 156, 0, 0, 0, 0, 1, -28},
    {160, 224, 79, 31, 3, 31, 162, 0, 0, 0, 0, 7, -27},
    {160, 256, 95, 31, 21, 14, 167, 0, 0, 0, 0, -1, 18},
    {160, 256, 95, 31, 21, 14, 140, 0, 0, 0, 0, -1, 18},
    {0, 320, 95, 31, 65, 1, 144, 0, 0, 0, 0, -31, -1},        // gun
    {96, 320, 79, 31, 0, 0, 146, 0, 0, 0, 0, -31, -1},
    {64, 0, 31, 47, 6, 12, 154, 0, 0, 0, 0, 1, -26},          // hidden
    {32, 48, 47, 15, 43, 6, 155, 0, 0, 0, 0, 1, -3},          // hidden
}};
// Parent of each part (-1 for the body), in the order the children join.
constexpr std::array<std::array<int, 2>, 16> kTree{{
    {0, 4}, {0, 5}, {0, 7}, {4, 1}, {4, 10}, {4, 9}, {4, 2}, {4, 15},
    {2, 3}, {3, 13}, {13, 14}, {15, 16}, {5, 6}, {5, 11}, {7, 8}, {7, 12},
}};
// Distortion copies: source part and priority in hundreds, copy 17 + i.
constexpr std::array<std::array<int, 2>, 14> kCopies{{
    {0, 153}, {1, 159}, {2, 151}, {3, 141}, {4, 157}, {5, 163}, {6, 165},
    {7, 147}, {8, 149}, {9, 155}, {10, 161}, {12, 139}, {13, 143}, {14, 145},
}};

// Per Kind: EntryX/EntryY is the first target in state 11, Walk holds the robot-form waypoints and
// Flight the jet-form waypoints, indexed by WaypointIndex & 3. Kinds 0 to 2 list two points twice,
// so their legs go back and forth.
struct TKindSetup {
  int32_t EntryX, EntryY;
  std::array<std::array<int32_t, 2>, 4> Walk, Flight;
};
constexpr std::array<TKindSetup, 4> kKinds{{
    {50, 400, {{{512, 320}, {592, 160}, {512, 320}, {592, 160}}}, {{{160, 160}, {320, 400}, {160, 160}, {320, 400}}}},
    {550, 350, {{{592, 240}, {512, 400}, {592, 240}, {512, 400}}}, {{{160, 320}, {480, 80}, {160, 320}, {480, 80}}}},
    {150, 200, {{{576, 120}, {544, 40}, {576, 120}, {544, 40}}}, {{{480, 240}, {240, 240}, {480, 240}, {240, 240}}}},
    {400, 150, {{{512, 96}, {576, 288}, {544, 192}, {512, 384}}}, {{{128, 96}, {64, 288}, {64, 192}, {128, 384}}}},
}};

// Targets for SetLegPose: Body goes to TurnBody, A to parts 7 and 24, B to parts 5 and 22, C to
// part 8 and E to part 6.
struct TLegPose {
  int32_t Body, A, B, C, E;
};
// Pose 0 holds the same leg angles (600, 4000, 3784, 3920) that the jet-to-robot change turns the
// legs toward.
constexpr std::array<TLegPose, 3> kLegPoses{{
    {0, 600, 4000, 3784, 3920},
    {3832, 3832, 3792, 3432, 3560},
    {224, 736, 848, 688, 416},
}};

// Converts atan2 radians to 4096-step units, giving -2048..2048; for example DY = 1, DX = 0 gives
// 1024. Most callers mask the result with & 4095.
int32_t RoundedAngle(double DY, double DX) { return RoundToInt(std::atan2(DY, DX) / M_PI * 2048.0); }

}  // namespace

// ---------------------------------------------------------------------------
// TTransGene

TTransGene::TTransGene(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TTransGene";
  Group = GroupSpawner;
}

// Only the fourth mecha, Kind 3, is the commander; all four are added in the same step.
void TTransGene::Move() {
  if (Owner) {
    Owner->Add(new TTransFormer(Owner, 50, 0, 0, 0, false));
    Owner->Add(new TTransFormer(Owner, 550, 0, 0, 1, false));
    Owner->Add(new TTransFormer(Owner, 200, -200, 0, 2, false));
    Owner->Add(new TTransFormer(Owner, 400, -200, 0, 3, true));
  }
  Kill();
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// Turning

int32_t MechaTurnStep(int32_t A, int32_t T, int32_t Divisor, int32_t Mode) {
  // Mode 0, with d = T - A: when |d| < 2048 the step is Ceil(d / Divisor) + Sgn(d), so A = 0, T =
  // 1024, Divisor 8 gives 129. When |d| >= 2048 it turns the other way: A = 0, T = 3072 gives
  // -(Ceil(1023 / 8) + 1) = -129. Modes 1 and -1 fix the direction by the magnitude Ceil(|d| /
  // Divisor), then still add Sgn(d); for example d = -1024 with Divisor 4 in mode 1 gives 255.
  const int32_t d = T - A;
  const double div = double(Divisor);
  switch (Mode) {
    case 0:
      if (std::abs(d) >= 2048) return -Sgn(d) * (Ceil(double(4095 - std::abs(d)) / div) + 1);
      return Ceil(double(d) / div) + Sgn(d);
    case 1: return Ceil(double(std::abs(d)) / div) + Sgn(d);
    case -1: return -Ceil(double(std::abs(d)) / div) + Sgn(d);
    default: return 0;
  }
}

void TTransFormer::TurnPart(int32_t Index, int32_t Target, int32_t Divisor, int32_t Mode) {
  // A missing part, an index out of range or a mode outside -1..1 leaves the part as it is.
  if (Index < 0 || Index >= MaxObjectParts || !Parts[size_t(Index)]) return;
  if (Mode < -1 || Mode > 1) return;
  TJoint* j = Parts[size_t(Index)];
  j->Rotate(MechaTurnStep(j->Angle, Target, Divisor, Mode));
}

void TTransFormer::TurnBody(int32_t Target, int32_t Divisor) {
  // Parts 0, 2, 5 and 7 always exist after construction, so there is no check here. Turning parts
  // 7, 5 and 2 back by the same step cancels the body's turn on those limbs.
  const int32_t step = MechaTurnStep(Parts[0]->Angle, Target, Divisor, 0);
  Parts[0]->Rotate(step);
  for (int p : {7, 5, 2}) Parts[size_t(p)]->Rotate(-step);
}

void TTransFormer::TurnPartKeepChildren(int32_t Index, int32_t Target, int32_t Divisor) {
  // Indexes above 16 are distortion copies, which exist only with ExEffects.
  if (Index > 16 && !ExEffects) return;
  if (Index < 0 || Index >= MaxObjectParts || !Parts[size_t(Index)]) return;
  TJoint* j = Parts[size_t(Index)];
  const int32_t step = MechaTurnStep(j->Angle, Target, Divisor, 0);
  j->Rotate(step);
  // Each direct child is turned back by the same step, so it keeps its angle while this part
  // turns. Copies are children of their source, so SetLegPose and AttackStep turn them explicitly:
  // 19 with 2, 22 with 5, and 24 with 7.
  for (int32_t i = 0; i < j->Count(); ++i) j->GetChild(i)->Rotate(-step);
}

// Called every step in states 1 to 3, so divisor 8 closes about an eighth of each remaining gap
// per call. A pose outside 0..2 does nothing.
void TTransFormer::SetLegPose(int32_t Pose) {
  if (Pose < 0 || Pose > 2) return;
  const TLegPose& p = kLegPoses[size_t(Pose)];
  TurnBody(p.Body, 8);
  // While attacking, AttackStep steers the arm and forearm instead.
  if (!Attacking) {
    TurnPartKeepChildren(2, 3664, 8);
    TurnPartKeepChildren(19, 3664, 8);
    TurnPart(3, 3848, 8, 0);
  }
  TurnPartKeepChildren(7, p.A, 8);
  TurnPartKeepChildren(5, p.B, 8);
  TurnPartKeepChildren(24, p.A, 8);
  TurnPartKeepChildren(22, p.B, 8);
  TurnPart(8, p.C, 8, 0);
  TurnPart(6, p.E, 8, 0);
}

// ---------------------------------------------------------------------------
// TTransFormer

TTransFormer::TTransFormer(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t /*Reserved*/, int32_t Kind_,
                           bool Commander)
    : TEnemy(Owner, "TTransFormer", X_, Y_, Commander ? 480 : 240, 100, 40000, 5000, Commander,
             TEnemyFeedback::Flash),
      Kind(Kind_) {
  // Kind is clamped only for the table lookup; AttacksLeft takes the raw Kind.
  const TKindSetup& k = kKinds[size_t(std::clamp(Kind, 0, 3))];
  WalkPoints = k.Walk;
  FlightPoints = k.Flight;
  AttacksLeft = Kind + 1;
  // Deadline is a ScrollDistance; once it is passed, the flight loop sends the mecha to state 8 to
  // leave.
  Deadline = Commander ? 47800 : 26200;
  TBrennox* device = Owner ? Owner->Device : nullptr;
  // The body pivot, matching row 0's pivot (14, 2).
  const float bx = float(X_ + 14), by = float(Y_ + 2);
  const bool tint = Commander && !ExEffects;
  for (size_t i = 0; i < kParts.size(); ++i) {
    const TMechaPart& p = kParts[i];
    TJoint* j = AddPart(device, TexStageEnemy, int(i), p.TexX, p.TexY, p.W, p.H, p.Priority, p.HitX, p.HitY, p.HitW,
                        p.HitH, p.PivotX, p.PivotY, tint);
    j->Sprite->MoveTo(bx + float(p.AtX), by + float(p.AtY));
  }
  Parts[15]->Sprite->Visible = 0;
  Parts[16]->Sprite->Visible = 0;
  // All 17 parts exist before any link is made, so the order of kTree only sets each parent's
  // child order.
  for (const auto& e : kTree) Parts[size_t(e[0])]->Add(Parts[size_t(e[1])]);
  if (ExEffects) {
    for (size_t c = 0; c < kCopies.size(); ++c) {
      const TMechaPart& p = kParts[size_t(kCopies[c][0])];
      // A copy takes its source's rectangle and hit box but the glow texture and its own priority;
      // Insert(0, j) makes it the source's first child.
      TJoint* j = AddPart(device, TexStage1Glow, int(17 + c), p.TexX, p.TexY, p.W, p.H, kCopies[c][1], p.HitX, p.HitY,
                          p.HitW, p.HitH, p.PivotX, p.PivotY, false);
      j->Sprite->MoveTo(bx + float(p.AtX), by + float(p.AtY));
      TSpriteEX& s = *j->Sprite;
      s.EffectMode = 1;
      s.EffectZoom = 10.0f;
      s.BumpTexture = TexStage1Glow;
      s.EffectAmount = 4.0f;
      s.SetColorComponent(192, 0);
      Parts[size_t(kCopies[c][0])]->Insert(0, j);
    }
    for (int i = 0; i < 17; ++i) {
      if (Commander) fx::SetRGB(*Parts[size_t(i)]->Sprite, 255, 0, 0);
      else fx::SetRGB(*Parts[size_t(i)]->Sprite, 240, 240, 240);
    }
  }
  // The jet form.
  Parts[14]->MoveLocal(-22, 0);
  // The mecha starts in jet form (Form 1). These offsets equal the robot-to-jet totals in
  // TransformStep: part 14 moves -2 over t 0..10 (-22), part 1 moves +2 over t 0..6 (+14), and
  // part 4 moves +1 over t 0..7 (+8).
  Parts[1]->MoveLocal(0, 14);
  Parts[4]->MoveLocal(0, 8);
  // Absolute angles matching the targets the robot-to-jet change turns toward.
  const std::array<std::array<int32_t, 2>, 13> pose{{{0, 1024}, {2, 552}, {3, 2232}, {13, 2048}, {7, 3072},
                                                     {5, 3072}, {8, 1400}, {6, 1400}, {12, 0}, {11, 0},
                                                     {10, 2096}, {9, 0}, {0, 1024}}};
  for (const auto& a : pose) Parts[size_t(a[0])]->SetAngle(a[1]);
  MakeGauge(0, 32);
  if (Owner) Vapour = std::make_unique<TVaporControl>(Owner, 1);
}

TTransFormer::~TTransFormer() = default;

void TTransFormer::ReadPivot() { ReadPosition(false); }

void TTransFormer::LegStart(const std::array<std::array<int32_t, 2>, 4>& Points) {
  // The waypoint is read before the index advances, so legs run 0, 1, 2, 3, 0. From the Kind 0
  // entry (50, 400) to (512, 320): dx = 462, dy = -80, length 469, heading -112 & 4095 = 3984.
  ReadPivot();
  TargetX = Points[size_t(WaypointIndex & 3)][0];
  TargetY = Points[size_t(WaypointIndex & 3)][1];
  const double dx = double(TargetX) - double(X), dy = double(TargetY) - double(Y);
  LegLength = float(RoundToInt(std::sqrt(dx * dx + dy * dy)));
  WaypointIndex += 1;
  if (WaypointIndex > 3) WaypointIndex = 0;
  LegLeft = LegLength;
  Heading = RoundedAngle(dy, dx) & 4095;
  Speed = 0;
}

void TTransFormer::JetLegMove() {
  const double s = double(Speed);
  // Moves Speed along Heading, adds FollowSpeed on x and takes ScrollOffsetY off y; RobotLegMove
  // does the same without the scroll term.
  Parts[0]->MoveBy(float(s * double(fx::Cos(Heading)) + double(FollowSpeed)),
                   float(s * double(fx::Sin(Heading)) - double(Owner->ScrollOffsetY)));
}

void TTransFormer::RobotLegMove() {
  const double s = double(Speed);
  Parts[0]->MoveBy(float(s * double(fx::Cos(Heading)) + double(FollowSpeed)), float(s * double(fx::Sin(Heading))));
}

void TTransFormer::RobotTransformTrigger() {
  TOBJList& w = *Owner;
  // Only in robot form and not attacking: the change starts when attacks run out, the scroll speed
  // reaches 10 or the scroll distance passes Deadline.
  if ((AttacksLeft <= 0 || w.ScrollSpeed >= 10 || w.ScrollDistance >= Deadline) && Form == 0 && !Attacking)
    Transforming = true;
}

void TTransFormer::StepState() {
  TOBJList& w = *Owner;
  // States: 11 entry, 5 and 6 start and speed up a flight leg, 7 brakes it, 0 and 1 start and
  // speed up a walk leg, 2 brakes it, 3 waits after an attack, 8 leaves to the right.
  switch (State) {
    case 11: {
      const TKindSetup& k = kKinds[size_t(std::clamp(Kind, 0, 3))];
      TargetX = k.EntryX;
      TargetY = k.EntryY;
      // Enters from above the screen at y = -64, straight below the entry point, with faster
      // acceleration (0.2) and weaker braking (Damping 20) than later flight legs (0.05, 40).
      Parts[0]->MoveTo(float(TargetX), -64);
      ReadPivot();
      const double dx = double(TargetX) - double(X), dy = double(TargetY) - double(Y);
      LegLength = LegLeft = float(RoundToInt(std::sqrt(dx * dx + dy * dy)));
      Heading = RoundedAngle(dy, dx) & 4095;
      Speed = 0;
      State = 6;
      Accel = 0.2f;
      Damping = 20;
      break;
    }
    case 5:
      LegStart(FlightPoints);
      State = 6;
      Parts[0]->MoveBy(FollowSpeed, 0);
      Accel = 0.05f;
      Damping = 40;
      break;
    case 6:
      if (w.ScrollSpeed >= 10) Following = true;
      // During the jet-to-robot change Form stays 1 until t > 60, so at t = 30 walking begins
      // while the change finishes.
      if (TransformTimer >= 30 && Form == 1) {
        State = 0;
        AttacksLeft = 4 - Kind;
        WaypointIndex = 0;
      }
      ReadPivot();
      // LegLength / LegLeft grows from 1 as the leg is covered. For a 469 px leg, an attack starts
      // once LegLeft <= 375.2 (ratio 1.25), and braking begins below 234.5 (ratio 2).
      LegLeft -= Speed;
      Speed += Accel;
      if (AttacksLeft <= 0 && !Attacking && !Following) Transforming = true;
      // The ratio meets 0 / 0 or x / 0 at the leg's end: inf or NaN, and the
      // comparisons stay as they are.
      if (LegLength / LegLeft >= 1.25f && !Attacking && !Transforming && Form == 1) Attacking = true;
      // Re-aimed at the target every step and not masked here, so Heading lies in -2048..2048
      // during flight.
      Heading = RoundedAngle(double(TargetY) - double(Y), double(TargetX) - double(X));
      if (LegLength / LegLeft > 2) State = 7;
      JetLegMove();
      break;
    case 7:
      if (w.ScrollSpeed >= 10) Following = true;
      else if (IsCommander && Age > 120) AttacksLeft = 0;
      LegLeft -= Speed;
      // Braking: Speed -= Speed / Damping + 0.01; for example 10 with Damping 40 becomes 9.74.
      Speed = float(double(Speed) - (double(Speed) / double(Damping) + 0.01));
      // The leg ends only with no attack in progress (timer 0) or after the shot (timer above 72).
      if (Speed <= 0 && (AttackTimer > 72 || AttackTimer == 0)) {
        State = 5;
        Speed = 0;
        if (w.ScrollDistance >= Deadline) State = 8;
      }
      if (TransformTimer >= 30 && Form == 1) {
        State = 0;
        Attacking = false;
        AttacksLeft = 4 - Kind;
        WaypointIndex = 0;
      }
      JetLegMove();
      break;
    case 0:
      LegStart(WalkPoints);
      State = 1;
      break;
    case 1:
      ReadPivot();
      LegLeft -= Speed;
      Speed += 0.2f;
      if (LegLength / LegLeft > 2) State = 2;
      // Heading here is the masked value set by LegStart. Headings 513..3071 take pose 1, and the
      // rest take pose 2.
      if (Form == 0 && !Transforming) SetLegPose(Heading >= 513 && Heading <= 3071 ? 1 : 2);
      RobotTransformTrigger();
      if (TransformTimer >= 30 && Form == 0) {
        State = 5;
        // For Kind 3 this is 0, so state 6 starts the change back to robot form at once unless the
        // mecha is attacking or following.
        AttacksLeft = 3 - Kind;
        WaypointIndex = 0;
      }
      // Cleared in every walking step, so FollowStep never runs while walking.
      Following = false;
      RobotLegMove();
      break;
    case 2:
      ReadPivot();
      LegLeft -= Speed;
      Speed = float(double(Speed) - (double(Speed) / 20.0 + 0.01));
      // The robot attacks once within 100 px of its waypoint; at AttackTimer 80, after the shot at
      // 71, it stops in state 3.
      if (!Transforming && Form == 0 && LegLeft < 100) Attacking = true;
      if (AttackTimer >= 80) {
        State = 3;
        Speed = 0;
      }
      // Braking uses a narrower heading band (1024..3071) than state 1 for pose 1.
      if (LegLeft > 100 && Form == 0 && !Transforming) SetLegPose(Heading >= 1024 && Heading <= 3071 ? 1 : 2);
      if (LegLeft <= 100 && Form == 0 && !Transforming) SetLegPose(0);
      RobotTransformTrigger();
      if (TransformTimer >= 30 && Form == 0) {
        State = 5;
        AttacksLeft = Kind + 1;
        WaypointIndex = 0;
        if (w.ScrollDistance >= Deadline) State = 8;
      }
      Following = false;
      RobotLegMove();
      break;
    case 3:
      if (w.ScrollSpeed >= 10) Following = true;
      if (Form == 0 && !Transforming && AttackTimer > 90) SetLegPose(0);
      // Walking resumes at state 0, which starts the next walk leg.
      if (AttackTimer > 80 || !Attacking) State = 0;
      break;
    case 8:
      Speed += 0.5f;
      // Speeds up by 0.5 per step until Escaped, which is X > 1040.
      Parts[0]->MoveBy(Speed, 0);
      break;
    default: break;
  }
}

void TTransFormer::Move() {
  // StepState moves the body first; ReadPivot then refreshes X and Y for the follow, transform,
  // attack and hit code that follows.
  TOBJ::Move();
  if (!Owner) return;
  StepState();
  ReadPivot();
  if (Following) FollowStep();
  else if (FollowSpeed > 0) FollowSpeed = float(double(FollowSpeed) - 0.1);
  if (Transforming) TransformStep();
  if (Attacking) AttackStep();
  ReleaseGrazeLatch();
  EscapeTest();
  if (HP <= 0) Defeated();
  GaugeHideTest();
  FlashRestore();
}

void TTransFormer::FlashRestore() {
  // Runs exactly two steps after the last FlashHit: it restores colour component 1 and takes back
  // the 3 px push.
  if (WrapSub(Age, FlashAge) != 2) return;
  // 240 matches the constructor's 240 tint for a non-commander with ExEffects.
  const uint8_t red = (IsCommander || !ExEffects) ? 255 : 240;
  for (TJoint* j : Parts)
    if (j) j->Sprite->SetColorComponent(red, 1);
  Parts[0]->MoveBy(-3, 0);
}

void TTransFormer::FlashHit(int32_t Power) {
  // Subtraction wraps; HP <= 0 is handled by Move, and for shots also by Hit.
  HP = WrapSub(HP, Power);
  for (TJoint* j : Parts)
    if (j) j->Sprite->SetColorComponent(0, 1);
  FlashAge = Age;
  Parts[0]->MoveBy(3, 0);
  ShowGauge();
  EnemySound(Owner, 7, 7);
}

void TTransFormer::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  ReadPivot();
  switch (Other->Group) {
    case GroupPlayer:
      // A graze pays once per latch through the ship's part 0, until ReleaseGrazeLatch clears it.
      if (!GrazeLatch && Other->PartHit[0]) {
        if (Owner) AwardGrazeBonus(Owner, this);
        GrazeLatch = true;
        GrazeAge = Age;
      }
      // Contact damage comes only through the ship's part 17, once per newer AttackSerial, so one
      // ram counts once.
      if (Other->PartHit[17] && Other->AttackSerial > AttackSerial) {
        FlashHit(Other->Damage);
        AttackSerial = Other->AttackSerial;
      }
      break;
    case GroupPlayerShot:
    case GroupPlayerMissile:
      FlashHit(Other->Damage);
      // The killing shot's multiplier is kept for scoring.
      if (HP <= 0) ScoreMultiplier = Other->ScoreMultiplier;
      break;
    default: break;
  }
  LockHP = std::min(LockHP, HP);
}

void TTransFormer::Defeated() {
  TOBJ::Defeated();
  if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 0, true});
}

void TTransFormer::FollowStep() {
  // FollowAge 0 marks the first following step: speed restarts and old trails are cleared.
  if (FollowAge == 0) {
    FollowSpeed = 0;
    if (Vapour) Vapour->ClearTrails();
  }
  if (Form == 1 && Vapour) Vapour->AddPoint(X + 48, Y, 0);
  // Adds 0.2 per step while below 5.6.
  if (FollowSpeed < 5.6) FollowSpeed = float(double(FollowSpeed) + 0.2);
  if (Owner->ScrollSpeed == 5) {
    // -1 plus the increment below leaves 0, so the next follow starts fresh.
    FollowAge = -1;
    Following = false;
  }
  FollowAge += 1;
}

void TTransFormer::TransformStep() {
  const int32_t t = TransformTimer;
  // Robot to jet: the arm swings for t 0..10, the body from t 11, the legs from t 16 and parts 9
  // and 10 from t 21; Form flips at t 51.
  if (Form == 0) {
    // Robot form to jet form.
    if (t <= 10) {
      TurnPart(2, 2048, 4, 1);
      Parts[14]->MoveLocal(-2, 0);
    }
    if (t >= 0 && t <= 6) Parts[1]->MoveLocal(0, 2);
    if (t >= 0 && t <= 7) Parts[4]->MoveLocal(0, 1);
    if (t > 10) {
      TurnBody(1024, 6);
      TurnPart(12, 0, 6, 0);
      TurnPart(11, 0, 6, 0);
      TurnPart(13, 2048, 6, 0);
      TurnPart(2, 552, 12, 1);
      TurnPart(3, 2232, 4, 0);
    }
    if (t > 15) {
      TurnPart(7, 3072, 6, 1);
      TurnPart(5, 3072, 6, 1);
      TurnPart(8, 1400, 6, 0);
      TurnPart(6, 1400, 6, 0);
    }
    if (t > 20) {
      TurnPart(10, 2096, 6, 0);
      TurnPart(9, 0, 6, 0);
    }
    if (t > 50) {
      Form = 1;
      Transforming = false;
      // -1 plus the closing increment leaves 0 for the next change.
      TransformTimer = -1;
    }
  } else if (Form == 1) {
    // Jet form to robot form.
    if (t <= 25) {
      TurnPart(2, 2048, 6, -1);
      TurnPart(3, 1024, 6, 0);
    }
    if (t > 10) {
      TurnBody(0, 6);
      TurnPart(12, 300, 6, 0);
      TurnPart(11, 300, 6, 0);
    }
    if (t > 10 && t <= 20) {
      TurnPart(7, 1024, 6, -1);
      TurnPart(5, 1024, 6, -1);
      TurnPart(8, 1400, 4, 0);
      TurnPart(6, 1400, 4, 0);
    }
    if (t > 20) {
      TurnPart(7, 600, 12, 0);
      TurnPart(5, 4000, 12, 0);
      TurnPart(8, 3784, 4, 0);
      TurnPart(6, 3920, 4, 0);
    }
    if (t > 25) {
      TurnPart(2, 3664, 4, -1);
      TurnPart(3, 3848, 4, 0);
    }
    if (t > 40) TurnPart(13, 3848, 4, 0);
    if (t > 30) {
      TurnPart(10, 0, 6, 0);
      if (t <= 37) {
        Parts[1]->MoveLocal(0, -2);
        Parts[4]->MoveLocal(0, -1);
      }
      TurnPart(9, 400, 6, 0);
    }
    if (t > 50 && t <= 61) Parts[14]->MoveLocal(2, 0);
    // A single step of the change, t == 35, spawns TFF 48 px above the mecha and plays a sound.
    if (t == 35) {
      SpawnObject(*Owner, "TFF", {X, Y - 48, -200});
      EnemySound(Owner, 25, 10);
    }
    if (t > 60) {
      Form = 0;
      Transforming = false;
      TransformTimer = -1;
    }
  }
  TransformTimer += 1;
}

// The attack timeline: charge over t 0..70, shot at 71, recoil over 72..93, end at 110.
void TTransFormer::AttackStep() {
  TOBJList& w = *Owner;
  const int32_t t = AttackTimer;
  GunAngle = Parts[13]->Angle & 4095;
  const int32_t G = GunAngle;
  const double cg = double(fx::Cos(G)), sg = double(fx::Sin(G));
  const double px = double(Parts[13]->Sprite->X), py = double(Parts[13]->Sprite->Y);
  // The muzzle lies 68 px back along the gun angle and 8 px across from the gun sprite; the shot
  // leaves opposite the gun (G + 2048).
  const int32_t mx = RoundToInt(px - 68.0 * cg + 8.0 * sg);
  const int32_t my = RoundToInt(py + 8.0 * cg - 68.0 * sg);
  AimAngle = RoundedAngle(double(w.PlayerY) - double(Y), double(w.PlayerX) - double(X)) & 4095;
  const int32_t r = Random(4095);
  const int32_t fire = G + 2048;

  if (t >= 0 && t <= 70) {
    if (t == 0) EnemySound(Owner, 16, 8);
    if (Form == 0 && t <= 59) {
      TurnPartKeepChildren(2, 400, 8);
      TurnPartKeepChildren(19, 400, 8);
      // Clamped forearm target: aim below 1480 gives 3527, above 2700 gives 4748 (652 plus one
      // turn), and otherwise aim + 2048; MechaTurnStep accepts an unreduced target.
      const int32_t f = AimAngle < 1480 ? 3527 : (AimAngle <= 2700 ? AimAngle + 2048 : 4748);
      TurnPart(3, f, 8, 0);
    }
    if (t % 2 == 0) {
      SpawnObject(w, "TBLight", {mx, my, 0.04 * t, 2000});
      if (t <= 59)
        SpawnObject(w, "TParticle2",
                    {mx + RoundToInt(60.0 * double(fx::Cos(r))), my + RoundToInt(60.0 * double(fx::Sin(r))), 1, r,
                     -1, 30});
    } else {
      SpawnObject(w, "TBLight", {mx, my, 0.03 * t, 2000});
    }
    if (!IsCommander) SpawnObject(w, "TBeamSite", {mx, my, fire, t});
  } else if (t == 71) {
    SpawnObject(w, "TSRControl", {mx, my, fire});
    int32_t bx = mx - 48, by = my;
    if (Form == 0) {
      bx = mx + RoundToInt(80.0 * cg);
      by = my + RoundToInt(80.0 * sg);
    }
    if (IsCommander) {
      // The commander fires four slower Mode 1 cores at ±128 and ±512 from the fire angle; others
      // fire one Mode 0 core.
      for (int32_t spread : {512, 128, -128, -512}) w.Add(new TTransBeamCore(&w, bx, by, fire + spread, 1));
    } else {
      w.Add(new TTransBeamCore(&w, bx, by, fire, 0));
    }
    // A commander in robot form keeps its attack count, while one in jet form loses all its
    // attacks after one shot.
    if (!(IsCommander && Form == 0)) AttacksLeft -= 1;
    if (IsCommander && Form == 1) AttacksLeft = 0;
    // Jet recoil nets zero: -2 at t 71, +7 over t 72..74 (+21), then -1 over t 75..93 (-19).
    if (Form == 1) Parts[13]->MoveLocal(-2, 0);
    SpawnObject(w, "TMissileFlash", {mx, my});
    EnemySound(Owner, 17, 9);
    for (int i = 0; i < 21; ++i)
      SpawnObject(w, "TParticle2", {mx, my, 1, G - 768 + Random(1536), 5 + Random(15), 1 + Random(5)});
  } else if (Form == 0) {
    if (t >= 72 && t <= 77) {
      SetLegPose(2);
      TurnPartKeepChildren(2, -600, 2);
      TurnPartKeepChildren(19, -600, 2);
      // Pushed (90 - t) px along the gun direction: t 72..77 adds 93 px, and t 78..83 adds 57
      // more, 150 px in all.
      Parts[0]->MoveBy(float((90 - t) * cg), float((90 - t) * sg));
    } else if (t >= 78 && t <= 90) {
      TurnPartKeepChildren(2, 0, 20);
      TurnPartKeepChildren(19, 0, 20);
      SetLegPose(2);
      if (t <= 83) Parts[0]->MoveBy(float((90 - t) * cg), float((90 - t) * sg));
    }
  } else if (Form == 1) {
    if (t >= 72 && t <= 74) Parts[13]->MoveLocal(7, 0);
    else if (t >= 75 && t <= 93) Parts[13]->MoveLocal(-1, 0);
  }
  if (t == 110) {
    // -1 plus the increment leaves 0, the idle value that state 7 tests.
    AttackTimer = -1;
    Attacking = false;
  }
  AttackTimer += 1;
}

// ---------------------------------------------------------------------------
// TTransBeamCore

TTransBeamCore::TTransBeamCore(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t Mode_)
    : TOBJ(Owner), Angle(Angle12(Angle_)), Mode(Mode_) {
  Name = "TTransBeamCore";
  Group = GroupEnemyShot;
  Damage = 1000;
  X = X_;
  Y = Y_;
  // The core is an invisible collidable sprite; the scattered TTransBeamPart sparks are its only
  // visible form.
  TJoint* j = shots::MakePart(*this, 0, X, Y, 64, 32, 5000, 1, TexEffects2, 0, 128, 63, 191, 0, 16);
  TSpriteEX& s = *j->Sprite;
  s.Visible = 0;
  shots::AddHitBox(s, 16, 8, 48, 24);
  s.Collidable = 1;
  j->MoveTo(float(X), float(Y));
  j->SetAngle(Angle);
}

void TTransBeamCore::Move() {
  TOBJ::Move();
  TOBJList& w = *Owner;
  int32_t n = 0, interval = 0;
  // EffectLevel picks the sparks per burst; a Mode other than 0 or 1 neither moves nor sparks.
  const int32_t level = std::clamp(EffectLevel, 0, 2);
  if (Mode == 0) {
    Parts[0]->MoveLocal(float(w.ScrollSpeed + 35), 0);
    n = std::array<int32_t, 3>{10, 14, 20}[size_t(level)];
    interval = 2;
  } else if (Mode == 1) {
    Parts[0]->MoveLocal(float(w.ScrollSpeed + 7), 0);
    n = std::array<int32_t, 3>{7, 10, 14}[size_t(level)];
    interval = 3;
  }
  fx::PositionFromSpriteRounded(*this);
  if (interval > 0 && Age % interval == 0) {
    const double c = double(fx::Cos(Angle)), s = double(fx::Sin(Angle));
    for (int32_t i = 0; i <= n; ++i) {
      // Later sparks start farther ahead and scatter in a band that narrows by 2 px per index; at
      // i = 20, W is 0, so S is 0. Life rises (7 + 2i) as scale falls (2.3 - 0.07i).
      const int32_t L = 32 + 2 * i + Random(64);
      const int32_t W = 40 - 2 * i;
      const int32_t S = (W > 0 ? Random(W) : 0) - W / 2;
      // The scatter crosses the beam on both axes.
      w.Add(new TTransBeamPart(&w, X + RoundToInt(L * c + S * s), Y + RoundToInt(L * s - S * c), Angle,
                               1 + Random(5), 7 + 2 * i, float(2.3 - 0.07 * i)));
    }
  }
  Graze.Release(Age);
  // Graze is released by age, and the core ends far off screen.
  if (shots::OutsideFar(X, Y)) Kill();
}

void TTransBeamCore::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  Graze.Touch(*this, Other);
}

// ---------------------------------------------------------------------------
// TTransBeamPart

TTransBeamPart::TTransBeamPart(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t Speed_, int32_t Life_,
                               float Scale)
    : TOBJ(Owner), Angle(Angle_), Speed(Speed_), Life(Life_) {
  Name = "TTransBeamPart";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  // A rotating priority counter layers the sparks in creation order.
  const uint16_t prio = uint16_t(fx::TakePriority(BeamPartPriorityCounter, 4900, 2200));
  TJoint* j =
      shots::MakePart(*this, 0, X, Y, 20, 20, prio, sbPremultiplied, TexEffects2, 0, 128, 63, 191, 10, 10);
  TSpriteEX& s = *j->Sprite;
  // Twice as wide as tall, then shrunk further along its angle every step in Move.
  s.SetScale(2 * Scale, Scale);
  fx::SetRGBA(s, 128, 75, 75, 75);
  j->MoveTo(float(X), float(Y));
  j->SetAngle(Angle);
}

void TTransBeamPart::Move() {
  TOBJ::Move();
  fx::PositionFromSpriteRounded(*this);
  TJoint& j = *Parts[0];
  j.MoveLocal(float(Speed), 0);
  shots::ScaleAlongSprite(*j.Sprite, Angle, 0.99f, 0.95f, false);
  // The colour depends only on Life: a life of 7 gives 83, 53, 53, 43, so longer-lived sparks are
  // darker.
  fx::SetRGBA(*j.Sprite, 90 - Life, 60 - Life, 60 - Life, 50 - Life);
  if (Age > Life) Kill();
  if (shots::OutsideFar(X, Y)) Kill();
}

// Registers each class by name with its constructor argument types, so SpawnObject can build it by
// name.
static const bool kRegTransGene = RegisterObjectClass<TTransGene>("TTransGene");
static const bool kRegTransFormer =
    RegisterObjectClass<TTransFormer, int32_t, int32_t, int32_t, int32_t, bool>("TTransFormer");
static const bool kRegTransBeamCore =
    RegisterObjectClass<TTransBeamCore, int32_t, int32_t, int32_t, int32_t>("TTransBeamCore");
static const bool kRegTransBeamPart =
    RegisterObjectClass<TTransBeamPart, int32_t, int32_t, int32_t, int32_t, int32_t, float>("TTransBeamPart");
