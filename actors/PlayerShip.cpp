/*
 * Holds the behaviour both player ships share. The ship's own Move calls these pieces in step
 * order: BeginMove, then the intro, knock-back or input step, PublishPosition, InvincibilityStep,
 * RequestSalvo and EndMove. State passes through the world: PlayerShield, PlayerX and PlayerY are
 * published here. PlayerInvincible and ShootingEnabled are switched by hits, missiles and the
 * knock-back. The replay's Input record is written in live play and read back in playback. Poses
 * turn the part joints a fraction of the way each step through PoseTurn, and Hit lowers HP, which
 * EndMove turns into death.
 */
#include "actors/PlayerShip.h"

#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "effects/Vapor.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/input/JoyScan.h"

namespace {
constexpr double kPi = 3.141592653589793;
}

// Rows are searched in this order for an exact match with the pad's (horizontal, vertical); the
// move angles step by 512, an eighth of the 4096 circle.
const std::array<TDirectionRow, 8> kShipDirections{{
    {1, 0, 0, {256, 400, 88, 500, 88}},
    {1, 1, 512, {128, 3052, 4060, 3472, 4080}},
    {0, 1, 1024, {128, 3052, 4060, 3472, 4080}},
    {-1, 1, 1536, {3840, 3188, 3132, 3368, 3272}},
    {-1, 0, 2048, {3840, 3188, 3132, 3368, 3272}},
    {-1, -1, 2560, {3968, 3492, 3732, 3728, 3576}},
    {0, -1, 3072, {3968, 3492, 3732, 3728, 3576}},
    {1, -1, 3584, {256, 200, 88, 200, 88}},
}};

// For Target 100, Angle 0, Divisor 8: d = 100, so the turn is Ceil(12.5) = 13. For Target 0, Angle
// 100: d = 3996, so the turn is -Ceil(99 / 8) = -13.
int32_t PoseTurn(int32_t Target, int32_t Angle, int32_t Divisor) {
  const int32_t d = Angle12(WrapSub(Target, Angle));
  if (d == 0) return 0;
  const double div = double(Divisor);
  if (d <= 2046) return Ceil(double(d) / div);
  // d = 4095 turns by 0: a joint one step above its target stays there.
  return -Ceil(double(4095 - d) / div);
}

TPlayerShip::TPlayerShip(TOBJList* Owner) : TJikiBase(Owner) {}

// ---------------------------------------------------------------------------
// Small helpers

bool TPlayerShip::HasPart(int Part) const {
  // Checks the range before indexing, so any part number is accepted; a missing part makes the
  // callers do nothing.
  return Part >= 0 && Part < MaxObjectParts && Parts[size_t(Part)] != nullptr;
}

int32_t TPlayerShip::PartAngle(int Part) const { return HasPart(Part) ? Parts[size_t(Part)]->Angle : 0; }

void TPlayerShip::TurnPart(int Part, int32_t DA) {
  if (HasPart(Part) && DA != 0) Parts[size_t(Part)]->Rotate(DA);
}

void TPlayerShip::TurnKeepChildren(int Part, int32_t DA) {
  if (!HasPart(Part) || DA == 0) return;
  TJoint* j = Parts[size_t(Part)];
  j->Rotate(DA);
  // Each direct child gets -DA, cancelling the parent's turn in its own angle.
  for (TJoint* c : j->Items)
    if (c) c->Rotate(-DA);
}

void TPlayerShip::PartPoint(int Part, float A, float B, float& OutX, float& OutY, bool Truncate) const {
  // Returns (0, 0) when the part is missing.
  OutX = OutY = 0;
  if (!HasPart(Part)) return;
  const TSpriteEX* s = Parts[size_t(Part)]->Sprite.get();
  float x = s->X + A * Scale, y = s->Y + B * Scale;
  if (Truncate) {
    x = float(Trunc(x));
    y = float(Trunc(y));
  }
  RotateAround(x, y, Parts[size_t(Part)]->Angle, s->X, s->Y);
  OutX = x;
  OutY = y;
}

