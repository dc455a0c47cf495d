/*
 * Builds sword and beam trails as chains of quads over arrays of inner and outer points.
 * TEnemyBladeTraceBase follows one part of a target. Each step it shifts its points back by Stride
 * - 1 slots, puts the joint's position and angle at the head, and interpolates the slots in
 * between. Its own quad list goes to the sprite manager in Draw, and it kills itself once the part
 * can no longer be found. TBoss2BeamTrace keeps one part per point and is fed from outside through
 * ResetTrail and PushPoint; Fade drives its alpha and collision in Move.
 */
#include "effects/EnemyTraces.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"

namespace {
TJoint* JointOf(TOBJ* o, int32_t Index) {
  // Null for a missing or dead object or an index outside the parts, so a freed or dying target
  // ends the trail.
  if (!o || o->Dead || Index < 0 || Index >= MaxObjectParts) return nullptr;
  return o->Parts[size_t(Index)];
}
}  // namespace

// ---------------------------------------------------------------------------
// Enemy blade trails

TEnemyBladeTraceBase::TEnemyBladeTraceBase(TOBJList* Owner, TOBJ* Target_, int32_t PartIndex, int32_t Radius_,
                                           int32_t PointCount, int32_t StartOffset, int32_t AngleOffset_, int Kind)
    : TOBJ(Owner), FKind(Kind) {
  Group = GroupOverlay;
  Target = Target_;
  TargetPart = PartIndex;
  Radius = Radius_;
  // PatternCount is the number of whole strides in N: with Stride 16, N = 100 gives 6.
  N = std::clamp(PointCount, Stride, MaxPoints);
  PatternCount = N / Stride;
  AngleOffset = AngleOffset_;
  TJoint* j = JointOf(Target_, PartIndex);
  X = j ? RoundToInt(j->Sprite->X) : 0;
  Y = j ? RoundToInt(j->Sprite->Y) : 0;
  // With no joint, the trail starts at (0, 0) with angle StartOffset.
  const int32_t a = Angle12(WrapAdd(j ? j->Angle : 0, StartOffset));
  InnerX.assign(size_t(N), float(X));
  InnerY.assign(size_t(N), float(Y));
  OuterX.assign(size_t(N), 0);
  OuterY.assign(size_t(N), 0);
  for (int32_t i = 0; i < N; ++i) SetOuter(i, a);
  PrevAngle = a;

  TSpriteCreateInfo info;
  info.Device = Owner ? Owner->Device : nullptr;
  info.X = int16_t(std::clamp<int32_t>(X, -32768, 32767));
  info.Y = int16_t(std::clamp<int32_t>(Y, -32768, 32767));
  info.Width = 5;
  // Each quad is 5 wide and Radius tall, clamped to the 16-bit fields.
  info.Height = uint16_t(std::clamp<int32_t>(Radius, 0, 65535));
  info.BlendMode = sbAlpha;
  const float u0 = float(X) / 640.0f, v0 = float(Y) / 960.0f + 0.05f;
  Quads.reserve(size_t(N));
  for (int32_t i = 0; i < N; ++i) {
    // Priority rises by one per slot, from 25100 for kind 1 or 20000 otherwise.
    info.Priority = uint16_t(std::clamp<int32_t>((Kind == 1 ? 25100 : 20000) + i, 0, 65535));
    auto s = std::make_unique<TSpriteEX>(info);
    // Pattern k spreads the texture strip over Stride * k quads, so each quad's slice narrows as k
    // grows. With Stride 16 and the TexFont strip, quad 0 takes x 128..132 in pattern 1 and
    // 128..130 in pattern 2.
    for (int32_t k = 1; k <= PatternCount; ++k) {
      const double slice = double(Stride) * double(k);
      if (Kind == 1)
        s->AddPattern(TexStageBoss, uint16_t(144 + Trunc(184.0 * double(i) / slice)), 511,
                      uint16_t(144 + Trunc(184.0 * double(i + 1) / slice)), 224);
      else
        s->AddPattern(TexFont, uint16_t(128 + Trunc(64.0 * double(i) / slice)), 128,
                      uint16_t(128 + Trunc(64.0 * double(i + 1) / slice)), 191);
    }
    s->PatternIndex = 0;
    s->ApplyPattern();
    s->SetAnimate(1);
    // The last Stride - 1 slots are hidden: with N = 64 and Stride 16, quads 0 to 48 show.
    s->Visible = i <= N - Stride ? 1 : 0;
    s->SetColorComponent(196, 0);
    if (Kind == 2) {
      // The fixed tint is set only without ExEffects; with ExEffects the quad keeps its default
      // colour.
      if (!ExEffects) {
        s->SetColorComponent(35, 1);
        s->SetColorComponent(46, 2);
        s->SetColorComponent(74, 3);
      }
      s->EffectMode = 3;
      // The second UV starts from the start point's screen position, with 1/(2N) of width per quad
      // and 0.4 of height.
      s->SetSecondUV(u0 + float(i) / float(2 * N), v0, u0 + float(i + 1) / float(2 * N), v0 + 0.4f);
    }
    Quads.push_back(std::move(s));
  }
  CollapseOntoFirst();
}

