// HUD gauges: the set AddHud makes, bars, counters, visibility by phase and
// the bars of enemies and bosses, including one whose target is freed.
#include <gtest/gtest.h>

#include <limits>

#include "core/Unit1.h"
#include "core/screens/HudGauges.h"
#include "core/screens/TextSprites.h"
#include "tests/hud/hud_fixture.h"

using namespace hudtest;

namespace {

// Gauge fixture. It saves FramesPerSecond in SetUp and restores it in TearDown, so the frame
// counter test can set it without changing the value later tests see.
class HudGauges : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    savedFps = FramesPerSecond;
  }
  void TearDown() override {
    // Restores the frame rate before the base teardown frees the world and restores the
    // resolution.
    FramesPerSecond = savedFps;
    HudTest::TearDown();
  }
  // Counter patterns of the glyphs, in the given order.
  template <size_t N>
  static std::vector<int> Patterns(const std::array<TObjectRef<TMoji_counter>, N>& d) {
    std::vector<int> out;
    // An empty reference maps to -1. A missing glyph then shows up as a mismatch in the compared
    // vector, where reading its parts would dereference null.
    for (auto& g : d) out.push_back(g ? g->Parts[0]->Sprite->PatternIndex : -1);
    return out;
  }
  int savedFps = 0;
};

TEST_F(HudGauges, AddHudMakesTheWholeSetByName) {
  world->AddHud();
  // gtest evaluates the streamed message only when the check fails, so factoryLog[0] is read only
  // when the log holds an entry. An empty log means the factory reported nothing while AddHud ran.
  EXPECT_TRUE(factoryLog.empty()) << factoryLog[0];
  EXPECT_EQ(CountNamed("THPGauge2"), 1);
  EXPECT_EQ(CountNamed("TMSGauge2"), 1);
  EXPECT_EQ(CountNamed("TMiSGauge2"), 1);
  // AddHud makes eight missile cells and nine counter glyphs, besides one of each single gauge and
  // two plates.
  EXPECT_EQ(CountNamed("TMiSGaugeParts"), 8);
  EXPECT_EQ(CountNamed("TLimitTime"), 1);
  EXPECT_EQ(CountNamed("TMojiBack"), 2);
  EXPECT_EQ(CountNamed("TFPSIndicator"), 1);
  EXPECT_EQ(CountNamed("TMoji_counter"), 9);
  auto* ms = static_cast<TMSGauge2*>(Named("TMSGauge2")[0]);
  EXPECT_EQ(ms->Frozen, 0);
  auto backs = Named("TMojiBack");
  // The second plate starts at x 376 and spans the 296 px width it was given.
  EXPECT_FLOAT_EQ(QuadOf(backs[1]->Parts[0]->Sprite.get()).X1, 376.0f);
  EXPECT_FLOAT_EQ(QuadOf(backs[1]->Parts[0]->Sprite.get()).X2, 376.0f + 296.0f);
  auto cells = Named("TMiSGaugeParts");
  // Cell 7 lies at 8 + 6 + 26 * 7 = 196, so the cells stand 26 px apart from x 14, all on row y
  // 54.
  EXPECT_FLOAT_EQ(QuadOf(cells[7]->Parts[0]->Sprite.get()).X1, 8.0f + 6 + 26 * 7);
  EXPECT_FLOAT_EQ(QuadOf(cells[7]->Parts[0]->Sprite.get()).Y1, 54.0f);
}

