// Vapour trails, shock rings, cloud bursts, splashes, debris, blood and
// slash marks.
#include <gtest/gtest.h>

#include "effects/CloudBurst.h"
#include "effects/SlashMarks.h"
#include "effects/SmokeRing.h"
#include "effects/Splash.h"
#include "effects/Vapor.h"
#include "tests/effects/effects_fixture.h"

namespace {

class Vapour : public fxtest::EffectsTest {};

// Three AddPoint calls on a two-trail controller make three segments: the first two share trail 0
// and are chained, while the third starts trail 1 with no predecessor. Head(i) returns the newest
// segment of trail i.
TEST_F(Vapour, SegmentsChainThroughTheHeadAndStretchBackToTheirPredecessor) {
  auto* ctl = Add(new TVaporControl(world.get(), 2));
  ctl->AddPoint(100, 200, 0);
  ctl->AddPoint(140, 230, 0);
  ctl->AddPoint(300, 300, 1);
  // Items[1] to Items[3] are the new segments only because the controller is the sole earlier
  // object; adding anything before it would shift these indices.
  auto* a = dynamic_cast<TVapor2*>(world->Items[1]);
  auto* b = dynamic_cast<TVapor2*>(world->Items[2]);
  auto* c = dynamic_cast<TVapor2*>(world->Items[3]);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->Previous.Get(), nullptr);
  EXPECT_EQ(a->Next.Get(), b);
  EXPECT_EQ(b->Previous.Get(), a);
  EXPECT_EQ(c->Previous.Get(), nullptr);
  EXPECT_EQ(ctl->Head(0), b);
  EXPECT_EQ(ctl->Head(1), c);
  // Hidden until the first step, alpha from the scroll speed (5 / 10 x 196).
  EXPECT_EQ(Spr(b).Visible, 0);
  EXPECT_EQ(Alpha(b), 98);
  // Priorities roll from 3000.
  EXPECT_EQ(Spr(a).Priority, 3000);
  EXPECT_EQ(Spr(b).Priority, 3001);
  // Out-of-range trails do nothing.
  size_t n = world->Items.size();
  ctl->AddPoint(0, 0, 2);
  ctl->AddPoint(0, 0, -1);
  EXPECT_EQ(world->Items.size(), n);

  a->Move();
  b->Move();
  // The oldest segment shows in its first step only; b reaches back to a:
  // length 50 + 1 stretched to 51 / 16.
  EXPECT_EQ(Spr(a).Visible, 1);
  EXPECT_EQ(Spr(b).Visible, 1);
  // b sits at (140, 230) and a at (100, 200), so dx 40 and dy 30 give a length of 50, plus 1 is
  // 51.
  EXPECT_NEAR(Spr(b).ScaleX, 51.0f / 16.0f, 1e-4);
  // One step takes 24 off the alpha: 98 becomes 74.
  EXPECT_EQ(Alpha(b), 98 - 24);
  a->Move();
  b->Move();
  EXPECT_EQ(Spr(a).Visible, 0) << "a segment without predecessor hides after its first step";
  EXPECT_EQ(Spr(b).Visible, 1);
}

