/*
 * Reads the episode-1 file from a stream in its stored order: the version byte, eight BMP pictures
 * checked against their own headers and the bytes left, the three point tables, and the 8712-byte
 * event table, which is decoded and has its cursor range checked. Any shortfall or contradiction
 * throws EStage1Error through Fail. LoadStage1Episode turns that exception into Damaged; on
 * success it copies the point tables into the world and the table into the global Stage1Events. On
 * each step, RunStage1Events (world form) loads the world's NextStage1Event into the table, fires
 * at most one event, and writes the advanced cursor back.
 */
#include "core/Stage1File.h"
#include "engine/base/Endian.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/WorldLinks.h"
#include "engine/base/Stream.h"
#include "platform/base/Fs.h"

namespace {

// Smallest picture: the 14-byte file header and the 12-byte core header.
constexpr uint32_t kMinPictureSize = 14 + 12;
// (100 + 8 + 256) points of two int32 each: 364 * 8 = 2912 bytes.
constexpr size_t kPointTablesSize = size_t(StagePopupPoints + StageFormationPoints + StageFunnelPoints) * 8;

// A function-local static, so the sink exists before its first use whatever the order of static
// initialisation; it starts empty, which sends Stage1Log to stderr.
std::function<void(const std::string&)>& Stage1LogSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

void Stage1Log(const std::string& line) {
  if (Stage1LogSink()) Stage1LogSink()(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

// Every message names the file, so the Error string of LoadStage1Episode says which file was
// refused.
[[noreturn]] void Fail(const std::string& what) { throw EStage1Error("Stage1.BIN: " + what); }

// Reads exactly n bytes or fails naming the part being read and where.
void ReadPart(TStream& s, void* buffer, size_t n, const char* part) {
  // Taken before the read, so the message gives where the part starts rather than where reading
  // stopped.
  int64_t at = s.Position();
  size_t got = s.Read(buffer, n);
  if (got != n)
    Fail(std::string("file ends inside the ") + part + " (offset " + std::to_string(at) + ", " +
         std::to_string(n) + " bytes needed, " + std::to_string(got) + " left)");
}

// Reads the 14-byte file header first to learn the picture's length, then reads the rest after a
// copy of that header, so out ends up holding the whole BMP file.
void ReadPicture(TStream& s, int item, std::vector<uint8_t>& out) {
  int64_t at = s.Position();
  std::string part = "file header of picture " + std::to_string(item);
  uint8_t head[kMinPictureSize];
  ReadPart(s, head, 14, part.c_str());
  if (head[0] != 'B' || head[1] != 'M')
    Fail("picture " + std::to_string(item) + " at offset " + std::to_string(at) + " is not a BMP file");
  // Read as unsigned, so a negative stored length becomes a huge value and fails the comparison
  // with left.
  uint32_t size = uint32_t(LoadLEI32(head + 2));
  // Counted from the picture's start because size includes the 14 header bytes already read; e.g.
  // a picture at offset 1 of a 5000-byte file may claim at most 4999 bytes.
  int64_t left = s.Size() - at;
  if (size < kMinPictureSize || int64_t(size) > left)
    Fail("picture " + std::to_string(item) + " at offset " + std::to_string(at) + " claims " +
         std::to_string(size) + " bytes, " + std::to_string(left) + " are left in the file");
  out.resize(size);
  std::memcpy(out.data(), head, 14);
  // size is at least 26 here, so size - 14 cannot wrap.
  ReadPart(s, out.data() + 14, size - 14, ("picture " + std::to_string(item)).c_str());
  uint32_t infoSize = uint32_t(LoadLEI32(out.data() + 14));
  // The information header must be at least the 12-byte core header and fit in what follows the
  // file header; a 26-byte picture allows exactly 12.
  if (infoSize < 12 || infoSize > size - 14)
    Fail("picture " + std::to_string(item) + " at offset " + std::to_string(at) + " has an information header of " +
         std::to_string(infoSize) + " bytes inside a file of " + std::to_string(size));
}

}  // namespace

// Passing an empty function puts logging back on stderr.
void SetStage1Log(std::function<void(const std::string&)> Sink) { Stage1LogSink() = std::move(Sink); }

void ClearSpawnTable(TStage1Events& Table) {
  Table.Next = 0;
  Table.Last = 0;
  Table.Unused.fill(0);
  Table.Trigger.fill(0);
  Table.A.fill(0);
  Table.B.fill(0);
  Table.C.fill(0);
  Table.D.fill(0);
  Table.E.fill(0);
  // -1 matches no event type, so a cleared table fires nothing: Next 0 <= Last 0 and Trigger 0 let
  // event 0 run, Stage1EventSpawn rejects type -1, Next becomes 1, and then Next > Last stops the
  // runner.
  Table.Type.fill(-1);
  Table.F.fill(0);
  Table.G.fill(0);
}

// Only the length is checked; every value is taken as stored, and bytes past 8712 are ignored.
TStage1Events DecodeStage1Events(std::span<const uint8_t> Bytes) {
  if (Bytes.size() < Stage1EventTableSize) Fail("event table is shorter than 8712 bytes");
  namespace O = Stage1EventOffset;
  TStage1Events t;
  const uint8_t* p = Bytes.data();
  // Each array is 256 consecutive int32 (1024 bytes); e.g. Trigger spans bytes 1032..2055.
  auto words = [&](std::array<int32_t, 256>& a, size_t at) {
    for (size_t i = 0; i < 256; ++i) a[i] = LoadLEI32(p + at + 4 * i);
  };
  words(t.Unused, O::Unused);
  t.Next = LoadLEI32(p + O::Next);
  t.Last = LoadLEI32(p + O::Last);
  words(t.Trigger, O::Trigger);
  words(t.Type, O::Type);
  words(t.A, O::A);
  words(t.B, O::B);
  words(t.C, O::C);
  words(t.D, O::D);
  words(t.E, O::E);
  // F and G are byte arrays copied raw; G ends at 8456 + 256 = 8712, the table size.
  std::memcpy(t.F.data(), p + O::F, 256);
  std::memcpy(t.G.data(), p + O::G, 256);
  return t;
}

// Writes every field at the offset DecodeStage1Events reads it from, so decoding the result gives
// back the same table.
std::vector<uint8_t> EncodeStage1Events(const TStage1Events& t) {
  namespace O = Stage1EventOffset;
  std::vector<uint8_t> b(Stage1EventTableSize, 0);
  uint8_t* p = b.data();
  auto words = [&](const std::array<int32_t, 256>& a, size_t at) {
    for (size_t i = 0; i < 256; ++i) StoreLEI32(p + at + 4 * i, a[i]);
  };
  words(t.Unused, O::Unused);
  StoreLEI32(p + O::Next, t.Next);
  StoreLEI32(p + O::Last, t.Last);
  words(t.Trigger, O::Trigger);
  words(t.Type, O::Type);
  words(t.A, O::A);
  words(t.B, O::B);
  words(t.C, O::C);
  words(t.D, O::D);
  words(t.E, O::E);
  std::memcpy(p + O::F, t.F.data(), 256);
  std::memcpy(p + O::G, t.G.data(), 256);
  return b;
}

// Next may be 256 (everything fired) and Last -1 (no events); inside these bounds the runner's
// checks keep its index within the arrays.
void CheckStage1Tables(const TStage1Events& t, const TStagePaths&) {
  if (t.Next < 0 || t.Next > Stage1EventSlots)
    Fail("event table: next event " + std::to_string(t.Next) + " is outside 0..256");
  if (t.Last < -1 || t.Last >= Stage1EventSlots)
    Fail("event table: last event " + std::to_string(t.Last) + " is outside -1..255");
}

// Returns the first fault found, in this order: argument range, gunship missile set, formation
// lanes; an index outside the table gives no fault.
std::string Stage1EventFault(const TStage1Events& t, int i, std::span<const int32_t> lanes) {
  if (i < 0 || i >= Stage1EventSlots) return {};
  const size_t k = size_t(i);
  // Positions, patterns and counts of the episode all lie well inside this;
  // a value beyond it can only come from a damaged file, and would overflow
  // the arithmetic of the object it makes.
  constexpr int32_t kArgumentLimit = 100000;
  // A..D are checked for every type, including types that pass none of them on.
  for (int32_t v : {t.A[k], t.B[k], t.C[k], t.D[k]})
    if (v > kArgumentLimit || v < -kArgumentLimit)
      return "event " + std::to_string(i) + " has the value " + std::to_string(v) + ", outside -" +
             std::to_string(kArgumentLimit) + ".." + std::to_string(kArgumentLimit);
  // Only the upper bound is checked, because a negative D means no missiles.
  if (t.Type[k] == Stage1EventGunship && t.D[k] >= Stage1MissileSets)
    return "event " + std::to_string(i) + " (gunship) has missile set " + std::to_string(t.D[k]) +
           ", only 0 and 1 exist (negative for none)";
  // Every formation point's lane is checked, not only the ones the formation will reach.
  if (t.Type[k] == Stage1EventFormation && t.C[k] == Stage1LaneChangingPattern)
    for (size_t p = 0; p < lanes.size(); ++p)
      if (lanes[p] < 0 || lanes[p] >= StageFormationLanes)
        return "event " + std::to_string(i) + " (formation of pattern 3) would use formation point " +
               std::to_string(p) + ", which names lane " + std::to_string(lanes[p]) + "; lanes are 0..4";
  return {};
}

// A foreign version returns before anything else is read and leaves out as it was; the data is
// built in d and moved into out only after every part has been read and checked.
TStage1Status ReadStage1File(TStream& s, TStage1Data& out) {
  uint8_t version = 0;
  ReadPart(s, &version, 1, "version byte");
  if (version != Stage1FileVersion) return TStage1Status::ForeignVersion;

  TStage1Data d;
  // Pictures must be read in order, because each one's length decides where the next one starts.
  for (int i = 0; i < Stage1PictureCount; ++i) ReadPicture(s, i, d.Pictures[size_t(i)]);

  std::vector<uint8_t> points(kPointTablesSize);
  ReadPart(s, points.data(), points.size(), "point tables");
  const uint8_t* p = points.data();
  // take advances the shared pointer p, so the three calls must stay in the file's order: pop-up,
  // formation, funnel.
  auto take = [&](int32_t* xs, int32_t* ys, int n) {
    for (int i = 0; i < n; ++i, p += 8) {
      xs[i] = LoadLEI32(p);
      ys[i] = LoadLEI32(p + 4);
    }
  };
  take(d.Paths.PopupX.data(), d.Paths.PopupY.data(), StagePopupPoints);
  take(d.Paths.FormationX.data(), d.Paths.FormationY.data(), StageFormationPoints);
  take(d.Paths.FunnelX.data(), d.Paths.FunnelY.data(), StageFunnelPoints);

  std::vector<uint8_t> table(Stage1EventTableSize);
  ReadPart(s, table.data(), table.size(), "event table");
  d.Events = DecodeStage1Events(table);
  CheckStage1Tables(d.Events, d.Paths);

  out = std::move(d);
  return TStage1Status::Loaded;
}

TStage1Status ReadStage1Bytes(std::span<const uint8_t> bytes, TStage1Data& out) {
  TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return ReadStage1File(s, out);
}

TStage1Status LoadStage1File(const std::string& fileName, TStage1Data& out) {
  // A file that does not exist gives Missing without an exception; only an existing file that
  // cannot be read throws.
  if (!plat::fs::FindPath(fileName)) return TStage1Status::Missing;
  TMemoryStream s;
  try {
    s.LoadFromFile(fileName);
  } catch (const EStreamError& e) {
    Fail(std::string("cannot be read: ") + e.what());
  }
  return ReadStage1File(s, out);
}

// Maps Type to a class name and its arguments as doubles; F becomes 0 or 1, so any non-zero byte
// marks a commander. E.g. a gunship with A 320, B -40, C 2, D 1, F 5 gives TZako05 {320, -40, 2,
// 1, 1}.
bool Stage1EventSpawn(const TStage1Events& t, int i, TStage1Spawn& spawn) {
  if (i < 0 || i >= Stage1EventSlots) return false;
  size_t k = size_t(i);
  double a = t.A[k], b = t.B[k], c = t.C[k], d = t.D[k];
  double f = t.F[k] != 0 ? 1 : 0;
  switch (t.Type[k]) {
    case Stage1EventWarning: spawn = {"TWarningGauge2", {a, b, c, d}}; return true;
    case Stage1EventFormation: spawn = {"TZ01Gene", {a, b, c, f}}; return true;
    case Stage1EventCharger: spawn = {"TZ02Gene", {a, b, c}}; return true;
    case Stage1EventTurner: spawn = {"TZ03Gene", {a, b, c}}; return true;
    case Stage1EventPopups: spawn = {"TZ04Gene", {c, d}}; return true;
    case Stage1EventPopupWarn: spawn = {"TZ04Warn", {a, b, f}}; return true;
    case Stage1EventGunship: spawn = {"TZako05", {a, b, c, d, f}}; return true;
    case Stage1EventClimb: spawn = {"TVScroll", {}}; return true;
    case Stage1EventDescent: spawn = {"TDownScroll", {}}; return true;
    case Stage1EventBoss: spawn = {"TBoss", {a, b}}; return true;
    default: return false;
  }
}

TOBJ* RunStage1Events(TOBJList& World, TStage1Events& t, int32_t scrollDistance) {
  // Next and Last were checked at load; a table changed since stays inside
  // its arrays all the same.
  if (t.Next < 0 || t.Next >= Stage1EventSlots || t.Next > t.Last) return nullptr;
  // With Trigger[Next] at 1200, a distance of 1199 waits and 1200 fires.
  if (scrollDistance < t.Trigger[size_t(t.Next)]) return nullptr;
  TStage1Spawn spawn;
  const int index = t.Next;
  bool creates = Stage1EventSpawn(t, index, spawn);
  // Next moves on before the type and fault checks, so an event that creates nothing or is skipped
  // still uses up its slot and is not tried again on every step.
  t.Next += 1;
  if (!creates) return nullptr;
  // Lanes are the x of the world's formation points, which LoadStage1Episode set from the file;
  // entries the world does not hold stay 0.
  std::array<int32_t, StageFormationPoints> lanes{};
  for (size_t p = 0; p < lanes.size() && p < World.StageFormationPoints.size(); ++p)
    lanes[p] = World.StageFormationPoints[p].X;
  const std::string fault = Stage1EventFault(t, index, lanes);
  if (!fault.empty()) {
    Stage1Log(std::string(Stage1FileName) + ": " + fault + "; the event is skipped");
    return nullptr;
  }
  return SpawnObject(World, spawn.ClassName, TObjectArgs::FromNumbers(spawn.Args),
                     "episode-1 event " + std::to_string(index));
}

// ---------------------------------------------------------------------------
// The episode in the world

TStage1Events Stage1Events = [] {
  TStage1Events t;
  // An immediately invoked lambda clears the table at program start, so nothing fires before a
  // file is loaded.
  ClearSpawnTable(t);
  return t;
}();

void ClearStage1Events(TOBJList& World) {
  ClearSpawnTable(Stage1Events);
  World.NextStage1Event = 0;
}

void RunStage1Events(TOBJList& World) {
  // The world's NextStage1Event is the real cursor and overwrites the table's own Next on every
  // step; a stage reset that sets it to 0 replays the table from its first event.
  Stage1Events.Next = World.NextStage1Event;
  RunStage1Events(World, Stage1Events, World.ScrollDistance);
  World.NextStage1Event = Stage1Events.Next;
}

TStage1Status LoadStage1Episode(TOBJList& World, const std::string& FileName, TStage1Data& Data,
                                std::string& Error) {
  Error.clear();
  // Loaded into a local, so a Damaged file leaves the world, Stage1Events and Data untouched.
  TStage1Data d;
  TStage1Status status;
  try {
    status = LoadStage1File(FileName, d);
  } catch (const EStage1Error& e) {
    Error = e.what();
    return TStage1Status::Damaged;
  }
  if (status != TStage1Status::Loaded) {
    // No events without the file: the episode runs on the cleared table.
    ClearStage1Events(World);
    return status;
  }
  const TStagePaths& p = d.Paths;
  // Each copy is bounded by both sizes, so the world's arrays and the file's tables may differ in
  // length.
  for (size_t i = 0; i < World.StagePopUpPoints.size() && i < p.PopupX.size(); ++i)
    World.StagePopUpPoints[i] = {p.PopupX[i], p.PopupY[i]};
  for (size_t i = 0; i < World.StageFormationPoints.size() && i < p.FormationX.size(); ++i)
    World.StageFormationPoints[i] = {p.FormationX[i], p.FormationY[i]};
  for (size_t i = 0; i < World.StageFunnelPath.size() && i < p.FunnelX.size(); ++i)
    World.StageFunnelPath[i] = {p.FunnelX[i], p.FunnelY[i]};
  Stage1Events = d.Events;
  // The cursor starts at the file's Next, not at 0.
  World.NextStage1Event = d.Events.Next;
  Data = std::move(d);
  return TStage1Status::Loaded;
}

// The world's loading calls ClearStage1Events through these hooks, so this must run before the
// world is constructed.
void InstallStage1Hooks() {
  WorldHooks().ClearStage1Events = [](TOBJList& w) { ClearStage1Events(w); };
  WorldHooks().RunStage1Events = [](TOBJList& w) { RunStage1Events(w); };
}
