// The scene manager (camera, light, fog, projection, scene texture, screen
// mapping, passes) and 3D objects on the null device.
#include <cmath>

#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/BXTexture.h"
#include "scene3d_fixture.h"

namespace q3d {
namespace {

using namespace plat::gfx;

class SceneManagerTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    MakeDevice();
    box = LoadMesh(vlfix::BoxMesh(0.5f));
    ClearCalls();
    sm = std::make_unique<TSceneManager>(device.get());
  }
  void TearDown() override {
    objects.clear();
    sm.reset();
    box.reset();
    Scene3DTest::TearDown();
  }

  TFrameManager* Object(float x, float y, float z, int32_t mode = 0, TFrameManager* parent = nullptr,
                        bool onLayer = false, TQMMesh* mesh = nullptr) {
    objects.push_back(std::make_unique<TFrameManager>(sm.get(), parent, mesh ? mesh : box.get(), nullptr, mode, true,
                                                      true, onLayer));
    objects.back()->SetPosition(x, y, z);
    return objects.back().get();
  }

  void Pass(void (TSceneManager::*pass)()) {
    ASSERT_EQ(Dev()->BeginScene(), D3D_OK);
    (sm.get()->*pass)();
    Dev()->EndScene();
  }

  std::vector<float> DrawnX() {
    std::vector<float> xs;
    for (size_t i : Find("DrawIndexedPrimitive")) xs.push_back(WorldTranslationAt(i).X);
    return xs;
  }

  static TMatrix4 Rotation3(const TMatrix4& m) { return MatrixRotationPart(m); }

  std::unique_ptr<TQMMesh> box;
  std::unique_ptr<TSceneManager> sm;
  std::vector<std::unique_ptr<TFrameManager>> objects;
};

TEST_F(SceneManagerTest, CreationBuildsTreeLightFogAndSceneTexture) {
  ASSERT_NE(sm->RootFrame, nullptr);
  EXPECT_EQ(sm->LayerFrame->Parent, sm->RootFrame);
  EXPECT_EQ(sm->CameraRig->Parent, sm->RootFrame);
  EXPECT_EQ(sm->CameraFrame->Parent, sm->CameraRig);
  EXPECT_EQ(sm->OverlayFrame->Parent, sm->RootFrame);
  EXPECT_EQ(sm->Scene->Camera, sm->CameraFrame);
  EXPECT_TRUE(MatrixNear(sm->CameraFrame->GetWorldMatrix(), MatrixIdentity()));

  ASSERT_NE(sm->Light, nullptr);
  EXPECT_TRUE(sm->Light->Enabled);
  EXPECT_TRUE(sm->Light->AutoApply);
  EXPECT_FLOAT_EQ(sm->Light->Light.Ambient.r, 0.3f);
  EXPECT_FLOAT_EQ(sm->Light->Light.Specular.g, 1);
  EXPECT_FLOAT_EQ(sm->Light->Light.Direction.x, 1);
  EXPECT_EQ(Count("LightEnable"), 1);

  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGCOLOR), 0xFF9F4242);
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGSTART), FloatBits(5.0f));
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGEND), FloatBits(10.0f));
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGVERTEXMODE), int64_t(FOG_LINEAR));
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGENABLE), -1);
  EXPECT_EQ(StateBefore(Calls().size(), RS_SPECULARMATERIALSOURCE), int64_t(MCS_MATERIAL));

  EXPECT_NEAR(sm->FieldOfView, 3.14159265f / 2, 1e-6);
  EXPECT_FLOAT_EQ(sm->NearPlane, 0.01f);
  EXPECT_NEAR(sm->Scene->FarZ, 100000.0f, 1e-2);
  EXPECT_NEAR(sm->Scene->Aspect, 0.75f, 1e-6);
  ASSERT_NE(sm->SceneTexture, nullptr);
  EXPECT_EQ(sm->SceneTexture->TexWidth, 512u);
  EXPECT_EQ(sm->SceneTexture->TexHeight, 256u);
  EXPECT_EQ(sm->SceneTexture->Usage, USAGE_RENDERTARGET);
  EXPECT_NE(sm->SceneSurface, nullptr);
  EXPECT_EQ(sm->GetSceneTexture(), sm->SceneTexture);

  // 1 unit at depth 10 is 32 logical pixels across (90 degrees over 640).
  EXPECT_FLOAT_EQ(sm->CalibratedDepth, 10);
  EXPECT_NEAR(sm->UnitsPerPixelX, 1.0f / 32, 1e-6);
  EXPECT_NEAR(sm->UnitsPerPixelY, -1.0f / 32, 1e-6);
}

