// The 3D background on the gl device, read back after the world's frame: a
// billboard and a lit catalogue mesh where the camera's projection puts
// them, in the colours of their pictures and light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/BG3D.h"
#include "engine/base/Stream.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/QMlib9.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Art.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/Map3D.h"
#include "tools/fixtures/Mesh.h"
#include "support/GlWorld.h"

using namespace plat::gfx;

namespace {

constexpr uint32_t kGround = 0xFFC89664u;  // (200, 150, 100), the picture of mesh 0

int Ch(uint32_t c, int shift) { return int((c >> shift) & 255); }
int Luma(uint32_t c) { return Ch(c, 16) + Ch(c, 8) + Ch(c, 0); }

class BG3DGl : public vltest::GlWorldTest {
 protected:
  BG3DGl() { ShotsVariable = "VL_BG3D_SHOTS"; }
  // The program folder's map with a plain ground picture.
  void FillFolder() override {
    vlfix::ArchiveWriter w(false);
    for (const auto& [name, data] : vlfix::MapArchiveMembers()) {
      if (name == "bg3d_ground.bmp") w.Add(name, vlfix::EncodeBmp(vlfix::Image(256, 256, kGround)));
      else w.Add(name, data);
    }
    std::filesystem::create_directories(dir.File("Data"));
    w.Write(dir.File("Data/map.bin"));
  }
  void SetUp() override {
    GlWorldTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    world = std::make_unique<TOBJList>(bx.get());
    world->Background3D = std::make_unique<TBG3DManager>(*world);
    manager = static_cast<TBG3DManager*>(world->Background3D.get());
  }
  void TearDown() override {
    manager = nullptr;
    GlWorldTest::TearDown();
  }
  // The world's frame, then the back buffer.
  void DrawFrame() {
    world->Draw();
    static int n = 0;
    px = Shot("bg3d" + std::to_string(n++)).Px;
    ASSERT_EQ(px.size(), size_t(640 * 480));
  }
  uint32_t At(int x, int y) const { return px[size_t(y) * 640 + size_t(x)]; }
  // Where a world point lands on the 640 x 480 screen.
  void ScreenOf(float x, float y, float z, int& sx, int& sy) {
    ASSERT_TRUE(world->SceneManager->ProjectToScreen(MakeVector3(x, y, z), sx, sy));
  }

