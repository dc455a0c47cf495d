// The gun ship: shot cadence, the missile press, the eight-way move and its
// clamp, the intro flight, hits and knock-back, death and the endless shield.
#include <cmath>
#include <limits>
#include <vector>

#include "actors/Missile.h"
#include "actors/PlayerShot.h"
#include "effects/Vapor.h"
#include "tests/actors/ship_fixture.h"

namespace {

using vltest::ShipTest;

// Adds nothing to ShipTest; every test builds its ships with MakeShip, drives them with Input or
// the button arrays, and reads the world through `world` and Count.
class GunShip : public ShipTest {};

// The ages at which a held shot button fires, over 13 steps.
std::vector<int> FiringAges(GunShip& t, TJiki* ship) {
  // The age is read before Move and the count of TShot objects is compared around each step, so a
  // step that adds a shot records the age at which it fired.
  std::vector<int> ages;
  for (int i = 0; i < 13; ++i) {
    const int before = t.Count("TShot");
    const int age = ship->Age;
    // The shot button is written down again before every step, so all 13 steps see it held.
    ButtonsNow[0] = 1;
    ship->Move();
    if (t.Count("TShot") > before) ages.push_back(age);
  }
  return ages;
}

// With a four-step cadence the ship fires once the age is at least four past LastShotAge: after
// Create that is 0, so within ages 0..12 the shots come at 4, 8 and 12.
TEST_F(GunShip, AHeldShotFiresEveryFourthStepFromTheFirstAllowedStep) {
  TJiki* fresh = MakeShip();
  Input(0, 0, true);
  // After Create the last shot counts as fired at age 0.
  EXPECT_EQ(FiringAges(*this, fresh), (std::vector<int>{4, 8, 12}));

  TJiki* again = MakeShip();
  // From -4, age 0 is already four steps on, so the first step fires and the list gains a leading
  // 0.
  again->Reset();  // the last shot at -4: the first step may fire
  EXPECT_EQ(again->LastShotAge, -4);
  Input(0, 0, true);
  EXPECT_EQ(FiringAges(*this, again), (std::vector<int>{0, 4, 8, 12}));
}

TEST_F(GunShip, AShotLeavesFromTheGunWithItsFlashRequestAndSound) {
  TJiki* ship = MakeShip(200, 300);
  ship->Reset();
  Input(0, 0, true);
  ship->Move();
  TShot* shot = nullptr;
  // The scan keeps the last object named TShot; one step with a held button adds only one here.
  for (int i = 0; i < world->Count(); ++i)
    if (world->GetObject(i)->Name == "TShot") shot = static_cast<TShot*>(world->GetObject(i));
  ASSERT_NE(shot, nullptr);
  // Top-left corner at (X + 96, Y - 12), centre 16, 20 further in.
  EXPECT_EQ(shot->Group, GroupPlayerShot);
  // The corner (296, 288) plus the centre offset (16, 20) gives the expected (312, 308).
  EXPECT_FLOAT_EQ(shot->Parts[0]->Sprite->X, 200 + 96 + 16);
  EXPECT_FLOAT_EQ(shot->Parts[0]->Sprite->Y, 300 - 12 + 20);
  EXPECT_EQ(ship->LastShotAge, 0);
  // The muzzle flash: for its one step a player shot of damage 3.
  TOBJ* flash = nullptr;
  for (int i = 0; i < world->Count(); ++i)
    if (world->GetObject(i)->Name == "TShotFire") flash = world->GetObject(i);
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->Group, GroupPlayerShot);
  EXPECT_EQ(flash->Damage, 3);
}

