/*
 * Builds and advances a ribbon that trails a joint. Parallel arrays hold an inner sample on the
 * joint's path and an outer sample placed by SetOuter at the joint's angle plus 1024, and one
 * additive sprite quad per sample draws the band. Each Move shifts the history one slot toward the
 * tail and writes a fresh head from the joint, or keeps the last head once JointGone reports the
 * holder freed. It sets Collapsed when tail and head coincide. Draw only hands the quads to the
 * owner's sprite manager, and the two subclasses differ only in the Kind passed here.
 */
#include "effects/HomingTrace.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"

THomingTraceBase::THomingTraceBase(TOBJList* Owner, TJoint* Joint_, int32_t Width_, int32_t PointCount,
                                   TOBJ* JointOwner_, int Kind)
    : TOBJ(Owner) {
  Group = Kind == 0 ? GroupEnemyShot : GroupOverlay;
  Damage = 1000;
  Joint = Joint_;
  JointOwner = JointOwner_;
  Width = Width_;
  // Keeps the sample arrays and the quad count inside MinPoints..MaxPoints, so a PointCount of 1
  // gives 2 samples.
  N = std::clamp(PointCount, MinPoints, MaxPoints);
  // Without a joint the ribbon starts at (0, 0) with angle 1024.
  const float jx = Joint ? Joint->Sprite->X : 0.0f, jy = Joint ? Joint->Sprite->Y : 0.0f;
  X = RoundToInt(jx);
  Y = RoundToInt(jy);
  InnerX.assign(size_t(N), float(X));
  InnerY.assign(size_t(N), float(Y));
  OuterX.assign(size_t(N), 0);
  OuterY.assign(size_t(N), 0);
  const int32_t a = WrapAdd(Joint ? Joint->Angle : 0, 1024);
  for (int32_t i = 0; i < N; ++i) SetOuter(i, a);
  PrevAngle = a;

  TSpriteCreateInfo info;
  info.Device = Owner ? Owner->Device : nullptr;
  info.X = int16_t(std::clamp<int32_t>(X, -32768, 32767));
  info.Y = int16_t(std::clamp<int32_t>(Y, -32768, 32767));
  info.Width = uint16_t(std::clamp<int32_t>(Width, 0, 65535));
  info.Height = info.Width;
  info.Color = 0xFFFFFFFFu;
  info.BlendMode = sbAdd;
  Quads.reserve(size_t(N));
  for (int32_t i = 0; i < N; ++i) {
    // Priorities rise along the chain: 15100 for the head quad and 15100 + i after it.
    info.Priority = uint16_t(std::clamp<int32_t>(15100 + i, 0, 65535));
    auto s = std::make_unique<TSpriteEX>(info);
    if (Kind == 0) {
      // Each quad takes its own slice of the pattern strip, so the chain shows the whole glow
      // once; with N = 4, quad 1 spans 161 to 193.
      s->AddPattern(TexEffects9, uint16_t(129 + Trunc(128.0 * i / N)), 1, uint16_t(129 + Trunc(128.0 * (i + 1) / N)),
                    127);
    } else {
      s->AddPattern(TexEffects9, uint16_t(16 + Trunc(16.0 * i / N)), 128, uint16_t(16 + Trunc(16.0 * (i + 1) / N)),
                    160);
      s->SetColorComponent(128, 1);
      s->SetColorComponent(128, 2);
    }
    s->Visible = 1;
    Quads.push_back(std::move(s));
  }
  CollapseOntoFirst();
}

THomingTraceBase::~THomingTraceBase() = default;

void THomingTraceBase::Move() {
  // 1. The history moves back by one sample.
  for (int32_t i = N - 1; i >= 1; --i) {
    // The loop runs from the tail down, so each sample is copied before its own source is
    // overwritten.
    const size_t d = size_t(i), s = size_t(i - 1);
    InnerX[d] = InnerX[s];
    InnerY[d] = InnerY[s];
    OuterX[d] = OuterX[s];
    OuterY[d] = OuterY[s];
    if (i <= N - 2) SetQuad(i);
  }
  // 2. The new head (the last one again once the joint's holder is gone).
  if (!JointGone()) {
    InnerX[0] = float(RoundToInt(Joint->Sprite->X));
    InnerY[0] = float(RoundToInt(Joint->Sprite->Y));
    PrevAngle = WrapAdd(Joint->Angle, 1024);
  }
  SetOuter(0, PrevAngle);
  SetQuad(0);
  X = RoundToInt(InnerX[0]);
  Y = RoundToInt(InnerY[0]);
  // 3. Every sample on the head's point: the shot has stopped or gone.
  const size_t o = size_t(N - 1);
  // The constructor fills every sample with the start point, so the Age guard keeps a ribbon still
  // on those samples from counting as collapsed.
  if (Age >= 1 && InnerX[o] == InnerX[0] && InnerY[o] == InnerY[0] && OuterX[o] == OuterX[0] &&
      OuterY[o] == OuterY[0])
    Collapsed = true;
  TOBJ::Move();
}

int THomingTraceBase::Draw() {
  // Without an owner or its sprite manager nothing is handed on.
  if (TSpriteEXManager* m = Owner ? Owner->Sprites.get() : nullptr)
    for (auto& q : Quads) m->Add(q.get());
  return 0;
}

THomingTrace::THomingTrace(TOBJList* Owner, TJoint* Joint, int32_t Width, int32_t PointCount, TOBJ* JointOwner)
    : THomingTraceBase(Owner, Joint, Width, PointCount, JointOwner, 0) {
  Name = "THomingTrace";
}

THomingTrace2::THomingTrace2(TOBJList* Owner, TJoint* Joint, int32_t Width, int32_t PointCount, TOBJ* JointOwner)
    : THomingTraceBase(Owner, Joint, Width, PointCount, JointOwner, 1) {
  Name = "THomingTrace2";
}

namespace {
template <class T>
bool RegisterTrace(const char* Name) {
  return RegisterObjectClass(
      Name, TObjectSignature{{TArgKind::Joint, TArgKind::Number, TArgKind::Number, TArgKind::Object}, 3},
      [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
        // The count check lets the fourth argument, the joint's holder, be left off; JointOwner
        // then stays null.
        return new T(&W, A.Joint(0), A.Int(1), A.Int(2), A.Count() > 3 ? A.Object(3) : nullptr);
      });
}
const bool kRegHomingTrace = RegisterTrace<THomingTrace>("THomingTrace");
const bool kRegHomingTrace2 = RegisterTrace<THomingTrace2>("THomingTrace2");
}  // namespace
