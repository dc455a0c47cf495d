// A world that runs the synthetic program folder's episode scripts (written
// to a folder of the test's own) with the program's sprite and motion
// definitions, for the tests that play an episode's script lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/Main.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "support/ProgramDefinitions.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace vltest {

class ScriptWorldTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    savedCollision_ = CollisionOn;
    SetScriptLog([](const std::string&) {});
    vlfix::WriteScriptArchive(dir.Path(), vlfix::SampleScripts());
    InstallScriptHooks();
  }
  void TearDown() override {
    GameScriptManager = nullptr;
    scripts.reset();
    SetScriptLog(nullptr);
    CollisionOn = savedCollision_;
    WorldTest::TearDown();
  }

  // Episode `stage` (0 to 4) from a reset, its scripts loaded afresh (their
  // clocks at the beginning), the program's definitions (or `definitions`)
  // in the world, the opening cut scene gone and the ship in play, recording
  // (or playing the world's loaded replay back).
  TOBJList& StartScriptedEpisode(int stage, const std::function<void(TOBJList&)>& definitions = {}) {
    return StartScriptedEpisode(*world, stage, false, definitions);
  }
  TOBJList& StartScriptedEpisode(TOBJList& w, int stage, bool playback,
                                 const std::function<void(TOBJList&)>& definitions = {}) {
    BoostState = BoostNormal;
    scripts = std::make_unique<TScriptManager>(&w);
    for (const char* name : ScriptMembers) scripts->AddScript(name);
    scripts->LoadAll(dir.File("Data/script.BIN"));
    GameScriptManager = scripts.get();
    if (definitions) definitions(w);
    else LoadProgramDefinitions(w);
    w.Stage = stage;
    w.ResetStage();
    w.KillAll();
    w.FreeDeadObjects();
    w.CutScene = false;
    w.Phase = PhasePlaying;
    if (playback) w.ReplayPlaying = true;
    else w.Replay->Clear();
    w.SpawnPlayer();
    return w;
  }

  vlfix::TempDir dir{"vl-script-world"};
  std::unique_ptr<TScriptManager> scripts;

 private:
  // A test may switch collisions off (a ship left alone lives on).
  uint8_t savedCollision_ = 1;
};

}  // namespace vltest
