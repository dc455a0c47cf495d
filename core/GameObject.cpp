/*
 * Keeps every TOBJ in a process-wide slot table and builds, draws and turns its parts. The
 * constructor enters the object. The destructor leaves it, moving the slot's generation on so that
 * TObjectRef lookups of the old serial give null; freed slots are reused most recent first. Parts
 * sit in Parts by slot index, and PartCount counts every addition. AddSpriteParts appends a
 * definition's rows from PartCount, links them to their parents and can hang a haze copy under
 * each one. The motion functions turn slot i by row i of a motion definition.
 */
#include "core/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"

int32_t NextObjectId = 0;

// ---------------------------------------------------------------------------
// The table of allocated objects

namespace {

struct TSlot {
  TOBJ* Object = nullptr;
  uint32_t Generation = 0;
};

// Free holds the indices of empty slots; Live always equals Slots.size() minus Free.size().
struct TObjectTable {
  std::vector<TSlot> Slots;
  std::vector<uint32_t> Free;
  size_t Live = 0;
};

// Built on first use, so it exists whatever the order of static initialisation.
TObjectTable& Table() {
  static TObjectTable t;
  return t;
}

// The generation is kept from the slot's last use: a slot freed twice comes back as serial {slot,
// 2}.
TObjectSerial Enter(TOBJ* Object) {
  auto& t = Table();
  uint32_t slot;
  if (!t.Free.empty()) {
    slot = t.Free.back();
    t.Free.pop_back();
  } else {
    slot = uint32_t(t.Slots.size());
    t.Slots.push_back({});
  }
  t.Slots[slot].Object = Object;
  t.Live += 1;
  return {slot, t.Slots[slot].Generation};
}

// Stale or out-of-range serials are ignored, so a second Leave cannot put a slot into Free twice.
void Leave(TObjectSerial s) {
  auto& t = Table();
  if (s.Slot >= t.Slots.size() || t.Slots[s.Slot].Generation != s.Generation) return;
  t.Slots[s.Slot].Object = nullptr;
  t.Slots[s.Slot].Generation += 1;
  t.Free.push_back(s.Slot);
  t.Live -= 1;
}

void LogLine(const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); }

// Texture coordinates of a definition row, held in the sprite's 16-bit range.
uint16_t TexCoord(int32_t v) { return uint16_t(std::clamp<int32_t>(v, 0, 65535)); }

}  // namespace

// A slot beyond the table, as with the default serial, or a generation that has moved on gives
// null.
TOBJ* LookupObject(TObjectSerial s) {
  auto& t = Table();
  if (s.Slot >= t.Slots.size()) return nullptr;
  const TSlot& e = t.Slots[s.Slot];
  return e.Generation == s.Generation ? e.Object : nullptr;
}

size_t AllocatedObjectCount() { return Table().Live; }

// ---------------------------------------------------------------------------
// TOBJ

TOBJ::TOBJ(TOBJList* Owner_) : Owner(Owner_) { FSerial = Enter(this); }

// Leaving first makes every reference to this object read null from here on.
TOBJ::~TOBJ() {
  Leave(FSerial);
  // Every joint the object holds; a child is listed both here and in its
  // parent, and a joint never frees its children, so each goes once.
  for (TJoint*& j : Parts) {
    delete j;
    j = nullptr;
  }
}

void TOBJ::Move() { Age += 1; }
void TOBJ::Hit(TOBJ*) {}
void TOBJ::Kill() { Dead = true; }

// PartCount is clamped to 0..49 before indexing. Empty slots are neither handed over nor counted,
// while a missing world or manager still counts the parts.
int TOBJ::Draw() {
  TSpriteEXManager* m = Owner ? Owner->Sprites.get() : nullptr;
  int n = 0;
  int count = std::clamp(PartCount, 0, MaxObjectParts);
  for (int i = 0; i < count; ++i) {
    if (!Parts[size_t(i)]) continue;
    if (m) m->Add(Parts[size_t(i)]->Sprite.get());
    n += 1;
  }
  return n;
}

void TOBJ::Defeated() {
  AwardScore();
  Kill();
}

