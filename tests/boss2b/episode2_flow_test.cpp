// Episode 2 on the program folder's script and definitions, in the world's
// own step with the real gun ship: the clock jumps past the first boss's
// deadline and the final boss comes with its two guards; once they are
// down it fires its laser volleys, and its death opens the result. Left
// alone, it ends the run with "time over".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ScriptEngine.h"
#include "effects/EnemyTraces.h"
#include "tests/boss2b/boss2b_fixture.h"
#include "tests/support/ScriptWorld.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

// Just before the script moves the stage clock on from 30200 to 44700.
constexpr int32_t kBeforeTheJump = 30100;

class Episode2Flow : public vltest::ScriptWorldTest {
 protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    savedShield = InfiniteShield;
    InfiniteShield = 1;  // the ship stands still and takes every shot
  }
  void TearDown() override {
    InfiniteShield = savedShield;
    ScriptWorldTest::TearDown();
  }

  // Episode 2 playing from the given distance, the gun ship in place: the
  // script's lines before it are behind (as if played), so the next step
  // runs only what comes from there.
  void Start(int32_t Distance) {
    TOBJList& w = StartScriptedEpisode(1);
    w.AutoScrollSpeed = true;
    w.ScrollSpeed = 5;
    w.ScrollDistance = Distance;
    for (TScriptEntry& e : scripts->Engine(ScriptStage2)->Entries) e.Done = e.Start < Distance;
  }
  TStage2Boss2* StepToBoss() {
    for (int step = 0; step < 600; ++step) {
      world->Step();
      for (TOBJ* o : world->Items)
        if (auto* b = dynamic_cast<TStage2Boss2*>(o); b && !b->Dead) return b;
    }
    return nullptr;
  }
  std::vector<TStage2Guard*> Guards() const {
    std::vector<TStage2Guard*> r;
    for (TOBJ* o : world->Items)
      if (auto* g = dynamic_cast<TStage2Guard*>(o); g && !g->Dead) r.push_back(g);
    return r;
  }

  uint8_t savedShield = 0;
};

TEST_F(Episode2Flow, TheFinalBossComesWithTwoGuardsFiresOnceTheyAreDownAndItsDeathOpensTheResult) {
  std::vector<std::string> made;
  fxtest::ScopedStandIns standIns({"TResult2"}, &made);
  Start(kBeforeTheJump);
  TStage2Boss2* boss = StepToBoss();
  ASSERT_NE(boss, nullptr) << "no boss by distance " << world->ScrollDistance;
  EXPECT_GE(world->ScrollDistance, 45200);
  const TObjectRef<TStage2Boss2> ref(boss);
  auto guards = Guards();
  ASSERT_EQ(guards.size(), 2u);
  EXPECT_EQ(guards[0]->Y, 150);
  EXPECT_EQ(guards[1]->Y, 350);
  EXPECT_EQ(guards[0]->Arms->Parts[0]->Sprite->Visible, 1);
  // The guards enter, throw their shields and fight; the boss duels.
  for (int i = 0; i < 400; ++i) world->Step();
  ASSERT_TRUE(bool(ref));
  EXPECT_EQ(boss->State[3] > 0, true);
  EXPECT_EQ(boss->State[2], 0);
  for (TStage2Guard* g : Guards()) EXPECT_TRUE(g->ArmsDetached);
  // Both shot down: the volleys start.
  fxtest::TStandIn shot(world.get(), "shot");
  shot.Group = GroupPlayerShot;
  shot.Damage = 480;
  for (TStage2Guard* g : Guards()) g->Hit(&shot);
  int fadedIn = 0;
  for (int i = 0; i < 400 && fadedIn < 8; ++i) {
    world->Step();
    fadedIn = 0;
    for (int c = 0; c < 8; ++c) fadedIn += boss->Core(c) && boss->Core(c)->GetTrace()->Fade > 0;
  }
  EXPECT_EQ(boss->GuardsDown, 2);
  EXPECT_TRUE(Guards().empty());
  EXPECT_EQ(fadedIn, 8);
  // Its death clears the stage; the result opens 180 steps after the wreck
  // is gone.
  fxtest::TStandIn missile(world.get(), "missile");
  missile.Group = GroupPlayerMissile;
  missile.Damage = 2000;
  boss->Hit(&missile);
  world->Step();
  EXPECT_TRUE(world->StageCleared);
  int step = 0;
  for (; step < 2000 && made.empty(); ++step) world->Step();
  EXPECT_FALSE(ref);
  ASSERT_EQ(made, (std::vector<std::string>{"TResult2()"}));
  EXPECT_NEAR(world->Frame - world->ClearFrame, 180, 1);
  EXPECT_NE(world->Phase, PhaseGameOver);
}

TEST_F(Episode2Flow, LeftAloneTheFinalBossEndsTheRunWithTimeOver) {
  std::vector<std::string> made;
  fxtest::ScopedStandIns standIns({"TGameOver"}, &made);
  Start(kBeforeTheJump);
  TStage2Boss2* boss = StepToBoss();
  ASSERT_NE(boss, nullptr);
  const TObjectRef<TStage2Boss2> ref(boss);
  for (int i = 0; i < 300; ++i) world->Step();
  world->TimeLeft = 3100;
  int step = 0;
  for (; step < 1000 && made.empty(); ++step) world->Step();
  EXPECT_TRUE(!ref || ref->Dead);
  EXPECT_EQ(made, (std::vector<std::string>{"TGameOver(2)"}));
  EXPECT_EQ(world->Phase, PhaseGameOver);
  EXPECT_EQ(Guards().size(), 2u) << "the guards fought on";
  EXPECT_FALSE(world->StageCleared);
}

}  // namespace
