// The tutorial that runs before the weapon select: a gun ship flown by the
// keyboard script ("keyboard.txt", script 0), a keyboard of seven keys that
// light as the script presses them, and text lines the script writes. The
// shot button ends it and opens the weapon select.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/ScreenLinks.h"
#include "core/ScriptCommands.h"

class TCursorList;

class TKeyBoard : public TOBJ {
 public:
  // The seven keys, the replay's boost type 0.
  explicit TKeyBoard(TOBJList* Owner);
  ~TKeyBoard() override;
  // Frees the labels, kills the key cursors and clears the input record.
  void Teardown() override;

  void AddKey(const std::string& Label, int32_t X, int32_t Y);
  // Lights the keys and writes the input record: vertical, horizontal
  // (-1 kept as the byte 255), the three buttons.
  void SetKeys(int32_t Horizontal, int32_t Vertical, bool Button0, bool Button1, bool Button2);
  // Whether key Index (0..6) is lit (for tests and diagnostics).
  bool KeyShown(int Index) const;

  std::unique_ptr<TCursorList> Labels;
  std::vector<TObjectRef<TGlassCursorLink>> Keys;
  std::vector<bool> Shown;

 private:
  void ShowKey(size_t Index, bool On);
};

class TTutorial : public TOBJ, public TTutorialLink {
 public:
  explicit TTutorial(TOBJList* Owner);
  ~TTutorial() override;
  void Move() override;
  void Kill() override;
  void Teardown() override;

  void SetKeys(int32_t Horizontal, int32_t Vertical, bool Button0, bool Button1, bool Button2) override;
  void MakeCursor(const std::string& Text, int32_t X, int32_t Delay, int32_t Width, int32_t Spacing,
                  int32_t Y) override;

  std::unique_ptr<TCursorList> Lines;
  uint8_t ShotLatch = 1;
  TObjectRef<TKeyBoard> KeyBoard;
  TObjectRef<> Ship;
};
