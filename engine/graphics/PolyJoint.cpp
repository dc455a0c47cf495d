/*
 * Implements the joint tree. The child list checks every index and ignores one that is out of
 * range. Each transform changes the joint's own sprite and carries the children through MoveByImpl
 * or RotateImpl, which count the depth so that descent stops at kMaxJointDepth. Angles run in 4096
 * steps, masked with 0xFFF. Gliding takes one SetTarget, then one Approach call per step.
 */
#include "engine/graphics/PolyJoint.h"

#include "engine/base/Numeric.h"

TJoint::TJoint(const TSpriteCreateInfo& Info) : Sprite(std::make_unique<TSpriteEX>(Info)) {
  Sprite->Visible = 1;
  Angle = 0;
  PartIndex = -1;
  FollowParentAngle = 0;
}

TJoint::~TJoint() = default;

int32_t TJoint::Add(TJoint* Child) {
  Items.push_back(Child);
  return Count() - 1;
}

void TJoint::Insert(int32_t Index, TJoint* Child) {
  // An Index equal to Count appends at the end.
  if (Index < 0 || Index > Count()) return;
  Items.insert(Items.begin() + Index, Child);
}

void TJoint::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  Items.erase(Items.begin() + Index);
}

TJoint* TJoint::GetChild(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return Items[Index];
}

int32_t TJoint::IndexOf(const TJoint* Child) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items[i] == Child) return i;
  return -1;
}

void TJoint::MoveByImpl(float DX, float DY, int Depth) {
  Sprite->MoveBy(DX, DY);
  // The joint at the depth limit still moves; only its children are left where they are.
  if (Depth >= kMaxJointDepth) return;
  for (TJoint* c : Items)
    if (c) c->MoveByImpl(DX, DY, Depth + 1);
}

void TJoint::MoveBy(float DX, float DY) { MoveByImpl(DX, DY, 0); }

void TJoint::MoveTo(float X, float Y) {
  // The delta is taken before the pivot moves. The children start at depth 1, since the root
  // counts as depth 0.
  const float dx = X - Sprite->X, dy = Y - Sprite->Y;
  Sprite->MoveTo(X, Y);
  for (TJoint* c : Items)
    if (c) c->MoveByImpl(dx, dy, 1);
}

void TJoint::MoveLocal(float DX, float DY) {
  Sprite->MoveLocal(DX, DY);
  const int32_t a = Angle12(Angle);
  const double c = SpriteCos[a], s = SpriteSin[a];
  const float cx = static_cast<float>(DX * c - DY * s);
  const float cy = static_cast<float>(DX * s + DY * c);
  for (TJoint* ch : Items)
    if (ch) ch->MoveByImpl(cx, cy, 1);
}

void TJoint::RotateImpl(int32_t D, bool Keep, int Depth) {
  D = Angle12(D);
  Angle = (Angle + D) & 0xFFF;
  const float px = Sprite->X, py = Sprite->Y;
  if (Depth < kMaxJointDepth) {
    for (TJoint* c : Items) {
      if (!c) continue;
      const int32_t before = c->Angle;
      const float cx = c->Sprite->X, cy = c->Sprite->Y;
      // Turn the child's subtree about this pivot, then put the child's own
      // pivot where the turn takes it.
      c->Sprite->X = px;
      c->Sprite->Y = py;
      c->RotateImpl(D, false, Depth + 1);
      float nx, ny;
      RotatePointAbout(D, px, py, cx, cy, nx, ny);
      c->Sprite->X = nx;
      c->Sprite->Y = ny;
      // before - c->Angle is exactly the turn the child has just gained, so this undoes the
      // child's own orientation change about its new pivot.
      if (Keep && c->FollowParentAngle == 0) c->RotateImpl(before - c->Angle, false, Depth + 1);
    }
  }
  Sprite->Rotate(D);
}

void TJoint::Rotate(int32_t DA) { RotateImpl(DA, false, 0); }

void TJoint::RotateKeep(int32_t DA) { RotateImpl(DA, true, 0); }

void TJoint::RotateSprite(int32_t DA) {
  const int32_t d = Angle12(DA);
  Angle = (Angle + d) & 0xFFF;
  Sprite->Rotate(d);
}

void TJoint::Scale(float FX, float FY) {
  Sprite->Scale(FX, FY);
  const float px = Sprite->X, py = Sprite->Y;
  for (TJoint* c : Items) {
    if (!c) continue;
    // A child's offset from the pivot is scaled by moving the child by offset times (F - 1): a
    // child 10 to the right with FX 2 moves by 10 and ends 20 to the right.
    const float dx = static_cast<float>((double(c->Sprite->X) - px) * (double(FX) - 1.0));
    const float dy = static_cast<float>((double(c->Sprite->Y) - py) * (double(FY) - 1.0));
    c->MoveByImpl(dx, dy, 1);
  }
}

void TJoint::SetScale(float FX, float FY) {
  // Takes the sprite back by the reciprocal of its current scale first, then applies the new one,
  // so the children's offsets follow both steps.
  Scale(1.0f / Sprite->ScaleX, 1.0f / Sprite->ScaleY);
  Scale(FX, FY);
}

void TJoint::SetTarget(int32_t X, int32_t Y, int32_t NewDivisor) {
  TargetX = X;
  TargetY = Y;
  Divisor = NewDivisor;
}

void TJoint::AddTarget(int32_t DX, int32_t DY) {
  TargetX = WrapAdd(TargetX, DX);
  TargetY = WrapAdd(TargetY, DY);
}

void TJoint::Approach() {
  if (Divisor == 0) return;
  // X moves before Y, each through MoveBy so that the subtree follows. For example, X 40, target
  // 100 and Divisor 4 step by 15 to 55. An axis already on target keeps its old Step value.
  const float ex = static_cast<float>(double(TargetX) - Sprite->X);
  if (ex != 0.0f) {
    StepX = ex / static_cast<float>(Divisor);
    MoveBy(StepX, 0);
  }
  const float ey = static_cast<float>(double(TargetY) - Sprite->Y);
  if (ey != 0.0f) {
    StepY = ey / static_cast<float>(Divisor);
    MoveBy(0, StepY);
  }
}