  TBG3DManager* manager = nullptr;
  std::vector<uint32_t> px;
};

vlfix::StageSpec Scene(float lightZ) {
  vlfix::StageSpec s;
  s.fov = 60;
  // Diffuse 0.6, no specular, ambient 0.3, the light along z.
  s.light = {0.6f, 0.6f, 0.6f, 0, 0, 0, 0.3f, 0.3f, 0.3f, 0, 0, lightZ};
  s.materials = {{1, 0, 1, 0, 10, 0, 0}};
  vlfix::StageEntry box;  // mesh 0: a unit cube with the ground picture
  box.type = 0;
  box.start = -1;
  box.x = 1.5f;
  box.z = 6;
  vlfix::StageEntry sign;  // billboard 258: white rim, blue inside, 128 x 64
  sign.type = 258;
  sign.x = -1.5f;
  sign.z = 6;
  sign.scaleX = sign.scaleY = sign.scaleZ = 1.0f / 64;  // 2 x 1 units
  s.entries = {box, sign};
  s.keys = {vlfix::StageKey{}};
  return s;
}

TEST_F(BG3DGl, BillboardAndLitMeshWhereTheCameraSeesThem) {
  manager->ApplyStage(vlfix::StageText(Scene(1)), "pixels.stg");
  manager->Update(0);
  ASSERT_NE(manager->Textures[10], nullptr);
  ASSERT_NE(manager->Textures[10]->Texture, nullptr);
  EXPECT_EQ(manager->Textures[10]->Width, 256u);
  DrawFrame();
  int bx0, by0, mx, my;
  ScreenOf(-1.5f, 0, 6, bx0, by0);
  ScreenOf(1.5f, 0, 5.5f, mx, my);  // the cube's front face
  ASSERT_LT(bx0, 300);
  ASSERT_GT(mx, 340);
  // The billboard's middle shows the blue of its picture, unlit.
  const uint32_t b = At(bx0, by0);
  EXPECT_NEAR(Ch(b, 16), 0x20, 6);
  EXPECT_NEAR(Ch(b, 8), 0x40, 6);
  EXPECT_NEAR(Ch(b, 0), 0xC0, 6);
  // Its size is 128 x 64 world units x 1/64 at depth 6: the white rim (the
  // last sixteenth of the width) lies inside that box, the clear colour just
  // outside it.
  int rx, ry;
  ScreenOf(-1.5f + 1.0f - 0.06f, 0, 6, rx, ry);
  EXPECT_GT(Luma(At(rx, by0)), 3 * 200) << std::hex << At(rx, by0);
  ScreenOf(-1.5f + 1.0f + 0.06f, 0, 6, rx, ry);
  EXPECT_LT(Luma(At(rx, by0)), 30) << std::hex << At(rx, by0);
  // The cube: its face turned to the light is lit, the screen beside it not.
  // Ambient 0.3 of the picture, plus 0.6 of it times the vertex colour
  // (the device takes a lit mesh's diffuse colour from its vertices).
  const uint32_t vc = vlfix::DistinctColor(0);
  const uint32_t lit = At(mx, my);
  for (int s : {16, 8, 0})
    EXPECT_NEAR(Ch(lit, s), Ch(kGround, s) * (0.3 + 0.6 * Ch(vc, s) / 255.0), 4) << "channel " << s << std::hex
                                                                                  << " " << lit;
  EXPECT_LT(Luma(At(mx, my - 120)), 30);
  // With the light from behind only the ambient part is left.
  // (On a loaded machine the device now and then gives back the frame
  // before; the new light must show within a few frames.)
  manager->ApplyStage(vlfix::StageText(Scene(-1)), "pixels.stg");
  manager->Update(0);
  auto ambientOnly = [&](uint32_t c) {
    for (int s : {16, 8, 0})
      if (std::abs(Ch(c, s) - Ch(kGround, s) * 0.3) > 3) return false;
    return true;
  };
  for (int frame = 0; frame < 4; ++frame) {
    DrawFrame();
    if (ambientOnly(At(mx, my))) break;
  }
  const uint32_t dark = At(mx, my);
  for (int s : {16, 8, 0})
    EXPECT_NEAR(Ch(dark, s), Ch(kGround, s) * 0.3, 3) << "channel " << s << std::hex << " " << dark;
}

// Objects moved under the overlay frame are drawn after the main tree with
// the linear fog on (from 5 to 10 units by default); the main tree has none.
TEST_F(BG3DGl, FogReachesOnlyTheOverlayPass) {
  TSceneManager* sm = world->SceneManager.get();
  ASSERT_NE(sm, nullptr);
  constexpr uint32_t kPaint = 0xFF28C850u;  // (40, 200, 80)
  TBXTexture paint(bx.get(), FormatsAlpha, 0, POOL_MANAGED, 1);
  paint.SetSize(4, 4);
  paint.FillRect(Rect{0, 0, 4, 4}, kPaint, false);
  TQMMesh mesh(bx.get());
  TMemoryStream ms(vlfix::EncodeMesh(vlfix::SquareMesh(1.0f)));
  mesh.LoadFromStream(ms);
  struct Place {
    float X, Z;
    bool Overlay;
    double Clear;  // share of the picture left after the fog
  };
  const Place places[] = {{-2.0f, 4.5f, true, 1.0}, {0.0f, 7.5f, true, 0.5}, {2.0f, 7.5f, false, 1.0}};
  std::vector<std::unique_ptr<TFrameManager>> objects;
  for (const Place& p : places) {
    objects.push_back(std::make_unique<TFrameManager>(sm, nullptr, &mesh, &paint, 0, false, false, false));
    if (p.Overlay) objects.back()->Frame->SetParent(sm->OverlayFrame);
    objects.back()->SetPosition(p.X, 0, p.Z);
  }
  DrawFrame();
  constexpr uint32_t kFog = 0xFF9F4242u;
  for (const Place& p : places) {
    int sx, sy;
    ScreenOf(p.X, 0, p.Z, sx, sy);
    const uint32_t c = At(sx, sy);
    for (int s : {16, 8, 0})
      EXPECT_NEAR(Ch(c, s), Ch(kPaint, s) * p.Clear + Ch(kFog, s) * (1 - p.Clear), 6)
          << "x " << p.X << " z " << p.Z << " channel " << s << std::hex << " " << c;
  }
}

}  // namespace
