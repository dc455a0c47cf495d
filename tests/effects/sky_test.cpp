// The 2D sky of episode 1 and the menu scene: puff rows, banks, the storm
// tunnel, the climb and the descent, the sun, the flare, the sandstorm and
// the mothership.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/WorldLinks.h"
#include "effects/Climb.h"
#include "effects/Lights.h"
#include "effects/MotherShip.h"
#include "effects/Sky.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "support/Stage1Timeline.h"
#include "tests/effects/effects_fixture.h"
#include "tools/fixtures/TempDir.h"

namespace {

using fxtest::ScopedStandIns;

// The menu's episode selector.
class TSelector : public TOBJ, public TStageSelectLink {
 public:
  explicit TSelector(TOBJList* w) : TOBJ(w) { Name = "TSelector"; }
  int GetSelected() const override { return Selected; }
  int Selected = 0;
};

class Sky : public fxtest::EffectsTest {
 protected:
  std::vector<std::string> standInLog;
  ScopedStandIns standIns{{"TBoxContrl", "TRain", "TWaterControl", "TTransGene", "TRainFilter"}, &standInLog};
  int Count(const std::string& e) const { return int(std::count(standInLog.begin(), standInLog.end(), e)); }
  std::vector<TOBJ*> Live(const std::string& name) const {
    std::vector<TOBJ*> r;
    for (TOBJ* o : world->Items)
      if (!o->Dead && o->Name == name) r.push_back(o);
    return r;
  }
};

TEST_F(Sky, PuffRowsFillTheScreenAndAddAPuffEvery20StepsAt738) {
  world->Stage = 0;
  auto* maker = Add(new TCloudMaker(world.get(), 0));
  EXPECT_EQ(CountLive("TCloud"), 42);
  std::vector<std::pair<int, float>> born;  // (step, x) of new layer-0 puffs
  for (int step = 0; step < 60; ++step) {
    WorldStep();
    // New puffs have not moved yet.
    for (TOBJ* c : Live("TCloud"))
      if (c->Age == 0 && static_cast<TCloud*>(c)->Layer == 0) born.push_back({step, Spr(c).X});
  }
  ASSERT_GE(born.size(), 2u);
  EXPECT_EQ(born[1].first - born[0].first, 20);
  EXPECT_FLOAT_EQ(born[0].second, 738);
  // The two newest layer-0 puffs: 200 pixels apart.
  std::vector<float> xs;
  for (TOBJ* c : Live("TCloud"))
    if (static_cast<TCloud*>(c)->Layer == 0) xs.push_back(Spr(c).X);
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[xs.size() - 1] - xs[xs.size() - 2], 200, 1e-3);
  (void)maker;
}

TEST_F(Sky, LevelZeroHidesPuffsAndNearTilesOnly) {
  world->Stage = 0;
  EffectLevel = 0;
  Add(new TCloudMaker(world.get(), 0));
  Add(new TCloudMaker4(world.get(), 0));
  Add(new TCloudMaker2(world.get()));
  auto* streak = Add(new TCloudFast(world.get(), 100, 100));
  WorldStep();
  for (TOBJ* o : Live("TCloud")) EXPECT_EQ(Spr(o).Visible, 0);
  int banks = 0;
  for (TOBJ* o : Live("TCloud3")) banks += Spr(o).Visible;
  EXPECT_EQ(banks, CountLive("TCloud3"));
  EXPECT_GE(banks, 20);
  for (TOBJ* o : Live("TCloud2")) EXPECT_EQ(Spr(o).Visible, static_cast<TCloud2*>(o)->Layer == 0 ? 0 : 1);
  EXPECT_EQ(Spr(streak).Visible, 1);
  // The same puffs show at level 1, and not without cloud layers.
  EffectLevel = 1;
  WorldStep();
  for (TOBJ* o : Live("TCloud")) EXPECT_EQ(Spr(o).Visible, o->Y <= 550 ? 1 : 0);
  CloudsOn = 0;
  WorldStep();
  for (TOBJ* o : Live("TCloud")) EXPECT_EQ(Spr(o).Visible, 0);
  for (TOBJ* o : Live("TCloud3")) EXPECT_EQ(Spr(o).Visible, 0);
}