void TPlayerShip::SetPartsVisible(int First, int Last, bool Visible) {
  for (int i = First; i <= Last; ++i)
    if (HasPart(i)) Parts[size_t(i)]->Sprite->Visible = Visible ? 1 : 0;
}

void TPlayerShip::TogglePartsVisible(int First, int Last) {
  for (int i = First; i <= Last; ++i)
    if (HasPart(i)) {
      TSpriteEX* s = Parts[size_t(i)]->Sprite.get();
      s->Visible = s->Visible ? 0 : 1;
    }
}

void TPlayerShip::SetPartColour(int Part, uint8_t R, uint8_t G, uint8_t B) {
  if (!HasPart(Part)) return;
  TSpriteEX* s = Parts[size_t(Part)]->Sprite.get();
  s->SetColorComponent(R, 1);
  s->SetColorComponent(G, 2);
  s->SetColorComponent(B, 3);
}

void TPlayerShip::SetPartsColour(int First, int Last, uint8_t R, uint8_t G, uint8_t B) {
  for (int i = First; i <= Last; ++i) SetPartColour(i, R, G, B);
}

void TPlayerShip::PlaySound(int Id, int Channel, int Percent) const {
  // Silent when sound is off or there is no world or sound player; 100 percent uses the unscaled
  // call.
  if (!SoundOn || !Owner || !Owner->SoundEffects) return;
  if (Percent == 100) Owner->SoundEffects->Play(Id, Channel);
  else Owner->SoundEffects->PlayScaled(Id, Channel, Percent);
}

// ---------------------------------------------------------------------------
// Creation and reset

void TPlayerShip::ResetCommon() {
  HP = FullShield;
  Speed = 5;
  Group = GroupPlayer;
  InvincibleLength = 30;
  HitAge = 0;
  BoostStartAge = 0;
  BoostDir = 0;
  KnockStart = 0;
  KnockAngle = 0;
  MissileAge = 0;
  MissileInvincible = false;
  Scale = 1.0f;
  MoveDX = MoveDY = 0;
  PoseEnabled = true;
  // Zeroing ActionState stops any intro, knock-back or slash that was running.
  ActionState.fill(0);
  ActionTimer.fill(0);
}

void TPlayerShip::CreateVaporControl() {
  if (!Owner) return;
  // The world takes the controller through Add; the ship keeps only a reference, which Teardown
  // uses to end it.
  auto* v = new TVaporControl(Owner, 5);
  Owner->Add(v);
  VaporControl = v;
}

void TPlayerShip::Teardown() {
  if (TVaporControl* v = VaporControl.Get()) v->Kill();
  VaporControl = nullptr;
}

// ---------------------------------------------------------------------------
// Moving

void TPlayerShip::MoveBy(float DX, float DY) {
  if (!HasPart(1)) return;
  TJoint* body = Parts[1];
  // A move that is not a number (or endless) would carry every part with
  // it and could never be undone: such an axis does not move and is held at
  // the edge it points to (a NaN at 32, like the original's clamp).
  const bool badX = !std::isfinite(DX), badY = !std::isfinite(DY);
  const bool lowX = badX && !(DX > 0), lowY = badY && !(DY > 0);
  body->MoveBy(badX ? 0.0f : DX, badY ? 0.0f : DY);
  const float x = body->Sprite->X;
  // For example, a body at x 600 moved by 20 reaches 620 and is put back at 608. A clamp on either
  // axis zeroes both MoveDX and MoveDY.
  if (lowX || !(x >= 32.0f)) {
    body->MoveTo(32.0f, body->Sprite->Y);
    MoveDX = MoveDY = 0;
  } else if (badX || x > 608.0f) {
    body->MoveTo(608.0f, body->Sprite->Y);
    MoveDX = MoveDY = 0;
  }
  const float y = body->Sprite->Y;
  if (lowY || !(y >= 32.0f)) {
    body->MoveTo(body->Sprite->X, 32.0f);
    MoveDX = MoveDY = 0;
  } else if (badY || y > 448.0f) {
    body->MoveTo(body->Sprite->X, 448.0f);
    MoveDX = MoveDY = 0;
  }
}

