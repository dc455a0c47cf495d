// The charger, the turning enemy and the pop-up drones with their spawners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/Zako02.h"
#include "actors/Zako03.h"
#include "actors/Zako04.h"
#include "core/screens/HudGauges.h"
#include "tests/enemies/enemies_fixture.h"

namespace entest {
namespace {

class SmallEnemyTest : public EnemyTest {
 protected:
  template <class T>
  std::vector<T*> Released(TOBJ* gene, const std::string& name, int steps, std::vector<int>* at = nullptr) {
    std::vector<T*> r;
    for (int n = 0; n < steps && !gene->Dead; ++n)
      for (TOBJ* o : StepObject(gene, name)) {
        r.push_back(static_cast<T*>(o));
        if (at) at->push_back(n);
      }
    return r;
  }
};

// --- the charger ---

TEST_F(SmallEnemyTest, ChargerSpawnerPatterns) {
  std::vector<int> at;
  auto r = Released<TZako02>(Add(new TZ02Gene(world.get(), 600, 200, 0)), "TZako02", 500, &at);
  ASSERT_EQ(r.size(), 3u);
  // At +8 a step, the 100 interval is first passed at step 13 (104) and again at step 25 (200).
  EXPECT_EQ(at, (std::vector<int>{0, 13, 25}));  // +8 a step, interval 100
  // The second and third chargers sit 48 above and 48 below the spawner's Y of 200.
  EXPECT_EQ(r[1]->Y, 152);
  EXPECT_EQ(r[2]->Y, 248);
  EXPECT_FALSE(r[0]->IsCommander || r[1]->IsCommander || r[2]->IsCommander);
  auto six = Released<TZako02>(Add(new TZ02Gene(world.get(), 600, 200, 1)), "TZako02", 500);
  ASSERT_EQ(six.size(), 6u);
  std::vector<int> ys, commanders;
  for (size_t i = 0; i < 6; ++i) {
    ys.push_back(six[i]->Y);
    if (six[i]->IsCommander) commanders.push_back(int(i));
  }
  // The six Ys come in pairs that each sum to 460. The last pair are the two commanders.
  EXPECT_EQ(ys, (std::vector<int>{80, 380, 128, 332, 32, 428}));
  EXPECT_EQ(commanders, (std::vector<int>{4, 5}));
}

TEST_F(SmallEnemyTest, ChargerBrakesFiresAimsAndCharges) {
  world->PlayerX = 100;
  world->PlayerY = 240;
  auto* z = Add(new TZako02(world.get(), 500, 216, 0, -8, 0, false));
  std::vector<int> firedAt;
  int chargeAt = -1;
  for (int i = 0; i < 120; ++i) {
    size_t m = Mark();
    int stateBefore = z->State;
    z->Move();
    if (Since(m, "TZ01Shot2").size() == 6) firedAt.push_back(i);
    if (stateBefore == 1 && z->State == 2) chargeAt = i;
  }
  EXPECT_EQ(firedAt, (std::vector<int>{28})) << "braking takes 29 steps (Timer 0..28)";
  // After firing at step 28 it aims for 62 steps, then charges at step 90.
  EXPECT_EQ(chargeAt, 28 + 62);
  // From step 90 through step 119, the speed falls by 1 each step, ending at -29.
  EXPECT_EQ(z->Speed, -(119 - 90)) << "the charge speeds up by 1 a step without limit";
  // Wings folded onto the body during the aim.
  EXPECT_EQ(z->Parts[1]->Angle, Angle12(z->Heading));
  // Both wing parts take Angle12 of the heading during the aim.
  EXPECT_EQ(z->Parts[2]->Angle, Angle12(z->Heading));
}

TEST_F(SmallEnemyTest, TwoShotsShowTheChargersBarAndItHidesAfter120Steps) {
  // Path type 1 at speed 0: the charger stands where it is made.
  auto* z = Add(new TZako02(world.get(), 300, 200, 0, 0, 1, false));
  auto* g = static_cast<TEnemyGauge2*>(z->Gauge.Get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GaugeShown(g), 0) << "the bar is hidden until a hit";
  const float x0 = RX(z);
  for (int i = 0; i < 5; ++i) z->Move();
  z->Hit(Shot(5));
  EXPECT_EQ(GaugeShown(g), 1) << "the first hit shows the bar";
  for (int i = 0; i < 30; ++i) z->Move();
  z->Hit(Shot(5));
  // Two shots of 5 leave 5 HP, so the charger started with 15.
  EXPECT_EQ(z->HP, 5);
  // It stands still, so the only movement is the 10 px that the two hits pushed it.
  EXPECT_FLOAT_EQ(RX(z), x0 + 10);
  EXPECT_EQ(audio, (std::vector<std::string>{"sound:7,1", "sound:7,1"}));
  // Counted from the last hit: shown for 120 steps, hidden in the 121st.
  for (int i = 0; i < 120; ++i) {
    // Each of the 120 steps after the last hit must still show the bar; the 121st hides it.
    z->Move();
    ASSERT_EQ(GaugeShown(g), 1) << "hidden " << i + 1 << " steps after the last hit";
  }
  z->Move();
  EXPECT_EQ(GaugeShown(g), 0);
  EXPECT_FALSE(z->Dead);
  EXPECT_EQ(z->EscapeCost(), 500);
}

// --- the turner ---

TEST_F(SmallEnemyTest, TurnerSpawnerPatterns) {
  struct Case {
    int Pattern;
    size_t Count;
    int CommanderAt;
    std::vector<int> FirstYs;
  };
  const std::vector<Case> cases = {
      {0, 5, 4, {200, 152, 248, 104, 296}}, {1, 5, 4, {200, 248, 152, 296, 104}},
      {2, 9, -1, {24, 72, 120}},            {3, 9, 8, {408, 360, 312}},
      {4, 8, -1, {200, 230, 185, 140}},     {5, 8, 7, {-48, 480}},
      {6, 10, 8, {0, 480}},
  };
  for (const auto& c : cases) {
    // Each pattern gets a fresh spawner at (600, 200). It must release its full count and then
    // die.
    auto* g = Add(new TZ03Gene(world.get(), 600, 200, c.Pattern));
    auto r = Released<TZako03>(g, "TZako03", 1000);
    ASSERT_EQ(r.size(), c.Count) << c.Pattern;
    EXPECT_TRUE(g->Dead);
    int cmd = -1;
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i]->IsCommander) cmd = int(i);
    EXPECT_EQ(cmd, c.CommanderAt) << c.Pattern;
    for (size_t i = 0; i < c.FirstYs.size(); ++i) EXPECT_EQ(r[i]->Y, c.FirstYs[i]) << c.Pattern << " " << i;
    if (c.Pattern <= 4) {
      // Patterns 0 to 4 start their first turner 72 to the right of the spawner.
      EXPECT_EQ(r[0]->X, 672);
    }
  }
}

