// The score file "Score.BIN" and the ranking record: bytes at their offsets,
// other versions, short files and values no run can produce.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/ScoreFile.h"
#include "core/Main.h"
#include "core/ScoreRecord.h"
#include "tools/fixtures/Settings.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlfix::Bytes;
using vlfix::RecordFixture;
using vlfix::ScoreFixture;

// Copies a fixture row into a RankingRecord field by field, all eight name letters included, so an
// equality check against a decoded record covers every field.
RankingRecord FromFixture(const RecordFixture& f) {
  RankingRecord r;
  r.Rank = f.Rank;
  for (size_t i = 0; i < 8; ++i) r.Name[i] = f.Name[i];
  r.Score = f.Score;
  r.TimeLeft = f.TimeLeft;
  r.BoostType = f.BoostType;
  r.WeaponType = f.WeaponType;
  r.FrameSkip = f.FrameSkip;
  r.Year = f.Year;
  r.Month = f.Month;
  r.Day = f.Day;
  r.ReplayId = f.ReplayId;
  return r;
}

// Builds the same shape as the file: 8 categories of 10 rows, and each row is converted twice,
// once for the score ranking and once for the time ranking, 160 records in all.
TScoreTables FromFixture(const ScoreFixture& s) {
  TScoreTables t;
  for (size_t c = 0; c < 8; ++c)
    for (size_t k = 0; k < 10; ++k) {
      t.ScoreRanking[c][k] = FromFixture(s.ScoreRows[c][k]);
      t.TimeRanking[c][k] = FromFixture(s.TimeRows[c][k]);
    }
  return t;
}

// Sample rows in every category, the unused categories 5..7 included, and
// a distinct value in every field so that a misplaced field shows.
ScoreFixture Full() {
  ScoreFixture s = vlfix::SampleScores();
  // Rows of categories 5..7 get values built from category and row. For example, c = 6, k = 9
  // gives Score 6009 and ReplayId 77609, and the time row gets TimeLeft 90000 - 9 = 89991, which
  // LoadThenSaveGivesTheSameBytes reads back.
  for (int c = 5; c < 8; ++c)
    for (int k = 0; k < 10; ++k) {
      RecordFixture& r = s.ScoreRows[size_t(c)][size_t(k)];
      r.Rank = k + 1;
      r.Name = vlfix::NameFromText("cat" + std::to_string(c) + "." + std::to_string(k));
      r.Score = 1000 * c + k;
      r.ReplayId = 77000 + 100 * c + k;
      // The time row starts as a copy of the score row and then differs in TimeLeft, so a swap of
      // the two tables in the layout changes decoded values.
      s.TimeRows[size_t(c)][size_t(k)] = r;
      s.TimeRows[size_t(c)][size_t(k)].TimeLeft = 90000 - k;
    }
  s.ScoreRows[2][4].ReplayId = -5;  // the local tables keep whatever is there
  return s;
}

class ScoreFile : public ::testing::Test {
 protected:
  // Writes the bytes under the test's own temporary directory and returns the path; the default
  // name is the one the load and save tests use.
  std::string Write(const Bytes& b, const std::string& name = "Score.BIN") {
    vlfix::WriteFileBytes(dir.File(name), b);
    return dir.File(name);
  }
  vlfix::TempDir dir{"vl-score"};
};

