// The joypad poller and the logical buttons of a step, driven by injected
// keyboard and joystick state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "engine/input/JoyScan.h"
#include "platform/input/Input.h"

namespace {

namespace in = plat::input;

constexpr int VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40;

class JoyPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsToDefaults();
    ResetButtons();
  }
  void TearDown() override {
    ResetSettingsToDefaults();
    ResetButtons();
  }
  // Buttons of the pad as a 16-character string of 0/1.
  static std::string ButtonsOf(const TJoyPad& p) {
    std::string s;
    for (int i = 0; i < 16; ++i) s += char('0' + p.GetButton(i));
    return s;
  }
  static std::string Logical() {
    std::string s;
    for (int i = 0; i < 16; ++i) s += char('0' + ButtonsNow[i]);
    return s;
  }
  static std::string Only(int b) {
    std::string s(16, '0');
    s[size_t(b)] = '1';
    return s;
  }
  in::ScopedInputInjection inject;
};

TEST_F(JoyPadTest, PlatformReadsFollowTheInjectedState) {
  EXPECT_FALSE(in::KeyDown('Z'));
  in::InjectKey('Z', true);
  EXPECT_TRUE(in::KeyDown('Z'));
  EXPECT_TRUE(in::GetKeyState('Z') & 0x8000);
  EXPECT_LT(in::GetKeyState('Z'), 0);
  EXPECT_EQ(in::GetKeyState('X'), 0);
  EXPECT_FALSE(in::KeyDown(0));
  EXPECT_FALSE(in::KeyDown(300));

  in::JoyInfo info{1, 2, 3, 4};
  EXPECT_EQ(in::JoyGetPos(info), in::JoyErrUnplugged);
  EXPECT_EQ(info, in::JoyInfo{});  // released, not the caller's old values

  in::InjectJoystickPresent(true);
  in::InjectJoyAxes(100, 65000, 5);
  in::InjectJoyButtons(0x8001);
  EXPECT_EQ(in::JoyGetPos(info), in::JoyNoError);
  EXPECT_EQ(info, (in::JoyInfo{100, 65000, 5, 0x8001}));
}

TEST_F(JoyPadTest, PresenceIsDecidedAtCreation) {
  TJoyPad without;
  EXPECT_EQ(without.JoystickPresent, 0);
  in::InjectJoystickPresent(true);
  TJoyPad with;
  EXPECT_EQ(with.JoystickPresent, 1);
  // A pad that appears later is not used by a poller made before it.
  in::InjectJoyButtons(1);
  without.Update(JoyPadJoystick);
  EXPECT_EQ(ButtonsOf(without), std::string(16, '0'));
  with.Update(JoyPadJoystick);
  EXPECT_EQ(ButtonsOf(with), Only(0));
}

TEST_F(JoyPadTest, KeyboardMap) {
  const int keys[16] = {'Z', 'X', 'C', 'A', 'S', 'D', 'Q', 'W', 'E', '1', '2', '3', '4', '5', '6', '7'};
  TJoyPad pad;
  for (int b = 0; b < 16; ++b) {
    SCOPED_TRACE(b);
    in::InjectReleaseAllKeys();
    in::InjectKey(keys[b], true);
    pad.Update(JoyPadKeyboard);
    EXPECT_EQ(ButtonsOf(pad), Only(b));
    pad.Update(JoyPadBoth);
    EXPECT_EQ(ButtonsOf(pad), Only(b));
    EXPECT_EQ(pad.AxisX, 0);
    EXPECT_EQ(pad.AxisY, 0);
  }
  // Keys outside the map give nothing: the digits 0, 8, 9, the keypad digits.
  in::InjectReleaseAllKeys();
  for (int vk : {int('0'), int('8'), int('9'), 96, 97, int('B'), int('F'), int('P'), 32, 13})
    in::InjectKey(vk, true);
  pad.Update(JoyPadKeyboard);
  EXPECT_EQ(ButtonsOf(pad), std::string(16, '0'));
}

