/*
 * Builds and steers two kinds of small enemy and the spawners that release them. Each fighter's
 * Move reads its position, runs FollowPath, whose PathType switch picks one flight law keyed on
 * Age or on the State[0]/Timer[0] pair, then runs the shared flash, graze, defeat and stage-clear
 * checks. TZako2_01 leaves through EscapeTest. TZako2_06 counts itself in only once Inside() first
 * holds, and if it leaves after that it charges half its Damage to the mother ship. The spawners
 * switch on Pattern, hand each new fighter to Release and advance Progress every step, and the
 * registrations at the end list each class under its name with its constructor argument types.
 */
#include "actors/enemies/Zako2Fighters.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "actors/EnemyShots.h"
#include "actors/Zako05.h"
#include "actors/enemies/Zako2Bars.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ---------------------------------------------------------------------------
// TZako2_01

TZako2_01::TZako2_01(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX_, int32_t TargetY_, int32_t Heading_,
                     int32_t Speed_, int32_t PathType_, bool Commander)
    : TEnemy(Owner, "TZako2_01", X, Y, 20, 500, 1000, 5000, Commander, TEnemyFeedback::Flash),
      Heading(Heading_),
      Speed(Speed_),
      PathType(PathType_),
      TargetX(TargetX_),
      TargetY(TargetY_) {
  // Laws 1 and 4 fly the picture mirrored.
  const bool mirrored = PathType == 1 || PathType == 4;
  // A negative width draws the 127 px picture flipped, read from texture column 128 back toward
  // column 1.
  const int texX = mirrored ? 128 : 1, w = mirrored ? -127 : 127;
  TBrennox* device = Owner ? Owner->Device : nullptr;
  TJoint* body = AddPart(device, TexStageEnemy, 0, texX, 1, w, 63, 151, 20, 21, 68, 31, 64, 32, Commander);
  body->MoveTo(float(X), float(Y));
  body->Sprite->SetScale(1.2f, 1.2f);
  // The haze is a second copy of the body picture, made only with ExEffects and added as a child
  // of the body joint.
  if (ExEffects) {
    TJoint* haze = AddPart(device, TexStageEnemy, 1, texX, 1, w, 63, 150, 0, 0, 0, 0, 64, 32, false);
    haze->MoveTo(float(X), float(Y));
    TSpriteEX& s = *haze->Sprite;
    s.EffectMode = 1;
    s.EffectZoom = 3.5f;
    s.BumpTexture = TexStageEnemy;
    s.EffectAmount = -0.2f;
    s.SetColorComponent(Owner && Owner->Stage == 2 ? 64 : 128, 0);
    s.SetScale(1.2f, 1.2f);
    body->Add(haze);
  }
  MakeGauge(0, 32);
}

void TZako2_01::Move() {
  // 1.
  TOBJ::Move();
  ReadPosition(true);
  // 2.
  FollowPath();
  // 3. (on the position read in 1.; the top edge is open)
  EscapeTest();
  // 4./5./6./7.
  FlashRestoreTest();
  ReleaseGrazeLatch();
  if (HP <= 0) Defeated();
  GaugeHideTest();
  // 8.
  if (Owner->StageCleared) {
    SpawnObject(*Owner, "TExpmiddle", {X, Y, Heading, Speed, 0});
    Kill();
  }
}

