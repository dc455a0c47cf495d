// Explosions, particles and lights: counts by EffectLevel, the boundaries
// of their timelines, the rolling priorities and the sounds.
#include <gtest/gtest.h>

#include <map>

#include "effects/CloudBurst.h"
#include "effects/Explosions.h"
#include "effects/Lights.h"
#include "effects/Particles.h"
#include "tests/effects/effects_fixture.h"

namespace {

using fxtest::ScopedStandIns;

class Explosions : public fxtest::EffectsTest {
 protected:
  // Steps the object until it dies; returns the number of Move calls.
  int RunToDeath(TOBJ* o, int limit = 200) {
    // Counts Move calls until the object is Dead; if that count reaches limit, the object did not
    // die within the bound.
    int n = 0;
    // The limit keeps a test from hanging when an object never dies.
    while (!o->Dead && n < limit) {
      o->Move();
      ++n;
    }
    return n;
  }
  std::vector<std::string> standInLog;
};

// Builds each row's object at each EffectLevel, runs it to death and counts the pieces of one
// class it added; the same constructor appears in several rows because each row counts a different
// piece class.
TEST_F(Explosions, PiecesByEffectLevel) {
  // Plain objects replace the haze and screen-flash classes so the explosions can spawn them by
  // name.
  ScopedStandIns s({"TKageExp", "TBoxContrl"}, &standInLog);
  struct Row {
    const char* what;
    std::function<TOBJ*(TOBJList*)> make;
    const char* piece;
    // Expected piece counts, indexed by EffectLevel 0, 1 and 2.
    int counts[3];
  } rows[] = {
      {"small sets", [](TOBJList* w) { return new TExpSmall(w, 300, 200, 0, 0, 0); }, "TExpBasic3", {14, 4, 7}},
      {"middle sets", [](TOBJList* w) { return new TExpmiddle(w, 300, 200, 0, 0, 0); }, "TExpBasic3", {6, 12, 24}},
      {"large sets", [](TOBJList* w) { return new TExplarge(w, 300, 200, 0, false); }, "TExpBasic3", {1, 33, 77}},
      {"large smoke", [](TOBJList* w) { return new TExplarge(w, 300, 200, 0, false); }, "TExpSmoke2", {1, 33, 77}},
      {"large sparks", [](TOBJList* w) { return new TExplarge(w, 300, 200, 0, false); }, "TParticle4", {0, 33, 77}},
      {"small sparks", [](TOBJList* w) { return new TExpSmall(w, 300, 200, 0, 0, 0); }, "TParticle4", {0, 8, 14}},
      {"small smoke", [](TOBJList* w) { return new TExpSmall(w, 300, 200, 0, 0, 0); }, "TExpSmoke2", {28, 8, 14}},
      {"debris", [](TOBJList* w) { return new TExplarge(w, 300, 200, 0, true); }, "TBrokenPiece", {4, 40, 40}},
      {"no debris", [](TOBJList* w) { return new TExplarge(w, 300, 200, 0, false); }, "TBrokenPiece", {0, 0, 0}},
      {"TFF", [](TOBJList* w) { return new TFF(w, 300, 200, 0); }, "TParticle", {7, 35, 63}},
      {"TFF2", [](TOBJList* w) { return new TFF2(w, 300, 200); }, "TParticle", {20, 20, 20}},
      {"TFF3", [](TOBJList* w) { return new TFF3(w, 300, 200, 0, 1, 2, 3); }, "TParticle4", {16, 16, 16}},
      {"cloud burst", [](TOBJList* w) { return new TCloudExp(w, 300, 200, 0, 0, 0); }, "TCloudPart", {5, 15, 20}},
  };
  for (const Row& r : rows)
    for (int level = 0; level < 3; ++level) {
      // The level is set before the object is built, so both the constructor and Move see the same
      // level.
      EffectLevel = level;
      TOBJ* o = Add(r.make(world.get()));
      // The mark is taken after the object is built and added, so the object itself is not
      // counted; only what its Move calls add is counted.
      size_t m = Mark();
      RunToDeath(o);
      EXPECT_EQ(int(Since(m, r.piece).size()), r.counts[level]) << r.what << " at level " << level;
      // Empties the world so objects left by one row do not stay in Items for the next.
      world->KillAll();
      world->FreeDeadObjects();
    }
}

TEST_F(Explosions, SetsComeAtTheirAgesAndTheExplosionEndsAfterItsLastAge) {
  // (level, ages with sets) for the small composite; its end is Age 13.
  EffectLevel = 0;
  // At level 0 the small explosion adds 14 sets in all, as in the counts table.
  auto* e = Add(new TExpSmall(world.get(), 300, 200, 0, 0, 0));
  std::vector<int> ages;
  while (!e->Dead) {
    size_t m = Mark();
    // Age is read before Move, so each set is filed under the age at which its step began.
    int age = e->Age;
    e->Move();
    if (!Since(m, "TExpBasic3").empty()) ages.push_back(age);
  }
  // One set for each age from 0 to 13.
  EXPECT_EQ(ages.size(), 14u);
  EXPECT_EQ(ages.front(), 0);
  EXPECT_EQ(ages.back(), 13);
  EffectLevel = 2;
  auto* l = Add(new TExplarge(world.get(), 300, 200, 0, false));
  // Priorities of every fire set, keyed by the age of the step that added it.
  std::map<int, std::vector<uint16_t>> prio;
  while (!l->Dead) {
    size_t m = Mark();
    int age = l->Age;
    l->Move();
    for (TOBJ* f : Since(m, "TExpBasic3")) prio[age].push_back(Spr(f).Priority);
  }
  // The large explosion at level 2 makes 77 sets over ages 7 to 17; that is 11 ages, which gives 7
  // sets for each age.
  EXPECT_EQ(prio.begin()->first, 7);
  EXPECT_EQ(prio.rbegin()->first, 17);
  // k counts down the sets still to come in the step: 42000 - 7 ... 42000 - 1.
  EXPECT_EQ(prio[7], (std::vector<uint16_t>{41993, 41994, 41995, 41996, 41997, 41998, 41999}));
}

TEST_F(Explosions, FlashIsSeenTwoOrThreeStepsAndTheKillAges) {
  ScopedStandIns s({"TKageExp", "TBoxContrl"}, &standInLog);
  struct Row {
    std::function<TOBJ*(TOBJList*)> make;
    int flashSteps, moves;
  } rows[] = {{[](TOBJList* w) { return new TExpSmall(w, 300, 200, 0, 0, 0); }, 2, 14},
              {[](TOBJList* w) { return new TExpmiddle(w, 300, 200, 0, 0, 0); }, 2, 18},
              {[](TOBJList* w) { return new TExplarge(w, 300, 200, 0, false); }, 3, 18}};
  for (const Row& r : rows) {
    TOBJ* o = Add(r.make(world.get()));
    // The explosion's own sprite is the flash: it is visible, at priority 12000, as soon as it is
    // built.
    EXPECT_EQ(Spr(o).Visible, 1);
    EXPECT_EQ(Spr(o).Priority, 12000);
    int seen = 0, moves = 0;
    while (!o->Dead) {
      o->Move();
      ++moves;
      // Counts the steps that leave the flash visible; small and middle show it after 2 moves,
      // large after 3.
      if (Spr(o).Visible) ++seen;
    }
    // The small one dies after 14 moves, one for each age 0 to 13 seen in the test above.
    EXPECT_EQ(seen, r.flashSteps) << o->Name;
    EXPECT_EQ(moves, r.moves) << o->Name;
  }
  // The large one's screen flash at Age 7.
  EXPECT_EQ(std::count(standInLog.begin(), standInLog.end(), "TBoxContrl(4)"), 1);
}

// Rows give the layer, the ExEffects value and the expected number of haze requests from a middle
// explosion.
TEST_F(Explosions, HeatHazeOnlyWithLayerOneAndExtraEffects) {
  ScopedStandIns s({"TKageExp", "TBoxContrl"}, &standInLog);
  struct Row {
    int layer, ex, hazes;
  } rows[] = {{1, 1, 8}, {0, 1, 0}, {1, 0, 0}, {2, 1, 0}};
  for (const Row& r : rows) {
    ExEffects = uint8_t(r.ex);
    // Cleared before each row, so each count covers only that row's explosion.
    standInLog.clear();
    auto* e = Add(new TExpmiddle(world.get(), 300, 200, 0, 0, int16_t(r.layer)));
    RunToDeath(e);
    // Only entries with exactly these arguments are counted; any other layer or position does not
    // match.
    EXPECT_EQ(std::count(standInLog.begin(), standInLog.end(), "TKageExp(300,200,1)"), r.hazes)
        << "layer " << r.layer << " ex " << r.ex;
  }
  ExEffects = 1;
  standInLog.clear();
  RunToDeath(Add(new TExpSmall(world.get(), 300, 200, 0, 0, 1)));
  RunToDeath(Add(new TExplarge(world.get(), 100, 100, 1, false)));
  // The whole log in order: the small explosion's haze, then the large one's screen flash, then
  // its haze.
  EXPECT_EQ(standInLog, (std::vector<std::string>{"TKageExp(300,200,0)", "TBoxContrl(4)", "TKageExp(100,100,2)"}));
}

// The small explosion's fourth argument is a drift per step; the fire sets follow the drifted
// position, but the flash sprite does not.
TEST_F(Explosions, DriftMovesLaterSetsButNotTheFlash) {
  EffectLevel = 0;
  auto* e = Add(new TExpSmall(world.get(), 300, 200, 0, 10, 0));
  const float fx0 = Spr(e).X;
  e->Move();  // Age 0: the set at 300, then the drift
  e->Move();  // Age 1: the set at 310
  // Counts from the start of the list: one set for each of the two moves at level 0.
  auto fire = Since(0, "TExpBasic3");
  ASSERT_EQ(fire.size(), 2u);
  // Two drift steps of 10 take X from 300 to 320.
  EXPECT_EQ(e->X, 320);
  // The flash sprite keeps the X it had when it was built.
  EXPECT_EQ(Spr(e).X, fx0);
  // Angles past a turn or below zero read the tables safely.
  auto* n = Add(new TExpSmall(world.get(), 300, 200, -1024, 10, 0));
  // With angle -1024, one drift step leaves X at 300 and takes Y from 200 to 190.
  n->Move();
  EXPECT_EQ(n->X, 300);
  EXPECT_EQ(n->Y, 190);
}

TEST_F(Explosions, SmokeLayerPrioritiesAndTheSharedCounterWithTwoLimits) {
  // Layer 1: counter - 7000; other layers: counter + 40000 as 16 bits.
  TExpSmoke2 a(world.get(), 0, 0, 0, 0, 0, 0, 1, 1);
  // The same arguments as a, but on layer 0.
  TExpSmoke2 b(world.get(), 0, 0, 0, 0, 0, 0, 1, 0);
  // a takes the counter value 19500; b takes the next value, 19501, so each smoke advances the
  // counter by one.
  EXPECT_EQ(Spr(&a).Priority, 19500 - 7000);
  // 19501 + 40000 = 59501, which still fits in 16 bits.
  EXPECT_EQ(Spr(&b).Priority, 19501 + 40000);
  // TExpSmoke2 wraps the shared counter past 19600, TExpSmoke only past
  // 21000: the same counter serves both bands.
  EffectPriorityCounter = 19600;
  TExpSmoke2 c(world.get(), 0, 0, 0, 0, 0, 0, 1, 1);
  // At 19600, TExpSmoke2 still uses 19600 for its priority and then resets the counter to 19500.
  EXPECT_EQ(Spr(&c).Priority, 19600 - 7000);
  EXPECT_EQ(EffectPriorityCounter, 19500);
  EffectPriorityCounter = 19600;
  TExpSmoke d(world.get(), 0, 0, 0, 0, 1, 1);
  // TExpSmoke keeps counting at 19600 and moves the counter on to 19601.
  EXPECT_EQ(Spr(&d).Priority, 19600);
  EXPECT_EQ(EffectPriorityCounter, 19601);
  EffectPriorityCounter = 21000;
  TExpSmoke e(world.get(), 0, 0, 0, 0, 1, 1);
  // At 21000, TExpSmoke resets the counter to 19500.
  EXPECT_EQ(EffectPriorityCounter, 19500);
  EffectPriorityCounter = 19700;  // above the narrow limit: back to the start
  TExpSmoke2 f(world.get(), 0, 0, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(Spr(&f).Priority, 19700 - 7000);
  EXPECT_EQ(EffectPriorityCounter, 19500);
}

// Starting speed 0.5 with a drop of 0.6: the first step moves +0.5, the next moves 0.5 − 0.6 =
// −0.1, and the fourth step still moves −0.1.
TEST_F(Explosions, AFireballCreepsBackOnceItsSpeedDropsBelowZero) {
  auto* f = Add(new TExpBasic3(world.get(), 300, 200, 0, 0, 0.5f, 0.6f, 1.0f, 1));
  std::vector<float> xs{Spr(f).X};
  for (int i = 0; i < 4; ++i) {
    f->Move();
    xs.push_back(Spr(f).X);
  }
  EXPECT_NEAR(xs[1] - xs[0], 0.5f, 1e-3);
  EXPECT_NEAR(xs[2] - xs[1], -0.1f, 1e-3);
  EXPECT_NEAR(xs[4] - xs[3], -0.1f, 1e-3);
  // After four moves the fireball's alpha is 231.
  EXPECT_EQ(Alpha(f), 255 - 24);
}

// The audio observer records each "sound:a,b"; all four explosions play their sound in the
// constructor.
TEST_F(Explosions, SoundsOnlyWithSoundOn) {
  ScopedStandIns s({"TKageExp", "TBoxContrl"}, &standInLog);
  TExpSmall a(world.get(), 0, 0, 0, 0, 0);
  TExpmiddle b(world.get(), 0, 0, 0, 0, 0);
  TExplarge c(world.get(), 0, 0, 0, false);
  TExpSlashed d(world.get(), 0, 0, 0, 0, 0);
  // One entry for each explosion, in the order the explosions were built.
  EXPECT_EQ(audio, (std::vector<std::string>{"sound:5,3", "sound:6,3", "sound:8,5", "sound:6,3"}));
  audio.clear();
  // With SoundOn at 0, neither constructor produces any audio entry.
  SoundOn = 0;
  TExpSmall e(world.get(), 0, 0, 0, 0, 0);
  TExpSlashed g(world.get(), 0, 0, 0, 0, 0);
  EXPECT_TRUE(audio.empty());
}

TEST_F(Explosions, TheBladeExplosionAndDebris) {
  auto* e = Add(new TExpSlashed(world.get(), 300, 200, -100, 8, 0));
  // The blade explosion adds two TFF objects while it is being built.
  EXPECT_EQ(Since(0, "TFF").size(), 2u);
  size_t m = Mark();
  int moves = RunToDeath(e);
  EXPECT_EQ(moves, 11);
  // Over 11 moves it adds 10 TExpBasic2, 11 TExpSmoke and 10 TBrokenPiece, and every piece has
  // priority 12001.
  EXPECT_EQ(Since(m, "TExpBasic2").size(), 10u);
  EXPECT_EQ(Since(m, "TExpSmoke").size(), 11u);
  EXPECT_EQ(Since(m, "TBrokenPiece").size(), 10u);
  for (TOBJ* p : Since(m, "TBrokenPiece")) EXPECT_EQ(Spr(p).Priority, 12001);
  TBrokenPiece piece(world.get(), 100, 100, 0, 5, 9);
  // A single piece built on its own lives 61 moves.
  EXPECT_EQ(RunToDeath(&piece), 61);
}

TEST_F(Explosions, ChargedBallAndSparkBurst) {
  TExpBasic b(world.get(), 100, 100, 0, 2, 3, 0);
  EXPECT_EQ(Spr(&b, 0).Priority, 19400);
  EXPECT_EQ(Spr(&b, 0).PatternIndex, 2);
  EXPECT_EQ(RunToDeath(&b), 41);
  // 41 moves at 2 per move give 100 + 82 = 182.
  EXPECT_NEAR(Spr(&b, 1).X, 100 + 2 * 41, 1e-2) << "the hung part moves with the first";
  TExpSS s(world.get(), 100, 100, 1024, 3);
  EXPECT_EQ(Alpha(&s), 64);
  EXPECT_EQ(RunToDeath(&s), 11);
  // 11 moves at 3 per move at angle 1024 move Y by 33.
  EXPECT_NEAR(Spr(&s).Y, 100 + 33, 1e-2);
}

class Particles : public fxtest::EffectsTest {};

// Rows give the mode, the expected group and the X shift one world step adds to a particle of
// speed 0 at scroll speed 9; modes 0 and 3 ride the shift, the others do not.
TEST_F(Particles, Particle2ByModeUnderTheWorldsScrollShift) {
  world->ScrollSpeed = 9;
  struct Row {
    int mode;
    uint8_t group;
    float dxPerStep;  // beyond its own motion (speed 0)
  } rows[] = {{0, GroupEffect, -4}, {1, GroupEffect, 0}, {2, GroupEffect, 0}, {3, GroupEffect, -4}, {4, GroupOverlay, 0}};
  for (const Row& r : rows) {
    auto* p = Add(new TParticle2(world.get(), 300, 200, r.mode, 0, 0, 20));
    EXPECT_EQ(p->Group, r.group);
    const float x0 = Spr(p).X;
    // WorldStep copies ScrollSpeed into FixedScrollSpeed, so this step scrolls at 9.
    WorldStep();
    EXPECT_NEAR(Spr(p).X - x0, r.dxPerStep, 1e-3) << "mode " << r.mode;
    // Killing the particle keeps it out of the next row's world step.
    p->Kill();
  }
}

TEST_F(Particles, Particle2ColourAndLife) {
  auto* p = Add(new TParticle2(world.get(), 300, 200, 0, 0, 0, 12));
  // Life may be larger than the 12 passed in, so the expected colour is derived from the life
  // actually chosen.
  const int life = static_cast<TParticle2*>(p)->Life;
  EXPECT_GE(life, 12);
  EXPECT_EQ(Spr(p).GetColorComponent(2), 255);
  p->Move();
  // For example, a life of 12 gives c = 8, blue 255 − 16 = 239 and alpha 16 − 1 = 15.
  const int c = std::min(96 / life, 96);
  EXPECT_EQ(Spr(p).GetColorComponent(2), 255 - 2 * c);
  EXPECT_EQ(Alpha(p), uint8_t(16 - c / 6));
  // A long life leaves the colour alone; a life of 0 does not divide by zero
  // and still ends in the first step.
  TParticle2 slow(world.get(), 300, 200, 4, 0, 0, 200);
  slow.Move();
  // A life of 200 gives c = 96 / 200 = 0, so blue stays at 255.
  EXPECT_EQ(Spr(&slow).GetColorComponent(2), 255);
  TParticle2 zero(world.get(), 300, 200, 1, 0, 0, -20);
  zero.Move();
  EXPECT_TRUE(zero.Dead);
}

TEST_F(Particles, Particle4CarriesTheScrollAndShowsFromAge4) {
  for (int speed : {5, 11}) {
    world->ScrollSpeed = speed;
    auto* p = static_cast<TParticle4*>(Add(new TParticle4(world.get(), 300, 200, 0, 0, 0, 255, 160, 128)));
    std::vector<int> visible;
    for (int i = 0; i < 5; ++i) {
      WorldStep();
      visible.push_back(Spr(p).Visible);
    }
    // The sprite stays hidden for the first three steps and shows from the fourth on.
    EXPECT_EQ(visible, (std::vector<int>{0, 0, 0, 1, 1}));
    // Five steps of the scroll on its own position; the world's shift is
    // undone by the absolute placement.
    EXPECT_NEAR(p->PX, 300 - 5 * (speed - 5), 1e-3);
    EXPECT_NEAR(Spr(p).X, p->PX, 1e-3);
    // The fall grows by 1/4 each step: (1+2+3+4+5)/4 = 3.75, so PY is 203.75.
    EXPECT_NEAR(p->PY, 200 + (1 + 2 + 3 + 4 + 5) / 4.0f, 1e-3);
    p->Kill();
  }
}

TEST_F(Particles, ParticleStreaksAndSpreader) {
  TParticle p(world.get(), 300, 200, 0, 10, 5);
  const float x0 = Spr(&p).X;
  p.Move();
  EXPECT_NEAR(Spr(&p).X - x0, 10, 1e-3) << "the joint points the other way, so -Speed goes along Angle";
  // After one move the green channel is 245.
  EXPECT_EQ(Spr(&p).GetColorComponent(1), 245);
  TParticleSpreader s(world.get(), 100, 100, 50, 0, 1, 1, 2, 3);
  size_t m = Mark();
  s.Move();
  // The spreader dies in its first Move, after adding one TParticle5.
  EXPECT_TRUE(s.Dead);
  EXPECT_EQ(Since(m, "TParticle5").size(), 1u);
  TParticle_charge c(world.get(), 100, 100, 0, 16, 4, 255, 255, 255);
  const float left = Spr(&c).Vertices[0].x;
  c.Move();
  EXPECT_NEAR(Spr(&c).Vertices[0].x, left, 1e-3) << "the left edge stays";
}

class Lights : public fxtest::EffectsTest {};

// At scale 1 the shot fire is a damaging player shot with one hit area; at 1.5 it is a harmless
// effect drawn at priority 18000.
TEST_F(Lights, ShotFireHurtsOnlyAtScaleOne) {
  TShotFire a(world.get(), 100, 100, 0, 1.0f);
  EXPECT_EQ(a.Group, GroupPlayerShot);
  EXPECT_EQ(a.Damage, 3);
  EXPECT_EQ(Spr(&a).Priority, 2200);
  EXPECT_EQ(Spr(&a).Collidable, 1);
  EXPECT_EQ(Spr(&a).HitAreas.size(), 1u);
  TShotFire b(world.get(), 100, 100, 0, 1.5f);
  EXPECT_EQ(b.Group, GroupEffect);
  EXPECT_EQ(b.Damage, 0);
  EXPECT_EQ(Spr(&b).Priority, 18000);
  // It lasts one Move.
  a.Move();
  EXPECT_TRUE(a.Dead);
}

TEST_F(Lights, ShotFireTouchesAnEnemyInOneCollisionPass) {
  world->Phase = PhasePlaying;
  auto* fire = Add(new TShotFire(world.get(), 100, 100, 0, 1.0f));
  struct TEnemy : TOBJ {
    explicit TEnemy(TOBJList* w) : TOBJ(w) {
      Name = "enemy";
      Group = GroupEnemy;
      TJoint* j = AddBlankPart(0, 90, 80, 40, 40, 1000, 1);
      j->Sprite->AddHitArea({0, 0}, {0, 40}, {40, 40}, {40, 0}, 1);
      j->Sprite->Collidable = 1;
    }
    void Hit(TOBJ* o) override { hits += o->Damage; }
    int hits = 0;
  };
  // The enemy adds each hitter's Damage in Hit, so a total of 3 means exactly one hit by the
  // damage-3 shot fire in one Collide pass.
  auto* enemy = Add(new TEnemy(world.get()));
  world->Collide();
  EXPECT_EQ(enemy->hits, 3);
  (void)fire;
}

// Each row gives the number of moves before the object dies; the 500 cap stops an object that
// never dies.
TEST_F(Lights, LivesAndFades) {
  struct Row {
    const char* what;
    std::function<TOBJ*(TOBJList*)> make;
    int moves;
  } rows[] = {
      {"shot fire large", [](TOBJList* w) { return new TShotFireLarge(w, 0, 0, 1); }, 2},
      {"missile flash", [](TOBJList* w) { return new TMissileFlash(w, 100, 100); }, 6},
      {"beam site", [](TOBJList* w) { return new TBeamSite(w, 0, 0, 0, 300); }, 1},
      {"light", [](TOBJList* w) { return new TLight(w, 0, 0, 1); }, 1},
      {"b light", [](TOBJList* w) { return new TBLight(w, 1.7f, 2.9f, 1, 33); }, 1},
      {"light circle", [](TOBJList* w) { return new TLightCircle(w, 0, 0, 1, 2, 3, 4); }, 16},
      {"sunshine", [](TOBJList* w) { return new TSunShine(w); }, 85},
      {"eye light 1000", [](TOBJList* w) { return new TBossEyeLight(w, 0, 0, 1000); }, 32},
      {"eye light 0", [](TOBJList* w) { return new TBossEyeLight(w, 0, 0, 0); }, 1},
      {"eye light 4", [](TOBJList* w) { return new TBossEyeLight(w, 0, 0, 4); }, 4},
      {"circle", [](TOBJList* w) { return new TFCircle(w, 0, 0, 1, 0, 0); }, 16},
      {"circle kind 9", [](TOBJList* w) { return new TFCircle(w, 0, 0, 9, 0, 0); }, 16},
  };
  for (const Row& r : rows) {
    TOBJ* o = Add(r.make(world.get()));
    int n = 0;
    while (!o->Dead && n < 500) {
      o->Move();
      ++n;
    }
    EXPECT_EQ(n, r.moves) << r.what;
  }
}

TEST_F(Lights, FunLightLifeFollowsTheLevelAtEveryStep) {
  for (int level = 0; level < 3; ++level) {
    EffectLevel = level;
    // The last argument is true only at level 1, and only then is the group GroupEffect.
    TFunLight f(world.get(), 0, 0, 1, level == 1);
    EXPECT_EQ(f.Group, level == 1 ? GroupEffect : GroupOverlay);
    while (!f.Dead) f.Move();
    // The light dies at age 16 at level 0, 21 at level 1 and 26 at level 2.
    EXPECT_EQ(f.Age, 15 + 5 * level + 1) << level;
  }
}

TEST_F(Lights, BeamSiteBrightnessAndLightCircleGrowth) {
  TBeamSite s(world.get(), 0, 0, 0, 300);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(Spr(&s).GetColorComponent(ch), 128);
  TLightCircle c(world.get(), 0, 0, 1, 2, 3, 4);
  // The scale starts at the fourth argument, 2, and grows to at least 4 by the time the circle
  // dies.
  EXPECT_FLOAT_EQ(Spr(&c).ScaleX, 2);
  while (!c.Dead) c.Move();
  EXPECT_GE(Spr(&c).ScaleX, 4);
}

TEST_F(Lights, RingGrowthFactorAndColours) {
  TFCircle c(world.get(), 100, 100, 0, 0, 4);
  std::vector<double> g;
  while (!c.Dead) {
    // Growth is recorded before each Move, so g holds the value each step starts with.
    g.push_back(c.Growth);
    c.Move();
  }
  ASSERT_EQ(g.size(), 16u);
  const double expect[] = {1.2, 1.16, 1.12, 1.08, 1.04, 1.02, 1.02};
  // Growth drops by 0.04 a step from 1.2 to 1.04, then stays at 1.02.
  for (size_t i = 0; i < std::size(expect); ++i) EXPECT_NEAR(g[i], expect[i], 1e-9) << i;
  // 16 moves of 4 each give X = 164.
  EXPECT_NEAR(Spr(&c, 0).X, 100 + 16 * 4, 1e-2);
  // 128 − 8 × 15 = 8.
  EXPECT_EQ(Alpha(&c, 0), 128 - 8 * 15);
  // Part 0 turns −200 a step and part 1 turns +200: 16 × 200 = 3200, so part 0 ends at 896 and
  // part 1 at 3200.
  EXPECT_EQ(Spr(&c, 0).Angle, (4096 - 200 * 16 % 4096) % 4096);
  EXPECT_EQ(Spr(&c, 1).Angle, 200 * 16 % 4096);
}

TEST_F(Lights, ShotFireWithSmokeBlowsEightPuffsBack) {
  TShotFireWithSmoke f(world.get(), 100, 100, 0, 1);
  size_t m = Mark();
  while (!f.Dead) f.Move();
  auto puffs = Since(m, "TExpSmoke2");
  // Eight puffs, each added left of the fire's X of 100.
  ASSERT_EQ(puffs.size(), 8u);
  for (TOBJ* p : puffs) EXPECT_LT(Spr(p).X, 100) << "blown backwards";
}

TEST_F(Lights, BeamShotGlowFollowsItsObjectAndEndsWithIt) {
  struct TBoss : TOBJ {
    explicit TBoss(TOBJList* w) : TOBJ(w) {
      Name = "boss";
      AddBlankPart(0, 10, 10, 8, 8, 1, 1);
      AddBlankPart(1, 200, 100, 8, 8, 1, 1);
    }
  };
  auto* boss = Add(new TBoss(world.get()));
  // The glow follows part 1 of the boss, offset by (5, −3).
  auto* glow = static_cast<TBeamShotEffect*>(Add(new TBeamShotEffect(world.get(), boss, 1, 5, -3, 40, 1.0f)));
  EXPECT_EQ(Alpha(glow), 0);
  boss->Parts[1]->MoveBy(30, 0);
  glow->Move();
  // Part 1 moved from (200, 100) to (230, 100), so with the offset the glow sits at (235, 97).
  EXPECT_FLOAT_EQ(Spr(glow).X, 235);
  EXPECT_FLOAT_EQ(Spr(glow).Y, 97);
  // The alpha starts at 0 and reaches 8 after the first move.
  EXPECT_EQ(Alpha(glow), 8);
  int steps = 1;
  while (glow->Phase == 0 && steps < 100) {
    glow->Move();
    ++steps;
  }
  // Phase 0 lasts 32 moves, counting the one above.
  EXPECT_EQ(steps, 32);
  // Made through the table: the object, then the part index.
  auto* viaTable = SpawnObject(*world, "TBeamShotEffect", {static_cast<TOBJ*>(boss), 1, 0, 0, 10, 1.5});
  ASSERT_NE(viaTable, nullptr);
  // Once the boss is killed and freed, the next Move of each glow kills it.
  boss->Kill();
  world->FreeDeadObjects();
  glow->Move();
  viaTable->Move();
  EXPECT_TRUE(glow->Dead);
  EXPECT_TRUE(viaTable->Dead);
}

}  // namespace