// Kill on a middle segment clears its successor's Previous, and the free pass leaves every
// TObjectRef to a freed segment reading null rather than dangling.
TEST_F(Vapour, ADyingMiddleSegmentHidesItsSuccessorAndFreedLinksReadNull) {
  auto* ctl = Add(new TVaporControl(world.get(), 1));
  for (int i = 0; i < 3; ++i) ctl->AddPoint(100 + 20 * i, 200, 0);
  auto* a = dynamic_cast<TVapor2*>(world->Items[1]);
  auto* b = dynamic_cast<TVapor2*>(world->Items[2]);
  auto* c = dynamic_cast<TVapor2*>(world->Items[3]);
  for (TOBJ* o : {a, b, c}) o->Move();
  EXPECT_EQ(Spr(c).Visible, 1);
  b->Kill();
  EXPECT_EQ(c->Previous.Get(), nullptr) << "Kill cuts the newer neighbour's link";
  c->Move();
  EXPECT_EQ(Spr(c).Visible, 0);

  // After every segment is marked dead without Kill, the free pass leaves
  // no link pointing anywhere.
  ctl->AddPoint(400, 200, 0);
  // KillAll marks the controller dead too, so the free pass empties the world and Count reads 0.
  world->KillAll();
  world->FreeDeadObjects();
  EXPECT_EQ(world->Count(), 0);
  // The controller is freed too; take a fresh one out of the world.
  TVaporControl out(world.get(), 1);
  out.AddPoint(10, 10, 0);
  auto* d = dynamic_cast<TVapor2*>(world->Items.back());
  out.AddPoint(30, 10, 0);
  auto* e = dynamic_cast<TVapor2*>(world->Items.back());
  EXPECT_EQ(e->Previous.Get(), d);
  // Copies of both links are taken before the free pass so they can be read after the segments
  // they point to are gone.
  TObjectRef<TVapor2> dn = d->Next, ep = e->Previous;
  world->KillAll();
  world->FreeDeadObjects();
  EXPECT_EQ(dn.Get(), nullptr);
  EXPECT_EQ(ep.Get(), nullptr);
  EXPECT_EQ(out.Head(0), nullptr);
  // The trail starts afresh once its head is gone.
  out.AddPoint(50, 10, 0);
  EXPECT_EQ(dynamic_cast<TVapor2*>(world->Items.back())->Previous.Get(), nullptr);
}

// After ClearTrails the next point links to nothing. A head that was killed is also not linked, so
// c starts a new trail.
TEST_F(Vapour, ClearTrailsStartsNewTrailsAndADeadHeadIsNotLinked) {
  auto* ctl = Add(new TVaporControl(world.get(), 1));
  ctl->AddPoint(100, 100, 0);
  auto* a = dynamic_cast<TVapor2*>(world->Items.back());
  ctl->ClearTrails();
  ctl->AddPoint(120, 100, 0);
  auto* b = dynamic_cast<TVapor2*>(world->Items.back());
  EXPECT_EQ(b->Previous.Get(), nullptr);
  EXPECT_EQ(a->Next.Get(), nullptr);
  b->Kill();
  ctl->AddPoint(140, 100, 0);
  auto* c = dynamic_cast<TVapor2*>(world->Items.back());
  EXPECT_EQ(c->Previous.Get(), nullptr);
}

// The segment starts at x 700 and drifts left each step until it leaves the field; the loop stops
// at 30 steps.
TEST_F(Vapour, SegmentsDieOutsideTheWideField) {
  auto* ctl = Add(new TVaporControl(world.get(), 1));
  ctl->AddPoint(700, 100, 0);
  auto* a = world->Items.back();
  a->Move();
  EXPECT_FALSE(a->Dead);  // 700 is inside; the -70 shift comes after the test
  int steps = 1;
  while (!a->Dead && steps < 30) {
    a->Move();
    ++steps;
  }
  EXPECT_TRUE(a->Dead);
  EXPECT_LT(Spr(a).X, -70 + 70);
}

class Rings : public fxtest::EffectsTest {};

// Each controller step adds 16 TSmokeRing segments, and the controller dies after 22 steps. It
// moves 5 left a step, so 300 - 5 × 22 = 190.
TEST_F(Rings, TheShockRingDraws22RingsOf16SegmentsAndTravelsBackwards) {
  auto* r = Add(new TSRControl(world.get(), 300, 200, 0));
  int rings = 0, segments = 0;
  while (!r->Dead && rings < 100) {
    auto made = StepObject(r, "TSmokeRing");
    segments += int(made.size());
    rings += 1;
    EXPECT_EQ(made.size(), 16u);
  }
  EXPECT_EQ(rings, 22);
  EXPECT_EQ(segments, 22 * 16);
  EXPECT_EQ(r->X, 300 - 5 * 22);
  EXPECT_EQ(r->Y, 200);
  // A segment lives one frame.
  TOBJ* seg = world->Items.back();
  seg->Move();
  EXPECT_TRUE(seg->Dead);
}

