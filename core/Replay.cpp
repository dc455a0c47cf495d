/*
 * Reads and writes replay files. A replay is a header followed by ReplayTrackCount run-length
 * coded tracks, each covering ReplayFrames frames, with all integers little-endian.
 * EncodeReplayFile and BuildReplayUploadStream write that layout. ReadReplayHeader decodes only
 * the header, and TReplay::LoadFromStream decodes the tracks into the object. ScanReplayFolder
 * lists saved files by their headers, and SaveReplay writes the next free numbered file.
 */
#include "core/Replay.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

#include "engine/base/Stream.h"
#include "platform/base/Fs.h"

namespace {

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Low byte first: PutI16 of -2 writes 0xFE, then 0xFF.
void PutI16(std::vector<uint8_t>& out, int16_t v) {
  const uint16_t u = uint16_t(v);
  out.push_back(uint8_t(u & 0xFF));
  out.push_back(uint8_t(u >> 8));
}
void PutI32(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t((u >> (8 * i)) & 0xFF));
}
int32_t GetI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Reads from a stream, remembering the first shortfall.
class TReader {
 public:
  explicit TReader(TStream& s) : S(s) {}
  // True only when all n bytes arrived.
  bool Bytes(void* dst, size_t n) { return S.Read(dst, n) == n; }
  bool U8(uint8_t& v) { return Bytes(&v, 1); }
  bool I16(int16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = int16_t(uint16_t(b[0] | (b[1] << 8)));
    return true;
  }
  // Discards n bytes in chunks of at most 64 and stops at the first short read.
  bool Skip(size_t n) {
    uint8_t buf[64];
    while (n > 0) {
      const size_t k = std::min(n, sizeof buf);
      if (!Bytes(buf, k)) return false;
      n -= k;
    }
    return true;
  }
  TStream& S;
};

// Track names in their file order, used in load error messages.
const char* const kTrackNames[ReplayTrackCount] = {"vertical", "horizontal", "button 0", "button 1", "button 2",
                                                   "drawn"};

bool Fail(std::string* Error, const std::string& Why) {
  if (Error) *Error = Why;
  return false;
}

TReplayEntry BlankEntry() { return TReplayEntry{}; }

std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

bool EndsWithVlr(const std::string& Name) {
  // At least one character must precede the extension, so ".vlr" alone is refused; the extension
  // matches in any letter case.
  return Name.size() > 4 && plat::fs::AsciiLower(Name.substr(Name.size() - 4)) == ".vlr";
}

void Today(int32_t& Year, int32_t& Month, int32_t& Day) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  // Local date: tm_year counts from 1900 and tm_mon from 0, hence the corrections.
  localtime_r(&now, &t);
  Year = t.tm_year + 1900;
  Month = t.tm_mon + 1;
  Day = t.tm_mday;
}

// The world's replay object is a TReplay.
const bool kReplayHook = [] {
  // Registers the world's replay factory during static initialisation, before main runs.
  WorldHooks().MakeReplay = [] { return std::make_unique<TReplay>(); };
  return true;
}();

}  // namespace

TReplay::TReplay() { Entries.fill(BlankEntry()); }

std::string ReplayFileName(int N) {
  std::string n = std::to_string(N);
  // Numbers below 10 get a leading zero: 7 gives "VLRep07.vlr", 123 gives "VLRep123.vlr".
  if (N >= 0 && N < 10) n = "0" + n;
  return "VLRep" + n + ".vlr";
}

// Writes the first value, then for each change the finished run as int16 and the new value, and
// finally the last run. For 3, 3, 5 over three frames this gives 03, run 02 00, 05, run 01 00.
void EncodeReplayTrack(const std::array<int8_t, ReplayFrames>& Track, std::vector<uint8_t>& Out) {
  int8_t value = Track[0];
  int32_t run = 0;
  PutU8(Out, uint8_t(value));
  for (int f = 0; f < ReplayFrames; ++f) {
    // Frame 0 always equals the starting value, so the first run counts it and no empty run is
    // written.
    if (Track[size_t(f)] != value) {
      PutI16(Out, int16_t(run));
      value = Track[size_t(f)];
      PutU8(Out, uint8_t(value));
      run = 0;
    }
    run += 1;
  }
  PutI16(Out, int16_t(run));
}

void EncodeReplayTracks(const TReplayTracks& Replay, std::vector<uint8_t>& Out) {
  for (const auto& t : Replay.Tracks) EncodeReplayTrack(t, Out);
}

