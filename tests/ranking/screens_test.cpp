// The result ranking and the ranking browser against the loopback server.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/Replay.h"
#include "core/screens/NetRanking.h"
#include "core/screens/ScreenWidgets.h"
#include "engine/base/Stream.h"
#include "tests/ranking/ranking_fixture.h"

namespace {

using plat::app::VK_DOWN;
using plat::app::VK_LEFT;
using plat::app::VK_RIGHT;
using plat::app::VK_UP;
using vlfix::RankMode;
using vlrank::RankingTest;
using vlrank::TFakeArrow;
using vlrank::TFakePortrait;

// A record with the given place, score, time left and weapon; every name byte is 47 and the date
// is fixed.
RankingRecord Rec(int32_t Rank, int32_t Score, int32_t Time = 0, int32_t Weapon = 0) {
  RankingRecord r;
  r.Rank = Rank;
  r.Name.fill(47);
  r.Score = Score;
  r.TimeLeft = Time;
  r.WeaponType = Weapon;
  r.Year = 2026;
  r.Month = 1;
  r.Day = 2;
  return r;
}

// A replay stream without the date: the 48-byte header and six tracks of
// one run each (66 bytes).
std::vector<uint8_t> TinyReplay(uint8_t Episode = 1, uint8_t Weapon = 1) {
  // Byte 0 is the byte DamagedReplaysAreRefused turns to 20 for an old version; bytes 1, 5, ...,
  // 29 hold the name, byte 42 the weapon and byte 47 the episode.
  std::vector<uint8_t> b(48, 0);
  b[0] = 28;
  for (int k = 0; k < 8; ++k) b[size_t(1 + 4 * k)] = 47;
  b[42] = Weapon;
  b[47] = Episode;
  // Each track's run is a byte (1 on the sixth track, else 0) then 12000 as two bytes, low byte
  // first; byte 49 is the first track's low length byte.
  for (int t = 0; t < 6; ++t) {
    b.push_back(t == 5 ? 1 : 0);
    b.push_back(uint8_t(12000 & 0xFF));
    b.push_back(uint8_t(12000 >> 8));
  }
  return b;
}

class NetRankingTest : public RankingTest {
 protected:
  // Episode 0, the result phase, no replay playing and a rankable run: the state a new TNetRanking
  // reads.
  void SetUp() override {
    RankingTest::SetUp();
    world->Stage = 0;
    world->ResetStage();
    world->Phase = PhaseResult;
    world->ReplayPlaying = false;
    world->Unrankable = false;
  }
  TNetRanking* Make() {
    auto* n = new TNetRanking(world.get());
    world->Add(n);
    return n;
  }
  static std::vector<int> Range(int From, int To) {
    std::vector<int> v;
    for (int i = From; i <= To; ++i) v.push_back(i);
    return v;
  }
  // A missing arrow, or one that is not the fake, counts as hidden.
  bool Shown(const TObjectRef<TArrowLink>& a) {
    auto* f = dynamic_cast<TFakeArrow*>(a.Get());
    return f && f->Shown;
  }
};

// The run scores 800 against ties at 800 (places 2, 2); it goes in at index 1 above both, and the
// places are counted again with ties: 900 is 1, the three 800s are 2, and 700, behind four runs,
// is 5.
TEST_F(NetRankingTest, ARunEntersTheLocalTableAboveItsEquals) {
  TRankingTable& t = ScoreRanking[0];
  const int32_t scores[10] = {900, 800, 800, 700, 0, 0, 0, 0, 0, 0};
  const int32_t places[10] = {1, 2, 2, 4, 5, 5, 5, 5, 5, 5};
  for (int i = 0; i < 10; ++i) t[size_t(i)] = Rec(places[i], scores[i]);
  world->Score = 800;
  world->StageCleared = false;
  TNetRanking* n = Make();
  EXPECT_EQ(n->NewScoreIndex, 1);
  EXPECT_EQ(n->NewTimeIndex, 99) << "a run that did not clear never enters the time table";
  const int32_t wantScores[5] = {900, 800, 800, 800, 700};
  const int32_t wantPlaces[5] = {1, 2, 2, 2, 5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t[size_t(i)].Score, wantScores[i]) << i;
    EXPECT_EQ(t[size_t(i)].Rank, wantPlaces[i]) << i;
  }
  EXPECT_EQ(t[1].TimeLeft, 0);
  // Five rows now hold a score; all five are shown, with the new row marked.
  EXPECT_EQ(n->LocalScoreCount, 5);
  EXPECT_EQ(n->ShownRows, Range(0, 4));
  EXPECT_EQ(n->ShownMark, 1);
}

