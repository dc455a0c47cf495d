// The local best-score and best-time tables and their file "Score.BIN".
//
// Layout (little-endian), exactly 1 + 8 x 1440 bytes:
//   0                 version byte, 28
//   1 + 1440 c        category c (0..7): 10 ranking records of the score table
//   721 + 1440 c      10 ranking records of the time table
// Categories 0..4 are the five episodes; 5..7 are kept but never filled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ScoreRecord.h"

inline constexpr uint8_t ScoreFileVersion = 28;
inline constexpr int ScoreCategoryCount = 8;
inline constexpr int ScoreRowCount = 10;
inline constexpr size_t ScoreCategorySize = 2 * ScoreRowCount * RankingRecordSize;  // 1440
inline constexpr size_t ScoreFileSize = 1 + ScoreCategoryCount * ScoreCategorySize;  // 11521
inline constexpr const char* ScoreFileName = "Score.BIN";

using TRankingTable = std::array<RankingRecord, ScoreRowCount>;

// The two tables of every category. A new object holds cleared tables.
struct TScoreTables {
  // Best score first.
  std::array<TRankingTable, ScoreCategoryCount> ScoreRanking;
  // Best time left first.
  std::array<TRankingTable, ScoreCategoryCount> TimeRanking;

  TScoreTables() { Clear(); }
  // Every row: place 1, a blank name, every other value 0.
  void Clear();

  bool operator==(const TScoreTables&) const = default;
};

// Offset of row `row` of the score table (time table when `time`) of
// category c in "Score.BIN".
constexpr size_t ScoreRecordOffset(int c, bool time, int row) {
  return 1 + size_t(c) * ScoreCategorySize + (time ? ScoreCategorySize / 2 : 0) + size_t(row) * RankingRecordSize;
}

// Decodes the bytes of a score file into t. Returns false, leaving t as it
// was, when the data is empty or its version byte is not 28. Otherwise reads
// the records as far as the data goes (fields the data does not hold keep
// their values), keeping every value as stored, and returns true.
bool DecodeScoreFile(const uint8_t* data, size_t size, TScoreTables& t);
// The bytes of a score file holding t.
std::vector<uint8_t> EncodeScoreFile(const TScoreTables& t);

// Reads "Score.BIN" into t (false and t unchanged when the file is missing or
// of another version).
bool LoadScoreFile(TScoreTables& t, const std::string& path = ScoreFileName);
// Writes t to the score file, replacing the old file atomically: a failed
// write leaves the previous file whole. The caller may ignore the result.
bool SaveScoreFile(const TScoreTables& t, const std::string& path = ScoreFileName, std::string* err = nullptr);
