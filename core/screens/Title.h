// The title screen with its main menu (TTitle2) and the manager of the menu
// scene's 3D backdrop (TStageSelectScreenMng).
//
// The title shows black bands, two captions, a copyright line and the
// release line; the first shot press opens the seven-line menu, whose
// highlight and panel unfold; a choice opens the screen behind the line (or
// asks the program to end), the menu slides away and the title removes
// itself 31 steps later.
//
// The backdrop manager puts the camera, field of view, light, fog and bloom
// colour of the menu scene where the episode being chosen wants them, makes
// the sea of episode 2's look once, ripples the picture after each change
// and lets the camera of the last episode creep forward.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/GameObject.h"
#include "core/WorldLinks.h"
#include "core/screens/ScreenInput.h"

class TCursorList;
class TSprSentence;
class TSpriteEX;

// The title and main menu.
class TTitle2 : public TOBJ {
 public:
  static constexpr int MenuLineCount = 7;
  // Title states (State[0]).
  static constexpr int StateTitle = 0;
  static constexpr int StateMenu = 1;
  static constexpr int StateLeaving = 2;
  // The parts.
  static constexpr int PartUpperBand = 0;
  static constexpr int PartLowerBand = 1;
  static constexpr int PartCaptionLeft = 2;
  static constexpr int PartCaptionRight = 3;
  static constexpr int PartPanel = 4;
  static constexpr int PartHighlight = 5;

  explicit TTitle2(TOBJList* Owner);
  ~TTitle2() override;
  void Move() override;
  // Also kills the copyright and release lines.
  void Kill() override;
  // Sends the menu's lines away.
  void Teardown() override;

  // The text of the release line: "release no." + the version + "b".
  static std::string ReleaseText();

  int32_t Index = 0;
  // A vertical move was made and the stick has not come back to the middle
  // yet (the input reader's vertical held flag).
  bool VerticalLatch() const { return Input.HeldY; }
  std::array<int32_t, 10> Timer{};
  std::array<int32_t, 10> State{};
  std::unique_ptr<TCursorList> Menu;
  int32_t HighlightPart = PartHighlight;
  int32_t PanelPart = PartPanel;
  float HighlightScale = 0.01f;
  float PanelScale = 0.01f;
  TObjectRef<TSprSentence> ReleaseLine;
  TObjectRef<TSprSentence> CopyrightLine;
  TScreenInput Input;

 private:
  void InputStep();
  void Act();
  void MoveHighlight();
};

// The menu scene's backdrop (the world's StageSelect).
class TStageSelectScreenMng : public TOBJ, public TStageSelectLink {
 public:
  explicit TStageSelectScreenMng(TOBJList* Owner);
  void Move() override;
  // Kills the sea objects while episode index 1 is shown.
  void Teardown() override;

  // Shows episode E (0..4; other values are held to it).
  void SetEpisode(int32_t E);
  int GetSelected() const override { return Episode; }
  // The ripple overlay (part 0; null without the extra effects).
  TSpriteEX* Overlay() const;

  TObjectRef<> Sea, UnderSea, DawnCloud;
  int32_t Episode = 0;
  float Drift = 0;

 private:
  void KillSea();
};
