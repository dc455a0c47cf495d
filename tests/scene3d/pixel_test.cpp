// What the 3D library draws on the gl device, read back from the screen:
// depth order and the 0..1 depth range, handedness and culling, fog at known
// distances, the alpha test at 128, the blending modes, and a 3D object
// drawn into the scene texture. Expectations are computed here from the
// scene's own numbers; a small tolerance covers the software rasteriser.
#include <cstdlib>
#include <functional>

#include "engine/graphics/BXTexture.h"
#include "platform/app/Window.h"
#include "scene3d_fixture.h"

namespace q3d {
namespace {

using namespace plat::gfx;

constexpr int kW = 320, kH = 240;

int Ch(uint32_t c, int shift) { return int((c >> shift) & 255); }

::testing::AssertionResult ColourNear(uint32_t got, uint32_t want, int tol = 3) {
  for (int s : {16, 8, 0})
    if (std::abs(Ch(got, s) - Ch(want, s)) > tol) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "got %06X, want %06X (tolerance %d)", got & 0xFFFFFF, want & 0xFFFFFF, tol);
      return ::testing::AssertionFailure() << buf;
    }
  return ::testing::AssertionSuccess();
}

uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

class PixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!GlContextAvailable(&why)) GTEST_SKIP() << "no OpenGL context: " << why;
    SetBackend(Backend::Gl);
    BrennoxLogState() = TBrennoxLogState{};
    dir_ = std::make_unique<vlfix::TempDir>("vl-q3d-gl");
    BrennoxSetLogPath(dir_->File("Brennox_DebugLog.txt"));
    std::string err;
    window_.reset(plat::app::Window::Create("scene3d", kW, kH, &err));
    ASSERT_NE(window_, nullptr) << err;
    device_ = std::make_unique<TBrennox>(window_.get());
    device_->DebugOption = {bxoDebugMessage};
    device_->Loaded();
    device_->ToWindowMode(kW, kH, FormatsDepth, PRESENT_INTERVAL_IMMEDIATE, 1, 0, 0);
    ASSERT_NE(device_->Device, nullptr);
    ASSERT_NE(device_->DepthStencil, nullptr);
    white_ = std::make_unique<TBXTexture>(device_.get(), FormatsAlpha, 0, POOL_MANAGED, 1);
    white_->SetSize(4, 4);
    white_->FillRect(Rect{0, 0, 4, 4}, 0xFFFFFFFF, false);
  }
  void TearDown() override {
    objects_.clear();
    frames_.reset();
    scene_.reset();
    meshes_.clear();
    white_.reset();
    sm_.reset();
    device_.reset();
    window_.reset();
    BrennoxSetLogPath({});
    SetBackend(Backend::Null);
  }

  Device* Dev() { return device_->Device; }

  // A scene with a camera at the origin looking along +z and a top frame.
  void MakeScene() {
    scene_ = std::make_unique<TQMScene>(device_.get());
    frames_ = std::make_unique<TQMFrame>(nullptr);
    scene_->Camera = new TQMFrame(frames_.get());
  }

  TQMMesh* Mesh(const vlfix::MeshFile& f) {
    auto m = std::make_unique<TQMMesh>(device_.get());
    TMemoryStream s(vlfix::EncodeMesh(f));
    m->LoadFromStream(s);
    meshes_.push_back(std::move(m));
    return meshes_.back().get();
  }

  // An unlit square of side `size` facing the camera at (x, y, z).
  TQMFrame* Square(float size, uint32_t argb, float x, float y, float z, int32_t mode = rmOpaque) {
    auto* f = new TQMFrame(frames_.get());
    f->Mesh = Mesh(vlfix::SquareMesh(size, argb));
    f->SetTexture(white_.get());
    f->Lighting = false;
    f->RenderMode = mode;
    f->SetPosition(frames_.get(), MakeVector3(x, y, z));
    return f;
  }

  void Frame(uint32_t clear, const std::function<void()>& draw, uint32_t cull = CULL_CCW) {
    ASSERT_EQ(Dev()->BeginScene(), D3D_OK);
    Dev()->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, clear, 1.0f, 0);
    Dev()->SetRenderState(RS_CULLMODE, cull);
    draw();
    Dev()->EndScene();
    ASSERT_EQ(Dev()->Present(), D3D_OK);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadBackBuffer(Dev(), pixels_, w, h));
    ASSERT_EQ(w, uint32_t(kW));
    ASSERT_EQ(h, uint32_t(kH));
  }
  void RenderAll(uint32_t cull = CULL_CCW) {
    Frame(0xFF000000, [&] { scene_->RenderFrame(frames_.get(), true); }, cull);
  }
  uint32_t At(int x, int y) const { return pixels_[size_t(y) * kW + size_t(x)] | 0xFF000000u; }

  // Screen pixel of a camera-space point under the scene's projection.
  static void ScreenOf(const TQMScene& s, const TVector3& p, int& x, int& y) {
    TVector4 v = Vec4Transform(Vec3ToVec4(p), MatrixMultiply(s.Projection, s.ViewportMatrix));
    x = int(v.X / v.W);
    y = int(v.Y / v.W);
  }

  std::unique_ptr<vlfix::TempDir> dir_;
  std::unique_ptr<plat::app::Window> window_;
  std::unique_ptr<TBrennox> device_;
  std::unique_ptr<TBXTexture> white_;
  std::vector<std::unique_ptr<TQMMesh>> meshes_;
  std::unique_ptr<TQMScene> scene_;
  std::unique_ptr<TQMFrame> frames_;
  std::unique_ptr<TSceneManager> sm_;
  std::vector<std::unique_ptr<TFrameManager>> objects_;
  std::vector<uint32_t> pixels_;
};