TEnemyBladeTraceBase::~TEnemyBladeTraceBase() = default;

TJoint* TEnemyBladeTraceBase::Joint() const { return JointOf(Target.Get(), TargetPart); }

void TEnemyBladeTraceBase::Move() {
  // Kind 1 runs the base Move before following the joint; the other kinds run it after.
  if (FKind == 1) TOBJ::Move();
  if (Joint()) {
    Step();
  } else {
    // The sword's holder is gone: nothing left to follow.
    Kill();
  }
  if (FKind != 1) TOBJ::Move();
}

void TEnemyBladeTraceBase::Step() {
  TJoint* joint = Joint();
  const int32_t S = Stride;
  // Slots shift back by Stride - 1, going from the end so no source is overwritten before it is
  // read; slot Stride - 1 receives the old head. Quads are rebuilt only up to N - 2.
  for (int32_t j = N - 1; j >= S - 1; --j) {
    const size_t d = size_t(j), s = size_t(j - (S - 1));
    InnerX[d] = InnerX[s];
    InnerY[d] = InnerY[s];
    OuterX[d] = OuterX[s];
    OuterY[d] = OuterY[s];
    if (j <= N - 2) SetQuad(j);
  }
  // The head is the joint's rounded position; its outer point uses the joint's angle plus
  // AngleOffset.
  InnerX[0] = float(RoundToInt(joint->Sprite->X));
  InnerY[0] = float(RoundToInt(joint->Sprite->Y));
  const int32_t a = Angle12(WrapAdd(joint->Angle, AngleOffset));
  SetOuter(0, a);
  const int32_t d = AngleDiff(a, PrevAngle);  // PrevAngle - a, signed
  const size_t last = size_t(S - 1);
  // Slots Stride - 2 down to 1 lie between the new head and the old head now in slot Stride - 1.
  // Slot k sits (Stride - k)/Stride of the way towards the head: with Stride 16, an old head at x
  // 0 and a new one at x 32, slot 1 gets 30 and slot 14 gets 4.
  for (int32_t k = S - 2; k >= 1; --k) {
    const double f = double(S - k) / double(S);
    InnerX[size_t(k)] = float(double(InnerX[last]) + double(InnerX[0] - InnerX[last]) * f);
    InnerY[size_t(k)] = float(double(InnerY[last]) + double(InnerY[0] - InnerY[last]) * f);
    // The outer angle steps the same way from PrevAngle by d: going from 1000 to 1160 (d = -160),
    // slot 1 gets 1150 and slot 14 gets 1020.
    SetOuter(k, RoundToInt(double(PrevAngle) - double(S - k) * double(d) / double(S)));
    SetQuad(k);
  }
  PrevAngle = a;
  SetQuad(0);
  // Patterns advance once per step for Age 1 through N / Stride - 2.
  if (Age > 0 && Age < N / S - 1)
    for (auto& q : Quads) q->NextPattern();
  X = RoundToInt(joint->Sprite->X);
  Y = RoundToInt(joint->Sprite->Y);
  if (FKind == 2) {
    // Kind 2's second UV is rebuilt from the new position each step, with 1/(4N) of width per
    // quad.
    const double h = double(Y) / 960.0 + 0.05, l = (double(X) - 256.0) / 640.0;
    for (int32_t k = 0; k < N; ++k)
      Quads[size_t(k)]->SetSecondUV(float(l + double(k) / (4.0 * N)), float(h),
                                    float(l + double(k + 1) / (4.0 * N)), float(h + 0.4));
  }
}

