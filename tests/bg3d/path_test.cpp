// The camera path and the placed entries as the stage clock runs.
#include <cstring>

#include "bg3d_fixture.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/BXTexture.h"

namespace bg3dtest {
namespace {

struct CameraCase {
  const char* name;
  std::vector<vlfix::StageKey> keys;
  int frame;
  TVector3 want;
  int wantAngleY;
  TVector3 offset{};
};

TEST_F(BG3DTest, CameraPath) {
  const vlfix::StageKey a = Key(0, 0, 0, 0, 0.5f), b = Key(100, 10, 0, 0, 0.5f);
  // A key at 0 and one at 100, ten units apart along x, with speeds and
  // angles of each case.
  auto pair = [](float s0, float s1, int a0 = 0, int a1 = 0, bool spline = false) {
    return std::vector<vlfix::StageKey>{Key(0, 0, 0, 0, s0, false, a0), Key(100, 10, 0, 0, s1, spline, a1)};
  };
  const CameraCase cases[] = {
      {"even speeds, halfway", {a, b}, 50, {5, 0, 0}, 0},
      {"even speeds, at the key", {a, b}, 100, {10, 0, 0}, 0},
      {"speeds 0 and 1 ramp", pair(0, 1), 50, {2.5f, 0, 0}, 0},
      {"the turn through 0 takes the short way", pair(0.5f, 0.5f, 4000, 100), 100, {10, 0, 0}, 100},
      {"halfway through the short turn", pair(0.5f, 0.5f, 4000, 100), 50, {5, 0, 0}, 2},
      // (1 - cos 45 degrees) / 2 of 1000 at a quarter of the time.
      {"eased turn at a quarter", pair(0.5f, 0.5f, 0, 1000), 25, {2.5f, 0, 0}, 146},
      {"uneven speeds turn with the distance", pair(0, 1, 0, 1000), 50, {2.5f, 0, 0}, 250},
      {"speeds within 0.001 count as even", pair(0.5f, 0.5005f, 0, 1000), 25, {2.5003125f, 0, 0}, 146},
      {"before the first key", {Key(10, 3, 4, 5, 1), Key(100, 10, 0, 0, 1)}, 5, {3, 4, 5}, 0},
      {"frame 0 moves nothing", {Key(-100, 3, 4, 5, 1), Key(100, 10, 0, 0, 1)}, 0, {3, 4, 5}, 0},
      {"past the last key", {a, b}, 101, {0, 0, 0}, 0},
      {"two keys on one frame", {a, Key(0, 10, 0, 0, 0.5f), Key(0, 20, 0, 0, 0.5f)}, 50, {0, 0, 0}, 0},
      {"zero chord, spline", {Key(0, 3, 0, 0, 0.5f), Key(100, 3, 0, 0, 1, true)}, 50, {3, 0, 0}, 0},
      {"zero chord, uneven speeds keep the first key's angles",
       {Key(0, 3, 0, 0, 0.5f, false, 100), Key(100, 3, 0, 0, 1, false, 900)}, 50, {3, 0, 0}, 100},
      // Catmull-Rom through (0, 0, 10, 10): at t = 0.5 the middle.
      {"spline halfway", pair(0.5f, 0.5f, 0, 0, true), 50, {5, 0, 0}, 0},
      // Dist 20 over a chord of 10: t = 2 runs on along the curve's
      // extension (t is not clamped): weights -3 and 2 on the last two points.
      {"spline past its keys", pair(1, 1, 0, 0, true), 100, {-10, 0, 0}, 0},
      // The camera offset is added after the path.
      {"offset after the path", {a, b}, 50, {1405, 2, 0}, 0, {1400, 2, 0}},
      {"straight segment in 3D", {Key(0, 1, 1, 1, 0.5f), Key(100, 4, 5, 1, 0.5f)}, 50, {4, 5, 1}, 0},
  };
  Manager();
  for (const CameraCase& c : cases) {
    vlfix::StageSpec s = EmptyStage();
    s.keys = c.keys;
    Load(s);
    Manager().SetCameraOffset(c.offset.X, c.offset.Y, c.offset.Z);
    Manager().Update(c.frame);
    const TVector3 p = Camera();
    EXPECT_NEAR(p.X, c.want.X, 1e-4) << c.name;
    EXPECT_NEAR(p.Y, c.want.Y, 1e-4) << c.name;
    EXPECT_NEAR(p.Z, c.want.Z, 1e-4) << c.name;
    EXPECT_EQ(Scene().CameraAngleY, c.wantAngleY) << c.name;
  }
}

TEST_F(BG3DTest, SplineUsesTheNeighbouringKeys) {
  // Keys along x at 0, 10, 30, 60: the segment 10..30 bends towards its
  // outer neighbours (Catmull-Rom halfway: (-P0 + 9 P1 + 9 P2 - P3) / 16).
  vlfix::StageSpec s = EmptyStage();
  s.keys = {Key(0, 0, 0, 0, 1), Key(100, 10, 0, 0, 1), Key(200, 30, 0, 0, 2, true), Key(300, 60, 0, 0, 2)};
  Load(s);
  // Halfway in time with speeds 1 -> 2: Dist = 50 x (1 + 1.5) / 10 = 12.5,
  // t = 12.5 / 20.
  Manager().Update(150);
  const float t = 12.5f / 20.0f;
  const float t2 = t * t, t3 = t2 * t;
  const float want = 0 * (-0.5f * t3 + t2 - 0.5f * t) + 10 * (1.5f * t3 - 2.5f * t2 + 1) +
                     30 * (-1.5f * t3 + 2 * t2 + 0.5f * t) + 60 * (0.5f * t3 - 0.5f * t2);
  EXPECT_NEAR(Camera().X, want, 1e-4);
  EXPECT_EQ(CatmullRom(0, 1, 2, 3, 4), 2.0f);
  EXPECT_EQ(CatmullRom(1, 1, 2, 3, 4), 3.0f);
  EXPECT_EQ(CatmullRom(0.5f, 0, 0, 10, 10), 5.0f);
}

TEST_F(BG3DTest, WithoutKeysTheCameraDrifts) {
  Manager();
  Load(EmptyStage());
  Scene().SetCameraPosition(7, 2, 3);
  Scene().SetCameraAngles(0, 300, 0);
  Manager().SetCameraOffset(100, 100, 100);
  Manager().Update(12);  // RoundToInt(2.4) x 0.1
  EXPECT_NEAR(Camera().X, 0.2f, 1e-6);
  EXPECT_EQ(Camera().Y, 2);
  EXPECT_EQ(Camera().Z, 3);
  EXPECT_EQ(Scene().CameraAngleY, 300);
  Manager().Update(13);  // 2.6 rounds to 3
  EXPECT_NEAR(Camera().X, 0.3f, 1e-6);
}

TEST_F(BG3DTest, EntriesAppearHideAndGoWithTheClock) {
  vlfix::StageSpec s = EmptyStage();
  s.entries = {Entry(5, 100, 500, 300), Entry(6, 100, 50), Entry(7, -1, 900), Entry(8, 0, 400, 200)};
  Load(s);
  FrameData* e = Manager().Placed.data();
  Manager().Update(99);
  EXPECT_EQ(e[0].Object, nullptr);
  EXPECT_NE(e[2].Object, nullptr);  // start -1: there from the first update
  Manager().Update(100);
  ASSERT_NE(e[0].Object, nullptr);
  EXPECT_EQ(e[0].Object->Frame->Mesh, Manager().Meshes[5].Mesh);
  // Start 100 and end 50: never made, but marked as spawned.
  EXPECT_EQ(e[1].Object, nullptr);
  EXPECT_TRUE(e[1].Spawned);
  Manager().Update(250);
  EXPECT_EQ(e[0].Object->Frame->HiddenMode, 0);
  // The hide frame ends the entry: hidden and freed in the same update.
  Manager().Update(300);
  EXPECT_EQ(e[0].Object, nullptr);
  EXPECT_TRUE(e[0].Despawned);
  Manager().Update(5000);
  EXPECT_NE(e[2].Object, nullptr);  // never removed
  EXPECT_EQ(e[3].Object, nullptr);
  // Rewound, the stage runs again from frame 0.
  Manager().Reset();
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(e[i].Spawned || e[i].Despawned || e[i].Object) << i;
  Manager().Update(150);
  EXPECT_NE(e[0].Object, nullptr);
  EXPECT_NE(e[3].Object, nullptr);
}

TEST_F(BG3DTest, MeshEntriesTakeTheirCatalogueLookAndPlacement) {
  vlfix::StageSpec s = EmptyStage();
  s.materials = {{0.5f, 0.25f, 0.75f, 0.125f, 12, 0, 0}};
  vlfix::StageEntry e = Entry(0);
  e.x = 1;
  e.y = 2;
  e.z = 30;
  e.angleY = 1024;
  e.scaleX = 2;
  e.scaleY = 3;
  e.scaleZ = 4;
  s.entries = {e, Entry(59)};
  Load(s);
  Manager().Update(0);
  TFrameManager* o = Manager().Placed[0].Object;
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(VecNear3(WorldPos(0), MakeVector3(1, 2, 30)));
  EXPECT_EQ(o->AngleY, 1024);
  EXPECT_EQ(o->ScaleZ, 4.0f);
  const plat::gfx::Material& m = o->Frame->Material;
  EXPECT_EQ(m.Diffuse.r, 0.5f);
  EXPECT_EQ(m.Specular.g, 0.25f);
  EXPECT_EQ(m.Ambient.b, 0.75f);
  EXPECT_EQ(m.Emissive.r, 0.125f);
  EXPECT_EQ(m.Power, 12.0f);
  EXPECT_TRUE(o->Frame->Lighting);
  EXPECT_EQ(o->Frame->GetTexture(), Manager().Textures[size_t(Manager().Meshes[0].TextureIndex)].get());
  // The cloud sheet: unlit, alpha-blended, with its own texture.
  TFrameManager* cloud = Manager().Placed[1].Object;
  EXPECT_FALSE(cloud->Frame->Lighting);
  EXPECT_FALSE(cloud->Frame->Specular);
  EXPECT_EQ(cloud->Frame->RenderMode, 2);
}

TEST_F(BG3DTest, CameraRelativeEntriesTravelWithTheRig) {
  vlfix::StageSpec s = EmptyStage();
  vlfix::StageEntry e = Entry(4);
  e.cameraRelative = true;
  e.z = 5;
  s.entries = {e};
  s.keys = {Key(0, 10, 20, 30, 1), Key(100, 110, 20, 30, 1, false, 0)};
  s.keys[1].angleX = 512;
  s.keys[1].angleY = 700;
  Load(s);
  Manager().Update(0);
  EXPECT_TRUE(VecNear3(WorldPos(0), MakeVector3(10, 20, 35)));
  for (int f : {30, 70}) {
    Manager().Update(f);
    const TVector3 c = Camera();
    EXPECT_TRUE(VecNear3(WorldPos(0), MakeVector3(c.X, c.Y, c.Z + 5))) << f;
  }
  EXPECT_NE(Scene().CameraAngleY, 0);
}

// Reads u of every vertex of a mesh.
std::vector<float> MeshU(TQMMesh* mesh) {
  std::vector<float> u;
  TBXVertexBuffer* vb = mesh->VertexBuffer;
  auto* p = static_cast<uint8_t*>(vb->Lock(0, 0, 0));
  for (int32_t i = 0; i < vb->Count; ++i) {
    float v;
    std::memcpy(&v, p + size_t(i) * size_t(vb->Stride) + size_t(vb->Stride) - 8, 4);
    u.push_back(v);
  }
  vb->Unlock();
  return u;
}

TEST_F(BG3DTest, SharedMeshesScrollOncePerFrame) {
  vlfix::StageSpec s = EmptyStage();
  s.materials = {{1, 1, 1, 0, 10, 0, 0}, {1, 1, 1, 0, 10, 0, 0}, {1, 1, 1, 0, 10, 0, 0},
                 {1, 1, 1, 0, 10, 0.25f, 0}};
  s.entries = {Entry(3), Entry(3, 500), Entry(3), Entry(2)};
  Load(s);
  TQMMesh* strip = Manager().Meshes[3].Mesh;
  TQMMesh* still = Manager().Meshes[2].Mesh;
  const std::vector<float> before = MeshU(strip), stillBefore = MeshU(still);
  Manager().ApplyMeshScroll();  // nothing spawned yet: nothing scrolls
  EXPECT_EQ(MeshU(strip), before);
  Manager().Update(0);
  Manager().ApplyMeshScroll();
  Manager().ApplyMeshScroll();
  const std::vector<float> after = MeshU(strip);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_FLOAT_EQ(after[i], before[i] + 0.5f) << i;
  EXPECT_EQ(MeshU(still), stillBefore);
}

TEST_F(BG3DTest, BillboardsAreQueuedFromTheirPicture) {
  vlfix::StageSpec s = EmptyStage();
  vlfix::StageEntry tree = Entry(257);  // (64, 16) 64 x 112 of texture 10, mode 5
  tree.scaleX = 0.5f;
  tree.scaleY = 0.25f;
  tree.z = 10;
  s.entries = {tree, Entry(257, -1, -1, 100), Entry(256)};
  Load(s);
  // Billboard 256 without a texture: its catalogue index names none.
  Manager().Billboards[0].TextureIndex = 99;
  Manager().Update(0);
  TQMRenderingQueue* q = Scene().Scene->QueueFor(5);
  q->ClearItems();
  Scene().Scene->QueueFor(1)->ClearItems();
  Manager().DrawBillboards();
  ASSERT_EQ(q->QuadCount(), 2);
  EXPECT_EQ(Scene().Scene->QueueFor(1)->QuadCount(), 0);  // the one without a picture
  const TQMQuadItem& item = q->Quads[0];
  EXPECT_EQ(item.Frame, Manager().Placed[0].Object->Frame);
  EXPECT_EQ(item.Texture, Manager().Textures[10].get());
  EXPECT_TRUE(item.ScaleWithDistance);
  EXPECT_FLOAT_EQ(item.Vertices[0].U, 64.0f / 256);
  EXPECT_FLOAT_EQ(item.Vertices[0].V, 16.0f / 256);
  EXPECT_FLOAT_EQ(item.Vertices[3].U, 128.0f / 256);
  EXPECT_FLOAT_EQ(item.Vertices[3].V, 128.0f / 256);
  EXPECT_FLOAT_EQ(item.Vertices[3].X - item.Vertices[0].X, 32);  // RoundToInt(0.5 x 64)
  EXPECT_FLOAT_EQ(item.Vertices[3].Y - item.Vertices[0].Y, 28);  // RoundToInt(0.25 x 112)
  EXPECT_EQ(item.Vertices[0].Diffuse >> 24, 255u);
  // Hidden from its hide frame on (and gone with it).
  Manager().Update(100);
  q->ClearItems();
  Manager().DrawBillboards();
  EXPECT_EQ(q->QuadCount(), 1);
}

TEST_F(BG3DTest, SetPiecesAreMadeInOrder) {
  PieceLog log;
  ScopedTestPiece piece(512, 551, &log);
  vlfix::StageSpec s = EmptyStage();
  s.materials.assign(61, {1, 1, 1, 0, 10, 0, 0});
  s.materials[26] = {0.5f, 1, 1, 0, 3, 0, 0};
  vlfix::StageEntry ship = Entry(516, 20);
  ship.params = {100, 200, 3.5f, 9, 9};  // more than the three it takes
  ship.x = 4;
  ship.y = 5;
  ship.z = 6;
  ship.scaleX = 2;
  s.entries = {ship};
  Load(s);
  Manager().Update(19);
  EXPECT_EQ(log.Made, 0);
  Manager().Update(20);
  ASSERT_EQ(log.Made, 1);
  EXPECT_EQ(log.LastSource.Type, 516);
  EXPECT_EQ(log.LastSource.Texture, Manager().Textures[7].get());  // the hull picture
  EXPECT_NE(log.LastSource.Texture, nullptr);
  EXPECT_EQ(log.LastSource.Mesh(26), Manager().Meshes[26].Mesh);
  EXPECT_EQ(log.LastSource.Material(26)->Power, 3.0f);
  EXPECT_EQ(log.LastSource.RenderMode(59), 2);
  EXPECT_EQ(log.LastSource.Mesh(61), nullptr);
  // The parameters it takes, before placement and before it joins the world.
  EXPECT_EQ(log.LastParams, std::vector<float>({100, 200, 3.5f}));
  EXPECT_TRUE(VecNear3(log.RootAtParams, MakeVector3(0, 0, 0)));
  EXPECT_FALSE(log.InWorldAtParams);
  TSetPiece* p = Manager().SetPieceOf(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(world->Items.back(), p);
  EXPECT_EQ(Manager().Placed[0].Object, p->Root());
  EXPECT_TRUE(VecNear3(WorldPos(0), MakeVector3(4, 5, 6)));
  EXPECT_EQ(p->Root()->ScaleX, 2.0f);
  EXPECT_EQ(Manager().Placed[0].SetPiece, nullptr);  // held only by its weak reference
}

TEST_F(BG3DTest, ASetPieceIsNotRemovedAtItsEnd) {
  PieceLog log;
  ScopedTestPiece piece(522, 522, &log);
  vlfix::StageSpec s = EmptyStage();
  s.entries = {Entry(522, 0, 400, 200)};
  Load(s);
  Manager().Update(0);
  TSetPiece* p = Manager().SetPieceOf(0);
  ASSERT_NE(p, nullptr);
  Manager().Update(199);
  EXPECT_EQ(p->Root()->Frame->HiddenMode, 0);
  Manager().Update(200);  // the hide frame hides its root ...
  EXPECT_EQ(p->Root()->Frame->HiddenMode, 1);
  EXPECT_TRUE(Manager().Placed[0].Despawned);
  EXPECT_FALSE(p->Dead);  // ... and it lives on as a world object
  Manager().Update(100);  // going back shows it again
  EXPECT_EQ(p->Root()->Frame->HiddenMode, 0);
}

TEST_F(BG3DTest, ASetPieceThatEndedItselfIsLeftAlone) {
  PieceLog log;
  ScopedTestPiece piece(522, 522, &log);
  vlfix::StageSpec s = EmptyStage();
  s.entries = {Entry(522, 0, -1, 50)};
  Load(s);
  Manager().Update(0);
  auto* p = static_cast<TTestPiece*>(Manager().SetPieceOf(0));
  ASSERT_NE(p, nullptr);
  p->KillAtAge = 1;
  p->Move();
  ASSERT_TRUE(p->Dead);
  // Dead but not yet freed: the manager lets go of it and its root.
  Manager().Update(60);
  EXPECT_EQ(Manager().SetPieceOf(0), nullptr);
  EXPECT_EQ(Manager().Placed[0].Object, nullptr);
  EXPECT_EQ(p->Root()->Frame->HiddenMode, 0);  // not hidden by the hide frame
  world->FreeDeadObjects();
  // Freed: later frames, draws, rewinds and clears do not reach it.
  Manager().Update(70);
  Manager().ApplyMeshScroll();
  Manager().DrawBillboards();
  Manager().Reset();
  Manager().Update(10);
  EXPECT_EQ(log.Made, 2);  // the rewound stage makes a new one
  Manager().Clear();
  EXPECT_EQ(LiveCount("TTestPiece"), 0);
}

TEST_F(BG3DTest, ClearEndsSetPiecesThatWouldOutliveTheirTextures) {
  PieceLog log;
  ScopedTestPiece piece(523, 523, &log);
  vlfix::StageSpec s = EmptyStage();
  s.entries = {Entry(523), Entry(5)};
  Load(s);
  Manager().Update(0);
  TSetPiece* p = Manager().SetPieceOf(0);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->Root()->Frame->GetTexture(), nullptr);
  Manager().Clear();
  EXPECT_TRUE(p->Dead);
  EXPECT_EQ(p->Root()->Frame->HiddenMode, 1);
  for (const auto& t : Manager().Textures) EXPECT_EQ(t, nullptr);
  EXPECT_TRUE(Manager().Placed.empty());
  EXPECT_EQ(Manager().Textures.size(), size_t(vlfix::kMapTextureCount));  // the slots stay
}

TEST_F(BG3DTest, ResetForgetsSetPiecesWithoutEndingThem) {
  PieceLog log;
  ScopedTestPiece piece(522, 522, &log);
  vlfix::StageSpec s = EmptyStage();
  s.entries = {Entry(522)};
  Load(s);
  Manager().Update(0);
  TSetPiece* p = Manager().SetPieceOf(0);
  ASSERT_NE(p, nullptr);
  Manager().Reset();
  EXPECT_FALSE(p->Dead);
  EXPECT_EQ(Manager().SetPieceOf(0), nullptr);
  EXPECT_EQ(Manager().Placed[0].Object, nullptr);
}

TEST_F(BG3DTest, TypesWithoutASetPieceAreReportedOnce) {
  ScopedTestPiece none(540, 541, nullptr);
  RegisterSetPiece(540, 541, nullptr);  // as if not built
  vlfix::StageSpec s = EmptyStage();
  s.entries = {Entry(540), Entry(540), Entry(541, 10)};
  Load(s);
  testing::internal::CaptureStderr();
  Manager().Update(0);
  Manager().Update(10);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LiveCount("TTestPiece"), 0);
  size_t n540 = 0;
  for (size_t at = err.find("type 540"); at != std::string::npos; at = err.find("type 540", at + 1)) ++n540;
  EXPECT_EQ(n540, 1u) << err;
  EXPECT_NE(err.find("type 541"), std::string::npos) << err;
  for (const FrameData& e : Manager().Placed) {
    EXPECT_TRUE(e.Spawned);
    EXPECT_EQ(e.Object, nullptr);
  }
}

}  // namespace
}  // namespace bg3dtest
