/*
 * Builds the explosion effects as objects that step themselves each frame: single stretched
 * fireball and smoke sprites, composite explosions, the blade-cut explosion, debris, spark bursts
 * and a two-layer glowing ball. A composite owns only its flash part; on set Ages it adds rings,
 * fireball-smoke-spark sets, debris and haze into its owner list, and each of those then lives and
 * dies on its own. The TExpSprite subclasses share one step order: StepStretch, then their own
 * fade and growth, then Finish, which culls sprites off the wide field and runs the base step.
 * Every concrete class is registered by name at the end so SpawnObject can build it.
 */
#include "effects/Explosions.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "effects/Lights.h"
#include "effects/Particles.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ---------------------------------------------------------------------------
// Fireball and smoke sprites

TExpSprite::TExpSprite(TOBJList* Owner, const char* ClassName, int32_t X_, int32_t Y_, uint16_t Priority,
                       uint8_t Blend, uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2)
    : TOBJ(Owner) {
  Name = ClassName;
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  // The 64 x 64 quad pivots at its centre (32, 32) at the object's position, and Rot gives each
  // sprite a random starting turn.
  TJoint* j = fx::AddPivotPart(*this, 0, 64, 64, 32, 32, float(X), float(Y), Priority, Blend);
  j->Sprite->AddPattern(TexEffects9, X1, Y1, X2, Y2);
  Rot = Random(4095);
}

TSpriteEX& TExpSprite::Sprite() const { return *Parts[0]->Sprite; }

void TExpSprite::Launch(int32_t Distance, float Speed_, float Decay_, float Scale) {
  TSpriteEX& s = Sprite();
  s.SetAngle(Direction);
  s.MoveLocal(float(Distance), 0);
  Speed = Speed_;
  Decay = Decay_;
  // StretchX grows with speed: Speed 6 gives 6 / 3 + 1 = 3, a long streak; Speed 0 gives 1, no
  // stretch.
  StretchX = Speed / 3 + 1;
  ScaleY = Scale;
}

bool TExpSprite::StepStretch(bool DeadByAlpha) {
  TSpriteEX& s = Sprite();
  // 1.
  fx::PositionFromSprite(*this);
  // Kill does not return: the rest of this step, the caller's fade and the base step in Finish
  // still run.
  if (DeadByAlpha && s.GetColorComponent(0) == 0) Kill();
  // 2.
  s.SetAngle(Rot);
  s.SetScale(1, 1);
  Rot = WrapAdd(Rot, Spin);
  s.SetAngle(Rot);
  s.SetScale(StretchX, ScaleY);
  // The advance is made while facing Direction, so the travel follows the launch line whatever Rot
  // is; Rotate(Rot) then turns the image back to its spin.
  s.SetAngle(Direction);
  s.MoveLocal(Speed, 0);
  s.Rotate(Rot);
  return true;
}

void TExpSprite::Finish() {
  // Kill here does not stop the base step that follows.
  if (fx::OutsideWideField(X, Y)) Kill();
  TOBJ::Move();
}

TExpBasic3::TExpBasic3(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Distance, float Speed_,
                       float Decay_, float Scale, int16_t, uint16_t Priority)
    : TExpSprite(Owner, "TExpBasic3", X_, Y_, Priority, sbAdd, 129, 1, 255, 127) {
  // The fireball spins faster than the smoke, within about 24 either way per step.
  Spin = Random(48) - 24;
  Direction = Direction_;
  Launch(Distance, Speed_, Decay_, Scale);
}

void TExpBasic3::Move() {
  StepStretch(true);
  TSpriteEX& s = Sprite();
  // Component 0 drops by 6 a step; StepStretch(true) kills the fireball once it reaches 0.
  s.AddColorComponent(-6, 0);
  s.ShadeByAngle(2500, 0xFFFFFF, 1.0f);
  // Speed can end a little below zero (0.3 - 0.5 = -0.2) and then stays there.
  if (Speed > 0) Speed -= Decay;
  ScaleY += 0.01f + float(Random(10)) * 0.001f;
  // Only the first step uses the stretch from Launch; after that StretchX follows twice ScaleY, so
  // the fireball swells rather than streaks.
  StretchX = 2 * ScaleY;
  Finish();
}

