/*
 * Builds and animates the pointer sprites of menus, cutscenes and combat. Each constructor lays
 * out its parts as joints, usually chaining them onto part 0, so one move or fade of that joint
 * carries the group. Each Move then animates colour component 0, scale or angle step by step until
 * the object kills itself or its owner does. The menu bar and arrow answer their link interfaces
 * (items, index, position, show and hide), and the portrait replays its slide and glow whenever
 * Show or SetType is called. The lock and weak-point markers read their positions afresh each
 * step, from the owner's lock table or, through fx::TargetJoint, from a boss part held by a weak
 * reference, so they follow moving targets and end when those go.
 */
#include "effects/Markers.h"

#include <algorithm>

#include "core/Fades.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace fx {
// Returns null for a dead or vanished object and for an index outside the part table. A slot in
// range may itself be null, which callers treat the same way.
TJoint* TargetJoint(const TObjectRef<>& Target, int32_t Index) {
  TOBJ* o = Target.Get();
  if (!o || o->Dead || Index < 0 || Index >= MaxObjectParts) return nullptr;
  return o->Parts[size_t(Index)];
}
}  // namespace fx

namespace {
// Empty part slots are skipped, so this works for objects built with fewer parts than the table
// holds.
void SetAllVisible(TOBJ& o, bool On) {
  for (TJoint* j : o.Parts)
    if (j) j->Sprite->Visible = On ? 1 : 0;
}
}  // namespace

// ---------------------------------------------------------------------------
// TGlassCursor

TGlassCursor::TGlassCursor(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Width) : TGlassCursorLink(Owner) {
  Name = "TGlassCursor";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  CurX = TargetX = X_;
  CurY = TargetY = Y_;
  // The middle piece is a 16-pixel cell stretched Width/16 times. For Width 160 it spans 160
  // pixels from X+16, and the right cap then sits at X+176.
  const float across = float(Width) / 16.0f;
  // Row 0 is the additive orange highlight, row 1 a dark translucent shade, and row 2, only with
  // the extra effects, a distortion layer.
  const int rows = ExEffects ? 3 : 2;
  for (int row = 0; row < rows; ++row) {
    for (int k = 0; k < 3; ++k) {
      const int i = row * 3 + k;
      const int h = row == 0 ? 48 : 32;
      const uint16_t prio = row == 0 ? 189 : row == 1 ? 200 : 201;
      TJoint* j = AddBlankPart(i, X_, Y_, 16, h, prio, row == 0 ? sbAdd : sbAlpha);
      TSpriteEX& s = *j->Sprite;
      if (row == 0) {
        s.AddPattern(TexEffects9, uint16_t(48 + 16 * k), 1, uint16_t(64 + 16 * k), 48);
        fx::SetRGB(s, 220, 110, 0);
        s.Filter = 1;
      } else {
        s.AddPattern(TexEffects9, uint16_t(16 * k), 48, uint16_t(16 + 16 * k), 80);
        if (row == 1) {
          fx::SetRGBA(s, 0, 0, 0, 100);
          s.Filter = 0;
        } else {
          s.EffectMode = 2;
          s.EffectZoom = 1.3f;
        }
      }
      // The 48-pixel highlight row is raised 7 pixels relative to the 32-pixel rows.
      const float dy = row == 0 ? -7.0f : 0.0f;
      if (k == 0) {
        j->MoveBy(0, dy);
      } else if (k == 1) {
        s.Scale(across, 1.0f);
        j->MoveBy(16, dy);
      } else {
        j->MoveBy(float(Width) + 16, dy);
      }
      // Every part after the first hangs on part 0, so Move only has to shift Parts[0] to carry
      // the whole bar.
      if (i > 0) Parts[0]->Add(j);
    }
  }
}

void TGlassCursor::Move() {
  TOBJ::Move();
  // Closes a third of the remaining gap each step, truncated, but at least one pixel. From 0
  // towards 100 it moves 33, 22, 15, 10, 6, ... and ends with single-pixel steps, landing exactly
  // on the target.
  auto step = [](int32_t target, int32_t current) {
    if (target == current) return 0;
    int32_t d = (target - current) / 3;
    if (d == 0) d = target > current ? 1 : -1;
    return d;
  };
  // CurX and CurY track the bar's drawn position; X and Y keep the place it was built at.
  const int32_t dx = step(TargetX, CurX);
  const int32_t dy = step(TargetY, CurY);
  CurX += dx;
  CurY += dy;
  if ((dx || dy) && Parts[0]) Parts[0]->MoveBy(float(dx), float(dy));
}

