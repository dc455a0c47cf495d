// Missiles out of the 3D background: what each launcher fires, the orbit
// drawn from the world's generator, the diving missile's touch rules and
// burst, the cruising missile's speed, the smoke trail and the fireball.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/Missile3D.h"
#include "engine/graphics/PolyJoint.h"
#include "playfield_fixture.h"

namespace {

using namespace playtest;

class Missiles : public PlayfieldTest {
 protected:
  // A launcher of Type at distance 100 firing from (X, Y), ending at End.
  TMissile3DGen* Launcher(int32_t Type, int32_t X = 320, int32_t Y = 240, int32_t End = 100000, float Homing = 0.05f) {
    return static_cast<TMissile3DGen*>(
        Place(Type, {100, float(End), Homing, float(X), float(Y)}, MakeVector3(0, 0, 20)));
  }
  // Launches at distance 100 and returns the missiles.
  std::vector<TMissile3D*> Launch(int32_t Type, int32_t X = 320, int32_t Y = 240, int32_t End = 100000) {
    Launcher(Type, X, Y, End);
    world->ScrollDistance = 100;
    MoveAll();
    return All<TMissile3D>("TMissile3D");
  }
};

TEST_F(Missiles, EachLauncherFiresItsMissilesOnceAndFreesTheSmokeItKept) {
  struct Case {
    int32_t Type, Level;
    size_t Count;
    uint8_t Group;
    int32_t Points;
  };
  const Case cases[] = {
      {520, 2, 2, GroupOverlay, 48}, {520, 1, 1, GroupOverlay, 48}, {548, 2, 2, GroupOverlay, 128},
      {548, 0, 1, GroupOverlay, 128}, {521, 2, 1, GroupEnemy, 48},  {521, 0, 1, GroupEnemy, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.Type << " level " << c.Level);
    world->KillAll();
    world->FreeDeadObjects();
    const size_t strays = AllocatedObjectCount() - world->Items.size();
    EffectLevel = c.Level;
    world->ScrollDistance = 0;
    TMissile3DGen* gen = Launcher(c.Type, 200, 150, 900, 0.06f);
    MoveAll();
    EXPECT_TRUE(All<TMissile3D>("TMissile3D").empty()) << "fired before its distance";
    world->ScrollDistance = 100;
    MoveAll();
    EXPECT_TRUE(gen->Dead);
    const auto missiles = All<TMissile3D>("TMissile3D");
    ASSERT_EQ(missiles.size(), c.Count);
    EXPECT_EQ(missiles[0]->X, 200);
    EXPECT_EQ(missiles[0]->Y, 150);
    EXPECT_FLOAT_EQ(missiles[0]->Homing, 0.06f);
    if (c.Count == 2) {
      EXPECT_EQ(missiles[1]->X, 1600);
      EXPECT_EQ(missiles[1]->Y, 150);
      EXPECT_FLOAT_EQ(missiles[1]->Homing, 0.03f);
    }
    for (TMissile3D* m : missiles) {
      EXPECT_EQ(m->Group, c.Group);
      EXPECT_EQ(m->EndDistance, 900);
      ASSERT_NE(m->Smoke.Get(), nullptr);
      EXPECT_EQ(m->Smoke->PointCount, c.Points);
      EXPECT_EQ(m->Smoke->Ribbon->SegmentCount, c.Points - 1);
    }
    EXPECT_EQ(All<TMissileSmoke3D>("TMissileSmoke3D").size(), c.Count) << "each missile's trail is in the world";
    // Nothing left over once the launcher is gone: a smoke it never handed
    // on goes with it.
    world->FreeDeadObjects();
    EXPECT_EQ(AllocatedObjectCount() - world->Items.size(), strays);
  }
}

TEST_F(Missiles, TheOrbitDrawsItsRadiusBeforeItsStep) {
  MakeShip(321, 123);
  world->Frame = 77;
  world->RandomSeed = 4242;
  const int32_t r1 = GameRandom(world.get(), 100), r2 = GameRandom(world.get(), 32);
  world->RandomSeed = 4242;
  const auto m = Launch(521);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]->Radius, r1 + 50);
  EXPECT_EQ(m[0]->OrbitStep, r2 + 16);
  EXPECT_EQ(m[0]->StartDistance, 100);
  EXPECT_EQ(m[0]->ExtraDistance, 300);
}

