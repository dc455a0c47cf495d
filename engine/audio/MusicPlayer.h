// The music player: four music streams mixed into one streaming buffer of
// half a second that plays, looping, on channel 15 of the sound component
// for the player's whole life. The buffer's notify thread asks for each
// quarter second in turn (OnStream); starts, fades, loads and stops come
// from the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/OggDataLib.h"
#include "engine/audio/OggPlayerLib.h"
#include "engine/audio/Sound.h"

class TMusicPlayer {
 public:
  static constexpr int SlotCount = 4;
  static constexpr uint32_t BufferSize = 88200;  // 0.5 s of 44.1 kHz 16-bit stereo
  static constexpr int MusicChannel = 15;
  static constexpr int TrackCount = 13;
  // The music files by track number, in the music folder.
  static const char* const TrackNames[TrackCount];
  // The music folder, relative to the program folder.
  static constexpr const char* DefaultMusicFolder = "bgm";
  // Loaded at construction into streams 0 and 2.
  static constexpr const char* StartupFile0 = "MurdDes96.AO";
  static constexpr const char* StartupFile2 = "FallAp.AO";

  // Device: the sound component (the game passes the global SoundDevice;
  // null, or a component without a device: silent). BgmVolume: read at every call (the setting
  // of that name, 0..10; other values are clamped into that range).
  // MusicFolder: where the tracks are, relative to the current (program)
  // folder; names are matched without regard to case. DecoderLibrary: the
  // decoder library to bind (LoadVorbisDLL); empty keeps the binding that is
  // already installed.
  // A decoder library that cannot be loaded raises EOggError.
  TMusicPlayer(TVocrin* Device, std::function<int32_t()> BgmVolume, std::string MusicFolder = DefaultMusicFolder,
               std::string DecoderLibrary = kVorbisLibraryName);
  // Stops channel 15, detaches and frees the streaming buffer (its thread
  // ends first), frees the streams and the mixer, and frees the binding.
  ~TMusicPlayer();
  TMusicPlayer(const TMusicPlayer&) = delete;
  TMusicPlayer& operator=(const TMusicPlayer&) = delete;

  // Loads TrackNames[Track] into stream Slot (a missing file leaves the
  // stream as it was; data the decoder refuses raises EOggError), puts the
  // stream back into its mixer slot and remembers Track. Slot outside 0..3
  // or Track outside 0..12: nothing happens.
  void LoadTrack(int Slot, int Track);
  // Nothing when the slot's playing mark is set or BgmVolume is 0.
  // Otherwise rewinds, sets the slot gain (0.7 while track 2 is the last
  // track loaded, else 1.0), every master gain to BgmVolume * 0.1 and the
  // volume to 1.0, mixes one half into the start of the streaming buffer,
  // moves the play position to 0, starts the stream looped and sets the mark.
  void PlayLooped(int Slot);
  // As PlayLooped, keeping the slot gain, and the stream stops at its end.
  void PlayOnce(int Slot);
  // Nothing when the mark is set or BgmVolume is 0. Otherwise rewinds, sets
  // the master gains, starts looped from volume 0 and fades to Volume over
  // Seconds; sets the mark.
  void FadeIn(int Slot, double Volume, double Seconds);
  // Fades the slot to Volume over Seconds unless its heard position is
  // exactly 0 (it never played); always clears the mark.
  void FadeOut(int Slot, double Volume, double Seconds);
  // Every master gain := Setting * 0.1 (Setting clamped to 0..10).
  void SetVolume(int32_t Setting);
  // Rewinds (and so stops) every stream, silences the streaming buffer and
  // clears the playing marks.
  void StopAll();
  // Mute: every master gain 0; unmute: BgmVolume * 0.1. Only on a change.
  void SetMute(bool Muted);

  // Need-data handler of the streaming buffer (notify thread): mixes the
  // next half and writes it at Offset.
  void OnStream(TVocrinGenWave* Sender, TVocrinChannel* Channel, uint32_t Offset, uint32_t Length);

  int32_t CurrentTrack() const { return currentTrack_; }
  bool Playing(int Slot) const { return Slot >= 0 && Slot < SlotCount && playing_[Slot] != 0; }
  bool Muted() const { return muted_ != 0; }
  TOggData* Stream(int Slot) const { return Slot >= 0 && Slot < SlotCount ? streams_[Slot].get() : nullptr; }
  TOggPlayer& Mixer() { return *mixer_; }
  TVocrinWaveData* Wave() const { return wave_.get(); }

 private:
  int32_t Bgm() const;
  bool LoadInto(int Slot, const std::string& File);
  void Begin(int Slot, bool Looped, bool SetGain);
  TVocrinChannel* Channel() const;

  TVocrin* device_;
  std::function<int32_t()> bgmVolume_;
  std::string folder_;
  std::unique_ptr<TOggPlayer> mixer_;
  std::array<std::unique_ptr<TOggData>, SlotCount> streams_;
  std::unique_ptr<TVocrinWaveData> wave_;  // declared last: destroyed (thread ended) first
  int32_t currentTrack_ = 0;
  std::array<uint8_t, SlotCount> playing_{};
  uint8_t muted_ = 0;
  std::vector<uint8_t> mainHalf_;    // a half leaving the mixer on the main thread
  std::vector<uint8_t> streamHalf_;  // ... and on the notify thread
};