void TZako2_01::FollowPath() {
  TOBJList& w = *Owner;
  TJoint* root = Parts[0];
  const int32_t t = Age;
  // t is Age, so every law is a fixed timetable counted from the fighter's birth; past Age 999,
  // laws 2 to 4 no longer move it.
  switch (PathType) {
    case 0:
      root->MoveBy(float(Speed), 0);
      if (t == 60) FireBurst();
      break;
    case 1:
      // Law 1 turns 3 units a step toward the ship's row and flies forward along its heading; it
      // fires once, at Age 60.
      if (w.PlayerY > Y) root->Rotate(-3);
      else if (w.PlayerY < Y) root->Rotate(3);
      root->MoveLocal(float(Speed), 0);
      if (t == 60) FireBurst();
      break;
    case 2:
      // Laws 2 and 3 call SetTarget at Age 1 and Approach until Age 179 (law 3: 240). After that
      // comes a +X push that grows by half a pixel each step, e.g. 10 px at Age 200 for law 2.
      if (t == 1) root->SetTarget(TargetX, TargetY, 16);
      else if (t >= 2 && t <= 179) root->Approach();
      else if (t >= 180 && t <= 999) root->MoveBy(float(t - 180) / 2.0f, 0);
      if (t == 30) FireBurst();
      break;
    case 3:
      if (t == 1) root->SetTarget(TargetX, TargetY, 32);
      else if (t >= 2 && t <= 240) root->Approach();
      else if (t >= 241 && t <= 999) root->MoveBy(float(t - 240) / 2.0f, 0);
      if (t == 60 || t == 120 || t == 180 || t == 240) FireMissile();
      break;
    case 4:
      // Law 4 approaches while turned half a turn (2048) from the aim at the ship. It fires at Age
      // 121, then moves backward along that heading, 1 px at Age 122 and 40 px at Age 200.
      if (t == 1) {
        root->SetTarget(TargetX, TargetY, 16);
      } else if (t >= 2 && t <= 120) {
        root->Approach();
        root->SetAngle(EnemyAimAngle(X, Y, w.PlayerX, w.PlayerY) + 2048);
      } else if (t == 121) {
        FireBurst();
      } else if (t >= 122 && t <= 999) {
        root->MoveLocal(-float(t - 120) / 2.0f, 0);
      }
      break;
    default: break;
  }
}

void TZako2_01::FireBurst() {
  TOBJList& w = *Owner;
  // The aim is masked to 0..4095. All three shots share it and leave at speeds 6, 7 and 8, so they
  // string out along one line.
  const int32_t a = EnemyAimAngle(X, Y, w.PlayerX, w.PlayerY) & 4095;
  for (int32_t speed : {6, 7, 8}) w.Add(new TZ01Shot2(Owner, X, Y, a, speed, 0.0f));
  SpawnObject(w, "TFCircle", {X, Y, 1, Heading, Speed});
  EnemySound(Owner, 24, 9);
}

void TZako2_01::FireMissile() {
  TOBJList& w = *Owner;
  // One missile per call; law 3 calls this at Ages 60, 120, 180 and 240.
  w.Add(new TZ05Missile(Owner, X, Y, GameRandom(Owner, 7)));
  SpawnObject(w, "TMissileFlash", {X, Y});
  EnemySound(Owner, 4, 4);
}

// Contact with an obstacle skips TEnemy::Hit entirely: the fighter explodes, is killed at once,
// and LockHP is lowered to at most the current HP.
void TZako2_01::Hit(TOBJ* Other) {
  if (Other->Group == GroupObstacle) {
    // A bar destroys it: no score, no cost.
    TOBJ::Hit(Other);
    ReadPosition(false);
    if (Owner) SpawnObject(*Owner, "TExpmiddle", {X, Y, Heading, Speed, 0});
    Kill();
    LockHP = std::min(LockHP, HP);
    return;
  }
  TEnemy::Hit(Other);
}

void TZako2_01::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExpmiddle", {X, Y, Heading, Speed, 0});
}

// ---------------------------------------------------------------------------
// TZ02_1Gene

TZ02_1Gene::TZ02_1Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern)
    : TSpawner(Owner, "TZ02_1Gene", X, Y, Pattern), StartX(X) {}

// Every fighter of this spawner starts with Heading 0.
void TZ02_1Gene::Fighter(int32_t FX, int32_t FY, int32_t TX, int32_t TY, int32_t Speed, int32_t PathType,
                         bool Commander) {
  Release(new TZako2_01(Owner, FX, FY, TX, TY, 0, Speed, PathType, Commander));
}