TEST_F(NetRankingTest, ARunBelowTheLastRowIsNotEntered) {
  for (int i = 0; i < 10; ++i) ScoreRanking[0][size_t(i)] = Rec(i + 1, 1000 - 10 * i);
  // 5 is below the last row (1000 − 90 = 910), so nothing enters: 99 marks no entry and the window
  // shows the last eight rows, unmarked.
  world->Score = 5;
  TNetRanking* n = Make();
  EXPECT_EQ(n->NewScoreIndex, 99);
  EXPECT_EQ(n->ShownRows, Range(2, 9));
  EXPECT_EQ(n->ShownMark, -1);
}

TEST_F(NetRankingTest, TheWindowOfATable) {
  std::vector<RankingRecord> list;
  for (int i = 0; i < 100; ++i) list.push_back(Rec(i + 1, 100000 - i));
  world->Score = 0;  // enters nothing
  TNetRanking* n = Make();
  EXPECT_TRUE(n->ShownRows.empty());
  struct Case {
    int Count, Mark;
    std::vector<int> Rows;
    int Highlight;
    bool Own;
  } cases[] = {
      {100, 0, Range(0, 7), 0, false},    {10, 9, Range(2, 9), 9, false},  {10, 0, Range(0, 7), 0, false},
      {10, 99, Range(2, 9), -1, false},   {100, 99, Range(92, 99), 99, false},
      {100, 7, Range(3, 10), 7, false},   {100, 101, Range(94, 99), -1, true}, {0, 101, {}, -1, true},
  };
  // Eight rows at most: a mark in the first rows shows 0–7, mark 9 of 10 shows 2–9, mark 7 of 100
  // shows 3–10 around it; mark 99 of 10 lies past the table and shows no highlight; mark 101 shows
  // 94–99 of 100 and the run's own row, and with an empty table only its own row.
  for (const Case& c : cases) {
    n->ShowTable(list.data(), c.Count, c.Mark);
    EXPECT_EQ(n->ShownRows, c.Rows) << c.Count << "/" << c.Mark;
    EXPECT_EQ(n->ShownMark, c.Highlight) << c.Count << "/" << c.Mark;
    EXPECT_EQ(n->OwnRowShown, c.Own) << c.Count << "/" << c.Mark;
  }
}

TEST_F(NetRankingTest, TheUploadSendsTheRunOnceAndShowsTheServersTables) {
  AutoUpload = 1;
  world->Score = 4321;
  world->StageCleared = true;
  world->TimeLeft = 61000;
  world->Replay->Clear();
  world->Replay->Tracks[2][100] = 1;
  // Ten zero-score rows in the local table.
  for (int i = 0; i < 10; ++i) ScoreRanking[0][size_t(i)] = Rec(1, 0);
  TNetRanking* n = Make();
  StepScreen(n, {});
  StepScreen(n, {'Z', 'X'});  // two buttons in one step
  ASSERT_TRUE(n->Pending);
  EXPECT_TRUE(n->Gauge);
  StepScreen(n, {});
  StepScreen(n, {'Z'});  // no input while the upload runs
  // The Z held while Pending must not start a second upload; the server sees one request.
  ASSERT_TRUE(Pump([&] { return !n->Pending; }));
  const auto seen = server->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Path, std::string(vlfix::RankBasePath) + "rankingup.cgi");
  // The body must be exactly what BuildReplayUploadStream makes of the world's replay and run
  // record; its first byte is 28, as in TinyReplay.
  std::unique_ptr<TMemoryStream> want = BuildReplayUploadStream(*world->Replay, world->RunRecord);
  EXPECT_EQ(seen[0].Body, StreamBytes(*want));
  ASSERT_GE(seen[0].Body.size(), 72u);
  EXPECT_EQ(seen[0].Body[0], 28);
  EXPECT_EQ(n->State, 2);
  EXPECT_EQ(n->Failed, 0);
  // The server holds only this run, so each net list has one record, at place index 0,
  // highlighted, with ReplayId 1.
  EXPECT_EQ(n->NetScoreCount, 1);
  EXPECT_EQ(n->NetTimeCount, 1);
  EXPECT_EQ(n->NetScorePlace, 0);
  EXPECT_EQ(n->ShownRows, Range(0, 0));
  EXPECT_EQ(n->ShownMark, 0);
  EXPECT_EQ(n->NetScoreList[0].Score, 4321);
  EXPECT_EQ(n->NetScoreList[0].ReplayId, 1);
  // Right shows the time table; a button leaves to the replay question.
  StepScreen(n, {VK_RIGHT});
  EXPECT_EQ(n->State, 3);
  EXPECT_TRUE(Shown(n->LeftArrow));
  EXPECT_FALSE(Shown(n->RightArrow));
  StepScreen(n, {'Z'});
  EXPECT_TRUE(n->Dead);
  EXPECT_EQ(CountMade("TReplayAsk2"), 1);
}

