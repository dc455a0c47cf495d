/*
 * Builds and runs the blade ship: a jointed figure of parts 0 to 34, where parts 1 to 17 come from
 * a table and parts 18 to 34 are copies hung under them, posed each step by a combo state machine.
 * Move runs one of three paths: the intro, the knock-back, or input followed by SlashStep. It then
 * starts a slash from idle when FireRequest is 0, or asks for a missile salvo otherwise. SlashStep
 * keeps its state and timer in ActionState[2] and ActionTimer[2]. A swing turns the blade's hit
 * area on and raises AttackSerial, and Hit compares that serial with the enemy's to place one
 * slash mark per attack.
 */
#include "actors/Jiki2.h"

#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "effects/BladeTrace.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// One part's source rectangle on TexJiki (origin and size), its draw priority in hundredths (add
// divides by 100, so 17900 becomes 179), its pivot, and the point it is first moved to before the
// joints are linked.
struct TPartRow {
  int TexX, TexY, W, H, Priority, PivotX, PivotY, OffX, OffY;
};

// Row 0 is used only by part 0; rows 1 to 17 serve both parts 1 to 17 and their copies 18 to 34.
const TPartRow kBladeShipParts[18] = {
    {0, 0, 64, 64, 17200, 32, 32, 0, 0},        // 0 graze box (not drawn)
    {2, 1, 46, 79, 17900, 30, 40, 0, 0},        // 1 body, the root
    {49, 1, 31, 31, 17300, 22, 14, 1, -15},     // 2
    {129, 1, 15, 31, 18600, 5, 11, 9, -16},     // 3 the arm
    {161, 33, 63, 31, 17200, 24, 7, -16, -2},   // 4
    {81, 1, 31, 31, 17400, 17, 15, -5, 4},      // 5
    {113, 1, 15, 31, 17600, 10, 9, -6, 7},      // 6
    {49, 33, 63, 47, 17500, 38, 9, -12, 22},    // 7
    {81, 1, 31, 31, 18200, 17, 15, 1, 4},       // 8
    {113, 1, 15, 31, 18400, 10, 9, 0, 7},       // 9
    {49, 33, 63, 47, 18300, 38, 9, -6, 22},     // 10
    {113, 33, 30, 30, 17700, 20, 24, -9, -25},  // 11
    {113, 33, 30, 30, 18000, 20, 24, -3, -25},  // 12
    {161, 33, 63, 31, 18500, 24, 7, 15, -2},    // 13 the hand
    {145, 33, 15, 31, 17800, 16, 24, -9, -25},  // 14 booster nozzle
    {145, 33, 15, 31, 18100, 16, 24, -3, -25},  // 15 booster nozzle
    {241, 17, 15, 95, 17300, 7, 22, 2, 3},      // 16
    {225, 1, 15, 111, 18600, 7, 24, 33, 6},     // 17 the blade
};
// Priorities of the copies 18..34.
const int kCopyPriority[17] = {10000, 9400, 10700, 9200, 9500, 9700, 9600, 10300, 10500,
                               10400, 9800, 10100, 9300, 0, 0, 9300, 9400};

// The body parts handed to the shared ship code through BodyCounterParts.
constexpr int kBodyCounterParts[] = {9, 11, 12, 14, 15};
// Tint paints these parts grey (196) after a flash, on top of the white it gives parts 1 to 34.
constexpr int kDarkParts[] = {8, 9, 10, 12, 25, 26, 27, 29};
// The hand 13, the blade 17 and their copies 30 and 34: the parts that get a second picture in
// BuildParts and that the combo flips between pictures.
constexpr int kBladePatternParts[] = {13, 30, 17, 34};

// Body poses that PoseEase eases toward while the matching combo state runs and the ship is not
// braking; kSlashPose also replaces row 0 in DirectionPose.
constexpr TShipPose kSlashPose{184, 2996, 308, 560, 0};
constexpr TShipPose kBackhandWindPose{3596, 3604, 308, 208, 208};
constexpr TShipPose kBackhandPose{208, 2996, 308, 560, 0};
constexpr TShipPose kSpinWindPose{1200, 3296, 608, 860, 300};
constexpr TShipPose kSpinRecoverPose{500, 3296, 608, 860, 300};

