// Step tables of the screen fades and the pause backdrop, read from the
// sprites the objects hand to the sprite manager in each frame of a world on
// the null device: quad, texels, colour, priority, blend mode and filter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Fades.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tools/fixtures/TempDir.h"

namespace {

// What one sprite handed to the manager looks like.
struct TSeen {
  // The corners come from vertex 0 and vertex 5 of the sprite, and the texels come from the same
  // two vertices.
  float X0, Y0, X1, Y1;  // quad: top-left and bottom-right corners (logical)
  float U0, V0, U1, V1;  // texels
  uint32_t Color;
  uint16_t Priority;
  uint8_t Blend;
  uint8_t Filter;
  const TBXTexture* Texture;
};

class FadesTest : public testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    // If getcwd fails, the saved directory falls back to "." so that TearDown always has a
    // directory to return to.
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    // The backend is set to the null device before TBrennox is built, so the engine comes up
    // without a window.
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::gfx::Null().recordCalls = false;
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    ResetButtons();
    SetObjectFactoryLog([](const std::string&) {});
    ResetObjectFactoryLog();
    // TBrennox gets no window, and the world is built from its pointer, so TearDown must reset the
    // world before it resets brennox.
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->DebugOption = TBXDebugOptions();
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get());
    ASSERT_TRUE(world->Sprites);
    world->Sprites->DrawEnabled = 1;
    ASSERT_NE(TexEffects1, nullptr);
    // The box tests expect texels as pixel over 256, so the effects texture is sized 256 x 256.
    // For example, cell column 17 becomes 17/256.
    TexEffects1->SetSize(256, 256);
  }
  // Teardown undoes SetUp in reverse order: the world goes first because it holds brennox's
  // pointer, then the input injection and the program folder are cleared, and the working
  // directory is restored.
  void TearDown() override {
    world.reset();
    brennox.reset();
    SetObjectFactoryLog(nullptr);
    plat::input::InjectReleaseAllKeys();
    plat::input::SetInjectionForTesting(false);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }

  // One step and one frame; the sprites of the frame that show Texture (or
  // have the given priority when Texture is null).
  std::vector<TSeen> StepAndDraw(const TBXTexture* Texture, uint16_t Priority = 0) {
    // Step comes before Draw, so the sprites read here show the state right after this step. For a
    // box controller, the first call shows age 0.
    world->Step();
    world->Draw();
    std::vector<TSeen> out;
    for (const TSpriteEX* s : world->Sprites->Sprites) {
      if (!s) continue;
      // With a texture, a sprite is matched by its first texture and its priority is ignored.
      // Without one, it is matched by exact priority. Null entries in the manager's list are
      // skipped.
      if (Texture ? s->FirstTexture() != Texture : s->Priority != Priority) continue;
      out.push_back(TSeen{s->Vertices[0].x, s->Vertices[0].y, s->Vertices[5].x, s->Vertices[5].y,
                          s->Vertices[0].tu, s->Vertices[0].tv, s->Vertices[5].tu, s->Vertices[5].tv, s->Color,
                          s->Priority, s->BlendMode, s->Filter, s->FirstTexture()});
    }
    return out;
  }

  // Only objects that are not Dead are counted. An object that is killed but not yet freed does
  // not count.
  int Count(const char* Name) const {
    int n = 0;
    for (const TOBJ* o : world->Items)
      if (!o->Dead && o->Name == Name) ++n;
    return n;
  }

  vlfix::TempDir dir{"vl-fades"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
};

uint32_t Argb(int a, int r, int g, int b) {
  // Each channel is masked to 8 bits, so Argb(90, 0, 0, 1) is 0x5A000001 and an out-of-range value
  // wraps instead of spilling into the next channel.
  return uint32_t(a & 255) << 24 | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
}

// ---------------------------------------------------------------------------
// TBoxContrl

