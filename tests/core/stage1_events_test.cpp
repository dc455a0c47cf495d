// The episode-1 event runner: events fire by stage distance, one per step,
// in table order, each creating its class through the creation table with
// the table's fields as constructor arguments.
#include <gtest/gtest.h>

#include <limits>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/Stage1File.h"
#include "core/WorldLinks.h"
#include "script_test_support.h"
#include "tools/fixtures/Stage1.h"
#include "tools/fixtures/TempDir.h"

namespace {

using scrtest::TRecordingFactory;

// Reads the sample fixture's bytes and returns only the event table. The EXPECT_EQ records a
// failed load but does not stop the test; the table returned then is whatever d.Events held.
TStage1Events SampleTable() {
  TStage1Data d;
  EXPECT_EQ(ReadStage1Bytes(vlfix::Stage1Bytes(vlfix::SampleStage1()), d), TStage1Status::Loaded);
  return d.Events;
}

// One creation seen by a test: the step it happened on, the distance passed on that step, and the
// class name and arguments the recorder captured.
struct Fired {
  int step;
  int distance;
  std::string name;
  std::vector<double> args;
};

class Stage1EventRunner : public ::testing::Test {
 protected:
  // Each test gets a fresh, empty world list from the fixture. Objects the runner creates are
  // added to it.
  TOBJList world{nullptr};
};

TEST_F(Stage1EventRunner, FireAtTheirDistancesInTableOrderOnePerStep) {
  TRecordingFactory factory;
  // The counts below assume the recorder takes every class name, and the assertion stops the test
  // if it does not.
  ASSERT_TRUE(factory.RecordsAll());
  TStage1Events t = SampleTable();
  // The scroll advances 50 per step; the sample table's triggers are 0, 100,
  // 100, 250, 400, 500, 700, 800 (an unknown type), 900, 1000 and 1200.
  std::vector<Fired> fired;
  std::vector<int> nextAfter;
  // Step s passes distance 50*s, so trigger 100 is reached at step 2, trigger 250 at step 5 and
  // trigger 1200 at step 24. Forty steps reach 1950, well past the last trigger.
  for (int step = 0, distance = 0; step < 40; ++step, distance += 50) {
    size_t before = factory.Created.size();
    TOBJ* obj = RunStage1Events(world, t, distance);
    // A creation is detected by growth of the recorder's list, not by the return value. A step
    // that returns null must therefore also leave the list unchanged.
    if (factory.Created.size() > before) {
      EXPECT_EQ(obj, factory.Created.back().Object);
      fired.push_back({step, distance, factory.Created.back().Name, factory.Created.back().Args});
    } else {
      EXPECT_EQ(obj, nullptr);
    }
    // nextAfter[i] is the row index the runner will look at once step i has run.
    nextAfter.push_back(t.Next);
  }
  std::vector<Fired> want = {
      {0, 0, "TWarningGauge2", {600, 240, 1325, 0}},
      {2, 100, "TZ01Gene", {672, 48, 3, 1}},
      // Same trigger as the row before: the next step.
      {3, 150, "TZ02Gene", {672, 200, 1}},
      {5, 250, "TZ03Gene", {640, 120, 5}},
      {8, 400, "TZ04Gene", {0, 12}},
      {10, 500, "TZ04Warn", {128, 256, 1}},
      {14, 700, "TZako05", {300, 600, 0, 1, 0}},
      {18, 900, "TVScroll", {}},
      {20, 1000, "TDownScroll", {}},
      {24, 1200, "TBoss", {700, 240}},
  };
  // The table has 11 rows but only 10 creations: the row at 800 has an unknown type and fires at
  // step 16 without creating anything.
  ASSERT_EQ(fired.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(fired[i].step, want[i].step);
    EXPECT_EQ(fired[i].name, want[i].name);
    EXPECT_EQ(fired[i].args, want[i].args);
  }
  // The unknown type at 800 used up its step without creating anything.
  EXPECT_EQ(nextAfter[15], 7);
  // Step 15 is at distance 750, below row 7's trigger of 800, so Next stays 7. Step 16 at 800 uses
  // up row 7 and moves Next to 8.
  EXPECT_EQ(nextAfter[16], 8);
  // After the last event the runner stays quiet.
  EXPECT_EQ(t.Next, 11);
  // Next stops one past the sample's last row index (10) and stays there through step 39.
  EXPECT_EQ(nextAfter.back(), 11);
  // Everything created went into the world.
  EXPECT_EQ(world.Count(), int(want.size()));
}

TEST_F(Stage1EventRunner, EventsPassedTogetherFireOnConsecutiveSteps) {
  TRecordingFactory factory;
  ASSERT_TRUE(factory.RecordsAll());
  TStage1Events t = SampleTable();
  // A jump far past every trigger: still one event per step.
  for (int i = 0; i < 11; ++i) {
    // With the distance beyond every trigger, each call still advances Next by exactly one. The 11
    // calls use up rows 0 to 10 and make 10 objects.
    EXPECT_EQ(t.Next, i);
    RunStage1Events(world, t, 100000);
  }
  EXPECT_EQ(factory.Created.size(), 10u);
  // Once Next is past Last, further calls return null and leave Next at 11.
  EXPECT_EQ(RunStage1Events(world, t, 100000), nullptr);
  EXPECT_EQ(t.Next, 11);
}

TEST_F(Stage1EventRunner, NothingFiresBeforeTheTrigger) {
  TRecordingFactory factory;
  TStage1Events t = SampleTable();
  // Starting mid-table: row 1's trigger is 100.
  t.Next = 1;  // trigger 100
  // Distances below the trigger, including negative ones, neither fire nor move Next. Exactly 100
  // fires, so a distance equal to the trigger counts as reached.
  for (int d : {-5, 0, 99}) EXPECT_EQ(RunStage1Events(world, t, d), nullptr);
  EXPECT_EQ(t.Next, 1);
  EXPECT_TRUE(factory.Created.empty());
  RunStage1Events(world, t, 100);
  EXPECT_EQ(t.Next, 2);
}

TEST_F(Stage1EventRunner, ClearedTableUsesUpItsOnlyRowAndStops) {
  TRecordingFactory factory;
  TStage1Events t;
  // A cleared table has Last 0 and row 0 with type -1 and trigger 0. Distance 0 therefore uses up
  // that row without creating anything, and Next then stays at 1 whatever the distance.
  ClearSpawnTable(t);
  EXPECT_EQ(RunStage1Events(world, t, 0), nullptr);
  EXPECT_EQ(t.Next, 1);
  for (int d = 0; d < 10; ++d) RunStage1Events(world, t, d * 1000);
  EXPECT_EQ(t.Next, 1);
  EXPECT_TRUE(factory.Created.empty());
}

TEST_F(Stage1EventRunner, CommanderFlagIsAnyNonZeroByte) {
  TRecordingFactory factory;
  ASSERT_TRUE(factory.RecordsAll());
  TStage1Events t;
  ClearSpawnTable(t);
  t.Type[0] = Stage1EventPopupWarn;
  t.A[0] = 10;
  t.B[0] = 20;
  // F holds 7, yet the constructor receives 1, as the expected arguments {10, 20, 1} show.
  t.F[0] = 7;
  RunStage1Events(world, t, 0);
  ASSERT_EQ(factory.Created.size(), 1u);
  EXPECT_EQ(factory.Created[0].Args, (std::vector<double>{10, 20, 1}));
}

TEST_F(Stage1EventRunner, ArgumentsAreCheckedAlsoWhenTheGameRegistersTheClass) {
  // A class of the game's own stays registered, but the recorder stands in
  // for it while the test runs and puts it back afterwards.
  int gameMade = 0;
  // The current registration is saved so the end of the test can restore it. An empty value means
  // the class was not registered before.
  TObjectClass before = FindObjectClass("TZ02Gene");
  // The game's constructor counts its calls and accepts any signature.
  RegisterObjectClass("TZ02Gene", TObjectSignature::Any(), [&](TOBJList& w, const TObjectArgs&) -> TOBJ* {
    ++gameMade;
    return new scrtest::TProbe(&w, "game");
  });
  {
    TRecordingFactory factory;
    ASSERT_TRUE(factory.RecordsAll());
    TStage1Events t;
    ClearSpawnTable(t);
    t.Type[0] = Stage1EventCharger;
    t.A[0] = 11;
    t.B[0] = 22;
    t.C[0] = 3;
    RunStage1Events(world, t, 0);
    ASSERT_EQ(factory.Created.size(), 1u);
    EXPECT_EQ(factory.Created[0].Name, "TZ02Gene");
    EXPECT_EQ(factory.Created[0].Args, (std::vector<double>{11, 22, 3}));
    // While the recorder lives, the class name reaches the recorder instead of the game's
    // constructor. The arguments it records still match the table's A, B and C.
    EXPECT_EQ(gameMade, 0);
  }
  // With the recorder gone, creating TZ02Gene reaches the game's constructor again. The test
  // deletes the object it made.
  TOBJ* made = CreateObject(world, "TZ02Gene", {1, 2, 3});
  EXPECT_EQ(gameMade, 1);
  delete made;
  // Puts back the earlier registration, or removes the test's own, so later tests see the registry
  // as it was.
  if (before) RegisterObjectClass("TZ02Gene", before);
  else UnregisterObjectClass("TZ02Gene");
}

TEST_F(Stage1EventRunner, ClassNotAvailableIsSkippedWithALogLine) {
  // The name given to the recorder stays unregistered while it runs, as the next assertion checks.
  TRecordingFactory factory({"TBoss"});
  ASSERT_FALSE(IsObjectClassRegistered("TBoss"));
  TStage1Events t;
  ClearSpawnTable(t);
  t.Type[0] = Stage1EventBoss;
  t.Type[1] = Stage1EventBoss;
  // Two boss rows: each is used up with a null result and nothing added to the world, yet only the
  // first writes a log line.
  t.Last = 1;
  EXPECT_EQ(RunStage1Events(world, t, 0), nullptr);
  EXPECT_EQ(RunStage1Events(world, t, 0), nullptr);
  EXPECT_EQ(t.Next, 2);
  EXPECT_EQ(world.Count(), 0);
  ASSERT_EQ(factory.Log.size(), 1u);  // once per name
  EXPECT_NE(factory.Log[0].find("TBoss"), std::string::npos);
}

TEST_F(Stage1EventRunner, TableChangedAfterLoadingStaysInsideItsArrays) {
  TRecordingFactory factory;
  TStage1Events t;
  ClearSpawnTable(t);
  // Last is set beyond the 256-row arrays. For Next values of -1, 256 and 100000, with a distance
  // past any trigger, the runner returns null and leaves Next where it was.
  t.Last = 100000;
  for (int next : {-1, 256, 100000}) {
    t.Next = next;
    EXPECT_EQ(RunStage1Events(world, t, 1 << 30), nullptr);
    EXPECT_EQ(t.Next, next);
  }
}

// The episode in the world: loading puts the points and the table where the
// world and its step find them; the hooks run the world's own next event.
class Stage1World : public ::testing::Test {
 protected:
  // Tests here install hooks, and loading overwrites the global Stage1Events table. TearDown
  // restores both so each test starts from the same state.
  void SetUp() override {
    saved = WorldHooks();
    savedTable = Stage1Events;
  }
  void TearDown() override {
    WorldHooks() = saved;
    Stage1Events = savedTable;
  }
  TOBJList world{nullptr};
  vlfix::TempDir dir{"vl-stage1-world"};
  TWorldHooks saved;
  TStage1Events savedTable;
};

TEST_F(Stage1World, LoadingFillsTheWorldsPointsAndTable) {
  vlfix::Stage1Fixture f = vlfix::SampleStage1();
  // The file's next-event index ends up in world.NextStage1Event, not in the table.
  f.next = 2;
  vlfix::WriteStage1File(dir.Path(), f);
  TStage1Data data;
  std::string error;
  ASSERT_EQ(LoadStage1Episode(world, dir.File("Data/Stage1.BIN"), data, error), TStage1Status::Loaded);
  EXPECT_EQ(error, "");
  // The loader copies 100 pop-up points, 8 formation points and 256 funnel points into the world.
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(world.StagePopUpPoints[i], (TIntPos{f.popups[i].x, f.popups[i].y}));
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(world.StageFormationPoints[i], (TIntPos{f.formations[i].x, f.formations[i].y}));
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(world.StageFunnelPath[i], (TIntPos{f.funnel[i].x, f.funnel[i].y}));
  // The event table goes to the global Stage1Events rather than the world.
  EXPECT_EQ(Stage1Events.Last, 10);
  EXPECT_EQ(Stage1Events.Type[6], Stage1EventGunship);
  EXPECT_EQ(world.NextStage1Event, 2);
  EXPECT_EQ(data.Pictures[4], vlfix::Stage1Picture(4));
}

TEST_F(Stage1World, MissingOrForeignFilesClearTheTableDamagedOnesLeaveTheWorld) {
  const std::string path = dir.File("Data/Stage1.BIN");
  TStage1Data data;
  std::string error;
  vlfix::Stage1Fixture f = vlfix::SampleStage1();
  // Version 0 is the one accepted. Each case first loads a good file, then changes a point and the
  // next index so any later change shows.
  for (int version : {-1, 1, 3}) {  // -1: no file at all
    SCOPED_TRACE(version);
    // A table and points from an earlier good load.
    f.version = 0;
    vlfix::WriteStage1File(dir.Path(), f);
    ASSERT_EQ(LoadStage1Episode(world, path, data, error), TStage1Status::Loaded);
    world.StagePopUpPoints[5] = {11, 22};
    world.NextStage1Event = 4;
    if (version < 0) {
      std::filesystem::remove(path);
      EXPECT_EQ(LoadStage1Episode(world, path, data, error), TStage1Status::Missing);
    } else {
      f.version = version;
      vlfix::WriteStage1File(dir.Path(), f);
      EXPECT_EQ(LoadStage1Episode(world, path, data, error), TStage1Status::ForeignVersion);
    }
    // No events: the cleared table; the points keep their values.
    TStage1Events cleared;
    ClearSpawnTable(cleared);
    // A missing file and a foreign version both leave the cleared table and reset the world's next
    // index to 0, but the world's points keep the values set above.
    EXPECT_EQ(::Stage1Events, cleared);
    EXPECT_EQ(world.NextStage1Event, 0);
    EXPECT_EQ(world.StagePopUpPoints[5], (TIntPos{11, 22}));
  }
  // A damaged file changes nothing.
  f.version = 0;
  vlfix::WriteStage1File(dir.Path(), f);
  ASSERT_EQ(LoadStage1Episode(world, path, data, error), TStage1Status::Loaded);
  world.StagePopUpPoints[5] = {11, 22};
  world.NextStage1Event = 4;
  const TStage1Events before = ::Stage1Events;
  f.next = 300;
  vlfix::WriteStage1File(dir.Path(), f);
  // A next index of 300 lies beyond the 256 rows. The load reports Damaged with the value in the
  // error text, and the world's points, the global table and the next index all keep their earlier
  // values.
  EXPECT_EQ(LoadStage1Episode(world, path, data, error), TStage1Status::Damaged);
  EXPECT_NE(error.find("next event 300"), std::string::npos) << error;
  EXPECT_EQ(world.StagePopUpPoints[5], (TIntPos{11, 22}));
  EXPECT_EQ(::Stage1Events, before);
  EXPECT_EQ(world.NextStage1Event, 4);
}

TEST_F(Stage1World, AnEventWithABadMissileSetOrLaneIsSkippedWithOneLogLine) {
  TRecordingFactory factory;
  ASSERT_TRUE(factory.RecordsAll());
  std::vector<std::string> lines;
  SetStage1Log([&](const std::string& l) { lines.push_back(l); });
  // Lane x is p % 5, giving 0,1,2,3,4,0,1,2 over the 8 points, before point 4 is set to lane 7.
  for (size_t p = 0; p < world.StageFormationPoints.size(); ++p) world.StageFormationPoints[p] = {int32_t(p % 5), 2};
  world.StageFormationPoints[4] = {7, 2};  // no such lane
  TStage1Events t;
  ClearSpawnTable(t);
  // A is 100 plus the row index, so each creation can be matched to its row through its first
  // argument.
  auto gunship = [&](int i, int32_t set) {
    t.Type[size_t(i)] = Stage1EventGunship;
    t.A[size_t(i)] = 100 + i;
    t.D[size_t(i)] = set;
  };
  auto formation = [&](int i, int32_t pattern) {
    t.Type[size_t(i)] = Stage1EventFormation;
    t.A[size_t(i)] = 100 + i;
    t.C[size_t(i)] = pattern;
  };
  gunship(0, 2);     // missile set 2: skipped
  gunship(1, 1);
  formation(2, 3);   // pattern 3 reads the lanes: skipped
  formation(3, 0);   // other patterns never read them
  gunship(4, -1);    // no missiles
  t.Last = 4;
  // Five calls at distance 0 use up rows 0 to 4. Rows 0 and 2 are skipped, and rows 1, 3 and 4
  // make a TZako05, a TZ01Gene and a third object with A of 101, 103 and 104.
  for (int i = 0; i < 5; ++i) RunStage1Events(world, t, 0);
  EXPECT_EQ(t.Next, 5);
  ASSERT_EQ(factory.Created.size(), 3u);
  EXPECT_EQ(factory.Created[0].Name, "TZako05");
  EXPECT_EQ(factory.Created[0].Args[0], 101);
  EXPECT_EQ(factory.Created[1].Name, "TZ01Gene");
  EXPECT_EQ(factory.Created[1].Args[0], 103);
  EXPECT_EQ(factory.Created[2].Args[0], 104);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("event 0 (gunship) has missile set 2"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("event 2"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("lane 7"), std::string::npos) << lines[1];
  // With every lane in range the formation is made.
  world.StageFormationPoints[4] = {4, 2};
  t.Next = 2;
  RunStage1Events(world, t, 0);
  ASSERT_EQ(factory.Created.size(), 4u);
  EXPECT_EQ(factory.Created[3].Args[0], 102);
  EXPECT_EQ(lines.size(), 2u);
  // The sink captures the local vector by reference, so it is removed before the vector goes out
  // of scope.
  SetStage1Log(nullptr);
}

TEST_F(Stage1World, AnEventWithAValueFarOutsideTheEpisodeIsSkipped) {
  TRecordingFactory factory;
  std::vector<std::string> lines;
  SetStage1Log([&](const std::string& l) { lines.push_back(l); });
  TStage1Events t;
  ClearSpawnTable(t);
  // Values of plus or minus 100000 pass, while 100001 and the most negative 32-bit value are
  // skipped. The limit is therefore a magnitude of 100000, inclusive.
  const int32_t values[] = {100000, -100000, 100001, std::numeric_limits<int32_t>::min()};
  for (int i = 0; i < 4; ++i) {
    t.Type[size_t(i)] = Stage1EventBoss;
    t.A[size_t(i)] = values[i];
    t.B[size_t(i)] = 240;
  }
  t.Last = 3;
  for (int i = 0; i < 4; ++i) RunStage1Events(world, t, 0);
  ASSERT_EQ(factory.Created.size(), 2u);
  EXPECT_EQ(factory.Created[0].Args[0], 100000);
  EXPECT_EQ(factory.Created[1].Args[0], -100000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("event 2 has the value 100001"), std::string::npos) << lines[0];
  SetStage1Log(nullptr);
}

TEST_F(Stage1World, HooksRunTheWorldsNextEventAtItsScrollDistance) {
  TRecordingFactory factory;
  // Installs the hooks on WorldHooks(); TearDown puts back the saved ones.
  InstallStage1Hooks();
  vlfix::WriteStage1File(dir.Path());
  TStage1Data data;
  std::string error;
  ASSERT_EQ(LoadStage1Episode(world, dir.File("Data/Stage1.BIN"), data, error), TStage1Status::Loaded);
  world.NextStage1Event = 0;  // the stage reset
  world.ScrollDistance = 120;
  // At distance 120 the first three calls fire rows 0, 1 and 2. The fourth and fifth meet trigger
  // 250 and do nothing.
  for (int i = 0; i < 5; ++i) WorldHooks().RunStage1Events(world);
  // Triggers 0, 100 and 100 are passed; 250 is not.
  EXPECT_EQ(world.NextStage1Event, 3);
  ASSERT_EQ(factory.Created.size(), 3u);
  EXPECT_EQ(factory.Created[2].Name, "TZ02Gene");
  // A restart plays the same events again.
  world.NextStage1Event = 0;
  WorldHooks().RunStage1Events(world);
  EXPECT_EQ(world.NextStage1Event, 1);
  // The common loading clears the table.
  WorldHooks().ClearStage1Events(world);
  EXPECT_EQ(world.NextStage1Event, 0);
  EXPECT_EQ(Stage1Events.Type[0], -1);
  EXPECT_EQ(Stage1Events.Last, 0);
}

}  // namespace
