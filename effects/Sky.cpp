/*
 * Sky scenery. Two backdrops follow the scroll offsets. Makers spawn clouds through their owner:
 * TCloudMaker adds rows of puffs in six layers, TCloudMaker4 adds banks that follow its Y, and
 * TCloudMaker2 lays out a storm tunnel of tile columns in waves, adds fast clouds, rain and water,
 * and ends by spawning TBoxContrl and killing itself. Makers add a new cloud whenever their
 * per-layer travel passes a spacing, and each cloud moves by a step derived from the owner's
 * ScrollSpeed, where 5 is the neutral speed. The registrations at the end let every class be
 * created by name.
 */
#include "effects/Sky.h"

#include <algorithm>
#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// Added to each puff's layer priority so that puffs created one after another get distinct
// priorities; it is shared by all TCloud objects and cycles through 0..200.
int32_t CloudPriorityCounter = 0;

void ApplyMenuSceneRule(TOBJ& Obj, int Part) {
  if (!Obj.Owner || Obj.Owner->Stage != SceneMenu) return;
  // In the menu scene the part shows only while episode 0 is selected; in other stages its
  // visibility is left alone.
  if (TJoint* j = Obj.Parts[size_t(Part)]) j->Sprite->Visible = fx::SelectedEpisode(Obj.Owner) == 0 ? 1 : 0;
}

namespace {
// Falls back to 5 without an owner, the speed at which every (S - 5) term in the movement formulas
// vanishes.
int32_t ScrollS(const TOBJ& o) { return o.Owner ? o.Owner->ScrollSpeed : 5; }

// A 672 x 512 backdrop part with its corner at (-16, -16).
TJoint* SkyPart(TOBJ& o, int Index, TBXTexture* Tex, uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2) {
  TJoint* j = o.AddBlankPart(Index, -16, -16, 672, 512, 25500, sbAlpha);
  j->Sprite->AddPattern(Tex, X1, Y1, X2, Y2);
  fx::SetRGB(*j->Sprite, 240, 240, 240);
  return j;
}

void PuffPattern(TSpriteEX& s) { s.AddPattern(TexEffects9, 33, 129, 63, 159); }
}  // namespace

// ---------------------------------------------------------------------------
// Backdrops

TSky2::TSky2(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TSky2";
  Group = GroupScenery;
  X = Y = -16;
  TJoint* low = SkyPart(*this, 0, TexStageSky2, 1, 1, 256, 256);
  TJoint* high = SkyPart(*this, 1, TexStageSky, 1, 1, 255, 255);
  TSpriteEX& s = *high->Sprite;
  s.Visible = 0;
  s.Y += 512;  // pivot to the quad's bottom-left corner
  s.Scale(1, 2);
  s.MoveTo(float(X), float(Y));
  // The high sky is added to the low part, which is the only part Move positions.
  low->Add(high);
}

void TSky2::Move() {
  TOBJList* w = Owner;
  Parts[0]->MoveTo(float(X), float(Y));
  // The horizontal offset shifts the sprite only for this step, because X never changes, while the
  // vertical offset accumulates into Y.
  if (w) Parts[0]->MoveBy(float(w->ScrollOffsetX), 0);
  if (w) Y = std::clamp(WrapAdd(Y, w->ScrollOffsetY), -16, 1024);
  // The high sky shows once Y is above -16 and the low one while Y is below 512, so for Y = 200
  // both are drawn.
  Parts[1]->Sprite->Visible = Y > -16 ? 1 : 0;
  Parts[0]->Sprite->Visible = Y < 512 ? 1 : 0;
  TOBJ::Move();
}

TSky_StageSelect::TSky_StageSelect(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TSky_StageSelect";
  Group = GroupScenery;
  X = Y = -16;
  SkyPart(*this, 0, TexStageSky, 1, 1, 256, 256);
}

void TSky_StageSelect::Move() {
  TOBJ::Move();
  // Pinned at (X, Y) every step, after the base move.
  Parts[0]->MoveTo(float(X), float(Y));
  ApplyMenuSceneRule(*this);
}

