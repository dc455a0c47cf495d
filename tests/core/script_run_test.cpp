// Running scripts against a world whose scroll distance and an object whose
// age the test drives: when entries run, how often, on which clock, and the
// script manager's loading from the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ScriptEngine.h"
#include "script_test_support.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

using scrtest::TProbe;
using vlfix::ScriptLine;
using vlfix::ScriptText;

// An engine with one extra command "Mark" (int) that records its argument
// and the clock values the test exposes.
class ScriptRun : public ::testing::Test {
 protected:
  // Each test hands the script log a lambda that drops every message, so loading and running print
  // nothing; TearDown gives it nullptr again.
  void SetUp() override { SetScriptLog([](const std::string&) {}); }
  void TearDown() override { SetScriptLog(nullptr); }

  // Builds an engine on this fixture's world with one extra command and loads the given lines into
  // it, so every test starts with fresh Done flags and an empty command set apart from the
  // built-ins.
  std::unique_ptr<TScriptEngine> Make(const std::vector<std::string>& lines) {
    auto e = std::make_unique<TScriptEngine>(&world);
    // "Mark" takes one argument of type list "int,"; each call checks that the engine hands over
    // the world it was built on, then appends the argument to marks and the object to objects, so
    // a test reads both which entries ran and in what order.
    e->AddCommand("Mark", 1, "int,", [this](TOBJList* w, TOBJ* obj, const TScriptArgs& a) {
      EXPECT_EQ(w, &world);
      marks.push_back(a.Int(0));
      objects.push_back(obj);
    });
    e->LoadFromText(ScriptText(lines), "run.txt");
    return e;
  }
  // Runs once per step with the object aged and the scroll moved by the
  // given amounts; returns the marks of each step.
  std::vector<std::vector<int32_t>> Steps(TScriptEngine& e, TOBJ* obj, int steps, int distanceStep) {
    // Collects one vector of marks per step; marks is cleared before each Run so a step holds only
    // what that Run did.
    std::vector<std::vector<int32_t>> out;
    for (int i = 0; i < steps; ++i) {
      marks.clear();
      // Run comes before the clocks move, so step i sees age Age+i and scroll
      // ScrollDistance+i*distanceStep; with distanceStep 40 from 0, step 3 runs at 120.
      e.Run(obj);
      out.push_back(marks);
      // With no object only the scroll clock advances.
      if (obj) obj->Age += 1;
      world.ScrollDistance += distanceStep;
    }
    return out;
  }

  // The world every engine here is built on; its ScrollDistance is the distance clock that the
  // tests set by hand.
  TOBJList world{nullptr};
  std::vector<int32_t> marks;
  // Never cleared, so it holds every object passed to Mark since the test began.
  std::vector<TOBJ*> objects;
};

// Time base 0 reads the object's age. Start 10 with duration 5 marks at ages 10 to 15, six steps,
// both ends included; duration 0 gives exactly one run, at age 3.
TEST_F(ScriptRun, AgeClockRunsFromStartUntilStartPlusDurationInclusive) {
  TProbe obj(&world, "probe");
  auto e = Make({ScriptLine(0, 10, 5, "Mark", 0, {"1"}), ScriptLine(0, 3, 0, "Mark", 0, {"2"})});
  auto steps = Steps(*e, &obj, 20, 0);
  for (int age = 0; age < 20; ++age) {
    std::vector<int32_t> want;
    if (age >= 10 && age <= 15) want.push_back(1);
    if (age == 3) want.push_back(2);
    EXPECT_EQ(steps[size_t(age)], want) << "age " << age;
  }
  // After twenty steps the first entry is past age 15 and flagged Done.
  EXPECT_TRUE(e->Entries[0].Done);
  // The object handed to Run reaches the command unchanged.
  EXPECT_EQ(objects.front(), &obj);
}