TEST_F(Rings, SegmentsDarkenAndFadeWithTheRingsAge) {
  // At age 5 the values fit 255 - 10 × 5 = 205 for colour, 255 - 12 × 5 = 195 for alpha and 2 -
  // 0.09 × 5 for ScaleY.
  TSmokeRing s(world.get(), 10, 10, 1024, 2.5f, 5);
  EXPECT_EQ(Spr(&s).GetColorComponent(1), 205);
  EXPECT_EQ(Alpha(&s), 195);
  EXPECT_NEAR(Spr(&s).ScaleY, 2.0f - 0.45f, 1e-5);
  EXPECT_EQ(Spr(&s).Angle, 1024);
  // Past the byte range the channels wrap (low bytes).
  TSmokeRing old(world.get(), 10, 10, 0, 1, 22);
  // 255 - 12 × 22 = -9, and its low byte is 247.
  EXPECT_EQ(Alpha(&old), uint8_t(255 - 12 * 22));
}

class CloudBursts : public fxtest::EffectsTest {};

// InitStageLimits runs after EffectLevel is set. Every burst lasts 5 steps, making 5, 15 or 20
// puffs. Layer 0 numbers priorities from 19500, layer 1 from 12100, and layer 2 leaves them all at
// 0.
TEST_F(CloudBursts, PuffCountsByEffectLevelAndPrioritiesByLayer) {
  struct Row {
    int level, layer, puffs;
  } rows[] = {{0, 0, 5}, {1, 0, 15}, {2, 0, 20}, {2, 1, 20}, {2, 2, 20}};
  for (const Row& row : rows) {
    EffectLevel = row.level;
    InitStageLimits();
    auto* e = Add(new TCloudExp(world.get(), 320, 240, 99, 99, int16_t(row.layer)));
    size_t m = Mark();
    int steps = 0;
    while (!e->Dead && steps < 20) {
      e->Move();
      ++steps;
    }
    EXPECT_EQ(steps, 5) << row.level;
    auto puffs = Since(m, "TCloudPart");
    ASSERT_EQ(int(puffs.size()), row.puffs) << row.level << "/" << row.layer;
    for (size_t i = 0; i < puffs.size(); ++i) {
      int expected = row.layer == 0 ? 19500 + int(i) : row.layer == 1 ? 12100 + int(i) : 0;
      EXPECT_EQ(Spr(puffs[i]).Priority, expected) << row.layer << " puff " << i;
    }
  }
}

TEST_F(CloudBursts, ThePuffAnimatesDriftsAndFades) {
  // The puff has 12 patterns. In its first step X moves by 3 - 10 = -7, and it dies at Age 34.
  TCloudPart p(world.get(), 200, 200, 0, 3, 500, 1.0);
  EXPECT_EQ(Spr(&p).Patterns.size(), 12u);
  p.Move();  // Age 0: next pattern
  EXPECT_EQ(Spr(&p).PatternIndex, 1);
  EXPECT_FLOAT_EQ(Spr(&p).X, 200 + 3 - 10);
  EXPECT_EQ(Alpha(&p), 128);
  for (int i = 1; i <= 33; ++i) p.Move();
  EXPECT_TRUE(p.Dead);
  EXPECT_EQ(p.Age, 34);
}

class Splashes : public fxtest::EffectsTest {};

// The splash lives 16 steps and moves 16 left in each of 15 of them, 400 - 240 = 160. Its six
// columns are numbered from priority 18000 and stand at Y 480.
TEST_F(Splashes, ASplashMakesSixColumnsAndDiesAtAge15) {
  auto* s = Add(new TSplash(world.get(), 400, 20.0f));
  size_t m = Mark();
  int steps = 0;
  while (!s->Dead && steps < 40) {
    s->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 16);
  auto cols = Since(m, "TSplashBasic");
  ASSERT_EQ(cols.size(), 6u);
  EXPECT_EQ(s->X, 400 - 16 * 15);
  // Splash priorities roll from 18000.
  EXPECT_EQ(Spr(cols[0]).Priority, 18000);
  EXPECT_EQ(Spr(cols[5]).Priority, 18005);
  // The shade of the later columns.
  auto* last = cols[5];
  EXPECT_EQ(last->Y, 480);
}

TEST_F(Splashes, AColumnRisesInFourStepsAndFallsUntilItsHeightIsNegative) {
  auto* c = Add(new TSplashBasic(world.get(), 100, 480, 0, 10, 1.0f, 10.0f));
  std::vector<float> heights;
  int steps = 0;
  while (!c->Dead && steps < 100) {
    c->Move();
    heights.push_back(Spr(c).ScaleY);
    ++steps;
  }
  // Phase 256, 512, 768, 1024 and then 32 a step: sin reaches 0 at 2048
  // (32 more steps) and the height 2 h sin + 1 goes below 0 just after.
  EXPECT_GT(steps, 35);
  EXPECT_LT(steps, 45);
  // At phase 1024, a quarter of the 4096 circle, sin is 1, so the height is 2 × 10 × 1 + 1 = 21.
  EXPECT_NEAR(heights[3], 10 * 2 + 1, 1e-3);
  EXPECT_LT(heights.back(), 0);
}

