// Episode 2's first boss: its parts and captive, the eye as its only weak
// point, the last stand at a third of its hit points, the deadline, the
// homing fans' bounded redraw, and what it leaves behind when it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/Friend.h"
#include "actors/HomingShots.h"
#include "actors/PlayerShot.h"
#include "core/ObjectFactory.h"
#include "core/screens/HudGauges.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/boss2a/boss2a_fixture.h"

namespace {

using b2test::Stage2Boss1Test;

TEST_F(Stage2Boss1Test, BuildsItsPartsAndHangsTheCaptiveOnPartEleven) {
  for (int ex : {0, 1}) {
    SCOPED_TRACE(ex);
    ExEffects = uint8_t(ex);
    Ship(100, 240);
    auto* b = MakeBoss();
    EXPECT_EQ(b->Name, "TStage2Boss1");
    EXPECT_EQ(b->PartCount, ex ? 42 : 21);
    EXPECT_EQ(b->HP, 1000);
    EXPECT_EQ(b->Group, GroupEnemy);
    // The eye and the body take hits; the blade only during the dash.
    EXPECT_TRUE(Spr(b, 0).Collidable);
    EXPECT_TRUE(Spr(b, 1).Collidable);
    EXPECT_FALSE(Spr(b, 12).Collidable);
    auto* f = dynamic_cast<TFriend*>(b->CapturedFriend.Get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Type, 4);
    EXPECT_GE(b->Parts[11]->IndexOf(f->Body()), 0);
    EXPECT_EQ(f->AttachOwner.Get(), b);
    // The captive rides with its carrier.
    const float fx0 = f->Body()->Sprite->X;
    b->Parts[0]->MoveBy(-10, 0);
    EXPECT_FLOAT_EQ(f->Body()->Sprite->X, fx0 - 10);
    world->KillAll();
    world->FreeDeadObjects();
    world->FreeDeadObjects();
  }
}

TEST_F(Stage2Boss1Test, TheEyeIsTheOnlyWeakPoint) {
  struct Case {
    const char* What;
    uint8_t Group;
    int Damage;
    bool OnEye;
    int Loss;
    bool Flash;
    const char* Sound;
    bool Undone;  // the push is taken back two steps later
  };
  const Case cases[] = {
      {"slash on the eye", GroupPlayer, 90, true, 70, true, "sound:7,7", true},
      {"spin on the eye", GroupPlayer, 5, true, 5, true, "sound:7,7", true},
      // No flash and no flash clock: nothing takes the push back.
      {"slash elsewhere", GroupPlayer, 90, false, 45, false, "sound-scaled-60:35", false},
      {"missile on the eye", GroupPlayerMissile, 30, true, 10, true, "", true},
      {"missile elsewhere", GroupPlayerMissile, 30, false, 10, true, "", true},
      {"shot on the eye", GroupPlayerShot, 5, true, 5, true, "sound:7,7", true},
      {"shot elsewhere", GroupPlayerShot, 5, false, 0, false, "sound:18,7", true},
  };
  Ship(100, 240);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Two bosses side by side: one is hit, the other shows where it would be.
    auto* b = MakeBoss(700, 240);
    auto* twin = MakeBoss(700, 240);
    for (int i = 0; i < 5; ++i) WorldStep();
    ASSERT_FLOAT_EQ(RX(b), RX(twin));
    b->PartHit.fill(false);
    b->PartHit[0] = true;
    b->PartHit[1] = c.OnEye;
    audio.clear();
    TOBJ* a = c.Group == GroupPlayer ? Blade(600, 240, c.Damage, 1) : Attacker(c.Group, 600, 240, c.Damage);
    b->Hit(a);
    EXPECT_EQ(1000 - b->HP, c.Loss);
    EXPECT_EQ(b->LockHP, b->HP);
    EXPECT_EQ(Spr(b, 20).GetColorComponent(1) == 0, c.Flash);
    EXPECT_EQ(Spr(b, 0).GetColorComponent(1) == 0, c.Flash);
    if (*c.Sound) {
      EXPECT_EQ(SoundCount(c.Sound), 1);
    } else {
      EXPECT_TRUE(audio.empty());
    }
    // Every hit pushes it one pixel; those that restart the flash clock
    // (even a wasted shot) take it back two steps later.
    EXPECT_FLOAT_EQ(RX(b), RX(twin) + 1);
    WorldStep();
    EXPECT_FLOAT_EQ(RX(b), RX(twin) + 1);
    WorldStep();
    EXPECT_FLOAT_EQ(RX(b), RX(twin) + (c.Undone ? 0 : 1));
    EXPECT_EQ(Spr(b, 0).GetColorComponent(1), 255);
    // The same blade stroke does not count twice.
    const int hp = b->HP;
    b->Hit(a);
    if (c.Group == GroupPlayer) {
      EXPECT_EQ(b->HP, hp);
    }
    b->Kill();
    twin->Kill();
    WorldStep();
    WorldStep();
  }
}