// The sign of v as -1, 0 or 1, used by EaseJoint for the direction of a turn.
int32_t Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// Sets up a playable blade ship: the world's weapon type becomes 1, the eight button latches are
// cleared, a fresh Id is taken and the vapour controller is made before the parts.
TJiki2::TJiki2(TOBJList* Owner, int32_t X_, int32_t Y_) : TPlayerShip(Owner) {
  Name = "TJiki2";
  X = X_;
  Y = Y_;
  ResetCommon();
  LastShotAge = 0;
  Damage = SlashDamage;
  SlashCancel = false;
  BoostState = BoostNormal;
  if (Owner) Owner->WeaponType = 1;
  Id = NextObjectId++;
  for (int i = 0; i < 8; ++i) ButtonsLatched[i] = 0;
  CreateVaporControl();
  BuildParts();
}

void TJiki2::BuildParts() {
  TBrennox* device = Owner ? Owner->Device : nullptr;
  const int dy = (Owner && Owner->Stage == 1) ? 128 : 0;  // episode 2: the second colour set
  auto add = [&](int index, const TPartRow& r, int priority) {
    int qx = 0, qy = 0, qw = 0, qh = 0;
    // Only the graze box (0) and the body (1) pass a non-zero extra rectangle: 63 by 63 from the
    // origin for part 0, and 2 by 2 at (29, 39) for the body; every other part passes zeros.
    if (index == 0) qw = qh = 63;
    if (index == 1) {
      qx = 29;
      qy = 39;
      qw = qh = 2;
    }
    TJoint* j = AddPart(device, TexJiki, index, r.TexX, r.TexY + dy, r.W, r.H, priority / 100, qx, qy, qw, qh,
                        r.PivotX, r.PivotY, false);
    j->MoveTo(float(r.OffX), float(r.OffY));
    TSpriteEX* s = j->Sprite.get();
    // The second pictures: the hand's backhand grip and the mirrored blade.
    if (index == 13 || index == 30) s->AddPattern(TexJiki, 161, uint16_t(65 + dy), 224, uint16_t(96 + dy));
    if (index == 17 || index == 34) s->AddPattern(TexJiki, 239, uint16_t(1 + dy), 225, uint16_t(111 + dy));
    // A part with two pictures starts on the first and applies it, so StepBladePatterns and
    // BladePatternsBack both work from index 0.
    if (s->Patterns.size() > 1) {
      s->PatternIndex = 0;
      s->ApplyPattern();
    }
  };
  for (int i = 0; i <= 17; ++i) add(i, kBladeShipParts[i], kBladeShipParts[i].Priority);
  for (int i = 18; i <= 34; ++i) {
    // Parts 31 and 32 are blank placeholders at (-50, -50), which keeps 33 and 34 lined up with
    // rows 16 and 17.
    if (i == 31 || i == 32) {
      AddBlankPart(i, -50, -50, 0, 0, 0, sbAlpha);
      continue;
    }
    // Copy i takes row i - 17, so part 30 repeats the hand and part 34 the blade; kCopyPriority[i
    // - 18] gives each copy its own priority, and that array's zero entries at 13 and 14 belong to
    // the blank parts and are never read.
    add(i, kBladeShipParts[i - 17], kCopyPriority[i - 18]);
  }
  Parts[0]->Sprite->Visible = 0;
  // The blade's slanted hit area, off until a swing.
  Parts[BladePart]->Sprite->AddHitArea({-96, 32}, {-48, 112}, {16, 112}, {16, 32}, 1);
  Parts[BladePart]->Sprite->Collidable = 0;
  for (int p : {3, 20, 8, 9, 10, 12, 15, 25, 26, 27, 29}) SetPartColour(p, 196, 196, 196);
  TJoint* const* P = Parts.data();
  // The body (1) is the root: these parts hang directly under it and the rest hang under the parts
  // named below, so moving or turning the body carries the whole figure.
  for (int c : {2, 3, 5, 8, 6, 9, 0, 11, 12, 14, 15}) P[1]->Add(P[c]);
  P[2]->Add(P[4]);
  P[6]->Add(P[7]);
  P[9]->Add(P[10]);
  P[3]->Add(P[13]);
  P[4]->Add(P[16]);
  P[13]->Add(P[17]);
  // Each copy i + 17 hangs under part i, so it follows every move and turn of its original.
  for (int i = 1; i <= 17; ++i) P[i]->Add(P[i + 17]);
  // The later SetAngle calls on 3 and 13 override the earlier ones, and the final angles match
  // Rest's targets at body angle 0: arm 3840, hand 3840 - 2496 = 1344, blade 3840 - 2544 = 1296.
  P[9]->SetAngle(3396);
  P[10]->Rotate(800);
  for (int i : {11, 12, 14, 15}) P[i]->SetAngle(3200);
  P[3]->SetAngle(480);
  P[13]->SetAngle(208);
  P[14]->Sprite->SetScale(0.3f, 0.3f);
  P[15]->Sprite->SetScale(0.3f, 0.3f);
  P[2]->SetAngle(328);
  P[4]->SetAngle(328);
  P[3]->SetAngle(3840);
  P[13]->SetAngle(1344);
  P[16]->SetAngle(1280);
  P[17]->SetAngle(1296);
  for (int i = 1; i <= 34; ++i) P[i]->Scale(Scale, Scale);
  // The body moves last, after every link exists, so the children travel with it to (X, Y).
  P[1]->MoveTo(float(X), float(Y));
}

