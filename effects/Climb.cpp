/*
 * Drives the sky sequence through fields shared on the owner. TVScroll and TDownScroll write a
 * per-step vertical offset into the owner's ScrollOffsetY, following a half-cosine profile. TSun2
 * reads that offset and the owner's SkyFlag to pick its phase. TVScroll spawns the sun at
 * mid-climb, and the sun adds a one-frame TFlare on each step it wants a flare. TSandStorm scrolls
 * its two strip rows until the stage distance ends it, then hands over to TStage5MusicControl.
 * Each class is registered by name at the bottom, so SpawnObject can build any of them from a
 * string.
 */
#include "effects/Climb.h"

#include <algorithm>
#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "effects/Lights.h"
#include "effects/Sky.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
// Scroll per step: the owner's ScrollSpeed, or 5 for an object with no owner.
int32_t ScrollS(const TOBJ& o) { return o.Owner ? o.Owner->ScrollSpeed : 5; }
// The half-cosine profile's step between two travel points (in table steps).
double ProfileStep(int32_t A, int32_t B) { return (double(CosTable[Angle12(A)]) - double(CosTable[Angle12(B)])) * 512.0; }
}  // namespace

// ---------------------------------------------------------------------------

TVScroll::TVScroll(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TVScroll";
  Group = GroupScenery;
}

void TVScroll::Move() {
  TOBJList* w = Owner;
  const int32_t S = ScrollS(*this);
  // 1.
  int32_t a = 0;
  // The offset is written in phases 0 to 2, phase 0 included, so the climb moves from its first
  // steps. b is the angle one step back; while b is still 0 or less, the previous offset stays.
  if (Phase <= 2) {
    // 2.048 per unit of travel maps Travel 1000 onto a = 2048, half a turn of the 4096-step
    // tables. Summed over that half turn, the steps add up to (1 - (-1)) * 512 = 1024 px. With
    // speed 5 at Travel 500, a = 1024 and b = 1014, giving a step of about 8 px, the steepest of
    // the climb.
    a = RoundToInt(double(Travel) * 2.048);
    const int32_t b = RoundToInt(double(Travel - S) * 2.048);
    // ProfileStep is negative while a rises from 0 to 2048, so the negation makes every step's
    // offset positive.
    if (b > 0 && w) w->ScrollOffsetY = -RoundToInt(ProfileStep(a, b));
  }
  // 2.
  switch (Phase) {
    case 0:
      // Phase 0 only waits for Travel 100 to play the sound; the offset has already been moving.
      if (Travel >= 100) {
        Phase = 1;
        fx::PlaySound(w, 11, 5);
      }
      break;
    case 1:
      // a >= 1024 is the middle of the profile (about Travel 500). The sun enters here at (540,
      // -220).
      if (a >= 1024) {
        Phase = 2;
        if (w) {
          w->Add(new TSunShine(w));
          w->Add(new TSun2(w, 540, -220));
          SpawnObject(*w, "TTransGene");
        }
      }
      break;
    case 2:
      // At a >= 2048 the profile is done. The offset is zeroed so the world stops moving, and
      // phase 3 never writes it again until the final reset.
      if (a >= 2048) {
        if (w) w->ScrollOffsetY = 0;
        Phase = 3;
      }
      break;
    case 3:
      // Phase 3 only counts on to Travel 2000 before handing the sky to TCloudMaker2 and ending.
      if (Travel > 2000) {
        if (w) {
          w->Add(new TCloudMaker2(w));
          w->ScrollOffsetY = 0;
        }
        Kill();
      }
      break;
    default:
      break;
  }
  // 3.
  Travel = WrapAdd(Travel, S);
  TOBJ::Move();
}

TDownScroll::TDownScroll(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TDownScroll";
  Group = GroupScenery;
  Y = 1024;
}