// The missile press wins the step: no TShot appears, only the salvo object, and both invincibility
// flags are raised.
TEST_F(GunShip, AMissilePressReplacesTheShotOfTheSameStep) {
  TJiki* ship = MakeShip();
  ship->Reset();
  Input(0, 0, true, true);
  ship->Move();
  EXPECT_EQ(Count("TShot"), 0);
  EXPECT_EQ(Count("TMakeMissile2"), 1);
  EXPECT_TRUE(world->PlayerInvincible);
  EXPECT_TRUE(ship->MissileInvincible);
  EXPECT_TRUE(world->MissileSalvoActive);
  // Still held: no second salvo; the held shot fires (5 steps since -4).
  ship->Move();
  EXPECT_EQ(Count("TMakeMissile2"), 1);
  EXPECT_EQ(Count("TShot"), 1);
}

// A salvo already running turns the press into invincibility alone, and the stock of 8 is
// untouched.
TEST_F(GunShip, AMissilePressDuringASalvoGivesInvincibilityButNoSalvoAndNoPressWithoutStock) {
  TJiki* ship = MakeShip();
  world->MissileSalvoActive = true;
  Input(0, 0, false, true);
  ship->Move();
  EXPECT_EQ(Count("TMakeMissile2"), 0);
  EXPECT_TRUE(ship->MissileInvincible);
  EXPECT_EQ(world->MissileStock, 8);

  TJiki* empty = MakeShip();
  world->MissileSalvoActive = false;
  world->PlayerInvincible = false;
  world->MissileStock = 0;
  // A step with the missile button up comes first, so the next step sees the button go down; with
  // a stock of 0 that press is not latched and grants nothing.
  Input(0, 0, false, false);
  empty->Move();
  Input(0, 0, false, true);
  empty->Move();
  EXPECT_FALSE(empty->MissileInvincible);
  EXPECT_FALSE(world->PlayerInvincible);
  EXPECT_EQ(ButtonsLatched[1], 0);
}

// Straight moves go 5 px and diagonal moves 4 px on each axis, and the world's player position
// follows the ship's X and Y after the step.
TEST_F(GunShip, EightDirectionsMoveFiveStraightAndFourDiagonally) {
  struct Case { int h, v, dx, dy; };
  const Case cases[] = {{1, 0, 5, 0},   {1, 1, 4, 4},   {0, 1, 0, 5},   {-1, 1, -4, 4},
                        {-1, 0, -5, 0}, {-1, -1, -4, -4}, {0, -1, 0, -5}, {1, -1, 4, -4}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    TJiki* ship = MakeShip(320, 240);
    Input(c.h, c.v);
    ship->Move();
    EXPECT_EQ(ship->MoveDX, c.dx) << c.h << "," << c.v;
    EXPECT_EQ(ship->MoveDY, c.dy) << c.h << "," << c.v;
    EXPECT_EQ(ship->X, 320 + c.dx);
    EXPECT_EQ(ship->Y, 240 + c.dy);
    EXPECT_EQ(world->PlayerX, ship->X);
    EXPECT_EQ(world->PlayerY, ship->Y);
    // Killing each ship keeps one live ship per case.
    ship->Kill();
  }
}

// The body is held within 32..608 across and 32..448 down; for the left case the ship at x 34
// moving -4 would reach 30 and stops at 32, the vertical move of -4 still goes through (240 to
// 236), and both stored moves end at zero.
TEST_F(GunShip, TheClampAtEachEdgeHoldsTheShipAndZeroesBothMoves) {
  struct Case { int x, y, h, v; float cx, cy; };
  const Case cases[] = {
      {34, 240, -1, -1, 32, 236},   // left (moving diagonally: y moved, both zeroed)
      {606, 240, 1, 1, 608, 244},   // right
      {320, 34, 1, -1, 324, 32},    // top
      {320, 446, -1, 1, 316, 448},  // bottom
  };
  for (const Case& c : cases) {
    TJiki* ship = MakeShip(c.x, c.y);
    ship->Reset();  // no recoil of a shot at age 0
    Input(c.h, c.v);
    ship->Move();
    EXPECT_FLOAT_EQ(BodyX(ship), c.cx) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(BodyY(ship), c.cy) << c.x << "," << c.y;
    EXPECT_EQ(ship->MoveDX, 0);
    EXPECT_EQ(ship->MoveDY, 0);
    ship->Kill();
  }
}