TEST_F(FadesTest, EveryModeAddsOneBoxPerAgeUpToItsLastAge) {
  // Each row holds a mode, the last age at which it still draws a box, the expected priority and
  // blend, and the colour as a function of age.
  struct Mode {
    int mode;
    int last;
    uint16_t priority;
    uint8_t blend;
    uint32_t (*colour)(int a);  // a: the low byte of the age
  } modes[] = {
      {0, 127, 0, sbAlpha, [](int a) { return Argb(2 * a, 0, 0, 1); }},
      {1, 127, 0, sbAlpha, [](int a) { return Argb(255 - 2 * a, 0, 0, 1); }},
      {2, 127, 0, sbAdd, [](int a) { return Argb(255, 2 * a, 2 * a, 2 * a); }},
      {3, 127, 0, sbAdd, [](int a) { return Argb(255, 255 - 2 * a, 255 - 2 * a, 255 - 2 * a); }},
      {4, 2, 23000, sbAdd, [](int) { return 0xFFFFFFFFu; }},
      {5, 31, 23000, sbAdd, [](int a) { return Argb(255, 255 - 8 * a, 255 - 8 * a, 255 - 8 * a); }},
      {6, 2, 23000, sbAlpha, [](int a) { return Argb(255, 255 - 8 * a, 0, 0); }},
      {7, 32, 0, sbAlpha, [](int a) { return Argb(255 - 7 * a, 0, 0, 1); }},
      {8, 2, 23000, sbAlpha, [](int) { return Argb(255, 0, 0, 1); }},
      {9, 255, 0, sbAdd, [](int a) { return Argb(255, a, a, a); }},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << m.mode);
    // LastAge is checked against the table before spawning, so the static limit and the drawn
    // frames must agree.
    EXPECT_EQ(TBoxContrl::LastAge(m.mode), m.last);
    ASSERT_NE(SpawnObject(*world, "TBoxContrl", {m.mode}), nullptr);
    // Ages run from 0 through last inclusive, which gives last + 1 frames. For mode 5 at age 31,
    // the colour channels are 255 - 8 * 31 = 7.
    for (int age = 0; age <= m.last; ++age) {
      auto boxes = StepAndDraw(TexEffects1);
      ASSERT_EQ(boxes.size(), 1u) << "age " << age;
      const TSeen& b = boxes[0];
      ASSERT_EQ(b.Color, m.colour(age)) << "age " << age;
      ASSERT_EQ(b.Priority, m.priority);
      ASSERT_EQ(b.Blend, m.blend);
      ASSERT_EQ(b.Filter, 1);
      // The screen with a 32-pixel margin, showing the cell (17, 1)-(31, 15).
      ASSERT_EQ(b.X0, -32.0f);
      ASSERT_EQ(b.Y0, -32.0f);
      ASSERT_EQ(b.X1, 672.0f);
      ASSERT_EQ(b.Y1, 512.0f);
      ASSERT_EQ(b.U0, 17.0f / 256);
      ASSERT_EQ(b.V0, 1.0f / 256);
      ASSERT_EQ(b.U1, 31.0f / 256);
      ASSERT_EQ(b.V1, 15.0f / 256);
    }
    // The controller is gone after its last box; the next frame has no veil.
    EXPECT_TRUE(StepAndDraw(TexEffects1).empty());
    // One empty frame is enough for the controller to be removed from the live count, and the
    // frame after that is still empty.
    EXPECT_EQ(Count("TBoxContrl"), 0);
    EXPECT_TRUE(StepAndDraw(TexEffects1).empty());
  }
}

TEST_F(FadesTest, FadeToBlackEndsFullyDark) {
  SpawnObject(*world, "TBoxContrl", {0});
  std::vector<TSeen> last;
  // The 128 steps cover ages 0 to 127, and mode 0's last box has alpha 2 * 127 = 254, so the veil
  // never reaches 255.
  for (int i = 0; i < 128; ++i) last = StepAndDraw(TexEffects1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].Color >> 24, 254u);
}

TEST_F(FadesTest, ModesOutsideTheTableDrawNothingAndLiveOn) {
  SpawnObject(*world, "TBoxContrl", {10});
  SpawnObject(*world, "TBoxContrl", {-1});
  // Modes 10 and -1 never draw in 300 steps, and both controllers stay alive, unlike the modes in
  // the table, which end at their last age.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(StepAndDraw(TexEffects1).empty());
  EXPECT_EQ(Count("TBoxContrl"), 2);
}