void TGlassCursor::AddItem(int32_t IX, int32_t IY) { Items.emplace_back(IX, IY); }

// Leaves the target alone, so the bar stays where it was until the next item is selected.
void TGlassCursor::ClearItems() {
  Items.clear();
  FIndex = 0;
}

// Wraps the index both ways, in 64 bits so a large Delta cannot overflow. With 4 items, index 0
// and Delta -1, the remainder is -1, which is corrected to 3; the bar then glides there in Move.
void TGlassCursor::MoveBy(int32_t Delta) {
  if (Items.empty()) return;
  const int64_t n = int64_t(Items.size());
  int64_t i = (int64_t(FIndex) + Delta) % n;
  if (i < 0) i += n;
  FIndex = int32_t(i);
  SetTarget(Items[size_t(FIndex)].first, Items[size_t(FIndex)].second);
}

void TGlassCursor::SelectLast() {
  if (Items.empty()) return;
  FIndex = int32_t(Items.size()) - 1;
  SetTarget(Items.back().first, Items.back().second);
}

void TGlassCursor::SetTarget(int32_t TX, int32_t TY) {
  TargetX = TX;
  TargetY = TY;
}

void TGlassCursor::Hide() { SetAllVisible(*this, false); }
void TGlassCursor::Show() { SetAllVisible(*this, true); }

// ---------------------------------------------------------------------------
// TArrow

TArrow::TArrow(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Kind) : TArrowLink(Owner) {
  Name = "TArrow";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  TJoint* j = fx::AddPivotPart(*this, 0, 32, 32, 16, 16, float(X_), float(Y_), 50, sbAdd);
  j->Sprite->AddPattern(TexGauge, 80, 304, 111, 335);
  // Kind picks one of four orientations, 1024 angle units apart; higher bits of Kind are ignored.
  j->SetAngle((Kind & 3) * 1024);
}

void TArrow::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  // Colour component 0 drops by 8 each step and is put back to 255 once it reads 0, giving the
  // repeating pulse.
  s.AddColorComponent(-8, 0);
  if (s.GetColorComponent(0) == 0) s.SetColorComponent(255, 0);
}

void TArrow::SetPos(int32_t PX, int32_t PY) {
  X = PX;
  Y = PY;
  // Only part 0 is moved; X and Y are kept equal to its position.
  Parts[0]->MoveTo(float(PX), float(PY));
}

void TArrow::Hide() { SetAllVisible(*this, false); }
void TArrow::Show() { SetAllVisible(*this, true); }

// ---------------------------------------------------------------------------
// TBustShot

TBustShot::TBustShot(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t TargetX, int32_t TargetY, int32_t Portrait_,
                     bool Mirrored)
    : TBustShotLink(Owner) {
  Name = "TBustShot";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  Portrait = Portrait_;
  // Portrait 0 uses the rifle sheets, any other value the blade sheets.
  TBXTexture* tex = Portrait == 0 ? TexWeaponRifle : TexWeaponBlade;
  TBXTexture* bump = Portrait == 0 ? TexWeaponRifleBump : TexWeaponBladeBump;
  auto pattern = [&](TSpriteEX& s) {
    // Mirrored swaps the left and right u bounds, flipping the picture horizontally.
    if (Mirrored) s.AddPattern(tex, 511, 64, 32, 511);
    else s.AddPattern(tex, 32, 64, 511, 511);
  };
  TJoint* j = AddBlankPart(0, X_, Y_, 480, 448, 10001, sbAlpha);
  pattern(*j->Sprite);
  // The portrait starts with component 0 at 0, and Move raises it by 8 a step.
  j->Sprite->SetColorComponent(0, 0);
  if (ExEffects) {
    // The distorted copy sits one priority below the portrait and hangs on it, so it follows the
    // slide.
    TJoint* g = AddBlankPart(1, X_, Y_, 480, 448, 10000, sbAlpha);
    TSpriteEX& s = *g->Sprite;
    pattern(s);
    fx::SetRGBA(s, 145, 145, 145, 130);
    s.EffectMode = 1;
    s.EffectZoom = 2.0f;
    s.BumpTexture = bump;
    s.EffectAmount = 0.0f;
    j->Add(g);
  }
  // Applies preset 0 before the slide target is set, so the glow starts from the first preset.
  SetType(0);
  j->SetTarget(TargetX, TargetY, 5);
}