TEST_F(ScriptRun, DistanceClockCatchesUpWhenTheScrollJumps) {
  auto e = Make({ScriptLine(0, 100, 50, "Mark", 1, {"1"}), ScriptLine(0, 100, 0, "Mark", 1, {"2"})});
  // Scroll 0, 40, 80, 120, 160, 200: entry 1 runs at 120 (past its start)
  // and at 160 (>= 150, its last run); entry 2 once, at 120.
  auto steps = Steps(*e, nullptr, 6, 40);
  EXPECT_EQ(steps[3], (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(steps[4], (std::vector<int32_t>{1}));
  // At 200 nothing marks: each entry has already had its last run.
  EXPECT_TRUE(steps[5].empty());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(steps[size_t(i)].empty());
}

// Three entries share start 50 and duration 0: they run in file order 3, 1, 2, not sorted by
// argument, and a second Run at the same distance runs none of them again.
TEST_F(ScriptRun, SameStartRunsInFileOrderInOneStep) {
  auto e = Make({ScriptLine(0, 50, 0, "Mark", 1, {"3"}), ScriptLine(0, 50, 0, "Mark", 1, {"1"}),
                 ScriptLine(0, 50, 0, "Mark", 1, {"2"})});
  world.ScrollDistance = 50;
  e->Run(nullptr);
  EXPECT_EQ(marks, (std::vector<int32_t>{3, 1, 2}));
  marks.clear();
  e->Run(nullptr);
  EXPECT_TRUE(marks.empty());
}

// Time base 0 is the age and 1 the scroll distance; any other value reuses the clock of the entry
// before it. The first entry has no entry before it, so its clock is 0 and start 5 is not reached.
TEST_F(ScriptRun, OtherTimeBasesShareTheClockOfTheEntryBefore) {
  TProbe obj(&world, "probe");
  obj.Age = 7;
  world.ScrollDistance = 1000;
  auto e = Make({
      ScriptLine(0, 5, 100, "Mark", 2, {"1"}),     // first entry: the clock starts at 0 -> not yet
      ScriptLine(0, 7, 100, "Mark", 0, {"2"}),     // age 7
      ScriptLine(0, 7, 100, "Mark", 2, {"3"}),     // shares age 7 although the world is at 1000
      ScriptLine(0, 8, 100, "Mark", -1, {"4"}),    // still age 7: not yet
      ScriptLine(0, 999, 100, "Mark", 1, {"5"}),   // the scroll distance
      ScriptLine(0, 1000, 100, "Mark", 42, {"6"}), // shares 1000
  });
  e->Run(&obj);
  EXPECT_EQ(marks, (std::vector<int32_t>{2, 3, 5, 6}));
}

// An age entry with no object is passed over without being marked Done, and the next entry
// inherits the clock that the entry before the skipped one used.
TEST_F(ScriptRun, WithoutAnObjectAgeEntriesAreSkippedAndTheClockKept) {
  world.ScrollDistance = 300;
  auto e = Make({
      ScriptLine(0, 300, 0, "Mark", 1, {"1"}),
      ScriptLine(0, 0, 0, "Mark", 0, {"2"}),    // needs an object: skipped
      ScriptLine(0, 300, 0, "Mark", 2, {"3"}),  // keeps 300 from the first entry
  });
  e->Run(nullptr);
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 3}));
  EXPECT_FALSE(e->Entries[1].Done);
}

// At distance 10, entry 1 (start 0, duration 0) runs once, and entry 2 (start 5, end 8) runs once
// and is done because 10 is past its end. The second Run therefore adds nothing, and only Rewind
// lets both run again.
TEST_F(ScriptRun, RewindRunsEveryEntryAgain) {
  world.ScrollDistance = 10;
  auto e = Make({ScriptLine(0, 0, 0, "Mark", 1, {"1"}), ScriptLine(0, 5, 3, "Mark", 1, {"2"})});
  e->Run(nullptr);
  e->Run(nullptr);
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 2}));
  marks.clear();
  e->Rewind();
  e->Run(nullptr);
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 2}));
}

// "Mystery" has no registered command, so its entry is never run or marked Done, and the entry
// after it still runs.
TEST_F(ScriptRun, UnknownCommandsNeverRun) {
  world.ScrollDistance = 10;
  auto e = Make({ScriptLine(0, 0, 0, "Mystery", 1, {"1"}), ScriptLine(0, 0, 0, "Mark", 1, {"2"})});
  e->Run(nullptr);
  EXPECT_EQ(marks, (std::vector<int32_t>{2}));
  EXPECT_FALSE(e->Entries[0].Done);
}