TExpSmoke2::TExpSmoke2(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Distance, float Speed_,
                       float Decay_, float Scale, int16_t Layer)
    : TExpSprite(Owner, "TExpSmoke2", X_, Y_,
                 fx::SmokeLayerPriority(fx::NextEffectPriority(fx::EffectLimitNarrow), Layer), sbAlpha, 33, 129, 64,
                 160) {
  Spin = Random(16) - 8;
  fx::SetRGBA(Sprite(), 160, 160, 160, 255);
  Direction = Direction_;
  Launch(Distance, Speed_, Decay_, Scale);
}

void TExpSmoke2::Move() {
  StepStretch(true);
  TSpriteEX& s = Sprite();
  // The smoke keeps full strength for its first 20 steps, then fades by 4 a step until StepStretch
  // kills it at 0.
  if (Age > 20) s.AddColorComponent(-4, 0);
  s.ShadeByAngle(2500, 0xFFFFFF, 3.0f);
  if (Speed > 0) Speed -= Decay;
  ScaleY += 0.01f + float(Random(10)) * 0.001f;
  // While longer than tall, StretchX eases down by Decay x 0.005 less a jitter of up to 0.009, so
  // a fast puff relaxes toward a round one and stops once ScaleY catches up.
  if (StretchX > ScaleY) StretchX = StretchX - Decay * 0.005f + float(Random(10)) * 0.001f;
  Finish();
}

TExpBasic2::TExpBasic2(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, float Speed_, float StretchX_,
                       float ScaleY_)
    : TExpSprite(Owner, "TExpBasic2", X_, Y_, 12000, sbAdd, 129, 1, 255, 127) {
  Spin = Random(16) - 8;
  Direction = Direction_;
  Speed = Speed_;
  StretchX = StretchX_;
  ScaleY = ScaleY_;
}

void TExpBasic2::Move() {
  // Not killed by fading: the streak ends at Age 40 or on leaving the wide field.
  StepStretch(false);
  if (Age >= 40) Kill();
  TSpriteEX& s = Sprite();
  // From Age 21 component 0 falls by 12 a step: 243 at Age 21, 27 at 39, 15 at 40; these stay
  // within a byte, so LowByte never wraps here.
  if (Age >= 21) s.SetColorComponent(fx::LowByte(255 - 12 * (Age - 20)), 0);
  s.ShadeByAngle(2500, 0xFFFFFF, 2.0f);
  StretchX += 0.01f + float(Random(10)) * 0.001f;
  ScaleY += 0.01f + float(Random(10)) * 0.001f;
  Finish();
}

TExpSmoke::TExpSmoke(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, float Speed_, float StretchX_,
                     float ScaleY_)
    : TExpSprite(Owner, "TExpSmoke", X_, Y_, uint16_t(fx::NextEffectPriority(fx::EffectLimitWide)), sbAlpha, 129, 1,
                 255, 127) {
  Spin = Random(16) - 8;
  fx::SetRGBA(Sprite(), 0, 0, 0, 196);
  Direction = Direction_;
  Speed = Speed_;
  StretchX = StretchX_;
  ScaleY = ScaleY_;
}

void TExpSmoke::Move() {
  // No age limit: this smoke ends only when faded to 0 or off the field.
  StepStretch(true);
  TSpriteEX& s = Sprite();
  if (Age > 20) s.AddColorComponent(-4, 0);
  s.ShadeByAngle(2500, 0xFFFFFF, 2.0f);
  StretchX += 0.01f + float(Random(10)) * 0.001f;
  ScaleY += 0.01f + float(Random(10)) * 0.001f;
  Finish();
}

// ---------------------------------------------------------------------------
// Composite explosions

