// Replays: coding and decoding six worst-case tracks (the value changes
// every frame), and headless playback of a whole replay (12000 steps) of the
// determinism checks' game without drawing. 60 steps are one second of play.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Main.h"
#include "core/Replay.h"
#include "core/SettingsButtons.h"
#include "engine/base/Stream.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"

namespace {

void WorstCase(TReplayTracks& r) {
  for (int t = 0; t < ReplayTrackCount; ++t)
    for (int f = 0; f < ReplayFrames; ++f) r.Tracks[size_t(t)][size_t(f)] = int8_t((f + t) % 2);
}

void BM_EncodeWorstCase(benchmark::State& state) {
  TReplay r;
  WorstCase(r);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.clear();
    EncodeReplayTracks(r, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_EncodeWorstCase);

void BM_DecodeWorstCase(benchmark::State& state) {
  TReplay r;
  WorstCase(r);
  TReplayHeader h;
  const std::vector<uint8_t> bytes = EncodeReplayFile(r, h);
  TReplay back;
  for (auto _ : state) {
    TMemoryStream s(bytes);
    if (!back.LoadFromStream(s, true)) state.SkipWithError("the worst case did not load");
    benchmark::DoNotOptimize(back.Tracks[0].data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodeWorstCase);

// The scripted input of the determinism checks, written straight into the
// tracks: fire in bursts, up and down in turns, right every other 90 steps.
void ScriptedTracks(TReplayTracks& r) {
  r.Clear();
  for (int f = 0; f < ReplayFrames; ++f) {
    r.Tracks[0][size_t(f)] = int8_t((f / 40) % 4 == 1 ? -1 : (f / 40) % 4 == 3 ? 1 : 0);
    r.Tracks[1][size_t(f)] = int8_t((f / 90) % 2);
    r.Tracks[2][size_t(f)] = int8_t((f / 7) % 3 != 0);
  }
}

void BM_PlaybackWithoutDrawing(benchmark::State& state) {
  plat::gfx::SetBackend(plat::gfx::Backend::Null);
  plat::input::SetInjectionForTesting(true);
  plat::input::InjectReleaseAllKeys();
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetButtons();
    auto w = std::make_unique<TOBJList>(nullptr);
    ScriptedTracks(*w->Replay);
    vlgame::StartGame(*w);
    w->ReplayPlaying = true;
    vlgame::Game g(*w);
    g.Setup();
    state.ResumeTiming();
    for (int i = 0; i < ReplayFrames; ++i) w->Step();
    steps += ReplayFrames;
    benchmark::DoNotOptimize(w->Score);
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  // Real time of the steps played: 60 per second.
  state.counters["x_real_time"] =
      benchmark::Counter(double(steps) / 60.0, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_PlaybackWithoutDrawing)->Unit(benchmark::kMillisecond);

}  // namespace