void TOBJ::OnResponse(TStream*) {}
int TOBJ::Draw3D() { return 0; }
void TOBJ::DeviceLost() {}
void TOBJ::DeviceRestored() {}
void TOBJ::Teardown() {}

// Example: ScoreValue 300 with multiplier 2 scores 600. If the hit count becomes 5 and
// CommanderBonus is 100, the bonus is 5 * 100 * 2 = 1000. The hit count is raised before the
// bonus, so it includes this defeat. X and Y stay clamped after the pop-ups.
void TOBJ::AwardScore() {
  TOBJList* w = Owner;
  if (!w) return;
  const int32_t value = WrapMul(ScoreValue, ScoreMultiplier);
  w->Score = WrapAdd(w->Score, value);
  w->HitCount += 1;
  X = std::clamp(X, 64, 576);
  Y = std::clamp(Y, 64, 448);
  SpawnObject(*w, "TEnemyScore", {double(X), double(Y), double(value)});
  if (ScoreMultiplier > 1) SpawnObject(*w, "TMultiple", {double(ScoreMultiplier), double(X), double(Y - 48)});
  SpawnObject(*w, "THitCount", {640, 64});
  if (IsCommander) {
    int32_t bonus = WrapMul(w->HitCount, CommanderBonus);
    if (ScoreMultiplier > 1) bonus = WrapMul(bonus, 2);
    w->Score = WrapAdd(w->Score, bonus);
    SpawnObject(*w, "TComBonus", {double(bonus)});
    if (SoundOn && w->SoundEffects) w->SoundEffects->PlayScaled(31, 13, 110);
  }
}

// Width and height are taken as magnitudes capped at 65535, so -700 gives 700.
TJoint* TOBJ::AddBlankPart(int Index, int PX, int PY, int Width, int Height, uint16_t Priority, uint8_t BlendMode) {
  if (Index < 0 || Index >= MaxObjectParts) {
    LogLine(Name + ": part index " + std::to_string(Index) + " is outside 0.." +
            std::to_string(MaxObjectParts - 1) + "; part not added");
    return nullptr;
  }
  TSpriteCreateInfo info;
  info.Device = Owner ? Owner->Device : nullptr;
  info.X = 0;
  info.Y = 0;
  info.Width = uint16_t(std::min<int64_t>(std::llabs(int64_t(Width)), 65535));
  info.Height = uint16_t(std::min<int64_t>(std::llabs(int64_t(Height)), 65535));
  info.Color = 0xFFFFFFFFu;
  info.BlendMode = BlendMode;
  info.Priority = Priority;
  // Pointers to the replaced joint are cleared from the other parts' child lists before it is
  // freed. PartCount is still raised below, so a replacement counts as an addition.
  if (TJoint* old = Parts[size_t(Index)]) {
    for (TJoint* j : Parts)
      if (j && j != old)
        for (TJoint*& c : j->Items)
          if (c == old) c = nullptr;
    delete old;
  }
  TJoint* j = new TJoint(info);
  j->PartIndex = Index;
  Parts[size_t(Index)] = j;
  PartCount += 1;
  j->Sprite->Visible = 1;
  j->Sprite->MoveTo(float(PX), float(PY));
  return j;
}