void TZ02_1Gene::Move() {
  TOBJ::Move();
  // i is the release count before this step's releases, so each case reads from it which release
  // is due. k is the speed of the fighters the pattern sends (0 for those that fly to a target)
  // and is folded into Progress below.
  const int32_t i = SpawnCount;
  int32_t k = 0;
  switch (Pattern) {
    case 0:
      k = 2;
      // Pattern 0 sends a pair at Y - 70 and Y + 70 on the first due step, then the commander
      // alone at Y on the second, and the spawner ends.
      if (DistanceDue(80)) {
        if (i == 0) {
          Fighter(X, Y - 70, 0, 0, -2, 0, false);
          Fighter(X, Y + 70, 0, 0, -2, 0, false);
        } else {
          Fighter(X, Y, 0, 0, -2, 0, true);
          Kill();
        }
        SpawnCount += 1;
      }
      break;
    case 1:
      k = 2;
      if (DistanceDue(80)) {
        // Pattern 1 makes three releases at Y, Y + 70 and Y + 140; the third is the commander.
        Fighter(X, Y + 70 * i, 0, 0, -2, 0, i == 2);
        SpawnCount += 1;
        if (i == 2) Kill();
      }
      break;
    case 2:
      k = 6;
      // Pattern 2 ignores the distance clock: it sends one homing fighter (law 1, speed 6) on the
      // first step.
      if (i == 0) {
        Fighter(X, Y, 0, 0, -6, 1, false);
        SpawnCount += 1;
        Kill();
      }
      break;
    case 3:
      // Pattern 3 releases every 10 steps of Age, each fighter 120 px further left of StartX. X
      // itself is moved, which is why StartX keeps the start. They drop in from y = -60 to rows
      // that alternate between Y and Y + 150, and the fourth is the commander.
      if (Age % 10 == 0) {
        X = StartX - 120 * i;
        Fighter(X, -60, X, i % 2 == 0 ? Y : Y + 150, 0, 2, i == 3);
        SpawnCount += 1;
        if (i == 3) Kill();
      }
      break;
    case 4:
      if (Age % 10 == 0) {
        // Pattern 4 sends four missile carriers (law 3) from above, each aimed 100 px higher than
        // the last: Y, Y - 100, Y - 200 and Y - 300.
        Fighter(X, -60, X, Y, 0, 3, i == 3);
        Y -= 100;
        SpawnCount += 1;
        if (i == 3) Kill();
      }
      break;
    case 5:
    case 6: {
      // Three from above (5) or below (6), fanned out toward the release point.
      const int32_t from = Pattern == 5 ? -60 : 540;
      const int32_t dir = Pattern == 5 ? -1 : 1;
      // The targets form a chevron, X - 80, X, X - 80, at 70, 140 and 210 px from Y; the first
      // fighter is the commander.
      Fighter(X - 60, from, X - 80, Y + dir * 70, 0, 2, true);
      Fighter(X - 60, from, X, Y + dir * 140, 0, 2, false);
      Fighter(X - 60, from, X - 80, Y + dir * 210, 0, 2, false);
      SpawnCount += 3;
      Kill();
      break;
    }
    case 7:
      k = 2;
      // Pattern 7 sends three at once, the middle one 40 px further right; the bottom one is the
      // commander.
      Fighter(X, Y - 70, 0, 0, -2, 0, false);
      Fighter(X + 40, Y, 0, 0, -2, 0, false);
      Fighter(X, Y + 70, 0, 0, -2, 0, true);
      SpawnCount += 3;
      Kill();
      break;
    default: break;  // no releases; the spawner stays
  }
  // Progress grows by ScrollSpeed + k - 5 each step, so at a ScrollSpeed of 5 it advances by k,
  // the fighters' own pace: 2 per step for patterns 0 and 1.
  Progress = WrapAdd(Progress, WrapSub(WrapAdd(Owner->ScrollSpeed, k), 5));
}

// ---------------------------------------------------------------------------
// TZako2_06

