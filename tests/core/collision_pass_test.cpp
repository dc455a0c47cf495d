// The collision pass: which groups meet, the order of the Hit calls, the
// part hit flags, deaths inside the pass, missiles and lock-on.
#include <gtest/gtest.h>

#include "tests/core/world_fixture.h"

namespace {

using vltest::ProbeLog;
using vltest::ScopedStandIns;
using vltest::TProbe;

class CollisionPass : public vltest::WorldTest {};

TEST_F(CollisionPass, GroupPairsThatMeetAndTheOrderOfTheirHits) {
  // Two overlapping objects of groups (a, b), a added first: the Hit calls
  // the pass makes ("" when the pair never meets).
  struct Case {
    uint8_t a, b;
    const char* hits;
  } cases[] = {
      {GroupPlayerShot, GroupEnemy, "H:a<b H:b<a"},
      {GroupEnemy, GroupPlayerShot, "H:b<a H:a<b"},  // the shot is always the outer object
      {GroupPlayerShot, GroupEnemyMissile, "H:a<b H:b<a"},
      {GroupPlayer, GroupEnemy, "H:a<b H:b<a"},
      {GroupPlayer, GroupEnemyShot, "H:a<b H:b<a"},
      {GroupEnemyShot, GroupPlayer, "H:b<a H:a<b"},
      {GroupPlayer, GroupObstacle, "H:a<b H:b<a"},
      {GroupPlayerShot, GroupObstacle, "H:a<b H:b<a"},
      {GroupEnemyShot, GroupObstacle, "H:a<b H:b<a"},
      {GroupEnemy, GroupObstacle, "H:a<b H:b<a"},
      {GroupObstacle, GroupEnemyMissile, "H:b<a H:a<b"},
      {GroupPlayer, GroupPlayerShot, ""},
      {GroupEnemy, GroupEnemy, ""},
      {GroupEnemy, GroupEnemyShot, ""},
      {GroupPlayerShot, GroupEnemyShot, ""},
      {GroupPlayer, GroupEffect, ""},
      {GroupPlayerShot, GroupScreen, ""},
      {GroupPlayer, GroupScenery, ""},
      {GroupPlayer, GroupOverlay, ""},
      {GroupPlayer, GroupMotherShip, ""},
      {GroupPlayer, GroupScrolled, ""},
      {GroupPlayer, GroupFunnel, ""},
      {GroupPlayer, GroupSpawner, ""},
      {GroupObstacle, GroupObstacle, ""},
  };
  for (const auto& c : cases) {
    world->KillAll();
    world->FreeDeadObjects();
    log.Events.clear();
    Probe("a", c.a).WithBox(200, 200);
    Probe("b", c.b).WithBox(205, 205);
    world->Collide();
    EXPECT_EQ(log.Joined(), c.hits) << int(c.a) << " x " << int(c.b);
  }
}

TEST_F(CollisionPass, PassOrderAcrossBuckets) {
  // Every kind of pair at once: shots x enemies first, then the player x
  // enemies, player x enemy shots, missiles, and the obstacle pairs.
  Probe("obstacle", GroupObstacle).WithBox(100, 100, 200, 200);
  Probe("eshot", GroupEnemyShot).WithBox(100, 100);
  Probe("enemy", GroupEnemy).WithBox(100, 100);
  Probe("player", GroupPlayer).WithBox(100, 100);
  Probe("shot", GroupPlayerShot).WithBox(100, 100);
  world->Collide();
  EXPECT_EQ(log.Joined(),
            "H:shot<enemy H:enemy<shot "
            "H:player<enemy H:enemy<player "
            "H:player<eshot H:eshot<player "
            "H:player<obstacle H:obstacle<player "
            "H:shot<obstacle H:obstacle<shot "
            "H:eshot<obstacle H:obstacle<eshot "
            "H:enemy<obstacle H:obstacle<enemy");
}

TEST_F(CollisionPass, AShotThatDiesOnTheFirstEnemyStillHitsTheSecond) {
  TProbe& shot = Probe("shot", GroupPlayerShot).WithBox(100, 100);
  Probe("e1", GroupEnemy).WithBox(100, 100);
  Probe("e2", GroupEnemy).WithBox(104, 100);
  shot.OnHit = [](TProbe& s, TOBJ*) { s.Kill(); };
  world->Collide();
  EXPECT_EQ(log.Joined(), "H:shot<e1 H:e1<shot H:shot<e2 H:e2<shot");
}

TEST_F(CollisionPass, AKilledPlayerStopsAndDeadInnerObjectsAreSkipped) {
  TProbe& player = Probe("player", GroupPlayer).WithBox(100, 100);
  Probe("e1", GroupEnemy).WithBox(100, 100);
  TProbe& dead = Probe("dead", GroupEnemy).WithBox(100, 100);
  Probe("e3", GroupEnemy).WithBox(100, 100);
  dead.Kill();
  player.OnHit = [](TProbe& p, TOBJ*) { p.Kill(); };
  world->Collide();
  EXPECT_EQ(log.Joined(), "H:player<e1 H:e1<player");
}

TEST_F(CollisionPass, EnemyShotsPassThroughWhenCollisionIsOffExceptInAReplay) {
  Probe("player", GroupPlayer).WithBox(100, 100);
  Probe("eshot", GroupEnemyShot).WithBox(100, 100);
  CollisionOn = 0;
  world->Collide();
  EXPECT_EQ(log.Joined(), "");
  world->ReplayPlaying = true;
  world->Collide();
  EXPECT_EQ(log.Joined(), "H:player<eshot H:eshot<player");
  CollisionOn = 1;
  log.Events.clear();
  world->ReplayPlaying = false;
  world->PlayerInvincible = true;
  world->Collide();
  EXPECT_EQ(log.Joined(), "");
}

TEST_F(CollisionPass, AMissileHitsOnlyItsLockedTarget) {
  TProbe& missile = Probe("missile", GroupPlayerMissile).WithBox(100, 100);
  Probe("other", GroupEnemy).WithBox(100, 100).Id = 4;
  Probe("target", GroupEnemy).WithBox(100, 100).Id = 9;
  missile.LockSlot = 13;
  world->LockTargetId[13] = 9;
  world->Collide();
  EXPECT_EQ(log.Joined(), "H:missile<target H:target<missile");
  // A slot outside the table matches nothing.
  log.Events.clear();
  missile.LockSlot = 64;
  world->Collide();
  EXPECT_EQ(log.Joined(), "");
}

TEST_F(CollisionPass, PartHitFlagsMarkTheTouchingParts) {
  TProbe& a = Probe("a", GroupPlayerShot).WithBox(100, 100).WithBox(300, 300);
  TProbe& b = Probe("b", GroupEnemy).WithBox(500, 500).WithBox(302, 300);
  a.PartHit[0] = true;  // stale flags are cleared by the test
  EXPECT_TRUE(PartsOverlap(&a, &b));
  EXPECT_FALSE(a.PartHit[0]);
  EXPECT_TRUE(a.PartHit[1]);
  EXPECT_FALSE(b.PartHit[0]);
  EXPECT_TRUE(b.PartHit[1]);
  b.Kill();
  EXPECT_FALSE(PartsOverlap(&a, &b));
  EXPECT_TRUE(PartsOverlap(&b, &a));  // only the inner object is checked for death
}

TEST_F(CollisionPass, PartHitShowsEachObjectsLastTestAlsoWhenFarPairsAreSkipped) {
  // The shot touches the first enemy and is then tested against one far
  // away; a second shot far away is tested against both enemies. Each last
  // test found nothing, so no flag stays set, however far apart the pairs.
  TProbe& shot = Probe("shot", GroupPlayerShot).WithBox(100, 100);
  TProbe& far = Probe("far shot", GroupPlayerShot).WithBox(600, 20);
  TProbe& near = Probe("near", GroupEnemy).WithBox(104, 100);
  TProbe& away = Probe("away", GroupEnemy).WithBox(400, 400);
  std::string seen;
  shot.OnHit = [&](TProbe& self, TOBJ* other) {
    seen += std::string(self.PartHit[0] ? "1" : "0") + (other->PartHit[0] ? "1" : "0");
  };
  away.PartHit[0] = true;  // left from the step before
  world->Collide();
  EXPECT_EQ(seen, "11");  // set while the pair is told
  EXPECT_FALSE(shot.PartHit[0]);
  EXPECT_FALSE(near.PartHit[0]);
  EXPECT_FALSE(away.PartHit[0]);
  EXPECT_FALSE(far.PartHit[0]);
  // Without the far objects the flags of the touch stay.
  far.Kill();
  away.Kill();
  world->FreeDeadObjects();
  world->Collide();
  EXPECT_TRUE(shot.PartHit[0]);
  EXPECT_TRUE(near.PartHit[0]);
}

TEST_F(CollisionPass, LockOnTakesTheNearestEnemyWithHitPointsLeft) {
  ProbeLog made;
  ScopedStandIns marker({"TMarker"}, &made);
  world->PlayerX = 0;
  world->PlayerY = 0;
  TProbe& near = Probe("near", GroupEnemy);
  near.X = 30, near.Y = 40, near.Id = 1, near.LockHP = 0;  // used up
  TProbe& mid = Probe("mid", GroupEnemy);
  mid.X = 60, mid.Y = 80, mid.Id = 2, mid.LockHP = 50, mid.Armour = 5;
  TProbe& far = Probe("far", GroupEnemy);
  far.X = 600, far.Y = 400, far.Id = 3, far.LockHP = 100;
  TProbe& missileLike = Probe("enemyMissile", GroupEnemyMissile);  // group 6 is not searched
  missileLike.X = 1, missileLike.Id = 4, missileLike.LockHP = 100;
  world->AcquireLockOn(2, 3);
  EXPECT_EQ(world->LockTargetId[19], 2);
  EXPECT_EQ(world->LockTargetPos[19], (TIntPos{60, 80}));
  EXPECT_FALSE(world->LockLost[19]);
  EXPECT_EQ(mid.LockHP, 50 + 5 - 30);
  EXPECT_EQ(near.SortKey, 50);
  EXPECT_EQ(mid.SortKey, 100);
  EXPECT_EQ(made.Joined(), "TMarker(19)");
  // Once its hit points are claimed, the next lock goes further out.
  world->AcquireLockOn(2, 4);
  EXPECT_EQ(world->LockTargetId[20], 2);
  world->AcquireLockOn(2, 5);
  EXPECT_EQ(world->LockTargetId[21], 3);
  // Nothing left: the slot stays as it was.
  far.LockHP = 0;
  mid.LockHP = 0;
  world->LockTargetId[22] = 77;
  world->AcquireLockOn(2, 6);
  EXPECT_EQ(world->LockTargetId[22], 77);
}

TEST_F(CollisionPass, LockedTargetsAreFollowedAndLost) {
  TProbe& t = Probe("t", GroupEnemy);
  t.Id = 5;
  t.HP = 10;
  t.X = 11;
  t.Y = 12;
  world->LockTargetId[0] = 5;
  world->LockTargetId[9] = 5;
  world->LockLost[0] = world->LockLost[9] = false;
  world->Collide();
  EXPECT_EQ(world->LockTargetPos[0], (TIntPos{11, 12}));
  EXPECT_EQ(world->LockTargetPos[9], (TIntPos{11, 12}));
  EXPECT_FALSE(world->LockLost[0]);
  t.HP = 0;
  t.X = 99;
  world->Collide();
  EXPECT_TRUE(world->LockLost[0]);
  EXPECT_TRUE(world->LockLost[9]);
  EXPECT_EQ(world->LockTargetPos[0], (TIntPos{11, 12}));
}

TEST_F(CollisionPass, GrazeBonusPaysAndSparks) {
  ProbeLog made;
  ScopedStandIns ff({"TFF"}, &made);
  world->PlayerX = 100;
  world->PlayerY = 100;
  TProbe& e = Probe("e", GroupEnemyShot);
  e.X = 100;
  e.Y = 50;  // the ship lies straight down from it: angle 1024
  AwardGrazeBonus(world.get(), &e);
  EXPECT_EQ(world->Score, 500);
  EXPECT_EQ(made.Joined(), "TFF(100,100,1024)");
}

TEST_F(CollisionPass, NoCollisionsOnceTheStageIsCleared) {
  Probe("shot", GroupPlayerShot).WithBox(100, 100);
  Probe("enemy", GroupEnemy).WithBox(100, 100);
  world->StageCleared = true;
  world->Step();
  EXPECT_EQ(log.Joined(), "M:shot M:enemy");
}

}  // namespace

