// The filter layers and the bloom layer on the gl device (Mesa's software
// renderer), in a world frame as the program draws it: the world's own pass
// markers, sort and render; nothing set on the device by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/Filters.h"
#include "effects/ScreenFx.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/TempDir.h"

using namespace plat::gfx;

namespace {

// An untextured square of one colour at a priority.
class TestSquare : public TOBJ {
 public:
  TestSquare(TOBJList* Owner, int X_, int Y_, int Size, uint16_t Priority, uint32_t Color, uint8_t Blend = sbAlpha)
      : TOBJ(Owner) {
    Name = "TestSquare";
    Group = GroupScreen;
    TJoint* j = AddBlankPart(0, X_, Y_, Size, Size, Priority, Blend);
    j->Sprite->SetColor(Color);
  }
};

struct TFrame {
  std::vector<uint32_t> Px;
  uint32_t W = 0, H = 0;
  uint32_t At(int x, int y) const { return Px[size_t(y) * W + size_t(x)] & 0xFFFFFFu; }
  int C(int x, int y, int c) const { return int((At(x, y) >> (16 - 8 * c)) & 255); }
};

class FiltersGl : public testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    SetBackend(Backend::Gl);
    std::string err;
    window.reset(plat::app::Window::Create("filters test", 640, 480, &err));
    if (!window) GTEST_SKIP() << "no window: " << err;
    std::string why;
    if (!GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << why;
    ResetSettingsToDefaults();
    MusicOn = 0;
    SoundOn = 0;
    bx = std::make_unique<TBrennox>(window.get());
    bx->Loaded();
    ASSERT_TRUE(bx->Ready());
    SetObjectFactoryLog([](const std::string&) {});
    ResetObjectFactoryLog();
    world = std::make_unique<TOBJList>(bx.get());
    ASSERT_TRUE(world->Sprites);
    world->Sprites->DrawEnabled = 1;
    ASSERT_NE(world->TextureAlphaLayer(), nullptr);
    ASSERT_NE(world->TextureAdditiveLayer(), nullptr);
  }
  void TearDown() override {
    world.reset();
    bx.reset();
    window.reset();
    SetObjectFactoryLog(nullptr);
    ResetSettingsToDefaults();
    plat::fs::SetProgramFolderForTesting("");
    if (!oldCwd.empty()) EXPECT_EQ(chdir(oldCwd.c_str()), 0);
  }
  TFrame Frame(const char* name) {
    world->Sprites->Clear();
    world->Draw();
    TFrame f;
    EXPECT_TRUE(ReadBackBuffer(bx->Device, f.Px, f.W, f.H));
    if (const char* keep = std::getenv("VL_RIBBON_SHOTS"))
      WriteBitmap24(std::string(keep) + "/" + name + ".bmp", f.Px, f.W, f.H);
    return f;
  }
  // The world's per-frame markers remove themselves at their next step.
  void DropMarkers() {
    for (TOBJ* o : world->Items)
      if (o->Name == "TDummy") o->Kill();
    world->FreeDeadObjects();
  }

  vlfix::TempDir dir{"vl-ribbons-gl"};
  std::string oldCwd;
  std::unique_ptr<plat::app::Window> window;
  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TOBJList> world;
};

TEST_F(FiltersGl, OffscreenSpritesReachTheScreenOnlyThroughTheEffectLayers) {
  world->Add(new TestSquare(world.get(), 96, 96, 96, 60000, 0xFFFF0000u));    // alpha layer
  world->Add(new TestSquare(world.get(), 400, 240, 96, 30000, 0xFF00FF00u));  // additive layer
  // Without the layers: nothing of either square on the screen.
  TFrame bare = Frame("bare");
  ASSERT_EQ(bare.W, 640u);
  EXPECT_EQ(bare.At(144, 144), 0u);
  EXPECT_EQ(bare.At(448, 288), 0u);
  DropMarkers();
  TOBJ* alpha = SpawnObject(*world, "TAlphaEffectFilter");
  TOBJ* add = SpawnObject(*world, "TAddEffectFilter");
  ASSERT_TRUE(alpha && add);
  TFrame f = Frame("layers");
  // In place after the layers' half-height stretch: the centres in full
  // colour, a few pixels outside the edges dark.
  EXPECT_GE(f.C(144, 144, 0), 250);
  EXPECT_LE(f.C(144, 144, 1), 5);
  EXPECT_GE(f.C(448, 288, 1), 250);
  EXPECT_LE(f.C(448, 288, 0), 5);
  for (auto [x, y] : {std::pair{100, 100}, {187, 187}, {404, 244}, {491, 331}})
    EXPECT_GT(f.At(x, y), 0u) << x << "," << y;
  for (auto [x, y] : {std::pair{90, 144}, {198, 144}, {144, 90}, {144, 198}, {394, 288}, {502, 288}, {448, 234},
                      {448, 342}})
    EXPECT_EQ(f.At(x, y), 0u) << x << "," << y;
  // The layers hold nothing else: no cover elsewhere.
  EXPECT_EQ(f.At(320, 50), 0u);
  EXPECT_EQ(f.At(600, 450), 0u);
}

// The layer is drawn premultiplied: its level (the vertex colour) sets how
// much glow is added, its alpha how much of the picture behind it is taken
// away.
TEST_F(FiltersGl, BloomHaloesAWhiteSquareOnlyWhileItsLevelIsUp) {
  world->Add(new TestSquare(world.get(), 288, 208, 64, 2500, 0xFFFFFFFFu));
  auto* bloom = static_cast<TBloomingBasic*>(SpawnObject(*world, "TBloomingBasic", {0, 0, 640, 480, 1100}));
  ASSERT_NE(bloom, nullptr);
  world->Bloom = bloom;
  SetBloomParams(world.get(), 0, 0, 36, 23, 20);
  bloom->Move();
  TFrame off = Frame("bloom-off");
  EXPECT_GE(off.C(320, 240, 0), 250);
  const int ring = off.C(288 - 6, 240, 0);
  EXPECT_LE(ring, 2);
  DropMarkers();
  SetBloomParams(world.get(), 255, 0, 36, 23, 20);  // the scene's own setting
  bloom->Move();
  ASSERT_EQ(bloom->Parts[0]->Sprite->Color, 0x00FFFFFFu);
  TFrame on = Frame("bloom-on");
  // A glow around the square, fading with distance.
  EXPECT_GT(on.C(288 - 6, 240, 0), 20);
  EXPECT_GT(on.C(288 - 6, 240, 0), on.C(288 - 40, 240, 0));
  EXPECT_GE(on.C(320, 240, 0), 250);
}

}  // namespace