TEST_F(Missiles, ADivingMissileIsAThirtyPointEnemyWithItsPictureOnTheShip) {
  NextObjectId = 41;
  const auto m = Launch(521, 300, 200);
  ASSERT_EQ(m.size(), 1u);
  TMissile3D& d = *m[0];
  EXPECT_EQ(d.MaxHP, 30);
  EXPECT_EQ(d.HP, 30);
  EXPECT_EQ(d.LockHP, 30);
  EXPECT_EQ(d.Damage, 0);
  EXPECT_EQ(d.ScoreValue, 10000);
  EXPECT_EQ(d.Id, 41);
  EXPECT_EQ(NextObjectId, 42);
  ASSERT_NE(d.Parts[0], nullptr);
  const TSpriteEX& s = *d.Parts[0]->Sprite;
  EXPECT_EQ(s.Priority, 12000);
  EXPECT_TRUE(s.Collidable);
  EXPECT_FLOAT_EQ(s.X, 300);
  EXPECT_FLOAT_EQ(s.Y, 200);
  EXPECT_EQ(s.Angle, 512);
  ASSERT_EQ(s.HitAreas.size(), 1u);
  EXPECT_EQ(s.HitAreas[0].Flag, 1);
  EXPECT_EQ(Sounds(4), 1) << "the launch sound";
  // A cruising missile has no body.
  const auto c = Launch(520);
  EXPECT_EQ(c.back()->Parts[0], nullptr);
  EXPECT_EQ(c.back()->PartCount, 0);
}

// The ship sits on the missile (core touching) or beside it (only the
// 64 x 64 graze box touching) through the world's collision pass.
class DiveTouch : public Missiles {
 protected:
  void SetUp() override {
    Missiles::SetUp();
    ship = MakeShip();
    missile = Launch(521).at(0);
  }
  // One step: the missile moves, the ship is put on it (plus Dx), and the
  // collision pass runs.
  void Step(int Dx) {
    MoveAll();
    if (missile->Dead) return;
    ship->Place(missile->X + Dx, missile->Y);
    world->Collide();
  }
  TStandInShip* ship = nullptr;
  TMissile3D* missile = nullptr;
};

TEST_F(DiveTouch, BeforeAgeThirtyATouchCostsNothingAndPaysTheBonusOnce) {
  while (missile->Age < 9) Step(1000);
  EXPECT_EQ(world->Score, 0);
  for (int age = 10; age < 30; ++age) {
    Step(0);
    ASSERT_EQ(missile->Age, age);
    EXPECT_TRUE(ship->PartHit[1]) << "the core touched at age " << age;
    EXPECT_FALSE(missile->Dead) << age;
  }
  EXPECT_EQ(ship->DamageTaken, 0);
  EXPECT_EQ(world->Score, 500) << "one contact bonus";
  // From age 30 the touch hurts and the missile is spent on it.
  Step(0);
  EXPECT_EQ(missile->Damage, 1000);
  EXPECT_EQ(ship->DamageTaken, 1000);
  EXPECT_TRUE(missile->Dead);
  EXPECT_EQ(All<TFireBall>("TFireBall").size(), 1u);
}

TEST_F(DiveTouch, TheBonusComesAgainFortyStepsAfterTheLastOne) {
  std::vector<int> bonusAges;
  while (missile->Age < 9) Step(1000);
  while (missile->Age < 100) {
    const int32_t before = world->Score;
    Step(60);  // the graze box overlaps the missile, the core does not
    ASSERT_FALSE(ship->PartHit[1]);
    if (world->Score != before) bonusAges.push_back(missile->Age);
  }
  EXPECT_EQ(bonusAges, (std::vector<int>{10, 50, 90}));
  EXPECT_EQ(ship->DamageTaken, 0);
  EXPECT_FALSE(missile->Dead);
}

