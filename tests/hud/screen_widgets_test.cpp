// Screen widgets: the warning ring's timing, the attention bracket, the
// danger banners, the mothership marker's edges, the countdown, the
// connecting pulse and the episode column.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/SceneLoad.h"
#include "core/screens/MenuLines.h"
#include "core/screens/ScreenWidgets.h"
#include "core/screens/TextSprites.h"
#include "tests/hud/hud_fixture.h"

using namespace hudtest;

namespace {

// Fixture with no helpers of its own. Step advances the whole world, while calling Move advances
// just the widget it is called on.
class Widgets : public HudTest {};

TEST_F(Widgets, WarningRingFillsTowardsTheEventAndTheMarkerDiesAfterIt) {
  world->ScrollSpeed = 5;
  // The arguments are x, y, the amount left to go (read back as Remaining) and the side; side 0
  // moves x from 600 to 560.
  auto* w = static_cast<TWarningGauge2*>(SpawnObject(*world, "TWarningGauge2", {600, 240, 1325, 0}));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->X, 560);  // the right side
  TObjectRef<> ref(w);
  std::map<int, int> addedAt;  // segment -> step
  int lastSegments = 0;
  int step = 0;
  // The 400-step bound ends the loop if the marker never dies.
  while (ref && !ref->Dead && step < 400) {
    Step();
    ++step;
    if (w->Segments != lastSegments) {
      // At most one segment may appear in a step.
      ASSERT_EQ(w->Segments, lastSegments + 1) << "one segment per step";
      addedAt[lastSegments] = step;
      lastSegments = w->Segments;
    }
    if (step == 11) {
      EXPECT_EQ(CountNamed("TWarningGaugeCircle"), 3);
    }
  }
  ASSERT_EQ(addedAt.size(), 25u);
  // Segment c once 125 + 50 (24 - c) or less remain: at once, then every
  // 10 steps; the ring is complete at 125 remaining.
  EXPECT_EQ(addedAt[0], 1);
  // Remaining starts at 1325 and falls by the scroll speed of 5 each step. Segment c needs 1325 -
  // 50 c or less, so it arrives at step 10 c.
  for (int c = 1; c <= 24; ++c) EXPECT_EQ(addedAt[c], 10 * c) << c;
  // 1325 / 5 = 265 steps: the marker dies when Remaining reaches 0, 25 steps after the ring is
  // complete at step 240.
  EXPECT_EQ(step, 240 + 25);
  EXPECT_EQ(w->Remaining, 0);
}

TEST_F(Widgets, WarningSegmentsGoClockwiseFromTheTopAndFade) {
  world->ScrollSpeed = 0;  // 125 to go: one segment per step
  // Calling Move by hand advances only the gauge, so each segment can be read right after it is
  // added.
  auto* w = Add(new TWarningGauge2(world.get(), 300, 200, 125, 7));  // no side: stays where given
  std::vector<TOBJ*> parts;
  for (int i = 0; i < 4; ++i) {
    w->Move();
    parts = Named("TWarningGaugePart");
  }
  ASSERT_EQ(parts.size(), 4u);
  // The segments stand 53 from the centre: the first at y 200 - 53 = 147, the fourth at x 300 + 53
  // = 353.
  EXPECT_EQ(parts[0]->X, 300);
  EXPECT_EQ(parts[0]->Y, 147);  // top
  EXPECT_GT(parts[1]->X, 300);  // then right of it
  EXPECT_EQ(parts[3]->X, 353);  // a quarter turn: the right
  EXPECT_EQ(parts[3]->Y, 200);
  EXPECT_EQ(Texels(parts[0]->Parts[0]->Sprite.get()), (Rect{209, 257, 244, 288}));
  EXPECT_EQ(parts[0]->Parts[0]->Sprite->Color, 0xFF000000u);
  // Fading: Level falls by twice the scroll speed.
  world->ScrollSpeed = 5;
  TOBJ* seg = parts[0];
  seg->Move();
  // 245 is 255 less 2 × 5 after one move at speed 5, and part 1's alpha follows Level.
  EXPECT_EQ(static_cast<TWarningGaugePart*>(seg)->Level, 245);
  EXPECT_EQ(A(seg->Parts[1]->Sprite.get()), 245);
  // Setting the last constructor flag makes the segment take the other cell.
  TWarningGaugePart late(world.get(), 0, 0, true);
  EXPECT_EQ(Texels(late.Parts[0]->Sprite.get()), (Rect{177, 257, 208, 288}));
}