// A NaN move across lands on the left edge of 32 and clears MoveDX, and the gun keeps its offset
// from the body, so the parts moved together rather than taking the NaN.
TEST_F(GunShip, AMoveThatIsNotANumberHoldsTheShipAtTheEdgeWithItsPartsIntact) {
  TJiki* ship = MakeShip(320, 240);
  const float gunDX = ship->Parts[4]->Sprite->X - BodyX(ship);
  ship->MoveDX = 3;
  ship->MoveBy(std::numeric_limits<float>::quiet_NaN(), 0);
  EXPECT_FLOAT_EQ(BodyX(ship), 32);
  EXPECT_FLOAT_EQ(BodyY(ship), 240);
  EXPECT_EQ(ship->MoveDX, 0);
  EXPECT_FLOAT_EQ(ship->Parts[4]->Sprite->X - BodyX(ship), gunDX);
  // An infinite move down stops at the bottom edge of 448 and leaves the gun's coordinates finite.
  ship->MoveBy(0, std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(BodyY(ship), 448);
  EXPECT_TRUE(std::isfinite(ship->Parts[4]->Sprite->Y));
}

// The loop condition lets the first step run whatever ActionState[0] holds, then runs until the
// intro returns it to 0, with 80 steps as a limit.
TEST_F(GunShip, TheIntroFliesUnclampedWithoutInputAndEnds) {
  TJiki* ship = MakeShip(320, 400);
  ship->Reset();
  ship->StartIntro();
  int steps = 0;
  for (; steps < 80 && (steps == 0 || ship->ActionState[0] != 0); ++steps) {
    Input(-1, -1, true, true);  // all ignored during the intro
    ship->Move();
    // A FireRequest of -1 on every step shows the held shot and missile buttons never reach the
    // weapons during the intro.
    EXPECT_EQ(ship->FireRequest, -1);
  }
  // 52 moving steps of 15 - t/3 px and 2 px: 338 px right, 104 down, well
  // past the clamp of 608 and 448.
  EXPECT_NEAR(BodyX(ship), 320 + 338, 0.01);
  // Over t = 0..51 the steps sum to 52 × 15 - (0 + 1 + ... + 51)/3 = 780 - 442 = 338 px across,
  // and 52 × 2 = 104 px down.
  EXPECT_NEAR(BodyY(ship), 400 + 104, 0.01);
  EXPECT_EQ(Count("TShot"), 0);
  EXPECT_EQ(Count("TMakeMissile2"), 0);
  // State 1 (one step), 52 moving steps, two steps of state 3.
  EXPECT_EQ(steps, 1 + 52 + 2);
}

// A stand-in for whatever touches the ship.
TOBJ* Touch(TOBJList& w, uint8_t group, int damage, int x, int y) {
  // The toucher's position relative to the ship sets the knock-back direction, and its group and
  // damage pick the kind of hit.
  auto* o = new vltest::TProbe(&w, "toucher", group);
  o->Damage = damage;
  o->X = x;
  o->Y = y;
  w.Add(o);
  return o;
}

// The shield starts at 7000 and drops by the damage; an enemy shot of 300 or more, any enemy body
// with damage, and an obstacle of 500 give the heavy knock-back, which ends the boost, stops
// shooting and lasts 110 steps (60 for the obstacle); light hits give 30.
TEST_F(GunShip, HitsByGroupDamagePartAndInvincibility) {
  struct Case {
    uint8_t group;
    int damage;
    int part;
    bool invincible;
    bool collisionOn;
    bool replay;
    int shield;
    bool heavy;
    int length;
  };
  const Case cases[] = {
      {GroupEnemyShot, 100, 1, false, true, false, 6900, false, 30},
      {GroupEnemyShot, 300, 1, false, true, false, 6700, true, 110},   // 300 and more: heavy
      {GroupEnemy, 10, 1, false, true, false, 6990, true, 110},        // an enemy body: always heavy
      {GroupObstacle, 500, 1, false, true, false, 6500, true, 60},     // an obstacle: 60 steps
      {GroupObstacle, 50, 1, false, true, false, 6950, false, 30},
      {GroupEnemyShot, 100, 0, false, true, false, 7000, false, 30},   // the graze box only
      {GroupEnemyShot, 100, 1, true, true, false, 7000, false, 30},    // already invincible
      {GroupEnemyShot, 100, 1, false, false, false, 7000, false, 30},  // collision off
      {GroupEnemyShot, 100, 1, false, false, true, 6900, false, 30},   // ... but a replay plays
      {GroupEnemy, 0, 1, false, true, false, 7000, false, 30},         // no damage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.group) << " " << c.damage << " part " << c.part);
    TJiki* ship = MakeShip();
    // The boost is set active before each hit so the table can show that only heavy hits end it.
    BoostState = BoostActive;
    world->PlayerInvincible = c.invincible;
    world->ShootingEnabled = true;
    CollisionOn = c.collisionOn;
    world->ReplayPlaying = c.replay;
    ship->PartHit.fill(false);
    ship->PartHit[size_t(c.part)] = true;
    ship->Hit(Touch(*world, c.group, c.damage, 400, 240));
    EXPECT_EQ(ship->HP, c.shield);
    const bool damaged = c.shield != 7000;
    EXPECT_EQ(world->PlayerInvincible, damaged || c.invincible);
    EXPECT_EQ(ship->ActionState[1], c.heavy ? 1 : 0);
    EXPECT_EQ(ship->InvincibleLength, c.length);
    EXPECT_EQ(BoostState, c.heavy ? BoostNormal : BoostActive);
    EXPECT_EQ(world->ShootingEnabled, !c.heavy);
    ship->Kill();
  }
  // CollisionOn and ReplayPlaying are globals shared by later tests, so they are put back after
  // the table.
  CollisionOn = 1;
  world->ReplayPlaying = false;
}

// The knock angle follows the attacker's offset with X and Y exchanged: an attacker 100 px to the
// right gives 1024 and the ship moves up, and one below right gives 512 and the ship moves up and
// left.
TEST_F(GunShip, TheKnockBackGoesAwayFromTheAttackerWithXAndYExchanged) {
  struct Case { int dx, dy, angle; int signX, signY; };
  const Case cases[] = {
      {100, 0, 1024, 0, -1},    // from the right: up
      {0, -100, 2048, 1, 0},    // from above: right
      {100, 100, 512, -1, -1},  // from below right: up and left
      {100, -100, 1536, 1, -1}, // from above right: up and right
  };
  for (const Case& c : cases) {
    TJiki* ship = MakeShip(320, 240);
    ship->Reset();
    world->PlayerInvincible = false;
    ship->PartHit.fill(false);
    ship->PartHit[1] = true;
    ship->Hit(Touch(*world, GroupEnemy, 50, 320 + c.dx, 240 + c.dy));
    EXPECT_EQ(ship->KnockAngle, c.angle);
    // The held directions and shot button are ignored during the knock-back, so the only movement
    // measured is the push, and no shot appears.
    Input(1, 1, true);  // no input during the knock-back
    ship->Move();
    const float mx = BodyX(ship) - 320, my = BodyY(ship) - 240;
    // A movement within half a pixel counts as none, so small drift does not flip the expected
    // sign.
    auto sign = [](float v) { return v > 0.5f ? 1 : (v < -0.5f ? -1 : 0); };
    EXPECT_EQ(sign(mx), c.signX) << c.dx << "," << c.dy;
    EXPECT_EQ(sign(my), c.signY) << c.dx << "," << c.dy;
    EXPECT_EQ(Count("TShot"), 0);
    ship->Kill();
  }
}

TEST_F(GunShip, TheKnockBackLastsUntilItsFortyFirstStepThenShootingReturns) {
  TJiki* ship = MakeShip();
  ship->PartHit[1] = true;
  ship->Hit(Touch(*world, GroupEnemy, 50, 400, 240));
  int steps = 0;
  while (ship->ActionState[1] != 0 && steps < 100) {
    EXPECT_FALSE(world->ShootingEnabled);
    Input(0, 0);
    ship->Move();
    ++steps;
  }
  // The step counter t runs 0..41 and the knock-back ends on the step where t passes 40, which
  // gives 42 steps with shooting disabled throughout.
  EXPECT_EQ(steps, 42);  // t = 0 .. 41; it ends once t > 40
  EXPECT_TRUE(world->ShootingEnabled);
}

TEST_F(GunShip, ASecondTouchInOnePassDoesNothing) {
  TJiki* ship = MakeShip(320, 240);
  // The ship is made the world's player before the collision pass.
  world->Player = ship;
  // Two enemy shots over the core in the same collision pass.
  for (int i = 0; i < 2; ++i) {
    auto& p = Probe("bullet", GroupEnemyShot);
    p.WithBox(320, 240, 8, 8);
    p.Damage = 500;
  }
  world->Collide();
  // Two shots of 500 touch in the same pass but the shield drops only to 6500: the first hit makes
  // the ship invincible, so the second does nothing.
  EXPECT_EQ(ship->HP, 6500);
  EXPECT_TRUE(world->PlayerInvincible);
}

TEST_F(GunShip, InvincibilityBlinksAndEndsAfterItsLength) {
  TJiki* ship = MakeShip();
  // Age a little so that the hit is not inside the missile window of age 0.
  for (int i = 0; i < 40; ++i) {
    Input(0, 0);
    ship->Move();
  }
  ship->PartHit[1] = true;
  ship->Hit(Touch(*world, GroupEnemyShot, 10, 400, 240));
  const uint8_t before = ship->Parts[1]->Sprite->Visible;
  Input(0, 0);
  ship->Move();
  // The body's visibility flips on the first step after the hit, which is the blink.
  EXPECT_NE(ship->Parts[1]->Sprite->Visible, before);  // blinking every step by default
  // 41 steps after the light hit exceed its length of 30, so invincibility is over and the body
  // and part 30 are shown again.
  for (int i = 0; i < 40; ++i) ship->Move();
  EXPECT_FALSE(world->PlayerInvincible);
  EXPECT_EQ(ship->Parts[1]->Sprite->Visible, 1);
  EXPECT_EQ(ship->Parts[30]->Sprite->Visible, 1);
}

// Setting MissileSalvoActive after the press keeps a salvo from starting while the ship's own
// invincibility counts down.
TEST_F(GunShip, TheMissileInvincibilityLastsNinetyStepsTintedBlueEveryFourth) {
  TJiki* ship = MakeShip();
  for (int i = 0; i < 40; ++i) ship->Move();
  Input(0, 0, false, true);
  ship->Move();
  ASSERT_TRUE(ship->MissileInvincible);
  world->MissileSalvoActive = true;  // keep the salvo controller out of it
  int steps = 0;
  bool sawBlue = false;
  while (ship->MissileInvincible && steps < 200) {
    ship->Move();
    sawBlue |= ship->Parts[1]->Sprite->GetColorComponent(1) == 0;
    ++steps;
  }
  EXPECT_TRUE(sawBlue);
  // The flag clears after 91 steps, and the tint is lifted: the body's second colour component
  // returns to 255 and part 8's to 196.
  EXPECT_EQ(steps, 91);
  EXPECT_FALSE(world->PlayerInvincible);
  EXPECT_EQ(ship->Parts[1]->Sprite->GetColorComponent(1), 255);
  EXPECT_EQ(ship->Parts[8]->Sprite->GetColorComponent(1), 196);  // darkened again outside episode 2
}

// With the endless shield a shield of 100 is refilled to 7000 by the next step, but a shield of
// exactly 0 still kills the ship and marks the player dead.
TEST_F(GunShip, AnEmptyShieldKillsAndTheEndlessShieldRefillsOnlyNonLethalHits) {
  InfiniteShield = 1;
  TJiki* ship = MakeShip();
  ship->HP = 100;
  ship->Move();
  EXPECT_EQ(ship->HP, 7000);
  EXPECT_FALSE(ship->Dead);
  ship->HP = 0;
  ship->Move();
  EXPECT_TRUE(ship->Dead);
  EXPECT_TRUE(world->PlayerDied);
  // InfiniteShield is global and is set back for later tests.
  InfiniteShield = 0;
}

// While the shields are held a hit of 3000 leaves the shield at 7000, both recording and in
// playback, yet still gives the heavy knock-back of 110 steps.
TEST_F(GunShip, WithTheShieldHeldAHitKnocksBackButLeavesTheShieldAndAnEmptyShieldStillKills) {
  SetShieldsHoldForTesting(true);
  for (bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "playback" : "recording");
    TJiki* ship = MakeShip();
    world->ReplayPlaying = replay;
    world->PlayerInvincible = false;
    world->ShootingEnabled = true;
    ship->PartHit.fill(false);
    ship->PartHit[1] = true;
    ship->Hit(Touch(*world, GroupEnemy, 3000, 400, 240));
    EXPECT_EQ(ship->HP, 7000);
    EXPECT_TRUE(world->PlayerInvincible);
    EXPECT_EQ(ship->ActionState[1], 1);
    EXPECT_EQ(ship->InvincibleLength, 110);
    EXPECT_FALSE(world->ShootingEnabled);
    ship->Move();
    EXPECT_FALSE(ship->Dead);
    // The hit points written directly still count.
    ship->HP = 0;
    ship->Move();
    EXPECT_TRUE(ship->Dead);
    // PlayerDied is cleared so the playback round starts without the first round's death.
    world->PlayerDied = false;
  }
  SetShieldsHoldForTesting(false);
  world->ReplayPlaying = false;
  TJiki* ship = MakeShip();
  world->PlayerInvincible = false;
  ship->PartHit.fill(false);
  ship->PartHit[1] = true;
  ship->Hit(Touch(*world, GroupEnemyShot, 100, 400, 240));
  // With the hold switched off the same kind of light hit takes its 100 again.
  EXPECT_EQ(ship->HP, 6900) << "the seam is off again";
}