TEST_F(Sky, MenuSceneShowsCloudsExactlyWhileEpisodeOneIsSelected) {
  world->Stage = SceneMenu;
  CloudsOn = 0;
  EffectLevel = 0;
  Add(new TCloudMaker(world.get(), 0));
  Add(new TCloudMaker4(world.get(), 0));
  auto* sky = Add(new TSky_StageSelect(world.get()));
  auto* storm = Add(new TSandStorm(world.get(), 0, 0));
  auto visible = [&](const char* name) {
    int n = 0;
    for (TOBJ* o : Live(name)) n += Spr(o).Visible;
    return n;
  };
  // No selector yet: episode 1 counts as selected.
  world->Phase = PhaseMenu;
  world->Step();
  EXPECT_EQ(visible("TCloud"), CountLive("TCloud"));
  EXPECT_EQ(visible("TCloud3"), CountLive("TCloud3"));
  EXPECT_EQ(Spr(sky).Visible, 1);
  EXPECT_EQ(Spr(storm).Visible, 0);
  auto* sel = Add(new TSelector(world.get()));
  world->StageSelect = sel;
  sel->Selected = 4;
  const float stormX = Spr(storm).X;
  world->Step();
  EXPECT_EQ(visible("TCloud"), 0);
  EXPECT_EQ(visible("TCloud3"), 0);
  EXPECT_EQ(Spr(sky).Visible, 0);
  EXPECT_FLOAT_EQ(Spr(storm).X, stormX - 32) << "the storm scrolls while episode 5 is selected";
  EXPECT_EQ(Spr(storm, 8).Visible, 1);
  sel->Selected = 2;
  world->Step();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Spr(storm, i).Visible, 0);
}

TEST_F(Sky, BanksAreAddedOnTheLeftWithTheTilesBackwardsWhenTheScrollIsSlow) {
  world->Stage = 0;
  auto* m = static_cast<TCloudMaker4*>(Add(new TCloudMaker4(world.get(), 0)));
  EXPECT_EQ(CountLive("TCloud3"), 24);
  world->ScrollSpeed = 0;  // layer 0: -25 + 13 = -12 a step
  std::vector<std::pair<float, float>> layer0;  // (x, pattern u0) of new banks
  for (int i = 0; i < 30; ++i) {
    size_t mark = Mark();
    m->Move();
    for (TOBJ* b : Since(mark, "TCloud3"))
      if (static_cast<TCloud3*>(b)->Layer == 0) layer0.push_back({Spr(b).X, float(static_cast<TCloud3*>(b)->X)});
  }
  ASSERT_GE(layer0.size(), 2u);
  // Step 11: Travel -132 -> X = -448 - (-132 + 128) = -444.
  EXPECT_FLOAT_EQ(layer0[0].first, -444);
  EXPECT_EQ(m->Next[0], 3 - int(layer0.size()) + 1 < 0 ? (3 - int(layer0.size()) + 1 + 4) : 3 - int(layer0.size()) + 1);
  // With a normal scroll the banks come on the right and the index goes on.
  world->ScrollSpeed = 5;
  auto* n = static_cast<TCloudMaker4*>(Add(new TCloudMaker4(world.get(), 0)));
  for (int i = 0; i < 10; ++i) n->Move();  // 13 a step: 130 after ten
  EXPECT_EQ(n->Next[0], 1);
  EXPECT_EQ(n->Travel[0], 2);
  EXPECT_GT(n->Id, m->Id);
}

