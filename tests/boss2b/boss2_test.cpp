// The episode-2 final boss: its eased move, the duel's dodge, the laser
// paths and volleys, the stage clock it holds back, the time-out, the death
// with the skip to the result, and a world cleared in the middle of a volley.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/ScoreFile.h"
#include "core/SettingsButtons.h"
#include "effects/EnemyTraces.h"
#include "tests/boss2b/boss2b_fixture.h"

namespace boss2btest {
namespace {

class Boss2 : public Boss2bTest {
 protected:
  // The boss after its entrance, in the duel.
  TStage2Boss2* BossInDuel(TStandInShip* ship) {
    TStage2Boss2* b = MakeBoss(700, 240);
    PassUntil([&] { return b->State[3] == 2; }, 400);
    EXPECT_EQ(b->State[3], 2);
    EXPECT_EQ(b->State[0], 0);
    (void)ship;
    return b;
  }
  // Both guards destroyed by shots, as the game does it.
  void DownGuards(TOBJ* Shot) {
    for (TStage2Guard* g : All<TStage2Guard>("TStage2Guard")) g->Hit(Shot);
    Pass();
  }
  static float RootX(TOBJ* o) { return o->Parts[0]->Sprite->X; }
  static float RootY(TOBJ* o) { return o->Parts[0]->Sprite->Y; }
};

TEST_F(Boss2, TheEasedMoveWaitsOnItsOwnPointAndThenRuns129CallsAtStep16) {
  TStage2Boss2* b = MakeBoss(320, 240);
  b->State = {};
  b->Timer = {};
  for (int i = 0; i < 8; ++i)
    if (TBoss2BeamCore* c = b->Core(i)) c->SetTarget(100, 100);
  // On its own point the move waits in state 1: nothing measured, no progress.
  b->State[1] = 1;
  b->Timer[1] = 7;
  b->EaseTo(320, 240, 16);
  EXPECT_EQ(b->State[1], 1);
  EXPECT_EQ(b->Timer[1], 7);
  // Measured (no motion, no progress), then 129 moving calls, the first two
  // without motion.
  b->EaseTo(620, 240, 16);
  EXPECT_EQ(b->State[1], 2);
  EXPECT_EQ(b->Timer[1], 0);
  EXPECT_FLOAT_EQ(RootX(b), 320);
  std::vector<float> steps;
  while (b->State[1] == 2 && steps.size() < 200) {
    const float before = RootX(b);
    b->EaseTo(0, 0, 16);
    steps.push_back(RootX(b) - before);
  }
  ASSERT_EQ(steps.size(), 129u);
  EXPECT_EQ(steps[0], 0);
  EXPECT_EQ(steps[1], 0);
  EXPECT_EQ(b->Timer[1], 16);
  // A 300-px move covers 304 px; the cores' targets shift by the same
  // whole pixels.
  EXPECT_FLOAT_EQ(RootX(b), 624);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(b->Core(i)->TargetX, 404);
    EXPECT_EQ(b->Core(i)->TargetY, 100);
  }
  // Idle: nothing moves and the progress stays.
  b->EaseTo(0, 0, 16);
  EXPECT_EQ(b->Timer[1], 16);
}

TEST_F(Boss2, AMoveOntoItsOwnPointHoldsNothingUp) {
  // Made where its entrance would take it: the entrance's move never
  // starts, and the duel follows at once.
  MakeShip(100, 100);
  TStage2Boss2* b = MakeBoss(500, 240);
  Pass();
  Pass();
  EXPECT_EQ(b->State[0], 0);
  EXPECT_GT(b->State[3], 0);
  // The time-out's move to (400, 240) from there: it waits, then leaves.
  b->Parts[0]->MoveTo(400, 240);
  world->TimeLeft = 200;
  Pass();
  PassUntil([&] { return b->State[6] >= 4; }, 10);
  EXPECT_EQ(b->State[6], 4);
}

TEST_F(Boss2, TheDuelDodgesAShipCloserThan160Px) {
  for (int gap : {159, 160}) {
    SCOPED_TRACE(gap);
    TStandInShip* ship = MakeShip(100, 240);
    TStage2Boss2* b = BossInDuel(ship);
    const int bx = RoundToInt(RootX(b)), by = RoundToInt(RootY(b));
    ship->Place(bx - gap, by);
    std::vector<std::string> made;
    {
      fxtest::ScopedStandIns standIns({"TZakoHomingCore2", "TMissileFlash"}, &made);
      Pass();
    }
    if (gap < 160) {
      EXPECT_EQ(b->State[3], 3);
      EXPECT_EQ(b->EntranceX, 500);
      EXPECT_NE(b->EntranceY, by);
      EXPECT_EQ(made, (std::vector<std::string>{"TMissileFlash(" + std::to_string(bx) + "," + std::to_string(by) + ")",
                                                "TZakoHomingCore2(" + std::to_string(bx) + "," + std::to_string(by) +
                                                    ",512,0)",
                                                "TZakoHomingCore2(" + std::to_string(bx) + "," + std::to_string(by) +
                                                    ",-512,0)"}));
    } else {
      EXPECT_EQ(b->State[3], 2);
      EXPECT_TRUE(made.empty());
    }
    world->KillAll();
    world->FreeDeadObjects();
  }
}

TEST_F(Boss2, ADodgeWhoseEveryDrawIsItsOwnHeightTakesTheNextLane) {
  // At this ship position, frame and seed the generator stands still on a
  // value that picks the boss's own lane, 240, at every draw.
  TStandInShip* ship = MakeShip(100, 100);
  TStage2Boss2* b = BossInDuel(ship);
  b->Parts[0]->MoveTo(500, 240);
  ship->Place(539, 294);
  world->Frame = 8944;
  world->RandomSeed = 29517;
  Pass();
  ASSERT_EQ(b->State[3], 3);
  EXPECT_EQ(b->EntranceY, 340);
  EXPECT_EQ(world->RandomSeed, 29517u);
  // The dodge ends, and the boss has moved down to its lane.
  ship->Place(100, 100);
  PassUntil([&] { return b->State[3] != 3; }, 200);
  EXPECT_EQ(b->State[3], 4);
  EXPECT_GT(b->Y, 320);
}

TEST_F(Boss2, TheLastGuardDownDuringADodgeLetsTheDodgeFinishThenTheVolleysStart) {
  TStandInShip* ship = MakeShip(100, 100);
  TStage2Boss2* b = BossInDuel(ship);
  ship->Place(b->X - 100, b->Y);
  Pass();
  ASSERT_EQ(b->State[3], 3);
  ship->Place(100, 100);
  DownGuards(Shot(480));
  EXPECT_EQ(b->GuardsDown, 2);
  std::vector<int> duel;
  for (int i = 0; i < 300 && b->State[2] == 0; ++i) {
    duel.push_back(b->State[3]);
    Pass();
  }
  EXPECT_EQ(b->State[3], 0);
  EXPECT_EQ(b->State[2], 1);
  // The dodge ran to its end and its wait (past 10 steps: 12 runs).
  EXPECT_EQ(std::count(duel.begin(), duel.end(), 4), 12);
}

TEST_F(Boss2, ALaserPathIsAFixedCurveTowardTheTarget) {
  auto* core = Add(new TBoss2BeamCore(world.get()));
  core->SetTarget(100, 300);
  core->Launch(500, 240, 1300);
  TBoss2BeamTrace* t = core->GetTrace();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->N, 48);
  // The history: the reset point behind the 40 points, the first point
  // 30 px along the turned start heading (1300 turned by 33 toward the
  // target's 1951), the last at the head.
  EXPECT_FLOAT_EQ(t->InnerX[47], 500);
  EXPECT_FLOAT_EQ(t->InnerY[47], 240);
  EXPECT_FLOAT_EQ(t->InnerX[40], 500);
  EXPECT_FLOAT_EQ(t->InnerX[39], 486);
  EXPECT_FLOAT_EQ(t->InnerY[39], 267);
  std::vector<int> path;
  for (int i = 39; i >= 0; --i) {
    path.push_back(int(t->InnerX[size_t(i)]));
    path.push_back(int(t->InnerY[size_t(i)]));
  }
  // It passes below the target and swings round it, speeding up.
  const std::vector<int> golden{486,  267,  472,  291,  458,  313,  444,  332,  430,  349,  417,  364,  404,  377,
                                392,  388,  381,  396,  372,  403,  363,  409,  353,  415,  340,  421,  326,  428,
                                309,  435,  290,  442,  269,  448,  246,  453,  220,  458,  193,  462,  163,  464,
                                131,  464,  97,   462,  61,   456,  24,   448,  -14,  435,  -52,  418,  -90,  396,
                                -127, 369,  -163, 337,  -195, 299,  -225, 256,  -250, 208,  -270, 156,  -284, 99,
                                -292, 40,   -293, -22,  -287, -86,  -273, -150, -251, -215};
  EXPECT_EQ(path, golden);
  EXPECT_EQ(core->X, path[78]);
  EXPECT_EQ(core->Y, path[79]);
  EXPECT_EQ(core->Angle, 3283) << "not reduced";