std::vector<uint8_t> EncodeReplayFile(const TReplayTracks& Replay, const TReplayHeader& H) {
  std::vector<uint8_t> out;
  out.reserve(ReplayHeaderSize + 64);
  // Field order and sizes match ReadReplayHeader's offsets: version 0, name from 1, score 33, time
  // 37, boost 41, weapon 42, frame skip 43, year 47, month 51, day 55, episode 59.
  PutU8(out, H.Version);
  for (int32_t c : H.Name) PutI32(out, c);
  PutI32(out, H.Score);
  PutI32(out, H.TimeLeft);
  PutU8(out, H.BoostType);
  PutU8(out, H.WeaponType);
  PutI32(out, H.FrameSkip);
  PutI32(out, H.Year);
  PutI32(out, H.Month);
  PutI32(out, H.Day);
  PutU8(out, H.Episode);
  EncodeReplayTracks(Replay, out);
  return out;
}

bool ReadReplayHeader(const uint8_t* Data, size_t Size, TReplayHeader& H, std::string* Error) {
  if (!Data || Size < ReplayHeaderSize)
    return Fail(Error, "the header is cut short (" + std::to_string(Size) + " of " +
                           std::to_string(ReplayHeaderSize) + " bytes)");
  TReplayHeader h;
  h.Version = Data[0];
  // Listing accepts only files at ReplayVersion or newer, while LoadFromStream accepts anything
  // from ReplayOldestLoadable on.
  if (h.Version < ReplayVersion)
    return Fail(Error, "version " + std::to_string(h.Version) + " is older than " + std::to_string(ReplayVersion));
  for (int i = 0; i < NameLength; ++i) h.Name[size_t(i)] = GetI32(Data + 1 + 4 * i);
  h.Score = GetI32(Data + 33);
  h.TimeLeft = GetI32(Data + 37);
  h.BoostType = Data[41];
  h.WeaponType = Data[42];
  h.FrameSkip = GetI32(Data + 43);
  h.Year = GetI32(Data + 47);
  h.Month = GetI32(Data + 51);
  h.Day = GetI32(Data + 55);
  h.Episode = Data[59];
  // Episodes run from 0 to 4. H is assigned only after every check passes, so a failure leaves it
  // untouched.
  if (h.Episode > 4) return Fail(Error, "episode " + std::to_string(h.Episode) + " does not exist");
  H = h;
  return true;
}

bool TReplay::LoadFromStream(TStream& Stream, bool WithDate, std::string* Error) {
  // Clears first and again on every failure, so no tracks from an earlier or partly read replay
  // remain.
  Clear();
  TReader r(Stream);
  auto fail = [&](const std::string& why) {
    Clear();
    return Fail(Error, why);
  };
  uint8_t version = 0;
  if (!r.U8(version)) return fail("the stream is empty");
  if (version < ReplayOldestLoadable)
    return fail("version " + std::to_string(version) + " is older than " + std::to_string(ReplayOldestLoadable));
  uint8_t boost = 0, weapon = 0, episode = 0;
  // The 40 skipped bytes are the name, score and time left (header offsets 1 to 40). The 4 are the
  // frame skip, and the 12 are the year, month and day, which a stream read with WithDate false
  // lacks.
  if (!r.Skip(40) || !r.U8(boost) || !r.U8(weapon) || !r.Skip(4) || (WithDate && !r.Skip(12)) || !r.U8(episode))
    return fail("the header is cut short");
  if (episode > 4) return fail("episode " + std::to_string(episode) + " does not exist");
  for (int t = 0; t < ReplayTrackCount; ++t) {
    auto& track = Tracks[size_t(t)];
    int32_t frame = 0;
    while (frame < ReplayFrames) {
      uint8_t value = 0;
      int16_t run = 0;
      if (!r.U8(value) || !r.I16(run))
        return fail(std::string("the stream ends in the ") + kTrackNames[t] + " track at frame " +
                    std::to_string(frame));
      // A run must be positive and fit the frames left, so each track fills exactly ReplayFrames
      // frames and the next track starts at the right byte.
      if (run <= 0 || run > ReplayFrames - frame)
        return fail(std::string("the ") + kTrackNames[t] + " track has a run of " + std::to_string(run) +
                    " at frame " + std::to_string(frame) + " (" + std::to_string(ReplayFrames - frame) + " left)");
      std::fill_n(track.begin() + frame, run, int8_t(value));
      frame += run;
    }
  }
  LoadedVersion = version;
  LoadedEpisode = episode;
  BoostType = boost;
  WeaponType = weapon;
  return true;
}

bool TReplay::LoadFromFile(const std::string& FileName, std::string* Error, const std::string& Folder) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!plat::fs::ReadFile(JoinPath(Folder, FileName), bytes, &why)) {
    Clear();
    return Fail(Error, "\"" + FileName + "\" cannot be read: " + why);
  }
  TMemoryStream s(std::move(bytes));
  if (!LoadFromStream(s, true, &why)) return Fail(Error, "\"" + FileName + "\": " + why);
  return true;
}