TEST_F(Widgets, WarningOnTheTopSideStandsAtY64PointingUp) {
  // Side 3 puts the gauge at y 64 and turns the arrow 3072, three quarters of a 4096 turn.
  TWarningGauge2 w(world.get(), 300, 300, 1000, 3);
  EXPECT_EQ(w.Y, 64);
  EXPECT_EQ(w.Parts[2]->Sprite->Angle, 3072);
  EXPECT_FLOAT_EQ(w.Parts[2]->Sprite->X, 300.0f);
  EXPECT_FLOAT_EQ(w.Parts[2]->Sprite->Y, 64.0f);
  EXPECT_FLOAT_EQ(QuadOf(w.Parts[0]->Sprite.get()).X1, 300.0f - 43);
  EXPECT_FLOAT_EQ(QuadOf(w.Parts[0]->Sprite.get()).Y1, 64.0f - 36);
  // Part 3 blinks every five steps.
  std::vector<int> vis;
  for (int i = 0; i < 12; ++i) {
    w.Move();
    vis.push_back(w.Parts[3]->Sprite->Visible);
  }
  // Shown for five moves, hidden for five, then shown again.
  EXPECT_EQ(vis, (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1}));
}

TEST_F(Widgets, WarningSideFromDataOutsideTheFourSidesTurnsByItsLowBits) {
  // The event table can give any side: the arrow's turn wraps like a 12-bit
  // angle (found by the Stage1.BIN fuzz run as an overflow).
  TWarningGauge2 w(world.get(), 300, 300, 1000, -1071781458);
  // A side outside 0 to 3 leaves the position as given, as side 7 does above.
  EXPECT_EQ(w.X, 300);
  EXPECT_EQ(w.Y, 300);
  EXPECT_EQ(w.Parts[2]->Sprite->Angle & 4095, 2048);  // -1071781458 & 3 = 2
}

TEST_F(Widgets, WarningCircleShrinksFromTwentyIn42Steps) {
  auto* c = Add(new TWarningGaugeCircle(world.get(), 100, 100));
  // The ring starts at twenty times its size; it lives 42 moves and the 43rd kills it.
  EXPECT_FLOAT_EQ(c->Parts[0]->Sprite->ScaleX, 20.0f);
  EXPECT_EQ(c->Parts[0]->Sprite->Priority, 61100);
  EXPECT_EQ(c->Parts[1]->Sprite->Priority, 51000);
  for (int i = 1; i <= 42; ++i) {
    c->Move();
    ASSERT_FALSE(c->Dead) << i;
  }
  EXPECT_LE(c->Parts[0]->Sprite->ScaleX, 1.0f);
  // Part 0 ends slightly translucent at 252, while part 1 stays opaque.
  EXPECT_EQ(A(c->Parts[0]->Sprite.get()), 252);
  EXPECT_EQ(A(c->Parts[1]->Sprite.get()), 255);
  c->Move();
  EXPECT_TRUE(c->Dead);
}

TEST_F(Widgets, AttentionBracketsShrinkInBlinkAndGoWithTheCursor) {
  // The cursor at (320, 240) lives to age 120 and puts up a bracket every 5 steps, so four exist
  // after 21.
  auto* a = static_cast<TAttractionCursor*>(SpawnObject(*world, "TAttractionCursor", {320, 240, 64, 120}));
  ASSERT_NE(a, nullptr);
  TObjectRef<> ref(a);
  for (int i = 0; i < 21; ++i) Step();
  auto brackets = Named("TAttractionCursorPart");
  ASSERT_EQ(brackets.size(), 4u);  // ages 5, 10, 15, 20
  const TSpriteEX* left = brackets[0]->Parts[0]->Sprite.get();
  EXPECT_FLOAT_EQ(left->X, 320.0f);
  EXPECT_FLOAT_EQ(left->Y, 240.0f);
  Step(40);  // the first has shrunk to its size: it blinks green and cyan
  EXPECT_LE(left->ScaleY, 1.0f);
  const int age = a->Age;
  // Once shrunk, the bracket is cyan on ages divisible by 3, green on the others, and stays
  // opaque.
  EXPECT_EQ(left->Color & 0x00FFFFFFu, age % 3 != 0 ? 0x008000u : 0x00FFFFu);
  EXPECT_EQ(A(left), 255);
  std::vector<TObjectRef<>> refs(brackets.begin(), brackets.end());
  // The cursor dies at age 120; its brackets die one step later.
  Step(120 - age);
  EXPECT_TRUE(ref->Dead);
  Step();
  for (auto& r : refs) EXPECT_TRUE(r->Dead);
}

