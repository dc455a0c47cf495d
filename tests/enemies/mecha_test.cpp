// The transforming mecha: the set of four, the entry, the turning rule with
// its unreduced targets, the attacks and their beams, the escape.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actors/Mecha.h"
#include "core/Settings.h"
#include "effects/Vapor.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/enemies/enemies_fixture.h"

namespace entest {
namespace {

// Helpers that add mechas to the test world and collect the live ones. Parked puts a mecha at a
// chosen position and leaves it in a fixed state, so one Move can be checked by itself.
class MechaTest : public EnemyTest {
 protected:
  // The third constructor argument is always 0 here. The tests pass kind 3 together with commander
  // true for the commander.
  TTransFormer* Mecha(int kind, bool commander = false, int x = 300, int y = 200) {
    return Add(new TTransFormer(world.get(), x, y, 0, kind, commander));
  }
  // Parked where nothing moves it: no state step, past the first steps.
  TTransFormer* Parked(int kind, bool commander, float x, float y) {
    auto* m = Mecha(kind, commander);
    m->State = 4;
    m->Age = 10;
    m->FlashAge = -100;
    // Moving the root part directly puts the mecha at (x, y) instead of the constructor's 300,
    // 200, so the escape line can be tested one pixel to either side.
    m->Parts[0]->MoveTo(x, y);
    return m;
  }
  // Tests index this result by kind, so they depend on Live returning the mechas in the order the
  // spawner made them.
  std::vector<TTransFormer*> Set() const {
    std::vector<TTransFormer*> r;
    for (TOBJ* o : Live("TTransFormer")) r.push_back(static_cast<TTransFormer*>(o));
    return r;
  }
};

TEST_F(MechaTest, SpawnerReleasesTheSetOfFourInOneStepAndEnds) {
  auto* gene = static_cast<TTransGene*>(SpawnObject(*world, "TTransGene", {}));
  ASSERT_NE(gene, nullptr);
  EXPECT_EQ(gene->Group, GroupSpawner);
  // One world step both releases all four mechas and marks the spawner dead.
  WorldStep();
  EXPECT_TRUE(gene->Dead);
  const auto set = Set();
  ASSERT_EQ(set.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(set[size_t(k)]->Kind, k);
    EXPECT_EQ(set[size_t(k)]->IsCommander, k == 3);
    EXPECT_EQ(set[size_t(k)]->HP, k == 3 ? 480 : 240);
    // Each kind k starts with k + 1 attacks: 1 to 4.
    EXPECT_EQ(set[size_t(k)]->AttacksLeft, k + 1);
    EXPECT_EQ(set[size_t(k)]->Deadline, k == 3 ? 47800 : 26200);
    EXPECT_EQ(set[size_t(k)]->PartCount, 31) << "17 parts and 14 distortion copies with extra effects";
  }
  // A second step checks that a dead spawner releases nothing more.
  WorldStep();
  EXPECT_EQ(Set().size(), 4u) << "the spawner released only once";
}

TEST_F(MechaTest, WithoutExtraEffectsSeventeenPartsOnlyTheCommanderTinted) {
  // With extra effects off, the 14 distortion copies are never made. Index 17 is then empty and
  // the count stays at 17.
  ExEffects = 0;
  auto* m = Mecha(0);
  auto* c = Mecha(3, true);
  EXPECT_EQ(m->PartCount, 17);
  EXPECT_EQ(m->Parts[17], nullptr);
  // Only the commander has part 5's third colour component lowered, to 64.
  EXPECT_EQ(Spr(m, 5).GetColorComponent(2), 255);
  EXPECT_EQ(Spr(c, 5).GetColorComponent(2), 64);
  EXPECT_FALSE(Spr(m, 15).Visible);
  EXPECT_FALSE(Spr(m, 16).Visible);
  // Keeping children: nothing happens to a copy that does not exist.
  m->TurnPartKeepChildren(19, 400, 8);
}

TEST_F(MechaTest, FirstStepPutsTheBodyAtEntryXAboveTheScreenHeadingDown) {
  const int entryX[4] = {50, 550, 150, 400}, entryY[4] = {400, 350, 200, 150};
  SpawnObject(*world, "TTransGene", {});
  WorldStep();
  // The first step releases the set and the second is each mecha's own first step, which places
  // it.
  WorldStep();
  const auto set = Set();
  ASSERT_EQ(set.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    TTransFormer* m = set[size_t(k)];
    EXPECT_FLOAT_EQ(RX(m), float(entryX[k])) << k;
    EXPECT_FLOAT_EQ(RY(m), -64.0f) << k;
    EXPECT_EQ(m->X, entryX[k]);
    EXPECT_EQ(m->Y, -64);
    // On the 4096-unit circle used by the angle masks below, 1024 is a quarter turn.
    EXPECT_EQ(m->Heading, 1024);
    EXPECT_EQ(m->State, 6);
    // LegLength is the drop from -64 to the entry Y. For kind 0 that is 400 + 64 = 464.
    EXPECT_FLOAT_EQ(m->LegLength, float(entryY[k] + 64));
  }
  for (int i = 0; i < 20; ++i) WorldStep();
  for (int k = 0; k < 4; ++k) {
    EXPECT_GT(set[size_t(k)]->Y, -64) << "flies down";
  }
}

TEST_F(MechaTest, TurningRestsWhereTheUnreducedTargetLeavesIt) {
  struct Case {
    int Part, Start, Target, Divisor, Mode;
    std::set<int> Rest;  // any of these
    bool KeepChildren;
  };
  const std::vector<Case> cases = {
      // The forearm's aim above 2700 is 4748, never reduced to 652.
      {3, 0, 4748, 8, 0, {638}, false},
      {3, 1000, 4748, 8, 0, {645}, false},
      {3, 600, 4748, 8, 0, {638}, false},
      {3, 100, 652, 8, 0, {652}, false},
      // The arm's recoil target -600 with divisor 2.
      {2, 0, -600, 2, 0, {3497, 3498}, true},
      {2, 3000, -600, 2, 0, {3497}, true},
      {2, 3600, -600, 2, 0, {3498}, true},
      // Always up, always down; one short of the target they overshoot by
      // one and rest there.
      {3, 1000, 3000, 4, 1, {3000}, false},
      {3, 3000, 1000, 4, -1, {1000}, false},
      {3, 2999, 3000, 4, 1, {3001}, false},
      {3, 1001, 1000, 4, -1, {999}, false},
      // Any other mode does nothing.
      {3, 1234, 3000, 4, 2, {1234}, false},
  };
  for (const Case& c : cases) {
    auto* m = Mecha(0);
    m->Parts[size_t(c.Part)]->SetAngle(c.Start);
    int prev = -1;
    for (int i = 0; i < 400; ++i) {
      prev = m->Parts[size_t(c.Part)]->Angle;
      // prev holds the angle from before the last of the 400 calls, so prev == rest proves the
      // part has stopped and is not just passing through.
      if (c.KeepChildren) m->TurnPartKeepChildren(c.Part, c.Target, c.Divisor);
      else m->TurnPart(c.Part, c.Target, c.Divisor, c.Mode);
    }
    const int rest = m->Parts[size_t(c.Part)]->Angle;
    EXPECT_EQ(prev, rest) << "still turning from " << c.Start << " toward " << c.Target;
    EXPECT_TRUE(c.Rest.count(rest)) << c.Start << " -> " << c.Target << " / " << c.Divisor << " mode " << c.Mode
                                    << " rests at " << rest;
  }
  // The primitive itself, on the two cases.
  EXPECT_EQ(MechaTurnStep(645, 4748, 8, 0), 0);
  // From 645 toward 4748 the step is 0, so 645 is a rest point. At 652, which is 4748 - 4096, the
  // step is still -1, so the target is compared unreduced.
  EXPECT_EQ(MechaTurnStep(652, 4748, 8, 0), -1);
  // -600 + 4096 is 3496. The step there is +1, and at 3499 it is -1, so the recoil settles at 3497
  // or 3498 between them.
  EXPECT_EQ(MechaTurnStep(3499, -600, 2, 0), -1);
  EXPECT_EQ(MechaTurnStep(3496, -600, 2, 0), 1);
}

TEST_F(MechaTest, KeepingChildrenTurnsThePartAloneAndTheBodyLeavesLegsAndArm) {
  auto* m = Mecha(0);
  const int forearm = m->Parts[3]->Angle;
  m->TurnPartKeepChildren(2, 2000, 4);
  EXPECT_NE(m->Parts[2]->Angle, 552);
  EXPECT_EQ(m->Parts[3]->Angle, forearm);
  // Parts 7, 5 and 2 must keep their angles when the body turns, while part 1 turns along with
  // part 0.
  const int legs[3] = {m->Parts[7]->Angle, m->Parts[5]->Angle, m->Parts[2]->Angle};
  const int head = m->Parts[1]->Angle;
  m->TurnBody(0, 6);
  EXPECT_NE(m->Parts[0]->Angle, 1024);
  EXPECT_NE(m->Parts[1]->Angle, head) << "the torso's children follow the body";
  EXPECT_EQ(m->Parts[7]->Angle, legs[0]);
  EXPECT_EQ(m->Parts[5]->Angle, legs[1]);
  EXPECT_EQ(m->Parts[2]->Angle, legs[2]);
}

TEST_F(MechaTest, AttackFiresOneCoreOrTheCommandersFanOfFour) {
  struct Case {
    bool Commander;
    uint8_t Form;
    int AttacksBefore, AttacksAfter;
    std::vector<int> Spread;
    int Mode;
  };
  for (const Case& c : std::vector<Case>{{false, 1, 2, 1, {0}, 0},
                                         {false, 0, 2, 1, {0}, 0},
                                         {true, 1, 4, 0, {512, 128, -128, -512}, 1},
                                         {true, 0, 4, 4, {512, 128, -128, -512}, 1}}) {
    // Non-commanders use kind 1 and the commander uses kind 3.
    auto* m = Mecha(c.Commander ? 3 : 1, c.Commander);
    m->Form = c.Form;
    m->Attacking = true;
    // Starting at 71, a single AttackStep reaches 72, the step at which cores are fired.
    m->AttackTimer = 71;
    // A non-commander spends one attack in either form. The commander in form 1 drops from 4 to 0,
    // and in form 0 it keeps all 4.
    m->AttacksLeft = c.AttacksBefore;
    const size_t mark = Mark();
    m->AttackStep();
    const int g = m->GunAngle;
    const auto cores = Since(mark, "TTransBeamCore");
    ASSERT_EQ(cores.size(), c.Spread.size());
    for (size_t i = 0; i < cores.size(); ++i) {
      auto* core = static_cast<TTransBeamCore*>(cores[i]);
      // Each core points opposite the gun plus its spread, wrapped to 12 bits. With gun 0 and
      // spread 512: (0 + 2048 + 512) & 4095 = 2560.
      EXPECT_EQ(core->Angle, (g + 2048 + c.Spread[i]) & 4095);
      EXPECT_EQ(core->Mode, c.Mode);
      EXPECT_EQ(core->Damage, 1000);
    }
    EXPECT_EQ(m->AttacksLeft, c.AttacksAfter);
    EXPECT_EQ(m->AttackTimer, 72);
  }
  // The attack ends at its step 110.
  auto* m = Mecha(0);
  // Timer 110 is the last step, so the attack ends there and resets its timer to 0.
  m->Attacking = true;
  m->AttackTimer = 110;
  m->AttackStep();
  EXPECT_FALSE(m->Attacking);
  EXPECT_EQ(m->AttackTimer, 0);
}

TEST_F(MechaTest, BeamCoreBurstsBySettingAndSparksWrapTo2200) {
  struct Case {
    int Mode, Level, Sparks, FirstBurstAge;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 11, 2}, {0, 1, 15, 2}, {0, 2, 21, 2}, {1, 0, 8, 3}, {1, 1, 11, 3}, {1, 2, 15, 3}}) {
    EffectLevel = c.Level;
    auto* core = Add(new TTransBeamCore(world.get(), 320, 240, 2048, c.Mode));
    // Each Move is checked by itself: no sparks before FirstBurstAge, then exactly Sparks on that
    // step. Mode 0 bursts at age 2 and mode 1 at age 3.
    for (int age = 1; age <= c.FirstBurstAge; ++age) {
      const size_t mark = Mark();
      core->Move();
      EXPECT_EQ(int(Since(mark, "TTransBeamPart").size()), age == c.FirstBurstAge ? c.Sparks : 0)
          << "mode " << c.Mode << " level " << c.Level << " age " << age;
    }
  }
  // The first spark takes the counter's 4900, and the next one wraps it down to 2200.
  BeamPartPriorityCounter = 4900;
  auto* a = Add(new TTransBeamPart(world.get(), 100, 100, 0, 1, 10, 1.0f));
  auto* b = Add(new TTransBeamPart(world.get(), 100, 100, 0, 1, 10, 1.0f));
  EXPECT_EQ(Spr(a).Priority, 4900);
  EXPECT_EQ(Spr(b).Priority, 2200);
  // A spark ends once its age passes its life.
  for (int i = 0; i < 10; ++i) a->Move();
  // Ten moves leave the spark alive and the eleventh ends it, so the age must exceed the life 10,
  // not merely reach it.
  EXPECT_FALSE(a->Dead);
  a->Move();
  EXPECT_TRUE(a->Dead);
}