TEST_F(SceneManagerTest, CameraAnglesAreStoredModulo4096AndRebuiltEachTime) {
  sm->SetCameraAngles(4096 + 5, -1, 8191);
  EXPECT_EQ(sm->CameraAngleX, 5);
  EXPECT_EQ(sm->CameraAngleY, 4095);
  EXPECT_EQ(sm->CameraAngleZ, 4095);

  // Roll, then pitch, then yaw: Rz.Rx.Ry as a row-vector product.
  sm->SetCameraAngles(100, 200, 300);
  const TMatrix4 expected = MatrixMultiply(MatrixMultiply(MatrixRotationZ(300), MatrixRotationX(100)),
                                           MatrixRotationY(200));
  EXPECT_TRUE(MatrixNear(Rotation3(sm->CameraFrame->LocalMatrix), expected));
  // Many small turns land exactly where one large one does.
  sm->SetCameraAngles(0, 0, 0);
  for (int i = 0; i < 1000; ++i) sm->RotateCamera(1, 2, 3);
  EXPECT_EQ(sm->CameraAngleX, 1000);
  EXPECT_EQ(sm->CameraAngleY, 2000);
  EXPECT_EQ(sm->CameraAngleZ, 3000);
  TSceneManager direct(device.get());
  direct.SetCameraAngles(1000, 2000, 3000);
  EXPECT_TRUE(MatrixNear(sm->CameraFrame->LocalMatrix, direct.CameraFrame->LocalMatrix, 0));
}

TEST_F(SceneManagerTest, ScreenProjectionFollowsTheCamera) {
  int32_t x = 0, y = 0;
  EXPECT_TRUE(sm->ProjectToScreen(MakeVector3(0, 0, 10), x, y));
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  EXPECT_TRUE(sm->ProjectToScreen(MakeVector3(1, 1, 10), x, y));
  EXPECT_EQ(x, 352);
  EXPECT_EQ(y, 208);

  // A quarter turn about y: the camera looks along +x.
  sm->SetCameraAngles(0, 1024, 0);
  EXPECT_TRUE(VecNear(TransformNormal(MakeVector3(0, 0, 1), sm->CameraFrame->GetWorldRotation()),
                      MakeVector3(1, 0, 0)));
  EXPECT_TRUE(sm->ProjectToScreen(MakeVector3(10, 0, 0), x, y));
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  EXPECT_FALSE(sm->ProjectToScreen(MakeVector3(0, 0, 0), x, y));  // in the camera's plane

  // Moving the rig moves the view, not its direction.
  sm->SetCameraPosition(5, 6, 7);
  sm->MoveCamera(1, 0, 0);
  EXPECT_TRUE(VecNear(sm->GetCameraPosition(), MakeVector3(6, 6, 7)));
  EXPECT_TRUE(sm->ProjectToScreen(MakeVector3(16, 6, 7), x, y));
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
}

TEST_F(SceneManagerTest, ScreenToWorldLandsUnderTheScreenPoint) {
  sm->SetCameraPosition(3, -2, 50);
  sm->SetCameraAngles(200, 3000, 100);
  const float points[][2] = {{320, 240}, {0, 0}, {639, 479}, {100, 400}, {600, 20}};
  for (const auto& p : points) {
    const TVector3 w = sm->ScreenToWorld(p[0], p[1]);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(sm->ProjectToScreen(w, x, y));
    EXPECT_EQ(x, int32_t(p[0]));
    EXPECT_EQ(y, int32_t(p[1]));
    // At the calibrated depth along the view.
    const TVector3 local = TransformPoint(w, sm->CameraFrame->GetInverseWorld());
    EXPECT_NEAR(local.Z, 10, 1e-3);
  }
}