TEST_F(Missiles, HitsByShotsBladesAndMissiles) {
  struct Case {
    const char* What;
    uint8_t Group;
    int Part;  // the part of the attacker that touched
    int32_t Damage, Serial, Multiplier;
    int32_t HP;     // left after two equal hits
    bool Defeated;  // the next step defeats it
    int32_t Multiplied;
  };
  const Case cases[] = {
      {"shot", GroupPlayerShot, 0, 10, 0, 3, 10, false, 1},
      {"shot to zero", GroupPlayerShot, 0, 15, 0, 3, 0, true, 3},
      {"missile", GroupPlayerMissile, 0, 20, 0, 4, -10, true, 4},
      {"blade, one cut", GroupPlayer, 17, 12, 5, 2, 18, false, 1},
      {"ship's graze box", GroupPlayer, 0, 50, 5, 2, 30, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    world->KillAll();
    world->FreeDeadObjects();
    world->ScrollDistance = 0;
    TMissile3D* m = Launch(521).at(0);
    auto* other = new TOBJ(world.get());
    other->Group = c.Group;
    other->Damage = c.Damage;
    other->AttackSerial = c.Serial;
    other->ScoreMultiplier = c.Multiplier;
    other->PartHit[size_t(c.Part)] = true;
    world->Add(other);
    m->Hit(other);
    m->Hit(other);  // a blade cut counts once per attack
    EXPECT_EQ(m->HP, c.HP);
    EXPECT_EQ(m->LockHP, std::min(30, c.HP));
    EXPECT_EQ(m->ScoreMultiplier, c.Multiplied);
    const int32_t score = world->Score;
    MoveAll();
    EXPECT_EQ(m->Dead, c.Defeated);
    EXPECT_EQ(All<TOBJ>("TExpmiddle").size(), c.Defeated ? 1u : 0u);
    if (c.Defeated) { EXPECT_EQ(world->Score, score + 10000 * c.Multiplied); }
    EXPECT_FALSE(c.Group == GroupPlayer && m->Dead) << "a harmless touch does not spend it";
  }
}

TEST_F(Missiles, TheBurstStepLeavesEverythingWhereItWas) {
  MakeShip(100, 100);
  TMissile3D* m = Launch(521, 320, 240, 500).at(0);
  for (int i = 0; i < 12; ++i) MoveAll();
  const TVector3 mesh = m->Mesh->Frame->GetPosition(Scene()->RootFrame);
  const TVector3 head = m->Smoke->HeadPosition;
  const float partX = m->Parts[0]->Sprite->X, partY = m->Parts[0]->Sprite->Y;
  const int32_t x = m->X, y = m->Y;
  world->ScrollDistance = 500;
  MoveAll();
  EXPECT_FALSE(m->Dead) << "the burst comes past the end distance";
  world->ScrollDistance = 501;
  const TVector3 mesh2 = m->Mesh->Frame->GetPosition(Scene()->RootFrame);
  const TVector3 head2 = m->Smoke->HeadPosition;
  const float partX2 = m->Parts[0]->Sprite->X, partY2 = m->Parts[0]->Sprite->Y;
  const int32_t x2 = m->X, y2 = m->Y;
  sounds.clear();
  MoveAll();
  EXPECT_TRUE(m->Dead);
  EXPECT_EQ(Sounds(17), 1);
  const auto bursts = All<TOBJ>("TEnergyBallBurst");
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_EQ(bursts[0]->X, x2);
  EXPECT_EQ(bursts[0]->Y, y2);
  EXPECT_EQ(All<TFireBall>("TFireBall").size(), 1u);
  EXPECT_EQ(Dist(m->Mesh->Frame->GetPosition(Scene()->RootFrame), mesh2), 0.0f);
  EXPECT_EQ(Dist(m->Smoke->HeadPosition, head2), 0.0f);
  EXPECT_EQ(m->Parts[0]->Sprite->X, partX2);
  EXPECT_EQ(m->Parts[0]->Sprite->Y, partY2);
  EXPECT_EQ(m->X, x2);
  EXPECT_EQ(m->Y, y2);
  // It had kept flying up to then.
  EXPECT_GT(Dist(mesh, mesh2) + Dist(head, head2) + std::fabs(partX - partX2) + std::fabs(partY - partY2) +
                float(std::abs(x - x2) + std::abs(y - y2)),
            0.0f);
}

TEST_F(Missiles, ACruisingMissileKeepsItsSpeedUnlessTheStageBoosts) {
  struct Case {
    int32_t ScrollSpeed;
    bool Keeps;
  };
  for (const Case c : {Case{5, true}, Case{11, false}}) {
    SCOPED_TRACE(c.ScrollSpeed);
    world->KillAll();
    world->FreeDeadObjects();
    world->ScrollDistance = 0;
    world->ScrollSpeed = c.ScrollSpeed;
    EffectLevel = 0;
    TMissile3D* m = Launch(520, 100, 400).at(0);
    MoveAll();
    const float first = Vec3Length(m->WorldVelocity);
    EXPECT_GT(first, 0.0f);
    float most = 0;
    for (int i = 0; i < 40; ++i) {
      MoveAll();
      most = std::max(most, std::fabs(Vec3Length(m->WorldVelocity) - first) / first);
    }
    if (c.Keeps) {
      EXPECT_LT(most, 1e-4f);
    } else {
      EXPECT_GT(most, 0.05f);
    }
  }
}

TEST_F(Missiles, PastItsEndACruisingMissileFliesOnAndEndsThreeHundredLater) {
  EffectLevel = 0;
  TMissile3D* m = Launch(520, 320, 240, 200).at(0);
  for (int i = 0; i < 5; ++i) MoveAll();
  world->ScrollDistance = 201;
  m->WorldVelocity = MakeVector3(0.5f, 0, 0);
  MoveAll();
  EXPECT_FLOAT_EQ(m->WorldVelocity.X, 0.525f) << "a slow missile speeds up";
  m->WorldVelocity = MakeVector3(2, 0, 0);
  MoveAll();
  EXPECT_FLOAT_EQ(m->WorldVelocity.X, 2.0f) << "straight on";
  world->ScrollDistance = 499;
  MoveAll();
  EXPECT_FALSE(m->Dead);
  world->ScrollDistance = 500;
  MoveAll();
  EXPECT_TRUE(m->Dead);
  // And the stage going back behind its launch ends it too.
  world->ScrollDistance = 0;
  TMissile3D* n = Launch(520).at(0);
  world->ScrollDistance = 99;
  MoveAll();
  EXPECT_TRUE(n->Dead);
}

TEST_F(Missiles, TheTrailFollowsTheHeadAndFadesOutAfterTheMissile) {
  EffectLevel = 0;
  TMissile3D* m = Launch(520, 100, 400).at(0);
  TMissileSmoke3D* smoke = m->Smoke.Get();
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->Root->Frame->HiddenMode, 1) << "hidden until the first head";
  // The trail is listed before its missile, so it draws the head the
  // missile gave it on the step before.
  std::vector<TVector3> heads;
  for (int i = 0; i < 10; ++i) {
    MoveAll();
    heads.push_back(smoke->HeadPosition);
    if (heads.size() < 2) continue;
    const int n = smoke->PointCount;
    EXPECT_EQ(Dist(smoke->Ribbon->Points[size_t(n - 1)], heads[heads.size() - 2]), 0.0f) << i;
    // On every third step the whole ribbon is laid from the ring, oldest
    // first: the point before the newest is three heads older.
    if (smoke->Age % 3 == 0 && heads.size() >= 5) {
      EXPECT_EQ(Dist(smoke->Ribbon->Points[size_t(n - 2)], heads[heads.size() - 5]), 0.0f) << i;
    }
  }
  EXPECT_EQ(smoke->Root->Frame->HiddenMode, 0);
  const float u0 = Vertices(*smoke->Ribbon)[0].U;
  MoveAll();
  EXPECT_NEAR(Vertices(*smoke->Ribbon)[0].U - u0, 0.04f, 1e-5f);
  // The missile goes; its trail fades by 4 a step and ends.
  m->Kill();
  world->FreeDeadObjects();
  ASSERT_TRUE(smoke->Fading);
  int steps = 0;
  while (!smoke->Dead && steps < 100) {
    MoveAll();
    ++steps;
    if (!smoke->Dead) {
      EXPECT_EQ(Vertices(*smoke->Ribbon)[0].Diffuse >> 24, uint32_t(255 - 4 * (steps - 1)));
    }
  }
  EXPECT_EQ(steps, 64);
}