TExpComposite::TExpComposite(TOBJList* Owner, const char* ClassName, int32_t X_, int32_t Y_, float FlashScale,
                             int SoundId, int SoundChannel)
    : TOBJ(Owner) {
  Name = ClassName;
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  // The corner part's top-left at (X - 32, Y - 32) centres the 64 x 64 flash on the explosion; the
  // subclasses pass FlashScale 2, 6 or 12.
  TJoint* j = fx::AddCornerPart(*this, 0, X - 32, Y - 32, 64, 64, 32, 32, 12000, sbAdd);
  j->Sprite->AddPattern(TexEffects1, 1, 17, 175, 191);
  j->Sprite->SetScale(FlashScale, FlashScale);
  fx::PlaySound(Owner, SoundId, SoundChannel);
}

void TExpComposite::HideFlashAt(int32_t HideAge) {
  // Tested for equality, so the flash is hidden on that one step only.
  if (Age == HideAge) Parts[0]->Sprite->Visible = 0;
}

void TExpComposite::AddRing(int32_t Kind) {
  if (Owner) Owner->Add(new TFCircle(Owner, X, Y, Kind, 0, 0));
}

void TExpComposite::AddHaze(int32_t Kind) {
  // Haze is spawned by class name, and only with ExEffects on and the explosion on Layer 1.
  if (ExEffects && Layer == 1 && Owner) SpawnObject(*Owner, "TKageExp", {X, Y, Kind});
}

void TExpComposite::DriftOn() {
  // Trunc drops the fraction every step, so a drift under one pixel along an axis never moves the
  // explosion on that axis.
  X += Trunc(float(Drift) * fx::Cos(Direction));
  Y += Trunc(float(Drift) * fx::Sin(Direction));
}

namespace {
// One fireball-and-smoke set: the fireball, then the smoke puffs at the
// given distances, then the sparks with the given speed ranges.
struct TSetRecipe {
  int32_t FireDistance, FireM;
  float FireDecay, FireScaleBase;
  // Only the first SmokeCount distances and SparkCount ranges are read, so neither count may
  // exceed 2.
  int32_t SmokeDistance[2];
  int SmokeCount;
  int32_t SmokeM;
  float SmokeDecay, SmokeScaleBase;
  int32_t SparkRange[2];
  int SparkCount;
};

void AddSet(TOBJList* W, int32_t X, int32_t Y, int32_t Dir, int16_t Layer, uint16_t Priority, const TSetRecipe& r) {
  if (!W) return;
  {
    // Speeds come in tenths: FireM 40 gives Random(40) x 0.1.
    const float speed = float(Random(r.FireM)) * 0.1f;
    const float scale = r.FireScaleBase + float(Random(10)) * 0.1f;
    W->Add(new TExpBasic3(W, X, Y, Dir, r.FireDistance, speed, r.FireDecay, scale, Layer, Priority));
  }
  for (int i = 0; i < r.SmokeCount; ++i) {
    const float speed = float(Random(r.SmokeM)) * 0.1f;
    const float scale = r.SmokeScaleBase + float(Random(10)) * 0.1f;
    W->Add(new TExpSmoke2(W, X, Y, Dir, r.SmokeDistance[i], speed, r.SmokeDecay, scale, Layer));
  }
  for (int i = 0; i < r.SparkCount; ++i) {
    // Sparks fly in any direction, each with its own speed range.
    const int32_t dir = Random(4095);
    const int32_t speed = Random(r.SparkRange[i]);
    W->Add(new TParticle4(W, X, Y, dir, speed, 0, 255, 160, 128));
  }
}

// The level 0 recipes of each size carry no sparks; the large recipes have a single smoke puff, so
// their second distance is never read.
constexpr TSetRecipe kSmall0{20, 20, 0.5f, 0.7f, {20, 40}, 2, 20, 0.5f, 0.7f, {0, 0}, 0};
constexpr TSetRecipe kSmall1{20, 20, 0.5f, 0.7f, {20, 40}, 2, 20, 0.5f, 0.7f, {10, 20}, 2};
constexpr TSetRecipe kSmall2{20, 40, 0.6f, 0.6f, {20, 40}, 2, 40, 0.6f, 0.6f, {10, 20}, 2};
constexpr TSetRecipe kMiddle0{30, 70, 0.6f, 1.0f, {30, 60}, 2, 70, 0.6f, 1.0f, {0, 0}, 0};
constexpr TSetRecipe kMiddle12{36, 80, 0.6f, 0.7f, {36, 72}, 2, 80, 0.6f, 0.7f, {30, 20}, 2};
constexpr TSetRecipe kLarge0{40, 100, 0.8f, 1.0f, {40, 0}, 1, 100, 0.8f, 1.0f, {0, 0}, 0};
constexpr TSetRecipe kLarge1{40, 140, 0.8f, 1.0f, {40, 0}, 1, 140, 0.8f, 1.0f, {50, 0}, 1};
constexpr TSetRecipe kLarge2{50, 106, 0.6f, 0.7f, {40, 0}, 1, 140, 0.8f, 1.0f, {50, 0}, 1};

// EffectLevel is clamped only here; TExplarge also reads it raw for its second ring.
int Level() { return std::clamp<int32_t>(EffectLevel, 0, 2); }
}  // namespace

