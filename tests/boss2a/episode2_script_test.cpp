// Episode 2 on the program folder's script and definitions with a ship left
// alone: the first boss comes early, shoots its captive, cycles its attacks
// and, once the script's jump of the stage clock passes its deadline,
// leaves at the mothership's cost.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "bosses/Stage2Boss1.h"
#include "core/Definitions.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Definitions.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

class Episode2Script : public vltest::WorldTest {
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

  vlfix::TempDir dir{"vl-episode2-script"};
  std::unique_ptr<TScriptManager> scripts;

 private:
  uint8_t savedCollision_ = 1;
};

TEST_F(Episode2Script, TheFirstBossLeftAloneCyclesItsAttacksAndLeaves) {
  TOBJList& w = *world;
  BoostState = BoostNormal;
  CollisionOn = 0;  // the ship that is left alone stays
  scripts = std::make_unique<TScriptManager>(&w);
  for (const char* name : ScriptMembers) scripts->AddScript(name);
  scripts->LoadAll(dir.File("Data/script.BIN"));
  GameScriptManager = scripts.get();
  for (auto& [name, bytes] : vlfix::SpritesArchiveMembers()) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (name.ends_with(".spr")) w.SpriteDefs.push_back(ParseSpriteDefinition(text, name));
    else
      for (auto& m : ParseMotionDefinition(text, name)) w.MotionDefs.push_back(std::move(m));
  }
  w.Stage = 1;
  w.ResetStage();
  w.KillAll();
  w.FreeDeadObjects();
  w.CutScene = false;
  w.Phase = PhasePlaying;
  w.Replay->Clear();
  w.SpawnPlayer();

  TObjectRef<TStage2Boss1> boss;
  for (int step = 0; step < 3000 && !boss.Get(); ++step) {
    w.Step();
    w.MotherShipHP = FullMotherShipHP;  // escaping waves must not end the run
    for (TOBJ* o : w.Items)
      if (auto* b = dynamic_cast<TStage2Boss1*>(o)) boss = b;
  }
  ASSERT_NE(boss.Get(), nullptr) << "no boss by distance " << w.ScrollDistance;
  EXPECT_LE(w.ScrollDistance, 7100);
  const TObjectRef<> captive = boss->CapturedFriend;
  ASSERT_NE(captive.Get(), nullptr);

  std::set<int> actions;
  bool laserSeen = false;
  int hpBefore = 0, hpAfter = 0, leftAtDistance = 0;
  for (int step = 0; step < 8000 && boss.Get(); ++step) {
    w.MotherShipHP = FullMotherShipHP;
    w.Step();
    if (TStage2Boss1* b = boss.Get()) {
      for (int k = 0; k <= 8; ++k)
        if (b->State[size_t(k)] > 0) actions.insert(k);
    }
    for (TOBJ* o : w.Items) laserSeen |= !o->Dead && o->Name == "TEyeLaser";
    if (!boss.Get() || boss->Dead) {
      hpBefore = FullMotherShipHP;
      hpAfter = w.MotherShipHP;
      leftAtDistance = w.ScrollDistance;
      w.Step();  // the free pass
    }
  }
  EXPECT_EQ(w.Phase, PhasePlaying);
  EXPECT_EQ(boss.Get(), nullptr);
  EXPECT_TRUE(laserSeen);
  EXPECT_TRUE(!captive.Get() || captive->Dead);
  for (int k : {0, 2, 3, 4, 5, 8}) EXPECT_TRUE(actions.count(k)) << "action " << k;
  EXPECT_EQ(actions.count(7), 0u) << "it was not shot down";
  EXPECT_GE(leftAtDistance, TStage2Boss1::Deadline);
  EXPECT_EQ(hpBefore - hpAfter, 6000);
}

}  // namespace
