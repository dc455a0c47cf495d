/*
 * Defines short-lived flashes, glows and rings. Each builds one or two parts, usually through
 * CentredPart, which also sets X and Y, and each Move decides when to die. Some die on their first
 * Move, some at a fixed Age, and the fading ones when AlphaZero finds colour component 0 at 0
 * after that step's fade. TShotFireWithSmoke also spawns smoke puffs each step, and
 * TBeamShotEffect follows a part of another object and dies with it. The registrations at the end
 * make every class creatable by name with its argument types.
 */
#include "effects/Lights.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "effects/Explosions.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
// Common start of a light: position, group, one centred part.
TJoint* CentredPart(TOBJ& o, int32_t X, int32_t Y, int W, int H, uint16_t Prio, uint8_t Blend) {
  o.X = X;
  o.Y = Y;
  // The pivot sits at the part's centre, so X, Y is the middle of the sprite.
  return fx::AddPivotPart(o, 0, W, H, float(W) / 2, float(H) / 2, float(X), float(Y), Prio, Blend);
}
bool AlphaZero(TOBJ& o) { return o.Parts[0]->Sprite->GetColorComponent(0) == 0; }
}  // namespace

// ---------------------------------------------------------------------------

TShotFire::TShotFire(TOBJList* Owner, int32_t X_, int32_t Y_, int16_t Angle, float Scale) : TOBJ(Owner) {
  Name = "TShotFire";
  X = X_;
  Y = Y_;
  // Only a full-size fire hurts, as a player shot with damage 3 at priority 2200; any other scale
  // is a plain effect drawn at 18000.
  const bool hurts = Scale == 1.0f;
  Group = hurts ? GroupPlayerShot : GroupEffect;
  if (hurts) Damage = 3;
  TJoint* j = fx::AddPivotPart(*this, 0, 24, 48, 8, 25, float(X), float(Y), hurts ? 2200 : 18000, sbPremultiplied);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexJiki, 97, 81, 111, 111);
  s.AddHitArea({0, 0}, {0, 48}, {24, 48}, {24, 0}, 1);
  s.Collidable = 1;
  fx::SetRGBA(s, 255, 128, 128, 128);
  s.SetScale(Scale, Scale);
  j->SetAngle(Angle);
}

void TShotFire::Move() {
  // Lives for a single Move, as do TBeamSite, TBlightBall, TLight and TBLight.
  Kill();
  TOBJ::Move();
}

TShotFireLarge::TShotFireLarge(TOBJList* Owner, int32_t X_, int32_t Y_, float Scale) : TOBJ(Owner) {
  Name = "TShotFireLarge";
  Group = GroupEffect;
  TJoint* j = CentredPart(*this, X_, Y_, 48, 48, 12000, sbAdd);
  j->Sprite->AddPattern(TexEffects9, 129, 1, 255, 127);
  j->Sprite->SetScale(Scale, Scale);
  j->SetAngle(Random(4096));
}

void TShotFireLarge::Move() {
  TOBJ::Move();
  if (Age == 2) Kill();
}

TShotFireWithSmoke::TShotFireWithSmoke(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, float Scale_)
    : TOBJ(Owner) {
  Name = "TShotFireWithSmoke";
  Group = GroupEffect;
  Angle = Angle_;
  Scale = Scale_;
  TJoint* j = CentredPart(*this, X_, Y_, 48, 48, 12000, sbAdd);
  j->Sprite->AddPattern(TexEffects9, 129, 1, 255, 127);
  j->Sprite->SetScale(Scale, Scale);
  j->SetAngle(Random(4096));
}

void TShotFireWithSmoke::Move() {
  TOBJ::Move();
  if (Owner)
    for (int i = 0; i < 4; ++i) {
      // Each step adds four puffs heading Angle + 2048, with speed in steps of 0.3 and scale above
      // Scale in steps of 0.1.
      const float speed = float(Random(40)) * 0.3f;
      const float scale = Scale + float(Random(10)) * 0.1f;
      Owner->Add(new TExpSmoke2(Owner, X, Y, Angle + 2048, 20, speed, 0.4f, scale, 1));
    }
  if (Age == 2) Kill();
}

