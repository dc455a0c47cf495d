// Episode 3 on the program folder's script and definitions: the boss and
// its two bits come after the waves and the set pieces, made by the script
// through the creation table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bosses/Stage3Boss.h"
#include "bosses/Stage3BossBit.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "platform/input/Input.h"
#include "tests/boss3/boss3_fixture.h"
#include "tests/support/ScriptWorld.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

using Episode3Script = vltest::ScriptWorldTest;

TEST_F(Episode3Script, TheBossAndItsBitsComeAfterTheWaves) {
  CollisionOn = 0;  // the ship that is left alone stays
  TOBJList& w = StartScriptedEpisode(2);
  TStage3Boss* boss = nullptr;
  int step = 0;
  for (; step < 4200 && !boss; ++step) {
    w.Step();
    w.MotherShipHP = FullMotherShipHP;  // escaping waves must not end the run
    for (TOBJ* o : w.Items)
      if (auto* b = dynamic_cast<TStage3Boss*>(o)) boss = b;
  }
  ASSERT_NE(boss, nullptr) << "no boss by distance " << w.ScrollDistance;
  // The script's line at 20000, in the step the scroll passes it.
  EXPECT_GE(w.ScrollDistance, 20000);
  EXPECT_LE(w.ScrollDistance, 20020);
  EXPECT_NE(boss->Bit(0), nullptr);
  EXPECT_NE(boss->Bit(1), nullptr);
  EXPECT_EQ(boss->PartCount, 26);
  // It enters as it should: the lightning, then the volleys.
  for (int i = 0; i < 200 && boss->State[1] == 0; ++i) w.Step();
  EXPECT_GT(boss->State[1], 0);
}

}  // namespace
