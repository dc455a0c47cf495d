// The logical buttons of a step and their latches.
//
// Every step the world polls the keyboard and joystick once: ButtonsNow gets
// the 16 logical buttons (keyboard map of TJoyPad; the joystick buttons
// chosen in JoyButtonMap add shot, missile, boost and pause), and the pad's
// direction is polled from keyboard and joystick together.
//
// ButtonsLatched marks a button as used since its last press: a press edge is
// a button in ButtonsNow whose latch is clear; acting on it sets the latch;
// the latch is cleared again once the button is seen released.
#pragma once

#include <cstdint>

class TJoyPad;

inline constexpr int LogicalButtonCount = 16;
// Logical buttons with a fixed meaning.
inline constexpr int ButtonShot = 0;
inline constexpr int ButtonMissile = 1;
inline constexpr int ButtonBoost = 2;
inline constexpr int ButtonPause = 3;

extern uint8_t ButtonsNow[LogicalButtonCount];
extern uint8_t ButtonsLatched[LogicalButtonCount];

// The world's input poll of a step:
//   1. ButtonsNow all 0;
//   2. keyboard (TJoyPad mode 1): each button down sets its ButtonsNow entry;
//   3. joystick (mode 2): for i = 0..3, when joystick button JoyButtonMap[i]
//      is down, ButtonsNow[i] := 1 (a map entry outside 0..15 maps nothing);
//   4. keyboard and joystick together (mode 3), which sets pad.AxisX/AxisY
//      and leaves pad.Buttons holding both.
void PollButtons(TJoyPad& pad);

// Pressed now and not latched.
bool ButtonPressEdge(int b);
// When b has a press edge: latches it and returns true.
bool TakeButtonPress(int b);
// Clears the latch of every button in first..last that is not pressed now.
void ClearReleasedLatches(int first, int last);
// Screens that react to any button: the first button in first..last with a
// press edge, or -1; every button of the range with an edge in this step is
// latched, so one step acts once.
int TakeAnyButtonPress(int first, int last);
// All buttons up and unlatched (a fresh world).
void ResetButtons();
