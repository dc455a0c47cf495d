// The sprayer and the dodging beam turret.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "actors/EnemyShots.h"
#include "actors/enemies/Zako2Turrets.h"
#include "tests/zako2/zako2_fixture.h"
#include "tools/fixtures/SpiderDefinitions.h"

namespace z2test {
namespace {

class SprayerTest : public Zako2Test {
 protected:
  TZako2_02* Sprayer(int x, int y, int tx, int ty, int path) {
    return Add(new TZako2_02(world.get(), x, y, tx, ty, 0, 0, path, false));
  }
};

TEST_F(SprayerTest, FirstBulletAtAge64HundredthAtTheEndOfTheSprayThenLeavesForACost) {
  auto* z = Sprayer(700, 240, 500, 240, 0);
  std::vector<int> at;
  int diedAt = 0;
  for (int n = 1; n <= 2000 && !z->Dead; ++n) {
    for (TOBJ* o : StepObject(z, "TZ01Shot2")) {
      auto* b = static_cast<TZ01Shot2*>(o);
      EXPECT_GE(b->Speed, 2);
      EXPECT_LE(b->Speed, 5);
      at.push_back(n);
    }
    if (z->Dead) diedAt = n;
  }
  ASSERT_EQ(at.size(), 100u);
  // 61 steps of gliding, then a bullet at every third count of the spray.
  EXPECT_EQ(at.front(), 64);
  EXPECT_EQ(at.back(), 61 + 300);
  EXPECT_EQ(SoundCount("sound:24,9"), 100);
  ASSERT_NE(diedAt, 0);
  EXPECT_LT(z->X, -64);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 1500);
}

TEST_F(SprayerTest, KeepsPaceWithABoostUpToSixPixelsAStep) {
  auto* z = Sprayer(300, 240, 0, 0, 1);  // spins only
  world->ScrollSpeed = 11;
  for (int n = 1; n <= 14; ++n) z->Move();
  EXPECT_LT(z->Drift, 6.0f);
  z->Move();
  z->Move();
  EXPECT_FLOAT_EQ(z->Drift, 6.0f);
  const float x = RX(z);
  z->Move();
  EXPECT_FLOAT_EQ(RX(z) - x, 6.0f);
  world->ScrollSpeed = 5;
  for (int n = 1; n <= 14; ++n) z->Move();
  EXPECT_GT(z->Drift, 0.0f);
  z->Move();
  z->Move();
  EXPECT_FLOAT_EQ(z->Drift, 0.0f);
  EXPECT_TRUE(StepObject(z, "TZ01Shot2").empty());
}

TEST_F(SprayerTest, AllFivePartsFlashAndTheCommanderIsNotTinted) {
  auto* z = Add(new TZako2_02(world.get(), 300, 240, 0, 0, 0, 0, 1, true));
  for (int p = 0; p < 5; ++p) EXPECT_EQ(z->Parts[size_t(p)]->Sprite->GetColorComponent(2), 255);
  z->Hit(Shot(10));
  EXPECT_EQ(z->HP, 190);
  for (int p = 0; p < 5; ++p) EXPECT_EQ(z->Parts[size_t(p)]->Sprite->GetColorComponent(1), 0) << p;
  z->Move();
  z->Move();
  for (int p = 0; p < 5; ++p) EXPECT_EQ(z->Parts[size_t(p)]->Sprite->GetColorComponent(1), 255) << p;
}

class TurretTest : public Zako2Test {
 protected:
  TZako2_04* Turret(int x, int y, int pattern) { return Add(new TZako2_04(world.get(), x, y, pattern, false)); }
  std::vector<int32_t> RowAngles() const {
    std::vector<int32_t> r;
    for (int m = 22; m <= 26; ++m)
      for (const auto& row : world->MotionDefs[size_t(m)].Rows) r.push_back(row.Angle);
    return r;
  }
};

TEST_F(TurretTest, BuiltFromDefinitionFourWithItsOverlays) {
  ExEffects = 0;
  auto* plain = Turret(400, 240, 1);
  const int defParts = int(vlfix::SpiderParts().size());
  EXPECT_EQ(plain->PartCount, defParts + 1);
  ExEffects = 1;
  auto* glowing = Turret(400, 240, 0);
  EXPECT_EQ(glowing->PartCount, 2 * defParts + 2);
  // The large overlay is the last part and fades out in 16 steps.
  TSpriteEX& large = *glowing->Parts[size_t(glowing->PartCount - 1)]->Sprite;
  EXPECT_EQ(large.Priority, 14500);
  for (int n = 0; n < 16; ++n) glowing->Move();
  EXPECT_EQ(large.GetColorComponent(0), 0);
  EXPECT_EQ(glowing->Damage, 0);
  EXPECT_EQ(glowing->HP, 40);
}

TEST_F(TurretTest, BeamAskedAt240ChargesFrom241AndFiresAt303) {
  Ship(100, 40);  // never level with it: no dodging
  auto* z = Turret(500, 300, 0);
  world->ScrollSpeed = 8;  // holds its place
  int askedAt = 0, chargeAt = 0;
  std::vector<int> fired;
  for (int n = 1; n <= 430; ++n) {
    audio.clear();
    const int beams = Made(z, "TFunBeamCore");
    if (askedAt == 0 && z->State[3] == 1) askedAt = n;
    if (chargeAt == 0 && SoundCount("sound:16,8") == 1) chargeAt = n;
    if (beams > 0) {
      EXPECT_EQ(beams, 1);
      EXPECT_EQ(SoundCount("sound:17,9"), 1);
      fired.push_back(n);
    }
  }
  EXPECT_EQ(askedAt, 240);
  EXPECT_EQ(chargeAt, 241);
  EXPECT_EQ(fired, (std::vector<int>{303, 423}));
}

TEST_F(TurretTest, MotionRowsAreAsLoadedAfterEveryStepAndTheBodyTurnsToTheShip) {
  const std::vector<int32_t> loaded = RowAngles();
  // The turret jumps 3 px to the left at age 2 (its flash clock starts at
  // 0) and stays at x 397.
  auto* ship = Ship(97, 240);  // to the left: aim 2048 - 1024
  auto* z = Turret(400, 240, 2);
  for (int n = 1; n <= 200; ++n) {
    z->Move();
    ASSERT_EQ(RowAngles(), loaded) << "after step " << n;
  }
  EXPECT_EQ(z->AimAngle, 1024);
  EXPECT_EQ(z->Parts[0]->Angle, 1024);
  z->Move();
  EXPECT_EQ(z->Motion, 24);
  // The ship right above it: aim 3072 - 1024.
  ship->PlaceAt(397, 20);
  for (int n = 1; n <= 200; ++n) z->Move();
  EXPECT_EQ(z->Parts[0]->Angle, 2048);
  EXPECT_EQ(z->Motion, 26);
  EXPECT_EQ(RowAngles(), loaded);
}

TEST_F(TurretTest, TenThousandIdleStepsLeaveItWhereItWas) {
  Ship(100, 40);
  auto* z = Turret(400, 300, 2);
  for (int n = 1; n <= 10000; ++n) z->Move();
  EXPECT_EQ(z->State[1], 0);
  EXPECT_EQ(z->Timer[1], 16 * 10000);
  EXPECT_FLOAT_EQ(RX(z), 400 - 3);  // the jump of age 2 only
  EXPECT_FLOAT_EQ(RY(z), 300);
  EXPECT_FALSE(z->Dead);
}

TEST_F(TurretTest, DodgesToALaneAtLeast80PixelsAwayWithAnEasedMove) {
  auto* ship = Ship(100, 310);
  auto* z = Turret(500, 300, 0);
  world->ScrollSpeed = 8;
  z->Move();
  ASSERT_EQ(z->State[1], 1);
  const int lane = z->MoveTargetY;
  EXPECT_EQ((lane - 50) % 100, 0);
  EXPECT_GE(std::abs(lane - 300), 80);
  ship->PlaceAt(100, 40);
  // 2048 / 16 + 1 steps of the eased move, slow at both ends.
  std::vector<float> ys{RY(z)};
  for (int n = 0; n < 130; ++n) {
    z->Move();
    ys.push_back(RY(z));
  }
  EXPECT_EQ(z->State[1], 0);
  // Each step's speed is rounded to whole pixels, so it ends near the lane
  // (here 156 px for 150), always moving the one way.
  EXPECT_NEAR(ys.back(), float(lane), 10);
  const float way = lane < 300 ? -1.0f : 1.0f;
  for (size_t i = 1; i < ys.size(); ++i) EXPECT_GE(way * (ys[i] - ys[i - 1]), 0) << i;
  const float early = std::abs(ys[4] - ys[3]), middle = std::abs(ys[66] - ys[65]);
  EXPECT_LT(early, middle);
}

TEST_F(TurretTest, ARedrawThatNeverFindsALaneStopsAfter100DrawsOnTheLast) {
  // With the ship at (362, 170) on frame 4860 the generator circles
  // between the seeds 3854 and 11255, both giving lane 0 (y 50), which is
  // too near a turret at y 100.
  Ship(362, 170);
  auto* z = Turret(500, 100, 0);
  world->Frame = 4860;
  world->RandomSeed = 3854;
  z->Dodge();
  EXPECT_EQ(z->State[1], 1);
  EXPECT_EQ(z->MoveTargetY, 50);
  EXPECT_EQ(world->RandomSeed, 3854u);  // an even number of draws
  EXPECT_EQ(z->MoveTargetX, 500);
}

TEST_F(TurretTest, KeepsAimingAtTheShipsLastPlaceOnceTheShipIsFreed) {
  auto* ship = Ship(100, 400);
  auto* z = Turret(500, 240, 1);
  WorldStep();
  ship->Kill();
  int beams = 0;
  for (int n = 0; n < 200; ++n) {
    WorldStep();
    beams = std::max(beams, CountLive("TFunBeamCore"));
  }
  EXPECT_EQ(world->Player.Get(), nullptr);
  EXPECT_FALSE(z->Dead);
  EXPECT_EQ(z->AimAngle, EnemyAimAngle(z->X, z->Y, 100, 400) - 1024);
  // It dodged and charged on: a beam at age 183.
  EXPECT_GT(beams, 0);
}

TEST_F(TurretTest, GrazedOnceInItsLifeHarmlessToTouchAndItsEscapeCostsNothing) {
  auto* z = Turret(400, 240, 2);
  z->Hit(ShipParts({0, 1}));
  EXPECT_EQ(world->Score, 500);
  for (int n = 0; n < 200; ++n) z->Move();
  z->Hit(ShipParts({0}));
  EXPECT_EQ(world->Score, 500);
  // Every part flashes.
  z->Hit(Shot(5));
  for (int p = 0; p < z->PartCount; ++p) EXPECT_EQ(z->Parts[size_t(p)]->Sprite->GetColorComponent(1), 0) << p;
  // Escape: the marker, no loss.
  z->Parts[0]->MoveTo(-210, 240);
  const size_t mark = Mark();
  z->Move();
  EXPECT_TRUE(z->Dead);
  EXPECT_EQ(Since(mark, "TMotherShipDamaged").size(), 1u);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP);
}

}  // namespace
}  // namespace z2test
