// The collision pass, the part overlap test, the lock-on search and the
// contact bonus.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

enum TBucket { BucketA, BucketK, BucketJ, BucketL, BucketM, BucketN, BucketCount };

// Bucket of a group, or -1 for groups that take no part.
constexpr int BucketOf(uint8_t Group) {
  switch (Group) {
    case GroupPlayer: return BucketA;
    case GroupPlayerShot: return BucketK;
    case GroupEnemy: case GroupEnemyMissile: return BucketJ;
    case GroupEnemyShot: return BucketL;
    case GroupPlayerMissile: return BucketM;
    case GroupObstacle: return BucketN;
    default: return -1;
  }
}

void Report(TOBJ* A, TOBJ* B) {
  A->Hit(B);
  B->Hit(A);
}

// The bounds of an object's collidable parts (the union of their sprites'
// cached bounds). A pair whose bounds are apart cannot touch: no sprite pair
// of theirs passes the sprites' own bounds test.
struct TBox {
  int32_t L = 0, T = 0, R = -1, B = -1;
  bool Valid = false;
};

TBox BoxOf(TOBJ* o) {
  TBox box;
  const int n = std::clamp(o->PartCount, 0, MaxObjectParts);
  for (int k = 0; k < n; ++k) {
    TJoint* j = o->Parts[size_t(k)];
    if (!j || !j->Sprite->Collidable) continue;
    TSpriteRect r = j->Sprite->GetBounds();
    if (!box.Valid) {
      box = {r.Left, r.Top, r.Right, r.Bottom, true};
    } else {
      box.L = std::min(box.L, r.Left);
      box.T = std::min(box.T, r.Top);
      box.R = std::max(box.R, r.Right);
      box.B = std::max(box.B, r.Bottom);
    }
  }
  return box;
}

bool BoxesMeet(const TBox& a, const TBox& b) {
  return a.Valid && b.Valid && a.L <= b.R && b.L <= a.R && a.T <= b.B && b.T <= a.B;
}

// A coarse grid over the inner bucket of a pair loop: which inner objects
// may meet a box. Built from the bounds at one moment; the loop drops it as
// soon as a Hit call may have moved anything.
class TGrid {
 public:
  static constexpr int kCell = 64;
  static constexpr int kX0 = -2, kX1 = 13, kY0 = -2, kY1 = 10;  // cells kept; beyond them the edge cells
  static constexpr int kW = kX1 - kX0 + 1, kH = kY1 - kY0 + 1;

