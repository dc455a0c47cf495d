// The small interfaces through which the world reaches parts of the game
// that are built elsewhere: the player ships' common base, the replay's
// tracks and input record, the 3D background, the menu's episode selector,
// the scripted cut scenes, and the hooks of the stage events and the scene
// resources. Each of those parts derives from (or fills in) what is here, so
// the world needs no change when they arrive.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/GameObject.h"

class TOBJList;

// Common base of the gun ship TJiki and the blade ship TJiki2.
class TJikiBase : public TOBJ {
 public:
  using TOBJ::TOBJ;
  // Readies the ship for a new attempt (StartReady).
  virtual void Reset() = 0;
  // Boost pose on (BoostState 3) or off (BoostState 1).
  virtual void SetBoostPose(bool On) = 0;
  // BoostState 2 (start) or 4 (end); the boost start age := Age.
  virtual void SetBoostActive(bool Start) = 0;
  // The intro flight (the ready screen and the cut scenes start it).
  virtual void StartIntro() {}
};

// Replay tracks: frames recorded or played back.
inline constexpr int ReplayFrames = 12000;
inline constexpr int ReplayTrackCount = 6;
inline constexpr int ReplayTrackDrawn = 5;

// The replay's step-by-step part: the input record the ship reads and the
// six tracks (vertical, horizontal, button 0, 1, 2, Drawn). The replay
// files, the folder scan and the upload body build on it (TReplay).
class TReplayTracks {
 public:
  // Tracks all 0, BoostType 0, LoadedVersion 0.
  TReplayTracks();
  virtual ~TReplayTracks() = default;
  // The five input tracks 0, Drawn all 1, the input record 0, LoadedVersion 0.
  virtual void Clear();
  // Frames 0..11999: the input record into the tracks at Frame.
  void RecordFrame(int32_t Frame);
  // Frames 0..11999: the input record from the tracks at Frame.
  void PlaybackFrame(int32_t Frame);
  // The Drawn flag of a frame (frames outside 0..11999 count as drawn).
  bool FrameDrawn(int32_t Frame) const;
  void SetFrameDrawn(int32_t Frame, bool Drawn);

  std::array<std::array<int8_t, ReplayFrames>, ReplayTrackCount> Tracks{};
  // 0 vertical (-1 up, 0, 1 down), 1 horizontal, 2 shot, 3 missile, 4 boost.
  std::array<int8_t, 5> Input{};
  uint8_t BoostType = 0;
  uint8_t WeaponType = 0;  // ship type of a loaded replay
  uint8_t LoadedVersion = 0;
};

// The 3D background manager's operations that the world calls.
class TBG3DManagerBase {
 public:
  virtual ~TBG3DManagerBase() = default;
  virtual void Update(int32_t ScrollDistance) = 0;
  virtual void ApplyMeshScroll() = 0;
  virtual void DrawBillboards() = 0;
  virtual void SetCameraOffset(float X, float Y, float Z) = 0;
  virtual void Reset() = 0;
  virtual void Clear() = 0;
};

// The menu's episode selector (a TOBJ the world keeps in StageSelect).
class TStageSelectLink {
 public:
  virtual ~TStageSelectLink() = default;
  virtual int GetSelected() const = 0;
};

// Hooks filled in by the parts that own the stage events and the scenes.
// Each may be empty; the world then does without it.
struct TWorldHooks {
  // Episode-1 event table: cleared by the common loading, run every playing step.
  std::function<void(TOBJList&)> ClearStage1Events;
  std::function<void(TOBJList&)> RunStage1Events;
  // Runs stage script Index (TScriptManager.Run (Index, no object)).
  std::function<void(TOBJList&, int Index)> RunScript;
  // The scene's standing objects (called by the stage reset).
  std::function<void(TOBJList&, int Scene)> SetupScene;
  // Loads the resources of the world's Stage (the world runs the pending
  // action afterwards) and frees them again.
  std::function<void(TOBJList&)> LoadSceneResources;
  std::function<void(TOBJList&)> FreeSceneResources;
  // The replay object of a new world (a plain TReplayTracks when empty).
  std::function<std::unique_ptr<TReplayTracks>()> MakeReplay;
};
TWorldHooks& WorldHooks();
