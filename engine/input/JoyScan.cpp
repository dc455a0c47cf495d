/*
 * Merges the keyboard and joystick 1 into one pad state that Update rebuilds from scratch. The
 * polls only set buttons to 1 and axes to -1 or 1. In JoyPadBoth either source can press a button,
 * and a joystick axis past a threshold overrides the keyboard's direction.
 */
#include "engine/input/JoyScan.h"

namespace in = plat::input;

namespace {
constexpr int VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40;

// The high bit of the key state is set while the key is down.
bool KeyHeld(int vk) { return (in::GetKeyState(vk) & 0x8000) != 0; }
}  // namespace

TJoyPad::TJoyPad() {
  in::JoyInfo info;
  JoystickPresent = in::JoyGetPos(info) == in::JoyNoError ? 1 : 0;
  Reading = JoystickPresent ? info : in::JoyInfo{};
}

void TJoyPad::ReadJoystick() {
  in::JoyInfo info;
  if (in::JoyGetPos(info) == in::JoyNoError)
    Reading = info;
  else
    Reading = in::JoyInfo{};  // released: centred, no buttons
}

void TJoyPad::PollKeyboard() {
  for (int i = 0; i < JoyPadButtonCount; ++i)
    if (KeyHeld(KeyMap[i])) Buttons[i] = 1;
  // Up is tested first, so it wins when both keys are held; left wins the same way below.
  if (KeyHeld(VkUp))
    AxisY = -1;
  else if (KeyHeld(VkDown))
    AxisY = 1;
  if (KeyHeld(VkLeft))
    AxisX = -1;
  else if (KeyHeld(VkRight))
    AxisX = 1;
}

void TJoyPad::PollJoystick() {
  ReadJoystick();
  for (int i = 0; i < JoyPadButtonCount; ++i)
    if (Reading.Buttons & (1u << i)) Buttons[i] = 1;
  // A reading strictly between the two thresholds leaves the axis as the keyboard set it.
  if (Reading.X <= LowThreshold)
    AxisX = -1;
  else if (Reading.X >= HighThreshold)
    AxisX = 1;
  if (Reading.Y <= LowThreshold)
    AxisY = -1;
  else if (Reading.Y >= HighThreshold)
    AxisY = 1;
}

void TJoyPad::Update(int mode) {
  AxisX = 0;
  AxisY = 0;
  for (auto& b : Buttons) b = 0;
  switch (mode) {
    case JoyPadKeyboard:
      PollKeyboard();
      break;
    case JoyPadJoystick:
      if (JoystickPresent) PollJoystick();
      break;
    case JoyPadBoth:
      PollKeyboard();
      if (JoystickPresent) PollJoystick();
      break;
    default:
      break;
  }
}

uint8_t TJoyPad::GetButton(int index) const {
  if (index < 0 || index >= JoyPadButtonCount) return 0;
  return Buttons[index];
}