TEST_F(JoyPadTest, ArrowKeysUpAndLeftWin) {
  struct Case {
    std::vector<int> keys;
    int x, y;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{VkUp}, 0, -1},
      {{VkDown}, 0, 1},
      {{VkLeft}, -1, 0},
      {{VkRight}, 1, 0},
      {{VkUp, VkDown}, 0, -1},
      {{VkLeft, VkRight}, -1, 0},
      {{VkRight, VkDown}, 1, 1},
      {{VkUp, VkDown, VkLeft, VkRight}, -1, -1},
  };
  TJoyPad pad;
  for (const Case& k : cases) {
    in::InjectReleaseAllKeys();
    for (int vk : k.keys) in::InjectKey(vk, true);
    for (int mode : {JoyPadKeyboard, JoyPadBoth}) {
      SCOPED_TRACE(testing::Message() << "keys " << k.keys.size() << " mode " << mode);
      pad.Update(mode);
      EXPECT_EQ(pad.AxisX, k.x);
      EXPECT_EQ(pad.AxisY, k.y);
    }
  }
}

TEST_F(JoyPadTest, AxisThresholds) {
  struct Case {
    uint32_t pos;
    int dir;
  };
  const Case cases[] = {{0, -1},     {6553, -1},  {6554, 0},   {32767, 0}, {32768, 0},
                        {58981, 0},  {58982, 1},  {65535, 1}};
  in::InjectJoystickPresent(true);
  TJoyPad pad;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pos);
    in::InjectJoyAxes(k.pos, in::JoyAxisCentre);
    pad.Update(JoyPadJoystick);
    EXPECT_EQ(pad.AxisX, k.dir);
    EXPECT_EQ(pad.AxisY, 0);
    in::InjectJoyAxes(in::JoyAxisCentre, k.pos);
    pad.Update(JoyPadJoystick);
    EXPECT_EQ(pad.AxisX, 0);
    EXPECT_EQ(pad.AxisY, k.dir);
  }
}

TEST_F(JoyPadTest, BothModesJoystickOnlyAdds) {
  in::InjectJoystickPresent(true);
  TJoyPad pad;
  // Left arrow held, stick pushed right: the joystick is read last.
  in::InjectKey(VkLeft, true);
  in::InjectJoyAxes(65535, in::JoyAxisCentre);
  pad.Update(JoyPadBoth);
  EXPECT_EQ(pad.AxisX, 1);
  // Right arrow held, stick centred: the arrow stays.
  in::InjectReleaseAllKeys();
  in::InjectKey(VkRight, true);
  in::InjectKey(VkUp, true);
  in::InjectJoyAxes(in::JoyAxisCentre, in::JoyAxisCentre);
  pad.Update(JoyPadBoth);
  EXPECT_EQ(pad.AxisX, 1);
  EXPECT_EQ(pad.AxisY, -1);
  // Buttons of both sources add up.
  in::InjectReleaseAllKeys();
  in::InjectKey('Z', true);
  in::InjectJoyButtons(1u << 9);
  pad.Update(JoyPadBoth);
  EXPECT_EQ(ButtonsOf(pad), "1000000001000000");
}

TEST_F(JoyPadTest, JoystickOnlyModeIgnoresTheKeyboard) {
  in::InjectKey('Z', true);
  in::InjectKey('D', true);
  in::InjectKey(VkLeft, true);
  {
    TJoyPad noStick;
    noStick.Update(JoyPadJoystick);
    EXPECT_EQ(ButtonsOf(noStick), std::string(16, '0'));
    EXPECT_EQ(noStick.AxisX, 0);
  }
  in::InjectJoystickPresent(true);
  TJoyPad pad;
  // Joystick button 5 sets button 5, whatever key the keyboard map gives it.
  in::InjectJoyButtons(1u << 5);
  pad.Update(JoyPadJoystick);
  EXPECT_EQ(ButtonsOf(pad), Only(5));
  EXPECT_EQ(pad.AxisX, 0);
  // Bits above 15 have no logical button.
  in::InjectJoyButtons(0xFFFF0000u);
  pad.Update(JoyPadJoystick);
  EXPECT_EQ(ButtonsOf(pad), std::string(16, '0'));
  in::InjectJoyButtons(0xFFFFu);
  pad.Update(JoyPadJoystick);
  EXPECT_EQ(ButtonsOf(pad), std::string(16, '1'));
}