// A record is 72 bytes, so a table of 10 is 720 and a category's score and time tables together
// are 1440; with one version byte first, 1 + 8 * 1440 = 11521. Category 0's time table starts at 1
// + 720 = 721, and category 7's time row 9 at 1 + 7 * 1440 + 720 + 9 * 72 = 11449 = 11521 - 72, so
// the file ends right after it.
TEST_F(ScoreFile, LayoutSizes) {
  EXPECT_EQ(sizeof(RankingRecord), RankingRecordSize);
  EXPECT_EQ(ScoreFileSize, 11521u);
  EXPECT_EQ(ScoreRecordOffset(0, false, 0), 1u);
  EXPECT_EQ(ScoreRecordOffset(0, true, 0), 721u);
  EXPECT_EQ(ScoreRecordOffset(7, true, 9), 11521u - 72u);
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 10; ++k) {
      // Each of the 160 offsets, not only the corners above, must match the fixture's own offset
      // function.
      EXPECT_EQ(ScoreRecordOffset(c, false, k), vlfix::ScoreFixtureOffset(c, false, k));
      EXPECT_EQ(ScoreRecordOffset(c, true, k), vlfix::ScoreFixtureOffset(c, true, k));
    }
}

TEST_F(ScoreFile, RecordFieldsInFileOrder) {
  RecordFixture f;
  f.Rank = 3;
  f.Name = vlfix::NameFromText("ab9 ?");
  f.Score = 123456789;
  f.TimeLeft = 65432;
  f.BoostType = 1;
  f.WeaponType = 1;
  f.FrameSkip = 42;
  f.Year = 2031;
  f.Month = 11;
  f.Day = 30;
  f.ReplayId = 987654;
  const Bytes b = vlfix::RecordBytes(f);
  ASSERT_EQ(b.size(), 72u);
  RankingRecord r;
  // The return value counts whole four-byte fields decoded: 72 bytes give 18, which are one rank,
  // eight name letters and nine numbers.
  EXPECT_EQ(DecodeRankingRecord(b.data(), b.size(), r), 18);
  EXPECT_EQ(r, FromFixture(f));
  // The five given characters come back followed by three blanks, filling the name's eight
  // letters.
  EXPECT_EQ(RankingNameText(r.Name), "ab9 ?   ");
  uint8_t out[72];
  // Encoding the decoded record must rebuild exactly the 72 bytes it came from.
  EncodeRankingRecord(r, out);
  EXPECT_EQ(Bytes(out, out + 72), b);
}

TEST_F(ScoreFile, PartialRecordFillsWholeFieldsOnly) {
  // A list of 100 bytes: the second record gets its first seven fields.
  RecordFixture f;
  f.Rank = 9;
  f.Name = vlfix::NameFromText("zzzzzzzz");
  f.Score = 5;
  const Bytes b = vlfix::RecordBytes(f);
  for (size_t avail : {size_t(0), size_t(3), size_t(4), size_t(28), size_t(30), size_t(71)}) {
    SCOPED_TRACE(avail);
    RankingRecord r;  // all zero
    // Only whole fields are taken. 30 bytes give 30 / 4 = 7 fields and the two bytes left over are
    // ignored; 3 bytes give none and 71 give 17. Every field past them keeps the zero it started
    // with.
    EXPECT_EQ(DecodeRankingRecord(b.data(), avail, r), int(avail / 4));
    for (int k = 0; k < 18; ++k)
      EXPECT_EQ(RankingRecordField(r, k), size_t(k) < avail / 4 ? RankingRecordField(FromFixture(f), k) : 0) << k;
  }
}

TEST_F(ScoreFile, EncodeMatchesTheLayoutByteForByte) {
  // Both full tables and default-constructed ones must encode to exactly the bytes the fixture
  // builds for the same content.
  EXPECT_EQ(EncodeScoreFile(FromFixture(Full())), vlfix::ScoreBytes(Full()));
  EXPECT_EQ(EncodeScoreFile(TScoreTables{}), vlfix::ScoreBytes(ScoreFixture{}));
}

