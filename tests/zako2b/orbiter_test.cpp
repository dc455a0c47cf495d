// The last boss's orbiters: the circle that shrinks to its final radius,
// the minion count every orbiter lowers once however it ends, the beam hung
// on its root, and the end when the circled object is gone. The orders of
// killing orbiters, beams and the circled object are run under the address
// sanitizer in the sanitizer build.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "actors/StraightBeams.h"
#include "actors/enemies/Zako2Beams.h"
#include "engine/graphics/PolyJoint.h"
#include "tests/core/world_fixture.h"
#include "tests/zako2b/zako2b_fixture.h"

namespace z2btest {
namespace {

class OrbiterTest : public Zako2bTest {
 protected:
  // The object whose root joint the orbiters circle (the boss), with its
  // root at (320, 200).
  vltest::TProbe* Boss() {
    auto* b = new vltest::TProbe(world.get(), "TBoss", GroupOverlay);
    b->WithPart(320, 200);
    world->Add(b);
    return b;
  }
  // An orbiter as the boss makes it: final radius 120, angle step 6.
  TZako2_05_2* Orbiter(TOBJ* boss, int angle) {
    auto* o = Spawn<TZako2_05_2>("TZako2_05_2", {boss->Parts[0], 320, 200, angle, 120, 6, 0, 0});
    EXPECT_NE(o, nullptr);
    return o;
  }
  static TZBeam2* BeamOf(TZako2_05_2* o) { return o->Beam.Get(); }
  // Whether the joint lists the child.
  static bool Holds(const TJoint* j, const TJoint* child) { return j->IndexOf(child) >= 0; }
};

TEST_F(OrbiterTest, EightOrbitersTakeTheMinionCountFromEightToZero) {
  TOBJ* boss = Boss();
  std::vector<TZako2_05_2*> orbiters;
  for (int k = 0; k < 8; ++k) orbiters.push_back(Orbiter(boss, 512 * k));
  world->BossMinionCount = 8;
  EXPECT_EQ(CountLive("TZBeam2"), 8);
  for (auto* o : orbiters) EXPECT_TRUE(Holds(o->Parts[0], BeamOf(o)->Parts[0])) << "the beam hangs on the hull";

  // 290 steps from radius 700 to 120; each hull then sits on its circle.
  for (int n = 0; n < 291; ++n) WorldStep();
  for (auto* o : orbiters) {
    EXPECT_EQ(o->Radius, 120);
    const float dx = RX(o) - 320, dy = RY(o) - 200;
    EXPECT_NEAR(std::hypot(dx, dy), 120.0, 1.0);
    EXPECT_EQ(o->Parts[0]->Angle, (o->OrbitAngle - 6 + 2048) & 4095) << "facing the centre";
  }

  // Three are shot down at different times; the others time out.
  std::vector<int> counts;
  int32_t lastCount = world->BossMinionCount;
  bool lastShot = false;
  for (int n = 291; n <= 1400; ++n) {
    if (n == 400) orbiters[1]->Hit(Shot(60));
    if (n == 700) orbiters[4]->Hit(Shot(60));
    // Shot in the step in which the ages pass 1320.
    if (!lastShot && orbiters[6]->Age == 1320) {
      orbiters[6]->Hit(Shot(60));
      lastShot = true;
    }
    WorldStep();
    if (world->BossMinionCount != lastCount) counts.push_back(world->BossMinionCount);
    lastCount = world->BossMinionCount;
  }
  EXPECT_EQ(counts, (std::vector<int>{7, 6, 0})) << "the five left and the last shot end in one step";
  EXPECT_EQ(world->BossMinionCount, 0);
  EXPECT_EQ(Held("TZako2_05_2"), 0);
  EXPECT_EQ(Held("TZBeam2"), 0);
  EXPECT_EQ(world->Score, 3 * 50000) << "time-outs pay nothing";
}

TEST_F(OrbiterTest, DefeatedAsItsAgePasses1320CountsOnceAndDetachesItsBeamOnce) {
  TOBJ* boss = Boss();
  auto* o = Orbiter(boss, 0);
  world->BossMinionCount = 1;
  while (o->Age < 1320) WorldStep();
  TZBeam2* beam = BeamOf(o);
  ASSERT_NE(beam, nullptr);
  TJoint* root = o->Parts[0];
  TJoint* haze = o->Parts[1];
  TJoint* glow = beam->Parts[0];
  ASSERT_NE(haze, nullptr);
  ASSERT_TRUE(Holds(root, haze));
  // A watcher killed in the same step, listed after the orbiter and its
  // beam: its teardown runs after theirs, before anything is released.
  bool watched = false;
  auto* watcher = new vltest::TProbe(world.get(), "TWatcher", GroupOverlay);
  watcher->OnMove = [&](vltest::TProbe& self) {
    if (o->Dead) self.Kill();
  };
  watcher->OnTeardown = [&](vltest::TProbe&) {
    watched = true;
    EXPECT_TRUE(Holds(root, haze)) << "the second kill must not take another child off the hull";
    EXPECT_FALSE(Holds(root, glow));
    int children = 0;
    for (TJoint* c : root->Items) children += c != nullptr;
    EXPECT_EQ(children, 1);
  };
  world->Add(watcher);

  std::vector<std::string> log;
  fxtest::ScopedStandIns s({"TExpmiddle", "TExplarge"}, &log);
  o->Hit(Shot(60));
  WorldStep();  // Age 1321: defeated, then killed by its age in the same step
  EXPECT_TRUE(o->Dead);
  EXPECT_TRUE(beam->Dead);
  EXPECT_EQ(world->BossMinionCount, 0);
  EXPECT_EQ(world->Score, 50000);
  EXPECT_EQ(log.size(), 2u);
  WorldStep();
  EXPECT_TRUE(watched);
  EXPECT_EQ(world->BossMinionCount, 0);
}

TEST_F(OrbiterTest, EndsAsOnAClearedStageOnceTheCircledObjectIsGone) {
  struct Case {
    const char* Name;
    std::function<void(TOBJ* boss)> End;
    bool BossAddedLate = false;  // it made its orbiters before it joined the world
  };
  const std::vector<Case> cases{
      {"stage cleared", [this](TOBJ*) { world->StageCleared = true; }},
      {"boss freed", [](TOBJ* boss) { boss->Kill(); }},
      {"boss added after its orbiters, then freed", [](TOBJ* boss) { boss->Kill(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    world->StageCleared = false;
    auto* boss = new vltest::TProbe(world.get(), "TBoss", GroupOverlay);
    boss->WithPart(320, 200);
    if (!c.BossAddedLate) world->Add(boss);
    TObjectRef<> bossRef(boss);
    auto* o = Orbiter(boss, 1024);
    if (c.BossAddedLate) world->Add(boss);
    world->BossMinionCount = 1;
    for (int n = 0; n < 50; ++n) WorldStep();
    const float x = RX(o), y = RY(o);
    std::vector<std::string> log;
    fxtest::ScopedStandIns s({"TExpmiddle"}, &log);
    c.End(boss);
    WorldStep();  // the boss leaves the list before the orbiter moves
    EXPECT_TRUE(o->Dead);
    EXPECT_EQ(world->BossMinionCount, 0);
    // The explosion where it stood, no turn of its own; no score.
    EXPECT_EQ(log, (std::vector<std::string>{"TExpmiddle(" + std::to_string(int(x)) + "," + std::to_string(int(y)) +
                                             ",0,0,0)"}));
    EXPECT_EQ(world->Score, 0);
    WorldStep();
    EXPECT_EQ(Held("TZako2_05_2"), 0);
    EXPECT_EQ(Held("TZBeam2"), 0);
    if (TOBJ* b = bossRef.Get()) b->Kill();
    WorldStep();
  }
}

TEST_F(OrbiterTest, OrbitersBeamsAndTheBossKilledInAnyOrder) {
  struct Case {
    const char* Name;
    // Steps of (what is killed, then a world step).
    std::vector<std::function<void(TOBJ* boss, TZako2_05_2* o, TZBeam2* b)>> Kills;
    int WantCount;
    bool BeamLeft = false;  // the beam outlives the steps
  };
  using K = std::function<void(TOBJ*, TZako2_05_2*, TZBeam2*)>;
  const K beam = [](TOBJ*, TZako2_05_2*, TZBeam2* b) { b->Kill(); };
  const K orbiter = [](TOBJ*, TZako2_05_2* o, TZBeam2*) { o->Kill(); };
  const K both = [](TOBJ*, TZako2_05_2* o, TZBeam2* b) {
    o->Kill();
    b->Kill();
    o->Kill();
  };
  const K boss = [](TOBJ* bo, TZako2_05_2*, TZBeam2*) { bo->Kill(); };
  const K nothing = [](TOBJ*, TZako2_05_2*, TZBeam2*) {};
  const std::vector<Case> cases{
      {"beam, then orbiter", {beam, nothing, orbiter}, 0},
      {"orbiter", {orbiter}, 0},
      {"orbiter and beam in one step", {both}, 0},
      {"boss", {boss, nothing}, 0},
      {"boss and orbiter in one step", {[](TOBJ* bo, TZako2_05_2* o, TZBeam2*) {
                                          o->Kill();
                                          bo->Kill();
                                        }},
       0},
      {"beam only", {beam, nothing}, 1},
      {"nothing: the world frees them all", {nothing}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    world = std::make_unique<TOBJList>(nullptr);
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    TOBJ* bo = Boss();
    auto* o = Orbiter(bo, 2048);
    TZBeam2* b = BeamOf(o);
    TObjectRef<TZako2_05_2> ref(o);
    world->BossMinionCount = 1;
    for (int n = 0; n < 20; ++n) WorldStep();
    TJoint* root = o->Parts[0];
    TJoint* glow = b->Parts[0];
    for (const K& k : c.Kills) {
      k(bo, o, b);
      WorldStep();
    }
    for (int n = 0; n < 3; ++n) WorldStep();
    EXPECT_EQ(world->BossMinionCount, c.WantCount);
    if (ref.Get()) {
      // Still circling; the glow of a freed beam is off its hull.
      const bool beamLeft = Held("TZBeam2") > 0;
      EXPECT_EQ(Holds(root, glow), beamLeft);
      EXPECT_EQ(beamLeft, c.BeamLeft);
    }
    world.reset();  // frees whatever is left
  }
  world = std::make_unique<TOBJList>(nullptr);
}

}  // namespace
}  // namespace z2btest