// The gun ship's own shots, flown into the boss and met by the world's
// collision pass: those that reach the eye take their damage, those that
// strike the hull elsewhere clink and cost nothing, and every one of them
// shows the gauge and ends.
TEST_F(Stage2Boss1Test, RealShotsHurtItOnlyThroughTheEyeInTheCollisionPass) {
  Ship(60, 440);
  auto* b = MakeBoss();
  ASSERT_TRUE(RunUntil([&] { return b->State[0] == 0; }, 2000));
  // Held still at its post: no attack runs.
  b->State.fill(0);
  for (int i = 0; i < 130; ++i) WorldStep();
  ASSERT_EQ(GaugeShown(b->Gauge.Get()), 0);
  struct Case {
    const char* What;
    int Part;    // the part the shot is aimed at
    int Angle;   // 0 flies right, 2048 left
    bool Hurts;
  };
  const Case cases[] = {
      {"from the left at the eye", 1, 0, true},
      {"from the left below the eye", 3, 0, false},
      {"from the right below the eye", 3, 2048, false},
      {"from the left at the eye again", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The middle of the part's picture.
    const TSpriteRect r = Spr(b, c.Part).GetBounds();
    const int px = (r.Left + r.Right) / 2, py = (r.Top + r.Bottom) / 2;
    const int32_t hp = b->HP;
    audio.clear();
    // A shot's centre starts 16 px right of and 20 px below the point it is
    // made at, with its picture's middle 10 px above the centre; it flies
    // 50 px a step.
    const int from = c.Angle == 0 ? px - 200 : px + 200;
    auto* made = dynamic_cast<TShot*>(SpawnObject(*world, "TShot", {from - 16, py - 10, c.Angle, 1.0f}));
    ASSERT_NE(made, nullptr);
    const TObjectRef<TShot> shot = made;
    int steps = 0;
    while (shot && !shot->Dead && steps++ < 20) WorldStep();
    ASSERT_LT(steps, 20) << "the shot flew through";
    EXPECT_EQ(hp - b->HP, c.Hurts ? 5 : 0);
    EXPECT_EQ(SoundCount("sound:7,7"), c.Hurts ? 1 : 0);
    EXPECT_EQ(SoundCount("sound:18,7"), c.Hurts ? 0 : 1);
    EXPECT_EQ(GaugeShown(b->Gauge.Get()), 1) << "a shot shows the gauge, wasted or not";
    EXPECT_EQ(b->LockHP, b->HP);
    for (int i = 0; i < 5; ++i) WorldStep();
  }
  EXPECT_EQ(b->HP, 1000 - 10);
}

TEST_F(Stage2Boss1Test, AKillingMissilePassesItsMultiplierToTheScore) {
  Ship(100, 240);
  auto* b = MakeBoss(600, 240);
  for (int i = 0; i < 5; ++i) WorldStep();
  b->HP = 5;
  b->Hit(Missile(600, 240, 30, 9));
  EXPECT_EQ(b->ScoreMultiplier, 9);
  const int score = world->Score;
  WorldStep();
  // Paid once as the death begins: 100000 times 9 and the commander bonus.
  EXPECT_GE(world->Score - score, 900000);
  EXPECT_EQ(b->HP, 0);
  EXPECT_EQ(b->LockHP, 0);
  for (TJoint* j : b->Parts) {
    if (j) {
      EXPECT_FALSE(j->Sprite->Collidable);
    }
  }
  const int paid = world->Score;
  for (int i = 0; i < 20; ++i) WorldStep();
  EXPECT_EQ(world->Score, paid);
}

TEST_F(Stage2Boss1Test, TheLastStandStartsAtAThirdOfItsHitPoints) {
  for (int hp : {333, 334}) {
    SCOPED_TRACE(hp);
    Ship(100, 240);
    auto* b = MakeBoss();
    b->HP = hp;
    // The entrance hands over to the volleys, unless the last stand takes over.
    ASSERT_TRUE(RunUntil([&] { return b->State[0] == 0; }, 600));
    if (hp == 333) {
      EXPECT_EQ(b->State[2], 0);
      EXPECT_GT(b->State[6], 0);
      // It stays: the cycle never comes back, the boss spins and bursts.
      const int angle = b->Parts[0]->Angle;
      for (int i = 0; i < 600; ++i) {
        WorldStep();
        for (int k : {0, 2, 3, 4, 5}) ASSERT_EQ(b->State[size_t(k)], 0) << i;
        ASSERT_GT(b->State[6], 0);
      }
      EXPECT_NE(b->Parts[0]->Angle, angle);
      EXPECT_GT(CountLive("TZakoHomingCore"), 0);
    } else {
      EXPECT_GT(b->State[2], 0);
      EXPECT_EQ(b->State[6], 0);
    }
    world->KillAll();
    WorldStep();
    WorldStep();
  }
}

TEST_F(Stage2Boss1Test, TheDeadlineInABladeDashLetsTheDashFinishThenTheBossLeaves) {
  Ship(100, 400);
  auto* b = MakeBoss();
  // The cycle from its start: the entrance, the volleys, the fans, then the lunge.
  ASSERT_TRUE(RunUntil([&] { return b->State[4] == 4; }, 2000));
  EXPECT_TRUE(Spr(b, 12).Collidable);
  EXPECT_EQ(CountLive("TEnemyBladeTrace"), 1);
  world->ScrollDistance = TStage2Boss1::Deadline;
  ASSERT_TRUE(RunUntil([&] { return b->State[4] == 0; }, 400));
  EXPECT_FALSE(Spr(b, 12).Collidable);
  EXPECT_EQ(CountLive("TEnemyBladeTrace"), 0);
  // The chooser after the dash starts the escape instead of the sweeps.
  EXPECT_EQ(b->State[8], 1);
  EXPECT_EQ(b->State[5], 0);
  const TObjectRef<> boss(b);
  int lastY = b->Y;
  ASSERT_TRUE(RunUntil([&] {
    if (TOBJ* o = boss.Get()) lastY = o->Y;
    return !boss.Get();
  }, 400));
  EXPECT_LT(lastY, 0);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 6000);
  EXPECT_EQ(CountLive("TMotherShipDamaged"), 1);
}