TEST_F(Widgets, DangerColumnBlinksOnlyWhenAsked) {
  auto* d = static_cast<TDangerAlarm*>(SpawnObject(*world, "TDangerAlarm", {100}));
  ASSERT_NE(d, nullptr);
  // With the column at x 100, part 3 stands 80 to the right at y 408, and its quad reaches 40
  // above that.
  EXPECT_FLOAT_EQ(d->Parts[3]->Sprite->X, 180.0f);
  EXPECT_FLOAT_EQ(d->Parts[3]->Sprite->Y, 72.0f + 336.0f);
  EXPECT_FLOAT_EQ(QuadOf(d->Parts[3]->Sprite.get()).Y1, 72.0f + 336.0f - 40.0f);
  for (int i = 0; i < 20; ++i) d->Move();
  // Without SetBlinking nothing is drawn; with it, four sprites show at age 30, and SetX moves the
  // parts along x only.
  EXPECT_EQ(Drawn({d}).size(), 0u);
  d->SetBlinking(true);
  for (int i = 0; i < 10; ++i) d->Move();  // age 30
  EXPECT_EQ(Drawn({d}).size(), 4u);
  d->SetX(200);
  EXPECT_FLOAT_EQ(d->Parts[3]->Sprite->X, 280.0f);
  EXPECT_FLOAT_EQ(d->Parts[3]->Sprite->Y, 72.0f + 336.0f);
}

TEST_F(Widgets, MothershipMarkerTakesTheEdgeTheEnemyLeftBy) {
  struct Case {
    int X, Y, Edge;
    float StartX, StartY;
    int TargetX, TargetY;
  };
  // Each row gives the enemy's point, the edge expected, where the marker starts and the target it
  // eases to. The rows at (320, 551), (320, 550) and (321, 550) pin where the bottom, left and
  // right choices meet.
  const Case cases[] = {
      {300, 600, 1, 300, 540, 300, 400}, {700, 100, 0, 700, 100, 560, 100}, {10, 10, 2, -60, 10, 80, 40},
      {300, -100, 3, 300, -60, 300, 64}, {320, 551, 1, 320, 540, 320, 400}, {320, 550, 2, -60, 550, 80, 440},
      {321, 550, 0, 700, 550, 560, 440}, {900, -71, 3, 900, -60, 584, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.X << "," << c.Y);
    TMotherShipDamaged m(world.get(), c.X, c.Y);
    EXPECT_EQ(m.Edge, c.Edge);
    const TSpriteEX* s = m.Parts[0]->Sprite.get();
    EXPECT_FLOAT_EQ(s->X, c.StartX);
    EXPECT_FLOAT_EQ(s->Y, c.StartY);
    EXPECT_EQ(m.Parts[0]->TargetX, c.TargetX);
    EXPECT_EQ(m.Parts[0]->TargetY, c.TargetY);
    EXPECT_EQ(m.Parts[0]->Divisor, 4);
    EXPECT_GE(s->Priority, 18000);
    EXPECT_LE(s->Priority, 18098);
    // The quad starts 56 left of the marker's x.
    EXPECT_FLOAT_EQ(QuadOf(s).X1, c.StartX - 56);
  }
  auto* m = Add(new TMotherShipDamaged(world.get(), 700, 100));
  TObjectRef<> ref(m);
  // After 120 steps it is still alive and has eased to within 3 of 560; step 121 kills it.
  for (int i = 0; i < 120; ++i) Step();
  EXPECT_FALSE(ref->Dead);
  EXPECT_NEAR(m->Parts[0]->Sprite->X, 560.0f, 3.0f);
  Step();
  EXPECT_TRUE(ref->Dead);
}

