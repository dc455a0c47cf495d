// The beam gunboat and its spawner: the beam's phases and segments, the
// graze only harmful segments pay, the waves, the glide that follows the
// scroll, the missiles and the escape.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "actors/StraightBeams.h"
#include "actors/enemies/Zako2Beams.h"
#include "core/Settings.h"
#include "engine/graphics/PolyJoint.h"
#include "tests/zako2b/zako2b_fixture.h"

namespace z2btest {
namespace {

using GunboatTest = Zako2bTest;

TEST_F(GunboatTest, BeamRunsItsFivePhasesAndOnlyTheFullBeamHarms) {
  auto* z = Spawn<TZako2_05>("TZako2_05", {600, 240, 600, 240, 0, 0});
  ASSERT_NE(z, nullptr);
  struct Segment {
    int Step, Phase, X;
    bool Harmful;
    float Thickness;
  };
  std::vector<Segment> segments;
  std::vector<std::pair<int, int>> runs;  // (phase, steps), in order
  int startStep = -1, lights = 0, sparks = 0, rings = 0;
  std::vector<std::string> sounds;
  for (int n = 1; n <= 170; ++n) {  // the first missile follows at step 175
    const int phase = z->State[0];  // the phase this step runs
    const size_t m = Mark();
    audio.clear();
    z->Move();
    for (TOBJ* o : Since(m, "TZBeamPart"))
      segments.push_back({n, phase, o->X - z->X, Spr(o).Collidable != 0, Spr(o).ScaleY});
    lights += int(Since(m, "TBLight").size());
    sparks += int(Since(m, "TParticle2").size());
    rings += int(Since(m, "TSRControl").size());
    for (const auto& a : audio) sounds.push_back(std::to_string(n) + " " + a);
    if (phase == 0) continue;
    if (startStep < 0) startStep = n;
    if (runs.empty() || runs.back().first != phase) runs.push_back({phase, 0});
    runs.back().second += 1;
  }
  // Started at flight step 20 (the 21st step), run from the next step on.
  EXPECT_EQ(startStep, 22);
  const std::vector<std::pair<int, int>> wantRuns{{1, 1}, {2, 70}, {3, 8}, {4, 40}, {5, 15}};
  EXPECT_EQ(runs, wantRuns);
  EXPECT_EQ(sounds, (std::vector<std::string>{"22 sound:16,8", "92 sound:21,10"}));
  EXPECT_EQ(rings, 1);
  EXPECT_EQ(sparks, 35) << "a spark on every even charge step";
  EXPECT_EQ(lights, 70 + 8 + 20 + 7);

  // Segments every third step of the last three phases, at the nose 80 px
  // further on (208 px left of the pivot).
  ASSERT_EQ(segments.size(), 2u + 13u + 5u);
  auto jitter = [](int step) { return double(GunboatBeamJitter[size_t(step % 6)]); };
  for (const Segment& s : segments) {
    SCOPED_TRACE(testing::Message() << "step " << s.Step);
    EXPECT_EQ(s.X, -208);
    EXPECT_EQ(s.Harmful, s.Phase == GunboatBeamFull);
  }
  // Ignition at c = 3 (step 95), the full beam, the last of the fade (c = 15).
  EXPECT_EQ(segments[0].Step, 95);
  EXPECT_NEAR(segments[0].Thickness, 1.2 + 0.009 * 3 + 0.05 * jitter(95), 1e-5);
  EXPECT_EQ(segments[2].Step, 103);
  EXPECT_NEAR(segments[2].Thickness, 1.0 + 0.05 * jitter(103), 1e-5);
  EXPECT_EQ(segments.back().Step, 155);
  EXPECT_NEAR(segments.back().Thickness, 1.0 - 0.057 * 15 + 0.02 * jitter(155), 1e-5);
  EXPECT_EQ(z->State[0], GunboatBeamNone);
}

TEST_F(GunboatTest, HarmlessSegmentsPayNoGraze) {
  CollisionOn = 1;
  // A ship whose graze box lies across the beam's path.
  auto& ship = *Add(new fxtest::TStandIn(world.get(), "TShip"));
  ship.Group = GroupPlayer;
  TJoint* box = ship.AddBlankPart(0, 268, 208, 64, 64, 1000, 1);
  box->Sprite->AddHitArea({0, 0}, {0, 64}, {64, 64}, {64, 0}, 2);
  box->Sprite->Collidable = 1;
  auto* z = Spawn<TZako2_05>("TZako2_05", {600, 240, 600, 240, 0, 0});
  ASSERT_NE(z, nullptr);
  std::vector<int> paid;
  for (int n = 1; n <= 170; ++n) {
    const int32_t before = world->Score;
    WorldStep();
    if (world->Score != before) paid.push_back(n);
  }
  // One bonus for each of the 13 harmful segments; the 7 harmless ones
  // cross the box as well and pay nothing.
  EXPECT_EQ(world->Score, 13 * 500);
  ASSERT_EQ(paid.size(), 13u);
  EXPECT_GT(paid.front(), 101) << "nothing before the full beam";
  EXPECT_LT(paid.back(), 141) << "nothing from the fade";
}

TEST_F(GunboatTest, WavesByPatternWithTheirCommanderAndScrollLag) {
  struct Case {
    int Pattern, Bonus, Scroll;
    std::vector<int> Steps, Ys, Targets;
    std::vector<bool> Commanders;
    int EndStep;
  };
  const std::vector<Case> cases{
      {0, 1, 5, {1, 9}, {100, 180}, {400, 400}, {false, true}, 9},
      {0, 2, 5, {1, 9}, {100, 180}, {400, 400}, {false, false}, 9},
      {1, 3, 5, {1, 9, 17, 25}, {100, 200, 300, 400}, {400, 400, 400, 400}, {false, false, false, true}, 33},
      // At scroll 11 Progress grows by 16 and the enemies are shifted 6 px a
      // step further: the second target is corrected by 5 x 6 px.
      {2, 0, 11, {1, 6}, {100, 260}, {400, 370}, {true, false}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.Pattern << " bonus " << c.Bonus);
    world->ScrollSpeed = c.Scroll;
    auto* g = Spawn<TZ02_5Gene>("TZ02_5Gene", {700, 100, c.Pattern, c.Bonus});
    ASSERT_NE(g, nullptr);
    std::vector<int> steps, ys, targets;
    std::vector<bool> commanders;
    int end = -1;
    for (int n = 1; n <= 60 && end < 0; ++n) {
      const size_t m = Mark();
      g->Move();
      for (TOBJ* o : Since(m, "TZako2_05")) {
        auto* z = static_cast<TZako2_05*>(o);
        steps.push_back(n);
        ys.push_back(z->Y);
        targets.push_back(z->TargetX);
        commanders.push_back(z->IsCommander);
        EXPECT_EQ(z->X, 700);
        EXPECT_EQ(z->TargetY, z->Y);
        EXPECT_EQ(z->Parts[0]->Sprite->GetColorComponent(2), z->IsCommander ? 64 : 255) << "commander tint";
      }
      if (g->Dead) end = n;
    }
    EXPECT_EQ(steps, c.Steps);
    EXPECT_EQ(ys, c.Ys);
    EXPECT_EQ(targets, c.Targets);
    EXPECT_EQ(commanders, c.Commanders);
    EXPECT_EQ(end, c.EndStep);
  }
}

TEST_F(GunboatTest, GlidesWithTheScrollFiresThreeMissilesAndEscapesLeft) {
  // The glide target travels with the world's shift of the enemies during a
  // boost: 6 px a step at scroll 11.
  world->ScrollSpeed = 11;
  auto* boosted = Spawn<TZako2_05>("TZako2_05", {700, 100, 400, 100, 0, 0});
  boosted->Move();
  const int32_t t0 = boosted->Parts[0]->TargetX;
  EXPECT_EQ(t0, 400);
  for (int i = 0; i < 5; ++i) boosted->Move();
  EXPECT_EQ(boosted->Parts[0]->TargetX, 400 - 5 * 6);

  world->ScrollSpeed = 5;
  auto* z = Spawn<TZako2_05>("TZako2_05", {700, 100, 400, 100, 0, 0});
  std::vector<int> missileSteps;
  int flashes = 0, beams = 0, end = -1;
  for (int n = 1; n <= 2000 && end < 0; ++n) {
    const size_t m = Mark();
    z->Move();
    for (TOBJ* o : Since(m, "TZ05Missile")) {
      missileSteps.push_back(n);
      EXPECT_EQ(o->X, z->X);
      EXPECT_EQ(o->Y, z->Y);
    }
    flashes += int(Since(m, "TMissileFlash").size());
    beams += int(Since(m, "TZBeamPart").size());
    if (z->Dead) end = n;
  }
  EXPECT_EQ(beams, 20);
  EXPECT_EQ(missileSteps, (std::vector<int>{175, 205, 235}));
  EXPECT_EQ(flashes, 3);
  ASSERT_GT(end, 0);
  EXPECT_LT(z->X, -64);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 1000);
  EXPECT_EQ(CountLive("TMotherShipDamaged"), 1);
  EXPECT_EQ(world->Score, 0);
}

TEST_F(GunboatTest, ShotsFlashItAndAKillPaysWithALargeExplosion) {
  auto* z = Spawn<TZako2_05>("TZako2_05", {400, 200, 400, 200, 0, 1});
  z->Move();
  z->Hit(Missile(400, 200, 30, 4));
  EXPECT_EQ(Spr(z).GetColorComponent(1), 0);
  EXPECT_EQ(Spr(z, 1).GetColorComponent(1), 255) << "only the hull flashes";
  z->Hit(Missile(400, 200, 30, 4));
  EXPECT_EQ(z->HP, 0);
  const size_t m = Mark();
  z->Move();
  EXPECT_TRUE(z->Dead);
  EXPECT_EQ(Since(m, "TExplarge").size(), 1u);
  // 10000 x 4, and a commander's bonus doubled (hit count 1 x 5000 x 2).
  EXPECT_EQ(world->Score, 40000 + 10000);
}

TEST_F(GunboatTest, DestroyedWhileChargingItLeavesNoBeamAndFiredSegmentsFlyOn) {
  auto liveSegments = [this](double* sumX) {
    int n = 0;
    if (sumX) *sumX = 0;
    for (TOBJ* o : world->Items)
      if (o->Name == "TZBeamPart" && !o->Dead) {
        ++n;
        if (sumX) *sumX += Spr(o).X;
      }
    return n;
  };
  // Killed in the middle of its charge: no segment ever comes.
  auto* charging = Spawn<TZako2_05>("TZako2_05", {600, 240, 600, 240, 0, 0});
  for (int n = 1; n <= 50; ++n) charging->Move();
  ASSERT_EQ(charging->State[0], GunboatBeamCharge);
  charging->HP = 0;
  charging->Move();
  ASSERT_TRUE(charging->Dead);
  for (int n = 0; n < 150; ++n) WorldStep();
  EXPECT_EQ(Held("TZBeamPart"), 0);

  // Killed while its full beam runs: what it fired flies on without it.
  auto* firing = Spawn<TZako2_05>("TZako2_05", {600, 240, 600, 240, 0, 0});
  for (int n = 1; n <= 110; ++n) firing->Move();
  ASSERT_EQ(firing->State[0], GunboatBeamFull);
  double before = 0, after = 0;
  const int fired = liveSegments(&before);
  ASSERT_GT(fired, 0);
  firing->HP = 0;
  firing->Move();
  ASSERT_TRUE(firing->Dead);
  WorldStep();
  WorldStep();
  EXPECT_EQ(liveSegments(&after), fired);
  EXPECT_NE(after, before);
}

}  // namespace
}  // namespace z2btest
