// The last boss's attacks one by one, each started alone from the boss at
// its post after its entrance: the curved laser volley, the rush of small
// enemies from below, the homing tour and the return to the post. Their
// shots and summons (counted, placed, aimed by the game's generator), their
// waypoints and the attack that follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/boss3/boss3_fixture.h"
#include "tests/lastboss/lastboss_fixture.h"
#include "tests/support/EasedMove.h"
#include "tests/support/MadeLog.h"

namespace lbtest {
namespace {

using boss3test::ScopedRecorder;
using vltest::TMade;
using vltest::TMoveWatch;
using vltest::TravelledAsEased;

class LastBossAttacks : public LastBossTest {
 protected:
  // The boss through its entrance at its post (450, 230), nothing running
  // after it (the volley the entrance hands over to is stopped).
  TStage5Boss3* BossAtPost() {
    auto* b = MakeBoss(450, 230);
    if (!b) return nullptr;
    for (int i = 0; i < 1000 && b->State[5] > 0; ++i) b->Move();
    EXPECT_EQ(b->State[5], 0);
    EXPECT_EQ(b->X, 450);
    EXPECT_EQ(b->Y, 230);
    b->State[1] = 0;
    b->Timer[1] = 0;
    audio.clear();
    return b;
  }
  // Runs the boss alone while Running holds (at most Limit steps), keeping
  // every recorded creation with its step, the game generator's draws of
  // each step and the eased moves; Each is called after every step.
  template <class R, class E>
  int Run(TStage5Boss3* b, R&& Running, E&& Each, int Limit = 3000) {
    int step = 0;
    for (; step < Limit && Running(); ++step) {
      made.clear();
      seedBefore.push_back(world->RandomSeed);
      b->Move();
      for (const std::string& e : made) log.push_back(vltest::ParseMade(e, step));
      moves.After(*b);
      Each(step);
    }
    return step;
  }
  template <class R>
  int Run(TStage5Boss3* b, R&& Running, int Limit = 3000) {
    return Run(b, std::forward<R>(Running), [](int) {}, Limit);
  }
  std::vector<TMade> Of(const std::string& Name) const {
    std::vector<TMade> r;
    for (const TMade& m : log)
      if (m.Name == Name) r.push_back(m);
    return r;
  }
  // The draws the game generator makes from the seed a step started with
  // (the ship and the frame stand still while the boss runs alone).
  std::vector<int> Draws(int Step, std::initializer_list<int> Ns) {
    const uint32_t keep = world->RandomSeed;
    world->RandomSeed = seedBefore[size_t(Step)];
    std::vector<int> r;
    for (int n : Ns) r.push_back(GameRandom(world.get(), n));
    world->RandomSeed = keep;
    return r;
  }
  int Sounds(const std::string& Entry) const { return int(std::count(audio.begin(), audio.end(), Entry)); }