TJoint* TOBJ::AddPart(TBrennox* Device, TBXTexture* Texture, int Index, int TexX, int TexY, int Width, int Height,
                      int PriorityLevel, int HitX, int HitY, int HitW, int HitH, int OffsetX, int OffsetY,
                      bool RedTint) {
  if (Index < 0 || Index >= MaxObjectParts) {
    LogLine(Name + ": part index " + std::to_string(Index) + " is outside 0.." +
            std::to_string(MaxObjectParts - 1) + "; part not added");
    return nullptr;
  }
  // Priority is PriorityLevel * 100, so level 3 gives 300. The joint starts at (0, 0), so OffsetX
  // and OffsetY below become its position.
  TJoint* j = AddBlankPart(Index, 0, 0, Width, Height, uint16_t(WrapMul(PriorityLevel, 100)), 1);
  j->Sprite->Device = Device;
  TSpriteEX* s = j->Sprite.get();
  s->AddPattern(Texture, TexCoord(TexX), TexCoord(TexY), TexCoord(TexX + Width), TexCoord(TexY + Height));
  s->Visible = 1;
  // The hit quad and collision come only when HitW + HitH is positive. The corners run down the
  // left edge, along the bottom and up the right edge.
  if (HitW + HitH > 0) {
    s->AddHitArea({HitX, HitY}, {HitX, HitY + HitH}, {HitX + HitW, HitY + HitH}, {HitX + HitW, HitY}, 1);
    s->Collidable = 1;
  }
  s->X += float(OffsetX);
  s->Y += float(OffsetY);
  s->LayerFade = 1;
  if (RedTint) {
    s->SetColorComponent(255, 1);
    s->SetColorComponent(64, 2);
    s->SetColorComponent(64, 3);
  }
  return j;
}

bool TOBJ::AddSpriteParts(int SprIndex, TBXTexture* Texture, int Priority, bool WithHaze) {
  if (!Owner || SprIndex < 0 || size_t(SprIndex) >= Owner->SpriteDefs.size()) {
    LogLine(Name + ": sprite definition " + std::to_string(SprIndex) + " does not exist");
    return false;
  }
  const TSpriteDataList& def = Owner->SpriteDefs[size_t(SprIndex)];
  const int rows = int(def.Parts.size());
  const int needed = rows * (WithHaze ? 2 : 1);
  // Both checks come before any part is made, so a refusal adds nothing. Example: 12 rows with
  // haze need 24 slots, and at PartCount 30 the sum 54 > 49 refuses them.
  if (PartCount < 0 || PartCount + needed > MaxObjectParts) {
    LogLine(Name + ": sprite definition " + std::to_string(SprIndex) + " needs " + std::to_string(needed) +
            " parts, " + std::to_string(MaxObjectParts - std::max(PartCount, 0)) + " are free; no part added");
    return false;
  }
  // Places a freshly made part the way the row says.
  auto place = [&](TJoint* j, const TSpriteData& row) {
    TSpriteEX* s = j->Sprite.get();
    s->AddPattern(Texture, TexCoord(row.Left), TexCoord(row.Top), TexCoord(row.Right - 1), TexCoord(row.Bottom - 1));
    s->X += float(row.PivotX);
    s->Y += float(row.PivotY);
    s->MoveTo(float(X), float(Y));
    s->MoveBy(float(row.OffsetX), float(row.OffsetY));
    j->SetSpriteAngle(Angle12(row.Angle));
  };
  std::vector<TJoint*> joints(size_t(rows), nullptr);
  for (int i = 0; i < rows; ++i) {
    const TSpriteData& row = def.Parts[size_t(i)];
    // Rows go to consecutive slots from PartCount, as AddBlankPart raises it each time; the
    // priority is Priority + 2 * PriorityStep.
    TJoint* j = AddBlankPart(PartCount, 0, 0, row.Right - row.Left, row.Bottom - row.Top,
                             uint16_t(WrapAdd(Priority, WrapMul(2, row.PriorityStep))), 1);
    joints[size_t(i)] = j;
    TSpriteEX* s = j->Sprite.get();
    // The pattern ends at Right - 1 and Bottom - 1, while the part is Right - Left by Bottom -
    // Top.
    s->AddPattern(Texture, TexCoord(row.Left), TexCoord(row.Top), TexCoord(row.Right - 1), TexCoord(row.Bottom - 1));
    if (row.P1x != row.P4x) {
      s->AddHitArea({row.P1x, row.P1y}, {row.P2x, row.P2y}, {row.P3x, row.P3y}, {row.P4x, row.P4y}, 1);
      s->Collidable = 1;
    }
    s->X += float(row.PivotX);
    s->Y += float(row.PivotY);
    s->MoveTo(float(X), float(Y));
    s->MoveBy(float(row.OffsetX), float(row.OffsetY));
    j->SetSpriteAngle(Angle12(row.Angle));
  }
  // Parents are linked only after every row exists, because a row may name a later row. Parent
  // indexes rows of this definition, not object slots, and a value outside them leaves the part a
  // root.
  for (int i = 0; i < rows; ++i) {
    int32_t p = def.Parts[size_t(i)].Parent;
    if (p >= 0 && p < rows) joints[size_t(p)]->Add(joints[size_t(i)]);
  }
  // Each haze copy sits one priority value below its row and takes the same placement. It then
  // hangs under that row's part.
  if (WithHaze) {
    for (int i = 0; i < rows; ++i) {
      const TSpriteData& row = def.Parts[size_t(i)];
      TJoint* h = AddBlankPart(PartCount, 0, 0, row.Right - row.Left, row.Bottom - row.Top,
                               uint16_t(WrapAdd(WrapAdd(Priority, WrapMul(2, row.PriorityStep)), -1)), 1);
      place(h, row);
      h->FollowParentAngle = 1;
      TSpriteEX* s = h->Sprite.get();
      s->SetColorComponent(160, 0);
      s->EffectMode = 1;
      s->EffectZoom = 2.9f;
      s->BumpTexture = Texture;
      s->EffectAmount = 2.0f;
      joints[size_t(i)]->Add(h);
    }
  }
  return true;
}