int32_t CircleTurnRate(int32_t Speed, int32_t Radius) {
  // A full turn is 4096 units, so Speed/Radius radians per step becomes Speed * 2048 / (pi *
  // Radius) units, rounded; Speed 5 on a 200 px radius gives 16. A zero radius returns 0, so a
  // fighter that starts its circle at Y 240 (laws 6, 7, 14, 15) or X 320 (laws 8, 9) does not
  // turn.
  if (Radius == 0) return 0;
  return RoundToInt(double(Speed) * 2048.0 / std::numbers::pi / double(Radius));
}

TZako2_06::TZako2_06(TOBJList* Owner, int32_t X, int32_t Y, int32_t Heading_, int32_t Speed_, int32_t PathType_,
                     bool Commander)
    : TEnemy(Owner, "TZako2_06", X, Y, 5, 500, 300, 5000, Commander, TEnemyFeedback::Flash),
      Heading(Heading_),
      Speed(Speed_),
      PathType(PathType_) {
  // Harmless and untouchable until it first enters the screen.
  Group = GroupEffect;
  const bool mirrored = PathType == 13;
  const int texX = mirrored ? 272 : 177, w = mirrored ? -96 : 96;
  TBrennox* device = Owner ? Owner->Device : nullptr;
  TJoint* body = AddPart(device, TexStageEnemy, 0, texX, 1, w, 48, 150, 0, 0, 96, 48, 56, 30, Commander);
  body->MoveTo(float(X), float(Y));
  // Its hit shape stays off, together with the effect group, until Move first finds it inside the
  // screen.
  body->Sprite->Collidable = 0;
  // Only the commander gets the glow: a second copy of the picture on the same pivot (56, 30),
  // hung on the body.
  if (Commander) {
    TJoint* glow = AddBlankPart(1, 0, 0, 96, 48, 15500, 3);
    TSpriteEX& s = *glow->Sprite;
    s.AddPattern(TexStageEnemy, uint16_t(texX), 1, uint16_t(texX + w), 48);
    s.X += 56;
    s.Y += 30;
    glow->MoveTo(float(X), float(Y));
    s.SetScale(1.2f, 1.2f);
    s.SetColorComponent(0, 2);
    s.SetColorComponent(0, 3);
    body->Add(glow);
  }
  // Heading sets the body's starting angle, which fly() moves along.
  body->SetAngle(Heading);
}

void TZako2_06::Move() {
  TOBJList& w = *Owner;
  // 1.
  TOBJ::Move();
  ReadPosition(true);
  // 2.
  FollowPath();
  // 3. Only one that has been inside can escape.
  if (Inside()) {
    if (Group == GroupEffect) {
      Group = GroupEnemy;
      Parts[0]->Sprite->Collidable = 1;
    }
    // Advance grows only while inside, by ScrollSpeed + Speed - 5: at ScrollSpeed 5 and Speed 5 it
    // gains 5 a step. Laws 6, 7, 14 and 15 subtract ScrollLag from it to time their turn.
    Advance = WrapAdd(Advance, WrapSub(WrapAdd(w.ScrollSpeed, Speed), 5));
  } else if (Group == GroupEnemy) {
    Kill();
    w.MotherShipHP = WrapSub(w.MotherShipHP, Damage / 2);
    SpawnObject(w, "TMotherShipDamaged", {X, Y});
  }
  // 4.
  FlashRestoreTest();
  ReleaseGrazeLatch();
  if (HP <= 0) Defeated();
  // 5.
  if (w.StageCleared) {
    SpawnObject(w, "TExpSmall", {X, Y, 0, 0, 0});
    Kill();
  }
}

void TZako2_06::StartCircle(int32_t Radius) { TurnRate = CircleTurnRate(Speed, Radius); }

