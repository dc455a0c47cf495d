// TJoyPad: the keyboard and joystick 1 as one direction and 16 buttons.
//
// Keyboard map: buttons 0..8 are Z X C A S D Q W E, buttons 9..15 the digits
// 1..7 of the main keyboard; the arrows give the direction (up and left win
// when both keys of an axis are held). Joystick map: button bit i sets
// button i (i = 0..15); an axis below 10 % of its travel gives -1, above 90 %
// gives +1, and in between leaves the direction as the keyboard set it.
//
// Polling is synchronous and keeps no edges; screens compare two polls.
#pragma once

#include <cstdint>

#include "platform/input/Input.h"

// Update modes.
inline constexpr int JoyPadKeyboard = 1;  // keyboard only
inline constexpr int JoyPadJoystick = 2;  // joystick only (when present)
inline constexpr int JoyPadBoth = 3;      // keyboard, then the joystick adds to it

inline constexpr int JoyPadButtonCount = 16;

class TJoyPad {
 public:
  // Clears direction and buttons and reads joystick 1 once:
  // JoystickPresent is 1 when that read succeeds.
  TJoyPad();

  // Clears the direction and all buttons, then polls as the mode says; any
  // mode other than 1, 2, 3 leaves everything cleared. The joystick is read
  // again at every update in modes 2 and 3.
  void Update(int mode);

  // State of button index (0..15); 0 for any other index.
  uint8_t GetButton(int index) const;

  // The last joystick reading. A read that fails (the pad was unplugged or
  // stopped answering) counts as the released reading, so a vanished pad
  // never keeps a direction or a button held.
  plat::input::JoyInfo Reading;
  int8_t AxisX = 0;  // -1 left, 0, 1 right
  int8_t AxisY = 0;  // -1 up, 0, 1 down
  uint8_t Buttons[JoyPadButtonCount] = {};
  uint8_t JoystickPresent = 0;  // decided once, at construction

  // Axis thresholds: position <= 6553 gives -1, >= 58982 gives +1
  // (below 10 % and above 90 % of 65535).
  static constexpr uint32_t LowThreshold = 6553;
  static constexpr uint32_t HighThreshold = 58982;

  // Virtual-key codes of buttons 0..15.
  static constexpr int KeyMap[JoyPadButtonCount] = {'Z', 'X', 'C', 'A', 'S', 'D', 'Q', 'W',
                                                    'E', '1', '2', '3', '4', '5', '6', '7'};

 private:
  void ReadJoystick();
  void PollKeyboard();
  void PollJoystick();
};