void TOBJ::SetMotion(int Row) {
  if (!Owner || Row < 0 || size_t(Row) >= Owner->MotionDefs.size()) return;
  const TMotionData& m = Owner->MotionDefs[size_t(Row)];
  const int n = std::min<int>(int(m.Rows.size()), MaxObjectParts);
  // Rows beyond 49 and empty slots are skipped; an unknown Row does nothing.
  for (int i = 0; i < n; ++i)
    if (TJoint* j = Parts[size_t(i)]) j->RotateKeep(Angle12(m.Rows[size_t(i)].Angle));
}

void TOBJ::PlayMotion(int Row) {
  if (!Owner || Row < 0 || size_t(Row) >= Owner->MotionDefs.size()) return;
  const TMotionData& m = Owner->MotionDefs[size_t(Row)];
  const int n = std::min<int>(int(m.Rows.size()), MaxObjectParts);
  for (int i = 0; i < n; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (!j) continue;
    const TPartsMotionData& row = m.Rows[size_t(i)];
    const int32_t target = row.Angle;
    const int32_t current = j->Angle;
    if (target == current) continue;
    const int32_t diff = AngleDiff(current, target);
    const int32_t mag = diff < 0 ? -diff : diff;
    const int32_t s = diff > 0 ? 1 : (diff < 0 ? -1 : 0);
    const double k = double(row.Speed);
    int32_t turn;
    // Mode 1 with diff 100 and Speed 4 turns 100 / 4 + 1 = 26. Mode 0 with diff -100 turns
    // ceil(-25) - 1 = -26, and with diff 3000 and Speed 10 turns -ceil(1095 / 10) - 1 = -111. Any
    // other mode leaves the part as it is.
    switch (row.Mode) {
      case -1:
        turn = WrapAdd(WrapNeg(Trunc(double(mag) / k)), s);
        break;
      case 0:
        if (mag >= 2048)
          turn = WrapSub(WrapMul(-s, Ceil(double(4095 - mag) / k)), s);
        else
          turn = WrapAdd(Ceil(double(diff) / k), s);
        break;
      case 1:
        turn = WrapAdd(Trunc(double(mag) / k), s);
        break;
      default:
        continue;
    }
    j->RotateKeep(turn);
  }
}

// ---------------------------------------------------------------------------

void SteerDirection(TOBJ* Obj, float DX, float DY) {
  // Example: direction (1, 0) steered by (0, 1) becomes about (0.707, 0.707).
  float x = Obj->DirX + DX, y = Obj->DirY + DY;
  float len = std::sqrt(x * x + y * y);
  if (len > 0) {
    x /= len;
    y /= len;
  }
  Obj->DirX = x;
  Obj->DirY = y;
}

int CompareBySortKey(const TOBJ* A, const TOBJ* B) {
  if (A->SortKey < B->SortKey) return -1;
  if (A->SortKey > B->SortKey) return 1;
  return 0;
}