  std::vector<std::string> made;
  std::vector<TMade> log;
  std::vector<uint32_t> seedBefore;
  TMoveWatch moves;
};

TEST_F(LastBossAttacks, CurvedLaserVolleyFiresSixtyOneLasersFromTheEmittersInTurn) {
  ScopedRecorder rec({"TCurvedLaser", "TBeamShotEffect"}, &made);
  auto* b = BossAtPost();
  ASSERT_NE(b, nullptr);
  b->State[1] = 1;
  std::vector<std::pair<int, int>> emitterAt;  // rounded centre of the emitter due
  int due = b->ActionRounds;
  const int steps = Run(
      b, [&] { return b->State[1] > 0; },
      [&](int step) {
        if (!log.empty() && log.back().Step == step && log.back().Name == "TCurvedLaser") {
          emitterAt.push_back({CX(b, 6 + due), CY(b, 6 + due)});
          due = (due + 1) % 10;
        }
      });
  // One step of glows, 62 of holding, 602 of firing, 62 of holding.
  EXPECT_EQ(steps, 1 + 62 + 602 + 62);
  EXPECT_EQ(Of("TBeamShotEffect").size(), 9u);
  EXPECT_EQ(Sounds("sound:16,8"), 1);
  const auto lasers = Of("TCurvedLaser");
  ASSERT_EQ(lasers.size(), 61u);
  ASSERT_EQ(emitterAt.size(), 61u);
  for (size_t i = 0; i < lasers.size(); ++i) {
    SCOPED_TRACE(i);
    const TMade& l = lasers[i];
    EXPECT_EQ(l.Step, 1 + 62 + 10 * int(i));
    // Emitters 0..9 in turn; within 512 either way of straight left, by
    // one draw of the game generator.
    const int drawn = Draws(l.Step, {1024})[0];
    EXPECT_EQ(l.Args, (std::vector<double>{double(emitterAt[i].first), double(emitterAt[i].second),
                                           double(drawn - 512 + 2048), 0, 10, 2, 10, 0}));
  }
  EXPECT_EQ(Sounds("sound:17,9"), 61);
  EXPECT_EQ(b->ActionRounds, 1) << "the next volley starts at the next emitter";
  // The summon rush comes next and, run after the volley in the boss's
  // order, takes its first step (the target) in the same step.
  EXPECT_EQ(b->State[6], 2);
  EXPECT_EQ(b->EntranceX, 550);
  EXPECT_EQ(b->EntranceY, 240);
  // It holds its post throughout.
  EXPECT_EQ(b->X, 450);
  EXPECT_EQ(b->Y, 230);
}

TEST_F(LastBossAttacks, SummonRushRaisesASmallEnemyEveryTwentyStepsFromBelow) {
  ScopedRecorder rec({"TZako2_01"}, &made);
  auto* b = BossAtPost();
  ASSERT_NE(b, nullptr);
  b->State[6] = 1;
  const int steps = Run(b, [&] { return b->State[6] > 0; });
  // One step to set the target, the move of step 24 (87 calls), then
  // 302 steps at the new place.
  EXPECT_EQ(steps, 1 + 87 + 302);
  const auto summons = Of("TZako2_01");
  ASSERT_EQ(summons.size(), 5u + 16u);
  for (size_t i = 0; i < summons.size(); ++i) {
    SCOPED_TRACE(i);
    const int step = summons[i].Step;
    EXPECT_EQ(step, i < 5 ? 1 + 20 * int(i) : 1 + 87 + 20 * int(i - 5));
    // x drawn first, then y: it rises from y 540 to its target.
    const std::vector<int> d = Draws(step, {200, 300});
    const double x = d[0] + 320, y = d[1] + 50;
    EXPECT_EQ(summons[i].Args, (std::vector<double>{x, 540, x, y, 0, 0, 4, 0}));
  }
  ASSERT_EQ(moves.Moves.size(), 1u);
  EXPECT_EQ(moves.Moves[0].TargetX, 550);
  EXPECT_EQ(moves.Moves[0].TargetY, 240);
  EXPECT_TRUE(TravelledAsEased(moves.Moves[0], 24));
  EXPECT_EQ(b->State[2], 1) << "the homing tour comes next";
}

TEST_F(LastBossAttacks, HomingTourVisitsThreePointsFiringPairsEveryFortySteps) {
  ScopedRecorder rec({"TZakoHomingCore3", "TMissileFlash"}, &made);
  auto* b = BossAtPost();
  ASSERT_NE(b, nullptr);
  b->State[2] = 1;
  std::vector<int> pairSteps;
  struct TPorts {
    int X15, Y15, X16, Y16;
  };
  std::vector<TPorts> ports;
  const int steps = Run(
      b, [&] { return b->State[2] > 0; },
      [&](int step) {
        // The legs are steps 2 to 4 of the tour; a pair leaves on every
        // age that is a multiple of 40.
        const bool onLeg = step >= 122 && step < 122 + 3 * 65;
        if (onLeg && b->Age % 40 == 0) pairSteps.push_back(step);
        ports.push_back({CX(b, 15), CY(b, 15), CX(b, 16), CY(b, 16)});
      });
  // 122 steps of waiting, three moves of step 32 (65 calls each), then
  // 32 steps of closing in.
  EXPECT_EQ(steps, 122 + 3 * 65 + 32);
  ASSERT_EQ(moves.Moves.size(), 3u);
  const int targets[3][2] = {{450, 80}, {350, 400}, {280, 240}};
  for (size_t m = 0; m < 3; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(moves.Moves[m].TargetX, targets[m][0]);
    EXPECT_EQ(moves.Moves[m].TargetY, targets[m][1]);
    EXPECT_TRUE(TravelledAsEased(moves.Moves[m], 32));
  }
  ASSERT_GE(pairSteps.size(), 4u);
  const auto cores = Of("TZakoHomingCore3");
  const auto flashes = Of("TMissileFlash");
  ASSERT_EQ(cores.size(), 2 * pairSteps.size());
  ASSERT_EQ(flashes.size(), cores.size());
  for (size_t i = 0; i < pairSteps.size(); ++i) {
    SCOPED_TRACE(i);
    const int step = pairSteps[i];
    const TPorts& p = ports[size_t(step)];
    EXPECT_EQ(cores[2 * i].Step, step);
    EXPECT_EQ(cores[2 * i].Args, (std::vector<double>{double(p.X15), double(p.Y15), -512, 15, 0.5, 1}));
    EXPECT_EQ(cores[2 * i + 1].Args, (std::vector<double>{double(p.X16), double(p.Y16), 512, 15, 0.5, 1}));
    EXPECT_EQ(flashes[2 * i].Args, (std::vector<double>{double(p.X15), double(p.Y15)}));
    EXPECT_EQ(flashes[2 * i + 1].Args, (std::vector<double>{double(p.X16), double(p.Y16)}));
  }
  EXPECT_EQ(Sounds("sound:17,9"), int(pairSteps.size()));
  EXPECT_EQ(b->State[10], 1) << "the laser fan comes next";
}

TEST_F(LastBossAttacks, ReturnToPostGlidesBackTo450_230ThenTheVolleyComes) {
  auto* b = BossAtPost();
  ASSERT_NE(b, nullptr);
  b->Parts[0]->MoveBy(-170, 130);
  b->State[8] = 1;
  const int steps = Run(b, [&] { return b->State[8] > 0; });
  // One step to set the target and one move of step 24.
  EXPECT_EQ(steps, 1 + 87);
  ASSERT_EQ(moves.Moves.size(), 1u);
  EXPECT_EQ(moves.Moves[0].FromX, 280);
  EXPECT_EQ(moves.Moves[0].FromY, 360);
  EXPECT_EQ(moves.Moves[0].TargetX, 450);
  EXPECT_EQ(moves.Moves[0].TargetY, 230);
  EXPECT_TRUE(TravelledAsEased(moves.Moves[0], 24));
  EXPECT_NEAR(b->X, 450, 3);
  EXPECT_NEAR(b->Y, 230, 3);
  EXPECT_EQ(b->State[1], 1) << "the volley comes next";
}

}  // namespace
}  // namespace lbtest
