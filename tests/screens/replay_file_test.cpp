// Replay files, the folder scan and the upload body: round trips, the
// refusal of damaged streams, file numbering and the upload bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Replay.h"
#include "engine/base/Stream.h"
#include "platform/base/Fs.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/TempDir.h"

namespace {

std::vector<uint8_t> Header(uint8_t version, uint8_t episode, bool withDate = true) {
  std::vector<uint8_t> b;
  b.push_back(version);
  for (int i = 0; i < 40; ++i) b.push_back(uint8_t(i));  // name, score, time
  b.push_back(1);                                         // boost type
  b.push_back(1);                                         // weapon type
  for (int i = 0; i < 4; ++i) b.push_back(0);             // frame skip
  if (withDate)
    for (int i = 0; i < 12; ++i) b.push_back(0);
  b.push_back(episode);
  return b;
}
// A run code is the value byte followed by the length as a 16-bit little-endian count. For
// example, 12000 = 0x2EE0 is written as E0 2E, and a negative run such as -1 comes out as FF FF.
void PutRun(std::vector<uint8_t>& b, uint8_t value, int16_t run) {
  b.push_back(value);
  b.push_back(uint8_t(uint16_t(run) & 0xFF));
  b.push_back(uint8_t(uint16_t(run) >> 8));
}
// A whole stream whose six tracks are constant.
std::vector<uint8_t> ConstantStream(uint8_t version = 28, uint8_t episode = 1, bool withDate = true) {
  auto b = Header(version, episode, withDate);
  // Each of the six tracks is a single 12000-frame run, with track 5 holding 1 and the others 0,
  // so the body after the header is 18 bytes.
  for (int t = 0; t < 6; ++t) PutRun(b, t == 5 ? 1 : 0, 12000);
  return b;
}

TEST(ReplayCode, AConstantTrackIsThreeBytes) {
  std::array<int8_t, ReplayFrames> t{};
  t.fill(-1);
  std::vector<uint8_t> out;
  // A track whose every frame holds the same value codes as one run covering all 12000 frames.
  EncodeReplayTrack(t, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xE0, 0x2E}));  // -1, run 12000
}

TEST(ReplayCode, TracksRoundTripThroughAFileStream) {
  TReplay a;
  a.Clear();
  // Alternating values (the longest code), runs of every length, the last
  // frame different, and frames left undrawn.
  for (int f = 0; f < ReplayFrames; ++f) {
    a.Tracks[0][size_t(f)] = int8_t(f % 2 ? 1 : -1);
    a.Tracks[1][size_t(f)] = int8_t((f / 7) % 3 - 1);
    // The header is 1 + 40 + 1 + 1 + 4 + 12 + 1 = 60 bytes with the date and 48 without. Byte 0 is
    // the version, bytes 1..32 the name, 33..36 the score, 37..40 the time, 41 the boost, 42 the
    // weapon and 43..46 the frame skip. The date, when present, takes 47..58, which puts the
    // episode at 59.
    a.Tracks[2][size_t(f)] = int8_t(f == ReplayFrames - 1);
    // Because 11 is prime, f*f is a multiple of 11 only when f is, so this track carries isolated
    // single-frame 1s at 0, 11, 22 and so on.
    a.Tracks[3][size_t(f)] = int8_t((f * f) % 11 == 0);
    a.Tracks[4][size_t(f)] = 0;
    // Track 5 is the drawn flag (clearing its value leaves frames undrawn in the dateless test).
    // It is 0 on frames 0, 13, 26 and so on.
    a.Tracks[5][size_t(f)] = int8_t(f % 13 != 0);
  }
  TReplayHeader h;
  h.WeaponType = 1;
  h.BoostType = 1;
  h.Episode = 3;
  std::vector<uint8_t> bytes = EncodeReplayFile(a, h);
  // Track 0 alternates every frame: 12000 runs of 3 bytes.
  EXPECT_GT(bytes.size(), ReplayHeaderSize + 36000u);

  TReplay b;
  TMemoryStream s(bytes);
  std::string why;
  // The second argument says whether the header carries the 12 date bytes; EncodeReplayFile writes
  // them, so true is passed here.
  ASSERT_TRUE(b.LoadFromStream(s, true, &why)) << why;
  EXPECT_EQ(b.Tracks, a.Tracks);
  EXPECT_EQ(b.WeaponType, 1);
  EXPECT_EQ(b.BoostType, 1);
  // 28 is the version EncodeReplayFile writes, and the same byte opens the upload body.
  EXPECT_EQ(b.LoadedVersion, 28);
}