// For Input(1, -1, true, false, true) the record holds -1 at index 0 and 1 at index 1, then the
// shot and boost buttons at indices 2 and 4.
TEST_F(GunShip, TheReplayRecordIsWrittenOnlyInALiveUnclearedRun) {
  TJiki* ship = MakeShip();
  Input(1, -1, true, false, true);
  ship->Move();
  EXPECT_EQ(world->Replay->Input[0], -1);
  EXPECT_EQ(world->Replay->Input[1], 1);
  EXPECT_EQ(world->Replay->Input[2], 1);
  EXPECT_EQ(world->Replay->Input[4], 1);

  // Playback: the record drives the ship and is not overwritten.
  world->ReplayPlaying = true;
  world->Replay->Input = {1, 0, 0, 0, 0};
  // The boost started by the first step has raised Speed to 10, and index 0 of the record moves
  // the ship down by that speed; the live input pointing up-left is ignored.
  const float y = BodyY(ship) + float(ship->Speed);  // the boost has begun: speed 10
  Input(-1, -1, true);
  ship->Move();
  EXPECT_FLOAT_EQ(BodyY(ship), y);
  EXPECT_EQ(world->Replay->Input[0], 1);
  world->ReplayPlaying = false;

  // A cleared stage writes nothing.
  world->StageCleared = true;
  world->Replay->Input = {0, 0, 0, 0, 0};
  Input(1, 1, true);
  ship->Move();
  EXPECT_EQ(world->Replay->Input[0], 0);
  EXPECT_EQ(world->Replay->Input[2], 0);
}