TMissileFlash::TMissileFlash(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TMissileFlash";
  Group = GroupEffect;
  TJoint* j = CentredPart(*this, X_, Y_, 64, 64, 3100, sbAdd);
  j->Sprite->AddPattern(TexEffects1, 1, 17, 176, 192);
  j->Sprite->SetScale(2, 2);
}

void TMissileFlash::Move() {
  TSpriteEX& s = *Parts[0]->Sprite;
  s.Scale(0.9f, 0.9f);
  Parts[0]->MoveBy(-5, 0);
  // Colour falls 20 a step from 255, so it is 175 at Age 4. The flash also shrinks by 0.9 and
  // drifts 5 px left each step until the kill after Age 4.
  const int32_t c = 255 - 20 * Age;
  fx::SetRGBA(s, c, c, c, c);
  if (Age > 4) Kill();
  TOBJ::Move();
}

TBeamSite::TBeamSite(TOBJList* Owner, int32_t X_, int32_t Y_, int16_t Angle, int32_t Brightness) : TOBJ(Owner) {
  Name = "TBeamSite";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  // The pivot is at the left middle (0, 8), so the sprite, widened 40 times to 640 px, reaches out
  // from X, Y along Angle.
  TJoint* j = fx::AddPivotPart(*this, 0, 16, 16, 0, 8, float(X), float(Y), 700, sbPremultiplied);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects1, 225, 1, 239, 15);
  // Brightness is capped at 128 and used for all four components.
  const int32_t b = std::min(Brightness, 128);
  fx::SetRGBA(s, b, b, b, b);
  s.SetScale(40, 1);
  j->SetAngle(Angle);
}

void TBeamSite::Move() {
  Kill();
  TOBJ::Move();
}

TBlightBall::TBlightBall(TOBJList* Owner, int32_t X_, int32_t Y_, int16_t Angle, float Level) : TOBJ(Owner) {
  Name = "TBlightBall";
  Group = GroupEffect;
  TJoint* j = CentredPart(*this, X_, Y_, 256, 256, 2200, sbAdd);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects5, 1, 1, 255, 255);
  // Level scales the first three values: 0.5 gives 90; the fourth stays 255.
  const int32_t c = RoundToInt(Level * 180.0f);
  fx::SetRGBA(s, c, c, c, 255);
  s.SetScale(0.8f, 2.0f);
  j->SetAngle(Angle);
}

void TBlightBall::Move() {
  Kill();
  TOBJ::Move();
}

TFunLight::TFunLight(TOBJList* Owner, int32_t X_, int32_t Y_, float Scale, bool AsEffect) : TOBJ(Owner) {
  Name = "TFunLight";
  Group = AsEffect ? GroupEffect : GroupOverlay;
  TJoint* j = CentredPart(*this, X_, Y_, 16, 16, 19400, sbAdd);
  j->Sprite->AddPattern(TexEffects1, 1, 1, 15, 15);
  j->Sprite->SetScale(Scale, Scale);
}

// Higher effect levels give a longer life: 15 at level 0 or below, 20 at 1 and 25 above.
int32_t TFunLight::Life() { return EffectLevel <= 0 ? 15 : (EffectLevel == 1 ? 20 : 25); }

void TFunLight::Move() {
  const int32_t life = Life();
  TSpriteEX& s = *Parts[0]->Sprite;
  // Truncating the step keeps Age times it at most 128. With life 15, rb falls 8 a step to 8 at
  // the kill, and component 0 falls 17 a step to 0.
  const int32_t rb = 128 - Age * Trunc(128.0 / life);
  s.SetColorComponent(fx::LowByte(rb), 1);
  s.SetColorComponent(fx::LowByte(rb), 3);
  s.SetColorComponent(fx::LowByte(255 - Age * Trunc(255.0 / life)), 0);
  if (Age >= life) Kill();
  TOBJ::Move();
}