TEST_F(SceneManagerTest, SceneTextureSizeFollowsTheBackBuffer) {
  struct Case {
    int w, h;
    uint32_t tw, th;
  };
  const Case cases[] = {{1280, 960, 1024, 512}, {1024, 768, 1024, 512}, {800, 600, 512, 256},
                        {640, 480, 512, 256},   {513, 400, 512, 256},   {512, 384, 256, 128},
                        {320, 240, 256, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    sm->ReleaseSceneTexture();
    EXPECT_EQ(sm->SceneTexture, nullptr);
    EXPECT_EQ(sm->SceneSurface, nullptr);
    device->ToWindowMode(c.w, c.h, FormatsDepth, 0, 1, 0, 0);
    sm->CreateSceneTexture();
    EXPECT_EQ(sm->ScreenWidth, c.w);
    EXPECT_EQ(sm->ScreenHeight, c.h);
    ASSERT_NE(sm->SceneTexture, nullptr);
    EXPECT_EQ(sm->SceneTexture->TexWidth, c.tw);
    EXPECT_EQ(sm->SceneTexture->TexHeight, c.th);
    EXPECT_NE(sm->SceneSurface, nullptr);
  }
}

TEST_F(SceneManagerTest, NearPlaneWaitsForTheNextPass) {
  const TMatrix4 before = sm->Scene->Projection;
  sm->SetNearPlane(1.0f);
  EXPECT_FLOAT_EQ(sm->Scene->NearZ, 0.01f);
  EXPECT_TRUE(MatrixNear(sm->Scene->Projection, before, 0));
  Pass(&TSceneManager::RenderToSceneTexture);
  EXPECT_FLOAT_EQ(sm->Scene->NearZ, 1.0f);
  sm->SetFieldOfView(60);
  EXPECT_NEAR(sm->Scene->Projection(0, 0), 1 / std::tan(3.14159265f / 6), 1e-5);
}

// The field of view and the projection scales are the wide results rounded
// once to float, not the sum of float roundings (which is off in the last
// bit for many whole degrees).
TEST_F(SceneManagerTest, FieldOfViewAndScalesAreRoundedOnce) {
  constexpr long double kPiWide = 3.141592653589793238462643383279502884L;
  for (int degrees : {1, 2, 3, 45, 60, 77, 90, 120}) {
    SCOPED_TRACE(degrees);
    sm->SetFieldOfView(degrees);
    const float fov = static_cast<float>(static_cast<long double>(degrees) / 180.0L * kPiWide);
    EXPECT_EQ(sm->FieldOfView, fov);
    const float xs = static_cast<float>(1.0L / std::tan(static_cast<long double>(fov) / 2));
    EXPECT_EQ(sm->Scene->Projection(0, 0), xs);
    const float aspect = float(sm->ScreenHeight) / float(sm->ScreenWidth);
    const float ys = static_cast<float>(static_cast<long double>(xs) / aspect);
    EXPECT_EQ(sm->Scene->Projection(1, 1), ys);
    EXPECT_EQ(sm->Scene->VerticalFov, static_cast<float>(2.0L * std::atan(1.0L / ys)));
  }
  // The float sum really differs for one degree.
  EXPECT_NE(float(1) / 180.0f * 3.14159265358979f, static_cast<float>(1.0L / 180.0L * kPiWide));
}

TEST_F(SceneManagerTest, SceneTexturePassDrawsTheLayerIntoTheTexture) {
  Object(0, 0, 10, 0, nullptr, true);   // on the layer
  Object(5, 0, 10, 0, nullptr, false);  // in the main tree
  ClearCalls();
  Pass(&TSceneManager::RenderToSceneTexture);
  const std::vector<size_t> targets = Find("SetRenderTarget");
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(Calls()[targets[0]].args[1], uint64_t(reinterpret_cast<uintptr_t>(sm->SceneSurface)));
  EXPECT_EQ(Calls()[targets[1]].args[1], uint64_t(reinterpret_cast<uintptr_t>(device->GetBackBuffer(0))));
  EXPECT_EQ(DrawnX(), (std::vector<float>{0}));
  const size_t draw = Find("DrawIndexedPrimitive").at(0);
  EXPECT_GT(draw, targets[0]);
  EXPECT_LT(draw, targets[1]);
  // Viewport of the texture, a clear of colour and depth, 76.5 degrees square.
  size_t viewport = 0;
  for (size_t i : Find("SetViewport"))
    if (i > targets[0] && i < draw) viewport = i;
  ASSERT_NE(viewport, 0u);
  EXPECT_EQ(Calls()[viewport].args[2], 512u);
  EXPECT_EQ(Calls()[viewport].args[3], 256u);
  const size_t clear = Find("Clear").at(0);
  EXPECT_GT(clear, targets[0]);
  EXPECT_EQ(Calls()[clear].args.at(1), uint64_t(CLEAR_TARGET | CLEAR_ZBUFFER));
  EXPECT_EQ(Calls()[clear].args.at(3), FloatBits(1.0f));
  bool sawSquare = false;
  for (size_t i : Find("SetTransform")) {
    const auto& a = Calls()[i].args;
    if (i > targets[0] && i < draw && a[0] == TS_PROJECTION) {
      const float xs = BitsFloat(uint32_t(a[1])), ys = BitsFloat(uint32_t(a[6]));
      EXPECT_NEAR(xs, 1 / std::tan(1.3351768f / 2), 1e-5);
      EXPECT_NEAR(ys, xs, 1e-5);
      sawSquare = true;
    }
  }
  EXPECT_TRUE(sawSquare);
  // Afterwards the game's projection and viewport are back.
  EXPECT_NEAR(sm->Scene->Projection(0, 0), 1.0f, 1e-6);
  EXPECT_EQ(sm->Scene->Viewport.Width, 640u);
}

TEST_F(SceneManagerTest, OnlyTheOverlayFrameIsFogged) {
  TFrameManager* plain = Object(1, 0, 10);
  TFrameManager* fogged = Object(2, 0, 10);
  fogged->Frame->SetParent(sm->OverlayFrame);
  Object(3, 0, 10, 0, nullptr, true);  // layer: not in this pass
  ClearCalls();
  Pass(&TSceneManager::RenderScene);
  EXPECT_EQ(DrawnX(), (std::vector<float>{1, 2}));
  const std::vector<size_t> draws = Find("DrawIndexedPrimitive");
  EXPECT_NE(StateBefore(draws[0], RS_FOGENABLE), 1);
  EXPECT_EQ(StateBefore(draws[1], RS_FOGENABLE), 1);
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGENABLE), 0);
  EXPECT_EQ(StateBefore(draws[0], RS_CULLMODE), int64_t(CULL_CCW));
  EXPECT_EQ(sm->LayerFrame->HiddenMode, 0);
  EXPECT_EQ(sm->OverlayFrame->HiddenMode, 0);
  EXPECT_TRUE(plain->WasDrawn());
}