TEST_F(JoyPadTest, OtherModesClearEverything) {
  in::InjectJoystickPresent(true);
  in::InjectJoyButtons(0xFFFF);
  in::InjectJoyAxes(0, 0);
  in::InjectKey('Z', true);
  in::InjectKey(VkDown, true);
  TJoyPad pad;
  pad.Update(JoyPadBoth);
  ASSERT_EQ(pad.AxisX, -1);
  for (int mode : {0, 4, -1, 255}) {
    SCOPED_TRACE(mode);
    pad.Update(JoyPadBoth);
    pad.Update(mode);
    EXPECT_EQ(ButtonsOf(pad), std::string(16, '0'));
    EXPECT_EQ(pad.AxisX, 0);
    EXPECT_EQ(pad.AxisY, 0);
  }
  EXPECT_EQ(pad.GetButton(-1), 0);
  EXPECT_EQ(pad.GetButton(16), 0);
  EXPECT_EQ(pad.GetButton(1000), 0);
}

TEST_F(JoyPadTest, VanishedJoystickReadsAsReleased) {
  in::InjectJoystickPresent(true);
  TJoyPad pad;
  in::InjectJoyAxes(0, 65535);
  in::InjectJoyButtons(0b1011);
  pad.Update(JoyPadBoth);
  ASSERT_EQ(pad.AxisX, -1);
  ASSERT_EQ(pad.AxisY, 1);
  ASSERT_EQ(ButtonsOf(pad), "1101000000000000");

  // Unplugged while pushed and held: nothing stays held.
  in::InjectJoystickPresent(false);
  for (int mode : {JoyPadJoystick, JoyPadBoth}) {
    pad.Update(mode);
    EXPECT_EQ(pad.AxisX, 0);
    EXPECT_EQ(pad.AxisY, 0);
    EXPECT_EQ(ButtonsOf(pad), std::string(16, '0'));
    EXPECT_EQ(pad.Reading, in::JoyInfo{});
  }
  // The keyboard still works meanwhile.
  in::InjectKey('X', true);
  pad.Update(JoyPadBoth);
  EXPECT_EQ(ButtonsOf(pad), Only(1));

  // Back again: read as it is now.
  in::InjectReleaseAllKeys();
  in::InjectJoystickPresent(true);
  in::InjectJoyAxes(65535, in::JoyAxisCentre);
  in::InjectJoyButtons(1u << 2);
  pad.Update(JoyPadBoth);
  EXPECT_EQ(pad.AxisX, 1);
  EXPECT_EQ(pad.AxisY, 0);
  EXPECT_EQ(ButtonsOf(pad), Only(2));
}

// ---- The world's poll: keyboard buttons, mapped joystick buttons, direction -

