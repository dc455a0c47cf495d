/*
 * Screen-wide effect objects and the rules that pace them. TKageExp spawns TKagerouBasic2 hazes
 * for a few steps, and the shared HazeCount caps how many exist: each haze's constructor raises it
 * and its Kill lowers it. TBloomingBasic glides five values toward targets and, each step, writes
 * them to its full-screen part and to the sprite manager's bloom colour. TWaterControl sprinkles
 * TWaterDrop objects, which are drawn as scene overlays in the 3D pass. TRain, TNightVision and
 * TStage2ScrollBlur animate their own parts, and each class is registered by name at static
 * initialisation.
 */
#include "effects/ScreenFx.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"

namespace {
// A part rebuilt in the same slot keeps the part count where it was.
TJoint* RebuildPart(TOBJ& o, int Index, int X, int Y, int W, int H, uint16_t Prio, uint8_t Blend) {
  // The count is read before the add and put back only when the slot already held a part and the
  // add succeeded; a fresh slot keeps whatever the add counted, and a failed add changes nothing.
  const int32_t before = o.PartCount;
  const bool replacing = o.Parts[size_t(Index)] != nullptr;
  TJoint* j = o.AddBlankPart(Index, X, Y, W, H, Prio, Blend);
  if (j && replacing) o.PartCount = before;
  return j;
}
}  // namespace

// ---------------------------------------------------------------------------
// Heat haze

TKageExp::TKageExp(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Kind_) : TOBJ(Owner) {
  Name = "TKageExp";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  Kind = int16_t(Kind_);
  // Steps of life per Kind; a Kind outside 0..3 gets 0. Kind 3 lives 6 steps but spawns nothing,
  // since Move's switch has no case for it.
  static constexpr int32_t kLife[4] = {5, 11, 21, 6};
  Life = Kind >= 0 && Kind < 4 ? kLife[Kind] : 0;
}

void TKageExp::Move() {
  // Adds one haze near (X, Y); the negative Offset is half the Range, so the spread is centred on
  // the explosion. It does nothing without an owner list or once HazeCount exceeds 32. Scale is 3
  // plus Random(10) steps of ScaleStep.
  auto spawn = [this](int32_t Range, int32_t Offset, float ScaleStep) {
    if (HazeCount > 32 || !Owner) return;
    const int32_t hx = X + Random(Range) + Offset;
    const int32_t hy = Y + Random(Range) + Offset;
    const int32_t angle = Random(15) * 256;
    const int32_t radius = Random(1);
    const int32_t strength = 60 + Random(20);
    const double scale = 3.0 + double(Random(10)) * double(ScaleStep);
    Owner->Add(new TKagerouBasic2(Owner, hx, hy, angle, radius, strength, scale));
  };
  // Kind 0 adds a haze every third step, kind 1 a wider one every other step, kind 2 two per other
  // step with different spreads and scale steps.
  switch (Kind) {
    case 0:
      if (Age % 3 == 0) spawn(60, -30, 0.1f);
      break;
    case 1:
      if (Age % 2 == 0) spawn(130, -65, 0.1f);
      break;
    case 2:
      if (Age % 2 == 0) {
        spawn(140, -70, 0.15f);
        spawn(200, -100, 0.1f);
      }
      break;
    default:
      break;
  }
  // The spawner ends as soon as Age exceeds Life.
  if (Age > Life) Kill();
  TOBJ::Move();
}

TKagerouBasic2::TKagerouBasic2(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Angle_, int32_t Radius_,
                               int32_t Strength, double Scale)
    : TOBJ(Owner) {
  Name = "TKagerouBasic2";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  Angle = Angle12(Angle_);
  Radius = Radius_;
  // Every haze counts itself here and only Kill counts it down, which is what lets TKageExp stop
  // at its cap.
  HazeCount = WrapAdd(HazeCount, 1);
  const uint16_t prio = uint16_t(fx::TakePriority(HazePriorityCounter, 7000, 5000));
  TJoint* j = fx::AddPivotPart(*this, 0, 48, 48, 24, 24, float(X_), float(Y_), prio, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 33, 129, 64, 160);
  // Component 0 starts at 0; Move raises it by 8 a step until it reads 255, then lowers it by 8
  // and ends the haze when it reads 0.
  s.SetColorComponent(0, 0);
  s.SetScale(float(Scale), float(Scale));
  s.EffectMode = 2;
  // Stronger hazes get a smaller amount: Strength 60 gives 1.7 - 0.6 = 1.1.
  s.EffectAmount = 1.7f - float(Strength) * 0.01f;
}

