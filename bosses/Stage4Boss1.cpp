/*
 * Places the episode-4 core every step at the screen projection of a fixed scene point. Once the
 * stage reaches HoldDistance it fights. After defeat or time-out it runs a five-state ending that
 * hands over to the explosion wall. The core is driven only from Move, through State[1] (the
 * attack) and State[5] (the end); ChooseNextAction does nothing, so the attack runs until the end
 * starts. The wall takes its height from ProjectStage4Core as well. It steps right each step,
 * speeds up near time zero, kills a living ship at time zero once past x 600, and withdraws once
 * the scroll passes EndDistance.
 */
#include "bosses/Stage4Boss1.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "core/screens/ScreenWidgets.h"
#include "effects/EffectCommon.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/base/VectorMath.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// One additive 128 x 128 part of the boss sheet centred on (AtX, AtY),
// showing the sheet's pixels (Left, 1)-(Right, 128).
TJoint* CorePart(TOBJ& Obj, int Index, int Left, int Right, float AtX, float AtY) {
  TJoint* j = fx::AddPivotPart(Obj, Index, 128, 128, 64, 64, AtX, AtY, 16000, 3);
  // Returns null when no part was made, so every caller checks the part before using it.
  if (j) j->Sprite->AddPattern(TexStageBoss, uint16_t(Left), 1, uint16_t(Right), 128);
  return j;
}

void Grow(TJoint* J, float F) {
  if (J) J->Scale(F, F);
}

}  // namespace

// X and Y are written only on success, so a caller keeps its old position when there is no scene.
bool ProjectStage4Core(const TOBJList* World, int32_t& X, int32_t& Y) {
  if (!World || !World->SceneManager) return false;
  int32_t x = 0, y = 0;
  World->SceneManager->ProjectToScreen(
      MakeVector3(TStage4Boss1::PointX, TStage4Boss1::PointY, TStage4Boss1::PointZ), x, y);
  X = x;
  Y = y;
  return true;
}

TStage4Boss1::TStage4Boss1(TOBJList* Owner, int32_t X_, int32_t Y_) : TBossBase(Owner, X_, Y_) {
  MaxHP = HP = LockHP = 960;
  Damage = 100;
  Armour = 10;
  MakeGauge(-128, 32);
  ScoreValue = 100000;
  IsCommander = true;
  CommanderBonus = 5000;
  FlashCount = 0;
  // The core, its glow, and a second glow hidden until the end.
  if (TJoint* core = CorePart(*this, 0, 1, 128, float(X), float(Y))) {
    core->Sprite->AddHitArea({0, 0}, {0, 128}, {128, 128}, {128, 0}, 1);
    core->Sprite->Collidable = 1;
    core->Sprite->SetScale(0.5f, 0.5f);
  }
  if (TJoint* glow = CorePart(*this, 1, 129, 256, float(X), float(Y))) glow->Sprite->SetScale(1.2f, 1.2f);
  // Colour 0 keeps this glow unseen until CoreEnd case 4 sets it to 255.
  if (TJoint* glow = CorePart(*this, 2, 129, 256, float(X), float(Y))) glow->Sprite->SetColorComponent(0, 0);
  // The glows hang on the core, so moving part 0 in Place carries them along.
  for (int i : {1, 2})
    if (Parts[0] && Parts[size_t(i)]) Parts[0]->Add(Parts[size_t(i)]);
  // The attack is armed from the start but does nothing until the stage distance reaches
  // HoldDistance.
  State[1] = 1;
}

// Nothing follows a finished action; the core has only the attack and the end.
void TStage4Boss1::ChooseNextAction(int32_t) {}

void TStage4Boss1::Place() {
  int32_t x = 0, y = 0;
  if (!ProjectStage4Core(Owner, x, y)) return;
  X = x;
  Y = y;
  // Over the drift and the hit shake of the base step: the core goes only
  // where the camera shows its point.
  if (Parts[0]) Parts[0]->MoveTo(float(X), float(Y));
}

void TStage4Boss1::Move() {
  TBossBase::Move();
  Place();
  if (State[5] == 0) {
    if (State[1] > 0) CoreAttack();
    // The stage stands still while the core fights.
    if (Owner && Owner->ScrollDistance >= HoldDistance) Owner->ScrollSpeed = 0;
  }
  // Either condition starts the end only once. After that, State[5] stays above 0 and CoreEnd runs
  // every step until the core is gone.
  if ((HP <= 0 || (Owner && Owner->TimeLeft <= GiveUpTime)) && State[5] == 0) State[5] = 1;
  if (State[5] > 0) CoreEnd();
}

