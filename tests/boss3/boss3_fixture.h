// Helpers of the episode-3 boss and gun-bit tests: the enemies' bare world
// with the program folder's sprite and motion definitions loaded, creation
// calls recorded with their arguments, a stand-in ship, and a shot that
// flies into whatever it is placed on.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bosses/Stage3Boss.h"
#include "bosses/Stage3BossBit.h"
#include "core/Definitions.h"
#include "core/ObjectFactory.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/enemies/enemies_fixture.h"
#include "tests/support/ProgramDefinitions.h"
#include "tools/fixtures/Definitions.h"

namespace boss3test {

// Loads the program folder's definitions into a world, as the world's own
// loading does.
inline void LoadProgramDefinitions(TOBJList& w) { vltest::LoadProgramDefinitions(w); }

// A number as a call shows it: whole numbers plainly, others with %g.
inline std::string ArgText(double v) {
  if (v == std::floor(v) && std::abs(v) < 1e9) return std::to_string(int64_t(v));
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Registers stand-ins for the names for the life of the object; each
// creation is recorded as "name(a,b,...)" and makes a plain overlay object.
class ScopedRecorder {
 public:
  ScopedRecorder(std::vector<std::string> names, std::vector<std::string>* log) {
    for (const auto& n : names) {
      previous_.emplace_back(n, FindObjectClass(n));
      RegisterObjectClass(n, TObjectSignature::Any(), [n, log](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
        std::string e = n + "(";
        for (size_t i = 0; i < a.Count(); ++i) e += (i ? "," : "") + ArgText(a.Number(i));
        if (log) log->push_back(e + ")");
        return new fxtest::TStandIn(&w, n);
      });
    }
  }
  ~ScopedRecorder() {
    for (auto& [n, c] : previous_) {
      if (c) RegisterObjectClass(n, c);
      else UnregisterObjectClass(n);
    }
  }
  ScopedRecorder(const ScopedRecorder&) = delete;
  ScopedRecorder& operator=(const ScopedRecorder&) = delete;

 private:
  std::vector<std::pair<std::string, TObjectClass>> previous_;
};

// A ship stand-in: a 2 x 2 core part, publishes its position.
class TShipStandIn : public TOBJ {
 public:
  TShipStandIn(TOBJList* owner, int x, int y) : TOBJ(owner) {
    Name = "TShipStandIn";
    Group = GroupPlayer;
    X = x;
    Y = y;
    HP = MaxHP = 7000;
    TJoint* j = AddBlankPart(0, x - 1, y - 1, 2, 2, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, 2}, {2, 2}, {2, 0}, 1);
    j->Sprite->Collidable = 1;
  }
  void Move() override {
    TOBJ::Move();
    Owner->PlayerX = X;
    Owner->PlayerY = Y;
  }
};

// A player shot of Damage that sits on (x, y) and ends on its first hit
// (counted in *Hits: the world frees the shot in the same step).
class TShotStandIn : public TOBJ {
 public:
  TShotStandIn(TOBJList* owner, int x, int y, int damage, int* hits = nullptr) : TOBJ(owner), Hits(hits) {
    Name = "TShotStandIn";
    Group = GroupPlayerShot;
    Damage = damage;
    X = x;
    Y = y;
    TJoint* j = AddBlankPart(0, x - 4, y - 4, 8, 8, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, 8}, {8, 8}, {8, 0}, 1);
    j->Sprite->Collidable = 1;
  }
  void Hit(TOBJ*) override {
    if (Hits) *Hits += 1;
    Kill();
  }
  int* Hits;
};

class Boss3Test : public entest::EnemyTest {
 protected:
  void SetUp() override {
    EnemyTest::SetUp();
    LoadProgramDefinitions(*world);
  }

  TStage3BossBit* MakeBit(int x, int y) { return Add(new TStage3BossBit(world.get(), x, y)); }
  // Through the creation table, as the script makes it.
  TStage3Boss* MakeBoss(int x = 700, int y = 240) {
    return dynamic_cast<TStage3Boss*>(SpawnObject(*world, "TStage3Boss", {x, y}));
  }
  TShipStandIn* MakeShip(int x = 100, int y = 240) {
    auto* s = Add(new TShipStandIn(world.get(), x, y));
    world->Player = s;
    world->PlayerX = x;
    world->PlayerY = y;
    return s;
  }
  // Definitions spoiled as a case says: `make` makes nothing (the world
  // holds as many objects as before, so no gauge, bit or light either) and
  // the creation table logs the case's line.
  struct SpoiledDefinitions {
    const char* What;
    void (*Spoil)(TOBJList&);
    const char* Line;
  };
  void ExpectNothingMadeFrom(const std::vector<SpoiledDefinitions>& cases, const std::function<TOBJ*()>& make) {
    for (const SpoiledDefinitions& c : cases) {
      SCOPED_TRACE(c.What);
      LoadProgramDefinitions(*world);
      c.Spoil(*world);
      factoryLog.clear();
      const int before = world->Count();
      EXPECT_EQ(make(), nullptr);
      EXPECT_EQ(world->Count(), before);
      EXPECT_EQ(factoryLog, std::vector<std::string>{c.Line});
    }
  }
  // Moves an object's root part (and its tree) to (x, y) and reads it back.
  static void Place(TOBJ* o, int x, int y) {
    o->Parts[size_t(o->RootPart)]->MoveTo(float(x), float(y));
    o->X = x;
    o->Y = y;
  }
  int Count(const std::vector<std::string>& log, const std::string& prefix) const {
    int n = 0;
    for (const auto& e : log)
      if (e.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

}  // namespace boss3test
