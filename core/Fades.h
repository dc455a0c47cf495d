// Screen fades and the pause backdrop.
//
// TBox is a rectangle that lives for one frame: black veil, additive grey
// flash or opaque red. TBoxContrl adds one full-screen box per step to fade
// the screen out or in or to flash it; it belongs to group 0, so it stops
// while the game is paused. TBlur is the backdrop of the pause and game-over
// screens: the sprite manager's blurred capture of the screen, faded in over
// the frozen game and out again after Close, which then asks the world to
// resume.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TBox : public TOBJ {
 public:
  // Box modes.
  static constexpr int32_t ModeBlack = 0;     // black, alpha Level (alpha blend)
  static constexpr int32_t ModeGrey = 1;      // red = green = blue = Level (additive)
  static constexpr int32_t ModeRed = 2;       // red Level, opaque (alpha blend)

  // GroupScreen; X, Y := the first corner; one |X2 - X1| x |Y2 - Y1| part
  // with its top-left corner at (X1, Y1), pattern (17, 1)-(31, 15) of
  // TexEffects1, the given priority, coloured by Mode and Level.
  TBox(TOBJList* Owner, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Mode, uint16_t Priority,
       uint8_t Level);
  // Drawn in the frame of its creation only: dies at its first move.
  void Move() override;

  int32_t Mode = 0;
  uint8_t Level = 0;
};

class TBoxContrl : public TOBJ {
 public:
  // Last age of each mode (the controller adds a box for every age up to
  // and including it, then dies); modes outside 0..9 add nothing and live on.
  static int32_t LastAge(int32_t Mode);

  TBoxContrl(TOBJList* Owner, int32_t Mode);
  // Adds this step's box (-32, -32)-(672, 512) by the table of modes.
  void Move() override;

  int32_t Mode = 0;
};

class TBlur : public TOBJ {
 public:
  // GroupScreen; one 640 x 480 part at (0, 0), blend mode 1, priority 250,
  // showing the whole of the sprite manager's backdrop at alpha 0.
  explicit TBlur(TOBJList* Owner);
  void Move() override;
  // Starts over: age 0, the part built again, so the capture and the fade-in
  // run again after the device came back.
  void DeviceRestored() override;
  // The pause menu calls it when the player continues: fades out, then asks
  // the world to resume.
  void Close();

  int32_t Alpha = 0;
  bool Closing = false;

  static constexpr uint16_t Priority = 250;

 private:
  void BuildPart();
};
