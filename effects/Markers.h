// Sprites that point at things: the glass bar of the menus, the blinking
// arrow, the pilot portraits with their eye glint, the lock-on marker of a
// missile salvo, the lock marker of an enemy homing weapon and the
// "weak point" pointer of a boss.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/GameObject.h"
#include "core/ScreenLinks.h"

class TSpriteEX;
class TJoint;

// The glass selection bar (six parts, nine with the extra effects).
class TGlassCursor : public TGlassCursorLink {
 public:
  TGlassCursor(TOBJList* Owner, int32_t X, int32_t Y, int32_t Width);
  void Move() override;
  void AddItem(int32_t X, int32_t Y) override;
  void ClearItems() override;
  void MoveBy(int32_t Delta) override;
  void SelectLast();
  void SetTarget(int32_t X, int32_t Y);
  int32_t Index() const override { return FIndex; }
  void Hide() override;
  void Show() override;

  int32_t CurX = 0, CurY = 0;
  int32_t TargetX = 0, TargetY = 0;
  std::vector<std::pair<int32_t, int32_t>> Items;

 private:
  int32_t FIndex = 0;
};

// The menu arrow: pulses with a period of 32 steps.
class TArrow : public TArrowLink {
 public:
  TArrow(TOBJList* Owner, int32_t X, int32_t Y, int32_t Kind);
  void Move() override;
  void SetPos(int32_t X, int32_t Y) override;
  void Hide() override;
  void Show() override;
};

// A large pilot portrait; with the extra effects a distorted copy behind it
// whose colour and strength follow the episode's preset.
class TBustShot : public TBustShotLink {
 public:
  TBustShot(TOBJList* Owner, int32_t X, int32_t Y, int32_t TargetX, int32_t TargetY, int32_t Portrait,
            bool Mirrored);
  void Move() override;
  void SetType(int32_t Type) override;
  void Hide() override;
  void Show() override;

  int32_t Portrait = 0;
  int32_t AlphaCounter = 0;
  int32_t AlphaTarget = 0;
  float AmountTarget = 0;
  float AmountStart = 0;
};

// The glint in a portrait's eye: fades and dies after 90 steps.
class TEyeLight : public TOBJ {
 public:
  TEyeLight(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

// The lock-on marker of one missile slot: closes in and turns onto its
// target; dies when the lock is lost or the stage is cleared.
class TMarker : public TOBJ {
 public:
  TMarker(TOBJList* Owner, int32_t Slot);
  void Move() override;

  double MarkScale = 15.0;
  int32_t Spin = -1440;
};

// The lock marker of an enemy homing weapon: shrinks to Scale while turning.
// Its owner kills it.
class TEnemyLockMarker : public TOBJ {
 public:
  TEnemyLockMarker(TOBJList* Owner, int32_t X, int32_t Y, float Scale);
  void Move() override;

  float FinalScale = 1;
  float CurScale = 2;
};

// The "weak point" pointer over a boss part for 300 steps. The part is given
// as its object and part index; it ends when that object is gone.
class TWeakPoint2 : public TOBJ {
 public:
  TWeakPoint2(TOBJList* Owner, TOBJ* Target, int32_t PartIndex);
  void Move() override;

  TObjectRef<> Target;
  int32_t TargetPart = 0;
};

// One of the three arrows of the pointer, closing in on the part.
class TWeakPointPart : public TOBJ {
 public:
  TWeakPointPart(TOBJList* Owner, TOBJ* Target, int32_t PartIndex, int16_t Angle);
  void Move() override;

  TObjectRef<> Target;
  int32_t TargetPart = 0;
  int16_t Angle = 0;
};

namespace fx {
// The joint of part Index of Target while both exist, else null.
TJoint* TargetJoint(const TObjectRef<>& Target, int32_t Index);
}  // namespace fx
