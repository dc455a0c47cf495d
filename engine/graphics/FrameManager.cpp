// 3D objects: a frame of the scene manager's tree with mesh, texture,
// render mode, angles and scale.
#include <cstring>

#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/QMScene.h"

// The frame hangs under the parent's frame if there is one. Otherwise the scene manager supplies
// it (OnLayer is passed on), and without a scene manager it has no parent.
TFrameManager::TFrameManager(TSceneManager* SceneManager, TFrameManager* Parent, TQMMesh* Mesh, TBXTexture* Texture,
                             int32_t RenderMode, bool Lighting, bool Specular, bool OnLayer)
    : SceneManager(SceneManager) {
  if (Parent && Parent->Frame)
    Frame = new TQMFrame(Parent->Frame);
  else if (SceneManager)
    Frame = SceneManager->NewFrame(OnLayer);
  else
    Frame = new TQMFrame(nullptr);
  // The frame points back at Frame, so deleting the frame, here or through a deleted ancestor,
  // leaves Frame null; every method below tests Frame for that reason.
  Frame->ExternalRef = &Frame;
  AngleX = AngleY = AngleZ = 0;
  ScaleX = ScaleY = ScaleZ = 1;
  Frame->Mesh = Mesh;
  Frame->SetTexture(0, Texture);
  Frame->Lighting = Lighting;
  Frame->Specular = Specular;
  Frame->RenderMode = RenderMode;
  // The culling and depth callbacks are installed only when a mesh is given; each lambda holds a
  // copy of the SceneManager pointer.
  if (Mesh) {
    TSceneManager* data = SceneManager;
    Frame->OnVisibility = [data](TQMFrame* F, TQMScene* S, int32_t& Skip, TBrennox*) {
      VisibilityCallback(F, S, Skip, data);
    };
    Frame->OnDepth = [data](TQMFrame* F, TQMScene* S, float& Depth) { DepthCallback(F, S, Depth, data); };
  }
}

TFrameManager::~TFrameManager() {
  // Clears Frame through ExternalRef, and so do the frames of objects hung
  // below this one that are still alive.
  delete Frame;
}

void TFrameManager::SetPosition(float X, float Y, float Z) {
  if (Frame && SceneManager) SceneManager->SetFramePosition(Frame, X, Y, Z);
}

void TFrameManager::MoveBy(float dX, float dY, float dZ) {
  if (Frame && SceneManager) SceneManager->MoveFrame(Frame, dX, dY, dZ);
}

// Rebuilds the orientation from scratch. It is reset against Reference, then turns about X, Y and
// Z are applied to the frame in that order, then the stored scale is written again; another order
// gives another result.
void TFrameManager::RebuildOrientation(const TQMFrame* Reference) {
  if (!Frame) return;
  Frame->SetOrientation(Reference, MakeVector3(0, 0, 1), MakeVector3(0, 1, 0));
  Frame->SetTransform(Frame, MatrixRotationX(AngleX));
  Frame->SetTransform(Frame, MatrixRotationY(AngleY));
  Frame->SetTransform(Frame, MatrixRotationZ(AngleZ));
  SetScale(ScaleX, ScaleY, ScaleZ);
}

void TFrameManager::SetAngles(int32_t X, int32_t Y, int32_t Z) {
  // Masking wraps the angles into 0..4095: 4100 becomes 4 and -1 becomes 4095.
  AngleX = X & 4095;
  AngleY = Y & 4095;
  AngleZ = Z & 4095;
  RebuildOrientation(SceneManager ? SceneManager->RootFrame : nullptr);
}

void TFrameManager::Rotate(int32_t dX, int32_t dY, int32_t dZ) { SetAngles(AngleX + dX, AngleY + dY, AngleZ + dZ); }

void TFrameManager::RotateRelative(TFrameManager* Other, int32_t dX, int32_t dY, int32_t dZ) {
  AngleX = (AngleX + dX) & 4095;
  AngleY = (AngleY + dY) & 4095;
  AngleZ = (AngleZ + dZ) & 4095;
  // Without Other or its frame, the scene's root frame is the reference; without a scene manager
  // there is no reference.
  const TQMFrame* reference = Other && Other->Frame ? Other->Frame : (SceneManager ? SceneManager->RootFrame : nullptr);
  RebuildOrientation(reference);
}

void TFrameManager::SetScale(float X, float Y, float Z) {
  ScaleX = X;
  ScaleY = Y;
  ScaleZ = Z;
  if (Frame) Frame->ScaleMatrix = MatrixScaling(X, Y, Z);
}

void TFrameManager::MulScale(float X, float Y, float Z) { SetScale(ScaleX * X, ScaleY * Y, ScaleZ * Z); }