// The scene texture's clear is left out while the texture holds only its
// last clear and the layer draws nothing: after the texture is made or
// restored, while the layer draws and on the pass after it drew, it clears.
TEST_F(SceneManagerTest, SceneTextureClearIsLeftOutWhileItHoldsOnlyItsLastClear) {
  const auto clears = [&] {
    ClearCalls();
    Pass(&TSceneManager::RenderToSceneTexture);
    return Count("Clear");
  };
  EXPECT_EQ(clears(), 1) << "a new texture holds nothing known";
  EXPECT_EQ(clears(), 0);
  EXPECT_EQ(clears(), 0);
  Object(5, 0, 10);  // the main tree draws nothing into it
  EXPECT_EQ(clears(), 0);
  Object(0, 0, 10, 0, nullptr, true);  // on the layer
  EXPECT_EQ(clears(), 1);
  EXPECT_EQ(clears(), 1);
  objects.clear();
  EXPECT_EQ(clears(), 1) << "what the layer drew is cleared away";
  EXPECT_EQ(clears(), 0);
  ASSERT_TRUE(device->ResetDevice());
  EXPECT_EQ(clears(), 1) << "a restored texture holds nothing known";
  EXPECT_EQ(clears(), 0);
  sm->SkipIdleWork = false;
  EXPECT_EQ(clears(), 1);
  EXPECT_EQ(clears(), 1);
}

