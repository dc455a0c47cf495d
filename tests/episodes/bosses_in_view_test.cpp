// Every boss of the shipped episodes waits where the player can see it,
// whatever the player does. Each episode is played from the title in the
// program's own world on the synthetic program folder by a player who does
// nothing to the bosses: the boost kept on from the first step of play to
// the end (a boost still creeps a held stage on, and hurries a boss's
// deadline by distance), never a shot or a missile. The rules that keep
// the mothership whole and let nothing hit the ship (a player's settings:
// a ram would end the boost) let such a run go on to the last boss with
// the boost unbroken. Every boss and guard, from the step it is first in the world
// while it lives, must not stay off screen for longer than an enemy may
// (kOffScreenSteps): coming in, leaving at its deadline or at the limit
// time, it crosses the edge and goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bosses/Boss1.h"
#include "bosses/BossBase.h"
#include "bosses/Stage2Machine.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "support/EpisodeFlow.h"
#include "tests/episodes/EpisodeCheck.h"

namespace {

constexpr int kGunShip = 0;

bool BossOrGuard(const TOBJ& o) {
  return dynamic_cast<const TBossBase*>(&o) || dynamic_cast<const TBoss*>(&o) ||
         dynamic_cast<const TStage2Machine*>(&o);
}

class BossesInView : public vltest::EpisodeFlowTest, public ::testing::WithParamInterface<int> {
 protected:
  void BeforeStart() override { WriteRules(true, false); }

  struct Track {
    std::string Class;
    int Age = 0;
    int Seen = 0;        // the step it was first in the world
    int OnScreen = 0;    // steps it was seen on screen
    int OffSince = -1;   // the step its stretch off screen began
    int LongestOff = 0;  // its longest stretch off screen, in steps
    int LongestFrom = 0;
    int X = 0, Y = 0;    // where it was at the end of that stretch
  };

  // Follows every boss and guard through the step just run.
  void Watch() {
    std::unordered_map<const TOBJ*, Track> now;
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead || !BossOrGuard(*o)) continue;
      const std::string& cls = vlcheck::ClassOf(*o);
      Track t{cls, o->Age, stepNo};
      // The same object as in the step before (a freed address taken again
      // belongs to a younger object or to another class).
      if (const auto was = tracks.find(o); was != tracks.end() && was->second.Class == cls && was->second.Age <= o->Age)
        t = was->second;
      t.Age = o->Age;
      if (vlcheck::OnScreen(*o)) {
        t.OnScreen += 1;
        t.OffSince = -1;
      } else {
        if (t.OffSince < 0) t.OffSince = stepNo;
        if (stepNo - t.OffSince + 1 > t.LongestOff) {
          t.LongestOff = stepNo - t.OffSince + 1;
          t.LongestFrom = t.OffSince;
          t.X = o->X;
          t.Y = o->Y;
        }
      }
      now.emplace(o, t);
    }
    for (const auto& [o, t] : tracks)
      if (!now.count(o)) gone.push_back(t);
    tracks.swap(now);
  }

  std::unordered_map<const TOBJ*, Track> tracks;
  std::vector<Track> gone;
};

TEST_P(BossesInView, WithTheBoostKeptOnAndNoShotEveryBossAndGuardWaitsOnScreen) {
  const int episode = GetParam();
  SetShieldsHoldForTesting(true);
  ASSERT_TRUE(FromTitleIntoEpisode(episode, kGunShip));
  ASSERT_EQ(InfiniteMotherShip, 1);
  ASSERT_EQ(CollisionOn, 0);
  // To the end of the episode's play: the clear, or the time over.
  int boostSteps = 0, playSteps = 0;
  for (int i = 0; i < 12000 && world->Phase == PhasePlaying; ++i) {
    Fly(BoostKeptOn(SteerMask(160, 240, false)));
    if (world->Phase != PhasePlaying || world->Paused) continue;
    playSteps += 1;
    boostSteps += BoostState == BoostStart || BoostState == BoostActive;
    Watch();
  }
  EXPECT_NE(world->Phase, PhasePlaying) << "episode " << episode + 1 << " still in play after 12000 steps";
  for (const auto& [o, t] : tracks) gone.push_back(t);
  // The boost was on for the whole run (but the steps of each press).
  EXPECT_GE(boostSteps, playSteps - 60);

  ASSERT_FALSE(gone.empty()) << "episode " << episode + 1 << ": no boss came";
  for (const Track& t : gone) {
    std::printf("[episode %d] %s from step %d: %d steps on screen, at most %d off (from step %d)\n", episode + 1,
                t.Class.c_str(), t.Seen, t.OnScreen, t.LongestOff, t.LongestFrom);
    EXPECT_LT(t.LongestOff, vlcheck::kOffScreenSteps)
        << "episode " << episode + 1 << ": a " << t.Class << " (in the world from step " << t.Seen
        << ") stayed off screen for " << t.LongestOff << " steps from step " << t.LongestFrom << ", at (" << t.X
        << ", " << t.Y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, BossesInView, ::testing::Values(0, 1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Episode" + std::to_string(info.param + 1);
                         });

}  // namespace