TEST_F(HudGauges, ShieldBarScalesAboutItsCentreAndShowsOnlyWhilePlaying) {
  auto* g = Add(new THPGauge2(world.get(), 8, 8));
  world->PlayerShield = 3500;
  world->Phase = PhasePlaying;
  g->Move();
  const TSpriteEX* fill = g->Parts[1]->Sprite.get();
  const TSpriteEX* glow = g->Parts[3]->Sprite.get();
  // At 3500 shield the fill runs from x + 12 to x + 124, 112 px, and the glow covers the same
  // span.
  EXPECT_FLOAT_EQ(QuadOf(fill).X1, 8.0f + 12);
  EXPECT_FLOAT_EQ(QuadOf(fill).X2, 8.0f + 124);
  EXPECT_FLOAT_EQ(QuadOf(glow).X1, 8.0f + 12);
  EXPECT_FLOAT_EQ(QuadOf(glow).X2, 8.0f + 124);
  EXPECT_FLOAT_EQ(QuadOf(glow).Y1, 8.0f - 12);  // twice as high about y + 12
  EXPECT_FLOAT_EQ(QuadOf(glow).Y2, 8.0f + 52);
  EXPECT_EQ(fill->Color, MakeARGB(255, 128, 0, 0));
  EXPECT_EQ(fill->BlendMode, sbAdd);
  // Part 4 is the label, cut from texels (1,97)-(96,128) and placed at x 0 although the gauge
  // stands at x 8.
  EXPECT_EQ(Texels(g->Parts[4]->Sprite.get()), (Rect{1, 97, 96, 128}));
  EXPECT_FLOAT_EQ(QuadOf(g->Parts[4]->Sprite.get()).X1, 0.0f);
  // All five parts draw while playing. Each phase in the loop below hides the whole gauge once it
  // has moved.
  EXPECT_EQ(Drawn({g}).size(), 5u);
  for (int phase : {PhaseMenu, PhasePaused, PhaseGameOver, PhaseReady, PhaseResult}) {
    world->Phase = phase;
    g->Move();
    EXPECT_EQ(Drawn({g}).size(), 0u) << phase;
  }
}

TEST_F(HudGauges, FrozenMothershipBarStaysFull) {
  // The last argument 1 freezes the bar. It keeps drawing while paused and its fill ends at the
  // full length, x + 24 + 200 = 232.
  auto* frozen = Add(new TMSGauge2(world.get(), 8, 32, 1));
  auto* live = Add(new TMSGauge2(world.get(), 8, 32, 0));
  world->MotherShipHP = 3000;
  world->Phase = PhasePaused;
  frozen->Move();
  live->Move();
  EXPECT_EQ(Drawn({frozen}).size(), 5u);
  EXPECT_EQ(Drawn({live}).size(), 0u);  // hidden while paused
  EXPECT_FLOAT_EQ(QuadOf(frozen->Parts[1]->Sprite.get()).X2, 8.0f + 224);
  world->Phase = PhasePlaying;
  live->Move();
  // The live bar at 3000 hit points fills a quarter of its 200 px span after the 24 px lead: 8 +
  // 24 + 50 = 82.
  EXPECT_FLOAT_EQ(QuadOf(live->Parts[1]->Sprite.get()).X2, 8.0f + 24 + 200 * 0.25f);
  EXPECT_EQ(live->Parts[0]->Sprite->Priority, 101);
  EXPECT_EQ(Texels(live->Parts[4]->Sprite.get()), (Rect{1, 129, 144, 160}));
}

TEST_F(HudGauges, MissileCellsLightByStock) {
  world->AddHud();
  world->Phase = PhasePlaying;
  auto cells = Named("TMiSGaugeParts");
  // Cell i lights its part 2 only when i < stock, so stock 3 lights cells 0 to 2. Part 0 stays
  // visible at every stock.
  for (int stock : {0, 3, 8}) {
    world->MissileStock = stock;
    for (TOBJ* c : cells) c->Move();
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(cells[size_t(i)]->Parts[2]->Sprite->Visible, i < stock ? 1 : 0) << stock << " " << i;
      EXPECT_EQ(cells[size_t(i)]->Parts[0]->Sprite->Visible, 1);
    }
  }
  // Once paused and moved, no cell hands any sprite to the sprite manager.
  world->Phase = PhasePaused;
  for (TOBJ* c : cells) c->Move();
  EXPECT_EQ(Drawn(cells).size(), 0u);
}