// ---------------------------------------------------------------------------
// Puff rows

namespace {
// Indexed by layer 0..5: layer 0 has the lowest priority and the largest scale.
constexpr uint16_t kPuffPriority[6] = {20000, 21000, 22000, 24600, 24900, 25200};
constexpr float kPuffScale[6] = {1.7f, 1.5f, 1.3f, 1.0f, 0.9f, 0.9f};
// Speed factor per layer, from 1.0 for layer 0 down to 0.05 for layer 5.
float LayerFactor(int32_t L) { return 1.0f - 0.19f * float(L); }
}  // namespace

TCloud::TCloud(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Layer_) : TOBJ(Owner) {
  Name = "TCloud";
  X = X_;
  Y = Y_;
  Group = GroupScenery;
  Layer = std::clamp(Layer_, 0, 5);
  // Example: layer 3 with the counter at 7 gives priority 24607.
  const uint16_t prio = uint16_t(kPuffPriority[Layer] + CloudPriorityCounter);
  CloudPriorityCounter = CloudPriorityCounter >= 200 ? 0 : CloudPriorityCounter + 1;
  TJoint* j = fx::AddPivotPart(*this, 0, 64, 64, 32, 32, float(X), float(Y), prio, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  PuffPattern(s);
  j->SetAngle(Random(4095));
  const float sc = kPuffScale[Layer];
  // Three times wider than tall, so a layer 0 puff is 5.1 by 1.7.
  s.SetScale(3 * sc, sc);
  // Hidden until the first Move decides visibility.
  s.Visible = 0;
  s.SetColorComponent(240, 2);
  if (Layer >= 4) s.SetColorComponent(200, 0);
}

void TCloud::Move() {
  TSpriteEX& s = *Parts[0]->Sprite;
  fx::PositionFromSpriteRounded(*this);
  s.ShadeByAngle(2500, 0x884400, 2.0f);
  // Example: at speed 5, layer 0 steps -10 and layer 5 steps -0.5; at speed 7, layer 0 steps -20.
  const float dx = LayerFactor(Layer) * (-10.0f - float(ScrollS(*this) - 5) * 5.0f);
  Parts[0]->MoveBy(dx, 0);
  const int32_t half = sky::PuffSpacing[Layer] / 2;
  // Killed half a spacing past the edge it is heading for; a dx of zero counts as rightward.
  if ((dx < 0 && X < -half) || (dx >= 0 && X > 640 + half)) Kill();
  s.Visible = (EffectLevel > 0 && Y <= 550 && CloudsOn) ? 1 : 0;
  ApplyMenuSceneRule(*this);
  TOBJ::Move();
}

TCloudMaker::TCloudMaker(TOBJList* Owner, int32_t Y_) : TOBJ(Owner) {
  Name = "TCloudMaker";
  Y = Y_;
  Group = GroupScenery;
  if (!Owner) return;
  for (int L = 0; L < 6; ++L) {
    const int32_t spacing = sky::PuffSpacing[L];
    // Covers the 640-wide screen plus two spare puffs: a spacing of 100 gives 8 puffs at x 0..700,
    // each at its layer's row with up to 8 pixels of jitter.
    for (int k = 0, n = 640 / spacing + 2; k < n; ++k)
      Owner->Add(new TCloud(Owner, k * spacing, Random(16) + Rows[size_t(L)] - 8 + Y, L));
  }
}

void TCloudMaker::Move() {
  const int32_t S = ScrollS(*this);
  // Y follows the vertical scroll, clamped to 0..1024, and new puffs use it as their base row.
  if (Owner) Y = std::clamp(WrapAdd(Y, Owner->ScrollOffsetY), 0, 1024);
  for (int L = 0; L < 6; ++L) {
    const int32_t spacing = sky::PuffSpacing[L];
    // Travel always grows, using the magnitude of S - 5; at speed 5, layer 0 gains 10 a step.
    Travel[size_t(L)] += LayerFactor(L) * float(std::abs(S - 5) * 5 + 10);
    // Once a layer has travelled past its spacing, a puff enters half a spacing beyond the right
    // edge (or the left edge for a negative speed), and the excess travel is dropped.
    if (Travel[size_t(L)] > float(spacing)) {
      const int32_t x = S >= 0 ? 640 + spacing / 2 : -(spacing / 2);
      if (Owner) Owner->Add(new TCloud(Owner, x, Random(16) + Rows[size_t(L)] - 8 + Y, L));
      Travel[size_t(L)] = 0;
    }
  }
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// Cloud banks

TCloud3::TCloud3(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Layer_, uint16_t Alpha_, uint16_t X1, uint16_t Y1,
                 uint16_t X2, uint16_t Y2, TCloudMaker4* Maker_)
    : TOBJ(Owner) {
  Name = "TCloud3";
  X = X_;
  Y = Y_;
  Group = GroupScenery;
  Layer = std::clamp(Layer_, 0, 2);
  Speed = sky::BankSpeed[Layer];
  Alpha = Alpha_;
  Maker = Maker_;
  // Without a maker, MakerY is set to Y - 360, so the bank's first Move keeps it at its own Y.
  MakerY = Maker_ ? Maker_->Y : Y - 360;
  static constexpr uint16_t kPriority[3] = {19800, 19900, 20000};
  TJoint* j = AddBlankPart(0, X, Y, 128, 140 + 16 * Layer, kPriority[Layer], sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexStageEnemy, X1, Y1, X2, Y2);
  s.SetColorComponent(fx::LowByte(Alpha), 0);
  s.Squeeze = 1;
  s.SqueezeDivisor = 2.0f;
}

void TCloud3::Move() {
  // While its maker lives, each bank sits 360 below the maker's Y, so banks rise and fall with the
  // vertical scroll.
  if (TCloudMaker4* m = Maker.Get()) MakerY = m->Y;
  TJoint& j = *Parts[0];
  j.MoveTo(float(X), float(MakerY + 360));
  j.Sprite->SetColorComponent(fx::LowByte(Alpha), 0);
  // Example: at speed 5 the bank moves by -Speed; each unit of speed above 5 adds another 5
  // leftward.
  const int32_t dx = -Speed - (ScrollS(*this) - 5) * 5;
  j.MoveBy(float(dx), 0);
  fx::PositionFromSpriteRounded(*this);
  if ((dx < 0 && X < -350) || (dx >= 0 && X > 1152)) Kill();
  j.Sprite->Visible = (Y <= 550 && CloudsOn) ? 1 : 0;
  ApplyMenuSceneRule(*this);
  TOBJ::Move();
}

TCloudMaker4::TCloudMaker4(TOBJList* Owner, int32_t Y_) : TOBJ(Owner) {
  Name = "TCloudMaker4";
  Y = Y_;
  Group = GroupScenery;
  Id = NextObjectId++;
  // Four source rectangles, 30 wide and 385..512 tall, at x 385, 417, 449 and 481.
  for (int i = 0; i < 4; ++i) Tiles[size_t(i)] = {385 + 32 * i, 385, 415 + 32 * i, 512};
  for (int g = 0; g < 3; ++g)
    for (int j = 0; j < 4; ++j) {
      // Three groups of four positions, 128 apart, running from x -448 to 960, with each position
      // filled on both layers.
      const int32_t x = 512 * g - 448 + 128 * j;
      AddBank(x, 0, Tiles[size_t(j)]);
      AddBank(x, 1, Tiles[size_t(j)]);
    }
}

void TCloudMaker4::AddBank(int32_t BX, int32_t Layer, const TTileRect& R) {
  if (!Owner) return;
  Owner->Add(new TCloud3(Owner, BX, Y + 350, Layer, uint16_t(sky::BankAlpha[Layer]), uint16_t(R.Left),
                         uint16_t(R.Top), uint16_t(R.Right), uint16_t(R.Bottom), this));
}

void TCloudMaker4::Move() {
  const int32_t S = ScrollS(*this);
  if (Owner) Y = std::clamp(WrapAdd(Y, Owner->ScrollOffsetY), 0, 1024);
  for (int i = 0; i < 2; ++i) {
    int32_t& t = Travel[size_t(i)];
    int32_t& n = Next[size_t(i)];
    // At neutral speed, a layer's travel grows by its own BankSpeed.
    t += (S - 5) * 5 + sky::BankSpeed[i];
    if (std::abs(t) < sky::BankSpacing) continue;
    if (t >= 0) {
      // The new bank enters at 960, moved back by the overshoot past 128, and 128 is taken off the
      // travel; with t at 130, the bank starts at 958 and t drops to 2.
      const int32_t x = 960 - (t - 128);
      t -= 128;
      AddBank(x, i, Tiles[size_t(n)]);
      // Tiles cycle forward 0..3 for banks entering on the right and backward for banks entering
      // on the left.
      n = n >= 3 ? 0 : n + 1;
    } else {
      // Mirrors the right side: with t at -130, the bank starts at -446 and t rises to -2.
      const int32_t x = -448 - (t + 128);
      t += 128;
      AddBank(x, i, Tiles[size_t(n)]);
      n = n <= 0 ? 3 : n - 1;
    }
  }
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// Storm tunnel

TCloud2::TCloud2(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Layer_, uint16_t Alpha_, uint16_t X1, uint16_t Y1,
                 uint16_t X2, uint16_t Y2)
    : TOBJ(Owner) {
  Name = "TCloud2";
  X = X_;
  Y = Y_;
  Group = GroupScenery;
  Id = NextObjectId++;
  Layer = std::clamp(Layer_, 0, 2);
  // The starting alpha is capped per layer, and Move raises it toward that same cap.
  Alpha = uint16_t(std::min<int32_t>(Alpha_, sky::TileAlphaCap[Layer]));
  Speed = sky::TileSpeed[Layer];
  static constexpr uint16_t kPriority[3] = {25000, 25100, 25200};
  TJoint* j = AddBlankPart(0, X, Y, 64, 64, kPriority[Layer], sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexStageEnemy, X1, Y1, X2, Y2);
  s.SetColorComponent(200, 1);
  s.SetColorComponent(200, 2);
  s.Layer = 80;
  s.LayerFade = 1;
  s.SetColorComponent(fx::LowByte(Alpha), 0);
  if (Layer == 1) s.Scale(2, 2);
  // Hidden only for layer 0 tiles while effects are off.
  s.Visible = (EffectLevel == 0 && Layer == 0) ? 0 : 1;
}

void TCloud2::Move() {
  TJoint& j = *Parts[0];
  fx::PositionFromSpriteRounded(*this);
  const int32_t S = ScrollS(*this);
  // Alpha rises by S / 5 each step (1 at speed 5) while it is below the cap.
  if (Alpha < sky::TileAlphaCap[Layer]) Alpha = uint16_t(Alpha + Div(S, 5));
  j.Sprite->SetColorComponent(fx::LowByte(Alpha), 0);
  j.MoveBy(float(5 - Speed - S), 0);
  // Layer 1 tiles are drawn at double size, so they are killed later, past -130 instead of -70.
  const int32_t left = Layer == 1 ? -130 : -70;
  if (X < left || Y > 544) Kill();
  TOBJ::Move();
}

TCloudMaker2::TCloudMaker2(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TCloudMaker2";
  Group = GroupScenery;
  static constexpr int32_t kLeft[4] = {130, 2, 258, 2};
  for (int g = 0; g < 4; ++g)
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        // Groups 0..3 hold 4 by 4 blocks of 30-pixel tiles starting at row 386; the index 16g + 4c
        // + r keeps each run of four consecutive indices in one column, top to bottom.
        const int32_t x0 = kLeft[g] + 30 * c, y0 = 386 + 30 * r;
        Tiles[size_t(16 * g + 4 * c + r)] = {x0, y0, x0 + 30, y0 + 30};
      }
  static constexpr int32_t kMirroredLeft[2] = {130, 258};
  for (int g = 4; g < 6; ++g)
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        const int32_t x0 = kMirroredLeft[g - 4] + 30 * c, y0 = 386 + 30 * r;
        // Groups 4 and 5 reuse the sources at x 130 and 258 mirrored: Left and Right are swapped
        // and the columns are stored in reverse order.
        Tiles[size_t(16 * g + 4 * (3 - c) + r)] = {x0 + 30, y0, x0, y0 + 30};
      }
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < 4; ++k) {
      // The opening columns at x 704 put layer 0 at y 0, 64, 128 and 192 (plus tiles 32..35 from y
      // 256) and layer 1 at y 0, 128, 256 and 384.
      AddTile(704, 64 * k * (j + 1), j, 0, k);
      if (j == 0) AddTile(704, 64 * k + 256, 0, 0, 32 + k);
    }
}

