/*
 * Builds a textured ribbon from a row of quad sprites, and an invisible hit box that passes its
 * hits on. TPolyLine2D keeps Segments + 1 centre points. SetPoint only stores a point and marks
 * the line dirty; the next Move rebuilds the left and right edges and puts every quad's corners on
 * them. Draw hands all the quads to the owner's sprite manager. TCollisionSpr is a W×H rectangle
 * that PlaceAt moves, and it forwards each hit it takes to its target.
 */
#include "effects/PolyLine.h"

#include <algorithm>
#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"

TPolyLine2D::TPolyLine2D(TOBJList* Owner, int32_t Segments_, int32_t HalfWidth_, TBXTexture* Texture,
                         TStripRect Rect_, uint8_t BlendMode)
    : TOBJ(Owner) {
  Name = "TPolyLine2D";
  Group = GroupOverlay;
  // Always 1 to 4096 quads; the point and edge arrays hold one entry more than that.
  Segments = std::clamp(Segments_, 1, 4096);
  HalfWidth = HalfWidth_;
  Rect = Rect_;
  Points.assign(size_t(Segments + 1), TVector2{0, 0});
  LeftEdge = Points;
  RightEdge = Points;
  TSpriteCreateInfo info;
  info.Device = Owner ? Owner->Device : nullptr;
  info.X = -100;
  info.Y = 0;
  info.Width = 16;
  info.Height = uint16_t(std::clamp<int32_t>(HalfWidth, 0, 65535));
  info.Color = 0xFFFFFFFFu;
  info.BlendMode = BlendMode;
  const double span = double(Rect.Right) - double(Rect.Left);
  Quads.reserve(size_t(Segments));
  for (int32_t i = 0; i < Segments; ++i) {
    // Each quad gets its own priority, 6000 plus its index.
    info.Priority = uint16_t(std::clamp<int32_t>(6000 + i, 0, 65535));
    auto s = std::make_unique<TSpriteEX>(info);
    // Each quad takes an equal slice of the rect's width. With Left 0, Right 64 and 4 segments the
    // slices are 0–16, 16–32, 32–48 and 48–64.
    const int32_t x1 = Rect.Left + Trunc(span * i / Segments), x2 = Rect.Left + Trunc(span * (i + 1) / Segments);
    s->AddPattern(Texture, uint16_t(std::clamp(x1, 0, 65535)), uint16_t(std::clamp(Rect.Top, 0, 65535)),
                  uint16_t(std::clamp(x2, 0, 65535)), uint16_t(std::clamp(Rect.Bottom, 0, 65535)));
    s->Visible = 1;
    Quads.push_back(std::move(s));
  }
}

TPolyLine2D::~TPolyLine2D() = default;

void TPolyLine2D::SetPoint(int32_t I, TVector2 P) {
  // Valid indices run from 0 to Segments; any other index is ignored.
  if (I < 0 || I > Segments) return;
  Points[size_t(I)] = P;
  Dirty = true;
}

void TPolyLine2D::SetAlpha(uint8_t A) {
  for (auto& q : Quads) q->SetColorComponent(A, 0);
}

void TPolyLine2D::AddAlpha(int32_t D) {
  for (auto& q : Quads) q->AddColorComponent(D, 0);
}

void TPolyLine2D::SetSegmentVisible(int32_t I, bool On) {
  // Quads run from 0 to Segments − 1; any other index is ignored.
  if (I < 0 || I >= Segments) return;
  Quads[size_t(I)]->Visible = On ? 1 : 0;
}