// Without automatic upload the button leaves at once for the replay question, and 100 ms of
// hand-outs show no request.
TEST_F(NetRankingTest, WithoutAutomaticUploadNothingIsSent) {
  AutoUpload = 0;
  world->Score = 100;
  TNetRanking* n = Make();
  StepScreen(n, {});
  StepScreen(n, {'Z'});
  EXPECT_TRUE(n->Dead);
  EXPECT_EQ(CountMade("TReplayAsk2"), 1);
  Pump([] { return false; }, 100);
  EXPECT_EQ(server->RequestCount(), 0u);
}

TEST_F(NetRankingTest, WithoutTheReplayQuestionTheGameGoesBackToTheTitle) {
  // With TReplayAsk2 unregistered the screen cannot make the question and asks for the title
  // instead.
  vltest::ScopedUnregistered noQuestion("TReplayAsk2");
  AutoUpload = 0;
  world->Score = 100;
  world->SceneRequest = 0;
  TNetRanking* n = Make();
  StepScreen(n, {});
  StepScreen(n, {'Z'});
  EXPECT_TRUE(n->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
}

TEST_F(NetRankingTest, AFailedUploadShowsConnectionFailedWithBothArrowsHidden) {
  // A 500, a status 1 reply and a malformed body each end in state 4 with Failed −1; left and
  // right change nothing there, both arrows stay hidden, and a button still leaves.
  for (RankMode mode : {RankMode::Http500, RankMode::Status1, RankMode::Malformed}) {
    server->Mode = mode;
    AutoUpload = 1;
    world->Score = 100;
    TNetRanking* n = Make();
    StepScreen(n, {});
    StepScreen(n, {'Z'});
    ASSERT_TRUE(Pump([&] { return !n->Pending; }));
    EXPECT_EQ(n->State, 4);
    EXPECT_EQ(n->Failed, -1);
    EXPECT_FALSE(Shown(n->LeftArrow));
    EXPECT_FALSE(Shown(n->RightArrow));
    StepScreen(n, {});
    StepScreen(n, {VK_RIGHT});
    StepScreen(n, {});
    StepScreen(n, {VK_LEFT});
    EXPECT_EQ(n->State, 4);
    EXPECT_FALSE(Shown(n->LeftArrow));
    EXPECT_FALSE(Shown(n->RightArrow));
    StepScreen(n, {});
    StepScreen(n, {'Z'});
    EXPECT_TRUE(n->Dead);
  }
}

TEST_F(NetRankingTest, APlaceOutsideTheListShowsTheRunsOwnRow) {
  // 105 stored runs all above 10 put the run at place 101, beyond the 100 listed, so the window
  // shows rows 94–99 and the run's own row.
  for (int i = 0; i < 105; ++i) server->Store.Add(0, Rec(0, 1000000 + i), {});
  AutoUpload = 1;
  world->Score = 10;
  TNetRanking* n = Make();
  StepScreen(n, {});
  StepScreen(n, {'Z'});
  ASSERT_TRUE(Pump([&] { return !n->Pending; }));
  EXPECT_EQ(n->NetScoreCount, 100);
  EXPECT_EQ(n->NetScorePlace, 101);
  EXPECT_TRUE(n->OwnRowShown);
  EXPECT_EQ(n->ShownRows, Range(94, 99));
}

// ---------------------------------------------------------------------------

class ViewerTest : public NetRankingTest {
 protected:
  void SetUp() override {
    NetRankingTest::SetUp();
    // −1: no list to come back to, so a new viewer starts on the first page.
    world->NetReplayEntry = -1;
    world->Phase = PhaseMenu;
  }
  TNetRankingReplayViewer* MakeViewer() {
    auto* v = new TNetRankingReplayViewer(world.get());
    world->Add(v);
    return v;
  }
  // A release, a press and a release, so the screen sees exactly one fresh press.
  void Press(TNetRankingReplayViewer* v, int key) {
    StepScreen(v, {});
    StepScreen(v, {key});
    StepScreen(v, {});
  }
  // Opens the list of an episode by score.
  TNetRankingReplayViewer* OpenList(int Episode) {
    TNetRankingReplayViewer* v = MakeViewer();
    StepScreen(v, {});
    // Down once per episode from episode 0; the first Z goes to the order choice (page 1), the
    // second picks by score and asks for the list (page 2).
    for (int i = 0; i < Episode; ++i) Press(v, VK_DOWN);
    Press(v, 'Z');
    EXPECT_EQ(v->Page, 1);
    Press(v, 'Z');
    EXPECT_EQ(v->Page, 2);
    EXPECT_TRUE(Pump([&] { return !v->Pending; }));
    return v;
  }
  // The Portrait of the first live, shown portrait, or −1; it follows the weapon of the selected
  // record.
  int Shown() {
    for (int i = 0; i < world->Count(); ++i)
      if (auto* p = dynamic_cast<TFakePortrait*>(world->GetObject(i)); p && !p->Dead && p->Shown) return p->Portrait;
    return -1;
  }
};

TEST_F(ViewerTest, PagesWrapOnTheListAndOnTheDetails) {
  // Twenty runs with weapons alternating 0 and 1; at eight rows a page the pages start at 0, 8 and
  // 16, the last with 4 rows.
  for (int i = 0; i < 20; ++i) server->Store.Add(1, Rec(0, 5000 - i, 0, i % 2), TinyReplay());
  TNetRankingReplayViewer* v = OpenList(1);
  const auto seen = server->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Path, std::string(vlfix::RankBasePath) + "returnscore.cgi");
  EXPECT_EQ(seen[0].Body, (std::vector<uint8_t>{1, 0, 0, 0}));
  // 2 records the list page as the one to come back to.
  EXPECT_EQ(world->NetReplayEntry, 2);
  EXPECT_EQ(v->Count, 20);
  EXPECT_EQ(v->Rows, 8);
  EXPECT_EQ(Shown(), 0);
  for (int i = 0; i < 7; ++i) Press(v, VK_DOWN);
  EXPECT_EQ(v->Row, 7);
  // Row 7 holds the eighth record, weapon 7 % 2 = 1.
  EXPECT_EQ(Shown(), 1);
  // Down on a page's last row goes to the next page's first row; up on a first row to the previous
  // page's last.
  Press(v, VK_DOWN);
  EXPECT_EQ(v->PageStart, 8);
  EXPECT_EQ(v->Row, 0);
  Press(v, VK_UP);
  EXPECT_EQ(v->PageStart, 0);
  EXPECT_EQ(v->Row, 7);
  for (int i = 0; i < 7; ++i) Press(v, VK_UP);
  Press(v, VK_UP);  // first row of the first page: the last page's last row
  EXPECT_EQ(v->PageStart, 16);
  EXPECT_EQ(v->Rows, 4);
  EXPECT_EQ(v->Row, 3);
  // Down from the last row of the last page wraps to the first page.
  Press(v, VK_DOWN);
  EXPECT_EQ(v->PageStart, 0);
  EXPECT_EQ(v->Row, 0);
  // Right and left page, keeping the row on the page.
  Press(v, VK_LEFT);
  EXPECT_EQ(v->PageStart, 16);
  Press(v, VK_RIGHT);
  EXPECT_EQ(v->PageStart, 0);
  // The details browse the same records; up from the first record goes to
  // the last one (the page's row count follows the page).
  Press(v, 'Z');
  ASSERT_EQ(v->Page, 3);
  EXPECT_EQ(v->DetailIndex, 0);
  // Up from record 0 goes to record 19, and the page follows to 16 with 4 rows.
  Press(v, VK_UP);
  EXPECT_EQ(v->PageStart, 16);
  EXPECT_EQ(v->Rows, 4);
  EXPECT_EQ(v->DetailIndex, 19);
  Press(v, VK_DOWN);
  EXPECT_EQ(v->DetailIndex, 0);
  // Back to the list on the same page.
  Press(v, 'X');
  EXPECT_EQ(v->Page, 2);
  EXPECT_EQ(v->Row, 0);
}

