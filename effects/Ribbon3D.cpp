/*
 * Builds a TPolyLine's mesh once, then rewrites only vertex positions each frame so that the strip
 * faces the camera. The constructor clamps the segment count, sizes the buffers, fills them
 * through BuildMesh and only then wraps the mesh in a frame manager. SetPoint fills Points, and
 * Update reads Points to place two edge vertices per point.
 */
#include "effects/Ribbon3D.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/QMlib9.h"

namespace {
// The standard mesh vertex (format 0x1D2, 40 bytes).
struct TRibbonVertex {
  float X, Y, Z;
  float NX, NY, NZ;
  uint32_t Diffuse, Specular;
  float U, V;
};
static_assert(sizeof(TRibbonVertex) == 40, "mesh vertices are 40 bytes");
}  // namespace

TPolyLine::TPolyLine(TSceneManager* SceneManager_, TFrameManager* Parent, int32_t SegmentCount_, float HalfWidth_,
                     TBXTexture* Texture, const TQMUVRect& UVRect_, int32_t RenderMode)
    : SceneManager(SceneManager_),
      SegmentCount(std::clamp(SegmentCount_, 1, 10000)),
      HalfWidth(HalfWidth_),
      UVRect(UVRect_) {
  // There is one more point than there are segments, so after the clamp a ribbon has 2 to 10001
  // points.
  Points.assign(size_t(SegmentCount) + 1, MakeVector3(0, 0, 0));
  Mesh = std::make_unique<TQMMesh>(SceneManager ? SceneManager->Device : nullptr);
  const int32_t n = SegmentCount;
  // Each segment takes six vertices and six indices; at the 10000 cap that is 60000 indices, which
  // still fits the 16-bit indices written below.
  Mesh->CreateBuffers(6 * n, 6 * n, TQMMesh::kStandardFVF, TQMMesh::kStandardStride, 1);
  BuildMesh();
  Object = std::make_unique<TFrameManager>(SceneManager, Parent, Mesh.get(), Texture, RenderMode, false, false, false);
  if (TQMFrame* f = Object->Frame) {
    f->OnVisibility = nullptr;
    f->UseScaleMatrix = false;
  }
}

TPolyLine::~TPolyLine() {
  // The frame manager was built on Mesh.get(), so it is released before the mesh.
  Object.reset();
  Mesh.reset();
}

void TPolyLine::BuildMesh() {
  const int32_t n = SegmentCount;
  for (int32_t i = 0; i <= n; ++i) Points[size_t(i)] = MakeVector3(0, 0, float(i));
  TBXVertexBuffer* vb = Mesh->VertexBuffer;
  TBXIndexBuffer* ib = Mesh->IndexBuffer;
  if (!vb || !ib) return;
  // U runs evenly from Left to Right: with Left 0, Right 2 and 10 segments, step is 0.2 and u(5)
  // is 1.0. The a vertices take Top and the b vertices take Bottom.
  const float step = (UVRect.Right - UVRect.Left) / float(n);
  auto u = [&](int32_t k) { return UVRect.Left + float(k) * step; };
  auto a = [&](int32_t k) {
    return TRibbonVertex{0, 0, float(k), 0, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, u(k), UVRect.Top};
  };
  auto b = [&](int32_t k) {
    return TRibbonVertex{0, 0, float(k) + 1, 0, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, u(k), UVRect.Bottom};
  };
  if (auto* v = static_cast<TRibbonVertex*>(vb->Lock(0, 0, 0))) {
    for (int32_t i = 0; i < n; ++i) {
      TRibbonVertex* q = v + size_t(6 * i);
      q[0] = a(i);
      q[1] = b(i);
      q[2] = a(i + 1);
      q[3] = a(i + 1);
      q[4] = b(i);
      q[5] = b(i + 1);
    }
    vb->Unlock();
  }
  if (uint16_t* idx = ib->Lock(0, 0, 0)) {
    for (int32_t i = 0; i < 6 * n; ++i) idx[i] = uint16_t(i);
    ib->Unlock();
  }
  Mesh->Weld();
  Mesh->ReorderTriangles();
}

void TPolyLine::SetPoint(int32_t Index, const TVector3& Point) {
  if (Index < 0 || Index > SegmentCount) return;
  Points[size_t(Index)] = Point;
}

void TPolyLine::Update() {
  if (!Object || !Object->Frame || !Mesh || !Mesh->VertexBuffer || !SceneManager) return;
  // The whole chain up to the root, so a ribbon hung deeper (under a
  // camera-relative set piece) still faces the camera.
  const TMatrix4 m = Object->Frame->GetWorldMatrix();
  // A rigid inverse is enough to bring the camera into local space, because the constructor turns
  // the frame's scale matrix off.
  const TVector3 c = TransformPoint(SceneManager->GetCameraPosition(), MatrixInverseRigid(m));
  const int32_t n = SegmentCount;
  TBXVertexBuffer* vb = Mesh->VertexBuffer;
  // Point k owns vertex 2k (one edge) and vertex 2k+1 (the other), so the buffer must hold 2(n+1)
  // vertices.
  if (vb->Count < 2 * (n + 1)) return;
  auto* v = static_cast<TRibbonVertex*>(vb->Lock(0, 0, 0));
  if (!v) return;
  float factor = 1.0f;
  for (int32_t k = 0; k <= n; ++k) {
    const TVector3& p = Points[size_t(k)];
    // End points use themselves as their missing neighbour, so the tangent there is a one-sided
    // difference.
    const TVector3& prev = Points[size_t(std::max(k - 1, 0))];
    const TVector3& next = Points[size_t(std::min(k + 1, n))];
    const TVector3 tangent = Vec3Sub(next, prev);
    const TVector3 toCamera = Vec3Sub(c, p);
    const TVector3 side = Vec3Normalize(Vec3Cross(tangent, toCamera));
    // Width compounds along the line: point k gets HalfWidth times Taper to the power k. With
    // Taper 1.1, point 10 is about 2.59 times as wide as point 0.
    const TVector3 offset = Vec3Scale(side, HalfWidth * factor);
    const TVector3 e0 = Vec3Sub(p, offset), e1 = Vec3Add(p, offset);
    TRibbonVertex& va = v[size_t(2 * k)];
    TRibbonVertex& vbx = v[size_t(2 * k + 1)];
    va.X = e0.X;
    va.Y = e0.Y;
    va.Z = e0.Z;
    vbx.X = e1.X;
    vbx.Y = e1.Y;
    vbx.Z = e1.Z;
    factor *= Taper;
  }
  vb->Unlock();
}
