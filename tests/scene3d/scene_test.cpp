// The scene on the null device: which queue an item goes to, the order the
// queues draw in, render-mode states, quads and screen items, culling,
// filtered state changes and lights.
#include <algorithm>

#include "engine/graphics/BXTexture.h"
#include "scene3d_fixture.h"

namespace q3d {
namespace {

using namespace plat::gfx;

// Each test gets a fresh null device, a scene drawing to it, a root frame `top` and a camera that
// is the first child of `top`. Tests that count children by index rely on that order. The camera
// keeps its default transform until a test moves it, so tests treat it as sitting at the origin
// and looking along +z.
class SceneTest : public Scene3DTest {
 protected:
  // The base SetUp runs first and MakeDevice runs before the scene is built, because the scene
  // takes the device pointer. The camera is created before any test object, so it is child 0 of
  // `top`.
  void SetUp() override {
    Scene3DTest::SetUp();
    MakeDevice();
    scene = std::make_unique<TQMScene>(device.get());
    top = std::make_unique<TQMFrame>(nullptr);
    camera = new TQMFrame(top.get());
    scene->Camera = camera;
    box = LoadMesh(vlfix::BoxMesh(0.5f));
  }
  // The frame tree is released first, then the scene, then the box mesh the frames pointed at, and
  // the base teardown runs last.
  void TearDown() override {
    top.reset();
    scene.reset();
    box.reset();
    Scene3DTest::TearDown();
  }

  // The position is given relative to `top`, so the numbers are world coordinates even under
  // another parent: a child placed at x 1 below a parent at x 0 is drawn at x 1. The frame is a
  // raw pointer hung under its parent; a test may still delete it itself.
  TQMFrame* Object(TQMMesh* mesh, float x, float y, float z, int32_t mode = 0, TQMFrame* parent = nullptr) {
    auto* f = new TQMFrame(parent ? parent : top.get());
    f->Mesh = mesh;
    f->RenderMode = mode;
    f->SetPosition(top.get(), MakeVector3(x, y, z));
    return f;
  }

  // Passing flush = false leaves the queued items in place, so a later Render(nullptr) can draw
  // them again without walking any frames. The ASSERT only returns from this helper, not from the
  // test.
  void Render(TQMFrame* frame, bool flush = true) {
    ASSERT_EQ(Dev()->BeginScene(), D3D_OK);
    scene->RenderFrame(frame, flush);
    Dev()->EndScene();
  }

  // x of the world translation of every mesh draw, in order.
  std::vector<float> DrawnX() {
    // The order of the result is the order of the draw calls, which is what the sorting tests
    // compare against.
    std::vector<float> xs;
    for (size_t i : Find("DrawIndexedPrimitive")) xs.push_back(WorldTranslationAt(i).X);
    return xs;
  }

  // This mirrors the pre-transformed quad vertex: four position floats, two colours and one
  // texture coordinate, 16 + 8 + 8 = 32 bytes, the stride checked in Strips.
  struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
  };
  // The four pre-transformed vertices of every quad draw, in order.
  std::vector<std::array<Vertex, 4>> Strips() {
    // Each quad must arrive as a triangle strip of 2 primitives with a 32-byte stride. If no
    // vertex bytes were recorded, or their size is not exactly 128, the entry stays all zero, so
    // tests that read positions turn on recordVertices first.
    std::vector<std::array<Vertex, 4>> out;
    for (size_t i : Find("DrawPrimitiveUP")) {
      const NullCall& c = Calls()[i];
      EXPECT_EQ(c.args[0], uint64_t(PT_TRIANGLESTRIP));
      EXPECT_EQ(c.args[1], 2u);
      EXPECT_EQ(c.args[2], 32u);
      std::array<Vertex, 4> v{};
      if (c.vertices.size() == sizeof v) std::memcpy(v.data(), c.vertices.data(), sizeof v);
      out.push_back(v);
    }
    return out;
  }

  // The corners run (-,-), (+,-), (-,+), (+,+), the zig-zag order a two-triangle strip needs to
  // cover the square. The last two values are u and v, so corner 3 has u = v = 1. `half` is in
  // world units or in pixels, depending on how the quad is added.
  static void QuadCorners(TQMQuadVertex v[4], float half, uint32_t colour) {
    v[0] = {-half, -half, colour, 0, 0, 0};
    v[1] = {half, -half, colour, 0, 1, 0};
    v[2] = {-half, half, colour, 0, 0, 1};
    v[3] = {half, half, colour, 0, 1, 1};
  }

