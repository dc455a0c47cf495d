// The work the frame leaves out because it changes no pixel, on the gl
// device (Mesa's software renderer) in a world frame as the program draws
// it: every frame drawn twice, with the leaving out switched off and on, and
// the two back buffers compared pixel for pixel. The scene holds what is
// left out: sprites at colour alpha 0 in every blend mode (the scroll blur's
// strips among them) over a picture, on the back buffer and in both effect
// layers; the effect layers' composites with their layers holding a little,
// something at an edge (where the reads wrap), nothing, and under a turned
// and zoomed camera; the scene texture read on screen while its layer draws
// something and then nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "effects/ScreenFx.h"
#include "engine/base/Stream.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/QMlib9.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/Mesh.h"
#include "tools/fixtures/TempDir.h"

using namespace plat::gfx;

namespace {

// A sprite object: one part at (X, Y), W x H, showing Texture (whole) or
// untextured, in a colour.
class TestPart : public TOBJ {
 public:
  TestPart(TOBJList* Owner, int X_, int Y_, int W, int H, uint16_t Priority, uint8_t Blend, uint32_t Color,
           TBXTexture* Texture)
      : TOBJ(Owner) {
    Name = "TestPart";
    Group = GroupScreen;
    TJoint* j = AddBlankPart(0, X_, Y_, W, H, Priority, Blend);
    if (Texture) j->Sprite->AddPattern(Texture, 0, 0, uint16_t(Texture->Width), uint16_t(Texture->Height));
    j->Sprite->SetColor(Color);
  }
  TSpriteEX& Sprite() { return *Parts[0]->Sprite; }
};

class IdleWorkGl : public testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    SetBackend(Backend::Gl);
    std::string err;
    window.reset(plat::app::Window::Create("idle work test", 640, 480, &err));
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
    ASSERT_TRUE(world->Sprites && world->SceneManager);
    world->Sprites->DrawEnabled = 1;
    ASSERT_NE(world->TextureAlphaLayer(), nullptr);
    ASSERT_NE(world->TextureAdditiveLayer(), nullptr);
  }
  void TearDown() override {
    TexStageTunnel = nullptr;
    layerObjects.clear();
    meshes.clear();
    world.reset();
    paints.clear();
    bx.reset();
    window.reset();
    SetObjectFactoryLog(nullptr);
    ResetSettingsToDefaults();
    plat::fs::SetProgramFolderForTesting("");
    if (!oldCwd.empty()) {
      EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }
  }

  std::vector<uint32_t> Draw(bool skip) {
    world->Sprites->SkipIdleWork = skip;
    world->SceneManager->SkipIdleWork = skip;
    world->Sprites->Clear();
    world->Draw();
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(ReadBackBuffer(bx->Device, px, w, h));
    EXPECT_EQ(w, 640u);
    // The markers of both drawings go; the world's objects stay.
    for (TOBJ* o : world->Items)
      if (o->Name == "TDummy") o->Kill();
    world->FreeDeadObjects();
    return px;
  }
  // The frame both ways: every pixel the same, and the first that is not
  // named.
  void Same(const char* what) {
    SCOPED_TRACE(what);
    const std::vector<uint32_t> all = Draw(false);
    const std::vector<uint32_t> cut = Draw(true);
    ASSERT_EQ(all.size(), cut.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] != cut[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at (" << first % 640 << ", " << first / 640 << "): " << std::hex << all[first]
                          << " drawn whole, " << cut[first] << " with the idle work left out";
    // The frame shows something: a blank screen would compare equal too.
    size_t lit = 0;
    for (uint32_t p : cut) lit += (p & 0xFFFFFFu) != 0;
    EXPECT_GT(lit, all.size() / 2);
  }
  // A texture of W x H whose colour and alpha change from texel to texel.
  TBXTexture* Pattern(uint32_t W, uint32_t H) {
    paints.push_back(std::make_unique<TBXTexture>(bx.get(), FormatsAlpha, 0, POOL_MANAGED, 1));
    TBXTexture* t = paints.back().get();
    t->SetSize(W, H);
    int32_t pitch = 0;
    void* bits = nullptr;
    EXPECT_EQ(t->BytesPerPixel, 4);
    if (t->BytesPerPixel == 4 && t->LockRect(0, nullptr, 0, pitch, bits)) {
      for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
          const uint32_t c = uint32_t(128 + (x * 7 + y * 3) % 128) << 24 | (x * 5 % 256) << 16 |
                             (y * 9 % 256) << 8 | ((x + y) * 3 % 256);
          std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch) + x * 4u, &c, 4);
        }
      t->Unlock();
    }
    return t;
  }
  TestPart* Part(int x, int y, int w, int h, uint16_t priority, uint8_t blend, uint32_t color, TBXTexture* tex) {
    auto* p = new TestPart(world.get(), x, y, w, h, priority, blend, color, tex);
    world->Add(p);
    return p;
  }
  // A square on the scene layer in front of its view.
  TFrameManager* LayerSquare() {
    auto mesh = std::make_unique<TQMMesh>(bx.get());
    TMemoryStream ms(vlfix::EncodeMesh(vlfix::SquareMesh(2, 0xFF4080C0u)));
    mesh->LoadFromStream(ms);
    layerObjects.push_back(std::make_unique<TFrameManager>(world->SceneManager.get(), nullptr, mesh.get(), nullptr,
                                                           0, false, false, true));
    meshes.push_back(std::move(mesh));
    layerObjects.back()->SetPosition(0, 0, 10);
    return layerObjects.back().get();
  }

  vlfix::TempDir dir{"vl-idle-gl"};
  std::string oldCwd;
  std::unique_ptr<plat::app::Window> window;
  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TOBJList> world;
  std::vector<std::unique_ptr<TBXTexture>> paints;
  std::vector<std::unique_ptr<TQMMesh>> meshes;
  std::vector<std::unique_ptr<TFrameManager>> layerObjects;
};