TEST(ReplayCode, TheStreamWithoutTheDateLoadsToo) {
  auto bytes = ConstantStream(28, 2, false);
  // The value byte of the last run is three bytes from the end, so this sets track 5 to 0 for all
  // 12000 frames.
  bytes[bytes.size() - 3] = 0;  // Drawn of every frame 0
  TReplay r;
  TMemoryStream s(bytes);
  std::string why;
  // false matches the 48-byte dateless header built above.
  ASSERT_TRUE(r.LoadFromStream(s, false, &why)) << why;
  EXPECT_FALSE(r.FrameDrawn(0));
  EXPECT_FALSE(r.FrameDrawn(11999));
}

TEST(ReplayCode, VersionTwentySevenStillLoads) {
  // LoadFromStream still accepts version 27, even though the folder scan leaves such files out of
  // its list.
  auto bytes = ConstantStream(27, 0);
  TReplay r;
  TMemoryStream s(bytes);
  EXPECT_TRUE(r.LoadFromStream(s, true));
  EXPECT_EQ(r.LoadedVersion, 27);
}

TEST(ReplayCode, DamagedStreamsAreRefusedWithTheirReason) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Reason;
  };
  std::vector<Case> cases;
  cases.push_back({"version 26", ConstantStream(26, 0), "version 26"});
  cases.push_back({"version 0", ConstantStream(0, 0), "version 0"});
  cases.push_back({"episode 9", ConstantStream(28, 9), "episode 9"});
  // Track 0 is complete and track 1 has 100 frames when a zero, negative or oversized run arrives;
  // 30000 exceeds the 11900 frames that remain.
  for (int16_t run : {int16_t(0), int16_t(-1), int16_t(30000)}) {
    auto b = Header(28, 0);
    PutRun(b, 0, 12000);
    PutRun(b, 1, 100);
    PutRun(b, 0, run);
    cases.push_back({"run", b, "has a run of"});
  }
  {
    // A run that passes the end of the track by one frame.
    auto b = Header(28, 0);
    // 11999 + 2 = 12001 frames, one more than a track holds; the message names the run and the
    // frame where it starts.
    PutRun(b, 0, 11999);
    PutRun(b, 1, 2);
    cases.push_back({"run over the end", b, "has a run of 2 at frame 11999"});
  }
  {
    auto b = ConstantStream();
    // This keeps the header, two whole 3-byte tracks and 2 bytes of the third track's code; the
    // third track is the one the message calls button 0.
    b.resize(ReplayHeaderSize + 2 * 3 + 2);  // cut in the third track
    cases.push_back({"cut in track 3", b, "ends in the button 0 track"});
  }
  // Thirty bytes of 28 give a valid version byte but fall short of the 60-byte header.
  cases.push_back({"short header", std::vector<uint8_t>(30, 28), "header is cut short"});
  cases.push_back({"empty", {}, "empty"});
  for (const Case& c : cases) {
    TReplay r;
    // Every stream here has weapon 1 in its header, so any non-zero weapon after a refusal would
    // show the header had been applied.
    r.WeaponType = 0;
    // Something in the tracks before: a refused load leaves them cleared.
    r.Tracks[2].fill(1);
    TMemoryStream s(c.Bytes);
    std::string why;
    EXPECT_FALSE(r.LoadFromStream(s, true, &why)) << c.Name;
    EXPECT_NE(why.find(c.Reason), std::string::npos) << c.Name << ": " << why;
    TReplay cleared;
    cleared.Clear();
    EXPECT_EQ(r.Tracks, cleared.Tracks) << c.Name;
    EXPECT_EQ(r.LoadedVersion, 0) << c.Name;
    EXPECT_EQ(r.WeaponType, 0) << c.Name << ": a refused load set the ship";
  }
}

