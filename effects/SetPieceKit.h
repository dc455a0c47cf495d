// Small tools the set pieces share: the stage distance they key on, showing
// and hiding a 3D object, positions relative to a parent or to the scene
// root, the camera-facing quads they queue under the scene root, and the
// entry parameters handed to a maker.
#pragma once

#include <cstdint>
#include <span>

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

// Hidden flag of an object's frame (mode 1 skips the frame and its
// subtree). A missing object or frame counts as hidden.
bool Hidden(const TFrameManager* Object);
void SetHidden(TFrameManager* Object, bool Hide);

// Position relative to the scene root (a missing object gives 0, 0, 0).
TVector3 WorldPosition(const TFrameManager* Object);
// Position relative to the frame's parent (the frame's own translation).
void SetLocalPosition(TFrameManager* Object, const TVector3& P);

// A camera-facing quad of Width x Height world units (shrinking with
// distance) at P in the scene root's space, the texture rectangle UV, with Alpha;
// drawn additively with the depth test.
void QueueGlow(TOBJList* World, const TVector3& P, float Width, float Height, const TQMUVRect& UV, uint8_t Alpha,
               TBXTexture* Texture);

// Parameter I of an entry, 0 when the entry has fewer.
inline float Param(std::span<const float> P, size_t I) { return I < P.size() ? P[I] : 0.0f; }

}  // namespace setpiece