TEST_F(Sky, TunnelWavesRepeatUntil47300ThenEndWithOneFlash) {
  world->Stage = 0;
  world->SkyFlag = 1;
  world->ScrollDistance = 0;
  auto* t = static_cast<TCloudMaker2*>(Add(new TCloudMaker2(world.get())));
  EXPECT_EQ(CountLive("TCloud2"), 12);
  std::vector<int> waves;
  int skyFlagClearedAt = -1;
  for (int i = 0; i < 200; ++i) {
    int before = t->Wave[0];
    t->Move();
    if (t->Wave[0] != before) waves.push_back(t->Wave[0]);
    if (world->SkyFlag == 0 && skyFlagClearedAt < 0) skyFlagClearedAt = int(waves.size());
  }
  ASSERT_GE(waves.size(), 12u);
  EXPECT_EQ(std::vector<int>(waves.begin(), waves.begin() + 12),
            (std::vector<int>{2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5}));
  EXPECT_EQ(skyFlagClearedAt, 6) << "cleared when the sixth column makes wave 7";
  EXPECT_FALSE(t->Dead);
  EXPECT_EQ(Count("TBoxContrl(5)"), 0);
  world->ScrollDistance = 47301;
  int steps = 0;
  while (!t->Dead && steps < 500) {
    t->Move();
    ++steps;
  }
  EXPECT_TRUE(t->Dead);
  EXPECT_EQ(t->Wave[0], 20);
  EXPECT_EQ(t->Wave[1], 20);
  EXPECT_EQ(Count("TBoxContrl(5)"), 1);
  EXPECT_EQ(world->SkyFlag, 1);
  // Rain from Age 61 on, every third step; lens drops every sixth with
  // ExEffects.
  int rain = 0, drops = 0;
  for (const auto& e : standInLog) {
    rain += e.rfind("TRain(", 0) == 0;
    drops += e.rfind("TWaterControl(", 0) == 0;
  }
  EXPECT_GT(rain, 0);
  EXPECT_EQ(rain % 4, 0);
  EXPECT_GT(drops, 0);
}

