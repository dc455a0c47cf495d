// The filter layers, the scene layer and what reads it (rain, glass cubes),
// the bloom layer and the blade trail's screen capture on the gl device
// (Mesa's software renderer), in a world frame as the program draws it: the
// world's own pass markers, 3D passes, sort and render; nothing set on the
// device by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "effects/BladeTrace.h"
#include "effects/Filters.h"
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

// A full-screen picture: Texture stretched over 640 x 480 at a priority.
class TestPicture : public TOBJ {
 public:
  TestPicture(TOBJList* Owner, TBXTexture* Texture, uint16_t Priority) : TOBJ(Owner) {
    Name = "TestPicture";
    Group = GroupScreen;
    TJoint* j = AddBlankPart(0, 0, 0, 640, 480, Priority, sbAlpha);
    j->Sprite->AddPattern(Texture, 0, 0, uint16_t(Texture->Width), uint16_t(Texture->Height));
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
    MeshCubes[0] = nullptr;
    layerObjects.clear();
    meshes.clear();
    paints.clear();
    world.reset();
    bx.reset();
    window.reset();
    SetObjectFactoryLog(nullptr);
    ResetSettingsToDefaults();
    plat::fs::SetProgramFolderForTesting("");
    if (!oldCwd.empty()) {
      EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }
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
  // A render-target texture as it stands now, through a system-memory copy.
  TFrame ReadTarget(TBXTexture* t) {
    TFrame f;
    Surface* s = nullptr;
    Surface* copy = nullptr;
    SurfaceDesc d{};
    if (!t || !t->Texture || Failed(t->Texture->GetSurfaceLevel(0, &s))) {
      ADD_FAILURE() << "no render target to read";
      return f;
    }
    s->GetDesc(&d);
    EXPECT_EQ(bx->Device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, POOL_SYSTEMMEM, &copy), D3D_OK);
    LockedRect lr{};
    if (copy && bx->Device->GetRenderTargetData(s, copy) == D3D_OK &&
        copy->LockRect(&lr, nullptr, LOCK_READONLY) == D3D_OK) {
      f.W = d.Width;
      f.H = d.Height;
      f.Px.resize(size_t(f.W) * f.H);
      for (uint32_t y = 0; y < f.H; ++y)
        std::memcpy(&f.Px[size_t(y) * f.W], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, f.W * 4u);
      copy->UnlockRect();
    } else {
      ADD_FAILURE() << "the render target could not be read back";
    }
    if (copy) copy->Release();
    s->Release();
    return f;
  }
  // An unlit square of one vertex colour on the scene layer, facing the
  // layer's view at depth Z, drawn in render mode 0, with a texture of one
  // colour or none.
  TFrameManager* LayerSquare(float Size, uint32_t Argb, float Z, uint32_t PaintArgb = 0) {
    auto mesh = std::make_unique<TQMMesh>(bx.get());
    TMemoryStream ms(vlfix::EncodeMesh(vlfix::SquareMesh(Size, Argb)));
    mesh->LoadFromStream(ms);
    TBXTexture* paint = nullptr;
    if (PaintArgb) {
      paints.push_back(std::make_unique<TBXTexture>(bx.get(), FormatsAlpha, 0, POOL_MANAGED, 1));
      paint = paints.back().get();
      paint->SetSize(4, 4);
      paint->FillRect(Rect{0, 0, 4, 4}, PaintArgb, false);
    }
    layerObjects.push_back(std::make_unique<TFrameManager>(world->SceneManager.get(), nullptr, mesh.get(), paint,
                                                           0, false, false, true));
    meshes.push_back(std::move(mesh));
    layerObjects.back()->SetPosition(0, 0, Z);
    return layerObjects.back().get();
  }
  // A 256 x 256 picture whose red rises with the column and green with the
  // row, one step a texel: read anywhere, it tells where it was read.
  TBXTexture* Ramp() {
    paints.push_back(std::make_unique<TBXTexture>(bx.get(), FormatsAlpha, 0, POOL_MANAGED, 1));
    TBXTexture* t = paints.back().get();
    t->SetSize(256, 256);
    int32_t pitch = 0;
    void* bits = nullptr;
    EXPECT_EQ(t->BytesPerPixel, 4);
    if (t->BytesPerPixel == 4 && t->LockRect(0, nullptr, 0, pitch, bits)) {
      for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
          const uint32_t c = 0xFF000000u | x << 16 | y << 8;
          std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch) + x * 4u, &c, 4);
        }
      t->Unlock();
    }
    return t;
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
  std::vector<std::unique_ptr<TBXTexture>> paints;
  std::vector<std::unique_ptr<TQMMesh>> meshes;
  std::vector<std::unique_ptr<TFrameManager>> layerObjects;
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

