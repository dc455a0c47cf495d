/*
 * Answers keyboard and joystick polls from SDL or, while test injection is on, from a process-wide
 * injected state that every call checks first. The joystick subsystem is initialised once, on the
 * first read, with events ignored so that state is only polled. The open handle is kept in a
 * static: it is closed when SDL reports it detached and reopened from device 0 on a later read.
 * Every failure path returns the released reading.
 */
#include "platform/input/Input.h"

#include <SDL.h>

#include <array>

#include "platform/app/App.h"

namespace plat::input {

namespace {

struct Injected {
  bool on = false;
  std::array<bool, 256> keys{};
  bool joyPresent = false;
  JoyInfo joy;
};

Injected& Inj() {
  static Injected s;
  return s;
}

// The SDL side of joystick 1.
struct SdlJoystick {
  bool initTried = false;
  bool initOk = false;
  SDL_Joystick* handle = nullptr;
};

SdlJoystick& Joy() {
  static SdlJoystick s;
  return s;
}

bool EnsureJoystickSubsystem() {
  SdlJoystick& j = Joy();
  // The attempt is made once; a failed init is remembered and not retried.
  if (j.initTried) return j.initOk;
  j.initTried = true;
  // joyGetPos answers whether or not the window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  // Polled, never delivered as events: the state is read with
  // SDL_JoystickUpdate below, and the event queue does not fill with axis
  // motion that nobody handles.
  SDL_JoystickEventState(SDL_IGNORE);
  j.initOk = true;
  return true;
}

// Axes the device lacks read as centre. Signed values shift up by 32768: -32768 gives 0, 0 gives
// 32768, and 32767 gives 65535.
uint32_t AxisValue(SDL_Joystick* h, int axis, int count) {
  if (axis >= count) return JoyAxisCentre;
  int v = int(SDL_JoystickGetAxis(h, axis)) + 32768;  // -32768..32767 -> 0..65535
  if (v < 0) v = 0;
  if (v > int(JoyAxisMax)) v = int(JoyAxisMax);
  return uint32_t(v);
}

uint32_t ReleasedReading(JoyInfo& info) {
  info = JoyInfo{};
  return JoyErrUnplugged;
}

}  // namespace

bool KeyDown(int vk) {
  // Codes outside 1..255 are never down.
  if (vk <= 0 || vk > 255) return false;
  if (Inj().on) return Inj().keys[size_t(vk)];
  int n = 0;
  const Uint8* state = SDL_GetKeyboardState(&n);
  if (!state) return false;
  // Every held scancode is mapped through its keycode to a virtual key, so any physical key that
  // yields this code counts as held.
  for (int s = 0; s < n; ++s) {
    if (!state[s]) continue;
    SDL_Keycode k = SDL_GetKeyFromScancode(SDL_Scancode(s));
    if (plat::app::VirtualKeyFromSdl(int(k)) == vk) return true;
  }
  return false;
}

int16_t GetKeyState(int vk) { return KeyDown(vk) ? int16_t(-32768) : int16_t(0); }

uint32_t JoyGetPos(JoyInfo& info) {
  if (Inj().on) {
    if (!Inj().joyPresent) return ReleasedReading(info);
    info = Inj().joy;
    return JoyNoError;
  }
  if (!EnsureJoystickSubsystem()) return ReleasedReading(info);
  SdlJoystick& j = Joy();
  // Events are ignored, so this call is what refreshes the polled axis and button state.
  SDL_JoystickUpdate();
  if (j.handle && !SDL_JoystickGetAttached(j.handle)) {
    SDL_JoystickClose(j.handle);
    j.handle = nullptr;
  }
  if (!j.handle && SDL_NumJoysticks() > 0) j.handle = SDL_JoystickOpen(0);
  if (!j.handle) return ReleasedReading(info);
  const int axes = SDL_JoystickNumAxes(j.handle);
  const int buttons = SDL_JoystickNumButtons(j.handle);
  if (axes < 0 || buttons < 0) return ReleasedReading(info);
  info.X = AxisValue(j.handle, 0, axes);
  info.Y = AxisValue(j.handle, 1, axes);
  info.Z = AxisValue(j.handle, 2, axes);
  info.Buttons = 0;
  // Buttons past the 32nd have no bit and are ignored.
  for (int b = 0; b < buttons && b < 32; ++b)
    if (SDL_JoystickGetButton(j.handle, b)) info.Buttons |= 1u << b;
  return JoyNoError;
}

void CloseJoystick() {
  SdlJoystick& j = Joy();
  if (j.handle) SDL_JoystickClose(j.handle);
  j.handle = nullptr;
}

void SetInjectionForTesting(bool on) {
  Injected& s = Inj();
  // Either direction starts from a fresh state: all keys up and no joystick.
  s = Injected{};
  s.on = on;
}

bool InjectionForTesting() { return Inj().on; }

void InjectKey(int vk, bool down) {
  if (vk > 0 && vk <= 255) Inj().keys[size_t(vk)] = down;
}

void InjectReleaseAllKeys() { Inj().keys.fill(false); }

void InjectJoystickPresent(bool present) { Inj().joyPresent = present; }

void InjectJoyAxes(uint32_t x, uint32_t y, uint32_t z) {
  Inj().joy.X = x;
  Inj().joy.Y = y;
  Inj().joy.Z = z;
}

void InjectJoyButtons(uint32_t mask) { Inj().joy.Buttons = mask; }

}  // namespace plat::input