void TDownScroll::Move() {
  TOBJList* w = Owner;
  const int32_t S = ScrollS(*this);
  // The descent waits for Travel 500, then runs the climb's profile measured from there.
  if (Phase == 0 && Travel >= 500) {
    Phase = 1;
    fx::PlaySound(w, 26, 0);
  }
  if (Phase == 1) {
    const int32_t a = RoundToInt(double(Travel - 500) * 2.048);
    const int32_t b = RoundToInt(double(Travel - S - 500) * 2.048);
    // Both angles must be non-negative, so the first step of phase 1 (b below 0) writes nothing.
    // Without the climb's negation the steps are negative, taking the world back the 1024 px the
    // climb moved it.
    if (a >= 0 && b >= 0 && w) w->ScrollOffsetY = RoundToInt(ProfileStep(a, b));
    // a reaches 2048 at Travel 1500; the offset written just above is overwritten with 0 in the
    // same step.
    if (a >= 2048) {
      if (w) w->ScrollOffsetY = 0;
      Kill();
    }
  }
  Travel = WrapAdd(Travel, S);
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// Sun and flare

TSun2::TSun2(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TSun2";
  X = X_;
  Y = Y_;
  Group = GroupScenery;
  struct Row {
    int size;
    uint16_t prio;
    uint8_t blend;
    uint16_t x1, y1, x2, y2;
    int r, g, b, a;
  } rows[4] = {{320, 25400, sbAlpha, 128, 1, 255, 127, 160, 160, 160, 128},
               {1218, 25399, sbAdd, 1, 1, 127, 127, 255, 255, 255, 255},
               {190, 25398, sbAdd, 1, 1, 127, 127, 160, 255, 255, 192},
               {160, 25397, sbAdd, 1, 128, 127, 255, 255, 255, 255, 64}};
  for (int i = 0; i < 4; ++i) {
    const Row& r = rows[i];
    // Each row is one layer of the sun: size, priority, blend, texture rectangle and RGBA.
    TJoint* j = AddBlankPart(i, X, Y, r.size, r.size, r.prio, r.blend);
    TSpriteEX& s = *j->Sprite;
    s.AddPattern(TexStage1Bitmap6, r.x1, r.y1, r.x2, r.y2);
    // Moving the pivot by half the size puts it at the quad's centre, so MoveTo centres the disc
    // on (X, Y), as AddPivotPart does.
    s.X += float(r.size) / 2;
    s.Y += float(r.size) / 2;
    s.MoveTo(float(X), float(Y));
    fx::SetRGBA(s, r.r, r.g, r.b, r.a);
    // Parts 1 to 3 are added to part 0; the phases below move only part 0 directly.
    if (i > 0) Parts[0]->Add(j);
  }
  // The rain filter exists only with ExEffects set and an owner; otherwise RainLayer stays empty
  // and Kill skips it.
  if (ExEffects && Owner) RainLayer = SpawnObject(*Owner, "TRainFilter");
}

void TSun2::Kill() {
  // The Dead check keeps a rain layer that is already dead from being killed a second time.
  TOBJ::Kill();
  if (TOBJ* rain = RainLayer.Get())
    if (!rain->Dead) rain->Kill();
}

void TSun2::AddFlare(double Intensity) {
  if (Owner) Owner->Add(new TFlare(Owner, X, Y, float(Intensity)));
}

void TSun2::LayersUp() {
  // Raises each layer by 16 while it is below 500, so layers settle between 500 and 515.
  for (int i = 0; i < 4; ++i)
    if (TSpriteEX* s = Parts[size_t(i)]->Sprite.get(); s->Layer < 500) s->Layer += 16;
}

void TSun2::LayersDown() {
  // Lowers each layer by 4 while it is at 100 or more; from 500 that takes 100 calls to reach 100.
  for (int i = 0; i < 4; ++i)
    if (TSpriteEX* s = Parts[size_t(i)]->Sprite.get(); s->Layer >= 100) s->Layer -= 4;
}

void TSun2::Move() {
  TOBJList* w = Owner;
  // X and Y follow part 0's centre, so each flare is built where the sun now is.
  fx::PositionFromSpriteRounded(*this);
  const int32_t offset = w ? w->ScrollOffsetY : 0;
  const bool sky = w && w->SkyFlag != 0;
  // Phase 0 rises with the climb until the offset reads 0. Phase 1 holds a full flare while
  // SkyFlag is set. Phase 2 fades the flare once the flag clears. Phase 3 brings the flare back
  // when the flag returns. Phase 4 leaves once the world moves again.
  switch (Phase) {
    case 0:
      // The flare grows 0.02 per step, full after 50 steps, and only while SkyFlag is set.
      if (sky) AddFlare(std::min(0.02 * Timer, 1.0));
      // Part 0 shifts sideways by half the world's vertical step, against its sign; phase 4 shifts
      // it the other way.
      Parts[0]->MoveBy(float(-double(offset) / 2.0), 0);
      Timer += 1;
      LayersUp();
      if (offset == 0) {
        Phase = 1;
        Timer = 0;
      }
      break;
    case 1:
      AddFlare(1.0);
      if (!sky) {
        Phase = 2;
        Timer = 0;
      }
      break;
    case 2:
      // Timer 0 to 20 gives 1.0 down to 0.0; after that, no flare.
      if (Timer <= 20) AddFlare(1.0 - 0.05 * Timer);
      Timer += 1;
      LayersDown();
      if (sky) {
        Phase = 3;
        Timer = 0;
        if (w) w->Add(new TSunShine(w));
      }
      break;
    case 3:
      AddFlare(std::min(0.1 * Timer, 1.0));
      Timer += 1;
      // Layers are pinned at 500, so phase 4 always counts down from the same start.
      for (int i = 0; i < 4; ++i) Parts[size_t(i)]->Sprite->Layer = 500;
      if (offset != 0) {
        Phase = 4;
        Timer = 0;
      }
      break;
    case 4:
      Parts[0]->MoveBy(float(double(offset) / 2.0), 0);
      Timer += 1;
      // Timer is raised before the flare, so the flare reads 1.0 - 0.01 * Timer. At Timer 100 it
      // reaches 0 in the same step that LayersDown brings 500 to 100, and the sun is killed.
      AddFlare(1.0 - 0.01 * Timer);
      LayersDown();
      if (Parts[0]->Sprite->Layer <= 100) Kill();
      break;
    default:
      break;
  }
  TOBJ::Move();
}

TFlare::TFlare(TOBJList* Owner, int32_t X_, int32_t Y_, float Intensity) : TOBJ(Owner) {
  Name = "TFlare";
  X = X_;
  Y = Y_;
  Group = GroupScenery;
  double i = double(Intensity);
  if (!(i >= 0)) i = 0;  // also NaN
  if (i > 1) i = 1;
  // Intensity is clamped to 0..1 and then halved. At full intensity a channel of 255 becomes 128
  // (127.5 rounded away from zero).
  i /= 2;
  struct Row {
    int size;
    uint16_t prio;
    bool effects5;
    uint16_t x1, y1, x2, y2;
    int r, g, b;
    float scale;
    double k;
  } rows[10] = {{256, 2300, true, 0, 0, 255, 255, 255, 255, 255, 1.0f, 1.0},
                {128, 2200, false, 0, 127, 127, 255, 128, 48, 48, 2.0f, 1.8},
                {128, 2100, false, 129, 128, 255, 255, 96, 48, 48, 0.5f, 1.5},
                {128, 2000, false, 0, 128, 127, 255, 128, 64, 64, 0.2f, 0.6},
                {128, 1900, false, 0, 128, 127, 255, 96, 96, 48, 0.3f, 0.2},
                {128, 1800, false, 0, 128, 127, 255, 255, 255, 255, 0.9f, -0.3},
                {128, 1700, false, 129, 128, 255, 255, 48, 48, 32, 0.3f, -0.5},
                {128, 1600, false, 0, 128, 127, 255, 96, 255, 96, 0.4f, -0.9},
                {128, 1500, false, 129, 128, 255, 255, 160, 96, 96, 1.5f, -1.0},
                {256, 1400, false, 129, 128, 255, 255, 128, 128, 196, 1.5f, -2.0}};
  // Each disc sits at the screen centre (320, 240) plus k times the light's offset from it. k = 1
  // is on the light; negative k lies across the centre. For a light at (540, -220), k = -1 puts
  // the disc at (100, 700).
  const double dx = double(X) - 320, dy = double(Y) - 240;
  for (int p = 0; p < 10; ++p) {
    const Row& r = rows[p];
    const float px = float(320 + Trunc(r.k * dx)), py = float(240 + Trunc(r.k * dy));
    TJoint* j = fx::AddPivotPart(*this, p, r.size, r.size, float(r.size) / 2, float(r.size) / 2, px, py, r.prio, sbAdd);
    TSpriteEX& s = *j->Sprite;
    s.AddPattern(r.effects5 ? TexEffects5 : TexEffects4, r.x1, r.y1, r.x2, r.y2);
    fx::SetRGB(s, RoundToInt(r.r * i), RoundToInt(r.g * i), RoundToInt(r.b * i));
    s.SetScale(r.scale, r.scale);
    // Disc 0 is built but hidden.
    if (p == 0) s.Visible = 0;
  }
}

void TFlare::Move() {
  // Killed on its first Move, so each flare shows for one step; the sun adds a new one on every
  // step it wants a flare.
  Kill();
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// Sandstorm

TSandStorm::TSandStorm(TOBJList* Owner, int32_t, int32_t) : TOBJ(Owner) {
  Name = "TSandStorm";
  Group = GroupOverlay;
  // Stage 4 uses TexStageSea, any other stage TexStageStorm; the two constructor numbers are not
  // read.
  TBXTexture* tex = (Owner && Owner->Stage == 4) ? TexStageSea : TexStageStorm;
  for (int i = 0; i < 8; ++i) {
    // Row one: eight strips 160 wide at x = 160 * i, each showing a 32-pixel column of the
    // texture.
    TJoint* j = AddBlankPart(i, 160 * i, 0, 160, 480, 18000, sbMultiply);
    j->Sprite->AddPattern(tex, uint16_t(32 * i), 0, uint16_t(32 * i + 31), 255);
    fx::SetRGB(*j->Sprite, 144, 160, 160);
  }
  for (int i = 0; i < 8; ++i) {
    // Row two: eight strips 96 wide at x = 96 * i, drawn from the texture's lower band.
    TJoint* j = AddBlankPart(8 + i, 96 * i, 0, 96, 480, 8001, sbMultiply);
    j->Sprite->AddPattern(tex, uint16_t(32 * i), 64, uint16_t(32 * i + 31), 192);
  }
}

void TSandStorm::Move() {
  TOBJ::Move();
  TOBJList* w = Owner;
  const bool shown = w && (w->Stage == 4 || fx::SelectedEpisode(w) == 4);
  // Hidden strips neither scroll nor test the end distance, so the storm only ends while shown.
  if (!shown) {
    for (int i = 0; i < 16; ++i) Parts[size_t(i)]->Sprite->Visible = 0;
    return;
  }
  struct Row {
    int first;
    float step, left, wrap;
  } rows[2] = {{0, -32, -160, 1280}, {8, -16, -96, 768}};
  for (const Row& r : rows)
    for (int i = r.first; i < r.first + 8; ++i) {
      TJoint& j = *Parts[size_t(i)];
      // A strip past its left limit jumps right by its row's full width (8 x 160 = 1280, or 8 x 96
      // = 768), so the row wraps with no gap. Strips beyond x = 640 are hidden.
      j.MoveBy(r.step, 0);
      if (j.Sprite->X < r.left) j.Sprite->MoveByInt(int16_t(r.wrap), 0);
      j.Sprite->Visible = j.Sprite->X <= 640 ? 1 : 0;
    }
  // Ending: TBoxContrl with 5, music stopped, a controller that restarts it, then the storm is
  // killed.
  if (w->ScrollDistance >= 39200) {
    SpawnObject(*w, "TBoxContrl", {5});
    fx::MusicStopAll(w);
    w->Add(new TStage5MusicControl(w));
    Kill();
  }
}

TStage5MusicControl::TStage5MusicControl(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TStage5MusicControl";
  Group = GroupOverlay;
}

void TStage5MusicControl::Move() {
  TOBJ::Move();
  // Age must equal 180 exactly, so the music starts once, in the same step the controller ends.
  if (Age == 180) {
    fx::MusicPlayLooped(Owner, 1);
    Kill();
  }
}

// ---------------------------------------------------------------------------

static const bool kRegVScroll = RegisterObjectClass<TVScroll>("TVScroll");
// Each name is bound to its constructor's extra argument types; this is how SpawnObject builds
// these objects from a string.
static const bool kRegDownScroll = RegisterObjectClass<TDownScroll>("TDownScroll");
static const bool kRegSun2 = RegisterObjectClass<TSun2, int32_t, int32_t>("TSun2");
static const bool kRegFlare = RegisterObjectClass<TFlare, int32_t, int32_t, float>("TFlare");
static const bool kRegSandStorm = RegisterObjectClass<TSandStorm, int32_t, int32_t>("TSandStorm");
static const bool kRegStage5MusicControl = RegisterObjectClass<TStage5MusicControl>("TStage5MusicControl");
