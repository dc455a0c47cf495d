#include "core/screens/ScreenWidgets.h"

#include <algorithm>

#include "core/Main.h"
#include "core/screens/MenuLines.h"
#include "core/ObjectFactory.h"
#include "core/screens/ScreenParts.h"
#include "core/screens/TextSprites.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using screens::MakePart;
using screens::Spr;

// ---------------------------------------------------------------------------
// TLoadingScreen

TLoadingScreen::TLoadingScreen(TOBJList* Owner_) : TOBJ(Owner_) {
  Name = "TLoadingScreen";
  Group = GroupScreen;
  MakePart(this, 0, 0, 0, 640, 480, 2000, sbAlpha, TexEffects1, 17, 1, 31, 15, MakeARGB(255, 0, 0, 0));
  Lines = std::make_unique<TCursorList>(Owner_);
  Lines->AddLine("loading...", 0, 448, 2, 640, 0, 1, 0, 2);
}

TLoadingScreen::~TLoadingScreen() = default;

void TLoadingScreen::Move() {
  TOBJ::Move();
  if (Age == 5 && Owner) Owner->LoadSceneResources();
}

void TLoadingScreen::Kill() {
  TOBJ::Kill();
  Lines.reset();
}

void TLoadingScreen::Teardown() { Lines.reset(); }

static const bool kRegLoading = RegisterObjectClass<TLoadingScreen>("TLoadingScreen");