TEST(ReplayFiles, NumbersCountFromTwoDigits) {
  // Numbers below 10 are padded to two digits; 100 simply grows to three.
  EXPECT_EQ(ReplayFileName(0), "VLRep00.vlr");
  EXPECT_EQ(ReplayFileName(9), "VLRep09.vlr");
  EXPECT_EQ(ReplayFileName(10), "VLRep10.vlr");
  EXPECT_EQ(ReplayFileName(100), "VLRep100.vlr");
}

TEST(ReplayFiles, SavingTakesTheFirstFreeNumberAndLoadsBack) {
  vlfix::TempDir dir("vl-replay");
  const std::string folder = dir.File("Replay");
  TReplay r;
  r.Clear();
  r.Tracks[1][5] = 1;
  TPlayerName name{10, 11, 12, 47, 47, 47, 47, 47};
  std::string saved, why;
  // The checks below read score 1234, time 5678, frame skip 250 and episode 2 back from the
  // written header.
  ASSERT_TRUE(SaveReplay(r, 2, name, 1234, 5678, 1, 1, 250, &saved, &why, folder)) << why;
  EXPECT_EQ(saved, "VLRep00.vlr");
  // A gap is filled first; names are compared without regard to case.
  vlfix::WriteFileBytes(folder + "/vlrep01.VLR", ConstantStream());
  vlfix::WriteFileBytes(folder + "/VLRep03.vlr", ConstantStream());
  ASSERT_TRUE(SaveReplay(r, 2, name, 1, 0, 0, 0, 0, &saved, &why, folder)) << why;
  EXPECT_EQ(saved, "VLRep02.vlr");
  // Empty files are enough to take numbers 4..99, so the next save has to go past two digits, to
  // 100.
  for (int n = 4; n < 100; ++n) vlfix::WriteFileBytes(folder + "/" + ReplayFileName(n), {});
  ASSERT_TRUE(SaveReplay(r, 2, name, 1, 0, 0, 0, 0, &saved, &why, folder)) << why;
  EXPECT_EQ(saved, "VLRep100.vlr");
  // No temporary file is left behind.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();

  TReplay back;
  ASSERT_TRUE(back.LoadFromFile("VLRep00.vlr", &why, folder)) << why;
  EXPECT_EQ(back.Tracks, r.Tracks);
  EXPECT_EQ(back.WeaponType, 1);
  auto bytes = vlfix::ReadFileBytes(folder + "/VLRep00.vlr");
  TReplayHeader h;
  ASSERT_TRUE(ReadReplayHeader(bytes.data(), bytes.size(), h, &why)) << why;
  EXPECT_EQ(h.Name, name);
  EXPECT_EQ(h.Score, 1234);
  EXPECT_EQ(h.TimeLeft, 5678);
  EXPECT_EQ(h.FrameSkip, 250);
  EXPECT_EQ(h.Episode, 2);
  // The date comes from the clock at save time, so only its ranges are checked.
  EXPECT_GE(h.Year, 2024);
  EXPECT_TRUE(h.Month >= 1 && h.Month <= 12);
  EXPECT_TRUE(h.Day >= 1 && h.Day <= 31);
}

TEST(ReplayFiles, SavingReportsAFolderThatCannotBeWritten) {
  vlfix::TempDir dir("vl-replay");
  // "Replay" is a file: the folder cannot be made.
  vlfix::WriteFileBytes(dir.File("Replay"), std::vector<uint8_t>{1});
  TReplay r;
  std::string why;
  EXPECT_FALSE(SaveReplay(r, 0, PlayerName, 0, 0, 0, 0, 0, nullptr, &why, dir.File("Replay")));
  EXPECT_FALSE(why.empty());
  // The target folder here is writable; episode 7 alone makes the save fail, and the reason names
  // it.
  EXPECT_FALSE(SaveReplay(r, 7, PlayerName, 0, 0, 0, 0, 0, nullptr, &why, dir.File("Other")));
  EXPECT_NE(why.find("episode 7"), std::string::npos) << why;
}