TEST_F(HudGauges, LimitTimeDigits) {
  auto* t = Add(new TLimitTime(world.get(), 216, 450));
  struct Case {
    int32_t TimeLeft;
    std::vector<int> Patterns;  // digits 0..4, then the point
  };
  // The expected patterns are TimeLeft / 10 in five digits: 180000 gives 18000, shown as 180.00,
  // and 9990 gives 00999, shown as 009.99. Zero and negative times show all zeros.
  const Case cases[] = {
      {180000, {1, 8, 0, 0, 0, CounterPoint}},
      {9990, {0, 0, 9, 9, 9, CounterPoint}},
      {0, {0, 0, 0, 0, 0, CounterPoint}},
      {-40, {0, 0, 0, 0, 0, CounterPoint}},
  };
  for (const Case& c : cases) {
    world->TimeLeft = c.TimeLeft;
    t->Move();
    EXPECT_EQ(Patterns(t->Digits), c.Patterns) << c.TimeLeft;
  }
  // Slots 0, 1, 2, point, 4, 5 from x 216 + 96, 14 apart.
  const float xs[6] = {312, 326, 340, 368, 382, 354};
  // Digits[5] is the point at 354 = 312 + 3 * 14, the slot between Digits[2] and Digits[3].
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(QuadOf(t->Digits[size_t(i)]->Parts[0]->Sprite.get()).X1, xs[i]) << i;
  EXPECT_EQ(Texels(t->Parts[1]->Sprite.get()), (Rect{432, 304, 495, 335}));
  // The references are taken before ResultShown is set, so each glyph can still be checked after
  // the counter kills itself and them.
  std::vector<TObjectRef<>> digits;
  for (auto& d : t->Digits) digits.emplace_back(d.Get());
  world->ResultShown = true;
  t->Move();
  EXPECT_TRUE(t->Dead);
  for (auto& d : digits) EXPECT_TRUE(d->Dead);
}

TEST_F(HudGauges, FrameCounterIsLeftAlignedAndAlwaysShown) {
  auto* f = Add(new TFPSIndicator(world.get(), 0, 454));
  world->Phase = PhasePaused;
  FramesPerSecond = 60;
  f->Move();
  // The counter is left-aligned. 60 fills the first two slots, 7 only the first, and the unused
  // slots show CounterEmpty, even while paused.
  EXPECT_EQ(Patterns(f->Digits), (std::vector<int>{6, 0, CounterEmpty}));
  FramesPerSecond = 7;
  f->Move();
  EXPECT_EQ(Patterns(f->Digits), (std::vector<int>{7, CounterEmpty, CounterEmpty}));
  EXPECT_EQ(Drawn().size(), 2u + 3u);  // plate, label and digits in any phase
  world->ResultShown = true;
  f->Move();
  EXPECT_TRUE(f->Dead);
  EXPECT_TRUE(f->Digits[0]->Dead);
}

TEST_F(HudGauges, PlatesHideOutsidePlayAndInCutScenes) {
  // The plate is a 296 px strip of black at alpha 196. A cut scene hides it even during play, and
  // so does any phase other than playing.
  auto* b = Add(new TMojiBack(world.get(), 344, 18, 296));
  world->Phase = PhasePlaying;
  b->Move();
  EXPECT_EQ(b->Parts[0]->Sprite->Visible, 1);
  EXPECT_EQ(b->Parts[0]->Sprite->Color, MakeARGB(196, 0, 0, 0));
  world->CutScene = true;
  b->Move();
  EXPECT_EQ(b->Parts[0]->Sprite->Visible, 0);
  world->CutScene = false;
  world->Phase = PhasePaused;
  b->Move();
  EXPECT_EQ(b->Parts[0]->Sprite->Visible, 0);
}

TEST_F(HudGauges, EnemyBarMarksEveryThirtyHitPoints) {
  struct Case {
    int MaxHP;
    std::vector<float> Marks;  // px along the bar
  };
  // The bar is 180 px long and gets a mark every 30 HP up to MaxHP. For 100 the marks fall at 30,
  // 60 and 90 HP, which is 54, 108 and 162 px. For 90 the mark at 90 lands at the full 180 px. For
  // 20 and 0 there are no marks.
  const Case cases[] = {{100, {54, 108, 162}}, {20, {}}, {90, {60, 120, 180}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.MaxHP);
    TOBJ target(world.get());
    target.X = 100;
    target.Y = 200;
    target.MaxHP = c.MaxHP;
    target.HP = c.MaxHP;
    TEnemyGauge2 g(world.get(), &target, -20, -30);
    // Three base parts come first, then one part per mark from index 3.
    ASSERT_EQ(g.PartCount, 3 + int(c.Marks.size()));
    // The fill's corner stands at the target plus the offset.
    EXPECT_FLOAT_EQ(QuadOf(g.Parts[0]->Sprite.get()).X1, 80.0f);
    EXPECT_FLOAT_EQ(QuadOf(g.Parts[0]->Sprite.get()).Y1, 170.0f);
    for (size_t n = 0; n < c.Marks.size(); ++n)
      EXPECT_NEAR(QuadOf(g.Parts[3 + n]->Sprite.get()).X1, 80.0f + c.Marks[n], 1e-3);
    EXPECT_EQ(Drawn({&g}).size(), 0u);  // hidden until shown
    g.Show();
    EXPECT_EQ(Drawn({&g}).size(), size_t(g.PartCount));
  }
}

