// Music decode and mix: one second of music (four quarter-second halves)
// decoded, scaled and summed into the streaming buffer, with 1, 2 and 4
// streams playing. "core_fraction" is the wall time spent per second of
// music: the share of one core that the music thread needs.
//
// The real decoder (the system's vorbisfile) measures the whole path; the
// stand-in decoder, which only copies PCM, isolates the scaling and mixing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio/OggDataLib.h"
#include "engine/audio/OggPlayerLib.h"
#include "tools/fixtures/Ogg.h"

namespace {

constexpr int kSeconds = 8;

// Eight seconds of a chord with a slow tremolo, encoded at a typical quality.
const std::vector<int16_t>& Pcm() {
  static const std::vector<int16_t> pcm = [] {
    std::vector<int16_t> v;
    const int frames = 44100 * kSeconds;
    v.reserve(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      double t = i / 44100.0;
      double env = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
      double l = std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 277.2 * t) + 0.3 * std::sin(2 * M_PI * 329.6 * t);
      double r = std::sin(2 * M_PI * 220 * t + 0.5) + 0.5 * std::sin(2 * M_PI * 440 * t);
      v.push_back(int16_t(l * env * 9000));
      v.push_back(int16_t(r * env * 9000));
    }
    return v;
  }();
  return pcm;
}

const vlfix::Bytes& OggMusic() {
  static const vlfix::Bytes bytes = vlfix::MakeAo(vlfix::EncodeOggVorbis(Pcm(), 2, 44100, 0.4f), {{1.0f, 7.5f, -1}});
  return bytes;
}

const vlfix::Bytes& RawMusic() {
  static const vlfix::Bytes bytes = vlfix::MakeAo(vlfix::FakeDecoderData(Pcm(), 2, 44100), {{1.0f, 7.5f, -1}});
  return bytes;
}

void RunOneSecond(benchmark::State& state, const vlfix::Bytes& file) {
  const int streams = int(state.range(0));
  TOggPlayer mixer(88200, 4);
  std::vector<std::unique_ptr<TOggData>> music;
  for (int i = 0; i < streams; ++i) {
    music.push_back(std::make_unique<TOggData>(88200));
    music.back()->LoadFromStream(std::make_unique<TMemoryStream>(file));
    music.back()->SeekTime(i * 1.7);  // the streams play different passages
    music.back()->SetMasterGain(0.8);
    music.back()->Start(true);
    mixer.SetSlot(i, music.back().get());
  }
  std::vector<uint8_t> half(44100), streaming(88200);
  uint32_t offset = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int q = 0; q < 4; ++q) {
      int n = mixer.MixNextHalfInto(half.data(), half.size());
      std::memcpy(streaming.data() + offset, half.data(), size_t(n));
      offset = offset ? 0 : 44100;
    }
    benchmark::DoNotOptimize(streaming.data());
  }
  // Seconds of work per second of music (printed with an SI prefix: 1.7m = 0.0017).
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.counters["core_fraction"] = state.iterations() ? spent.count() / double(state.iterations()) : 0.0;
  state.SetBytesProcessed(int64_t(state.iterations()) * 176400);
}

void BM_DecodeAndMixOneSecond(benchmark::State& state) {
  if (!LoadVorbisDLL(kVorbisLibraryName)) {
    state.SkipWithError("the decoder library lacks exports");
    return;
  }
  RunOneSecond(state, OggMusic());
  FreeVorbisDLL();
}
BENCHMARK(BM_DecodeAndMixOneSecond)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ScaleAndMixOneSecond(benchmark::State& state) {
  auto dll = std::make_shared<TVorbisFileDLL>();
  dll->LoadFromResolver("stand-in", vlfix::FakeDecoderExport);
  InstallVorbisDLL(dll);
  RunOneSecond(state, RawMusic());
  FreeVorbisDLL();
}
BENCHMARK(BM_ScaleAndMixOneSecond)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