TEST_F(PixelTest, NearerSurfacesHideFartherOnesWhateverTheOrder) {
  MakeScene();
  // Drawn near first, then far: the depth test keeps the near one.
  Square(4, 0xFFFF0000, -1, 0, 5);
  Square(4, 0xFF00FF00, 1, 0, 8);
  RenderAll();
  int lx, ly, rx, ry, mx, my;
  ScreenOf(*scene_, MakeVector3(-2.5f, 0, 5), lx, ly);  // only the near square
  ScreenOf(*scene_, MakeVector3(2.5f, 0, 8), rx, ry);   // only the far square
  ScreenOf(*scene_, MakeVector3(0, 0, 5), mx, my);      // where they overlap
  EXPECT_TRUE(ColourNear(At(lx, ly), Rgb(255, 0, 0)));
  EXPECT_TRUE(ColourNear(At(rx, ry), Rgb(0, 255, 0)));
  EXPECT_TRUE(ColourNear(At(mx, my), Rgb(255, 0, 0)));
  EXPECT_TRUE(ColourNear(At(2, 2), Rgb(0, 0, 0)));

  // The other way round.
  frames_->Children[1]->SetPosition(frames_.get(), MakeVector3(-1, 0, 8));
  frames_->Children[2]->SetPosition(frames_.get(), MakeVector3(1, 0, 5));
  RenderAll();
  EXPECT_TRUE(ColourNear(At(mx, my), Rgb(0, 255, 0)));
}

TEST_F(PixelTest, DepthRangeRunsFromTheNearToTheFarPlane) {
  MakeScene();
  scene_->SetProjection(true, 1.5707964f, 0.75f, 1.0f, 100.0f);
  Square(0.1f, 0xFFFF0000, 0, 0, 1.02f);   // just behind the near plane
  Square(40, 0xFF0000FF, 0, 0, 99.0f);     // just before the far plane
  Square(100, 0xFF00FF00, 0, 0, 101.0f);   // beyond it
  Square(0.04f, 0xFFFFFF00, 0.1f, 0, 0.99f);  // in front of the near plane
  RenderAll();
  EXPECT_TRUE(ColourNear(At(kW / 2, kH / 2), Rgb(255, 0, 0)));
  int x, y;
  ScreenOf(*scene_, MakeVector3(15, 0, 99), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 0, 255)));
  ScreenOf(*scene_, MakeVector3(35, 0, 101), x, y);  // outside the blue square: nothing
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 0, 0)));
  ScreenOf(*scene_, MakeVector3(0.1f, 0, 0.99f), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 0, 255)));
}

