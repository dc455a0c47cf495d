// The scenery set pieces as the background manager makes them (maker,
// SetParams, placement, added) and then steps them with the stage distance.
#include <gtest/gtest.h>

#include <cmath>

#include "SceneryWorld.h"
#include "effects/Scenery.h"
#include "engine/base/Define.h"

namespace {

// Adds nothing to SceneryWorld; every test below builds its pieces through Spawn and drives them
// with MoveAt or Move, reading frames and vertices back through the world's helpers.
class SetPieces : public SceneryWorld {};

// ---------------------------------------------------------------------------
// The makers: each type builds its class with the table's fixed values.

TEST_F(SetPieces, EveryTypeBuildsItsClassWithTheTablesFixedValues) {
  struct Case {
    int32_t Type;
    const char* Name;
    int32_t Mesh;  // catalogue mesh the root (or ship) shows, -1 none
  };
  // Each row pairs a type number with the class name its maker reports and, where Mesh is not -1,
  // the catalogue mesh that the shown frame must carry.
  const Case cases[] = {
      {516, "TBattleShip3", 26},   {517, "TBoardControl", -1}, {518, "TBoardControl", -1},
      {519, "TBoardControl", -1},  {522, "TBattleShipSmoke", -1}, {523, "TBattleShipFire", -1},
      {526, "TRotateMesh", 38},    {527, "TRotateMesh", 39},   {538, "TBuildingMove", 56},
      {539, "TBuildingSmoke", -1}, {540, "TRotateCloud", 59},  {541, "TBuildingMove", 60},
      {545, "TBoardControl", -1},  {546, "TBoardControl", -1}, {547, "TBoardControl", -1},
      {549, "TRoopSlideMesh", 37}, {550, "TRoopSlideMesh", 38}, {551, "TRoopSlideMesh", 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    // Every type gets the same eight parameters of 1.0, so only the type decides the class, group
    // and mesh that are checked.
    TSetPiece* p = Spawn(c.Type, std::vector<float>(8, 1.0f));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name, c.Name);
    EXPECT_EQ(p->Group, GroupOverlay);
    ASSERT_NE(p->Root(), nullptr);
    const TFrameManager* shown = p->Root();
    // For the battle ship the mesh sits on its Ship child rather than on the root, so the check
    // switches to that frame.
    if (auto* ship = dynamic_cast<TBattleShip3*>(p)) shown = ship->Ship.get();
    if (c.Mesh >= 0) {
      EXPECT_EQ(MeshOf(shown), CatalogueMesh(c.Mesh));
    }
  }
}

TEST_F(SetPieces, BoardsTakeTheRectangleAndAlphaBaseOfTheirType) {
  struct Case {
    int32_t Type;
    TQMUVRect UV;
    int32_t AlphaBase;
  };
  // Types 517 and 545 share a rectangle, while 546 and 547 inset theirs slightly; 519 and 547
  // start from alpha 255 instead of 128.
  const Case cases[] = {
      {517, {0, 0, 0.5f, 0.5f}, 128},      {518, {0.5f, 0, 1.0f, 0.5f}, 128},
      {519, {0, 0.5f, 0.5f, 1.0f}, 255},   {545, {0, 0, 0.5f, 0.5f}, 128},
      {546, {0.5f, 0.01f, 1.0f, 0.49f}, 128}, {547, {0.005f, 0.5f, 0.495f, 1.0f}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    // The parameters are start, end, spin, rate and scale base, as the later board tests use them;
    // only the type differs between rows.
    auto* b = static_cast<TBoardControl*>(Spawn(c.Type, {0, 1000, 0, 0, 1}));
    EXPECT_EQ(b->AlphaBase, c.AlphaBase);
    // The quad welds to four corners: (-0.5, 0.5) shows (u0, v0), (0.5, 0.5)
    // (u0, v1), (-0.5, -0.5) (u1, v0) and (0.5, -0.5) (u1, v1).
    const auto v = Vertices(b->Board->Mesh.get());
    ASSERT_EQ(v.size(), 4u);
    for (const TVertexView& x : v) {
      // Corners with positive y take the left u and the others take the right u; negative x takes
      // the top v. For type 518, corner (-0.5, 0.5) gets u 0.5 and v 0.
      EXPECT_FLOAT_EQ(x.U, x.Y > 0 ? c.UV.Left : c.UV.Right);
      EXPECT_FLOAT_EQ(x.V, x.X < 0 ? c.UV.Top : c.UV.Bottom);
      EXPECT_FLOAT_EQ(x.Z, 0);
      EXPECT_FLOAT_EQ(x.NY, 1);
    }
    EXPECT_EQ(b->Root()->Frame->RenderMode, rmAdditive);
  }
}

// ---------------------------------------------------------------------------
// TBattleShip3

TEST_F(SetPieces, BattleShipSlidesInAndSlowsToAStop) {
  materials[26] = TMeshMaterial{0.5f, 0.25f, 0.75f, 0.125f, 20, 0, 0};
  auto* s = static_cast<TBattleShip3*>(Spawn(516, {1000, 100, 10}, {.Position = {0, 0, 50}}));
  EXPECT_FLOAT_EQ(s->Ship->GetScaleX(), 4);
  EXPECT_FLOAT_EQ(s->Ship->Frame->Material.Diffuse.g, 0.5f);
  EXPECT_FLOAT_EQ(s->Ship->Frame->Material.Specular.b, 0.75f);
  EXPECT_FLOAT_EQ(s->Ship->Frame->Material.Power, 20);
  struct Step {
    int32_t Distance;
    bool Hidden;
    float Z;  // relative to the root
  };
  // The parameters are start 1000 and duration 100. The expected Z fits 500 * (1 - (1 - t)^2),
  // where t is the fraction of the duration: at 1050, t = 0.5 gives 375, and from 1100 on Z stays
  // at 500. Going back to 900 hides the ship but leaves it where it was.
  const Step steps[] = {{999, true, 0},    {1000, false, 0},  {1050, false, 375},
                        {1100, false, 500}, {1300, false, 500}, {900, true, 500}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.Distance);
    MoveAt(s, st.Distance);
    EXPECT_EQ(IsHidden(s->Ship.get()), st.Hidden);
    EXPECT_NEAR(s->Ship->GetZ(), st.Z, 1e-3);
    // World Z adds the root's placement of 50, so the ship moves relative to its root.
    EXPECT_NEAR(WorldPosition(s->Ship.get()).Z, 50 + st.Z, 1e-3);
  }
}

TEST_F(SetPieces, BattleShipWithNoDurationStaysAtItsRoot) {
  // With a duration of 0 the ship still shows at its start distance and keeps Z 0.
  auto* s = static_cast<TBattleShip3*>(Spawn(516, {10, 0, 10}));
  MoveAt(s, 10);
  EXPECT_FALSE(IsHidden(s->Ship.get()));
  EXPECT_FLOAT_EQ(s->Ship->GetZ(), 0);
}

// ---------------------------------------------------------------------------
// TBoardControl

uint8_t BoardAlpha(const TBoardControl* b) {
  // Alpha is the top byte of the first vertex's packed diffuse colour; a mesh with no vertices
  // reads as 0.
  const auto v = SceneryWorld::Vertices(b->Board->Mesh.get());
  return v.empty() ? 0 : uint8_t(v[0].Diffuse >> 24);
}

TEST_F(SetPieces, BoardAlphaRisesWithTheDistanceAndClamps) {
  struct Case {
    int32_t Type;
    float Rate;
    int32_t C;  // fives of distance past the start
    uint8_t Alpha;
  };
  // Alpha is AlphaBase + Rate * C, clamped to 0..255. So 128 + 4*31 = 252, and 128 + 4*32 = 256
  // clamps to 255. Likewise 255 - 8*10 = 175, and 255 - 8*40 = -65 clamps to 0. With rate 0 and a
  // distance before the start, the alpha stays at the base.
  const Case cases[] = {{517, 4, 0, 128}, {517, 4, 31, 252}, {517, 4, 32, 255}, {517, 4, 500, 255},
                        {519, -8, 10, 175}, {519, -8, 40, 0}, {517, 0, -20, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Type << " rate " << c.Rate << " c " << c.C);
    auto* b = static_cast<TBoardControl*>(Spawn(c.Type, {1000, 100000, 0, c.Rate, 1}));
    // C counts whole fives of distance past the start of 1000.
    MoveAt(b, 1000 + 5 * c.C);
    EXPECT_EQ(BoardAlpha(b), c.Alpha);
    // Vertex colour is (alpha, 255, 255, 255).
    EXPECT_EQ(Vertices(b->Board->Mesh.get())[0].Diffuse & 0xFFFFFFu, 0xFFFFFFu);
  }
}

TEST_F(SetPieces, BoardShowsOnlyInsideItsWindow) {
  // The window runs from 100 to 200. The board is hidden before any move, shown from 100 through
  // 199 and hidden from 200. Going back to 150 shows it again.
  auto* b = static_cast<TBoardControl*>(Spawn(517, {100, 200, 0, 0, 1}));
  EXPECT_TRUE(IsHidden(b->Root()));
  const std::pair<int32_t, bool> steps[] = {{99, true}, {100, false}, {199, false}, {200, true}, {150, false}};
  for (auto [d, hidden] : steps) {
    MoveAt(b, d);
    EXPECT_EQ(IsHidden(b->Root()), hidden) << d;
  }
}

// The turn and the growth lag one count behind (they start at Spin and
// ScaleBase), relative to the placement, and never accumulate.
TEST_F(SetPieces, BoardTurnsAndGrowsByCountsFromItsPlacement) {
  auto* b = static_cast<TBoardControl*>(
      Spawn(518, {100, 5000, 16, 0, 1.25f}, {.Scale = {2, 2, 2}, .AngleX = 0, .AngleY = 0, .AngleZ = 100}));
  // These start values are what make the count-0 step land one spin and one scale factor behind
  // the placement.
  EXPECT_EQ(b->PreviousAngle, 16);
  EXPECT_FLOAT_EQ(b->PreviousScale, 1.25f);
  for (int32_t c : {0, 1, 2, 7, 3, 0, 12}) {
    SCOPED_TRACE(c);
    MoveAt(b, 100 + 5 * c);
    // The angle is placement 100 + (c - 1) * 16, masked to 0..4095. For c = 7 that is 196. Going
    // back from 7 to 3 recomputes from the placement instead of adding to the last angle.
    EXPECT_EQ(b->Root()->GetAngleZ(), (100 + (c - 1) * 16) & 4095);
    // The scale is placement 2 * 1.25^(c - 1): c = 0 gives 1.6 and c = 2 gives 2.5. The tolerance
    // grows with the scale.
    EXPECT_NEAR(b->Root()->GetScaleX(), 2 * std::pow(1.25, c - 1), 1e-3 * std::pow(1.25, c));
    EXPECT_FLOAT_EQ(b->Root()->GetScaleX(), b->Root()->GetScaleZ());
  }
  // Before the start the count stays 0.
  MoveAt(b, 0);
  // Distance 0 is before the start of 100, so the count is 0 and the angle is 100 - 16 = 84.
  EXPECT_EQ(b->Root()->GetAngleZ(), 100 - 16);
}

TEST_F(SetPieces, BoardWithScaleBaseZeroKeepsItsScale) {
  auto* b = static_cast<TBoardControl*>(Spawn(517, {0, 1000, 4, 0, 0}, {.Scale = {3, 3, 3}}));
  for (int32_t d : {0, 5, 50, 500}) {
    MoveAt(b, d);
    // A scale base of 0 leaves the placement scale of 3 unchanged at every distance.
    EXPECT_FLOAT_EQ(b->Root()->GetScaleX(), 3) << d;
  }
  // Spin 4 still turns the board. The last move, at 500, is count 500 / 5 = 100; one count behind
  // gives 99 * 4 = 396.
  EXPECT_EQ(b->Root()->GetAngleZ(), (99 * 4) & 4095);
}

// ---------------------------------------------------------------------------
// TBattleShipSmoke

TEST_F(SetPieces, SmokeRibbonIsLaidOutByItsParametersAndScrollsWhileShown) {
  auto* s = static_cast<TBattleShipSmoke*>(Spawn(522, {0.02f, 2.5f, 99, 0.9f}));
  // Ten segments give eleven points spaced 2.5 apart on Z, with point j at 2.5 * j.
  ASSERT_EQ(s->Ribbon->SegmentCount, 10);
  for (int j = 0; j <= 10; ++j) EXPECT_FLOAT_EQ(s->Ribbon->Points[size_t(j)].Z, 2.5f * float(j)) << j;
  EXPECT_FLOAT_EQ(s->Ribbon->Taper, 0.9f);
  EXPECT_EQ(s->Ribbon->Object->Frame->Parent, s->Root()->Frame);
  EXPECT_EQ(s->Ribbon->Object->Frame->GetTexture(), TexStageCloud);
  EXPECT_EQ(s->Ribbon->Object->Frame->RenderMode, rmAlphaBlend);
  const auto before = Vertices(s->Ribbon->Mesh.get());
  EXPECT_EQ(before[0].Diffuse, 0xFF404040u);
  s->Move();
  auto after = Vertices(s->Ribbon->Mesh.get());
  // One Move scrolls u by the first parameter, 0.02, and leaves v unchanged.
  EXPECT_NEAR(after[0].U - before[0].U, 0.02f, 1e-6);
  EXPECT_FLOAT_EQ(after[0].V, before[0].V);
  // While shown, Draw returns 10, the same as SegmentCount.
  EXPECT_EQ(s->Draw(), 10);
  // Hidden by the manager: no scroll, no rebuild.
  SetHidden(s->Root(), true);
  s->Move();
  EXPECT_FLOAT_EQ(Vertices(s->Ribbon->Mesh.get())[0].U, after[0].U);
  EXPECT_EQ(s->Draw(), 0);
}

// ---------------------------------------------------------------------------
// TBattleShipFire and TFire3D

std::vector<TFire3D*> Flames(TOBJList& W) {
  // Collects the TFire3D objects still in the world list, skipping those already marked Dead but
  // not yet freed.
  std::vector<TFire3D*> out;
  for (TOBJ* o : W.Items)
    if (auto* f = dynamic_cast<TFire3D*>(o); f && !f->Dead) out.push_back(f);
  return out;
}

TEST_F(SetPieces, FireEmitsAFlameEveryOtherStepWhileShown) {
  // The parameters are x speed 0.1, growth 1.05, alpha step -20 and spread 0.
  auto* e = static_cast<TBattleShipFire*>(Spawn(523, {0.1f, 1.05f, -20, 0}, {.Scale = {0.5f, 1, 1}}));
  EXPECT_EQ(e->AlphaStep, -20);
  // Six emitter moves give three flames, one on every second move.
  for (int i = 0; i < 6; ++i) e->Move();
  ASSERT_EQ(Flames(*world).size(), 3u);
  TFire3D* f = Flames(*world)[0];
  EXPECT_EQ(f->Group, GroupOverlay);
  EXPECT_FLOAT_EQ(f->Size, 0.5f);  // the root's x scale
  // Spread 0: the flame starts at the root.
  EXPECT_FLOAT_EQ(f->Position.X, 0);
  f->Move();
  // One flame move adds 0.1 to X, multiplies Size by 1.05 and adds AlphaStep to the alpha: 255 -
  // 20 = 235.
  EXPECT_FLOAT_EQ(f->Position.X, 0.1f);
  EXPECT_FLOAT_EQ(f->Size, 0.5f * 1.05f);
  EXPECT_EQ(f->Alpha, 235);
  EXPECT_EQ(f->Draw(), 1);
  // 12 more steps take the alpha below 0.
  for (int i = 0; i < 12 && !f->Dead; ++i) f->Move();
  EXPECT_TRUE(f->Dead);
  EXPECT_LT(f->Alpha, 0);
  // Hidden by the manager: no new flames, and the live ones end.
  const size_t live = Flames(*world).size();
  // Once the root is hidden, the emitter makes no new flames, and the next move of each live flame
  // kills it.
  SetHidden(e->Root(), true);
  e->Move();
  e->Move();
  EXPECT_EQ(Flames(*world).size(), live);
  for (TFire3D* g : Flames(*world)) g->Move();
  EXPECT_TRUE(Flames(*world).empty());
}

TEST_F(SetPieces, FlameBillboardIsSizedByTheTextureAndItsSize) {
  auto* e = static_cast<TBattleShipFire*>(Spawn(523, {0, 1, -1, 0}, {.Scale = {0.25f, 1, 1}}));
  e->Move();
  e->Move();
  ASSERT_EQ(Flames(*world).size(), 1u);
  // The flame draws into the additive queue; clearing it first leaves this flame's quad as the
  // only item.
  TQMRenderingQueue* q = scene->Scene->QueueFor(rmAdditive);
  q->ClearItems();
  EXPECT_EQ(Flames(*world)[0]->Draw(), 1);
  ASSERT_EQ(q->QuadCount(), 1);
  const TQMQuadItem& quad = q->Quads[0];
  // Half the 256-pixel texture is 128, times 0.25.
  EXPECT_FLOAT_EQ(quad.Vertices[1].X - quad.Vertices[0].X, 32);
  EXPECT_FLOAT_EQ(quad.Vertices[2].Y - quad.Vertices[0].Y, 32);
  // The quad is tied to the emitter root's frame, not to a frame of its own.
  EXPECT_EQ(quad.Frame, e->Root()->Frame);
  q->ClearItems();
}

TEST_F(SetPieces, FlameWithARisingAlphaStaysOpaqueUntilItsEmitterHides) {
  auto* e = static_cast<TBattleShipFire*>(Spawn(523, {0, 1, 2.0e9f, 0}));
  e->Move();
  e->Move();
  ASSERT_EQ(Flames(*world).size(), 1u);
  TFire3D* f = Flames(*world)[0];
  for (int i = 0; i < 5; ++i) f->Move();
  // With an alpha step of 2.0e9, the alpha still reads 255 after five moves and the flame lives
  // on; only hiding its emitter ends it, on the flame's next move.
  EXPECT_EQ(f->Alpha, 255);
  EXPECT_FALSE(f->Dead);
  SetHidden(e->Root(), true);
  f->Move();
  EXPECT_TRUE(f->Dead);
}

// A flame never outlives its emitter's frame: killed or freed, the emitter
// takes its flames with it, and a flame between the two draws nothing.
TEST_F(SetPieces, FlamesEndWithTheirEmitter) {
  auto* e = static_cast<TBattleShipFire*>(Spawn(523, {0, 1, -1, 0}));
  for (int i = 0; i < 4; ++i) e->Move();
  ASSERT_EQ(Flames(*world).size(), 2u);
  // Kill hides the emitter's root at once. Its flames stay in the list until they move, and while
  // they wait they draw nothing.
  e->Kill();
  EXPECT_TRUE(IsHidden(e->Root()));
  // Freeing the dead emitter leaves its flames in the list; each one ends on its own next move,
  // and the second free empties the list.
  world->FreeDeadObjects();
  for (TFire3D* f : Flames(*world)) {
    EXPECT_EQ(f->Draw(), 0);
    f->Move();
    EXPECT_TRUE(f->Dead);
  }
  world->FreeDeadObjects();
  EXPECT_TRUE(Flames(*world).empty());
}

// ---------------------------------------------------------------------------
// TRotateMesh, TRoopSlideMesh

TEST_F(SetPieces, RotatingMeshTurnsByItsRoundedSpinsEveryStep) {
  auto* r = static_cast<TRotateMesh*>(Spawn(526, {2.5f, -3.4f, 4095}, {.AngleX = 10}));
  // Spins round to the nearest whole number: 2.5 to 3 and -3.4 to -3. Unlike TRoopSlideMesh, the
  // half here goes away from zero.
  EXPECT_EQ(r->SpinX, 3);
  EXPECT_EQ(r->SpinY, -3);
  for (int i = 0; i < 3; ++i) r->Move();
  // After three moves, X is 10 + 3*3 = 19 and Y is -9, which wraps to 4087. Z is 3 * 4095 = 12285,
  // which masks to 4093.
  EXPECT_EQ(r->Root()->AngleX, 19);
  EXPECT_EQ(r->Root()->AngleY, 4096 - 9);
  EXPECT_EQ(r->Root()->AngleZ, 4093);
  EXPECT_TRUE(r->Root()->Frame->Lighting);
}

TEST_F(SetPieces, SlidingMeshSpinsRoundHalvesToEven) {
  struct Case {
    float P;
    int32_t Spin;
  };
  // Halves go to the even neighbour, so 2.5 becomes 2, 3.5 becomes 4, -2.5 becomes -2 and 0.5
  // becomes 0. Other values go to the nearest whole number.
  const Case cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {0.5f, 0}, {1.4f, 1}, {-1.6f, -2}};
  for (const Case& c : cases) {
    auto* m = static_cast<TRoopSlideMesh*>(Spawn(549, {0, 100, 200, 1, c.P, c.P, c.P}));
    EXPECT_EQ(m->SpinX, c.Spin) << c.P;
    EXPECT_EQ(m->SpinZ, c.Spin) << c.P;
  }
}