// Brings the ship back into play without rebuilding its parts; in stage 3 the current boost state
// is kept.
void TJiki2::Reset() {
  Age = 0;
  Dead = false;
  SortKey = 0;
  AttackSerial = 0;
  ResetCommon();
  LastShotAge = 0;
  Damage = SlashDamage;
  SlashCancel = false;
  if (!Owner || Owner->Stage != 3) BoostState = BoostNormal;
  if (Owner) Owner->WeaponType = 1;
}

void TJiki2::Teardown() {
  KillTrace();
  TPlayerShip::Teardown();
}

std::span<const int> TJiki2::BodyCounterParts() const { return kBodyCounterParts; }

// Row 0 returns the slash pose in place of the table's entry; other rows read kShipDirections.
TShipPose TJiki2::DirectionPose(int Row) const {
  return Row == 0 ? kSlashPose : kShipDirections[size_t(Row)].Pose;
}

// A flash paints parts 1 to 34 in one colour; otherwise they go back to white, with the dark parts
// grey.
void TJiki2::Tint(bool Flash) {
  if (Flash) {
    SetPartsColour(1, 34, 0, 128, 255);
    return;
  }
  SetPartsColour(1, 34, 255, 255, 255);
  for (int p : kDarkParts) SetPartColour(p, 196, 196, 196);
}

// A FireRequest of 0 is what SwingWindow, state 9 and Move read as a request for the next move,
// and it is only set while the world is in PhasePlaying.
void TJiki2::AttackButton(bool Pressed) {
  // No cadence: every step the button is down asks for the next move.
  if (Pressed) {
    if (Owner->Phase == PhasePlaying) FireRequest = 0;
    ButtonsLatched[0] = 1;
  }
}

bool TJiki2::BladeCollidable() const {
  return HasPart(BladePart) && Parts[BladePart]->Sprite->Collidable != 0;
}

// Angles run 0..4095. Under half a turn, the joint moves d / Divisor rounded up plus one unit in
// d's sign: d = 100 with Divisor 4 gives 26, and d = -100 gives -26. From half a turn up, it turns
// the short way round: d = 3000 with Divisor 4 gives -ceil(1095 / 4) - 1 = -275.
void TJiki2::EaseJoint(int Part, int32_t Target, int32_t Divisor) {
  if (!HasPart(Part)) return;
  const int32_t d = WrapSub(Target, PartAngle(Part));
  const int32_t s = Sign(d), ad = std::abs(d);
  const double div = double(Divisor);
  int32_t turn;
  if (ad >= 2048) turn = WrapSub(WrapNeg(WrapMul(Ceil(double(4095 - ad) / div), s)), s);
  else turn = WrapAdd(Ceil(double(d) / div), s);
  TurnPart(Part, turn);
}

// ---------------------------------------------------------------------------
// The combo

void TJiki2::SetBlade(bool On) {
  if (HasPart(BladePart)) Parts[BladePart]->Sprite->Collidable = On ? 1 : 0;
}

void TJiki2::KillTrace() {
  // Every kill also forgets the trace, so it is never killed twice.
  if (TBladeTrace* t = BladeTrace.Get()) t->Kill();
  BladeTrace = nullptr;
}

void TJiki2::TraceOff() {
  KillTrace();
  SetBlade(false);
}

// At most one trace lives, because the old one is killed first. 76 is the same tip distance Hit
// uses for the slash mark, and Points is 192 for the slashes and 64 for the spin.
void TJiki2::StartTrace(int32_t Points) {
  KillTrace();
  if (!HasPart(BladePart)) return;
  auto* t = new TBladeTrace(Owner, Parts[BladePart], 76, Points, 1024, this);
  Owner->Add(t);
  BladeTrace = t;
}