// A 3D object on the scene layer is drawn with its own colours, whatever the
// sprite passes of the frame before left on the device: the rain filter
// binds the scene texture itself to the bump stage and leaves the capture
// stage on.
TEST_F(FiltersGl, ObjectOnTheSceneLayerKeepsItsColoursInTheWorldFrame) {
  ASSERT_NE(world->SceneManager, nullptr);
  TBXTexture* layer = world->TextureSceneLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->TexWidth, 512u);
  ASSERT_EQ(layer->TexHeight, 256u);
  // Vertex colour (64, 128, 192) times a texture of (128, 255, 64).
  LayerSquare(2, 0xFF4080C0u, 10, 0xFF80FF40u);
  ASSERT_NE(SpawnObject(*world, "TRainFilter"), nullptr);
  // 76.5 degrees across a square view: one unit at depth 10 is
  // cot(38.25 deg) / 10 of the half size, 32.5 texels across, 16.2 down.
  const double cot = 1.0 / std::tan(1.3351768 / 2);
  const int halfX = int(cot / 10 * 256), halfY = int(cot / 10 * 128);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame == 0 ? "first frame" : "second frame");
    Frame("layer-object");
    DropMarkers();
    TFrame t = ReadTarget(layer);
    ASSERT_EQ(t.W, 512u);
    for (auto [x, y] : {std::pair{256, 128}, {256 + halfX * 7 / 10, 128}, {256, 128 - halfY * 7 / 10}}) {
      EXPECT_NEAR(t.C(x, y, 0), 64 * 128 / 255, 3) << x << "," << y;
      EXPECT_NEAR(t.C(x, y, 1), 128, 3) << x << "," << y;
      EXPECT_NEAR(t.C(x, y, 2), 192 * 64 / 255, 3) << x << "," << y;
      EXPECT_EQ(t.Px[size_t(y) * t.W + size_t(x)] >> 24, 255u) << x << "," << y;
    }
    // Cleared around it.
    for (auto [x, y] : {std::pair{256 + halfX * 14 / 10, 128}, {256, 128 + halfY * 16 / 10}, {3, 3}, {508, 250}})
      EXPECT_EQ(t.Px[size_t(y) * t.W + size_t(x)], 0u) << x << "," << y;
  }
}

