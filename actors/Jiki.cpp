/*
 * Builds and steps the player's gun ship, a tree of 31 sprite parts rooted at part 1. BuildParts
 * lays out 16 parts from kGunShipParts, adds a lower-priority second drawing of parts 1 to 13 as
 * parts 16 to 28 hung under their originals, and adds two blank parts. It picks texture rows and
 * grey tints by Owner->Stage and sets the starting angles. Each Move wraps TPlayerShip's begin and
 * end steps around intro, knock-back or input, with the arm, gun and their copies easing back to
 * rest, then firing and a two-step recoil. AttackButton, FireShot and Move share LastShotAge,
 * which keeps held fire to one shot every four steps.
 */
#include "actors/Jiki.h"

#include <cmath>

#include "actors/PlayerShot.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// One part of the ship: texture rectangle, priority, pivot inside the
// rectangle, and its centre relative to part 1's before any angle is set.
struct TPartRow {
  int TexX, TexY, W, H, Priority, PivotX, PivotY, OffX, OffY;
};

// Priorities are divided by 100 when the parts are added, so 17200 becomes 172. The copies use
// Priority - 8000, so part 16 gets 9900 / 100 = 99.
const TPartRow kGunShipParts[16] = {
    {0, 0, 64, 64, 17200, 32, 32, 0, 0},        // 0 graze box (not drawn)
    {2, 1, 46, 79, 17900, 30, 40, 0, 0},        // 1 body, the root
    {49, 1, 31, 31, 17300, 22, 14, 1, -15},     // 2
    {129, 1, 15, 31, 18600, 5, 11, 7, -14},     // 3
    {1, 81, 95, 31, 17200, 24, 7, -18, -2},     // 4 the gun
    {81, 1, 31, 31, 17400, 17, 15, -5, 4},      // 5
    {113, 1, 15, 31, 17600, 10, 9, -6, 7},      // 6
    {49, 33, 63, 47, 17500, 38, 9, -12, 22},    // 7
    {81, 1, 31, 31, 18200, 17, 15, 1, 4},       // 8
    {113, 1, 15, 31, 18400, 10, 9, 0, 7},       // 9
    {49, 33, 63, 47, 18300, 38, 9, -6, 22},     // 10
    {113, 33, 30, 30, 17700, 20, 24, -9, -25},  // 11
    {113, 33, 30, 30, 18000, 20, 24, -3, -25},  // 12
    {113, 81, 47, 15, 18500, 11, 4, 13, 0},     // 13
    {145, 33, 15, 31, 17800, 16, 24, -9, -25},  // 14 booster nozzle
    {145, 33, 15, 31, 18100, 16, 24, -3, -25},  // 15 booster nozzle
};

// Handed to TPlayerShip through BodyCounterParts.
constexpr int kBodyCounterParts[] = {2, 9, 11, 12, 14, 15};
// Parts darkened outside episode 2 (3 and 18 are darkened in every episode
// at creation).
constexpr int kDarkParts[] = {3, 8, 9, 10, 12, 13, 18, 23, 24, 25, 27, 28};

int32_t Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

TJiki::TJiki(TOBJList* Owner, int32_t X_, int32_t Y_) : TPlayerShip(Owner) {
  Name = "TJiki";
  X = X_;
  Y = Y_;
  ResetCommon();
  LastShotAge = 0;
  BoostState = BoostNormal;
  if (Owner) Owner->WeaponType = 0;
  // Each constructed ship takes the next value of the shared NextObjectId counter.
  Id = NextObjectId++;
  for (int i = 0; i < 8; ++i) ButtonsLatched[i] = 0;
  CreateVaporControl();
  // BuildParts runs last because it places part 1 at X, Y and scales every part by Scale.
  BuildParts();
}

// The TBare form runs only the base constructor, so no parts, id or counters are set.
TJiki::TJiki(TOBJList* Owner, TBare) : TPlayerShip(Owner) {}