// Raising AttackSerial lets enemies that already took the last attack receive the blade's mark
// again, since Hit compares the two serials.
void TJiki2::Swing() {
  AttackSerial = WrapAdd(AttackSerial, 1);
  PlaySound(36, 2);
}

// With two pictures this flips between them: (0 + 1) % 2 = 1 and (1 + 1) % 2 = 0.
void TJiki2::StepBladePatterns() {
  for (int p : kBladePatternParts)
    if (HasPart(p)) {
      TSpriteEX* s = Parts[size_t(p)]->Sprite.get();
      if (!s->Patterns.empty()) s->PatternIndex = uint16_t((size_t(s->PatternIndex) + 1) % s->Patterns.size());
    }
}

void TJiki2::BladePatternsBack() {
  for (int p : kBladePatternParts)
    if (HasPart(p)) Parts[size_t(p)]->Sprite->PatternIndex = 0;
}

// Raises the priorities of the hand and blade copies (30, 34) for the swing; BackPriorities
// restores 9300 and 9400, their values from kCopyPriority.
void TJiki2::FrontPriorities() {
  if (HasPart(30)) Parts[30]->Sprite->Priority = 10600;
  if (HasPart(34)) Parts[34]->Sprite->Priority = 10700;
}

void TJiki2::BackPriorities() {
  if (HasPart(30)) Parts[30]->Sprite->Priority = 9300;
  if (HasPart(34)) Parts[34]->Sprite->Priority = 9400;
}

// Eases toward the built pose, measured from the current body and arm angles. A to D are divisors,
// so larger values settle more slowly, and part 2 always uses 2.
void TJiki2::Rest(int32_t A, int32_t B, int32_t C, int32_t D) {
  EaseJoint(2, PartAngle(1) + 328, 2);
  EaseJoint(4, PartAngle(1) + 328, A);
  EaseJoint(3, PartAngle(1) + 3840, B);
  EaseJoint(13, PartAngle(3) - 2496, A);
  EaseJoint(16, PartAngle(1) + 1280, C);
  EaseJoint(17, PartAngle(3) - 2544, D);
}

void TJiki2::Recover(int32_t A, int32_t B) {
  EaseJoint(2, PartAngle(1) + 328, 2);
  EaseJoint(4, PartAngle(1) + 984, A);
  EaseJoint(3, PartAngle(1) + 3376, A);
  EaseJoint(13, PartAngle(3) - 3116, A);
  EaseJoint(16, PartAngle(1) + 1040, B);
  EaseJoint(17, PartAngle(13) + 824, B);
}

// The raised pose shared by the backhand and spin recoveries; on a state's first step the blade
// pictures also return to index 0.
void TJiki2::Raise() {
  EaseJoint(4, PartAngle(1) + 600, 4);
  EaseJoint(2, PartAngle(1) + 600, 4);
  EaseJoint(13, PartAngle(3) + 632, 2);
  EaseJoint(3, PartAngle(1) - 1416, 4);
  EaseJoint(16, 1456, 2);
  EaseJoint(17, PartAngle(3) + 24, 4);
  if (SlashTimer() == 0) BladePatternsBack();
}

// The timer becomes -1 because SlashStep adds 1 at its end, so the new state first runs with T = 0
// in the next step.
void TJiki2::GoTo(int32_t State) {
  SlashState() = State;
  SlashTimer() = -1;
}

// The swing's hit window: the trace and the blade start on the state's first step and stop at T =
// 18. From T = 7 on, they stop as soon as FireRequest is 0, which also queues the next move in
// ComboNext.
void TJiki2::SwingWindow() {
  const int32_t T = SlashTimer();
  if (T == 0) {
    StartTrace(192);
    SetBlade(true);
  }
  if (T == 18) TraceOff();
  if (T > 6 && FireRequest == 0) {
    TraceOff();
    ComboNext = true;
  }
}