// The rain filter shows the screen as it was at the distortion capture,
// magnified about its pivot by its zoom and pushed by its bump map, the scene
// layer itself: the push at a pixel is the bump matrix (EffectAmount on its
// diagonal) times the layer's red and green there. Here the layer's left and
// right halves hold two flat colours, so the two halves of the screen move by
// two amounts (the right one past the capture's edge, where it mirrors); the
// layer's blue of one half, doubled by the capture stage, passes the
// capture's blue through.
TEST_F(FiltersGl, RainShowsTheCaptureZoomedAndPushedByItsLayer) {
  constexpr int kRedLeft = 16, kRedRight = 40, kGreen = 24;
  // Each fills its half of the layer's view.
  LayerSquare(100, 0xFF000080u | kRedLeft << 16 | kGreen << 8, 20)->SetPosition(-50, 0, 20);
  LayerSquare(100, 0xFF000080u | kRedRight << 16 | kGreen << 8, 20)->SetPosition(50, 0, 20);
  // The picture behind, drawn before the capture: two blue boxes 40 px wide
  // at x 200 and 480, y 240.
  for (int x : {200, 480}) world->Add(new TestSquare(world.get(), x, 240, 40, 20000, 0xFF0000FFu));
  auto* rain = SpawnObject(*world, "TRainFilter");
  ASSERT_NE(rain, nullptr);
  const TSpriteEX& s = *rain->Parts[0]->Sprite;
  ASSERT_EQ(s.EffectMode, 1);
  const double pushLeft = double(s.EffectAmount) * kRedLeft / 255.0;
  const double pushRight = double(s.EffectAmount) * kRedRight / 255.0;
  const double pushV = double(s.EffectAmount) * kGreen / 255.0;
  // No push a whole number of widths (which would show nothing).
  for (double p : {pushLeft, pushRight, pushV}) ASSERT_GT(std::abs(p - std::round(p)), 0.1) << p;
  Frame("rain-first");
  DropMarkers();
  TFrame f = Frame("rain");
  // Where a screen pixel reads the capture, in screen pixels: the second
  // coordinate (magnified about the pivot, held in 0..1) plus the push,
  // mirrored at the capture's edges.
  auto read = [](double p, double pivot, double zoom, double push, double size) {
    double t = std::clamp((pivot - (pivot - p) * zoom) / size, 0.0, 1.0) + push;
    t = std::fmod(std::abs(t), 2.0);
    return (t > 1.0 ? 2.0 - t : t) * size;
  };
  int inside[2] = {0, 0};
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) {
      if (std::abs(x - 320) < 8) continue;  // where the layer's two colours meet
      const bool right = x > 320;
      const double sx = read(x, s.X, s.EffectZoom, right ? pushRight : pushLeft, 640);
      const double sy = read(y, s.Y, s.EffectZoom, pushV, 480);
      // Distance into the nearer box (negative outside); the capture's
      // 2.5 px texels and the filtering blur the edges.
      double in = -1e9;
      for (double bx0 : {200.0, 480.0}) in = std::max(in, std::min({sx - bx0, bx0 + 40 - sx, sy - 240, 280 - sy}));
      if (in > 6) {
        ++inside[right];
        EXPECT_GE(f.C(x, y, 2), 240) << x << "," << y << " reads " << sx << "," << sy;
      } else if (in < -6) {
        EXPECT_LE(f.C(x, y, 2), 15) << x << "," << y << " reads " << sx << "," << sy;
      }
    }
  // Each half shows a box, moved by its own push.
  EXPECT_GT(inside[0], 40);
  EXPECT_GT(inside[1], 40);
  // Not where the boxes themselves are.
  EXPECT_LE(f.C(220, 260, 2), 15);
  EXPECT_LE(f.C(500, 260, 2), 15);
}