TExpSmall::TExpSmall(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Drift_, int16_t Layer_)
    : TExpComposite(Owner, "TExpSmall", X_, Y_, 2, 5, 3) {
  Direction = Direction_;
  Drift = Drift_;
  Layer = Layer_;
}

void TExpSmall::AddSet(int L) {
  // Each set gets its own direction, a multiple of 128; the small sets sit at priority 41980.
  const int32_t dir = Random(31) * 128;
  ::AddSet(Owner, X, Y, dir, Layer, 42000 - 20, L == 0 ? kSmall0 : (L == 1 ? kSmall1 : kSmall2));
}

void TExpSmall::Move() {
  HideFlashAt(2);
  if (Age == 4) AddRing(2);
  const int L = Level();
  // Level 0 adds one set every step until Kill; levels 1 and 2 instead add 4 or 7 sets at once on
  // Age 4.
  if (L == 0) {
    AddSet(0);
  } else if (Age == 4) {
    for (int i = 0, n = L == 1 ? 4 : 7; i < n; ++i) AddSet(L);
  }
  DriftOn();
  if (Age == 9) AddHaze(0);
  // Kill does not end this step: the base step below still runs.
  if (Age > 12) Kill();
  TOBJ::Move();
}

TExpmiddle::TExpmiddle(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Drift_, int16_t Layer_)
    : TExpComposite(Owner, "TExpmiddle", X_, Y_, 6, 6, 3) {
  Direction = Direction_;
  Drift = Drift_;
  Layer = Layer_;
}

void TExpmiddle::AddSet(int L) {
  // Priority 41970 at level 0, 41964 otherwise.
  const int32_t dir = Random(31) * 128;
  ::AddSet(Owner, X, Y, dir, Layer, uint16_t(42000 - (L == 0 ? 30 : 36)), L == 0 ? kMiddle0 : kMiddle12);
}

void TExpmiddle::Move() {
  HideFlashAt(2);
  if (Age == 10) AddRing(0);
  const int L = Level();
  // Sets come on Ages 8, 9 and 10: 2, 4 or 8 a step, so level 2 makes 24 sets in all.
  if (Age >= 8 && Age <= 10)
    for (int i = 0, n = L == 0 ? 2 : (L == 1 ? 4 : 8); i < n; ++i) AddSet(L);
  DriftOn();
  // AddHaze is called on every step from Age 10 until Kill, up to seven hazes.
  if (Age >= 10) AddHaze(1);
  if (Age > 16) Kill();
  TOBJ::Move();
}

TExplarge::TExplarge(TOBJList* Owner, int32_t X_, int32_t Y_, int16_t Layer_, bool WithDebris_)
    : TExpComposite(Owner, "TExplarge", X_, Y_, 12, 8, 5) {
  Layer = Layer_;
  WithDebris = WithDebris_;
}

void TExplarge::AddSet(int L, int32_t K) {
  // Unlike the small and middle sets, directions here come from Random(32).
  const int32_t dir = Random(32) * 128;
  ::AddSet(Owner, X, Y, dir, Layer, uint16_t(42000 - K), L == 0 ? kLarge0 : (L == 1 ? kLarge1 : kLarge2));
}

