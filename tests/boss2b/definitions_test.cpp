// The episode-2 bosses, their guards and the guards' shield against the
// definitions they are cut from: the program folder's own make each of them;
// definitions that fall short (too few parts, a definition or a pose row
// missing) make nothing at all, with one line in the creation table's log,
// and the script and the opening cut scene that ask for them go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bosses/Guards.h"
#include "bosses/Stage2Boss1.h"
#include "bosses/Stage2Boss2.h"
#include "core/ObjectFactory.h"
#include "core/ScriptEngine.h"
#include "tests/boss2b/boss2b_fixture.h"
#include "tests/support/ScriptWorld.h"

namespace {

using boss2btest::Boss2bTest;

class Episode2Definitions : public Boss2bTest {};

// The program folder's definitions with one thing spoilt.
using Spoil = std::function<void(TOBJList&)>;

TEST_F(Episode2Definitions, DefinitionsThatFallShortMakeNothingAndSayWhy) {
  struct Case {
    const char* Class;
    const char* What;
    Spoil Damage;
    const char* Line;
  };
  const Case cases[] = {
      // The first boss: definition 0, its 21 parts, poses 0 to 12.
      {"TStage2Boss1", "twenty parts", [](TOBJList& w) { w.SpriteDefs[0].Parts.resize(20); },
       "TStage2Boss1: sprite definition 0 has 20 parts, needs 21; no boss made"},
      {"TStage2Boss1", "no definitions", [](TOBJList& w) { w.SpriteDefs.clear(); },
       "TStage2Boss1: sprite definition 0 is missing (0 loaded); no boss made"},
      {"TStage2Boss1", "poses up to 11", [](TOBJList& w) { w.MotionDefs.resize(12); },
       "TStage2Boss1: motion row 12 is missing (12 loaded); no boss made"},
      {"TStage2Boss1", "a short pose", [](TOBJList& w) { w.MotionDefs[5].Rows.resize(20); },
       "TStage2Boss1: motion row 5 has 20 entries, needs 21; no boss made"},
      // The final boss: definition 3 for itself, and what its two guards
      // need, named as the boss's.
      {"TStage2Boss2", "a hull without parts", [](TOBJList& w) { w.SpriteDefs[3].Parts.clear(); },
       "TStage2Boss2: sprite definition 3 has 0 parts, needs 1; no boss made"},
      {"TStage2Boss2", "three definitions", [](TOBJList& w) { w.SpriteDefs.resize(3); },
       "TStage2Boss2: sprite definition 3 is missing (3 loaded); no boss made"},
      {"TStage2Boss2", "a guard of twelve parts", [](TOBJList& w) { w.SpriteDefs[1].Parts.resize(12); },
       "TStage2Boss2: sprite definition 1 has 12 parts, needs 13; no boss made"},
      {"TStage2Boss2", "a shield of two pieces", [](TOBJList& w) { w.SpriteDefs[2].Parts.resize(2); },
       "TStage2Boss2: sprite definition 2 has 2 parts, needs 3; no boss made"},
      {"TStage2Boss2", "the guard's poses up to 20", [](TOBJList& w) { w.MotionDefs.resize(21); },
       "TStage2Boss2: motion row 21 is missing (21 loaded); no boss made"},
      // A guard alone: definition 1, poses 13 to 21, and its shield.
      {"TStage2Guard", "twelve parts", [](TOBJList& w) { w.SpriteDefs[1].Parts.resize(12); },
       "TStage2Guard: sprite definition 1 has 12 parts, needs 13; no guard made"},
      {"TStage2Guard", "one definition", [](TOBJList& w) { w.SpriteDefs.resize(1); },
       "TStage2Guard: sprite definition 1 is missing (1 loaded); no guard made"},
      {"TStage2Guard", "a short aiming pose", [](TOBJList& w) { w.MotionDefs[18].Rows.resize(12); },
       "TStage2Guard: motion row 18 has 12 entries, needs 13; no guard made"},
      {"TStage2Guard", "a shield of two pieces", [](TOBJList& w) { w.SpriteDefs[2].Parts.resize(2); },
       "TStage2Guard: sprite definition 2 has 2 parts, needs 3; no guard made"},
      // The red guard of episode 4: definition 7 and the same poses.
      {"TStage4Guard", "twelve parts", [](TOBJList& w) { w.SpriteDefs[7].Parts.resize(12); },
       "TStage4Guard: sprite definition 7 has 12 parts, needs 13; no guard made"},
      {"TStage4Guard", "seven definitions", [](TOBJList& w) { w.SpriteDefs.resize(7); },
       "TStage4Guard: sprite definition 7 is missing (7 loaded); no guard made"},
      {"TStage4Guard", "a short slash pose", [](TOBJList& w) { w.MotionDefs[21].Rows.resize(12); },
       "TStage4Guard: motion row 21 has 12 entries, needs 13; no guard made"},
      // The shield: definition 2, three pieces.
      {"TStage2GuardBWS", "two pieces", [](TOBJList& w) { w.SpriteDefs[2].Parts.resize(2); },
       "TStage2GuardBWS: sprite definition 2 has 2 parts, needs 3; no shield made"},
      {"TStage2GuardBWS", "two definitions", [](TOBJList& w) { w.SpriteDefs.resize(2); },
       "TStage2GuardBWS: sprite definition 2 is missing (2 loaded); no shield made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Class) + ", " + c.What);
    world->KillAll();
    world->FreeDeadObjects();
    boss2btest::LoadDefinitions(*world);
    c.Damage(*world);
    ResetObjectFactoryLog();
    factoryLog.clear();
    EXPECT_EQ(SpawnObject(*world, c.Class, {700, 240}), nullptr);
    // Nothing of it: no gauge, no guards, no shield, no laser emitters.
    EXPECT_EQ(world->Count(), 0);
    EXPECT_EQ(factoryLog, std::vector<std::string>{c.Line});
  }
}

TEST_F(Episode2Definitions, TheProgramFoldersOwnDefinitionsMakeEachOfThem) {
  struct Case {
    const char* Class;
    int Parts;   // without glow copies
    int Guards;  // guards in the world afterwards (a guard counts itself)
  };
  const Case cases[] = {{"TStage2Boss1", 21, 0},
                        {"TStage2Boss2", 5, 2},
                        {"TStage2Guard", 13, 1},
                        {"TStage4Guard", 13, 0},
                        {"TStage2GuardBWS", 3, 0}};
  for (uint8_t ex : {uint8_t(0), uint8_t(1)}) {
    ExEffects = ex;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Class) + (ex ? " with glow" : ""));
      world->KillAll();
      world->FreeDeadObjects();
      boss2btest::LoadDefinitions(*world);
      ResetObjectFactoryLog();
      factoryLog.clear();
      TOBJ* o = SpawnObject(*world, c.Class, {700, 240});
      ASSERT_NE(o, nullptr);
      EXPECT_TRUE(factoryLog.empty()) << factoryLog.front();
      // The shield has no glow copies.
      const bool glows = ex && std::string(c.Class) != "TStage2GuardBWS";
      EXPECT_EQ(o->PartCount, c.Parts * (glows ? 2 : 1));
      EXPECT_EQ(Live("TStage2Guard").size(), size_t(c.Guards));
    }
  }
}