  // The trail then only moves with the boss.
  const float x = t->Parts[39]->Sprite->X, y = t->Parts[39]->Sprite->Y;
  core->FollowBoss(510, 235);
  EXPECT_FLOAT_EQ(t->Parts[39]->Sprite->X, x + 10);
  EXPECT_FLOAT_EQ(t->Parts[39]->Sprite->Y, y - 5);
  core->FollowBoss(510, 235);
  EXPECT_FLOAT_EQ(t->Parts[39]->Sprite->X, x + 10);
}

TEST_F(Boss2, AfterAVolleyTheBossTurnsToAnEdgeOrToTheMiddleByItsHeight) {
  struct Case {
    int Y;
    std::set<int> Targets;
  };
  for (const Case& c : {Case{380, {40, 440}}, Case{381, {240}}, Case{100, {40, 440}}, Case{99, {240}}}) {
    SCOPED_TRACE(c.Y);
    TStandInShip* ship = MakeShip(100, 240);
    TStage2Boss2* b = BossInDuel(ship);
    DownGuards(Shot(480));
    EXPECT_EQ(b->GuardsDown, 2);
    PassUntil([&] { return b->State[2] == 3 && b->Timer[2] == 61; }, 300);
    ASSERT_EQ(b->State[2], 3);
    b->Parts[0]->MoveTo(500, float(c.Y));
    Pass();
    ASSERT_EQ(b->State[2], 4);
    EXPECT_EQ(b->EntranceX, 500);
    EXPECT_TRUE(c.Targets.count(b->EntranceY)) << b->EntranceY;
    world->KillAll();
    world->FreeDeadObjects();
  }
}

