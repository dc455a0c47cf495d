// Joystick 1 read through SDL, with SDL's virtual joystick standing in for a
// pad: the joyGetPos-style scale, the button mask, unplugging and plugging
// back in.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/input/JoyScan.h"
#include "platform/input/Input.h"

namespace {

namespace in = plat::input;

class SdlJoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in::SetInjectionForTesting(false);
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) GTEST_SKIP() << "no SDL joystick support: " << SDL_GetError();
    SDL_JoystickUpdate();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real joystick is attached";
  }
  void TearDown() override {
    if (handle_) SDL_JoystickClose(handle_);
    handle_ = nullptr;
    if (attached_ >= 0) SDL_JoystickDetachVirtual(attached_);
    attached_ = -1;
    in::CloseJoystick();
  }
  // Plugs in a pad with 3 axes and 20 buttons; returns false when SDL
  // cannot make one.
  bool Attach() {
    attached_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 20, 0);
    if (attached_ < 0) return false;
    handle_ = SDL_JoystickOpen(attached_);
    return handle_ != nullptr;
  }
  void Detach() {
    SDL_JoystickClose(handle_);
    handle_ = nullptr;
    SDL_JoystickDetachVirtual(attached_);
    attached_ = -1;
  }
  SDL_Joystick* handle_ = nullptr;
  int attached_ = -1;
};

TEST_F(SdlJoystickTest, ReadsAxesAndButtonsAndSurvivesUnplugging) {
  in::JoyInfo info{1, 2, 3, 4};
  EXPECT_EQ(in::JoyGetPos(info), in::JoyErrUnplugged);
  EXPECT_EQ(info, in::JoyInfo{});

  if (!Attach()) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  SDL_JoystickSetVirtualAxis(handle_, 0, -32768);
  SDL_JoystickSetVirtualAxis(handle_, 1, 32767);
  SDL_JoystickSetVirtualAxis(handle_, 2, 0);
  SDL_JoystickSetVirtualButton(handle_, 0, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(handle_, 5, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(handle_, 19, SDL_PRESSED);
  ASSERT_EQ(in::JoyGetPos(info), in::JoyNoError);
  EXPECT_EQ(info.X, 0u);
  EXPECT_EQ(info.Y, 65535u);
  EXPECT_EQ(info.Z, 32768u);
  EXPECT_EQ(info.Buttons, (1u << 0) | (1u << 5) | (1u << 19));

  TJoyPad pad;
  EXPECT_EQ(pad.JoystickPresent, 1);
  pad.Update(JoyPadJoystick);
  EXPECT_EQ(pad.AxisX, -1);
  EXPECT_EQ(pad.AxisY, 1);
  EXPECT_EQ(pad.GetButton(5), 1);

  // Unplugged while held: released, not the last state.
  Detach();
  EXPECT_EQ(in::JoyGetPos(info), in::JoyErrUnplugged);
  EXPECT_EQ(info, in::JoyInfo{});
  pad.Update(JoyPadBoth);
  EXPECT_EQ(pad.AxisX, 0);
  EXPECT_EQ(pad.AxisY, 0);
  EXPECT_EQ(pad.GetButton(5), 0);

  // Plugged back in: opened again and read as it is now.
  ASSERT_TRUE(Attach());
  SDL_JoystickSetVirtualAxis(handle_, 0, 32767);
  SDL_JoystickSetVirtualButton(handle_, 2, SDL_PRESSED);
  pad.Update(JoyPadBoth);
  EXPECT_EQ(pad.AxisX, 1);
  EXPECT_EQ(pad.AxisY, 0);
  EXPECT_EQ(pad.GetButton(2), 1);
  EXPECT_EQ(pad.GetButton(5), 0);
}

}  // namespace