  void Build(const std::vector<TOBJ*>& Inner) {
    for (auto& c : Cells) c.clear();
    Boxes.resize(Inner.size());
    Marks.resize(Inner.size());
    Stamp.assign(Inner.size(), 0);
    Tick = 0;
    for (size_t i = 0; i < Inner.size(); ++i) {
      Boxes[i] = BoxOf(Inner[i]);
      Marks[i] = MarkOf(Inner[i]);
      if (!Boxes[i].Valid) continue;
      int x0, y0, x1, y1;
      Range(Boxes[i], x0, y0, x1, y1);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) Cells[size_t(y * kW + x)].push_back(uint32_t(i));
    }
  }
  // Whether every box is still what Build found: no collidable sprite of a
  // live inner object moved, turned or scaled since (its cached bounds are
  // still valid; GetBounds, which Build called for each, drops them on any
  // such change) and no object changed which sprites are collidable. Far
  // cheaper than building again after every Hit call, and exact.
  // Only the inner objects from From on are checked (those before it are
  // not looked at again).
  bool StillExact(const std::vector<TOBJ*>& Inner, size_t From = 0) const {
    for (size_t i = From; i < Inner.size() && i < Marks.size(); ++i) {
      TOBJ* o = Inner[i];
      if (o->Dead) continue;  // dead objects are never tested again
      const TMark m = MarkOf(o);
      if (!(m == Marks[i]) || !m.AllValid) return false;
      // Bounds refreshed by someone else since still show up here.
      const TBox& b = Boxes[i];
      if (m.Count && (m.Box.L != b.L || m.Box.T != b.T || m.Box.R != b.R || m.Box.B != b.B)) return false;
    }
    return Inner.size() == Marks.size();
  }

  // Inner indexes whose bounds meet the box, ascending.
  void Query(const TBox& Box, std::vector<uint32_t>& Out) {
    Out.clear();
    if (!Box.Valid) return;
    Tick += 1;
    int x0, y0, x1, y1;
    Range(Box, x0, y0, x1, y1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        for (uint32_t i : Cells[size_t(y * kW + x)]) {
          if (Stamp[i] == Tick) continue;
          Stamp[i] = Tick;
          if (BoxesMeet(Box, Boxes[i])) Out.push_back(i);
        }
    std::sort(Out.begin(), Out.end());
  }

 private:
  static int Cell(int32_t v, int lo, int hi) {
    int c = int(std::floor(double(v) / kCell));
    return std::clamp(c, lo, hi);
  }
  static void Range(const TBox& b, int& x0, int& y0, int& x1, int& y1) {
    x0 = Cell(b.L, kX0, kX1) - kX0;
    x1 = Cell(b.R, kX0, kX1) - kX0;
    y0 = Cell(b.T, kY0, kY1) - kY0;
    y1 = Cell(b.B, kY0, kY1) - kY0;
  }

  // Which sprites of an object count for its box, and whether their cached
  // bounds are all still valid.
  struct TMark {
    uint32_t Count = 0;
    uintptr_t Sprites = 0;  // the collidable sprites' addresses, mixed
    bool AllValid = true;
    TBox Box;  // the union of their cached bounds (meaningful when AllValid)
    bool operator==(const TMark& o) const { return Count == o.Count && Sprites == o.Sprites; }
  };
  static TMark MarkOf(const TOBJ* o) {
    TMark m;
    const int n = std::clamp(o->PartCount, 0, MaxObjectParts);
    for (int k = 0; k < n; ++k) {
      const TJoint* j = o->Parts[size_t(k)];
      if (!j || !j->Sprite->Collidable) continue;
      m.Count += 1;
      m.Sprites = m.Sprites * 31u + reinterpret_cast<uintptr_t>(j->Sprite.get());
      const TSpriteEX& sp = *j->Sprite;
      if (!sp.BoundsValid) {
        m.AllValid = false;
        continue;
      }
      const TSpriteRect& r = sp.Bounds;
      if (m.Count == 1) {
        m.Box = {r.Left, r.Top, r.Right, r.Bottom, true};
      } else {
        m.Box.L = std::min(m.Box.L, r.Left);
        m.Box.T = std::min(m.Box.T, r.Top);
        m.Box.R = std::max(m.Box.R, r.Right);
        m.Box.B = std::max(m.Box.B, r.Bottom);
      }
    }
    return m;
  }

  std::array<std::vector<uint32_t>, size_t(kW * kH)> Cells;
  std::vector<TBox> Boxes;
  std::vector<TMark> Marks;
  std::vector<uint32_t> Stamp;
  uint32_t Tick = 0;
};

bool AnyPartHit(const TOBJ* o) {
  const int n = std::clamp(o->PartCount, 0, MaxObjectParts);
  for (int k = 0; k < n; ++k)
    if (o->PartHit[size_t(k)]) return true;
  return false;
}

// What an overlap test that found nothing leaves behind.
void ClearPartHit(TOBJ* o) {
  const int n = std::clamp(o->PartCount, 0, MaxObjectParts);
  for (int k = 0; k < n; ++k) o->PartHit[size_t(k)] = false;
}

// An inner object whose hit flags may be set (set before the loop, or by a
// test of this loop that found a touch), and when it died, if it did.
struct TFlagWatch {
  uint32_t Index = 0;
  int DeathRow = -1;  // row in which it was first seen dead (-1: alive)
  int64_t DeathAt = -1;  // inner index of the report after which it was dead
  bool Settled = false;  // flags cleared; nothing more to do for it
};

