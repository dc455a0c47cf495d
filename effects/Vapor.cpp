/*
 * Runs vapour trails. TVaporControl appends a segment at a trail's head and links the old head and
 * the new segment both ways. Each step, a segment reads its position back from its sprite,
 * measures the distance and angle to its older neighbour, and stretches and turns to meet it while
 * fading by 24 and taking the scene's tint. Killing a segment clears its newer neighbour's
 * Previous, which hides that neighbour from its next step on.
 */
#include "effects/Vapor.h"

#include <algorithm>
#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {
constexpr int32_t kVaporLimit = 6000;

// The tint of the trail in each scene; 0 for none.
uint32_t SceneTint(int Stage) {
  // Stage 0 and the menu scene share one tint. Stages without a case return 0, which skips the
  // shading in Move.
  switch (Stage) {
    case 0:
    case SceneMenu: return 0xAA8800;
    case 1: return 0x88FF22;
    case 2: return 0xFFFDBE;
    case 4: return 0x95D1D8;
    default: return 0;
  }
}
}  // namespace

TVapor2::TVapor2(TOBJList* Owner, int32_t X_, int32_t Y_, TVapor2* Prev) : TOBJ(Owner) {
  Name = "TVapor2";
  X = X_;
  Y = Y_;
  Group = GroupEffect;
  Previous = Prev;
  // The width starts at 0.3 plus Random(10) hundredths; Move drifts it by -0.01 plus Random(10)
  // thousandths each step.
  Width = 0.3 + Random(10) * 0.01;
  Rot = Random(4095);
  Spin = Random(64) - 32;
  const uint16_t prio = uint16_t(fx::TakePriority(VaporPriorityCounter, kVaporLimit, fx::VaporCounterStart));
  TJoint* j = fx::AddPivotPart(*this, 0, 32, 32, 16, 16, float(X), float(Y), prio, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 33, 129, 64, 160);
  s.Visible = 0;
  const int32_t speed = Owner ? Owner->ScrollSpeed : 0;
  // The alpha scales with the scroll speed: speed 10 gives 196 and speed 5 gives 98.
  s.SetColorComponent(fx::LowByte(RoundToInt(double(speed) / 10.0 * 196.0)), 0);
}

void TVapor2::Move() {
  TSpriteEX& s = *Parts[0]->Sprite;
  // 1.
  fx::PositionFromSprite(*this);
  // 2.
  int32_t len = 1, a = 0;
  TVapor2* prev = Previous.Get();
  if (prev) {
    const double dx = double(X) - double(prev->X), dy = double(Y) - double(prev->Y);
    // The length is the distance to the older segment plus 1. A neighbour 30 px to the left gives
    // a length of 31, a stretch of 31 / 16, about 1.9, and an angle pointing back along it.
    len = RoundToInt(std::sqrt(dx * dx + dy * dy)) + 1;
    a = Mod(RoundToInt(fx::ArcAngle(dy, dx)), 4096);
  } else {
    s.Visible = 0;
  }
  // 3.
  s.AddColorComponent(-24, 0);
  // At Age 0 this overrides the hiding above, so even an unlinked segment shows for its first
  // step. After that, a segment hidden for lack of a neighbour never shows again.
  if (Age == 0) s.Visible = 1;
  // 4.
  s.SetAngle(Rot);
  // The scale is reset to 1 under the old angle before the spin, so the stretch below is set fresh
  // each step and does not compound.
  s.SetScale(1, 1);
  Rot = WrapAdd(Rot, Spin);
  s.SetAngle(Rot);
  s.SetScale(float(std::max(double(len) / 16.0, 2.0 * Width)), float(Width));
  // The 70 px shift is applied while the sprite is turned to Rot alone, before it is turned by the
  // neighbour's angle.
  s.MoveByInt(-70, 0);
  s.SetAngle(Mod(WrapAdd(Rot, a), 4096));
  // 5.
  if (Owner)
    if (uint32_t tint = SceneTint(Owner->Stage)) s.ShadeByAngle(2500, tint, 1.0f);
  // 6.
  Width = Width - 0.01 + Random(10) * 0.001;
  // 7.
  if (fx::OutsideWideField(X, Y)) Kill();
  TOBJ::Move();
}

void TVapor2::Kill() {
  TOBJ::Kill();
  // Clearing the link makes the newer segment hide on its next step, which ends the visible trail
  // there.
  if (TVapor2* next = Next.Get()) next->Previous = nullptr;
}

TVaporControl::TVaporControl(TOBJList* Owner, int32_t TrailCount) : TOBJ(Owner) {
  Name = "TVaporControl";
  Group = GroupOverlay;
  // TrailCount is held to 0..4096; a negative count gives no trails.
  Heads.resize(size_t(std::clamp(TrailCount, 0, 4096)));
}

TVapor2* TVaporControl::Head(int32_t Index) const {
  if (Index < 0 || size_t(Index) >= Heads.size()) return nullptr;
  TVapor2* h = Heads[size_t(Index)].Get();
  // A head flagged Dead but not yet freed counts as empty, so AddPoint starts a new chain instead
  // of linking to it.
  return h && !h->Dead ? h : nullptr;
}

void TVaporControl::AddPoint(int32_t PX, int32_t PY, int32_t Index) {
  if (Index < 0 || size_t(Index) >= Heads.size() || !Owner) return;
  TVapor2* head = Head(Index);
  // The old head becomes the new segment's Previous and gets the new segment as its Next; the new
  // segment then becomes the head.
  auto* seg = new TVapor2(Owner, PX, PY, head);
  if (head) head->Next = seg;
  Heads[size_t(Index)] = seg;
  Owner->Add(seg);
}

void TVaporControl::ClearTrails() {
  for (auto& h : Heads) h = nullptr;
}

static const bool kRegVapor2 = RegisterObjectClass(
    "TVapor2", TObjectSignature{{TArgKind::Number, TArgKind::Number, TArgKind::Object}, 2},
    [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
      // If the third argument is not a TVapor2, dynamic_cast gives null and the segment starts a
      // chain of its own.
      return new TVapor2(&W, A.Int(0), A.Int(1), dynamic_cast<TVapor2*>(A.Object(2)));
    });
static const bool kRegVaporControl = RegisterObjectClass<TVaporControl, int32_t>("TVaporControl");
