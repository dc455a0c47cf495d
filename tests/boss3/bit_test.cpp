// The gun bit: its parts, its glide against the scroll, its turns toward
// the ship, its shots and timed attacks, its spin and its vanish.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/Lightning.h"
#include "tests/boss3/boss3_fixture.h"

namespace {

using boss3test::Boss3Test;
using boss3test::ScopedRecorder;

TEST_F(Boss3Test, BitRestsOnItsTargetAtScrollFiveAndSixPixelsRightAtEleven) {
  struct Case {
    int Scroll;
    float RestX;
  };
  for (const Case c : {Case{5, 400.0f}, Case{11, 406.0f}}) {
    SCOPED_TRACE(c.Scroll);
    world->KillAll();
    world->FreeDeadObjects();
    world->ScrollSpeed = c.Scroll;
    auto* b = MakeBit(300, 200);
    b->SteerTo(400, 260, 2);
    for (int i = 0; i < 80; ++i) WorldStep();
    EXPECT_NEAR(RX(b), c.RestX, 0.01f);
    EXPECT_NEAR(RY(b), 260.0f, 0.01f);
    // And it stays there: the scroll never carries it off.
    for (int i = 0; i < 200; ++i) WorldStep();
    EXPECT_NEAR(RX(b), c.RestX, 0.01f);
  }
}

TEST_F(Boss3Test, BitPartsAndFlashWithAndWithoutExtraEffects) {
  for (uint8_t ex : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(ex));
    ExEffects = ex;
    auto* b = MakeBit(200, 100);
    EXPECT_EQ(b->Name, "TStage3BossBit");
    EXPECT_EQ(b->Group, GroupObstacle);
    EXPECT_EQ(b->Damage, 100);
    EXPECT_EQ(b->PartCount, ex ? 4 : 3);
    ASSERT_EQ(b->FlashPart(), b->Parts[ex ? 3u : 2u]);
    EXPECT_EQ(b->FlashPart()->Sprite->Visible, 0);
    EXPECT_EQ(b->Parts[1]->Sprite->Priority, ex ? 16000 : 20000);
    // The ring sits 16 px right of the body; the body is the solid part.
    const int ring = ex ? 2 : 1;
    EXPECT_FLOAT_EQ(Spr(b, ring).X, 216.0f);
    EXPECT_EQ(Spr(b, 0).Collidable, 1);
    // Its light stands in the list before it.
    ASSERT_NE(b->Light.Get(), nullptr);
    EXPECT_EQ(b->Light->Bit.Get(), b);
  }
}

TEST_F(Boss3Test, BitAimsItsFiringHeadingAtTheShip) {
  auto* b = MakeBit(200, 100);
  struct Case {
    int PX, PY, Heading;
  };
  for (const Case c : {Case{100, 100, 2048}, Case{300, 100, 0}, Case{200, 0, 3072}, Case{200, 300, 1024}}) {
    world->PlayerX = c.PX;
    world->PlayerY = c.PY;
    b->AimAtPlayer();
    EXPECT_EQ(b->Heading(), c.Heading) << c.PX << "," << c.PY;
    EXPECT_EQ(b->Parts[0]->Angle, (c.Heading + 2048) % 4096);
  }
}