void TJiki2::SlashStep() {
  int32_t& S = SlashState();
  int32_t& T = SlashTimer();
  if (BoostState == BoostEnd) PoseEnabled = true;
  // While braking the swings leave the body to the input's brake pose.
  const bool brake = BoostState == BoostEnd;
  auto body = [this] { return PartAngle(1); };
  auto arm = [this] { return PartAngle(3); };
  auto hand = [this] { return PartAngle(13); };
  switch (S) {
    // Idle holds T at -1, so it reads 0 after the increment. Move then sets S to 1 directly, so
    // state 1 sees T = 0 in the next step and starts at once.
    case 0:  // idle
      Rest(8, 8, 8, 4);
      T = -1;
      break;
    case 1:  // start
      if (T >= 0) {
        ComboNext = false;
        PoseEnabled = false;
        Damage = SlashDamage;
        Swing();
        GoTo(2);
      }
      // This is checked after the start, so a cancel seen in the same step still returns to idle
      // with the pose turned back on.
      if (SlashCancel) {
        SlashCancel = false;
        PoseEnabled = true;
        GoTo(0);
      }
      break;
    case 2:  // slash
      if (!brake) PoseEase(kSlashPose);
      EaseJoint(4, body() + 600, 4);
      EaseJoint(2, body() + 800, 4);
      EaseJoint(13, arm() + 632, 2);
      EaseJoint(16, body() + 1584, 4);
      // The arm and the blade join in from the second step, after the body has begun to turn.
      if (T >= 1) {
        EaseJoint(3, body() - 1416, 2);
        EaseJoint(17, arm() + 24, 2);
      }
      if (T >= 4) FrontPriorities();
      SwingWindow();
      // A combo queued after T = 10 goes on to the backhand wind-up with the other blade pictures.
      if (T > 10 && ComboNext) {
        ComboNext = false;
        TraceOff();
        StepBladePatterns();
        GoTo(6);
      }
      // S += 1 keeps the timer running, so after a full swing state 3 sees T above 30 and hands
      // over to state 4 after a single step. State 3's T == 0 check applies when state 10 enters
      // it through GoTo(3).
      if (T > 30 || SlashCancel) {
        TraceOff();
        SlashCancel = false;
        PoseEnabled = true;
        S += 1;
      }
      break;
    case 3:  // recover
      Recover(4, 2);
      if (T == 0) BladePatternsBack();
      if (T > 5) {
        BackPriorities();
        GoTo(4);
      }
      break;
    case 4:  // settle
      Rest(4, 4, 1, 2);
      if (T > 10) GoTo(5);
      break;
    case 5:  // end
      GoTo(0);
      break;
    case 6:  // backhand wind-up
      if (!brake) PoseEase(kBackhandWindPose);
      EaseJoint(2, body() + 100, 2);
      EaseJoint(4, body(), 16);
      EaseJoint(3, body() + 2200, 2);
      EaseJoint(13, arm() - 100, 2);
      EaseJoint(16, body() + 952, 16);
      EaseJoint(17, hand() - 1664, 2);
      // Swing runs after GoTo(7), so the backhand's AttackSerial and sound are taken on the
      // wind-up's last step.
      if (T > 2) {
        GoTo(7);
        Swing();
      }
      break;
    case 7:  // backhand
      if (!brake) PoseEase(kBackhandPose);
      EaseJoint(2, body() + 600, 2);
      EaseJoint(4, PartAngle(2) - 100, 2);
      EaseJoint(3, body() + 56, 2);
      EaseJoint(13, arm() + 400, 2);
      EaseJoint(16, body() + 1500, 2);
      EaseJoint(17, hand() + 2600, 2);
      SwingWindow();
      // A queued combo leads to the spin wind-up by S += 1, with the timer kept above 10, so state
      // 8's T > 2 test passes on its first step.
      if (T > 10 && ComboNext) {
        ComboNext = false;
        PoseEnabled = true;
        TraceOff();
        BladePatternsBack();
        S += 1;
      }
      if (T > 20 || SlashCancel) {
        TraceOff();
        SlashCancel = false;
        PoseEnabled = true;
        GoTo(10);
      }
      break;
    case 8:  // spin wind-up
      if (!brake) PoseEase(kSpinWindPose);
      EaseJoint(13, arm() + 800, 4);
      EaseJoint(13, arm() + 1000, 4);
      EaseJoint(17, hand(), 4);
      if (T > 2) {
        StartTrace(64);
        SetBlade(true);
        // The spin hurts with SpinDamage (5) instead of SlashDamage (90), but state 9 raises
        // AttackSerial every 7 steps, so it can hit the same enemy again and again.
        Damage = SpinDamage;
        AttackSerial = WrapAdd(AttackSerial, 1);
        GoTo(9);
      }
      break;
    case 9:  // spin
      EaseJoint(2, body() + 328, 2);
      EaseJoint(4, body() + 416, 2);
      EaseJoint(3, body() + 2800, 2);
      EaseJoint(13, arm() + 600, 4);
      EaseJoint(16, body() + 1456, 2);
      // The blade alone turns 600 units back each step, which comes to 4200, just over a full
      // turn, in the 7 steps between new attack serials.
      TurnPart(BladePart, -600);
      if (Mod(T, 7) == 0) {
        AttackSerial = WrapAdd(AttackSerial, 1);
        PlaySound(37, 2, 50);
      }
      if (T > 4 && FireRequest == 0) ComboNext = true;
      // Held input keeps the spin going: at T = 21 with ComboNext set, T becomes 15 and then 16
      // after the increment, giving six more steps. The spin recovers once T passes 22 with no new
      // request, or on a cancel.
      if (T > 20 && ComboNext) {
        ComboNext = false;
        T = 15;  // the spin goes on
      }
      if ((T > 22 && !ComboNext) || SlashCancel) {
        SlashCancel = false;
        PoseEnabled = true;
        GoTo(11);
        TraceOff();
      }
      break;
    case 10:  // recover from the backhand
      Raise();
      if (T > 2) {
        BackPriorities();
        GoTo(3);
      }
      break;
    case 11:  // recover from the spin
      if (!brake) PoseEase(kSpinRecoverPose);
      Raise();
      if (T > 2) {
        BackPriorities();
        GoTo(12);
      }
      break;
    case 12:
      Recover(2, 1);
      if (T > 2) GoTo(13);
      break;
    case 13:
      Rest(4, 2, 1, 1);
      if (T > 15) GoTo(5);
      break;
    default:
      GoTo(0);
      break;
  }
  // Every state, including those that just called GoTo, advances the timer exactly once here.
  T += 1;
}

