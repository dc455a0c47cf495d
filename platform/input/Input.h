// Keyboard and joystick state for the game's polling, in the shape of the
// Windows calls it was written against: the keyboard by virtual-key code
// (GetKeyState) and joystick 1 as a joyGetPos reading (axes 0..65535, centre
// about 32767, one bit per button).
//
// Reads come from SDL (the keyboard state that the application's event pump
// keeps, and the first SDL joystick, opened on first use and opened again
// when it comes back after being unplugged). Tests replace both with an
// injected state. Main thread only.
#pragma once

#include <cstdint>

namespace plat::input {

// ---- Keyboard ---------------------------------------------------------------
// True while the key with this virtual-key code is held (letters 'A'..'Z',
// main-keyboard digits '0'..'9', arrows 37..40 and the other codes of
// plat::app::VirtualKeyFromSdl).
bool KeyDown(int vk);
// GetKeyState-like: bit 15 set (a negative value) while the key is held.
// The toggle bit (bit 0) is not kept and always reads 0.
int16_t GetKeyState(int vk);

// ---- Joystick 1 ---------------------------------------------------------------
inline constexpr uint32_t JoyAxisMax = 65535;
inline constexpr uint32_t JoyAxisCentre = 32767;

// A joyGetPos reading.
struct JoyInfo {
  uint32_t X = JoyAxisCentre;
  uint32_t Y = JoyAxisCentre;
  uint32_t Z = JoyAxisCentre;
  uint32_t Buttons = 0;  // bit i: button i held (buttons 0..31)

  bool operator==(const JoyInfo&) const = default;
};

// Results of JoyGetPos, with the values of the Windows codes.
inline constexpr uint32_t JoyNoError = 0;
inline constexpr uint32_t JoyErrUnplugged = 167;

// Reads joystick 1. On success returns JoyNoError. When there is no joystick,
// or the one in use stopped answering, returns JoyErrUnplugged and sets info
// to the released reading (centred axes, no buttons): a pad that vanishes
// never leaves a direction or a button held.
uint32_t JoyGetPos(JoyInfo& info);

// ---- Test injection ---------------------------------------------------------
// While injection is on, the functions above read only the injected state
// and never touch SDL. Turning it on starts from all keys up and no joystick.
void SetInjectionForTesting(bool on);
bool InjectionForTesting();
void InjectKey(int vk, bool down);
void InjectReleaseAllKeys();
// A joystick that is present answers with the injected axes and buttons;
// taking it away makes reads fail like an unplugged pad.
void InjectJoystickPresent(bool present);
void InjectJoyAxes(uint32_t x, uint32_t y, uint32_t z = JoyAxisCentre);
void InjectJoyButtons(uint32_t mask);

// Turns injection on for the lifetime of the object (and off again after).
class ScopedInputInjection {
 public:
  ScopedInputInjection() { SetInjectionForTesting(true); }
  ~ScopedInputInjection() { SetInjectionForTesting(false); }
  ScopedInputInjection(const ScopedInputInjection&) = delete;
  ScopedInputInjection& operator=(const ScopedInputInjection&) = delete;
};

// Closes the SDL joystick (at shut-down; the next read opens it again).
void CloseJoystick();

}  // namespace plat::input