TEST_F(SetPieces, SlidingMeshStartsAtStartXAndWrapsWithinOneStep) {
  // The render mode and material of mesh 38 are set before Spawn, so the piece has to pick them up
  // at construction.
  renderModes[38] = rmAlphaTest;
  materials[38] = TMeshMaterial{0.5f, 0.5f, 0.5f, 0, 10, 0, 0};
  // The manager places the root at x 40 after SetParams; the first step
  // puts it back at StartX.
  auto* m = static_cast<TRoopSlideMesh*>(Spawn(550, {0, -100, 200, -0.5f, 0, 0, 8}, {.Position = {40, 2, 3}}));
  EXPECT_EQ(m->Root()->Frame->RenderMode, rmAlphaTest);
  EXPECT_FLOAT_EQ(m->Root()->Frame->Material.Diffuse.r, 0.5f);
  m->Move();
  EXPECT_FLOAT_EQ(m->Root()->GetX(), -0.5f);
  EXPECT_FLOAT_EQ(m->Root()->GetY(), 2);
  EXPECT_FLOAT_EQ(m->Root()->GetZ(), 3);
  float lowest = 0;
  int wraps = 0;
  float previous = m->Root()->GetX();
  for (int i = 0; i < 1000; ++i) {
    m->Move();
    const float x = m->Root()->GetX();
    lowest = std::min(lowest, x);
    wraps += x > previous;
    previous = x;
  }
  // X never drops below -100.5, one step past the limit. Any jump upward counts as a wrap. Sliding
  // 0.5 a move, x reaches -100 after about 200 moves and wraps up by 200. It reaches -100 again
  // after 400 more, so 1000 moves make two wraps.
  EXPECT_GE(lowest, -100.5f);
  EXPECT_GE(wraps, 2);
  // Each of the 1001 moves adds spin Z 8: 8008 masked by 4095 is 3912.
  EXPECT_EQ(m->Root()->AngleZ, (1001 * 8) & 4095);
}

