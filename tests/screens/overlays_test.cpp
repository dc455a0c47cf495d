// The game-over, get-ready and dying overlays stepped with scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Replay.h"
#include "core/screens/MenuLines.h"
#include "core/screens/Overlays.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/screens/screen_fixture.h"

namespace {

using vlscreens::ScreenTest;

class OverlayTest : public ScreenTest {
 protected:
  std::vector<std::string> StandInNames() const override {
    return {"TBox", "TMoji", "TBoxContrl", "TBlur", "TMSGauge2", "TNetRanking", "TResult2", "THPGauge2",
            "TMiSGauge2", "TLimitTime", "TMojiBack", "TFPSIndicator"};
  }
  template <class T>
  T* Add(T* o) {
    world->Add(o);
    return o;
  }
  // n moves of Obj with these keys down.
  void MoveWith(TOBJ* Obj, std::initializer_list<int> keys, int n = 1) {
    for (int i = 0; i < n; ++i) {
      Hold(keys);
      Obj->Move();
    }
  }
};

TEST_F(OverlayTest, GameOverKindsShowTheirMessageAndPause) {
  struct Case {
    int Kind;
    bool PausesAt31;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (const Case& c : cases) {
    world->Paused = false;
    made.Events.clear();
    auto* g = Add(new TGameOver(world.get(), c.Kind));
    MoveWith(g, {}, 30);
    EXPECT_EQ(Made("TBlur"), "") << c.Kind;
    EXPECT_FALSE(world->Paused) << c.Kind;
    MoveWith(g, {}, 1);  // age 30
    EXPECT_EQ(Made("TBlur"), "TBlur()") << c.Kind;
    MoveWith(g, {}, 1);  // age 31
    EXPECT_EQ(world->Paused, c.PausesAt31) << c.Kind;
    MoveWith(g, {}, 10);
    if (c.Kind == 1) {
      EXPECT_EQ(Made("TMSGauge2"), "TMSGauge2(208,192,1)");
      EXPECT_EQ(g->Parts[0]->Sprite->Visible, 1);
      EXPECT_EQ(g->Lines->Count(), 3);
    } else {
      EXPECT_EQ(Made("TMSGauge2"), "");
      EXPECT_EQ(g->Parts[0]->Sprite->Visible, 0);
    }
    g->Kill();
    world->FreeDeadObjects();
  }
}

TEST_F(OverlayTest, GameOverTakesButtonZeroFromAge61Only) {
  auto* g = Add(new TGameOver(world.get(), 0));
  // Pressed and held from age 50: used up, not kept for later.
  MoveWith(g, {}, 50);
  MoveWith(g, {'Z'}, 20);
  // Z is held from age 50 to 69, so no ranking is made. The release at age 70 and the new press at
  // 71 are what count.
  EXPECT_EQ(Made("TNetRanking"), "");
  MoveWith(g, {});
  MoveWith(g, {'Z'});
  EXPECT_EQ(Made("TNetRanking"), "TNetRanking()");
  EXPECT_TRUE(g->Done);
  EXPECT_FALSE(g->Dead) << "the overlay stays under the ranking";
  // Done: nothing more, not even its bands.
  made.Events.clear();
  MoveWith(g, {}, 2);
  MoveWith(g, {'Z'});
  EXPECT_EQ(made.Joined(), "");
}

TEST_F(OverlayTest, GameOverEndsAReplayOrReturnsAnUnrankableRunToTheTitle) {
  world->ReplayPlaying = true;
  auto* g = Add(new TGameOver(world.get(), 1));
  MoveWith(g, {}, 61);
  MoveWith(g, {'Z'});
  // With a replay playing, the press asks for the replay's end instead of making the ranking, and
  // the overlay dies.
  EXPECT_EQ(world->SceneRequest, RequestReplayEnd);
  EXPECT_TRUE(g->Dead);
  EXPECT_EQ(Made("TNetRanking"), "");
  // The gauge and the backdrop go with it.
  world->ReplayPlaying = false;
  world->SceneRequest = 0;
  world->Unrankable = true;
  auto* h = Add(new TGameOver(world.get(), 0));
  // An unrankable run is paused by age 61. Its press goes back to the title and unpauses the
  // world.
  MoveWith(h, {}, 61);
  EXPECT_TRUE(world->Paused);
  MoveWith(h, {'Z'});
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_FALSE(world->Paused);
  EXPECT_TRUE(h->Dead);
  EXPECT_EQ(Made("TNetRanking"), "");
  world->Unrankable = false;
}

TEST_F(OverlayTest, GameOverWithoutTheRankingScreenLeavesAsAnUnrankableRun) {
  // With TNetRanking unregistered, the press leads to the title as for an unrankable run, and Done
  // stays false.
  vltest::ScopedUnregistered noRanking("TNetRanking");
  auto* g = Add(new TGameOver(world.get(), 0));
  MoveWith(g, {}, 61);
  MoveWith(g, {'Z'});
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_TRUE(g->Dead);
  EXPECT_FALSE(g->Done);
}

TEST_F(OverlayTest, ReadyCountsDownFromThreeSeconds) {
  world->Stage = 0;
  world->Phase = PhaseReady;
  auto* r = Add(new TReady(world.get(), 3000));
  ASSERT_EQ(r->Lines->Count(), 2);
  // For 31 moves the time stays at 3000. The next move takes 17 off, giving 3000 - 17 = 2983, and
  // shows 3.00 first.
  MoveWith(r, {}, 31);
  EXPECT_EQ(r->TimeLeft, 3000) << "30 steps of bands and lines first";
  EXPECT_EQ(r->BandSize, 0);
  // The countdown shows 3.00, then 2.98.
  made.Events.clear();
  MoveWith(r, {});
  EXPECT_EQ(r->TimeLeft, 2983);
  EXPECT_EQ(r->BandSize, 1);
  EXPECT_EQ(Made("TBox(0,239,640,241"), "TBox(0,239,640,241,0,200,128)");
  const std::string first = made.Joined();
  made.Events.clear();
  MoveWith(r, {});
  // 3 . 0 0 then 2 . 9 8: the glyph indexes are the first argument.
  auto digits = [](const std::string& log) {
    std::string d;
    size_t p = 0;
    while ((p = log.find("TMoji(", p)) != std::string::npos) {
      p += 6;
      const int g = std::stoi(log.substr(p));
      // The code maps glyph 36 to the dot and every other index to a digit.
      d += g == 36 ? '.' : char('0' + g);
    }
    return d;
  };
  EXPECT_EQ(digits(first), "3.00");
  EXPECT_EQ(digits(made.Joined()), "2.98");
  // It ends on the step at which the time reaches 0 or less: 177 steps of
  // countdown in all.
  int steps = 2;
  while (!r->Dead && steps < 400) {
    MoveWith(r, {});
    ++steps;
  }
  // steps starts at the two countdown moves already made. At 17 a step, 176 steps take 2992 and
  // the 177th reaches 3009, at least 3000.
  EXPECT_EQ(steps, 177);
  EXPECT_LE(r->TimeLeft, 0);
  EXPECT_EQ(world->Phase, PhasePlaying);
  // The end of the countdown sets PhasePlaying and makes the box control and the HP gauge.
  EXPECT_EQ(Made("TBoxContrl"), "TBoxContrl(4)");
  EXPECT_EQ(Made("THPGauge2"), "THPGauge2(8,8)") << "the HUD comes with play";
}

TEST_F(OverlayTest, ReadyPassesTheBoostButtonOnEveryStepIncludingTheLast) {
  world->Stage = 2;
  world->ScrollSpeed = 5;
  world->ScrollDistance = 100;
  world->ReplayPlaying = true;
  auto* r = Add(new TReady(world.get(), 17));
  // The test treats replay input slot 4 as the boost button and reads it back through
  // BoostHeldOver.
  world->Replay->Input[4] = 1;
  MoveWith(r, {});
  EXPECT_TRUE(world->BoostHeldOver);
  // In stage 2 the scroll goes on during the countdown: 100 + speed 5 = 105.
  EXPECT_EQ(world->ScrollDistance, 105) << "the background keeps moving in episodes 2 to 5";
  world->Replay->Input[4] = 0;
  MoveWith(r, {});
  EXPECT_FALSE(world->BoostHeldOver);
  // The replay's speed hints.
  made.Events.clear();
  MoveWith(r, {}, 30);
  EXPECT_GT(CountMade("TMoji("), 0);
  world->Replay->Input[4] = 1;
  MoveWith(r, {});  // age 32: the countdown of 17 ms ends here
  EXPECT_TRUE(r->Dead);
  EXPECT_TRUE(world->BoostHeldOver);
  world->ReplayPlaying = false;
}

TEST_F(OverlayTest, DyingIsSkippedOnlyAfterEpisodeOneWasCleared) {
  // TimeLeft of entry [0][0] is saved and restored around the test. 0 stands for no cleared
  // episode 1, and 1000 for a clear.
  const int32_t saved = TimeRanking[0][0].TimeLeft;
  TimeRanking[0][0].TimeLeft = 0;
  auto* d = Add(new TDying(world.get()));
  EXPECT_TRUE(world->Paused);
  MoveWith(d, {}, 20);
  MoveWith(d, {'Z'});
  EXPECT_FALSE(d->Dead) << "no cleared episode 1 on record";
  int age = d->Age;
  while (!d->Dead && age < 300) {
    MoveWith(d, {});
    ++age;
  }
  // Without a clear, the press is ignored and the overlay runs to age 122. It then unpauses the
  // world without making a result.
  EXPECT_EQ(age, 122);
  EXPECT_FALSE(world->Paused);
  EXPECT_EQ(Made("TResult2"), "");

  TimeRanking[0][0].TimeLeft = 1000;
  world->Paused = false;
  auto* e = Add(new TDying(world.get()));
  MoveWith(e, {'Z'}, 5);  // before age 11: nothing
  EXPECT_FALSE(e->Dead);
  MoveWith(e, {}, 10);
  MoveWith(e, {'Z'});
  // With a clear, a press after age 11 ends the overlay at once and makes TResult2.
  EXPECT_TRUE(e->Dead);
  EXPECT_FALSE(world->Paused);
  EXPECT_EQ(Made("TResult2"), "TResult2()");
  TimeRanking[0][0].TimeLeft = saved;
}

}  // namespace
