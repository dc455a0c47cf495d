// Replays: the recorded input of an attempt, saved to and loaded from files
// of the folder "Replay", listed for the viewers and sent with the ranking
// upload.
//
// The world's replay (TOBJList.Replay) is a TReplay made through
// WorldHooks().MakeReplay; its tracks (TReplayTracks, core/WorldLinks.h)
// record each step's input record while playing live and feed it back
// during playback.
//
// Replay file "Replay/VLRep" + number (two digits at least) + ".vlr", all
// integers little-endian:
//
//   offset size field                 offset size field
//    0     1    version (28)           43     4    frame skip per mille
//    1     32   name (8 x int32)       47     12   year, month, day (int32 each)
//   33     4    score                  59     1    episode (0..4)
//   37     4    time left (ms)         60     ...  the six tracks, run-length coded
//   41     1    boost type
//   42     1    weapon type
//
// A coded track is (value: byte, run: int16) pairs whose runs add up to
// 12000; a track of one value codes as 3 bytes. The stream of a replay
// fetched from the ranking server has the same layout without the date.
//
// Everything read is checked: a version below 27, an episode above 4, a run
// of 0 or less or beyond what is left of the track, or a stream that ends
// early is an error with its reason; the tracks are then left cleared, so
// nothing plays.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/WorldLinks.h"

class TStream;
class TMemoryStream;

inline constexpr uint8_t ReplayVersion = 28;
// Streams below this version are not loaded; files below ReplayVersion are
// not listed.
inline constexpr uint8_t ReplayOldestLoadable = 27;
inline constexpr int ReplayListSize = 100;
inline constexpr const char* ReplayFolder = "Replay";
// Bytes of a file's header (up to the tracks), and of the header of the
// stream without the date.
inline constexpr size_t ReplayHeaderSize = 60;
inline constexpr size_t ReplayHeaderSizeNoDate = 48;
// Bytes of the upload body's header.
inline constexpr size_t ReplayUploadHeaderSize = 72;

// An entry of the replay list: the run record's fields (FileName, Name,
// Score, TimeLeft, BoostType, WeaponType, FrameSkip, Year, Month, Day,
// Episode; the bonus fields stay 0).
using TReplayEntry = TRunRecord;

// The header values of a replay file.
struct TReplayHeader {
  uint8_t Version = ReplayVersion;
  TPlayerName Name{47, 47, 47, 47, 47, 47, 47, 47};
  int32_t Score = 0;
  int32_t TimeLeft = 0;
  uint8_t BoostType = 0;
  uint8_t WeaponType = 0;
  int32_t FrameSkip = 0;
  int32_t Year = 0, Month = 0, Day = 0;
  uint8_t Episode = 0;
};

class TReplay : public TReplayTracks {
 public:
  // Tracks cleared, every list entry blank (name all 47, numbers 0).
  TReplay();

  // Loads a stream: with or without the date fields. False with the reason
  // in Error (when given) for a bad version, episode or run or a short
  // stream; the tracks are then cleared and BoostType and WeaponType keep
  // their values.
  bool LoadFromStream(TStream& Stream, bool WithDate, std::string* Error = nullptr);
  // Loads FileName of Folder (a name from the scan). False with the reason
  // when the file cannot be read or does not load.
  bool LoadFromFile(const std::string& FileName, std::string* Error = nullptr,
                    const std::string& Folder = ReplayFolder);
  // Lists the files "*.vlr" of Folder of version 28 or more, in name order,
  // at most 100; files with a short header or an episode above 4 are
  // skipped. Returns EntryCount.
  int ScanReplayFolder(const std::string& Folder = ReplayFolder);

  std::array<TReplayEntry, ReplayListSize> Entries{};
  int EntryCount = 0;
  // The episode of the replay last loaded (0 until one loads).
  uint8_t LoadedEpisode = 0;
};

// "VLRep" + N (a leading "0" below 10) + ".vlr".
std::string ReplayFileName(int N);

// The run-length code of one track, appended to Out.
void EncodeReplayTrack(const std::array<int8_t, ReplayFrames>& Track, std::vector<uint8_t>& Out);
// The six tracks, appended to Out.
void EncodeReplayTracks(const TReplayTracks& Replay, std::vector<uint8_t>& Out);
// The whole file: header (with the date) and tracks.
std::vector<uint8_t> EncodeReplayFile(const TReplayTracks& Replay, const TReplayHeader& Header);

// Reads the header of a file (with the date) from the first bytes of it.
// False with the reason when the bytes are fewer than a header or the
// version or episode is out of range (the folder scan's reader).
bool ReadReplayHeader(const uint8_t* Data, size_t Size, TReplayHeader& Header, std::string* Error = nullptr);

// Writes a replay file with today's date under the first free number of
// Folder (made when missing), through a temporary file renamed into place.
// Returns false with the reason when the folder or file cannot be written;
// SavedName gets the file name on success.
bool SaveReplay(const TReplayTracks& Replay, int Episode, const TPlayerName& Name, int32_t Score, int32_t TimeLeft,
                uint8_t BoostType, uint8_t WeaponType, int32_t FrameSkip, std::string* SavedName = nullptr,
                std::string* Error = nullptr, const std::string& Folder = ReplayFolder);

// The ranking upload's body: the 72-byte header from the run record, then
// the six coded tracks. The caller owns the stream.
std::unique_ptr<TMemoryStream> BuildReplayUploadStream(const TReplayTracks& Replay, const TRunRecord& RunRecord);

// The world's replay as a TReplay (null when the world holds another kind).
TReplay* WorldReplay(TOBJList* World);
// The world's replay as a TReplay, made when the world holds none yet (null
// when it holds another kind).
TReplay* EnsureWorldReplay(TOBJList* World);