// Episode 1 at the normal scroll speed on the program's own event table (the
// waves stood in): the climb, the sun through its five phases, the storm
// tunnel's columns repeating until the stage has travelled more than 47300
// and ending in one flash, the descent after it with the sun's death 100
// steps into its scroll, and the boss after the descent with the limit time
// the table promises at this speed.
TEST_F(Sky, TheProgramsEpisodeClimbsRunsTheStormToItsFlashAndDescendsBeforeTheBoss) {
  std::vector<std::string> waveLog;
  ScopedStandIns waves(vltest::Stage1WaveClasses(), &waveLog);
  vltest::ScopedStage1Hooks hooks;
  vlfix::TempDir folder("vl-sky-episode");
  ASSERT_EQ(vltest::LoadProgramStage1(*world, folder.Path()), "");
  const int climbEvent = vltest::Stage1EventOf(Stage1EventClimb);
  const int descentEvent = vltest::Stage1EventOf(Stage1EventDescent);
  const int bossEvent = vltest::Stage1EventOf(Stage1EventBoss);
  ASSERT_GE(climbEvent, 0);
  ASSERT_GE(descentEvent, 0);
  ASSERT_GE(bossEvent, 0);
  world->Stage = 0;
  world->NextStage1Event = 0;
  world->SkyFlag = 1;
  world->ScrollDistance = 0;
  world->Phase = PhasePlaying;
  world->AutoScrollSpeed = false;
  world->FixedScrollSpeed = 5;
  Add(new TSky2(world.get()));
  Add(new TCloudMaker(world.get(), 0));
  Add(new TCloudMaker4(world.get(), 0));
  struct Phase {
    int phase, step;
  };
  std::vector<Phase> sunPhases;
  std::vector<int> waves0;  // the tunnel's layer-0 waves, as they change
  int climbStep = -1, tunnelStep = -1, flashStep = -1, flashDistance = -1, descentStep = -1, descentEndStep = -1;
  int sunDeathStep = -1, bossStep = -1, bossTimeLeft = -1;
  TCloudMaker2* tunnel = nullptr;
  TSun2* sun = nullptr;
  for (int step = 0; step < 12000 && bossStep < 0; ++step) {
    const size_t logged = standInLog.size();
    const size_t wavesLogged = waveLog.size();
    world->Step();
    for (size_t k = logged; k < standInLog.size(); ++k)
      if (standInLog[k] == "TBoxContrl(5)" && flashStep < 0) {
        flashStep = step;
        flashDistance = world->ScrollDistance;
      }
    for (size_t k = wavesLogged; k < waveLog.size(); ++k)
      if (waveLog[k].rfind("TBoss(", 0) == 0) {
        bossStep = step;
        bossTimeLeft = world->TimeLeft;
      }
    if (climbStep < 0 && !Live("TVScroll").empty()) climbStep = step;
    if (!tunnel && !Live("TCloudMaker2").empty()) {
      tunnel = static_cast<TCloudMaker2*>(Live("TCloudMaker2").front());
      tunnelStep = step;
    }
    if (tunnel && !tunnel->Dead && (waves0.empty() || waves0.back() != tunnel->Wave[0]))
      waves0.push_back(tunnel->Wave[0]);
    if (tunnel && tunnel->Dead) tunnel = nullptr;
    if (!sun && sunDeathStep < 0 && !Live("TSun2").empty()) sun = static_cast<TSun2*>(Live("TSun2").front());
    if (sun && !sun->Dead && (sunPhases.empty() || sunPhases.back().phase != sun->Phase))
      sunPhases.push_back({sun->Phase, step});
    if (sun && sun->Dead) {
      sunDeathStep = step;
      sun = nullptr;
    }
    if (descentStep < 0 && !Live("TDownScroll").empty()) descentStep = step;
    if (descentStep >= 0 && descentEndStep < 0 && Live("TDownScroll").empty()) descentEndStep = step;
  }
  // The climb at its distance; the tunnel at its end, 2000 further.
  ASSERT_GE(climbStep, 0);
  EXPECT_EQ(climbStep, Stage1Events.Trigger[size_t(climbEvent)] / 5);
  ASSERT_GE(tunnelStep, 0);
  EXPECT_NEAR(tunnelStep - climbStep, 2005 / 5, 1);
  // The columns: 1 to 7, then 4 to 7 again and again all through the long
  // tunnel, then, once past 47300, the mirrored 16 to 19 and the end with
  // one flash.
  ASSERT_GE(waves0.size(), 16u);
  EXPECT_EQ(std::vector<int>(waves0.begin(), waves0.begin() + 7), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(std::vector<int>(waves0.end() - 5, waves0.end()), (std::vector<int>{7, 16, 17, 18, 19}));
  for (size_t k = 7; k + 4 < waves0.size(); ++k) EXPECT_EQ(waves0[k], 4 + int(k - 7) % 4) << "column " << k;
  EXPECT_GT(waves0.size(), 500u) << "a long tunnel";
  EXPECT_EQ(Count("TBoxContrl(5)"), 1);
  EXPECT_GT(flashDistance, 47300);
  EXPECT_LT(flashDistance, 47300 + 9 * 32 + 5);
  EXPECT_EQ(world->SkyFlag, 1);
  // The sun: rising on the climb (0), over the clouds (1), in the storm (2),
  // after the flash (3), in the descent (4), dead 100 steps after that.
  std::vector<int> phases;
  for (const Phase& p : sunPhases) phases.push_back(p.phase);
  EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4}));
  ASSERT_EQ(sunPhases.size(), 5u);
  EXPECT_EQ(sunPhases[3].step, flashStep + 1) << "phase 3 in the step after the flash";
  EXPECT_GT(sunPhases[4].step, descentStep) << "phase 4 once the descent scrolls";
  EXPECT_EQ(sunDeathStep - sunPhases[4].step, 100);
  // The descent after the flash, the boss after the descent, with the limit
  // time of the normal speed: 17 ms a step for 49500 / 5 steps.
  EXPECT_GT(descentStep, flashStep);
  EXPECT_GT(descentEndStep, sunDeathStep);
  ASSERT_GE(bossStep, 0);
  EXPECT_GT(bossStep, descentEndStep);
  EXPECT_NEAR(bossTimeLeft, LimitTimeMs - Stage1Events.Trigger[size_t(bossEvent)] / 5 * 17, 17);
  EXPECT_EQ(world->ScrollOffsetY, 0);
}

