// Homing shots, lasers and the eraser beam.
#include <cmath>

#include "actors/HomingShots.h"
#include "actors/Lasers.h"
#include "actors/ProjectileRules.h"
#include "effects/HomingTrace.h"
#include "effects/PolyLine.h"
#include "tests/bullets/bullets_fixture.h"

namespace bullettest {
namespace {

// Across the wrap, from 10 toward 4090 the turn is Ceil(16 / 20) + 1 = 2 downward, which gives 8.
// With divisor 0 the diff of -10 turns by 11, the same amount a divisor of 1 gives.
TEST(HomingTurn, TurnsByAFractionPlusOneWithoutOvershooting) {
  // Goal straight behind: diff -2048 turns by Ceil(2047 / 2) + 1.
  EXPECT_EQ(shots::HomingTurn(2048, 0, 2), 2048 + 1025);
  // diff 1 turns by 2 (to -1), then by 1 (to 0), then stays.
  int32_t h = 101;
  // The goal is 100 and the heading 101. The first call turns by 2 to 99, the next by 1 to 100,
  // and after that the heading stays put.
  h = shots::HomingTurn(h, 100, 2);
  EXPECT_EQ(h, 99);
  h = shots::HomingTurn(h, 100, 2);
  EXPECT_EQ(h, 100);
  h = shots::HomingTurn(h, 100, 2);
  EXPECT_EQ(h, 100);
  // Ahead: Ceil(diff / g) + 1; behind: floor(|diff| / g) + 1.
  EXPECT_EQ(shots::HomingTurn(110, 100, 4), 110 - 4);
  EXPECT_EQ(shots::HomingTurn(90, 100, 4), 90 + 3);
  // Across the wrap.
  EXPECT_EQ(Angle12(shots::HomingTurn(10, 4090, 20)), 8);
  // A divisor below 1 does not divide by zero.
  EXPECT_EQ(shots::HomingTurn(110, 100, 0), 110 - 11);
}

TEST_F(BulletTest, ZakoHomingCoreSpeedCurves) {
  // Size 1 and size 3 give different curves, both built from the same formula below.
  for (int size : {1, 3}) {
    auto* c = Add(new TZakoHomingCore(world.get(), 100, 100, 3000, 3000, 0, size));
    std::vector<int> speeds;
    for (int i = 0; i < 30; ++i) {
      const float x0 = Spr(c).X, y0 = Spr(c).Y;
      c->Move();
      // The step length is the straight-line distance moved, rounded, so the check holds whatever
      // way the core is heading.
      speeds.push_back(int(std::lround(std::hypot(Spr(c).X - x0, Spr(c).Y - y0))));
    }
    // The speed falls by 2 per step from 10*size+22 down to 2 at age (10*size+20)/2, then rises by
    // 2. For size 1 this runs from 32 at age 0 to 2 at age 15, then 4 at age 16.
    const int turn = (10 * size + 20) / 2;
    for (int age = 0; age < 30; ++age) {
      const int v = age <= turn ? 10 * size + 22 - 2 * age : 2 * age - 10 * size - 18;
      EXPECT_EQ(speeds[size_t(age)], std::abs(v)) << "size " << size << " age " << age;
    }
    EXPECT_EQ(speeds[0], size == 1 ? 32 : 52);
    EXPECT_EQ(speeds[size_t(turn)], 2);
  }
}

TEST_F(BulletTest, ZakoHomingCoreArrivesAndReleasesItsBall) {
  MakeShip(600, 400);
  auto* c = Add(new TZakoHomingCore(world.get(), 100, 240, 140, 240, 0, 1));
  // ArrivalSteps stays 0 until the core reaches its target, and the guard caps the wait at 400
  // steps.
  int guard = 0;
  while (c->ArrivalSteps == 0 && guard++ < 400) WorldStep();
  EXPECT_GE(c->Age, 31) << "flies at least 30 steps even with the target close";
  EXPECT_EQ(c->ArrivalSteps, 1);
  // The core ends exactly on the target x of 140.
  EXPECT_FLOAT_EQ(Spr(c).X, 140);
  // Four more steps let the core release one ball and one light circle.
  for (int i = 0; i < 4; ++i) WorldStep();
  EXPECT_EQ(All("TEnergyBall").size(), 1u);
  EXPECT_EQ(All("TLightCircle").size(), 1u);
  guard = 0;
  while (!All("TZakoHomingCore").empty() && guard++ < 400) WorldStep();
  EXPECT_TRUE(All("TZakoHomingCore").empty()) << "the trail collapses and ends the core";
  WorldStep();  // the trail, killed in the core's teardown, goes in the next pass
  EXPECT_TRUE(All("THomingTrace").empty());
}

TEST_F(BulletTest, ZakoHomingCoreThatNeverArrivesEndsWithItsMarker) {
  std::vector<TOBJ*> markers;
  ScopedMarker marker(markers);
  MakeShip(600, 400);
  // A target at y 9000 is never reached, so only the age limit can end this core.
  auto* c = Add(new TZakoHomingCore(world.get(), 100, 240, 100, 9000, 0, 1));
  ASSERT_EQ(markers.size(), 1u);
  // Creating the core adds exactly one marker to the list. The reference tests false once that
  // marker is gone, and the two extra steps below give it time to go.
  TObjectRef<> m = markers[0];
  int guard = 0;
  while (!c->Dead && guard++ < 400) WorldStep();
  EXPECT_EQ(c->Age, 302) << "killed in the step it starts at age 301";
  EXPECT_EQ(c->ArrivalSteps, 0);
  EXPECT_TRUE(All("TEnergyBall").empty());
  WorldStep();
  WorldStep();
  EXPECT_FALSE(m) << "the marker does not stay for the rest of the scene";
  EXPECT_TRUE(All("THomingTrace").empty());
}

TEST_F(BulletTest, ZakoHomingCore2SpeedAndStop) {
  MakeShip(600, 240);
  auto* c = Add(new TZakoHomingCore2(world.get(), 100, 240, 0, 0));
  std::vector<int> steps;
  for (int i = 0; i < 17; ++i) {
    const float x0 = Spr(c).X, y0 = Spr(c).Y;
    WorldStep();
    steps.push_back(int(std::lround(std::hypot(Spr(c).X - x0, Spr(c).Y - y0))));
  }
  // The step shrinks by 1 from 20 and holds at 5 from the sixteenth step on.
  EXPECT_EQ(steps, (std::vector<int>{20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 5}));
  // Outside the far bounds it stops; its trail collapses and ends it.
  c->Parts[0]->MoveTo(800, 240);
  int guard = 0;
  while (!All("TZakoHomingCore2").empty() && guard++ < 200) WorldStep();
  EXPECT_TRUE(All("TZakoHomingCore2").empty());
  WorldStep();
  EXPECT_TRUE(All("THomingTrace2").empty());
}

TEST_F(BulletTest, ZakoHomingCore3BrakesThenAcceleratesAndEndsWithItsBody) {
  MakeShip(600, 240);
  auto* c = Add(new TZakoHomingCore3(world.get(), 300, 240, 3072, 5.0f, 0.5f, 1));
  EXPECT_EQ(All("TCollisionSpr").size(), 16u);
  EXPECT_EQ(All("TPolyLine2D").size(), 1u);
  // Nine steps bring the speed down from 5 to 0.5 and set BrakePhase to 1; the tenth step raises
  // it to 1.0.
  for (int i = 0; i < 9; ++i) c->Move();
  EXPECT_FLOAT_EQ(c->Speed, 0.5f);
  EXPECT_EQ(c->BrakePhase, 1);
  c->Move();
  EXPECT_FLOAT_EQ(c->Speed, 1.0f);
  // Killing the core ends its sixteen collision boxes and its line in the same call, before any
  // world step.
  c->Kill();
  EXPECT_EQ(CountLive("TCollisionSpr"), 0);
  EXPECT_EQ(CountLive("TPolyLine2D"), 0);
}

TEST_F(BulletTest, Boss3BeamDrawsItsRibbonAndReleasesThePayload) {
  MakeShip(600, 400);
  auto* b = Add(new TBoss3Beam(world.get(), 500, 100, 300, 200));
  WorldStep();
  // After one step the beam has left (500, 100) and stands on its target x of 300.
  EXPECT_FLOAT_EQ(Spr(b).X, 300);
  for (int i = 0; i < 9; ++i) WorldStep();
  // By the tenth step the beam has released one T8WayBeam and one TEnergyBall.
  EXPECT_EQ(All("T8WayBeam").size(), 1u);
  EXPECT_EQ(All("TEnergyBall").size(), 1u);
  int guard = 0;
  while (!All("TBoss3Beam").empty() && guard++ < 100) WorldStep();
  EXPECT_TRUE(All("TBoss3Beam").empty());
  EXPECT_LE(guard, 30) << "ends about 32 steps after the jump";
}

TEST_F(BulletTest, CurvedLaserMode0CurvesAfter38Steps) {
  auto* l = Add(new TCurvedLaser(world.get(), 300, 240, 0, 32, 0, 1.0f, 10.0f, 0));
  // For 38 steps part 0 keeps angle 0. The 39th step is the first to turn it, by the given 32.
  for (int i = 0; i < 38; ++i) {
    l->Move();
    EXPECT_EQ(l->Parts[0]->Angle, 0) << "step " << i + 1;
  }
  EXPECT_EQ(l->CurvePhase, 1);
  l->Move();
  EXPECT_EQ(l->Parts[0]->Angle, 32);
  int guard = 0;
  while (!l->Dead && guard++ < 500) l->Move();
  EXPECT_TRUE(l->Dead) << "it spirals out and ends with its tail";
  // Ending the laser leaves none of its collision boxes alive.
  EXPECT_EQ(CountLive("TCollisionSpr"), 0);
}

TEST_F(BulletTest, OrthLaserTurnsOnceTowardThePlayersRow) {
  world->PlayerX = 400;
  world->PlayerY = 240;
  // Left of the player and level with it: it turns on its first step, up.
  auto* l = Add(new TOrthLaser(world.get(), 300, 224, -5, 50));
  // The laser starts left of the player at x 400 and level with its row, so the first step makes
  // the turn.
  l->Move();
  EXPECT_TRUE(l->Turned);
  EXPECT_EQ(l->Parts[0]->Angle, 1024);
  const float y1 = Spr(l).Y;
  world->PlayerY = 100;
  l->Move();
  // Moving the player does not change the course: the laser keeps going up 5 per step, its -5
  // speed now along angle 1024.
  EXPECT_NEAR(Spr(l).Y - y1, -5, 1e-3);
  EXPECT_EQ(l->Parts[0]->Angle, 1024) << "it turns only once";
  // Segments every 2 steps, every third of them harmful.
  for (int i = 0; i < 4; ++i) l->Move();
  // Six steps in all, at one segment every 2 steps, make three segments, and only the third is
  // harmful.
  const auto parts = All("TOrthLaserPart");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(Spr(parts[0]).Collidable, 0);
  EXPECT_EQ(Spr(parts[1]).Collidable, 0);
  EXPECT_EQ(Spr(parts[2]).Collidable, 1);
}

TEST_F(BulletTest, SpreadBeam2BurstsIntoSixteenCurvedLasers) {
  MakeShip();
  // The beam is made at x 20 and spawns its lasers two steps later.
  auto* e = Add(new TSpreadBeam2(world.get(), 20, 240, 0, 15.0f));
  e->Move();
  EXPECT_EQ(e->Phase, 1);
  EXPECT_TRUE(All("TCurvedLaser").empty()) << "the burst first runs in the next step";
  e->Move();
  EXPECT_TRUE(e->Dead);
  const auto lasers = All("TCurvedLaser");
  ASSERT_EQ(lasers.size(), 16u);
  const int32_t c = static_cast<TCurvedLaser*>(lasers[0])->Heading;
  // The sixteen headings are 512 apart, counted from the first laser's heading.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<TCurvedLaser*>(lasers[size_t(i)])->Heading, c + 512 * i);
}

TEST_F(BulletTest, ThreeEraserPiecesEmptyTheMothership) {
  MakeShip();
  std::vector<TEraserPart*> pieces;
  for (int i = 0; i < 3; ++i) pieces.push_back(Add(new TEraserPart(world.get(), 40, 100)));
  // Each piece is moved only while it is alive, five times at most. All three die within that and
  // take 5000 each off the mothership.
  for (int step = 0; step < 5; ++step)
    for (auto* p : pieces)
      if (!p->Dead) p->Move();
  for (auto* p : pieces) EXPECT_TRUE(p->Dead);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 15000) << "5000 each, with no floor";
}

TEST_F(BulletTest, TheEraserEmptiesTheMothershipEvenWithTheShieldsHeld) {
  MakeShip();
  // The hold is on only while the piece is moved and is switched off before the checks.
  SetShieldsHoldForTesting(true);
  auto* piece = Add(new TEraserPart(world.get(), 40, 100));
  for (int step = 0; step < 5 && !piece->Dead; ++step) piece->Move();
  SetShieldsHoldForTesting(false);
  EXPECT_TRUE(piece->Dead);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 5000);
}