TEST(ReplayFiles, AMissingFileIsAnErrorNotACrash) {
  vlfix::TempDir dir("vl-replay");
  TReplay r;
  std::string why;
  EXPECT_FALSE(r.LoadFromFile("VLRep00.vlr", &why, dir.File("Replay")));
  EXPECT_NE(why.find("VLRep00.vlr"), std::string::npos) << why;
}

TEST(ReplayScan, ListsGoodFilesInNameOrderAndSkipsTheRest) {
  vlfix::TempDir dir("vl-replay");
  const std::string folder = dir.File("Replay");
  // Writes the score into header bytes 33..36 as a little-endian int32 (low byte only), replacing
  // the counting bytes Header put there.
  auto withScore = [](std::vector<uint8_t> b, uint8_t score) {
    b[33] = score;
    b[34] = b[35] = b[36] = 0;
    return b;
  };
  vlfix::WriteFileBytes(folder + "/VLRep02.vlr", withScore(ConstantStream(28, 4), 2));
  // Version 29 is listed alongside 28.
  vlfix::WriteFileBytes(folder + "/VLRep00.vlr", withScore(ConstantStream(29, 0), 0));
  vlfix::WriteFileBytes(folder + "/VLRep01.vlr", ConstantStream(27, 0));   // too old to list
  vlfix::WriteFileBytes(folder + "/VLRep03.vlr", ConstantStream(28, 5));   // no such episode
  // 59 bytes is one short of the 60-byte header.
  vlfix::WriteFileBytes(folder + "/VLRep04.vlr", std::vector<uint8_t>(59, 28));  // short header
  vlfix::WriteFileBytes(folder + "/VLRep05.txt", ConstantStream());        // not a replay
  // The extension is matched regardless of case.
  vlfix::WriteFileBytes(folder + "/VLRep06.VLR", withScore(ConstantStream(28, 1), 6));
  std::filesystem::create_directory(folder + "/VLRep07.vlr");              // a folder
  TReplay r;
  // Only 00, 02 and 06 pass, and they are listed in name order, not in the order they were
  // written.
  ASSERT_EQ(r.ScanReplayFolder(folder), 3);
  EXPECT_EQ(r.Entries[0].FileName, "VLRep00.vlr");
  EXPECT_EQ(r.Entries[1].FileName, "VLRep02.vlr");
  EXPECT_EQ(r.Entries[2].FileName, "VLRep06.VLR");
  EXPECT_EQ(r.Entries[1].Score, 2);
  EXPECT_EQ(r.Entries[1].Episode, 4);
  EXPECT_EQ(r.Entries[1].WeaponType, 1);
  // Entry 3 lies past the three listed and keeps reset values: an empty file name and 47 as the
  // first name code.
  EXPECT_EQ(r.Entries[3].FileName, "");
  EXPECT_EQ(r.Entries[3].Name[0], 47);
  // A second scan of a missing folder empties the list.
  EXPECT_EQ(r.ScanReplayFolder(dir.File("none")), 0);
  EXPECT_EQ(r.Entries[0].FileName, "");
}

TEST(ReplayScan, StopsAtOneHundred) {
  vlfix::TempDir dir("vl-replay");
  const std::string folder = dir.File("Replay");
  auto b = ConstantStream();
  // This writes 101 files, numbered 0 through 100.
  for (int n = 0; n <= 100; ++n) vlfix::WriteFileBytes(folder + "/" + ReplayFileName(n), b);
  TReplay r;
  ASSERT_EQ(r.ScanReplayFolder(folder), 100);
  // Name order: "VLRep100.vlr" sorts before "VLRep11.vlr", so it is listed
  // and "VLRep99.vlr" is the one left out.
  EXPECT_EQ(r.Entries[0].FileName, "VLRep00.vlr");
  // VLRep10.vlr sorts before VLRep100.vlr because '.' (0x2E) comes before '0' (0x30), so 100 lands
  // at index 11, right after 10.
  EXPECT_EQ(r.Entries[11].FileName, "VLRep100.vlr");
  EXPECT_EQ(r.Entries[99].FileName, "VLRep98.vlr");
}

