/*
 * Builds a three-part scenery object from one set of sheet cells: a hull, a wide band placed at x
 * 0, and a bump-effect haze copy of the hull hung on it. Each step slides the hull right and the
 * band left; the haze has no motion of its own.
 */
#include "actors/enemies/Submarine.h"

#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
// Cells of the episode's "submarine.bmp".
constexpr uint16_t kHullX1 = 1, kHullY1 = 321, kHullX2 = 512, kHullY2 = 512;
constexpr uint16_t kBandX1 = 1, kBandY1 = 257, kBandX2 = 512, kBandY2 = 320;
}  // namespace

TSubmarine::TSubmarine(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TSubmarine";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  // Each part's corner is placed on the point given.
  TJoint* hull = AddBlankPart(0, X, Y, 700, 192, 25001, sbAlpha);
  hull->Sprite->AddPattern(TexStageExtra, kHullX1, kHullY1, kHullX2, kHullY2);
  TJoint* band = AddBlankPart(1, 0, Y, 1200, 100, 25000, sbMultiply);
  band->Sprite->AddPattern(TexStageExtra, kBandX1, kBandY1, kBandX2, kBandY2);
  TJoint* haze = AddBlankPart(2, X, Y, 700, 192, 15000, sbAlpha);
  TSpriteEX& s = *haze->Sprite;
  s.AddPattern(TexStageExtra, kHullX1, kHullY1, kHullX2, kHullY2);
  s.SetColorComponent(140, 0);
  s.EffectMode = 1;
  s.EffectZoom = 1.0f;
  s.BumpTexture = TexStageExtra;
  s.EffectAmount = 2.0f;
  // Move shifts only parts 0 and 1, so hanging the haze on the hull is what keeps it over the
  // hull.
  hull->Add(haze);
}

void TSubmarine::Move() {
  TOBJ::Move();
  // Hull and band move 3 px apart per step.
  Parts[0]->MoveBy(2, 0);
  Parts[1]->MoveBy(-1, 0);
}

static const bool kRegSubmarine = RegisterObjectClass<TSubmarine, int32_t, int32_t>("TSubmarine");