TEST_F(Widgets, CountdownShowsTheLastTenSecondsAndShakes) {
  std::vector<TCountDown*> layers;
  // The third argument is the layer, and the priority is 2200 plus it.
  for (int l = 0; l < 3; ++l) layers.push_back(static_cast<TCountDown*>(SpawnObject(*world, "TCountDown", {-50, 100, double(l)})));
  ASSERT_NE(layers[2], nullptr);
  TCountDown* c = layers[0];
  EXPECT_EQ(c->Parts[0]->Sprite->Priority, 2200);
  EXPECT_EQ(layers[2]->Parts[0]->Sprite->Priority, 2202);
  world->TimeLeft = 10000;
  c->Move();
  // At 10000 left, nothing is drawn.
  EXPECT_EQ(Drawn({c}).size(), 0u);
  struct Case {
    int32_t TimeLeft;
    int P0, P1, P2;
  };
  // The digits are TimeLeft / 1000, then its hundreds and tens digits: 9990 gives 9, 9, 9, 120
  // gives 0, 1, 2 and 5 gives 0, 0, 0.
  const Case cases[] = {{9990, 9, 9, 9}, {120, 0, 1, 2}, {5, 0, 0, 0}};
  for (const Case& k : cases) {
    world->TimeLeft = k.TimeLeft;
    c->Move();
    EXPECT_EQ(c->Parts[0]->Sprite->PatternIndex, k.P0) << k.TimeLeft;
    EXPECT_EQ(c->Parts[1]->Sprite->PatternIndex, k.P1) << k.TimeLeft;
    EXPECT_EQ(c->Parts[2]->Sprite->PatternIndex, k.P2) << k.TimeLeft;
  }
  EXPECT_EQ(Drawn({c}).size(), 3u);
  EXPECT_EQ(Texels(c->Parts[1]->Sprite.get()), (Rect{1, 1, 80, 64}));
  EXPECT_EQ(A(c->Parts[0]->Sprite.get()), 64);
  // Three moves: (8, 0), (0, 8), (-8, 0) from the start.
  EXPECT_FLOAT_EQ(QuadOf(c->Parts[0]->Sprite.get()).X1, -50.0f);
  EXPECT_FLOAT_EQ(QuadOf(c->Parts[0]->Sprite.get()).Y1, 108.0f);
  // Part 0 is 560 wide; part 1 is 240 wide and starts 432 in.
  EXPECT_FLOAT_EQ(QuadOf(c->Parts[0]->Sprite.get()).X2, -50.0f + 560.0f);
  EXPECT_FLOAT_EQ(QuadOf(c->Parts[1]->Sprite.get()).X1, -50.0f + 432.0f);
  EXPECT_FLOAT_EQ(QuadOf(c->Parts[1]->Sprite.get()).X2 - QuadOf(c->Parts[1]->Sprite.get()).X1, 240.0f);
  // Layer 1 starts one phase later.
  world->TimeLeft = 5000;
  layers[1]->Move();
  // Its first move already gives the second offset, (0, 8).
  EXPECT_FLOAT_EQ(QuadOf(layers[1]->Parts[0]->Sprite.get()).Y1, 108.0f);
  EXPECT_FALSE(c->Dead);
  world->TimeLeft = 0;
  c->Move();
  // TimeLeft 0 kills it, and so does StageCleared, whatever time is left.
  EXPECT_TRUE(c->Dead);
  world->TimeLeft = 5000;
  world->StageCleared = true;
  layers[2]->Move();
  EXPECT_TRUE(layers[2]->Dead);
}

