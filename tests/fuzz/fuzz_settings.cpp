// Fuzz target for the readers of "Config.BIN" and "Score.BIN": any bytes must
// decode without reading past the data; the settings taken must lie in range
// (flag bytes are kept as read), and whatever is taken must survive a write
// and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/ScoreFile.h"
#include "core/ScoreRecord.h"
#include "core/Settings.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void FuzzConfig(const uint8_t* data, size_t size) {
  TConfigValues v;
  if (DecodeConfig(data, size, v)) {
    TConfigValues again = v;
    Require(SanitizeConfig(again) == 0);
    auto bytes = EncodeConfig(v);
    TConfigValues back;
    Require(DecodeConfig(bytes.data(), bytes.size(), back));
    Require(back == v);
  } else {
    Require(v == TConfigValues{});
  }

  ResetSettingsToDefaults();
  PreReadConfigBytes(data, size);
  Require(ColorMode == 0 || ColorMode == 1);
  Require(ResolutionIndex >= 0 && ResolutionIndex < ResolutionCount);
}

void FuzzScore(const uint8_t* data, size_t size) {
  TScoreTables t;
  if (DecodeScoreFile(data, size, t)) {
    // Every name shows as text, whatever index a record holds.
    for (int kind = 0; kind < 2; ++kind)
      for (auto& table : kind ? t.TimeRanking : t.ScoreRanking)
        for (const RankingRecord& r : table) Require(RankingNameText(r.Name).size() == 8);
    std::vector<uint8_t> bytes = EncodeScoreFile(t);
    Require(bytes.size() == ScoreFileSize);
    TScoreTables back;
    Require(DecodeScoreFile(bytes.data(), bytes.size(), back));
    Require(back == t);
  } else {
    Require(t == TScoreTables{});
  }
  // Records read field by field from a list of any length.
  RankingRecord r;
  const int fields = DecodeRankingRecord(data, size, r);
  Require(fields >= 0 && fields <= RankingRecordFieldCount);
  Require(size_t(fields) * 4 <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzConfig(data, size);
  FuzzScore(data, size);
  // Version bytes of the other file, so both readers get past their check.
  if (size > 0) {
    std::vector<uint8_t> copy(data, data + size);
    copy[0] = ConfigVersion;
    FuzzConfig(copy.data(), copy.size());
    copy[0] = ScoreFileVersion;
    FuzzScore(copy.data(), copy.size());
  }
  return 0;
}