TEST_F(PixelTest, LeftHandedWithYUpAndBackFacesCulled) {
  MakeScene();
  Square(2, 0xFFFF0000, 3, 0, 10);   // right of the centre
  Square(2, 0xFF00FF00, 0, 3, 10);   // above it
  TQMFrame* back = Square(2, 0xFF0000FF, -3, 0, 10);
  back->SetTransform(back, MatrixRotationY(2048));  // turned away: its back faces the camera
  RenderAll();
  int x, y;
  ScreenOf(*scene_, MakeVector3(3, 0, 10), x, y);
  EXPECT_GT(x, kW / 2);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(255, 0, 0)));
  ScreenOf(*scene_, MakeVector3(0, 3, 10), x, y);
  EXPECT_LT(y, kH / 2);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 255, 0)));
  ScreenOf(*scene_, MakeVector3(-3, 0, 10), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 0, 0)));
  // Without culling the turned square shows.
  RenderAll(CULL_NONE);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 0, 255)));
}

TEST_F(PixelTest, FogReachesOnlyTheOverlayFrameAtKnownDistances) {
  sm_ = std::make_unique<TSceneManager>(device_.get());
  sm_->SetFog(0xFF0000FF, 5.0f, 10.0f);
  auto fogged = [&](float x, float z) {
    objects_.push_back(std::make_unique<TFrameManager>(sm_.get(), nullptr, Mesh(vlfix::SquareMesh(0.4f * z / 5,
                                                                                                   0xFFFFFFFF)),
                                                       white_.get(), rmOpaque, false, false, false));
    objects_.back()->SetPosition(x, 0, z);
    objects_.back()->Frame->SetParent(sm_->OverlayFrame);
  };
  fogged(-0.6f * 4, 4);      // before the fog starts
  fogged(0, 7.5f);           // half way
  fogged(0.6f * 12, 12);     // past its end
  // Outside the overlay frame nothing is fogged, even far away.
  objects_.push_back(std::make_unique<TFrameManager>(sm_.get(), nullptr, Mesh(vlfix::SquareMesh(2, 0xFFFFFFFF)),
                                                     white_.get(), rmOpaque, false, false, false));
  objects_.back()->SetPosition(0, 8, 20);
  Frame(0xFF000000, [&] { sm_->RenderScene(); });
  int x, y;
  ScreenOf(*sm_->Scene, MakeVector3(-0.6f * 4, 0, 4), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(255, 255, 255), 4));
  ScreenOf(*sm_->Scene, MakeVector3(0, 0, 7.5f), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(128, 128, 255), 6));
  ScreenOf(*sm_->Scene, MakeVector3(0.6f * 12, 0, 12), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 0, 255), 4));
  ScreenOf(*sm_->Scene, MakeVector3(0, 8, 20), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(255, 255, 255), 4));
}

TEST_F(PixelTest, AlphaTestPassesAbove128Only) {
  MakeScene();
  Square(1.5f, 0x7FFF0000, -2, 0, 10, rmAlphaTest);
  Square(1.5f, 0x80FF0000, 0, 0, 10, rmAlphaTest);
  Square(1.5f, 0x81FF0000, 2, 0, 10, rmAlphaTest);
  RenderAll();
  int x, y;
  ScreenOf(*scene_, MakeVector3(-2, 0, 10), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 0, 0)));
  ScreenOf(*scene_, MakeVector3(0, 0, 10), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(0, 0, 0)));
  ScreenOf(*scene_, MakeVector3(2, 0, 10), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(255, 0, 0)));
}