void TBustShot::SetType(int32_t Type) {
  if (!ExEffects) return;
  struct TPreset {
    int32_t Alpha;
    float Target, Start;
    int32_t Colour;
  };
  // Each row holds the glow's alpha goal, effect amount goal, effect amount start and grey level.
  // Rows 1 and 3 both travel 2.7 in amount, which is 30 steps at 0.09 a step.
  static constexpr TPreset kPresets[5] = {
      {130, 2.4f, 0.0f, 145}, {194, 3.12f, 0.42f, 125}, {41, 3.12f, 0.42f, 255},
      {97, -3.12f, -5.82f, 255}, {82, 2.8f, 0.1f, 255}};
  int32_t colour = 0;
  // An out-of-range Type keeps the previous goals but paints the glow black (colour 0).
  if (Type >= 0 && Type < 5) {
    const TPreset& p = kPresets[Type];
    AlphaTarget = p.Alpha;
    AmountTarget = p.Target;
    AmountStart = p.Start;
    colour = p.Colour;
  }
  // Restarting the glow from component 0 at 0 and from AmountStart makes each SetType replay the
  // fade-in.
  if (TJoint* g = Parts[1]) {
    TSpriteEX& s = *g->Sprite;
    s.SetColorComponent(0, 0);
    fx::SetRGB(s, colour, colour, colour);
    s.EffectAmount = AmountStart;
  }
  AlphaCounter = 0;
}

void TBustShot::Move() {
  TOBJ::Move();
  TJoint* j = Parts[0];
  if (!j) return;
  j->Sprite->AddColorComponent(8, 0);
  if (ExEffects)
    if (TJoint* g = Parts[1]) {
      TSpriteEX& s = *g->Sprite;
      // Amount climbs by 0.09 until it reaches or passes its goal. It counts upward even for
      // preset 3, from -5.82 to -3.12.
      if (s.EffectAmount < AmountTarget) s.EffectAmount += 0.09f;
      // Alpha rises in steps of 8 and may overshoot its goal: for 130 it stops at 136, which still
      // fits LowByte.
      if (AlphaCounter < AlphaTarget) {
        AlphaCounter += 8;
        s.SetColorComponent(fx::LowByte(AlphaCounter), 0);
      }
    }
  // Approach carries the portrait a step toward the target set in the constructor.
  j->Approach();
}

void TBustShot::Show() {
  SetAllVisible(*this, true);
  if (TJoint* g = Parts[1]) g->Sprite->EffectAmount = AmountStart;
  if (TJoint* j = Parts[0]) {
    // Puts the portrait back at its start point and clears its fade, so the slide-in replays.
    j->MoveTo(float(X), float(Y));
    j->Sprite->SetColorComponent(0, 0);
  }
  AlphaCounter = 0;
}

void TBustShot::Hide() { SetAllVisible(*this, false); }

// ---------------------------------------------------------------------------
// TEyeLight

TEyeLight::TEyeLight(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TEyeLight";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  TJoint* a = fx::AddPivotPart(*this, 0, 128, 48, 60, 23, float(X_), float(Y_), 9999, sbAlpha);
  a->Sprite->AddPattern(TexWeaponRifle, 1, 1, 127, 47);
  fx::SetRGBA(*a->Sprite, 128, 128, 128, 128);
  // The alpha layer is stretched wide and flat; the additive layer b, attached to it, is less
  // flattened.
  a->Sprite->SetScale(1.44f, 0.2f);
  TJoint* b = fx::AddPivotPart(*this, 1, 128, 48, 60, 23, float(X_), float(Y_), 9998, sbAdd);
  b->Sprite->AddPattern(TexWeaponRifle, 1, 1, 127, 47);
  b->Sprite->SetScale(1.2f, 0.5f);
  a->Add(b);
}