TEST_F(Stage2Boss1Test, TheFanRedrawStopsOnItsLastDraw) {
  // With the ship at (51, 217) on frame 3763 and seed 38822 the generator
  // keeps giving targets beside the ship: the redraw gives up after 100
  // draws and the last one stands.
  Ship(51, 217);
  auto* b = MakeBoss(500, 240);
  world->Frame = 3763;
  world->RandomSeed = 38822;
  const size_t m = Mark();
  b->FireHomingFan();
  const auto cores = Since(m, "TZakoHomingCore");
  ASSERT_EQ(cores.size(), 10u);
  EXPECT_EQ(SoundCount("sound:17,9"), 1);
  // The first fan aims at x 0, 60, .. 240 at heights of 40 px steps, the
  // second at x 300 .. 540. The generator, once circling, stays in its
  // circle: the three columns within reach of the ship all keep a target
  // beside it.
  int beside = 0;
  for (size_t i = 0; i < cores.size(); ++i) {
    auto* c = static_cast<TZakoHomingCore*>(cores[i]);
    EXPECT_EQ(c->TargetX, i < 5 ? int(60 * i) : int(300 + 60 * (i - 5))) << i;
    EXPECT_EQ(c->TargetY % 40, 0) << i;
    if (IsWithinDistance(c->TargetX, c->TargetY, 51, 217, 80)) beside += int(i) + 1;
  }
  EXPECT_EQ(beside, 1 + 2 + 3);
}

TEST_F(Stage2Boss1Test, ASweepCutShortPutsTheEyesRestAngleBack) {
  for (bool shotDown : {true, false}) {
    SCOPED_TRACE(shotDown ? "shot down" : "the stage ends");
    Ship(100, 420);
    const int loaded = EyeRest();
    auto* b = MakeBoss();
    ASSERT_TRUE(RunUntil([&] { return b->State[5] == 2 && b->Timer[5] > 20; }, 3000));
    // The eye follows the ship through motion row 0.
    ASSERT_NE(EyeRest(), loaded);
    const TObjectRef<> boss(b);
    if (shotDown) {
      b->Hit(Missile(b->X, b->Y, 5000));
      ASSERT_TRUE(RunUntil([&] { return !boss.Get(); }, 1000));
    } else {
      world->KillAll();
      WorldStep();
      ASSERT_EQ(boss.Get(), nullptr);
    }
    EXPECT_EQ(EyeRest(), loaded);
    world->KillAll();
    WorldStep();
    WorldStep();
  }
}