TEST_F(BulletTest, EraserCoreSlidesInAndSendsAPieceEvery4Steps) {
  MakeShip();
  auto* core = Add(new TEraserCore(world.get(), 100, 240));
  const float x0 = Spr(core).X;
  for (int i = 0; i < 16; ++i) core->Move();
  // In 16 steps the core moves 105 to the right and sends out four pieces, one every 4 steps.
  EXPECT_NEAR(Spr(core).X - x0, 105, 1e-3);
  EXPECT_EQ(All("TEraserPart").size(), 4u);
  // After 16 steps there are 16 * 52 = 832 TLight objects.
  EXPECT_EQ(All("TLight").size(), 16u * 52u);
}

TEST_F(BulletTest, EyeLaserReleasesFiveSegmentsThatStopHurtingAtAge30) {
  auto* e = Add(new TEyeLaser(world.get(), 500, 240, 2048));
  // Twelve steps are enough for the eye laser to release all five segments.
  for (int i = 0; i < 12; ++i) e->Move();
  const auto segs = All("TEyeLaserParts");
  ASSERT_EQ(segs.size(), 5u);
  auto* s = segs[0];
  while (s->Age < 29) s->Move();
  // At age 29 the segment still hurts, and the next step turns Collidable off.
  EXPECT_EQ(Spr(s).Collidable, 1);
  s->Move();
  EXPECT_EQ(Spr(s).Collidable, 0);
  while (!s->Dead) s->Move();
  EXPECT_EQ(s->Age, 64);
  while (!e->Dead) e->Move();
  // Both the segment and the eye laser itself end at age 64.
  EXPECT_EQ(e->Age, 64);
}