void TPlayerShip::TurnToPose(const TShipPose& Pose, int32_t Divisor) {
  // PoseSnap (divisor 1) turns the whole difference.
  auto turn = [Divisor](int32_t Target, int32_t Angle) {
    return Divisor == 1 ? Angle12(WrapSub(Target, Angle)) : PoseTurn(Target, Angle, Divisor);
  };
  // The counter parts get -body so they keep their angle while the body turns.
  const int32_t body = turn(Pose.Body, PartAngle(1));
  if (body != 0) {
    TurnPart(1, body);
    for (int p : BodyCounterParts()) TurnPart(p, -body);
  }
  const int32_t t9 = turn(Pose.P9, PartAngle(9));
  TurnPart(9, t9);
  // Part 10 is counter-turned before its own ease is measured, so its turn toward P10 starts from
  // the corrected angle; the same holds for parts 6 and 7.
  TurnPart(10, -t9);
  TurnPart(10, turn(Pose.P10, PartAngle(10)));
  const int32_t t6 = turn(Pose.P6, PartAngle(6));
  TurnPart(6, t6);
  TurnPart(7, -t6);
  TurnPart(7, turn(Pose.P7, PartAngle(7)));
}

void TPlayerShip::BeginMove() {
  // 1.
  Owner->PlayerShield = HP;
  FireRequest = -1;
  // 2. The push of an obstacle, vertical only and unclamped.
  if (Owner->PlayerInvincible && HasPart(1)) Parts[1]->MoveBy(0, float(double(Speed) * double(DirY) * 2.0));
  DirX = DirY = 0;
}

void TPlayerShip::PublishPosition() {
  if (HasPart(1)) {
    // Without part 1 the last X and Y are published again.
    X = Trunc(Parts[1]->Sprite->X);
    Y = Trunc(Parts[1]->Sprite->Y);
  }
  Owner->PlayerX = X;
  Owner->PlayerY = Y;
}

void TPlayerShip::RequestSalvo() {
  // The salvo number counts the missiles used: stock 8 gives salvo 0, stock 3 gives salvo 5.
  if (FireRequest == 1 && !Owner->MissileSalvoActive)
    SpawnObject(*Owner, "TMakeMissile2", {double(8 - Owner->MissileStock)});
}

void TPlayerShip::EndMove() {
  // 8.
  if (BoostState == BoostActive && HasPart(1)) {
    // ka is 0..8, so 9 - ka is 1..9 and both stay inside the 10 entries. For example Age 12 gives
    // k = 3, a move of (1, -1).
    const int k = int(Mod(Age, 9));
    const int ka = k < 0 ? k + 9 : k;
    Parts[1]->MoveBy(float(kBoostShake[size_t(ka)]), float(kBoostShake[size_t(9 - ka)]));
  }
  // 9.
  if (HP <= 0 && !Dead) Kill();
  // 10. After the test above, so one hit of a full shield still kills.
  if (Owner->TimeLeft > 0 && InfiniteShield && !Owner->ReplayPlaying) HP = FullShield;
  // 11.
  UpdateBoost();
  // 12.
  TOBJ::Move();
}

void TPlayerShip::IntroStep() {
  int32_t& state = ActionState[0];
  int32_t& t = ActionTimer[0];
  switch (state) {
    case 1:
      PlaySound(26, 0);
      state = 2;
      // The increment at the end brings the timer to 0 for the first step of state 2.
      t = -1;
      break;
    case 2:
      PoseEase(kIntroPose);
      // The body moves right by 15 - t / 3 px and down by 2 each step: 15 at t 0, 0 at t 45, and
      // it drifts left after that. State 3 follows at t 51.
      if (HasPart(1)) Parts[1]->MoveBy(float(15.0 - double(t) / 3.0), 2.0f);
      if (t > 50) state = 3;
      break;
    case 3:
      // The second step of state 3 (state 3 begins with the timer at 52).
      if (t > 52) state = 0;
      break;
    default:
      // An unknown state falls back to idle; the timer still counts up.
      state = 0;
      break;
  }
  t += 1;
}

