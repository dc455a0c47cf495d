// Helpers of the boss tests: the enemies' bare world with a boss of either
// kind added, and a hash of the world state for the recorded fights.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "bosses/Boss1.h"
#include "bosses/BossBase.h"
#include "engine/graphics/PolyJoint.h"
#include "tests/enemies/enemies_fixture.h"

namespace bosstest {

// A TBossBase with a single root part, as a later boss would build it.
class TPlainBoss : public TBossBase {
 public:
  TPlainBoss(TOBJList* Owner, int32_t X, int32_t Y) : TBossBase(Owner, X, Y) {
    fx::AddPivotPart(*this, 0, 64, 64, 32, 32, float(X), float(Y), 10000, 1);
    HP = MaxHP = LockHP = 1000;
    FlashCount = 1;
    MakeGauge(-100, 128);
  }
};

class BossTest : public entest::EnemyTest {
 protected:
  TBoss* MakeBoss(int x = 700, int y = 240) { return Add(new TBoss(world.get(), x, y)); }
  TPlainBoss* MakePlain(int x = 320, int y = 240) { return Add(new TPlainBoss(world.get(), x, y)); }

  // FNV-1a over every live object's class, position, hit points, age and
  // part poses, plus the world fields the boss and its funnels share.
  static uint64_t WorldHash(const TOBJList& w) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
      for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 1099511628211ull;
      }
    };
    for (const TOBJ* o : w.Items) {
      if (o->Dead) continue;
      for (char c : o->Name) mix(uint64_t(uint8_t(c)));
      mix(uint64_t(uint32_t(o->X)));
      mix(uint64_t(uint32_t(o->Y)));
      mix(uint64_t(uint32_t(o->HP)));
      mix(uint64_t(uint32_t(o->Age)));
      for (const TJoint* j : o->Parts) {
        if (!j) continue;
        mix(uint64_t(uint32_t(j->Angle)));
        mix(uint64_t(int64_t(std::lround(double(j->Sprite->X) * 64))));
        mix(uint64_t(int64_t(std::lround(double(j->Sprite->Y) * 64))));
      }
    }
    mix(w.Stage1BossSignal);
    mix(w.FunnelVariant);
    mix(uint64_t(uint32_t(w.BossMinionCount)));
    mix(w.RandomSeed);
    return h;
  }
};

}  // namespace bosstest
