// The guards: firing lanes, the shield thrown off piece by piece, the gun
// run's volley, the red guard's kills and deadline, the hand-over to the
// retreat once the boss is beaten, and the report of a guard's death.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/boss2b/boss2b_fixture.h"

namespace boss2btest {
namespace {

// Each case gets the shared setup: the program folder's definitions loaded, stage 1 playing and
// shooting enabled.
class Guards : public Boss2bTest {};

TEST_F(Guards, FiringSpotsLieInTheLaneOfTheCreationHeight) {
  struct Case {
    bool Red;
    int Y;
    std::set<int> Lane;
  };
  // A guard made above y 240 picks its y from the upper lane, and one made at 240 or below from
  // the lower lane; the red guard follows the same rule.
  const std::set<int> lower{230, 280, 330, 380, 430}, upper{50, 100, 150, 200, 250};
  for (const Case& c : {Case{false, 239, upper}, Case{false, 240, lower}, Case{true, 239, upper},
                        Case{true, 240, lower}}) {
    SCOPED_TRACE(std::string(c.Red ? "TStage4Guard" : "TStage2Guard") + " at y " + std::to_string(c.Y));
    TStage2Guard* g = c.Red ? MakeStage4Guard(600, c.Y) : MakeGuard(600, c.Y);
    std::set<int> xs, ys;
    for (int i = 0; i < 300; ++i) {
      world->Frame = i;
      // x is drawn before y: the same two draws, made by hand, give the spot.
      const uint32_t seed = world->RandomSeed;
      g->PickSpot();
      EXPECT_EQ(g->State[1], 1);
      world->RandomSeed = seed;
      const int rx = GameRandom(world.get(), 3), ry = GameRandom(world.get(), 4);
      ASSERT_EQ(g->EntranceX, rx * 50 + 400);
      ASSERT_EQ(g->EntranceY, ry * 50 + (c.Lane == lower ? 230 : 50));
      xs.insert(g->EntranceX);
      ys.insert(g->EntranceY);
    }
    // Across 300 picks, every value of both draws is expected to turn up.
    EXPECT_EQ(xs, (std::set<int>{400, 450, 500, 550}));
    EXPECT_EQ(ys, c.Lane);
  }
}

TEST_F(Guards, TheShieldPiecesLeaveTheMountOneByOneAndFlyLeft) {
  MakeShip(100, 240);
  TStage2Guard* g = MakeGuard(700, 150);
  TStage2GuardBWS* arms = g->Arms.Get();
  ASSERT_NE(arms, nullptr);
  // Part 1 is the mount joint, which holds all three shield pieces until each is thrown.
  TJoint* mount = g->Parts[1];
  ASSERT_EQ(arms->GuardJoint(), mount);
  for (int i = 0; i < 3; ++i) EXPECT_GE(mount->IndexOf(arms->Parts[size_t(i)]), 0);
  // The first throw, 20 steps into the third entrance step.
  PassUntil([&] { return arms->Falling[0]; }, 400);
  ASSERT_TRUE(arms->Falling[0]);
  EXPECT_EQ(g->State[0], 3);
  EXPECT_EQ(mount->IndexOf(arms->Parts[0]), -1);
  EXPECT_GE(mount->IndexOf(arms->Parts[1]), 0);
  EXPECT_GE(mount->IndexOf(arms->Parts[2]), 0);
  const float x0 = arms->Parts[0]->Sprite->X;
  Pass();
  // A thrown piece moves 30 px left on every pass.
  EXPECT_FLOAT_EQ(arms->Parts[0]->Sprite->X, x0 - 30);
  // The other two in the fourth step, at its steps 0 and 10.
  PassUntil([&] { return g->ArmsDetached; }, 100);
  ASSERT_TRUE(g->ArmsDetached);
  EXPECT_EQ(g->State[0], 4);
  // The last piece leaves at step 10 of the fourth entrance step, so the timer reads 11 after that
  // pass.
  EXPECT_EQ(g->Timer[0], 11);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mount->IndexOf(arms->Parts[size_t(i)]), -1);
  // Thrown pieces outlive the guard and end left of the screen.
  const TObjectRef<TStage2Guard> guard(g);
  const TObjectRef<TStage2GuardBWS> shield(arms);
  // With all three pieces thrown, the guard's death on the next pass leaves the shield alive.
  g->HP = 0;
  Pass();
  EXPECT_FALSE(guard);
  ASSERT_TRUE(bool(shield));
  EXPECT_FALSE(shield->Dead);
  PassUntil([&] { return !shield; }, 200);
  EXPECT_FALSE(shield);
}

TEST_F(Guards, AGuardKilledBeforeItsThirdThrowTakesItsShield) {
  MakeShip(100, 240);
  TStage2Guard* g = MakeGuard(700, 350);
  const TObjectRef<TStage2GuardBWS> arms(g->Arms.Get());
  PassUntil([&] { return arms->Falling[1]; }, 400);
  ASSERT_TRUE(arms->Falling[1]);
  ASSERT_FALSE(arms->Falling[2]);
  const TObjectRef<TStage2Guard> guard(g);
  // A 480-damage shot kills the guard in one hit while piece 2 is still on the mount.
  g->Hit(Shot(480));
  Pass();
  EXPECT_FALSE(guard);
  EXPECT_FALSE(arms) << "the shield went with the guard";
}

TEST_F(Guards, AShieldGoneFirstLeavesNoPieceOnTheGuard) {
  MakeShip(100, 240);
  TStage2Guard* g = MakeGuard(700, 150);
  TStage2GuardBWS* arms = g->Arms.Get();
  TJoint* mount = g->Parts[1];
  const int before = mount->Count();
  // Killing the shield first must strip its three pieces from the guard's mount on the next pass.
  arms->Kill();
  Pass();
  ASSERT_FALSE(g->Arms);
  EXPECT_EQ(mount->Count(), before - 3);
  // The guard goes on moving its tree.
  for (int i = 0; i < 30; ++i) Pass();
  EXPECT_FALSE(g->Dead);
}

TEST_F(Guards, AGunRunFiresFiveShotsFromTheMuzzle) {
  MakeShip(100, 240);
  TStage2Guard* g = MakeGuard(700, 150);
  PassUntil([&] { return g->State[2] == 4; }, 1500);
  ASSERT_EQ(g->State[2], 4);
  std::vector<std::string> made;
  fxtest::ScopedStandIns standIns({"TZ01Shot3", "TShotFireLarge"}, &made);
  PassUntil([&] { return g->State[2] != 4; }, 100);
  int shots = 0, flashes = 0;
  for (const std::string& m : made) {
    if (m.starts_with("TZ01Shot3(")) {
      ++shots;
      // Speed 30, power 500, the drift of the guard (0 here), x scale 4.
      EXPECT_TRUE(m.ends_with(",30,500,0,4)")) << m;
    }
    flashes += m.starts_with("TShotFireLarge(");
  }
  EXPECT_EQ(shots, 5);
  // Each shot comes with one muzzle flash.
  EXPECT_EQ(flashes, 5);
  // The run hands over to another run or to a dash.
  EXPECT_TRUE(g->State[2] == 1 || g->State[3] == 1);
}

TEST_F(Guards, ARedGuardPaysItsScoreAndCommanderBonusByHowItDies) {
  struct Case {
    const char* How;
    bool Missile;
    int32_t Score;
  };
  // The blade kill pays the base 40000 plus one 5000 commander bonus. The missile with factor 4
  // pays 4 × 40000 = 160000 and doubles the bonus.
  for (const Case& c : {Case{"blade", false, 40000 + 5000}, Case{"missile x4", true, 160000 + 2 * 5000}}) {
    SCOPED_TRACE(c.How);
    world->Score = 0;
    world->HitCount = 0;
    TStage4Guard* g = MakeStage4Guard(700, 200);
    EXPECT_EQ(g->HP, 240);
    EXPECT_EQ(g->Parts[0]->Sprite->GetColorComponent(3), 80);
    EXPECT_EQ(g->Parts[0]->Sprite->GetColorComponent(2), 64);
    if (c.Missile) g->Hit(Missile(600, 200, 240, 4));
    else g->Hit(Blade(600, 200, 240, 7));
    EXPECT_EQ(g->HP, 0);
    // Mark and Since count only the explosions made by this one Move, which is the dying step.
    const size_t mark = Mark();
    const TObjectRef<TStage4Guard> ref(g);
    g->Move();
    const int explosions = int(Since(mark, "TExplarge").size());
    EXPECT_TRUE(g->Dead);
    Pass();
    EXPECT_FALSE(ref);
    EXPECT_EQ(world->Score, c.Score);
    EXPECT_EQ(world->HitCount, 1);
    EXPECT_EQ(explosions, 1);
  }
}

TEST_F(Guards, ARedGuardLeavesAtItsDeadlineAndCostsTheMotherShip) {
  // These two distances fall on either side of TStage4Guard::Deadline: 45999 lies before it and
  // 46000 at or after it.
  for (int32_t distance : {45999, 46000}) {
    SCOPED_TRACE(distance);
    world->ScrollDistance = distance;
    world->MotherShipHP = FullMotherShipHP;
    TStage4Guard* g = MakeStage4Guard(700, 300);
    // The glide of its entrance toward 400 px to the left, cut after its
    // first step and 31 gliding steps, then the hand-over.
    const int passes = PassUntil([&] { return g->State[0] == 0; }, 100);
    ASSERT_EQ(g->State[0], 0);
    // The entrance takes one first step and then 31 gliding steps, and ends near x 412 on its way
    // from 700.
    EXPECT_EQ(passes, 32);
    EXPECT_NEAR(g->X, 412, 2);
    // Before the deadline the guard starts fighting (State[2]); it is killed here so the next case
    // starts empty.
    if (distance < TStage4Guard::Deadline) {
      EXPECT_GT(g->State[2], 0);
      EXPECT_EQ(g->State[4], 0);
      g->Kill();
      Pass();
      continue;
    }
    EXPECT_EQ(g->State[2], 0);
    EXPECT_GT(g->State[4], 0);
    std::vector<std::string> made;
    fxtest::ScopedStandIns standIns({"TMotherShipDamaged", "TZ01Shot3"}, &made);
    const TObjectRef<TStage4Guard> ref(g);
    PassUntil([&] { return !ref; }, 1000);
    ASSERT_FALSE(ref);
    // Leaving at the deadline costs the mother ship 500 HP. It makes no shot on the way out, and
    // the damage mark is placed left of x -200.
    EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 500);
    ASSERT_EQ(made.size(), 1u) << "no shot on the way out";
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(made[0].c_str(), "TMotherShipDamaged(%d,%d)", &x, &y), 2) << made[0];
    EXPECT_LT(x, -200);
  }
}