TEST_F(ScoreFile, LoadThenSaveGivesTheSameBytes) {
  const Bytes original = vlfix::ScoreBytes(Full());
  Write(original);
  TScoreTables t;
  ASSERT_TRUE(LoadScoreFile(t, dir.File("Score.BIN")));
  EXPECT_EQ(t, FromFixture(Full()));
  EXPECT_EQ(t.ScoreRanking[2][0].Score, 1000002);
  EXPECT_EQ(t.TimeRanking[6][9].TimeLeft, 89991);
  // Removing the file first makes sure the bytes read below come from SaveScoreFile and not from
  // the earlier Write.
  std::filesystem::remove(dir.File("Score.BIN"));
  ASSERT_TRUE(SaveScoreFile(t, dir.File("Score.BIN")));
  EXPECT_EQ(vlfix::ReadFileBytes(dir.File("Score.BIN")), original);
}

TEST_F(ScoreFile, ClearedTablesShowPlaceOneBlankNameAndZeros) {
  TScoreTables t;
  // All 160 records of a default TScoreTables, in both kinds of table, are checked.
  for (const auto* tables : {&t.ScoreRanking, &t.TimeRanking})
    for (const auto& table : *tables)
      for (const RankingRecord& r : table) {
        EXPECT_EQ(r.Rank, 1);
        EXPECT_EQ(RankingNameText(r.Name), "        ");
        EXPECT_EQ(r.Score, 0);
        EXPECT_EQ(r.TimeLeft, 0);
        EXPECT_EQ(r.Year, 0);
        EXPECT_EQ(r.ReplayId, 0);
      }
}

TEST_F(ScoreFile, ForeignVersionsEmptyAndMissingFilesKeepTheTables) {
  const Bytes good = vlfix::ScoreBytes(Full());
  // Each version byte other than 28 makes the load fail and leaves a fresh table set exactly as
  // constructed.
  for (int version : {0, 26, 27, 29, 255}) {
    SCOPED_TRACE(version);
    TScoreTables t;
    Write(vlfix::WithVersion(good, uint8_t(version)));
    EXPECT_FALSE(LoadScoreFile(t, dir.File("Score.BIN")));
    EXPECT_EQ(t, TScoreTables{});
  }
  // The same t goes through an empty file and then a missing file; both loads fail, and the check
  // after them shows neither changed it.
  TScoreTables t;
  Write(Bytes{});
  EXPECT_FALSE(LoadScoreFile(t, dir.File("Score.BIN")));
  std::filesystem::remove(dir.File("Score.BIN"));
  EXPECT_FALSE(LoadScoreFile(t, dir.File("Score.BIN")));
  EXPECT_EQ(t, TScoreTables{});
  // The next save writes the current format.
  ASSERT_TRUE(SaveScoreFile(t, dir.File("Score.BIN")));
  Bytes b = vlfix::ReadFileBytes(dir.File("Score.BIN"));
  // After the failed loads, the save still writes a full 11521-byte file whose first byte is the
  // current version, 28, and whose records are the cleared ones.
  ASSERT_EQ(b.size(), ScoreFileSize);
  EXPECT_EQ(b[0], 28);
  EXPECT_EQ(b, vlfix::ScoreBytes(ScoreFixture{}));
}