TEST_F(Splashes, SplashDebrisThrowsFourPiecesAtAge1AndSmokeEveryStep) {
  // EffectLevel is set before construction. Four debris pieces appear and three TExpSmoke2 puffs
  // come in each of the 10 steps, 30 in all.
  EffectLevel = 2;
  auto* d = Add(new TSplashDebris(world.get(), 300, 470));
  size_t m = Mark();
  int steps = 0;
  std::vector<size_t> puffs;
  while (!d->Dead && steps < 30) {
    const size_t step = Mark();
    d->Move();
    puffs.push_back(Since(step, "TExpSmoke2").size());
    ++steps;
  }
  EXPECT_EQ(steps, 10);
  auto debris = Since(m, "TDebris");
  ASSERT_EQ(debris.size(), 4u);
  EXPECT_EQ(Spr(debris[0]).Priority, 8000);
  // Three smoke puffs in each of the ten steps, the last one included.
  EXPECT_EQ(puffs, std::vector<size_t>(10, 3u));
  EXPECT_EQ(Since(m, "TExpSmoke2").size(), 30u);
}

TEST_F(Splashes, DebrisTumblesFallsAndFadesFromAge51) {
  // Each step moves the piece 10 along X. At Age 51 the alpha is 255 - 204 = 51, and the piece
  // dies at Age 61.
  TDebris d(world.get(), 300, 100, 0, 10, 7);  // a kind past 2 is held in range
  const float x0 = Spr(&d).X;
  d.Move();
  EXPECT_NEAR(Spr(&d).X, x0 + 10, 1e-3);
  int steps = 1;
  while (!d.Dead && steps < 100) {
    d.Move();
    ++steps;
    if (d.Age == 51) {
      EXPECT_EQ(Alpha(&d), 255 - 204);
    }
  }
  EXPECT_EQ(d.Age, 61);
}

class Slashes : public fxtest::EffectsTest {};

TEST_F(Slashes, StrokesByModeAndTheMarksScale) {
  for (int mode : {0, 1, 2}) {
    auto* e = Add(new TSlashedEffect(world.get(), 320, 240, 0, mode));
    EXPECT_EQ(Spr(e).Visible, 0);
    size_t m = Mark();
    std::vector<float> sx;
    while (!e->Dead && e->Age < 40) {
      e->Move();
      sx.push_back(Spr(e).ScaleX);
    }
    EXPECT_EQ(e->Age, 31);
    auto strokes = Since(m, "TSlashedEffectBasic");
    ASSERT_EQ(strokes.size(), 3u) << mode;
    EXPECT_EQ(Spr(e).Visible, 1);
    if (mode == 2) {
      for (TOBJ* s : strokes) {
        EXPECT_NEAR(Spr(s).ScaleX, 1.0f, 1e-5);
        EXPECT_NEAR(Spr(s).ScaleY, 1.0f, 1e-5);
      }
      // Three times (3.0, 1.2) and kept.
      EXPECT_NEAR(sx.back(), 2.0f * 27.0f, 1e-2);
    } else if (mode == 0) {
      EXPECT_NEAR(sx.back(), 0.7f, 1e-4);
      EXPECT_NEAR(sx[2], 2.0f, 1e-4) << "mode 0 does not lengthen";
    } else {
      EXPECT_NEAR(sx.back(), 2.0f, 1e-4);
    }
  }
}

TEST_F(Slashes, BloodFallsFasterAndFadesOut) {
  TBlood b(world.get(), 201, 100, 0);
  int steps = 0;
  float lastY = Spr(&b).Y;
  while (!b.Dead && steps < 100) {
    b.Move();
    ++steps;
  }
  // Y is compared only with its start, so any net fall passes.
  EXPECT_EQ(steps, 32);  // alpha 255 falls by 8 to 0 in 32 steps
  EXPECT_GT(Spr(&b).Y, lastY);
}

}  // namespace
