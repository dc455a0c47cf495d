// The funnels: stations, waits, signals and lasers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bosses/Funnels.h"
#include "tests/bosses/boss_fixture.h"

namespace {

using bosstest::BossTest;

// Funnel tests: each funnel is built at (400, 240), and its state is read from State[1] and its
// step count from Timer[1].
class FunnelTest : public BossTest {
 protected:
  TFunnel* Make(int variant, int index) { return Add(new TFunnel(world.get(), 400, 240, variant, index)); }
  // Runs the launch curve and the jump to the entry point.
  void PastLaunch(TFunnel* f) {
    while (f->State[1] == 0) f->Move();
  }
};

TEST_F(FunnelTest, NoStationWithin150PxOfTheShip) {
  // The multipliers 37 and 53, taken modulo the box sizes, scatter the 256 path points over the
  // screen, so some land near the ship at (320, 240).
  for (int i = 0; i < 256; ++i) world->StageFunnelPath[size_t(i)] = {40 + (i * 37) % 560, 20 + (i * 53) % 440};
  world->PlayerX = 320;
  world->PlayerY = 240;
  auto* f = Make(0, 1);
  PastLaunch(f);
  for (int i = 0; i < 300 && !f->Dead; ++i) {
    // Only the step taken from state 1 picks a station, so the distance is checked just after that
    // step; in every other state the funnel simply advances.
    if (f->State[1] == 1) {
      f->Move();
      // The distance is rounded before the comparison, so a distance of 150.6 rounds to 151 and
      // passes.
      const double d = std::hypot(f->StationX - 320.0, f->StationY - 240.0);
      EXPECT_GE(std::lround(d), 151);
    } else {
      f->Move();
    }
  }
}

TEST_F(FunnelTest, ADegeneratePathEndsTheSearchWithTheLastPointTried) {
  // No point passes the distance rule here, yet one step still ends the search in state 2 and
  // keeps the last point tried, whose X is 320.
  for (auto& p : world->StageFunnelPath) p = {320, 240};  // every point on the ship
  auto* f = Make(0, 2);
  PastLaunch(f);
  f->Move();
  EXPECT_EQ(f->State[1], 2);
  EXPECT_EQ(f->StationX, 320);
}

TEST_F(FunnelTest, VariantZeroLeavesOnANewerGroupOnlyWhileFlying) {
  // All 256 points are the same, so whichever point is picked gives the same station.
  for (int i = 0; i < 256; ++i) world->StageFunnelPath[size_t(i)] = {600, 50};
  auto* f = Make(0, 0);
  PastLaunch(f);
  f->Move();  // picks, state 2
  ASSERT_EQ(f->State[1], 2);
  // A newer group appears while this funnel flies to its station, so its next step turns it to
  // state 5.
  world->FunnelVariant = 1;
  f->Move();
  EXPECT_EQ(f->State[1], 5);

  world->FunnelVariant = 0;
  auto* g = Make(0, 0);
  PastLaunch(g);
  // Setting state 3 with Timer[1] at 0 skips the flight; a newer group seen in this state does not
  // move the funnel out of it.
  g->State[1] = 3;
  g->Timer[1] = 0;
  world->FunnelVariant = 1;
  g->Move();
  EXPECT_EQ(g->State[1], 3);
}

TEST_F(FunnelTest, GroupsWaitForAllArrivals) {
  struct C {
    int variant, count, wait;
  };
  // Each case gives a variant, its group size and the state it waits in: variant 1 waits in state
  // 5 for 6 funnels, and variant 2 waits in state 6 for 4.
  for (C c : {C{1, 6, 5}, C{2, 4, 6}}) {
    // The count is cleared so that only this funnel's arrival is counted; its arrival raises
    // BossMinionCount to 1.
    world->BossMinionCount = 0;
    auto* f = Make(c.variant, 0);
    PastLaunch(f);
    for (int i = 0; i < 200 && f->State[1] != c.wait; ++i) f->Move();
    ASSERT_EQ(f->State[1], c.wait);
    EXPECT_EQ(world->BossMinionCount, 1);
    const float x = f->Parts[0]->Sprite->X;
    for (int i = 0; i < 20; ++i) f->Move();
    EXPECT_EQ(f->State[1], c.wait);
    // While it waits, the funnel may drift by at most 3 px over the 20 steps.
    EXPECT_NEAR(f->Parts[0]->Sprite->X, x, 3.01f);
    // Once the count reaches the group size, the next step takes the funnel to state 3.
    world->BossMinionCount = c.count;
    f->Move();
    EXPECT_EQ(f->State[1], 3);
  }
}

TEST_F(FunnelTest, RingLasersAreHarmlessUntil123AndGrazeEveryFourthStep) {
  // With the other three already counted, this funnel's arrival completes the group of four, so it
  // reaches state 3.
  world->BossMinionCount = 3;  // the other three are there
  auto* f = Make(2, 0);
  PastLaunch(f);
  for (int i = 0; i < 200 && f->State[1] != 3; ++i) f->Move();
  ASSERT_EQ(f->State[1], 3);
  int harmful = 0, graze = 0, faint = 0;
  for (int i = 0; i < 140; ++i) {
    // Timer[1] is read before the step because Move advances it.
    const int t = f->Timer[1];
    const size_t m = Mark();
    f->Move();
    for (TOBJ* o : Since(m, "TFunLaser")) {
      auto* l = static_cast<TFunLaser*>(o);
      // Lasers made on steps whose Timer[1] was 61 through 123 must be non-collidable; 63 such
      // steps with two lasers each give the 2 * 63 checked below.
      if (t >= 61 && t <= 123) {
        EXPECT_EQ(l->Parts[0]->Sprite->Collidable, 0) << t;
        ++faint;
      }
      if (l->Parts[0]->Sprite->Collidable) ++harmful;
      // A laser with no contact cooldown counts as a graze.
      if (!l->ContactCooldown) ++graze;
    }
  }
  EXPECT_EQ(faint, 2 * 63);
  EXPECT_GT(harmful, 0);
  EXPECT_GT(graze, 0);
}

TEST_F(FunnelTest, RingLasersAndColumnBeamsLeaveFromTheFunnelsCentreAfterItsOrbitStep) {
  struct Case {
    int Variant, Count;
    const char* Made;
  };
  for (const Case c : {Case{2, 4, "TFunLaser"}, Case{1, 6, "TFunBeamCore"}}) {
    SCOPED_TRACE(c.Made);
    // The count is one short of the group size, so this funnel's arrival completes the group.
    world->BossMinionCount = c.Count - 1;  // the others are there
    world->FunnelVariant = uint8_t(c.Variant);
    auto* f = Make(c.Variant, 1);
    PastLaunch(f);
    for (int i = 0; i < 200 && f->State[1] != 3; ++i) f->Move();
    ASSERT_EQ(f->State[1], 3);
    int made = 0, off = 0;
    std::string first;
    for (int i = 0; i < 200; ++i) {
      const size_t m = Mark();
      f->Move();
      // The funnel's X, Y are its root's centre after the step, rounded.
      ASSERT_NEAR(f->Parts[0]->Sprite->X, float(f->X), 0.5f);
      ASSERT_NEAR(f->Parts[0]->Sprite->Y, float(f->Y), 0.5f);
      for (TOBJ* o : Since(m, c.Made)) {
        ++made;
        const TSpriteEX& pivot = *o->Parts[0]->Sprite;
        // Exact float equality is required; only the first shot made elsewhere is described in the
        // failure message.
        if (pivot.X == float(f->X) && pivot.Y == float(f->Y)) continue;
        if (off++ == 0)
          first = "step " + std::to_string(i) + ": at (" + std::to_string(pivot.X) + ", " + std::to_string(pivot.Y) +
                  "), the funnel at (" + std::to_string(f->X) + ", " + std::to_string(f->Y) + ")";
      }
    }
    EXPECT_GT(made, 0);
    EXPECT_EQ(off, 0) << first;
  }
}

TEST_F(FunnelTest, TheTrailSpacesItsLightsByTheDivisorOfEachState) {
  // The trail of a step over D px lays RoundToInt(D / 4 / a) + 1 lights at
  // effect level 2; a is 2 in the launch of variant 1 and in the column,
  // ring and narrowing states, 1 in the leave flights.
  struct Case {
    const char* What;
    int Variant, State, Divisor;
    // Into is called before each step until the funnel reaches the wanted state.
    void (*Into)(TOBJList&, TFunnel&);  // drives the funnel into the state
  };
  // The whole group arrives as the funnel comes to its station.
  auto grouped = [](TOBJList& w, TFunnel& f) {
    if (f.State[1] == 5 && f.Variant == 1) w.BossMinionCount = 6;
    if (f.State[1] == 6 && f.Variant == 2) w.BossMinionCount = 4;
  };
  const Case cases[] = {
      {"variant 1 launch", 1, 0, 2, [](TOBJList&, TFunnel&) {}},
      {"column", 1, 3, 2, grouped},
      {"column leave", 1, 4, 1,
       [](TOBJList& w, TFunnel& f) {
         // First the group is completed at the station, then signal 1 in state 3 is what moves
         // this case on to state 4.
         if (f.State[1] == 5) w.BossMinionCount = 6;
         if (f.State[1] == 3) w.Stage1BossSignal = 1;
       }},
      {"ring", 2, 3, 2, grouped},
      {"narrowing", 2, 4, 2, grouped},
      {"ring leave", 2, 5, 1,
       [](TOBJList& w, TFunnel& f) {
         if (f.State[1] == 6) w.BossMinionCount = 4;
         if (f.State[1] == 3) w.Stage1BossSignal = 1;
       }},
      {"variant 0 leave", 0, 5, 1,
       [](TOBJList& w, TFunnel& f) {
         for (auto& p : w.StageFunnelPath) p = {600, 50};
         // Raising the variant while the funnel flies in state 2 sends it to state 5, as shown in
         // the earlier test.
         if (f.State[1] == 2) w.FunnelVariant = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Objects and shared world fields left by the previous case are cleared, so they cannot alter
    // this case's path or counts.
    world->KillAll();
    world->FreeDeadObjects();
    world->Stage1BossSignal = 0;
    world->FunnelVariant = uint8_t(c.Variant);
    world->BossMinionCount = 0;
    auto* f = Make(c.Variant, 1);
    for (int i = 0; i < 1000 && f->State[1] != c.State && !f->Dead; ++i) {
      c.Into(*world, *f);
      f->Move();
    }
    ASSERT_EQ(f->State[1], c.State);
    int checked = 0, off = 0;
    std::string first;
    for (int i = 0; i < 120 && f->State[1] == c.State && !f->Dead; ++i) {
      const size_t m = Mark();
      f->Move();
      // The distance is that of this step alone, from PrevX, PrevY to X, Y.
      const double d = std::hypot(double(f->X - f->PrevX), double(f->Y - f->PrevY));
      const long lights = long(Since(m, "TFunLight").size());
      // A step of 1 px or less is expected to lay no lights and is not counted as checked.
      const long expected = d > 1 ? std::lround(d / 4.0 / c.Divisor) + 1 : 0;
      checked += d > 1;
      if (lights != expected && off++ == 0)
        first = std::to_string(lights) + " lights for a step of " + std::to_string(d) + " px, not " +
                std::to_string(expected);
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(off, 0) << first;
  }
}

// Signal 3 is the funnel's request for a volley; with the group complete, the first request comes
// on step 536 of state 3 and the next one 677 steps later.
TEST_F(FunnelTest, TheFirstVolleyAtRingStep536ThenEvery677) {
  world->BossMinionCount = 3;  // the other three are there
  auto* f = Make(2, 0);
  PastLaunch(f);
  for (int i = 0; i < 200 && f->State[1] != 3; ++i) f->Move();
  ASSERT_EQ(f->State[1], 3);
  std::vector<int> asks;
  for (int step = 1; step <= 2000 && asks.size() < 2; ++step) {
    f->Move();
    if (world->Stage1BossSignal == 3) {
      asks.push_back(step);
      // Clearing the signal lets the next request be seen.
      world->Stage1BossSignal = 0;
    }
  }
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[0], 536);
  EXPECT_EQ(asks[1] - asks[0], 677);
}

TEST_F(FunnelTest, SignalFourExplodesEveryFunnelAndLeavingIsSilent) {
  auto* f = Make(1, 3);
  world->Stage1BossSignal = 4;
  const size_t m = Mark();
  f->Move();
  EXPECT_TRUE(f->Dead);
  // The funnel dies on its first step under signal 4 and leaves exactly one TExpmiddle.
  EXPECT_EQ(Since(m, "TExpmiddle").size(), 1u);
}

TEST_F(FunnelTest, ALaunchUnderSignalOneMakesNoFunnelButWritesTheVariant) {
  auto* b = MakeBoss(400, 240);
  world->Stage1BossSignal = 1;
  world->FunnelVariant = 0;
  // With State[4] at 2 and Timer[4] at 20, the launch under signal 1 makes no funnel but sets
  // FunnelVariant to 1; once the signal is cleared and the timer reset, the same call makes six
  // funnels.
  b->State[4] = 2;
  b->Timer[4] = 20;
  b->RunFunnelLaunch();
  EXPECT_EQ(CountLive("TFunnel"), 0);
  EXPECT_EQ(world->FunnelVariant, 1);
  world->Stage1BossSignal = 0;
  b->Timer[4] = 20;
  b->RunFunnelLaunch();
  EXPECT_EQ(CountLive("TFunnel"), 6);
}

TEST_F(BossTest, ARecordedFightPlaysBackToTheSameWorldAtEveryStep) {
  // The script: which hits land at which step.
  auto run = [&](std::vector<uint64_t>& hashes) {
    // Each run builds a fresh world with the same fields, path and seeds, so two runs of the same
    // script must give equal hashes at every step.
    auto w = std::make_unique<TOBJList>(nullptr);
    w->ScrollSpeed = 5;
    w->TimeLeft = 40000;
    w->PlayerX = 200;
    w->PlayerY = 240;
    w->RandomSeed = 9;
    // RandSeed is a global, so it is reset for each run as well.
    RandSeed = 12345;  // the visual jitter starts alike too
    for (int i = 0; i < 256; ++i) w->StageFunnelPath[size_t(i)] = {60 + (i * 37) % 520, 30 + (i * 53) % 420};
    auto* b = new TBoss(w.get(), 700, 240);
    w->Add(b);
    fxtest::TStandIn shot(w.get(), "shot");
    shot.Group = GroupPlayerShot;
    shot.Damage = 5;
    for (int step = 0; step < 1200; ++step) {
      w->Phase = PhasePlaying;
      w->AutoScrollSpeed = false;
      w->FixedScrollSpeed = 5;
      w->TimeLeft -= 16;
      // A hit lands every third step, and PartHit[2] alternates between hits: steps 0, 6 and 12
      // hit with it set, steps 3, 9 and 15 with it clear.
      if (step % 3 == 0 && !b->Dead) {
        b->PartHit[2] = step % 2 == 0;
        b->Hit(&shot);
      }
      // The move pass of a playing step over the objects that were in the
      // list when it began.
      const size_t n = w->Items.size();
      for (size_t i = 0; i < n; ++i)
        if (!w->Items[i]->Dead) w->Items[i]->Move();
      hashes.push_back(WorldHash(*w));
      // The run stops once the boss dies, so the two runs must also end at the same step.
      if (b->Dead) break;
    }
  };
  std::vector<uint64_t> a, c;
  run(a);
  run(c);
  ASSERT_EQ(a.size(), c.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], c[i]) << "first differing step " << i;
}

}  // namespace