TEST_F(ScoreFile, ShortFileIsReadAsFarAsItGoes) {
  const Bytes full = vlfix::ScoreBytes(Full());
  const TScoreTables want = FromFixture(Full());
  const TScoreTables cleared;
  // Every cut inside the first records, then a spread over the whole file.
  std::vector<size_t> lengths;
  // Lengths 1..160 cut through every field of the first two records (bytes 1..144) and part of the
  // third; the rest sample the whole file in steps of 97.
  for (size_t n = 1; n <= 160; ++n) lengths.push_back(n);
  for (size_t n = 161; n < ScoreFileSize; n += 97) lengths.push_back(n);
  // Row 9 of category 0's score table starts at 649, so its field 17 occupies bytes 717..720.
  // Length 720 stops one byte short of it and 721 completes it. 722 adds a lone byte of the time
  // table, and 1441 ends category 0.
  for (size_t n : {size_t(720), size_t(721), size_t(722), size_t(1441), size_t(ScoreFileSize - 1), ScoreFileSize})
    lengths.push_back(n);
  for (size_t len : lengths) {
    SCOPED_TRACE(len);
    TScoreTables t;
    // A short buffer is not an error for DecodeScoreFile: it returns true for every length tried,
    // down to the version byte alone.
    ASSERT_TRUE(DecodeScoreFile(full.data(), len, t));
    for (int c = 0; c < 8; ++c)
      for (int kind = 0; kind < 2; ++kind)
        for (int row = 0; row < 10; ++row) {
          const auto& got = (kind ? t.TimeRanking : t.ScoreRanking)[size_t(c)][size_t(row)];
          const auto& w = (kind ? want.TimeRanking : want.ScoreRanking)[size_t(c)][size_t(row)];
          const auto& d = (kind ? cleared.TimeRanking : cleared.ScoreRanking)[size_t(c)][size_t(row)];
          const size_t base = ScoreRecordOffset(c, kind == 1, row);
          for (int k = 0; k < 18; ++k) {
            // A field counts as present only when all four of its bytes lie inside the cut. With
            // len 5, field 0 of the first record (bytes 1..4) is read; with len 4 it is not. An
            // absent field keeps the cleared value.
            bool present = base + 4 * size_t(k) + 4 <= len;
            ASSERT_EQ(RankingRecordField(got, k), RankingRecordField(present ? w : d, k))
                << "category " << c << " kind " << kind << " row " << row << " field " << k;
          }
        }
  }
}

TEST_F(ScoreFile, ARecordWithOddValuesIsKeptAndWrittenBackUnchanged) {
  // Values no run of this program produces: the reader takes them as they
  // are, and the file goes back out byte for byte.
  struct Case {
    const char* what;
    int field;
    int32_t odd;
  };
  const Case cases[] = {
      {"place 0", 0, 0},          {"place 11", 0, 11},          {"place -3", 0, -3},
      {"name 48", 1, 48},         {"name -1", 5, -1},           {"name huge", 8, 0x40000000},
      {"score -1", 9, -1},        {"time -17", 10, -17},        {"time 180001", 10, 180001},
      {"boost 2", 11, 2},         {"weapon -1", 12, -1},        {"frame skip 1001", 13, 1001},
      {"year 10000", 14, 10000},  {"month 13", 15, 13},         {"day 32", 16, 32},
  };
  const ScoreFixture base = Full();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes b = vlfix::ScoreBytes(base);
    // Each case overwrites one field of category 4's time row 2. Fields 1..8 are the name letters,
    // 9 is the score and 10 the time left, followed by boost, weapon, frame skip, year, month and
    // day.
    const size_t off = ScoreRecordOffset(4, true, 2) + 4 * size_t(k.field);
    vlfix::PutI32(b, off, k.odd);
    Write(b);
    TScoreTables t;
    ASSERT_TRUE(LoadScoreFile(t, dir.File("Score.BIN")));
    TScoreTables want = FromFixture(base);
    // The expected tables are the base ones with only that field changed, so the loader neither
    // clamps nor rejects the odd value.
    RankingRecordField(want.TimeRanking[4][2], k.field) = k.odd;
    EXPECT_EQ(t, want);
    std::filesystem::remove(dir.File("Score.BIN"));
    ASSERT_TRUE(SaveScoreFile(t, dir.File("Score.BIN")));
    // Saving after the load must reproduce the edited bytes, so the odd value also survives the
    // write.
    EXPECT_EQ(vlfix::ReadFileBytes(dir.File("Score.BIN")), b);
  }
  // A whole record of odd values at once, in a score table this time.
  Bytes b = vlfix::ScoreBytes(base);
  const size_t rec = ScoreRecordOffset(0, false, 0);
  // Field f gets -1000 - 77 * f. So rank is -1000, score (field 9) is -1693 and time left (field
  // 10) is -1770, and the eight name letters run from -1077 to -1616, all outside the alphabet.
  for (int f = 0; f < RankingRecordFieldCount; ++f) vlfix::PutI32(b, rec + 4 * size_t(f), -1000 - 77 * f);
  Write(b);
  TScoreTables t;
  ASSERT_TRUE(LoadScoreFile(t, dir.File("Score.BIN")));
  EXPECT_EQ(t.ScoreRanking[0][0].Rank, -1000);
  EXPECT_EQ(t.ScoreRanking[0][0].Score, -1000 - 77 * 9);
  EXPECT_EQ(t.ScoreRanking[0][0].TimeLeft, -1000 - 77 * 10);
  // The name's letters are checked where they are shown.
  EXPECT_EQ(RankingNameText(t.ScoreRanking[0][0].Name), "????????");
  // NameToText with 7 renders the same out-of-range letters as blanks, where RankingNameText gave
  // '?'; the stored values stay as read for the save below.
  EXPECT_EQ(NameToText(t.ScoreRanking[0][0].Name, 7), "        ");
  std::filesystem::remove(dir.File("Score.BIN"));
  ASSERT_TRUE(SaveScoreFile(t, dir.File("Score.BIN")));
  EXPECT_EQ(vlfix::ReadFileBytes(dir.File("Score.BIN")), b);
}