void TStage4Boss1::CoreAttack() {
  // The early return skips the timer increment, so Timer[1] counts only held steps.
  if (!Owner || Owner->ScrollDistance < HoldDistance) return;
  if (Age % 8 == 0) SpawnObject(*Owner, "TAura", {X, Y});
  if (Timer[1] % 120 == 0) FireLaserRing();
  Timer[1] = WrapAdd(Timer[1], 1);
}

void TStage4Boss1::FireLaserRing() {
  if (!Owner) return;
  // Two rings of sixteen, 256 apart from a random start (not reduced),
  // curving either way.
  const int32_t r = GameRandom(Owner, 4095);
  // For example, r = 100 gives angles 100, 356, …, 3940 for each turn direction: 32 lasers per
  // ring.
  for (int32_t turn : {32, -32})
    for (int32_t i = 0; i < 16; ++i)
      SpawnObject(*Owner, "TCurvedLaser", {X, Y, r + 256 * i, turn, 0, 1.0, 10.0, 0});
  fx::PlaySound(Owner, 17, 9);
}

void TStage4Boss1::CoreEnd() {
  const int32_t t = Timer[5];
  switch (State[5]) {
    case 1:
      if (TBossGauge2* g = Gauge.Get()) g->Hide();
      // The big explosion and the score come only when the core is destroyed. A time-out still
      // hides the gauge, stops collisions, shakes the screen and stops the music.
      if (HP <= 0 && Owner) {
        SpawnObject(*Owner, "TExplarge", {X, Y, 1, true});
        AwardScore();
      }
      if (Parts[0]) Parts[0]->Sprite->Collidable = 0;
      State[5] = 2;
      Timer[5] = -1;
      Quake(Owner, 4, 300);
      fx::MusicStopAll(Owner);
      break;
    case 2: {
      // The core and its first glow grow 1% a step through cases 2 to 4. Case 2 alone lasts 122
      // steps (t 0 to 121), about 1.01^122 ≈ 3.4 times.
      Grow(Parts[0], 1.01f);
      Grow(Parts[1], 1.01f);
      // Sparks drawn into the swelling core (visual only).
      const int32_t a = Random(4096);
      // Sparks start t + 80 px out: 80 px at first and 201 px by the end of case 2.
      const float d = float(t + 80);
      if (Owner)
        SpawnObject(*Owner, "TParticle2",
                    {RoundToInt(float(X) + fx::Cos(a) * d), RoundToInt(float(Y) + fx::Sin(a) * d), 3, a, -2, 50});
      if (t > 120) {
        // With the scroll running again, the camera moves the projected point left, which case 3
        // waits for.
        if (Owner) Owner->ScrollSpeed = 5;
        State[5] = 3;
        Timer[5] = -1;
      }
      break;
    }
    case 3:
      Grow(Parts[0], 1.01f);
      Grow(Parts[1], 1.01f);
      // Once the camera has carried the core's point past x 200.
      if (X < 200) {
        State[5] = 4;
        Timer[5] = -1;
        if (Parts[2]) Parts[2]->Sprite->SetColorComponent(255, 0);
      }
      break;
    case 4:
      Grow(Parts[0], 1.01f);
      Grow(Parts[1], 1.01f);
      // Grow is applied before the t > 20 test, so this glow is scaled on all 22 steps (t 0 to
      // 21). That is 1.2^22 ≈ 55 times.
      Grow(Parts[2], 1.2f);
      if (t > 20) {
        if (Owner) {
          SpawnObject(*Owner, "TBoxContrl", {3});
          // The wall takes over, and case 5 kills the core on the next step.
          SpawnObject(*Owner, "TStage4Boss1Exp");
        }
        State[5] = 5;
        Timer[5] = -1;
        fx::PlaySound(Owner, 13, 0);
      }
      break;
    case 5:
      Kill();
      break;
    default: break;
  }
  Timer[5] = WrapAdd(Timer[5], 1);
}

// ---------------------------------------------------------------------------

