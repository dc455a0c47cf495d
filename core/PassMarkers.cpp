/*
 * Builds the one-frame render-pass marker: one blank part at (-16, -16) with the given priority,
 * which kills itself on its first step.
 */
#include "core/PassMarkers.h"

#include "core/Main.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

TDummy::TDummy(TOBJList* Owner, uint16_t Priority) : TOBJ(Owner) {
  Name = "TDummy";
  Group = GroupScreen;
  TJoint* j = AddBlankPart(0, 0, 0, 16, 16, Priority, sbNone);
  j->Sprite->MoveTo(-16, -16);
  j->Sprite->AddPattern(TexStageEnemy, 1, 65, 16, 80);
  j->Sprite->Visible = 1;
}

void TDummy::Move() {
  TOBJ::Move();
  Kill();
}