TEST_F(SceneManagerTest, DeviceResetKeepsSceneTextureAndFog) {
  sm->SetFog(0xFF112233, 7, 70);
  ClearCalls();
  // The scene texture is a default-pool render target: holding its surface
  // across the reset would make the reset fail.
  ASSERT_TRUE(device->ResetDevice());
  EXPECT_TRUE(device->Ready());
  ASSERT_NE(sm->SceneSurface, nullptr);
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGCOLOR), 0xFF112233);
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGSTART), FloatBits(7.0f));
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGEND), FloatBits(70.0f));
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGVERTEXMODE), int64_t(FOG_LINEAR));
  EXPECT_EQ(StateBefore(Calls().size(), RS_SPECULARMATERIALSOURCE), int64_t(MCS_MATERIAL));
  // The texture pass still reaches the new texture.
  Object(0, 0, 10, 0, nullptr, true);
  ClearCalls();
  Pass(&TSceneManager::RenderToSceneTexture);
  EXPECT_EQ(Count("DrawIndexedPrimitive"), 1);
  // A second reset works as well.
  EXPECT_TRUE(device->ResetDevice());

  // A display-mode change with the world's release and restore around it.
  sm->ReleaseSceneTexture();
  device->ToWindowMode(1024, 768, FormatsDepth, 0, 1, 0, 0);
  ClearCalls();
  sm->CreateSceneTexture();
  EXPECT_EQ(StateBefore(Calls().size(), RS_FOGCOLOR), 0xFF112233);
  EXPECT_EQ(sm->SceneTexture->TexWidth, 1024u);
}

TEST_F(SceneManagerTest, BillboardsAndSceneOverlays) {
  TFrameManager* anchor = Object(0, 0, 10);
  const TQMUVRect uv{0.25f, 0.5f, 0.75f, 1.0f};
  sm->AddBillboard(anchor->Frame, uv, 1, 2, 3, 4, 6, 0x80, nullptr, rmAdditive, true, false);
  sm->AddBillboard(anchor->Frame, uv, 0, 0, 0, 2, 2, 0xFF, nullptr, rmAdditive, false, true);
  ASSERT_EQ(sm->Scene->TranslucentQueue->QuadCount(), 1);
  ASSERT_EQ(sm->Scene->OverlayQueue->QuadCount(), 1);
  const TQMQuadItem& q = sm->Scene->TranslucentQueue->Quads[0];
  EXPECT_EQ(q.Frame, anchor->Frame);
  EXPECT_FLOAT_EQ(q.Anchor.X, 1);
  EXPECT_FLOAT_EQ(q.Anchor.Z, 3);
  EXPECT_FLOAT_EQ(q.Anchor.W, 1);
  EXPECT_EQ(q.ScaleWithDistance, 1);
  EXPECT_EQ(q.LinearFilter, 1);
  EXPECT_EQ(q.AddressU, uint32_t(TADDRESS_CLAMP));
  const float corners[4][4] = {{-2, -3, 0.25f, 0.5f}, {2, -3, 0.75f, 0.5f}, {-2, 3, 0.25f, 1}, {2, 3, 0.75f, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.Vertices[i].X, corners[i][0]);
    EXPECT_FLOAT_EQ(q.Vertices[i].Y, corners[i][1]);
    EXPECT_FLOAT_EQ(q.Vertices[i].U, corners[i][2]);
    EXPECT_FLOAT_EQ(q.Vertices[i].V, corners[i][3]);
    EXPECT_EQ(q.Vertices[i].Diffuse, 0x80FFFFFFu);
  }
  // A full-screen overlay on the 512 x 256 scene texture.
  sm->AddSceneOverlay(640, 480, 0, 0, TQMUVRect{}, 0xFF, nullptr, rmOpaque);
  ASSERT_EQ(sm->Scene->OverlayQueue->ScreenCount(), 1);
  const TQMScreenItem& s = sm->Scene->OverlayQueue->Screens[0];
  EXPECT_FLOAT_EQ(s.Position.X, -16);
  EXPECT_FLOAT_EQ(s.Position.Y, -16);
  EXPECT_FLOAT_EQ(s.Vertices[3].X, 512);
  EXPECT_FLOAT_EQ(s.Vertices[3].Y, 256);
  EXPECT_FLOAT_EQ(s.Depth, 0);
  sm->AddSceneOverlay(100, 60, 320, 240, TQMUVRect{}, 0xFF, nullptr, rmOpaque);
  const TQMScreenItem& s2 = sm->Scene->OverlayQueue->Screens[1];
  EXPECT_FLOAT_EQ(s2.Position.X, 320 * 0.8f - 16);
  EXPECT_FLOAT_EQ(s2.Position.Y, 240 * (256.0f / 480) - 16);
  EXPECT_FLOAT_EQ(s2.Vertices[3].X, 80);
  EXPECT_FLOAT_EQ(s2.Vertices[3].Y, 32);
}

