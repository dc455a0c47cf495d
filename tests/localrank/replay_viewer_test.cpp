// The replay viewer: the list read from the folder "Replay", its pages and
// wraps, the details, playing an entry, files that no longer load, and the
// viewer the world opens again after a replay.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Replay.h"
#include "core/screens/LocalReplayViewer.h"
#include "tests/localrank/local_fixture.h"

namespace {

using plat::app::VK_DOWN;
using plat::app::VK_LEFT;
using plat::app::VK_RIGHT;
using plat::app::VK_UP;
using vllocal::RowPlaces;
using Texts = std::vector<std::string>;

class ReplayViewerTest : public vllocal::LocalScreenTest {
 protected:
  // Writes "Replay/VLRepNN.vlr" for each score (weapon type and episode
  // alternate with the number: odd files are blade runs of episode 2).
  void WriteReplays(const std::vector<int32_t>& Scores) {
    for (size_t n = 0; n < Scores.size(); ++n) {
      vlfix::ReplayFixture f;
      f.FileName = ReplayFileName(int(n));
      f.WeaponType = uint8_t(n % 2);
      f.Episode = uint8_t(n % 2);
      f.Score = Scores[n];
      f.Tracks = vlfix::ScriptedReplayTracks(uint32_t(n + 1));
      fixtures.push_back(f);
      vlfix::WriteFileBytes(dir.File("Replay/" + f.FileName), vlfix::EncodeReplayFixture(f));
    }
  }
  void WriteReplays(int N) {
    std::vector<int32_t> scores;
    for (int n = 0; n < N; ++n) scores.push_back(1000 * (n + 1));
    WriteReplays(scores);
  }
  TLocalReplayViewer* Make() {
    auto* v = new TLocalReplayViewer(world.get());
    world->Add(v);
    Step(v, {});
    return v;
  }
  // The list number shown on each row and the cursor's positions.
  Texts Numbers(const TLocalReplayViewer* v) { return RowPlaces(v->PagePanels.get()); }
  vllocal::TFakeCursor* Cursor(const TLocalReplayViewer* v) {
    return dynamic_cast<vllocal::TFakeCursor*>(v->Cursor.Get());
  }
  static Texts Range(int From, int To) {
    Texts t;
    for (int i = From; i <= To; ++i) t.push_back(std::to_string(i));
    return t;
  }

  std::vector<vlfix::ReplayFixture> fixtures;
};

TEST_F(ReplayViewerTest, NoReplaysShowsTheHeaderOnly) {
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder);
    if (folder) std::filesystem::create_directories(dir.File("Replay"));
    world->SceneRequest = 0;
    TLocalReplayViewer* v = Make();
    EXPECT_EQ(v->Count, 0);
    EXPECT_EQ(v->Rows, 0);
    EXPECT_EQ(vllocal::ListTexts(v->HeaderPanels.get()), (Texts{"", "name", "score", "date"}));
    ASSERT_NE(Cursor(v), nullptr);
    EXPECT_FALSE(Cursor(v)->Shown);
    EXPECT_EQ(ShownPortrait(), -1);
    Press(v, 'Z');
    Press(v, VK_DOWN);
    Press(v, VK_RIGHT);
    EXPECT_EQ(v->Page, 2) << "confirm does nothing";
    EXPECT_EQ(v->Row, 0);
    EXPECT_FALSE(v->Dead);
    world->NetReplayEntry = 4;
    Press(v, 'X');
    EXPECT_TRUE(v->Dead);
    EXPECT_EQ(world->SceneRequest, RequestTitle);
    EXPECT_EQ(world->NetReplayEntry, -1);
    world->FreeDeadObjects();
  }
}

TEST_F(ReplayViewerTest, OneReplayIsRowZeroAndItsDetails) {
  WriteReplays(1);
  TLocalReplayViewer* v = Make();
  ASSERT_EQ(v->Count, 1);
  EXPECT_EQ(v->Rows, 1);
  const Texts rows = vllocal::ListTexts(v->PagePanels.get());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "0|varno   |" + PadScore(1000) + "|" + DateToText(2026, 1, 1));
  EXPECT_TRUE(Cursor(v)->Shown);
  EXPECT_EQ(ShownPortrait(), 0);
  // Down and up stay on the one row, with the cursor.
  Press(v, VK_DOWN);
  Press(v, VK_UP);
  EXPECT_EQ(v->Row, 0);
  EXPECT_EQ(Cursor(v)->Idx, 0);
  EXPECT_EQ(Sounds(), "30/0 30/0");
  Press(v, 'Z');
  ASSERT_EQ(v->Page, 3);
  EXPECT_EQ(v->DetailIndex, 0);
  EXPECT_EQ(vllocal::ListTexts(v->PagePanels.get()),
            (Texts{"varno   ", "score|" + PadScore(1000), "time|" + MsToText2(0), "boost type|alternate",
                   "weapon type|rifle", "date|" + DateToText(2026, 1, 1), "frameskip|" + MsToText3(0), ""}));
  EXPECT_EQ(Cursor(v), nullptr) << "the details have no cursor";
  // Back to the list on the same row.
  Press(v, 'X');
  EXPECT_EQ(v->Page, 2);
  EXPECT_FALSE(v->Dead);
  EXPECT_EQ(Numbers(v), Range(0, 0));
  ASSERT_NE(Cursor(v), nullptr);
}