TEST_F(IdleWorkGl, FramesDrawnWithAndWithoutTheIdleWorkAreTheSame) {
  TBXTexture* picture = Pattern(64, 64);
  // The screen behind everything.
  Part(0, 0, 640, 480, 24000, sbAlpha, 0xFFFFFFFFu, picture);
  // What the layers hold: a square in each, away from the edges.
  TestPart* inAlpha = Part(100, 330, 80, 60, 60000, sbAlpha, 0xFFFF4020u, picture);
  TestPart* inAdd = Part(400, 300, 90, 70, 30000, sbAdd, 0xFF20FF40u, picture);
  ASSERT_NE(SpawnObject(*world, "TAlphaEffectFilter"), nullptr);
  ASSERT_NE(SpawnObject(*world, "TAddEffectFilter"), nullptr);
  // The scene texture on screen (its own picture, at half strength).
  TBXTexture* scene = world->TextureSceneLayer();
  ASSERT_NE(scene, nullptr);
  Part(0, 0, 640, 480, 23000, sbAdd, 0x80FFFFFFu, scene);
  LayerSquare();

  Same("the layers hold a square each, the scene layer a square");
  // Colour without alpha in every blend mode, textured and not, on the
  // back buffer and in both layers.
  for (uint8_t blend = sbNone; blend <= sbMultiply; ++blend) {
    const int x = 20 + 70 * blend;
    Part(x, 40, 64, 64, 11000, blend, 0x00C08040u, picture);
    Part(x, 120, 64, 64, 11000, blend, 0x00C08040u, nullptr);
    Part(x, 200, 64, 64, 60000, blend, 0x0040C080u, picture);
    Part(x, 280, 64, 64, 30000, blend, 0x0080C040u, picture);
  }
  // The scroll blur's strips, faded in from nothing.
  TexStageTunnel = Pattern(512, 512);
  ASSERT_NE(SpawnObject(*world, "TStage2ScrollBlur"), nullptr);
  Same("with the sprites at alpha 0");
  layerObjects.clear();  // the scene layer empty: cleared once, then left
  Same("the scene layer emptied");
  Same("the scene layer still empty");
  // Squares across the layers' edges (left and top, right and bottom):
  // their reads wrap.
  inAlpha->Parts[0]->MoveTo(-20, -10);
  inAdd->Parts[0]->MoveTo(600, 440);
  Same("squares across the layers' edges");
  // The camera maps about its centre in each target's own pixels: these
  // land inside the layers.
  inAlpha->Parts[0]->MoveTo(60, -220);
  inAdd->Parts[0]->MoveTo(-40, -260);
  world->Sprites->CameraAngle = 300;
  world->Sprites->CameraZoomX = 1.3f;
  world->Sprites->CameraZoomY = 1.3f;
  world->Sprites->CameraCentreX = 320;
  world->Sprites->CameraCentreY = 240;
  Same("the camera turned and zoomed");
  world->Sprites->CameraAngle = 0;
  world->Sprites->CameraZoomX = world->Sprites->CameraZoomY = 1.0f;
  world->Sprites->CameraCentreX = world->Sprites->CameraCentreY = 0;
  inAlpha->Sprite().Visible = 0;
  inAdd->Sprite().Visible = 0;
  Same("the layers hold nothing but the idle sprites");
}

}  // namespace
