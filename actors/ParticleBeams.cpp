/*
 * Builds the particle beam head, its sparks and the beam rain, and registers all three with the
 * object factory by name so that SpawnObject can build them from argument lists. A TFunBeamCore
 * carries an invisible sprite that holds the hit box. Each step it moves along its heading at a
 * speed chosen by Mode, and every p steps it sheds a fan of TFunBeamPart sparks ahead of itself.
 * The sparks move, shrink and end on their own. TBeamRain only spawns mode-4 cores from the top
 * edge until its Duration runs out.
 */
#include "actors/ParticleBeams.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using namespace shots;

// ---------------------------------------------------------------------------
// TFunBeamCore
// ---------------------------------------------------------------------------

TFunBeamCore::TFunBeamCore(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, int32_t Mode_) : TOBJ(Owner) {
  Name = "TFunBeamCore";
  X = X_;
  Y = Y_;
  Group = GroupEnemyShot;
  Damage = 500;
  // Kept in 0..4095 so the sprite angle and the cos and sin of the sparks agree.
  Heading = Mod(Heading_, 4096);
  Mode = Mode_;
  TJoint* j = MakePart(*this, 0, X, Y, 64, 16, 5000, sbNone, TexEffects2, 0, 128, 63, 191, 64, 8);
  TSpriteEX& s = *j->Sprite;
  s.Visible = 0;  // never drawn: the sparks show the beam
  AddHitBox(s, 0, 2, 64, 14);
  // Mode 3 keeps its hit box but cannot collide, so it never deals its 500 damage.
  s.Collidable = Mode == 3 ? 0 : 1;
  j->MoveTo(float(X), float(Y));
  j->SetAngle(Heading);
}

void TFunBeamCore::Move() {
  TOBJ::Move();
  // 2. Sparks per emission, by the effect density.
  int32_t n = 0;
  // The loop below runs i = 0..n, so n + 1 sparks come out per emission. At level 2 that is 11
  // sparks, and an unknown level still spawns one.
  switch (EffectLevel) {
    case 0: n = 5; break;
    case 1: n = 8; break;
    case 2: n = 10; break;
    default: n = 0; break;
  }
  // 3. The motion of the mode.
  const int32_t S = Owner->ScrollSpeed;
  // p is the emission period in steps (sparks when Age mod p is 0); v is the forward move per
  // step.
  int32_t v = 0, p = 2;
  switch (Mode) {
    case 0: v = S + 20; break;
    case 1: v = S + 7; p = 3; break;
    case 2: v = S + 12; break;
    case 3: v = S + 30; break;
    case 4: v = GameRandom(Owner, 5) + 5; p = 3; break;
    default: break;
  }
  TJoint& j = *Parts[0];
  // Any other mode leaves the head where it is, though it still emits sparks.
  if (Mode >= 0 && Mode <= 4) j.MoveLocal(float(v), 0);
  // 4.
  fx::PositionFromSpriteRounded(*this);
  // 5. Sparks along the line ahead of the head (visual only).
  if (Mod(Age, p) == 0) {
    // Spark i starts Random(64) + i px ahead along the heading, lives 2i + 5 steps and has scale
    // 2.3 - 0.05i; for i = 10 that is life 25, scale 1.8. The sparks only affect the look, so they
    // draw from Random rather than the world's GameRandom.
    const double c = double(fx::Cos(Heading)), sn = double(fx::Sin(Heading));
    for (int32_t i = 0; i <= n; ++i) {
      const int32_t d = Random(64) + i;
      const int32_t speed = Random(5) + 1;
      SpawnObject(*Owner, "TFunBeamPart",
                  {X + RoundToInt(double(d) * c), Y + RoundToInt(double(d) * sn), Heading, speed, 2 * i + 5,
                   2.3 - 0.05 * i});
    }
  }
  // 6.
  Graze.Release(Age);
  // 7. Over the sea of episode 2 the beam ends in a splash.
  if (Y > 440 && Owner->Stage == 1) {
    // Kill comes after the splash is spawned at the head's X.
    SpawnObject(*Owner, "TSplash", {X, 5.0});
    Kill();
  }
  // 8.
  if (OutsideFar(X, Y)) Kill();
}

void TFunBeamCore::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  // The base hit runs first, then the graze tracker notes the contact.
  Graze.Touch(*this, Other);
}

// ---------------------------------------------------------------------------
// TFunBeamPart
// ---------------------------------------------------------------------------

TFunBeamPart::TFunBeamPart(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading_, int32_t Speed_, int32_t Life_,
                           float Scale)
    : TOBJ(Owner) {
  Name = "TFunBeamPart";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Heading = Heading_;
  Speed = Speed_;
  Life = Life_;
  TJoint* j = MakePart(*this, 0, X, Y, 20, 10, NextSparkPriority(), sbPremultiplied, TexEffects2, 0, 128, 63, 191, 20,
                       5);
  TSpriteEX& s = *j->Sprite;
  // Twice as long along the heading as it is wide.
  s.SetScale(2 * Scale, Scale);
  fx::SetRGBA(s, 128, 75, 75, 75);
  s.MoveTo(float(X), float(Y));
  s.SetAngle(Heading);
}

void TFunBeamPart::Move() {
  TOBJ::Move();
  fx::PositionFromSpriteRounded(*this);
  TJoint& j = *Parts[0];
  TSpriteEX& s = *j.Sprite;
  j.MoveLocal(float(Speed), 0);
  ScaleAlongSprite(s, Heading, 0.99f, 0.96f, false);
  // Life is fixed for each spark, so this sets a constant tint: Life 5 gives (85, 55, 55, 45) and
  // Life 25 gives (65, 35, 35, 25), so longer-lived sparks are dimmer.
  fx::SetRGBA(s, 90 - Life, 60 - Life, 60 - Life, 50 - Life);
  if (Age > Life) Kill();
  if (OutsideFar(X, Y)) Kill();
}

// ---------------------------------------------------------------------------
// TBeamRain
// ---------------------------------------------------------------------------

TBeamRain::TBeamRain(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Duration_, float) : TOBJ(Owner) {
  Name = "TBeamRain";
  X = X_;
  Y = Y_;
  Group = GroupOverlay;
  Duration = Duration_;
}

void TBeamRain::Move() {
  TOBJ::Move();
  // Columns are multiples of 16 px; the heading 1024 is a quarter of the 4096 circle; mode 4 gives
  // each beam its own random speed every step.
  if (Mod(Age, 8) == 0) {
    SpawnObject(*Owner, "TFunBeamCore", {GameRandom(Owner, 36) * 16, -32, 1024, 4});
    fx::PlaySound(Owner, 17, 9);
  }
  if (Age >= Duration) Kill();
}

namespace {
// The template arguments are the constructor's parameters after Owner; the factory maps the spawn
// argument list onto them in that order.
const bool kRegFunBeamCore = RegisterObjectClass<TFunBeamCore, int32_t, int32_t, int32_t, int32_t>("TFunBeamCore");
const bool kRegFunBeamPart =
    RegisterObjectClass<TFunBeamPart, int32_t, int32_t, int32_t, int32_t, int32_t, float>("TFunBeamPart");
const bool kRegBeamRain = RegisterObjectClass<TBeamRain, int32_t, int32_t, int32_t, float>("TBeamRain");
}  // namespace