TEST_F(SetPieces, SlidingMeshForwardWrapsBackByItsLength) {
  // The parameters are start 90, limit 100, length 50 and speed 4, with no spin.
  auto* m = static_cast<TRoopSlideMesh*>(Spawn(551, {90, 100, 50, 4, 0, 0, 0}));
  for (int i = 0; i < 3; ++i) m->Move();
  // 90 -> 94 -> 98 -> 102 (past 100): back by 50.
  EXPECT_FLOAT_EQ(m->Root()->GetX(), 52);
}

// ---------------------------------------------------------------------------
// TRotateCloud

TEST_F(SetPieces, CloudSlidesOnceSlowingAndSlidesBackBelowItsStart) {
  // The parameters are u drift 0.01, v speed 0.5, start 100, shift limit 1.2 and slowdown 0.25.
  auto* c = static_cast<TRotateCloud*>(Spawn(540, {0.01f, 0.5f, 100, 1.2f, 0.25f}));
  const TQMMesh* mesh = CatalogueMesh(59);
  const auto v0 = Vertices(mesh);
  MoveAt(c, 50);  // before the start: only the drift in u
  auto v = Vertices(mesh);
  EXPECT_NEAR(v[0].U - v0[0].U, 0.01f, 1e-6);
  EXPECT_FLOAT_EQ(v[0].V, v0[0].V);
  // From the start: 0.5, then 0.25 a step (the speed falls by the slowdown
  // only while above it), and no more once past 1.2.
  const float shifts[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.25f};
  for (float s : shifts) {
    MoveAt(c, 100);
    EXPECT_NEAR(c->Shifted, s, 1e-5);
    // The shared catalogue mesh's v moves by minus Shifted, so every user of mesh 59 sees the
    // shift.
    EXPECT_NEAR(Vertices(mesh)[0].V - v0[0].V, -s, 1e-5);
  }
  // Moving below the start takes the whole shift back off the mesh and restores VSpeed to its
  // first value of 0.5.
  MoveAt(c, 99);
  EXPECT_FLOAT_EQ(c->Shifted, 0);
  EXPECT_NEAR(Vertices(mesh)[0].V, v0[0].V, 1e-5);
  EXPECT_FLOAT_EQ(c->VSpeed, 0.5f);
}

