// Terrain of the 3D background: the ground blocks' meshes and hit shapes,
// the collision part kept on the mesh's projected point, the push out of a
// block through the world's collision pass, the shutter and the elevator.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/Landscape.h"
#include "engine/graphics/PolyJoint.h"
#include "playfield_fixture.h"

namespace {

using namespace playtest;

// Fixture for the terrain set pieces.
class Terrain : public PlayfieldTest {
 protected:
  // Screen point of a 3D point through the scene's projection, as integers.
  TIntPoint Projected(const TVector3& p) {
    TIntPoint s;
    Scene()->ProjectToScreen(p, s.X, s.Y);
    return s;
  }
  // Sprite of an object's first part, the collision part the tests inspect.
  static const TSpriteEX& Part(const TOBJ* o) { return *o->Parts[0]->Sprite; }
};

TEST_F(Terrain, GroundBlocksTakeTheirMeshAndHitShapeFromTheType) {
  using Q = std::array<TIntPoint, 4>;
  const Q square{{{0, 0}, {0, 64}, {64, 64}, {64, 0}}};
  const Q falling{{{0, 0}, {0, 200}, {96, 200}, {96, 96}}};
  const Q hanging{{{0, -200}, {0, 80}, {96, -16}, {96, -200}}};
  const struct {
    int32_t Type, Mesh, Shape;
    Q Quad;
  } cases[] = {{529, 44, 0, square}, {530, 45, 2, hanging}, {531, 46, 1, falling}, {532, 47, 0, square},
               {533, 48, 0, square}, {534, 49, 0, square},  {535, 50, 2, hanging},  {536, 51, 1, falling}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    auto* block = static_cast<TLandscape*>(Place(c.Type, {0, 0, 64, 64}));
    EXPECT_EQ(askedMeshes.back(), c.Mesh);
    EXPECT_EQ(block->Shape, c.Shape);
    EXPECT_EQ(block->Group, GroupObstacle);
    EXPECT_EQ(block->Damage, 1000);
    // Every block type starts at X 2000.
    EXPECT_EQ(block->X, 2000);
    const TSpriteEX& s = Part(block);
    EXPECT_TRUE(s.Collidable);
    EXPECT_EQ(s.Priority, 12000);
    ASSERT_EQ(s.HitAreas.size(), 1u);
    const THitArea& h = s.HitAreas[0];
    // Corners are compared exactly and in order P1 to P4.
    const TVector2 got[4] = {h.P1, h.P2, h.P3, h.P4};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i].X, float(c.Quad[size_t(i)].X)) << i;
      EXPECT_EQ(got[i].Y, float(c.Quad[size_t(i)].Y)) << i;
    }
  }
  Place(528, {0, 0, 0});
  EXPECT_EQ(askedMeshes.back(), 41) << "the shutter";
  Place(537, {0, 0, 64, 64, 0, 0, 0});
  EXPECT_EQ(askedMeshes.back(), 53) << "the elevator";
}

TEST_F(Terrain, TheCollisionPartSitsOnTheMeshsProjectedPoint) {
  const TVector3 at = MakeVector3(2, 1, 10);
  // Parameters read as offset (10, −20), width 128 and height 32.
  auto* block = static_cast<TLandscape*>(Place(529, {10, -20, 128, 32}, at));
  EXPECT_EQ(block->Width, 128);
  EXPECT_EQ(block->Height, 32);
  // Part scale is size over 64: 128 / 64 = 2 and 32 / 64 = 0.5.
  EXPECT_FLOAT_EQ(Part(block).ScaleX, 2.0f);
  EXPECT_FLOAT_EQ(Part(block).ScaleY, 0.5f);
  // The mesh is turned 100 on its third angle before the step.
  block->MeshObject->SetAngles(0, 0, 100);
  MoveAll();
  const TIntPoint p = Projected(at);
  // The part sits on the mesh's projected point plus the offset (10, −20).
  EXPECT_FLOAT_EQ(Part(block).X, float(p.X + 10));
  EXPECT_FLOAT_EQ(Part(block).Y, float(p.Y - 20));
  EXPECT_EQ(Part(block).Angle, 4096 - 100) << "turned against the mesh";
  // The camera moves on: the block follows on the screen and ends once its
  // point is a width past the left edge.
  int steps = 0;
  // The camera moves 0.05 per step; up to 1000 steps are allowed for the block to end.
  while (!block->Dead && steps < 1000) {
    Scene()->MoveCamera(0.05f, 0, 0);
    MoveAll();
    ++steps;
    // While alive, its point is never more than its width 128 past the left edge.
    if (!block->Dead) { EXPECT_GE(Projected(at).X, -128); }
  }
  EXPECT_TRUE(block->Dead);
  EXPECT_LT(Projected(at).X, -128);
}