void TExplarge::Move() {
  HideFlashAt(3);
  const int L = Level();
  if (Age == 12) {
    AddRing(3);
    // EffectLevel is read raw here, not through Level.
    if (EffectLevel > 0 && Owner) Owner->Add(new TFF2(Owner, X, Y));
  }
  // TBoxContrl is spawned by name with the single argument 4.
  if (Age == 7 && Owner) SpawnObject(*Owner, "TBoxContrl", {4});
  int n = 0;
  // At levels 1 and 2 sets come on Ages 7 to 17; those of Age 17 are added before the Kill check
  // below.
  if (L == 0) n = Age == 7 ? 1 : 0;
  else if (Age >= 7 && Age <= 17) n = L == 1 ? 3 : 7;
  // K = n - i gives a step's sets priorities from 42000 - n up to 41999: with n = 3, 41997, 41998
  // and 41999.
  for (int i = 0; i < n; ++i) AddSet(L, n - i);
  if (WithDebris && Age >= 8 && Age <= 11 && Owner)
    for (int i = 0, m = L == 0 ? 1 : 10; i < m; ++i) {
      // Offsets are never negative, so debris starts in the 64 x 64 square from (X, Y) rather than
      // around it.
      const int32_t px = X + Random(64);
      const int32_t py = Y + Random(64);
      const int32_t dir = Random(4095);
      const int32_t speed = Random(32) + 16;
      const int32_t kind = Random(4);
      Owner->Add(new TBrokenPiece(Owner, px, py, dir, speed, int16_t(kind)));
    }
  if (Age == 15) AddHaze(2);
  if (Age > 16) Kill();
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// The blade's explosion and the debris

TExpSlashed::TExpSlashed(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Speed_, int32_t)
    : TOBJ(Owner) {
  Name = "TExpSlashed";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Direction = Direction_;
  Speed = Speed_;
  // This explosion has no part of its own; everything it shows is added to the owner list,
  // starting with two flashes within 256 of Direction.
  fx::PlaySound(Owner, 6, 3);
  if (Owner)
    for (int i = 0; i < 2; ++i) {
      const int32_t px = X + Random(32);
      const int32_t py = Y + Random(32);
      const int32_t a = Direction + Random(512) - 256;
      Owner->Add(new TFF(Owner, px, py, a));
    }
}

void TExpSlashed::Place(int32_t Spread, int32_t& D, int32_t& PX, int32_t& PY) {
  // Spread is centred on Direction: with Spread 256 the direction falls about 128 either side,
  // wrapped into 0..4095.
  D = Mod(Direction + Random(Spread) - Spread / 2, 4096);
  // The point runs out Age x Speed from the start: Age 5 at Speed 8 puts it 40 away.
  const double r = double(Age) * double(Speed);
  const int32_t jx = Random(32);
  const int32_t jy = Random(32);
  PX = RoundToInt(double(X) + r * fx::Cos(D) + jx);
  PY = RoundToInt(double(Y) + r * fx::Sin(D) + jy);
}

void TExpSlashed::Move() {
  // The base step runs first here, unlike the sprites above.
  TOBJ::Move();
  if (!Owner) return;
  // The spread narrows as Age grows: 1024 / Age gives 1024 at Age 1 and 128 at Age 8.
  const int32_t spread = Div(1024, Age);
  int32_t d, px, py;
  if (Age < 6)
    for (int i = 0; i < 2; ++i) {
      Place(spread, d, px, py);
      // Streaks shrink with Age: about 6 to 6.9 long at Age 0, 4.5 to 5.4 at Age 5.
      const float sx = 6 - 0.3f * float(Age) + float(Random(10)) * 0.1f;
      const float sy = 2 - 0.1f * float(Age) + float(Random(5)) * 0.1f;
      Owner->Add(new TExpBasic2(Owner, px, py, d, 0.5f, sx, sy));
    }
  // One burst of 10 pieces of debris, on Age 2 only.
  if (Age == 2)
    for (int i = 0; i < 10; ++i) {
      const int32_t bx = X + Random(64);
      const int32_t by = Y + Random(64);
      const int32_t dir = Direction + Random(512) - 256;
      const int32_t speed = Random(32) + 16;
      const int32_t kind = Random(4);
      Owner->Add(new TBrokenPiece(Owner, bx, by, dir, speed, int16_t(kind)));
    }
  Place(spread, d, px, py);
  const float sx = 6 - 0.3f * float(Age) + float(Random(10)) * 0.1f;
  const float sy = 3 - 0.1f * float(Age) + float(Random(5)) * 0.1f;
  // One black smoke puff every step until Kill after Age 10.
  Owner->Add(new TExpSmoke(Owner, px, py, d, 0.5f, sx, sy));
  if (Age > 10) Kill();
}

TBrokenPiece::TBrokenPiece(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Direction_, int32_t Speed_, int16_t Kind)
    : TOBJ(Owner) {
  Name = "TBrokenPiece";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Direction = Direction_;
  Speed = Speed_;
  // Kind is clamped so the pattern stays on one of four 16-pixel columns: Kind 2 reads x 80 to 95.
  const int k = std::clamp<int>(Kind, 0, 3);
  TJoint* j = fx::AddCornerPart(*this, 0, X, Y, 16, 32, 8, 16, 12001, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, uint16_t(48 + 16 * k), 48, uint16_t(63 + 16 * k), 95);
  fx::SetRGBA(s, 128, 128, 128, 255);
  // Scale runs from 0.8 to 2.0 in steps of 0.3.
  const float scale = 0.8f + float(Random(5)) * 0.3f;
  s.SetScale(scale, scale);
  Spin = Random(512) - 256;
}

void TBrokenPiece::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  s.Rotate(Spin);
  // Age / 20 is added to Y each step, a pull along +Y that grows with time (2 at Age 40).
  s.MoveBy(float(Speed) * fx::Cos(Direction), float(Speed) * fx::Sin(Direction) + float(Age) / 20.0f);
  // Component 0 jumps from full to 51 at Age 51, then falls by 4 a step to 15 at Age 60.
  if (Age >= 51) s.SetColorComponent(fx::LowByte(255 - 4 * Age), 0);
  // Speed slows by 1 a step but never drops below 2.
  if (Speed > 2) Speed -= 1;
  if (Age > 60) Kill();
}

