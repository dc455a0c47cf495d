/*
 * Builds full-screen filter objects, each a set of 640 x 480 parts showing an off-screen texture
 * taken from the owner list. The constructors and DeviceRestored both go through the subclass's
 * BuildParts, which calls BuildPart once per slot, so a reset rebuilds the parts in the same slots
 * with the same settings. The glass-cube backdrop also spawns its cube maker by name and, in Move,
 * ramps its distortion and fade in, or back out once Close has been called, killing itself when
 * fully faded. The four filter classes are registered by name at the end.
 */
#include "effects/Filters.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

TFilterBase::TFilterBase(TOBJList* Owner) : TOBJ(Owner) { Group = GroupScreen; }

TJoint* TFilterBase::BuildPart(int Index, TBXTexture* Texture, uint16_t Priority, uint8_t Blend) {
  // AddBlankPart replaces a part already in the slot but counts it again:
  // keep the count where it was so resets never run it up.
  const int32_t before = PartCount;
  const bool replacing = Parts[size_t(Index)] != nullptr;
  TJoint* j = AddBlankPart(Index, 0, 0, 640, 480, Priority, Blend);
  if (!j) return nullptr;
  if (replacing) PartCount = before;
  TSpriteEX& s = *j->Sprite;
  // The one-pixel inset needs more than 2 pixels each way; a smaller texture would leave an empty
  // or inverted rectangle.
  if (Texture && Texture->Width > 2 && Texture->Height > 2) {
    s.AddPattern(Texture, 1, 1, uint16_t(Texture->Width - 1), uint16_t(Texture->Height - 1));
  } else {
    // Without its target the layer has nothing to show: an untextured quad
    // would cover the screen.
    s.Visible = 0;
  }
  return j;
}

// Only BuildParts runs again, so Closing and CubeMaker keep their state across a reset.
void TFilterBase::DeviceRestored() { BuildParts(); }

// ---------------------------------------------------------------------------

TAlphaEffectFilter::TAlphaEffectFilter(TOBJList* Owner) : TFilterBase(Owner) {
  Name = "TAlphaEffectFilter";
  BuildParts();
}

void TAlphaEffectFilter::BuildParts() {
  TBXTexture* t = Owner ? Owner->TextureAlphaLayer() : nullptr;
  // Both parts show the same alpha target, one at 19001 and one at 19002.
  BuildPart(0, t, 19001, sbAlpha);
  BuildPart(1, t, 19002, sbAlpha);
}

TAddEffectFilter::TAddEffectFilter(TOBJList* Owner) : TFilterBase(Owner) {
  Name = "TAlphaEffectFilter";
  BuildParts();
}

void TAddEffectFilter::BuildParts() {
  BuildPart(0, Owner ? Owner->TextureAdditiveLayer() : nullptr, 12000, sbAdd);
}

TRainFilter::TRainFilter(TOBJList* Owner) : TFilterBase(Owner) {
  Name = "TRainFilter";
  BuildParts();
}

void TRainFilter::BuildParts() {
  TBXTexture* t = Owner ? Owner->TextureSceneLayer() : nullptr;
  TJoint* j = BuildPart(0, t, 249, sbAlpha);
  if (!j) return;
  TSpriteEX& s = *j->Sprite;
  // The scene texture is its own bump source, at zoom 0.8 and amount 4.
  s.EffectMode = 1;
  s.EffectZoom = 0.8f;
  s.BumpTexture = t;
  s.EffectAmount = 4.0f;
}

TGlassCubeFilter::TGlassCubeFilter(TOBJList* Owner, int32_t Mode) : TFilterBase(Owner) {
  Name = "TGlassCubeFilter";
  BuildParts();
  if (Owner) CubeMaker = SpawnObject(*Owner, "TGlassCubeMaker", {Mode});
}

void TGlassCubeFilter::BuildParts() {
  TBXTexture* t = Owner ? Owner->TextureSceneLayer() : nullptr;
  TJoint* j = BuildPart(0, t, 15000, sbAlpha);
  if (!j) return;
  TSpriteEX& s = *j->Sprite;
  // The backdrop starts with component 0 at 0 and fades in by 6 a step in Move; a rebuild after a
  // reset starts it there again.
  s.SetColorComponent(0, 0);
  s.EffectMode = 1;
  s.EffectZoom = 1.0f;
  s.BumpTexture = t;
  s.EffectAmount = 0.0f;
}

void TGlassCubeFilter::Close() {
  // With no maker left, or one not derived from TGlassCubeMakerLink, the cast gives null and only
  // the backdrop fades.
  if (auto* m = dynamic_cast<TGlassCubeMakerLink*>(CubeMaker.Get())) m->StartClosing();
  Closing = true;
}

void TGlassCubeFilter::Move() {
  TOBJ::Move();
  TJoint* j = Parts[0];
  if (!j) return;
  TSpriteEX& s = *j->Sprite;
  if (!Closing) {
    // Opening, zoom climbs by 0.05 from 1 toward 2 (about 20 steps) and the amount from 0 toward
    // 1.3 (about 26); closing runs them back down.
    if (s.EffectZoom < 2.0f) s.EffectZoom += 0.05f;
    if (s.EffectAmount < 1.3f) s.EffectAmount += 0.05f;
    s.AddColorComponent(6, 0);
  } else {
    if (s.EffectZoom > 1.0f) s.EffectZoom -= 0.05f;
    if (s.EffectAmount > 0.0f) s.EffectAmount -= 0.05f;
    s.AddColorComponent(-4, 0);
    // The backdrop kills itself once component 0 has faded to 0.
    if (s.GetColorComponent(0) == 0) Kill();
  }
}

namespace {
// && stops at the first registration that returns false, so the later ones run only if every
// earlier one succeeded.
const bool kRegistered = RegisterObjectClass<TAlphaEffectFilter>("TAlphaEffectFilter") &&
                         RegisterObjectClass<TAddEffectFilter>("TAddEffectFilter") &&
                         RegisterObjectClass<TRainFilter>("TRainFilter") &&
                         RegisterObjectClass<TGlassCubeFilter, int32_t>("TGlassCubeFilter");
}  // namespace