TEST_F(ViewerTest, PlacesAbove100AreNotBrowsedAndAnEmptyListShowsNoRows) {
  // List keeps all 105 records but only the 100 places are counted, so the last page starts at 96
  // with 4 rows.
  for (int i = 0; i < 105; ++i) server->Store.Add(0, Rec(0, 100000 - i), {});
  TNetRankingReplayViewer* v = OpenList(0);
  EXPECT_EQ(v->List.size(), 105u);
  EXPECT_EQ(v->Count, 100);
  Press(v, VK_LEFT);
  EXPECT_EQ(v->PageStart, 96);
  EXPECT_EQ(v->Rows, 4);
  Press(v, 'X');  // back to the order choice closes the list
  EXPECT_EQ(world->NetReplayEntry, -1);
  // The first viewer ends; episode 4 has no runs, so the second shows 0 rows without an error.
  v->Kill();
  TNetRankingReplayViewer* e = OpenList(4);
  EXPECT_EQ(e->Count, 0);
  EXPECT_EQ(e->Rows, 0);
  EXPECT_EQ(e->Error, 0);
  Press(e, 'Z');
  EXPECT_EQ(e->Page, 2) << "confirm does nothing on an empty list";
  // One list request per viewer; the confirm on the empty list sent nothing.
  EXPECT_EQ(server->RequestCount(), 2u);
}