  std::unique_ptr<TQMScene> scene;
  std::unique_ptr<TQMFrame> top;
  // The camera is owned by the `top` tree; the scene only points at it.
  TQMFrame* camera = nullptr;
  std::unique_ptr<TQMMesh> box;
};

TEST_F(SceneTest, DefaultsAtCreation) {
  EXPECT_TRUE(scene->SortTranslucent);
  EXPECT_EQ(scene->Viewport.Width, 640u);
  EXPECT_EQ(scene->Viewport.Height, 480u);
  // pi/2 across and an aspect of 480/640 = 0.75.
  EXPECT_NEAR(scene->HorizontalFov, 1.5707964f, 1e-6);
  EXPECT_NEAR(scene->Aspect, 0.75f, 1e-6);
  EXPECT_NEAR(scene->NearZ, 0.01f, 1e-7);
  EXPECT_NEAR(scene->FarZ, 10000.0f, 1e-3);
  EXPECT_TRUE(scene->HasBlendOp);
  // Six modes, numbered 0 to 5, which EveryRenderModeSetsItsStates walks through.
  ASSERT_EQ(scene->RenderModes.size(), 6u);
  // Projection: x scale cot(45 deg) = 1, y scale 1 / 0.75, depth 0..1.
  EXPECT_NEAR(scene->Projection(0, 0), 1.0f, 1e-6);
  EXPECT_NEAR(scene->Projection(1, 1), 4.0f / 3, 1e-5);
  // The vertical fov follows from tan(v/2) = 0.75 x tan(45 deg) = 0.75.
  EXPECT_NEAR(scene->VerticalFov, 2 * std::atan(0.75f), 1e-6);
  // Viewport matrix: x scale W/2, y scale -H/2, offsets to the centre.
  EXPECT_FLOAT_EQ(scene->ViewportMatrix(0, 0), 320);
  EXPECT_FLOAT_EQ(scene->ViewportMatrix(1, 1), -240);
  EXPECT_FLOAT_EQ(scene->ViewportMatrix(3, 0), 320);
  EXPECT_FLOAT_EQ(scene->ViewportMatrix(3, 1), 240);
}

TEST_F(SceneTest, VerticalFieldOfViewGivesTheOtherScale) {
  // Here the vertical fov is given (1 radian), with aspect 0.5, near 1 and far 100. The y scale is
  // cot(0.5), about 1.830, and the x scale is that times 0.5, about 0.915.
  scene->SetProjection(false, 1.0f, 0.5f, 1, 100);
  const float ys = 1 / std::tan(0.5f);
  EXPECT_NEAR(scene->Projection(1, 1), ys, 1e-5);
  EXPECT_NEAR(scene->Projection(0, 0), ys * 0.5f, 1e-5);
  EXPECT_NEAR(scene->HorizontalFov, 2 * std::atan(1 / (ys * 0.5f)), 1e-5);
  EXPECT_FLOAT_EQ(scene->VerticalFov, 1.0f);
  // The depth row is far/(far-near) = 100/99, the offset is -near*far/(far-near) = -100/99, and
  // (2,3) = 1 copies z into w.
  EXPECT_NEAR(scene->Projection(2, 2), 100.0f / 99, 1e-5);
  EXPECT_NEAR(scene->Projection(3, 2), -100.0f / 99, 1e-5);
  EXPECT_FLOAT_EQ(scene->Projection(2, 3), 1);
}

TEST_F(SceneTest, OpaqueInOrderThenTranslucentFarToNear) {
  // Alpha test counts as opaque, so x 1 and x 2 go to the opaque queue in insertion order. The
  // additive (z 10), alpha-blend (z 12) and multiply (z 30) boxes are sorted far first, giving -2,
  // -1, 0 after the opaque ones.
  Object(box.get(), 0, 0, 10, rmAdditive);
  Object(box.get(), 1, 0, 10, rmOpaque);
  Object(box.get(), 2, 0, 10, rmAlphaTest);
  Object(box.get(), -1, 0, 12, rmAlphaBlend);
  Object(box.get(), -2, 0, 30, rmMultiply);
  ClearCalls();
  Render(top.get(), false);
  EXPECT_EQ(scene->OpaqueQueue->MeshCount(), 2);
  EXPECT_EQ(scene->TranslucentQueue->MeshCount(), 3);
  EXPECT_EQ(DrawnX(), (std::vector<float>{1, 2, -2, -1, 0}));
  // Without flushing, the queues still hold the items; a flush empties them.
  ClearCalls();
  // A null frame adds nothing new, so only the items kept by the unflushed render are drawn, in
  // the same order.
  Render(nullptr, true);
  EXPECT_EQ(DrawnX(), (std::vector<float>{1, 2, -2, -1, 0}));
  EXPECT_TRUE(scene->OpaqueQueue->Empty());
  EXPECT_TRUE(scene->TranslucentQueue->Empty());
}

TEST_F(SceneTest, EveryRenderModeSetsItsStates) {
  struct Case {
    int32_t mode;
    bool blend;
    uint32_t src, dest;
    bool alphaTest;
  };
  // Modes 3 and 4 both start from a source factor of zero and differ only in the destination
  // colour. Every blending mode also turns depth writes off.
  const Case cases[] = {
      {0, false, 0, 0, false},
      {1, true, BLEND_SRCALPHA, BLEND_ONE, false},
      {2, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, false},
      {3, true, BLEND_ZERO, BLEND_INVSRCCOLOR, false},
      {4, true, BLEND_ZERO, BLEND_SRCCOLOR, false},
      {5, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The frame is deleted after each render and Render flushes, so each pass draws exactly one
    // box.
    TQMFrame* f = Object(box.get(), 0, 0, 10, c.mode);
    ClearCalls();
    Render(top.get());
    delete f;
    const std::vector<size_t> draws = Find("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    const size_t at = draws[0];
    EXPECT_EQ(StateBefore(at, RS_ALPHABLENDENABLE), c.blend ? 1 : 0);
    EXPECT_EQ(StateBefore(at, RS_ZWRITEENABLE), c.blend ? 0 : 1);
    if (c.blend) {
      EXPECT_EQ(StateBefore(at, RS_SRCBLEND), int64_t(c.src));
      EXPECT_EQ(StateBefore(at, RS_DESTBLEND), int64_t(c.dest));
      EXPECT_EQ(StateBefore(at, RS_BLENDOP), int64_t(BLENDOP_ADD));
    }
    EXPECT_EQ(StateBefore(at, RS_ALPHATESTENABLE), c.alphaTest ? 1 : 0);
    if (c.alphaTest) {
      EXPECT_EQ(StateBefore(at, RS_ALPHAFUNC), int64_t(CMP_GREATER));
      EXPECT_EQ(StateBefore(at, RS_ALPHAREF), 128);
    }
    // Texture stage 0 alone modulates texture and diffuse colour and alpha:
    // whatever the sprite passes left on stage 1 is switched off.
    for (auto type : {TSS_COLOROP, TSS_ALPHAOP})
      EXPECT_EQ(StageBefore(at, 0, type), int64_t(TOP_MODULATE));
    // StateBefore reports the last value set before the given call, so these checks hold however
    // early the states were sent.
    for (auto type : {TSS_COLORARG1, TSS_ALPHAARG1}) EXPECT_EQ(StageBefore(at, 0, type), int64_t(TA_TEXTURE));
    for (auto type : {TSS_COLORARG2, TSS_ALPHAARG2}) EXPECT_EQ(StageBefore(at, 0, type), int64_t(TA_DIFFUSE));
    EXPECT_EQ(StageBefore(at, 1, TSS_COLOROP), int64_t(TOP_DISABLE));
  }
}

TEST_F(SceneTest, UnknownRenderModeDrawsAsOpaque) {
  // Values outside 0..5, above or below, both land in the opaque queue with blending off.
  Object(box.get(), 0, 0, 10, 99);
  Object(box.get(), 1, 0, 10, -3);
  ClearCalls();
  Render(top.get(), false);
  EXPECT_EQ(scene->OpaqueQueue->MeshCount(), 2);
  EXPECT_EQ(StateBefore(Find("DrawIndexedPrimitive")[0], RS_ALPHABLENDENABLE), 0);
}

TEST_F(SceneTest, EqualStatesCostNoCalls) {
  TBXTexture tex(device.get(), FormatsAlpha, 0, POOL_MANAGED, 1);
  tex.SetSize(8, 8);
  // All three boxes share one texture and the default mode 0, so after the first draw nothing
  // needs to change.
  for (int i = 0; i < 3; ++i) Object(box.get(), float(i), 0, 10)->SetTexture(&tex);
  ClearCalls();
  Render(top.get());
  const std::vector<size_t> draws = Find("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 3u);
  for (size_t i = draws[0]; i < draws[2]; ++i) {
    EXPECT_NE(Calls()[i].name, "SetRenderState") << i;
    EXPECT_NE(Calls()[i].name, "SetTexture") << i;
  }
  // The texture was set once, before the first draw.
  int textures = 0;
  // Only binds of a non-null texture (args[1] != 0) are counted; unbinds are left out.
  for (size_t i = 0; i < draws[0]; ++i)
    if (Calls()[i].name == "SetTexture" && Calls()[i].args[1] != 0) ++textures;
  EXPECT_EQ(textures, 1);

  // Frame switches that differ are sent, and only those.
  TQMFrame* f = top->Children[2];  // the second object (the camera is child 0)
  // Only the middle box changes. Its two switches must be sent before its draw, and the third
  // box's defaults, lighting 1 and fill mode 3, must be sent again before the last draw.
  f->Lighting = false;
  f->FillMode = 2;
  ClearCalls();
  Render(top.get());
  const std::vector<size_t> d2 = Find("DrawIndexedPrimitive");
  ASSERT_EQ(d2.size(), 3u);
  EXPECT_EQ(StateBefore(d2[1], RS_LIGHTING), 0);
  EXPECT_EQ(StateBefore(d2[1], RS_FILLMODE), 2);
  EXPECT_EQ(StateBefore(d2[2], RS_LIGHTING), 1);
  EXPECT_EQ(StateBefore(d2[2], RS_FILLMODE), 3);
}

TEST_F(SceneTest, HiddenModes) {
  TQMFrame* parent = Object(box.get(), 0, 0, 10);
  TQMFrame* child = Object(box.get(), 1, 0, 10, 0, parent);
  // HiddenMode 2 skips only the frame's own mesh and still walks its children. HiddenMode 1,
  // below, skips the whole subtree. The Drawn flags show the result of the last render.
  parent->HiddenMode = 2;
  ClearCalls();
  Render(top.get());
  EXPECT_EQ(DrawnX(), (std::vector<float>{1}));
  EXPECT_FALSE(parent->Drawn);
  EXPECT_TRUE(child->Drawn);
  parent->HiddenMode = 1;
  ClearCalls();
  Render(top.get());
  EXPECT_EQ(Count("DrawIndexedPrimitive"), 0);
  EXPECT_FALSE(child->Drawn);
}

TEST_F(SceneTest, CullingFollowsTheCamera) {
  // With a 90 degree view, the side edge at depth 10 is at x 10, so x -30 is outside. z 20000 lies
  // beyond FarZ 10000, and z -10 is behind the camera.
  TQMFrame* ahead = Object(box.get(), 0, 0, 10);
  TQMFrame* behind = Object(box.get(), 0, 0, -10);
  TQMFrame* left = Object(box.get(), -30, 0, 10);
  TQMFrame* far = Object(box.get(), 0, 0, 20000);
  Render(top.get());
  EXPECT_TRUE(ahead->Drawn);
  EXPECT_FALSE(behind->Drawn);
  EXPECT_FALSE(left->Drawn);
  EXPECT_FALSE(far->Drawn);
  // Turned half way round, the camera sees the one behind it instead.
  camera->SetTransform(camera, MatrixRotationY(2048));
  // Only the camera's transform changed, so culling is worked out from the camera's current
  // transform on every render.
  Render(top.get());
  EXPECT_FALSE(ahead->Drawn);
  EXPECT_TRUE(behind->Drawn);
}

TEST_F(SceneTest, ShrunkMirroredAndOffCentreMeshesOnScreenAreDrawn) {
  // A box of half size 4 shrunk to a quarter reaches from x 9.5 to 11.5 at
  // depth 10, where the right edge of the view lies at x 10.
  auto big = LoadMesh(vlfix::BoxMesh(4.0f));
  // The bounds must take the scale into account: unscaled, half size 4 would make both this box
  // and `outside` reach into view.
  TQMFrame* shrunk = Object(big.get(), 10.5f, 0, 10);
  shrunk->ScaleMatrix = MatrixScaling(0.25f, 0.25f, 0.25f);
  // Mirrored in x, straight ahead.
  TQMFrame* mirrored = Object(box.get(), 0, 0, 10);
  // Negative scales must still give a positive radius, or mirrored boxes would be culled.
  mirrored->ScaleMatrix = MatrixScaling(-1, 1, 1);
  TQMFrame* inverted = Object(box.get(), 0, 2, 10);
  inverted->ScaleMatrix = MatrixScaling(-1, -1, -1);
  // A mesh whose vertices lie around (40, 0, 0), shrunk to a tenth: it
  // shows around x 4 at depth 10.
  vlfix::MeshFile off = vlfix::BoxMesh(0.5f);
  // The bounds centre is the mesh's vertex centre, not the frame origin. After the 0.1 scale it
  // lands near x 4, inside the x 10 edge.
  for (auto& v : off.vertices) v.x += 40;
  auto offMesh = LoadMesh(off);
  TQMFrame* offCentre = Object(offMesh.get(), 0, 0, 10);
  offCentre->ScaleMatrix = MatrixScaling(0.1f, 0.1f, 0.1f);
  // Shrunk but really outside: not drawn.
  TQMFrame* outside = Object(big.get(), 12.5f, 0, 10);
  // Half size 1 at x 12.5 spans 11.5..13.5, wholly right of the x 10 edge.
  outside->ScaleMatrix = MatrixScaling(0.25f, 0.25f, 0.25f);
  Render(top.get());
  EXPECT_TRUE(shrunk->Drawn);
  EXPECT_TRUE(mirrored->Drawn);
  EXPECT_TRUE(inverted->Drawn);
  EXPECT_TRUE(offCentre->Drawn);
  EXPECT_FALSE(outside->Drawn);
}

TEST_F(SceneTest, SphereTests) {
  // The arguments are a world matrix, a centre, a radius and a far limit. A radius of zero, a
  // negative radius or NaN is rejected, while a tiny positive one is accepted.
  EXPECT_FALSE(scene->SphereInFrustum(MatrixIdentity(), MakeVector3(0, 0, 10), 0, 100));
  EXPECT_FALSE(scene->SphereInFrustum(MatrixIdentity(), MakeVector3(0, 0, 10), -1, 100));
  EXPECT_FALSE(scene->SphereInFrustum(MatrixIdentity(), MakeVector3(0, 0, 10), NAN, 100));
  EXPECT_TRUE(scene->SphereInFrustum(MatrixIdentity(), MakeVector3(0, 0, 10), 0.001f, 100));
  // With a far limit of 100, a sphere starting at 101 is out, while one starting at 99.5 still
  // reaches inside.
  EXPECT_FALSE(scene->SphereInFrustum(MatrixIdentity(), MakeVector3(0, 0, 102), 1, 100));
  EXPECT_TRUE(scene->SphereInFrustum(MatrixIdentity(), MakeVector3(0, 0, 100.5f), 1, 100));
  // Vertical edge at 36.87 degrees: y = 0.75 z.
  EXPECT_TRUE(scene->SphereInFrustum(MatrixIdentity(), MakeVector3(0, 7.4f, 10), 0.01f, 100));
  // tan(v/2) = 0.75 puts the edge at y 7.5 at depth 10, so 7.4 is inside and 7.6 is outside with
  // radius 0.01.
  EXPECT_FALSE(scene->SphereInFrustum(MatrixIdentity(), MakeVector3(0, 7.6f, 10), 0.01f, 100));
  // The matrix moves the centre from the origin to z 10, in front of the camera.
  EXPECT_TRUE(scene->SphereInFrustum(MatrixTranslation(0, 0, 10), TVector3{}, 0.5f, 100));
}

TEST_F(SceneTest, QuadsSortByTheirProjectedDepthAndSkipThoseBehind) {
  // Vertex capture must be on for Strips to return positions.
  plat::gfx::Null().recordVertices = true;
  TQMQuadVertex v[4];
  QuadCorners(v, 4, 0x80FFFFFF);
  scene->AddQuad(nullptr, MakeVector3(0, 0, 5), v, nullptr, rmAlphaBlend, false, true, TADDRESS_CLAMP,
                 TADDRESS_CLAMP, false);
  scene->AddQuad(nullptr, MakeVector3(1, 0, 20), v, nullptr, rmAdditive, false, true, TADDRESS_CLAMP, TADDRESS_CLAMP,
                 false);
  scene->AddQuad(nullptr, MakeVector3(0, 0, -5), v, nullptr, rmAlphaBlend, false, true, TADDRESS_CLAMP,
                 TADDRESS_CLAMP, false);
  scene->AddQuad(nullptr, MakeVector3(0, 0, -5), v, nullptr, rmOpaque, false, true, TADDRESS_CLAMP, TADDRESS_CLAMP,
                 false);
  // Quads behind the camera are still queued; they are dropped only when drawn, and the
  // translucent one is not sorted.
  EXPECT_EQ(scene->TranslucentQueue->QuadCount(), 3);
  EXPECT_EQ(scene->OpaqueQueue->QuadCount(), 1);
  ClearCalls();
  Render(nullptr, false);
  const auto strips = Strips();
  ASSERT_EQ(strips.size(), 2u);
  // rhw is 1/depth, so the quad at z 20 comes first and the one at z 5 second.
  EXPECT_NEAR(strips[0][0].rhw, 1.0f / 20, 1e-6);
  EXPECT_NEAR(strips[1][0].rhw, 1.0f / 5, 1e-6);
  EXPECT_EQ(scene->TranslucentQueue->SortCount, 2);
  EXPECT_NEAR(scene->TranslucentQueue->SortDepth[0], 20, 1e-4);
}

TEST_F(SceneTest, QuadCornersInPixelsOrScaledWithDistance) {
  plat::gfx::Null().recordVertices = true;
  TQMQuadVertex v[4];
  QuadCorners(v, 1, 0xFF00FF00);
  TQMFrame* anchor = new TQMFrame(top.get());
  // The anchor is never rendered, yet its position still applies: the offset z 2 is added to its z
  // 8, giving depth 10.
  anchor->SetPosition(top.get(), MakeVector3(0, 0, 8));  // not reached by any traversal
  // Argument 6 (true) scales the corners with distance as world units, and argument 7 (true) picks
  // linear filtering. The second quad passes false for both, so its corners are pixels and it uses
  // point filtering.
  scene->AddQuad(anchor, MakeVector3(0, 0, 2), v, nullptr, rmOpaque, true, true, TADDRESS_CLAMP, TADDRESS_MIRROR,
                 false);
  QuadCorners(v, 16, 0xFF0000FF);
  scene->AddQuad(nullptr, MakeVector3(10, 0, 10), v, nullptr, rmOpaque, false, false, TADDRESS_CLAMP,
                 TADDRESS_CLAMP, false);
  ClearCalls();
  Render(nullptr);
  const auto strips = Strips();
  ASSERT_EQ(strips.size(), 2u);
  // 2 world units across at depth 10: 1 x (320 x 1) / 10 = 32 pixels to each
  // side, and 1 x (240 x 4/3) / 10 = 32 up and down.
  const auto& a = strips[0];
  // The centre lands at (320, 240), and the quad reaches 32 px each way: 288..352 across, 208..272
  // down.
  EXPECT_NEAR(a[0].x, 288, 1e-3);
  EXPECT_NEAR(a[0].y, 208, 1e-3);
  EXPECT_NEAR(a[3].x, 352, 1e-3);
  EXPECT_NEAR(a[3].y, 272, 1e-3);
  EXPECT_NEAR(a[1].x, 352, 1e-3);
  EXPECT_NEAR(a[2].y, 272, 1e-3);
  EXPECT_NEAR(a[0].rhw, 0.1f, 1e-6);
  const float q = 10000.0f / (10000.0f - 0.01f);
  // Screen z is q x (z - near) / z with q = far/(far-near), the same depth the projection matrix
  // gives.
  EXPECT_NEAR(a[0].z, q * (10 - 0.01f) / 10, 1e-5);
  EXPECT_FLOAT_EQ(a[0].z, a[3].z);
  EXPECT_EQ(a[0].diffuse, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(a[3].u, 1);
  EXPECT_FLOAT_EQ(a[3].v, 1);
  // Pixels: (10, 0, 10) lies on the right edge, x 640; 16 pixels each way.
  const auto& b = strips[1];
  // x/z = 1 maps to x 640, and 16 px to each side give 624..656.
  EXPECT_NEAR(b[0].x, 624, 1e-3);
  EXPECT_NEAR(b[0].y, 224, 1e-3);
  EXPECT_NEAR(b[3].x, 656, 1e-3);
  // Sampler states: the filter and address modes each quad asks for.
  const size_t first = Find("DrawPrimitiveUP")[0];
  // The two quads asked for different filters and address modes, so the states are sent again for
  // each quad.
  const size_t second = Find("DrawPrimitiveUP")[1];
  EXPECT_EQ(SamplerBefore(first, SAMP_MAGFILTER), int64_t(TEXF_LINEAR));
  EXPECT_EQ(SamplerBefore(first, SAMP_MINFILTER), int64_t(TEXF_LINEAR));
  EXPECT_EQ(SamplerBefore(first, SAMP_ADDRESSU), int64_t(TADDRESS_CLAMP));
  EXPECT_EQ(SamplerBefore(first, SAMP_ADDRESSV), int64_t(TADDRESS_MIRROR));
  EXPECT_EQ(SamplerBefore(second, SAMP_MAGFILTER), int64_t(TEXF_POINT));
  EXPECT_EQ(SamplerBefore(second, SAMP_ADDRESSV), int64_t(TADDRESS_CLAMP));
  EXPECT_EQ(StateBefore(first, RS_LIGHTING), 0);
  // The last format set must be the quad vertex format, because the strips carry pre-transformed
  // vertices.
  const size_t fvf = Find("SetFVF").back();
  EXPECT_EQ(Calls()[fvf].args[0], uint64_t(TQMScene::kQuadFVF));
}

TEST_F(SceneTest, ScreenItemsUseTheirPixelsAndDepth) {
  plat::gfx::Null().recordVertices = true;
  TQMQuadVertex v[4];
  QuadCorners(v, 10, 0xFFFFFFFF);
  // For screen quads the corners are pixel offsets from the given point. The depth passed is used
  // as z, and rhw comes out as 0.5.
  scene->AddScreenQuad(MakeVector2(100, 50), v, 0.25f, nullptr, rmOpaque, true, TADDRESS_CLAMP, TADDRESS_CLAMP, false);
  scene->AddScreenQuad(MakeVector2(100, 50), v, -1, nullptr, rmAlphaBlend, true, TADDRESS_CLAMP, TADDRESS_CLAMP,
                       false);
  // The last argument sends this quad to the overlay queue, where the stored depth is 0 instead of
  // 0.9.
  scene->AddScreenQuad(MakeVector2(300, 60), v, 0.9f, nullptr, rmAlphaBlend, true, TADDRESS_CLAMP, TADDRESS_CLAMP,
                       true);
  EXPECT_EQ(scene->OverlayQueue->ScreenCount(), 1);
  EXPECT_FLOAT_EQ(scene->OverlayQueue->Screens[0].Depth, 0);
  ClearCalls();
  Render(nullptr);
  // Only two strips are drawn: the quad with depth -1 is not among them, and the second strip is
  // the overlay quad at x 300.
  const auto s = Strips();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_FLOAT_EQ(s[0][0].x, 90);
  EXPECT_FLOAT_EQ(s[0][0].y, 40);
  EXPECT_FLOAT_EQ(s[0][3].x, 110);
  EXPECT_FLOAT_EQ(s[0][0].z, 0.25f);
  EXPECT_FLOAT_EQ(s[0][0].rhw, 0.5f);
  EXPECT_FLOAT_EQ(s[1][0].x, 290);
  EXPECT_FLOAT_EQ(s[1][0].z, 0);
  EXPECT_EQ(SamplerBefore(Find("DrawPrimitiveUP")[0], SAMP_MINFILTER), int64_t(TEXF_LINEAR));
}

TEST_F(SceneTest, OverlayDrawsLastWithoutDepthTest) {
  TQMQuadVertex v[4];
  QuadCorners(v, 8, 0xFFFFFFFF);
  // The last argument true makes this an overlay quad. It is drawn after the mesh even though it
  // is farther away and opaque.
  scene->AddQuad(nullptr, MakeVector3(0, 0, 50), v, nullptr, rmOpaque, false, true, TADDRESS_CLAMP, TADDRESS_CLAMP,
                 true);
  Object(box.get(), 0, 0, 10, rmAdditive);
  ClearCalls();
  Render(top.get());
  const size_t mesh = Find("DrawIndexedPrimitive").at(0);
  const size_t quad = Find("DrawPrimitiveUP").at(0);
  EXPECT_LT(mesh, quad);
  // A value of -1 means nothing set the state since ClearCalls.
  EXPECT_EQ(StateBefore(mesh, RS_ZFUNC), -1);  // not touched before the overlay
  EXPECT_EQ(StateBefore(quad, RS_ZFUNC), int64_t(CMP_ALWAYS));
  // Afterwards depth testing is back on with less-or-equal, and stage 0 is empty.
  EXPECT_EQ(StateBefore(Calls().size(), RS_ZFUNC), int64_t(CMP_LESSEQUAL));
  // After the overlay, depth test and depth writes are back on, and the last SetTexture unbinds
  // stage 0 with a null texture, so the next frame starts from a known state.
  EXPECT_EQ(StateBefore(Calls().size(), RS_ZENABLE), 1);
  EXPECT_EQ(StateBefore(Calls().size(), RS_ZWRITEENABLE), 1);
  const std::vector<size_t> textures = Find("SetTexture");
  ASSERT_FALSE(textures.empty());
  EXPECT_GT(textures.back(), quad);
  EXPECT_EQ(Calls()[textures.back()].args[1], 0u);
}

TEST_F(SceneTest, SamplerStatesArePutBackForMeshesAfterQuads) {
  TQMQuadVertex v[4];
  QuadCorners(v, 8, 0xFFFFFFFF);
  scene->AddQuad(nullptr, MakeVector3(0, 0, 40), v, nullptr, rmAlphaBlend, false, true, TADDRESS_CLAMP,
                 TADDRESS_CLAMP, false);
  // The translucent quad at z 40 sorts ahead of the box at z 10 in the same queue.
  Object(box.get(), 0, 0, 10, rmAlphaBlend);
  ClearCalls();
  Render(top.get());
  const size_t quad = Find("DrawPrimitiveUP").at(0);
  const size_t mesh = Find("DrawIndexedPrimitive").at(0);
  ASSERT_LT(quad, mesh);  // the far quad first
  EXPECT_EQ(SamplerBefore(quad, SAMP_MAGFILTER), int64_t(TEXF_LINEAR));
  EXPECT_EQ(SamplerBefore(quad, SAMP_ADDRESSU), int64_t(TADDRESS_CLAMP));
  // After the quad, the mesh gets point filtering, wrap addressing and lighting back, instead of
  // inheriting the quad's states.
  EXPECT_EQ(SamplerBefore(mesh, SAMP_MAGFILTER), int64_t(TEXF_POINT));
  EXPECT_EQ(SamplerBefore(mesh, SAMP_ADDRESSU), int64_t(TADDRESS_WRAP));
  EXPECT_EQ(StateBefore(mesh, RS_LIGHTING), 1);
}

TEST_F(SceneTest, DrawAndDepthCallbacks) {
  int drawn = 0;
  size_t drawnAt = 0;
  TQMFrame* custom = new TQMFrame(top.get());
  // The frame has no mesh, so OnDraw alone counts as drawing it; drawnAt records where in the call
  // list that happened.
  custom->OnDraw = [&](TQMFrame* f, TQMScene* s, TBrennox* d) {
    EXPECT_EQ(f, custom);
    EXPECT_EQ(s, scene.get());
    EXPECT_EQ(d, device.get());
    drawnAt = Calls().size();
    ++drawn;
  };
  // The depth this callback reports, not the frame position, decides the sort. 1000 is farther
  // than 50, so it draws first.
  custom->OnDepth = [](TQMFrame*, TQMScene*, float& depth) { depth = 1000; };
  custom->RenderMode = rmAdditive;
  // Setting skip to 0 lets the frame through.
  custom->OnVisibility = [](TQMFrame*, TQMScene*, int32_t& skip, TBrennox*) { skip = 0; };
  Object(box.get(), 0, 0, 50, rmAdditive);
  ClearCalls();
  Render(top.get());
  EXPECT_EQ(drawn, 1);
  EXPECT_TRUE(custom->Drawn);
  // The callback's depth of 1000 puts it before the mesh at 50.
  EXPECT_LT(drawnAt, Find("DrawIndexedPrimitive").at(0));
  // A visibility callback that skips: neither the frame nor its children.
  custom->OnVisibility = [](TQMFrame*, TQMScene*, int32_t& skip, TBrennox*) { skip = 1; };
  // The child box at z 10 would be in view, but it is skipped together with its parent.
  Object(box.get(), 0, 0, 10, 0, custom);
  Render(top.get());
  EXPECT_EQ(drawn, 1);
  EXPECT_FALSE(custom->Drawn);
}

TEST_F(SceneTest, QueuesStartWith32AndDouble) {
  TQMRenderingQueue q(scene.get());
  EXPECT_EQ(q.Meshes.Capacity(), 32);
  // The same frame is added 33 times and each one counts; the 33rd add doubles the capacity from
  // 32 to 64.
  for (int i = 0; i < 32; ++i) q.AddMesh(top.get());
  EXPECT_EQ(q.Meshes.Capacity(), 32);
  q.AddMesh(top.get());
  EXPECT_EQ(q.Meshes.Capacity(), 64);
  EXPECT_EQ(q.MeshCount(), 33);
  EXPECT_EQ(q.Quads.Capacity(), 32);
  // Clearing drops the items but keeps the grown capacity.
  q.ClearItems();
  EXPECT_EQ(q.MeshCount(), 0);
  EXPECT_EQ(q.Meshes.Capacity(), 64);
}

TEST_F(SceneTest, LightsAndTheirGroup) {
  // A group of one light accepts only index 0. Index 1 and -1 return null and log the range
  // message.
  TQMLightGroup group(device.get(), "lights", 1);
  EXPECT_EQ(group.GetLight(1), nullptr);
  EXPECT_EQ(group.GetLight(-1), nullptr);
  EXPECT_TRUE(LogHas(kQMMsgLightRange));
  TQMLight* l = group.GetLight(0);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Light.Type, LIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(l->Light.Direction.z, 1);
  ClearCalls();
  // Outside an update block, each setter sends the light to the device at once.
  l->SetDiffuse(0.5f, 0.25f, 1);
  EXPECT_EQ(Count("SetLight"), 1);
  // Between BeginUpdate and EndUpdate nothing is sent; EndUpdate sends the whole light in one
  // call.
  l->BeginUpdate();
  l->SetAmbient(0.1f, 0.1f, 0.1f);
  l->SetDirection(MakeVector3(1, 0, 0));
  EXPECT_EQ(Count("SetLight"), 1);
  l->EndUpdate();
  EXPECT_EQ(Count("SetLight"), 2);
  // Setting only r, g and b leaves ambient alpha at 1.
  EXPECT_FLOAT_EQ(l->Light.Ambient.a, 1);
  l->Enable(true);
  ASSERT_EQ(Count("LightEnable"), 1);
  // The arguments are the light index 0 and the on flag 1.
  EXPECT_EQ(Calls()[Find("LightEnable")[0]].args, (std::vector<uint64_t>{0, 1}));
  // After a device reset the enabled light is sent and switched on again.
  ClearCalls();
  // Only the enabled light is sent and switched on again, one call of each.
  ASSERT_TRUE(device->ResetDevice());
  EXPECT_EQ(Count("LightEnable"), 1);
  EXPECT_EQ(Count("SetLight"), 1);
}

TEST_F(SceneTest, ViewportAndProjectionComeBackAfterAReset) {
  // The arguments are corners, so 330 - 10 = 320 wide and 260 - 20 = 240 high. The matrix offsets
  // are 10 + 160 = 170 and 20 + 120 = 140.
  scene->SetViewport(10, 20, 330, 260);
  EXPECT_EQ(scene->Viewport.Width, 320u);
  EXPECT_EQ(scene->Viewport.Height, 240u);
  EXPECT_FLOAT_EQ(scene->ViewportMatrix(3, 0), 170);
  EXPECT_FLOAT_EQ(scene->ViewportMatrix(3, 1), 140);
  ClearCalls();
  // After the reset, the last SetViewport carries the stored x 10 and width 320, and the
  // projection transform is sent again.
  ASSERT_TRUE(device->ResetDevice());
  const std::vector<size_t> vps = Find("SetViewport");
  ASSERT_FALSE(vps.empty());
  EXPECT_EQ(Calls()[vps.back()].args[0], 10u);
  EXPECT_EQ(Calls()[vps.back()].args[2], 320u);
  bool projection = false;
  for (size_t i : Find("SetTransform")) projection |= Calls()[i].args[0] == TS_PROJECTION;
  EXPECT_TRUE(projection);
}

}  // namespace
}  // namespace q3d