TEST_F(BulletTest, EveryProjectileIsCreatedByNameWithItsArguments) {
  TOBJ* firer = Add(new TOBJ(world.get()));
  // The firer gets a blank part whose joint some classes take as an argument; other classes take
  // the firer itself.
  TJoint* joint = firer->AddBlankPart(0, 300, 200, 32, 32, 1000, 1);
  // Each entry pairs a class name with the argument list that SpawnObject passes to it.
  const std::vector<std::pair<const char*, TObjectArgs>> calls = {
      {"TZ01Shot3", {1, 2, 0, 5, 500, 0.0, 1.0}},
      {"TBoss3Shot", {1, 2, 0, 5, 500, 0.0, 1.0, 1}},
      {"TEnergyBall", {1, 2, 40, 1.0}},
      {"TEnergyBallBurst", {1, 2, 4, 120, 3.0}},
      {"TFunBeamCore", {1, 2, 0, 1}},
      {"TFunBeamPart", {1, 2, 0, 1, 5, 2.3}},
      {"TBeamRain", {0, 0, 240, 5.0}},
      {"TZBeamPart", {1, 2, 0, 0.5, 1}},
      {"TZBeamPart2", {1, 2, -5.0, 0.0, 0, 1.0, 1}},
      {"TZBeam2", {joint, 300, 216, 1.0}},
      {"TLongBeam", {1, 2, 0, 20.0, 5.0}},
      {"T8WayBeam", {1, 2}},
      {"TSlowBeam", {1, 2, 0, 600, 1.0, 1.0}},
      {"TSpreadBeam", {1, 2, 3, 4, 15.0}},
      {"TBeamControl", {440, -60, 0}},
      {"TZakoHomingCore", {1, 2, 3, 4, 0, 1}},
      {"TZakoHomingCore2", {1, 2, 0, 3}},
      {"TZakoHomingCore3", {1, 2, 0, 5.0, 0.2, 0}},
      {"TBoss3Beam", {1, 2, 3, 4}},
      {"TEyeLaser", {1, 2, 0}},
      {"TEyeLaserParts", {1, 2, 0}},
      {"TOrthLaser", {1, 2, -5, 50}},
      {"TOrthLaserPart", {1, 2, 50, 1}},
      {"TCurvedLaser", {1, 2, 0, 32, 0.0, 1.0, 10.0, 0}},
      {"TSpreadBeam2", {1, 2, 0, 15.0}},
      {"TEraserCore", {1, 2}},
      {"TEraserPart", {1, 2}},
      {"THomingTrace", {joint, 8, 16}},
      {"THomingTrace2", {joint, 32, 32, firer}},
      {"TCollisionSpr", {firer, 1, 2, 16, 16}},
      {"TPolyLine2D", {14, 8, 160, 256, 223, 287, 3}},
  };
  // Each spawn must give a non-null object whose Name is the class name it was asked for.
  for (const auto& [name, args] : calls) {
    TOBJ* o = SpawnObject(*world, name, args);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_EQ(o->Name, name);
  }
  // Two arguments for TZ01Shot3, which takes seven above, give nullptr instead of an object.
  EXPECT_EQ(SpawnObject(*world, "TZ01Shot3", {1, 2}), nullptr) << "too few arguments";
}

}  // namespace
}  // namespace bullettest
