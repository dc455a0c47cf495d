// The episode-1 boss and its projectiles in the world's own collision pass:
// the boss's parts meet the ship's shots, and the boss's bullets, homing
// missiles and full-strength laser segments meet the ship's core.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "actors/Jiki.h"
#include "actors/PlayerShot.h"
#include "bosses/Boss1Shots.h"
#include "bosses/Funnels.h"
#include "tests/bosses/boss_fixture.h"

namespace {

using bosstest::BossTest;

// Moves an object's root so that the centre of its first hit quad lands on
// (x, y).
void CentreFirstQuadOn(TOBJ& o, float x, float y) {
  const THitAreaAry q = o.Parts[0]->Sprite->GetHitAreas();
  ASSERT_FALSE(q.empty());
  const float cx = (q[0].P1.X + q[0].P3.X) / 2, cy = (q[0].P1.Y + q[0].P3.Y) / 2;
  o.Parts[0]->MoveBy(x - cx, y - cy);
}

TEST_F(BossTest, APlayerShotOnTheWeakPartHurtsTheBossInTheCollisionPass) {
  auto* b = MakeBoss(400, 240);
  b->Move();
  // The middle of the weak part's quad.
  const THitAreaAry weak = b->Parts[2]->Sprite->GetHitAreas();
  ASSERT_EQ(weak.size(), 1u);
  const float wx = (weak[0].P1.X + weak[0].P3.X) / 2, wy = (weak[0].P1.Y + weak[0].P3.Y) / 2;
  auto* shot = Add(new TShot(world.get(), 0, 0, 0, 1.0f));
  CentreFirstQuadOn(*shot, wx, wy);
  world->Collide();
  EXPECT_EQ(b->HP, 2995);
  EXPECT_EQ(b->FormCounter, 1495);
  EXPECT_TRUE(shot->Dead);
}

struct ContactCase {
  const char* What;
  std::function<TOBJ*(TOBJList*)> Make;
};

TEST_F(BossTest, TheBossesProjectilesReachTheShipsCore) {
  const ContactCase cases[] = {
      {"turret bullet", [](TOBJList* w) { return new TBossShot0(w, 0, 0, 0, 4); }},
      {"homing missile", [](TOBJList* w) { return new THoming(w, 0, 0, 0); }},
      {"full laser segment", [](TOBJList* w) { return new TFunLaser(w, 0, 0, 0, 0, 255); }},
  };
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.What);
    world->PlayerInvincible = false;
    auto* ship = Add(new TJiki(world.get(), 320, 240));
    world->Player = ship;
    const int32_t hp = ship->HP;
    TOBJ* p = Add(c.Make(world.get()));
    const THitAreaAry core = ship->Parts[1]->Sprite->GetHitAreas();
    ASSERT_FALSE(core.empty());
    CentreFirstQuadOn(*p, (core[0].P1.X + core[0].P3.X) / 2, (core[0].P1.Y + core[0].P3.Y) / 2);
    world->Collide();
    EXPECT_EQ(ship->HP, hp - 500);
    ship->Kill();
    p->Kill();
    world->FreeDeadObjects();
  }
}

}  // namespace