void TJiki::BuildParts() {
  TBrennox* device = Owner ? Owner->Device : nullptr;
  // Stage 1 reads every part from 128 texels lower in TexJiki.
  const int dy = (Owner && Owner->Stage == 1) ? 128 : 0;  // episode 2: the second colour set
  auto add = [&](int index, const TPartRow& r, int priority, int offX, int offY) {
    int qx = 0, qy = 0, qw = 0, qh = 0;
    // Part 0 gets a 63 by 63 rectangle and part 1 a 2 by 2 one at (29, 39), around its pivot (30,
    // 40). All other parts get an empty one.
    if (index == 0) qw = qh = 63;
    if (index == 1) {
      qx = 29;
      qy = 39;
      qw = qh = 2;
    }
    TJoint* j = AddPart(device, TexJiki, index, r.TexX, r.TexY + dy, r.W, r.H, priority / 100, qx, qy, qw, qh,
                        r.PivotX, r.PivotY, false);
    j->MoveTo(float(offX), float(offY));
  };
  for (int i = 0; i <= 15; ++i) add(i, kGunShipParts[i], kGunShipParts[i].Priority, kGunShipParts[i].OffX,
                                    kGunShipParts[i].OffY);
  // 16..28: a second drawing of parts 1..13 below the capture priority.
  for (int i = 16; i <= 28; ++i) {
    // Part i draws row i - 15, so parts 16..28 repeat parts 1..13. Part 19, the gun's copy, sits
    // at x -16 instead of -18.
    const TPartRow& r = kGunShipParts[i - 15];
    const int offX = i == 19 ? -16 : r.OffX;
    add(i, r, r.Priority - 8000, offX, r.OffY);
  }
  // Parts 29 and 30 are blank and parked at (-50, -50).
  for (int i = 29; i <= 30; ++i) AddBlankPart(i, -50, -50, 0, 0, 0, sbAlpha);
  Parts[0]->Sprite->Visible = 0;
  // Colours.
  SetPartColour(3, 196, 196, 196);
  SetPartColour(18, 196, 196, 196);
  if (!Owner || Owner->Stage != 1)
    for (int p : {8, 9, 10, 12, 13, 15, 23, 24, 25, 27, 28}) SetPartColour(p, 196, 196, 196);
  // The tree: each part's children first, its copy last.
  TJoint* const* P = Parts.data();
  // Part 0 hangs on the body so the graze box follows it. Part 4 hangs on 2 and part 10 on 9, so
  // they turn with their carriers.
  for (int c : {2, 3, 5, 8, 6, 9, 0, 11, 12, 14, 15}) P[1]->Add(P[c]);
  P[2]->Add(P[4]);
  P[3]->Add(P[13]);
  P[6]->Add(P[7]);
  P[9]->Add(P[10]);
  // Each copy is a child of its original, so it follows the original's moves and turns.
  for (int i = 1; i <= 13; ++i) P[i]->Add(P[i + 15]);
  // Initial angles.
  P[9]->SetAngle(3396);
  P[10]->Rotate(800);
  for (int i : {11, 12, 14, 15}) P[i]->SetAngle(3200);
  P[3]->SetAngle(480);
  P[13]->SetAngle(208);
  P[14]->Sprite->SetScale(0.3f, 0.3f);
  P[15]->Sprite->SetScale(0.3f, 0.3f);
  P[2]->SetAngle(256);
  P[4]->SetAngle(1000);
  // Parts 3 and 13 are set twice, so 768 and 1400 are their starting angles. Move then eases them
  // back toward body + 480 and body + 208.
  P[3]->SetAngle(768);
  P[13]->SetAngle(1400);
  // Part 0 is left out of the scaling.
  for (int i = 1; i <= 30; ++i) P[i]->Scale(Scale, Scale);
  P[1]->MoveTo(float(X), float(Y));
}

void TJiki::Reset() {
  Age = 0;
  Dead = false;
  SortKey = 0;
  AttackSerial = 0;
  ResetCommon();
  // With Age reset to 0, WrapSub(0, -4) = 4 is not under 4, so the first press after a reset fires
  // at once.
  LastShotAge = -4;
  // Episode 4 keeps the boost state across attempts.
  if (!Owner || Owner->Stage != 3) BoostState = BoostNormal;
  if (Owner) Owner->WeaponType = 0;
}

std::span<const int> TJiki::BodyCounterParts() const { return kBodyCounterParts; }

void TJiki::Tint(bool Flash) {
  if (Flash) {
    SetPartsColour(1, 30, 0, 128, 255);
    return;
  }
  SetPartsColour(1, 30, 255, 255, 255);
  if (!Owner || Owner->Stage != 1)
    for (int p : kDarkParts) SetPartColour(p, 196, 196, 196);
}