// Each quad of a blade trail shows the modulation capture at its own second
// coordinates: the band (X - 256) / 640 .. + 1/4 across, Y / 960 + 0.05 ..
// + 0.4 down from the blade's root, quad k at k / (4N) across, from the root
// (top) to the tip (bottom), whatever is behind the trail on the screen.
TEST_F(FiltersGl, BladeQuadsShowTheCaptureAtTheirSecondCoordinates) {
  world->ShootingEnabled = true;
  ASSERT_NE(TexFont, nullptr);
  TexFont->SetSize(256, 256);
  TexFont->FillRect(Rect{0, 0, 256, 256}, 0xFFFFFFFFu, false);
  world->Add(new TestPicture(world.get(), Ramp(), 20000));
  auto* holder = new TestSquare(world.get(), 400, 300, 8, 1000, 0x00000000u);
  world->Add(holder);
  TJoint* joint = holder->Parts[0];
  constexpr int kRadius = 150, kPoints = 32;
  auto* trace = new TBladeTrace(world.get(), joint, kRadius, kPoints, 0, holder);
  world->Add(trace);
  // A quarter turn in one step fans quads 0 to 14 out from the root.
  joint->Rotate(1024);
  trace->Move();
  const double X = trace->X, Y = trace->Y, N = trace->N;
  ASSERT_EQ(N, kPoints);
  const double l = (X - 256) / 640, h = Y / 960 + 0.05;
  // The capture the quads read is the frame before's.
  Frame("blade-first");
  DropMarkers();
  TFrame f = Frame("blade");
  const double a = 196.0 / 255.0;  // the quads' alpha
  // The ramp as the screen shows it at a logical point.
  auto rampR = [](double x) { return std::clamp(x * 256.0 / 640.0, 0.0, 255.0); };
  auto rampG = [](double y) { return std::clamp(y * 256.0 / 480.0, 0.0, 255.0); };
  int checked = 0;
  for (int k = 1; k <= 13; ++k) {
    const size_t i = size_t(k), n = size_t(k + 1);
    // On the way from the root (inner corner of sample k + 1) to the middle
    // of the tip edge: second coordinates move from corner 1 (u1, h) to the
    // middle of (u0, h + 0.4) and (u1, h + 0.4).
    const double u0 = l + k / (4 * N), u1 = l + (k + 1) / (4 * N);
    const double rx = trace->InnerX[n], ry = trace->InnerY[n];
    const double tx = (trace->OuterX[i] + trace->OuterX[n]) / 2, ty = (trace->OuterY[i] + trace->OuterY[n]) / 2;
    for (double t : {0.45, 0.75}) {
      const int px = int(std::lround(rx + (tx - rx) * t)), py = int(std::lround(ry + (ty - ry) * t));
      const double u = u1 + ((u0 + u1) / 2 - u1) * t, v = h + 0.4 * t;
      const double wantR = a * rampR(u * 640) + (1 - a) * rampR(px);
      const double wantG = a * rampG(v * 480) + (1 - a) * rampG(py);
      EXPECT_NEAR(f.C(px, py, 0), wantR, 6) << "quad " << k << " at " << px << "," << py;
      EXPECT_NEAR(f.C(px, py, 1), wantG, 6) << "quad " << k << " at " << px << "," << py;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 26);
  // Outside the fan the ramp shows as it is.
  EXPECT_NEAR(f.C(300, 200, 0), rampR(300), 4);
  EXPECT_NEAR(f.C(300, 200, 1), rampG(200), 4);
}

// The glass cubes behind the configuration screen, on the scene layer: lit
// by the scene's light, so their faces take different shades, and as
// translucent as their vertex alpha of 240 says.
TEST_F(FiltersGl, GlassCubesAreLitInTheSceneLayer) {
  auto cube = std::make_unique<TQMMesh>(bx.get());
  TMemoryStream ms(vlfix::EncodeMesh(vlfix::BoxMesh(0.5f)));
  cube->LoadFromStream(ms);
  MeshCubes[0] = cube.get();
  meshes.push_back(std::move(cube));
  // Where the menu backdrop puts the camera.
  world->SceneManager->SetCameraPosition(-20000, 0, 0);
  world->SceneManager->SetCameraAngles(0, 0, 0);
  ASSERT_NE(SpawnObject(*world, "TGlassCubeFilter", {1}), nullptr);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame == 0 ? "first frame" : "second frame");
    Frame("cubes");
    DropMarkers();
    TFrame t = ReadTarget(world->TextureSceneLayer());
    ASSERT_EQ(t.W, 512u);
    int covered = 0, dim = 0, bright = 0, otherAlpha = 0;
    for (uint32_t p : t.Px) {
      if (p == 0) continue;
      ++covered;
      if (p >> 24 != 240) ++otherAlpha;
      const uint32_t top = std::max({(p >> 16) & 255, (p >> 8) & 255, p & 255});
      if (top < 160) ++dim;
      if (top > 200) ++bright;
    }
    EXPECT_GT(covered, 500);
    EXPECT_EQ(otherAlpha, 0);
    // Faces turned from the light show little more than the ambient part.
    EXPECT_GT(dim, 50);
    EXPECT_GT(bright, 50);
  }
}

}  // namespace
