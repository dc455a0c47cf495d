// Particle beams and straight beams.
#include <cmath>
#include <set>

#include "actors/ParticleBeams.h"
#include "actors/StraightBeams.h"
#include "tests/bullets/bullets_fixture.h"

namespace bullettest {
namespace {

TEST_F(BulletTest, FunBeamCoreSpeedsFollowTheModeTable) {
  // Each case gives a mode, a scroll speed and the X change of one bare Move; modes 0 to 3 gain
  // the 6 px difference between scroll 11 and scroll 5, mode 7 stays still, and mode 3 alone is
  // not collidable.
  struct Case {
    int mode, scroll, own;
  };
  // Own motion per step (the world's shift of 5 - S comes on top).
  const Case cases[] = {{0, 5, 25}, {0, 11, 31}, {1, 5, 12}, {1, 11, 18}, {2, 5, 17},
                        {2, 11, 23}, {3, 5, 35}, {3, 11, 41}, {7, 5, 0}, {7, 11, 0}};
  for (const Case& c : cases) {
    world->ScrollSpeed = c.scroll;
    auto* b = Add(new TFunBeamCore(world.get(), 100, 240, 0, c.mode));
    const float x0 = Spr(b).X;
    b->Move();
    EXPECT_NEAR(Spr(b).X - x0, c.own, 1e-3) << "mode " << c.mode << " scroll " << c.scroll;
    EXPECT_EQ(Spr(b).Collidable, c.mode == 3 ? 0 : 1);
  }
}

TEST_F(BulletTest, FunBeamCoreCrossesTheScreenAtOneSpeedAtAnyScroll) {
  for (int scroll : {5, 11}) {
    world->ScrollSpeed = scroll;
    auto* b = Add(new TFunBeamCore(world.get(), 100, 240, 0, 0));
    // The first world step only sets the starting point; the change over the second step shows
    // that the world's shift cancels the scroll term, giving 25 px at both scrolls.
    WorldStep();
    const float x1 = Spr(b).X;
    WorldStep();
    EXPECT_NEAR(Spr(b).X - x1, 25, 1e-3) << "scroll " << scroll;
  }
}

TEST_F(BulletTest, FunBeamMode4DrawsItsSpeedFromGameRandom) {
  MakeShip();
  // Heading 1024 sends the core down the screen; each step, with Frame advanced, moves it between
  // 5 and 10 px.
  auto* b = Add(new TFunBeamCore(world.get(), 320, -32, 1024, 4));
  std::set<int> speeds;
  for (int i = 0; i < 30; ++i) {
    const float y0 = Spr(b).Y;
    world->Frame += 1;
    b->Move();
    const float dy = Spr(b).Y - y0;
    EXPECT_GE(dy, 5 - 1e-3);
    EXPECT_LE(dy, 10 + 1e-3);
    speeds.insert(int(std::lround(dy)));
  }
  EXPECT_GT(speeds.size(), 1u) << "a new speed every step";
}

TEST_F(BulletTest, SparksDoNotTouchTheReplaySafeGenerator) {
  // The same run at effect level 0 and 2: different spark counts, the same
  // generator state and the same head path.
  auto run = [&](int level) {
    // The world is rebuilt on each run, so the two runs start from the same state and differ only
    // in effect level.
    world = std::make_unique<TOBJList>(nullptr);
    EffectLevel = level;  // after the world, which sets the default
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    MakeShip(100, 400);
    Add(new TFunBeamCore(world.get(), 320, -32, 1024, 4));
    Add(new TFunBeamCore(world.get(), 0, 100, 0, 0));
    for (int i = 0; i < 12; ++i) WorldStep();
    std::vector<float> path;
    for (TOBJ* o : All("TFunBeamCore")) path.push_back(Spr(o).Y);
    // The tuple holds the generator state, each core's Y and the number of sparks.
    return std::make_tuple(world->RandomSeed, path, All("TFunBeamPart").size());
  };
  const auto low = run(0);
  const auto high = run(2);
  EXPECT_EQ(std::get<0>(low), std::get<0>(high));
  EXPECT_EQ(std::get<1>(low), std::get<1>(high));
  EXPECT_LT(std::get<2>(low), std::get<2>(high));
}

TEST_F(BulletTest, FunBeamSparksAndTheirPriorities) {
  EffectLevel = 0;
  auto* b = Add(new TFunBeamCore(world.get(), 100, 240, 0, 0));
  b->Move();  // age 1: no emission
  EXPECT_EQ(All("TFunBeamPart").size(), 0u);
  // Emission starts on the second Move, with six sparks whose priorities run from 2200 to 2205.
  b->Move();  // age 2: six sparks
  const auto sparks = All("TFunBeamPart");
  ASSERT_EQ(sparks.size(), 6u);
  EXPECT_EQ(Spr(sparks[0]).Priority, 2200);
  EXPECT_EQ(Spr(sparks[5]).Priority, 2205);
  // With the counter set to 4900, the next part takes 4900 and the one after that drops back to
  // 4000.
  BeamPartPriorityCounter = 4900;
  auto* p = Add(new TFunBeamPart(world.get(), 100, 100, 0, 1, 25, 1.0f));
  auto* q = Add(new TFunBeamPart(world.get(), 100, 100, 0, 1, 25, 1.0f));
  EXPECT_EQ(Spr(p).Priority, 4900);
  EXPECT_EQ(Spr(q).Priority, 4000);
  p->Move();
  EXPECT_EQ(Spr(p).GetColorComponent(0), 25);
  while (p->Age < 25) p->Move();
  EXPECT_FALSE(p->Dead);
  p->Move();
  EXPECT_TRUE(p->Dead) << "a spark with life 25 ends at age 26";
}

TEST_F(BulletTest, FunBeamSplashesOverTheSeaOfEpisode2Only) {
  for (int stage : {1, 0}) {
    world->Stage = stage;
    // A core at Y 430 heading down dies on its first Move in stage 1 only; in total, one TSplash
    // is left across both stages.
    auto* b = Add(new TFunBeamCore(world.get(), 300, 430, 1024, 0));
    b->Move();
    EXPECT_EQ(b->Dead, stage == 1) << "stage " << stage;
  }
  EXPECT_EQ(All("TSplash").size(), 1u);
}

TEST_F(BulletTest, BeamRainDropsABeamEvery8Steps) {
  MakeShip();
  // Over 240 steps the rain drops one core every 8 steps, 30 in all, each in mode 4 heading 1024
  // at an X that is a multiple of 16; the rain then dies.
  auto* r = Add(new TBeamRain(world.get(), 0, 0, 240, 5.0f));
  for (int i = 0; i < 240; ++i) r->Move();
  EXPECT_TRUE(r->Dead);
  const auto beams = All("TFunBeamCore");
  EXPECT_EQ(beams.size(), 30u);
  for (TOBJ* b : beams) {
    auto* c = static_cast<TFunBeamCore*>(b);
    EXPECT_EQ(c->Mode, 4);
    EXPECT_EQ(c->Heading, 1024);
    EXPECT_EQ(b->X % 16, 0);
  }
  // A rain with a count of 0 makes no core and dies on its first Move.
  auto* none = Add(new TBeamRain(world.get(), 0, 0, 0, 5.0f));
  none->Move();
  EXPECT_TRUE(none->Dead);
  EXPECT_EQ(All("TFunBeamCore").size(), 30u);
}

TEST_F(BulletTest, ZBeamPartEndsOnItsSecondStepBeyondTheFarBounds) {
  // The right part at X 700 and the left part at X -60 heading 2048 both survive one Move and die
  // on the second; a part made with the last argument false is not collidable.
  auto* right = Add(new TZBeamPart(world.get(), 700, 240, 0, 1.0f, true));
  auto* left = Add(new TZBeamPart(world.get(), -60, 240, 2048, 1.0f, true));
  auto* harmless = Add(new TZBeamPart(world.get(), 300, 240, 0, 1.0f, false));
  right->Move();
  left->Move();
  EXPECT_FALSE(right->Dead);
  EXPECT_FALSE(left->Dead);
  right->Move();
  left->Move();
  EXPECT_TRUE(right->Dead);
  EXPECT_TRUE(left->Dead);
  EXPECT_EQ(Spr(harmless).Collidable, 0);
}

TEST_F(BulletTest, HarmlessZBeamPartNeverPaysTheGrazeBonus) {
  auto* ship = MakeShip();
  // A harmless part placed right on the ship changes neither the score nor the ship's damage over
  // one full world step.
  Add(new TZBeamPart(world.get(), 320, 240, 0, 1.0f, false));
  WorldStep();
  EXPECT_EQ(world->Score, 0);
  EXPECT_EQ(ship->DamageTaken, 0);
}

TEST_F(BulletTest, LongBeamGrowsTo635PxAtAge127AndThenSlides) {
  auto* b = Add(new TLongBeam(world.get(), 100, 240, 0, 20.0f, 5.0f));
  while (b->Age < 127) b->Move();
  // The sprite is 32 px wide, so a ScaleX of 635 / 32 is reached at age 127; after that the length
  // stays fixed and the beam slides 5 px a step.
  EXPECT_NEAR(Spr(b).ScaleX * 32, 635, 1e-2);
  const float x127 = Spr(b).X;
  b->Move();
  EXPECT_NEAR(Spr(b).X - x127, 5, 1e-3);
  EXPECT_NEAR(Spr(b).ScaleX * 32, 635, 1e-2);
  for (int i = 0; i < 400; ++i) b->Move();
  EXPECT_FALSE(b->Dead) << "it has no end of its own";
}

TEST_F(BulletTest, EightWayBeamStartsTowardThePlayer) {
  // The ship is straight left of the spawner, so the first beam heads 2048, and each later beam,
  // one every 5 steps, adds 512 to the heading.
  MakeShip(100, 240);
  auto* w8 = Add(new T8WayBeam(world.get(), 400, 240));
  std::vector<int> ages;
  for (int i = 0; i < 40 && !w8->Dead; ++i) {
    const size_t before = All("TLongBeam").size();
    const int age = w8->Age;
    w8->Move();
    if (All("TLongBeam").size() != before) ages.push_back(age);
  }
  EXPECT_TRUE(w8->Dead);
  EXPECT_EQ(ages, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35}));
  const auto beams = All("TLongBeam");
  ASSERT_EQ(beams.size(), 8u);
  EXPECT_EQ(static_cast<TLongBeam*>(beams[0])->Heading, 2048);
  EXPECT_EQ(static_cast<TLongBeam*>(beams[1])->Heading, 2560);
  EXPECT_EQ(static_cast<TLongBeam*>(beams[7])->Heading, 2048 + 7 * 512);
}