TEST_F(Terrain, ABlockSteersTheShipOutAlongItsNearestEdge) {
  // Blocks centred on the screen's middle: the square spans (288, 208) to
  // (352, 272); the falling block's top runs from (288, 208) down to
  // (384, 304).
  const float r = std::sqrt(0.5f);
  const struct {
    const char* Where;
    int32_t Type;
    int X, Y;  // the ship's core
    float NX, NY;
  } cases[] = {
      {"under the top", 529, 320, 214, 0, -1},  {"above the bottom", 529, 320, 268, 0, 1},
      {"by the left", 529, 292, 240, -1, 0},    {"by the right", 529, 349, 240, 1, 0},
      {"under the slope", 531, 336, 262, r, -r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Where);
    world->KillAll();
    world->FreeDeadObjects();
    TStandInShip* ship = MakeShip(c.X, c.Y);
    TOBJ* block = Place(c.Type, {0, 0, 64, 64}, MakeVector3(0, 0, 10));
    MoveAll();
    // At Z 10 on the axis the part lands on the screen's middle (320, 240).
    ASSERT_FLOAT_EQ(Part(block).X, 320);
    ASSERT_FLOAT_EQ(Part(block).Y, 240);
    ship->Place(c.X, c.Y);
    // The collision pass sets the ship's part 1 as hit and its direction.
    world->Collide();
    ASSERT_TRUE(ship->PartHit[1]);
    // The direction is the outward normal of the nearest edge: at y 214 the top edge 208 is 6
    // away, so up (0, −1).
    EXPECT_NEAR(ship->DirX, c.NX, 1e-4f);
    EXPECT_NEAR(ship->DirY, c.NY, 1e-4f);
    // A ship that follows its direction leaves the block the way it was
    // steered.
    int steps = 0;
    while (ship->PartHit[1] && steps < 40) {
      // Each step moves 4 pixels along the direction, clears it and runs the collision pass again;
      // 12 steps allow 48 pixels.
      ship->Place(ship->X + RoundToInt(ship->DirX * 4), ship->Y + RoundToInt(ship->DirY * 4));
      ship->DirX = ship->DirY = 0;
      world->Collide();
      ++steps;
    }
    EXPECT_FALSE(ship->PartHit[1]) << "still inside after " << steps << " steps";
    EXPECT_LE(steps, 12);
    // The total move points along the expected normal.
    EXPECT_GT((ship->X - c.X) * c.NX + (ship->Y - c.Y) * c.NY, 0.0f);
  }
}

TEST_F(Terrain, OnlyTheShipIsSteered) {
  TOBJ* block = Place(529, {0, 0, 64, 64}, MakeVector3(0, 0, 10));
  MoveAll();
  auto* shot = new TOBJ(world.get());
  shot->Group = GroupPlayerShot;
  world->Add(shot);
  // A player shot hit directly by the block is given no direction.
  block->Hit(shot);
  EXPECT_EQ(shot->DirX, 0.0f);
  EXPECT_EQ(shot->DirY, 0.0f);
}