// Outer objects against the live inner ones, in order; with StopOnDeath the
// outer object stops once it is dead (tested after each live inner object).
// Accept, when given, must also hold for a touching pair to be reported.
//
// The result is that of testing every pair in order; pairs whose bounds are
// apart are not tested (they cannot touch). Between two Hit calls nothing
// moves, so the grid stays exact; after Hit calls it is built again from the
// bounds as they are then.
//
// A test that is skipped would have found nothing, and a test that finds
// nothing clears the hit flags of both objects. So that PartHit still shows
// the parts that touched in each object's last test, the loop keeps track of
// the objects whose flags may be set and clears them where a skipped test
// came after their last touch.
template <class TAccept>
void Pairs(const std::vector<TOBJ*>& Outer, const std::vector<TOBJ*>& Inner, bool StopOnDeath, TAccept Accept) {
  if (Outer.empty() || Inner.empty()) return;
  static TGrid grid;
  static std::vector<uint32_t> candidates;
  static std::vector<TFlagWatch> watch;
  static std::vector<uint32_t> rowTouches;  // inner indexes that touched the outer object in this row
  watch.clear();
  for (size_t j = 0; j < Inner.size(); ++j)
    if (!Inner[j]->Dead && AnyPartHit(Inner[j])) watch.push_back({uint32_t(j)});
  // The last inner index of a live object (-1: none).
  auto lastLive = [&]() -> int64_t {
    for (size_t j = Inner.size(); j-- > 0;)
      if (!Inner[j]->Dead) return int64_t(j);
    return -1;
  };
  int64_t last = lastLive();
  int row = -1;
  // A touch at inner index j in this row: the inner object's flags are set.
  auto noteTouch = [&](uint32_t j) {
    rowTouches.push_back(j);
    for (TFlagWatch& w : watch)
      if (w.Index == j) {
        w.Settled = false;
        return;
      }
    watch.push_back({j});
  };
  // After a report: who died, and where the last live inner object is now.
  auto noteReport = [&](uint32_t j) {
    for (TFlagWatch& w : watch)
      if (w.DeathRow < 0 && Inner[w.Index]->Dead) {
        w.DeathRow = row;
        w.DeathAt = int64_t(j);
      }
    last = lastLive();
  };
  bool gridValid = false;
  for (TOBJ* a : Outer) {
    ++row;
    rowTouches.clear();
    if (StopOnDeath && a->Dead) {
      // Dead before its row: only the first live inner object is tested
      // (for real, so every flag it touches is right).
      for (size_t j = 0; j < Inner.size(); ++j)
        if (!Inner[j]->Dead) {
          const bool touched = PartsOverlap(a, Inner[j]);
          if (touched) noteTouch(uint32_t(j));
          if (touched && Accept(a, Inner[j])) {
            Report(a, Inner[j]);
            gridValid = false;
            noteReport(uint32_t(j));
          }
          break;
        }
      continue;
    }
    size_t next = 0;  // inner objects before it are done
    int64_t reach = int64_t(Inner.size()) - 1;  // the last inner index this row tests
    bool rowDone = false;
    while (!rowDone) {
      if (!gridValid) {
        grid.Build(Inner);
        gridValid = true;
      }
      grid.Query(BoxOf(a), candidates);
      rowDone = true;
      for (uint32_t j : candidates) {
        if (j < next) continue;
        TOBJ* b = Inner[j];
        if (b->Dead) continue;
        const bool touched = PartsOverlap(a, b);
        if (touched) noteTouch(j);
        if (touched && Accept(a, b)) {
          Report(a, b);
          // In the last row only the inner objects after this one are
          // tested again.
          gridValid = grid.StillExact(Inner, size_t(row) + 1 == Outer.size() ? size_t(j) + 1 : 0);
          noteReport(j);
          if (StopOnDeath && a->Dead) {
            reach = int64_t(j);
            break;
          }
          // Anything may have moved: look again for the rest of the row.
          next = size_t(j) + 1;
          rowDone = false;
          break;
        }
      }
    }
    // The outer object: its last test was with the last live inner object
    // the row reached. Unless that was its last touch, it found nothing.
    const int64_t lastTouch = rowTouches.empty() ? -1 : int64_t(rowTouches.back());
    if (std::min(reach, last) > lastTouch) ClearPartHit(a);
    // The watched inner objects this row reached while alive, other than by
    // a touch, were tested without one.
    for (TFlagWatch& w : watch) {
      if (w.Settled || int64_t(w.Index) > reach) continue;
      if (std::find(rowTouches.begin(), rowTouches.end(), w.Index) != rowTouches.end()) continue;
      if (w.DeathRow >= 0 && (w.DeathRow < row || w.DeathAt < int64_t(w.Index))) continue;
      ClearPartHit(Inner[w.Index]);
      w.Settled = true;
    }
  }
}

void Pairs(const std::vector<TOBJ*>& Outer, const std::vector<TOBJ*>& Inner, bool StopOnDeath) {
  Pairs(Outer, Inner, StopOnDeath, [](TOBJ*, TOBJ*) { return true; });
}

}  // namespace

bool PartsOverlap(TOBJ* A, TOBJ* B) {
  if (B->Dead) return false;
  const int na = std::clamp(A->PartCount, 0, MaxObjectParts);
  const int nb = std::clamp(B->PartCount, 0, MaxObjectParts);
  for (int k = 0; k < na; ++k) A->PartHit[size_t(k)] = false;
  for (int l = 0; l < nb; ++l) B->PartHit[size_t(l)] = false;
  bool hit = false;
  for (int k = 0; k < na; ++k) {
    TJoint* ja = A->Parts[size_t(k)];
    if (!ja || !ja->Sprite->Collidable) continue;
    for (int l = 0; l < nb; ++l) {
      TJoint* jb = B->Parts[size_t(l)];
      if (!jb) continue;
      if (ja->Sprite->HitTest(jb->Sprite.get())) {
        A->PartHit[size_t(k)] = true;
        B->PartHit[size_t(l)] = true;
        hit = true;
      }
    }
  }
  return hit;
}

