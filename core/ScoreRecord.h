// The ranking record: one row of a best-score or best-time table, locally in
// "Score.BIN" and in the ranking server's lists. 72 bytes on disk and on the
// wire: eighteen little-endian int32 fields in the order of the struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Settings.h"

struct RankingRecord {
  int32_t Rank = 0;          // place in its list, 1 = best; equal values share a place
  TPlayerName Name{};        // eight NameAlphabet indexes
  int32_t Score = 0;         // final score of the run
  int32_t TimeLeft = 0;      // ms of limit time left when the episode was cleared, else 0
  int32_t BoostType = 0;     // 0 alternate, 1 momentary
  int32_t WeaponType = 0;    // 0 rifle, 1 blade
  int32_t FrameSkip = 0;     // per mille of playing steps not drawn
  int32_t Year = 0;          // date of the run
  int32_t Month = 0;
  int32_t Day = 0;
  int32_t ReplayId = 0;      // the server's replay number (not kept up locally)

  bool operator==(const RankingRecord&) const = default;
};

inline constexpr size_t RankingRecordSize = 72;
inline constexpr int RankingRecordFieldCount = 18;

// The characters a name index stands for; index 47 is the blank.
inline constexpr char NameAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz.,:;\"+-*/!? ";
inline constexpr int NameAlphabetSize = 48;
static_assert(sizeof(NameAlphabet) == NameAlphabetSize + 1);

// The limit time of an attempt in ms: the largest time a record can hold.
inline constexpr int32_t RecordMaxTimeLeft = 180000;

// A row of a cleared table: place 1, a blank name, every other value 0.
RankingRecord ClearedRankingRecord();

// Field k (0..17) of a record, in file order (Name takes fields 1..8).
int32_t& RankingRecordField(RankingRecord& r, int k);
int32_t RankingRecordField(const RankingRecord& r, int k);

// Fills the record field by field from up to `avail` bytes at p; a field the
// bytes do not hold completely (and every later one) keeps its value.
// Returns the number of fields read (0..18).
int DecodeRankingRecord(const uint8_t* p, size_t avail, RankingRecord& r);
// Writes the 72 bytes of r at p.
void EncodeRankingRecord(const RankingRecord& r, uint8_t* p);


// The name as text (for logs and tests); an index outside the alphabet
// shows as '?'.
std::string RankingNameText(const TPlayerName& name);
