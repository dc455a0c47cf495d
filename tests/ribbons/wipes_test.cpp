// The wind wipes, the cut-in, the boss shadow and the warp.
#include <gtest/gtest.h>

#include "core/Fades.h"
#include "effects/Wipes.h"
#include "RibbonsWorld.h"

namespace {

using Wipes = RibbonsWorld;

// Follows the eraser one step at a time until it dies, with a cap of 400 steps. For each age it
// records whether that step started a screen shake and whether any of parts 1 to 16 (the strips)
// is visible. Part 0 is the band, whose alpha is checked at the end.
TEST_F(Wipes, EraserSoundsShakesStripsAndEnd) {
  auto* e = static_cast<TDemoEraser*>(SpawnObject(*world, "TDemoEraser"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->PartCount, 17);
  std::vector<std::pair<int, int>> shakes;  // age, amplitude
  int firstShown = -1, lastShown = -1;
  int age = 0;
  for (; !e->Dead && age < 400; ++age) {
    // The world's quake state is saved and then cleared before the step. A shake is therefore
    // counted only when this very step set QuakeActive, not when an earlier one is still running.
    const bool wasActive = world->QuakeActive;
    const int32_t start = world->QuakeStart, amp = world->QuakeAmplitude;
    world->QuakeActive = false;
    e->Move();
    if (world->QuakeActive) shakes.emplace_back(age, world->QuakeAmplitude);
    else {
      // No new shake started, so the saved state is put back and the world looks untouched by this
      // check.
      world->QuakeActive = wasActive;
      world->QuakeStart = start;
      world->QuakeAmplitude = amp;
    }
    bool any = false;
    for (int i = 1; i <= 16; ++i) any = any || e->Parts[size_t(i)]->Sprite->Visible;
    if (any && firstShown < 0) firstShown = age;
    if (any) lastShown = age;
  }
  // The loop increments age once more after the step that set Dead, so age - 1 is the age of the
  // last step.
  EXPECT_EQ(age - 1, 301);
  EXPECT_EQ(firstShown, 61);
  EXPECT_EQ(lastShown, 180);
  using S = std::tuple<std::string, int, int>;
  // The fixture records every sound played, in order. The eraser plays three of them over its
  // life.
  EXPECT_EQ(sounds, (std::vector<S>{S{"sound", 16, 8}, S{"sound", 21, 10}, S{"sound", 13, 11}}));
  // Only ages 60 and 181 start a shake: one just before the strips first show at 61, one just
  // after they were last shown at 180.
  EXPECT_EQ(shakes, (std::vector<std::pair<int, int>>{{60, 4}, {181, 2}}));
  EXPECT_EQ(Count("TBoxContrl"), 1);
  // The band swelled, then shrank and faded.
  EXPECT_EQ(Alpha(e, 0), 236 - 2 * 119 < 0 ? 0 : 236 - 2 * 119);
}

TEST_F(Wipes, StripsScrollAndWrapAtTheirOwnSpeeds) {
  auto* e = Make<TDemoEraser>();
  // 62 calls run ages 0 to 61, and 61 is the first age at which a strip is shown. Each strip has
  // therefore taken exactly one step of its own speed: part 1 moves 64 per step, part 9 moves 16.
  for (int age = 0; age <= 61; ++age) e->Move();
  EXPECT_FLOAT_EQ(e->Parts[1]->Sprite->X, -64);
  EXPECT_FLOAT_EQ(e->Parts[9]->Sprite->X, -16);
  EXPECT_EQ(e->Parts[1]->Sprite->Visible, 1);
  e->Move();
  // Part 1 goes -64, -128, -192, passes -160 and is shifted by 1280 to 1088, where it is hidden.
  e->Move();  // -192 is past -160: one turn of 1280 to the right
  EXPECT_FLOAT_EQ(e->Parts[1]->Sprite->X, 1088);
  EXPECT_EQ(e->Parts[1]->Sprite->Visible, 0);
  for (int i = 0; i < 4; ++i) e->Move();
  EXPECT_FLOAT_EQ(e->Parts[9]->Sprite->X, -112 + 768);  // 7 steps of 16, one turn of 768
  EXPECT_EQ(e->Parts[16]->Sprite->Visible, 1);
}

// The wind plays one sound and dies at age 185. Fading 255 by 4 per step takes 64 steps, from age
// 122 up to and including 185.
TEST_F(Wipes, WindOfTheLastBossFadesItsStrips) {
  auto* w = Make<TBossExpWind>();
  int age = 0;
  for (; !w->Dead && age < 400; ++age) w->Move();
  EXPECT_EQ(age - 1, 122 + 63);  // 255 in steps of 4 from age 122
  using S = std::tuple<std::string, int, int>;
  EXPECT_EQ(sounds, (std::vector<S>{S{"sound", 13, 11}}));
}

// A cut-in spawned with 5 dies on its fifth Move.
TEST_F(Wipes, CutinLivesItsDuration) {
  TOBJ* c = SpawnObject(*world, "TBossDyingCutin", {5});
  ASSERT_NE(c, nullptr);
  int steps = 0;
  while (!c->Dead && steps < 50) {
    c->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(c->Parts[0]->Sprite->Priority, 1);
  EXPECT_FLOAT_EQ(c->Parts[0]->Sprite->Vertices[0].y, -80);
}

// Each case spawns a fresh shadow tied to part 0 of the boss, with a near and far height. It puts
// the boss at (250, y) and runs one step. Alpha is 0 at or above near, 255 at or below far, and in
// between in proportion: y 200 between 100 and 300 is halfway, 128. With near equal to far, alpha
// jumps from 0 at 100 to 255 at 101.
TEST_F(Wipes, ShadowAlphaFollowsTheBossHeight) {
  TOBJ* boss = Make<TDemoEraser>();  // any object with a part
  boss->Parts[0]->MoveTo(200, 0);
  struct Case {
    float y;
    int near, far;
    int alpha;
  } cases[] = {{50, 100, 300, 0},   {100, 100, 300, 0},   {200, 100, 300, 128}, {300, 100, 300, 255},
               {420, 100, 300, 255}, {100, 100, 100, 0}, {101, 100, 100, 255}, {20, 100, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " " << c.near << " " << c.far);
    TOBJ* s = SpawnObject(*world, "TBossShadow", {boss, 0, 230, 400, c.near, c.far});
    ASSERT_NE(s, nullptr);
    boss->Parts[0]->MoveTo(250, c.y);
    s->Move();
    EXPECT_EQ(Alpha(s), c.alpha);
    // X comes out 280 in every case, whatever y or the band.
    EXPECT_EQ(s->X, 280);
    // The boss is put back and the shadow killed, so the next case starts from the same state and
    // the old shadows do not pile up.
    boss->Parts[0]->MoveTo(200, 0);
    s->Kill();
  }
}

// Spawning the warp plays its first sound at once. Each step then counts the rings by name before
// and after the move, to find the single step that bursts. That step must be in phase 1 and must
// also play the second sound.
TEST_F(Wipes, WarpInRunsItsThreePhases) {
  auto* w = static_cast<TWarp2D*>(SpawnObject(*world, "TWarp2D", {320, 240, 0}));
  ASSERT_NE(w, nullptr);
  using S = std::tuple<std::string, int, int>;
  EXPECT_EQ(sounds, (std::vector<S>{S{"sound-scaled-150", 54, 8}}));
  // The ring, its white flash and the second sound come in the step whose T
  // is past 120 (the 122nd), once, centred on the warp.
  auto made = [&](const char* Name) {
    // Scans every item by name, so the result includes objects the warp spawned itself.
    std::vector<TOBJ*> r;
    for (TOBJ* o : world->Items)
      if (o->Name == Name) r.push_back(o);
    return r;
  };
  int steps = 0, burstAt = -1;
  while (!w->Dead && steps < 500) {
    const size_t before = made("TWarp2DCircle").size();
    w->Move();
    ++steps;
    if (made("TWarp2DCircle").size() != before) {
      EXPECT_EQ(burstAt, -1) << "a second ring at step " << steps;
      burstAt = steps;
      EXPECT_EQ(w->Phase, 1);
      EXPECT_EQ(sounds.size(), 2u);
    }
  }
  EXPECT_EQ(burstAt, 122);
  // Three phases of 122 steps each; the ring comes at the end of the first.
  EXPECT_EQ(steps, 122 + 122 + 122);
  EXPECT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds.back(), (S{"sound-scaled-150", 53, 8}));
  const auto rings = made("TWarp2DCircle");
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0]->X, 320);
  EXPECT_EQ(rings[0]->Y, 240);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(rings[0]->Parts[size_t(i)]->Sprite->X, 320);
    EXPECT_FLOAT_EQ(rings[0]->Parts[size_t(i)]->Sprite->Y, 240);
  }
  const auto flashes = made("TBoxContrl");
  ASSERT_EQ(flashes.size(), 1u);
  // The white flash is the only TBoxContrl in the world.
  EXPECT_EQ(static_cast<TBoxContrl*>(flashes[0])->Mode, 5);
}