// A server whose list does not put its ranked records first: the browser
// counts the records placed at most 100 as the result ranking does, wherever
// they stand, browses exactly those in list order and never shows another.
TEST_F(ViewerTest, RankedRecordsAreBrowsedWhereverTheyStandInTheList) {
  server->Mode = RankMode::StoredOrder;
  // Rising scores, listed in the order stored: places 105, 104, ..., 1.
  for (int i = 0; i < 105; ++i) server->Store.Add(2, Rec(0, 1000 + i, 0, i % 2), TinyReplay());
  TNetRankingReplayViewer* v = OpenList(2);
  ASSERT_EQ(v->List.size(), 105u);
  ASSERT_EQ(v->List.front().Rank, 105);
  EXPECT_EQ(v->Count, 100);
  EXPECT_EQ(v->Count, CountRanked(v->List));
  EXPECT_EQ(v->Rows, 8);
  // The first record browsed is the first ranked one (place 100, the sixth
  // run stored, weapon 1); the pages cover 100 records.
  EXPECT_EQ(Shown(), 1);
  Press(v, VK_LEFT);
  EXPECT_EQ(v->PageStart, 96);
  EXPECT_EQ(v->Rows, 4);
  Press(v, VK_RIGHT);
  EXPECT_EQ(v->PageStart, 0);
  Press(v, 'Z');
  ASSERT_EQ(v->Page, 3);
  EXPECT_EQ(v->DetailPlace, "100th");
  // Every record browsed, up from the first to the last and on round.
  std::set<std::string> places;
  // 100 presses of up must visit 100 different places, none of the unranked ones, and come back
  // round to 100th.
  for (int i = 0; i < 100; ++i) {
    places.insert(v->DetailPlace);
    Press(v, VK_UP);
  }
  EXPECT_EQ(places.size(), 100u);
  EXPECT_EQ(places.count("101st") + places.count("105th"), 0u);
  EXPECT_EQ(v->DetailPlace, "100th");
  // The replay fetched is the browsed record's.
  Press(v, VK_UP);
  ASSERT_EQ(v->DetailPlace, "1st");
  Press(v, 'Z');
  ASSERT_TRUE(Pump([&] { return !v->Pending; }));
  EXPECT_EQ(server->Requests().back().Path, std::string(vlfix::RankBasePath) + "data/105");
}