int TReplay::ScanReplayFolder(const std::string& Folder) {
  // Each scan starts from an empty table. Files whose header is short or fails ReadReplayHeader
  // are skipped, and listing stops at ReplayListSize entries, in directory-listing order.
  Entries.fill(BlankEntry());
  EntryCount = 0;
  auto real = plat::fs::FindPath(Folder);
  if (!real || !plat::fs::DirectoryExists(*real)) return 0;
  for (const std::string& name : plat::fs::ListDirectory(*real)) {
    if (EntryCount >= ReplayListSize) break;
    if (!EndsWithVlr(name)) continue;
    const std::string path = JoinPath(*real, name);
    if (!plat::fs::FileExists(path)) continue;
    // Only the header is read, whatever the file's size.
    uint8_t head[ReplayHeaderSize];
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    in.read(reinterpret_cast<char*>(head), std::streamsize(sizeof head));
    TReplayHeader h;
    if (!ReadReplayHeader(head, size_t(in.gcount()), h)) continue;
    TReplayEntry& e = Entries[size_t(EntryCount++)];
    e = BlankEntry();
    e.FileName = name;
    e.Name = h.Name;
    e.Score = h.Score;
    e.TimeLeft = h.TimeLeft;
    e.BoostType = h.BoostType;
    e.WeaponType = h.WeaponType;
    e.FrameSkip = h.FrameSkip;
    e.Year = h.Year;
    e.Month = h.Month;
    e.Day = h.Day;
    e.Episode = h.Episode;
  }
  return EntryCount;
}

bool SaveReplay(const TReplayTracks& Replay, int Episode, const TPlayerName& Name, int32_t Score, int32_t TimeLeft,
                uint8_t BoostType, uint8_t WeaponType, int32_t FrameSkip, std::string* SavedName,
                std::string* Error, const std::string& Folder) {
  if (Episode < 0 || Episode > 4) return Fail(Error, "episode " + std::to_string(Episode) + " does not exist");
  std::string dir;
  if (auto real = plat::fs::FindPath(Folder); real && plat::fs::DirectoryExists(*real)) {
    dir = *real;
  } else {
    if (!plat::fs::MakeDirectory(Folder)) return Fail(Error, "the folder \"" + Folder + "\" cannot be made");
    dir = Folder;
  }
  // The first free number; bounded so that a folder that reports every name
  // as taken cannot hold the game.
  std::string name;
  for (int n = 0; n < 1000000; ++n) {
    // Counts up from 0, so freed numbers are reused: with VLRep00 and VLRep02 present, the next
    // save is VLRep01.vlr.
    std::string candidate = ReplayFileName(n);
    if (!plat::fs::FindPath(JoinPath(dir, candidate))) {
      name = candidate;
      break;
    }
  }
  if (name.empty()) return Fail(Error, "no free replay number in \"" + Folder + "\"");
  TReplayHeader h;
  h.Name = Name;
  h.Score = Score;
  h.TimeLeft = TimeLeft;
  h.BoostType = BoostType;
  h.WeaponType = WeaponType;
  h.FrameSkip = FrameSkip;
  Today(h.Year, h.Month, h.Day);
  h.Episode = uint8_t(Episode);
  const std::vector<uint8_t> bytes = EncodeReplayFile(Replay, h);
  std::string why;
  if (!plat::fs::AtomicReplace(JoinPath(dir, name), bytes.data(), bytes.size(), &why))
    return Fail(Error, "\"" + name + "\" not written: " + why);
  if (SavedName) *SavedName = name;
  return true;
}

// Laid out like a replay file up to the episode but without the date, then six int32 fields of the
// run record, then the tracks; the version is always ReplayVersion.
std::unique_ptr<TMemoryStream> BuildReplayUploadStream(const TReplayTracks& Replay, const TRunRecord& R) {
  std::vector<uint8_t> out;
  out.reserve(ReplayUploadHeaderSize + 64);
  PutU8(out, ReplayVersion);
  for (int32_t c : R.Name) PutI32(out, c);
  PutI32(out, R.Score);
  PutI32(out, R.TimeLeft);
  PutU8(out, R.BoostType);
  PutU8(out, R.WeaponType);
  PutI32(out, R.FrameSkip);
  PutU8(out, R.Episode);
  PutI32(out, R.BaseScore);
  PutI32(out, R.BossKillMultiplier);
  PutI32(out, R.ShieldBonus);
  PutI32(out, R.NoDamageBonus);
  PutI32(out, R.HitCount);
  PutI32(out, R.BonusTotal);
  EncodeReplayTracks(Replay, out);
  return std::make_unique<TMemoryStream>(std::move(out));
}

TReplay* WorldReplay(TOBJList* World) { return World ? dynamic_cast<TReplay*>(World->Replay.get()) : nullptr; }

TReplay* EnsureWorldReplay(TOBJList* World) {
  // Creates a TReplay only when the world has no replay; an existing object of another type is
  // kept, and WorldReplay then returns null.
  if (World && !World->Replay) World->Replay = std::make_unique<TReplay>();
  return WorldReplay(World);
}