void TPolyLine2D::Rebuild() {
  const int32_t last = Segments;
  for (int32_t i = 0; i <= last; ++i) {
    // Inner points take their direction from both neighbours; the first and last points use the
    // one neighbour they have.
    const TVector2& a = Points[size_t(i == 0 ? 0 : i - 1)];
    const TVector2& b = Points[size_t(i == last ? last : i + 1)];
    // The direction along the line, turned a quarter (toward +y for +x).
    const double dx = double(b.X) - double(a.X), dy = double(b.Y) - double(a.Y);
    const double len = std::sqrt(dx * dx + dy * dy);
    double nx = 0, ny = 0;
    // If the two neighbours coincide, the normal stays 0 and both edges collapse onto the point.
    if (len > 0) {
      nx = -dy / len;
      ny = dx / len;
    }
    const TVector2& p = Points[size_t(i)];
    LeftEdge[size_t(i)] = {float(p.X + nx * HalfWidth), float(p.Y + ny * HalfWidth)};
    RightEdge[size_t(i)] = {float(p.X - nx * HalfWidth), float(p.Y - ny * HalfWidth)};
  }
  for (int32_t i = 0; i < Segments; ++i) {
    TSpriteEX& s = *Quads[size_t(i)];
    // Corners 0 and 1 sit on the left edge at this point and the next, and 2 and 3 on the right
    // edge, so neighbouring quads share their edge points.
    s.SetCornerPos(0, LeftEdge[size_t(i)].X, LeftEdge[size_t(i)].Y);
    s.SetCornerPos(1, LeftEdge[size_t(i + 1)].X, LeftEdge[size_t(i + 1)].Y);
    s.SetCornerPos(2, RightEdge[size_t(i)].X, RightEdge[size_t(i)].Y);
    s.SetCornerPos(3, RightEdge[size_t(i + 1)].X, RightEdge[size_t(i + 1)].Y);
  }
}

void TPolyLine2D::Move() {
  TOBJ::Move();
  // Edges are rebuilt only after a SetPoint, and at most once a step however many points changed.
  if (Dirty) {
    Rebuild();
    Dirty = false;
  }
}

int TPolyLine2D::Draw() {
  // The quads are handed over on every draw; with no owner or no manager nothing is drawn.
  if (TSpriteEXManager* m = Owner ? Owner->Sprites.get() : nullptr)
    for (auto& q : Quads) m->Add(q.get());
  return 0;
}

TCollisionSpr::TCollisionSpr(TOBJList* Owner, TOBJ* Target_, int32_t X_, int32_t Y_, int32_t W, int32_t H)
    : TOBJ(Owner) {
  Name = "TCollisionSpr";
  Group = GroupEnemyShot;
  Target = Target_;
  // Damage is copied once here; later changes to the target's Damage are not picked up.
  Damage = Target_ ? Target_->Damage : 0;
  X = X_;
  Y = Y_;
  TJoint* j = AddBlankPart(0, X, Y, W, H, 5000, sbAlpha);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexEffects9, 1, 1, 2, 2);
  // The hit area covers the box from 0, 0 to W, H.
  s.AddHitArea({0, 0}, {0, H}, {W, H}, {W, 0}, 1);
  s.Collidable = 1;
  s.Visible = 0;  // the box is never drawn
  s.X += float(W) / 2;
  s.Y += float(H) / 2;
  j->MoveTo(float(X), float(Y));
}

void TCollisionSpr::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  // The hit is passed on to the target only while the reference still yields it.
  if (TOBJ* t = Target.Get()) t->Hit(Other);
}

void TCollisionSpr::PlaceAt(float PX, float PY) {
  if (TJoint* j = Parts[0]) j->MoveTo(PX, PY);
  // X and Y keep the position truncated toward zero.
  X = Trunc(PX);
  Y = Trunc(PY);
}

namespace {
// The strips the game makes are cut from the scene's enemy picture.
const bool kRegPolyLine2D = RegisterObjectClass(
    "TPolyLine2D",
    TObjectSignature{{TArgKind::Number, TArgKind::Number, TArgKind::Number, TArgKind::Number, TArgKind::Number,
                      TArgKind::Number, TArgKind::Number}},
    [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
      // Arguments in order: segments, half width, rect left, top, right and bottom, then blend
      // mode.
      return new TPolyLine2D(&W, A.Int(0), A.Int(1), TexStageEnemy, TStripRect{A.Int(2), A.Int(3), A.Int(4), A.Int(5)},
                             uint8_t(A.Int(6)));
    });
const bool kRegCollisionSpr =
    RegisterObjectClass<TCollisionSpr, TOBJ*, int32_t, int32_t, int32_t, int32_t>("TCollisionSpr");
}  // namespace
