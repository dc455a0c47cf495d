// The ".AO" loop header: parsed from arbitrary bytes, then used as the loop
// table of a short track that is played through several fills. Whatever the
// entries say (NaN, huge or negative times, counts, several points in one
// chunk), the header read stays in bounds and every fill stays inside its
// chunk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio/OggDataLib.h"
#include "engine/base/Stream.h"
#include "tools/fixtures/Ogg.h"

namespace {

bool InstallDecoder() {
  auto dll = std::make_shared<TVorbisFileDLL>();
  if (!dll->LoadFromResolver("fake", vlfix::FakeDecoderExport)) std::abort();
  InstallVorbisDLL(dll);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = InstallDecoder();
  (void)installed;

  // 1. The parser on the raw bytes, from the start and from an offset.
  {
    std::vector<uint8_t> bytes(data, data + size);
    for (int64_t start : {int64_t(0), int64_t(size > 3 ? 3 : 0)}) {
      TMemoryStream s(bytes);
      s.SetPosition(start);
      TOggLoopTable t{};
      bool present = ReadAlphaOggHeader(s, t);
      int64_t expect = present ? start + int64_t(kAlphaOggHeaderSize) : start;
      if (s.Position() != expect) std::abort();
    }
  }

  // 2. The bytes as a header (magic forced) in front of a short track.
  std::vector<uint8_t> header(kAlphaOggHeaderSize, 0);
  std::memcpy(header.data(), data, size < header.size() ? size : header.size());
  std::memcpy(header.data(), "ALPHAOGG", 8);
  const uint8_t* p = size > kAlphaOggHeaderSize ? data + kAlphaOggHeaderSize : nullptr;
  const size_t extra = p ? size - kAlphaOggHeaderSize : 0;
  const int frames = extra >= 2 ? (p[0] | p[1] << 8) % 20000 : 7000;
  const uint8_t flags = extra >= 3 ? p[2] : 1;
  const double seek = extra >= 4 ? p[3] / 100.0 : 0.0;

  std::vector<uint8_t> file = header;
  const auto pcm = vlfix::FramePcm(frames);
  const auto track = vlfix::FakeDecoderData(pcm, (flags & 2) ? 1 : 2, 44100);
  file.insert(file.end(), track.begin(), track.end());

  TOggData music(8820);  // 25 ms halves keep a run short
  if (!music.LoadFromStream(std::make_unique<TMemoryStream>(file))) std::abort();
  music.SeekTime(seek);
  music.Start(flags & 1);
  if (flags & 4) music.FadeVolume((flags >> 4) / 4.0, (flags & 8) ? 0.01 : 0.0);
  for (int i = 0; i < 12; ++i) {
    const int length = int(music.HalfSize());
    std::vector<uint8_t> chunk(size_t(length) + 16, 0xA5);  // ASan sees the chunk's end too
    int r = music.Fill(chunk.data(), length);
    if (r > length) std::abort();
    for (int k = length; k < length + 16; ++k)
      if (chunk[size_t(k)] != 0xA5) std::abort();
    if (music.FillNextHalf() > length) std::abort();
  }
  return 0;
}
