// Fuzz target for the replay readers: any bytes, loaded with and without the
// date or read as a file header, must give a clean answer. A stream that
// loads must code back to the same tracks; a refused one leaves them cleared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Replay.h"
#include "engine/base/Stream.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void FuzzLoad(const uint8_t* data, size_t size, bool withDate) {
  static TReplay r;
  static TReplay cleared = [] {
    TReplay c;
    c.Clear();
    return c;
  }();
  TMemoryStream s(std::vector<uint8_t>(data, data + size));
  if (r.LoadFromStream(s, withDate)) {
    Require(r.LoadedVersion >= ReplayOldestLoadable);
    std::vector<uint8_t> code;
    EncodeReplayTracks(r, code);
    std::vector<uint8_t> again(size_t(withDate ? ReplayHeaderSize : ReplayHeaderSizeNoDate), 0);
    again[0] = ReplayVersion;
    again.insert(again.end(), code.begin(), code.end());
    TReplay back;
    TMemoryStream s2(again);
    Require(back.LoadFromStream(s2, withDate));
    Require(back.Tracks == r.Tracks);
  } else {
    Require(r.Tracks == cleared.Tracks);
    Require(r.LoadedVersion == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoad(data, size, true);
  FuzzLoad(data, size, false);
  TReplayHeader h;
  if (ReadReplayHeader(data, size, h)) {
    Require(size >= ReplayHeaderSize);
    Require(h.Version >= ReplayVersion && h.Episode <= 4);
  }
  return 0;
}