void TKagerouBasic2::Move() {
  TOBJ::Move();
  TJoint* j = Parts[0];
  // Each step drifts by Radius along Angle, plus half a pixel upward, and turns by 16.
  j->MoveBy(float(Radius) * fx::Cos(Angle), float(Radius) * fx::Sin(Angle) - 0.5f);
  j->Rotate(16);
  TSpriteEX& s = *j->Sprite;
  if (!FadingOut) {
    s.AddColorComponent(8, 0);
    if (s.GetColorComponent(0) == 255) FadingOut = true;
  } else {
    s.AddColorComponent(-8, 0);
    if (s.GetColorComponent(0) == 0) Kill();
  }
}

void TKagerouBasic2::Kill() {
  // Counted down once: a second Kill of a dead haze must not free a slot
  // another haze still holds.
  if (!Dead && HazeCount > 0) HazeCount -= 1;
  TOBJ::Kill();
}

TBallKage::TBallKage(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t, int32_t, int32_t Strength, int32_t KeepAlive_,
                     double Scale)
    : TOBJ(Owner) {
  Name = "TBallKage";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  KeepAlive = int16_t(KeepAlive_);
  const uint16_t prio = uint16_t(fx::TakePriority(HazePriorityCounter, 7000, 5000));
  TJoint* j = fx::AddPivotPart(*this, 0, 30, 30, 15, 15, float(X_), float(Y_), prio, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexStage1Glow, 161, 417, 224, 480);
  s.SetScale(float(Scale), float(Scale));
  s.EffectMode = 1;
  s.EffectAmount = float(Strength);
  s.BumpTexture = TexStage1Glow;
}