TLight::TLight(TOBJList* Owner, int32_t X_, int32_t Y_, float Scale) : TOBJ(Owner) {
  Name = "TLight";
  Group = GroupOverlay;
  TJoint* j = CentredPart(*this, X_, Y_, 20, 20, 2200, sbAdd);
  j->Sprite->AddPattern(TexEffects1, 1, 193, 64, 256);
  fx::SetRGBA(*j->Sprite, 255, 32, 32, 64);
  j->Sprite->SetScale(Scale, Scale);
}

void TLight::Move() {
  TOBJ::Move();
  Kill();
}

TBLight::TBLight(TOBJList* Owner, float X_, float Y_, float Scale, uint16_t Priority) : TOBJ(Owner) {
  Name = "TBLight";
  Group = GroupOverlay;
  TJoint* j = CentredPart(*this, Trunc(X_), Trunc(Y_), 32, 32, Priority, sbAdd);
  j->Sprite->AddPattern(TexEffects9, 192, 192, 255, 255);
  j->Sprite->SetScale(Scale, Scale);
}

void TBLight::Move() {
  TOBJ::Move();
  Kill();
}

TLightCircle::TLightCircle(TOBJList* Owner, int32_t X_, int32_t Y_, uint8_t R, uint8_t G, uint8_t B, float MaxScale_)
    : TOBJ(Owner) {
  Name = "TLightCircle";
  Group = GroupEffect;
  MaxScale = MaxScale_;
  TJoint* j = CentredPart(*this, X_, Y_, 32, 32, 10000, sbAdd);
  j->Sprite->AddPattern(TexEffects9, 32, 160, 63, 191);
  fx::SetRGBA(*j->Sprite, R, G, B, 255);
  j->Sprite->SetScale(MaxScale / 2, MaxScale / 2);
}

void TLightCircle::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  // Starts at half MaxScale and grows 1.1 times a step until it has reached it; component 0 falls
  // 16 a step until it reads 0.
  if (s.ScaleX < MaxScale) s.Scale(1.1f, 1.1f);
  s.AddColorComponent(-16, 0);
  if (AlphaZero(*this)) Kill();
}

TBossEyeLight::TBossEyeLight(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Life_) : TOBJ(Owner) {
  Name = "TBossEyeLight";
  Group = GroupOverlay;
  Life = Life_;
  TJoint* j = CentredPart(*this, X_, Y_, 16, 16, 10000, sbAdd);
  j->Sprite->AddPattern(TexEffects9, 1, 128, 31, 160);
  fx::SetRGBA(*j->Sprite, 255, 0, 0, 32);
}

void TBossEyeLight::Move() {
  TOBJ::Move();
  // At least 1 a step, so a long Life still ends; a Life of 0 or less fades
  // in one step.
  const int32_t d = Life > 0 ? std::max(1, RoundToInt(32.0 / Life)) : 32;
  // With Life 8, d is 4 and component 0 goes from 32 to 0 in eight steps; with Life 100, d rounds
  // to 0 and is raised to 1.
  Parts[0]->Sprite->AddColorComponent(-d, 0);
  if (AlphaZero(*this)) Kill();
}

TAura::TAura(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TAura";
  Group = GroupOverlay;
  TJoint* j = CentredPart(*this, X_, Y_, 32, 32, 16000, sbAdd);
  j->Sprite->AddPattern(TexStageBoss, 1, 129, 128, 256);
  j->Sprite->SetScale(1.5f, 1.5f);
  j->SetAngle(Random(4096));
  // A fixed spin for the whole life, picked once here.
  Spin = Random(32) - 16;
}

void TAura::Move() {
  TOBJ::Move();
  Parts[0]->Rotate(Spin);
  Parts[0]->Sprite->Scale(1.03f, 1.03f);
  Parts[0]->Sprite->AddColorComponent(-4, 0);
  if (AlphaZero(*this)) Kill();
}