TEST_F(HudGauges, ManyHitPointsFillNoMoreThanTheObjectsParts) {
  TOBJ target(world.get());
  target.MaxHP = 3000;  // a hundred marks asked for
  TEnemyGauge2 g(world.get(), &target, 0, 0);
  // 3000 / 30 asks for 100 marks, but the part count stops at MaxObjectParts.
  EXPECT_EQ(g.PartCount, MaxObjectParts);
}

TEST_F(HudGauges, EnemyBarFollowsItsTargetAndChangesColour) {
  TOBJ target(world.get());
  target.X = 100;
  target.Y = 200;
  target.MaxHP = 100;
  target.HP = 100;
  // An offset of (0, -24) puts the fill at y 200 - 24 = 176. At HP 40 of 100 the fill spans 0.4 *
  // 180 = 72 px.
  auto* g = Add(new TEnemyGauge2(world.get(), &target, 0, -24));
  g->Show();
  world->Frame = 1;
  g->Move();
  EXPECT_EQ(g->Parts[0]->Sprite->Color, MakeARGB(255, 0, 80, 0));
  target.X = 150;
  target.HP = 40;
  g->Move();
  const TSpriteEX* fill = g->Parts[0]->Sprite.get();
  EXPECT_FLOAT_EQ(QuadOf(fill).X1, 150.0f);
  EXPECT_FLOAT_EQ(QuadOf(fill).Y1, 176.0f);
  EXPECT_FLOAT_EQ(QuadOf(fill).X2, 150.0f + 72.0f);
  EXPECT_EQ(fill->Color, MakeARGB(255, 80, 80, 0));
  EXPECT_FLOAT_EQ(g->Parts[1]->Sprite->ScaleY, 1.5f);
  target.HP = 30;
  world->Frame = 3;
  g->Move();
  // At HP 30 the colour depends on the frame: red at frame 3, then the middle band's yellow at
  // frame 4.
  EXPECT_EQ(fill->Color, MakeARGB(255, 80, 0, 0));
  EXPECT_EQ(g->Parts[1]->Sprite->Color, MakeARGB(255, 80, 0, 0));
  world->Frame = 4;
  g->Move();
  EXPECT_EQ(fill->Color, MakeARGB(255, 80, 80, 0));
}

TEST_F(HudGauges, ABarOfATargetAtTheEdgeOfTheNumbersStaysNearIt) {
  // Positions read from data can be anything; the offset must not overflow.
  TOBJ target(world.get());
  target.X = std::numeric_limits<int32_t>::min();
  target.Y = std::numeric_limits<int32_t>::max();
  target.MaxHP = 100;
  target.HP = 100;
  auto* g = Add(new TEnemyGauge2(world.get(), &target, -40, 24));
  g->Move();
  const TSpriteEX* fill = g->Parts[0]->Sprite.get();
  // The expectation is computed in double, so it is compared with target.X - 40 as a true value
  // and not as a wrapped int32.
  EXPECT_FLOAT_EQ(QuadOf(fill).X1, float(double(target.X) - 40));
  EXPECT_FLOAT_EQ(QuadOf(fill).Y1, float(double(target.Y) + 24));
}

TEST_F(HudGauges, BossBarMarksOneSalvoAndWarnsFromIt) {
  TOBJ boss(world.get());
  boss.X = 300;
  boss.Y = 100;
  boss.Armour = 10;
  boss.MaxHP = 2000;
  boss.HP = 2000;
  auto* g = Add(new TBossGauge2(world.get(), &boss, 0, 0));
  EXPECT_EQ(g->Name, "TBossGauge2");
  ASSERT_EQ(g->PartCount, 4);
  // The mark sits at 160 of 2000 HP along the 240 px fill: 240 * 160 / 2000 = 19.2. The 300 px
  // part 1 frames it.
  EXPECT_NEAR(QuadOf(g->Parts[3]->Sprite.get()).X1, 300.0f + 19.2f, 1e-3);
  EXPECT_FLOAT_EQ(QuadOf(g->Parts[0]->Sprite.get()).X2 - QuadOf(g->Parts[0]->Sprite.get()).X1, 240.0f);
  EXPECT_FLOAT_EQ(QuadOf(g->Parts[1]->Sprite.get()).X2 - QuadOf(g->Parts[1]->Sprite.get()).X1, 300.0f);
  world->Frame = 3;
  boss.HP = 161;
  g->Move();
  EXPECT_EQ(g->Parts[0]->Sprite->Color, MakeARGB(255, 80, 80, 0));
  boss.HP = 160;
  g->Move();
  // The warning colour begins exactly at the mark. HP 161 stays yellow and HP 160 turns red at the
  // same frame.
  EXPECT_EQ(g->Parts[0]->Sprite->Color, MakeARGB(255, 80, 0, 0));
}

