// Helpers of the set-piece tests: a world on the null device with its scene
// manager, set pieces made through their registered makers the way the
// background manager makes them (constructor, SetParams, placement, added),
// the stand-in ship of the projectile tests, and an object pass that moves
// every live object without advancing the stage.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bullets/bullets_fixture.h"
#include "effects/Ribbon3D.h"
#include "effects/SetPiece.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/QMScene.h"
#include "ribbons/RibbonsWorld.h"

namespace playtest {

using bullettest::TStandInShip;

// One vertex of a ribbon mesh.
struct TRibbonVert {
  float X, Y, Z, NX, NY, NZ;
  uint32_t Diffuse, Specular;
  float U, V;
};

inline std::vector<TRibbonVert> Vertices(const TPolyLine& r) {
  TBXVertexBuffer* vb = r.Mesh->VertexBuffer;
  auto* v = static_cast<TRibbonVert*>(vb->Lock(0, 0, 0));
  std::vector<TRibbonVert> out(v, v + vb->Count);
  vb->Unlock();
  return out;
}

inline float Dist(const TVector3& A, const TVector3& B) { return Vec3Distance(A, B); }

class PlayfieldTest : public RibbonsWorld {
 protected:
  void SetUp() override {
    RibbonsWorld::SetUp();
    saved_ = {EffectLevel, CollisionOn};
    EffectLevel = 2;
    CollisionOn = 1;
    InitStageLimits();
    NextObjectId = 0;
    RandSeed = 777;
    world->Phase = PhasePlaying;
    world->Stage = 2;
    world->ScrollSpeed = 5;
    world->ScrollDistance = 0;
  }
  void TearDown() override {
    std::tie(EffectLevel, CollisionOn) = saved_;
    RibbonsWorld::TearDown();
  }

  TSceneManager* Scene() const { return world->SceneManager.get(); }

  // A set piece of a stage type, made as the background manager makes it:
  // the maker with the type's texture, SetParams with the entry's
  // parameters, then the root scaled and placed at Position, then into the
  // world.
  TSetPiece* Place(int32_t Type, std::vector<float> Params, TVector3 Position = {}, float Scale = 1.0f,
                   TBXTexture* Texture = nullptr) {
    const TSetPieceMaker* maker = FindSetPiece(Type);
    EXPECT_NE(maker, nullptr) << "no maker for type " << Type;
    if (!maker) return nullptr;
    params_.push_back(std::move(Params));
    TSetPieceSource src;
    src.Type = Type;
    src.Texture = Texture;
    src.Mesh = [this](int32_t n) {
      askedMeshes.push_back(n);
      return static_cast<TQMMesh*>(nullptr);
    };
    src.Material = [](int32_t) { return static_cast<const TMeshMaterial*>(nullptr); };
    src.RenderMode = [](int32_t) { return 0; };
    src.Params = params_.back();
    TSetPiece* piece = (*maker)(*world, src);
    piece->SetParams(src.Params);
    if (TFrameManager* root = piece->Root()) {
      root->SetScale(Scale, Scale, Scale);
      root->SetPosition(Position.X, Position.Y, Position.Z);
    }
    world->Add(piece);
    return piece;
  }

  TStandInShip* MakeShip(int x = 320, int y = 240) {
    auto* s = new TStandInShip(world.get(), x, y);
    world->Add(s);
    world->Player = s;
    world->PlayerX = x;
    world->PlayerY = y;
    return s;
  }

  // Every live object moves once, in list order (objects added during the
  // pass wait for the next one); the stage does not advance.
  void MoveAll() {
    const std::vector<TOBJ*> items = world->Items;
    for (TOBJ* o : items)
      if (!o->Dead) o->Move();
  }
  // Every live object draws once (the 3D queues are emptied first).
  void DrawAll() {
    world->Sprites->Clear();
    Scene()->Scene->OpaqueQueue->ClearItems();
    Scene()->Scene->TranslucentQueue->ClearItems();
    Scene()->Scene->OverlayQueue->ClearItems();
    for (TOBJ* o : world->Items)
      if (!o->Dead) o->Draw();
  }
  template <class T>
  std::vector<T*> All(const std::string& name, bool liveOnly = true) const {
    std::vector<T*> r;
    for (TOBJ* o : world->Items)
      if (o->Name == name && (!liveOnly || !o->Dead)) r.push_back(static_cast<T*>(o));
    return r;
  }
  int Sounds(int id) const {
    int n = 0;
    for (const auto& [what, a, b] : sounds) n += what == "sound" && a == id;
    return n;
  }

  std::vector<int32_t> askedMeshes;

 private:
  std::vector<std::vector<float>> params_;
  std::tuple<int32_t, uint8_t> saved_;
};

}  // namespace playtest