TEST_F(ReplayViewerTest, PagesAndWrapsOnTheListAndTheDetails) {
  struct Move {
    int Key;
    int PageStart, Row, Rows;
  };
  struct Case {
    int Files;
    std::vector<Move> Moves;
  } cases[] = {
      // Nine replays: two pages, the second with one row; down there goes
      // back to page 1, row 0; up from the first row of the first page goes
      // to the last row of the last page.
      {9,
       {{VK_UP, 8, 0, 1}, {VK_DOWN, 0, 0, 8}, {VK_RIGHT, 8, 0, 1}, {VK_LEFT, 0, 0, 8}, {VK_DOWN, 0, 1, 8}}},
      // Twenty: pages at 0, 8 and 16 (four rows); left and right keep the row
      // on the page.
      {20,
       {{VK_UP, 16, 3, 4},
        {VK_DOWN, 0, 0, 8},
        {VK_LEFT, 16, 0, 4},
        {VK_UP, 8, 7, 8},
        {VK_RIGHT, 16, 3, 4},
        {VK_RIGHT, 0, 3, 8},
        {VK_RIGHT, 8, 3, 8}}},
      // Sixteen: the page after the second is the first again (a start equal
      // to the count is no page).
      {16, {{VK_RIGHT, 8, 0, 8}, {VK_RIGHT, 0, 0, 8}, {VK_UP, 8, 7, 8}, {VK_DOWN, 0, 0, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Files);
    std::filesystem::remove_all(dir.File("Replay"));
    fixtures.clear();
    WriteReplays(c.Files);
    TLocalReplayViewer* v = Make();
    ASSERT_EQ(v->Count, c.Files);
    EXPECT_EQ(Numbers(v), Range(0, std::min(c.Files, 8) - 1));
    for (size_t m = 0; m < c.Moves.size(); ++m) {
      const Move& mv = c.Moves[m];
      SCOPED_TRACE(m);
      Press(v, mv.Key);
      EXPECT_EQ(v->PageStart, mv.PageStart);
      EXPECT_EQ(v->Row, mv.Row);
      EXPECT_EQ(v->Rows, mv.Rows);
      // The rows shown are the page's, numbered from the page's start, and
      // the cursor sits on the row.
      EXPECT_EQ(Numbers(v), Range(mv.PageStart, mv.PageStart + mv.Rows - 1));
      ASSERT_NE(Cursor(v), nullptr);
      EXPECT_EQ(Cursor(v)->Items.size(), size_t(mv.Rows));
      EXPECT_EQ(Cursor(v)->Idx, mv.Row);
      // The portrait is the selected run's pilot.
      EXPECT_EQ(ShownPortrait(), (mv.PageStart + mv.Row) % 2);
    }
    v->Kill();
    world->FreeDeadObjects();
  }
}

TEST_F(ReplayViewerTest, TheDetailsBrowseTheWholeList) {
  WriteReplays(20);
  TStageSelectScreenMng* scene = AddMenuScene();
  TLocalReplayViewer* v = Make();
  Press(v, 'Z');
  ASSERT_EQ(v->Page, 3);
  EXPECT_EQ(v->DetailIndex, 0);
  // Up from the first entry goes to the last: the previous page's row count
  // is taken, so the details stay within the list.
  Press(v, VK_UP);
  EXPECT_EQ(v->PageStart, 16);
  EXPECT_EQ(v->Rows, 4);
  EXPECT_EQ(v->Row, 3);
  EXPECT_EQ(v->DetailIndex, 19);
  EXPECT_EQ(vllocal::ListTexts(v->PagePanels.get())[1], "score|" + PadScore(20000));
  EXPECT_EQ(ShownPortrait(), 1);
  EXPECT_EQ(scene->Episode, 1) << "the menu scene shows the entry's episode";
  Press(v, VK_DOWN);
  EXPECT_EQ(v->PageStart, 0);
  EXPECT_EQ(v->DetailIndex, 0);
  EXPECT_EQ(scene->Episode, 0);
  // Left and right do not page the details.
  Press(v, VK_RIGHT);
  EXPECT_EQ(v->PageStart, 0);
  for (int i = 0; i < 9; ++i) Press(v, VK_DOWN);
  EXPECT_EQ(v->DetailIndex, 9);
  // Back on the list: the page and row of the details, the cursor on it.
  Press(v, 'X');
  EXPECT_EQ(v->Page, 2);
  EXPECT_EQ(v->PageStart, 8);
  EXPECT_EQ(v->Row, 1);
  EXPECT_EQ(Numbers(v), Range(8, 15));
  EXPECT_EQ(Cursor(v)->Idx, 1);
}

TEST_F(ReplayViewerTest, RunsWithoutAScoreAreNotListed) {
  WriteReplays({0, 500, 0, 700});
  TLocalReplayViewer* v = Make();
  ASSERT_EQ(v->Count, 2);
  const Texts rows = vllocal::ListTexts(v->PagePanels.get());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 2), "0|");
  EXPECT_NE(rows[0].find(PadScore(500)), std::string::npos);
  EXPECT_EQ(rows[1].substr(0, 2), "1|");
  EXPECT_NE(rows[1].find(PadScore(700)), std::string::npos);
}