int TEnemyBladeTraceBase::Draw() {
  // The quads stay owned by Quads; the manager gets raw pointers each frame. Nothing is drawn
  // without an owner or sprite manager.
  if (TSpriteEXManager* m = Owner ? Owner->Sprites.get() : nullptr)
    for (auto& q : Quads) m->Add(q.get());
  return 0;
}

TEnemyBladeTrace::TEnemyBladeTrace(TOBJList* Owner, TOBJ* Target, int32_t PartIndex, int32_t Radius,
                                   int32_t PointCount)
    : TEnemyBladeTraceBase(Owner, Target, PartIndex, Radius, PointCount, 1024, -163, 1) {
  Name = "TEnemyBladeTrace";
}

TEnemyBladeTrace2::TEnemyBladeTrace2(TOBJList* Owner, TOBJ* Target, int32_t PartIndex, int32_t Radius,
                                     int32_t PointCount, int32_t AngleOffset)
    : TEnemyBladeTraceBase(Owner, Target, PartIndex, Radius, PointCount, AngleOffset, AngleOffset, 2) {
  Name = "TEnemyBladeTrace2";
}

// ---------------------------------------------------------------------------
// TBoss2BeamTrace

TBoss2BeamTrace::TBoss2BeamTrace(TOBJList* Owner, int32_t Width_, int32_t PointCount) : TOBJ(Owner) {
  Name = "TBoss2BeamTrace";
  Group = GroupEnemyShot;
  Damage = 1000;
  Width = Width_;
  // One quad per part: never more than the parts an object has.
  N = std::clamp(PointCount, 1, MaxObjectParts);
  InnerX.assign(size_t(N), 0);
  InnerY.assign(size_t(N), 0);
  OuterX.assign(size_t(N), 0);
  OuterY.assign(size_t(N), 0);
  Angles.assign(size_t(N), 0);
  for (int32_t i = 0; i < N; ++i) {
    // Each part is a Width square at priority 15100 + i, additive; its corners are placed later by
    // SetCorners.
    TJoint* j = AddBlankPart(i, 0, 0, Width, Width, uint16_t(15100 + i), sbAdd);
    TSpriteEX& s = *j->Sprite;
    s.AddPattern(TexEffects9, uint16_t(129 + Trunc(128.0 * double(i) / double(N))), 1,
                 uint16_t(129 + Trunc(128.0 * double(i + 1) / double(N))), 127);
    // The hit area is Width by 2 * Width. Parts start uncollidable and with alpha 0 until Fade
    // raises it.
    s.AddHitArea({0, 0}, {0, 2 * Width}, {Width, 2 * Width}, {Width, 0}, 1);
    s.Collidable = 0;
    s.SetColorComponent(0, 0);
  }
}

void TBoss2BeamTrace::SetCorners(int32_t I) {
  TSpriteEX& s = *Parts[size_t(I)]->Sprite;
  const size_t i = size_t(I), n = size_t(std::min(I + 1, N - 1));
  s.SetCornerPos(0, InnerX[i], InnerY[i]);
  s.SetCornerPos(1, InnerX[n], InnerY[n]);
  s.SetCornerPos(2, OuterX[i], OuterY[i]);
  s.SetCornerPos(3, OuterX[n], OuterY[n]);
}

