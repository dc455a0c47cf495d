// Episode 5 on the program folder's script and definitions: the last boss
// comes at 38000, made by the script through the creation table, with its
// hair, and glides in to its first attack.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bosses/Stage5Boss3.h"
#include "core/ScriptEngine.h"
#include "platform/input/Input.h"
#include "tests/core/world_fixture.h"
#include "tests/lastboss/lastboss_data.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

class Episode5Script : public vltest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SetScriptLog([](const std::string&) {});
    vlfix::WriteScriptArchive(dir.Path(), vlfix::SampleScripts());
    InstallScriptHooks();
  }
  void TearDown() override {
    GameScriptManager = nullptr;
    scripts.reset();
    SetScriptLog(nullptr);
    WorldTest::TearDown();
  }

  vlfix::TempDir dir{"vl-episode5-script"};
  std::unique_ptr<TScriptManager> scripts;
};

TEST_F(Episode5Script, TheLastBossComesAt38000) {
  TOBJList& w = *world;
  BoostState = BoostNormal;
  scripts = std::make_unique<TScriptManager>(&w);
  for (const char* name : ScriptMembers) scripts->AddScript(name);
  scripts->LoadAll(dir.File("Data/script.BIN"));
  GameScriptManager = scripts.get();
  lbtest::LoadProgramDefinitions(w);
  w.Stage = 4;
  w.ResetStage();
  w.ScrollDistance = 37000;  // late in the episode: the waves before are done
  w.KillAll();
  w.FreeDeadObjects();
  w.Phase = PhasePlaying;
  w.Replay->Clear();
  w.SpawnPlayer();
  TStage5Boss3* boss = nullptr;
  int32_t madeAt = 0;
  for (int step = 0; step < 1000 && !boss; ++step) {
    w.Step();
    for (TOBJ* o : w.Items)
      if (auto* b = dynamic_cast<TStage5Boss3*>(o)) boss = b;
    madeAt = w.ScrollDistance;
  }
  ASSERT_NE(boss, nullptr) << "no last boss by distance " << w.ScrollDistance;
  EXPECT_GE(madeAt, 38000);
  EXPECT_LE(madeAt, 38020);
  ASSERT_EQ(boss->HairChains.size(), 12u);
  for (auto& c : boss->HairChains) EXPECT_NE(c.Get(), nullptr);
  // It glides down to its post and starts the curved lasers.
  for (int i = 0; i < 500 && boss->State[1] == 0; ++i) w.Step();
  EXPECT_GT(boss->State[1], 0);
  EXPECT_NEAR(boss->X, 450, 40);
  EXPECT_NEAR(boss->Y, 230, 40);
}

}  // namespace