// A warp-out moved 100 times and then told the stage is cleared needs one more step and a full
// phase of 122. It spawns no ring and no flash, and plays only its first sound.
TEST_F(Wipes, WarpOutBeatenEarlyEndsWithoutRingFlashOrSecondSound) {
  auto* w = Make<TWarp2D>(320, 240, 1);
  for (int i = 0; i < 100; ++i) w->Move();
  world->StageCleared = true;
  int steps = 0;
  while (!w->Dead && steps < 500) {
    w->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 1 + 122);
  EXPECT_EQ(sounds.size(), 1u);
  int circles = 0, boxes = 0;
  for (TOBJ* o : world->Items) {
    // A bool adds as 0 or 1.
    circles += o->Name == "TWarp2DCircle";
    boxes += o->Name == "TBoxContrl";
  }
  EXPECT_EQ(circles, 0);
  EXPECT_EQ(boxes, 0);
  // Streaks of a warp-out point left.
  bool left = false;
  for (TOBJ* o : world->Items)
    if (o->Name == "TWarp2DPart") left = o->Parts[0]->Angle == 2048;
  EXPECT_TRUE(left);
}

// Without a cleared stage, 182 steps reach phase 1, with the ring and the second sound.
TEST_F(Wipes, WarpOutNotBeatenBurstsAt181) {
  auto* w = Make<TWarp2D>(320, 240, 1);
  for (int i = 0; i < 182; ++i) w->Move();
  EXPECT_EQ(w->Phase, 1);
  EXPECT_EQ(sounds.size(), 2u);
  EXPECT_EQ(Count("TWarp2DCircle"), 1);
}

}  // namespace