TEST_F(BulletTest, SlowBeamEndsAfterItsLife) {
  auto* b = Add(new TSlowBeam(world.get(), 300, 240, 0, 600, 0.0f, 1.0f));
  while (b->Age < 600) b->Move();
  EXPECT_FALSE(b->Dead);
  b->Move();
  EXPECT_TRUE(b->Dead);
}

TEST_F(BulletTest, SpreadBeamPhasesTakeOneStepEach) {
  // Already level with its aim: it bursts on its first step, and the burst
  // first runs in the next step with PhaseAge 0.
  auto* b = Add(new TSpreadBeam(world.get(), 300, 240, 100, 250, 15.0f));
  b->Move();
  EXPECT_EQ(b->Phase, 1);
  EXPECT_EQ(b->PhaseAge, 0);
  EXPECT_EQ(Spr(b).Collidable, 1);
  // Entering the burst sets ScaleX to 5; on the next step, with PhaseAge 0, the burst sets it to
  // 3.
  EXPECT_NEAR(Spr(b).ScaleX, 5.0, 1e-4);
  b->Move();
  EXPECT_NEAR(Spr(b).ScaleX, 3.0, 1e-4) << "PhaseAge 0: the flicker size";
  while (b->Phase == 1) b->Move();
  EXPECT_EQ(b->Age, 63) << "61 burst steps after the step that entered it";
  EXPECT_EQ(Spr(b).Collidable, 0);
  int guard = 0;
  while (!b->Dead && guard++ < 100) b->Move();
  EXPECT_TRUE(b->Dead);
}