TEST_F(Widgets, ConnectingTextPulsesAndTheRaysTurn) {
  auto* g = static_cast<TConnectingGauge*>(SpawnObject(*world, "TConnectingGauge"));
  ASSERT_NE(g, nullptr);
  TMojiAndGlassCursor* line = g->Lines->Line(0);
  ASSERT_NE(line, nullptr);
  // Centred on x 320: w = 13 * 18 + 2 * 12 = 258.
  const auto glyphs = line->LiveSentences()[0]->LiveGlyphs();
  ASSERT_EQ(glyphs.size(), 13u);
  EXPECT_EQ(g->Parts[3]->Sprite->Angle, 1536);
  EXPECT_FLOAT_EQ(g->Parts[0]->Sprite->X, 320.0f);
  EXPECT_FLOAT_EQ(QuadOf(g->Parts[0]->Sprite.get()).Y1, 240.0f - 64);
  std::vector<int> alphas;
  for (int i = 0; i < 33; ++i) {
    g->Move();
    alphas.push_back(line->Alpha);
  }
  // The line's alpha falls 8 a move from 255, down to 7 after 32 moves, then returns to 255.
  for (int k = 0; k < 32; ++k) EXPECT_EQ(alphas[size_t(k)], 255 - 8 * k) << k;
  EXPECT_EQ(alphas[32], 255);
  // The rays turn 16 a move, kept within 4096.
  EXPECT_EQ(g->Parts[3]->Sprite->Angle, (1536 + 33 * 16) & 4095);
  TObjectRef<> lineRef(line);
  g->Kill();
  Step(4);
  // Killing the gauge frees its text line within four steps.
  EXPECT_FALSE(lineRef);
}

// The settled y of every picture, by its cell.
std::multiset<std::pair<int, int>> Column(const TStSelCursor* s) {
  std::multiset<std::pair<int, int>> out;
  for (int p = 1; p <= 10; ++p) out.insert({(p - 1) % 5, int(std::lround(s->Parts[size_t(p)]->Sprite->Y))});
  return out;
}

TEST_F(Widgets, EpisodeColumnLoopsAndTitlesFollowTheChoice) {
  auto* s = static_cast<TStSelCursor*>(SpawnObject(*world, "TStSelCursor"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->X, 96);
  // After 200 moves the column has settled, and every picture lies between -240 and 720.
  for (int i = 0; i < 200; ++i) s->Move();
  const auto start = Column(s);
  for (int p = 1; p <= 10; ++p) {
    const float y = s->Parts[size_t(p)]->Sprite->Y;
    EXPECT_GE(y, -240.0f);
    EXPECT_LE(y, 720.0f);
  }
  // The chosen episode's titles stand at x 160 and are opaque.
  TSprSentence* label = s->Titles[0].Get();
  ASSERT_NE(label, nullptr);
  EXPECT_FLOAT_EQ(label->Root()->Sprite->X, 160.0f);
  EXPECT_FLOAT_EQ(label->Root()->Sprite->Y, 292.0f);
  EXPECT_EQ(A(label->LiveGlyphs()[0]->Parts[0]->Sprite.get()), 255);
  EXPECT_EQ(label->LiveGlyphs()[0]->Name, "TMoji_orange");
  EXPECT_FLOAT_EQ(s->Titles[2]->Root()->Sprite->X, 640.0f);
  // Next hides the old title at once and sends it to x 640; the new one fades in at 8 a move.
  s->Next();
  EXPECT_EQ(s->Selected, 1);
  EXPECT_EQ(A(label->LiveGlyphs()[0]->Parts[0]->Sprite.get()), 0);
  EXPECT_FLOAT_EQ(label->Root()->Sprite->X, 640.0f);
  EXPECT_FLOAT_EQ(s->Titles[3]->Root()->Sprite->Y, 312.0f);
  s->Move();
  EXPECT_EQ(s->TitleAlpha, 8);
  // Five calls of Next in all bring the choice back to 0, and once settled the column matches its
  // start; Previous from 0 wraps to 4.
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 40; ++i) s->Move();
    s->Next();
  }
  EXPECT_EQ(s->Selected, 0);
  for (int i = 0; i < 200; ++i) s->Move();
  EXPECT_EQ(Column(s), start);
  s->Previous();
  EXPECT_EQ(s->Selected, 4);
  std::vector<TObjectRef<>> titles;
  for (auto& t : s->Titles) titles.emplace_back(t.Get());
  // Kill takes the titles with it at once.
  s->Kill();
  for (auto& t : titles) EXPECT_TRUE(t->Dead);
}

}  // namespace
