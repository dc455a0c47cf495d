// Helpers of the swordsman tests: the sea-form tests' world (program
// definitions loaded, creation calls recordable, stand-in ship and shot,
// attackers with real hit quads), the swordsman made through the creation
// table, and a ship stand-in with a wide box that counts the blades that
// touch it.
#pragma once

#include <string>
#include <vector>

#include "bosses/Stage3BossBit.h"
#include "bosses/Stage5Boss2.h"
#include "core/Main.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/boss5a/sea_form_fixture.h"

namespace boss5ctest {

// A ship stand-in of Size x Size px on (x, y) that publishes its position
// and counts, per step, the collision passes in which a blade of the
// swordsman (parts 12 and 13) touched it.
class TWideShip : public TOBJ {
 public:
  TWideShip(TOBJList* owner, int x, int y, int size) : TOBJ(owner) {
    Name = "TWideShip";
    Group = GroupPlayer;
    X = x;
    Y = y;
    HP = MaxHP = 7000;
    TJoint* j = AddBlankPart(0, x - size / 2, y - size / 2, size, size, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, size}, {size, size}, {size, 0}, 1);
    j->Sprite->Collidable = 1;
  }
  void Move() override {
    TOBJ::Move();
    Owner->PlayerX = X;
    Owner->PlayerY = Y;
  }
  void Hit(TOBJ* Other) override {
    if (Other->PartHit[size_t(TStage5Boss2::kBladeOne)]) BladeOneTouches += 1;
    if (Other->PartHit[size_t(TStage5Boss2::kBladeTwo)]) BladeTwoTouches += 1;
    // The ship is not what is tested: it stays whole.
    HP = MaxHP;
  }
  int BladeOneTouches = 0;
  int BladeTwoTouches = 0;
};

class SwordsmanTest : public boss5atest::SeaFormTest {
 protected:
  // Through the creation table, as the sea form and the script make it.
  TStage5Boss2* MakeSwordsman(int x = 400, int y = -200) {
    return dynamic_cast<TStage5Boss2*>(SpawnObject(*world, "TStage5Boss2", {x, y}));
  }
  // A swordsman through its entrance (the world's own steps), its first
  // attack stopped before it ran: nothing of its own runs.
  TStage5Boss2* SwordsmanAtRest() {
    auto* b = MakeSwordsman();
    EXPECT_GE(StepUntil([&] { return b->State[6] == 0; }), 0);
    b->State[1] = 0;
    b->Timer[1] = -1;
    return b;
  }
  TWideShip* MakeWideShip(int x, int y, int size) {
    auto* s = Add(new TWideShip(world.get(), x, y, size));
    world->Player = s;
    world->PlayerX = x;
    world->PlayerY = y;
    return s;
  }
  static bool Colliding(const TOBJ* o, int part) { return o->Parts[size_t(part)]->Sprite->Collidable != 0; }
  // Recorded creations whose text starts with Prefix.
  static std::vector<std::string> Calls(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> r;
    for (const auto& e : log)
      if (e.rfind(prefix, 0) == 0) r.push_back(e);
    return r;
  }
};

}  // namespace boss5ctest