TEST_F(Boss3Test, FireMakesItsKindAndAlwaysSounds) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TZ01Shot3", "TFCircle", "TFunBeamCore", "TMissileFlash", "TSlowBeam", "TParticle2"}, &made);
  world->ScrollSpeed = 11;
  auto* b = MakeBit(200, 100);
  world->PlayerX = 200;
  world->PlayerY = 0;
  b->AimAtPlayer();  // heading 3072, straight up
  struct Case {
    int Kind;
    std::vector<std::string> Made;
    int FireCount, Beam, Volley;
  };
  const Case cases[] = {
      {0, {"TZ01Shot3(200,100,3072,20,1000,6,0.6)", "TFCircle(200,100,1,3072,0)"}, 0, 0, 0},
      {1, {"TZ01Shot3(200,100,3072,2,500,6,1)", "TFCircle(200,100,1,3072,0)"}, 1, 0, 0},
      {3, {}, 0, 1, 0},
      {4, {}, 0, 0, 1},
      {5, {"TSlowBeam(200,100,3072,600,1,1)", "TMissileFlash(200,100)"}, 0, 0, 0},
      {6, {}, 0, 0, 0},
      {-1, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    made.clear();
    audio.clear();
    b->FireCount = 0;
    b->State[2] = b->State[3] = 0;
    b->Timer[2] = b->Timer[3] = 7;
    b->Fire(c.Kind);
    EXPECT_EQ(made, c.Made);
    EXPECT_EQ(audio, std::vector<std::string>{"sound:24,9"});
    EXPECT_EQ(b->FireCount, c.FireCount);
    EXPECT_EQ(b->State[2], c.Beam);
    EXPECT_EQ(b->State[3], c.Volley);
    // An attack starts with its timer at -1.
    EXPECT_EQ(b->Timer[2], c.Beam ? -1 : 7);
    EXPECT_EQ(b->Timer[3], c.Volley ? -1 : 7);
  }
  // The particle beam: 21 sparks only above the lowest effect level.
  for (int level : {0, 1}) {
    EffectLevel = level;
    made.clear();
    b->Fire(2);
    EXPECT_EQ(Count(made, "TParticle2("), level > 0 ? 21 : 0);
    EXPECT_EQ(Count(made, "TFunBeamCore(200,100,3072,1)"), 1);
    EXPECT_EQ(Count(made, "TMissileFlash(200,100)"), 1);
  }
}

// One spin run: the mode after it, the bullets fired, the turn.
struct SpinRun {
  int Timer, Mode, FireCount;
  bool Shot;
};

std::vector<SpinRun> SpinTrace(TStage3BossBit* b, std::vector<std::string>& made, int runs) {
  std::vector<SpinRun> r;
  for (int i = 0; i < runs; ++i) {
    const int t = b->Timer[1];
    const size_t before = made.size();
    b->Move();
    r.push_back({t, b->State[1], b->FireCount, made.size() > before});
  }
  return r;
}

TEST_F(Boss3Test, SpinFromFireCountZeroFiresThreeThenTurnsSilently) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TZ01Shot3", "TFCircle"}, &made);
  auto* b = MakeBit(200, 100);
  b->SetSpin(3);
  const auto trace = SpinTrace(b, made, 36);
  // The first run sees -1 (-1 mod 3 is not 0): the shots come at 0, 3, 6;
  // the third passes to mode 1, which counts down every 6 steps to 0 at 24,
  // then three more shots at 27, 30, 33.
  std::vector<int> shots, modeChanges;
  int mode = 3;
  for (const SpinRun& s : trace) {
    if (s.Shot) shots.push_back(s.Timer);
    if (s.Mode != mode) modeChanges.push_back(s.Timer * 10 + s.Mode);
    mode = s.Mode;
  }
  EXPECT_EQ(trace.front().Timer, -1);
  EXPECT_EQ(shots, (std::vector<int>{0, 3, 6, 27, 30, 33}));
  EXPECT_EQ(modeChanges, (std::vector<int>{61, 243, 331}));
  EXPECT_EQ(Count(made, "TZ01Shot3("), 6);
  // Every run turns the bit by 32.
  EXPECT_EQ(b->Parts[0]->Angle, (36 * 32) % 4096);
}

TEST_F(Boss3Test, SpinFromFireCountThreeTurnsSilentlyFirstTheOtherWay) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TZ01Shot3", "TFCircle"}, &made);
  auto* b = MakeBit(200, 100);
  b->FireCount = 3;
  b->SetSpin(4);
  const auto trace = SpinTrace(b, made, 24);
  // No shot in the first run: mode 2 at once, down to 0 at 0, 6, 12, then
  // mode 4 fires at 15, 18, 21 and hands back to mode 2.
  EXPECT_EQ(trace[0].Mode, 2);
  EXPECT_FALSE(trace[0].Shot);
  std::vector<int> shots;
  for (const SpinRun& s : trace)
    if (s.Shot) shots.push_back(s.Timer);
  EXPECT_EQ(shots, (std::vector<int>{15, 18, 21}));
  EXPECT_EQ(trace[13].Timer, 12);
  EXPECT_EQ(trace[13].Mode, 4);
  EXPECT_EQ(trace.back().Mode, 2);
  EXPECT_EQ(b->Parts[0]->Angle, 4096 - 24 * 32);
  // Slow bullets along the heading of the moment.
  EXPECT_EQ(made[0].rfind("TZ01Shot3(200,100,", 0), 0u);
}

