// Feeds arbitrary bytes to the archive reader and extracts every member.
// The first byte picks the mode:
//   even: the rest is an archive as it would lie on disk;
//   odd:  the rest is a stated size (4 bytes) and the packed data of one
//         member, wrapped in a well-formed compressed archive, so that the
//         byte-pair decoder gets the fuzzer's full attention.
// A member that comes back must have exactly its stated size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base/ZRArc.h"
#include "tools/fixtures/Archive.h"

namespace {

constexpr uint32_t kMaxMember = 1u << 22;

void ExtractAll(TZRArchive& a) {
  a.SetMaxMemberSize(kMaxMember);
  for (size_t i = 0; i < a.Entries().size(); ++i) {
    try {
      std::vector<uint8_t> m = a.ExtractBytesAt(i);
      if (m.size() != a.Entries()[i].UnpackedSize) std::abort();
    } catch (const EZRAError&) {
    }
    try {
      auto s = a.Extract(a.Entries()[i].ID);
      if (s->Position() != 0) std::abort();
    } catch (const EZRAError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> rest(data + 1, data + size);
  try {
    if ((data[0] & 1) == 0) {
      TZRArchive a(std::move(rest), "fuzz");
      ExtractAll(a);
      try {
        a.ExtractBytes("a");
      } catch (const EZRAError&) {
      }
    } else {
      if (rest.size() < 4) return 0;
      uint32_t stated = (uint32_t(rest[0]) | uint32_t(rest[1]) << 8 | uint32_t(rest[2]) << 16 |
                         uint32_t(rest[3]) << 24) % (kMaxMember + 1);
      std::vector<uint8_t> packed(rest.begin() + 4, rest.end());
      std::vector<uint8_t> direct;
      bool ok = true;
      try {
        direct = BPEDecodeBytes(packed, stated);
        if (direct.size() != stated) std::abort();
      } catch (const EZRAError&) {
        ok = false;
      }
      TZRArchive a(vlfix::ArchiveWriter(true).AddRaw("m", packed, stated).Build(), "fuzz");
      try {
        if (a.ExtractBytes("M") != direct || !ok) std::abort();
      } catch (const EZRAError&) {
        if (ok) std::abort();
      }
    }
  } catch (const EZRAError&) {
  }
  return 0;
}
