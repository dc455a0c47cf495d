// Music end to end: a generated Ogg Vorbis track decoded by the system's
// decoder library, mixed into the streaming buffer by the notify thread and
// written by SDL's disk audio driver, arrives at the expected level.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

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
  // The level the mixer gives the track: a sine's RMS is its amplitude over
  // the square root of two; full volume scales by 254/256; the lossy codec
  // stays within a few percent.
  const double expect = kAmplitude / std::sqrt(2.0) * 254.0 / 256.0;
  // When the music enters depends on the notify thread's timing (the first
  // half holds only the other slots' music, and a loaded machine can make a
  // refill late, so a half plays twice): blocks of silence are timing, not
  // level. Every block of the track itself must be at the level; the blocks
  // next to a silence are partly silent and are left out.
  const size_t kBlock = 441;  // frames: 10 ms
  std::vector<double> rms;
  for (size_t at = 0; at + kBlock * 4 <= bytes.size(); at += kBlock * 4) {
    double sum = 0;
    for (size_t i = at; i < at + kBlock * 4; i += 4) {
      int16_t l = int16_t(bytes[i] | bytes[i + 1] << 8);
      int16_t r = int16_t(bytes[i + 2] | bytes[i + 3] << 8);
      sum += double(l) * l + double(r) * r;
    }
    rms.push_back(std::sqrt(sum / double(2 * kBlock)));
  }
  auto silent = [&](size_t b) { return rms[b] < expect * 0.02; };
  size_t measured = 0, off = 0;
  double total = 0;
  for (size_t b = 0; b < rms.size(); ++b) {
    if (silent(b) || (b > 0 && silent(b - 1)) || (b + 1 < rms.size() && silent(b + 1))) continue;
    ++measured;
    total += rms[b];
    if (std::abs(rms[b] - expect) > expect * 0.08 && ++off <= 5) {
      ADD_FAILURE() << "block " << b << " (at " << b * kBlock << " frames): rms " << rms[b];
    }
  }
  // The output held at least a second of the track.
  EXPECT_GE(measured, 100u) << "blocks at the level: " << measured << " of " << rms.size();
  EXPECT_EQ(off, 0u) << "blocks off the level " << expect;
  if (measured) {
    EXPECT_NEAR(total / double(measured), expect, expect * 0.05);
  }
}

}  // namespace