TEST_F(Terrain, TheShutterClosesFromItsTriggerAndOpensWhenTheStageGoesBack) {
  const struct {
    float StepY, Limit;
    int Moves;  // steps that move it
  } cases[] = {{-2, 0, 0}, {-2, 5, 0}, {-2, -10, 5}, {-3, -10, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.StepY << " to " << c.Limit);
    world->KillAll();
    world->FreeDeadObjects();
    sounds.clear();
    world->ScrollDistance = 0;
    const TVector3 at = MakeVector3(1, 0, 12);
    // Parameters read as trigger 300, StepY and Limit.
    auto* shutter = static_cast<TShutter*>(Place(528, {300, c.StepY, c.Limit}, at));
    EXPECT_EQ(shutter->Trigger, 300);
    EXPECT_FLOAT_EQ(Part(shutter).ScaleX, 1.5f);
    EXPECT_FLOAT_EQ(Part(shutter).ScaleY, 7.5f);
    MoveAll();
    // Its part hangs from the projected point of its front.
    const TIntPoint p = Projected(MakeVector3(1, 0, 10));
    EXPECT_FLOAT_EQ(Part(shutter).X, float(p.X + 48));
    EXPECT_FLOAT_EQ(Part(shutter).Y, float(p.Y - 814));
    world->ScrollDistance = 300;
    for (int i = 0; i < 20; ++i) MoveAll();
    EXPECT_TRUE(shutter->Opened);
    // Over the 20 steps the sound plays once, when it opens.
    EXPECT_EQ(Sounds(42), 1);
    EXPECT_FLOAT_EQ(shutter->Moved, c.StepY * float(c.Moves));
    EXPECT_NEAR(shutter->MeshObject->GetY(), c.StepY * float(c.Moves), 1e-5f);
    // One step below the trigger closes it and puts Moved and the mesh back to 0.
    world->ScrollDistance = 299;
    MoveAll();
    EXPECT_FALSE(shutter->Opened);
    EXPECT_EQ(shutter->Moved, 0.0f);
    EXPECT_NEAR(shutter->MeshObject->GetY(), 0.0f, 1e-5f);
    // It stays up to 1199 and ends at 1200.
    world->ScrollDistance = 1199;
    MoveAll();
    EXPECT_FALSE(shutter->Dead);
    world->ScrollDistance = 1200;
    MoveAll();
    EXPECT_TRUE(shutter->Dead);
  }
}

TEST_F(Terrain, TheElevatorWaitsAtItsHeightThenRises) {
  // Parameters read as offset (5, 6), width 64, height 128 (ScaleY 128 / 64 = 2), trigger 300.7
  // truncated to 300, step 0.5 and hold height −3.
  auto* lift = static_cast<TElevator*>(Place(537, {5, 6, 64, 128, 300.7f, 0.5f, -3}, MakeVector3(0, 7, 10)));
  EXPECT_EQ(lift->Trigger, 300);
  EXPECT_EQ(lift->OffsetX, 5);
  EXPECT_EQ(lift->OffsetY, 6);
  EXPECT_FLOAT_EQ(Part(lift).ScaleY, 2.0f);
  MoveAll();
  // Placed at Y 7, the mesh waits at the hold height −3.
  EXPECT_FLOAT_EQ(lift->MeshObject->GetY(), -3.0f);
  const TIntPoint p = Projected(MakeVector3(0, -3, 10));
  EXPECT_FLOAT_EQ(Part(lift).X, float(p.X + 5));
  EXPECT_FLOAT_EQ(Part(lift).Y, float(p.Y + 6));
  world->ScrollDistance = 300;
  for (int i = 0; i < 4; ++i) MoveAll();
  // Four steps past the trigger: −3 + 4 × 0.5 = −1.
  EXPECT_FLOAT_EQ(lift->MeshObject->GetY(), -1.0f);
  world->ScrollDistance = 1200;
  MoveAll();
  EXPECT_TRUE(lift->Dead);
}

}  // namespace