TEST_F(Sky, TunnelEndRunsOnceWhenBothLayersFinishInOneStep) {
  world->ScrollDistance = 50000;
  auto* t = static_cast<TCloudMaker2*>(Add(new TCloudMaker2(world.get())));
  // Both layers one column from the end, both due this step; layer 1 has
  // already placed its last column.
  t->Wave = {19, 20};
  t->Travel = {64 - 10, 128 - 20};
  t->Move();
  EXPECT_TRUE(t->Dead);
  EXPECT_EQ(Count("TBoxContrl(5)"), 1);
  // And once more with layer 0 finished first.
  auto* u = static_cast<TCloudMaker2*>(Add(new TCloudMaker2(world.get())));
  u->Wave = {20, 20};
  u->Travel = {64 - 10, 128 - 20};
  u->Move();
  EXPECT_EQ(Count("TBoxContrl(5)"), 2);
}

TEST_F(Sky, TunnelTilesTable) {
  TCloudMaker2 t(world.get());
  // Group 0, column 1, row 2; group 3, column 3, row 3; group 4 and 5 mirrored.
  auto eq = [](const TTileRect& r, TTileRect e) {
    return r.Left == e.Left && r.Top == e.Top && r.Right == e.Right && r.Bottom == e.Bottom;
  };
  EXPECT_TRUE(eq(t.Tiles[0 + 4 * 1 + 2], {160, 446, 190, 476}));
  EXPECT_TRUE(eq(t.Tiles[48 + 4 * 3 + 3], {92, 476, 122, 506}));
  EXPECT_TRUE(eq(t.Tiles[64 + 4 * 3 + 0], {160, 386, 130, 416}));  // column 0 of group 4
  EXPECT_TRUE(eq(t.Tiles[80 + 4 * 0 + 1], {378, 416, 348, 446}));  // column 3 of group 5
}

TEST_F(Sky, ClimbOffsetsFollowTheHalfCosineAndAddUpTo1028) {
  auto* v = static_cast<TVScroll*>(Add(new TVScroll(world.get())));
  std::map<int, int> offsetAt;  // travel before the step -> offset
  int sum = 0, steps = 0;
  bool sun = false;
  while (!v->Dead && steps < 1000) {
    const int travel = v->Travel;
    world->ScrollOffsetY = 0;
    size_t m = Mark();
    v->Move();
    ++steps;
    if (v->Phase <= 3 && travel <= 1000) {
      offsetAt[travel] = world->ScrollOffsetY;
      sum += world->ScrollOffsetY;
    }
    if (!Since(m, "TSun2").empty()) {
      sun = true;
      EXPECT_EQ(travel, 500);
      EXPECT_EQ(Since(m, "TSunShine").size(), 1u);
      EXPECT_EQ(Count("TTransGene()"), 1);
    }
  }
  EXPECT_EQ(sum, 1028);
  EXPECT_TRUE(sun);
  EXPECT_EQ(offsetAt[0], 0);
  EXPECT_EQ(offsetAt[5], 0) << "b is not above 0: the offset is left alone";
  for (int t : {10, 15, 20}) EXPECT_EQ(offsetAt[t], 0) << t;
  EXPECT_EQ(offsetAt[25], 1);
  EXPECT_GE(offsetAt[500], 8);
  EXPECT_LE(offsetAt[500], 9);
  EXPECT_EQ(offsetAt[1000], 0);
  EXPECT_EQ(audio, (std::vector<std::string>{"sound:11,5"}));
  EXPECT_EQ(steps, 2005 / 5 + 1);
  EXPECT_EQ(CountLive("TCloudMaker2"), 1);
  EXPECT_EQ(world->ScrollOffsetY, 0);
}

