/*
 * Draws a blade trail that follows a joint's sprite. The trail keeps N samples, each an inner
 * point at the joint and an outer point computed from the joint's angle plus an offset. Every step
 * the history is shifted by Stride - 1 samples, and a new head is taken from the joint. The
 * samples between the old head and the new one are interpolated. Each sample owns one sprite quad,
 * which carries font-texture patterns and a second UV into the screen capture. Draw hands the
 * quads to the owner's sprite manager. The trace ends when the joint's holder is gone or shooting
 * is disabled.
 */
#include "effects/BladeTrace.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"

TBladeTrace::TBladeTrace(TOBJList* Owner, TJoint* Joint_, int32_t Radius_, int32_t PointCount, int32_t AngleOffset_,
                         TOBJ* JointOwner_)
    : TOBJ(Owner) {
  Name = "TBladeTrace";
  Group = GroupOverlay;
  Joint = Joint_;
  JointOwner = JointOwner_;
  Radius = Radius_;
  // With N held between Stride and MaxPoints, PatternCount = N / Stride is at least 1.
  N = std::clamp(PointCount, Stride, MaxPoints);
  PatternCount = N / Stride;
  AngleOffset = AngleOffset_;
  // Without a joint the trace starts at 0, 0 with angle 0 plus the offset.
  const float jx = Joint ? Joint->Sprite->X : 0.0f, jy = Joint ? Joint->Sprite->Y : 0.0f;
  X = RoundToInt(jx);
  Y = RoundToInt(jy);
  const int32_t a = Angle12(WrapAdd(Joint ? Joint->Angle : 0, AngleOffset));
  // Every inner sample starts at the joint, so the trace starts with no length.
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
  info.Height = uint16_t(std::clamp<int32_t>(Radius, 0, 65535));
  info.Color = 0xFFFFFFFFu;
  info.BlendMode = sbAlpha;
  // Example: a start at 320, 480 gives u0 = 0.5 and v0 = 0.55.
  const float u0 = float(X) / 640.0f, v0 = float(Y) / 960.0f + 0.05f;
  Quads.reserve(size_t(N));
  for (int32_t i = 0; i < N; ++i) {
    info.Priority = uint16_t(std::clamp<int32_t>(15100 + i, 0, 65535));
    auto s = std::make_unique<TSpriteEX>(info);
    for (int32_t j = 1; j <= PatternCount; ++j) {
      // Pattern j splits the texture's 64-texel span into 16 * j slices, and quad i takes slice i.
      // For example, with j = 1 quad 0 spans u 128..132, and with j = 2 it spans 128..130.
      const double slice = 16.0 * double(j);
      s->AddPattern(TexFont, uint16_t(128 + Trunc(64.0 * double(i) / slice)), 128,
                    uint16_t(128 + Trunc(64.0 * double(i + 1) / slice)), 191);
    }
    s->PatternIndex = 0;
    s->ApplyPattern();
    s->SetAnimate(1);
    // The quads with i above N - Stride start hidden.
    s->Visible = i <= N - Stride ? 1 : 0;
    s->SetColorComponent(196, 0);
    if (!ExEffects) {
      s->SetColorComponent(35, 1);
      s->SetColorComponent(46, 2);
      s->SetColorComponent(74, 3);
    }
    s->EffectMode = 3;
    s->SetSecondUV(u0 + float(i) / float(2 * N), v0, u0 + float(i + 1) / float(2 * N), v0 + 0.4f);
    Quads.push_back(std::move(s));
  }
  CollapseOntoFirst();
}

TBladeTrace::~TBladeTrace() = default;

void TBladeTrace::Move() {
  // The joint's holder is gone: nothing to follow.
  if (JointGone()) {
    Kill();
    TOBJ::Move();
    return;
  }
  const int32_t S = Stride;
  // 1. The blade may not strike: the trace ends (after this step).
  if (!Owner->ShootingEnabled) Kill();
  // 2. History shift by S - 1 samples.
  for (int32_t j = N - 1; j >= S - 1; --j) {
    const size_t d = size_t(j), s = size_t(j - (S - 1));
    InnerX[d] = InnerX[s];
    InnerY[d] = InnerY[s];
    OuterX[d] = OuterX[s];
    OuterY[d] = OuterY[s];
    if (j <= N - 2) SetQuad(j);
  }
  // 3. The new head.
  InnerX[0] = float(RoundToInt(Joint->Sprite->X));
  InnerY[0] = float(RoundToInt(Joint->Sprite->Y));
  const int32_t a = Angle12(WrapAdd(Joint->Angle, AngleOffset));
  SetOuter(0, a);
  // 4. The samples between the last head and the new one, along the
  // shorter turn.
  const int32_t d = AngleDiff(a, PrevAngle);
  const size_t last = size_t(S - 1);
  for (int32_t k = S - 2; k >= 1; --k) {
    // Positions move linearly from the previous head toward the new one. For example, with S = 4,
    // index 2 lies halfway (f = 0.5) and index 1 at f = 0.75.
    const double f = double(S - k) / double(S);
    InnerX[size_t(k)] = float(double(InnerX[last]) + double(InnerX[0] - InnerX[last]) * f);
    InnerY[size_t(k)] = float(double(InnerY[last]) + double(InnerY[0] - InnerY[last]) * f);
    SetOuter(k, RoundToInt(double(PrevAngle) - double(S - k) * double(d) / double(S)));
    SetQuad(k);
  }
  // 5.
  PrevAngle = a;
  SetQuad(0);
  // 6. The texture stretches over the part that has filled so far.
  if (Age > 0 && Age < N / S - 1)
    for (auto& q : Quads) q->NextPattern();
  // 7. The screen capture it bends.
  X = RoundToInt(Joint->Sprite->X);
  Y = RoundToInt(Joint->Sprite->Y);
  // Each quad's second UV is offset by 256 pixels and spans 1 / (4N) of the capture's width, where
  // the constructor used 1 / (2N).
  const double h = double(Y) / 960.0 + 0.05, l = (double(X) - 256.0) / 640.0;
  for (int32_t k = 0; k < N; ++k)
    Quads[size_t(k)]->SetSecondUV(float(l + double(k) / (4.0 * N)), float(h), float(l + double(k + 1) / (4.0 * N)),
                                  float(h + 0.4));
  TOBJ::Move();
}

int TBladeTrace::Draw() {
  // Nothing is queued when there is no owner or sprite manager.
  if (TSpriteEXManager* m = Owner ? Owner->Sprites.get() : nullptr)
    for (auto& q : Quads) m->Add(q.get());
  return 0;
}

static const bool kRegBladeTrace =
    RegisterObjectClass<TBladeTrace, TJoint*, int32_t, int32_t, int32_t>("TBladeTrace");
