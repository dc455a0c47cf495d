// Heat haze, bloom, night vision, speed blur, rain and lens drops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/ObjectFactory.h"
#include "core/ScriptCommands.h"
#include "core/Trace.h"
#include "effects/ScreenFx.h"
#include "RibbonsWorld.h"

namespace {

using ScreenFx = RibbonsWorld;

TEST_F(ScreenFx, HazeEmittersSpawnByKindAndDieAfterTheirLife) {
  // spawnAges lists the emitter ages at which hazes appear, perSpawn is how many appear each time,
  // and lastAge is the age of the Move that kills the emitter. Kind 3 makes no haze and still
  // lives until age 7.
  struct Case {
    int kind;
    std::vector<int> spawnAges;
    int perSpawn;
    int lastAge;
  } cases[] = {{0, {0, 3, 6}, 1, 6},
               {1, {0, 2, 4, 6, 8, 10, 12}, 1, 12},
               {2, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}, 2, 22},
               {3, {}, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Clears the world and the live-haze counter before each case, so counts from an earlier kind
    // do not carry over.
    world->KillAll();
    world->FreeDeadObjects();
    HazeCount = 0;
    TOBJ* e = SpawnObject(*world, "TKageExp", {320, 240, c.kind});
    ASSERT_NE(e, nullptr);
    std::vector<int> ages;
    int age = 0;
    for (; !e->Dead && age < 50; ++age) {
      const int before = Count("TKagerouBasic2");
      e->Move();
      const int made = Count("TKagerouBasic2") - before;
      if (made) {
        EXPECT_EQ(made, c.perSpawn) << "age " << age;
        ages.push_back(age);
      }
    }
    EXPECT_EQ(ages, c.spawnAges);
    EXPECT_EQ(age - 1, c.lastAge);
    // HazeCount equals every haze made, because none of them has died by the time the emitter
    // ends.
    EXPECT_EQ(HazeCount, int(c.spawnAges.size()) * c.perSpawn);
  }
}

TEST_F(ScreenFx, NoHazeWhile33LiveAndOneFreedSlotLetsOneIn) {
  HazeCount = 0;
  // Thirty-three live hazes fill every slot, so the emitter's next Move makes none.
  for (int i = 0; i < 33; ++i) Make<TKagerouBasic2>(100, 100, 0, 0, 70, 3.0);
  EXPECT_EQ(HazeCount, 33);
  auto* e = Make<TKageExp>(320, 240, 1);
  e->Move();
  EXPECT_EQ(Count("TKagerouBasic2"), 33);
  TOBJ* first = nullptr;
  for (TOBJ* o : world->Items)
    if (o->Name == "TKagerouBasic2") {
      first = o;
      break;
    }
  first->Kill();
  first->Kill();  // a second Kill frees no second slot
  // Killing the same haze twice lowers HazeCount only once, from 33 to 32.
  EXPECT_EQ(HazeCount, 32);
  // Kind 1 spawns on even ages only. Ages 1 and 2 include exactly one spawn, which takes the
  // single free slot.
  e->Move();
  e->Move();
  EXPECT_EQ(Count("TKagerouBasic2"), 33);
  EXPECT_EQ(HazeCount, 33);
}

TEST_F(ScreenFx, HazeFadesInAndOutOver64StepsWithItsDistortion) {
  HazeCount = 0;
  HazePriorityCounter = 7000;
  auto* h = Make<TKagerouBasic2>(100, 100, 0, 0, 70, 3.0);
  const TSpriteEX& s = *h->Parts[0]->Sprite;
  EXPECT_EQ(s.Priority, 7000);
  // Making a haze takes the counter's value as its priority and moves the counter from 7000 to
  // 5000.
  EXPECT_EQ(HazePriorityCounter, 5000);
  EXPECT_EQ(s.EffectMode, 2);
  EXPECT_FLOAT_EQ(s.EffectAmount, 1.0f);
  int steps = 0;
  while (!h->Dead && steps < 100) {
    h->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 64);
  // The haze rises 0.5 px on each of its 64 steps: 100 - 32 = 68. Its death gives its slot back.
  EXPECT_FLOAT_EQ(s.Y, 100 - 0.5f * 64);
  EXPECT_EQ(HazeCount, 0);
}

TEST_F(ScreenFx, BloomGlidesToItsTargetsWithoutOvershoot) {
  auto* b = static_cast<TBloomingBasic*>(SpawnObject(*world, "TBloomingBasic", {0, 0, 640, 480, 1100}));
  ASSERT_NE(b, nullptr);
  ASSERT_NE(dynamic_cast<TBloomLink*>(static_cast<TOBJ*>(b)), nullptr);
  EXPECT_EQ(world->Sprites->BloomPasses, 5);
  // 2.125 × 120 = 255, so channel 0 reaches full in 120 steps. It is still below 255 at step 119
  // and stays at exactly 255 for the rest.
  EXPECT_FLOAT_EQ(b->Step[0], 2.125f);
  for (int step = 1; step <= 130; ++step) {
    b->Move();
    if (step == 1) {
      EXPECT_FLOAT_EQ(b->Current[0], 2.125f);
    }
    if (step == 119) {
      EXPECT_LT(b->Current[0], 255);
    }
  }
  EXPECT_FLOAT_EQ(b->Current[0], 255);
  EXPECT_EQ(b->Parts[0]->Sprite->Color, 0x00FFFFFFu);
  EXPECT_EQ((world->Sprites->BloomColor >> 16) & 255, 219u);
  EXPECT_EQ((world->Sprites->BloomColor >> 8) & 255, 232u);
  EXPECT_EQ(world->Sprites->BloomColor & 255, 235u);
  // At once, and down again (through the world's link).
  world->Bloom = b;
  // Goes through world->Bloom to the new values. One Move already reaches them, and a second Move
  // leaves them unchanged.
  SetBloomParams(world.get(), 100, 200, 0, 0, 0);
  b->Move();
  EXPECT_EQ(b->Parts[0]->Sprite->Color, 0xC8646464u);
  b->Move();
  EXPECT_EQ(b->Parts[0]->Sprite->Color, 0xC8646464u);
  // The layer stays on the screen while it shakes.
  world->Sprites->ScrollX = 3;
  world->Sprites->ScrollY = -2;
  b->Move();
  EXPECT_FLOAT_EQ(b->Parts[0]->Sprite->Vertices[0].x, 3);
  EXPECT_FLOAT_EQ(b->Parts[0]->Sprite->Vertices[0].y, -2);
}

// Every class of the family keeps its class name in its Name, except the
// bloom layer, whose Name stays empty. The bloom is still made by its class
// name, named in the trace's "made" lines and reached through the world.
TEST_F(ScreenFx, EveryClassButTheBloomKeepsItsClassName) {
  // The process id in the file name keeps runs in parallel processes apart. The file is removed
  // once it has been read.
  const std::filesystem::path trace =
      std::filesystem::temp_directory_path() / ("vl-screenfx-trace-" + std::to_string(getpid()) + ".txt");
  ASSERT_TRUE(OpenTrace(trace.string()));
  struct Case {
    const char* Class;
    TObjectArgs Args;
    const char* Name;
  } cases[] = {{"TKageExp", {320, 240, 3}, "TKageExp"},
               {"TKagerouBasic2", {100, 100, 0, 0, 70, 3.0}, "TKagerouBasic2"},
               {"TBallKage", {100, 100, 0, 0, 20, 3, 1.0}, "TBallKage"},
               {"TBloomingBasic", {0, 0, 640, 480, 1100}, ""},
               {"TWaterControl", {300, 200}, "TWaterControl"},
               {"TWaterDrop", {300, 200, 20}, "TWaterDrop"},
               {"TRain", {400, 0}, "TRain"},
               {"TNightVision", {}, "TNightVision"},
               {"TStage2ScrollBlur", {}, "TStage2ScrollBlur"}};
  TOBJ* bloom = nullptr;
  for (const Case& c : cases) {
    TOBJ* o = SpawnObject(*world, c.Class, c.Args);
    ASSERT_NE(o, nullptr) << c.Class;
    EXPECT_EQ(o->Name, c.Name) << c.Class;
    // Keeps the nameless bloom object for the setter check at the end, since it cannot be found by
    // Name.
    if (std::string(c.Class) == "TBloomingBasic") bloom = o;
  }
  // The trace is closed before the file is read back.
  CloseTrace();
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(trace);
  EXPECT_NE(text.find("made TBloomingBasic\n"), std::string::npos) << text;
  // The world's setters reach the nameless layer.
  world->Bloom = bloom;
  SetBloomParams(world.get(), 100, 200, 0, 0, 0);
  bloom->Move();
  EXPECT_EQ(bloom->Parts[0]->Sprite->Color, 0xC8646464u);
}

TEST_F(ScreenFx, BloomIsRebuiltInPlaceAfterADeviceReset) {
  auto* b = Make<TBloomingBasic>(0, 0, 640, 480, 1100);
  for (int i = 0; i < 5; ++i) {
    // Five release and restore cycles must still leave one part, textured with the current BloomB.
    world->ReleaseDevice();
    world->RestoreDevice();
  }
  EXPECT_EQ(b->PartCount, 1);
  ASSERT_NE(world->Sprites->BloomB, nullptr);
  EXPECT_EQ(b->Parts[0]->Sprite->FirstTexture(), world->Sprites->BloomB);
  b->Move();
  EXPECT_EQ(b->Parts[0]->Sprite->Visible, 1);
}

TEST_F(ScreenFx, NightVisionTimeline) {
  auto* n = static_cast<TNightVision*>(SpawnObject(*world, "TNightVision"));
  ASSERT_NE(n, nullptr);
  ASSERT_NE(dynamic_cast<TNightVisionLink*>(static_cast<TOBJ*>(n)), nullptr);
  EXPECT_EQ(n->PartCount, 49);
  const TSpriteEX& fade = *n->Parts[48]->Sprite;
  const TSpriteEX& strip = *n->Parts[0]->Sprite;
  const TSpriteEX& grid = *n->Parts[6]->Sprite;
  const float gridX = grid.X, gridY = grid.Y;
  EXPECT_EQ(strip.Visible, 0);
  for (int step = 1; step <= 200; ++step) {
    n->Move();  // Age is now step
    if (step == 15) {
      // The fade layer rises 16 a step: 15 × 16 = 240, and the 16th step stops at 255.
      EXPECT_EQ(fade.GetColorComponent(0), 240);
    }
    if (step == 16) {
      EXPECT_EQ(fade.GetColorComponent(0), 255);
    }
    if (step == 119) {
      EXPECT_EQ(strip.Visible, 0);
      // Priority 14501 holds until step 119. At step 120 the strips appear and the fade layer
      // drops to priority 600.
      EXPECT_EQ(fade.Priority, 14501);
    }
    if (step == 120) {
      EXPECT_EQ(strip.Visible, 1);
      EXPECT_EQ(n->Parts[47]->Sprite->Visible, 1);
      EXPECT_EQ(fade.Priority, 600);
      EXPECT_EQ(fade.GetColorComponent(0), 255);
    }
    if (step == 121) {
      // From step 121 the fade layer falls by 4 a step, from 255 to 251, and reaches 0 by step
      // 200.
      EXPECT_EQ(fade.GetColorComponent(0), 251);
    }
    if (step == 4) {
      EXPECT_FLOAT_EQ(grid.X, gridX + 32);
    }
    if (step == 8) {
      EXPECT_FLOAT_EQ(grid.Y, gridY + 32);
    }
    if (step == 16) {
      EXPECT_FLOAT_EQ(grid.X, gridX);
      EXPECT_FLOAT_EQ(grid.Y, gridY);
    }
  }
  EXPECT_EQ(fade.GetColorComponent(0), 0);
  // The white layer is drawn beside the 49 parts.
  EXPECT_EQ(Drawn(15000).size(), 1u);
  // WhiteFlash followed by two Moves gives the white layer 32, that is 16 a step.
  n->WhiteFlash();
  n->Move();
  n->Move();
  EXPECT_EQ(n->WhiteLayer->Sprite->GetColorComponent(0), 32);
  // Fade(false) hides the strips and the white layer but does not kill the object.
  n->Fade(false);
  EXPECT_EQ(strip.Visible, 0);
  EXPECT_TRUE(Drawn(15000).empty());
  EXPECT_FALSE(n->Dead);
}

TEST_F(ScreenFx, SpeedBlurFadesInScrollsAndFadesOut) {
  auto* b = Make<TStage2ScrollBlur>();
  EXPECT_EQ(b->PartCount, 8);
  for (int i = 0; i < 20; ++i) b->Move();
  // After 20 Moves part 3 is fully opaque.
  EXPECT_EQ(Alpha(b, 3), 255);
  for (int i = 0; i < 8; ++i) {
    // 64 px a step from 160 i, brought back by whole turns of 1280.
    const float x = b->Parts[size_t(i)]->Sprite->X;
    // Adding 1280 × 4 keeps fmod's argument non-negative, so a position that is a whole number of
    // turns off gives exactly 0.
    EXPECT_EQ(std::fmod(x - float(160 * i + 64 * 20) + 1280 * 4, 1280.0f), 0.0f) << i;
    EXPECT_LE(x, 640);
    EXPECT_GE(x, -640);
    // A strip is shown only while its X is at least -160.
    EXPECT_EQ(b->Parts[size_t(i)]->Sprite->Visible, x >= -160 ? 1 : 0);
  }
  // After SetActive(false), 16 Moves bring part 0 down to alpha 0.
  b->SetActive(false);
  for (int i = 0; i < 16; ++i) b->Move();
  EXPECT_EQ(Alpha(b, 0), 0);
}

// Twenty rains are checked in turn, each for both its step length and its exit.
TEST_F(ScreenFx, RainMovesAlongItsOwnAxisAndLeavesBelow700) {
  for (int n = 0; n < 20; ++n) {
    auto* r = Make<TRain>(400, 0);
    const TSpriteEX& s = *r->Parts[0]->Sprite;
    const float x0 = s.X, y0 = s.Y;
    r->Move();
    // The first Move covers 64 px, measured as a straight-line distance.
    EXPECT_NEAR(std::hypot(s.X - x0, s.Y - y0), 64.0, 0.01);
    int steps = 1;
    while (!r->Dead && steps < 100) {
      r->Move();
      ++steps;
    }
    EXPECT_GT(s.Y, 700);
    // The rain dies on the first step past 700 at the latest: one 64 px step earlier it was not
    // above 700.
    EXPECT_LE(s.Y - 64, 700.001f);
  }
}

TEST_F(ScreenFx, WaterDropLivesItsLifeWithItsAlpha) {
  // Scroll speed 0 keeps the world from moving the drops during their life.
  world->ScrollSpeed = 0;
  for (int n = 0; n < 20; ++n) {
    auto* d = Make<TWaterDrop>(300, 200, 20);
    const int life = d->Life;
    // Each drop's Life falls between 144 and 207.
    ASSERT_GE(life, 144);
    ASSERT_LE(life, 207);
    int steps = 0;
    while (!d->Dead && steps < 300) {
      d->Move();
      ++steps;
      if (!d->Dead) {
        // Life drops by 1 on each Move, and the drop dies on exactly its Life-th Move.
        ASSERT_EQ(d->Life, life - steps);
      }
    }
    EXPECT_EQ(steps, life);
  }
  auto* c = Make<TWaterControl>(300, 200);
  int steps = 0;
  while (!c->Dead && steps < 20) {
    c->Move();
    ++steps;
  }
  // The control lives Life + 2 steps and adds one drop per step, so the drop count equals its
  // steps.
  EXPECT_EQ(steps, c->Life + 2);
  EXPECT_EQ(Count("TWaterDrop"), steps);
}

}  // namespace
