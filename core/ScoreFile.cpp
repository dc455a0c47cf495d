/*
 * Keeps the score and time rankings of each category as fixed rows in one versioned file of
 * ScoreFileSize bytes, each record at the offset ScoreRecordOffset gives. Loading reads at most
 * that many bytes and decodes record by record into the tables. Saving encodes the whole file and
 * replaces it atomically.
 */
#include "core/ScoreFile.h"

#include "core/SettingsBytes.h"
#include "platform/base/Fs.h"

void TScoreTables::Clear() {
  const RankingRecord cleared = ClearedRankingRecord();
  for (auto& table : ScoreRanking) table.fill(cleared);
  for (auto& table : TimeRanking) table.fill(cleared);
}

bool DecodeScoreFile(const uint8_t* data, size_t size, TScoreTables& t) {
  // A missing, empty or other-version file is refused, and the tables are left untouched.
  if (!data || size < 1 || data[0] != ScoreFileVersion) return false;
  for (int c = 0; c < ScoreCategoryCount; ++c) {
    for (int kind = 0; kind < 2; ++kind) {
      TRankingTable& table = kind == 0 ? t.ScoreRanking[size_t(c)] : t.TimeRanking[size_t(c)];
      for (int row = 0; row < ScoreRowCount; ++row) {
        const size_t off = ScoreRecordOffset(c, kind == 1, row);
        // In a short file the rows past its end keep whatever the tables held, so callers wanting
        // blank rows Clear first.
        if (off >= size) return true;
        // Every value is kept as it stands, so the file is written back as
        // it was read; name letters are checked where they index the
        // alphabet.
        DecodeRankingRecord(data + off, size - off, table[size_t(row)]);
      }
    }
  }
  return true;
}

std::vector<uint8_t> EncodeScoreFile(const TScoreTables& t) {
  // Zero-filled, so any byte not covered by the version or a record is written as 0.
  std::vector<uint8_t> b(ScoreFileSize, 0);
  b[0] = ScoreFileVersion;
  for (int c = 0; c < ScoreCategoryCount; ++c)
    for (int row = 0; row < ScoreRowCount; ++row) {
      EncodeRankingRecord(t.ScoreRanking[size_t(c)][size_t(row)], b.data() + ScoreRecordOffset(c, false, row));
      EncodeRankingRecord(t.TimeRanking[size_t(c)][size_t(row)], b.data() + ScoreRecordOffset(c, true, row));
    }
  return b;
}

bool LoadScoreFile(TScoreTables& t, const std::string& path) {
  std::vector<uint8_t> data;
  if (!settings_bytes::ReadFileHead(path, ScoreFileSize, data)) return false;
  return DecodeScoreFile(data.data(), data.size(), t);
}

bool SaveScoreFile(const TScoreTables& t, const std::string& path, std::string* err) {
  std::vector<uint8_t> b = EncodeScoreFile(t);
  // err receives the reason when the replace fails.
  return plat::fs::AtomicReplace(path, b.data(), b.size(), err);
}
