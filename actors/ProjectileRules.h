// The rules every enemy projectile shares: the graze latch and its release,
// the near and far off-screen bounds, the rolling bullet priority, the
// homing turn, and the set-up of a projectile's sprite parts.
#pragma once

#include <cstdint>

#include "core/GameObject.h"
#include "engine/graphics/SpriteEX.h"

class TBXTexture;
class TJoint;
class TOBJList;

namespace shots {

// Near bounds: the object ends beyond them.
constexpr bool OutsideNear(int32_t X, int32_t Y) { return X > 672 || Y > 512 || Y < -32 || X < -32; }
// Far bounds.
constexpr bool OutsideFar(int32_t X, int32_t Y) { return X > 710 || Y > 550 || Y < -70 || X < -70; }

// The graze bonus is paid again once this many steps have passed.
inline constexpr int32_t GrazeRelease = 40;

// The graze state of one projectile.
struct TGraze {
  bool Latch = false;
  int32_t Age = 0;

  // The common contact rule: when Other is the player ship and its graze box
  // (part 0) touched, the bonus is paid once until released. Returns whether
  // Other is the player ship.
  bool Touch(TOBJ& Self, TOBJ* Other);
  // Releases the latch once Age - the graze age reaches 40.
  void Release(int32_t NowAge) {
    if (NowAge - Age >= GrazeRelease) Latch = false;
  }
};

// Whether the other object of a touch is the player ship and its core
// (part 1) touched.
inline bool CoreTouched(const TOBJ* Other) { return Other && Other->Group == GroupPlayer && Other->PartHit[1]; }

// The bullet priority: 3000 first after a stage reset, then 1000..1099.
uint16_t NextShotPriority();
// The spark priority: 2200.. after a stage reset, then 4000..4900.
uint16_t NextSparkPriority();

// A part whose quad's top-left corner is at (CornerX, CornerY) and whose
// pivot lies (PivotX, PivotY) inside it, cut from the texture rectangle
// (X1 > X2 mirrors). Visible.
TJoint* MakePart(TOBJ& Obj, int Index, int32_t CornerX, int32_t CornerY, int Width, int Height, uint16_t Priority,
                 uint8_t BlendMode, TBXTexture* Texture, int X1, int Y1, int X2, int Y2, float PivotX, float PivotY);
// A hit quad between the corners (X1, Y1) and (X2, Y2), in the engine's
// corner order (top-left, bottom-left, bottom-right, top-right).
void AddHitBox(TSpriteEX& S, int X1, int Y1, int X2, int Y2);

// The sprite's scale set along its own axes: angle 0, scale, angle back.
void ScaleAlongSprite(TSpriteEX& S, int32_t Angle, float FX, float FY, bool Absolute);

// The object of the world whose parts include Joint; null when no object in
// the world's list holds it (an object not added yet is not found).
TOBJ* JointHolder(TOBJList* World, const TJoint* Joint);

// The homing turn: Heading moves toward the goal angle T by about 1/G of
// the signed difference plus one unit. G below 1 counts as 1.
int32_t HomingTurn(int32_t Heading, int32_t T, int32_t G);
// The 12-bit angle from (X, Y) to (GX, GY), 0..4095.
int32_t GoalAngle(int32_t X, int32_t Y, int32_t GX, int32_t GY);

}  // namespace shots
