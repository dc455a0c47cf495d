/*
 * The weapon select screen. The constructor spawns two portraits off the right edge, builds two
 * name plates as parts, and spawns the episode cursor, then shows weapon 0. Each Move draws the
 * bands and the title. While ChosenAge is negative, Move also reads input and lets the plates
 * approach their targets. Left and right change Weapon and retarget the plates and portraits; up
 * and down change Episode and pass it to the cursor, the backdrop and the portraits. Confirm
 * records the age and the weapon and snaps everything into place. Once LoadDelay steps have
 * passed, Move requests the stage load and kills the screen, and Kill also kills the portraits and
 * the cursor.
 */
#include "core/screens/WeaponSelect.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/SettingsButtons.h"
#include "core/screens/ScreenParts.h"
#include "core/screens/ScreenWidgets.h"
#include "core/screens/Title.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// Where the plates and portraits stand: the chosen one in view, the other
// off the right edge.
constexpr int32_t PlateShownX = 256, PlateHiddenX = 640, PlateY = 56;
constexpr int32_t PortraitShownX = 160, PortraitHiddenX = 640;

// Moves the joint at once and also sets the same point as its target, so later approach steps
// leave it where it is. A null joint is ignored.
void PlaceAtOnce(TJoint* j, int32_t X, int32_t Y, int32_t Divisor) {
  if (!j) return;
  j->MoveTo(float(X), float(Y));
  j->SetTarget(X, Y, Divisor);
}

}  // namespace

TWeaponSelect::TWeaponSelect(TOBJList* Owner) : TOBJ(Owner), Input(Owner) {
  Name = "TWeaponSelect";
  Group = GroupScreen;
  Owner->Phase = PhaseMenu;
  for (int p = 0; p < 2; ++p)
    Portraits[size_t(p)] =
        dynamic_cast<TBustShotLink*>(SpawnObject(*Owner, "TBustShot", {PortraitHiddenX, 0, PortraitShownX, 0, p, false}));
  // Each plate starts off screen with its target also off screen; ShowWeapon, called below, then
  // retargets the plate of weapon 0 into view.
  for (int p = 0; p < 2; ++p)
    if (TJoint* j = screens::MakePart(this, p, PlateHiddenX, PlateY, 384, 80, 200, sbAlpha,
                                      p == 0 ? TexWeaponRifle : TexWeaponBlade, 128, 1, 511, 79))
      j->SetTarget(PlateHiddenX, PlateY, 5);
  PartCount = 2;
  EpisodeCursor = dynamic_cast<TStSelCursor*>(SpawnObject(*Owner, "TStSelCursor"));
  ShowWeapon();
  // A confirming press carried over from the screen before does nothing.
  ButtonsLatched[ButtonShot] = 1;
}

void TWeaponSelect::Kill() {
  for (auto& p : Portraits)
    if (TBustShotLink* b = p.Get()) b->Kill();
  if (TStSelCursor* c = EpisodeCursor.Get()) c->Kill();
  TOBJ::Kill();
}

void TWeaponSelect::ShowWeapon() {
  for (int p = 0; p < 2; ++p) {
    const bool shown = p == Weapon;
    if (TBustShotLink* b = Portraits[size_t(p)].Get()) {
      if (shown) b->Show();
      else b->Hide();
    }
    if (TJoint* j = Parts[size_t(p)]) j->SetTarget(shown ? PlateShownX : PlateHiddenX, PlateY, 5);
  }
}

void TWeaponSelect::Move() {
  TOBJ::Move();
  AddBand(Owner, 0, 31);
  DrawScreenTitle(Owner, "select your weapon", 4);
  AddBand(Owner, 448, 480);
  if (ChosenAge < 0) {
    HandleInput();
    // HandleInput can kill the screen (button 1 goes back to the title), so the plates are not
    // moved once it is dead.
    if (!Dead)
      for (int p = 0; p < 2; ++p)
        if (TJoint* j = Parts[size_t(p)]) j->Approach();
  } else if (Age - ChosenAge > LoadDelay) {
    Owner->SceneRequest = RequestLoadStage;
    Kill();
  }
}

void TWeaponSelect::HandleInput() {
  Input.BeginStep();
  if (Input.Press(ButtonShot)) {
    Confirm();
    return;
  }
  if (Input.Press(ButtonMissile)) {
    Owner->SceneRequest = RequestTitle;
    Kill();
    return;
  }
  if (const int d = Input.RepeatX(); d != 0) {
    Weapon = WrapIndex(Weapon, d, WeaponCount);
    ShowWeapon();
    PlayCursorSound(Owner);
  }
  if (const int d = Input.RepeatY(); d != 0) {
    Episode = WrapIndex(Episode, d, EpisodeCount);
    if (TStSelCursor* c = EpisodeCursor.Get()) {
      if (d > 0) c->Next();
      else c->Previous();
    }
    if (auto* backdrop = dynamic_cast<TStageSelectScreenMng*>(Owner->StageSelect.Get())) backdrop->SetEpisode(Episode);
    for (auto& p : Portraits)
      if (TBustShotLink* b = p.Get()) b->SetType(Episode);
    PlayCursorSound(Owner);
  }
}

void TWeaponSelect::Confirm() {
  // Setting ChosenAge first ends input handling, because Move only calls HandleInput while
  // ChosenAge is negative.
  ChosenAge = Age;
  Owner->WeaponType = uint8_t(Weapon);
  SpawnObject(*Owner, "TBoxContrl", {5});
  for (int p = 0; p < 2; ++p) {
    const bool chosen = p == Weapon;
    if (TBustShotLink* b = Portraits[size_t(p)].Get())
      PlaceAtOnce(b->Parts[0], chosen ? PortraitShownX : PortraitHiddenX, 0, 5);
    PlaceAtOnce(Parts[size_t(p)], chosen ? PlateShownX : PlateHiddenX, PlateY, 5);
  }
  SpawnObject(*Owner, "TEyeLight", {Weapon == 0 ? 450 : 374, 162});
  PlayScreenSound(Owner, 32, 0);
}

static const bool kRegWeaponSelect = RegisterObjectClass<TWeaponSelect>("TWeaponSelect");