void TZako2_06::FollowPath() {
  TOBJList& w = *Owner;
  TJoint* root = Parts[0];
  const int32_t t = Age;
  // s (State[0]) is the phase of the multi-phase laws and c (Timer[0]) the steps spent in it. c is
  // bumped once at the very end, so a phase set with c = -1 starts its first step at 0, and one
  // set with c = 0 starts at 1.
  int32_t& s = State[0];
  int32_t& c = Timer[0];
  // fly moves -Speed along the body's own x axis, so it follows the body's angle.
  auto fly = [&] { root->MoveLocal(float(-Speed), 0); };
  auto shotAt20 = [&] {
    if (t == 20) Fire();
  };
  switch (PathType) {
    case 0: fly(); break;
    case 1:
      // Law 1 steers 6 units a step toward the ship's row, but only once X < 640.
      if (X < 640) {
        if (w.PlayerY > Y) root->Rotate(-6);
        else if (w.PlayerY < Y) root->Rotate(6);
      }
      fly();
      // One shot, in the first step left of 600.
      if (X < 600 && s == 0) {
        Fire();
        s = 1;
      }
      break;
    case 2:
      // Law 2 curls 15 units a step while Y > 0 and law 3 while Y < 480, then they fly straight;
      // both fire at Age 20.
      if (Y > 0) root->Rotate(15);
      fly();
      shotAt20();
      break;
    case 3:
      if (Y < 480) root->Rotate(-15);
      fly();
      shotAt20();
      break;
    case 4:
    case 5: {
      // Weave: swing between pointing down (1024) and up (3072).
      const bool toDown = (PathType == 4) == (s == 0);
      root->Rotate(toDown ? 32 : -32);
      // The flip needs Angle to land exactly on 1024 or 3072, so the start heading must be a
      // multiple of 32; TZ02_6Gene uses 0, 1024 and 3072. Each step moves 1 px left and -5 *
      // sin(angle) vertically, whatever Speed is.
      if (root->Angle == (toDown ? 1024 : 3072)) s = s == 0 ? 1 : 0;
      root->MoveBy(-1, -5 * fx::Sin(root->Angle));
      break;
    }
    case 6:
    case 7:
      // Laws 6 and 7 fly straight until Advance - ScrollLag reaches 350, then turn for 420 steps
      // on a circle whose radius is the start's distance from row 240, then fly straight. At Speed
      // 5, staying inside, the turn starts after 70 steps. LeftMargin widens Inside() so the
      // circle may swing 192 px past the left edge without counting as an escape.
      if (s == 0) {
        StartCircle(std::abs(Y - 240));
        ScrollLag = 0;
        LeftMargin = 192;
        s = 1;
      } else if (s == 1) {
        ScrollLag = WrapAdd(ScrollLag, w.ScrollSpeed - 5);
        if (WrapSub(Advance, ScrollLag) >= 350) {
          s = 2;
          c = -1;
        }
      } else if (s == 2) {
        if (c < 420) root->Rotate(PathType == 6 ? TurnRate : -TurnRate);
        else s = 3;
      }
      fly();
      shotAt20();
      break;
    case 8:
    case 9:
      // Laws 8 and 9 set the angle to 1024 or 3072 and wait until Y crosses 240. They then turn
      // for 900 steps on a circle whose radius is the start's distance from column 320.
      if (s == 0) {
        StartCircle(std::abs(X - 320));
        root->SetAngle(PathType == 8 ? 1024 : 3072);
        c = 0;
        LeftMargin = 192;
        s = 1;
      } else if (s == 1) {
        if (PathType == 8 ? Y <= 240 : Y >= 240) {
          s = 2;
          c = 0;
        }
      } else if (s == 2) {
        if (c < 900) root->Rotate(PathType == 8 ? -TurnRate : TurnRate);
        else s = 3;
      }
      fly();
      shotAt20();
      break;
    case 10:
      fly();
      // Law 10 loses 1 of Speed every other step until Speed is exactly 0, fires, then regains 1
      // every other step. From Speed 5 it stops and fires at c = 8; a start Speed of 0 or less
      // never reaches 0 on the way down.
      if (s == 0) {
        if (c % 2 == 0) Speed -= 1;
        if (Speed == 0) {
          Fire();
          s = 1;
          c = 0;
        }
      } else if (c % 2 == 0) {
        Speed += 1;
      }
      break;
    case 11:
    case 13: {
      // Past the ship's column: a quarter turn toward its side, then on.
      const bool forward = PathType == 13;
      const int32_t turn = forward ? 64 : 128;
      if (s == 0) {
        root->MoveLocal(float(forward ? Speed : -Speed), 0);
        // Within 64 px of the ship's X it chooses its turn by the ship's side: s = 1 if the ship
        // is level or below, 2 if above.
        if (std::abs(w.PlayerX - X) < 64) {
          c = 0;
          s = w.PlayerY >= Y ? 1 : 2;
        }
      } else if (s == 1 || s == 2) {
        const bool negative = (s == 1) != forward;
        root->Rotate(negative ? -turn : turn);
        // The turn stops at a quarter turn. Law 11 turns 128 a step for 8 steps and law 13 turns
        // 64 for 16, 1024 in all for both, since c is 1 on the first turning step.
        if (std::abs(turn * c) >= 1024) {
          s = 3;
          c = 0;
        }
      } else if (s == 3) {
        // After the turn, law 13 keeps its speed and law 11 flies off at twice its speed.
        root->MoveLocal(float(forward ? Speed : -2 * Speed), 0);
      }
      break;
    }
    case 12:
      // Law 12 slides left in screen space while slowing and staying turned half a turn from the
      // aim at the ship. When it stops it fires, then flies off along the heading it last had,
      // speeding up.
      if (s == 0) {
        root->MoveBy(float(-Speed), 0);
        if (c % 2 == 0) Speed -= 1;
        root->SetAngle(EnemyAimAngle(X, Y, w.PlayerX, w.PlayerY) + 2048);
        if (Speed == 0) {
          Fire();
          s = 1;
          c = 0;
        }
      } else {
        fly();
        if (c % 2 == 0) Speed += 1;
      }
      break;
    case 14:
    case 15:
      // Laws 14 and 15 slide left until Advance - ScrollLag reaches 300. They then swing half a
      // turn by stepping Heading, not the body, by TurnRate each step. From Heading 0, Speed 5 on
      // a 160 px radius gives TurnRate 20 and 103 steps to pass 2047. At the end they fire and fly
      // on at angle 2048.
      if (s == 0) {
        StartCircle(std::abs(Y - 240));
        ScrollLag = 0;
        LeftMargin = 256;
        s = 1;
      } else if (s == 1) {
        root->MoveBy(float(-Speed), 0);
        ScrollLag = WrapAdd(ScrollLag, w.ScrollSpeed - 5);
        if (WrapSub(Advance, ScrollLag) >= 300) {
          s = 2;
          c = -1;
        }
      } else if (s == 2) {
        root->SetAngle(Heading);
        fly();
        Heading = PathType == 14 ? WrapAdd(Heading, TurnRate) : WrapSub(Heading, TurnRate);
        if (PathType == 14 ? Heading > 2047 : Heading <= -2048) {
          Fire();
          root->SetAngle(2048);
          s = 3;
          c = -1;
        }
      } else {
        fly();
      }
      break;
    default: break;
  }
  c = WrapAdd(c, 1);
}