// ---------------------------------------------------------------------------
// 3D objects

// The frame helpers: new frames hang under the layer frame or the root,
// positions are read and written relative to the root, and a turn acts in
// the frame's own space (a later turn about y turns the frame's own z axis,
// not the root's).
TEST_F(SceneManagerTest, FrameHelpersPlaceRelativeToTheRootAndTurnInTheFramesOwnSpace) {
  TQMFrame* layered = sm->NewFrame(true);
  TQMFrame* free = sm->NewFrame(false);
  EXPECT_EQ(layered->Parent, sm->LayerFrame);
  EXPECT_EQ(free->Parent, sm->RootFrame);
  sm->SetFramePosition(layered, 1, 2, 3);
  EXPECT_TRUE(VecNear(layered->GetPosition(sm->RootFrame), MakeVector3(1, 2, 3)));
  sm->MoveFrame(layered, 1, 1, -4);
  EXPECT_TRUE(VecNear(layered->GetPosition(sm->RootFrame), MakeVector3(2, 3, -1)));

  sm->SetFramePosition(free, 5, 0, 0);
  sm->RotateFrameY(free, 1024);
  // The origin stays; the frame's z axis now points along +x.
  EXPECT_TRUE(VecNear(free->GetPosition(sm->RootFrame), MakeVector3(5, 0, 0)));
  EXPECT_TRUE(VecNear(TransformPoint(MakeVector3(0, 0, 1), free->GetTransform(sm->RootFrame)), MakeVector3(6, 0, 0)));
  // A turn about x after it acts in the frame's own space: the point on the
  // frame's z axis is first turned about x (onto the y axis), then by the
  // earlier turn about y, which leaves y alone. Turned about the root's x
  // instead, the point at (6, 0, 0) would not move.
  sm->RotateFrameX(free, 1024);
  const TVector3 v = TransformPoint(MakeVector3(0, 0, 1), MatrixRotationX(1024));
  ASSERT_NEAR(std::fabs(v.Y), 1.0f, 1e-4f);
  EXPECT_TRUE(VecNear(TransformPoint(MakeVector3(0, 0, 1), free->GetTransform(sm->RootFrame)), MakeVector3(5, v.Y, 0)));
  EXPECT_TRUE(VecNear(free->GetPosition(sm->RootFrame), MakeVector3(5, 0, 0)));
  // No frame: nothing happens.
  sm->SetFramePosition(nullptr, 1, 1, 1);
  sm->MoveFrame(nullptr, 1, 1, 1);
  sm->RotateFrameZ(nullptr, 10);
  delete layered;
  delete free;
}

TEST_F(SceneManagerTest, ObjectAnglesAndRotationOrder) {
  TFrameManager* o = Object(1, 2, 3);
  o->SetAngles(4096, -1, 8191);
  EXPECT_EQ(o->AngleX, 0);
  EXPECT_EQ(o->AngleY, 4095);
  EXPECT_EQ(o->GetAngleZ(), 4095);
  // A point turns about z, then y, then x: Rz.Ry.Rx.
  o->SetAngles(100, 200, 300);
  const TMatrix4 expected =
      MatrixMultiply(MatrixMultiply(MatrixRotationZ(300), MatrixRotationY(200)), MatrixRotationX(100));
  EXPECT_TRUE(MatrixNear(Rotation3(o->Frame->LocalMatrix), expected));
  EXPECT_TRUE(VecNear(MakeVector3(o->GetX(), o->GetY(), o->GetZ()), MakeVector3(1, 2, 3)));
  // Rotate adds; no drift over many calls.
  o->SetAngles(0, 0, 0);
  for (int i = 0; i < 4096; ++i) o->Rotate(1, 3, 5);
  EXPECT_EQ(o->AngleX, 0);
  EXPECT_TRUE(MatrixNear(Rotation3(o->Frame->LocalMatrix), MatrixIdentity(), 0));
  o->MoveBy(1, 1, 1);
  EXPECT_TRUE(VecNear(MakeVector3(o->GetX(), o->GetY(), o->GetZ()), MakeVector3(2, 3, 4)));
}

