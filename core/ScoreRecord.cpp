#include "core/ScoreRecord.h"

#include <string>

#include "core/SettingsBytes.h"

RankingRecord ClearedRankingRecord() {
  RankingRecord r;
  r.Rank = 1;
  r.Name.fill(NameBlankIndex);
  return r;
}

int32_t& RankingRecordField(RankingRecord& r, int k) {
  switch (k) {
    case 0: return r.Rank;
    case 9: return r.Score;
    case 10: return r.TimeLeft;
    case 11: return r.BoostType;
    case 12: return r.WeaponType;
    case 13: return r.FrameSkip;
    case 14: return r.Year;
    case 15: return r.Month;
    case 16: return r.Day;
    case 17: return r.ReplayId;
    default:
      if (k >= 1 && k <= 8) return r.Name[size_t(k - 1)];
      return r.ReplayId;  // not reached for valid k
  }
}

int32_t RankingRecordField(const RankingRecord& r, int k) {
  return RankingRecordField(const_cast<RankingRecord&>(r), k);
}

int DecodeRankingRecord(const uint8_t* p, size_t avail, RankingRecord& r) {
  int k = 0;
  for (; k < RankingRecordFieldCount; ++k) {
    if (!settings_bytes::TakeI32(p, avail, size_t(k) * 4, RankingRecordField(r, k))) break;
  }
  return k;
}

void EncodeRankingRecord(const RankingRecord& r, uint8_t* p) {
  for (int k = 0; k < RankingRecordFieldCount; ++k) settings_bytes::PutI32(p + size_t(k) * 4, RankingRecordField(r, k));
}

namespace {
int Fix(int32_t& v, int32_t lo, int32_t hi, int32_t fallback) {
  if (v >= lo && v <= hi) return 0;
  v = fallback;
  return 1;
}
}  // namespace

int SanitizeRankingRecord(RankingRecord& r) {
  int n = 0;
  n += Fix(r.Rank, 1, 10, 1);
  for (auto& c : r.Name) n += Fix(c, 0, NameBlankIndex, NameBlankIndex);
  n += Fix(r.Score, 0, INT32_MAX, 0);
  n += Fix(r.TimeLeft, 0, RecordMaxTimeLeft, 0);
  n += Fix(r.BoostType, 0, 1, 0);
  n += Fix(r.WeaponType, 0, 1, 0);
  n += Fix(r.FrameSkip, -1000, 1000, 0);
  n += Fix(r.Year, 0, 9999, 0);
  n += Fix(r.Month, 0, 12, 0);
  n += Fix(r.Day, 0, 31, 0);
  return n;
}

std::string RankingNameText(const TPlayerName& name) {
  std::string s;
  for (int32_t c : name) s += (c >= 0 && c < NameAlphabetSize) ? NameAlphabet[c] : '?';
  return s;
}