void TZako2_06::Fire() {
  TOBJList& w = *Owner;
  w.Add(new TZ01Shot(Owner, X, Y));
  SpawnObject(w, "TFCircle", {X, Y, 1, Heading, Speed});
  EnemySound(Owner, 24, 9);
}

// An obstacle kills it at once with a small explosion, without TEnemy::Hit.
void TZako2_06::Hit(TOBJ* Other) {
  if (Other->Group == GroupObstacle) {
    TOBJ::Hit(Other);
    ReadPosition(false);
    if (Owner) SpawnObject(*Owner, "TExpSmall", {X, Y, 0, 0, 0});
    Kill();
    LockHP = std::min(LockHP, HP);
    return;
  }
  TEnemy::Hit(Other);
}

void TZako2_06::Defeated() {
  TOBJ::Defeated();
  SpawnObject(*Owner, "TExpSmall", {X, Y, 0, 0, 0});
}

// ---------------------------------------------------------------------------
// TZ02_6Gene

TZ02_6Gene::TZ02_6Gene(TOBJList* Owner, int32_t X, int32_t Y, int32_t Pattern)
    : TSpawner(Owner, "TZ02_6Gene", X, Y, Pattern) {
  // Bars above or below the lane: the choice is the replay's.
  if (Pattern == 3) this->Pattern = 3 + GameRandom(Owner, 1);
}

