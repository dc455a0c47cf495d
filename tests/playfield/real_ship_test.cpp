// The set pieces that reach into the play field against the real gun ship,
// in the third episode loaded from the synthetic program folder: a diving
// missile is harmless to touch while young and can be shot down, and a
// ground block takes its toll once (the push out of a block is tested with
// a stand-in ship in landscape_test.cpp).
#include <gtest/gtest.h>

#include "actors/PlayerShip.h"
#include "core/SceneLoad.h"
#include "effects/Landscape.h"
#include "effects/Missile3D.h"
#include "effects/SetPiece.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEX.h"
#include "support/ProgramWorld.h"

namespace {

class RealShipEpisodeThree : public vltest::ProgramWorldTest {
 protected:
  void SetUp() override {
    ProgramWorldTest::SetUp();
    StartWorld();
    world->ChangeScene(2, 0);
    world->Stage = 2;
    for (int i = 0; i < 50 && world->SceneLoadPending; ++i) world->Step();
    ASSERT_FALSE(world->SceneLoadPending);
    world->WeaponType = 0;
    world->ResetStage();
    world->SpawnPlayer();
    world->StartReady();
    world->Phase = PhasePlaying;
    world->AutoScrollSpeed = false;
    world->FixedScrollSpeed = 5;
    ship = dynamic_cast<TPlayerShip*>(world->Player.Get());
    ASSERT_NE(ship, nullptr);
    // The ship settles where it starts; the stage stays short of its own
    // missiles and terrain.
    StepWith({}, 5);
  }
  // A set piece of a stage type made as the background manager makes it.
  TSetPiece* Place(int32_t Type, std::vector<float> Params, const TVector3& At = {}) {
    params.push_back(std::move(Params));
    TSetPieceSource src;
    src.Type = Type;
    src.Mesh = [](int32_t) { return static_cast<TQMMesh*>(nullptr); };
    src.Params = params.back();
    TSetPiece* piece = (*FindSetPiece(Type))(*world, src);
    piece->SetParams(src.Params);
    piece->Root()->SetPosition(At.X, At.Y, At.Z);
    world->Add(piece);
    return piece;
  }
  TMissile3D* DivingMissileAt(int X, int Y) {
    Place(521, {float(world->ScrollDistance), 100000, 0.05f, float(X), float(Y)});
    StepWith({});
    TMissile3D* m = Find<TMissile3D>();
    EXPECT_NE(m, nullptr);
    return m;
  }
  TPlayerShip* ship = nullptr;
  std::vector<std::vector<float>> params;
};

TEST_F(RealShipEpisodeThree, AYoungDivingMissileOnTheShipCostsNothingAndPaysTheBonusOnce) {
  const int32_t shield = ship->HP, score = world->Score;
  TMissile3D* m = DivingMissileAt(ship->X, ship->Y);
  ASSERT_NE(m, nullptr);
  StepWith({}, 3);
  ASSERT_LT(m->Age, 30);
  EXPECT_FALSE(m->Dead);
  EXPECT_EQ(ship->HP, shield);
  EXPECT_FALSE(world->PlayerInvincible);
  EXPECT_EQ(world->Score, score + 500);
}

TEST_F(RealShipEpisodeThree, TheGunShipShootsADivingMissileDown) {
  const int32_t score = world->Score;
  TMissile3D* m = DivingMissileAt(ship->X + 200, ship->Y);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(StepUntil([&] { return m->Dead; }, 600, {'Z'}));
  EXPECT_LE(m->HP, 0) << "shot down, not spent on the ship";
  EXPECT_GE(world->Score, score + 10000);
  EXPECT_GE(CountLive("TExpmiddle") + CountLive("TFireBall"), 1);
}

TEST_F(RealShipEpisodeThree, AGroundBlockTakesItsTollOnceAndTheShipEndsOutsideIt) {
  const int32_t shield = ship->HP;
  // The stage holds still; a block in front of the camera is shifted on the
  // screen (its offsets) so that its top edge lies just above the core.
  world->FixedScrollSpeed = 0;
  const TVector3 at = world->SceneManager->ScreenToWorld(320, 240);
  int32_t px = 0, py = 0;
  ASSERT_TRUE(world->SceneManager->ProjectToScreen(at, px, py));
  auto* block = static_cast<TLandscape*>(Place(529, {float(ship->X - px), float(ship->Y + 26 - py), 64, 64}, at));
  StepWith({}, 2);
  EXPECT_EQ(ship->HP, shield - 1000);
  EXPECT_TRUE(world->PlayerInvincible);
  StepWith({}, 60);
  EXPECT_EQ(ship->HP, shield - 1000) << "once: the ship is invincible meanwhile";
  EXPECT_FALSE(block->Parts[0]->Sprite->HitSprite(ship->Parts[1]->Sprite.get())) << "still inside the block";
  EXPECT_LT(ship->Y, block->Parts[0]->Sprite->Y - 32) << "out over the top";
}

}  // namespace
