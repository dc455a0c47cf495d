// The configuration screen (TConfig2): a top menu of five pages (game,
// control, graphics, sound, network) and "exit". A row with options shows
// its value between two arrows; left and right change it (one step per
// press, wrapping). Leaving a page applies it to the settings; leaving the
// top menu saves "Config.BIN", lets the panels slide away and closes the
// screen 61 steps later, when the extra-effects choice takes effect; the
// title comes back once the screen is freed.
//
// On the key-assign page the first newly pressed pad button (keyboard or
// joystick) is taken for the row under the cursor; the back button does
// nothing on those rows, so that a button mapped to it can be taken too.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/ScreenLinks.h"
#include "core/screens/ScreenInput.h"

class TCursorList;
class TMojiAndGlassCursor;

class TConfig2 : public TOBJ {
 public:
  // Pages.
  static constexpr int PageTop = 0;
  static constexpr int PageGame = 1;
  static constexpr int PageKeys = 2;
  static constexpr int PageGraphics = 3;
  static constexpr int PageSound = 4;
  static constexpr int PageNetwork = 5;
  // Steps from leaving the top menu to the screen's end.
  static constexpr int32_t ExitSteps = 60;

  struct TRow {
    std::string Label;
    int32_t Y = 0;
    bool HasOptions = false;
    int32_t Option = 0;
    std::vector<std::string> Options;
    TObjectRef<TMojiAndGlassCursor> LabelPanel, ValuePanel;
  };

  explicit TConfig2(TOBJList* Owner);
  ~TConfig2() override;
  void Move() override;
  // Applies the extra-effects choice (once).
  void Kill() override;
  // Kills the panels, the cursor and the arrows; asks for the title.
  void Teardown() override;

  void ShowPage(int N);
  // Shows option Index (wrapped into the row's options) of row RowIndex:
  // the old value leaves by (-DX, -DY), the new one comes from (DX, DY).
  void ShowValue(int32_t DX, int32_t DY, int32_t Order, int32_t Index, int RowIndex);
  void Confirm();
  void Back();
  void Leave();
  void ApplyPage();

  // The "exit" row of page N (1..5).
  static int ExitRow(int N);
  // The caution lines are up.
  bool CautionShown() const;
  // The text of the value shown for row RowIndex ("" without one).
  std::string ValueText(int RowIndex) const;

  int32_t Page = PageTop;
  int32_t Row = 0;
  int32_t RowCount = 0;
  std::vector<TRow> Rows;
  std::array<int32_t, 4> ButtonMap{};
  bool ExEffectsChoice = true;
  int32_t ExitAge = 0;
  int32_t SlideX = 0, SlideY = 0;
  std::unique_ptr<TCursorList> Panels;
  TObjectRef<TGlassCursorLink> Cursor;
  TObjectRef<TArrowLink> LeftArrow, RightArrow;
  std::unique_ptr<TCursorList> Caution;
  TObjectRef<> Filter;
  std::array<bool, 16> JoyLatch{};
  TScreenInput Input;

 private:
  void HandleInput();
  void KeyCapture();
  void UpdateArrows();
  void UpdateCaution();
  void AddRow(const std::string& Label, int32_t Y, std::vector<std::string> Options, int32_t Value, bool Marker);
  void ClosePage(int32_t DX);
  bool FirstDisplay = true;
  bool Applied = false;
};
