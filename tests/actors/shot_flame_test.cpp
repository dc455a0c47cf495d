// The gun ship's bullet and the booster flame.
#include "actors/PlayerShot.h"
#include "tests/actors/ship_fixture.h"

namespace {

using vltest::ShipTest;
using vltest::TProbe;

class ShotAndFlame : public ShipTest {};

TEST_F(ShotAndFlame, AShotFliesFiftyPixelsAStepAndIsCulledOnItsPositionBeforeTheMove) {
  // At angle 0 and scale 1 the part sits 16 px right of and 20 px below the given point, so (560,
  // 100) is drawn at (576, 120).
  auto* shot = new TShot(world.get(), 560, 100, 0, 1.0f);
  world->Add(shot);
  EXPECT_FLOAT_EQ(shot->Parts[0]->Sprite->X, 576);
  EXPECT_FLOAT_EQ(shot->Parts[0]->Sprite->Y, 120);
  // Move moves the part 50 px but X still reads 576 afterwards, so X trails the part by one step
  // and each cull check sees the position before that step.
  shot->Move();  // X 576 -> part at 626
  EXPECT_EQ(shot->X, 576);
  EXPECT_FALSE(shot->Dead);
  shot->Move();  // X 626 -> 676
  EXPECT_FALSE(shot->Dead);
  shot->Move();  // X 676 > 672: culled
  EXPECT_TRUE(shot->Dead);
}

TEST_F(ShotAndFlame, AShotGoingLeftIsNeverCulledAtTheLeftEdge) {
  // Angle 2048 sends the shot left; after 40 steps of 50 px its X is below -1000, and Dead must
  // still be false.
  auto* shot = new TShot(world.get(), 100, 100, 2048, 1.0f);
  world->Add(shot);
  for (int i = 0; i < 40; ++i) shot->Move();
  EXPECT_LT(shot->X, -1000);
  EXPECT_FALSE(shot->Dead);
  // Up and down are culled.
  auto* up = new TShot(world.get(), 100, 100, 3072, 1.0f);
  world->Add(up);
  // The loop stops at five moves or at death, whichever comes first, so the shot at angle 3072
  // must be culled within five moves.
  for (int i = 0; i < 5 && !up->Dead; ++i) up->Move();
  EXPECT_TRUE(up->Dead);
}

TEST_F(ShotAndFlame, AShotDamagesEveryEnemyItOverlapsInOnePassAndEndsWithASpark) {
  int hits = 0;
  for (int i = 0; i < 2; ++i) {
    auto& e = Probe("enemy", GroupEnemy);
    // The two probes' boxes start 6 px apart, and both must be touched by the one shot.
    e.WithBox(300 + 6 * i, 240, 20, 20);
    e.OnHit = [&](TProbe&, TOBJ* other) {
      // Only contacts from the player-shot group add damage, so other objects touching the probes
      // do not change the count.
      if (other->Group == GroupPlayerShot) hits += other->Damage;
    };
  }
  auto* shot = new TShot(world.get(), 314, 220, 0, 1.0f);  // centre (330, 240)
  world->Add(shot);
  world->Collide();
  // The 10 is summed over both probes in a single Collide pass, so the shot reached the second
  // probe in that pass even though it is dead afterwards.
  EXPECT_EQ(hits, 10);
  EXPECT_TRUE(shot->Dead);
  EXPECT_EQ(Count("TExpSS"), 2);  // one spark per touch
}

TEST_F(ShotAndFlame, AShotBelowScaleOneIsAnUndrawnEffectThatNeverHits) {
  auto* shot = new TShot(world.get(), 200, 150, 0, 0.5f);
  world->Add(shot);
  // Below scale 1 the shot joins the effect group and is hidden and not collidable. Its part sits
  // exactly at the given point without the (16, 20) offset and is drawn at priority 20000.
  EXPECT_EQ(shot->Group, GroupEffect);
  EXPECT_EQ(shot->Parts[0]->Sprite->Visible, 0);
  EXPECT_EQ(shot->Parts[0]->Sprite->Collidable, 0);
  EXPECT_FLOAT_EQ(shot->Parts[0]->Sprite->X, 200);
  EXPECT_FLOAT_EQ(shot->Parts[0]->Sprite->Y, 150);
  EXPECT_EQ(shot->Parts[0]->Sprite->Priority, 20000);
}

TEST_F(ShotAndFlame, TheShotsHitQuadReachesAboveAndBelowItsPicture) {
  auto* shot = new TShot(world.get(), 0, 0, 0, 1.0f);
  world->Add(shot);
  // In the first hit quad, Y runs from -15 to 31, 46 px in all, and the right side reaches X = 15.
  const THitArea& a = shot->Parts[0]->Sprite->HitAreas.at(0);
  EXPECT_FLOAT_EQ(a.P1.Y, -15);  // top-left, bottom-left, bottom-right, top-right
  EXPECT_FLOAT_EQ(a.P2.Y, 31);
  EXPECT_FLOAT_EQ(a.P3.X, 15);
  EXPECT_FLOAT_EQ(a.P4.Y, -15);
}

TEST_F(ShotAndFlame, AFlameRidesWithItsShipSlidesBackAndEndsAtAgeEight) {
  TJiki* ship = MakeShip(300, 200);
  // The flame keeps the ship-minus-flame offset: (300 - 280, 200 - 210) = (20, -10).
  auto* flame = new TBFire(world.get(), 280, 210, 2048, 3, 1.0f, ship);
  world->Add(flame);
  EXPECT_EQ(flame->OffsetX, 20);
  EXPECT_EQ(flame->OffsetY, -10);
  EXPECT_EQ(flame->Parts[0]->Sprite->Priority, 16000);
  EXPECT_EQ(flame->Parts[0]->Sprite->Patterns.size(), 12u);
  // From now on the part follows the ship. X is 310 - 20 = 290 and Y is 200 - (-10) = 210, before
  // the backward slide is added.
  ship->X += 10;  // the ship moves on
  // The flame must be alive before each of nine moves (ages 0 to 8) and dead after the ninth.
  for (int age = 0; age <= 8; ++age) {
    ASSERT_FALSE(flame->Dead) << age;
    flame->Move();
    // Backwards along 2048 is to the right: 2 * Age px on top of the offset.
    EXPECT_NEAR(flame->Parts[0]->Sprite->X, 290 + 2 * age, 0.01) << age;
    EXPECT_NEAR(flame->Parts[0]->Sprite->Y, 210, 0.01);
  }
  EXPECT_TRUE(flame->Dead);
  // At half scale the flame draws at priority 22000 instead of 16000.
  auto* far = new TBFire(world.get(), 0, 0, 0, 1, 0.5f, ship);
  world->Add(far);
  EXPECT_EQ(far->Parts[0]->Sprite->Priority, 22000);
}

TEST_F(ShotAndFlame, AFlameWhoseShipIsFreedEndsInsteadOfReadingIt) {
  auto& ship = Probe("ship", GroupPlayer);
  ship.WithPart(100, 100);
  // The flame holds a pointer to this probe. After the probe is killed and freed, the next Move
  // must end the flame instead of reading it.
  auto* flame = new TBFire(world.get(), 90, 90, 0, 1, 1.0f, &ship);
  world->Add(flame);
  flame->Move();
  ship.Kill();
  world->FreeDeadObjects();
  flame->Move();
  EXPECT_TRUE(flame->Dead);
}

}  // namespace