TEST_F(MechaTest, EscapesPastX1040AtTheMothershipsCost) {
  auto* stay = Parked(0, false, 1040, 200);
  // X 1040 is not past the line, so the mecha stays.
  stay->Move();
  EXPECT_FALSE(stay->Dead);
  const int hp = world->MotherShipHP;
  const int score = world->Score;
  auto* m = Parked(0, false, 1041, 200);
  const size_t mark = Mark();
  m->Move();
  EXPECT_TRUE(m->Dead);
  EXPECT_EQ(world->MotherShipHP, hp - 1000);
  EXPECT_EQ(Since(mark, "TMotherShipDamaged").size(), 1u);
  // An escape costs the mothership 1000 and emits one TMotherShipDamaged.
  EXPECT_EQ(world->Score, score) << "no score for an escape";
  // Escape and defeat in the same step both count.
  auto* both = Parked(1, false, 1041, 200);
  // With HP 0 at X 1041, the same Move charges the escape (mothership down another 1000) and
  // scores the defeat (40000).
  both->HP = 0;
  both->Move();
  EXPECT_EQ(world->MotherShipHP, hp - 2000);
  EXPECT_EQ(world->Score, score + 40000);
}

TEST_F(MechaTest, BladeOncePerSerialAndAKillingMissilePassesItsMultiplier) {
  auto* m = Parked(0, false, 300, 200);
  m->Hit(Blade(300, 200, 30, 1));
  m->Hit(Blade(300, 200, 30, 1));
  // Two strokes with serial 1 deal 30 only once (240 to 210). Serial 2 deals another 30, down to
  // 180.
  EXPECT_EQ(m->HP, 210);
  EXPECT_EQ(Spr(m, 4).GetColorComponent(1), 0) << "flashed";
  m->Hit(Blade(300, 200, 30, 2));
  EXPECT_EQ(m->HP, 180);
  // A missile of exactly the remaining 180 empties both HP and LockHP, and its multiplier 3 is
  // kept for the death.
  m->Hit(Missile(300, 200, 180, 3));
  EXPECT_EQ(m->HP, 0);
  EXPECT_EQ(m->LockHP, 0);
  EXPECT_EQ(m->ScoreMultiplier, 3);
  const size_t mark = Mark();
  m->Move();
  EXPECT_TRUE(m->Dead);
  // The death scores 3 × 40000 = 120000.
  EXPECT_EQ(world->Score, 120000);
  EXPECT_EQ(Since(mark, "TExplarge").size(), 1u);
}

