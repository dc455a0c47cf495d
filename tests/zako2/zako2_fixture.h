// Helpers of the episode-2 enemy tests: the enemy tests' bare world in
// episode 2 with the program folder's sprite and motion definitions, a
// stand-in ship with a graze box (part 0) and a core (part 1), and counts of
// what an object leaves in the world per step.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Definitions.h"
#include "core/Main.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/enemies/enemies_fixture.h"
#include "tools/fixtures/Definitions.h"

namespace z2test {

// A ship standing in for the player's: a 64 x 64 graze box and a 2 x 2
// core, both centred on (X, Y), in the world's list as its player.
class TTestShip : public TOBJ {
 public:
  TTestShip(TOBJList* Owner, int X_, int Y_) : TOBJ(Owner) {
    Name = "TTestShip";
    Group = GroupPlayer;
    Box(0, 64);
    Box(1, 2);
    PlaceAt(X_, Y_);
  }
  void PlaceAt(int X_, int Y_) {
    Parts[0]->MoveTo(float(X_), float(Y_));
    Parts[1]->MoveTo(float(X_), float(Y_));
    X = X_;
    Y = Y_;
  }

 private:
  void Box(int index, int size) {
    TJoint* j = AddBlankPart(index, 0, 0, size, size, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, size}, {size, size}, {size, 0}, 1);
    j->Sprite->Collidable = 1;
    j->Sprite->X += float(size) / 2;
    j->Sprite->Y += float(size) / 2;
  }
};

class Zako2Test : public entest::EnemyTest {
 protected:
  void SetUp() override {
    EnemyTest::SetUp();
    world->Stage = 1;
    // The program folder's definitions, in the world's loading order.
    for (auto& [name, bytes] : vlfix::SpritesArchiveMembers()) {
      std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".spr") == 0)
        world->SpriteDefs.push_back(ParseSpriteDefinition(text, name));
      else
        for (auto& m : ParseMotionDefinition(text, name)) world->MotionDefs.push_back(std::move(m));
    }
  }

  // A stand-in ship in the world, published as its player.
  TTestShip* Ship(int x, int y) {
    auto* s = Add(new TTestShip(world.get(), x, y));
    world->Player = s;
    world->PlayerX = x;
    world->PlayerY = y;
    return s;
  }

  // Steps the object and counts what of a class it added.
  int Made(TOBJ* o, const std::string& name) { return int(StepObject(o, name).size()); }

  int SoundCount(const std::string& entry) const {
    int n = 0;
    for (const auto& a : audio) n += a == entry;
    return n;
  }
};

}  // namespace z2test