// The whole episode on its script: the first boss's line at 18200 and the
// final boss's at 45200, reached by the stage clock in the world's own step
// with the gun ship in play.
class Episode2ScriptDefinitions : public vltest::ScriptWorldTest {
 protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    SetObjectFactoryLog([this](const std::string& s) { log.push_back(s); });
    ResetObjectFactoryLog();
    CollisionOn = 0;  // the ship stays whatever flies
  }
  void TearDown() override {
    SetObjectFactoryLog(nullptr);
    ScriptWorldTest::TearDown();
  }
  // Episode 2 from Distance on (the script's lines before it behind), with
  // the definitions as Damage leaves them.
  TOBJList& StartAt(int32_t Distance, const Spoil& Damage) {
    TOBJList& w = StartScriptedEpisode(1, [&](TOBJList& wl) {
      vltest::LoadProgramDefinitions(wl);
      if (Damage) Damage(wl);
    });
    w.AutoScrollSpeed = true;
    w.ScrollSpeed = 5;
    w.ScrollDistance = Distance;
    for (TScriptEntry& e : scripts->Engine(ScriptStage2)->Entries) e.Done = e.Start < Distance;
    return w;
  }
  int Live(const TOBJList& w, const std::string& Name) const {
    int n = 0;
    for (const TOBJ* o : w.Items) n += !o->Dead && o->Name == Name;
    return n;
  }

  std::vector<std::string> log;
};