TSunShine::TSunShine(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TSunShine";
  Group = GroupOverlay;
  TJoint* j = AddBlankPart(0, 0, 0, 640, 480, 5000, sbAdd);
  j->Sprite->AddPattern(TexEffects1, 17, 1, 31, 15);
}

void TSunShine::Move() {
  TOBJ::Move();
  // One full 640 x 480 additive part, fading 3 a step.
  Parts[0]->Sprite->AddColorComponent(-3, 0);
  if (AlphaZero(*this)) Kill();
}

TBeamShotEffect::TBeamShotEffect(TOBJList* Owner, TOBJ* Object, int32_t PartIndex_, int32_t OffsetX_,
                                 int32_t OffsetY_, int32_t Duration_, float Scale_)
    : TOBJ(Owner) {
  Name = "TBeamShotEffect";
  Group = GroupOverlay;
  Target = Object;
  PartIndex = PartIndex_;
  OffsetX = OffsetX_;
  OffsetY = OffsetY_;
  Duration = Duration_;
  Scale = Scale_;
  float cx = 0, cy = 0;
  // Without a live followed part, the effect starts at (0, 0) and is killed on its first Move.
  if (TJoint* f = FollowedJoint()) {
    cx = f->Sprite->X + float(OffsetX);
    cy = f->Sprite->Y + float(OffsetY);
  }
  TJoint* j = CentredPart(*this, Trunc(cx), Trunc(cy), 64, 64, 12000, sbAdd);
  // CentredPart placed it at truncated coordinates; this puts the sprite on the exact point.
  j->Sprite->MoveTo(cx, cy);
  j->Sprite->AddPattern(TexStageEnemy, 1, 145, 64, 208);
  j->Sprite->SetColorComponent(0, 0);
  j->Sprite->SetScale(Scale, Scale);
}

TJoint* TBeamShotEffect::FollowedJoint() const {
  TOBJ* o = Target.Get();
  // Null for a missing or dead target, or for a part index outside the object's part slots.
  if (!o || o->Dead || PartIndex < 0 || PartIndex >= MaxObjectParts) return nullptr;
  return o->Parts[size_t(PartIndex)];
}

void TBeamShotEffect::Move() {
  TOBJ::Move();
  TJoint* f = FollowedJoint();
  if (!f) {
    Kill();
    return;
  }
  TSpriteEX& s = *Parts[0]->Sprite;
  Parts[0]->MoveTo(f->Sprite->X + float(OffsetX), f->Sprite->Y + float(OffsetY));
  X = Trunc(s.X);
  Y = Trunc(s.Y);
  // Phase 0 fades in 8 a step until component 0 reads exactly 255; only then can an Age beyond
  // Duration start the fade out.
  if (Phase == 0) {
    s.AddColorComponent(8, 0);
    if (s.GetColorComponent(0) == 255) Phase = 1;
  } else if (Age > Duration) {
    s.AddColorComponent(-8, 0);
    if (s.GetColorComponent(0) == 0) Kill();
  }
  // Every third step the sprite shrinks to 0.9 of its size, and the other steps reset it to Scale,
  // giving a pulse.
  if (Mod(Age, 3) != 0)
    s.SetScale(Scale, Scale);
  else
    s.Scale(0.9f, 0.9f);
}

TFCircle::TFCircle(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Kind_, int32_t Direction_, int32_t Speed_)
    : TOBJ(Owner) {
  Name = "TFCircle";
  Group = GroupEffect;
  Kind = std::clamp(Kind_, 0, 3);
  Direction = Direction_;
  Speed = Speed_;
  // Kind, clamped to 0..3, picks the side: 128, 16, 64 or 400 px.
  static constexpr int kSide[4] = {128, 16, 64, 400};
  const int side = kSide[Kind];
  X = X_;
  Y = Y_;
  for (int i = 0; i < 2; ++i) {
    TJoint* j = fx::AddPivotPart(*this, i, side, side, float(side) / 2, float(side) / 2, float(X), float(Y), 11500,
                                 sbPremultiplied);
    j->Sprite->AddPattern(TexEffects1, 64, 192, 127, 255);
    fx::SetRGBA(*j->Sprite, 255, 96, 96, 196);
  }
  Parts[0]->Add(Parts[1]);
}