void TEyeLight::Move() {
  TOBJ::Move();
  // The additive layer fades twice as fast as the alpha layer.
  Parts[0]->Sprite->AddColorComponent(-2, 0);
  Parts[1]->Sprite->AddColorComponent(-4, 0);
  if (Age > 90) Kill();
}

// ---------------------------------------------------------------------------
// TMarker

namespace {
// Guards every index into the owner's lock tables.
bool SlotValid(int32_t Slot) { return Slot >= 0 && Slot < LockSlotCount; }
}  // namespace

TMarker::TMarker(TOBJList* Owner, int32_t Slot) : TOBJ(Owner) {
  Name = "TMarker";
  Group = GroupEffect;
  LockSlot = Slot;
  // Without an owner or a valid slot the marker keeps the X and Y it already had.
  if (Owner && SlotValid(Slot)) {
    X = Owner->LockTargetPos[size_t(Slot)].X;
    Y = Owner->LockTargetPos[size_t(Slot)].Y;
  }
  TJoint* j = fx::AddPivotPart(*this, 0, 32, 32, 16, 16, float(X), float(Y), 700, sbAlpha);
  j->Sprite->AddPattern(TexEffects1, 193, 1, 223, 32);
  j->Sprite->SetScale(15.0f, 15.0f);
}

