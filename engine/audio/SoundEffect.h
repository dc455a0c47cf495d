// The game's 60 numbered sound effects, loaded from the two effect archives
// and played on channels 0..14 of the sound component (channel 15 belongs
// to the music).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/Sound.h"

// An effect that could not be loaded: the archive it comes from and its
// member, with the sound component's message (Shift-JIS) as the text.
class ESoundArchiveError : public EVocrin {
 public:
  ESoundArchiveError(std::string Archive, std::string Member, const std::string& Message)
      : EVocrin(Message), archive_(std::move(Archive)), member_(std::move(Member)) {}
  const std::string& Archive() const { return archive_; }
  const std::string& Member() const { return member_; }

 private:
  std::string archive_, member_;
};

class TSoundEffect {
 public:
  static constexpr int EffectCount = 60;
  // Effects play on channels 0 .. EffectChannels - 1.
  static constexpr int EffectChannels = 15;
  // Ids 0..37 come from this archive, 38..59 from the second.
  static constexpr int FirstArchiveCount = 38;
  static constexpr const char* ArchiveName1 = "./Data/sound8.BIN";
  static constexpr const char* ArchiveName2 = "./Data/sound2.BIN";

  // Member name of effect Id (nullptr outside 0..59) and its archive.
  static const char* MemberName(int Id);
  static const char* ArchiveOf(int Id);

  // Volume in hundredths of a decibel for an effect level:
  // -500 - (10 - Level) * 200, kept within -10000..0.
  static int LevelVolume(int Level);

  // Loads the 60 effects in id order. Device: the sound component (the
  // global SoundDevice in the game). SeVolume: read at every play (the
  // setting of that name, 0..10; other values are clamped into that range).
  // A member missing from its archive raises ESoundArchiveError naming
  // that archive and member.
  TSoundEffect(TVocrin* Device, std::function<int32_t()> SeVolume);
  ~TSoundEffect();
  TSoundEffect(const TSoundEffect&) = delete;
  TSoundEffect& operator=(const TSoundEffect&) = delete;

  // Attaches effect Id (a fresh duplicate) to Channel, sets the volume of
  // the effect level SeVolume, stops the channel and plays once from the
  // start. Nothing happens when SeVolume is 0, or for an Id outside 0..59
  // or a Channel outside 0..14.
  void Play(int Id, int Channel);
  // As Play with the level RoundToInt(SeVolume * Percent / 100).
  void PlayScaled(int Id, int Channel, int Percent);
  // Stops one effect channel (0..14).
  void StopChannel(int Channel);
  // Stops channels 0..14; the music's channel 15 keeps playing.
  void StopAll();

  TVocrinWaveData* Wave(int Id) const;

 private:
  int Volume() const;
  void Start(int Id, int Channel, int Level);

  TVocrin* device_;
  std::function<int32_t()> seVolume_;
  std::vector<std::unique_ptr<TVocrinWaveData>> waves_;
};
