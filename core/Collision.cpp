// The collision pass, the part overlap test, the lock-on search and the
// contact bonus.
#include <algorithm>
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

// Outer objects against the live inner ones; with StopOnDeath the outer
// object stops once it is dead (tested after each live inner object).
void Pairs(const std::vector<TOBJ*>& Outer, const std::vector<TOBJ*>& Inner, bool StopOnDeath) {
  for (TOBJ* a : Outer) {
    for (TOBJ* b : Inner) {
      if (b->Dead) continue;
      if (PartsOverlap(a, b)) Report(a, b);
      if (StopOnDeath && a->Dead) break;
    }
  }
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
  // 4. A missile hits only the target it locked.
  for (TOBJ* m : b[BucketM]) {
    const int32_t slot = m->LockSlot;
    for (TOBJ* e : b[BucketJ]) {
      if (e->Dead) continue;
      if (PartsOverlap(m, e) && slot >= 0 && slot < LockSlotCount && e->Id == LockTargetId[size_t(slot)])
        Report(m, e);
      if (m->Dead) break;
    }
  }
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