TEST_F(Guards, ABossBeatenDuringADashLetsTheDashFinishThenTheGuardFliesOff) {
  MakeShip(100, 240);
  TStage2Guard* g = MakeGuard(700, 350);
  // State[3] at 5 is the dash, when the blade part 12 can collide and leaves a trace.
  PassUntil([&] { return g->State[3] == 5; }, 6000);
  ASSERT_EQ(g->State[3], 5);
  EXPECT_EQ(g->Parts[12]->Sprite->Collidable, 1);
  EXPECT_TRUE(bool(g->BladeTrace));
  world->StageCleared = true;
  // The cleared stage does not cut the dash short. Once the dash ends, the guard switches to the
  // retreat (State[4]), and its blade and trace are off.
  PassUntil([&] { return g->State[3] == 0; }, 200);
  EXPECT_GT(g->State[4], 0);
  EXPECT_EQ(g->State[2], 0);
  EXPECT_EQ(g->Parts[12]->Sprite->Collidable, 0);
  EXPECT_FALSE(g->BladeTrace);
  const TObjectRef<TStage2Guard> ref(g);
  PassUntil([&] { return !ref; }, 400);
  EXPECT_FALSE(ref);
}

TEST_F(Guards, ADyingGuardTellsItsBossWhileTheBossIsThere) {
  MakeShip(100, 240);
  TStage2Boss2* boss = MakeBoss(700, 240);
  // The boss makes its two guards itself, each linked back to it.
  auto guards = All<TStage2Guard>("TStage2Guard");
  ASSERT_EQ(guards.size(), 2u);
  EXPECT_EQ(guards[0]->Boss.Get(), boss);
  guards[0]->Hit(Shot(480));
  Pass();
  // Each guard's death adds one to the boss's GuardsDown.
  EXPECT_EQ(boss->GuardsDown, 1);
  // A guard whose boss is gone dies quietly.
  const TObjectRef<TStage2Guard> last(guards[1]);
  boss->Kill();
  Pass();
  ASSERT_TRUE(bool(last));
  last->Hit(Shot(480));
  Pass();
  // The second pass frees the guard, which was marked dead in the first.
  Pass();
  EXPECT_FALSE(last);
}

}  // namespace
}  // namespace boss2btest
