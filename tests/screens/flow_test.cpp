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
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace {

class ScreenFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    plat::app::Application::Instance().SetActiveOverride(true);
    vlfix::MakeProgramFolder(dir.Path());
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    SetObjectFactoryLog([](const std::string&) {});
    ResetObjectFactoryLog();
    ResetButtons();
    savedMusic = MusicOn;
    savedSound = SoundOn;
    savedName = PlayerName;
    MusicOn = 0;
    SoundOn = 0;
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get(), TOBJList::LoadAll);
    ASSERT_TRUE(world->StartupError.empty()) << world->StartupError;
  }
  void TearDown() override {
    world.reset();
    brennox.reset();
    MusicOn = savedMusic;
    SoundOn = savedSound;
    PlayerName = savedName;
    SetObjectFactoryLog(nullptr);
    plat::app::Application::Instance().ClearActiveOverride();
    plat::input::InjectReleaseAllKeys();
    plat::input::SetInjectionForTesting(false);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  void StepWith(std::initializer_list<int> keys, int n = 1) {
    for (int i = 0; i < n; ++i) {
      plat::input::InjectReleaseAllKeys();
      for (int k : keys) plat::input::InjectKey(k, true);
      world->Step();
    }
  }
  template <class T>
  T* Find() const {
    for (int i = 0; i < world->Count(); ++i)
      if (auto* o = dynamic_cast<T*>(world->GetObject(i)); o && !o->Dead) return o;
    return nullptr;
  }
  // Steps (no keys) until the condition holds; false after max steps.
  bool StepUntil(const std::function<bool()>& done, int max = 600) {
    for (int i = 0; i < max; ++i) {
      if (done()) return true;
      StepWith({});
    }
    return done();
  }

  vlfix::TempDir dir{"vl-screen-flow"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  uint8_t savedMusic = 1, savedSound = 1;
  TPlayerName savedName{};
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