TEST_F(SceneManagerTest, ObjectScaleSurvivesTurns) {
  TFrameManager* o = Object(0, 0, 10);
  o->SetScale(2, 2, 2);
  o->SetAngles(0, 1024, 0);
  EXPECT_FLOAT_EQ(o->GetScaleX(), 2);
  EXPECT_TRUE(MatrixNear(o->Frame->ScaleMatrix, MatrixScaling(2, 2, 2)));
  o->SetScale(2, 3, 4);
  o->MulScale(0.5f, 1, 1);
  EXPECT_FLOAT_EQ(o->GetScaleX(), 1);
  EXPECT_FLOAT_EQ(o->GetScaleY(), 3);
  EXPECT_FLOAT_EQ(o->GetScaleZ(), 4);
  EXPECT_TRUE(MatrixNear(o->Frame->ScaleMatrix, MatrixScaling(1, 3, 4)));
  // The scale applies to the object's own mesh, not to objects hung below it.
  TFrameManager* child = Object(0, 0, 0, 0, o);
  child->Frame->SetPosition(o->Frame, MakeVector3(1, 0, 0));
  sm->RenderScene();
  EXPECT_TRUE(VecNear(TransformPoint(MakeVector3(1, 0, 0), o->Frame->DrawMatrix), MakeVector3(0, 0, 9)));
  EXPECT_TRUE(VecNear(TransformPoint(TVector3{}, child->Frame->WorldMatrix), MakeVector3(0, 0, 9)));
}

TEST_F(SceneManagerTest, RotateRelativeResetsAgainstTheOtherObject) {
  TFrameManager* a = Object(0, 0, 10);
  a->SetAngles(0, 1024, 0);
  TFrameManager* b = Object(5, 0, 10);
  b->SetScale(3, 3, 3);
  b->RotateRelative(a, 0, 0, 0);
  EXPECT_TRUE(MatrixNear(b->Frame->GetWorldRotation(), a->Frame->GetWorldRotation()));
  EXPECT_TRUE(VecNear(MakeVector3(b->GetX(), b->GetY(), b->GetZ()), MakeVector3(5, 0, 10)));
  EXPECT_FLOAT_EQ(b->GetScaleX(), 3);
  b->RotateRelative(a, 0, 0, 1024);
  EXPECT_TRUE(MatrixNear(Rotation3(b->Frame->LocalMatrix),
                         MatrixMultiply(MatrixRotationZ(1024), a->Frame->GetWorldRotation())));
}

TEST_F(SceneManagerTest, VertexColourAndUVScrollChangeTheSharedMesh) {
  TFrameManager* a = Object(0, 0, 10);
  TFrameManager* b = Object(1, 0, 10);
  a->SetVertexColor(128, 255, 0, 0);
  auto* p = static_cast<uint8_t*>(box->VertexBuffer->Lock(0, 0, LOCK_READONLY));
  ASSERT_NE(p, nullptr);
  std::vector<float> u0;
  for (int i = 0; i < box->VertexCount(); ++i) {
    uint32_t c;
    std::memcpy(&c, p + i * 40 + 24, 4);
    EXPECT_EQ(c, 0x80FF0000u);
    float u;
    std::memcpy(&u, p + i * 40 + 32, 4);
    u0.push_back(u);
  }
  box->VertexBuffer->Unlock();
  b->ScrollUV(0.25f, -0.5f);
  p = static_cast<uint8_t*>(box->VertexBuffer->Lock(0, 0, LOCK_READONLY));
  for (int i = 0; i < box->VertexCount(); ++i) {
    float uv[2];
    std::memcpy(uv, p + i * 40 + 32, 8);
    EXPECT_FLOAT_EQ(uv[0], u0[size_t(i)] + 0.25f);
  }
  box->VertexBuffer->Unlock();

  // Without a mesh both do nothing.
  objects.push_back(std::make_unique<TFrameManager>(sm.get(), nullptr, nullptr, nullptr, 0, true, true, false));
  TFrameManager* empty = objects.back().get();
  ClearCalls();
  empty->ScrollUV(1, 1);
  empty->SetVertexColor(1, 2, 3, 4);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(empty->Frame->OnVisibility);
  EXPECT_FALSE(empty->Frame->OnDepth);
}