TStage4Boss1Exp::TStage4Boss1Exp(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TStage4Boss1Exp";
  // Starts at x 0, height 240, until Move reads the projected point.
  X = 0;
  Y = 240;
  // It meets the ship as terrain does.
  Group = GroupObstacle;
  Damage = 10000;
  HP = MaxHP = LockHP = 0;
  ScoreValue = 0;
  struct TBlastPart {
    int Left, Right;
    float ScaleX, ScaleY;
  };
  // The right halves of the core and its glow, and two one-pixel columns
  // stretched over the whole wall.
  static constexpr TBlastPart kParts[4] = {{65, 128, 6, 3}, {193, 256, 7, 4}, {64, 65, 6, 6}, {192, 193, 7, 6}};
  for (int i = 0; i < 4; ++i)
    if (TJoint* j = CorePart(*this, i, kParts[i].Left, kParts[i].Right, float(X), float(Y)))
      j->Sprite->SetScale(kParts[i].ScaleX, kParts[i].ScaleY);
  // Only part 2, a stretched one-pixel column, has a hit area. The parts are children of part 0,
  // so they move with it.
  if (Parts[2]) {
    Parts[2]->Sprite->AddHitArea({0, 0}, {0, 128}, {128, 128}, {128, 0}, 1);
    Parts[2]->Sprite->Collidable = 1;
  }
  for (int i = 1; i < 4; ++i)
    if (Parts[0] && Parts[size_t(i)]) Parts[0]->Add(Parts[size_t(i)]);
  if (Owner) {
    // A separate world object that the wall moves to its own X each step and kills along with
    // itself.
    auto* alarm = new TDangerAlarm(Owner, 0);
    Owner->Add(alarm);
    alarm->SetBlinking(true);
    Alarm = alarm;
  }
  fx::PlaySoundScaled(Owner, 39, 10, 150);
}

void TStage4Boss1Exp::Move() {
  TOBJ::Move();
  TJoint* root = Parts[0];
  if (!root || !Owner) return;
  TOBJList& w = *Owner;
  // X is read from the root sprite, so last step's MoveBy calls are what push the wall forward. Y
  // comes from the projection.
  X = RoundToInt(root->Sprite->X);
  if (Mode == 0) {
    if (Age == 30) fx::PlaySoundScaled(Owner, 38, 3, 120);
    int32_t px = 0, py = 0;
    if (ProjectStage4Core(Owner, px, py)) Y = py;
    // Clamped to -320..640 before the root is set there.
    X = std::clamp(X, -320, 640);
    if (TDangerAlarm* a = Alarm.Get()) {
      a->SetX(X);
      if (Age == 300) a->SetBlinking(false);
    }
    root->MoveTo(float(X), float(Y));
    // With endless time in a live run the wall only keeps pace with the
    // scroll; a replay plays as it was recorded.
    if (!(InfiniteTime && !w.ReplayPlaying)) root->MoveBy(3, 0);
    // With under 5 s left the wall moves 12 px more per step, 15 in all when the 3 px step also
    // applies.
    if (w.TimeLeft <= 5000) root->MoveBy(12, 0);
    if (w.TimeLeft <= 0 && X > 600) {
      // Only a ship that still lives is destroyed.
      if (TOBJ* ship = w.Player.Get(); ship && !ship->Dead) ship->HP = 0;
    }
    if (Age % 60 == 0) Quake(Owner, 4, 60);
    // Mode 1 starts only once: the wall stops colliding, the ending scene is spawned and the stage
    // is marked cleared.
    if (w.ScrollDistance > EndDistance) {
      Mode = 1;
      if (Parts[2]) Parts[2]->Sprite->Collidable = 0;
      SpawnObject(w, "TStage4EndingDemo");
      w.StageCleared = true;
    }
  } else {
    // Moves back 10 px a step and is killed once X is below -320.
    root->MoveBy(-10, 0);
    if (X < -320) Kill();
  }
  if (Age % 2 == 0) {
    const int32_t s = 3 + Random(3);
    // Explosions go every other step, about 120 to 240 px right of X and up to 240 px above or
    // below Y.
    const int32_t ex = X + 120 + Random(120);
    const int32_t ey = Y - 240 + Random(480);
    SpawnObject(w, "TExpBasic2", {ex, ey, 0, -15.0, double(s), double(s)});
  }
  if (Age % 600 == 0) fx::PlaySoundScaled(Owner, 39, 10, 150);
  if (Age == 60) fx::MusicPlayLooped(Owner, 1);
}

void TStage4Boss1Exp::Kill() {
  TOBJ::Kill();
  if (TDangerAlarm* a = Alarm.Get()) a->Kill();
}

void TStage4Boss1Exp::Teardown() {
  // Channel 10 is stopped only when the stage was not cleared.
  if (SoundOn && Owner && Owner->SoundEffects && !Owner->StageCleared) Owner->SoundEffects->StopChannel(10);
}

// Both classes register by class name; the core takes X and Y, and the wall takes no arguments.
static const bool kRegCore = RegisterObjectClass<TStage4Boss1, int32_t, int32_t>("TStage4Boss1");
static const bool kRegBlast = RegisterObjectClass<TStage4Boss1Exp>("TStage4Boss1Exp");