TEST_F(SetPieces, CloudFreedAfterShiftingLeavesTheSharedMeshsVAsBefore) {
  const TQMMesh* mesh = CatalogueMesh(59);
  const auto v0 = Vertices(mesh);
  auto* c = static_cast<TRotateCloud*>(Spawn(540, {0.01f, 0.25f, 0, 10, 0}));
  // Four moves at distance 10 drift u by 4 * 0.01 and shift v by 4 * 0.25 = 1.0.
  for (int i = 0; i < 4; ++i) MoveAt(c, 10);
  c->Kill();
  world->FreeDeadObjects();
  // Freeing the cloud removes its v shift from the shared mesh, but the u drift is never taken
  // back.
  const auto v = Vertices(mesh);
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_NEAR(v[i].V, v0[i].V, 1e-5) << i;
    EXPECT_NEAR(v[i].U - v0[i].U, 0.04f, 1e-5) << i;  // the drift stays
  }
}

// ---------------------------------------------------------------------------
// TBuildingMove and TBuildingSmoke

TEST_F(SetPieces, BuildingsStayAroundTheCameraByWholeSteps) {
  struct Case {
    const char* Name;
    std::vector<float> Params;  // SpanX, SpanZ, StepX, StepZ, Start, End
    TVector3 Camera;
    int32_t Distance;
    float X, Z;  // root afterwards (it starts at 0, 0)
  };
  // The root steps by whole StepX or StepZ toward the camera while the camera is further than the
  // span from it. For camera z 100 with step 25 and span 30, z goes 25, 50, 75 and stops 25 short.
  // The piece moves only for start <= distance < end, with the window truncated to whole numbers:
  // 9.9..10.9 becomes 9..10, so distance 10 is at its end.
  const Case cases[] = {
      {"forward on x", {10, 0, 20, 0, 0, 1000}, {100, 0, 0}, 10, 100, 0},
      {"back on x", {10, 0, 20, 0, 0, 1000}, {-65, 0, 0}, 10, -60, 0},
      {"within the span", {10, 0, 20, 0, 0, 1000}, {9, 0, 0}, 10, 0, 0},
      {"both axes", {10, 30, 20, 25, 0, 1000}, {45, 0, 100}, 10, 40, 75},
      {"span 1 does not wrap", {1, 1, 20, 20, 0, 1000}, {100, 0, 100}, 10, 0, 0},
      {"step 0 does not wrap", {10, 10, 0, 0, 0, 1000}, {100, 0, 100}, 10, 0, 0},
      {"negative step does not wrap", {10, 10, -5, -5, 0, 1000}, {100, 0, 100}, 10, 0, 0},
      {"before its start", {10, 0, 20, 0, 50, 1000}, {100, 0, 0}, 49, 0, 0},
      {"at its end", {10, 0, 20, 0, 0, 1000}, {100, 0, 0}, 1000, 0, 0},
      {"window truncated", {10, 0, 20, 0, 9.9f, 10.9f}, {100, 0, 0}, 10, 0, 0},
  };
  // Both building types share this stepping. Each piece is freed before the next case, and the
  // camera is reset first, so every piece starts at 0, 0.
  for (int32_t type : {538, 539}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << type << " " << c.Name);
      scene->SetCameraPosition(0, 0, 0);
      TSetPiece* p = Spawn(type, c.Params);
      // Buildings hang from the scene's overlay frame rather than from the scene root.
      EXPECT_EQ(p->Root()->Frame->Parent, scene->OverlayFrame);
      scene->SetCameraPosition(c.Camera.X, c.Camera.Y, c.Camera.Z);
      MoveAt(p, c.Distance);
      EXPECT_FLOAT_EQ(p->Root()->GetX(), c.X);
      EXPECT_FLOAT_EQ(p->Root()->GetZ(), c.Z);
      p->Kill();
      world->FreeDeadObjects();
    }
  }
}

