// Episode 1 loaded from the synthetic program folder in a world of its own on
// the null device, with the gun ship in play and nothing on the play field
// but what a test puts there (the event table is switched off): for tests of
// enemy fire against the real ship.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/PlayerShip.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/WorldLinks.h"
#include "engine/graphics/Brennox9.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/TempDir.h"

namespace vltest {

class RealShipWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    MakeProgramFolder(dir.Path());
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    ResetSettingsToDefaults();
    MusicOn = 0;
    SoundOn = 0;
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    SetObjectFactoryLog([this](const std::string& line) { factoryLog.push_back(line); });
    ResetObjectFactoryLog();
    SetSceneFailureReporter([this](const std::string& text, bool) { failures.push_back(text); });
    savedEvents = WorldHooks().RunStage1Events;
    WorldHooks().RunStage1Events = nullptr;
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
  }
  void TearDown() override {
    world.reset();
    brennox.reset();
    WorldHooks().RunStage1Events = savedEvents;
    plat::input::InjectReleaseAllKeys();
    plat::input::SetInjectionForTesting(false);
    SetSceneFailureReporter(nullptr);
    SetObjectFactoryLog(nullptr);
    ResetSettingsToDefaults();
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }

  // A world with episode 1 loaded, the gun ship in play from the start of a
  // run (frame 0, seed 1), recording, or playing back `tracks`.
  void StartEpisodeOne(const TReplayTracks* tracks = nullptr) {
    world = std::make_unique<TOBJList>(brennox.get(), TOBJList::LoadAll);
    ASSERT_TRUE(world->StartupError.empty()) << world->StartupError;
    world->ChangeScene(0, 0);
    world->Stage = 0;
    for (int i = 0; i < 20 && world->SceneLoadPending; ++i) world->Step();
    ASSERT_FALSE(world->SceneLoadPending);
    ASSERT_TRUE(failures.empty()) << failures[0];
    world->ReplayPlaying = tracks != nullptr;
    if (tracks) *world->Replay = *tracks;
    world->WeaponType = 0;
    world->ResetStage();
    world->SpawnPlayer();
    world->StartReady();
    world->Phase = PhasePlaying;
    ship = dynamic_cast<TPlayerShip*>(world->Player.Get());
    ASSERT_NE(ship, nullptr);
  }

  vlfix::TempDir dir{"vl-real-ship"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  TPlayerShip* ship = nullptr;
  std::vector<std::string> factoryLog;
  std::vector<std::string> failures;
  std::function<void(TOBJList&)> savedEvents;
};

}  // namespace vltest