TEST_F(FadesTest, FadeStopsWhilePausedAndGoesOnAfter) {
  SpawnObject(*world, "TBoxContrl", {1});
  // These ten steps are ages 0 to 9. The pause then holds the age, so the next visible box is age
  // 10.
  for (int i = 0; i < 10; ++i) StepAndDraw(TexEffects1);
  // Both Paused and Phase are set, and while they are set the controller draws nothing.
  world->Paused = true;
  world->Phase = PhasePaused;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(StepAndDraw(TexEffects1).empty()) << "paused step " << i;
  world->Paused = false;
  world->Phase = PhaseMenu;
  auto boxes = StepAndDraw(TexEffects1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Color >> 24, uint32_t(255 - 2 * 10));  // age 10 follows age 9
}

TEST_F(FadesTest, BoxModesAndCorners) {
  // Mode, corners in any order (the size is the distance), priority, level.
  auto* black = static_cast<TBox*>(SpawnObject(*world, "TBox", {100, 50, 40, 10, 0, 777, 90}));
  auto* grey = static_cast<TBox*>(SpawnObject(*world, "TBox", {0, 0, 8, 8, 1, 778, 90}));
  auto* red = static_cast<TBox*>(SpawnObject(*world, "TBox", {0, 0, 8, 8, 2, 779, 90}));
  ASSERT_TRUE(black && grey && red);
  EXPECT_EQ(black->Group, GroupScreen);
  EXPECT_EQ(black->X, 100);
  EXPECT_EQ(black->Y, 50);
  world->Draw();
  const TSpriteEX* s = black->Parts[0]->Sprite.get();
  EXPECT_EQ(s->Vertices[0].x, 100.0f);  // drawn from the first corner
  EXPECT_EQ(s->Vertices[0].y, 50.0f);
  // The corners (100, 50) and (40, 10) are 60 apart in x and 40 apart in y. The box is drawn from
  // the first corner out to (160, 90).
  EXPECT_EQ(s->Vertices[5].x, 160.0f);  // 60 x 40
  EXPECT_EQ(s->Vertices[5].y, 90.0f);
  // The level 90 lands in the alpha for mode 0, in all three colour channels with additive blend
  // for mode 1, and in red with alpha blend for mode 2.
  EXPECT_EQ(s->Color, Argb(90, 0, 0, 1));
  EXPECT_EQ(s->BlendMode, sbAlpha);
  EXPECT_EQ(s->Priority, 777);
  EXPECT_EQ(grey->Parts[0]->Sprite->Color, Argb(255, 90, 90, 90));
  EXPECT_EQ(grey->Parts[0]->Sprite->BlendMode, sbAdd);
  EXPECT_EQ(red->Parts[0]->Sprite->Color, Argb(255, 90, 0, 0));
  EXPECT_EQ(red->Parts[0]->Sprite->BlendMode, sbAlpha);
  // One frame only: dead at the first move, gone the step after.
  world->Step();
  EXPECT_TRUE(black->Dead);
  world->Step();
  EXPECT_EQ(Count("TBox"), 0);
}

// ---------------------------------------------------------------------------
// TBlur