TEST_F(HudGauges, ABarWhoseTargetIsFreedKillsItself) {
  auto* target = Add(new TOBJ(world.get()));
  target->MaxHP = 100;
  target->HP = 50;
  auto* g = Add(new TEnemyGauge2(world.get(), target, 0, 0));
  // The reference survives the bar's memory and reads false once the bar has been freed.
  TObjectRef<> ref(g);
  g->Show();
  Step();
  EXPECT_FALSE(ref->Dead);
  target->Kill();
  Step();  // the target is freed, then the bar moves
  ASSERT_TRUE(ref);
  // One step after the target dies, the bar is only marked dead. The next step's free pass removes
  // it.
  EXPECT_TRUE(ref->Dead);
  Step();
  EXPECT_FALSE(ref);
  // Made by name without a target: gone at its first move.
  TOBJ* orphan = SpawnObject(*world, "TEnemyGauge2", {static_cast<TOBJ*>(nullptr), 0, 0});
  ASSERT_NE(orphan, nullptr);
  Step();
  EXPECT_TRUE(orphan->Dead);
}

TEST_F(HudGauges, TargetWithoutHitPointsShowsAnEmptyBar) {
  TOBJ target(world.get());
  target.HP = 10;
  target.MaxHP = 0;
  TEnemyGauge2 g(world.get(), &target, 0, 0);
  g.Move();
  // MaxHP 0 with HP 10 gives a zero-width fill, not a full one. The funnel gauge with a maximum of
  // 0 does the same.
  EXPECT_FLOAT_EQ(g.Parts[0]->Sprite->ScaleX, 0.0f);
  TEnemyGauge small(world.get(), 10, 10, 5, 0);
  EXPECT_FLOAT_EQ(small.Parts[1]->Sprite->ScaleX, 0.0f);
}

TEST_F(HudGauges, FunnelBarLivesOneFrame) {
  world->Frame = 2;
  // At 80 of 100 the fill is green and starts 2 px right and 4 px down of (50,60). Its length is
  // 100 * 0.975 * 0.8 = 78 px, and it is 8 px high.
  auto* g = Add(new TEnemyGauge(world.get(), 50, 60, 80, 100));
  const TSpriteEX* fill = g->Parts[1]->Sprite.get();
  EXPECT_EQ(fill->Color, MakeARGB(255, 0, 255, 0));
  EXPECT_FLOAT_EQ(QuadOf(fill).X1, 52.0f);
  EXPECT_FLOAT_EQ(QuadOf(fill).Y1, 64.0f);
  EXPECT_FLOAT_EQ(QuadOf(fill).X2, 52.0f + 100 * 0.975f * 0.8f);
  EXPECT_FLOAT_EQ(QuadOf(fill).Y2, 72.0f);
  EXPECT_EQ(fill->Priority, 700);
  EXPECT_EQ(Texels(g->Parts[0]->Sprite.get()), (Rect{32, 1, 192, 15}));
  // Ten parts, of which the last stands at x + 2 + 84.
  EXPECT_EQ(g->PartCount, 10);
  EXPECT_FLOAT_EQ(QuadOf(g->Parts[9]->Sprite.get()).X1, 52.0f + 84.0f);
  world->Frame = 3;
  TEnemyGauge low(world.get(), 0, 0, 30, 100);
  // 30 of 100 gives red and 50 of 100 gives yellow.
  EXPECT_EQ(low.Parts[1]->Sprite->Color, MakeARGB(255, 255, 0, 0));
  TEnemyGauge half(world.get(), 0, 0, 50, 100);
  EXPECT_EQ(half.Parts[1]->Sprite->Color, MakeARGB(255, 255, 255, 0));
  TObjectRef<> ref(g);
  Step();
  // The gauge lives for a single frame and is dead after one world step.
  EXPECT_TRUE(ref->Dead);
}

}  // namespace
