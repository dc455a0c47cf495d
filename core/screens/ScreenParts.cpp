/*
 * Builds one textured part in an object's slot and switches the visibility of the parts an object
 * already has, both working through the object's fixed array of part slots.
 */
#include "core/screens/ScreenParts.h"

#include "core/Main.h"

namespace screens {

TJoint* MakePart(TOBJ* Obj, int Index, float X, float Y, int W, int H, uint16_t Priority, uint8_t Blend,
                TBXTexture* Tex, int X1, int Y1, int X2, int Y2, uint32_t Color, bool Filter) {
  // Slots outside 0..MaxObjectParts-1 are refused before AddBlankPart is called.
  if (Index < 0 || Index >= MaxObjectParts) return nullptr;
  TJoint* j = Obj->AddBlankPart(Index, 0, 0, W, H, Priority, Blend);
  if (!j) return nullptr;
  TSpriteEX* s = j->Sprite.get();
  // The pattern takes 16-bit texel values, so coordinates are clamped first: -3 becomes 0.
  auto c16 = [](int v) { return uint16_t(std::clamp(v, 0, 65535)); };
  s->AddPattern(Tex, c16(X1), c16(Y1), c16(X2), c16(Y2));
  s->SetColor(Color);
  s->Filter = Filter ? 1 : 0;
  s->MoveTo(X, Y);
  return j;
}

void SetPartsVisible(TOBJ* Obj, bool Visible) {
  // PartCount is clamped to the slot array, and Spr skips empty slots.
  const int n = std::clamp(Obj->PartCount, 0, MaxObjectParts);
  for (int i = 0; i < n; ++i)
    if (TSpriteEX* s = Spr(Obj, i)) s->Visible = Visible ? 1 : 0;
}

}  // namespace screens