void TBallKage::Move() {
  // A KeepAlive of 0 ends the ball on its first step; any other value leaves it alive, since
  // nothing here changes KeepAlive.
  if (KeepAlive == 0) Kill();
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// Bloom

TBloomingBasic::TBloomingBasic(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Width_, int32_t Height_,
                               int32_t Priority_)
    : TOBJ(Owner) {
  // Unlike the other classes of this file the layer leaves its Name empty:
  // the world reaches it through its Bloom handle, and the creation table and
  // the trace name it by the class it was made as.
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  Width = Width_;
  Height = Height_;
  Priority = Priority_;
  // The part starts hidden and transparent; Move decides its visibility and colour.
  BuildPart();
  if (TJoint* j = Parts[0]) {
    j->Sprite->Visible = 0;
    fx::SetRGBA(*j->Sprite, 255, 255, 255, 0);
  }
  // The manager's bloom colour is set at once, but the first Move overwrites it with the gliding
  // values, which start from 0.
  if (Owner && Owner->Sprites) {
    TSpriteEXManager& m = *Owner->Sprites;
    m.SetBloomPasses(5);
    m.SetBloomRed(36);
    m.SetBloomGreen(23);
    m.SetBloomBlue(20);
  }
  // Every value starts at 0 and glides to level 255, alpha 0 and colour (36, 23, 20) over 120
  // steps.
  Current = {0, 0, 0, 0, 0};
  SetTarget(255, 0, 36, 23, 20);
}

void TBloomingBasic::BuildPart() {
  // Premultiplied blending; the pattern spans the manager's BloomB texture from (1, 1) to its full
  // width and height. Without that texture the part gets no pattern.
  TJoint* j = RebuildPart(*this, 0, X, Y, Width, Height, uint16_t(Priority), sbPremultiplied);
  if (!j) return;
  TBXTexture* t = Owner && Owner->Sprites ? Owner->Sprites->BloomB : nullptr;
  if (t) j->Sprite->AddPattern(t, 1, 1, uint16_t(t->Width), uint16_t(t->Height));
}

// The part is rebuilt in slot 0 after the device comes back; RebuildPart keeps the part count from
// growing.
void TBloomingBasic::DeviceRestored() {
  BuildPart();
  // Colour and visibility come back with the next step.
  if (TJoint* j = Parts[0]) {
    j->Sprite->Visible = 0;
    fx::SetRGBA(*j->Sprite, 255, 255, 255, 0);
  }
}

void TBloomingBasic::SetTarget(int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B) {
  Target = {float(Level), float(Alpha), float(R), float(G), float(B)};
  // Each value gets a step of one 120th of its distance: level 0 to 255 steps by 2.125 and arrives
  // after 120 steps.
  for (size_t i = 0; i < 5; ++i) Step[i] = (Target[i] - Current[i]) / 120.0f;
}

void TBloomingBasic::SetTargetNow(int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B) {
  Target = {float(Level), float(Alpha), float(R), float(G), float(B)};
  // The step is the whole distance, so the next Move lands on the target.
  for (size_t i = 0; i < 5; ++i) Step[i] = Target[i] - Current[i];
}

void TBloomingBasic::Move() {
  TOBJ::Move();
  TSpriteEXManager* m = Owner ? Owner->Sprites.get() : nullptr;
  TJoint* j = Parts[0];
  if (j) {
    // Shown only while extra effects are on; it follows the manager's scroll so it stays over the
    // screen.
    j->Sprite->Visible = ExEffectsActive ? 1 : 0;
    if (m) j->MoveTo(m->ScrollX, m->ScrollY);
  }
  std::array<uint8_t, 5> v{};
  for (size_t i = 0; i < 5; ++i) {
    const float left = Target[i] - Current[i];
    // A step is taken only while at least a whole step is left, so no value overshoots. A
    // remainder smaller than one step, as float rounding can leave, stays, and a zero step adds
    // nothing.
    if ((Step[i] > 0 && left >= Step[i]) || (Step[i] <= 0 && left <= Step[i])) Current[i] += Step[i];
    // Rounded and clamped to 0..255 for the byte outputs.
    v[i] = uint8_t(std::clamp(RoundToInt(Current[i]), 0, 255));
  }
  // The level drives all three colour channels alike and value 1 is the alpha; values 2 to 4 are
  // the bloom colour.
  if (j) fx::SetRGBA(*j->Sprite, v[0], v[0], v[0], v[1]);
  if (m) {
    m->SetBloomRed(v[2]);
    m->SetBloomGreen(v[3]);
    m->SetBloomBlue(v[4]);
  }
}

// ---------------------------------------------------------------------------
// Lens drops

TWaterControl::TWaterControl(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TWaterControl";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  Life = 5 + Random(3);
}

void TWaterControl::Move() {
  if (Owner) {
    // One drop per step: larger ones while Age is at most 2, smaller afterwards.
    const int32_t size = Age <= 2 ? 16 + Random(32) : 14 + Random(20);
    Owner->Add(new TWaterDrop(Owner, X, Y, size));
    // The spawn point wanders vertically and drifts left with the scroll speed, so the drops trail
    // across the lens.
    Y += Random(5) - 1;
    X -= Random(2) + Owner->ScrollSpeed;
  }
  if (Age > Life) Kill();
  TOBJ::Move();
}

TWaterDrop::TWaterDrop(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Size_) : TOBJ(Owner) {
  Name = "TWaterDrop";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  Size = Size_;
  DrawX = float(X_);
  DrawY = float(Y_);
  Life = 144 + Random(64);
}

void TWaterDrop::Move() {
  TOBJ::Move();
  // The drawn position is jittered in half-pixel steps about X, Y; X and Y themselves only drift.
  DrawX = float(X) + float(Random(3) - 1) / 2.0f;
  DrawY = float(Y) + float(Random(3) - 1) / 2.0f;
  // Life counts down from 144 plus Random(64), and Draw3D uses its low byte as alpha, so drops
  // fade as they age.
  Life -= 1;
  if (Life <= 0) Kill();
  // Drifts left by a random amount below half the scroll speed.
  X -= Random(Owner ? Owner->ScrollSpeed / 2 : 0);
}

int TWaterDrop::Draw3D() {
  if (!Owner || !Owner->SceneManager) return 1;
  // The overlay is Size square, its top-left corner half a size up and left of the drawn point.
  const float half = float(Size) / 2.0f;
  const TQMUVRect uv{16.0f / 255.0f, 112.0f / 255.0f, 32.0f / 255.0f, 127.0f / 255.0f};
  Owner->SceneManager->AddSceneOverlay(float(Size), float(Size), DrawX - half, DrawY - half, uv, fx::LowByte(Life),
                                       TexEffects9, rmAlphaBlend);
  return 1;
}

// ---------------------------------------------------------------------------
// Rain

TRain::TRain(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TRain";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  TJoint* j = fx::AddPivotPart(*this, 0, 8, 8, 4, 4, float(X_), float(Y_), 1000, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 33, 129, 64, 160);
  // One random value sets both grey and alpha: r = 40 gives grey 200 and alpha 100.
  const int32_t r = Random(80);
  const int32_t c = (r + 160) & 255;
  fx::SetRGBA(s, c, c, c, (r + 160) / 2);
  const float sx = 0.5f + float(Random(5)) / 10.0f;
  // Thin across and stretched at least 20 times along its length, so it reads as a streak.
  const float sy = 20.0f + float(Random(10));
  s.SetScale(sx, sy);
  j->SetAngle(256 + Random(512));
}

void TRain::Move() {
  TOBJ::Move();
  TJoint* j = Parts[0];
  // Moves 64 along its own rotated axis, so it falls the way it is drawn; it ends once below y
  // 700, past the bottom of the 480-high screen.
  j->MoveLocal(0, 64);
  if (j->Sprite->Y > 700) Kill();
}

// ---------------------------------------------------------------------------
// Night vision

TNightVision::TNightVision(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TNightVision";
  Group = GroupOverlay;
  // Six multiply-blended strips, each 96 high and 672 wide from x -32, stacked down from y 0; they
  // stay hidden until Fade(true).
  for (int i = 0; i < StripParts; ++i) {
    TJoint* j = AddBlankPart(i, -32, 96 * i, 672, 96, 1000, sbMultiply);
    j->Sprite->AddPattern(TexStageTunnel, 416, 144, 511, 240);
    j->Sprite->Filter = 0;
    j->Sprite->Visible = 0;
  }
  // A 7 by 6 grid of 96-pixel tiles from (-32, -32) fills parts 6 to 47, hidden until Fade(true).
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 7; ++col) {
      const int i = GridFirst + row * 7 + col;
      TJoint* j = AddBlankPart(i, 0, 0, 96, 96, 1001, sbAdd);
      j->Sprite->AddPattern(TexStageTunnel, 321, 145, 416, 241);
      j->Sprite->Filter = 0;
      j->MoveTo(float(96 * col - 32), float(96 * row - 32));
      j->Sprite->Visible = 0;
      // Every tile after the first hangs under the first, so moving Parts[GridFirst] in Move
      // shifts the whole grid.
      if (i > GridFirst) Parts[GridFirst]->Add(j);
    }
  // Part 48 is a full-screen black layer at alpha 0 above the strips and grid, darkened during
  // Move's first 60 steps.
  TJoint* f = AddBlankPart(FadeLayer, 0, 0, 640, 480, 14501, sbAlpha);
  f->Sprite->AddPattern(TexStageTunnel, 416, 144, 511, 240);
  fx::SetRGBA(*f->Sprite, 0, 0, 0, 0);
  // The white layer is kept outside Parts; Draw queues its sprite itself and counts it.
  TSpriteCreateInfo info;
  info.Device = Owner ? Owner->Device : nullptr;
  info.Width = 640;
  info.Height = 480;
  info.Color = 0x00FFFFFFu;
  info.BlendMode = sbAlpha;
  info.Priority = 15000;
  WhiteLayer = std::make_unique<TJoint>(info);
  WhiteLayer->Sprite->AddPattern(TexStageTunnel, 416, 144, 511, 240);
  WhiteLayer->Sprite->SetColorComponent(0, 0);
}

