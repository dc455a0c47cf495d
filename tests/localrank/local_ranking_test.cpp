// The local ranking: the sample tables episode by episode, the places as
// stored, the score and time pages, the single steps and the way back.
#include <gtest/gtest.h>

#include "core/screens/LocalRanking.h"
#include "tests/localrank/local_fixture.h"

namespace {

using plat::app::VK_DOWN;
using plat::app::VK_LEFT;
using plat::app::VK_RIGHT;
using plat::app::VK_UP;
using vllocal::RowPlaces;

class LocalRankingTest : public vllocal::LocalScreenTest {
 protected:
  TLocalRanking* Make() {
    auto* r = new TLocalRanking(world.get());
    world->Add(r);
    return r;
  }
  bool Shown(const TObjectRef<TArrowLink>& a) {
    auto* f = dynamic_cast<vllocal::TFakeArrow*>(a.Get());
    return f && f->Shown;
  }
  // The labels of the table shown: its panels with one text.
  std::vector<std::string> Labels(const TLocalRanking* r) {
    std::vector<std::string> out;
    for (const std::string& t : vllocal::ListTexts(r->Panels.get()))
      if (!t.empty() && t.find('|') == std::string::npos) out.push_back(t);
    return out;
  }
  // The names of the rows shown.
  std::vector<std::string> Names(const TLocalRanking* r) {
    std::vector<std::string> out;
    for (int i = 0; i < r->Panels->Count(); ++i) {
      const auto s = r->Panels->Line(i)->LiveSentences();
      if (s.size() == 4) out.push_back(s[1]->Text);
    }
    return out;
  }
};

using Places = std::vector<std::string>;

TEST_F(LocalRankingTest, TheSampleTablesShowTheStoredPlacesAndTies) {
  Rankings = vllocal::SampleTables();
  TLocalRanking* r = Make();
  EXPECT_EQ(r->Episode, 0);
  EXPECT_EQ(r->Page, 0);
  // Rows 2 and 3 share place 3; the row after them is fifth.
  EXPECT_EQ(RowPlaces(r->Panels.get()), (Places{"1", "2", "3", "3", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(Labels(r), (Places{"name", "score", "date", "ordered by score"}));
  EXPECT_FALSE(Shown(r->LeftArrow));
  EXPECT_TRUE(Shown(r->RightArrow));
  // The time table lists the cleared runs only: "player1" did not clear.
  Step(r, {});
  Step(r, {VK_RIGHT});
  EXPECT_EQ(r->Page, 1);
  EXPECT_EQ(RowPlaces(r->Panels.get()), (Places{"1", "2", "2", "4", "5"}));
  EXPECT_EQ(Names(r), (Places{"player4 ", "player2 ", "player3 ", "player0 ", "player6 "}));
  EXPECT_EQ(Labels(r), (Places{"name", "time", "date", "ordered by time"}));
  EXPECT_TRUE(Shown(r->LeftArrow));
  EXPECT_FALSE(Shown(r->RightArrow));
  // A row reads place, name, time, date.
  const auto row = r->Panels->Line(r->Panels->Count() - 1)->LiveSentences();
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(row[2]->Text, MsToText2(120000));
  EXPECT_EQ(row[3]->Text, DateToText(2024, 7, 13));
  EXPECT_EQ(Sounds(), "30/0");
}

TEST_F(LocalRankingTest, EpisodesWrapAndThePageStays) {
  Rankings = vllocal::SampleTables();
  TStageSelectScreenMng* scene = AddMenuScene();
  TLocalRanking* r = Make();
  Step(r, {});
  Step(r, {VK_RIGHT});
  ASSERT_EQ(r->Page, 1);
  // Up from episode 1 shows episode 5, still the time table; the menu scene
  // follows.
  Step(r, {VK_UP});
  EXPECT_EQ(r->Episode, 4);
  EXPECT_EQ(r->Page, 1);
  EXPECT_EQ(scene->Episode, 4);
  EXPECT_EQ(RowPlaces(r->Panels.get()), (Places{"1", "2", "2", "4", "5"}));
  EXPECT_EQ(Names(r).back(), "player6 ");
  // The rows come from below when the episode changes.
  EXPECT_EQ(r->SlideX, 0);
  EXPECT_EQ(r->SlideY, 480);
  Step(r, {});
  Step(r, {VK_DOWN});
  EXPECT_EQ(r->Episode, 0);
  EXPECT_EQ(scene->Episode, 0);
  // The empty episode shows the header and no rows, on either page.
  Step(r, {});
  for (int i = 0; i < vlfix::SampleEmptyEpisode; ++i) Press(r, VK_DOWN);
  EXPECT_EQ(r->Episode, vlfix::SampleEmptyEpisode);
  EXPECT_EQ(r->Page, 1);
  EXPECT_TRUE(RowPlaces(r->Panels.get()).empty());
  EXPECT_EQ(Labels(r), (Places{"name", "time", "date", "ordered by time"}));
  Press(r, VK_LEFT);
  EXPECT_EQ(r->Page, 0);
  EXPECT_TRUE(RowPlaces(r->Panels.get()).empty());
  EXPECT_EQ(Labels(r), (Places{"name", "score", "date", "ordered by score"}));
  EXPECT_FALSE(r->Dead);
}

TEST_F(LocalRankingTest, BothAxesStepOncePerPress) {
  Rankings = vllocal::SampleTables();
  TLocalRanking* r = Make();
  // A direction held when the screen opens does nothing until released.
  for (int i = 0; i < 40; ++i) Step(r, {VK_DOWN});
  EXPECT_EQ(r->Episode, 0);
  Step(r, {});
  for (int i = 0; i < 40; ++i) Step(r, {VK_DOWN});
  EXPECT_EQ(r->Episode, 1) << "no repeat however long it is held";
  for (int i = 0; i < 40; ++i) Step(r, {VK_RIGHT});
  EXPECT_EQ(r->Page, 1);
  // Right again on the time table changes nothing but still sounds.
  Step(r, {});
  vlscreens::SoundLog().clear();
  Press(r, VK_RIGHT);
  EXPECT_EQ(r->Page, 1);
  EXPECT_EQ(Sounds(), "30/0");
  for (int i = 0; i < 40; ++i) Step(r, {VK_LEFT});
  EXPECT_EQ(r->Page, 0);
  Step(r, {});
  Press(r, VK_LEFT);
  EXPECT_EQ(r->Page, 0);
  EXPECT_EQ(r->SlideX, -640);
}

TEST_F(LocalRankingTest, TheCountsAreTakenWhenTheScreenOpens) {
  Rankings = TScoreTables{};
  TLocalRanking* r = Make();
  EXPECT_TRUE(RowPlaces(r->Panels.get()).empty()) << "no score file: no rows";
  Rankings = vllocal::SampleTables();
  Step(r, {});
  Press(r, VK_RIGHT);
  Press(r, VK_LEFT);
  EXPECT_TRUE(RowPlaces(r->Panels.get()).empty());
  EXPECT_EQ(r->ScoreCount[0], 0);
}

TEST_F(LocalRankingTest, AnyButtonGoesBackToTheTitleOnce) {
  for (int key : {'Z', 'X', 'C', 'A', 'S', 'D', 'Q', 'W'}) {
    SCOPED_TRACE(key);
    world->SceneRequest = 0;
    TLocalRanking* r = Make();
    // The button that opened the screen is still down: nothing yet.
    Step(r, {key});
    EXPECT_FALSE(r->Dead);
    Step(r, {});
    Step(r, {key, 'E'});
    EXPECT_TRUE(r->Dead);
    EXPECT_EQ(world->SceneRequest, RequestTitle);
    world->FreeDeadObjects();
  }
  // Buttons 8 and above are not among them.
  world->SceneRequest = 0;
  TLocalRanking* r = Make();
  Step(r, {});
  Step(r, {'E', '1'});
  EXPECT_FALSE(r->Dead);
  EXPECT_EQ(world->SceneRequest, 0);
}

TEST_F(LocalRankingTest, LeavingTakesTheTableAndTheArrowsAlong) {
  Rankings = vllocal::SampleTables();
  TLocalRanking* r = Make();
  TObjectRef<TMojiAndGlassCursor> row = r->Panels->Line(r->Panels->Count() - 1);
  TObjectRef<TArrowLink> left = r->LeftArrow, right = r->RightArrow;
  ASSERT_TRUE(row.Get() && left.Get() && right.Get());
  Step(r, {});
  Step(r, {'Z'});
  ASSERT_TRUE(r->Dead);
  world->FreeDeadObjects();
  world->FreeDeadObjects();
  EXPECT_EQ(row.Get(), nullptr);
  EXPECT_EQ(left.Get(), nullptr);
  EXPECT_EQ(right.Get(), nullptr);
}

}  // namespace