void TBoss2BeamTrace::Move() {
  TOBJ::Move();
  // With Fade 0, alpha and collision stay as they are.
  if (Fade == 0) return;
  for (int32_t i = 0; i < N; ++i) {
    TSpriteEX& s = *Parts[size_t(i)]->Sprite;
    s.AddColorComponent(Fade, 0);
    // Collision is on only while alpha reads exactly 255.
    s.Collidable = s.GetColorComponent(0) == 255 ? 1 : 0;
  }
}

void TBoss2BeamTrace::MoveBy(float DX, float DY) {
  for (int32_t i = 0; i < N; ++i) Parts[size_t(i)]->MoveBy(DX, DY);
}

// Every point collapses onto (PX, PY), with its outer point Width along Angle itself, without the
// quarter turn PushPoint adds. Every quad is drawn on point 0.
void TBoss2BeamTrace::ResetTrail(float PX, float PY, int32_t Angle) {
  const size_t a = size_t(Angle12(Angle));
  for (int32_t i = 0; i < N; ++i) {
    Angles[size_t(i)] = 0;
    InnerX[size_t(i)] = PX;
    InnerY[size_t(i)] = PY;
    OuterX[size_t(i)] = PX + float(Width) * CosTable[a];
    OuterY[size_t(i)] = PY + float(Width) * SinTable[a];
  }
  for (int32_t i = 0; i < N; ++i) {
    TJoint* j = Parts[size_t(i)];
    j->SetAngle(0);
    TSpriteEX& s = *j->Sprite;
    s.SetCornerPos(0, InnerX[0], InnerY[0]);
    s.SetCornerPos(1, InnerX[0], InnerY[0]);
    s.SetCornerPos(2, OuterX[0], OuterY[0]);
    s.SetCornerPos(3, OuterX[0], OuterY[0]);
  }
}

void TBoss2BeamTrace::PushPoint(float PX, float PY, int32_t Angle) {
  // Points shift back one slot, going from the end; quads 1 to N - 2 are rebuilt, and the last
  // quad keeps its corners.
  for (int32_t i = N - 1; i >= 1; --i) {
    InnerX[size_t(i)] = InnerX[size_t(i - 1)];
    InnerY[size_t(i)] = InnerY[size_t(i - 1)];
    OuterX[size_t(i)] = OuterX[size_t(i - 1)];
    OuterY[size_t(i)] = OuterY[size_t(i - 1)];
    Angles[size_t(i)] = Angles[size_t(i - 1)];
    if (i <= N - 2) {
      // The turn first (it turns the hit quad), then the corners.
      Parts[size_t(i)]->SetAngle(Angles[size_t(i)]);
      SetCorners(i);
    }
  }
  InnerX[0] = PX;
  InnerY[0] = PY;
  // The outer edge is turned a quarter turn (1024 of 4096) from Angle: Angle 0 puts the outer
  // point at (PX, PY + Width).
  Angles[0] = Angle12(WrapAdd(Angle, 1024));
  OuterX[0] = PX + float(Width) * CosTable[size_t(Angles[0])];
  OuterY[0] = PY + float(Width) * SinTable[size_t(Angles[0])];
  // Quad 0 is rebuilt only once the new head is in place.
  SetCorners(0);
}

namespace {
// The three registrations are joined with && into one flag, each with its constructor argument
// types.
const bool kRegistered =
    RegisterObjectClass<TEnemyBladeTrace, TOBJ*, int32_t, int32_t, int32_t>("TEnemyBladeTrace") &&
    RegisterObjectClass<TEnemyBladeTrace2, TOBJ*, int32_t, int32_t, int32_t, int32_t>("TEnemyBladeTrace2") &&
    RegisterObjectClass<TBoss2BeamTrace, int32_t, int32_t>("TBoss2BeamTrace");
}  // namespace