TEST_F(Sky, ClimbAtTravelBelowSpeedLeavesTheOffsetAlone) {
  world->ScrollSpeed = 11;
  TVScroll v(world.get());
  world->ScrollOffsetY = 77;
  v.Move();  // travel 0
  v.Move();  // travel 11: b = 0
  EXPECT_EQ(world->ScrollOffsetY, 77);
  v.Move();
  EXPECT_NE(world->ScrollOffsetY, 77);
}

TEST_F(Sky, DescentWaits500ThenComesDown) {
  auto* d = static_cast<TDownScroll*>(Add(new TDownScroll(world.get())));
  EXPECT_EQ(d->Y, 1024);
  int sum = 0, steps = 0, firstMove = -1;
  while (!d->Dead && steps < 1000) {
    world->ScrollOffsetY = 0;
    d->Move();
    if (world->ScrollOffsetY != 0 && firstMove < 0) firstMove = steps;
    sum += world->ScrollOffsetY;
    ++steps;
  }
  EXPECT_EQ(sum, -1028);
  EXPECT_GT(firstMove, 100);
  EXPECT_EQ(world->ScrollOffsetY, 0);
  EXPECT_EQ(steps, 1500 / 5 + 1);
  EXPECT_EQ(audio, (std::vector<std::string>{"sound:26,0"}));
}

TEST_F(Sky, SkyBackdropFollowsTheClimb) {
  auto* s = Add(new TSky2(world.get()));
  EXPECT_EQ(Spr(s, 0).Visible, 1);
  EXPECT_EQ(Spr(s, 1).Visible, 0);
  EXPECT_FLOAT_EQ(Spr(s, 1).Vertices[0].y, -16 - 1024);
  world->ScrollOffsetY = 264;
  s->Move();
  s->Move();
  EXPECT_EQ(s->Y, 512);
  EXPECT_EQ(Spr(s, 0).Visible, 0);
  EXPECT_EQ(Spr(s, 1).Visible, 1);
  for (int i = 0; i < 5; ++i) s->Move();
  EXPECT_EQ(s->Y, 1024);
  world->ScrollOffsetY = -2000;
  s->Move();
  EXPECT_EQ(s->Y, -16);
}

TEST_F(Sky, FlarePlacesItsDiscsThroughTheScreenCentre) {
  TFlare f(world.get(), 420, 290, 0.6f);
  auto at = [&](int p) { return std::make_pair(Spr(&f, p).X, Spr(&f, p).Y); };
  EXPECT_EQ(at(0), std::make_pair(420.0f, 290.0f));
  EXPECT_EQ(at(1), std::make_pair(500.0f, 330.0f));   // 1.8
  EXPECT_EQ(at(5), std::make_pair(290.0f, 225.0f));   // -0.3
  EXPECT_EQ(at(8), std::make_pair(220.0f, 190.0f));   // -1
  EXPECT_EQ(at(9), std::make_pair(120.0f, 140.0f));   // -2
  EXPECT_EQ(Spr(&f, 0).Visible, 0);
  EXPECT_EQ(Spr(&f, 5).GetColorComponent(1), RoundToInt(255 * 0.3));
  // Truncated toward zero on each axis.
  TFlare g(world.get(), 321, 239, 1.0f);
  EXPECT_EQ(Spr(&g, 5).X, 320.0f);
  EXPECT_EQ(Spr(&g, 5).Y, 240.0f);
  TFlare c(world.get(), 320, 240, 3.0f);
  for (int p = 0; p < 10; ++p) EXPECT_EQ(Spr(&c, p).X, 320.0f) << p;
  EXPECT_EQ(Spr(&c, 5).GetColorComponent(1), 128);
  EXPECT_EQ(Spr(&c, 5).GetColorComponent(3), 128);
  c.Move();
  EXPECT_TRUE(c.Dead);
}