void TPlayerShip::KnockBackStep() {
  const int32_t t = WrapSub(Age, KnockStart);
  // The push shrinks as (20 - t) / 2: 10 px at t 0, 7 at t 5, 0 at t 19, then 1 px per step from t
  // 20 on.
  const int32_t a = (20 - t > 0) ? (20 - t) / 2 : 1;
  const size_t k = size_t(Angle12(KnockAngle));
  // The move goes opposite to the KnockAngle direction, and MoveBy clamps it to the screen.
  MoveBy(float(Trunc(-double(CosTable[k]) * a)), float(Trunc(-double(SinTable[k]) * a)));
  PoseEase(kKnockPose);
  if (t > 40) {
    // After 40 steps the knock-back ends and shooting is allowed again.
    ActionState[1] = 0;
    Owner->ShootingEnabled = true;
  }
}

void TPlayerShip::InputStep() {
  TOBJList& w = *Owner;
  // 1.
  int32_t vertical = 0, horizontal = 0;
  bool shot = false, missile = false, boost = false;
  int32_t kind = 0;
  // 2.
  if (w.ReplayPlaying || w.CutScene) {
    if (!w.StageCleared && w.Replay) {
      const auto& in = w.Replay->Input;
      vertical = in[0];
      horizontal = in[1];
      shot = in[2] != 0;
      missile = in[3] != 0;
      boost = in[4] != 0;
    }
    // A cut-scene always uses boost kind 0; playback uses the kind stored in the replay.
    kind = w.CutScene ? 0 : (w.Replay ? w.Replay->BoostType : 0);
  } else {
    // After a clear the pad no longer steers, as in playback, where the
    // record is not read then: both runs keep the ship where the clear
    // left it until the result.
    if (!w.StageCleared && w.JoyPad) {
      vertical = w.JoyPad->AxisY;
      horizontal = w.JoyPad->AxisX;
    }
    if (ButtonsNow[5]) {
      // Button 5 stands for the shot and boost buttons pressed together.
      ButtonsNow[0] = 1;
      ButtonsNow[2] = 1;
    }
    shot = ButtonsNow[0] != 0;
    missile = ButtonsNow[1] != 0;
    boost = ButtonsNow[2] != 0;
    if (!w.StageCleared && w.Replay) {
      auto& in = w.Replay->Input;
      // Each live step is written into the replay, so playback later reads the same five values.
      in[0] = int8_t(vertical);
      in[1] = int8_t(horizontal);
      in[2] = int8_t(shot ? 1 : 0);
      in[3] = int8_t(missile ? 1 : 0);
      in[4] = int8_t(boost ? 1 : 0);
    }
    kind = BoostType;
  }
  // 3.
  MoveDX = MoveDY = 0;
  // A dead ship still records and reads input but neither moves nor poses.
  if (Dead) return;
  // 4.
  bool matched = false;
  for (int i = 0; i < int(kShipDirections.size()); ++i) {
    const TDirectionRow& row = kShipDirections[size_t(i)];
    if (row.Horizontal != horizontal || row.Vertical != vertical) continue;
    matched = true;
    if (PoseEnabled) {
      switch (BoostState) {
        case BoostNormal:
        case BoostActive:
          PoseEase(DirectionPose(i));
          break;
        case BoostStart:
          // While a boost starts, the three rightward rows (0, 1, 7) all take the straight-right
          // pose.
          PoseEase(DirectionPose((i == 0 || i == 1 || i == 7) ? 0 : i));
          break;
        case BoostEnd:
          PoseEase(kBrakePose);
          break;
        default:
          break;
      }
    }
    const size_t a = size_t(Angle12(row.Angle));
    // Multiplying by the pad's absolute value makes a zero axis move nothing on that axis.
    MoveDX = RoundToInt(double(Speed) * double(CosTable[a]) * double(std::abs(horizontal)));
    MoveDY = RoundToInt(double(Speed) * double(SinTable[a]) * double(std::abs(vertical)));
    MoveBy(float(MoveDX), float(MoveDY));
    break;
  }
  // 5.
  if (!matched && horizontal == 0 && vertical == 0 && PoseEnabled) {
    switch (BoostState) {
      case BoostNormal:
        PoseEase(kNeutralPose);
        break;
      case BoostStart:
      case BoostActive:
        PoseEase(DirectionPose(0));
        break;
      case BoostEnd:
        PoseEase(kBrakePose);
        break;
      default:
        break;
    }
  }
  // 6.
  if (w.StageCleared) return;
  // 7.
  if (!shot) ButtonsLatched[0] = 0;
  if (!missile) ButtonsLatched[1] = 0;
  if (!boost) ButtonsLatched[2] = 0;
  // 8.
  AttackButton(shot);
  // 9. A missile press replaces a shot request of the same step.
  if (!ButtonsLatched[1] && missile && w.MissileStock > 0) {
    // The latch is set even outside play, so a press held into play does not fire.
    if (w.Phase == PhasePlaying) {
      FireRequest = 1;
      w.PlayerInvincible = true;
      MissileAge = Age;
      // MissileInvincible keeps PlayerInvincible set when the hit blink ends, until the missile
      // timer runs out below.
      MissileInvincible = true;
    }
    ButtonsLatched[1] = 1;
  }
  // 10.
  BoostButton(kind, boost, horizontal, vertical);
}

