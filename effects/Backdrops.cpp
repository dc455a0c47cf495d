/*
 * Implements the backdrops declared in Backdrops.h. Each constructor builds its TFrameManager
 * objects through the owner list's scene manager, and each Move either keeps a sheet under the
 * camera's x or turns the cube ring. The ring maker creates its cubes as separate objects added to
 * the owner list, parents them to its Spinner frame and keeps only weak references to them. Its
 * teardown detaches and kills any cubes that are still alive. The registrations at the end make
 * every class except TGlassCubeBase constructible by name through the object factory.
 */
#include "effects/Backdrops.h"

#include <array>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "engine/base/Define.h"
#include "engine/graphics/QMlib9.h"

namespace {

// Null when the object has no owner list. Callers then build frames with no scene, and CameraX
// falls back to 0.
TSceneManager* SceneOf(const TOBJ& O) { return O.Owner ? O.Owner->SceneManager.get() : nullptr; }

float CameraX(const TOBJ& O) {
  const TSceneManager* sm = SceneOf(O);
  // Without a scene the backdrop sits at x 0 plus its own offset.
  return sm ? sm->GetCameraPosition().X : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSea

TSea::TSea(TOBJList* Owner, float XOffset_, float Z_) : TOBJ(Owner), XOffset(XOffset_), Z(Z_) {
  Name = "TSea";
  Group = GroupScenery;
  TSceneManager* sm = SceneOf(*this);
  Object = std::make_unique<TFrameManager>(sm, nullptr, MeshSea, TexStageSea, rmMultiply, false, false, false);
  // The sea is hung under the overlay frame only when both frames exist; otherwise it stays where
  // it was created.
  if (sm && sm->OverlayFrame && Object->Frame) Object->Frame->SetParent(sm->OverlayFrame);
  Object->SetVertexColor(128, 96, 96, 96);
  Object->SetPosition(XOffset, -0.8f, Z);
  Object->MulScale(10, 1, 4);
}

void TSea::Move() {
  const int32_t speed = Owner ? Owner->ScrollSpeed : 0;
  // The wave texture scrolls in proportion to the list's scroll speed; for example, a speed of 20
  // gives 20 / 10 * 0.023 = 0.046 in u per step.
  Object->ScrollUV(float(double(speed) / 10.0 * 0.023), 0);
  Object->SetPosition(CameraX(*this) + XOffset, -0.8f, Z);
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TUnderSea

TUnderSea::TUnderSea(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TUnderSea";
  TSceneManager* sm = SceneOf(*this);
  Floor = std::make_unique<TFrameManager>(sm, nullptr, MeshUndersea, TexStageSky2, rmOpaque, false, false, false);
  for (auto& side : Sides)
    side = std::make_unique<TFrameManager>(sm, Floor.get(), MeshUndersea2, TexStageSky2, rmOpaque, false, false,
                                           false);
  Floor->SetScale(5, 1, 16);
  for (auto& side : Sides) side->SetScale(9, 1, 16);
  Floor->SetPosition(0, -0.81f, 14);
  const float offsets[2] = {-14, 14};
  // The strips are placed relative to the floor's frame, 14 units to each side. Because they are
  // children of the floor, they follow it when Move repositions the floor.
  for (int i = 0; i < 2; ++i)
    if (Sides[i]->Frame && Floor->Frame) Sides[i]->Frame->SetPosition(Floor->Frame, MakeVector3(offsets[i], 0, 0));
}

void TUnderSea::Move() {
  TOBJ::Move();
  // Only the floor is repositioned; its child strips move with it.
  Floor->SetPosition(CameraX(*this), -0.81f, 14);
}

// ---------------------------------------------------------------------------
// TDawncloud

TDawncloud::TDawncloud(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TDawncloud";
  Object = std::make_unique<TFrameManager>(SceneOf(*this), nullptr, MeshCloud, TexStageCloud, rmAlphaBlend, false,
                                           false, false);
  Object->SetVertexColor(196, 255, 255, 255);
  Object->SetScale(100, 150, 20);
  Object->Rotate(3176, 0, 0);
  Object->SetPosition(0, -150, 1000);
}

void TDawncloud::Move() {
  Object->ScrollUV(0.0002f, -0.0005f);
  Object->SetPosition(CameraX(*this), -150, 800);
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TGlassCubeBase

TGlassCubeBase::TGlassCubeBase(TOBJList* Owner, TFrameManager* Parent, float X_, float Y_, float Z_, int32_t AngleX,
                               int32_t AngleY, int32_t AngleZ, float Scale)
    : TOBJ(Owner) {
  Name = "TGlassCubeBase";
  Group = GroupScenery;
  SpinX = Random(16) - 8;
  SpinY = Random(16) - 8;
  SpinZ = Random(16) - 8;
  Object = std::make_unique<TFrameManager>(SceneOf(*this), Parent, MeshCubes[0], nullptr, rmOpaque, true, true, true);
  Object->SetPosition(X_, Y_, Z_);
  Object->SetAngles(AngleX, AngleY, AngleZ);
  Object->SetScale(Scale, Scale, Scale);
  Object->SetVertexColor(240, 255, 255, 255);
}

void TGlassCubeBase::Move() {
  // The cube keeps age 0: it only turns.
  Object->Rotate(SpinX, SpinY, SpinZ);
}

void TGlassCubeBase::Teardown() {
  if (Object && Object->Frame) Object->Frame->SetParent(nullptr);
  TOBJ::Teardown();
}

// ---------------------------------------------------------------------------
// TGlassCubeMaker

TGlassCubeMaker::TGlassCubeMaker(TOBJList* Owner, int32_t Mode) : TOBJ(Owner) {
  Name = "TGlassCubeMaker";
  Group = GroupScreen;
  TSceneManager* sm = SceneOf(*this);
  // Neither frame has a mesh. RingRoot gives the ring its orientation and place, and rotating
  // Spinner relative to it turns every cube about the ring's own axis.
  RingRoot = std::make_unique<TFrameManager>(sm, nullptr, nullptr, nullptr, rmOpaque, true, true, true);
  Spinner = std::make_unique<TFrameManager>(sm, RingRoot.get(), nullptr, nullptr, rmOpaque, true, true, true);
  // A cube of the ring: random angles, then its scale (Base + 0..0.03).
  auto make = [this, Owner](float X, float Y, float Z, float ScaleBase) {
    const int32_t ax = Random(256) - 128;
    const int32_t ay = Random(256) - 128;
    const int32_t az = Random(256) + 896;
    const float scale = float(double(ScaleBase) + double(Random(4)) / 100.0);
    // The cube is added to the owner list, and Cubes keeps only a reference to it.
    auto* cube = new TGlassCubeBase(Owner, Spinner.get(), X, Y, Z, ax, ay, az, scale);
    Cubes.emplace_back(cube);
    if (Owner) Owner->Add(cube);
  };
  if (Mode == 1) {
    for (int32_t c = 0; c < 60; ++c) {
      // Cubes are 70 steps apart in a 4096-step table, so 60 cubes wrap past the start; the last
      // one, c = 59, lands at 4130 & 4095 = 34.
      const int32_t phi = (70 * c) & 4095;
      const float x = float(double(Random(300)) / 100.0);
      make(x, float(20.0 * double(SinTable[phi])), float(20.0 * double(CosTable[phi])), 0.5f);
    }
    RingRoot->SetAngles(0, -80, -432);
    RingRoot->SetPosition(-19996.0f, 7.5f, 22.9f);
  } else {
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 30; ++c) {
        // Within a ring, cubes are 140 steps apart, so 30 cubes cover 0..4060, nearly a full turn.
        // Each further ring is offset by half a step and lies 7 units further along x.
        const int32_t phi = (140 * c + 70 * r) & 4095;
        const float x = float(double(Random(1000)) / 100.0 + 7.0 * r);
        // The radius is 17 plus a random extra for each cube, and y and z each draw their own
        // random extra.
        const float y = float((double(Random(1000)) / 100.0 + 17.0) * double(SinTable[phi]));
        const float z = float((double(Random(1000)) / 100.0 + 17.0) * double(CosTable[phi]));
        make(x, y, z, 1.0f);
      }
    RingRoot->SetAngles(0, 384, 0);
    RingRoot->SetPosition(-20002.9f, 10.2f, 36.9f);
  }
}

void TGlassCubeMaker::Move() {
  TOBJ::Move();
  // The current spin is applied before it is changed, so a change takes effect on the next step.
  Spinner->RotateRelative(RingRoot.get(), RingSpin, 0, 0);
  if (!Closing) {
    // The spin drops by one every third step until it reaches 1; from 20 that takes 19 drops,
    // about 57 steps.
    if (RingSpin > 1 && Age % 3 == 0) RingSpin -= 1;
  } else {
    if (RingSpin < 30 && Age % 3 == 0) RingSpin += 1;
    // Closing raises the spin every third step; from 1 it takes 29 rises, about 87 steps, before
    // the maker kills itself.
    if (RingSpin >= 30) Kill();
  }
}

void TGlassCubeMaker::Teardown() {
  for (TObjectRef<TGlassCubeBase>& ref : Cubes)
    if (TGlassCubeBase* cube = ref.Get()) {
      // Each cube leaves Spinner's frame before it is killed, since that frame goes with the
      // maker.
      if (cube->Object && cube->Object->Frame) cube->Object->Frame->SetParent(nullptr);
      cube->Kill();
    }
  TOBJ::Teardown();
}

// Each registration names the constructor's argument types after the owner, and it runs during
// static initialisation.
static const bool kRegSea = RegisterObjectClass<TSea, float, float>("TSea");
static const bool kRegUnderSea = RegisterObjectClass<TUnderSea>("TUnderSea");
static const bool kRegDawncloud = RegisterObjectClass<TDawncloud>("TDawncloud");
static const bool kRegGlassCubeMaker = RegisterObjectClass<TGlassCubeMaker, int32_t>("TGlassCubeMaker");
