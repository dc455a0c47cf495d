/*
 * Maps the ranking record to its eighteen int32 fields by index, so decoding and encoding walk the
 * fields in file order at four bytes apiece, and turns a name into text.
 */
#include "core/ScoreRecord.h"

#include <string>

#include "core/SettingsBytes.h"

RankingRecord ClearedRankingRecord() {
  RankingRecord r;
  r.Rank = 1;
  r.Name.fill(NameBlankIndex);
  return r;
}

// Index 0 is Rank, 1..8 the name letters in order, 9..17 the other fields; returning a reference
// lets DecodeRankingRecord write straight into the record.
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

// Stops at the first field whose four bytes at k*4 reach past avail: 10 bytes read fields 0 and 1
// and return 2.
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

std::string RankingNameText(const TPlayerName& name) {
  std::string s;
  for (int32_t c : name) s += (c >= 0 && c < NameAlphabetSize) ? NameAlphabet[c] : '?';
  return s;
}