TEST_F(ScriptRun, SetDistanceMovesTheClockOfTheEntriesAfterIt) {
  world.ScrollDistance = 100;
  auto e = Make({
      ScriptLine(0, 100, 0, "SetDistance", 1, {"5000"}),
      ScriptLine(0, 5000, 0, "Mark", 1, {"1"}),  // reads the new distance in the same pass
      ScriptLine(0, 100, 10, "Mark", 2, {"2"}),  // shares 5000: past its end, done at once
  });
  e->Run(nullptr);
  // SetDistance writes its argument into the world's scroll distance.
  EXPECT_EQ(world.ScrollDistance, 5000);
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(e->Entries[0].Done);
  EXPECT_TRUE(e->Entries[2].Done);
}

// 2147483600 + 100 wraps to -2147483596, so the end compares below every scroll value the entry
// can see.
TEST_F(ScriptRun, EndTimeWrapsLikeThirtyTwoBits) {
  // Start + Duration passes 2^31: the end lies "below" the start, so the
  // entry runs once and is done.
  world.ScrollDistance = 2147483600;
  auto e = Make({ScriptLine(0, 2147483600, 100, "Mark", 1, {"1"})});
  e->Run(nullptr);
  e->Run(nullptr);
  // The second Run adds no mark.
  EXPECT_EQ(marks, (std::vector<int32_t>{1}));
}

// --- the manager ---

class ScriptManagerTest : public ::testing::Test {
 protected:
  // Same silent script log as in the run tests.
  void SetUp() override { SetScriptLog([](const std::string&) {}); }
  void TearDown() override { SetScriptLog(nullptr); }
  // Registers the members in ScriptMembers order; the index of each engine in the manager follows
  // this order.
  void AddAll(TScriptManager& m) {
    for (const char* name : ScriptMembers) m.AddScript(name);
  }
  vlfix::TempDir dir{"vl-script"};
  TOBJList world{nullptr};
};

// Runs once on an uncompressed and once on a compressed archive. Each engine's entry count is
// checked against the same sample text loaded directly.
TEST_F(ScriptManagerTest, LoadsTheEightScriptsInOrderFromEitherKindOfArchive) {
  for (bool compressed : {false, true}) {
    vlfix::WriteScriptArchive(dir.Path(), vlfix::SampleScripts(), compressed);
    TScriptManager m(&world);
    AddAll(m);
    m.LoadAll(dir.File("data/SCRIPT.bin"));  // names match without regard to case
    ASSERT_EQ(m.Engines.size(), 8u);
    auto samples = vlfix::SampleScripts();
    for (int i = 0; i < 8; ++i) {
      // A throwaway engine with no owner, used only to count the entries that the sample text
      // yields.
      TScriptEngine probe(nullptr);
      probe.LoadFromText(samples[size_t(i)].second, samples[size_t(i)].first);
      ASSERT_NE(m.Engine(i), nullptr);
      EXPECT_EQ(m.Engine(i)->Member, ScriptMembers[i]);
      EXPECT_EQ(m.Engine(i)->Entries.size(), probe.Entries.size()) << ScriptMembers[i];
      EXPECT_EQ(m.Engine(i)->Owner, &world);
    }
    // Indexes outside 0..7 give nullptr rather than an engine.
    EXPECT_EQ(m.Engine(8), nullptr);
    EXPECT_EQ(m.Engine(-1), nullptr);
  }
}

