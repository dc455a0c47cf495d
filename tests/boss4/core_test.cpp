// The episode-4 final core: held at the projection of its point of the
// background, halting the stage and firing laser rings from 47915, its end
// after a defeat or at the give-up time (never both), and the blast wall it
// releases: its pace, live and replayed, the ship it destroys at the end of
// the limit time, and the end of the episode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boss4_fixture.h"
#include "core/Settings.h"
#include "core/screens/ScreenWidgets.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

using namespace boss4test;

class Core : public Boss4Test {
 protected:
  void SetUp() override {
    Boss4Test::SetUp();
    world->ScrollDistance = 47000;
    PutCamera(world->ScrollDistance);
  }
  TStage4Boss1* MakeCore() { return Add(new TStage4Boss1(world.get(), 700, 240)); }
  // One playing step as the boss sees it: every object moves, the stage
  // advances by the scroll speed and the camera drifts with it.
  void Play(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Pass();
      world->ScrollDistance += world->ScrollSpeed;
      PutCamera(world->ScrollDistance);
    }
  }
  template <class F>
  int PlayUntil(F done, int limit = 3000) {
    for (int i = 1; i <= limit; ++i) {
      Play();
      if (done()) return i;
    }
    return -1;
  }
};

TEST_F(Core, StandsOnItsPointOfTheSceneWhereverTheCameraGoes) {
  auto* core = MakeCore();
  core->Move();
  const auto [x0, y0] = CorePoint();
  EXPECT_EQ(core->X, x0);
  EXPECT_EQ(core->Y, y0);
  EXPECT_GT(x0, 0);
  EXPECT_LT(x0, 640);
  // The camera moves on and up: the core goes with its point, drift, hit
  // shake and scroll shift notwithstanding.
  world->ScrollSpeed = 11;
  Scene()->SetCameraPosition(990.0f, 2.0f, -210.0f);
  core->Hit(Weapon(GroupPlayerShot, 1));
  for (int i = 0; i < 20; ++i) {
    world->ScrollSpeed = 11;
    core->Move();
  }
  const auto [x1, y1] = CorePoint();
  EXPECT_LT(x1, x0 - 10);
  EXPECT_GT(y1, y0);
  EXPECT_EQ(core->X, x1);
  EXPECT_EQ(core->Y, y1);
  EXPECT_FLOAT_EQ(core->Parts[0]->Sprite->X, float(x1));
  EXPECT_FLOAT_EQ(core->Parts[0]->Sprite->Y, float(y1));
  EXPECT_FLOAT_EQ(core->Parts[1]->Sprite->X, float(x1));  // its glows with it
}

TEST_F(Core, TheScriptsCameraShowsThePointRightOfX200AtTheHaltAndCarriesItLeftAfter) {
  PutCamera(TStage4Boss1::HoldDistance);
  EXPECT_GT(CorePoint().first, 200);
  EXPECT_LT(CorePoint().first, 640);
  PutCamera(TStage4Boss1::HoldDistance + 5 * 600);
  EXPECT_LT(CorePoint().first, 200);
}