TEST_F(SmallEnemyTest, TurnerPatternsFollowItsSpeed) {
  // Speeds outside the listed ranges map to -1.
  EXPECT_EQ(TurnerPattern(-100), -1);
  EXPECT_EQ(TurnerPattern(-20), 1);
  EXPECT_EQ(TurnerPattern(-7), -1);
  EXPECT_EQ(TurnerPattern(0), 2);
  EXPECT_EQ(TurnerPattern(15), 3);
  EXPECT_EQ(TurnerPattern(25), 4);
  EXPECT_EQ(TurnerPattern(501), -1);
  auto* z = Add(new TZako03(world.get(), 600, 200, 0, -10, 1, false));
  std::vector<int> shown;
  for (int i = 0; i < 200; ++i) {
    z->Move();
    int p = Spr(z).PatternIndex;
    if (shown.empty() || shown.back() != p) shown.push_back(p);
  }
  // A turner at speed -10 shows patterns 0 through 4 in order within 200 moves.
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(SmallEnemyTest, TurnerLightTrailCounts) {
  // The speed-10 light count is 2 at effect level 0 and 4 at levels 1 and 2. At speed 1 it is 0 at
  // any level.
  EXPECT_EQ(TurnerLightCount(10, 0), 2);
  EXPECT_EQ(TurnerLightCount(10, 1), 4);
  EXPECT_EQ(TurnerLightCount(10, 2), 4);
  EXPECT_EQ(TurnerLightCount(1, 2), 0) << "a stopped turner leaves no light";
  EffectLevel = 0;
  auto* z = Add(new TZako03(world.get(), 600, 200, 0, -10, 0, false));
  z->Move();  // the first step moves 9.8 px
  size_t m = Mark();
  z->Move();
  // At level 0, the second move, made at full speed, leaves 2 lights.
  EXPECT_EQ(Since(m, "TFunLight").size(), 2u);
}

TEST_F(SmallEnemyTest, TurnerFiresOnlyWhenTheShipIsFarEnough) {
  world->PlayerX = 2000;
  auto* far = Add(new TZako03(world.get(), 600, 200, 0, -10, 0, false));
  for (int i = 0; i < 12; ++i) far->Move();
  // With the ship far away, 12 moves give exactly one shot.
  EXPECT_EQ(far->ShotsFired, 1);
  auto* nearby = Add(new TZako03(world.get(), 600, 200, 0, -10, 0, false));
  for (int i = 0; i < 9; ++i) nearby->Move();
  // Putting the ship on the turner's own position keeps it from firing.
  world->PlayerX = nearby->X;
  world->PlayerY = nearby->Y;
  for (int i = 0; i < 5; ++i) nearby->Move();
  EXPECT_EQ(nearby->ShotsFired, 0);
  // Never leaves at the left: no escape at X -500.
  auto* left = Add(new TZako03(world.get(), -500, 200, 0, 0, 2, false));
  // At X -500 with speed 0, a Move does not end it.
  left->Move();
  EXPECT_FALSE(left->Dead);
}

TEST_F(SmallEnemyTest, AMissileKillsATurnerWithItsPushRounded) {
  auto* z = Add(new TZako03(world.get(), 300, 200, 0, 0, 1, false));
  const float x0 = RX(z), y0 = RY(z);
  // From straight below-left at 45 degrees: the rounded angle 3584 ... the
  // push is (-Trunc(5 cos a), -Trunc(5 sin a)) away from the missile.
  z->Hit(Missile(int(x0) - 100, int(y0) + 100, 5));
  // At 45 degrees, 5 cos a ≈ 3.54, which truncates to 3. The push is therefore +3 in X and -3 in
  // Y.
  EXPECT_FLOAT_EQ(RX(z), x0 + 3);
  EXPECT_FLOAT_EQ(RY(z), y0 - 3);
  z->Move();
  EXPECT_TRUE(z->Dead);
  // The 5-damage missile kills it on the next Move and scores 500.
  EXPECT_EQ(world->Score, 500);
}

// --- the pop-up drones ---

TEST_F(SmallEnemyTest, PopUpPointsAreMovedAwayFromTheShip) {
  // With the ship at X 300 or X 50 near the point, its X moves to 540 or 300. With the ship at
  // 600, X 100 is kept.
  EXPECT_EQ(PopUpRelocatedX(100, 200, 300, 240), 540);
  EXPECT_EQ(PopUpRelocatedX(100, 200, 50, 240), 300);
  EXPECT_EQ(PopUpRelocatedX(100, 200, 600, 240), 100) << "far enough: kept";
}

TEST_F(SmallEnemyTest, PopUpSpawnerWalksTheTableAndWraps) {
  // Table entry i gets X i, so a drone's X shows which entry it came from.
  for (int i = 0; i < 100; ++i) world->StagePopUpPoints[size_t(i)] = {i, 0};
  // With the ship at X 5000, no point is moved away.
  world->PlayerX = 5000;
  auto* g = Add(new TZ04Gene(world.get(), 0, 102));
  std::vector<int> at;
  auto r = Released<TZ04Warn>(g, "TZ04Warn", 10000, &at);
  ASSERT_EQ(r.size(), 102u);
  EXPECT_EQ(at[0], 1) << "the first in the second step";
  // After the first drone in step 1, the next comes in step 21.
  EXPECT_EQ(at[1], 21);
  EXPECT_EQ(r[99]->X, 99);
  // Entries 100 and 101 wrap around to table entries 0 and 1.
  EXPECT_EQ(r[100]->X, 0);
  EXPECT_EQ(r[101]->X, 1);
  auto* none = Add(new TZ04Gene(world.get(), 0, 0));
  // A spawner with a count of 0 dies on its first Move.
  none->Move();
  EXPECT_TRUE(none->Dead);
}

TEST_F(SmallEnemyTest, TheWarningReleasesItsDroneByScrollDistance) {
  for (int speed : {5, 11}) {
    world->ScrollSpeed = speed;
    auto* w = Add(new TZ04Warn(world.get(), 200, 200, false));
    int step = 0;
    for (; step < 200 && !w->Dead; ++step) w->Move();
    // Both counts fit a release once the scroll passes about 309: 62 × 5 = 310 and 29 × 11 = 319,
    // while one step fewer gives only 305 and 308.
    EXPECT_EQ(step, speed == 5 ? 62 : 29);
  }
  // Each warning leaves exactly one drone behind.
  EXPECT_EQ(CountLive("TZako04"), 2);
}

TEST_F(SmallEnemyTest, ADroneFacesAwayFromTheShipAndDives) {
  world->PlayerX = 0;
  world->PlayerY = 0;
  auto* z = Add(new TZako04(world.get(), 300, 0, 0, 0, 0, false));
  EXPECT_EQ(z->Heading, 0) << "its back to the ship at its left";
  // The sprite sits 32 px right of and below the given X and Y.
  EXPECT_FLOAT_EQ(RX(z), 332.0f);
  EXPECT_FLOAT_EQ(RY(z), 32.0f);
  for (int i = 0; i < 30; ++i) z->Move();
  EXPECT_EQ(z->Speed, -4) << "still for 9 steps, then 1 faster at Ages 12, 18, 24, 30";
  EXPECT_LT(RX(z), 332.0f) << "flying against its heading: toward the ship";
  auto* c = Add(new TZako04(world.get(), 300, 200, 2048, -10, 0, true));
  c->Move();
  // The commander at heading 2048 and speed -10 moves 10 px in one step: 300 + 32 + 10 = 342.
  EXPECT_FLOAT_EQ(RX(c), 342.0f) << "a commander flies right";
  world->MotherShipHP = FullMotherShipHP;
  for (int i = 0; i < 100 && !c->Dead; ++i) c->Move();
  EXPECT_TRUE(c->Dead);
  // A commander that flies off costs the mothership 10.
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 10);
}

}  // namespace
}  // namespace entest
