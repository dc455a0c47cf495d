#include "effects/TraceStrip.h"

#include "engine/base/Define.h"

void TTraceStrip::PlaceOuter(int32_t I, int32_t Angle, int32_t Radius) {
  const size_t i = size_t(I), a = size_t(Angle12(Angle));
  OuterX[i] = float(double(InnerX[i]) + double(Radius) * double(CosTable[a]));
  OuterY[i] = float(double(InnerY[i]) + double(Radius) * double(SinTable[a]));
}

void TTraceStrip::SetQuad(int32_t I) {
  TSpriteEX* s = Quads[size_t(I)].get();
  const size_t i = size_t(I), n = size_t(I + 1);
  s->SetCornerPos(0, InnerX[i], InnerY[i]);
  s->SetCornerPos(1, InnerX[n], InnerY[n]);
  s->SetCornerPos(2, OuterX[i], OuterY[i]);
  s->SetCornerPos(3, OuterX[n], OuterY[n]);
}

void TTraceStrip::CollapseOntoFirst() {
  for (auto& q : Quads) {
    q->SetCornerPos(0, InnerX[0], InnerY[0]);
    q->SetCornerPos(1, InnerX[0], InnerY[0]);
    q->SetCornerPos(2, OuterX[0], OuterY[0]);
    q->SetCornerPos(3, OuterX[0], OuterY[0]);
  }
}

bool TraceJointGone(const TJoint* Joint, const TObjectRef<>& Holder) {
  if (!Joint) return true;
  // A default holder has the empty slot and counts as no holder, so only a null joint is gone.
  // When a holder was given, the joint is gone once the holder's handle no longer resolves.
  return Holder.Serial().Slot != TObjectSerial{}.Slot && !Holder.Get();
}