void TZ02_6Gene::Fighter(int32_t FX, int32_t FY, int32_t Heading, int32_t Speed, int32_t PathType, bool Commander) {
  Release(new TZako2_06(Owner, FX, FY, Heading, Speed, PathType, Commander));
}

void TZ02_6Gene::Move() {
  TOBJ::Move();
  switch (Pattern) {
    case 0:
      // Pattern 0 sends six fighters 80 px apart from X, then the commander 80 px beyond them, all
      // on law 0 at Speed 5.
      for (int32_t i = 0; i <= 5; ++i) Fighter(X + 80 * i, Y, 0, 5, 0, false);
      Fighter(X + 480, Y, 0, 5, 0, true);
      Kill();
      break;
    case 1:
      // Pattern 1 sends five homing fighters (law 1) and the commander at X + 400.
      for (int32_t i = 0; i <= 4; ++i) Fighter(X + 80 * i, Y, 0, 5, 1, false);
      Fighter(X + 400, Y, 0, 5, 1, true);
      Kill();
      break;
    case 2:
      // Pattern 2 fills six columns 80 px apart. Even columns put a weaving pair at Y with start
      // angles 3072 and 1024, and odd columns put one 105 px below and one above, heading 0. Each
      // even column's first fighter is a commander, three in all, out of twelve fighters.
      for (int32_t i = 0; i <= 5; ++i) {
        if (i % 2 == 0) {
          Fighter(X + 80 * i, Y, 3072, 0, 4, true);
          Fighter(X + 80 * i, Y, 1024, 0, 5, false);
        } else {
          Fighter(X + 80 * i, Y + 105, 0, 0, 4, false);
          Fighter(X + 80 * i, Y - 105, 0, 0, 5, false);
        }
      }
      Kill();
      break;
    case 3:
    case 4: {
      // Three bars across the top (3) or the bottom (4), the fighters on
      // the other side of the screen.
      const bool top = Pattern == 3;
      // Y is reset every step to the fighters' row on the side away from the bars.
      Y = top ? 368 : 120;
      // The three bars come only on the step where Progress is still 0, 640 px apart, starting 320
      // px right of X.
      if (Progress == 0) {
        const int32_t barY = top ? 16 : 464, barType = top ? 2 : 3;
        for (int32_t dx : {320, 960, 1600}) Release(new TZako2_03(Owner, X + dx, barY, 0, 9, barType, false));
      }
      // After that, one fighter comes every 120 units of Progress, on law 0 at Speed 8; the
      // fifteenth (SpawnCount 14) is the commander and ends the spawner.
      if (DistanceDue(120)) {
        const bool last = SpawnCount == 14;
        Fighter(X, Y, 0, 8, 0, last);
        SpawnCount += 1;
        if (last) Kill();
      }
      break;
    }
    default: break;
  }
  // Unlike TZ02_1Gene, Progress here grows by ScrollSpeed + 5: 10 per step at ScrollSpeed 5, so
  // 120 units take 12 steps.
  Progress = WrapAdd(Progress, WrapAdd(Owner->ScrollSpeed, 5));
}

// Each registration lists the constructor's parameters after Owner, in order, and must match them.
static const bool kRegZako2_01 =
    RegisterObjectClass<TZako2_01, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako2_01");
static const bool kRegZ02_1Gene = RegisterObjectClass<TZ02_1Gene, int32_t, int32_t, int32_t>("TZ02_1Gene");
static const bool kRegZako2_06 =
    RegisterObjectClass<TZako2_06, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TZako2_06");
static const bool kRegZ02_6Gene = RegisterObjectClass<TZ02_6Gene, int32_t, int32_t, int32_t>("TZ02_6Gene");