TEST_F(Episode2ScriptDefinitions, TheScriptGoesOnWithoutABossItsDefinitionsCannotMake) {
  struct Case {
    const char* What;
    int32_t From;
    const char* Boss;
    Spoil Damage;
    const char* Line;  // null: the boss comes
  };
  const Case cases[] = {
      {"the first boss", 18100, "TStage2Boss1", nullptr, nullptr},
      {"the first boss, twenty parts", 18100, "TStage2Boss1",
       [](TOBJList& w) { w.SpriteDefs[0].Parts.resize(20); },
       "TStage2Boss1: sprite definition 0 has 20 parts, needs 21; no boss made"},
      {"the final boss", 45100, "TStage2Boss2", nullptr, nullptr},
      {"the final boss, a guard's pose missing", 45100, "TStage2Boss2",
       [](TOBJList& w) { w.MotionDefs.resize(20); },
       "TStage2Boss2: motion row 20 is missing (20 loaded); no boss made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    log.clear();
    ResetObjectFactoryLog();
    TOBJList& w = StartAt(c.From, c.Damage);
    // The line comes once the clock passes it.
    int steps = 0;
    while (w.ScrollDistance < c.From + 200 && steps < 200) {
      w.Step();
      ++steps;
    }
    ASSERT_GE(w.ScrollDistance, c.From + 200);
    EXPECT_EQ(Live(w, c.Boss), c.Line ? 0 : 1);
    if (c.Line) {
      EXPECT_EQ(log, std::vector<std::string>{c.Line});
      EXPECT_EQ(Live(w, "TStage2Guard") + Live(w, "TBossGauge2") + Live(w, "TBoss2BeamCore"), 0);
    } else {
      EXPECT_TRUE(log.empty()) << log.front();
    }
    // The run goes on: the clock and the stage move, the episode plays.
    const int32_t frame = w.Frame, distance = w.ScrollDistance;
    for (int i = 0; i < 120; ++i) w.Step();
    EXPECT_EQ(w.Phase, PhasePlaying);
    EXPECT_EQ(w.Frame, frame + 120);
    EXPECT_GT(w.ScrollDistance, distance);
  }
}

TEST_F(Episode2ScriptDefinitions, TheOpeningRunsToItsEndWhetherTheFinalBossFliesPastOrNot) {
  struct Case {
    const char* What;
    Spoil Damage;
    int Passes;  // objects of the boss's party seen in the cut scene
  };
  const Case cases[] = {
      {"the program folder's definitions", nullptr, 1},
      {"no hull", [](TOBJList& w) { w.SpriteDefs[3].Parts.clear(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    log.clear();
    ResetObjectFactoryLog();
    TOBJList& w = StartScriptedEpisode(1, [&](TOBJList& wl) {
      vltest::LoadProgramDefinitions(wl);
      if (c.Damage) c.Damage(wl);
    });
    // As the scene's demo manager makes it while the episode starts.
    TOBJ* demo = SpawnObject(w, "TStage2StartingDemo");
    ASSERT_NE(demo, nullptr);
    const TObjectRef<> scene = demo;
    int bossSeen = 0, guardsSeen = 0, steps = 0;
    bool handedOver = false;
    while (scene.Get() && steps < 800) {
      w.Step();
      ++steps;
      bossSeen = std::max(bossSeen, Live(w, "TStage2Boss2"));
      guardsSeen = std::max(guardsSeen, Live(w, "TStage2Guard"));
      handedOver |= w.Phase == PhaseReady;
    }
    EXPECT_EQ(scene.Get(), nullptr) << "the opening never ended";
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(bossSeen, c.Passes);
    EXPECT_EQ(guardsSeen, 2 * c.Passes);
    // The party flew off past x 700 (or never came).
    EXPECT_EQ(Live(w, "TStage2Boss2") + Live(w, "TStage2Guard") + Live(w, "TBoss2BeamCore"), 0);
    if (c.Passes) {
      EXPECT_TRUE(log.empty()) << log.front();
    } else {
      EXPECT_EQ(log, std::vector<std::string>{"TStage2Boss2: sprite definition 3 has 0 parts, needs 1; no boss made"});
    }
  }
}

}  // namespace
