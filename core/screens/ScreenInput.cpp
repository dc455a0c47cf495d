/*
 * Implements the shared screen input and the small screen helpers. TScreenInput reduces the
 * world's pad axes to signs and turns them into repeated or single steps, using one held flag per
 * axis and one counter per direction. BeginStep must run first in each step so that a released
 * axis clears its flag before RepeatX, RepeatY, SingleX or SingleY read it. The free functions
 * play screen sounds, reporting each one to an optional observer, and spawn band boxes and titles
 * in the world.
 */
#include "core/screens/ScreenInput.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "engine/audio/SoundEffect.h"
#include "engine/input/JoyScan.h"

namespace {
// Set by SetScreenSoundObserver; while it is null, no one is told about sounds.
void (*gSoundObserver)(int, int) = nullptr;

// Only the sign of an axis reading matters, so any magnitude is one step: 37 gives 1 and -200
// gives -1.
int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
}  // namespace

TScreenInput::TScreenInput(TOBJList* World_, bool HeldAtStart)
    : World(World_), HeldX(HeldAtStart), HeldY(HeldAtStart) {}

// Both pointers are checked, so a screen without a world or a pad reads a centred stick.
int TScreenInput::AxisX() const { return World && World->JoyPad ? Sign(World->JoyPad->AxisX) : 0; }
int TScreenInput::AxisY() const { return World && World->JoyPad ? Sign(World->JoyPad->AxisY) : 0; }

// Clearing the held flag of a centred axis here is what lets a released and re-pressed direction
// move again on its first step.
void TScreenInput::BeginStep(int LastButton) {
  ClearReleasedLatches(0, LastButton);
  if (AxisX() == 0) HeldX = false;
  if (AxisY() == 0) HeldY = false;
}

bool TScreenInput::Press(int b) { return TakeButtonPress(b); }

int TScreenInput::AnyPress() { return TakeAnyButtonPress(0, 7); }

// Tracing a hold of +1 from a clear flag: step 1 makes the count 1, so it moves and sets the flag;
// steps 2..30 do nothing; on step 31 the count passes 30, is reset to 25 and moves; it passes 30
// again on step 37. Both directions are visited each call so the one not held has its count
// zeroed.
int TScreenInput::Repeat(int Axis, bool& Held, int32_t& CountMinus, int32_t& CountPlus) {
  int move = 0;
  // Each direction counts while it is held and is 0 otherwise.
  for (int dir : {1, -1}) {
    int32_t& count = dir > 0 ? CountPlus : CountMinus;
    if (Axis != dir) {
      count = 0;
      continue;
    }
    count += 1;
    if (!Held || count > 30) {
      if (count > 30) count = 25;
      move = dir;
      Held = true;
    }
  }
  return move;
}

// Up is the minus direction and down the plus, matching +1 meaning down.
int TScreenInput::RepeatY() { return Repeat(AxisY(), HeldY, RepeatUp, RepeatDown); }
int TScreenInput::RepeatX() { return Repeat(AxisX(), HeldX, RepeatLeft, RepeatRight); }

int TScreenInput::SingleY() {
  const int a = AxisY();
  if (a == 0 || HeldY) return 0;
  HeldY = true;
  return a;
}

int TScreenInput::SingleX() {
  const int a = AxisX();
  if (a == 0 || HeldX) return 0;
  HeldX = true;
  return a;
}

// The C++ remainder keeps the dividend's sign, so a negative result needs Count added: Index 0,
// Delta -1, Count 5 gives -1, then 4.
int WrapIndex(int Index, int Delta, int Count) {
  if (Count < 1) return 0;
  int v = (Index + Delta) % Count;
  return v < 0 ? v + Count : v;
}

// The observer is called before the world and player are checked, so a test sees every sound while
// sound is on, even with no world or no player.
void PlayScreenSound(TOBJList* World, int Id, int Channel) {
  if (!SoundOn) return;
  if (gSoundObserver) gSoundObserver(Id, Channel);
  if (World && World->SoundEffects) World->SoundEffects->Play(Id, Channel);
}

void PlayCursorSound(TOBJList* World) { PlayScreenSound(World, SoundCursorMove, 0); }
void PlayConfirmSound(TOBJList* World) { PlayScreenSound(World, SoundConfirm, 1); }

void SetScreenSoundObserver(void (*Observer)(int, int)) { gSoundObserver = Observer; }

void AddBand(TOBJList* World, int32_t Y1, int32_t Y2) {
  if (World) SpawnObject(*World, "TBox", {0, Y1, 640, Y2, 0, 200, 255});
}

void AddBands(TOBJList* World, int32_t TopEnd) {
  AddBand(World, 0, TopEnd);
  AddBand(World, 448, 480);
}

void DrawScreenTitle(TOBJList* World, const std::string& Text, int32_t Spacing, int32_t Y) {
  if (World) DrawText(World, Text, 320, Y, Spacing, 3);
}

// Unlike a plain band, this one uses level 128 instead of 255, and its text sits at the band's top
// y of 224 with no extra spacing.
void AddMessageBand(TOBJList* World, const std::string& Text) {
  if (!World) return;
  SpawnObject(*World, "TBox", {0, 224, 640, 256, 0, 200, 128});
  DrawScreenTitle(World, Text, 0, 224);
}
