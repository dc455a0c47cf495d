// Helpers of the tests of the episode-2 final boss and the guards: the
// enemies' bare world with the synthetic folder's sprite and motion
// definitions loaded and the episode-2 stage set, a stand-in ship that
// publishes its position, and steps of the world's own object pass.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bosses/Guards.h"
#include "bosses/Stage2Boss2.h"
#include "core/Definitions.h"
#include "core/ObjectFactory.h"
#include "tests/bullets/bullets_fixture.h"
#include "tests/enemies/enemies_fixture.h"
#include "support/ProgramDefinitions.h"
#include "tools/fixtures/Definitions.h"

namespace boss2btest {

using bullettest::TStandInShip;

// The program folder's definitions, loaded as the world loads them: sprite
// definitions by member, motions numbered across the members.
inline void LoadDefinitions(TOBJList& w) { vltest::LoadProgramDefinitions(w); }

class Boss2bTest : public entest::EnemyTest {
 protected:
  void SetUp() override {
    EnemyTest::SetUp();
    ExEffects = 0;
    LoadDefinitions(*world);
    world->Stage = 1;
    world->Phase = PhasePlaying;
    world->ShootingEnabled = true;
  }

  TStandInShip* MakeShip(int x, int y) {
    auto* s = Add(new TStandInShip(world.get(), x, y));
    world->Player = s;
    world->PlayerX = x;
    world->PlayerY = y;
    return s;
  }
  TStage2Guard* MakeGuard(int x, int y, TOBJ* boss = nullptr) {
    return Add(new TStage2Guard(world.get(), x, y, boss));
  }
  TStage4Guard* MakeStage4Guard(int x, int y) { return Add(new TStage4Guard(world.get(), x, y)); }
  TStage2Boss2* MakeBoss(int x, int y) { return Add(new TStage2Boss2(world.get(), x, y)); }

  // The world's object pass of a playing step (group shift, every Move,
  // then the free pass), without collisions and without the clocks.
  void Pass() {
    const size_t n = world->Items.size();
    for (size_t i = 0; i < n; ++i) {
      TOBJ* o = world->Items[i];
      if (o->Dead) continue;
      if (o->Group == GroupEnemy || o->Group == GroupEnemyShot || o->Group == GroupEffect) {
        if (world->ScrollSpeed > 0 && o->Parts[0]) o->Parts[0]->MoveBy(float(5 - world->ScrollSpeed), 0);
      }
      o->Move();
    }
    world->Frame += 1;
    world->FreeDeadObjects();
  }
  // Passes until the test holds, at most Limit; returns the passes run.
  template <class F>
  int PassUntil(F&& Done, int Limit) {
    int n = 0;
    while (n < Limit && !Done()) {
      Pass();
      ++n;
    }
    return n;
  }
  // Every live object of the class, in list order.
  template <class T>
  std::vector<T*> All(const std::string& name) const {
    std::vector<T*> r;
    for (TOBJ* o : world->Items)
      if (!o->Dead && o->Name == name) r.push_back(static_cast<T*>(o));
    return r;
  }
};

}  // namespace boss2btest