void TMarker::Move() {
  // A slot outside the table counts as lost.
  if (!Owner || !SlotValid(LockSlot) || Owner->LockLost[size_t(LockSlot)] || Owner->StageCleared) Kill();
  // Kill does not end this step: position and sprite still update, and TOBJ::Move runs last.
  if (Owner && SlotValid(LockSlot)) {
    const TIntPos& p = Owner->LockTargetPos[size_t(LockSlot)];
    X = p.X;
    Y = p.Y;
  }
  TJoint* j = Parts[0];
  j->MoveTo(float(X), float(Y));
  // Scale is applied before it is reduced, so the sprite shows 15, 13.5, ... 3, then stays at 1.5
  // after nine reductions.
  j->Sprite->SetScale(float(MarkScale), float(MarkScale));
  j->SetAngle(Spin);
  if (MarkScale > 2) MarkScale -= 1.5;
  // Spin goes from -1440 to 0 in ten steps of 144, turning the marker onto its final angle.
  if (Spin < 0) Spin += 144;
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TEnemyLockMarker

TEnemyLockMarker::TEnemyLockMarker(TOBJList* Owner, int32_t X_, int32_t Y_, float Scale) : TOBJ(Owner) {
  Name = "TEnemyLockMarker";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  FinalScale = Scale;
  // Starts at twice the final scale; the sprite's scale is first set in Move.
  CurScale = 2 * Scale;
  TJoint* j = fx::AddPivotPart(*this, 0, 128, 128, 64, 64, float(X_), float(Y_), 1500, sbAdd);
  j->Sprite->AddPattern(TexGauge, 385, 385, 512, 512);
  j->Sprite->SetColorComponent(0, 3);
}

void TEnemyLockMarker::Move() {
  TOBJ::Move();
  TJoint* j = Parts[0];
  // Shrinks by 0.1 a step and stops once CurScale is at or below FinalScale. The last value shown
  // is set before the last decrement, so it can be up to 0.1 above FinalScale.
  if (CurScale > FinalScale) {
    j->Sprite->SetScale(CurScale, CurScale);
    CurScale -= 0.1f;
  }
  // Turns 64 units every step for as long as it lives.
  j->Rotate(64);
}

// ---------------------------------------------------------------------------
// TWeakPoint2 and TWeakPointPart

TWeakPoint2::TWeakPoint2(TOBJList* Owner, TOBJ* Target_, int32_t PartIndex) : TOBJ(Owner) {
  Name = "TWeakPoint2";
  Group = GroupOverlay;
  Target = Target_;
  TargetPart = PartIndex;
}

void TWeakPoint2::Move() {
  // A dead target, a bad index or an empty part slot all end the pointer.
  TJoint* j = fx::TargetJoint(Target, TargetPart);
  if (!j) {
    // The boss part went away: nothing left to point at.
    Kill();
    TOBJ::Move();
    return;
  }
  const float x = j->Sprite->X, y = j->Sprite->Y;
  if (Owner) {
    // Every 20 steps three arrows are spawned, at angles 341, 1706 and 3071.
    if (Age % 20 == 0)
      for (int i = 0; i < 3; ++i)
        Owner->Add(new TWeakPointPart(Owner, Target.Get(), TargetPart, int16_t(341 + 1365 * i)));
    // For the first 270 steps the label sits 24 pixels below the part, over a 192 by 8 pixel black
    // bar; both are issued anew each step.
    if (Age < 270) {
      DrawText(Owner, "weak point", RoundToInt(x), RoundToInt(y) + 24, 0, 3);
      Owner->Add(new TBox(Owner, Trunc(x - 96), Trunc(y + 36), Trunc(x + 96), Trunc(y + 44), TBox::ModeBlack, 200,
                          255));
    }
  }
  // A part that has moved past the left edge of the screen also ends the pointer.
  if (Age > 300 || x < 0) Kill();
  TOBJ::Move();
}

TWeakPointPart::TWeakPointPart(TOBJList* Owner, TOBJ* Target_, int32_t PartIndex, int16_t Angle_) : TOBJ(Owner) {
  Name = "TWeakPointPart";
  Group = GroupOverlay;
  Target = Target_;
  TargetPart = PartIndex;
  Angle = Angle_;
  // With no target part the arrows start at (0, 0).
  float x = 0, y = 0;
  if (TJoint* t = fx::TargetJoint(Target, TargetPart)) {
    x = t->Sprite->X;
    y = t->Sprite->Y;
  }
  for (int i = 0; i < 2; ++i) {
    // The pivot lies 6 pixels left of the sprite, so the sprite is held away from the point it
    // turns about.
    TJoint* j = fx::AddPivotPart(*this, i, 32, 64, -6, 32, x, y, i == 0 ? 501 : 500, i == 0 ? sbAlpha : sbAdd);
    TSpriteEX& s = *j->Sprite;
    s.AddPattern(TexEffects9, 1, 161, 32, 224);
    // Both layers start with colour component 0 at 0.
    if (i == 0) fx::SetRGBA(s, 0, 0, 0, 0);
    else s.SetColorComponent(0, 0);
    s.SetScale(8, 8);
    j->SetAngle(Angle);
  }
  Parts[0]->Add(Parts[1]);
}

void TWeakPointPart::Move() {
  TOBJ::Move();
  // If the part is gone the arrow stays where it last was until Age passes 20.
  if (TJoint* t = fx::TargetJoint(Target, TargetPart)) Parts[0]->MoveTo(t->Sprite->X, t->Sprite->Y);
  // Each step both layers shrink by a tenth and brighten until part 0's scale is 1.5 or less. From
  // 8 that takes 16 steps (8 × 0.9^16 ≈ 1.48).
  if (Parts[0]->Sprite->ScaleX > 1.5f) {
    Parts[0]->Scale(0.9f, 0.9f);
    Parts[1]->Scale(0.9f, 0.9f);
    Parts[0]->Sprite->AddColorComponent(8, 0);
    Parts[1]->Sprite->AddColorComponent(64, 0);
  }
  if (Age > 20) Kill();
}

namespace {
// Registers each class with the factory under its name and constructor argument types; the &&
// chain runs the registrations in order during static initialisation.
const bool kRegistered =
    RegisterObjectClass<TGlassCursor, int32_t, int32_t, int32_t>("TGlassCursor") &&
    RegisterObjectClass<TArrow, int32_t, int32_t, int32_t>("TArrow") &&
    RegisterObjectClass<TBustShot, int32_t, int32_t, int32_t, int32_t, int32_t, bool>("TBustShot") &&
    RegisterObjectClass<TEyeLight, int32_t, int32_t>("TEyeLight") &&
    RegisterObjectClass<TMarker, int32_t>("TMarker") &&
    RegisterObjectClass<TEnemyLockMarker, int32_t, int32_t, float>("TEnemyLockMarker") &&
    RegisterObjectClass<TWeakPoint2, TOBJ*, int32_t>("TWeakPoint2") &&
    RegisterObjectClass<TWeakPointPart, TOBJ*, int32_t, int16_t>("TWeakPointPart");
}  // namespace
