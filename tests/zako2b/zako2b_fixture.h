// Helpers of the beam gunboat, large ship and submarine tests: the enemy
// tests' bare world, creation through the class table (as the scripts and
// the bosses create them), and the screen-space box of a sprite as drawn.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ObjectFactory.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/enemies/enemies_fixture.h"

namespace z2btest {

struct TScreenBox {
  float L, T, R, B;
};

class Zako2bTest : public entest::EnemyTest {
 protected:
  // An object of the class made by name, as the game makes it.
  template <class T>
  T* Spawn(const char* name, const TObjectArgs& args) {
    TOBJ* o = SpawnObject(*world, name, args);
    EXPECT_NE(o, nullptr) << name;
    return dynamic_cast<T*>(o);
  }
  // The drawn quad's bounds (its six vertices).
  static TScreenBox Drawn(const TSpriteEX& s) {
    TScreenBox b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const TSpriteVertex& v : s.Vertices) {
      b.L = std::min(b.L, v.x);
      b.T = std::min(b.T, v.y);
      b.R = std::max(b.R, v.x);
      b.B = std::max(b.B, v.y);
    }
    return b;
  }
  // How many objects of a class the world holds, dead or alive.
  int Held(const std::string& name) const {
    int n = 0;
    for (TOBJ* o : world->Items) n += o->Name == name;
    return n;
  }
};

}  // namespace z2btest