void TCloudMaker2::AddTile(int32_t TX, int32_t TY, int32_t Layer, int32_t Alpha, int32_t Tile) {
  if (!Owner || Tile < 0 || Tile >= int32_t(Tiles.size())) return;
  const TTileRect& r = Tiles[size_t(Tile)];
  Owner->Add(new TCloud2(Owner, TX, TY, Layer, uint16_t(Alpha), uint16_t(r.Left), uint16_t(r.Top),
                         uint16_t(r.Right), uint16_t(r.Bottom)));
}

void TCloudMaker2::Move() {
  TOBJList* w = Owner;
  // Fade grows by S / 5 every step and is added to each new tile's starting alpha, so later
  // columns begin more opaque.
  const int32_t S = ScrollS(*this);
  // 1.
  Fade = uint16_t(Fade + Div(S, 5));
  // 2.
  for (int i = 0; i < 2; ++i) {
    const int32_t spacing = sky::TileSpacing[i];
    int32_t& w8 = Wave[size_t(i)];
    // The amount added equals the distance a tile of this layer moves left each step, so
    // successive columns stay one spacing apart.
    Travel[size_t(i)] += sky::TileSpeed[i] + S - 5;
    if (Travel[size_t(i)] < spacing) continue;
    // Example: with a spacing of 64 and travel at 70, the column enters at 698.
    const int32_t x = 704 - (Travel[size_t(i)] - spacing);
    const int32_t alpha = sky::TileStartAlpha[i] + Fade;
    // Waves 0..7 use tiles 0..31, and layer 0 also fills its lower rows from tiles 32..63.
    if (w8 < 8) {
      for (int k = 0; k < 4; ++k) {
        AddTile(x, k * spacing, i, alpha, 4 * w8 + k);
        if (i == 0) AddTile(x, k * 64 + 256, 0, alpha, 32 + 4 * w8 + k);
      }
      w8 += 1;
      // SkyFlag is cleared after any column placed while layer 0's counter stands at 7.
      if (Wave[0] == 7 && w && w->SkyFlag) w->SkyFlag = 0;
      // After wave 7, the counter loops back to wave 4 until the distance passes 47300; then it
      // jumps to wave 16.
      if (w8 > 7) w8 = (w && w->ScrollDistance > 47300) ? 16 : 4;
    } else if (w8 < 20) {
      for (int k = 0; k < 4; ++k) {
        AddTile(x, k * spacing, i, alpha, 4 * w8 + k);
        if (i == 0) AddTile(x, k * 64 + 256, 0, alpha, 16 + 4 * w8 + k);
      }
      w8 += 1;
    }
    // The end runs once, even when both layers place their last column in
    // the same step.
    if (Wave[0] > 19 && Wave[1] > 19 && !Ended) {
      Ended = true;
      if (w) {
        SpawnObject(*w, "TBoxContrl", {5});
        w->SkyFlag = 1;
      }
      Kill();
    }
    // One spacing is removed per pass, keeping the overshoot for the next column's position.
    Travel[size_t(i)] -= spacing;
  }
  // 3. (The range is drawn every step.)
  const int32_t every = Random(30) + 20;
  if (Mod(Age, every) == 0 && w) {
    // Fast clouds enter at the right edge at a random height.
    const int32_t y = Random(400);
    w->Add(new TCloudFast(w, 640, y));
  }
  // 4.
  if (Mod(Age, 3) == 0 && Age > 60 && w)
    for (int i = 0; i < 4; ++i) SpawnObject(*w, "TRain", {Random(800) + 100, 0});
  // 5.
  if (ExEffects && Mod(Age, 6) == 0 && Age > 60 && w) {
    // With extra effects on, every sixth step after age 60 adds water at a random screen point.
    const int32_t x = Random(640);
    const int32_t y = Random(480);
    SpawnObject(*w, "TWaterControl", {x, y});
  }
  TOBJ::Move();
}