TEST_F(Missiles, ATrailWhoseMissileNeverFlewEndsWithIt) {
  // Launched past its end: the missile bursts on its first step, before it
  // ever gave its trail a head.
  TMissile3D* m = Launch(521, 320, 240, 50).at(0);
  TMissileSmoke3D* smoke = m->Smoke.Get();
  MoveAll();
  ASSERT_TRUE(m->Dead);
  EXPECT_FALSE(smoke->Active);
  world->FreeDeadObjects();
  MoveAll();
  EXPECT_TRUE(smoke->Dead);
}

TEST_F(Missiles, AMissileLeavesOneFireBallThatFades) {
  TMissile3D* m = Launch(521).at(0);
  MoveAll();
  m->Kill();
  m->Kill();
  const auto balls = All<TFireBall>("TFireBall");
  ASSERT_EQ(balls.size(), 1u);
  EXPECT_EQ(Dist(balls[0]->Position, m->WorldPosition), 0.0f);
  int steps = 0;
  while (!balls[0]->Dead && steps < 500) {
    balls[0]->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 128);
}

TEST_F(Missiles, TheGlowsGoToTheSceneAndTheBodyToTheSprites) {
  MakeShip();
  Launch(521);
  Launch(520);
  MoveAll();
  DrawAll();
  // One glow per missile; the bodies of the diving missiles as sprites.
  EXPECT_EQ(Scene()->Scene->TranslucentQueue->QuadCount(), 3);
  int bodies = 0;
  for (const TSpriteEX* s : world->Sprites->Sprites) bodies += s && s->Priority == 12000;
  EXPECT_EQ(bodies, 1);
}

}  // namespace
