// Small tools the set pieces share (besides those of SetPiece.h): the stage
// distance they key on, empty nodes, positions relative to a parent or to
// the scene root, and the camera-facing glows they queue under the scene
// root.
#pragma once

#include <cstdint>

#include "engine/base/VectorMath.h"
#include "engine/graphics/QMScene.h"

class TOBJList;
class TBXTexture;

namespace setpiece {

// The stage progress the set pieces key on (ScrollDistance).
int32_t Distance(const TOBJList* World);

// The world's scene manager, or null (a world without a device).
TSceneManager* Scene(const TOBJList* World);

// A 3D object with no mesh: a node the set piece hangs its parts on.
// Under the scene root; lighting, specular off, render mode 0.
TFrameManager* NewNode(TSceneManager* SceneManager, TFrameManager* Parent = nullptr);

// Position relative to the scene root (a missing object gives 0, 0, 0).
TVector3 WorldPosition(const TFrameManager* Object);
// Position relative to the frame's parent (the frame's own translation).
void SetLocalPosition(TFrameManager* Object, const TVector3& P);

// A camera-facing quad of Width x Height world units (shrinking with
// distance) at P in the scene root's space, the texture rectangle UV, with Alpha;
// drawn additively with the depth test.
void QueueGlow(TOBJList* World, const TVector3& P, float Width, float Height, const TQMUVRect& UV, uint8_t Alpha,
               TBXTexture* Texture);

}  // namespace setpiece
