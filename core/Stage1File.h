// The episode-1 file "./Data/Stage1.BIN" and the episode's event table.
//
// Episode 1 is not scripted: its waves, scroll sections and boss come from a
// fixed table of events fired by stage distance. The file carries that table
// together with the episode's pictures and three tables of points.
//
// Layout (little-endian), in reading order:
//   version       1 byte, 0 (any other value: nothing more is read)
//   pictures      8 complete BMP files, each as long as its own file header
//                 says (bytes 2..5)
//   pop-up points 100 x (x int32, y int32)
//   formations    8 x (x int32, y int32): x a lane index 0..4, y a dwell count
//   funnel path   256 x (x int32, y int32)
//   event table   8712 bytes (offsets in Stage1EventOffset)
//
// Reading checks what the whole file depends on: the picture lengths against
// the file and the table's next and last event. A file damaged there is
// refused as a whole with EStage1Error; nothing of it is taken. What only one
// event depends on (the missile set of a gunship, the lanes a formation of
// pattern 3 reads) is checked when that event fires: a bad one skips that
// event with one log line, and the rest of the episode plays.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class TOBJ;
class TOBJList;
class TStream;

inline constexpr uint8_t Stage1FileVersion = 0;
inline constexpr int Stage1PictureCount = 8;
inline constexpr int Stage1EventSlots = 256;
inline constexpr size_t Stage1EventTableSize = 8712;
inline constexpr int StagePopupPoints = 100;
inline constexpr int StageFormationPoints = 8;
inline constexpr int StageFunnelPoints = 256;
// Lanes of the formation points' x (the fighter formations' lane table).
inline constexpr int StageFormationLanes = 5;
// Missile sets of the gunship: negative none, 0 or 1 (three launch indexes each).
inline constexpr int Stage1MissileSets = 2;
// The formation pattern that moves its release point from lane to lane.
inline constexpr int32_t Stage1LaneChangingPattern = 3;

// Offsets inside the 8712-byte event table.
namespace Stage1EventOffset {
inline constexpr size_t Unused = 0, Next = 1024, Last = 1028, Trigger = 1032, Type = 2056, A = 3080, B = 4104,
                        C = 5128, D = 6152, E = 7176, F = 8200, G = 8456;
}

// Event types.
enum : int32_t {
  Stage1EventWarning = 1,      // TWarningGauge2 (A, B, C, D): X, Y, distance, side
  Stage1EventFormation = 2,    // TZ01Gene (A, B, C, F): X, Y, pattern, commander
  Stage1EventCharger = 3,      // TZ02Gene (A, B, C): X, Y, pattern
  Stage1EventTurner = 4,       // TZ03Gene (A, B, C): X, Y, pattern
  Stage1EventPopups = 5,       // TZ04Gene (C, D): pattern, count
  Stage1EventPopupWarn = 6,    // TZ04Warn (A, B, F): X, Y, commander
  Stage1EventGunship = 7,      // TZako05 (A, B, C, D, F): X, Y, path, missile set, commander
  Stage1EventClimb = 8,        // TVScroll
  Stage1EventDescent = 9,      // TDownScroll
  Stage1EventBoss = 10,        // TBoss (A, B): X, Y
};

// The event table (TOBJList.Stage1Events), field for field as stored.
struct TStage1Events {
  std::array<int32_t, 256> Unused{};  // 256 words the runner never reads
  int32_t Next = 0;                   // index of the next event to fire
  int32_t Last = 0;                   // index of the last event
  std::array<int32_t, 256> Trigger{};  // stage distance at which event i fires
  std::array<int32_t, 256> Type{};
  std::array<int32_t, 256> A{}, B{}, C{}, D{};
  std::array<int32_t, 256> E{};  // not read by the runner
  std::array<uint8_t, 256> F{};  // commander flag
  std::array<uint8_t, 256> G{};  // not read by the runner

  bool operator==(const TStage1Events&) const = default;
};

// Next 0, Last 0; every Trigger, A..E and unused word 0; every Type -1;
// every F and G 0. The cleared table fires nothing.
void ClearSpawnTable(TStage1Events& Table);

// The three point tables of the episode (TOBJList.StagePaths), held as
// separate x and y arrays.
struct TStagePaths {
  std::array<int32_t, StagePopupPoints> PopupX{}, PopupY{};               // where TZ04Gene places its markers
  std::array<int32_t, StageFormationPoints> FormationX{}, FormationY{};   // TZ01Gene's lanes and dwells
  std::array<int32_t, StageFunnelPoints> FunnelX{}, FunnelY{};            // the boss funnels' path