void TJiki::AttackButton(bool Pressed) {
  if (Pressed) {
    // A press clears FireRequest only in the playing phase; outside it, the press only latches the
    // button.
    if (Owner->Phase == PhasePlaying) FireRequest = 0;
    ButtonsLatched[0] = 1;
  }
  // A held button fires every fourth step.
  if (FireRequest == 0 && WrapSub(Age, LastShotAge) < 4) FireRequest = -1;
}

void TJiki::EasePartAngle(int Part, int32_t Target, int32_t Divisor) {
  if (!HasPart(Part)) return;
  // d is the gap from the part's angle to the target, in 4096 steps per turn. Gaps under 2048 are
  // turned directly; larger ones are turned the other way round the circle.
  const int32_t d = WrapSub(Mod(Target, 4096), PartAngle(Part));
  const int32_t s = Sign(d), ad = std::abs(d);
  const double div = double(Divisor);
  int32_t turn;
  // With Divisor 8, d = 80 turns ceil(10) + 1 = 11 and d = -80 turns -11.
  if (ad < 2048) turn = WrapAdd(Ceil(double(d) / div), s);
  else turn = WrapSub(WrapNeg(WrapMul(Ceil(double(4095 - ad) / div), s)), s);
  TurnKeepChildren(Part, turn);
}

void TJiki::FireShot() {
  // The shot starts 96 right of and 12 above the ship's position; the muzzle flash is at offset
  // (46, -3).
  Owner->Add(new TShot(Owner, X + 96, Y - 12, 0, 1.0f));
  SpawnObject(*Owner, "TShotFire", {double(X + 46), double(Y - 3), 1024, 1.0});
  // LastShotAge drives both the four-step fire gap in AttackButton and the recoil timing in Move.
  LastShotAge = Age;
  PlaySound(3, 2);
}

void TJiki::SetBoostPose(bool Boosting) {
  const int32_t body = PartAngle(1);
  // The arm, the gun and their copies snap to 0, and parts 3, 13, 18 and 28 snap to the rest
  // angles that Move eases toward. Only then does the base pose run.
  for (int p : {2, 4, 17, 19}) if (HasPart(p)) Parts[size_t(p)]->SetAngle(0);
  for (int p : {3, 18}) if (HasPart(p)) Parts[size_t(p)]->SetAngle(Mod(body + 480, 4096));
  for (int p : {13, 28}) if (HasPart(p)) Parts[size_t(p)]->SetAngle(Mod(body + 208, 4096));
  TPlayerShip::SetBoostPose(Boosting);
}

void TJiki::Move() {
  TOBJList& w = *Owner;
  // 1., 2.
  BeginMove();
  // 3.
  if (ActionState[0] > 0) {
    // An intro or a knock-back takes over the step, so no easing and no input run then.
    IntroStep();
  } else if (ActionState[1] > 0) {
    KnockBackStep();
  } else {
    // With divisor 8, roughly an eighth of each gap closes per step.
    EasePartAngle(2, 0, 8);
    EasePartAngle(4, 0, 8);
    EasePartAngle(3, PartAngle(1) + 480, 8);
    EasePartAngle(13, PartAngle(1) + 208, 8);
    EasePartAngle(17, 0, 8);
    EasePartAngle(19, 0, 8);
    EasePartAngle(18, PartAngle(1) + 480, 8);
    EasePartAngle(28, PartAngle(1) + 208, 8);
    InputStep();
  }
  // 4.
  PublishPosition();
  // 5.
  InvincibilityStep();
  // 6.
  if (w.ShootingEnabled) {
    // When no single shot is pending, RequestSalvo runs instead.
    if (FireRequest == 0) FireShot();
    else RequestSalvo();
  }
  // 7. Recoil of the gun, the arm and the body.
  if (Age == LastShotAge) {
    // On the firing step the gun, the arm and the body move back by 3, 1 and 1. Two steps later
    // the same amounts are added back, so the recoil nets to zero.
    Parts[4]->MoveBy(-3, 0);
    Parts[2]->MoveBy(-1, 0);
    Parts[1]->MoveBy(-1, 0);
  } else if (Age == LastShotAge + 2) {
    Parts[4]->MoveBy(3, 0);
    Parts[2]->MoveBy(1, 0);
    Parts[1]->MoveBy(1, 0);
  }
  // 8. to 12.
  EndMove();
}

// Registers TJiki under its name with X and Y as the SpawnObject arguments.
static const bool kRegJiki = RegisterObjectClass<TJiki, int32_t, int32_t>("TJiki");
