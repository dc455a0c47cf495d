// The program's own 3D backdrops: sea, undersea floor and dawn clouds made by
// name as the scene set-up makes them and following the camera, and the
// glass-cube rings behind the menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SceneryWorld.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "effects/Backdrops.h"
#include "effects/Filters.h"
#include "engine/base/Define.h"

namespace {

// Puts the fixture's own square and box meshes into the global backdrop mesh slots, and points the
// sea and second-sky texture slots at the piece texture. The backdrops made by name then draw from
// meshes whose vertices the tests can read back.
class Backdrops : public SceneryWorld {
 protected:
  void SetUp() override {
    SceneryWorld::SetUp();
    // Each backdrop gets its own square, although all four squares are alike, so a colour or UV
    // change made by one backdrop shows only in that backdrop's mesh.
    sea = LoadMesh(vlfix::SquareMesh(2.0f));
    floor = LoadMesh(vlfix::SquareMesh(2.0f));
    side = LoadMesh(vlfix::SquareMesh(2.0f));
    cloud = LoadMesh(vlfix::SquareMesh(2.0f));
    cube = LoadMesh(vlfix::BoxMesh(0.5f));
    MeshSea = sea.get();
    MeshUndersea = floor.get();
    MeshUndersea2 = side.get();
    MeshCloud = cloud.get();
    MeshCubes[0] = cube.get();
    TexStageSea = pieceTexture.get();
    TexStageSky2 = pieceTexture.get();
  }
  void TearDown() override {
    // Objects are killed and freed before the global slots are cleared and before the meshes below
    // are destroyed. Up to four rounds are run because a dying object can kill others that are
    // freed only in the pass after, as the cube rings do.
    for (int i = 0; i < 4 && !world->Items.empty(); ++i) {
      world->KillAll();
      world->FreeDeadObjects();
    }
    // The slots are cleared so that no later test finds pointers to meshes destroyed with this
    // fixture.
    MeshSea = MeshUndersea = MeshUndersea2 = MeshCloud = nullptr;
    MeshCubes[0] = nullptr;
    TexStageSea = TexStageSky2 = nullptr;
    SceneryWorld::TearDown();
  }
  // Returns objects of type T that are not yet marked dead. Killed objects stay in Items until
  // FreeDeadObjects, so matching the type alone would count them too.
  template <class T>
  std::vector<T*> Live() const {
    std::vector<T*> out;
    for (TOBJ* o : world->Items)
      if (auto* t = dynamic_cast<T*>(o); t && !t->Dead) out.push_back(t);
    return out;
  }
  std::unique_ptr<TQMMesh> sea, floor, side, cloud, cube;
};

// ---------------------------------------------------------------------------
// Sea, floor, clouds

TEST_F(Backdrops, SeaSitsUnderTheCameraAndRunsWithTheScrollSpeed) {
  // As with TSea(world, 5, 7) below, the two numbers act as an X offset from the camera and a
  // depth. Here the sea stands at Z 3, straight under the camera's X.
  auto* s = dynamic_cast<TSea*>(SpawnObject(*world, "TSea", {0.0, 3.0}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Group, GroupScenery);
  EXPECT_EQ(s->Object->Frame->Parent, scene->OverlayFrame);
  EXPECT_EQ(s->Object->Frame->RenderMode, rmMultiply);
  EXPECT_FALSE(s->Object->Frame->Lighting);
  EXPECT_EQ(s->Object->Frame->GetTexture(), TexStageSea);
  EXPECT_EQ(Vertices(sea.get())[0].Diffuse, 0x80606060u);
  EXPECT_FLOAT_EQ(s->Object->GetScaleX(), 10);
  EXPECT_FLOAT_EQ(s->Object->GetScaleZ(), 4);
  EXPECT_FLOAT_EQ(WorldPosition(s->Object.get()).Z, 3);
  struct Step {
    float CameraX;
    int32_t ScrollSpeed;
    float DeltaU;
  };
  // Each step shifts U by the scroll speed times 0.0023: speed 5 gives 0.0115 and speed 20 gives
  // 0.046. The camera's X, even a negative one, moves only the position.
  const Step steps[] = {{0, 0, 0}, {12.5f, 5, 0.0115f}, {40, 10, 0.023f}, {-3, 20, 0.046f}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.CameraX);
    scene->SetCameraPosition(st.CameraX, 1, -2);
    world->ScrollSpeed = st.ScrollSpeed;
    const float u = Vertices(sea.get())[0].U;
    s->Move();
    EXPECT_NEAR(Vertices(sea.get())[0].U - u, st.DeltaU, 1e-6);
    const TVector3 p = WorldPosition(s->Object.get());
    EXPECT_FLOAT_EQ(p.X, st.CameraX);
    // The height stays at -0.8 whatever the camera's Y (here 1).
    EXPECT_FLOAT_EQ(p.Y, -0.8f);
    EXPECT_FLOAT_EQ(p.Z, 3);
  }
  // Age counts the four Move calls of the loop.
  EXPECT_EQ(s->Age, 4);
  // An offset keeps its distance from the camera.
  auto* offset = new TSea(world.get(), 5, 7);
  world->Add(offset);
  scene->SetCameraPosition(100, 0, 0);
  offset->Move();
  // The camera's X of 100 plus the offset of 5 gives 105.
  EXPECT_FLOAT_EQ(WorldPosition(offset->Object.get()).X, 105);
  EXPECT_FLOAT_EQ(WorldPosition(offset->Object.get()).Z, 7);
}

TEST_F(Backdrops, FloorAndItsSidesFollowTheCamera) {
  auto* u = dynamic_cast<TUnderSea*>(SpawnObject(*world, "TUnderSea"));
  ASSERT_NE(u, nullptr);
  // Unlike the sea, which is in GroupScenery, the floor and the clouds have group 0.
  EXPECT_EQ(u->Group, 0);
  EXPECT_FLOAT_EQ(u->Floor->GetScaleX(), 5);
  EXPECT_FLOAT_EQ(u->Floor->GetScaleZ(), 16);
  for (int i = 0; i < 2; ++i) {
    // The sides hang from the floor's frame, so their world X follows the floor: camera X minus 14
    // and plus 14.
    EXPECT_EQ(u->Sides[i]->Frame->Parent, u->Floor->Frame);
    EXPECT_EQ(MeshOf(u->Sides[i].get()), side.get());
    EXPECT_FLOAT_EQ(u->Sides[i]->GetScaleX(), 9);
    EXPECT_FLOAT_EQ(u->Sides[i]->GetScaleZ(), 16);
  }
  EXPECT_EQ(u->Floor->Frame->GetTexture(), TexStageSky2);
  EXPECT_EQ(u->Floor->Frame->RenderMode, rmOpaque);
  for (float x : {0.0f, 33.0f, -8.5f}) {
    scene->SetCameraPosition(x, 2, 2);
    u->Move();
    const TVector3 f = WorldPosition(u->Floor.get());
    EXPECT_FLOAT_EQ(f.X, x);
    // The floor's height and depth are fixed (-0.81 and 14), whatever the camera's Y and Z of 2.
    EXPECT_FLOAT_EQ(f.Y, -0.81f);
    EXPECT_FLOAT_EQ(f.Z, 14);
    EXPECT_FLOAT_EQ(WorldPosition(u->Sides[0].get()).X, x - 14);
    EXPECT_FLOAT_EQ(WorldPosition(u->Sides[1].get()).X, x + 14);
    EXPECT_FLOAT_EQ(WorldPosition(u->Sides[1].get()).Y, -0.81f);
  }
}

TEST_F(Backdrops, CloudsDriftAndFollowTheCamera) {
  auto* c = dynamic_cast<TDawncloud*>(SpawnObject(*world, "TDawncloud"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Group, 0);
  EXPECT_EQ(c->Object->AngleX, 3176);
  EXPECT_FLOAT_EQ(c->Object->GetScaleY(), 150);
  EXPECT_EQ(c->Object->Frame->RenderMode, rmAlphaBlend);
  EXPECT_EQ(c->Object->Frame->GetTexture(), TexStageCloud);
  EXPECT_EQ(Vertices(cloud.get())[0].Diffuse, 0xC4FFFFFFu);
  EXPECT_FLOAT_EQ(WorldPosition(c->Object.get()).Z, 1000);
  const TVertexView v0 = Vertices(cloud.get())[0];
  scene->SetCameraPosition(-20, 0, 0);
  for (int i = 0; i < 10; ++i) c->Move();
  const TVertexView v = Vertices(cloud.get())[0];
  // Ten steps drift U by 0.002 and V by -0.005, which is 0.0002 and -0.0005 per step.
  EXPECT_NEAR(v.U - v0.U, 0.002f, 1e-6);
  EXPECT_NEAR(v.V - v0.V, -0.005f, 1e-6);
  const TVector3 p = WorldPosition(c->Object.get());
  EXPECT_FLOAT_EQ(p.X, -20);
  EXPECT_FLOAT_EQ(p.Y, -150);
  // The depth was 1000 before the first Move; after Move it reads 800, with the camera at Z 0.
  EXPECT_FLOAT_EQ(p.Z, 800);
}

// ---------------------------------------------------------------------------
// Glass-cube rings

TEST_F(Backdrops, CubeRingsAreLaidOutByMode) {
  auto* m0 = dynamic_cast<TGlassCubeMaker*>(SpawnObject(*world, "TGlassCubeMaker", {0}));
  ASSERT_NE(m0, nullptr);
  EXPECT_EQ(m0->Group, GroupScreen);
  // Mode 0 makes three rings of 30 cubes; ring n = i / 30 spreads its cubes over X in [7n, 7n +
  // 10).
  ASSERT_EQ(m0->Cubes.size(), 90u);
  EXPECT_EQ(m0->RingRoot->AngleY, 384);
  EXPECT_NEAR(WorldPosition(m0->RingRoot.get()).X, -20002.9f, 1e-2);
  for (size_t i = 0; i < m0->Cubes.size(); ++i) {
    const TGlassCubeBase* c = m0->Cubes[i].Get();
    ASSERT_NE(c, nullptr);
    const int ring = int(i) / 30;
    const TFrameManager* o = c->Object.get();
    EXPECT_EQ(o->Frame->Parent, m0->Spinner->Frame);
    EXPECT_GE(o->GetX(), 7.0f * ring);
    EXPECT_LT(o->GetX(), 7.0f * ring + 10);
    // The two radii are drawn apart, each within 17..27.
    EXPECT_LE(std::hypot(o->GetY(), o->GetZ()), 27 * std::sqrt(2.0f) + 1e-3);
    EXPECT_GE(std::fabs(o->GetY()) + std::fabs(o->GetZ()), 17 - 1e-3);
    EXPECT_GE(o->GetScaleX(), 1.0f);
    EXPECT_LE(o->GetScaleX(), 1.03f + 1e-6);
    // Angles count 4096 to a turn, so each cube's Z tilt lies within a sixteenth of a turn from
    // 896.
    EXPECT_GE(o->AngleZ, 896);
    EXPECT_LT(o->AngleZ, 896 + 256);
    EXPECT_EQ(c->Group, GroupScenery);
    EXPECT_GE(c->SpinX, -8);
    EXPECT_LE(c->SpinX, 7);
  }
  EXPECT_EQ(Vertices(cube.get())[0].Diffuse, 0xF0FFFFFFu);

  auto* m1 = dynamic_cast<TGlassCubeMaker*>(SpawnObject(*world, "TGlassCubeMaker", {1}));
  ASSERT_EQ(m1->Cubes.size(), 60u);
  // Mode 1 makes one ring of 60 cubes on a circle of radius 20. Its root's Z angle wraps to 4096 -
  // 432 = 3664.
  EXPECT_EQ(m1->RingRoot->AngleZ, 4096 - 432);
  for (size_t i = 0; i < m1->Cubes.size(); ++i) {
    const TFrameManager* o = m1->Cubes[i].Get()->Object.get();
    EXPECT_NEAR(std::hypot(o->GetY(), o->GetZ()), 20, 1e-3);
    EXPECT_LT(o->GetX(), 3);
    EXPECT_LE(o->GetScaleX(), 0.53f + 1e-6);
  }
  // Cube 15 sits at a quarter turn: (sin, cos) of 1050.
  const TFrameManager* q = m1->Cubes[15].Get()->Object.get();
  EXPECT_NEAR(q->GetY(), 20 * SinTable[1050], 1e-3);
  EXPECT_NEAR(q->GetZ(), 20 * CosTable[1050], 1e-3);
  // The cubes are added before their maker: owned objects first.
  const auto first = std::find(world->Items.begin(), world->Items.end(), m1->Cubes[0].Get());
  const auto maker = std::find(world->Items.begin(), world->Items.end(), m1);
  // The two iterators come from the same list, so comparing them compares list positions.
  EXPECT_LT(first, maker);
}

// Two mode-1 makers are built one after the other. Fewer than 5 of their 60 cube pairs may match
// in X and both spins, so two rings are not laid out alike.
TEST_F(Backdrops, CubePlacesAndSpinsDifferFromRingToRing) {
  auto* a = new TGlassCubeMaker(world.get(), 1);
  world->Add(a);
  auto* b = new TGlassCubeMaker(world.get(), 1);
  world->Add(b);
  int same = 0;
  for (size_t i = 0; i < 60; ++i) {
    const TGlassCubeBase* x = a->Cubes[i].Get();
    const TGlassCubeBase* y = b->Cubes[i].Get();
    same += x->Object->GetX() == y->Object->GetX() && x->SpinX == y->SpinX && x->SpinY == y->SpinY;
  }
  EXPECT_LT(same, 5);
}

TEST_F(Backdrops, RingSlowsToOneThenClosesAtThirty) {
  auto* m = new TGlassCubeMaker(world.get(), 0);
  world->Add(m);
  int32_t turned = 0;
  for (int i = 1; i <= 56; ++i) {
    // The spin is summed before each Move because Move turns the spinner by the current spin and
    // then updates it.
    turned += m->RingSpin;
    m->Move();
  }
  EXPECT_EQ(m->RingSpin, 2);
  turned += m->RingSpin;
  m->Move();
  EXPECT_EQ(m->RingSpin, 1);
  // The spinner's angle is the sum of the spins applied, wrapped to 0..4095.
  EXPECT_EQ(m->Spinner->AngleX, turned & 4095);
  for (int i = 0; i < 30; ++i) m->Move();
  EXPECT_EQ(m->RingSpin, 1);
  m->StartClosing();
  int steps = 0;
  // The 200-step cap ends the loop if the ring never dies.
  while (!m->Dead && steps < 200) {
    m->Move();
    ++steps;
  }
  EXPECT_TRUE(m->Dead);
  EXPECT_EQ(m->RingSpin, 30);
  // The bound is 89 steps, three per unit of spin from 1 up to 30, plus two.
  EXPECT_LE(steps, 3 * 29 + 2);
  // A cube turns by its own spin and keeps age 0.
  TGlassCubeBase* c = m->Cubes[4].Get();
  const int32_t ax = c->Object->AngleX;
  c->Move();
  EXPECT_EQ(c->Object->AngleX, (ax + c->SpinX) & 4095);
  EXPECT_EQ(c->Age, 0);
}

TEST_F(Backdrops, RingClosedAtSpinTwentyEndsWithinThirtySteps) {
  auto* m = new TGlassCubeMaker(world.get(), 1);
  world->Add(m);
  m->StartClosing();
  for (int i = 0; i < 30; ++i) {
    // The maker must stay alive through all 30 checks and be dead only after the thirtieth Move.
    EXPECT_FALSE(m->Dead) << i;
    m->Move();
  }
  EXPECT_TRUE(m->Dead);
  // Its teardown takes the cubes off the ring and kills them; they go in
  // the pass after.
  world->FreeDeadObjects();
  EXPECT_TRUE(Live<TGlassCubeMaker>().empty());
  EXPECT_TRUE(Live<TGlassCubeBase>().empty());
  world->FreeDeadObjects();
  EXPECT_TRUE(world->Items.empty());
  // No cube or ring frame is left under the layer frame.
  EXPECT_EQ(scene->LayerFrame->Children.Count(), 0);
}

// Both orders of the list: cubes before their maker (as made) and after.
TEST_F(Backdrops, KillAllWithCubeRingsFreesEverything) {
  for (bool makerFirst : {false, true}) {
    SCOPED_TRACE(makerFirst);
    auto* m = dynamic_cast<TGlassCubeMaker*>(SpawnObject(*world, "TGlassCubeMaker", {0}));
    ASSERT_NE(m, nullptr);
    SpawnObject(*world, "TSea", {0.0, 3.0});
    SpawnObject(*world, "TUnderSea");
    SpawnObject(*world, "TDawncloud");
    // stable_partition moves the maker to the front and keeps the order of the rest.
    if (makerFirst) std::stable_partition(world->Items.begin(), world->Items.end(), [m](TOBJ* o) { return o == m; });
    // Every object takes three steps before the kill, so none of them dies before its first Move.
    for (int i = 0; i < 3; ++i)
      for (size_t k = 0; k < world->Items.size(); ++k) world->Items[k]->Move();
    world->KillAll();
    world->FreeDeadObjects();
    EXPECT_TRUE(world->Items.empty());
    EXPECT_EQ(scene->LayerFrame->Children.Count(), 0);
    EXPECT_EQ(scene->OverlayFrame->Children.Count(), 0);
    // Both rounds must leave exactly three children under the root frame, so the second round
    // finds nothing extra left there by the first.
    EXPECT_EQ(scene->RootFrame->Children.Count(), 3);
  }
}

TEST_F(Backdrops, GlassBackdropClosesItsRealRing) {
  auto* glass = dynamic_cast<TGlassCubeFilter*>(SpawnObject(*world, "TGlassCubeFilter", {1}));
  ASSERT_NE(glass, nullptr);
  // The check runs through the filter's own CubeMaker handle, so Close must reach the very maker
  // the filter holds.
  auto* m = dynamic_cast<TGlassCubeMaker*>(glass->CubeMaker.Get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Cubes.size(), 60u);
  glass->Close();
  EXPECT_TRUE(m->Closing);
}

}  // namespace
