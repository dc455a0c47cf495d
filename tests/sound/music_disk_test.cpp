// Music end to end: a generated Ogg Vorbis track decoded by the system's
// decoder library, mixed into the streaming buffer by the notify thread and
// written by SDL's disk audio driver, arrives at the expected level.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "engine/audio/MusicPlayer.h"
#include "engine/audio/Sound.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/Ogg.h"
#include "tools/fixtures/TempDir.h"

namespace {

TEST(MusicOnDisk, ALoopedTrackReachesTheOutputStreamAtItsLevel) {
  vlfix::TempDir dir("vl-musicdisk");
  const double kAmplitude = 12000;
  // Two seconds of a 441 Hz tone as both start-up tracks.
  auto pcm = vlfix::SinePcm(88200, 2, 441.0, kAmplitude);
  vlfix::WriteAo(dir.File("bgm/MurdDes96.AO"), pcm, 2, 44100);
  vlfix::WriteAo(dir.File("bgm/FallAp.AO"), pcm, 2, 44100);
  const std::string raw = dir.File("out.raw");
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        TVocrin v;
        v.ChannelCount = 16;
        v.DeviceBackend = plat::audio::Backend::Sdl;
        v.SetDebugOption({});
        v.Loaded();
        if (!v.Initialized) std::_Exit(3);
        v.SetPrimaryFormat(44100, 16, true);
        {
          TMusicPlayer music(&v, [] { return 10; }, dir.File("bgm"));
          music.PlayLooped(0);
          auto start = std::chrono::steady_clock::now();
          while (v.DirectSound()->MixedFrames() < 3 * 44100) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) std::_Exit(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  vlfix::Bytes bytes = vlfix::ReadFileBytes(raw);
  ASSERT_GE(bytes.size(), size_t(2 * 44100 * 4));
  // Skip the first half second (the stream's first halves), then measure one second.
  double sum = 0;
  size_t n = 0, from = size_t(22050) * 4, to = from + size_t(44100) * 4;
  for (size_t i = from; i + 3 < bytes.size() && i < to; i += 4) {
    int16_t l = int16_t(bytes[i] | bytes[i + 1] << 8);
    int16_t r = int16_t(bytes[i + 2] | bytes[i + 3] << 8);
    sum += double(l) * l + double(r) * r;
    n += 2;
  }
  ASSERT_GT(n, 0u);
  double rms = std::sqrt(sum / double(n));
  // A sine's RMS is its amplitude over the square root of two; full volume
  // scales by 254/256; the lossy codec stays within a few percent.
  double expect = kAmplitude / std::sqrt(2.0) * 254.0 / 256.0;
  EXPECT_NEAR(rms, expect, expect * 0.08) << "rms " << rms;
}

}  // namespace
