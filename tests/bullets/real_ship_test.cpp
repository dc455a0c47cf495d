// Every kind of enemy fire against the real gun ship, in the episode-1 scene
// loaded from the synthetic program folder: each class is made by name as the
// enemies make it, aimed at the ship. The harmful ones take shield off the
// ship's core and pay the graze bonus; the harmless segments pay nothing;
// each ends by itself. The same run played back from its recorded input (the
// ship flown by a scripted pilot) repeats step by step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/PlayerShip.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/WorldLinks.h"
#include "engine/base/Define.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "support/RealShipWorld.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace {

// A class of fire, made by name against the ship at (sx, sy). Most classes
// place their part's top-left corner at the point they are given, so the
// point is shifted to put the part's middle (or its pivot line) on the core.
struct FireCase {
  const char* Name;
  std::function<TObjectArgs(int sx, int sy)> Args;
  bool Graze;  // pays the graze bonus
  bool Core;   // takes shield off the core (aimed through it)
  int Steps;   // by then every object of the class has ended
};

const FireCase kFire[] = {
    {"TZ01Shot", [](int, int sy) { return TObjectArgs{600, sy}; }, true, true, 200},
    {"TZ01Shot2", [](int, int sy) { return TObjectArgs{600, sy, 2048, 6, 0.0}; }, true, true, 200},
    {"TZ01Shot3", [](int, int sy) { return TObjectArgs{600, sy, 2048, 6, 100, 0.0, 1.0}; }, true, true, 200},
    {"TBoss3Shot", [](int, int sy) { return TObjectArgs{600, sy - 16, 2048, 6, 100, 0.0, 1.0, 0}; }, true, true, 200},
    {"TEnergyBall", [](int sx, int sy) { return TObjectArgs{sx - 32, sy - 32, 60, 1.0}; }, true, true, 200},
    {"TEnergyBallBurst", [](int sx, int sy) { return TObjectArgs{sx - 64, sy - 64, 6, 80, 1.0}; }, true, true, 300},
    {"TFunBeamCore", [](int, int sy) { return TObjectArgs{600, sy, 2048, 1}; }, true, true, 400},
    {"TZBeamPart", [](int, int sy) { return TObjectArgs{600, sy, 2048, 8.0, true}; }, true, true, 200},
    {"TZBeamPart", [](int, int sy) { return TObjectArgs{600, sy, 2048, 8.0, false}; }, false, false, 200},
    {"TZBeamPart2", [](int, int sy) { return TObjectArgs{600, sy, 0.0, 0.0, 2048, 8.0, true}; }, true, true, 200},
    {"TSlowBeam", [](int, int sy) { return TObjectArgs{600, sy - 16, 2048, 200, 4.0, 1.0}; }, true, true, 300},
    {"TSpreadBeam", [](int sx, int sy) { return TObjectArgs{sx - 16, sy - 166, sx, sy, 4.0}; }, true, true, 300},
    {"T8WayBeam", [](int sx, int sy) { return TObjectArgs{sx + 200, sy}; }, true, false, 300},
    {"TZakoHomingCore", [](int sx, int sy) { return TObjectArgs{600, sy, sx, sy, 2048, 1}; }, true, false, 400},
    {"TZakoHomingCore2", [](int, int sy) { return TObjectArgs{600, sy, 2048, 3}; }, true, true, 400},
    {"TZakoHomingCore3", [](int, int sy) { return TObjectArgs{600, sy, 2048, 5.0, 0.2, 0}; }, true, true, 400},
    {"TBoss3Beam", [](int sx, int sy) { return TObjectArgs{600, sy, sx, sy}; }, true, true, 400},
    {"TEyeLaser", [](int, int sy) { return TObjectArgs{600, sy - 24, 2048}; }, true, true, 400},
    {"TOrthLaser", [](int sx, int sy) { return TObjectArgs{sx + 100, sy - 150, -5, 50}; }, true, true, 400},
    {"TCurvedLaser", [](int, int sy) { return TObjectArgs{600, sy, 2048, 0, 0.0, 0.2, 8.0, 0}; }, true, true, 400},
    {"TSpreadBeam2", [](int sx, int sy) { return TObjectArgs{sx + 200, sy, 0, 12.0}; }, true, true, 400},
};

