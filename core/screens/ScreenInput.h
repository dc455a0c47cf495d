// What every screen shares: reading the buttons and the stick, the cursor
// and confirmation sounds, and the black bands with the screen's title.
//
// Buttons. The world's poll of the step gives ButtonsNow; ButtonsLatched
// marks a button as used since it was last seen released. A screen starts
// its input handling by clearing the latches of released buttons (0..7, the
// configuration screen 0..15); a press edge is a button pressed and not
// latched, and taking it latches it. Screens that react to any button take
// the first edge among 0..7 and latch every button with an edge in that
// step, so two buttons pressed together act once.
//
// Directions. Each axis has a held flag, set when the screen is made (a
// direction held while it opens does nothing until released) and cleared
// whenever the axis reads 0. Cursor lists step with repeat: each direction
// counts the steps it is held; the cursor moves when the held flag is clear
// (and sets it) and again whenever the count passes 30, which puts it back
// to 25: the 1st, 31st, 37th, 43rd ... step of a hold. Going from one
// direction straight to the other does not clear the flag, so the new
// direction waits for its 31st step. Single steps act once per press.
#pragma once

#include <cstdint>
#include <string>

class TOBJList;

// Sound effects of the screens: a cursor or page move, a confirmation.
inline constexpr int SoundCursorMove = 30;
inline constexpr int SoundConfirm = 29;

class TScreenInput {
 public:
  // HeldAtStart: both axes' held flags set (the screen conventions); the
  // title screen starts with them clear.
  explicit TScreenInput(TOBJList* World, bool HeldAtStart = true);

  // The start of a step's input handling: clears the latches of the buttons
  // 0..LastButton that are not pressed and the held flag of an axis at 0.
  void BeginStep(int LastButton = 7);
  // A press edge of button b: latches it and returns true.
  bool Press(int b);
  // The first press edge among buttons 0..7 (every button with an edge in
  // this step is latched), or -1.
  int AnyPress();
  // Vertical and horizontal steps with repeat: +1 (down, right), -1 (up,
  // left) or 0 in this step.
  int RepeatY();
  int RepeatX();
  // Single steps: the axis value when it is not 0 and its held flag is
  // clear (the flag is then set), else 0.
  int SingleY();
  int SingleX();

  // The axes of the world's pad this step (-1, 0, 1; 0 without a pad).
  int AxisX() const;
  int AxisY() const;

  TOBJList* World = nullptr;
  bool HeldX = true, HeldY = true;
  // Steps each direction has been held (0 while it is not).
  int32_t RepeatUp = 0, RepeatDown = 0, RepeatLeft = 0, RepeatRight = 0;

 private:
  int Repeat(int Axis, bool& Held, int32_t& CountMinus, int32_t& CountPlus);
};

// Index + Delta wrapped into 0..Count-1 (both directions; 0 when Count < 1).
int WrapIndex(int Index, int Delta, int Count);

// Plays sound effect Id on Channel when sound is on.
void PlayScreenSound(TOBJList* World, int Id, int Channel);
// Effect 30 on channel 0 (a cursor or page move).
void PlayCursorSound(TOBJList* World);
// Effect 29 on channel 1 (a confirmation).
void PlayConfirmSound(TOBJList* World);
// Tests watch the screen sounds here (called for every sound that plays,
// and only when sound is on); null stops watching.
void SetScreenSoundObserver(void (*Observer)(int Id, int Channel));

// A one-step black band (a TBox of level 255 at priority 200) over y Y1..Y2
// of the whole width.
void AddBand(TOBJList* World, int32_t Y1, int32_t Y2);
// The top band (y 0 to TopEnd) and the bottom band (y 448 to 480).
void AddBands(TOBJList* World, int32_t TopEnd = 32);
// A title centred at (320, Y) in the small font (DrawText, style 3).
void DrawScreenTitle(TOBJList* World, const std::string& Text, int32_t Spacing, int32_t Y = 0);
// The band the screens tell a failure in ("connection failed", "file not
// found", "save failed"): a half-transparent one-step band over y 224..256
// with Text centred on it.
void AddMessageBand(TOBJList* World, const std::string& Text);
