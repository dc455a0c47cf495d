// The blade ship: the combo's states and attack serials step by step with
// the button held and released, the blade's collidable windows, the trace,
// the knock-back that swallows the next start, and the marks of a hit.
#include <vector>

#include "effects/BladeTrace.h"
#include "tests/actors/ship_fixture.h"

namespace {

using vltest::ShipTest;
using vltest::TProbe;

class BladeShip : public ShipTest {
 protected:
  struct Trace {
    std::vector<int> S, Serial, Damage;
    std::vector<bool> Blade;
  };
  // Runs the ship for `steps` steps with the attack button as `pressed` says.
  template <class F>
  Trace Run(TJiki2* ship, int steps, F pressed) {
    Trace t;
    for (int i = 0; i < steps; ++i) {
      Input(0, 0, pressed(ship->Age));
      ship->Move();
      t.S.push_back(ship->SlashState());
      t.Serial.push_back(ship->AttackSerial);
      t.Damage.push_back(ship->Damage);
      t.Blade.push_back(ship->BladeCollidable());
    }
    return t;
  }
  void HeavyHit(TJiki2* ship) {
    auto& e = Probe("enemy", GroupEnemy);
    e.Damage = 10;
    e.X = ship->X + 40;
    e.Y = ship->Y;
    ship->PartHit.fill(false);
    ship->PartHit[1] = true;
    ship->Hit(&e);
    world->PlayerInvincible = false;
  }
};

TEST_F(BladeShip, HeldTheComboRunsSlashBackhandAndAnEndlessSpin) {
  TJiki2* ship = MakeShip<TJiki2>();
  auto t = Run(ship, 66, [](int) { return true; });
  auto expectS = [&](int from, int to, int s) {
    for (int age = from; age <= to; ++age) EXPECT_EQ(t.S[size_t(age)], s) << "age " << age;
  };
  expectS(0, 0, 1);
  expectS(1, 12, 2);
  expectS(13, 16, 6);
  expectS(17, 28, 7);
  expectS(29, 29, 8);
  expectS(30, 65, 9);
  // Serials: each swing, the spin's start, and every 7th step of the spin;
  // held, the spin repeats its last six steps.
  const std::vector<std::pair<int, int>> serial = {{0, 0},  {1, 1},  {16, 1}, {17, 2}, {29, 2}, {30, 3},
                                                   {31, 4}, {37, 4}, {38, 5}, {45, 6}, {51, 6}, {52, 7},
                                                   {57, 7}, {58, 8}, {64, 9}};
  for (auto [age, s] : serial) EXPECT_EQ(t.Serial[size_t(age)], s) << "age " << age;
  // Held, each swing is cut at T = 7 for the next move.
  for (int age = 0; age < 30; ++age) {
    const bool live = (age >= 2 && age <= 8) || (age >= 18 && age <= 24);
    EXPECT_EQ(t.Blade[size_t(age)], live) << "age " << age;
  }
  for (int age = 30; age < 66; ++age) EXPECT_TRUE(t.Blade[size_t(age)]) << "age " << age;
  EXPECT_EQ(t.Damage[29], TJiki2::SlashDamage);
  EXPECT_EQ(t.Damage[30], TJiki2::SpinDamage);
  // The backhand's pictures: the hand and the blade (and their copies) on pattern 1.
  EXPECT_EQ(ship->Parts[17]->Sprite->PatternIndex, 0);
}

TEST_F(BladeShip, ReleasedTheSpinWindsDownToRest) {
  TJiki2* ship = MakeShip<TJiki2>();
  Run(ship, 40, [](int) { return true; });
  ASSERT_EQ(ship->SlashState(), 9);
  ASSERT_NE(ship->BladeTrace.Get(), nullptr);
  TBladeTrace* trace = ship->BladeTrace.Get();
  auto t = Run(ship, 60, [](int) { return false; });
  std::vector<int> order;
  for (int s : t.S)
    if (order.empty() || order.back() != s) order.push_back(s);
  EXPECT_EQ(order, (std::vector<int>{9, 11, 12, 13, 5, 0}));
  EXPECT_TRUE(trace->Dead);
  EXPECT_EQ(ship->BladeTrace.Get(), nullptr);
  EXPECT_FALSE(ship->BladeCollidable());
  EXPECT_EQ(ship->Damage, TJiki2::SpinDamage);  // until the next slash starts
}

TEST_F(BladeShip, ATapSlashesOnceWithTheBladeLiveForEighteenSteps) {
  TJiki2* ship = MakeShip<TJiki2>();
  TBladeTrace* trace = nullptr;
  Trace t;
  for (int age = 0; age < 50; ++age) {
    Input(0, 0, age == 0);
    ship->Move();
    if (age == 2) trace = ship->BladeTrace.Get();
    t.S.push_back(ship->SlashState());
    t.Blade.push_back(ship->BladeCollidable());
    t.Serial.push_back(ship->AttackSerial);
  }
  ASSERT_NE(trace, nullptr);
  EXPECT_TRUE(trace->Dead);
  for (int age = 0; age < 50; ++age) {
    // T = 0..17 of the slash: ages 2..19.
    EXPECT_EQ(t.Blade[size_t(age)], age >= 2 && age <= 19) << "age " << age;
    const int s = age == 0 ? 1 : age <= 32 ? 2 : age == 33 ? 3 : age <= 45 ? 4 : age == 46 ? 5 : 0;
    EXPECT_EQ(t.S[size_t(age)], s) << "age " << age;
  }
  EXPECT_EQ(t.Serial.back(), 1);
}

TEST_F(BladeShip, AKnockBackSwallowsTheNextStart) {
  TJiki2* ship = MakeShip<TJiki2>();
  Run(ship, 3, [](int) { return false; });
  HeavyHit(ship);
  EXPECT_FALSE(world->ShootingEnabled);
  auto during = Run(ship, 42, [](int) { return true; });  // pressing starts nothing
  for (int s : during.S) EXPECT_EQ(s, 0);
  EXPECT_EQ(ship->ActionState[1], 0);
  EXPECT_TRUE(ship->SlashCancel);
  // The first request after it (a tap): state 1 finds the cancel and falls
  // back to rest without a live blade.
  const int tapAt = ship->Age;
  auto first = Run(ship, 20, [tapAt](int age) { return age == tapAt; });
  EXPECT_EQ(first.S[0], 1);
  for (size_t i = 1; i < first.S.size(); ++i) EXPECT_EQ(first.S[i], 0) << i;
  for (bool b : first.Blade) EXPECT_FALSE(b);
  EXPECT_FALSE(ship->SlashCancel);
  // The next tap starts the combo.
  const int nextAt = ship->Age;
  auto next = Run(ship, 3, [nextAt](int age) { return age == nextAt; });
  EXPECT_EQ(next.S[1], 2);
  EXPECT_TRUE(next.Blade[2]);
}

TEST_F(BladeShip, AKnockBackDuringASwingKillsTheTraceAndSendsTheSwingToItsRecovery) {
  TJiki2* ship = MakeShip<TJiki2>();
  Run(ship, 4, [](int age) { return age == 0; });
  ASSERT_EQ(ship->SlashState(), 2);
  TBladeTrace* trace = ship->BladeTrace.Get();
  ASSERT_NE(trace, nullptr);
  HeavyHit(ship);
  EXPECT_FALSE(ship->BladeCollidable());
  Run(ship, 1, [](int) { return false; });
  EXPECT_TRUE(trace->Dead);
  EXPECT_EQ(ship->BladeTrace.Get(), nullptr);
  Run(ship, 41, [](int) { return false; });
  ASSERT_EQ(ship->ActionState[1], 0);
  auto after = Run(ship, 1, [](int) { return false; });
  EXPECT_EQ(after.S[0], 3);
  EXPECT_FALSE(ship->SlashCancel);
}

TEST_F(BladeShip, TheJumpToTheBackhandWinsOverTheRecoveryInTheSameStep) {
  TJiki2* ship = MakeShip<TJiki2>();
  Run(ship, 14, [](int age) { return age == 0; });
  ASSERT_EQ(ship->SlashState(), 2);
  ASSERT_GT(ship->SlashTimer(), 10);
  ship->ComboNext = true;
  ship->SlashCancel = true;
  Run(ship, 1, [](int) { return false; });
  EXPECT_EQ(ship->SlashState(), 7);
  EXPECT_FALSE(ship->SlashCancel);
  EXPECT_EQ(ship->Parts[17]->Sprite->PatternIndex, 1);
  EXPECT_EQ(ship->Parts[34]->Sprite->PatternIndex, 1);
  EXPECT_EQ(ship->Parts[13]->Sprite->PatternIndex, 1);
}

TEST_F(BladeShip, EaseJointTakesItsTargetUnreduced) {
  TJiki2* ship = MakeShip<TJiki2>();
  ship->Parts[16]->SetAngle(100);
  ship->EaseJoint(16, 5000, 4);  // 4900 ahead counts as the long way round
  EXPECT_EQ(ship->Parts[16]->Angle, 300);
  ship->Parts[16]->SetAngle(100);
  ship->EaseJoint(16, 904, 4);   // the same angle reduced: Ceil(804 / 4) + 1
  EXPECT_EQ(ship->Parts[16]->Angle, 302);
}

TEST_F(BladeShip, TheBladeMarksAnEnemyOncePerAttackSerial) {
  TJiki2* ship = MakeShip<TJiki2>();
  ship->AttackSerial = 3;
  auto& e = Probe("enemy", GroupEnemy);
  e.AttackSerial = 2;
  ship->PartHit.fill(false);
  ship->PartHit[TJiki2::BladePart] = true;
  ship->Hit(&e);
  EXPECT_EQ(Count("TSlashedEffect"), 1);
  EXPECT_EQ(ship->HP, 7000);  // the core was not touched
  e.AttackSerial = 3;  // the enemy has taken this attack
  ship->Hit(&e);
  EXPECT_EQ(Count("TSlashedEffect"), 1);
  auto& shot = Probe("shot", GroupEnemyShot);
  shot.AttackSerial = 0;
  ship->Hit(&shot);  // not an enemy body or a shootable missile
  EXPECT_EQ(Count("TSlashedEffect"), 1);
}

TEST_F(BladeShip, TheShipIsBuiltOfThirtyFiveParts) {
  TJiki2* ship = MakeShip<TJiki2>(300, 200);
  EXPECT_EQ(ship->PartCount, 35);
  EXPECT_EQ(ship->Damage, 90);
  EXPECT_EQ(world->WeaponType, 1);
  EXPECT_FALSE(ship->BladeCollidable());
  const THitArea& blade = ship->Parts[17]->Sprite->HitAreas.at(0);
  EXPECT_FLOAT_EQ(blade.P1.X, -96);
  EXPECT_FLOAT_EQ(blade.P2.Y, 112);
  EXPECT_FLOAT_EQ(blade.P4.X, 16);
  EXPECT_EQ(ship->Parts[17]->Sprite->Patterns.size(), 2u);
  EXPECT_EQ(ship->Parts[34]->Sprite->Patterns.size(), 2u);
  EXPECT_EQ(ship->Parts[30]->Sprite->Priority, 9300);
  EXPECT_EQ(ship->Parts[17]->Angle, 1296);
  EXPECT_EQ(ship->Parts[13]->Angle, 1344);
}

TEST_F(BladeShip, TheBladeShipNeverShoots) {
  TJiki2* ship = MakeShip<TJiki2>();
  Run(ship, 40, [](int) { return true; });
  EXPECT_EQ(Count("TShot"), 0);
  EXPECT_EQ(Count("TShotFire"), 0);
}

}  // namespace