TEST(ReplayUpload, TheBodyByteForByte) {
  TReplay r;
  r.Clear();
  TRunRecord rec;
  rec.Name = {0, 1, 2, 3, 4, 5, 6, 47};
  rec.Score = 0x01020304;
  rec.TimeLeft = 0;
  rec.BoostType = 1;
  rec.WeaponType = 0;
  rec.FrameSkip = 12;
  rec.Episode = 2;
  rec.BaseScore = rec.Score;
  rec.Year = 2026;  // the date is not sent
  // The body starts with version byte 28 and has no date, unlike the file header.
  std::vector<uint8_t> want = {28};
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) want.push_back(uint8_t((uint32_t(v) >> (8 * k)) & 0xFF));
  };
  // Each of the eight name codes takes four little-endian bytes, filling offsets 1..32.
  for (int32_t c : rec.Name) i32(c);
  i32(rec.Score);
  i32(0);
  // Boost and weapon types take one byte each, at offsets 41 and 42.
  want.push_back(1);
  want.push_back(0);
  i32(12);
  // The episode is a single byte at 47, followed by the base score at 48..51.
  want.push_back(2);
  i32(rec.Score);
  // Offsets 52..71 hold the multiplier, shield bonus, no-damage bonus, hit count and bonus total,
  // all zero for this run.
  for (int k = 0; k < 5; ++k) i32(0);
  // 1 + 32 + 4 + 4 + 1 + 1 + 4 + 1 + 4 + 20 = 72 header bytes come before the tracks.
  ASSERT_EQ(want.size(), 72u);
  // Six constant tracks of 3 bytes each bring the body to 72 + 18 = 90.
  for (int t = 0; t < 6; ++t) {
    want.push_back(t == 5 ? 1 : 0);
    want.push_back(0xE0);
    want.push_back(0x2E);
  }
  auto s = BuildReplayUploadStream(r, rec);
  EXPECT_EQ(s->Bytes(), want) << "an uncleared run with constant tracks";
  EXPECT_EQ(s->Size(), 90);

  // A cleared run carries its bonuses at 48..68.
  rec.TimeLeft = 61234;
  rec.BaseScore = 1000;
  rec.BossKillMultiplier = 4;
  rec.ShieldBonus = 500000;
  rec.NoDamageBonus = 0;
  rec.HitCount = 120;
  rec.BonusTotal = 2000000;
  r.Tracks[0][0] = 1;
  s = BuildReplayUploadStream(r, rec);
  const auto& b = s->Bytes();
  // The top byte is cast to uint32_t before the 24-bit shift so that a byte of 128 or more does
  // not overflow a signed int.
  auto at = [&](size_t o) { return int32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24); };
  EXPECT_EQ(at(37), 61234);
  EXPECT_EQ(at(48), 1000);
  EXPECT_EQ(at(52), 4);
  EXPECT_EQ(at(56), 500000);
  EXPECT_EQ(at(60), 0);
  EXPECT_EQ(at(64), 120);
  EXPECT_EQ(at(68), 2000000);
  // Track 0 now codes as 1 (run 1), 0 (run 11999).
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 72, b.begin() + 78), (std::vector<uint8_t>{1, 1, 0, 0, 0xDF, 0x2E}));
  // Track 0 now codes as two runs, which adds 3 bytes: 90 + 3 = 93.
  EXPECT_EQ(b.size(), 93u);
}

TEST(ReplayWorld, TheWorldsReplayIsATReplayAndPlaysBackTheLoadedShip) {
  TOBJList w(nullptr);
  // WorldReplay gives the world's own TReplay; loading into it takes the weapon and boost types,
  // both 1, from the header.
  TReplay* r = WorldReplay(&w);
  ASSERT_NE(r, nullptr);
  auto bytes = ConstantStream(28, 1);  // weapon type 1 in the header
  TMemoryStream s(bytes);
  ASSERT_TRUE(r->LoadFromStream(s, true));
  EXPECT_EQ(r->WeaponType, 1);
  EXPECT_EQ(r->BoostType, 1);
}

}  // namespace