void TOBJList::Collide() {
  auto& b = FBuckets;
  for (auto& v : b) v.clear();
  for (TOBJ* o : Items) {
    int k = BucketOf(o->Group);
    if (k >= 0) b[size_t(k)].push_back(o);
  }
  // 1. One shot may hit several overlapping enemies in one step.
  Pairs(b[BucketK], b[BucketJ], false);
  // 2.
  Pairs(b[BucketA], b[BucketJ], true);
  // 3.
  if (!PlayerInvincible && (CollisionOn || ReplayPlaying)) Pairs(b[BucketA], b[BucketL], true);
  // 4. A missile hits only the target it locked; a slot without a target
  // (Id -1) pairs with nothing, not with every object that has no Id.
  Pairs(b[BucketM], b[BucketJ], true, [this](TOBJ* m, TOBJ* e) {
    const int32_t slot = m->LockSlot;
    if (slot < 0 || slot >= LockSlotCount) return false;
    const int32_t id = LockTargetId[size_t(slot)];
    return id != -1 && e->Id == id;
  });
  // 5.-8.
  Pairs(b[BucketA], b[BucketN], true);
  Pairs(b[BucketK], b[BucketN], true);
  Pairs(b[BucketL], b[BucketN], true);
  Pairs(b[BucketJ], b[BucketN], true);
  // 9. Lock-on follow: for every slot, the objects of bucket J with its id in
  // bucket order (a later one's position wins; any dead one loses the slot).
  std::array<std::pair<int32_t, int>, LockSlotCount> bySlotId;
  for (int i = 0; i < LockSlotCount; ++i) bySlotId[size_t(i)] = {LockTargetId[size_t(i)], i};
  std::sort(bySlotId.begin(), bySlotId.end());
  for (TOBJ* e : b[BucketJ]) {
    auto it = std::lower_bound(bySlotId.begin(), bySlotId.end(), std::pair<int32_t, int>{e->Id, -1});
    for (; it != bySlotId.end() && it->first == e->Id; ++it) {
      const size_t i = size_t(it->second);
      if (e->Dead || e->HP <= 0) LockLost[i] = true;
      else LockTargetPos[i] = {e->X, e->Y};
    }
  }
}

void TOBJList::AcquireLockOn(int Salvo, int Missile) {
  std::vector<TOBJ*> enemies;
  for (TOBJ* o : Items) {
    if (o->Group != GroupEnemy) continue;
    const double dx = double(PlayerX) - double(o->X), dy = double(PlayerY) - double(o->Y);
    o->SortKey = Trunc(std::sqrt(dx * dx + dy * dy));
    enemies.push_back(o);
  }
  std::stable_sort(enemies.begin(), enemies.end(),
                   [](const TOBJ* a, const TOBJ* b) { return CompareBySortKey(a, b) < 0; });
  const int slot = Salvo * 8 + Missile;
  if (slot < 0 || slot >= LockSlotCount) return;
  for (TOBJ* o : enemies) {
    if (o->LockHP <= 0) continue;
    LockTargetId[size_t(slot)] = o->Id;
    LockTargetPos[size_t(slot)] = {o->X, o->Y};
    o->LockHP = WrapAdd(o->LockHP, WrapSub(o->Armour, 30));
    SpawnObject(*this, "TMarker", {double(slot)});
    LockLost[size_t(slot)] = false;
    return;
  }
}

void AwardGrazeBonus(TOBJList* World, TOBJ* Obj) {
  const int32_t dx = RoundToInt(double(World->PlayerX) - double(Obj->X));
  const int32_t dy = RoundToInt(double(World->PlayerY) - double(Obj->Y));
  const int32_t angle = RoundToInt(std::atan2(double(dy), double(dx)) / 3.141592653589793 * 2048.0);
  SpawnObject(*World, "TFF", {double(World->PlayerX), double(World->PlayerY), double(Mod(angle, 4096))});
  World->Score = WrapAdd(World->Score, 500);
  if (SoundOn && World->SoundEffects) World->SoundEffects->Play(0, 0);
}