namespace {

// The pass written out pair by pair, as a reference for the world's (which
// skips pairs whose bounds are apart).
void ReferencePass(TOBJList& w) {
  std::vector<TOBJ*> A, K, J, L, M, N;
  for (TOBJ* o : w.Items) {
    switch (o->Group) {
      case GroupPlayer: A.push_back(o); break;
      case GroupPlayerShot: K.push_back(o); break;
      case GroupEnemy: case GroupEnemyMissile: J.push_back(o); break;
      case GroupEnemyShot: L.push_back(o); break;
      case GroupPlayerMissile: M.push_back(o); break;
      case GroupObstacle: N.push_back(o); break;
      default: break;
    }
  }
  auto pairs = [](const std::vector<TOBJ*>& outer, const std::vector<TOBJ*>& inner, bool stop) {
    for (TOBJ* a : outer)
      for (TOBJ* b : inner) {
        if (b->Dead) continue;
        if (PartsOverlap(a, b)) {
          a->Hit(b);
          b->Hit(a);
        }
        if (stop && a->Dead) break;
      }
  };
  pairs(K, J, false);
  pairs(A, J, true);
  if (!w.PlayerInvincible && (CollisionOn || w.ReplayPlaying)) pairs(A, L, true);
  for (TOBJ* m : M)
    for (TOBJ* e : J) {
      if (e->Dead) continue;
      if (PartsOverlap(m, e) && m->LockSlot >= 0 && m->LockSlot < 64 && e->Id == w.LockTargetId[size_t(m->LockSlot)]) {
        m->Hit(e);
        e->Hit(m);
      }
      if (m->Dead) break;
    }
  pairs(A, N, true);
  pairs(K, N, true);
  pairs(L, N, true);
  pairs(J, N, true);
}

// A crowded scene from a seed; Hit handlers kill, move themselves, move
// others and switch parts off, so the pass sees a changing world.
void BuildScene(TOBJList& w, ProbeLog& log, uint32_t seed) {
  const uint8_t groups[] = {GroupPlayer,    GroupPlayerShot, GroupPlayerShot, GroupEnemy,    GroupEnemy,
                            GroupEnemyShot, GroupEnemyShot,  GroupObstacle,   GroupEnemyMissile, GroupPlayerMissile};
  uint32_t r = seed;
  auto next = [&r](uint32_t n) {
    r = r * 1664525u + 1013904223u;
    return (r >> 8) % n;
  };
  std::vector<TProbe*> all;
  for (int i = 0; i < 120; ++i) {
    uint8_t g = groups[next(10)];
    auto* p = new TProbe(&w, std::to_string(i), g, &log);
    int parts = 1 + int(next(3));
    int x = int(next(300)), y = int(next(200));
    for (int k = 0; k < parts; ++k) p->WithBox(x + 10 * k, y + int(next(20)), 8 + int(next(24)), 8 + int(next(24)));
    p->Id = int(next(40));
    p->LockSlot = int(next(64));
    if (next(10) == 0) p->Dead = true;
    // Flags left from an earlier pass.
    if (next(4) == 0) p->PartHit[next(uint32_t(parts))] = true;
    w.Add(p);
    all.push_back(p);
  }
  for (int i = 0; i < 64; ++i) w.LockTargetId[size_t(i)] = int(next(40));
  for (TProbe* p : all) {
    uint32_t kind = next(5);
    TProbe* other = all[next(uint32_t(all.size()))];
    p->OnHit = [kind, other, &log](TProbe& self, TOBJ* with) {
      // What each side's flags say when it is told.
      std::string flags = "F:";
      for (TOBJ* o : {static_cast<TOBJ*>(&self), with})
        for (int k = 0; k < o->PartCount; ++k) flags += o->PartHit[size_t(k)] ? '1' : '0';
      log.Add(flags);
      switch (kind) {
        case 0: self.Kill(); break;
        case 1: self.Parts[0]->MoveBy(37, 11); break;                       // jumps away
        case 2: if (other->Parts[0]) other->Parts[0]->MoveTo(150, 100); break;  // pulls another in
        case 3: self.Parts[0]->Sprite->Collidable = 0; break;
        default: break;
      }
    };
  }
}

TEST(CollisionReference, ThePassMatchesThePairByPairReference) {
  plat::gfx::SetBackend(plat::gfx::Backend::Null);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    ProbeLog got, want;
    TOBJList a(nullptr), b(nullptr);
    BuildScene(a, got, seed);
    BuildScene(b, want, seed);
    a.Collide();
    ReferencePass(b);
    ASSERT_EQ(got.Joined(), want.Joined()) << "seed " << seed;
    ASSERT_GT(want.Events.size(), 10u) << "seed " << seed << " is too quiet to tell";
    for (int i = 0; i < a.Count(); ++i) {
      EXPECT_EQ(a.GetObject(i)->Dead, b.GetObject(i)->Dead) << "seed " << seed << " object " << i;
      // The flags of every object are those of its last overlap test.
      EXPECT_EQ(a.GetObject(i)->PartHit, b.GetObject(i)->PartHit) << "seed " << seed << " object " << i;
    }
  }
}

}  // namespace
