// The hit-point bar of every enemy that carries one: hidden until a
// damaging hit, shown by it, and hidden again 121 steps after the last hit,
// whatever the enemy and whatever kind of damage.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actors/Enemy.h"
#include "core/ObjectFactory.h"
#include "core/screens/HudGauges.h"
#include "tests/zako2/zako2_fixture.h"

namespace {

// Something with a joint for the orbiters to circle.
class THolder : public TOBJ {
 public:
  THolder(TOBJList* Owner, int X_, int Y_) : TOBJ(Owner) {
    Name = "THolder";
    Group = GroupOverlay;
    AddBlankPart(0, X_, Y_, 4, 4, 1000, 1);
  }
};

struct TGaugeCase {
  const char* Name;
  std::function<TObjectArgs(TOBJList&)> Args;
};

class EnemyHitGauges : public z2test::Zako2Test {
 protected:
  TEnemy* Make(const TGaugeCase& c) {
    factoryLog.clear();
    auto* e = dynamic_cast<TEnemy*>(SpawnObject(*world, c.Name, c.Args(*world)));
    EXPECT_NE(e, nullptr) << (factoryLog.empty() ? "" : factoryLog[0]);
    return e;
  }
};

const std::vector<TGaugeCase>& Cases() {
  static const std::vector<TGaugeCase> cases = {
      // Episode 1: the charger flies straight at speed 0; the large enemy.
      {"TZako02", [](TOBJList&) { return TObjectArgs{300, 200, 0, 0, 1, false}; }},
      {"TZako05", [](TOBJList&) { return TObjectArgs{300, 200, 0, 0, false}; }},
      // The later enemies, each made where it stays on screen for a while.
      {"TZako2_01", [](TOBJList&) { return TObjectArgs{400, 240, 400, 240, 0, 0, 2, false}; }},
      {"TZako2_02", [](TOBJList&) { return TObjectArgs{400, 240, 400, 240, 0, 0, 0, false}; }},
      {"TZako2_04", [](TOBJList&) { return TObjectArgs{400, 240, 0, false}; }},
      {"TZako2_05", [](TOBJList&) { return TObjectArgs{400, 240, 400, 240, 0, false}; }},
      {"TZako2_05_2",
       [](TOBJList& w) {
         auto* holder = new THolder(&w, 320, 240);
         w.Add(holder);
         return TObjectArgs{holder->Parts[0], -800, 240, 0, 120, 6, 0, false};
       }},
      {"TZako3_01", [](TOBJList&) { return TObjectArgs{400, 240, 400, 240, 0, false}; }},
      {"TTransFormer", [](TOBJList&) { return TObjectArgs{400, 240, 0, 0, false}; }},
  };
  return cases;
}

TEST_F(EnemyHitGauges, EveryBarShowsOnAHitAndHides121StepsAfterTheLast) {
  for (const TGaugeCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TEnemy* e = Make(c);
    ASSERT_NE(e, nullptr);
    TEnemyGauge2* g = e->Gauge.Get();
    ASSERT_NE(g, nullptr) << "no bar";
    EXPECT_EQ(GaugeShown(g), 0) << "shown before any hit";
    for (int i = 0; i < 3; ++i) e->Move();
    EXPECT_EQ(GaugeShown(g), 0) << "shown before any hit";
    const int hp = e->HP;
    e->Hit(Shot(1));
    ASSERT_LT(e->HP, hp) << "the shot did no damage";
    EXPECT_EQ(GaugeShown(g), 1) << "not shown by the hit";
    // A second hit 20 steps later restarts the count.
    for (int i = 0; i < 20; ++i) e->Move();
    e->Hit(Shot(1));
    int shownFor = 0;
    while (shownFor < 200 && !e->Dead && GaugeShown(g) == 1) {
      e->Move();
      if (GaugeShown(g) == 1) ++shownFor;
    }
    EXPECT_FALSE(e->Dead) << "the enemy ended before its bar hid";
    EXPECT_EQ(shownFor, 120);
    EXPECT_EQ(GaugeShown(g), 0);
    // A missile and a blade stroke show it again.
    e->Hit(Missile(e->X, e->Y, 1));
    EXPECT_EQ(GaugeShown(g), 1) << "not shown by a missile";
    for (int i = 0; i < 121; ++i) e->Move();
    EXPECT_EQ(GaugeShown(g), 0);
    e->Hit(Blade(e->X, e->Y, 1, 1));
    EXPECT_EQ(GaugeShown(g), 1) << "not shown by the blade";
    // The bar dies with its enemy.
    TObjectRef<TEnemyGauge2> bar = g;
    e->Kill();
    EXPECT_TRUE(!bar.Get() || bar.Get()->Dead);
    WorldStep();
    WorldStep();
  }
}

}  // namespace
