// Small helpers the screen, text and HUD objects build their parts with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/GameObject.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

class TBXTexture;

namespace screens {

// One part of Obj at slot Index: a W x H quad with its top-left corner (and
// its pivot) at (X, Y), cut from the texel rectangle (X1, Y1)-(X2, Y2) of
// Tex, in colour Color, smoothed when Filter. Null (nothing made) when the
// slot is outside the object's 49.
TJoint* MakePart(TOBJ* Obj, int Index, float X, float Y, int W, int H, uint16_t Priority, uint8_t Blend,
                TBXTexture* Tex, int X1, int Y1, int X2, int Y2, uint32_t Color = 0xFFFFFFFFu,
                bool Filter = false);

// Moves the pivot by (DX, DY) without moving the quad.
inline void ShiftCentre(TSpriteEX* S, float DX, float DY) {
  S->X += DX;
  S->Y += DY;
}
// Red, green and blue of the sprite; alpha kept.
inline void SetRGB(TSpriteEX* S, int R, int G, int B) {
  S->SetColor((S->Color & 0xFF000000u) | MakeARGB(0, uint8_t(std::clamp(R, 0, 255)), uint8_t(std::clamp(G, 0, 255)),
                                                   uint8_t(std::clamp(B, 0, 255))));
}
// Alpha of the sprite, held in 0..255.
inline void SetAlpha(TSpriteEX* S, int A) { S->SetColorComponent(uint8_t(std::clamp(A, 0, 255)), 0); }
inline TSpriteEX* Spr(const TOBJ* Obj, int Index) {
  return Index >= 0 && Index < MaxObjectParts && Obj->Parts[size_t(Index)] ? Obj->Parts[size_t(Index)]->Sprite.get()
                                                                           : nullptr;
}
// Hangs Child under Parent (both must exist).
inline void Hang(TJoint* Parent, TJoint* Child) {
  if (Parent && Child) Parent->Add(Child);
}
// Every existing part among the first PartCount visible or not.
void SetPartsVisible(TOBJ* Obj, bool Visible);
// The decimal text of V (a minus sign for negative values).
inline std::string Decimal(int64_t V) { return std::to_string(V); }

// A joint of one object hung under a joint of another. The holder of the
// parent joint may be freed before the hung object (or the other way round),
// so the hung object unhooks its joint in its teardown while the holder is
// still allocated, and nothing is left pointing at a freed joint.
struct THangLink {
  TObjectRef<> Holder;
  TJoint* Parent = nullptr;
  void Set(TOBJ* HolderObj, TJoint* ParentJoint, TJoint* Child) {
    Holder = HolderObj;
    Parent = ParentJoint;
    Hang(ParentJoint, Child);
  }
  // Removes Child from the holder's joint when the holder still exists.
  void Unhook(TJoint* Child) {
    if (Parent && Holder.Get())
      for (TJoint*& c : Parent->Items)
        if (c == Child) c = nullptr;
    Parent = nullptr;
    Holder.Reset();
  }
};

}  // namespace screens