TEST_F(JoyPadTest, PollButtonsMapsJoystickButtonsOntoShotMissileBoostPause) {
  in::InjectJoystickPresent(true);
  TJoyPad pad;
  JoyButtonMap[0] = 7;
  JoyButtonMap[1] = 0;
  JoyButtonMap[2] = 15;
  JoyButtonMap[3] = 8;

  struct Case {
    uint32_t joy;
    std::vector<int> keys;
    std::string logical;  // ButtonsNow
    std::string padNow;   // the pad's buttons after the poll: keyboard and joystick
  };
  const Case cases[] = {
      {0, {}, "0000000000000000", "0000000000000000"},
      // Joystick button 7 is the shot; logical button 7 (key W) stays up.
      {1u << 7, {}, "1000000000000000", "0000000100000000"},
      // Joystick button 0 is the missile now, not the shot.
      {1u << 0, {}, "0100000000000000", "1000000000000000"},
      {1u << 15, {}, "0010000000000000", "0000000000000001"},
      {1u << 8, {}, "0001000000000000", "0000000010000000"},
      // An unmapped joystick button reaches no logical button.
      {1u << 3, {}, "0000000000000000", "0001000000000000"},
      // The keyboard gives all 16 logical buttons as before.
      {0, {'Z', 'W', '7'}, "1000000100000001", "1000000100000001"},
      {1u << 7, {'S'}, "1000100000000000", "0000100100000000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.logical);
    in::InjectReleaseAllKeys();
    for (int vk : k.keys) in::InjectKey(vk, true);
    in::InjectJoyButtons(k.joy);
    PollButtons(pad);
    EXPECT_EQ(Logical(), k.logical);
    EXPECT_EQ(ButtonsOf(pad), k.padNow);
  }
}

TEST_F(JoyPadTest, PollButtonsSetsTheDirectionFromBoth) {
  in::InjectJoystickPresent(true);
  TJoyPad pad;
  in::InjectKey(VkUp, true);
  in::InjectJoyAxes(0, in::JoyAxisCentre);
  PollButtons(pad);
  EXPECT_EQ(pad.AxisX, -1);
  EXPECT_EQ(pad.AxisY, -1);
}

TEST_F(JoyPadTest, PollButtonsWithoutJoystickOrWithABadMap) {
  TJoyPad pad;  // no joystick
  in::InjectKey('X', true);
  PollButtons(pad);
  EXPECT_EQ(Logical(), Only(1));

  in::InjectJoystickPresent(true);
  TJoyPad withStick;
  in::InjectJoyButtons(0xFFFFFFFFu);
  in::InjectReleaseAllKeys();
  JoyButtonMap[0] = -1;
  JoyButtonMap[1] = 16;
  JoyButtonMap[2] = 1000;
  JoyButtonMap[3] = 3;
  PollButtons(withStick);
  EXPECT_EQ(Logical(), Only(3));
}

TEST_F(JoyPadTest, PressEdgesAndLatches) {
  ButtonsNow[0] = 1;
  EXPECT_TRUE(ButtonPressEdge(0));
  EXPECT_TRUE(TakeButtonPress(0));
  EXPECT_FALSE(TakeButtonPress(0));  // held: no second edge
  ClearReleasedLatches(0, 7);
  EXPECT_FALSE(ButtonPressEdge(0));  // still held, latch stays
  ButtonsNow[0] = 0;
  ClearReleasedLatches(0, 7);
  ButtonsNow[0] = 1;
  EXPECT_TRUE(TakeButtonPress(0));  // released and pressed again

  // Any-button screens act once and latch every edge of the step.
  ResetButtons();
  ButtonsNow[2] = ButtonsNow[5] = ButtonsNow[9] = 1;
  ButtonsLatched[2] = 1;
  EXPECT_EQ(TakeAnyButtonPress(0, 7), 5);
  EXPECT_EQ(ButtonsLatched[5], 1);
  EXPECT_EQ(ButtonsLatched[9], 0);
  EXPECT_EQ(TakeAnyButtonPress(0, 7), -1);
  // Latches outside the cleared range stay.
  ButtonsNow[2] = 0;
  ButtonsLatched[12] = 1;
  ClearReleasedLatches(0, 7);
  EXPECT_EQ(ButtonsLatched[2], 0);
  EXPECT_EQ(ButtonsLatched[12], 1);
  EXPECT_FALSE(ButtonPressEdge(-1));
  EXPECT_FALSE(TakeButtonPress(16));
}

}  // namespace