// Values at the ends of each field's range, several right beside odd values above (place 10
// against 11, time left 180000 against 180001, year 9999 against 10000, month 12 against 13, day
// 31 against 32, letters 0 and 47 against 48), plus the int32 extremes for score and replay id;
// decoding must keep them all.
TEST_F(ScoreFile, EdgesOfEveryRangeAreKept) {
  ScoreFixture s;
  RecordFixture& r = s.ScoreRows[0][0];
  r.Rank = 10;
  r.Name = {0, 47, 0, 47, 0, 47, 0, 47};
  r.Score = 0x7FFFFFFF;
  r.TimeLeft = 180000;
  r.BoostType = 1;
  r.WeaponType = 1;
  r.FrameSkip = -1000;
  r.Year = 9999;
  r.Month = 12;
  r.Day = 31;
  r.ReplayId = int32_t(0x80000000u);
  Bytes b = vlfix::ScoreBytes(s);
  TScoreTables t;
  ASSERT_TRUE(DecodeScoreFile(b.data(), b.size(), t));
  EXPECT_EQ(t.ScoreRanking[0][0], FromFixture(r));
}

TEST_F(ScoreFile, FailedSaveLeavesThePreviousFileWhole) {
  const Bytes previous = vlfix::ScoreBytes(Full());
  Write(previous);
  // A directory, made non-empty by x, holds the name Score.BIN.tmp, so the save cannot put a file
  // there; it must report failure and leave Score.BIN byte for byte as before.
  std::filesystem::create_directory(dir.File("Score.BIN.tmp"));
  std::filesystem::create_directory(dir.File("Score.BIN.tmp/x"));
  EXPECT_FALSE(SaveScoreFile(TScoreTables{}, dir.File("Score.BIN")));
  EXPECT_EQ(vlfix::ReadFileBytes(dir.File("Score.BIN")), previous);
}

TEST_F(ScoreFile, NameAlphabet) {
  // The alphabet has 48 characters: digits at 0..9, letters at 10..35, then 12 signs ending with
  // the blank at 47.
  EXPECT_EQ(std::string(NameAlphabet), "0123456789abcdefghijklmnopqrstuvwxyz.,:;\"+-*/!? ");
  EXPECT_EQ(NameAlphabet[NameBlankIndex], ' ');
  EXPECT_EQ(NameAlphabet[40], '"');
  // Letters -1 and 48 fall outside 0..47 and show as '?'; 0 shows '0', and 47 shows the blank.
  TPlayerName odd{-1, 48, 0, 47, 47, 47, 47, 47};
  EXPECT_EQ(RankingNameText(odd), "??0     ");
}

}  // namespace