// ---------------------------------------------------------------------------
// Move and Hit

void TJiki2::Move() {
  TOBJList& w = *Owner;
  // 1., 2.
  BeginMove();
  // 3.
  if (ActionState[0] > 0) {
    IntroStep();
  } else if (ActionState[1] > 0) {
    // The trace is dropped on every step of a knock-back.
    KillTrace();
    KnockBackStep();
    // The end of a knock-back stops a running or pending swing.
    if (ActionState[1] == 0) SlashCancel = true;
  } else {
    InputStep();
    SlashStep();
  }
  // 4.
  PublishPosition();
  // 5.
  InvincibilityStep();
  // 6.
  if (w.ShootingEnabled) {
    // Only an idle slash state is started here; during a combo, the same FireRequest value is read
    // by SwingWindow and state 9 instead.
    if (FireRequest == 0) {
      if (SlashState() == 0) SlashState() = 1;
    } else {
      RequestSalvo();
    }
  }
  // 8. to 12. (no recoil)
  EndMove();
}

void TJiki2::Hit(TOBJ* Other) {
  TPlayerShip::Hit(Other);
  // The blade's mark on an enemy that has not taken this attack yet.
  if (!PartHit[BladePart] || !(Other->Group == GroupEnemy || Other->Group == GroupEnemyMissile) ||
      Other->AttackSerial >= AttackSerial || !HasPart(BladePart))
    return;
  // The mark sits 76 px from the blade sprite's position, a quarter turn (1024) past the blade's
  // angle. Angle12 turns that sum into the index for the cosine and sine tables.
  const TJoint* blade = Parts[BladePart];
  const int32_t a = WrapAdd(blade->Angle, 1024);
  const size_t k = size_t(Angle12(a));
  const int32_t mx = Trunc(double(blade->Sprite->X) + 76.0 * double(CosTable[k]));
  const int32_t my = Trunc(double(blade->Sprite->Y) + 76.0 * double(SinTable[k]));
  // The spin's mark uses effect kind 0 and its own sound and level; the other swings use kind 1.
  const bool spin = SlashState() == 9;
  if (spin) PlaySound(34, 12, 50);
  else PlaySound(33, 12, 80);
  SpawnObject(*Owner, "TSlashedEffect", {double(mx), double(my), double(a), spin ? 0.0 : 1.0});
}

// Makes TJiki2 creatable by name with two int32_t arguments, x and y.
static const bool kRegJiki2 = RegisterObjectClass<TJiki2, int32_t, int32_t>("TJiki2");