TNightVision::~TNightVision() = default;

int TNightVision::Draw() {
  // Queues the parts, then the white layer when there is a sprite manager to take it.
  int n = TOBJ::Draw();
  if (WhiteLayer && Owner && Owner->Sprites) {
    Owner->Sprites->Add(WhiteLayer->Sprite.get());
    n += 1;
  }
  return n;
}

void TNightVision::Fade(bool On) {
  // Fade(true) drops the black layer to priority 600, below the strips (1000) and the grid (1001),
  // and shows both; Fade(false) hides the white layer, the strips and the grid.
  if (On) {
    if (TJoint* f = Parts[size_t(FadeLayer)]) f->Sprite->Priority = 600;
  } else if (WhiteLayer) {
    WhiteLayer->Sprite->Visible = 0;
  }
  // Parts 0 to 47 only, the strips and the grid, never the black layer.
  for (int i = 0; i < StripParts + GridParts; ++i)
    if (TJoint* j = Parts[size_t(i)]) j->Sprite->Visible = On ? 1 : 0;
}

void TNightVision::WhiteFlash() { WhiteOn = true; }

void TNightVision::Move() {
  TOBJ::Move();
  if (TJoint* f = Parts[size_t(FadeLayer)]) {
    // The black layer rises by 16 for 60 steps, drops under the strips at step 120, then fades by
    // 4 a step.
    if (Age < 60) f->Sprite->AddColorComponent(16, 0);
    if (Age == 120) Fade(true);
    if (Age > 120) f->Sprite->AddColorComponent(-4, 0);
  }
  // Once WhiteFlash has been called, the white layer's component 0 rises by 16 every step.
  if (WhiteOn && WhiteLayer) WhiteLayer->Sprite->AddColorComponent(16, 0);
  // Every fourth step the grid moves 32 right, down, left, then up, so it is back at its start
  // every 16 steps.
  if (Age % 4 == 0) {
    static constexpr int32_t kDX[4] = {32, 0, -32, 0}, kDY[4] = {0, 32, 0, -32};
    if (TJoint* g = Parts[GridFirst]) g->MoveBy(float(kDX[NoisePhase]), float(kDY[NoisePhase]));
    NoisePhase = (NoisePhase + 1) & 3;
  }
  // The script manager runs on this object each step and drives the rest of the timeline.
  if (GameScriptManager) GameScriptManager->Run(2, this);
}