// The members are added as b then a, so index 0 is b.txt (sets 88) and index 1 is a.txt (sets 77):
// the index follows AddScript order, not the order in the archive.
TEST_F(ScriptManagerTest, RunAndRewindByIndex) {
  vlfix::ScriptMembers members = {{"a.txt", ScriptText({ScriptLine(0, 0, 0, "SetDistance", 1, {"77"})})},
                                  {"b.txt", ScriptText({ScriptLine(0, 0, 0, "SetDistance", 1, {"88"})})}};
  vlfix::WriteScriptArchive(dir.Path(), members);
  TScriptManager m(&world);
  m.AddScript("b.txt");
  m.AddScript("a.txt");
  m.LoadAll(dir.File("Data/script.BIN"));
  m.Run(1, nullptr);
  EXPECT_EQ(world.ScrollDistance, 77);
  m.Run(0, nullptr);
  EXPECT_EQ(world.ScrollDistance, 88);
  world.ScrollDistance = 0;
  // b.txt's single entry is Done, so the scroll stays at 0 until Rewind clears the flag.
  m.Run(0, nullptr);  // done
  EXPECT_EQ(world.ScrollDistance, 0);
  m.Rewind(0);
  m.Run(0, nullptr);
  EXPECT_EQ(world.ScrollDistance, 88);
  // Indexes without a script do nothing.
  m.Run(5, nullptr);
  m.Run(-1, nullptr);
  m.Rewind(9);
}

// Each case writes a broken archive, or none, and lists substrings that the EScriptError message
// must all contain.
TEST_F(ScriptManagerTest, FailuresLeaveNoScriptsAndSayWhatIsWrong) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> write;
    std::vector<const char*> messages;
  } cases[] = {
      {"no archive", [](const std::string&) {}, {"script.BIN", "No such file"}},
      {"not an archive",
       [](const std::string& p) { vlfix::WriteFileBytes(p, vlfix::ToBytes(std::string(300, 'h'))); },
       {"script.BIN", "not a packed archive"}},
      {"too short for an archive", [](const std::string& p) { vlfix::WriteFileBytes(p, vlfix::ToBytes("hello")); },
       {"script.BIN", "damaged archive"}},
      {"damaged index",
       [](const std::string& p) {
         vlfix::Bytes b = vlfix::ScriptArchiveBytes(vlfix::SampleScripts(), false);
         vlfix::PutU32(b, 8, 100000);  // member count far beyond the file
         vlfix::WriteFileBytes(p, b);
       },
       {"script.BIN", "damaged archive"}},
      {"a member missing",
       [](const std::string& p) {
         auto members = vlfix::SampleScripts();
         members.erase(members.begin() + 3);
         vlfix::WriteFileBytes(p, vlfix::ScriptArchiveBytes(members));
       },
       {"script.BIN", "'stage3.txt' is missing"}},
      {"a bad line",
       [](const std::string& p) {
         auto members = vlfix::SampleScripts();
         // Appends a line whose second field is 'abc', a value that must be a number.
         members[4].second += "0,abc,0,Kill,1,\r\n";
         vlfix::WriteFileBytes(p, vlfix::ScriptArchiveBytes(members));
       },
       {"script.BIN", "stage4.txt line", "'abc'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("Data/script.BIN");
    // Each case starts without the file; "no archive" writes nothing, so the path stays absent.
    std::filesystem::remove(path);
    std::filesystem::create_directories(dir.File("Data"));
    c.write(path);
    TScriptManager m(&world);
    AddAll(m);
    // Scripts loaded before stay only until the next load.
    vlfix::WriteFileBytes(dir.File("good.BIN"), vlfix::ScriptArchiveBytes());
    // A good load first fills the manager, so the check below shows that a failed load also drops
    // the engines from the earlier one.
    m.LoadAll(dir.File("good.BIN"));
    ASSERT_EQ(m.Engines.size(), 8u);
    try {
      m.LoadAll(path);
      ADD_FAILURE() << "loaded";
    } catch (const EScriptError& e) {
      for (const char* msg : c.messages) EXPECT_NE(std::string(e.what()).find(msg), std::string::npos) << e.what();
    }
    // A throw leaves no engine behind, partly loaded or old.
    EXPECT_TRUE(m.Engines.empty());
    m.Run(1, nullptr);  // harmless
  }
}

// Destroying the manager that GameScriptManager points at resets the global to nullptr.
TEST_F(ScriptManagerTest, TheGlobalManagerForgetsItselfWhenFreed) {
  auto m = std::make_unique<TScriptManager>(&world);
  GameScriptManager = m.get();
  m.reset();
  EXPECT_EQ(GameScriptManager, nullptr);
}

}  // namespace