TEST_F(SetPieces, BuildingSmokeScrollsItsTwoRibbonsAndEndsPast38999) {
  auto* s = static_cast<TBuildingSmoke*>(Spawn(539, {0, 0, 0, 0, 0, 100000}));
  // Both tapers are fixed, since every parameter here is 0.
  EXPECT_FLOAT_EQ(s->Ribbons[0]->Taper, 1.08f);
  EXPECT_FLOAT_EQ(s->Ribbons[1]->Taper, 1.1f);
  const auto a0 = Vertices(s->Ribbons[0]->Mesh.get()), b0 = Vertices(s->Ribbons[1]->Mesh.get());
  EXPECT_EQ(a0[0].Diffuse, 0xFF000000u);
  MoveAt(s, 38999);
  EXPECT_FALSE(s->Dead);
  // One move scrolls the first ribbon's u by -0.01 and the second's by -0.007.
  EXPECT_NEAR(Vertices(s->Ribbons[0]->Mesh.get())[0].U - a0[0].U, -0.01f, 1e-6);
  EXPECT_NEAR(Vertices(s->Ribbons[1]->Mesh.get())[0].U - b0[0].U, -0.007f, 1e-6);
  EXPECT_EQ(s->Draw(), 10);
  // Distance 39000 kills the piece even though its end parameter is 100000; 38999 is the last
  // distance at which it lives.
  MoveAt(s, 39000);
  EXPECT_TRUE(s->Dead);
}

