// The screen rectangle around the hit areas of an object's collidable parts:
// what the collision pass tests, as one box, for checks and pilots that ask
// where an obstacle or a ship's core stands.
#pragma once

#include <algorithm>

#include "core/Main.h"

namespace vltest {

struct HitBounds {
  float X0 = 1e9f, X1 = -1e9f, Y0 = 1e9f, Y1 = -1e9f;

  bool Empty() const { return X0 > X1; }
  bool Overlaps(const HitBounds& o) const { return X0 < o.X1 && o.X0 < X1 && Y0 < o.Y1 && o.Y0 < Y1; }

  // Widens the box by the hit areas of the part, when it is collidable.
  void AddPart(const TOBJ& o, int part) {
    const TJoint* j = o.Parts[size_t(part)];
    if (!j || !j->Sprite || !j->Sprite->Collidable) return;
    for (const THitArea& a : j->Sprite->GetHitAreas())
      for (const TVector2& p : {a.P1, a.P2, a.P3, a.P4}) {
        X0 = std::min(X0, p.X);
        X1 = std::max(X1, p.X);
        Y0 = std::min(Y0, p.Y);
        Y1 = std::max(Y1, p.Y);
      }
  }
};

// The box of one part; empty when the part is missing or not collidable.
inline HitBounds PartHitBounds(const TOBJ& o, int part) {
  HitBounds b;
  b.AddPart(o, part);
  return b;
}

// The box of every collidable part of the object.
inline HitBounds ObjectHitBounds(const TOBJ& o) {
  HitBounds b;
  for (int k = 0; k < MaxObjectParts; ++k) b.AddPart(o, k);
  return b;
}

}  // namespace vltest