TEST_F(MechaTest, FollowsABoostingShipAndDoesNotTransformMeanwhile) {
  auto* m = Mecha(0);
  m->Move();  // the entry
  // Scroll speed 11 with no attacks left makes the mecha follow the ship.
  world->ScrollSpeed = 11;
  m->AttacksLeft = 0;
  for (int i = 0; i < 40; ++i) m->Move();
  EXPECT_TRUE(m->Following);
  EXPECT_FALSE(m->Transforming);
  EXPECT_NEAR(m->FollowSpeed, 5.6f, 0.21f);
  EXPECT_NE(m->Vapour->Head(0), nullptr) << "the jet form leaves a vapour trail";
  // Back at scroll speed 5 it stops following, and FollowSpeed then drops by 0.1 each step.
  world->ScrollSpeed = 5;
  m->Move();
  EXPECT_FALSE(m->Following);
  const float f = m->FollowSpeed;
  m->Move();
  EXPECT_NEAR(m->FollowSpeed, f - 0.1f, 1e-4f);
}

TEST_F(MechaTest, ALifeRunsBothFormsAndLeavesAfterItsDeadline) {
  auto* m = Mecha(0);
  bool robot = false, jetAgain = false;
  int cores = 0, steps = 0;
  const int hp = world->MotherShipHP;
  for (; steps < 9000 && !m->Dead; ++steps) {
    WorldStep();
    if (m->Dead) break;
    // AttackTimer 72 is the firing step, so this counts attacks that left a core alive.
    if (m->AttackTimer == 72) cores += CountLive("TTransBeamCore") > 0;
    if (m->Form == 0) robot = true;
    if (robot && m->Form == 1) jetAgain = true;
    EXPECT_GE(m->AttackTimer, 0);
    EXPECT_LE(m->AttackTimer, 110);
  }
  EXPECT_TRUE(robot);
  EXPECT_TRUE(jetAgain);
  EXPECT_GT(cores, 2) << "attacks fired their beams";
  EXPECT_TRUE(m->Dead) << "left after the deadline";
  // 26200 is kind 0's deadline, as checked in the spawner test.
  EXPECT_GE(world->ScrollDistance, 26200);
  // Leaving after the deadline costs the mothership 1000, the same as an escape, and scores
  // nothing.
  EXPECT_EQ(world->MotherShipHP, hp - 1000);
  EXPECT_EQ(world->Score, 0);
}

}  // namespace
}  // namespace entest
