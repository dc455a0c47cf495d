// A world on the null device for the set-piece and backdrop tests: small
// catalogue meshes, a stand-in for the background manager's creation
// protocol, and readers of a mesh's vertices.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "effects/SetPiece.h"
#include "engine/base/Stream.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/QMlib9.h"
#include "ribbons/RibbonsWorld.h"
#include "tools/fixtures/Mesh.h"

// The standard 40-byte vertex.
struct TVertexView {
  float X, Y, Z, NX, NY, NZ;
  uint32_t Diffuse, Specular;
  float U, V;
};
static_assert(sizeof(TVertexView) == 40);

// Where and how the manager puts a set piece's root.
struct TPlacement {
  TVector3 Position{0, 0, 0};
  TVector3 Scale{1, 1, 1};
  int32_t AngleX = 0, AngleY = 0, AngleZ = 0;
};

class SceneryWorld : public RibbonsWorld {
 protected:
  void SetUp() override {
    RibbonsWorld::SetUp();
    scene = world->SceneManager.get();
    ASSERT_NE(scene, nullptr);
    cloudTexture = std::make_unique<TBXTexture>(brennox.get(), FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 1);
    pieceTexture = std::make_unique<TBXTexture>(brennox.get(), FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 1);
    cloudTexture->SetSize(256, 256);
    pieceTexture->SetSize(256, 256);
    TexStageCloud = cloudTexture.get();
  }
  void TearDown() override {
    // Objects go before the meshes and textures they show.
    for (int i = 0; i < 4 && !world->Items.empty(); ++i) {
      world->KillAll();
      world->FreeDeadObjects();
    }
    TexStageCloud = nullptr;
    catalogue.clear();
    cloudTexture.reset();
    pieceTexture.reset();
    RibbonsWorld::TearDown();
  }

  std::unique_ptr<TQMMesh> LoadMesh(const vlfix::MeshFile& File) {
    auto mesh = std::make_unique<TQMMesh>(brennox.get());
    TMemoryStream s(vlfix::EncodeMesh(File));
    mesh->LoadFromStream(s);
    return mesh;
  }
  // Catalogue mesh N (a square, loaded on first use).
  TQMMesh* CatalogueMesh(int32_t N) {
    auto& m = catalogue[N];
    if (!m) m = LoadMesh(vlfix::SquareMesh(2.0f));
    return m.get();
  }

  // The manager's creation protocol: the type's maker, SetParams with the
  // parameters, the placement of the root, then the world takes it.
  TSetPiece* Spawn(int32_t Type, std::vector<float> Params, const TPlacement& At = {}) {
    const TSetPieceMaker* maker = FindSetPiece(Type);
    if (!maker) {
      ADD_FAILURE() << "no maker for type " << Type;
      return nullptr;
    }
    params = std::move(Params);
    TSetPieceSource source;
    source.Type = Type;
    source.Texture = pieceTexture.get();
    source.Mesh = [this](int32_t n) { return CatalogueMesh(n); };
    source.Material = [this](int32_t n) -> const TMeshMaterial* {
      auto it = materials.find(n);
      return it == materials.end() ? nullptr : &it->second;
    };
    source.RenderMode = [this](int32_t n) {
      auto it = renderModes.find(n);
      return it == renderModes.end() ? 0 : it->second;
    };
    source.Params = params;
    TSetPiece* piece = (*maker)(*world, source);
    if (!piece) return nullptr;
    piece->SetParams(params);
    if (TFrameManager* root = piece->Root()) {
      root->SetScale(At.Scale.X, At.Scale.Y, At.Scale.Z);
      root->SetAngles(At.AngleX, At.AngleY, At.AngleZ);
      root->SetPosition(At.Position.X, At.Position.Y, At.Position.Z);
    }
    world->Add(piece);
    return piece;
  }

  // Moves one object at a stage distance.
  void MoveAt(TOBJ* O, int32_t Distance) {
    world->ScrollDistance = Distance;
    O->Move();
  }


 public:
  static std::vector<TVertexView> Vertices(const TQMMesh* Mesh) {
    TBXVertexBuffer* vb = Mesh ? Mesh->VertexBuffer : nullptr;
    if (!vb) return {};
    auto* v = static_cast<TVertexView*>(vb->Lock(0, 0, 0));
    std::vector<TVertexView> out(v, v + vb->Count);
    vb->Unlock();
    return out;
  }
  static const TQMMesh* MeshOf(const TFrameManager* O) { return O && O->Frame ? O->Frame->Mesh : nullptr; }
  static TVector3 WorldPosition(const TFrameManager* O) {
    const TMatrix4 m = O->Frame->GetWorldMatrix();
    return MakeVector3(m.M[12], m.M[13], m.M[14]);
  }


 protected:
  TSceneManager* scene = nullptr;
  std::unique_ptr<TBXTexture> cloudTexture, pieceTexture;
  std::map<int32_t, std::unique_ptr<TQMMesh>> catalogue;
  std::map<int32_t, TMeshMaterial> materials;
  std::map<int32_t, int32_t> renderModes;
  std::vector<float> params;
};