TEST_F(Boss3Test, SpinModeFiveKeepsTheLightDarkUntilTheModeChanges) {
  auto* b = MakeBit(200, 100);
  b->SetSpin(5);
  for (int i = 0; i < 40; ++i) WorldStep();
  TBitLight* light = b->Light.Get();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->Parts[0]->Sprite->Visible, 1);
  EXPECT_EQ(Alpha(light), 0);
  b->SetSpin(3);
  for (int i = 0; i < 10; ++i) WorldStep();
  EXPECT_EQ(Alpha(light), 40);
  for (int i = 0; i < 40; ++i) WorldStep();
  EXPECT_EQ(Alpha(light), 128);
  // A bit that never passed mode 5 never shows its light.
  auto* other = MakeBit(300, 100);
  other->SetSpin(3);
  for (int i = 0; i < 10; ++i) WorldStep();
  EXPECT_EQ(other->Light->Parts[0]->Sprite->Visible, 0);
}

TEST_F(Boss3Test, ChargedBeamChargesReleasesAndSweepsSegmentsAheadOfTheBit) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TBeamSite", "TBLight", "TParticle2", "TSRControl", "TZBeamPart"}, &made);
  auto* b = MakeBit(200, 100);
  world->PlayerX = 100;
  world->PlayerY = 100;
  b->AimAtPlayer();  // heading 2048: left
  b->Fire(3);
  // Charging: runs with timer -1 .. 61; the charge sound at 0, a beam-site
  // glow from 1 on, brightening by 2 a step.
  audio.clear();
  for (int i = 0; i < 63; ++i) b->Move();
  EXPECT_EQ(audio, std::vector<std::string>{"sound:16,8"});
  EXPECT_EQ(Count(made, "TBeamSite("), 61);
  EXPECT_EQ(Count(made, "TBeamSite(200,100,2048,2)"), 1);
  EXPECT_EQ(Count(made, "TBeamSite(200,100,2048,122)"), 1);
  EXPECT_EQ(Count(made, "TBLight("), 63);
  EXPECT_EQ(Count(made, "TSRControl("), 0);
  EXPECT_EQ(b->State[2], 2);
  // Release: one smoke-ring trail backwards and the beam sound.
  made.clear();
  audio.clear();
  b->Move();
  EXPECT_EQ(made, std::vector<std::string>{"TSRControl(200,100,4096)"});
  EXPECT_EQ(audio, std::vector<std::string>{"sound:21,10"});
  // Firing: a segment 120 px ahead every 3 steps; the bit turning meanwhile
  // sweeps them.
  made.clear();
  for (int i = 0; i < 51; ++i) b->Move();  // timer 0..50
  EXPECT_EQ(Count(made, "TZBeamPart(80,100,2048,0.5,1)"), 17);
  world->PlayerX = 200;
  world->PlayerY = 300;
  b->AimAtPlayer();  // heading 1024: down
  made.clear();
  for (int i = 0; i < 50; ++i) b->Move();  // timer 51..100
  EXPECT_EQ(Count(made, "TZBeamPart(200,220,1024,0.5,1)"), 17);
  EXPECT_EQ(Count(made, "TBLight(200,100,4,2000)"), 50);
  EXPECT_EQ(b->State[2], 3);
  b->Move();  // timer 101: over
  EXPECT_EQ(b->State[2], 0);
  EXPECT_EQ(b->Timer[2], 0);
}