TEST_F(BulletTest, BeamControlPattern0ReleasesFourHarmlessBeams) {
  // Pattern 0 dies within 32 steps and leaves four non-collidable cores whose headings fall by
  // 400, from 1700 to 500; pattern 1 is still alive after 40 steps.
  auto* c = Add(new TBeamControl(world.get(), 440, -60, 0));
  for (int i = 0; i < 32; ++i) c->Move();
  EXPECT_TRUE(c->Dead);
  const auto beams = All("TFunBeamCore");
  ASSERT_EQ(beams.size(), 4u);
  const int headings[4] = {1700, 1300, 900, 500};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<TFunBeamCore*>(beams[size_t(i)])->Heading, headings[i]);
    EXPECT_EQ(Spr(beams[size_t(i)]).Collidable, 0);
  }
  auto* idle = Add(new TBeamControl(world.get(), 0, 0, 1));
  for (int i = 0; i < 40; ++i) idle->Move();
  EXPECT_FALSE(idle->Dead);
}

TEST_F(BulletTest, ZBeam2KilledTwiceLeavesItsParentsOtherChildren) {
  // The firer: a part with a child before and after the beam's glow.
  auto* firer = Add(new TOBJ(world.get()));
  firer->Group = GroupEnemy;
  TJoint* root = firer->AddBlankPart(0, 500, 200, 32, 32, 1000, 1);
  TJoint* a = firer->AddBlankPart(1, 500, 200, 8, 8, 1000, 1);
  TJoint* b = firer->AddBlankPart(2, 500, 200, 8, 8, 1000, 1);
  root->Add(a);
  auto* beam = Add(new TZBeam2(world.get(), root, 500, 216, 1.0f));
  // The root already has child a, so the beam's glow is stored at index 1.
  EXPECT_EQ(beam->ParentIndex, 1);
  root->Add(b);
  // The glow follows the parent.
  const float gx = Spr(beam).X;
  root->MoveBy(-10, 0);
  EXPECT_FLOAT_EQ(Spr(beam).X, gx - 10);
  // The first child leaves: the stored index now points at the next child.
  root->Delete(0);
  // Killing the beam twice, after the child before it has been removed, must still leave child b
  // as the root's only child once the world step frees the beam.
  beam->Kill();
  beam->Kill();
  WorldStep();
  EXPECT_EQ(All("TZBeam2").size(), 0u);
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(root->GetChild(0), b);
}

TEST_F(BulletTest, ZBeam2FadesInOver16Steps) {
  auto* firer = Add(new TOBJ(world.get()));
  TJoint* root = firer->AddBlankPart(0, 500, 200, 32, 32, 1000, 1);
  auto* beam = Add(new TZBeam2(world.get(), root, 500, 216, 1.0f));
  // The colour rises 16 per step: 240 after 15 steps and 255 on the 16th, for both parts.
  for (int i = 0; i < 15; ++i) beam->Move();
  EXPECT_EQ(Spr(beam).GetColorComponent(0), 240);
  beam->Move();
  EXPECT_EQ(Spr(beam).GetColorComponent(0), 255);
  EXPECT_EQ(Spr(beam, 1).GetColorComponent(0), 255);
}

}  // namespace
}  // namespace bullettest