TEST_F(PixelTest, BlendModesAgainstAKnownBackground) {
  MakeScene();
  // A wide opaque background square, then one translucent square per mode
  // in front of it.
  Square(30, Rgb(100, 50, 20), 0, 0, 12);
  struct Case {
    int32_t mode;
    uint32_t colour;
    float x;
    uint32_t want;
  };
  const Case cases[] = {
      {rmAdditive, 0x80508CC8, -6, Rgb(100 + 40, 50 + 70, 20 + 100)},  // dst + src x alpha
      {rmAlphaBlend, 0x80508CC8, -2, Rgb((100 + 80) / 2, (50 + 140) / 2, (20 + 200) / 2)},
      {rmDarken, 0xFF804000, 2, Rgb(100 * 127 / 255, 50 * 191 / 255, 20)},  // dst x (1 - src)
      {rmMultiply, 0xFF80FF40, 6, Rgb(100 * 128 / 255, 50, 20 * 64 / 255)}, // dst x src
  };
  for (const Case& c : cases) Square(2, c.colour, c.x, 0, 10, c.mode);
  RenderAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    int x, y;
    ScreenOf(*scene_, MakeVector3(c.x, 0, 10), x, y);
    EXPECT_TRUE(ColourNear(At(x, y), c.want, 3));
  }
  int x, y;
  ScreenOf(*scene_, MakeVector3(0, 3, 12), x, y);
  EXPECT_TRUE(ColourNear(At(x, y), Rgb(100, 50, 20)));
}

TEST_F(PixelTest, ObjectOnTheLayerIsDrawnIntoTheSceneTexture) {
  sm_ = std::make_unique<TSceneManager>(device_.get());
  objects_.push_back(std::make_unique<TFrameManager>(sm_.get(), nullptr, Mesh(vlfix::SquareMesh(2, 0xFFFF0000)),
                                                     white_.get(), rmOpaque, false, false, true));
  objects_.back()->SetPosition(0, 0, 10);
  // Something in the main tree, which the texture pass leaves out.
  objects_.push_back(std::make_unique<TFrameManager>(sm_.get(), nullptr, Mesh(vlfix::SquareMesh(40, 0xFF00FF00)),
                                                     white_.get(), rmOpaque, false, false, false));
  objects_.back()->SetPosition(0, 0, 20);
  Frame(0xFF000000, [&] {
    sm_->RenderScene();
    sm_->RenderToSceneTexture();
  });
  EXPECT_TRUE(objects_[0]->WasDrawn());
  // The main tree reached the screen.
  EXPECT_TRUE(ColourNear(At(kW / 2, kH / 2), Rgb(0, 255, 0)));

  // The 256 x 128 texture (320 wide back buffer) holds the red square:
  // 76.5 degrees square projection, so 1 unit at depth 10 is
  // cot(38.25 deg) / 10 of the half size: 8.1 texels across, 4.1 down.
  TBXTexture* t = sm_->GetSceneTexture();
  ASSERT_EQ(t->TexWidth, 256u);
  ASSERT_EQ(t->TexHeight, 128u);
  Surface* s = nullptr;
  Surface* copy = nullptr;
  SurfaceDesc d{};
  ASSERT_EQ(t->Texture->GetSurfaceLevel(0, &s), D3D_OK);
  s->GetDesc(&d);
  ASSERT_EQ(Dev()->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, POOL_SYSTEMMEM, &copy), D3D_OK);
  ASSERT_EQ(Dev()->GetRenderTargetData(s, copy), D3D_OK);
  LockedRect lr{};
  ASSERT_EQ(copy->LockRect(&lr, nullptr, LOCK_READONLY), D3D_OK);
  auto texel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    return v | 0xFF000000u;
  };
  const float cot = 1 / std::tan(1.3351768f / 2);
  const float halfX = cot / 10 * 128, halfY = cot / 10 * 64;
  EXPECT_TRUE(ColourNear(texel(128, 64), Rgb(255, 0, 0)));
  EXPECT_TRUE(ColourNear(texel(128 + int(halfX * 0.7f), 64), Rgb(255, 0, 0)));
  EXPECT_TRUE(ColourNear(texel(128 + int(halfX * 1.4f), 64), Rgb(0, 0, 0)));
  EXPECT_TRUE(ColourNear(texel(128, 64 - int(halfY * 0.6f)), Rgb(255, 0, 0)));
  EXPECT_TRUE(ColourNear(texel(128, 64 - int(halfY * 1.6f)), Rgb(0, 0, 0)));
  EXPECT_TRUE(ColourNear(texel(3, 3), Rgb(0, 0, 0)));
  copy->UnlockRect();
  copy->Release();
  s->Release();
}

}  // namespace
}  // namespace q3d