TExpSS::TExpSS(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle, int32_t Speed_) : TOBJ(Owner) {
  Name = "TExpSS";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Speed = Speed_;
  TJoint* j = fx::AddPivotPart(*this, 0, 32, 32, 16, 16, float(X), float(Y), 12000, sbPremultiplied);
  TSpriteEX& s = *j->Sprite;
  // Twelve frames, three rows of four in 64-pixel cells, animated from frame 0 every 3 ticks.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i)
      s.AddPattern(TexEffects2, uint16_t(63 * i + 1), uint16_t(64 * r + 1), uint16_t(64 * i + 63),
                   uint16_t(64 * r + 63));
  s.PatternIndex = 0;
  s.ApplyPattern();
  s.SetAnimate(1);
  s.SetAnimFirst(0);
  s.SetAnimLast(11);
  s.SetAnimInterval(3);
  s.SetColorComponent(64, 0);
  j->SetAngle(Angle);
}

void TExpSS::Move() {
  TSpriteEX& s = *Parts[0]->Sprite;
  // The pattern is also advanced by hand every step, and the burst travels along its angle for
  // about ten steps.
  s.NextPattern();
  s.ApplyPattern();
  Parts[0]->MoveLocal(float(Speed), 0);
  if (Age > 9) Kill();
  TOBJ::Move();
}