// Button 5 alone both fires a shot and starts the boost in one step.
TEST_F(GunShip, TheCombinedButtonPressesShotAndBoost) {
  TJiki* ship = MakeShip();
  ship->Reset();
  Input(0, 0);
  ButtonsNow[5] = 1;
  ship->Move();
  EXPECT_EQ(Count("TShot"), 1);
  EXPECT_EQ(BoostState, BoostStart);
}

TEST_F(GunShip, TheShipIsBuiltOfThirtyOneLinkedParts) {
  TJiki* ship = MakeShip(300, 200);
  EXPECT_EQ(ship->PartCount, 31);
  // Part 0 is hidden but collidable, and the hit table shows a touch on it alone does no damage;
  // part 1 is the body, and every other part is excluded from collision.
  EXPECT_EQ(ship->Parts[0]->Sprite->Visible, 0);
  EXPECT_EQ(ship->Parts[0]->Sprite->Collidable, 1);
  EXPECT_EQ(ship->Parts[1]->Sprite->Collidable, 1);
  for (int i = 2; i <= 30; ++i) EXPECT_EQ(ship->Parts[size_t(i)]->Sprite->Collidable, 0) << i;
  EXPECT_FLOAT_EQ(BodyX(ship), 300);
  EXPECT_FLOAT_EQ(BodyY(ship), 200);
  // Moving the body carries the whole tree (the copies too); 29 and 30 stay parked.
  const float copy = ship->Parts[19]->Sprite->X;
  // Moving the body by 10 moves the copy in part 19 by 10 too, while part 29 stays parked at -50.
  ship->Parts[1]->MoveBy(10, 0);
  EXPECT_FLOAT_EQ(ship->Parts[19]->Sprite->X, copy + 10);
  EXPECT_FLOAT_EQ(ship->Parts[29]->Sprite->X, -50);
  EXPECT_EQ(ship->Parts[16]->Sprite->Priority, 17900 - 8000);
  EXPECT_EQ(ship->Parts[3]->Angle, 768);
  EXPECT_EQ(ship->Parts[13]->Angle, 1400);
  EXPECT_EQ(world->WeaponType, 0);
}

TEST_F(GunShip, EpisodeTwoKeepsTheSecondColourSetBright) {
  auto red = [](TJiki* s, int part) { return s->Parts[size_t(part)]->Sprite->GetColorComponent(1); };
  TJiki* usual = MakeShip();
  EXPECT_EQ(red(usual, 3), 196);
  EXPECT_EQ(red(usual, 8), 196);
  EXPECT_EQ(red(usual, 15), 196);
  // Stage 1 is episode two: there parts 8 and 28 keep their second colour component at 255 while
  // 3, 15 and 18 keep 196.
  world->Stage = 1;
  TJiki* second = MakeShip();
  EXPECT_EQ(red(second, 3), 196);
  EXPECT_EQ(red(second, 18), 196);
  EXPECT_EQ(red(second, 8), 255);
  EXPECT_EQ(red(second, 28), 255);
}

// Once the ship is killed and freed, its vapour controller is dead too.
TEST_F(GunShip, TheVapourControllerEndsWithTheShip) {
  TJiki* ship = MakeShip();
  TOBJ* vapour = ship->VaporControl.Get();
  ASSERT_NE(vapour, nullptr);
  ship->Kill();
  world->FreeDeadObjects();
  EXPECT_TRUE(vapour->Dead);
}

}  // namespace