TCloudFast::TCloudFast(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TCloudFast";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  // The stretch varies per cloud and sets the width, with the height at a third of it.
  Stretch = float(Random(80)) / 10.0f + 12.0f;
  Angle = Random(4095);
  Spin = Random(64) - 32;
  // Appended as a new part after the existing ones.
  TJoint* j = AddBlankPart(PartCount, X, Y, 64, 64, 2000, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  PuffPattern(s);
  s.X += 32;
  s.Y += 32;
  s.SetAngle(Angle);
  s.SetScale(Stretch, Stretch / 3);
  s.MoveBy(float(X) + s.X, 0);
  s.SetColorComponent(240, 2);
  s.SetColorComponent(160, 0);
  s.LayerFade = 1;
}

void TCloudFast::Move() {
  TOBJ::Move();
  TJoint& j = *Parts[0];
  TSpriteEX& s = *j.Sprite;
  // Moves left by 40 plus twice the scroll speed each step: 50 at speed 5.
  j.MoveBy(float(-40 - 2 * ScrollS(*this)), 0);
  X = RoundToInt(s.X);
  // Killed once it has gone 600 past the left edge.
  if (X < -600) Kill();
  s.SetAngle(Angle);
  s.SetScale(1, 1);
  Angle = WrapAdd(Angle, Spin);
  s.SetScale(Stretch, Stretch / 3);
  // Only the angle handed to the sprite is masked with 4095; Angle itself keeps the WrapAdd
  // result.
  s.SetAngle(Angle & 4095);
  s.ShadeByAngle(2500, 0xAA8800, 1.0f);
}

// ---------------------------------------------------------------------------

static const bool kRegSky2 = RegisterObjectClass<TSky2>("TSky2");
// Each registration lets its class be created by name with the listed argument types.
static const bool kRegSkyStageSelect = RegisterObjectClass<TSky_StageSelect>("TSky_StageSelect");
static const bool kRegCloud = RegisterObjectClass<TCloud, int32_t, int32_t, int32_t>("TCloud");
static const bool kRegCloudMaker = RegisterObjectClass<TCloudMaker, int32_t>("TCloudMaker");
static const bool kRegCloudMaker4 = RegisterObjectClass<TCloudMaker4, int32_t>("TCloudMaker4");
static const bool kRegCloudMaker2 = RegisterObjectClass<TCloudMaker2>("TCloudMaker2");
// TCloud3 takes nine arguments, the last one an object; any object that is not a TCloudMaker4
// becomes a null maker through dynamic_cast, and the bank then keeps its own Y.
static const bool kRegCloud3 = RegisterObjectClass(
    "TCloud3",
    TObjectSignature{{TArgKind::Number, TArgKind::Number, TArgKind::Number, TArgKind::Number, TArgKind::Number,
                      TArgKind::Number, TArgKind::Number, TArgKind::Number, TArgKind::Object},
                     8},
    [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
      return new TCloud3(&W, A.Int(0), A.Int(1), A.Int(2), uint16_t(A.Int(3)), uint16_t(A.Int(4)),
                         uint16_t(A.Int(5)), uint16_t(A.Int(6)), uint16_t(A.Int(7)),
                         dynamic_cast<TCloudMaker4*>(A.Object(8)));
    });
static const bool kRegCloud2 = RegisterObjectClass<TCloud2, int32_t, int32_t, int32_t, uint16_t, uint16_t, uint16_t,
                                                   uint16_t, uint16_t>("TCloud2");
static const bool kRegCloudFast = RegisterObjectClass<TCloudFast, int32_t, int32_t>("TCloudFast");