TEST_F(Boss2, AVolleyFadesInOneLaserEveryFiveStepsThenMovesAndFadesOut) {
  TStandInShip* ship = MakeShip(100, 240);
  TStage2Boss2* b = BossInDuel(ship);
  DownGuards(Shot(480));
  PassUntil([&] { return b->State[2] == 3; }, 300);
  ASSERT_EQ(b->State[2], 3);
  // Every core homes on where the ship was at the volley.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(b->Core(i)->TargetX, 100);
    EXPECT_EQ(b->Core(i)->TargetY, 240);
  }
  std::vector<int> fadedIn;
  for (int step = 0; step < 40; ++step) {
    Pass();
    int n = 0;
    for (int i = 0; i < 8; ++i) n += b->Core(i)->GetTrace()->Fade > 0;
    fadedIn.push_back(n);
  }
  EXPECT_EQ(fadedIn[0], 1);
  EXPECT_EQ(fadedIn[4], 1);
  EXPECT_EQ(fadedIn[5], 2);
  EXPECT_EQ(fadedIn[35], 8);
  PassUntil([&] { return b->State[2] == 5; }, 400);
  ASSERT_EQ(b->State[2], 5);
  for (int i = 0; i < 8; ++i) EXPECT_LT(b->Core(i)->GetTrace()->Fade, 0);
  PassUntil([&] { return b->State[2] == 3; }, 100);
  EXPECT_EQ(b->State[2], 3) << "the next volley";
}

TEST_F(Boss2, TheStageClockNeverPasses69000WhileTheBossLives) {
  MakeBoss(700, 240);
  for (auto [before, after] : {std::pair{69000, 69000}, std::pair{69001, 60000}, std::pair{75000, 60000}}) {
    world->ScrollDistance = before;
    Pass();
    EXPECT_EQ(world->ScrollDistance, after) << before;
  }
}

