// The fight with episode 2's first boss flown by the gun ship, recorded,
// saved, loaded and played back: the world is the same after every step.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bosses/Stage2Boss1.h"
#include "core/Definitions.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "engine/graphics/PolyJoint.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"
#include "tests/support/RecordedFight.h"
#include "support/ProgramDefinitions.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Definitions.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::Snapshot;

class Stage2Boss1Replay : public vltest::WorldTest {
 protected:
  // Episode 2 with its definitions, the gun ship and the boss arriving.
  static void StartFight(TOBJList& w, bool playback) {
    RandSeed = 12345;  // the visual jitter too, so whole states compare
    BoostState = BoostNormal;
    vltest::LoadProgramDefinitions(w);
    w.Stage = 1;
    w.ResetStage();
    w.KillAll();
    w.FreeDeadObjects();
    w.CutScene = false;
    w.Phase = PhasePlaying;
    if (playback) w.ReplayPlaying = true;
    else w.Replay->Clear();
    w.SpawnPlayer();
    SpawnObject(w, "TStage2Boss1", {700, 240});
  }

  vlfix::TempDir dir{"vl-boss2a-replay"};
};

// The pilot: keeps to the left third, weaves up and down through the eye's
// height, shoots in bursts, fires a salvo now and then and boosts once.
void Pilot(int step) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 6) % 4 != 0);
  InjectKey('X', step % 180 == 90);
  InjectKey('C', step >= 700 && step < 760);
  InjectKey(plat::app::VK_UP, (step / 50) % 4 == 1);
  InjectKey(plat::app::VK_DOWN, (step / 50) % 4 == 3);
  InjectKey(plat::app::VK_LEFT, step < 40 || (step / 200) % 3 == 2);
  InjectKey(plat::app::VK_RIGHT, step >= 40 && step < 60);
}

// The boss's action table and hit points besides the common fields.
void BossFields(const TOBJList& w, Snapshot& s) {
  s.Put("MotherShipHP", w.MotherShipHP);
  s.Put("NextObjectId", NextObjectId);
  for (int i = 0; i < w.Count(); ++i) {
    const auto* b = dynamic_cast<const TStage2Boss1*>(w.GetObject(i));
    if (!b) continue;
    for (int k = 0; k <= 8; ++k) {
      s.Put("boss.State[" + std::to_string(k) + "]", b->State[size_t(k)]);
      s.Put("boss.Timer[" + std::to_string(k) + "]", b->Timer[size_t(k)]);
    }
    s.Put("boss.EyeAngle", b->Parts[1] ? b->Parts[1]->Angle : -1);
    s.Put("boss.EntranceY", b->EntranceY);
  }
}

TEST_F(Stage2Boss1Replay, TheFightPlaysBackTheSameWorldAtEveryStep) {
  vltest::RecordedFight fight;
  fight.Steps = 1700;  // the entrance, volleys, fans, the dash and sweeps
  fight.Folder = dir.File("Replay");
  fight.SetUp = StartFight;
  fight.Pilot = [](const TOBJList&, int step) { Pilot(step); };
  fight.Fields = BossFields;
  std::set<std::string> seen;
  std::set<int> actions;
  fight.Observe = [&](const TOBJList& x) {
    for (int i = 0; i < x.Count(); ++i) {
      seen.insert(x.GetObject(i)->Name);
      if (const auto* b = dynamic_cast<const TStage2Boss1*>(x.GetObject(i)))
        for (int k = 0; k <= 8; ++k)
          if (b->State[size_t(k)] > 0) actions.insert(k);
    }
  };
  fight.Run();
  // The run met the boss's attacks.
  for (const char* name : {"TEyeLaser", "TFunBeamCore", "TZakoHomingCore", "TZ01Shot2", "TEnemyBladeTrace"})
    EXPECT_TRUE(seen.count(name)) << name;
  for (int k : {0, 1, 2, 3, 4}) EXPECT_TRUE(actions.count(k)) << "action " << k;
  EXPECT_EQ(fight.Mismatch(), "");
}

}  // namespace