TEST_F(Sky, SandstormEndsOnceAt39200AndTheMusicComesBack180StepsLater) {
  world->Stage = 4;
  auto* s = Add(new TSandStorm(world.get(), 7, 9));
  world->ScrollDistance = 39199;
  s->Move();
  EXPECT_FALSE(s->Dead);
  EXPECT_EQ(Spr(s, 0).Visible, 1);
  EXPECT_EQ(Spr(s, 7).Visible, 0);
  world->ScrollDistance = 39200;
  s->Move();
  EXPECT_TRUE(s->Dead);
  EXPECT_EQ(Count("TBoxContrl(5)"), 1);
  EXPECT_EQ(audio, (std::vector<std::string>{"stop-all:0"}));
  auto controls = Live("TStage5MusicControl");
  ASSERT_EQ(controls.size(), 1u);
  for (int i = 0; i < 179; ++i) controls[0]->Move();
  EXPECT_EQ(audio.size(), 1u);
  controls[0]->Move();
  EXPECT_EQ(audio.back(), "play-looped:1");
  EXPECT_TRUE(controls[0]->Dead);
  // The world does not step a dead storm again: one end only.
  world->FreeDeadObjects();
  WorldStep();
  EXPECT_EQ(Count("TBoxContrl(5)"), 1);
  // Music off: no music calls.
  MusicOn = 0;
  audio.clear();
  TStage5MusicControl q(world.get());
  for (int i = 0; i < 180; ++i) q.Move();
  EXPECT_TRUE(audio.empty());
}

TEST_F(Sky, SandstormStripsWrap) {
  world->Stage = 4;
  TSandStorm s(world.get(), 0, 0);
  for (int i = 0; i < 5; ++i) s.Move();  // strip 0: 0 - 160 = -160, not yet below
  EXPECT_FLOAT_EQ(Spr(&s, 0).X, -160);
  s.Move();
  EXPECT_FLOAT_EQ(Spr(&s, 0).X, -192 + 1280);
  EXPECT_EQ(Spr(&s, 0).Visible, 0);
}

TEST_F(Sky, SunWithoutExtraEffectsHasNoRainLayer) {
  ExEffects = 0;
  TSun2 a(world.get(), 540, -220);
  EXPECT_FALSE(a.RainLayer);
  ExEffects = 1;
  auto* b = static_cast<TSun2*>(Add(new TSun2(world.get(), 540, -220)));
  ASSERT_TRUE(b->RainLayer);
  TOBJ* rain = b->RainLayer.Get();
  b->Kill();
  EXPECT_TRUE(rain->Dead);
  a.Kill();
}

TEST_F(Sky, MothershipDriftsWithTheScrollUntilStartedThenLeavesTrailingSmoke) {
  auto* m = static_cast<TMotherShip*>(Add(new TMotherShip(world.get(), -100, 250)));
  EXPECT_FLOAT_EQ(Spr(m, 0).X, -100);
  EXPECT_FLOAT_EQ(Spr(m, 1).Vertices[0].x, -116);
  for (int i = 0; i < 10; ++i) m->Move();
  EXPECT_NEAR(Spr(m, 0).X, -90, 1e-3);
  world->ScrollSpeed = 11;
  for (int i = 0; i < 10; ++i) m->Move();
  EXPECT_NEAR(Spr(m, 0).X, -92, 1e-3);
  EXPECT_NEAR(Spr(m, 1).Vertices[0].x, -108, 1e-3);
  EXPECT_EQ(CountLive("TMotherShipSmoke"), 0);
  m->Start();
  size_t mark = Mark();
  int steps = 0;
  while (!m->Dead && steps < 1000) {
    m->Move();
    ++steps;
  }
  EXPECT_TRUE(m->Dead);
  const int smoke = int(Since(mark, "TMotherShipSmoke").size());
  EXPECT_EQ(smoke, int(Since(mark, "TMotherShipFire").size()));
  EXPECT_EQ(smoke, (steps + 1) / 2);
  TOBJ* puff = Since(mark, "TMotherShipFire").front();
  int life = 0;
  while (!puff->Dead && life < 100) {
    puff->Move();
    ++life;
  }
  EXPECT_LE(life, 40);
}