TEST_F(SceneManagerTest, ObjectsBehindTheCameraAreCulledWithTheirChildren) {
  TFrameManager* ahead = Object(0, 0, 10);
  TFrameManager* behind = Object(0, 0, -10);
  TFrameManager* hung = Object(0, 0, 0, 0, behind);
  hung->Frame->SetPosition(behind->Frame, MakeVector3(0, 0, 20));  // in view by itself
  ClearCalls();
  Pass(&TSceneManager::RenderScene);
  EXPECT_TRUE(ahead->WasDrawn());
  EXPECT_FALSE(behind->WasDrawn());
  EXPECT_FALSE(hung->WasDrawn());
  EXPECT_EQ(Count("DrawIndexedPrimitive"), 1);
  // Hidden mode 2: the object is not drawn, the ones below it are.
  behind->SetPosition(0, 0, 10);
  behind->Frame->HiddenMode = 2;
  Pass(&TSceneManager::RenderScene);
  EXPECT_FALSE(behind->WasDrawn());
  EXPECT_TRUE(hung->WasDrawn());
  behind->Frame->HiddenMode = 1;
  Pass(&TSceneManager::RenderScene);
  EXPECT_FALSE(hung->WasDrawn());
}

TEST_F(SceneManagerTest, ShrunkAndMirroredObjectsOnScreenAreDrawn) {
  auto big = LoadMesh(vlfix::BoxMesh(4.0f));
  TFrameManager* shrunk = Object(10.5f, 0, 10, 0, nullptr, false, big.get());
  shrunk->SetScale(0.25f, 0.25f, 0.25f);
  TFrameManager* mirrored = Object(0, 0, 10);
  mirrored->SetScale(1, -1, 1);
  TFrameManager* flat = Object(0, 3, 10);
  flat->SetScale(-2, -0.5f, -1);
  TFrameManager* outside = Object(12.5f, 0, 10, 0, nullptr, false, big.get());
  outside->SetScale(0.25f, 0.25f, 0.25f);
  Pass(&TSceneManager::RenderScene);
  EXPECT_TRUE(shrunk->WasDrawn());
  EXPECT_TRUE(mirrored->WasDrawn());
  EXPECT_TRUE(flat->WasDrawn());
  EXPECT_FALSE(outside->WasDrawn());
}

TEST_F(SceneManagerTest, TranslucentObjectsSortByTheFarSideOfTheirSphere) {
  Object(1, 0, 5, rmAdditive);
  Object(2, 0, 20, rmAdditive);
  TFrameManager* big = Object(3, 0, 10, rmAdditive);
  big->SetScale(20, 20, 20);  // reaches to depth 10 + 0.87 x 20
  Object(4, 0, 15, rmAlphaBlend);
  ClearCalls();
  Pass(&TSceneManager::RenderScene);
  EXPECT_EQ(DrawnX(), (std::vector<float>{3, 2, 4, 1}));
}

TEST_F(SceneManagerTest, ObjectsOutlivingTheirParentOrTheManagerStaySafe) {
  TFrameManager* parent = Object(0, 0, 10);
  TFrameManager* child = Object(0, 0, 0, 0, parent);
  TFrameManager* grandchild = Object(0, 0, 0, 0, child);
  EXPECT_EQ(child->Frame->Parent, parent->Frame);
  // Freed in the wrong order: the parent takes the frames below it along.
  for (auto& o : objects)
    if (o.get() == parent) o.reset();
  EXPECT_EQ(child->Frame, nullptr);
  EXPECT_EQ(grandchild->Frame, nullptr);
  child->SetPosition(1, 2, 3);
  child->SetAngles(1, 2, 3);
  child->ScrollUV(1, 1);
  EXPECT_FALSE(child->WasDrawn());
  EXPECT_FLOAT_EQ(child->GetX(), 0);

  TFrameManager* last = Object(0, 0, 10);
  sm.reset();
  EXPECT_EQ(last->Frame, nullptr);
  objects.clear();
}

}  // namespace
}  // namespace q3d