  bool operator==(const TStagePaths&) const = default;
};

class EStage1Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything a version-0 file holds.
struct TStage1Data {
  // The eight pictures as complete BMP files (items 0..7).
  std::array<std::vector<uint8_t>, Stage1PictureCount> Pictures;
  TStagePaths Paths;
  TStage1Events Events;
};

enum class TStage1Status {
  Loaded,          // version 0, every part read and checked
  Missing,         // no such file
  ForeignVersion,  // a version byte other than 0: nothing more read
  Damaged,         // refused (LoadStage1Episode only; the readers throw)
};

// Reads a file from the stream's position. Missing is never returned.
// Throws EStage1Error (with the byte offset and what is wrong) when the file
// is cut short or contradicts its tables.
TStage1Status ReadStage1File(TStream& Stream, TStage1Data& Data);
// The same from the bytes of a whole file.
TStage1Status ReadStage1Bytes(std::span<const uint8_t> Bytes, TStage1Data& Data);
// Opens the file (name matched without regard to case); Missing when it does
// not exist. Throws EStage1Error for a damaged file, and also when an
// existing file cannot be read.
TStage1Status LoadStage1File(const std::string& FileName, TStage1Data& Data);

// The table from its 8712 stored bytes (nothing checked).
TStage1Events DecodeStage1Events(std::span<const uint8_t> Bytes);
// The 8712 bytes of a table.
std::vector<uint8_t> EncodeStage1Events(const TStage1Events& Table);
// Throws EStage1Error when the table's cursor would reach outside its
// arrays: Next outside 0..256, Last outside -1..255.
void CheckStage1Tables(const TStage1Events& Table, const TStagePaths& Paths);
// Why event Index cannot be created safely, or empty when it can: a gunship
// event with a missile set above 1 (only 0 and 1 exist, negative is none),
// a formation event of pattern 3 (the one that changes lanes) while a
// formation point names a lane outside 0..4 (Lanes: the x of the eight
// formation points).
std::string Stage1EventFault(const TStage1Events& Table, int Index, std::span<const int32_t> Lanes);

// The class an event type creates and its constructor arguments after the
// owner; false for a type that creates nothing.
struct TStage1Spawn {
  const char* ClassName = nullptr;
  std::vector<double> Args;
};
bool Stage1EventSpawn(const TStage1Events& Table, int Index, TStage1Spawn& Spawn);

// The event runner, once per playing step of episode 1: when Next <= Last
// and ScrollDistance >= Trigger[Next], the object of Type[Next] is created
// through the creation table and added to the world, and Next moves on. At
// most one event fires per call, so events passed together fire on
// consecutive steps in table order. An event with a fault (Stage1EventFault,
// lanes from the world's formation points) is skipped with one log line.
// Returns the created object (null when nothing fired, the type creates
// nothing, the event was skipped, or its class is not available).
TOBJ* RunStage1Events(TOBJList& World, TStage1Events& Table, int32_t ScrollDistance);
// Where the runner's log lines go (stderr by default; null puts it back).
void SetStage1Log(std::function<void(const std::string&)> Sink);

// ---------------------------------------------------------------------------
// The episode in the world

inline constexpr const char* Stage1FileName = "./Data/Stage1.BIN";

// The world's episode-1 event table, read whole from the file; the world
// keeps the index of the next event in TOBJList::NextStage1Event (the stage
// reset sets it to 0, the rest of the table stays as loaded). Cleared at
// program start.
extern TStage1Events Stage1Events;

// Clears the table and the world's next event (the common loading).
void ClearStage1Events(TOBJList& World);
// The world's step in episode 1: the runner on the world's table, next
// event and scroll distance.
void RunStage1Events(TOBJList& World);
// Episode 1's part of the scene loading: reads the file; when it is taken,
// the point tables go into the world's StagePopUpPoints,
// StageFormationPoints and StageFunnelPath, the table into Stage1Events and
// its Next into the world, and the eight pictures stay in Data for the
// textures and bitmaps of the scene. Missing and ForeignVersion clear the
// event table (the episode then runs without events; the point tables keep
// their values). Damaged leaves the world and the table as they were, with
// the reason in Error.
TStage1Status LoadStage1Episode(TOBJList& World, const std::string& FileName, TStage1Data& Data,
                                std::string& Error);
// Fills the world's hooks ClearStage1Events and RunStage1Events with the
// functions above.
void InstallStage1Hooks();
