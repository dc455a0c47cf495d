// The input rules every screen shares: latches, press edges, any button,
// held flags and the cursor repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screens/ScreenInput.h"
#include "engine/input/JoyScan.h"
#include "tests/core/world_fixture.h"
#include "platform/app/App.h"
#include "tests/screens/screen_fixture.h"

namespace {

using vlscreens::ScreenTest;

// ScreenInputTest adds nothing of its own, so each test gets ScreenTest's fresh world, an emptied
// sound log, sound switched on and music off.
class ScreenInputTest : public ScreenTest {};

// The false argument leaves the held flags unset, so the very first held step already moves; after
// that the repeat waits 30 steps and then moves every 6th, giving 1, 31, 37, 43, 49 within 50
// steps.
TEST_F(ScreenInputTest, RepeatMovesAtTheFirstThirtyFirstAndEverySixthStepAfter) {
  TScreenInput in(world.get(), false);
  std::vector<int> moves;
  for (int step = 1; step <= 50; ++step) {
    Hold({plat::app::VK_DOWN});
    in.BeginStep();
    if (in.RepeatY() == 1) moves.push_back(step);
  }
  EXPECT_EQ(moves, (std::vector<int>{1, 31, 37, 43, 49}));
}

TEST_F(ScreenInputTest, AHeldDirectionWaitsForReleaseWhenTheScreenOpens) {
  TScreenInput in(world.get());  // held flags set at creation
  Hold({plat::app::VK_RIGHT});
  in.BeginStep();
  EXPECT_EQ(in.SingleX(), 0);
  EXPECT_EQ(in.RepeatX(), 0) << "the repeat starts counting, the first step does nothing";
  Hold({});
  in.BeginStep();
  Hold({plat::app::VK_RIGHT});
  in.BeginStep();
  EXPECT_EQ(in.SingleX(), 1);
  in.BeginStep();
  EXPECT_EQ(in.SingleX(), 0) << "a single step acts once per press";
}

// Switching from down to up without a step in between restarts the wait, so up first moves at step
// 31 rather than carrying on the down repeat.
TEST_F(ScreenInputTest, DownStraightToUpWaitsThirtySteps) {
  TScreenInput in(world.get(), false);
  Hold({plat::app::VK_DOWN});
  in.BeginStep();
  EXPECT_EQ(in.RepeatY(), 1);
  int firstUp = 0;
  for (int step = 1; step <= 40 && !firstUp; ++step) {
    Hold({plat::app::VK_UP});
    in.BeginStep();
    if (in.RepeatY() == -1) firstUp = step;
  }
  EXPECT_EQ(firstUp, 31);
}

// With Z and X both down, AnyPress gives the first button's index, 0, and latches every button
// held in that step, so a second call gives -1 and Press(1) is false.
TEST_F(ScreenInputTest, PressEdgesAndAnyButtonActOnce) {
  TScreenInput in(world.get());
  Hold({'Z', 'X'});
  in.BeginStep();
  EXPECT_EQ(in.AnyPress(), 0);
  EXPECT_EQ(in.AnyPress(), -1) << "both buttons were latched by the first";
  EXPECT_FALSE(in.Press(1));
  // Held on: nothing; released and pressed again: an edge.
  in.BeginStep();
  EXPECT_EQ(in.AnyPress(), -1);
  Hold({'X'});
  in.BeginStep();
  // X's latch clears only in a step that sees it up, which is why an empty Hold comes before the X
  // that gives the edge.
  EXPECT_EQ(in.AnyPress(), -1) << "X is still held from before";
  Hold({});
  in.BeginStep();
  Hold({'X'});
  in.BeginStep();
  EXPECT_TRUE(in.Press(1));
}

TEST_F(ScreenInputTest, WrapAtBothEnds) {
  EXPECT_EQ(WrapIndex(0, -1, 7), 6);
  EXPECT_EQ(WrapIndex(6, 1, 7), 0);
  EXPECT_EQ(WrapIndex(4, 1, 5), 0);
  EXPECT_EQ(WrapIndex(0, -1, 2), 1);
  // A count of 0 gives 0 whatever the index and direction.
  EXPECT_EQ(WrapIndex(3, 0, 0), 0);
}

TEST_F(ScreenInputTest, SoundsPlayOnlyWhenSoundIsOn) {
  SoundOn = 1;
  PlayCursorSound(world.get());
  PlayConfirmSound(world.get());
  SoundOn = 0;
  PlayCursorSound(world.get());
  // The observer logs "id/channel": the cursor sound is 30 on channel 0, the confirm 29 on channel
  // 1, and the call made with SoundOn at 0 adds nothing.
  EXPECT_EQ(Sounds(), "30/0 29/1");
}

TEST_F(ScreenInputTest, BandsAreOneStepBlackBoxes) {
  AddBands(world.get(), 31);
  DrawScreenTitle(world.get(), "pause", 32);
  // The upper band reaches down to the given 31 and the lower band always spans 448 to 480; the 5
  // TMoji records match the five letters of "pause".
  EXPECT_EQ(Made("TBox"), "TBox(0,0,640,31,0,200,255) TBox(0,448,640,480,0,200,255)");
  EXPECT_EQ(CountMade("TMoji("), 5);
}

}  // namespace
