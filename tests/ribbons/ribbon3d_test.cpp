// The camera-facing ribbon: its welded vertex order, the edges it writes
// each frame and the facing under a moved parent.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/Ribbon3D.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/QMlib9.h"
#include "RibbonsWorld.h"

namespace {

struct TVert {
  float X, Y, Z, NX, NY, NZ;
  uint32_t D, S;
  float U, V;
};

class Ribbon3D : public RibbonsWorld {
 protected:
  std::vector<TVert> Vertices(TPolyLine& r) {
    TBXVertexBuffer* vb = r.Mesh->VertexBuffer;
    auto* v = static_cast<TVert*>(vb->Lock(0, 0, 0));
    std::vector<TVert> out(v, v + vb->Count);
    vb->Unlock();
    return out;
  }
  static TVector3 Pos(const TVert& v) { return MakeVector3(v.X, v.Y, v.Z); }
  TQMUVRect uv{0.0f, 0.25f, 1.0f, 0.75f};
};

TEST_F(Ribbon3D, TenSegmentsGive22VerticesStraddlingTheirPoints) {
  TSceneManager* sm = world->SceneManager.get();
  sm->SetCameraPosition(0, 0, -100);
  TPolyLine r(sm, nullptr, 10, 2.0f, nullptr, uv, rmAdditive);
  ASSERT_EQ(r.Mesh->VertexCount(), 22);
  auto v = Vertices(r);
  // The weld order A(0), B(0), A(1), B(1) ...: u from left to right, v top
  // on edge A and bottom on edge B.
  for (int k = 0; k <= 10; ++k) {
    EXPECT_FLOAT_EQ(v[size_t(2 * k)].U, 0.1f * float(k)) << k;
    EXPECT_FLOAT_EQ(v[size_t(2 * k)].V, 0.25f);
    EXPECT_FLOAT_EQ(v[size_t(2 * k + 1)].V, 0.75f);
  }
  for (int k = 0; k <= 10; ++k) r.SetPoint(k, MakeVector3(10.0f * float(k), 0, 0));
  r.Update();
  v = Vertices(r);
  for (int k = 0; k <= 10; ++k) {
    const TVector3 a = Pos(v[size_t(2 * k)]), b = Pos(v[size_t(2 * k + 1)]);
    const TVector3 mid = Vec3Scale(Vec3Add(a, b), 0.5f);
    EXPECT_NEAR(mid.X, 10.0f * float(k), 1e-4);
    EXPECT_NEAR(mid.Y, 0, 1e-4);
    EXPECT_NEAR(Vec3Distance(a, b), 4.0f, 1e-4);
    // Facing the camera on -z: the edges spread along y.
    EXPECT_NEAR(std::fabs(a.Y - b.Y), 4.0f, 1e-4);
  }
  // Normals, colours and texture coordinates stay as built.
  EXPECT_FLOAT_EQ(v[4].NY, 1);
  EXPECT_EQ(v[4].D, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(v[4].U, 0.2f);
  // The frame is never culled by bounds and never scaled.
  EXPECT_FALSE(bool(r.Object->Frame->OnVisibility));
  EXPECT_FALSE(r.Object->Frame->UseScaleMatrix);
}

TEST_F(Ribbon3D, TaperHalvesTheWidthFromPointToPoint) {
  TSceneManager* sm = world->SceneManager.get();
  sm->SetCameraPosition(0, 0, -100);
  TPolyLine r(sm, nullptr, 2, 2.0f, nullptr, uv, rmAdditive);
  r.SetTaper(0.5f);
  for (int k = 0; k <= 2; ++k) r.SetPoint(k, MakeVector3(float(k) * 10, 0, 0));
  r.Update();
  auto v = Vertices(r);
  const float expected[3] = {2, 1, 0.5f};
  for (int k = 0; k <= 2; ++k)
    EXPECT_NEAR(Vec3Distance(Pos(v[size_t(2 * k)]), r.Points[size_t(k)]), expected[k], 1e-5) << k;
}

TEST_F(Ribbon3D, SetPointPastTheEndChangesNothing) {
  TPolyLine r(world->SceneManager.get(), nullptr, 3, 1.0f, nullptr, uv, rmAdditive);
  const auto before = r.Points;
  r.SetPoint(4, MakeVector3(9, 9, 9));
  r.SetPoint(-1, MakeVector3(9, 9, 9));
  ASSERT_EQ(r.Points.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Vec3Distance(r.Points[i], before[i]), 0.0f);
}

TEST_F(Ribbon3D, ATangentAlongTheLineOfSightGivesZeroWidth) {
  TSceneManager* sm = world->SceneManager.get();
  sm->SetCameraPosition(0, 0, -100);
  TPolyLine r(sm, nullptr, 2, 3.0f, nullptr, uv, rmAdditive);
  // Straight away from the camera along z.
  for (int k = 0; k <= 2; ++k) r.SetPoint(k, MakeVector3(0, 0, float(k) * 10));
  r.Update();
  auto v = Vertices(r);
  for (int k = 0; k <= 2; ++k) {
    EXPECT_EQ(Vec3Distance(Pos(v[size_t(2 * k)]), r.Points[size_t(k)]), 0.0f);
    EXPECT_EQ(Vec3Distance(Pos(v[size_t(2 * k + 1)]), r.Points[size_t(k)]), 0.0f);
  }
  // Coinciding neighbours: zero width too.
  TPolyLine s(sm, nullptr, 2, 3.0f, nullptr, uv, rmAdditive);
  for (int k = 0; k <= 2; ++k) s.SetPoint(k, MakeVector3(5, 5, 5));
  s.Update();
  v = Vertices(s);
  EXPECT_EQ(Vec3Distance(Pos(v[2]), Pos(v[3])), 0.0f);
}

TEST_F(Ribbon3D, FacesTheCameraUnderAMovedAndTurnedParentTwoLevelsDown) {
  TSceneManager* sm = world->SceneManager.get();
  sm->SetCameraPosition(30, 40, -200);
  TFrameManager rig(sm, nullptr, nullptr, nullptr, 0, false, false, false);
  rig.SetPosition(100, -20, 50);
  rig.SetAngles(0, 700, 0);
  TFrameManager piece(sm, &rig, nullptr, nullptr, 0, false, false, false);
  piece.SetPosition(10, 0, 0);
  piece.SetAngles(300, 0, 200);
  TPolyLine r(sm, &piece, 4, 1.5f, nullptr, uv, rmAdditive);
  for (int k = 0; k <= 4; ++k) r.SetPoint(k, MakeVector3(float(k) * 8, float(k * k), 2));
  r.Update();
  auto v = Vertices(r);
  const TMatrix4 world3 = r.Object->Frame->GetWorldMatrix();
  const TVector3 cam = sm->GetCameraPosition();
  for (int k = 1; k < 4; ++k) {
    // In the root's space the edge is square to both the line of sight and
    // the tangent.
    const TVector3 a = TransformPoint(Pos(v[size_t(2 * k)]), world3);
    const TVector3 b = TransformPoint(Pos(v[size_t(2 * k + 1)]), world3);
    const TVector3 p = TransformPoint(r.Points[size_t(k)], world3);
    const TVector3 side = Vec3Normalize(Vec3Sub(b, a));
    EXPECT_NEAR(Vec3Dot(side, Vec3Normalize(Vec3Sub(cam, p))), 0.0f, 1e-4) << k;
    const TVector3 t = Vec3Normalize(Vec3Sub(TransformPoint(r.Points[size_t(k + 1)], world3),
                                             TransformPoint(r.Points[size_t(k - 1)], world3)));
    EXPECT_NEAR(Vec3Dot(side, t), 0.0f, 1e-4) << k;
    EXPECT_NEAR(Vec3Distance(a, b), 3.0f, 1e-3);
  }
}

}  // namespace