TEST_F(Boss2, TheTimeOutWarpsAsideWaitsAndEndsTheRunWhileTheGuardsFight) {
  std::vector<std::string> made;
  fxtest::ScopedStandIns standIns({"TWarp2D", "TGameOver"}, &made);
  TStandInShip* ship = MakeShip(100, 240);
  TStage2Boss2* b = BossInDuel(ship);
  const TObjectRef<TStage2Boss2> boss(b);
  world->TimeLeft = 3000;
  Pass();
  EXPECT_EQ(b->State[6], 1);
  Pass();
  EXPECT_EQ(made, (std::vector<std::string>{"TWarp2D(600,240,1)"}));
  // It runs alone: a ship close by draws no dodge.
  ship->Place(b->X - 50, b->Y);
  PassUntil([&] { return b->State[6] == 3; }, 300);
  EXPECT_EQ(b->State[3], 2);
  EXPECT_NEAR(b->X, 405, 15);
  for (int i = 0; i < 50; ++i) Pass();
  EXPECT_EQ(b->State[6], 3);
  auto guards = All<TStage2Guard>("TStage2Guard");
  ASSERT_EQ(guards.size(), 2u);
  for (TStage2Guard* g : guards) EXPECT_TRUE(g->State[2] > 0 || g->State[3] > 0 || g->State[0] > 0);
  world->TimeLeft = 251;
  Pass();
  EXPECT_EQ(b->State[6], 3);
  world->TimeLeft = 250;
  Pass();
  EXPECT_EQ(b->State[6], 4);
  EXPECT_EQ(b->Group, GroupOverlay);
  EXPECT_EQ(b->Parts[0]->Sprite->Collidable, 0);
  PassUntil([&] { return b->State[6] == 5; }, 200);
  EXPECT_EQ(b->Parts[0]->Sprite->Visible, 0);
  PassUntil([&] { return !boss; }, 40);
  EXPECT_FALSE(boss);
  EXPECT_EQ(world->Phase, PhaseGameOver);
  EXPECT_TRUE(world->Paused);
  EXPECT_EQ(made.back(), "TGameOver(2)");
  EXPECT_EQ(All<TStage2Guard>("TStage2Guard").size(), 2u);
}

TEST_F(Boss2, TheDeathClearsTheStageAndTheSkipNeedsAClearedRecord) {
  const auto savedRanking = TimeRanking;
  for (bool cleared : {false, true}) {
    SCOPED_TRACE(cleared);
    world->StageCleared = false;
    world->ResultShown = false;
    world->NoSubmarineDemo = false;
    TimeRanking[1][0].TimeLeft = cleared ? 12345 : 0;
    std::vector<std::string> made;
    fxtest::ScopedStandIns standIns({"TResult2"}, &made);
    TStandInShip* ship = MakeShip(100, 240);
    TStage2Boss2* b = BossInDuel(ship);
    const TObjectRef<TStage2Boss2> boss(b);
    // Held from before the death: no fresh press.
    ResetButtons();
    ButtonsNow[0] = 1;
    ButtonsLatched[0] = 1;
    b->Hit(Missile(500, 240, 1600, 9));
    Pass();
    EXPECT_EQ(b->State[4], 2);
    EXPECT_TRUE(world->StageCleared);
    EXPECT_EQ(world->BossKillMultiplier, 9);
    EXPECT_EQ(b->HP, 0);
    EXPECT_TRUE(made.empty());
    ButtonsNow[0] = 0;
    Pass();
    ButtonsNow[0] = 1;
    Pass();
    EXPECT_EQ(made.size(), cleared ? 1u : 0u);
    EXPECT_EQ(world->NoSubmarineDemo, cleared);
    ButtonsNow[0] = 0;
    // The wreck sinks, bounces and ends the episode.
    PassUntil([&] { return !boss; }, 1500);
    EXPECT_FALSE(boss);
    EXPECT_EQ(world->ClearFrame, world->Frame - 1);
    world->KillAll();
    world->FreeDeadObjects();
  }
  TimeRanking = savedRanking;
  ResetButtons();
}

TEST_F(Boss2, AWorldClearedInTheMiddleOfAVolleyFreesEverything) {
  TOBJ* shot = Shot(480);
  const size_t before = AllocatedObjectCount();
  TStandInShip* ship = MakeShip(100, 240);
  TStage2Boss2* b = BossInDuel(ship);
  DownGuards(shot);
  PassUntil([&] { return b->State[2] == 3 && b->Timer[2] == 20; }, 300);
  ASSERT_EQ(b->State[2], 3);
  world->KillAll();
  world->FreeDeadObjects();
  EXPECT_TRUE(world->Items.empty());
  EXPECT_EQ(AllocatedObjectCount(), before);
}

}  // namespace
}  // namespace boss2btest
