// Fuzz target for the ranking server's upload reader: any bytes are taken or
// refused cleanly, and the replay kept from an upload that was taken is one
// the game's replay reader loads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Replay.h"
#include "engine/base/Stream.h"
#include "tools/fixtures/RankServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vlfix::RankUpload u;
  if (!vlfix::ReadRankUpload(data, size, u)) return 0;
  if (u.Replay.size() + 24 != size || u.Episode < 0 || u.Episode > 4) std::abort();
  TReplay r;
  TMemoryStream s(u.Replay);
  if (!r.LoadFromStream(s, false)) std::abort();
  return 0;
}