TEST_F(Core, From47915ItHaltsTheStageAndFiresARingAtOnceThenEvery120Steps) {
  std::vector<std::string> lasers;
  fxtest::ScopedStandIns standIns({"TCurvedLaser"}, &lasers);
  auto* core = MakeCore();
  world->ScrollDistance = 47914;
  for (int i = 0; i < 30; ++i) core->Move();
  EXPECT_TRUE(lasers.empty());
  EXPECT_EQ(world->ScrollSpeed, 5);
  EXPECT_EQ(core->Timer[1], 0);  // the attack's clock waits too
  world->ScrollDistance = 47915;
  core->Move();
  EXPECT_EQ(world->ScrollSpeed, 0);
  ASSERT_EQ(lasers.size(), 32u);
  // Two rings of sixteen, 256 apart from one random start, curving either
  // way, from the core.
  auto args = [](const std::string& e) {
    std::vector<int> v;
    size_t p = e.find('(') + 1;
    while (e[p] != ')') {
      size_t q = e.find_first_of(",)", p);
      v.push_back(std::stoi(e.substr(p, q - p)));
      p = e[q] == ',' ? q + 1 : q;
    }
    return v;
  };
  const int r = args(lasers[0])[2];
  for (int i = 0; i < 32; ++i) {
    const std::vector<int> a = args(lasers[size_t(i)]);
    EXPECT_EQ(a[0], core->X);
    EXPECT_EQ(a[1], core->Y);
    EXPECT_EQ(a[2], r + 256 * (i % 16));
    EXPECT_EQ(a[3], i < 16 ? 32 : -32);
  }
  world->ScrollSpeed = 7;  // the ship boosts: the core holds the stage still
  for (int i = 0; i < 119; ++i) core->Move();
  EXPECT_EQ(lasers.size(), 32u);
  EXPECT_EQ(world->ScrollSpeed, 0);
  core->Move();
  EXPECT_EQ(lasers.size(), 64u);
}

TEST_F(Core, DefeatedItExplodesAndPaysThenSwellsAndReleasesTheBlastOnce) {
  auto* core = MakeCore();
  world->ScrollDistance = TStage4Boss1::HoldDistance;
  world->TimeLeft = 12000;
  world->HitCount = 0;
  world->Score = 0;
  Play();
  core->HP = 10;
  core->Hit(Weapon(GroupPlayerMissile, 30, 4));
  ScopedMadeCounter made({"TExplarge", "TStage4Boss1Exp", "TBoxContrl"});
  Play();
  EXPECT_EQ(core->State[5], 2);
  // 100000 times the missile's multiplier, and the commander bonus of one
  // hit, doubled by the multiplier.
  EXPECT_EQ(world->Score, 400000 + 2 * 5000);
  EXPECT_EQ(core->Parts[0]->Sprite->Collidable, 0);
  // Two seconds later the give-up time comes: nothing starts again.
  world->TimeLeft = 10000;
  // The swell's 122nd step lets the stage scroll again (after 120 steps,
  // counted from 0).
  const int swell = PlayUntil([&] { return world->ScrollSpeed == 5; });
  EXPECT_EQ(swell, 122);
  ASSERT_GT(PlayUntil([&] { return Live("TBossBase").empty(); }), 0);
  EXPECT_EQ(made["TExplarge"], 1);
  EXPECT_EQ(made["TStage4Boss1Exp"], 1);
  EXPECT_EQ(world->Score, 410000);
}

TEST_F(Core, AtTheGiveUpTimeItEndsWithoutExplosionOrScoreAndWaitsForItsPointToPassX200) {
  auto* core = MakeCore();
  world->ScrollDistance = TStage4Boss1::HoldDistance;
  Play(50);
  world->TimeLeft = 10001;
  Play();
  EXPECT_EQ(core->State[5], 0);
  world->TimeLeft = 10000;
  ScopedMadeCounter made({"TExplarge", "TStage4Boss1Exp", "TBoxContrl"});
  Play();
  EXPECT_EQ(core->State[5], 2);
  EXPECT_EQ(world->ScrollSpeed, 0);  // still held while it swells
  PlayUntil([&] { return world->ScrollSpeed == 5; });
  EXPECT_GT(core->X, 200);
  int blastAt = -1, passedAt = -1;
  for (int i = 0; i < 2000 && blastAt < 0; ++i) {
    Play();
    if (passedAt < 0 && core->State[5] == 4) passedAt = i;
    if (!Live("TStage4Boss1Exp").empty()) blastAt = i;
  }
  ASSERT_GE(passedAt, 0);
  // The second glow grows for 22 steps (after 20, counted from 0).
  EXPECT_EQ(blastAt - passedAt, 22);
  EXPECT_LT(core->X, 200);
  Play();
  EXPECT_TRUE(Live("TBossBase").empty());
  EXPECT_EQ(made["TExplarge"], 0);
  EXPECT_EQ(made["TStage4Boss1Exp"], 1);
  EXPECT_EQ(made["TBoxContrl"], 1);  // the grey fade as the blast goes off
  EXPECT_EQ(world->Score, 0);
}

