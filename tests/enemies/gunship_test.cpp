// The episode-1 gunship and the enemy homing missile.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/Missile.h"
#include "actors/Zako05.h"
#include "tests/enemies/enemies_fixture.h"

namespace entest {
namespace {

// The Gunship helper takes a position, a path, a missile start and a commander flag; a missile
// start of -1 keeps the pod shut.
class GunshipTest : public EnemyTest {
 protected:
  TZako05* Gunship(int x, int y, int path = 0, int missiles = 0, bool commander = false) {
    return Add(new TZako05(world.get(), x, y, path, missiles, commander));
  }
};

TEST_F(GunshipTest, EntersCountsItsPathAndSinksAfter4500ScrollUnits) {
  auto* z = Gunship(400, 500, 0, -1);
  int appearAt = -1, swayAt = -1, sinkAt = -1;
  for (int n = 1; n <= 1000 && !z->Dead; ++n) {
    // Cleared each step so the appearance sound is matched to the step that played it.
    audio.clear();
    const int state = z->PathState;
    z->Move();
    for (const auto& a : audio)
      if (a == "sound:12,5") appearAt = n;
    // PathState 0 to 1 marks the start of the sway; any change into 3 marks the sink.
    if (state == 0 && z->PathState == 1) swayAt = n;
    if (state != 3 && z->PathState == 3) sinkAt = n;
  }
  // 500 - 3 k > 400 for the first 34 steps; the 35th is the first counted.
  EXPECT_EQ(appearAt, 35);
  // The sway begins 127 steps after the first counted step.
  EXPECT_EQ(swayAt, 35 + 127);
  // ScrolledSince grows by 5 at the end of each step: 4505 > 4500 in step 902.
  EXPECT_EQ(sinkAt, 902);
  // Path 1 drops in from above.
  auto* top = Gunship(400, 0, 1, -1);
  top->Move();
  EXPECT_EQ(top->Y, 4);
}

TEST_F(GunshipTest, KeepsPaceWithABoostingShip) {
  world->ScrollSpeed = 11;
  auto* z = Gunship(-400, 398, 0, -1);
  z->Move();
  // The boost is decided at the first counted step: scroll 11 is above 9 and X -400 is below 200.
  EXPECT_TRUE(z->Boosting) << "scroll above 9 and X below 200 at the first counted step";
  float top = 0;
  for (int i = 0; i < 120; ++i) {
    z->Move();
    top = std::max(top, z->SideSpeed);
  }
  // SideSpeed climbs toward 8 over the 120 steps; the tolerance allows for float steps.
  EXPECT_NEAR(top, 8.0f, 0.11f);
  EXPECT_TRUE(z->Boosting) << "the boost ends only when the scroll is back to 5";
  world->ScrollSpeed = 5;
  // The boost must end within five steps once the scroll speed is back to 5.
  for (int i = 0; i < 5 && z->Boosting; ++i) z->Move();
  EXPECT_FALSE(z->Boosting);
}

TEST_F(GunshipTest, MissileSalvoHeadingsByMissileStart) {
  struct Case {
    int Set;
    std::vector<int> Headings;
  };
  // Set is the missile start. Start 1 and start 0 give different three-missile fans, and start 2
  // fires none.
  for (const Case& c : std::vector<Case>{{1, {500, 3846, 0}}, {0, {3596, 125, 3721}}, {2, {}}}) {
    auto* z = Gunship(400, 300, 0, c.Set);
    z->MissileSalvoActive = true;
    size_t m = Mark();
    int flashes = 0;
    // 89 calls run a whole salvo. At its end the salvo flag is cleared and MissileStep goes back
    // to 0.
    for (int i = 0; i < 89; ++i) {
      size_t f = Mark();
      z->FireMissiles();
      flashes += int(Since(f, "TMissileFlash").size());
    }
    EXPECT_FALSE(z->MissileSalvoActive);
    EXPECT_EQ(z->MissileStep, 0);
    std::vector<int> h;
    // Headings are masked to 0..4095 before the compare.
    for (TOBJ* o : Since(m, "TZ05Missile")) h.push_back(static_cast<TZ05Missile*>(o)->Heading & 4095);
    EXPECT_EQ(h, c.Headings) << "set " << c.Set;
    // Every set flashes three times, set 2 included, though it fires no missile.
    EXPECT_EQ(flashes, 3);
  }
  // MissileStart -1 never opens the pod.
  auto* none = Gunship(400, 300, 0, -1);
  size_t m = Mark();
  for (int i = 0; i < 400; ++i) none->Move();
  EXPECT_TRUE(Since(m, "TZ05Missile").empty());
  EXPECT_FALSE(none->MissileSalvoActive);
}

TEST_F(GunshipTest, TheBeamIsHarmfulOnlyInItsMiddleSegments) {
  std::vector<std::string> log;
  fxtest::ScopedStandIns s({"TZBeamPart"}, &log);
  auto* z = Gunship(400, 300);
  z->BeamActive = true;
  const size_t m = Mark();
  std::vector<int> harmful, harmless;
  for (int k = 0; k <= 157; ++k) {
    log.clear();
    z->FireBeam(2048);
    for (const auto& e : log) (e.ends_with(",1)") ? harmful : harmless).push_back(k);
  }
  std::vector<int> want;
  // Harmful segments come every third call from 102 to 138. Harmless ones run from 93 to 156, so
  // no segment is built before call 93.
  for (int k = 102; k <= 138; k += 3) want.push_back(k);
  EXPECT_EQ(harmful, want);
  EXPECT_EQ(harmless.front(), 93);
  EXPECT_EQ(harmless.back(), 156);
  EXPECT_FALSE(z->BeamActive);
  EXPECT_EQ(z->BeamStep, 0);
  // Every light of the beam has its distortion ball beside it (extra effects on).
  EXPECT_EQ(Since(m, "TBallKage").size(), Since(m, "TBLight").size());
  EXPECT_GT(Since(m, "TBLight").size(), 100u);
}

TEST_F(GunshipTest, TheCannonAimsOnlyWithinItsArc) {
  auto* z = Gunship(400, 300);
  // Targets out of reach leave the barrel at the arc's ends: 3000 stops at 2420, and 0 stops at
  // 1316.
  for (int k = 0; k <= 90; ++k) z->FireBeam(3000);  // up and back: out of reach
  EXPECT_EQ(z->BeamAngle, 2420);
  auto* y = Gunship(400, 300);
  for (int k = 0; k <= 90; ++k) y->FireBeam(0);
  EXPECT_EQ(y->BeamAngle, 1316);
  auto* on = Gunship(400, 300);
  for (int k = 0; k <= 90; ++k) on->FireBeam(1900);
  // A reachable target of 1900 ends at 1904, within 7 of it.
  EXPECT_EQ(on->BeamAngle, 1904) << "stops within 7 of its target";
}

TEST_F(GunshipTest, ABeamIsSkippedBelowY450) {
  auto* z = Gunship(400, 460, 0, -1);
  // With VertSpeed 0 the gunship stays at y 460, and 180 steps bring no beam.
  z->VertSpeed = 0;  // hold it low
  for (int i = 0; i < 180; ++i) z->Move();
  EXPECT_FALSE(z->BeamActive);
}

TEST_F(GunshipTest, BladeKillsSpinOutAndDieInTheSameStep) {
  struct Case {
    int Damage;
    std::vector<int> Spins;
  };
  // The first spin is four times the damage: 90 gives 360 and 5 gives 20. It holds for three
  // steps, then each step keeps 0.6 of it, truncated: 360, 216, 129 (129.6), 77 and on down to 0.
  for (const Case& c : std::vector<Case>{{90, {360, 360, 360, 216, 129, 77, 46, 27, 16, 9, 5, 3, 1, 0}},
                                          {5, {20, 20, 20, 12, 7, 4, 2, 1, 0}}}) {
    // The ship below the gunship gives a positive spin; in the last case it is above, and the spin
    // is -20.
    world->PlayerY = 480;  // below the gunship: a positive spin
    auto* z = Gunship(400, 300, 0, -1);
    z->HP = c.Damage;
    z->Hit(Blade(400, 300, c.Damage, 1));
    EXPECT_EQ(z->SliceSpin, c.Spins[0] * 1);
    std::vector<int> spins;
    int diedAt = -1;
    for (int n = 1; n <= 20 && !z->Dead; ++n) {
      z->Move();
      spins.push_back(z->SliceSpin);
      if (z->Dead) diedAt = n;
    }
    EXPECT_EQ(spins, c.Spins);
    // The gunship dies in the same Move that brings the spin to 0, so the step count equals the
    // list length.
    EXPECT_EQ(diedAt, int(c.Spins.size())) << "defeated in the Move that ends the spin";
    EXPECT_EQ(z->ScoreMultiplier, 1);
  }
  world->PlayerY = 100;
  auto* up = Gunship(400, 300, 0, -1);
  up->HP = 5;
  up->Hit(Blade(400, 300, 5, 1));
  EXPECT_EQ(up->SliceSpin, -20);
  // A sliced gunship stops colliding right away.
  EXPECT_EQ(Spr(up).Collidable, 0);
}

TEST_F(GunshipTest, FlashFeedbackOncePerSerialAndRestoredTwoStepsLater) {
  auto* z = Gunship(400, 300, 0, -1);
  for (int i = 0; i < 3; ++i) z->Move();  // past the restore of Age 2
  const float x0 = RX(z);
  // Three hits with attack serial 7 take 5 only once, from 240 to 235.
  for (int i = 0; i < 3; ++i) z->Hit(Blade(400, 300, 5, 7));
  EXPECT_EQ(z->HP, 235) << "once per attack serial";
  z->Hit(Blade(400, 300, 5, 8));
  EXPECT_EQ(z->HP, 230);
  // The hit flash sets green to 0 on both sprites, and the root is pushed 6 px.
  EXPECT_EQ(Spr(z, 0).GetColorComponent(1), 0);
  EXPECT_EQ(Spr(z, 1).GetColorComponent(1), 0);
  EXPECT_FLOAT_EQ(RX(z), x0 + 6);
  const float moved = RX(z);
  z->Move();
  EXPECT_EQ(Spr(z, 0).GetColorComponent(1), 0);
  const float afterOne = RX(z);
  z->Move();
  // Two Moves later the colour is back.
  EXPECT_EQ(Spr(z, 0).GetColorComponent(1), 255);
  EXPECT_EQ(Spr(z, 1).GetColorComponent(1), 255);
  // The restore moves the root 3 px back on top of the path's own step.
  EXPECT_NEAR(RX(z) - afterOne, (afterOne - moved) - 3.0f, 0.5f);
  // Shots hurt on every touch.
  z->Hit(Shot(5));
  z->Hit(Shot(5));
  EXPECT_EQ(z->HP, 220);
}

TEST_F(GunshipTest, EscapesBelowAndAboveCostTheMothership1000) {
  // Below y 680 or above y -200 is an escape costing 1000; y 670 is still inside.
  for (int y : {681, -201}) {
    world->MotherShipHP = FullMotherShipHP;
    auto* z = Gunship(400, y, 0, -1);
    z->VertSpeed = 0;
    z->Move();
    EXPECT_TRUE(z->Dead) << y;
    EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 1000);
  }
  world->MotherShipHP = FullMotherShipHP;
  auto* z = Gunship(400, 670, 0, -1);
  z->Move();
  EXPECT_FALSE(z->Dead);
  EXPECT_EQ(world->Score, 0);
}

TEST_F(GunshipTest, AMissileKillScoresWithItsMultiplier) {
  auto* z = Gunship(400, 300, 0, -1, true);
  z->HP = 5;
  z->Hit(Missile(300, 300, 5, 4));
  z->Move();
  EXPECT_TRUE(z->Dead);
  // The gunship's 50000 is scaled by the missile's multiplier of 4, and the commander bonus for
  // the one kill is doubled.
  EXPECT_EQ(world->Score, 50000 * 4 + 5000 * 2);
}

// --- the missile ---

TEST_F(GunshipTest, MissileTurnAndSpeedTables) {
  // The divisor is 5 up to age 20 and grows after it: 8 at 21, 65 at 40.
  EXPECT_EQ(EnemyMissileDivisor(0), 5);
  EXPECT_EQ(EnemyMissileDivisor(20), 5);
  EXPECT_EQ(EnemyMissileDivisor(21), 8);
  EXPECT_EQ(EnemyMissileDivisor(40), 65);
  // The turn closes a fifth of the gap: from 0 toward 1000 gives 200. From 100 toward 4000 the
  // short way runs through 0, a gap of -196, so the heading goes to 61; the reverse goes to 4039.
  EXPECT_EQ(EnemyMissileTurn(0, 1000, 5), 200);
  EXPECT_EQ(EnemyMissileTurn(1000, 0, 5), 800);
  EXPECT_EQ(EnemyMissileTurn(100, 4000, 5), 61) << "the turn through angle 0";
  EXPECT_EQ(EnemyMissileTurn(4000, 100, 5), 4039);
  world->PlayerX = 2000;
  world->PlayerY = 100;
  auto* m = Add(new TZ05Missile(world.get(), 100, 84, 7));  // heading 0, straight at the ship
  std::vector<int> steps;
  float last = RX(m);
  for (int i = 0; i < 11; ++i) {
    m->Move();
    steps.push_back(int(std::lround(RX(m) - last)));
    last = RX(m);
  }
  // Speed steps: 5 for five steps, 6 for the next five, then 7.
  EXPECT_EQ(steps, (std::vector<int>{5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 7}));
}

TEST_F(GunshipTest, MissileGrazeAndCoreInOneStepLeaveItAlive) {
  auto* m = Add(new TZ05Missile(world.get(), 300, 240, 0));
  // Graze and core in one touch pay the 500 graze and set the latch, and the missile lives.
  m->Hit(ShipParts({0, 1}));
  EXPECT_FALSE(m->Dead);
  EXPECT_EQ(world->Score, 500);
  m->Hit(ShipParts({0, 1}));
  // The next core touch, with the latch set, destroys it.
  EXPECT_TRUE(m->Dead) << "the core, once the latch is set";
  auto* b = Add(new TZ05Missile(world.get(), 300, 240, 0));
  b->Hit(ShipParts({0, 17}));
  EXPECT_TRUE(b->Dead) << "the blade cuts it even while grazing";
  auto* s = Add(new TZ05Missile(world.get(), 300, 240, 0));
  s->Hit(Shot(5));
  EXPECT_TRUE(s->Dead);
  // The 1000 is the two grazes; destroying missiles pays nothing.
  EXPECT_EQ(world->Score, 1000) << "no score for missiles";
}

TEST_F(GunshipTest, MissileTrailFadesWhenItEnds) {
  auto* m = Add(new TZ05Missile(world.get(), 300, 240, 0));
  m->Move();
  m->Move();
  // The trail exists after two Moves.
  ASSERT_TRUE(m->Tail);
  auto* tail = m->Tail.Get();
  m->Kill();
  // Killing the missile sets its trail Dying instead of removing it at once.
  EXPECT_TRUE(tail->Dying);
  // It leaves by the wide field without cost.
  auto* out = Add(new TZ05Missile(world.get(), 740, 240, 7));
  world->PlayerX = 800;
  out->Move();
  EXPECT_TRUE(out->Dead);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP);
}

}  // namespace
}  // namespace entest