TEST_F(ReplayViewerTest, ConfirmPlaysTheEntryInItsEpisodeWithItsShip) {
  WriteReplays(2);
  TStageSelectScreenMng* scene = AddMenuScene();
  TLocalReplayViewer* v = Make();
  Press(v, VK_DOWN);
  EXPECT_EQ(scene->Episode, 1);
  Press(v, 'Z');
  ASSERT_EQ(v->Page, 3);
  vlscreens::SoundLog().clear();
  // Another episode in the menu scene does not change what is played.
  scene->SetEpisode(3);
  Press(v, 'Z');
  EXPECT_TRUE(v->Dead);
  EXPECT_TRUE(world->ReplayPlaying);
  EXPECT_EQ(world->SceneRequest, RequestLoadStage);
  EXPECT_EQ(scene->GetSelected(), 1);
  EXPECT_EQ(Sounds(), "29/1");
  TReplay* r = WorldReplay(world.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->WeaponType, 1);
  for (int t = 0; t < 6; ++t)
    for (int f = 0; f < ReplayFrames; f += 101)
      ASSERT_EQ(r->Tracks[size_t(t)][size_t(f)], fixtures[1].Tracks[size_t(t)][size_t(f)]) << t << " " << f;
}

TEST_F(ReplayViewerTest, AFileThatNoLongerLoadsIsNotPlayed) {
  // Damaged since the list was read: tracks cut short, a run beyond the
  // track, or the file gone.
  auto cut = [](vlfix::Bytes b) {
    b.resize(b.size() - 10);
    return b;
  };
  auto longRun = [](vlfix::Bytes b) {
    b[61] = 0xFF;
    b[62] = 0x7F;
    return b;
  };
  enum Damage { Cut, LongRun, Removed };
  for (Damage d : {Cut, LongRun, Removed}) {
    SCOPED_TRACE(int(d));
    std::filesystem::remove_all(dir.File("Replay"));
    fixtures.clear();
    WriteReplays(3);
    world->SceneRequest = 0;
    world->ReplayPlaying = false;
    TLocalReplayViewer* v = Make();
    ASSERT_EQ(v->Count, 3);
    Press(v, VK_DOWN);
    Press(v, 'Z');
    ASSERT_EQ(v->Page, 3);
    const std::string file = dir.File("Replay/" + fixtures[1].FileName);
    const vlfix::Bytes good = vlfix::ReadFileBytes(file);
    if (d == Removed) std::filesystem::remove(file);
    else vlfix::WriteFileBytes(file, d == Cut ? cut(good) : longRun(good));
    const int boxes = CountMade("TBox(0,224,640,256,0,200,128)");
    Press(v, 'Z');
    EXPECT_FALSE(v->Dead);
    EXPECT_FALSE(world->ReplayPlaying);
    EXPECT_EQ(world->SceneRequest, 0);
    EXPECT_EQ(v->Error, -2);
    EXPECT_FALSE(v->LoadError.empty());
    EXPECT_GT(CountMade("TBox(0,224,640,256,0,200,128)"), boxes) << "the \"file not found\" band";
    // Nothing moves while the message shows; confirm (or back) returns to
    // the list on the same row.
    Press(v, VK_DOWN);
    EXPECT_EQ(v->Row, 1);
    Press(v, d == Cut ? 'X' : 'Z');
    EXPECT_EQ(v->Error, 0);
    EXPECT_EQ(v->Page, 2);
    EXPECT_EQ(v->Row, 1);
    EXPECT_EQ(Numbers(v), Range(0, 2));
    ASSERT_NE(Cursor(v), nullptr);
    EXPECT_EQ(Cursor(v)->Idx, 1);
    v->Kill();
    world->FreeDeadObjects();
  }
}

TEST_F(ReplayViewerTest, TheWorldOpensTheViewerAgainAfterAReplay) {
  WriteReplays(9);
  vltest::ProbeLog made2;
  vltest::ScopedStandIns contrl({"TBoxContrl"}, &made2);
  world->NetReplayEntry = -1;
  world->PendingAction = 6;
  world->RunPendingAction();
  TLocalReplayViewer* v = nullptr;
  for (int i = 0; i < world->Count(); ++i)
    if (auto* o = dynamic_cast<TLocalReplayViewer*>(world->GetObject(i)); o && !o->Dead) v = o;
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Page, 2);
  EXPECT_EQ(v->Count, 9);
  EXPECT_EQ(v->PageStart, 0);
  EXPECT_EQ(Numbers(v), Range(0, 7));
  EXPECT_EQ(made2.Joined(), "TBoxContrl(7)");
}

}  // namespace
