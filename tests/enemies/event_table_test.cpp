// The episode-1 event table of the synthetic program folder creates the real
// enemies at their distances, and a formation shot down pays as it should.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "actors/Zako01.h"
#include "actors/Zako02.h"
#include "actors/Zako03.h"
#include "actors/Zako04.h"
#include "actors/Zako05.h"
#include "core/Stage1File.h"
#include "tests/enemies/enemies_fixture.h"
#include "tools/fixtures/Stage1.h"

namespace entest {
namespace {

// The fixture reads the synthetic folder's episode-1 bytes into data, then copies the file's
// formation and pop-up path tables into the world, so spawners made by the event table read the
// same points the file holds. The copy loops run over the world's table sizes, so the file's
// arrays must be at least that long.
class EventTableTest : public EnemyTest {
 protected:
  void SetUp() override {
    EnemyTest::SetUp();
    // A fatal failure here returns from SetUp before the path tables are copied.
    ASSERT_EQ(ReadStage1Bytes(vlfix::Stage1Bytes(vlfix::ProgramStage1()), data), TStage1Status::Loaded);
    for (size_t i = 0; i < world->StageFormationPoints.size(); ++i)
      world->StageFormationPoints[i] = {data.Paths.FormationX[i], data.Paths.FormationY[i]};
    for (size_t i = 0; i < world->StagePopUpPoints.size(); ++i)
      world->StagePopUpPoints[i] = {data.Paths.PopupX[i], data.Paths.PopupY[i]};
  }
  TStage1Data data;
};

TEST_F(EventTableTest, TheWavesBeforeTheDescentBringEveryFormationAndEveryEnemyKind) {
  std::set<std::pair<std::string, int>> seen;  // class, pattern
  std::vector<std::pair<std::string, int>> firstAt;
  // Distances grow by 5, the fixture's scroll speed, so each call stands for one world step. A
  // null result means nothing was created at that distance.
  for (int distance = 0; distance <= 47000; distance += 5) {
    TOBJ* o = RunStage1Events(*world, data.Events, distance);
    if (!o) continue;
    firstAt.push_back({o->Name, distance});
    // Spawners are keyed by class and Pattern, the warning by a fixed 0, and the gunship by its
    // Path. This lets one set hold every formation variant the table brings.
    if (auto* g = dynamic_cast<TZ01Gene*>(o)) seen.insert({o->Name, g->Pattern});
    else if (auto* g2 = dynamic_cast<TZ02Gene*>(o)) seen.insert({o->Name, g2->Pattern});
    else if (auto* g3 = dynamic_cast<TZ03Gene*>(o)) seen.insert({o->Name, g3->Pattern});
    else if (auto* g4 = dynamic_cast<TZ04Gene*>(o)) seen.insert({o->Name, g4->Pattern});
    else if (dynamic_cast<TZ04Warn*>(o)) seen.insert({o->Name, 0});
    else if (auto* z = dynamic_cast<TZako05*>(o)) seen.insert({o->Name, z->Path});
  }
  // The expected set has 22 pairs: nine fighter patterns, two charger patterns, seven of TZ03Gene,
  // one TZ04Gene, one TZ04Warn and two gunship paths. Set equality also rejects any kind the table
  // should not bring.
  std::set<std::pair<std::string, int>> want;
  for (int p = 0; p <= 8; ++p) want.insert({"TZ01Gene", p});
  for (int p = 0; p <= 1; ++p) want.insert({"TZ02Gene", p});
  for (int p = 0; p <= 6; ++p) want.insert({"TZ03Gene", p});
  want.insert({"TZ04Gene", 0});
  want.insert({"TZ04Warn", 0});
  want.insert({"TZako05", 0});
  want.insert({"TZako05", 1});
  EXPECT_EQ(seen, want);
  ASSERT_GE(firstAt.size(), 3u);
  // firstAt[1] is the second object created, not the first.
  EXPECT_EQ(firstAt[1], (std::pair<std::string, int>{"TZ01Gene", 200}));
  EXPECT_EQ(firstAt[3], (std::pair<std::string, int>{"TZ02Gene", 1800}));
}

TEST_F(EventTableTest, ShootingTheFirstFormationDownPaysItsScoreAndTheCommanderBonus) {
  TOBJ* gene = nullptr;
  // The loop stops at the first object created by distance 200.
  for (int distance = 0; distance <= 200 && !gene; distance += 5) gene = RunStage1Events(*world, data.Events, distance);
  while (gene && gene->Name != "TZ01Gene") gene = RunStage1Events(*world, data.Events, 200);
  ASSERT_NE(gene, nullptr);
  std::vector<TOBJ*> fighters;
  // The spawner steps alone until it ends or 200 steps pass. Only its TZako01 releases are kept.
  for (int step = 0; step < 200 && !gene->Dead; ++step)
    for (TOBJ* f : StepObject(gene, "TZako01")) fighters.push_back(f);
  ASSERT_EQ(fighters.size(), 6u);
  EXPECT_TRUE(fighters.back()->IsCommander);
  for (TOBJ* f : fighters) {
    f->Hit(Shot(5));
    f->Move();
    EXPECT_TRUE(f->Dead);
  }
  EXPECT_EQ(world->HitCount, 6);
  // Each fighter pays 300. The commander bonus is 5000 for each of the six kills counted in
  // HitCount.
  EXPECT_EQ(world->Score, 6 * 300 + 6 * 5000);
}

TEST_F(EventTableTest, EscapedFormationsCostTheMothership) {
  // The chargers of the table left alone charge through the ship's old place
  // and leave the screen: 500 each.
  world->PlayerX = 100;
  world->PlayerY = 240;
  // The chargers of pattern 0 start at x 672 with the ship moved to x 100, so nothing shoots them.
  auto* gene = Add(new TZ02Gene(world.get(), 672, 240, 0));
  for (int step = 0; step < 600; ++step) WorldStep();
  // CountLive is checked first, so gene is read only while it is still alive.
  EXPECT_TRUE(CountLive("TZ02Gene") == 0 || gene->Dead);  // a freed one is not read
  EXPECT_EQ(CountLive("TZako02"), 0);
  // Three chargers escape, at 500 each.
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 3 * 500);
}

}  // namespace
}  // namespace entest