TEST_F(Stage2Boss1Test, TheBossKilledBeforeItsCaptiveTakesItAlong) {
  Ship(100, 240);
  auto* b = MakeBoss();
  for (int i = 0; i < 10; ++i) WorldStep();
  const TObjectRef<> captive = b->CapturedFriend;
  ASSERT_TRUE(Alive(captive));
  auto* f = dynamic_cast<TFriend*>(captive.Get());
  b->Kill();
  WorldStep();
  // The captive exploded and let go of part 11 while the boss was still there.
  ASSERT_NE(captive.Get(), nullptr);
  EXPECT_TRUE(f->Dead);
  EXPECT_EQ(f->AttachList, nullptr);
  EXPECT_EQ(CountLive("TExplarge"), 1);
  WorldStep();
  EXPECT_EQ(captive.Get(), nullptr);
  for (int i = 0; i < 10; ++i) WorldStep();
}

TEST_F(Stage2Boss1Test, TheEntranceShootsTheCaptiveAndMarksTheEye) {
  Ship(100, 240);
  auto* b = MakeBoss();
  const TObjectRef<> captive = b->CapturedFriend;
  ASSERT_TRUE(RunUntil([&] { return !Alive(captive); }, 600));
  EXPECT_EQ(b->State[0], 5);
  EXPECT_EQ(CountLive("TEyeLaser"), 1);
  EXPECT_LT(b->Parts[11]->IndexOf(dynamic_cast<TFriend*>(captive.Get())->Body()), 0);
  // It arrived near (450, 250) first.
  EXPECT_NEAR(b->X, 450, 40);
  EXPECT_NEAR(b->Y, 250, 40);
  EXPECT_EQ(CountLive("TWeakPoint2"), 0);
  ASSERT_TRUE(RunUntil([&] { return b->State[2] > 0; }, 200));
  EXPECT_EQ(CountLive("TWeakPoint2"), 1);
  EXPECT_EQ(b->State[0], 0);
}

}  // namespace

namespace {

using b2test::Stage2Boss1Test;

TEST_F(Stage2Boss1Test, ItsEasedMoveKeepsTheProgressItsStarterLeft) {
  Ship(100, 240);
  auto* b = MakeBoss(600, 240);
  for (int i = 0; i < 3; ++i) WorldStep();
  b->State.fill(0);  // the move alone, outside the actions
  // An attack starts at -1: 65 moving calls at 31, 63, .. 2079; the entrance
  // and the approach at 0: 64 calls at 32, .. 2048. The first moves nothing.
  for (const auto& [start, calls] : {std::pair{-1, 65}, std::pair{0, 64}}) {
    SCOPED_TRACE(start);
    b->State[1] = 1;
    b->Timer[1] = start;
    const float x0 = RX(b);
    b->EaseTo(b->X - 300, b->Y, 32);
    EXPECT_EQ(b->State[1], 2);
    EXPECT_EQ(b->Timer[1], start + 32);
    int n = 0;
    float firstStep = -1;
    while (b->State[1] == 2 && n < 200) {
      const float before = RX(b);
      b->EaseTo(0, 0, 32);  // the target counts only when measuring
      if (n == 0) firstStep = before - RX(b);
      ++n;
    }
    EXPECT_EQ(n, calls);
    EXPECT_EQ(firstStep, 0);
    EXPECT_NEAR(x0 - RX(b), 300, 6);
    // Idle, the progress stands still.
    const int t = b->Timer[1];
    b->EaseTo(0, 0, 32);
    EXPECT_EQ(b->Timer[1], t);
    EXPECT_EQ(b->State[1], 0);
  }
}

TEST_F(Stage2Boss1Test, TheVolleysDrawBothCoordinatesInEveryWaitingStep) {
  Ship(200, 300);
  auto* b = MakeBoss();
  ASSERT_TRUE(RunUntil([&] { return b->State[2] == 2; }, 1000));
  for (int i = 0; i < 20 && b->State[2] == 2; ++i) {
    const uint32_t seed = world->RandomSeed;
    GameRandom(world.get(), 3);
    GameRandom(world.get(), 2);
    const uint32_t twice = world->RandomSeed;
    world->RandomSeed = seed;
    b->Move();
    EXPECT_EQ(world->RandomSeed, twice) << i;
    EXPECT_EQ((b->EntranceX - 320) % 64, 0);
    EXPECT_EQ((b->EntranceY - 128) % 128, 0);
  }
}

}  // namespace