// ---------------------------------------------------------------------------
// Teardown of a whole world of set pieces, children listed before parents.

TEST_F(SetPieces, KillAllFreesEveryPieceAndItsFlames) {
  auto* fire = Spawn(523, {0, 1, -1, 0});
  for (int i = 0; i < 4; ++i) fire->Move();
  // Every other type gets eight parameters of 1.0, as in the maker test.
  for (int32_t t : {516, 517, 522, 526, 538, 539, 540, 549})
    Spawn(t, std::vector<float>(8, 1.0f));
  // Move every flame in front of its emitter.
  std::stable_partition(world->Items.begin(), world->Items.end(),
                        [](TOBJ* o) { return dynamic_cast<TFire3D*>(o) != nullptr; });
  // After the stable partition the flames lead the list, so teardown reaches each flame before the
  // emitter that made it.
  ASSERT_NE(dynamic_cast<TFire3D*>(world->Items.front()), nullptr);
  for (TOBJ* o : world->Items) o->Draw();
  world->KillAll();
  world->FreeDeadObjects();
  EXPECT_TRUE(world->Items.empty());
  // The scene tree holds only its own frames again.
  EXPECT_EQ(scene->RootFrame->Children.Count(), 3);
  EXPECT_EQ(scene->OverlayFrame->Children.Count(), 0);
}

}  // namespace