void TPlayerShip::InvincibilityStep() {
  TOBJList& w = *Owner;
  // 1.
  if (w.PlayerInvincible) {
    if (WrapSub(Age, HitAge) < InvincibleLength) {
      // The blink period is HitBlinkSetting + 1 steps: a setting of 1 toggles visibility every
      // second step.
      if (Mod(Age, WrapAdd(HitBlinkSetting, 1)) == 0) TogglePartsVisible(1, LastBlinkPart());
    } else {
      // Visibility is restored when the blink ends, so a ship is never left hidden.
      SetPartsVisible(1, LastBlinkPart(), true);
      if (!MissileInvincible) w.PlayerInvincible = false;
    }
  }
  // 2.
  if (MissileInvincible) {
    Tint(Mod(Age, 4) == 0);
    // The missile invincibility lasts 91 steps after the press, with a flash tint every fourth
    // step.
    if (WrapSub(Age, MissileAge) > 90) {
      w.PlayerInvincible = false;
      MissileInvincible = false;
      Tint(false);
    }
  }
}

// ---------------------------------------------------------------------------
// Hits and death

void TPlayerShip::Hit(TOBJ* Other) {
  TOBJList& w = *Owner;
  // 1.
  if (PartHit[1] && !w.PlayerInvincible && (CollisionOn || w.ReplayPlaying) && Other->Damage > 0) {
    // 2.
    if (!ShieldsHoldForTesting()) HP = WrapSub(HP, Other->Damage);
    w.PlayerInvincible = true;
    HitAge = Age;
    InvincibleLength = 30;
    SpawnObject(w, "TBoxContrl", {4});
    // 3.
    if (Other->Group == GroupEnemy || Other->Damage >= 300) {
      BoostState = BoostNormal;
      ActionState[1] = 1;
      KnockStart = Age;
      InvincibleLength = Other->Group == GroupObstacle ? 60 : 110;
      // The horizontal difference first: the push goes away from the
      // attacker with x and y exchanged.
      const double dx = double(Other->X) - double(X), dy = double(Other->Y) - double(Y);
      // Multiplying by 2048 / pi turns radians into 4096 units. An attacker straight to the right
      // (dy 0, dx > 0) gives 1024.
      KnockAngle = Mod(Trunc(std::atan2(dx, dy) / kPi * 2048.0), 4096);
      w.ShootingEnabled = false;
      PlaySound(2, 1);
      OnHeavyHit();
    } else {
      // 4.
      PlaySound(1, 1);
    }
  }
  // 5.
  TOBJ::Hit(Other);
}

void TPlayerShip::Kill() {
  if (Owner) {
    SpawnObject(*Owner, "TBoxContrl", {5});
    SpawnObject(*Owner, "TExplarge", {double(X), double(Y), 1, 1});
    // The explosion and the world's PlayerDied flag are set before the base Kill.
    Owner->PlayerDied = true;
  }
  TOBJ::Kill();
}
