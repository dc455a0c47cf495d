// Episode 5 on the program folder's script and definitions: the last boss
// comes at 38000, made by the script through the creation table, with its
// hair, and glides in to its first attack.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bosses/Stage5Boss3.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "platform/input/Input.h"
#include "tests/support/ScriptWorld.h"
#include "tests/lastboss/lastboss_data.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

class Episode5Script : public vltest::ScriptWorldTest {};

TEST_F(Episode5Script, TheLastBossComesAt38000) {
  TOBJList& w = StartScriptedEpisode(4, [](TOBJList& x) { lbtest::LoadProgramDefinitions(x); });
  w.ScrollDistance = 37000;  // late in the episode: the waves before are done
  // The script catches up on every earlier line at once: the waves and the
  // sea form (which leaves at once, past its deadline, at the mothership's
  // cost) come together, and the enemies passing by would end the episode.
  // The mothership is not what this test is about.
  const uint8_t savedInfinite = InfiniteMotherShip;
  InfiniteMotherShip = 1;
  struct TRestore {
    uint8_t Value;
    ~TRestore() { InfiniteMotherShip = Value; }
  } restore{savedInfinite};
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
