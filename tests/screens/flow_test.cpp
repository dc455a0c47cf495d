// The screens in the game's own world on the synthetic program folder: from
// the title through the menu and the weapon select into episode 1, the
// get-ready countdown, a pause and back to the title.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "core/screens/Pause.h"
#include "core/screens/Title.h"
#include "core/screens/Tutorial.h"
#include "core/screens/WeaponSelect.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "support/ProgramWorld.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace {

class ScreenFlow : public vltest::ProgramWorldTest {
 protected:
  void SetUp() override {
    ProgramWorldTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    StartWorld();
  }
};

TEST_F(ScreenFlow, TitleMenuWeaponSelectEpisodeOnePauseAndBackToTheTitle) {
  // Start-up shows the opening movie first; its end asks for the title.
  world->SceneRequest = RequestTitle;
  ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }));
  ASSERT_TRUE(Find<TStageSelectScreenMng>() != nullptr) << "the menu scene has its backdrop";
  StepWith({}, 3);
  // The shot key opens the menu; "Game Start" of a player with a name leads
  // through the tutorial (ended by the shot key) to the weapon select.
  PlayerName = {10, 11, 12, 47, 47, 47, 47, 47};
  StepWith({'Z'});
  ASSERT_EQ(Find<TTitle2>()->State[0], TTitle2::StateMenu);
  StepWith({}, 20);
  StepWith({'Z'});
  ASSERT_TRUE(StepUntil([&] { return Find<TTutorial>() != nullptr; }, 5));
  StepWith({}, 5);
  StepWith({'Z'});
  ASSERT_TRUE(StepUntil([&] { return Find<TWeaponSelect>() != nullptr; }));
  // The blade ship, episode 1 (the first), confirmed.
  StepWith({});
  StepWith({plat::app::VK_RIGHT});
  StepWith({});
  StepWith({'Z'});
  ASSERT_EQ(world->WeaponType, 1);
  // The episode loads 121 steps later and starts.
  ASSERT_TRUE(StepUntil([&] { return world->Stage == 0 && !world->SceneLoadPending && world->Player; }, 400));
  // The intro's end asks for the countdown.
  world->SceneRequest = RequestReady;
  StepWith({});
  ASSERT_EQ(world->Phase, PhaseReady);
  ASSERT_TRUE(StepUntil([&] { return world->Phase == PhasePlaying && world->Player; }, 400));
  EXPECT_EQ(world->Player->Name, "TJiki2");
  StepWith({}, 30);
  // Pause, then "title".
  StepWith({'A'});
  TPause2* pause = Find<TPause2>();
  ASSERT_NE(pause, nullptr);
  EXPECT_TRUE(world->Paused);
  StepWith({}, 3);
  StepWith({plat::app::VK_UP});
  StepWith({});
  StepWith({'Z'});
  ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr && world->Stage == SceneMenu; }, 400));
  EXPECT_FALSE(world->Paused);
  EXPECT_EQ(world->Phase, PhaseMenu);
}

}  // namespace