void TFrameManager::SetVertexColor(uint8_t A, uint8_t R, uint8_t G, uint8_t B) {
  if (!Frame || !Frame->Mesh) return;
  TBXVertexBuffer* vb = Frame->Mesh->VertexBuffer;
  // The colour goes at byte offset 24 of each vertex, so the stride must leave 4 bytes there. A
  // failed Lock returns without changing anything.
  if (!vb || !vb->Buffer || vb->Stride < 28 || vb->Count <= 0) return;
  auto* p = static_cast<uint8_t*>(vb->Lock(0, 0, 0));
  if (!p) return;
  const uint32_t colour = uint32_t(A) << 24 | uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B);
  for (int32_t i = 0; i < vb->Count; ++i) std::memcpy(p + size_t(i) * size_t(vb->Stride) + 24, &colour, 4);
  vb->Unlock();
}

void TFrameManager::ScrollUV(float dU, float dV) {
  if (!Frame || !Frame->Mesh) return;
  TBXVertexBuffer* vb = Frame->Mesh->VertexBuffer;
  // The texture coordinates are the last 8 bytes, behind the position.
  if (!vb || !vb->Buffer || vb->Stride < 20 || vb->Count <= 0) return;
  auto* p = static_cast<uint8_t*>(vb->Lock(0, 0, 0));
  if (!p) return;
  for (int32_t i = 0; i < vb->Count; ++i) {
    // With a 32-byte stride the pair starts at byte 24; the minimum stride of 20 leaves 12 bytes
    // before it.
    uint8_t* t = p + size_t(i) * size_t(vb->Stride) + size_t(vb->Stride) - 8;
    float uv[2];
    std::memcpy(uv, t, 8);
    uv[0] += dU;
    uv[1] += dV;
    std::memcpy(t, uv, 8);
  }
  vb->Unlock();
}

bool TFrameManager::WasDrawn() const { return Frame && Frame->Drawn; }

// M[12..14] hold the local translation, so these are positions relative to the parent frame.
float TFrameManager::GetX() const { return Frame ? Frame->LocalMatrix.M[12] : 0.0f; }
float TFrameManager::GetY() const { return Frame ? Frame->LocalMatrix.M[13] : 0.0f; }
float TFrameManager::GetZ() const { return Frame ? Frame->LocalMatrix.M[14] : 0.0f; }

void TFrameManager::VisibilityCallback(TQMFrame* Frame, TQMScene* Scene, int32_t& Skip, TSceneManager* Data) {
  if (Frame->HiddenMode == 1) {
    Skip = 1;
    return;
  }
  // Hidden mode 2 keeps its meaning (children drawn, the frame not).
  if (Frame->HiddenMode == 2) {
    Skip = 2;
    return;
  }
  // Without a scale matrix in use, or without a mesh, the frame is never culled here.
  if (!Frame->UseScaleMatrix || !Frame->Mesh) {
    Skip = 0;
    return;
  }
  // The mesh's bounding sphere is moved through ScaleMatrix and its radius is multiplied by the
  // largest scale factor, so an object under a non-uniform scale still stays inside it.
  const TVector3 centre = TransformPoint(Frame->Mesh->Centre, Frame->ScaleMatrix);
  const float radius = Frame->Mesh->Radius * MaxScaleFactor(Frame->ScaleMatrix);
  TMatrix4 parentWorld = MatrixIdentity();
  // The parent's world matrix is reused only when it is valid and was stamped in this traversal;
  // otherwise it is computed again.
  if (TQMFrame* p = Frame->Parent)
    parentWorld = p->WorldValid && p->TraversalStamp == Scene->Traversal() ? p->WorldMatrix : p->GetWorldMatrix();
  const TMatrix4 world = MatrixMultiply(Frame->LocalMatrix, parentWorld);
  Skip = Scene->SphereInFrustum(world, centre, radius, Scene->FarZ) ? 0 : 1;
}

void TFrameManager::DepthCallback(TQMFrame* Frame, TQMScene* Scene, float& Depth, TSceneManager* Data) {
  if (!Frame->Mesh) {
    Depth = 0;
    return;
  }
  // The mesh centre passes through the draw, view, projection and viewport matrices in that order.
  // The depth is its W plus the scaled radius, which places the sort key at the far side of the
  // bounding sphere.
  const TMatrix4 m = MatrixMultiply(
      MatrixMultiply(MatrixMultiply(Frame->DrawMatrix, Scene->View), Scene->Projection), Scene->ViewportMatrix);
  const TVector4 p = Vec4Transform(Vec3ToVec4(Frame->Mesh->Centre), m);
  const float scale = Frame->UseScaleMatrix ? MaxScaleFactor(Frame->ScaleMatrix) : 1.0f;
  Depth = p.W + Frame->Mesh->Radius * scale;
}
