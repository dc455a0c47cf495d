// The game world: the list of live game objects and the whole game state.
//
// This first cut holds what the main loop drives (phase, scene request, the
// step and frame counters, speed mode, drawing flags) and draws an empty
// frame; objects, collision, scenes and loading join it as they are built.
#pragma once

#include <cstdint>

class TBrennox;

// Phases of the world.
constexpr int PhaseMenu = 0;
constexpr int PhasePlaying = 1;
constexpr int PhasePaused = 2;
constexpr int PhaseGameOver = 3;
constexpr int PhaseReady = 4;
constexpr int PhaseResult = 5;

// Scene indexes.
constexpr int SceneEnding = 98;
constexpr int SceneMenu = 99;

// Scene requests (0 = none).
constexpr int RequestStartStage = 1;
constexpr int RequestRestart = 2;
constexpr int RequestTitle = 3;
constexpr int RequestPause = 4;
constexpr int RequestResume = 5;
constexpr int RequestReplayEnd = 6;
constexpr int RequestWeaponSelect = 7;

class TOBJList {
 public:
  explicit TOBJList(TBrennox* device);
  virtual ~TOBJList();
  TOBJList(const TOBJList&) = delete;
  TOBJList& operator=(const TOBJList&) = delete;

  // One game-logic step.
  virtual void Step();
  // Draws the current frame and presents it.
  virtual void Draw();
  // Between the catch-up steps of one main-loop pass: the frame just stepped
  // was not drawn.
  virtual void MarkFrameSkipped();
  // Release and restore passes around a display-mode change.
  virtual void ReleaseDevice();
  virtual void RestoreDevice();
  // Mutes or unmutes the music when music is on (focus loss and return).
  virtual void SetMusicMute(bool mute);

  int Frame = 0;
  int Phase = PhaseMenu;
  int Stage = SceneMenu;
  int SceneRequest = 0;
  bool CutScene = false;
  uint8_t SpeedMode = 1;  // 0 slow (half rate), 1 normal, 2 double (replay fast-forward)
  int StepsThisTick = 0;
  bool SkipDraw = false;
  bool ScreenshotRequest = false;
  bool Paused = false;

  // Counters for diagnostics.
  uint64_t StepsRun = 0;
  uint64_t FramesDrawn = 0;

 protected:
  TBrennox* Device;
};

// The one world of the program (created and freed by the main form).
extern TOBJList* GameWorld;