void TFCircle::Move() {
  const float dx = float(Speed) * fx::Cos(Direction), dy = float(Speed) * fx::Sin(Direction);
  for (int i = 0; i < 2; ++i) {
    TSpriteEX& s = *Parts[size_t(i)]->Sprite;
    if (Kind != 3) {
      s.Scale(float(Growth), float(Growth));
      // The two parts turn opposite ways, by -200 and +200 a step.
      s.Rotate(i * 400 - 200);
      s.MoveBy(dx, dy);
      // The first value falls 17 a step and reaches 0 at Age 15, the step of the kill.
      fx::SetRGBA(s, 255 - 17 * Age, 160 - 10 * Age, 160 - 10 * Age, 128 - 8 * Age);
    } else {
      // Kind 3 instead grows a steady 8% a step and lowers component 0 by 3 a step.
      s.Scale(1.08f, 1.08f);
      s.Rotate(i * 400 - 200);
      s.SetColorComponent(fx::LowByte(128 - 3 * Age), 0);
      s.MoveBy(dx, dy);
    }
  }
  if (Kind != 3) {
    // Growth shrinks 0.04 a step but never below 1.02, so the ring keeps growing a little.
    Growth -= 0.04;
    if (Growth < 1.02) Growth = 1.02;
  }
  if (Age >= 15) Kill();
  TOBJ::Move();
}

// ---------------------------------------------------------------------------

static const bool kRegShotFire = RegisterObjectClass<TShotFire, int32_t, int32_t, int16_t, float>("TShotFire");
// Each class is registered under its name with the argument types its constructor takes after
// Owner.
static const bool kRegShotFireLarge = RegisterObjectClass<TShotFireLarge, int32_t, int32_t, float>("TShotFireLarge");
static const bool kRegShotFireWithSmoke =
    RegisterObjectClass<TShotFireWithSmoke, int32_t, int32_t, int32_t, float>("TShotFireWithSmoke");
static const bool kRegMissileFlash = RegisterObjectClass<TMissileFlash, int32_t, int32_t>("TMissileFlash");
static const bool kRegBeamSite = RegisterObjectClass<TBeamSite, int32_t, int32_t, int16_t, int32_t>("TBeamSite");
static const bool kRegBlightBall = RegisterObjectClass<TBlightBall, int32_t, int32_t, int16_t, float>("TBlightBall");
static const bool kRegFunLight = RegisterObjectClass<TFunLight, int32_t, int32_t, float, bool>("TFunLight");
static const bool kRegLight = RegisterObjectClass<TLight, int32_t, int32_t, float>("TLight");
static const bool kRegBLight = RegisterObjectClass<TBLight, float, float, float, uint16_t>("TBLight");
static const bool kRegLightCircle =
    RegisterObjectClass<TLightCircle, int32_t, int32_t, uint8_t, uint8_t, uint8_t, float>("TLightCircle");
static const bool kRegBossEyeLight = RegisterObjectClass<TBossEyeLight, int32_t, int32_t, int32_t>("TBossEyeLight");
static const bool kRegAura = RegisterObjectClass<TAura, int32_t, int32_t>("TAura");
static const bool kRegSunShine = RegisterObjectClass<TSunShine>("TSunShine");
static const bool kRegBeamShotEffect =
    RegisterObjectClass<TBeamShotEffect, TOBJ*, int32_t, int32_t, int32_t, int32_t, float>("TBeamShotEffect");
static const bool kRegFCircle =
    RegisterObjectClass<TFCircle, int32_t, int32_t, int32_t, int32_t, int32_t>("TFCircle");