TEST_F(Boss3Test, HomingVolleyFiresSixAlongTheHeadingAndRestartsWhenFiredAgain) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TZakoHomingCore3", "TMissileFlash", "TParticle2"}, &made);
  auto* b = MakeBit(200, 100);
  b->Fire(4);
  std::vector<int> at;
  for (int i = 0; i < 320; ++i) {
    const int t = b->Timer[3];
    const int before = Count(made, "TZakoHomingCore3(");
    b->Move();
    if (Count(made, "TZakoHomingCore3(") > before) at.push_back(t);
  }
  EXPECT_EQ(at, (std::vector<int>{0, 60, 120, 180, 240, 300}));
  EXPECT_EQ(Count(made, "TZakoHomingCore3(200,100,2048,5,0.2,0)"), 6);
  EXPECT_EQ(Count(made, "TParticle2("), 6 * 21);
  EXPECT_EQ(b->State[3], 0);
  // Started again while it runs, it starts over.
  b->Fire(4);
  for (int i = 0; i < 40; ++i) b->Move();
  b->Fire(4);
  made.clear();
  for (int i = 0; i < 2; ++i) b->Move();
  EXPECT_EQ(Count(made, "TZakoHomingCore3("), 1);
}

TEST_F(Boss3Test, VanishGlidesToTheCentreFlashesAndDatesTheClear) {
  for (uint8_t ex : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(ex));
    ExEffects = ex;
    world->KillAll();
    world->FreeDeadObjects();
    std::vector<std::string> made;
    ScopedRecorder rec({"TBoxContrl"}, &made);
    auto* b = MakeBit(500, 100);
    TBitLight* light = b->Light.Get();
    TJoint* flash = b->FlashPart();
    b->StartVanish();
    audio.clear();
    WorldStep();
    EXPECT_EQ(flash->Sprite->Visible, 1);
    EXPECT_EQ(audio, std::vector<std::string>{"sound-scaled-150:41"});
    // The flash grows by 1.05 a step until the grey flash at timer 61.
    for (int i = 0; i < 61; ++i) WorldStep();
    EXPECT_TRUE(made.empty());
    EXPECT_NEAR(flash->Sprite->ScaleX, std::pow(1.05, 61), 1e-3);
    WorldStep();
    EXPECT_EQ(made, std::vector<std::string>{"TBoxContrl(3)"});
    EXPECT_FALSE(b->Dead);
    // The step's own frame (the counter moves on at the end of the step).
    const int frame = world->Frame;
    WorldStep();
    EXPECT_TRUE(b->Dead);
    EXPECT_TRUE(light->Dead);
    EXPECT_EQ(world->ClearFrame, frame);
    // It glided most of the way to the screen's centre.
    EXPECT_LT(std::abs(RX(b) - 320.0f), 30.0f);
    EXPECT_LT(std::abs(RY(b) - 240.0f), 30.0f);
  }
}

TEST_F(Boss3Test, ShotsMissilesAndTheBladeChangeNothingAndNoMissileLocksOn) {
  auto* b = MakeBit(300, 200);
  b->Hit(Shot(5));
  b->Hit(Missile(300, 200, 30, 16));
  b->Hit(Blade(300, 200, 90, 3));
  b->Hit(ShipParts({0, 1}));
  EXPECT_EQ(b->HP, 0);
  EXPECT_EQ(b->LockHP, 0);
  EXPECT_FALSE(b->Dead);
  EXPECT_EQ(b->ScoreMultiplier, 1);
  EXPECT_EQ(b->AttackSerial, 0);
  // In the world: a shot on the bit ends, the bit stays.
  int hits = 0;
  Add(new boss3test::TShotStandIn(world.get(), 300, 200, 5, &hits));
  WorldStep();
  EXPECT_EQ(hits, 1);
  EXPECT_FALSE(b->Dead);
  // Missiles never lock on to it.
  world->LockTargetId.fill(-7);
  world->AcquireLockOn(0, 0);
  EXPECT_EQ(world->LockTargetId[0], -7);
}

TEST_F(Boss3Test, OrthLaserAndExplosionComeFromTheBitsPosition) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TOrthLaser", "TMissileFlash", "TExpmiddle"}, &made);
  auto* b = MakeBit(250, 150);
  audio.clear();
  b->FireOrthLaser();
  EXPECT_EQ(made, (std::vector<std::string>{"TOrthLaser(250,150,-5,50)", "TMissileFlash(250,150)"}));
  EXPECT_EQ(audio, std::vector<std::string>{"sound:22,10"});
  made.clear();
  TBitLight* light = b->Light.Get();
  b->Explode();
  EXPECT_EQ(made, std::vector<std::string>{"TExpmiddle(250,150,0,0,0)"});
  EXPECT_TRUE(b->Dead);
  EXPECT_TRUE(light->Dead);
}

}  // namespace