// The sun over the storm tiles, drawn through a sprite manager.
class SunOverTiles : public Sky {
 protected:
  void SetUp() override {
    Sky::SetUp();
    device = std::make_unique<TBrennox>(nullptr);
    device->Loaded();
    device->ToWindowMode(640, 480, FormatsDepth, 0, 1, 0, 0);
    world = std::make_unique<TOBJList>(device.get());
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
  }
  void TearDown() override {
    world.reset();
    device.reset();
    Sky::TearDown();
  }
  // Red of the tile's first vertex as built for the screen this frame.
  int BuiltTileRed(TOBJ* tile) {
    TSpriteEXManager& m = *world->Sprites;
    m.Clear();
    for (TOBJ* o : world->Items)
      if (!o->Dead) o->Draw();
    m.Sort();
    m.BuildVertices();
    size_t index = 0;
    for (size_t i = 0; i < m.Sprites.size(); ++i) {
      if (m.Sprites[i] == &Spr(tile)) break;
      if (m.Sprites[i]->Visible) ++index;
    }
    auto* v = static_cast<TSpriteVertex*>(m.VertexBuffer->Lock(0, 0, 0));
    int red = v ? int((v[index * kSpriteVertexCount].diffuse >> 16) & 0xFF) : -1;
    m.VertexBuffer->Unlock();
    return red;
  }
  std::unique_ptr<TBrennox> device;
};

TEST_F(SunOverTiles, PhasesAndTheTilesDarkenAsTheSunsLayerRises) {
  world->SkyFlag = 1;
  auto* tile = Add(new TCloud2(world.get(), 100, 100, 1, 240, 0, 0, 30, 30));
  EXPECT_EQ(BuiltTileRed(tile), 200) << "nothing above the tiles' Layer 80 yet: 80 / 80";
  auto* sun = static_cast<TSun2*>(Add(new TSun2(world.get(), 540, -220)));
  const int before = BuiltTileRed(tile);
  EXPECT_EQ(before, RoundEven(200 * 80.0 / 100.0));
  // Phase 0: the climb's offset moves the sun left by half of it; layers up.
  world->ScrollOffsetY = 8;
  size_t m = Mark();
  for (int i = 0; i < 10; ++i) sun->Move();
  EXPECT_NEAR(Spr(sun, 0).X, 540 - 40, 1e-3);
  EXPECT_EQ(Spr(sun, 0).Layer, 260);
  EXPECT_EQ(Since(m, "TFlare").size(), 10u);
  EXPECT_LT(BuiltTileRed(tile), before);
  EXPECT_EQ(BuiltTileRed(tile), RoundEven(200 * 80.0 / 260.0));
  for (int i = 0; i < 20; ++i) sun->Move();
  EXPECT_EQ(Spr(sun, 3).Layer, 500);  // 100 + 25 x 16, then no more
  // Phase 1 when the climb is over, 2 when the tunnel clears the sky flag.
  world->ScrollOffsetY = 0;
  sun->Move();
  EXPECT_EQ(sun->Phase, 1);
  world->SkyFlag = 0;
  sun->Move();
  EXPECT_EQ(sun->Phase, 2);
  for (int i = 0; i < 200; ++i) sun->Move();
  EXPECT_EQ(Spr(sun, 0).Layer, 96) << "layers down stop below 100";
  m = Mark();
  world->SkyFlag = 1;
  sun->Move();
  EXPECT_EQ(sun->Phase, 3);
  EXPECT_EQ(Since(m, "TSunShine").size(), 1u);
  sun->Move();
  EXPECT_EQ(Spr(sun, 2).Layer, 500);
  EXPECT_EQ(BuiltTileRed(tile), RoundEven(200 * 80.0 / 500.0));
  world->ScrollOffsetY = -6;
  sun->Move();
  EXPECT_EQ(sun->Phase, 4);
  int steps = 0;
  while (!sun->Dead && steps < 500) {
    sun->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 100);
}

}  // namespace
