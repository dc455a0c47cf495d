// Helpers of the sea-form tests: the episode-3 boss tests' world (program
// definitions loaded, creation calls recordable, stand-in ship and shot),
// the boss made through the creation table, and attackers with a real hit
// quad so that the world's own overlap test says which part they touched.
#pragma once

#include <string>
#include <vector>

#include "bosses/Stage5Boss1.h"
#include "core/Main.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/boss3/boss3_fixture.h"

namespace boss5atest {

// An 8 x 8 attacker on (x, y) of the given group; a ship's blade is its
// part 17 (parts 0..16 are there and touch nothing).
class TPointAttacker : public TOBJ {
 public:
  TPointAttacker(TOBJList* owner, uint8_t group, int x, int y, int damage) : TOBJ(owner) {
    Name = "TPointAttacker";
    Group = group;
    Damage = damage;
    X = x;
    Y = y;
    const int quadPart = group == GroupPlayer ? 17 : 0;
    for (int k = 0; k < quadPart; ++k) AddBlankPart(k, x, y, 1, 1, 1000, 1);
    TJoint* j = AddBlankPart(quadPart, x - 4, y - 4, 8, 8, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, 8}, {8, 8}, {8, 0}, 1);
    j->Sprite->Collidable = 1;
  }
};

class SeaFormTest : public boss3test::Boss3Test {
 protected:
  // Through the creation table, as the script makes it.
  TStage5Boss1* MakeSeaForm(int x = 700, int y = 240) {
    return dynamic_cast<TStage5Boss1*>(SpawnObject(*world, "TStage5Boss1", {x, y}));
  }
  template <class F>
  int StepUntil(F&& done, int limit = 5000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      WorldStep();
    }
    return done() ? limit : -1;
  }
  // A boss through its entrance (the world's own steps) and about to start
  // its first volley, nothing else running.
  TStage5Boss1* BossAtRest() {
    auto* b = MakeSeaForm(700, 240);
    EXPECT_GE(StepUntil([&] { return b->State[6] == 0; }), 0);
    b->State[1] = 0;
    b->Timer[1] = -1;
    return b;
  }
  // The sprite centre of one of the boss's parts, rounded.
  static void PartCentre(const TOBJ* o, int part, int& x, int& y) {
    x = RoundToInt(o->Parts[size_t(part)]->Sprite->X);
    y = RoundToInt(o->Parts[size_t(part)]->Sprite->Y);
  }
  TPointAttacker* AttackerOn(uint8_t group, int x, int y, int damage) {
    attackers.push_back(std::make_unique<TPointAttacker>(world.get(), group, x, y, damage));
    return attackers.back().get();
  }
  std::vector<std::unique_ptr<TPointAttacker>> attackers;

  void TearDown() override {
    attackers.clear();
    Boss3Test::TearDown();
  }
};

}  // namespace boss5atest
