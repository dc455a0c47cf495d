/*
 * Implements the shared set-piece helpers; each one accepts a missing world, scene manager, object
 * or frame and then returns zero, null or an empty vector, or does nothing.
 */
#include "effects/SetPieceKit.h"

#include "core/Main.h"

namespace setpiece {

int32_t Distance(const TOBJList* World) { return World ? World->ScrollDistance : 0; }

TSceneManager* Scene(const TOBJList* World) { return World ? World->SceneManager.get() : nullptr; }

TFrameManager* NewNode(TSceneManager* SceneManager, TFrameManager* Parent) {
  return new TFrameManager(SceneManager, Parent, nullptr, nullptr, rmOpaque, false, false, false);
}

TVector3 WorldPosition(const TFrameManager* Object) {
  if (!Object || !Object->Frame) return {};
  // The position is measured against the scene manager's root frame; with no scene manager, the
  // reference passed is null.
  const TQMFrame* root = Object->SceneManager ? Object->SceneManager->RootFrame : nullptr;
  return Object->Frame->GetPosition(root);
}

void SetLocalPosition(TFrameManager* Object, const TVector3& P) {
  if (Object && Object->Frame) Object->Frame->SetPosition(Object->Frame->Parent, P);
}

void QueueGlow(TOBJList* World, const TVector3& P, float Width, float Height, const TQMUVRect& UV, uint8_t Alpha,
               TBXTexture* Texture) {
  TSceneManager* sm = Scene(World);
  // Nothing is queued when the world has no scene manager or its manager has no scene.
  if (!sm || !sm->Scene) return;
  sm->AddBillboard(sm->RootFrame, UV, P.X, P.Y, P.Z, Width, Height, Alpha, Texture, rmAdditive, true, false);
}

}  // namespace setpiece