class RealShipFire : public vltest::RealShipWorldTest {
 protected:
  // The gameplay state after a step: the world's counters and, in list
  // order, every object of the gameplay groups.
  uint64_t Hash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int64_t v) { h = (h ^ uint64_t(v)) * 1099511628211ull; };
    mix(world->Frame);
    mix(world->Score);
    mix(world->RandomSeed);
    mix(world->MotherShipHP);
    for (TOBJ* o : world->Items) {
      switch (o->Group) {
        case GroupPlayer: case GroupPlayerShot: case GroupEnemy: case GroupEnemyShot: case GroupPlayerMissile:
        case GroupEnemyMissile: case GroupSpawner: case GroupFunnel: case GroupObstacle: break;
        default: continue;
      }
      for (char c : o->Name) mix(c);
      mix(o->X);
      mix(o->Y);
      mix(o->HP);
      mix(o->Age);
      mix(o->Dead);
    }
    return h;
  }

  int CountLive(const std::string& name) const {
    int n = 0;
    for (TOBJ* o : world->Items)
      if (o->Name == name && !o->Dead) ++n;
    return n;
  }

};

TEST_F(RealShipFire, EachClassMadeByNameHurtsTheCoreAndPaysTheGrazeOrNotAndEnds) {
  for (const FireCase& c : kFire) {
    SCOPED_TRACE(c.Name);
    StartEpisodeOne(nullptr);
    if (HasFatalFailure()) return;
    // The ship settles where it starts.
    for (int i = 0; i < 5; ++i) world->Step();
    const int sx = ship->X, sy = ship->Y;
    const int32_t hp0 = ship->HP;
    const int64_t score0 = world->Score;
    factoryLog.clear();
    TOBJ* fire = SpawnObject(*world, c.Name, c.Args(sx, sy));
    ASSERT_NE(fire, nullptr) << (factoryLog.empty() ? "" : factoryLog[0]);
    for (int i = 0; i < c.Steps; ++i) world->Step();
    if (c.Core) {
      EXPECT_LT(ship->HP, hp0) << "the core took no damage";
    }
    if (c.Graze) {
      EXPECT_GT(world->Score, score0) << "no graze bonus";
    }
    if (!c.Graze && !c.Core) {
      EXPECT_EQ(ship->HP, hp0);
      EXPECT_EQ(world->Score, score0);
    }
    EXPECT_EQ(CountLive(c.Name), 0) << "still flying after " << c.Steps << " steps";
    EXPECT_TRUE(factoryLog.empty()) << factoryLog[0];
    world.reset();
  }
}

// The episode-1 enemies and the gun ship's shots meet: a row of fighters
// flying into the ship's fire is shot down for score.
TEST_F(RealShipFire, TheGunShipShootsDownARowOfFighters) {
  StartEpisodeOne(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 5; ++i) world->Step();
  ASSERT_NE(SpawnObject(*world, "TZ01Gene", {672, ship->Y, 0, false}), nullptr);
  plat::input::InjectKey('Z', true);
  for (int i = 0; i < 300; ++i) world->Step();
  plat::input::InjectKey('Z', false);
  EXPECT_GE(world->HitCount, 1) << "no fighter was shot down";
  EXPECT_GT(world->Score, 0);
}

TEST_F(RealShipFire, ARecordedRunPlaysBackStepByStep) {
  // The pilot weaves up and down by the frame; fire comes at fixed frames.
  auto pilot = [this] {
    const int f = world->Frame;
    plat::input::InjectKey(plat::app::VK_UP, (f / 40) % 2 == 0 && f % 120 < 80);
    plat::input::InjectKey(plat::app::VK_DOWN, (f / 40) % 2 == 1);
  };
  auto fire = [this] {
    const int f = world->Frame;
    if (f % 37 != 5 || f > 600) return;
    const FireCase& c = kFire[size_t(f / 37) % std::size(kFire)];
    SpawnObject(*world, c.Name, c.Args(world->PlayerX, world->PlayerY));
  };
  constexpr int kSteps = 700;

  StartEpisodeOne(nullptr);
  std::vector<uint64_t> live;
  for (int i = 0; i < kSteps; ++i) {
    pilot();
    fire();
    world->Step();
    live.push_back(Hash());
  }
  const int32_t liveHp = ship->HP;
  const int64_t liveScore = world->Score;
  EXPECT_LT(liveHp, FullShield) << "the fire never reached the ship";
  TReplayTracks tracks = *world->Replay;
  world.reset();
  plat::input::InjectReleaseAllKeys();

  // Played back with other visual luck and no keys held.
  RandSeed = 12345;
  StartEpisodeOne(&tracks);
  std::vector<uint64_t> played;
  for (int i = 0; i < kSteps; ++i) {
    fire();
    world->Step();
    played.push_back(Hash());
  }
  for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(live[i], played[i]) << "first difference at step " << i;
  EXPECT_EQ(ship->HP, liveHp);
  EXPECT_EQ(world->Score, liveScore);
}

}  // namespace
