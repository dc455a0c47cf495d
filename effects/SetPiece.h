// Set pieces: the game objects a 3D stage places along its path (types 512
// to 551 of a stage file). The background manager makes one when the stage
// clock reaches its entry, through the maker registered for its type:
//
//   1. the maker constructs the object with the type's fixed values (mesh,
//      texture, material and variant from the catalogues);
//   2. the manager calls SetParams with the entry's parameters, in order;
//   3. the manager scales, turns and places Root() (under the camera rig for
//      a camera-relative entry) and adds the object to the world.
//
// The manager keeps a TObjectRef to each set piece it made and stops touching
// it (and its root) once it has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/GameObject.h"
#include "platform/gfx/Gfx.h"

class TBXTexture;
class TQMMesh;
class TFrameManager;
class TOBJList;

// A catalogue mesh's material: grey levels of its colours and the shine.
struct TMeshMaterial {
  float Diffuse = 1.0f;
  float Ambient = 1.0f;
  float Specular = 1.0f;
  float Emissive = 0.0f;
  float Power = 10.0f;
  float ScrollU = 0.0f;  // texture scroll per frame
  float ScrollV = 0.0f;
};

// What the manager hands a maker: the entry's type, the type's catalogue
// texture and access to the catalogues.
struct TSetPieceSource {
  int32_t Type = 0;
  TBXTexture* Texture = nullptr;  // null when the type has none
  // Catalogue mesh n, its material and render mode (null / default / 0 for
  // an index the catalogue does not have; the stage check refuses those).
  std::function<TQMMesh*(int32_t)> Mesh;
  std::function<const TMeshMaterial*(int32_t)> Material;
  std::function<int32_t(int32_t)> RenderMode;
  // The entry's parameters (as many as the type takes; the stage check
  // guarantees the count).
  std::span<const float> Params;
};

class TSetPiece : public TOBJ {
 public:
  using TOBJ::TOBJ;
  // The entry's parameters p0, p1, ... as read from the stage file.
  virtual void SetParams(std::span<const float> P) = 0;
  // The main 3D object the manager places, hides and shows (may be null).
  virtual TFrameManager* Root() = 0;
};

using TSetPieceMaker = std::function<TSetPiece*(TOBJList& World, const TSetPieceSource& Source)>;

// Registers the maker of the set-piece types First..Last (inclusive).
// Returns true for use in a static initialiser.
bool RegisterSetPiece(int32_t First, int32_t Last, TSetPieceMaker Maker);
// The maker of a type, or null.
const TSetPieceMaker* FindSetPiece(int32_t Type);

// The device material of a catalogue mesh: diffuse, ambient and specular
// grey at the record's levels, emissive grey at its level, its shine; every
// alpha 1.
plat::gfx::Material MaterialOf(const TMeshMaterial& M);
// A 3D object's frame is hidden (it and its subtree are not drawn).
bool IsHidden(const TFrameManager* Object);
// Hides or shows a 3D object's frame (hidden mode 1 or 0).
void SetHidden(TFrameManager* Object, bool Hidden);
// Parameter I of an entry, 0 past the end of the list.
float ParamAt(std::span<const float> P, size_t I);
