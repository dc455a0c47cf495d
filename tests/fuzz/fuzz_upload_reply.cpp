// Fuzz target for the reader of the ranking server's upload reply: any bytes
// give an answer without reading past them, and the lists never hold more
// records than the bytes could begin.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Ranking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TUploadReply u = ReadUploadReply(data, size);
  if (u.Accepted && size < 4) std::abort();
  if (!u.Accepted && (!u.ScoreList.empty() || !u.TimeList.empty())) std::abort();
  const size_t most = size / RankingRecordSize + 1;
  if (u.ScoreList.size() + u.TimeList.size() > most + 1) std::abort();
  return 0;
}
