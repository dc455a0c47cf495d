/*
 * Stores the replay's input step by step: RecordFrame copies the five-entry input record into the
 * tracks at one frame, and PlaybackFrame copies it back. The sixth track holds each frame's Drawn
 * flag. Frames outside 0..11999 are ignored when written and count as drawn when read. WorldHooks
 * hands out one shared hooks object.
 */
#include "core/WorldLinks.h"

TReplayTracks::TReplayTracks() {
  for (auto& t : Tracks) t.fill(0);
  Input.fill(0);
}

void TReplayTracks::Clear() {
  // Unlike the constructor, Clear sets the Drawn track to 1, so a cleared replay counts every
  // frame as drawn; BoostType and WeaponType are left as they are.
  for (int i = 0; i < ReplayTrackCount; ++i) Tracks[size_t(i)].fill(i == ReplayTrackDrawn ? 1 : 0);
  Input.fill(0);
  LoadedVersion = 0;
}

void TReplayTracks::RecordFrame(int32_t Frame) {
  if (Frame < 0 || Frame >= ReplayFrames) return;
  for (int i = 0; i < 5; ++i) Tracks[size_t(i)][size_t(Frame)] = Input[size_t(i)];
}

void TReplayTracks::PlaybackFrame(int32_t Frame) {
  if (Frame < 0 || Frame >= ReplayFrames) return;
  for (int i = 0; i < 5; ++i) Input[size_t(i)] = Tracks[size_t(i)][size_t(Frame)];
}

bool TReplayTracks::FrameDrawn(int32_t Frame) const {
  if (Frame < 0 || Frame >= ReplayFrames) return true;
  return Tracks[ReplayTrackDrawn][size_t(Frame)] != 0;
}

void TReplayTracks::SetFrameDrawn(int32_t Frame, bool Drawn) {
  if (Frame < 0 || Frame >= ReplayFrames) return;
  Tracks[ReplayTrackDrawn][size_t(Frame)] = Drawn ? 1 : 0;
}

TWorldHooks& WorldHooks() {
  // A function-local static: it is built on the first call, and every later call returns the same
  // object.
  static TWorldHooks hooks;
  return hooks;
}
