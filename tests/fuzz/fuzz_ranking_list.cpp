// Fuzz target for the reader of a ranking list: a record is begun at every
// 72-byte position below the end, and the fields of a full record are the
// bytes read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Ranking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto list = ReadRankingList(data, size);
  if (list.size() != (size + RankingRecordSize - 1) / RankingRecordSize) std::abort();
  for (size_t i = 0; i < list.size(); ++i) {
    if ((i + 1) * RankingRecordSize > size) break;
    uint8_t back[RankingRecordSize];
    EncodeRankingRecord(list[i], back);
    for (size_t k = 0; k < RankingRecordSize; ++k)
      if (back[k] != data[i * RankingRecordSize + k]) std::abort();
  }
  return 0;
}
