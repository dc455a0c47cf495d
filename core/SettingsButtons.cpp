/*
 * Keeps two flags per logical button: ButtonsNow, rebuilt by PollButtons from the keyboard for
 * every button and from the joystick through JoyButtonMap for the first four, and ButtonsLatched,
 * marking a press already taken. A latched button cannot be taken again until ClearReleasedLatches
 * sees it released.
 */
#include "core/SettingsButtons.h"

#include "core/Settings.h"
#include "engine/input/JoyScan.h"

uint8_t ButtonsNow[LogicalButtonCount] = {};
uint8_t ButtonsLatched[LogicalButtonCount] = {};

namespace {
bool Valid(int b) { return b >= 0 && b < LogicalButtonCount; }
}  // namespace

void PollButtons(TJoyPad& pad) {
  for (auto& b : ButtonsNow) b = 0;
  pad.Update(JoyPadKeyboard);
  for (int i = 0; i < LogicalButtonCount; ++i)
    if (pad.GetButton(i)) ButtonsNow[i] = 1;
  pad.Update(JoyPadJoystick);
  for (int i = 0; i < 4; ++i)
    if (pad.GetButton(JoyButtonMap[i])) ButtonsNow[i] = 1;
  pad.Update(JoyPadBoth);
}

bool ButtonPressEdge(int b) { return Valid(b) && ButtonsNow[b] && !ButtonsLatched[b]; }

bool TakeButtonPress(int b) {
  if (!ButtonPressEdge(b)) return false;
  ButtonsLatched[b] = 1;
  return true;
}

void ClearReleasedLatches(int first, int last) {
  for (int b = first; b <= last; ++b)
    if (Valid(b) && !ButtonsNow[b]) ButtonsLatched[b] = 0;
}

// Latches every new press in the range, not only the lowest one it returns.
int TakeAnyButtonPress(int first, int last) {
  int found = -1;
  for (int b = first; b <= last; ++b) {
    if (!ButtonPressEdge(b)) continue;
    ButtonsLatched[b] = 1;
    if (found < 0) found = b;
  }
  return found;
}

void ResetButtons() {
  for (auto& b : ButtonsNow) b = 0;
  for (auto& b : ButtonsLatched) b = 0;
}
