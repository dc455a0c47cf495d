// Archive extraction speed: a few megabytes of bitmap pixels extracted from a
// compressed archive in memory and from a file, beside a stored member and a
// plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/base/ZRArc.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/TempDir.h"

namespace {

// A texture atlas the size of the big stage textures: 1024 x 1024, 32-bit.
const vlfix::Bytes& Pixels() {
  static const vlfix::Bytes bytes = [] {
    vlfix::Image img = vlfix::AtlasImage(1024, 1024, 64, 7);
    // Some smooth background under the sprites, as painted textures have.
    vlfix::Image bg = vlfix::GradientImage(1024, 1024, 3);
    for (size_t i = 0; i < img.pixels.size(); ++i)
      if ((img.pixels[i] >> 24) == 0) img.pixels[i] = bg.pixels[i] & 0x7FFFFFFFu;
    return vlfix::EncodeBmp(img, {vlfix::BmpFormat::Argb32, false});
  }();
  return bytes;
}

const vlfix::Bytes& Archive(bool compressed) {
  static const vlfix::Bytes stored = vlfix::ArchiveWriter(false).Add("tex.bmp", Pixels()).Build();
  static const vlfix::Bytes packed = vlfix::ArchiveWriter(true).Add("tex.bmp", Pixels()).Build();
  return compressed ? packed : stored;
}

void BM_ExtractCompressed(benchmark::State& state) {
  TZRArchive a(Archive(true), "bench");
  for (auto _ : state) {
    auto m = a.ExtractBytes("tex.bmp");
    benchmark::DoNotOptimize(m.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Pixels().size()));
  state.counters["ratio"] = double(Archive(true).size()) / double(Pixels().size());
}
BENCHMARK(BM_ExtractCompressed)->Unit(benchmark::kMillisecond);

void BM_ExtractCompressedFromFile(benchmark::State& state) {
  vlfix::TempDir dir("vlbench");
  vlfix::WriteFileBytes(dir.File("Tex.BIN"), Archive(true));
  for (auto _ : state) {
    auto m = ExtractFromArchive(dir.File("tex.bin"), "TEX.BMP");
    benchmark::DoNotOptimize(m->Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Pixels().size()));
}
BENCHMARK(BM_ExtractCompressedFromFile)->Unit(benchmark::kMillisecond);

void BM_ExtractStored(benchmark::State& state) {
  TZRArchive a(Archive(false), "bench");
  for (auto _ : state) {
    auto m = a.ExtractBytes("tex.bmp");
    benchmark::DoNotOptimize(m.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Pixels().size()));
}
BENCHMARK(BM_ExtractStored)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  const vlfix::Bytes& src = Pixels();
  for (auto _ : state) {
    vlfix::Bytes dst(src.size());
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
