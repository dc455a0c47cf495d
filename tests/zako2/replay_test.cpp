// A scripted run of episode 2's early waves with the gun ship, recorded,
// saved, loaded and played back: the world is the same after every step.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Definitions.h"
#include "core/Replay.h"
#include "core/ScriptEngine.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"
#include "tests/support/RecordedFight.h"
#include "tests/support/ScriptWorld.h"
#include "tools/fixtures/Definitions.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlgame::Snapshot;

class Episode2Replay : public vltest::ScriptWorldTest {
 protected:
  // Episode 2 from where its play begins (its opening hands over at 2115
  // and the countdown scrolls on) with the gun ship.
  void StartEpisode2(TOBJList& w, bool playback) {
    RandSeed = 12345;  // the visual jitter too, so whole states compare
    StartScriptedEpisode(w, 1, playback);
    w.ScrollDistance = 3155;
  }
};

// The pilot: weaves up and down, shoots in bursts, fires a missile salvo
// now and then and boosts once.
void Pilot(int step) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 7) % 3 != 0);
  InjectKey('X', step % 150 == 40);
  InjectKey('C', step >= 400 && step < 470);
  InjectKey(plat::app::VK_UP, (step / 45) % 4 == 1);
  InjectKey(plat::app::VK_DOWN, (step / 45) % 4 == 3);
  InjectKey(plat::app::VK_LEFT, (step / 120) % 3 == 2);
}

void WorldFields(const TOBJList& w, Snapshot& s) {
  s.Put("MotherShipHP", w.MotherShipHP);
  s.Put("ScrollSpeed", w.ScrollSpeed);
  s.Put("NextObjectId", NextObjectId);
  for (int i = 0; i < w.Count(); ++i) {
    const TOBJ* o = w.GetObject(i);
    s.Put("object[" + std::to_string(i) + "].Angle", o->Parts[0] ? o->Parts[0]->Angle : -1);
  }
}

TEST_F(Episode2Replay, TheEarlyWavesPlayBackTheSameWorldAtEveryStep) {
  vltest::RecordedFight fight;
  fight.Steps = 2000;  // past the first bars at scroll distance 12700
  fight.Folder = dir.File("Replay");
  fight.SetUp = [this](TOBJList& x, bool playback) { StartEpisode2(x, playback); };
  fight.Pilot = [](const TOBJList&, int step) { Pilot(step); };
  fight.Fields = WorldFields;
  std::set<std::string> seen;
  int score = 0;
  fight.Observe = [&seen](const TOBJList& x) {
    for (int i = 0; i < x.Count(); ++i) seen.insert(x.GetObject(i)->Name);
  };
  fight.AfterLive = [&score](const TOBJList& x) { score = x.Score; };
  fight.Run();
  // The run met every kind of the waves and shot some of them.
  for (const char* name : {"TZako2_01", "TZako2_02", "TZako2_03", "TRevBarBasic", "TZako2_04", "TZako2_06",
                           "TZ02_1Gene", "TZ02_6Gene"})
    EXPECT_TRUE(seen.count(name)) << name;
  EXPECT_GT(score, 0);
  EXPECT_EQ(fight.Mismatch(), "");
}

}  // namespace