// ---------------------------------------------------------------------------
// Speed blur

TStage2ScrollBlur::TStage2ScrollBlur(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TStage2ScrollBlur";
  Group = GroupOverlay;
  for (int i = 0; i < 8; ++i) {
    // Eight 160-wide strips cover x 0 to 1280, each showing its own 32-pixel column of the
    // texture.
    TJoint* j = AddBlankPart(i, 160 * i, 0, 160, 480, 600, sbAlpha);
    j->Sprite->AddPattern(TexStageTunnel, uint16_t(257 + 32 * i), 257, uint16_t(287 + 32 * i), 512);
    // The strips fade in from nothing.
    j->Sprite->SetColorComponent(0, 0);
  }
}

void TStage2ScrollBlur::Move() {
  TOBJ::Move();
  for (int i = 0; i < 8; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (!j) continue;
    TSpriteEX& s = *j->Sprite;
    // Fades in or out by 16 a step, following Active.
    s.AddColorComponent(Active ? 16 : -16, 0);
    // Moves right 64 a step; past x 640 a strip jumps back 1280 (704 becomes -576), and it stays
    // hidden while left of -160.
    j->MoveBy(64, 0);
    if (s.X > 640) j->MoveBy(-1280, 0);
    s.Visible = s.X >= -160 ? 1 : 0;
  }
}

namespace {
// Each class is registered under its name with its constructor's argument types after the owner;
// the && chain stops at the first registration that returns false.
const bool kRegistered =
    RegisterObjectClass<TKageExp, int32_t, int32_t, int32_t>("TKageExp") &&
    RegisterObjectClass<TKagerouBasic2, int32_t, int32_t, int32_t, int32_t, int32_t, double>("TKagerouBasic2") &&
    RegisterObjectClass<TBallKage, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double>("TBallKage") &&
    RegisterObjectClass<TBloomingBasic, int32_t, int32_t, int32_t, int32_t, int32_t>("TBloomingBasic") &&
    RegisterObjectClass<TWaterControl, int32_t, int32_t>("TWaterControl") &&
    RegisterObjectClass<TWaterDrop, int32_t, int32_t, int32_t>("TWaterDrop") &&
    RegisterObjectClass<TRain, int32_t, int32_t>("TRain") && RegisterObjectClass<TNightVision>("TNightVision") &&
    RegisterObjectClass<TStage2ScrollBlur>("TStage2ScrollBlur");
}  // namespace
