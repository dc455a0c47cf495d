// The name entry and the two questions.
//
// TNameEntry2 lets the player type the eight-letter name on a grid of 47
// characters and three command keys (advance, delete, end). Typing the
// eighth letter or "end" confirms; 91 steps later the screen closes and
// leads on: to the tutorial on the first game, else back to the title.
//
// TConnectAsk asks on the first game whether finished runs go to the
// online ranking, then opens the name entry. TReplayAsk2 asks after the
// result ranking whether to save the run's replay, then goes on as after
// any result; a replay that cannot be written is told in the message band
// and the next button goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/GameObject.h"
#include "core/ScreenLinks.h"
#include "core/Settings.h"
#include "core/screens/ScreenInput.h"

class TCursorList;

class TNameEntry2 : public TOBJ {
 public:
  static constexpr int32_t ModeMenu = 0;
  static constexpr int32_t ModeFirstTime = 1;
  static constexpr int KeyCount = 50;
  static constexpr int KeyAdvance = 47;
  static constexpr int KeyDelete = 48;
  static constexpr int KeyEnd = 49;
  // Steps from the confirmation to the screen's end.
  static constexpr int32_t CloseSteps = 91;

  TNameEntry2(TOBJList* Owner, int32_t Mode);
  ~TNameEntry2() override;
  void Move() override;
  // Frees the lines and kills both cursors; leads nowhere (see Move).
  void Teardown() override;

  // The screen position of grid key P.
  static int32_t KeyX(int P) { return 80 + 48 * (P % 10); }
  static int32_t KeyY(int P) { return 184 + 48 * (P / 10); }
  // Where the name cursor starts for a name: on its last letter that is
  // not blank (0 for a blank name).
  static int StartPosition(const TPlayerName& Name);

  void PressKey(int P);
  void Delete();
  void Confirm();

  bool Confirmed() const { return ConfirmedAge > 0; }
  // The name as text (blanks as spaces).
  std::string NameText() const;

  int32_t Mode = ModeMenu;
  // The name being edited, as name-alphabet indexes (TOBJ::Name is the
  // class name).
  TPlayerName NameEdit{};
  int32_t NamePos = 0;
  int32_t KeyPos = 0;
  int32_t ConfirmedAge = 0;
  std::unique_ptr<TCursorList> Keys;
  std::unique_ptr<TCursorList> NameLine;
  TObjectRef<TGlassCursorLink> KeyCursor;
  TObjectRef<TGlassCursorLink> NameCursor;
  TObjectRef<> Filter;
  TScreenInput Input;

 private:
  void HandleInput();
  void RefreshName(int32_t Font);
  void MoveKeyCursor(int To);
  void MoveNameCursor(int To);
};

// The common frame of the two questions: a question, a bar, "yes" and "no"
// panels and a cursor of two positions that moves one step per press.
class TQuestion : public TOBJ {
 public:
  // Cursor position 0 stands on the answer at Y0, position 1 at Y1.
  TQuestion(TOBJList* Owner, const std::string& Question, int32_t Y0, int32_t Y1);
  ~TQuestion() override;
  // Frees the lines and kills the cursor.
  void Teardown() override;

  int32_t Position() const { return Choice; }

  std::unique_ptr<TCursorList> Lines;
  TObjectRef<TGlassCursorLink> Cursor;
  int32_t Choice = 0;
  TScreenInput Input;

 protected:
  // Clears released latches and the vertical held flag; moves the cursor.
  void StepInput();
};

class TConnectAsk : public TQuestion {
 public:
  static constexpr int32_t ChoiceNo = 0;
  static constexpr int32_t ChoiceYes = 1;
  explicit TConnectAsk(TOBJList* Owner);
  void Move() override;
};

class TReplayAsk2 : public TQuestion {
 public:
  static constexpr int32_t ChoiceYes = 0;
  static constexpr int32_t ChoiceNo = 1;
  explicit TReplayAsk2(TOBJList* Owner);
  void Move() override;

  // The replay could not be written: the band says so until a button.
  bool SaveFailed = false;
  // The name of the file written ("" before, or after a failure).
  std::string SavedName;

 private:
  bool SaveRunReplay();
  void GoOn();
};
