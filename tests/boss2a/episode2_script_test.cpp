// Episode 2 on the program folder's script and definitions with a ship left
// alone: the first boss comes after the waves, shoots its captive, cycles
// its attacks for forty seconds and more and, once the script's jump of the
// stage clock passes its deadline, leaves at the mothership's cost.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "bosses/Stage2Boss1.h"
#include "core/Definitions.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "tests/support/ScriptWorld.h"
#include "tools/fixtures/Definitions.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

using Episode2Script = vltest::ScriptWorldTest;

TEST_F(Episode2Script, TheFirstBossLeftAloneCyclesItsAttacksAndLeaves) {
  CollisionOn = 0;  // the ship that is left alone stays
  TOBJList& w = StartScriptedEpisode(1);

  TObjectRef<TStage2Boss1> boss;
  for (int step = 0; step < 4000 && !boss.Get(); ++step) {
    w.Step();
    w.MotherShipHP = FullMotherShipHP;  // escaping waves must not end the run
    for (TOBJ* o : w.Items)
      if (auto* b = dynamic_cast<TStage2Boss1*>(o)) boss = b;
  }
  ASSERT_NE(boss.Get(), nullptr) << "no boss by distance " << w.ScrollDistance;
  // The script's line at 18200, in the step the scroll passes it.
  EXPECT_GE(w.ScrollDistance, 18200);
  EXPECT_LE(w.ScrollDistance, 18220);
  const TObjectRef<> captive = boss->CapturedFriend;
  ASSERT_NE(captive.Get(), nullptr);

  std::set<int> actions;
  bool laserSeen = false;
  int hpBefore = 0, hpAfter = 0, leftAtDistance = 0, fought = -1;
  for (int step = 0; step < 8000 && boss.Get(); ++step) {
    w.MotherShipHP = FullMotherShipHP;
    w.Step();
    if (TStage2Boss1* b = boss.Get()) {
      for (int k = 0; k <= 8; ++k)
        if (b->State[size_t(k)] > 0) actions.insert(k);
      if (b->State[8] > 0 && fought < 0) fought = step;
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
  // Forty seconds (2400 steps at the normal scroll) from its arrival before
  // the jump of the clock: a fight that can be won.
  EXPECT_GE(fought, 2400) << "steps before it began to leave";
}

}  // namespace
