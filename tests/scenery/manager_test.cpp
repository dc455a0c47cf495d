// The scenery set pieces made by the 3D background manager from a stage:
// built with the catalogue's meshes and the stage's materials, given their
// parameters, then placed (so a piece that places its root in SetParams is
// moved by the entry), added to the world, hidden by the entry's hide frame
// and freed with the world's objects.
#include <gtest/gtest.h>

#include "bg3d/bg3d_fixture.h"
#include "effects/Scenery.h"
#include "engine/graphics/BXBuffers.h"

namespace {

using namespace bg3dtest;

class SceneryThroughManager : public BG3DTest {
 protected:
  template <class T>
  T* PieceAt(size_t Index) {
    return dynamic_cast<T*>(Manager().SetPieceOf(Index));
  }
  void MoveAll() {
    for (size_t i = 0; i < world->Items.size(); ++i)
      if (!world->Items[i]->Dead) world->Items[i]->Move();
  }
};

vlfix::StageEntry At(vlfix::StageEntry E, float X, float Y, float Z) {
  E.x = X;
  E.y = Y;
  E.z = Z;
  return E;
}

TEST_F(SceneryThroughManager, PiecesAreMadeGivenTheirParametersPlacedAndAdded) {
  vlfix::StageSpec s = EmptyStage();
  // Materials of catalogue meshes 0..37: mesh 26 (the battleship) and 37
  // (the first sliding mesh) get their own.
  s.materials.assign(38, {1, 1, 1, 0, 10, 0, 0});
  s.materials[26] = {0.5f, 0.25f, 0.75f, 0, 12, 0, 0};
  s.materials[37] = {0.3f, 0.3f, 0.3f, 0, 10, 0, 0};
  vlfix::StageEntry ship = At(Entry(516, 10), 1, 2, 3);
  ship.params = {100, 100, 10};
  vlfix::StageEntry board = At(Entry(517, 10), 0, 0, 50);
  board.params = {10, 1000, 16, 4, 1.25f};
  board.scaleX = board.scaleY = board.scaleZ = 2;
  board.angleZ = 100;
  vlfix::StageEntry slide = At(Entry(549, 10), 40, 7, 9);
  slide.params = {5, 100, 200, 1, 2.5f, 0, 0};
  vlfix::StageEntry smoke = At(Entry(522, 10, -1, 500), 0, 0, 5);
  smoke.cameraRelative = true;
  smoke.params = {0.02f, 1.5f, 0, 0.9f};
  vlfix::StageEntry building = Entry(538, 10);
  building.params = {10, 0, 20, 0, 0, 100000};
  s.entries = {ship, board, slide, smoke, building};
  Load(s);
  world->ScrollDistance = 10;
  Manager().Update(10);

  auto* b3 = PieceAt<TBattleShip3>(0);
  auto* bc = PieceAt<TBoardControl>(1);
  auto* rs = PieceAt<TRoopSlideMesh>(2);
  auto* sm = PieceAt<TBattleShipSmoke>(3);
  auto* bm = PieceAt<TBuildingMove>(4);
  ASSERT_TRUE(b3 && bc && rs && sm && bm);
  for (size_t i = 0; i < 5; ++i) {
    TSetPiece* p = Manager().SetPieceOf(i);
    EXPECT_EQ(Manager().Placed[i].Object, p->Root()) << i;
    EXPECT_NE(std::find(world->Items.begin(), world->Items.end(), p), world->Items.end()) << i;
  }
  // Built from the catalogue and the stage's materials.
  EXPECT_NE(b3->Ship->Frame->Mesh, nullptr);
  EXPECT_FLOAT_EQ(b3->Ship->Frame->Material.Diffuse.r, 0.5f);
  EXPECT_FLOAT_EQ(b3->Ship->Frame->Material.Power, 12);
  EXPECT_FLOAT_EQ(rs->Root()->Frame->Material.Ambient.g, 0.3f);
  EXPECT_EQ(b3->Start, 100);
  EXPECT_EQ(bc->Spin, 16);
  EXPECT_EQ(rs->SpinX, 2);
  // Placed after SetParams: the sliding mesh stands where the entry put it
  // until its first step takes it back to its start.
  EXPECT_TRUE(VecNear3(WorldPos(0), MakeVector3(1, 2, 3)));
  EXPECT_TRUE(VecNear3(WorldPos(2), MakeVector3(40, 7, 9)));
  // The building stays under the overlay frame; the smoke travels with the
  // camera rig.
  EXPECT_EQ(bm->Root()->Frame->Parent, Scene().OverlayFrame);
  EXPECT_EQ(sm->Root()->Frame->Parent, Scene().CameraRig);
  MoveAll();
  EXPECT_TRUE(VecNear3(WorldPos(2), MakeVector3(6, 7, 9)));
  EXPECT_EQ(bc->Root()->GetAngleZ(), 100 - 16);
  EXPECT_NEAR(bc->Root()->GetScaleX(), 2 / 1.25f, 1e-5);
  // The hide frame hides the smoke's root: it stops scrolling and drawing.
  EXPECT_EQ(sm->Draw(), 10);
  world->ScrollDistance = 500;
  Manager().Update(500);
  EXPECT_TRUE(IsHidden(sm->Root()));
  EXPECT_EQ(sm->Draw(), 0);
}

TEST_F(SceneryThroughManager, ACloudSheetEndedByTheWorldGivesBackItsShift) {
  vlfix::StageSpec s = EmptyStage();
  vlfix::StageEntry cloud = Entry(540, 0);
  cloud.params = {0, 0.25f, 0, 10, 0};
  s.entries = {cloud};
  Load(s);
  Manager().Update(1);
  auto* c = PieceAt<TRotateCloud>(0);
  ASSERT_NE(c, nullptr);
  const TQMMesh* mesh = c->Root()->Frame->Mesh;
  ASSERT_NE(mesh, nullptr);
  auto v = [&] {
    auto* p = static_cast<const float*>(mesh->VertexBuffer->Lock(0, 0, 0));
    const float value = p[9];  // v of vertex 0
    mesh->VertexBuffer->Unlock();
    return value;
  };
  const float before = v();
  for (int i = 0; i < 4; ++i) MoveAll();
  EXPECT_NEAR(v(), before - 1.0f, 1e-5);
  world->KillAll();
  world->FreeDeadObjects();
  EXPECT_EQ(Manager().SetPieceOf(0), nullptr);
  EXPECT_NEAR(v(), before, 1e-5);
  // The manager leaves the ended piece alone.
  Manager().Update(2);
  EXPECT_EQ(Manager().Placed[0].Object, nullptr);
}

}  // namespace