class Blast : public Core {
 protected:
  TStage4Boss1Exp* MakeBlast(int x) {
    auto* b = Add(new TStage4Boss1Exp(world.get()));
    b->Parts[0]->MoveTo(float(x), 240);
    return b;
  }
};

TEST_F(Blast, AdvancesThreePxAStepUnlessTimeIsEndlessInALiveRun) {
  struct Case {
    uint8_t Infinite;
    bool Replay;
    int32_t TimeLeft;
    float Step;
  };
  for (const Case c : {Case{0, false, 60000, 3}, Case{1, false, 60000, 0}, Case{1, true, 60000, 3},
                       Case{0, false, 5000, 15}, Case{1, false, 5000, 12}}) {
    SCOPED_TRACE(std::to_string(c.Infinite) + (c.Replay ? " replay " : " live ") + std::to_string(c.TimeLeft));
    InfiniteTime = c.Infinite;
    world->ReplayPlaying = c.Replay;
    world->TimeLeft = c.TimeLeft;
    auto* b = MakeBlast(100);
    b->Move();
    EXPECT_FLOAT_EQ(b->Parts[0]->Sprite->X, 100 + c.Step);
    EXPECT_EQ(b->Parts[0]->Sprite->Y, float(CorePoint().second));
    b->Kill();
  }
  InfiniteTime = 0;
  world->ReplayPlaying = false;
}

TEST_F(Blast, AtTheEndOfTheTimeItDestroysALivingShipRightOfX600) {
  struct Case {
    int X;
    int32_t TimeLeft;
    bool ShipDead;
    int32_t HP;
  };
  for (const Case c : {Case{601, 0, false, 0}, Case{600, 0, false, 7000}, Case{601, 17, false, 7000},
                       Case{601, 0, true, 7000}}) {
    SCOPED_TRACE(std::to_string(c.X) + " " + std::to_string(c.TimeLeft) + (c.ShipDead ? " dead" : ""));
    world->KillAll();
    world->FreeDeadObjects();
    auto* ship = MakeShip(320, 240);
    if (c.ShipDead) ship->Kill();
    world->TimeLeft = c.TimeLeft;
    auto* b = MakeBlast(c.X);
    b->Move();
    EXPECT_EQ(b->X, c.X);
    EXPECT_EQ(ship->HP, c.HP);
  }
}

TEST_F(Blast, ItsAlarmFollowsItAndPastTheEndDistanceItClearsTheStageAndWithdraws) {
  auto* b = MakeBlast(-400);
  auto* alarm = b->Alarm.Get();
  ASSERT_NE(alarm, nullptr);
  EXPECT_EQ(alarm->Blinking, 1);
  b->Move();
  EXPECT_EQ(b->X, -320);  // held on screen's reach
  EXPECT_EQ(b->Parts[2]->Sprite->Collidable, 1);
  world->ScrollDistance = TStage4Boss1Exp::EndDistance;
  Pass(5);
  EXPECT_EQ(b->Mode, 0);
  EXPECT_FALSE(world->StageCleared);
  world->ScrollDistance = TStage4Boss1Exp::EndDistance + 1;
  ScopedMadeCounter made({"TStage4EndingDemo"});
  Pass();
  EXPECT_EQ(b->Mode, 1);
  EXPECT_TRUE(world->StageCleared);
  EXPECT_EQ(made["TStage4EndingDemo"], 1);
  EXPECT_EQ(b->Parts[2]->Sprite->Collidable, 0);
  const float x = b->Parts[0]->Sprite->X;
  Pass();
  EXPECT_FLOAT_EQ(b->Parts[0]->Sprite->X, x - 10);
  EXPECT_EQ(made["TStage4EndingDemo"], 1);
  Pass(100);
  EXPECT_TRUE(Live("TStage4Boss1Exp").empty());
  EXPECT_TRUE(Live("TDangerAlarm").empty());
}

}  // namespace