TExpBasic::TExpBasic(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle, float Speed_, float Scale, int16_t Layer)
    : TOBJ(Owner) {
  Name = "TExpBasic";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Speed = Speed_;
  // Part 0 is the additive glow (priority 19400 on Layer 0, else 12000); part 1 is a dark alpha
  // copy at the next free effect priority.
  TJoint* a = fx::AddPivotPart(*this, 0, 64, 64, 32, 32, float(X), float(Y), Layer == 0 ? 19400 : 12000, sbAdd);
  TJoint* b = fx::AddPivotPart(*this, 1, 64, 64, 32, 32, float(X), float(Y),
                               uint16_t(fx::NextEffectPriority(fx::EffectLimitWide)), sbAlpha);
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i) {
      a->Sprite->AddPattern(TexEffects2, uint16_t(64 * i + 1), uint16_t(64 * r + 1), uint16_t(64 * i + 63),
                            uint16_t(64 * r + 63));
      b->Sprite->AddPattern(TexEffects2, uint16_t(63 * i), uint16_t(64 * r), uint16_t(64 * i + 63),
                            uint16_t(64 * r + 63));
    }
  fx::SetRGBA(*a->Sprite, 255, 100, 100, 255);
  fx::SetRGBA(*b->Sprite, 32, 32, 32, 255);
  for (TJoint* j : {a, b}) {
    TSpriteEX& s = *j->Sprite;
    s.PatternIndex = 2;
    s.ApplyPattern();
    s.SetAnimate(1);
    s.SetAnimFirst(0);
    s.SetAnimLast(11);
    s.SetAnimInterval(3);
    s.SetScale(Scale, Scale);
    j->SetAngle(Angle);
  }
  // Move shifts only part 0, so part 1 depends on this link to travel with it.
  a->Add(b);
}

void TExpBasic::Move() {
  Parts[0]->MoveLocal(Speed, 0);
  for (int i = 0; i < 2; ++i) {
    TSpriteEX& s = *Parts[size_t(i)]->Sprite;
    // Ages 0, 4, ..., 32 give nine advances, taking pattern 2 to 11, the last animation frame.
    if (Mod(Age, 4) == 0 && Age < 34) {
      s.NextPattern();
      s.ApplyPattern();
    }
    // From Age 31 both parts fade by 25 a step: 230 at 31, 30 at 39, 5 at 40.
    if (Age >= 31) s.SetColorComponent(fx::LowByte(255 - 25 * (Age - 30)), 0);
  }
  if (Age >= 40) Kill();
  TOBJ::Move();
}

// ---------------------------------------------------------------------------

static const bool kRegExpBasic3 = RegisterObjectClass<TExpBasic3, int32_t, int32_t, int32_t, int32_t, float, float,
                                                      float, int16_t>("TExpBasic3");
// Each registration lets SpawnObject build the class by name from the listed argument types in
// order; TExpBasic3's omits Priority, so one made by name takes the default.
static const bool kRegExpSmoke2 = RegisterObjectClass<TExpSmoke2, int32_t, int32_t, int32_t, int32_t, float, float,
                                                      float, int16_t>("TExpSmoke2");
static const bool kRegExpBasic2 =
    RegisterObjectClass<TExpBasic2, int32_t, int32_t, int32_t, float, float, float>("TExpBasic2");
static const bool kRegExpSmoke =
    RegisterObjectClass<TExpSmoke, int32_t, int32_t, int32_t, float, float, float>("TExpSmoke");
static const bool kRegExpSmall =
    RegisterObjectClass<TExpSmall, int32_t, int32_t, int32_t, int32_t, int16_t>("TExpSmall");
static const bool kRegExpmiddle =
    RegisterObjectClass<TExpmiddle, int32_t, int32_t, int32_t, int32_t, int16_t>("TExpmiddle");
static const bool kRegExplarge = RegisterObjectClass<TExplarge, int32_t, int32_t, int16_t, bool>("TExplarge");
static const bool kRegExpSlashed =
    RegisterObjectClass<TExpSlashed, int32_t, int32_t, int32_t, int32_t, int32_t>("TExpSlashed");
static const bool kRegBrokenPiece =
    RegisterObjectClass<TBrokenPiece, int32_t, int32_t, int32_t, int32_t, int16_t>("TBrokenPiece");
static const bool kRegExpSS = RegisterObjectClass<TExpSS, int32_t, int32_t, int32_t, int32_t>("TExpSS");
static const bool kRegExpBasic =
    RegisterObjectClass<TExpBasic, int32_t, int32_t, int32_t, float, float, int16_t>("TExpBasic");
