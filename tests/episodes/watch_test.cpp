// The episode watch's own decisions on objects made for the purpose: which
// objects count as enemies, when something of an object is on screen, and
// whether a boss that is gone was beaten or left.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "actors/enemies/Zako2Bars.h"
#include "actors/enemies/Zako2Fighters.h"
#include "tests/core/world_fixture.h"
#include "tests/episodes/EpisodeCheck.h"

namespace {

using vlcheck::EnemyByClass;
using vlcheck::OnScreen;
using vltest::TProbe;

class EpisodeWatch : public vltest::WorldTest {
 protected:
  template <class T, class... Args>
  T& Make(Args... args) {
    auto* o = new T(world.get(), args...);
    world->Add(o);
    return *o;
  }
};

TEST_F(EpisodeWatch, AnEnemyIsOneByItsClassWhateverGroupItWaitsInAndAnyObjectInTheEnemiesGroups) {
  // A light fighter made outside the screen waits as an effect until it
  // enters; a rotating bar is an obstacle.
  TZako2_06& fighter = Make<TZako2_06>(900, 240, 0, 5, 0, false);
  EXPECT_EQ(fighter.Group, GroupEffect);
  EXPECT_TRUE(EnemyByClass(fighter));
  EXPECT_TRUE(EnemyByClass(Make<TZako2_03>(1000, 240, 0, 9, 4, false)));
  EXPECT_TRUE(EnemyByClass(Probe("pod", GroupFunnel)));
  EXPECT_TRUE(EnemyByClass(Probe("shootable", GroupEnemy)));
  EXPECT_FALSE(EnemyByClass(Probe("smoke", GroupEffect)));
  EXPECT_FALSE(EnemyByClass(Probe("bullet", GroupEnemyShot)));
}

TEST_F(EpisodeWatch, SomethingOfAnObjectIsOnScreenWhileItsPositionOrAVisiblePartIs) {
  struct Row {
    const char* what;
    int x, y, angle;
    bool onScreen;
  };
  // A single bar (type 4) is 470 px long across its hub, with 16-px caps.
  const Row bars[] = {
      {"the hub in the middle", 320, 240, 0, true},
      {"the hub left of the screen, the bar reaching in", -200, 240, 0, true},
      {"the hub and the whole bar left of the screen", -300, 240, 0, false},
      {"the hub above the screen, the bar hanging down into it", 320, -200, 1024, true},
      {"the hub left of the screen, the bar upright", -200, 240, 1024, false},
      {"the hub right of the screen, the bar reaching in", 860, 240, 0, true},
  };
  for (const Row& r : bars) {
    SCOPED_TRACE(r.what);
    TZako2_03& bar = Make<TZako2_03>(r.x, r.y, r.angle, 2, 4, false);
    EXPECT_EQ(OnScreen(bar), r.onScreen);
    bar.Parts[1]->Sprite->Visible = 0;
    bar.Parts[2]->Sprite->Visible = 0;
    bar.Parts[3]->Sprite->Visible = 0;
    EXPECT_EQ(OnScreen(bar), r.x >= -32 && r.x <= 672 && r.y >= -32 && r.y <= 512) << "the bar hidden";
  }
  // An object without parts: its position, with a margin for its sprite.
  TProbe& p = Probe("probe", GroupEnemy);
  const std::vector<std::tuple<int, int, bool>> places = {{-32, 240, true}, {-33, 240, false}, {672, 240, true},
                                                          {673, 240, false}, {320, 512, true},  {320, -33, false}};
  for (const auto& [x, y, on] : places) {
    p.X = x;
    p.Y = y;
    EXPECT_EQ(OnScreen(p), on) << x << ", " << y;
  }
}

TEST_F(EpisodeWatch, ABossGoneWithItsHitPointsSpentWasBeatenOneGoneWithHitPointsLeftLeftAndAFlyByWasNeither) {
  struct Row {
    const char* what;
    int hpAtTheEnd;
    bool cutScene;
    bool beaten, left;
  };
  const Row rows[] = {
      {"beaten down to 0", 0, false, true, false},
      {"beaten below 0", -40, false, true, false},
      {"flown off with hit points left", 300, false, false, true},
      {"flown through a cut scene", 960, true, false, false},
  };
  StartPlaying();
  const std::vector<std::string> lines;
  const std::map<std::string, int> there{{"boss", 1}}, gone;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    world->CutScene = r.cutScene;
    vlcheck::Checkpoint beaten = vlcheck::Beaten("boss", "beaten"), left = vlcheck::Left("boss", "left");
    TProbe& boss = Probe("boss", GroupEnemy);
    boss.HP = 960;
    const vlcheck::StepView fighting(*world, 1, lines, there, there);
    EXPECT_FALSE(beaten.Reached(fighting));
    EXPECT_FALSE(left.Reached(fighting));
    // Its last step: its hit points change and it ends in the same step
    // (it stays in the list, dead, until the next step frees it), so the
    // step before still saw all 960.
    boss.HP = r.hpAtTheEnd;
    boss.Kill();
    const vlcheck::StepView ended(*world, 2, lines, gone, there);
    EXPECT_EQ(beaten.Reached(ended), r.beaten);
    EXPECT_EQ(left.Reached(ended), r.left);
    world->FreeDeadObjects();
  }
}

}  // namespace
