// 3D backdrops the program makes itself (not placed by a stage file): the
// sea plane, the undersea floor and the dawn-cloud layer that follow the
// camera along x, and the rings of spinning glass cubes behind the menus.
// None has sprite parts, so none collides; each owns its 3D objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/GameObject.h"
#include "effects/Filters.h"
#include "engine/graphics/QMScene.h"

// The sea: a multiplied wave sheet under the overlay frame (fogged), kept
// under the camera's x (plus XOffset) at depth Z; its waves run with the
// scroll speed.
class TSea : public TOBJ {
 public:
  TSea(TOBJList* Owner, float XOffset, float Z);
  void Move() override;

  std::unique_ptr<TFrameManager> Object;
  float XOffset = 0;
  float Z = 0;
};

// The undersea floor with a side strip to its left and right, kept under the
// camera's x.
class TUnderSea : public TOBJ {
 public:
  explicit TUnderSea(TOBJList* Owner);
  void Move() override;

  std::unique_ptr<TFrameManager> Floor;
  std::unique_ptr<TFrameManager> Sides[2];  // hung below the floor
};

// The dawn clouds: a tilted translucent sheet far ahead and below, its
// texture drifting, kept under the camera's x.
class TDawncloud : public TOBJ {
 public:
  explicit TDawncloud(TOBJList* Owner);
  void Move() override;

  std::unique_ptr<TFrameManager> Object;
};

// One glass cube of a ring: it turns by its own random spin every step.
class TGlassCubeBase : public TOBJ {
 public:
  // Position and angles relative to the ring while the ring is still at its
  // origin (the maker places the ring after its cubes).
  TGlassCubeBase(TOBJList* Owner, TFrameManager* Parent, float X, float Y, float Z, int32_t AngleX, int32_t AngleY,
                 int32_t AngleZ, float Scale);
  void Move() override;
  // Leaves the ring's frame, which may go before this cube does.
  void Teardown() override;

  std::unique_ptr<TFrameManager> Object;
  int32_t SpinX = 0, SpinY = 0, SpinZ = 0;
};

// The cube rings behind a menu (mode 0: three rings of 30; mode 1: one of
// 60), drawn into the scene texture. The ring slows from spin 20 to 1 after
// creation; once asked to close it speeds up again and ends at spin 30,
// taking its cubes with it.
class TGlassCubeMaker : public TOBJ, public TGlassCubeMakerLink {
 public:
  TGlassCubeMaker(TOBJList* Owner, int32_t Mode);
  void Move() override;
  void Teardown() override;
  void StartClosing() override { Closing = true; }

  std::unique_ptr<TFrameManager> RingRoot;
  std::unique_ptr<TFrameManager> Spinner;  // below the ring root; carries the cubes
  std::vector<TObjectRef<TGlassCubeBase>> Cubes;
  int32_t RingSpin = 20;
  bool Closing = false;
};