TEST_F(ViewerTest, Ordinals) {
  TNetRankingReplayViewer* v = MakeViewer();
  const int32_t places[] = {1, 2, 3, 4, 11, 12, 13, 21, 22, 100};
  const char* want[] = {"1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "22nd", "100th"};
  for (int32_t p : places) v->List.push_back(Rec(p, 1));
  v->Count = int32_t(v->List.size());
  v->Page = 3;
  for (int i = 0; i < 10; ++i) {
    // PageStart and Row select record i: i = 9 is page 8, row 1.
    v->PageStart = i / 8 * 8;
    v->Row = i % 8;
    v->ShowDetails();
    EXPECT_EQ(v->DetailPlace, want[i]);
  }
}

TEST_F(ViewerTest, AMissingReplayShowsFileNotFound) {
  server->Store.Add(2, Rec(0, 10), TinyReplay());
  TNetRankingReplayViewer* v = OpenList(2);
  ASSERT_EQ(v->Count, 1);
  v->List[0].ReplayId = 42;  // the server no longer has it
  Press(v, 'Z');
  ASSERT_EQ(v->Page, 3);
  Press(v, 'Z');
  ASSERT_TRUE(Pump([&] { return !v->Pending; }));
  EXPECT_EQ(server->Requests().back().Path, std::string(vlfix::RankBasePath) + "data/42");
  // −2 shows the missing replay; the next confirm clears it and returns to the list page.
  EXPECT_EQ(v->Error, -2);
  EXPECT_FALSE(world->ReplayPlaying);
  Press(v, 'Z');
  EXPECT_EQ(v->Error, 0);
  EXPECT_EQ(v->Page, 2);
}

TEST_F(ViewerTest, DamagedReplaysAreRefused) {
  std::vector<uint8_t> oldVersion = TinyReplay();
  oldVersion[0] = 20;
  std::vector<uint8_t> badEpisode = TinyReplay(9);
  std::vector<uint8_t> shortTracks = TinyReplay();
  // 60 bytes, short of the 66 the tracks need.
  shortTracks.resize(60);
  std::vector<uint8_t> longRun = TinyReplay();
  longRun[49] = 0xFF;  // a run beyond the track
  // Each pass adds one more damaged run to episode 3, so the list grows; each must give −2, leave
  // the viewer alive and start neither playback nor a scene load.
  for (const auto& bytes : {oldVersion, badEpisode, shortTracks, longRun, std::vector<uint8_t>{}}) {
    server->Store.Add(3, Rec(0, 10), bytes);
    TNetRankingReplayViewer* v = OpenList(3);
    ASSERT_GE(v->Count, 1);
    Press(v, 'Z');
    Press(v, 'Z');
    ASSERT_TRUE(Pump([&] { return !v->Pending; }));
    EXPECT_EQ(v->Error, -2) << bytes.size();
    EXPECT_FALSE(v->Dead);
    EXPECT_FALSE(world->ReplayPlaying);
    EXPECT_EQ(world->SceneRequest, 0);
    v->Kill();
    // Reset so the next OpenList starts from the first page.
    world->NetReplayEntry = -1;
  }
}

TEST_F(ViewerTest, AReplayPlaysAndTheBrowserComesBackOnTheSameList) {
  server->Store.Add(1, Rec(0, 10), TinyReplay(1, 1));
  TNetRankingReplayViewer* v = OpenList(1);
  ASSERT_EQ(v->Count, 1);
  Press(v, 'Z');
  ASSERT_EQ(v->Page, 3);
  Press(v, 'Z');
  ASSERT_TRUE(Pump([&] { return !v->Pending; }));
  EXPECT_EQ(v->Error, 0);
  EXPECT_TRUE(v->Dead);
  // A good replay ends the viewer, starts playback and asks for the stage load; NetReplayEntry
  // stays 2 for the way back.
  EXPECT_TRUE(world->ReplayPlaying);
  EXPECT_EQ(world->SceneRequest, RequestLoadStage);
  ASSERT_NE(WorldReplay(world.get()), nullptr);
  EXPECT_EQ(WorldReplay(world.get())->WeaponType, 1);
  EXPECT_EQ(world->NetReplayEntry, 2);
  // After the replay the world opens a new browser: straight to the list.
  world->SceneRequest = 0;
  world->ReplayPlaying = false;
  // A new viewer with NetReplayEntry 2 opens straight on the list page of the same episode and
  // asks for that list again.
  TNetRankingReplayViewer* back = MakeViewer();
  EXPECT_EQ(back->Page, 2);
  EXPECT_EQ(back->Episode, 1);
  ASSERT_TRUE(Pump([&] { return !back->Pending; }));
  EXPECT_EQ(server->Requests().back().Body, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(back->Count, 1);
}

TEST_F(ViewerTest, AFailedListRequestShowsConnectionFailed) {
  server->Mode = RankMode::Http500;
  TNetRankingReplayViewer* v = OpenList(0);
  EXPECT_EQ(v->Error, -1);
  // While the error shows, down does nothing; confirm clears it, returns to the order choice and
  // drops NetReplayEntry to −1.
  Press(v, VK_DOWN);
  EXPECT_EQ(v->Row, 0) << "nothing but confirm and back while the error shows";
  Press(v, 'Z');
  EXPECT_EQ(v->Page, 1);
  EXPECT_EQ(v->Error, 0);
  EXPECT_EQ(world->NetReplayEntry, -1);
}

}  // namespace