TEST_F(FadesTest, BackdropFadesInWhilePausedThenOutAfterClose) {
  // The world is paused before TBlur is spawned, so the backdrop starts in the paused phase.
  world->Paused = true;
  world->Phase = PhasePaused;
  auto* blur = static_cast<TBlur*>(SpawnObject(*world, "TBlur"));
  ASSERT_NE(blur, nullptr);
  const TBXTexture* backdrop = world->Sprites->Backdrop;
  ASSERT_NE(backdrop, nullptr);
  int resumedAt = -1;
  // The loop stops at age 80 or as soon as the phase turns back to playing, whichever comes first.
  for (int age = 1; age <= 80 && resumedAt < 0; ++age) {
    SCOPED_TRACE(testing::Message() << "age " << age);
    if (age == 10) blur->Close();  // before the fade-in ends: it finishes first
    world->Step();
    if (age == 1) {
      EXPECT_EQ(world->Sprites->CaptureRequest, 1);  // asked at age 1
    }
    if (world->Phase == PhasePlaying) {
      resumedAt = age;
      EXPECT_TRUE(blur->Dead);
      EXPECT_FALSE(world->Paused);
      break;
    }
    world->Draw();
    EXPECT_EQ(world->Sprites->CaptureRequest, 0);  // taken in this frame's Render
    std::vector<const TSpriteEX*> mine, bars;
    for (const TSpriteEX* s : world->Sprites->Sprites) {
      if (s && s->Priority == TBlur::Priority) mine.push_back(s);
      // Sprites at priority 200 are taken as the closing bars, and they are counted separately
      // from the backdrop.
      if (s && s->Priority == 200) bars.push_back(s);
    }
    ASSERT_EQ(mine.size(), 1u);
    const TSpriteEX& s = *mine[0];
    // Age 1 gives alpha 0. Ages 2 to 32 rise by 8 each step to 248, and after that alpha falls by
    // 8 each step. Age 62 gives 8, and age 63 would give 0, which is the step at which play
    // resumes without drawing.
    int alpha = age < 2 ? 0 : age <= 32 ? 8 * (age - 1) : 248 - 8 * (age - 32);
    EXPECT_EQ(s.Color, Argb(alpha, 255, 255, 255));
    EXPECT_EQ(s.FirstTexture(), backdrop);
    EXPECT_EQ(s.BlendMode, sbAlpha);
    EXPECT_EQ(s.Filter, 1);
    EXPECT_EQ(s.Vertices[0].x, 0.0f);
    EXPECT_EQ(s.Vertices[5].x, 640.0f);
    EXPECT_EQ(s.Vertices[5].y, 480.0f);
    // The backdrop maps the whole texture, from 0 to 1, over the 640 x 480 logical screen.
    EXPECT_EQ(s.Vertices[0].tu, 0.0f);
    EXPECT_EQ(s.Vertices[5].tu, 1.0f);
    EXPECT_EQ(s.Vertices[5].tv, 1.0f);
    // While closing, two black bars at the top and bottom.
    if (age >= 10) {
      ASSERT_EQ(bars.size(), 2u);
      for (const TSpriteEX* b : bars) EXPECT_EQ(b->Color, Argb(255, 0, 0, 1));
    } else {
      EXPECT_TRUE(bars.empty());
    }
  }
  // The fade-in peaks at 248 (age 32); the fade-out takes 31 steps to 0.
  EXPECT_EQ(resumedAt, 63);
}

TEST_F(FadesTest, BackdropWithoutCloseStaysAt248) {
  world->Paused = true;
  world->Phase = PhasePaused;
  auto* blur = static_cast<TBlur*>(SpawnObject(*world, "TBlur"));
  // With a null texture, StepAndDraw filters by TBlur's priority. After 50 steps the fade-in has
  // long since reached its peak.
  for (int i = 0; i < 50; ++i) StepAndDraw(nullptr, TBlur::Priority);
  EXPECT_EQ(blur->Alpha, 248);
  EXPECT_FALSE(blur->Dead);
  EXPECT_EQ(world->Phase, PhasePaused);
}

TEST_F(FadesTest, BackdropStartsOverAfterTheDeviceCameBack) {
  world->Paused = true;
  world->Phase = PhasePaused;
  auto* blur = static_cast<TBlur*>(SpawnObject(*world, "TBlur"));
  for (int i = 0; i < 40; ++i) StepAndDraw(nullptr, TBlur::Priority);
  // Releasing and restoring the device resets the blur to age 0, with one part on the new backdrop
  // at alpha 0.
  world->ReleaseDevice();
  world->RestoreDevice();
  EXPECT_EQ(blur->Age, 0);
  EXPECT_EQ(blur->PartCount, 1);
  EXPECT_EQ(blur->Parts[0]->Sprite->FirstTexture(), world->Sprites->Backdrop);
  EXPECT_EQ(blur->Parts[0]->Sprite->Color >> 24, 0u);
  world->Step();
  EXPECT_EQ(world->Sprites->CaptureRequest, 1);  // captured again
  world->Draw();
  // The step after the recapture is age 2 in the fade-in, which gives alpha 8 * (2 - 1) = 8.
  auto seen = StepAndDraw(nullptr, TBlur::Priority);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Color >> 24, 8u);  // the fade-in starts over
}

}  // namespace
